#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore::K7ZX {

struct AIConstant;
struct AIFunction;

// One script package of a native plug-in. The slot order is part of the plug-in interface.
class PluginPackage {
public:
    virtual ~PluginPackage() = default;
    virtual const char* GetName() const = 0;
    virtual u32 GetFunctionCount() const = 0;
    virtual u32 GetConstantCount() const = 0;
    virtual const AIFunction* GetFunctionAt(u32 index) const = 0;
    virtual const AIConstant* GetConstantAt(u32 index) const = 0;
};

} // namespace Corvane::EngineCore::K7ZX
