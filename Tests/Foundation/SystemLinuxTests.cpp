/*
 * Checks what System answers on Linux about language, folders, versions, the device, the
 * clipboard, displays and opening URLs. Tests steer it through environment variables, setters and
 * files in a TempFolder, then compare the answers with literals or with what the C library reports
 * directly. System keeps the language, identifier seed, URL opener and warning callback for the
 * whole process, so a test that changes one of them sets it back at its end.
 */
#include "EngineCore/LowLevel/System/System.h"

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/System/DateTime.h"
#include "EngineCore/LowLevel/System/DisplayMode.h"

#include "SystemTestSupport.h"
#include "../WaitSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using namespace Corvane::EngineCore;

namespace {

// The display queries take the graphics device but do not read it until a display exists.
GFXDevice& NoDevice()
{
    // A reference has to be bound to something, so it gets 16 zeroed bytes. No GFXDevice is ever
    // constructed there, so a query that starts reading the device can no longer be tested this
    // way.
    alignas(16) static unsigned char storage[16];
    return *reinterpret_cast<GFXDevice*>(storage);
}

std::string ReadWholeFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string instead of an error; callers notice it as
    // a content mismatch.
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

} // namespace

TEST(SystemLinux, LanguageFromTheEnvironment)
{
    const struct
    {
        const char* all;
        const char* messages;
        const char* lang;
        // Zero stands for no known language: "C", "POSIX" and an environment with nothing set all
        // end there.
        u32 expected;
    } cases[] = {
        {nullptr, nullptr, "en_GB.UTF-8", 36},
        {nullptr, nullptr, "en_US.UTF-8", 10},
        {"fr_FR.UTF-8", "de_DE", "en_US", 12}, // LC_ALL first
        {"", "de_DE@euro", "en_US", 13},       // then LC_MESSAGES; an empty one is skipped
        {nullptr, nullptr, "zh_TW.UTF-8", 34},
        {nullptr, nullptr, "pt_PT", 23},
        {nullptr, nullptr, "C", 0},
        {nullptr, nullptr, "POSIX", 0},
        {nullptr, nullptr, nullptr, 0},
    };
    for (const auto& c : cases)
    {
        // Built inside the loop, so each case puts the real environment back before the next one
        // starts.
        EnvironmentGuard environment;
        environment.Set("LC_ALL", c.all);
        environment.Set("LC_MESSAGES", c.messages);
        environment.Set("LANG", c.lang);
        // Has to follow the three Set calls, so that the language is worked out from this case's
        // variables and not from a stored answer.
        System::SetLanguageFromLocale(nullptr); // forget the stored language
        EXPECT_EQ(System::GetLanguage(), c.expected)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
    }
    // The last guard has already restored the environment here, so later tests do not inherit the
    // last case's language.
    System::SetLanguageFromLocale(nullptr);
}

TEST(SystemLinux, DocumentsFolder)
{
    TempFolder home;
    // Touch creates files but no folders, so .config must exist before the first user-dirs file is
    // written.
    mkdir((home / ".config").c_str(), 0755);
    const std::string userDirs = home / ".config/user-dirs.dirs";
    // The override wins over the file, and an empty override counts as none. In the file $HOME is
    // expanded and backslash escapes are undone, so /data/My \"Docs\" becomes /data/My "Docs". A
    // value that is relative, or that is the home folder itself, falls back to Documents under
    // HOME.
    const struct
    {
        const char* override;
        const char* userDirsLine; // null: no user-dirs file
        std::string expected;
    } cases[] = {
        {"/srv/games/docs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"", "/srv/games/docs"},
        {nullptr, "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"", home / "Papers"},
        {nullptr, "XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"\"", "/data/My \"Docs\""},
        {nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/\"", home / "Documents"}, // the home folder: disabled
        {nullptr, "XDG_DOCUMENTS_DIR=\"relative\"", home / "Documents"},
        {nullptr, "XDG_DOCUMENTS_DIRX=\"/wrong\"", home / "Documents"},
        {"", nullptr, home / "Documents"},
    };
    for (const auto& c : cases)
    {
        EnvironmentGuard environment;
        environment.Set("HOME", home.Path().c_str());
        // With this unset the file is looked up in .config under HOME; a value from the
        // developer's own session would lead the lookup out of the temporary folder.
        environment.Set("XDG_CONFIG_HOME", nullptr);
        environment.Set(System::kDocumentsDirectoryVariable, c.override);
        // Removes the previous case's file, so that a case without a line really runs without one.
        // On the first pass there is nothing to remove and the failure is ignored.
        std::remove(userDirs.c_str());
        if (c.userDirsLine != nullptr)
        {
            Touch(userDirs, std::string(c.userDirsLine) + "\n");
        }
        String path;
        EXPECT_TRUE(System::GetDocumentsDirectory(path));
        EXPECT_EQ(std::string(path.GetBuffer()), c.expected) << (c.userDirsLine ? c.userDirsLine : "-");
    }
}

TEST(SystemLinux, HomeAndPicturesFolders)
{
    TempFolder home;
    EnvironmentGuard environment;
    environment.Set("HOME", home.Path().c_str());
    // Points to "config" without the dot, which proves that the variable is followed and not the
    // default .config.
    environment.Set("XDG_CONFIG_HOME", (home / "config").c_str());
    mkdir((home / "config").c_str(), 0755);
    Touch(home / "config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Shots\"\n");

    String path;
    EXPECT_TRUE(System::GetHomeDirectory(path));
    EXPECT_EQ(std::string(path.GetBuffer()), home.Path());
    EXPECT_TRUE(System::GetPicturesDirectory(path));
    EXPECT_EQ(std::string(path.GetBuffer()), home / "Shots");

    // HOME is now saved twice in the guard. It restores in reverse order, first the temporary path
    // and then the original value, so the original is what remains.
    environment.Set("HOME", nullptr);
    String none;
    EXPECT_FALSE(System::GetHomeDirectory(none));
    EXPECT_TRUE(none.IsEmpty());
}

TEST(SystemLinux, OverlongFoldersFailClearly)
{
    std::vector<std::string> warnings;
    // A lambda without captures can use a static but not a local, so this pointer leads the
    // callback to the vector. It is assigned separately because a static initializer runs only
    // once, and a repeated test would keep the old vector's address.
    static std::vector<std::string>* sink;
    sink = &warnings;
    Log::SetWarningCallback([](u32, const char* text) { sink->emplace_back(text); });

    EnvironmentGuard environment;
    // This makes 601 characters, and the documents override below 1101. Each call must refuse its
    // path with one warning and leave the caller's text alone, not cut the path short.
    const std::string longHome = "/" + std::string(600, 'h');
    environment.Set("HOME", longHome.c_str());
    environment.Set(System::kDocumentsDirectoryVariable, ("/" + std::string(1100, 'd')).c_str());
    String path("unchanged");
    EXPECT_FALSE(System::GetHomeDirectory(path));
    EXPECT_FALSE(System::GetDocumentsDirectory(path));
    EXPECT_STREQ(path.GetBuffer(), "unchanged");
    EXPECT_EQ(warnings.size(), 2u);

    // The callback writes to a local vector, so it must be removed before that vector goes away.
    Log::SetWarningCallback(nullptr);
}

TEST(SystemLinux, ParseOSVersion)
{
    // Missing parts read as 0 and parsing stops at the first odd character, so "6.1.0-18-amd64"
    // gives 6, 1, 0. A number that is too large is capped at 999999999, and the part after it is
    // still read.
    const struct
    {
        const char* text;
        u32 major, minor, patch;
    } cases[] = {
        {"8.1.2", 8, 1, 2},   {"8.1", 8, 1, 0},   {"10.3", 10, 3, 0}, {"10.3.1", 10, 3, 1},
        {"6.1.0-18-amd64", 6, 1, 0}, {"5.", 5, 0, 0}, {"", 0, 0, 0},     {"abc", 0, 0, 0},
        {"99999999999.1", 999999999, 1, 0},
    };
    for (const auto& c : cases)
    {
        // No case expects a 7, so an output that ParseOSVersion leaves unwritten shows up as a
        // failure.
        u32 major = 7, minor = 7, patch = 7;
        System::ParseOSVersion(c.text, major, minor, patch);
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
        EXPECT_EQ(patch, c.patch) << c.text;
    }
}

TEST(SystemLinux, DeviceAndOSQueries)
{
    utsname names;
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(System::GetOSType(), 4u);
    EXPECT_STREQ(System::GetOSVersionString(), "Linux");
    EXPECT_STREQ(System::GetDeviceModel(), names.machine);
    EXPECT_STREQ(System::GetDeviceName(), names.nodename);

    u32 major = 0, minor = 0, patch = 0;
    EXPECT_TRUE(System::GetOSVersion(major, minor, patch));
    // stoul stops at the first character that is not a digit, so a release such as
    // "6.1.0-18-amd64" gives 6.
    EXPECT_EQ(major, static_cast<u32>(std::stoul(names.release)));

    DateTime now;
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(System::GetLocalDateTime(now));
    struct tm local;
    localtime_r(&before, &local);
    // GetFileModificationTime stores the full year instead, so DateTime values from the two calls
    // cannot be compared with each other.
    EXPECT_EQ(now.year, local.tm_year); // years since 1900
    EXPECT_EQ(now.millisecond, 0);
    // The clock may tick between the two readings, so a difference of up to 2 seconds passes.
    EXPECT_NEAR(static_cast<double>(System::GetTime()), static_cast<double>(before), 2.0);

    String font;
    EXPECT_FALSE(System::GetSystemFontPath("Arial", font));
    EXPECT_STREQ(System::GetDefaultSystemFontName(), "Arial");
}

TEST(SystemLinux, DeviceIdentifierHashesTheSeedAndTheMachine)
{
    const std::string first = System::GetDeviceUniqueIdentifier();
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(std::string(System::GetDeviceUniqueIdentifier()), first);

    std::string machine;
    // getline drops the newline, so the hash covers the seed followed by the bare machine id.
    std::getline(std::ifstream("/etc/machine-id"), machine);
    const String expected = MD5::ComputeString(String(("@Q8W#" + machine).c_str()));
    EXPECT_EQ(first, expected.GetBuffer());

    System::SetDeviceIdentifierSeed("another seed");
    EXPECT_NE(std::string(System::GetDeviceUniqueIdentifier()), first);
    System::SetDeviceIdentifierSeed(nullptr); // back to the default
    EXPECT_EQ(std::string(System::GetDeviceUniqueIdentifier()), first);
}

TEST(SystemLinux, ClipboardWakeLockAndVibration)
{
    String text("stale");
    System::SetClipboardText(String("copied text"));
    EXPECT_TRUE(System::GetClipboardText(text));
    EXPECT_STREQ(text.GetBuffer(), "copied text");
    System::SetClipboardText(String()); // an empty text changes nothing
    EXPECT_TRUE(System::GetClipboardText(text));
    EXPECT_STREQ(text.GetBuffer(), "copied text");

    // The kept text takes from the game budget, the new one in full before the old goes: past
    // the budget a text is refused and the old one stays; a replaced text gives its bytes back.
    GameBudget::Reset();
    const u64 used = GameBudget::GetUsed();
    // Leaves room for 11 bytes beyond the present use. Twelve are refused although releasing the
    // old 11 first would have made room; the later text of 11 fits, and taking 11 and giving back
    // 11 ends at the same count.
    GameBudget::SetLimit(used + 11);
    EXPECT_FALSE(System::SetClipboardText(String("twelve bytes")));
    EXPECT_TRUE(System::GetClipboardText(text));
    EXPECT_STREQ(text.GetBuffer(), "copied text");
    EXPECT_EQ(GameBudget::GetUsed(), used);
    EXPECT_TRUE(System::SetClipboardText(String("eleven byte")));
    EXPECT_EQ(GameBudget::GetUsed(), used);
    EXPECT_EQ(*System::ShareClipboardText(), "eleven byte");
    GameBudget::Reset();

    System::SetWakeLock(true);
    EXPECT_TRUE(System::GetWakeLock());
    System::SetWakeLock(false);
    EXPECT_FALSE(System::GetWakeLock());

    // The size decides, not the sign: 0.5 is still too weak and 0.6 is enough in both directions.
    const struct
    {
        float magnitude;
        bool vibrates;
    } cases[] = {{0.5f, false}, {0.6f, true}, {-0.6f, true}, {0.0f, false}, {-0.5f, false}};
    for (const auto& c : cases)
    {
        // The counter is never reset here, so only its change is checked.
        const u32 before = System::GetVibrationCount();
        EXPECT_EQ(System::RequestVibration(c.magnitude), c.vibrates) << c.magnitude;
        EXPECT_EQ(System::GetVibrationCount(), before + (c.vibrates ? 1 : 0)) << c.magnitude;
        if (c.vibrates)
        {
            EXPECT_EQ(System::GetLastVibrationMagnitude(), c.magnitude);
        }
    }
}

TEST(SystemLinux, DisplayAnswersWithoutADisplay)
{
    DisplayMode mode;
    EXPECT_TRUE(System::GetCurrentDisplayMode(NoDevice(), mode));
    EXPECT_GT(mode.width, 0);
    EXPECT_GT(mode.height, 0);
    EXPECT_GT(mode.pixelsPerInch, 0);

    Array<DisplayMode, MemoryCategory::None> modes;
    modes.Add(DisplayMode{1, 2, 3});
    modes.Add(DisplayMode{4, 5, 6});
    EXPECT_TRUE(System::GetDisplayModes(NoDevice(), modes));
    // The two entries added above are gone: GetDisplayModes replaces the list, while FindFiles
    // appends to it.
    ASSERT_EQ(modes.GetCount(), 1u);
    EXPECT_EQ(modes[0].width, mode.width);
    EXPECT_EQ(modes[0].height, mode.height);

    EXPECT_EQ(System::DetectGraphicsDriver(NoDevice()), 2u); // no EGL context here
    EXPECT_FALSE(System::SetDisplayMode(NoDevice(), 640, 480));
    EXPECT_STREQ(System::GetDisplayAdapterName(), "Unknown");
}

TEST(SystemLinux, OpenURLPassesTheURLAsOneArgumentWithoutAShell)
{
    TempFolder folder;
    const std::string opener = folder / "opener";
    const std::string output = folder / "arguments";
    // The script writes the argument count and the first argument to a .tmp file and then renames
    // it. The rename makes the output appear in one step, so the test cannot read it half written.
    Touch(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + output + ".tmp\"\nmv \"" + output + ".tmp\" \"" +
                      output + "\"\n");
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    System::SetURLOpener(opener.c_str());

    // A shell would split this at the semicolon and run touch, creating the "injected" file.
    // Passed as one argument, the text arrives unchanged and the count is 1.
    const std::string url = "http://example.com/?a=1;touch " + (folder / "injected") + "&b=$(id) `id`";
    EXPECT_TRUE(System::OpenURL(String(url.c_str()), String("_blank")));
    // The opener is a process of its own and may still be running when OpenURL returns.
    WaitSupport::Until([&] { return std::filesystem::exists(output); });
    EXPECT_EQ(ReadWholeFile(output), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "injected"));

    EXPECT_FALSE(System::OpenURL(String(), String()));
    EXPECT_FALSE(System::OpenURL(String("--help"), String())); // would be read as an option

    Log::SetWarningCallback([](u32, const char*) {});
    System::SetURLOpener((folder / "missing-opener").c_str());
    EXPECT_FALSE(System::OpenURL(String("http://example.com/"), String()));
    Log::SetWarningCallback(nullptr);
    // The script's folder is removed when the test ends, so its path must not stay set.
    System::SetURLOpener(nullptr);
}
