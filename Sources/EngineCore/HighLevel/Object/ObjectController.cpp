/*
 * Chooses the function that makes the controller for a slot: an installed creator wins over the
 * built-in one. The installed table is shared by all objects, so SetCreator affects every later
 * Create for that slot but no controller that already exists.
 */
#include "EngineCore/HighLevel/Object/ObjectController.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"


namespace Corvane::EngineCore {

namespace {

ObjectController::Creator BuiltInCreator(u32 index)
{
    switch (index) {
    case ObjectControllerType::kIndexAI: return &AIController::Create;
    case ObjectControllerType::kIndexAnimation: return &AnimController::Create;
    case ObjectControllerType::kIndexNavigation: return &NAVController::Create;
    case ObjectControllerType::kIndexDynamics: return &DYNController::Create;
    case ObjectControllerType::kIndexSound: return &SoundController::Create;
    default: return nullptr;
    }
}

// Static storage starts as null, which stands for the built-in creator.
ObjectController::Creator installedCreators[ObjectControllerType::kCount];

} // namespace

ObjectController* ObjectController::Create(u32 index, Object& owner)
{
    // An index past the table gives null here, while SetCreator ignores it.
    if (index >= ObjectControllerType::kCount)
        return nullptr;
    Creator creator = installedCreators[index] != nullptr ? installedCreators[index] : BuiltInCreator(index);
    return creator != nullptr ? creator(owner) : nullptr;
}

void ObjectController::SetCreator(u32 index, Creator creator)
{
    if (index < ObjectControllerType::kCount)
        installedCreators[index] = creator;
}

} // namespace Corvane::EngineCore
