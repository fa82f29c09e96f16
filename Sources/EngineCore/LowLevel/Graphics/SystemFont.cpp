/*
 * Resolves a family name to a font file through fontconfig, opens it as a FreeType face and draws
 * text into a caller's gray bitmap. Create matches the file before it takes a share in the one
 * FreeType library; Release closes the face and then gives the share back, and the last share
 * closes the library. The share count and library pointer are unlocked globals, so fonts must not
 * be created and released on two threads at once. ShutdownLookup has an effect only after the last
 * font is released.
 */
#include "EngineCore/LowLevel/Graphics/SystemFont.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/UTF8.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

namespace Corvane::EngineCore {

namespace {

// One FreeType library for the system fonts, alive while any of them is.
FT_Library library = nullptr;
u32 openFonts = 0;
// Set once FcInit has succeeded, so that ShutdownLookup does not call FcFini for a lookup that
// never began.
bool lookupStarted = false;

bool AcquireLibrary()
{
    // A failed start leaves the count untouched, so a caller that gets false must not call
    // ReleaseLibrary.
    if (library == nullptr && FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        return false;
    }
    ++openFonts;
    return true;
}

void ReleaseLibrary()
{
    // Only the step from 1 to 0 closes the library: with two fonts open, the first release leaves
    // 1. The test for zero keeps the unsigned count from wrapping.
    if (openFonts > 0 && --openFonts == 0 && library != nullptr) {
        FT_Done_FreeType(library);
        library = nullptr;
    }
}

// The file and face index fontconfig picks for a family name. The pattern is built with the
// name as the family value: characters such as ':' or '=' stay part of the name.
bool MatchFamily(const char* familyName, char* path, u32 pathSize, int& index)
{
    if (FcInit() == FcFalse)
        return false;
    lookupStarted = true;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return false;
    bool found = false;
    // The family goes in before the substitutions, so that the configuration's rules can act on
    // it; FcFontMatch expects both substitutions to have run.
    if (FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName)) == FcTrue &&
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern) == FcTrue) {
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* file = nullptr;
        // The file string belongs to the match, so it is copied before the match is destroyed. The
        // strict comparison leaves room for the terminator: a 1024-byte path takes at most 1023
        // characters.
        if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr &&
            std::strlen(reinterpret_cast<const char*>(file)) < pathSize) {
            std::strcpy(path, reinterpret_cast<const char*>(file));
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
                index = 0;
            found = true;
        }
        if (match != nullptr)
            FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return found;
}

} // namespace

SystemFont* SystemFont::Create(const char* familyName, f32 size)
{
    // Written as a negated comparison so that a NaN size is refused too.
    if (familyName == nullptr || !(size >= 1.0f) || size > 4096.0f)
        return nullptr;
    char path[sizeof(SystemFont::filePath)] = {};
    int index = 0;
    // The library is acquired last, so a failure here has nothing to give back.
    if (!MatchFamily(familyName, path, sizeof(path), index) || !AcquireLibrary())
        return nullptr;
    FT_Face face = nullptr;
    // FreeType takes sizes in 64ths of a point, and at 72 dpi a point is a pixel: 12.5 becomes
    // 800.
    if (FT_New_Face(library, path, index, &face) != 0 ||
        FT_Set_Char_Size(face, FT_F26Dot6(size * 64.0f), FT_F26Dot6(size * 64.0f), 72, 72) != 0) {
        if (face != nullptr)
            FT_Done_Face(face);
        ReleaseLibrary();
        return nullptr;
    }
    SystemFont* font = CORVANE_NEW(SystemFont, MemoryCategory::Textures);
    if (font == nullptr) {
        FT_Done_Face(face);
        ReleaseLibrary();
        return nullptr;
    }
    font->face = face;
    std::strcpy(font->filePath, path);
    return font;
}

f32 SystemFont::GetLineHeight() const
{
    const FT_Face ftFace = static_cast<FT_Face>(face);
    return f32(ftFace->size->metrics.height) / 64.0f;
}

SystemFont::GrayContext* SystemFont::CreateGrayContext(u32 width, u32 height, u8* pixels)
{
    if (width == 0 || height == 0 || pixels == nullptr)
        return nullptr;
    GrayContext* context = CORVANE_NEW(GrayContext, MemoryCategory::Textures);
    if (context != nullptr)
        *context = {width, height, pixels};
    return context;
}

bool SystemFont::DrawText(const char* text, f32 x, f32 y, f32 /*width*/, f32 height, SystemFont* font,
                          GrayContext* context)
{
    if (font == nullptr || context == nullptr || text == nullptr)
        return false;
    const FT_Face ftFace = static_cast<FT_Face>(font->face);
    const f32 ascender = f32(ftFace->size->metrics.ascender) / 64.0f;
    const f32 textHeight = font->GetLineHeight();
    // With a line height of 20 and a height of 15, lift is 3 and the text starts 3 rows above y;
    // with a height of 30 lift is negative and y stands.
    const f32 lift = textHeight - height - 2.0f;
    const f32 top = y - (lift > 0.0f ? lift : 0.0f);
    // The text's top edge is its line's top: the baseline lies one ascender below it.
    const i32 baseline = i32(top + ascender + 0.5f);
    i32 pen = i32(x);
    const u32 length = u32(std::strlen(text));
    for (u32 offset = 0; offset < length;) {
        u32 code = 0;
        const u32 read = UTF8::Decode(text + offset, length - offset, &code);
        // A zero read would leave the offset where it is and loop forever, so it ends the text;
        // what was drawn stays.
        if (read == 0)
            break;
        offset += read;
        if (FT_Load_Char(ftFace, code, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot slot = ftFace->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // Only top-down 8-bit coverage can be copied below. Other bitmaps leave a gap as wide as
        // their advance.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < 0) {
            pen += i32(slot->advance.x >> 6);
            continue;
        }
        const i32 left = pen + slot->bitmap_left;
        // bitmap_top counts upwards from the baseline: baseline 20 and top 12 put the first row at
        // 8.
        const i32 firstRow = baseline - slot->bitmap_top;
        for (u32 r = 0; r < bitmap.rows; ++r) {
            const i32 row = firstRow + i32(r);
            if (row < 0 || row >= i32(context->height))
                continue;
            const u8* source = bitmap.buffer + i64(r) * bitmap.pitch;
            u8* target = context->pixels + u64(row) * context->width;
            for (u32 c = 0; c < bitmap.width; ++c) {
                const i32 column = left + i32(c);
                if (column < 0 || column >= i32(context->width))
                    continue;
                // The larger coverage wins, so a glyph's faint edge does not dim a neighbour it
                // overlaps: 90 over 200 stays 200.
                if (source[c] > target[column])
                    target[column] = source[c];
            }
        }
        // Advances are in 64ths of a pixel and the fraction is dropped: 650 moves the pen 10
        // pixels.
        pen += i32(slot->advance.x >> 6);
    }
    return true;
}

void SystemFont::Release(SystemFont* font)
{
    if (font == nullptr)
        return;
    FT_Done_Face(static_cast<FT_Face>(font->face));
    Memory::Free(font, true);
    ReleaseLibrary();
}

void SystemFont::ShutdownLookup()
{
    if (lookupStarted && openFonts == 0) {
        FcFini();
        lookupStarted = false;
    }
}

void SystemFont::ReleaseContext(GrayContext* context)
{
    // Frees the context alone; the pixels remain the caller's.
    if (context != nullptr)
        Memory::Free(context, true);
}

} // namespace Corvane::EngineCore
