#pragma once

#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class Object;
class ObjectModel;
class Scene;
class Transform;
struct Box;

// The attribute kinds an object can carry, one bit each; the bit order is the order in which
// an object talks to its attributes.
namespace ObjectType {
inline constexpr u32 kDummy = 0x0;
inline constexpr u32 kCamera = 0x1;
inline constexpr u32 kGroup = 0x2;
inline constexpr u32 kLight = 0x4;
inline constexpr u32 kSfx = 0x8;
inline constexpr u32 kShape = 0x10;
inline constexpr u32 kSensor = 0x20;
inline constexpr u32 kOccluder = 0x40;
inline constexpr u32 kCollider = 0x80;
inline constexpr u32 kReflector = 0x100;
inline constexpr u32 kProjector = 0x200;
inline constexpr u32 kCount = 10;
inline constexpr u32 kAll = 0x7FFFFFFF;

// Index 0 for the camera bit up to 9 for the projector bit.
inline constexpr u32 BitOf(u32 index)
{
    return 1u << index;
}
} // namespace ObjectType

// The kind of image resource an attribute holds in a map slot.
namespace MapKind {
inline constexpr u8 kUnknown = 0;
inline constexpr u8 kTexture = 1;
inline constexpr u8 kTextureClip = 2;
inline constexpr u8 kRenderMap = 3;
inline constexpr u8 kMovie = 4;
inline constexpr u8 kPixelMap = 5;
} // namespace MapKind

// The base of the ten attribute kinds. The object creates an attribute, sets its owner and
// then calls OnCreated; afterwards it calls the operations below at fixed points of its life,
// always on the present attributes in ObjectType bit order. Load and Save read and write the
// kind's data inside its own size-prefixed File section of the object record. Note that
// File::BeginReadSection opens a (clipped) section even when it answers false: always close it
// with File::EndReadSection, so the record goes on after the section.
class ObjectAttributes {
public:
    // How the object makes and frees an attribute of one kind; the destroy function runs the
    // destructor and frees the memory with the class's own size.
    struct Creator {
        ObjectAttributes* (*create)() = nullptr;
        void (*destroy)(ObjectAttributes* attributes) = nullptr;
    };

    ObjectAttributes() = default;
    ObjectAttributes(const ObjectAttributes&) = delete;
    ObjectAttributes& operator=(const ObjectAttributes&) = delete;
    virtual ~ObjectAttributes() = default;

    // The record version is the object record's; the result is ignored by the object.
    virtual bool Load(File& file, u8 version) = 0;
    virtual bool Save(File& file) = 0;
    // Copies the settings of the source object's attribute of the same kind.
    virtual bool CopyFrom(const Object& source);
    virtual bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool skipModel);
    virtual bool SearchReferencedModels(u32 type, Array<ObjectModel*>& models);
    virtual void OnModelChanged() {}
    virtual void OnParentChanged() {}
    // Null when the object leaves its scene.
    virtual void OnSceneChanging(Scene* /*newScene*/) {}
    virtual void OnSceneChanged() {}
    virtual void OnTransformUpdated() {}
    virtual void Reset() {}
    // Called only on the sfx attribute, last of the object's per-frame updates.
    virtual void Update(f32 /*dt*/) {}
    virtual void OnCreated() {}
    // Called only on the collider attribute.
    virtual void OnObjectActivated() {}
    virtual void OnObjectDeactivated() {}
    // A box in global space; false when there is nothing to bound.
    virtual bool ComputeBoundingBox(Box& box) = 0;

    // Beyond the operations above, two questions the object asks of particular kinds. Only the
    // group kind has children (in list order); only the shape kind with a skinned mesh instance
    // binds a child's transform to a joint of its skeleton (attach or detach; false when the
    // joint cannot be found).
    virtual u32 GetChildCount() const { return 0; }
    virtual Object* GetChildAt(u32 /*index*/) const { return nullptr; }
    virtual bool BindTransformToJoint(i32 /*joint*/, Transform* /*transform*/, bool /*attach*/) { return false; }

    Object* GetOwner() const { return owner; }
    // Set once by the object, right after construction.
    void SetOwner(Object* object) { owner = object; }

    // Makes an attribute of the kind with the given bit index (0 camera to 9 projector) with
    // memory category 18; null when the kind cannot be made or memory is short.
    static ObjectAttributes* Create(u32 kindIndex);
    static void Destroy(u32 kindIndex, ObjectAttributes* attributes);
    // Replaces the way one kind is made (tests install their own kinds here); a creator
    // without a create function restores the built-in one.
    static void SetCreator(u32 kindIndex, const Creator& creator);

private:
    Object* owner = nullptr;
};

} // namespace Corvane::EngineCore
