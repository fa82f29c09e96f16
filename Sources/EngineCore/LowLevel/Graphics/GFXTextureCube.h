#pragma once

#include "EngineCore/Kernel/Resource.h"

namespace Corvane::EngineCore {

// The cube-map texture resource: a shell that loads, reloads and saves its header so that games
// referring to cube textures load; it holds no faces.
class GFXTextureCube : public Resource {
public:
    static constexpr u8 kNewestVersion = 1;

    // The factory's creator for this resource type.
    static Resource* Create();

    GFXTextureCube();
    ~GFXTextureCube() override;
    void Release() override;

    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;
};

} // namespace Corvane::EngineCore
