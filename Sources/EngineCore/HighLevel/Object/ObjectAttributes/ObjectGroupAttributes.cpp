#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectRecordReader.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"

#include <algorithm>

namespace Corvane::EngineCore {

namespace {

// Size of the smallest child entry: its section's size word.
constexpr u32 kMinChildEntrySize = 4;
// How deep the group being loaded lies in nested group records (main thread only).
u32 loadDepth = 0;

ObjectFactory* GetObjectFactory()
{
    return ObjectFactory::GetInstance();
}

void MoveToScene(Object* child, Scene* scene)
{
    Scene* current = child->GetScene();
    if (current == scene)
        return;
    if (current != nullptr)
        current->RemoveObject(child, true);
    if (scene != nullptr)
        scene->AddObject(child);
}

} // namespace

ObjectGroupAttributes::~ObjectGroupAttributes()
{
    RemoveAllChildren(true);
}

// Hierarchy ------------------------------------------------------------------------------------

bool ObjectGroupAttributes::AddChild(Object* child, bool keepGlobalTransform, i32 index)
{
    Object* group = GetOwner();
    if (child == nullptr || child == group)
        return false;
    if (child->GetParent() == group)
        return true;
    if (child->IsAncestorOf(group) || !child->GetTransform().AcceptsParent(&group->GetTransform()))
        return false;
    if (index != -1 && (index < 0 || static_cast<u32>(index) > children.GetCount()))
        return false;
    child->AddRef();
    MoveToScene(child, group->GetScene());
    if (child->GetParent() != nullptr)
        child->SetParent(nullptr, keepGlobalTransform);
    child->SetParent(group, keepGlobalTransform);
    if (index == -1 || static_cast<u32>(index) == children.GetCount())
        children.Add(child);
    else
        children.InsertAt(static_cast<u32>(index), child);
    group->InvalidateBoundingVolumesInternal(true, false);
    child->Release();
    return true;
}

// A child that another group has taken since is only dropped from this list.
void ObjectGroupAttributes::Unparent(Object* child, bool keepGlobalTransform)
{
    if (child != nullptr && child->GetParent() == GetOwner())
        child->SetParent(nullptr, keepGlobalTransform);
}

bool ObjectGroupAttributes::RemoveChildAt(u32 index, bool keepGlobalTransform)
{
    if (index >= children.GetCount())
        return false;
    Object* child = children[index];
    children.RemoveAt(index);
    Unparent(child, keepGlobalTransform);
    GetOwner()->InvalidateBoundingVolumesInternal(true, false);
    return true;
}

bool ObjectGroupAttributes::RemoveChild(const Object* child)
{
    for (u32 i = 0; i < children.GetCount(); ++i)
        if (children[i] == child)
            return RemoveChildAt(i, true);
    return false;
}

void ObjectGroupAttributes::RemoveAllChildren(bool keepGlobalTransform)
{
    Array<Object*> leaving(children);
    children.RemoveAll(true, true);
    for (Object* child : leaving)
        Unparent(child, keepGlobalTransform);
    if (GetOwner() != nullptr)
        GetOwner()->InvalidateBoundingVolumesInternal(true, false);
}

// Record ---------------------------------------------------------------------------------------

bool ObjectGroupAttributes::IsSavedChild(const Object* child) const
{
    return child != nullptr && !child->HasFlags(Object::kFlagUsedByUser) &&
           (child->GetID() & Object::kRuntimeIDBit) == 0 && child->GetParent() == GetOwner();
}

void ObjectGroupAttributes::LoadChild(File& file)
{
    if (!ObjectRecordReader::OpenSection(file))
        return;
    if (file.GetCurrentSectionSize() == 0) {
        file.EndReadSection();
        return;
    }
    ObjectFactory* factory = GetObjectFactory();
    Object* child = factory != nullptr ? factory->CreateObject(0, 0) : nullptr;
    if (child == nullptr) {
        file.EndReadSection();
        return;
    }
    child->Load(file);
    file.EndReadSection();
    AddChild(child, false, -1);
    child->Release();
}

bool ObjectGroupAttributes::Load(File& file, u8 /*version*/)
{
    if (!ObjectRecordReader::OpenSection(file))
        return false;
    const u32 sectionEnd = ObjectRecordReader::GetSectionEnd(file);
    u32 count = 0;
    if (loadDepth >= kMaxLoadDepth) {
        Log::Warning(LogCategory::LoadSave, "Group records nest too deeply: children skipped");
    } else if (ObjectRecordReader::ReadCount(file, sectionEnd, kMinChildEntrySize, count)) {
        ++loadDepth;
        for (u32 i = 0; i < count && file.GetCursor() < sectionEnd; ++i)
            LoadChild(file);
        --loadDepth;
    }
    file.EndReadSection();
    return true;
}

bool ObjectGroupAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    u32 count = 0;
    for (const Object* child : children)
        if (IsSavedChild(child))
            ++count;
    file.WriteUInt32(count);
    for (Object* child : children) {
        if (!IsSavedChild(child))
            continue;
        file.BeginWriteSection();
        child->Save(file);
        file.EndWriteSection();
    }
    return file.EndWriteSection();
}

// Copies, searches, bounds -----------------------------------------------------------------------

bool ObjectGroupAttributes::CopyFrom(const Object& source)
{
    RemoveAllChildren(true);
    const ObjectAttributes* other = source.GetAttributes(ObjectType::kGroup);
    ObjectFactory* factory = GetObjectFactory();
    if (other == nullptr || factory == nullptr)
        return true;
    for (u32 i = 0; i < other->GetChildCount(); ++i) {
        Object* copy = factory->CreateObjectCopy(other->GetChildAt(i), 0);
        if (copy == nullptr)
            continue;
        // A copy the group could not take is not kept alive by anything else.
        AddChild(copy, false, -1);
        copy->Release();
    }
    return true;
}

bool ObjectGroupAttributes::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter,
                                                      bool skipModel)
{
    bool found = false;
    for (Object* child : children)
        found |= child->SearchReferencedResources(type, resources, filter, skipModel);
    return found;
}

bool ObjectGroupAttributes::SearchReferencedModels(u32 type, Array<ObjectModel*>& models)
{
    bool found = false;
    for (Object* child : children)
        found |= child->SearchReferencedModels(type, models);
    return found;
}

bool ObjectGroupAttributes::ComputeBoundingBox(Box& box)
{
    if (children.IsEmpty())
        return false;
    box = children[0]->GetBoundingBox();
    for (u32 i = 1; i < children.GetCount(); ++i) {
        const Box& other = children[i]->GetBoundingBox();
        box.min = {std::min(box.min.x, other.min.x), std::min(box.min.y, other.min.y), std::min(box.min.z, other.min.z)};
        box.max = {std::max(box.max.x, other.max.x), std::max(box.max.y, other.max.y), std::max(box.max.z, other.max.z)};
    }
    return true;
}

} // namespace Corvane::EngineCore
