/*
 * Gives scripts access to the running game as a whole: its users and scenes, the current user's
 * AI, cameras and environment, loaded resources, frame time, options and life cycle. Functions
 * look up the game, the current user and the AI runtime again through the kernel on each call and
 * hold no pointers between calls. Arguments are read from the frame by position starting at 1, and
 * the returned int is the number of results pushed, so a path that pushes must return 1. When the
 * game or user is missing, getters push an empty value and setters do nothing. Engine objects
 * cross over as handles, made by PushNew and turned back by Resolve, both of which need the AI
 * runtime.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPIBuildFullResourceName.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/NativeScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptUserAccess.h"
#include "EngineCore/HighLevel/AI/API/ScriptVariableAccess.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/System/System.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(application, CORVANE_SCRIPT_PACKAGE_APPLICATION)

Game* CurrentGame() { return Kernel::GetInstance()->GetCurrentGame(); }

// Null without a game as well as for a game without a runtime, so callers need one test for both.
AIRuntime* CurrentRuntime()
{
    Game* game = CurrentGame();
    return game != nullptr ? game->FindAIRuntime() : nullptr;
}

// Found again by the main user ID on every call: users come and go between calls.
GamePlayer* CurrentUser()
{
    Game* game = CurrentGame();
    return game != nullptr ? game->FindPlayer(game->GetMainUserID()) : nullptr;
}

// Exactly one value is pushed on either path, so callers can return 1 without looking. They also
// pass null targets straight through, for instance for a user that is in no scene, so
// ScriptHandles::PushNew has to accept null.
void PushNew(ScriptFrame& frame, u32 kind, void* target)
{
    AIRuntime* runtime = CurrentRuntime();
    if (runtime == nullptr)
        frame.PushNil();
    else
        ScriptHandles::PushNew(frame, *runtime, kind, target);
}

// The result is untyped, so the caller's cast must match the kind it asked for: GamePlayer for
// kHandleUser and Object for kHandleObject. Without a runtime it is null, like a missing target.
void* Resolve(const ScriptFrame& frame, u32 position, u32 kind)
{
    AIRuntime* runtime = CurrentRuntime();
    return runtime != nullptr ? ScriptHandles::ResolvePointer(frame, position, *runtime, kind) : nullptr;
}

void PushText(ScriptFrame& frame, const String& text) { frame.PushString(text.GetBuffer(), text.GetCharacterCount()); }

// The game's scenes are keyed by the CRC-32 of their names.
const Game::SceneRef* FindScene(const Game& game, const String& name)
{
    // The key is taken over the characters exactly as given. Nothing here changes case or
    // completes the name, so callers that accept short names must build the full name first.
    const u32 key = Crc32::Compute(name.GetCharacterCount(), name.GetBuffer(), 0);
    u32 index;
    // The index is used just when the search succeeds. The result points into the game's scene
    // table, so do not keep it across a call that adds or removes scenes.
    return game.GetScenes().SearchIndex(key, index) ? &game.GetScenes().GetValueAt(index) : nullptr;
}

// The model whose script is making the call, used to complete resource names. It is null when no
// instance is running, and the name builder is then called with null.
const AIModel* RunningModel()
{
    const AIInstance* instance = AIInstance::GetRunningInstance();
    return instance != nullptr ? instance->GetModel() : nullptr;
}

// The scene a user is sent to or preloads: a name with "/" registers its scene on first use.
const Game::SceneRef* FindTargetScene(Game& game, const String& name)
{
    // The result of CreateScene is not looked at: the lookup that follows decides, so a failed
    // registration comes back as null. A name without "/" is looked up and never registered here.
    if (name.FindFirst("/") != kInvalidIndex)
        game.CreateScene(name, Game::kSceneKindPath, String());
    return FindScene(game, name);
}

// The user's first instance of the model with exactly that short name.
AIInstance* FindUserInstance(GamePlayer& user, const String& modelName)
{
    AIController* controller = user.FindAIController();
    if (controller == nullptr)
        return nullptr;
    // Instances are checked in the controller's order and the first match wins, so a second
    // instance of the same model cannot be reached by name. Empty slots and instances without a
    // model are skipped.
    for (u32 i = 0; i < controller->GetInstanceCount(); ++i) {
        AIInstance* instance = controller->GetInstanceAt(i);
        if (instance != nullptr && instance->GetModel() != nullptr && instance->GetModel()->GetShortName() == modelName)
            return instance;
    }
    return nullptr;
}

// Argument 1 is the model's short name and argument 2 the variable. Null covers a missing user, a
// missing instance and a missing variable alike.
AIVariable* FindCurrentUserVariable(const ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    AIInstance* instance = user != nullptr ? FindUserInstance(*user, frame.ReadText(1)) : nullptr;
    // The temporary text lives until the end of this statement, so its buffer stays valid for the
    // whole FindMember call.
    return instance != nullptr ? instance->FindMember(frame.ReadText(2).GetBuffer()) : nullptr;
}

// Scripts give the size of the upright picture; the frame is read before it is turned.
bool SaveScreenshotFromScript(const ScriptFrame& frame, bool toCache)
{
    Game* game = CurrentGame();
    GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    if (game == nullptr || device == nullptr)
        return false;
    // A missing argument, zero, a negative number, NaN and anything from 65536 up become 0; 1279.9
    // becomes 1279. The range is tested before the cast because converting a float that does not
    // fit is undefined.
    auto side = [&frame](u32 position) {
        const f32 value = frame.GetArgumentCount() >= position ? frame.ReadNumber(position) : 0.0f;
        return value > 0.0f && value < 65536.0f ? static_cast<u32>(value) : 0u;
    };
    u32 width = side(2), height = side(3);
    const i32 rotation = device->GetViewportRotation();
    // A display turned by a quarter has its sides exchanged: a script asking for 320 by 480 makes
    // the game read 480 by 320. Other rotations leave the sides as they are.
    if (rotation == 90 || rotation == -90)
        std::swap(width, height);
    return game->SaveScreenshot(frame.ReadText(1), toCache, width, height);
}

// Types the resource tables have a slot for; any other type is refused before it indexes them.
bool IsResourceTypeInRange(u32 type) { return type >= ResourceType::kFirst && type <= ResourceType::kLast; }

// Option IDs the game's table has a slot for.
bool IsOptionInRange(u32 id) { return id < Game::kOptionCount; }

// A setting's number: a boolean gives 0 or 1, a number its value, anything else 0.
f32 ReadOptionValue(const ScriptFrame& frame, u32 position)
{
    // The kind is looked at first, so a text is not read as a number, whatever it holds.
    switch (frame.GetKind(position)) {
    case ScriptFrame::kBoolean: return frame.ReadBoolean(position) ? 1.0f : 0.0f;
    case ScriptFrame::kNumber: return frame.ReadNumber(position);
    default: return 0.0f;
    }
}

// Truncation toward zero that saturates at the integer's ends (NaN gives 0).
i32 TruncateSigned(f32 value)
{
    // NaN has to leave first, since neither range test below catches it.
    if (!(value == value))
        return 0;
    // The limit rounds to 2147483648 as a float, so the cast sees smaller values only.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<i32>(value);
}

u32 TruncateUnsigned(f32 value)
{
    // Written as a negated test so that NaN lands here together with zero and negative numbers: -1
    // gives 0, not a large unsigned value.
    if (!(value > 0.0f))
        return 0;
    // The limit becomes 4294967296 as a float, the first value that does not fit. Anything below
    // is cut toward zero, so 2.9 gives 2.
    return value >= 4294967295.0f ? 4294967295u : static_cast<u32>(value);
}

bool FileInPacks(const String& path)
{
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    return files != nullptr && files->FileExistsInPacks(path) != 0;
}

// The folder part (with its "/") and the file part of a name.
void SplitName(const String& name, String& folder, String& file)
{
    // When the split fails, both outputs are set again, so callers do not depend on what the
    // failed call left in them. The whole name is then the file part and the folder is empty.
    if (!name.SplitPath(folder, file, false)) {
        folder = String();
        file = name;
    }
}

// What the viewport functions read from the main render target and the graphics device; all
// zero without a main target.
struct ViewportSize {
    u32 surfaceWidth = 0;
    u32 surfaceHeight = 0;
    // The share of the surface that the view covers: 0.5 on a surface 1920 wide is a view 960
    // wide.
    f32 fractionX = 0.0f;
    f32 fractionY = 0.0f;
    // Starts at 1, not 0, because the aspect ratio is multiplied by it when there is no device to
    // ask.
    f32 pixelAspectRatio = 1.0f;
    i32 rotation = 0;
};

ViewportSize ReadViewportSize()
{
    ViewportSize size;
    GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    GFXRenderTarget* target = Kernel::GetInstance()->GetMainRenderTarget();
    // Returning the defaults leaves the surface at 0 by 0, which the aspect ratio function tests
    // for and which makes width and height come out as 0.
    if (target == nullptr)
        return size;
    size.surfaceWidth = target->GetSurfaceWidth();
    size.surfaceHeight = target->GetSurfaceHeight();
    size.fractionX = target->GetViewport().width;
    size.fractionY = target->GetViewport().height;
    // The device is optional: the size still comes from the target, with square pixels and no
    // rotation.
    if (device != nullptr) {
        size.pixelAspectRatio = device->GetInternals().fPixelAspectRatio;
        size.rotation = device->GetViewportRotation();
    }
    return size;
}

} // namespace

namespace ApplicationPackageDetail {

// Frame time settings of the current game: a getter gives `empty` without a game, a setter
// does nothing then.
int PushGameNumber(ScriptFrame& frame, f32 (Game::*getter)() const, f32 empty)
{
    // The getter is a pointer to a member function, so one body serves the frame time getters that
    // return a float.
    Game* game = CurrentGame();
    frame.PushNumber(game != nullptr ? (game->*getter)() : empty);
    return 1;
}

// Value is deduced from the setter's own parameter and picks how argument 1 is read: bool as a
// boolean, u32 as an index, anything else as a number. Changing a parameter type in Game therefore
// changes how the script's argument is read, without an edit here.
template <class Value> int CallGameSetter(ScriptFrame& frame, void (Game::*setter)(Value))
{
    if (Game* game = CurrentGame(); game != nullptr) {
        if constexpr (std::is_same_v<Value, bool>)
            (game->*setter)(frame.ReadBoolean(1));
        else if constexpr (std::is_same_v<Value, u32>)
            (game->*setter)(frame.ReadIndex(1));
        else
            (game->*setter)(frame.ReadNumber(1));
    }
    return 0;
}

// The current user and the scene the first argument names for it. Without a user, false is
// pushed as the call's result and nothing is read.
struct UserSceneTarget {
    Game* game = nullptr;
    // Not null once ReadUserSceneTarget has returned true, and the same then holds for the game.
    GamePlayer* user = nullptr;
    String name;
    // Null when the game has no scene of that name. The entry's own scene pointer can be null as
    // well, so callers test both.
    const Game::SceneRef* entry = nullptr;
};

// On false the call's result is already on the frame: the caller must return 1 at once and push
// nothing more.
bool ReadUserSceneTarget(ScriptFrame& frame, UserSceneTarget& target)
{
    target.game = CurrentGame();
    target.user = CurrentUser();
    // Testing the user is enough for the game too, because CurrentUser finds a user just through
    // an existing game. That is what allows the game to be dereferenced below.
    if (target.user == nullptr) {
        frame.PushBoolean(false);
        return false;
    }
    target.name = frame.ReadText(1);
    // This can register a scene, so even a call that ends up failing may leave a new entry in the
    // game's scene table.
    target.entry = FindTargetScene(*target.game, target.name);
    return true;
}

} // namespace ApplicationPackageDetail

using namespace ApplicationPackageDetail;

// The rows and the package name go to the base class, which is the only state this package has.
AIScriptAPI_Application::AIScriptAPI_Application() : ScriptTablePackage("application", applicationRows) {}

AIScriptAPI_Application& AIScriptAPI_Application::GetInstance()
{
    // Created on first use and shared from then on; the language guarantees a single
    // initialization.
    static AIScriptAPI_Application package;
    return package;
}

// Game identity and users -------------------------------------------------------------------

int AIScriptAPI_Application::GetName(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    PushText(frame, game != nullptr ? game->GetName() : String());
    return 1;
}

int AIScriptAPI_Application::GetUniqueIdentifier(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    PushText(frame, game != nullptr ? game->GetUniqueIdentifier() : String());
    return 1;
}

int AIScriptAPI_Application::GetPackDirectory(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    String directory = game != nullptr ? game->GetPackDirectory() : String();
    // The separators are unified before the trim, so a trailing backslash goes too: "Games\Data\"
    // becomes "Games/Data".
    directory.ReplaceChar('\\', '/');
    directory.TrimRight("/");
    PushText(frame, directory);
    return 1;
}

int AIScriptAPI_Application::FlushAIEvents(ScriptFrame& /*frame*/)
{
    Game* game = CurrentGame();
    // Both the game and its message manager may be missing; the call then has no effect and the
    // script is not told.
    if (game != nullptr && game->GetMessageManager() != nullptr)
        game->GetMessageManager()->FlushMessages();
    return 0;
}

int AIScriptAPI_Application::GetUserCount(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    frame.PushNumber(game != nullptr ? static_cast<f32>(game->GetUsers().GetCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Application::GetUserAt(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    // Positions run from 0 to GetUserCount - 1. They are places in the user table, not user IDs,
    // which GetUser takes.
    u32 index = frame.ReadIndex(1);
    if (game == nullptr || index >= game->GetUsers().GetCount())
        frame.PushNil();
    else
        PushNew(frame, AIRuntime::kHandleUser, game->GetUsers().GetValueAt(index));
    return 1;
}

int AIScriptAPI_Application::GetUser(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    f32 id = frame.ReadNumber(1);
    // The negated comparison refuses NaN along with negative numbers, and the upper limit keeps
    // the cast below defined. A fraction is dropped, so 3.7 looks for user 3. A text that looks
    // like a number is subject to IsNumber.
    if (game == nullptr || !frame.IsNumber(1) || !(id >= 0.0f) || id >= 4294967295.0f)
        frame.PushNil();
    else
        PushNew(frame, AIRuntime::kHandleUser, game->FindPlayer(static_cast<u32>(id)));
    return 1;
}

int AIScriptAPI_Application::CreateUser(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    // Without a game there is no runtime either, so PushNew answers nil.
    GamePlayer* user = game != nullptr ? game->CreatePlayer(-1, Game::kAnyRuntimeID, Game::kAnyRuntimeID) : nullptr;
    PushNew(frame, AIRuntime::kHandleUser, user);
    return 1;
}

int AIScriptAPI_Application::DestroyUser(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    auto* user = static_cast<GamePlayer*>(Resolve(frame, 1, AIRuntime::kHandleUser));
    // Two kinds of user are kept: those that are not local, and the main user, on whose ID
    // CurrentUser and most functions here depend. A refused call is silent.
    if (game != nullptr && user != nullptr && user->IsLocal() && user->GetID() != game->GetMainUserID())
        game->DestroyPlayer(user->GetID());
    return 0;
}

int AIScriptAPI_Application::GetCurrentUser(ScriptFrame& frame)
{
    PushNew(frame, AIRuntime::kHandleUser, CurrentUser());
    return 1;
}

// Scenes of the game and of the current user ------------------------------------------------

int AIScriptAPI_Application::CreateRuntimeScene(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    if (game == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    const AIModel* model = RunningModel();
    // Both names are completed with the running model, so the same short name can mean different
    // scenes for scripts of different models.
    String name = AIScriptAPIBuildFullResourceName(frame.ReadText(1), model);
    String loadName = frame.ReadText(2);
    // The second name is optional. An empty one is left empty, so that CreateScene can tell that
    // none was given.
    if (!loadName.IsEmpty())
        loadName = AIScriptAPIBuildFullResourceName(loadName, model);
    frame.PushBoolean(game->CreateScene(name, Game::kSceneKindScript, loadName) != nullptr);
    return 1;
}

int AIScriptAPI_Application::DestroyRuntimeScene(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    if (game == nullptr)
        return 0;
    String name = AIScriptAPIBuildFullResourceName(frame.ReadText(1), RunningModel());
    const Game::SceneRef* entry = FindScene(*game, name);
    // The kind is tested as a set of bits. Scenes without the runtime bit are refused even though
    // the game knows their name.
    if (entry == nullptr || (entry->kind & Game::kSceneKindRuntime) == 0) {
        LogBudget::GameWarning(LogCategory::Scripting,
                               "application.destroyRuntimeScene : scene not found or not runtime");
        return 0;
    }
    // An entry may have no scene object yet; there is then nothing that could be in use and the
    // entry goes straight to DestroyScene.
    if (entry->scene != nullptr && game->IsSceneInUse(entry->scene->GetID())) {
        LogBudget::GameWarning(LogCategory::Scripting,
                               "application.destroyRuntimeScene : cannot destroy a scene while it is in use");
        return 0;
    }
    // The entry found above must not be used after this call, which removes the scene by its full
    // name.
    game->DestroyScene(name);
    return 0;
}

int AIScriptAPI_Application::GetCurrentUserScene(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    // Null is passed for a missing user as well as for a user in no scene.
    PushNew(frame, AIRuntime::kHandleScene, user != nullptr ? user->GetScene() : nullptr);
    return 1;
}

int AIScriptAPI_Application::GetCurrentUserSceneName(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    PushText(frame, user != nullptr && user->GetScene() != nullptr ? user->GetScene()->GetName() : String());
    return 1;
}

// The user leaves its scene at once; the scene left behind is unloaded at the end of the
// frame when no local user is in it then.
int AIScriptAPI_Application::SetCurrentUserScene(ScriptFrame& frame)
{
    UserSceneTarget request;
    if (!ReadUserSceneTarget(frame, request))
        return 1;
    // Null for an unknown name, an empty name and an entry without a scene object; these cases are
    // handled alike from here on.
    Scene* target = request.entry != nullptr ? request.entry->scene : nullptr;
    Scene* current = request.user->GetScene();
    // A name that is no scene of the game is said, also for a user in no scene yet, whose call
    // changes nothing (an empty name takes the user out of its scene).
    if (target == nullptr && !request.name.IsEmpty() && LogBudget::Game().Admit(LogBudget::kQuotedBytes + 64))
        Log::ErrorF(LogCategory::Scripting, "Scene '%.*s%s' not found: the game has no scene of that name",
                    LogBudget::kQuotedBytes, request.name.GetBuffer(), LogBudget::QuoteCut(request.name.GetBuffer()));
    // Asking for the scene the user is already in succeeds without an unload or a reload. Both
    // pointers can be null, so a user in no scene also gets true when the name leads to none.
    if (target == current) {
        frame.PushBoolean(true);
        return 1;
    }
    if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 64))
        Log::MessageF(LogCategory::Scripting, "Changing current user scene to : '%.*s%s'", LogBudget::kQuotedBytes,
                      request.name.GetBuffer(), LogBudget::QuoteCut(request.name.GetBuffer()));
    // The unload is scheduled before the new scene is tried, so it also stands when the load below
    // fails.
    if (current != nullptr)
        request.game->ScheduleSceneUnload(current->GetID());
    // Load runs just for a scene that is not loaded yet, and its failure falls through to the end
    // of the function.
    if (target != nullptr && (target->IsLoaded() || target->Load(false))) {
        // The optional second argument is where the scene's terrain streams its textures from.
        const String streaming = frame.ReadText(2);
        if (!streaming.IsEmpty() && target->GetTerrain() != nullptr)
            target->GetTerrain()->SetStreamingURL(streaming);
        // The user enters after the terrain has its streaming address, so the address is in place
        // from the first moment in the scene.
        request.user->SetScene(target);
        frame.PushBoolean(true);
        return 1;
    }
    // Reached for an empty or unknown name and for a failed load. The user ends up in no scene and
    // the script gets false, even when leaving was what it asked for.
    request.user->SetScene(nullptr);
    frame.PushBoolean(false);
    return 1;
}

int AIScriptAPI_Application::GetCurrentUserSceneTaggedObject(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    Scene* scene = user != nullptr ? user->GetScene() : nullptr;
    // The tag in argument 1 is read just when there is a scene to search.
    PushNew(frame, AIRuntime::kHandleObject, scene != nullptr ? scene->GetTaggedObject(frame.ReadText(1)) : nullptr);
    return 1;
}

int AIScriptAPI_Application::StartCurrentUserScenePreloading(ScriptFrame& frame)
{
    UserSceneTarget request;
    if (!ReadUserSceneTarget(frame, request))
        return 1;
    const Game::SceneRef* entry = request.entry;
    // Nothing needs preloading in these cases. The scene the user is in answers true because it is
    // there already; a missing scene answers false.
    if (entry == nullptr || entry->scene == nullptr || entry->scene == request.user->GetScene()) {
        frame.PushBoolean(entry != nullptr && entry->scene != nullptr);
        return 1;
    }
    Array<String> extraNames;
    // Argument 2 can name further things to preload. Without it the list stays empty but is still
    // passed on.
    if (frame.GetArgumentCount() >= 2)
        ScriptUserAccess::CollectPreloadNames(frame, 2, extraNames);
    bool started =
        request.user->StartScenePreloading(entry->scene, &extraNames, ScriptUserAccess::ReadFilesPerFrame(frame, 3));
    // Logged after the attempt, so a refused preload leaves no message. Admit comes second, so
    // refused calls do not use up the log budget.
    if (started && LogBudget::Game().Admit(LogBudget::kQuotedBytes + 64))
        Log::MessageF(LogCategory::Scripting, "Preloading current user scene : '%.*s%s'", LogBudget::kQuotedBytes,
                      request.name.GetBuffer(), LogBudget::QuoteCut(request.name.GetBuffer()));
    frame.PushBoolean(started);
    return 1;
}

int AIScriptAPI_Application::GetCurrentUserScenePreloadingStatus(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    // -1 stands for a call without a user.
    frame.PushNumber(user != nullptr ? user->GetScenePreloadingStatus() : -1.0f);
    return 1;
}

// AI models of the current user -------------------------------------------------------------

int AIScriptAPI_Application::GetCurrentUserAIVariable(ScriptFrame& frame)
{
    AIVariable* variable = FindCurrentUserVariable(frame);
    AIRuntime* runtime = CurrentRuntime();
    // The runtime is needed as well as the variable, since the push works through it; nil
    // therefore does not prove that the variable is missing.
    if (variable == nullptr || runtime == nullptr)
        frame.PushNil();
    else
        ScriptVariableAccess::Push(frame, *runtime, *variable);
    return 1;
}

int AIScriptAPI_Application::SetCurrentUserAIVariable(ScriptFrame& frame)
{
    AIVariable* variable = FindCurrentUserVariable(frame);
    AIRuntime* runtime = CurrentRuntime();
    // The new value is argument 3, after the model and the variable name. Write is reached only
    // with a variable and a runtime, and its own answer decides the result otherwise.
    frame.PushBoolean(variable != nullptr && runtime != nullptr && ScriptVariableAccess::Write(frame, 3, *runtime, *variable));
    return 1;
}

int AIScriptAPI_Application::GetCurrentUserAIState(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    AIInstance* instance = user != nullptr ? FindUserInstance(*user, frame.ReadText(1)) : nullptr;
    const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
    // With no instance the state is the invalid index and the model is null, so the test below
    // takes the empty path.
    u32 state = instance != nullptr ? instance->GetCurrentState() : kInvalidIndex;
    // The model must be tested before its state table is touched. The bound also covers an
    // instance whose state number has no entry in the table.
    if (model == nullptr || state >= model->GetStates().GetCount())
        PushText(frame, String());
    else
        PushText(frame, model->GetStates().GetKeyAt(state));
    return 1;
}

// Cameras, viewport and screen capture ------------------------------------------------------

int AIScriptAPI_Application::GetCurrentUserMainCamera(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    // This is the user's own camera object, which need not be the one being looked through;
    // GetCurrentUserActiveCamera asks for the view camera.
    PushNew(frame, AIRuntime::kHandleObject, user != nullptr ? user->GetCameraObject() : nullptr);
    return 1;
}

int AIScriptAPI_Application::GetCurrentUserActiveCamera(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    PushNew(frame, AIRuntime::kHandleObject, user != nullptr ? user->GetViewCamera() : nullptr);
    return 1;
}

int AIScriptAPI_Application::SetCurrentUserActiveCamera(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    auto* camera = static_cast<Object*>(Resolve(frame, 1, AIRuntime::kHandleObject));
    // An object handle can name an object of another kind, so the camera bit is checked. On a
    // refusal the active camera stays as it was.
    if (user != nullptr && camera != nullptr && camera->HasKinds(ObjectType::kCamera))
        user->SetActiveCamera(camera);
    return 0;
}

int AIScriptAPI_Application::ResetCurrentUserActiveCamera(ScriptFrame& /*frame*/)
{
    if (GamePlayer* user = CurrentUser(); user != nullptr)
        user->SetActiveCamera(nullptr);
    return 0;
}

// The viewport is read from the graphics device's main render target: the size of the surface
// it draws on, the fraction of it the view covers, and the display rotation.
int AIScriptAPI_Application::GetCurrentUserViewportAspectRatio(ScriptFrame& frame)
{
    const ViewportSize size = ReadViewportSize();
    // Covers a missing main target too, whose size reads as 0 by 0. A neutral 1 is pushed so that
    // scripts can divide by the result.
    if (size.surfaceWidth == 0 || size.surfaceHeight == 0) {
        frame.PushNumber(1.0f);
        return 1;
    }
    const f32 width = size.fractionX * static_cast<f32>(size.surfaceWidth);
    const f32 height = size.fractionY * static_cast<f32>(size.surfaceHeight);
    // The height is a divisor, so a view of zero height gives 1 instead.
    f32 ratio = size.fractionY > 0.0f ? width / height : 1.0f;
    // Applied before the rotation is handled, so a quarter turn inverts the pixel ratio together
    // with the picture's.
    ratio *= size.pixelAspectRatio;
    // A quarter turn swaps the sides, which inverts the ratio: a full view on 1920 by 1080 gives
    // about 1.78 upright and 0.5625 turned. A ratio close to zero gives 0 to avoid the division.
    if (size.rotation == 90 || size.rotation == -90)
        ratio = std::fabs(ratio) < 0.000001f ? 0.0f : 1.0f / ratio;
    frame.PushNumber(ratio);
    return 1;
}

int AIScriptAPI_Application::GetCurrentUserViewportWidth(ScriptFrame& frame)
{
    const ViewportSize size = ReadViewportSize();
    // Width and height must use the same test. On a full 1280 by 720 surface a quarter turn gives
    // width 720 and height 1280, as the viewer sees it.
    const bool turned = size.rotation == 90 || size.rotation == -90;
    frame.PushNumber(turned ? size.fractionY * static_cast<f32>(size.surfaceHeight)
                            : size.fractionX * static_cast<f32>(size.surfaceWidth));
    return 1;
}

int AIScriptAPI_Application::GetCurrentUserViewportHeight(ScriptFrame& frame)
{
    const ViewportSize size = ReadViewportSize();
    const bool turned = size.rotation == 90 || size.rotation == -90;
    // The fraction travels with its own side of the surface: turned, it is the horizontal fraction
    // times the surface width.
    frame.PushNumber(turned ? size.fractionX * static_cast<f32>(size.surfaceWidth)
                            : size.fractionY * static_cast<f32>(size.surfaceHeight));
    return 1;
}

// The frame is written into the cache under the name and a loaded texture of that name reloaded.
int AIScriptAPI_Application::SaveCurrentUserViewportToTexture(ScriptFrame& frame)
{
    // True selects the cache as the place to write to. The script gets the game's answer, and
    // false without a game or a graphics device.
    frame.PushBoolean(SaveScreenshotFromScript(frame, true));
    return 1;
}

// Overlay movies and audio listener ---------------------------------------------------------

int AIScriptAPI_Application::PlayOverlayExternalMovie(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    frame.PushBoolean(game != nullptr && game->PlayOverlayExternalMovie(frame.ReadText(1)));
    return 1;
}

int AIScriptAPI_Application::PlayOverlayMovie(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    frame.PushBoolean(game != nullptr && game->PlayOverlayMovie(frame.ReadText(1)));
    return 1;
}

int AIScriptAPI_Application::StopOverlayMovie(ScriptFrame& /*frame*/)
{
    if (Game* game = CurrentGame(); game != nullptr)
        game->StopOverlayMovie();
    return 0;
}

int AIScriptAPI_Application::IsOverlayMoviePlaying(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    // There is no separate playing flag: a movie counts as playing while the game holds a name for
    // it.
    frame.PushBoolean(game != nullptr && !game->GetOverlayMovieName().IsEmpty());
    return 1;
}

// The row lists no result, yet scripts have always received the call's boolean.
int AIScriptAPI_Application::SetAudioListenerObject(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    if (game == nullptr)
        return 0;
    // A handle that does not resolve is passed on as null, so the game decides what that means and
    // its answer goes to the script.
    frame.PushBoolean(game->SetAudioListenerObject(static_cast<Object*>(Resolve(frame, 1, AIRuntime::kHandleObject))));
    return 1;
}

int AIScriptAPI_Application::GetAudioListenerObject(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    PushNew(frame, AIRuntime::kHandleObject, game != nullptr ? game->GetAudioListenerObject() : nullptr);
    return 1;
}

// Environment of the current user -----------------------------------------------------------

int AIScriptAPI_Application::GetCurrentUserEnvironmentVariableCount(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    // The count bounds the positions for GetCurrentUserEnvironmentVariableNameAt.
    frame.PushNumber(user != nullptr ? static_cast<f32>(user->GetEnvironment().variables.GetCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Application::GetCurrentUserEnvironmentVariableNameAt(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    if (user == nullptr)
        PushText(frame, String());
    else
        ScriptUserAccess::PushEnvironmentVariableNameAt(frame, *user, frame.ReadIndex(1));
    return 1;
}

int AIScriptAPI_Application::SetCurrentUserEnvironmentVariable(ScriptFrame& frame)
{
    if (GamePlayer* user = CurrentUser(); user != nullptr)
        ScriptUserAccess::SetEnvironmentVariable(frame, *user, 1,
                                                 "application.setCurrentUserEnvironmentVariable : invalid variable type.");
    return 0;
}

int AIScriptAPI_Application::GetCurrentUserEnvironmentVariable(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    // Nil, not an empty text, because a variable's value may have different types.
    if (user == nullptr)
        frame.PushNil();
    else
        ScriptUserAccess::PushEnvironmentVariable(frame, *user, frame.ReadText(1));
    return 1;
}

int AIScriptAPI_Application::UnsetCurrentUserEnvironmentVariable(ScriptFrame& frame)
{
    if (GamePlayer* user = CurrentUser(); user != nullptr)
        ScriptUserAccess::UnsetEnvironmentVariables(*user, frame.ReadText(1));
    return 0;
}

int AIScriptAPI_Application::ClearCurrentUserEnvironment(ScriptFrame& /*frame*/)
{
    if (GamePlayer* user = CurrentUser(); user != nullptr)
        user->ClearEnvironment();
    return 0;
}

int AIScriptAPI_Application::SaveCurrentUserEnvironment(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    // False covers both a missing user and a save that was refused.
    frame.PushBoolean(user != nullptr && user->SaveEnvironment());
    return 1;
}

int AIScriptAPI_Application::SetCurrentUserEnvironmentName(ScriptFrame& frame)
{
    if (GamePlayer* user = CurrentUser(); user != nullptr)
        user->GetEnvironment().SetText(&GamePlayer::Environment::name, frame.ReadText(1));
    return 0;
}

int AIScriptAPI_Application::GetCurrentUserEnvironmentName(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    PushText(frame, user != nullptr ? user->GetEnvironment().name : String());
    return 1;
}

int AIScriptAPI_Application::SetCurrentUserEnvironmentTitle(ScriptFrame& frame)
{
    if (GamePlayer* user = CurrentUser(); user != nullptr)
        user->GetEnvironment().SetText(&GamePlayer::Environment::title, frame.ReadText(1));
    return 0;
}

int AIScriptAPI_Application::SetCurrentUserEnvironmentDescription(ScriptFrame& frame)
{
    if (GamePlayer* user = CurrentUser(); user != nullptr)
        user->GetEnvironment().SetText(&GamePlayer::Environment::description, frame.ReadText(1));
    return 0;
}

int AIScriptAPI_Application::LoadCurrentUserEnvironment(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    frame.PushBoolean(user != nullptr && user->LoadEnvironment(frame.ReadText(1)));
    return 1;
}

int AIScriptAPI_Application::GetCurrentUserEnvironmentVariableStatus(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    // The status without a user is 1, not 0.
    frame.PushNumber(user != nullptr ? ScriptUserAccess::GetEnvironmentVariableStatus(*user, frame.ReadText(1)) : 1.0f);
    return 1;
}

int AIScriptAPI_Application::SaveCurrentUserEnvironmentVariable(ScriptFrame& frame)
{
    if (GamePlayer* user = CurrentUser(); user != nullptr)
        user->SaveEnvironmentVariable(frame.ReadText(1));
    return 0;
}

int AIScriptAPI_Application::LoadCurrentUserEnvironmentVariable(ScriptFrame& frame)
{
    if (GamePlayer* user = CurrentUser(); user != nullptr)
        user->LoadEnvironmentVariable(frame.ReadText(1));
    return 0;
}

int AIScriptAPI_Application::SetCurrentUserEnvironmentURL(ScriptFrame& frame)
{
    // The address is held by the game, not by the user, so it can be set and read while there is
    // no current user.
    if (Game* game = CurrentGame(); game != nullptr)
        game->SetCurrentUserEnvironmentURL(frame.ReadText(1));
    return 0;
}

int AIScriptAPI_Application::GetCurrentUserEnvironmentURL(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    PushText(frame, game != nullptr ? game->GetCurrentUserEnvironmentURL() : String());
    return 1;
}

int AIScriptAPI_Application::CheckCurrentUserEnvironmentLocalStorageDevice(ScriptFrame& frame)
{
    // The local storage functions ask the system directly and therefore work without a game or a
    // user.
    frame.PushBoolean(System::CheckLocalStorageDevice());
    return 1;
}

int AIScriptAPI_Application::CloseCurrentUserEnvironmentLocalStorageDevice(ScriptFrame& /*frame*/)
{
    System::CloseLocalStorageDevice();
    return 0;
}

int AIScriptAPI_Application::CheckCurrentUserEnvironmentLocalStorageSpace(ScriptFrame& frame)
{
    frame.PushBoolean(System::CheckLocalStorageSpace());
    return 1;
}

int AIScriptAPI_Application::CheckCurrentUserEnvironmentLocalStorageWriteAccess(ScriptFrame& frame)
{
    frame.PushBoolean(System::CheckLocalStorageWriteAccess());
    return 1;
}

int AIScriptAPI_Application::CheckCurrentUserEnvironmentLocalStorageExistence(ScriptFrame& frame)
{
    frame.PushBoolean(System::CheckLocalStorageExistence());
    return 1;
}

int AIScriptAPI_Application::CheckCurrentUserEnvironmentLocalStorageValidity(ScriptFrame& frame)
{
    frame.PushBoolean(System::CheckLocalStorageValidity());
    return 1;
}

// Models and resources -----------------------------------------------------------------------

int AIScriptAPI_Application::ForceModelToStayLoaded(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    const String name = frame.ReadText(1);
    // The emptiness test looks at the name as the script gave it, before the running model is used
    // to complete it.
    if (game != nullptr && !name.IsEmpty())
        game->ForceModelToStayLoaded(AIScriptAPIBuildFullResourceName(name, RunningModel()), frame.ReadBoolean(2));
    return 0;
}

int AIScriptAPI_Application::ForceResourceToStayLoaded(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    const u32 type = frame.ReadIndex(2);
    // The full number is tested before the cast to 8 bits, which would otherwise turn type 257
    // into type 1.
    if (game != nullptr && IsResourceTypeInRange(type))
        game->ForceResourceToStayLoaded(static_cast<u8>(type), frame.ReadText(1), frame.ReadBoolean(3));
    return 0;
}

int AIScriptAPI_Application::IsModelLoaded(ScriptFrame& frame)
{
    ObjectModelFactory* models = Kernel::GetInstance()->GetObjectModelFactory();
    // The name is looked up as given, without the running model, whereas ForceModelToStayLoaded
    // completes it. The two calls can therefore need different spellings for one model.
    frame.PushBoolean(models != nullptr && models->FindObjectModel(frame.ReadText(1), String()) != nullptr);
    return 1;
}

int AIScriptAPI_Application::IsResourceLoaded(ScriptFrame& frame)
{
    ResourceFactory* resources = Kernel::GetInstance()->GetResourceFactory();
    const u32 type = frame.ReadIndex(2);
    // The range test comes before the lookup because the type is used as a table index there. The
    // data profile is part of the question, so the answer can change when the profile does.
    frame.PushBoolean(resources != nullptr && IsResourceTypeInRange(type) &&
                      resources->IsResourceLoaded(type, frame.ReadText(1), Kernel::GetInstance()->GetDataProfileName()));
    return 1;
}

int AIScriptAPI_Application::IsModelReferenced(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    ObjectModelFactory* models = Kernel::GetInstance()->GetObjectModelFactory();
    const String name = frame.ReadText(1);
    // The game's own references are asked first, and a hit there needs no file. Otherwise the
    // model counts as referenced when its file is in a pack.
    if (game != nullptr && game->IsModelReferenced(name)) {
        frame.PushBoolean(true);
        return 1;
    }
    String folder, file;
    SplitName(name, folder, file);
    // The models' folder goes between the two parts of the name: "Cars/Red" is looked for as the
    // data folder, "Cars/", the models' folder, then "Red.mdo".
    String path = Kernel::GetInstance()->GetDataFolder();
    path.Append(folder);
    // Without a factory the folder is left out and the path is still tried.
    if (models != nullptr)
        path.Append(models->GetFolder());
    path.Append(file);
    path.Append(".mdo");
    frame.PushBoolean(FileInPacks(path));
    return 1;
}

int AIScriptAPI_Application::IsResourceReferenced(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    const String name = frame.ReadText(1);
    const u32 type = frame.ReadIndex(2);
    // The game takes the type as 8 bits, so larger numbers are kept away from the cast. Types up
    // to 255 that have no resource slot can still be answered by the game here, which is why the
    // slot test follows later.
    if (game != nullptr && type <= 255 && game->IsResourceReferenced(static_cast<u8>(type), name)) {
        frame.PushBoolean(true);
        return 1;
    }
    // From here on the type selects a folder and extensions, so it must have a slot.
    if (!IsResourceTypeInRange(type)) {
        frame.PushBoolean(false);
        return 1;
    }
    String folder, file;
    SplitName(name, folder, file);
    // A type may have several file extensions, and the first one found in a pack settles the
    // answer. A type with none falls through to false.
    for (u32 i = 0; i < ResourceFactory::GetTypeExtensionCount(type); ++i) {
        String path = Kernel::GetInstance()->GetDataFolder();
        path.Append(folder);
        path.Append("Resources/");
        // No separator is added after the type's folder, so GetTypeFolder has to supply its own.
        path.Append(ResourceFactory::GetTypeFolder(type));
        path.Append(file);
        path.Append(".");
        path.Append(ResourceFactory::GetTypeExtension(type, i));
        if (FileInPacks(path)) {
            frame.PushBoolean(true);
            return 1;
        }
    }
    frame.PushBoolean(false);
    return 1;
}

int AIScriptAPI_Application::GetResourceProperty(ScriptFrame& frame)
{
    ResourceFactory* resources = Kernel::GetInstance()->GetResourceFactory();
    const u32 property = frame.ReadIndex(3);
    // Textures are the only type with properties: 1 is the width and 2 the height. The type is
    // compared with that one value, so it needs no range test.
    if (resources == nullptr || frame.ReadIndex(2) != ResourceType::Texture || (property != 1 && property != 2)) {
        frame.PushNil();
        return 1;
    }
    // This may hand out a reference, which the Release at the end gives back. The null path has
    // nothing to release.
    Resource* resource =
        resources->GetResource(ResourceType::Texture, frame.ReadText(1), Kernel::GetInstance()->GetDataProfileName(), false);
    if (resource == nullptr) {
        frame.PushNil();
        return 1;
    }
    const auto* texture = static_cast<const GFXTexture*>(resource);
    frame.PushNumber(static_cast<f32>(property == 1 ? texture->GetWidth() : texture->GetHeight()));
    // Must come after the size has been read, since the texture may go away with its last
    // reference.
    resource->Release();
    return 1;
}

int AIScriptAPI_Application::GetLoadedResourceCount(ScriptFrame& frame)
{
    ResourceFactory* resources = Kernel::GetInstance()->GetResourceFactory();
    const u32 type = frame.ReadIndex(1);
    // A type outside the range counts as 0 and does not reach the factory's table.
    frame.PushNumber(resources != nullptr && IsResourceTypeInRange(type) ? static_cast<f32>(resources->GetResourceCount(type))
                                                                         : 0.0f);
    return 1;
}

int AIScriptAPI_Application::GetLoadedModelCount(ScriptFrame& frame)
{
    ObjectModelFactory* models = Kernel::GetInstance()->GetObjectModelFactory();
    frame.PushNumber(models != nullptr ? static_cast<f32>(models->GetModelCount()) : 0.0f);
    return 1;
}

// Frame time ---------------------------------------------------------------------------------

int AIScriptAPI_Application::GetLastFrameTime(ScriptFrame& frame)
{
    return PushGameNumber(frame, &Game::GetFrameTime, 0.0f);
}

int AIScriptAPI_Application::GetAverageFrameTime(ScriptFrame& frame)
{
    return PushGameNumber(frame, &Game::GetAverageFrameTime, 0.0f);
}

int AIScriptAPI_Application::SetMinFrameTime(ScriptFrame& frame)
{
    return CallGameSetter(frame, &Game::SetMinFrameTime);
}

int AIScriptAPI_Application::SetMaxFrameTime(ScriptFrame& frame)
{
    return CallGameSetter(frame, &Game::SetMaxFrameTime);
}

int AIScriptAPI_Application::GetTotalFrameTime(ScriptFrame& frame)
{
    return PushGameNumber(frame, &Game::GetTotalFrameTime, 0.0f);
}

int AIScriptAPI_Application::ResetTotalFrameTime(ScriptFrame& frame)
{
    // The resets go through the setter helper as well, so they also take argument 1, read
    // according to the parameter type in Game.
    return CallGameSetter(frame, &Game::ResetTotalFrameTime);
}

int AIScriptAPI_Application::ResetAverageFrameTime(ScriptFrame& frame)
{
    return CallGameSetter(frame, &Game::ResetAverageFrameTime);
}

int AIScriptAPI_Application::GetFrameTimeFactor(ScriptFrame& frame)
{
    // The empty value is 1 here, so that a script multiplying by the factor is not brought to a
    // halt.
    return PushGameNumber(frame, &Game::GetFrameTimeFactor, 1.0f);
}

int AIScriptAPI_Application::SetFrameTimeFactor(ScriptFrame& frame)
{
    return CallGameSetter(frame, &Game::SetFrameTimeFactor);
}

int AIScriptAPI_Application::SetUseAverageFrameTime(ScriptFrame& frame)
{
    return CallGameSetter(frame, &Game::SetUseAverageFrameTime);
}

int AIScriptAPI_Application::GetUseAverageFrameTime(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    // Pushed directly, because PushGameNumber handles getters that return a float and this one
    // gives a boolean.
    frame.PushBoolean(game != nullptr && game->IsUsingAverageFrameTime());
    return 1;
}

// Options, data profile and life cycle -------------------------------------------------------

int AIScriptAPI_Application::GetDataProfileName(ScriptFrame& frame)
{
    PushText(frame, Kernel::GetInstance()->GetDataProfileName());
    return 1;
}

// An ID past the option table is refused here: nothing is read or written.
int AIScriptAPI_Application::SetOption(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    const u32 id = frame.ReadIndex(1);
    if (game == nullptr || !IsOptionInRange(id))
        return 0;
    // The value is first read as a float whatever the option's type, and then packed into the 32
    // bits the game stores.
    const f32 value = ReadOptionValue(frame, 2);
    u32 raw;
    // A float option keeps its bit pattern, so 1.0 is stored as 1065353216; memcpy is the defined
    // way to reinterpret the bits. A signed option stores -1 as 4294967295, while an unsigned one
    // turns -1 into 0.
    if (Game::IsFloatOption(id))
        std::memcpy(&raw, &value, sizeof(raw));
    else if (Game::IsSignedOption(id))
        raw = static_cast<u32>(TruncateSigned(value));
    else
        raw = TruncateUnsigned(value);
    game->SetOption(id, raw, true);
    return 0;
}

int AIScriptAPI_Application::GetOption(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    const u32 id = frame.ReadIndex(1);
    if (game == nullptr || !IsOptionInRange(id)) {
        frame.PushNil();
        return 1;
    }
    const u32 raw = game->GetOption(id);
    // The tests must match those of SetOption in kind and order, or a value would come back in the
    // wrong form. Stored bits of 4294967295 read as -1 for a signed option. Whole numbers beyond
    // 16777216 can lose precision in the float.
    if (Game::IsFloatOption(id))
        frame.PushNumber(game->GetFloatOption(id));
    else if (Game::IsSignedOption(id))
        frame.PushNumber(static_cast<f32>(static_cast<i32>(raw)));
    else
        frame.PushNumber(static_cast<f32>(raw));
    return 1;
}

int AIScriptAPI_Application::Restart(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    if (game == nullptr)
        return 0;
    // The data profile is optional and must be set before the restart is requested, so that it
    // applies to the new run. Without the argument the current profile stays.
    if (frame.GetArgumentCount() >= 1)
        game->SetDataProfileName(frame.ReadText(1));
    game->RequestRestart();
    return 0;
}

int AIScriptAPI_Application::Quit(ScriptFrame& /*frame*/)
{
    if (Game* game = CurrentGame(); game != nullptr)
        game->RequestQuit();
    return 0;
}

int AIScriptAPI_Application::IsPluginRegistered(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    // Looks the name up among the game's plug-ins and loads nothing; RegisterNativePlugin is the
    // call that tries to load.
    frame.PushBoolean(game != nullptr && game->GetNativePlugins().Find(frame.ReadText(1)) != nullptr);
    return 1;
}

// Deprecated ---------------------------------------------------------------------------------

int AIScriptAPI_Application::GetCurrentUserMainObject(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    PushNew(frame, AIRuntime::kHandleObject, user != nullptr ? user->GetMainObject() : nullptr);
    return 1;
}

int AIScriptAPI_Application::RemoveCurrentUserEnvironmentVariable(ScriptFrame& frame)
{
    // An older name for the same operation. Forwarding keeps the two from drifting apart.
    return UnsetCurrentUserEnvironmentVariable(frame);
}

int AIScriptAPI_Application::SaveCurrentUserScreen(ScriptFrame& frame)
{
    // False selects the place outside the cache, and the outcome is dropped: a script that needs
    // to know uses SaveCurrentUserViewportToTexture.
    SaveScreenshotFromScript(frame, false);
    return 0;
}

// Plug-ins are registered from the game file's list when the game starts; registering one by
// name from a script waits for the plug-in API's single-plug-in entry.
int AIScriptAPI_Application::RegisterNativePlugin(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    // The script gets the answer of LoadNativePlugin, or false without a game.
    frame.PushBoolean(game != nullptr && game->LoadNativePlugin(frame.ReadText(1)));
    return 1;
}

// Native only -------------------------------------------------------------------------------------

u32 AIScriptAPI_Application::GetRenderTargetTextureHandle(u32 argumentCount, const K7ZX::AIVariable* arguments,
                                                          K7ZX::AIVariable* results)
{
    // This frame serves to read the arguments only. It is given no result storage, because the
    // result is written straight to the caller's array below.
    const NativeScriptFrame frame(argumentCount, arguments, nullptr, 0);
    // Both arguments must read as 0; any other index gives no result. The array needs room for one
    // value, which the caller has to provide.
    if (results == nullptr || frame.ReadIndex(1) != 0 || frame.ReadIndex(2) != 0)
        return 0;
    const GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    const GFXRenderTarget* target = device != nullptr ? device->GetCurrentRenderTarget() : nullptr;
    const GFXTexture* texture = target != nullptr ? target->GetOffscreenDrawTexture() : nullptr;
    // Reached with null when there is no device, no current target or no offscreen texture.
    // Returning 0 leaves the caller's array untouched.
    if (texture == nullptr)
        return 0;
    // The old content of the slot is cleared before its type and bits are overwritten directly.
    results[0].SetNil();
    results[0].type = K7ZX::AIVariable::kTypeHandle;
    // The bits are the device's own texture handle, not a handle made by ScriptHandles, so no AI
    // runtime is involved and Resolve is not the way to read it. No reference is taken on the
    // texture here.
    results[0].value.bits = texture->GetDeviceHandle();
    return 1;
}

} // namespace Corvane::EngineCore
