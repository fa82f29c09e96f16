/*
 * Drives the client's C entry points and checks both their return codes and the state they leave
 * in the engine. The key test needs no engine, and the next one calls the entry points while none
 * exists. The remaining tests use a fixture that starts an engine on a temporary home folder and
 * shuts it down afterwards, so each begins with nothing loaded. They call the C functions as a
 * host program would, then look behind them through GetClientEngine or the kernel's input device.
 */
#include "ClientCore/Engine/ClientAPI.h"
#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientTestSupport.h"
#include "EngineCore/Kernel/INPDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Crc32.h"

#include <cstring>

using Corvane::ClientCore::ClientEngine;
using Corvane::ClientCore::ComputeKeyString;
using Corvane::ClientCore::GetClientEngine;
using Corvane::EngineCore::Crc32;
using Corvane::EngineCore::String;

namespace {

// Pads to eight digits, so 0x1f becomes "0000001f"; the keys are joined from fixed-width halves
// and would not match without the zeros.
std::string Hex(unsigned value)
{
    // Eight digits and the terminating null.
    char text[9];
    std::snprintf(text, sizeof(text), "%.8x", value);
    return text;
}

// Never expected to run: the tests look only at whether installing it succeeds.
void Handler(unsigned char, K7ZClientNativeVariable*, void*) {}

class ClientAPI : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, so Engine() is not reached without an engine.
    void SetUp() override { ASSERT_EQ(K7ZClient_Init(home.Path().c_str()), 1); }
    // The engine is global to the process and a later Init would keep it, so leaving it running
    // would carry state into the next test.
    void TearDown() override { K7ZClient_Shutdown(); }

    ClientEngine& Engine() { return *GetClientEngine(); }

    // Built before SetUp and destroyed after TearDown, so the folder outlives the engine that uses
    // it.
    TemporaryFolder home{"home"};
};

} // namespace

TEST(ClientKey, HashesEachHalfOfTheText)
{
    // No engine is started in this test, so the table is filled here before the first hash.
    Crc32::BuildTable();
    // Both halves are empty and hash to zero: sixteen zeros, then the closing 1.
    EXPECT_EQ(std::string(ComputeKeyString("").GetBuffer()), "00000000000000001");
    // A single character goes to the first half and leaves the second empty; three characters
    // split into one and two.
    EXPECT_EQ(std::string(ComputeKeyString("a").GetBuffer()), Hex(Crc32::Compute(1, "a", 0)) + "000000001");
    EXPECT_EQ(std::string(ComputeKeyString("abc").GetBuffer()),
              Hex(Crc32::Compute(1, "a", 0)) + Hex(Crc32::Compute(2, "bc", 0)) + "1");
    EXPECT_EQ(ComputeKeyString("file:///app/K7ZMain.zpq").GetCharacterCount(), 17u);
}

// Getters answer 0 or null, except the edit text, which is an empty string that callers can read
// without a null check.
TEST(ClientAPIWithoutEngine, EveryEntryPointIsAHarmlessNoOp)
{
    K7ZClientNativeVariable argument;
    argument.SetNumber(1.0f);
    const K7ZClientTouch touches[5] = {};
    K7ZClient_LoadPacks(nullptr, "file:///app/K7ZMain.zpq", nullptr);
    K7ZClient_SetMode(2);
    K7ZClient_SetViewport(nullptr, 0, 0, 10, 10);
    K7ZClient_OnMouseMove(0.5f, 0.5f);
    K7ZClient_OnTouchEvent(touches);
    K7ZClient_Pause(1);
    K7ZClient_Shutdown();
    // Also shows that none of the calls above created an engine on demand.
    EXPECT_EQ(GetClientEngine(), nullptr);
    EXPECT_EQ(K7ZClient_RunOneFrame(), 0);
    EXPECT_EQ(K7ZClient_HasGameEnded(), 0);
    EXPECT_EQ(K7ZClient_GetGameFrameCount(), 0u);
    EXPECT_EQ(K7ZClient_InstallNativeHandler("m", "h", Handler, nullptr), 0);
    EXPECT_EQ(K7ZClient_SendEvent("m", "h", 1, &argument), 0);
    EXPECT_EQ(K7ZClient_IsVirtualKeyboardNeeded(), 0);
    EXPECT_EQ(K7ZClient_GetFocusedEditComponent(), nullptr);
    EXPECT_STREQ(K7ZClient_GetFocusedEditText(), "");
    EXPECT_EQ(K7ZClient_IsMultiTouchEnabled(), 0);
}

// A result of 1 means an engine is running, not that this call made it; the second path is
// ignored.
TEST_F(ClientAPI, InitTwiceKeepsTheFirstEngine)
{
    ClientEngine* first = GetClientEngine();
    EXPECT_EQ(K7ZClient_Init("/somewhere/else"), 1);
    EXPECT_EQ(GetClientEngine(), first);
}

// The names are joined without a separator, so "ab" with "c" and "a" with "bc" both give "abc" and
// the later one is refused, just like an exact repeat.
TEST_F(ClientAPI, NativeHandlerKeysAreTheNamesJoined)
{
    EXPECT_EQ(K7ZClient_InstallNativeHandler("ios_gamecenter", "onLogin", Handler, nullptr), 1);
    EXPECT_EQ(K7ZClient_InstallNativeHandler("ios_gamecenter", "onLogin", Handler, nullptr), 0);
    EXPECT_EQ(K7ZClient_InstallNativeHandler("ab", "c", Handler, nullptr), 1);
    EXPECT_EQ(K7ZClient_InstallNativeHandler("a", "bc", Handler, nullptr), 0);
}

// Here an engine exists, so the 0 comes from the missing game.
TEST_F(ClientAPI, EventsNeedAGame)
{
    K7ZClientNativeVariable argument;
    argument.SetString("x");
    EXPECT_EQ(K7ZClient_SendEvent("m", "h", 1, &argument), 0);
}

TEST_F(ClientAPI, MainPackWithoutStartupPackReadsTheConfigurationBesideIt)
{
    TemporaryFolder app("app");
    // Written before LoadPacks, which reads the file during the call.
    WriteText(app.Path("K7ZClient.cfg"), "RenderLevel=1\n");
    std::string url = "file://" + app.Path("K7ZMain.zpq");
    K7ZClient_LoadPacks(nullptr, url.c_str(), nullptr);
    EXPECT_EQ(Engine().GetState(), ClientEngine::kStateWaitingForMainPack);
    EXPECT_EQ(std::string(Engine().GetMainPackURL().GetBuffer()), url);
    EXPECT_TRUE(Engine().GetConfiguration().IsEmpty());
    EXPECT_EQ(std::string(Engine().GetOptions()->GetConfigFilePath().GetBuffer()), app.Path("K7ZClient.cfg"));
    EXPECT_EQ(Engine().GetOptions()->GetRenderLevel(), 1u);
}

// An empty startup pack counts as none, and a name without a folder puts the configuration in ".".
TEST_F(ClientAPI, AMainPackNameAloneIsALocalFileBesideTheCurrentFolder)
{
    K7ZClient_LoadPacks("", "K7ZMain.zpq", nullptr);
    EXPECT_EQ(std::string(Engine().GetMainPackURL().GetBuffer()), "file://K7ZMain.zpq");
    EXPECT_EQ(std::string(Engine().GetOptions()->GetConfigFilePath().GetBuffer()), "./K7ZClient.cfg");
}

TEST_F(ClientAPI, StartupPackCarriesTheMainPackInAnEscapedDescription)
{
    K7ZClient_LoadPacks("file:///app/K7ZStartup.zpq", nullptr, nullptr);
    EXPECT_EQ(std::string(Engine().GetStartupPackURL().GetBuffer()), "file:///app/K7ZStartup.zpq");
    EXPECT_TRUE(Engine().GetStartupDescription().IsEmpty());

    K7ZClient_LoadPacks("file:///app/K7ZStartup.zpq", "/app/a&b</V>.zpq", nullptr);
    EXPECT_EQ(std::string(Engine().GetStartupDescription().GetBuffer()),
              "<K7ZStartUp><VE i=\"0\" n=\"Startup\">"
              "<V t=\"2\" n=\"K7ZStartUpOptions.PackURI\">file:///app/a&amp;b&lt;/V&gt;.zpq</V>"
              "<V t=\"2\" n=\"K7ZStartUpOptions.ConfigURI\">none</V></VE></K7ZStartUp>");
}

TEST_F(ClientAPI, OverLongURLsAreRefused)
{
    ClientTestLog log;
    std::string longURL = "file:///" + std::string(1100, 'a');
    K7ZClient_LoadPacks(nullptr, longURL.c_str(), nullptr);
    EXPECT_TRUE(Engine().GetMainPackURL().IsEmpty());
    // The startup URL is short, yet it is not stored either: the request is refused as a whole.
    K7ZClient_LoadPacks("file:///s.zpq", ("/" + std::string(1000, 'b')).c_str(), std::string(900, 'c').c_str());
    EXPECT_TRUE(Engine().GetStartupPackURL().IsEmpty());
    EXPECT_TRUE(log.Mentions("refused"));
}

TEST_F(ClientAPI, OtherModesNeedAStartupPack)
{
    // The mode must be set before loading. Without this line the same main pack would be accepted.
    K7ZClient_SetMode(2);
    K7ZClient_LoadPacks(nullptr, "file:///app/K7ZMain.zpq", nullptr);
    EXPECT_TRUE(Engine().GetMainPackURL().IsEmpty());
    EXPECT_EQ(Engine().GetState(), ClientEngine::kStateIdle);
}

TEST_F(ClientAPI, TouchContactsArePackedAtTheFront)
{
    auto* input = Corvane::EngineCore::Kernel::GetInstance()->GetINPDevice();
    // Fills all five slots first, so contacts left over from this call would show up after the
    // next one.
    const K7ZClientTouch all[5] = {{1, 1, 0.1f, 0.1f}, {1, 1, 0.2f, 0.2f}, {1, 1, 0.3f, 0.3f}, {1, 1, 0.4f, 0.4f},
                                   {1, 1, 0.5f, 0.5f}};
    K7ZClient_OnTouchEvent(all);
    EXPECT_EQ(input->GetTouch(0, 4).tapCount, 1);

    // The first two entries have 0 as their second value and are skipped, so the entry at index 2
    // lands in slot 0, its negative position unchanged.
    const K7ZClientTouch third[5] = {{4, 0, 0.1f, 0.1f}, {5, 0, 0.2f, 0.2f}, {2, 2, -0.5f, 0.25f}, {0, 0, 0, 0},
                                     {0, 0, 0, 0}};
    K7ZClient_OnTouchEvent(third);
    EXPECT_EQ(input->GetTouch(0, 0).phase, 2);
    EXPECT_EQ(input->GetTouch(0, 0).tapCount, 2);
    EXPECT_EQ(input->GetTouch(0, 0).position.x, -0.5f);
    EXPECT_EQ(input->GetTouch(0, 0).position.y, 0.25f);
    for (unsigned slot = 1; slot < 5; ++slot) {
        EXPECT_EQ(input->GetTouch(0, slot).phase, 0) << slot;
        EXPECT_EQ(input->GetTouch(0, slot).tapCount, 0) << slot;
    }
}
