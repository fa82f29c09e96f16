#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

bool GFXFont::InitializeSystem()
{
    ServiceTrace::Record("GFXFont::InitializeSystem");
    return true;
}

void GFXFont::ShutdownSystem() { ServiceTrace::Record("GFXFont::ShutdownSystem"); }

} // namespace Corvane::EngineCore
