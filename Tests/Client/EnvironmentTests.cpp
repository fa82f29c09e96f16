#include "GameManagerTestSupport.h"
#include "../SceneSupport/ChildProcess.h"
#include "../SceneSupport/QuitDue.h"

#include "ClientCore/Messaging/MessageBuilder_HTTP.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include <zlib.h>

using Corvane::EngineCore::AIVariable;
using Corvane::EngineCore::Buffer;
using Corvane::EngineCore::String;

namespace {

AIVariable Number(float value)
{
    AIVariable variable;
    variable.SetNumberValue(value);
    return variable;
}

AIVariable Text(const char* value)
{
    AIVariable variable;
    variable.SetStringValue(value);
    return variable;
}

AIVariable Flag(bool value)
{
    AIVariable variable;
    variable.SetBooleanValue(value);
    return variable;
}

// An environment file: format byte, claimed size, zlib data of the content.
std::string EnvironmentFile(unsigned char format, const std::string& content, int claimedSize = -1)
{
    uLongf packedSize = compressBound(content.size());
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(content.data()), content.size(), 9);
    packed.resize(packedSize);
    unsigned size = claimedSize < 0 ? static_cast<unsigned>(content.size()) : static_cast<unsigned>(claimedSize);
    std::string file(1, static_cast<char>(format));
    file.append(reinterpret_cast<const char*>(&size), 4);
    return file + packed;
}

std::string Record(const std::string& name, unsigned char type, const std::string& value)
{
    unsigned length = static_cast<unsigned>(name.size()) + 1;
    std::string out(reinterpret_cast<const char*>(&length), 4);
    out += name;
    out += '\0';
    out += static_cast<char>(type);
    return out + value;
}

std::string NumberValue(float value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

std::string Count(unsigned count) { return std::string(reinterpret_cast<const char*>(&count), 4); }

class Environments : public GameManagerFixture {
protected:
    const AIVariable* Loaded(const char* name)
    {
        unsigned index = 0;
        const auto& loaded = manager.GetLoadedVariables();
        return loaded.SearchIndex(name, index) ? &loaded.GetValueAt(index) : nullptr;
    }
    Corvane::EngineCore::GamePlayer::Environment& Env() { return User()->GetEnvironment(); }
    const AIVariable* Find(const char* name) { return Env().variables.Find(name); }
    // 5,000 variables (v0000 to v4999), saved whole: more than a quit's look apart.
    bool SaveManyVariables(const char* file)
    {
        char name[16];
        for (int i = 0; i < 5000; ++i) {
            std::snprintf(name, sizeof(name), "v%04d", i);
            User()->SetEnvironmentVariable(name, Number(float(i)));
        }
        return manager.SavePlayerEnvironment(User(), file);
    }
    ClientTestLog& log = fixtureLog;
};

} // namespace

TEST_F(Environments, SaveAndLoadKeepNumbersStringsAndBooleans)
{
    User()->SetEnvironmentVariable("score", Number(1.5f));
    User()->SetEnvironmentVariable("name", Text("abc"));
    User()->SetEnvironmentVariable("won", Flag(true));
    AIVariable table;
    table.SetType(AIVariable::kTypeTable);
    User()->SetEnvironmentVariable("list", table);
    ASSERT_TRUE(manager.SavePlayerEnvironment(User(), "Profile"));
    std::string file = ReadText(SavesPath("Profile.sts"));
    ASSERT_GT(file.size(), 5u);
    EXPECT_EQ(file[0], 2);
    // Written at zlib's fastest level (the level bits of the stream header's second byte): level
    // 9 took seconds of one frame over millions of variables. Files of any level load.
    EXPECT_EQ(static_cast<unsigned char>(file[6]) >> 6, 0);
    EXPECT_TRUE(log.Has("Wrote local player environment " + SavesPath("Profile.sts") + "."));

    User()->ClearEnvironment();
    ASSERT_TRUE(manager.LoadPlayerEnvironment(User(), "Profile"));
    EXPECT_EQ(std::string(Env().name.GetBuffer()), "Profile");
    ASSERT_EQ(Env().variables.GetCount(), 4u);
    EXPECT_EQ(Find("score")->GetNumberValue(), 1.5f);
    EXPECT_EQ(std::string(Find("name")->GetStringValue().GetBuffer()), "abc");
    EXPECT_TRUE(Find("won")->GetBooleanValue());
    EXPECT_EQ(Find("list")->GetType(), AIVariable::kTypeNil);
    EXPECT_EQ(Find("score")->GetStatus(), AIVariable::kStatusReady);
}

TEST_F(Environments, SavingAnEmptyEnvironmentRemovesItsFile)
{
    User()->SetEnvironmentVariable("score", Number(1.0f));
    ASSERT_TRUE(manager.SavePlayerEnvironment(User(), "Profile"));
    User()->ClearEnvironment();
    ASSERT_TRUE(manager.SavePlayerEnvironment(User(), "Profile"));
    EXPECT_FALSE(std::filesystem::exists(SavesPath("Profile.sts")));
}

TEST_F(Environments, LoadingAPatternMarksWhatTheFileLacksAsNone)
{
    WriteText(SavesPath("Profile.sts"), EnvironmentFile(2, Count(3) + Record("score1", 1, NumberValue(10.0f)) +
                                                              Record("score2", 1, NumberValue(20.0f)) +
                                                              Record("other", 1, NumberValue(30.0f))));
    User()->SetEnvironmentVariable("score1", Number(1.0f));
    User()->SetEnvironmentVariable("score3", Number(3.0f));
    ASSERT_TRUE(manager.LoadPlayerEnvironmentVariable(User(), "Profile", "score*"));
    EXPECT_EQ(Find("score1")->GetNumberValue(), 10.0f);
    EXPECT_EQ(Find("score1")->GetStatus(), AIVariable::kStatusReady);
    EXPECT_EQ(Find("score2")->GetStatus(), AIVariable::kStatusReady);
    EXPECT_EQ(Find("score3")->GetStatus(), AIVariable::kStatusNone);
    EXPECT_EQ(Find("other"), nullptr);
}

// The variable loads of a frame read the file once between them; a write in the saves folder or
// the frame's end lets that read go, and the next load reads the file as it then is. Each load
// read, inflated and parsed the whole file: loading 2,000 variables one by one from a save of
// 20,000 took 7.5 s of one frame.
TEST_F(Environments, VariableLoadsOfAFrameReadTheFileOnce)
{
    constexpr int kVariables = 300;
    char name[16];
    for (int i = 0; i < kVariables; ++i) {
        std::snprintf(name, sizeof(name), "v%03d", i);
        User()->SetEnvironmentVariable(name, Number(float(i)));
    }
    ASSERT_TRUE(manager.SavePlayerEnvironment(User(), "Profile"));
    User()->ClearEnvironment();
    const std::string read = "Loaded local player environment " + SavesPath("Profile.sts") + ".";
    const auto reads = [&] { return std::count(log.GetLines().begin(), log.GetLines().end(), read); };
    log.Clear();
    for (int i = 0; i < kVariables; ++i) {
        std::snprintf(name, sizeof(name), "v%03d", i);
        ASSERT_TRUE(manager.LoadPlayerEnvironmentVariable(User(), "Profile", name));
    }
    EXPECT_EQ(reads(), 1);
    ASSERT_EQ(Env().variables.GetCount(), unsigned(kVariables));
    EXPECT_EQ(Find("v123")->GetNumberValue(), 123.0f);
    EXPECT_EQ(Find("v123")->GetStatus(), AIVariable::kStatusReady);

    // What lets the read go, the value of "v001" the file then holds, and the reads until the
    // loads after it are done (a queued save's flush reads the file to merge into it).
    struct Case {
        const char* label;
        std::function<void()> change;
        float value;
        long reads;
    };
    const auto oneVariableFile = [](float value) {
        return EnvironmentFile(2, Count(1) + Record("v001", 1, NumberValue(value)));
    };
    const Case cases[] = {
        {"queued variable save",
         [&] {
             User()->SetEnvironmentVariable("v001", Number(-1.0f));
             EXPECT_TRUE(manager.SavePlayerEnvironmentVariable(User(), "Profile", "v001"));
         },
         -1.0f, 2},
        {"whole save",
         [&] {
             User()->SetEnvironmentVariable("v001", Number(9.0f));
             EXPECT_TRUE(manager.SavePlayerEnvironment(User(), "Profile"));
         },
         9.0f, 1},
        {"player file of that name",
         [&] {
             Buffer file;
             const std::string bytes = oneVariableFile(7.0f);
             file.AddData(static_cast<unsigned>(bytes.size()), bytes.data());
             EXPECT_TRUE(manager.WritePlayerFile(User(), "Profile.sts", &file));
         },
         7.0f, 1},
        {"frame's end",
         [&] {
             WriteText(SavesPath("Profile.sts"), oneVariableFile(11.0f));
             manager.ForgetReadEnvironment();
         },
         11.0f, 1},
    };
    for (const Case& c : cases) {
        log.Clear();
        c.change();
        User()->SetEnvironmentVariable("v001", Number(0.0f));
        ASSERT_TRUE(manager.LoadPlayerEnvironmentVariable(User(), "Profile", "v001")) << c.label;
        ASSERT_TRUE(manager.LoadPlayerEnvironmentVariable(User(), "Profile", "v002")) << c.label;
        EXPECT_EQ(Find("v001")->GetNumberValue(), c.value) << c.label;
        EXPECT_EQ(reads(), c.reads) << c.label;
    }

    // Whole loads of a frame read it once too: five loads of a save of 1.25M variables took 4.2 s.
    log.Clear();
    manager.ForgetReadEnvironment();
    for (int i = 0; i < 3; ++i) {
        User()->SetEnvironmentVariable("v001", Number(0.0f));
        ASSERT_TRUE(manager.LoadPlayerEnvironment(User(), "Profile"));
        EXPECT_EQ(Find("v001")->GetNumberValue(), 11.0f);
    }
    EXPECT_EQ(reads(), 1);

    // A file that is not there is looked for once too.
    log.Clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(manager.LoadPlayerEnvironmentVariable(User(), "Missing", "v001"));
    EXPECT_EQ(std::count(log.GetLines().begin(), log.GetLines().end(),
                         "Failed to load local player environment " + SavesPath("Missing.sts") + "."),
              1);
}

// A quit request due part-way ends a pattern's load, save and XML document for a server (false):
// their walks over every variable are where one call runs long, and the player is ending. A
// request cannot be taken back: it is made in a child process.
TEST_F(Environments, AQuitEndsAPatternsWalksPartWay)
{
    using Corvane::EngineCore::ScriptInterrupt;
    ASSERT_TRUE(SaveManyVariables("Profile"));
    ASSERT_TRUE(manager.SavePlayerEnvironmentVariable(User(), "Small", "v0001"));
    manager.FlushEnvironmentSaves();
    ChildProcess::Run([&] {
        QuitDue::Make();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_FALSE(manager.LoadPlayerEnvironmentVariable(User(), "Profile", "v*"));
        EXPECT_FALSE(manager.SavePlayerEnvironmentVariable(User(), "Profile", "v*"));
        Buffer document;
        EXPECT_FALSE(Corvane::ClientCore::MessageBuilder_HTTP::WriteEnvironmentVariables(User(), "Profile", "v*",
                                                                                        &document));
        // One name is no walk: it is loaded from a small file; reading a file of 5,000 variables
        // is a walk over its records, and stops.
        EXPECT_TRUE(manager.LoadPlayerEnvironmentVariable(User(), "Small", "v0001"));
        EXPECT_FALSE(manager.LoadPlayerEnvironmentVariable(User(), "Profile", "v0002"));
        ScriptInterrupt::Leave();
    });
}

// A quit stops an environment's load part-way (inside a call past its grace) and, once its
// limit is past, the frame's merge of variable saves into their files: the file stays whole. A
// request cannot be taken back: it is made in a child process.
TEST_F(Environments, AQuitStopsALoadAndLeavesTheFileWhole)
{
    using Corvane::EngineCore::ScriptInterrupt;
    ASSERT_TRUE(SaveManyVariables("Profile"));
    ChildProcess::Run([&] {
        QuitDue::Make();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_FALSE(manager.LoadPlayerEnvironment(User(), "Profile"));
        EXPECT_TRUE(log.Mentions("Stopped reading local player environment " + SavesPath("Profile.sts") + "."));
        EXPECT_FALSE(log.Mentions("Corrupted"));
        ScriptInterrupt::Leave();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ScriptInterrupt::MayStart() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_FALSE(ScriptInterrupt::MayStart());
        User()->SetEnvironmentVariable("late", Number(1.0f));
        ASSERT_TRUE(manager.SavePlayerEnvironmentVariable(User(), "Profile", "late"));
        manager.FlushEnvironmentSaves();
    });
    ASSERT_TRUE(manager.ReadLocalPlayerEnvironment("Profile"));
    EXPECT_EQ(manager.GetLoadedVariables().GetCount(), 5000u);
    EXPECT_EQ(Loaded("late"), nullptr);
}

TEST_F(Environments, SavingOneVariableMergesIntoTheFile)
{
    User()->SetEnvironmentVariable("kept", Number(1.0f));
    User()->SetEnvironmentVariable("changed", Number(2.0f));
    ASSERT_TRUE(manager.SavePlayerEnvironment(User(), "Profile"));
    User()->ClearEnvironment();
    User()->SetEnvironmentVariable("changed", Number(5.0f));
    User()->SetEnvironmentVariable("unsaved", Number(9.0f));
    ASSERT_TRUE(manager.SavePlayerEnvironmentVariable(User(), "Profile", "changed"));

    ASSERT_TRUE(manager.ReadLocalPlayerEnvironment("Profile"));
    const auto& loaded = manager.GetLoadedVariables();
    EXPECT_EQ(loaded.GetCount(), 2u);
    EXPECT_EQ(Loaded("kept")->GetNumberValue(), 1.0f);
    EXPECT_EQ(Loaded("changed")->GetNumberValue(), 5.0f);
}

TEST_F(Environments, SavingOneVariableWithoutAFileWritesOnlyThatVariable)
{
    User()->SetEnvironmentVariable("a", Number(1.0f));
    User()->SetEnvironmentVariable("b", Number(2.0f));
    ASSERT_TRUE(manager.SavePlayerEnvironmentVariable(User(), "Fresh", "a"));
    ASSERT_TRUE(manager.ReadLocalPlayerEnvironment("Fresh"));
    // A first run without a save names the file the save is written to, with single separators.
    EXPECT_TRUE(log.Mentions("Failed to load local player environment " + SavesPath("Fresh.sts") + "."));
    EXPECT_FALSE(log.Mentions("//"));
    EXPECT_EQ(manager.GetLoadedVariables().GetCount(), 1u);
    EXPECT_EQ(Find("a")->GetStatus(), AIVariable::kStatusReady);
}

// Variables saved one at a time are written once per flush, with the values they had at their
// call: reading and rewriting the whole file for each made saving a large environment variable
// by variable cost calls times the file.
TEST_F(Environments, VariablesSavedOneByOneAreWrittenOncePerFlush)
{
    constexpr int kVariables = 200;
    char name[16];
    for (int i = 0; i < kVariables; ++i) {
        std::snprintf(name, sizeof(name), "v%03d", i);
        User()->SetEnvironmentVariable(name, Number(1.0f));
    }
    User()->SetEnvironmentVariable("other", Number(3.0f));
    ASSERT_TRUE(manager.SavePlayerEnvironment(User(), "Profile"));
    log.Clear();
    for (int i = 0; i < kVariables; ++i) {
        std::snprintf(name, sizeof(name), "v%03d", i);
        User()->SetEnvironmentVariable(name, Number(float(i)));
        ASSERT_TRUE(manager.SavePlayerEnvironmentVariable(User(), "Profile", name));
        EXPECT_EQ(Find(name)->GetStatus(), AIVariable::kStatusReady);
    }
    // What is saved is the value at the call.
    User()->SetEnvironmentVariable("v000", Number(-1.0f));
    User()->SetEnvironmentVariable("other", Number(4.0f));
    EXPECT_FALSE(log.Mentions("Wrote local player environment"));
    manager.FlushEnvironmentSaves();
    const std::string wrote = "Wrote local player environment " + SavesPath("Profile.sts") + ".";
    const std::string loaded = "Loaded local player environment " + SavesPath("Profile.sts") + ".";
    EXPECT_EQ(std::count(log.GetLines().begin(), log.GetLines().end(), wrote), 1);
    EXPECT_EQ(std::count(log.GetLines().begin(), log.GetLines().end(), loaded), 1);
    manager.FlushEnvironmentSaves();
    EXPECT_EQ(std::count(log.GetLines().begin(), log.GetLines().end(), wrote), 1);

    ASSERT_TRUE(manager.ReadLocalPlayerEnvironment("Profile"));
    ASSERT_EQ(manager.GetLoadedVariables().GetCount(), unsigned(kVariables + 1));
    EXPECT_EQ(Loaded("v000")->GetNumberValue(), 0.0f);
    EXPECT_EQ(Loaded("v199")->GetNumberValue(), 199.0f);
    EXPECT_EQ(Loaded("other")->GetNumberValue(), 3.0f);
}

// A variable save waits for the flush, but never behind what the game asks next: a whole save,
// a delete or a load of that environment sees it written first, and so does the game's end.
TEST_F(Environments, AQueuedVariableSaveIsWrittenBeforeTheNextOperation)
{
    struct Case {
        const char* label;
        void (*operation)(Corvane::ClientCore::GameManager&, Corvane::EngineCore::GamePlayer*);
        bool fileKept;
        float fileValue; // of "a", when kept
    };
    const Case cases[] = {
        {"whole save", [](auto& m, auto* u) { EXPECT_TRUE(m.SavePlayerEnvironment(u, "Profile")); }, true, 7.0f},
        {"delete", [](auto& m, auto* u) { EXPECT_TRUE(m.DeleteLocalPlayerEnvironment(u, "Profile")); }, false, 0.0f},
        {"variable load",
         [](auto& m, auto* u) {
             EXPECT_TRUE(m.LoadPlayerEnvironmentVariable(u, "Profile", "a"));
             EXPECT_EQ(u->GetEnvironment().variables.Find("a")->GetNumberValue(), 5.0f);
         },
         true, 5.0f},
        {"game leaves", [](auto& m, auto*) { m.SetGame(nullptr, String()); }, true, 5.0f},
    };
    for (const Case& c : cases) {
        manager.SetGame(game, "file:///bundle/K7ZMain.zpq");
        User()->SetEnvironmentVariable("a", Number(1.0f));
        ASSERT_TRUE(manager.SavePlayerEnvironment(User(), "Profile"));
        User()->SetEnvironmentVariable("a", Number(5.0f));
        log.Clear();
        ASSERT_TRUE(manager.SavePlayerEnvironmentVariable(User(), "Profile", "a"));
        EXPECT_FALSE(log.Mentions("Wrote local player environment")) << c.label;
        User()->SetEnvironmentVariable("a", Number(7.0f));
        c.operation(manager, User());
        manager.SetGame(game, "file:///bundle/K7ZMain.zpq");
        ASSERT_EQ(std::filesystem::exists(SavesPath("Profile.sts")), c.fileKept) << c.label;
        if (c.fileKept) {
            ASSERT_TRUE(manager.ReadLocalPlayerEnvironment("Profile")) << c.label;
            EXPECT_EQ(Loaded("a")->GetNumberValue(), c.fileValue) << c.label;
        }
    }
}

// The lines about environment files name the game's files: a game saving in a loop loses lines
// past the game's log budget, not disk.
TEST_F(Environments, EnvironmentFileLinesGoThroughTheGameLogBudget)
{
    User()->SetEnvironmentVariable("a", Number(1.0f));
    for (unsigned bytes : {4096u, 1u})
        while (Corvane::EngineCore::LogBudget::Game().Admit(bytes)) {
        }
    log.Clear();
    ASSERT_TRUE(manager.SavePlayerEnvironment(User(), "Profile"));
    ASSERT_TRUE(manager.ReadLocalPlayerEnvironment("Profile"));
    Corvane::EngineCore::LogBudget::Game().ResetForTesting();
    EXPECT_FALSE(log.Mentions("local player environment")) << log.GetLines().size();
    ASSERT_TRUE(manager.SavePlayerEnvironment(User(), "Profile"));
    EXPECT_TRUE(log.Has("Wrote local player environment " + SavesPath("Profile.sts") + "."));
}

TEST_F(Environments, NamesThatLeaveTheSavesFolderAreRefused)
{
    User()->SetEnvironmentVariable("a", Number(1.0f));
    Buffer data;
    data.AddData(2, "hi");
    for (const char* name : {"../escape", "sub/dir", "..", ".", "", "a\\b", "/tmp/abs.jpg"}) {
        EXPECT_FALSE(manager.SavePlayerEnvironment(User(), name)) << name;
        EXPECT_FALSE(manager.LoadPlayerEnvironment(User(), name)) << name;
        EXPECT_FALSE(manager.SavePlayerEnvironmentVariable(User(), name, "a")) << name;
        EXPECT_FALSE(manager.DeleteLocalPlayerEnvironment(User(), name)) << name;
        EXPECT_FALSE(manager.WritePlayerFile(User(), name, &data)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(this->data.Path("escape.sts")));
    EXPECT_TRUE(manager.WritePlayerFile(User(), "shot.jpg", &data));
    EXPECT_EQ(ReadText(SavesPath("shot.jpg")), "hi");
    // A link in the saves folder does not carry the write to the file it names.
    WriteText(this->data.Path("outside.txt"), "keep");
    std::filesystem::create_symlink(this->data.Path("outside.txt"), SavesPath("link.jpg"));
    EXPECT_FALSE(manager.WritePlayerFile(User(), "link.jpg", &data));
    EXPECT_EQ(ReadText(this->data.Path("outside.txt")), "keep");
}

TEST_F(Environments, DeleteRemovesTheFileOnce)
{
    User()->SetEnvironmentVariable("a", Number(1.0f));
    ASSERT_TRUE(manager.SavePlayerEnvironment(User(), "Profile"));
    EXPECT_TRUE(manager.DeleteLocalPlayerEnvironment(User(), "Profile"));
    EXPECT_TRUE(log.Has("Deleted local player environment " + SavesPath("Profile.sts") + "."));
    EXPECT_FALSE(manager.DeleteLocalPlayerEnvironment(User(), "Profile"));
}

TEST_F(Environments, OlderSaveFoldersAreReadWhenTheSavesFolderHasNoFile)
{
    std::string old = data.Path() + "/.saves/" + manager.GetGameKeyText().GetBuffer() + "/Profile.sts";
    WriteText(old, EnvironmentFile(2, Count(1) + Record("level", 1, NumberValue(4.0f))));
    ASSERT_TRUE(manager.LoadPlayerEnvironment(User(), "Profile"));
    EXPECT_EQ(Find("level")->GetNumberValue(), 4.0f);
}

TEST_F(Environments, XMLEnvironmentsAreRead)
{
    WriteText(SavesPath("Old.sts"),
              EnvironmentFile(1, "<VE i=\"0\" n=\"Old\"><V t=\"1\" n=\"gold\">7</V><V t=\"STRING\" n=\"hero\">Ann</V>"
                                 "<V t=\"3\" n=\"alive\">true</V></VE>"));
    ASSERT_TRUE(manager.LoadPlayerEnvironment(User(), "Old"));
    EXPECT_EQ(Find("gold")->GetNumberValue(), 7.0f);
    EXPECT_EQ(std::string(Find("hero")->GetStringValue().GetBuffer()), "Ann");
    EXPECT_TRUE(Find("alive")->GetBooleanValue());
}

// Sizes and counts in a file are checked against its bytes: a damaged file is refused whole.
TEST_F(Environments, DamagedFilesAreRefusedWhole)
{
    const std::string good = Count(1) + Record("a", 1, NumberValue(1.0f));
    const std::pair<const char*, std::string> cases[] = {
        {"too short", std::string("\x02\x01\x00", 3)},
        {"huge claimed size", EnvironmentFile(2, good, 0x7FFFFFFF)},
        {"not zlib", std::string("\x02\x08\x00\x00\x00garbage!", 13)},
        {"count beyond the bytes", EnvironmentFile(2, Count(1000000) + Record("a", 1, NumberValue(1.0f)))},
        {"name length beyond the bytes", EnvironmentFile(2, Count(1) + std::string("\xff\xff\x00\x00" "a", 5))},
        {"truncated value", EnvironmentFile(2, Count(1) + Record("a", 1, "\x01\x02"))},
        {"string length beyond the bytes", EnvironmentFile(2, Count(1) + Record("s", 2, std::string("\x40\x00\x00\x00xy", 6)))},
    };
    for (const auto& [label, bytes] : cases) {
        WriteText(SavesPath("Bad.sts"), bytes);
        log.Clear();
        EXPECT_FALSE(manager.ReadLocalPlayerEnvironment("Bad")) << label;
        EXPECT_EQ(manager.GetLoadedVariables().GetCount(), 0u) << label;
        EXPECT_TRUE(log.Has("Corrupted local player environment " + SavesPath("Bad.sts") + ".")) << label;
    }
}

TEST_F(Environments, UnterminatedTextsStopAtTheirRecord)
{
    std::string record = Count(1) + Record("s", 2, std::string("\x03\x00\x00\x00" "abc", 7));
    WriteText(SavesPath("Texts.sts"), EnvironmentFile(2, record));
    ASSERT_TRUE(manager.ReadLocalPlayerEnvironment("Texts"));
    EXPECT_EQ(std::string(Loaded("s")->GetStringValue().GetBuffer()), "abc");
}

// What a read of an environment holds (the file, its content, the variables parsed from it) is
// the game's, taken from its budget; a read past it is refused with the budget's line, and the
// frame's merge of a variable save into that file then leaves the file as it was rather than
// writing the queued value alone over it.
TEST_F(Environments, AReadIsChargedAndOnePastTheBudgetLeavesTheFileWhole)
{
    using Corvane::EngineCore::GameBudget;
    ASSERT_TRUE(SaveManyVariables("Profile"));
    const std::string saved = ReadText(SavesPath("Profile.sts"));
    User()->SetEnvironmentVariable("late", Number(1.0f));
    const unsigned long long before = GameBudget::GetUsed();
    ASSERT_TRUE(manager.ReadLocalPlayerEnvironment("Profile"));
    const unsigned long long held = GameBudget::GetUsed() - before;
    EXPECT_GE(held, 5000ull * sizeof(AIVariable)) << "the parsed variables are charged";
    manager.ForgetReadEnvironment();
    EXPECT_EQ(GameBudget::GetUsed(), before) << "and given back when they go";

    // Room for the merge's write (its content and compressed copy), not for the read.
    const unsigned long long limit = GameBudget::GetLimit();
    GameBudget::SetLimit(before + held / 2);
    log.Clear();
    ASSERT_TRUE(manager.SavePlayerEnvironmentVariable(User(), "Profile", "late"));
    manager.FlushEnvironmentSaves();
    EXPECT_FALSE(manager.ReadLocalPlayerEnvironment("Profile"));
    EXPECT_EQ(manager.GetLoadedVariables().GetCount(), 0u);
    GameBudget::SetLimit(limit);
    EXPECT_EQ(GameBudget::GetUsed(), before + 0ull);
    EXPECT_FALSE(log.Mentions("Corrupted"));
    EXPECT_FALSE(log.Mentions("Wrote local player environment"));
    EXPECT_TRUE(ReadText(SavesPath("Profile.sts")) == saved) << "the file is as it was";
}

// This player writes names in key order and a read appends them without a search; a file
// written otherwise (names out of order, one repeated) is read into key order all the same,
// the first of a repeated name kept.
TEST_F(Environments, NamesOutOfKeyOrderAreReadIntoKeyOrder)
{
    WriteText(SavesPath("Mixed.sts"),
              EnvironmentFile(2, Count(4) + Record("b", 1, NumberValue(2.0f)) + Record("c", 1, NumberValue(3.0f)) +
                                     Record("a", 1, NumberValue(1.0f)) + Record("b", 1, NumberValue(9.0f))));
    ASSERT_TRUE(manager.ReadLocalPlayerEnvironment("Mixed"));
    ASSERT_EQ(manager.GetLoadedVariables().GetCount(), 3u);
    for (const auto& [name, value] : {std::pair{"a", 1.0f}, {"b", 2.0f}, {"c", 3.0f}}) {
        ASSERT_NE(Loaded(name), nullptr) << name;
        EXPECT_EQ(Loaded(name)->GetNumberValue(), value) << name;
    }
}

// An environment is read and written whole within a frame, so its size is bounded: a load of a
// file past kMaxEnvironmentVariables or kMaxEnvironmentBytes is refused with a line of its own
// (a save of 1.25M variables took 1.5 s to load), and a variable save merged into such a file
// leaves it as it is.
TEST_F(Environments, AnEnvironmentPastTheSizeALoadAcceptsIsRefusedAndKept)
{
    using Corvane::ClientCore::GameManager;
    const std::string one = Record("a", 1, NumberValue(1.0f));
    std::string many = Count(GameManager::kMaxEnvironmentVariables + 1);
    many.reserve(many.size() + (GameManager::kMaxEnvironmentVariables + 1) * 14ull);
    char name[16];
    for (unsigned i = 0; i <= GameManager::kMaxEnvironmentVariables; ++i) {
        std::snprintf(name, sizeof(name), "v%07u", i);
        many += Record(name, 3, "\x01");
    }
    const std::pair<const char*, std::string> cases[] = {
        {"variables", EnvironmentFile(2, many)},
        {"bytes", EnvironmentFile(2, Count(1) + one + std::string(GameManager::kMaxEnvironmentBytes, '\0'))},
    };
    for (const auto& [label, bytes] : cases) {
        WriteText(SavesPath("Big.sts"), bytes);
        log.Clear();
        const std::string refused = "Refused local player environment larger than a load accepts " + SavesPath("Big.sts") + ".";
        EXPECT_FALSE(manager.ReadLocalPlayerEnvironment("Big")) << label;
        // The other loads of the frame do not read it again.
        EXPECT_FALSE(manager.LoadPlayerEnvironmentVariable(User(), "Big", "a")) << label;
        EXPECT_EQ(std::count(log.GetLines().begin(), log.GetLines().end(), refused), 1) << label;
        EXPECT_FALSE(log.Mentions("Corrupted")) << label;
        User()->SetEnvironmentVariable("late", Number(1.0f));
        ASSERT_TRUE(manager.SavePlayerEnvironmentVariable(User(), "Big", "late")) << label;
        manager.FlushEnvironmentSaves();
        EXPECT_TRUE(ReadText(SavesPath("Big.sts")) == bytes) << label << ": the file is as it was";
    }
    // A save that a load would refuse is not written either.
    for (unsigned i = 0; i <= GameManager::kMaxEnvironmentVariables; ++i) {
        std::snprintf(name, sizeof(name), "v%07u", i);
        User()->SetEnvironmentVariable(name, Flag(true));
    }
    log.Clear();
    EXPECT_FALSE(manager.SavePlayerEnvironment(User(), "Big"));
    EXPECT_TRUE(log.Mentions("not saved")) << "its one line";
    EXPECT_TRUE(ReadText(SavesPath("Big.sts")) == cases[1].second);
    // Nor is a frame's variable saves of more names than that: refused before the file is read.
    log.Clear();
    ASSERT_TRUE(manager.SavePlayerEnvironmentVariable(User(), "Big", "v*"));
    manager.FlushEnvironmentSaves();
    EXPECT_TRUE(log.Mentions("not saved"));
    EXPECT_FALSE(log.Mentions("local player environment larger")) << "the file is not read";
    EXPECT_TRUE(ReadText(SavesPath("Big.sts")) == cases[1].second);
}
