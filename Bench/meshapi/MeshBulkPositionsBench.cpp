// A plug-in's run of positions written into a locked vertex buffer beside a plain copy, printing
// `ratio NAME VALUE` (our best round / the reference's best round; processor time of this thread).
//   mesh_bulk_positions_vs_strided_copy: 65,536 positions written by mesh.setSubsetVertexPositions
//     at a source stride of 12 into a locked buffer of 32-byte vertices, against a loop copying
//     the same floats to the same stride and offset of a plain block.

#include "../Support/ScriptHandlerBench.h"

#include "EngineCore/HighLevel/AI/API/NativeAPIRow.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

constexpr u32 kVertices = 65536;
constexpr int kRepeats = 64; // runs per round
constexpr int kRounds = 9;

// The reference: the same floats copied to the same stride and offset of a plain block.
__attribute__((noinline)) void StridedCopy(u8* to, u32 stride, u32 offset, const f32* source, u32 count)
{
    to += offset;
    for (u32 i = 0; i < count; ++i, to += stride, source += 3)
        std::memcpy(to, source, 12);
}

void MeshBulkPositionsVersusStridedCopy(benchmark::State& state)
{
    Kernel* kernel = Kernel::GetInstance();
    kernel->Init(1);
    std::vector<f32> source(kVertices * 3);
    for (u32 i = 0; i < source.size(); ++i)
        source[i] = static_cast<f32>(i);
    double ours = 1e9;
    double reference = 1e9;
    for (auto _ : state) {
        ScriptHandlerBench::HandlerGame game("onLoop", "function Bench.onLoop() end");
        AIRuntime* runtime = game.GetRuntime();
        auto* mesh = static_cast<GFXMesh*>(kernel->GetResourceFactory()->CreateTemporaryResource(ResourceType::Mesh));
        GFXMeshSubset* subset = mesh->AddSubset();
        GFXVertexBuffer* buffer = GFXVertexBuffer::Create(1, GFXBuffer::kUsageStatic, 0, kVertices);
        subset->SetVertexBuffer(buffer);
        buffer->Release();
        std::vector<u8> block(u64(kVertices) * buffer->GetStride());
        const NativeAPIRow* row = NativeAPITable::Find("mesh", "setSubsetVertexPositions");
        K7ZX::AIVariable arguments[6];
        runtime->BeginOutermostCall();
        arguments[0].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleResource, mesh, false));
        arguments[1].SetNumber(0);
        arguments[2].SetNumber(0);
        arguments[3].SetNumber(static_cast<f32>(kVertices));
        arguments[4].SetNumber(12);
        arguments[5].type = K7ZX::AIVariable::kTypeHandle;
        arguments[5].value.bits = reinterpret_cast<uintptr_t>(source.data());
        K7ZX::AIVariable results[1];
        buffer->Lock(GFXBuffer::kLockWrite);
        for (int round = 0; round < kRounds; ++round) {
            double start = ScriptHandlerBench::ThreadSeconds();
            for (int r = 0; r < kRepeats; ++r)
                row->function(6, arguments, results);
            ours = std::min(ours, ScriptHandlerBench::ThreadSeconds() - start);
            start = ScriptHandlerBench::ThreadSeconds();
            for (int r = 0; r < kRepeats; ++r) {
                StridedCopy(block.data(), buffer->GetStride(), buffer->GetAttributeOffset(GFXVertexBuffer::kPosition),
                            source.data(), kVertices);
                benchmark::DoNotOptimize(block.data());
            }
            reference = std::min(reference, ScriptHandlerBench::ThreadSeconds() - start);
        }
        buffer->Unlock();
        if (buffer->GetPosition(kVertices - 1).z != source.back())
            state.SkipWithError("positions not written");
        runtime->EndOutermostCall();
        mesh->Release();
    }
    kernel->Shutdown();
    state.counters["ours_ns_per_vertex"] = ours / (double(kRepeats) * kVertices) * 1e9;
    state.counters["copy_ns_per_vertex"] = reference / (double(kRepeats) * kVertices) * 1e9;
    std::printf("ratio mesh_bulk_positions_vs_strided_copy %.3f\n", ours / reference);
}

} // namespace

BENCHMARK(MeshBulkPositionsVersusStridedCopy)->Iterations(1)->Unit(benchmark::kMillisecond);
