/*
 * Gives a dynamic font its glyphs on demand: characters are rendered when text first needs them
 * and packed into texture pages of 256 square cells. A glyph number holds its page in the high
 * byte and its cell in the low byte, and 0 means no glyph. OpenDynamicFont sets the page size and
 * opens a FreeType face or, failing that, a system font; PrepareTextGlyphs then has CreateGlyph
 * render each new character into pagePixels. That buffer holds the newest page alone, so a full
 * page must be uploaded before AddGlyphPage clears the buffer for the next one.
 */
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/UTF8.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/SystemFont.h"
#include "EngineCore/LowLevel/System/System.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_TRUETYPE_TABLES_H

#include <cstring>

namespace Corvane::EngineCore {

namespace {

// The FreeType library shared by every font that carries its font file.
FT_Library sharedLibrary = nullptr;

// Space, no-break space and ideographic space: characters expected to leave no ink. Both renderers
// give them a glyph without pixels, where the FreeType one treats another character's empty bitmap
// as a failure.
bool IsBlankCharacter(u32 code)
{
    return code == 0x20 || code == 0xA0 || code == 0x3000;
}

// The frame's glyph work, shared by every font: none without a device (nothing is drawn then).
u32* FrameGlyphWork()
{
    GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    return device != nullptr ? &device->iFrameGlyphWork : nullptr;
}

// The budget is tested before a glyph and charged during it, so the last glyph of a frame may
// overshoot the limit. With no counter to read, work is not held back.
bool FrameGlyphWorkLeft()
{
    const u32* spent = FrameGlyphWork();
    return spent == nullptr || *spent < GFXFont::kGlyphWorkPerFrame;
}

void SpendGlyphWork(u32 work)
{
    // ~*spent is the room left before the counter wraps. With 0xFFFFFFF0 spent, 15 are left, so a
    // charge of 20 pins the counter at its maximum; wrapping to a small number would reopen the
    // budget.
    if (u32* spent = FrameGlyphWork())
        *spent = work < ~*spent ? *spent + work : ~0u;
}

// The power of two nearest to v, the lower one on a tie.
u32 NearestPowerOfTwo(u32 v)
{
    if (v <= 1)
        return 1;
    u32 lower = 1;
    // Comparing with v / 2 keeps the doubling from overflowing. For 100 the loop stops at 64; 128
    // is 28 away against 36, so 128 wins. For 96 both are 32 away and 64 is kept.
    while (lower <= v / 2)
        lower *= 2;
    if (lower == v)
        return v;
    const u64 upper = u64(lower) * 2;
    return upper - v < u64(v - lower) ? static_cast<u32>(upper) : lower;
}

u8 TruncateToByte(f32 value)
{
    // Written as a negated comparison so that NaN also gives 0. The clamping matters because
    // converting a float outside the target's range to an integer is undefined in C++.
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255 : static_cast<u8>(value);
}

i8 TruncateToSignedByte(f32 value)
{
    // NaN is the one value that differs from itself. The cast at the end drops the fraction toward
    // zero, so -7.9 becomes -7.
    if (!(value == value))
        return 0;
    if (value >= 127.0f)
        return 127;
    if (value <= -128.0f)
        return -128;
    return static_cast<i8>(static_cast<i32>(value));
}

} // namespace

// FT_Done_FreeType also destroys the faces still open on the library, so fonts must have gone
// through CloseFontFaces first, or their face pointers would dangle. The pointer is cleared so
// that a later OpenFreeTypeFace starts the library again.
void GFXFont::ShutdownLibrary()
{
    if (sharedLibrary != nullptr) {
        FT_Done_FreeType(sharedLibrary);
        sharedLibrary = nullptr;
    }
    SystemFont::ShutdownLookup();
}

// Opening ----------------------------------------------------------------------------------------

bool GFXFont::OpenDynamicFont()
{
    // Glyph numbers and remembered failures belong to the face that produced them, so they are
    // dropped before another is opened. The share is given back once for both failure tables,
    // since both are charged to it. Pages and nextGlyphSlot are left alone here; DestroyGlyphPages
    // resets those.
    codeToGlyph.RemoveAll(true);
    std::memset(smallCodeGlyphs, 0, sizeof smallCodeGlyphs);
    failedCodes.RemoveAll(true);
    refusedOutlines.RemoveAll(true);
    failuresShare.Give();
    ComputePageSize();
    if (OpenFreeTypeFace())
        return true;
    return OpenSystemFont();
}

// Takes the smallest of the requested size, the device's texture limit, kMaxPageSize and the
// game's option. The option can lower the size but not raise it, and 0 means no limit. An option
// of 700 counts as 512 (188 away, against 324 for 1024), so a size of 1024 drops to 512.
void GFXFont::ComputePageSize()
{
    const GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    const u32 maxSize = device != nullptr ? device->GetCapabilities().iMaxTextureSize : 0;
    u32 size = requestedPageSize < maxSize ? requestedPageSize : maxSize;
    if (size > kMaxPageSize)
        size = kMaxPageSize;
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    const u32 option = game != nullptr ? game->GetOption(Game::kOptionMaxDynamicFontSize) : 0;
    if (option != 0) {
        const u32 limit = NearestPowerOfTwo(option);
        if (size >= limit)
            size = limit;
    }
    pageSize = static_cast<u16>(size > 0xFFFF ? 0xFFFF : size);
}

// Opens the face held in fontData; a face already open is kept.
bool GFXFont::OpenFreeTypeFace()
{
    if (face != nullptr)
        return true;
    if (fontData.GetLength() == 0)
        return false;
    if (sharedLibrary == nullptr && FT_Init_FreeType(&sharedLibrary) != 0) {
        // Keeps the shared pointer null after a failed start, so that the next font tries again
        // and does not use a half-made library.
        sharedLibrary = nullptr;
        return false;
    }
    FT_Face opened = nullptr;
    // FreeType reads from this memory for as long as the face lives and makes no copy. fontData
    // must therefore not be reallocated or freed before CloseFontFaces.
    if (FT_New_Memory_Face(sharedLibrary, fontData.GetData(), FT_Long(fontData.GetLength()), 0, &opened) != 0)
        return false;
    face = opened;
    // A new face has no character size yet; 0 makes the first render set one.
    faceCellSize = 0;
    return true;
}

// Fills fontData from the first listed family whose file loads, which is what OpenFreeTypeFace
// then reads. It also records the default family's name in platformFontName, even when no file is
// found, and OpenSystemFont depends on that name, so this has to run before OpenDynamicFont.
bool GFXFont::FindSystemFontFile()
{
    if ((fontFlags & kFlagSystemFont) == 0)
        return false;
    const char* defaultName = System::GetDefaultSystemFontName();
    platformFontName = defaultName;
    // The font's list names families, the system's default family comes last. The list is split
    // in place in one pass: blank names are passed over without a line, and past
    // kMaxSystemFontNames names the others are counted in one line, not tried.
    const char* list = systemFontNames.GetBuffer();
    const u32 listLength = systemFontNames.GetCharacterCount();
    u32 tried = 0;
    u32 untried = 0;
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // The <= lets the piece after the last comma be handled like the others, and start = end + 1
    // ends the loop. In "Foo, ,Bar" (length 9) the pieces start at 0, 4 and 6: the second is blank
    // and skipped, then start becomes 10 and the loop stops. An empty list makes one blank pass.
    for (u32 start = 0; start <= listLength;) {
        u32 end = start;
        while (end < listLength && list[end] != ',')
            ++end;
        u32 first = start;
        u32 last = end;
        while (first < last && isBlank(list[first]))
            ++first;
        while (last > first && isBlank(list[last - 1]))
            --last;
        start = end + 1;
        if (first == last)
            continue;
        if (tried >= kMaxSystemFontNames) {
            ++untried;
            continue;
        }
        ++tried;
        String candidate;
        candidate.AppendBytes(last - first, list + first);
        bool refused = false;
        if (TrySystemFont(candidate, refused))
            return true;
        // A file that was found but refused by the memory budget ends the whole search: neither
        // the remaining names nor the default family are tried.
        if (refused)
            return false;
    }
    if (untried != 0) {
        String line;
        line.Format("Font '%.*s%s' : %u more system font names not tried past %u",
                    LogBudget::LongQuoteLength(GetName().GetBuffer()), GetName().GetBuffer(),
                    LogBudget::LongQuoteCut(GetName().GetBuffer()), untried, kMaxSystemFontNames);
        LogBudget::GameWarning(LogCategory::LoadSave, line.GetBuffer());
    }
    bool refused = false;
    return defaultName != nullptr && defaultName[0] != '\0' && TrySystemFont(String(defaultName), refused);
}

// Returns true with fontData loaded and counted in dataShare. A false return with refused unset
// means this name gave no usable file and the next may be tried; refused is set when the file
// loaded but its size was not granted, and then the data is released again.
bool GFXFont::TrySystemFont(const String& candidate, bool& refused)
{
    String line;
    line.Format("Searching for system font: '%.*s%s'", LogBudget::LongQuoteLength(candidate.GetBuffer()),
                candidate.GetBuffer(), LogBudget::LongQuoteCut(candidate.GetBuffer()));
    LogBudget::GameMessage(LogCategory::LoadSave, line.GetBuffer());
    String path;
    if (!System::GetSystemFontPath(candidate.GetBuffer(), path))
        return false;
    Log::MessageF(LogCategory::LoadSave, "Trying to load system font: '%s'", path.GetBuffer());
    if (!fontData.LoadFromFile(path.GetBuffer(), 0, 0))
        return false;
    // The system's own file, of a size only known once read: counted as soon as it is.
    if (!dataShare.Resize(fontData.GetLength(), "Font")) {
        fontData.Reallocate(0);
        dataShare.ShrinkTo(0);
        dataRefused = 1;
        refused = true;
        return false;
    }
    Log::MessageF(LogCategory::LoadSave, "Loaded system font: '%s'", path.GetBuffer());
    return true;
}

// Needs three things together: the font, a one-byte-per-pixel bitmap of one cell, and a gray
// context drawing into that bitmap. If one of them cannot be made, CloseSystemFont drops the rest,
// so a non-null systemFont outside this method means all three exist.
bool GFXFont::OpenSystemFont()
{
    if (systemFont != nullptr)
        return true;
    if (platformFontName.IsEmpty())
        return false;
    const u32 cell = GetCellSize();
    systemFont = SystemFont::Create(platformFontName.GetBuffer(), f32(cell));
    if (systemFont != nullptr && cell > 0) {
        cellBitmapSize = cell * cell;
        cellBitmap = static_cast<u8*>(CORVANE_ALLOC(cellBitmapSize, MemoryCategory::Textures));
        if (cellBitmap != nullptr)
            grayContext = SystemFont::CreateGrayContext(cell, cell, cellBitmap);
    }
    if (systemFont != nullptr && cellBitmap != nullptr && grayContext != nullptr)
        return true;
    CloseSystemFont();
    return false;
}

void GFXFont::CloseFontFaces()
{
    if (face != nullptr) {
        FT_Done_Face(static_cast<FT_Face>(face));
        face = nullptr;
    }
    faceCellSize = 0;
    CloseSystemFont();
}

// Also cleans up after a partly failed OpenSystemFont. The context goes before the bitmap because
// it draws into that memory, and the size is reset last because Memory::Free needs it.
void GFXFont::CloseSystemFont()
{
    SystemFont::Release(systemFont);
    systemFont = nullptr;
    SystemFont::ReleaseContext(static_cast<SystemFont::GrayContext*>(grayContext));
    grayContext = nullptr;
    if (cellBitmap != nullptr)
        Memory::Free(cellBitmap, cellBitmapSize);
    cellBitmap = nullptr;
    cellBitmapSize = 0;
}

// Pages ------------------------------------------------------------------------------------------

bool GFXFont::AddGlyphPage()
{
    if (kind != kKindDynamic)
        return false;
    if (pages.GetCount() >= kMaxGlyphPages) {
        if (pageLimitLogged == 0) {
            Log::WarningF(LogCategory::LoadSave, "Dynamic font '%s' has %u glyph pages: no more characters are added",
                          GetName().GetBuffer(), kMaxGlyphPages);
            pageLimitLogged = 1;
        }
        return false;
    }
    // Storage for a whole page, for example 512 x 512 at 4 bytes a pixel, or 1048576 bytes.
    const u32 bytes = u32(pageSize) * pageSize * pagePixelSize;
    // The previous page is uploaded already: its storage serves the new page when the size holds.
    if (pagePixels.GetCount() != bytes) {
        ReleasePagePixels();
        if (bytes == 0 || !pagePixelsShare.Take(bytes, "Dynamic font page"))
            return false;
        if (!pagePixels.Grow(bytes) || pagePixels.AddEmpty(bytes, false) == kInvalidIndex) {
            ReleasePagePixels();
            return false;
        }
    }
    std::memset(pagePixels.GetItems(), 0, bytes);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    GFXTexture* pageTexture =
        factory != nullptr ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(ResourceType::Texture)) : nullptr;
    // The pixels were cleared for the page that was not made: they serve no page any more, and
    // glyphs are not drawn without them.
    if (pageTexture == nullptr) {
        ReleasePagePixels();
        return false;
    }
    GlyphPage entry;
    // The entry joins the list without a texture first, so a list that cannot grow is noticed
    // before a texture is built. From here on each failure must undo the entry, the texture and
    // the pixels together.
    entry.texture = nullptr;
    const u32 index = pages.Add(entry);
    if (index == kInvalidIndex) {
        pageTexture->Release();
        ReleasePagePixels();
        return false;
    }
    // Stays false for a pixel size other than 1, 2 or 4, which then takes the same failure path as
    // a texture that could not be created.
    bool created = false;
    const u8* pixels = pagePixels.GetItems();
    if (pagePixelSize == 1)
        created = pageTexture->CreateAlpha(pageSize, pageSize, 1, GFXTexture::kPlain, 0, 0, pixels, bytes);
    else if (pagePixelSize == 2)
        created = pageTexture->CreateLuminanceAlpha(pageSize, pageSize, 1, GFXTexture::kPlain, 0, 0, pixels, bytes);
    else if (pagePixelSize == 4)
        created = pageTexture->CreateRGBA(pageSize, pageSize, 1, GFXTexture::kPlain, 0, 0, pixels, bytes,
                                          GFXTexture::PackSource(3, 1));
    if (!created) {
        pageTexture->Release();
        pages.RemoveAt(index);
        ReleasePagePixels();
        return false;
    }
    Log::MessageF(LogCategory::LoadSave, "Created dynamic font page %d (%dx%dx%d)", int(index), int(pageSize),
                  int(pageSize), int(pagePixelSize));
    GlyphPage& page = pages[index];
    page.texture = pageTexture;
    // 255 stands for a full cell in width and height, so a slot not yet rendered measures as one
    // whole cell with no offset until SetGlyphMetrics fills it.
    std::memset(page.widths, 255, sizeof(page.widths));
    std::memset(page.heights, 255, sizeof(page.heights));
    std::memset(page.offsetsX, 0, sizeof(page.offsetsX));
    std::memset(page.offsetsY, 0, sizeof(page.offsetsY));
    return true;
}

void GFXFont::DestroyGlyphPages()
{
    for (GlyphPage& page : pages)
        if (page.texture != nullptr)
            page.texture->Release();
    pages.RemoveAll(true, false);
    ReleasePagePixels();
    pagePixelsChanged = 0;
    // Starts at 1, not 0, because PrepareTextGlyphs reads glyph number 0 as "no glyph yet". The
    // character tables still hold the old numbers after this call; OpenDynamicFont is what empties
    // them.
    nextGlyphSlot = 1;
}

// Buffer and budget share go together, so that the share does not outlive the memory it counts.
void GFXFont::ReleasePagePixels()
{
    pagePixels.RemoveAll(true, false);
    pagePixelsShare.Give();
}

// The buffer holds the newest page's pixels whatever number is passed, so callers must pass the
// last page; another one would be overwritten with the wrong glyphs. The whole page is sent, and
// nothing happens if no glyph changed it since the last upload.
void GFXFont::UploadGlyphPage(u32 page)
{
    if (pagePixelsChanged == 0 || page >= pages.GetCount() || pagePixels.IsEmpty())
        return;
    if (pages[page].texture != nullptr)
        pages[page].texture->UpdatePixels(pagePixels.GetItems(), 0, 0, pageSize, pageSize, 1);
    pagePixelsChanged = 0;
}

GFXTexture* GFXFont::GetGlyphPageTexture(u32 page)
{
    if (page >= pages.GetCount())
        return nullptr;
    // Uploading here, when the texture is asked for, lets many glyphs made for one text share a
    // single upload. Earlier pages need none: CreateGlyph uploaded them when they filled up.
    if (pagePixelsChanged != 0 && page + 1 == pages.GetCount())
        UploadGlyphPage(page);
    return pages[page].texture;
}

// Appends to pageList the pages the glyphs use, without duplicates. listLength is read as well as
// written, so the caller must set it first and can gather several texts into one list. Glyphs
// 0x0005, 0x0103 and 0x00FF add pages 0 and 1. The list's capacity is not checked: the caller
// provides room for each distinct page.
bool GFXFont::CollectGlyphPages(const u16* glyphs, i32 count, u8* pageList, u32* listLength) const
{
    if (kind != kKindDynamic)
        return false;
    for (i32 i = 0; i < count; ++i) {
        const u8 page = static_cast<u8>(glyphs[i] >> 8);
        if (page == 0xFF)
            continue;
        bool listed = false;
        for (u32 j = 0; j < *listLength && !listed; ++j)
            listed = pageList[j] == page;
        if (!listed)
            pageList[(*listLength)++] = page;
    }
    return true;
}

// Glyphs -----------------------------------------------------------------------------------------

bool GFXFont::PrepareTextGlyphs(const char* text, u32 length, bool utf8, bool (*shouldStop)())
{
    if (kind != kKindDynamic)
        return false;
    // On a font without pages the space comes first, so that it takes the first free slot, before
    // the text's own characters can use up the frame's work.
    if (pages.IsEmpty())
        CreateGlyph(' ');
    for (u32 offset = 0; offset < length;) {
        u32 code = static_cast<u8>(text[offset]);
        u32 read = 1;
        if (utf8) {
            read = UTF8::Decode(text + offset, length - offset, &code);
            if (read == 0)
                break;
        }
        offset += read;
        // Remembered failures are passed over here, before the budget is asked, so a text with
        // undrawable characters can still finish.
        if (GetGlyphIndex(code) != 0 || failedCodes.Find(code) != nullptr)
            continue;
        // A glyph can take milliseconds: a quit is asked before each, and the frame's work
        // bounds how many a frame renders (the next frame goes on where this one stopped).
        if (shouldStop != nullptr && shouldStop())
            return false;
        if (!FrameGlyphWorkLeft()) {
            if (frameWorkLogged == 0) {
                frameWorkLogged = 1;
                String line;
                line.Format("Font '%.*s%s' : the glyphs past one frame's rendering work are made in later frames",
                            LogBudget::LongQuoteLength(GetName().GetBuffer()), GetName().GetBuffer(),
                            LogBudget::LongQuoteCut(GetName().GetBuffer()));
                LogBudget::GameMessage(LogCategory::LoadSave, line.GetBuffer());
            }
            return false;
        }
        CreateGlyph(code);
    }
    return true;
}

// Renders one character into the next free slot and records it. The slot advances only on success,
// and a renderer that fails has written no pixels, so the next character reuses a clean cell.
bool GFXFont::CreateGlyph(u32 codePoint)
{
    const u32 page = nextGlyphSlot >> 8;
    const u32 slot = nextGlyphSlot & 0xFF;
    if (page >= pages.GetCount() && !AddGlyphPage())
        return false;
    // Charged before the outcome is known, so failed characters use up the frame's budget too.
    SpendGlyphWork(kGlyphBaseWork);
    GlyphRender result = RenderGlyphFreeType(codePoint, page, slot);
    if (result != GlyphRender::kRendered) {
        const GlyphRender system = RenderGlyphSystemFont(codePoint, page, slot);
        // A renderer that could not try at all must not hide the other's verdict. If FreeType
        // reports kFailed and there is no system font, kFailed stands and is remembered; if both
        // report kNotRendered, nothing is remembered and the character is tried again later.
        if (system != GlyphRender::kNotRendered)
            result = system;
    }
    if (result != GlyphRender::kRendered) {
        // Rendering it again gives the same nothing, every time the text is drawn: the character
        // keeps no glyph (it is drawn as before, a space in UTF-8) and is not tried again.
        if (result == GlyphRender::kFailed)
            RememberFailure(failedCodes, codePoint);
        return false;
    }
    codeToGlyph.Add(codePoint, nextGlyphSlot);
    if (codePoint < 256)
        smallCodeGlyphs[codePoint] = nextGlyphSlot;
    // The page is full, so it is uploaded now: the next AddGlyphPage clears this buffer. Number
    // 0x00FF is page 0, slot 255, and the next becomes 0x0100, page 1, slot 0. The new page itself
    // is made when another character needs it.
    if (slot == 255) {
        UploadGlyphPage(page);
        nextGlyphSlot = static_cast<u16>((page + 1) * 256);
    } else {
        ++nextGlyphSlot;
    }
    return true;
}

// Keeps memory bounded: past the cap, or without budget, a failure is simply not remembered and
// the rendering is tried again next time. The share is taken before the insert and reduced again
// if the insert fails.
void GFXFont::RememberFailure(IntegerHashTable<u8, MemoryCategory::Textures>& table, u32 key)
{
    if (table.GetCount() >= kMostRememberedFailures ||
        !failuresShare.Take(kHeldPerRememberedFailure, "Dynamic font failed glyphs"))
        return;
    if (!table.Add(key, 1))
        failuresShare.ShrinkTo(failuresShare.GetBytes() - kHeldPerRememberedFailure);
}

// Sizes are in 255ths of a cell and offsets in 127ths. The casts do not clamp, so values must
// already fit their bytes.
void GFXFont::SetGlyphMetrics(u32 page, u32 slot, u32 width, u32 height, i32 offsetX, i32 offsetY)
{
    GlyphPage& entry = pages[page];
    entry.widths[slot] = static_cast<u8>(width);
    entry.heights[slot] = static_cast<u8>(height);
    entry.offsetsX[slot] = static_cast<i8>(offsetX);
    entry.offsetsY[slot] = static_cast<i8>(offsetY);
}

// Cells lie 16 by 16 with slot 0 in the highest memory rows, and memoryRow 0 is the glyph's bottom
// line. With 32-pixel cells on a 512-pixel page, slot 17 starts at row (15 - 1) * 32 = 448 and
// column 32. Sixteen cells must fit across the page, or rows would run past the buffer.
u8* GFXFont::CellRow(u32 slot, u32 memoryRow)
{
    const u32 cell = GetCellSize();
    const u32 row = (15 - slot / 16) * cell + memoryRow;
    return pagePixels.GetItems() + (u64(row) * pageSize + (slot % 16) * cell) * pagePixelSize;
}

// Repeats the coverage in each channel, so luminance and alpha formats carry the same shape.
void GFXFont::PutCoverage(u8* pixel, u8 value) const
{
    for (u32 i = 0; i < pagePixelSize; ++i)
        pixel[i] = value;
}

namespace {

// Whether the face's maximum profile promises no glyph of more than kMostGlyphPoints points, as
// ordinary TrueType fonts' does; faces without one (CFF outlines) promise nothing. A profile that
// lies only moves the refusal after the glyph's hinting, never past its rendering.
bool OutlinesWithinBound(FT_Face face)
{
    const auto* profile = static_cast<const TT_MaxProfile*>(FT_Get_Sfnt_Table(face, FT_SFNT_MAXP));
    // The point counts exist from version 1.0 of the table on; the shorter 0.5 form used with CFF
    // outlines lacks them. Composite glyphs have a maximum of their own, so both are checked.
    return profile != nullptr && profile->version >= 0x10000 && profile->maxPoints <= GFXFont::kMostGlyphPoints &&
           profile->maxCompositePoints <= GFXFont::kMostGlyphPoints;
}

} // namespace

// Loads, measures, rasterizes and copies one glyph into its cell. No pixel is written until the
// last check has passed, which is what lets CreateGlyph reuse the slot after a failure.
GFXFont::GlyphRender GFXFont::RenderGlyphFreeType(u32 codePoint, u32 page, u32 slot)
{
    const FT_Face ftFace = static_cast<FT_Face>(face);
    const u32 cell = GetCellSize();
    if (ftFace == nullptr || cell == 0 || pagePixels.IsEmpty())
        return GlyphRender::kNotRendered;
    // What FreeType could not do for want of memory may be done later; its other errors are the
    // glyph's own and come again.
    const auto failed = [](FT_Error error) {
        return FT_ERROR_BASE(error) == FT_Err_Out_Of_Memory ? GlyphRender::kNotRendered : GlyphRender::kFailed;
    };
    // One em is one cell; the face keeps its size between glyphs.
    if (faceCellSize != cell) {
        // Sizes are in 64ths of a point, and at 72 dpi a point is a pixel: a cell of 32 passes
        // 2048 and gets an em of 32 pixels.
        if (FT_Set_Char_Size(ftFace, FT_F26Dot6(cell) * 64, FT_F26Dot6(cell) * 64, 72, 72) != 0)
            return GlyphRender::kNotRendered;
        faceCellSize = cell;
    }
    // As FT_Load_Char picks the glyph.
    const FT_UInt glyphIndex = ftFace->charmap != nullptr ? FT_Get_Char_Index(ftFace, codePoint) : FT_UInt(codePoint);
    if (refusedOutlines.Find(glyphIndex) != nullptr)
        return GlyphRender::kFailed;
    // A glyph past kMostGlyphPoints is refused before it is rendered, and the others count their
    // points in the frame's glyph work. A face whose profile says no glyph passes the bound is
    // loaded once and its points counted from that load; any other face has each outline read as
    // stored first (a small part of the cost of hinting it), so that a large one is never hinted.
    // A face of bitmaps only has no outlines to read.
    const auto refuse = [&](u32 points) {
        RememberFailure(refusedOutlines, glyphIndex);
        if (outlineRefusalLogged == 0) {
            outlineRefusalLogged = 1;
            String line;
            line.Format("Font '%.*s%s' : the glyph of U+%04X has %u outline points, past %u: glyphs that large are "
                        "not drawn",
                        LogBudget::LongQuoteLength(GetName().GetBuffer()), GetName().GetBuffer(),
                        LogBudget::LongQuoteCut(GetName().GetBuffer()), codePoint, points, kMostGlyphPoints);
            LogBudget::GameWarning(LogCategory::LoadSave, line.GetBuffer());
        }
        return GlyphRender::kFailed;
    };
    const auto outlinePoints = [&] {
        // Going through u16 keeps a count above 32767 from turning into a huge number where
        // FreeType declares the field as a signed short.
        return ftFace->glyph->format == FT_GLYPH_FORMAT_OUTLINE ? u32(u16(ftFace->glyph->outline.n_points)) : 0u;
    };
    FT_Error error = 0;
    const bool readFirst = FT_IS_SCALABLE(ftFace) && !OutlinesWithinBound(ftFace);
    if (readFirst) {
        error = FT_Load_Glyph(ftFace, glyphIndex, FT_LOAD_NO_SCALE);
        if (error != 0)
            return failed(error);
        const u32 points = outlinePoints();
        SpendGlyphWork(points);
        if (points > kMostGlyphPoints)
            return refuse(points);
    }
    error = FT_Load_Glyph(ftFace, glyphIndex, FT_LOAD_TARGET_LIGHT);
    if (error != 0)
        return failed(error);
    if (!readFirst) {
        const u32 points = outlinePoints();
        SpendGlyphWork(points);
        if (points > kMostGlyphPoints)
            return refuse(points);
    }
    FT_Glyph glyph = nullptr;
    // The copy belongs to this method, so each return after this point must release it with
    // FT_Done_Glyph.
    error = FT_Get_Glyph(ftFace->glyph, &glyph);
    if (error != 0)
        return failed(error);
    FT_BBox box{};
    // The box's bottom, in whole pixels from the baseline, is needed later for offsetY.
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
    // The last argument makes FreeType free the outline and put the bitmap in its place. On an
    // error the glyph is left as it was and still has to be released.
    error = FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
    if (error != 0) {
        FT_Done_Glyph(glyph);
        return failed(error);
    }
    const FT_BitmapGlyph bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.buffer == nullptr || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY ||
        bitmap.pitch < 0) {
        FT_Done_Glyph(glyph);
        if (!IsBlankCharacter(codePoint))
            return GlyphRender::kFailed;
        // 127 of 255 makes a blank about half a cell wide; with no pixels touched, no upload is
        // needed.
        SetGlyphMetrics(page, slot, 127, 0, 0, 0);
        return GlyphRender::kRendered;
    }
    const i32 left = bitmapGlyph->left;
    // A positive left bearing is drawn into the cell as empty columns, while a negative one cannot
    // be and goes into offsetX. In a cell of 32, left 30 and width 10 leave room for 2 columns.
    const u32 firstColumn = left > 0 ? u32(left) : 0;
    const u32 rows = bitmap.rows < cell ? bitmap.rows : cell;
    // Each glyph stays inside its own cell: columns past the cell's right edge are dropped.
    const u32 columns = firstColumn >= cell ? 0 : (bitmap.width < cell - firstColumn ? bitmap.width : cell - firstColumn);
    u32 lowestInked = 0;
    for (u32 r = 0; r < rows; ++r) {
        const u8* source = bitmap.buffer + i64(r) * bitmap.pitch;
        // FreeType's first row is the top one while the cell's first memory row is the bottom, so
        // rows are flipped. A bitmap taller than the cell loses its lowest rows.
        u8* target = CellRow(slot, rows - 1 - r) + u64(firstColumn) * pagePixelSize;
        u8 inked = 0;
        for (u32 j = 0; j < columns; ++j)
            inked |= source[j];
        if (inked != 0)
            lowestInked = r + 1;
        if (pagePixelSize == 1) {
            std::memcpy(target, source, columns);
            continue;
        }
        for (u32 j = 0; j < columns; ++j)
            PutCoverage(target + u64(j) * pagePixelSize, source[j]);
    }
    const f32 fcell = f32(cell);
    // Traced for a cell of 32 with left 3, width 20 and 20 inked rows: the width is 23 / 32 * 255,
    // cut to 183, and the height 20 / 32 * 255, cut to 159. The width is taken before cropping and
    // relies on the clamp at 255.
    const u8 width = TruncateToByte(f32(bitmap.width + firstColumn) / fcell * 255.0f);
    const u8 height = TruncateToByte(f32(lowestInked) / fcell * 255.0f);
    const i8 offsetX = TruncateToSignedByte(f32(left < 0 ? left : 0) / fcell * 127.0f);
    // offsetY tells how far the glyph's bottom lies above the face's lowest extent. With yMin -4
    // in a cell of 32 the first term is -15.875; a face from -512 to 1536 gives -31.75, so the
    // result is 15. The height test avoids dividing by zero for a face without a usable box.
    const f32 faceHeight = f32(ftFace->bbox.yMax) - f32(ftFace->bbox.yMin);
    const f32 faceTerm = faceHeight < 1e-6f ? 0.0f : 127.0f * f32(ftFace->bbox.yMin) / faceHeight;
    const i8 offsetY = TruncateToSignedByte(127.0f * f32(box.yMin) / fcell - faceTerm);
    SetGlyphMetrics(page, slot, width, height, offsetX, offsetY);
    pagePixelsChanged = 1;
    FT_Done_Glyph(glyph);
    return GlyphRender::kRendered;
}

// Draws the character into the one-cell scratch bitmap, then copies it into the page while
// measuring the ink. Unlike the FreeType path, a drawing that leaves no ink still counts as
// rendered, with width and height 0.
GFXFont::GlyphRender GFXFont::RenderGlyphSystemFont(u32 codePoint, u32 page, u32 slot)
{
    const u32 cell = GetCellSize();
    // The cell is checked against the bitmap made in OpenSystemFont, since a larger one would be
    // read past its end. At least 2 rows are needed because the copy below handles cell - 1 of
    // them.
    if (systemFont == nullptr || cell < 2 || cellBitmap == nullptr || cell * cell > cellBitmapSize ||
        pagePixels.IsEmpty())
        return GlyphRender::kNotRendered;
    if (IsBlankCharacter(codePoint)) {
        SetGlyphMetrics(page, slot, 127, 0, 0, 0);
        return GlyphRender::kRendered;
    }
    char text[UTF8::kMaxEncodedSize + 1] = {};
    text[UTF8::Encode(codePoint, text)] = 0;
    // The scratch bitmap still holds the previous character, which would otherwise show through.
    std::memset(cellBitmap, 0, cellBitmapSize);
    if (!SystemFont::DrawText(text, 0.0f, 0.0f, f32(cell), f32(cell), systemFont,
                              static_cast<SystemFont::GrayContext*>(grayContext)))
        return GlyphRender::kFailed;
    u32 rightmost = 0;
    u32 topmost = cell;
    for (u32 i = 0; i + 1 < cell; ++i) {
        // Flips the image: row cell - 2 goes to the cell's first memory row and row 0 to the last
        // one written. The bitmap's final row is not copied.
        const u32 imageRow = cell - 2 - i;
        const u8* source = cellBitmap + u64(imageRow) * cell;
        u8* target = CellRow(slot, i);
        for (u32 j = 0; j < cell; ++j) {
            PutCoverage(target + u64(j) * pagePixelSize, source[j]);
            if (source[j] != 0) {
                rightmost = j + 1 > rightmost ? j + 1 : rightmost;
                topmost = imageRow < topmost ? imageRow : topmost;
            }
        }
    }
    const f32 fcell = f32(cell);
    // Height runs from the highest inked row to the bitmap's bottom edge. In a cell of 32 with
    // topmost 5 that is 27 rows, stored as 215; a rightmost of 18 is stored as 143.
    const u32 inkHeight = topmost < cell ? cell - topmost : 0;
    SetGlyphMetrics(page, slot, TruncateToByte(f32(rightmost) / fcell * 255.0f),
                    TruncateToByte(f32(inkHeight) / fcell * 255.0f), 0, 0);
    pagePixelsChanged = 1;
    return GlyphRender::kRendered;
}

} // namespace Corvane::EngineCore
