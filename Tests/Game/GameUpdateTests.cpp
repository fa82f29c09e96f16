/*
 * Drives a loaded game one update at a time on a hand-moved clock and checks what each update did:
 * message order, session and application events, frame timing, shader preloading, runtime objects,
 * scene unloading, plugins and the audio listener. Most of the evidence comes from Lua: handlers
 * written into the scratch folder append to the global "trace", and the tests read and clear it
 * between frames. The order is fixed: models are written first, then the game file is written and
 * loaded, then the game is started, then frames run. The first frame only gets the AI going, so
 * many tests spend one frame and throw its trace away before they measure. Tests that request a
 * quit do so in a child process, and the scene walk test passes its data to a Lua-callable
 * function through file-level variables.
 */
#include "GameTestsSupport.h"

#include "AIModelBuilder.h"
#include "ResourceWriter.h"
#include "../SceneSupport/ChildProcess.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/K7ZX/Plugin.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "Lua50/lua50.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

using namespace GameTestsSupport;
using Corvane::Tools::AIModelBuilder;

namespace {

// Builds the Lua source of a handler that appends its text, its first argument if there is one,
// and a semicolon. For example the text "enter" called with user 5 leaves "enter5;", and "frame"
// called without an argument leaves "frame;". The "trace or ''" part is needed because the
// variable is nil after each reset.
std::string Traced(const char* name, const char* text)
{
    return std::string("function Brain.") + name + "(a)\n  trace = (trace or '') .. '" + text +
           "' .. (a and tostring(a) or '') .. ';'\nend\n";
}

// A started game whose main user runs the AI model "Brain"; each handler appends to "trace".
class GameUpdateTest : public GameFixture {
protected:
    // The assertions here are fatal on purpose: googletest skips the test body when SetUp fails
    // fatally, so the tests can use game and main without checking them again.
    void SetUp() override
    {
        // Has to come first, since it creates the folder the model and the game are written to and
        // initialises the kernel that loads them.
        GameFixture::SetUp();
        // The client engine starts the sound device before any game. Nobody listens: OpenAL's
        // null output, unless the run names drivers of its own (a machine may have no sound card).
        setenv("ALSOFT_DRIVERS", "null", 0);
        ASSERT_TRUE(kernel->GetSNDDevice()->Init());
        // Two handlers do more than trace. onPing posts onLater with a delay of 0.05 s, and
        // onBounce sends itself again on each call, so only the game's own limit ends the chain
        // within a frame.
        AIModelBuilder brain("Brain");
        brain.Handler("onEnterFrame", Traced("onEnterFrame", "frame"))
            .Handler("onUserEnterSession", Traced("onUserEnterSession", "enter"))
            .Handler("onUserLeaveSession", Traced("onUserLeaveSession", "leave"))
            .Handler("onApplicationWillPause", Traced("onApplicationWillPause", "pause"))
            .Handler("onA", Traced("onA", "A"))
            .Handler("onLater", Traced("onLater", "later"))
            .Handler("onPing", "function Brain.onPing() trace = (trace or '') .. 'ping;' this.postEvent(0.05, 'onLater') end")
            .Handler("onBounce", "function Brain.onBounce() trace = (trace or '') .. 'b;' this.sendEvent('onBounce') end");
        std::string error;
        // The model must be on disk before MakeGame, because loading the game reads the models it
        // lists.
        ASSERT_TRUE(brain.Write(folder, &error)) << error;
        GameWriter::Game description;
        description.aiModels = {"Brain"};
        game = MakeGame("Main", description);
        ASSERT_NE(game, nullptr);
        ASSERT_EQ(game->GetMainAIModels().GetCount(), 1u);
        ASSERT_TRUE(game->Start());
        main = game->FindPlayer(0);
        ASSERT_NE(main, nullptr);
    }

    // Moves the clock before the update, so the game measures exactly the given seconds as the
    // time since the previous frame. Calling Update without moving the clock would measure no time
    // at all.
    bool Frame(double seconds = 0.02)
    {
        AdvanceClock(seconds);
        return game->Update();
    }

    // Returns what the handlers appended since the last call and sets the global back to nil, so
    // each expectation covers only the frames in between. When nothing was traced the global is
    // nil, lua50_tostring gives a null pointer and the result is an empty string.
    std::string TakeTrace()
    {
        lua50_State* state = game->GetAIRuntime()->GetLuaState();
        lua50_getglobal(state, "trace");
        const char* text = lua50_tostring(state, -1);
        // Copied before the pop: once the value is off the stack and the global is cleared, Lua
        // may collect the string and the pointer would dangle.
        std::string value = text != nullptr ? text : "";
        lua50_pop(state, 1);
        lua50_pushnil(state);
        lua50_setglobal(state, "trace");
        return value;
    }

    // Sends the main model of the user an event for the named handler. Any negative delay, as in
    // the default, selects the immediate queue, while a delay of 0 still goes through the delayed
    // one.
    void Send(GamePlayer* user, const char* handler, f32 delay = -1.0f)
    {
        MessageManager* messages = game->GetMessageManager();
        // The handler name travels as the argument of the message, so it has to be pushed before
        // the message is queued.
        messages->PushString(handler);
        if (delay < 0.0f)
            messages->QueueMessage(user, "Brain", MessageManager::kUserEvent);
        else
            messages->QueueDelayedMessage(user, "Brain", MessageManager::kUserEvent, delay);
    }

    // Borrowed pointers. The reference to the game is kept in the fixture's held list and released
    // in TearDown; the player belongs to the game and can no longer be found once the game has
    // quit.
    Game* game = nullptr;
    GamePlayer* main = nullptr;
};

TEST_F(GameUpdateTest, MessagesArriveInFrameOrderBeforeTheAIUpdate)
{
    ASSERT_TRUE(Frame());
    TakeTrace();
    // Sent before onA but expected after it and after the session event, which shows that the
    // order of arrival depends on the kind of message and not on the order of sending. The 0.01 s
    // delay is shorter than the 0.02 s frame, so it falls due in the very next update.
    Send(main, "onLater", 0.01f);
    ASSERT_NE(game->CreatePlayer(5), nullptr);
    Send(main, "onA");
    ASSERT_TRUE(Frame());
    // Queued first, then the session event of the second frame, then the delayed message that
    // fell due, and only then the AI controllers.
    EXPECT_EQ(TakeTrace(), "A;enter5;later;frame;");
    game->DestroyPlayer(5);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(TakeTrace(), "leave5;frame;");
}

TEST_F(GameUpdateTest, SessionEventsWaitForTheSecondFrameAndSkipUsersThatCameAndWent)
{
    ASSERT_NE(game->CreatePlayer(3), nullptr);
    // The first frame initialises the AI (no frame handler yet) and sends no session event.
    ASSERT_TRUE(Frame());
    EXPECT_EQ(TakeTrace(), "");
    // User 4 is created and destroyed between two updates, so neither an enter nor a leave event
    // may appear for it. User 3 has been waiting since before the first frame and is announced
    // now.
    ASSERT_NE(game->CreatePlayer(4), nullptr);
    game->DestroyPlayer(4);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(TakeTrace(), "enter3;frame;");
}

TEST_F(GameUpdateTest, DelayedMessagesFallDueWithTheFrameTime)
{
    ASSERT_TRUE(Frame());
    // The delay starts to run after the frame that posted it: the following frames bring it to
    // 0.02, 0.04 and 0.06 s, and only the last passes 0.05 s. If the posting frame counted too,
    // onLater would arrive one frame earlier.
    Send(main, "onPing");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(TakeTrace(), "ping;frame;");
    // 0.05 s at 0.02 s a frame: still pending after two more frames, due in the third.
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(TakeTrace(), "frame;frame;");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(TakeTrace(), "later;frame;");
}

TEST_F(GameUpdateTest, BouncingEventsAreLimitedPerFrame)
{
    // With the value 3 the queued event runs and three more events it leads to follow in the same
    // frame, which gives four "b;". The event sent by the fourth call is held over, so the next
    // frame begins with it and again reaches four.
    game->SetOption(27, 3, true);
    ASSERT_TRUE(Frame());
    TakeTrace();
    Send(main, "onBounce");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(TakeTrace(), "b;b;b;b;frame;");
    EXPECT_TRUE(Logged("W New messages limit per frame reached, delaying some messages to next frame"));
    ASSERT_TRUE(Frame());
    EXPECT_EQ(TakeTrace(), "b;b;b;b;frame;");
}

TEST_F(GameUpdateTest, PauseAndResumeSendApplicationEventsOnlyAfterAFrame)
{
    // Pausing works before the first frame, but no handler hears about it, so the trace stays
    // empty. After one frame the same call does reach onApplicationWillPause.
    game->Pause();
    EXPECT_TRUE(game->IsPaused());
    EXPECT_EQ(TakeTrace(), "");
    game->Resume();
    ASSERT_TRUE(Frame());
    TakeTrace();
    game->Pause();
    EXPECT_EQ(TakeTrace(), "pause;");
    EXPECT_TRUE(Logged("M Sent application message: onApplicationWillPause to user: 0"));
    SNDDevice* sound = kernel->GetSNDDevice();
    EXPECT_TRUE(sound->IsMuted());
    // Start on a paused game resumes it and does not begin again: the frame counter keeps its 1
    // from before the pause.
    EXPECT_TRUE(game->Start());
    EXPECT_FALSE(game->IsPaused());
    EXPECT_EQ(game->GetFrameCounter(), 1u);
    // Stopping from the paused state must leave the sound muted and suspended; Stop does not undo
    // what Pause did to the device.
    game->Pause();
    game->Stop();
    EXPECT_FALSE(game->IsRunning());
    EXPECT_TRUE(sound->IsMuted());
    EXPECT_TRUE(sound->IsSuspended());
}

TEST_F(GameUpdateTest, RestartAndQuitAreServedByTheNextUpdate)
{
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    // The request takes effect inside the next Update, which also runs a frame of the restarted
    // game. The counter therefore reads 1, where a plain third frame would have made it 3.
    game->RequestRestart();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(game->GetFrameCounter(), 1u);
    EXPECT_TRUE(game->IsRunning());
    int quits = 0;
    game->SetQuitCallback([](Game*, void* count) { ++*static_cast<int*>(count); }, &quits);
    game->RequestQuit();
    // The update that serves the quit still returns true. The signs of the quit are the callback,
    // called once, the stopped game and the main user that can no longer be found.
    EXPECT_TRUE(Frame());
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(game->IsRunning());
    EXPECT_EQ(game->FindPlayer(0), nullptr);
}

TEST_F(GameUpdateTest, FrameLimiterClampsScalesAndAverages)
{
    // Each row sets the limits, lets one frame of the measured length pass and compares the
    // reported frame time. For example 0.02 s with factor 2 gives 0.04 s, while 0.5 s is cut to
    // 0.1 s. Factor 0 does not give a frame time of zero but falls back to the minimum.
    struct Case {
        const char* what;
        f32 minimum;
        f32 factor;
        double measured;
        f32 expected;
    } cases[] = {
        {"padded to the minimum", 1.0f / 30.0f, 1.0f, 0.010, 1.0f / 30.0f},
        {"cut to the maximum", 0.0001f, 1.0f, 0.5, 0.1f},
        {"factor 0 gives the minimum", 0.0001f, 0.0f, 0.02, 0.0001f},
        {"scaled", 0.0001f, 2.0f, 0.02, 0.04f},
    };
    for (const Case& c : cases) {
        game->SetMinFrameTime(c.minimum);
        game->SetFrameTimeFactor(c.factor);
        ASSERT_TRUE(Frame(c.measured));
        EXPECT_NEAR(game->GetFrameTime(), c.expected, 1e-6) << c.what;
    }
    // Minimum 0 and factor 1 leave the measured times unchanged, so the averages below depend on
    // the samples alone.
    game->SetMinFrameTime(0.0f);
    game->SetFrameTimeFactor(1.0f);

    // The expected values are not arithmetic means: 0.02, 0.05 and 0.03 would give about 0.033 and
    // 0.02 with 0.04 would give 0.03. They equal the middle sample in sorted order, and the larger
    // one when there are two.
    struct Samples {
        std::vector<double> frames;
        f32 average;
    } averages[] = {{{0.02, 0.05, 0.03}, 0.03f}, {{0.02, 0.04}, 0.04f}, {{0.02, 0.02}, 0.02f}, {{0.05}, 0.05f}};
    for (const Samples& s : averages) {
        game->ResetAverageFrameTime(3);
        for (double frame : s.frames)
            ASSERT_TRUE(Frame(frame));
        EXPECT_NEAR(game->GetAverageFrameTime(), s.average, 1e-6) << s.frames.size();
    }
    // The capacity does not simply follow the request: asking for 1 leaves room for 3 samples, and
    // asking for 100 gives 64.
    game->ResetAverageFrameTime(1);
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 3u);
    game->ResetAverageFrameTime(100);
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 64u);
    game->SetUseAverageFrameTime(true);
    game->ResetAverageFrameTime(3);
    ASSERT_TRUE(Frame(0.02));
    ASSERT_TRUE(Frame(0.06));
    ASSERT_TRUE(Frame(0.04));
    EXPECT_NEAR(game->GetFrameTime(), 0.04f, 1e-6);
}

TEST_F(GameUpdateTest, ShaderLinksArePreloadedBeforeTheFirstFrame)
{
    // Of the 40 links, number 3 carries a different first value and is never counted as preloaded.
    // The first update works through 32 links and counts 31, and it runs no frame. The second
    // handles the remaining 8, reaches 39 and runs the first frame in the same call.
    for (int i = 0; i < 40; ++i)
        game->AddShaderLink(Game::ShaderLink{static_cast<u8>(i == 3 ? 1 : 0), {u64(i), 0}});
    GFXDevice* device = kernel->GetGFXDevice();
    GLESRecorder gl;
    ASSERT_TRUE(device->Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0));
    ASSERT_TRUE(Frame());
    EXPECT_EQ(game->GetFrameCounter(), 0u);
    EXPECT_EQ(device->GetPreloadedShaderLinkCount(), 31u);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(game->GetFrameCounter(), 1u);
    EXPECT_EQ(device->GetPreloadedShaderLinkCount(), 39u);
    EXPECT_EQ(CountLogged("M Preloading some shaders..."), 2u);
    device->Shutdown();
}

// Without a drawing device (driver "none", not initialised) nothing can be built: the game
// runs as it would once its shaders were ready.
TEST_F(GameUpdateTest, HeadlessGameUpdatesWithoutPreloading)
{
    game->AddShaderLink(Game::ShaderLink{0, {1, 2}});
    ASSERT_FALSE(kernel->GetGFXDevice()->IsInitialized());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(game->GetFrameCounter(), 1u);
    // The cursor still moves past the single link although nothing was built, so the preloading
    // counts as finished and does not hold back the frame.
    EXPECT_EQ(game->GetShaderPreloadCursor(), 1u);
}

TEST_F(GameUpdateTest, RuntimeObjectIDsAndDeferredDestruction)
{
    ObjectModel* model = kernel->GetObjectModelFactory()->CreateObjectModel(0);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(game->GetNextRuntimeObjectID(), 0x80000008u);
    Object* first = game->CreateRuntimeObject(model, Game::kAnyRuntimeID);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetID(), 0x80000008u);
    EXPECT_EQ(game->GetNextRuntimeObjectID(), 0x80000009u);
    // A chosen ID must have the top bit set, as 0x90000000 does, and the automatic numbering
    // continues right after it. The ID 5 lacks that bit and is refused.
    Object* chosen = game->CreateRuntimeObject(model, 0x90000000u);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(game->GetNextRuntimeObjectID(), 0x90000001u);
    EXPECT_EQ(game->CreateRuntimeObject(model, 5), nullptr);
    EXPECT_TRUE(Logged("W Trying to create a runtime object without the ID runtime flag... ignored"));
    EXPECT_EQ(game->CreateRuntimeObject(model, 0x90000000u), nullptr);
    // Both refused calls end in this warning, the one without the runtime flag as well as the true
    // duplicate, hence two.
    EXPECT_EQ(CountLogged("W Could not create a runtime object : ID already in use..."), 2u);
    EXPECT_FALSE(game->DestroyRuntimeObject(7, false, true));
    EXPECT_TRUE(Logged("W Trying to delete a non-runtime object... ignored"));

    Frame();
    AIVariable held;
    held.SetObjectValue(0, 0x80000008u);
    // With the second argument true the object is only marked and goes in the next frame; with
    // false it is destroyed at once. Until that frame FindObject still returns it, but a script
    // variable that refers to it already reads as null.
    ASSERT_TRUE(game->DestroyRuntimeObject(static_cast<i32>(0x80000008u), true, true));
    EXPECT_EQ(game->FindObject(0x80000008u, 0), first);
    // The variable holds an ID and not a pointer, so the game it is to be looked up in is made
    // current for the read and cleared afterwards.
    kernel->SetCurrentGame(game);
    EXPECT_EQ(held.GetObjectValue(), nullptr);
    kernel->SetCurrentGame(nullptr);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(game->FindObject(0x80000008u, 0), nullptr);
    EXPECT_EQ(game->FindObject(0x90000000u, 0), chosen);
    // The immediate form reports that the object no longer exists, while the deferred form accepts
    // the same ID and returns true. A true result from a deferred call is therefore no proof that
    // there was an object.
    EXPECT_FALSE(game->DestroyRuntimeObject(static_cast<i32>(0x80000008u), false, true));
    EXPECT_TRUE(game->DestroyRuntimeObject(static_cast<i32>(0x80000008u), true, true));
    model->Release();
}

// Once the player is quitting, the frame's deferred destructions stop: the objects stay whole
// and the game's end destroys them. (A quit request cannot be taken back: it is made in a child
// process.)
TEST_F(GameUpdateTest, AQuitLeavesTheDeferredDestructionsToTheGamesEnd)
{
    ObjectModel* model = kernel->GetObjectModelFactory()->CreateObjectModel(0);
    ASSERT_NE(model, nullptr);
    std::vector<u32> ids;
    for (int i = 0; i < 3; ++i) {
        Object* object = game->CreateRuntimeObject(model, Game::kAnyRuntimeID);
        ASSERT_NE(object, nullptr);
        ids.push_back(object->GetID());
    }
    model->Release();
    Frame();
    // The destructions are queued before the child process starts, so its single frame meets all
    // three of them pending together with the quit request.
    for (u32 id : ids)
        ASSERT_TRUE(game->DestroyRuntimeObject(static_cast<i32>(id), true, true));
    ChildProcess::Run([&] {
        ScriptInterrupt::Request();
        Frame();
        for (u32 id : ids)
            EXPECT_NE(game->FindObject(id, 0), nullptr) << id;
    });
}

TEST_F(GameUpdateTest, GroupTakesConsecutiveIDsParentFirst)
{
    ObjectModel* model = kernel->GetObjectModelFactory()->CreateObjectModel(ObjectType::kGroup);
    auto* group = static_cast<ObjectGroupAttributes*>(model->GetTemplate()->GetAttributes(ObjectType::kGroup));
    ASSERT_NE(group, nullptr);
    for (int i = 0; i < 2; ++i) {
        Object* child = kernel->GetObjectFactory()->CreateObject(0, 0);
        ASSERT_TRUE(group->AddChild(child, false, -1));
        // Gives up the test's own reference; the child lives on in the group of the template, from
        // which the runtime copy gets its two children.
        child->Release();
    }
    Object* parent = game->CreateRuntimeObject(model, Game::kAnyRuntimeID);
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(parent->GetGroupChildCount(), 2u);
    EXPECT_EQ(parent->GetID(), 0x80000008u);
    EXPECT_EQ(parent->GetGroupChildAt(0)->GetID(), 0x80000009u);
    EXPECT_EQ(parent->GetGroupChildAt(1)->GetID(), 0x8000000Au);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 3u);
    // Destroying the parent takes its children along, so the count falls from 3 to 0 with one
    // call.
    EXPECT_TRUE(game->DestroyRuntimeObject(static_cast<i32>(0x80000008u), false, true));
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    model->Release();
}

// The teardown destroys every runtime object, outermost ancestors first, whatever the shape of
// their hierarchy: chains whose newest object is the deepest, chains whose newest is the top,
// branches, and an object hung below the deepest of a chain. None is left alive.
TEST_F(GameUpdateTest, TheTeardownOfRuntimeObjectsFreesEveryHierarchy)
{
    ObjectModel* model = kernel->GetObjectModelFactory()->CreateObjectModel(0);
    ASSERT_NE(model, nullptr);
    // Taken after the model was created, so that whatever the model itself keeps alive is in both
    // counts and only leftover runtime objects could make them differ.
    const u32 liveBefore = kernel->GetObjectFactory()->GetUsedCount();
    auto make = [&] { return game->CreateRuntimeObject(model, Game::kAnyRuntimeID); };
    // Makes the parent a group the first time it receives a child; later children, as in the
    // branch below, reuse the same attributes.
    auto hang = [](Object* child, Object* parent) {
        if (!parent->HasKinds(ObjectType::kGroup))
            ASSERT_TRUE(parent->CreateAttributes(ObjectType::kGroup, true));
        auto* group = static_cast<ObjectGroupAttributes*>(parent->GetAttributes(ObjectType::kGroup));
        ASSERT_TRUE(group->AddChild(child, false, -1));
    };
    Object* up = make();
    for (int i = 0; i < 300; ++i) {
        Object* next = make();
        hang(next, up);
        up = next;
    }
    std::vector<Object*> reversed;
    for (int i = 0; i < 200; ++i)
        reversed.push_back(make());
    // Each object goes below the one created after it, so the last one is the top of this chain
    // and reversed[0] the deepest.
    for (std::size_t i = 0; i + 1 < reversed.size(); ++i)
        hang(reversed[i], reversed[i + 1]);
    Object* branch = make();
    for (int i = 0; i < 3; ++i) {
        Object* leaf = make();
        hang(leaf, branch);
        hang(make(), leaf);
    }
    hang(make(), reversed[0]);
    hang(branch, up);
    // The first chain has 1 + 300 objects, the reversed one 200, the branch 1 + 3 * 2 = 7, and one
    // more hangs below reversed[0]: 301 + 200 + 7 + 1 = 509.
    EXPECT_EQ(game->GetRuntimeObjectCount(), 509u);
    game->DestroyAllRuntimeObjects();
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    EXPECT_EQ(kernel->GetObjectFactory()->GetUsedCount(), liveBefore);
    model->Release();
}

TEST_F(GameUpdateTest, SceneInUseIsNotUnloadedNorRetried)
{
    Scene* scene = game->CreateScene("World", Game::kSceneKindScript, String());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(game->CreateScene("World", 0, String()), nullptr);
    EXPECT_EQ(game->FindScene(scene->GetID()), scene);
    Object* object = kernel->GetObjectFactory()->CreateObject(0, 0);
    ASSERT_TRUE(scene->AddObject(object));
    object->Release();
    main->SetScene(scene);
    EXPECT_EQ(main->GetSceneID(), scene->GetID());
    // The main user is in the scene, so the next frame drops the request and keeps the object. The
    // list is empty afterwards, which means that leaving the scene later does not unload it: the
    // unload has to be scheduled again.
    game->ScheduleSceneUnload(scene->GetID());
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(game->GetScenesToUnload().IsEmpty());
    EXPECT_EQ(scene->GetObjectCount(), 1u);
    main->SetScene(nullptr);
    game->ScheduleSceneUnload(scene->GetID());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(scene->GetObjectCount(), 0u);
    // Unloading empties the scene but does not remove it from the game; it is still found under
    // the same ID.
    EXPECT_EQ(game->FindScene(scene->GetID()), scene);
}

// What the "churn" script function does to the scene walked: on its first call it removes the
// victims (freeing them: the scene holds their last reference) and adds 40 new objects, which
// makes the object table grow.
Scene* churnScene = nullptr;
// Makes the change happen once per case. Two churners may call the function in one frame, and a
// second round would add another 40 objects and spoil the expected counts.
bool churned = false;
std::vector<u32> churnVictims;

// Called from Lua as a plain C function, which is why its input comes from the variables above.
// Returning 0 tells Lua that there are no results.
int Churn(lua50_State*)
{
    if (churned || churnScene == nullptr)
        return 0;
    churned = true;
    for (u32 id : churnVictims)
        if (Object* victim = churnScene->GetObject(id); victim != nullptr)
            churnScene->RemoveObject(victim, false);
    for (int i = 0; i < 40; ++i) {
        Object* added = Kernel::GetInstance()->GetObjectFactory()->CreateObject(0, 0);
        churnScene->AddObject(added);
        added->Release();
    }
    return 0;
}

TEST_F(GameUpdateTest, ObjectsAddedAndRemovedByAIDuringTheSceneWalk)
{
    AIModelBuilder builder("Churner");
    builder.Handler("onEnterFrame", "function Churner.onEnterFrame() walked = (walked or 0) + 1 churn() end");
    std::string error;
    ASSERT_TRUE(builder.Write(folder, &error)) << error;
    Resource* resource = kernel->GetResourceFactory()->GetResource(ResourceType::AIModel, "Churner", String(), false);
    ASSERT_NE(resource, nullptr);
    lua50_State* state = game->GetAIRuntime()->GetLuaState();
    lua50_register(state, "churn", &Churn);

    // Camera 1; churners 3 and 5 run the AI; 3 removes the victims. A churner that removes
    // itself is still read by the rest of its visit (it is a sensor), so it must outlive it.
    struct Case {
        std::vector<u32> victims;
        float walked;
        u32 objectsAfter;
    };
    // The scene starts with 5 objects, so the expected count is 5 minus the victims plus 40:
    // removing 2 and 4 gives 43. When 3 removes only itself, 5 must still be visited and walked is
    // 2. When it also removes 5, that object is gone before its turn and walked is 1.
    const Case cases[] = {{{2, 4}, 2.0f, 43}, {{3}, 2.0f, 44}, {{3, 5}, 1.0f, 43}};
    int sceneNumber = 0;
    for (const Case& c : cases)
        for (bool withCamera : {true, false}) {
            SCOPED_TRACE(withCamera ? "with a camera" : "without a camera");
            SCOPED_TRACE(c.victims.size());
            // Each round needs a new name, since a second scene with the name of an existing one
            // is refused.
            const String name(("Churned" + std::to_string(sceneNumber++)).c_str());
            Scene* scene = game->CreateScene(name, Game::kSceneKindScript, String());
            ASSERT_NE(scene, nullptr);
            for (u32 id = 1; id <= 5; ++id) {
                const u32 kinds = id == 1 ? ObjectType::kCamera : (id == 3 ? ObjectType::kSensor : 0);
                Object* object = kernel->GetObjectFactory()->CreateObject(kinds, id);
                if (id == 3 || id == 5) {
                    ASSERT_TRUE(object->CreateAIController());
                    static_cast<AIController*>(object->GetController(ObjectControllerType::kIndexAI))
                        ->AddAIModel(static_cast<AIModel*>(resource));
                }
                ASSERT_TRUE(scene->AddObject(object));
                object->Release();
            }
            if (withCamera)
                scene->SetActiveCamera(scene->GetObject(1));
            main->SetScene(scene);
            ASSERT_TRUE(Frame()) << "the AI instances start; the next frame runs their handlers";
            // Set only after the starting frame. Until then the pointer is null and Churn returns
            // at once, so the removal and the growth fall into the one frame that is measured.
            churnScene = scene;
            churnVictims = c.victims;
            churned = false;
            // Clears the counter so that it holds the visits of the next frame alone.
            lua50_pushnil(state);
            lua50_setglobal(state, "walked");
            ASSERT_TRUE(Frame());
            EXPECT_TRUE(churned);
            lua50_getglobal(state, "walked");
            EXPECT_EQ(lua50_tonumber(state, -1), c.walked) << "each churner left once, none skipped";
            lua50_pop(state, 1);
            for (u32 id : c.victims)
                EXPECT_EQ(scene->GetObject(id), nullptr);
            EXPECT_EQ(scene->GetObjectCount(), c.objectsAfter);
            ASSERT_TRUE(Frame()) << "the grown table walks cleanly";
            main->SetScene(nullptr);
            churnScene = nullptr;
        }
    resource->Release();
}

TEST_F(GameFixture, ABrokenHandlerChunkIsNamedWhenLoadedAndWhenCalled)
{
    AIModelBuilder broken("Broken");
    broken.Handler("onPoke", "function Broken.onPoke() trace = 'poked' end");
    std::string error;
    ASSERT_TRUE(broken.Write(folder, &error)) << error;
    // Half a compiled chunk: its header is right, its body cut short.
    const std::string chunkPath = Corvane::Tools::ResourceWriter::ResourcePath(
        folder, "Scripts/", AIModel::GetHandlerScriptName(String("Broken"), String("onPoke")).GetBuffer(), "lub");
    std::string chunk;
    {
        // The inner scope closes the input stream before the same path is written again.
        std::ifstream in(chunkPath, std::ios::binary);
        chunk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(chunk.size(), 16u);
    // Half of the chunk is kept so that the file still exists and begins like a compiled chunk;
    // the loader then fails on the content and not on a missing file.
    ASSERT_TRUE(Corvane::Tools::ResourceWriter::WriteFile(chunkPath, chunk.substr(0, chunk.size() / 2)));
    GameWriter::Game description;
    description.aiModels = {"Broken"};
    Game* game = MakeGame("Poked", description);
    ASSERT_NE(game, nullptr);
    // A handler that cannot be loaded does not stop the game from starting. It costs a warning at
    // load and a second one when an event asks for that handler.
    ASSERT_TRUE(game->Start());
    EXPECT_TRUE(Logged("W LUA Error ! Unable to load buffer of handler 'onPoke' in AIModel 'Broken'"));
    game->GetMessageManager()->PushString("onPoke");
    game->GetMessageManager()->QueueMessage(game->FindPlayer(0), "Broken", MessageManager::kUserEvent);
    AdvanceClock(0.02);
    ASSERT_TRUE(game->Update());
    AdvanceClock(0.02);
    game->Update();
    EXPECT_TRUE(Logged("W attempt to call a nil value (handler 'onPoke' of AIModel 'Broken')"));
    game->Stop();
}

// Reports the SDK version it was given and keeps the event IDs in the order they arrive, so a test
// can compare the whole sequence.
class RecordingPlugin : public K7ZX::Plugin {
public:
    explicit RecordingPlugin(u32 version) : version(version) {}
    u32 GetSDKVersion() const override { return version; }
    void OnEngineEvent(u32 eventID, void*, void*) override { events.push_back(eventID); }

    u32 version;
    std::vector<u32> events;
};

TEST_F(GameUpdateTest, PluginsOfRecentSDKsHearTheFrameEvents)
{
    // The two versions differ by one and lie on either side of the limit: 0x1090009 receives
    // events and 0x1090008 receives none.
    RecordingPlugin recent(0x1090009);
    RecordingPlugin old(0x1090008);
    GameFactory::PluginInfo info;
    info.plugin = &recent;
    game->GetNativePlugins().Add("Recent", info);
    info.plugin = &old;
    game->GetNativePlugins().Add("Old", info);
    ASSERT_TRUE(Frame());
    // This ID must not show up in the record; the three expected events surround it without it.
    game->NotifyNativePlugins(0x12345678);
    game->Pause();
    EXPECT_EQ(recent.events, (std::vector<u32>{0x9791c035, 0x6a05f39a, 0x3458cd8d}));
    EXPECT_TRUE(old.events.empty());
    // The game holds plain pointers to the two local plugins. They go out of scope before TearDown
    // shuts the kernel down, so they have to be taken out here.
    game->GetNativePlugins().RemoveAll(true);
}

TEST_F(GameUpdateTest, AudioListenerFollowsTheListenerObject)
{
    ASSERT_TRUE(Frame());
    SNDDevice* sound = kernel->GetSNDDevice();
    // With no listener object set, the listener looks along negative z with y up.
    EXPECT_EQ(sound->GetListenerForward().z, -1.0f);
    EXPECT_EQ(sound->GetListenerUp().y, 1.0f);
    ObjectModel* model = kernel->GetObjectModelFactory()->CreateObjectModel(0);
    Object* listener = game->CreateRuntimeObject(model, Game::kAnyRuntimeID);
    ASSERT_NE(listener, nullptr);
    listener->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kGlobalSpace);
    listener->Update(true);
    game->SetAudioListenerObject(listener);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(sound->GetListenerPosition().x, 1.0f);
    EXPECT_EQ(sound->GetListenerPosition().z, 3.0f);
    game->SetAudioListenerObject(nullptr);
    model->Release();
}

// Starts no game in SetUp, because these tests need to act between the loading of a game and its
// start.
class GameModelsTest : public GameFixture {};

// The start of a freshly loaded game uses the models its load has just read (a model file
// changed in between is not read again); a restart reads the files again.
TEST_F(GameModelsTest, StartUsesTheModelsTheLoadReadAndARestartReadsThemAgain)
{
    setenv("ALSOFT_DRIVERS", "null", 0); // as in GameUpdateTest
    ASSERT_TRUE(kernel->GetSNDDevice()->Init());
    std::string error;
    ASSERT_TRUE(AIModelBuilder("Once").Handler("onA", Traced("onA", "A")).Write(folder, &error)) << error;
    GameWriter::Game description;
    description.aiModels = {"Once"};
    Game* game = MakeGame("Models", description);
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->GetMainAIModels().GetCount(), 1u);
    AIModel* model = game->GetMainAIModels()[0];
    // Replaces the file after the load with a version that has two handlers. The count of 1 after
    // the first start shows that the loaded model is used, and the 2 after the restart shows that
    // the same AIModel object was filled again from the file.
    ASSERT_TRUE(AIModelBuilder("Once")
                    .Handler("onA", Traced("onA", "A"))
                    .Handler("onB", Traced("onB", "B"))
                    .Write(folder, &error))
        << error;

    ASSERT_TRUE(game->Start());
    EXPECT_EQ(model->GetHandlers().GetCount(), 1u);
    game->Stop();
    ASSERT_TRUE(game->Start());
    EXPECT_EQ(model->GetHandlers().GetCount(), 2u);
    game->Stop();
}

// A game may list many AI models: the start that registers them and gives them to the main
// user stops once the player is quitting. (A quit request cannot be taken back: the test runs in
// a process of its own.)
TEST_F(GameModelsTest, AQuitStopsTheRegistrationOfTheListedModels)
{
    ASSERT_TRUE(kernel->GetSNDDevice()->Init());
    std::string error;
    GameWriter::Game description;
    for (const char* name : {"First", "Second", "Third"}) {
        ASSERT_TRUE(AIModelBuilder(name).Write(folder, &error)) << error;
        description.aiModels.push_back(name);
    }
    Game* game = MakeGame("Listed", description);
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->GetMainAIModels().GetCount(), 3u);
    ChildProcess::Run([&] {
        ScriptInterrupt::Request();
        // The start still succeeds and the main user exists; what is left out is the registration
        // of the models and their instances on that user.
        ASSERT_TRUE(game->Start());
        for (AIModel* model : game->GetMainAIModels())
            EXPECT_FALSE(game->GetAIRuntime()->IsAIModelRegistered(model)) << model->GetName().GetBuffer();
        GamePlayer* user = game->FindPlayer(0);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->GetAIController().GetInstanceCount(), 0u);
        game->Stop();
    });
}

} // namespace
