#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "EngineCore/K7ZX/AIFunction.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The shape package: an object's shape attribute, its mesh instance (mesh, opacity, masks,
// options, materials, overrides, vertex colour buffers, skinning) and its curves. Every function
// takes an object handle first and acts only on an object with a shape attribute (and, for the
// mesh functions, a mesh instance); the argument rules are ScriptShapeArguments.
class AIScriptAPI_Shape final : public ScriptTablePackage {
public:
    AIScriptAPI_Shape();

    static AIScriptAPI_Shape& GetInstance();

    // Mesh and mesh instance.
    static int SetMeshOpacity(ScriptFrame& frame);
    static int GetMeshOpacity(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
