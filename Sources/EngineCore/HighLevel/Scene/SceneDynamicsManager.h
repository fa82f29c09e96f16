#pragma once

namespace Corvane::EngineCore {

// The physics world of a scene. Until the dynamics land only the engine-wide set-up and
// close of the physics library are here, and they have nothing to do.
class SceneDynamicsManager {
public:
    static void InitializeODE();
    static void ShutdownODE();
};

} // namespace Corvane::EngineCore
