/*
 * Runs a single process-wide camera session whose devices paint test patterns instead of reading
 * hardware. Open turns the requested size into one of six frame sizes. While the session is open,
 * each PumpMainQueue call paints one frame and hands it to OnFrame, which turns and converts it
 * into the session's buffer, and CopyCurrentFrame reads that buffer. Close frees the buffer and
 * clears the sizes. Nothing here locks the session, so callers must keep calls on different
 * threads apart.
 */
#include "EngineCore/LowLevel/Video/VIDCapture.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/System/System.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kMaxDevices = 8;

struct CaptureSession {
    VIDCapture::DeviceDescription devices[kMaxDevices];
    u32 deviceCount = 1;
    f32 osVersion = -1.0f;  // below 0: the running system's
    bool open = false;
    u32 device = 0;
    u32 rate = 15;
    // Recorded frame size in camera orientation; 0 while no capture runs.
    u32 frameWidth = 0;
    u32 frameHeight = 0;
    // Owned by the session: OnFrame allocates it with malloc, so it must go back through
    // std::free. It is null from Open until the first accepted frame.
    u8* current = nullptr;
    u32 currentSize = 0;
    u32 frameCounter = 0;
};

CaptureSession& Session()
{
    static CaptureSession session;
    return session;
}

f32 OSVersion()
{
    const CaptureSession& session = Session();
    if (session.osVersion >= 0.0f)
        return session.osVersion;
    u32 major = 0, minor = 0, patch = 0;
    System::GetOSVersion(major, minor, patch);
    // The minor number counts as hundredths, so 5.1 becomes 5.01 and 3.10 (3.10) still ranks above
    // 3.9 (3.09).
    return static_cast<f32>(major) + static_cast<f32>(minor) / 100.0f;
}

void FreeCurrent(CaptureSession& session)
{
    std::free(session.current);
    session.current = nullptr;
    session.currentSize = 0;
}

} // namespace

const char* VIDCaptureDeviceList::GetName(u32 index) const
{
    if (index >= count)
        return nullptr;
    // Names have no index table, so the walk skips one terminator per step. With "A" and "BC"
    // stored, index 1 passes the NUL at 1 and returns the text at 2.
    u32 at = 0;
    for (u32 i = 0; i < index; ++i) {
        while (at < kNameAreaSize && names[at] != '\0')
            ++at;
        ++at;
        if (at >= kNameAreaSize)
            return nullptr;
    }
    return names + at;
}

void VIDCapture::SetDevices(const DeviceDescription* devices, u32 count)
{
    CaptureSession& session = Session();
    session.deviceCount = count < kMaxDevices ? count : kMaxDevices;
    // Only the name pointers are copied, so the caller's strings must outlive their use here.
    for (u32 i = 0; i < session.deviceCount; ++i)
        session.devices[i] = devices[i];
    if (devices == nullptr) {
        session.deviceCount = 1;
        session.devices[0] = DeviceDescription();
    }
}

void VIDCapture::SetOSVersion(f32 version)
{
    Session().osVersion = version;
}

bool VIDCapture::IsSupported()
{
    // The cast drops the fraction: 3.99 counts as 3 and is refused, 4.0 is the first version
    // accepted.
    return static_cast<u32>(OSVersion()) > 3;
}

bool VIDCapture::EnumerateDevices(VIDCaptureDeviceList& list)
{
    list = VIDCaptureDeviceList();
    if (!IsSupported())
        return false;
    const CaptureSession& session = Session();
    u32 used = 0;
    for (u32 i = 0; i < session.deviceCount; ++i) {
        const char* name = session.devices[i].name != nullptr ? session.devices[i].name : "";
        // The length includes the terminator, so a missing name still takes one byte and one place
        // in the list.
        const u32 length = static_cast<u32>(std::strlen(name)) + 1;
        // A name that does not fit is left out: the names after it keep their place.
        if (used + length > VIDCaptureDeviceList::kNameAreaSize) {
            Log::WarningF(LogCategory::Debug, "Capture device name too long for the device list: '%.32s...'", name);
            continue;
        }
        std::memcpy(list.names + used, name, length);
        used += length;
        ++list.count;
    }
    return list.count != 0;
}

bool VIDCapture::Open(u32 deviceIndex, u32 width, u32 height, u32 rate)
{
    CaptureSession& session = Session();
    if (!IsSupported() || deviceIndex >= session.deviceCount)
        return false;
    const u64 area = u64(width) * height;
    const f32 version = OSVersion();
    u32 w, h;
    // Only the area counts, not the shape. A 320 by 240 request has area 76800: from version 5 it
    // gets 352 by 288, before that the 352 and 960 steps are skipped and it gets 480 by 360.
    if (area <= 27648) {
        w = 192, h = 144;
    } else if (area <= 101376 && version >= 5.0f) {
        w = 352, h = 288;
    } else if (area <= 172800) {
        w = 480, h = 360;
    } else if (area <= 307200) {
        w = 640, h = 480;
    } else if (area <= 518400 && version >= 5.0f) {
        w = 960, h = 540;
    } else {
        w = 1280, h = 720;
    }
    // Closing comes after the checks, so a refused request leaves a running capture alone. It also
    // drops the old picture, which could otherwise be copied out as the new camera's first frame.
    Close();
    session.open = true;
    session.device = deviceIndex;
    session.rate = rate != 0 ? rate : 1;
    session.frameWidth = w;
    session.frameHeight = h;
    return true;
}

void VIDCapture::Close()
{
    CaptureSession& session = Session();
    session.open = false;
    FreeCurrent(session);
    session.frameWidth = 0;
    session.frameHeight = 0;
}

bool VIDCapture::IsOpen()
{
    return Session().open;
}

bool VIDCapture::GetFrameSize(u16& width, u16& height)
{
    const CaptureSession& session = Session();
    // Both sizes are cleared first, so a caller that ignores the result reads 0 by 0.
    width = 0;
    height = 0;
    if (!session.open || session.frameWidth == 0 || session.frameHeight == 0)
        return false;
    // The kept frame is turned: rows and columns exchanged.
    width = static_cast<u16>(session.frameHeight);
    height = static_cast<u16>(session.frameWidth);
    return true;
}

bool VIDCapture::CopyCurrentFrame(u8* destination, u32 capacity)
{
    const CaptureSession& session = Session();
    if (session.current == nullptr || session.frameWidth == 0 || session.frameHeight == 0 || destination == nullptr)
        return false;
    // A smaller destination gets only the first bytes of the picture, and the call still returns
    // true.
    std::memcpy(destination, session.current, session.currentSize < capacity ? session.currentSize : capacity);
    return true;
}

void VIDCapture::OnFrame(const u8* pixels, u32 width, u32 height, u32 bytesPerRow, u32 pixelFormat)
{
    CaptureSession& session = Session();
    // Only BGRA frames (which the session asks for) are turned and converted; others are dropped.
    if (pixels == nullptr || pixelFormat != kFormatBGRA || width == 0 || height == 0 || bytesPerRow < width * 4)
        return;
    // Sized from the frame, not from its padded rows.
    const u64 size = u64(width) * height * 4;
    if (size > 0x7FFFFFFF)
        return;
    // The buffer is replaced only when the byte count changes, so a steady stream of frames reuses
    // one block.
    if (size != session.currentSize) {
        FreeCurrent(session);
        session.current = static_cast<u8*>(std::malloc(static_cast<size_t>(size)));
        if (session.current == nullptr)
            return;
        session.currentSize = static_cast<u32>(size);
        session.frameWidth = width;
        session.frameHeight = height;
    }
    // Output row k, pixel j is source column W - 1 - k, row H - 1 - j, read at the source stride.
    u8* out = session.current;
    for (u32 k = 0; k < width; ++k) {
        // For a frame 2 wide and 3 high, the first output pixel comes from column 1, row 2, and
        // the first output row climbs that column. The result is 3 wide and 2 high.
        const u32 column = width - 1 - k;
        for (u32 j = 0; j < height; ++j) {
            const u8* source = pixels + static_cast<size_t>(height - 1 - j) * bytesPerRow + static_cast<size_t>(column) * 4;
            // Bytes 0 and 2 change places to make RGBA from BGRA; green and alpha stay where they
            // are.
            out[0] = source[2];
            out[1] = source[1];
            out[2] = source[0];
            out[3] = source[3];
            out += 4;
        }
    }
}

void VIDCapture::PatternPixel(u32 x, u32 y, u8 bgra[4])
{
    // The casts keep the low eight bits: x 100, y 10 gives blue 710 - 512 = 198, green 30 and red
    // 110.
    bgra[0] = static_cast<u8>(x * 7 + y);
    bgra[1] = static_cast<u8>(y * 3);
    bgra[2] = static_cast<u8>(x ^ y);
    bgra[3] = 255;
}

void VIDCapture::PumpMainQueue()
{
    CaptureSession& session = Session();
    if (!session.open)
        return;
    const VIDCapture::DeviceDescription& device = session.devices[session.device];
    const u32 width = session.frameWidth;
    const u32 height = session.frameHeight;
    const u32 stride = width * 4 + device.rowPadding;
    // Padding bytes keep 0xEE. With width 480 and 16 bytes of padding, row 1 starts at byte 1936,
    // not 1920.
    std::vector<u8> frame(static_cast<size_t>(stride) * height, 0xEE);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            PatternPixel(x, y, &frame[static_cast<size_t>(y) * stride + x * 4]);
    ++session.frameCounter;
    // The pattern is painted as BGRA whatever format the device claims; with another format
    // OnFrame drops the frame and the current picture stays as it was.
    OnFrame(frame.data(), width, height, stride, device.pixelFormat);
}

} // namespace Corvane::EngineCore
