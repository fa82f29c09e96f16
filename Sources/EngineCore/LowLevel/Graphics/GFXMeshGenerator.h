#pragma once

#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/ProgressData.h"

namespace Corvane::EngineCore {

class GFXMesh;
class GFXMeshSubset;

// Fills meshes with procedurally built geometry: the sky box (drawn from inside, one subset per
// face so that each face can carry its own texture) and a closed box drawn from outside.
class GFXMeshGenerator : public ProgressData {
public:
    static GFXMeshGenerator* GetInstance();

    // Appends six subsets, in the order front, right, back, left, top, bottom.
    bool CreateSkyBox(GFXMesh* target, const Vector3& size);
    // Fills one existing subset with a closed box around the centre.
    bool CreateBox(GFXMeshSubset* target, const Vector3& size, const Vector3& centre);
};

} // namespace Corvane::EngineCore
