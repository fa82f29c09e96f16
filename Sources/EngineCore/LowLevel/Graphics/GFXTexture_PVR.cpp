// Textures compressed for mobile graphics chips: PVRTC and ETC1 in PVR containers, ATC in KTX.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kKTXHeaderSize = 64;
constexpr u8 kKTXIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};

u32 U32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// Bytes of one level as the device uploads it.
u64 LevelBytes(u32 format, u64 w, u64 h)
{
    const u64 blocks = ((w + 3) / 4) * ((h + 3) / 4);
    switch (format) {
    case 18: case 20: return w * h > 131 ? w * h / 4 : 32;
    case 19: case 21: return w * h > 65 ? w * h / 2 : 32;
    case 30: return 16 * blocks;
    default: return 8 * blocks;
    }
}

u32 Half(u32 side) { return side / 2 > 0 ? side / 2 : 1; }

// How many of the levels asked for the data holds whole (0 when not even level 0).
u32 LevelsHeld(u32 format, u32 width, u32 height, u32 levels, u64 dataSize)
{
    u64 offset = 0;
    u32 held = 0;
    for (; held < levels && held < 32; ++held, width = Half(width), height = Half(height)) {
        offset += LevelBytes(format, width, height);
        if (offset > dataSize)
            break;
    }
    return held;
}

bool IsPVRVersion3(const u8* data)
{
    return std::memcmp(data, "PVR\3", 4) == 0 || std::memcmp(data, "\3RVP", 4) == 0;
}

// What a PVR or ETC file's header says about its load, before its data is handed on: false, with
// the format's line, when it is not one this loader takes or when the data the file holds cannot
// make its picture. The same judgement serves the whole file and a pack entry's head, before the
// rest is inflated.
struct PVRJudge {
    const char* path;
    const char* name;
    bool etc;
    u32 pixelFormat = 0, width = 0, height = 0, held = 0;
    u64 start = ImageUtils::kPVRHeaderSize, length = 0;

    bool Accepts(const u8* data, u32 size)
    {
        if (size < ImageUtils::kPVRHeaderSize + 1)
            return false;
        const char* compressed = etc ? "The file \"%s\" doesn't appear to be compressed using ETC1 !"
                                     : "The file \"%s\" doesn't appear to be compressed using PVRTC2 or PVRTC4 !";
        u32 levels = 0;
        start = ImageUtils::kPVRHeaderSize;
        if (IsPVRVersion3(data)) {
            const u32 number = U32(data + 8);
            static const u32 pvrtc[4] = {18, 20, 19, 21};
            pixelFormat = etc ? (number == 6 ? 23 : 0) : (number < 4 ? pvrtc[number] : 0);
            if (pixelFormat == 0) {
                Log::WarningF(LogCategory::LoadSave, compressed, path);
                return false;
            }
            height = U32(data + 24), width = U32(data + 28), levels = U32(data + 44);
            start += U32(data + 48);
            length = start < size ? size - start : 0;
        } else {
            if (std::memcmp(data + 44, "PVR!", 4) != 0) {
                Log::WarningF(LogCategory::LoadSave,
                              etc ? "The file \"%s\" doesn't appear to be a valid .etc file !"
                                  : "The file \"%s\" doesn't appear to be a valid .pvr file !",
                              path);
                return false;
            }
            const u8 type = data[16];
            if (etc)
                pixelFormat = type == 54 ? 23 : 0;
            else
                pixelFormat = type == 12 || type == 24 ? 18 : type == 13 || type == 25 ? 19 : 0;
            if (pixelFormat == 0) {
                Log::WarningF(LogCategory::LoadSave, compressed, path);
                return false;
            }
            if (!etc && U32(data + 40) != 0)
                pixelFormat += 2;
            height = U32(data + 4), width = U32(data + 8), levels = U32(data + 12) + 1;
            // The header's data length, as far as the file holds it.
            length = U32(data + 20);
            if (length > size - start)
                length = size - start;
        }
        // Levels are handed to the device as they are: only those the data holds whole.
        if (!ResourceLimits::AllowsTexture(name, width, height))
            return false;
        held = width == 0 || height == 0 || levels == 0 ? 0 : LevelsHeld(pixelFormat, width, height, levels, length);
        if (held == 0) {
            Log::WarningF(LogCategory::LoadSave, "The texture data is shorter than its %ux%u picture", width, height);
            return false;
        }
        return true;
    }

    static bool AcceptsHead(void* context, const u8* head, u32 fileSize)
    {
        // Only the header's fields are read: what lies past it counts by the file's size alone.
        PVRJudge judge = *static_cast<const PVRJudge*>(context);
        return judge.Accepts(head, fileSize);
    }
};

// What a KTX file of ATC texture data says about its load from its header: as for PVR files,
// and the levels it asks for, which the load holds whole, must fit the game budget.
struct ATCJudge {
    const char* path;
    const char* name;
    const char* budgetName;
    u32 pixelFormat = 0, width = 0, height = 0, levels = 0;
    u64 chain = 0;

    bool Accepts(const u8* data, u32 size)
    {
        if (size <= kKTXHeaderSize)
            return false;
        if (std::memcmp(data, kKTXIdentifier, sizeof(kKTXIdentifier)) != 0) {
            Log::WarningF(LogCategory::LoadSave, "The file \"%s\" doesn't appear to be a valid .atc file !", path);
            return false;
        }
        const u32 internalFormat = U32(data + 28);
        if (internalFormat != 0x8C92 && internalFormat != 0x8C93) {
            Log::WarningF(LogCategory::LoadSave, "The file \"%s\" doesn't appear to be compressed using ATC !", path);
            return false;
        }
        pixelFormat = internalFormat == 0x8C92 ? 29 : 30;
        width = U32(data + 36), height = U32(data + 40), levels = U32(data + 56);
        if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF || levels == 0) {
            Log::WarningF(LogCategory::LoadSave, "The texture data is shorter than its %ux%u picture", width, height);
            return false;
        }
        if (!ResourceLimits::AllowsTexture(name, width, height))
            return false;
        // Each level keeps the bytes its size needs.
        chain = 0;
        u32 lw = width, lh = height;
        for (u32 level = 0; level < levels && level < 32; ++level, lw = Half(lw), lh = Half(lh))
            chain += LevelBytes(pixelFormat, lw, lh);
        return chain <= 0x7FFFFFFFu && GameBudget::Fits(chain, budgetName);
    }

    static bool AcceptsHead(void* context, const u8* head, u32 fileSize)
    {
        ATCJudge judge = *static_cast<const ATCJudge*>(context);
        return judge.Accepts(head, fileSize);
    }
};

} // namespace

// PVR and ETC files share the container; `etc` picks the ETC1 reading.
bool GFXTexture::LoadPVRContainer(const String& path, bool etc)
{
    GFXDevice* device = Device();
    if (device == nullptr || !(etc ? device->GetCapabilities().bETC1 : device->GetCapabilities().bPVRTC))
        return false;
    File file;
    PVRJudge judge{path.GetBuffer(), name.GetBuffer(), etc};
    const EntryHead head{ImageUtils::kPVRHeaderSize, &PVRJudge::AcceptsHead, &judge};
    file.SetEntryHead(&head);
    if (path.IsEmpty() || !file.OpenForLoad(path.GetBuffer(), true) || !judge.Accepts(file.GetData(), file.GetLength()))
        return false;
    const u8* data = file.GetData();
    return Initialize(static_cast<u8>(judge.pixelFormat), kPlain, kCreateCompressible, judge.width, judge.height, 1,
                      judge.length > 0 ? data + judge.start : nullptr, static_cast<u32>(judge.length), judge.held, 0, 0);
}

bool GFXTexture::LoadPVR(const String& path)
{
    return LoadPVRContainer(path, false);
}

bool GFXTexture::LoadETC(const String& path)
{
    return LoadPVRContainer(path, true);
}

bool GFXTexture::LoadATC(const String& path)
{
    GFXDevice* device = Device();
    if (device == nullptr || !device->GetCapabilities().bATC)
        return false;
    File file;
    const String budgetName = BudgetName();
    ATCJudge judge{path.GetBuffer(), name.GetBuffer(), budgetName.GetBuffer()};
    const EntryHead head{kKTXHeaderSize, &ATCJudge::AcceptsHead, &judge};
    file.SetEntryHead(&head);
    if (path.IsEmpty() || !file.OpenForLoad(path.GetBuffer(), true) || !judge.Accepts(file.GetData(), file.GetLength()))
        return false;
    const u8* data = file.GetData();
    const u32 size = file.GetLength();
    const u32 pixelFormat = judge.pixelFormat, w = judge.width, h = judge.height, levels = judge.levels;
    const u64 chain = judge.chain;
    u64 position = u64(kKTXHeaderSize) + U32(data + 60);
    GameBudgetShare buffered;
    if (!TakeForLoad(buffered, chain))
        return false;
    u8* buffer = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(chain), MemoryCategory::Textures));
    if (buffer == nullptr)
        return false;
    u64 filled = 0;
    u32 held = 0;
    u32 lw = w, lh = h;
    for (; held < levels && held < 32; ++held, lw = Half(lw), lh = Half(lh)) {
        const u64 need = LevelBytes(pixelFormat, lw, lh);
        if (position + 4 > size)
            break;
        const u64 imageSize = U32(data + position);
        position += 4;
        if (imageSize < need || position + need > size)
            break;
        std::memcpy(buffer + filled, data + position, static_cast<size_t>(need));
        filled += need;
        position += (imageSize + 3) & ~u64(3);
    }
    bool created = false;
    if (held == 0)
        Log::WarningF(LogCategory::LoadSave, "The texture data is shorter than its %ux%u picture", w, h);
    else
        created = Initialize(static_cast<u8>(pixelFormat), kPlain, kCreateCompressible, w, h, 1, buffer,
                             static_cast<u32>(filled), held, 0, 0);
    Memory::Free(buffer, static_cast<u32>(chain));
    return created;
}

} // namespace Corvane::EngineCore
