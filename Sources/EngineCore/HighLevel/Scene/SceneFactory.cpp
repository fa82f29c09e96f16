/*
 * Makes scenes on demand, files them by name and by place, and takes them out again. GetScene
 * looks among the scenes of the name for a matching data profile, then in the temporary list, and
 * creates a scene when both fail. CreateScene keeps the list, the name index and the place stored
 * in the scene in step. RemoveScene undoes that through RemoveListed, which leaves a null hole in
 * the list. CloseHoles later compacts the list and renumbers the places, so code that walks the
 * list must call it first or expect nulls.
 */
#include "EngineCore/HighLevel/Scene/SceneFactory.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <algorithm>
#include <new>

namespace Corvane::EngineCore {

namespace {

bool RemoveFirst(Array<Scene*>& list, const Scene* scene)
{
    for (u32 i = 0; i < list.GetCount(); ++i) {
        if (list[i] == scene) {
            list.RemoveAt(i);
            return true;
        }
    }
    return false;
}

} // namespace

SceneFactory::SceneFactory() : folder("Scenes/") { ServiceTrace::Record("SceneFactory::SceneFactory"); }

SceneFactory::~SceneFactory()
{
    ServiceTrace::Record("SceneFactory::~SceneFactory");
    folder.Empty();
    scenes.RemoveAll(true, true);
    scenesByName.clear();
    temporaryScenes.RemoveAll(true, true);
}

Scene* SceneFactory::GetScene(const String& name, const String& dataProfile, const String& loadName)
{
    const String profile = dataProfile.IsEmpty() ? Kernel::GetInstance()->GetDataProfileName() : dataProfile;
    if (const auto named = scenesByName.find(NameKey(name)); named != scenesByName.end()) {
        for (Scene* scene : named->second) {
            if (scene->GetDataProfileName() == profile) {
                scene->AddRef();
                return scene;
            }
        }
    }
    for (Scene* scene : temporaryScenes) {
        if (scene->GetName() == name) {
            scene->AddRef();
            return scene;
        }
    }
    // A reserved name found in neither list ends here as null and does not reach CreateScene.
    if (name.StartsWith(kTemporaryScenePrefix))
        return nullptr;
    return CreateScene(name, dataProfile, loadName);
}

Scene* SceneFactory::CreateScene(const String& name, const String& dataProfile, const String& loadName)
{
    Scene* scene = CORVANE_NEW(Scene, MemoryCategory::None);
    if (scene == nullptr)
        return nullptr;
    // The index entry and room for one more pointer are obtained before the scene is listed, so
    // the push_back below cannot throw and leave list and index disagreeing.
    std::vector<Scene*>* named = nullptr;
    try {
        named = &scenesByName[NameKey(name)];
        named->reserve(named->size() + 1);
    } catch (const std::bad_alloc&) {
        scene->Release();
        return nullptr;
    }
    for (Scene* listed : *named) {
        if (listed->GetDataProfileName() == dataProfile) {
            scene->Release();
            return nullptr;
        }
    }
    const u32 place = scenes.Add(scene);
    if (place == kInvalidIndex) {
        // The lookup above made an entry if the name was new; with no scene filed under it, the
        // entry is taken back.
        if (named->empty())
            scenesByName.erase(NameKey(name));
        scene->Release();
        return nullptr;
    }
    scene->SetFactoryPlace(place);
    named->push_back(scene);
    scene->SetName(name);
    scene->SetID(name.IsEmpty() ? 0 : Crc32::Compute(name.GetCharacterCount(), name.GetBuffer(), 0));
    scene->SetLoadName(loadName);
    scene->SetFlags(Scene::kFlagFactoryMade, true);
    return scene;
}

std::string SceneFactory::NameKey(const String& name)
{
    return std::string(name.GetBuffer(), name.GetCharacterCount());
}

bool SceneFactory::RemoveScene(Scene* scene)
{
    // The scene must still carry the name it was filed under, or the index misses it and the
    // temporary list alone is searched.
    const auto named = scenesByName.find(NameKey(scene->GetName()));
    if (named != scenesByName.end()) {
        std::vector<Scene*>& list = named->second;
        if (const auto at = std::find(list.begin(), list.end(), scene); at != list.end()) {
            list.erase(at);
            if (list.empty())
                scenesByName.erase(named);
            return RemoveListed(scene);
        }
    }
    return RemoveFirst(temporaryScenes, scene);
}

bool SceneFactory::RemoveListed(Scene* scene)
{
    const u32 place = scene->GetFactoryPlace();
    // The value 0xFFFFFFFF stored on removal fails the range check, so removing a scene twice
    // returns false.
    if (place >= scenes.GetCount() || scenes[place] != scene)
        return false;
    scenes[place] = nullptr;
    scene->SetFactoryPlace(0xFFFFFFFFu);
    // With ten places, the fifth hole gives 10 > 10 and nothing happens; the sixth gives 12 > 10
    // and the list is compacted.
    if (++holes * 2 > scenes.GetCount())
        CloseHoles();
    return true;
}

void SceneFactory::CloseHoles() const
{
    if (holes == 0)
        return;
    u32 kept = 0;
    // kept does not pass i, so scenes move down in order without overwriting one still to be read:
    // A, null, B becomes A, B, and B's place changes from 2 to 1.
    for (u32 i = 0; i < scenes.GetCount(); ++i) {
        if (Scene* scene = scenes[i]; scene != nullptr) {
            scenes[kept] = scene;
            scene->SetFactoryPlace(kept++);
        }
    }
    scenes.RemoveAt(kept, scenes.GetCount() - kept);
    holes = 0;
}

void SceneFactory::DumpList(const Array<Scene*>& list)
{
    for (const Scene* scene : list)
        Log::MessageF(LogCategory::None, "    -> '%s' (%d)",
                      scene->GetName().IsEmpty() ? "Unknown" : scene->GetName().GetBuffer(),
                      int(scene->GetRefCount()));
}

void SceneFactory::Dump()
{
    ServiceTrace::Record("SceneFactory::Dump");
    Log::Message(LogCategory::None, "========================");
    Log::Message(LogCategory::None, "Dumping Scene Factory :");
    Log::Message(LogCategory::None, "========================");
    // DumpList dereferences each entry, so the holes have to go first.
    CloseHoles();
    Log::MessageF(LogCategory::None, "Scenes (%d) :", int(scenes.GetCount()));
    DumpList(scenes);
    Log::MessageF(LogCategory::None, "Temporary Scenes (%d) :", int(temporaryScenes.GetCount()));
    DumpList(temporaryScenes);
    Log::Message(LogCategory::None, "========================");
}

} // namespace Corvane::EngineCore
