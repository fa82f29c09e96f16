/*
 * Implements a resource that carries no payload: Create allocates it, Load reports failure, and
 * Save leaves an empty file at the chosen path. OnSaveStart and OnSaveEnd bracket a save whether
 * or not the file opens.
 */
#include "EngineCore/HighLevel/HUD/HUDCursor.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

Resource* HUDCursor::Create()
{
    HUDCursor* cursor = CORVANE_NEW(HUDCursor, MemoryCategory::HUD);
    if (cursor == nullptr)
        Log::Error(LogCategory::None, "Not enough memory to allocate HUDCursor");
    return cursor;
}

HUDCursor::HUDCursor() : Resource(ResourceType::Cursor) {}

void HUDCursor::Release() { ReleaseReference(this); }

bool HUDCursor::Load()
{
    (void)GetLoadPath(nullptr, false);
    return false;
}

bool HUDCursor::Reload()
{
    // Load above returns false, so the short-circuit keeps OnReloaded from running.
    return Load() && OnReloaded();
}

bool HUDCursor::Save(const String& path)
{
    // A length of 0 or 1 counts as no path and selects the default one.
    const bool toExplicitPath = path.GetLength() > 1;
    OnSaveStart(toExplicitPath);
    const String target = toExplicitPath ? path : GetDefaultSavePath();
    File file;
    if (file.OpenForSave(target.GetBuffer(), true, 0x100000)) {
        file.Close();
        return OnSaveEnd(toExplicitPath, true);
    }
    Log::WarningF(LogCategory::LoadSave, "Could not save HUDCursor '%s'", path.GetBuffer());
    OnSaveEnd(toExplicitPath, false);
    return false;
}

} // namespace Corvane::EngineCore
