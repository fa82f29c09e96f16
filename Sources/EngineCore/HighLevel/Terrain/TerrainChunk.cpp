/*
 * Reads and writes one chunk's record, and sorts its vegetation anchors by distance to the camera.
 * Load and Save walk the fields in the same order, so the two must change together. Load takes
 * budget before it makes each vegetation entry or anchor list, and RecountAnchors later trims
 * those shares to what is still held. The position lives in the chunk's object, so the object must
 * be set before Load for the stored position to take effect.
 */
#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Maths/Space.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

TerrainChunk::~TerrainChunk()
{
    SetObject(nullptr);
}

// The old reference is released before the new pointer is stored. Passing the object already held
// therefore needs a further reference from the caller.
void TerrainChunk::SetObject(Object* value)
{
    if (object != nullptr)
        object->Release();
    object = value;
}

Vector3 TerrainChunk::GetPosition() const
{
    return object != nullptr ? object->GetTransform().GetGlobalTranslation() : Vector3();
}

void TerrainChunk::SetTextureNames(const String& color, const String& normal, const String& light)
{
    colorMapName = color;
    normalMapName = normal;
    lightMapName = light;
}

// False means a count larger than the data can hold, or a refusal by the budget. What was read up
// to that point stays in the chunk.
bool TerrainChunk::Load(File& file, u8 version)
{
    file.ReadUInt32(flags);
    flags &= ~kLoadClearedFlags;
    Vector3 position;
    file.ReadVector3(position);
    // The position is read in either case to stay in step with the file, but only an object can
    // keep it.
    if (object != nullptr) {
        object->GetTransform().SetTranslation(position, kGlobalSpace);
        object->Update(true);
    }
    file.ReadVector3(box.min);
    file.ReadVector3(box.max);
    // A failed geometry map ends the load only if this thread's refusal count moved meanwhile,
    // which marks the budget as the cause. After other failures the rest of the record is still
    // read.
    const u64 refusals = GameBudget::GetThreadRefusalCount();
    if (!geometryMap.Load(file) && GameBudget::GetThreadRefusalCount() != refusals)
        return false;
    file.ReadString(colorMapName);
    file.ReadString(normalMapName);
    // Older records go straight on to the entry count, so reading a name there would put every
    // later field out of step.
    if (version >= 18)
        file.ReadString(lightMapName);

    // 12 bytes of position, 9 of orientation and 4 of colour make 25; before version 30 a scale
    // byte makes it 26.
    const u32 anchorSize = version >= 30 ? 25 : 26;
    u32 entries = 0;
    file.ReadUInt32(entries);
    // An entry takes at least 8 bytes, its layer and its count. The product is 64 bits wide
    // because 0x20000000 * 8 would wrap to 0 in 32 bits and pass.
    if (u64(entries) * 8 > file.GetBytesLeftInSection()) {
        Log::WarningF(LogCategory::LoadSave, "Terrain chunk claims %u vegetation entries beyond its data", entries);
        return false;
    }
    for (u32 e = 0; e < entries; ++e) {
        u32 layer = 0;
        u32 count = 0;
        file.ReadUInt32(layer);
        file.ReadUInt32(count);
        if (u64(count) * anchorSize > file.GetBytesLeftInSection()) {
            Log::WarningF(LogCategory::LoadSave, "Terrain chunk claims %u anchors beyond its data", count);
            return false;
        }
        // A repeated layer index adds nothing, but its anchors are read past so that the
        // rest of the record is read where it stands.
        u32 slot = 0;
        VegetationInfos* infos = nullptr;
        if (!vegetationInfos.SearchIndex(layer, slot)) {
            if (!entryShare.Take(kHeldPerVegetationEntry, "Terrain vegetation entry"))
                return false;
            // The search is repeated after the add to get the new entry's slot. If either step
            // fails, the share is given back and infos stays null, so the anchors are read but not
            // kept.
            if (vegetationInfos.AddEmpty(layer) && vegetationInfos.SearchIndex(layer, slot))
                infos = &vegetationInfos.GetValueAt(slot);
            else
                entryShare.ShrinkTo(entryShare.GetBytes() - kHeldPerVegetationEntry);
        }
        // Each anchor is kept in sizeof (EntityAnchor) bytes, taken before its list is made: a
        // chunk may list millions (25 bytes each in the file).
        if (infos != nullptr && count > 0) {
            if (!anchorShare.Take(u64(count) * sizeof(EntityAnchor), "Terrain vegetation anchors"))
                return false;
            if (!infos->anchors.Grow(count)) {
                anchorShare.ShrinkTo(anchorShare.GetBytes() - u64(count) * sizeof(EntityAnchor));
                infos = nullptr;
            }
        }
        for (u32 k = 0; k < count; ++k) {
            EntityAnchor anchor;
            file.ReadVector3(anchor.position);
            for (i8& row : anchor.orientation)
                file.ReadInt8(row);
            if (version >= 30) {
                file.ReadColor(anchor.color);
            } else {
                u8 scale = 0;
                file.ReadUInt8(scale);
                file.ReadColor(anchor.color);
                // The old scale byte replaces the alpha byte: colour 0x11223344 with scale 0x80
                // becomes 0x11223380.
                anchor.color = (anchor.color & 0xFFFFFF00u) | scale;
            }
            if (infos != nullptr)
                infos->anchors.Add(anchor);
        }
    }
    return true;
}

// Counts list capacity rather than anchors in use, since spare room takes memory too. Call it
// after entries or lists were dropped.
void TerrainChunk::RecountAnchors()
{
    u64 held = 0;
    for (u32 e = 0; e < vegetationInfos.GetCount(); ++e)
        held += u64(vegetationInfos.GetValueAt(e).anchors.GetCapacity()) * sizeof(EntityAnchor);
    anchorShare.ShrinkTo(held);
    entryShare.ShrinkTo(u64(vegetationInfos.GetCount()) * kHeldPerVegetationEntry);
}

bool TerrainChunk::Save(File& file)
{
    bool written = file.WriteUInt32(flags) && file.WriteVector3(GetPosition()) && file.WriteVector3(box.min) &&
                   file.WriteVector3(box.max);
    // The call stands left of written so that it runs even after an earlier write failed; the
    // entry loop below stops at a failure instead.
    written = geometryMap.Save(file) && written;
    written = file.WriteString(colorMapName) && file.WriteString(normalMapName) && file.WriteString(lightMapName) &&
              written;
    written = file.WriteUInt32(vegetationInfos.GetCount()) && written;
    for (u32 e = 0; e < vegetationInfos.GetCount() && written; ++e) {
        const VegetationInfos& infos = vegetationInfos.GetValueAt(e);
        written = file.WriteUInt32(vegetationInfos.GetKeyAt(e)) && file.WriteUInt32(infos.anchors.GetCount());
        for (const EntityAnchor& anchor : infos.anchors) {
            written = file.WriteVector3(anchor.position) && written;
            for (i8 row : anchor.orientation)
                written = file.WriteInt8(row) && written;
            written = file.WriteColor(anchor.color) && written;
        }
    }
    return written;
}

namespace {

// Ignores height and stays squared, so it may only be compared with other squared lengths.
f32 HorizontalSquaredDistance(const Vector3& a, const Vector3& b)
{
    const f32 dx = a.x - b.x;
    const f32 dz = a.z - b.z;
    return dx * dx + dz * dz;
}

Vector3 HorizontalDirection(const Vector3& from, const Vector3& to)
{
    return Vector3(to.x - from.x, 0.0f, to.z - from.z).GetNormalized();
}

} // namespace

// Near the chunk, a horizontal move of more than 0.01 since the last sort is enough to sort again.
// Farther off, it takes a turn of about 26 degrees as seen from the chunk (a dot product below
// 0.9) or a move longer than the box diagonal. A layer without an entry is skipped.
void TerrainChunk::SortEntityAnchors(const Vector3& camera, u32 layer)
{
    u32 slot = 0;
    if (!vegetationInfos.SearchIndex(layer, slot))
        return;
    VegetationInfos& infos = vegetationInfos.GetValueAt(slot);
    const Vector3 chunkPosition = GetPosition();
    const f32 dx = box.max.x - box.min.x;
    const f32 dz = box.max.z - box.min.z;
    // Squared like the distances it is compared with: a 32 by 32 box gives 2048, which is about 45
    // units.
    const f32 diagonal = dx * dx + dz * dz;
    bool sort = camera.IsZero();
    if (!sort) {
        if (HorizontalSquaredDistance(camera, chunkPosition) < diagonal) {
            sort = HorizontalSquaredDistance(camera, infos.lastSortPosition) > 1e-4f;
        } else {
            const Vector3 toCamera = HorizontalDirection(chunkPosition, camera);
            const Vector3 toLast = HorizontalDirection(chunkPosition, infos.lastSortPosition);
            sort = toCamera.Dot(toLast) < 0.9f || HorizontalSquaredDistance(camera, infos.lastSortPosition) > diagonal;
        }
    }
    if (!sort)
        return;
    // Anchor positions are relative to the chunk, so its position is added first. Unlike the tests
    // above, the key includes height.
    for (EntityAnchor& anchor : infos.anchors)
        anchor.sortKey = (camera - (chunkPosition + anchor.position)).GetSquaredLength();
    // A stable sort keeps anchors at equal distance in their former order from one sort to the
    // next.
    std::stable_sort(infos.anchors.begin(), infos.anchors.end(),
                     [](const EntityAnchor& a, const EntityAnchor& b) { return a.sortKey > b.sortKey; });
    // Stored only after a sort, so small moves add up until they pass the threshold.
    infos.lastSortPosition = camera;
}

} // namespace Corvane::EngineCore
