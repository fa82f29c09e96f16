/*
 * Runs the generic and special program caches on the real Mesa driver: compiling, linking,
 * remembered failures, source dumps, list compiling, reloading and program binaries on disk. The
 * fixture installs the GL function table before it makes a device with both program switches on.
 * Most checks read the log, so it matters when the log is emptied: counting leaves its lines in
 * place, while Take removes them. The last test installs no function table, since it just expands
 * lists of program keys into their variations.
 */
#include "GLES2TestSupport.h"
#include "MesaContext.h"
#include "../GFXDevice/TestLog.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Library.h"
#include "EngineCore/LowLevel/System/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace GLES2TestSupport;

namespace {

// Messages and warnings ("M text", "W text") while it lives.
class FullLog : public TestLogOf<true, true, false> {
public:
    size_t CountStartingWith(const std::string& prefix) const { return Matching(prefix).size(); }
};

// Removes what an earlier run left before making the folder again, so a file found there later was
// written by the current test.
std::filesystem::path Scratch(const char* name)
{
    const std::filesystem::path path = std::filesystem::path(CORVANE_BINARY_DIR) / "Testing" / "gles2" / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// Binary mode keeps the bytes as they are on disk, which the size checks on program binaries rely
// on. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// A device on the real OpenGL ES 2.0 driver with the programmable switches on.
class ProgramCaches : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(MesaWindow(), nullptr);
        ASSERT_NE(GLES2Library::GetFunctions(), nullptr);
        GLES2Functions::Install(GLES2Library::GetFunctions());
        device = MakeProgramDevice();
        device->iDriverType = GFXDevice::kDriverTypeGLES2;
        device->bUseVertexPrograms = 1;
        device->bUseFragmentPrograms = 1;
    }
    void TearDown() override
    {
        // Linked programs go before the shaders they were linked from. The function table goes
        // last, so that it is still installed while the caches are emptied.
        device->DestroyLinkedPrograms();
        device->DestroyVertexPrograms();
        device->DestroyFragmentPrograms();
        GLES2Functions::Install(nullptr);
    }

    // Declared before the device, so it is destroyed after it: messages logged while the device
    // goes away still find a log.
    FullLog log;
    std::unique_ptr<GFXDevice> device;
};

TEST_F(ProgramCaches, FirstUseCreatesLinksAndLogsThePairFragmentKeyFirst)
{
    ASSERT_TRUE(device->UseGenericProgram(0x2000000, 0x100));
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].rfind("M Created generic vertex program ", 0) == 0) << lines[0];
    EXPECT_NE(lines[0].find(" : 0x0000000002000000"), std::string::npos);
    EXPECT_NE(lines[1].find(" : 0x0000000000000100"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(" : 0x0000000000000100 - 0x0000000002000000 ("), std::string::npos) << lines[2];
    EXPECT_EQ(device->GetFrameStatistics().iCompiledShaders, 2u);
    EXPECT_EQ(device->GetFrameStatistics().iLinkedShaders, 1u);

    const GFXDevice::LinkedProgram* linked = device->FindLinkedProgram(false, 0x2000000, 0x100);
    ASSERT_NE(linked, nullptr);
    // GL gives location -1 to a name that is not an active uniform, so 0 or more means the linked
    // program really has it.
    for (u32 slot = 7; slot <= 10; ++slot)
        EXPECT_GE(linked->aVertexUniforms[slot], 0) << slot;
    EXPECT_GE(linked->aVertexUniforms[37], 0);   // uVPEmissive
    EXPECT_EQ(linked->aVertexUniforms[0], -1);   // no model-view rows in the unlit program
    EXPECT_GE(linked->aFragmentUniforms[2], 0);  // uFPAlphaParams
    EXPECT_EQ(linked->aFragmentUniforms[1], -1);
    EXPECT_EQ(linked->aSamplers[0], -1);

    // A second use finds everything cached.
    EXPECT_TRUE(device->UseGenericProgram(0x2000000, 0x100));
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(ProgramCaches, UniformSlotTablesSkipLightTwentyThreesDirection)
{
    const char* const* fragment = GFXDevice::GetFragmentUniformNames();
    const char* const* vertex = GFXDevice::GetVertexUniformNames();
    EXPECT_STREQ(vertex[40], "uVPLight0Dir");
    EXPECT_STREQ(vertex[63], "uVPLight5Pos");
    EXPECT_STREQ(vertex[72], "uVPSkinMatrices");
    EXPECT_STREQ(fragment[15], "uFPLight0Dir");
    // Slot 106 belongs to light 22 and slot 109 to light 24, which leaves two slots for light 23:
    // its colour and its position. With four slots for each light, light 24 would start at 15 + 4
    // * 24 = 111.
    EXPECT_STREQ(fragment[106], "uFPLight22Pos");
    EXPECT_STREQ(fragment[107], "uFPLight23Color");
    EXPECT_STREQ(fragment[108], "uFPLight23Pos");
    EXPECT_STREQ(fragment[109], "uFPLight24Dir");
    EXPECT_STREQ(fragment[140], "uFPLight31Pos");

    // 7 directional and 25 point lights: lights 0 to 31 in one program.
    const u64 fragmentKey = 0x100 | (u64(7) << 32) | (u64(15) << 35) | (u64(10) << 39);
    const u64 vertexKey = (u64(1) << 28) | (u64(1) << 29);
    // The 25 point lights are split over two four-bit counts, 15 at bit 35 and 10 at bit 39,
    // because one count cannot pass 15. The 7 directional lights are numbered first, so light 23
    // is a point light and needs no direction.
    ASSERT_TRUE(device->UseGenericProgram(vertexKey, fragmentKey));
    const GFXDevice::LinkedProgram* linked = device->FindLinkedProgram(false, vertexKey, fragmentKey);
    ASSERT_NE(linked, nullptr);
    EXPECT_GE(linked->aFragmentUniforms[15], 0);   // light 0 direction
    EXPECT_GE(linked->aFragmentUniforms[107], 0);  // light 23 colour
    EXPECT_GE(linked->aFragmentUniforms[108], 0);  // light 23 position
    EXPECT_GE(linked->aFragmentUniforms[139], 0);  // light 31 colour
    EXPECT_GE(linked->aFragmentUniforms[140], 0);  // light 31 position
}

TEST_F(ProgramCaches, FailuresAreRememberedPerCache)
{
    // No palette fits eight uniform vectors: the skinned program does not compile. It is not
    // cached, so it is tried again at each use, but its message is logged once.
    device->iMaxVertexUniformVectors = 8;
    EXPECT_FALSE(device->UseGenericProgram(0x1, 0x100));
    EXPECT_FALSE(device->UseGenericProgram(0x1, 0x100));
    EXPECT_EQ(log.CountStartingWith("W Error compiling vertex shader : "), 1u);
    EXPECT_EQ(log.CountStartingWith("W Error linking"), 0u);
    EXPECT_FALSE(device->LinkGenericProgram(0x1, 0x100));
    // This kind of failure is not put on the failed list, and the same key succeeds as soon as the
    // limit goes up to 128.
    EXPECT_EQ(device->GetFailedShaderList().GetBuffer(), std::string(""));
    device->iMaxVertexUniformVectors = 128;
    EXPECT_TRUE(device->UseGenericProgram(0x1, 0x100));
    log.Take();

    // A special fragment number without a text fails once and is remembered.
    EXPECT_FALSE(device->UseSpecialProgram(9, 10));
    EXPECT_EQ(log.CountStartingWith("W Could not create special fragment program : 0x000000000000000a"), 1u);
    log.Take();
    EXPECT_FALSE(device->UseSpecialProgram(9, 10));
    EXPECT_TRUE(log.Take().empty());

    // A key the device cannot run is refused before any text is written.
    auto twoUnits = MakeProgramDevice(2);
    twoUnits->iDriverType = GFXDevice::kDriverTypeGLES2;
    // Mode 2 reads two maps and bit 21 adds a lightmap: three units on a device that has two.
    EXPECT_FALSE(twoUnits->CreateGenericFragmentProgram(0x102 | (1u << 21)));
    EXPECT_EQ(twoUnits->GetFailedShaderList().GetBuffer(), std::string(""));

    // Vertex programs are listed before fragment programs. Special vertex program 9 compiled, so
    // it is listed although its pair failed.
    EXPECT_EQ(std::string(device->GetCompiledShaderList().GetBuffer()),
              "G0000000000000001.vps S0000000000000009.vps G0000000000000100.fps");
    EXPECT_NE(std::string(device->GetFailedShaderList().GetBuffer()).find("S000000000000000a.fps"),
              std::string::npos);
}

TEST_F(ProgramCaches, DumpsHoldTheCompiledSources)
{
    const std::filesystem::path home = Scratch("dump");
    device->SetShaderHomeFolder(String((home.string() + "/").c_str()));
    device->SetDumpShaders(true);
    ASSERT_TRUE(device->UseGenericProgram(0, 0x100));
    // A second device writes and translates the same keys to give the expected text. The dump
    // holds the translated program, not the ARB text it is made from.
    auto check = MakeProgramDevice();
    EXPECT_EQ(ReadFile(home / "Shaders" / "G0000000000000000.vps"),
              check->TranslateProgram(0, check->WriteGenericVertexProgram(0, nullptr)));
    EXPECT_EQ(ReadFile(home / "Shaders" / "G0000000000000100.fps"),
              check->TranslateProgram(0x100, check->WriteGenericFragmentProgram(0x100)));
    EXPECT_EQ(log.CountStartingWith("M Wrote: " + (home / "Shaders" / "G0000000000000000.vps").string()), 1u);

    // A vertex program that fails leaves no dump.
    device->iMaxVertexUniformVectors = 8;
    EXPECT_FALSE(device->UseGenericProgram(0x3, 0x100));
    EXPECT_FALSE(std::filesystem::exists(home / "Shaders" / "G0000000000000003.vps"));
}

TEST_F(ProgramCaches, ListsAndReload)
{
    // The list mixes a pair to link, a single vertex program, a word that names no program and is
    // passed over, and a single fragment program. The pair compiles both its halves, so keys 0 and
    // 0x100 also appear in the compiled list.
    device->CompileShaderList(String("G0000000000000000V.G0000000000000100F G0000000000000008.vps junk "
                                     "G0000000000000101.fps"));
    EXPECT_NE(device->FindLinkedProgram(false, 0, 0x100), nullptr);
    EXPECT_EQ(std::string(device->GetCompiledShaderList().GetBuffer()),
              "G0000000000000000.vps G0000000000000008.vps G0000000000000100.fps G0000000000000101.fps");

    // A budget of zero deletes everything and rebuilds nothing.
    EXPECT_FALSE(device->ReloadShaders(0.0f));
    EXPECT_EQ(device->FindLinkedProgram(false, 0, 0x100), nullptr);
    EXPECT_EQ(std::string(device->GetCompiledShaderList().GetBuffer()), "");

    device->CompileShaderList(String("G0000000000000000V.G0000000000000100F"));
    EXPECT_TRUE(device->ReloadShaders(60.0f));
    EXPECT_NE(device->FindLinkedProgram(false, 0, 0x100), nullptr);
}

TEST_F(ProgramCaches, ProgramBinariesRoundTrip)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions == nullptr || std::strstr(extensions, "GL_OES_get_program_binary") == nullptr ||
        GLES2Library::GetFunctions()->ProgramBinaryOES == nullptr)
        GTEST_SKIP() << "the driver has no program binaries";
    const std::filesystem::path cache = Scratch("cache");
    ASSERT_TRUE(System::SetCacheDirectory(String(cache.string().c_str())));
    device->SetProgramBinariesForTesting(true);
    ASSERT_TRUE(device->UseGenericProgram(0, 0x100));
    std::filesystem::path file;
    // Scratch emptied the folder and one pair was linked, so one file is expected. Its name may
    // begin with something before the keys, so the check below searches inside it.
    for (const auto& entry : std::filesystem::directory_iterator(cache / "Shaders"))
        file = entry.path();
    ASSERT_FALSE(file.empty());
    EXPECT_NE(file.filename().string().find(".G0000000000000000V.G0000000000000100F.lpo"), std::string::npos);
    const std::string bytes = ReadFile(file);
    ASSERT_GT(bytes.size(), 8u);

    // A fresh device reads the binary instead of compiling.
    auto second = MakeProgramDevice();
    second->iDriverType = GFXDevice::kDriverTypeGLES2;
    second->SetProgramBinariesForTesting(true);
    log.Take();
    EXPECT_TRUE(second->UseGenericProgram(0, 0x100));
    EXPECT_EQ(log.CountStartingWith("M Created generic linked program "), 1u);
    // Take has to come after the count because it empties the log. The "cached" mark and zero
    // compiled shaders show that the pair came from the file.
    EXPECT_NE(log.Take().back().find(" uniforms, cached)"), std::string::npos);
    EXPECT_EQ(second->GetFrameStatistics().iCompiledShaders, 0u);
    second->DestroyLinkedPrograms();

    // One byte short: the CRC fails, the program is built again and the file rewritten.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 1);
    // The temporary stream above closes at the end of its statement, so the shortened file is
    // complete on disk before this device looks for it.
    auto third = MakeProgramDevice();
    third->iDriverType = GFXDevice::kDriverTypeGLES2;
    third->bUseVertexPrograms = third->bUseFragmentPrograms = 1;
    third->SetProgramBinariesForTesting(true);
    EXPECT_TRUE(third->UseGenericProgram(0, 0x100));
    EXPECT_EQ(log.CountStartingWith("M Created generic vertex program "), 1u);
    EXPECT_EQ(ReadFile(file).size(), bytes.size());
    third->DestroyLinkedPrograms();
    third->DestroyVertexPrograms();
    third->DestroyFragmentPrograms();
    System::SetCacheDirectory(String(""));
}

TEST(ShaderVariations, LightCountsRunFromZeroToTheirValue)
{
    auto device = MakeProgramDevice();
    // 0x18 is a directional light count of 3 at bit 3. The key itself comes first, then counts 0,
    // 1 and 2 as 0x00, 0x08 and 0x10. The repeated entry adds nothing, and the special program
    // passes through unchanged.
    EXPECT_EQ(std::string(device->GetEstimatedShaderVariations(String("G0000000000000018.vps S0000000000000005.fps "
                                                                        "G0000000000000018.vps"))
                              .GetBuffer()),
              "G0000000000000018.vps G0000000000000000.vps G0000000000000008.vps G0000000000000010.vps "
              "S0000000000000005.fps");
    // Bits 32 and 35 hold one directional and one point light. Each can be 0 or 1, which gives 2 *
    // 2 = 4 keys.
    EXPECT_EQ(std::string(device->GetEstimatedShaderVariations(String("G0000000900000101.fps")).GetBuffer()),
              "G0000000900000101.fps G0000000000000101.fps G0000000100000101.fps G0000000800000101.fps");

    // Every field at its top: 524,288 variations, cut at 65,536 with a log line.
    WarningLog warnings;
    // Bits 32 to 50 are set, 19 bits over five light counts, and 2 to the power 19 is 524,288. An
    // entry has 21 characters and a separating space that the last one lacks, hence 65,536 * 22 -
    // 1.
    const String all = device->GetEstimatedShaderVariations(String("G0007ffff00000101.fps"));
    EXPECT_EQ(all.GetCharacterCount(), 65536u * 22 - 1);
    ASSERT_EQ(warnings.Get().size(), 1u);
    EXPECT_EQ(warnings.Get()[0], "Shader variation list cut at 65536 entries");
}

} // namespace
