/*
 * Drives the process-wide kernel instance through start-up, frames and shutdown, and checks it
 * from outside: by the calls the services record in the service trace, by log texts and by
 * reference counts. The fixture records the trace around each test and shuts the kernel down
 * afterwards, so a test begins with an uninitialised kernel and calls for the start-up it needs.
 * Reading the trace empties it, so each check covers the calls since the last read or clear.
 * Settings made on the shared instance are put back by the tests that change them.
 */
#include "KernelTestGame.h"
#include "KernelTestLog.h"

#include "../SceneSupport/ChildProcess.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <stdexcept>

#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Copies the recorded calls and then clears the record, so a second call straight after the first
// returns an empty list. Take the trace once and keep the result when several checks need the same
// frame.
std::vector<std::string> TakeTrace()
{
    std::vector<std::string> calls;
    for (const String& call : ServiceTrace::GetCalls())
        calls.emplace_back(call.GetBuffer());
    ServiceTrace::Clear();
    return calls;
}

// Empties the whole trace, calls that do not match included, so one frame cannot be asked for two
// prefixes in turn. Searching backwards from position 0 can match only at the start of the call,
// which makes it a prefix test.
std::vector<std::string> TraceStartingWith(const std::string& prefix)
{
    std::vector<std::string> calls;
    for (const std::string& call : TakeTrace())
        if (call.rfind(prefix, 0) == 0)
            calls.push_back(call);
    return calls;
}

// Members are destroyed in reverse order after TearDown has run, so the log collector and the GL
// recorder are both still in place while the kernel shuts down.
class KernelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServiceTrace::Clear();
        ServiceTrace::SetRecording(true);
    }
    void TearDown() override
    {
        // Runs for every test, also those that never started the kernel or have already shut it
        // down, so a repeated Shutdown must do no harm. Recording stays on until it returns; the
        // clear below then drops the entries it made.
        kernel->Shutdown();
        ServiceTrace::SetRecording(false);
        ServiceTrace::Clear();
    }

    // The graphics device brought up on the recording GL table.
    void InitDevice() { kernel->GetGFXDevice()->Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0); }

    // A kernel whose graphics device is up and whose main render target is the device's.
    void InitWithDisplay()
    {
        // The order matters: Init creates the device, the device's own start-up provides the
        // render target, and only then can the kernel be given it. The trace is cleared last, so
        // that tests see only what they do themselves.
        kernel->Init(1);
        InitDevice();
        kernel->SetMainRenderTarget(kernel->GetGFXDevice()->GetCurrentRenderTarget());
        ServiceTrace::Clear();
    }

    // The caller owns the one reference on the returned game and has to release it.
    Game* AddRunningGame(const char* name)
    {
        Game* game = LoadEmptyGame(kernel, name);
        game->Start();
        return game;
    }

    // Declared first: it outlives the kernel's shutdown in TearDown.
    GLESRecorder gl;
    Kernel* kernel = Kernel::GetInstance();
    KernelTestLog log;
};

// Folders, profiles and the resource-folder stack.

TEST_F(KernelTest, DataFolderGetsASlashUnlessItEndsInASeparator)
{
    // Either kind of slash counts as an ending, and an empty name stays empty: adding a slash to
    // it would turn a relative folder into the file system's root.
    const char* cases[][2] = {{"game", "game/"}, {"game/", "game/"}, {"game\\", "game\\"}, {"", ""}};
    for (const auto& c : cases) {
        kernel->SetDataFolder(c[0]);
        EXPECT_STREQ(kernel->GetDataFolder().GetBuffer(), c[1]) << c[0];
    }
    // The kernel instance outlives the test, so the folder is set back to empty.
    kernel->SetDataFolder("");
}

TEST_F(KernelTest, OverrideProfileWinsOnlyWhenNotEmpty)
{
    kernel->SetCurrentDataProfileName("current");
    kernel->SetOverrideDataProfileName("");
    EXPECT_STREQ(kernel->GetDataProfileName().GetBuffer(), "current");
    kernel->SetOverrideDataProfileName("override");
    EXPECT_STREQ(kernel->GetDataProfileName().GetBuffer(), "override");
    // Both names are emptied again for the tests that follow in this process.
    kernel->SetOverrideDataProfileName("");
    kernel->SetCurrentDataProfileName("");
}

TEST_F(KernelTest, ResourceFolderStackPushesAndPops)
{
    EXPECT_TRUE(kernel->GetResourceFolder().IsEmpty());
    // A pop on the empty stack must change nothing: the two pushes after it still give
    // "Models/Hero/" on top.
    kernel->PopResourceFolder();
    kernel->PushResourceFolder("Models/");
    kernel->PushResourceFolder("Models/Hero/");
    EXPECT_STREQ(kernel->GetResourceFolder().GetBuffer(), "Models/Hero/");
    kernel->PopResourceFolder();
    EXPECT_STREQ(kernel->GetResourceFolder().GetBuffer(), "Models/");
    // The first of these two pops takes off "Models/" and leaves the stack empty; the second again
    // meets an empty stack.
    kernel->PopResourceFolder();
    kernel->PopResourceFolder();
    EXPECT_TRUE(kernel->GetResourceFolder().IsEmpty());
}

// Counts the references: 1 from creation, 2 once the kernel stores the script. Storing the same
// pointer again must leave 2, neither leaking a third nor dropping the one held. Storing null
// gives back the kernel's reference, and the last Release ends the script.
TEST_F(KernelTest, SettingTheStoredScriptAgainKeepsIt)
{
    struct Script : RefCounter {
        void Release() override { ReleaseReference(this); }
    };
    Script* script = CORVANE_NEW(Script, MemoryCategory::None);
    kernel->SetLastFailedScript(script);
    kernel->SetLastFailedScript(script);
    EXPECT_EQ(script->GetRefCount(), 2u);
    kernel->SetLastFailedScript(nullptr);
    EXPECT_EQ(script->GetRefCount(), 1u);
    script->Release();
}

// Start-up and shutdown.

TEST_F(KernelTest, InitCreatesTheServicesInOrder)
{
    // The first start-up fills process-wide tables once; a later cycle must give back all it takes.
    kernel->Init(1);
    kernel->Shutdown();
    ServiceTrace::Clear();
    // The trace is cleared before this count and before the one at the end, so that recorded calls
    // cannot make the two differ.
    u32 blocksBefore = Memory::GetAllocationCount();
    ASSERT_TRUE(kernel->Init(1));
    std::vector<std::string> expected = {
        "GFXFont::InitializeSystem",
        "SceneDynamicsManager::InitializeODE",
        "AIRuntime::StartScriptMemoryHooks",
        "ObjectFactory::ObjectFactory",
        "ObjectModelFactory::ObjectModelFactory",
        "SceneFactory::SceneFactory",
        "GameFactory::GameFactory",
        "GFXDevice::GFXDevice",
        "SNDDevice::SNDDevice",
        "MOVPlayer::MOVPlayer",
        "VIDDevice::VIDDevice",
        "GFXParticleSystemUpdater::GFXParticleSystemUpdater",
        "SceneOceanUpdater::SceneOceanUpdater",
        "AIScriptAPI::AIScriptAPI",
        "AINativeAPI::AINativeAPI",
        "LocationState::LocationState",
    };
    // The whole list is compared, so an extra, missing or swapped service fails the test. A
    // service added to the start-up needs its line here at its place.
    EXPECT_EQ(TakeTrace(), expected);
    EXPECT_NE(kernel->GetTimer(), nullptr);
    EXPECT_NE(kernel->GetINPDevice(), nullptr);
    EXPECT_NE(kernel->GetFileManager(), nullptr);
    EXPECT_NE(kernel->GetLocalization(), nullptr);
    // An assertion rather than an expectation, because the next line reads through the pointer.
    ASSERT_NE(kernel->GetServerTable(), nullptr);
    EXPECT_EQ(kernel->GetServerTable()->networkStatus, 0u);
    // No driver is chosen before the client initialises the device.
    EXPECT_EQ(kernel->GetGFXDevice()->GetDriverType(), GFXDevice::kDriverTypeNotFound);
    EXPECT_TRUE(log.Contains("K7ZKernel initialized (memory used: "));

    kernel->Shutdown();
    EXPECT_FALSE(kernel->IsInitialized());
    ServiceTrace::Clear();
    EXPECT_EQ(Memory::GetAllocationCount(), blocksBefore);
}

TEST_F(KernelTest, ShutdownStopsDevicesThenDeletesServicesInOrder)
{
    InitWithDisplay();
    // The start-up trace names no renderer. Asking for it here makes sure that shutdown has one to
    // delete, and its destructor heads the expected list.
    kernel->GetRenderer();
    ServiceTrace::Clear();
    kernel->Shutdown();
    // Running scripts are cleared and the devices shut down while the services still exist; the
    // factories are dumped before they are deleted. The three systems that start-up brings up
    // first, fonts, ODE and the script memory hooks, end last and in reverse.
    std::vector<std::string> expected = {
        "Renderer::~Renderer",
        "AIInstance::ClearRunningInstances",
        "SNDDevice::Shutdown",
        "VIDDevice::Shutdown",
        "GFXDevice::Shutdown",
        "GameFactory::~GameFactory",
        "ObjectFactory::Dump",
        "ObjectModelFactory::Dump",
        "SceneFactory::Dump",
        "ObjectFactory::~ObjectFactory",
        "ObjectModelFactory::~ObjectModelFactory",
        "SceneFactory::~SceneFactory",
        "AIScriptAPI::~AIScriptAPI",
        "AINativeAPI::~AINativeAPI",
        "LocationState::~LocationState",
        "SceneOceanUpdater::~SceneOceanUpdater",
        "GFXParticleSystemUpdater::~GFXParticleSystemUpdater",
        "VIDDevice::~VIDDevice",
        "MOVPlayer::~MOVPlayer",
        "SNDDevice::~SNDDevice",
        "GFXDevice::~GFXDevice",
        "AIRuntime::StopScriptMemoryHooks",
        "SceneDynamicsManager::ShutdownODE",
        "GFXFont::ShutdownSystem",
    };
    EXPECT_EQ(TakeTrace(), expected);
    // The getters must give null after shutdown rather than pointers to deleted objects.
    EXPECT_EQ(kernel->GetGFXDevice(), nullptr);
    EXPECT_EQ(kernel->GetMainRenderTarget(), nullptr);
}

// A resource whose decoder never finishes.
class StuckResource : public Resource {
public:
    StuckResource() : Resource(1) {}
    bool Load() override { return false; }
    bool Reload() override { return false; }
    bool Save(const String&) override { return false; }
    // False means the load is still running, so this resource stays on the factory's list however
    // often it is asked. CancelAsyncLoad is not overridden here, so a cancel cannot end it either.
    bool UpdateAsyncLoad() override { return false; }
    void Release() override { ReleaseReference(this); }
};

TEST_F(KernelTest, ShutdownWaitsForAsyncLoadsOnlyUpToItsLimit)
{
    kernel->Init(1);
    // Shutdown will use up the whole limit on the stuck load, so it is lowered to keep the test
    // short. The number also appears in the expected log text.
    kernel->SetShutdownWaitLimit(300);
    StuckResource* resource = CORVANE_NEW(StuckResource, MemoryCategory::None);
    kernel->GetResourceFactory()->RegisterAsyncLoad(resource);
    kernel->Shutdown();
    EXPECT_FALSE(kernel->IsInitialized());
    EXPECT_TRUE(log.Contains("Kernel::Shutdown ( ) : asynchronous resource loads still pending after 300 ms"));
    // The limit is a setting of the shared kernel: left at 300 ms, it would apply to later tests
    // too.
    kernel->SetShutdownWaitLimit(KernelSettings::kShutdownAsyncLoadTimeoutMilliseconds);
    // The factory is gone without releasing its list's reference: drop it here.
    EXPECT_EQ(resource->GetRefCount(), 2u);
    // One release stands for the reference of the factory's list, the other for the test's own,
    // which takes the count from 2 to 0.
    resource->Release();
    resource->Release();
}

// A resource whose decoder ends only once cancelled.
class CancellableResource : public Resource {
public:
    CancellableResource() : Resource(1) {}
    bool Load() override { return false; }
    bool Reload() override { return false; }
    bool Save(const String&) override { return false; }
    // Reports the load as finished from the first poll after the cancel. A shutdown that only
    // waited, without cancelling, would run into its limit and log the pending loads.
    bool UpdateAsyncLoad() override { return cancelled; }
    void CancelAsyncLoad() override { cancelled = true; }
    void Release() override { ReleaseReference(this); }
    bool cancelled = false;
};

TEST_F(KernelTest, ShutdownCancelsAsyncLoadsAndCollectsThemAll)
{
    kernel->Init(1);
    kernel->SetShutdownWaitLimit(300);
    std::vector<CancellableResource*> resources;
    // Several loads end at once, since a walk that removes finished entries from its list can
    // easily skip the neighbour of each one removed. A skipped resource would show up below with a
    // count of 2.
    for (int i = 0; i < 8; ++i) {
        resources.push_back(CORVANE_NEW(CancellableResource, MemoryCategory::None));
        kernel->GetResourceFactory()->RegisterAsyncLoad(resources.back());
    }
    kernel->Shutdown();
    kernel->SetShutdownWaitLimit(KernelSettings::kShutdownAsyncLoadTimeoutMilliseconds);
    EXPECT_FALSE(log.Contains("asynchronous resource loads still pending"));
    for (CancellableResource* resource : resources) {
        EXPECT_TRUE(resource->cancelled);
        // Only the test's reference is left: unlike a load that times out, a collected one has its
        // list reference released by the factory.
        EXPECT_EQ(resource->GetRefCount(), 1u);
        resource->Release();
    }
}

TEST_F(KernelTest, SecondInitChangesNothing)
{
    kernel->Init(1);
    GameFactory* factory = kernel->GetGameFactory();
    ServiceTrace::Clear();
    // The different client type shows that the second call is not applied: it returns true, yet
    // the type stays 1, the factory is the same object and no service is created.
    EXPECT_TRUE(kernel->Init(0));
    EXPECT_EQ(kernel->GetClientType(), 1u);
    EXPECT_EQ(kernel->GetGameFactory(), factory);
    EXPECT_TRUE(TakeTrace().empty());
}

// Relies on the previous test's TearDown having shut the shared kernel down. Update reports false,
// and neither Render nor Shutdown may reach a service.
TEST_F(KernelTest, NothingRunsBeforeInit)
{
    EXPECT_FALSE(kernel->Update());
    kernel->Render();
    kernel->Shutdown();
    EXPECT_TRUE(TakeTrace().empty());
}

// The frame.

TEST_F(KernelTest, UpdateDrivesOnlyRunningUnpausedGamesAndClearsTheCurrentGame)
{
    InitWithDisplay();
    Game* running = AddRunningGame("running");
    Game* paused = AddRunningGame("paused");
    paused->Pause();
    // Loaded but never started, so the frame meets all three states: running, paused and not
    // running.
    Game* idle = LoadEmptyGame(kernel, "idle");

    EXPECT_TRUE(kernel->Update());
    std::vector<std::string> updates = TraceStartingWith("Game::Update");
    EXPECT_EQ(updates, std::vector<std::string>{"Game::Update running"});
    EXPECT_EQ(kernel->GetCurrentGame(), nullptr);
    // The count is back to the test's own reference, so a frame may not keep one on a game it has
    // updated.
    EXPECT_EQ(running->GetRefCount(), 1u);

    // The running game's result becomes the result of the kernel's Update, here false.
    running->SetUpdateResult(false);
    EXPECT_FALSE(kernel->Update());
    running->Release();
    paused->Release();
    idle->Release();
}

TEST_F(KernelTest, FrameStepsRunInOrder)
{
    InitWithDisplay();
    Game* game = AddRunningGame("game");
    ServiceTrace::Clear();
    kernel->Update();
    // The game is updated before the device begins its frame. It has no users and no current scene
    // is set, so the single draw is of a null scene, which still clears and covers the full
    // viewport.
    std::vector<std::string> expected = {
        "LocationState::Update",
        "Game::Update game",
        "Game::NotifyNativePlugins 0x9791c035",
        "HUDTree::SetViewport 0 0 1 1",
        "Game::NotifyNativePlugins 0x6a05f39a",
        "GFXDevice::BeginFrame",
        "GFXDevice::UpdateTime",
        "Game::NotifyNativePlugins 0x7d99beb9",
        "GamePlayer::ApplyActiveCameraToScene 0",
        "HUDTree::SetViewport 0 0 1 1",
        "Renderer::Render null clear=1 viewport=0 0 1 1",
        "GFXRenderTarget::Finish",
        "Game::NotifyNativePlugins 0x5eccbef5",
        "GFXDevice::ResetFrameState",
        "GFXDevice::EndFrame",
    };
    EXPECT_EQ(TakeTrace(), expected);
    game->Release();
}

// Once the player is quitting, a frame still updates its games but draws none of them: no
// picture would be shown, and drawing a large scene held the quit back. (A quit request cannot
// be taken back: it is made in a child process.)
TEST_F(KernelTest, AQuitRequestUpdatesTheGamesButDrawsNothing)
{
    InitWithDisplay();
    Game* game = AddRunningGame("game");
    ChildProcess::Run([&] {
        ServiceTrace::Clear();
        ScriptInterrupt::Request();
        EXPECT_TRUE(kernel->Update());
        const std::vector<std::string> trace = TakeTrace();
        EXPECT_NE(std::find(trace.begin(), trace.end(), "Game::Update game"), trace.end());
        // Other entries, such as the game's own update, are allowed; only calls that begin with
        // GFX or Renderer:: would mean that something was drawn.
        for (const std::string& call : trace)
            EXPECT_TRUE(call.rfind("GFX", 0) != 0 && call.rfind("Renderer::", 0) != 0) << call;
        EXPECT_EQ(kernel->GetCurrentGame(), nullptr);
    });
    game->Release();
}

TEST_F(KernelTest, ShutdownRequestStopsEveryGameAndDrawsNothing)
{
    InitWithDisplay();
    Game* game = AddRunningGame("game");
    ServiceTrace::Clear();
    // The request only sets a state; the next Update acts on it by stopping the game and returning
    // false. The exact two-entry trace proves that the game was not updated and no frame was
    // begun.
    kernel->RequestShutdown();
    EXPECT_FALSE(kernel->Update());
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"Game::Stop game", "Game::NotifyNativePlugins 0x1802643e"}));
    EXPECT_FALSE(game->IsRunning());
    game->Release();
    kernel->Shutdown();
    // Shutdown must withdraw the request, or the shared kernel would stop its games in the first
    // frame after the next Init.
    EXPECT_FALSE(kernel->IsShutdownRequested());
}

TEST_F(KernelTest, RenderWithoutTargetWarnsAndDrawsNothing)
{
    kernel->Init(1);
    // With the device up, the missing render target is the only thing that can keep Render from
    // drawing.
    InitDevice();
    ServiceTrace::Clear();
    kernel->Render();
    EXPECT_TRUE(log.Contains("Kernel::Render ( ) failed : main render target not set"));
    EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(KernelTest, RenderWithoutGameDrawsTheCurrentScene)
{
    InitWithDisplay();
    Scene* scene = CORVANE_NEW(Scene, MemoryCategory::None);
    scene->SetName("level");
    kernel->SetCurrentScene(scene);
    kernel->Render();
    EXPECT_EQ(TraceStartingWith("Renderer::Render "),
              std::vector<std::string>{"Renderer::Render level clear=1 viewport=0 0 1 1"});
    scene->Release();
    // The test's reference was the last one: the kernel does not keep its current scene alive, and
    // the getter gives null once the scene is gone.
    EXPECT_EQ(kernel->GetCurrentScene(), nullptr);
}

// The viewport has x 0.1, y 0.2, width 0.5 and height 0.25. Rotation 1 swaps width and height and
// places x at 1 - 0.2 - 0.25 = 0.55 and y at 0.1. Rotation 2 keeps the size and mirrors both axes:
// x is 1 - 0.1 - 0.5 = 0.4, y is 0.55. Rotation 3 swaps again, with x at 0.2 and y at 0.4. The
// value 7 is no known rotation, so the target's own viewport is used.
TEST_F(KernelTest, UserViewportIsTurnedByTheRotationOptionAndRestored)
{
    InitWithDisplay();
    struct Case {
        u32 rotation;
        const char* drawn;
    } cases[] = {
        {0, "viewport=0.1 0.2 0.5 0.25"},
        {1, "viewport=0.55 0.1 0.25 0.5"},
        {2, "viewport=0.4 0.55 0.5 0.25"},
        {3, "viewport=0.2 0.4 0.25 0.5"},
        {7, "viewport=0.3 0.3 0.3 0.3"},
    };
    Game* game = AddRunningGame("game");
    GamePlayer* user = game->CreatePlayer(0);
    user->SetViewport({0.1f, 0.2f, 0.5f, 0.25f});
    GFXRenderTarget* target = kernel->GetMainRenderTarget();
    for (const Case& c : cases) {
        // Set afresh to a value that none of the four rotations gives, so the checks below can
        // tell a restored viewport from one left over from drawing.
        target->SetViewport({0.3f, 0.3f, 0.3f, 0.3f});
        game->SetOption(Game::kOptionViewportRotation, c.rotation, true);
        ServiceTrace::Clear();
        kernel->Update();
        std::vector<std::string> draws = TraceStartingWith("Renderer::Render ");
        // An assertion, since the lines after it index the first draw.
        ASSERT_EQ(draws.size(), 1u) << c.rotation;
        EXPECT_NE(draws[0].find(c.drawn), std::string::npos) << draws[0];
        EXPECT_EQ(target->GetViewport().x, 0.3f);
        EXPECT_EQ(target->GetViewport().width, 0.3f);
    }
    game->Release();
}

// Replaces the kernel's own choice of users: with this hook set, only those on display 1 are
// drawn, and display 0 is left out.
bool DrawDisplayOne(u8 displayIndex, void*) { return displayIndex == 1; }

TEST_F(KernelTest, UsersAreDrawnByDisplayFilterAndState)
{
    InitWithDisplay();
    Game* game = AddRunningGame("game");
    GamePlayer* first = game->CreatePlayer(0);
    GamePlayer* second = game->CreatePlayer(1);
    second->SetDisplay(1);
    Scene* scene = CORVANE_NEW(Scene, MemoryCategory::None);
    scene->SetName("level");
    // The scene holds a reference on its active camera: the cameras are real objects.
    Object* camera0 = kernel->GetObjectFactory()->CreateObject(ObjectType::kCamera, 0);
    Object* camera1 = kernel->GetObjectFactory()->CreateObject(ObjectType::kCamera, 0);
    first->SetScene(scene);
    first->SetCameraObject(camera0);
    second->SetScene(scene);
    second->SetActiveCamera(camera1);
    game->RebuildLocalUserLists();

    kernel->Update();
    EXPECT_EQ(TraceStartingWith("Renderer::Render ").size(), 1u) << "display 1 needs a filter";
    EXPECT_EQ(scene->GetActiveCamera(), camera0);
    // Both users' cameras are terrain focus objects, although only the first user was drawn. The
    // count is asserted because the next line reads the second entry.
    ASSERT_EQ(scene->GetTerrainFocusObjects().GetCount(), 2u);
    EXPECT_EQ(scene->GetTerrainFocusObjects()[1], camera1);

    kernel->SetDisplayFilterHook(&DrawDisplayOne, nullptr);
    kernel->Update();
    EXPECT_EQ(TraceStartingWith("GamePlayer::ApplyActiveCameraToScene"),
              std::vector<std::string>{"GamePlayer::ApplyActiveCameraToScene 1"});
    EXPECT_EQ(scene->GetActiveCamera(), camera1);

    // Without its flags the second user is not drawn even though the filter accepts its display,
    // and the filter still refuses the first, so nothing is left to draw.
    second->SetFlags(0);
    kernel->Update();
    EXPECT_TRUE(TraceStartingWith("Renderer::Render ").empty());
    kernel->SetDisplayFilterHook(nullptr, nullptr);

    // The filter is gone, so the first user on display 0 would be drawn again; its zero width is
    // now the only reason it is not.
    first->SetViewport({0.0f, 0.0f, 0.0f, 1.0f});
    kernel->Update();
    EXPECT_TRUE(TraceStartingWith("Renderer::Render ").empty()) << "an empty viewport is skipped";

    game->Release();
    scene->Release();
    camera0->Release();
    camera1->Release();
}

// The kernel calls the filter while it draws, so an exception from here surfaces in the middle of
// a frame, as one from the graphics driver would.
bool ThrowingFilter(u8, void*) { throw std::runtime_error("driver fault"); }

TEST_F(KernelTest, ExceptionWhileDrawingLowersQualityAndEndsTheFrame)
{
    InitWithDisplay();
    Game* game = AddRunningGame("game");
    game->CreatePlayer(0);
    // Raised first, so that the zero switches checked below show a drop made by the failed frame.
    kernel->GetGFXDevice()->ApplyShadersQuality(2);
    kernel->SetDisplayFilterHook(&ThrowingFilter, nullptr);
    kernel->Update();
    kernel->SetDisplayFilterHook(nullptr, nullptr);

    EXPECT_TRUE(kernel->HasRenderFailed());
    EXPECT_TRUE(log.Contains("Unhandled exception during render... please update your drivers."));
    EXPECT_EQ(kernel->GetGFXDevice()->GetShaderQualitySwitch(0), 0);
    EXPECT_EQ(kernel->GetGFXDevice()->GetShaderQualitySwitch(1), 0);
    EXPECT_FALSE(kernel->GetRenderer()->GetShadowManager().IsEnabled());
    std::vector<std::string> trace = TakeTrace();
    ASSERT_GE(trace.size(), 2u);
    // The trace still holds the setup calls, so only its end is compared. In a full frame this
    // notification comes before the drawing, with the target's finish and another notification
    // after it; here the exception skips those, yet EndFrame still closes the frame and the
    // current game is cleared.
    EXPECT_EQ(trace[trace.size() - 2], "Game::NotifyNativePlugins 0x7d99beb9");
    EXPECT_EQ(trace.back(), "GFXDevice::EndFrame");
    EXPECT_EQ(kernel->GetCurrentGame(), nullptr);

    // The failure flag describes the latest frame only: with the throwing filter removed, one good
    // frame resets it.
    kernel->Update();
    EXPECT_FALSE(kernel->HasRenderFailed());
    game->Release();
}

TEST_F(KernelTest, RenderingDisabledOptionDrawsNoUser)
{
    InitWithDisplay();
    Game* game = AddRunningGame("game");
    game->CreatePlayer(0);
    game->SetOption(Game::kOptionRenderingEnabled, 0, true);
    kernel->Update();
    std::vector<std::string> trace = TakeTrace();
    // The trace is taken once because two things are checked in it. Not even the null scene that a
    // game without users gets may be drawn, while the frame is still begun and ended.
    for (const std::string& call : trace)
        EXPECT_EQ(call.find("Renderer::Render "), std::string::npos) << call;
    EXPECT_EQ(trace.back(), "GFXDevice::EndFrame");
    game->Release();
}

} // namespace
