// Device objects on the recording GL table: textures in every format, buffers, renderbuffers,
// framebuffers of both off-screen levels, and the draw of the current geometry.
#include "GFXDeviceTestSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <algorithm>

using namespace Corvane::EngineCore;
using namespace GFXDeviceTestSupport;

namespace {

using Calls = std::vector<std::string>;
using DeviceObjectTest = RecordedDeviceTest;

// Runs the device against a GL table that records each call as text, so the tests can compare
// exact calls, their order and their absence. TakeCalls empties the record, while
// CallsStartingWith only filters it; a test that counts calls must first drop the older ones.
// SetDataBase fixes the address from which pointers are printed, as in data+32768. The tests steer
// the device by editing its capabilities in place and by setting what GL will answer, then look at
// the device's own lists to see that refused or destroyed objects are gone. Pixel contents are
// filler, since only addresses and sizes are compared.
std::vector<u8> Pixels(u32 size) { return std::vector<u8>(size, 0x5A); }

} // namespace

// Each format's upload call, and what it needs of the device.
TEST_F(DeviceObjectTest, TexturesUploadByFormat)
{
    // The stored format and the source format need not be equal: 4 with source 3 uploads as RGBA,
    // while 1 with 3 is refused. At 4 x 4 the block formats take one block, 8 bytes for DXT1 and
    // 16 for DXT5, but PVRTC 4-bit takes 32, because its sizes count as at least 8 x 8. Refused
    // rows have no upload text.
    struct Case {
        u32 format, source;
        bool accepted;
        const char* upload;
    } cases[] = {
        {1, 1, true, "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, data+0)"},
        {4, 3, true, "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, data+0)"},
        {6, 5, true, "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, data+0)"},
        {11, 11, true, "glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 8, data+0)"},
        {13, 13, true, "glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 4, 0, 16, data+0)"},
        {19, 19, true, "glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 4, 4, 0, 32, data+0)"},
        {22, 22, true, "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, data+0)"},
        {23, 23, true, "glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_ETC1_RGB8_OES, 4, 4, 0, 8, data+0)"},
        {27, 27, true, "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, data+0)"},
        {30, 30, true, "glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, 4, 4, 0, 16, data+0)"},
        {31, 31, true, "glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, 4, 4, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, data+0)"},
        {33, 33, true, "glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 4, 4, 0, GL_ALPHA, GL_UNSIGNED_BYTE, data+0)"},
        {7, 7, false, nullptr},
        {34, 34, false, nullptr},
        {1, 3, false, nullptr},
        {3, 5, false, nullptr},
    };
    const std::vector<u8> pixels = Pixels(4096);
    gl.SetDataBase(pixels.data());
    for (const Case& c : cases) {
        // Drops the calls of the case before, its glDeleteTextures included, so that the counts
        // below belong to this case alone.
        gl.TakeCalls();
        u32 name = 0;
        EXPECT_EQ(device.CreateTexture(&name, c.format, 4, 4, 1, 2, 0, pixels.data(), 4096, c.source), c.accepted)
            << c.format;
        if (!c.accepted) {
            // Nothing is left behind.
            EXPECT_EQ(name, 0u);
            // The refusal comes after a GL name was generated, so exactly one delete must give
            // that name back.
            EXPECT_EQ(gl.CallsStartingWith("glDeleteTextures").size(), 1u) << c.format;
            EXPECT_EQ(device.internal.aTextures.GetCount(), 0u);
            continue;
        }
        const Calls calls = gl.TakeCalls();
        // The name, the texture unit, the bind, the upload and four parameters. This must be an
        // ASSERT, since the lines below index up to call 7.
        ASSERT_EQ(calls.size(), 8u) << c.format;
        EXPECT_EQ(calls[1], "glActiveTexture(GL_TEXTURE0)");
        EXPECT_EQ(calls[2], "glBindTexture(GL_TEXTURE_2D, " + std::to_string(name) + ")");
        EXPECT_EQ(calls[3], c.upload);
        // With a single level the filter follows the upload; only a mipmap chain needs it set
        // beforehand.
        EXPECT_EQ(calls[4], "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)");
        EXPECT_EQ(calls[7], "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)");
        device.DestroyTexture(&name);
        EXPECT_EQ(name, 0u);
    }
}

TEST_F(DeviceObjectTest, MipmapLevelsWalkTheDataAndStopWhereItEnds)
{
    // 256 x 256 PVRTC 4-bit: 32768 + 8192 + 2048 + 512 + 128 + 32 + 32 + 32 + 32 bytes.
    const std::vector<u8> pixels = Pixels(43776);
    gl.SetDataBase(pixels.data());
    u32 name = 0;
    // Nine levels take 256 down to 1. Each side counts as at least 8, so the levels from 8 x 8
    // down all cost 8 * 8 / 2 = 32 bytes.
    ASSERT_TRUE(device.CreateTexture(&name, 21, 256, 256, 9, 0, 0, pixels.data(), 43776, 21));
    Calls uploads = gl.CallsStartingWith("glCompressedTexImage2D");
    ASSERT_EQ(uploads.size(), 9u);
    EXPECT_EQ(uploads[1], "glCompressedTexImage2D(GL_TEXTURE_2D, 1, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 128, 128, 0, 8192, data+32768)");
    // The last level starts at 43776 - 32 = 43744, which shows that every level before it moved
    // the data on by its own size.
    EXPECT_EQ(uploads[8], "glCompressedTexImage2D(GL_TEXTURE_2D, 8, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 1, 1, 0, 32, data+43744)");
    // Comparing the whole filtered list also proves that the filter is set only once for the
    // chain.
    EXPECT_EQ(gl.CallsStartingWith("glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER"),
              Calls{"glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST)"});
    // The mip filter comes before level 0, so that the driver makes room for the chain at once
    // rather than keeping a copy of level 0 beside it.
    const Calls made = gl.TakeCalls();
    const auto filter = std::find(made.begin(), made.end(),
                                  "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST)");
    const auto level0 = std::find_if(made.begin(), made.end(),
                                     [](const std::string& call) { return call.starts_with("glCompressedTexImage2D"); });
    // Both searches are known to succeed, as the checks above found the two calls in the same
    // record.
    EXPECT_LT(filter - made.begin(), level0 - made.begin());

    // One byte short: the last level is refused and the texture destroyed.
    gl.TakeCalls();
    u32 shortName = 0;
    EXPECT_FALSE(device.CreateTexture(&shortName, 21, 256, 256, 9, 0, 0, pixels.data(), 43775, 21));
    // The first eight levels end at byte 43744, leaving 31 bytes where the ninth needs 32. The
    // eight uploads have already happened, hence the delete that follows.
    EXPECT_EQ(gl.CallsStartingWith("glCompressedTexImage2D").size(), 8u);
    EXPECT_EQ(gl.CallsStartingWith("glDeleteTextures").size(), 1u);
    EXPECT_EQ(shortName, 0u);
    device.DestroyTexture(&name);
}

// The device lists its live textures in no order: a name leaving takes the last one into its
// slot, which must still leave by its own name later.
TEST_F(DeviceObjectTest, TheLiveTextureListHoldsEachLiveNameOnce)
{
    const std::vector<u8> pixels = Pixels(64);
    u32 names[4] = {};
    for (u32& name : names)
        ASSERT_TRUE(device.CreateTexture(&name, 3, 2, 2, 1, 0, 0, pixels.data(), 64, 3));
    // The list is copied and sorted because its order is not part of the contract; the expected
    // names are sorted in the same way.
    const auto live = [this] {
        std::vector<u32> list(device.internal.aTextures.GetItems(),
                              device.internal.aTextures.GetItems() + device.internal.aTextures.GetCount());
        std::sort(list.begin(), list.end());
        return list;
    };
    // The first leaves (the last takes its slot), then the moved one, then a name already gone.
    u32 gone = names[0];
    // The name was copied to gone first, because destroying a texture sets the caller's variable
    // to zero.
    device.DestroyTexture(&names[0]);
    device.DestroyTexture(&names[3]);
    // This name is no longer in the list, so nothing may leave in its place: with names 1 to 4 the
    // list must still hold 2 and 3.
    device.DestroyTexture(&gone);
    std::vector<u32> expected{names[1], names[2]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(live(), expected);
    device.DestroyTexture(&names[2]);
    device.DestroyTexture(&names[1]);
    EXPECT_EQ(device.internal.aTextures.GetCount(), 0u);
}

TEST_F(DeviceObjectTest, TextureSizesNeedTheDeviceSupport)
{
    const std::vector<u8> pixels = Pixels(100 * 64 * 4);
    u32 name = 0;
    // 100 is not a power of two, so the same call is refused with this capability off and accepted
    // with it on.
    device.GetCapabilities().bNPOT = 0;
    EXPECT_FALSE(device.CreateTexture(&name, 3, 100, 64, 7, 0, 0, pixels.data(), 25600, 3));
    device.GetCapabilities().bNPOT = 1;
    gl.TakeCalls();
    ASSERT_TRUE(device.CreateTexture(&name, 3, 100, 64, 7, 0, 0, pixels.data(), 25600, 3));
    // Seven levels were asked for, but the 25600 bytes are just 100 * 64 * 4, level 0 alone. The
    // call succeeds with one upload, so this size gets no mipmap chain, whose next level would
    // have run out of data.
    EXPECT_EQ(gl.CallsStartingWith("glTexImage2D").size(), 1u);
    device.DestroyTexture(&name);
    // One size beyond what the device takes and, below, one with a zero side. Neither passes data,
    // so the size alone decides.
    EXPECT_FALSE(device.CreateTexture(&name, 3, 16384, 1, 1, 0, 0, nullptr, 0, 3));
    EXPECT_FALSE(device.CreateTexture(&name, 3, 0, 4, 1, 0, 0, nullptr, 0, 3));
    // Depth textures need the extension (Mesa's OpenGL ES 1.1 has none) and upload no pixels.
    EXPECT_FALSE(device.CreateTexture(&name, 15, 4, 4, 1, 2, 0, nullptr, 0, 15));
    device.GetCapabilities().bDepthTexture = 1;
    gl.TakeCalls();
    // A pixel pointer is passed on purpose with size 0: the recorded upload must still show null.
    ASSERT_TRUE(device.CreateTexture(&name, 17, 4, 4, 1, 2, 0, pixels.data(), 0, 17));
    EXPECT_EQ(gl.CallsStartingWith("glTexImage2D"),
              Calls{"glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL_OES, 4, 4, 0, GL_DEPTH_STENCIL_OES, "
                    "GL_UNSIGNED_INT_24_8_OES, null)"});
    // Names run out: nothing is made.
    gl.SetNamesExhausted(true);
    EXPECT_FALSE(device.CreateTexture(&name, 3, 4, 4, 1, 0, 0, pixels.data(), 64, 3));
}

TEST_F(DeviceObjectTest, TextureUpdatesTakeTheirFormatsOnly)
{
    const u8 pixels[16] = {};
    gl.SetDataBase(pixels);
    // Level -1 reaches GL as level 0. Texture 4 was never created through the device, so an update
    // does not depend on the list of live textures.
    EXPECT_TRUE(device.UpdateTexture(4, -1, 1, 2, 2, 2, pixels, 5));
    EXPECT_EQ(gl.TakeCalls(), (Calls{"glActiveTexture(GL_TEXTURE0)", "glBindTexture(GL_TEXTURE_2D, 4)",
                                     "glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 2, 2, 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE, data+0)"}));
    // Source format 22 is good for creating a texture but not for updating one. Texture 0 is
    // refused as well, and neither call may get as far as binding.
    EXPECT_FALSE(device.UpdateTexture(4, 0, 0, 0, 2, 2, pixels, 22));
    EXPECT_FALSE(device.UpdateTexture(0, 0, 0, 0, 2, 2, pixels, 3));
    EXPECT_TRUE(gl.TakeCalls().empty());
}

TEST_F(DeviceObjectTest, BuffersAreCreatedUpdatedAndDestroyed)
{
    void* handle = nullptr;
    // Mesa is neither of the two vendors whose drivers take dynamic buffers.
    EXPECT_FALSE(device.CreateVertexBuffer(&handle, 256, 1, 32, 0, 0));
    ASSERT_TRUE(device.CreateVertexBuffer(&handle, 256, 0, 32, 0, 0));
    const u8 data[64] = {};
    gl.SetDataBase(data);
    // The last argument makes the update give the whole buffer new, empty storage before the 64
    // bytes go in, so the driver need not wait for draws still using the old storage. It shows as
    // the second glBufferData in the list below.
    EXPECT_TRUE(device.UpdateVertexBuffer(handle, 64, 64, data, true));
    // Past the end of the buffer: refused before anything reaches GL.
    EXPECT_FALSE(device.UpdateVertexBuffer(handle, 240, 32, data, false));
    // Missing data is refused like a range past the end, where 240 + 32 = 272 exceeds the 256
    // bytes.
    EXPECT_FALSE(device.UpdateVertexBuffer(handle, 0, 4, nullptr, false));
    EXPECT_EQ(device.internal.aVertexBuffers.GetCount(), 1u);
    device.DestroyVertexBuffer(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(device.internal.aVertexBuffers.GetCount(), 0u);
    // Only the accepted create, update and destroy appear here; the refused calls left no trace.
    // Create and update each end by binding buffer 0, so no later call works on this buffer by
    // accident.
    EXPECT_EQ(gl.TakeCalls(),
              (Calls{"glGenBuffers(1, -> 1)", "glBindBuffer(GL_ARRAY_BUFFER, 1)",
                     "glBufferData(GL_ARRAY_BUFFER, 256, null, GL_STATIC_DRAW)", "glBindBuffer(GL_ARRAY_BUFFER, 0)",
                     "glBindBuffer(GL_ARRAY_BUFFER, 1)", "glBufferData(GL_ARRAY_BUFFER, 256, null, GL_STATIC_DRAW)",
                     "glBufferSubData(GL_ARRAY_BUFFER, 64, 64, data+0)", "glBindBuffer(GL_ARRAY_BUFFER, 0)",
                     "glDeleteBuffers(1, 1)"}));

    // With the capability on, the same argument 1 that was refused above is accepted and becomes
    // GL_DYNAMIC_DRAW.
    device.GetCapabilities().bDynamicBuffers = 1;
    ASSERT_TRUE(device.CreateIndexBuffer(&handle, 128, 1, 2, 0));
    EXPECT_EQ(gl.CallsStartingWith("glBufferData"),
              Calls{"glBufferData(GL_ELEMENT_ARRAY_BUFFER, 128, null, GL_DYNAMIC_DRAW)"});
    device.DestroyIndexBuffer(&handle);
    EXPECT_EQ(device.internal.aIndexBuffers.GetCount(), 0u);
}

TEST_F(DeviceObjectTest, RenderbuffersNeedFramebufferObjects)
{
    u32 name = 0;
    ASSERT_TRUE(device.CreateRenderbuffer(&name, 15, 64, 32, 0));
    u32 other = 0;
    ASSERT_TRUE(device.CreateRenderbuffer(&other, 14, 64, 32, 0));
    // Format 15 gives 24 bits of depth and 14 gives 16, in the order the two were created.
    EXPECT_EQ(gl.CallsStartingWith("glRenderbufferStorageOES"),
              (Calls{"glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT24_OES, 64, 32)",
                     "glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, 64, 32)"}));
    device.DestroyRenderbuffer(&name);
    EXPECT_EQ(name, 0u);
    // The second renderbuffer is still listed: destroying one leaves the others alone.
    EXPECT_EQ(device.internal.aRenderbuffers.GetCount(), 1u);
    device.GetCapabilities().bFramebufferObjects = 0;
    EXPECT_FALSE(device.CreateRenderbuffer(&name, 15, 64, 32, 0));
}

TEST_F(DeviceObjectTest, FramebufferStatusesAreNamedInTheWarning)
{
    // Statuses come from the recording table, not from real attachments. The last one matches no
    // known status and must fall through to the message that prints the value as eight hex digits.
    struct Case {
        GLenum status;
        const char* warning;
    } cases[] = {
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES, "W GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_OES, "W GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"},
        {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_OES, "W GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS"},
        {0x8CDB, "W GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER"},
        {GL_FRAMEBUFFER_UNSUPPORTED_OES, "W GL_FRAMEBUFFER_UNSUPPORTED"},
        {0x8D56, "W GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE"},
        {0x1234, "W GL_FRAMEBUFFER_UNKNOWN_ERROR(0x00001234)"},
    };
    const GFXDevice::Attachment color{11, 2, 0, 64, 64}, depth{12, 3, 0, 64, 64};
    for (const Case& c : cases) {
        gl.SetFramebufferStatus(c.status);
        // Starts at a value other than 0, so the check below proves that the failing call itself
        // cleared it.
        u64 name = 9;
        EXPECT_FALSE(device.CreateFramebuffer(&color, &depth, nullptr, &name));
        EXPECT_EQ(name, 0u);
        // Take also empties the log, so each status must produce exactly one line of its own.
        EXPECT_EQ(log.Take(), std::vector<std::string>{c.warning});
        // The incomplete framebuffer is deleted as the very last call. The name differs from case
        // to case, so only the start of the text is compared.
        EXPECT_EQ(gl.GetCalls().back().rfind("glDeleteFramebuffersOES(1, ", 0), 0u);
    }
    EXPECT_EQ(device.internal.oFramebuffers.GetCount(), 0u);
}

TEST_F(DeviceObjectTest, FramebuffersAttachTheirObjectsAndRestoreTheBinding)
{
    // The object names are invented, since the recording table does not ask whether they exist.
    // Kind 2 is attached as a texture and kind 3 as a renderbuffer.
    const GFXDevice::Attachment color{11, 2, 0, 64, 32}, renderbuffer{12, 3, 0, 64, 32}, depthTexture{13, 2, 0, 64, 32};
    // GL will report framebuffer 5 as bound, so the last bind in the list must go back to 5 and
    // not simply to 0.
    gl.SetIntegers(GL_FRAMEBUFFER_BINDING_OES, {5});
    u64 name = 0;
    ASSERT_TRUE(device.CreateFramebuffer(&color, &renderbuffer, this, &name));
    EXPECT_EQ(gl.TakeCalls(),
              (Calls{"glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES)", "glGenFramebuffersOES(1, -> 1)",
                     "glBindFramebufferOES(GL_FRAMEBUFFER_OES, 1)",
                     "glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 11, 0)",
                     "glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 12)",
                     "glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES)", "glBindFramebufferOES(GL_FRAMEBUFFER_OES, 5)"}));
    EXPECT_EQ(name, 1u);
    // Refusals: missing objects and wrong kinds make no framebuffer at all.
    u64 refused = 0;
    // This level needs a texture for colour and also a depth attachment. Both refusals happen
    // before a name is generated, which is why the record stays empty.
    EXPECT_FALSE(device.CreateFramebuffer(&renderbuffer, &renderbuffer, nullptr, &refused));
    EXPECT_FALSE(device.CreateFramebuffer(&color, nullptr, nullptr, &refused));
    EXPECT_TRUE(gl.TakeCalls().empty());
    // Nested level: a depth texture alone is enough; a renderbuffer alone is refused.
    u64 nested = 0;
    ASSERT_TRUE(device.CreateNestedFramebuffer(nullptr, &depthTexture, nullptr, &nested));
    EXPECT_EQ(gl.CallsStartingWith("glFramebufferTexture2DOES"),
              Calls{"glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_TEXTURE_2D, 13, 0)"});
    gl.TakeCalls();
    EXPECT_FALSE(device.CreateNestedFramebuffer(nullptr, &renderbuffer, nullptr, &refused));
    // Here the refusal comes after generation: names 1 and 2 went to the framebuffers above, and 3
    // is made and deleted again.
    EXPECT_EQ(gl.GetCalls().back(), "glDeleteFramebuffersOES(1, 3)");
    EXPECT_EQ(device.internal.oNestedFramebuffers.GetCount(), 1u);

    device.DestroyFramebuffer(&name);
    device.DestroyNestedFramebuffer(&nested);
    EXPECT_EQ(name, 0u);
    EXPECT_EQ(device.internal.oFramebuffers.GetCount(), 0u);
    EXPECT_EQ(device.internal.oNestedFramebuffers.GetCount(), 0u);
}

// The render-target level and the nested level of off-screen drawing.
TEST_F(DeviceObjectTest, OffscreenLevelsBindSaveAndRestore)
{
    const GFXDevice::Attachment color{11, 2, 0, 128, 64}, depth{12, 3, 0, 128, 64}, small{13, 2, 0, 32, 16};
    u64 target = 0, nested = 0;
    ASSERT_TRUE(device.CreateFramebuffer(&color, &depth, nullptr, &target));
    ASSERT_TRUE(device.CreateNestedFramebuffer(nullptr, &small, nullptr, &nested));
    // What GL reports as bound when a level begins is what that level binds again when it ends, so
    // the test sets this answer before each begin.
    gl.SetIntegers(GL_FRAMEBUFFER_BINDING_OES, {0});
    // Neither 0 nor a name the device never made can begin the level.
    EXPECT_FALSE(device.BeginOffscreen(0));
    EXPECT_FALSE(device.BeginOffscreen(target + 100));
    ASSERT_TRUE(device.BeginOffscreen(target));
    // The size comes from the framebuffer's attachments, and the context's wanted viewport follows
    // it.
    EXPECT_EQ(device.iTargetWidth, 128u);
    EXPECT_EQ(Context().desired.iViewportWidth, 128);

    // A nested framebuffer inside it restores the render-target level's binding when it ends.
    gl.SetIntegers(GL_FRAMEBUFFER_BINDING_OES, {static_cast<GLint>(target)});
    gl.TakeCalls();
    ASSERT_TRUE(device.BeginNestedOffscreen(nested));
    EXPECT_EQ(device.iTargetWidth, 32u);
    EXPECT_EQ(Context().desired.iViewportHeight, 16);
    // While it is bound the render-target level cannot begin, and nothing is bound.
    const size_t before = gl.CallsStartingWith("glBindFramebufferOES").size();
    EXPECT_FALSE(device.BeginOffscreen(target));
    EXPECT_EQ(gl.CallsStartingWith("glBindFramebufferOES").size(), before);
    ASSERT_TRUE(device.EndNestedOffscreen(0));
    // Exactly two binds, into the nested framebuffer and back to the outer one; the refused begin
    // between them added none.
    EXPECT_EQ(gl.CallsStartingWith("glBindFramebufferOES"),
              (Calls{"glBindFramebufferOES(GL_FRAMEBUFFER_OES, " + std::to_string(nested) + ")",
                     "glBindFramebufferOES(GL_FRAMEBUFFER_OES, " + std::to_string(target) + ")"}));
    EXPECT_EQ(device.iTargetWidth, 128u);
    ASSERT_TRUE(device.EndOffscreen(0));
    EXPECT_EQ(gl.GetCalls().back(), "glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0)");
    // Ending the outer level brings back the main target's 320 x 480 and its viewport along with
    // the binding.
    EXPECT_EQ(device.iTargetWidth, 320u);
    EXPECT_EQ(Context().desired.iViewportHeight, 480);
    EXPECT_EQ(device.internal.iCurrentFramebuffer, 0u);
    device.DestroyFramebuffer(&target);
    device.DestroyNestedFramebuffer(&nested);
}

TEST_F(DeviceObjectTest, DrawPrimitivesRefusesWhatItCannotDraw)
{
    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(20, 0, 0, 10);
    ASSERT_NE(vertices, nullptr);
    // Ten vertices of three floats, matching the stride of 12 bytes and the count of 10 that the
    // draw passes to GL.
    static const float positions[30] = {};
    Context().aStreams.apStreamData[GFXDeviceContext::kStreamPosition] = positions;
    Context().aStreams.aiStreamStride[GFXDeviceContext::kStreamPosition] = 12;
    EXPECT_FALSE(device.DrawPrimitives()) << "no geometry";
    device.SetVertexBuffer(vertices);
    // The device holds its own reference since SetVertexBuffer, so the buffer stays usable after
    // this one is given up.
    vertices->Release();

    device.iPrimitiveType = 1;
    EXPECT_TRUE(device.DrawPrimitives());
    // Primitive type 1 reaches GL as mode 5, GL_TRIANGLE_STRIP.
    EXPECT_EQ(gl.CallsStartingWith("glDrawArrays"), Calls{"glDrawArrays(5, 0, 10)"});
    EXPECT_EQ(device.GetFrameStatistics().iTriangles, 3u);
    EXPECT_EQ(device.GetFrameStatistics().iVertices, 10u);

    device.iPrimitiveType = 7;
    EXPECT_FALSE(device.DrawPrimitives());
    EXPECT_TRUE(log.Contains("W Unknown Primitive Type"));

    GFXIndexBuffer* indices = GFXIndexBuffer::Create(4, 0, 0, 6);
    ASSERT_NE(indices, nullptr);
    device.SetIndexBuffer(indices);
    indices->Release();
    // Back to a known primitive type, so that the four-byte index size is the only reason left for
    // a refusal.
    device.iPrimitiveType = 0;
    gl.TakeCalls();
    EXPECT_FALSE(device.DrawPrimitives());
    EXPECT_TRUE(log.Contains("W Bad Index Size"));
    // The short prefix covers both glDrawArrays and glDrawElements.
    EXPECT_TRUE(gl.CallsStartingWith("glDraw").empty());
    // Of the four attempts only the accepted one counts; refused draws leave the statistics alone.
    EXPECT_EQ(device.GetFrameStatistics().iDrawCalls, 1u);

    // The present moves the counters to the last frame.
    device.Present();
    EXPECT_EQ(device.GetLastFrameStatistics().iDrawCalls, 1u);
    EXPECT_EQ(device.GetFrameStatistics().iDrawCalls, 0u);
}

TEST_F(DeviceObjectTest, ScenesClearToTheClearColourAndOpenOnce)
{
    device.inputs.iClearColor = 0xFF0000FF;
    EXPECT_TRUE(device.BeginScene(true, true, false));
    // 0x4100 is the colour bit 0x4000 with the depth bit 0x100. The third argument was false, so
    // the stencil bit 0x400 is absent although its clear value is still set.
    EXPECT_EQ(gl.CallsStartingWith("glClear"),
              (Calls{"glClearColor(1, 0, 0, 1)", "glClearDepthf(1)", "glClearStencil(0)", "glClear(0x4100)"}));
    EXPECT_EQ(gl.CallsStartingWith("glViewport").front(), "glViewport(0, 0, 320, 480)");
    // Refused because a scene is already open. After EndScene the same call succeeds, and with all
    // three flags false it clears nothing.
    EXPECT_FALSE(device.BeginScene(false, false, false));
    EXPECT_TRUE(device.EndScene());
    gl.TakeCalls();
    EXPECT_TRUE(device.BeginScene(false, false, false));
    EXPECT_TRUE(gl.CallsStartingWith("glClear").empty());
    EXPECT_TRUE(device.EndScene());
    EXPECT_FALSE(device.EndScene());
}

TEST_F(DeviceObjectTest, ReadPixelsClipsToTheTargetAndFitsTheDestination)
{
    GFXRenderTarget* target = device.GetCurrentRenderTarget();
    // Room for 100 x 4 pixels at four bytes, 1600 in all. The RGB read further down needs 100 * 4
    // * 3 = 1200 and is offered 1199.
    std::vector<u8> out(100 * 4 * 4);
    gl.SetDataBase(out.data());
    ASSERT_TRUE(target->ReadPixels(out.data(), u32(out.size()), 310, 0, 100, 4, GFXRenderTarget::kPixelsBGRA));
    // The target is 320 wide, so from column 310 only 10 of the 100 columns remain. Pack alignment
    // 1 stops GL from padding the rows.
    EXPECT_EQ(gl.TakeCalls(), (Calls{"glPixelStorei(GL_PACK_ALIGNMENT, 1)",
                                     "glReadPixels(310, 0, 10, 4, GL_BGRA_EXT, GL_UNSIGNED_BYTE, data+0)"}));
    // Rows the destination cannot hold are refused, as is a rectangle outside the target.
    EXPECT_FALSE(target->ReadPixels(out.data(), 100 * 4 * 3 - 1, 0, 0, 100, 4, GFXRenderTarget::kPixelsRGB));
    // Column 320 is the first one outside the target, so clipping leaves nothing to read.
    EXPECT_FALSE(target->ReadPixels(out.data(), u32(out.size()), 320, 0, 1, 1, GFXRenderTarget::kPixelsRGBA));
    EXPECT_FALSE(target->ReadPixels(nullptr, 0, 0, 0, 1, 1, GFXRenderTarget::kPixelsRGBA));
    EXPECT_TRUE(gl.GetCalls().empty());

    // False here means that nothing changed, as the window already has this size.
    EXPECT_FALSE(target->SetWindowSize(320, 480));
    EXPECT_TRUE(target->SetWindowSize(640, 360));
    EXPECT_EQ(Context().iWidth, 640u);
    // The new size reaches the pixel viewport and the aspect ratio here. The ratio is height over
    // width, 360 / 640 = 0.5625.
    device.SetupViewport();
    EXPECT_EQ(device.iPixelViewportWidth, 640u);
    EXPECT_FLOAT_EQ(device.fAspectRatio, 360.0f / 640.0f);
}

TEST_F(DeviceObjectTest, ChangingTheRenderTargetReleasesTheDrawInputs)
{
    GFXRenderTarget* main = device.GetCurrentRenderTarget();
    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(20, 0, 0, 4);
    ASSERT_NE(vertices, nullptr);
    device.SetVertexBuffer(vertices);
    // The same target again changes nothing: the inputs stay referenced.
    EXPECT_TRUE(device.SetCurrentRenderTarget(main));
    // One reference is the test's and the other the device's, so a drop to 1 further down shows
    // that the device let go.
    EXPECT_EQ(vertices->GetRefCount(), 2u);

    // A target without a context keeps the current context.
    GFXRenderTarget* bare = CORVANE_NEW(GFXRenderTarget, MemoryCategory::None);
    ASSERT_NE(bare, nullptr);
    GFXDeviceContext* context = &Context();
    EXPECT_TRUE(device.SetCurrentRenderTarget(bare));
    EXPECT_EQ(vertices->GetRefCount(), 1u);
    EXPECT_EQ(device.inputs.pVertexBuffer, nullptr);
    // The vertex buffer was released with the change of target, yet the current context is still
    // the main target's.
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), context);

    // No target: the old context is reset, applied and flushed, and none is current.
    gl.TakeCalls();
    // Takes the calls of the old context only, as the record was emptied just before; the flush
    // must come last, after the reset state has been sent.
    EXPECT_TRUE(device.SetCurrentRenderTarget(nullptr));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
    EXPECT_EQ(gl.GetCalls().back(), "glFlush()");
    // Going back to the main target makes the same context current again, so having had no target
    // did not destroy it.
    EXPECT_TRUE(device.SetCurrentRenderTarget(main));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), context);
    bare->Release();
    vertices->Release();
}
