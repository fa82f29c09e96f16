#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class Scene;

// Bakes static lighting into the vertex colours of one mesh subset of an object: the scene's
// ambient colour through the material, plus each static light of the scene that reaches the
// object, written into the subset's vertex colour buffer.
class SceneVertexLighting {
public:
    // False, with the buffers untouched, when the object, its subset, buffers or material do
    // not qualify.
    static bool ComputeVertexColors(Scene& scene, u32 objectID, u32 subset);
};

} // namespace Corvane::EngineCore
