#pragma once

#include "EngineCore/HighLevel/Animation/AnimChannel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

namespace Corvane::EngineCore {

// An animation clip resource (".ani"): recorded channels keyed by the CRC-32 of the joint or
// node name, read every frame by the animation controllers that play it.
class AnimClip : public Resource {
public:
    using ChannelTable = IntegerHashTable<AnimChannel, MemoryCategory::Animations>;

    static constexpr u8 kNewestVersion = 6;

    // The factory's creator for the animation clip type.
    static Resource* Create();
    // Whether clips loaded from now on get baked tracks (one process-wide setting).
    static void SetBakeAnimations(bool bake);
    static bool GetBakeAnimations();

    AnimClip();
    ~AnimClip() override;

    void Release() override;
    u32 GetMemorySize() const override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    bool AddChannel(u32 key, const String& channelName);
    void ComputeKeyFrameRange();
    void RemoveRedundantKeys();

    u32 GetChannelCount() const { return channels.GetCount(); }
    u32 GetChannelKeyAt(u32 index) const { return channels.GetKeyAt(index); }
    AnimChannel& GetChannelAt(u32 index) { return channels.GetValueAt(index); }
    const AnimChannel& GetChannelAt(u32 index) const { return channels.GetValueAt(index); }
    AnimChannel* FindChannel(u32 key) { return channels.Find(key); }
    const AnimChannel* FindChannel(u32 key) const;
    u32 GetFirstKeyFrame() const { return firstKeyFrame; }
    u32 GetLastKeyFrame() const { return lastKeyFrame; }

private:
    bool LoadChannels(File& file, u8 version);
    bool ReadChannelEntry(File& file, u8 version);
    // What the channels, their tracks, keys and names hold.
    u64 GetHeldBytes() const;

    ChannelTable channels;
    // What the loaded file made the clip hold, against the game budget.
    GameBudgetShare loadShare;
    u32 firstKeyFrame = 0;
    u32 lastKeyFrame = 0;
};

} // namespace Corvane::EngineCore
