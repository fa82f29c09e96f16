/*
 * Implements what scripts can do with an object: hierarchy, flags, bounds, transforms, AI models,
 * banks and events. The script functions read arguments from the frame by position, starting at 1
 * with the object, push results and return their count; shared bodies in ObjectPackageDetail do
 * the work for families that differ in one choice. A change to a transform is followed by Moved,
 * and the bounds getters recompute stale volumes first. Events are either queued in the game's
 * message manager or run at once on the Lua stack. Three native functions at the end hand out
 * counted raw pointers, recorded in a locked list.
 */
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPIBuildFullResourceName.h"
#include "EngineCore/HighLevel/AI/API/LuaScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptVariableAccess.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/HighLevel/AI/API/NativeScriptFrame.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "Lua50/lua50.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <cstdint>
#include <mutex>

namespace Corvane::EngineCore {

namespace {
CORVANE_SCRIPT_PACKAGE_TABLES(object, CORVANE_SCRIPT_PACKAGE_OBJECT)
} // namespace

namespace ObjectPackageDetail {

// Pi divided by 180. The Euler setters negate the angle as well, so 90 degrees enters the engine
// as about -1.5708 radians.
constexpr f32 kDegreesToRadians = 0.017453292f;
constexpr f32 kRadiansToNegatedDegrees = -57.29578f;
// Stands in for bounds when there is no object. The box getters use it with opposite signs, so the
// minimum lies above the maximum and the box contains nothing.
constexpr f32 kLargestFloat = 3.4028235e38f;
// Room for the arguments of an event run at once.
constexpr u32 kMaxImmediateArguments = 64;

// Can be null, so callers test it before they make or resolve handles.
AIRuntime* Runtime() { return ScriptHandles::GetCurrentRuntime(); }

// Object parameters accept object handles only: another kind's entry never reads as an object.
Object* ObjectAt(const ScriptFrame& frame, u32 position) { return ScriptWorldArguments::ReadObject(frame, position); }

// Callers return 1 straight after this, so both paths have to leave one value; without a runtime
// that value is nil.
void PushNew(ScriptFrame& frame, u32 kind, void* target)
{
    AIRuntime* runtime = Runtime();
    if (runtime == nullptr)
        frame.PushNil();
    else
        ScriptHandles::PushNew(frame, *runtime, kind, target);
}

// The number is cast without a range check, so a value outside the enum reaches the callers. The
// readers below treat it like local space, and ConvertBetweenSpaces leaves the vector unchanged.
Space SpaceAt(const ScriptFrame& frame, u32 position) { return static_cast<Space>(frame.ReadIndex(position)); }

// Takes up three positions in a row, so the argument after a vector read at 2 is at 5. The
// position numbers in the functions below follow from this.
Vector3 VectorAt(const ScriptFrame& frame, u32 position)
{
    return {frame.ReadNumber(position), frame.ReadNumber(position + 1), frame.ReadNumber(position + 2)};
}

// Builds the text from the length the frame reports and not from a terminator. An argument that
// has no string gives an empty String; length is only used once the pointer is known to be
// non-null.
String TextAt(const ScriptFrame& frame, u32 position)
{
    u32 length;
    const char* text = frame.ReadString(position, length);
    String value;
    if (text != nullptr)
        value.AppendBytes(length, text);
    return value;
}

void PushText(ScriptFrame& frame, const String& text) { frame.PushString(text.GetBuffer(), text.GetCharacterCount()); }

// Returns the number of values pushed, so a function can end with this call as its return.
int Push3(ScriptFrame& frame, const Vector3& v)
{
    frame.PushNumbers(v.x, v.y, v.z);
    return 3;
}

// Mostly the answer for a missing object: scripts unpack three values, so three must be pushed
// even then.
int Push3(ScriptFrame& frame, f32 value) { return Push3(frame, Vector3(value, value, value)); }

// A moved or reparented object's volumes, and those of its parents and children, are stale.
void Moved(Object& object) { object.InvalidateBoundingVolumesInternal(true, true); }

void RefreshBounds(Object& object)
{
    // Volumes are recomputed on demand. A getter that skipped this step could answer with the
    // bounds from before the last move.
    if ((object.GetState() & Object::kStateBoundsOutOfDate) != 0)
        object.UpdateBoundingVolumes();
}

// Transforms in a space ---------------------------------------------------------------------

// Inlined: the vector getters push its three values straight from registers.
[[gnu::always_inline]] inline Vector3 TranslationInSpace(const Object& object, Space space)
{
    const Transform& transform = object.GetTransform();
    // The transform stores its own translation relative to the parent, so parent space needs no
    // calculation.
    if (space == kParentSpace)
        return transform.GetTranslation();
    // In its own space an object sits at the origin, so local space, like an unknown one, gives
    // zero.
    if (space != kGlobalSpace)
        return {};
    // Without a parent, parent space and global space are the same, and the stored value is the
    // answer.
    if ((transform.GetFlags() & Transform::kHasParent) == 0)
        return transform.GetTranslation();
    // A stale global matrix still describes an earlier position, so the translation is worked out
    // anew and the matrix below is only read when it is current.
    if (transform.IsStale())
        return transform.ComputeGlobalTranslation();
    const Matrix44& matrix = transform.GetGlobalMatrix();
    const f32 w = matrix.m[15];
    // The translation is divided by the matrix's last element: with 6 in m[12] and 2 in m[15], x
    // is 3. When that element is nearly zero the factor becomes 0, so the result is the origin and
    // not infinity.
    const f32 scale = std::fabs(w) < 1e-6f ? 0.0f : 1.0f / w;
    return {matrix.m[12] * scale, matrix.m[13] * scale, matrix.m[14] * scale};
}

// Chooses its source as TranslationInSpace does: stored value, fresh computation or cached global
// value. Local and unknown spaces give the identity rotation.
Quaternion RotationInSpace(const Object& object, Space space)
{
    const Transform& transform = object.GetTransform();
    if (space == kParentSpace)
        return transform.GetRotation();
    if (space != kGlobalSpace)
        return {0.0f, 0.0f, 0.0f, 1.0f};
    if ((transform.GetFlags() & Transform::kHasParent) == 0)
        return transform.GetRotation();
    return transform.IsStale() ? transform.ComputeGlobalRotation() : transform.GetGlobalRotation();
}

Quaternion RotationFromEulerDegrees(const Vector3& angles)
{
    Quaternion q;
    // All three angles change sign here, and GetRotation changes them back through
    // kRadiansToNegatedDegrees.
    q.SetEulerAngles(-angles.x * kDegreesToRadians, -angles.y * kDegreesToRadians, -angles.z * kDegreesToRadians);
    return q;
}

Quaternion RotationFromYawPitchRollDegrees(const Vector3& angles)
{
    Quaternion q;
    // Unlike the Euler form, these angles keep their sign.
    q.SetYawPitchRoll(angles.x * kDegreesToRadians, angles.y * kDegreesToRadians, angles.z * kDegreesToRadians);
    return q;
}

Quaternion RotationFromAxisAngleDegrees(const Vector3& axis, f32 angle)
{
    Quaternion q{0.0f, 0.0f, 0.0f, 1.0f};
    // An axis shorter than about 0.001 has no usable direction, so the identity stays and nothing
    // turns. The axis is negated while the angle keeps its sign, which reverses the turn just as
    // negating the Euler angles does.
    if (axis.GetSquaredLength() > 1e-6f)
        q.SetAxisAngle(-axis, angle * kDegreesToRadians);
    return q;
}

// The script quaternion (x, y, z, -w); normalised unless it is (nearly) zero.
Quaternion RotationFromScriptQuaternion(f32 x, f32 y, f32 z, f32 w)
{
    // The sign of w is turned here and again in GetRotationQuaternion, so a script can write back
    // what it read. For input (0, 0, 0, 2) this gives (0, 0, 0, -2), the squared length is 4, and
    // scaling by one half leaves (0, 0, 0, -1).
    Quaternion q{x, y, z, -w};
    const f32 n = q.GetSquaredLength();
    if (n > 1e-6f)
        q = q * (1.0f / std::sqrt(n));
    return q;
}

// The rotation arguments from a position: Euler angles, yaw-pitch-roll, axis and angle (four
// values) or quaternion (four values). The next position is given back.
enum class RotationForm { kEuler, kYawPitchRoll, kAxisAngle, kQuaternion };

// The forms differ in length, so next tells the caller where the space argument is. Starting at 2,
// the two three-angle forms give 5 and the two four-value forms give 6. The default case shares
// the quaternion branch, so next is set on all paths.
Quaternion RotationAt(const ScriptFrame& frame, u32 position, RotationForm form, u32& next)
{
    switch (form) {
    case RotationForm::kEuler: next = position + 3; return RotationFromEulerDegrees(VectorAt(frame, position));
    case RotationForm::kYawPitchRoll: next = position + 3; return RotationFromYawPitchRollDegrees(VectorAt(frame, position));
    case RotationForm::kAxisAngle:
        next = position + 4;
        return RotationFromAxisAngleDegrees(VectorAt(frame, position), frame.ReadNumber(position + 3));
    case RotationForm::kQuaternion:
    default:
        next = position + 4;
        return RotationFromScriptQuaternion(frame.ReadNumber(position), frame.ReadNumber(position + 1),
                                            frame.ReadNumber(position + 2), frame.ReadNumber(position + 3));
    }
}

// A factor clamped to [0, 1]; NaN gives 0.
f32 ClampFactor(f32 factor) { return std::fmin(std::fmax(factor, 0.0f), 1.0f); }

Quaternion SlerpRotation(const Quaternion& a, Quaternion b, f32 factor)
{
    const f32 t = ClampFactor(factor);
    f32 c = a.Dot(b);
    // A quaternion and its negation are the same rotation, so a negative dot product means the
    // other sign of b lies nearer. Flipping it makes the turn take the shorter way round. Written
    // as a negated test, the condition also takes NaN.
    if (!(c >= 0.0f)) {
        b = -b;
        c = -c;
    }
    f32 wa = 1.0f - t, wb = t;
    // The sine weights divide by sin(theta), which goes to zero as the rotations come together, so
    // nearly equal ones keep the linear weights. A dot product that rounding has pushed above 1
    // also stays out of acos this way.
    if (1.0f - c > 1e-6f) {
        const f32 theta = std::acos(c);
        const f32 s = std::sin(theta);
        // At 60 degrees between the quaternions and t = 0.5 both weights are sin(30) / sin(60),
        // about 0.577. At t = 0 they are 1 and 0, and at t = 1 they are 0 and 1.
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return a * wa + b * wb;
}

// Common body of the set and rotate functions. With add the rotation is applied on top of the
// present one; otherwise it replaces it. The argument order is object, rotation, space.
int SetRotationBody(ScriptFrame& frame, RotationForm form, bool add)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    u32 next;
    // Must run before the space is read, because it fills in next.
    const Quaternion q = RotationAt(frame, 2, form, next);
    if (add)
        object->GetTransform().Rotate(q, SpaceAt(frame, next));
    else
        object->GetTransform().SetRotation(q, SpaceAt(frame, next));
    // Called after the transform has changed, so that the volumes of the object and its relatives
    // are recomputed from the new pose.
    Moved(*object);
    return 0;
}

// Common body of the rotateTo functions, which turn part of the way from the present rotation to a
// target. The factor follows the space: positions 5 and 6 for the three-angle forms, 6 and 7 for
// the four-value forms.
int RotateToBody(ScriptFrame& frame, RotationForm form)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    u32 next;
    const Quaternion target = RotationAt(frame, 2, form, next);
    const Space space = SpaceAt(frame, next);
    // The present rotation is read in the same space the result is written in; mixing spaces would
    // blend unrelated rotations. SlerpRotation clamps the factor, so 0 keeps the rotation and 1 or
    // more reaches the target.
    const Quaternion turned = SlerpRotation(RotationInSpace(*object, space), target, frame.ReadNumber(next + 1));
    object->GetTransform().SetRotation(turned, space);
    Moved(*object);
    return 0;
}

// Index 0 is x, 1 is y, and anything else is z. A missing object gives three zeros, which is no
// direction at all.
int AxisBody(ScriptFrame& frame, u32 index, bool negate)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return Push3(frame, 0.0f);
    const Space space = SpaceAt(frame, 2);
    const Transform& transform = object->GetTransform();
    Vector3 axis = index == 0 ? transform.GetXAxis(space) : index == 1 ? transform.GetYAxis(space) : transform.GetZAxis(space);
    return Push3(frame, negate ? -axis : axis);
}

// Space conversions: a point moves, scales and turns; a vector only turns (and shears).
Vector3 ConvertBetweenSpaces(const Object& object, Vector3 v, u32 from, u32 to, bool point)
{
    const Transform& transform = object.GetTransform();
    // Equal or unknown spaces leave the vector as it came. The test takes kLocalSpace as the
    // highest valid value, so a space added after it in the enum would be turned away here.
    if (from == to || from > kLocalSpace || to > kLocalSpace)
        return v;
    if (from == kGlobalSpace) {
        if (to == kParentSpace)
            transform.GlobalToParent(v, point, true, point);
        else
            transform.GlobalToLocal(v, point, true, point);
    } else if (from == kParentSpace) {
        if (to == kGlobalSpace) {
            // The object's parent space is its parent's local space, so the parent's transform
            // does the conversion. Without a parent the two spaces coincide and v is already
            // right.
            if ((transform.GetFlags() & Transform::kHasParent) != 0 && transform.GetParent() != nullptr)
                transform.GetParent()->LocalToGlobal(v, point, true, point, true);
        } else {
            transform.ParentToLocal(v, point, true, point);
        }
    } else if (to == kGlobalSpace) {
        // What remains is a vector in the object's own space, and it goes out to global here or to
        // the parent below.
        transform.LocalToGlobal(v, point, true, point, true);
    } else {
        transform.LocalToParent(v, point, true, point, true);
    }
    return v;
}

// Arguments are the object, the vector at 2 to 4, the source space at 5 and the target space at 6.
// Without an object the script gets its own vector back, not zeros.
int TransformBody(ScriptFrame& frame, bool point)
{
    const Vector3 v = VectorAt(frame, 2);
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return Push3(frame, v);
    return Push3(frame, ConvertBetweenSpaces(*object, v, frame.ReadIndex(5), frame.ReadIndex(6), point));
}

// Flags and chains --------------------------------------------------------------------------

int SetFlagBody(ScriptFrame& frame, u32 flag, bool inverted)
{
    // Flags that say "cannot" are set through functions that say "can", so those pass inverted:
    // setCanBeReflected with true compares true != true and clears the flag.
    if (Object* object = ObjectAt(frame, 1))
        object->SetFlags(flag, frame.ReadBoolean(2) != inverted);
    return 0;
}

// False when the object or an ancestor has the flag (or, with wantSet, lacks it).
bool ChainAllows(const Object* object, u32 flag, bool wantSet)
{
    // Visibility is asked with wantSet true, so one hidden ancestor makes a visible child count as
    // hidden. The reflection and refraction questions use false, so one ancestor with the flag set
    // is enough for a no.
    for (const Object* current = object; current != nullptr; current = current->GetParent())
        if (current->HasFlags(flag) != wantSet)
            return false;
    return true;
}

int ChainBody(ScriptFrame& frame, u32 flag, bool wantSet)
{
    const Object* object = ObjectAt(frame, 1);
    // The null test is needed for more than the pointer: an empty chain passes ChainAllows, so a
    // missing object would otherwise answer true.
    frame.PushBoolean(object != nullptr && ChainAllows(object, flag, wantSet));
    return 1;
}

// AI models ---------------------------------------------------------------------------------

enum class NameMatch { kShort, kFull, kEither };

// Null when the object has no AI controller, which the callers test for.
AIController* ControllerOf(const Object& object)
{
    return static_cast<AIController*>(object.GetController(ObjectControllerType::kIndexAI));
}

// The first instance whose model has that name; its index goes to index.
AIInstance* FindInstance(const Object& object, const String& name, NameMatch match, u32* index = nullptr)
{
    AIController* controller = ControllerOf(object);
    if (controller == nullptr)
        return nullptr;
    for (u32 i = 0; i < controller->GetInstanceCount(); ++i) {
        AIInstance* instance = controller->GetInstanceAt(i);
        const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
        if (model == nullptr)
            continue;
        // With kEither both tests can run and one match is enough. A full name carries its folder
        // while a short one does not, so short-name matches from different folders go to the lower
        // index.
        const bool full = match != NameMatch::kShort && model->GetName() == name;
        const bool shortName = match != NameMatch::kFull && model->GetShortName() == name;
        if (full || shortName) {
            // Written only on a match, so a caller may read its index only after it has seen a
            // non-null result.
            if (index != nullptr)
                *index = i;
            return instance;
        }
    }
    return nullptr;
}

// The object is read from position 1 whatever position is given; only the model name's place
// varies.
AIInstance* InstanceNamedAt(const ScriptFrame& frame, u32 position, NameMatch match)
{
    const Object* object = ObjectAt(frame, 1);
    return object != nullptr ? FindInstance(*object, TextAt(frame, position), match) : nullptr;
}

// A name relative to the running model's folder; unchanged when no instance runs (a plug-in's
// own event, for one).
Resource* GetNamedResource(u32 type, const String& name)
{
    const AIInstance* running = AIInstance::GetRunningInstance();
    const String full = AIScriptAPIBuildFullResourceName(name, running != nullptr ? running->GetModel() : nullptr);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    // The caller gets a reference to give back with Release, as SetBankBody and AddAIModel do.
    // Null means no factory or no such resource.
    return factory != nullptr ? factory->GetResource(type, full, String(), false) : nullptr;
}

// Reads the model's short name at 2 and the variable's name at 3. Null covers a missing object,
// model or variable alike, so the callers cannot tell them apart.
AIVariable* VariableAt(const ScriptFrame& frame)
{
    AIInstance* instance = InstanceNamedAt(frame, 2, NameMatch::kShort);
    return instance != nullptr ? instance->FindMember(TextAt(frame, 3).GetBuffer()) : nullptr;
}

// Banks: the controller of the slot takes the bank, or goes when the name is empty or the bank
// cannot be had.
template <typename Controller, typename Bank>
int SetBankBody(ScriptFrame& frame, u32 slot, u32 resourceType, void (Controller::*setter)(Bank*))
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    const String name = TextAt(frame, 2);
    // An empty name is a request to remove the bank: the whole controller goes, and the answer is
    // true.
    if (name.GetCharacterCount() == 0) {
        object->DestroyController(slot);
        frame.PushBoolean(true);
        return 1;
    }
    // A controller already in the slot is kept and only gets a new bank.
    if (object->GetController(slot) == nullptr && !object->CreateController(slot)) {
        frame.PushBoolean(false);
        return 1;
    }
    Resource* bank = GetNamedResource(resourceType, name);
    if (bank == nullptr) {
        // A failed lookup also removes a controller that was there before the call, so the old
        // bank does not stay in use under a false result.
        object->DestroyController(slot);
        frame.PushBoolean(false);
        return 1;
    }
    (static_cast<Controller*>(object->GetController(slot))->*setter)(static_cast<Bank*>(bank));
    // Gives back the lookup's reference. It has to come after the setter, which needs the bank
    // alive while it takes it.
    bank->Release();
    frame.PushBoolean(true);
    return 1;
}

// Events ------------------------------------------------------------------------------------

constexpr const char* kUnsupportedHandle = "Unsupported handle argument type : only use object handles";
constexpr const char* kUnsupportedArgument = "Unsupported argument : please contact support (because it should be)";

void LogRejected(const char* prefix, const char* text)
{
    // The length of the line is charged to the game's log budget first, so a script that repeats
    // the mistake in a loop cannot flood the log.
    if (LogBudget::Game().Admit(std::strlen(prefix) + std::strlen(text)))
        Log::ErrorF(LogCategory::Scripting, "%s%s", prefix, text);
}

// The event arguments of the queued forms: a handle of another kind, or a value no message
// can carry, is left out with its log line.
void PushQueuedArguments(MessageManager& messages, const ScriptFrame& frame, AIRuntime& runtime, u32 first,
                         const char* prefix)
{
    const u32 count = frame.GetArgumentCount();
    // Positions start at 1, so the last argument is at count itself. A rejected argument leaves no
    // gap: from 5, a scene handle and "a", the handler receives 5 and "a".
    for (u32 position = first; position <= count; ++position) {
        switch (frame.GetKind(position)) {
        // Nil has no message form of its own here and goes as a null object.
        case ScriptFrame::kNil: messages.PushObject(nullptr); break;
        case ScriptFrame::kBoolean: messages.PushBoolean(frame.ReadBoolean(position)); break;
        case ScriptFrame::kNumber: messages.PushNumber(frame.ReadNumber(position)); break;
        case ScriptFrame::kString: messages.PushString(TextAt(frame, position).GetBuffer()); break;
        case ScriptFrame::kHandle: {
            void* target;
            // Resolve is asked for the object kind only, so handles of scenes, servers and the
            // like fail here and are logged.
            if (ScriptHandles::Resolve(frame, position, runtime, AIRuntime::kHandleObject, target))
                messages.PushObject(static_cast<const Object*>(target));
            else
                LogRejected(prefix, kUnsupportedHandle);
            break;
        }
        default: LogRejected(prefix, kUnsupportedArgument); break;
        }
    }
}

// Positions: the model name, then the event name, then the extra arguments.
void QueueEvent(ScriptFrame& frame, u32 modelPosition, bool delayed, const char* prefix)
{
    Object* object = ObjectAt(frame, 1);
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    AIRuntime* runtime = Runtime();
    MessageManager* messages = game != nullptr ? game->GetMessageManager() : nullptr;
    // Returns before the first push, so no values go to the message manager without the queue call
    // that belongs to them.
    if (object == nullptr || messages == nullptr || runtime == nullptr)
        return;
    const String model = TextAt(frame, modelPosition);
    // The event name is pushed first and the extra arguments after it in script order. The queue
    // call below then closes the message, so the order of these steps is the message's layout.
    messages->PushString(TextAt(frame, modelPosition + 1).GetBuffer());
    PushQueuedArguments(*messages, frame, *runtime, modelPosition + 2, prefix);
    // The delayed form has its delay at position 2, which is why its model name starts at 3; the
    // direct form has the model name at 2.
    if (delayed)
        messages->QueueDelayedMessage(object, model.GetBuffer(), MessageManager::kObjectEvent, frame.ReadNumber(2));
    else
        messages->QueueMessage(object, model.GetBuffer(), MessageManager::kObjectEvent);
}

// The part of a model name after its last '/'.
String ShortModelName(const String& name)
{
    const char* text = name.GetBuffer();
    // "folder/sub/door" gives "door", and a name without a slash is taken whole.
    const char* slash = std::strrchr(text, '/');
    return String(slash != nullptr ? slash + 1 : text);
}

// Converts the immediate event's extra arguments; the count of slots filled.
u32 FillImmediateArguments(const ScriptFrame& frame, AIRuntime& runtime, AIVariable* slots)
{
    constexpr const char* prefix = "object.sendEventImmediate: ";
    u32 filled = 0;
    const u32 count = frame.GetArgumentCount();
    // Positions 1 to 3 are the object, the model and the handler name, so the extra arguments
    // begin at 4.
    for (u32 position = 4; position <= count; ++position) {
        // Tested before a slot is touched, which keeps filled inside the caller's array. With 70
        // arguments, positions 4 to 67 fill the 64 slots; at position 68 the log reports 70 - 68 +
        // 1 = 3 dropped.
        if (filled == kMaxImmediateArguments) {
            if (LogBudget::Game().Admit(96))
                Log::WarningF(LogCategory::Scripting,
                              "object.sendEventImmediate: only %u event arguments are passed, %u dropped",
                              kMaxImmediateArguments, count - position + 1);
            break;
        }
        AIVariable& slot = slots[filled];
        switch (frame.GetKind(position)) {
        // Nil becomes an object value with scene and object id 0, the same form an object takes
        // further down.
        case ScriptFrame::kNil: slot.SetObjectValue(0, 0); break;
        case ScriptFrame::kBoolean: slot.SetBooleanValue(frame.ReadBoolean(position)); break;
        case ScriptFrame::kNumber: slot.SetNumberValue(frame.ReadNumber(position)); break;
        case ScriptFrame::kString: slot.SetStringValue(TextAt(frame, position)); break;
        case ScriptFrame::kHandle: {
            void* target;
            if (!ScriptHandles::Resolve(frame, position, runtime, AIRuntime::kHandleObject, target)) {
                LogRejected(prefix, kUnsupportedHandle);
                // Skips the increment at the end of the loop, so the next argument takes over this
                // slot and the filled ones stay side by side.
                continue;
            }
            const Object* object = static_cast<const Object*>(target);
            const Scene* scene = object != nullptr ? object->GetScene() : nullptr;
            // An object is passed as the pair of its scene's id and its own id, not as a pointer.
            // An object in no scene gets scene id 0.
            slot.SetObjectValue(scene != nullptr ? scene->GetID() : 0, object != nullptr ? object->GetID() : 0);
            break;
        }
        default: LogRejected(prefix, kUnsupportedArgument); continue;
        }
        ++filled;
    }
    return filled;
}

// The handler's results sit on top of the game's Lua stack. A script caller on that stack
// returns them as they are; any other caller gets them converted, and the stack drops them.
int HandOverResults(ScriptFrame& frame, AIRuntime& runtime, u32 count)
{
    lua50_State* state = runtime.GetLuaState();
    // Comparing the states matters because a Lua frame may belong to another state; results left
    // on this stack would then never reach its caller.
    auto* luaFrame = dynamic_cast<LuaScriptFrame*>(&frame);
    if (luaFrame != nullptr && luaFrame->GetState() == state)
        return static_cast<int>(count);
    LuaScriptFrame results(state);
    const u32 top = results.GetArgumentCount();
    // With 7 values on the stack and 2 results, the first result is at 6. They are copied from
    // there upwards, which keeps their order.
    const u32 first = top - count + 1;
    for (u32 position = first; position <= top; ++position) {
        switch (results.GetKind(position)) {
        case ScriptFrame::kBoolean: frame.PushBoolean(results.ReadBoolean(position)); break;
        case ScriptFrame::kNumber: frame.PushNumber(results.ReadNumber(position)); break;
        case ScriptFrame::kString: {
            u32 length;
            const char* text = results.ReadString(position, length);
            frame.PushString(text, length);
            break;
        }
        case ScriptFrame::kHandle: frame.PushHandle(results.ReadHandle(position)); break;
        // A result of a kind not listed becomes nil and is not skipped, so the number pushed still
        // equals the count returned.
        default: frame.PushNil(); break;
        }
    }
    // Must follow the copying, since the string pointers read above belong to values on this
    // stack. With first at 6 it cuts the stack to 5 and so removes just the results.
    lua50_settop(state, static_cast<int>(first) - 1);
    return static_cast<int>(count);
}

} // namespace ObjectPackageDetail

using namespace ObjectPackageDetail;

// The name and the rows reach the base class here; objectRows comes from the package macro near
// the top.
AIScriptAPI_Object::AIScriptAPI_Object() : ScriptTablePackage("object", objectRows) {}

AIScriptAPI_Object& AIScriptAPI_Object::GetInstance()
{
    // Built on the first call and shared from then on; C++ makes this initialisation happen once
    // even when threads race for it.
    static AIScriptAPI_Object package;
    return package;
}

// Identity and hierarchy --------------------------------------------------------------------

int AIScriptAPI_Object::GetHashCode(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    char text[16];
    // The '#' flag adds "0x" only to non-zero values, so the prefix is looked for before it is
    // skipped. Id 42 prints as "0x0000002a" and gives "0000002a"; id 0 prints as "00000000" and is
    // used whole. The longest text is 10 characters, so 16 bytes are enough.
    std::snprintf(text, sizeof(text), "%#.8x", object != nullptr ? object->GetID() : 0u);
    frame.PushText(text[1] == 'x' ? text + 2 : text);
    return 1;
}

int AIScriptAPI_Object::IsEqualTo(ScriptFrame& frame)
{
    // The objects are compared, not the handles, so two handles to one object are equal. Nil is
    // turned into null without a lookup, which makes two nils equal as well.
    const Object* a = frame.GetKind(1) != ScriptFrame::kNil ? ObjectAt(frame, 1) : nullptr;
    const Object* b = frame.GetKind(2) != ScriptFrame::kNil ? ObjectAt(frame, 2) : nullptr;
    frame.PushBoolean(a == b);
    return 1;
}

int AIScriptAPI_Object::IsKindOf(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    const u32 kind = frame.ReadIndex(2);
    // Kind 0 has no bits to test for, so it is taken as the question whether the object has no
    // kind at all.
    frame.PushBoolean(object != nullptr && (kind == 0 ? object->GetKinds() == 0 : object->HasKinds(kind)));
    return 1;
}

int AIScriptAPI_Object::HasController(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    // Script order: any, AI, animation, dynamics, navigation, sound.
    static constexpr u32 kBits[] = {ObjectControllerType::kAll, ObjectControllerType::kAI,
                                    ObjectControllerType::kAnimation, ObjectControllerType::kDynamics,
                                    ObjectControllerType::kNavigation, ObjectControllerType::kSound};
    const u32 type = frame.ReadIndex(2);
    // The script's number is a position in the table, not a bit: 2 selects the animation bit. A
    // number past the table's end answers false.
    frame.PushBoolean(object != nullptr && type < std::size(kBits) && object->HasFlags(kBits[type]));
    return 1;
}

int AIScriptAPI_Object::GetScene(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    AIRuntime* runtime = Runtime();
    if (object == nullptr || runtime == nullptr) {
        frame.PushNil();
        return 1;
    }
    // An object in no scene still gets a handle, one without target.
    const u32 handle = runtime->CreateHandle(AIRuntime::kHandleScene, object->GetScene(), false);
    if (handle == AIRuntime::kInvalidHandle)
        frame.PushNil();
    else
        frame.PushHandle(handle);
    return 1;
}

int AIScriptAPI_Object::GetParent(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    PushNew(frame, AIRuntime::kHandleObject, object != nullptr ? object->GetParent() : nullptr);
    return 1;
}

int AIScriptAPI_Object::SetParent(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    Object* parent = ObjectAt(frame, 2);
    const bool keepGlobal = frame.ReadBoolean(3);
    // The link, and a group made for it, take what they hold from the game budget before
    // anything changes: refused, the object keeps the parent it had. What is not used goes back.
    GameBudgetShare linkBytes;
    // No parent, or the object itself as parent, means the call only detaches. The checks and the
    // budget are then skipped.
    const bool links = parent != nullptr && parent != object;
    // A link the hierarchy refuses (the parent hangs below the object, or the chain would grow
    // too deep) is known from one walk up the parent's chain, before any group is made or the
    // object leaves its parent.
    if (links && !object->GetTransform().AcceptsParent(&parent->GetTransform()))
        return 0;
    // Takes room for a new group and a child entry together, before it is known whether a group
    // has to be made.
    if (links && !linkBytes.Take(ObjectGroupAttributes::GetGroupBytes() + ObjectGroupAttributes::GetChildBytes(),
                                 "Object parenting"))
        return 0;
    if (Object* old = object->GetParent()) {
        // Detaching can drop the last reference to the old parent, and its group is still used
        // afterwards, so it is held until the block ends.
        old->AddRef();
        if (auto* group = static_cast<ObjectGroupAttributes*>(old->GetAttributes(ObjectType::kGroup))) {
            group->RemoveChild(object);
            // A group lives only as long as it has children; the last one to leave takes the group
            // attributes with it.
            if (group->GetChildCount() == 0)
                old->DestroyAttributes(ObjectType::kGroup, true);
        } else {
            // A parent without group attributes has no child list to update, so the link is cut on
            // the object alone.
            object->SetParent(nullptr, true);
        }
        old->Release();
    }
    if (links) {
        // Asked only after the old link is gone: when the object is given the parent it already
        // had and was its only child, the group has just been destroyed and must be made again.
        const bool made = !parent->HasKinds(ObjectType::kGroup);
        if (!made || parent->CreateAttributes(ObjectType::kGroup, true)) {
            auto* group = static_cast<ObjectGroupAttributes*>(parent->GetAttributes(ObjectType::kGroup));
            // AddChild's answer and the actual parent must both agree before the bytes pass from
            // the local share to the group. Bytes for the group itself pass on only if this call
            // made it, or an existing group would be charged twice.
            if (group->AddChild(object, keepGlobal, -1) && object->GetParent() == parent) {
                group->HoldChildBytes(linkBytes);
                if (made)
                    group->HoldGroupBytes(linkBytes);
            } else if (made && group->GetChildCount() == 0) {
                // A refused child (the parent is its descendant) leaves no empty group behind.
                parent->DestroyAttributes(ObjectType::kGroup, true);
            }
        }
    }
    // Runs after a plain detach too, because the new chain changes where the object lies.
    Moved(*object);
    return 0;
}

int AIScriptAPI_Object::GetModelName(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    const ObjectModel* model = object != nullptr ? object->GetModel() : nullptr;
    PushText(frame, model != nullptr ? model->GetName() : String());
    return 1;
}

int AIScriptAPI_Object::GetChildCount(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    frame.PushNumber(object != nullptr ? static_cast<f32>(object->GetGroupChildCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Object::GetChildAt(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    const u32 index = frame.ReadIndex(2);
    // Child indices start at 0 and are checked against the count, so an index past the end never
    // reaches GetGroupChildAt.
    Object* child = object != nullptr && index < object->GetGroupChildCount() ? object->GetGroupChildAt(index) : nullptr;
    PushNew(frame, AIRuntime::kHandleObject, child);
    return 1;
}

// Visibility, activation and clipping -------------------------------------------------------

int AIScriptAPI_Object::EnableDistanceClipping(ScriptFrame& frame)
{
    return SetFlagBody(frame, Object::kFlagDistanceClipping, false);
}

int AIScriptAPI_Object::SetDistanceClippingThresholds(ScriptFrame& frame)
{
    if (Object* object = ObjectAt(frame, 1))
        object->SetClippingDistances(frame.ReadNumber(2), frame.ReadNumber(3));
    return 0;
}

int AIScriptAPI_Object::SetDistanceClippingFadeTime(ScriptFrame& frame)
{
    if (Object* object = ObjectAt(frame, 1))
        object->SetFadeTime(frame.ReadNumber(2));
    return 0;
}

int AIScriptAPI_Object::EnableDistanceActivation(ScriptFrame& frame)
{
    return SetFlagBody(frame, Object::kFlagDistanceActivation, false);
}

int AIScriptAPI_Object::SetDistanceActivationThresholds(ScriptFrame& frame)
{
    if (Object* object = ObjectAt(frame, 1))
        object->SetActivationDistances(frame.ReadNumber(2), frame.ReadNumber(3));
    return 0;
}

int AIScriptAPI_Object::EnableFrustumActivation(ScriptFrame& frame)
{
    return SetFlagBody(frame, Object::kFlagFrustumActivation, false);
}

int AIScriptAPI_Object::EnableZoneActivation(ScriptFrame& frame)
{
    return SetFlagBody(frame, Object::kFlagZoneActivation, false);
}

int AIScriptAPI_Object::SetCanBeReflected(ScriptFrame& frame)
{
    return SetFlagBody(frame, Object::kFlagCannotBeReflected, true);
}

int AIScriptAPI_Object::SetCanBeRefracted(ScriptFrame& frame)
{
    return SetFlagBody(frame, Object::kFlagCannotBeRefracted, true);
}

int AIScriptAPI_Object::SetCanBeOccluded(ScriptFrame& frame)
{
    return SetFlagBody(frame, Object::kFlagCannotBeOccluded, true);
}

int AIScriptAPI_Object::CanBeReflected(ScriptFrame& frame) { return ChainBody(frame, Object::kFlagCannotBeReflected, false); }

int AIScriptAPI_Object::CanBeRefracted(ScriptFrame& frame) { return ChainBody(frame, Object::kFlagCannotBeRefracted, false); }

// Looks at the object's own flag only, while the reflection and refraction questions also walk up
// the ancestors.
int AIScriptAPI_Object::CanBeOccluded(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    frame.PushBoolean(object != nullptr && !object->HasFlags(Object::kFlagCannotBeOccluded));
    return 1;
}

int AIScriptAPI_Object::SetVisible(ScriptFrame& frame) { return SetFlagBody(frame, Object::kFlagVisible, false); }

// Asks the whole chain, although SetVisible writes the object's own flag only. An object set
// visible under a hidden parent therefore still answers false.
int AIScriptAPI_Object::IsVisible(ScriptFrame& frame) { return ChainBody(frame, Object::kFlagVisible, true); }

int AIScriptAPI_Object::IsActive(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    frame.PushBoolean(object != nullptr && object->IsActive());
    return 1;
}

int AIScriptAPI_Object::ForceInactive(ScriptFrame& frame)
{
    if (Object* object = ObjectAt(frame, 1))
        object->SetForceInactive(frame.ReadBoolean(2), frame.ReadBoolean(3));
    return 0;
}

int AIScriptAPI_Object::SetReceivesCustomAIEventsWhenInactive(ScriptFrame& frame)
{
    return SetFlagBody(frame, Object::kFlagReceivesEventsWhenInactive, false);
}

int AIScriptAPI_Object::GetReceivesCustomAIEventsWhenInactive(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    frame.PushBoolean(object != nullptr && object->HasFlags(Object::kFlagReceivesEventsWhenInactive));
    return 1;
}

// Distances and bounds ----------------------------------------------------------------------

int AIScriptAPI_Object::GetDistanceToObject(ScriptFrame& frame)
{
    const Object* a = ObjectAt(frame, 1);
    const Object* b = ObjectAt(frame, 2);
    // Nil and not 0, so a script can tell a missing object from two objects at the same place.
    if (a == nullptr || b == nullptr) {
        frame.PushNil();
        return 1;
    }
    // Measured between the two origins in global space, so the sizes of the objects play no part
    // and objects under different parents compare correctly.
    frame.PushNumber((TranslationInSpace(*a, kGlobalSpace) - TranslationInSpace(*b, kGlobalSpace)).GetLength());
    return 1;
}

int AIScriptAPI_Object::GetBoundingSphereRadius(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object != nullptr)
        RefreshBounds(*object);
    frame.PushNumber(object != nullptr ? object->GetBoundingSphereRadius() : 0.0f);
    return 1;
}

int AIScriptAPI_Object::GetBoundingSphereCenter(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    // A point at the far end of the number range, not the origin, so that no object is not
    // mistaken for one standing at zero.
    if (object == nullptr)
        return Push3(frame, kLargestFloat);
    RefreshBounds(*object);
    return Push3(frame, object->GetBoundingSphereCenter());
}

int AIScriptAPI_Object::GetBoundingBoxMin(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return Push3(frame, kLargestFloat);
    RefreshBounds(*object);
    return Push3(frame, object->GetBoundingBox().min);
}

int AIScriptAPI_Object::GetBoundingBoxMax(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    // The negative sign completes the inverted box begun by GetBoundingBoxMin, so a comparison of
    // min and max shows that there is nothing in it.
    if (object == nullptr)
        return Push3(frame, -kLargestFloat);
    RefreshBounds(*object);
    return Push3(frame, object->GetBoundingBox().max);
}

// Transform options, joints and spaces ------------------------------------------------------

int AIScriptAPI_Object::SetTransformOption(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    const u32 option = frame.ReadIndex(2);
    const bool enable = frame.ReadBoolean(3);
    const u32 flags = object->GetTransform().GetFlags();
    const bool inheritsTranslation = (flags & Transform::kInheritsParentTranslation) != 0;
    const bool inheritsRotation = (flags & Transform::kInheritsParentRotation) != 0;
    const bool inheritsScale = (flags & Transform::kInheritsParentScale) != 0;
    bool allowed;
    // Options 0 to 2 depend on what is inherited at present. Scale needs translation and rotation,
    // and rotation can only be switched on with translation. With all three inherited, switching
    // off option 0 or 1 is refused and switching off 2 is allowed, so scale has to be given up
    // first. Options 3 and 4 have no conditions, and unknown ones are refused.
    switch (option) {
    case 0: allowed = enable || !(inheritsRotation && inheritsScale); break;
    case 1: allowed = enable ? inheritsTranslation : !inheritsScale; break;
    case 2: allowed = !enable || (inheritsTranslation && inheritsRotation); break;
    case 3:
    case 4: allowed = true; break;
    default: allowed = false; break;
    }
    if (allowed)
        object->GetTransform().SetOption(option, enable);
    // Runs even when the option was refused; that costs a recomputation of the bounds but changes
    // no transform. The pushed value tells the script which case it was.
    Moved(*object);
    frame.PushBoolean(allowed);
    return 1;
}

int AIScriptAPI_Object::GetTransformOption(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    frame.PushBoolean(object != nullptr && object->GetTransform().GetOption(frame.ReadIndex(2)));
    return 1;
}

int AIScriptAPI_Object::BindTransformToParentSkeletonJoint(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    // Each step needs the one before it, from parent to shape, mesh, skinning data and skeleton.
    // Null is passed down the chain, so the one test on the skeleton covers a gap at any point.
    const Object* parent = object != nullptr ? object->GetParent() : nullptr;
    auto* shape = parent != nullptr ? static_cast<ObjectShapeAttributes*>(parent->GetAttributes(ObjectType::kShape)) : nullptr;
    const GFXMeshInstance* mesh = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    const GFXSkinningData* skinning = mesh != nullptr ? mesh->GetSkinningData() : nullptr;
    const GFXSkeleton* skeleton = skinning != nullptr ? skinning->GetSkeleton() : nullptr;
    if (skeleton == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    const String name = TextAt(frame, 2);
    // The skeleton looks joints up by a key and not by text, so the name is turned into its CRC
    // with the same start value of 0 on each call.
    const u32 key = Crc32::Compute(name.GetCharacterCount(), name.GetBuffer(), 0);
    const u32 index = skeleton->FindJointIndex(key);
    if (index == kInvalidIndex) {
        frame.PushBoolean(false);
        return 1;
    }
    // The object stores the joint's key, not its index. The mask brings the index down to one
    // byte, the range 0 to 255, before the key is fetched.
    object->SetParentSkeletonJoint(static_cast<i32>(skeleton->GetJointKeyAt(index & 0xFFu)));
    frame.PushBoolean(true);
    return 1;
}

int AIScriptAPI_Object::UnbindTransformFromParentSkeletonJoint(ScriptFrame& frame)
{
    // Minus 1 means no joint, which leaves the object attached to its parent as a whole.
    if (Object* object = ObjectAt(frame, 1))
        object->SetParentSkeletonJoint(-1);
    return 0;
}

int AIScriptAPI_Object::TransformVector(ScriptFrame& frame) { return TransformBody(frame, false); }

int AIScriptAPI_Object::TransformPoint(ScriptFrame& frame) { return TransformBody(frame, true); }

// Readers -----------------------------------------------------------------------------------

int AIScriptAPI_Object::GetTranslation(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    return Push3(frame, object != nullptr ? TranslationInSpace(*object, SpaceAt(frame, 2)) : Vector3());
}

int AIScriptAPI_Object::GetRotation(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return Push3(frame, 0.0f);
    Vector3 angles;
    RotationInSpace(*object, SpaceAt(frame, 2)).GetEulerAngles(angles);
    return Push3(frame, angles * kRadiansToNegatedDegrees);
}

int AIScriptAPI_Object::GetRotationQuaternion(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    if (object == nullptr) {
        // Without an object the script gets 0, 0, 0, 1: still four values, and still a usable
        // rotation.
        Push3(frame, 0.0f);
        frame.PushNumber(1.0f);
        return 4;
    }
    const Quaternion q = RotationInSpace(*object, SpaceAt(frame, 2));
    frame.PushNumber(q.x);
    frame.PushNumber(q.y);
    frame.PushNumber(q.z);
    // The opposite of the sign change in RotationFromScriptQuaternion: an engine w of -0.7 is
    // pushed as 0.7, and setting 0.7 makes it -0.7 again.
    frame.PushNumber(-q.w);
    return 4;
}

int AIScriptAPI_Object::GetScale(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    // Takes no space argument: the transform's own scale is what is read. A missing object gives
    // 1, 1, 1, so multiplying by the result changes nothing.
    return Push3(frame, object != nullptr ? object->GetTransform().GetScale() : Vector3(1.0f, 1.0f, 1.0f));
}

// An object faces along its negative z axis, so this is GetZAxis with all signs turned.
int AIScriptAPI_Object::GetDirection(ScriptFrame& frame) { return AxisBody(frame, 2, true); }

int AIScriptAPI_Object::GetXAxis(ScriptFrame& frame) { return AxisBody(frame, 0, false); }

int AIScriptAPI_Object::GetYAxis(ScriptFrame& frame) { return AxisBody(frame, 1, false); }

int AIScriptAPI_Object::GetZAxis(ScriptFrame& frame) { return AxisBody(frame, 2, false); }

// Translation and scale ---------------------------------------------------------------------

int AIScriptAPI_Object::ResetTranslation(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    object->GetTransform().SetTranslation(Vector3(), SpaceAt(frame, 2));
    Moved(*object);
    return 0;
}

int AIScriptAPI_Object::MatchTranslation(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    const Object* other = ObjectAt(frame, 2);
    if (object == nullptr || other == nullptr)
        return 0;
    const Space space = SpaceAt(frame, 3);
    // Read and written in one space. In global space the objects end up in the same place; in
    // parent space the numbers are copied, and objects with different parents can still stand
    // apart.
    object->GetTransform().SetTranslation(TranslationInSpace(*other, space), space);
    Moved(*object);
    return 0;
}

int AIScriptAPI_Object::SetTranslation(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    object->GetTransform().SetTranslation(VectorAt(frame, 2), SpaceAt(frame, 5));
    Moved(*object);
    return 0;
}

int AIScriptAPI_Object::Translate(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    object->GetTransform().Translate(VectorAt(frame, 2), SpaceAt(frame, 5));
    Moved(*object);
    return 0;
}

int AIScriptAPI_Object::TranslateTo(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    const Space space = SpaceAt(frame, 5);
    const Vector3 current = TranslationInSpace(*object, space);
    const Vector3 target = VectorAt(frame, 2);
    // The factor follows the space at 5. Clamping keeps the object between its present place and
    // the target, so a factor above 1 stops at the target.
    const f32 t = ClampFactor(frame.ReadNumber(6));
    // Moves a share t of the remaining distance along each axis: from 10 towards 20 with t = 0.25
    // gives 12.5. Called again with the same factor it starts from 12.5 and gives 14.375, so
    // repeated calls slow down as they approach. std::fma rounds only once.
    const Vector3 moved(std::fma(t, target.x - current.x, current.x), std::fma(t, target.y - current.y, current.y),
                        std::fma(t, target.z - current.z, current.z));
    object->GetTransform().SetTranslation(moved, space);
    Moved(*object);
    return 0;
}

int AIScriptAPI_Object::SetUniformScale(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    const f32 scale = frame.ReadNumber(2);
    object->GetTransform().SetScale(Vector3(scale, scale, scale));
    Moved(*object);
    return 0;
}

int AIScriptAPI_Object::SetScale(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    object->GetTransform().SetScale(VectorAt(frame, 2));
    Moved(*object);
    return 0;
}

// Rotation ----------------------------------------------------------------------------------

int AIScriptAPI_Object::ResetRotation(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    // The identity in the chosen space: in global space the parent's rotation is cancelled out, in
    // parent space the object turns with its parent again.
    object->GetTransform().SetRotation(Quaternion(0.0f, 0.0f, 0.0f, 1.0f), SpaceAt(frame, 2));
    Moved(*object);
    return 0;
}

int AIScriptAPI_Object::MatchRotation(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    const Object* other = ObjectAt(frame, 2);
    if (object == nullptr || other == nullptr)
        return 0;
    const Space space = SpaceAt(frame, 3);
    // As with MatchTranslation, one space serves for reading and writing, so equal global
    // rotations result only when global space is asked for.
    object->GetTransform().SetRotation(RotationInSpace(*other, space), space);
    Moved(*object);
    return 0;
}

int AIScriptAPI_Object::SetRotation(ScriptFrame& frame) { return SetRotationBody(frame, RotationForm::kEuler, false); }

int AIScriptAPI_Object::SetRotationYPR(ScriptFrame& frame)
{
    return SetRotationBody(frame, RotationForm::kYawPitchRoll, false);
}

int AIScriptAPI_Object::SetRotationAxisAngle(ScriptFrame& frame)
{
    return SetRotationBody(frame, RotationForm::kAxisAngle, false);
}

int AIScriptAPI_Object::SetRotationQuaternion(ScriptFrame& frame)
{
    return SetRotationBody(frame, RotationForm::kQuaternion, false);
}

int AIScriptAPI_Object::Rotate(ScriptFrame& frame) { return SetRotationBody(frame, RotationForm::kEuler, true); }

int AIScriptAPI_Object::RotateYPR(ScriptFrame& frame) { return SetRotationBody(frame, RotationForm::kYawPitchRoll, true); }

int AIScriptAPI_Object::RotateAxisAngle(ScriptFrame& frame) { return SetRotationBody(frame, RotationForm::kAxisAngle, true); }

int AIScriptAPI_Object::RotateQuaternion(ScriptFrame& frame)
{
    return SetRotationBody(frame, RotationForm::kQuaternion, true);
}

int AIScriptAPI_Object::RotateTo(ScriptFrame& frame) { return RotateToBody(frame, RotationForm::kEuler); }

int AIScriptAPI_Object::RotateToYPR(ScriptFrame& frame) { return RotateToBody(frame, RotationForm::kYawPitchRoll); }

int AIScriptAPI_Object::RotateToAxisAngle(ScriptFrame& frame) { return RotateToBody(frame, RotationForm::kAxisAngle); }

int AIScriptAPI_Object::RotateToQuaternion(ScriptFrame& frame) { return RotateToBody(frame, RotationForm::kQuaternion); }

// Only the position turns about the pivot; the factor of the hidden twin is never read.
int AIScriptAPI_Object::RotateAround(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    const Quaternion q = RotationFromEulerDegrees(VectorAt(frame, 5));
    // The pivot is at 2 to 4, the Euler angles at 5 to 7 and the space at 8.
    object->GetTransform().RotateAround(VectorAt(frame, 2), q, SpaceAt(frame, 8));
    Moved(*object);
    return 0;
}

int AIScriptAPI_Object::RotateAroundTo(ScriptFrame& frame) { return RotateAround(frame); }

int AIScriptAPI_Object::LookAt(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    // Uses the y axis as up, so the script gives only the target at 2 to 4, the space at 5 and the
    // factor at 6. The factor is passed on as it is, not clamped here.
    object->GetTransform().LookAt(VectorAt(frame, 2), Vector3(0.0f, 1.0f, 0.0f), SpaceAt(frame, 5), frame.ReadNumber(6));
    Moved(*object);
    return 0;
}

int AIScriptAPI_Object::LookAtWithUp(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    // The script's up vector at 5 to 7 moves the space to 8 and the factor to 9.
    object->GetTransform().LookAt(VectorAt(frame, 2), VectorAt(frame, 5), SpaceAt(frame, 8), frame.ReadNumber(9));
    Moved(*object);
    return 0;
}

// Start (2 to 4) and end (6 to 8); argument 5 is read by nothing.
int AIScriptAPI_Object::InterpolateTranslation(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    const Vector3 start = VectorAt(frame, 2);
    const Vector3 end = VectorAt(frame, 6);
    // Unlike TranslateTo, this does not look at where the object is: the same arguments give the
    // same place on each call. Between 2 and 6 a factor of 0.25 gives 3.
    const f32 t = ClampFactor(frame.ReadNumber(10));
    object->GetTransform().SetTranslation(start + (end - start) * t, SpaceAt(frame, 9));
    Moved(*object);
    return 0;
}

int AIScriptAPI_Object::InterpolateRotation(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    const Quaternion start = RotationFromEulerDegrees(VectorAt(frame, 2));
    const Quaternion end = RotationFromEulerDegrees(VectorAt(frame, 6));
    // The factor goes in as read, since SlerpRotation clamps it. The turn takes the shorter way
    // between the two rotations, so a difference of 270 degrees about one axis is covered as 90
    // degrees the other way.
    object->GetTransform().SetRotation(SlerpRotation(start, end, frame.ReadNumber(10)), SpaceAt(frame, 9));
    Moved(*object);
    return 0;
}

// AI models, variables and banks ------------------------------------------------------------

int AIScriptAPI_Object::AddAIModel(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    // The order of the tests matters: the controller is looked for only on a real object and
    // created only when there is none.
    if (object == nullptr || (ControllerOf(*object) == nullptr && !object->CreateAIController())) {
        frame.PushBoolean(false);
        return 1;
    }
    Resource* model = GetNamedResource(ResourceType::AIModel, TextAt(frame, 2));
    // Fetched after the line that may have created it. From here on both exits release the model,
    // so no path keeps the lookup's reference.
    AIController* controller = ControllerOf(*object);
    if (model == nullptr || controller == nullptr) {
        if (model != nullptr)
            model->Release();
        frame.PushBoolean(false);
        return 1;
    }
    // False when the instance could not be made (past the game budget): true when it runs.
    AIModel* aiModel = static_cast<AIModel*>(model);
    // A null from AddAIModel is not yet a failure: an instance of this model may already be on the
    // controller, and the second search then answers true. The model is used in both calls, so its
    // release has to wait until after them.
    const bool runs = controller->AddAIModel(aiModel) != nullptr || controller->FindInstance(aiModel) != nullptr;
    model->Release();
    frame.PushBoolean(runs);
    return 1;
}

int AIScriptAPI_Object::RemoveAIModel(ScriptFrame& frame)
{
    Object* object = ObjectAt(frame, 1);
    if (object == nullptr)
        return 0;
    u32 index;
    // Accepts the short or the full name. Index is filled by the same search, so it belongs to
    // this instance as long as nothing is added or removed before RemoveAIInstance.
    const AIInstance* instance = FindInstance(*object, TextAt(frame, 2), NameMatch::kEither, &index);
    // A model whose own code runs stays.
    if (instance == nullptr || instance == AIInstance::GetRunningInstance() || AIInstance::IsRunning(instance))
        return 0;
    AIController* controller = ControllerOf(*object);
    controller->RemoveAIInstance(index);
    // Counted after the removal: when the last model goes, the empty controller goes too, and
    // AddAIModel makes a new one if needed.
    if (controller->GetInstanceCount() == 0)
        object->DestroyAIController();
    return 0;
}

int AIScriptAPI_Object::EnableAIModel(ScriptFrame& frame)
{
    // Only the full name matches here, folder included, while HasAIModel and the variable
    // functions go by the short name.
    if (AIInstance* instance = InstanceNamedAt(frame, 2, NameMatch::kFull))
        instance->SetEnabled(frame.ReadBoolean(3));
    return 0;
}

int AIScriptAPI_Object::GetAIModelCount(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    const AIController* controller = object != nullptr ? ControllerOf(*object) : nullptr;
    frame.PushNumber(controller != nullptr ? static_cast<f32>(controller->GetInstanceCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Object::GetAIModelNameAt(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    const AIController* controller = object != nullptr ? ControllerOf(*object) : nullptr;
    const AIInstance* instance = controller != nullptr ? controller->GetInstanceAt(frame.ReadIndex(2)) : nullptr;
    const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
    PushText(frame, model != nullptr ? model->GetName() : String());
    return 1;
}

int AIScriptAPI_Object::HasAIModel(ScriptFrame& frame)
{
    frame.PushBoolean(InstanceNamedAt(frame, 2, NameMatch::kShort) != nullptr);
    return 1;
}

int AIScriptAPI_Object::HasAIEventHandler(ScriptFrame& frame)
{
    const AIInstance* instance = InstanceNamedAt(frame, 2, NameMatch::kShort);
    u32 index;
    // GetModel needs no null test, because the search skips instances without a model. Index is
    // only there to receive the position and is not used.
    frame.PushBoolean(instance != nullptr && instance->GetModel()->GetHandlers().SearchIndex(TextAt(frame, 3), index));
    return 1;
}

int AIScriptAPI_Object::GetAIState(ScriptFrame& frame)
{
    const AIInstance* instance = InstanceNamedAt(frame, 2, NameMatch::kShort);
    // No instance is given the invalid index, and the range test before GetKeyAt turns that, or an
    // instance in no valid state, into an empty name.
    const u32 state = instance != nullptr ? instance->GetCurrentState() : kInvalidIndex;
    const auto* states = instance != nullptr ? &instance->GetModel()->GetStates() : nullptr;
    PushText(frame, states != nullptr && state < states->GetCount() ? states->GetKeyAt(state) : String());
    return 1;
}

int AIScriptAPI_Object::GetAIVariable(ScriptFrame& frame)
{
    AIVariable* variable = VariableAt(frame);
    AIRuntime* runtime = Runtime();
    // Nil is pushed for a variable that cannot be found, so a script cannot tell it from one that
    // holds nil.
    if (variable == nullptr || runtime == nullptr)
        frame.PushNil();
    else
        ScriptVariableAccess::Push(frame, *runtime, *variable);
    return 1;
}

int AIScriptAPI_Object::SetAIVariable(ScriptFrame& frame)
{
    AIVariable* variable = VariableAt(frame);
    AIRuntime* runtime = Runtime();
    // The new value is at position 4. The tests run from left to right, so Write is called only
    // with a variable and a runtime, and its own answer becomes the result.
    frame.PushBoolean(variable != nullptr && runtime != nullptr && ScriptVariableAccess::Write(frame, 4, *runtime, *variable));
    return 1;
}

int AIScriptAPI_Object::SetSoundBank(ScriptFrame& frame)
{
    // The setter is passed as a member pointer, which also fixes the controller and bank types
    // that SetBankBody casts to. Slot, resource type and setter must therefore belong together.
    return SetBankBody(frame, ObjectControllerType::kIndexSound, ResourceType::SoundBank, &SoundController::SetSoundBank);
}

int AIScriptAPI_Object::SetAnimBank(ScriptFrame& frame)
{
    return SetBankBody(frame, ObjectControllerType::kIndexAnimation, ResourceType::AnimBank, &AnimController::SetAnimBank);
}

// Events ------------------------------------------------------------------------------------

int AIScriptAPI_Object::SendEvent(ScriptFrame& frame)
{
    QueueEvent(frame, 2, false, "object.sendEvent: ");
    return 0;
}

int AIScriptAPI_Object::PostEvent(ScriptFrame& frame)
{
    // The delay takes position 2 and pushes the model name to 3. The empty prefix means rejected
    // arguments are logged without a function name.
    QueueEvent(frame, 3, true, "");
    return 0;
}

int AIScriptAPI_Object::SendEventImmediate(ScriptFrame& frame)
{
    const Object* object = ObjectAt(frame, 1);
    AIRuntime* runtime = Runtime();
    if (object == nullptr || runtime == nullptr)
        return 0;
    // Scripts may give the model with its folder, but the search below goes by short name, so the
    // folder is cut off first.
    const String model = ShortModelName(TextAt(frame, 2));
    const String handler = TextAt(frame, 3);
    AIVariable arguments[kMaxImmediateArguments];
    const u32 count = FillImmediateArguments(frame, *runtime, arguments);
    AIInstance* instance = FindInstance(*object, model, NameMatch::kShort);
    // The height is taken right before the call, so that what the handler leaves can be told apart
    // from values already on the stack.
    const int before = lua50_gettop(runtime->GetLuaState());
    u32 results = instance != nullptr ? instance->CallHandler(handler.GetBuffer(), count, arguments) : AIInstance::kCallFailed;
    // Runs through all the slots, used or not, and before the early return below, so a failed call
    // clears its arguments too.
    for (AIVariable& argument : arguments)
        argument.SetType(AIVariable::kTypeNil);
    // Called outside any script call, the call was the outermost one and its end emptied the
    // stack: there are no results to hand over then.
    const int left = lua50_gettop(runtime->GetLuaState()) - before;
    if (results == AIInstance::kCallFailed || left <= 0)
        return 0;
    // Never hands over more than the stack has grown by: with 3 results reported and 2 values
    // left, 2 are passed. Otherwise the caller's own values would be taken for results.
    return HandOverResults(frame, *runtime, std::min(results, static_cast<u32>(left)));
}

// Native only: counted raw pointers --------------------------------------------------------------

namespace ObjectPointerRegistry {

// Addresses handed out by acquirePointer with the references each still holds. Plug-ins may call
// from their own threads, so the list is locked.
struct Entry {
    Object* object;
    // Equals the acquires not yet released. An entry is removed when this reaches zero, so one
    // found in the list stands for at least one live reference.
    u32 references;
};
// Guards entries and the counts in it. Find does not take it, so its callers must already hold it.
std::mutex lock;
Array<Entry> entries;

Entry* Find(const void* address)
{
    // Compares addresses without looking behind them, so even an address whose object is gone can
    // be asked about. The result points into the array and is good only until entries are added or
    // removed, or the lock is given up.
    for (Entry& entry : entries)
        if (entry.object == address)
            return &entry;
    return nullptr;
}

// The raw address of a native argument (type 0x80); null otherwise.
void* ReadAddress(u32 argumentCount, const K7ZX::AIVariable* arguments)
{
    if (argumentCount < 1 || arguments == nullptr || arguments[0].type != K7ZX::AIVariable::kTypeHandle)
        return nullptr;
    // Only turns the bits into a pointer. Nothing may be read through it until Find has confirmed
    // the address.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(arguments[0].value.bits));
}

} // namespace ObjectPointerRegistry

u32 AIScriptAPI_Object::AcquirePointer(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results)
{
    // Puts the native arguments behind the frame interface, so the object is read by the same code
    // as for scripts. There is no room for results in it; they are written directly below.
    const NativeScriptFrame frame(argumentCount, arguments, nullptr, 0);
    Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    if (object == nullptr || results == nullptr)
        return 0;
    {
        std::lock_guard<std::mutex> guard(ObjectPointerRegistry::lock);
        // An object already in the list only has its count raised, so there is one entry per
        // address and ReleasePointer can stop at the first match.
        if (ObjectPointerRegistry::Entry* entry = ObjectPointerRegistry::Find(object))
            ++entry->references;
        else if (ObjectPointerRegistry::entries.Add({object, 1}) == kInvalidIndex)
            return 0;
    }
    // Each successful call adds one reference to the object and one to its entry. A failed add has
    // returned by now, so no reference is taken that the list does not know of.
    object->AddRef();
    results[0].SetNil();
    results[0].type = K7ZX::AIVariable::kTypeHandle;
    // The result has the handle type, but its bits are the raw address. It is meant for
    // GetHandleFromPointer and ReleasePointer, which read it back through ReadAddress.
    results[0].value.bits = static_cast<u64>(reinterpret_cast<uintptr_t>(object));
    return 1;
}

u32 AIScriptAPI_Object::GetHandleFromPointer(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results)
{
    if (results == nullptr)
        return 0;
    void* address = ObjectPointerRegistry::ReadAddress(argumentCount, arguments);
    Object* object = nullptr;
    {
        std::lock_guard<std::mutex> guard(ObjectPointerRegistry::lock);
        // Only an address in the list is turned into an object; any other number leaves object
        // null without being dereferenced.
        if (address != nullptr && ObjectPointerRegistry::Find(address) != nullptr)
            object = static_cast<Object*>(address);
    }
    // An unknown address still gives one result, a handle made with a null target, so the caller
    // must look at the handle and not at the count.
    K7ZX::AIVariable::SetHandle(results[0], AIRuntime::kHandleObject, object);
    return 1;
}

u32 AIScriptAPI_Object::ReleasePointer(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* /*results*/)
{
    void* address = ObjectPointerRegistry::ReadAddress(argumentCount, arguments);
    Object* object = nullptr;
    {
        std::lock_guard<std::mutex> guard(ObjectPointerRegistry::lock);
        Array<ObjectPointerRegistry::Entry>& entries = ObjectPointerRegistry::entries;
        // A null address ends the loop before it starts. For an address not in the list nothing is
        // found and the call does nothing: after two acquires, a third release changes no count.
        for (u32 i = 0; address != nullptr && i < entries.GetCount(); ++i) {
            if (entries[i].object != address)
                continue;
            // Copied before the entry may be removed, since the object is needed once the lock is
            // gone. RemoveAt shifts the array, but the loop ends right after it.
            object = entries[i].object;
            if (--entries[i].references == 0)
                entries.RemoveAt(i);
            break;
        }
    }
    // Done outside the lock: this may be the last reference, and if the object's destruction led
    // back into these functions, a lock still held would block the thread on itself.
    if (object != nullptr)
        object->Release();
    return 0;
}

} // namespace Corvane::EngineCore
