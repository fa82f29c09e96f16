/*
 * Pairs a render map, held by a counted reference, with a duplicate-free list of element pointers,
 * on which no reference is taken here.
 */
#include "EngineCore/HighLevel/HUD/HUDOutput.h"

#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

namespace Corvane::EngineCore {

HUDOutput::~HUDOutput()
{
    SetRenderMap(nullptr);
    elements.RemoveAll(true, true);
}

void HUDOutput::SetRenderMap(GFXRenderMap* map)
{
    // Setting the same map again must stop here: the Release below could drop its last reference
    // before AddRef runs.
    if (map == renderMap)
        return;
    if (renderMap != nullptr)
        renderMap->Release();
    renderMap = map;
    if (map != nullptr)
        map->AddRef();
}

bool HUDOutput::AddElement(HUDElement* element)
{
    if (Holds(element))
        return false;
    return elements.Add(element) != kInvalidIndex;
}

void HUDOutput::RemoveElement(HUDElement* element)
{
    for (u32 i = 0; i < elements.GetCount(); ++i)
        if (elements[i] == element) {
            elements.RemoveAt(i);
            // AddElement refuses duplicates, so no second match can remain.
            return;
        }
}

void HUDOutput::RemoveElementAt(u32 index)
{
    // An index past the end is ignored.
    if (index < elements.GetCount())
        elements.RemoveAt(index);
}

bool HUDOutput::Holds(const HUDElement* element) const
{
    for (const HUDElement* held : elements)
        if (held == element)
            return true;
    return false;
}

} // namespace Corvane::EngineCore
