#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

void GFXRenderTarget::ApplyAntialiasingFilter() { ServiceTrace::Record("GFXRenderTarget::ApplyAntialiasingFilter"); }

void GFXRenderTarget::Finish() { ServiceTrace::Record("GFXRenderTarget::Finish"); }

} // namespace Corvane::EngineCore
