#include "GLES2TestSupport.h"
#include "GoldenPNG.h"
#include "MesaContext.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Library.h"

#include <gtest/gtest.h>

using namespace GLES2TestSupport;

namespace {

// One draw of the generated pair through the device's uniform slot table: the rows of the
// model-view-projection matrix, the emissive colour and the material opacity.
void DrawUnlit(const GFXDevice::LinkedProgram& program, const float (&rows)[4][4], const float (&emissive)[4],
               float opacity, const float* positions, GLsizei count)
{
    glUseProgram(static_cast<GLuint>(program.iName));
    for (int r = 0; r < 4; ++r)
        glUniform4fv(program.aVertexUniforms[7 + r], 1, rows[r]);
    glUniform4fv(program.aVertexUniforms[37], 1, emissive);
    const float alpha[4] = {0.0f, 0.0f, 0.0f, opacity};
    glUniform4fv(program.aFragmentUniforms[2], 1, alpha);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
    glDisableVertexAttribArray(0);
}

TEST(GLES2Golden, UnlitKeysZeroAndOneHundred)
{
    ASSERT_NE(MesaWindow(), nullptr);
    GLES2Functions::Install(GLES2Library::GetFunctions());
    auto device = MakeProgramDevice();
    device->iDriverType = GFXDevice::kDriverTypeGLES2;
    device->bUseVertexPrograms = device->bUseFragmentPrograms = 1;
    ASSERT_TRUE(device->UseGenericProgram(0, 0x100));
    const GFXDevice::LinkedProgram* program = device->FindLinkedProgram(false, 0, 0x100);
    ASSERT_NE(program, nullptr);

    // The window's context outlives every device of the process, and a device keeps its scissor
    // test on: after one has shut down the box may be empty. This raw drawing sets what it needs.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, 64, 64);
    glClearColor(0.1f, 0.1f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // A quad turned by 30 degrees and scaled, then a half-transparent triangle over it.
    const float c = 0.8660254f * 0.7f, s = 0.5f * 0.7f;
    const float turned[4][4] = {{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float quad[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    const float green[4] = {0.25f, 0.5f, 0.125f, 1.0f};
    DrawUnlit(*program, turned, green, 1.0f, quad, 4);
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float triangle[] = {-0.9f, -0.9f, 0, 0.9f, -0.9f, 0, 0.0f, 0.2f, 0};
    const float red[4] = {0.5f, 0.05f, 0.1f, 1.0f};
    DrawUnlit(*program, identity, red, 0.5f, triangle, 3);

    std::vector<std::uint8_t> pixels(64 * 64 * 4);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glDisable(GL_BLEND);
    // The unlit colour is the emissive colour scaled by 2: centre of the quad, outside the triangle.
    const std::uint8_t* top = &pixels[(48 * 64 + 32) * 4];
    EXPECT_NEAR(top[0], 128, 1);
    EXPECT_NEAR(top[1], 255, 1);
    EXPECT_NEAR(top[2], 64, 1);
    EXPECT_EQ(CompareGolden("unlit", 64, 64, pixels), "");

    device->DestroyLinkedPrograms();
    device->DestroyVertexPrograms();
    device->DestroyFragmentPrograms();
    GLES2Functions::Install(nullptr);
}

} // namespace
