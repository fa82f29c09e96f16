// The ocean's two hot paths beside references doing the same work:
// - the height field of a 128 x 128 ocean with its normal map (spectrum at the frame's time,
//   three inverse transforms, normal texels and their smaller levels) against FFTW's measured
//   single-precision plans and plain loops;
// - the per-frame surface update of a 128 x 128 mesh with normals against a plain loop doing
//   the same displacement, fade, cross products and buffer upload.

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/IFFTransform.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

using namespace Corvane::EngineCore;
using Complex = std::complex<float>;

constexpr u32 kN = 128;
// The timed passes in each benchmark; the fastest one on each side goes into the ratio.
constexpr int kPasses = 30;

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Polls the ocean's busy count every 50 microseconds until it reads zero. There is no time limit,
// so a count that stays above zero holds the caller here.
void WaitIdle(Scene& scene)
{
    while (scene.GetOcean().busy.load() != 0)
        usleep(50);
}

// A kernel with stand-in meshes and render maps, a per-pixel device and a 128 x 128 ocean.
struct Fixture {
    Scene* scene = nullptr;
    Object* camera = nullptr;

    Fixture()
    {
        Log::Enable(0);
        Kernel* kernel = Kernel::GetInstance();
        kernel->Init(1);
        ResourceFactory::SetCreator(ResourceType::Mesh, &GFXMesh::Create);
        ResourceFactory::SetCreator(ResourceType::RenderMap, &GFXRenderMap::Create);
        GFXDevice* device = kernel->GetGFXDevice();
        device->GetCapabilities().bFixedFunction = 0;
        device->ApplyShadersQuality(0);
        scene = new Scene();
        scene->CreateOcean(kN, 1.0f, 4.0f);
        camera = kernel->GetObjectFactory()->CreateObject(ObjectType::kCamera, 0);
        // The surface benchmark reads this position back and hands it to PlainSurfaceUpdate as the
        // centre of the fade.
        camera->GetTransform().SetTranslation(Vector3(3.5f, 4.0f, -2.5f), kGlobalSpace);
        scene->AddObject(camera);
        scene->SetActiveCamera(camera);
    }
};

// The fixture is built on the first call and shared by both benchmarks, so the kernel is
// initialised once. Both call it before their first clock reading, which keeps the set-up out of
// the figures.
Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

// A parabola through the zeros and peaks of the sine, then one correction step. It holds only for
// x in [-pi, pi], so callers wrap their angles first. For x = pi/6 the parabola gives 0.5556 and
// the correction takes off 0.0556, leaving 0.5.
f32 FastSine(f32 x)
{
    const f32 y = 1.2732395f * x - 0.4052847f * x * std::fabs(x);
    return y + 0.225f * (y * std::fabs(y) - y);
}

// The same height field and normal map with FFTW and plain loops.
struct Reference {
    // Held by reference and read again on every Run, so the scene's ocean must outlive this
    // object.
    const SceneOcean& ocean;
    std::vector<Complex> frame, slopeX, slopeZ, heights, gx, gz;
    std::vector<float> normalized;
    // Four bytes a texel, with all levels packed one after another. The full level takes 65,536
    // bytes and the smaller ones 21,844, which fits in the 131,072 allotted. The fourth byte of a
    // texel is not written at the full level, so it keeps the initial 255, and averaging four 255s
    // gives 255 again below.
    std::vector<u8> pixels;
    // Each plan is tied to the addresses of the vectors it was made from, so those vectors must
    // not be resized or reassigned while the plans live.
    fftwf_plan heightPlan, slopeXPlan, slopeZPlan;
    // The largest absolute height seen in any Run so far. It carries over between frames and only
    // grows, so the scale of the normalised heights does not jump with each frame's own extremes.
    float peak = 0.0f;

    explicit Reference(const SceneOcean& o)
        : ocean(o), frame(kN * kN), slopeX(kN * kN), slopeZ(kN * kN), heights(kN * kN), gx(kN * kN), gz(kN * kN),
          normalized(kN * kN), pixels(kN * kN * 8, 255)
    {
        auto plan = [](std::vector<Complex>& in, std::vector<Complex>& out) {
            // Planning with FFTW_MEASURE overwrites both arrays, so the plans have to be made
            // before Run puts data in them.
            return fftwf_plan_dft_2d(kN, kN, reinterpret_cast<fftwf_complex*>(in.data()),
                                     reinterpret_cast<fftwf_complex*>(out.data()), FFTW_BACKWARD, FFTW_MEASURE);
        };
        heightPlan = plan(frame, heights);
        slopeXPlan = plan(slopeX, gx);
        slopeZPlan = plan(slopeZ, gz);
    }
    ~Reference()
    {
        fftwf_destroy_plan(heightPlan);
        fftwf_destroy_plan(slopeXPlan);
        fftwf_destroy_plan(slopeZPlan);
    }

    void Run(float time)
    {
        const float pi = 3.14159265f, twoPi = 6.2831855f;
        const u32 cells = kN * kN;
        for (u32 e = 0; e < cells; ++e) {
            // Counting from the end mirrors row and column together: e = 130 is row 1, column 2,
            // and m = 16253 is row 126, column 125.
            const u32 m = cells - 1 - e;
            // fmod keeps the sign and leaves the angle within one turn, so a single step of 2 pi
            // brings it into FastSine's range. An angle of 5 becomes -1.283.
            float theta = std::fmod(time * ocean.dispersion[e], twoPi);
            theta = theta < -pi ? theta + twoPi : (theta > pi ? theta - twoPi : theta);
            // The cosine is taken as the sine a quarter turn ahead, wrapped again when that passes
            // pi. For theta = 2 the sum 3.571 is too large, so phi is 2 - 4.712 = -2.712, whose
            // sine is -0.416, the cosine of 2.
            const float phi = theta + pi * 0.5f > pi ? theta - pi * 1.5f : theta + pi * 0.5f;
            const Complex rotation(FastSine(phi), FastSine(theta));
            const Complex h0(ocean.spectrum[2 * e], ocean.spectrum[2 * e + 1]);
            const Complex mirror(ocean.spectrum[2 * m], -ocean.spectrum[2 * m + 1]);
            // The mirrored amplitude was conjugated when it was loaded and turns the opposite way.
            // Where both cells have the same dispersion, frame[m] is therefore the conjugate of
            // frame[e].
            frame[e] = h0 * rotation + mirror * std::conj(rotation);
        }
        fftwf_execute(heightPlan);
        float low = 1e7f, high = -1e7f;
        for (u32 e = 0; e < cells; ++e) {
            // The spectrum has its zero frequency at index kN / 2 and not at 0, which flips the
            // sign of every output cell whose row and column add up to an odd number. Row 0,
            // column 1 is negated; row 1, column 1 is kept.
            const float v = ((e / kN + e % kN) & 1) ? -heights[e].real() : heights[e].real();
            normalized[e] = v;
            low = std::min(low, v);
            high = std::max(high, v);
        }
        peak = std::max(peak, std::max(std::fabs(low), std::fabs(high)));
        // The small addition keeps the division below finite when every height is zero. Heights
        // then map from [-range, range] to [0, 1]: with a range of 2, a height of 1 becomes 3 *
        // 0.25 = 0.75.
        const float range = peak + 1e-6f;
        for (float& v : normalized)
            v = std::clamp((range + v) * (0.5f / range), 0.0f, 1.0f);
        for (u32 i = 0; i < kN; ++i) {
            // The wave number for a centred spectrum: -pi at i = 0, zero at i = 64. The frame can
            // still be read here because the height transform writes to a separate array and
            // leaves its input alone.
            const float a = twoPi / kN * (float(i) - kN / 2.0f);
            for (u32 j = 0; j < kN; ++j) {
                const float b = twoPi / kN * (float(j) - kN / 2.0f);
                const Complex f = frame[i * kN + j];
                slopeX[i * kN + j] = Complex(a * f.real(), -a * f.imag());
                slopeZ[i * kN + j] = Complex(b * f.real(), -b * f.imag());
            }
        }
        fftwf_execute(slopeXPlan);
        fftwf_execute(slopeZPlan);
        for (u32 e = 0; e < cells; ++e) {
            const float sign = ((e / kN + e % kN) & 1) ? -1.0f : 1.0f;
            const float z = sign * gz[e].real(), x = sign * gx[e].real();
            // Scales (z, x, 1) to unit length. The 1 under the root means the divisor is never
            // zero.
            const float s = 1.0f / std::sqrt(z * z + x * x + 1.0f);
            // Maps [-1, 1] to 1..255 with zero at 128, so the conversion to a byte cannot
            // overflow. A flat spot gives 128, 128, 255.
            pixels[4 * e] = u8(z * s * 127 + 128);
            pixels[4 * e + 1] = u8(x * s * 127 + 128);
            pixels[4 * e + 2] = u8(s * 127 + 128);
        }
        u8* level = pixels.data();
        for (u32 side = kN; side > 1; side /= 2) {
            // The next level starts right after this one's side * side texels and is built from
            // it, so the levels must be made from largest to smallest.
            u8* next = level + side * side * 4;
            const u32 half = side / 2;
            for (u32 y = 0; y < half; ++y)
                for (u32 x = 0; x < half; ++x)
                    for (u32 c = 0; c < 4; ++c)
                        next[(y * half + x) * 4 + c] =
                            u8((level[(2 * y * side + 2 * x) * 4 + c] + level[(2 * y * side + 2 * x + 1) * 4 + c] +
                                level[((2 * y + 1) * side + 2 * x) * 4 + c] +
                                level[((2 * y + 1) * side + 2 * x + 1) * 4 + c]) >> 2);
            level = next;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
};

void HeightField128VersusFFTW(benchmark::State& state)
{
    Fixture& fixture = TheFixture();
    // Made before the loop so that the time FFTW spends measuring its plans is not counted.
    Reference reference(fixture.scene->GetOcean());
    double bestOurs = 1e30, bestReference = 1e30;
    float time = 1.0f;
    for (auto _ : state) {
        // Both sides get the same time within a pass, and it moves on by 0.05 between passes so
        // that each works on a new frame.
        for (int pass = 0; pass < kPasses; ++pass, time += 0.05f) {
            auto start = std::chrono::steady_clock::now();
            fixture.scene->UpdateOceanHeightField(time);
            benchmark::ClobberMemory();
            bestOurs = std::min(bestOurs, Seconds(start));
            start = std::chrono::steady_clock::now();
            reference.Run(time);
            bestReference = std::min(bestReference, Seconds(start));
        }
    }
    state.counters["ours_us"] = bestOurs * 1e6;
    state.counters["reference_us"] = bestReference * 1e6;
    std::printf("ratio heightfield_128_vs_fftw %.3f\n", bestOurs / bestReference);
}

// The displacement, fade, normals and upload of one frame, written plainly over the floats of
// a buffer of the same layout (position, normal, texture coordinates: 8 floats a vertex).
void PlainSurfaceUpdate(GFXVertexBuffer& vertices, const SceneOcean& o, const Vector3& camera)
{
    // Read as well as write access is needed, since x and z come from the buffer and only the
    // height and normal are replaced.
    vertices.Lock(GFXVertexBuffer::kLockReadWrite);
    f32* data = reinterpret_cast<f32*>(vertices.GetLockedData());
    const f32* field = o.heights->GetReal();
    const f32 radius = 0.75f * kN * o.unitSize;
    // The ocean's position in whole cells picks where the field is sampled. The remainder keeps
    // the sign of a negative position, so it is brought back into 0..127: -130 gives -2, then 126.
    const i32 u = i32(std::trunc(o.position.x / o.unitSize)) % i32(kN);
    const i32 v = i32(std::trunc(o.position.z / o.unitSize)) % i32(kN);
    const u32 uu = u32(u < 0 ? u + i32(kN) : u), vv = u32(v < 0 ? v + i32(kN) : v);
    for (u32 i = 0; i < kN; ++i) {
        for (u32 j = 0; j < kN; ++j) {
            f32* p = data + 8 * (i * kN + j);
            // The vertical distance uses the ocean's own level and not the vertex's height, so the
            // last frame's waves do not affect the fade.
            const f32 dx = o.position.x + p[0] - camera.x, dy = o.position.y - camera.y,
                      dz = o.position.z + p[2] - camera.z;
            // Falls in a straight line from 1 at the camera to 0 at the radius and stays 0 beyond.
            // At a quarter of the radius it is 0.75.
            const f32 fade = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy + dz * dz) / radius);
            // Taking off 0.5 centres the normalised field on zero, and the remainders repeat it
            // past its edges. A sample of 0.75 with amplitude 2 and fade 0.5 gives a height of
            // 0.25.
            p[1] = fade * o.wavesAmplitude * (field[((uu + i) % kN) * kN + (vv + j) % kN] - 0.5f);
        }
    }
    // A second sweep, because a normal needs this frame's heights on all four sides. Border
    // vertices lack a neighbour and keep the normals they were copied with.
    for (u32 i = 1; i + 1 < kN; ++i) {
        for (u32 j = 1; j + 1 < kN; ++j) {
            f32* p = data + 8 * (i * kN + j);
            f32 a[3], b[3];
            for (int c = 0; c < 3; ++c) {
                a[c] = p[8 + c] - p[-8 + c];
                // The cast keeps the negative offset signed; kN is unsigned, and -8 * kN would
                // wrap to a huge index.
                b[c] = p[8 * kN + c] - p[-8 * i32(kN) + c];
            }
            const f32 la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
            const f32 lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
            // A zero-length difference gives a zero scale, not a division by zero.
            const f32 sa = la > 0.0f ? 1.0f / la : 0.0f, sb = lb > 0.0f ? 1.0f / lb : 0.0f;
            for (int c = 0; c < 3; ++c) {
                a[c] *= sa;
                b[c] *= sb;
            }
            // The order of the cross product sets which side the normal points to: a = (0, 0, 1)
            // and b = (1, 0, 0) give (0, 1, 0).
            p[3] = a[1] * b[2] - a[2] * b[1];
            p[4] = a[2] * b[0] - a[0] * b[2];
            p[5] = a[0] * b[1] - a[1] * b[0];
        }
    }
    vertices.Unlock();
}

void SurfaceUpdate128VersusPlainLoop(benchmark::State& state)
{
    Fixture& fixture = TheFixture();
    Scene& scene = *fixture.scene;
    GFXVertexBuffer* ours = scene.GetOcean().meshInstance->GetMesh()->GetSubsetAt(0)->GetVertexBuffer();
    GFXVertexBuffer* plain = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageDynamic, 0, kN * kN);
    // Starts the plain buffer from the ocean's own vertices, so both sides work on the same x and
    // z layout.
    plain->CopyVertices(ours, 0, 0, 0);
    const Vector3 camera = fixture.camera->GetTransform().ComputeGlobalTranslation();
    double bestOurs = 1e30, bestReference = 1e30;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            // Each timed stretch starts with the ocean idle, so neither side runs against work
            // left over from an earlier UpdateOcean.
            WaitIdle(scene);
            auto start = std::chrono::steady_clock::now();
            scene.UpdateOcean(1.0f / 60.0f);
            bestOurs = std::min(bestOurs, Seconds(start));
            WaitIdle(scene);
            start = std::chrono::steady_clock::now();
            PlainSurfaceUpdate(*plain, scene.GetOcean(), camera);
            benchmark::ClobberMemory();
            bestReference = std::min(bestReference, Seconds(start));
        }
    }
    // Only this buffer was created here; the other pointer is borrowed from the ocean's mesh.
    plain->Release();
    state.counters["ours_us"] = bestOurs * 1e6;
    state.counters["reference_us"] = bestReference * 1e6;
    std::printf("ratio surface_update_128_vs_plain_loop %.3f\n", bestOurs / bestReference);
}

} // namespace

// One iteration is enough because the repeats are the passes inside the function.
BENCHMARK(HeightField128VersusFFTW)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SurfaceUpdate128VersusPlainLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
