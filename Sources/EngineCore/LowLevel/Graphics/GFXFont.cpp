/*
 * Creates fonts, reads and writes their versioned files, and answers the lookups that text layout
 * and drawing make for each character. Loading runs from Load through LoadFromFile to ReadBody,
 * which sets the kind first; that kind then decides which fields follow in the file, how a code
 * becomes a glyph index and where the metrics come from. Save must write the fields in the order
 * ReadBody reads them. Metric getters take the index GetGlyphIndex gave and, for a dynamic font,
 * split it into a page and a slot. The font holds a reference of its own to its texture.
 */
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kTextureCategory = 0;

} // namespace

Resource* GFXFont::Create()
{
    GFXFont* font = nullptr;
    return Create(0, font) ? font : nullptr;
}

// On failure `out` is null. The kind is stored as given, without a check.
bool GFXFont::Create(u8 fontKind, GFXFont*& out)
{
    out = CORVANE_NEW(GFXFont, MemoryCategory::Textures);
    if (out == nullptr) {
        Log::Error(kTextureCategory, "Not enough memory to allocate font");
        return false;
    }
    out->kind = fontKind;
    return true;
}

bool GFXFont::InitializeSystem()
{
    ServiceTrace::Record("GFXFont::InitializeSystem");
    return InitLibrary();
}

void GFXFont::ShutdownSystem()
{
    ServiceTrace::Record("GFXFont::ShutdownSystem");
    ShutdownLibrary();
}

bool GFXFont::InitLibrary()
{
    return true;
}

// Until a file says otherwise every glyph fills its cell: 255 reads back as a width or height of
// 1.0, with no offset. Texture and digits fonts depend on this for heights and offsets, which
// their files do not carry, and for widths in version 1 files.
GFXFont::GFXFont() : Resource(ResourceType::Font)
{
    flags |= kFlagCanBeSaved;
    std::memset(widths, 255, sizeof(widths));
    std::memset(heights, 255, sizeof(heights));
    std::memset(offsetsX, 0, sizeof(offsetsX));
    std::memset(offsetsY, 0, sizeof(offsetsY));
    // Glyph pages use the smallest pixel the device can sample: 1 byte for alpha, 2 for luminance
    // with alpha, else 4. Without a device the 4-byte form is taken.
    const GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    if (device != nullptr && device->GetCapabilities().bAlphaTextures)
        pagePixelSize = 1;
    else if (device != nullptr && device->GetCapabilities().bLuminanceAlphaTextures)
        pagePixelSize = 2;
    else
        pagePixelSize = 4;
}

GFXFont::~GFXFont()
{
    SetTexture(nullptr);
    DestroyGlyphPages();
    CloseFontFaces();
}

void GFXFont::Release()
{
    ReleaseReference(this);
}

// Loading and saving -----------------------------------------------------------------------------

bool GFXFont::Load()
{
    File file;
    if (!OpenFileForLoad(file))
        return false;
    return LoadFromFile(file);
}

// Closes the file whatever the outcome.
bool GFXFont::LoadFromFile(File& file)
{
    u8 version = 0;
    if (!ReadFileHeader(file, version, kNewestVersion)) {
        file.Close();
        return false;
    }
    // A version above the newest is read with the newest layout.
    if (version > kNewestVersion)
        version = kNewestVersion;
    dataRefused = 0;
    // The body's result is not what decides the load. A body that ends early keeps the fields read
    // so far and still counts as loaded; only data refused by the game budget fails it.
    ReadBody(file, version);
    file.Close();
    return dataRefused == 0;
}

// Later versions add fields: widths from 2, the page size from 3, the scale from 4. A field an
// older file lacks keeps the value the font already has.
bool GFXFont::ReadBody(File& file, u8 version)
{
    u32 kindAndScript = 0;
    u32 storedFlags = 0;
    if (!file.ReadUInt32(kindAndScript) || !file.ReadUInt32(storedFlags))
        return false;
    // The kind is the low byte and the script the next one: 0x0603 is a dynamic font (3) with the
    // Arabic script (6).
    kind = static_cast<u8>(kindAndScript & 0xFF);
    fontFlags = storedFlags;
    script = kScriptNone;
    const u8 storedScript = static_cast<u8>(kindAndScript >> 8 & 0xFF);
    if (storedScript != kScriptNone) {
        script = storedScript;
        BuildCodePageTable();
    }
    if (kind == kKindDynamic) {
        if (version >= 3 && !file.ReadUInt16(requestedPageSize))
            return false;
        if ((fontFlags & kFlagSystemFont) != 0) {
            // The name list is kept for the font's save: its bytes are taken before it is read.
            const u32 at = file.GetCursor();
            u32 namesLength = 0;
            if (!file.ReadUInt32(namesLength))
                return false;
            // The length was only peeked at for the budget; ReadString reads it again itself, so
            // the cursor goes back.
            file.SetPosition(at);
            systemFontNames.Empty();
            // A length reaching past the section's end takes no budget, so a damaged count cannot
            // reserve a huge share.
            if (!namesShare.Resize(namesLength <= file.GetBytesLeftInSection() ? namesLength : 0,
                                   "System font names")) {
                namesShare.ShrinkTo(0);
                dataRefused = 1;
                return false;
            }
            if (!file.ReadString(systemFontNames))
                return false;
            FindSystemFontFile();
        } else {
            u32 size = 0;
            if (!file.ReadUInt32(size))
                return false;
            // The size comes from the file: it must fit in what the file still holds.
            const u32 left = file.GetBytesLeftInSection();
            if (size > left) {
                Log::WarningF(LogCategory::LoadSave, "Font data of %u bytes is larger than the %u bytes left in '%s'",
                              size, left, GetName().GetBuffer());
                return false;
            }
            // The budget is asked before the memory is allocated. A refusal gives up both the
            // buffer and its share and marks the load as failed.
            fontData.SetDataSize(0);
            if (!dataShare.Resize(size, "Font")) {
                fontData.Reallocate(0);
                dataShare.ShrinkTo(0);
                dataRefused = 1;
                return false;
            }
            // If the allocation or the read fails, the length returns to 0, so half-read data is
            // not taken for a font.
            if (size != 0 && (!fontData.Reallocate(size) || !fontData.SetDataSize(size) || !file.ReadData(fontData.GetData(), size, 1))) {
                fontData.SetDataSize(0);
                return false;
            }
        }
        // The result is not tested: a font whose renderer cannot be opened still loads.
        OpenDynamicFont();
    } else if (kind == kKindTexture || kind == kKindDigits) {
        if (!ReadTexture(file))
            return false;
        if (version >= 2 && !file.ReadData(widths, 1, sizeof(widths)))
            return false;
    }
    f32 storedScale = 1.0f;
    if (version >= 4 && file.ReadFloat(storedScale))
        scale = storedScale;
    return true;
}

// Returns false only when the name itself cannot be read. An empty name or a texture that is not
// found leaves the font without one, and reading goes on with the fields that follow.
bool GFXFont::ReadTexture(File& file)
{
    String textureName;
    if (!file.ReadString(textureName))
        return false;
    if (textureName.IsEmpty()) {
        Log::Warning(LogCategory::LoadSave, "Null Texture name, discarding it.");
        SetTexture(nullptr);
        return true;
    }
    Kernel& kernel = *Kernel::GetInstance();
    ResourceFactory* factory = kernel.GetResourceFactory();
    String path(kernel.GetResourceFolder());
    path.Append(textureName);
    Resource* fetched = factory != nullptr ? factory->GetResource(ResourceType::Texture, path, String(), false) : nullptr;
    if (fetched == nullptr)
        Log::WarningF(LogCategory::LoadSave, "Invalid Texture '%s', discarding it.", textureName.GetBuffer());
    SetTexture(static_cast<GFXTexture*>(fetched));
    // SetTexture has taken its own reference, so the one that came with the fetch is given back.
    if (fetched != nullptr)
        fetched->Release();
    return true;
}

// The old texture, faces and pages go before the file is read, so a failed load leaves the font
// without them. OnReloaded runs only after a successful load.
bool GFXFont::Reload()
{
    SetTexture(nullptr);
    CloseFontFaces();
    DestroyGlyphPages();
    return Load() && OnReloaded();
}

// Each write is tried only while all before it succeeded. OnSaveEnd is called on failure as well,
// to match OnSaveStart.
bool GFXFont::Save(const String& path)
{
    const bool toExplicitPath = !path.IsEmpty();
    OnSaveStart(toExplicitPath);
    File file;
    if (!OpenForSave(file, kNewestVersion, path)) {
        OnSaveEnd(toExplicitPath, false);
        return false;
    }
    // Packs the kind and script as ReadBody unpacks them.
    bool written = file.WriteUInt32(u32(kind) | u32(script) << 8) && file.WriteUInt32(fontFlags);
    if (kind == kKindDynamic) {
        written = written && file.WriteUInt16(requestedPageSize);
        if ((fontFlags & kFlagSystemFont) != 0) {
            written = written && file.WriteString(systemFontNames);
        } else {
            written = written && file.WriteUInt32(fontData.GetLength());
            if (fontData.GetLength() != 0)
                written = written && file.WriteData(fontData.GetData(), fontData.GetLength(), 1);
        }
    } else if (kind == kKindTexture || kind == kKindDigits) {
        written = written && file.WriteString(texture != nullptr ? texture->GetName() : String());
        written = written && file.WriteData(widths, 1, sizeof(widths));
    }
    written = written && file.WriteFloat(scale);
    // Close stands first in the condition so that the file is closed even after a failed write,
    // and a failing close fails the save.
    written = file.Close() && written;
    return OnSaveEnd(toExplicitPath, written) && written;
}

bool GFXFont::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool onlyModified)
{
    if (texture == nullptr)
        return false;
    bool added = false;
    if ((type == ResourceType::Texture || type == ResourceType::kAny) &&
        (!onlyModified || texture->IsModified(false)))
        added = resources.AddIfNotPresent(ResourceRef(ResourceType::Texture, texture->GetName()));
    // The search stands before `|| added` so that it runs even when the texture itself was just
    // added; the other way round it would be skipped.
    added = texture->SearchReferencedResources(type, resources, onlyModified) || added;
    return added;
}

// The new texture is referenced before the old one is released, in case the old one held the last
// reference to it. Null just drops the current texture.
void GFXFont::SetTexture(GFXTexture* newTexture)
{
    if (newTexture == texture)
        return;
    if (newTexture != nullptr)
        newTexture->AddRef();
    if (texture != nullptr)
        texture->Release();
    texture = newTexture;
}

void GFXFont::SetScript(u8 value)
{
    script = value;
    BuildCodePageTable();
}

// Glyphs and metrics -----------------------------------------------------------------------------

u16 GFXFont::GetGlyphIndex(u32 code) const
{
    switch (kind) {
    case kKindDynamic: {
        // Control codes get indices on the reserved page 0xFF and need no rendering: newline, 10,
        // gives 0xFF0A, the value GetNewlineGlyph returns.
        if (code <= 13)
            return static_cast<u16>(0xFF00 | code);
        // A 0 from either lookup means that the character has no glyph yet.
        if (code < 256)
            return smallCodeGlyphs[code];
        const u16* glyph = codeToGlyph.Find(code);
        return glyph != nullptr ? *glyph : 0;
    }
    case kKindDigits: {
        // Only the low byte counts, so a code above 255 is treated as the character its low byte
        // spells: 0x135 gives the digit 5.
        const u8 c = static_cast<u8>(code & 0xFF);
        if (c >= '0' && c <= '9')
            return static_cast<u16>(c - '0');
        switch (c) {
        case '-': return 10;
        case '+': return 11;
        case '.': return 12;
        case '/': return 13;
        case '%': return 14;
        case '\n': return 16;
        case '\r': return 17;
        default: return 15;
        }
    }
    case kKindTexture: {
        // The first 256 codes are their own positions in the grid; larger ones go through the
        // table built for the font's script, and give 0 when it lacks them.
        if (code < 256)
            return static_cast<u16>(code);
        const u16* glyph = codeToGlyph.Find(code);
        return glyph != nullptr ? *glyph : 0;
    }
    default:
        return 0;
    }
}

// These three getters must agree with GetGlyphIndex, since they give its results for codes 10, 9
// and 13.
u16 GFXFont::GetNewlineGlyph() const
{
    return kind == kKindTexture ? 10 : kind == kKindDigits ? 16 : kind == kKindDynamic ? 0xFF0A : 0;
}

u16 GFXFont::GetTabGlyph() const
{
    // A digits font has no tab of its own: 15 is the index it gives to any character it does not
    // know.
    return kind == kKindTexture ? 9 : kind == kKindDigits ? 15 : kind == kKindDynamic ? 0xFF09 : 0;
}

u16 GFXFont::GetCarriageReturnGlyph() const
{
    return kind == kKindTexture ? 13 : kind == kKindDigits ? 17 : kind == kKindDynamic ? 0xFF0D : 0;
}

// Widths are stored in 255ths of the cell, so 51 gives 0.2. A dynamic glyph 0x0203 is slot 3 of
// page 2; control glyphs take no width, and neither does a page that does not exist.
f32 GFXFont::GetGlyphWidth(u16 glyph) const
{
    if (kind != kKindDynamic)
        return f32(widths[glyph & 0xFF]) / 255.0f;
    const u32 page = glyph >> 8;
    if (page == 0xFF)
        return 0.0f;
    return page < pages.GetCount() ? f32(pages[page].widths[glyph & 0xFF]) / 255.0f : 0.0f;
}

f32 GFXFont::GetGlyphHeight(u16 glyph) const
{
    if (kind != kKindDynamic)
        return f32(heights[glyph & 0xFF]) / 255.0f;
    const u32 page = glyph >> 8;
    // Control glyphs are a full cell high although they have no width.
    if (page == 0xFF)
        return 1.0f;
    return page < pages.GetCount() ? f32(pages[page].heights[glyph & 0xFF]) / 255.0f : 0.0f;
}

// Offsets are signed 127ths of the cell: -127 gives -1.0.
f32 GFXFont::GetGlyphOffsetX(u16 glyph) const
{
    if (kind != kKindDynamic)
        return f32(offsetsX[glyph & 0xFF]) / 127.0f;
    const u32 page = glyph >> 8;
    // Control glyphs need no test of their own here: there are at most 255 pages, so page 0xFF is
    // always out of range and gives 0.
    return page < pages.GetCount() ? f32(pages[page].offsetsX[glyph & 0xFF]) / 127.0f : 0.0f;
}

f32 GFXFont::GetGlyphOffsetY(u16 glyph) const
{
    if (kind != kKindDynamic)
        return f32(offsetsY[glyph & 0xFF]) / 127.0f;
    const u32 page = glyph >> 8;
    return page < pages.GetCount() ? f32(pages[page].offsetsY[glyph & 0xFF]) / 127.0f : 0.0f;
}

} // namespace Corvane::EngineCore
