/*
 * Keeps a table from clip index to clip, and holds two things in step with it: one reference on
 * each stored clip and a budget share sized to the number of entries. SetClip adds, replaces and
 * removes entries, both for outside callers and for Load, which empties the bank and then passes
 * it the entries read from the file. Save writes the same table back.
 */
#include "EngineCore/HighLevel/Animation/AnimBank.h"

#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/Kernel/ResourceBankEntries.h"
#include "EngineCore/Kernel/ResourceRefAdder.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

namespace {

// What the bank's table holds for an entry: its index and its clip.
constexpr u64 kBankEntryBytes = sizeof(u32) + sizeof(AnimClip*);

} // namespace

Resource* AnimBank::Create()
{
    AnimBank* bank = CORVANE_NEW(AnimBank, MemoryCategory::Animations);
    if (bank == nullptr)
        Log::Error(LogCategory::None, "Not enough memory to allocate anim Bank");
    return bank;
}

AnimBank::AnimBank() : Resource(ResourceType::AnimBank)
{
    flags |= kFlagCanBeSaved;
}

AnimBank::~AnimBank()
{
    Clear();
}

void AnimBank::Release()
{
    ReleaseReference(this);
}

AnimClip* AnimBank::GetClip(u32 index) const
{
    u32 position;
    return clips.SearchIndex(index, position) ? clips.GetValueAt(position) : nullptr;
}

AnimClip* AnimBank::GetFirstClip() const
{
    return clips.GetCount() > 0 ? clips.GetValueAt(0) : nullptr;
}

bool AnimBank::SetClip(u32 index, AnimClip* clip)
{
    u32 position;
    if (clips.SearchIndex(index, position)) {
        AnimClip*& stored = clips.GetValueAt(position);
        if (stored == clip)
            return true;
        // Copied first because stored refers to a table slot, which the assignment overwrites and
        // RemoveAt drops. The old clip's reference is given up only once the table has stopped
        // naming it.
        AnimClip* old = stored;
        if (clip != nullptr) {
            clip->AddRef();
            stored = clip;
        } else {
            clips.RemoveAt(position);
            entriesShare.ShrinkTo(u64(clips.GetCount()) * kBankEntryBytes);
        }
        old->Release();
        SetModified(true, false);
        return true;
    }
    if (clip == nullptr)
        return true;
    // The share grows before the table, so a refusal leaves the bank as it was. With 8-byte
    // pointers an entry counts 12 bytes: a fourth clip asks for 48, and if Add then fails the
    // share goes back to 36.
    if (!entriesShare.Resize(u64(clips.GetCount() + 1) * kBankEntryBytes, "Animation bank entry"))
        return false;
    if (!clips.Add(index, clip)) {
        entriesShare.ShrinkTo(u64(clips.GetCount()) * kBankEntryBytes);
        return false;
    }
    clip->AddRef();
    SetModified(true, false);
    return true;
}

void AnimBank::Clear()
{
    // The references go back while the table still lists the clips; emptying it first would lose
    // them.
    for (u32 i = 0; i < clips.GetCount(); ++i)
        clips.GetValueAt(i)->Release();
    clips.RemoveAll(true);
    entriesShare.Give();
}

bool AnimBank::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter)
{
    if ((type != ResourceType::AnimClip && type != ResourceType::kAny) || clips.GetCount() == 0)
        return false;
    bool added = false;
    ResourceRefAdder adder(resources);
    for (u32 i = 0; i < clips.GetCount(); ++i) {
        AnimClip* clip = clips.GetValueAt(i);
        if (filter && !clip->IsModified(false))
            continue;
        // Add stands on the left so that it runs for each clip that passes the filter; the other
        // way round, the first success would keep later clips off the list.
        added = adder.Add(ResourceRef(ResourceType::AnimClip, clip->GetName())) || added;
    }
    return added;
}

// Loading and saving -------------------------------------------------------------------

bool AnimBank::Load()
{
    Clear();
    return LoadFile(kNewestVersion, "animation bank", [](Resource& self, File& file, u8 version) {
        return static_cast<AnimBank&>(self).ReadEntries(file, version);
    });
}

// Clip names are relative to the folder of the bank being loaded; a clip that cannot be had
// leaves its index empty.
bool AnimBank::ReadEntries(File& file, u8 version)
{
    // Past the game budget the bank does not load.
    bool kept = true;
    const bool read = ResourceBankEntries::Read(file, version, ResourceType::AnimClip, nullptr,
                                                [this, &kept](u32 index, Resource* clip) {
                                                    // After the first refusal kept stays false and
                                                    // SetClip is not called again; the clips stored
                                                    // until then stay in the bank.
                                                    kept = kept && SetClip(index, static_cast<AnimClip*>(clip));
                                                });
    return read && kept;
}

bool AnimBank::Reload()
{
    return Load() && OnReloaded();
}

bool AnimBank::Save(const String& path)
{
    const bool toExplicitPath = !path.IsEmpty();
    OnSaveStart(toExplicitPath);
    File file;
    if (!OpenForSave(file, kNewestVersion, path)) {
        OnSaveEnd(toExplicitPath, false);
        return false;
    }
    bool written = ResourceBankEntries::Write(file, clips, String());
    // Close stands on the left so that it runs even after a failed write, and a failed close
    // counts as a failed save.
    written = file.Close() && written;
    OnSaveEnd(toExplicitPath, written);
    return written;
}

} // namespace Corvane::EngineCore
