/*
 * Makes and frees attribute objects by kind index through pairs of create and destroy functions.
 * Create and Destroy both look the pair up in CreatorFor, which prefers one installed through
 * SetCreator and otherwise takes the built-in one. The pair is looked up anew on each call and not
 * stored with the attribute, so change a kind's creator only while no attribute of that kind is
 * alive; otherwise the new destroy function receives an object the old create function made.
 */
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

#include "EngineCore/LowLevel/Core/Memory.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"

namespace Corvane::EngineCore {

namespace {

template <typename Kind>
ObjectAttributes* CreateKind()
{
    return CORVANE_NEW(Kind, MemoryCategory::Objects);
}

// The downcast is unchecked: Kind must be the class the attribute was created as, since the free
// works from the static type of the pointer.
template <typename Kind>
void DestroyKind(ObjectAttributes* attributes)
{
    Kind* kind = static_cast<Kind*>(attributes);
    Memory::Free(kind, true);
}

template <typename Kind>
constexpr ObjectAttributes::Creator CreatorOf()
{
    return ObjectAttributes::Creator{&CreateKind<Kind>, &DestroyKind<Kind>};
}

ObjectAttributes::Creator BuiltInCreator(u32 kindIndex)
{
    // Case numbers are bit positions in ObjectType, so they must follow its order: kShape is 0x10,
    // which is 1 << 4, hence case 4.
    switch (kindIndex) {
    case 0: return CreatorOf<ObjectCameraAttributes>();
    case 1: return CreatorOf<ObjectGroupAttributes>();
    case 2: return CreatorOf<ObjectLightAttributes>();
    case 3: return CreatorOf<ObjectSfxAttributes>();
    case 4: return CreatorOf<ObjectShapeAttributes>();
    case 5: return CreatorOf<ObjectSensorAttributes>();
    case 6: return CreatorOf<ObjectOccluderAttributes>();
    case 7: return CreatorOf<ObjectColliderAttributes>();
    case 8: return CreatorOf<ObjectReflectorAttributes>();
    case 9: return CreatorOf<ObjectProjectorAttributes>();
    default: return ObjectAttributes::Creator{};
    }
}

ObjectAttributes::Creator installedCreators[ObjectType::kCount];

// Does no range check; callers must pass an index below ObjectType::kCount. The built-in table is
// filled on the first call.
const ObjectAttributes::Creator& CreatorFor(u32 kindIndex)
{
    static ObjectAttributes::Creator builtIn[ObjectType::kCount];
    static bool filled = false;
    if (!filled) {
        for (u32 i = 0; i < ObjectType::kCount; ++i)
            builtIn[i] = BuiltInCreator(i);
        filled = true;
    }
    return installedCreators[kindIndex].create != nullptr ? installedCreators[kindIndex] : builtIn[kindIndex];
}

} // namespace

// The base has no settings to copy, so it reports success.
bool ObjectAttributes::CopyFrom(const Object& /*source*/)
{
    return true;
}

// False here means that nothing was added to the list.
bool ObjectAttributes::SearchReferencedResources(u32 /*type*/, Array<ResourceRef>& /*resources*/, bool /*filter*/,
                                                 bool /*skipModel*/)
{
    return false;
}

bool ObjectAttributes::SearchReferencedModels(u32 /*type*/, Array<ObjectModel*>& /*models*/)
{
    return false;
}

ObjectAttributes* ObjectAttributes::Create(u32 kindIndex)
{
    if (kindIndex >= ObjectType::kCount)
        return nullptr;
    const Creator& creator = CreatorFor(kindIndex);
    return creator.create != nullptr ? creator.create() : nullptr;
}

void ObjectAttributes::Destroy(u32 kindIndex, ObjectAttributes* attributes)
{
    if (attributes == nullptr || kindIndex >= ObjectType::kCount)
        return;
    const Creator& creator = CreatorFor(kindIndex);
    if (creator.destroy != nullptr)
        creator.destroy(attributes);
}

void ObjectAttributes::SetCreator(u32 kindIndex, const Creator& creator)
{
    // An empty pair marks the kind as not overridden, because CreatorFor tests only the create
    // function.
    if (kindIndex < ObjectType::kCount)
        installedCreators[kindIndex] = creator.create != nullptr ? creator : Creator{};
}

} // namespace Corvane::EngineCore
