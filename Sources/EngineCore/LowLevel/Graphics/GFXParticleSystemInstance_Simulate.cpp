// One simulation step of a particle emitter: emission from the shapes, integration, ramps,
// rotation, fields and collisions, on the work copy only.

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Maths/Noise.h"
#include "EngineCore/LowLevel/Core/Maths/RandomSequence.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

using Settings = GFXParticleSystem::Settings;

constexpr f32 kPi = 3.1415927f;
constexpr f32 kTwoPi = 6.2831853f;
constexpr i64 kAngleUnits = 65535;

// The integer part of a value, saturated, so that no setting or time can overflow a conversion.
i64 IntegerPart(f32 value)
{
    // Only NaN differs from itself; it becomes 0 here, because converting it to an integer is
    // undefined.
    if (!(value == value))
        return 0;
    // The limit lies a little below 2^63, about 9.22e18, so a value that passes both tests fits in
    // an i64.
    if (value >= 9.0e18f)
        return INT64_MAX;
    if (value <= -9.0e18f)
        return INT64_MIN;
    return static_cast<i64>(value);
}

// Clamps in 64 bits before narrowing, so T cannot wrap: for a u8 range of 0 to 255, 300.7 gives
// 255, -3 gives 0 and 12.9 is cut to 12.
template <typename T> T Saturate(f32 value, i64 low, i64 high)
{
    return static_cast<T>(std::clamp<i64>(IntegerPart(value), low, high));
}

// Approximates the sine with a parabola through -π, 0 and π, then corrects it with a weighted
// square. At π/6 the parabola gives 0.556 and the correction brings it to 0.5. It holds from -π to
// π only; the angle is not wrapped here.
f32 FastSin(f32 a)
{
    const f32 s = 1.2732395f * a - 0.4052847f * a * std::fabs(a);
    return s + 0.225f * (s * std::fabs(s) - s);
}

// Uses cos(a) = sin(a + π/2). A sum past π is taken back one full turn to stay in FastSin's range:
// 3 would become 4.57, so -1.71 is used instead.
f32 FastCos(f32 a)
{
    f32 b = a + 1.5707964f;
    if (b > kPi)
        b = a - 4.712389f;
    return FastSin(b);
}

// A draw between 0 and 1 lands between -π and π, the range that FastSin and FastCos need.
f32 RandomAngle(RandomSequence& random)
{
    return kTwoPi * random.NextFloat() - kPi;
}

// 1 − variance/255 × r, drawing r only for a non-zero variance.
f32 Reduction(u8 variance, RandomSequence& random)
{
    // Variance 51 with a draw of 0.5 gives 1 - 0.2 × 0.5 = 0.9. Since a zero variance draws
    // nothing, changing one setting shifts the random numbers that later values receive.
    return variance != 0 ? 1.0f - f32(variance) / 255.0f * random.NextFloat() : 1.0f;
}

u32 Channel(u32 color, u32 shift)
{
    return (color >> shift) & 0xFFu;
}

// Mixes four 8-bit channels separately. The amount must be 0 to 255, or a result could leave its
// byte and spill into the next channel.
u32 Blend(u32 a, u32 b, i32 amount)
{
    u32 result = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const i32 from = i32(Channel(a, shift));
        const i32 to = i32(Channel(b, shift));
        // Signed arithmetic lets a channel fall as well as rise: from 200 to 100 at amount 127 the
        // change is -49, giving 151.
        result |= u32(from + (to - from) * amount / 255) << shift;
    }
    return result;
}

// Multiplies channel by channel with 255 standing for 1, so 128 × 128 gives 64 and a white ambient
// leaves the colour as it was.
u32 Modulate(u32 color, u32 ambient)
{
    u32 result = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const u32 value = std::min<u32>(255u, Channel(ambient, shift) * Channel(color, shift) / 255u);
        result |= value << shift;
    }
    return result;
}

Vector3 Rotate(const Quaternion& q, const Vector3& v)
{
    // q ⊗ (v, 0) ⊗ conj(q), Hamilton products.
    const Quaternion p(v.x, v.y, v.z, 0.0f);
    auto mul = [](const Quaternion& a, const Quaternion& b) {
        return Quaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    };
    // The conjugate is the inverse only for a unit quaternion; another length would also scale the
    // vector by its square.
    const Quaternion r = mul(mul(q, p), Quaternion(-q.x, -q.y, -q.z, q.w));
    return {r.x, r.y, r.z};
}

// A vector of zero length yields the default Vector3 instead of a division by zero.
Vector3 Normalised(const Vector3& v)
{
    const f32 length = v.GetLength();
    return length > 0.0f ? v * (1.0f / length) : Vector3();
}

} // namespace

// Emits first, so new particles are aged and moved in the same step. Each particle then passes
// through age, kill box, colliders, integration, fields and terrain, in that order; a removal
// skips the tests that remain.
void GFXParticleSystemInstance::Simulate(bool forced, f32 dt, RandomSequence& random)
{
    const StepInput& in = stepInput;
    const Settings& s = in.system;
    const bool paused = HasFlag(Paused);
    // The forced argument overrides only the pause, and a pause stops only emission: living
    // particles still move. With a start time of 2 and a limited duration of 3, particles appear
    // while the emitter time is above 2 and below 5.
    if ((forced || !paused) && in.startTime < in.emitterTime &&
        !(s.Has(GFXParticleSystem::LimitedEmission) && in.emitterTime >= in.startTime + s.fEmissionDuration))
        Emit(dt, random);

    // The clamp keeps the damping factor in IntegrateParticle from going below zero, so a long
    // step can stop a particle but not reverse it.
    const f32 drag = std::clamp(f32(s.iDrag) / 127.0f * dt * 16.0f, -1.0f, 1.0f);
    const bool terrain = s.Has(GFXParticleSystem::TerrainCollision) && in.terrain != nullptr;
    const bool colliders = s.Has(GFXParticleSystem::ColliderCollision) && in.colliderScene != nullptr &&
                           in.colliderScene->GetDynamicsManager() != nullptr;
    const bool kill = s.Has(GFXParticleSystem::KillOnCollision);
    const bool local = s.Has(GFXParticleSystem::LocalSpace) && in.hasTransform;
    // Multiplying by 257 stretches a setting of 255 to 65535, one full turn in angle units. The
    // division by 127 below cancels the particle's own range of ±127, so full speed is one turn
    // per second.
    const i32 rotation = in.rotationEnabled ? i32(s.iRotationSpeed) * 257 : 0;
    const f32 rotationStep = f32(rotation) / 127.0f * dt;
    const f32 sizeScale = s.fSizeScale * in.uniformScale;
    const f32 key1 = f32(s.iColorKey1) / 255.0f;
    const f32 key2 = f32(s.iColorKey2) / 255.0f;
    // The ambient tint is applied to the four key colours once per step rather than to each
    // particle. IntegrateParticle then overwrites the untinted colour that EmitParticle stored.
    u32 colors[4];
    for (u32 i = 0; i < 4; ++i)
        colors[i] = in.ambient ? Modulate(s.aColors[i], in.ambientColor) : s.aColors[i];
    // Age counts eighths of a second: an iLife of 80 lasts ten seconds at a lifeTimeFactor of 1
    // and twenty at 2.
    const f32 ageStep = dt * 8.0f / in.lifeTimeFactor;
    const bool fields = !stepFields.IsEmpty();
    const bool extra = terrain || colliders || fields;
    const bool killBox = (in.options & UseKillBox) != 0;
    const Vector3* customForce = (in.options & UseCustomForce) != 0 ? &in.customForce : nullptr;

    Particle* particles = aWorkParticles;
    for (u32 i = 0; i < iWorkCount;) {
        Particle& p = particles[i];
        p.fAge += ageStep;
        bool remove = p.fAge > f32(p.iLife);
        // Tests the position from before this step's move; a particle exactly on a face of the box
        // is kept.
        if (!remove && killBox) {
            const Vector3& q = p.vPosition;
            const Box& box = in.killBox;
            remove = q.x < box.min.x || q.y < box.min.y || q.z < box.min.z || q.x > box.max.x || q.y > box.max.y ||
                     q.z > box.max.z;
        }
        // Must precede integration: the ray covers the move about to be made, and the corrected
        // velocity is the one that integration then uses.
        if (!remove && colliders)
            remove = CollideWithColliders(p, dt, local, kill);
        if (!remove) {
            IntegrateParticle(p, dt, drag, rotationStep, rotation, sizeScale, key1, key2, colors, s.aSizes,
                              customForce);
            if (extra) {
                if (fields)
                    ApplyFields(p, dt, local);
                // Runs after the move and the fields, so it can lift a particle that has just sunk
                // below the ground and cancel a field's push into it.
                if (terrain)
                    remove = CollideWithTerrain(p, local, kill);
            }
        }
        // The last particle fills the gap, which makes removal cheap but does not keep the order.
        // The index stays put because the particle moved in has not been processed yet.
        if (remove) {
            particles[i] = particles[iWorkCount - 1];
            --iWorkCount;
            continue;
        }
        ++i;
    }
    if (in.owner != nullptr)
        in.owner->EndStep();
    // Set last, once the particles and their count have their final values for this step.
    SetFlags(StepDone);
}

// Makes the initial burst once, then a steady flow paid for from accumulated time. Neither part
// can exceed the capacity.
void GFXParticleSystemInstance::Emit(f32 dt, RandomSequence& random)
{
    const StepInput& in = stepInput;
    const Settings& s = in.system;
    if (!HasFlag(BurstDone)) {
        // The initial count is a share of the capacity: a setting of 255 with a factor of 0.5 and
        // room for 100 particles asks for 50.
        const f32 share = std::min(in.initialCountFactor * f32(s.iInitialCount) / 255.0f, 1.0f);
        const i64 wanted = IntegerPart(share * f32(iCapacity));
        // Limits the burst to the free slots and turns a negative request into none.
        const i64 n = std::clamp<i64>(wanted, 0, i64(iCapacity) - i64(iWorkCount));
        for (i64 k = 0; k < n; ++k)
            EmitParticle(random);
        SetFlags(BurstDone);
    }
    const f32 rate = in.emissionRateFactor * f32(s.iEmissionRate) / 255.0f;
    if (iWorkCount < iCapacity && rate > 1e-6f) {
        // The rate is the share of the capacity emitted per second. A full rate of 1 with room for
        // 100 particles gives a period of 0.01 seconds; the test above keeps the divisor away from
        // zero.
        const f32 period = 1.0f / (rate * f32(iCapacity));
        if (fEmissionAccumulator > period) {
            // With 0.035 seconds saved and a period of 0.01, three particles are made and 0.005 is
            // carried over.
            while (iWorkCount < iCapacity) {
                EmitParticle(random);
                fEmissionAccumulator -= period;
                if (fEmissionAccumulator <= period)
                    break;
            }
        }
    }
    // Added after spawning, so this step's time counts only from the next step on.
    fEmissionAccumulator += dt;
}

// Fills the slot just past the living particles and raises the count at the end. The caller must
// make sure that a slot is free, since nothing is checked here.
void GFXParticleSystemInstance::EmitParticle(RandomSequence& random)
{
    const StepInput& in = stepInput;
    const Settings& s = in.system;
    const f32 a = s.fShapeParamA;
    const f32 b = s.fShapeParamB;
    const Vector3 e = in.emitterPosition;
    Vector3 position = e;
    Vector3 direction;
    switch (s.iEmissionShape) {
    case GFXParticleSystem::Point: {
        // A random point in a cube serves as the heading; its length is divided out when the speed
        // is applied.
        const f32 x = 2.0f * random.NextFloat() - 1.0f;
        const f32 y = 2.0f * random.NextFloat() - 1.0f;
        const f32 z = 2.0f * random.NextFloat() - 1.0f;
        direction = {x, y, z};
        break;
    }
    case GFXParticleSystem::Cone: {
        // The angle is measured from the negative Z axis, so 0 points straight along -Z and
        // parameter a is the widest opening.
        const f32 angle = a * random.NextFloat();
        const f32 phi = RandomAngle(random);
        const f32 sinAngle = FastSin(angle);
        direction = {sinAngle * FastSin(phi), sinAngle * FastCos(phi), -FastCos(angle)};
        break;
    }
    case GFXParticleSystem::Disc:
    case GFXParticleSystem::Circle: {
        // Disc draws a radius up to b while Circle stays on the rim. The radius is drawn evenly,
        // not the area, so a disc is denser near its centre.
        const f32 radius = s.iEmissionShape == GFXParticleSystem::Disc ? b * random.NextFloat() : b;
        const f32 phi = RandomAngle(random);
        const f32 c = FastCos(phi), sn = FastSin(phi);
        position = e + Vector3(c * radius, sn * radius, 0.0f);
        direction = {c * FastSin(a), sn * FastSin(a), -FastCos(a)};
        break;
    }
    case GFXParticleSystem::Sphere: {
        // Two random angles place the particle on the surface of a sphere of radius b around the
        // emitter.
        const f32 theta = RandomAngle(random);
        const f32 psi = RandomAngle(random);
        const f32 cosPsi = FastCos(psi);
        position = e + Vector3(cosPsi * FastCos(theta), cosPsi * FastSin(theta), FastSin(psi)) * b;
        direction = position * a;
        break;
    }
    case GFXParticleSystem::Line: {
        // Spreads particles along X from -b to b. A line of almost no length uses -b and draws no
        // random number.
        const f32 x = std::fabs(2.0f * b) < 1e-6f ? -b : 2.0f * b * random.NextFloat() - b;
        position = e + Vector3(x, 0.0f, 0.0f);
        direction = {0.0f, FastSin(a), -FastCos(a)};
        break;
    }
    default: break;
    }

    Particle& p = aWorkParticles[iWorkCount];
    p.fAge = 0.0f;
    p.iLife = Saturate<u8>(f32(s.iLifeTime) * Reduction(s.iLifeTimeVariance, random), 0, 255);
    p.iWeight = Saturate<i8>(f32(s.iWeight) * Reduction(s.iWeightVariance, random), -128, 127);
    const f32 speed = in.initialSpeedFactor * s.fSpeedScale * f32(s.iSpeed) / 255.0f * Reduction(s.iSpeedVariance, random);
    const f32 length = direction.GetLength();
    // Dividing by the length leaves the shape to set the heading only, never the speed. A
    // direction of zero length gives the default velocity.
    p.vVelocity = length > 0.0f ? direction * (speed / length) : Vector3();
    // Kept for the particle's whole life: IntegrateParticle multiplies the size ramp by it at each
    // step.
    p.iSizeFactor = Saturate<u8>(Reduction(s.iSizeVariance, random) * 255.0f, 0, 255);
    p.fSize = s.aSizes[0] * f32(p.iSizeFactor) / 255.0f;
    p.iColor = s.aColors[0];
    // Stops at 65534 because angles are kept modulo 65535, where 65535 would be 0 again.
    p.iAngle = s.Has(GFXParticleSystem::RandomInitialRotation) ? Saturate<u16>(random.NextFloat() * 65535.0f, 0, 65534)
                                                                 : 0;
    p.iRotationSpeed = 0;
    // Stores only a signed share of the system's rotation speed, up to ±127; the setting itself is
    // applied during integration.
    if (f32(s.iRotationSpeed) / 255.0f > 1e-6f) {
        const f32 reduced = s.iRotationSpeedVariance != 0 ? f32(s.iRotationSpeedVariance) / 255.0f * random.NextFloat()
                                                          : 0.0f;
        const f32 sign = 2.0f * random.NextFloat() - 1.0f;
        const f32 direction = sign > 0.0f ? 1.0f : (sign < 0.0f ? -1.0f : 0.0f);
        p.iRotationSpeed = Saturate<i8>((1.0f - reduced) * 127.0f * direction, -127, 127);
    }
    p.iCustomForceFactor =
        (in.options & UseCustomForce) != 0 ? Saturate<u8>(Reduction(s.iCustomForceVariance, random) * 255.0f, 0, 255) : 0;
    const Quaternion& q = in.emitterRotation;
    // Both w = 1 and w = -1 mean no rotation, so those emitters skip the work. Otherwise the
    // offset turns around the emitter position, not around the origin.
    if (q.x != 0.0f || q.y != 0.0f || q.z != 0.0f || std::fabs(q.w) != 1.0f) {
        position = e + Rotate(q, position - e);
        p.vVelocity = Rotate(q, p.vVelocity);
    }
    // World-space particles are converted once, at birth, and do not follow the emitter
    // afterwards. Local ones stay in object space and are converted only for collisions.
    if (in.hasTransform && !s.Has(GFXParticleSystem::LocalSpace)) {
        position = in.toWorld.Apply(position);
        p.vVelocity = in.velocityToWorld.ApplyLinear(p.vVelocity);
    }
    p.vPosition = position;
    ++iWorkCount;
    ++iEmittedCount;
}

void GFXParticleSystemInstance::IntegrateParticle(Particle& p, f32 t, f32 drag, f32 rotationStep, i32 rotation,
                                                  f32 sizeScale, f32 key1, f32 key2, const u32* colors,
                                                  const f32* sizes, const Vector3* customForce)
{
    // Moves with the velocity from before this step's weight, drag and force, which therefore show
    // in the position one step later.
    p.vPosition += p.vVelocity * t;
    // A weight of 32 adds one unit per second of downward speed each second; a negative weight
    // makes the particle rise.
    if (p.iWeight != 0)
        p.vVelocity.y -= f32(p.iWeight) * t / 32.0f;
    // Drag grows with age: at half of its life, a drag of 0.2 scales the velocity by 0.9. The life
    // test avoids dividing by zero.
    if (std::fabs(drag) > 1e-6f && p.iLife != 0)
        p.vVelocity *= 1.0f - (p.fAge / f32(p.iLife)) * drag;

    const f32 life = f32(p.iLife);
    u32 segment;
    f32 u;
    // Finds the segment between two of the four keys and the position u in it. With life 100 and
    // keys at 0.2 and 0.8, age 50 falls in segment 1 with u = 30 / 60 = 0.5. A first key of 0
    // never enters the first branch, so it is never a divisor; the small term in the others covers
    // empty segments.
    if (p.fAge < life * key1) {
        segment = 0;
        u = p.fAge / (life * key1);
    } else if (p.fAge >= life * key2) {
        segment = 2;
        u = (p.fAge - life * key2) / (life - life * key2 + 1e-6f);
    } else {
        segment = 1;
        u = (p.fAge - life * key1) / ((key2 - key1) * life + 1e-6f);
    }
    u32 color = colors[segment];
    // Next to a key its exact colour is used, which avoids blending and its rounding.
    if (u >= 1e-6f)
        color = u > 0.999999f ? colors[segment + 1] : Blend(colors[segment], colors[segment + 1], i32(u * 255.0f));
    p.iColor = color;
    p.fSize = (sizes[segment] + u * (sizes[segment + 1] - sizes[segment])) * f32(p.iSizeFactor) * sizeScale / 255.0f;

    if (rotation != 0) {
        const i64 turn = IntegerPart(std::fabs(f32(p.iRotationSpeed)) * rotationStep);
        const i64 reduced = turn % kAngleUnits;
        i64 angle = p.iAngle;
        // A turn too small to reach one unit still moves the angle by one, so slow rotation does
        // not stall. Turning back adds the complement to stay positive: angle 100 less 300 becomes
        // 100 + 65235 = 65335.
        if (p.iRotationSpeed > 0)
            angle += turn != 0 ? reduced : 1;
        else
            angle += turn != 0 ? kAngleUnits - reduced : kAngleUnits - 1;
        p.iAngle = static_cast<u16>(angle % kAngleUnits);
    }
    if (customForce != nullptr)
        p.vVelocity += *customForce * (f32(p.iCustomForceFactor) / 255.0f * t);
}

// Fields change only the velocity, and their effects add up; the position follows in the next
// step.
void GFXParticleSystemInstance::ApplyFields(Particle& p, f32 dt, bool /*local*/) const
{
    // The copies hold object-space positions for local particles and world ones otherwise.
    for (const FieldCopy& field : stepFields) {
        if (field.kind == GFXParticleField::kAttractor) {
            const Vector3 d = field.position - p.vPosition;
            // The added 1 keeps the pull finite at the centre. It peaks at distance 1 with half
            // the strength, and at distance 3 is 0.3 of it.
            p.vVelocity += d * (field.strength * dt / (d.GetSquaredLength() + 1.0f));
        } else if (field.kind == GFXParticleField::kVortex) {
            const Vector3& axis = field.axis;
            const Vector3 d = p.vPosition - field.position;
            // Splits the offset into a part along the axis and a radial part, which is right only
            // for an axis of unit length.
            const f32 h = d.Dot(axis);
            const Vector3 radial = d - axis * h;
            const f32 r2 = radial.GetSquaredLength();
            const Vector3 inward = -radial;
            const Vector3 n = Normalised(inward);
            const f32 distance2 = d.GetSquaredLength();
            // The three speeds fade with the distance from the field's centre: damping 0.05 at a
            // squared distance of 20 halves them. The overall strength below fades with the
            // distance from the axis instead.
            const f32 orbital = field.orbitalSpeed / (field.orbitalSpeedDamping * distance2 + 1.0f);
            const f32 radialTerm = field.radialPull / (field.radialPullDamping * distance2 + 1.0f);
            const f32 axial = field.axialDrop / (field.axialDropDamping * distance2 + 1.0f);
            const f32 strength = field.strength / (r2 + 1.0f);
            // The cross product gives the swirl, which vanishes on the axis. The inward pull is
            // scaled by the orbital speed too, so an orbitalSpeed of 0 leaves only the push along
            // the axis.
            p.vVelocity += (((axis.Cross(n) + inward * radialTerm) * orbital) + axis * axial) * (dt * strength);
        } else {
            const Vector3 d = p.vPosition - field.position;
            // Each component is sampled from the other two coordinates, relative to the field, so
            // the noise pattern travels with the field.
            const Vector3 noise(Noise::EvaluateOctaves2D(d.y, d.z, field.frequency),
                                Noise::EvaluateOctaves2D(d.x, d.z, field.frequency),
                                Noise::EvaluateOctaves2D(d.x, d.y, field.frequency));
            p.vVelocity += noise * (field.strength * dt);
        }
    }
}

// Compares in world space and converts the answer back for local particles. True means that the
// caller must remove the particle, not merely that it hit.
bool GFXParticleSystemInstance::CollideWithTerrain(Particle& p, bool local, bool kill) const
{
    const StepInput& in = stepInput;
    Vector3 world = local ? in.toWorld.Apply(p.vPosition) : p.vPosition;
    f32 height = 0.0f;
    Vector3 normal;
    // A place without terrain data and a particle exactly at ground height both count as no
    // collision.
    if (!in.terrain->GetHeightAndNormal(world.x, world.z, height, normal) || !(world.y < height))
        return false;
    if (kill)
        return true;
    world.y = height;
    if (local) {
        p.vPosition = in.toLocal.Apply(world);
        // Normalised again because the transform may scale, and the projection below needs a unit
        // normal.
        normal = Normalised(in.directionToLocal.ApplyLinear(normal));
    } else {
        p.vPosition = world;
    }
    // Removes the whole speed along the normal, so the particle slides without bouncing: (3, -2,
    // 0) on flat ground becomes (3, 0, 0).
    p.vVelocity -= normal * p.vVelocity.Dot(normal);
    return false;
}

// Casts a ray over the distance of this step, so a fast particle cannot jump through a thin
// collider. A hit changes the velocity but not the position; true is returned only for a kill.
bool GFXParticleSystemInstance::CollideWithColliders(Particle& p, f32 dt, bool local, bool kill) const
{
    const StepInput& in = stepInput;
    Vector3 origin = p.vPosition;
    Vector3 move = p.vVelocity * dt;
    if (local) {
        origin = in.toWorld.Apply(origin);
        // A movement takes only the linear part of the transform, since the translation would bend
        // its direction.
        move = in.toWorld.ApplyLinear(move);
    }
    const f32 length = move.GetLength();
    // A particle at rest has no direction to cast along, and normalising its move would divide by
    // zero.
    if (!(length > 1e-6f))
        return false;
    Vector3 normal;
    if (!in.colliderScene->GetDynamicsManager()->IntersectRayWithColliders(origin, move * (1.0f / length), normal,
                                                                          length))
        return false;
    if (kill)
        return true;
    if (local)
        normal = Normalised(in.directionToLocal.ApplyLinear(normal));
    p.vVelocity -= normal * p.vVelocity.Dot(normal);
    return false;
}

} // namespace Corvane::EngineCore
