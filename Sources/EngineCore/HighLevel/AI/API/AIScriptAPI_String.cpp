#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/LuaScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptValueRules.h"
#include "EngineCore/LowLevel/Core/Base64.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Core/SHA1.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringCodings.h"
#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"
#include "Lua50/lua50lib.h"

#include <cstdio>
#include <string>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(string, CORVANE_SCRIPT_PACKAGE_STRING)

// A text argument up to its first NUL: null (length 0) when the value is no string and no number.
const char* Text(const ScriptFrame& frame, u32 position, u32& length)
{
    length = 0;
    if (!frame.IsString(position))
        return nullptr;
    u32 stored = 0;
    const char* text = frame.ReadString(position, stored);
    if (text == nullptr)
        return nullptr;
    length = static_cast<u32>(strnlen(text, stored));
    return text;
}

String TextString(const ScriptFrame& frame, u32 position)
{
    u32 length = 0;
    const char* text = Text(frame, position, length);
    String result;
    if (length > 0)
        result.AppendBytes(length, text);
    return result;
}

int PushString(ScriptFrame& frame, const char* text, u32 length)
{
    frame.PushString(text, length);
    return 1;
}

int PushString(ScriptFrame& frame, const String& text)
{
    return PushString(frame, text.GetBuffer(), text.GetCharacterCount());
}

int PushString(ScriptFrame& frame, const std::string& text)
{
    return PushString(frame, text.data(), static_cast<u32>(text.size()));
}

int PushBoolean(ScriptFrame& frame, bool value)
{
    frame.PushBoolean(value);
    return 1;
}

int PushNumber(ScriptFrame& frame, f32 value)
{
    frame.PushNumber(value);
    return 1;
}

// Truncation toward zero: NaN gives 0 and the ends of the range saturate, so no cast of an
// out-of-range float ever happens.
i32 ToSigned(f32 value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<i32>(value);
}

u32 ToUnsigned(f32 value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return static_cast<u32>(value);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void Warn(const char* text) { LogBudget::GameWarning(LogCategory::Scripting, text); }

// Where a formatted text goes: counted (with the format's warnings), its first bytes kept in a
// short buffer while they fit, or written.
struct FormatSink {
    std::string* out;
    char* shortText = nullptr;
    u64 shortCapacity = 0;
    u64 size = 0;
    void Add(const char* bytes, u64 n)
    {
        if (out != nullptr)
            out->append(bytes, n);
        else if (n != 0 && size <= shortCapacity && n <= shortCapacity - size)
            std::memcpy(shortText + size, bytes, n);
        size += n;
    }
    void Add(char c) { Add(&c, 1); }
    void Warn(const char* text) const
    {
        if (out == nullptr)
            ::Corvane::EngineCore::Warn(text);
    }
};

// One conversion: the item's format (at most kMaxItemFormat characters) with the
// value at position, printed into at most kMaxItem bytes and appended.
void AppendItem(FormatSink& out, const ScriptFrame& frame, u32 position, const char* itemFormat, char conversion,
                bool hasPrecision)
{
    char item[AIScriptAPI_String::kMaxItem];
    int written = -1;
    switch (conversion) {
    case 'c':
    case 'd':
    case 'i': written = std::snprintf(item, sizeof(item), itemFormat, ToSigned(frame.ReadNumber(position))); break;
    case 'o':
    case 'u':
    case 'x':
    case 'X': written = std::snprintf(item, sizeof(item), itemFormat, ToUnsigned(frame.ReadNumber(position))); break;
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
        written = std::snprintf(item, sizeof(item), itemFormat, static_cast<double>(frame.ReadNumber(position)));
        break;
    case 's': {
        u32 length = 0;
        const char* text = Text(frame, position, length);
        if (text == nullptr)
            return;
        if (!hasPrecision && length >= 100) {
            out.Add(text, length); // long texts go whole: the width is ignored
            return;
        }
        written = std::snprintf(item, sizeof(item), itemFormat, text);
        break;
    }
    default: out.Warn("invalid option to `format'"); return;
    }
    if (written > 0)
        out.Add(item, static_cast<u32>(written) < sizeof(item) ? static_cast<u32>(written) : sizeof(item) - 1);
}

u32 CountCharacters(const char* text, u32 length, const char* set)
{
    u32 count = 0;
    while (count < length && text[count] != '\0' && std::strchr(set, text[count]) != nullptr)
        ++count;
    return count;
}

u32 CountDigits(const char* text, u32 length, u32 most)
{
    u32 count = 0;
    while (count < length && count < most && IsDigit(text[count]))
        ++count;
    return count;
}

String HexOf(u32 value)
{
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", value);
    return String(text);
}

int CallLua(ScriptFrame& frame, int (*function)(lua50_State*))
{
    LuaScriptFrame* lua = dynamic_cast<LuaScriptFrame*>(&frame);
    return lua != nullptr ? function(lua->GetState()) : 0;
}

// The largest text string.rep makes: past it the call fails with a script error instead of
// reaching for gigabytes (the script machine's strings stop at 2 GiB anyway).
constexpr unsigned long long kRepeatLimit = 256ull << 20;

int PushText(lua50_State* L)
{
    const std::string* text = static_cast<const std::string*>(lua50_touserdata(L, 1));
    lua50_pushlstring(L, text->data(), text->size());
    return 1;
}

struct Bytes {
    const char* data;
    size_t size;
};

Bytes BytesOf(const std::string& text) { return {text.data(), text.size()}; }
Bytes BytesOf(const String& text) { return {text.GetBuffer(), text.GetCharacterCount()}; }

int PushBytes(lua50_State* L)
{
    const Bytes* bytes = static_cast<const Bytes*>(lua50_touserdata(L, 1));
    lua50_pushlstring(L, bytes->data, bytes->size);
    return 1;
}

// The failure of a call whose result the game budget cannot hold (the budget logs the refusal):
// the script's "not enough memory", as when the script heap cannot hold a result; nil for a
// native caller. The error jumps over C++ destructors: the body holds nothing when it calls this.
int RefuseResult(ScriptFrame& frame)
{
    if (LuaScriptFrame* lua = dynamic_cast<LuaScriptFrame*>(&frame)) {
        lua50_pushstring(lua->GetState(), "not enough memory");
        return lua50_error(lua->GetState());
    }
    frame.PushNil();
    return 1;
}

// Takes bytes from the game budget for a result built outside the script heap, before it is
// built; the share gives them back when the result has been handed over.
bool TakeForResult(GameBudgetShare& share, u64 bytes) { return share.Take(bytes, "String result"); }

// Hands a result built outside the script heap to the script, then frees it and gives back its
// share. For the Lua frame the copy runs protected, so that a memory error there still frees both
// before it goes on (it would otherwise jump over their destructors).
template <typename Text>
int PushResult(ScriptFrame& frame, Text& text, GameBudgetShare& share)
{
    LuaScriptFrame* lua = dynamic_cast<LuaScriptFrame*>(&frame);
    if (lua == nullptr) {
        PushString(frame, text);
        text = Text();
        share.Give();
        return 1;
    }
    lua50_State* L = lua->GetState();
    Bytes bytes = BytesOf(text);
    lua50_pushcfunction(L, &PushBytes);
    lua50_pushlightuserdata(L, &bytes);
    const int status = lua50_pcall(L, 1, 1, 0);
    text = Text();
    share.Give();
    if (status == LUA50_ERRABORT)
        return 0; // the abort goes on as this returns
    if (status != 0)
        return lua50_error(L);
    return 1;
}

// string.rep with the library's arguments and errors, built in one buffer by doubling copies:
// the cost is that of the bytes made, however many repeats they take. The buffer is outside the
// script heap: the text must fit the heap's limit, and the game budget must hold it, before it is
// made (past either, "not enough memory"), and it is handed over in a protected call, so that a
// failure there still frees the buffer. A due quit gives the building up: "" is returned and the
// script ends as the call returns.
int Repeat(lua50_State* L)
{
    size_t length = 0;
    const char* text = lua50L_checklstring(L, 1, &length);
    const lua50_Number wanted = lua50L_checknumber(L, 2);
    // Truncated toward zero; negative counts and NaN repeat nothing.
    const unsigned long long count = wanted >= 1.0f ? (wanted < 4294967296.0f ? static_cast<unsigned long long>(wanted)
                                                                                : 4294967296ull)
                                                    : 0;
    if (length == 0 || count == 0) {
        lua50_pushlstring(L, "", 0);
        return 1;
    }
    if (count > kRepeatLimit / length)
        return lua50L_error(L, "resulting string too large");
    const size_t total = static_cast<size_t>(count * length);
    const size_t limit = lua50_getmemorylimit(L);
    const auto fits = [&] { return limit == 0 || (static_cast<size_t>(lua50_getgccount(L)) << 10) + total <= limit; };
    if (!fits()) {
        lua50_setgcthreshold(L, 0); // garbage first
        if (!fits()) {
            lua50_pushstring(L, "not enough memory");
            return lua50_error(L);
        }
    }
    GameBudgetShare share;
    if (!TakeForResult(share, total)) {
        lua50_pushstring(L, "not enough memory"); // the share holds nothing
        return lua50_error(L);
    }
    lua50_pushcfunction(L, &PushText);
    std::string result;
    result.reserve(total);
    result.append(text, length);
    while (result.size() < total) {
        if (ScriptInterrupt::Due()) {
            result = std::string();
            share.Give();
            lua50_pushlstring(L, "", 0);
            return 1;
        }
        size_t step = total - result.size();
        if (step > result.size())
            step = result.size();
        if (step > AIScriptAPI_String::kBytesPerQuitCheck)
            step = AIScriptAPI_String::kBytesPerQuitCheck;
        result.append(result.data(), step); // within the capacity: the source stays where it is
    }
    lua50_pushlightuserdata(L, &result);
    const int status = lua50_pcall(L, 1, 1, 0);
    result = std::string();
    share.Give();
    if (status == LUA50_ERRABORT)
        return 0; // the abort goes on as this returns
    if (status != 0)
        return lua50_error(L);
    return 1;
}

// startsWith and endsWith: an empty or missing text answers true only for a missing pattern,
// any other text answers true for an empty or missing one.
int PushAffix(ScriptFrame& frame, bool atStart)
{
    u32 length = 0, patternLength = 0;
    const char* text = Text(frame, 1, length);
    const char* pattern = Text(frame, 2, patternLength);
    if (text == nullptr || length == 0)
        return PushBoolean(frame, pattern == nullptr);
    if (pattern == nullptr || patternLength == 0)
        return PushBoolean(frame, true);
    if (patternLength > length)
        return PushBoolean(frame, false);
    const char* at = atStart ? text : text + (length - patternLength);
    return PushBoolean(frame, std::memcmp(at, pattern, patternLength) == 0);
}

// An encoding of argument 1 made by the String function code. The text's copy, the encoder's
// buffer (at most twice the result) and the result are taken from the game budget before they
// are made, as `times` the text's length: a bound of what the encoding can make. A due quit
// gives the coding up: "" is returned and the script ends as the call returns.
int PushCoded(ScriptFrame& frame, u64 times, bool (*code)(String&, bool (*)()))
{
    u32 length = 0;
    Text(frame, 1, length);
    GameBudgetShare share;
    if (!TakeForResult(share, times * length))
        return RefuseResult(frame);
    String text = TextString(frame, 1);
    code(text, &ScriptInterrupt::Due);
    return PushResult(frame, text, share);
}

} // namespace

namespace StringPackageDetail {

// The text of argument 1 with every ASCII letter from `first` to `first` + 25 moved to the same
// letter from `target`: one case to the other; every other byte as it is.
int PushCaseChanged(ScriptFrame& frame, char first, char target)
{
    u32 length = 0;
    const char* text = Text(frame, 1, length);
    GameBudgetShare share;
    if (!TakeForResult(share, length))
        return RefuseResult(frame);
    std::string out(text != nullptr ? text : "", length);
    for (char& c : out)
        if (c >= first && c <= first + 25)
            c = static_cast<char>(c - first + target);
    return PushResult(frame, out, share);
}

} // namespace StringPackageDetail

AIScriptAPI_String::AIScriptAPI_String() : ScriptTablePackage("string", stringRows) {}

AIScriptAPI_String& AIScriptAPI_String::GetInstance()
{
    static AIScriptAPI_String package;
    return package;
}

u64 AIScriptAPI_String::FormatArguments(const ScriptFrame& frame, std::string* written, char* shortText,
                                        u32 shortCapacity)
{
    FormatSink out{written, shortText, shortCapacity};
    u32 length = 0;
    const char* format = Text(frame, 1, length);
    if (format == nullptr)
        return 0;
    u32 next = 2;
    for (u32 i = 0; i < length;) {
        if (format[i] != '%') {
            out.Add(format[i++]);
            continue;
        }
        if (i + 1 < length && format[i + 1] == '%') {
            out.Add('%');
            i += 2;
            continue;
        }
        const u32 start = i++;
        i += CountCharacters(format + i, length - i, "-+ #0");
        i += CountDigits(format + i, length - i, 2);
        bool hasPrecision = false;
        if (i < length && format[i] == '.') {
            hasPrecision = true;
            ++i;
            i += CountDigits(format + i, length - i, 2);
        }
        if (i < length && IsDigit(format[i]))
            out.Warn("invalid format (width or precision too long)");
        const u32 position = next++;
        const char conversion = i < length ? format[i] : '\0';
        const u32 itemFormatLength = i - start + 1;
        if (i < length)
            ++i;
        if (itemFormatLength > kMaxItemFormat) {
            // Only a run of repeated flags gets here: the item adds nothing.
            out.Warn("invalid format (too long)");
            continue;
        }
        char itemFormat[kMaxItemFormat + 1];
        std::memcpy(itemFormat, format + start, itemFormatLength);
        itemFormat[itemFormatLength] = '\0';
        AppendItem(out, frame, position, itemFormat, conversion, hasPrecision);
    }
    return out.size;
}

int AIScriptAPI_String::IsEmpty(ScriptFrame& frame)
{
    u32 length = 0;
    Text(frame, 1, length);
    return PushBoolean(frame, length == 0);
}

int AIScriptAPI_String::GetLength(ScriptFrame& frame)
{
    u32 length = 0;
    Text(frame, 1, length);
    return PushNumber(frame, static_cast<f32>(length));
}

int AIScriptAPI_String::GetByte(ScriptFrame& frame)
{
    u32 length = 0;
    const char* text = Text(frame, 1, length);
    const u32 index = frame.ReadIndex(2);
    if (text == nullptr || index >= length)
        return PushNumber(frame, -1.0f);
    return PushNumber(frame, static_cast<f32>(static_cast<signed char>(text[index])));
}

// The length is measured first, so that the text is taken from the game budget before it is made.
// A short text is kept by the measuring pass on the stack and pushed from there: most formats then
// run the C formatter once, and nothing outside the script heap is left to free if the push fails.
int AIScriptAPI_String::Format(ScriptFrame& frame)
{
    char shortText[kShortResult];
    GameBudgetShare share;
    const u64 size = FormatArguments(frame, nullptr, shortText, sizeof(shortText));
    if (!TakeForResult(share, size))
        return RefuseResult(frame);
    if (size <= sizeof(shortText)) {
        share.Give();
        return PushString(frame, shortText, static_cast<u32>(size));
    }
    std::string out;
    out.reserve(size);
    FormatArguments(frame, &out);
    return PushResult(frame, out, share);
}

// Occurrences replaced left to right, none overlapping; the result's length is counted first, so
// that it is taken from the game budget before it is made.
int AIScriptAPI_String::Replace(ScriptFrame& frame)
{
    u32 length = 0, whatLength = 0, withLength = 0;
    const char* text = Text(frame, 1, length);
    const char* what = Text(frame, 2, whatLength);
    const char* with = Text(frame, 3, withLength);
    if (length == 0 || whatLength == 0 || (whatLength == withLength && std::memcmp(what, with, whatLength) == 0))
        return PushString(frame, text, length);
    u64 count = 0;
    for (u32 i = 0; (i = String::FindBytes(text, i, length, what, whatLength)) != kInvalidIndex; i += whatLength)
        ++count;
    if (count == 0)
        return PushString(frame, text, length);
    const u64 size = length - count * whatLength + count * withLength;
    GameBudgetShare share;
    if (!TakeForResult(share, size))
        return RefuseResult(frame);
    std::string out;
    out.reserve(size);
    u32 copied = 0;
    for (u32 i = 0; (i = String::FindBytes(text, i, length, what, whatLength)) != kInvalidIndex; i += whatLength) {
        out.append(text + copied, i - copied);
        out.append(with != nullptr ? with : "", withLength);
        copied = i + whatLength;
    }
    out.append(text + copied, length - copied);
    return PushResult(frame, out, share);
}

int AIScriptAPI_String::Contains(ScriptFrame& frame)
{
    u32 length = 0, patternLength = 0;
    const char* text = Text(frame, 1, length);
    const char* pattern = Text(frame, 2, patternLength);
    if (pattern == nullptr)
        return PushBoolean(frame, true);
    if (text == nullptr)
        return PushBoolean(frame, false);
    return PushBoolean(frame, patternLength == 0 || (patternLength <= length && std::strstr(text, pattern) != nullptr));
}

int AIScriptAPI_String::FindFirst(ScriptFrame& frame)
{
    u32 length = 0, patternLength = 0;
    const char* text = Text(frame, 1, length);
    const char* pattern = Text(frame, 2, patternLength);
    const u32 start = frame.ReadIndex(3);
    if (length == 0 || patternLength == 0 || start >= length)
        return PushNumber(frame, -1.0f);
    const u32 found = String::FindBytes(text, start, length, pattern, patternLength);
    return PushNumber(frame, found == kInvalidIndex ? -1.0f : static_cast<f32>(found));
}

int AIScriptAPI_String::FindFirstMatching(ScriptFrame& frame)
{
    u32 length = 0, patternLength = 0;
    const char* text = Text(frame, 1, length);
    const char* pattern = Text(frame, 2, patternLength);
    const u32 start = frame.ReadIndex(3);
    u32 matchStart = 0, matchEnd = 0;
    if (length == 0 || patternLength == 0 || start > length ||
        !String::FindFirstMatching(text, length, pattern, matchStart, matchEnd, start, length, &ScriptInterrupt::Due)) {
        frame.PushNumber(-1.0f);
        frame.PushNumber(0.0f);
        return 2;
    }
    frame.PushNumber(static_cast<f32>(matchStart));
    frame.PushNumber(static_cast<f32>(matchEnd - matchStart));
    return 2;
}

// The pieces are counted first and their records taken from the game budget before any is
// added; a piece whose text the budget refuses takes back the ones added, so the call adds all
// its pieces or none (and gives false).
int AIScriptAPI_String::Explode(ScriptFrame& frame)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    AIVariable::Table* table =
        runtime != nullptr
            ? static_cast<AIVariable::Table*>(ScriptHandles::ResolvePointer(frame, 2, *runtime, AIRuntime::kHandleTable))
            : nullptr;
    u32 length = 0, delimiterLength = 0;
    const char* text = Text(frame, 1, length);
    const char* separator = Text(frame, 3, delimiterLength);
    if (table == nullptr || length == 0 || delimiterLength == 0)
        return PushBoolean(frame, false);
    auto next = [&](u32 from) {
        return from < length ? String::FindBytes(text, from, length, separator, delimiterLength) : kInvalidIndex;
    };
    u64 pieces = 0;
    u32 piece = 0;
    for (u32 found = next(0); found != kInvalidIndex; found = next(piece)) {
        ++pieces;
        piece = found + delimiterLength;
    }
    if (pieces == 0)
        return PushBoolean(frame, false);
    if (piece < length)
        ++pieces;
    GameBudgetShare room;
    const u32 before = table->GetCount();
    if (pieces > kInvalidIndex - 1 - before || !room.Take(pieces * sizeof(AIVariable), "Table element"))
        return PushBoolean(frame, false);
    bool kept = true;
    auto append = [&](u32 from, u32 to) {
        String part;
        if (to > from)
            part.AppendBytes(to - from, text + from);
        const u32 index = table->AddEmpty(1, true);
        kept = index != kInvalidIndex && (*table)[index].SetStringValue(part);
    };
    piece = 0;
    for (u32 found = next(0); kept && found != kInvalidIndex; found = next(piece)) {
        append(piece, found);
        piece = found + delimiterLength;
    }
    if (kept && piece < length)
        append(piece, length);
    while (!kept && table->GetCount() > before) {
        ScriptValueRules::ForgetHandlesInside(runtime, (*table)[table->GetCount() - 1]);
        table->RemoveAt(table->GetCount() - 1);
    }
    table->CountSpare();
    return PushBoolean(frame, kept);
}

int AIScriptAPI_String::Lower(ScriptFrame& frame) { return StringPackageDetail::PushCaseChanged(frame, 'A', 'a'); }

int AIScriptAPI_String::Upper(ScriptFrame& frame) { return StringPackageDetail::PushCaseChanged(frame, 'a', 'A'); }

int AIScriptAPI_String::ToNumber(ScriptFrame& frame)
{
    u32 length = 0;
    const char* text = Text(frame, 1, length);
    if (length >= 2 && text[0] == '0' && text[1] == 'x') {
        // Hexadecimal digits up to the first other character; past 2^64 - 1 the value stays there.
        unsigned long long value = 0;
        for (u32 i = 2; i < length && String::HexDigitValue(static_cast<u8>(text[i])) >= 0; ++i) {
            const unsigned digit = static_cast<unsigned>(String::HexDigitValue(static_cast<u8>(text[i])));
            value = value > (~0ull >> 4) ? ~0ull : value * 16 + digit;
        }
        return PushNumber(frame, static_cast<f32>(value));
    }
    f32 value = 0.0f;
    if (length == 0 || !String::ParseFloat(text, length, true, &value)) {
        frame.PushNil();
        return 1;
    }
    return PushNumber(frame, value);
}

int AIScriptAPI_String::GetSubString(ScriptFrame& frame)
{
    u32 length = 0;
    const char* text = Text(frame, 1, length);
    i64 start = ToSigned(frame.ReadNumber(2));
    const i64 count = ToSigned(frame.ReadNumber(3));
    if (length == 0 || count < 1 || start >= static_cast<i64>(length))
        return PushString(frame, "", 0);
    if (start < 0) {
        start += length;
        if (start < 0)
            start = 0;
    }
    const i64 left = static_cast<i64>(length) - start;
    return PushString(frame, text + start, static_cast<u32>(count < left ? count : left));
}

// The digests read their texts in place and ask for a due quit as they go: given up, they
// answer "" and the script ends as the call returns.
int AIScriptAPI_String::Crc32(ScriptFrame& frame)
{
    u32 length = 0;
    const char* text = Text(frame, 1, length);
    u32 crc = 0;
    for (u32 done = 0; done < length;) {
        if (ScriptInterrupt::Due())
            return PushString(frame, "", 0);
        const u32 piece = length - done < kBytesPerQuitCheck ? length - done : kBytesPerQuitCheck;
        crc = Crc32::Compute(piece, text + done, crc);
        done += piece;
    }
    return PushString(frame, HexOf(crc));
}

int AIScriptAPI_String::MD5(ScriptFrame& frame)
{
    u32 length = 0;
    const char* text = Text(frame, 1, length);
    return PushString(frame, MD5::Compute(length, text, &ScriptInterrupt::Due));
}

int AIScriptAPI_String::SHA1(ScriptFrame& frame)
{
    u32 length = 0;
    const char* text = Text(frame, 1, length);
    return PushString(frame, SHA1::Compute(length, text, &ScriptInterrupt::Due));
}

int AIScriptAPI_String::HMACSHA1(ScriptFrame& frame)
{
    u32 length = 0, keyLength = 0;
    const char* text = Text(frame, 1, length);
    const char* key = Text(frame, 2, keyLength);
    return PushString(frame, SHA1::ComputeHMAC(length, text, keyLength, key, &ScriptInterrupt::Due));
}

int AIScriptAPI_String::Reverse(ScriptFrame& frame)
{
    u32 length = 0;
    const char* text = Text(frame, 1, length);
    GameBudgetShare share;
    if (!TakeForResult(share, length))
        return RefuseResult(frame);
    std::string out(text != nullptr ? text : "", length);
    for (u32 i = 0, j = length; i + 1 < j; ++i, --j)
        std::swap(out[i], out[j - 1]);
    return PushResult(frame, out, share);
}

int AIScriptAPI_String::Compare(ScriptFrame& frame)
{
    // In place: both frames keep a NUL after every text they give.
    u32 length = 0, otherLength = 0;
    const char* text = Text(frame, 1, length);
    const char* other = Text(frame, 2, otherLength);
    const int order = std::strcmp(text != nullptr ? text : "", other != nullptr ? other : "");
    return PushNumber(frame, order < 0 ? -1.0f : order > 0 ? 1.0f : 0.0f);
}

int AIScriptAPI_String::EncodeHTML(ScriptFrame& frame)
{
    return PushCoded(frame, 19, &StringCodings::EncodeHTML);
}

int AIScriptAPI_String::DecodeHTML(ScriptFrame& frame)
{
    return PushCoded(frame, 3, &StringCodings::DecodeHTML);
}

int AIScriptAPI_String::EncodeURL(ScriptFrame& frame)
{
    return PushCoded(frame, 7, &StringCodings::EncodeURL);
}

int AIScriptAPI_String::DecodeURL(ScriptFrame& frame)
{
    return PushCoded(frame, 3, &StringCodings::DecodeURL);
}

// The text is read in place. The pairs' bytes, the encoder's buffer and the result (half the text,
// and four thirds of it twice) are taken from the game budget before they are made. A due quit
// gives the encoding up: "" is returned.
int AIScriptAPI_String::EncodeBase64(ScriptFrame& frame)
{
    u32 length = 0;
    const char* text = Text(frame, 1, length);
    GameBudgetShare share;
    if (!TakeForResult(share, 3ull * length))
        return RefuseResult(frame);
    String result;
    if (!frame.ReadBoolean(2)) {
        result = Base64::Encode(length, text != nullptr ? text : "", &ScriptInterrupt::Due);
        return PushResult(frame, result, share);
    }
    if (length % 2 != 0) {
        share.Give();
        return PushString(frame, "", 0);
    }
    // Each pair is one hexadecimal byte; reading stops at the first character that is no
    // digit, so a pair that starts with one gives 0.
    std::string bytes(length / 2, '\0');
    for (u32 i = 0; i < length; i += 2) {
        if (i % kBytesPerQuitCheck == 0 && ScriptInterrupt::Due())
            return PushString(frame, "", 0); // the string and the share are freed as it returns
        u32 value = 0;
        for (u32 k = i; k < i + 2 && String::HexDigitValue(static_cast<u8>(text[k])) >= 0; ++k)
            value = value * 16 + static_cast<u32>(String::HexDigitValue(static_cast<u8>(text[k])));
        bytes[i / 2] = static_cast<char>(value);
    }
    result = Base64::Encode(static_cast<u32>(bytes.size()), bytes.data(), &ScriptInterrupt::Due);
    bytes = std::string();
    return PushResult(frame, result, share);
}

// The text is read in place; the encoder's buffer and the result (at most twice the text each,
// the buffer at most twice the result) are taken from the game budget before they are made.
int AIScriptAPI_String::EncodeUTF8(ScriptFrame& frame)
{
    u32 length = 0, formatLength = 0;
    const char* text = Text(frame, 1, length);
    const char* format = Text(frame, 2, formatLength);
    if (format == nullptr)
        return PushString(frame, text != nullptr ? text : "", length);
    GameBudgetShare share;
    if (!TakeForResult(share, 6ull * length))
        return RefuseResult(frame);
    String result = String::EncodeUTF8(text, length, format, &ScriptInterrupt::Due);
    return PushResult(frame, result, share);
}

int AIScriptAPI_String::StartsWith(ScriptFrame& frame) { return PushAffix(frame, true); }

int AIScriptAPI_String::EndsWith(ScriptFrame& frame) { return PushAffix(frame, false); }

int AIScriptAPI_String::LuaLen(ScriptFrame& frame) { return CallLua(frame, &lua50str_len); }
int AIScriptAPI_String::LuaSub(ScriptFrame& frame) { return CallLua(frame, &lua50str_sub); }
int AIScriptAPI_String::LuaChar(ScriptFrame& frame) { return CallLua(frame, &lua50str_char); }
int AIScriptAPI_String::LuaRep(ScriptFrame& frame) { return CallLua(frame, &Repeat); }
int AIScriptAPI_String::LuaByte(ScriptFrame& frame) { return CallLua(frame, &lua50str_byte); }
int AIScriptAPI_String::LuaDump(ScriptFrame& frame) { return CallLua(frame, &lua50str_dump); }
int AIScriptAPI_String::LuaFind(ScriptFrame& frame) { return CallLua(frame, &lua50str_find); }
int AIScriptAPI_String::LuaGFind(ScriptFrame& frame) { return CallLua(frame, &lua50str_gfind); }
int AIScriptAPI_String::LuaGSub(ScriptFrame& frame) { return CallLua(frame, &lua50str_gsub); }

} // namespace Corvane::EngineCore
