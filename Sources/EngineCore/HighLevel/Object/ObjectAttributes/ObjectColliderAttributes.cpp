/*
 * Ties an object to its static collision geometry in the physics world of its scene: the geometry
 * is requested when the object enters a scene or is created, follows its transform, and is
 * destroyed before the object leaves or this attribute dies. Two saved options and the owner's
 * activity decide whether it is enabled, and the always-disabled option wins. Changes reach the
 * geometry through SetEnabled. The world is looked up through the owner's scene on each use, so
 * without a scene these calls leave it alone.
 */
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectRecordReader.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"

namespace Corvane::EngineCore {

ObjectColliderAttributes::~ObjectColliderAttributes()
{
    if (SceneDynamicsManager* world = GetWorld(); world != nullptr && !geomKeys.IsEmpty())
        world->DestroyColliderGeoms(GetOwner());
    geomKeys.RemoveAll(true, true);
}

SceneDynamicsManager* ObjectColliderAttributes::GetWorld() const
{
    Scene* scene = GetOwner() != nullptr ? GetOwner()->GetScene() : nullptr;
    return scene != nullptr ? scene->GetDynamicsManager() : nullptr;
}

// Record --------------------------------------------------------------------------------------

bool ObjectColliderAttributes::Load(File& file, u8 version)
{
    if (!ObjectRecordReader::OpenSection(file))
        return false;
    u32 value = 0;
    // Records up to version 42 hold no options; they, like a failed read, leave the current ones
    // in place.
    if (version > 42 && file.ReadUInt32(value))
        options = value;
    file.EndReadSection();
    return true;
}

bool ObjectColliderAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    file.WriteUInt32(options);
    return file.EndWriteSection();
}

bool ObjectColliderAttributes::CopyFrom(const Object& source)
{
    const auto* other = dynamic_cast<const ObjectColliderAttributes*>(source.GetAttributes(ObjectType::kCollider));
    // A source without a collider counts as having no options, so both are cleared here. Going
    // through the setters also updates the enabled state, which copying the word alone would not.
    const u32 theirs = other != nullptr ? other->options : 0;
    SetDisabledWhenObjectInactive((theirs & kOptionDisabledWhenInactive) != 0);
    SetAlwaysDisabled((theirs & kOptionAlwaysDisabled) != 0);
    return true;
}

// Life of the geometry --------------------------------------------------------------------------

void ObjectColliderAttributes::OnSceneChanging(Scene* /*newScene*/)
{
    // This has to run while the object still belongs to the scene it leaves, since GetWorld finds
    // the world through that scene.
    if (SceneDynamicsManager* world = GetWorld(); world != nullptr && !geomKeys.IsEmpty())
        world->DestroyColliderGeoms(GetOwner());
}

void ObjectColliderAttributes::OnSceneChanged()
{
    if (SceneDynamicsManager* world = GetWorld(); world != nullptr)
        world->CreateColliderGeoms(GetOwner());
}

void ObjectColliderAttributes::OnTransformUpdated()
{
    SceneDynamicsManager* world = GetWorld();
    if (world == nullptr)
        return;
    for (unsigned long key : geomKeys)
        world->UpdateColliderGeomTransform(key);
}

void ObjectColliderAttributes::OnCreated()
{
    // A scene change may have made the geometry already; the check for an empty list keeps it from
    // being made twice.
    if (SceneDynamicsManager* world = GetWorld(); world != nullptr && geomKeys.IsEmpty())
        world->CreateColliderGeoms(GetOwner());
}

bool ObjectColliderAttributes::ComputeBoundingBox(Box& box)
{
    box = Box();
    return true;
}

// Enabling ----------------------------------------------------------------------------------------

void ObjectColliderAttributes::OnObjectActivated()
{
    if (IsDisabledWhenObjectInactive())
        SetEnabled(!IsAlwaysDisabled());
}

void ObjectColliderAttributes::OnObjectDeactivated()
{
    if (IsDisabledWhenObjectInactive())
        SetEnabled(false);
}

void ObjectColliderAttributes::SetDisabledWhenObjectInactive(bool value)
{
    if (IsDisabledWhenObjectInactive() == value)
        return;
    const bool alwaysDisabled = IsAlwaysDisabled();
    options = value ? (options | kOptionDisabledWhenInactive) : (options & ~kOptionDisabledWhenInactive);
    if (alwaysDisabled)
        SetEnabled(false);
    else if (value && GetOwner() != nullptr)
        SetEnabled(GetOwner()->IsActive());
    else
        SetEnabled(true);
}

void ObjectColliderAttributes::SetAlwaysDisabled(bool value)
{
    if (IsAlwaysDisabled() == value)
        return;
    if (value) {
        options |= kOptionAlwaysDisabled;
        SetEnabled(false);
        return;
    }
    options &= ~kOptionAlwaysDisabled;
    if (GetOwner() == nullptr)
        return;
    // With the always-disabled option gone, the other one decides again: options 3 become 1, and
    // the geometry is enabled only if the owner is active.
    SetEnabled(IsDisabledWhenObjectInactive() ? GetOwner()->IsActive() : true);
}

void ObjectColliderAttributes::SetEnabled(bool enabled)
{
    SceneDynamicsManager* world = GetWorld();
    // The state bit changes only together with the world's geometry, so without a world the call
    // has no effect.
    if (world == nullptr || IsEnabled() == enabled)
        return;
    for (unsigned long key : geomKeys)
        world->EnableColliderGeom(key, enabled);
    state = enabled ? (state | kStateEnabled) : (state & ~kStateEnabled);
}

// A key is a record the world has just made, never one listed already: no search, so that a
// mesh of many subsets lists its geometry in time linear in their count.
void ObjectColliderAttributes::AddGeomKey(unsigned long key)
{
    geomKeys.Add(key);
}

void ObjectColliderAttributes::RemoveGeomKey(unsigned long key)
{
    // Removes the first match and stops at once, as the list has just changed under the loop. An
    // unknown key changes nothing.
    for (u32 i = 0; i < geomKeys.GetCount(); ++i)
        if (geomKeys[i] == key) {
            geomKeys.RemoveAt(i);
            return;
        }
}

} // namespace Corvane::EngineCore
