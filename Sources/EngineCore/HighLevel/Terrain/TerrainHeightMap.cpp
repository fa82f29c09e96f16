/*
 * Reads and writes a resource made of three 16-bit values, two bytes, a sample count and that many
 * 4-byte floats, in that order. Load appends to the samples already held, so Reload empties the
 * array and gives its budget back before loading again. The budget share follows the array: Load
 * raises it before the array grows and recounts it from the real count at the end, even after a
 * failure.
 */
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

Resource* TerrainHeightMap::Create()
{
    TerrainHeightMap* map = CORVANE_NEW(TerrainHeightMap, MemoryCategory::Terrain);
    if (map == nullptr)
        Log::Error(LogCategory::None, "Not enough memory to allocate height map.");
    return map;
}

TerrainHeightMap::TerrainHeightMap() : Resource(ResourceType::HeightMap)
{
    flags |= kFlagCanBeSaved;
}

void TerrainHeightMap::Release()
{
    ReleaseReference(this);
}

bool TerrainHeightMap::Load()
{
    File file;
    u8 version = 0;
    if (!OpenForLoad(file, version, kNewestVersion))
        return false;
    bool read = file.ReadUInt16(values16[0]) && file.ReadUInt16(values16[1]) && file.ReadUInt16(values16[2]) &&
                file.ReadUInt8(values8[0]) && file.ReadUInt8(values8[1]);
    u32 count = 0;
    read = read && file.ReadUInt32(count);
    // The count is checked against the bytes there before anything is allocated.
    const u32 left = file.GetBytesLeftInSection();
    // A sample takes 4 bytes, so 100 samples need 400 bytes left. The product is made in 64 bits
    // because a count of 0x40000000 would wrap to 0 in 32.
    if (read && u64(count) * 4 > left) {
        Log::WarningF(LogCategory::LoadSave, "Height map '%s' claims %u samples beyond its data", name.GetBuffer(),
                      count);
        read = false;
    }
    // The samples are taken from the game budget before they are made: past it the map does
    // not load.
    if (read && !samplesShare.Resize(u64(samples.GetCount() + count) * sizeof(f32), "Height map"))
        read = false;
    if (read && count > 0) {
        // The index of the first new element, so the file's data lands behind any samples already
        // there.
        const u32 first = samples.AddEmpty(count, true);
        read = first != kInvalidIndex && file.ReadData(samples.GetItems() + first, 4, count);
        if (first == kInvalidIndex)
            samples.RemoveAll(false, true);
    }
    samplesShare.Recount(u64(samples.GetCount()) * sizeof(f32)); // never more than taken above
    file.Close();
    return read;
}

bool TerrainHeightMap::Reload()
{
    samples.RemoveAll(false, true);
    samplesShare.Give();
    return Load() && OnReloaded();
}

bool TerrainHeightMap::Save(const String& path)
{
    const bool toExplicitPath = !path.IsEmpty();
    OnSaveStart(toExplicitPath);
    File file;
    if (!OpenForSave(file, kNewestVersion, path)) {
        OnSaveEnd(toExplicitPath, false);
        return false;
    }
    bool written = file.WriteUInt16(values16[0]) && file.WriteUInt16(values16[1]) && file.WriteUInt16(values16[2]) &&
                   file.WriteUInt8(values8[0]) && file.WriteUInt8(values8[1]) &&
                   file.WriteUInt32(samples.GetCount());
    if (written && !samples.IsEmpty())
        written = file.WriteData(samples.GetItems(), 4, samples.GetCount());
    // Close stands first so that the file is closed even when a write failed.
    written = file.Close() && written;
    // Called whatever the outcome, to match the OnSaveStart above.
    return OnSaveEnd(toExplicitPath, written) && written;
}

} // namespace Corvane::EngineCore
