/*
 * Lets scripts count the children of a group object and fetch them one by one. Both handlers
 * resolve the first argument through ReadGroup, which gives null for anything but a group, and
 * then push exactly one value. A failed lookup therefore reads as a count of 0 or a nil child.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Group.h"

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(group, CORVANE_SCRIPT_PACKAGE_GROUP)

} // namespace

namespace GroupPackageDetail {

const ObjectGroupAttributes* ReadGroup(const ScriptFrame& frame)
{
    // The kind test has to come before the cast: static_cast checks nothing at run time, so the
    // attributes must already be known to be a group's.
    const Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    return object != nullptr && object->HasKinds(ObjectType::kGroup)
               ? static_cast<const ObjectGroupAttributes*>(object->GetAttributes(ObjectType::kGroup))
               : nullptr;
}

} // namespace GroupPackageDetail

AIScriptAPI_Group::AIScriptAPI_Group() : ScriptTablePackage("group", groupRows) {}

AIScriptAPI_Group& AIScriptAPI_Group::GetInstance()
{
    static AIScriptAPI_Group package;
    return package;
}

int AIScriptAPI_Group::GetSubObjectCount(ScriptFrame& frame)
{
    const ObjectGroupAttributes* group = GroupPackageDetail::ReadGroup(frame);
    frame.PushNumber(group != nullptr ? static_cast<f32>(group->GetChildCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Group::GetSubObjectAt(ScriptFrame& frame)
{
    const ObjectGroupAttributes* group = GroupPackageDetail::ReadGroup(frame);
    // The index goes to GetChildAt without a range check here; a null child becomes nil below.
    Object* child = group != nullptr ? group->GetChildAt(frame.ReadIndex(2)) : nullptr;
    if (child == nullptr)
        frame.PushNil();
    else
        ScriptWorldArguments::PushObject(frame, child);
    return 1;
}

} // namespace Corvane::EngineCore
