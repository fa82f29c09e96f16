/*
 * Joins the model's folder components and the name in a fresh String: folders "a" and "b" with the
 * name "c" give "a/b/c".
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPIBuildFullResourceName.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

String AIScriptAPIBuildFullResourceName(const String& name, const AIModel* model)
{
    // The null test comes first because the next test dereferences model.
    if (model == nullptr || model->GetNamespace().IsEmpty() || name.FindFirst("/") != kInvalidIndex)
        return name;
    String full;
    for (const String& folder : model->GetNamespace()) {
        full.Append(folder);
        full.Append('/');
    }
    full.Append(name);
    return full;
}

} // namespace Corvane::EngineCore
