/*
 * Builds a font body as a byte string: kind, script and flags first, then a part chosen by the
 * kind, then the scale from version 4 on.
 */
#include "FontWriter.h"

#include "ResourceWriter.h"

#include <cstring>

namespace Corvane::Tools {

std::string FontWriter::Body(const Font& font, std::uint8_t version)
{
    std::string out;
    // The kind takes the low byte and the script the next one: kind 1 with script 0xFF gives
    // 0x0000FF01.
    ResourceWriter::AppendU32(out, std::uint32_t(font.kind) | std::uint32_t(font.script) << 8);
    ResourceWriter::AppendU32(out, font.flags);
    if (font.kind == 3) {
        if (version >= 3) {
            // Low byte first: 512 goes out as 00 02.
            out.push_back(static_cast<char>(font.pageSize & 0xFF));
            out.push_back(static_cast<char>(font.pageSize >> 8));
        }
        if ((font.flags & 1) != 0) {
            ResourceWriter::AppendString(out, font.systemFontNames);
        } else {
            ResourceWriter::AppendU32(out, static_cast<std::uint32_t>(font.fontData.size()));
            out.append(font.fontData);
        }
    } else if (font.kind == 1 || font.kind == 2) {
        ResourceWriter::AppendString(out, font.texture);
        if (version >= 2)
            out.append(reinterpret_cast<const char*>(font.widths.data()), font.widths.size());
    }
    if (version >= 4) {
        std::uint32_t bits = 0;
        // Keeps the float's exact bits: 1.0f becomes 0x3F800000.
        std::memcpy(&bits, &font.scale, sizeof(bits));
        ResourceWriter::AppendU32(out, bits);
    }
    return out;
}

} // namespace Corvane::Tools
