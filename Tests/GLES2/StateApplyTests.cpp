// The OpenGL ES 2.0 context steps checked through a recording table: what reaches the driver
// after each change, in order.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// One log for the whole test program, shared by the recording functions that append to it and the
// tests that read it. It outlives a single test, so a test that wants to see just its latest steps
// has to clear it first.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Whatever a recorded call returns: zero of its type.
struct Zero {
    // A templated conversion lets one return type stand in for integers, enums and pointers, since
    // T{} yields 0 or null. Functions returning void do not need it: the table's cast to void
    // simply discards the object.
    template <typename T>
    operator T() const
    {
        return T{};
    }
};

// The tests compare text, so this formatting is part of what they expect. Integers are widened to
// long long, which prints byte-sized types as numbers instead of characters and keeps an all-ones
// unsigned mask as 4294967295. Floats use the stream's default six significant digits, so 128/255
// appears as 0.501961. Pointers print in hex, so an offset of 12 into a bound buffer reads 0xc.
template <typename T>
void Print(std::ostringstream& out, T value)
{
    // The choice has to be made at compile time: reinterpret_cast from a float to an integer type
    // would not compile.
    if constexpr (std::is_pointer_v<T>)
        out << "0x" << std::hex << reinterpret_cast<uintptr_t>(value) << std::dec;
    else if constexpr (std::is_floating_point_v<T>)
        out << value;
    else
        out << static_cast<long long>(value);
}

// Formats a driver call as "Name(a,b)", without spaces, and appends it to Calls(), so the order of
// the log is the order of the calls.
struct Call {
    const char* name;
    template <typename... A>
    Zero operator()(A... arguments) const
    {
        std::ostringstream out;
        out << name << '(';
        // Empty before the first argument. The comma fold runs left to right and sets it to ","
        // after each printed argument, so no trailing comma appears.
        const char* separator = "";
        ((out << separator, Print(out, arguments), separator = ","), ...);
        static_cast<void>(separator);
        out << ')';
        Calls().push_back(out.str());
        return {};
    }
};

// The table is built once, on first use, and is static because Install() receives its address and
// the driver calls go through it long after this function has returned.
const GLES2Functions& RecordingTable()
{
    static const GLES2Functions table = [] {
        GLES2Functions t;
// Parameters and arguments arrive as parenthesised lists, so they can be pasted after the lambda
// introducer and after the Call object. The stringised name becomes the recorded name, which is
// why the log says "Enable" without a prefix.
#define CORVANE_RECORD(result, name, parameters, arguments)                                                   \
    t.name = [] parameters -> result { return static_cast<result>(Call{#name} arguments); };
        CORVANE_GLES2_FUNCTIONS(CORVANE_RECORD)
#undef CORVANE_RECORD
        t.Uniform4fv = [](GLint location, GLsizei count, const GLfloat* v) {
            // Logs the values behind the pointer, since an address would tell a test nothing. Just
            // the first vector is shown even when count is larger: an upload of six vectors reads
            // as count 6 followed by four numbers.
            Call{"Uniform4fv"}(location, count, v[0], v[1], v[2], v[3]);
        };
        return t;
    }();
    return table;
}

class GLES2StateApply : public ::testing::Test {
protected:
    // The table has to be installed and the driver type chosen before Apply(), which already calls
    // the driver. That first Apply() sends the initial state; clearing the log afterwards leaves
    // each test with its own changes alone.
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
        // Driver type and function table are set through static functions and would otherwise
        // carry over into tests that run later in the same process.
        GFXDeviceContext::SetDriverType(0);
        GLES2Functions::Install(nullptr);
    }
    static bool Has(const std::string& call) { return std::find(Calls().begin(), Calls().end(), call) != Calls().end(); }
    // Matches by prefix, unlike Has(), which needs the whole call. A trailing comma matters:
    // "Uniform4fv(54," means location 54 alone, while "Uniform4fv(7" covers 70 to 76 as well.
    static long Count(const std::string& prefix)
    {
        return std::count_if(Calls().begin(), Calls().end(),
                             [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; });
    }
    // A program whose only vertex uniform is the given slot, without samplers.
    void UseProgram(GLuint name, i32 vertexSlot = -1)
    {
        // -1 stands for a uniform the program does not have. The value-initialised record holds
        // zeros, and 0 is a valid location, so the tables must be filled before use.
        std::fill(std::begin(program.aVertexUniforms), std::end(program.aVertexUniforms), -1);
        std::fill(std::begin(program.aFragmentUniforms), std::end(program.aFragmentUniforms), -1);
        std::fill(std::begin(program.aSamplers), std::end(program.aSamplers), -1);
        if (vertexSlot >= 0)
            program.aVertexUniforms[vertexSlot] = 40;
        context.iProgram = name;
        // The context gets pointers into the fixture's record, not copies. Locations assigned
        // later through Locate() therefore take effect without another UseProgram().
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
    // The three blend changes and the stencil change give three calls, because both blend factors
    // travel in one BlendFunc. The numbers are the GL enums: 3042 is GL_BLEND, 768 GL_SRC_COLOR
    // and 517 GL_NOTEQUAL.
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
    // The mask is the sum of the GL buffer bits: 16384 for colour, 1024 for stencil and 256 for
    // depth. Without stencil the same request gives 16640.
    EXPECT_TRUE(Has("Clear(17664)"));  // colour, depth and stencil
    EXPECT_TRUE(Has("ClearStencil(0)"));
    context.Apply();
    EXPECT_TRUE(Has("Enable(2960)"));

    Calls().clear();
    // Changed after the first clear and apply, so the same requests are repeated on a device
    // without stencil bits and must leave out the stencil calls.
    device.GetCapabilities().bStencilBuffer = 0;
    context.Clear(true, true, true, 0xFF000080, true, true, true, true);
    context.SetState(&GFXDeviceContext::State::bStencilEnabled, 0u, GFXDeviceContext::kDirtyStencilEnabled);
    context.Apply();
    EXPECT_TRUE(Has("Clear(16640)"));  // colour and depth only
    // The colour is packed with red in the top byte and alpha in the lowest: 0xFF gives 1, and
    // 0x80 gives 128/255 = 0.501961.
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
    // Without a program the draw reports failure and must not touch the driver at all, not even to
    // send state.
    EXPECT_FALSE(context.Draw(GL_TRIANGLES, 0, 3));
    EXPECT_TRUE(Calls().empty());
    UseProgram(5);
    context.Apply();
    context.Apply();
    EXPECT_TRUE(context.Draw(GL_TRIANGLES, 0, 3));
    EXPECT_EQ(Count("UseProgram"), 1);
    UseProgram(6);
    // No Apply() comes before this draw, so the new program shows that Draw() sends pending state
    // itself. The log was not cleared, which makes the total count two.
    EXPECT_TRUE(context.Draw(GL_TRIANGLES, 0, 3));
    EXPECT_TRUE(Has("UseProgram(6)"));
    EXPECT_EQ(Count("UseProgram"), 2);
}

TEST_F(GLES2StateApply, StreamsShareABindingAndWeightsTakeLocationSix)
{
    UseProgram(5);
    GFXDevice::BufferRecord buffer{7, 1024, 0, kInvalidIndex};
    const u8 client[64] = {};
    GFXDeviceContext::Streams& s = context.aStreams;
    s.apStreamBuffer[GFXDeviceContext::kStreamPosition] = &buffer;
    s.apStreamBuffer[GFXDeviceContext::kStreamNormal] = &buffer;
    s.aiStreamOffset[GFXDeviceContext::kStreamNormal] = 12;
    s.aiStreamStride[GFXDeviceContext::kStreamPosition] = s.aiStreamStride[GFXDeviceContext::kStreamNormal] = 24;
    s.apStreamData[GFXDeviceContext::kStreamTexCoord1] = client;
    s.apStreamData[GFXDeviceContext::kStreamSkin0] = client;
    // The base is expected in the position pointer, 0 + 240 = 0xf0, while the normal pointer stays
    // at its own offset, 12 = 0xc.
    s.iBaseVertexOffset = 240;
    ASSERT_TRUE(context.Draw(GL_TRIANGLES, 0, 3));

    // Buffer 0 has to be bound before the client streams are pointed: with a buffer bound, GL
    // would take their addresses as offsets into it. 34962 is GL_ARRAY_BUFFER and 5126 is
    // GL_FLOAT.
    const std::vector<std::string> expected = {
        "BindBuffer(34962,7)", "VertexAttribPointer(1,3,5126,0,24,0xc)", "EnableVertexAttribArray(1)",
        "BindBuffer(34962,0)"};
    // std::equal walks the full length of expected, so a shorter log would be read past its end;
    // the assertion stops the test first.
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
    // Four components of type 5121, GL_UNSIGNED_BYTE, identify the weights. The comparison ends
    // there because the client address further on differs between runs.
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
    // A name that was not found leaves slot at -1, and UseProgram() would then quietly give no
    // uniform a location.
    ASSERT_GE(slot, 0);
    UseProgram(5, slot);
    context.mWorld.SetTranslation({1.0f, 2.0f, 3.0f});
    ASSERT_TRUE(context.Draw(GL_TRIANGLES, 0, 3));
    // The translation (1, 2, 3) puts 3 in the last place of row two, giving 0,0,1,3. The other
    // matrix rows have location -1 and must not be sent, hence the count of one.
    EXPECT_TRUE(Has("Uniform4fv(40,1,0,0,1,3)"));
    EXPECT_EQ(Count("Uniform4fv"), 1);
}

// Gives the named uniform of the current program a location (vertex table, else fragment table).
void Locate(GFXDevice::LinkedProgram& program, const std::string& name, i32 location)
{
    const char* const* vertex = GFXDevice::GetVertexUniformNames();
    for (u32 i = 0; i < GFXDevice::kVertexUniformSlots; ++i)
        if (name == vertex[i]) {
            program.aVertexUniforms[i] = location;
            return;
        }
    const char* const* fragment = GFXDevice::GetFragmentUniformNames();
    for (u32 i = 0; i < GFXDevice::kFragmentUniformSlots; ++i)
        if (name == fragment[i]) {
            program.aFragmentUniforms[i] = location;
            return;
        }
    // FAIL() returns from this helper only. The calling test is marked as failed but carries on.
    FAIL() << name;
}

// Texture-generation planes and texture matrices by stage, then the lights in view space: a
// directional light along +z has no half vector, colours are scaled by the diffuse colour, and
// point lights take the numbers after the directional ones.
TEST_F(GLES2StateApply, TextureMatricesAndLightsReachTheirUniforms)
{
    UseProgram(5);
    for (const auto& [name, location] : std::vector<std::pair<std::string, i32>>{
             {"uVPTexGen1Row0", 50}, {"uVPTexGen1Row3", 53}, {"uVPTexGen0Row0", 54}, {"uVPTexMod2Row0", 60},
             {"uVPTexMod2Row1", 61}, {"uVPLight0Dir", 70}, {"uVPLight0Half", 71}, {"uVPLight0Color", 72},
             {"uVPLight1Dir", 73}, {"uVPLight1Half", 74}, {"uVPLight2Pos", 75}, {"uVPLight2Color", 76}})
        Locate(program, name, location);
    GFXDeviceContext::Stage& generated = context.aStages[1];
    generated.iTexCoordSource = 35;
    // Numbering the elements 0 to 15 shows which four reach a row: row 0 takes 0 to 3 and row 3
    // takes 12 to 15.
    for (u32 i = 0; i < 16; ++i)
        generated.mTexGenPlanes[i] = static_cast<f32>(i);
    context.aStages[0].iTexCoordSource = GFXDeviceContext::kTexCoordVertex;
    GFXDeviceContext::Stage& moved = context.aStages[2];
    moved.bTextureMatrix = 1;
    moved.mTextureMatrix.SetIdentity();
    moved.mTextureMatrix.SetTranslation({0.25f, 0.5f, 0.0f});
    ASSERT_TRUE(context.Draw(GL_TRIANGLES, 0, 3));
    EXPECT_TRUE(Has("Uniform4fv(50,1,0,1,2,3)"));
    EXPECT_TRUE(Has("Uniform4fv(53,1,12,13,14,15)"));
    EXPECT_EQ(Count("Uniform4fv(54,"), 0);  // stage 0 reads its coordinates from the vertices
    EXPECT_TRUE(Has("Uniform4fv(60,1,1,0,0,0.25)"));
    EXPECT_TRUE(Has("Uniform4fv(61,1,0,1,0,0.5)"));
    EXPECT_EQ(Count("Uniform4fv(7"), 0);  // lighting is off

    Calls().clear();
    context.desired.bLightingEnabled = 1;
    // Red, green and blue are each 0x7F, or 127/255 = 0.498039, the factor expected in the light
    // colours below.
    context.desired.iDiffuse = 0x7F7F7FFF;
    // The view turns x into -y: a light along +x points along -y in view space.
    const f32 turn[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (u32 i = 0; i < 16; ++i)
        context.mView.m[i] = turn[i];
    context.aDirLights.Add({0xFFFFFFFF, 0.0f, 0.0f, 2.0f});
    context.aDirLights.Add({0xFF000000, 3.0f, 0.0f, 0.0f});
    context.aPntLights.Add({0x00FF00FF, 1.0f, 0.0f, 0.0f, 0.125f});
    ASSERT_TRUE(context.Draw(GL_TRIANGLES, 0, 3));
    // The direction (0, 0, 2) is normalised and negated to point towards the light. Negating zero
    // gives -0, which the stream prints with its sign, so the sign belongs to the expected text.
    EXPECT_TRUE(Has("Uniform4fv(70,1,-0,-0,-1,0)"));
    EXPECT_TRUE(Has("Uniform4fv(71,1,0,0,0,0)"));
    EXPECT_TRUE(Has("Uniform4fv(72,1,0.498039,0.498039,0.498039,0)"));
    // (3, 0, 0) turns into (0, -3, 0) in view space, then becomes (0, 1, 0) once normalised and
    // negated. Adding the +z axis and normalising gives the half vector (0, 0.707107, 0.707107).
    EXPECT_TRUE(Has("Uniform4fv(73,1,-0,1,-0,0)"));
    EXPECT_TRUE(Has("Uniform4fv(74,1,-0,0.707107,0.707107,0)"));
    // Two directional lights occupy numbers 0 and 1, so the point light is number 2. Its position
    // is turned by the view but not negated, and its last field goes into w.
    EXPECT_TRUE(Has("Uniform4fv(75,1,0,-1,0,0.125)"));
    EXPECT_TRUE(Has("Uniform4fv(76,1,0,0.498039,0,0.125)"));
}

// Constant registers go to the uniforms of their slot ids, only when written for this draw: the
// skinning palette as one array sized by the ids in use, the alpha-test reference into the
// alpha parameters; ids without a uniform of their own are not sent.
TEST_F(GLES2StateApply, ConstantsServeOneDraw)
{
    UseProgram(5);
    for (const auto& [name, location] : std::vector<std::pair<std::string, i32>>{
             {"uVPCustom0", 80}, {"uVPHeightFogParams", 81}, {"uVPSkinMatrices", 82}, {"uVPEmissive", 83},
             {"uFPAlphaParams", 90}, {"uFPSpecular", 91}})
        Locate(program, name, location);
    // Writes a register together with the bookkeeping a draw relies on: the slot id, the ranges of
    // ids and registers, and a dirty bit. Ranges are half-open and a negative minimum means empty.
    // Register 36, for example, sets bit 4 of word 1.
    auto writeVertex = [&](u32 reg, u8 id, f32 value) {
        for (f32& v : context.aConstants[reg])
            v = value;
        context.aConstantSlots[reg] = id;
        context.iConstantSlotMin = context.iConstantSlotMin < 0 || id < context.iConstantSlotMin ? id : context.iConstantSlotMin;
        context.iConstantSlotEnd = std::max(context.iConstantSlotEnd, i32(id) + 1);
        context.iConstantMin = context.iConstantMin < 0 || i32(reg) < context.iConstantMin ? i32(reg) : context.iConstantMin;
        context.iConstantEnd = std::max(context.iConstantEnd, i32(reg) + 1);
        context.aConstantDirtyBits[reg / 32] |= 1u << (reg % 32);
    };
    // The fragment side has its own registers, ids and dirty bits, but this bookkeeping keeps no
    // range of slot ids.
    auto writeFragment = [&](u32 reg, u8 id, f32 value) {
        for (f32& v : context.aConstants2[reg])
            v = value;
        context.aConstantSlots2[reg] = id;
        context.iConstant2Min = context.iConstant2Min < 0 || i32(reg) < context.iConstant2Min ? i32(reg) : context.iConstant2Min;
        context.iConstant2End = std::max(context.iConstant2End, i32(reg) + 1);
        context.aConstant2DirtyBits[reg / 32] |= 1u << (reg % 32);
    };
    writeVertex(64, 64, 1.0f);
    writeVertex(36, 36, 2.0f);
    writeVertex(37, 37, 9.0f);  // the emissive colour is a uniform of its own, not a constant
    // Ids 72 to 77 hold 3 to 8. They must arrive as one upload of count 6 whose first vector is
    // all 3.
    for (u32 i = 0; i < 6; ++i)
        writeVertex(72 + i, static_cast<u8>(72 + i), 3.0f + static_cast<f32>(i));
    writeFragment(0, 2, 0.0f);
    writeFragment(3, 3, 4.0f);
    context.desired.fAlphaRef = 0.5f;
    ASSERT_TRUE(context.Draw(GL_TRIANGLES, 0, 3));
    EXPECT_TRUE(Has("Uniform4fv(80,1,1,1,1,1)"));
    EXPECT_TRUE(Has("Uniform4fv(81,1,2,2,2,2)"));
    EXPECT_TRUE(Has("Uniform4fv(82,6,3,3,3,3)"));
    EXPECT_EQ(Count("Uniform4fv(82,"), 1);
    EXPECT_EQ(Count("Uniform4fv(83,1,9"), 0);
    // The register was written with zeros, so the 0.5 in x can come only from fAlphaRef.
    EXPECT_TRUE(Has("Uniform4fv(90,1,0.5,0,0,0)"));
    EXPECT_TRUE(Has("Uniform4fv(91,1,4,4,4,4)"));
    EXPECT_EQ(context.iConstantEnd, 0);
    EXPECT_EQ(context.iConstantSlotEnd, 0);
    // The draw leaves used registers filled with NaN. NaN compares unequal even to itself, so an
    // equality check could not detect it.
    EXPECT_TRUE(std::isnan(context.aConstants[64][0]));
    EXPECT_TRUE(std::isnan(context.aConstants2[3][0]));

    // The next draw sends no vertex constant again; the alpha reference still follows the state.
    Calls().clear();
    context.desired.fAlphaRef = 0.25f;
    ASSERT_TRUE(context.Draw(GL_TRIANGLES, 0, 3));
    for (const char* uniform : {"Uniform4fv(80,", "Uniform4fv(81,", "Uniform4fv(82,", "Uniform4fv(91,"})
        EXPECT_EQ(Count(uniform), 0) << uniform;
    EXPECT_EQ(Count("Uniform4fv(90,1,0.25,"), 1);
}

} // namespace
