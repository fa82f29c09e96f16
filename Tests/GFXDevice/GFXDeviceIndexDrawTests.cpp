// Indexed draws on the recording GL table: the index type sent for 16- and 32-bit buffers, the
// refusal of 32-bit indices by a driver without them, and the reduced draw that stops at the
// buffer's index limit.
#include "GFXDeviceTestSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

using namespace Corvane::EngineCore;
using namespace GFXDeviceTestSupport;

namespace {

using Calls = std::vector<std::string>;
using IndexDrawTest = RecordedDeviceTest;

} // namespace

// The capability follows the driver's extension list, names matched whole.
TEST(IndexDrawCapability, FollowsTheExtensionList)
{
    const struct {
        const char* extensions;
        u8 expected;
    } cases[] = {
        {"GL_OES_framebuffer_object GL_OES_texture_npot", 0},
        {"GL_OES_element_index_uint", 1},
        {"GL_OES_framebuffer_object GL_OES_element_index_uint GL_OES_texture_npot", 1},
        {"GL_OES_element_index_uint32 GL_OES_element_index", 0},
    };
    for (const auto& c : cases) {
        GLESRecorder gl;
        gl.SetString(GL_EXTENSIONS, c.extensions);
        GFXDevice device;
        ASSERT_TRUE(device.Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0));
        EXPECT_EQ(device.GetCapabilities().bElementIndexUint, c.expected) << c.extensions;
    }
}

// Twelve indices (four triangles) drawn from main memory: the GL index type follows the
// buffer's index size; 32-bit buffers need the capability; a reduced draw (the device's clamp
// byte) draws at most the index limit and never more than the draw count.
TEST_F(IndexDrawTest, IndexTypeCapabilityAndLimit)
{
    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(20, 0, 0, 8);
    ASSERT_NE(vertices, nullptr);
    static const float positions[24] = {};
    Context().aStreams.apStreamData[GFXDeviceContext::kStreamPosition] = positions;
    Context().aStreams.aiStreamStride[GFXDeviceContext::kStreamPosition] = 12;
    device.SetVertexBuffer(vertices);
    vertices->Release();
    device.iPrimitiveType = 0;

    const struct {
        u8 size, capability, clamp;
        u32 drawCount, limit;
        u32 drawn; // 0: nothing drawn
    } cases[] = {
        {2, 0, 0, 12, 12, 12},
        {4, 1, 0, 12, 12, 12},
        {4, 0, 0, 12, 12, 0},
        {4, 0, 1, 12, 6, 0},
        // The limit holds only while the device draws reduced geometry.
        {2, 0, 0, 12, 6, 12},
        {2, 0, 1, 12, 6, 6},
        {4, 1, 1, 12, 6, 6},
        {2, 0, 1, 3, 6, 3},
        {2, 0, 1, 12, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.size) + "-byte, capability " + std::to_string(c.capability) +
                                 ", clamp " + std::to_string(c.clamp) + ", draw " + std::to_string(c.drawCount) +
                                 ", limit " + std::to_string(c.limit);
        GFXIndexBuffer* indices = GFXIndexBuffer::Create(c.size, GFXIndexBuffer::kUsageDynamic, 0, 12);
        ASSERT_NE(indices, nullptr);
        ASSERT_TRUE(indices->Lock(GFXIndexBuffer::kLockWrite));
        for (u32 i = 0; i < 12; ++i)
            indices->SetIndex(i, i % 8);
        indices->Unlock();
        indices->SetDrawIndexCount(c.drawCount);
        indices->SetIndexLimit(c.limit);
        device.SetIndexBuffer(indices);
        indices->Release();
        device.GetCapabilities().bElementIndexUint = c.capability;
        device.bClampIndexCount = c.clamp;
        gl.SetDataBase(indices->GetData());
        gl.TakeCalls();
        log.Take();
        const u32 trianglesBefore = device.GetFrameStatistics().iTriangles;

        EXPECT_EQ(device.DrawPrimitives(), c.drawn != 0) << name;
        const std::string type = c.size == 4 ? "GL_UNSIGNED_INT" : "GL_UNSIGNED_SHORT";
        EXPECT_EQ(gl.CallsStartingWith("glDrawElements"),
                  c.drawn != 0 ? Calls{"glDrawElements(4, " + std::to_string(c.drawn) + ", " + type + ", data+0)"}
                               : Calls{})
            << name;
        EXPECT_EQ(log.Contains("W Bad Index Size"), c.size == 4 && !c.capability) << name;
        EXPECT_EQ(device.GetFrameStatistics().iTriangles - trianglesBefore, c.drawn / 3) << name;
        device.SetIndexBuffer(nullptr);
    }
    device.bClampIndexCount = 0;
}
