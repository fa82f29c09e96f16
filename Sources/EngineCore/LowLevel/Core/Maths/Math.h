#pragma once

#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

namespace Corvane::EngineCore {

template <typename T, MemoryTag tag>
class Array;
class GaussianRandomSequence;
class RandomSequence;
struct Plane;
struct WaveModifier;

// Maths start-up, the two random sequences, waves and the polygon and oriented-box tests.
//
// The random functions draw from the calling thread's own sequences, so a worker thread never
// shares state with the main thread; Init seeds those of the thread that calls it (the main
// thread at kernel start-up). Other threads start from the fixed initial states, or own a
// RandomSequence of their own.
class Math {
public:
    enum FastMathUnit : u32 { kSSE, kVFP, kVFPU, kNEON, kFastMathUnitCount };

    static bool Init();
    // Whether start-up found the unit usable; no maths operation depends on it.
    static bool IsFastMathUnitAvailable(FastMathUnit unit);

    static u32 RandomInt();
    static f32 RandomFloat();
    static void SetRandomSeed(u32 seed);
    static u32 GetRandomSeed();
    static f32 GaussianRandom(f32 center, f32 spread);
    static void SetGaussianRandomSeed(u32 seed);
    static u32 GetGaussianRandomSeed();
    static RandomSequence& GetRandomSequence();
    static GaussianRandomSequence& GetGaussianRandomSequence();

    static f32 EvaluateWave(const WaveModifier& wave, f32 time);

    // Oriented boxes: half extents, centre and three unit axes (three consecutive Vector3).
    static bool OrientedBoxesIntersect(const Vector3& halfExtentsA, const Vector3& centerA, const Vector3* axesA,
                                       const Vector3& halfExtentsB, const Vector3& centerB, const Vector3* axesB);
    // Area of a planar polygon (corners in order, implicitly closed).
    static f32 ComputePolygonArea(const Vector3* points, u32 count);
    // One Sutherland-Hodgman pass keeping the front side of the plane; true when out has corners.
    static bool ClipPolygon(const Plane& plane, const Array<Vector3, MemoryCategory::None>& in,
                            Array<Vector3, MemoryCategory::None>& out);
};

} // namespace Corvane::EngineCore
