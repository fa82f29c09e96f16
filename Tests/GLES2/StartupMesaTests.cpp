/*
 * Starts the device on the OpenGL ES 2.0 driver and checks the capability record, the startup
 * messages and what is left after shut-down. Tests that call Init_GLES2 directly install the
 * function table first, while the full Init binds it itself. The table, the driver type and the
 * log callback are shared by the whole process, so the tests put them back before they end. One
 * test swaps two entries of the table to imitate another driver, and the vendor test needs no
 * context at all.
 */
#include "GLES2TestSupport.h"
#include "MesaContext.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Library.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace GLES2TestSupport;

namespace {

// The lines live outside StartupLog because its callback captures nothing and so has no object to
// write to.
std::vector<std::string>& Logged()
{
    static std::vector<std::string> lines;
    return lines;
}

class StartupLog {
public:
    StartupLog()
    {
        Logged().clear();
        Log::SetMessageCallback([](u32, const char* text) { Logged().push_back(text); });
    }
    ~StartupLog() { Log::SetMessageCallback(nullptr); }
    // A copy would remove the callback in its destructor while the first object still needs it.
    StartupLog(const StartupLog&) = delete;
    StartupLog& operator=(const StartupLog&) = delete;
    bool Has(const std::string& line) const
    {
        return std::find(Logged().begin(), Logged().end(), line) != Logged().end();
    }
};

TEST(GLES2Startup, CapabilityRecordAndLogOnMesa)
{
    ASSERT_NE(MesaWindow(), nullptr);
    GLES2Functions::Install(GLES2Library::GetFunctions());
    EXPECT_EQ(GFXDevice::GetContextAPI_GLES2(), 2u);
    EXPECT_EQ(GFXDevice::GetScreenDensity_GLES2(), 163u);

    StartupLog log;
    GFXDevice device;
    ASSERT_TRUE(device.Init_GLES2());
    const GFXDevice::Capabilities& caps = device.GetCapabilities();
    EXPECT_EQ(caps.bFirstFlag, 1);
    EXPECT_EQ(caps.iAPIVersion, 20u);
    EXPECT_EQ(caps.iGPUVendor, 0u);  // Mesa
    EXPECT_EQ(caps.iMaxTextureUnits, 8u);
    // The last two entries are the depth and stencil bits, which the log reports below as 24 and
    // 8.
    const u8 surface[6] = {8, 8, 8, 8, 24, 8};
    EXPECT_TRUE(std::equal(surface, surface + 6, caps.aSurfaceBits));
    EXPECT_EQ(caps.bStencilBuffer, 1);
    EXPECT_EQ(caps.bStaticBuffers, 1);
    EXPECT_EQ(caps.bDynamicBuffers, 0);  // vendor 0: buffers refused, drawn from memory
    EXPECT_EQ(caps.bVertexProgramSupport, 1);
    EXPECT_EQ(caps.bFixedFunction, 0);
    EXPECT_EQ(caps.iDefault16BitFormat, 22u);
    // Alpha-only glyph pages, projector passes, cut-outs tested in the programs, no merged
    // instance buffers.
    EXPECT_EQ(caps.bAlphaTextures, 1);
    EXPECT_EQ(caps.bLuminanceAlphaTextures, 1);
    EXPECT_EQ(caps.bProjectorPasses, 1);
    EXPECT_EQ(caps.bAlphaTestCutouts, 0);
    EXPECT_EQ(caps.bPrebuildMeshInstanceBuffers, 0);
    EXPECT_GT(device.GetProgramMaxVertexUniforms(), 127u);
    EXPECT_EQ(device.GetShaderQualitySwitch(0), 1);
    EXPECT_EQ(device.GetShaderQualitySwitch(1), 1);
    EXPECT_TRUE(log.Has("Surface Z bits : 24"));
    EXPECT_TRUE(log.Has("Surface S bits : 8"));
    // The expected text is read from the driver, since the vendor string differs between Mesa
    // builds.
    EXPECT_TRUE(log.Has(std::string("GPU Vendor : ") + reinterpret_cast<const char*>(glGetString(GL_VENDOR))));
    EXPECT_TRUE(log.Has("GPU Max Texture Units............... : 8"));
    EXPECT_TRUE(log.Has("GLES2 Extensions :"));
    EXPECT_TRUE(log.Has("    GL_OES_depth_texture"));
    EXPECT_EQ(caps.bDepthTexture, 1);
    GLES2Functions::Install(nullptr);
}

TEST(GLES2Startup, VendorClasses)
{
    // "ARM NVIDIA" has to give 7, so NVIDIA must win over ARM. Letter case matters too:
    // "Imagination" and "Corporation" both contain "ati", which must not be taken for ATI.
    const std::pair<const char*, u32> cases[] = {
        {"NVIDIA Corporation", 7}, {"ARM NVIDIA", 7}, {"ARM", 14}, {"Qualcomm", 2}, {"ATI Technologies", 2},
        {"Imagination Technologies", 10}, {"Samsung", 12}, {"Broadcom", 13}, {"Hisilicon", 15}, {"QNX", 10},
        {"Mesa/X.org", 0}, {"Mesa", 0}};
    for (const auto& [vendor, code] : cases)
        EXPECT_EQ(GFXDevice::ClassifyGPUVendor(vendor), code) << vendor;
}

// A driver that reports an ARM vendor, sixteen units and a long extension list.
std::string& FakeExtensions()
{
    // Static, so that the pointer handed out by the fake GetString stays valid after the call.
    static std::string text;
    return text;
}

TEST(GLES2Startup, ExtensionsAreFoundPastTheFirst4095Characters)
{
    ASSERT_NE(MesaWindow(), nullptr);
    std::string extensions;
    // Fills more than 5000 characters first, so the names that count lie beyond the 4095 of the
    // test's title.
    for (int i = 0; extensions.size() < 5000; ++i)
        extensions += "GL_VENDOR_filler_extension_" + std::to_string(i) + " ";
    extensions += std::string(130, 'X') + " GL_EXT_texture_filter_anisotropic GL_OES_depth_texture_cube_map";
    FakeExtensions() = extensions;
    GLES2Functions fake = *GLES2Library::GetFunctions();
    fake.GetString = [](GLenum name) -> const GLubyte* {
        if (name == GL_EXTENSIONS)
            return reinterpret_cast<const GLubyte*>(FakeExtensions().c_str());
        if (name == GL_VENDOR)
            return reinterpret_cast<const GLubyte*>("ARM");
        // Asks the library's own table. Going through the installed table would reach this
        // function again and never return.
        return GLES2Library::GetFunctions()->GetString(name);
    };
    fake.GetIntegerv = [](GLenum name, GLint* value) {
        GLES2Library::GetFunctions()->GetIntegerv(name, value);
        if (name == GL_MAX_TEXTURE_IMAGE_UNITS)
            *value = 16;
    };
    // The fake table is a local object, so it has to be uninstalled before the test returns.
    GLES2Functions::Install(&fake);
    StartupLog log;
    GFXDevice device;
    ASSERT_TRUE(device.Init_GLES2());
    EXPECT_EQ(device.GetCapabilities().iGPUVendor, 14u);
    // The fake driver reports 16 units, yet the record holds 4.
    EXPECT_EQ(device.GetCapabilities().iMaxTextureUnits, 4u);
    EXPECT_EQ(device.GetCapabilities().bAnisotropy, 1);
    // A name that only starts with a known one is not that extension.
    EXPECT_EQ(device.GetCapabilities().bDepthTexture, 0);
    EXPECT_FALSE(log.Has("    " + std::string(130, 'X')));
    EXPECT_TRUE(log.Has("    GL_EXT_texture_filter_anisotropic"));
    GLES2Functions::Install(nullptr);
}

// With an OpenGL ES 2.0 context current the device picks the programmable driver, builds its
// window over that context, fills the capability record, and lets both targets go at shut-down.
TEST(GLES2Startup, InitOnAnES20ContextRunsTheProgrammableDriver)
{
    GFXDeviceGLES_Window_EGL* window = MesaWindow();
    ASSERT_NE(window, nullptr);
    GLES2Functions::Install(nullptr);  // the window creation binds the library itself
    StartupLog log;
    {
        GFXDevice device;
        ASSERT_TRUE(device.Init(0, 0, 64, 48, 0, 1, 0, false, window, 0));
        EXPECT_EQ(device.GetDriverType(), GFXDevice::kDriverTypeGLES2);
        EXPECT_EQ(GLES2Functions::Current(), GLES2Library::GetFunctions());
        EXPECT_EQ(device.GetCapabilities().iAPIVersion, 20u);
        GFXRenderTarget* target = device.GetCurrentRenderTarget();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(device.GetInternals().pMainRenderTarget, target);
        ASSERT_NE(target->GetContext(), nullptr);
        EXPECT_EQ(GFXDeviceContext::GetCurrent(), target->GetContext());
        EXPECT_EQ(target->GetContext()->iWidth, 64);
        EXPECT_EQ(target->GetContext()->iHeight, 48);
        EXPECT_TRUE(log.Has("Window created : 64x48"));
        EXPECT_TRUE(log.Has("GLES2 Extensions :"));
        EXPECT_TRUE(log.Has("Graphic device initialized !"));

        EXPECT_TRUE(device.Shutdown());
        EXPECT_FALSE(device.IsInitialized());
        EXPECT_EQ(device.GetCurrentRenderTarget(), nullptr);
        EXPECT_EQ(device.GetInternals().pMainRenderTarget, nullptr);
        EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
        for (const char* line : {"Releasing current render target...", "Releasing default render target...",
                                 "Graphic device shut down..."})
            EXPECT_TRUE(log.Has(line)) << line;
        // A second shut-down has nothing left to release.
        Logged().clear();
        EXPECT_TRUE(device.Shutdown());
        EXPECT_FALSE(log.Has("Graphic device shut down..."));
    }
    // Comes after the inner scope, so the device is already destroyed when the driver type and the
    // table are reset.
    GFXDeviceContext::SetDriverType(0);
    GLES2Functions::Install(nullptr);
}

// Shutting the device down deletes every program and shader it made: five start, draw and stop
// cycles on one window leave no GL program or shader behind, and each start makes its programs
// afresh instead of using names from before.
TEST(GLES2Startup, ShutDownDeletesEveryProgramAndShader)
{
    GFXDeviceGLES_Window_EGL* window = MesaWindow();
    ASSERT_NE(window, nullptr);
    // Live programs and shaders among the names a driver hands out first.
    const auto live = [] {
        u32 count = 0;
        // Programs and shaders share one set of names in GL, so a name counts once at most. Name 0
        // is never an object.
        for (GLuint name = 1; name < 4096; ++name)
            count += (glIsProgram(name) ? 1 : 0) + (glIsShader(name) ? 1 : 0);
        return count;
    };
    // Earlier tests may have left objects behind, so the checks compare with this count and not
    // with zero.
    const u32 before = live();
    GFXDevice device;
    for (u32 cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE(cycle);
        GLES2Functions::Install(nullptr);
        ASSERT_TRUE(device.Init(0, 0, 64, 64, 0, 1, 0, false, window, 0));
        // Read after Init and subtracted below, so that shaders counted earlier, in this cycle or
        // a previous one, do not matter.
        const u32 compiled = device.GetFrameStatistics().iCompiledShaders;
        ASSERT_TRUE(device.UseGenericProgram(0x2000000, 0x100));
        EXPECT_EQ(device.GetFrameStatistics().iCompiledShaders - compiled, 2u) << "compiled again at each start";
        // Two shaders and the program linked from them make three objects.
        EXPECT_EQ(live(), before + 3);
        EXPECT_TRUE(device.Shutdown());
        // GL keeps a deleted shader alive while it is attached to a program, so a program left
        // behind could hold its shaders too and raise this count.
        EXPECT_EQ(live(), before);
    }
    GFXDeviceContext::SetDriverType(0);
    GLES2Functions::Install(nullptr);
}

} // namespace
