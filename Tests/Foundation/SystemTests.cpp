/*
 * Checks System's path, wildcard, listing, file, language and start-up functions, and the ordering
 * of DateTime, against literal tables and real files. Tests that create files use the SystemFiles
 * fixture, which gives each one a fresh folder and collects log warnings in a shared vector, so a
 * test can also check what was reported. The wildcard matcher is compared with a slow recursive
 * reference as well, over all short texts of a small alphabet. The cache directory and language
 * stay stored in System between tests, so each test sets what it relies on.
 */
#include "EngineCore/LowLevel/System/System.h"

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/System/DateTime.h"

#include "SystemTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Lives outside the fixture because the callback is a plain function with no object to write to.
// SetUp clears it, so counts start at zero in each SystemFiles test.
std::vector<std::string> warnings;

void RecordWarning(u32, const char* text)
{
    warnings.emplace_back(text);
}

// The matching rule written as plainly as possible: recursive, exponential, fine for short texts.
bool ReferenceMatch(const char* name, const char* pattern)
{
    if (*pattern == '\0')
    {
        return *name == '\0';
    }
    // Comes before the star is looked at, so a used-up name fails against what is left of the
    // pattern, even a lone "*". That is why "abc" does not match "abc*".
    if (*name == '\0')
    {
        return false;
    }
    // The star is the only special character; others must be equal byte for byte, which makes the
    // match case-sensitive.
    if (*pattern != '*')
    {
        return *pattern == *name && ReferenceMatch(name + 1, pattern + 1);
    }
    // A run of stars counts as one, so "a**" behaves like "a*".
    while (*pattern == '*')
    {
        ++pattern;
    }
    // The name still has at least one character here, and a final star takes all of it.
    if (*pattern == '\0')
    {
        return true;
    }
    // Tries the rest of the pattern at each remaining position, starting at the current one, so a
    // star may also take nothing. For "ab" against "a*b", the "b" left after the star matches at
    // once.
    for (const char* rest = name; *rest != '\0'; ++rest)
    {
        if (ReferenceMatch(rest, pattern))
        {
            return true;
        }
    }
    return false;
}

// Every text of up to maxLength characters over an alphabet.
std::vector<std::string> AllTexts(const std::string& alphabet, std::size_t maxLength)
{
    // The list is its own work queue: each text shorter than the limit appends its one-character
    // extensions. For "ab" and a limit of 2 that gives "", a, b, aa, ab, ba, bb. Texts at the
    // limit add nothing, which ends the loop.
    std::vector<std::string> texts{""};
    // Walks by index and reads the size anew each time, because push_back may move the elements
    // and would invalidate iterators.
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        if (texts[i].size() < maxLength)
        {
            for (char c : alphabet)
            {
                texts.push_back(texts[i] + c);
            }
        }
    }
    return texts;
}

// Turns the engine's strings into standard ones in the same order, so that a whole list can be
// compared and printed by one EXPECT_EQ.
std::vector<std::string> Names(const Array<String, MemoryCategory::None>& names)
{
    std::vector<std::string> result;
    for (const String& name : names)
    {
        result.emplace_back(name.GetBuffer());
    }
    return result;
}

class SystemFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        warnings.clear();
        Log::SetWarningCallback(&RecordWarning);
    }
    void TearDown() override { Log::SetWarningCallback(nullptr); }

    // googletest builds a new fixture object for each test, so no files carry over. The folder is
    // removed after TearDown has run.
    TempFolder folder;
};

} // namespace

TEST(System, NormalizeFilePath)
{
    const struct
    {
        const char* input;
        const char* expected;
    } cases[] = {
        {"file:///var/a/", "/var/a"}, {"/", "/"}, {"a//", "a/"},      {"", ""},
        {"file://", ""},              {"file://x/", "x"}, {"ab/", "ab"}, {"file:/a", "file:/a"},
    };
    for (const auto& c : cases)
    {
        String path(c.input);
        System::NormalizeFilePath(path);
        EXPECT_STREQ(path.GetBuffer(), c.expected) << "input '" << c.input << "'";
    }
}

TEST(System, MatchWildcard)
{
    // The pattern has to cover the whole name. "abcabd" against "*abd" needs a retry: the first
    // "ab" is followed by "c", so the matcher must go back and try again from the second "a".
    const struct
    {
        const char* name;
        const char* pattern;
        bool expected;
    } cases[] = {
        {"a.txt", "*.txt", true},
        {"abcd", "abc*", true},
        {"abc", "abc*", false}, // a used-up name never matches pattern characters, even "*"
        {"ab", "a*b", true},    // a run in the middle may be empty
        {"ab", "a**", true},
        {"a", "a**", false},
        {"", "*", false},
        {"", "", true},
        {"a", "", false},
        {"A.TXT", "*.txt", false},
        {"x.txt.bak", "*.txt", false},
        {"abcabd", "*abd", true},
        {"a.b.c", "*.*", true},
        {"exact", "exact", true},
        {"exact", "exacT", false},
        // Many runs over a long name that cannot match: answered without exponential work.
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*c", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(System::MatchWildcard(c.name, c.pattern), c.expected)
            << "'" << c.name << "' against '" << c.pattern << "'";
    }
    // A null name matches nothing and must not be read.
    EXPECT_FALSE(System::MatchWildcard(nullptr, "*"));
}

TEST(System, MatchWildcardAgreesWithTheRecursiveRule)
{
    // This gives 364 patterns and 63 names, 22932 pairs in all, few and short enough for the
    // exponential reference.
    for (const std::string& pattern : AllTexts("ab*", 5))
    {
        for (const std::string& name : AllTexts("ab", 5))
        {
            // Stops at the first disagreement, since one wrong rule could otherwise print
            // thousands of failures.
            ASSERT_EQ(System::MatchWildcard(name.c_str(), pattern.c_str()),
                      ReferenceMatch(name.c_str(), pattern.c_str()))
                << "'" << name << "' against '" << pattern << "'";
        }
    }
}

TEST_F(SystemFiles, FindFilesListsMatchingRegularFilesInDescendingOrder)
{
    Touch(folder / "a.xml");
    Touch(folder / "b.xml");
    Touch(folder / "c.txt");
    // A folder whose name fits the filter, which the listing must leave out.
    mkdir((folder / "d.xml").c_str(), 0755);

    Array<String, MemoryCategory::None> names;
    names.Add(String("kept"));
    EXPECT_TRUE(System::FindFiles(String((folder / "*.xml").c_str()), names));
    // Found names go behind what the array already holds, and only they are sorted.
    EXPECT_EQ(Names(names), (std::vector<std::string>{"kept", "b.xml", "a.xml"}));

    Array<String, MemoryCategory::None> none;
    EXPECT_FALSE(System::FindFiles(String((folder / "*.png").c_str()), none));
    EXPECT_FALSE(System::FindFiles(String("*.xml"), none)); // no folder part
    EXPECT_FALSE(System::FindFiles(String((folder / "missing/*").c_str()), none));
    EXPECT_TRUE(none.IsEmpty());
}

// A filter longer than a path is refused before the folder is read: it matched every entry
// at its whole length, and a script could pass megabytes. Up to the limit, "*"s still count.
TEST_F(SystemFiles, FindFilesRefusesAFilterLongerThanAPath)
{
    Touch(folder / "save1.sts");
    const struct
    {
        u32 stars;
        // Both filters would match the file by the wildcard rule; only the length tells them
        // apart.
        bool found;
    } cases[] = {{System::kMaxPathLength - 4, true}, {System::kMaxPathLength - 3, false}};
    for (const auto& c : cases)
    {
        warnings.clear();
        // The first case comes to exactly kMaxPathLength bytes and the second to one more. The
        // limit applies to the filter alone: with the folder in front, even the accepted path is
        // longer than kMaxPathLength.
        const std::string filter = std::string(c.stars, '*') + ".sts"; // stars + 4 bytes
        Array<String, MemoryCategory::None> names;
        EXPECT_EQ(System::FindFiles(String((folder / filter).c_str()), names), c.found) << c.stars;
        EXPECT_EQ(Names(names), c.found ? std::vector<std::string>{"save1.sts"} : std::vector<std::string>{});
        EXPECT_EQ(warnings.size(), c.found ? 0u : 1u) << c.stars;
    }
}

TEST_F(SystemFiles, FindDirectoriesListsSubfoldersInDescendingOrder)
{
    mkdir((folder / "alpha").c_str(), 0755);
    mkdir((folder / "Zeta").c_str(), 0755);
    Touch(folder / "file");

    Array<String, MemoryCategory::None> names;
    EXPECT_TRUE(System::FindDirectories(String(folder.Path().c_str()), names));
    // Descending order goes by byte value: "a" is 97 and "Z" is 90, so "alpha" comes first.
    EXPECT_EQ(Names(names), (std::vector<std::string>{"alpha", "Zeta"}));

    Array<String, MemoryCategory::None> none;
    EXPECT_FALSE(System::FindDirectories(String(), none));
    EXPECT_FALSE(System::FindDirectories(String((folder / "file").c_str()), none));
    // The entries "." and ".." do not count as subfolders, otherwise this would be true.
    EXPECT_FALSE(System::FindDirectories(String((folder / "alpha").c_str()), none)); // empty folder
}

#ifdef CORVANE_TEST_LOCALE_DIR
// A collating locale orders "a" before "B"; listings must keep byte order whatever it says.
TEST_F(SystemFiles, ListingsIgnoreTheLocale)
{
    EnvironmentGuard environment;
    // Tells the C library where to find the test's locale, so it has to be set before setlocale is
    // called.
    environment.Set("LOCPATH", CORVANE_TEST_LOCALE_DIR);
    // Without the collating locale the test would pass and prove nothing, so it stops here.
    ASSERT_NE(std::setlocale(LC_ALL, "en_US.UTF-8"), nullptr);

    Touch(folder / "B.xml");
    Touch(folder / "a.xml");
    Touch(folder / "_c.xml");
    mkdir((folder / "Dir").c_str(), 0755);
    mkdir((folder / "dir2").c_str(), 0755);
    Array<String, MemoryCategory::None> files;
    Array<String, MemoryCategory::None> folders;
    const bool foundFiles = System::FindFiles(String((folder / "*.xml").c_str()), files);
    const bool foundFolders = System::FindDirectories(String(folder.Path().c_str()), folders);
    // The locale belongs to the whole process, so it goes back to "C" before the results are
    // checked.
    std::setlocale(LC_ALL, "C");

    EXPECT_TRUE(foundFiles);
    EXPECT_TRUE(foundFolders);
    // By byte value "a" is 97, "_" is 95 and "B" is 66, hence this descending order.
    EXPECT_EQ(Names(files), (std::vector<std::string>{"a.xml", "_c.xml", "B.xml"}));
    EXPECT_EQ(Names(folders), (std::vector<std::string>{"dir2", "Dir"}));
}
#endif

TEST_F(SystemFiles, CreateDirectoryRecursive)
{
    const std::string deep = folder / "x/y/z";
    EXPECT_TRUE(System::CreateDirectoryRecursive(String(deep.c_str())));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "x"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "x/y"));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(System::CreateDirectory(2, String(deep.c_str()))); // exists already
    EXPECT_TRUE(warnings.empty());

    EXPECT_FALSE(System::CreateDirectoryRecursive(String()));

    // A file in the way: each failing level is reported and the walk goes on.
    Touch(folder / "file");
    // The level "file" exists already, though as a file, and draws no warning. Only "sub" below it
    // fails, with errno 20, which is ENOTDIR on Linux. The call still returns true, so its result
    // does not prove that the folder is there.
    const std::string blocked = folder / "file/sub";
    EXPECT_TRUE(System::CreateDirectoryRecursive(String(blocked.c_str())));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Could not create directory: '" + blocked + "' (errno: 20)");
}

TEST_F(SystemFiles, OverlongPathsFailClearly)
{
    const std::string longPath = folder / std::string(1100, 'p');
    // An overlong path is refused as a whole, with a single warning and not one for each level.
    EXPECT_FALSE(System::CreateDirectoryRecursive(String(longPath.c_str())));
    EXPECT_EQ(warnings.size(), 1u);

    EXPECT_TRUE(System::SetCacheDirectory(String("/var/cache/game/")));
    EXPECT_FALSE(System::SetCacheDirectory(String(std::string(512, 'c').c_str())));
    String cache;
    EXPECT_TRUE(System::GetCacheDirectory(cache));
    EXPECT_STREQ(cache.GetBuffer(), "/var/cache/game"); // unchanged by the refused one
}

TEST(System, CacheDirectory)
{
    // One trailing backslash is removed just as a slash is, on Linux too.
    EXPECT_TRUE(System::SetCacheDirectory(String("C:\\cache\\")));
    String path;
    EXPECT_TRUE(System::GetCacheDirectory(path));
    EXPECT_STREQ(path.GetBuffer(), "C:\\cache");

    // Nothing stored: false, and the caller's text is left alone.
    EXPECT_TRUE(System::SetCacheDirectory(String()));
    String untouched("previous");
    EXPECT_FALSE(System::GetCacheDirectory(untouched));
    EXPECT_STREQ(untouched.GetBuffer(), "previous");
}

TEST_F(SystemFiles, FileOperations)
{
    const String path((folder / "data.bin").c_str());
    EXPECT_FALSE(System::FileExists(path));
    EXPECT_FALSE(System::FileExists(String()));

    Buffer written;
    // The length comes first and leaves out the terminating zero, so the file is 5 bytes long.
    written.AddData(5, "hello");
    EXPECT_TRUE(System::WriteFile(1, path, written));
    EXPECT_TRUE(System::FileExists(path));
    u32 size = 0;
    EXPECT_TRUE(System::GetFileSize(path, size));
    EXPECT_EQ(size, 5u);
    Buffer read;
    EXPECT_TRUE(System::ReadFile(1, path, read));
    // The next line reads 5 bytes straight from the buffer, so a shorter read must end the test
    // here.
    ASSERT_EQ(read.GetLength(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.GetData()), 5), "hello");

    EXPECT_TRUE(System::CreateEmptyFile(2, path)); // truncates
    EXPECT_TRUE(System::GetFileSize(path, size));
    EXPECT_EQ(size, 0u);

    const String other((folder / "other").c_str());
    // The number 3 is refused before anything reaches the disk, so no file may appear.
    EXPECT_FALSE(System::CreateEmptyFile(3, other));
    EXPECT_FALSE(System::FileExists(other));
    EXPECT_FALSE(System::CreateEmptyFile(0, String((folder / "missing/file").c_str())));

    EXPECT_TRUE(System::RemoveFile(0, path));
    // The file is already gone, so a second removal fails, as do the size query and the read
    // below.
    EXPECT_FALSE(System::RemoveFile(path));
    EXPECT_FALSE(System::GetFileSize(path, size));
    EXPECT_FALSE(System::ReadFile(0, path, read));

    EXPECT_TRUE(System::DirectoryExists(String(folder.Path().c_str())));
    EXPECT_FALSE(System::DirectoryExists(path));
    EXPECT_FALSE(System::CopyFile(path, other, true));
    // Expected to fail although the folder exists, even with the last argument true; the free
    // space query below fails for the same folder.
    EXPECT_FALSE(System::RemoveDirectory(1, String(folder.Path().c_str()), true));
    u32 kilobytes = 0;
    EXPECT_FALSE(System::GetDirectoryFreeSpace(String(folder.Path().c_str()), kilobytes));
}

TEST_F(SystemFiles, FileModificationTimeIsLocalWithTheFullYear)
{
    const std::string path = folder / "dated";
    Touch(path);
    // 2015-06-15 12:00:00 UTC, read back in local time.
    const std::time_t stamp = 1434369600;
    // utimes takes the access time first and the modification time second.
    const timeval times[2] = {{stamp, 0}, {stamp, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
    struct tm local;
    localtime_r(&stamp, &local);

    DateTime time;
    ASSERT_TRUE(System::GetFileModificationTime(String(path.c_str()), time));
    EXPECT_EQ(time.year, 2015);
    // Months count from 0 as in struct tm, so June is 5, while the year above is the full 2015 and
    // not tm_year's 115. Day and hour depend on the machine's time zone, so they are compared with
    // localtime_r.
    EXPECT_EQ(time.month, local.tm_mon);
    EXPECT_EQ(time.day, local.tm_mday);
    EXPECT_EQ(time.dayOfWeek, local.tm_wday);
    EXPECT_EQ(time.hour, local.tm_hour);
    EXPECT_EQ(time.minute, 0);
    EXPECT_EQ(time.millisecond, 0);

    EXPECT_FALSE(System::GetFileModificationTime(String(), time));
    EXPECT_FALSE(System::GetFileModificationTime(String((folder / "none").c_str()), time));
}

TEST_F(SystemFiles, StreamSizeAndReadAt)
{
    const std::string path = folder / "stream";
    Touch(path, "0123456789");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Moves away from the start, so that a size query which seeks to the end without coming back
    // is noticed.
    std::fseek(file, 3, SEEK_SET);
    EXPECT_EQ(System::GetFileSize(file), 10u);
    EXPECT_EQ(std::ftell(file), 3); // position kept

    char bytes[4] = {};
    EXPECT_EQ(System::ReadFileAt(bytes, 1, 4, file, 6), 4u);
    EXPECT_EQ(std::string(bytes, 4), "6789");
    // Only "8" and "9" are left from offset 8, so a read past the end gives the short count 2, as
    // fread does.
    EXPECT_EQ(System::ReadFileAt(bytes, 1, 4, file, 8), 2u);
    std::fclose(file);

    // A null stream counts as empty in both calls and must not be touched.
    EXPECT_EQ(System::GetFileSize(static_cast<std::FILE*>(nullptr)), 0u);
    EXPECT_EQ(System::ReadFileAt(bytes, 1, 4, nullptr, 0), 0u);
}

TEST(DateTime, CompareGoesFromTheYearDown)
{
    DateTime base;
    base.year = 2015;
    base.month = 5;
    base.day = 10;
    base.hour = 12;

    // The weekday takes no part in the order, so dates that differ only there are equal.
    DateTime otherWeekday = base;
    otherWeekday.dayOfWeek = 3;
    EXPECT_EQ(DateTime::Compare(base, otherWeekday), 0);

    // Month 6 against 5 decides before the days are looked at, although day 1 is smaller than day
    // 10.
    DateTime laterMonthEarlierDay = base;
    laterMonthEarlierDay.month = 6;
    laterMonthEarlierDay.day = 1;
    EXPECT_EQ(DateTime::Compare(base, laterMonthEarlierDay), -1);
    EXPECT_EQ(DateTime::Compare(laterMonthEarlierDay, base), 1);

    // With the larger fields equal, a single millisecond still decides.
    DateTime laterMillisecond = base;
    laterMillisecond.millisecond = 1;
    EXPECT_EQ(DateTime::Compare(laterMillisecond, base), 1);
}

TEST(System, SetLanguageFromLocale)
{
    // Case does not matter and both "_" and "-" separate the region. A region with something
    // behind it is not recognised: "en-gb-x" gives 10 as "en-US" does, not the 36 of "en_GB".
    const struct
    {
        const char* locale;
        u32 expected;
    } cases[] = {
        {"en_GB", 36}, {"en-US", 10},  {"EN_gb", 36}, {"en-gb-x", 10}, {"pt_BR", 35}, {"pt-PT", 23},
        {"zh-Hant", 34}, {"zh_TW", 34}, {"zh-Hans", 6}, {"al", 1},     {"ro_RO", 25}, {"fr", 12},
        {"xx", 0},     {"", 0},       {"e", 0},
    };
    // No locale in the environment, so that an unknown language stays unknown.
    EnvironmentGuard environment;
    // All three are cleared because the lookup tries them in turn; one left set could give "xx" a
    // language.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        environment.Set(name, nullptr);
    }
    for (const auto& c : cases)
    {
        System::SetLanguageFromLocale(c.locale);
        EXPECT_EQ(System::GetLanguage(), c.expected) << c.locale;
    }
    System::SetLanguageFromLocale(nullptr);
    EXPECT_EQ(System::GetLanguage(), 0u);
}

TEST(System, EngineBuildStringIsDateDotTime)
{
    const std::string build = System::GetEngineBuildString();
    // Eight date digits, a dot and six time digits make 15. The checks below index into the text
    // and rely on this length.
    ASSERT_EQ(build.size(), 15u);
    for (std::size_t i = 0; i < build.size(); ++i)
    {
        if (i == 8)
        {
            EXPECT_EQ(build[i], '.');
        }
        else
        {
            EXPECT_TRUE(build[i] >= '0' && build[i] <= '9') << build;
        }
    }
    // Characters 4 and 5 hold the month because the date starts with a four-digit year. stoi reads
    // in base 10, so a leading zero as in "08" is harmless.
    const int month = std::stoi(build.substr(4, 2));
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
}

// A second Init answers true and a second Shutdown is accepted, and after both Init works again.
// The final Shutdown keeps this test from leaving System started for the next one.
TEST(System, InitRunsTheBackEndOnce)
{
    EXPECT_TRUE(System::Init());
    EXPECT_TRUE(System::Init());
    System::Shutdown();
    System::Shutdown();
    EXPECT_TRUE(System::Init());
    System::Shutdown();
}
