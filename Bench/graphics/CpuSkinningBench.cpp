// CPU skinning of 10,000 vertices with four joint weights each through the device's skinning
// step (into its helper buffer, normals included as in a lit pass), against a plain C loop doing
// the same arithmetic over plain arrays. Prints the ratio of the best times and checks that
// both produce the same positions. Both write the same output layout: the helper's 44-byte
// vertices (position, normal, colour, two coordinate sets).

#include "../Support/BenchClock.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Skins one set of vertices twice from the same matrices, once through the device and once in a
// plain loop. The fixture writes each vertex both to the engine's vertex buffer and to plainIn,
// then registers the buffer, the matrices and a light with the device. Ours and Plain can then be
// repeated in any order, since neither changes its input. After the timing, Difference runs both
// again and compares the positions.
constexpr u32 kVertices = 10000;
constexpr u32 kJoints = 32;
constexpr int kPasses = 30;
// Counts 3 position, 3 normal, 1 colour and 2 * 2 coordinate values, which makes 44 bytes.
constexpr u32 kOutFloats = 11;

using BenchClock::Seconds;

// Copied byte for byte into the vertex buffer, so its 40 bytes must match the layout of the format
// the buffer is created with. Changing a field here means changing that format too.
struct Source {
    f32 position[3], normal[3], uv[2];
    u8 weights[4], joints[4];
};

struct Fixture {
    GFXDevice* device = nullptr;
    GFXVertexBuffer* buffer = nullptr;
    // The device is given the addresses of these elements, so the vector must not be resized
    // afterwards.
    std::vector<Matrix44> matrices;
    std::vector<Source> plainIn;
    std::vector<f32> plainOut;
    GFXDevice::GFXLight light{2, 0, 0, 0, 1, 0, 0xFFFFFFFF};

    Fixture()
    {
        Log::Enable(0);
        Kernel* kernel = Kernel::GetInstance();
        kernel->Init(1);
        device = kernel->GetGFXDevice();
        matrices.resize(kJoints);
        for (u32 j = 0; j < kJoints; ++j) {
            Quaternion q;
            // The axis has length 1, as 0.36 + 0.64 = 1. The angle grows with the joint number, so
            // no two joints have the same matrix.
            q.SetAxisAngle(Vector3(0.0f, 0.6f, 0.8f), 0.05f * f32(j));
            matrices[j].Rotate(q);
            matrices[j].SetTranslation({0.1f * f32(j), 0.0f, -0.05f * f32(j)});
        }
        buffer = GFXVertexBuffer::Create(2, GFXVertexBuffer::kUsageCPUOnly, 0, kVertices);
        buffer->Lock(GFXVertexBuffer::kLockWrite);
        plainIn.resize(kVertices);
        for (u32 v = 0; v < kVertices; ++v) {
            Source& s = plainIn[v];
            // Lays the vertices out on a grid 100 wide: v = 1234 lands at x = 0.34, y = 0.12.
            const f32 p[3] = {f32(v % 100) * 0.01f, f32(v / 100) * 0.01f, 0.5f};
            // This is also the joints' rotation axis, so skinning does the full work on the normal
            // but leaves its direction as it is.
            const f32 n[3] = {0.0f, 0.6f, 0.8f};
            // The weights add up to 255, which scales to 1, and none is zero, so all four joints
            // count for each vertex.
            const u8 weights[4] = {100, 80, 50, 25};
            // The offsets 0, 1, 7 and 13 stay distinct modulo 32, so a vertex has four different
            // joints. For v = 31 they are 31, 0, 6 and 12.
            const u8 joints[4] = {u8(v % kJoints), u8((v + 1) % kJoints), u8((v + 7) % kJoints), u8((v + 13) % kJoints)};
            std::memcpy(s.position, p, 12);
            std::memcpy(s.normal, n, 12);
            s.uv[0] = p[0];
            s.uv[1] = p[1];
            std::memcpy(s.weights, weights, 4);
            std::memcpy(s.joints, joints, 4);
            std::memcpy(buffer->GetVertexData(v), &s, sizeof s);
        }
        buffer->Unlock();
        buffer->SetJointsPerVertex(4);
        device->SetVertexBuffer(buffer);
        for (Matrix44& m : matrices)
            device->inputs.aSkinningMatrices.Add(&m);
        // The light makes this a lit pass, so that the device skins normals as Plain does.
        device->inputs.aLights[6].Add(&light);
        // Elements 6, 9 and 10 of each vertex, the colour and the second coordinate set, keep the
        // zeros written here, since Plain does not fill them.
        plainOut.resize(kVertices * kOutFloats);
    }

    void Ours()
    {
        device->bSkinnedDraw = 1;
        device->SkinVertices();
    }

    // The same weights, matrices and outputs over plain arrays.
    void Plain()
    {
        // About 1 / 255, which turns a byte weight into a fraction.
        const f32 scale = 0.003921569f;
        for (u32 v = 0; v < kVertices; ++v) {
            const Source& s = plainIn[v];
            f32 q[3] = {0, 0, 0}, n[3] = {0, 0, 0};
            // Stops at the first zero weight, so used joints must come first: weights of 200, 55,
            // 0, 0 would take two rounds.
            for (u32 j = 0; j < 4 && s.weights[j] != 0; ++j) {
                const f32 w = s.weights[j] * scale;
                const f32* m = matrices[s.joints[j]].m;
                const f32* p = s.position;
                const f32* o = s.normal;
                // The vertex is multiplied as a row vector, so the translation sits in elements 12
                // to 14. The normal below leaves it out, because a direction does not move.
                q[0] += w * (p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12]);
                q[1] += w * (p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13]);
                q[2] += w * (p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]);
                n[0] += w * (o[0] * m[0] + o[1] * m[4] + o[2] * m[8]);
                n[1] += w * (o[0] * m[1] + o[1] * m[5] + o[2] * m[9]);
                n[2] += w * (o[0] * m[2] + o[1] * m[6] + o[2] * m[10]);
            }
            const f32 length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // Blending directions can shorten the normal, so it is brought back to length 1. A
            // zero normal stays zero instead of being divided by zero.
            const f32 k = length > 0.0f ? 1.0f / length : 0.0f;
            f32* out = &plainOut[v * kOutFloats];
            out[0] = q[0];
            out[1] = q[1];
            out[2] = q[2];
            out[3] = n[0] * k;
            out[4] = n[1] * k;
            out[5] = n[2] * k;
            out[7] = s.uv[0];
            out[8] = s.uv[1];
        }
    }

    // Largest difference between the two results' positions.
    f32 Difference()
    {
        Ours();
        Plain();
        const GFXDevice::HelperBuffer& helper = device->GetInternals().aHelperBuffers[GFXDevice::kHelperSkinning];
        f32 worst = 0.0f;
        for (u32 v = 0; v < kVertices; ++v) {
            // The skinned vertices start at iFirst in the helper buffer, not necessarily at 0, so
            // the offset is read after Ours has run.
            const Vector3 p = helper.pBuffer->GetPosition(helper.iFirst + v);
            const f32* q = &plainOut[v * kOutFloats];
            // Adds the three axis differences of a vertex, so the result can exceed the largest
            // error on a single axis.
            worst = std::fmax(worst, std::fabs(p.x - q[0]) + std::fabs(p.y - q[1]) + std::fabs(p.z - q[2]));
        }
        return worst;
    }
};

void CpuSkinning(benchmark::State& state)
{
    static Fixture fixture;
    double bestOurs = 1e30, bestReference = 1e30;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            auto start = std::chrono::steady_clock::now();
            fixture.Ours();
            const double ours = Seconds(start);
            start = std::chrono::steady_clock::now();
            fixture.Plain();
            // Nothing reads plainOut during the timed passes, so this keeps the compiler from
            // removing the loop that fills it.
            benchmark::DoNotOptimize(fixture.plainOut.data());
            const double reference = Seconds(start);
            bestOurs = ours < bestOurs ? ours : bestOurs;
            bestReference = reference < bestReference ? reference : bestReference;
        }
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio cpu_skinning_10k_vs_plain_loop %.3f (%.3f ms against %.3f ms; positions differ by at most "
                    "%g)\n",
                    bestOurs / bestReference, bestOurs * 1e3, bestReference * 1e3, double(fixture.Difference()));
    }
}

} // namespace

// Three iterations of 30 passes give each side 90 timed runs.
BENCHMARK(CpuSkinning)->Iterations(3)->Unit(benchmark::kMillisecond);
