#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeCurves.h"

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptShapeArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptShapeColors.h"
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"

namespace Corvane::EngineCore {

namespace ShapeCurvesDetail {

constexpr f32 kByteToUnit = ScriptShapeColors::kByteToUnit;
constexpr auto ChannelByte = &ScriptShapeColors::ChannelByte;
constexpr auto Clamp01 = &ScriptShapeColors::Clamp01;
constexpr auto UnitOf = &ScriptShapeColors::UnitOf;

// The curve that argument 2 names, null when the object has no shape or the index is at or
// past the curve count. Removals and evaluation also need the shape to have had a curve.
struct FoundCurve {
    Object* object = nullptr;
    GFXCurve* curve = nullptr;
};

ObjectShapeAttributes* ShapeOf(Object* object)
{
    return object != nullptr ? static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape)) : nullptr;
}

FoundCurve FindCurve(const ScriptFrame& frame, bool needsCurveFlag = false)
{
    FoundCurve found;
    found.object = ScriptShapeArguments::ReadObject(frame, 1);
    ObjectShapeAttributes* shape = ShapeOf(found.object);
    if (shape == nullptr || (needsCurveFlag && (shape->GetFlags() & ObjectShapeAttributes::kFlagHasCurves) == 0))
        return found;
    const u32 index = frame.ReadIndex(2);
    if (index < shape->GetCurveCount())
        found.curve = &shape->GetCurveAt(index);
    return found;
}


// Red, green and blue from arguments 3 to 5, keeping the colour's opacity byte.
u32 WithChannels(u32 color, const ScriptFrame& frame)
{
    return ChannelByte(frame.ReadNumber(3)) << 24 | ChannelByte(frame.ReadNumber(4)) << 16 |
           ChannelByte(frame.ReadNumber(5)) << 8 | (color & 0xFFu);
}

u32 WithOpacity(u32 color, const ScriptFrame& frame) { return (color & 0xFFFFFF00u) | ChannelByte(frame.ReadNumber(3)); }

using ColorGetter = u32 (GFXCurve::*)() const;
using ColorSetter = void (GFXCurve::*)(u32);

int ChangeColor(ScriptFrame& frame, ColorGetter get, ColorSetter set, u32 (*change)(u32, const ScriptFrame&))
{
    if (GFXCurve* curve = FindCurve(frame).curve)
        (curve->*set)(change((curve->*get)(), frame));
    return 0;
}

int PushColor(ScriptFrame& frame, ColorGetter get)
{
    const GFXCurve* curve = FindCurve(frame).curve;
    const u32 color = curve != nullptr ? (curve->*get)() : 0u;
    frame.PushNumber(UnitOf(color, 24));
    frame.PushNumber(UnitOf(color, 16));
    frame.PushNumber(UnitOf(color, 8));
    return 3;
}

} // namespace ShapeCurvesDetail

using namespace ShapeCurvesDetail;
using Curves = AIScriptAPI_ShapeCurves;

// Gives the object a shape attribute when it has none. The type's low byte is kept; types above
// 3 evaluate and measure as polylines.
int Curves::AddCurve(ScriptFrame& frame)
{
    Object* object = ScriptShapeArguments::ReadObject(frame, 1);
    ObjectShapeAttributes* shape = ShapeOf(object);
    // A shape attribute made for the curve takes what it holds from the game budget first.
    GameBudgetShare attributeBytes;
    const bool makes = shape == nullptr && object != nullptr;
    if (makes && attributeBytes.Take(ObjectShapeAttributes::GetAttributeBytes(), "Shape attribute") &&
        object->CreateAttributes(ObjectType::kShape, true)) {
        shape = ShapeOf(object);
        if (shape != nullptr)
            shape->HoldAttributeBytes(attributeBytes);
    }
    GFXCurve* curve = shape != nullptr ? shape->AddCurve() : nullptr;
    // Refused by the game budget (its own line), an attribute made for the curve goes again.
    if (curve == nullptr && makes && shape != nullptr) {
        object->DestroyAttributes(ObjectType::kShape, true);
        shape = nullptr;
    }
    if (curve != nullptr)
        curve->SetType(static_cast<u8>(frame.ReadIndex(2) & 0xFFu));
    frame.PushBoolean(curve != nullptr);
    return 1;
}

int Curves::RemoveCurve(ScriptFrame& frame)
{
    ObjectShapeAttributes* shape = ScriptShapeArguments::ReadShape(frame, 1);
    if (shape != nullptr && (shape->GetFlags() & ObjectShapeAttributes::kFlagHasCurves) != 0)
        shape->RemoveCurveAt(frame.ReadIndex(2));
    return 0;
}

int Curves::GetCurveCount(ScriptFrame& frame)
{
    const ObjectShapeAttributes* shape = ScriptShapeArguments::ReadShape(frame, 1);
    frame.PushNumber(shape != nullptr ? static_cast<f32>(shape->GetCurveCount()) : 0.0f);
    return 1;
}

int Curves::AddCurvePoint(ScriptFrame& frame)
{
    const FoundCurve found = FindCurve(frame);
    if (found.curve != nullptr) {
        found.curve->AddPoint(ScriptWorldArguments::ReadVector(frame, 3));
        found.object->InvalidateBoundingVolumesInternal(true, false);
    }
    return 0;
}

int Curves::RemoveCurvePoint(ScriptFrame& frame)
{
    const FoundCurve found = FindCurve(frame, true);
    if (found.curve != nullptr) {
        found.curve->RemovePoint(frame.ReadIndex(3));
        found.object->InvalidateBoundingVolumesInternal(true, false);
    }
    return 0;
}

// Indexes at or past the counts answer 0 (and 0, 0, 0 for a point) instead of reading past the lists.
int Curves::GetCurvePointCount(ScriptFrame& frame)
{
    const GFXCurve* curve = FindCurve(frame).curve;
    frame.PushNumber(curve != nullptr ? static_cast<f32>(curve->GetPointCount()) : 0.0f);
    return 1;
}

int Curves::GetCurvePoint(ScriptFrame& frame)
{
    const GFXCurve* curve = FindCurve(frame).curve;
    const u32 point = frame.ReadIndex(3);
    const Vector3 position = curve != nullptr && point < curve->GetPointCount() ? curve->GetPoint(point).position : Vector3();
    ScriptWorldArguments::PushVector(frame, position);
    return 3;
}

int Curves::SetCurvePoint(ScriptFrame& frame)
{
    const FoundCurve found = FindCurve(frame);
    const u32 point = frame.ReadIndex(3);
    if (found.curve != nullptr && point < found.curve->GetPointCount()) {
        found.curve->SetPoint(point, ScriptWorldArguments::ReadVector(frame, 4));
        found.object->InvalidateBoundingVolumesInternal(true, false);
    }
    return 0;
}

int Curves::SetCurveStartColor(ScriptFrame& frame)
{
    return ChangeColor(frame, &GFXCurve::GetStartColor, &GFXCurve::SetStartColor, &WithChannels);
}
int Curves::SetCurveEndColor(ScriptFrame& frame)
{
    return ChangeColor(frame, &GFXCurve::GetEndColor, &GFXCurve::SetEndColor, &WithChannels);
}
int Curves::SetCurveStartOpacity(ScriptFrame& frame)
{
    return ChangeColor(frame, &GFXCurve::GetStartColor, &GFXCurve::SetStartColor, &WithOpacity);
}
int Curves::SetCurveEndOpacity(ScriptFrame& frame)
{
    return ChangeColor(frame, &GFXCurve::GetEndColor, &GFXCurve::SetEndColor, &WithOpacity);
}
int Curves::GetCurveStartColor(ScriptFrame& frame) { return PushColor(frame, &GFXCurve::GetStartColor); }
int Curves::GetCurveEndColor(ScriptFrame& frame) { return PushColor(frame, &GFXCurve::GetEndColor); }

// The point at the fraction (clamped to 0..1) of the curve's length, and the colour at that
// fraction between the start and end colours, byte by byte.
int Curves::EvaluateCurve(ScriptFrame& frame)
{
    GFXCurve* curve = FindCurve(frame, true).curve;
    const f32 t = Clamp01(frame.ReadNumber(3));
    const Vector3 position = curve != nullptr ? curve->Evaluate(true, t) : Vector3();
    ScriptWorldArguments::PushVector(frame, position);
    for (u32 shift = 24;; shift -= 8) {
        f32 channel = 0.0f;
        if (curve != nullptr) {
            const f32 start = static_cast<f32>((curve->GetStartColor() >> shift) & 0xFFu);
            const f32 end = static_cast<f32>((curve->GetEndColor() >> shift) & 0xFFu);
            channel = start * kByteToUnit + (end - start) * kByteToUnit * t;
        }
        frame.PushNumber(channel);
        if (shift == 0)
            break;
    }
    return 7;
}

int Curves::GetCurveLength(ScriptFrame& frame)
{
    GFXCurve* curve = FindCurve(frame).curve;
    frame.PushNumber(curve != nullptr ? curve->GetLength() : 0.0f);
    return 1;
}

} // namespace Corvane::EngineCore
