/*
 * Compiles, links and runs the device's built-in GLES2 programs on a real Mesa context. The
 * fixture installs the GL function table, then makes a device that writes each shader source to a
 * folder. One test creates programs by number, links pairs of them and has the dumped sources
 * validated, so it depends on that dump. The other draws with a single pair and reads the pixels
 * back. The function table has to be there before the device is made and stay until its programs
 * are destroyed.
 */
#include "GLES2TestSupport.h"
#include "MesaContext.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace GLES2TestSupport;

namespace {

// Gives each test a fresh device, while the window and the installed function table are shared by
// the process. TearDown destroys linked programs before the shaders they were made from, and takes
// the function table away last.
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
        // Needed by the test that looks for the dumped files and validates them.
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

// For each number, creating the program must succeed exactly when the device has a text for it, in
// either of its two tables. A number with no text has to be refused and not crash.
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
    // Keys above the plain numbers, with bits set from 0x10000 up. Some of them have no text, and
    // the loop then expects a refusal.
    for (u64 variant : {0x10000u, 0x10008u, 0x1002Du, 0x1000Au, 0x20008u, 0x2000Au, 0x3000Au, 0x10023u})
        keys.push_back(variant);
    for (u64 key : keys) {
        // Asked of the device and not of the class, as the answer can depend on the device's
        // conditions. It may be null, so that is checked before the first character is read.
        const char* text = device->GetSpecialFragmentProgramText(key);
        const bool hasText =
            GFXDevice::GetSpecialFragmentProgramGLSL(key)[0] != '\0' || (text != nullptr && text[0] != '\0');
        EXPECT_EQ(device->CreateSpecialFragmentProgram(key), hasText) << key;
        fragmentCount += hasText ? 1 : 0;
    }
    // Only the refusals are warned about: no text failed to compile.
    for (const std::string& line : warnings.Get())
        EXPECT_EQ(line.rfind("Could not create special fragment program : ", 0), 0u) << line;
    // Lower bounds on the number of texts found. Without them the loops above would also pass if
    // every table were empty.
    EXPECT_GE(vertexCount, 35u);
    EXPECT_GE(fragmentCount, 70u);

    // Refused by a device condition or beyond the tables.
    EXPECT_EQ(device->GetSpecialFragmentProgramText(59), nullptr);
    EXPECT_EQ(device->GetSpecialFragmentProgramText(0x10023), nullptr);
    // Past the end of a table the lookup gives an empty string and not null, which is why the
    // loops may read its first character.
    EXPECT_STREQ(GFXDevice::GetSpecialVertexProgramGLSL(63), "");
    EXPECT_STREQ(GFXDevice::GetSpecialFragmentProgramGLSL(0x10000), "");

    // The device's own pairs link.
    const std::pair<u64, u64> pairs[] = {{5, 40}, {5, 44}, {5, 98}, {5, 99}, {5, 100}, {52, 41}, {52, 42},
                                         {9, 43}, {59, 41}, {53, 60}, {7, 6},  {8, 8},   {8, 12},  {1, 3},
                                         {2, 3},  {60, 95}, {61, 96}, {60, 97}, {62, 102}, {63, 102}, {0, 44},
                                         // Effect passes.
                                         {58, 4}, {58, 5}, {58, 9}, {58, 11}, {58, 37}, {58, 76}, {58, 101}, {8, 80}, {6, 45}, {3, 38},
                                         // Shadow and projector receivers with the vertex programs that feed them.
                                         {10, 13}, {11, 24}, {12, 15}, {13, 26}, {14, 18}, {15, 29}, {16, 21}, {17, 32},
                                         {10, 47}, {10, 48}, {11, 49}, {11, 50}, {10, 67}, {11, 68}, {10, 69}, {10, 70},
                                         {11, 71}, {11, 72}, {10, 81}, {11, 82}, {10, 83}, {10, 84}, {11, 85}, {11, 86},
                                         {10, 87}, {11, 88}, {10, 89}, {10, 90}, {11, 91}, {11, 92}, {18, 13}, {19, 13},
                                         {20, 13}, {21, 13}, {22, 24}, {23, 24}, {24, 24}, {25, 24}, {10, 14}, {11, 25}};
    for (const auto& [vertex, fragment] : pairs)
        EXPECT_TRUE(device->UseSpecialProgram(vertex, fragment)) << vertex << " / " << fragment;
    // A second pass, once every pair has been linked: linking a later pair must not have dropped
    // an earlier one.
    for (const auto& [vertex, fragment] : pairs)
        EXPECT_NE(device->FindLinkedProgram(true, vertex, fragment), nullptr);

    const std::filesystem::path folder = std::filesystem::path(CORVANE_BINARY_DIR) / "ShaderDump" / "Shaders";
    EXPECT_TRUE(std::filesystem::exists(folder / "S0000000000000005.vps"));
    // Files are named by the program's number as 16 hex digits, so this is fragment program 102,
    // used by two of the pairs above.
    EXPECT_TRUE(std::filesystem::exists(folder / "S0000000000000066.fps"));
    std::vector<std::string> vertexFiles, fragmentFiles;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Only names starting with S are taken, and any that doesn't end in vps counts as a
        // fragment source. The whole folder is read, so a source left there by an earlier run
        // would be validated as well.
        if (name[0] == 'S')
            (name.substr(name.size() - 3) == "vps" ? vertexFiles : fragmentFiles).push_back(entry.path().string());
    }
    // An empty result means that the validator had no complaint.
    EXPECT_EQ(Validate("vert", vertexFiles), "");
    EXPECT_EQ(Validate("frag", fragmentFiles), "");
}

// Turns a uniform's name into its index in a table of names. The program's array of locations uses
// the same index, so a name passed by the test below has to be in the table; -1 means it is not.
i32 Slot(const char* const* names, u32 count, const std::string& name)
{
    for (u32 i = 0; i < count; ++i)
        if (name == names[i])
            return static_cast<i32>(i);
    return -1;
}

// A receiver on a depth packed in four bytes: a pixel no deeper than the stored depth (less the
// bias) is lit and writes (1, 1, 1, 0); a deeper one writes the shadow colour.
TEST_F(SpecialPrograms, PackedDepthReceiverTellsLitFromShadowed)
{
    ASSERT_TRUE(device->UseSpecialProgram(10, 87));
    const GFXDevice::LinkedProgram* program = device->FindLinkedProgram(true, 10, 87);
    ASSERT_NE(program, nullptr);
    auto vertex = [&](const std::string& name) {
        return program->aVertexUniforms[Slot(GFXDevice::GetVertexUniformNames(), GFXDevice::kVertexUniformSlots, name)];
    };
    auto fragment = [&](const std::string& name) {
        return program->aFragmentUniforms[Slot(GFXDevice::GetFragmentUniformNames(), GFXDevice::kFragmentUniformSlots,
                                               name)];
    };
    // The stored depth in four bytes: 128, 0, 0, 0 reads 128/255.
    const std::uint8_t packed[4] = {128, 0, 0, 0};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // A single texel, so every coordinate reads the same stored depth of 128 / 255 = 0.502.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, packed);
    // The texture has no mipmaps, and with the default minifying filter it would be incomplete and
    // not give its texel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glUseProgram(static_cast<GLuint>(program->iName));
    // The identity matrix, so the quads' corners below are clip coordinates already.
    const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        glUniform4fv(vertex("uVPModelViewProjRow" + std::to_string(r)), 1, rows[r]);
    // The map coordinate is the middle of the map at the vertex's own depth.
    const float texGen[4][4] = {{0, 0, 0, 0.5f}, {0, 0, 0, 0.5f}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        glUniform4fv(vertex("uVPTexGen0Row" + std::to_string(r)), 1, texGen[r]);
    const float shadow[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    glUniform4fv(fragment("uFPCustom0"), 1, shadow);
    // With no bias, the vertex depths are compared with 0.502 itself.
    const float noBias[4] = {0, 0, 0, 0};
    glUniform4fv(fragment("uFPCustom1"), 1, noBias);
    glUniform1i(program->aSamplers[0], 0);

    glViewport(0, 0, 64, 64);
    // The process's window is shared: a device run on it before leaves its scissor box on,
    // which would keep the clear and the right half's draw off the pixels read back.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    // The lit result has alpha 0, which has to reach the target unblended to be read back.
    glDisable(GL_BLEND);
    // Opaque black is neither of the expected results, so a pixel that was never drawn fails the
    // checks.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Left half at depth 0.25 (in front of 0.502), right half at 0.75 (behind it).
    const float quads[] = {-1, -1, 0.25f, 0, -1, 0.25f, -1, 1, 0.25f, 0, 1, 0.25f,
                           0,  -1, 0.75f, 1, -1, 0.75f, 0,  1, 0.75f, 1, 1, 0.75f};
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, quads);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDrawArrays(GL_TRIANGLE_STRIP, 4, 4);
    glDisableVertexAttribArray(0);
    std::uint8_t lit[4] = {}, shadowed[4] = {};
    // The viewport is 64 x 64, so these two pixels lie in the middle of the left and the right
    // quad.
    glReadPixels(16, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, lit);
    glReadPixels(48, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, shadowed);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(std::vector<int>(lit, lit + 4), (std::vector<int>{255, 255, 255, 0}));
    // The shadow colour in bytes: 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153, with 1 allowed
    // for rounding.
    EXPECT_NEAR(shadowed[0], 51, 1);
    EXPECT_NEAR(shadowed[1], 102, 1);
    EXPECT_NEAR(shadowed[2], 153, 1);
    EXPECT_EQ(shadowed[3], 255);
}

} // namespace
