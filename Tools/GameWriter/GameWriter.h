#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Corvane::Tools {

// Writes game files (".gam"). The engine only reads them; tests and the demo's build make
// theirs here. Every format version from 0 to 255 can be written: the fields a version does
// not carry are left out, and versions above the newest are written in the newest layout
// (the engine reads such files after a warning).
class GameWriter {
public:
    static constexpr std::uint8_t kNewestVersion = 18;

    // A default-environment value, in the engine's stored form of script values.
    struct Variable {
        enum Type : std::uint8_t {
            kNil = 0,
            kNumber = 1,
            kString = 2,
            kBoolean = 3,
            kTable = 4,
            kObject = 5,
            kHashtable = 6,
            kXML = 7,
        };
        Type type = kNil;
        float number = 0.0f;
        bool boolean = false;
        // String value, or XML text / XML template name.
        std::string text;
        std::vector<Variable> items;
    };

    struct Scene {
        std::string name;
        std::uint32_t kind = 0;
    };

    struct Resource {
        std::uint8_t type = 0;
        std::string name;
    };

    struct ShaderInfo {
        std::uint8_t a = 0;
        std::uint8_t b = 0;
        std::uint64_t value = 0;
    };

    struct ShaderLink {
        std::uint8_t kind = 0;
        std::uint64_t key[2] = {0, 0};
    };

    struct Game {
        std::string tag = "QvX";
        std::uint8_t version = kNewestVersion;
        std::uint32_t identifier = 0;
        std::string identifierText;
        std::uint8_t identifierByte = 0;
        std::vector<std::string> aiModels;
        // The string that files of version 3 and below carry after the AI models.
        std::string legacyText;
        std::string mainObjectModel;
        std::string cameraObjectModel;
        std::vector<Scene> scenes;
        std::vector<Resource> resources;
        std::vector<std::string> models;
        std::vector<std::pair<std::string, Variable>> environment;
        // Values of the options a game file stores; the others keep their defaults.
        std::map<std::uint32_t, std::uint32_t> options;
        // Bytes of the section that readers skip whole.
        std::string skippedSection;
        std::vector<std::string> plugins;
        std::vector<ShaderInfo> shaderInfos;
        std::vector<ShaderLink> shaderLinks;
    };

    // The option ids a game file stores, in file order; the last two from version 14 on.
    static const std::vector<std::uint32_t>& StoredOptions();
    static bool IsStoredOption(std::uint32_t id);
    // The engine's default of a stored option (float options as their bits).
    static std::uint32_t DefaultOptionValue(std::uint32_t id);

    static std::string Write(const Game& game);
    // Writes the file, creating the missing folders of the path. False on any failure.
    static bool WriteFile(const Game& game, const std::string& path);

    static void AppendU8(std::string& out, std::uint8_t value);
    static void AppendU32(std::string& out, std::uint32_t value);
    static void AppendFloat(std::string& out, float value);
    static void AppendString(std::string& out, const std::string& text);
    // A section: u32 byte size, then the content.
    static void AppendSection(std::string& out, const std::string& content);
    static void AppendVariable(std::string& out, const Variable& value);
};

} // namespace Corvane::Tools
