#pragma once

#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// A render target with its viewport (fractions of the target). It draws nothing until the
// graphics device lands; the kernel sets, reads and restores its viewport around each user.
class GFXRenderTarget : public RefCounter {
public:
    struct Viewport {
        float x = 0.0f;
        float y = 0.0f;
        float width = 1.0f;
        float height = 1.0f;
    };

    void Release() override { ReleaseReference(this); }

    const Viewport& GetViewport() const { return viewport; }
    void SetViewport(const Viewport& value) { viewport = value; }

    void ApplyAntialiasingFilter();
    void Finish();

private:
    Viewport viewport;
};

} // namespace Corvane::EngineCore
