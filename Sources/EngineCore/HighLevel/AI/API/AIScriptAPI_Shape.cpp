#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeCurves.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeMaterials.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeSkeleton.h"

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptShapeArguments.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

namespace Corvane::EngineCore {

namespace ShapePackageDetail {

CORVANE_SCRIPT_PACKAGE_TABLES(shape, CORVANE_SCRIPT_PACKAGE_SHAPE)

constexpr f32 kByteToUnit = 0.003921569f;

// A 0-to-1 number as a byte: clamped, times 255, truncated (NaN gives 0).
u8 UnitToByte(f32 value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return static_cast<u8>(value * 255.0f);
}

} // namespace ShapePackageDetail

AIScriptAPI_Shape::AIScriptAPI_Shape() : ScriptTablePackage("shape", ShapePackageDetail::shapeRows) {}

AIScriptAPI_Shape& AIScriptAPI_Shape::GetInstance()
{
    static AIScriptAPI_Shape package;
    return package;
}

// Mesh and mesh instance ---------------------------------------------------------------------

int AIScriptAPI_Shape::SetMeshOpacity(ScriptFrame& frame)
{
    if (GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1))
        instance->SetOpacity(ShapePackageDetail::UnitToByte(frame.ReadNumber(2)));
    return 0;
}

int AIScriptAPI_Shape::GetMeshOpacity(ScriptFrame& frame)
{
    const GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1);
    frame.PushNumber(instance != nullptr ? instance->GetOpacity() * ShapePackageDetail::kByteToUnit : 0.0f);
    return 1;
}

} // namespace Corvane::EngineCore
