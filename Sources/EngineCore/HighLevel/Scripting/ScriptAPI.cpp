/*
 * Lists packages in the order they are added, refusing null and, by comparing addresses in a
 * linear scan, repeats.
 */
#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"

namespace Corvane::EngineCore {

ScriptAPI::~ScriptAPI() { packages.RemoveAll(true, false); }

bool ScriptAPI::AddPackage(ScriptAPIPackage* package)
{
    if (package == nullptr)
        return false;
    for (ScriptAPIPackage* listed : packages)
        if (listed == package)
            return false;
    return packages.Add(package) != kInvalidIndex;
}

} // namespace Corvane::EngineCore
