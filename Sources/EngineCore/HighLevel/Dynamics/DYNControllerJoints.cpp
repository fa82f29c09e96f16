/*
 * Keeps a body's joints as plain records and makes the physics library's joints from them on
 * request. Creation and the setters touch only the record and mark it; BuildJoints then creates
 * the library joints that are lacking, and PushJointParameters sends limits, springs and motors to
 * those already built. A record is found by id through jointSlots, and the controller at its other
 * end holds a referrer entry whose slot the record carries, so adding, moving or removing a record
 * has to keep all three in step. The release functions destroy library joints but keep the
 * records, which lets a later build remake them.
 */
#include "EngineCore/HighLevel/Dynamics/DYNController.h"

#include "EngineCore/HighLevel/Dynamics/DYNConversion.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace Corvane::EngineCore {

using P = DYNController::JointParameter;

namespace {

// Half a turn in radians: SetJointAngle holds angle stops between minus and plus this value.
constexpr f32 kStopLimit = 3.1415927f;
constexpr f32 kInfinity = std::numeric_limits<f32>::infinity();

// Joints held in all scenes, against DYNController::kMaxJoints; whether the cap's line was
// written since the count last stood under it.
u32 jointsInAll = 0;
bool jointCapLogged = false;
static_assert(DYNController::kMaxJoints == 65536, "the cap's line names it");

// Called after records are removed, with how many went. The subtraction is bounded so the unsigned
// count stops at zero instead of wrapping, and falling below the cap lets the warning be written
// again.
void CountJointsGone(u32 count)
{
    jointsInAll -= std::min(count, jointsInAll);
    if (jointsInAll < DYNController::kMaxJoints)
        jointCapLogged = false;
}

Vector3 GlobalPosition(const Object* object)
{
    return object->GetTransform().GetGlobalTranslation();
}

// The argument is a copy, so converting it in place leaves the caller's vector alone. Points and
// directions differ in the first flag passed to the transform: an anchor depends on where the
// owner stands, an axis does not.
Vector3 ToLocalPoint(const Object* owner, Vector3 point)
{
    owner->GetTransform().GlobalToLocal(point, true, true, false);
    return point;
}

Vector3 ToLocalDirection(const Object* owner, Vector3 direction)
{
    owner->GetTransform().GlobalToLocal(direction, false, true, false);
    return direction;
}

// The way back from ToLocalPoint, used when a joint is built, so a stored anchor follows wherever
// the owner has moved since it was set.
Vector3 ToGlobalPoint(const Object* owner, Vector3 point)
{
    owner->GetTransform().LocalToGlobal(point, true, true, false, true);
    return point;
}

Vector3 ToGlobalDirection(const Object* owner, Vector3 direction)
{
    owner->GetTransform().LocalToGlobal(direction, false, true, false, true);
    return direction;
}

// Infinite stops mean no limit until a setter narrows them. The indices are passed in because the
// four values lie at different places for each joint type, and twice over in a universal joint,
// once per axis.
void SetStops(DYNController::Joint& joint, u32 lo, u32 hi, u32 erp, u32 cfm)
{
    joint.parameters[lo] = -kInfinity;
    joint.parameters[hi] = kInfinity;
    joint.parameters[erp] = 0.5f;
    joint.parameters[cfm] = 0.01f;
}

} // namespace

void DYNController::Joint::SetVector(u32 index, const Vector3& v)
{
    parameters[index] = v.x;
    parameters[index + 1] = v.y;
    parameters[index + 2] = v.z;
}

// Null for a null object, for one without a controller in the dynamics slot, and for a controller
// of another class; callers take null to mean the world.
DYNController* DYNController::GetControllerOf(const Object* object)
{
    if (object == nullptr)
        return nullptr;
    return dynamic_cast<DYNController*>(object->GetController(ObjectControllerType::kIndexDynamics));
}

// Also null while this controller has no body, since there is then no world to compare with.
dxBody* DYNController::GetBodyOf(const Object* object) const
{
    const DYNController* other = GetControllerOf(object);
    if (other == nullptr || other->body == nullptr || body == nullptr)
        return nullptr;
    // A joint cannot tie bodies of two worlds.
    return dBodyGetWorld(other->body) == dBodyGetWorld(body) ? other->body : nullptr;
}

// Creation and removal ------------------------------------------------------------------------

void DYNController::InitializeJoint(Joint& joint) const
{
    // Defaults are worked out in global space and stored in the owner's frame, which BuildJoint
    // turns back to global. With no other end, both positions are the owner's, so the midpoints
    // below fall on the owner itself.
    const Object* owner = GetOwner();
    const Vector3 here = GlobalPosition(owner);
    const Vector3 there = joint.other != nullptr ? GlobalPosition(joint.other) : here;
    switch (joint.type) {
    case kJointBall: joint.SetVector(P::kAnchor, ToLocalPoint(owner, here)); break;
    case kJointHinge:
        joint.SetVector(P::kAnchor, ToLocalPoint(owner, here));
        joint.SetVector(P::kHingeAxis, ToLocalDirection(owner, {0, 1, 0}));
        SetStops(joint, P::kHingeLoStop, P::kHingeHiStop, P::kHingeStopERP, P::kHingeStopCFM);
        break;
    case kJointSlider: {
        Vector3 axis(0, 1, 0);
        if (joint.other != nullptr) {
            const Vector3 apart = there - here;
            const f32 length = apart.GetLength();
            // The default axis runs from the owner to the other end at unit length: 4 units apart
            // along z gives (0, 0, 4) * 0.25 = (0, 0, 1). Two objects at the same position get a
            // zero vector, which avoids dividing by zero.
            axis = ToLocalDirection(owner, length > 0.0f ? apart * (1.0f / length) : Vector3());
        }
        joint.SetVector(P::kSliderAxis, axis);
        joint.parameters[P::kSliderLoStop] = -kInfinity;
        joint.parameters[P::kSliderHiStop] = kInfinity;
        joint.parameters[P::kSliderStopERP] = 0.5f;
        joint.parameters[P::kSliderStopCFM] = 0.01f;
        joint.parameters[P::kSliderBounce] = 0.0f;
        break;
    }
    case kJointHinge2:
        // The anchor starts halfway between the ends: an owner at x = 0 and a wheel at x = 4 give
        // x = 2.
        joint.SetVector(P::kAnchor, ToLocalPoint(owner, (here + there) * 0.5f));
        joint.SetVector(P::kHinge2Axis1, ToLocalDirection(owner, {0, 1, 0}));
        joint.SetVector(P::kHinge2Axis2, ToLocalDirection(owner, {1, 0, 0}));
        joint.parameters[P::kHinge2SuspensionERP] = 0.5f;
        joint.parameters[P::kHinge2SuspensionCFM] = 0.0f;
        SetStops(joint, P::kHinge2LoStop, P::kHinge2HiStop, P::kHinge2StopERP, P::kHinge2StopCFM);
        joint.parameters[P::kHinge2MotorSpeed] = 0.0f;
        // With no force allowed, the motor does nothing, whatever its speed, until a script raises
        // this.
        joint.parameters[P::kHinge2MotorForce] = 0.0f;
        break;
    case kJointUniversal:
        joint.SetVector(P::kAnchor, ToLocalPoint(owner, (here + there) * 0.5f));
        joint.SetVector(P::kUniversalAxis1, ToLocalDirection(owner, {0, 1, 0}));
        joint.SetVector(P::kUniversalAxis2, ToLocalDirection(owner, {1, 0, 0}));
        SetStops(joint, P::kUniversalLoStop1, P::kUniversalHiStop1, P::kUniversalStopERP1, P::kUniversalStopCFM1);
        SetStops(joint, P::kUniversalLoStop2, P::kUniversalHiStop2, P::kUniversalStopERP2, P::kUniversalStopCFM2);
        break;
    default: break;
    }
}

u32 DYNController::GetJointCountInAll()
{
    return jointsInAll;
}

// Makes the record only; the library's joint comes with BuildJoints. Refuses when the body has no
// shape, the id is already used, there is no owner, the cap is reached or the budget is short.
// Budget is taken before anything is stored, so each later failure has to give it back.
bool DYNController::CreateJoint(u32 id, Object* other, u8 type)
{
    if (bodyType == kBodyNone || FindJoint(id) != nullptr || GetOwner() == nullptr)
        return false;
    if (jointsInAll >= kMaxJoints) {
        if (!jointCapLogged) {
            jointCapLogged = true;
            LogBudget::GameWarning(LogCategory::Debug, "Dynamics joints reached 65536, the most a game may hold: further "
                                                       "joints are refused (logged once until one goes)");
        }
        return false;
    }
    const u64 held = GetHeldPerJoint(type);
    if (!jointShare.Take(held, "Dynamics joint"))
        return false;
    // Only an object with a rigid body can be the other end; anything else ties to the world.
    DYNController* otherController = other != GetOwner() ? GetControllerOf(other) : nullptr;
    // Naming the owner itself as the other end gives no controller here, so that joint is tied to
    // the world as well.
    Joint joint;
    joint.id = id;
    joint.type = type;
    joint.changed = 1;
    joint.other = otherController != nullptr ? other : nullptr;
    InitializeJoint(joint);
    const u32 slot = joints.Add(joint);
    if (slot == kInvalidIndex) {
        // Gives back this joint's bytes alone; the share also covers the body's other joints.
        jointShare.ShrinkTo(jointShare.GetBytes() - held);
        return false;
    }
    jointSlots.emplace(id, slot);
    // Without its entry at the other end, a joint would outlive that end's controller.
    if (otherController != nullptr && !otherController->AddReferrer(this, id, joints[slot])) {
        // The record was just appended and is still the last, so taking it out moves no other and
        // no slot needs correcting.
        jointSlots.erase(id);
        joints.RemoveAt(slot);
        jointShare.ShrinkTo(jointShare.GetBytes() - held);
        return false;
    }
    // Counted only once nothing can fail any more, so the failure paths above have no count to
    // undo.
    ++jointsInAll;
    dirty |= kDirtyBuildJoints;
    return true;
}

// Takes out one record with its library joint, referrer entry, id and budget. The index has to be
// valid. The last record may move into this place, so pointers to either record are stale
// afterwards.
void DYNController::RemoveJointAt(u32 index)
{
    Joint& joint = joints[index];
    // Read now because the reference names a slot, not a joint: once the last record is copied in,
    // it would give another joint's type.
    const u64 held = GetHeldPerJoint(joint.type);
    if (joint.joint != nullptr)
        dJointDestroy(joint.joint);
    // Done while records and jointSlots still agree, because RemoveReferrer may look up another
    // joint of this same controller by id to correct its slot.
    if (DYNController* otherController = GetControllerOf(joint.other); otherController != nullptr)
        otherController->RemoveReferrer(joint.referrerSlot);
    jointSlots.erase(joint.id);
    // The last joint fills the hole, so that no removal moves the joints after it.
    const u32 last = joints.GetCount() - 1;
    if (index != last) {
        // Removing index 1 of four copies record 3 into slot 1, points that id at 1, then drops
        // slot 3.
        joints[index] = joints[last];
        jointSlots[joints[index].id] = index;
    }
    joints.RemoveAt(last);
    jointShare.ShrinkTo(jointShare.GetBytes() - held);
    CountJointsGone(1);
}

void DYNController::DestroyJoint(u32 id)
{
    // The slot is passed by value, so it outlives the map entry that RemoveJointAt erases. An
    // unknown id does nothing.
    if (const auto found = jointSlots.find(id); found != jointSlots.end())
        RemoveJointAt(found->second);
}

void DYNController::DestroyAllJoints()
{
    // The library's joints from the head of the body's list first: removals may have put a joint
    // made early at the end of the records, and the library walks the list to unlink each.
    while (ReleaseODEJointAtHead()) {
    }
    // From the end, so no record has to fill a hole. RemoveJointAt also destroys library joints
    // the first loop did not reach.
    while (joints.GetCount() > 0)
        RemoveJointAt(joints.GetCount() - 1);
}

const DYNController::Joint* DYNController::FindJoint(u32 id) const
{
    const auto found = jointSlots.find(id);
    return found != jointSlots.end() ? &joints[found->second] : nullptr;
}

DYNController::Joint* DYNController::JointById(u32 id)
{
    const auto found = jointSlots.find(id);
    return found != jointSlots.end() ? &joints[found->second] : nullptr;
}

// The type has to match because an index means different things by kind: 3 is the first float of a
// hinge's axis but a slider's low stop. A setter for the wrong kind therefore finds nothing and
// changes nothing.
DYNController::Joint* DYNController::FindJoint(u32 id, u8 type)
{
    Joint* joint = JointById(id);
    return joint != nullptr && joint->type == type ? joint : nullptr;
}

// Other ends ----------------------------------------------------------------------------------

bool DYNController::AddReferrer(DYNController* referrer, u32 jointId, Joint& joint)
{
    // The slot is written into the caller's record, so that record must be the stored one, not a
    // copy.
    const u32 slot = referrers.Add({referrer, jointId});
    if (slot == kInvalidIndex)
        return false;
    joint.referrerSlot = slot;
    return true;
}

// Afterwards the slot belongs to what was the last entry, if there was one beyond it, so a slot
// number must be read from its joint just before use and not kept.
void DYNController::RemoveReferrer(u32 slot)
{
    if (slot >= referrers.GetCount())
        return;
    const u32 last = referrers.GetCount() - 1;
    // The last entry fills the hole, and its joint learns where it went.
    if (slot != last) {
        referrers[slot] = referrers[last];
        const Referrer& moved = referrers[slot];
        if (Joint* joint = moved.controller->JointById(moved.jointId); joint != nullptr)
            joint->referrerSlot = slot;
    }
    referrers.RemoveAt(last);
}

// Destroys the newest joint in the body's list if this controller built it, and says whether it
// did. The record stays, without a library joint. The build bit is left to the caller, since
// DestroyAllJoints is about to drop the records anyway.
bool DYNController::ReleaseODEJointAtHead()
{
    dJointID head = body != nullptr ? dBodyGetJoint(body, 0) : nullptr;
    // BuildJoint attaches the owner's body first, so a different body at index 0 means another
    // controller's joint.
    if (head == nullptr || dJointGetBody(head, 0) != body)
        return false;
    Joint* joint = JointById(static_cast<u32>(reinterpret_cast<uintptr_t>(dJointGetData(head))));
    // The id alone proves nothing, as the head may be a joint with other user data; the record has
    // to point back to this very joint.
    if (joint == nullptr || joint->joint != head)
        return false;
    dJointDestroy(head);
    joint->joint = nullptr;
    joint->changed = 1;
    return true;
}

void DYNController::ReleaseODEJoints()
{
    // Newest first: the library unlinks a joint by walking its bodies' lists from the newest, so
    // the first built, first destroyed, walked every list whole. The head of the body's list is
    // taken while it is one of this body's joints, then the rest from the last record (a joint
    // behind another body's joint in the list, or one whose record a removal moved).
    while (ReleaseODEJointAtHead()) {
    }
    for (u32 i = joints.GetCount(); i-- > 0;) {
        Joint& joint = joints[i];
        if (joint.joint != nullptr) {
            dJointDestroy(joint.joint);
            joint.joint = nullptr;
        }
        // Marked even if nothing was built, so that all parameters are sent again to the new
        // joint.
        joint.changed = 1;
    }
    if (joints.GetCount() > 0)
        dirty |= kDirtyBuildJoints;
}

void DYNController::OnOtherBodyChanged(u32 jointId)
{
    Joint* joint = JointById(jointId);
    if (joint == nullptr)
        return;
    // A joint may be standing here against the world because the other end had no body; it too is
    // destroyed, so that the rebuild can attach it to the new one.
    if (joint->joint != nullptr) {
        dJointDestroy(joint->joint);
        joint->joint = nullptr;
    }
    joint->changed = 1;
    dirty |= kDirtyBuildJoints;
}

void DYNController::TellReferrersBodyChanged()
{
    // The call changes the other controller's record and leaves this list alone, so the loop is
    // not disturbed.
    for (const Referrer& referrer : referrers)
        referrer.controller->OnOtherBodyChanged(referrer.jointId);
}

void DYNController::ReleaseReferrersODEJoints()
{
    // Newest first, as the body's list holds them: each is unlinked at the head of this body's
    // list (and of its owner's, when the owner built its joints in one go). In the referrers'
    // order, 60,000 joints between two bodies walked the lists 60,000 times at the game's end.
    // A joint that is not a referrer's, or one whose owner cannot be found, ends the pass; the
    // referrers' entries release what is left.
    while (dJointID head = body != nullptr ? dBodyGetJoint(body, 0) : nullptr) {
        dxBody* ownerBody = dJointGetBody(head, 0);
        if (ownerBody == nullptr || ownerBody == body)
            return;
        // Relies on the user data of a body being its DYNController.
        auto* owner = static_cast<DYNController*>(dBodyGetData(ownerBody));
        Joint* joint = owner != nullptr
                           ? owner->JointById(static_cast<u32>(reinterpret_cast<uintptr_t>(dJointGetData(head))))
                           : nullptr;
        if (joint == nullptr || joint->joint != head)
            return;
        dJointDestroy(head);
        joint->joint = nullptr;
        joint->changed = 1;
        // The joint belongs to another controller, so the build bit goes on that one, not on this.
        owner->dirty |= kDirtyBuildJoints;
    }
}

// Unlike a lost body, a dying controller takes the records with it. Its owner must still be
// readable, as joints are matched by that object.
void DYNController::OnOtherControllerDestroyed(DYNController* dying)
{
    // One pass over this controller's joints, whatever the number that name the dying one: the
    // joints left keep their order, and those after the first removed learn their new slots.
    const Object* other = dying->GetOwner();
    std::vector<bool> gone(joints.GetCount(), false);
    u32 removed = 0;
    u64 held = 0;
    u32 first = 0;
    for (u32 i = joints.GetCount(); i-- > 0;) {
        Joint& joint = joints[i];
        if (joint.other != other)
            continue;
        if (joint.joint != nullptr) {
            dJointDestroy(joint.joint);
            joint.joint = nullptr;
        }
        // RemoveReferrer may rewrite the slot of a joint this loop has yet to visit, so each slot
        // is read only at its turn. Records stay in place until the loop ends, which keeps those
        // lookups by id correct.
        dying->RemoveReferrer(joint.referrerSlot);
        jointSlots.erase(joint.id);
        gone[i] = true;
        // The walk goes downward, so this ends as the lowest index removed. With five joints and 1
        // and 3 gone, first is 1: records 2 and 4 move to slots 1 and 2, and slot 0 needs no
        // change.
        first = i;
        ++removed;
        held += GetHeldPerJoint(joint.type);
    }
    if (removed > 0) {
        joints.RemoveFlagged(gone);
        for (u32 i = first; i < joints.GetCount(); ++i)
            jointSlots.find(joints[i].id)->second = i;
        jointShare.ShrinkTo(jointShare.GetBytes() - held);
        CountJointsGone(removed);
    }
}

// Setters ---------------------------------------------------------------------------------------

void DYNController::SetJointValue(u32 id, u8 type, u32 index, f32 value)
{
    // Only recorded here; PushJointParameters sends it once the joint is built. An unknown id or
    // another kind is ignored.
    if (Joint* joint = FindJoint(id, type); joint != nullptr) {
        joint->parameters[index] = value;
        joint->changed = 1;
    }
}

// An angle of 4.0 is stored as 3.1415927. Since the result is always within half a turn, the
// infinite stops a joint starts with cannot be put back through this.
void DYNController::SetJointAngle(u32 id, u8 type, u32 index, f32 value)
{
    SetJointValue(id, type, index, std::clamp(value, -kStopLimit, kStopLimit));
}

void DYNController::SetJointUnit(u32 id, u8 type, u32 index, f32 value)
{
    SetJointValue(id, type, index, std::clamp(value, 0.0f, 1.0f));
}

void DYNController::SetJointVector(u32 id, u8 type, u32 index, const Vector3& value)
{
    // The vector is kept as given, without normalizing, and BuildJoint reads it as being in the
    // owner's frame.
    if (Joint* joint = FindJoint(id, type); joint != nullptr) {
        joint->SetVector(index, value);
        joint->changed = 1;
    }
}

void DYNController::SetHinge2JointAxis2MotorAcceleration(u32 id, f32 v)
{
    SetJointValue(id, kJointHinge2, P::kHinge2MotorForce, std::max(0.0f, v));
}

// Building --------------------------------------------------------------------------------------

bool DYNController::BuildJoint(u32 id, Joint& joint, dxWorld* world)
{
    // Needs this controller's body, which BuildJoints checks. The other body is also null when it
    // lies in another world.
    dxBody* otherBody = nullptr;
    if (joint.other != nullptr) {
        otherBody = GetBodyOf(joint.other);
        // The library stores anchors and axes relative to the bodies' present placement, so the
        // other body is first moved to where its object stands.
        if (otherBody != nullptr)
            GetControllerOf(joint.other)->PushObjectTransform();
    }
    // The library cannot hold a hinge2 by one body: it waits for the other end's body. Other
    // kinds whose other end has no body hold against the world until that body exists.
    if (joint.type == kJointHinge2 && otherBody == nullptr)
        return false;
    dJointID created = nullptr;
    switch (joint.type) {
    // No joint group is given, so each joint is destroyed singly with dJointDestroy.
    case kJointBall: created = dJointCreateBall(world, nullptr); break;
    case kJointHinge: created = dJointCreateHinge(world, nullptr); break;
    case kJointHinge2: created = dJointCreateHinge2(world, nullptr); break;
    case kJointSlider: created = dJointCreateSlider(world, nullptr); break;
    case kJointUniversal: created = dJointCreateUniversal(world, nullptr); break;
    default: return false;
    }
    if (created == nullptr)
        return false;
    // The id finds the record again from the library's joint (ReleaseReferrersODEJoints).
    dJointSetData(created, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
    const Object* owner = GetOwner();
    // For a slider these three floats are its axis, so the result has no meaning there and that
    // case does not use it.
    const Vector3 anchor = ToGlobalPoint(owner, joint.GetVector(P::kAnchor));
    // Attached before anchors and axes are set, since the library converts those into the frames
    // of the attached bodies. This body goes first, which the release functions rely on to tell
    // whose joint it is.
    dJointAttach(created, body, otherBody);
    switch (joint.type) {
    case kJointBall: dJointSetBallAnchor(created, anchor.x, anchor.y, anchor.z); break;
    case kJointHinge: {
        const Vector3 axis = ToGlobalDirection(owner, joint.GetVector(P::kHingeAxis));
        dJointSetHingeAnchor(created, anchor.x, anchor.y, anchor.z);
        dJointSetHingeAxis(created, axis.x, axis.y, axis.z);
        break;
    }
    case kJointHinge2: {
        const Vector3 axis1 = ToGlobalDirection(owner, joint.GetVector(P::kHinge2Axis1));
        const Vector3 axis2 = ToGlobalDirection(owner, joint.GetVector(P::kHinge2Axis2));
        dJointSetHinge2Anchor(created, anchor.x, anchor.y, anchor.z);
        const dReal steering[3] = {axis1.x, axis1.y, axis1.z};
        const dReal wheel[3] = {axis2.x, axis2.y, axis2.z};
        dJointSetHinge2Axes(created, steering, wheel);
        // Finite rotation keeps a fast spinning wheel accurate; RefreshWheelAxes supplies the axis
        // it works about. The other body cannot be null here, as a hinge2 without one returned
        // earlier.
        dBodySetFiniteRotationMode(otherBody, 1);
        break;
    }
    case kJointSlider: {
        const Vector3 axis = ToGlobalDirection(owner, joint.GetVector(P::kSliderAxis));
        dJointSetSliderAxis(created, axis.x, axis.y, axis.z);
        break;
    }
    case kJointUniversal: {
        const Vector3 axis1 = ToGlobalDirection(owner, joint.GetVector(P::kUniversalAxis1));
        const Vector3 axis2 = ToGlobalDirection(owner, joint.GetVector(P::kUniversalAxis2));
        dJointSetUniversalAnchor(created, anchor.x, anchor.y, anchor.z);
        dJointSetUniversalAxis1(created, axis1.x, axis1.y, axis1.z);
        dJointSetUniversalAxis2(created, axis2.x, axis2.y, axis2.z);
        break;
    }
    default: break;
    }
    joint.joint = created;
    // A new library joint has default parameters, so the record's own must be sent.
    joint.changed = 1;
    return true;
}

// Returns true if at least one joint was made. Joints already built are passed over, so one new
// joint does not rebuild the rest.
bool DYNController::BuildJoints(dxWorld* world, dxSpace* /*space*/)
{
    if ((dirty & kDirtyBuildJoints) == 0)
        return false;
    bool any = false;
    if (body != nullptr) {
        PushObjectTransform();
        for (Joint& joint : joints) {
            if (joint.joint == nullptr && BuildJoint(joint.id, joint, world))
                any = true;
        }
    }
    // Cleared even if a hinge2 is still waiting: OnOtherBodyChanged sets it again when the other
    // end's body changes.
    dirty &= ~kDirtyBuildJoints;
    return any;
}

// Parameters ------------------------------------------------------------------------------------

void DYNController::PushJointParameters(const Joint& joint)
{
    dJointID j = joint.joint;
    const f32* p = joint.parameters;
    switch (joint.type) {
    case kJointHinge:
        // The low stop goes before and after the high stop so that any new pair is taken.
        dJointSetHingeParam(j, dParamLoStop, p[P::kHingeLoStop]);
        // Going from 0..0.5 to 1..2, a low stop of 1 may be refused while the high one is 0.5, and
        // the second call sets it. Going back down, the first call lowers the low stop so that 0.5
        // is accepted.
        dJointSetHingeParam(j, dParamHiStop, p[P::kHingeHiStop]);
        dJointSetHingeParam(j, dParamLoStop, p[P::kHingeLoStop]);
        dJointSetHingeParam(j, dParamStopERP, p[P::kHingeStopERP]);
        dJointSetHingeParam(j, dParamStopCFM, p[P::kHingeStopCFM]);
        break;
    case kJointHinge2:
        dJointSetHinge2Param(j, dParamLoStop, p[P::kHinge2LoStop]);
        dJointSetHinge2Param(j, dParamHiStop, p[P::kHinge2HiStop]);
        dJointSetHinge2Param(j, dParamLoStop, p[P::kHinge2LoStop]);
        dJointSetHinge2Param(j, dParamStopERP, p[P::kHinge2StopERP]);
        dJointSetHinge2Param(j, dParamStopCFM, p[P::kHinge2StopCFM]);
        dJointSetHinge2Param(j, dParamSuspensionERP, p[P::kHinge2SuspensionERP]);
        dJointSetHinge2Param(j, dParamSuspensionCFM, p[P::kHinge2SuspensionCFM]);
        // The motor drives the second axis, the wheel's spin, while the stops above limit the
        // first, the steering.
        dJointSetHinge2Param(j, dParamVel2, p[P::kHinge2MotorSpeed]);
        dJointSetHinge2Param(j, dParamFMax2, p[P::kHinge2MotorForce]);
        break;
    case kJointSlider:
        dJointSetSliderParam(j, dParamLoStop, p[P::kSliderLoStop]);
        dJointSetSliderParam(j, dParamHiStop, p[P::kSliderHiStop]);
        dJointSetSliderParam(j, dParamLoStop, p[P::kSliderLoStop]);
        dJointSetSliderParam(j, dParamStopERP, p[P::kSliderStopERP]);
        dJointSetSliderParam(j, dParamStopCFM, p[P::kSliderStopCFM]);
        dJointSetSliderParam(j, dParamBounce, p[P::kSliderBounce]);
        break;
    case kJointUniversal:
        dJointSetUniversalParam(j, dParamLoStop, p[P::kUniversalLoStop1]);
        dJointSetUniversalParam(j, dParamHiStop, p[P::kUniversalHiStop1]);
        dJointSetUniversalParam(j, dParamLoStop, p[P::kUniversalLoStop1]);
        dJointSetUniversalParam(j, dParamStopERP, p[P::kUniversalStopERP1]);
        dJointSetUniversalParam(j, dParamStopCFM, p[P::kUniversalStopCFM1]);
        // The second axis has its own stops, sent in the same low, high, low order.
        dJointSetUniversalParam(j, dParamLoStop2, p[P::kUniversalLoStop2]);
        dJointSetUniversalParam(j, dParamHiStop2, p[P::kUniversalHiStop2]);
        dJointSetUniversalParam(j, dParamLoStop2, p[P::kUniversalLoStop2]);
        dJointSetUniversalParam(j, dParamStopERP2, p[P::kUniversalStopERP2]);
        dJointSetUniversalParam(j, dParamStopCFM2, p[P::kUniversalStopCFM2]);
        break;
    // A ball joint ends here: its record holds only an anchor, which was set when it was built.
    default: break;
    }
}

void DYNController::PushJointParameters()
{
    for (u32 i = 0; i < joints.GetCount(); ++i) {
        Joint& joint = joints[i];
        // A joint not yet built keeps its mark, so its parameters go out at the first push after
        // it exists.
        if (joint.joint == nullptr || joint.changed == 0)
            continue;
        PushJointParameters(joint);
        joint.changed = 0;
    }
}

void DYNController::RefreshWheelAxes()
{
    for (u32 i = 0; i < joints.GetCount(); ++i) {
        const Joint& joint = joints[i];
        if (joint.type != kJointHinge2 || joint.joint == nullptr)
            continue;
        // The wheel's axis turns with steering and with the vehicle, so the axis given to its body
        // holds only for the present placement and has to be read again from the joint as they
        // move.
        if (dxBody* wheel = GetBodyOf(joint.other); wheel != nullptr) {
            dVector3 axis;
            dJointGetHinge2Axis2(joint.joint, axis);
            dBodySetFiniteRotationAxis(wheel, axis[0], axis[1], axis[2]);
        }
    }
}

} // namespace Corvane::EngineCore
