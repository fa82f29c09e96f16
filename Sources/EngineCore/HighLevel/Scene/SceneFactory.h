#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

// The factory of scenes. It makes no scene until the scene factory lands.
class SceneFactory {
public:
    SceneFactory();
    ~SceneFactory();
    SceneFactory(const SceneFactory&) = delete;
    SceneFactory& operator=(const SceneFactory&) = delete;

    void Dump();
    const String& GetFolder() const { return folder; }

private:
    String folder;
};

} // namespace Corvane::EngineCore
