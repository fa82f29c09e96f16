#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

namespace Corvane::EngineCore {

class AnimClip;

// An animation bank resource (".anb"): numbered clips that one animation controller plays.
// Each stored clip holds one reference taken by the bank.
class AnimBank : public Resource {
public:
    using ClipTable = IntegerHashTable<AnimClip*, MemoryCategory::Animations>;

    static constexpr u8 kNewestVersion = 2;

    // The factory's creator for the animation bank type.
    static Resource* Create();

    AnimBank();
    ~AnimBank() override;

    void Release() override;
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter) override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    bool SetClip(u32 index, AnimClip* clip);
    void Clear();

    u32 GetClipCount() const { return clips.GetCount(); }
    u32 GetClipIndexAt(u32 position) const { return clips.GetKeyAt(position); }
    AnimClip* GetClipAt(u32 position) const { return clips.GetValueAt(position); }
    // The clip stored under a clip index, or null.
    AnimClip* GetClip(u32 index) const;
    // The clip of the lowest index, or null for an empty bank.
    AnimClip* GetFirstClip() const;

private:
    bool ReadEntries(File& file, u8 version);

    ClipTable clips;
    // The game budget's share of the entries (index and clip; the clips count for themselves): a
    // bank may name one small clip at a million indices.
    GameBudgetShare entriesShare;
};

} // namespace Corvane::EngineCore
