#pragma once

#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class Object;

// The controller slots of an object: the presence bit each sets in the object flags, in the
// order the object creates, destroys, loads and saves them.
namespace ObjectControllerType {
inline constexpr u32 kAI = 0x40;
inline constexpr u32 kAnimation = 0x80;
inline constexpr u32 kNavigation = 0x100;
inline constexpr u32 kDynamics = 0x200;
inline constexpr u32 kSound = 0x400;
inline constexpr u32 kAll = 0x7C0;

// Slot indices, in the same order.
enum Index : u32 { kIndexAI, kIndexAnimation, kIndexNavigation, kIndexDynamics, kIndexSound, kCount };

inline constexpr u32 BitOf(u32 index)
{
    return 0x40u << index;
}
} // namespace ObjectControllerType

// The base of the five controllers of an object (AI, animation, navigation, dynamics, sound).
// The object holds them by slot and calls these hooks at the points its life fixes; a
// controller overrides the hooks it takes part in. Each controller's record is one
// size-prefixed File section inside the object record, so a record whose controller cannot be
// made is skipped whole.
//
// A controller class provides `static ObjectController* Create(Object& owner)` (allocating
// itself with its own memory category and setting the owner) and implements Destroy, which
// runs its destructor and frees that memory. The object reaches the built-in creators through
// Create below; tests and later subsystems may install theirs with SetCreator.
class ObjectController {
public:
    using Creator = ObjectController* (*)(Object& owner);

    explicit ObjectController(Object* owner) : owner(owner) {}
    ObjectController(const ObjectController&) = delete;
    ObjectController& operator=(const ObjectController&) = delete;
    virtual ~ObjectController() = default;

    // Runs the destructor and frees the memory the creator took.
    virtual void Destroy() = 0;

    // The record inside the object record, with the object record's version.
    virtual bool Load(File& file, u8 version) = 0;
    virtual bool Save(File& file) = 0;
    // After a successful load: true when the controller holds nothing to run (an AI controller
    // without instance, an animation or sound controller without bank); the object then drops it.
    virtual bool IsEmptyAfterLoad() const { return false; }
    // Copies the settings of a controller of the same kind.
    virtual bool CopyFrom(const ObjectController& /*source*/) { return true; }
    virtual bool SearchReferencedResources(u32 /*type*/, Array<ResourceRef>& /*resources*/, bool /*filter*/)
    {
        return false;
    }

    // Per frame, from Object::UpdateControllers (navigation, sound, animation, AI in that
    // order). The camera object is null when the scene has no active camera.
    virtual void Update(const Object* /*camera*/, f32 /*dt*/) {}
    // Object::Reset (navigation, dynamics, sound, animation, AI in that order).
    virtual void Reset() {}
    // Before the object's scene changes (navigation resets here).
    virtual void OnSceneChanging() {}
    // After the object's scene changed (AI, animation, dynamics, sound in that order).
    virtual void OnSceneChanged() {}
    // Object::OnActivate / Object::OnDeactivate (AI, then sound).
    virtual void OnObjectActivated() {}
    virtual void OnObjectDeactivated() {}
    // Object::Update when the placement changed (sound, then dynamics).
    virtual void OnObjectTransformChanged() {}

    Object* GetOwner() const { return owner; }
    void SetOwner(Object* object) { owner = object; }

    // Makes the controller of a slot for the owner; null when no creator is known for that
    // slot or memory is short.
    static ObjectController* Create(u32 index, Object& owner);
    // Installs a creator for a slot; null restores the built-in one.
    static void SetCreator(u32 index, Creator creator);

private:
    Object* owner;
};

} // namespace Corvane::EngineCore
