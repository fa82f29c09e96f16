/*
 * Drives the log through a memory stream, recording callbacks and clocks the tests control, so
 * that lines, drops and notices can be compared exactly. The log's stream, callbacks, clock and
 * window are shared by the whole process, so the fixture sets them up before a test and detaches
 * them after it. Further tests cover the budgets that limit how many bytes are logged in a window
 * of time. The last part reads the engine's own sources as text and looks for log calls with no
 * budget check close above them.
 */
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// One callback call: the letter tells which callback ran, and the text is the bare message,
// without the timestamp and marker that the stream gets. It is copied, so it does not depend on
// the callback's pointer staying valid.
struct Entry {
    char level;
    u32 category;
    std::string text;
};
// Global because the callbacks are plain functions with no context argument. Nothing locks it, so
// the tests that log from several threads leave the callbacks uninstalled.
std::vector<Entry> entries;

void OnMessage(u32 category, const char* text)
{
    entries.push_back({'M', category, text});
}
void OnWarning(u32 category, const char* text)
{
    entries.push_back({'W', category, text});
}
void OnError(u32 category, const char* text)
{
    entries.push_back({'E', category, text});
}

// Month, day, hour, minute and second, printed as "03/07 09:05:03"; one-digit values make the zero
// padding visible.
Log::Timestamp SeventhOfMarch()
{
    return {3, 7, 9, 5, 3};
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        entries.clear();
        // The window is shared by all tests in the process; lines logged by an earlier one would
        // otherwise count against this one and could get its lines dropped.
        Log::ResetWholeLogWindowForTesting();
        stream = open_memstream(&text, &size);
        Log::SetClock(SeventhOfMarch);
    }
    void TearDown() override
    {
        // The log lets go of the stream before it is closed. The buffer is freed only after
        // fclose, which may still write to it and sets its final address.
        Log::SetFile(nullptr);
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
        Log::SetClock(nullptr);
        Log::Enable(1);
        std::fclose(stream);
        std::free(text);
    }
    void InstallCallbacks()
    {
        Log::SetMessageCallback(OnMessage);
        Log::SetWarningCallback(OnWarning);
        Log::SetErrorCallback(OnError);
    }
    std::string Written()
    {
        // A memory stream brings the text pointer and the size up to date only on a flush or a
        // close. Later writes may move the buffer, so a copy is returned.
        std::fflush(stream);
        return std::string(text, size);
    }

    std::FILE* stream = nullptr;
    char* text = nullptr;
    std::size_t size = 0;
};

TEST_F(LogTest, LinesCarryTheTimestampAndTheLevelMarker)
{
    Log::SetFile(stream);
    Log::Message(LogCategory::Game, "loaded");
    Log::Warning(LogCategory::Sound, "late");
    Log::ErrorF(LogCategory::LoadSave, "missing %s (%d)", "a.mesh", 3);
    EXPECT_EQ(Written(), "[03/07 09:05:03] ... loaded\n"
                         "[03/07 09:05:03] !!! late\n"
                         "[03/07 09:05:03] XXX missing a.mesh (3)\n");
}

TEST_F(LogTest, CallbacksRunWithoutAStreamAndStreamWorksWithoutCallbacks)
{
    InstallCallbacks();
    Log::MessageF(LogCategory::Scripting, "n=%u", 5u);
    // A bare number serves as a category too and reaches the callback unchanged.
    Log::Error(116, "down");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, 'M');
    EXPECT_EQ(entries[0].category, LogCategory::Scripting);
    EXPECT_EQ(entries[0].text, "n=5");
    EXPECT_EQ(entries[1].level, 'E');
    EXPECT_EQ(entries[1].category, 116u);

    Log::SetMessageCallback(nullptr);
    Log::SetFile(stream);
    Log::Message(0, "only the line");
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(Written(), "[03/07 09:05:03] ... only the line\n");
}

TEST_F(LogTest, EmptyAndNullTextsWriteNothing)
{
    InstallCallbacks();
    Log::SetFile(stream);
    Log::Message(0, "");
    Log::Warning(0, nullptr);
    // The format itself is not empty, but its result is: what counts is the text after formatting.
    Log::ErrorF(0, "%s", "");
    Log::MessageF(0, nullptr);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(Written(), "");
}

TEST_F(LogTest, MutesDropOneLevelAndDisablingDropsAll)
{
    InstallCallbacks();
    Log::SetFile(stream);
    // The muted warning reaches neither the callback nor the stream, while messages pass.
    // Disabling, further down, stops errors and formatted lines as well, until TearDown enables
    // the log again.
    Log::PushWarningMute();
    Log::Warning(0, "dropped");
    Log::Message(0, "kept");
    Log::PopWarningMute();
    Log::Warning(0, "back");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "kept");
    EXPECT_EQ(entries[1].text, "back");

    EXPECT_EQ(Log::Enable(0), 0);
    EXPECT_EQ(Log::IsEnabled(), 0);
    Log::Error(0, "off");
    Log::MessageF(0, "%d", 1);
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(Written(), "[03/07 09:05:03] ... kept\n[03/07 09:05:03] !!! back\n");
}

TEST_F(LogTest, MuteCounterWrapsAfter256Pushes)
{
    InstallCallbacks();
    // The 256th push brings the counter back to 0, so the error is heard and no pops are owed to
    // the tests that follow.
    for (int i = 0; i < 256; ++i)
        Log::PushErrorMute();
    Log::Error(0, "heard");
    EXPECT_EQ(entries.size(), 1u);
}

TEST_F(LogTest, OverlongFormattedTextIsTruncatedAtTheBuffer)
{
    InstallCallbacks();
    std::string longText(20000, 'x');
    Log::MessageF(0, "%s", longText.c_str());
    ASSERT_EQ(entries.size(), 1u);
    // One byte of the buffer goes to the terminator, which leaves kFormatBufferSize - 1 characters
    // of the text.
    EXPECT_EQ(entries[0].text, std::string(Log::kFormatBufferSize - 1, 'x'));
}

TEST_F(LogTest, ConcurrentFormattedWritersKeepTheirOwnText)
{
    Log::SetFile(stream);
    std::vector<std::thread> writers;
    // Each writer ends its lines with 100 copies of its own letter, so a mix of two writers' texts
    // shows. The 800 lines come to roughly 110,000 bytes, far below the whole log's window, so
    // none is dropped for size.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                Log::MessageF(0, "writer %d line %d %s", t, i, std::string(100, char('a' + t)).c_str());
        });
    for (auto& writer : writers)
        writer.join();
    std::string all = Written();
    std::size_t lines = 0;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string line = all.substr(start, end - start);
        int t = -1, i = -1;
        // The literal start has to match before either number is read, so a line that begins in
        // the middle of another gives fewer than 2. The number t then says which letter the tail
        // must hold.
        ASSERT_EQ(std::sscanf(line.c_str(), "[03/07 09:05:03] ... writer %d line %d", &t, &i), 2) << line;
        EXPECT_EQ(line.substr(line.size() - 100), std::string(100, char('a' + t))) << line;
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, 800u);
}

// Once SetFile returns, the old stream is the caller's to close: no writer may still use it
// (AddressSanitizer reports a write into a closed FILE otherwise).
TEST_F(LogTest, SwappingTheStreamLeavesNoWriterOnTheOldOne)
{
    // The writers log without pause until told to stop, so that swaps happen while lines are being
    // written.
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t)
        writers.emplace_back([&stop, t] {
            while (!stop.load())
                Log::MessageF(0, "writer %d", t);
        });
    std::size_t written = 0;
    for (int swap = 0; swap < 300; ++swap) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        Log::SetFile(file);
        std::this_thread::yield();
        // From here on the file belongs to this thread again: ftell and fclose below rely on no
        // writer still holding it.
        Log::SetFile(nullptr);
        written += static_cast<std::size_t>(std::ftell(file));
        std::fclose(file);
    }
    stop = true;
    for (auto& writer : writers)
        writer.join();
    // A single swap may pass without a line, so the sum over all 300 is checked. A sum of 0 would
    // mean that the writers never met an open stream and the test showed nothing.
    EXPECT_GT(written, 0u);
}

TEST(LogCategories, FirstNameWinsUntilCleared)
{
    char name[Log::kCategoryNameSize];
    Log::ResetCategories();
    Log::GetCategoryName(0, name, sizeof(name));
    EXPECT_STREQ(name, "None");

    Log::SetCategoryName(6, "Game");
    Log::SetCategoryName(6, "Other");
    Log::GetCategoryName(6, name, sizeof(name));
    EXPECT_STREQ(name, "Game");

    // A name is cut to fit its slot: of 100 letters 63 come back, followed by the terminator.
    Log::SetCategoryName(200, std::string(100, 'n').c_str());
    Log::GetCategoryName(200, name, sizeof(name));
    EXPECT_EQ(std::string(name), std::string(63, 'n'));

    // Both numbers lie just outside 0 to 255. There is nothing to read back; the calls only have
    // to leave the names alone.
    Log::SetCategoryName(-1, "ignored");
    Log::SetCategoryName(256, "ignored");

    // Clearing empties the built-in names too, so category 0 no longer reads "None", and category
    // 6 can take a first name again. The names are shared by the process, hence the reset at the
    // end.
    Log::ClearCategories();
    Log::GetCategoryName(0, name, sizeof(name));
    EXPECT_STREQ(name, "");
    Log::SetCategoryName(6, "Renamed");
    Log::GetCategoryName(6, name, sizeof(name));
    EXPECT_STREQ(name, "Renamed");
    Log::ResetCategories();
}

// Time in seconds for the budgets under test. It moves only when a test assigns it, so a window
// ends exactly where the test says.
double budgetNow = 0.0;
double BudgetClock()
{
    return budgetNow;
}

// A window admits exactly its bytes; past them one notice tells of the drop, and the first line
// of a later window is preceded by the count of every line dropped.
TEST_F(LogTest, TheGameBudgetDropsPastItsWindowAndCountsWhatItDropped)
{
    InstallCallbacks();
    budgetNow = 100.0;
    LogBudget budget(100, 10.0, &BudgetClock);
    // 60 and 40 fill the 100 bytes exactly and both pass; the next single byte is the first to be
    // refused and brings the notice. Later refusals in the same window are silent.
    EXPECT_TRUE(budget.Admit(60));
    EXPECT_TRUE(budget.Admit(40));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(budget.Admit(1));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Game log over 100 bytes in 10 seconds: further lines are dropped");
    budgetNow = 109.999;
    EXPECT_FALSE(budget.Admit(1));
    EXPECT_FALSE(budget.Admit(1));
    EXPECT_EQ(entries.size(), 1u);
    // Ten seconds after 100.0 a new window begins. The refused 101 bytes use up none of it, so 100
    // still fit. The count of 4 is one line at 100.0, two at 109.999 and this one.
    budgetNow = 110.0;
    EXPECT_FALSE(budget.Admit(101)) << "a line larger than a whole window never passes";
    EXPECT_TRUE(budget.Admit(100));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].text, "Game log: 4 lines were dropped");
    // Nothing was dropped since the last count, so this window opens without a notice.
    budgetNow = 125.0;
    EXPECT_TRUE(budget.Admit(5));
    EXPECT_EQ(entries.size(), 2u);
}

// Lines that no caller bounded, at every level, stop at the whole log's window: the stream gets at
// most the window's bytes of text and one notice of the drop.
TEST_F(LogTest, TheWholeLogDropsPastItsWindowWhateverWritesIt)
{
    InstallCallbacks();
    Log::SetFile(stream);
    const std::string line(1000, 'x');
    // The three levels, one of them through the formatting call, take turns so that they draw on
    // one shared window. 3000 lines of 1000 characters are nearly three times what it holds.
    for (int i = 0; i < 3000; ++i) {
        if (i % 3 == 0)
            Log::Message(0, line.c_str());
        else if (i % 3 == 1)
            Log::WarningF(0, "%s", line.c_str());
        else
            Log::Error(0, line.c_str());
    }
    // Each line costs its text plus a fixed overhead, and a line that does not fit whole is
    // refused, hence the rounding down. The one extra entry is the notice, which is written
    // although the window is full.
    const std::size_t admitted = Log::kWholeLogBytesPerWindow / (line.size() + kLogLineOverheadBytes);
    ASSERT_EQ(entries.size(), admitted + 1);
    std::size_t notices = 0;
    for (const Entry& entry : entries)
        if (entry.text == "Log over 1048576 bytes in 10 seconds: further lines are dropped")
            ++notices;
    EXPECT_EQ(notices, 1u);
    // 64 bytes a line leave room for the timestamp, the marker and the newline, which take 22.
    EXPECT_LT(Written().size(), Log::kWholeLogBytesPerWindow + (admitted + 1) * 64);

    Log::ResetWholeLogWindowForTesting();
    Log::Message(0, "a new window admits again");
    EXPECT_EQ(entries.back().text, "a new window admits again");
}

// The windows count what the file writes of a line, its prefix with the text: lines of one
// character fill the file no faster than long ones.
TEST_F(LogTest, ShortLinesCountTheirPrefixAgainstTheWindows)
{
    InstallCallbacks();
    Log::SetFile(stream);
    // The text alone is 200,000 bytes and would fit in the window. With 21 bytes of prefix and a
    // newline a line takes 23, or 4,600,000 in all, so the limit is reached only if the prefix
    // counts. The 256 bytes of slack are for the notice.
    for (int i = 0; i < 200000; ++i)
        Log::Message(0, "x");
    EXPECT_LE(Written().size(), Log::kWholeLogBytesPerWindow + 256);

    LogBudget game(1000, 10.0, &BudgetClock, kLogLineOverheadBytes);
    u32 admitted = 0;
    // The clock stands still here, so no new window opens and the loop ends at the first refusal.
    while (game.Admit(1))
        ++admitted;
    EXPECT_EQ(admitted, 1000 / (1 + kLogLineOverheadBytes));
}

// A long quote keeps the text up to its limit and never ends inside a character: a line that
// quotes a game's error stays valid UTF-8.
TEST(LogBudgetQuote, ALongQuoteEndsOnACharactersStart)
{
    constexpr int kLimit = LogBudget::kLongQuoteBytes;
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    struct Case {
        const char* name;
        std::string text;
        int length;
        const char* cut;
    };
    // Lengths are in bytes. In the fourth case the character's first byte would fit but its other
    // two would not, so the cut moves back to kLimit - 1. In the fifth all three bytes fit exactly
    // and only the "b" is lost. The "..." appears only when something was cut.
    const Case cases[] = {
        {"short", "near 'x'", 8, ""},
        {"at the limit", std::string(kLimit, 'a'), kLimit, ""},
        {"past the limit", std::string(kLimit + 1, 'a'), kLimit, "..."},
        {"a character across the limit", std::string(kLimit - 1, 'a') + euro, kLimit - 1, "..."},
        {"a character ending at the limit", std::string(kLimit - 3, 'a') + euro + "b", kLimit, "..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogBudget::LongQuoteLength(c.text.c_str()), c.length) << c.name;
        EXPECT_STREQ(LogBudget::LongQuoteCut(c.text.c_str()), c.cut) << c.name;
    }
}

} // namespace

// Every log line a script call can cause with the game's input goes through the game's log budget.
// The files a script call reaches directly (the script packages and the engine functions they call
// with the game's values) are read here: each Log:: call in them is admitted by
// LogBudget::Game().Admit on one of the three lines above it (LogBudget::GameWarning and its kin are
// not Log:: calls), or is a row of kNotGameCaused, which says why the game cannot repeat it at will.
namespace scriptfacinglog {

namespace fs = std::filesystem;

// Folders (every source in them) and files, under Sources/.
const char* const kScriptFacing[] = {
    "EngineCore/HighLevel/AI/API",
    "EngineCore/HighLevel/Game/Game.cpp",
    "EngineCore/HighLevel/Game/GameOptions.cpp",
    "EngineCore/HighLevel/HUD/HUDActionRun.cpp",
    "EngineCore/HighLevel/HUD/HUDElement.cpp",
    "EngineCore/HighLevel/HUD/HUDTree.cpp",
    "EngineCore/HighLevel/Scene/Scene.cpp",
    "EngineCore/HighLevel/Scene/SceneSettings.cpp",
    "EngineCore/HighLevel/XML/XMLTextBuilder.cpp",
    "EngineCore/LowLevel/Sound/SNDCapture.cpp",
    "ClientCore/Cache/CacheManager.cpp",
    "ClientCore/Network/NetworkManager.cpp",
};

// The file must equal the scanned path relative to Sources, with forward slashes. The reason is
// for readers; matching uses the file and the text alone.
struct Exempt {
    const char* file;
    const char* text; // a part of the call's first line
    const char* reason;
};
const Exempt kNotGameCaused[] = {
    {"EngineCore/HighLevel/Game/Game.cpp", "\"Average FPS", "once, when the game stops"},
    {"EngineCore/HighLevel/Game/Game.cpp", "\"Created player", "LogsPlayerLine bounds the lines of a burst"},
    {"EngineCore/HighLevel/Game/Game.cpp", "\"Destroyed player", "LogsPlayerLine bounds the lines of a burst"},
    {"EngineCore/HighLevel/Game/Game.cpp", "\"More players made", "once a burst, by LogsPlayerLine"},
    {"EngineCore/HighLevel/Game/Game.cpp", "\"Sent application message", "the player's own events (pause, resume)"},
    {"EngineCore/HighLevel/Scene/Scene.cpp", "\"Skipping object with invalid ID", "one a record of a scene file read"},
    {"EngineCore/HighLevel/Scene/Scene.cpp", "\"Could not add group object", "one a record of a scene file read"},
    {"EngineCore/HighLevel/Scene/Scene.cpp", "\"Found bad object SceneID", "one a scene file read"},
    {"ClientCore/Network/NetworkManager.cpp", "\"Socks Proxy Host", "the system's setting, at start-up"},
    {"ClientCore/Network/NetworkManager.cpp", "\"Socks Proxy Port", "the system's setting, at start-up"},
    {"ClientCore/Network/NetworkManager.cpp", "warning.GetBuffer()", "a connection's failure, one a frame at most"},
    {"ClientCore/Cache/CacheManager.cpp", "\"Cache : removed", "once, at start-up"},
    {"ClientCore/Cache/CacheManager.cpp", "download stopped", "one a download, whose count is capped"},
    {"ClientCore/Cache/CacheManager.cpp", "stream failed", "one a download, whose count is capped"},
};

struct Call {
    std::string file;
    int line;
    std::string text;
};

// The Log:: calls of one source's text that no Admit of the game's budget guards.
std::vector<Call> UnadmittedCalls(const std::string& file, const std::string& text)
{
    // The character before Log must not be a letter or an underscore, which keeps ScriptLog:: out
    // but lets a qualified EngineCore::Log:: in. The scan works on plain text, so a call inside a
    // comment counts as well.
    static const std::regex logCall(R"((^|[^A-Za-z_])Log::(Message|Warning|Error)F?\()");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<Call> calls;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!std::regex_search(lines[i], logCall))
            continue;
        bool admitted = false;
        // The call's own line and the three above it are searched. The index is unsigned, so i - 3
        // would wrap to a huge number on the first three lines; they start from 0 instead.
        for (std::size_t back = i >= 3 ? i - 3 : 0; back <= i; ++back)
            admitted = admitted || lines[back].find("LogBudget::Game().Admit(") != std::string::npos;
        if (!admitted)
            calls.push_back({file, static_cast<int>(i + 1), lines[i]});
    }
    return calls;
}

// Lists the files to scan, relative to Sources. A folder gives only the .cpp and .h files directly
// in it, not those of its subfolders. A listed path that does not exist is passed over here, so
// the caller has to check for it.
std::vector<std::string> ScriptFacingFiles(const fs::path& sources)
{
    static const std::vector<std::string> extensions = {".cpp", ".h"};
    std::vector<std::string> files;
    for (const char* listed : kScriptFacing) {
        const fs::path path = sources / listed;
        if (fs::is_regular_file(path)) {
            files.push_back(listed);
            continue;
        }
        if (!fs::is_directory(path))
            continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(path))
            if (entry.is_regular_file() &&
                std::count(extensions.begin(), extensions.end(), entry.path().extension().string()) != 0)
                files.push_back(entry.path().lexically_relative(sources).generic_string());
    }
    // Directory iteration has no fixed order; sorting keeps the order of failures the same from
    // run to run.
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadSource(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace scriptfacinglog

TEST(ScriptFacingLog, EveryLogCallAScriptReachesGoesThroughTheGamesBudget)
{
    using namespace scriptfacinglog;
    // The sources are read when the test runs, so the tree named at build time has to be present
    // then.
    const fs::path sources = fs::path(CORVANE_SOURCE_DIR) / "Sources";
    for (const char* listed : kScriptFacing)
        EXPECT_TRUE(fs::exists(sources / listed)) << "Sources/" << listed << " is listed but is gone (moved?)";
    const std::vector<std::string> files = ScriptFacingFiles(sources);
    // Eleven of the listed entries are single files, so passing 20 takes at least ten more from
    // the one folder. An empty scan would otherwise find no calls and pass.
    ASSERT_GT(files.size(), 20u) << "the scan found too few files: the list or the folder is wrong";
    std::vector<int> exemptUses(std::size(kNotGameCaused), 0);
    for (const std::string& file : files)
        for (const Call& call : UnadmittedCalls(file, ReadSource(sources / file))) {
            bool exempt = false;
            // The search goes on after a match, so a call that fits two rows counts for both.
            for (std::size_t i = 0; i < std::size(kNotGameCaused); ++i)
                if (call.file == kNotGameCaused[i].file && call.text.find(kNotGameCaused[i].text) != std::string::npos) {
                    ++exemptUses[i];
                    exempt = true;
                }
            EXPECT_TRUE(exempt) << "Sources/" << call.file << ":" << call.line
                                << " logs without the game's log budget (LogBudget::Game().Admit or GameWarning), "
                                << "and kNotGameCaused does not say why the game cannot repeat it:\n"
                                << call.text;
        }
    // A count of 0 means the call is gone or is now admitted and the row is stale; 2 or more means
    // the row's text is too broad and could excuse a new call.
    for (std::size_t i = 0; i < std::size(kNotGameCaused); ++i)
        EXPECT_EQ(exemptUses[i], 1) << "kNotGameCaused row '" << kNotGameCaused[i].text << "' of "
                                    << kNotGameCaused[i].file << " should match exactly one unadmitted call";
}

TEST(ScriptFacingLog, TheScanTellsAdmittedCallsFromOthers)
{
    using namespace scriptfacinglog;
    // The second source has two calls, and the argument line between them is not a third. In the
    // third the condition is split over lines, but its start is two lines above the call, so it
    // counts. In the last the check is four lines above, one too far.
    const struct {
        const char* source;
        std::size_t unadmitted;
    } cases[] = {
        {"    Log::Warning(LogCategory::None, \"x\");\n", 1},
        {"    Log::WarningF(0, \"%d\",\n        1);\n    Log::MessageF(0, \"y\");\n", 2},
        {"    if (LogBudget::Game().Admit(\n            8))\n        Log::ErrorF(0, \"%s\", z);\n", 0},
        {"    LogBudget::GameWarning(0, \"x\");\n    ScriptLog::Warning(\"y\");\n", 0},
        {"    if (LogBudget::Game().Admit(8))\n        a();\n    b();\n    c();\n    Log::Error(0, \"far\");\n", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnadmittedCalls("f", c.source).size(), c.unadmitted) << c.source;
}
