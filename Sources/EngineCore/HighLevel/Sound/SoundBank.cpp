#include "EngineCore/HighLevel/Sound/SoundBank.h"

#include "EngineCore/Kernel/ResourceBankEntries.h"
#include "EngineCore/Kernel/ResourceRefAdder.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace Corvane::EngineCore {

namespace {

// What the bank's table holds for an entry: its index and its sound.
constexpr u64 kBankEntryBytes = sizeof(u32) + sizeof(SNDSound*);
constexpr const char* kEntryHolder = "Sound bank entry";

} // namespace

u32 SoundBank::indexLimit = SoundBank::kDefaultIndexLimit;

Resource* SoundBank::Create()
{
    SoundBank* bank = CORVANE_NEW(SoundBank, MemoryCategory::Sounds);
    if (bank == nullptr)
        Log::Error(LogCategory::None, "Not enough memory to allocate sound bank");
    return bank;
}

SoundBank::SoundBank() : Resource(ResourceType::SoundBank)
{
    flags |= kFlagCanBeSaved;
}

SoundBank::~SoundBank()
{
    LockModified(true);
    RemoveAllSounds();
    LockModified(false);
}

void SoundBank::Release()
{
    ReleaseReference(this);
}

SNDSound* SoundBank::GetSound(u32 index) const
{
    u32 position;
    return index < slotCount && sounds.SearchIndex(index, position) ? sounds.GetValueAt(position) : nullptr;
}

void SoundBank::UpdateSlotCount()
{
    slotCount = sounds.GetCount() > 0 ? sounds.GetKeyAt(sounds.GetCount() - 1) + 1 : 0;
}

bool SoundBank::SetSound(u32 index, SNDSound* sound)
{
    // A load sets its entries in ascending order: each lies past the last, found with no search.
    const u32 count = sounds.GetCount();
    const bool pastLast = count == 0 || sounds.GetKeyAt(count - 1) < index;
    u32 position;
    if (!pastLast && sounds.SearchIndex(index, position)) {
        SNDSound* old = sounds.GetValueAt(position);
        if (old != sound) {
            if (sound != nullptr) {
                sound->AddRef();
                sounds.GetValueAt(position) = sound;
            } else {
                sounds.RemoveAt(position);
                entriesShare.ShrinkTo(u64(sounds.GetCount()) * kBankEntryBytes);
            }
            old->Release();
            SetModified(true, false);
        }
    } else if (sound != nullptr) {
        // A load took room for its whole list already: only what it does not cover is taken.
        const u64 wanted = u64(count + 1) * kBankEntryBytes;
        if (wanted > entriesShare.GetBytes() && !entriesShare.Resize(wanted, kEntryHolder))
            return false;
        if (!sounds.Add(index, sound)) {
            entriesShare.ShrinkTo(u64(sounds.GetCount()) * kBankEntryBytes);
            return false;
        }
        sound->AddRef();
        SetModified(true, false);
    }
    UpdateSlotCount();
    return true;
}

void SoundBank::ReleaseAll()
{
    for (u32 i = 0; i < sounds.GetCount(); ++i)
        sounds.GetValueAt(i)->Release();
    sounds.RemoveAll(true);
    slotCount = 0;
    entriesShare.Give();
}

void SoundBank::RemoveAllSounds()
{
    ReleaseAll();
    SetModified(true, false);
}

bool SoundBank::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter)
{
    if ((type != ResourceType::Sound && type != ResourceType::kAny) || sounds.GetCount() == 0)
        return false;
    bool added = false;
    ResourceRefAdder adder(resources);
    for (u32 i = 0; i < sounds.GetCount(); ++i) {
        SNDSound* sound = sounds.GetValueAt(i);
        if (filter && (sound->GetFlags() & kFlagModified) == 0)
            continue;
        added = adder.Add(ResourceRef(ResourceType::Sound, sound->GetName())) || added;
    }
    return added;
}

// Loading and saving -------------------------------------------------------------------

bool SoundBank::Load()
{
    LockModified(true);
    ReleaseAll();
    const bool loaded = LoadFile(kNewestVersion, "sound bank", [](Resource& self, File& file, u8 version) {
        SoundBank& bank = static_cast<SoundBank&>(self);
        const bool read = bank.ReadEntries(file, version);
        bank.UpdateSlotCount();
        return read;
    });
    LockModified(false);
    SetModified(false, false);
    return loaded;
}

// Sound names are relative to the folder of the bank being loaded; a sound that cannot be had
// leaves its index empty. Indices beyond the limit are one fault, logged once.
bool SoundBank::ReadEntries(File& file, u8 version)
{
    u32 beyond = 0;
    u32 firstBeyond = 0;
    const auto withinLimit = [&beyond, &firstBeyond](u32 index) {
        if (index < indexLimit)
            return true;
        if (beyond++ == 0)
            firstBeyond = index;
        return false;
    };
    // Past the game budget the bank does not load: room for every entry of the list is taken
    // before any name is looked up (a refused bank costs no look-ups), and what the table does not
    // keep (holes, repeats, indices beyond the limit) is given back once it is filled.
    bool kept = true;
    const bool readAll = ResourceBankEntries::Read(
        file, version, ResourceType::Sound, withinLimit,
        [this, &kept](u32 index, Resource* sound) { kept = kept && SetSound(index, static_cast<SNDSound*>(sound)); },
        [this](u32 count) { return entriesShare.Resize(u64(count) * kBankEntryBytes, kEntryHolder); });
    entriesShare.ShrinkTo(u64(sounds.GetCount()) * kBankEntryBytes);
    if (beyond == 1)
        Log::WarningF(LogCategory::Sound, "Sound bank '%s' refers to sound index %u, beyond the limit of %u",
                      name.GetBuffer(), firstBeyond, indexLimit);
    else if (beyond > 1)
        Log::WarningF(LogCategory::Sound,
                      "Sound bank '%s' refers to sound index %u and %u more, beyond the limit of %u",
                      name.GetBuffer(), firstBeyond, beyond - 1, indexLimit);
    return readAll && kept;
}

bool SoundBank::Reload()
{
    return Load() && OnReloaded();
}

// Names are written relative to the bank's own folder, as they were read.
bool SoundBank::Save(const String& path)
{
    const bool toExplicitPath = !path.IsEmpty();
    OnSaveStart(toExplicitPath);
    File file;
    if (!OpenForSave(file, kNewestVersion, path)) {
        OnSaveEnd(toExplicitPath, false);
        return false;
    }
    const String folder = name.GetPathDirectory(false, true);
    bool written = ResourceBankEntries::Write(file, sounds, folder);
    written = file.Close() && written;
    return OnSaveEnd(toExplicitPath, written) && written;
}

} // namespace Corvane::EngineCore
