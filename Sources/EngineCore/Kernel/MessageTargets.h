#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class AIInstance;
class AIVariable;
class GamePlayer;
class Object;
class Scene;

// What the message manager needs of the running game: the IDs with which messages name their
// targets, and, at dispatch time, the AI instances those IDs lead to. The game that owns the
// manager supplies it, so that the queue itself knows nothing of objects, users or scripts.
class MessageTargets {
public:
    struct ObjectIDs {
        u32 sceneID = 0;
        u32 objectID = 0;
    };

    virtual ~MessageTargets() = default;

    // Messages dispatch only while the kernel has a current game.
    virtual bool IsGameCurrent() = 0;

    // The scene ID (0 when the object is in no scene) and the object ID.
    virtual ObjectIDs GetObjectIDs(const Object& object) = 0;
    virtual u32 GetUserID(const GamePlayer& user) = 0;
    virtual u32 GetSceneID(const Scene& scene) = 0;

    // The first AI instance of the target whose model name has these bytes, when that instance
    // is enabled; null when the target, its AI or the instance is missing, inactive or disabled.
    virtual AIInstance* FindObjectInstance(u32 sceneID, u32 objectID, const char* modelName,
                                           u32 modelNameLength) = 0;
    virtual AIInstance* FindUserInstance(u32 userID, const char* modelName, u32 modelNameLength) = 0;

    virtual void CallHandler(AIInstance& instance, const char* handler, u32 argumentCount,
                             AIVariable* arguments) = 0;
    virtual void ChangeState(AIInstance& instance, const char* state) = 0;
    // The member variable of that name in the instance, or null when its model has none.
    virtual AIVariable* FindMemberVariable(AIInstance& instance, const char* name) = 0;
};

} // namespace Corvane::EngineCore
