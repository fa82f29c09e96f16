/*
 * Exposes an object's dynamics controller to scripts: bodies, their settings, motion and joints. A
 * call resolves the object handle in argument 1, takes the DYNController from that object and
 * passes the other arguments on, often through shared helpers given a member pointer or a lambda.
 * Without a controller, setters do nothing and getters push defaults. The body creators can make a
 * controller, and DestroyBody removes it whole, so settings and joints need a creator to have run
 * first. Forces, torques, impulses and velocities are turned into world axes, joint anchors and
 * axes into the object's local axes.
 */
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Crc32.h"

namespace Corvane::EngineCore {

namespace DynamicsAPIDetail {

CORVANE_SCRIPT_PACKAGE_TABLES(dynamics, CORVANE_SCRIPT_PACKAGE_DYNAMICS)

constexpr f32 kDegreesToRadians = 0.017453292f;
// Space numbers as scripts pass them, with 0 for world. Numbers outside 0 to 2 depend on the
// helper: the direction helpers leave the vector in world axes, while SetJointVector takes it as
// already local. A space of 7 thus means world to AddForce and local to SetHingeJointAxis.
constexpr u32 kSpaceParent = 1;
constexpr u32 kSpaceLocal = 2;

// Object parameters take object handles only: another kind's target is never read as an object.
Object* ObjectAt(const ScriptFrame& frame, u32 position) { return ScriptWorldArguments::ReadObject(frame, position); }

// The flag test must come before the cast, since static_cast does not check what the controller
// slot holds. A null object is accepted and gives null, so the result of ObjectAt can be passed
// straight in; a non-null result in turn proves that the object is non-null.
DYNController* ControllerOf(const Object* object)
{
    if (object == nullptr || !object->HasFlags(ObjectControllerType::kDynamics))
        return nullptr;
    return static_cast<DYNController*>(object->GetController(ObjectControllerType::kIndexDynamics));
}

DYNController* Controller(const ScriptFrame& frame) { return ControllerOf(ObjectAt(frame, 1)); }

// Uses three argument positions in a row: a vector that starts at 2 takes 2, 3 and 4, so the next
// argument is at 5.
Vector3 ReadVector(const ScriptFrame& frame, u32 first)
{
    const f32 x = frame.ReadNumber(first);
    const f32 y = frame.ReadNumber(first + 1);
    const f32 z = frame.ReadNumber(first + 2);
    return {x, y, z};
}

// Pushes three results; functions that end with it must return 3 to match.
void PushVector(ScriptFrame& frame, const Vector3& v)
{
    frame.PushNumber(v.x);
    frame.PushNumber(v.y);
    frame.PushNumber(v.z);
}

// Truncation toward zero to a signed 32-bit integer: NaN gives 0, the range's ends saturate.
i32 ReadSigned(const ScriptFrame& frame, u32 position)
{
    const f32 value = frame.ReadNumber(position);
    // NaN is the one value that differs from itself. It would fail both range tests below and
    // reach the cast, whose result is undefined for it.
    if (!(value == value))
        return 0;
    // As f32 this limit is 2147483648, because 2147483647 has no exact f32 form. The largest f32
    // below it is 2147483520, so whatever passes this test fits the cast.
    if (value >= 2147483647.0f)
        return 2147483647;
    // The minimum is written as a subtraction because 2147483648 does not fit a 32-bit int before
    // the minus sign is applied.
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<i32>(value);
}

// A direction given in a space, turned into world axes (rotation and shear, never translation or scale).
Vector3 DirectionToWorld(const Object& object, Vector3 v, u32 space)
{
    // Parent axes of an object without a parent are the world's, so the vector is returned
    // unchanged in that case. The braces keep the else below attached to the space test and not to
    // the parent test.
    if (space == kSpaceParent) {
        if (const Object* parent = object.GetParent(); parent != nullptr)
            parent->GetTransform().LocalToGlobal(v, false, true, false, true);
    } else if (space == kSpaceLocal) {
        object.GetTransform().LocalToGlobal(v, false, true, false, true);
    }
    return v;
}

// A world-axes vector turned into the requested axes (rotation only).
Vector3 DirectionFromWorld(const Object& object, Vector3 v, u32 space)
{
    // Asked of the object's own transform, so no parent lookup is needed here, unlike in
    // DirectionToWorld.
    if (space == kSpaceParent)
        object.GetTransform().GlobalToParent(v, false, true, false);
    else if (space == kSpaceLocal)
        object.GetTransform().GlobalToLocal(v, false, true, false);
    return v;
}

// The add and set functions: hObject, x, y, z, kSpace, the vector in world axes.
template <typename Apply>
int WithWorldVector(ScriptFrame& frame, Apply apply)
{
    // Both pointers are kept because the object's transform is needed as well as its controller.
    // The controller test below also covers a null object, so dereferencing the object later needs
    // no test of its own.
    Object* object = ObjectAt(frame, 1);
    DYNController* controller = ControllerOf(object);
    if (controller == nullptr)
        return 0;
    const Vector3 v = ReadVector(frame, 2);
    // Argument 5 is the space. For an unsheared object whose local Z points along world X, the
    // vector (0, 0, 10) in local space reaches the controller as (10, 0, 0).
    apply(*controller, DirectionToWorld(*object, v, frame.ReadIndex(5)));
    return 0;
}

// Takes the controller's vector as world axes and turns it into the space named by argument 2.
// Without a controller it still pushes three zeros, so a script that unpacks three values gets
// numbers.
int PushVelocity(ScriptFrame& frame, const Vector3& (DYNController::*velocity)() const)
{
    Object* object = ObjectAt(frame, 1);
    DYNController* controller = ControllerOf(object);
    if (controller == nullptr) {
        PushVector(frame, Vector3());
        return 3;
    }
    PushVector(frame, DirectionFromWorld(*object, (controller->*velocity)(), frame.ReadIndex(2)));
    return 3;
}

// The member pointer names the setter to run on argument 2. Nothing is pushed, so a script gets no
// sign that the object had no controller.
int SetNumber(ScriptFrame& frame, void (DYNController::*set)(f32))
{
    if (DYNController* controller = Controller(frame))
        (controller->*set)(frame.ReadNumber(2));
    return 0;
}

int SetBoolean(ScriptFrame& frame, void (DYNController::*set)(bool))
{
    if (DYNController* controller = Controller(frame))
        (controller->*set)(frame.ReadBoolean(2));
    return 0;
}

// The empty argument is what a script reads when there is no controller. It is 0 for plain
// quantities, but the two speed limits pass other values.
int PushNumber(ScriptFrame& frame, f32 (DYNController::*get)() const, f32 empty)
{
    const DYNController* controller = Controller(frame);
    frame.PushNumber(controller != nullptr ? (controller->*get)() : empty);
    return 1;
}

// Used for vectors that are pushed as stored, with no space argument; PushVelocity is the variant
// that converts.
int PushVectorOf(ScriptFrame& frame, const Vector3& (DYNController::*get)() const)
{
    const DYNController* controller = Controller(frame);
    PushVector(frame, controller != nullptr ? (controller->*get)() : Vector3());
    return 3;
}

// The creators' controller, made when missing; null (and the object untouched) when it cannot be.
DYNController* ControllerForCreation(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // An existing controller is reused, so a creator called a second time works on the same
    // controller and does not make another.
    if (DYNController* controller = ControllerOf(object))
        return controller;
    // CreateDYNController reports success as a boolean, so the pointer is fetched again through
    // ControllerOf.
    return object->CreateDYNController() ? ControllerOf(object) : nullptr;
}

// The body creators: the body is made on the object's controller (made when missing); false,
// and the object as it was, when either cannot be made (the body's bytes do not fit the budget).
template <typename Make>
int CreateBody(ScriptFrame& frame, Object* object, Make make)
{
    // Must be sampled before ControllerForCreation runs; afterwards a controller made by this call
    // looks the same as one that was there before.
    const bool hadController = ControllerOf(object) != nullptr;
    DYNController* controller = ControllerForCreation(object);
    // The && keeps make from running on a null controller.
    const bool made = controller != nullptr && make(*controller);
    // Rolls back a controller made by this call alone. If an object had none and its box body
    // fails, the new controller is destroyed and false is pushed; if it had one already, that
    // controller stays although the body failed.
    if (!made && controller != nullptr && !hadController)
        object->DestroyDYNController();
    frame.PushBoolean(made);
    return 1;
}

// The run parameter is a plain function pointer, so the lambdas passed here cannot capture and
// read their arguments from the frame they are given. No controller is made: without one, run is
// skipped and false is pushed.
int PushResult(ScriptFrame& frame, bool (*run)(DYNController&, const ScriptFrame&))
{
    DYNController* controller = Controller(frame);
    frame.PushBoolean(controller != nullptr && run(*controller, frame));
    return 1;
}

// The collision bit sets are 16 bits wide; a bit number counts by its low 5 bits.
bool BitOf(u16 bits, u32 bit) { return ((u32(bits) >> (bit & 31u)) & 1u) != 0; }

// A contact of the last collision, null past their count.
const DYNController::Contact* ContactAt(const ScriptFrame& frame)
{
    const DYNController* controller = Controller(frame);
    if (controller == nullptr)
        return nullptr;
    const u32 index = frame.ReadIndex(2);
    // Numbers start at 0: with three contacts, 0 to 2 give a contact and 3 gives null. The pointer
    // leads to the controller's own contact, so it is meant for use within the call and not for
    // keeping.
    return index < controller->GetLastCollisionContactCount() ? &controller->GetLastCollisionContactAt(index) : nullptr;
}

// Joints are named by the CRC-32 of their name's text: a number by its text, no text as the empty name.
u32 JointID(const ScriptFrame& frame, u32 position)
{
    u32 length = 0;
    const char* text = frame.ReadString(position, length);
    // The id is a joint's only link to a script, as no joint handle is pushed. Equal text gives an
    // equal id, so setters and DestroyJoint must repeat the name used at creation exactly.
    return text != nullptr ? Crc32::Compute(length, text, 0) : 0;
}

using JointCreate = bool (DYNController::*)(u32, Object*);

// The joint is made on the first object's controller, with the other object in argument 2 and the
// name in argument 3. When otherNeedsController is false, other may reach the controller as null
// or without a controller of its own; when it is true, both cases end in false before create is
// called.
int CreateJoint(ScriptFrame& frame, JointCreate create, bool otherNeedsController)
{
    DYNController* controller = Controller(frame);
    Object* other = ObjectAt(frame, 2);
    const u32 id = JointID(frame, 3);
    if (controller == nullptr || (otherNeedsController && ControllerOf(other) == nullptr)) {
        frame.PushBoolean(false);
        return 1;
    }
    frame.PushBoolean((controller->*create)(id, other));
    return 1;
}

using JointValue = void (DYNController::*)(u32, f32);
using JointVector = void (DYNController::*)(u32, const Vector3&);

// Takes the joint name in argument 2 and the value in argument 3. The factor converts units on the
// way: with kDegreesToRadians, 90 becomes about 1.5708, and with 1 the value passes unchanged.
int SetJointValue(ScriptFrame& frame, JointValue set, f32 factor)
{
    if (DYNController* controller = Controller(frame)) {
        const u32 id = JointID(frame, 2);
        (controller->*set)(id, frame.ReadNumber(3) * factor);
    }
    return 0;
}

// Anchors are points (translation and rotation), axes directions (rotation); scale never applies.
int SetJointVector(ScriptFrame& frame, JointVector set, bool point)
{
    Object* object = ObjectAt(frame, 1);
    DYNController* controller = ControllerOf(object);
    if (controller == nullptr)
        return 0;
    // Argument order is handle, name, vector at 3 to 5, space at 6.
    Vector3 v = ReadVector(frame, 3);
    const u32 space = frame.ReadIndex(6);
    // The controller receives the vector in the object's local space, so world and parent vectors
    // are converted and others pass as given. For an unrotated object at (10, 0, 0), a world
    // anchor of (12, 0, 0) becomes (2, 0, 0), while an axis of (0, 1, 0) is left alone because
    // point is false and the translation is not applied.
    if (space == 0)
        object->GetTransform().GlobalToLocal(v, point, true, false);
    else if (space == kSpaceParent)
        object->GetTransform().ParentToLocal(v, point, true, false);
    (controller->*set)(JointID(frame, 2), v);
    return 0;
}

} // namespace DynamicsAPIDetail

using namespace DynamicsAPIDetail;

AIScriptAPI_Dynamics::AIScriptAPI_Dynamics() : ScriptTablePackage("dynamics", DynamicsAPIDetail::dynamicsRows) {}

AIScriptAPI_Dynamics& AIScriptAPI_Dynamics::GetInstance()
{
    // Created on first use and shared by later calls, which keeps it independent of static
    // initialisation order.
    static AIScriptAPI_Dynamics package;
    return package;
}

// Bodies ----------------------------------------------------------------------------------------

int AIScriptAPI_Dynamics::GetBodyType(ScriptFrame& frame)
{
    // A controller whose type is kBodyNone reads like no controller at all: nil and not a number.
    const DYNController* controller = Controller(frame);
    if (controller == nullptr || controller->GetBodyType() == DYNController::kBodyNone)
        frame.PushNil();
    else
        frame.PushNumber(controller->GetBodyType());
    return 1;
}

int AIScriptAPI_Dynamics::CreateSphereBody(ScriptFrame& frame)
{
    // The radius is captured by reference, which holds because CreateBody runs the lambda before
    // this function returns.
    const f32 radius = frame.ReadNumber(2);
    return CreateBody(frame, ObjectAt(frame, 1), [&](DYNController& c) { return c.CreateSphereBody(radius); });
}

int AIScriptAPI_Dynamics::CreateBoxBody(ScriptFrame& frame)
{
    const Vector3 size = ReadVector(frame, 2);
    return CreateBody(frame, ObjectAt(frame, 1), [&](DYNController& c) { return c.CreateBoxBody(size); });
}

int AIScriptAPI_Dynamics::CreateCapsuleBody(ScriptFrame& frame)
{
    const f32 radius = frame.ReadNumber(2);
    const f32 length = frame.ReadNumber(3);
    // Read as signed and then cast, because converting a negative float directly to unsigned is
    // undefined. An axis of -1 reaches the controller as 4294967295 and is not clamped to 0.
    const i32 axis = ReadSigned(frame, 4);
    return CreateBody(frame, ObjectAt(frame, 1),
                      [&](DYNController& c) { return c.CreateCapsuleBody(radius, length, static_cast<u32>(axis)); });
}

int AIScriptAPI_Dynamics::CreateCompositeBody(ScriptFrame& frame)
{
    // The geometry and finalize functions below go through PushResult, which makes no controller.
    // On an object without one they push false until a creator such as this has run.
    return CreateBody(frame, ObjectAt(frame, 1), [](DYNController& c) { return c.CreateCompositeBody(); });
}

int AIScriptAPI_Dynamics::AddCompositeBodySphereGeometry(ScriptFrame& frame)
{
    return PushResult(frame, [](DYNController& c, const ScriptFrame& f) {
        // Scripts give the radius first and the vector at 3 to 5, while the controller takes the
        // vector first.
        const f32 radius = f.ReadNumber(2);
        return c.AddCompositeBodySphereGeometry(ReadVector(f, 3), radius);
    });
}

int AIScriptAPI_Dynamics::AddCompositeBodyBoxGeometry(ScriptFrame& frame)
{
    return PushResult(frame, [](DYNController& c, const ScriptFrame& f) {
        // Two vectors follow the handle: size at 2 to 4, then the geometry's vector at 5 to 7.
        const Vector3 size = ReadVector(f, 2);
        return c.AddCompositeBodyBoxGeometry(ReadVector(f, 5), size);
    });
}

int AIScriptAPI_Dynamics::AddCompositeBodyCapsuleGeometry(ScriptFrame& frame)
{
    return PushResult(frame, [](DYNController& c, const ScriptFrame& f) {
        // Three scalars come before the vector here, which moves it to 5 to 7. The axis gets the
        // same signed reading as in CreateCapsuleBody.
        const f32 radius = f.ReadNumber(2);
        const f32 length = f.ReadNumber(3);
        const i32 axis = ReadSigned(f, 4);
        return c.AddCompositeBodyCapsuleGeometry(ReadVector(f, 5), radius, length, static_cast<u32>(axis));
    });
}

int AIScriptAPI_Dynamics::FinalizeCompositeBody(ScriptFrame& frame)
{
    return PushResult(frame, [](DYNController& c, const ScriptFrame&) { return c.FinalizeCompositeBody(); });
}

int AIScriptAPI_Dynamics::DestroyBody(ScriptFrame& frame)
{
    // Destroys the whole controller and not just a body within it. Afterwards the getters return
    // their no-controller defaults, such as 0 for mass and true for IsIdle, and a creator has to
    // run before settings take effect again.
    Object* object = ObjectAt(frame, 1);
    if (ControllerOf(object) != nullptr)
        object->DestroyDYNController();
    return 0;
}

int AIScriptAPI_Dynamics::SetOffset(ScriptFrame& frame)
{
    // There is no space argument: the three numbers go to the controller as read.
    if (DYNController* controller = Controller(frame))
        controller->SetOffset(ReadVector(frame, 2));
    return 0;
}

int AIScriptAPI_Dynamics::GetOffset(ScriptFrame& frame) { return PushVectorOf(frame, &DYNController::GetOffset); }

// Body settings ---------------------------------------------------------------------------------

int AIScriptAPI_Dynamics::SetMass(ScriptFrame& frame) { return SetNumber(frame, &DYNController::SetMass); }
// A result of 0 can also mean that the object has no controller; GetBodyType, which pushes nil in
// that case, is the clearer test.
int AIScriptAPI_Dynamics::GetMass(ScriptFrame& frame) { return PushNumber(frame, &DYNController::GetMass, 0.0f); }
int AIScriptAPI_Dynamics::SetKinematic(ScriptFrame& frame) { return SetBoolean(frame, &DYNController::SetKinematic); }

int AIScriptAPI_Dynamics::IsKinematic(ScriptFrame& frame)
{
    const DYNController* controller = Controller(frame);
    // Reads false without a controller, the opposite of IsIdle's default.
    frame.PushBoolean(controller != nullptr && controller->HasOption(DYNController::kOptionKinematic));
    return 1;
}

int AIScriptAPI_Dynamics::SetFriction(ScriptFrame& frame) { return SetNumber(frame, &DYNController::SetFriction); }
int AIScriptAPI_Dynamics::GetFriction(ScriptFrame& frame) { return PushNumber(frame, &DYNController::GetFriction, 0.0f); }
int AIScriptAPI_Dynamics::SetBounce(ScriptFrame& frame) { return SetNumber(frame, &DYNController::SetBounce); }
int AIScriptAPI_Dynamics::GetBounce(ScriptFrame& frame) { return PushNumber(frame, &DYNController::GetBounce, 0.0f); }
int AIScriptAPI_Dynamics::SetBounceThreshold(ScriptFrame& frame) { return SetNumber(frame, &DYNController::SetBounceThreshold); }

int AIScriptAPI_Dynamics::GetBounceThreshold(ScriptFrame& frame)
{
    return PushNumber(frame, &DYNController::GetBounceThreshold, 0.0f);
}

int AIScriptAPI_Dynamics::SetSoftness(ScriptFrame& frame) { return SetNumber(frame, &DYNController::SetSoftness); }
int AIScriptAPI_Dynamics::GetSoftness(ScriptFrame& frame) { return PushNumber(frame, &DYNController::GetSoftness, 0.0f); }

// The deprecated centre-of-gravity pair does nothing and reads the origin.
int AIScriptAPI_Dynamics::SetCenterOfGravityOffset(ScriptFrame&) { return 0; }

int AIScriptAPI_Dynamics::GetCenterOfGravityOffset(ScriptFrame& frame)
{
    PushVector(frame, Vector3());
    return 3;
}

int AIScriptAPI_Dynamics::EnableDynamics(ScriptFrame& frame) { return SetBoolean(frame, &DYNController::EnableDynamics); }
int AIScriptAPI_Dynamics::EnableCollisions(ScriptFrame& frame) { return SetBoolean(frame, &DYNController::EnableCollisions); }
int AIScriptAPI_Dynamics::EnableRotations(ScriptFrame& frame) { return SetBoolean(frame, &DYNController::EnableRotations); }
int AIScriptAPI_Dynamics::EnableGuardBox(ScriptFrame& frame) { return SetBoolean(frame, &DYNController::EnableGuardBox); }
int AIScriptAPI_Dynamics::EnableGravity(ScriptFrame& frame) { return SetBoolean(frame, &DYNController::EnableGravity); }
int AIScriptAPI_Dynamics::EnableAutoIdle(ScriptFrame& frame) { return SetBoolean(frame, &DYNController::EnableAutoIdle); }

int AIScriptAPI_Dynamics::SetCollisionCategoryBit(ScriptFrame& frame)
{
    if (DYNController* controller = Controller(frame)) {
        const u32 bit = frame.ReadIndex(2);
        // The number is reduced to 0 to 31 before the controller sees it, the same reduction BitOf
        // makes when reading, so 33 addresses bit 1 in both directions.
        controller->SetCollisionCategoryBit(bit & 31u, frame.ReadBoolean(3));
    }
    return 0;
}

int AIScriptAPI_Dynamics::GetCollisionCategoryBit(ScriptFrame& frame)
{
    const DYNController* controller = Controller(frame);
    // The 16 bits are widened with zeros before the shift, so numbers 16 to 31 read as false.
    frame.PushBoolean(controller != nullptr && BitOf(controller->GetCollisionCategoryBits(), frame.ReadIndex(2)));
    return 1;
}

int AIScriptAPI_Dynamics::SetCollisionMaskBit(ScriptFrame& frame)
{
    if (DYNController* controller = Controller(frame)) {
        const u32 bit = frame.ReadIndex(2);
        // Same numbering as the category bits, applied to the separate mask set.
        controller->SetCollisionMaskBit(bit & 31u, frame.ReadBoolean(3));
    }
    return 0;
}

int AIScriptAPI_Dynamics::GetCollisionMaskBit(ScriptFrame& frame)
{
    const DYNController* controller = Controller(frame);
    frame.PushBoolean(controller != nullptr && BitOf(controller->GetCollisionMaskBits(), frame.ReadIndex(2)));
    return 1;
}

int AIScriptAPI_Dynamics::SetAutoIdleLinearThreshold(ScriptFrame& frame)
{
    return SetNumber(frame, &DYNController::SetAutoIdleLinearThreshold);
}

int AIScriptAPI_Dynamics::SetAutoIdleAngularThreshold(ScriptFrame& frame)
{
    return SetNumber(frame, &DYNController::SetAutoIdleAngularThreshold);
}

int AIScriptAPI_Dynamics::SetAutoIdleTime(ScriptFrame& frame) { return SetNumber(frame, &DYNController::SetAutoIdleTime); }
int AIScriptAPI_Dynamics::SetIdle(ScriptFrame& frame) { return SetBoolean(frame, &DYNController::SetIdle); }

// An object without a body reads as resting.
int AIScriptAPI_Dynamics::IsIdle(ScriptFrame& frame)
{
    const DYNController* controller = Controller(frame);
    // The null test comes first, so HasOption is reached only with a controller.
    frame.PushBoolean(controller == nullptr || controller->HasOption(DYNController::kOptionIdle));
    return 1;
}

int AIScriptAPI_Dynamics::GetLastCollisionTime(ScriptFrame& frame)
{
    // The controller is asked for the time since the last collision, not for a moment on a clock.
    // The no-controller default of 0 cannot be told from a collision that has just happened.
    return PushNumber(frame, &DYNController::GetTimeSinceLastCollision, 0.0f);
}

int AIScriptAPI_Dynamics::GetLastCollisionContactCount(ScriptFrame& frame)
{
    const DYNController* controller = Controller(frame);
    // This count bounds the contact numbers of the three functions below, which accept 0 up to
    // count minus 1.
    frame.PushNumber(controller != nullptr ? static_cast<f32>(controller->GetLastCollisionContactCount()) : 0.0f);
    return 1;
}

// A contact number at or past the count gives the empty results: nothing past the list is read.
int AIScriptAPI_Dynamics::GetLastCollisionContactPositionAt(ScriptFrame& frame)
{
    const DYNController::Contact* contact = ContactAt(frame);
    // The null test has to come before the member's address is taken, as doing that through a null
    // pointer is undefined. The helper also supplies the number of results to return.
    return ScriptWorldArguments::PushVectorOrNils(frame, contact != nullptr ? &contact->position : nullptr);
}

int AIScriptAPI_Dynamics::GetLastCollisionContactNormalAt(ScriptFrame& frame)
{
    const DYNController::Contact* contact = ContactAt(frame);
    // Position and normal are fetched by separate calls; using the same contact number in both
    // pairs them, as long as the contact list has not changed in between.
    return ScriptWorldArguments::PushVectorOrNils(frame, contact != nullptr ? &contact->normal : nullptr);
}

int AIScriptAPI_Dynamics::GetLastCollisionContactObjectAt(ScriptFrame& frame)
{
    const DYNController::Contact* contact = ContactAt(frame);
    // The handle is made against the current runtime, so without one the result is nil even for a
    // valid contact number.
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    if (contact == nullptr || runtime == nullptr)
        frame.PushNil();
    else
        ScriptHandles::PushNew(frame, *runtime, AIRuntime::kHandleObject, contact->other);
    return 1;
}

// Motion ----------------------------------------------------------------------------------------

int AIScriptAPI_Dynamics::SetLinearDamping(ScriptFrame& frame)
{
    if (DYNController* controller = Controller(frame)) {
        // One coefficient is spread over the three axes: 0.5 is passed as (0.5, 0.5, 0.5).
        // SetLinearDampingEx takes one per axis, and GetLinearDamping pushes three numbers
        // whichever setter was used.
        const f32 coefficient = frame.ReadNumber(2);
        controller->SetLinearDamping({coefficient, coefficient, coefficient});
    }
    return 0;
}

int AIScriptAPI_Dynamics::SetLinearDampingEx(ScriptFrame& frame)
{
    // Per-axis coefficients at 2 to 4 with no space argument, so they are not rotated.
    if (DYNController* controller = Controller(frame))
        controller->SetLinearDamping(ReadVector(frame, 2));
    return 0;
}

int AIScriptAPI_Dynamics::GetLinearDamping(ScriptFrame& frame) { return PushVectorOf(frame, &DYNController::GetLinearDamping); }

int AIScriptAPI_Dynamics::SetAngularDamping(ScriptFrame& frame)
{
    if (DYNController* controller = Controller(frame)) {
        // Spread over the three axes in the same way as the linear coefficient.
        const f32 coefficient = frame.ReadNumber(2);
        controller->SetAngularDamping({coefficient, coefficient, coefficient});
    }
    return 0;
}

int AIScriptAPI_Dynamics::SetAngularDampingEx(ScriptFrame& frame)
{
    if (DYNController* controller = Controller(frame))
        controller->SetAngularDamping(ReadVector(frame, 2));
    return 0;
}

int AIScriptAPI_Dynamics::GetAngularDamping(ScriptFrame& frame)
{
    return PushVectorOf(frame, &DYNController::GetAngularDamping);
}

int AIScriptAPI_Dynamics::AddForce(ScriptFrame& frame)
{
    // The lambda gets a vector already in world axes, as WithWorldVector has used up the space
    // argument. The torque, impulse and velocity setters below follow the same path.
    return WithWorldVector(frame, [](DYNController& c, const Vector3& v) { c.AddForce(v); });
}

int AIScriptAPI_Dynamics::AddTorque(ScriptFrame& frame)
{
    return WithWorldVector(frame, [](DYNController& c, const Vector3& v) { c.AddTorque(v); });
}

int AIScriptAPI_Dynamics::AddLinearImpulse(ScriptFrame& frame)
{
    return WithWorldVector(frame, [](DYNController& c, const Vector3& v) { c.AddLinearImpulse(v); });
}

int AIScriptAPI_Dynamics::AddAngularImpulse(ScriptFrame& frame)
{
    return WithWorldVector(frame, [](DYNController& c, const Vector3& v) { c.AddAngularImpulse(v); });
}

int AIScriptAPI_Dynamics::GetAngularVelocity(ScriptFrame& frame)
{
    // The space is argument 2 here but argument 5 in the setter, where the vector comes before it.
    return PushVelocity(frame, &DYNController::GetAngularVelocity);
}

int AIScriptAPI_Dynamics::SetAngularVelocity(ScriptFrame& frame)
{
    return WithWorldVector(frame, [](DYNController& c, const Vector3& v) { c.SetAngularVelocity(v); });
}

int AIScriptAPI_Dynamics::SetAngularSpeedLimit(ScriptFrame& frame)
{
    return SetNumber(frame, &DYNController::SetAngularSpeedLimit);
}

int AIScriptAPI_Dynamics::GetAngularSpeedLimit(ScriptFrame& frame)
{
    // Without a controller this pushes 999 and not 0, which would read as a limit that allows no
    // rotation.
    return PushNumber(frame, &DYNController::GetAngularSpeedLimit, 999.0f);
}

int AIScriptAPI_Dynamics::GetLinearVelocity(ScriptFrame& frame) { return PushVelocity(frame, &DYNController::GetLinearVelocity); }

int AIScriptAPI_Dynamics::SetLinearVelocity(ScriptFrame& frame)
{
    return WithWorldVector(frame, [](DYNController& c, const Vector3& v) { c.SetLinearVelocity(v); });
}

// A speed has no direction, so there is no space argument, unlike for GetLinearVelocity.
int AIScriptAPI_Dynamics::GetLinearSpeed(ScriptFrame& frame) { return PushNumber(frame, &DYNController::GetLinearSpeed, 0.0f); }

int AIScriptAPI_Dynamics::SetLinearSpeedLimit(ScriptFrame& frame)
{
    return SetNumber(frame, &DYNController::SetLinearSpeedLimit);
}

int AIScriptAPI_Dynamics::GetLinearSpeedLimit(ScriptFrame& frame)
{
    // The default comes from the controller class, so an object without a controller reads as
    // having no limit.
    return PushNumber(frame, &DYNController::GetLinearSpeedLimit, DYNController::kNoLinearSpeedLimit);
}

int AIScriptAPI_Dynamics::SetGuardBox(ScriptFrame& frame)
{
    if (DYNController* controller = Controller(frame)) {
        // The minimum corner is at 2 to 4 and the maximum at 5 to 7. The corners are neither
        // compared with each other nor converted from a space here.
        const Vector3 minimum = ReadVector(frame, 2);
        controller->SetGuardBox(minimum, ReadVector(frame, 5));
    }
    return 0;
}

// Joints ----------------------------------------------------------------------------------------

int AIScriptAPI_Dynamics::CreateBallJoint(ScriptFrame& frame)
{
    // Passing false lets argument 2 be something other than an object with a controller; the other
    // end then reaches the controller as null or as a plain object.
    return CreateJoint(frame, &DYNController::CreateBallJoint, false);
}

int AIScriptAPI_Dynamics::CreateSliderJoint(ScriptFrame& frame)
{
    return CreateJoint(frame, &DYNController::CreateSliderJoint, false);
}

int AIScriptAPI_Dynamics::CreateHingeJoint(ScriptFrame& frame)
{
    return CreateJoint(frame, &DYNController::CreateHingeJoint, false);
}

// A hinge2 cannot hold a body against the world: both ends need a controller.
int AIScriptAPI_Dynamics::CreateHinge2Joint(ScriptFrame& frame)
{
    return CreateJoint(frame, &DYNController::CreateHinge2Joint, true);
}

int AIScriptAPI_Dynamics::CreateUniversalJoint(ScriptFrame& frame)
{
    return CreateJoint(frame, &DYNController::CreateUniversalJoint, false);
}

int AIScriptAPI_Dynamics::DestroyJoint(ScriptFrame& frame)
{
    // The name is in argument 2 here but in argument 3 at creation, where the other object comes
    // before it.
    if (DYNController* controller = Controller(frame))
        controller->DestroyJoint(JointID(frame, 2));
    return 0;
}

int AIScriptAPI_Dynamics::SetBallJointAnchor(ScriptFrame& frame)
{
    // True marks the vector as a point, so the object's position counts in the conversion to local
    // space.
    return SetJointVector(frame, &DYNController::SetBallJointAnchor, true);
}

int AIScriptAPI_Dynamics::SetSliderJointAxis(ScriptFrame& frame)
{
    // False marks a direction: moving the object must not change the axis, so the translation is
    // left out.
    return SetJointVector(frame, &DYNController::SetSliderJointAxis, false);
}

int AIScriptAPI_Dynamics::SetHingeJointAnchor(ScriptFrame& frame)
{
    return SetJointVector(frame, &DYNController::SetHingeJointAnchor, true);
}

int AIScriptAPI_Dynamics::SetHingeJointAxis(ScriptFrame& frame)
{
    return SetJointVector(frame, &DYNController::SetHingeJointAxis, false);
}

int AIScriptAPI_Dynamics::SetHinge2JointAnchor(ScriptFrame& frame)
{
    return SetJointVector(frame, &DYNController::SetHinge2JointAnchor, true);
}

int AIScriptAPI_Dynamics::SetHinge2JointAxis1(ScriptFrame& frame)
{
    return SetJointVector(frame, &DYNController::SetHinge2JointAxis1, false);
}

int AIScriptAPI_Dynamics::SetHinge2JointAxis2(ScriptFrame& frame)
{
    return SetJointVector(frame, &DYNController::SetHinge2JointAxis2, false);
}

int AIScriptAPI_Dynamics::SetUniversalJointAnchor(ScriptFrame& frame)
{
    return SetJointVector(frame, &DYNController::SetUniversalJointAnchor, true);
}

int AIScriptAPI_Dynamics::SetUniversalJointAxis1(ScriptFrame& frame)
{
    return SetJointVector(frame, &DYNController::SetUniversalJointAxis1, false);
}

int AIScriptAPI_Dynamics::SetUniversalJointAxis2(ScriptFrame& frame)
{
    return SetJointVector(frame, &DYNController::SetUniversalJointAxis2, false);
}

int AIScriptAPI_Dynamics::SetSliderJointAxisExtensionLimitMin(ScriptFrame& frame)
{
    // Slider limits are extensions and not angles, hence the factor of 1; the hinge limits below
    // are converted from degrees.
    return SetJointValue(frame, &DYNController::SetSliderJointAxisExtensionLimitMin, 1.0f);
}

int AIScriptAPI_Dynamics::SetSliderJointAxisExtensionLimitMax(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetSliderJointAxisExtensionLimitMax, 1.0f);
}

int AIScriptAPI_Dynamics::SetSliderJointAxisExtensionLimitERP(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetSliderJointAxisExtensionLimitERP, 1.0f);
}

int AIScriptAPI_Dynamics::SetSliderJointAxisExtensionLimitCFM(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetSliderJointAxisExtensionLimitCFM, 1.0f);
}

int AIScriptAPI_Dynamics::SetSliderJointAxisExtensionLimitBounce(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetSliderJointAxisExtensionLimitBounce, 1.0f);
}

int AIScriptAPI_Dynamics::SetHingeJointAxisAngleLimitMin(ScriptFrame& frame)
{
    // Scripts give degrees and the controller gets radians: -45 is passed as about -0.7854. The
    // minimum and maximum must use the same factor to stay comparable.
    return SetJointValue(frame, &DYNController::SetHingeJointAxisAngleLimitMin, kDegreesToRadians);
}

int AIScriptAPI_Dynamics::SetHingeJointAxisAngleLimitMax(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetHingeJointAxisAngleLimitMax, kDegreesToRadians);
}

int AIScriptAPI_Dynamics::SetHingeJointAxisAngleLimitERP(ScriptFrame& frame)
{
    // Not an angle, so it goes through unconverted although it belongs to an angle limit. The
    // other ERP and CFM setters do the same.
    return SetJointValue(frame, &DYNController::SetHingeJointAxisAngleLimitERP, 1.0f);
}

int AIScriptAPI_Dynamics::SetHingeJointAxisAngleLimitCFM(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetHingeJointAxisAngleLimitCFM, 1.0f);
}

int AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitMin(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetHinge2JointAxis1AngleLimitMin, kDegreesToRadians);
}

int AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitMax(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetHinge2JointAxis1AngleLimitMax, kDegreesToRadians);
}

int AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitERP(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetHinge2JointAxis1AngleLimitERP, 1.0f);
}

int AIScriptAPI_Dynamics::SetHinge2JointAxis1AngleLimitCFM(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetHinge2JointAxis1AngleLimitCFM, 1.0f);
}

int AIScriptAPI_Dynamics::SetHinge2JointAxis2MotorSpeedLimit(ScriptFrame& frame)
{
    // The speed limit is also converted from degrees: 360 becomes about 6.283. The acceleration
    // below uses the same factor, so both motor values share one angular unit.
    return SetJointValue(frame, &DYNController::SetHinge2JointAxis2MotorSpeedLimit, kDegreesToRadians);
}

int AIScriptAPI_Dynamics::SetHinge2JointAxis2MotorAcceleration(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetHinge2JointAxis2MotorAcceleration, kDegreesToRadians);
}

int AIScriptAPI_Dynamics::SetHinge2JointAxis1SuspensionERP(ScriptFrame& frame)
{
    // The suspension values keep a factor of 1, unlike the motor values just above.
    return SetJointValue(frame, &DYNController::SetHinge2JointAxis1SuspensionERP, 1.0f);
}

int AIScriptAPI_Dynamics::SetHinge2JointAxis1SuspensionCFM(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetHinge2JointAxis1SuspensionCFM, 1.0f);
}

int AIScriptAPI_Dynamics::SetUniversalJointAxis1AngleLimitMin(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetUniversalJointAxis1AngleLimitMin, kDegreesToRadians);
}

int AIScriptAPI_Dynamics::SetUniversalJointAxis1AngleLimitMax(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetUniversalJointAxis1AngleLimitMax, kDegreesToRadians);
}

int AIScriptAPI_Dynamics::SetUniversalJointAxis1AngleLimitERP(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetUniversalJointAxis1AngleLimitERP, 1.0f);
}

int AIScriptAPI_Dynamics::SetUniversalJointAxis1AngleLimitCFM(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetUniversalJointAxis1AngleLimitCFM, 1.0f);
}

int AIScriptAPI_Dynamics::SetUniversalJointAxis2AngleLimitMin(ScriptFrame& frame)
{
    // Axis 2 has limits of its own under the same joint name; setting those of axis 1 goes through
    // different controller methods.
    return SetJointValue(frame, &DYNController::SetUniversalJointAxis2AngleLimitMin, kDegreesToRadians);
}

int AIScriptAPI_Dynamics::SetUniversalJointAxis2AngleLimitMax(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetUniversalJointAxis2AngleLimitMax, kDegreesToRadians);
}

int AIScriptAPI_Dynamics::SetUniversalJointAxis2AngleLimitERP(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetUniversalJointAxis2AngleLimitERP, 1.0f);
}

int AIScriptAPI_Dynamics::SetUniversalJointAxis2AngleLimitCFM(ScriptFrame& frame)
{
    return SetJointValue(frame, &DYNController::SetUniversalJointAxis2AngleLimitCFM, 1.0f);
}

} // namespace Corvane::EngineCore
