// One texture of every format the OpenGL ES 1.1 device takes on Mesa, each loaded from its file
// through the candidate order and drawn on a quad, compared with a reviewed reference picture.
// DXT data is decoded in software (Mesa's ES 1.1 has no S3TC); ETC1 is uploaded as it is and its
// cell is also compared with the ETC1 tool's own decoding.
#include "GFXTexturesTestSupport.h"
#include "../GFXDevice/GoldenImage.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "ImageWriter.h"
#include "../SceneSupport/PinnedMesa.h"

#include <GLES/gl.h>

#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

#include <lodepng.h>
#include <squish.h>

using namespace Corvane::EngineCore;
using namespace GFXTexturesTestSupport;

// Handed to the spawned tool, so it runs with the same environment as the test.
extern char** environ;

namespace {

using Bytes = std::vector<u8>;

// Set during static initialisation, so the driver is pinned before any test body or SetUp runs.
// SetUp stops the test if the pinning failed.
const bool kPinnedDriver = PinnedMesa::Pin();

// A side of 16 is a whole number of the 4 x 4 blocks that DXT and ETC1 use. Drawn into a cell of
// 32 pixels, each texel covers 2 x 2 pixels.
constexpr u32 kSide = 16;
constexpr u32 kCell = 32;

// The source picture, R,G,B,A top row first: colour ramps, a dark cross and an alpha ramp.
Bytes Source()
{
    Bytes out;
    for (u32 y = 0; y < kSide; ++y)
        for (u32 x = 0; x < kSide; ++x) {
            // The cross is column 5 and row 10, in colour only; alpha keeps its ramp through it.
            // No value leaves a byte: red and green reach 15 * 16 = 240, blue falls to 80 and
            // alpha to 135. Texel (3, 2), for example, is 48, 32, 176, 239.
            const bool cross = x == 5 || y == 10;
            out.insert(out.end(), {u8(cross ? 20 : x * 16), u8(cross ? 20 : y * 16), u8(cross ? 20 : 200 - x * 8),
                                   u8(255 - y * 8)});
        }
    return out;
}

// Rewrites the source picture in the byte order a file format wants: blue first if `bgr`, the
// bottom row first if `bottomFirst`. Alpha is added last, and only for 4 channels. With
// `bottomFirst`, output row 0 is taken from source row 15.
Bytes Channels(const Bytes& rgba, u32 channels, bool bgr, bool bottomFirst)
{
    Bytes out;
    for (u32 row = 0; row < kSide; ++row) {
        const u32 y = bottomFirst ? kSide - 1 - row : row;
        for (u32 x = 0; x < kSide; ++x) {
            const u8* p = &rgba[(y * kSide + x) * 4];
            if (bgr)
                out.insert(out.end(), {p[2], p[1], p[0]});
            else
                out.insert(out.end(), {p[0], p[1], p[2]});
            if (channels == 4)
                out.push_back(p[3]);
        }
    }
    return out;
}

// Runs a program found on the PATH and waits for it. Returns its exit code, or -1 if it could not
// be started or did not exit by itself, so a comparison with 0 covers every kind of failure.
int RunTool(std::vector<std::string> arguments)
{
    // The pointers lead into the strings of `arguments`, which is a copy owned by this call, so
    // they stay valid until the tool has been started. The list has to end in a null pointer.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that can't be opened gives an empty result and no error, so the caller checks the size.
Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Compresses the picture and wraps it as a DDS file. `format` goes into the file and `flags`
// drives the compressor, so both must name the same DXT kind. The 16 blocks take 128 bytes as DXT1
// and 256 as DXT3 or DXT5.
Bytes DDS(ImageWriter::DDSFormat format, int flags, const Bytes& rgba)
{
    ImageWriter::DDSImage image;
    image.format = format;
    image.width = image.height = kSide;
    image.data.resize(size_t(squish::GetStorageRequirements(kSide, kSide, flags)));
    // The file's rows go top row first, as the blocks do.
    squish::CompressImage(rgba.data(), kSide, kSide, image.data.data(), flags | squish::kColourRangeFit);
    return ImageWriter::MakeDDS(image);
}

// Brings up the kernel, a 128 x 64 window and a device drawing on it, with a data folder of its
// own for the texture files. Textures have to be released inside the test, because TearDown shuts
// the device down.
class TextureGoldenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kPinnedDriver);
        kernel->Init(1);
        window = GFXDeviceGLES_Window_EGL::Create(4 * kCell, 2 * kCell);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(kernel->GetGFXDevice()->Init(0, 0, 4 * kCell, 2 * kCell, 0, 1, 0, false, window, 0));
        // The process id keeps test processes running side by side out of each other's folder.
        folder = ::testing::TempDir() + "corvane_texture_golden_" + std::to_string(getpid()) + "/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "Resources/Textures");
        kernel->SetDataFolder(folder.c_str());
    }
    void TearDown() override
    {
        // The device goes first and the window last, as the device was set up on that window.
        kernel->GetGFXDevice()->Shutdown();
        kernel->Shutdown();
        GFXDeviceGLES_Window_EGL::Destroy(window);
        std::filesystem::remove_all(folder);
    }

    std::string Path(const std::string& file) const { return folder + "Resources/Textures/" + file; }

    // Loads a texture by its name without an extension, so the loader itself has to find the file.
    // The loop waits until the load has finished. A failed load is reported but the texture is
    // still returned, and the caller releases it in either case.
    GFXTexture* Load(const char* name)
    {
        GFXTexture* texture = static_cast<GFXTexture*>(GFXTexture::Create());
        texture->SetName(name);
        const bool loaded = texture->Load();
        while (!texture->PollAsyncLoad()) {
        }
        EXPECT_TRUE(loaded) << name;
        return texture;
    }

    // Draws the texture over cell `index` of a 4 x 2 grid, nearest texels, replacing the colour.
    void Draw(GFXTexture* texture, u32 index)
    {
        GFXDevice& device = *kernel->GetGFXDevice();
        GFXDeviceContext& context = *device.GetCurrentContext();
        using S = GFXDeviceContext::State;
        using T = GFXDeviceContext::Stage;
        // With blending off, the texture's alpha is written to the target as it is and can be
        // compared too.
        context.SetState(&S::bBlendEnabled, 0u, GFXDeviceContext::kDirtyBlendEnabled);
        context.SetStage(0, &T::iTexture, u64(texture->GetDeviceHandle()), 0u);
        // Colour and alpha both come straight from the texture, so neither the vertex colour nor
        // lighting can alter the picture.
        context.SetStage(0, &T::iColorOp, u32(GFXDeviceContext::kOpReplace), GFXDeviceContext::kStageColorOp);
        context.SetStage(0, &T::iColorArg0, u32(GFXDeviceContext::kSourceTexture), GFXDeviceContext::kStageColorArg0);
        context.SetStage(0, &T::iAlphaOp, u32(GFXDeviceContext::kOpReplace), GFXDeviceContext::kStageAlphaOp);
        context.SetStage(0, &T::iAlphaArg0, u32(GFXDeviceContext::kSourceTexture), GFXDeviceContext::kStageAlphaArg0);
        struct Vertex {
            float x, y, z, u, v;
        };
        // Cells 0 to 3 are the upper row and 4 to 7 the lower, each 0.5 wide and 1 high in clip
        // space. Index 7 starts at (0.5, -1), the bottom right cell. The texture's row 0 lies at
        // the cell's bottom edge, where v is 0.
        const float x0 = -1.0f + 0.5f * float(index % 4), y0 = index < 4 ? 0.0f : -1.0f;
        vertices[index * 4 + 0] = {x0, y0, 0, 0, 0};
        vertices[index * 4 + 1] = {x0 + 0.5f, y0, 0, 1, 0};
        vertices[index * 4 + 2] = {x0, y0 + 1.0f, 0, 0, 1};
        vertices[index * 4 + 3] = {x0 + 0.5f, y0 + 1.0f, 0, 1, 1};
        GFXDeviceContext::Streams& streams = context.aStreams;
        // The context is given addresses and not copies, so the vertices live in the fixture and
        // each cell has four of its own. Position and texture coordinate are interleaved, five
        // floats to a vertex.
        streams.apStreamData[GFXDeviceContext::kStreamPosition] = &vertices[index * 4].x;
        streams.apStreamData[GFXDeviceContext::kStreamTexCoord0] = &vertices[index * 4].u;
        streams.aiStreamStride[GFXDeviceContext::kStreamPosition] = sizeof(Vertex);
        streams.aiStreamStride[GFXDeviceContext::kStreamTexCoord0] = sizeof(Vertex);
        // The state and streams set above have to be applied before the draw that uses them.
        context.Apply();
        ASSERT_TRUE(context.Draw(GL_TRIANGLE_STRIP, 0, 4));
    }

    struct Vertex {
        float x, y, z, u, v;
    };
    Vertex vertices[32] = {};
    Kernel* kernel = Kernel::GetInstance();
    GFXDeviceGLES_Window_EGL* window = nullptr;
    std::string folder;
    TestLog log;
};

} // namespace

TEST_F(TextureGoldenTest, OneTexturePerFormatDrawnOnMesa)
{
    const Bytes rgba = Source();
    using F = ImageWriter::DDSFormat;
    ASSERT_TRUE(ImageWriter::WriteFile(Path("dxt1.dds"), DDS(F::DXT1, squish::kDxt1, rgba)));
    ASSERT_TRUE(ImageWriter::WriteFile(Path("dxt3.dds"), DDS(F::DXT3, squish::kDxt3, rgba)));
    ASSERT_TRUE(ImageWriter::WriteFile(Path("dxt5.dds"), DDS(F::DXT5, squish::kDxt5, rgba)));
    ImageWriter::TGAImage tga;
    tga.width = tga.height = kSide;
    // This TGA is written with blue first and the bottom row first.
    tga.data = Channels(rgba, 3, true, true);
    ASSERT_TRUE(ImageWriter::WriteFile(Path("rgb.tga"), ImageWriter::MakeTGA(tga)));
    tga.depth = 32;
    tga.data.clear();
    for (u32 row = 0; row < kSide; ++row)
        for (u32 x = 0; x < kSide; ++x) {
            const u8* p = &rgba[((kSide - 1 - row) * kSide + x) * 4];
            tga.data.insert(tga.data.end(), {p[2], p[1], p[0], p[3]});
        }
    ASSERT_TRUE(ImageWriter::WriteFile(Path("rgba.tga"), ImageWriter::MakeTGA(tga)));
    Bytes jpg(kSide * kSide * 3 + ImageUtils::kJPGHeaderRoom);
    // Goes in as the room in the buffer and comes back as the bytes written, which the resize
    // below then cuts the buffer to.
    u32 jpgSize = u32(jpg.size());
    const Bytes bottomFirst = Channels(rgba, 3, false, true);
    ASSERT_TRUE(ImageUtils::EncodeJPG(kSide, kSide, 3, bottomFirst.data(), jpg.data(), jpgSize, 90));
    jpg.resize(jpgSize);
    ASSERT_TRUE(ImageWriter::WriteFile(Path("photo.jpg"), jpg));
    unsigned char* png = nullptr;
    size_t pngSize = 0;
    ASSERT_EQ(lodepng_encode32(&png, &pngSize, rgba.data(), kSide, kSide), 0u);
    ASSERT_TRUE(ImageWriter::WriteFile(Path("alpha.png"), Bytes(png, png + pngSize)));
    // lodepng allocated this buffer with malloc, so it is freed here, once the file holds a copy.
    std::free(png);

    // ETC1 by the ETC1 tool, from an opaque PNG; its own decoding is the oracle for that cell.
    const std::string opaque = folder + "opaque.png", raw = folder + "opaque.etc1", decoded = folder + "decoded.png";
    const Bytes rgb = Channels(rgba, 3, false, false);
    ASSERT_EQ(lodepng_encode24_file(opaque.c_str(), rgb.data(), kSide, kSide), 0u);
    ASSERT_EQ(RunTool({"etc1tool", opaque, "--encodeNoHeader", "-o", raw}), 0) << "etc1tool is needed";
    const Bytes etc1 = ReadAll(raw);
    // One 8 byte block for each 4 x 4 texels: 4 * 4 * 8 = 128 bytes. An empty or cut off tool
    // output stops the test here.
    ASSERT_EQ(etc1.size(), (kSide / 4) * (kSide / 4) * 8u);
    ImageWriter::PVRImage pvr;
    pvr.width = pvr.height = kSide;
    pvr.format = 6;
    pvr.data = etc1;
    ASSERT_TRUE(ImageWriter::WriteFile(Path("etc.etc"), ImageWriter::MakePVR(pvr)));
    // The raw blocks above carry no size, so the picture is encoded a second time with a header
    // for the tool to decode. Both runs start from the same opaque PNG.
    const std::string header = folder + "withheader.pkm";
    ASSERT_EQ(RunTool({"etc1tool", opaque, "--encode", "-o", header}), 0);
    ASSERT_EQ(RunTool({"etc1tool", header, "--decode", "-o", decoded}), 0);

    GFXDevice& device = *kernel->GetGFXDevice();
    // These two capabilities decide the formats expected below: ETC1 stays compressed, while the
    // DXT files have to be decoded.
    ASSERT_TRUE(device.GetCapabilities().bETC1) << "Mesa's OpenGL ES 1.1 takes ETC1";
    ASSERT_FALSE(device.GetCapabilities().bS3TC);
    const char* names[] = {"dxt1", "dxt3", "dxt5", "rgb", "rgba", "photo", "alpha", "etc"};
    // Goes by index with `names`, and the index is also the cell. dxt1 ends in the same format as
    // the RGB files, and dxt3 and dxt5 in that of the files with alpha.
    const u32 formats[] = {1, 3, 3, 1, 3, 1, 3, 23};
    std::vector<GFXTexture*> textures;
    for (u32 i = 0; i < 8; ++i) {
        textures.push_back(Load(names[i]));
        EXPECT_EQ(textures.back()->GetFormat(), formats[i]) << names[i];
    }
    ASSERT_TRUE(device.BeginFrame());
    device.inputs.iClearColor = 0x000000FF;
    ASSERT_TRUE(device.BeginScene(true, true, false));
    device.SetupViewport();
    for (u32 i = 0; i < 8; ++i)
        Draw(textures[i], i);
    ASSERT_TRUE(device.EndScene());

    GoldenImage::Picture picture;
    picture.width = 4 * kCell;
    picture.height = 2 * kCell;
    picture.rgba.resize(picture.width * picture.height * 4);
    ASSERT_TRUE(device.GetCurrentRenderTarget()->ReadPixels(picture.rgba.data(), u32(picture.rgba.size()), 0, 0,
                                                            picture.width, picture.height, GFXRenderTarget::kPixelsRGBA));
    // An empty text means the picture matches; otherwise the text is shown with the failure.
    EXPECT_EQ(GoldenImage::Compare("textures_per_format", picture), "");

    // The ETC1 cell (bottom row of cells, last column) against the tool's decoding, texel by texel.
    unsigned char* oracle = nullptr;
    unsigned ow = 0, oh = 0;
    ASSERT_EQ(lodepng_decode24_file(&oracle, &ow, &oh, decoded.c_str()), 0u);
    ASSERT_EQ(ow, kSide);
    int worst = 0;
    for (u32 ty = 0; ty < kSide; ++ty)
        for (u32 tx = 0; tx < kSide; ++tx) {
            // ETC1 goes up as it is: the file's first row is the texture's row 0, at the cell's bottom.
            const u32 px = 3 * kCell + tx * 2 + 1, py = ty * 2 + 1;
            // The sample is one pixel of the 2 x 2 that show the texel: texel 15 across is read at
            // 96 + 31 = 127, the last column. Alpha is left out, as the oracle has three channels.
            for (u32 c = 0; c < 3; ++c) {
                const int d = int(picture.rgba[(py * picture.width + px) * 4 + c]) - int(oracle[(ty * kSide + tx) * 3 + c]);
                worst = std::max(worst, std::abs(d));
            }
        }
    std::free(oracle);
    // A difference of up to 2 in a channel is let through. Only the worst one is kept, so a
    // mismatch gives one failure and not hundreds.
    EXPECT_LE(worst, 2);
    for (GFXTexture* texture : textures)
        texture->Release();
}
