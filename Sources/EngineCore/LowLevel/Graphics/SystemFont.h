#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The platform font of dynamic fonts that carry no font file: a system font found by family
// name through fontconfig and drawn by FreeType, one text at a time, into an 8-bit gray bitmap
// whose origin is its top-left corner (white on black: each byte is the coverage).
class SystemFont {
public:
    // An 8-bit gray bitmap owned by the caller, drawn into by DrawText.
    struct GrayContext {
        u32 width;
        u32 height;
        u8* pixels;
    };

    // The best system font for the family name at `size` points (pixels per em); null when
    // there is none. The name is only ever a family value: it is never read as a pattern.
    static SystemFont* Create(const char* familyName, f32 size);
    static GrayContext* CreateGrayContext(u32 width, u32 height, u8* pixels);
    // Draws UTF-8 text with its top-left corner at (x, y - max(text height - height - 2, 0)),
    // the text height being the font's line height. False without font or context.
    static bool DrawText(const char* text, f32 x, f32 y, f32 width, f32 height, SystemFont* font,
                         GrayContext* context);
    static void Release(SystemFont* font);
    static void ReleaseContext(GrayContext* context);
    // Gives back what the font lookup keeps for the process; called at engine shutdown, when no
    // system font is open any more.
    static void ShutdownLookup();

    // The file the family name resolved to (for the log and the tests).
    const char* GetFilePath() const { return filePath; }
    f32 GetLineHeight() const;

private:
    void* face = nullptr;
    char filePath[1024] = {};
};

} // namespace Corvane::EngineCore
