/*
 * Turns the text form of a game into a GameWriter::Game, one statement at a time. Parse cuts the
 * text into lines, skips blank and comment lines and passes the rest to a single Parser, which
 * picks a handler by the first word. The handlers take words off a Line from left to right, check
 * their ranges and then store into the caller's Game. The Parser lives for the whole text because
 * a table variable stays open for the item lines after it. The first refused line ends the
 * reading, with a message built from its number, its text and the expected form.
 */
#include "GameDescription.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace Corvane::Tools {

namespace {

// A cursor over one line: Word and Rest both start at position and move it on, so they must be
// called in the order the fields stand in the text. For "scene 0 Main Hall", two Word calls give
// "scene" and "0", then Rest gives "Main Hall".
struct Line {
    std::string text;
    size_t position = 0;

    // The next word, or empty at the end.
    std::string Word()
    {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t'))
            ++position;
        size_t start = position;
        while (position < text.size() && text[position] != ' ' && text[position] != '\t')
            ++position;
        // At the end of the line start equals text.size(), which substr accepts, so the result is
        // an empty word and no exception.
        return text.substr(start, position - start);
    }
    // Everything left after the separators.
    std::string Rest()
    {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t'))
            ++position;
        std::string rest = text.substr(position);
        position = text.size();
        // std::getline leaves the '\r' of a CRLF line in place, so it is cut here together with
        // trailing blanks. A NAME or TEXT therefore cannot end in a space or tab.
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
            rest.pop_back();
        return rest;
    }
};

// Base 0 lets strtoull choose by prefix: "0x1F" gives 31 and "010" gives 8. With limit 255, "256"
// parses but is refused. On failure out keeps its old value.
bool ParseUnsigned(const std::string& word, std::uint64_t limit, std::uint64_t& out, int base = 0)
{
    // strtoull would accept a minus sign and wrap the value round, so a leading '-' is refused
    // first.
    if (word.empty() || word[0] == '-')
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so a value left from an
    // earlier call would refuse a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(word.c_str(), &end, base);
    if (errno != 0 || end == word.c_str() || *end != '\0' || value > limit)
        return false;
    out = value;
    return true;
}

bool ParseFloat(const std::string& word, float& out)
{
    // With an empty word strtof stops at the terminator, which the last test would take for
    // success.
    if (word.empty())
        return false;
    char* end = nullptr;
    out = std::strtof(word.c_str(), &end);
    return *end == '\0';
}

// Options are stored as 32 raw bits whatever their type. Option 24 keeps the bits of a float, so
// "1.0" becomes 0x3F800000; a negative option 10 keeps its two's complement, so "-1" becomes
// 0xFFFFFFFF.
bool ParseOptionValue(std::uint32_t id, const std::string& word, std::uint32_t& out)
{
    if (id == 24) {
        float value;
        if (!ParseFloat(word, value))
            return false;
        std::memcpy(&out, &value, sizeof(out));
        return true;
    }
    if (id == 10 && !word.empty() && word[0] == '-') {
        char* end = nullptr;
        long long value = std::strtoll(word.c_str(), &end, 10);
        // A number too low even for long long comes back as the lowest long long, so the range
        // test refuses it as well.
        if (*end != '\0' || value < INT32_MIN)
            return false;
        out = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
        return true;
    }
    std::uint64_t value;
    if (!ParseUnsigned(word, 0xFFFFFFFFu, value))
        return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

// Reads a type word and then its value, for both variable and item lines. The value is reset
// first, so fields that the type does not use hold their defaults.
bool ParseVariable(Line& line, GameWriter::Variable& value)
{
    using Variable = GameWriter::Variable;
    const std::string type = line.Word();
    value = Variable();
    if (type == "nil" || type == "object" || type == "hashtable" || type == "table") {
        value.type = type == "nil" ? Variable::kNil
                     : type == "object" ? Variable::kObject
                     : type == "hashtable" ? Variable::kHashtable
                                           : Variable::kTable;
        // These types carry no value, so text after them refuses the line.
        return line.Rest().empty();
    }
    if (type == "number") {
        value.type = Variable::kNumber;
        return ParseFloat(line.Rest(), value.number);
    }
    if (type == "boolean") {
        value.type = Variable::kBoolean;
        const std::string word = line.Rest();
        value.boolean = word == "true";
        return word == "true" || word == "false";
    }
    if (type == "string" || type == "xml") {
        value.type = type == "string" ? Variable::kString : Variable::kXML;
        // Unlike a number or boolean, a text may be empty, so this form is not refused.
        value.text = line.Rest();
        return true;
    }
    return false;
}

// The first 16 characters become key[0] and the last 16 key[1], most significant digit first: a
// second half of "00000000000000FF" gives 255. The key is written after both halves parse, so a
// refused word leaves it unchanged.
bool ParseShaderKey(const std::string& word, std::uint64_t key[2])
{
    if (word.size() != 32)
        return false;
    std::uint64_t halves[2];
    for (int i = 0; i < 2; ++i)
        if (!ParseUnsigned(word.substr(16 * i, 16), UINT64_MAX, halves[i], 16))
            return false;
    key[0] = halves[0];
    key[1] = halves[1];
    return true;
}

// Applies statements to a Game that it refers to but does not own, so the Game must outlive it.
// List statements append, while single values and options overwrite what an earlier line set.
class Parser {
public:
    explicit Parser(GameWriter::Game& target) : game(target) {}

    // Why the last statement was refused, when there is more to say than that it was.
    std::string reason;

    bool Statement(Line& line)
    {
        const std::string keyword = line.Word();
        if (keyword == "item")
            return Item(line);
        // Item is handled above this line so that it leaves the table open; another keyword closes
        // it. After "variable T table", "item number 1" and "model M", a further item is refused.
        // Blank and comment lines never get here, so they may stand between items.
        currentTable = -1;
        if (keyword == "version")
            return Number(line, 255, [&](std::uint64_t v) { game.version = static_cast<std::uint8_t>(v); });
        if (keyword == "tag") {
            game.tag = line.Rest();
            return game.tag == "QvX" || game.tag == "QvI" || game.tag == "QvP";
        }
        if (keyword == "identifier")
            return Number(line, 0xFFFFFFFFu, [&](std::uint64_t v) { game.identifier = static_cast<std::uint32_t>(v); });
        if (keyword == "aimodel")
            return Name(line, game.aiModels);
        // The comma expression assigns and then yields true, so an empty name is accepted and
        // clears the field.
        if (keyword == "mainobjectmodel")
            return (game.mainObjectModel = line.Rest(), true);
        if (keyword == "cameraobjectmodel")
            return (game.cameraObjectModel = line.Rest(), true);
        if (keyword == "model")
            return Name(line, game.models);
        if (keyword == "plugin")
            return Name(line, game.plugins);
        if (keyword == "scene")
            return Scene(line);
        if (keyword == "resource")
            return Resource(line);
        if (keyword == "variable")
            return VariableStatement(line);
        if (keyword == "option")
            return Option(line);
        if (keyword == "shaderinfo")
            return ShaderInfo(line);
        if (keyword == "shaderlink")
            return ShaderLink(line);
        return false;
    }

private:
    // Calls store after the range check has passed, so with a limit that fits the field the
    // narrowing cast in the callback loses nothing.
    template <typename Store>
    bool Number(Line& line, std::uint64_t limit, Store store)
    {
        std::uint64_t value;
        if (!ParseUnsigned(line.Rest(), limit, value))
            return false;
        store(value);
        return true;
    }

    bool Name(Line& line, std::vector<std::string>& list)
    {
        const std::string name = line.Rest();
        if (name.empty())
            return (reason = "the statement needs a name", false);
        list.push_back(name);
        return true;
    }

    bool Scene(Line& line)
    {
        std::uint64_t kind;
        if (!ParseUnsigned(line.Word(), 0xFFFFFFFFu, kind))
            return false;
        const std::string name = line.Rest();
        if (name.empty())
            return (reason = "a scene needs a name after its kind", false);
        game.scenes.push_back({name, static_cast<std::uint32_t>(kind)});
        return true;
    }

    bool Resource(Line& line)
    {
        std::uint64_t type;
        if (!ParseUnsigned(line.Word(), 255, type))
            return false;
        // Unlike a scene or a model, a resource may have an empty name.
        game.resources.push_back({static_cast<std::uint8_t>(type), line.Rest()});
        return true;
    }

    // The name is a single word because the type follows it. A repeated name is not merged: both
    // entries are kept in text order.
    bool VariableStatement(Line& line)
    {
        const std::string name = line.Word();
        GameWriter::Variable value;
        if (name.empty() || !ParseVariable(line, value))
            return false;
        game.environment.emplace_back(name, value);
        // The new entry is the last one, so the third variable, if a table, sets currentTable to
        // 2.
        if (value.type == GameWriter::Variable::kTable)
            currentTable = static_cast<long>(game.environment.size()) - 1;
        return true;
    }

    bool Item(Line& line)
    {
        GameWriter::Variable value;
        // An item needs an open table and cannot be a table itself, so the text form nests one
        // level deep.
        if (currentTable < 0 || !ParseVariable(line, value) || value.type == GameWriter::Variable::kTable)
            return false;
        game.environment[static_cast<size_t>(currentTable)].second.items.push_back(value);
        return true;
    }

    bool Option(Line& line)
    {
        std::uint64_t id;
        std::uint32_t value;
        // The tests run from left to right: the id is taken off the line and checked first,
        // because it decides how the rest is read. The limit of 95 also keeps the casts of id
        // lossless.
        if (!ParseUnsigned(line.Word(), 95, id) || !GameWriter::IsStoredOption(static_cast<std::uint32_t>(id)) ||
            !ParseOptionValue(static_cast<std::uint32_t>(id), line.Rest(), value))
            return false;
        game.options[static_cast<std::uint32_t>(id)] = value;
        return true;
    }

    bool ShaderInfo(Line& line)
    {
        std::uint64_t a, b, value;
        // The order of these calls is the order of the fields, and || keeps it: "1 2 0x1FF" gives
        // a = 1, b = 2 and value = 511.
        if (!ParseUnsigned(line.Word(), 255, a) || !ParseUnsigned(line.Word(), 255, b) ||
            !ParseUnsigned(line.Rest(), UINT64_MAX, value))
            return false;
        game.shaderInfos.push_back({static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), value});
        return true;
    }

    bool ShaderLink(Line& line)
    {
        std::uint64_t kind;
        GameWriter::ShaderLink link;
        if (!ParseUnsigned(line.Word(), 255, kind) || !ParseShaderKey(line.Rest(), link.key))
            return false;
        link.kind = static_cast<std::uint8_t>(kind);
        game.shaderLinks.push_back(link);
        return true;
    }

    GameWriter::Game& game;
    // Index in game.environment of the table that item lines fill, or -1 when none is open.
    long currentTable = -1;
};

// The form each statement takes, for the message of a line that does not read as it.
std::string ExpectedForm(const std::string& keyword)
{
    // The first column must match the keywords that Parser::Statement tests; a keyword absent here
    // is reported as unknown even if Statement handles it.
    static const char* const kForms[][2] = {
        {"version", "version N (0 to 255)"},
        {"tag", "tag QvX|QvI|QvP"},
        {"identifier", "identifier N (0 to 4294967295)"},
        {"aimodel", "aimodel NAME"},
        {"mainobjectmodel", "mainobjectmodel NAME"},
        {"cameraobjectmodel", "cameraobjectmodel NAME"},
        {"model", "model NAME"},
        {"plugin", "plugin NAME"},
        {"scene", "scene KIND NAME (KIND 0 for a plain scene)"},
        {"resource", "resource TYPE NAME (TYPE 0 to 255)"},
        {"variable", "variable NAME nil|object|hashtable|table, or variable NAME number N|boolean true|false|string "
                     "TEXT|xml TEXT"},
        {"item", "item TYPE [VALUE] after a \"variable NAME table\" line, TYPE as for variable but not table"},
        {"option", "option ID VALUE (ID 1, 4, 9 to 13, 16 to 21, 23 or 24)"},
        {"shaderinfo", "shaderinfo A B VALUE (A and B 0 to 255)"},
        {"shaderlink", "shaderlink KIND KEY (KEY 32 hex digits)"},
    };
    for (const auto& form : kForms)
        if (keyword == form[0])
            return std::string("expected ") + form[1];
    return "unknown statement '" + keyword + "' (docs/GameFiles.md lists the statements)";
}

} // namespace

// The game is filled in place and not cleared first: lists already in it grow, and after a false
// return it holds what the lines before the bad one stored.
bool GameDescription::Parse(const std::string& text, GameWriter::Game& game, std::string& error)
{
    Parser parser(game);
    std::istringstream stream(text);
    std::string raw;
    // The count goes up on skipped lines too, so the number in the message matches the line in a
    // text editor.
    for (unsigned number = 1; std::getline(stream, raw); ++number) {
        Line line{raw};
        // The first word is read through a second Line so that line still stands at its start when
        // Statement reads the keyword.
        std::string probe = Line{raw}.Word();
        if (probe.empty() || probe[0] == '#')
            continue;
        if (!parser.Statement(line)) {
            error = "line " + std::to_string(number) + ": cannot read \"" + raw + "\": " +
                    (parser.reason.empty() ? "" : parser.reason + ": ") + ExpectedForm(probe);
            return false;
        }
    }
    return true;
}

} // namespace Corvane::Tools
