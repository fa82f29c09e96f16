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

IntegerHashTable<SceneLightmapManager::Lightmap> sharedLightmaps;

u32 BytesPerPixel(u32 kind)
{
    return kind == SceneLightmapManager::kKindRGB ? 3 : kind == SceneLightmapManager::kKindRGB565 ? 2 : 1;
}

// The option value taken to the nearer power of two (the lower one on a tie).
u32 NearestPowerOfTwo(u32 value)
{
    if ((value & (value - 1)) == 0)
        return value;
    u64 low = 1;
    while (low * 2 <= value)
        low *= 2;
    const u64 high = low * 2;
    const u64 chosen = high - value < value - low ? high : low;
    return chosen > 0xFFFFFFFFu ? 0x80000000u : static_cast<u32>(chosen);
}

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

bool FailLoad(const char* what)
{
    Log::WarningF(LogCategory::LoadSave, "Lightmap section rejected : %s", what);
    return false;
}

} // namespace

SceneLightmapManager::~SceneLightmapManager()
{
    Clear();
}

u32 SceneLightmapManager::ComputeKey(u32 kind, u16 width, u16 height, const u8* pixels, u32 pixelByteCount)
{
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
    while (objects.GetCount() > 0)
        RemoveObjectLightmap(objects.GetKeyAt(0));
    objects.RemoveAll(true);
}

void SceneLightmapManager::RemoveObjectLightmap(u32 objectID)
{
    u32 index = 0;
    if (!objects.SearchIndex(objectID, index))
        return;
    const u32 key = objects.GetValueAt(index);
    objects.RemoveAt(index);
    u32 shared = 0;
    if (!sharedLightmaps.SearchIndex(key, shared))
        return;
    Lightmap& lightmap = sharedLightmaps.GetValueAt(shared);
    if (lightmap.useCount > 1) {
        --lightmap.useCount;
        return;
    }
    if (lightmap.texture != nullptr)
        lightmap.texture->Release();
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
    RemoveObjectLightmap(objectID);
    GFXMeshInstance* instance = FindLightmappableInstance(objectID);
    if (instance == nullptr || pixels == nullptr)
        return false;
    const u32 key = ComputeKey(kind, width, height, pixels, pixelByteCount);
    if (sharedLightmaps.Find(key) != nullptr)
        return AddSharedReference(objectID, key, *instance);

    Lightmap added;
    added.kind = kind;
    added.useCount = 1;
    added.width = width;
    added.height = height;
    added.pixels.Grow(pixelByteCount);
    if (added.pixels.AddEmpty(pixelByteCount, false) == kInvalidIndex)
        return true;
    std::memcpy(added.pixels.GetItems(), pixels, pixelByteCount);
    if (!sharedLightmaps.Add(key, added))
        return true;
    if (!objects.Add(objectID, key)) {
        sharedLightmaps.Remove(key);
        return true;
    }
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    Lightmap& lightmap = *sharedLightmaps.Find(key);
    lightmap.texture = factory != nullptr ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(ResourceType::Texture)) : nullptr;
    if (lightmap.texture != nullptr)
        CreateLightmapImage(lightmap, *instance);
    return true;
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
    if (u64(BytesPerPixel(lightmap.kind)) * w * h > lightmap.pixels.GetCount() || w == 0 || h == 0) {
        Log::WarningF(LogCategory::Rendering, "Lightmap of %ux%u pixels holds too few bytes (%u)", w, h,
                      lightmap.pixels.GetCount());
        return;
    }
    const bool rgb565 = device != nullptr && device->SupportsRGB565Textures();
    const bool luminance = device != nullptr && device->SupportsLuminanceTextures();
    u8 format = GFXTexture::kImageRGB;
    const u8* image = lightmap.pixels.GetItems();
    Pixels converted;
    if (lightmap.kind == kKindRGB565 && rgb565) {
        format = GFXTexture::kImageRGB565;
    } else if (lightmap.kind == kKindRGB565) {
        converted.Grow(3 * w * h);
        if (converted.AddEmpty(3 * w * h, false) == kInvalidIndex)
            return;
        ImageUtils::ConvertRGB565ToRGB(w, h, 3, image, converted.GetItems());
        image = converted.GetItems();
    } else if (lightmap.kind == kKindLuminance && luminance) {
        format = GFXTexture::kImageLuminance;
    } else if (lightmap.kind == kKindLuminance) {
        format = rgb565 ? GFXTexture::kImageRGB565 : GFXTexture::kImageRGB;
        converted.Grow((rgb565 ? 2 : 3) * w * h);
        if (converted.AddEmpty((rgb565 ? 2 : 3) * w * h, false) == kInvalidIndex)
            return;
        ImageUtils::ConvertPixelFormat(w, h, image, ImageUtils::kFormatLuminance, converted.GetItems(),
                                       rgb565 ? ImageUtils::kFormatRGB565 : ImageUtils::kFormatRGB);
        image = converted.GetItems();
    }

    const u32 limit = LightmapSizeLimit(device);
    if (limit == 0) {
        instance.SetLightmap(nullptr);
        return;
    }
    u32 imageWidth = w;
    u32 imageHeight = h;
    Pixels resized;
    if (w > limit || h > limit) {
        const u32 bytesPerPixel = format == GFXTexture::kImageRGB ? 3 : format == GFXTexture::kImageRGB565 ? 2 : 1;
        imageWidth = w < limit ? w : limit;
        imageHeight = h < limit ? h : limit;
        resized.Grow(bytesPerPixel * imageWidth * imageHeight);
        if (resized.AddEmpty(bytesPerPixel * imageWidth * imageHeight, false) == kInvalidIndex)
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
    if (u64(count) * kSmallestRecord > file.GetBytesLeftInSection())
        return FailLoad("record count passes the section");
    for (u32 i = 0; i < count; ++i)
        if (!LoadRecord(file, version))
            return FailLoad("record passes the section");
    return true;
}

bool SceneLightmapManager::LoadRecord(File& file, u8 version)
{
    u32 objectID = 0;
    u8 kind = 0;
    if (!file.ReadUInt32(objectID) || !file.ReadUInt8(kind))
        return false;
    if (kind == kSharedRecordMarker) {
        u32 key = 0;
        u32 reserved = 0;
        if (!file.ReadUInt32(key) || !file.ReadUInt32(reserved))
            return false;
        GFXMeshInstance* instance = FindLightmappableInstance(objectID);
        if (instance != nullptr)
            AddSharedReference(objectID, key, *instance);
        return true;
    }
    u16 width = 0;
    u16 height = 0;
    u32 size = 0;
    if (!file.ReadUInt16(width) || !file.ReadUInt16(height) || !file.ReadUInt32(size))
        return false;
    if (size == 0)
        return true;
    Pixels pixels;
    if (!LoadPixels(file, version, size, pixels))
        return false;
    SetObjectLightmap(objectID, kind, width, height, pixels.GetItems(), pixels.GetCount());
    return true;
}

bool SceneLightmapManager::LoadPixels(File& file, u8 version, u32 size, Pixels& pixels)
{
    const u32 left = file.GetBytesLeftInSection();
    if (version <= 1) {
        if (size > left)
            return false;
        pixels.Grow(size);
        if (pixels.AddEmpty(size, false) == kInvalidIndex)
            return false;
        return file.ReadData(pixels.GetItems(), 1, size);
    }
    // The compressed length comes first: it bounds what the block can inflate to.
    u32 stored = 0;
    const u32 start = file.GetCursor();
    if (left < 4 || !file.ReadUInt32(stored) || stored > left - 4 || u64(size) > kLargestInflation * stored + kInflationSlack)
        return false;
    file.SetPosition(start);
    pixels.Grow(size);
    if (pixels.AddEmpty(size, false) == kInvalidIndex)
        return false;
    std::memset(pixels.GetItems(), 0, size);
    return file.ReadCompressed(pixels.GetItems(), 1, size);
}

bool SceneLightmapManager::Save(File& file)
{
    PurgeUnusedLightmaps();
    Array<u32> writtenKeys;
    bool written = file.WriteUInt8(kSectionVersion) && file.WriteUInt32(objects.GetCount());
    for (u32 i = 0; i < objects.GetCount(); ++i) {
        const u32 key = objects.GetValueAt(i);
        written = file.WriteUInt32(objects.GetKeyAt(i)) && written;
        const Lightmap* lightmap = sharedLightmaps.Find(key);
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

bool SceneLightmapManager::ComputeVertexColors(u32 objectID, u32 subset)
{
    return scene != nullptr && SceneVertexLighting::ComputeVertexColors(*scene, objectID, subset);
}

} // namespace Corvane::EngineCore
