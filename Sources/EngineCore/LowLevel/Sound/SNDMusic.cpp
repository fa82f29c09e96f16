#include "EngineCore/LowLevel/Sound/SNDMusic.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudgetEntryHead.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Corvane::EngineCore {

namespace {

SNDDevice* Device()
{
    return Kernel::GetInstance()->GetSNDDevice();
}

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
        const GameBudgetEntryHead head(imageShare, "Music");
        if (!OpenFileForLoad(file, head.Get())) {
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
