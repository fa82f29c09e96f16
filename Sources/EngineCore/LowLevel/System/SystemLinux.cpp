// Linux back end of the System layer: device, OS, time, folder and URL queries.
#include "EngineCore/LowLevel/System/System.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/System/DateTime.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

// The process environment, which POSIX leaves to the program to declare. StartURLOpener passes it
// on so that the opener inherits the variables.
extern char** environ;

namespace Corvane::EngineCore {

namespace {

// Longest cached device text (characters).
constexpr std::size_t kMaxDeviceTextLength = 254;
constexpr const char* kMachineIDPath = "/etc/machine-id";

// The uname fields, read once.
struct UnameTexts
{
    std::string system;
    std::string release;
    std::string machine;
    std::string node;
};

std::string Clip(const char* text)
{
    // Cuts at 254 bytes and leaves shorter text whole. The text must not be null.
    return std::string(text).substr(0, kMaxDeviceTextLength);
}

const UnameTexts& Uname()
{
    // Filled on the first call and never changed afterwards, so the pointers that the device
    // queries take from it remain valid. If uname fails, the four texts stay empty.
    static const UnameTexts texts = [] {
        UnameTexts result;
        utsname names;
        if (uname(&names) == 0)
        {
            result = {Clip(names.sysname), Clip(names.release), Clip(names.machine), Clip(names.nodename)};
        }
        return result;
    }();
    return texts;
}

std::string deviceIdentifierSeed = System::kDefaultDeviceIdentifierSeed;
// Empty means not computed yet; GetDeviceUniqueIdentifier fills it and SetDeviceIdentifierSeed
// clears it.
std::string deviceIdentifier;
std::string urlOpener = System::kDefaultURLOpener;

// Takes the first line without trailing blanks, so stray white space cannot alter the identifier
// hashed from it. A file that cannot be read gives an empty text.
std::string ReadMachineID()
{
    std::ifstream file(kMachineIDPath);
    std::string line;
    std::getline(file, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
    {
        line.pop_back();
    }
    return line.substr(0, kMaxDeviceTextLength);
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable and an empty one look the same to callers. The copy also outlasts later
    // changes to the environment.
    return value != nullptr ? value : "";
}

// Assigns a folder to path when it fits the store; a clear failure otherwise.
bool AssignFolder(const std::string& folder, std::size_t maxLength, const char* what, String& path)
{
    // A path that is too long leaves the caller's text as it was, while an empty folder is
    // assigned below and still reported as false.
    if (folder.size() > maxLength)
    {
        Log::WarningF(LogCategory::Debug, "The %s path is longer than %zu characters: ignored", what, maxLength);
        return false;
    }
    path.Assign(folder.c_str());
    return !folder.empty();
}

// The value of one "KEY=value" line of the XDG user-dirs file, with "$HOME" expanded; only
// absolute paths and paths under the home folder are taken.
std::string ParseUserDirsValue(std::string value, const std::string& home)
{
    // The size test stops a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    {
        value = value.substr(1, value.size() - 2);
    }
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i)
    {
        if (value[i] == '\\' && i + 1 < value.size())
        {
            ++i;
        }
        unescaped += value[i];
    }
    // The name must end here or be followed by a slash: with home "/home/u", "$HOME/Docs" gives
    // "/home/u/Docs", while "$HOMEX/Docs" is not expanded and is then refused as not absolute.
    if (unescaped.compare(0, 5, "$HOME") == 0 && (unescaped.size() == 5 || unescaped[5] == '/'))
    {
        return home.empty() ? "" : home + unescaped.substr(5);
    }
    return !unescaped.empty() && unescaped[0] == '/' ? unescaped : "";
}

std::string XDGUserDirectory(const char* key, const std::string& home)
{
    std::string config = Environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated as unset.
    if (config.empty() || config[0] != '/')
    {
        if (home.empty())
        {
            return "";
        }
        config = home + "/.config";
    }
    std::ifstream file(config + "/user-dirs.dirs");
    // The "=" belongs to the prefix, so a longer key that begins with the same letters does not
    // match. The first matching line decides, even when its value turns out to be unusable.
    const std::string prefix = std::string(key) + "=";
    std::string line;
    while (std::getline(file, line))
    {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0)
        {
            return ParseUserDirsValue(line.substr(start + prefix.size()), home);
        }
    }
    return "";
}

// A user folder: the XDG setting unless it is missing or the home folder itself (which
// means "disabled"), else the conventional folder under home.
std::string UserFolder(const char* xdgKey, const char* fallbackName)
{
    const std::string home = Environment("HOME");
    const std::string configured = XDGUserDirectory(xdgKey, home);
    // Both spellings of home are tested because a setting of "$HOME/" expands to the home folder
    // plus a slash.
    if (!configured.empty() && configured != home && configured != home + "/")
    {
        return configured;
    }
    return home.empty() ? "" : home + "/" + fallbackName;
}

// Waits for the child on a detached thread, so the caller goes on at once and the finished process
// does not linger as a zombie. The wait is repeated when a signal interrupts it. Nothing else may
// wait for the same process id.
void ReapInBackground(pid_t child)
{
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
}

} // namespace

const char* System::GetOSVersionString()
{
    return Uname().system.empty() ? "Linux" : Uname().system.c_str();
}

bool System::GetOSVersion(u32& major, u32& minor, u32& patch)
{
    ParseOSVersion(Uname().release.c_str(), major, minor, patch);
    return true;
}

void System::ParseOSVersion(const char* text, u32& major, u32& minor, u32& patch)
{
    // All three results are cleared before parsing, so an early return leaves the missing parts at
    // 0: "1.2-x" gives 1, 2, 0.
    u32* const parts[] = {&major, &minor, &patch};
    for (u32* part : parts)
    {
        *part = 0;
    }
    const char* p = text != nullptr ? text : "";
    for (u32* part : parts)
    {
        if (*p < '0' || *p > '9')
        {
            return;
        }
        u32 value = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
        {
            // Stops growing at nine digits, so the value cannot overflow 32 bits: "12345678901"
            // gives 123456789. The remaining digits are still consumed, so a dot after them is
            // found.
            value = value < 100000000u ? value * 10 + static_cast<u32>(*p - '0') : value;
        }
        *part = value;
        if (*p != '.')
        {
            return;
        }
        ++p;
    }
}

const char* System::GetDeviceModel()
{
    return Uname().machine.c_str();
}

const char* System::GetDeviceName()
{
    return Uname().node.c_str();
}

const char* System::GetDeviceUniqueIdentifier()
{
    if (deviceIdentifier.empty())
    {
        // The machine text is read once per run, so a new seed changes the hash without reading
        // the file again.
        static const std::string source = ReadMachineID();
        const String digest = MD5::ComputeString(String((deviceIdentifierSeed + source).c_str()));
        deviceIdentifier = digest.GetBuffer();
    }
    // The pointer is good until SetDeviceIdentifierSeed is next called, which clears the text
    // behind it.
    return deviceIdentifier.c_str();
}

void System::SetDeviceIdentifierSeed(const char* seed)
{
    deviceIdentifierSeed = seed != nullptr ? seed : kDefaultDeviceIdentifierSeed;
    deviceIdentifier.clear();
}

const char* System::GetPreferredLocale()
{
    // One buffer serves all calls, so each call overwrites the text returned by the one before.
    static char locale[kMaxDeviceTextLength + 1];
    locale[0] = '\0';
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0')
        {
            continue;
        }
        // "en_GB.UTF-8@euro": the codeset and modifier are not part of the language.
        const std::size_t length = std::strcspn(value, ".@");
        // "en_GB.UTF-8" has length 5 here and gives "en_GB", which SetLanguageFromLocale can
        // compare as a whole. A text that is too long gives "", and the search still ends: the
        // first variable that is not empty decides.
        if (length <= kMaxDeviceTextLength)
        {
            std::memcpy(locale, value, length);
            locale[length] = '\0';
        }
        break;
    }
    return locale;
}

namespace SystemLinuxClock {

// Atomic, so the source can be replaced while another thread reads the time.
std::atomic<System::TimeSource> source{nullptr};

std::time_t Now()
{
    // Loaded once, so the null test and the call use the same function even if the source changes
    // in between.
    System::TimeSource fixed = source.load();
    return fixed != nullptr ? static_cast<std::time_t>(fixed()) : std::time(nullptr);
}

} // namespace SystemLinuxClock

void System::SetTimeSource(TimeSource source)
{
    SystemLinuxClock::source.store(source);
}

bool System::GetLocalDateTime(DateTime& time)
{
    const std::time_t now = SystemLinuxClock::Now();
    struct tm local;
    if (localtime_r(&now, &local) == nullptr)
    {
        return false;
    }
    time = DateTime::FromTm(local, 0);
    return true;
}

u32 System::GetTime()
{
    return static_cast<u32>(SystemLinuxClock::Now());
}

bool System::GetHomeDirectory(String& path)
{
    return AssignFolder(Environment("HOME"), kMaxHomeDirectoryLength, "home", path);
}

bool System::GetDocumentsDirectory(String& path)
{
    // The override is used as it stands, without the absolute-path test that XDG values go
    // through; just the length limit applies.
    std::string folder = Environment(kDocumentsDirectoryVariable);
    if (folder.empty())
    {
        folder = UserFolder("XDG_DOCUMENTS_DIR", "Documents");
    }
    return AssignFolder(folder, kMaxPathLength, "documents", path);
}

bool System::GetPicturesDirectory(String& path)
{
    return AssignFolder(UserFolder("XDG_PICTURES_DIR", "Pictures"), kMaxPathLength, "pictures", path);
}

bool System::GetSystemFontPath(const char*, String&)
{
    return false;
}

long System::StartURLOpener(const char* url)
{
    // The URL is one argument of the opener, never text for a shell; a leading "-" would be
    // read as an option.
    if (url == nullptr || url[0] == '\0' || url[0] == '-' || urlOpener.empty())
    {
        return -1;
    }
    std::string argument = url;
    // The argument list takes pointers to writable characters, hence data() and the local copy of
    // the URL. By convention the first entry is the program's own name, and a null ends the list.
    char* const arguments[] = {urlOpener.data(), argument.data(), nullptr};
    pid_t child = 0;
    // Looks the program up in PATH when its name has no slash. The error number is the return
    // value itself, not errno.
    const int result = posix_spawnp(&child, urlOpener.c_str(), nullptr, nullptr, arguments, environ);
    if (result != 0)
    {
        Log::WarningF(LogCategory::Debug, "Could not start '%s' (error %d)", urlOpener.c_str(), result);
        return -1;
    }
    return child;
}

bool System::OpenURL(const String& url, const String&)
{
    const long child = StartURLOpener(url.GetBuffer());
    if (child <= 0)
    {
        return false;
    }
    // StartURLOpener leaves the waiting to its caller, and this hands that duty to the background
    // thread. True therefore means that the opener was started, not that it succeeded.
    ReapInBackground(static_cast<pid_t>(child));
    return true;
}

void System::SetURLOpener(const char* program)
{
    // Null restores the default. An empty name turns opening off, since StartURLOpener then
    // returns -1.
    urlOpener = program != nullptr ? program : kDefaultURLOpener;
}

bool System::PlatformInit()
{
    return true;
}

void System::PlatformShutdown()
{
}

} // namespace Corvane::EngineCore
