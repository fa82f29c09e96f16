/*
 * Lays out a Game as the bytes of a game file. Write goes through the fields in file order and
 * lets the version decide which are present and where the identifier stands. The parts that carry
 * a byte size are first built in a string of their own by the ...Section helpers, then added
 * through AppendSection. The Append functions underneath add to the end of the string they are
 * given, so the order of the calls is the file layout. WriteFile puts the finished bytes on disk.
 */
#include "GameWriter.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace Corvane::Tools {

namespace {

// The bounds that Write and its helpers test, each inclusive. From this version on the identifier
// block follows the version byte; versions 11 to 15 have it after the skipped section.
constexpr std::uint8_t kFirstVersionWithIdentifierFirst = 16;
constexpr std::uint8_t kFirstVersionWithAIModelList = 8;
// Version 3 is also the first with object models, so it carries both the legacy text and the
// models.
constexpr std::uint8_t kLastVersionWithLegacyText = 3;
constexpr std::uint8_t kFirstVersionWithObjectModels = 3;
constexpr std::uint8_t kFirstVersionWithSceneKinds = 10;
constexpr std::uint8_t kFirstVersionWithResources = 5;
constexpr std::uint8_t kFirstVersionWithModels = 7;
constexpr std::uint8_t kFirstVersionWithEnvironment = 9;
constexpr std::uint8_t kFirstVersionWithOptions = 12;
constexpr std::uint8_t kFirstVersionWithTextureOptions = 14;
constexpr std::uint8_t kFirstVersionWithSkippedSection = 6;
constexpr std::uint8_t kFirstVersionWithIdentifier = 11;
constexpr std::uint8_t kFirstVersionWithIdentifierText = 13;
constexpr std::uint8_t kFirstVersionWithPlugins = 15;
constexpr std::uint8_t kFirstVersionWithShaderInfos = 17;
constexpr std::uint8_t kFirstVersionWithShaderLinks = 18;

// Write calls this at one of two places, depending on the version, and never at both. Versions 11
// and 12 get the number alone; the text and the byte join it from 13 on.
void AppendIdentifierBlock(std::string& out, const GameWriter::Game& game, std::uint8_t version)
{
    GameWriter::AppendU32(out, game.identifier);
    if (version >= kFirstVersionWithIdentifierText) {
        GameWriter::AppendString(out, game.identifierText);
        GameWriter::AppendU8(out, game.identifierByte);
    }
}

void AppendAIModels(std::string& out, const GameWriter::Game& game, std::uint8_t version)
{
    if (version < kFirstVersionWithAIModelList) {
        // The old layout has room for one name and no count, so models after the first are left
        // out and an empty list becomes an empty string.
        GameWriter::AppendString(out, game.aiModels.empty() ? std::string() : game.aiModels.front());
        return;
    }
    GameWriter::AppendU32(out, static_cast<std::uint32_t>(game.aiModels.size()));
    for (const std::string& name : game.aiModels)
        GameWriter::AppendString(out, name);
}

void AppendScenes(std::string& out, const GameWriter::Game& game, std::uint8_t version)
{
    GameWriter::AppendU32(out, static_cast<std::uint32_t>(game.scenes.size()));
    for (const GameWriter::Scene& scene : game.scenes) {
        GameWriter::AppendString(out, scene.name);
        // Below version 10 the kind is dropped and a scene is its name alone.
        if (version >= kFirstVersionWithSceneKinds)
            GameWriter::AppendU32(out, scene.kind);
    }
}

// Returns the content without its size, which AppendSection adds in Write. An empty environment
// still has its count, so the section is then a size of 4 followed by four zero bytes.
std::string EnvironmentSection(const GameWriter::Game& game)
{
    std::string content;
    GameWriter::AppendU32(content, static_cast<std::uint32_t>(game.environment.size()));
    for (const auto& [name, value] : game.environment) {
        GameWriter::AppendString(content, name);
        GameWriter::AppendVariable(content, value);
    }
    return content;
}

// Neither ids nor a count are written: a value is known by its position alone. Each stored id must
// therefore yield a value, set or default, in the order of StoredOptions. That makes 13 values (52
// bytes) in versions 12 and 13, and 15 values (60 bytes) from 14 on.
std::string OptionsSection(const GameWriter::Game& game, std::uint8_t version)
{
    std::string content;
    for (std::uint32_t id : GameWriter::StoredOptions()) {
        if ((id == 23 || id == 24) && version < kFirstVersionWithTextureOptions)
            continue;
        auto found = game.options.find(id);
        GameWriter::AppendU32(content, found != game.options.end() ? found->second : GameWriter::DefaultOptionValue(id));
    }
    return content;
}

std::string PluginsSection(const GameWriter::Game& game)
{
    std::string content;
    GameWriter::AppendU32(content, static_cast<std::uint32_t>(game.plugins.size()));
    for (const std::string& name : game.plugins)
        GameWriter::AppendString(content, name);
    return content;
}

std::string ShadersSection(const GameWriter::Game& game, std::uint8_t version)
{
    std::string content;
    GameWriter::AppendU32(content, static_cast<std::uint32_t>(game.shaderInfos.size()));
    for (const GameWriter::ShaderInfo& info : game.shaderInfos) {
        GameWriter::AppendU8(content, info.a);
        GameWriter::AppendU8(content, info.b);
        // A 64-bit value goes out as its high half and then its low half, each little-endian,
        // which is not the order of a little-endian 64-bit number: 0x0000000100000002 becomes 01
        // 00 00 00 02 00 00 00.
        GameWriter::AppendU32(content, static_cast<std::uint32_t>(info.value >> 32));
        GameWriter::AppendU32(content, static_cast<std::uint32_t>(info.value));
    }
    // Version 17 ends the section after the infos, without even a zero count for the links.
    if (version < kFirstVersionWithShaderLinks)
        return content;
    GameWriter::AppendU32(content, static_cast<std::uint32_t>(game.shaderLinks.size()));
    for (const GameWriter::ShaderLink& link : game.shaderLinks) {
        GameWriter::AppendU8(content, link.kind);
        // key[0] comes before key[1], each split like the info value above, for 16 bytes per key.
        for (std::uint64_t half : link.key) {
            GameWriter::AppendU32(content, static_cast<std::uint32_t>(half >> 32));
            GameWriter::AppendU32(content, static_cast<std::uint32_t>(half));
        }
    }
    return content;
}

} // namespace

const std::vector<std::uint32_t>& GameWriter::StoredOptions()
{
    // This order is the file layout of the options section, so moving or inserting an id shifts
    // the values after it. The same list decides which ids the option statement accepts.
    static const std::vector<std::uint32_t> ids = {1, 4, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 23, 24};
    return ids;
}

bool GameWriter::IsStoredOption(std::uint32_t id)
{
    for (std::uint32_t stored : StoredOptions())
        if (stored == id)
            return true;
    return false;
}

std::uint32_t GameWriter::DefaultOptionValue(std::uint32_t id)
{
    switch (id) {
    case 1: return 1;
    case 10: return 1;
    case 11: return 2;
    case 16: return 4;
    case 17: return 1024;
    case 18: return 1;
    case 21: return 1;
    case 23: return 1;
    // Zero also serves option 24, since the bits of 0.0f are all zero.
    default: return 0;
    }
}

// The order of these steps is the format itself. A version 5 file, for example, holds the tag, the
// version, one AI model name, the two object models, the scenes without kinds and the resources,
// and then ends.
std::string GameWriter::Write(const Game& game)
{
    const std::uint8_t version = game.version;
    std::string out;
    AppendString(out, game.tag);
    AppendU8(out, version);
    if (version >= kFirstVersionWithIdentifierFirst)
        AppendIdentifierBlock(out, game, version);
    AppendAIModels(out, game, version);
    if (version <= kLastVersionWithLegacyText)
        AppendString(out, game.legacyText);
    if (version >= kFirstVersionWithObjectModels) {
        AppendString(out, game.mainObjectModel);
        AppendString(out, game.cameraObjectModel);
    }
    AppendScenes(out, game, version);
    if (version >= kFirstVersionWithResources) {
        AppendU32(out, static_cast<std::uint32_t>(game.resources.size()));
        for (const Resource& resource : game.resources) {
            AppendU8(out, resource.type);
            AppendString(out, resource.name);
        }
    }
    if (version >= kFirstVersionWithModels) {
        AppendU32(out, static_cast<std::uint32_t>(game.models.size()));
        for (const std::string& name : game.models)
            AppendString(out, name);
    }
    if (version >= kFirstVersionWithEnvironment)
        AppendSection(out, EnvironmentSection(game));
    if (version >= kFirstVersionWithOptions)
        AppendSection(out, OptionsSection(game, version));
    // This section came before the environment and the options, so versions 6 to 8 have it without
    // them. An empty one is still written, as a size of zero.
    if (version >= kFirstVersionWithSkippedSection)
        AppendSection(out, game.skippedSection);
    // The upper bound keeps the block from being written twice, since from version 16 on it
    // already stands near the start.
    if (version >= kFirstVersionWithIdentifier && version < kFirstVersionWithIdentifierFirst)
        AppendIdentifierBlock(out, game, version);
    if (version >= kFirstVersionWithPlugins)
        AppendSection(out, PluginsSection(game));
    if (version >= kFirstVersionWithShaderInfos)
        AppendSection(out, ShadersSection(game, version));
    return out;
}

bool GameWriter::WriteFile(const Game& game, const std::string& path)
{
    std::error_code error;
    std::filesystem::path target(path);
    // A bare file name has no parent, so there is no folder to create. The error is not examined
    // here: if the folder is still missing, opening the file fails and gives false.
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), error);
    std::ofstream stream(target, std::ios::binary | std::ios::trunc);
    if (!stream)
        return false;
    const std::string bytes = Write(game);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a failure at that point shows up in the stream state
    // only afterwards; testing before the close would miss it.
    stream.close();
    return !stream.fail();
}

void GameWriter::AppendU8(std::string& out, std::uint8_t value)
{
    out.push_back(static_cast<char>(value));
}

// Shifting makes the bytes little-endian on any host: 0x12345678 becomes 78 56 34 12.
void GameWriter::AppendU32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void GameWriter::AppendFloat(std::string& out, float value)
{
    std::uint32_t bits;
    // Copies the bits without converting the number, so 1.0f goes out as 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof(bits));
    AppendU32(out, bits);
}

// The length counts bytes and no terminator follows: "QvX" becomes 03 00 00 00 51 76 58.
void GameWriter::AppendString(std::string& out, const std::string& text)
{
    AppendU32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

void GameWriter::AppendSection(std::string& out, const std::string& content)
{
    AppendU32(out, static_cast<std::uint32_t>(content.size()));
    out += content;
}

// Writes the type byte, then a payload whose form depends on it. The number 1.0 becomes 01 00 00
// 80 3F, while nil, object and hashtable are the type byte alone.
void GameWriter::AppendVariable(std::string& out, const Variable& value)
{
    AppendU8(out, value.type);
    switch (value.type) {
    case Variable::kNumber:
        AppendFloat(out, value.number);
        break;
    case Variable::kString:
    case Variable::kXML:
        AppendString(out, value.text);
        break;
    case Variable::kBoolean:
        AppendU8(out, value.boolean ? 1 : 0);
        break;
    case Variable::kTable:
        AppendU32(out, static_cast<std::uint32_t>(value.items.size()));
        for (const Variable& item : value.items) {
            // The size of an element stands before its bytes, so the element is built apart first.
            // The call is recursive, so a table inside a table works here. A table holding just
            // true becomes 04, count 01 00 00 00, size 02 00 00 00, then 03 01.
            std::string element;
            AppendVariable(element, item);
            AppendSection(out, element);
        }
        break;
    default:
        break;
    }
}

} // namespace Corvane::Tools
