#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Corvane::EngineCore {

Scene::~Scene()
{
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->GetCurrentScene() == this)
        kernel->SetCurrentScene(nullptr);
}

void Scene::AddObject(Object* object)
{
    if (object == nullptr)
        return;
    object->SetScene(this);
    for (u32 i = 0; i < object->GetGroupChildCount(); ++i)
        AddObject(object->GetGroupChildAt(i));
    object->Update(true);
}

void Scene::RemoveObject(Object* object, bool withChildren)
{
    if (object == nullptr)
        return;
    if (withChildren)
        for (u32 i = 0; i < object->GetGroupChildCount(); ++i)
            RemoveObject(object->GetGroupChildAt(i), true);
    object->SetScene(nullptr);
}

} // namespace Corvane::EngineCore
