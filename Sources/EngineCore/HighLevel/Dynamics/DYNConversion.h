#pragma once

#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

#include <ode/ode.h>

namespace Corvane::EngineCore::DYNConversion {

// The physics library works in double precision; the engine keeps 32-bit floats. These are the
// only places where values cross between the two.

inline Vector3 ToVector3(const dReal* v)
{
    return {static_cast<f32>(v[0]), static_cast<f32>(v[1]), static_cast<f32>(v[2])};
}

// The engine turns vectors by conj(q) v q, the library by q v conj(q): the library's quaternion
// (w, x, y, z) of an engine rotation {x, y, z, w} is (-w, x, y, z).
inline void ToODE(const Quaternion& q, dQuaternion out)
{
    out[0] = -q.w;
    out[1] = q.x;
    out[2] = q.y;
    out[3] = q.z;
}

inline Quaternion ToQuaternion(const dReal* q)
{
    return {static_cast<f32>(q[1]), static_cast<f32>(q[2]), static_cast<f32>(q[3]), static_cast<f32>(-q[0])};
}

} // namespace Corvane::EngineCore::DYNConversion
