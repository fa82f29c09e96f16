// shadow_frame_vs_raw_gl: one frame of dynamic shadows (200 casters, 50 receivers, one 1024 x 1024
// depth map, PCF4) drawn by the shadow manager on Mesa's OpenGL ES 2.0, against raw OpenGL ES 2.0
// that draws the same casters into a 1024 depth map and the same receivers over the frame with the
// same linked programs and states; both end in glFinish.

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
#include <vector>

namespace {

using namespace Corvane::EngineCore;

constexpr u16 kTarget = 512;
constexpr u32 kCasters = 200;
constexpr u32 kReceivers = 50;
constexpr u32 kMap = 1024;

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

u64 gCasterKeys[2] = {};
bool NoteCasterKeys(GFXDevice& device, u64 vertexKey, u64 fragmentKey)
{
    gCasterKeys[0] = vertexKey;
    gCasterKeys[1] = fragmentKey;
    return device.UseGenericProgram(vertexKey, fragmentKey);
}

i32 Uniform(const GFXDevice::LinkedProgram& program, bool fragment, const char* name)
{
    const char* const* names = fragment ? GFXDevice::GetFragmentUniformNames() : GFXDevice::GetVertexUniformNames();
    const u32 count = fragment ? GFXDevice::kFragmentUniformSlots : GFXDevice::kVertexUniformSlots;
    for (u32 i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0)
            return fragment ? program.aFragmentUniforms[i] : program.aVertexUniforms[i];
    return -1;
}

// Rows of a row-vector matrix as the programs take them: row r is the matrix's column r.
void Rows(const Matrix44& m, GLfloat (&rows)[16])
{
    for (u32 column = 0; column < 4; ++column)
        for (u32 row = 0; row < 4; ++row)
            rows[4 * column + row] = m.m[4 * row + column];
}

GFXMesh* Box(Vector3 h)
{
    auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
    GFXMeshSubset* subset = mesh->AddSubset();
    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageStatic, 0, 24);
    GFXIndexBuffer* indices = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 36);
    vertices->Lock(GFXVertexBuffer::kLockWrite);
    indices->Lock(GFXIndexBuffer::kLockWrite);
    const Vector3 faces[6][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                 {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                 {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
    const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (u32 f = 0; f < 6; ++f) {
        const Vector3 &n = faces[f][0], &u = faces[f][1], &v = faces[f][2];
        for (u32 c = 0; c < 4; ++c) {
            const f32 a = corners[c][0], b = corners[c][1];
            vertices->SetPosition(4 * f + c, {h.x * (n.x + a * u.x + b * v.x), h.y * (n.y + a * u.y + b * v.y),
                                              h.z * (n.z + a * u.z + b * v.z)});
            vertices->SetNormal(4 * f + c, n);
            vertices->SetTexCoord(4 * f + c, {0.5f + 0.5f * a, 0.5f + 0.5f * b});
        }
        const u32 order[6] = {0, 1, 2, 0, 2, 3};
        for (u32 i = 0; i < 6; ++i)
            indices->SetIndex(6 * f + i, 4 * f + order[i]);
    }
    vertices->Unlock();
    indices->Unlock();
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    vertices->Release();
    indices->Release();
    subset->SetBoundingBox(Corvane::EngineCore::Box{{-h.x, -h.y, -h.z}, {h.x, h.y, h.z}});
    mesh->UpdateBoundingBoxFromSubsets(false);
    return mesh;
}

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
    std::vector<Object*> casters, receivers;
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
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        setenv("LP_NUM_THREADS", "1", 1);
        Log::Enable(0);
        window = GFXDeviceGLES_Window_EGL::Create(kTarget, kTarget, 2);
        if (window == nullptr || !kernel->Init(1))
            return;
        GLES2Functions::Install(nullptr);
        device = kernel->GetGFXDevice();
        if (!device->Init(0, 0, kTarget, kTarget, 0, 1, 0, false, window, 0) ||
            device->GetDriverType() != GFXDevice::kDriverTypeGLES2 || !device->GetCapabilities().bDepthTexture)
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
        caster = Box({0.15f, 0.15f, 0.15f});
        plate = Box({0.9f, 0.05f, 0.9f});
        for (u32 i = 0; i < kCasters; ++i)
            casters.push_back(
                AddShape(caster, casterMaterial, {-4.75f + 0.5f * f32(i % 20), 1.0f, -2.25f + 0.5f * f32(i / 20)}));
        for (u32 i = 0; i < kReceivers; ++i)
            receivers.push_back(
                AddShape(plate, receiverMaterial, {-4.5f + 2.0f * f32(i % 5) + 0.0f, 0.0f, -4.5f + 2.0f * f32(i / 5)}));
        sun = Add(ObjectType::kLight, {-2.0f, 6.0f, 1.0f});
        auto* light = static_cast<ObjectLightAttributes*>(sun->GetAttributes(ObjectType::kLight));
        light->type = ObjectLightAttributes::kTypeDirectional;
        light->flags = ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive | 0x2;
        sun->GetTransform().LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, kGlobalSpace, 1.0f);
        sun->GetTransform().Update();
        camera = Add(ObjectType::kCamera, {0.0f, 9.0f, 9.0f});
        camera->GetTransform().LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, kGlobalSpace, 1.0f);
        camera->GetTransform().Update();
        scene->SetActiveCamera(camera);
        static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera))->UpdateProjection(0, 1.0f);
        renderer->SetScene(scene);
        RendererShadowManager& shadows = renderer->GetShadowManager();
        shadows.SetPCFSampleCount(4);
        shadows.SetBufferSize(kMap);
        device->BeginFrame();
        device->SetLinkedProgramHook(&NoteCasterKeys);
        Ours();
        device->SetLinkedProgramHook(nullptr);
        casterProgram = device->FindLinkedProgram(false, gCasterKeys[0], gCasterKeys[1]);
        receiverProgram = device->FindLinkedProgram(true, device->iLastReceiverVertexProgram, device->iLastReceiverProgram);
        if (casterProgram == nullptr || receiverProgram == nullptr || shadows.GetSourceCount() != 1 ||
            shadows.GetSourceAt(0).casters.GetCount() != kCasters ||
            shadows.GetSourceAt(0).receiverKeys.GetCount() != kReceivers)
            return;
        glGenTextures(1, &rawDepth);
        glBindTexture(GL_TEXTURE_2D, rawDepth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, kMap, kMap, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The boxes' 36 indices, as the meshes hold them.
        GLushort indices[36];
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
        ready = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (GFXDeviceContext* context = device->GetCurrentContext())
            context->Reset();
    }

    // The frame around the shadows: cleared, the camera's matrices set, as after the opaque pass.
    void Begin()
    {
        device->inputs.iClearColor = 0x808080FF;
        device->BeginScene(true, true, false);
        auto* lens = static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
        device->inputs.mProjection = lens->GetProjection();
        device->SetViewMatrix(lens->GetView(), &lens->GetInverseView());
    }

    // The lists the gathering would fill, then the shadow manager's frame.
    double Ours()
    {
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
        glFinish();
        const double seconds = Seconds(start);
        device->EndScene();
        return seconds;
    }

    void Attributes(const GFXVertexBuffer* vertices)
    {
        const auto* v = static_cast<const GFXDevice::BufferRecord*>(vertices->GetDeviceBuffer());
        glBindBuffer(GL_ARRAY_BUFFER, v != nullptr ? GLuint(v->iName) : 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rawIndices);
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
    double Raw()
    {
        const RendererShadowManager& shadows = renderer->GetShadowManager();
        const RendererShadowManager::ShadowSource& source = shadows.GetSourceAt(0);
        Begin();
        const Matrix44 cameraView = device->inputs.mView, cameraProjection = device->inputs.mProjection;
        const GFXMeshSubset* casterSubset = caster->GetSubsetAt(0);
        const GFXMeshSubset* plateSubset = plate->GetSubsetAt(0);
        const auto start = std::chrono::steady_clock::now();
        for (GLuint attribute = 0; attribute < 8; ++attribute)
            glDisableVertexAttribArray(attribute);
        // Shadow map.
        glBindFramebuffer(GL_FRAMEBUFFER, rawFramebuffer);
        glViewport(0, 0, kMap, kMap);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glClearDepthf(1.0f);
        glClear(GL_DEPTH_BUFFER_BIT);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glViewport(1, 1, kMap - 2, kMap - 2);
        glUseProgram(GLuint(casterProgram->iName));
        const i32 casterMVP = Uniform(*casterProgram, false, "uVPModelViewProjRow0");
        Attributes(casterSubset->GetVertexBuffer());
        const Matrix44 lightViewProjection = Matrix44::Multiply(source.view[0], source.projection[0]);
        for (Object* o : casters) {
            GLfloat rows[16];
            Rows(Matrix44::Multiply(o->GetTransform().GetGlobalMatrix(), lightViewProjection), rows);
            if (casterMVP >= 0)
                glUniform4fv(casterMVP, 4, rows);
            glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        // Receivers over the frame.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kTarget, kTarget);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_FALSE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, 0.0f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, rawDepth);
        glUseProgram(GLuint(receiverProgram->iName));
        const i32 mvp = Uniform(*receiverProgram, false, "uVPModelViewProjRow0");
        const i32 modelView = Uniform(*receiverProgram, false, "uVPModelViewRow0");
        const i32 texGen = Uniform(*receiverProgram, false, "uVPTexGen0Row0");
        const i32 custom[5] = {Uniform(*receiverProgram, true, "uFPCustom0"), Uniform(*receiverProgram, true, "uFPCustom1"),
                               Uniform(*receiverProgram, true, "uFPCustom2"), Uniform(*receiverProgram, true, "uFPCustom3"),
                               Uniform(*receiverProgram, true, "uFPCustom4")};
        const f32 K = 1.0f / f32(kMap);
        const GLfloat values[5][4] = {{0.5f, 0.5f, 0.5f, 1.0f}, {shadows.GetFadeDistance(), 0.01f, 0.0f, 0.0f},
                                      {K, 2.0f, -1.0f, K}, {K, K, 0.0f, 0.0f}, {-K, K, 0.0f, 0.0f}};
        for (u32 i = 0; i < 5; ++i)
            if (custom[i] >= 0)
                glUniform4fv(custom[i], 1, values[i]);
        const Matrix44 viewProjection = Matrix44::Multiply(cameraView, cameraProjection);
        Attributes(plateSubset->GetVertexBuffer());
        for (Object* o : receivers) {
            const Matrix44& world = o->GetTransform().GetGlobalMatrix();
            GLfloat rows[16];
            Rows(Matrix44::Multiply(world, viewProjection), rows);
            if (mvp >= 0)
                glUniform4fv(mvp, 4, rows);
            Rows(Matrix44::Multiply(world, cameraView), rows);
            if (modelView >= 0)
                glUniform4fv(modelView, 3, rows);
            Rows(Matrix44::Multiply(source.textureMatrix[0], world), rows);
            if (texGen >= 0)
                glUniform4fv(texGen, 4, rows);
            glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
        const double seconds = Seconds(start);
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
    static ShadowScene scene;
    if (!scene.ready) {
        state.SkipWithError("no OpenGL ES 2.0 renderer with depth textures");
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
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio shadow_frame_vs_raw_gl %.3f (%.2f ms against %.2f ms)\n", bestOurs / bestRaw,
                    bestOurs * 1e3, bestRaw * 1e3);
    }
}

} // namespace

BENCHMARK(ShadowFrame)->Iterations(2)->Unit(benchmark::kMillisecond);
