// render_1000_meshes_vs_raw_gl: one opaque pass of 1,000 visible 96-vertex meshes (too large to
// batch) in 8 materials into a 64 x 64 target on Mesa's OpenGL ES 2.0, against a raw loop that
// draws the same buffers with the same linked programs; both end in glFinish.
// batch_1000x24_vs_glm_loop: 1,000 turned 24-vertex subsets appended to the dynamic batch,
// against a glm loop writing the same world-space vertices.

#include "../Support/BenchClock.h"
#include "../Support/GLES2BenchDevice.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

// Times two engine paths against hand-written loops doing the same work, and prints each as a
// ratio of best times, so below 1 means the engine was faster. One scene, built on first use and
// shared by both benchmarks, holds the device, the objects and a copy of their world matrices. Its
// constructor draws once per material to learn which linked program the engine picks, because the
// raw loop must run with exactly those. The raw loop changes GL state directly, so it has to reset
// the context before the engine draws again.
constexpr u32 kMeshes = 1000;
constexpr u32 kMaterials = 8;
constexpr u32 kMeshVertices = 96;
constexpr u16 kTarget = 64;

using BenchClock::Seconds;

// The program keys of the last draw, noted on the way to the program cache.
u64 gLastKeys[2] = {};
// Installed as the device's linked-program hook while the scene is built. It forwards the keys and
// returns the real result, so the draw goes on as usual. Each call overwrites the pair, so it has
// to be read before the next draw.
bool NoteKeys(GFXDevice& device, u64 vertexKey, u64 fragmentKey)
{
    gLastKeys[0] = vertexKey;
    gLastKeys[1] = fragmentKey;
    return device.UseGenericProgram(vertexKey, fragmentKey);
}

// Linear search by text. A missing name gives count, which callers must test against the slot
// count before indexing.
u32 UniformSlot(const char* const* names, u32 count, const char* name)
{
    for (u32 i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0)
            return i;
    return count;
}

// Objects and worlds share one index, and object i uses material i % kMaterials. The raw loop
// relies on both to redraw what the engine draws.
struct Scene {
    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice* device = nullptr;
    Renderer* renderer = nullptr;
    GFXMaterial* materials[kMaterials] = {};
    GFXMesh* mesh = nullptr;
    std::vector<Object*> objects;
    std::vector<Matrix44> worlds;
    const GFXDevice::LinkedProgram* programs[kMaterials] = {};
    // Stays false on the early returns of the constructor, so a benchmark can skip instead of
    // using null pointers.
    bool ready = false;

    Scene()
    {
        if (!GLES2BenchDevice::OpenKernelDevice(*kernel, window, device, kTarget, kTarget))
            return;
        renderer = kernel->GetRenderer();
        if (renderer == nullptr)
            return;
        // A small fan of 32 triangles as a list: 96 vertices, above the batch limit.
        mesh = static_cast<GFXMesh*>(GFXMesh::Create());
        GFXMeshSubset* subset = mesh->AddSubset();
        GFXVertexBuffer* vertices = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageStatic, 0, kMeshVertices);
        vertices->Lock(GFXVertexBuffer::kLockWrite);
        for (u32 t = 0; t < kMeshVertices / 3; ++t) {
            // Each triangle ends at the angle where the next one starts, and t = 31 ends at a full
            // turn, which closes the fan. The divisor 32 has to match kMeshVertices / 3.
            const f32 a0 = 6.2831853f * f32(t) / 32.0f, a1 = 6.2831853f * f32(t + 1) / 32.0f;
            const Vector3 corners[3] = {{0.0f, 0.0f, 0.0f},
                                        {0.03f * std::cos(a0), 0.03f * std::sin(a0), 0.0f},
                                        {0.03f * std::cos(a1), 0.03f * std::sin(a1), 0.0f}};
            for (u32 k = 0; k < 3; ++k) {
                // There is no index buffer, so every triangle writes its own three vertices: t =
                // 2, k = 1 goes to vertex 7.
                vertices->SetPosition(3 * t + k, corners[k]);
                vertices->SetNormal(3 * t + k, {0.0f, 0.0f, 1.0f});
                vertices->SetTexCoord(3 * t + k, {corners[k].x, corners[k].y});
            }
        }
        vertices->Unlock();
        subset->SetVertexBuffer(vertices);
        // Drops the reference from Create. The subset keeps the buffer, and Raw fetches it from
        // there later.
        vertices->Release();
        subset->SetBoundingBox(Box{{-0.03f, -0.03f, 0.0f}, {0.03f, 0.03f, 0.0f}});
        for (u32 k = 0; k < kMaterials; ++k) {
            materials[k] = static_cast<GFXMaterial*>(GFXMaterial::Create());
            // Only the top byte changes, from 0x20 for k = 0 to 0xE4 for k = 7, so the sum never
            // carries out of 32 bits and each material has its own colour.
            materials[k]->iEmissive = 0x202020FF + (k * 0x1C000000u);
        }
        RenderInfoList& list = renderer->GetDrawList(Renderer::kOpaqueMeshes);
        for (u32 i = 0; i < kMeshes; ++i) {
            Object* object = kernel->GetObjectFactory()->CreateObject(ObjectType::kShape, 0);
            auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
            shape->CreateMeshInstance(mesh);
            shape->GetMeshInstance()->SetSubsetMaterial(0, materials[i % kMaterials]);
            // The grid is 32 wide, and i = 999 lands in row 31. Centres run from -0.95 to 0.91, so
            // with the radius of 0.03 every fan stays inside the -1 to 1 projection set in Begin.
            object->GetTransform().SetTranslation({-0.95f + 0.06f * f32(i % 32), -0.95f + 0.06f * f32(i / 32), 0.0f},
                                                   kGlobalSpace);
            object->GetTransform().Update();
            objects.push_back(object);
            worlds.push_back(object->GetTransform().GetGlobalMatrix());
        }
        // Sorted by material as the gathering sorts an opaque list.
        for (u32 k = 0; k < kMaterials; ++k)
            for (u32 i = k; i < kMeshes; i += kMaterials) {
                RenderInfo record = RenderInfo::Zero();
                record.kind = 1;
                record.object = objects[i];
                record.material = materials[k];
                record.renderable = static_cast<ObjectShapeAttributes*>(objects[i]->GetAttributes(ObjectType::kShape))
                                        ->GetMeshInstance();
                record.screenSize = 0.05f;
                record.opacity = 1.0f;
                list.Add(record);
            }
        device->BeginFrame();
        // One draw of each material through the pass finds the linked program it uses.
        RenderInfoList all;
        // A full copy, because the loop below empties the renderer's own list to draw one record
        // at a time.
        all = list;
        device->SetLinkedProgramHook(&NoteKeys);
        for (u32 k = 0; k < kMaterials; ++k) {
            list.RemoveAll(false, true);
            // The list holds 1000 / 8 = 125 records per material in a row, so k = 3 takes record
            // 375, the first of material 3. This needs kMeshes to be a multiple of kMaterials.
            list.Add(all[k * (kMeshes / kMaterials)]);
            Begin();
            renderer->DrawOpaqueMeshes(nullptr, false);
            // The keys are those NoteKeys stored during the draw just above, so the lookup has to
            // come before the next material is drawn.
            programs[k] = device->FindLinkedProgram(false, gLastKeys[0], gLastKeys[1]);
            device->EndScene();
        }
        device->SetLinkedProgramHook(nullptr);
        // Puts back all 1,000 records, which is the list Ours draws.
        list = all;
        // Raw dereferences every entry without a test, so a single missing or unnamed program
        // makes the whole scene unusable.
        ready = std::all_of(programs, programs + kMaterials, [](const auto* p) { return p != nullptr && p->iName != 0; });
    }

    // Shared by both sides, so they start from the same clear colour, projection and view. Each
    // call is paired with an EndScene by the caller.
    void Begin()
    {
        device->inputs.iClearColor = 0x808080FF;
        device->BeginScene(true, true, false);
        Matrix44 projection;
        projection.SetOrthographic({-1.0f, -1.0f}, {1.0f, 1.0f}, false, -2.0f, 2.0f);
        device->inputs.mProjection = projection;
        device->SetViewMatrix(Matrix44(), nullptr);
    }

    // The clock covers only the pass and glFinish. GL may return before the drawing is done, so
    // without glFinish the time would show little more than the cost of issuing calls.
    double Ours()
    {
        Begin();
        const auto start = std::chrono::steady_clock::now();
        renderer->DrawOpaqueMeshes(nullptr, false);
        glFinish();
        const double seconds = Seconds(start);
        device->EndScene();
        return seconds;
    }

    double Raw()
    {
        Begin();
        // Slots are looked up before the clock starts, so the string search isn't charged to the
        // raw side. The four matrix rows are taken to sit in consecutive slots from this one.
        const u32 mvpSlot = UniformSlot(GFXDevice::GetVertexUniformNames(), GFXDevice::kVertexUniformSlots,
                                        "uVPModelViewProjRow0");
        const u32 emissiveSlot =
            UniformSlot(GFXDevice::GetVertexUniformNames(), GFXDevice::kVertexUniformSlots, "uVPEmissive");
        GFXVertexBuffer* vertices = mesh->GetSubsetAt(0)->GetVertexBuffer();
        const auto* record = static_cast<const GFXDevice::BufferRecord*>(vertices->GetDeviceBuffer());
        const auto start = std::chrono::steady_clock::now();
        // Switches off arrays an earlier pass may have left on, so the draws read just the three
        // enabled below.
        for (GLuint attribute = 0; attribute < 8; ++attribute)
            glDisableVertexAttribArray(attribute);
        glViewport(0, 0, kTarget, kTarget);
        glScissor(0, 0, kTarget, kTarget);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        if (record != nullptr)
            glBindBuffer(GL_ARRAY_BUFFER, record->iName);
        const u8* base = record != nullptr ? nullptr : vertices->GetData();
        // A vertex is 32 bytes: 12 of position, 12 of normal, 8 of texture coordinates. With a
        // buffer bound, GL takes the last argument as a byte offset, so a null base gives 0, 12
        // and 24.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, base);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, base + 12);
        glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, 32, base + 24);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(5);
        const Matrix44 viewProjection = Matrix44::Multiply(device->inputs.mView, device->inputs.mProjection);
        for (u32 k = 0; k < kMaterials; ++k) {
            const GFXDevice::LinkedProgram& program = *programs[k];
            glUseProgram(static_cast<GLuint>(program.iName));
            // A location of -1 means the linked program doesn't use the uniform. One upload per
            // material is enough, since uniform values stay with the program across draws.
            if (emissiveSlot < GFXDevice::kVertexUniformSlots && program.aVertexUniforms[emissiveSlot] >= 0) {
                // Red is the top byte and alpha the lowest. Material 1 holds 0x3C2020FF, which
                // becomes 60/255, 32/255, 32/255 and 1.
                const u32 c = materials[k]->iEmissive;
                glUniform4f(program.aVertexUniforms[emissiveSlot], f32(c >> 24) / 255.0f, f32((c >> 16) & 0xFF) / 255.0f,
                            f32((c >> 8) & 0xFF) / 255.0f, f32(c & 0xFF) / 255.0f);
            }
            // Steps through the objects in the order the draw list was filled: material 1 draws 1,
            // 9, 17 and so on.
            for (u32 i = k; i < kMeshes; i += kMaterials) {
                const Matrix44 mvp = Matrix44::Multiply(worlds[i], viewProjection);
                GLfloat rows[16];
                // Transposes, because the translation sits in m[12] to m[14]. The first vec4
                // becomes m[0], m[4], m[8], m[12], whose dot product with (x, y, z, 1) is
                // clip-space x.
                for (u32 column = 0; column < 4; ++column)
                    for (u32 row = 0; row < 4; ++row)
                        rows[4 * column + row] = mvp.m[4 * row + column];
                for (u32 row = 0; row < 4; ++row)
                    if (mvpSlot + row < GFXDevice::kVertexUniformSlots && program.aVertexUniforms[mvpSlot + row] >= 0)
                        glUniform4fv(program.aVertexUniforms[mvpSlot + row], 1, rows + 4 * row);
                glDrawArrays(GL_TRIANGLES, 0, kMeshVertices);
            }
        }
        glFinish();
        const double seconds = Seconds(start);
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(5);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        // The raw calls went behind the context's cache.
        device->EndScene();
        // Without this, the next engine pass could rely on remembered state that no longer matches
        // GL.
        if (GFXDeviceContext* context = device->GetCurrentContext())
            context->Reset();
        return seconds;
    }
};

// The static is built on the first call, by whichever benchmark runs first. A failed setup isn't
// tried again.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// Takes the best of 2 iterations of 5 passes, ten samples a side. Alternating the two sides
// spreads slow drift of the machine over both, and the minimum drops interrupted runs.
void RenderMeshes(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no OpenGL ES 2.0 renderer");
        return;
    }
    scene.window->MakeCurrent();
    double bestOurs = 1e30, bestRaw = 1e30;
    for (auto _ : state) {
        for (int pass = 0; pass < 5; ++pass) {
            bestOurs = std::min(bestOurs, scene.Ours());
            bestRaw = std::min(bestRaw, scene.Raw());
        }
    }
    // The library may call this function more than once, and only the first call prints.
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio render_1000_meshes_vs_raw_gl %.3f (%.2f ms against %.2f ms)\n", bestOurs / bestRaw, bestOurs * 1e3, bestRaw * 1e3);
    }
}

// A 24-vertex subset (a crate's faces) turned and moved per record.
struct BatchScene {
    // Initialised before the constructor body, so the shared scene is complete before this object
    // is and outlives it at exit.
    Scene& scene = TheScene();
    // Stays null when the scene isn't ready, which BatchAppend uses as its test.
    GFXVertexBuffer* subset = nullptr;
    std::vector<Matrix44> worlds;
    std::vector<f32> reference;

    BatchScene()
    {
        if (!scene.ready)
            return;
        subset = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageStatic, 0, 24);
        subset->Lock(GFXVertexBuffer::kLockWrite);
        for (u32 v = 0; v < 24; ++v) {
            // Every four vertices form a unit square, and z steps from 0 to 5 between squares: v =
            // 7 gives (1, 1, 1).
            subset->SetPosition(v, {f32(v % 2), f32((v / 2) % 2), f32(v / 4)});
            subset->SetNormal(v, {0.0f, f32(v % 3 == 0), f32(v % 3 != 0)});
            subset->SetTexCoord(v, {f32(v) / 24.0f, 1.0f - f32(v) / 24.0f});
        }
        subset->Unlock();
        for (u32 i = 0; i < kMeshes; ++i) {
            Matrix44 world;
            // A turn about y by 0.002 * i radians, nearly 2 for the last record. The sine and
            // cosine of one angle keep the quaternion at unit length. Positions fill a 40 by 25
            // grid.
            world.SetRotationTranslation({f32(i % 40), f32(i / 40), 0.0f},
                                         Quaternion{0.0f, std::sin(0.001f * f32(i)), 0.0f, std::cos(0.001f * f32(i))});
            worlds.push_back(world);
        }
        // Eight floats a vertex, 192,000 in all, allocated here so Glm never pays for it inside
        // its timing.
        reference.resize(size_t(kMeshes) * 24 * 8);
    }
    ~BatchScene()
    {
        if (subset != nullptr)
            subset->Release();
    }

    // The batch is emptied before the clock starts, so every run appends the same amount. The
    // append takes no matrix argument, so the world matrix is set on the device before each one.
    double Ours()
    {
        GFXDevice* device = scene.device;
        Renderer* renderer = scene.renderer;
        renderer->ResetDynamicBatch();
        const auto start = std::chrono::steady_clock::now();
        for (u32 i = 0; i < kMeshes; ++i) {
            device->SetWorldMatrix(worlds[i], nullptr);
            renderer->AppendToDynamicBatch(subset, nullptr, nullptr, {0.0f, 0.0f}, {1.0f, 1.0f});
        }
        const double seconds = Seconds(start);
        renderer->ResetDynamicBatch();
        return seconds;
    }

    double Glm()
    {
        const u8* data = subset->GetData();
        const auto start = std::chrono::steady_clock::now();
        f32* out = reference.data();
        for (u32 i = 0; i < kMeshes; ++i) {
            const glm::mat4 m = glm::make_mat4(worlds[i].m);
            // The upper 3 x 3 part leaves out the translation, so normals are only turned. The
            // matrices have no scale, so no inverse transpose is needed.
            const glm::mat3 turn(m);
            for (u32 v = 0; v < 24; ++v, out += 8) {
                glm::vec3 p, n;
                glm::vec2 uv;
                std::memcpy(&p, data + 32 * v, 12);
                std::memcpy(&n, data + 32 * v + 12, 12);
                std::memcpy(&uv, data + 32 * v + 24, 8);
                const glm::vec4 q = m * glm::vec4(p, 1.0f);
                const glm::vec3 r = turn * n;
                // Copies x, y and z only. The w of q is left out, being 1 for a rotation and
                // translation.
                std::memcpy(out, &q, 12);
                std::memcpy(out + 3, &r, 12);
                std::memcpy(out + 6, &uv, 8);
            }
        }
        // Makes the results count as used, so the optimiser can't drop the writes being timed.
        benchmark::DoNotOptimize(reference.data());
        return Seconds(start);
    }
};

// Building the static batch happens before the measuring loop. Each side then gets 3 x 200 = 600
// samples, many more than the mesh pass because one run is short.
void BatchAppend(benchmark::State& state)
{
    static BatchScene batch;
    if (batch.subset == nullptr) {
        state.SkipWithError("no OpenGL ES 2.0 renderer");
        return;
    }
    double bestOurs = 1e30, bestGlm = 1e30;
    for (auto _ : state) {
        for (int pass = 0; pass < 200; ++pass) {
            bestGlm = std::min(bestGlm, batch.Glm());
            bestOurs = std::min(bestOurs, batch.Ours());
        }
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio batch_1000x24_vs_glm_loop %.3f (%.1f us against %.1f us)\n", bestOurs / bestGlm, bestOurs * 1e6, bestGlm * 1e6);
    }
}

} // namespace

// The time the library reports covers both sides together, so the printed ratio is the figure to
// compare. The iteration count is fixed because each iteration already repeats its passes.
BENCHMARK(RenderMeshes)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BatchAppend)->Iterations(3)->Unit(benchmark::kMicrosecond);
