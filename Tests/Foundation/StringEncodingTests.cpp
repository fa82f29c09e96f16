#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/PatternMatcher.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringCodings.h"
#include "EngineCore/LowLevel/Core/UTF8.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

std::string Text(const String& text)
{
    return std::string(text.GetBuffer(), text.GetCharacterCount());
}

String Bytes(const std::string& bytes)
{
    String text;
    text.AppendBytes(static_cast<u32>(bytes.size()), bytes.data());
    return text;
}

struct Conversion {
    std::string input;
    std::string expected;
};

} // namespace

TEST(StringEncodingTest, EncodeHTML)
{
    const Conversion cases[] = {
        {"a b", "a b"},
        {"a  b", "a &#160;b"},
        {"a    b", "a &#160; &#160;b"},
        {"x<y", "x&#60;y"},
        {"1,2", "1&#44;2"},
        {"caf\xC3\xA9", "caf&#233;"},
        {"\xE2\x82\xAC!", "&#8364;&#33;"},
        {"\xE9t\xE9", "&#233;t&#233;"}, // malformed UTF-8: each byte alone
        {"\t\n", "\t\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        String text = Bytes(c.input);
        EXPECT_EQ(Text(text.EncodeHTML()), c.expected) << c.input;
    }
}

TEST(StringEncodingTest, DecodeHTML)
{
    const Conversion cases[] = {
        {"a&amp;lt;b", "a&lt;b"},
        {"caf&eacute;", "caf\xE9"},
        {"&#8364;", "\xE2\x82\xAC"},
        {"&#65;", "A"},
        {"&#0;x", "x"},
        {"&#160;", " "},
        {"&nbsp;&quot;&gt;", " \">"},
        {"&euro;&mdash;&AElig;&oslash;", "\x80\x96\xC6\xF8"},
        {"&xyz;", "&xyz;"},
        {"&amp", "&amp"},
        {"&amplifier;", "&amplifier;"}, // ";" farther than 7 characters
        // An entity is replaced only when the whole span up to ";" is that entity.
        {"&ampX;", "&ampX;"},
        {"&ltx;", "&ltx;"},
        {"&#160x;", "&#160x;"},
        {"&#12x;a", "&#12x;a"},
        {"&#;", "&#;"},
        {"&;&lt;", "&;<"},
        {"&&lt;&amp;&gt;", "&<&>"},
        {"&lt;&#169;&#8364;&#66368;!", "<\xA9\xE2\x82\xAC\xF0\x90\x8D\x80!"},
        {"&lt", "&lt"},
        {"a&lt;", "a<"},
        // After an entity of no bytes the text is read as anywhere else.
        {"&#0;&lt;&lt;", "<<"},
        {"&#0;&#0;&amp;x", "&x"},
        // Names at both ends of the table's order, and names that only begin or extend one.
        {"&AElig;&yuml;&Aacute;&uuml;&iquest;&middot;", "\xC6\xFF\xC1\xFC\xBF\xB7"},
        {"&A;&Ael;&AEligs;&yum;&z;&Lt;&LT;", "&A;&Ael;&AEligs;&yum;&z;&Lt;&LT;"},
        {"&#0;", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        String text = Bytes(c.input);
        EXPECT_EQ(Text(text.DecodeHTML()), c.expected) << c.input;
    }
    // Four megabytes of entities: one pass, where replacing each in place moved the rest of the
    // text twice per entity and took hours.
    std::string entities;
    for (int i = 0; i < (1 << 20); ++i)
        entities += "&lt;";
    String text = Bytes(entities);
    EXPECT_EQ(Text(text.DecodeHTML()), std::string(1 << 20, '<'));
    // Each named entity is found with a handful of name comparisons, not one per name of the
    // table: 4,000 entities, a bound of 8 comparisons each (the table holds 78 names).
    std::string names;
    for (int i = 0; i < 1000; ++i)
        names += "&oslash;&zz;&lt;&Ccedil;";
    const u64 compared = StringCodings::NamedEntityComparisons();
    String named = Bytes(names);
    named.DecodeHTML();
    EXPECT_GT(StringCodings::NamedEntityComparisons() - compared, 4000u);
    EXPECT_LE(StringCodings::NamedEntityComparisons() - compared, 4000u * 8);
}

TEST(StringEncodingTest, URLCoding)
{
    String text("a b&c");
    EXPECT_EQ(Text(text.EncodeURL()), "a+b%26c");
    text = Bytes("\xE9/~");
    EXPECT_EQ(Text(text.EncodeURL()), "%E9%2F%7E");

    const Conversion decoded[] = {
        {"a+b", "a b"}, {"100%", "100%"}, {"%41%4a%4A", "AJJ"}, {"%zz%4", "%zz%4"}, {"x%00y", "xy"}, {"%2B+", "+ "},
    };
    for (const auto& c : decoded) {
        String value(c.input.c_str());
        EXPECT_EQ(Text(value.DecodeURL()), c.expected) << c.input;
    }
}

TEST(StringEncodingTest, EncodeUTF8FromEscapes)
{
    const String text("\\u00e9t\\u20ac \\u12");
    EXPECT_EQ(Text(text.EncodeUTF8("\\u%4x")), "\xC3\xA9t\xE2\x82\xAC \x12") << "the width is at most four";
    EXPECT_EQ(Text(text), "\\u00e9t\\u20ac \\u12") << "the String itself is unchanged";
    EXPECT_EQ(Text(String("&#233;;").EncodeUTF8("&#%u;")), "\xC3\xA9;");

    // Formats that would write anything but one number are refused, and the text copied.
    std::vector<std::string> logged;
    static std::vector<std::string>* sink;
    sink = &logged;
    Log::SetWarningCallback([](u32, const char* message) { sink->push_back(message); });
    // Only unsigned conversions are taken: a signed one is refused too.
    for (const char* format : {"%s", "%x%x", "%n", "%lx", "%*x", "plain", "%", "&#%d;", "%i"})
        EXPECT_EQ(Text(text.EncodeUTF8(format)), Text(text)) << format;
    Log::SetWarningCallback(nullptr);
    EXPECT_EQ(logged.size(), 9u);
}

namespace {

// The escapes as the C library's formatted read finds them, one position at a time (what the
// text encoder must give, in linear time), kept as a String keeps them.
std::string EncodeUTF8ByFormattedRead(const std::string& text, const char* format)
{
    const std::string withEnd = std::string(format) + "%n";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        int consumed = 0;
        unsigned int value = 0;
        if (std::sscanf(text.c_str() + i, withEnd.c_str(), &value, &consumed) == 1 && consumed > 0) {
            char bytes[UTF8::kMaxEncodedSize];
            out.append(bytes, UTF8::Encode(value, bytes));
            i += std::min<std::size_t>(static_cast<std::size_t>(consumed), text.size() - i);
        } else {
            out += text[i++];
        }
    }
    return Text(Bytes(out));
}

} // namespace

// Every accepted format reads what the formatted read reads: blanks in the format and before a
// number or "%%", signs (wrapping, as unsigned reads do), "0x" with or without digits, widths that
// cut a number, the prefix or the sign, numbers past 32 and 64 bits, a zero byte ending the text.
TEST(StringEncodingTest, EncodeUTF8ReadsEscapesAsTheFormattedReadDoes)
{
    const char* formats[] = {"\\u%4x", "\\u%x", "%x", "%X", "%u", "%o", "&#%u;", "%2x", "%1x", "%3o", "%0x",
                             "%4294967297x", "% x", "%x ", " %x", "%% %u", "a\t%x b", "%%x%x;", "x%1u%%",
                             "  %u  ;", "\\%u", "%5u-"};
    const char alphabet[] = {' ', '\t', '\n', '0', '0', '1', '7', '8', '9', 'a', 'F', 'g', 'x', 'X', '+',
                             '-', '%', '\\', 'u', '&', '#', ';', 'b', '9', '9'};
    std::mt19937 random(81);
    for (const char* format : formats) {
        for (int trial = 0; trial < 400; ++trial) {
            std::string text(random() % 24, ' ');
            for (char& c : text)
                c = alphabet[random() % sizeof alphabet];
            ASSERT_EQ(Text(Bytes(text).EncodeUTF8(format)), EncodeUTF8ByFormattedRead(text, format))
                << "format \"" << format << "\", text \"" << text << "\"";
        }
    }
    const struct {
        const char* text;
        const char* format;
    } directed[] = {
        {"99999999999999999999999 -99999999999999999999999 -1 4294967296 -0x1f", "%u"},
        {"fffffffff 0xg 0x -0x12 +0 - +", "%x"},
        {"  \xE9 5 \xE9\t\t7", " \xE9%x"},
        {"\\u00e9\\u00E9\\u12345", "\\u%4x"},
    };
    for (const auto& c : directed)
        EXPECT_EQ(Text(String(c.text).EncodeUTF8(c.format)), EncodeUTF8ByFormattedRead(c.text, c.format))
            << c.format << " " << c.text;
    const std::string zero("x1 \0 2", 6); // the read stops at the zero byte: " " then "2" are read apart
    EXPECT_EQ(Text(Bytes(zero).EncodeUTF8("x%u %u")), EncodeUTF8ByFormattedRead(zero, "x%u %u"));
}

// A format led by a run of literal bytes: the run is found in one pass over the text, where it
// overlaps itself, ends the text or follows blanks, with the answers the formatted read gives.
TEST(StringEncodingTest, EncodeUTF8FindsALeadingLiteralRunAsTheFormattedReadDoes)
{
    const char* formats[] = {"aab%x", "abab%u", "aa%1u", " ab%x", "aaa%xa", "ab%%%x", "ba b%u", "bb%2ub"};
    const char alphabet[] = {'a', 'b', 'a', 'b', '1', '2', ' ', '%'};
    std::mt19937 random(17);
    for (const char* format : formats) {
        for (int trial = 0; trial < 600; ++trial) {
            std::string text(random() % 40, ' ');
            for (char& c : text)
                c = alphabet[random() % sizeof alphabet];
            ASSERT_EQ(Text(Bytes(text).EncodeUTF8(format)), EncodeUTF8ByFormattedRead(text, format))
                << "format \"" << format << "\", text \"" << text << "\"";
        }
    }
    // The run met at every byte of a long text, the number never there, and there at the end.
    const std::string run(3000, 'g');
    const std::string format = run + "%x";
    const std::string text = std::string(20000, 'g') + "1";
    EXPECT_EQ(Text(Bytes(text).EncodeUTF8(format.c_str())), EncodeUTF8ByFormattedRead(text, format.c_str()));
}

// Each attempt matches a format's parts past its leading literal run one by one: a format of more
// parts than a real escape needs is refused as a bad one is (the text comes back as it is), so
// that many short runs do not multiply the work by their number. Blanks in a row are one part.
TEST(StringEncodingTest, EncodeUTF8RefusesFormatsOfManyParts)
{
    const auto runs = [](int count, const std::string& gap) {
        std::string format;
        for (int i = 0; i < count; ++i)
            format += "g" + gap;
        return format;
    };
    const struct {
        std::string format;
        bool read;
    } cases[] = {
        {runs(30, " ") + "%x", true},
        {runs(30, "      ") + "%x", true},
        {"%x" + runs(30, " "), true},
        {runs(100, " ") + "%x", false},
        {"%x;" + runs(100, " "), false},
    };
    for (const auto& c : cases) {
        const std::string text = "<" + runs(120, " ") + "41;" + runs(120, " ") + ">";
        const std::string encoded = Text(Bytes(text).EncodeUTF8(c.format.c_str()));
        if (c.read)
            EXPECT_EQ(encoded, EncodeUTF8ByFormattedRead(text, c.format.c_str())) << c.format;
        else
            EXPECT_EQ(encoded, text) << c.format;
    }
}

// A stop check is asked now and then through a long text, and a stop ends the encoding with an
// empty result.
TEST(StringEncodingTest, EncodeUTF8AsksItsStopCheck)
{
    static int asked;
    static int stopAt;
    const auto check = []() { return ++asked == stopAt; };
    const std::string text(100000, 'g');
    asked = 0;
    stopAt = -1;
    EXPECT_EQ(Text(String::EncodeUTF8(text.data(), static_cast<u32>(text.size()), "gg%x", check)), text);
    EXPECT_GE(asked, 10);
    EXPECT_LE(asked, 100);
    asked = 0;
    stopAt = 2;
    EXPECT_EQ(Text(String::EncodeUTF8(text.data(), static_cast<u32>(text.size()), "gg%x", check)), "");
    EXPECT_EQ(asked, 2);
}

TEST(StringEncodingTest, WrapLines)
{
    EXPECT_EQ(Text(String("abcdefgh").WrapLines(4)), "abcd\nefgh");
    EXPECT_EQ(Text(String("abcdefghi").WrapLines(4)), "abcd\nefgh\ni");
    EXPECT_EQ(Text(String("ab\ncdefg").WrapLines(3)), "ab\ncde\nfg");
    EXPECT_EQ(Text(String("abcd\nef").WrapLines(4)), "abcd\nef") << "no break before a line feed";
    EXPECT_EQ(Text(String("abc").WrapLines(0)), "abc");
}

namespace {

std::vector<std::string> patternWarnings;
void RecordPatternWarning(u32 category, const char* text)
{
    EXPECT_EQ(category, 0u);
    patternWarnings.push_back(text);
}

struct PatternCase {
    const char* text;
    const char* pattern;
    u32 start;
    u32 matchStart; // kInvalidIndex: no match
    u32 matchEnd;
};

} // namespace

TEST(StringPatternTest, Matches)
{
    const u32 none = kInvalidIndex;
    const PatternCase cases[] = {
        {"ab123c", "%d+", 0, 2, 5},
        {"ab", "^b", 1, 1, 2},
        {"ab", "^b", 0, none, 0},
        {"xax", "x$", 0, 2, 3},
        {"a$b", "$b", 0, 1, 3},
        {"hello world", "o w", 0, 4, 7},
        {"aaab", "a-b", 0, 0, 4},
        {"aaab", "a*", 1, 1, 3},
        {"aaa", "ab?", 0, 0, 1},
        {"key = value", "%a+%s*=%s*(%w+)", 0, 0, 11},
        {"[x]", "[]x[]+", 0, 0, 3},
        {"a]b", "[^]a]", 0, 2, 3},
        {"f(a(b)c)d", "%b()", 0, 1, 8},
        {"abcabc", "(abc)%1", 0, 0, 6},
        {"xyzzy", "(z)%1", 0, 2, 4},
        {"a.b", "%.", 0, 1, 2},
        {"THE (quick) fox", "%f[%a]%a+", 4, 5, 10},
        {"hello", "%f[%l]", 0, 0, 0},
        {"ab12", "%f(%a+)%d", 0, 2, 3},
        {"a1", "%f(%d)", 0, 2, 2},
        {"A-z", "[%u-]+", 0, 0, 2},
        {"tab\there", "%c", 0, 3, 4},
        {"x", "()x()", 0, 0, 1},
        {"", "x*", 0, none, 0},
        // A failed %b, %f or back-reference after a matched item fails the attempt.
        {"ab", "a%bxy", 0, none, 0},
        {"ab", "a%f[%d]", 0, none, 0},
        {"abc", "(a)b%1", 0, none, 0},
        {"ab", "a%f(%d)", 0, none, 0},
        {"a(b", "a%b()", 0, none, 0},
        // Runs of plain characters: one ending at the text's end, one cut by a repeated last
        // character, one before a class, a capture or an anchor.
        {"xxabcab", "abcab", 0, 2, 7},
        {"abab", "abc", 0, none, 0},
        {"abcc", "abc*", 0, 0, 4},
        {"ab", "abc*", 0, 0, 2},
        {"abd", "abc?d", 0, 0, 3},
        {"abxab1", "ab%d", 0, 3, 6},
        {"zabab", "(ab)%1", 0, 1, 5},
        {"abab", "ab$", 0, 2, 4},
        {"a$b", "a$b", 0, 0, 3},
    };
    for (const auto& c : cases) {
        String text(c.text);
        u32 matchStart = 77;
        u32 matchEnd = 77;
        const bool found = text.FindFirstMatching(c.pattern, matchStart, matchEnd, c.start, kInvalidIndex);
        EXPECT_EQ(found, c.matchStart != none) << c.text << " / " << c.pattern;
        if (found && c.matchStart != none) {
            EXPECT_EQ(matchStart, c.matchStart) << c.text << " / " << c.pattern;
            EXPECT_EQ(matchEnd, c.matchEnd) << c.text << " / " << c.pattern;
        } else if (!found) {
            EXPECT_EQ(matchStart, 77u);
        }
    }
    u32 matchStart = 0;
    u32 matchEnd = 0;
    EXPECT_FALSE(String("abc").FindFirstMatching("c", matchStart, matchEnd, 0, 2)) << "end limits the text";
    EXPECT_TRUE(String("abc").FindFirstMatching("b$", matchStart, matchEnd, 0, 2));
    EXPECT_FALSE(String("abc").FindFirstMatching("a", matchStart, matchEnd, 4, kInvalidIndex));
    EXPECT_FALSE(String("abc").FindFirstMatching("a", matchStart, matchEnd, 2, 1));
    EXPECT_FALSE(String("abc").FindFirstMatching("", matchStart, matchEnd, 0, kInvalidIndex));
}

TEST(StringPatternTest, ErrorsAreLoggedOncePerPositionTried)
{
    const struct {
        const char* pattern;
        const char* message;
    } cases[] = {
        {"%", "malformed pattern (ends with `%')"},
        {"[ab", "malformed pattern (missing `]')"},
        {"[]", "malformed pattern (missing `]')"},
        {"%f(a", "malformed pattern (missing `)')"},
        {"%fa", "missing `[' or `(' after `%f' in pattern"},
        {"%b(", "unbalanced pattern"},
        {"%1", "invalid capture index"},
        {"(%1)", "invalid capture index"},
        {")", "invalid capture index"},
        {"((((((((((((((((((((((((((((((((()))))))))))))))))))))))))))))))))", "too many captures"},
    };
    Log::SetWarningCallback(RecordPatternWarning);
    for (const auto& c : cases) {
        patternWarnings.clear();
        u32 matchStart = 0;
        u32 matchEnd = 0;
        EXPECT_FALSE(String("aaa").FindFirstMatching(c.pattern, matchStart, matchEnd, 1, kInvalidIndex)) << c.pattern;
        EXPECT_EQ(patternWarnings, std::vector<std::string>(3, c.message)) << c.pattern;
    }
    Log::SetWarningCallback(nullptr);
}

// Hostile patterns hit the recursion or work bound instead of the stack's end or a hang.
TEST(StringPatternTest, HostilePatternsAreBounded)
{
    std::string pattern;
    for (int i = 0; i < 20000; ++i)
        pattern += "a?";
    std::vector<std::string> logged;
    static std::vector<std::string>* sink;
    sink = &logged;
    Log::SetWarningCallback([](u32, const char* message) { sink->push_back(message); });
    u32 matchStart = 0;
    u32 matchEnd = 0;
    EXPECT_FALSE(String(std::string(300, 'a').c_str()).FindFirstMatching(("^" + pattern).c_str(), matchStart, matchEnd,
                                                                          0, kInvalidIndex));
    EXPECT_EQ(logged, std::vector<std::string>{"pattern too complex"});

    // Nested repetitions over a long text would take ages: the search gives up with one warning.
    logged.clear();
    EXPECT_FALSE(String(std::string(200, 'a').c_str())
                     .FindFirstMatching("a*a*a*a*a*a*a*a*a*b", matchStart, matchEnd, 0, kInvalidIndex));
    Log::SetWarningCallback(nullptr);
    EXPECT_EQ(logged, std::vector<std::string>{"pattern too complex"});
}

// A search asks its stop check now and then: a long literal pattern over a long text ends
// within a few attempts once the check says stop, rather than spending the whole budget.
TEST(StringPatternTest, AStopCheckEndsALongSearch)
{
    const std::string text(65536, 'a');
    const std::string pattern = std::string(65535, 'a') + "b";
    static int asked;
    asked = 0;
    PatternMatcher matcher(text.data(), static_cast<u32>(text.size()), pattern.data(), static_cast<u32>(pattern.size()));
    matcher.SetStopCheck([] {
        ++asked;
        return true;
    });
    u32 attempts = 0;
    while (!matcher.IsExhausted() && attempts < 100)
        EXPECT_EQ(matcher.MatchAt(attempts++), kInvalidIndex);
    EXPECT_TRUE(matcher.IsExhausted());
    EXPECT_LE(attempts, 3u);
    EXPECT_EQ(asked, 1);
}

// A run of plain characters is read only as far as it compares: a long run that fails at its
// first byte costs one compare at each start, not its length (finding the run's end first made a
// 10 KB run over a 100 KB text take seconds, none of it spent from the budget). Here the run goes
// on into an unreadable page, which a search that reads past its compares cannot survive.
TEST(StringPatternTest, APlainRunIsReadOnlyAsFarAsItCompares)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    // The byte after a compared one is read too, to see whether it repeats the compared one.
    char* const pattern = static_cast<char*>(pages) + page - 5;
    std::memcpy(pattern, "xabcd", 5);
    std::memset(static_cast<char*>(pages) + page, 'e', page);
    ASSERT_EQ(mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
    // Every start fails at the run's first byte, but one, which fails at its fourth.
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "abcd";
    text += "xabq";
    EXPECT_EXIT(
        {
            PatternMatcher matcher(text.data(), static_cast<u32>(text.size()), pattern, static_cast<u32>(5 + page));
            bool found = false;
            for (u32 position = 0; position <= text.size(); ++position)
                found = found || matcher.MatchAt(position) != kInvalidIndex || matcher.GetError() != nullptr;
            std::_Exit(found ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    munmap(pages, 2 * page);
}

// Every byte a pattern's items read counts against the step budget: a long class read at each
// position, or a long capture compared at each back-track, spends it within a bounded number of
// attempts, instead of costing seconds while each attempt counts one step.
TEST(StringPatternTest, ClassAndCaptureBytesCountAsSteps)
{
    const std::string text(100000, 'a');
    struct Case {
        std::string pattern;
        u32 mostAttempts;
    };
    // The class: about 25,000 steps an attempt (read twice, 8 bytes a step). The capture: its
    // compares at the first position alone pass the budget.
    const Case cases[] = {{"[" + std::string(100000, 'b') + "]", 1000}, {"(a*)%1b", 1}};
    for (const Case& c : cases) {
        PatternMatcher matcher(text.data(), static_cast<u32>(text.size()), c.pattern.data(),
                               static_cast<u32>(c.pattern.size()));
        u32 attempts = 0;
        while (!matcher.IsExhausted() && attempts < c.mostAttempts)
            EXPECT_EQ(matcher.MatchAt(attempts++), kInvalidIndex);
        EXPECT_TRUE(matcher.IsExhausted()) << c.pattern.substr(0, 8);
        EXPECT_STREQ(matcher.GetError(), "pattern too complex") << c.pattern.substr(0, 8);
    }
}
