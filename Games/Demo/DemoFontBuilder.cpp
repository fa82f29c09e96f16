// Writes a dynamic font of the demo from a TrueType file:
//   demo_font_builder DATA_FOLDER NAME TTF_FILE
// The font lands under DATA_FOLDER as Resources/Fonts/NAME.fnt, where the pack is made from, and
// carries the whole TrueType file, so that the player renders its glyphs at whatever size a HUD
// text asks for.

#include "FontWriter.h"
#include "ResourceWriter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    using Corvane::Tools::FontWriter;
    using Corvane::Tools::ResourceWriter;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs("usage: demo_font_builder DATA_FOLDER NAME TTF_FILE\n"
                   "Writes DATA_FOLDER/Resources/Fonts/NAME.fnt, a dynamic font holding TTF_FILE.\n",
                   stdout);
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: demo_font_builder DATA_FOLDER NAME TTF_FILE\n");
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    FontWriter::Font font;
    font.kind = 3;
    font.pageSize = 256;
    if (in)
        font.fontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (font.fontData.empty()) {
        std::fprintf(stderr, "demo_font_builder: cannot read %s\n", argv[3]);
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Resources" / "Fonts";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = (folder / (std::string(argv[2]) + ".fnt")).string();
    constexpr std::uint8_t kVersion = 4;
    if (!ResourceWriter::WriteFile(path, ResourceWriter::File(ResourceWriter::kTagQvX, kVersion,
                                                              FontWriter::Body(font, kVersion)))) {
        std::fprintf(stderr, "demo_font_builder: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
