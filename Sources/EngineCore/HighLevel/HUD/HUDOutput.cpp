#include "EngineCore/HighLevel/HUD/HUDOutput.h"

#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

namespace Corvane::EngineCore {

HUDOutput::~HUDOutput()
{
    SetRenderMap(nullptr);
    components.RemoveAll(true, true);
}

void HUDOutput::SetRenderMap(GFXRenderMap* map)
{
    if (map == renderMap)
        return;
    if (renderMap != nullptr)
        renderMap->Release();
    renderMap = map;
    if (map != nullptr)
        map->AddRef();
}

bool HUDOutput::AddComponent(HUDElement* component)
{
    if (Holds(component))
        return false;
    components.Add(component);
    return true;
}

void HUDOutput::RemoveComponent(HUDElement* component)
{
    for (u32 i = 0; i < components.GetCount(); ++i)
        if (components[i] == component) {
            components.RemoveAt(i);
            return;
        }
}

void HUDOutput::RemoveComponentAt(u32 index)
{
    if (index < components.GetCount())
        components.RemoveAt(index);
}

bool HUDOutput::Holds(const HUDElement* component) const
{
    for (const HUDElement* held : components)
        if (held == component)
            return true;
    return false;
}

} // namespace Corvane::EngineCore
