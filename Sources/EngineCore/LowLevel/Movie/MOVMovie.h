#pragma once

#include "EngineCore/LowLevel/Graphics/GFXStandInResource.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

namespace Corvane::EngineCore {

// Stand-in: a movie that a projector can show. It keeps its name and type and loads nothing until its subsystem lands.
class MOVMovie : public GFXStandInResource {
public:
    // The factory's creator for this resource type.
    static Resource* Create();

    MOVMovie();
    void Release() override;

    // Stand-ins until movies play: playing always starts, the progress is what was set.
    bool Play() { return true; }
    void Stop() {}
    f32 GetPlaybackProgress() const { return playbackProgress; }
    void SetPlaybackProgress(f32 progress) { playbackProgress = progress; }

private:
    f32 playbackProgress = 0.0f;
};

} // namespace Corvane::EngineCore
