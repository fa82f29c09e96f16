#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Where captured 16-bit mono PCM comes from. Fill blocks until `size` bytes are in `buffer`
// or the source has nothing more for now; it returns the bytes written (0 when it ran dry).
class SNDCaptureSource {
public:
    virtual ~SNDCaptureSource() = default;
    virtual bool Open(u32 rate) = 0;
    virtual u32 Fill(u8* buffer, u32 size) = 0;
    virtual void Close() = 0;
};

// The microphone's input queue: 32 buffers of 4,096 bytes of 16-bit mono PCM that its own
// thread fills from a capture source and hands to OnInputBuffer, which appends them to the
// capture buffer the sound device collects once per frame. The capture buffer is locked on
// both sides.
class SNDCapture {
public:
    static constexpr u32 kBufferCount = 32;
    static constexpr u32 kBufferSize = 4096;
    static constexpr u32 kCaptureCapacity = 131072;

    using SourceFactory = SNDCaptureSource* (*)(void* userData);

    // Switches the queue on (restarting it when it runs) or off.
    static bool Enable(bool on, u32 rate);
    static bool IsEnabled();
    // Takes what was captured since the last call: true with the bytes when there are any.
    // The bytes stay valid until ClearData or the next GetData.
    static bool GetData(u32& size, const void*& data);
    static void ClearData();
    // The queue's callback for one filled buffer (on the queue's thread).
    static void OnInputBuffer(const u8* bytes, u32 size);

    // The source the next Enable opens (created with new, deleted by the queue); null restores
    // the OpenAL capture device.
    static void SetSourceFactory(SourceFactory factory, void* userData);
    // The platform's capture device through OpenAL (ALC_EXT_CAPTURE).
    static SNDCaptureSource* CreateOpenALSource();
};

} // namespace Corvane::EngineCore
