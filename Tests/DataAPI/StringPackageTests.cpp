// The string package's bodies on plain values: the formatter and its warnings against the C
// library, searches, conversions, published digest vectors and the text encodings.
#include "MathAndStringFrame.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"

#include <cstring>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

using namespace MathAndStringFrame;
using Str = Corvane::EngineCore::AIScriptAPI_String;

namespace {

// Joins the results into one comparable line: strings stand in single quotes, so the text '5' and
// the number 5 differ, and an empty string ('') differs from no results at all. Numbers go through
// %g and keep six significant digits, which is why 2 to the 64th appears as 1.84467e+19.
std::string Describe(const std::vector<Value>& results)
{
    std::string text;
    for (const Value& result : results) {
        // Testing the text instead of an index works because every kind appends at least one
        // character, so from the second value on the text is no longer empty.
        if (!text.empty())
            text += ",";
        char number[32];
        switch (result.kind) {
        case ScriptFrame::kNumber:
            std::snprintf(number, sizeof(number), "%g", static_cast<double>(result.number));
            text += number;
            break;
        case ScriptFrame::kString: text += "'" + result.text + "'"; break;
        case ScriptFrame::kBoolean: text += result.boolean ? "true" : "false"; break;
        // Kinds without a branch of their own also print as nil, so a test on this text can't tell
        // them from a real nil.
        default: text += "nil"; break;
        }
    }
    return text;
}

// Holds the lines logged during a test. The list lives inside a function so that the logging
// lambda can reach it without a capture, and it outlasts each test, so SetUp has to empty it.
std::vector<std::string>& Warnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

class StringPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        Warnings().clear();
        // Each line is kept as category, colon, text. Expected warnings therefore begin with their
        // category number, as in "5:invalid format (too long)".
        Log::SetWarningCallback([](u32 category, const char* text) {
            Warnings().push_back(std::to_string(category) + ":" + text);
        });
    }
    // Without this the callback would stay installed after the test and go on adding the warnings
    // of later tests to the list.
    void TearDown() override { Log::SetWarningCallback(nullptr); }
};

const std::string kLong(150, 'q');
// Exactly as long as the short result size, so appending a single character, as the "%s!" case
// does, already passes it.
const std::string kShortest(Str::kShortResult, 's');
const char* const kInvalidOption = "5:invalid option to `format'";

// Runs each format on its own and compares both the text and the complete list of warnings, so a
// missing, extra, repeated or reordered warning fails as well.
TEST_F(StringPackage, FormatItemsAndWarnings)
{
    // The first argument is the format itself and the values for its items follow. A nil there
    // gives an empty result and no warning.
    struct Case {
        std::vector<Value> arguments;
        std::string expected;
        std::vector<std::string> warnings;
    };
    // A percent sign, 25 flags and the conversion letter make 27 characters, past the limit of 20.
    // The expected "|6" shows that the 5 went with the dropped item and wasn't handed to the next
    // one.
    const std::string tooLong = "%" + std::string(25, '-') + "d";
    // An unknown conversion prints nothing and logs one warning, and the text after it still comes
    // out. In "%123d" the width takes two digits, so the 3 brings the width warning and then
    // counts as an unknown conversion, leaving the d as plain text. Unsigned conversions saturate
    // at their lower end too, so -1 under %x gives 0.
    const Case cases[] = {
        {{S("%5.1f|%-3d|%x|%s"), N(3.14159f), N(7), N(255), S("ok")}, "  3.1|7  |ff|ok", {}},
        {{S("%q"), N(1)}, "", {kInvalidOption}},
        {{S("100%")}, "100", {kInvalidOption}},
        {{S("100%%")}, "100%", {}},
        {{S("%123d"), N(5)}, "d", {"5:invalid format (width or precision too long)", kInvalidOption}},
        {{S("%s"), S(kLong)}, kLong, {}},
        {{S("%20s"), S(kLong)}, kLong, {}},
        {{S("%.3s"), S(kLong)}, "qqq", {}},
        {{S("%5s|%-4s|"), S("ab"), S("cd")}, "   ab|cd  |", {}},
        {{S("%d"), N(3.9f)}, "3", {}},
        {{S("%d"), N(-3.9f)}, "-3", {}},
        {{S("%x"), N(-1)}, "0", {}},
        {{S("%c"), N(65)}, "A", {}},
        {{S("%s"), Nil()}, "", {}},
        {{S("%d"), Nil()}, "0", {}},
        {{S("%d"), S("12")}, "12", {}},
        {{S("%d"), S("12abc")}, "0", {}},
        {{S("%s%s"), N(1.5f), B(true)}, "1.5", {}},
        // Numbers outside the integer's range saturate instead of wrapping.
        {{S("%d"), N(2147483648.0f)}, "2147483647", {}},
        {{S("%i"), N(-1e30f)}, "-2147483648", {}},
        {{S("%u"), N(1e30f)}, "4294967295", {}},
        {{S("%X|%d"), N(NAN), N(NAN)}, "0|0", {}},
        // Values past the arguments read as nil.
        {{S("%d|%s|%.1f")}, "0||0.0", {}},
        // An item format over 20 characters never reaches the C formatter; its value is used up.
        {{S(tooLong + "|%d"), N(5), N(6)}, "|6", {"5:invalid format (too long)"}},
        {{S("a%"), N(1)}, "a", {kInvalidOption}},
        {{Nil(), N(1)}, "", {}},
        // Texts up to the short size and past it (formatted a second time) are alike, their
        // warnings logged once.
        {{S("%s"), S(kShortest)}, kShortest, {}},
        {{S("%s!"), S(kShortest)}, kShortest + "!", {}},
        {{S("%q%s%q"), N(1), S(kShortest)}, kShortest, {kInvalidOption, kInvalidOption}},
        {{S("%s|%5.1f|%q"), S(kLong + kShortest), N(2.5f)}, kLong + kShortest + "|  2.5|", {kInvalidOption}},
    };
    for (const Case& c : cases) {
        // The rows share one list, so without this a row would also be compared against the
        // warnings of the rows before it.
        Warnings().clear();
        EXPECT_EQ(Text(&Str::Format, c.arguments), c.expected) << Describe(c.arguments);
        EXPECT_EQ(Warnings(), c.warnings) << Describe(c.arguments);
    }
}

// Every valid item prints as the C library prints it.
TEST_F(StringPackage, FormatItemsMatchTheCLibrary)
{
    const std::pair<const char*, f32> numbers[] = {
        {"%+.3e", -1234.5f}, {"%#o", 8.0f},    {"%-8X|", 48879.0f}, {"%08.3f", -3.25f}, {"% d", 42.0f},
        {"%G", 1e-10f},      {"%#x", 255.0f}, {"%99.99f", 3.4e38f}, {"%.0f", 2.5f},    {"%5c", 66.0f},
    };
    for (const auto& [format, value] : numbers) {
        // The longest item is "%99.99f" of 3.4e38: 39 digits, the point and 99 decimals make 139
        // characters, well inside the buffer.
        char expected[1024];
        // Finds the conversion letter, which is the last character or the one before a closing
        // bar. "%-8X|" has five characters and ends in a bar, so index 5 - 2 = 3 gives X; "%5c"
        // has three, so index 2 gives c.
        const char conversion = format[std::strlen(format) - (format[std::strlen(format) - 1] == '|' ? 2 : 1)];
        // A variadic call doesn't convert its arguments, so the value must be cast to the type
        // that the conversion reads. The rows for the unsigned conversions have to stay
        // non-negative, because casting a negative float to unsigned is undefined.
        if (std::strchr("eEfgG", conversion) != nullptr)
            std::snprintf(expected, sizeof(expected), format, static_cast<double>(value));
        else if (std::strchr("oxXu", conversion) != nullptr)
            std::snprintf(expected, sizeof(expected), format, static_cast<unsigned>(value));
        else
            std::snprintf(expected, sizeof(expected), format, static_cast<int>(value));
        EXPECT_EQ(Text(&Str::Format, {S(format), N(value)}), expected) << format;
    }
    char expected[64];
    // Strings need a check of their own since the table holds only numbers. The precision cuts the
    // text to "ab" and the width then pads it with eight spaces before the bar.
    std::snprintf(expected, sizeof(expected), "%-10.2s|", "abcdef");
    EXPECT_EQ(Text(&Str::Format, {S("%-10.2s|"), S("abcdef")}), expected);
    EXPECT_TRUE(Warnings().empty());
}

// Calls each body directly and compares its results as Describe writes them, so the kind and the
// number of results are checked along with the values.
TEST_F(StringPackage, Functions)
{
    struct Case {
        Body body;
        std::vector<Value> arguments;
        // Several results are separated by commas: FindFirstMatching gives the offset and the
        // length, so "%d+" in "ab12" is "2,2" and a miss is "-1,0".
        std::string expected;
    };
    // Texts end at their first null byte, so "ab\0cd" has length 2. Numbers are measured as
    // printed: 1000000 becomes "1e+06", five characters. GetByte returns a signed byte, so 0xE9 is
    // 233 - 256 = -23. A negative start counts from the end: -3 in "hello" is offset 2 and gives
    // 'll'. With true, EncodeBase64 reads pairs of hex digits: an odd count gives an empty text,
    // and the pair "zz" counts as a zero byte.
    const Case cases[] = {
        {&Str::IsEmpty, {Nil()}, "true"},
        {&Str::IsEmpty, {S("")}, "true"},
        {&Str::IsEmpty, {B(true)}, "true"},
        {&Str::IsEmpty, {N(0)}, "false"},
        {&Str::GetLength, {N(1.5f)}, "3"},
        {&Str::GetLength, {N(1000000)}, "5"},
        {&Str::GetLength, {S(std::string("ab\0cd", 5))}, "2"},
        {&Str::GetLength, {Nil()}, "0"},
        {&Str::GetByte, {S("A"), N(0)}, "65"},
        {&Str::GetByte, {S("A"), N(1)}, "-1"},
        {&Str::GetByte, {S("abc"), N(-1)}, "97"},
        {&Str::GetByte, {S("\xE9"), N(0)}, "-23"},
        {&Str::GetByte, {S("abc"), N(1e30f)}, "-1"},
        {&Str::GetByte, {Nil(), N(0)}, "-1"},
        {&Str::Replace, {S("aaab"), S("aab"), S("X")}, "'aX'"},
        {&Str::Replace, {S("abc"), S(""), S("X")}, "'abc'"},
        {&Str::Replace, {S("a-b-c"), S("-"), Nil()}, "'abc'"},
        {&Str::Contains, {S(""), S("")}, "true"},
        {&Str::Contains, {S("abc"), S("")}, "true"},
        {&Str::Contains, {S("abc"), Nil()}, "true"},
        {&Str::Contains, {Nil(), S("")}, "false"},
        {&Str::Contains, {S("abc"), S("bc")}, "true"},
        {&Str::Contains, {S("ab"), S("abc")}, "false"},
        {&Str::FindFirst, {S("abcabc"), S("c"), N(3)}, "5"},
        {&Str::FindFirst, {S("abcabc"), S("bc"), N(2)}, "4"},
        {&Str::FindFirst, {S("abcabc"), S("bc"), N(6)}, "-1"},
        {&Str::FindFirst, {S("abc"), S(""), N(0)}, "-1"},
        {&Str::FindFirstMatching, {S("ab12"), S("%d+"), N(0)}, "2,2"},
        {&Str::FindFirstMatching, {S("ab12"), S("^b"), N(1)}, "1,1"},
        {&Str::FindFirstMatching, {S("ab12"), S("^b"), N(0)}, "-1,0"},
        {&Str::FindFirstMatching, {S("ab"), S("x*"), N(2)}, "2,0"},
        {&Str::FindFirstMatching, {S("ab"), S("a"), N(3)}, "-1,0"},
        {&Str::FindFirstMatching, {S(""), S("a"), N(0)}, "-1,0"},
        {&Str::Lower, {S("AbC\xC9")}, "'abc\xC9'"},
        {&Str::Upper, {S("aBc\xE9")}, "'ABC\xE9'"},
        {&Str::ToNumber, {S("0x1F")}, "31"},
        {&Str::ToNumber, {S("0xff")}, "255"},
        {&Str::ToNumber, {S("0x")}, "0"},
        {&Str::ToNumber, {S("0x1g")}, "1"},
        {&Str::ToNumber, {S("0XFF")}, "nil"},
        {&Str::ToNumber, {S("0x" + std::string(30, 'f'))}, "1.84467e+19"},
        {&Str::ToNumber, {S("1e2")}, "100"},
        {&Str::ToNumber, {S("-2.5")}, "-2.5"},
        {&Str::ToNumber, {S(" 1")}, "nil"},
        {&Str::ToNumber, {S("12abc")}, "nil"},
        {&Str::ToNumber, {S("5-")}, "nil"},
        {&Str::ToNumber, {S("")}, "nil"},
        {&Str::ToNumber, {Nil()}, "nil"},
        {&Str::GetSubString, {S("abcdef"), N(-2), N(5)}, "'ef'"},
        {&Str::GetSubString, {S("abcdef"), N(4), N(0)}, "''"},
        {&Str::GetSubString, {S("hello"), N(-3), N(2)}, "'ll'"},
        {&Str::GetSubString, {S("hello"), N(3), N(10)}, "'lo'"},
        {&Str::GetSubString, {S("hello"), N(5), N(1)}, "''"},
        {&Str::GetSubString, {S("hello"), N(-1e30f), N(2)}, "'he'"},
        {&Str::GetSubString, {S("hello"), N(1), N(1e30f)}, "'ello'"},
        {&Str::GetSubString, {S("hello"), N(1e30f), N(1)}, "''"},
        {&Str::Compare, {S("a"), S("b")}, "-1"},
        {&Str::Compare, {S("b"), S("a")}, "1"},
        {&Str::Compare, {S("\xE9"), S("a")}, "1"},
        {&Str::Compare, {S("a"), S("a")}, "0"},
        {&Str::Compare, {Nil(), S("")}, "0"},
        {&Str::EncodeURL, {S("a b&c")}, "'a+b%26c'"},
        {&Str::DecodeURL, {S("a+b%41")}, "'a bA'"},
        {&Str::EncodeHTML, {S("a.b")}, "'a&#46;b'"},
        {&Str::EncodeHTML, {S("a  b")}, "'a &#160;b'"},
        {&Str::EncodeHTML, {S("\xC3\xA9")}, "'&#233;'"},
        {&Str::DecodeHTML, {S("&lt;&#233;&#8364;&amp;")}, "'<\xE9\xE2\x82\xAC&'"},
        {&Str::DecodeHTML, {S("&ltx;&#160x;")}, "'&ltx;&#160x;'"},
        {&Str::EncodeBase64, {S("Man")}, "'TWFu'"},
        {&Str::EncodeBase64, {S("4d616e"), B(true)}, "'TWFu'"},
        {&Str::EncodeBase64, {S("4142"), B(true)}, "'QUI='"},
        {&Str::EncodeBase64, {S("AB"), B(false)}, "'QUI='"},
        {&Str::EncodeBase64, {S("414"), B(true)}, "''"},
        {&Str::EncodeBase64, {S("zz41"), B(true)}, "'AEE='"},
        {&Str::EncodeBase64, {S(""), B(true)}, "''"},
        {&Str::EncodeUTF8, {S("caf&#233;"), S("&#%u;")}, "'caf\xC3\xA9'"},
        {&Str::EncodeUTF8, {S("&#233x;"), S("&#%u;")}, "'&#233x;'"}, // a partial match moves on
        {&Str::EncodeUTF8, {S("U+41 U+42"), S("U+%x")}, "'A B'"},
        {&Str::EncodeUTF8, {S("caf&#233;"), Nil()}, "'caf&#233;'"},
        {&Str::StartsWith, {S(""), S("")}, "false"},
        {&Str::StartsWith, {S(""), Nil()}, "true"},
        {&Str::StartsWith, {S("abc"), S("")}, "true"},
        {&Str::StartsWith, {S("abc"), S("ab")}, "true"},
        {&Str::StartsWith, {S("abc"), S("abcd")}, "false"},
        {&Str::EndsWith, {S("abc"), S("bc")}, "true"},
        {&Str::EndsWith, {S("abc"), S("ab")}, "false"},
        {&Str::EndsWith, {Nil(), S("a")}, "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(Call(c.body, c.arguments)), c.expected) << Describe(c.arguments);
    // The list is emptied only in SetUp, so this covers the whole table: even the failed
    // conversions and the out-of-range indices must stay silent.
    EXPECT_TRUE(Warnings().empty());
}

// A script's escape format reaches the C scanner only as literal text with one unsigned
// conversion: anything else gives the text back unchanged.
TEST_F(StringPackage, EncodeUTF8RefusesOtherFormats)
{
    // The input contains both an escape that "&#%d;" would match and a bare "%41", so a format
    // that was wrongly accepted, or a text that was itself treated as a format, would change the
    // result.
    for (const char* format : {"%s", "%n", "%u%u", "&#%d;", "%*u", "%lu", "%p", "%"})
        EXPECT_EQ(Text(&Str::EncodeUTF8, {S("&#233;%41"), S(format)}), "&#233;%41") << format;
    // Each refusal says so in a line of the game's log budget: a script refusing in a loop (20,000
    // lines, 1.4 MB) fills the log little further than that budget.
    EXPECT_EQ(Warnings().size(), 8u);
    // Only the logging matters here, so the returned texts are dropped.
    for (int i = 0; i < 20000; ++i)
        Text(&Str::EncodeUTF8, {S("a"), S("%s")});
    // Counts the lines as the callback stored them, including the category prefix it adds and the
    // eight refusals from the loop above.
    std::size_t logged = 0;
    for (const std::string& line : Warnings())
        logged += line.size();
    EXPECT_LT(logged, 2 * Corvane::EngineCore::LogBudget::kGameBytesPerWindow);
    // The loop has used up the shared budget. Left that way, it could hold back warnings that a
    // later test expects to see.
    Corvane::EngineCore::LogBudget::Game().ResetForTesting();
}

// Digests come back as lowercase hex with leading zeros kept, so the CRC of an empty text is eight
// zeros. Nil hashes like an empty text.
TEST_F(StringPackage, PublishedDigestVectors)
{
    struct Case {
        Body body;
        std::vector<Value> arguments;
        std::string expected;
    };
    // The 56-letter SHA-1 message needs a second block, since 56 bytes, the padding byte and the
    // 8-byte length make 65, one more than a block holds. HMACSHA1 takes the message first and the
    // key second; the 80-byte key is longer than the 64-byte block, so it is hashed before use.
    const Case cases[] = {
        {&Str::Crc32, {S("")}, "00000000"},
        {&Str::Crc32, {Nil()}, "00000000"},
        {&Str::Crc32, {S("abc")}, "352441c2"},
        {&Str::Crc32, {S("123456789")}, "cbf43926"},
        {&Str::MD5, {S("")}, "d41d8cd98f00b204e9800998ecf8427e"},
        {&Str::MD5, {S("abc")}, "900150983cd24fb0d6963f7d28e17f72"},
        {&Str::MD5, {S("The quick brown fox jumps over the lazy dog")}, "9e107d9d372bb6826bd81d3542a419d6"},
        {&Str::SHA1, {S("")}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {&Str::SHA1, {S("abc")}, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {&Str::SHA1, {S("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")},
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {&Str::HMACSHA1, {S("Hi There"), S(std::string(20, '\x0b'))}, "b617318655057264e28bc0b6fb378c8ef146be00"},
        {&Str::HMACSHA1, {S("what do ya want for nothing?"), S("Jefe")}, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {&Str::HMACSHA1, {S("Test Using Larger Than Block-Size Key - Hash Key First"), S(std::string(80, '\xaa'))},
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.body, c.arguments), c.expected) << Describe(c.arguments);
}

// Messages longer than any working buffer, against OpenSSL's HMAC.
TEST_F(StringPackage, HMACOfLongMessages)
{
    // HMAC hashes one 64-byte block made from the key before the message, so 4032 bytes of message
    // bring the total to exactly 4096. The neighbouring lengths fall one byte short of that and
    // one past it.
    for (const size_t length : {4031u, 4032u, 4033u, 5000u, 70000u}) {
        std::string message(length, '\0');
        // The bytes run from 33 to 122, so no null cuts the message short. The pattern repeats
        // every 90 bytes, which doesn't line up with 64-byte blocks, so swapped or repeated blocks
        // would change the digest.
        for (size_t i = 0; i < length; ++i)
            message[i] = static_cast<char>('!' + (i * 7) % 90);
        const std::string key = "secret key";
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
             message.size(), digest, &size);
        std::string expected;
        // Two digits and the terminating null.
        char hex[3];
        for (unsigned int i = 0; i < size; ++i) {
            std::snprintf(hex, sizeof(hex), "%02x", digest[i]);
            expected += hex;
        }
        EXPECT_EQ(Text(&Str::HMACSHA1, {S(message), S(key)}), expected) << length;
    }
}

// Digests of every length up to a few blocks, and HMACs with messages and keys of those lengths,
// against OpenSSL: whole blocks are read straight from the text, and the ends through the block.
TEST_F(StringPackage, SHA1OfEveryShortLength)
{
    // Pads each byte to two lowercase digits, the same form the script functions return; a byte of
    // 10 has to become "0a".
    const auto hex = [](const unsigned char* digest, unsigned int size) {
        std::string text;
        char pair[3];
        for (unsigned int i = 0; i < size; ++i) {
            std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
            text += pair;
        }
        return text;
    };
    std::string bytes(200, '\0');
    // The values stay between 1 and 255, which keeps nulls out while still covering bytes with the
    // high bit set. As 37 and 255 share no factor, all 200 bytes differ, so a byte read from the
    // wrong place shows up.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(1 + (i * 37) % 255);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Both ends are included: the empty text and the full 200 bytes. On the way the length passes
    // 55 to 56, where the padding spills into another block, and 64, where a block is exactly
    // full.
    for (size_t length = 0; length <= bytes.size(); ++length) {
        const std::string text = bytes.substr(0, length);
        EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr);
        EXPECT_EQ(Text(&Str::SHA1, {S(text)}), hex(digest, size)) << length;
        // The key is as long as the message but taken from the other end. At length 0 the start
        // equals the size, which substr allows and answers with an empty string. From 65 on the
        // key is longer than a block and is hashed first.
        const std::string key = bytes.substr(bytes.size() - length);
        HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
             text.size(), digest, &size);
        EXPECT_EQ(Text(&Str::HMACSHA1, {S(text), S(key)}), hex(digest, size)) << length;
    }
}

TEST_F(StringPackage, ReverseOfAnyLength)
{
    // Covers the empty text, a single character, and sizes just below, at and well beyond 2048.
    for (const size_t length : {0u, 1u, 2u, 2047u, 2048u, 5000u}) {
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += static_cast<char>('a' + i % 26);
        const std::string reversed(text.rbegin(), text.rend());
        EXPECT_EQ(Text(&Str::Reverse, {S(text)}), reversed) << length;
    }
    // Nil reverses to an empty text instead of giving no result or an error.
    EXPECT_EQ(Text(&Str::Reverse, {Nil()}), "");
}

} // namespace
