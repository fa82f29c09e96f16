#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Corvane::Tools {

// Writes the bodies of font files at every version the engine reads (1 to 4), so that tests can
// hold the older files a player still meets. Put a body behind ResourceWriter::Header to make a
// whole file.
class FontWriter {
public:
    struct Font {
        std::uint8_t kind = 1;          // 1 texture, 2 digits, 3 dynamic
        std::uint8_t script = 0xFF;     // character set of a texture font, 0xFF none
        std::uint32_t flags = 0;        // bit 0: system font (kind 3)
        std::uint16_t pageSize = 512;   // kind 3, version 3 and later
        std::string systemFontNames;    // kind 3 with flag bit 0
        std::string fontData;           // kind 3 without flag bit 0
        std::string texture;            // kinds 1 and 2
        std::array<std::uint8_t, 256> widths = Full(); // kinds 1 and 2, version 2 and later
        float scale = 1.0f;             // version 4
    };

    static std::string Body(const Font& font, std::uint8_t version);

private:
    static std::array<std::uint8_t, 256> Full()
    {
        std::array<std::uint8_t, 256> all{};
        all.fill(255);
        return all;
    }
};

} // namespace Corvane::Tools
