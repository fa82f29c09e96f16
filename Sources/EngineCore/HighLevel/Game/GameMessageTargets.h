#pragma once

#include "EngineCore/Kernel/MessageTargets.h"

namespace Corvane::EngineCore {

class AIController;
class Game;

// What a game's message queue needs of the game: target IDs, and the enabled AI instance of a
// target that runs the model a message names.
class GameMessageTargets final : public MessageTargets {
public:
    explicit GameMessageTargets(Game& game) : game(game) {}

    bool IsGameCurrent() override;
    ObjectIDs GetObjectIDs(const Object& object) override;
    u32 GetUserID(const GamePlayer& user) override;
    u32 GetSceneID(const Scene& scene) override;
    AIInstance* FindObjectInstance(u32 sceneID, u32 objectID, const char* modelName, u32 modelNameLength) override;
    AIInstance* FindUserInstance(u32 userID, const char* modelName, u32 modelNameLength) override;
    void CallHandler(AIInstance& instance, const char* handler, u32 argumentCount, AIVariable* arguments) override;
    void ChangeState(AIInstance& instance, const char* state) override;
    AIVariable* FindMemberVariable(AIInstance& instance, const char* name) override;

private:
    static AIInstance* FindInstance(const AIController* controller, const char* modelName, u32 modelNameLength);

    Game& game;
};

} // namespace Corvane::EngineCore
