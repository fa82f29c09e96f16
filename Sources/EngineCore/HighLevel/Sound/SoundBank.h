#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

namespace Corvane::EngineCore {

class SNDSound;

// A table of sounds by index, for object sound controllers and the HUD. Each entry holds one
// reference; callers accept indexes below the slot count, and an index may be a hole. The
// entries count against the game budget: past it a sound is not set and a bank does not load.
class SoundBank : public Resource {
public:
    using SoundTable = IntegerHashTable<SNDSound*, MemoryCategory::Sounds>;

    static constexpr u8 kNewestVersion = 2;
    // Stored indexes from here on are refused: a slot count near 2^32 would never end.
    static constexpr u32 kDefaultIndexLimit = 65536;

    // The factory's creator for this resource type.
    static Resource* Create();

    SoundBank();
    ~SoundBank() override;

    void Release() override;
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter) override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    // False, the bank unchanged, when the sound cannot be added (past the game budget).
    bool SetSound(u32 index, SNDSound* sound);
    void RemoveAllSounds();

    u32 GetSlotCount() const { return slotCount; }
    u32 GetSoundCount() const { return sounds.GetCount(); }
    u32 GetSoundIndexAt(u32 position) const { return sounds.GetKeyAt(position); }
    // The sound at an index, or null for a hole or an index beyond the slots.
    SNDSound* GetSound(u32 index) const;

    static void SetIndexLimit(u32 limit) { indexLimit = limit; }
    static u32 GetIndexLimit() { return indexLimit; }

private:
    bool ReadEntries(File& file, u8 version);
    void ReleaseAll();
    void UpdateSlotCount();

    SoundTable sounds;
    u32 slotCount = 0;
    // The game budget's share of the entries (index and sound; the sounds count for themselves):
    // a bank may name one short sound at every index of every bank. A load takes room for all the
    // entries its list holds before any name is looked up, and keeps what the table holds.
    GameBudgetShare entriesShare;

    static u32 indexLimit;
};

} // namespace Corvane::EngineCore
