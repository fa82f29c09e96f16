/*
 * Runs Lua snippets that call the application package and checks the text they return against the
 * state of the Game, its players and scenes. Run passes a snippet to the onRun handler of a model
 * attached to user 0; the handler compiles and calls it and leaves the first result in a global
 * that Run reads back. The model must name the package's functions before it is attached, which a
 * generated function does. Scenes are saved under a temporary data folder so that entering one can
 * load it. The last test calls the C++ functions directly through a frame that records their
 * results.
 */
#include "AIRuntimeTestsSupport.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"

#include <filesystem>
#include <unistd.h>

using namespace Corvane::EngineCore;
using namespace AIRuntimeTestsSupport;

namespace {

// A call with no arguments that writes down what the function pushes.
class RecordingFrame final : public ScriptFrame {
public:
    // The reading half answers as a call without arguments would: no count, no kind, and zero,
    // false or null for a value.
    u32 GetArgumentCount() const override { return 0; }
    ValueKind GetKind(u32) const override { return kNone; }
    bool IsNumber(u32) const override { return false; }
    bool IsString(u32) const override { return false; }
    f32 ReadNumber(u32) const override { return 0.0f; }
    bool ReadBoolean(u32) const override { return false; }
    const char* ReadString(u32, u32& length) const override
    {
        length = 0;
        return nullptr;
    }
    u32 ReadHandle(u32) const override { return 0; }

    void PushNil() override { Record("nil"); }
    // The fraction is dropped, so 1.5 would be recorded as "n:1"; the expected values here are
    // whole numbers.
    void PushNumber(f32 value) override { Record("n:" + std::to_string(static_cast<int>(value))); }
    // The given length decides, not a terminator. An empty string is recorded as "s:", which keeps
    // it apart from nil.
    void PushString(const char* text, u32 length) override { Record("s:" + std::string(text, length)); }
    void PushBoolean(bool value) override { Record(value ? "b:1" : "b:0"); }
    void PushHandle(u32 handle) override { Record("h:" + std::to_string(handle)); }

    std::string results;
    int pushes = 0;

private:
    void Record(const std::string& value)
    {
        // A comma goes before each result except the first: nil followed by the number 2 gives
        // "nil,n:2".
        results += (pushes++ > 0 ? "," : "") + value;
    }
};

// Held outside the fixture because the message callback captures nothing; the fixture clears it
// before each test.
std::vector<std::string>& Messages()
{
    static std::vector<std::string> messages;
    return messages;
}

// The current user (ID 0, the game's main user) runs a model whose handler evaluates Lua code
// and keeps what it returns as text; scenes are saved to and loaded from a temporary data folder.
class ApplicationPackageTest : public GameTest {
protected:
    void SetUp() override
    {
        folder = (std::filesystem::temp_directory_path() / ("corvane-application-" + std::to_string(getpid()))).string() + "/";
        // Files left by an earlier run that stopped halfway are removed first, so that scenes
        // expected to be missing really are.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "Scenes");
        Kernel::GetInstance()->Init(1);
        Kernel::GetInstance()->SetDataFolder(folder.c_str());
        // The base fixture creates the game, so the kernel is initialised and knows the data
        // folder before this call.
        GameTest::SetUp();
        Messages().clear();
        Log::SetMessageCallback([](u32, const char* text) { Messages().emplace_back(text); });

        AIVariable number;
        number.SetNumberValue(2.0f);
        AIVariable text;
        text.SetStringValue(String("a"));
        AIVariable object;
        object.SetType(AIVariable::kTypeObject);
        // The template values also declare the types that scripts must respect later: a number, a
        // text and an object reference that is still empty.
        hero.Variable("nLives", number).Variable("sName", text).Variable("hTarget", object);
        // The extra parentheses around the call cut its results to exactly one. Code that returns
        // nothing thus yields "nil", where tostring without an argument would raise an error.
        hero.Handler("onRun", "function Hero.onRun(code) result = tostring((loadstring(code)())) end", AIHandler::kFlagCustom);
        hero.State("Idle", "", "", "");
        hero.Function("mention", MentionPackage());
        user = game->CreatePlayer(0);
        // The model is complete by now: variables, handler, state and function are all in place
        // before the instance is made from it.
        instance = user->GetAIController().AddAIModel(hero.Get());
    }
    // Undoes SetUp from the inside out: the game goes first, then the kernel it lives in, and last
    // the folder. The user and instance pointers are not valid after the base TearDown.
    void TearDown() override
    {
        Log::SetMessageCallback(nullptr);
        GameTest::TearDown();
        Kernel::GetInstance()->Shutdown();
        Kernel::GetInstance()->SetDataFolder("");
        std::filesystem::remove_all(folder);
    }

    // The runtime publishes the rows a model's code names: this function names them all.
    static std::string MentionPackage()
    {
        const AIScriptAPI_Application& package = AIScriptAPI_Application::GetInstance();
        // Functions are named without being called, as in "return
        // {application.getUser,application.getUserAt,} end". Lua accepts the trailing comma, so
        // the loop needs no special case for the last name.
        std::string source = "function Hero.mention() return {";
        for (u32 group : {ScriptAPIPackage::kGroupPublic, ScriptAPIPackage::kGroupDeprecated})
            for (u32 i = 0; i < package.GetFunctionCount(group); ++i)
                source += std::string("application.") + package.GetFunctionAt(group, i)->name + ",";
        return source + "} end";
    }

    // The result is whatever tostring makes of the first returned value: "true" for a boolean, "5"
    // for the number 5, "nil" for no value. The global is overwritten by each run, so it must be
    // read before the next one.
    std::string Run(const std::string& code)
    {
        AIVariable argument;
        argument.SetStringValue(String(code.c_str()));
        EXPECT_EQ(instance->CallHandler("onRun", 1, &argument), 0u) << code;
        return Global("result");
    }

    // A scene of the game file, saved so that loading it finds its file.
    Scene* SavedScene(const char* name)
    {
        Scene* scene = game->CreateScene(String(name), 0, String());
        EXPECT_NE(scene, nullptr);
        // The file has to exist because the tests enter scenes by name and expect the load to
        // succeed. The game owns the scene, so callers do not release what they get.
        EXPECT_TRUE(scene->Save(String()));
        return scene;
    }

    Scene* SceneNamed(const char* name) const
    {
        // An entry may have no scene object, so the pointer is tested before the name is read.
        for (const Game::SceneRef& entry : game->GetScenes().GetValues())
            if (entry.scene != nullptr && entry.scene->GetName() == name)
                return entry.scene;
        return nullptr;
    }

    std::string folder;
    ModelMaker hero{"Hero"};
    GamePlayer* user = nullptr;
    AIInstance* instance = nullptr;
};

// Users 0, 7 and 4 are created in that order and listed as 0, 4, 7. Index 2 is therefore user 7,
// and index 3 is past the end. getUserAt takes a position, getUser an ID.
TEST_F(ApplicationPackageTest, UsersAreListedInAscendingIDOrder)
{
    game->CreatePlayer(7);
    GamePlayer* remote = game->CreatePlayer(4);
    remote->SetLocal(false);
    EXPECT_EQ(Run("return application.getUserCount()"), "3");
    EXPECT_EQ(Run("return type(application.getUserAt(2))"), "userdata");
    EXPECT_EQ(Run("return application.getUserAt(3)"), "nil");
    EXPECT_EQ(Run("return application.getUser(5)"), "nil");
    EXPECT_EQ(Run("return type(application.getUser(7))"), "userdata");

    // Neither the current user nor a remote user can be destroyed from a script.
    Run("application.destroyUser(application.getCurrentUser())");
    Run("application.destroyUser(application.getUser(4))");
    EXPECT_EQ(Run("return application.getUserCount()"), "3");
    // User 7 is local and not the current one, so this call succeeds where the two before it were
    // ignored.
    Run("application.destroyUser(application.getUserAt(2))");
    EXPECT_EQ(game->FindPlayer(7), nullptr);
    EXPECT_EQ(Run("return application.getUserCount()"), "2");

    Run("application.createUser()");
    // With users 0 and 4 left, the new one gets ID 2, which is neither the lowest free ID, 1, nor
    // one past the highest, 5.
    EXPECT_NE(game->FindPlayer(2), nullptr);
}

// A value is converted when it fits the declared type: the text '5' becomes a number and the
// number 12 a text. A boolean for a number is refused, and so is a user handle for an object
// reference, while nil is accepted there. Names of models and variables are matched by case, so
// 'hero' finds nothing.
TEST_F(ApplicationPackageTest, CurrentUserAIVariablesFollowTheirDeclaredTypes)
{
    struct Case {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return application.getCurrentUserAIVariable('Hero', 'nLives')", "2"},
        {"return application.setCurrentUserAIVariable('Hero', 'nLives', '5')", "true"},
        {"return application.getCurrentUserAIVariable('Hero', 'nLives')", "5"},
        {"return application.setCurrentUserAIVariable('Hero', 'nLives', true)", "false"},
        {"return application.setCurrentUserAIVariable('Hero', 'sName', 12)", "true"},
        {"return application.getCurrentUserAIVariable('Hero', 'sName')", "12"},
        {"return application.setCurrentUserAIVariable('Hero', 'hTarget', nil)", "true"},
        {"return application.setCurrentUserAIVariable('Hero', 'hTarget', application.getCurrentUser())", "false"},
        {"return application.getCurrentUserAIVariable('hero', 'nLives')", "nil"},
        {"return application.getCurrentUserAIVariable('Hero', 'missing')", "nil"},
        {"return application.setCurrentUserAIVariable('Other', 'nLives', 1)", "false"},
        {"return application.getCurrentUserAIState('Hero')", ""},
    };
    // The order of the cases matters, as some read what an earlier one wrote: the third expects
    // the 5 set by the second.
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
    // Seen from C++ the member holds the number 5, not the text the script passed.
    EXPECT_EQ(instance->FindMember("nLives")->GetNumberValue(), 5.0f);
    // Index 0 is "Idle", the model's one state. Before this call the instance is in no state and
    // the name is empty.
    instance->SetCurrentState(0);
    EXPECT_EQ(Run("return application.getCurrentUserAIState('Hero')"), "Idle");
}

TEST_F(ApplicationPackageTest, ChangingTheCurrentUserScene)
{
    Scene* arena = SavedScene("Arena");
    SavedScene("Garden");
    // No such scene while in no scene: nothing to change.
    Run("return 0");
    Messages().clear();
    // The outcome is judged by whether the user ends up without a scene: it already was, so this
    // is a success and nothing is logged.
    EXPECT_EQ(Run("return application.setCurrentUserScene('Nowhere')"), "true");
    EXPECT_EQ(Messages(), std::vector<std::string>());

    EXPECT_EQ(Run("return application.setCurrentUserScene('Arena')"), "true");
    EXPECT_EQ(user->GetScene(), arena);
    EXPECT_EQ(Run("return application.getCurrentUserSceneName()"), "Arena");
    EXPECT_EQ(Run("return type(application.getCurrentUserScene())"), "userdata");
    // Entering or preloading the scene the user is already in succeeds without doing anything, so
    // the preloading status stays at -1.
    EXPECT_EQ(Run("return application.setCurrentUserScene('Arena')"), "true");
    EXPECT_EQ(Run("return application.startCurrentUserScenePreloading('Arena')"), "true");
    EXPECT_EQ(Run("return application.getCurrentUserScenePreloadingStatus()"), "-1");

    EXPECT_EQ(Run("return application.setCurrentUserScene('Garden')"), "true");
    EXPECT_EQ(Run("return application.getCurrentUserSceneName()"), "Garden");
    // Arena is not unloaded on the spot: leaving it puts it in the game's list of scenes to
    // unload.
    EXPECT_EQ(game->GetScenesToUnload().GetCount(), 1u);

    // A missing scene takes the user out of the one it is in.
    Messages().clear();
    // The same call returned true earlier, when the user was in no scene. Now there is one to
    // leave, and the call leaves it although it returns false.
    EXPECT_EQ(Run("return application.setCurrentUserScene('Nowhere')"), "false");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Changing current user scene to : 'Nowhere'"}));
    EXPECT_EQ(user->GetScene(), nullptr);
    EXPECT_EQ(Run("return application.getCurrentUserScene()"), "nil");
    // Without a scene the name is an empty string, while the scene itself is nil.
    EXPECT_EQ(Run("return application.getCurrentUserSceneName()"), "");
}

TEST_F(ApplicationPackageTest, PreloadingAnotherSceneThenEnteringIt)
{
    SavedScene("Arena");
    Scene* garden = SavedScene("Garden");
    Run("application.setCurrentUserScene('Arena')");
    EXPECT_EQ(Run("return application.startCurrentUserScenePreloading('Nowhere')"), "false");
    // Only a script table supplies extra names: a user handle in its place is ignored.
    Messages().clear();
    // The ignored second argument does not make the call fail; the preloading starts as if no
    // extra names had been given.
    EXPECT_EQ(Run("return application.startCurrentUserScenePreloading('Garden', application.getCurrentUser(), 1000)"), "true");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Preloading current user scene : 'Garden'"}));
    EXPECT_EQ(user->GetPreloadingScene(), garden);
    // Any value but -1 means that a preloading is under way; its progress is not pinned down here.
    EXPECT_NE(Run("return application.getCurrentUserScenePreloadingStatus()"), "-1");
    EXPECT_EQ(Run("return application.setCurrentUserScene('Garden')"), "true");
    EXPECT_EQ(user->GetScene(), garden);
    // Entering the preloaded scene uses up the preloading, so the status goes back to -1.
    EXPECT_EQ(Run("return application.getCurrentUserScenePreloadingStatus()"), "-1");
}

TEST_F(ApplicationPackageTest, RuntimeScenesAreCreatedOnceAndDestroyedWhenUnused)
{
    // The second call finds the name taken, returns false and leaves the first scene as it was.
    EXPECT_EQ(Run("return application.createRuntimeScene('Lobby')"), "true");
    EXPECT_EQ(Run("return application.createRuntimeScene('Lobby')"), "false");
    SavedScene("Arena");
    Run("application.destroyRuntimeScene('Arena')");
    Run("application.destroyRuntimeScene('Missing')");
    // Two copies of one warning: a scene that exists but is not a runtime scene is reported the
    // same way as one that does not exist.
    EXPECT_EQ(Warnings(), (std::vector<std::string>(2, "application.destroyRuntimeScene : scene not found or not runtime")));

    Scene* lobby = SceneNamed("Lobby");
    ASSERT_NE(lobby, nullptr);
    // Lobby was never saved, so there is no file to load it from. Marking it as loaded lets the
    // user enter it.
    lobby->SetFlags(Scene::kFlagLoaded, true);
    Run("application.setCurrentUserScene('Lobby')");
    ASSERT_EQ(user->GetScene(), lobby);
    Run("application.destroyRuntimeScene('Lobby')");
    EXPECT_EQ(Warnings().back(), "application.destroyRuntimeScene : cannot destroy a scene while it is in use");
    // The user is taken out from C++, after which nothing uses the scene and the same script call
    // destroys it.
    user->SetScene(nullptr);
    Run("application.destroyRuntimeScene('Lobby')");
    // The one entry left is Arena.
    EXPECT_EQ(game->GetScenes().GetCount(), 1u);
}

TEST_F(ApplicationPackageTest, SceneNamesWithFoldersAreRegisteredOnFirstUse)
{
    // No file was saved under this name, so the change fails, but the name's folder part is enough
    // to register an entry of the path kind.
    EXPECT_EQ(Run("return application.setCurrentUserScene('Levels/One')"), "false");
    ASSERT_EQ(game->GetScenes().GetCount(), 1u);
    EXPECT_EQ(game->GetScenes().GetValueAt(0).kind, Game::kSceneKindPath);
    EXPECT_EQ(user->GetScene(), nullptr);
    Run("application.destroyRuntimeScene('Levels/One')");
    // An entry registered by path may be destroyed like a runtime scene, where an ordinary saved
    // scene such as Arena is refused.
    EXPECT_EQ(game->GetScenes().GetCount(), 0u);
}

TEST_F(ApplicationPackageTest, CamerasTaggedObjectsAndWrongHandleKinds)
{
    Scene* arena = SavedScene("Arena");
    Run("application.setCurrentUserScene('Arena')");
    Object* camera = Kernel::GetInstance()->GetObjectFactory()->CreateObject(ObjectType::kCamera, 0);
    Object* rock = Kernel::GetInstance()->GetObjectFactory()->CreateObject(ObjectType::kDummy, 0);
    ASSERT_TRUE(arena->AddObject(camera));
    ASSERT_TRUE(arena->AddObject(rock));
    // The IDs are read after AddObject, so the tags refer to the objects as the scene knows them.
    arena->SetObjectTag("Eye", camera->GetID());
    arena->SetObjectTag("Rock", rock->GetID());

    // A handle to an object that is not a camera is ignored, and the user's camera does not become
    // the rock.
    Run("application.setCurrentUserActiveCamera(application.getCurrentUserSceneTaggedObject('Rock'))");
    EXPECT_NE(user->GetActiveCamera(), rock);
    Run("application.setCurrentUserActiveCamera(application.getCurrentUser())");
    Run("application.setCurrentUserActiveCamera(application.getCurrentUserSceneTaggedObject('Eye'))");
    EXPECT_EQ(user->GetActiveCamera(), camera);
    EXPECT_EQ(Run("return type(application.getCurrentUserActiveCamera())"), "userdata");
    Run("application.resetCurrentUserActiveCamera()");
    EXPECT_EQ(user->GetActiveCamera(), nullptr);
    EXPECT_EQ(Run("return application.getCurrentUserActiveCamera()"), "nil");
    // Tags are matched by case: 'Eye' was set, 'eye' finds nothing.
    EXPECT_EQ(Run("return application.getCurrentUserSceneTaggedObject('eye')"), "nil");

    // The audio listener may be any object, so the rock that was no use as a camera is accepted
    // here.
    EXPECT_EQ(Run("return application.setAudioListenerObject(application.getCurrentUserSceneTaggedObject('Rock'))"), "true");
    EXPECT_EQ(game->GetAudioListenerObject(), rock);
    // A user handle names no object, and the effect is to clear the listener, not to keep the
    // rock.
    Run("application.setAudioListenerObject(application.getCurrentUser())");
    EXPECT_EQ(game->GetAudioListenerObject(), nullptr);

    // Handles of the wrong kind, numbers and nil name no user.
    Run("application.destroyUser(application.getCurrentUserSceneTaggedObject('Rock'))");
    Run("application.destroyUser(1)");
    EXPECT_EQ(Run("return application.getUserCount()"), "1");
    // These give back the references the test got from CreateObject.
    camera->Release();
    rock->Release();
}

// Every function called with no current game gives its empty result.
TEST_F(ApplicationPackageTest, EmptyResultsWithoutAGame)
{
    // The kernel holds the one reference to this game, so without another it would be destroyed on
    // the next line and could not be made current again.
    game->AddRef();
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    // Expected texts are in the form RecordingFrame writes. The aspect ratio falls back to 1, not
    // 0, and the last two functions push nothing, which leaves an empty record.
    struct Case {
        ScriptAPIFunction::Body body;
        const char* expected;
    } cases[] = {
        {&AIScriptAPI_Application::GetName, "s:"},
        {&AIScriptAPI_Application::GetPackDirectory, "s:"},
        {&AIScriptAPI_Application::GetUserCount, "n:0"},
        {&AIScriptAPI_Application::GetUserAt, "nil"},
        {&AIScriptAPI_Application::GetCurrentUser, "nil"},
        {&AIScriptAPI_Application::CreateUser, "nil"},
        {&AIScriptAPI_Application::CreateRuntimeScene, "b:0"},
        {&AIScriptAPI_Application::GetCurrentUserSceneName, "s:"},
        {&AIScriptAPI_Application::SetCurrentUserScene, "b:0"},
        {&AIScriptAPI_Application::StartCurrentUserScenePreloading, "b:0"},
        {&AIScriptAPI_Application::GetCurrentUserAIVariable, "nil"},
        {&AIScriptAPI_Application::SetCurrentUserAIVariable, "b:0"},
        {&AIScriptAPI_Application::GetCurrentUserAIState, "s:"},
        {&AIScriptAPI_Application::GetCurrentUserViewportAspectRatio, "n:1"},
        {&AIScriptAPI_Application::IsOverlayMoviePlaying, "b:0"},
        {&AIScriptAPI_Application::GetAudioListenerObject, "nil"},
        {&AIScriptAPI_Application::DestroyRuntimeScene, ""},
        {&AIScriptAPI_Application::FlushAIEvents, ""},
    };
    for (const Case& c : cases) {
        RecordingFrame frame;
        // A body returns how many results it pushed, as Lua expects of its C functions; a wrong
        // count would make the caller see too few or too many values.
        EXPECT_EQ(c.body(frame), frame.pushes) << c.expected;
        EXPECT_EQ(frame.results, c.expected);
    }
    // The game is current again before the extra reference is dropped, so TearDown finds the same
    // ownership as after any other test.
    Kernel::GetInstance()->SetCurrentGame(game);
    game->Release();
}

} // namespace
