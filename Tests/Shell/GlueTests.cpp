#include "RecordingClient.h"

#include "Shell/CloudStore.h"
#include "Shell/GameCenterController.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using Strings = std::vector<std::string>;

namespace {

class GlueTest : public RecordingClientTest {
protected:
    void SetUp() override
    {
        RecordingClientTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("k7zglue" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "Cloud");
    }
    void TearDown() override
    {
        GameCenter_Destroy();
        ICloud_SetStoreFolder("");
        std::filesystem::remove_all(folder);
        RecordingClientTest::TearDown();
    }
    std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path folder;
};

} // namespace

TEST_F(GlueTest, AchievementsAreReportedAtFullAndKeptAcrossRuns)
{
    const std::string file = (folder / "Achievements.txt").string();
    GameCenter_Create(file);
    GameCenter_Login();
    GameCenter_ReportAchievement("ach.first");
    GameCenter_ReportAchievement("ach.second");
    GameCenter_ReportAchievement("bad\nname");
    const Strings expected = {
        "SendEvent(\"ios_gamecenter\", \"onLoginResult\", 1)",
        "SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 1, \"ach.first\")",
        "SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 1, \"ach.second\")",
        "SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 0, \"bad\nname\")",
    };
    EXPECT_EQ(client.Take(), expected);

    // The next run finds them.
    GameCenter_Destroy();
    GameCenterController later(file);
    const std::map<std::string, float> kept = {{"ach.first", 100.0f}, {"ach.second", 100.0f}};
    EXPECT_EQ(later.GetAchievements(), kept);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

    // A file that cannot be written is a failed report, and the achievement is not kept.
    GameCenter_Create((folder / "no-such-folder" / "Achievements.txt").string());
    GameCenter_ReportAchievement("ach.third");
    EXPECT_EQ(client.Take(), Strings{"SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 0, \"ach.third\")"});
}

TEST_F(GlueTest, CloudSaveKeyIsKeptAcrossRuns)
{
    ICloud_SetStoreFolder((folder / "Cloud").string());
    ICloud_GetContent();
    EXPECT_EQ(client.Take(), Strings{"SendEvent(\"ios_iCloud\", \"onContentReceived\", \"\")"}) << "an empty store";
    ICloud_SetContent("2026-12-15 50% done %s");
    ICloud_SetStoreFolder("");
    ICloud_SetStoreFolder((folder / "Cloud").string());
    ICloud_GetContent();
    EXPECT_EQ(client.Take(), Strings{"SendEvent(\"ios_iCloud\", \"onContentReceived\", \"2026-12-15 50% done %s\")"});
    EXPECT_EQ(Read(folder / "Cloud" / "sSaveDate"), "2026-12-15 50% done %s");
    EXPECT_FALSE(std::filesystem::exists(folder / "Cloud" / "sSaveDate.tmp"));
}
