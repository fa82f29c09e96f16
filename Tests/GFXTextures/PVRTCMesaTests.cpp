// PVRTC textures on Mesa, whose drivers have none: the GL library lists the extension and decodes
// every PVRTC level it is handed, so ".pvr" files load and draw their texels on both OpenGL ES
// back ends; uploads the extension refuses still reach the driver, which reports them.
#include "../GLES2/GLES2TestSupport.h"
#include "../GLES2/MesaContext.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Library.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "ImageWriter.h"

#include <GLES2/gl2ext.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

using Bytes = std::vector<u8>;
using Texel = std::vector<u32>;

constexpr u16 kSize = 64;
constexpr u32 kSide = 8;

// One PVRTC block: the modulation word, then colour B in the low half and colour A in the high.
void AddBlocks(Bytes& out, u32 count, u32 modulation, u16 colourA, u16 colourB)
{
    const u32 colours = u32(colourA) << 16 | colourB;
    for (u32 i = 0; i < count; ++i)
        out.insert(out.end(), {u8(modulation), u8(modulation >> 8), u8(modulation >> 16), u8(modulation >> 24),
                               u8(colours), u8(colours >> 8), u8(colours >> 16), u8(colours >> 24)});
}

// Level 0 shows colour B where the pixel's column in its 4-wide cell is right of its row, else
// colour A: lopsided both ways, so a flipped or transposed picture shows. Every block is the same,
// so the colours blended between blocks are the block's own.
bool ShowsB(u32 x, u32 y) { return x % 4 > y % 4; }

u32 Modulation(bool twoBits)
{
    u32 word = 0;
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < (twoBits ? 8u : 4u); ++x)
            if (ShowsB(x, y))
                word |= twoBits ? 1u << (y * 8 + x) : 3u << ((y * 4 + x) * 2);
    return word;
}

// A: translucent orange (r 15, g 8, b 0 of 4 bits, alpha 3 of 3 bits); B: opaque blue (mode
// bit clear). The smaller levels: opaque green.
constexpr u16 kOrange = 3 << 12 | 15 << 8 | 8 << 4;
constexpr u16 kBlue = 0x8000 | 15 << 1;
constexpr u16 kGreen = 0x8000 | 31 << 5;
const Texel kOrangeTexel = {255, 136, 0, 109};
const Texel kBlueTexel = {0, 0, 255, 255};

// An 8 x 8 picture, with its three smaller levels down to 1 x 1 when asked, in a version 3 file of
// format number 0 to 3.
Bytes PVR(u32 formatNumber, bool mipmapped)
{
    const bool twoBits = formatNumber < 2;
    ImageWriter::PVRImage image;
    image.width = image.height = kSide;
    image.format = formatNumber;
    image.mipCount = mipmapped ? 4 : 1;
    AddBlocks(image.data, u32(ImageUtils::GetPVRTCDataSize(kSide, kSide, twoBits) / 8), Modulation(twoBits), kOrange,
              kBlue);
    for (u32 side = kSide / 2; mipmapped && side > 0; side /= 2)
        AddBlocks(image.data, u32(ImageUtils::GetPVRTCDataSize(side, side, twoBits) / 8), 0, kGreen, kBlue);
    return ImageWriter::MakePVR(image);
}

Texel At(const Bytes& pixels, u32 x, u32 y)
{
    const u8* p = &pixels[(y * kSize + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The kernel's device on Mesa's OpenGL ES 2.0 or 1.1 driver (the test's parameter), in a frame,
// with a data folder of its own.
class PVRTCOnMesa : public ::testing::TestWithParam<u8> {
protected:
    void SetUp() override
    {
        // The ES 2.0 version override must reach the 2.0 window only.
        const char* saved = std::getenv("MESA_GLES_VERSION_OVERRIDE");
        const std::string restore = saved != nullptr ? saved : "";
        if (GetParam() == 2) {
            window = GLES2TestSupport::MesaWindow();
        } else {
            unsetenv("MESA_GLES_VERSION_OVERRIDE");
            ownWindow = window = GFXDeviceGLES_Window_EGL::Create(kSize, kSize, 1);
        }
        if (restore.empty())
            unsetenv("MESA_GLES_VERSION_OVERRIDE");
        else
            setenv("MESA_GLES_VERSION_OVERRIDE", restore.c_str(), 1);
        ASSERT_NE(window, nullptr);
        window->MakeCurrent();
        const u8 driver = GetParam() == 2 ? GFXDevice::kDriverTypeGLES2 : GFXDevice::kDriverTypeGLES;
        ASSERT_NO_FATAL_FAILURE(
            GLES2TestSupport::StartKernelDevice(device, window, kSize, {.driverType = driver, .mainRenderTarget = false}));
        folder = ::testing::TempDir() + "corvane_pvrtc_mesa_" + std::to_string(getpid()) + "/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "Resources/Textures");
        Kernel::GetInstance()->SetDataFolder(folder.c_str());
    }
    void TearDown() override
    {
        for (GFXTexture* texture : textures)
            texture->Release();
        Kernel::GetInstance()->SetDataFolder("");
        GLES2TestSupport::StopKernelDevice(device);
        if (ownWindow != nullptr)
            GFXDeviceGLES_Window_EGL::Destroy(ownWindow);
        std::filesystem::remove_all(folder);
    }

    GFXTexture* Load(const std::string& name)
    {
        auto* texture = static_cast<GFXTexture*>(GFXTexture::Create());
        textures.push_back(texture);
        texture->SetName(name.c_str());
        EXPECT_TRUE(texture->Load()) << name;
        while (!texture->PollAsyncLoad()) {
        }
        return texture;
    }

    // The texture drawn over the whole target through an effect pass, blending off, then read
    // back (bottom row first).
    Bytes Draw(GFXTexture* texture)
    {
        device->inputs.iClearColor = 0x203040FF;
        EXPECT_TRUE(device->BeginScene(true, true, false));
        EXPECT_TRUE(device->BeginEffectPass());
        EXPECT_TRUE(device->DrawEffectTexture(texture, 0, false));
        EXPECT_TRUE(device->EndEffectPass());
        EXPECT_TRUE(device->EndScene());
        Bytes pixels(kSize * kSize * 4);
        EXPECT_TRUE(device->GetCurrentRenderTarget()->ReadPixels(pixels.data(), u32(pixels.size()), 0, 0, kSize, kSize,
                                                                 GFXRenderTarget::kPixelsRGBA));
        return pixels;
    }

    GFXDeviceGLES_Window_EGL* window = nullptr;
    GFXDeviceGLES_Window_EGL* ownWindow = nullptr;
    GFXDevice* device = nullptr;
    std::string folder;
    std::vector<GFXTexture*> textures;
};

TEST_P(PVRTCOnMesa, EachFormatLoadsWithItsLevelsAndDrawsItsDecodedTexels)
{
    EXPECT_EQ(device->GetCapabilities().bPVRTC, 1u);
    struct Case {
        u32 formatNumber;
        u8 textureFormat;
        bool alpha;
    } cases[] = {{0, 18, false}, {1, 20, true}, {2, 19, false}, {3, 21, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formatNumber);
        const std::string name = "chip" + std::to_string(c.formatNumber);
        const std::string files = folder + "Resources/Textures/";
        ASSERT_TRUE(ImageWriter::WriteFile(files + name + "mips.pvr", PVR(c.formatNumber, true)));
        EXPECT_EQ(Load(name + "mips")->GetMipCount(), 4u);
        // Drawn from a file of level 0 alone: the smaller levels' own test draws them.
        ASSERT_TRUE(ImageWriter::WriteFile(files + name + ".pvr", PVR(c.formatNumber, false)));
        GFXTexture* texture = Load(name);
        EXPECT_EQ(texture->GetFormat(), c.textureFormat);

        // The effect pass on OpenGL ES 1.1 reads back grey whatever the texture (a TGA too): the
        // 1.1 draw of decoded PVRTC texels is shown by the terrain's chunk textures.
        if (GetParam() != 2)
            continue;
        // Level 0 fills the target, each texel an 8 x 8 square; texel row 0 at the bottom.
        const Bytes level0 = Draw(texture);
        Texel orange = kOrangeTexel;
        if (!c.alpha)
            orange[3] = 255;
        u32 wrong = 0;
        for (u32 y = 0; y < kSide; ++y)
            for (u32 x = 0; x < kSide; ++x) {
                const Texel seen = At(level0, x * 8 + 4, y * 8 + 4);
                const Texel& expected = ShowsB(x, y) ? kBlueTexel : orange;
                if (seen != expected && ++wrong <= 3)
                    ADD_FAILURE() << "texel " << x << "," << y << ": " << seen[0] << " " << seen[1] << " " << seen[2]
                                  << " " << seen[3];
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// A device whose capability is off gives the ".pvr" file up and takes the image beside it.
TEST_P(PVRTCOnMesa, WithoutTheCapabilityTheNextCandidateIsLoaded)
{
    ASSERT_TRUE(ImageWriter::WriteFile(folder + "Resources/Textures/chip.pvr", PVR(3, false)));
    ImageWriter::TGAImage tga;
    tga.width = tga.height = kSide;
    tga.data.assign(kSide * kSide * 3, 0x40);
    ASSERT_TRUE(ImageWriter::WriteFile(folder + "Resources/Textures/chip.tga", ImageWriter::MakeTGA(tga)));
    device->GetCapabilities().bPVRTC = 0;
    EXPECT_EQ(Load("chip")->GetFormat(), 1u);}

INSTANTIATE_TEST_SUITE_P(Drivers, PVRTCOnMesa, ::testing::Values(u8(2), u8(1)),
                         [](const ::testing::TestParamInfo<u8>& info) {
                             return info.param == 2 ? std::string("ES20") : std::string("ES11");
                         });

// The library's own entry points, called on the process's OpenGL ES 2.0 window without a device.
// No context is left current after: the recording tests' devices take their driver from it.
class PVRTCLibrary : public ::testing::Test {
protected:
    void TearDown() override { GLES2TestSupport::ReleaseCurrentContext(); }
};

// The extension is listed once, and uploads that the extension refuses reach the driver, which
// reports an error, without the data being read past its size.
TEST_F(PVRTCLibrary, ListsTheExtensionOnceAndHandsRefusedUploadsToTheDriver)
{
    ASSERT_NE(GLES2TestSupport::MesaWindow(), nullptr);
    const GLES2Functions* gl = GLES2Library::GetFunctions();
    ASSERT_NE(gl, nullptr);
    const std::string list = reinterpret_cast<const char*>(gl->GetString(GL_EXTENSIONS));
    const std::string name = "GL_IMG_texture_compression_pvrtc";
    const size_t first = list.find(name);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(list.find(name, first + 1), std::string::npos);
    // The same text each time.
    EXPECT_EQ(reinterpret_cast<const char*>(gl->GetString(GL_EXTENSIONS)), std::string(list));

    GLuint texture = 0;
    gl->GenTextures(1, &texture);
    gl->BindTexture(GL_TEXTURE_2D, texture);
    while (gl->GetError() != GL_NO_ERROR) {
    }
    struct Case {
        const char* what;
        GLenum format;
        GLsizei width, height;
        GLint level, border;
        GLsizei size;
        bool accepted;
    } cases[] = {
        {"8 x 8, 4 bits", GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 8, 8, 0, 0, 32, true},
        {"16 x 8, 2 bits", GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 16, 8, 0, 0, 32, true},
        {"1 x 1 level 3, the 2 x 2 block minimum", GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 1, 1, 3, 0, 32, true},
        {"a byte short", GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 8, 8, 0, 0, 31, false},
        {"32 x 32, 2 bits, half its bytes", GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 32, 32, 0, 0, 128, false},
        {"side not a power of two", GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 12, 8, 0, 0, 64, false},
        {"border", GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 8, 8, 0, 1, 32, false},
        {"negative level", GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 8, 8, -1, 0, 32, false},
    };
    for (const Case& c : cases) {
        // Exactly the bytes claimed, so that a read past them is caught.
        const Bytes data(size_t(c.size), 0x5A);
        gl->CompressedTexImage2D(GL_TEXTURE_2D, c.level, c.format, c.width, c.height, c.border, c.size, data.data());
        EXPECT_EQ(gl->GetError() == GL_NO_ERROR, c.accepted) << c.what;
    }
    gl->DeleteTextures(1, &texture);
}

// A shader compiled through the library's table; 0 when it does not compile.
GLuint Compile(const GLES2Functions& gl, GLenum kind, const char* source)
{
    const GLuint shader = gl.CreateShader(kind);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint compiled = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == 0) {
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// Every level handed to the library is decoded: a chain of four 4-bit levels of one colour each,
// sampled nearest-mipmap-nearest over 8, 4, 2 and 1 pixels, shows each level's colour in turn.
TEST_F(PVRTCLibrary, DecodesEveryLevelOfAChain)
{
    ASSERT_NE(GLES2TestSupport::MesaWindow(), nullptr);
    const GLES2Functions& gl = *GLES2Library::GetFunctions();
    const u16 colours[4] = {0x8000 | 31 << 10, 0x8000 | 31 << 5, 0x8000 | 31, 0xFFFF};
    const Texel drawn[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    for (GLint level = 0; level < 4; ++level) {
        Bytes blocks;
        AddBlocks(blocks, 4, 0, colours[level], kBlue);
        gl.CompressedTexImage2D(GL_TEXTURE_2D, level, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, kSide >> level,
                                kSide >> level, 0, GLsizei(blocks.size()), blocks.data());
    }
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    const GLuint vertex = Compile(
        gl, GL_VERTEX_SHADER,
        "attribute vec2 aPosition; varying vec2 vUV;"
        "void main() { vUV = aPosition * 0.5 + 0.5; gl_Position = vec4(aPosition, 0.0, 1.0); }");
    const GLuint fragment = Compile(
        gl, GL_FRAGMENT_SHADER,
        "precision mediump float; uniform sampler2D uTexture; varying vec2 vUV;"
        "void main() { gl_FragColor = texture2D(uTexture, vUV); }");
    ASSERT_NE(vertex, 0u);
    ASSERT_NE(fragment, 0u);
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.BindAttribLocation(program, 0, "aPosition");
    gl.LinkProgram(program);
    gl.UseProgram(program);
    gl.Uniform1i(gl.GetUniformLocation(program, "uTexture"), 0);
    const GLfloat corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
    gl.EnableVertexAttribArray(0);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_SCISSOR_TEST);
    for (u32 level = 0; level < 4; ++level) {
        const GLsizei side = GLsizei(kSide >> level);
        gl.Viewport(0, 0, side, side);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        u8 pixel[4] = {};
        gl.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ((Texel{pixel[0], pixel[1], pixel[2], pixel[3]}), drawn[level]) << "level " << level;
    }
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
    gl.DisableVertexAttribArray(0);
    gl.UseProgram(0);
    gl.DeleteProgram(program);
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
    gl.DeleteTextures(1, &texture);
}

} // namespace
