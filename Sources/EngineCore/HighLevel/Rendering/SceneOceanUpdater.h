#pragma once

namespace Corvane::EngineCore {

// The ocean simulation worker. Until the ocean lands it starts no thread.
class SceneOceanUpdater {
public:
    SceneOceanUpdater();
    virtual ~SceneOceanUpdater();
    SceneOceanUpdater(const SceneOceanUpdater&) = delete;
    SceneOceanUpdater& operator=(const SceneOceanUpdater&) = delete;

};

} // namespace Corvane::EngineCore
