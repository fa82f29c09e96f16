// GFXDevice: the projector passes drawn over each lit geometry after its light passes.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

namespace Corvane::EngineCore {

void GFXDevice::SetupProjectorMaterial(GFXMaterial&) {}

} // namespace Corvane::EngineCore
