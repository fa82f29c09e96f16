/*
 * Keeps an editable block of 32-bit pixels in main memory beside a texture of the same size.
 * Resize creates both and charges them to shared budgets; Lock then opens the pixels for changes,
 * and Unlock can send them to the texture. A dirty rectangle records whether there is something to
 * send. The map's own file holds only flags and size, while SaveToTexture writes the picture as an
 * image into the cache.
 */
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/Kernel/GamePaths.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kLowLevelCategory = 0;
constexpr u32 kMinSide = 8;

// Keeps a side between 8 and the device limit: 5 becomes 8, and 300 with a limit of 256 becomes
// 256.
u32 ClampSide(u32 side, u32 limit)
{
    if (side < kMinSide + 1)
        return kMinSide;
    return side >= limit ? limit : side;
}

// The lower-case extension of a name whose fourth character from the end is '.', or empty.
std::string Extension(const String& name)
{
    // Only three-letter extensions are found: "map.TGA" gives "tga", while "map.jpeg" gives an
    // empty string.
    const u32 count = name.GetCharacterCount();
    if (count < 4 || name.GetBuffer()[count - 4] != '.')
        return std::string();
    std::string extension(name.GetBuffer() + count - 3, 3);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension;
}

} // namespace

Resource* GFXPixelMap::Create()
{
    GFXPixelMap* map = CORVANE_NEW(GFXPixelMap, MemoryCategory::Textures);
    if (map == nullptr)
        Log::Error(kLowLevelCategory, "Not enough memory to allocate pixel map.");
    return map;
}

GFXPixelMap::GFXPixelMap() : Resource(ResourceType::PixelMap)
{
    flags |= kFlagCanBeSaved;
    // The texture object is made once and reused by later resizes. Without a factory it stays
    // null, and Resize and Lock then fail.
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (factory != nullptr)
        texture = static_cast<GFXTexture*>(factory->CreateTemporaryResource(ResourceType::Texture));
}

// The pixel bytes of the living maps together. Relaxed order is enough because the total guards no
// other data.
std::atomic<u64> GFXPixelMap::heldBytes{0};

GFXPixelMap::~GFXPixelMap()
{
    // Returns what this map still holds, brushes included, to both totals; a missed byte would
    // shrink the budget for later maps.
    u64 held = GetPixelBytes();
    for (u32 i = 0; i < brushes.GetCount(); ++i)
        held += GetBrushBytes(brushes.GetValueAt(i));
    heldBytes.fetch_sub(held, std::memory_order_relaxed);
    GameBudget::Release(held);
    if (texture != nullptr)
        texture->Release();
}

void GFXPixelMap::Release()
{
    ReleaseReference(this);
}

bool GFXPixelMap::Load()
{
    File file;
    u8 version = 0;
    if (!OpenForLoad(file, version, kNewestVersion))
        return false;
    u32 storedFlags = 0;
    u16 w = 0, h = 0;
    // Reads in the order in which Save writes. Local variables take the values first, so a
    // truncated file leaves the map unchanged.
    const bool read = file.ReadUInt32(storedFlags) && file.ReadUInt16(w) && file.ReadUInt16(h);
    file.Close();
    if (!read)
        return false;
    mapFlags = storedFlags;
    // The file has no pixels: a map that changes size here starts out cleared.
    return Resize(w, h);
}

bool GFXPixelMap::Reload()
{
    return Load() && OnReloaded();
}

bool GFXPixelMap::Save(const String& path)
{
    const bool toExplicitPath = !path.IsEmpty();
    OnSaveStart(toExplicitPath);
    File file;
    if (!OpenForSave(file, kNewestVersion, path)) {
        OnSaveEnd(toExplicitPath, false);
        return false;
    }
    bool written = file.WriteUInt32(mapFlags) && file.WriteUInt16(width) && file.WriteUInt16(height);
    // Close comes first in the expression so that the file is closed even after a failed write,
    // and a failing close also counts as a failed save.
    written = file.Close() && written;
    return OnSaveEnd(toExplicitPath, written) && written;
}

bool GFXPixelMap::FitsBudget(u32 newWidth, u32 newHeight) const
{
    // This map's present pixels are left out because the new size replaces them.
    const u64 others = heldBytes.load(std::memory_order_relaxed) - GetPixelBytes();
    return others + u64(newWidth) * newHeight * sizeof(u32) <= GameLimits::GetPixelMapBytes();
}

// Checks and charges come first, then the texture, and the new size is stored only after that has
// succeeded. Failures on the way return the pixel charge and keep the old width and height.
bool GFXPixelMap::Resize(u32 newWidth, u32 newHeight)
{
    GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    if (texture == nullptr || device == nullptr)
        return false;
    const u32 limit = device->GetCapabilities().iMaxTextureSize;
    newWidth = ClampSide(newWidth, limit);
    newHeight = ClampSide(newHeight, limit);
    // Nothing is rebuilt or cleared when the size already fits, so the drawn pixels survive such a
    // call. The texture must exist too, otherwise it is created again.
    if (texture->GetFormat() != 0 && texture->GetWidth() == newWidth && texture->GetHeight() == newHeight &&
        newWidth == width && newHeight == height)
        return true;
    // Every map of the game shares one budget; a size past it is refused before any allocation.
    const u64 wanted = u64(newWidth) * newHeight * sizeof(u32);
    if (!FitsBudget(newWidth, newHeight)) {
        Log::WarningF(kLowLevelCategory, "Pixel map of %ux%u refused: the game's pixel maps would pass %llu bytes",
                      newWidth, newHeight, static_cast<unsigned long long>(GameLimits::GetPixelMapBytes()));
        return false;
    }
    // The maps' own cap stands inside the game's budget, which counts them too: the growth is
    // taken before the texture is made and given back when it cannot be.
    const u64 held = GetPixelBytes();
    // Only the growth is charged: going from 256×256 to 512×512 takes 1 MiB - 256 KiB = 768 KiB. A
    // smaller size gives its difference back only after the texture has been made.
    if (wanted > held && !GameBudget::TryCharge(wanted - held, "Pixel map"))
        return false;
    // What the driver keeps for the texture beside its pixels, held while the map lives.
    if (driverShare.GetBytes() == 0 && !driverShare.Take(kDriverBytesPerTexture, "Pixel map texture")) {
        GameBudget::Release(wanted > held ? wanted - held : 0);
        return false;
    }
    bool created = false;
    {
        // The texture counts its bytes once made, whatever the limit (it has no pixels of its
        // own): they are taken first, so that a size past the budget is refused before the driver
        // holds it, and the texture's count draws from them.
        const GameBudgetReservation reservation(GetDriverTextureBytes(newWidth, newHeight), "Pixel map texture");
        created = reservation &&
                  texture->CreateRGBA(static_cast<u16>(newWidth), static_cast<u16>(newHeight), 1,
                                      GFXTexture::kRenderTarget, 0, 0, nullptr, 0, GFXTexture::PackSource(pixelFormat, 1));
    }
    if (!created) {
        GameBudget::Release(wanted > held ? wanted - held : 0);
        return false;
    }
    // When the map shrinks, the unsigned difference wraps, and adding it modulo 2^64 still lowers
    // the total by the right amount.
    heldBytes.fetch_add(wanted - held, std::memory_order_relaxed);
    GameBudget::Release(wanted < held ? held - wanted : 0);
    width = static_cast<u16>(newWidth);
    height = static_cast<u16>(newHeight);
    // Marks the whole map as changed, so the next upload fills the new texture.
    dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = width, dirtyY1 = height;
    // Cleared, so that a map saved or uploaded before it is drawn into shows no stale memory.
    pixels.RemoveAll(true, false);
    const u32 count = u32(width) * height;
    // If the storage cannot grow, the pixel count does not match the size, and TextureMatches
    // makes Lock refuse the map.
    if (pixels.Grow(count) && pixels.AddEmpty(count, false) != kInvalidIndex)
        std::memset(pixels.GetItems(), 0, size_t(count) * sizeof(u32));
    const u32 format = texture->GetFormat();
    // Both flags are worked out afresh because the new texture may have another format than the
    // last one.
    stateFlags &= ~(kSwapRedBlue | kSwapBGRA);
    if ((format == 2 || format == 5 || format == 6 || format == 9 || format == 10) && pixelFormat != kPixelFormatB8G8R8A8)
        stateFlags |= kSwapRedBlue;
    if (format >= 7 && format <= 10)
        stateFlags |= kSwapBGRA;
    return true;
}

bool GFXPixelMap::SetPixelFormat(u32 format)
{
    if (format == pixelFormat)
        return true;
    GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    const bool bgra = device != nullptr && device->GetCapabilities().bBGRA8888;
    // BGRA is accepted only where the device reports support for it; a refusal leaves the map as
    // it was.
    if (format != kPixelFormatR8G8B8A8 && !(format == kPixelFormatB8G8R8A8 && bgra))
        return false;
    pixelFormat = format;
    const u32 w = width, h = height;
    if (texture != nullptr)
        texture->Unload();
    // With a size of zero, Resize cannot take its early exit for an unchanged size, so the texture
    // is made again in the new format.
    width = 0, height = 0;
    Resize(w, h);
    return true;
}

// Uploads and copies rely on this: the texture exists, and its size, the map's size and the number
// of stored pixels agree.
bool GFXPixelMap::TextureMatches() const
{
    return texture != nullptr && texture->GetFormat() != 0 && texture->GetWidth() != 0 && texture->GetHeight() != 0 &&
           texture->GetWidth() == width && texture->GetHeight() == height && pixels.GetCount() == u32(width) * height;
}

bool GFXPixelMap::Lock()
{
    if (!TextureMatches())
        return false;
    stateFlags |= kLocked;
    return true;
}

void GFXPixelMap::Unlock(bool upload)
{
    if (!IsLocked())
        return;
    // Without an upload the dirty rectangle remains, so a later unlock can still send the changes.
    if (upload)
        UploadDirtyRect();
    stateFlags &= ~kLocked;
}

// The rectangle only decides whether to upload; the whole map is sent in either case.
void GFXPixelMap::UploadDirtyRect()
{
    if (!TextureMatches() || (dirtyX1 <= dirtyX0 && dirtyY1 <= dirtyY0))
        return;
    const u32 count = u32(width) * height;
    const u32* source = pixels.GetItems();
    if ((stateFlags & (kSwapRedBlue | kSwapBGRA)) != 0) {
        // The conversion buffer is kept between uploads and rebuilt only when the pixel count
        // changes. If that fails, the rectangle stays dirty and a later upload tries again.
        if (conversion.GetCount() != count) {
            conversion.RemoveAll(true, false);
            if (!conversion.Grow(count) || conversion.AddEmpty(count, false) == kInvalidIndex)
                return;
        }
        for (u32 i = 0; i < count; ++i) {
            const u32 p = pixels[i];
            // Exchanges the lowest and third bytes and keeps the other two: 0xFF112233 becomes
            // 0xFF332211.
            conversion[i] = (p & 0xFF00FF00u) | (p & 0xFF) << 16 | (p >> 16 & 0xFF);
        }
        source = conversion.GetItems();
    }
    texture->UpdatePixels(reinterpret_cast<const u8*>(source), 0, 0, width, height, 1);
    // An inverted rectangle means that nothing has changed, which the test at the top recognises.
    dirtyX0 = width, dirtyY0 = height, dirtyX1 = 0, dirtyY1 = 0;
}

// The source must hold width × height pixels, since its length cannot be checked here.
void GFXPixelMap::CopyPixels(const u32* source)
{
    if (!IsLocked() || source == nullptr)
        return;
    dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = width, dirtyY1 = height;
    std::memcpy(pixels.GetItems(), source, size_t(width) * height * sizeof(u32));
}

void GFXPixelMap::CopyPixelsRect(const u32* source, u32 sourceWidth, u32 sourceHeight)
{
    if (!IsLocked() || source == nullptr)
        return;
    // Copies only the part common to both sizes, from the first row and column on. A 300×200
    // source in a 256×256 map fills 256×200 pixels, and the remaining rows keep their contents.
    const u32 cw = sourceWidth < width ? sourceWidth : width;
    const u32 ch = sourceHeight < height ? sourceHeight : height;
    dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = static_cast<u16>(cw), dirtyY1 = static_cast<u16>(ch);
    // With equal widths the rows follow each other in both blocks, so a single copy is enough;
    // otherwise each side advances by its own row width.
    if (sourceWidth == width) {
        std::memcpy(pixels.GetItems(), source, size_t(width) * ch * sizeof(u32));
        return;
    }
    for (u32 row = 0; row < ch; ++row)
        std::memcpy(pixels.GetItems() + size_t(row) * width, source + size_t(row) * sourceWidth, size_t(cw) * sizeof(u32));
}

bool GFXPixelMap::SaveToTexture(const String& fileName)
{
    // The name becomes one file of the cache folder, never a path into it or out of it.
    if (!GamePaths::IsPlainFileName(fileName)) {
        Log::WarningF(kLowLevelCategory, "Invalid texture name '%s'", fileName.GetBuffer());
        return false;
    }
    std::string extension = Extension(fileName);
    String file(fileName);
    // A name without a three-letter extension becomes a TGA: "map" is stored as "map.tga". Other
    // three-letter extensions, such as "png", are refused below.
    if (extension.empty()) {
        extension = "tga";
        file.Append(".tga");
    }
    if (extension != "tga" && extension != "jpg")
        return false;
    Buffer buffer;
    if (!(extension == "tga" ? EncodeTGA(buffer) : EncodeJPG(buffer)))
        return false;
    Kernel& kernel = *Kernel::GetInstance();
    if (!kernel.CacheWriteFile(file, buffer))
        return false;
    String textureName;
    // Drops the dot and the three letters, because the texture resource is looked up without them:
    // "map.tga" becomes "map".
    textureName.AppendBytes(file.GetCharacterCount() - 4, file.GetBuffer());
    ResourceFactory* factory = kernel.GetResourceFactory();
    // A texture already loaded under this name would keep showing the old picture, so it reads the
    // new file. Textures that are not loaded are left alone.
    if (factory != nullptr && factory->IsResourceLoaded(ResourceType::Texture, textureName, String())) {
        Resource* loaded = factory->GetResource(ResourceType::Texture, textureName, String(), true);
        if (loaded != nullptr) {
            loaded->Reload();
            loaded->Release();
        }
    }
    return true;
}

bool GFXPixelMap::EncodeTGA(Buffer& buffer)
{
    if (!Lock())
        return false;
    // Reserves six bytes per pixel plus 128 for the four-byte pixels: a 256×256 map gets 393344
    // bytes.
    const u64 capacity = u64(width) * height * 6 + 128;
    u8* encoded = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(capacity), MemoryCategory::Textures));
    bool written = false;
    if (encoded != nullptr) {
        // Passes the capacity in and then serves as the encoded length, so only the bytes in use
        // reach the buffer. Free still needs the capacity.
        u32 size = static_cast<u32>(capacity);
        written = ImageUtils::EncodeTGA(width, height, 4, reinterpret_cast<const u8*>(pixels.GetItems()), encoded, size,
                                        true, false) &&
                  buffer.AddData(size, encoded);
        Memory::Free(encoded, static_cast<u32>(capacity));
    }
    // Encoding changes no pixels, but this unlock also uploads changes that were still waiting.
    Unlock(true);
    return written;
}

// Converts the pixels to three channels first, so alpha is not stored, and then encodes that copy.
bool GFXPixelMap::EncodeJPG(Buffer& buffer)
{
    if (!Lock())
        return false;
    const u32 rgbSize = u32(width) * height * 3;
    // The file's headers and tables come on top of the pixels: a small map needs the room.
    const u32 encodedSize = rgbSize + ImageUtils::kJPGHeaderRoom;
    u8* rgb = static_cast<u8*>(CORVANE_ALLOC(rgbSize, MemoryCategory::Textures));
    u8* encoded = static_cast<u8*>(CORVANE_ALLOC(encodedSize, MemoryCategory::Textures));
    bool written = false;
    if (rgb != nullptr && encoded != nullptr &&
        ImageUtils::ConvertPixels(width, height, reinterpret_cast<const u8*>(pixels.GetItems()), 3, rgb, 1)) {
        u32 size = encodedSize;
        written = ImageUtils::EncodeJPG(width, height, 3, rgb, encoded, size, 90) && buffer.AddData(size, encoded);
    }
    // Either allocation may have failed alone, so each block is tested and freed by itself.
    if (rgb != nullptr)
        Memory::Free(rgb, rgbSize);
    if (encoded != nullptr)
        Memory::Free(encoded, encodedSize);
    Unlock(true);
    return written;
}

} // namespace Corvane::EngineCore
