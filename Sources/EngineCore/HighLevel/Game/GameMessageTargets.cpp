/*
 * Answers a message queue's questions about one game: it turns targets into IDs, and IDs with a
 * model name back into the AI instance to call. Both lookups go through the game to an AI
 * controller and share FindInstance, which gives enabled instances only. Calls, state changes and
 * member lookups are then passed straight to that instance. The game is held by reference and must
 * outlive this object.
 */
#include "EngineCore/HighLevel/Game/GameMessageTargets.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"

#include <cstring>

namespace Corvane::EngineCore {

bool GameMessageTargets::IsGameCurrent() { return Kernel::GetInstance()->GetCurrentGame() == &game; }

MessageTargets::ObjectIDs GameMessageTargets::GetObjectIDs(const Object& object)
{
    // An object that is in no scene is reported with scene ID 0.
    return {object.GetScene() != nullptr ? object.GetScene()->GetID() : 0, object.GetID()};
}

u32 GameMessageTargets::GetUserID(const GamePlayer& user) { return user.GetID(); }

u32 GameMessageTargets::GetSceneID(const Scene& scene) { return scene.GetID(); }

AIInstance* GameMessageTargets::FindInstance(const AIController* controller, const char* modelName,
                                             u32 modelNameLength)
{
    if (controller == nullptr || modelName == nullptr)
        return nullptr;
    for (u32 i = 0; i < controller->GetInstanceCount(); ++i) {
        AIInstance* instance = controller->GetInstanceAt(i);
        const AIModel* model = instance->GetModel();
        if (model == nullptr)
            continue;
        const String& name = model->GetShortName();
        // Lengths are compared first, so modelName need not end in a null and a prefix does not
        // match: "Main" with length 4 differs from "MainMenu". The first instance of that name
        // decides; if it is disabled the result is null and later ones are not tried.
        if (name.GetCharacterCount() == modelNameLength && std::memcmp(name.GetBuffer(), modelName, modelNameLength) == 0)
            return instance->IsEnabled() ? instance : nullptr;
    }
    return nullptr;
}

AIInstance* GameMessageTargets::FindObjectInstance(u32 sceneID, u32 objectID, const char* modelName,
                                                   u32 modelNameLength)
{
    Object* object = game.FindObject(objectID, sceneID);
    if (object == nullptr)
        return nullptr;
    // An object without an AI controller gives null here, which FindInstance accepts and answers
    // with null.
    auto* controller = dynamic_cast<AIController*>(object->GetController(ObjectControllerType::kIndexAI));
    return FindInstance(controller, modelName, modelNameLength);
}

AIInstance* GameMessageTargets::FindUserInstance(u32 userID, const char* modelName, u32 modelNameLength)
{
    GamePlayer* user = game.FindPlayer(userID);
    return user != nullptr ? FindInstance(&user->GetAIController(), modelName, modelNameLength) : nullptr;
}

void GameMessageTargets::CallHandler(AIInstance& instance, const char* handler, u32 argumentCount,
                                     AIVariable* arguments)
{
    instance.CallHandler(handler, argumentCount, arguments);
}

void GameMessageTargets::ChangeState(AIInstance& instance, const char* state) { instance.ChangeState(state); }

AIVariable* GameMessageTargets::FindMemberVariable(AIInstance& instance, const char* name)
{
    return instance.FindMember(name);
}

} // namespace Corvane::EngineCore
