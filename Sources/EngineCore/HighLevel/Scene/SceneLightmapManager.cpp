/*
 * Keeps the lightmaps of a scene's objects and stores each distinct set of pixels once. A manager
 * maps object IDs to pixel checksums, and a table common to all managers maps a checksum to the
 * pixels, the texture and a use count. New pixels come from SetObjectLightmap or from a file
 * section through LoadRecord; both drop the object's old lightmap, compute the key, then join an
 * existing entry or make one with AddLightmap. Pixel memory is charged to the game budget before
 * it is allocated and given back when the last user leaves. Save purges unused lightmaps, then
 * writes shared pixels once.
 */
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneVertexLighting.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

using Pixels = Array<u8, MemoryCategory::Textures>;

// Object ID, kind or marker, then width, height and pixel byte count, or key and reserved word.
constexpr u32 kSmallestRecord = 4 + 1 + 8;
// A zlib stream cannot inflate to more than this many times its size (plus its header).
constexpr u64 kLargestInflation = 1032;
constexpr u64 kInflationSlack = 64;
// What the game budget's refusal line calls the pixels and the image's work copies.
constexpr const char* kPixelsWhat = "Lightmap";
constexpr const char* kImageWhat = "Lightmap image";

// Shared by every manager, so an entry can outlive the scene that created it. Its useCount is the
// number of object rows, over all managers, that hold its key.
IntegerHashTable<SceneLightmapManager::Lightmap> sharedLightmaps;

// Any kind other than RGB and RGB565 counts as one byte per pixel, including kinds read from a
// file that have no layout here.
u32 BytesPerPixel(u32 kind)
{
    return kind == SceneLightmapManager::kKindRGB ? 3 : kind == SceneLightmapManager::kKindRGB565 ? 2 : 1;
}

// The option value taken to the nearer power of two (the lower one on a tie).
u32 NearestPowerOfTwo(u32 value)
{
    // Powers of two pass through unchanged, and so does 0, which LightmapSizeLimit has already
    // handled.
    if ((value & (value - 1)) == 0)
        return value;
    // 64-bit arithmetic lets the doubling pass 2^31 without wrapping, which would keep the loop
    // from ending.
    u64 low = 1;
    while (low * 2 <= value)
        low *= 2;
    const u64 high = low * 2;
    // For 1500 the neighbours are 1024 and 2048, at distances 476 and 548, so 1024 is chosen. 1536
    // lies 512 from both and also takes 1024.
    const u64 chosen = high - value < value - low ? high : low;
    // 4000000000 is nearer to 2^32, which does not fit the result, so it becomes 2^31.
    return chosen > 0xFFFFFFFFu ? 0x80000000u : static_cast<u32>(chosen);
}

// Gives the longest side an image may have, where 0 means that no lightmap is shown. Without a
// device the result is 0; without a game the device's maximum stands alone. An option of 4000
// rounds to 4096 and is then cut to 2048 on a device that takes no more.
u32 LightmapSizeLimit(const GFXDevice* device)
{
    u32 limit = device != nullptr ? device->GetMaxTextureSize() : 0;
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    if (game == nullptr)
        return limit;
    const u32 option = game->GetOption(Game::kOptionMaxLightmapSize);
    if (option == 0)
        return 0;
    const u32 rounded = NearestPowerOfTwo(option);
    return rounded <= limit ? rounded : limit;
}

// Always returns false, so a failed check in Load can log its reason and leave in one statement.
bool FailLoad(const char* what)
{
    Log::WarningF(LogCategory::LoadSave, "Lightmap section rejected : %s", what);
    return false;
}

} // namespace

// The shared table lives on after the manager, so the references held by this scene's objects must
// be given back here.
SceneLightmapManager::~SceneLightmapManager()
{
    Clear();
}

// Only bytes that belong to the image enter the checksum, so trailing bytes do not change the key.
// If fewer bytes are given than the image needs, just those are read.
u32 SceneLightmapManager::ComputeKey(u32 kind, u16 width, u16 height, const u8* pixels, u32 pixelByteCount)
{
    // Widened before multiplying: a 65535 x 65535 RGB image needs about 12.9 billion bytes, more
    // than 32 bits hold.
    const u64 wanted = u64(BytesPerPixel(kind)) * width * height;
    const u32 length = wanted < pixelByteCount ? static_cast<u32>(wanted) : pixelByteCount;
    return pixels != nullptr ? Crc32::Compute(length, pixels, 0) : Crc32::Compute(0, nullptr, 0);
}

const SceneLightmapManager::Lightmap* SceneLightmapManager::FindSharedLightmap(u32 key)
{
    return sharedLightmaps.Find(key);
}

u32 SceneLightmapManager::GetSharedLightmapCount()
{
    return sharedLightmaps.GetCount();
}

bool SceneLightmapManager::GetObjectLightmapKey(u32 objectID, u32& key) const
{
    u32 index = 0;
    if (!objects.SearchIndex(objectID, index))
        return false;
    key = objects.GetValueAt(index);
    return true;
}

void SceneLightmapManager::Clear()
{
    // RemoveObjectLightmap deletes the row it is given, so the first row is taken until none is
    // left.
    while (objects.GetCount() > 0)
        RemoveObjectLightmap(objects.GetKeyAt(0));
    objects.RemoveAll(true);
}

void SceneLightmapManager::RemoveObjectLightmap(u32 objectID)
{
    u32 index = 0;
    if (!objects.SearchIndex(objectID, index))
        return;
    // Copied out before RemoveAt drops the row that holds it.
    const u32 key = objects.GetValueAt(index);
    objects.RemoveAt(index);
    u32 shared = 0;
    if (!sharedLightmaps.SearchIndex(key, shared))
        return;
    Lightmap& lightmap = sharedLightmaps.GetValueAt(shared);
    // With two users the count falls to 1 and the entry stays; the user that finds it at 1 is the
    // last and takes the entry down.
    if (lightmap.useCount > 1) {
        --lightmap.useCount;
        return;
    }
    // The texture and the budget charge are given back while the entry still exists, since the
    // reference points into the table.
    if (lightmap.texture != nullptr)
        lightmap.texture->Release();
    GameBudget::Release(lightmap.heldBytes);
    sharedLightmaps.RemoveAt(shared);
    if (sharedLightmaps.GetCount() == 0)
        sharedLightmaps.RemoveAll(true);
}

// The mesh instance of an object of this scene that can show a lightmap, or null.
GFXMeshInstance* SceneLightmapManager::FindLightmappableInstance(u32 objectID) const
{
    Object* object = scene != nullptr ? scene->GetObject(objectID) : nullptr;
    const auto* shape =
        object != nullptr ? static_cast<const ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape)) : nullptr;
    GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    return instance != nullptr && instance->GetMesh() != nullptr ? instance : nullptr;
}

// Joins an object to an existing entry. It returns false when the key has no entry or the object's
// row cannot be added, and the count rises only after the row exists, so the two stay in step.
bool SceneLightmapManager::AddSharedReference(u32 objectID, u32 key, GFXMeshInstance& instance)
{
    Lightmap* lightmap = sharedLightmaps.Find(key);
    if (lightmap == nullptr || !objects.Add(objectID, key))
        return false;
    ++lightmap->useCount;
    instance.SetLightmap(lightmap->texture);
    return true;
}

bool SceneLightmapManager::SetObjectLightmap(u32 objectID, u32 kind, u16 width, u16 height, const u8* pixels,
                                             u32 pixelByteCount)
{
    // The old lightmap goes first, even if the new one is then refused. This must also precede the
    // key search, because it may remove the very entry that the search would find.
    RemoveObjectLightmap(objectID);
    GFXMeshInstance* instance = FindLightmappableInstance(objectID);
    if (instance == nullptr || pixels == nullptr)
        return false;
    const u32 key = ComputeKey(kind, width, height, pixels, pixelByteCount);
    if (sharedLightmaps.Find(key) != nullptr)
        return AddSharedReference(objectID, key, *instance);
    // From here the charge has to end up either released or handed to AddLightmap with the pixels.
    if (!GameBudget::TryCharge(pixelByteCount, kPixelsWhat))
        return false;
    Pixels copy;
    copy.Grow(pixelByteCount);
    if (copy.AddEmpty(pixelByteCount, false) == kInvalidIndex) {
        GameBudget::Release(pixelByteCount);
        return true;
    }
    std::memcpy(copy.GetItems(), pixels, pixelByteCount);
    AddLightmap(objectID, key, kind, width, height, copy, *instance);
    return true;
}

// Takes over the pixels together with the budget charge already made for them. Where no entry
// results, the charge is released here, so callers must not release it again.
void SceneLightmapManager::AddLightmap(u32 objectID, u32 key, u32 kind, u16 width, u16 height, Pixels& pixels,
                                       GFXMeshInstance& instance)
{
    // Read before the pixels are moved into the entry, which later returns this same amount
    // through heldBytes.
    const u64 held = pixels.GetCount();
    // The entry is made in place: a copy of it would copy its pixels.
    if (!sharedLightmaps.AddEmpty(key)) {
        GameBudget::Release(held);
        return;
    }
    // Without an object row nothing would ever lower the use count, so the new entry is taken out
    // again.
    if (!objects.Add(objectID, key)) {
        sharedLightmaps.Remove(key);
        GameBudget::Release(held);
        return;
    }
    Lightmap& lightmap = *sharedLightmaps.Find(key);
    lightmap.kind = kind;
    lightmap.useCount = 1;
    lightmap.width = width;
    lightmap.height = height;
    lightmap.pixels = static_cast<Pixels&&>(pixels);
    lightmap.heldBytes = held;
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    lightmap.texture = factory != nullptr ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(ResourceType::Texture)) : nullptr;
    if (lightmap.texture != nullptr)
        CreateLightmapImage(lightmap, instance);
}

// Lays the pixels out as the device takes them, within the size limit, and gives the texture
// that image; the mesh instance shows the texture once the image is made.
void SceneLightmapManager::CreateLightmapImage(Lightmap& lightmap, GFXMeshInstance& instance)
{
    const GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    const u32 w = lightmap.width;
    const u32 h = lightmap.height;
    if (lightmap.kind > kKindLuminance)
        return;
    // The conversions and the texture creation read w * h full pixels, so the array has to cover
    // them: 64 x 64 in RGB needs 12288 bytes.
    if (u64(BytesPerPixel(lightmap.kind)) * w * h > lightmap.pixels.GetCount() || w == 0 || h == 0) {
        Log::WarningF(LogCategory::Rendering, "Lightmap of %ux%u pixels holds too few bytes (%u)", w, h,
                      lightmap.pixels.GetCount());
        return;
    }
    // A limit of 0 shows no lightmap: nothing is converted for it.
    const u32 limit = LightmapSizeLimit(device);
    if (limit == 0) {
        instance.SetLightmap(nullptr);
        return;
    }
    const bool rgb565 = device != nullptr && device->SupportsRGB565Textures();
    const bool luminance = device != nullptr && device->SupportsLuminanceTextures();
    u8 format = GFXTexture::kImageRGB;
    const u8* image = lightmap.pixels.GetItems();
    // The work copies (a conversion, a smaller image) count while they live, beside the pixels.
    GameBudgetShare work;
    Pixels converted;
    // Charges the budget, then sizes the copy. It fails for sizes beyond 32 bits, on a budget
    // refusal or when the array cannot grow, and the caller then leaves without creating an image.
    const auto makeCopy = [&work](Pixels& copy, u64 bytes) {
        if (bytes > 0xFFFFFFFFu || !work.Take(bytes, kImageWhat))
            return false;
        copy.Grow(static_cast<u32>(bytes));
        return copy.AddEmpty(static_cast<u32>(bytes), false) != kInvalidIndex;
    };
    // A format the device supports is passed on directly. Otherwise RGB565 is expanded to RGB,
    // while luminance becomes RGB565 if that is supported and RGB if not.
    if (lightmap.kind == kKindRGB565 && rgb565) {
        format = GFXTexture::kImageRGB565;
    } else if (lightmap.kind == kKindRGB565) {
        if (!makeCopy(converted, 3ull * w * h))
            return;
        ImageUtils::ConvertRGB565ToRGB(w, h, 3, image, converted.GetItems());
        image = converted.GetItems();
    } else if (lightmap.kind == kKindLuminance && luminance) {
        format = GFXTexture::kImageLuminance;
    } else if (lightmap.kind == kKindLuminance) {
        format = rgb565 ? GFXTexture::kImageRGB565 : GFXTexture::kImageRGB;
        if (!makeCopy(converted, (rgb565 ? 2ull : 3ull) * w * h))
            return;
        ImageUtils::ConvertPixelFormat(w, h, image, ImageUtils::kFormatLuminance, converted.GetItems(),
                                       rgb565 ? ImageUtils::kFormatRGB565 : ImageUtils::kFormatRGB);
        image = converted.GetItems();
    }

    u32 imageWidth = w;
    u32 imageHeight = h;
    Pixels resized;
    // Each side is limited by itself, so proportions can change: 2048 x 512 under a limit of 1024
    // becomes 1024 x 512.
    if (w > limit || h > limit) {
        // Taken from the format and not from the lightmap's kind, because a conversion may have
        // changed the pixel size, such as luminance from 1 byte to 2.
        const u32 bytesPerPixel = format == GFXTexture::kImageRGB ? 3 : format == GFXTexture::kImageRGB565 ? 2 : 1;
        imageWidth = w < limit ? w : limit;
        imageHeight = h < limit ? h : limit;
        if (!makeCopy(resized, u64(bytesPerPixel) * imageWidth * imageHeight))
            return;
        ImageUtils::Resize(w, h, bytesPerPixel, image, imageWidth, imageHeight, resized.GetItems());
        image = resized.GetItems();
    }
    GFXTexture& texture = *lightmap.texture;
    const bool created = format == GFXTexture::kImageRGB565 ? texture.CreateRGB565(imageWidth, imageHeight, image)
                         : format == GFXTexture::kImageLuminance ? texture.CreateLuminance(imageWidth, imageHeight, image)
                                                                  : texture.CreateRGB(imageWidth, imageHeight, image);
    if (created)
        instance.SetLightmap(&texture);
}

// One subset showing a lightmap is enough. An object that is gone, or has no shape or mesh, counts
// as not using its lightmap.
bool SceneLightmapManager::IsObjectLightmapInUse(u32 objectID) const
{
    GFXMeshInstance* instance = FindLightmappableInstance(objectID);
    if (instance == nullptr)
        return false;
    const GFXMesh* mesh = instance->GetMesh();
    for (u32 subset = 0; subset < mesh->GetSubsetCount(); ++subset)
        if (instance->HasSubsetLightmap(subset))
            return true;
    return false;
}

void SceneLightmapManager::PurgeUnusedLightmaps()
{
    // The index advances only past rows that are kept, since a removal moves the next row into the
    // current place.
    for (u32 i = 0; i < objects.GetCount();) {
        const u32 objectID = objects.GetKeyAt(i);
        if (IsObjectLightmapInUse(objectID))
            ++i;
        else
            RemoveObjectLightmap(objectID);
    }
}

// ---------------------------------------------------------------------------------------------
// File section

bool SceneLightmapManager::Load(File& file)
{
    u8 version = 0;
    u32 count = 0;
    if (!file.ReadUInt8(version) || !file.ReadUInt32(count))
        return FailLoad("header cut short");
    // Bounds the loop before any record is read: 1000 records need at least 13000 bytes. The
    // 64-bit product keeps a huge count from wrapping to a small one.
    if (u64(count) * kSmallestRecord > file.GetBytesLeftInSection())
        return FailLoad("record count passes the section");
    u32 passing = 0;
    for (u32 i = 0; i < count; ++i) {
        const RecordRead read = LoadRecord(file, version);
        // Only a failed read ends the load, as the start of the next record is then unknown.
        // Lightmaps from earlier records stay in place.
        if (read == RecordRead::kFailed)
            return FailLoad("record passes the section");
        passing += read == RecordRead::kPassesImage ? 1 : 0;
    }
    if (passing > 0)
        Log::WarningF(LogCategory::LoadSave, "%u lightmap record(s) hold more pixel bytes than their image : skipped",
                      passing);
    return true;
}

// Unless it returns kFailed, it leaves the cursor at the start of the next record, also when the
// pixels are skipped.
SceneLightmapManager::RecordRead SceneLightmapManager::LoadRecord(File& file, u8 version)
{
    u32 objectID = 0;
    u8 kind = 0;
    if (!file.ReadUInt32(objectID) || !file.ReadUInt8(kind))
        return RecordRead::kFailed;
    // Refers to pixels by key, so their entry must already be in the shared table. If it is not,
    // for instance because the record with the pixels was skipped, the object gets no lightmap and
    // loading goes on.
    if (kind == kSharedRecordMarker) {
        u32 key = 0;
        u32 reserved = 0;
        if (!file.ReadUInt32(key) || !file.ReadUInt32(reserved))
            return RecordRead::kFailed;
        GFXMeshInstance* instance = FindLightmappableInstance(objectID);
        if (instance != nullptr)
            AddSharedReference(objectID, key, *instance);
        return RecordRead::kRead;
    }
    u16 width = 0;
    u16 height = 0;
    u32 size = 0;
    if (!file.ReadUInt16(width) || !file.ReadUInt16(height) || !file.ReadUInt32(size))
        return RecordRead::kFailed;
    // Save writes no pixel block for an empty lightmap, so the record ends here.
    if (size == 0)
        return RecordRead::kRead;
    // The extent of the pixels in the file: their bytes, or a compressed block whose stored length
    // comes first and bounds what it can inflate to.
    const u32 start = file.GetCursor();
    const u32 left = file.GetBytesLeftInSection();
    u32 extent = size;
    if (version <= 1) {
        if (size > left)
            return RecordRead::kFailed;
    } else {
        u32 stored = 0;
        // The test for 4 bytes comes first so that left - 4 cannot wrap. A stored length of 100
        // allows a size of up to 1032 * 100 + 64 = 103264 bytes.
        if (left < 4 || !file.ReadUInt32(stored) || stored > left - 4 ||
            u64(size) > kLargestInflation * stored + kInflationSlack)
            return RecordRead::kFailed;
        // The length was only peeked at; LoadPixels has to meet the block from its beginning.
        file.SetPosition(start);
        extent = 4 + stored;
    }
    // Bytes past the image are never shown; an object that shows no lightmap takes none; the
    // pixels are taken from the game budget before they are made.
    const bool passesImage = kind <= kKindLuminance && u64(size) > u64(BytesPerPixel(kind)) * width * height;
    GFXMeshInstance* instance = passesImage ? nullptr : FindLightmappableInstance(objectID);
    if (instance == nullptr || !GameBudget::TryCharge(size, kPixelsWhat)) {
        // Jumps over the pixel bytes, or over the length and the compressed block, to reach the
        // next record.
        file.SetPosition(start + extent);
        return passesImage ? RecordRead::kPassesImage : RecordRead::kSkipped;
    }
    Pixels pixels;
    if (!LoadPixels(file, version, size, pixels)) {
        GameBudget::Release(size);
        return RecordRead::kFailed;
    }
    // Done only once the pixels are read, so a failed read leaves the object's earlier lightmap
    // alone, yet before the search, as it may remove the matching entry.
    RemoveObjectLightmap(objectID);
    const u32 key = ComputeKey(kind, width, height, pixels.GetItems(), size);
    if (sharedLightmaps.Find(key) != nullptr) {
        // The pixels just read are a duplicate and are dropped, so their charge goes back; the
        // existing entry carries its own.
        GameBudget::Release(size);
        AddSharedReference(objectID, key, *instance);
        return RecordRead::kRead;
    }
    AddLightmap(objectID, key, kind, width, height, pixels, *instance);
    return RecordRead::kRead;
}

bool SceneLightmapManager::LoadPixels(File& file, u8 version, u32 size, Pixels& pixels)
{
    pixels.Grow(size);
    if (pixels.AddEmpty(size, false) == kInvalidIndex)
        return false;
    if (version <= 1)
        return file.ReadData(pixels.GetItems(), 1, size);
    // Bytes that the inflated block does not reach stay zero, which keeps the checksum over them
    // repeatable.
    std::memset(pixels.GetItems(), 0, size);
    return file.ReadCompressed(pixels.GetItems(), 1, size);
}

bool SceneLightmapManager::Save(File& file)
{
    // Must come before the header, whose count has to equal the number of records written below.
    PurgeUnusedLightmaps();
    Array<u32> writtenKeys;
    bool written = file.WriteUInt8(kSectionVersion) && file.WriteUInt32(objects.GetCount());
    for (u32 i = 0; i < objects.GetCount(); ++i) {
        const u32 key = objects.GetValueAt(i);
        // The write stands before the old result, so it is still attempted after an earlier
        // failure, and that failure is kept.
        written = file.WriteUInt32(objects.GetKeyAt(i)) && written;
        const Lightmap* lightmap = sharedLightmaps.Find(key);
        // The first object with a key writes the pixels and later ones a marker: keys A, A, B give
        // pixels, marker, pixels. LoadRecord depends on this order.
        if (lightmap == nullptr || !writtenKeys.AddIfNotPresent(key)) {
            written = file.WriteUInt8(kSharedRecordMarker) && file.WriteUInt32(key) && file.WriteUInt32(0) && written;
            continue;
        }
        written = file.WriteUInt8(static_cast<u8>(lightmap->kind)) && file.WriteUInt16(lightmap->width) &&
                  file.WriteUInt16(lightmap->height) && file.WriteUInt32(lightmap->pixels.GetCount()) && written;
        if (!lightmap->pixels.IsEmpty())
            written = file.WriteCompressed(lightmap->pixels.GetItems(), 1, lightmap->pixels.GetCount()) && written;
    }
    return written;
}

// Returns false when the manager has no scene; otherwise the result is that of
// SceneVertexLighting.
bool SceneLightmapManager::ComputeVertexColors(u32 objectID, u32 subset)
{
    return scene != nullptr && SceneVertexLighting::ComputeVertexColors(*scene, objectID, subset);
}

} // namespace Corvane::EngineCore
