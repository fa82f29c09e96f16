#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

struct ScriptAPIConstant;
struct ScriptAPIFunction;

// A script package: a stateless object describing its rows in three groups (public, hidden,
// deprecated), each with functions and constants. The rows are constant data; their
// addresses identify them.
class ScriptAPIPackage {
public:
    enum Group : u32 { kGroupPublic = 0, kGroupHidden = 1, kGroupDeprecated = 2, kGroupCount = 3 };

    ScriptAPIPackage() = default;
    ScriptAPIPackage(const ScriptAPIPackage&) = delete;
    ScriptAPIPackage& operator=(const ScriptAPIPackage&) = delete;
    virtual ~ScriptAPIPackage() = default;

    virtual const char* GetScriptName() const = 0;
    virtual const char* GetSecondText() const { return ""; }

    virtual u32 GetPublicFunctionCount() const { return 0; }
    virtual u32 GetPublicConstantCount() const { return 0; }
    virtual const ScriptAPIFunction* GetPublicFunctionAt(u32 /*index*/) const { return nullptr; }
    virtual const ScriptAPIConstant* GetPublicConstantAt(u32 /*index*/) const { return nullptr; }
    virtual u32 GetHiddenFunctionCount() const { return 0; }
    virtual u32 GetHiddenConstantCount() const { return 0; }
    virtual const ScriptAPIFunction* GetHiddenFunctionAt(u32 /*index*/) const { return nullptr; }
    virtual const ScriptAPIConstant* GetHiddenConstantAt(u32 /*index*/) const { return nullptr; }
    virtual u32 GetDeprecatedFunctionCount() const { return 0; }
    virtual u32 GetDeprecatedConstantCount() const { return 0; }
    virtual const ScriptAPIFunction* GetDeprecatedFunctionAt(u32 /*index*/) const { return nullptr; }
    virtual const ScriptAPIConstant* GetDeprecatedConstantAt(u32 /*index*/) const { return nullptr; }

    // The group operations by group number, for callers that walk the groups in order.
    u32 GetFunctionCount(u32 group) const;
    const ScriptAPIFunction* GetFunctionAt(u32 group, u32 index) const;
    u32 GetConstantCount(u32 group) const;
    const ScriptAPIConstant* GetConstantAt(u32 group, u32 index) const;
};

} // namespace Corvane::EngineCore
