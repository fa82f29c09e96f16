#pragma once

#include "EngineCore/LowLevel/Core/Maths/Box.h"

namespace Corvane::EngineCore {

// Stand-in for a drawable curve of a shape until the graphics subsystem lands: only its
// bounding box in the object's local space.
class GFXCurve {
public:
    const Box& GetBoundingBox() const { return boundingBox; }
    void SetBoundingBox(const Box& box) { boundingBox = box; }

private:
    Box boundingBox;
};

} // namespace Corvane::EngineCore
