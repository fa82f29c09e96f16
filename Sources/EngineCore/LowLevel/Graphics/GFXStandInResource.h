#pragma once

#include "EngineCore/Kernel/Resource.h"

namespace Corvane::EngineCore {

// Stand-in base of the graphics resources that objects hold until the graphics subsystem
// lands: a resource that keeps its name and type, reads no file and saves nothing.
class GFXStandInResource : public Resource {
public:
    explicit GFXStandInResource(u32 resourceType) : Resource(resourceType) {}

    bool Load() override { return true; }
    bool Reload() override { return OnReloaded(); }
    bool Save(const String& /*path*/) override { return false; }
};

} // namespace Corvane::EngineCore
