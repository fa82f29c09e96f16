#include "EngineCore/LowLevel/Sound/SNDMusic.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudgetEntryHead.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDOggReader.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

SNDDevice* Device()
{
    return Kernel::GetInstance()->GetSNDDevice();
}

// A music's compressed pack entry: refused from its declared size when the budget has no room
// for it beyond what the share holds (as GameBudgetEntryHead), and, for an Ogg Vorbis image,
// once it holds too much past its last whole page (SNDOggReader::PagesWatch).
struct MusicEntryHead {
    const String& name;
    u64 held;
    bool ogg = false;
    SNDOggReader::PagesWatch pages{"Music", name.GetBuffer()};
    static bool Accepts(void* context, const u8* head, u32 fileSize)
    {
        MusicEntryHead& self = *static_cast<MusicEntryHead*>(context);
        self.ogg = std::memcmp(head, "OggS", 4) == 0;
        return GameBudget::Fits(fileSize > self.held ? fileSize - self.held : 0, "Music");
    }
    static bool GoesOn(void* context, const u8* produced, u32 count, u32)
    {
        MusicEntryHead& self = *static_cast<MusicEntryHead*>(context);
        return !self.ogg || self.pages.Allows(produced, count);
    }
};

} // namespace

Resource* SNDMusic::Create()
{
    SNDMusic* music = CORVANE_NEW(SNDMusic, MemoryCategory::Sounds);
    if (music == nullptr)
        Log::Error(LogCategory::None, "Not enough memory to allocate music");
    return music;
}

SNDMusic::SNDMusic() : Resource(ResourceType::Music) {}

SNDMusic::~SNDMusic()
{
    LockModified(true);
    CloseStream();
    LockModified(false);
}

void SNDMusic::Release()
{
    ReleaseReference(this);
}

void SNDMusic::CloseStream()
{
    if (stream != 0)
        if (SNDDevice* device = Device(); device != nullptr)
            device->CloseStream(stream);
    stream = 0;
}

f32 SNDMusic::GetStreamCursor() const
{
    SNDDevice* device = Device();
    return stream != 0 && device != nullptr ? device->GetStreamCursor(stream) : 0.0f;
}

bool SNDMusic::Load()
{
    SNDDevice* device = Device();
    if (device == nullptr || !device->IsInitialized())
        return false;
    LockModified(true);
    bool opened = false;
    if (device->GetCapabilities().streamsFromMemory != 0) {
        File file;
        // A pack's entry past the budget's room is refused from its declared size, uninflated.
        MusicEntryHead judge{name, imageShare.GetBytes()};
        EntryHead head{4, &MusicEntryHead::Accepts, &judge};
        head.goesOn = &MusicEntryHead::GoesOn;
        if (!OpenFileForLoad(file, &head)) {
            LockModified(false);
            return false;
        }
        // A file read whole (from the disk, a plain entry) is held to its pages in the same way.
        if (SNDOggReader::HasBytesPastPages("Music", name.GetBuffer(), file.GetData(), file.GetLength())) {
            file.Close();
            LockModified(false);
            return false;
        }
        // The stream plays from the bytes the file read: they are taken over, not copied. Their
        // size is known once the entry is read (the pack's limit bounds it); past the game
        // budget they are let go at once.
        image = Buffer();
        if (!imageShare.Resize(file.GetLength(), "Music")) {
            imageShare.Give();
            file.Close();
            LockModified(false);
            return false;
        }
        image.Swap(file);
        file.Close();
        opened = device->OpenStream(stream, name.GetBuffer(), image.GetData(), image.GetLength());
        if (!opened) {
            image = Buffer();
            imageShare.Give();
        }
    } else {
        opened = device->OpenStream(stream, name.GetBuffer(), name.GetBuffer(), name.IsEmpty() ? 0 : name.GetLength() - 1);
    }
    if (opened)
        length = device->GetStreamLength(stream);
    LockModified(false);
    SetModified(false, false);
    return opened;
}

bool SNDMusic::Reload()
{
    CloseStream();
    return Load() && OnReloaded();
}

} // namespace Corvane::EngineCore
