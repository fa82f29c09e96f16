/*
 * Ties a scene object to a rigid body of the ODE physics library. Setters only store a value and
 * raise a bit in dirty; BuildBody makes the library body and its geometries from the stored
 * description, and ApplyChanges later hands over the values whose bits are raised. Around each
 * physics step, ApplyForces sends forces and empties the contact list, AddContact fills it, and
 * PostStep reads the motion back. EndFrame then writes a blend of the last two body states to the
 * object and clears the bits. Joints are kept as records apart from the body, so the body can be
 * dropped and built again under them.
 */
#include "EngineCore/HighLevel/Dynamics/DYNController.h"

#include "EngineCore/HighLevel/Dynamics/DYNConversion.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Corvane::EngineCore {

using namespace DYNConversion;

namespace {

// Serves both as the tolerance for comparing transforms and as the threshold below which forces,
// damping coefficients and speeds count as zero.
constexpr f32 kEpsilon = 1e-6f;
constexpr f32 kHalfPi = 1.5707963705062866f;

// Compares component by component. A difference involving not-a-number compares false, so such a
// component does not count as a change.
bool DiffersFrom(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) >= kEpsilon || std::fabs(a.y - b.y) >= kEpsilon || std::fabs(a.z - b.z) >= kEpsilon;
}

bool DiffersFrom(const Quaternion& a, const Quaternion& b)
{
    return std::fabs(a.x - b.x) >= kEpsilon || std::fabs(a.y - b.y) >= kEpsilon || std::fabs(a.z - b.z) >= kEpsilon ||
           std::fabs(a.w - b.w) >= kEpsilon;
}

// The library refuses (and stops the process on) a mass without positive mass and inertia.
bool IsUsableMass(const dMass& record)
{
    // Written as a negated comparison so that not-a-number is refused along with zero and negative
    // values.
    if (!(record.mass > 0.0) || !std::isfinite(record.mass))
        return false;
    // The inertia matrix is stored as three rows of four values, so the diagonal lies at indices
    // 0, 5 and 10.
    for (u32 i = 0; i < 3; ++i)
        if (!(record.I[i * 4 + i] > 0.0) || !std::isfinite(record.I[i * 4 + i]))
            return false;
    return true;
}

// Scales the inertia together with the mass: a record of mass 2 adjusted to 6 has its inertia
// tripled. The adjustment divides by the present mass, so a record or target of zero is left as it
// is.
void RescaleMass(dMass& record, f32 target)
{
    if (record.mass > 0.0 && target > 0.0f)
        dMassAdjust(&record, target);
}

// Sizes and axes reach the library only in the range it accepts: it stops the process on a
// negative or undefined size and on a capsule direction other than x, y or z.
f32 Size(f32 value)
{
    // A size of -2 becomes 2; infinity and not-a-number become 0.
    return std::isfinite(value) ? std::fabs(value) : 0.0f;
}

// The axis is kept as a float among the dimensions. Anything other than exactly 0 or 1 means z.
// The mass functions number directions from 1, so callers add one there.
int CapsuleAxis(f32 stored)
{
    return stored == 0.0f ? 0 : stored == 1.0f ? 1 : 2;
}

// Yields null when the object is null or belongs to no scene; callers then skip registration.
SceneDynamicsManager* ManagerOf(const Object* object)
{
    Scene* scene = object != nullptr ? object->GetScene() : nullptr;
    return scene != nullptr ? scene->GetDynamicsManager() : nullptr;
}

} // namespace

ObjectController* DYNController::Create(Object& owner)
{
    DYNController* controller = CORVANE_NEW(DYNController, MemoryCategory::Dynamics, &owner);
    // The constructor cannot report a failed allocation, so a missing mass record is detected here
    // and the half-made controller is destroyed before any manager is given it.
    if (controller != nullptr && controller->massRecord == nullptr) {
        controller->Destroy();
        return nullptr;
    }
    if (controller != nullptr)
        if (SceneDynamicsManager* manager = ManagerOf(&owner); manager != nullptr)
            manager->AddDynamicsObject(controller);
    return controller;
}

DYNController::DYNController(Object* owner) : ObjectController(owner)
{
    massRecord = static_cast<dMass*>(CORVANE_ALLOC(sizeof(dMass), MemoryCategory::Dynamics));
    if (massRecord != nullptr)
        dMassSetZero(massRecord);
}

DYNController::~DYNController()
{
    // The body and the joints go first, while the mass record and the contact lists still exist.
    DestroyBody(true, true, true);
    // Joints of other controllers that name this object lose their other end.
    // Each referrer drops every joint naming this object in one pass, and their entries with
    // them; an entry left behind all the same is dropped so that the loop ends.
    while (!referrers.IsEmpty()) {
        const u32 before = referrers.GetCount();
        // Taken from the end of the list, so that the entry removed below, if the count has not
        // changed, is this same one.
        DYNController* referrer = referrers[before - 1].controller;
        referrer->OnOtherControllerDestroyed(this);
        if (referrers.GetCount() == before)
            referrers.RemoveAt(before - 1);
    }
    if (SceneDynamicsManager* manager = ManagerOf(GetOwner()); manager != nullptr)
        manager->RemoveDynamicsObject(this);
    if (massRecord != nullptr)
        Memory::Free(massRecord, static_cast<u32>(sizeof(dMass)));
    contacts.RemoveAll(true, true);
    lastContacts.RemoveAll(true, true);
}

void DYNController::Destroy()
{
    DYNController* self = this;
    Memory::Free(self, true);
}

// The manager is found through the owner's current scene, so this has to run while the owner still
// belongs to the scene being left; OnSceneChanged registers with the new one.
void DYNController::OnSceneChanging()
{
    if (SceneDynamicsManager* manager = ManagerOf(GetOwner()); manager != nullptr)
        manager->RemoveDynamicsObject(this);
}

void DYNController::OnSceneChanged()
{
    // A library body belongs to the world it was created in and cannot move to another, so it is
    // dropped here while its description stays for the next build.
    ResetBody();
    if (SceneDynamicsManager* manager = ManagerOf(GetOwner()); manager != nullptr)
        manager->AddDynamicsObject(this);
}

// Parameter writers --------------------------------------------------------------------------

void DYNController::SetClamped(f32& field, f32 value, u32 bit)
{
    // Negative values become 0. So does not-a-number, because the comparison inside max fails and
    // the first argument is returned.
    field = std::max(0.0f, value);
    dirty |= bit;
}

void DYNController::SetOption(u16 option, bool on, u32 bit)
{
    // The bit is raised even when the option already had this value; callers that want to avoid
    // that check first.
    options = on ? static_cast<u16>(options | option) : static_cast<u16>(options & ~option);
    dirty |= bit;
}

void DYNController::SetMass(f32 value)
{
    // An infinite mass is expressed as the kinematic option and the stored mass is kept: after 5
    // and then kInfiniteMass, mass is still 5, and SetKinematic(false) brings back a body of mass
    // 5.
    if (value == kInfiniteMass) {
        if (!HasOption(kOptionKinematic))
            SetOption(kOptionKinematic, true, kDirtyKinematicOption);
        return;
    }
    SetClamped(mass, value, kDirtyMass);
    // Giving a finite mass ends the kinematic state, including one that was set through
    // SetKinematic.
    if (HasOption(kOptionKinematic))
        SetOption(kOptionKinematic, false, kDirtyKinematicOption);
}

void DYNController::SetKinematic(bool on)
{
    if (HasOption(kOptionKinematic) != on)
        SetOption(kOptionKinematic, on, kDirtyKinematicOption);
}

void DYNController::SetLinearDamping(const Vector3& value)
{
    // Coefficients below zero would make the factor in Damp exceed 1 before its clamp; keeping
    // each axis at zero or more means damping can only slow the body.
    linearDamping = {std::max(0.0f, value.x), std::max(0.0f, value.y), std::max(0.0f, value.z)};
    dirty |= kDirtyLinearDamping;
}

void DYNController::SetAngularDamping(const Vector3& value)
{
    angularDamping = {std::max(0.0f, value.x), std::max(0.0f, value.y), std::max(0.0f, value.z)};
    dirty |= kDirtyAngularDamping;
}

void DYNController::SetLinearVelocity(const Vector3& value)
{
    // Holds until the next step of an active body, after which DampAndLimit overwrites the field
    // with the velocity the library computed.
    linearVelocity = value;
    dirty |= kDirtyLinearVelocity;
}

void DYNController::SetAngularVelocity(const Vector3& value)
{
    angularVelocity = value;
    dirty |= kDirtyAngularVelocity;
}

// Each minimum must not exceed its maximum, as std::clamp in ApplyGuardBox requires. The limits
// are read there directly and have effect only while kOptionGuardBox is set.
void DYNController::SetGuardBox(const Vector3& minimum, const Vector3& maximum)
{
    guardBoxMin = minimum;
    guardBoxMax = maximum;
    dirty |= kDirtyGuardBox;
}

void DYNController::SetAutoIdleLinearThreshold(f32 value)
{
    autoIdleLinearThreshold = value;
    dirty |= kDirtyAutoIdleLinearThreshold;
}

void DYNController::SetAutoIdleAngularThreshold(f32 value)
{
    autoIdleAngularThreshold = value;
    dirty |= kDirtyAutoIdleAngularThreshold;
}

void DYNController::SetAutoIdleTime(f32 value)
{
    autoIdleTime = value;
    dirty |= kDirtyAutoIdleTime;
}

void DYNController::SetCollisionCategoryBit(u32 bit, bool on)
{
    // Masking the index keeps the shift defined, so 33 selects bit 1. The narrowing to 16 bits
    // below means that indices 16 to 31 leave the stored bits unchanged.
    const u32 mask = 1u << (bit & 31);
    categoryBits = static_cast<u16>(on ? (categoryBits | mask) : (categoryBits & ~mask));
    dirty |= kDirtyCollisionBits;
}

void DYNController::SetCollisionMaskBit(u32 bit, bool on)
{
    const u32 mask = 1u << (bit & 31);
    maskBits = static_cast<u16>(on ? (maskBits | mask) : (maskBits & ~mask));
    dirty |= kDirtyCollisionBits;
}

// Shapes ----------------------------------------------------------------------------------------

bool DYNController::ReplaceBody(u8 type, const f32* newDimensions)
{
    // The new share is taken before anything is torn down, so a refusal leaves the present body,
    // its joints and its type intact.
    GameBudgetShare taken;
    if (!taken.Take(kHeldPerBody, "Dynamics body"))
        return false;
    // Also gives back the old share, which is why the new one waits in a local and is moved in
    // only afterwards.
    DestroyBody(true, true, true);
    bodyShare = std::move(taken);
    bodyType = type;
    // A composite passes null: it has no shape yet, so its build bit is left to
    // FinalizeCompositeBody.
    if (newDimensions != nullptr) {
        std::copy(newDimensions, newDimensions + 3, dimensions);
        dirty |= kDirtyBuildBody;
    }
    return true;
}

bool DYNController::CreateSphereBody(f32 radius)
{
    // An equal request changes nothing, which keeps the body's motion and its joints; any other
    // goes through ReplaceBody, which destroys both.
    if (bodyType == kBodySphere && dimensions[0] == radius)
        return true;
    // A sphere reads only the first dimension; the other two slots simply keep their old values.
    const f32 sized[3] = {std::fabs(radius), dimensions[1], dimensions[2]};
    return ReplaceBody(kBodySphere, sized);
}

bool DYNController::CreateBoxBody(const Vector3& size)
{
    if (bodyType == kBodyBox && dimensions[0] == size.x && dimensions[1] == size.y && dimensions[2] == size.z)
        return true;
    const f32 sized[3] = {std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)};
    return ReplaceBody(kBodyBox, sized);
}

bool DYNController::CreateCapsuleBody(f32 radius, f32 length, u32 axis)
{
    if (bodyType == kBodyCapsule && dimensions[0] == radius && dimensions[1] == length &&
        dimensions[2] == static_cast<f32>(axis))
        return true;
    // The axis travels as a float in the third slot and is turned back into an axis by
    // CapsuleAxis.
    const f32 sized[3] = {std::fabs(radius), std::fabs(length), static_cast<f32>(axis)};
    return ReplaceBody(kBodyCapsule, sized);
}

bool DYNController::CreateCompositeBody()
{
    // A controller that is already composite keeps the geometries added so far, so later additions
    // extend them.
    if (bodyType == kBodyComposite)
        return true;
    return ReplaceBody(kBodyComposite, nullptr);
}

namespace {
// One limit shared by all controllers. Lowering it stops further additions but removes no geometry
// that already exists.
u32 compositeGeometryLimit = DYNController::kDefaultCompositeGeometryLimit;
} // namespace

void DYNController::SetCompositeGeometryLimit(u32 limit) { compositeGeometryLimit = limit; }

u32 DYNController::GetCompositeGeometryLimit() { return compositeGeometryLimit; }

bool DYNController::AddCompositeGeom(u8 kind, const Vector3& geomOffset, f32 a, f32 b, f32 c)
{
    // The count is checked before the budget is touched, so a refusal here needs no undoing.
    if (bodyType != kBodyComposite || geoms.GetCount() >= compositeGeometryLimit)
        return false;
    Geom geom;
    geom.kind = kind;
    geom.dimensions[0] = a;
    geom.dimensions[1] = b;
    geom.dimensions[2] = c;
    geom.offset = geomOffset;
    if (!geomShare.Take(kHeldPerCompositeGeom, "Dynamics body geometry"))
        return false;
    if (geoms.Add(geom) != kInvalidIndex)
        return true;
    // The geometry was not stored, so exactly its portion is returned and the share stays at one
    // portion per stored geometry.
    geomShare.ShrinkTo(geomShare.GetBytes() - kHeldPerCompositeGeom);
    return false;
}

bool DYNController::AddCompositeBodySphereGeometry(const Vector3& geomOffset, f32 radius)
{
    const f32 r = std::fabs(radius);
    return AddCompositeGeom(kBodySphere, geomOffset, r, r, r);
}

bool DYNController::AddCompositeBodyBoxGeometry(const Vector3& geomOffset, const Vector3& size)
{
    return AddCompositeGeom(kBodyBox, geomOffset, std::fabs(size.x), std::fabs(size.y), std::fabs(size.z));
}

bool DYNController::AddCompositeBodyCapsuleGeometry(const Vector3& geomOffset, f32 radius, f32 length, u32 axis)
{
    return AddCompositeGeom(kBodyCapsule, geomOffset, std::fabs(radius), std::fabs(length), static_cast<f32>(axis));
}

bool DYNController::FinalizeCompositeBody()
{
    if (bodyType != kBodyComposite || geoms.IsEmpty())
        return false;
    // Building is put off until here because the centre of mass depends on the whole set of
    // geometries.
    dirty |= kDirtyBuildBody;
    return true;
}

// The flags choose how much of the description goes with the body. ResetBody passes false for all
// three, so type, joint records and geometries survive for a rebuild; the destructor and
// ReplaceBody pass true for all three.
void DYNController::DestroyBody(bool resetType, bool destroyJoints, bool clearGeoms)
{
    if (destroyJoints)
        DestroyAllJoints();
    if (body != nullptr) {
        // Joints do not outlive the body they hold: the records stay and are built again with
        // the next body.
        ReleaseODEJoints();
        ReleaseReferrersODEJoints();
        TellReferrersBodyChanged();
        // Destroying a body only detaches its geometries, so they are destroyed first. Each
        // destruction unlinks the geometry from the body, which makes the next one the first and
        // ends the loop.
        while (dGeomID geom = dBodyGetFirstGeom(body))
            dGeomDestroy(geom);
        dBodyDestroy(body);
        body = nullptr;
    }
    if (clearGeoms) {
        geoms.RemoveAll(true, true);
        geomShare.Give();
        compositeCenterOfMass = Vector3();
    }
    if (resetType) {
        bodyType = kBodyNone;
        // The share follows the body type, not the library body, so a reset that keeps the type
        // keeps the share.
        bodyShare.Give();
    }
}

// A loaded or copied body is made with its object, whose making is taken from the budget as a
// whole and cannot be refused half-way here: it is counted whatever the limit.
void DYNController::RecountBodyShares()
{
    bodyShare.Recount(bodyType != kBodyNone ? kHeldPerBody : 0);
    geomShare.Recount(static_cast<u64>(geoms.GetCount()) * kHeldPerCompositeGeom);
}

void DYNController::ClearMotion()
{
    impulseForce = impulseTorque = Vector3();
    constantForce = constantTorque = Vector3();
    linearVelocity = angularVelocity = Vector3();
}

void DYNController::ClearBodyStates()
{
    previousPosition = currentPosition = appliedPosition = Vector3();
    previousRotation = currentRotation = appliedRotation = Quaternion();
}

bool DYNController::ResetBody()
{
    // Clears forces, velocities and remembered transforms, then marks everything changed so that a
    // rebuilt body receives all stored settings. PushObjectTransform fills the transforms again
    // from the object.
    ClearMotion();
    ClearBodyStates();
    dirty = kDirtyAll;
    framesWithoutStep = 0;
    DestroyBody(false, false, false);
    return true;
}

bool DYNController::CopyFrom(const ObjectController& source)
{
    // The cast is unchecked, so the source must really be a DYNController.
    return CopyFrom(static_cast<const DYNController*>(&source));
}

// Copies the description and the settings only. Velocities, forces, contacts and joints are not
// taken from the source.
bool DYNController::CopyFrom(const DYNController* source)
{
    if (source == nullptr)
        return false;
    bodyType = source->bodyType;
    std::copy(std::begin(source->dimensions), std::end(source->dimensions), dimensions);
    offset = source->offset;
    options = source->options;
    categoryBits = source->categoryBits;
    maskBits = source->maskBits;
    mass = source->mass;
    friction = source->friction;
    softness = source->softness;
    bounce = source->bounce;
    bounceThreshold = source->bounceThreshold;
    linearDamping = source->linearDamping;
    angularDamping = source->angularDamping;
    linearSpeedLimit = source->linearSpeedLimit;
    angularSpeedLimit = source->angularSpeedLimit;
    autoIdleLinearThreshold = source->autoIdleLinearThreshold;
    autoIdleAngularThreshold = source->autoIdleAngularThreshold;
    autoIdleTime = source->autoIdleTime;
    guardBoxMin = source->guardBoxMin;
    guardBoxMax = source->guardBoxMax;
    geoms.RemoveAll(true, true);
    for (const Geom& geom : source->geoms)
        geoms.Add(geom);
    compositeCenterOfMass = source->compositeCenterOfMass;
    // The geometries were added without asking the budget, so both shares are set afresh from the
    // copied type and count.
    RecountBodyShares();
    dirty = kDirtyAll;
    return true;
}

// Building the body -------------------------------------------------------------------------

void DYNController::ComputeCompositeMass(f32 total)
{
    // Each part is weighed at density 1, so its mass equals its volume, and the sum is scaled to
    // the wanted total at the end. Boxes of volume 1 at x = 0 and volume 3 at x = 4 have their
    // centre at (0 + 12) / 4 = 3; a total of 8 then doubles mass and inertia.
    dMassSetZero(massRecord);
    for (const Geom& geom : geoms) {
        dMass part;
        dMassSetZero(&part);
        const f32* d = geom.dimensions;
        if (geom.kind == kBodyCapsule)
            dMassSetCapsule(&part, 1.0, CapsuleAxis(d[2]) + 1, Size(d[0]), Size(d[1]));
        else if (geom.kind == kBodyBox)
            dMassSetBox(&part, 1.0, Size(d[0]), Size(d[1]), Size(d[2]));
        else if (geom.kind == kBodySphere)
            dMassSetSphere(&part, 1.0, Size(d[0]));
        dMassTranslate(&part, geom.offset.x, geom.offset.y, geom.offset.z);
        dMassAdd(massRecord, &part);
    }
    // Must be saved before the translation below moves the centre to the origin; CreateGeometries
    // and BodyOriginInObject depend on it.
    compositeCenterOfMass = ToVector3(massRecord->c);
    dMassTranslate(massRecord, -massRecord->c[0], -massRecord->c[1], -massRecord->c[2]);
    // Translation leaves rounding residue; the library wants the centre exactly at the origin.
    massRecord->c[0] = massRecord->c[1] = massRecord->c[2] = 0.0;
    RescaleMass(*massRecord, total);
}

void DYNController::ComputeMass()
{
    // The mass functions need a finite number, so an infinite mass is computed as 1; BuildBody
    // makes such a body kinematic afterwards.
    const f32 m = mass == kInfiniteMass ? 1.0f : mass;
    const f32* d = dimensions;
    switch (bodyType) {
    case kBodySphere: dMassSetSphereTotal(massRecord, m, Size(d[0])); break;
    case kBodyBox: dMassSetBoxTotal(massRecord, m, Size(d[0]), Size(d[1]), Size(d[2])); break;
    case kBodyCapsule: dMassSetCapsuleTotal(massRecord, m, CapsuleAxis(d[2]) + 1, Size(d[0]), Size(d[1])); break;
    case kBodyComposite: ComputeCompositeMass(m); break;
    default: break;
    }
}

namespace {

// Gives null for a kind without a shape of its own. The capsule's axis is not applied here,
// because an offset rotation can be set only once the geometry is attached to a body.
dGeomID CreateShapeGeom(dSpaceID space, u8 kind, const f32* dimensions)
{
    const f32* d = dimensions;
    switch (kind) {
    case DYNController::kBodySphere: return dCreateSphere(space, Size(d[0]));
    case DYNController::kBodyBox: return dCreateBox(space, Size(d[0]), Size(d[1]), Size(d[2]));
    case DYNController::kBodyCapsule: return dCreateCapsule(space, Size(d[0]), Size(d[1]));
    default: return nullptr;
    }
}

// The library's capsules lie along z.
void OrientCapsule(dGeomID geom, int axis)
{
    // A quarter turn about x lays the z axis along y, and one about y lays it along x. The sign of
    // the direction is irrelevant for a capsule, and axis 2 needs no turn.
    dQuaternion turn;
    if (axis == 1)
        dQFromAxisAndAngle(turn, 1, 0, 0, kHalfPi);
    else if (axis == 0)
        dQFromAxisAndAngle(turn, 0, 1, 0, kHalfPi);
    else
        return;
    dGeomSetOffsetQuaternion(geom, turn);
}

} // namespace

void DYNController::CreateGeometries(dxSpace* space)
{
    // Attaching must precede the offset calls, which the library accepts only for geometry that
    // has a body. Geometry carries the owner object as its data, whereas the body carries this
    // controller.
    auto attach = [this](dGeomID geom) {
        dGeomSetBody(geom, body);
        dGeomSetData(geom, GetOwner());
    };
    if (bodyType == kBodyComposite) {
        for (const Geom& entry : geoms) {
            dGeomID geom = CreateShapeGeom(space, entry.kind, entry.dimensions);
            if (geom == nullptr)
                continue;
            attach(geom);
            if (entry.kind == kBodyCapsule)
                OrientCapsule(geom, CapsuleAxis(entry.dimensions[2]));
            // The body's origin is the centre of mass, so each part shifts by it: with the centre
            // at x = 3, parts at 0 and 4 are placed at -3 and 1.
            const Vector3 at = entry.offset - compositeCenterOfMass;
            dGeomSetOffsetPosition(geom, at.x, at.y, at.z);
        }
    } else if (dGeomID geom = CreateShapeGeom(space, bodyType, dimensions); geom != nullptr) {
        attach(geom);
        if (bodyType == kBodyCapsule)
            OrientCapsule(geom, CapsuleAxis(dimensions[2]));
    }
    for (dGeomID geom = dBodyGetFirstGeom(body); geom != nullptr; geom = dBodyGetNextGeom(geom)) {
        dGeomSetCategoryBits(geom, categoryBits);
        dGeomSetCollideBits(geom, maskBits);
    }
}

bool DYNController::BuildBody(dxWorld* world, dxSpace* space)
{
    if ((dirty & kDirtyBuildBody) == 0)
        return false;
    // Cleared before the checks, so an attempt that fails is not repeated until something raises
    // the bit again.
    dirty &= ~kDirtyBuildBody;
    if (body != nullptr || bodyType == kBodyNone || massRecord == nullptr)
        return false;
    body = dBodyCreate(world);
    if (body == nullptr)
        return false;
    dBodySetPosition(body, 0, 0, 0);
    dBodySetForce(body, 0, 0, 0);
    dBodySetTorque(body, 0, 0, 0);
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
    dBodySetMaxAngularSpeed(body, 999.0);
    dBodySetData(body, this);
    // Has to come before CreateGeometries, which places composite parts relative to the centre of
    // mass found here.
    ComputeMass();
    if (IsUsableMass(*massRecord))
        dBodySetMass(body, massRecord);
    else
        Log::Warning(LogCategory::Debug, "Dynamics body without positive mass and inertia: default mass kept");
    if (mass == kInfiniteMass || HasOption(kOptionKinematic))
        dBodySetKinematic(body);
    CreateGeometries(space);
    // A new body starts from the library's defaults: every stored parameter goes to it in this
    // frame's change pass, whenever it is built.
    dirty |= kDirtyInitial;
    // Values no real transform is expected to hold, so that PushObjectTransform finds both
    // position and rotation changed and places the new body.
    appliedPosition = Vector3(kInfiniteMass, kInfiniteMass, kInfiniteMass);
    appliedRotation = Quaternion(kInfiniteMass, kInfiniteMass, kInfiniteMass, kInfiniteMass);
    PushObjectTransform();
    // Joints that were tied to the world while this body was missing are tied to it now.
    TellReferrersBodyChanged();
    return true;
}

// The library takes a body's position as its centre of mass, so for a composite that centre is
// added to the offset.
Vector3 DYNController::BodyOriginInObject() const
{
    return bodyType == kBodyComposite ? offset + compositeCenterOfMass : offset;
}

// Moves the body only when the object differs from the transform last exchanged with it.
// InterpolateObjectTransform records what it writes, so the simulation's own output is not taken
// for an outside move.
void DYNController::PushObjectTransform()
{
    if (body == nullptr || GetOwner() == nullptr)
        return;
    const Transform& transform = GetOwner()->GetTransform();
    const Vector3 t = transform.GetGlobalTranslation();
    if (DiffersFrom(t, appliedPosition)) {
        Vector3 p = BodyOriginInObject();
        transform.LocalToGlobal(p, true, true, false, true);
        dBodySetPosition(body, p.x, p.y, p.z);
        // Both ends of the interpolation are set to the new place, so the object jumps there
        // instead of sliding from the old one.
        previousPosition = currentPosition = appliedPosition = t;
    }
    const Quaternion r = transform.GetGlobalRotation();
    if (DiffersFrom(r, appliedRotation)) {
        dQuaternion q;
        ToODE(r, q);
        dBodySetQuaternion(body, q);
        previousRotation = currentRotation = appliedRotation = r;
    }
}

// Applying changes ------------------------------------------------------------------------------

void DYNController::ApplyBodyChanges()
{
    // Reads and clears a bit in one go, so each change is sent once.
    auto take = [this](u32 bit) {
        const bool set = (dirty & bit) != 0;
        dirty &= ~bit;
        return set;
    };
    if (take(kDirtyAutoIdleOption))
        dBodySetAutoDisableFlag(body, HasOption(kOptionAutoIdle) ? 1 : 0);
    if (take(kDirtyAutoIdleLinearThreshold))
        dBodySetAutoDisableLinearThreshold(body, autoIdleLinearThreshold);
    if (take(kDirtyAutoIdleAngularThreshold))
        dBodySetAutoDisableAngularThreshold(body, autoIdleAngularThreshold);
    // The library has no such setting; DampAndLimit enforces the limit from the field, so the bit
    // is merely consumed.
    take(kDirtyLinearSpeedLimit);
    // With rotations off, the limit of 0 holds the body still. The rotations option below sets the
    // same value again, since a change of either one alters the result.
    if (take(kDirtyAngularSpeedLimit))
        dBodySetMaxAngularSpeed(body, HasOption(kOptionRotations) ? angularSpeedLimit : 0.0f);
    if (take(kDirtyAutoIdleTime))
        dBodySetAutoDisableTime(body, autoIdleTime);
    if (take(kDirtyCollisionsOption))
        for (dGeomID geom = dBodyGetFirstGeom(body); geom != nullptr; geom = dBodyGetNextGeom(geom))
            HasOption(kOptionCollisions) ? dGeomEnable(geom) : dGeomDisable(geom);
    if (take(kDirtyCollisionBits))
        for (dGeomID geom = dBodyGetFirstGeom(body); geom != nullptr; geom = dBodyGetNextGeom(geom)) {
            dGeomSetCategoryBits(geom, categoryBits);
            dGeomSetCollideBits(geom, maskBits);
        }
    if (take(kDirtyGravityOption))
        dBodySetGravityMode(body, HasOption(kOptionGravity) ? 1 : 0);
    if (take(kDirtyRotationsOption)) {
        const bool rotations = HasOption(kOptionRotations);
        dBodySetGyroscopicMode(body, rotations ? 1 : 0);
        dBodySetMaxAngularSpeed(body, rotations ? angularSpeedLimit : 0.0f);
    }
}

void DYNController::ApplyVelocityChanges()
{
    if ((dirty & kDirtyLinearVelocity) != 0) {
        // A sleeping body ignores its velocity, so a non-zero one wakes it; setting zero does not
        // disturb its sleep.
        if (HasOption(kOptionDynamics) && !linearVelocity.IsZero())
            dBodyEnable(body);
        dBodySetLinearVel(body, linearVelocity.x, linearVelocity.y, linearVelocity.z);
        dirty &= ~kDirtyLinearVelocity;
    }
    if ((dirty & kDirtyAngularVelocity) != 0) {
        if (HasOption(kOptionDynamics) && !angularVelocity.IsZero())
            dBodyEnable(body);
        dBodySetAngularVel(body, angularVelocity.x, angularVelocity.y, angularVelocity.z);
        dirty &= ~kDirtyAngularVelocity;
    }
}

// The order matters: mass and kinematic changes raise the dynamics bit, which is handled further
// down in the same pass, and the idle option comes last so that it can disable a body the dynamics
// block has just enabled.
void DYNController::ApplyMassChanges()
{
    if ((dirty & kDirtyMass) != 0) {
        dirty &= ~kDirtyMass;
        if (mass != kInfiniteMass) {
            RescaleMass(*massRecord, mass);
            if (IsUsableMass(*massRecord))
                dBodySetMass(body, massRecord);
        }
        // Setting a mass makes a body movable again, so the dynamics option is applied anew and
        // turns a body without dynamics back to kinematic.
        dirty |= kDirtyDynamicsOption;
    }
    if ((dirty & kDirtyKinematicOption) != 0) {
        dirty &= ~kDirtyKinematicOption;
        HasOption(kOptionKinematic) ? dBodySetKinematic(body) : dBodySetDynamic(body);
        dirty |= kDirtyDynamicsOption;
    }
    if ((dirty & kDirtyDynamicsOption) != 0) {
        dirty &= ~kDirtyDynamicsOption;
        if (HasOption(kOptionDynamics)) {
            dBodyEnable(body);
            if (!HasOption(kOptionKinematic))
                dBodySetDynamic(body);
        } else {
            dBodyDisable(body);
            dBodySetKinematic(body);
        }
    }
    if ((dirty & kDirtyIdleOption) != 0) {
        dirty &= ~kDirtyIdleOption;
        HasOption(kOptionDynamics) && !HasOption(kOptionIdle) ? dBodyEnable(body) : dBodyDisable(body);
    }
}

void DYNController::ApplyChanges(f32 frameTime)
{
    if (body != nullptr && dirty != 0) {
        ApplyBodyChanges();
        ApplyVelocityChanges();
        ApplyMassChanges();
    }
    if (body != nullptr) {
        // Runs even when no bit is raised, because the object can be moved without the controller
        // being told; the comparison inside keeps it cheap.
        PushObjectTransform();
        dirty &= ~kDirtyObjectTransform;
        PushJointParameters();
        RefreshWheelAxes();
    }
    timeSinceLastCollision += frameTime;
    // Contacts of the previous frame's steps stay readable in lastContacts until this point.
    contacts.RemoveAll(false, true);
    lastContacts.RemoveAll(false, true);
}

// Steps ----------------------------------------------------------------------------------------

void DYNController::ApplyForces(f32 step)
{
    if (body != nullptr) {
        if (HasOption(kOptionDynamics)) {
            // The constant force is shared out over the frames that passed without a step:
            // framesWithoutStep of 3 gives 1 / 4. The counter is reset below, so further steps in
            // the same frame use the full force.
            const f32 w = 1.0f / (static_cast<f32>(framesWithoutStep) + 1.0f);
            // The library multiplies force by the step length, so dividing the impulse by it
            // delivers the impulse whole: 2 over a step of 0.02 becomes 100, and 100 x 0.02 = 2.
            // The step must therefore not be zero.
            const Vector3 force = constantForce * w + impulseForce * (1.0f / step);
            const Vector3 torque = constantTorque * w + impulseTorque * (1.0f / step);
            if (force.GetLength() >= kEpsilon || torque.GetLength() >= kEpsilon) {
                if (!dBodyIsEnabled(body))
                    dBodyEnable(body);
                dBodySetForce(body, force.x, force.y, force.z);
                dBodySetTorque(body, torque.x, torque.y, torque.z);
            }
            RefreshWheelAxes();
        } else {
            dBodySetForce(body, 0, 0, 0);
            dBodySetTorque(body, 0, 0, 0);
            dBodySetLinearVel(body, 0, 0, 0);
            dBodySetAngularVel(body, 0, 0, 0);
        }
    }
    framesWithoutStep = 0;
    contacts.RemoveAll(false, true);
    // Impulses act in one step only and are dropped even if no body took them; constant forces
    // remain for the frame's other steps until EndFrame.
    impulseForce = impulseTorque = Vector3();
}

namespace {

// Each component is multiplied by clamp(1 - coefficient x step, 0, 1) of its axis.
bool Damp(Vector3& v, const Vector3& coefficients, f32 step)
{
    // False tells the caller that the velocity is unchanged and need not be written back.
    if (coefficients.x <= kEpsilon && coefficients.y <= kEpsilon && coefficients.z <= kEpsilon)
        return false;
    // With a step of 0.1, a coefficient of 3 leaves 0.7 of the speed, while 20 gives -1, clamped
    // to 0, so strong damping stops the body instead of reversing it.
    v.x *= std::clamp(1.0f - coefficients.x * step, 0.0f, 1.0f);
    v.y *= std::clamp(1.0f - coefficients.y * step, 0.0f, 1.0f);
    v.z *= std::clamp(1.0f - coefficients.z * step, 0.0f, 1.0f);
    return true;
}

} // namespace

void DYNController::DampAndLimit(f32 step)
{
    linearVelocity = ToVector3(dBodyGetLinearVel(body));
    if (HasOption(kOptionRotations))
        angularVelocity = ToVector3(dBodyGetAngularVel(body));
    if (Damp(linearVelocity, linearDamping, step))
        dBodySetLinearVel(body, linearVelocity.x, linearVelocity.y, linearVelocity.z);
    if (Damp(angularVelocity, angularDamping, step))
        dBodySetAngularVel(body, angularVelocity.x, angularVelocity.y, angularVelocity.z);
    // Applied after damping and to the length, so the direction is kept: (6, 0, 8) has speed 10,
    // and a limit of 5 makes it (3, 0, 4).
    if (linearSpeedLimit < kNoLinearSpeedLimit) {
        const f32 speed = linearVelocity.GetLength();
        if (speed > linearSpeedLimit) {
            linearVelocity = speed < kEpsilon ? Vector3() : linearVelocity * (linearSpeedLimit / speed);
            dBodySetLinearVel(body, linearVelocity.x, linearVelocity.y, linearVelocity.z);
        }
    }
}

// Puts the body back on the box face it crossed and removes only the velocity along that axis, so
// it can still slide. With a maximum x of 10, position (12, 3, 0) and velocity (4, 1, 0) become
// (10, 3, 0) and (0, 1, 0).
void DYNController::ApplyGuardBox()
{
    const dReal* at = dBodyGetPosition(body);
    f32 p[3] = {static_cast<f32>(at[0]), static_cast<f32>(at[1]), static_cast<f32>(at[2])};
    const f32 lo[3] = {guardBoxMin.x, guardBoxMin.y, guardBoxMin.z};
    const f32 hi[3] = {guardBoxMax.x, guardBoxMax.y, guardBoxMax.z};
    f32 v[3] = {linearVelocity.x, linearVelocity.y, linearVelocity.z};
    bool outside = false;
    for (u32 i = 0; i < 3; ++i) {
        const f32 clamped = std::clamp(p[i], lo[i], hi[i]);
        if (clamped != p[i]) {
            p[i] = clamped;
            v[i] = 0.0f;
            outside = true;
        }
    }
    if (!outside)
        return;
    linearVelocity = {v[0], v[1], v[2]};
    dBodySetPosition(body, p[0], p[1], p[2]);
    dBodySetLinearVel(body, v[0], v[1], v[2]);
}

void DYNController::PostStep(f32 step)
{
    const bool dynamics = HasOption(kOptionDynamics);
    // The idle option is made to mirror the library's own sleep state. No bit is raised, since the
    // library already knows it.
    const bool enabled = body != nullptr && dBodyIsEnabled(body) != 0;
    if (body != nullptr)
        options = enabled ? static_cast<u16>(options & ~kOptionIdle) : static_cast<u16>(options | kOptionIdle);
    if (body != nullptr && dynamics && enabled) {
        DampAndLimit(step);
        if (HasOption(kOptionGuardBox))
            ApplyGuardBox();
        // Comes after damping and the guard box so that the stored position is the corrected one.
        StoreBodyState();
    } else {
        // A sleeping, missing or non-dynamic body reports no motion.
        linearVelocity = angularVelocity = Vector3();
    }
    // A step without contacts leaves lastContacts alone, so contacts of an earlier step in the
    // frame are not lost.
    if (!contacts.IsEmpty()) {
        // The step's contacts become the last ones; swapping keeps both lists' storage.
        Array<Contact, MemoryCategory::Dynamics> previous = std::move(lastContacts);
        lastContacts = std::move(contacts);
        contacts = std::move(previous);
        contacts.RemoveAll(false, true);
    }
}

void DYNController::AddContact(const Contact& contact)
{
    contacts.Add(contact);
    timeSinceLastCollision = 0.0f;
}

void DYNController::StoreBodyState()
{
    // The old current state becomes the start of the next interpolation, so this must run once per
    // step.
    previousPosition = currentPosition;
    previousRotation = currentRotation;
    const Transform& transform = GetOwner()->GetTransform();
    // With rotations off, the object's own rotation is authoritative and the body's is ignored.
    currentRotation = HasOption(kOptionRotations) ? ToQuaternion(dBodyGetQuaternion(body)) : transform.GetGlobalRotation();
    Vector3 origin = BodyOriginInObject();
    transform.LocalToGlobal(origin, false, true, false, true);
    // Undoes the placement made by PushObjectTransform: the body sits at its centre of mass, and
    // subtracting the offset gives the object's translation.
    currentPosition = ToVector3(dBodyGetPosition(body)) - origin;
}

// End of frame --------------------------------------------------------------------------------

void DYNController::EndFrame(f32 fraction)
{
    InterpolateObjectTransform(fraction);
    // Remaining bits are dropped, so ApplyChanges must already have passed them on. Constant
    // forces also last a single frame and have to be given again in the next.
    dirty = 0;
    constantForce = constantTorque = Vector3();
}

namespace {

Quaternion Slerp(const Quaternion& a, Quaternion c, f32 f)
{
    f32 d = a.Dot(c);
    // A quaternion and its negative are the same rotation; flipping one end makes the blend take
    // the shorter way round.
    if (d < 0.0f) {
        c = -c;
        d = -d;
    }
    // For nearly equal rotations the sine of the angle approaches 0 and could not be divided by,
    // so the plain blend below is used. It also catches a dot product rounded slightly above 1,
    // for which acos is undefined.
    if (1.0f - d > kEpsilon) {
        const f32 theta = std::acos(d);
        const f32 s = std::sin(theta);
        const Quaternion q = a * std::sin((1.0f - f) * theta) + c * std::sin(f * theta);
        return {q.x / s, q.y / s, q.z / s, q.w / s};
    }
    return a * (1.0f - f) + c * f;
}

} // namespace

void DYNController::InterpolateObjectTransform(f32 fraction)
{
    if (body == nullptr || !HasOption(kOptionDynamics) || !dBodyIsEnabled(body)) {
        // A body at rest does not write to the object; the applied transform just settles on the
        // current state.
        appliedPosition = currentPosition;
        appliedRotation = currentRotation;
        return;
    }
    Transform& transform = GetOwner()->GetTransform();
    if (HasOption(kOptionRotations)) {
        appliedRotation = Slerp(previousRotation, currentRotation, fraction);
        transform.SetRotation(appliedRotation, kGlobalSpace);
    } else {
        appliedRotation = currentRotation;
    }
    // The object is shown between the last two steps: from 2 to 4 with a fraction of 0.25 gives
    // 2.5. The result is kept in appliedPosition so that the next PushObjectTransform does not
    // send this in-between place back to the body.
    appliedPosition = previousPosition + (currentPosition - previousPosition) * fraction;
    transform.SetTranslation(appliedPosition, kGlobalSpace);
}

} // namespace Corvane::EngineCore
