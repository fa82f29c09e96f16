#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

class File;
class GFXTexture;
class SystemFont;

// A font: turns character codes into glyph indices and gives each glyph's metrics (in units of
// its square cell) and the texture holding its picture. A texture font draws 256 glyphs from a
// 16 × 16 grid in the order of an 8-bit character set, a digits font draws numbers from a 4 × 4
// grid, and a dynamic font renders each character the first time a text needs it into glyph
// pages of 256 cells, from the font file it carries or from a system font.
//
// Glyph indices: a texture font's glyph is its 8-bit position; a digits font's 0..9 are the
// digits, then '-', '+', '.', '/', '%', any other character, newline and carriage return; a
// dynamic font's glyph is page × 256 + slot, with 0xFF00 | code for the codes 0 to 13. Glyph 0 is
// no glyph, 0xFFFF the line-break mark of the layout.
class GFXFont : public Resource {
public:
    enum Kind : u8 { kKindTexture = 1, kKindDigits = 2, kKindDynamic = 3 };
    static constexpr u8 kScriptNone = 0xFF;
    static constexpr u8 kScriptArabic = 6;
    static constexpr u32 kFlagSystemFont = 0x1;
    static constexpr u8 kNewestVersion = 4;
    static constexpr u16 kLineBreak = 0xFFFF;
    static constexpr u16 kNoCursor = 0xFFFF;
    static constexpr u16 kDefaultPageSize = 512;
    // Pages 0 to 254: a page number is a byte and 255 is the control glyphs' page.
    static constexpr u32 kMaxGlyphPages = 255;
    // Sixteen cells of 128 pixels a row: larger pages add no glyph size a label shows, only bytes.
    static constexpr u16 kMaxPageSize = 2048;
    // A system font lists a handful of families to try in turn: names past this many are not tried.
    static constexpr u32 kMaxSystemFontNames = 64;
    // Rendering a glyph costs about kGlyphBaseWork outline points' worth besides its points (one
    // point about 0.16 us, a glyph about 40 us, in a 128-pixel cell). The new glyphs of one frame,
    // every font's together, take at most kGlyphWorkPerFrame of it (about a fifth of a second,
    // some 4,000 glyphs of a usual font); the characters past it get theirs in later frames.
    static constexpr u32 kGlyphBaseWork = 256;
    static constexpr u32 kGlyphWorkPerFrame = 1u << 20;
    // An outline of more points than half a 128-pixel cell's pixels draws nothing finer, only
    // slower: a glyph past this is not rendered, as a glyph that renders nothing.
    static constexpr u32 kMostGlyphPoints = 8192;
    // Characters whose glyph failed are remembered, at most this many (as many as the slots of
    // 255 pages) and within the game budget: past either a failure is tried again, within the
    // frame's work. Each holds a 4-byte code and a byte in tables that double.
    static constexpr u32 kMostRememberedFailures = 65536;
    static constexpr u32 kHeldPerRememberedFailure = 10;

    struct GlyphPage {
        GFXTexture* texture;
        u8 widths[256];
        u8 heights[256];
        i8 offsetsX[256];
        i8 offsetsY[256];
    };

    // The factory's creator: a font of kind 0 until its file is loaded.
    static Resource* Create();
    // Creates a font of the kind given; false with an error when memory runs out.
    static bool Create(u8 fontKind, GFXFont*& out);

    // The engine-wide start and end: the shared glyph rasteriser is created on first use.
    static bool InitializeSystem();
    static void ShutdownSystem();
    static bool InitLibrary();
    static void ShutdownLibrary();

    GFXFont();
    ~GFXFont() override;
    void Release() override;

    bool Load() override;
    bool LoadFromFile(File& file);
    bool Reload() override;
    bool Save(const String& path) override;
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool onlyModified) override;
    bool CollectReferencedResources(u32 type, Array<ResourceRef>& resources, bool onlyModified)
    {
        return SearchReferencedResources(type, resources, onlyModified);
    }

    void SetTexture(GFXTexture* newTexture);
    GFXTexture* GetTexture() const { return texture; }

    u16 GetGlyphIndex(u32 code) const;
    f32 GetGlyphWidth(u16 glyph) const;
    f32 GetGlyphHeight(u16 glyph) const;
    f32 GetGlyphOffsetX(u16 glyph) const;
    f32 GetGlyphOffsetY(u16 glyph) const;
    f32 GetScale() const { return scale; }
    void SetScale(f32 value) { scale = value; }

    u8 GetKind() const { return kind; }
    void SetKind(u8 value) { kind = value; }
    u8 GetScript() const { return script; }
    // Sets the character set of a texture font and rebuilds its code table.
    void SetScript(u8 value);
    u32 GetFontFlags() const { return fontFlags; }
    void SetFontFlags(u32 value) { fontFlags = value; }
    u8* GetWidths() { return widths; }
    const u8* GetWidths() const { return widths; }
    void BuildCodePageTable();
    u32 GetCodeTableCount() const { return codeToGlyph.GetCount(); }

    // The special glyphs of this font's kind (0 for other kinds).
    u16 GetNewlineGlyph() const;
    u16 GetTabGlyph() const;
    u16 GetCarriageReturnGlyph() const;

    // Text conversion and layout. The glyph array must hold the text's byte length + 1 entries
    // for the conversion; the layout inserts line-break marks and never writes past `capacity`
    // entries: when a mark would not fit it stops there and reports overflow. It takes time
    // linear in the glyphs and holds a copy of them while it runs; `shouldStop` (may be null) is
    // asked every 4096 glyphs, and true stops the layout there as an overflow does.
    static constexpr u32 kConvertUTF8 = 0x1;
    // The longest text, in bytes, that is laid out and drawn: every glyph index, break mark and
    // cursor position is a u16. A longer text is neither drawn nor laid out.
    static constexpr u32 kMostLaidOutBytes = 0x7FFF;
    bool ConvertTextToGlyphs(u16* glyphs, u32* count, const char* text, u32 length, u16* cursor, u32 flags);
    u32 BreakTextLines(u16* glyphs, u32 capacity, u32* count, u32 fixedAdvance, bool clip, u8* overflow, u16* cursor,
                       f32* positions, f32 letterSpacing, f32 lineSpacing, f32 lineHeight, f32 boxWidth,
                       f32* widthsOut, bool (*shouldStop)() = nullptr);
    f32 MeasureGlyphs(const u16* glyphs, u32 fixedAdvance, u32 start, u32 count, f32 letterSpacing) const;
    bool ReorderRightToLeft(u16* glyphs, u32 start, i32 count) const;
    bool ShapeArabicGlyphs(u16* glyphs, u32 start, u32 count) const;

    // Dynamic fonts: the renderers and the glyph pages.
    bool OpenDynamicFont();
    bool FindSystemFontFile();
    // Looks for one family's file and reads it; refused is set when the budget turned it down.
    bool TrySystemFont(const String& candidate, bool& refused);
    void ComputePageSize();
    bool OpenFreeTypeFace();
    bool OpenSystemFont();
    // Renders the glyphs the text's characters still lack, within what is left of the frame's
    // glyph work (kGlyphWorkPerFrame); a character whose glyph failed before is not tried again.
    // `shouldStop` (may be null) is asked before each glyph is rendered; true stops there. A
    // stop, the frame's work spent and a font that is not dynamic return false.
    bool PrepareTextGlyphs(const char* text, u32 length, bool utf8, bool (*shouldStop)() = nullptr);
    bool CreateGlyph(u32 codePoint);
    // How a renderer dealt with a glyph: rendered; failed for this glyph (it renders nothing, its
    // outline is too large or unreadable), which is remembered; or not rendered for a reason
    // that may pass (no renderer, memory), tried again later.
    enum class GlyphRender : u8 { kRendered, kFailed, kNotRendered };
    // Characters whose glyph failed and are not tried again.
    u32 GetFailedGlyphCount() const { return failedCodes.GetCount(); }
    GFXTexture* GetGlyphPageTexture(u32 page);
    bool CollectGlyphPages(const u16* glyphs, i32 count, u8* pageList, u32* listLength) const;
    void UploadGlyphPage(u32 page);
    bool AddGlyphPage();
    void ReleasePagePixels();
    GlyphRender RenderGlyphFreeType(u32 codePoint, u32 page, u32 slot);
    GlyphRender RenderGlyphSystemFont(u32 codePoint, u32 page, u32 slot);
    void DestroyGlyphPages();
    void CloseFontFaces();
    void CloseSystemFont();

    bool HasRenderer() const { return face != nullptr || systemFont != nullptr; }
    bool HasFreeTypeFace() const { return face != nullptr; }
    bool HasSystemFont() const { return systemFont != nullptr; }
    u8 GetPagePixelSize() const { return pagePixelSize; }
    u16 GetRequestedPageSize() const { return requestedPageSize; }
    void SetRequestedPageSize(u16 value) { requestedPageSize = value; }
    u16 GetPageSize() const { return pageSize; }
    u32 GetCellSize() const { return pageSize / 16u; }
    u32 GetGlyphPageCount() const { return pages.GetCount(); }
    const GlyphPage& GetGlyphPage(u32 page) const { return pages[page]; }
    const u8* GetPagePixels() const { return pagePixels.GetItems(); }
    u16 GetNextGlyphSlot() const { return nextGlyphSlot; }
    Buffer& GetFontData() { return fontData; }
    const String& GetSystemFontNames() const { return systemFontNames; }
    void SetSystemFontNames(const String& names) { systemFontNames = names; }
    const String& GetPlatformFontName() const { return platformFontName; }

private:
    bool ReadBody(File& file, u8 version);
    bool ReadTexture(File& file);
    void SetGlyphMetrics(u32 page, u32 slot, u32 width, u32 height, i32 offsetX, i32 offsetY);
    u8* CellRow(u32 slot, u32 memoryRow);
    void PutCoverage(u8* pixel, u8 value) const;
    // Adds a failed character or a refused glyph to its table, within both bounds.
    void RememberFailure(IntegerHashTable<u8, MemoryCategory::Textures>& table, u32 key);

    u32 fontFlags = 0;
    // Looked up from const readers too; HashTable's Find is not const.
    mutable IntegerHashTable<u16, MemoryCategory::Textures> codeToGlyph;
    // The dynamic font's glyphs of the codes below 256, as in codeToGlyph (0: none yet). A text
    // is looked up glyph by glyph every time it is drawn: these are read without a search.
    u16 smallCodeGlyphs[256] = {};
    f32 scale = 1.0f;
    u8 kind = 0;
    u8 script = 0;
    GFXTexture* texture = nullptr;
    u8 widths[256];
    u8 heights[256];
    i8 offsetsX[256];
    i8 offsetsY[256];

    u8 pagePixelSize = 4;
    u16 requestedPageSize = kDefaultPageSize;
    u16 pageSize = kDefaultPageSize;
    Buffer fontData;
    // The font data's bytes against the game budget; a file whose data does not fit is refused.
    GameBudgetShare dataShare;
    // What a system font's list of names holds ("System font names"), taken before it is read.
    GameBudgetShare namesShare;
    u8 dataRefused = 0;
    void* face = nullptr;
    u32 faceCellSize = 0;
    SystemFont* systemFont = nullptr;
    void* grayContext = nullptr;
    u8* cellBitmap = nullptr;
    u32 cellBitmapSize = 0;
    Array<GlyphPage, MemoryCategory::Textures> pages;
    Array<u8, MemoryCategory::Textures> pagePixels;
    // The page pixels against the game budget: a page they do not fit into is not made.
    GameBudgetShare pagePixelsShare;
    u8 pagePixelsChanged = 0;
    u16 nextGlyphSlot = 1;
    u8 pageLimitLogged = 0;
    // Characters whose glyph failed, and the face's glyphs refused for their outline's size
    // (the characters mapped to one are refused without reading it again).
    IntegerHashTable<u8, MemoryCategory::Textures> failedCodes;
    IntegerHashTable<u8, MemoryCategory::Textures> refusedOutlines;
    // Both tables' entries against the game budget ("Dynamic font failed glyphs").
    GameBudgetShare failuresShare;
    u8 outlineRefusalLogged = 0;
    u8 frameWorkLogged = 0;
    String systemFontNames;
    String platformFontName;
};

} // namespace Corvane::EngineCore
