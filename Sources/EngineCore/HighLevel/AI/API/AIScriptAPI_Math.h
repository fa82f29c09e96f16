#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The math package: scalar and 3-component vector arithmetic in single precision, easing,
// the engine's two random sequences, cubic curves and ray tests. Angles are degrees.
class AIScriptAPI_Math final : public ScriptTablePackage {
public:
    AIScriptAPI_Math();

    static AIScriptAPI_Math& GetInstance();

    static int Clamp(ScriptFrame& frame);
    static int Interpolate(ScriptFrame& frame);
    static int Sin(ScriptFrame& frame);
    static int Cos(ScriptFrame& frame);
    static int Tan(ScriptFrame& frame);
    static int Asin(ScriptFrame& frame);
    static int Acos(ScriptFrame& frame);
    static int Atan(ScriptFrame& frame);
    static int Atan2(ScriptFrame& frame);
    static int Min(ScriptFrame& frame);
    static int Max(ScriptFrame& frame);
    static int Sqrt(ScriptFrame& frame);
    static int ResetRandomSeed(ScriptFrame& frame);
    static int Random(ScriptFrame& frame);
    static int GaussianRandom(ScriptFrame& frame);
    static int Pow(ScriptFrame& frame);
    static int Floor(ScriptFrame& frame);
    static int Trunc(ScriptFrame& frame);
    static int RoundToNearestInteger(ScriptFrame& frame);
    static int RoundToNearestPowerOfTwo(ScriptFrame& frame);
    static int Ceil(ScriptFrame& frame);
    static int Abs(ScriptFrame& frame);
    static int Mod(ScriptFrame& frame);
    static int Log(ScriptFrame& frame);
    static int Log10(ScriptFrame& frame);
    static int EvaluateBSpline(ScriptFrame& frame);
    static int EvaluateBezier(ScriptFrame& frame);
    static int EvaluateCatmullRom(ScriptFrame& frame);
    static int ComputeRayPlaneIntersection(ScriptFrame& frame);
    static int ComputeRaySphereIntersection(ScriptFrame& frame);
    static int ComputeRayAABoxIntersection(ScriptFrame& frame);
    static int VectorAdd(ScriptFrame& frame);
    static int VectorSubtract(ScriptFrame& frame);
    static int VectorDotProduct(ScriptFrame& frame);
    static int VectorCrossProduct(ScriptFrame& frame);
    static int VectorNormalize(ScriptFrame& frame);
    static int VectorLength(ScriptFrame& frame);
    static int VectorScale(ScriptFrame& frame);
    static int VectorInterpolate(ScriptFrame& frame);
    static int VectorReflect(ScriptFrame& frame);
    static int VectorSetLength(ScriptFrame& frame);

    // The eased value between source and destination at factor (clamped to [0, 1]) for an
    // easing kind; kinds outside 1 to 21 are linear.
    static f32 Ease(f32 source, f32 destination, f32 factor, i32 kind);
    // The power of two nearest the value truncated to an unsigned integer; ties go down,
    // 0 gives 2 and everything above 2^31 gives 2^31.
    static u32 RoundToPowerOfTwo(f32 value);
};

} // namespace Corvane::EngineCore
