#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The camera list the video device keeps: a count, then the devices' names one after the
// other, each NUL-terminated, in a 2,048-byte area.
struct VIDCaptureDeviceList {
    static constexpr u32 kNameAreaSize = 2048;
    u8 count = 0;
    char names[kNameAreaSize] = {};

    // The name of device `index`, or null.
    const char* GetName(u32 index) const;
};

// The platform's camera capture. Cameras here are synthetic test-pattern devices: each frame
// is 32-bit BGRA (or another format a test asks for) with a row stride of its own, delivered
// through a main-thread task queue (PumpMainQueue). The newest frame is kept turned (rows and
// columns exchanged) and converted to RGBA in a buffer of exactly width × height × 4 bytes.
class VIDCapture {
public:
    static constexpr u32 kFormatBGRA = 0x42475241;  // 'BGRA'

    // A synthetic camera: its name, the format and extra bytes at the end of each row.
    struct DeviceDescription {
        const char* name = "Test Pattern Camera";
        u32 pixelFormat = kFormatBGRA;
        u32 rowPadding = 0;
    };

    static bool IsSupported();
    static bool EnumerateDevices(VIDCaptureDeviceList& list);
    static bool Open(u32 deviceIndex, u32 width, u32 height, u32 rate);
    static void Close();
    static bool IsOpen();
    static bool GetFrameSize(u16& width, u16& height);
    static bool CopyCurrentFrame(u8* destination, u32 capacity);

    // The frame intake for one camera frame (on the main thread).
    static void OnFrame(const u8* pixels, u32 width, u32 height, u32 bytesPerRow, u32 pixelFormat);
    // Runs the frame tasks queued since the last call: one test-pattern frame while open.
    static void PumpMainQueue();

    // The synthetic cameras the platform lists (tests choose them); the default is one BGRA
    // camera without row padding. Also the OS version the session presets depend on.
    static void SetDevices(const DeviceDescription* devices, u32 count);
    static void SetOSVersion(f32 version);
    // The test-pattern pixel of the camera's own frame (BGRA bytes) at column x, row y.
    static void PatternPixel(u32 x, u32 y, u8 bgra[4]);
};

} // namespace Corvane::EngineCore
