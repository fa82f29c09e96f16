// Writes a dynamic font of the demo from a TrueType file:
//   demo_font_builder DATA_FOLDER NAME TTF_FILE
// The font lands under DATA_FOLDER as Resources/Fonts/NAME.fnt, where the pack is made from, and
// carries the whole TrueType file, so that the player renders its glyphs at whatever size a HUD
// text asks for.

#include "BuilderCommandLine.h"
#include "FontWriter.h"
#include "ResourceWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr const char* kUsage = "usage: demo_font_builder DATA_FOLDER NAME TTF_FILE\n";

int Help()
{
    std::fputs(kUsage, stdout);
    std::fputs("Writes DATA_FOLDER/Resources/Fonts/NAME.fnt, a dynamic font holding TTF_FILE, which a HUD\n"
               "text names as NAME.\n"
               "\n"
               "options:\n"
               "  -h, --help  show this help\n",
               stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    using Corvane::Tools::FontWriter;
    using Corvane::Tools::ResourceWriter;
    const Corvane::Demo::BuilderCommandLine commandLine{"demo_font_builder", kUsage,
                                                       "DATA_FOLDER, NAME and TTF_FILE", 3, Help};
    if (const int status = commandLine.Check(argc, argv); status >= 0)
        return status;
    std::error_code error;
    if (std::filesystem::is_directory(argv[3], error)) {
        std::fprintf(stderr, "demo_font_builder: cannot read %s: it is a folder\n", argv[3]);
        return 1;
    }
    std::ifstream in(argv[3], std::ios::binary);
    FontWriter::Font font;
    font.kind = 3;
    font.pageSize = 256;
    if (in)
        font.fontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (font.fontData.empty()) {
        std::fprintf(stderr, "demo_font_builder: cannot read %s: %s\n", argv[3],
                     in ? "it is empty" : std::strerror(errno));
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Resources" / "Fonts";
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
