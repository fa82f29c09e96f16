#pragma once

#include "EngineCore/HighLevel/Object/ObjectController.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

#include <unordered_map>

struct dxBody;
struct dxWorld;
struct dxSpace;
struct dxJoint;
struct dMass;

namespace Corvane::EngineCore {

// The rigid body of one object. Every physical parameter lives here as a plain field, so the
// body can be described, saved and copied while no physics body exists; the scene's physics
// world builds the body on demand and, once per stepped frame, this controller pushes what
// changed (a word of dirty bits), applies forces before each step, damps and limits the body
// after each step, and writes the interpolated placement back into the object. Vectors and
// rotations are in global space. Main thread only.
class DYNController : public ObjectController {
public:
    enum BodyType : u8 { kBodyNone = 0, kBodySphere = 1, kBodyBox = 2, kBodyCapsule = 3, kBodyComposite = 4 };
    enum JointType : u8 { kJointBall = 1, kJointHinge = 2, kJointHinge2 = 3, kJointSlider = 4, kJointUniversal = 5 };

    enum Option : u16 {
        kOptionDynamics = 0x2,
        kOptionCollisions = 0x4,
        kOptionRotations = 0x8,
        kOptionGuardBox = 0x10,
        kOptionGravity = 0x20,
        kOptionAutoIdle = 0x40,
        kOptionIdle = 0x80,
        kOptionKinematic = 0x100,
    };

    enum Dirty : u32 {
        kDirtyMass = 0x1,
        kDirtyFriction = 0x2,
        kDirtySoftness = 0x4,
        kDirtyBounce = 0x8,
        kDirtyBounceThreshold = 0x10,
        kDirtyLinearDamping = 0x20,
        kDirtyAngularDamping = 0x40,
        kDirtyLinearSpeedLimit = 0x80,
        kDirtyLinearVelocity = 0x100,
        kDirtyAngularSpeedLimit = 0x200,
        kDirtyAngularVelocity = 0x400,
        kDirtyGuardBox = 0x800,
        kDirtyDynamicsOption = 0x1000,
        kDirtyCollisionsOption = 0x2000,
        kDirtyRotationsOption = 0x4000,
        kDirtyGuardBoxOption = 0x8000,
        kDirtyGravityOption = 0x10000,
        kDirtyAutoIdleOption = 0x20000,
        kDirtyAutoIdleLinearThreshold = 0x40000,
        kDirtyAutoIdleAngularThreshold = 0x80000,
        kDirtyAutoIdleTime = 0x100000,
        kDirtyIdleOption = 0x200000,
        kDirtyKinematicOption = 0x400000,
        kDirtyObjectTransform = 0x800000,
        kDirtyCollisionBits = 0x1000000,
        kDirtyBuildBody = 0x2000000,
        kDirtyBuildJoints = 0x4000000,
    };
    // A new controller marks every bit but the two build bits; a reset or a load marks all.
    static constexpr u32 kDirtyInitial = 0xF9FFFFFF;
    static constexpr u32 kDirtyAll = 0xFFFFFFFF;

    static constexpr f32 kInfiniteMass = 3.4028235e38f;
    static constexpr f32 kNoLinearSpeedLimit = 9999.0f;

    // One geometry of a composite body; dimensions as for the body, offset in the body's frame.
    struct Geom {
        u16 flags = 0;
        u8 kind = 0;
        f32 dimensions[3] = {};
        Vector3 offset;
    };

    struct Contact {
        Vector3 position;
        Vector3 normal;
        Object* other = nullptr;
    };

    // Indices into a joint's parameter block, by type (anchors and axes take three floats).
    struct JointParameter {
        static constexpr u32 kAnchor = 0;
        static constexpr u32 kHingeAxis = 3, kHingeLoStop = 6, kHingeHiStop = 7, kHingeStopERP = 8, kHingeStopCFM = 9;
        static constexpr u32 kHinge2Axis1 = 3, kHinge2Axis2 = 6, kHinge2SuspensionERP = 9, kHinge2SuspensionCFM = 10,
                             kHinge2LoStop = 11, kHinge2HiStop = 12, kHinge2StopERP = 13, kHinge2StopCFM = 14,
                             kHinge2MotorSpeed = 15, kHinge2MotorForce = 16;
        static constexpr u32 kSliderAxis = 0, kSliderLoStop = 3, kSliderHiStop = 4, kSliderStopERP = 5,
                             kSliderStopCFM = 6, kSliderBounce = 7;
        static constexpr u32 kUniversalAxis1 = 3, kUniversalAxis2 = 6, kUniversalLoStop1 = 9, kUniversalHiStop1 = 10,
                             kUniversalStopERP1 = 11, kUniversalStopCFM1 = 12, kUniversalLoStop2 = 13,
                             kUniversalHiStop2 = 14, kUniversalStopERP2 = 15, kUniversalStopCFM2 = 16;
        static constexpr u32 kCount = 17;
    };

    // A joint tying this body to another object's body (or the world when other is null).
    struct Joint {
        // The script's name for it (a hash), unique among this body's joints.
        u32 id = 0;
        u8 type = 0;
        u8 changed = 0;
        // Where this joint is listed among the other end's referrers (meaningful when other is set).
        u32 referrerSlot = 0;
        Object* other = nullptr;
        dxJoint* joint = nullptr;
        f32 parameters[JointParameter::kCount] = {};

        Vector3 GetVector(u32 index) const { return {parameters[index], parameters[index + 1], parameters[index + 2]}; }
        void SetVector(u32 index, const Vector3& v);
    };

    // What a joint holds of the game budget beside the solver's joint and its rows: its record,
    // its entry in the index by id (a node and a bucket) and its entry at its other end.
    static constexpr u64 kHeldPerJoint = sizeof(Joint) + 4 * sizeof(void*) + 16;
    // The solver's joint of a kind with its allocation's header (measured: 240 bytes for a ball
    // joint, 344 a slider, 408 a hinge, 528 a universal, 624 a hinge2).
    static constexpr u64 GetSolverJointBytes(u8 type)
    {
        switch (type) {
        case kJointBall: return 248;
        case kJointSlider: return 352;
        case kJointHinge: return 416;
        case kJointUniversal: return 536;
        default: return 632;
        }
    }
    // The solver's working memory for one constraint row of a step, which the world keeps from
    // one step to the next: 265 bytes a row and a fifth more that the world reserves as it grows
    // (measured: 973 bytes for a ball joint's 3 rows, 1,909 for the 6 of the other kinds).
    static constexpr u64 kSolverScratchPerRow = 328;
    // The rows the solver keeps room for, for a joint of a kind: a ball joint 3, the others 6.
    static constexpr u32 GetSolverRows(u8 type) { return type == kJointBall ? 3 : 6; }
    // What a joint of a kind takes from the game budget when it is made, given back when it goes.
    static constexpr u64 GetHeldPerJoint(u8 type)
    {
        return kHeldPerJoint + GetSolverJointBytes(type) + GetSolverRows(type) * kSolverScratchPerRow;
    }
    // Joints the game may hold in all its scenes: each is solved in every step, so past the cap
    // the joint makers answer false and make nothing, with one line through the game's log
    // budget until the count falls under the cap again.
    static constexpr u32 kMaxJoints = 65536;
    // Joints held now in all scenes (tests).
    static u32 GetJointCountInAll();
    // What a body holds of the game budget: its controller and mass records, the solver's body
    // and a geometry (a built composite of one sphere held 1,792 bytes of the engine's heap);
    // and each geometry of a composite body, its record and the library's geometry with its
    // offset (about 476 bytes each, measured the same way).
    static constexpr u64 kHeldPerBody = 2048;
    static constexpr u64 kHeldPerCompositeGeom = 512;

    static ObjectController* Create(Object& owner);

    explicit DYNController(Object* owner);
    ~DYNController() override;
    void Destroy() override;

    // ObjectController hooks.
    bool Load(File& file, u8 version) override;
    bool Save(File& file) override;
    bool CopyFrom(const ObjectController& source) override;
    void Reset() override { ResetBody(); }
    void OnSceneChanging() override;
    void OnSceneChanged() override;
    void OnObjectTransformChanged() override { dirty |= kDirtyObjectTransform; }

    // Shapes.
    // Each takes the body's bytes from the game budget first: false, the body as it was, when
    // they do not fit; a body of the same shape and size is kept (true).
    bool CreateSphereBody(f32 radius);
    bool CreateBoxBody(const Vector3& size);
    bool CreateCapsuleBody(f32 radius, f32 length, u32 axis);
    bool CreateCompositeBody();
    bool AddCompositeBodySphereGeometry(const Vector3& offset, f32 radius);
    bool AddCompositeBodyBoxGeometry(const Vector3& offset, const Vector3& size);
    bool AddCompositeBodyCapsuleGeometry(const Vector3& offset, f32 radius, f32 length, u32 axis);
    bool FinalizeCompositeBody();
    // Geometries one composite body may hold (a setting): the physics step collides them pair
    // by pair, so past the cap the add functions answer false and add nothing.
    static constexpr u32 kDefaultCompositeGeometryLimit = 256;
    static void SetCompositeGeometryLimit(u32 limit);
    static u32 GetCompositeGeometryLimit();
    void DestroyBody(bool resetType, bool destroyJoints, bool clearGeoms);
    bool ResetBody();
    bool CopyFrom(const DYNController* source);

    // Per frame and per step, from the scene's physics world.
    bool BuildBody(dxWorld* world, dxSpace* space);
    // The body waits for a later frame's building: it and its joints are built then.
    void DeferBuild()
    {
        dirty |= kDirtyBuildBody;
        if (!joints.IsEmpty())
            dirty |= kDirtyBuildJoints;
    }
    bool BuildJoints(dxWorld* world, dxSpace* space);
    void ApplyChanges(f32 frameTime);
    void ApplyForces(f32 step);
    void PostStep(f32 step);
    void EndFrame(f32 fraction);
    void PushObjectTransform();
    void StoreBodyState();
    void InterpolateObjectTransform(f32 fraction);
    // Saturates: the force average must not wrap to a tiny divisor.
    void IncrementFramesWithoutStep()
    {
        if (framesWithoutStep < 255)
            ++framesWithoutStep;
    }
    // From the contact pass of a step.
    void AddContact(const Contact& contact);

    // Parameters (the writers the script package calls; clamps as stored).
    void SetMass(f32 value);
    void SetFriction(f32 value) { SetClamped(friction, value, kDirtyFriction); }
    void SetSoftness(f32 value) { SetClamped(softness, value, kDirtySoftness); }
    void SetBounce(f32 value) { SetClamped(bounce, value, kDirtyBounce); }
    void SetBounceThreshold(f32 value) { SetClamped(bounceThreshold, value, kDirtyBounceThreshold); }
    void SetLinearDamping(const Vector3& value);
    void SetAngularDamping(const Vector3& value);
    void SetLinearSpeedLimit(f32 value) { SetClamped(linearSpeedLimit, value, kDirtyLinearSpeedLimit); }
    void SetAngularSpeedLimit(f32 value) { SetClamped(angularSpeedLimit, value, kDirtyAngularSpeedLimit); }
    void SetLinearVelocity(const Vector3& value);
    void SetAngularVelocity(const Vector3& value);
    void SetGuardBox(const Vector3& minimum, const Vector3& maximum);
    void SetOffset(const Vector3& value) { offset = value; }
    void SetAutoIdleLinearThreshold(f32 value);
    void SetAutoIdleAngularThreshold(f32 value);
    void SetAutoIdleTime(f32 value);
    void SetCollisionCategoryBit(u32 bit, bool on);
    void SetCollisionMaskBit(u32 bit, bool on);
    void EnableDynamics(bool on) { SetOption(kOptionDynamics, on, kDirtyDynamicsOption); }
    void EnableCollisions(bool on) { SetOption(kOptionCollisions, on, kDirtyCollisionsOption); }
    void EnableRotations(bool on) { SetOption(kOptionRotations, on, kDirtyRotationsOption); }
    void EnableGuardBox(bool on) { SetOption(kOptionGuardBox, on, kDirtyGuardBoxOption); }
    void EnableGravity(bool on) { SetOption(kOptionGravity, on, kDirtyGravityOption); }
    void EnableAutoIdle(bool on) { SetOption(kOptionAutoIdle, on, kDirtyAutoIdleOption); }
    void SetIdle(bool on) { SetOption(kOptionIdle, on, kDirtyIdleOption); }
    void SetKinematic(bool on);
    void AddLinearImpulse(const Vector3& impulse) { impulseForce += impulse; }
    void AddAngularImpulse(const Vector3& impulse) { impulseTorque += impulse; }
    void AddForce(const Vector3& force) { constantForce += force; }
    void AddTorque(const Vector3& torque) { constantTorque += torque; }

    // Joints.
    bool CreateBallJoint(u32 id, Object* other) { return CreateJoint(id, other, kJointBall); }
    bool CreateHingeJoint(u32 id, Object* other) { return CreateJoint(id, other, kJointHinge); }
    bool CreateHinge2Joint(u32 id, Object* other) { return CreateJoint(id, other, kJointHinge2); }
    bool CreateSliderJoint(u32 id, Object* other) { return CreateJoint(id, other, kJointSlider); }
    bool CreateUniversalJoint(u32 id, Object* other) { return CreateJoint(id, other, kJointUniversal); }
    void DestroyJoint(u32 id);
    void DestroyAllJoints();
    void SetBallJointAnchor(u32 id, const Vector3& v) { SetJointVector(id, kJointBall, JointParameter::kAnchor, v); }
    void SetHingeJointAnchor(u32 id, const Vector3& v) { SetJointVector(id, kJointHinge, JointParameter::kAnchor, v); }
    void SetHingeJointAxis(u32 id, const Vector3& v) { SetJointVector(id, kJointHinge, JointParameter::kHingeAxis, v); }
    void SetHingeJointAxisAngleLimitMin(u32 id, f32 v) { SetJointAngle(id, kJointHinge, JointParameter::kHingeLoStop, v); }
    void SetHingeJointAxisAngleLimitMax(u32 id, f32 v) { SetJointAngle(id, kJointHinge, JointParameter::kHingeHiStop, v); }
    void SetHingeJointAxisAngleLimitERP(u32 id, f32 v) { SetJointUnit(id, kJointHinge, JointParameter::kHingeStopERP, v); }
    void SetHingeJointAxisAngleLimitCFM(u32 id, f32 v) { SetJointUnit(id, kJointHinge, JointParameter::kHingeStopCFM, v); }
    void SetHinge2JointAnchor(u32 id, const Vector3& v) { SetJointVector(id, kJointHinge2, JointParameter::kAnchor, v); }
    void SetHinge2JointAxis1(u32 id, const Vector3& v) { SetJointVector(id, kJointHinge2, JointParameter::kHinge2Axis1, v); }
    void SetHinge2JointAxis2(u32 id, const Vector3& v) { SetJointVector(id, kJointHinge2, JointParameter::kHinge2Axis2, v); }
    void SetHinge2JointAxis1AngleLimitMin(u32 id, f32 v) { SetJointAngle(id, kJointHinge2, JointParameter::kHinge2LoStop, v); }
    void SetHinge2JointAxis1AngleLimitMax(u32 id, f32 v) { SetJointAngle(id, kJointHinge2, JointParameter::kHinge2HiStop, v); }
    void SetHinge2JointAxis1AngleLimitERP(u32 id, f32 v) { SetJointUnit(id, kJointHinge2, JointParameter::kHinge2StopERP, v); }
    void SetHinge2JointAxis1AngleLimitCFM(u32 id, f32 v) { SetJointUnit(id, kJointHinge2, JointParameter::kHinge2StopCFM, v); }
    void SetHinge2JointAxis2MotorSpeedLimit(u32 id, f32 v) { SetJointValue(id, kJointHinge2, JointParameter::kHinge2MotorSpeed, v); }
    void SetHinge2JointAxis2MotorAcceleration(u32 id, f32 v);
    void SetHinge2JointAxis1SuspensionERP(u32 id, f32 v) { SetJointUnit(id, kJointHinge2, JointParameter::kHinge2SuspensionERP, v); }
    void SetHinge2JointAxis1SuspensionCFM(u32 id, f32 v) { SetJointUnit(id, kJointHinge2, JointParameter::kHinge2SuspensionCFM, v); }
    void SetSliderJointAxis(u32 id, const Vector3& v) { SetJointVector(id, kJointSlider, JointParameter::kSliderAxis, v); }
    void SetSliderJointAxisExtensionLimitMin(u32 id, f32 v) { SetJointValue(id, kJointSlider, JointParameter::kSliderLoStop, v); }
    void SetSliderJointAxisExtensionLimitMax(u32 id, f32 v) { SetJointValue(id, kJointSlider, JointParameter::kSliderHiStop, v); }
    void SetSliderJointAxisExtensionLimitERP(u32 id, f32 v) { SetJointUnit(id, kJointSlider, JointParameter::kSliderStopERP, v); }
    void SetSliderJointAxisExtensionLimitCFM(u32 id, f32 v) { SetJointUnit(id, kJointSlider, JointParameter::kSliderStopCFM, v); }
    void SetSliderJointAxisExtensionLimitBounce(u32 id, f32 v) { SetJointUnit(id, kJointSlider, JointParameter::kSliderBounce, v); }
    void SetUniversalJointAnchor(u32 id, const Vector3& v) { SetJointVector(id, kJointUniversal, JointParameter::kAnchor, v); }
    void SetUniversalJointAxis1(u32 id, const Vector3& v) { SetJointVector(id, kJointUniversal, JointParameter::kUniversalAxis1, v); }
    void SetUniversalJointAxis2(u32 id, const Vector3& v) { SetJointVector(id, kJointUniversal, JointParameter::kUniversalAxis2, v); }
    void SetUniversalJointAxis1AngleLimitMin(u32 id, f32 v) { SetJointAngle(id, kJointUniversal, JointParameter::kUniversalLoStop1, v); }
    void SetUniversalJointAxis1AngleLimitMax(u32 id, f32 v) { SetJointAngle(id, kJointUniversal, JointParameter::kUniversalHiStop1, v); }
    void SetUniversalJointAxis1AngleLimitERP(u32 id, f32 v) { SetJointUnit(id, kJointUniversal, JointParameter::kUniversalStopERP1, v); }
    void SetUniversalJointAxis1AngleLimitCFM(u32 id, f32 v) { SetJointUnit(id, kJointUniversal, JointParameter::kUniversalStopCFM1, v); }
    void SetUniversalJointAxis2AngleLimitMin(u32 id, f32 v) { SetJointAngle(id, kJointUniversal, JointParameter::kUniversalLoStop2, v); }
    void SetUniversalJointAxis2AngleLimitMax(u32 id, f32 v) { SetJointAngle(id, kJointUniversal, JointParameter::kUniversalHiStop2, v); }
    void SetUniversalJointAxis2AngleLimitERP(u32 id, f32 v) { SetJointUnit(id, kJointUniversal, JointParameter::kUniversalStopERP2, v); }
    void SetUniversalJointAxis2AngleLimitCFM(u32 id, f32 v) { SetJointUnit(id, kJointUniversal, JointParameter::kUniversalStopCFM2, v); }
    // Joints in the order they were made, but that removing one moves the last made into its
    // place.
    u32 GetJointCount() const { return joints.GetCount(); }
    const Joint& GetJointAt(u32 index) const { return joints[index]; }
    const Joint* FindJoint(u32 id) const;

    // Reads.
    u32 GetDirty() const { return dirty; }
    u16 GetOptions() const { return options; }
    bool HasOption(u16 option) const { return (options & option) != 0; }
    u8 GetBodyType() const { return bodyType; }
    u8 GetFramesWithoutStep() const { return framesWithoutStep; }
    u16 GetCollisionCategoryBits() const { return categoryBits; }
    u16 GetCollisionMaskBits() const { return maskBits; }
    f32 GetAutoIdleLinearThreshold() const { return autoIdleLinearThreshold; }
    f32 GetAutoIdleAngularThreshold() const { return autoIdleAngularThreshold; }
    f32 GetAutoIdleTime() const { return autoIdleTime; }
    f32 GetMass() const { return mass; }
    f32 GetFriction() const { return friction; }
    f32 GetSoftness() const { return softness; }
    f32 GetBounce() const { return bounce; }
    f32 GetBounceThreshold() const { return bounceThreshold; }
    const Vector3& GetLinearDamping() const { return linearDamping; }
    const Vector3& GetAngularDamping() const { return angularDamping; }
    const f32* GetDimensions() const { return dimensions; }
    const Vector3& GetLinearVelocity() const { return linearVelocity; }
    const Vector3& GetAngularVelocity() const { return angularVelocity; }
    f32 GetLinearSpeed() const { return linearVelocity.GetLength(); }
    f32 GetLinearSpeedLimit() const { return linearSpeedLimit; }
    f32 GetAngularSpeedLimit() const { return angularSpeedLimit; }
    const Vector3& GetGuardBoxMin() const { return guardBoxMin; }
    const Vector3& GetGuardBoxMax() const { return guardBoxMax; }
    const Vector3& GetOffset() const { return offset; }
    const Vector3& GetCompositeCenterOfMass() const { return compositeCenterOfMass; }
    u32 GetCompositeGeomCount() const { return geoms.GetCount(); }
    const Geom& GetCompositeGeomAt(u32 index) const { return geoms[index]; }
    const Vector3& GetCurrentPosition() const { return currentPosition; }
    const Quaternion& GetCurrentRotation() const { return currentRotation; }
    u32 GetContactCount() const { return contacts.GetCount(); }
    u32 GetLastCollisionContactCount() const { return lastContacts.GetCount(); }
    const Contact& GetLastCollisionContactAt(u32 index) const { return lastContacts[index]; }
    f32 GetTimeSinceLastCollision() const { return timeSinceLastCollision; }
    void ResetTimeSinceLastCollision() { timeSinceLastCollision = 0.0f; }
    dxBody* GetBody() const { return body; }

private:
    void SetClamped(f32& field, f32 value, u32 bit);
    void SetOption(u16 option, bool on, u32 bit);
    void ClearBodyStates();
    Vector3 BodyOriginInObject() const;
    bool AddCompositeGeom(u8 kind, const Vector3& geomOffset, f32 a, f32 b, f32 c);
    bool ReplaceBody(u8 type, const f32* newDimensions);
    void RecountBodyShares();
    void ComputeMass();
    void ComputeCompositeMass(f32 total);
    void CreateGeometries(dxSpace* space);
    void ApplyBodyChanges();
    void ApplyVelocityChanges();
    void ApplyMassChanges();
    void DampAndLimit(f32 step);
    void ApplyGuardBox();
    void ClearMotion();
    bool LoadFields(File& file, u8 version);
    bool LoadCompositeGeoms(File& file);

    // Joints.
    bool CreateJoint(u32 id, Object* other, u8 type);
    Joint* JointById(u32 id);
    Joint* FindJoint(u32 id, u8 type);
    void SetJointValue(u32 id, u8 type, u32 index, f32 value);
    void SetJointAngle(u32 id, u8 type, u32 index, f32 value);
    void SetJointUnit(u32 id, u8 type, u32 index, f32 value);
    void SetJointVector(u32 id, u8 type, u32 index, const Vector3& value);
    void InitializeJoint(Joint& joint) const;
    bool BuildJoint(u32 id, Joint& joint, dxWorld* world);
    void PushJointParameters();
    static void PushJointParameters(const Joint& joint);
    void RefreshWheelAxes();
    void ReleaseODEJoints();
    bool ReleaseODEJointAtHead();
    void RemoveJointAt(u32 index);
    static DYNController* GetControllerOf(const Object* object);
    dxBody* GetBodyOf(const Object* object) const;
    // Joints of other controllers that name this controller's owner, one entry per joint, told
    // when it loses its body or dies. A joint knows its entry's slot, so that adding, removing
    // and telling cost the same whatever the number of joints (each walk of a referrer's joints
    // per entry made 60,000 joints between two bodies take seconds).
    struct Referrer {
        DYNController* controller = nullptr;
        u32 jointId = 0;
    };
    bool AddReferrer(DYNController* referrer, u32 jointId, Joint& joint);
    void RemoveReferrer(u32 slot);
    // The other end lost or gained its body: that joint is built again at the next stepped frame.
    void OnOtherBodyChanged(u32 jointId);
    void TellReferrersBodyChanged();
    void ReleaseReferrersODEJoints();
    void OnOtherControllerDestroyed(DYNController* dying);

    u32 dirty = kDirtyInitial;
    u16 options = kOptionRotations | kOptionGravity;
    u8 bodyType = kBodyNone;
    u8 framesWithoutStep = 0;
    u16 categoryBits = 0x0001;
    u16 maskBits = 0x0001;
    f32 autoIdleLinearThreshold = 0.01f;
    f32 autoIdleAngularThreshold = 0.01f;
    f32 autoIdleTime = 0.1f;
    f32 mass = 75.0f;
    f32 friction = 1.0f;
    f32 softness = 1e-5f;
    f32 bounce = 0.0f;
    f32 bounceThreshold = 0.0f;
    Vector3 linearDamping{0.01f, 0.01f, 0.01f};
    Vector3 angularDamping{0.01f, 0.01f, 0.01f};
    f32 dimensions[3] = {1.0f, 1.0f, 1.0f};
    Vector3 impulseForce;
    Vector3 impulseTorque;
    Vector3 constantForce;
    Vector3 constantTorque;
    Vector3 linearVelocity;
    Vector3 angularVelocity;
    f32 linearSpeedLimit = kNoLinearSpeedLimit;
    f32 angularSpeedLimit = 999.0f;
    Vector3 previousPosition;
    Quaternion previousRotation;
    Vector3 currentPosition;
    Quaternion currentRotation;
    Vector3 appliedPosition;
    Quaternion appliedRotation;
    Vector3 guardBoxMin{-9999.0f, -9999.0f, -9999.0f};
    Vector3 guardBoxMax{9999.0f, 9999.0f, 9999.0f};
    Vector3 offset;
    // The joints, appended as made, and where each lies by id: a sorted table moved half its
    // records for each new joint whose id came in no order (60,000 joints between two bodies:
    // a frame of 1.1 s, most of it memory moves).
    Array<Joint, MemoryCategory::Dynamics> joints;
    std::unordered_map<u32, u32> jointSlots;
    // The joints' records, the solver's joints built from them and its working memory for their
    // rows, GetHeldPerJoint of each joint's kind.
    GameBudgetShare jointShare;
    Array<Geom, MemoryCategory::Dynamics> geoms;
    // The body's bytes while it has a shape, and its composite geometries' (kHeldPerBody,
    // kHeldPerCompositeGeom each).
    GameBudgetShare bodyShare;
    GameBudgetShare geomShare;
    Vector3 compositeCenterOfMass;
    Array<Contact, MemoryCategory::Dynamics> contacts;
    Array<Contact, MemoryCategory::Dynamics> lastContacts;
    f32 timeSinceLastCollision = 0.0f;
    dxBody* body = nullptr;
    dMass* massRecord = nullptr;
    Array<Referrer, MemoryCategory::Dynamics> referrers;
};

} // namespace Corvane::EngineCore
