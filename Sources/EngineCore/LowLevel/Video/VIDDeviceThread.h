#pragma once

#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Holds the platform capture state (device open, flip option, frame mutex). It is a thread by
// shape only: nothing starts it.
class VIDDeviceThread : public Thread {
public:
    VIDDeviceThread();
    ~VIDDeviceThread() override;

    bool OpenDevice(u32 deviceIndex, u16 width, u16 height, u8 rate);
    void CloseDevice();
    bool IsDeviceOpen() const { return deviceOpen != 0; }
    void SetHorizontalFlip(u8 flip) { horizontalFlip = flip; }
    u8 GetHorizontalFlip() const { return horizontalFlip; }
    bool CopyCurrentFrame(u8* destination, u32 capacity);

protected:
    u32 Run() override;

private:
    u8 deviceOpen = 0;
    u8 horizontalFlip = 0;
    Mutex frameMutex;
};

} // namespace Corvane::EngineCore
