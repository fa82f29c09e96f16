/*
 * Keeps one vegetation layer: its settings, its texture or model, the chunks it covers with their
 * masks, and the instance list that is refilled for drawing. Load reads the fields its version has
 * and can finish with LoadResource, which turns the stored name into a texture or model according
 * to kind. Save writes a single layout with all the versioned fields. Chunk records and instance
 * storage are each taken from a budget share before they are made, and given back when the making
 * fails.
 */
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Growth.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <vector>

namespace Corvane::EngineCore {

TerrainVegetationLayer::TerrainVegetationLayer() = default;

TerrainVegetationLayer::~TerrainVegetationLayer()
{
    SetTexture(nullptr, String());
    SetModel(nullptr, String());
}

// The layer takes its own reference, so the caller still has to release the one it holds, as
// LoadResource does. The name is kept even when value is null, so a texture that was not found is
// still saved under its name.
void TerrainVegetationLayer::SetTexture(GFXTexture* value, const String& storedName)
{
    if (texture != nullptr)
        texture->Release();
    texture = value;
    if (value != nullptr)
        value->AddRef();
    resourceName = storedName;
}

void TerrainVegetationLayer::SetModel(ObjectModel* value, const String& storedName)
{
    if (model != nullptr)
        model->Release();
    model = value;
    if (value != nullptr)
        value->AddRef();
    resourceName = storedName;
}

void TerrainVegetationLayer::ClearInstances()
{
    instances.RemoveAll(false, true);
    // A refusal lasts until the next clear, when growing may be tried again.
    instancesRefused = false;
}

// Picks a larger capacity, takes its bytes from the budget and only then grows the array. Any
// failure sets instancesRefused, so further calls before the next clear return at once without
// asking the budget again.
bool TerrainVegetationLayer::GrowInstances()
{
    const u32 capacity = instances.GetCapacity();
    if (instancesRefused)
        return false;
    const u32 next = Growth::NextCapacity(capacity, u64(capacity) + 1, StorageBlock::MaxCount(sizeof(GFXEntityAnchor)), 4);
    if (next <= capacity ||
        !instanceShare.Resize(u64(next) * sizeof(GFXEntityAnchor), "Terrain vegetation instances")) {
        instancesRefused = true;
        return false;
    }
    if (!instances.Grow(next - capacity)) {
        // The share was raised for an array that could not be made, so it goes back to the bytes
        // of the present capacity.
        instanceShare.ShrinkTo(u64(capacity) * sizeof(GFXEntityAnchor));
        instancesRefused = true;
        return false;
    }
    return true;
}

// Fields the version lacks keep the values they had. Version 20, for example, reads p[0] to p[2],
// the two sway values, p[10] and p[11], and leaves the rest of p alone. The order of the reads is
// the file's order and must match Save.
bool TerrainVegetationLayer::Load(File& file, u8 version, u32 chunkCount, u32& dropped, bool loadResources)
{
    file.ReadUInt8(kind);
    file.ReadUInt8(flags);
    file.ReadColor(color);
    file.ReadVector2(size);
    file.ReadFloat(viewDistance);
    file.ReadFloat(alphaReference);
    file.ReadFloat(p[0]);
    if (version >= 2) {
        file.ReadFloat(p[1]);
        file.ReadFloat(p[2]);
    }
    if (version >= 21) {
        file.ReadFloat(p[3]);
        file.ReadFloat(p[4]);
    }
    if (version >= 29) {
        // p[5] stands ahead of p[6] in the file but only from version 37; versions 29 to 36 go
        // from p[4] straight to p[6].
        if (version >= 37)
            file.ReadFloat(p[5]);
        for (u32 i = 6; i <= 9; ++i)
            file.ReadFloat(p[i]);
    }
    if (version >= 3) {
        file.ReadFloat(swayAmplitude);
        file.ReadFloat(swayFrequency);
        if (version >= 20) {
            file.ReadFloat(p[10]);
            file.ReadFloat(p[11]);
        }
        if (version >= 33)
            file.ReadFloat(p[12]);
    }
    String stored;
    if (kind == kKindBillboard || kind == kKindModel)
        file.ReadString(stored);
    resourceName = stored;

    u16 count = 0;
    file.ReadUInt16(count);
    // The smallest record is a 2-byte chunk index, plus the mask's side byte from version 27.
    // There, 100 chunks need at least 300 bytes.
    const u32 leastEntry = version >= 27 ? 3 : 2;
    if (u64(count) * leastEntry > file.GetBytesLeftInSection()) {
        Log::WarningF(LogCategory::LoadSave, "Terrain vegetation layer claims %u chunks beyond its data", u32(count));
        return false;
    }
    // Masks are appended and sorted once at the end; which chunks have one is kept aside, as
    // the table cannot be searched while it is out of order.
    std::vector<bool> listed(chunkCount, false);
    for (u32 i = 0; i < masks.GetCount(); ++i)
        if (masks.GetKeyAt(i) < chunkCount)
            listed[masks.GetKeyAt(i)] = true;
    bool refused = false;
    for (u32 i = 0; i < count; ++i) {
        u16 chunk = 0;
        file.ReadUInt16(chunk);
        TerrainMaskMap* mask = nullptr;
        if (chunk >= chunkCount) {
            // Counted for the caller and not listed, but its mask is still read past below.
            ++dropped;
        } else if (!share.Take(listed[chunk] ? kHeldPerRepeat : kHeldPerChunk, "Terrain vegetation chunk")) {
            refused = true;
            break;
        } else if (listed[chunk]) {
            // A repeat enters the list again without a second mask; Save then writes the one mask
            // for each occurrence.
            chunkList.Add(chunk);
        } else if (masks.AppendUnsorted(chunk)) {
            listed[chunk] = true;
            chunkList.Add(chunk);
            mask = &masks.GetValueAt(masks.GetCount() - 1);
        } else {
            // The entry could not be appended, so the bytes just taken for it go back and the
            // chunk stays unlisted.
            share.ShrinkTo(share.GetBytes() - kHeldPerChunk);
        }
        // A repeated chunk keeps its first mask; the repeated record is read past all the same.
        if (version >= 27) {
            if (mask != nullptr) {
                mask->Load(file, &share, &refused);
                if (refused)
                    break;
            } else {
                TerrainMaskMap skipped;
                skipped.Load(file);
            }
        }
    }
    u32 repeated = 0;
    // Save's SearchIndex relies on this order.
    masks.SortAppended(repeated);
    if (refused) {
        // A refusal undoes all the chunks, so the layer is not left covering just some of them.
        // The file then stands inside this layer's record, and the caller cannot read on from
        // there.
        chunkList.RemoveAll(true, true);
        masks.RemoveAll(true);
        share.Give();
        return false;
    }
    if (version >= 36)
        file.ReadString(name);
    if (loadResources)
        LoadResource();
    return true;
}

void TerrainVegetationLayer::LoadResource()
{
    if (resourceName.IsEmpty())
        return;
    Kernel* kernel = Kernel::GetInstance();
    String path(kernel->GetResourceFolder());
    path.Append(resourceName);
    // SetTexture and SetModel overwrite resourceName; passing this copy keeps the name as stored,
    // without the resource folder, for Save.
    const String stored = resourceName;
    if (kind == kKindModel) {
        if (ObjectModelFactory* factory = ObjectModelFactory::GetInstance()) {
            ObjectModel* found = factory->GetObjectModel(path, String());
            SetModel(found, stored);
            // The factory's reference is let go only after the layer has taken its own, so the
            // model stays alive in between.
            if (found != nullptr)
                found->Release();
        }
    } else if (kind == kKindBillboard) {
        if (ResourceFactory* factory = kernel->GetResourceFactory()) {
            Resource* found = factory->GetResource(ResourceType::Texture, path, String(), false);
            SetTexture(static_cast<GFXTexture*>(found), stored);
            if (found != nullptr)
                found->Release();
        }
    }
}

bool TerrainVegetationLayer::Save(File& file)
{
    // The layout is the one Load reads from version 37 on, so the caller has to store such a
    // version with it.
    bool written = file.WriteUInt8(kind) && file.WriteUInt8(flags) && file.WriteColor(color) &&
                   file.WriteVector2(size) && file.WriteFloat(viewDistance) && file.WriteFloat(alphaReference) &&
                   file.WriteFloat(p[0]) && file.WriteFloat(p[1]) && file.WriteFloat(p[2]) && file.WriteFloat(p[3]) &&
                   file.WriteFloat(p[4]);
    for (u32 i = 5; i <= 9; ++i)
        written = file.WriteFloat(p[i]) && written;
    written = file.WriteFloat(swayAmplitude) && file.WriteFloat(swayFrequency) && file.WriteFloat(p[10]) &&
              file.WriteFloat(p[11]) && file.WriteFloat(p[12]) && written;
    if (kind == kKindBillboard || kind == kKindModel)
        written = file.WriteString(resourceName) && written;
    written = file.WriteUInt16(static_cast<u16>(chunkList.GetCount())) && written;
    for (u32 chunk : chunkList) {
        written = file.WriteUInt16(static_cast<u16>(chunk)) && written;
        u32 slot = 0;
        if (masks.SearchIndex(chunk, slot)) {
            written = masks.GetValueAt(slot).Save(file) && written;
        } else {
            // Load expects a mask behind every chunk index, so a chunk without one gets an empty
            // mask, a single 0 byte.
            TerrainMaskMap empty;
            written = empty.Save(file) && written;
        }
    }
    return file.WriteString(name) && written;
}

} // namespace Corvane::EngineCore
