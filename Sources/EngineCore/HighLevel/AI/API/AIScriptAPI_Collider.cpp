/*
 * Lets scripts create, remove and switch off an object's collider attributes. Each function finds
 * its object from the frame's first argument, checks that the object has the collider kind, then
 * acts through Object or through the attributes that ReadCollider returns. Nothing is kept between
 * calls: what changes lives in the object. The returned integer is the number of values pushed, 1
 * for Create and the two queries and 0 for the rest.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Collider.h"

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(collider, CORVANE_SCRIPT_PACKAGE_COLLIDER)

} // namespace

namespace ColliderPackageDetail {

ObjectColliderAttributes* ReadCollider(const ScriptFrame& frame)
{
    // The kind test comes before the downcast because static_cast checks nothing at run time. Null
    // covers both a missing object and one without a collider, so callers need a single test.
    Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    return object != nullptr && object->HasKinds(ObjectType::kCollider)
               ? static_cast<ObjectColliderAttributes*>(object->GetAttributes(ObjectType::kCollider))
               : nullptr;
}

} // namespace ColliderPackageDetail

AIScriptAPI_Collider::AIScriptAPI_Collider() : ScriptTablePackage("collider", colliderRows) {}

AIScriptAPI_Collider& AIScriptAPI_Collider::GetInstance()
{
    static AIScriptAPI_Collider package;
    return package;
}

int AIScriptAPI_Collider::Create(ScriptFrame& frame)
{
    Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    // Evaluated left to right: an object that already has a collider answers false before
    // CreateAttributes is reached, so its present settings are left alone.
    frame.PushBoolean(object != nullptr && !object->HasKinds(ObjectType::kCollider) &&
                      object->CreateAttributes(ObjectType::kCollider, true));
    return 1;
}

int AIScriptAPI_Collider::Destroy(ScriptFrame& frame)
{
    Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    if (object != nullptr && object->HasKinds(ObjectType::kCollider))
        object->DestroyAttributes(ObjectType::kCollider, true);
    return 0;
}

int AIScriptAPI_Collider::SetAlwaysDisabled(ScriptFrame& frame)
{
    if (ObjectColliderAttributes* collider = ColliderPackageDetail::ReadCollider(frame))
        collider->SetAlwaysDisabled(frame.ReadBoolean(2));
    return 0;
}

int AIScriptAPI_Collider::IsAlwaysDisabled(ScriptFrame& frame)
{
    const ObjectColliderAttributes* collider = ColliderPackageDetail::ReadCollider(frame);
    // False also stands for an object without a collider; a script cannot tell the two cases
    // apart.
    frame.PushBoolean(collider != nullptr && collider->IsAlwaysDisabled());
    return 1;
}

int AIScriptAPI_Collider::SetDisabledWhenObjectInactive(ScriptFrame& frame)
{
    if (ObjectColliderAttributes* collider = ColliderPackageDetail::ReadCollider(frame))
        collider->SetDisabledWhenObjectInactive(frame.ReadBoolean(2));
    return 0;
}

int AIScriptAPI_Collider::IsDisabledWhenObjectInactive(ScriptFrame& frame)
{
    const ObjectColliderAttributes* collider = ColliderPackageDetail::ReadCollider(frame);
    frame.PushBoolean(collider != nullptr && collider->IsDisabledWhenObjectInactive());
    return 1;
}

} // namespace Corvane::EngineCore
