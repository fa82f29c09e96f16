// The OpenGL ES 2.0 context steps checked through a recording table: what reaches the driver
// after each change, in order.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Whatever a recorded call returns: zero of its type.
struct Zero {
    template <typename T>
    operator T() const
    {
        return T{};
    }
};

template <typename T>
void Print(std::ostringstream& out, T value)
{
    if constexpr (std::is_pointer_v<T>)
        out << "0x" << std::hex << reinterpret_cast<uintptr_t>(value) << std::dec;
    else if constexpr (std::is_floating_point_v<T>)
        out << value;
    else
        out << static_cast<long long>(value);
}

struct Call {
    const char* name;
    template <typename... A>
    Zero operator()(A... arguments) const
    {
        std::ostringstream out;
        out << name << '(';
        const char* separator = "";
        ((out << separator, Print(out, arguments), separator = ","), ...);
        static_cast<void>(separator);
        out << ')';
        Calls().push_back(out.str());
        return {};
    }
};

const GLES2Functions& RecordingTable()
{
    static const GLES2Functions table = [] {
        GLES2Functions t;
#define CORVANE_RECORD(result, name, parameters, arguments)                                                   \
    t.name = [] parameters -> result { return static_cast<result>(Call{#name} arguments); };
        CORVANE_GLES2_FUNCTIONS(CORVANE_RECORD)
#undef CORVANE_RECORD
        t.Uniform4fv = [](GLint location, GLsizei count, const GLfloat* v) {
            Call{"Uniform4fv"}(location, count, v[0], v[1], v[2], v[3]);
        };
        return t;
    }();
    return table;
}

class GLES2StateApply : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLES2Functions::Install(&RecordingTable());
        GFXDeviceContext::SetDriverType(GFXDeviceContext::kDriverGLES2);
        device.GetCapabilities().bStencilBuffer = 1;
        context.pDevice = &device;
        context.Apply();
        Calls().clear();
    }
    void TearDown() override
    {
        GFXDeviceContext::SetDriverType(0);
        GLES2Functions::Install(nullptr);
    }
    static bool Has(const std::string& call) { return std::find(Calls().begin(), Calls().end(), call) != Calls().end(); }
    static long Count(const std::string& prefix)
    {
        return std::count_if(Calls().begin(), Calls().end(),
                             [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; });
    }
    // A program whose only vertex uniform is the given slot, without samplers.
    void UseProgram(GLuint name, i32 vertexSlot = -1)
    {
        std::fill(std::begin(program.aVertexUniforms), std::end(program.aVertexUniforms), -1);
        std::fill(std::begin(program.aFragmentUniforms), std::end(program.aFragmentUniforms), -1);
        std::fill(std::begin(program.aSamplers), std::end(program.aSamplers), -1);
        if (vertexSlot >= 0)
            program.aVertexUniforms[vertexSlot] = 40;
        context.iProgram = name;
        context.pProgramUniforms = program.aVertexUniforms;
        context.pProgramConstants = program.aFragmentUniforms;
        context.pProgramSamplers = program.aSamplers;
    }

    GFXDevice device;
    GFXDeviceContext context;
    GFXDevice::LinkedProgram program{};
};

TEST_F(GLES2StateApply, OnlyChangedStateIsSentAndOnce)
{
    // A value equal to the applied one marks nothing.
    context.SetState(&GFXDeviceContext::State::bBlendEnabled, context.applied.bBlendEnabled,
                     GFXDeviceContext::kDirtyBlendEnabled);
    context.Apply();
    EXPECT_TRUE(Calls().empty());

    context.SetState(&GFXDeviceContext::State::bBlendEnabled, 1u, GFXDeviceContext::kDirtyBlendEnabled);
    context.SetState(&GFXDeviceContext::State::iBlendSrc, u32(GFXDeviceContext::kBlendOne),
                     GFXDeviceContext::kDirtyBlendSrc);
    context.SetState(&GFXDeviceContext::State::iBlendDst, u32(GFXDeviceContext::kBlendSrcColor),
                     GFXDeviceContext::kDirtyBlendDst);
    context.SetState(&GFXDeviceContext::State::iStencilFunc, u32(GFXDeviceContext::kCompareNotEqual),
                     GFXDeviceContext::kDirtyStencilFunc);
    context.Apply();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Enable(3042)", "BlendFunc(1,768)", "StencilFunc(517,0,4294967295)"}));
    EXPECT_EQ(context.iDirtyStates, 0u);

    Calls().clear();
    context.Apply();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(GLES2StateApply, StencilStateAndClearNeedStencilBits)
{
    context.SetState(&GFXDeviceContext::State::bStencilEnabled, 1u, GFXDeviceContext::kDirtyStencilEnabled);
    context.Clear(true, true, true, 0xFF000080, true, true, true, true);
    EXPECT_TRUE(Has("Clear(17664)"));  // colour, depth and stencil
    EXPECT_TRUE(Has("ClearStencil(0)"));
    context.Apply();
    EXPECT_TRUE(Has("Enable(2960)"));

    Calls().clear();
    device.GetCapabilities().bStencilBuffer = 0;
    context.Clear(true, true, true, 0xFF000080, true, true, true, true);
    context.SetState(&GFXDeviceContext::State::bStencilEnabled, 0u, GFXDeviceContext::kDirtyStencilEnabled);
    context.Apply();
    EXPECT_TRUE(Has("Clear(16640)"));  // colour and depth only
    EXPECT_TRUE(Has("ClearColor(1,0,0,0.501961)"));
    EXPECT_EQ(Count("ClearStencil"), 0);
    EXPECT_EQ(Count("StencilMask"), 0);
    EXPECT_FALSE(Has("Disable(2960)"));
    // The clear's own masks are sent again by the next apply.
    EXPECT_TRUE(Has("DepthMask(0)"));
    EXPECT_EQ(Count("ColorMask"), 2);
}

TEST_F(GLES2StateApply, ProgramIsUsedOnceAndDrawsNeedOne)
{
    EXPECT_FALSE(context.Draw(GL_TRIANGLES, 0, 3));
    EXPECT_TRUE(Calls().empty());
    UseProgram(5);
    context.Apply();
    context.Apply();
    EXPECT_TRUE(context.Draw(GL_TRIANGLES, 0, 3));
    EXPECT_EQ(Count("UseProgram"), 1);
    UseProgram(6);
    EXPECT_TRUE(context.Draw(GL_TRIANGLES, 0, 3));
    EXPECT_TRUE(Has("UseProgram(6)"));
    EXPECT_EQ(Count("UseProgram"), 2);
}

TEST_F(GLES2StateApply, StreamsShareABindingAndWeightsTakeLocationSix)
{
    UseProgram(5);
    GFXDevice::BufferRecord buffer{7, 1024, 0};
    const u8 client[64] = {};
    GFXDeviceContext::Streams& s = context.aStreams;
    s.apStreamBuffer[GFXDeviceContext::kStreamPosition] = &buffer;
    s.apStreamBuffer[GFXDeviceContext::kStreamNormal] = &buffer;
    s.aiStreamOffset[GFXDeviceContext::kStreamNormal] = 12;
    s.aiStreamStride[GFXDeviceContext::kStreamPosition] = s.aiStreamStride[GFXDeviceContext::kStreamNormal] = 24;
    s.apStreamData[GFXDeviceContext::kStreamTexCoord1] = client;
    s.apStreamData[GFXDeviceContext::kStreamSkin0] = client;
    s.iBaseVertexOffset = 240;
    ASSERT_TRUE(context.Draw(GL_TRIANGLES, 0, 3));

    const std::vector<std::string> expected = {
        "BindBuffer(34962,7)", "VertexAttribPointer(1,3,5126,0,24,0xc)", "EnableVertexAttribArray(1)",
        "BindBuffer(34962,0)"};
    ASSERT_GE(Calls().size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), Calls().begin()));
    // Position goes back to buffer 7 after the client streams, offset by the shared base.
    EXPECT_TRUE(Has("VertexAttribPointer(0,3,5126,0,24,0xf0)"));
    EXPECT_EQ(Count("BindBuffer(34962,7)"), 2);
    // Both the second coordinate set and the weights point location 6; the weights come last.
    std::vector<std::string> six;
    for (const std::string& c : Calls())
        if (c.rfind("VertexAttribPointer(6,", 0) == 0)
            six.push_back(c.substr(0, 30));
    ASSERT_EQ(six.size(), 2u);
    EXPECT_EQ(six[1].substr(0, 28), "VertexAttribPointer(6,4,5121");
    EXPECT_TRUE(Has("DisableVertexAttribArray(6)"));
    EXPECT_TRUE(Has("DrawArrays(4,0,3)"));
}

TEST_F(GLES2StateApply, ModelViewRowTwoAloneReceivesColumnTwo)
{
    const char* const* names = GFXDevice::GetVertexUniformNames();
    i32 slot = -1;
    for (u32 i = 0; i < GFXDevice::kVertexUniformSlots; ++i)
        if (std::string(names[i]) == "uVPModelViewRow2")
            slot = static_cast<i32>(i);
    ASSERT_GE(slot, 0);
    UseProgram(5, slot);
    context.mWorld.SetTranslation({1.0f, 2.0f, 3.0f});
    ASSERT_TRUE(context.Draw(GL_TRIANGLES, 0, 3));
    EXPECT_TRUE(Has("Uniform4fv(40,1,0,0,1,3)"));
    EXPECT_EQ(Count("Uniform4fv"), 1);
}

} // namespace
