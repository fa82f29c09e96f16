// shadow_frame_vs_raw_gl: one frame of dynamic shadows (200 casters, 50 receivers, one 1024 x 1024
// depth map, PCF4) drawn by the shadow manager on Mesa's OpenGL ES 2.0, against raw OpenGL ES 2.0
// that draws the same casters into a 1024 depth map and the same receivers over the frame with the
// same linked programs and states; both end in glFinish.

#include "../Support/BenchClock.h"
#include "SceneMeshes.h"

#include "../Support/GLES2BenchDevice.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

// Sets up boxes above flat plates under one directional light and times the shadow manager's frame
// against hand-written GL drawing the same objects. The constructor runs one manager frame to
// learn which linked programs it used and which casters and receivers it kept, and Raw draws from
// those lists. Raw also reads the manager's current source for its matrices, so a call of Ours has
// to come before it. Both sides start from Begin, with the same cleared frame and camera, and stop
// the clock after glFinish. Raw calls bypass the device context's cached state, so that cache is
// reset after them.
constexpr u16 kTarget = 512;
// Laid out as 10 rows of 20; the receivers below as 5 rows of 10.
constexpr u32 kCasters = 200;
constexpr u32 kReceivers = 50;
// Side of the shadow map on both sides. Raw also derives its texel offsets from it.
constexpr u32 kMap = 1024;

using BenchClock::Seconds;

// Vertex and fragment key from the latest call of the hook below. The hook is a plain function
// without a context, hence the global.
u64 gCasterKeys[2] = {};
// Stands in for the program switch while installed, so it must pass the keys on and return the
// result or nothing would be bound. Each call overwrites the last, leaving the keys of the frame's
// final call.
bool NoteCasterKeys(GFXDevice& device, u64 vertexKey, u64 fragmentKey)
{
    gCasterKeys[0] = vertexKey;
    gCasterKeys[1] = fragmentKey;
    return device.UseGenericProgram(vertexKey, fragmentKey);
}

// The locations of rows 0 to count - 1 of a matrix uniform (each row is a uniform of its own).
struct RowUniforms {
    // A location of -1 marks a row the program does not have; Set skips it.
    i32 row[4] = {-1, -1, -1, -1};
    // Sends rows 0 to count - 1, four floats each, to the program in use. The matching program
    // must be bound first, since glUniform4fv writes to the current one.
    void Set(const GLfloat (&rows)[16], u32 count) const
    {
        for (u32 r = 0; r < count; ++r)
            if (row[r] >= 0)
                glUniform4fv(row[r], 1, rows + 4 * r);
    }
};

// Finds a uniform's location by name. Slot i of the name table belongs to slot i of the program's
// location array, so the flag has to pick both from the same stage. An unknown name gives -1.
i32 Uniform(const GFXDevice::LinkedProgram& program, bool fragment, const char* name)
{
    const char* const* names = fragment ? GFXDevice::GetFragmentUniformNames() : GFXDevice::GetVertexUniformNames();
    const u32 count = fragment ? GFXDevice::kFragmentUniformSlots : GFXDevice::kVertexUniformSlots;
    for (u32 i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0)
            return fragment ? program.aFragmentUniforms[i] : program.aVertexUniforms[i];
    return -1;
}

// Looks up the prefix with 0 to 3 appended, such as uVPModelViewRow0, among the vertex uniforms.
RowUniforms Rows(const GFXDevice::LinkedProgram& program, const std::string& prefix)
{
    RowUniforms u;
    for (u32 r = 0; r < 4; ++r)
        u.row[r] = Uniform(program, false, (prefix + std::to_string(r)).c_str());
    return u;
}

// Rows of a row-vector matrix as the programs take them: row r is the matrix's column r.
void Rows(const Matrix44& m, GLfloat (&rows)[16])
{
    // This is a transpose: m.m[12], at row 3 and column 0, lands in rows[3]. A row-vector matrix
    // keeps its translation in row 3, so it ends up in the fourth component of the first three
    // rows.
    for (u32 column = 0; column < 4; ++column)
        for (u32 row = 0; row < 4; ++row)
            rows[4 * column + row] = m.m[4 * row + column];
}

using Corvane::Tools::SceneMeshes::BoxMesh;

// ready stays false unless every step of the set-up succeeds, and nothing may be drawn through
// Ours or Raw by the benchmark before it is checked.
struct ShadowScene {
    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice* device = nullptr;
    Renderer* renderer = nullptr;
    Scene* scene = nullptr;
    Object* camera = nullptr;
    Object* sun = nullptr;
    GFXMesh* caster = nullptr;
    GFXMesh* plate = nullptr;
    GFXMaterial* casterMaterial = nullptr;
    GFXMaterial* receiverMaterial = nullptr;
    // The first two hold the objects in creation order; the drawn lists hold those the manager
    // kept for its source.
    std::vector<Object*> casters, receivers, drawnCasters, drawnReceivers;
    // Both programs belong to the device; these are pointers to its records.
    const GFXDevice::LinkedProgram* casterProgram = nullptr;
    const GFXDevice::LinkedProgram* receiverProgram = nullptr;
    GLuint rawDepth = 0, rawFramebuffer = 0, rawIndices = 0;
    bool ready = false;

    Object* Add(u32 kinds, const Vector3& at)
    {
        Object* object = kernel->GetObjectFactory()->CreateObject(kinds, 0);
        object->SetFlags(Object::kFlagVisible, true);
        object->GetTransform().SetTranslation(at, kGlobalSpace);
        scene->AddObject(object);
        return object;
    }
    // The bounds are computed last, when the mesh is attached and the global transform is up to
    // date, because they depend on both.
    Object* AddShape(GFXMesh* mesh, GFXMaterial* material, const Vector3& at)
    {
        Object* object = Add(ObjectType::kShape, at);
        auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
        shape->CreateMeshInstance(mesh);
        shape->GetMeshInstance()->SetSubsetMaterial(0, material);
        object->GetTransform().Update();
        object->ComputeBoundingVolumes();
        return object;
    }

    ShadowScene()
    {
        // Without depth textures the raw shadow map cannot be made either, so the set-up stops
        // here.
        if (!GLES2BenchDevice::OpenKernelDevice(*kernel, window, device, kTarget, kTarget) ||
            !device->GetCapabilities().bDepthTexture)
            return;
        kernel->SetMainRenderTarget(device->GetCurrentRenderTarget());
        renderer = kernel->GetRenderer();
        scene = CORVANE_NEW(Scene, MemoryCategory::None);
        if (renderer == nullptr || scene == nullptr)
            return;
        casterMaterial = static_cast<GFXMaterial*>(GFXMaterial::Create());
        casterMaterial->SetCastsShadows(true);
        receiverMaterial = static_cast<GFXMaterial*>(GFXMaterial::Create());
        receiverMaterial->SetReceivesShadows(true);
        caster = BoxMesh({0.15f, 0.15f, 0.15f});
        plate = BoxMesh({0.48f, 0.05f, 0.48f});
        // Half a unit apart at height 1. Caster 27 is column 7 of row 1: x = -4.75 + 3.5 = -1.25
        // and z = -2.25 + 0.5 = -1.75.
        for (u32 i = 0; i < kCasters; ++i)
            casters.push_back(
                AddShape(caster, casterMaterial, {-4.75f + 0.5f * f32(i % 20), 1.0f, -2.25f + 0.5f * f32(i / 20)}));
        // One unit apart at height 0. Receiver 27 is column 7 of row 2: x = -4.5 + 7 = 2.5 and z =
        // -2 + 2 = 0.
        for (u32 i = 0; i < kReceivers; ++i)
            receivers.push_back(
                AddShape(plate, receiverMaterial, {-4.5f + 1.0f * f32(i % 10), 0.0f, -2.0f + 1.0f * f32(i / 10)}));
        sun = Add(ObjectType::kLight, {-2.0f, 6.0f, 1.0f});
        auto* light = static_cast<ObjectLightAttributes*>(sun->GetAttributes(ObjectType::kLight));
        light->type = ObjectLightAttributes::kTypeDirectional;
        light->flags = ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive | 0x2;
        sun->GetTransform().LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, kGlobalSpace, 1.0f);
        sun->GetTransform().Update();
        camera = Add(ObjectType::kCamera, {0.0f, 11.0f, 9.0f});
        camera->GetTransform().LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, kGlobalSpace, 1.0f);
        camera->GetTransform().Update();
        scene->SetActiveCamera(camera);
        static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera))->UpdateProjection(0, 1.0f);
        renderer->SetScene(scene);
        RendererShadowManager& shadows = renderer->GetShadowManager();
        shadows.SetPCFSampleCount(4);
        // Must equal the size Raw uses, or the two sides would fill maps of different sizes and
        // sample at different offsets.
        shadows.SetBufferSize(kMap);
        device->BeginFrame();
        // Installed for one frame only, to learn the caster program; the timed frames run without
        // it.
        device->SetLinkedProgramHook(&NoteCasterKeys);
        Ours();
        device->SetLinkedProgramHook(nullptr);
        casterProgram = device->FindLinkedProgram(false, gCasterKeys[0], gCasterKeys[1]);
        receiverProgram = device->FindLinkedProgram(true, device->iLastReceiverVertexProgram, device->iLastReceiverProgram);
        // Raw draws source 0 and no other, so the comparison holds only with exactly one source.
        if (casterProgram == nullptr || receiverProgram == nullptr || shadows.GetSourceCount() != 1)
            return;
        // The raw loop draws what the manager drew: the source's casters and receiving subsets.
        const RendererShadowManager::ShadowSource& source = shadows.GetSourceAt(0);
        // Copied, because Ours empties and refills the manager's lists on each call.
        drawnCasters.assign(source.casters.begin(), source.casters.end());
        // The upper 16 bits of a key serve as an index into receivers, which works because Ours
        // adds them in that vector's order. Key 0x00070000 picks receivers[7].
        for (u32 key : source.receiverKeys)
            drawnReceivers.push_back(receivers[key >> 16]);
        std::printf("shadow frame: %zu of %u casters, %zu of %u receivers in view\n", drawnCasters.size(), kCasters,
                    drawnReceivers.size(), kReceivers);
        if (drawnCasters.empty() || drawnReceivers.empty())
            return;
        glGenTextures(1, &rawDepth);
        glBindTexture(GL_TEXTURE_2D, rawDepth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, kMap, kMap, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
        // GL's default minifying filter needs mipmaps, and a texture without them would count as
        // incomplete. Nearest filtering returns stored depths unblended.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The boxes' 36 indices, as the meshes hold them.
        GLushort indices[36];
        // Four vertices a face, split into two triangles: face 1 gives 4, 5, 6, 4, 6, 7.
        for (u32 f = 0; f < 6; ++f) {
            const u32 order[6] = {0, 1, 2, 0, 2, 3};
            for (u32 i = 0; i < 6; ++i)
                indices[6 * f + i] = GLushort(4 * f + order[i]);
        }
        glGenBuffers(1, &rawIndices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rawIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glGenFramebuffers(1, &rawFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, rawFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, rawDepth, 0);
        // The framebuffer has a depth attachment and no colour. Support for that is up to the
        // driver, so its answer decides whether the benchmark runs.
        ready = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        // The bindings above were changed without the context knowing, and with stale records it
        // could leave out a change that is needed.
        if (GFXDeviceContext* context = device->GetCurrentContext())
            context->Reset();
        // Both sides draw the same picture (pixels more than 2 apart in a channel are counted).
        std::vector<u8> ours, raw;
        Ours(&ours);
        Raw(&raw);
        size_t differ = 0, shadowed = 0, rawShadowed = 0;
        // Four bytes a pixel, with alpha left out. Values 100 and 102 still match, 100 and 103 do
        // not. The counts are printed for the reader and do not stop the benchmark.
        for (size_t i = 0; i < ours.size(); i += 4) {
            bool off = false;
            for (size_t c = 0; c < 3; ++c)
                off |= std::abs(int(ours[i + c]) - int(raw[i + c])) > 2;
            differ += off ? 1 : 0;
            // The frame is cleared to 0x80 and receivers multiply it, so a red byte below 0x70
            // means the pixel was darkened.
            shadowed += ours[i] < 0x70 ? 1 : 0;
            rawShadowed += raw[i] < 0x70 ? 1 : 0;
        }
        std::printf("shadow frame: %zu shadowed pixels (raw: %zu), %zu differ from the raw picture\n", shadowed,
                    rawShadowed, differ);
    }

    // The frame around the shadows: cleared, the camera's matrices set, as after the opaque pass.
    void Begin()
    {
        // A mid grey, because the shadows multiply what is already there and would not show on
        // black.
        device->inputs.iClearColor = 0x808080FF;
        device->BeginScene(true, true, false);
        auto* lens = static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
        // Raw reads this projection and the view back from the device's inputs.
        device->inputs.mProjection = lens->GetProjection();
        device->SetViewMatrix(lens->GetView(), &lens->GetInverseView());
    }

    // The lists the gathering would fill, then the shadow manager's frame.
    double Ours(std::vector<u8>* picture = nullptr)
    {
        // The lists are rebuilt on each call, ahead of the clock. Receivers go in by vector order,
        // which the keys read in the constructor rely on.
        RendererShadowManager& shadows = renderer->GetShadowManager();
        shadows.ResetFrameLists();
        shadows.AddShadowLight(sun);
        for (Object* o : casters)
            shadows.AddCaster(o, 1, 0);
        for (Object* o : receivers)
            shadows.AddReceiver(o);
        Begin();
        const auto start = std::chrono::steady_clock::now();
        shadows.Render(camera);
        // Waits for the queued drawing, so the time covers the work and not just its submission.
        glFinish();
        const double seconds = Seconds(start);
        Read(picture);
        device->EndScene();
        return seconds;
    }

    // Does nothing without a picture, so timed calls skip the read-back. Otherwise it takes 512 x
    // 512 x 4 = 1,048,576 bytes, sized before GL writes into them.
    static void Read(std::vector<u8>* picture)
    {
        if (picture == nullptr)
            return;
        picture->assign(size_t(kTarget) * kTarget * 4, 0);
        glReadPixels(0, 0, kTarget, kTarget, GL_RGBA, GL_UNSIGNED_BYTE, picture->data());
    }

    // Binds a mesh's vertices and the shared box indices. A vertex is 32 bytes: three floats at 0,
    // three at 12 and two at 24.
    void Attributes(const GFXVertexBuffer* vertices)
    {
        const auto* v = static_cast<const GFXDevice::BufferRecord*>(vertices->GetDeviceBuffer());
        glBindBuffer(GL_ARRAY_BUFFER, v != nullptr ? GLuint(v->iName) : 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rawIndices);
        // With a buffer bound, GL reads the pointer as an offset, so the base is null; without one
        // it must be the address of the data in memory.
        const u8* base = v != nullptr ? nullptr : vertices->GetData();
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, base);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, base + 12);
        glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, 32, base + 24);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(5);
    }

    // The same work in raw calls: the casters' depth into a 1024 map through the caster program,
    // then each receiver with the receiver program over the frame, multiplying.
    double Raw(std::vector<u8>* picture = nullptr)
    {
        const RendererShadowManager& shadows = renderer->GetShadowManager();
        const RendererShadowManager::ShadowSource& source = shadows.GetSourceAt(0);
        Begin();
        const Matrix44 cameraView = device->inputs.mView, cameraProjection = device->inputs.mProjection;
        const GFXMeshSubset* casterSubset = caster->GetSubsetAt(0);
        const GFXMeshSubset* plateSubset = plate->GetSubsetAt(0);
        const auto start = std::chrono::steady_clock::now();
        // An array left enabled by earlier drawing would still be fetched by the raw draws.
        // Attributes then turns on the three it needs.
        for (GLuint attribute = 0; attribute < 8; ++attribute)
            glDisableVertexAttribArray(attribute);
        // Shadow map.
        glBindFramebuffer(GL_FRAMEBUFFER, rawFramebuffer);
        glViewport(0, 0, kMap, kMap);
        // glClear obeys the scissor box and the depth mask, so both are set before it for the
        // whole map to be cleared.
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glClearDepthf(1.0f);
        glClear(GL_DEPTH_BUFFER_BIT);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        glDisable(GL_POLYGON_OFFSET_FILL);
        // Drawing leaves a border of one texel that keeps the cleared depth of 1. Lookups clamped
        // to the map's edge therefore find no caster there.
        glViewport(1, 1, kMap - 2, kMap - 2);
        glUseProgram(GLuint(casterProgram->iName));
        const RowUniforms casterMVP = Rows(*casterProgram, "uVPModelViewProjRow");
        Attributes(casterSubset->GetVertexBuffer());
        // The transform applied last comes first in Multiply: a vertex goes through world, view
        // and then projection. The light's part is the same for the whole loop, so it is computed
        // once.
        const Matrix44 lightViewProjection = Matrix44::Multiply(source.projection[0], source.view[0]);
        for (Object* o : drawnCasters) {
            GLfloat rows[16];
            Rows(Matrix44::Multiply(lightViewProjection, o->GetTransform().GetGlobalMatrix()), rows);
            casterMVP.Set(rows, 4);
            // Six faces of six indices; null is offset 0 in the bound index buffer.
            glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        // Receivers over the frame.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kTarget, kTarget);
        // Undoes the depth-only mask of the map pass, without which the receivers would leave no
        // mark on the frame.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_FALSE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // A negative factor pulls sloped surfaces towards the viewer, so they pass the depth test
        // against the same surface drawn earlier.
        glPolygonOffset(-1.0f, 0.0f);
        glEnable(GL_BLEND);
        // The result is the frame's colour times the program's output: an output of 1 changes
        // nothing, and 0.5 turns 0x80 into about 0x40.
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, rawDepth);
        glUseProgram(GLuint(receiverProgram->iName));
        const RowUniforms mvp = Rows(*receiverProgram, "uVPModelViewProjRow");
        const RowUniforms modelView = Rows(*receiverProgram, "uVPModelViewRow");
        const RowUniforms texGen = Rows(*receiverProgram, "uVPTexGen0Row");
        const i32 custom[5] = {Uniform(*receiverProgram, true, "uFPCustom0"), Uniform(*receiverProgram, true, "uFPCustom1"),
                               Uniform(*receiverProgram, true, "uFPCustom2"), Uniform(*receiverProgram, true, "uFPCustom3"),
                               Uniform(*receiverProgram, true, "uFPCustom4")};
        // The width of one texel in texture coordinates, 1/1024.
        const f32 K = 1.0f / f32(kMap);
        const GLfloat values[5][4] = {{0.5f, 0.5f, 0.5f, 1.0f}, {shadows.GetFadeDistance(), 0.01f, 0.0f, 0.0f},
                                      {K, 2.0f, -1.0f, K}, {K, K, 0.0f, 0.0f}, {-K, K, 0.0f, 0.0f}};
        for (u32 i = 0; i < 5; ++i)
            if (custom[i] >= 0)
                glUniform4fv(custom[i], 1, values[i]);
        const Matrix44 viewProjection = Matrix44::Multiply(cameraProjection, cameraView);
        Attributes(plateSubset->GetVertexBuffer());
        for (Object* o : drawnReceivers) {
            const Matrix44& world = o->GetTransform().GetGlobalMatrix();
            GLfloat rows[16];
            Rows(Matrix44::Multiply(viewProjection, world), rows);
            mvp.Set(rows, 4);
            Rows(Matrix44::Multiply(cameraView, world), rows);
            // Three rows are enough: for an affine matrix the fourth would be 0, 0, 0, 1.
            modelView.Set(rows, 3);
            Rows(Matrix44::Multiply(source.textureMatrix[0], world), rows);
            texGen.Set(rows, 4);
            glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
        const double seconds = Seconds(start);
        Read(picture);
        // The clock has stopped, so putting the state back costs the raw side nothing.
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(5);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        // The raw calls went behind the context's cache.
        device->EndScene();
        if (GFXDeviceContext* context = device->GetCurrentContext())
            context->Reset();
        return seconds;
    }
};

void ShadowFrame(benchmark::State& state)
{
    // Static, so the set-up and its picture comparison run once even if the library calls this
    // function again.
    static ShadowScene scene;
    if (!scene.ready) {
        state.SkipWithError("no OpenGL ES 2.0 renderer with depth textures");
        return;
    }
    // Another benchmark in the process may have made its own context current since the set-up.
    scene.window->MakeCurrent();
    double bestOurs = 1e30, bestRaw = 1e30;
    for (auto _ : state) {
        // The sides take turns, so a slow spell of the machine tends to hit both, and the best of
        // each is kept.
        for (int pass = 0; pass < 5; ++pass) {
            bestOurs = std::min(bestOurs, scene.Ours());
            bestRaw = std::min(bestRaw, scene.Raw());
        }
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio shadow_frame_vs_raw_gl %.3f (%.2f ms against %.2f ms)\n", bestOurs / bestRaw,
                    bestOurs * 1e3, bestRaw * 1e3);
    }
}

} // namespace

// Two iterations of five passes give ten timed frames a side.
BENCHMARK(ShadowFrame)->Iterations(2)->Unit(benchmark::kMillisecond);
