/*
 * Forwards open, close and frame copies to VIDCapture and remembers whether it opened the device,
 * so a second open succeeds without changing the running capture and an unmatched close does
 * nothing.
 */
#include "EngineCore/LowLevel/Video/VIDDeviceThread.h"

#include "EngineCore/LowLevel/Video/VIDCapture.h"

#include <time.h>

namespace Corvane::EngineCore {

VIDDeviceThread::VIDDeviceThread() { SetName("VIDDeviceThread"); }

VIDDeviceThread::~VIDDeviceThread() = default;

bool VIDDeviceThread::OpenDevice(u32 deviceIndex, u16 width, u16 height, u8 rate)
{
    if (deviceOpen != 0)
        return true;
    deviceOpen = VIDCapture::Open(deviceIndex, width, height, rate) ? 1 : 0;
    return deviceOpen != 0;
}

void VIDDeviceThread::CloseDevice()
{
    if (deviceOpen == 0)
        return;
    VIDCapture::Close();
    deviceOpen = 0;
}

bool VIDDeviceThread::CopyCurrentFrame(u8* destination, u32 capacity)
{
    frameMutex.Lock();
    const bool copied = VIDCapture::CopyCurrentFrame(destination, capacity);
    frameMutex.Unlock();
    return copied;
}

u32 VIDDeviceThread::Run()
{
    while (!IsStopRequested()) {
        // Each turn sleeps 0.1 seconds, so a stop request is noticed after about that long at
        // most.
        timespec delay{0, 100000000};
        nanosleep(&delay, nullptr);
        PauseIfRequested();
    }
    return 0;
}

} // namespace Corvane::EngineCore
