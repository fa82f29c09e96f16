/*
 * Checks how requested display options and shell settings become values the player can use, or are
 * refused. Numeric requests are limited by what the screen or the device offers. Option files are
 * written to a temporary path and loaded, and the error text is compared in full, with its line
 * number where it has one. Settings given as key and value either pass their key's check or leave
 * the stored value as it was.
 */
#include "Shell/PlayerDisplayOptions.h"
#include "Shell/PlayerView.h"
#include "Shell/ShellSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

TEST(DisplayOptions, SamplesAndContentScaleAreClamped)
{
    struct Case {
        int requested, maximum, samples;
    };
    // Requests of 0, 1 or below zero all mean no multisampling. Above that the maximum caps the
    // request: 16 with a maximum of 4 gives 4, and 4 with a maximum of 0 gives 0.
    for (const Case& c : {Case{0, 4, 0}, Case{1, 4, 0}, Case{2, 4, 2}, Case{16, 4, 4}, Case{4, 0, 0}, Case{-3, 4, 0}}) {
        PlayerDisplayOptions options;
        options.msaaSamples = c.requested;
        EXPECT_EQ(options.EffectiveSamples(c.maximum), c.samples) << c.requested << " of " << c.maximum;
    }
    struct Scale {
        float option, screen, scale;
    };
    // An option of 0 counts as unset and gives 1, even on a screen of scale 2. Otherwise the
    // screen's scale is the upper limit, so 3 on 2 gives 2, and fractions such as 0.5 are kept.
    for (const Scale& c : {Scale{0, 2, 1}, Scale{3, 2, 2}, Scale{0.5f, 1, 0.5f}, Scale{1.5f, 2, 1.5f}}) {
        PlayerDisplayOptions options;
        options.contentScaleFactor = c.option;
        EXPECT_FLOAT_EQ(options.EffectiveContentScale(c.screen), c.scale) << c.option << " on " << c.screen;
    }
}

TEST(DisplayOptions, BundleFileGivesTheDefaultsItNames)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("k7zinfo" + std::to_string(getpid()));
    // The unnamed stream closes at the end of the statement, so the text is on disk before
    // LoadFile opens it. One line ends in CR LF: its value still has to read as YES. Comments and
    // blank lines are skipped.
    std::ofstream(file) << "# view\nK7ZOptionForceGLES1=YES\r\nK7ZOptionMSAASamples=4\n\nK7ZOptionNativeOrientations=5\n";
    PlayerDisplayOptions options;
    std::string error;
    ASSERT_TRUE(options.LoadFile(file.string(), error)) << error;
    EXPECT_TRUE(options.forceGLES1);
    EXPECT_EQ(options.msaaSamples, 4);
    EXPECT_EQ(options.nativeOrientations, 5);
    // Not named in the file, so it keeps its default.
    EXPECT_TRUE(options.retainedBacking);
    std::ofstream(file) << "K7ZOptionMSAASamples=4\nK7ZOptionMSAASamples four\n";
    EXPECT_FALSE(options.LoadFile(file.string(), error));
    EXPECT_EQ(error, file.string() + ":2: a line is KEY=VALUE (\"K7ZOptionMSAASamples four\")");
    std::ofstream(file) << "K7ZOptionMSAASamples=four\n";
    EXPECT_FALSE(options.LoadFile(file.string(), error));
    EXPECT_EQ(error, file.string() + ":1: K7ZOptionMSAASamples takes a whole number of samples, not \"four\" "
                                     "(\"K7ZOptionMSAASamples=four\")");
    // Read up to a bound, whatever its lines: a comment line longer than any file may be is refused.
    std::ofstream(file) << "#" << std::string(PlayerDisplayOptions::kMaxFileBytes, 'x') << "\n";
    EXPECT_FALSE(options.LoadFile(file.string(), error));
    EXPECT_EQ(error, file.string() + ": longer than " + std::to_string(PlayerDisplayOptions::kMaxFileBytes) + " bytes");
    // 1 + (bound - 4) + 3 bytes for the ending comes to exactly the bound.
    std::ofstream(file) << "#" << std::string(PlayerDisplayOptions::kMaxFileBytes - 4, 'x') << "\n#\n";
    EXPECT_TRUE(options.LoadFile(file.string(), error)) << "a file of exactly the bound is read";
    std::filesystem::remove(file);
    EXPECT_TRUE(options.LoadFile(file.string(), error)) << "no file: the defaults";
    // The same path, now a folder: a missing file is fine, but something there that is not a file
    // is an error.
    std::filesystem::create_directory(file);
    EXPECT_FALSE(options.LoadFile(file.string(), error));
    EXPECT_EQ(error, file.string() + ": not a regular file");
    std::filesystem::remove(file);
}

TEST(DisplayOptions, OrientationCodesPickTheAspect)
{
    // Only 4, 5 and 6 are portrait; codes outside the range, such as 0, 7 and -1, fall back to
    // landscape.
    for (int code : {1, 2, 3, 0, 7, -1})
        EXPECT_TRUE(PlayerView::IsLandscape(code)) << code;
    for (int code : {4, 5, 6})
        EXPECT_FALSE(PlayerView::IsLandscape(code)) << code;
}

TEST(ShellSettings, ValuesAreCheckedByKey)
{
    ShellSettings settings;
    EXPECT_TRUE(settings.wakeUpHost.empty()) << "no wake-up host unless one is set";
    EXPECT_TRUE(settings.attributionToken.empty());
    EXPECT_TRUE(settings.Set("LaunchWait", "0.25"));
    EXPECT_DOUBLE_EQ(settings.launchWait, 0.25);
    // Each pair has to be refused. A name server needs a numeric address and a port from 1 to
    // 65535, so a missing port, a host name, 0, 65536 and a trailing letter all fail.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"LaunchWait", "-1"}, {"LaunchWait", "soon"}, {"Location", "gps"}, {"Movies", "vlc"},
             {"LocationLatitude", "north"}, {"Unknown", "1"}, {"NameServer", "127.0.0.1"},
             {"NameServer", "localhost:53"}, {"NameServer", "127.0.0.1:0"}, {"NameServer", "127.0.0.1:65536"},
             {"NameServer", "127.0.0.1:5x"}})
        EXPECT_FALSE(settings.Set(key, value)) << key << "=" << value;
    // The refused values above left nothing behind.
    EXPECT_TRUE(settings.nameServer.empty());
    EXPECT_TRUE(settings.Set("NameServer", "127.0.0.1:5353"));
    EXPECT_EQ(settings.nameServer, "127.0.0.1:5353");
}
