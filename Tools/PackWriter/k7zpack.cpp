// k7zpack [--version N] [--compression none|zlib|lzma|nrv2b] OUT.zpq FOLDER
// Packs every regular file under FOLDER, named by its path relative to FOLDER with "/".

#include "PackWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: k7zpack [--version N] [--compression none|zlib|lzma|nrv2b] OUT.zpq FOLDER\n");
    return 2;
}

bool ReadWhole(const std::filesystem::path& path, std::vector<std::uint8_t>& out)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return false;
    out.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return !stream.bad();
}

} // namespace

int main(int argc, char** argv)
{
    using Corvane::Tools::PackWriter;
    PackWriter::Options options;
    std::string compression = "zlib";
    bool versionGiven = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--version" && i + 1 < argc) {
            char* end = nullptr;
            const long version = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || version < 0 || version > 15)
                return Usage();
            options.version = static_cast<std::uint8_t>(version);
            versionGiven = true;
        } else if (argument == "--compression" && i + 1 < argc) {
            compression = argv[++i];
        } else if (argument.rfind("--", 0) == 0) {
            return Usage();
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2)
        return Usage();

    bool compress = true;
    if (compression == "none") {
        compress = false;
    } else if (compression == "lzma") {
        options.method = PackWriter::Method::LZMA;
    } else if (compression == "nrv2b") {
        if (!versionGiven)
            options.version = 2;
        if (options.version > 2) {
            std::fprintf(stderr, "k7zpack: NRV2B data needs version 0 to 2\n");
            return 2;
        }
    } else if (compression != "zlib") {
        return Usage();
    }
    if (compress && compression != "nrv2b" && options.version <= 2) {
        std::fprintf(stderr, "k7zpack: versions 0 to 2 hold NRV2B data only\n");
        return 2;
    }
    if (!compress && options.version < 4) {
        std::fprintf(stderr, "k7zpack: uncompressed entries need version 4 or later\n");
        return 2;
    }

    const std::filesystem::path root = positional[1];
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file())
            files.push_back(it->path());
    if (error) {
        std::fprintf(stderr, "k7zpack: cannot list %s: %s\n", root.c_str(), error.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());

    PackWriter writer(options);
    for (const auto& file : files) {
        std::vector<std::uint8_t> contents;
        if (!ReadWhole(file, contents)) {
            std::fprintf(stderr, "k7zpack: cannot read %s\n", file.c_str());
            return 1;
        }
        writer.AddFile(file.lexically_relative(root).generic_string(), std::move(contents), compress);
    }
    if (!writer.Write(positional[0])) {
        std::fprintf(stderr, "k7zpack: cannot write %s\n", positional[0].c_str());
        return 1;
    }
    std::printf("k7zpack: %zu files written to %s\n", files.size(), positional[0].c_str());
    return 0;
}
