// GFXRenderTarget: the post-effect chain run over a drawn view.
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Corvane::EngineCore {

bool GFXRenderTarget::UpdatePostEffects()
{
    stateFlags &= ~kStateSceneInFirstFramebuffer;
    return true;
}

bool GFXRenderTarget::ApplyOpaquePostEffects() { return true; }

bool GFXRenderTarget::ApplyPostEffects()
{
    if (overlayCallback != nullptr)
        overlayCallback(overlayUserData);
    return true;
}

} // namespace Corvane::EngineCore
