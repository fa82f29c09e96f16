/*
 * Places an effect's points in world space and keeps the box around them. Randomly picked items
 * stand for the rest, so SmoothBounds lets a side shrink only by degrees, lest a sample that
 * missed the outer items cut the box short.
 */
#include "EngineCore/LowLevel/Graphics/GFXAttachedEffectInstance.h"

#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Maths/Transform.h"

#include <algorithm>

namespace Corvane::EngineCore {

Vector3 GFXAttachedEffectInstance::ToWorld(const Transform* transform, Vector3 v)
{
    if (transform != nullptr)
        transform->LocalToGlobal(v, true, true, true, true);
    return v;
}

void GFXAttachedEffectInstance::Extend(Box& box, const Vector3& p)
{
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
}

u32 GFXAttachedEffectInstance::BoundsSampleIndex(u32 count)
{
    // With fewer than three items the sampling formula would step past the last one.
    const u32 index = count < 3 ? count - 1u : static_cast<u32>(Math::RandomFloat() * f32(count - 2)) + 1u;
    // With 5 items a random 0.5 gives 1 + 1 = 2. The count must not be 0, which would wrap count -
    // 1.
    return std::min<u32>(index, count - 1u);
}

void GFXAttachedEffectInstance::SmoothBounds(const Box& sampled, f32 smoothing)
{
    auto shrink = [smoothing](f32 old, f32 now, bool isMin) {
        const bool shrinking = isMin ? now > old : now < old;
        // With smoothing 0.25, a maximum of 10 sampled at 6 moves to 9; sampled at 12, it becomes
        // 12.
        return shrinking ? old + smoothing * (now - old) : now;
    };
    oBounds.min = {shrink(oBounds.min.x, sampled.min.x, true), shrink(oBounds.min.y, sampled.min.y, true),
                   shrink(oBounds.min.z, sampled.min.z, true)};
    oBounds.max = {shrink(oBounds.max.x, sampled.max.x, false), shrink(oBounds.max.y, sampled.max.y, false),
                   shrink(oBounds.max.z, sampled.max.z, false)};
}

} // namespace Corvane::EngineCore
