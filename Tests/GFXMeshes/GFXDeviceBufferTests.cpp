#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include "GFXMeshTestSupport.h"

using namespace Corvane::EngineCore;
using namespace GFXMeshTestSupport;

namespace {

using Calls = std::vector<std::string>;

// The kernel's device brought up on the recording GL table, which answers as Mesa's OpenGL ES
// 1.1 driver does: static buffers are made, dynamic ones are not.
class DeviceBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        ASSERT_TRUE(kernel->GetGFXDevice()->Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0));
        gl.SetDataBase(&dataBase);
        gl.TakeCalls();
    }
    void TearDown() override
    {
        kernel->GetGFXDevice()->Shutdown();
        kernel->Shutdown();
    }

    Kernel* kernel = Kernel::GetInstance();
    GLESRecorder gl;
    u8 dataBase = 0;
};

} // namespace

TEST_F(DeviceBufferTest, StaticVertexBuffersUploadTheLockedRangeOnly)
{
    GFXVertexBuffer* buffer = GFXVertexBuffer::Create(7, GFXVertexBuffer::kUsageStatic, 0, 4);
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(buffer->HasDeviceBuffer());
    EXPECT_EQ(gl.CallsStartingWith("glBufferData"), (Calls{"glBufferData(GL_ARRAY_BUFFER, 32, null, GL_STATIC_DRAW)"}));
    gl.TakeCalls();
    ASSERT_TRUE(buffer->Lock(GFXVertexBuffer::kLockWrite, 1, 2));
    buffer->Unlock();
    const Calls uploads = gl.CallsStartingWith("glBufferSubData");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].substr(0, 36), "glBufferSubData(GL_ARRAY_BUFFER, 8, ");
    gl.TakeCalls();
    ASSERT_TRUE(buffer->Lock(GFXVertexBuffer::kLockRead));
    buffer->Unlock();
    EXPECT_TRUE(gl.CallsStartingWith("glBufferSubData").empty()) << "read locks upload nothing";
    buffer->Release();
    EXPECT_EQ(gl.CallsStartingWith("glDeleteBuffers").size(), 1u);
}

// A buffer its maker fills whole (the ocean's grid) gets no device copy until the fill is done,
// and then one upload of what was written: not a copy of zeroes followed by the real bytes.
TEST_F(DeviceBufferTest, BuffersFilledWholeUploadOnceWhenFinished)
{
    GFXIndexBuffer* indices = nullptr;
    {
        const GFXBuffer::FilledWhole filledWhole;
        indices = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 6);
    }
    ASSERT_NE(indices, nullptr);
    EXPECT_FALSE(indices->HasDeviceBuffer());
    EXPECT_TRUE(gl.CallsStartingWith("glBufferData").empty());
    ASSERT_TRUE(indices->Lock(GFXIndexBuffer::kLockWrite));
    for (u32 i = 0; i < 6; ++i)
        indices->SetIndex(i, 5 - i);
    indices->Unlock();
    EXPECT_TRUE(gl.CallsStartingWith("glBufferSubData").empty());
    indices->FinishWholeFill();
    ASSERT_TRUE(indices->HasDeviceBuffer());
    EXPECT_EQ(gl.CallsStartingWith("glBufferData"),
              (Calls{"glBufferData(GL_ELEMENT_ARRAY_BUFFER, 12, null, GL_STATIC_DRAW)"}));
    EXPECT_EQ(gl.CallsStartingWith("glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, 12").size(), 1u);
    EXPECT_EQ(indices->GetIndex(0), 5u);
    // Buffers made after the scope are zeroed and copied to the device at once, as before.
    GFXIndexBuffer* plain = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 6);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->HasDeviceBuffer());
    EXPECT_EQ(plain->GetIndex(3), 0u);
    indices->Release();
    plain->Release();
}

TEST_F(DeviceBufferTest, DynamicBuffersStayInClientMemory)
{
    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(7, GFXVertexBuffer::kUsageDynamic, 0, 4);
    GFXIndexBuffer* indices = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageDynamic, 0, 6);
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    EXPECT_FALSE(vertices->HasDeviceBuffer());
    EXPECT_FALSE(indices->HasDeviceBuffer());
    EXPECT_TRUE(gl.CallsStartingWith("glGenBuffers").empty());
    // Switching to static makes the device buffer and fills it whole.
    ASSERT_TRUE(indices->SetUsage(GFXIndexBuffer::kUsageStatic));
    EXPECT_TRUE(indices->HasDeviceBuffer());
    const Calls uploads = gl.CallsStartingWith("glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, 12");
    EXPECT_EQ(uploads.size(), 1u);
    vertices->Release();
    indices->Release();
}

// Buffers leave the kernel's registries and the device's lists in any order: each release takes
// its own entry out (the ones moved into freed places included) and deletes its own GL buffer.
TEST_F(DeviceBufferTest, BuffersLeaveTheRegistriesInAnyOrder)
{
    const u32 vertexBase = kernel->GetVertexBufferCount(), indexBase = kernel->GetIndexBufferCount();
    GFXDevice::InternalDatas& lists = kernel->GetGFXDevice()->GetInternals();
    const u32 vertexListBase = lists.aVertexBuffers.GetCount(), indexListBase = lists.aIndexBuffers.GetCount();
    std::vector<GFXVertexBuffer*> vertices;
    std::vector<GFXIndexBuffer*> indices;
    for (u32 i = 0; i < 6; ++i) {
        vertices.push_back(GFXVertexBuffer::Create(7, GFXVertexBuffer::kUsageStatic, 0, i + 1));
        indices.push_back(GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, i + 1));
        ASSERT_TRUE(vertices.back() != nullptr && vertices.back()->HasDeviceBuffer());
        ASSERT_TRUE(indices.back() != nullptr && indices.back()->HasDeviceBuffer());
    }
    // A buffer without data is registered too, and leaves as well.
    vertices.push_back(GFXVertexBuffer::Create(7, GFXVertexBuffer::kUsageStatic, 0, 0));
    ASSERT_NE(vertices.back(), nullptr);
    gl.TakeCalls();
    u32 vertexCount = 7, indexCount = 6;
    EXPECT_EQ(kernel->GetVertexBufferCount(), vertexBase + vertexCount);
    EXPECT_EQ(lists.aIndexBuffers.GetCount(), indexListBase + indexCount);
    for (const u32 i : {0u, 6u, 3u, 5u, 1u, 4u, 2u}) {
        SCOPED_TRACE(i);
        vertices[i]->Release();
        --vertexCount;
        if (i < 6) {
            indices[i]->Release();
            --indexCount;
        }
        EXPECT_EQ(kernel->GetVertexBufferCount(), vertexBase + vertexCount);
        EXPECT_EQ(kernel->GetIndexBufferCount(), indexBase + indexCount);
        // The vertex buffers with data leave in the same steps as the index buffers.
        EXPECT_EQ(lists.aVertexBuffers.GetCount(), vertexListBase + indexCount);
        EXPECT_EQ(lists.aIndexBuffers.GetCount(), indexListBase + indexCount);
        EXPECT_EQ(gl.CallsStartingWith("glDeleteBuffers").size(), i < 6 ? 2u : 0u);
        gl.TakeCalls();
    }
}
