#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXRenderMap;
class HUDElement;

// An offscreen output of a HUD: parentless components drawn into a render map instead of the
// screen.
class HUDOutput {
public:
    static constexpr u32 kFlagEnabled = 0x1;

    HUDOutput() = default;
    ~HUDOutput();
    HUDOutput(const HUDOutput&) = delete;
    HUDOutput& operator=(const HUDOutput&) = delete;

    void SetRenderMap(GFXRenderMap* map);
    GFXRenderMap* GetRenderMap() const { return renderMap; }
    // False when the element is listed already or the list cannot grow.
    bool AddElement(HUDElement* element);
    void RemoveElement(HUDElement* element);
    void RemoveElementAt(u32 index);
    bool Holds(const HUDElement* element) const;
    const Array<HUDElement*, MemoryCategory::HUD>& GetElements() const { return elements; }

    u32 flags = 0;

private:
    GFXRenderMap* renderMap = nullptr;
    Array<HUDElement*, MemoryCategory::HUD> elements;
};

} // namespace Corvane::EngineCore
