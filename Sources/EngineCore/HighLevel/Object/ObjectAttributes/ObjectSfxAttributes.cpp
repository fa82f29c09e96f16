/*
 * Runs the particle emitters and polygon trails of an object, together with the attractor, vortex
 * and turbulence fields that act on its emitters. The attribute owns its effects and frees them,
 * while fields are reference counted and are attached to the emitters present when they are added.
 * Each Update first carries the fields into world space, then steps the emitters and the trails,
 * and marks the owner's bounds stale where an effect needs it. Records and copies hold emitters
 * and trails only, not fields. Creating, loading, updating and measuring effects all use the
 * owner's transform, so the attribute must belong to an object by then.
 */
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectRecordReader.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleAttractorField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleTurbulenceField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleVortexField.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

#include <algorithm>

namespace Corvane::EngineCore {

namespace {

// Lower limit for a turbulence frequency, which keeps zero and negative values out of the field.
constexpr f32 kMinFrequency = 1e-6f;

f32 Clamp01(f32 value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// Grows the box to hold the point. The first point replaces whatever the box held, so a caller
// need not clear it; the same flag must go through all calls of one measurement.
void Extend(Box& box, const Vector3& point, bool& first)
{
    if (first) {
        box.min = box.max = point;
        first = false;
        return;
    }
    box.min = {std::min(box.min.x, point.x), std::min(box.min.y, point.y), std::min(box.min.z, point.z)};
    box.max = {std::max(box.max.x, point.x), std::max(box.max.y, point.y), std::max(box.max.z, point.z)};
}

// Gives null for an index past the end. The getters hand that null on, and the setters below use
// it to ignore calls for a field that is not there.
template <typename Field>
Field* FieldAt(const Array<Field*>& fields, u32 index)
{
    return index < fields.GetCount() ? fields[index] : nullptr;
}

// Attaches a new field to the emitters present now and keeps it; -1 when it cannot be kept (the
// object holds as many of its kind as it may).
template <typename Field>
i32 KeepField(Field* field, Array<Field*>& fields, const Array<GFXParticleSystemInstance*>& emitters)
{
    // A failed allocation arrives here as null, so the three Add methods can pass their new field
    // on untested.
    if (field == nullptr)
        return -1;
    if (fields.GetCount() >= ObjectSfxAttributes::kMaxFieldsPerKind) {
        static_assert(ObjectSfxAttributes::kMaxFieldsPerKind == 255, "the line names the cap");
        static const char kLine[] = "Could not add particle field : the object holds 255 fields of its kind already";
        // The budget is asked for the length of the line without its closing zero. A script that
        // keeps adding fields is refused each time, but logs only as often as the budget admits.
        if (LogBudget::Game().Admit(sizeof kLine - 1))
            Log::Warning(LogCategory::None, kLine);
        // The field was never listed, so this is the last point where its creation reference can
        // be given back.
        field->Release();
        return -1;
    }
    const u32 index = fields.Add(field);
    if (index == kInvalidIndex) {
        field->Release();
        return -1;
    }
    // Emitters are told only once the field has its place in the list, so neither refusal above
    // has anything to detach.
    for (GFXParticleSystemInstance* emitter : emitters)
        emitter->AttachField(field);
    return static_cast<i32>(index);
}

// Takes one field from the emitters and the list. Later fields move down by one, so indexes handed
// out earlier shift: after removing index 1 of three fields, the former index 2 answers to 1.
template <typename Field>
void RemoveFieldAt(Array<Field*>& fields, u32 index, const Array<GFXParticleSystemInstance*>& emitters)
{
    if (index >= fields.GetCount())
        return;
    Field* field = fields[index];
    // Detaching comes before the release, which may destroy the field; an emitter still attached
    // would be left with a dangling pointer.
    for (GFXParticleSystemInstance* emitter : emitters)
        emitter->DetachField(field);
    field->Release();
    fields.RemoveAt(index);
}

template <typename Field>
void RemoveAllFields(Array<Field*>& fields, const Array<GFXParticleSystemInstance*>& emitters)
{
    // Going from the end means that no remaining field has to move. Each one passes through
    // RemoveFieldAt, so it is detached and released like a single removal.
    while (!fields.IsEmpty())
        RemoveFieldAt(fields, fields.GetCount() - 1, emitters);
    fields.RemoveAll(true, true);
}

// The u8 count a record can hold for a list; a longer list is cut and the cut is logged.
u8 StoredCount(u32 count, const char* what)
{
    if (count <= ObjectSfxAttributes::kMaxStoredEffects)
        return static_cast<u8>(count);
    // The cut keeps the first entries of the list. Save uses the returned number both as the
    // stored count and as its loop limit, so the two cannot disagree.
    Log::WarningF(LogCategory::LoadSave, "Object effects: only %u of %u %s can be saved",
                  ObjectSfxAttributes::kMaxStoredEffects, count, what);
    return static_cast<u8>(ObjectSfxAttributes::kMaxStoredEffects);
}

} // namespace

// Fields go first, while the emitters they are attached to still exist and can be told to let go
// of them. The effects follow, as nothing else frees them.
ObjectSfxAttributes::~ObjectSfxAttributes()
{
    RemoveAllParticleAttractorFields();
    RemoveAllParticleVortexFields();
    RemoveAllParticleTurbulenceFields();
    DestroyEffects();
}

// Frees the emitters and trails but leaves the field lists alone; CopyFrom uses it to clear the
// effects before it makes new ones.
void ObjectSfxAttributes::DestroyEffects()
{
    while (!emitters.IsEmpty())
        RemoveParticleSystemInstanceAt(emitters.GetCount() - 1);
    while (!trails.IsEmpty())
        RemovePolygonTrailInstanceAt(0);
    emitters.RemoveAll(true, true);
    trails.RemoveAll(true, true);
}

// Emitters and trails ----------------------------------------------------------------------------

GFXParticleSystemInstance* ObjectSfxAttributes::CreateParticleSystemInstance(GFXParticleSystem* system)
{
    auto* emitter = CORVANE_NEW(GFXParticleSystemInstance, MemoryCategory::Particles);
    if (emitter == nullptr)
        return nullptr;
    emitter->SetParticleSystem(system);
    // The instance gets the address of the owner's transform, not a copy of its values.
    emitter->SetOwnerTransform(&GetOwner()->GetTransform());
    if (emitters.Add(emitter) == kInvalidIndex)
        Memory::Free(emitter, true);
    return emitter;
}

void ObjectSfxAttributes::RemoveParticleSystemInstanceAt(u32 index)
{
    if (index >= emitters.GetCount())
        return;
    // The pointer is taken out of the list before the instance is freed, so the list at no time
    // holds a freed emitter.
    GFXParticleSystemInstance* emitter = emitters[index];
    emitters.RemoveAt(index);
    Memory::Free(emitter, true);
}

// Works as CreateParticleSystemInstance does, for trails: the owner's transform must exist, and a
// failed allocation gives null.
GFXPolygonTrailInstance* ObjectSfxAttributes::CreatePolygonTrailInstance(GFXPolygonTrail* trail)
{
    auto* instance = CORVANE_NEW(GFXPolygonTrailInstance, MemoryCategory::Trails);
    if (instance == nullptr)
        return nullptr;
    instance->SetPolygonTrail(trail);
    instance->SetOwnerTransform(&GetOwner()->GetTransform());
    if (trails.Add(instance) == kInvalidIndex)
        Memory::Free(instance, true);
    return instance;
}

void ObjectSfxAttributes::RemovePolygonTrailInstanceAt(u32 index)
{
    if (index >= trails.GetCount())
        return;
    // Later trails move down by one, which is why DestroyEffects can keep removing index 0.
    GFXPolygonTrailInstance* instance = trails[index];
    trails.RemoveAt(index);
    Memory::Free(instance, true);
}

// Fields -----------------------------------------------------------------------------------------

i32 ObjectSfxAttributes::AddParticleAttractorField(u8 shapeType)
{
    return KeepField(CORVANE_NEW(GFXParticleAttractorField, MemoryCategory::Particles, shapeType), attractorFields,
                     emitters);
}

i32 ObjectSfxAttributes::AddParticleVortexField()
{
    return KeepField(CORVANE_NEW(GFXParticleVortexField, MemoryCategory::Particles), vortexFields, emitters);
}

i32 ObjectSfxAttributes::AddParticleTurbulenceField()
{
    return KeepField(CORVANE_NEW(GFXParticleTurbulenceField, MemoryCategory::Particles), turbulenceFields, emitters);
}

void ObjectSfxAttributes::RemoveParticleAttractorFieldAt(u32 index)
{
    RemoveFieldAt(attractorFields, index, emitters);
}

void ObjectSfxAttributes::RemoveParticleVortexFieldAt(u32 index)
{
    RemoveFieldAt(vortexFields, index, emitters);
}

void ObjectSfxAttributes::RemoveParticleTurbulenceFieldAt(u32 index)
{
    RemoveFieldAt(turbulenceFields, index, emitters);
}

void ObjectSfxAttributes::RemoveAllParticleAttractorFields()
{
    RemoveAllFields(attractorFields, emitters);
}

void ObjectSfxAttributes::RemoveAllParticleVortexFields()
{
    RemoveAllFields(vortexFields, emitters);
}

void ObjectSfxAttributes::RemoveAllParticleTurbulenceFields()
{
    RemoveAllFields(turbulenceFields, emitters);
}

GFXParticleAttractorField* ObjectSfxAttributes::GetParticleAttractorFieldAt(u32 index) const
{
    return FieldAt(attractorFields, index);
}

GFXParticleVortexField* ObjectSfxAttributes::GetParticleVortexFieldAt(u32 index) const
{
    return FieldAt(vortexFields, index);
}

GFXParticleTurbulenceField* ObjectSfxAttributes::GetParticleTurbulenceFieldAt(u32 index) const
{
    return FieldAt(turbulenceFields, index);
}

void ObjectSfxAttributes::SetParticleAttractorFieldStrength(u32 index, f32 strength)
{
    if (GFXParticleAttractorField* field = FieldAt(attractorFields, index))
        field->SetStrength(strength);
}

// Sets the first point only, in the object's space. The emitters' world position follows when
// MoveFields runs in the next Update.
void ObjectSfxAttributes::SetParticleAttractorFieldPointPosition(u32 index, const Vector3& position)
{
    if (GFXParticleAttractorField* field = FieldAt(attractorFields, index))
        field->localPoints[0] = position;
}

void ObjectSfxAttributes::SetParticleVortexFieldStrength(u32 index, f32 strength)
{
    if (GFXParticleVortexField* field = FieldAt(vortexFields, index))
        field->SetStrength(strength);
}

void ObjectSfxAttributes::SetParticleVortexFieldRadialPull(u32 index, f32 value)
{
    if (GFXParticleVortexField* field = FieldAt(vortexFields, index))
        field->radialPull = value;
}

// The damping setters limit their value to the range 0 to 1, so 1.5 is kept as 1 and -0.2 as 0;
// the pull, drop and speed setters take any value.
void ObjectSfxAttributes::SetParticleVortexFieldRadialPullDamping(u32 index, f32 value)
{
    if (GFXParticleVortexField* field = FieldAt(vortexFields, index))
        field->radialPullDamping = Clamp01(value);
}

void ObjectSfxAttributes::SetParticleVortexFieldAxialDrop(u32 index, f32 value)
{
    if (GFXParticleVortexField* field = FieldAt(vortexFields, index))
        field->axialDrop = value;
}

void ObjectSfxAttributes::SetParticleVortexFieldAxialDropDamping(u32 index, f32 value)
{
    if (GFXParticleVortexField* field = FieldAt(vortexFields, index))
        field->axialDropDamping = Clamp01(value);
}

void ObjectSfxAttributes::SetParticleVortexFieldOrbitalSpeed(u32 index, f32 value)
{
    if (GFXParticleVortexField* field = FieldAt(vortexFields, index))
        field->orbitalSpeed = value;
}

void ObjectSfxAttributes::SetParticleVortexFieldOrbitalSpeedDamping(u32 index, f32 value)
{
    if (GFXParticleVortexField* field = FieldAt(vortexFields, index))
        field->orbitalSpeedDamping = Clamp01(value);
}

// Changes the local position alone; worldPosition keeps its old value until MoveFields derives it
// again.
void ObjectSfxAttributes::SetParticleVortexFieldPosition(u32 index, const Vector3& position)
{
    if (GFXParticleVortexField* field = FieldAt(vortexFields, index))
        field->localPosition = position;
}

void ObjectSfxAttributes::SetParticleTurbulenceFieldStrength(u32 index, f32 strength)
{
    if (GFXParticleTurbulenceField* field = FieldAt(turbulenceFields, index))
        field->SetStrength(strength);
}

// A frequency of 0 or -3 is raised to kMinFrequency, so the field always varies at least a little.
void ObjectSfxAttributes::SetParticleTurbulenceFieldFrequency(u32 index, f32 frequency)
{
    if (GFXParticleTurbulenceField* field = FieldAt(turbulenceFields, index))
        field->frequency = std::max(frequency, kMinFrequency);
}

// Frame ------------------------------------------------------------------------------------------

void ObjectSfxAttributes::MoveFields()
{
    // World values are derived afresh from the local ones each time. Transforming the previous
    // world values instead would add the object's movement again on every frame.
    const Transform& transform = GetOwner()->GetTransform();
    for (GFXParticleAttractorField* field : attractorFields) {
        // pointCount is a plain field, so it is limited to the size of the point arrays before it
        // is used as an index.
        const u32 count = std::min<u32>(field->pointCount, GFXParticleAttractorField::kMaxPoints);
        for (u32 j = 0; j < count; ++j) {
            field->worldPoints[j] = field->localPoints[j];
            transform.LocalToGlobal(field->worldPoints[j], true, true, true, true);
        }
    }
    for (GFXParticleVortexField* field : vortexFields) {
        field->worldPosition = field->localPosition;
        transform.LocalToGlobal(field->worldPosition, true, true, true, true);
        field->worldAxis = field->localAxis;
        // The first argument is false for the axis alone: it is a direction, and adding the
        // object's position would tilt it as the object moves away from the world's origin.
        transform.LocalToGlobal(field->worldAxis, false, true, true, true);
    }
    for (GFXParticleTurbulenceField* field : turbulenceFields) {
        field->worldPosition = field->localPosition;
        transform.LocalToGlobal(field->worldPosition, true, true, true, true);
    }
}

// Steps the effects by one frame and leaves in updated whether any of them reported a change.
void ObjectSfxAttributes::Update(f32 dt)
{
    updated = 0;
    // Must come before the emitters, which would otherwise be pushed by the fields at last frame's
    // positions.
    MoveFields();
    Object* owner = GetOwner();
    Scene* scene = owner->GetScene();
    // The scene can slow or speed particles and trails separately: a dt of 0.02 with a factor of
    // 0.5 steps by 0.01. An object outside a scene uses dt as it is.
    const f32 particleStep = scene != nullptr ? dt * scene->GetParticleTimeFactor() : dt;
    for (GFXParticleSystemInstance* emitter : emitters) {
        if (!emitter->Update(scene, particleStep))
            continue;
        updated = 1;
        // An emitter that moved its particles within the same bounds leaves the owner's volumes
        // valid, which spares measuring them again.
        if (emitter->HasFlag(GFXParticleSystemInstance::BoundsChanged))
            owner->InvalidateBoundingVolumesInternal(true, false);
    }
    const f32 trailStep = scene != nullptr ? dt * scene->GetTrailTimeFactor() : dt;
    for (GFXPolygonTrailInstance* trail : trails) {
        if (!trail->Update(trailStep))
            continue;
        // Trails have no such flag here, so every trail that reports a change makes the bounds
        // stale.
        owner->InvalidateBoundingVolumesInternal(true, false);
        updated = 1;
    }
}

void ObjectSfxAttributes::Reset()
{
    for (GFXParticleSystemInstance* emitter : emitters)
        emitter->Reset();
    for (GFXPolygonTrailInstance* trail : trails)
        trail->Reset();
    updated = 0;
}

// Joins the emitter positions and trail anchors with the space their particles and points take up.
// An effect that shows nothing yet still adds its position, so one emitter alone gives a box of
// zero size rather than none.
bool ObjectSfxAttributes::ComputeBoundingBox(Box& box)
{
    if (emitters.IsEmpty() && trails.IsEmpty())
        return false;
    const Transform& transform = GetOwner()->GetTransform();
    bool first = true;
    for (const GFXParticleSystemInstance* emitter : emitters) {
        // LocalToGlobal changes its argument in place, so the position is copied first to keep the
        // emitter's own local value.
        Vector3 position = emitter->vEmitterPosition;
        transform.LocalToGlobal(position, true, true, true, true);
        Extend(box, position, first);
        // The particle box goes in without a transform, unlike the position, so it has to be in
        // world space already. With no live particle it is left out, as it would describe nothing.
        if (emitter->GetLiveParticleCount() > 0) {
            Extend(box, emitter->GetParticleBox().min, first);
            Extend(box, emitter->GetParticleBox().max, first);
        }
    }
    for (const GFXPolygonTrailInstance* trail : trails) {
        for (const Vector3& anchor : {trail->vAnchor0, trail->vAnchor1}) {
            Vector3 point = anchor;
            transform.LocalToGlobal(point, true, true, true, true);
            Extend(box, point, first);
        }
        // The trail box follows the same rule as the particle box: used as world space, and only
        // when there are points.
        if (trail->GetPointCount() > 0) {
            Extend(box, trail->GetTrailBox().min, first);
            Extend(box, trail->GetTrailBox().max, first);
        }
    }
    // The early return above leaves at least one emitter or trail, each of which has extended the
    // box, so the box is set here.
    return true;
}

// Record -----------------------------------------------------------------------------------------

void ObjectSfxAttributes::LoadEmitters(File& file, u32 sectionEnd)
{
    u8 count = 0;
    if (!file.ReadUInt8(count))
        return;
    // The section's end limits the loop as well as the count, so a count larger than the data does
    // not start reading what follows the section.
    for (u32 i = 0; i < count && file.GetCursor() < sectionEnd; ++i) {
        auto* emitter = CORVANE_NEW(GFXParticleSystemInstance, MemoryCategory::Particles);
        if (emitter == nullptr)
            return;
        // An emitter that cannot be read or listed is freed and the loop goes on. The list is
        // tried only after a good read, so it holds loaded emitters only.
        if (emitter->Load(file) && emitters.Add(emitter) != kInvalidIndex)
            emitter->SetOwnerTransform(&GetOwner()->GetTransform());
        else
            Memory::Free(emitter, true);
    }
}

void ObjectSfxAttributes::LoadTrails(File& file, u32 sectionEnd)
{
    u8 count = 0;
    if (!file.ReadUInt8(count))
        return;
    // Same limits as for emitters: the count byte allows at most 255 trails, and the section's end
    // can stop the loop sooner.
    for (u32 i = 0; i < count && file.GetCursor() < sectionEnd; ++i) {
        auto* trail = CORVANE_NEW(GFXPolygonTrailInstance, MemoryCategory::Trails);
        if (trail == nullptr)
            return;
        if (trail->Load(file) && trails.Add(trail) != kInvalidIndex)
            trail->SetOwnerTransform(&GetOwner()->GetTransform());
        else
            Memory::Free(trail, true);
    }
}

bool ObjectSfxAttributes::Load(File& file, u8 version)
{
    if (!ObjectRecordReader::OpenSection(file))
        return false;
    const u32 sectionEnd = ObjectRecordReader::GetSectionEnd(file);
    // Emitters come first in the section, so they must be read before the trails. Records up to
    // kLastVersionWithoutTrails end after them, and looking for a trail count there would read
    // other data.
    LoadEmitters(file, sectionEnd);
    if (version > kLastVersionWithoutTrails)
        LoadTrails(file, sectionEnd);
    // Closing the section does not depend on how many effects loaded; an effect that failed does
    // not make the load fail.
    file.EndReadSection();
    return true;
}

bool ObjectSfxAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    const u8 emitterCount = StoredCount(emitters.GetCount(), "particle emitters");
    // The count goes in front of its records, as LoadEmitters reads it, and is written even when
    // it is zero.
    file.WriteUInt8(emitterCount);
    for (u32 i = 0; i < emitterCount; ++i)
        emitters[i]->Save(file);
    const u8 trailCount = StoredCount(trails.GetCount(), "polygon trails");
    file.WriteUInt8(trailCount);
    for (u32 i = 0; i < trailCount; ++i)
        trails[i]->Save(file);
    return file.EndWriteSection();
}

bool ObjectSfxAttributes::CopyFrom(const Object& source)
{
    // The present effects go even when the source has none of its own, so the result matches the
    // source in both cases.
    DestroyEffects();
    const auto* other = static_cast<const ObjectSfxAttributes*>(source.GetAttributes(ObjectType::kSfx));
    if (other == nullptr)
        return true;
    for (const GFXParticleSystemInstance* emitter : other->emitters) {
        // The copy is a new instance of the same particle system, placed like the source. Its live
        // particles are not taken over, so it starts its own run; a copy that cannot be made is
        // passed over.
        if (GFXParticleSystemInstance* copy = CreateParticleSystemInstance(emitter->GetParticleSystem())) {
            copy->vEmitterPosition = emitter->vEmitterPosition;
            copy->qEmitterRotation = emitter->qEmitterRotation;
        }
    }
    for (const GFXPolygonTrailInstance* trail : other->trails) {
        // Trails follow the same pattern: the polygon trail is shared, the two anchors are copied
        // and the points already drawn are not.
        if (GFXPolygonTrailInstance* copy = CreatePolygonTrailInstance(trail->GetPolygonTrail())) {
            copy->vAnchor0 = trail->vAnchor0;
            copy->vAnchor1 = trail->vAnchor1;
        }
    }
    return true;
}

bool ObjectSfxAttributes::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool)
{
    bool found = false;
    // The results are joined with |= so that each effect is asked; a short-circuiting test would
    // stop collecting after the first one that adds something.
    for (const GFXParticleSystemInstance* emitter : emitters)
        found |= emitter->CollectResources(type, resources, filter);
    for (const GFXPolygonTrailInstance* trail : trails)
        found |= trail->CollectResources(type, resources, filter);
    return found;
}

} // namespace Corvane::EngineCore
