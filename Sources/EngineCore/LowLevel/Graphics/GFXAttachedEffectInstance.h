#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"
#include "EngineCore/LowLevel/Graphics/GFXTexturedResource.h"

#include <functional>

namespace Corvane::EngineCore {

class File;
class Transform;

// What a running effect that follows an object (a particle emitter, a polygon trail) keeps
// besides its own state: the owner's transform, an opacity, and a world-space box around what
// it draws that grows at once and shrinks smoothly. How each starts, pauses, stops and clamps
// its opacity is its own.
class GFXAttachedEffectInstance : public GFXRenderable {
public:
    GFXAttachedEffectInstance() = default;
    // An instance holds counted references and buffers of its own: it is never copied.
    GFXAttachedEffectInstance(const GFXAttachedEffectInstance&) = delete;
    GFXAttachedEffectInstance& operator=(const GFXAttachedEffectInstance&) = delete;

    void SetOwnerTransform(const Transform* transform) { pTransform = transform; }
    const Transform* GetOwnerTransform() const { return pTransform; }
    f32 GetOpacity() const { return fOpacity; }

protected:
    // A point of the owner's space in world space; unchanged without an owner.
    static Vector3 ToWorld(const Transform* transform, Vector3 v);
    Vector3 OwnerToWorld(const Vector3& v) const { return ToWorld(pTransform, v); }

    static void Extend(Box& box, const Vector3& p);
    // The item a bounds sample looks at among `count` (at least one): a random one between the
    // first and the last, or the last with fewer than three.
    static u32 BoundsSampleIndex(u32 count);
    // Takes over a freshly sampled box: each side that grows moves at once, each that shrinks
    // moves by `smoothing` of the way.
    void SmoothBounds(const Box& sampled, f32 smoothing);

    // The counted reference in `slot` becomes `value`; false when it already was.
    template <typename R>
    static bool HoldReference(R*& slot, R* value)
    {
        if (value == slot)
            return false;
        if (value != nullptr)
            value->AddRef();
        if (slot != nullptr)
            slot->Release();
        slot = value;
        return true;
    }

    // Reads an instance record naming a resource of `type` and hands that resource to `take`,
    // which keeps its own reference; false when the record names none that can be had.
    template <typename R, typename Take>
    static bool ReadRecord(File& file, u32 type, const std::function<bool(File&)>& readFields, Take take)
    {
        Resource* found = GFXTexturedResource::ReadInstanceRecord(file, type, readFields);
        if (found == nullptr)
            return false;
        take(static_cast<R*>(found));
        found->Release();
        return true;
    }

    const Transform* pTransform = nullptr;
    f32 fOpacity = 1.0f;
    Box oBounds;
};

} // namespace Corvane::EngineCore
