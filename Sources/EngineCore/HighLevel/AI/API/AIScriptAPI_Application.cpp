#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPIBuildFullResourceName.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptVariableAccess.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(application, CORVANE_SCRIPT_PACKAGE_APPLICATION)

constexpr u32 kMaxPreloadFilesPerFrame = 255;

Game* CurrentGame() { return Kernel::GetInstance()->GetCurrentGame(); }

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

void PushNew(ScriptFrame& frame, u32 kind, void* target)
{
    AIRuntime* runtime = CurrentRuntime();
    if (runtime == nullptr)
        frame.PushNil();
    else
        ScriptHandles::PushNew(frame, *runtime, kind, target);
}

void* Resolve(const ScriptFrame& frame, u32 position, u32 kind)
{
    AIRuntime* runtime = CurrentRuntime();
    return runtime != nullptr ? ScriptHandles::ResolvePointer(frame, position, *runtime, kind) : nullptr;
}

String ReadText(const ScriptFrame& frame, u32 position)
{
    u32 length;
    const char* text = frame.ReadString(position, length);
    String value;
    if (text != nullptr)
        value.AppendBytes(length, text);
    return value;
}

void PushText(ScriptFrame& frame, const String& text) { frame.PushString(text.GetBuffer(), text.GetCharacterCount()); }

// The game's scenes are keyed by the CRC-32 of their names.
const Game::SceneRef* FindScene(const Game& game, const String& name)
{
    const u32 key = Crc32::Compute(name.GetCharacterCount(), name.GetBuffer(), 0);
    u32 index;
    return game.GetScenes().SearchIndex(key, index) ? &game.GetScenes().GetValueAt(index) : nullptr;
}

const AIModel* RunningModel()
{
    const AIInstance* instance = AIInstance::GetRunningInstance();
    return instance != nullptr ? instance->GetModel() : nullptr;
}

// The scene a user is sent to or preloads: a name with "/" registers its scene on first use.
const Game::SceneRef* FindTargetScene(Game& game, const String& name)
{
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
    for (u32 i = 0; i < controller->GetInstanceCount(); ++i) {
        AIInstance* instance = controller->GetInstanceAt(i);
        if (instance != nullptr && instance->GetModel() != nullptr && instance->GetModel()->GetShortName() == modelName)
            return instance;
    }
    return nullptr;
}

AIVariable* FindCurrentUserVariable(const ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    AIInstance* instance = user != nullptr ? FindUserInstance(*user, ReadText(frame, 1)) : nullptr;
    return instance != nullptr ? instance->FindMember(ReadText(frame, 2).GetBuffer()) : nullptr;
}

// The extra model names of a preloading: the distinct texts of a script table.
void CollectNames(const ScriptFrame& frame, u32 position, Array<String>& names)
{
    auto* table = static_cast<const AIVariable::Table*>(Resolve(frame, position, AIRuntime::kHandleTable));
    if (table == nullptr)
        return;
    for (const AIVariable& element : *table) {
        if (element.GetType() != AIVariable::kTypeString)
            continue;
        const String& text = element.GetStringValue();
        bool known = false;
        for (const String& name : names)
            known = known || name == text;
        if (!known)
            names.Add(text);
    }
}

u32 ReadFilesPerFrame(const ScriptFrame& frame, u32 position)
{
    if (frame.GetArgumentCount() < position)
        return 1;
    f32 count = frame.ReadNumber(position);
    if (!(count > 1.0f))
        return 1;
    return count >= static_cast<f32>(kMaxPreloadFilesPerFrame) ? kMaxPreloadFilesPerFrame : static_cast<u32>(count);
}

// Scripts give the size of the upright picture; the frame is read before it is turned.
bool SaveScreenshotFromScript(const ScriptFrame& frame, bool toCache)
{
    Game* game = CurrentGame();
    GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    if (game == nullptr || device == nullptr)
        return false;
    auto side = [&frame](u32 position) {
        const f32 value = frame.GetArgumentCount() >= position ? frame.ReadNumber(position) : 0.0f;
        return value > 0.0f && value < 65536.0f ? static_cast<u32>(value) : 0u;
    };
    u32 width = side(2), height = side(3);
    const i32 rotation = device->GetViewportRotation();
    if (rotation == 90 || rotation == -90)
        std::swap(width, height);
    return game->SaveScreenshot(ReadText(frame, 1), toCache, width, height);
}

} // namespace

AIScriptAPI_Application::AIScriptAPI_Application() : ScriptTablePackage("application", applicationRows) {}

AIScriptAPI_Application& AIScriptAPI_Application::GetInstance()
{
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
    directory.ReplaceChar('\\', '/');
    directory.TrimRight("/");
    PushText(frame, directory);
    return 1;
}

int AIScriptAPI_Application::FlushAIEvents(ScriptFrame& /*frame*/)
{
    Game* game = CurrentGame();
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
    if (game == nullptr || !frame.IsNumber(1) || !(id >= 0.0f) || id >= 4294967295.0f)
        frame.PushNil();
    else
        PushNew(frame, AIRuntime::kHandleUser, game->FindPlayer(static_cast<u32>(id)));
    return 1;
}

int AIScriptAPI_Application::CreateUser(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    GamePlayer* user = game != nullptr ? game->CreatePlayer(-1, Game::kAnyRuntimeID, Game::kAnyRuntimeID) : nullptr;
    PushNew(frame, AIRuntime::kHandleUser, user);
    return 1;
}

int AIScriptAPI_Application::DestroyUser(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    auto* user = static_cast<GamePlayer*>(Resolve(frame, 1, AIRuntime::kHandleUser));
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
    String name = AIScriptAPIBuildFullResourceName(ReadText(frame, 1), model);
    String loadName = ReadText(frame, 2);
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
    String name = AIScriptAPIBuildFullResourceName(ReadText(frame, 1), RunningModel());
    const Game::SceneRef* entry = FindScene(*game, name);
    if (entry == nullptr || (entry->kind & Game::kSceneKindRuntime) == 0) {
        Log::Warning(LogCategory::Scripting, "application.destroyRuntimeScene : scene not found or not runtime");
        return 0;
    }
    if (entry->scene != nullptr && game->IsSceneInUse(entry->scene->GetID())) {
        Log::Warning(LogCategory::Scripting, "application.destroyRuntimeScene : cannot destroy a scene while it is in use");
        return 0;
    }
    game->DestroyScene(name);
    return 0;
}

int AIScriptAPI_Application::GetCurrentUserScene(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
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
    Game* game = CurrentGame();
    GamePlayer* user = CurrentUser();
    if (user == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    String name = ReadText(frame, 1);
    const Game::SceneRef* entry = FindTargetScene(*game, name);
    Scene* target = entry != nullptr ? entry->scene : nullptr;
    Scene* current = user->GetScene();
    if (target == current) {
        frame.PushBoolean(true);
        return 1;
    }
    Log::MessageF(LogCategory::Scripting, "Changing current user scene to : '%s'", name.GetBuffer());
    if (current != nullptr)
        game->ScheduleSceneUnload(current->GetID());
    if (target != nullptr && (target->IsLoaded() || target->Load(false))) {
        // The optional second argument is where the scene's terrain streams its textures from.
        const String streaming = ReadText(frame, 2);
        if (!streaming.IsEmpty() && target->GetTerrain() != nullptr)
            target->GetTerrain()->SetStreamingURL(streaming);
        user->SetScene(target);
        frame.PushBoolean(true);
        return 1;
    }
    user->SetScene(nullptr);
    frame.PushBoolean(false);
    return 1;
}

int AIScriptAPI_Application::GetCurrentUserSceneTaggedObject(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    Scene* scene = user != nullptr ? user->GetScene() : nullptr;
    PushNew(frame, AIRuntime::kHandleObject, scene != nullptr ? scene->GetTaggedObject(ReadText(frame, 1)) : nullptr);
    return 1;
}

int AIScriptAPI_Application::StartCurrentUserScenePreloading(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    GamePlayer* user = CurrentUser();
    if (user == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    String name = ReadText(frame, 1);
    const Game::SceneRef* entry = FindTargetScene(*game, name);
    if (entry == nullptr || entry->scene == nullptr || entry->scene == user->GetScene()) {
        frame.PushBoolean(entry != nullptr && entry->scene != nullptr);
        return 1;
    }
    Array<String> extraNames;
    if (frame.GetArgumentCount() >= 2)
        CollectNames(frame, 2, extraNames);
    bool started = user->StartScenePreloading(entry->scene, &extraNames, ReadFilesPerFrame(frame, 3));
    if (started)
        Log::MessageF(LogCategory::Scripting, "Preloading current user scene : '%s'", name.GetBuffer());
    frame.PushBoolean(started);
    return 1;
}

int AIScriptAPI_Application::GetCurrentUserScenePreloadingStatus(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    frame.PushNumber(user != nullptr ? user->GetScenePreloadingStatus() : -1.0f);
    return 1;
}

// AI models of the current user -------------------------------------------------------------

int AIScriptAPI_Application::GetCurrentUserAIVariable(ScriptFrame& frame)
{
    AIVariable* variable = FindCurrentUserVariable(frame);
    AIRuntime* runtime = CurrentRuntime();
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
    frame.PushBoolean(variable != nullptr && runtime != nullptr && ScriptVariableAccess::Write(frame, 3, *runtime, *variable));
    return 1;
}

int AIScriptAPI_Application::GetCurrentUserAIState(ScriptFrame& frame)
{
    GamePlayer* user = CurrentUser();
    AIInstance* instance = user != nullptr ? FindUserInstance(*user, ReadText(frame, 1)) : nullptr;
    const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
    u32 state = instance != nullptr ? instance->GetCurrentState() : kInvalidIndex;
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

// The graphics device's render targets have no pixel surface until a drawing back end gives
// them one, so the viewport has no size yet and these give their empty results.
int AIScriptAPI_Application::GetCurrentUserViewportAspectRatio(ScriptFrame& frame)
{
    frame.PushNumber(1.0f);
    return 1;
}

int AIScriptAPI_Application::GetCurrentUserViewportWidth(ScriptFrame& frame)
{
    frame.PushNumber(0.0f);
    return 1;
}

int AIScriptAPI_Application::GetCurrentUserViewportHeight(ScriptFrame& frame)
{
    frame.PushNumber(0.0f);
    return 1;
}

// Nothing captures frames until a drawing back end exists: no texture is written.
int AIScriptAPI_Application::SaveCurrentUserViewportToTexture(ScriptFrame& frame)
{
    frame.PushBoolean(SaveScreenshotFromScript(frame, true));
    return 1;
}

// Overlay movies and audio listener ---------------------------------------------------------

int AIScriptAPI_Application::PlayOverlayExternalMovie(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    frame.PushBoolean(game != nullptr && game->PlayOverlayExternalMovie(ReadText(frame, 1)));
    return 1;
}

int AIScriptAPI_Application::PlayOverlayMovie(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    frame.PushBoolean(game != nullptr && game->PlayOverlayMovie(ReadText(frame, 1)));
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
    frame.PushBoolean(game != nullptr && !game->GetOverlayMovieName().IsEmpty());
    return 1;
}

// The row lists no result, yet scripts have always received the call's boolean.
int AIScriptAPI_Application::SetAudioListenerObject(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    if (game == nullptr)
        return 0;
    frame.PushBoolean(game->SetAudioListenerObject(static_cast<Object*>(Resolve(frame, 1, AIRuntime::kHandleObject))));
    return 1;
}

int AIScriptAPI_Application::GetAudioListenerObject(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    PushNew(frame, AIRuntime::kHandleObject, game != nullptr ? game->GetAudioListenerObject() : nullptr);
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
    if (GamePlayer* user = CurrentUser(); user != nullptr)
        user->RemoveEnvironmentVariable(ReadText(frame, 1));
    return 0;
}

int AIScriptAPI_Application::SaveCurrentUserScreen(ScriptFrame& frame)
{
    SaveScreenshotFromScript(frame, false);
    return 0;
}

// Plug-ins are registered from the game file's list when the game starts; registering one by
// name from a script waits for the plug-in API's single-plug-in entry.
int AIScriptAPI_Application::RegisterNativePlugin(ScriptFrame& frame)
{
    Game* game = CurrentGame();
    frame.PushBoolean(game != nullptr && game->LoadNativePlugin(ReadText(frame, 1)));
    return 1;
}

} // namespace Corvane::EngineCore
