#pragma once

// What both OpenGL ES back ends do alike with the window (private to the device): its main
// render target with a context of its own, and the release of the targets at shut-down.
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXDevice;
class GFXRenderTarget;

namespace GFXDeviceWindow {

// The window's render target with a new context of the device, sized width x height: the
// context operations dispatch on `driver` from now on, and the context is made current (a
// failure is warned in `category`). Null when the target or its context cannot be made.
GFXRenderTarget* Create(GFXDevice& device, u8 driver, u16 x, u16 y, u16 width, u16 height, u8 fullScreen,
                        u8 windowOption, u32 category);

// The start of both back ends' initialisation: the current target (the window's) becomes the
// main render target, counted once more, and the capabilities start afresh.
void AdoptMainTarget(GFXDevice& device);

// The back ends' shut-down: no context current, the current and the main render targets
// released, the device no longer initialised; the messages go to `category`. True.
bool Release(GFXDevice& device, u32 category);

} // namespace GFXDeviceWindow

} // namespace Corvane::EngineCore
