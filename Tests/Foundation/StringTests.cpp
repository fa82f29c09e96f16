/*
 * Checks the String class from construction through editing, searching, wildcard matching, paths
 * and number parsing to comparison. GetLength counts the terminating NUL and is 0 for an empty
 * String, while GetCharacterCount leaves the NUL out; many expected numbers rest on this
 * difference. Most cases are tables of inputs and results run through one loop. Wildcard matching
 * is also compared with a simple reference matcher over every short text and pattern. Editing
 * calls return the String itself, so the tests chain them and check the final text.
 */
#include "EngineCore/LowLevel/Core/String.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Copies up to the first NUL, so texts with a NUL inside are compared as Strings instead. An empty
// String must still give a readable buffer.
std::string Text(const String& s)
{
    return s.GetBuffer();
}

TEST(String, ConstructionFromIntegersFloatsAndTexts)
{
    struct Case {
        u32 value;
        u32 base;
        const char* text;
    };
    // The table takes in both ends of the range: 0 has to print one digit, and
    // static_cast<u32>(-1) is 4294967295, which is ffffffff in base 16.
    for (const Case& c : {Case{0, 10, "0"}, Case{255, 16, "ff"}, Case{4294967295u, 10, "4294967295"},
                          Case{static_cast<u32>(-1), 16, "ffffffff"}, Case{5, 2, "101"}}) {
        String s(c.value, c.base);
        EXPECT_EQ(Text(s), c.text);
        // The extra one is the NUL: "255" in base 16 is "ff" and has length 3.
        EXPECT_EQ(s.GetLength(), std::string(c.text).size() + 1);
    }
    EXPECT_TRUE(String(7u, 1u).IsEmpty()) << "a base that cannot print gives nothing";
    EXPECT_EQ(Text(String(0.5f)), "0.500000");
    EXPECT_EQ(String("").GetLength(), 0u);
    EXPECT_EQ(String(static_cast<const char*>(nullptr)).GetLength(), 0u);
    EXPECT_EQ(String("abc").GetLength(), 4u);
}

TEST(String, AssignReusesTheBlockForTheSameLength)
{
    String s("abc");
    // Comparing buffer addresses shows that no new block was taken for a text of equal length.
    const char* block = s.GetBuffer();
    s.Assign("xyz");
    EXPECT_EQ(s.GetBuffer(), block);
    EXPECT_EQ(Text(s), "xyz");
    s.Assign("");
    EXPECT_EQ(s.GetLength(), 0u);
    String copy;
    copy = String("long enough text");
    EXPECT_EQ(Text(copy), "long enough text");
    // Assigning a String to itself must not release the text before it is copied.
    copy = copy;
    EXPECT_EQ(Text(copy), "long enough text");

    String withNul("ab");
    // The explicit count carries the bytes c, NUL and d: 2 + 3 characters and the terminator make
    // the length of 6 below.
    withNul.AppendBytes(3, "c\0d");
    String other;
    other = withNul;
    EXPECT_EQ(other.GetLength(), 6u) << "bytes after a NUL are copied too";
    EXPECT_EQ(other, withNul);
}

TEST(String, FormatTruncatesLongOutputAndIsThreadSafe)
{
    String s;
    s.Format("%d-%s", 42, "x");
    EXPECT_EQ(Text(s), "42-x");
    // Longer than the format buffer, so the output is cut to the buffer size less one place for
    // the NUL.
    std::string big(5000, 'q');
    s.Format("%s", big.c_str());
    EXPECT_EQ(s.GetCharacterCount(), String::kFormatBufferSize - 1);

    std::vector<std::thread> threads;
    // Each thread adds to its own element, so no lock is needed, and the results are compared
    // after all have joined.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 500; ++i) {
                // The text names the thread and the round, so output mixed in from a buffer shared
                // between threads would differ from expected.
                String f;
                f.Format("%d:%d:%s", t, i, std::string(50, char('a' + t)).c_str());
                std::string expected = std::to_string(t) + ":" + std::to_string(i) + ":" + std::string(50, char('a' + t));
                bad[t] += Text(f) != expected;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(bad, std::vector<int>(4, 0));
}

TEST(String, AppendInsertAndRemove)
{
    String s;
    s.Append("");
    s.Append(String());
    EXPECT_EQ(s.GetLength(), 0u);
    s.Append('a');
    EXPECT_EQ(s.GetLength(), 2u);
    // AppendBytes takes the first 2 of the 3 bytes given, so "h" is left out.
    s.Append(String("bc")).Append("de").AppendBytes(2, "fgh");
    EXPECT_EQ(Text(s), "abcdefg");
    const char* block = s.GetBuffer();
    // An empty text adds nothing even with a count of 3, and the block stays where it is.
    s.Append("").AppendBytes(0, "x").AppendBytes(3, "");
    EXPECT_EQ(s.GetBuffer(), block);

    // Source and target are the same text, so growing the block must not lose the bytes still to
    // be copied.
    s.Append(s);
    EXPECT_EQ(Text(s), "abcdefgabcdefg");
    // The calls run from left to right: "XY" goes in front, the count for "!" is then 16, which is
    // the end, and "-" lands after "XYa".
    s.InsertAt(String("XY"), 0).InsertAt(String("!"), s.GetCharacterCount()).InsertAt(String("-"), 3);
    EXPECT_EQ(Text(s), "XYa-bcdefgabcdefg!");
    // A position past the end leaves the text as it was.
    s.InsertAt(String("bad"), 100);
    EXPECT_EQ(Text(s), "XYa-bcdefgabcdefg!");
    // The first call removes "a-"; the second asks for more characters than there are and removes
    // nothing, rather than cutting the count.
    s.RemoveAt(2, 2).RemoveAt(0, 100);
    EXPECT_EQ(Text(s), "XYbcdefgabcdefg!");
    s.RemoveAt(0, s.GetCharacterCount());
    EXPECT_EQ(s.GetLength(), 0u);
    EXPECT_EQ(s, String());
    String empty;
    empty.InsertAt(String("q"), 0);
    EXPECT_EQ(Text(empty), "q");
    // Grown by appends, so the insertions below find room in the block.
    String grown("abc");
    grown.Append('d');
    // "abcd" goes in after its own first character: "a" + "abcd" + "bcd". The tail has to move to
    // make room, which shifts part of the source as well.
    grown.InsertAt(grown, 1);
    EXPECT_EQ(Text(grown), "aabcdbcd") << "a text inserted into itself";
    // Position 8 is the end of the text, 0 the front, and 5 then falls between "-aabc" and
    // "dbcd+".
    grown.InsertAt(String("+"), 8).InsertAt(String("-"), 0).InsertAt(String("="), 5);
    EXPECT_EQ(Text(grown), "-aabc=dbcd+");
}

TEST(String, FindFirstAndLastWithRanges)
{
    // "ab" occurs at 1 and at 3, so the first and the last search have different answers.
    String s("xabab");
    EXPECT_EQ(s.FindFirst("ab"), 1u);
    EXPECT_EQ(s.FindLast("ab"), 3u);
    // The end is exclusive: the occurrence at 1 ends at 3 and fits, the one at 3 does not.
    EXPECT_EQ(s.FindLast("ab", 0, 3), 1u);
    EXPECT_EQ(s.FindFirst("ab", 2), 3u);
    EXPECT_EQ(s.FindFirst("ab", 0, 2), kInvalidIndex) << "the occurrence must end inside the range";
    EXPECT_EQ(s.FindFirst("ab", 0, 9), kInvalidIndex) << "an end past the text finds nothing";
    EXPECT_EQ(s.FindLast("ab", 0, 9), 3u) << "FindLast cuts the end to the text";
    EXPECT_EQ(s.FindFirst("AB", 0, kInvalidIndex, false), 1u);
    EXPECT_EQ(s.FindFirst("AB"), kInvalidIndex);
    EXPECT_EQ(s.FindFirst(""), kInvalidIndex);
    EXPECT_EQ(s.FindFirst(nullptr), kInvalidIndex);
    EXPECT_EQ(s.FindFirst("ab", 6), kInvalidIndex);
    // A start behind the end is an empty range, not an error.
    EXPECT_EQ(s.FindFirst("ab", 3, 2), kInvalidIndex);
    EXPECT_EQ(String().FindFirst("a"), kInvalidIndex);
    EXPECT_EQ(String("a").FindLast("ab"), kInvalidIndex);
}

TEST(String, WholeWordSearch)
{
    String s("concat cat");
    // The "cat" inside "concat" follows an "n" and is passed over, so the search goes on to the
    // separate word at 7.
    EXPECT_EQ(s.FindFirst("cat", 0, kInvalidIndex, true, true), 7u);
    EXPECT_EQ(s.FindLast("con", 0, kInvalidIndex, true, true), kInvalidIndex);
    EXPECT_EQ(s.FindFirst("con", 0, 3, true, true), 0u) << "the character after the range is not tested";
    // The literal is split so that the hex escapes end before "cat"; otherwise the "c" and "a"
    // would be read as further hex digits.
    String utf("\xC3\xA9" "cat" "\xC3\xA9");
    EXPECT_EQ(utf.FindFirst("cat", 0, kInvalidIndex, true, true), 2u) << "bytes from 0x80 are boundaries";
}

TEST(String, FindFirstOfAndLastOf)
{
    String s("a/b.c/d");
    EXPECT_EQ(s.FindFirstOf("./"), 1u);
    EXPECT_EQ(s.FindFirstOf("./", 2), 3u);
    // The slash at 5 is outside, since FindFirstOf excludes its end, unlike FindLastOf below.
    EXPECT_EQ(s.FindFirstOf("./", 4, 5), kInvalidIndex);
    EXPECT_EQ(s.FindFirstOf("D", 0, kInvalidIndex, false), 6u);
    EXPECT_EQ(s.FindLastOf("/"), 5u);
    EXPECT_EQ(s.FindLastOf("/", 0, 5), 5u) << "the end is included";
    EXPECT_EQ(s.FindLastOf("/", 0, 4), 1u);
    EXPECT_EQ(s.FindLastOf("/", 2, 4), kInvalidIndex);
    EXPECT_EQ(String().FindLastOf("/"), kInvalidIndex);
}

TEST(String, StartsWithEndsWith)
{
    String s("file.txt");
    EXPECT_TRUE(s.StartsWith("file"));
    EXPECT_TRUE(s.StartsWith("file.txt"));
    // The empty text is a prefix of every text, including the empty one.
    EXPECT_TRUE(s.StartsWith(""));
    EXPECT_FALSE(s.StartsWith("file.txt2"));
    EXPECT_TRUE(s.EndsWith(".txt"));
    EXPECT_FALSE(s.EndsWith(".TXT"));
    EXPECT_TRUE(String().StartsWith(String()));
}

// The back-tracking matcher the engine used before, kept as the rule the piece matcher must
// give the same answer as: the text from start against the whole pattern, '*' any run.
bool BackTrackingMatch(const std::string& whole, const char* pattern, u32 start, bool caseSensitive)
{
    // An empty text matches nothing, not even "*", but a start equal to the size is allowed, so
    // "*" can match the empty rest of a longer text.
    if (whole.empty() || pattern == nullptr || pattern[0] == '\0' || start > whole.size())
        return false;
    auto same = [caseSensitive](char a, char b) {
        // The casts matter because toupper is undefined for negative values other than EOF, which
        // bytes from 0x80 become where char is signed.
        return caseSensitive ? a == b : std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    const char* text = whole.data() + start;
    const char* textEnd = whole.data() + whole.size();
    // Remembers the latest star alone, since a later star can take up whatever an earlier one
    // would have given it.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (text < textEnd) {
        if (*pattern == '*') {
            // The star starts with an empty run, and resume marks where that run ends.
            star = pattern++;
            resume = text;
        } else if (*pattern != '\0' && same(*text, *pattern)) {
            ++pattern;
            ++text;
        } else if (star != nullptr) {
            // On a mismatch the star takes one more character and the pattern restarts behind it.
            // For "abcbc" and "a*bc", "bc" first fits at 1 but leaves text over, so resume moves
            // on to 3, where it ends with the text.
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over match the empty run at the end of the text; any other character left over is
    // a failure.
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

// Every text and pattern up to a length over the given letters.
std::vector<std::string> AllTexts(const char* letters, size_t longest)
{
    std::vector<std::string> texts{""};
    // The list grows while it is walked, so it is indexed rather than iterated: each text shorter
    // than the limit adds one longer text per letter. Two letters and a limit of 2 give 1 + 2 + 4
    // = 7 texts.
    for (size_t from = 0; from < texts.size(); ++from)
        if (texts[from].size() < longest)
            for (const char* c = letters; *c != '\0'; ++c)
                texts.push_back(texts[from] + *c);
    return texts;
}

TEST(String, MatchWildcard)
{
    struct Case {
        const char* text;
        const char* pattern;
        u32 start;
        bool caseSensitive;
        bool matches;
    };
    // From 3, "abc" has an empty rest, which "*" matches and "x" does not; a start of 4 is past
    // the text and fails. "aba" fails against "ab*ba" because the pieces on both sides of a star
    // may not share the "b".
    const Case cases[] = {
        {"file.txt", "*.txt", 0, true, true},   {"file.txt", "*.TXT", 0, true, false},
        {"file.txt", "*.TXT", 0, false, true},  {"abc", "abc*", 0, true, true},
        {"abc", "a*c", 0, true, true},          {"abc", "a*b", 0, true, false},
        {"abcbc", "a*bc", 0, true, true},       {"aXbXc", "*X*X*", 0, true, true},
        {"file.txt", "txt", 5, true, true},     {"abc", "*", 3, true, true},
        {"abc", "x", 3, true, false},           {"", "*", 0, true, false},
        {"abc", "", 0, true, false},            {"abc", "abcd", 0, true, false},
        {"abc", "a*bc*", 4, true, false},       {"abab", "ab*ab", 0, true, true},
        {"aba", "ab*ba", 0, true, false},       {"xaaby", "*ab*", 0, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text).MatchWildcard(c.pattern, c.start, c.caseSensitive), c.matches)
            << c.text << " ~ " << c.pattern;
    EXPECT_FALSE(String("abc").MatchWildcard(nullptr));
    // Eight "a" pieces can be placed in a vast number of ways among 200 letters, all failing for
    // want of a "c"; trying each would not finish.
    std::string many(200, 'a');
    EXPECT_FALSE(String((many + "b").c_str()).MatchWildcard("*a*a*a*a*a*a*a*a*c")) << "no exponential search";
}

// Every pattern of a few letters and stars against every short text, from the first and a later
// place, with and without case: the same answers as the back-tracking matcher.
TEST(String, MatchWildcardAnswersAsTheBackTrackingMatcher)
{
    // Three letters up to length 5 give 364 texts and four give 1365 patterns, so with three
    // starts and both case settings nearly three million answers are compared.
    const std::vector<std::string> texts = AllTexts("aAb", 5);
    for (const std::string& pattern : AllTexts("aAb*", 5))
        for (const std::string& text : texts) {
            const String string(text.c_str());
            // For texts shorter than the start this also compares the refusal of a start past the
            // end.
            for (u32 start : {0u, 1u, 2u})
                for (bool caseSensitive : {true, false})
                    ASSERT_EQ(string.MatchWildcard(pattern.c_str(), start, caseSensitive),
                              BackTrackingMatch(text, pattern.c_str(), start, caseSensitive))
                        << "'" << text << "' from " << start << " ~ '" << pattern << "'"
                        << (caseSensitive ? "" : " without case");
        }
}

// A long piece between stars that almost occurs at every place of a long name: found or refused
// in one pass, not retried from each place (which costs the product of the two lengths).
TEST(String, MatchWildcardTakesLongPiecesInLinearTime)
{
    const auto processorSeconds = [] {
        timespec now{};
        // Processor time of this thread is measured, not elapsed time, so a busy machine does not
        // make the limit fail.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    const String name((std::string(100000, 'a') + "b").c_str());
    const std::string piece(50000, 'a');
    const double start = processorSeconds();
    // The 50000 letters fit at about 50000 places and fail each time at the "c"; retrying from
    // each would cost some 2.5 billion comparisons.
    EXPECT_FALSE(name.MatchWildcard(("*" + piece + "c*b").c_str()));
    EXPECT_TRUE(name.MatchWildcard(("*" + piece + "*b").c_str()));
    // With no star after it, the last piece is bound to the end of the name, where its "b" is.
    EXPECT_TRUE(name.MatchWildcard(("a*" + piece + "b").c_str()));
    // A fault limit, many times what the linear searches take under the sanitizers.
    EXPECT_LT(processorSeconds() - start, 1.0);
}

TEST(String, Replace)
{
    struct Case {
        const char* text;
        const char* what;
        const char* with;
        bool wholeWord;
        const char* wordCharacters;
        const char* result;
    };
    // In "aaab" the match starts at 1, after a partial one at 0 that must not swallow it. "aaaa"
    // shows that matches do not overlap. With no word characters every neighbour is a boundary, so
    // "concat" turns into "condog"; with letters given it stays. The ends of the text count as
    // boundaries too, as "cat" with "t" shows.
    const Case cases[] = {
        {"aaab", "aab", "X", false, "", "aX"},
        {"aaaa", "aa", "b", false, "", "bb"},
        {"a a", "a", "a", false, "", "a a"},
        {"cat concat cat", "cat", "dog", true, "abcdefghijklmnopqrstuvwxyz", "dog concat dog"},
        {"cat concat", "cat", "dog", true, "", "dog condog"},
        {"x.y", "x", "", false, "", ".y"},
        {"abc", "", "Z", false, "", "abc"},
        {"abab", "b", "xyz", false, "", "axyzaxyz"},
        {"xyz", "q", "r", false, "", "xyz"},
        {"cat", "cat", "dog", true, "t", "dog"},
    };
    for (const Case& c : cases) {
        String s(c.text);
        s.Replace(String(c.what), String(c.with), c.wholeWord, String(c.wordCharacters));
        EXPECT_EQ(Text(s), c.result) << c.text;
    }
    String all("ab");
    // Removing the whole text must give the empty String, whose length is 0 rather than 1 for a
    // lone NUL.
    all.Replace(String("ab"), String(""));
    EXPECT_EQ(all.GetLength(), 0u);
    // The text itself as what is replaced or as its replacement.
    String self("ab");
    self.Replace(self, String("x"));
    EXPECT_EQ(Text(self), "x");
    self = "aba";
    // Each "a" becomes the "aba" that stood there at the start: "aba" + "b" + "aba". Reading the
    // replacement while the text changes would give something else.
    self.Replace(String("a"), self);
    EXPECT_EQ(Text(self), "abababa");
}

TEST(String, ReplaceCharAndTrim)
{
    String s("a\\b\\c");
    s.ReplaceChar('\\', '/');
    EXPECT_EQ(Text(s), "a/b/c");
    String t("  \tx y \n");
    // Each call strips characters of its set from its own side until another character comes up,
    // so the blank between x and y stays.
    t.TrimLeft(" \t").TrimRight(" \n");
    EXPECT_EQ(Text(t), "x y");
    // A null or empty set strips nothing.
    t.TrimLeft(nullptr).TrimRight("");
    EXPECT_EQ(Text(t), "x y");
    String blanks("   ");
    blanks.TrimRight(" ");
    EXPECT_EQ(blanks.GetLength(), 0u);
}

TEST(String, Paths)
{
    String path("dir/sub/file.txt");
    // Filled beforehand, so that the checks show the outputs being replaced rather than appended
    // to.
    String directory("keep");
    String name("keep");
    EXPECT_TRUE(path.SplitPath(directory, name, false));
    EXPECT_EQ(Text(directory), "dir/sub/");
    EXPECT_EQ(Text(name), "file.txt");
    // The last argument drops the slash at the end of the directory.
    EXPECT_TRUE(path.SplitPath(directory, name, true));
    EXPECT_EQ(Text(directory), "dir/sub");
    // Without a slash there is nothing to split: the call fails and directory keeps its earlier
    // value.
    EXPECT_FALSE(String("file").SplitPath(directory, name, false));
    EXPECT_EQ(Text(directory), "dir/sub");
    EXPECT_TRUE(path.SplitPath(path, name, false)) << "the String may receive its own directory";
    EXPECT_EQ(Text(path), "dir/sub/");

    // The first argument drops the trailing slash. The second decides what a path without a slash
    // gives: nothing when true, the whole text when false.
    EXPECT_EQ(Text(String("a/b").GetPathDirectory(true, true)), "a");
    EXPECT_EQ(Text(String("a/b").GetPathDirectory(false, true)), "a/");
    EXPECT_EQ(Text(String("ab").GetPathDirectory(false, true)), "");
    EXPECT_EQ(Text(String("ab").GetPathDirectory(false, false)), "ab");
}

TEST(String, ParseFloat)
{
    struct Case {
        const char* text;
        bool strict;
        bool ok;
        float value;
    };
    // Strict mode refuses leading blanks and trailing text, which the loose mode skips or stops
    // at. A minus sign inside the number is refused even when loose, except after the "e". An
    // exponent too large for a float still succeeds, with infinity.
    const Case cases[] = {
        {"  -1.5e2", false, true, -150.0f}, {"1-2", false, false, 0.0f}, {"12abc", false, true, 12.0f},
        {"12abc", true, false, 0.0f},       {"1e-2", true, true, 0.01f}, {"   ", false, true, 0.0f},
        {"+3.25", true, true, 3.25f},       {"-0.5", true, true, -0.5f}, {" 1", true, false, 0.0f},
        {"1e99999999999", true, true, INFINITY},
    };
    for (const Case& c : cases) {
        // A value that no case expects, so a success that stores nothing is noticed.
        float value = 99.0f;
        EXPECT_EQ(String::ParseFloat(c.text, static_cast<u32>(strlen(c.text)), c.strict, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    float value = 1.0f;
    EXPECT_FALSE(String::ParseFloat(nullptr, 3, false, &value));
    // A null text fails but still sets the value to 0, unlike ToUInt below, which leaves it alone
    // on failure.
    EXPECT_EQ(value, 0.0f);
    EXPECT_FALSE(String::ParseFloat("1", 0, false, &value));
    EXPECT_FALSE(String::ParseFloat("1", 1, false, nullptr));
    EXPECT_TRUE(String::ParseFloat("7x", 1, true, &value)) << "only length characters are read";
    EXPECT_EQ(value, 7.0f);
}

TEST(String, ConversionsToNumbersAndBooleans)
{
    float f = 0.0f;
    EXPECT_TRUE(String("2.5").ToFloat(&f));
    EXPECT_EQ(f, 2.5f);
    EXPECT_FALSE(String("2.5x").ToFloat(&f));
    // A null target asks merely whether the text is a number.
    EXPECT_TRUE(String("1e+5").ToFloat(nullptr));
    EXPECT_FALSE(String("1x").ToFloat(nullptr));
    EXPECT_FALSE(String().ToFloat(&f));

    struct Case {
        const char* text;
        bool ok;
        u32 value;
    };
    // 4294967295 is the largest value that fits; one more must fail instead of wrapping to 0. "0x"
    // without digits and a minus sign are refused as well.
    for (const Case& c : {Case{"0x1F", true, 31}, Case{"0x", false, 0}, Case{"-1", false, 0},
                          Case{"4294967295", true, 0xFFFFFFFFu}, Case{"4294967296", false, 0},
                          Case{"0xffffffff", true, 0xFFFFFFFFu}, Case{"0x1g", false, 0}, Case{"", false, 0}}) {
        u32 value = 12345;
        EXPECT_EQ(String(c.text).ToUInt(&value), c.ok) << c.text;
        // On failure the earlier 12345 has to survive.
        EXPECT_EQ(value, c.ok ? c.value : 12345u) << c.text;
    }

    bool b = false;
    EXPECT_TRUE(String("true").ToBool(&b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(String("false").ToBool(&b));
    EXPECT_FALSE(b);
    // Set to true so that a refused "TRUE" which stored false would be seen.
    b = true;
    EXPECT_FALSE(String("TRUE").ToBool(&b));
    EXPECT_TRUE(b);
}

TEST(String, CompareAndEquality)
{
    // Without case the first two letters are equal and "c" sorts before "d"; a text that is the
    // start of another sorts before it.
    EXPECT_EQ(String("abc").Compare(String("ABD"), false), -1);
    EXPECT_EQ(String("ab").Compare(String("abc"), false), -1);
    EXPECT_EQ(String("abc").Compare(String("ab"), false), 1);
    EXPECT_EQ(String("ABC").Compare(String("abc"), false), 0);
    // As a signed char 0xE9 is -23 and so less than "a" (97), the reverse of the order
    // StringHashTable uses for its keys.
    EXPECT_EQ(String("\xE9").Compare(String("a"), false), -1) << "high bytes compare as signed";
    EXPECT_LT(String("ABC").Compare(String("abc"), true), 0);
    EXPECT_EQ(String().Compare(String(), true), 0);
    EXPECT_EQ(String("x"), String("x"));
    EXPECT_FALSE(String("x") == String("y"));
    EXPECT_EQ(String("x"), "x");
}

TEST(String, StringsFromAWorkerThreadUseHeapBlocksTheMainThreadCanRelease)
{
    String fromWorker;
    // The worker does not own the string pools, and the String outlives it, so its block must stay
    // valid after the thread ends.
    std::thread worker([&fromWorker] { fromWorker.Assign("made on a worker"); });
    worker.join();
    EXPECT_EQ(Text(fromWorker), "made on a worker");
    // Growing the text makes the main thread handle a block that the worker allocated.
    fromWorker.Append(" and grown on the main thread");
    EXPECT_EQ(Text(fromWorker), "made on a worker and grown on the main thread");
}

} // namespace
