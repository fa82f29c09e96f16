/*
 * Builds the bytes of a resource file and puts them on disk. A whole file is a length-prefixed
 * tag, a version byte and the body as given; path building and writing are separate steps that the
 * caller combines.
 */
#include "ResourceWriter.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace Corvane::Tools {

void ResourceWriter::AppendU32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void ResourceWriter::AppendString(std::string& out, std::string_view text)
{
    // The length counts bytes and no terminator follows: "QvX" becomes 03 00 00 00 and three
    // characters.
    AppendU32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

std::string ResourceWriter::Header(std::string_view tag, std::uint8_t version)
{
    std::string out;
    AppendString(out, tag);
    out.push_back(static_cast<char>(version));
    return out;
}

std::string ResourceWriter::File(std::string_view tag, std::uint8_t version, std::string_view body)
{
    std::string out = Header(tag, version);
    out.append(body);
    return out;
}

// Only the slash before "Resources/" comes from the name; dataFolder and typeFolder must bring
// their own. "data/", "T/", "a/b" and "x" give "data/a/Resources/T/b.x".
std::string ResourceWriter::ResourcePath(const std::string& dataFolder, std::string_view typeFolder,
                                         std::string_view name, std::string_view extension)
{
    std::string_view directory;
    std::string_view base = name;
    std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) {
        directory = name.substr(0, slash + 1);
        // When nothing follows the last slash, base stays the whole name instead of becoming
        // empty.
        if (slash + 1 < name.size())
            base = name.substr(slash + 1);
    }
    std::string path = dataFolder;
    path.append(directory).append("Resources/").append(typeFolder).append(base);
    path.append(".").append(extension);
    return path;
}

bool ResourceWriter::WriteFile(const std::string& path, std::string_view bytes)
{
    std::error_code error;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent, hence no folder to create.
    if (!parent.empty())
        std::filesystem::create_directories(parent, error);
    if (error)
        return false;
    // Replaces existing content. A failed open sets the stream's fail state, which the return
    // value reports.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace Corvane::Tools
