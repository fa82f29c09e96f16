/*
 * Loads and saves a cube texture with no payload beyond what OpenForLoad and OpenForSave handle,
 * so a load succeeds once the file opens, and a save needs it to close without error too.
 */
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

Resource* GFXTextureCube::Create()
{
    GFXTextureCube* cube = CORVANE_NEW(GFXTextureCube, MemoryCategory::Textures);
    if (cube == nullptr)
        Log::Error(0, "Not enough memory to allocate texture cube.");
    return cube;
}

GFXTextureCube::GFXTextureCube() : Resource(ResourceType::TextureCube)
{
    flags |= kFlagCanBeSaved;
}

GFXTextureCube::~GFXTextureCube()
{
    LockModified(true);
    LockModified(false);
}

void GFXTextureCube::Release()
{
    ReleaseReference(this);
}

bool GFXTextureCube::Load()
{
    LockModified(true);
    File file;
    u8 version = 0;
    const bool opened = OpenForLoad(file, version, kNewestVersion);
    if (opened)
        file.Close();
    LockModified(false);
    // A failed open leaves the modified state as it was.
    if (opened)
        SetModified(false, false);
    return opened;
}

bool GFXTextureCube::Reload()
{
    // OnReloaded runs only after a successful load.
    return Load() && OnReloaded();
}

bool GFXTextureCube::Save(const String& path)
{
    const bool toExplicitPath = !path.IsEmpty();
    OnSaveStart(toExplicitPath);
    File file;
    if (!OpenForSave(file, kNewestVersion, path)) {
        // OnSaveStart has already run, so this early exit still pairs it with OnSaveEnd.
        OnSaveEnd(toExplicitPath, false);
        return false;
    }
    const bool written = file.Close();
    // OnSaveEnd stands first so that it runs even when the close failed.
    return OnSaveEnd(toExplicitPath, written) && written;
}

} // namespace Corvane::EngineCore
