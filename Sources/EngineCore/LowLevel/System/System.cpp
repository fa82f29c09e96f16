/*
 * Answers file, folder, wildcard, language and start-up requests with POSIX and C library calls.
 * Listings run in stages: FindFiles splits the path, reads and sorts the folder, compiles the
 * filter once, then matches each name before asking the disk what kind of entry it is. The cache
 * folder, the language and the start-up result live in file-level variables without a lock, in
 * keeping with the main-thread rule of the class. Language detection and platform start-up are
 * handed to the back end through GetPreferredLocale, PlatformInit and PlatformShutdown. Most
 * failures come back as false or 0, and a few also log a warning.
 */
#include "EngineCore/LowLevel/System/System.h"

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/System/DateTime.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kStorageKindCount = 3;

// True once Init has run, even if PlatformInit failed; initResult holds the outcome, and Shutdown
// clears this flag alone.
bool initialised = false;
bool initResult = false;
// An empty text means that no cache folder is set. The extra byte holds the terminator of a path
// of the full permitted length.
char cacheDirectory[System::kMaxCacheDirectoryLength + 1] = "";
u32 languageCode = System::kLanguageUnknown;

// Locale prefixes in the order they are tried; en, pt and zh are told apart afterwards.
struct LocalePrefix
{
    const char* prefix;
    // A LanguageCode value written as a number, so {"de", 13} gives kLanguageGerman; the table
    // must stay in step with that enum.
    u32 code;
};
constexpr LocalePrefix kLocalePrefixes[] = {
    {"al", 1},  {"ar", 2},  {"bg", 4},  {"ca", 5},  {"cs", 7},  {"da", 8},  {"nl", 9},  {"fi", 11},
    {"fr", 12}, {"de", 13}, {"el", 14}, {"he", 15}, {"hu", 16}, {"is", 17}, {"it", 18}, {"ja", 19},
    {"ko", 20}, {"no", 21}, {"pl", 22}, {"ro", 25}, {"ru", 26}, {"sh", 27}, {"sk", 28}, {"es", 29},
    {"sv", 30}, {"th", 31}, {"tr", 32}, {"ur", 33},
};

// Expects lower case and "-" as the separator, as SetLanguageFromLocale prepares it. The regional
// tests compare the whole text: "en-gb" gives British English, while "en-us" or plain "en" gives
// English.
u32 LanguageOfNormalizedLocale(const std::string& locale)
{
    for (const LocalePrefix& entry : kLocalePrefixes)
    {
        if (locale.compare(0, 2, entry.prefix) == 0)
        {
            return entry.code;
        }
    }
    if (locale.compare(0, 2, "en") == 0)
    {
        return locale == "en-gb" ? System::kLanguageEnglishBritish : System::kLanguageEnglish;
    }
    if (locale.compare(0, 2, "pt") == 0)
    {
        return locale == "pt-pt" ? System::kLanguagePortuguesePortugal : System::kLanguagePortuguese;
    }
    if (locale.compare(0, 2, "zh") == 0)
    {
        return locale == "zh-tw" || locale == "zh-hant" ? System::kLanguageChineseTraditional
                                                        : System::kLanguageChinese;
    }
    return System::kLanguageUnknown;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// One pattern element: a byte to match, any one byte, or a run of any bytes.
enum class Token : u8 { Byte, AnyOne, AnyRun };
struct PatternItem
{
    Token token;
    char byte;
};

// A trailing run of "*" must match at least one byte (a used-up name never matches a pattern
// that still has characters), so it becomes "any one" followed by "any run".
std::vector<PatternItem> CompilePattern(const char* pattern)
{
    // Runs of "*" collapse into one item, so "a**b" becomes a, any run, b. "a*" becomes a, any
    // one, any run: it matches "ab" but not "a". A "?" has no special meaning and matches itself.
    std::vector<PatternItem> items;
    for (const char* p = pattern; *p != '\0'; ++p)
    {
        if (*p != '*')
        {
            items.push_back({Token::Byte, *p});
        }
        else if (items.empty() || items.back().token != Token::AnyRun)
        {
            items.push_back({Token::AnyRun, 0});
        }
    }
    if (!items.empty() && items.back().token == Token::AnyRun)
    {
        items.back().token = Token::AnyOne;
        items.push_back({Token::AnyRun, 0});
    }
    return items;
}

// Iterative glob match with one backtrack point: linear in practice, never exponential.
bool MatchItems(const char* name, const std::vector<PatternItem>& items)
{
    const std::size_t count = items.size();
    std::size_t n = 0;
    std::size_t p = 0;
    // An index equal to count means that no "*" has been met yet, so a mismatch is final.
    std::size_t starItem = count;
    std::size_t starName = 0;
    while (name[n] != '\0')
    {
        if (p < count && items[p].token == Token::AnyRun)
        {
            // Lets the run match nothing at first and remembers where it began, so that a later
            // mismatch can lengthen it.
            starItem = p++;
            starName = n;
        }
        else if (p < count && (items[p].token == Token::AnyOne || items[p].byte == name[n]))
        {
            ++p;
            ++n;
        }
        else if (starItem != count)
        {
            // Gives the latest run one more byte and retries what follows it. With "*ab" on
            // "abab", the pattern is used up at offset 2; the run then grows to 1 and to 2 bytes,
            // and the second "ab" ends both together.
            p = starItem + 1;
            n = ++starName;
        }
        else
        {
            return false;
        }
    }
    // The name is used up, and a run left over can match nothing; any other leftover item means
    // failure.
    while (p < count && items[p].token == Token::AnyRun)
    {
        ++p;
    }
    return p == count;
}

// Entry names of a folder in ascending byte order (strcmp), whatever the locale; "." and
// ".." are left out. False when the folder cannot be opened.
bool ReadSortedEntries(const char* folder, std::vector<std::string>& names)
{
    DIR* directory = opendir(folder);
    if (directory == nullptr)
    {
        return false;
    }
    while (const dirent* entry = readdir(directory))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        {
            // Copies the name, because the record returned by readdir may be overwritten by the
            // next call.
            names.emplace_back(entry->d_name);
        }
    }
    closedir(directory);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    return true;
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts and a dangling link does
    // not.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Tests by opening, so a folder the process may not read gives false, just like a missing one.
// DirectoryExists and FindDirectories share this rule.
bool CanOpenDirectory(const std::string& path)
{
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr)
    {
        return false;
    }
    closedir(directory);
    return true;
}

void CreateOneDirectory(const char* prefix)
{
    // An existing entry is no cause for a warning: CreateDirectoryRecursive calls this for each
    // parent, and most parents usually exist. The process umask can narrow the 0755 mode.
    if (mkdir(prefix, 0755) != 0 && errno != EEXIST)
    {
        Log::WarningF(LogCategory::Debug, "Could not create directory: '%s' (errno: %d)", prefix, errno);
    }
}

// Index at which the search for separators starts: 3 for "C:/x", 1 for "/a", 0 for "a/b". Without
// the skip, the separator at the front of "/a" would yield an empty prefix to create. The path
// must not be empty.
u32 SkipPathRoot(const char* path, u32 length)
{
    if (length >= 2 && path[1] == ':')
    {
        return length >= 3 ? 3 : length;
    }
    return IsSeparator(path[0]) ? 1 : 0;
}

// Compares three characters, so the whole __DATE__ text can be passed in. Gives 1 to 12, or 0 for
// an unknown name.
u32 MonthFromName(const char* name)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (u32 i = 0; i < 12; ++i)
    {
        if (std::strncmp(name, kMonths[i], 3) == 0)
        {
            return i + 1;
        }
    }
    return 0;
}

} // namespace

void System::NormalizeFilePath(String& path)
{
    if (path.IsEmpty())
    {
        return;
    }
    if (std::strncmp(path.GetBuffer(), "file://", 7) == 0)
    {
        path.RemoveAt(0, 7);
    }
    const u32 count = path.GetCharacterCount();
    // The length is read after the prefix is gone. Requiring two characters keeps the root "/"
    // intact, and just one trailing slash is removed.
    if (count >= 2 && path[count - 1] == '/')
    {
        path.RemoveAt(count - 1, 1);
    }
}

void System::NormalizeDirectoryPath(String& path)
{
    NormalizeFilePath(path);
}

bool System::MatchWildcard(const char* name, const char* pattern)
{
    if (name == nullptr || pattern == nullptr)
    {
        return false;
    }
    return MatchItems(name, CompilePattern(pattern));
}

bool System::FileExists(const String& path)
{
    return !path.IsEmpty() && access(path.GetBuffer(), F_OK) == 0;
}

bool System::DirectoryExists(const String& path)
{
    return !path.IsEmpty() && CanOpenDirectory(path.GetBuffer());
}

bool System::GetFileSize(const String& path, u32& size)
{
    struct stat info;
    // A size that does not fit 32 bits is a failure rather than a truncated number; size is left
    // untouched whenever this returns false.
    if (path.IsEmpty() || stat(path.GetBuffer(), &info) != 0 || info.st_size > 0xFFFFFFFF)
    {
        return false;
    }
    size = static_cast<u32>(info.st_size);
    return true;
}

u32 System::GetFileSize(std::FILE* file)
{
    if (file == nullptr)
    {
        return 0;
    }
    const long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0)
    {
        return 0;
    }
    const long size = std::ftell(file);
    // Puts the stream back before the result is judged, so the position is restored even if the
    // second ftell failed.
    std::fseek(file, position, SEEK_SET);
    return size < 0 || size > 0xFFFFFFFFL ? 0 : static_cast<u32>(size);
}

std::size_t System::ReadFileAt(void* destination, std::size_t elementSize, std::size_t count,
                               std::FILE* file, u32 offset)
{
    if (file == nullptr || std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0)
    {
        return 0;
    }
    // Returns the number of complete elements, not bytes, and leaves the stream after the data
    // read. A short count means end of file or an error.
    return std::fread(destination, elementSize, count, file);
}

bool System::GetFileModificationTime(const String& path, DateTime& time)
{
    struct stat info;
    if (path.IsEmpty() || stat(path.GetBuffer(), &info) != 0)
    {
        return false;
    }
    struct tm local;
    if (localtime_r(&info.st_mtime, &local) == nullptr)
    {
        return false;
    }
    time = DateTime::FromTm(local, 1900);
    return true;
}

bool System::CopyFile(const String&, const String&, bool)
{
    return false;
}

bool System::RemoveFile(const String& path)
{
    return !path.IsEmpty() && std::remove(path.GetBuffer()) == 0;
}

bool System::RemoveFile(u32, const String& path)
{
    return RemoveFile(path);
}

bool System::WriteFile(u32, const String& path, const Buffer& data)
{
    return !path.IsEmpty() && data.SaveToFile(path.GetBuffer());
}

bool System::ReadFile(u32, const String& path, Buffer& data)
{
    return !path.IsEmpty() && data.LoadFromFile(path.GetBuffer(), 0, 0);
}

bool System::CreateEmptyFile(u32 kind, const String& path)
{
    // Unlike the other calls that take a kind, this one checks it: 0, 1 and 2 are accepted,
    // although the value does not affect where the file goes.
    if (kind >= kStorageKindCount || path.IsEmpty())
    {
        return false;
    }
    // Mode "wb" truncates, so a file that already exists is emptied.
    std::FILE* file = std::fopen(path.GetBuffer(), "wb");
    if (file == nullptr)
    {
        return false;
    }
    std::fclose(file);
    return true;
}

bool System::CreateDirectory(u32, const String& path)
{
    return CreateDirectoryRecursive(path);
}

bool System::CreateDirectoryRecursive(const String& path)
{
    if (path.IsEmpty())
    {
        return false;
    }
    if (DirectoryExists(path))
    {
        return true;
    }
    const u32 length = path.GetCharacterCount();
    if (length > kMaxPathLength)
    {
        Log::WarningF(LogCategory::Debug, "Could not create directory: path of %u characters is too long", length);
        return false;
    }
    char prefix[kMaxPathLength + 1];
    // The copy includes the terminator and is writable, which the loop needs to cut the path at
    // each separator.
    std::memcpy(prefix, path.GetBuffer(), length + 1);
    for (u32 i = SkipPathRoot(prefix, length); i < length; ++i)
    {
        if (IsSeparator(prefix[i]))
        {
            const char separator = prefix[i];
            // Ends the text here for one mkdir call, then restores the separator. For "/a/b" the
            // loop creates "/a", and the call after it creates "/a/b"; parents must come first
            // because mkdir makes a single level.
            prefix[i] = '\0';
            CreateOneDirectory(prefix);
            prefix[i] = separator;
        }
    }
    CreateOneDirectory(prefix);
    return true;
}

bool System::RemoveDirectory(u32, const String&, bool)
{
    return false;
}

bool System::FindFiles(const String& pathAndFilter, Array<String, MemoryCategory::None>& names)
{
    String folder;
    String filter;
    if (!pathAndFilter.SplitPath(folder, filter, true))
    {
        return false;
    }
    // A folder entry's name is at most 255 bytes; a filter longer than a whole path, "*"s
    // included, is taken to match nothing: it would cost its length for every entry, and its
    // compiled form as much memory. It is refused before any work.
    const u32 filterLength = filter.GetCharacterCount();
    if (filterLength > kMaxPathLength)
    {
        // A script may ask in a loop: the line goes through the game's log budget.
        LogBudget::GameWarning(LogCategory::Debug, "Could not find files: the filter is longer than a path");
        return false;
    }
    if (folder.IsEmpty())
    {
        folder.Assign("/"); // a filter right under the root
    }
    std::vector<std::string> entries;
    if (!ReadSortedEntries(folder.GetBuffer(), entries))
    {
        return false;
    }
    // The root already ends in a slash, so "/" gives "/name" and "/data" gives "/data/name".
    const std::string prefix = std::string(folder.GetBuffer()) + (folder == "/" ? "" : "/");
    const std::vector<PatternItem> pattern = CompilePattern(filter.GetBuffer());
    bool added = false;
    // The entries are sorted ascending, so walking them backwards gives the descending order. The
    // name test comes first, which spares a stat call for names that do not match.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    {
        if (MatchItems(entry->c_str(), pattern) && IsRegularFile(prefix + *entry))
        {
            // Add stands on the left of "||" so that it runs for each match; with added first,
            // nothing would be appended after the first success.
            added = names.Add(String(entry->c_str())) != kInvalidIndex || added;
        }
    }
    return added;
}

bool System::FindDirectories(const String& path, Array<String, MemoryCategory::None>& names)
{
    std::vector<std::string> entries;
    if (path.IsEmpty() || !ReadSortedEntries(path.GetBuffer(), entries))
    {
        return false;
    }
    const std::string prefix = std::string(path.GetBuffer()) + "/";
    bool added = false;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    {
        // The disk needs the joined path, but the bare name is what gets appended.
        if (CanOpenDirectory(prefix + *entry))
        {
            added = names.Add(String(entry->c_str())) != kInvalidIndex || added;
        }
    }
    return added;
}

bool System::GetDirectoryFreeSpace(const String&, u32&)
{
    return false;
}

bool System::SetCacheDirectory(const String& path)
{
    const u32 length = path.GetCharacterCount();
    if (length > kMaxCacheDirectoryLength)
    {
        Log::WarningF(LogCategory::Debug, "Cache directory of %u characters is too long: not set", length);
        return false;
    }
    // The length was checked above, so text and terminator fit: at most 511 + 1 bytes. An empty
    // path clears the setting, and GetCacheDirectory then returns false.
    std::memcpy(cacheDirectory, path.GetBuffer(), length + 1);
    if (length > 0 && IsSeparator(cacheDirectory[length - 1]))
    {
        cacheDirectory[length - 1] = '\0';
    }
    return true;
}

bool System::GetCacheDirectory(String& path)
{
    if (cacheDirectory[0] == '\0')
    {
        return false;
    }
    path.Assign(cacheDirectory);
    return true;
}

void System::SetLanguageFromLocale(const char* locale)
{
    // Reset first, so a null or empty locale leaves the language unknown and the next GetLanguage
    // asks the environment again.
    languageCode = kLanguageUnknown;
    if (locale == nullptr || locale[0] == '\0')
    {
        return;
    }
    std::string normalized(locale);
    for (char& c : normalized)
    {
        // "en_GB" becomes "en-gb". The cast to unsigned char is required because tolower is
        // undefined for negative values other than EOF.
        c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    languageCode = LanguageOfNormalizedLocale(normalized);
}

u32 System::GetLanguage()
{
    // Detection is put off until first use. A known language is kept until SetLanguageFromLocale
    // is called; an unknown one is looked up again on each call.
    if (languageCode == kLanguageUnknown)
    {
        SetLanguageFromLocale(GetPreferredLocale());
    }
    return languageCode;
}

const char* System::GetEngineBuildString()
{
    // __DATE__ is "Mmm dd yyyy" (a blank before a day below 10), __TIME__ is "hh:mm:ss".
    static char build[16] = "";
    if (build[0] == '\0')
    {
        const char* date = __DATE__;
        const char* time = __TIME__;
        // Year, month, day, a dot and the time make 4 + 2 + 2 + 1 + 6 = 15 characters, which with
        // the terminator fill the buffer exactly. "Mar  5" gives "0305" and "09:07:03" gives
        // "090703". The moment is when this source file was compiled, not when the program was
        // linked.
        std::snprintf(build, sizeof(build), "%.4s%02u%c%c.%c%c%c%c%c%c", date + 7, MonthFromName(date),
                      date[4] == ' ' ? '0' : date[4], date[5], time[0], time[1], time[3], time[4], time[6],
                      time[7]);
    }
    return build;
}

bool System::Init()
{
    if (!initialised)
    {
        // Runs once per start. A failure is remembered too, so later calls return false without
        // trying again until Shutdown has run.
        initResult = PlatformInit();
        initialised = true;
    }
    return initResult;
}

void System::Shutdown()
{
    if (initialised)
    {
        // Runs after a failed start as well, since the flag records the attempt and not its
        // success. A second Shutdown does nothing, and a later Init starts the platform anew.
        PlatformShutdown();
        initialised = false;
    }
}

bool System::BeginStorageOperation()
{
    return true;
}

u32 System::GetStorageOperationResult()
{
    return 0;
}

} // namespace Corvane::EngineCore
