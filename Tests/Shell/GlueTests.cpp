#include "RecordingClient.h"

#include "Shell/CloudStore.h"
#include "Shell/GameCenterController.h"

#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"

#include <chrono>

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
    // A refused name is answered at once; the others when the frame ends, after one write.
    EXPECT_FALSE(std::filesystem::exists(file)) << "no write per report";
    GameCenter_Flush();
    const Strings expected = {
        "SendEvent(\"ios_gamecenter\", \"onLoginResult\", 1)",
        "SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 0, \"bad\nname\")",
        "SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 1, \"ach.first\")",
        "SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 1, \"ach.second\")",
    };
    EXPECT_EQ(client.Take(), expected);

    // A report that changes nothing is answered without writing the file again.
    const auto written = std::filesystem::last_write_time(file);
    std::filesystem::last_write_time(file, written - std::chrono::hours(1));
    GameCenter_ReportAchievement("ach.first");
    GameCenter_Flush();
    EXPECT_EQ(client.Take(), Strings{"SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 1, \"ach.first\")"});
    EXPECT_EQ(std::filesystem::last_write_time(file), written - std::chrono::hours(1));

    // The next run finds them.
    GameCenter_Destroy();
    GameCenterController later(file);
    const std::map<std::string, float> kept = {{"ach.first", 100.0f}, {"ach.second", 100.0f}};
    EXPECT_EQ(later.GetAchievements(), kept);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

    // A file that cannot be written is a failed report, and the achievement is not kept.
    GameCenter_Create((folder / "no-such-folder" / "Achievements.txt").string());
    GameCenter_ReportAchievement("ach.third");
    GameCenter_ReportAchievement("ach.third");
    GameCenter_Flush();
    const Strings failed(2, "SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 0, \"ach.third\")");
    EXPECT_EQ(client.Take(), failed);
}

// What a game makes the service hold or write is bounded: a name past the longest, a report the
// game budget has no room for, and a write that would eat into the disk's reserve all fail; the
// kept names are charged to the budget until the service goes.
TEST_F(GlueTest, AchievementReportsAreBoundedAndCharged)
{
    using Corvane::EngineCore::GameBudget;
    using Corvane::EngineCore::GameLimits;
    const std::string file = (folder / "Achievements.txt").string();
    GameCenter_Create(file);
    const unsigned long long before = GameBudget::GetUsed();
    const std::string longest(GameCenterController::kMaxIdentifierBytes, 'a');
    GameCenter_ReportAchievement(longest.c_str());
    EXPECT_GE(GameBudget::GetUsed() - before, longest.size()) << "a kept name is charged";
    const std::string tooLong(GameCenterController::kMaxIdentifierBytes + 1, 'b');
    GameCenter_ReportAchievement(tooLong.c_str());
    GameBudget::SetLimit(GameBudget::GetUsed() + 8);
    GameCenter_ReportAchievement("no.room");
    GameBudget::Reset();
    GameCenter_Flush();
    const Strings answers = {
        "SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 0, \"" + tooLong + "\")",
        "SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 0, \"no.room\")",
        "SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 1, \"" + longest + "\")",
    };
    EXPECT_EQ(client.Take(), answers);

    const unsigned long long reserve = GameLimits::GetDiskReserveBytes();
    GameLimits::SetDiskReserveBytes(~0ull >> 1);
    GameCenter_ReportAchievement("ach.reserve");
    GameCenter_Flush();
    GameLimits::SetDiskReserveBytes(reserve);
    EXPECT_EQ(client.Take(), Strings{"SendEvent(\"ios_gamecenter\", \"onReportAchievementResult\", 0, \"ach.reserve\")"});
    GameCenter_Destroy();
    EXPECT_EQ(GameBudget::GetUsed(), before);
    EXPECT_EQ(GameCenterController(file).GetAchievements().size(), 1u);
}

// Listing the achievements is a line per achievement that a game can ask for in a loop: the lines
// go through the game's log budget, and a spent budget writes none of them.
TEST_F(GlueTest, ShownAchievementsGoThroughTheGameLogBudget)
{
    using Corvane::EngineCore::LogBudget;
    GameCenter_Create((folder / "Achievements.txt").string());
    GameCenter_ReportAchievement("ach.shown");
    GameCenter_Flush();
    client.Take();
    testing::internal::CaptureStderr();
    GameCenter_Show();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ach.shown 100 %"), std::string::npos);
    while (LogBudget::Game().Admit(16)) {
    }
    testing::internal::CaptureStderr();
    GameCenter_Show();
    const std::string spent = testing::internal::GetCapturedStderr();
    LogBudget::Game().ResetForTesting();
    EXPECT_EQ(spent.find("ach.shown"), std::string::npos) << spent;
    EXPECT_EQ(client.Take(), (Strings(2, "SendEvent(\"ios_gamecenter\", \"onGCFinished\")")));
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
