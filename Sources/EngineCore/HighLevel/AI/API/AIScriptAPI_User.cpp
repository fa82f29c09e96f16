/*
 * Answers script calls about a user: an entry resolves the handle in argument 1 to a GamePlayer,
 * works on it and returns the number of results it pushed. The handle goes through LocalUser,
 * which treats a remote user as no user, or through AnyUser, which accepts both. Without a usable
 * user an entry still pushes the results it promises, with a neutral value such as nil, false, 0
 * or empty text, or does nothing when it has none. The runtime, the game and the running script
 * are looked up anew on each call, so nothing is kept here between calls. The two plug-in value
 * functions at the end take native arguments and wrap them in a NativeScriptFrame, so that handles
 * are resolved in the same way.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPIBuildFullResourceName.h"
#include "EngineCore/HighLevel/AI/API/ScriptEventArguments.h"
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
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "Lua50/lua50.h"

#include <cstdint>

namespace Corvane::EngineCore {

namespace UserAPI {

// The package constructor below takes userRows, which comes out of this macro.
CORVANE_SCRIPT_PACKAGE_TABLES(user, CORVANE_SCRIPT_PACKAGE_USER)

// sendEventImmediate hands the handler at most this many arguments; the rest are dropped.
constexpr u32 kMaxImmediateArguments = 64;

// May be null, so callers test the game before use. The kernel is used without a test and has to
// exist by the time a script calls in.
Game* CurrentGame() { return Kernel::GetInstance()->GetCurrentGame(); }

// Any user the handle names, local or remote.
GamePlayer* AnyUser(const ScriptFrame& frame)
{
    // A handle has a meaning only within a runtime, so without a current one there is no user.
    // Callers treat that null just like a handle that names no user.
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    return runtime != nullptr
               ? static_cast<GamePlayer*>(ScriptHandles::ResolvePointer(frame, 1, *runtime, AIRuntime::kHandleUser))
               : nullptr;
}

// Null stands for three cases at once: no runtime, a handle that names no user, and a user that is
// remote. Entries built on this give the same answer for all three.
GamePlayer* LocalUser(const ScriptFrame& frame)
{
    GamePlayer* user = AnyUser(frame);
    return user != nullptr && user->IsLocal() ? user : nullptr;
}

// The target is untyped, so kind has to match what it really points to: kHandleScene for a Scene,
// kHandleObject for an Object. A null target is passed on as it is; nil is pushed here only when
// there is no runtime.
void PushNew(ScriptFrame& frame, u32 kind, void* target)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    if (runtime == nullptr)
        frame.PushNil();
    else
        ScriptHandles::PushNew(frame, *runtime, kind, target);
}

String Text(const ScriptFrame& frame, u32 position) { return frame.ReadText(position); }

// The model whose script is running; none when a plug-in calls from outside any handler, and
// then names are used as they are.
const AIModel* RunningModel()
{
    const AIInstance* instance = AIInstance::GetRunningInstance();
    return instance != nullptr ? instance->GetModel() : nullptr;
}

// Scenes are found by key, the CRC-32 of the name's bytes started from 0, so the name has to have
// the same bytes the key was made from. The result points at the entry in the game's own list:
// callers read its scene at once and do not keep the pointer.
const Game::SceneRef* FindSceneEntry(const Game& game, const String& name)
{
    const u32 key = Crc32::Compute(name.GetCharacterCount(), name.GetBuffer(), 0);
    u32 index;
    return game.GetScenes().SearchIndex(key, index) ? &game.GetScenes().GetValueAt(index) : nullptr;
}

// A user's target scene: names with "/" are registered on first use; other names take the
// running model's folders (and are registered then) or are looked up as they are.
const Game::SceneRef* FindUserTargetScene(Game& game, const String& name)
{
    // No entry for an empty name. In setScene that means no target, so the user leaves the current
    // scene.
    if (name.IsEmpty())
        return nullptr;
    // A name such as "Worlds/Harbour" already carries its folder and is used as it stands,
    // whatever model is running. The lookup after CreateScene decides the outcome, so a name that
    // did not get registered gives null.
    if (name.FindFirst("/") != kInvalidIndex) {
        game.CreateScene(name, Game::kSceneKindPath, String());
        return FindSceneEntry(game, name);
    }
    // A name without "/" is completed only when a script is running and its model has at least one
    // namespace part.
    const AIModel* model = RunningModel();
    if (model != nullptr && model->GetNamespace().GetCount() > 0) {
        const String full = AIScriptAPIBuildFullResourceName(name, model);
        game.CreateScene(full, Game::kSceneKindPath, String());
        return FindSceneEntry(game, full);
    }
    // Nothing is registered on this path, so the name has to be known to the game already.
    return FindSceneEntry(game, name);
}

// Queues an event for a user's model. modelPosition tells the two argument layouts apart: with 2,
// the model is argument 2, the event 3 and its own arguments start at 4; with 3, argument 2 is the
// delay, the model is 3, the event 4 and its arguments start at 5.
void QueueUserEvent(const ScriptFrame& frame, u32 modelPosition, bool delayed)
{
    Game* game = CurrentGame();
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    GamePlayer* user = AnyUser(frame);
    MessageManager* messages = game != nullptr ? game->GetMessageManager() : nullptr;
    // All the checks come before the first push, so a call that is given up leaves no stray
    // arguments with the message manager.
    if (user == nullptr || runtime == nullptr || messages == nullptr)
        return;
    // The queue calls below take no argument list, so what belongs to the event has to be pushed
    // before them: the event name first, then its arguments in call order.
    ScriptEventArguments::PushString(*messages, frame, modelPosition + 1);
    for (u32 position = modelPosition + 2; position <= frame.GetArgumentCount(); ++position)
        ScriptEventArguments::PushQueued(*messages, frame, *runtime, position);
    const String model = Text(frame, modelPosition);
    // An empty String may have a null buffer; the message manager is handed "" in that case.
    const char* name = model.GetBuffer() != nullptr ? model.GetBuffer() : "";
    if (delayed)
        messages->QueueDelayedMessage(user, name, MessageManager::kUserEvent, frame.ReadNumber(2));
    else
        messages->QueueMessage(user, name, MessageManager::kUserEvent);
}

// One argument of an immediate event as a value; false when it is left out.
bool ReadImmediateArgument(const ScriptFrame& frame, const AIRuntime& runtime, u32 position, AIVariable& value)
{
    // Nil becomes an object value with scene 0 and object 0 and counts as read, so it keeps its
    // place in the handler's argument list instead of moving the later ones down.
    switch (frame.GetKind(position)) {
    case ScriptFrame::kNil: value.SetObjectValue(0, 0); return true;
    case ScriptFrame::kBoolean: value.SetBooleanValue(frame.ReadBoolean(position)); return true;
    case ScriptFrame::kNumber: value.SetNumberValue(frame.ReadNumber(position)); return true;
    case ScriptFrame::kString: value.SetStringValue(Text(frame, position)); return true;
    case ScriptFrame::kHandle: {
        void* pointer;
        // A handle of another kind, such as a scene, is refused, and so is an object handle that
        // resolves to null. The argument is then left out, not replaced by nil.
        if (!ScriptHandles::Resolve(frame, position, runtime, AIRuntime::kHandleObject, pointer) || pointer == nullptr) {
            LogBudget::GameError(LogCategory::Scripting,
                                 "user.sendEventImmediate ( ) : Unsupported handle argument type : only use object handles");
            return false;
        }
        const auto* object = static_cast<const Object*>(pointer);
        // The value holds the two IDs, not the pointer. An object that is in no scene is stored
        // with scene ID 0.
        value.SetObjectValue(object->GetScene() != nullptr ? object->GetScene()->GetID() : 0, object->GetID());
        return true;
    }
    default:
        LogBudget::GameError(
            LogCategory::Scripting,
            "user.sendEventImmediate ( ) : Unsupported argument : please contact support (because it should be)");
        return false;
    }
}

// The handler's results, left on top of the script machine's stack, become the call's results.
int PushHandlerResults(ScriptFrame& frame, lua50_State* state, u32 count)
{
    // Room for all results is reserved before the first push, so the handler's results are given
    // whole or not at all.
    if (state == nullptr || count == 0 || !frame.ReserveResults(count))
        return 0;
    // With 7 values on the stack and 3 results, first is 7 - 3 + 1 = 5 and the loop reads 5, 6 and
    // 7. A value below 1 means the stack holds fewer values than were announced.
    const int first = lua50_gettop(state) - static_cast<int>(count) + 1;
    if (first < 1)
        return 0;
    for (u32 i = 0; i < count; ++i) {
        // The index counts from the bottom of the stack, so it still names the same value if the
        // frame's pushes land on this very stack. An index counted from the top would shift with
        // each push.
        const int index = first + static_cast<int>(i);
        switch (lua50_type(state, index)) {
        case LUA50_TBOOLEAN: frame.PushBoolean(lua50_toboolean(state, index) != 0); break;
        case LUA50_TNUMBER: frame.PushNumber(static_cast<f32>(lua50_tonumber(state, index))); break;
        // The length is passed along because a Lua string may contain zero bytes. Since the type
        // was tested first, lua50_tostring does not get to convert a number in place.
        case LUA50_TSTRING:
            frame.PushString(lua50_tostring(state, index), static_cast<u32>(lua50_strlen(state, index)));
            break;
        // A handle travels as the value of a light userdata pointer. It is a number and is not
        // followed as an address.
        case LUA50_TLIGHTUSERDATA:
            frame.PushHandle(static_cast<u32>(reinterpret_cast<uintptr_t>(lua50_touserdata(state, index))));
            break;
        // Nil, tables, functions and other types all become nil, so the number of pushed values
        // still matches the count returned below.
        default: frame.PushNil(); break;
        }
    }
    return static_cast<int>(count);
}

// Argument 2 names the model and argument 3 the variable, for reading and writing alike.
AIVariable* FindUserVariable(const ScriptFrame& frame, GamePlayer& user)
{
    AIInstance* instance = ScriptUserAccess::FindInstance(user, Text(frame, 2));
    // The temporary text lives until the end of this statement, so its buffer is valid while
    // FindMember uses it.
    return instance != nullptr ? instance->FindMember(Text(frame, 3).GetBuffer()) : nullptr;
}

// Handler names are the keys of the model's list; the index is needed for the search and then
// dropped.
bool HasHandler(const AIModel& model, const String& name)
{
    u32 index;
    return model.GetHandlers().SearchIndex(name, index);
}

// Returns the result count too, so that an entry can leave through this call in one statement.
int PushEmptyText(ScriptFrame& frame)
{
    ScriptUserAccess::PushText(frame, String());
    return 1;
}

// Byte settings of the local user: a setter does nothing and a getter gives 0 without the user.
int StoreUserByte(ScriptFrame& frame, void (GamePlayer::*setter)(u8))
{
    // The caller picks the setting by passing the setter, so clear mode, render priority and
    // display share this one body. The value is argument 2.
    if (GamePlayer* user = LocalUser(frame); user != nullptr)
        (user->*setter)(ScriptUserAccess::ReadByte(frame, 2));
    return 0;
}

int PushUserByte(ScriptFrame& frame, u8 (GamePlayer::*getter)() const)
{
    GamePlayer* user = LocalUser(frame);
    // A byte fits an f32 exactly. The 0 given without a local user cannot be told from a setting
    // that is 0.
    frame.PushNumber(user != nullptr ? static_cast<f32>((user->*getter)()) : 0.0f);
    return 1;
}

// Results and texts of the local user's environment, one field each.
int PushEnvironmentResult(ScriptFrame& frame, i32 GamePlayer::Environment::*field)
{
    GamePlayer* user = LocalUser(frame);
    // The member pointer selects one of the save, load and delete results, which lets three
    // entries share this function.
    frame.PushNumber(user != nullptr ? static_cast<f32>(user->GetEnvironment().*field) : 0.0f);
    return 1;
}

int StoreEnvironmentText(ScriptFrame& frame, String GamePlayer::Environment::*field)
{
    GamePlayer* user = LocalUser(frame);
    // The answer is that of SetText, so false means either that there was no local user or that
    // the text was not taken.
    frame.PushBoolean(user != nullptr && user->GetEnvironment().SetText(field, Text(frame, 2)));
    return 1;
}

int PushEnvironmentText(ScriptFrame& frame, String GamePlayer::Environment::*field)
{
    GamePlayer* user = LocalUser(frame);
    ScriptUserAccess::PushText(frame, user != nullptr ? user->GetEnvironment().*field : String());
    return 1;
}

} // namespace UserAPI


AIScriptAPI_User::AIScriptAPI_User() : ScriptTablePackage("user", UserAPI::userRows) {}

AIScriptAPI_User& AIScriptAPI_User::GetInstance()
{
    // Built on the first call and kept until the program ends; the language makes sure that this
    // happens once, even when threads arrive together.
    static AIScriptAPI_User package;
    return package;
}

// Identity and events ------------------------------------------------------------------------

int AIScriptAPI_User::GetSceneName(ScriptFrame& frame)
{
    Game* game = UserAPI::CurrentGame();
    GamePlayer* user = UserAPI::AnyUser(frame);
    // Scene ID 0 means the user is in no scene, so it is not looked up. Going through the game by
    // ID works for a remote user as well as a local one.
    Scene* scene = game != nullptr && user != nullptr && user->GetSceneID() != 0 ? game->FindScene(user->GetSceneID()) : nullptr;
    ScriptUserAccess::PushText(frame, scene != nullptr ? scene->GetName() : String());
    return 1;
}

int AIScriptAPI_User::IsLocal(ScriptFrame& frame)
{
    frame.PushBoolean(UserAPI::LocalUser(frame) != nullptr);
    return 1;
}

int AIScriptAPI_User::GetID(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::AnyUser(frame);
    // Numbers reach scripts as f32, which holds whole numbers exactly up to 16,777,216. A handle
    // that names no user gives 0.
    frame.PushNumber(user != nullptr ? static_cast<f32>(user->GetID()) : 0.0f);
    return 1;
}

int AIScriptAPI_User::SendEvent(ScriptFrame& frame)
{
    UserAPI::QueueUserEvent(frame, 2, false);
    return 0;
}

int AIScriptAPI_User::PostEvent(ScriptFrame& frame)
{
    UserAPI::QueueUserEvent(frame, 3, true);
    return 0;
}

int AIScriptAPI_User::SendEventImmediate(ScriptFrame& frame)
{
    // Runs the handler within this call and returns its results, where sendEvent and postEvent
    // only queue a message and return nothing. It takes a local user, while those two take any.
    GamePlayer* user = UserAPI::LocalUser(frame);
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    if (user == nullptr || runtime == nullptr)
        return 0;
    String model = UserAPI::Text(frame, 2);
    String folder, shortName;
    // If the name splits into a folder and a short name, the search goes by the short name;
    // otherwise by the name as given.
    if (model.SplitPath(folder, shortName, true))
        model = shortName;
    AIInstance* instance = ScriptUserAccess::FindInstance(*user, model);
    if (instance == nullptr)
        return 0;
    // The array lives on the native stack, so a handler that sends another immediate event adds 64
    // more values for each level of nesting.
    AIVariable arguments[UserAPI::kMaxImmediateArguments];
    u32 count = 0;
    const u32 last = frame.GetArgumentCount();
    for (u32 position = 4; position <= last; ++position) {
        // The limit counts the arguments kept, not the positions read. In a call with 70 arguments
        // the event's own start at 4; if all can be read, positions 4 to 67 fill the 64 places,
        // and at 68 the log reports 70 - 68 + 1 = 3 dropped.
        if (count == UserAPI::kMaxImmediateArguments) {
            if (LogBudget::Game().Admit(96))
                Log::WarningF(LogCategory::Scripting,
                              "user.sendEventImmediate ( ) : only %u event arguments are passed, %u dropped",
                              UserAPI::kMaxImmediateArguments, last - position + 1);
            break;
        }
        // The count moves on only when a value was read, so the slot of a refused argument is used
        // by the next one. For a number, a scene handle and a text, the handler gets two
        // arguments: the number and the text.
        if (UserAPI::ReadImmediateArgument(frame, *runtime, position, arguments[count]))
            ++count;
    }
    const String handler = UserAPI::Text(frame, 3);
    const u32 results = instance->CallHandler(handler.GetBuffer(), count, arguments);
    // kCallFailed is a mark and not a count, so it has to be caught before it is taken as a number
    // of stack values.
    if (results == AIInstance::kCallFailed)
        return 0;
    // The results are found by counting back from the top of the stack, so nothing may push or pop
    // there between the handler call and this one.
    return UserAPI::PushHandlerResults(frame, runtime->GetLuaState(), results);
}

// AI models ----------------------------------------------------------------------------------

int AIScriptAPI_User::GetAIModelCount(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    // FindAIController may give null, which counts as no models. addAIModel uses GetAIController
    // instead, whose reference leaves no such case.
    AIController* controller = user != nullptr ? user->FindAIController() : nullptr;
    frame.PushNumber(controller != nullptr ? static_cast<f32>(controller->GetInstanceCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_User::GetAIModelNameAt(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    AIController* controller = user != nullptr ? user->FindAIController() : nullptr;
    AIInstance* instance = controller != nullptr ? controller->GetInstanceAt(frame.ReadIndex(2)) : nullptr;
    ScriptUserAccess::PushText(frame, instance != nullptr && instance->GetModel() != nullptr ? instance->GetModel()->GetName()
                                                                                          : String());
    return 1;
}

int AIScriptAPI_User::HasAIModel(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    frame.PushBoolean(user != nullptr && ScriptUserAccess::FindInstance(*user, UserAPI::Text(frame, 2)) != nullptr);
    return 1;
}

int AIScriptAPI_User::HasAIEventHandler(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    AIInstance* instance = user != nullptr ? ScriptUserAccess::FindInstance(*user, UserAPI::Text(frame, 2)) : nullptr;
    const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
    // The question is put to a model the user has: a handler in a model that was not added to this
    // user gives false.
    frame.PushBoolean(model != nullptr && UserAPI::HasHandler(*model, UserAPI::Text(frame, 3)));
    return 1;
}

int AIScriptAPI_User::GetAIState(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    AIInstance* instance = user != nullptr ? ScriptUserAccess::FindInstance(*user, UserAPI::Text(frame, 2)) : nullptr;
    const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
    const u32 state = instance != nullptr ? instance->GetCurrentState() : kInvalidIndex;
    // A state index outside the model's list, or no instance at all, gives empty text instead of a
    // read past the end of the list.
    if (model == nullptr || state >= model->GetStates().GetCount())
        return UserAPI::PushEmptyText(frame);
    ScriptUserAccess::PushText(frame, model->GetStates().GetKeyAt(state));
    return 1;
}

int AIScriptAPI_User::AddAIModel(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (user == nullptr || factory == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    // The name is completed with the running model's folders, so the same short name may stand for
    // different models depending on which script calls.
    const String name = AIScriptAPIBuildFullResourceName(UserAPI::Text(frame, 2), UserAPI::RunningModel());
    Resource* model = factory->GetResource(ResourceType::AIModel, name, String(), false);
    if (model == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    // False when the instance could not be made (past the game budget): true when it runs.
    AIController& controller = user->GetAIController();
    // The cast holds because the factory was asked for ResourceType::AIModel.
    AIModel* aiModel = static_cast<AIModel*>(model);
    // Null from AddAIModel is not yet a failure: if the controller has an instance of this model
    // after all, the answer is still true.
    const bool runs = controller.AddAIModel(aiModel) != nullptr || controller.FindInstance(aiModel) != nullptr;
    // Gives back the reference taken by GetResource. It has to come after both controller calls,
    // which still use the model.
    model->Release();
    frame.PushBoolean(runs);
    return 1;
}

// An instance whose script is running (the caller or any handler below it) is not removed.
int AIScriptAPI_User::RemoveAIModel(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    AIController* controller = user != nullptr ? user->FindAIController() : nullptr;
    if (controller == nullptr)
        return 0;
    const String name = UserAPI::Text(frame, 2);
    for (u32 i = 0; i < controller->GetInstanceCount(); ++i) {
        AIInstance* instance = controller->GetInstanceAt(i);
        const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
        // The full name or the short name will do, and the first instance in list order that fits
        // is taken.
        if (model == nullptr || (model->GetName() != name && model->GetShortName() != name))
            continue;
        // Removing an instance may move the later ones to lower indices; that does no harm since
        // the loop is left right after.
        if (instance != AIInstance::GetRunningInstance() && !AIInstance::IsRunning(instance))
            controller->RemoveAIInstance(i);
        // The search ends at the first match even when that instance was running and stayed, so a
        // second instance that fits the name is not tried.
        return 0;
    }
    return 0;
}

int AIScriptAPI_User::EnableAIModel(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    AIController* controller = user != nullptr ? user->FindAIController() : nullptr;
    if (controller == nullptr)
        return 0;
    const String name = UserAPI::Text(frame, 2);
    for (u32 i = 0; i < controller->GetInstanceCount(); ++i) {
        AIInstance* instance = controller->GetInstanceAt(i);
        // Only the full name is compared here, unlike in removeAIModel, so a short name on its own
        // leaves everything as it was.
        if (instance != nullptr && instance->GetModel() != nullptr && instance->GetModel()->GetName() == name) {
            instance->SetEnabled(frame.ReadBoolean(3));
            break;
        }
    }
    return 0;
}

int AIScriptAPI_User::GetAIVariable(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    AIVariable* variable = user != nullptr ? UserAPI::FindUserVariable(frame, *user) : nullptr;
    if (variable == nullptr || runtime == nullptr)
        frame.PushNil();
    else
        ScriptVariableAccess::Push(frame, *runtime, *variable);
    return 1;
}

int AIScriptAPI_User::SetAIVariable(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    AIVariable* variable = user != nullptr ? UserAPI::FindUserVariable(frame, *user) : nullptr;
    // Argument 4 is the new value. False covers a missing user, model or variable as well as a
    // value that Write turned down.
    frame.PushBoolean(variable != nullptr && runtime != nullptr && ScriptVariableAccess::Write(frame, 4, *runtime, *variable));
    return 1;
}

// Cameras and scenes -------------------------------------------------------------------------

int AIScriptAPI_User::GetActiveCamera(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    // Hands out the view camera, while getMainCamera hands out the user's own camera object; the
    // two need not be the same.
    UserAPI::PushNew(frame, AIRuntime::kHandleObject, user != nullptr ? user->GetViewCamera() : nullptr);
    return 1;
}

int AIScriptAPI_User::SetActiveCamera(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    auto* camera = runtime != nullptr
                       ? static_cast<Object*>(ScriptHandles::ResolvePointer(frame, 2, *runtime, AIRuntime::kHandleObject))
                       : nullptr;
    // An object handle says nothing about the kind of object, so the camera kind is tested here. A
    // handle that resolves to nothing gives false and leaves the active camera in place, so this
    // call cannot be used to clear it.
    const bool ok = user != nullptr && camera != nullptr && camera->HasKinds(ObjectType::kCamera);
    if (ok)
        user->SetActiveCamera(camera);
    frame.PushBoolean(ok);
    return 1;
}

int AIScriptAPI_User::GetMainCamera(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    UserAPI::PushNew(frame, AIRuntime::kHandleObject, user != nullptr ? user->GetCameraObject() : nullptr);
    return 1;
}

int AIScriptAPI_User::GetMainObject(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    UserAPI::PushNew(frame, AIRuntime::kHandleObject, user != nullptr ? user->GetMainObject() : nullptr);
    return 1;
}

int AIScriptAPI_User::GetScene(ScriptFrame& frame)
{
    Game* game = UserAPI::CurrentGame();
    GamePlayer* user = UserAPI::LocalUser(frame);
    Scene* scene = game != nullptr && user != nullptr && user->GetSceneID() != 0 ? game->FindScene(user->GetSceneID()) : nullptr;
    UserAPI::PushNew(frame, AIRuntime::kHandleScene, scene);
    return 1;
}

int AIScriptAPI_User::SetScene(ScriptFrame& frame)
{
    Game* game = UserAPI::CurrentGame();
    GamePlayer* user = UserAPI::AnyUser(frame);
    if (game == nullptr || user == nullptr) {
        frame.PushNil();
        return 1;
    }
    // For a remote user nothing is changed: the name is ignored and the scene the user is in is
    // handed back.
    if (user->IsLocal()) {
        const String name = UserAPI::Text(frame, 2);
        const Game::SceneRef* entry = UserAPI::FindUserTargetScene(*game, name);
        // A name that is not found ends up as a null target just like an empty one, and the user
        // is then left without a scene.
        Scene* target = entry != nullptr ? entry->scene : nullptr;
        Scene* current = user->GetScene();
        // Asking for the scene the user is already in neither unloads nor loads anything, and a
        // streaming URL passed along is not applied.
        if (target != current) {
            // Scene names come from scripts and can be long, so the log quotes at most
            // kQuotedBytes of them.
            if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 64))
                Log::MessageF(LogCategory::Scripting, "Changing user %d scene to : '%.*s%s'",
                              static_cast<int>(user->GetID()), LogBudget::kQuotedBytes, name.GetBuffer(),
                              LogBudget::QuoteCut(name.GetBuffer()));
            // The old scene is scheduled for unloading before the new one is known to load. If
            // loading fails, the user does not go back to it but ends up with no scene.
            if (current != nullptr)
                game->ScheduleSceneUnload(current->GetID());
            if (target != nullptr && (target->IsLoaded() || target->Load(false))) {
                user->SetScene(target);
                const String streaming = UserAPI::Text(frame, 3);
                // The URL is taken only when the call has exactly three arguments and the new
                // scene has a terrain.
                if (frame.GetArgumentCount() == 3 && target->GetTerrain() != nullptr)
                    target->GetTerrain()->SetStreamingURL(streaming);
            } else {
                user->SetScene(nullptr);
            }
        }
    }
    // The scene is read back from the user rather than taken from target, so the script sees where
    // the user really is after a failed load.
    UserAPI::PushNew(frame, AIRuntime::kHandleScene, user->GetScene());
    return 1;
}

int AIScriptAPI_User::StartScenePreloading(ScriptFrame& frame)
{
    Game* game = UserAPI::CurrentGame();
    GamePlayer* user = UserAPI::LocalUser(frame);
    const String name = UserAPI::Text(frame, 2);
    // Looking up the target may also register the scene with the game, as in setScene, even if the
    // preloading does not start afterwards.
    const Game::SceneRef* entry = game != nullptr && user != nullptr ? UserAPI::FindUserTargetScene(*game, name) : nullptr;
    if (entry == nullptr || entry->scene == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    // The user is already in that scene, so there is nothing to preload and the answer is true at
    // once.
    if (entry->scene == user->GetScene()) {
        frame.PushBoolean(true);
        return 1;
    }
    Array<String> extraNames;
    // Argument 3 is optional. Without it the list is passed on empty, so the scene is preloaded
    // with no extra names.
    if (frame.GetArgumentCount() >= 3)
        ScriptUserAccess::CollectPreloadNames(frame, 3, extraNames);
    const bool started = user->StartScenePreloading(entry->scene, &extraNames, ScriptUserAccess::ReadFilesPerFrame(frame, 4));
    if (started && LogBudget::Game().Admit(LogBudget::kQuotedBytes + 64))
        Log::MessageF(LogCategory::Scripting, "Preloading scene: '%.*s%s'", LogBudget::kQuotedBytes, name.GetBuffer(),
                      LogBudget::QuoteCut(name.GetBuffer()));
    frame.PushBoolean(started);
    return 1;
}

int AIScriptAPI_User::GetScenePreloadingStatus(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    // Without a local user the status is -1, not the 0 that getters such as getID fall back to.
    frame.PushNumber(user != nullptr ? user->GetScenePreloadingStatus() : -1.0f);
    return 1;
}

// Local sound source (any user) --------------------------------------------------------------

int AIScriptAPI_User::SetLocalSoundSourceObject(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::AnyUser(frame);
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    // The resolved pointer is passed on even when it is null, so unlike setActiveCamera this can
    // hand the user no object at all.
    if (user != nullptr && runtime != nullptr)
        user->SetLocalSoundSourceObject(
            static_cast<Object*>(ScriptHandles::ResolvePointer(frame, 2, *runtime, AIRuntime::kHandleObject)));
    return 0;
}

int AIScriptAPI_User::GetLocalSoundSourceObject(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::AnyUser(frame);
    UserAPI::PushNew(frame, AIRuntime::kHandleObject, user != nullptr ? user->GetLocalSoundSourceObject() : nullptr);
    return 1;
}

int AIScriptAPI_User::SetLocalSoundSourceRolloffFactor(ScriptFrame& frame)
{
    if (GamePlayer* user = UserAPI::AnyUser(frame); user != nullptr)
        user->SetLocalSoundSourceRolloffFactor(frame.ReadNumber(2));
    return 0;
}

int AIScriptAPI_User::GetLocalSoundSourceRolloffFactor(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::AnyUser(frame);
    frame.PushNumber(user != nullptr ? user->GetLocalSoundSourceRolloffFactor() : 0.0f);
    return 1;
}

int AIScriptAPI_User::SetLocalSoundSourceReferenceDistance(ScriptFrame& frame)
{
    if (GamePlayer* user = UserAPI::AnyUser(frame); user != nullptr)
        user->SetLocalSoundSourceReferenceDistance(frame.ReadNumber(2));
    return 0;
}

int AIScriptAPI_User::GetLocalSoundSourceReferenceDistance(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::AnyUser(frame);
    frame.PushNumber(user != nullptr ? user->GetLocalSoundSourceReferenceDistance() : 0.0f);
    return 1;
}

// View (local users) -------------------------------------------------------------------------

int AIScriptAPI_User::SetViewport(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    const float rectangle[4] = {frame.ReadNumber(2), frame.ReadNumber(3), frame.ReadNumber(4), frame.ReadNumber(5)};
    // Width and height may be 0 but not negative, and a NaN fails the comparison too. The position
    // is not tested: -10, 0, 100, 50 is accepted, while 0, 0, -10, 50 gives false and leaves the
    // viewport alone.
    const bool ok = user != nullptr && rectangle[2] >= 0.0f && rectangle[3] >= 0.0f;
    if (ok)
        user->SetViewport(rectangle);
    frame.PushBoolean(ok);
    return 1;
}

int AIScriptAPI_User::GetViewport(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    // Four numbers are pushed in either case, so a script that unpacks x, y, width and height gets
    // zeros without a local user.
    const GamePlayer::Viewport viewport = user != nullptr ? user->GetViewport() : GamePlayer::Viewport{0.0f, 0.0f, 0.0f, 0.0f};
    frame.PushNumber(viewport.x);
    frame.PushNumber(viewport.y);
    frame.PushNumber(viewport.width);
    frame.PushNumber(viewport.height);
    return 4;
}

int AIScriptAPI_User::SetClearMode(ScriptFrame& frame) { return UserAPI::StoreUserByte(frame, &GamePlayer::SetClearMode); }

int AIScriptAPI_User::GetClearMode(ScriptFrame& frame) { return UserAPI::PushUserByte(frame, &GamePlayer::GetClearMode); }

int AIScriptAPI_User::EnableRendering(ScriptFrame& frame)
{
    if (GamePlayer* user = UserAPI::LocalUser(frame); user != nullptr)
        user->EnableRendering(frame.ReadBoolean(2));
    return 0;
}

int AIScriptAPI_User::IsRenderingEnabled(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    frame.PushBoolean(user != nullptr && user->IsRenderingEnabled());
    return 1;
}

int AIScriptAPI_User::SetRenderPriority(ScriptFrame& frame) { return UserAPI::StoreUserByte(frame, &GamePlayer::SetRenderPriority); }

int AIScriptAPI_User::GetRenderPriority(ScriptFrame& frame) { return UserAPI::PushUserByte(frame, &GamePlayer::GetRenderPriority); }

int AIScriptAPI_User::SetDisplay(ScriptFrame& frame) { return UserAPI::StoreUserByte(frame, &GamePlayer::SetDisplay); }

// Environment (local users) ------------------------------------------------------------------

int AIScriptAPI_User::ClearEnvironment(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    if (user != nullptr)
        user->ClearEnvironment();
    // True says that there was a local user to clear, not that the environment held anything.
    frame.PushBoolean(user != nullptr);
    return 1;
}

int AIScriptAPI_User::SaveEnvironment(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    // The boolean is the answer at the moment of the call; the pending operation and its result
    // code are read through getEnvironmentStatus and getEnvironmentSaveResult.
    frame.PushBoolean(user != nullptr && user->SaveEnvironment());
    return 1;
}

int AIScriptAPI_User::LoadEnvironment(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    frame.PushBoolean(user != nullptr && user->LoadEnvironment(UserAPI::Text(frame, 2)));
    return 1;
}

int AIScriptAPI_User::DeleteEnvironment(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    frame.PushBoolean(user != nullptr && user->DeleteEnvironment(UserAPI::Text(frame, 2)));
    return 1;
}

int AIScriptAPI_User::GetEnvironmentStatus(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    // The pending operation goes out as its plain number. Without a local user the answer is 1
    // here, not the 0 that the result getters give.
    frame.PushNumber(user != nullptr ? static_cast<f32>(user->GetEnvironment().pendingOperation) : 1.0f);
    return 1;
}

int AIScriptAPI_User::GetEnvironmentSaveResult(ScriptFrame& frame)
{
    return UserAPI::PushEnvironmentResult(frame, &GamePlayer::Environment::saveResult);
}

int AIScriptAPI_User::GetEnvironmentLoadResult(ScriptFrame& frame)
{
    return UserAPI::PushEnvironmentResult(frame, &GamePlayer::Environment::loadResult);
}

int AIScriptAPI_User::GetEnvironmentDeleteResult(ScriptFrame& frame)
{
    return UserAPI::PushEnvironmentResult(frame, &GamePlayer::Environment::deleteResult);
}

int AIScriptAPI_User::SetEnvironmentName(ScriptFrame& frame)
{
    return UserAPI::StoreEnvironmentText(frame, &GamePlayer::Environment::name);
}

int AIScriptAPI_User::GetEnvironmentName(ScriptFrame& frame)
{
    return UserAPI::PushEnvironmentText(frame, &GamePlayer::Environment::name);
}

int AIScriptAPI_User::SetEnvironmentTitle(ScriptFrame& frame)
{
    return UserAPI::StoreEnvironmentText(frame, &GamePlayer::Environment::title);
}

int AIScriptAPI_User::GetEnvironmentTitle(ScriptFrame& frame)
{
    return UserAPI::PushEnvironmentText(frame, &GamePlayer::Environment::title);
}

int AIScriptAPI_User::SetEnvironmentDescription(ScriptFrame& frame)
{
    return UserAPI::StoreEnvironmentText(frame, &GamePlayer::Environment::description);
}

int AIScriptAPI_User::GetEnvironmentDescription(ScriptFrame& frame)
{
    return UserAPI::PushEnvironmentText(frame, &GamePlayer::Environment::description);
}

int AIScriptAPI_User::GetEnvironmentVariableCount(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    frame.PushNumber(user != nullptr ? static_cast<f32>(user->GetEnvironment().variables.GetCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_User::GetEnvironmentVariableNameAt(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    if (user == nullptr)
        return UserAPI::PushEmptyText(frame);
    // The index is passed on unchecked, so the range test is up to the helper, which also has to
    // push exactly one text.
    ScriptUserAccess::PushEnvironmentVariableNameAt(frame, *user, frame.ReadIndex(2));
    return 1;
}

int AIScriptAPI_User::SetEnvironmentVariable(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    // The helper reads its arguments from position 2 on; the text is what it reports for a value
    // of a type it does not take.
    frame.PushBoolean(user != nullptr && ScriptUserAccess::SetEnvironmentVariable(
                                             frame, *user, 2, "user.setEnvironmentVariable : invalid variable type."));
    return 1;
}

int AIScriptAPI_User::GetEnvironmentVariable(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    if (user == nullptr)
        frame.PushNil();
    else
        ScriptUserAccess::PushEnvironmentVariable(frame, *user, UserAPI::Text(frame, 2));
    return 1;
}

int AIScriptAPI_User::UnsetEnvironmentVariable(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    if (user != nullptr)
        ScriptUserAccess::UnsetEnvironmentVariables(*user, UserAPI::Text(frame, 2));
    // True tells only that there was a local user; a name that matched no variable gives the same
    // answer.
    frame.PushBoolean(user != nullptr);
    return 1;
}

int AIScriptAPI_User::SaveEnvironmentVariable(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    frame.PushBoolean(user != nullptr && user->SaveEnvironmentVariable(UserAPI::Text(frame, 2)));
    return 1;
}

int AIScriptAPI_User::LoadEnvironmentVariable(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    frame.PushBoolean(user != nullptr && user->LoadEnvironmentVariable(UserAPI::Text(frame, 2)));
    return 1;
}

int AIScriptAPI_User::GetEnvironmentVariableStatus(ScriptFrame& frame)
{
    GamePlayer* user = UserAPI::LocalUser(frame);
    // The fallback without a local user is 1, the same as in getEnvironmentStatus.
    frame.PushNumber(user != nullptr ? ScriptUserAccess::GetEnvironmentVariableStatus(*user, UserAPI::Text(frame, 2)) : 1.0f);
    return 1;
}

// Native only -------------------------------------------------------------------------------------

u32 AIScriptAPI_User::SetPluginValue(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* /*results*/)
{
    // The frame gets no result slots, so it serves for reading alone and nothing may be pushed to
    // it.
    const NativeScriptFrame frame(argumentCount, arguments, nullptr, 0);
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    auto* user = runtime != nullptr
                     ? static_cast<GamePlayer*>(ScriptHandles::ResolvePointer(frame, 1, *runtime, AIRuntime::kHandleUser))
                     : nullptr;
    // The same rule as LocalUser: for a remote user the value is ignored without a word.
    if (user != nullptr && user->IsLocal())
        user->SetPluginValue(frame.ReadNumber(2));
    return 0;
}

u32 AIScriptAPI_User::GetPluginValue(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results)
{
    // The frame has one result slot, so the caller has to provide room for at least one value.
    NativeScriptFrame frame(argumentCount, arguments, results, 1);
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    const auto* user = runtime != nullptr
                           ? static_cast<GamePlayer*>(ScriptHandles::ResolvePointer(frame, 1, *runtime, AIRuntime::kHandleUser))
                           : nullptr;
    frame.PushNumber(user != nullptr && user->IsLocal() ? user->GetPluginValue() : 0.0f);
    // The frame is asked how many results it wrote, so the count returned matches what is in the
    // caller's array.
    return frame.GetWrittenCount();
}

} // namespace Corvane::EngineCore
