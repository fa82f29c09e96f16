// 500 small textured meshes, each at its own place and alternating between two materials, lit
// by a directional and a point light through the device's lit draw on Mesa's OpenGL ES 1.1,
// against a plain loop making the same state changes and draws with GL calls written by hand
// (matrices, material colours, the two lights carried into object space, texture, arrays).

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include "BestOfPasses.h"

#include <benchmark/benchmark.h>

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

constexpr u32 kMeshes = 500;
constexpr int kPasses = 10;

// Converts to the 16.16 fixed point of OpenGL ES: 0.5 becomes 32768 and 1.0 becomes 0x10000. The
// fraction is cut towards zero, and the magnitude must stay below 32768 to fit.
GLfixed Fixed(f32 v) { return static_cast<GLfixed>(v * 65536.0f); }

// Holds everything both draw paths share, so they draw the same mesh, matrices, materials and
// textures. The constructor returns early when a step fails, leaving ready false and the later
// pointers null; the destructor copes with that half-built state.
struct Fixture {
    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDevice* device = nullptr;
    GFXVertexBuffer* mesh = nullptr;
    GFXTexture* textures[2] = {};
    GFXMaterial* materials[2] = {};
    // Paired by index. The inverses are worked out once here, so neither path pays for matrix
    // inversion while it is timed.
    std::vector<Matrix44> worlds, inverses;
    // The plain path reads x, y and z of the sun as a direction of travel, and those of the lamp
    // as a place.
    GFXDevice::GFXLight sun{2, 0, -0.3f, -0.2f, -1.0f, 0.0f, 0xFFE0C0FF};
    GFXDevice::GFXLight lamp{1, 0, 0.2f, 0.3f, 0.5f, 0.8f, 0x4060FFFF};
    bool ready = false;

    Fixture()
    {
        // Mesa's software rasteriser takes its thread count from this variable when it starts, so
        // it must be set before the window is created.
        setenv("LP_NUM_THREADS", "1", 1);
        Log::Enable(0);
        window = GFXDeviceGLES_Window_EGL::Create(256, 256);
        if (window == nullptr || !kernel->Init(1))
            return;
        // Fetched only once the kernel is up; device stays null on the earlier return, which the
        // destructor tests for.
        device = kernel->GetGFXDevice();
        if (!device->Init(0, 0, 256, 256, 0, 1, 0, false, window, 0))
            return;
        // A small grid: 8 triangles.
        mesh = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageStatic, 0, 24);
        mesh->Lock(GFXVertexBuffer::kLockWrite);
        static const f32 kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        // Four cells of two triangles. Vertex 14 falls in column 0 of row 1 (14 / 6 = 2, 14 / 12 =
        // 1) and takes corner 2, (1, 1), which gives x = 0.5 and y = 1.0.
        for (u32 v = 0; v < 24; ++v) {
            const f32 x = f32((v / 6) % 2) * 0.5f + kCorners[v % 6][0] * 0.5f;
            const f32 y = f32(v / 12) * 0.5f + kCorners[v % 6][1] * 0.5f;
            mesh->SetPosition(v, {x * 0.04f, y * 0.04f, 0.0f});
            mesh->SetNormal(v, {0.0f, 0.0f, 1.0f});
            mesh->SetTexCoord(v, {x, y});
        }
        mesh->Unlock();
        for (u32 i = 0; i < 2; ++i) {
            // One flat grey for each texture, 100 and 180. Two separate textures force a new
            // binding at each draw.
            std::vector<u8> texels(4 * 4 * 3, u8(100 + 80 * i));
            textures[i] = static_cast<GFXTexture*>(GFXTexture::Create());
            textures[i]->CreateRGB(4, 4, 1, GFXTexture::kPlain, 0, 0, texels.data(), u32(texels.size()),
                                   GFXTexture::PackSource(1, 1));
            materials[i] = static_cast<GFXMaterial*>(GFXMaterial::Create());
            materials[i]->SetEffectMap0Texture(textures[i]);
            materials[i]->SetTextureFilteringMode(GFXMaterial::kFilteringBilinearNoMipmaps);
            materials[i]->iDiffuse = i == 0 ? 0x9F9F9FFF : 0xC08060FF;
        }
        for (u32 i = 0; i < kMeshes; ++i) {
            Matrix44 world;
            // Columns of 24 at steps of 0.08, twice the mesh's width of 0.04, so meshes don't
            // overlap. Mesh 30 goes to column 6 of row 1, at (-0.47, -0.87).
            world.SetTranslation({-0.95f + 0.08f * f32(i % 24), -0.95f + 0.08f * f32(i / 24), 0.0f});
            Matrix44 inverse;
            inverse.SetInverse(world);
            worlds.push_back(world);
            inverses.push_back(inverse);
        }
        // The frame and scene opened here stay open for all the passes that follow.
        device->BeginFrame();
        device->BeginScene(true, true, false);
        Matrix44 projection;
        projection.SetOrthographic({-1.0f, -1.0f}, {1.0f, 1.0f}, false, -2.0f, 2.0f);
        device->inputs.mProjection = projection;
        // With an identity view, the world matrix alone is the modelview matrix, which is what the
        // plain path loads.
        device->SetViewMatrix(Matrix44(), nullptr);
        device->SetDepthTestAndWrite(true, true);
        device->SetVertexBuffer(mesh);
        device->AddLight(&sun);
        device->AddLight(&lamp);
        ready = true;
    }

    ~Fixture()
    {
        if (device != nullptr) {
            // Comes first because the inputs still hold the material reference that DrawOurs took.
            // The resources go next, while the device exists, and the window they were drawn in
            // goes last.
            device->ReleaseInputs();
            for (GFXMaterial* m : materials)
                if (m != nullptr)
                    m->Release();
            for (GFXTexture* t : textures)
                if (t != nullptr)
                    t->Release();
            if (mesh != nullptr)
                mesh->Release();
            device->Shutdown();
        }
        kernel->Shutdown();
        GFXDeviceGLES_Window_EGL::Destroy(window);
    }

    void DrawOurs()
    {
        for (u32 i = 0; i < kMeshes; ++i) {
            device->SetWorldMatrix(worlds[i], &inverses[i]);
            GFXMaterial* material = materials[i & 1];
            // The new reference is taken before the old one is dropped, so the count could not
            // reach zero between the two even if both were the same material.
            material->AddRef();
            if (device->inputs.pMaterial != nullptr)
                device->inputs.pMaterial->Release();
            device->inputs.pMaterial = material;
            device->DrawLitGeometry(false, false, 0, 1.0f, 0.0f, 1.0f);
        }
    }

    // The same draws with the calls a hand-written fixed-function renderer makes.
    void DrawPlain(const GLESFunctions& gl)
    {
        const GLfixed black[4] = {0, 0, 0, 0x10000};
        const GLfixed white[4] = {0x10000, 0x10000, 0x10000, 0x10000};
        // The projection and the states up to the loop are the same for all meshes, so they are
        // set once a pass.
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadMatrixf(device->inputs.mProjection.m);
        gl.Enable(GL_LIGHTING);
        gl.Enable(GL_LIGHT0);
        gl.Enable(GL_LIGHT1);
        gl.Enable(GL_DEPTH_TEST);
        gl.Enable(GL_TEXTURE_2D);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // With no buffer bound, the pointers below are taken as addresses in client memory and not
        // as offsets into a buffer.
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        const u8* data = mesh->GetData();
        // A vertex takes 32 bytes: position at 0, normal at 12 and texture coordinates at 24.
        gl.VertexPointer(3, GL_FLOAT, 32, data);
        gl.NormalPointer(GL_FLOAT, 32, data + 12);
        gl.TexCoordPointer(2, GL_FLOAT, 32, data + 24);
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.EnableClientState(GL_NORMAL_ARRAY);
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        for (u32 i = 0; i < kMeshes; ++i) {
            gl.MatrixMode(GL_MODELVIEW);
            // Must come before the lights: GL multiplies a light position by the modelview matrix
            // current at the call. For mesh 0 the lamp is at (1.15, 1.25, 0.5) in object space,
            // and this matrix carries it back to (0.2, 0.3, 0.5).
            gl.LoadMatrixf(worlds[i].m);
            const GFXMaterial& material = *materials[i & 1];
            // Red is the top byte. 0xC08060FF gives 192 / 255, about 0.753, or 49344 in fixed
            // point. Alpha is set to 1 whatever the low byte holds.
            const GLfixed diffuse[4] = {Fixed(((material.iDiffuse >> 24) & 0xFF) / 255.0f),
                                        Fixed(((material.iDiffuse >> 16) & 0xFF) / 255.0f),
                                        Fixed(((material.iDiffuse >> 8) & 0xFF) / 255.0f), 0x10000};
            gl.Materialxv(GL_FRONT_AND_BACK, GL_EMISSION, black);
            gl.Materialxv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
            // GL multiplies the material's diffuse colour by the light's. With white here, the
            // colour handed to each light below comes through unchanged.
            gl.Materialxv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
            // Lights in object space: the directional one turned, the point one moved.
            const Vector3 direction = inverses[i].TransformVector({sun.x, sun.y, sun.z});
            // A fourth component of 0 marks a directional light, and GL expects the vector towards
            // the light, hence the negated direction.
            const GLfixed sunPosition[4] = {Fixed(-direction.x), Fixed(-direction.y), Fixed(-direction.z), 0};
            gl.Lightxv(GL_LIGHT0, GL_DIFFUSE, diffuse);
            gl.Lightxv(GL_LIGHT0, GL_POSITION, sunPosition);
            const Vector3 at = inverses[i].TransformPoint({lamp.x, lamp.y, lamp.z});
            const GLfixed lampPosition[4] = {Fixed(at.x), Fixed(at.y), Fixed(at.z), 0x10000};
            gl.Lightxv(GL_LIGHT1, GL_DIFFUSE, diffuse);
            gl.Lightxv(GL_LIGHT1, GL_POSITION, lampPosition);
            // GL divides the light by 1 + k x distance when the other factors keep their defaults.
            // With 0.8, a point at distance 1 receives 1 / 1.8, about 0.56.
            gl.Lightx(GL_LIGHT1, GL_LINEAR_ATTENUATION, Fixed(lamp.fInvRange));
            gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[i & 1]->GetDeviceHandle()));
            gl.DrawArrays(GL_TRIANGLES, 0, 24);
        }
        // Switched off again because the device draws next on the same context, and these arrays
        // point into the mesh's memory.
        gl.DisableClientState(GL_VERTEX_ARRAY);
        gl.DisableClientState(GL_NORMAL_ARRAY);
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.Disable(GL_LIGHTING);
    }
};

void LitDraw(benchmark::State& state)
{
    // Static, so the window and scene are built once even if the library calls this function
    // several times, and torn down at exit.
    static Fixture fixture;
    if (!fixture.ready) {
        state.SkipWithError("no OpenGL ES 1.1 window");
        return;
    }
    const GLESFunctions& gl = *GLESFunctions::Current();
    BestOfPasses best;
    // glFinish blocks until the issued commands have been carried out, so rendering can be counted
    // along with the calls themselves.
    best.Run(state, kPasses, [&] { fixture.DrawOurs(); }, [&] { fixture.DrawPlain(gl); }, [&] { gl.Finish(); });
    static bool printed = false;
    if (!printed) {
        printed = true;
        // The counter already includes the timed passes, so one more loop is drawn outside the
        // timing and only the difference is printed.
        const u32 before = fixture.device->GetFrameStatistics().iDrawCalls;
        fixture.DrawOurs();
        const u32 draws = fixture.device->GetFrameStatistics().iDrawCalls - before;
        std::printf("ratio lit_draw_500_meshes_vs_raw_gl %.3f (%u draws a loop)\n", best.ours / best.reference, draws);
    }
}

} // namespace

BENCHMARK(LitDraw)->Iterations(3)->Unit(benchmark::kMillisecond);
