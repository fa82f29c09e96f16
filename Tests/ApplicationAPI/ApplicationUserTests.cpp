// The application and user packages through scripts and their native twins, on the fixture
// game of ApplicationAPITestsSupport.h.
#include "ApplicationAPITestsSupport.h"

#include "../SceneSupport/ChildProcess.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

using namespace ApplicationAPITestsSupport;

namespace {

class ApplicationTest : public ApplicationAPITest {
protected:
    struct Case {
        const char* call;    // a Lua expression run as a script call
        const char* results; // described
    };
    void CheckAll(const std::vector<Case>& cases)
    {
        for (const Case& c : cases)
            EXPECT_EQ(Script(c.call), c.results) << c.call;
    }
};

} // namespace

// Scenes: the current user moves between runtime scenes and preloads one with extra names.
TEST_F(ApplicationTest, CurrentUserChangesScenesAndPreloads)
{
    EXPECT_EQ(Script("application.createRuntimeScene('Hall')"), "false"); // already registered
    EXPECT_EQ(Script("application.createRuntimeScene('Cellar')"), "true");
    EXPECT_EQ(Script("application.setCurrentUserScene('Hall')"), "true");
    EXPECT_EQ(Script("application.getCurrentUserSceneName()"), "'Hall'");
    EXPECT_EQ(Script("user.getSceneName(application.getCurrentUser())"), "'Hall'");
    // A table of names, given twice and with a number among them, is taken once each.
    EXPECT_EQ(Script("application.startCurrentUserScenePreloading('Yard', {'Holder', 'Holder', 5}, 1000)"), "true");
    const std::string status = Script("application.getCurrentUserScenePreloadingStatus()");
    EXPECT_NE(status, "-1");
    // The scene the user is in needs no preloading.
    EXPECT_EQ(Script("application.startCurrentUserScenePreloading('Hall')"), "true");
    EXPECT_EQ(Script("application.setCurrentUserScene('Yard')"), "true");
    EXPECT_EQ(Script("application.getCurrentUserSceneName()"), "'Yard'");
    EXPECT_EQ(Script("application.getCurrentUserScenePreloadingStatus()"), "-1");
    // A name no scene has takes the user out of its scene.
    EXPECT_EQ(Script("application.setCurrentUserScene('Nowhere')"), "false");
    EXPECT_EQ(Script("application.getCurrentUserSceneName()"), "''");
    // The user package: the second user goes to Hall; the remote user stays where it is.
    EXPECT_EQ(Script("user.setScene(application.getUser(1), 'Hall') ~= nil"), "true");
    EXPECT_EQ(Script("user.getSceneName(application.getUser(1))"), "'Hall'");
    EXPECT_EQ(Script("user.setScene(application.getUser(2), 'Hall')"), "nil");
}

// Only a table handle is read as the list of extra names: a user handle gives no names.
TEST_F(ApplicationTest, PreloadingReadsOnlyTableHandles)
{
    EXPECT_EQ(Script("user.startScenePreloading(application.getUser(1), 'Yard', application.getUser(1), 2)"), "true");
    EXPECT_EQ(Script("user.startScenePreloading(application.getUser(2), 'Yard')"), "false");
    EXPECT_EQ(Script("user.getScenePreloadingStatus(application.getUser(2))"), "-1");
}

// A long table of distinct names is taken in one pass, far below the time of a search of the
// names kept for each element.
TEST_F(ApplicationTest, PreloadingTakesALongTableOfNamesInTime)
{
    const auto processorSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    const double start = processorSeconds();
    EXPECT_EQ(RunHere("local t = table.newInstance() for i = 1, 80000 do table.add(t, 'N' .. i) end "
                      "table.add(t, 'N5') "
                      "return native.describe(application.startCurrentUserScenePreloading('Yard', t, 1))"),
              "true");
    // A fault limit, many times what the hashed pass takes under the sanitizers.
    EXPECT_LT(processorSeconds() - start, 5.0);
}

// Environments: set, listed in key order, unset by pattern, saved, cleared and loaded through
// the client engine, with the status and result values.
TEST_F(ApplicationTest, EnvironmentRoundTripsThroughTheClientEngine)
{
    const std::vector<Case> cases = {
        {"user.getEnvironmentStatus(application.getCurrentUser())", "0"},
        {"user.getEnvironmentStatus(application.getUser(2))", "1"},
        {"user.getEnvironmentSaveResult(application.getCurrentUser())", "0"},
        {"application.setCurrentUserEnvironmentVariable('score', 12)", ""},
        {"application.setCurrentUserEnvironmentVariable('s', 'x')", ""},
        {"application.setCurrentUserEnvironmentVariable('scoreboard', true)", ""},
        {"application.setCurrentUserEnvironmentVariable('Score2', 1)", ""},
        {"application.getCurrentUserEnvironmentVariableNameAt(0)", "'s'"},
        {"application.getCurrentUserEnvironmentVariableCount()", "4"},
        {"application.unsetCurrentUserEnvironmentVariable('score*')", ""},
        {"application.getCurrentUserEnvironmentVariableCount()", "2"},
        {"application.getCurrentUserEnvironmentVariable('Score2')", "1"},
        {"application.getCurrentUserEnvironmentVariableStatus('nothing')", "1"},
        {"application.setCurrentUserEnvironmentName('Mine')", ""},
        {"application.saveCurrentUserEnvironment()", "true"},
        {"user.getEnvironmentSaveResult(application.getCurrentUser())", "1"},
        {"application.clearCurrentUserEnvironment()", ""},
        {"application.getCurrentUserEnvironmentVariableCount()", "0"},
        {"application.getCurrentUserEnvironmentName()", "'Mine'"},
        {"application.loadCurrentUserEnvironment('Saved')", "true"},
        {"user.getEnvironmentLoadResult(application.getCurrentUser())", "1"},
        {"application.getCurrentUserEnvironmentVariable('level')", "3"},
        {"user.getEnvironmentVariable(application.getCurrentUser(), 'hero')", "'Ada'"},
        {"application.loadCurrentUserEnvironment('Mine')", "true"},
        {"application.getCurrentUserEnvironmentVariable('s')", "'x'"},
        {"application.getCurrentUserEnvironmentVariable('level')", "nil"},
        {"user.unsetEnvironmentVariable(application.getUser(2), '*')", "false"},
        {"user.unsetEnvironmentVariable(application.getCurrentUser(), '*')", "true"},
        {"application.getCurrentUserEnvironmentVariableCount()", "0"},
    };
    CheckAll(cases);
    Warnings().clear();
    EXPECT_EQ(Script("application.setCurrentUserEnvironmentVariable('gone', nil)"), "");
    EXPECT_EQ(Warnings(), std::vector<std::string>{"application.setCurrentUserEnvironmentVariable : invalid variable type."});
    EXPECT_EQ(Script("application.getCurrentUserEnvironmentVariableCount()"), "1");
    EXPECT_EQ(Script("user.setEnvironmentVariable(application.getUser(1), 'h', application.getUser(1))"), "false");
}

// A wildcard unset over many variables removes the matches in one pass: the survivors keep
// their order and the key bytes taken from the game budget shrink to theirs. Removing each
// match in turn moved every later variable (seconds for this table); the bound is generous.
TEST_F(ApplicationTest, WildcardUnsetOfManyVariablesIsOnePass)
{
    constexpr u32 kVariables = 400000;
    auto& variables = user->GetEnvironment().variables;
    char name[16];
    for (u32 i = 0; i < kVariables; ++i) {
        std::snprintf(name, sizeof(name), "v%06u%c", i, i % 2 == 0 ? 'a' : 'b');
        ASSERT_TRUE(variables.AddEmpty(String(name)));
    }
    timespec start{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    EXPECT_EQ(Script("application.unsetCurrentUserEnvironmentVariable('*a')"), "");
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    const double seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
    EXPECT_LT(seconds, 3.0);

    ASSERT_EQ(variables.GetCount(), kVariables / 2);
    u64 keyBytes = 0;
    bool inOrder = true;
    for (u32 i = 0; i < variables.GetCount(); ++i) {
        std::snprintf(name, sizeof(name), "v%06ub", 2 * i + 1);
        inOrder = inOrder && variables.GetKeyAt(i) == name;
        keyBytes += AIHashtable::KeyBytes(variables.GetKeyAt(i));
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(variables.KeyShareBytes(), keyBytes);
    EXPECT_EQ(Script("application.getCurrentUserEnvironmentVariable('v000001b') == nil"), "true");
}

// A pattern is read once for all the names it is matched against: a 1 MiB pattern read again for
// each of 10,000 variables, in an unset, a load's two walks and a save's, scanned tens of GB. The
// limit is one only that reaches, many times what the reading once takes under the sanitizers.
TEST_F(ApplicationTest, ALongPatternIsReadOnceForAllTheNames)
{
    auto& variables = user->GetEnvironment().variables;
    char name[16];
    for (u32 i = 0; i < 10000; ++i) {
        std::snprintf(name, sizeof(name), "v%u", i);
        ASSERT_TRUE(variables.AddEmpty(String(name)));
    }
    EXPECT_EQ(RunHere("local x = 'x' for i = 1, 20 do x = x .. x end pattern = '*' .. x .. '*' return nil"), "nil");
    const auto processorSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    const double start = processorSeconds();
    EXPECT_EQ(Script("application.unsetCurrentUserEnvironmentVariable(pattern)"), "");
    EXPECT_EQ(Script("application.loadCurrentUserEnvironmentVariable(pattern)"), "");
    EXPECT_EQ(Script("user.saveEnvironmentVariable(application.getCurrentUser(), pattern)"), "true");
    EXPECT_LT(processorSeconds() - start, 1.0);
    EXPECT_EQ(variables.GetCount(), 10000u);
    EXPECT_EQ(Script("application.unsetCurrentUserEnvironmentVariable('v1*9')"), "");
    EXPECT_EQ(variables.GetCount(), 10000u - 111u);
}

// The environment's name, title and description and the environment server's URL are the game's
// texts: each is taken from the game budget before it is copied, and past it the old text stays
// (a 64 MiB text on four users held 1 GB at a budget of 16 MiB). The texts are made before the
// budget is lowered: a script's own strings live in its heap.
TEST_F(ApplicationTest, EnvironmentTextsTakeFromTheGameBudget)
{
    EXPECT_EQ(RunHere("small = 't' for i = 1, 17 do small = small .. small end "
                      "big = 'b' for i = 1, 20 do big = big .. big end return nil"),
              "nil");
    const u64 used = GameBudget::GetUsed();
    struct Limit {
        const u64 kept = GameBudget::GetLimit();
        ~Limit() { GameBudget::SetLimit(kept); }
    } const limit;
    GameBudget::SetLimit(used + (512u << 10));
    const std::vector<Case> cases = {
        {"application.setCurrentUserEnvironmentTitle(small)", ""},
        {"user.getEnvironmentTitle(application.getCurrentUser()) == small", "true"},
        {"application.setCurrentUserEnvironmentDescription(big)", ""},
        {"user.getEnvironmentDescription(application.getCurrentUser())", "''"},
        {"application.setCurrentUserEnvironmentName(big)", ""},
        {"application.getCurrentUserEnvironmentName()", "'Default'"},
        {"user.setEnvironmentName(application.getUser(1), big)", "false"},
        {"user.setEnvironmentTitle(application.getUser(1), big)", "false"},
        {"user.setEnvironmentDescription(application.getUser(1), small)", "true"},
        {"user.getEnvironmentDescription(application.getUser(1)) == small", "true"},
        {"application.loadCurrentUserEnvironment(big)", "false"},
        {"user.deleteEnvironment(application.getUser(1), big)", "false"},
        {"application.getCurrentUserEnvironmentName()", "'Default'"},
        {"application.setCurrentUserEnvironmentURL(big)", ""},
        {"application.getCurrentUserEnvironmentURL()", "''"},
    };
    CheckAll(cases);
    const u64 held = GameBudget::GetUsed() - used;
    // The texts kept are counted, and given back when they are replaced.
    EXPECT_GE(held, 2u << 17);
    EXPECT_EQ(Script("application.setCurrentUserEnvironmentTitle('')"), "");
    EXPECT_EQ(Script("user.setEnvironmentDescription(application.getUser(1), '')"), "true");
    EXPECT_LT(GameBudget::GetUsed(), used + held - 250000u);
}

// Environment names become file names: one path component only, whichever function takes them.
TEST_F(ApplicationTest, EnvironmentNamesStayInTheSavesFolder)
{
    const std::string outside = folder + "escaped";
    const std::vector<Case> cases = {
        {"application.setCurrentUserEnvironmentName('../escaped')", ""},
        {"application.saveCurrentUserEnvironment()", "false"},
        {"user.getEnvironmentSaveResult(application.getCurrentUser())", "-1"},
        {"application.loadCurrentUserEnvironment('../Saves/Saved')", "false"},
        {"user.loadEnvironment(application.getUser(1), '/tmp/x')", "false"},
        {"user.deleteEnvironment(application.getUser(1), '../Saves/Saved')", "false"},
        {"user.saveEnvironmentVariable(application.getUser(1), 'a')", "false"},
    };
    EXPECT_EQ(Script("application.setCurrentUserEnvironmentVariable('a', 1)"), "");
    EXPECT_EQ(Script("user.setEnvironmentName(application.getUser(1), '../escaped')"), "true");
    CheckAll(cases);
    EXPECT_FALSE(std::filesystem::exists(outside));
    // A refused name loads nothing and keeps the variables in memory.
    EXPECT_EQ(Script("application.getCurrentUserEnvironmentVariable('a')"), "1");
    // The stored environment is still there to load.
    EXPECT_EQ(Script("application.loadCurrentUserEnvironment('Saved')"), "true");
}

// sendEventImmediate gives the handler's results back, on both sides; more than 64 arguments are
// cut to 64 with a warning.
TEST_F(ApplicationTest, SendEventImmediateReturnsTheHandlersResults)
{
    EXPECT_EQ(Script("user.sendEventImmediate(application.getCurrentUser(), 'Folder/Holder', 'onPair', 1, 'b')"), "'b',1");
    EXPECT_EQ(Native("user.sendEventImmediate", "application.getCurrentUser(), 'Holder', 'onPair', true, 2"), "2,true");
    EXPECT_EQ(Script("user.sendEventImmediate(application.getUser(2), 'Holder', 'onPair', 1, 2)"), "");
    EXPECT_EQ(Script("user.sendEventImmediate(application.getCurrentUser(), 'Holder', 'onMissing', 1)"), "");
    // A nil argument reaches the handler as an object value without object: nil.
    EXPECT_EQ(Script("user.sendEventImmediate(application.getCurrentUser(), 'Holder', 'onNote', nil)"), "");
    EXPECT_EQ(Global("heard"), "nil");

    std::string seventy;
    for (int i = 0; i < 70; ++i)
        seventy += ", " + std::to_string(i);
    Warnings().clear();
    EXPECT_EQ(Script("user.sendEventImmediate(application.getCurrentUser(), 'Holder', 'onCount'" + seventy + ")"), "64");
    EXPECT_EQ(Warnings(),
              std::vector<std::string>{"user.sendEventImmediate ( ) : only 64 event arguments are passed, 6 dropped"});
    EXPECT_EQ(Native("user.sendEventImmediate", "application.getCurrentUser(), 'Holder', 'onCount', 1, 2, 3"), "3");
}

// Queued events reach the handler at the next flush, for a local or a remote user alike.
TEST_F(ApplicationTest, SendEventIsDeliveredAtTheFlush)
{
    EXPECT_EQ(Script("user.sendEvent(application.getCurrentUser(), 'Holder', 'onNote', 'later')"), "");
    EXPECT_EQ(Global("heard"), "nil");
    EXPECT_EQ(Script("application.flushAIEvents()"), "");
    EXPECT_EQ(Global("heard"), "later");
}

// AI models added, enabled and removed; a model does not remove itself from its own handler.
TEST_F(ApplicationTest, AIModelsAddedEnabledRemoved)
{
    const std::vector<Case> cases = {
        {"user.getAIModelCount(application.getCurrentUser())", "2"},
        {"user.getAIModelNameAt(application.getCurrentUser(), 1)", "'Holder'"},
        {"user.getAIModelNameAt(application.getCurrentUser(), 3)", "''"},
        {"user.hasAIModel(application.getCurrentUser(), 'Holder')", "true"},
        {"user.hasAIEventHandler(application.getCurrentUser(), 'Holder', 'onPair')", "true"},
        {"user.hasAIEventHandler(application.getCurrentUser(), 'Holder', 'onpair')", "false"},
        {"user.getAIModelCount(application.getUser(2))", "0"},
        {"user.addAIModel(application.getCurrentUser(), 'Extra')", "true"},
        {"user.getAIModelNameAt(application.getCurrentUser(), 2)", "'Extra'"},
        // Already attached: true and nothing added.
        {"user.addAIModel(application.getCurrentUser(), 'Extra')", "true"},
        {"user.getAIModelCount(application.getCurrentUser())", "3"},
        {"user.removeAIModel(application.getCurrentUser(), 'Extra')", ""},
        {"user.getAIModelCount(application.getCurrentUser())", "2"},
        {"user.addAIModel(application.getCurrentUser(), 'NoSuchModel')", "false"},
        {"user.addAIModel(application.getUser(2), 'Holder')", "false"},
        // Removing the model whose handler runs does nothing.
        {"user.removeAIModel(application.getCurrentUser(), 'Holder')", ""},
        {"user.getAIModelCount(application.getCurrentUser())", "2"},
    };
    CheckAll(cases);

    // Disabled, the holder runs no handler; enabled again, it does.
    AIVariable note;
    note.SetStringValue("first");
    EXPECT_EQ(Run("user.enableAIModel(application.getCurrentUser(), 'Holder', false) return 1"), "1");
    EXPECT_FALSE(holderInstance->IsEnabled());
    EXPECT_EQ(holderInstance->CallHandler("onNote", 1, &note), AIInstance::kCallFailed);
    EXPECT_EQ(Run("user.enableAIModel(application.getCurrentUser(), 'Holder', true) return 1"), "1");
    EXPECT_NE(holderInstance->CallHandler("onNote", 1, &note), AIInstance::kCallFailed);
    EXPECT_EQ(Global("heard"), "first");

    // From its own handler, through an immediate event: nothing removed either.
    EXPECT_EQ(Run("user.sendEventImmediate(application.getCurrentUser(), 'Holder', 'onRemoveSelf') return 1"), "1");
    EXPECT_EQ(user->GetAIController().GetInstanceCount(), 2u);
    // The probe removes the holder.
    EXPECT_EQ(Run("user.removeAIModel(application.getCurrentUser(), 'Holder') return 1"), "1");
    EXPECT_EQ(user->GetAIController().GetInstanceCount(), 1u);
}

// Options and frame-time values round-trip through their stored forms; IDs past the table and
// resource types outside 1 to 24 give the failure result and touch nothing.
TEST_F(ApplicationTest, OptionsAndFrameTimeRoundTrip)
{
    const std::vector<Case> cases = {
        {"application.setOption(application.kOptionTexturesMipmapBias, -0.5)", ""},
        {"application.getOption(application.kOptionTexturesMipmapBias)", "-0.5"},
        {"application.setOption(application.kOptionNetworkStreams, -1)", ""},
        {"application.getOption(application.kOptionNetworkStreams)", "-1"},
        {"application.setOption(application.kOptionSwapInterval, 2.7)", ""},
        {"application.getOption(application.kOptionSwapInterval)", "2"},
        {"application.setOption(application.kOptionSwapInterval, true)", ""},
        {"application.getOption(application.kOptionSwapInterval)", "1"},
        {"application.setOption(application.kOptionSwapInterval, 'x')", ""},
        {"application.getOption(application.kOptionSwapInterval)", "0"},
        {"application.setOption(application.kOptionSwapInterval, -3)", ""},
        {"application.getOption(application.kOptionSwapInterval)", "0"},
        {"application.setOption(95, 7)", ""},
        {"application.getOption(95)", "7"},
        {"application.setOption(96, 7)", ""},
        {"application.getOption(96)", "nil"},
        {"application.getOption(1e30)", "nil"},
        {"application.getLoadedResourceCount(25)", "0"},
        {"application.getLoadedResourceCount(300)", "0"},
        {"application.isResourceLoaded('x', 255)", "false"},
        {"application.isResourceReferenced('x', 25)", "false"},
        {"application.forceResourceToStayLoaded('x', 300, true)", ""},
        {"application.setFrameTimeFactor(0.5)", ""},
        {"application.getFrameTimeFactor()", "0.5"},
        {"application.setFrameTimeFactor(-2)", ""},
        {"application.getFrameTimeFactor()", "0"},
        {"application.setUseAverageFrameTime(true)", ""},
        {"application.getUseAverageFrameTime()", "true"},
        {"application.resetTotalFrameTime(-4)", ""},
        {"application.getTotalFrameTime()", "0"},
        {"application.resetTotalFrameTime(12.5)", ""},
        {"application.getTotalFrameTime()", "12.5"},
    };
    CheckAll(cases);
    EXPECT_EQ(Native("application.setOption", "application.kOptionTexturesMipmapBias, 0.25"), "");
    EXPECT_EQ(Native("application.getOption", "application.kOptionTexturesMipmapBias"), "0.25");
    EXPECT_EQ(Native("application.getOption", "200"), "nil");
    EXPECT_EQ(Script("application.resetAverageFrameTime(1)"), "");
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 3u);
    EXPECT_EQ(Script("application.resetAverageFrameTime(100)"), "");
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 64u);
    EXPECT_EQ(Script("application.setMaxFrameTime(5)"), "");
    EXPECT_EQ(game->GetMaxFrameTime(), 1.0f);
    EXPECT_EQ(Script("application.setMinFrameTime(0)"), "");
    EXPECT_EQ(game->GetMinFrameTime(), 0.0001f);
    // A minimum past the longest frame would make every frame wait that long.
    EXPECT_EQ(Script("application.setMinFrameTime(30)"), "");
    EXPECT_EQ(game->GetMinFrameTime(), 1.0f);
    EXPECT_EQ(Script("application.setMinFrameTime(0.5)"), "");
    EXPECT_EQ(game->GetMinFrameTime(), 0.5f);
    EXPECT_EQ(Script("application.setMinFrameTime(0)"), "");
}

// The user's view and sound source settings, with their byte and sign rules.
TEST_F(ApplicationTest, ViewAndSoundSourceSettings)
{
    const std::vector<Case> cases = {
        {"user.getRenderPriority(application.getUser(1))", "127"},
        {"user.setRenderPriority(application.getUser(1), 300)", ""},
        {"user.getRenderPriority(application.getUser(1))", "44"},
        {"user.setClearMode(application.getUser(1), -1)", ""},
        {"user.getClearMode(application.getUser(1))", "255"},
        {"user.setViewport(application.getUser(1), -0.5, 0, 0.5, 1)", "true"},
        {"user.setViewport(application.getUser(1), 0, 0, -1, 1)", "false"},
        {"user.getViewport(application.getUser(1))", "-0.5,0,0.5,1"},
        {"user.getViewport(application.getUser(2))", "0,0,0,0"},
        {"user.isRenderingEnabled(application.getUser(1))", "true"},
        {"user.enableRendering(application.getUser(1), false)", ""},
        {"user.isRenderingEnabled(application.getUser(1))", "false"},
        {"user.setLocalSoundSourceRolloffFactor(application.getUser(2), -2)", ""},
        {"user.getLocalSoundSourceRolloffFactor(application.getUser(2))", "0"},
        {"user.getLocalSoundSourceReferenceDistance(application.getUser(2))", "1"},
        {"user.isLocal(application.getUser(2))", "false"},
        {"user.getID(application.getUser(2))", "2"},
    };
    CheckAll(cases);
    EXPECT_EQ(Native("user.getViewport", "application.getUser(1)"), "-0.5,0,0.5,1");
}

// Without a current user every "CurrentUser" function takes its empty path.
TEST_F(ApplicationTest, NoCurrentUserGivesEmptyResults)
{
    AIInstance* other = second->GetAIController().AddAIModel(holder->Get());
    ASSERT_NE(other, nullptr);
    game->DestroyPlayer(0);
    const std::vector<Case> cases = {
        {"application.getCurrentUser()", "nil"},
        {"application.getCurrentUserScene()", "nil"},
        {"application.getCurrentUserSceneName()", "''"},
        {"application.setCurrentUserScene('x')", "false"},
        {"application.startCurrentUserScenePreloading('x')", "false"},
        {"application.getCurrentUserScenePreloadingStatus()", "-1"},
        {"application.getCurrentUserAIVariable('Holder', 'v')", "nil"},
        {"application.setCurrentUserAIVariable('Holder', 'v', 1)", "false"},
        {"application.getCurrentUserAIState('Holder')", "''"},
        {"application.getCurrentUserMainCamera()", "nil"},
        {"application.getCurrentUserActiveCamera()", "nil"},
        {"application.getCurrentUserEnvironmentVariableCount()", "0"},
        {"application.getCurrentUserEnvironmentVariableNameAt(0)", "''"},
        {"application.setCurrentUserEnvironmentVariable('a', 1)", ""},
        {"application.getCurrentUserEnvironmentVariable('a')", "nil"},
        {"application.saveCurrentUserEnvironment()", "false"},
        {"application.loadCurrentUserEnvironment('Saved')", "false"},
        {"application.getCurrentUserEnvironmentName()", "''"},
        {"application.getCurrentUserEnvironmentVariableStatus('a')", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunOn(*other, "return native.describe(" + std::string(c.call) + ")"), c.results) << c.call;
}

// Destroying a user clears the handles to it and to its HUD's components, actions and timers,
// even while something else still holds the user.
TEST_F(ApplicationTest, DestroyedUserLeavesNoHandles)
{
    HUDTree* hud = second->GetHUDTree();
    ASSERT_NE(hud, nullptr);
    HUDElement* component = hud->CreateComponent(1, "panel");
    HUDAction* action = hud->CreateAction("act");
    HUDTimer* timer = hud->CreateTimer("tick");
    ASSERT_NE(component, nullptr);
    ASSERT_NE(action, nullptr);
    ASSERT_NE(timer, nullptr);
    second->AddRef();
    ASSERT_TRUE(runtime->BeginOutermostCall());
    const u32 userHandle = runtime->CreateHandle(AIRuntime::kHandleUser, second, false);
    const u32 componentHandle = runtime->CreateHandle(AIRuntime::kHandleHUDComponent, component, false);
    const u32 actionHandle = runtime->CreateHandle(AIRuntime::kHandleHUDAction, action, false);
    const u32 timerHandle = runtime->CreateHandle(AIRuntime::kHandleHUDTimer, timer, false);
    Record argument;
    argument.SetHandleIndex(userHandle);
    Record results[1];
    NativeCaller::Lookup("application.destroyUser")(1, &argument, results);
    EXPECT_EQ(game->FindPlayer(1), nullptr);
    EXPECT_EQ(runtime->ResolveHandle(userHandle, AIRuntime::kHandleUser), nullptr);
    EXPECT_EQ(runtime->ResolveHandle(componentHandle, AIRuntime::kHandleHUDComponent), nullptr);
    EXPECT_EQ(runtime->ResolveHandle(actionHandle, AIRuntime::kHandleHUDAction), nullptr);
    EXPECT_EQ(runtime->ResolveHandle(timerHandle, AIRuntime::kHandleHUDTimer), nullptr);
    runtime->EndOutermostCall();
    second->Release();
    // The current user and remote users are not destroyed.
    EXPECT_EQ(Script("application.destroyUser(application.getUser(2))"), "");
    EXPECT_EQ(Script("application.destroyUser(application.getCurrentUser())"), "");
    EXPECT_EQ(Script("application.getUserCount()"), "2");
}

// A plug-in calling outside any handler: names are used as they are.
TEST_F(ApplicationTest, NativesWithoutARunningInstanceUseNamesUnchanged)
{
    ASSERT_EQ(AIInstance::GetRunningInstance(), nullptr);
    ASSERT_TRUE(runtime->BeginOutermostCall());
    std::vector<Record> arguments(2);
    arguments[0].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleUser, second, false));
    arguments[1].SetString("Hall");
    Record results[1];
    EXPECT_EQ(NativeCaller::Lookup("user.setScene")(2, arguments.data(), results), 1u);
    EXPECT_EQ(results[0].type, Record::kTypeHandle);
    ASSERT_NE(second->GetScene(), nullptr);
    EXPECT_EQ(std::string(second->GetScene()->GetName().GetBuffer()), "Hall");
    arguments[1].SetString("NoSuchModel");
    EXPECT_EQ(NativeCaller::Lookup("user.addAIModel")(2, arguments.data(), results), 1u);
    EXPECT_EQ(Describe(results[0]), "false");
    runtime->EndOutermostCall();
}

// quit stops the running game at its next update and calls the client's quit callback. It is a
// quit request (what ends long engine work) only where the host's run ends with its game.
TEST_F(ApplicationTest, QuitStopsAtTheNextUpdate)
{
    static int quits = 0;
    quits = 0;
    game->SetQuitCallback([](Game*, void*) { ++quits; }, nullptr);
    ChildProcess::Run([&] {
        ScriptInterrupt::SetGameQuitIsRequest(true);
        EXPECT_EQ(Script("application.quit()"), "");
        EXPECT_TRUE(ScriptInterrupt::IsRequested());
    });
    EXPECT_EQ(Script("application.quit()"), "");
    EXPECT_FALSE(ScriptInterrupt::IsRequested());
    EXPECT_TRUE(game->IsRunning());
    EXPECT_EQ(quits, 0);
    game->Update();
    EXPECT_FALSE(game->IsRunning());
    EXPECT_EQ(quits, 1);
}

// restart keeps the data profile it is given for the next start; without one the profile stays.
TEST_F(ApplicationTest, RestartTakesTheDataProfile)
{
    game->SetDataProfileName("High");
    EXPECT_EQ(Script("application.restart()"), "");
    EXPECT_EQ(std::string(game->GetDataProfileName().GetBuffer()), "High");
    EXPECT_EQ(Script("application.restart('Low')"), "");
    EXPECT_EQ(std::string(game->GetDataProfileName().GetBuffer()), "Low");
    game->Update();
    EXPECT_TRUE(game->IsRunning());
    EXPECT_EQ(std::string(Kernel::GetInstance()->GetDataProfileName().GetBuffer()), "Low");
}
