#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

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
    void Dump();

    const String& GetFolder() const { return folder; }
    u32 GetSceneCount() const { return scenes.GetCount(); }
    Scene* GetSceneAt(u32 index) const { return scenes[index]; }

    // Notifications of the scene file; nothing is done with them on this platform.
    void OnSceneLoaded(Scene* /*scene*/, bool /*notificationVariant*/) {}
    void OnSceneUnloaded(Scene* /*scene*/) {}
    void OnSceneSaveBegin(Scene* /*scene*/) {}
    void OnSceneSaveEnd(Scene* /*scene*/) {}

private:
    Scene* CreateScene(const String& name, const String& dataProfile, const String& loadName);
    static void DumpList(const Array<Scene*>& list);

    Array<Scene*> scenes;
    Array<Scene*> temporaryScenes;
    String folder;
};

} // namespace Corvane::EngineCore
