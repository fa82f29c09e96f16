#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Corvane::Tools {

// Writes resource files for test fixtures: the common header (u32 tag length, the tag
// characters, u8 format version) and a body. Any tag can be written, so that fixtures can
// also hold the headers a reader must refuse.
class ResourceWriter {
public:
    // The engine's three tags, by header variant.
    static constexpr std::string_view kTagQvX = "QvX";
    static constexpr std::string_view kTagQvI = "QvI";
    static constexpr std::string_view kTagQvP = "QvP";

    static std::string Header(std::string_view tag, std::uint8_t version);
    static std::string File(std::string_view tag, std::uint8_t version, std::string_view body);

    // Little-endian pieces of a body, as the engine's typed files store them.
    static void AppendU32(std::string& out, std::uint32_t value);
    static void AppendString(std::string& out, std::string_view text);

    // dataFolder + directory of the name + "Resources/" + typeFolder + base name + "." + extension:
    // where the engine looks for a resource of that name.
    static std::string ResourcePath(const std::string& dataFolder, std::string_view typeFolder, std::string_view name,
                                    std::string_view extension);

    // Writes the bytes, creating the missing folders of the path. False on any failure.
    static bool WriteFile(const std::string& path, std::string_view bytes);
};

} // namespace Corvane::Tools
