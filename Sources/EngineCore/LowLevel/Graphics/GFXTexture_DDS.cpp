// DDS and DDZ texture files.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <algorithm>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kHeaderEnd = 128;
constexpr u32 kMaxData = 0x7FFFFFFFu;

u32 U32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// The image kind of a header's pixel format, 0 when it is refused.
u32 ImageKind(const u8* header)
{
    const u32 flags = U32(header + 80), bits = U32(header + 88);
    if ((flags & 0x40) != 0) {
        if ((flags & 0x1) != 0) {
            if (bits == 16)
                return U32(header + 104) == 0x8000 ? 0 : 9;
            return bits == 32 ? 7 : 0;
        }
        return bits == 24 ? 6 : bits == 16 ? 8 : 0;
    }
    if ((flags & 0x4) != 0) {
        if (std::memcmp(header + 84, "DXT5", 4) == 0)
            return 5;
        if (std::memcmp(header + 84, "DXT3", 4) == 0)
            return 3;
        if (std::memcmp(header + 84, "DXT1", 4) == 0)
            return 1;
    }
    return 0;
}

u8 FormatOfKind(u32 kind)
{
    switch (kind) {
    case 1: return 11;
    case 3: return 12;
    case 5: return 13;
    case 6: return 1;
    case 7: return 3;
    case 8: return 22;
    case 9: return 27;
    default: return 0;
    }
}

// Bytes of one level as the upload reads it.
u64 LevelBytes(u32 format, u32 width, u32 height)
{
    if (format == 11)
        return ImageUtils::GetDXTDataSize(width, height, 8);
    if (format == 12 || format == 13)
        return ImageUtils::GetDXTDataSize(width, height, 16);
    return u64(width) * height * GFXTexture::GetBytesPerPixel(format);
}

// How many whole levels, from level 0, the data holds (at most the count asked).
u32 LevelsHeld(u32 format, u32 width, u32 height, u32 asked, u64 dataSize)
{
    u32 levels = 0;
    u64 used = 0;
    while (levels < asked) {
        used += LevelBytes(format, width, height);
        if (used > dataSize)
            break;
        ++levels;
        width = width / 2 > 0 ? width / 2 : 1;
        height = height / 2 > 0 ? height / 2 : 1;
    }
    return levels;
}

u64 ChainBytes(u32 format, u32 width, u32 height, u32 levels)
{
    u64 total = 0;
    for (u32 i = 0; i < levels; ++i) {
        total += LevelBytes(format, width, height);
        width = width / 2 > 0 ? width / 2 : 1;
        height = height / 2 > 0 ? height / 2 : 1;
    }
    return total;
}

struct DDSFile {
    File file;
    GFXTextureDDSImage image;
    u64 needed = 0;
};

// What a DDS or DDZ file's header says about its load, before any of its data is copied: false,
// with the format's line, when it is not one this loader takes, when its picture is past the
// texture's limits, or when the data the load would hold does not fit the game budget. The same
// judgement serves the whole file and a pack entry's head, before the rest is inflated.
struct DDSJudge {
    const char* path;
    const char* name;
    const char* budgetName;
    const char* magic;
    const char* refusedText;

    bool Packed() const { return magic[2] == 'Z'; }

    bool Accepts(const u8* header, u32 fileSize, GFXTextureDDSImage& image, u64& needed) const
    {
        // The header ends at byte 128: shorter files are refused rather than read past their end.
        if (fileSize < kHeaderEnd)
            return false;
        if (std::memcmp(header, magic, 4) != 0) {
            Log::WarningF(LogCategory::LoadSave, "The file \"%s\" doesn't appear to be a valid .%s file !", path,
                          Packed() ? "ddz" : "dds");
            return false;
        }
        image.kind = ImageKind(header);
        if (image.kind == 0) {
            Log::WarningF(LogCategory::LoadSave, refusedText, path);
            return false;
        }
        image.height = U32(header + 12);
        image.width = U32(header + 16);
        const u32 mips = U32(header + 28);
        image.mipCount = static_cast<u8>(mips > 1 ? (mips > 255 ? 255 : mips) : 1);
        if (image.width == 0 || image.height == 0 || image.width > 0xFFFF || image.height > 0xFFFF ||
            !ResourceLimits::AllowsTexture(name, image.width, image.height))
            return false;
        needed = ChainBytes(FormatOfKind(image.kind), image.width, image.height, image.mipCount);
        if (needed > kMaxData)
            return false;
        // A DDS keeps what its file holds of the levels, a DDZ the levels whole.
        const u64 held = Packed() ? needed : std::min<u64>(needed, fileSize - kHeaderEnd);
        return GameBudget::Fits(held, budgetName);
    }

    static bool AcceptsHead(void* context, const u8* head, u32 fileSize)
    {
        GFXTextureDDSImage image{};
        u64 needed = 0;
        return static_cast<const DDSJudge*>(context)->Accepts(head, fileSize, image, needed);
    }
};

// Opens the file and judges its header (a pack entry's head before the rest is inflated); false
// when it is not one this loader takes.
bool OpenDDS(const String& path, const String& name, const String& budgetName, DDSFile& dds, const char* magic,
             const char* refusedText)
{
    DDSJudge judge{path.GetBuffer(), name.GetBuffer(), budgetName.GetBuffer(), magic, refusedText};
    const EntryHead head{kHeaderEnd, &DDSJudge::AcceptsHead, &judge};
    dds.file.SetEntryHead(&head);
    const bool opened = !path.IsEmpty() && dds.file.OpenForLoad(path.GetBuffer(), true);
    dds.file.SetEntryHead(nullptr);
    return opened && judge.Accepts(dds.file.GetData(), dds.file.GetLength(), dds.image, dds.needed);
}

bool Finish(GFXTexture& texture, DDSFile& dds, u8* data, u32 size, u32 allocated)
{
    dds.file.Close();
    dds.image.data = data;
    const bool created = texture.CreateFromDDSImage(dds.image, size);
    Memory::Free(data, allocated);
    return created;
}

} // namespace

bool GFXTexture::LoadDDS(const String& path)
{
    DDSFile dds;
    if (!OpenDDS(path, name, BudgetName(), dds, "DDS ",
                 "The file \"%s\" doesn't appear to be R5G6B5, R8G8B8, A8R8G8B8, A4R4G4B4, DXT1, DXT3, or DXT5 !"))
        return false;
    if (dds.image.width < 8 || dds.image.height < 8)
        Log::WarningF(LogCategory::LoadSave,
                      "The file \"%s\" has a width and/or height smaller than 8, this may crash on some systems",
                      path.GetBuffer());
    const u64 needed = dds.needed;
    const u32 available = dds.file.GetLength() - kHeaderEnd;
    const u32 size = static_cast<u32>(needed < available ? needed : available);
    GameBudgetShare held;
    if (!TakeForLoad(held, size))
        return false;
    u8* data = size > 0 ? static_cast<u8*>(CORVANE_ALLOC(size, MemoryCategory::Textures)) : nullptr;
    if (data == nullptr)
        return false;
    std::memcpy(data, dds.file.GetData() + kHeaderEnd, size);
    return Finish(*this, dds, data, size, size);
}

bool GFXTexture::LoadDDZ(const String& path)
{
    DDSFile dds;
    if (!OpenDDS(path, name, BudgetName(), dds, "DDZ ",
                 "The file \"%s\" doesn't appear to be R8G8B8, A8R8G8B8, DXT1, DXT3, or DXT5 !"))
        return false;
    u32 size = static_cast<u32>(dds.needed);
    GameBudgetShare held;
    if (!TakeForLoad(held, size))
        return false;
    u8* data = size > 0 ? static_cast<u8*>(CORVANE_ALLOC(size, MemoryCategory::Textures)) : nullptr;
    if (data == nullptr)
        return false;
    const u32 allocated = size;
    if (!Compression::DecompressZlib(dds.file.GetData() + kHeaderEnd, dds.file.GetLength() - kHeaderEnd, data, &size)) {
        Memory::Free(data, allocated);
        return false;
    }
    return Finish(*this, dds, data, size, allocated);
}

bool GFXTexture::CreateFromDDSImage(GFXTextureDDSImage& image, u32 dataSize)
{
    const u8 newFormat = FormatOfKind(image.kind);
    if (newFormat == 0 || image.data == nullptr)
        return false;
    // Levels the data does not hold are dropped; without level 0 there is no texture.
    const u32 levels = LevelsHeld(newFormat, image.width, image.height, image.mipCount, dataSize);
    if (levels == 0) {
        Log::WarningF(LogCategory::LoadSave, "The texture data is shorter than its %ux%u picture", image.width,
                      image.height);
        return false;
    }
    u8* data = image.data;
    const u32 used = static_cast<u32>(ChainBytes(newFormat, image.width, image.height, levels));
    if (image.kind == 6 || image.kind == 7) {
        const u32 step = image.kind == 6 ? 3 : 4;
        for (u32 i = 0; i + step <= used; i += step) {
            const u8 kept = data[i];
            data[i] = data[i + 2];
            data[i + 2] = kept;
        }
    } else if (image.kind == 9 && Device()->GetDriverType() != 4) {
        for (u32 i = 0; i + 2 <= used; i += 2) {
            const u8 b0 = data[i], b1 = data[i + 1];
            data[i] = static_cast<u8>((b0 << 4) | (b1 >> 4));
            data[i + 1] = static_cast<u8>((b0 >> 4) | (b1 << 4));
        }
    }
    return Initialize(newFormat, kPlain, 0, image.width, image.height, 1, data, used, levels, 0, 0);
}

} // namespace Corvane::EngineCore
