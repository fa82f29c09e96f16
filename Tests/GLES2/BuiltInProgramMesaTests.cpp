#include "GLES2TestSupport.h"
#include "MesaContext.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Library.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace GLES2TestSupport;

namespace {

class SpecialPrograms : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(MesaWindow(), nullptr);
        GLES2Functions::Install(GLES2Library::GetFunctions());
        device = MakeProgramDevice();
        device->iDriverType = GFXDevice::kDriverTypeGLES2;
        // The sources stay in the test tree under their dump names.
        device->SetShaderHomeFolder(String((std::string(CORVANE_BINARY_DIR) + "/ShaderDump/").c_str()));
        device->SetDumpShaders(true);
    }
    void TearDown() override
    {
        device->DestroyLinkedPrograms();
        device->DestroyVertexPrograms();
        device->DestroyFragmentPrograms();
        GLES2Functions::Install(nullptr);
    }
    std::unique_ptr<GFXDevice> device;
};

TEST_F(SpecialPrograms, EveryNumberWithATextCompiles)
{
    WarningLog warnings;
    u32 vertexCount = 0, fragmentCount = 0;
    for (u64 number = 0; number <= 63; ++number) {
        const bool hasText = GFXDevice::GetSpecialVertexProgramGLSL(number)[0] != '\0' ||
                             GFXDevice::GetSpecialVertexProgramText(number)[0] != '\0';
        EXPECT_EQ(device->CreateSpecialVertexProgram(number), hasText) << number;
        vertexCount += hasText ? 1 : 0;
    }
    std::vector<u64> keys;
    for (u64 number = 0; number <= 103; ++number)
        keys.push_back(number);
    for (u64 variant : {0x10000u, 0x10008u, 0x1002Du, 0x1000Au, 0x20008u, 0x2000Au, 0x3000Au, 0x10023u})
        keys.push_back(variant);
    for (u64 key : keys) {
        const char* text = device->GetSpecialFragmentProgramText(key);
        const bool hasText =
            GFXDevice::GetSpecialFragmentProgramGLSL(key)[0] != '\0' || (text != nullptr && text[0] != '\0');
        EXPECT_EQ(device->CreateSpecialFragmentProgram(key), hasText) << key;
        fragmentCount += hasText ? 1 : 0;
    }
    // Only the refusals are warned about: no text failed to compile.
    for (const std::string& line : warnings.Get())
        EXPECT_EQ(line.rfind("Could not create special fragment program : ", 0), 0u) << line;
    EXPECT_GE(vertexCount, 17u);
    EXPECT_GE(fragmentCount, 28u);

    // Refused by a device condition or beyond the tables.
    EXPECT_EQ(device->GetSpecialFragmentProgramText(59), nullptr);
    EXPECT_EQ(device->GetSpecialFragmentProgramText(0x10023), nullptr);
    EXPECT_STREQ(GFXDevice::GetSpecialVertexProgramGLSL(63), "");
    EXPECT_STREQ(GFXDevice::GetSpecialFragmentProgramGLSL(0x10000), "");

    // The device's own pairs link.
    const std::pair<u64, u64> pairs[] = {{5, 40}, {5, 44}, {5, 98}, {5, 99}, {5, 100}, {52, 41}, {52, 42},
                                         {9, 43}, {59, 41}, {53, 60}, {7, 6},  {8, 8},   {8, 12},  {1, 3},
                                         {2, 3},  {60, 95}, {61, 96}, {60, 97}, {62, 102}, {63, 102}, {0, 44}};
    for (const auto& [vertex, fragment] : pairs)
        EXPECT_TRUE(device->UseSpecialProgram(vertex, fragment)) << vertex << " / " << fragment;
    for (const auto& [vertex, fragment] : pairs)
        EXPECT_NE(device->FindLinkedProgram(true, vertex, fragment), nullptr);

    const std::filesystem::path folder = std::filesystem::path(CORVANE_BINARY_DIR) / "ShaderDump" / "Shaders";
    EXPECT_TRUE(std::filesystem::exists(folder / "S0000000000000005.vps"));
    EXPECT_TRUE(std::filesystem::exists(folder / "S0000000000000066.fps"));
    std::vector<std::string> vertexFiles, fragmentFiles;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == 'S')
            (name.substr(name.size() - 3) == "vps" ? vertexFiles : fragmentFiles).push_back(entry.path().string());
    }
    EXPECT_EQ(Validate("vert", vertexFiles), "");
    EXPECT_EQ(Validate("frag", fragmentFiles), "");
}

} // namespace
