#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class ScriptAPIPackage;

// A registry of script packages, in a fixed order. The packages are static objects and are
// not owned.
class ScriptAPI {
public:
    ScriptAPI() = default;
    ScriptAPI(const ScriptAPI&) = delete;
    ScriptAPI& operator=(const ScriptAPI&) = delete;
    virtual ~ScriptAPI();

    // False when the package is already listed.
    bool AddPackage(ScriptAPIPackage* package);
    u32 GetPackageCount() const { return packages.GetCount(); }
    ScriptAPIPackage* GetPackageAt(u32 index) const { return index < packages.GetCount() ? packages[index] : nullptr; }

private:
    Array<ScriptAPIPackage*> packages;
};

} // namespace Corvane::EngineCore
