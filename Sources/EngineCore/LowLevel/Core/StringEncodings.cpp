// The String operations that convert between text encodings, wrap lines and match patterns.

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/PatternMatcher.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringCodings.h"
#include "EngineCore/LowLevel/Core/UTF8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Corvane::EngineCore {

namespace {

bool IsAsciiAlnum(u8 c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Output gathered in a small block and added to the buffer a block at a time, rather than a call
// for each byte.
class BlockWriter {
public:
    static constexpr u32 kMostAtOnce = 16;

    explicit BlockWriter(Buffer& out) : out(out) {}
    void Put(u8 c)
    {
        if (used == kSize)
            Flush();
        block[used++] = c;
    }
    // At most kMostAtOnce bytes.
    void Put(const u8* bytes, u32 n)
    {
        if (kSize - used < n)
            Flush();
        std::memcpy(block + used, bytes, n);
        used += n;
    }
    // Adds what is gathered; false once the buffer could not grow.
    bool Flush()
    {
        if (used > 0)
            kept = out.AddData(used, block) && kept;
        used = 0;
        return kept;
    }

private:
    static constexpr u32 kSize = 4096;
    Buffer& out;
    u8 block[kSize];
    u32 used = 0;
    bool kept = true;
};

// Asks a coding's stop check once its position has gone StringCodings::kBytesPerStopCheck bytes
// past the last ask
// (at the start too).
class StopPoints {
public:
    explicit StopPoints(bool (*check)()) : check(check) {}
    bool Stop(u32 position)
    {
        if (check == nullptr || position < next)
            return false;
        next = u64(position) + StringCodings::kBytesPerStopCheck;
        return check();
    }

private:
    bool (*check)();
    u64 next = 0;
};

// The text of a numeric entity, "&#N;", into out (room for 14 bytes); its length.
u32 NumericEntity(u32 codePoint, u8* out)
{
    u8 digits[10];
    u32 count = 0;
    do {
        digits[count++] = static_cast<u8>('0' + codePoint % 10);
        codePoint /= 10;
    } while (codePoint != 0);
    u32 length = 0;
    out[length++] = '&';
    out[length++] = '#';
    while (count > 0)
        out[length++] = digits[--count];
    out[length++] = ';';
    return length;
}

// Each byte's coded text, made once: its HTML entity ("&#N;") and its URL form (the byte kept,
// "+" for a space, "%XX" for any other).
struct ByteCodes {
    u8 entity[256][8];
    u8 entityLength[256];
    u8 url[256][3];
    u8 urlLength[256];

    ByteCodes()
    {
        constexpr char kHex[] = "0123456789ABCDEF";
        for (u32 c = 0; c < 256; ++c) {
            u8 text[14];
            entityLength[c] = static_cast<u8>(NumericEntity(c, text));
            std::memcpy(entity[c], text, entityLength[c]);
            if (c == ' ') {
                url[c][0] = '+';
                urlLength[c] = 1;
            } else if (IsAsciiAlnum(static_cast<u8>(c))) {
                url[c][0] = static_cast<u8>(c);
                urlLength[c] = 1;
            } else {
                url[c][0] = '%';
                url[c][1] = static_cast<u8>(kHex[c >> 4]);
                url[c][2] = static_cast<u8>(kHex[c & 15]);
                urlLength[c] = 3;
            }
        }
    }
};

const ByteCodes& Codes()
{
    static const ByteCodes codes;
    return codes;
}

bool AppendBytesTo(Buffer& out, const void* bytes, u32 count)
{
    return out.AddData(count, bytes);
}

bool AppendByte(Buffer& out, u8 byte)
{
    return AppendBytesTo(out, &byte, 1);
}

void AssignBytes(String& target, const Buffer& bytes)
{
    String result;
    if (bytes.GetLength() > 0)
        result.AppendBytes(bytes.GetLength(), reinterpret_cast<const char*>(bytes.GetData()));
    target = static_cast<String&&>(result);
}

struct NamedEntity {
    const char* name;
    u8 byte;
};

// Named HTML entities and their ISO 8859-1 bytes (euro and mdash as the Windows-1252 bytes).
constexpr NamedEntity kNamedEntities[] = {
    {"lt", '<'},       {"gt", '>'},       {"amp", '&'},      {"quot", '"'},     {"nbsp", ' '},
    {"euro", 0x80},    {"mdash", 0x96},   {"reg", 0xAE},     {"yen", 0xA5},     {"copy", 0xA9},
    {"sect", 0xA7},    {"cent", 0xA2},    {"para", 0xB6},    {"micro", 0xB5},   {"pound", 0xA3},
    {"iexcl", 0xA1},   {"laquo", 0xAB},   {"raquo", 0xBB},   {"szlig", 0xDF},   {"iquest", 0xBF},
    {"divide", 0xF7},  {"middot", 0xB7},  {"plusmn", 0xB1},  {"Auml", 0xC4},    {"Euml", 0xCB},
    {"Iuml", 0xCF},    {"Ouml", 0xD6},    {"Uuml", 0xDC},    {"auml", 0xE4},    {"euml", 0xEB},
    {"iuml", 0xEF},    {"ouml", 0xF6},    {"uuml", 0xFC},    {"yuml", 0xFF},    {"Acirc", 0xC2},
    {"Ecirc", 0xCA},   {"Icirc", 0xCE},   {"Ocirc", 0xD4},   {"Ucirc", 0xDB},   {"acirc", 0xE2},
    {"ecirc", 0xEA},   {"icirc", 0xEE},   {"ocirc", 0xF4},   {"ucirc", 0xFB},   {"Aring", 0xC5},
    {"aring", 0xE5},   {"AElig", 0xC6},   {"aelig", 0xE6},   {"Aacute", 0xC1},  {"Eacute", 0xC9},
    {"Iacute", 0xCD},  {"Oacute", 0xD3},  {"Uacute", 0xDA},  {"aacute", 0xE1},  {"eacute", 0xE9},
    {"iacute", 0xED},  {"oacute", 0xF3},  {"uacute", 0xFA},  {"Agrave", 0xC0},  {"Egrave", 0xC8},
    {"Igrave", 0xCC},  {"Ograve", 0xD2},  {"Ugrave", 0xD9},  {"agrave", 0xE0},  {"egrave", 0xE8},
    {"igrave", 0xEC},  {"ograve", 0xF2},  {"ugrave", 0xF9},  {"Atilde", 0xC3},  {"Ntilde", 0xD1},
    {"Otilde", 0xD5},  {"atilde", 0xE3},  {"ntilde", 0xF1},  {"otilde", 0xF5},  {"Ccedil", 0xC7},
    {"ccedil", 0xE7},  {"Oslash", 0xD8},  {"oslash", 0xF8},
};

constexpr u32 kEntitySearchWindow = 7;
// How many names the entity lookups compared, for the tests of its cost.
std::atomic<u64> namedEntityComparisons{0};
// The most directives an escape format may match one at a time besides its leading literal run
// (EscapeReader::StepwiseDirectives).
constexpr u32 kMaxStepwiseDirectives = 64;
// How many positions of a text the escape encoder reads between two questions to its stop check.
constexpr u32 kPositionsPerStopCheck = 4096;

// Orders names by their bytes, a shorter name before a longer one it begins.
bool NameBefore(const char* name, u32 length, const char* other, u32 otherLength)
{
    const int order = std::memcmp(name, other, length < otherLength ? length : otherLength);
    return order != 0 ? order < 0 : length < otherLength;
}

// The entity of that name, found by a binary search over the names sorted once: a text of many
// entities costs the same per entity however many names the table holds. Null for no entity.
const NamedEntity* FindNamedEntity(const char* name, u32 length)
{
    struct Sorted {
        const NamedEntity* entity;
        u32 length;
    };
    constexpr u32 kCount = sizeof(kNamedEntities) / sizeof(kNamedEntities[0]);
    static const std::array<Sorted, kCount> sorted = [] {
        std::array<Sorted, kCount> table{};
        for (u32 i = 0; i < kCount; ++i)
            table[i] = {&kNamedEntities[i], static_cast<u32>(std::strlen(kNamedEntities[i].name))};
        std::sort(table.begin(), table.end(), [](const Sorted& a, const Sorted& b) {
            return NameBefore(a.entity->name, a.length, b.entity->name, b.length);
        });
        return table;
    }();
    const auto found = std::lower_bound(sorted.begin(), sorted.end(), name, [length](const Sorted& entry, const char* key) {
        ++namedEntityComparisons;
        return NameBefore(entry.entity->name, entry.length, key, length);
    });
    if (found == sorted.end() || found->length != length || std::memcmp(found->entity->name, name, length) != 0)
        return nullptr;
    return found->entity;
}

// The bytes that the entity named between "&" and ";" stands for, into replacement (room for
// UTF8::kMaxEncodedSize); false when the name is no entity ("&ltx;" is none and stays as it
// is). An entity may stand for no bytes ("&#0;").
bool DecodeEntity(const char* name, u32 nameLength, u8* replacement, u32& replacementSize)
{
    replacementSize = 0;
    if (nameLength == 4 && std::memcmp(name, "#160", 4) == 0) {
        replacement[0] = ' ';
        replacementSize = 1;
    } else if (nameLength >= 2 && name[0] == '#') {
        u32 value = 0;
        for (u32 i = 1; i < nameLength; ++i) {
            if (name[i] < '0' || name[i] > '9')
                return false;
            value = value * 10 + static_cast<u32>(name[i] - '0');
        }
        if (value >= 1 && value <= 254) {
            replacement[0] = static_cast<u8>(value);
            replacementSize = 1;
        } else if (value >= 255) {
            replacementSize = UTF8::Encode(value, reinterpret_cast<char*>(replacement));
        }
    } else {
        const NamedEntity* found = FindNamedEntity(name, nameLength);
        if (found == nullptr)
            return false;
        replacement[0] = found->byte;
        replacementSize = 1;
    }
    return true;
}

// The escape format must read exactly one unsigned number: one conversion of o, u, x or X
// with an optional width, besides literal text and "%%". Anything else is refused, as the
// formatted read it stands for could write outside its one variable.
bool IsSingleNumberFormat(const char* format)
{
    u32 conversions = 0;
    for (const char* c = format; *c != '\0'; ++c) {
        if (*c != '%')
            continue;
        ++c;
        if (*c == '%')
            continue;
        while (*c >= '0' && *c <= '9')
            ++c;
        if (*c == '\0' || std::strchr("ouxX", *c) == nullptr)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

// The blanks of the C library's formatted read (the "C" locale's).
bool IsEscapeBlank(u8 c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsEscapeDigit(u8 c, u32 base)
{
    if (base == 16)
        return String::HexDigitValue(c) >= 0;
    return c >= '0' && c < '0' + base;
}

// The end of a run of blanks or digits found last, so that the attempts at successive positions
// of the text, which reach the same runs, read each run once: each directive keeps its own.
struct EscapeRunEnd {
    u32 from = kInvalidIndex;
    u32 to = kInvalidIndex;

    template <typename IsMember>
    u32 Find(const u8* text, u32 count, u32 start, IsMember isMember)
    {
        if (start >= from && start <= to)
            return to;
        u32 end = start;
        while (end < count && isMember(text[end])) {
            if (end == from) {
                end = to; // the rest of the run was read already
                break;
            }
            ++end;
        }
        from = start;
        to = end;
        return end;
    }
};

// An escape format read once into its directives, and matched at each position of a text with
// the rules of the C library's formatted read followed by "%n": a blank in the format takes any
// blanks (none too); a literal byte must follow; "%%" and the number skip blanks first; the number
// takes an optional sign, for hexadecimal an optional "0x", then digits, all within its width, and
// is read as strtoul reads it, kept to its low 32 bits. A zero byte ends the text, as it ends the
// C string the library reads. The work of one attempt is bounded by the format's directives, since
// the runs of blanks and digits are each read once.
class EscapeReader {
public:
    explicit EscapeReader(const char* format)
    {
        for (const char* c = format; *c != '\0'; ++c) {
            Directive directive;
            if (*c == '%' && c[1] == '%') {
                directive.kind = Kind::Percent;
                ++c;
            } else if (*c == '%') {
                u64 width = 0;
                for (++c; *c >= '0' && *c <= '9'; ++c)
                    width = width > 0x7FFFFFFFu ? width : width * 10 + static_cast<u64>(*c - '0');
                // No width, a width of 0 and one past the largest int all read without a limit.
                directive.width = width == 0 || width > 0x7FFFFFFFu ? kInvalidIndex : static_cast<u32>(width);
                directive.base = *c == 'o' ? 8 : *c == 'u' ? 10 : 16;
                directive.kind = Kind::Number;
            } else if (IsEscapeBlank(static_cast<u8>(*c))) {
                // Blanks in a row take what one takes: they are one directive.
                if (!directives.empty() && directives.back().kind == Kind::Blanks)
                    continue;
                directive.kind = Kind::Blanks;
            } else {
                directive.kind = Kind::Literal;
                directive.byte = static_cast<u8>(*c);
            }
            directives.push_back(directive);
        }
    }

    // Finds, in one pass over the text, where the format's leading run of literal bytes occurs
    // (after the blanks the format may begin with), so that no attempt compares that run again:
    // a format that is mostly such a run would otherwise be compared at every byte of the text,
    // the product of the two lengths. The search is linear (a failure table over the run).
    void FindHead(const u8* text, u32 count)
    {
        headStart = 0;
        while (headStart < directives.size() && directives[headStart].kind == Kind::Blanks)
            ++headStart;
        headLength = 0;
        while (headStart + headLength < directives.size() && directives[headStart + headLength].kind == Kind::Literal)
            ++headLength;
        headAt.clear();
        if (headLength < 2)
            return; // one byte is compared as cheaply as it is looked up
        std::vector<u32> fallback(headLength, 0);
        const auto head = [this](u32 i) { return directives[headStart + i].byte; };
        for (u32 i = 1, k = 0; i < headLength; ++i) {
            while (k > 0 && head(i) != head(k))
                k = fallback[k - 1];
            if (head(i) == head(k))
                ++k;
            fallback[i] = k;
        }
        headAt.assign(count, 0);
        for (u32 i = 0, k = 0; i < count; ++i) {
            while (k > 0 && text[i] != head(k))
                k = fallback[k - 1];
            if (text[i] == head(k))
                ++k;
            if (k == headLength) {
                headAt[i + 1 - headLength] = 1;
                k = fallback[k - 1];
            }
        }
    }

    // The directives an attempt matches one at a time (after FindHead): all but the leading
    // literal run, which is looked up.
    u32 StepwiseDirectives() const
    {
        return static_cast<u32>(directives.size()) - (headLength >= 2 ? headLength : 0);
    }

    // Whether the whole format matches at start; then the bytes it took and the number read.
    bool Match(const u8* text, u32 count, u32 start, u32& consumed, u32& value)
    {
        u32 position = start;
        bool blanksPending = false;
        const Directive* number = nullptr;
        for (u32 index = 0; index < directives.size(); ++index) {
            Directive& directive = directives[index];
            if (directive.kind == Kind::Blanks) {
                blanksPending = true;
                continue;
            }
            if (blanksPending || directive.kind != Kind::Literal)
                position = directive.blanks.Find(text, count, position, IsEscapeBlank);
            blanksPending = false;
            if (position >= count)
                return false;
            if (index == headStart && !headAt.empty()) {
                // The whole run at once: its bytes are no blanks, so none are skipped within it.
                if (headAt[position] == 0)
                    return false;
                position += headLength;
                index += headLength - 1;
                continue;
            }
            if (directive.kind == Kind::Literal || directive.kind == Kind::Percent) {
                if (text[position] != (directive.kind == Kind::Literal ? directive.byte : '%'))
                    return false;
                ++position;
                continue;
            }
            if (!ReadNumber(text, count, position, directive))
                return false;
            number = &directive;
        }
        if (blanksPending)
            position = trailingBlanks.Find(text, count, position, IsEscapeBlank);
        if (number == nullptr || position == start)
            return false;
        consumed = position - start;
        value = NumberValue(text, *number);
        return true;
    }

private:
    enum class Kind { Literal, Blanks, Percent, Number };

    struct Directive {
        Kind kind = Kind::Literal;
        u8 byte = 0;
        u32 width = kInvalidIndex; // kInvalidIndex: no limit
        u32 base = 10;
        EscapeRunEnd blanks;
        EscapeRunEnd digits;
        // What the last read took: the sign, and the digits after a leading "0" or "0x".
        bool negative = false;
        u32 digitsStart = 0;
        u32 digitsEnd = 0;
    };

    static bool ReadNumber(const u8* text, u32 count, u32& position, Directive& number)
    {
        u32 width = number.width;
        const auto take = [&width, &position]() {
            ++position;
            if (width != kInvalidIndex)
                --width;
        };
        number.negative = text[position] == '-';
        if (text[position] == '+' || text[position] == '-')
            take();
        bool leadingZero = false;
        if (width != 0 && position < count && text[position] == '0') {
            leadingZero = true;
            take();
            // The "x" of a hexadecimal number's "0x" is taken too, though it is no digit.
            if (number.base == 16 && width != 0 && position < count && (text[position] | 0x20) == 'x')
                take();
        }
        const u32 base = number.base;
        u32 end = number.digits.Find(text, count, position, [base](u8 c) { return IsEscapeDigit(c, base); });
        if (width != kInvalidIndex && end - position > width)
            end = position + width;
        if (!leadingZero && end == position)
            return false; // no digit: a sign alone, or nothing
        number.digitsStart = position;
        number.digitsEnd = end;
        position = end;
        return true;
    }

    // strtoul's value (a magnitude past its range reads as its largest, negated or not), cut to
    // 32 bits as the read's unsigned int keeps it.
    static u32 NumberValue(const u8* text, const Directive& number)
    {
        u64 magnitude = 0;
        bool overflow = false;
        for (u32 i = number.digitsStart; i < number.digitsEnd && !overflow; ++i) {
            const u64 digit = static_cast<u64>(String::HexDigitValue(text[i]));
            if (magnitude > (~u64(0) - digit) / number.base)
                overflow = true;
            else
                magnitude = magnitude * number.base + digit;
        }
        if (overflow)
            return 0xFFFFFFFFu;
        return static_cast<u32>(number.negative ? u64(0) - magnitude : magnitude);
    }

    std::vector<Directive> directives;
    EscapeRunEnd trailingBlanks;
    u32 headStart = 0;
    u32 headLength = 0;
    std::vector<u8> headAt; // by text position: whether the leading literal run occurs there
};

} // namespace

bool StringCodings::EncodeHTML(String& coded, bool (*stopCheck)())
{
    const u32 count = coded.GetCharacterCount();
    if (count == 0)
        return true;
    const ByteCodes& codes = Codes();
    const u8* text = reinterpret_cast<const u8*>(coded.GetBuffer());
    Buffer out;
    out.Reserve(count + count / 2);
    BlockWriter writer(out);
    StopPoints stops(stopCheck);
    bool followsSpace = false;
    for (u32 i = 0; i < count;) {
        if (stops.Stop(i)) {
            coded = String();
            return false;
        }
        const u8 c = text[i];
        if (IsAsciiAlnum(c) || (c < '!' && !(c == ' ' && followsSpace))) {
            writer.Put(c);
            followsSpace = c == ' ';
            ++i;
            continue;
        }
        followsSpace = false;
        if (c == ' ') {
            writer.Put(codes.entity[160], codes.entityLength[160]);
            ++i;
            continue;
        }
        u32 codePoint = c;
        u32 sequence = 1;
        if (c >= 0x80) {
            sequence = UTF8::Decode(reinterpret_cast<const char*>(text + i), count - i, &codePoint);
            if (sequence == 0) {
                sequence = 1;
                codePoint = c;
            }
        }
        if (codePoint < 256) {
            writer.Put(codes.entity[codePoint], codes.entityLength[codePoint]);
        } else {
            u8 entity[14];
            writer.Put(entity, NumericEntity(codePoint, entity));
        }
        i += sequence;
    }
    writer.Flush();
    AssignBytes(coded, out);
    return true;
}

// One pass: each "&" with a ";" at most kEntitySearchWindow bytes after it is an entity when
// the name between them is one. The search resumes right after an entity's ";", whatever it
// stood for: an entity of no bytes ("&#0;") is followed by text read as any other.
bool StringCodings::DecodeHTML(String& coded, bool (*stopCheck)())
{
    const u32 count = coded.GetCharacterCount();
    if (count == 0)
        return true;
    const char* text = coded.GetBuffer();
    Buffer out;
    if (!out.Reserve(count))
        return true;
    StopPoints stops(stopCheck);
    u32 copied = 0;
    for (u32 position = 0; position < count;) {
        if (stops.Stop(position)) {
            coded = String();
            return false;
        }
        // The search stops at the next ask of the stop check.
        const u32 searchEnd = count - position > kBytesPerStopCheck ? position + kBytesPerStopCheck : count;
        const void* found = std::memchr(text + position, '&', searchEnd - position);
        if (found == nullptr) {
            position = searchEnd;
            continue;
        }
        const u32 ampersand = static_cast<u32>(static_cast<const char*>(found) - text);
        const u32 windowEnd = count - ampersand - 1 < kEntitySearchWindow ? count : ampersand + 1 + kEntitySearchWindow;
        const void* end = std::memchr(text + ampersand + 1, ';', windowEnd - ampersand - 1);
        u8 replacement[UTF8::kMaxEncodedSize];
        u32 replacementSize = 0;
        if (end == nullptr || !DecodeEntity(text + ampersand + 1,
                                            static_cast<u32>(static_cast<const char*>(end) - text) - ampersand - 1,
                                            replacement, replacementSize)) {
            position = ampersand + 1;
            continue;
        }
        const u32 semicolon = static_cast<u32>(static_cast<const char*>(end) - text);
        if (!AppendBytesTo(out, text + copied, ampersand - copied) ||
            !AppendBytesTo(out, replacement, replacementSize))
            return true;
        copied = semicolon + 1;
        position = semicolon + 1;
    }
    if (copied < count && !AppendBytesTo(out, text + copied, count - copied))
        return true;
    AssignBytes(coded, out);
    return true;
}

bool StringCodings::EncodeURL(String& coded, bool (*stopCheck)())
{
    const u32 count = coded.GetCharacterCount();
    if (count == 0)
        return true;
    const ByteCodes& codes = Codes();
    const u8* text = reinterpret_cast<const u8*>(coded.GetBuffer());
    Buffer out;
    out.Reserve(count * 3);
    BlockWriter writer(out);
    StopPoints stops(stopCheck);
    for (u32 i = 0; i < count; ++i) {
        if (stops.Stop(i)) {
            coded = String();
            return false;
        }
        writer.Put(codes.url[text[i]], codes.urlLength[text[i]]);
    }
    writer.Flush();
    AssignBytes(coded, out);
    return true;
}

bool StringCodings::DecodeURL(String& coded, bool (*stopCheck)())
{
    const u32 count = coded.GetCharacterCount();
    if (count == 0)
        return true;
    const u8* text = reinterpret_cast<const u8*>(coded.GetBuffer());
    Buffer out;
    out.Reserve(count);
    BlockWriter writer(out);
    StopPoints stops(stopCheck);
    for (u32 i = 0; i < count; ++i) {
        if (stops.Stop(i)) {
            coded = String();
            return false;
        }
        const u8 c = text[i];
        if (c == '+') {
            writer.Put(' ');
        } else if (c == '%' && i + 2 < count && String::HexDigitValue(text[i + 1]) >= 0 &&
                   String::HexDigitValue(text[i + 2]) >= 0) {
            const u8 value =
                static_cast<u8>(String::HexDigitValue(text[i + 1]) * 16 + String::HexDigitValue(text[i + 2]));
            if (value != 0)
                writer.Put(value);
            i += 2;
        } else {
            writer.Put(c);
        }
    }
    writer.Flush();
    AssignBytes(coded, out);
    return true;
}

String& String::EncodeHTML()
{
    StringCodings::EncodeHTML(*this, nullptr);
    return *this;
}

u64 StringCodings::NamedEntityComparisons()
{
    return namedEntityComparisons.load(std::memory_order_relaxed);
}

String& String::DecodeHTML()
{
    StringCodings::DecodeHTML(*this, nullptr);
    return *this;
}

String& String::EncodeURL()
{
    StringCodings::EncodeURL(*this, nullptr);
    return *this;
}

String& String::DecodeURL()
{
    StringCodings::DecodeURL(*this, nullptr);
    return *this;
}

String String::EncodeUTF8(const char* escapeFormat) const
{
    return EncodeUTF8(GetBuffer(), GetCharacterCount(), escapeFormat);
}

String String::EncodeUTF8(const char* bytes, u32 count, const char* escapeFormat, bool (*stopCheck)())
{
    if (escapeFormat == nullptr || !IsSingleNumberFormat(escapeFormat)) {
        if (escapeFormat != nullptr)
            // The format comes from a script, which may repeat a bad one in a loop.
            LogBudget::GameWarning(LogCategory::None, "String::EncodeUTF8 : the escape format must read one number");
        String copy;
        if (count > 0)
            copy.AppendBytes(count, bytes);
        return copy;
    }
    EscapeReader reader(escapeFormat);
    const u8* text = reinterpret_cast<const u8*>(bytes);
    reader.FindHead(text, count);
    // An attempt at each byte of the text matches these directives one by one, so their number
    // multiplies the work. Literal runs apart from the leading one cannot be looked up as that one
    // is: blanks between them match any number of blanks, none too, and finding where such runs
    // all match is a search with wildcards. A real escape needs a few directives; a format of more
    // is refused as a bad one is, and the work stays linear in the text.
    if (reader.StepwiseDirectives() > kMaxStepwiseDirectives) {
        LogBudget::GameWarning(LogCategory::None,
                               "String::EncodeUTF8 : the escape format holds too many parts besides its leading text");
        String copy;
        if (count > 0)
            copy.AppendBytes(count, bytes);
        return copy;
    }
    Buffer out;
    out.Reserve(count);
    for (u32 i = 0, sinceCheck = 0; i < count;) {
        if (stopCheck != nullptr && ++sinceCheck == kPositionsPerStopCheck) {
            sinceCheck = 0;
            if (stopCheck())
                return String();
        }
        u32 consumed = 0;
        u32 codePoint = 0;
        if (reader.Match(text, count, i, consumed, codePoint)) {
            char bytes[UTF8::kMaxEncodedSize];
            AppendBytesTo(out, bytes, UTF8::Encode(codePoint, bytes));
            i += consumed;
        } else {
            AppendByte(out, text[i]);
            ++i;
        }
    }
    String result;
    AssignBytes(result, out);
    return result;
}

String String::WrapLines(u32 count) const
{
    const u32 characters = GetCharacterCount();
    const char* text = GetBuffer();
    Buffer out;
    out.Reserve(characters + (count > 0 ? characters / count : 0));
    u32 onLine = 0;
    for (u32 i = 0; i < characters; ++i) {
        const char c = text[i];
        if (c == '\n') {
            AppendByte(out, '\n');
            onLine = 0;
            continue;
        }
        if (count > 0 && onLine == count) {
            AppendByte(out, '\n');
            onLine = 0;
        }
        AppendByte(out, static_cast<u8>(c));
        ++onLine;
    }
    String result;
    AssignBytes(result, out);
    return result;
}

bool String::FindFirstMatching(const char* pattern, u32& matchStart, u32& matchEnd, u32 start, u32 end) const
{
    return FindFirstMatching(GetBuffer(), GetCharacterCount(), pattern, matchStart, matchEnd, start, end);
}

bool String::FindFirstMatching(const char* text, u32 count, const char* pattern, u32& matchStart, u32& matchEnd,
                               u32 start, u32 end, bool (*stopCheck)())
{
    if (pattern == nullptr || pattern[0] == '\0' || text == nullptr || count == 0)
        return false;
    if (start > count)
        return false;
    if (end == kInvalidIndex || end > count)
        end = count;
    if (end < start)
        return false;

    const bool anchored = pattern[0] == '^';
    const char* body = anchored ? pattern + 1 : pattern;
    PatternMatcher matcher(text, end, body, static_cast<u32>(std::strlen(body)));
    matcher.SetStopCheck(stopCheck);
    for (u32 position = start; position <= end; ++position) {
        const u32 found = matcher.MatchAt(position);
        if (matcher.GetError() != nullptr) {
            // Patterns come from scripts, which may repeat a bad one in a loop.
            LogBudget::GameWarning(LogCategory::None, matcher.GetError());
            if (matcher.IsExhausted())
                break; // every later position would fail the same way
        } else if (found != kInvalidIndex) {
            matchStart = position;
            matchEnd = found;
            return true;
        }
        if (anchored)
            break;
    }
    return false;
}

} // namespace Corvane::EngineCore
