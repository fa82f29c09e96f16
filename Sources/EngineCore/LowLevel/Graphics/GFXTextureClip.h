#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

namespace Corvane::EngineCore {

class GFXTexture;

// An animated texture: texture frames played in a loop over one cycle duration. The clip holds
// one reference on each frame.
class GFXTextureClip : public Resource {
public:
    static constexpr u8 kNewestVersion = 2;

    // The factory's creator for this resource type.
    static Resource* Create();

    GFXTextureClip();
    ~GFXTextureClip() override;
    void Release() override;

    // Loading appends the file's frames to those already there; Reload starts empty.
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool onlyModified) override;

    // False when the frame's entry does not fit the game budget (the frame is not added).
    bool AddFrame(GFXTexture* texture, u32& index);
    void RemoveFrameAt(u32 index);
    void RemoveAllFrames();
    // The frame shown at a time in seconds; frame 0 when the time or the duration is not finite.
    GFXTexture* GetFrameAtTime(f32 time) const;

    u32 GetFrameCount() const { return frames.GetCount(); }
    GFXTexture* GetFrameAt(u32 index) const { return index < frames.GetCount() ? frames[index] : nullptr; }
    f32 GetCycleDuration() const { return cycleDuration; }
    void SetCycleDuration(f32 seconds) { cycleDuration = seconds; }

private:
    Array<GFXTexture*> frames;
    // The game budget's share of the frame entries (their textures count for themselves): a clip
    // may name one small texture a million times.
    GameBudgetShare framesShare;
    f32 cycleDuration = 1.0f;
};

} // namespace Corvane::EngineCore
