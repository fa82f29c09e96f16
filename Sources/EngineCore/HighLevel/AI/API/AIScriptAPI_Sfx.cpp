/*
 * Gives scripts control over an object's particle emitters, particle fields and polygon trails.
 * TargetOf turns the first argument into an object with the sfx attribute, calls for a single item
 * take its index from the second, and the values follow. Small helpers carry this path and receive
 * a lambda, a member pointer or a method pointer, so an entry point mostly just picks what to
 * apply. When the object or item is missing, setters do nothing, while getters push a default or
 * nil and keep their number of results. Points and directions that come with a space number are
 * converted to the object's local space before they are stored.
 */
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sfx.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleAttractorField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleTurbulenceField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleVortexField.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

#include <algorithm>

namespace Corvane::EngineCore {

namespace SfxAPIDetail {

CORVANE_SCRIPT_PACKAGE_TABLES(sfx, CORVANE_SCRIPT_PACKAGE_SFX)

constexpr f32 kDegreesToRadians = 0.017453292f;
// The space numbers a script may pass. Any other number, such as 2, matches neither test, and the
// values are then taken as already local.
constexpr u32 kSpaceGlobal = 0;
constexpr u32 kSpaceParent = 1;
// A script's speed factor of 1 is stored as 8. GetParticleEmitterInitialSpeedFactorAt multiplies
// by 0.125 to undo this, so the two numbers must change together.
constexpr f32 kSpeedScale = 8.0f;
// Keeps the stored life time factor above zero: 0 and negative numbers both become 0.0001.
constexpr f32 kMinLifeTimeFactor = 0.0001f;

// The object of the first argument when it is an object handle and carries the sfx attribute.
struct Target {
    Object* object = nullptr;
    ObjectSfxAttributes* sfx = nullptr;
};

// Fills both pointers or neither, so a caller that has found sfx non-null may use object without a
// second test.
Target TargetOf(const ScriptFrame& frame)
{
    Target target;
    Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    // The kind is tested before the attribute is fetched, since the cast below has no check of its
    // own.
    if (object == nullptr || !object->HasKinds(ObjectType::kSfx))
        return target;
    target.sfx = static_cast<ObjectSfxAttributes*>(object->GetAttributes(ObjectType::kSfx));
    target.object = target.sfx != nullptr ? object : nullptr;
    return target;
}

ObjectSfxAttributes* SfxOf(const ScriptFrame& frame) { return TargetOf(frame).sfx; }

// Takes a resolved target so that callers which also need the object's transform read the handle
// only once.
GFXParticleSystemInstance* EmitterAt(const ScriptFrame& frame, const Target& target)
{
    if (target.sfx == nullptr)
        return nullptr;
    const u32 index = frame.ReadIndex(2);
    // The index is unsigned, so this one comparison is the whole range check: with 3 emitters, 0
    // to 2 are found and 3 gives null.
    return index < target.sfx->GetParticleSystemInstanceCount() ? target.sfx->GetParticleSystemInstanceAt(index) : nullptr;
}

GFXParticleSystemInstance* EmitterAt(const ScriptFrame& frame) { return EmitterAt(frame, TargetOf(frame)); }

GFXPolygonTrailInstance* TrailAt(const ScriptFrame& frame)
{
    ObjectSfxAttributes* sfx = SfxOf(frame);
    if (sfx == nullptr)
        return nullptr;
    const u32 index = frame.ReadIndex(2);
    // Same range rule as for emitters, against the trail count.
    return index < sfx->GetPolygonTrailInstanceCount() ? sfx->GetPolygonTrailInstanceAt(index) : nullptr;
}

// Takes three arguments in a row: a first position of 3 reads 3, 4 and 5.
Vector3 ReadVector(const ScriptFrame& frame, u32 first)
{
    const f32 x = frame.ReadNumber(first);
    const f32 y = frame.ReadNumber(first + 1);
    const f32 z = frame.ReadNumber(first + 2);
    return {x, y, z};
}

void PushVector(ScriptFrame& frame, const Vector3& v)
{
    frame.PushNumber(v.x);
    frame.PushNumber(v.y);
    frame.PushNumber(v.z);
}

void PushNils(ScriptFrame& frame, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        frame.PushNil();
}

// A point or direction given in a space, turned into the object's local space (scale applies;
// a direction takes no translation).
Vector3 ToLocal(const Object& object, Vector3 v, u32 space, bool point)
{
    // The vector is a copy, so the caller's value stays as it was. For an unrotated, unscaled
    // object at (10, 0, 0), the global point (12, 0, 0) becomes (2, 0, 0), while the same numbers
    // as a direction stay (12, 0, 0).
    if (space == kSpaceGlobal)
        object.GetTransform().GlobalToLocal(v, point, true, true);
    else if (space == kSpaceParent)
        object.GetTransform().ParentToLocal(v, point, true, true);
    return v;
}

// x, y, z and kSpace from the given position, as a local point or direction.
Vector3 ReadLocal(const ScriptFrame& frame, const Object& object, u32 first, bool point)
{
    const Vector3 v = ReadVector(frame, first);
    // The space number follows the three components, so with first at 3 the vector is read from 3
    // to 5 and the space from 6.
    return ToLocal(object, v, frame.ReadIndex(first + 3), point);
}

// Truncation toward zero to a signed 32-bit integer: NaN gives 0, the range's ends saturate.
i32 ReadSigned(const ScriptFrame& frame, u32 position)
{
    const f32 value = frame.ReadNumber(position);
    // NaN is the one value that differs from itself. It and the out-of-range values must be caught
    // before the cast, which is undefined for them in C++.
    if (!(value == value))
        return 0;
    // As a float this constant rounds up to 2147483648, so the test catches exactly the values too
    // large to cast; the next float below, 2147483520, still fits.
    if (value >= 2147483647.0f)
        return 2147483647;
    // The lowest integer is written as a subtraction because 2147483648 without its sign does not
    // fit a 32-bit int.
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<i32>(value);
}

// The shared shape of the single-emitter setters: apply runs only if the emitter exists, and no
// result is pushed.
template <typename Apply>
int WithEmitter(ScriptFrame& frame, Apply apply)
{
    if (GFXParticleSystemInstance* emitter = EmitterAt(frame))
        apply(*emitter);
    return 0;
}

// The count is asked for on each pass, so the bound follows the list. An object without the
// attribute simply gives no passes.
template <typename Apply>
int WithEveryEmitter(ScriptFrame& frame, Apply apply)
{
    if (ObjectSfxAttributes* sfx = SfxOf(frame))
        for (u32 i = 0; i < sfx->GetParticleSystemInstanceCount(); ++i)
            apply(*sfx->GetParticleSystemInstanceAt(i));
    return 0;
}

// Reads one float member, named by a member pointer, and multiplies it by scale. The empty value
// is pushed as it is, unscaled, so callers give it in script units.
int PushEmitterNumber(ScriptFrame& frame, f32 GFXParticleSystemInstance::*member, f32 scale, f32 empty)
{
    const GFXParticleSystemInstance* emitter = EmitterAt(frame);
    frame.PushNumber(emitter != nullptr ? emitter->*member * scale : empty);
    return 1;
}

int PushEmitterOption(ScriptFrame& frame, u16 option)
{
    const GFXParticleSystemInstance* emitter = EmitterAt(frame);
    // A missing emitter reads as false, the same as an option that is switched off.
    frame.PushBoolean(emitter != nullptr && (emitter->iOptions & option) != 0);
    return 1;
}

int SetEmitterOption(ScriptFrame& frame, u16 option)
{
    if (GFXParticleSystemInstance* emitter = EmitterAt(frame)) {
        const bool on = frame.ReadBoolean(3);
        // Only the given bit changes: options 5 with option 4 switched off leave 1. The cast is
        // needed because the bit operators widen u16 to int.
        emitter->iOptions = static_cast<u16>(on ? (emitter->iOptions | option) : (emitter->iOptions & ~option));
    }
    return 0;
}

// A live particle read on the main thread from the drawn half, which the updater never writes;
// an index at or past the live count has no particle.
const GFXParticleSystemInstance::Particle* AliveParticleAt(const ScriptFrame& frame)
{
    const GFXParticleSystemInstance* emitter = EmitterAt(frame);
    // The particle array itself can be null, so it is tested before an element's address is taken.
    if (emitter == nullptr || emitter->GetParticles() == nullptr)
        return nullptr;
    // The second argument has already chosen the emitter; the third chooses the particle within
    // its live ones.
    const u32 index = frame.ReadIndex(3);
    return index < emitter->GetLiveParticleCount() ? &emitter->GetParticles()[index] : nullptr;
}

// Fields ------------------------------------------------------------------------------------------

template <typename Field>
Field* FieldAt(const ScriptFrame& frame, Field* (ObjectSfxAttributes::*at)(u32) const)
{
    // There is no count test here, unlike in EmitterAt: the accessor receives the index as given,
    // and a null from it is passed on to the caller. Field is deduced from the accessor's return
    // type.
    const ObjectSfxAttributes* sfx = SfxOf(frame);
    return sfx != nullptr ? (sfx->*at)(frame.ReadIndex(2)) : nullptr;
}

// Serves the setters that take a field index and one number. Both are handed to the attribute's
// method unchanged, so any limit on them has to be applied there.
int SetField(ScriptFrame& frame, void (ObjectSfxAttributes::*set)(u32, f32))
{
    if (ObjectSfxAttributes* sfx = SfxOf(frame)) {
        const u32 index = frame.ReadIndex(2);
        (sfx->*set)(index, frame.ReadNumber(3));
    }
    return 0;
}

// A missing field gives nil rather than a number, so scripts can tell it from a stored value,
// unlike the emitter getters with their defaults.
int PushVortexValue(ScriptFrame& frame, f32 GFXParticleVortexField::*member)
{
    const GFXParticleVortexField* field = FieldAt(frame, &ObjectSfxAttributes::GetParticleVortexFieldAt);
    if (field != nullptr)
        frame.PushNumber(field->*member);
    else
        frame.PushNil();
    return 1;
}

// Takes the base field type, which lets attractor, vortex and turbulence fields share this one
// reader.
int PushStrength(ScriptFrame& frame, const GFXParticleField* field)
{
    if (field != nullptr)
        frame.PushNumber(field->GetStrength());
    else
        frame.PushNil();
    return 1;
}

// The script learns only whether the field was added, not its index; -1 from add means failure.
// The parameter is a plain function pointer, so the lambdas given to it cannot capture and receive
// the frame as an argument.
int PushAdded(ScriptFrame& frame, i32 (*add)(ObjectSfxAttributes&, const ScriptFrame&))
{
    ObjectSfxAttributes* sfx = SfxOf(frame);
    frame.PushBoolean(sfx != nullptr && add(*sfx, frame) != -1);
    return 1;
}

// The index goes to the attribute's remove method without a range test here.
int RemoveFieldAt(ScriptFrame& frame, void (ObjectSfxAttributes::*remove)(u32))
{
    if (ObjectSfxAttributes* sfx = SfxOf(frame))
        (sfx->*remove)(frame.ReadIndex(2));
    return 0;
}

int RemoveAllFields(ScriptFrame& frame, void (ObjectSfxAttributes::*remove)())
{
    if (ObjectSfxAttributes* sfx = SfxOf(frame))
        (sfx->*remove)();
    return 0;
}

// Needs the whole target, since the object's transform is used to bring the point into local
// space. The point starts at argument 3 and its space is argument 6.
int SetFieldPoint(ScriptFrame& frame, void (ObjectSfxAttributes::*set)(u32, const Vector3&))
{
    const Target target = TargetOf(frame);
    if (target.sfx != nullptr) {
        const u32 index = frame.ReadIndex(2);
        (target.sfx->*set)(index, ReadLocal(frame, *target.object, 3, true));
    }
    return 0;
}

// Trails --------------------------------------------------------------------------------------------

template <typename Apply>
int WithTrail(ScriptFrame& frame, Apply apply)
{
    if (GFXPolygonTrailInstance* trail = TrailAt(frame))
        apply(*trail);
    return 0;
}

template <typename Apply>
int WithEveryTrail(ScriptFrame& frame, Apply apply)
{
    if (ObjectSfxAttributes* sfx = SfxOf(frame))
        for (u32 i = 0; i < sfx->GetPolygonTrailInstanceCount(); ++i)
            apply(*sfx->GetPolygonTrailInstanceAt(i));
    return 0;
}

// Does the lookup itself instead of calling TrailAt, because it needs the object for the
// conversion as well as the trail.
int SetTrailAnchor(ScriptFrame& frame, Vector3 GFXPolygonTrailInstance::*anchor)
{
    const Target target = TargetOf(frame);
    if (target.sfx == nullptr)
        return 0;
    const u32 index = frame.ReadIndex(2);
    if (index >= target.sfx->GetPolygonTrailInstanceCount())
        return 0;
    // The anchor is read as a point, so the object's translation counts when it is given in global
    // or parent space.
    target.sfx->GetPolygonTrailInstanceAt(index)->*anchor = ReadLocal(frame, *target.object, 3, true);
    return 0;
}

} // namespace SfxAPIDetail

using namespace SfxAPIDetail;

AIScriptAPI_Sfx::AIScriptAPI_Sfx() : ScriptTablePackage("sfx", SfxAPIDetail::sfxRows) {}

AIScriptAPI_Sfx& AIScriptAPI_Sfx::GetInstance()
{
    static AIScriptAPI_Sfx package;
    return package;
}

// Emitters --------------------------------------------------------------------------------------

int AIScriptAPI_Sfx::GetParticleEmitterCount(ScriptFrame& frame)
{
    const ObjectSfxAttributes* sfx = SfxOf(frame);
    // An object without the attribute counts as having no emitters, so a script's loop over the
    // count ends at once.
    frame.PushNumber(sfx != nullptr ? static_cast<f32>(sfx->GetParticleSystemInstanceCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Sfx::StartParticleEmitterAt(ScriptFrame& frame)
{
    return WithEmitter(frame, [](GFXParticleSystemInstance& e) { e.Start(); });
}

int AIScriptAPI_Sfx::StartAllParticleEmitters(ScriptFrame& frame)
{
    return WithEveryEmitter(frame, [](GFXParticleSystemInstance& e) { e.Start(); });
}

int AIScriptAPI_Sfx::StopParticleEmitterAt(ScriptFrame& frame)
{
    return WithEmitter(frame, [](GFXParticleSystemInstance& e) { e.Stop(); });
}

int AIScriptAPI_Sfx::StopAllParticleEmitters(ScriptFrame& frame)
{
    return WithEveryEmitter(frame, [](GFXParticleSystemInstance& e) { e.Stop(); });
}

int AIScriptAPI_Sfx::PauseParticleEmitterAt(ScriptFrame& frame)
{
    return WithEmitter(frame, [](GFXParticleSystemInstance& e) { e.Pause(); });
}

int AIScriptAPI_Sfx::PauseAllParticleEmitters(ScriptFrame& frame)
{
    return WithEveryEmitter(frame, [](GFXParticleSystemInstance& e) { e.Pause(); });
}

int AIScriptAPI_Sfx::SetParticleEmitterTranslationAt(ScriptFrame& frame)
{
    const Target target = TargetOf(frame);
    // A non-null emitter implies a non-null object, because EmitterAt finds nothing for an empty
    // target.
    if (GFXParticleSystemInstance* emitter = EmitterAt(frame, target))
        emitter->vEmitterPosition = ReadLocal(frame, *target.object, 3, true);
    return 0;
}

// The angles are degrees, negated; kSpace 0 brings the rotation into the object's space, 1 takes
// the object's own rotation off.
int AIScriptAPI_Sfx::SetParticleEmitterRotationAt(ScriptFrame& frame)
{
    const Target target = TargetOf(frame);
    GFXParticleSystemInstance* emitter = EmitterAt(frame, target);
    if (emitter == nullptr)
        return 0;
    const Vector3 angles = ReadVector(frame, 3);
    Quaternion q;
    // The sign is turned and degrees become radians, so 90 is passed as about -1.5708.
    // SetParticleEmitterOrientationAt must use the same convention for the two to agree.
    q.SetEulerAngles(-angles.x * kDegreesToRadians, -angles.y * kDegreesToRadians, -angles.z * kDegreesToRadians);
    const u32 space = frame.ReadIndex(6);
    const Transform& transform = target.object->GetTransform();
    if (space == kSpaceGlobal)
        transform.GlobalToLocal(q);
    else if (space == kSpaceParent && (transform.GetFlags() & Transform::kRotationPresent) != 0)
        q = q * transform.GetRotation().GetConjugate();
    emitter->qEmitterRotation = q;
    return 0;
}

int AIScriptAPI_Sfx::SetParticleEmitterPositionAt(ScriptFrame& frame)
{
    GFXParticleSystemInstance* emitter = EmitterAt(frame);
    const Vector3 position = ReadVector(frame, 3);
    if (emitter != nullptr)
        emitter->vEmitterPosition = position;
    return 0;
}

// The form without a space number: the rotation is built as in SetParticleEmitterRotationAt and
// stored without involving the object's transform.
int AIScriptAPI_Sfx::SetParticleEmitterOrientationAt(ScriptFrame& frame)
{
    GFXParticleSystemInstance* emitter = EmitterAt(frame);
    if (emitter == nullptr)
        return 0;
    const Vector3 angles = ReadVector(frame, 3);
    Quaternion q;
    q.SetEulerAngles(-angles.x * kDegreesToRadians, -angles.y * kDegreesToRadians, -angles.z * kDegreesToRadians);
    emitter->qEmitterRotation = q;
    return 0;
}

int AIScriptAPI_Sfx::SetParticleEmitterUniformScaleAt(ScriptFrame& frame)
{
    // The frame is captured by reference, which is fine because WithEmitter calls the lambda
    // before it returns. A negative scale becomes 0.
    return WithEmitter(frame, [&frame](GFXParticleSystemInstance& e) { e.fUniformScale = std::max(frame.ReadNumber(3), 0.0f); });
}

int AIScriptAPI_Sfx::SetParticleEmitterGenerationRateAt(ScriptFrame& frame)
{
    return WithEmitter(frame, [&frame](GFXParticleSystemInstance& e) {
        // The rate can only be lowered from its full value: 1.5 is stored as 1 and -0.5 as 0.
        e.fEmissionRateFactor = std::clamp(frame.ReadNumber(3), 0.0f, 1.0f);
    });
}

int AIScriptAPI_Sfx::SetParticleEmitterLifeTimeFactorAt(ScriptFrame& frame)
{
    return WithEmitter(frame, [&frame](GFXParticleSystemInstance& e) {
        e.fLifeTimeFactor = std::max(frame.ReadNumber(3), kMinLifeTimeFactor);
    });
}

int AIScriptAPI_Sfx::SetParticleEmitterInitialSpeedFactorAt(ScriptFrame& frame)
{
    return WithEmitter(frame, [&frame](GFXParticleSystemInstance& e) {
        // Limited first and scaled afterwards, so 0.5 is stored as 4 and -1 as 0.
        e.fInitialSpeedFactor = std::max(frame.ReadNumber(3), 0.0f) * kSpeedScale;
    });
}

int AIScriptAPI_Sfx::SetParticleEmitterInitialCountFactorAt(ScriptFrame& frame)
{
    return WithEmitter(frame, [&frame](GFXParticleSystemInstance& e) {
        // Bounded only from below, so factors above 1 are stored unchanged.
        e.fInitialCountFactor = std::max(frame.ReadNumber(3), 0.0f);
    });
}

// The limit keeps the low 16 bits of the truncated number (70000 gives 4464, -1 gives 65535).
int AIScriptAPI_Sfx::SetParticleEmitterMaxCountLimitAt(ScriptFrame& frame)
{
    return WithEmitter(frame, [&frame](GFXParticleSystemInstance& e) {
        // Going through u32 makes the mask work on the two's complement bits of a negative number.
        // ReadSigned saturates first, so 3000000000 becomes 2147483647, whose low 16 bits give
        // 65535.
        e.iMaxCount = static_cast<u16>(static_cast<u32>(ReadSigned(frame, 3)) & 0xFFFFu);
    });
}

int AIScriptAPI_Sfx::GetParticleEmitterUniformScaleAt(ScriptFrame& frame)
{
    // The last two numbers are the scale and the value for a missing emitter; a factor of 1 is the
    // neutral answer.
    return PushEmitterNumber(frame, &GFXParticleSystemInstance::fUniformScale, 1.0f, 1.0f);
}

int AIScriptAPI_Sfx::GetParticleEmitterGenerationRateAt(ScriptFrame& frame)
{
    return PushEmitterNumber(frame, &GFXParticleSystemInstance::fEmissionRateFactor, 1.0f, 1.0f);
}

int AIScriptAPI_Sfx::GetParticleEmitterLifeTimeFactorAt(ScriptFrame& frame)
{
    return PushEmitterNumber(frame, &GFXParticleSystemInstance::fLifeTimeFactor, 1.0f, 1.0f);
}

int AIScriptAPI_Sfx::GetParticleEmitterInitialSpeedFactorAt(ScriptFrame& frame)
{
    // Undoes kSpeedScale: a stored 4 reads as 0.5. A missing emitter reads as 1, not 0.125, since
    // that value is not scaled.
    return PushEmitterNumber(frame, &GFXParticleSystemInstance::fInitialSpeedFactor, 0.125f, 1.0f);
}

int AIScriptAPI_Sfx::GetParticleEmitterInitialCountFactorAt(ScriptFrame& frame)
{
    return PushEmitterNumber(frame, &GFXParticleSystemInstance::fInitialCountFactor, 1.0f, 1.0f);
}

int AIScriptAPI_Sfx::GetParticleEmitterMaxCountLimitAt(ScriptFrame& frame)
{
    const GFXParticleSystemInstance* emitter = EmitterAt(frame);
    // A missing emitter reads as 1 here too, as with the factors, while the live count below reads
    // as 0.
    frame.PushNumber(emitter != nullptr ? static_cast<f32>(emitter->iMaxCount) : 1.0f);
    return 1;
}

int AIScriptAPI_Sfx::GetParticleEmitterAliveParticleCountAt(ScriptFrame& frame)
{
    const GFXParticleSystemInstance* emitter = EmitterAt(frame);
    frame.PushNumber(emitter != nullptr ? static_cast<f32>(emitter->GetLiveParticleCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Sfx::GetParticleEmitterAliveParticlePositionAt(ScriptFrame& frame)
{
    const GFXParticleSystemInstance::Particle* particle = AliveParticleAt(frame);
    // The stored position is handed on without any space conversion here, and null stands for a
    // missing particle.
    return ScriptWorldArguments::PushVectorOrNils(frame, particle != nullptr ? &particle->vPosition : nullptr);
}

int AIScriptAPI_Sfx::GetParticleEmitterAliveParticleSizeAt(ScriptFrame& frame)
{
    // A size of 0 and a missing particle stay distinct, since the latter gives nil.
    if (const GFXParticleSystemInstance::Particle* particle = AliveParticleAt(frame))
        frame.PushNumber(particle->fSize);
    else
        frame.PushNil();
    return 1;
}

int AIScriptAPI_Sfx::SetParticleEmitterOpacityAt(ScriptFrame& frame)
{
    // Opacity goes through the instance's own method rather than a member, and the number is
    // passed without a limit.
    return WithEmitter(frame, [&frame](GFXParticleSystemInstance& e) { e.SetOpacity(frame.ReadNumber(3)); });
}

int AIScriptAPI_Sfx::GetParticleEmitterOpacityAt(ScriptFrame& frame)
{
    const GFXParticleSystemInstance* emitter = EmitterAt(frame);
    frame.PushNumber(emitter != nullptr ? emitter->GetOpacity() : 1.0f);
    return 1;
}

int AIScriptAPI_Sfx::GetParticleEmitterNameAt(ScriptFrame& frame)
{
    const GFXParticleSystemInstance* emitter = EmitterAt(frame);
    const GFXParticleSystem* system = emitter != nullptr ? emitter->GetParticleSystem() : nullptr;
    // The name belongs to the particle system the instance refers to. The instance may lack a
    // system and the name may lack a buffer, so both are tested before the text is pushed.
    if (system != nullptr && system->GetName().GetBuffer() != nullptr)
        frame.PushString(system->GetName().GetBuffer(), system->GetName().GetCharacterCount());
    else
        frame.PushString("", 0);
    return 1;
}

int AIScriptAPI_Sfx::SetParticleEmitterKillBoxAt(ScriptFrame& frame)
{
    return WithEmitter(frame, [&frame](GFXParticleSystemInstance& e) {
        // The minimum corner comes from arguments 3 to 5 and the maximum from 6 to 8. They are
        // stored as given, without ordering the components or converting a space.
        const Vector3 minimum = ReadVector(frame, 3);
        e.oKillBox = Box{minimum, ReadVector(frame, 6)};
    });
}

int AIScriptAPI_Sfx::GetParticleEmitterKillBoxAt(ScriptFrame& frame)
{
    const GFXParticleSystemInstance* emitter = EmitterAt(frame);
    // A missing emitter reports this wide box, so the script gets six numbers in either case.
    const Box box = emitter != nullptr ? emitter->oKillBox
                                       : Box{{-9999.0f, -9999.0f, -9999.0f}, {9999.0f, 9999.0f, 9999.0f}};
    PushVector(frame, box.min);
    PushVector(frame, box.max);
    return 6;
}

int AIScriptAPI_Sfx::SetParticleEmitterUseKillBoxAt(ScriptFrame& frame)
{
    // The switch is separate from the box: SetParticleEmitterKillBoxAt stores corners without
    // turning this option on.
    return SetEmitterOption(frame, GFXParticleSystemInstance::UseKillBox);
}

int AIScriptAPI_Sfx::GetParticleEmitterUseKillBoxAt(ScriptFrame& frame)
{
    return PushEmitterOption(frame, GFXParticleSystemInstance::UseKillBox);
}

int AIScriptAPI_Sfx::SetParticleEmitterUseCustomForce(ScriptFrame& frame)
{
    return SetEmitterOption(frame, GFXParticleSystemInstance::UseCustomForce);
}

int AIScriptAPI_Sfx::GetParticleEmitterUseCustomForce(ScriptFrame& frame)
{
    return PushEmitterOption(frame, GFXParticleSystemInstance::UseCustomForce);
}

int AIScriptAPI_Sfx::SetParticleEmitterCustomForce(ScriptFrame& frame)
{
    const Target target = TargetOf(frame);
    // Read as a direction, so where the object stands has no effect on the force; only its
    // rotation and scale do.
    if (GFXParticleSystemInstance* emitter = EmitterAt(frame, target))
        emitter->vCustomForce = ReadLocal(frame, *target.object, 3, false);
    return 0;
}

int AIScriptAPI_Sfx::GetParticleEmitterCustomForce(ScriptFrame& frame)
{
    const GFXParticleSystemInstance* emitter = EmitterAt(frame);
    // Returns the stored local vector. A force set in global space on a rotated object therefore
    // does not come back as the numbers given.
    PushVector(frame, emitter != nullptr ? emitter->vCustomForce : Vector3());
    return 3;
}

// Attractor fields --------------------------------------------------------------------------------

int AIScriptAPI_Sfx::AddParticleAttractorField(ScriptFrame& frame)
{
    return PushAdded(frame, [](ObjectSfxAttributes& sfx, const ScriptFrame& f) {
        // Here the second argument is the shape, not an index. The cast keeps its low 8 bits, so
        // 257 arrives as 1.
        return sfx.AddParticleAttractorField(static_cast<u8>(ReadSigned(f, 2)));
    });
}

int AIScriptAPI_Sfx::RemoveParticleAttractorField(ScriptFrame& frame)
{
    return RemoveFieldAt(frame, &ObjectSfxAttributes::RemoveParticleAttractorFieldAt);
}

int AIScriptAPI_Sfx::RemoveAllParticleAttractorFields(ScriptFrame& frame)
{
    return RemoveAllFields(frame, &ObjectSfxAttributes::RemoveAllParticleAttractorFields);
}

int AIScriptAPI_Sfx::GetParticleAttractorFieldCount(ScriptFrame& frame)
{
    const ObjectSfxAttributes* sfx = SfxOf(frame);
    frame.PushNumber(sfx != nullptr ? static_cast<f32>(sfx->GetParticleAttractorFieldCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Sfx::GetParticleAttractorFieldShapeType(ScriptFrame& frame)
{
    const GFXParticleAttractorField* field = FieldAt(frame, &ObjectSfxAttributes::GetParticleAttractorFieldAt);
    // Nil keeps a missing field apart from any shape number.
    if (field != nullptr)
        frame.PushNumber(field->shapeType);
    else
        frame.PushNil();
    return 1;
}

int AIScriptAPI_Sfx::SetParticleAttractorFieldStrength(ScriptFrame& frame)
{
    return SetField(frame, &ObjectSfxAttributes::SetParticleAttractorFieldStrength);
}

int AIScriptAPI_Sfx::GetParticleAttractorFieldStrength(ScriptFrame& frame)
{
    return PushStrength(frame, FieldAt(frame, &ObjectSfxAttributes::GetParticleAttractorFieldAt));
}

int AIScriptAPI_Sfx::SetParticleAttractorFieldPointPosition(ScriptFrame& frame)
{
    return SetFieldPoint(frame, &ObjectSfxAttributes::SetParticleAttractorFieldPointPosition);
}

int AIScriptAPI_Sfx::GetParticleAttractorFieldPointPosition(ScriptFrame& frame)
{
    const Target target = TargetOf(frame);
    const GFXParticleAttractorField* field =
        target.sfx != nullptr ? target.sfx->GetParticleAttractorFieldAt(frame.ReadIndex(2)) : nullptr;
    // Three nils match the three numbers of the normal path, so the result count does not depend
    // on whether the field exists.
    if (field == nullptr) {
        PushNils(frame, 3);
        return 3;
    }
    // Working on a copy keeps the conversion below from altering the field's own point.
    Vector3 point = field->localPoints[0];
    // With no vector among the arguments, the space sits at position 3, not at 6 as in the setter.
    // A space other than 0 or 1 returns the local point.
    const u32 space = frame.ReadIndex(3);
    if (space == kSpaceGlobal)
        target.object->GetTransform().LocalToGlobal(point, true, true, true, true);
    else if (space == kSpaceParent)
        target.object->GetTransform().LocalToParent(point, true, true, true, true);
    PushVector(frame, point);
    return 3;
}

// Vortex fields -----------------------------------------------------------------------------------

int AIScriptAPI_Sfx::AddParticleVortexField(ScriptFrame& frame)
{
    // A vortex field takes no arguments beyond the object; its values are set afterwards through
    // the setters below, using its index.
    return PushAdded(frame, [](ObjectSfxAttributes& sfx, const ScriptFrame&) { return sfx.AddParticleVortexField(); });
}

int AIScriptAPI_Sfx::RemoveParticleVortexField(ScriptFrame& frame)
{
    return RemoveFieldAt(frame, &ObjectSfxAttributes::RemoveParticleVortexFieldAt);
}

int AIScriptAPI_Sfx::RemoveAllParticleVortexFields(ScriptFrame& frame)
{
    return RemoveAllFields(frame, &ObjectSfxAttributes::RemoveAllParticleVortexFields);
}

int AIScriptAPI_Sfx::SetParticleVortexFieldStrength(ScriptFrame& frame)
{
    return SetField(frame, &ObjectSfxAttributes::SetParticleVortexFieldStrength);
}

int AIScriptAPI_Sfx::GetParticleVortexFieldStrength(ScriptFrame& frame)
{
    return PushStrength(frame, FieldAt(frame, &ObjectSfxAttributes::GetParticleVortexFieldAt));
}

int AIScriptAPI_Sfx::SetParticleVortexFieldOrbitalSpeed(ScriptFrame& frame)
{
    // Vortex values are written through the attribute's methods but read straight from the field's
    // members by PushVortexValue, so a getter returns what the method stored, not necessarily the
    // number the script gave.
    return SetField(frame, &ObjectSfxAttributes::SetParticleVortexFieldOrbitalSpeed);
}

int AIScriptAPI_Sfx::GetParticleVortexFieldOrbitalSpeed(ScriptFrame& frame)
{
    return PushVortexValue(frame, &GFXParticleVortexField::orbitalSpeed);
}

int AIScriptAPI_Sfx::SetParticleVortexFieldOrbitalSpeedDamping(ScriptFrame& frame)
{
    return SetField(frame, &ObjectSfxAttributes::SetParticleVortexFieldOrbitalSpeedDamping);
}

int AIScriptAPI_Sfx::GetParticleVortexFieldOrbitalSpeedDamping(ScriptFrame& frame)
{
    return PushVortexValue(frame, &GFXParticleVortexField::orbitalSpeedDamping);
}

int AIScriptAPI_Sfx::SetParticleVortexFieldRadialPull(ScriptFrame& frame)
{
    return SetField(frame, &ObjectSfxAttributes::SetParticleVortexFieldRadialPull);
}

int AIScriptAPI_Sfx::GetParticleVortexFieldRadialPull(ScriptFrame& frame)
{
    return PushVortexValue(frame, &GFXParticleVortexField::radialPull);
}

int AIScriptAPI_Sfx::SetParticleVortexFieldRadialPullDamping(ScriptFrame& frame)
{
    return SetField(frame, &ObjectSfxAttributes::SetParticleVortexFieldRadialPullDamping);
}

int AIScriptAPI_Sfx::GetParticleVortexFieldRadialPullDamping(ScriptFrame& frame)
{
    return PushVortexValue(frame, &GFXParticleVortexField::radialPullDamping);
}

int AIScriptAPI_Sfx::SetParticleVortexFieldAxialDrop(ScriptFrame& frame)
{
    return SetField(frame, &ObjectSfxAttributes::SetParticleVortexFieldAxialDrop);
}

int AIScriptAPI_Sfx::GetParticleVortexFieldAxialDrop(ScriptFrame& frame)
{
    return PushVortexValue(frame, &GFXParticleVortexField::axialDrop);
}

int AIScriptAPI_Sfx::SetParticleVortexFieldAxialDropDamping(ScriptFrame& frame)
{
    return SetField(frame, &ObjectSfxAttributes::SetParticleVortexFieldAxialDropDamping);
}

int AIScriptAPI_Sfx::GetParticleVortexFieldAxialDropDamping(ScriptFrame& frame)
{
    return PushVortexValue(frame, &GFXParticleVortexField::axialDropDamping);
}

int AIScriptAPI_Sfx::SetParticleVortexFieldPosition(ScriptFrame& frame)
{
    // The position is converted once, when it is set; the vector handed to the attribute is
    // already local.
    return SetFieldPoint(frame, &ObjectSfxAttributes::SetParticleVortexFieldPosition);
}

// Turbulence fields -------------------------------------------------------------------------------

int AIScriptAPI_Sfx::AddParticleTurbulenceField(ScriptFrame& frame)
{
    return PushAdded(frame, [](ObjectSfxAttributes& sfx, const ScriptFrame&) { return sfx.AddParticleTurbulenceField(); });
}

int AIScriptAPI_Sfx::RemoveParticleTurbulenceField(ScriptFrame& frame)
{
    return RemoveFieldAt(frame, &ObjectSfxAttributes::RemoveParticleTurbulenceFieldAt);
}

int AIScriptAPI_Sfx::RemoveAllParticleTurbulenceFields(ScriptFrame& frame)
{
    return RemoveAllFields(frame, &ObjectSfxAttributes::RemoveAllParticleTurbulenceFields);
}

int AIScriptAPI_Sfx::SetParticleTurbulenceFieldStrength(ScriptFrame& frame)
{
    return SetField(frame, &ObjectSfxAttributes::SetParticleTurbulenceFieldStrength);
}

int AIScriptAPI_Sfx::GetParticleTurbulenceFieldStrength(ScriptFrame& frame)
{
    return PushStrength(frame, FieldAt(frame, &ObjectSfxAttributes::GetParticleTurbulenceFieldAt));
}

int AIScriptAPI_Sfx::SetParticleTurbulenceFieldFrequency(ScriptFrame& frame)
{
    return SetField(frame, &ObjectSfxAttributes::SetParticleTurbulenceFieldFrequency);
}

int AIScriptAPI_Sfx::GetParticleTurbulenceFieldFrequency(ScriptFrame& frame)
{
    // Reads the member directly because PushVortexValue accepts only members of a vortex field;
    // the rule of nil for a missing field is the same.
    const GFXParticleTurbulenceField* field = FieldAt(frame, &ObjectSfxAttributes::GetParticleTurbulenceFieldAt);
    if (field != nullptr)
        frame.PushNumber(field->frequency);
    else
        frame.PushNil();
    return 1;
}

// Trails ----------------------------------------------------------------------------------------------

int AIScriptAPI_Sfx::GetTrailCount(ScriptFrame& frame)
{
    const ObjectSfxAttributes* sfx = SfxOf(frame);
    frame.PushNumber(sfx != nullptr ? static_cast<f32>(sfx->GetPolygonTrailInstanceCount()) : 0.0f);
    return 1;
}

// The two anchors differ only in the member they write; the arguments and the conversion are
// shared through SetTrailAnchor.
int AIScriptAPI_Sfx::SetTrailAnchor0At(ScriptFrame& frame) { return SetTrailAnchor(frame, &GFXPolygonTrailInstance::vAnchor0); }
int AIScriptAPI_Sfx::SetTrailAnchor1At(ScriptFrame& frame) { return SetTrailAnchor(frame, &GFXPolygonTrailInstance::vAnchor1); }

int AIScriptAPI_Sfx::SetTrailOpacityAt(ScriptFrame& frame)
{
    return WithTrail(frame, [&frame](GFXPolygonTrailInstance& t) { t.SetOpacity(frame.ReadNumber(3)); });
}

int AIScriptAPI_Sfx::GetTrailOpacityAt(ScriptFrame& frame)
{
    const GFXPolygonTrailInstance* trail = TrailAt(frame);
    // A missing trail reads as fully opaque, the same default as a missing emitter.
    frame.PushNumber(trail != nullptr ? trail->GetOpacity() : 1.0f);
    return 1;
}

int AIScriptAPI_Sfx::StartTrailAt(ScriptFrame& frame)
{
    return WithTrail(frame, [](GFXPolygonTrailInstance& t) { t.Start(); });
}

int AIScriptAPI_Sfx::PauseTrailAt(ScriptFrame& frame)
{
    return WithTrail(frame, [](GFXPolygonTrailInstance& t) { t.Pause(); });
}

int AIScriptAPI_Sfx::StopTrailAt(ScriptFrame& frame)
{
    return WithTrail(frame, [](GFXPolygonTrailInstance& t) { t.Stop(); });
}

int AIScriptAPI_Sfx::StartAllTrails(ScriptFrame& frame)
{
    return WithEveryTrail(frame, [](GFXPolygonTrailInstance& t) { t.Start(); });
}

int AIScriptAPI_Sfx::PauseAllTrails(ScriptFrame& frame)
{
    return WithEveryTrail(frame, [](GFXPolygonTrailInstance& t) { t.Pause(); });
}

int AIScriptAPI_Sfx::StopAllTrails(ScriptFrame& frame)
{
    // Every trail is handled in index order, and an object without trails or without the attribute
    // is left alone without a warning.
    return WithEveryTrail(frame, [](GFXPolygonTrailInstance& t) { t.Stop(); });
}

} // namespace Corvane::EngineCore
