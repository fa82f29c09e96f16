#pragma once

namespace Corvane::EngineCore {

class ScriptFrame;

// Bodies of the shape package that work on the curves of an object's shape attribute: curves
// added and removed, their points, start and end colours, and positions and colours sampled
// along their length.
struct AIScriptAPI_ShapeCurves {
    static int AddCurve(ScriptFrame& frame);
    static int RemoveCurve(ScriptFrame& frame);
    static int GetCurveCount(ScriptFrame& frame);
    static int AddCurvePoint(ScriptFrame& frame);
    static int RemoveCurvePoint(ScriptFrame& frame);
    static int GetCurvePointCount(ScriptFrame& frame);
    static int GetCurvePoint(ScriptFrame& frame);
    static int SetCurvePoint(ScriptFrame& frame);
    static int SetCurveStartColor(ScriptFrame& frame);
    static int SetCurveEndColor(ScriptFrame& frame);
    static int SetCurveStartOpacity(ScriptFrame& frame);
    static int SetCurveEndOpacity(ScriptFrame& frame);
    static int GetCurveStartColor(ScriptFrame& frame);
    static int GetCurveEndColor(ScriptFrame& frame);
    static int EvaluateCurve(ScriptFrame& frame);
    static int GetCurveLength(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
