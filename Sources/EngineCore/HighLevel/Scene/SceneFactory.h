#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Corvane::EngineCore {

class Scene;

// The engine-wide registry of scenes: every scene is made here and found again by name and
// data profile. The lists hold no reference: a scene leaves the factory when it is destroyed.
class SceneFactory {
public:
    // Names with this prefix are reserved and never made into scenes.
    static constexpr const char* kTemporaryScenePrefix = "<Temporary Scene> #";

    SceneFactory();
    ~SceneFactory();
    SceneFactory(const SceneFactory&) = delete;
    SceneFactory& operator=(const SceneFactory&) = delete;

    // A scene with one reference for the caller, or null. An empty profile means the kernel's.
    Scene* GetScene(const String& name, const String& dataProfile, const String& loadName);
    bool RemoveScene(Scene* scene);
    // What filing a scene of that name takes besides the scene: its entry in the name index.
    static u64 EntryBytes(const String& name)
    {
        return sizeof(std::pair<const std::string, std::vector<Scene*>>) + 4 * sizeof(void*) + sizeof(Scene*) +
               name.GetLength();
    }
    void Dump();

    const String& GetFolder() const { return folder; }
    u32 GetSceneCount() const { return scenes.GetCount() - holes; }
    Scene* GetSceneAt(u32 index) const
    {
        CloseHoles();
        return scenes[index];
    }

    // Notifications of the scene file; nothing is done with them on this platform.
    void OnSceneLoaded(Scene* /*scene*/, bool /*notificationVariant*/) {}
    void OnSceneUnloaded(Scene* /*scene*/) {}
    void OnSceneSaveBegin(Scene* /*scene*/) {}
    void OnSceneSaveEnd(Scene* /*scene*/) {}

private:
    Scene* CreateScene(const String& name, const String& dataProfile, const String& loadName);
    bool RemoveListed(Scene* scene);
    void CloseHoles() const;
    static void DumpList(const Array<Scene*>& list);
    static std::string NameKey(const String& name);

    // The made scenes in the order made. A scene that goes leaves a hole at the place it knows
    // (`Scene::GetFactoryPlace`), closed in one pass once holes are half the list or the list is
    // read by place: a game's end releases its scenes in its own table's order, and a search for
    // each made that end quadratic in the scenes.
    mutable Array<Scene*> scenes;
    mutable u32 holes = 0;
    Array<Scene*> temporaryScenes;
    // The made scenes by name, in the order made: a game may make scenes by the thousand, and a
    // lookup or a new name looks at the few scenes of that name only.
    std::unordered_map<std::string, std::vector<Scene*>> scenesByName;
    String folder;
};

} // namespace Corvane::EngineCore
