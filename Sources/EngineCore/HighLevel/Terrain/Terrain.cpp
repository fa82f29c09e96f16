/*
 * Builds, loads, stitches and saves a terrain made of a grid of chunks and of vegetation layers
 * that list chunks by number. Chunks lie row by row along x, so neighbours are found at the index
 * plus or minus 1 and plus or minus chunkCountX. Load reads sections in a fixed order, with a
 * version byte deciding which fields exist, and compares budget refusal counts to tell a refused
 * allocation from damaged data. Save recomputes the bounds, evens out samples shared by
 * neighbouring chunks and writes the sections in the order Load expects. Chunks key their
 * vegetation entries by layer index, so both must change together.
 */
#include "EngineCore/HighLevel/Terrain/Terrain.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cmath>

namespace Corvane::EngineCore {

Terrain::Terrain() = default;

Terrain::~Terrain()
{
    // Removing from the end means no remaining entry has to move. With the chunks gone first, the
    // layers have no vegetation entries left to renumber.
    while (!chunks.IsEmpty())
        RemoveChunk(chunks.GetCount() - 1);
    while (!vegetationLayers.IsEmpty())
        RemoveVegetationLayer(vegetationLayers.GetCount() - 1);
    streamingURL.Empty();
}

// Records ----------------------------------------------------------------------------------

bool Terrain::AddChunk(u32& index)
{
    // Stays invalid on every failure below, so a caller cannot mistake an old value for a new
    // chunk.
    index = kInvalidIndex;
    // A terrain's file may list 65,535 chunks, each with an object: what one holds is taken
    // from the game budget before it is made.
    GameBudgetShare record;
    if (!record.Take(TerrainChunk::kHeldPerChunk, "Terrain chunk"))
        return false;
    ObjectFactory* factory = ObjectFactory::GetInstance();
    TerrainChunk* chunk = CORVANE_NEW(TerrainChunk, MemoryCategory::Terrain);
    if (chunk == nullptr)
        return false;
    // The share moves into the chunk, so the budget stays charged beyond this function, where the
    // local record ends.
    chunk->HoldRecord(static_cast<GameBudgetShare&&>(record));
    Object* object = factory != nullptr ? factory->CreateObject(ObjectType::kShape | ObjectType::kCollider, 0) : nullptr;
    const u32 added = object != nullptr ? chunks.Add(chunk) : kInvalidIndex;
    // Covers both a missing object and a full array. The chunk has not been given the object yet,
    // so each is let go separately.
    if (added == kInvalidIndex) {
        if (object != nullptr)
            object->Release();
        Memory::Free(chunk, true);
        return false;
    }
    chunk->SetObject(object);
    index = added;
    return true;
}

bool Terrain::AddVegetationLayer(u32& index)
{
    index = kInvalidIndex;
    TerrainVegetationLayer* layer = CORVANE_NEW(TerrainVegetationLayer, MemoryCategory::Terrain);
    if (layer == nullptr)
        return false;
    const u32 added = vegetationLayers.Add(layer);
    if (added == kInvalidIndex) {
        Memory::Free(layer, true);
        return false;
    }
    index = added;
    return true;
}

void Terrain::RemoveChunk(u32 index)
{
    // An index out of range is ignored, so callers need no check.
    if (index >= chunks.GetCount())
        return;
    TerrainChunk* chunk = chunks[index];
    Memory::Free(chunk, true);
    chunks.RemoveAt(index);
}

void Terrain::RemoveVegetationLayer(u32 index)
{
    if (index >= vegetationLayers.GetCount())
        return;
    // The layer's own list names the chunks that hold an entry for it, which saves a search
    // through the whole terrain.
    for (u32 chunkIndex : vegetationLayers[index]->GetChunkList())
        if (TerrainChunk* chunk = GetChunkAt(chunkIndex)) {
            chunk->GetVegetationInfos().Remove(index);
            // The anchor count has to be taken again once the removed layer's entry is gone.
            chunk->RecountAnchors();
        }
    // Later layers move down one key in every chunk they list.
    for (u32 later = index + 1; later < vegetationLayers.GetCount(); ++later)
        for (u32 chunkIndex : vegetationLayers[later]->GetChunkList()) {
            // Going upwards keeps the target key free: after layer 2 is removed, key 3 moves to 2,
            // then key 4 moves to the vacated 3.
            TerrainChunk* chunk = GetChunkAt(chunkIndex);
            u32 slot = 0;
            if (chunk == nullptr || !chunk->GetVegetationInfos().SearchIndex(later, slot))
                continue;
            // Copied before RemoveAt, which takes the stored entry away.
            const TerrainChunk::VegetationInfos moved = chunk->GetVegetationInfos().GetValueAt(slot);
            chunk->GetVegetationInfos().RemoveAt(slot);
            chunk->GetVegetationInfos().Add(later - 1, moved);
        }
    TerrainVegetationLayer* layer = vegetationLayers[index];
    Memory::Free(layer, true);
    // Last, because the loops above look up layers by their old indices.
    vegetationLayers.RemoveAt(index);
}

// Rebuilds the box around the chunks and counts the grid from how it grows. With chunks 10 wide
// and deep in 3 columns and 2 rows, the first row widens x twice, giving 3 columns. The fourth
// chunk adds nothing in x but deepens z, giving 2 rows. The counts rely on that chunk order.
void Terrain::ComputeBounds()
{
    // Without this case the first chunk would be read from an empty array.
    if (chunks.IsEmpty()) {
        bounds = Box();
        chunkCountX = 0;
        chunkCountZ = 0;
        return;
    }
    bounds = chunks[0]->GetBox();
    chunkCountX = 1;
    chunkCountZ = 1;
    // Neighbouring boxes may differ by small rounding errors. Growth of up to half a unit does not
    // count as a new column or row.
    constexpr f32 kTolerance = 0.5f;
    for (u32 i = 1; i < chunks.GetCount(); ++i) {
        const Box& box = chunks[i]->GetBox();
        bool wider = false;
        if (box.max.x - bounds.max.x > kTolerance) {
            bounds.max.x = box.max.x;
            wider = true;
        }
        if (bounds.min.x - box.min.x > kTolerance) {
            bounds.min.x = box.min.x;
            wider = true;
        }
        // A box that reaches out on both sides still adds a single column.
        if (wider)
            ++chunkCountX;
        bool deeper = false;
        if (box.max.z - bounds.max.z > kTolerance) {
            bounds.max.z = box.max.z;
            deeper = true;
        }
        if (bounds.min.z - box.min.z > kTolerance) {
            bounds.min.z = box.min.z;
            deeper = true;
        }
        if (deeper)
            ++chunkCountZ;
        // Height has no part in the grid counts, so it is taken exactly, with no tolerance.
        bounds.max.y = box.max.y > bounds.max.y ? box.max.y : bounds.max.y;
        bounds.min.y = box.min.y < bounds.min.y ? box.min.y : bounds.min.y;
    }
}

namespace {

using Element = TerrainGeometryMap::Element;

// Both samples of a shared border take the mean height and the normalised sum of normals. A
// missing sample (an empty map) adds zero.
void AverageSamples(Element* a, Element* b)
{
    // A pair that already agrees is left alone, so stitching a stitched terrain changes nothing.
    if (a != nullptr && b != nullptr && a->height == b->height && a->normal[0] == b->normal[0] &&
        a->normal[1] == b->normal[1] && a->normal[2] == b->normal[2])
        return;
    // Heights 2 and 4 become 3. The normals (127, 0, 0) and (0, 127, 0) add up to (1, 1, 0),
    // normalise to about (0.707, 0.707, 0) and are stored as (89, 89, 0), since the cast value is
    // cut toward zero.
    Vector3 sum;
    f32 heights = 0.0f;
    for (const Element* e : {a, b})
        if (e != nullptr) {
            sum += Vector3(e->normal[0] / 127.0f, e->normal[1] / 127.0f, e->normal[2] / 127.0f);
            heights += e->height;
        }
    sum.Normalize();
    const f32 height = heights * 0.5f;
    for (Element* e : {a, b})
        if (e != nullptr) {
            e->height = height;
            e->normal[0] = static_cast<i8>(std::trunc(sum.x * 127.0f));
            e->normal[1] = static_cast<i8>(std::trunc(sum.y * 127.0f));
            e->normal[2] = static_cast<i8>(std::trunc(sum.z * 127.0f));
        }
}

// Finds one sample of a chunk's map, or null when the chunk is missing, the map is not a full
// square or the coordinates lie outside it. Callers can therefore pass coordinates worked out from
// another chunk's side.
Element* SampleOf(TerrainChunk* chunk, u32 iz, u32 ix)
{
    if (chunk == nullptr)
        return nullptr;
    TerrainGeometryMap& map = chunk->GetGeometryMap();
    const u32 side = map.GetSide();
    if (side == 0 || iz >= side || ix >= side || map.GetElementCount() != side * side)
        return nullptr;
    // iz runs fastest: with a side of 3, iz 2 and ix 1 give element 5.
    return &map.GetElementAt(iz + side * ix);
}

} // namespace

// Pairwise stitching visits a sample shared by four chunks along both borders in turn and can
// leave the four different; each such corner takes the mean of all four.
void Terrain::StitchGridCorners()
{
    const u32 x = chunkCountX;
    const u32 n = chunks.GetCount();
    // Leaves out the last row, which has no row after it. The test for x also keeps the remainder
    // below from dividing by zero.
    for (u32 i = 0; x > 0 && i + x < n; ++i) {
        // The last chunk of a row has no neighbour to its right. With 3 columns, chunks 2 and 5
        // are skipped.
        if ((i + 1) % x == 0)
            continue;
        const u32 side = chunks[i]->GetGeometryMap().GetSide();
        if (side == 0)
            continue;
        // The four chunks meeting at a point: with 3 columns, i = 0 takes the far corner of chunk
        // 0 and the touching corners of chunks 1, 3 and 4.
        Element* corner[4] = {SampleOf(chunks[i], side - 1, side - 1),
                              i + 1 < n ? SampleOf(chunks[i + 1], side - 1, 0) : nullptr,
                              SampleOf(chunks[i + x], 0, side - 1),
                              i + x + 1 < n ? SampleOf(chunks[i + x + 1], 0, 0) : nullptr};
        const Element* first = corner[0];
        bool agree = first != nullptr;
        u32 present = 0;
        for (const Element* e : corner)
            if (e != nullptr) {
                ++present;
                agree = agree && e->height == first->height && e->normal[0] == first->normal[0] &&
                        e->normal[1] == first->normal[1] && e->normal[2] == first->normal[2];
            }
        // Equal corners are left untouched, so repeated saves do not wear the normals down through
        // truncation. A single sample has nothing to be averaged with.
        if (agree || present < 2)
            continue;
        Vector3 sum;
        f32 heights = 0.0f;
        for (const Element* e : corner)
            if (e != nullptr) {
                sum += Vector3(e->normal[0] / 127.0f, e->normal[1] / 127.0f, e->normal[2] / 127.0f);
                heights += e->height;
            }
        sum.Normalize();
        for (Element* e : corner)
            if (e != nullptr) {
                // Divides by the samples found, so three corners of heights 1, 2 and 3 give 2.
                e->height = heights / static_cast<f32>(present);
                e->normal[0] = static_cast<i8>(std::trunc(sum.x * 127.0f));
                e->normal[1] = static_cast<i8>(std::trunc(sum.y * 127.0f));
                e->normal[2] = static_cast<i8>(std::trunc(sum.z * 127.0f));
            }
    }
}

// Evens out a chunk's borders with up to four neighbours. Needs chunkCountX from ComputeBounds,
// without which the neighbours cannot be told.
void Terrain::StitchChunkSeams(u32 index)
{
    TerrainChunk* chunk = GetChunkAt(index);
    if (chunk == nullptr || chunkCountX == 0)
        return;
    const u32 side = chunk->GetGeometryMap().GetSide();
    // The loops below assume a full square map, so an empty or partly filled one is skipped.
    if (side == 0 || chunk->GetGeometryMap().GetElementCount() != side * side)
        return;
    const u32 x = chunkCountX;
    const u32 n = chunks.GetCount();
    const u32 last = side - 1;
    for (u32 ix = 0; ix < side; ++ix)
        for (u32 iz = 0; iz < side; ++iz) {
            Element* here = SampleOf(chunk, iz, ix);
            // With 3 columns, chunk 4 meets 5 on its right, 3 on its left, 7 in the next row and 1
            // in the row before. The remainder tests keep the end of one row from being joined to
            // the start of the next.
            if (index + 1 < n && (index + 1) % x != 0 && ix == last)
                AverageSamples(here, SampleOf(chunks[index + 1], iz, 0));
            if (index % x != 0 && ix == 0)
                AverageSamples(here, SampleOf(chunks[index - 1], iz, last));
            if (index + x < n && iz == last)
                AverageSamples(here, SampleOf(chunks[index + x], 0, ix));
            if (index >= x && iz == 0)
                AverageSamples(here, SampleOf(chunks[index - x], last, ix));
        }
}

// Loading ----------------------------------------------------------------------------------

bool Terrain::Load(File& file)
{
    // If the read fails, version stays 0 and the oldest layout is assumed.
    u8 version = 0;
    file.ReadUInt8(version);

    // A section cut short is still read as far as it goes.
    file.BeginReadSection();
    // LoadChunkSection also returns false for a damaged section, which is tolerated. Only a count
    // that has risen since this point shows that the budget refused something.
    const u64 refusals = GameBudget::GetThreadRefusalCount();
    const bool chunksLoaded = LoadChunkSection(file, version) || GameBudget::GetThreadRefusalCount() == refusals;
    file.EndReadSection();
    if (!chunksLoaded) {
        // The budget's line says why: the terrain keeps no chunk, and nothing after them is read.
        while (!chunks.IsEmpty())
            RemoveChunk(chunks.GetCount() - 1);
        // With no chunks left, this also resets the bounds and grid counts that the section had
        // already filled in.
        ComputeBounds();
        return false;
    }
    // Geometry modifiers are editing data: passed over whole.
    file.BeginReadSection();
    file.EndReadSection();
    file.BeginReadSection();
    // The section is closed after this whatever was read, so material data that is not understood
    // cannot shift the sections that follow.
    LoadMaterialSection(file, version);
    file.EndReadSection();
    file.BeginReadSection();
    const bool vegetationLoaded = LoadVegetationSection(file, version);
    file.EndReadSection();
    if (version >= 32) {
        file.BeginReadSection();
        file.EndReadSection();
    }
    // Replaces the bounds and counts read from the file by those of the chunks that were really
    // loaded, before the chunk tree is read or built.
    ComputeBounds();
    if (version >= 12) {
        file.BeginReadSection();
        chunkTree.Load(file, version, this);
        file.EndReadSection();
    } else {
        chunkTree.Build(this);
    }

    // Versions 17 to 21 store flags but have dynamic lights forced on. Older files have no flags
    // field and get that one flag alone.
    if (version >= 17) {
        file.ReadUInt32(flags);
        if (version <= 21)
            flags |= kFlagDynamicLights;
    } else {
        flags = kFlagDynamicLights;
    }
    // Up to version 38 per-pixel lighting follows dynamic lights. A version 20 file with flags of
    // 0 therefore ends up with both, which is why this comes after the step above.
    if (version <= 38)
        flags = (flags & kFlagDynamicLights) != 0 ? (flags | kFlagPerPixelLighting) : (flags & ~kFlagPerPixelLighting);
    Log::MessageF(LogCategory::LoadSave, "Terrain loaded (%d chunks, %d nodes, %d levels)", int(chunks.GetCount()),
                  int(chunkTree.GetNodeCount()), int(chunkTree.GetTotalDepth()));
    // Vegetation that was cut off makes the load fail, but only after the tree and flags have been
    // read, so the file is left at the end of the terrain's data.
    return vegetationLoaded;
}

bool Terrain::LoadChunkSection(File& file, u8 version)
{
    u16 count = 0;
    // Older files hold only the chunk count here. The later fields were added step by step, and
    // those a file lacks keep their present values.
    if (version >= 11) {
        file.ReadVector3(bounds.min);
        file.ReadVector3(bounds.max);
        file.ReadUInt16(count);
        file.ReadUInt16(chunkCountX);
        file.ReadUInt16(chunkCountZ);
        if (version >= 31)
            file.ReadUInt8(chunkMeshResolution);
        if (version >= 34)
            file.ReadUInt16(storedValues[0]);
        if (version >= 38) {
            file.ReadUInt16(storedValues[1]);
            file.ReadUInt16(storedValues[2]);
        }
    } else {
        file.ReadUInt16(count);
    }
    // The smallest chunk record: flags, position, box, an empty map, two empty names, no entries.
    constexpr u32 kLeastChunkRecord = 4 + 12 + 24 + 7 + 8 + 4;
    // The least record is 59 bytes, so a count of 1000 needs at least 59,000 bytes in the section.
    // Testing this first keeps a false count from reserving room for chunks that cannot be there.
    // The product is taken in 64 bits.
    if (u64(count) * kLeastChunkRecord > file.GetBytesLeftInSection()) {
        Log::WarningF(LogCategory::LoadSave, "Terrain claims %u chunks beyond its data", u32(count));
        return false;
    }
    if (!chunks.Grow(count))
        return false;
    for (u32 i = 0; i < count; ++i) {
        u32 index = 0;
        const u64 refusals = GameBudget::GetThreadRefusalCount();
        const bool added = AddChunk(index);
        // A budget refusal ends the whole section, while any other failure to add costs just this
        // chunk.
        if (GameBudget::GetThreadRefusalCount() != refusals)
            return false;
        if (added) {
            // The count from before AddChunk still serves, as a refusal there has already
            // returned. A chunk that fails for another reason stays in the terrain, so chunk
            // numbers in the vegetation layers still fit.
            if (!chunks[index]->Load(file, version) && GameBudget::GetThreadRefusalCount() != refusals)
                return false;
            continue;
        }
        // A chunk that cannot be added is still read, so the chunks after it are read in place.
        TerrainChunk dropped;
        dropped.Load(file, version);
    }
    return true;
}

void Terrain::LoadMaterialSection(File& file, u8 version)
{
    // Files older than version 4 have no colours, and the present ones stay.
    if (version < 4)
        return;
    // The first colour came with version 26. Reading it from an older file would shift the other
    // three.
    if (version >= 26)
        file.ReadColor(materialColors[0]);
    file.ReadColor(materialColors[1]);
    file.ReadColor(materialColors[2]);
    file.ReadColor(materialColors[3]);
}

bool Terrain::LoadVegetationSection(File& file, u8 version)
{
    u16 count = 0;
    file.ReadUInt16(count);
    // The smallest layer record: bytes, colour, size, three floats and an empty chunk list.
    constexpr u32 kLeastLayerRecord = 2 + 4 + 8 + 12 + 2;
    // With at least 28 bytes per layer, 100 layers need 2,800. A false count is reported but
    // returns true, so the terrain loads without vegetation.
    if (u64(count) * kLeastLayerRecord > file.GetBytesLeftInSection()) {
        Log::WarningF(LogCategory::LoadSave, "Terrain claims %u vegetation layers beyond its data", u32(count));
        return true;
    }
    u32 dropped = 0;
    bool loaded = true;
    for (u32 i = 0; i < count && loaded; ++i) {
        // A scene load runs inside a script call: a quit asked for meanwhile ends it here.
        if (ScriptInterrupt::Due()) {
            loaded = false;
            break;
        }
        u32 index = 0;
        if (!AddVegetationLayer(index)) {
            // A throwaway layer reads past the record, so the next one starts in the right place.
            // The index is not used up: the next layer added takes it.
            TerrainVegetationLayer passed;
            u32 none = 0;
            passed.Load(file, version, 0, none, false);
            continue;
        }
        TerrainVegetationLayer* layer = vegetationLayers[index];
        const u64 refusals = GameBudget::GetThreadRefusalCount();
        // The number of chunks goes along so the layer can drop chunk numbers outside the terrain
        // and add them to the running total. A failure without a refusal keeps the layer with what
        // it read.
        if (!layer->Load(file, version, chunks.GetCount(), dropped) &&
            GameBudget::GetThreadRefusalCount() != refusals) {
            // The budget's line says why; the layers after it are not read.
            RemoveVegetationLayer(index);
            loaded = false;
            break;
        }
        for (u32 chunkIndex : layer->GetChunkList()) {
            TerrainChunk* chunk = GetChunkAt(chunkIndex);
            u32 slot = 0;
            // An entry that exists already is kept. Only chunks the layer lists but that lack one
            // get an empty entry, which keeps both sides in step for RemoveVegetationLayer.
            if (chunk != nullptr && !chunk->GetVegetationInfos().SearchIndex(index, slot))
                chunk->GetVegetationInfos().AddEmpty(index);
        }
    }
    if (dropped != 0)
        Log::WarningF(LogCategory::LoadSave, "Terrain vegetation layers list %u chunk numbers of no chunk: dropped",
                      dropped);
    return loaded;
}

// Saving -----------------------------------------------------------------------------------

bool Terrain::Save(File& file)
{
    // The new step stands before written in the lines below, so after one failure the later
    // sections are still attempted while the result stays false.
    bool written = file.WriteUInt8(kVersion);
    written = file.BeginWriteSection() && SaveChunkSection(file) && file.EndWriteSection() && written;
    // Geometry modifiers, material layers and curve layers come only from editing tools.
    written = file.BeginWriteSection() && file.WriteUInt16(0) && file.EndWriteSection() && written;
    written = file.BeginWriteSection() && file.WriteColor(materialColors[0]) && file.WriteColor(materialColors[1]) &&
              file.WriteColor(materialColors[2]) && file.WriteColor(materialColors[3]) && file.WriteUInt16(0) &&
              file.EndWriteSection() && written;
    written = file.BeginWriteSection() && SaveVegetationSection(file) && file.EndWriteSection() && written;
    written = file.BeginWriteSection() && file.WriteUInt16(0) && file.EndWriteSection() && written;
    written = file.BeginWriteSection() && chunkTree.Save(file) && file.EndWriteSection() && written;
    // Written outside any section, just as Load reads it after the chunk tree.
    written = file.WriteUInt32(flags) && written;
    if (!written)
        Log::Warning(LogCategory::LoadSave, "Terrain could not be written whole");
    return written;
}

bool Terrain::SaveChunkSection(File& file)
{
    // The order matters: stitching needs the column count from ComputeBounds, and the corner pass
    // has to come after the pairwise seams it corrects. The samples are changed in memory too, not
    // only in the file.
    ComputeBounds();
    for (u32 i = 0; i < chunks.GetCount(); ++i)
        StitchChunkSeams(i);
    StitchGridCorners();
    bool written = file.WriteVector3(bounds.min) && file.WriteVector3(bounds.max) &&
                   file.WriteUInt16(static_cast<u16>(chunks.GetCount())) && file.WriteUInt16(chunkCountX) &&
                   file.WriteUInt16(chunkCountZ) && file.WriteUInt8(chunkMeshResolution) &&
                   file.WriteUInt16(storedValues[0]) && file.WriteUInt16(storedValues[1]) &&
                   file.WriteUInt16(storedValues[2]);
    Kernel* kernel = Kernel::GetInstance();
    for (TerrainChunk* chunk : chunks) {
        // A setting of the terrain, not of the map, so it is handed on just before the chunk is
        // written.
        chunk->GetGeometryMap().SetBorderNormalsOnly((flags & kFlagBorderNormalsOnly) != 0);
        kernel->CallLongOperationHook();
        // Save is called first, so one chunk that fails does not keep the rest from being written.
        written = chunk->Save(file) && written;
    }
    return written;
}

bool Terrain::SaveVegetationSection(File& file)
{
    // The count is stored in 16 bits, which Load reads back, so the format holds at most 65,535
    // layers.
    bool written = file.WriteUInt16(static_cast<u16>(vegetationLayers.GetCount()));
    for (TerrainVegetationLayer* layer : vegetationLayers)
        written = layer->Save(file) && written;
    return written;
}

} // namespace Corvane::EngineCore
