#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The base of what the renderer draws per object: it keeps when the object started (on the
// kernel timer) so that animations can ask for their elapsed time.
class GFXRenderable {
public:
    GFXRenderable();
    virtual ~GFXRenderable() = default;

    // Restarts the time stamp at the kernel timer's current value: the renderer stamps what it
    // draws, so that the elapsed time is the time since the last draw.
    void StampTime();
    void ResetStartTime() { StampTime(); }
    f32 GetElapsedTime() const;
    f32 GetStartTime() const { return startTime; }

private:
    f32 startTime = 0.0f;
};

} // namespace Corvane::EngineCore
