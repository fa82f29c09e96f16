#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

HUDTree::HUDTree() { ServiceTrace::Record("HUDTree::HUDTree"); }

HUDTree::~HUDTree() { ServiceTrace::Record("HUDTree::~HUDTree"); }

void HUDTree::SetViewport(float x, float y, float width, float height)
{
    ServiceTrace::RecordF("HUDTree::SetViewport %g %g %g %g", x, y, width, height);
}

} // namespace Corvane::EngineCore
