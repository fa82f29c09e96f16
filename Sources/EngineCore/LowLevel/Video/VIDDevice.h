#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Video/VIDCapture.h"
#include "EngineCore/LowLevel/Video/VIDDeviceThread.h"

namespace Corvane::EngineCore {

class GFXPixelMap;
class GFXTexture;

// The kernel's camera service: lists the capture devices, opens one at the requested size and
// rate, and delivers its frames to a script's target pixel map (at most capture-rate times a
// second) and to the capture texture that HUD camera components draw.
class VIDDevice {
public:
    VIDDevice();
    ~VIDDevice();
    VIDDevice(const VIDDevice&) = delete;
    VIDDevice& operator=(const VIDDevice&) = delete;

    bool Shutdown();
    const VIDCaptureDeviceList& GetCaptureDevices() const { return deviceList; }
    bool Open();
    void Close();
    bool IsOpen() const { return open != 0; }
    // Frames are written into the map's top-left corner through its lock, so the map must be at
    // least the frame's size; its size when capture starts sizes the staging buffer.
    bool StartCaptureToPixelMap(GFXPixelMap* pixelMap);
    void StopCapture();
    void Reset();
    bool Update();
    bool AddCaptureTextureUser();
    void ReleaseCaptureTextureUser();
    u32 GetCaptureTextureUserCount() const { return textureUsers; }
    GFXTexture* GetCaptureTexture();
    void GetCaptureSize(u16& width, u16& height) const;

    void SetCaptureRate(u8 rate) { captureRate = rate != 0 ? rate : 1; }
    u8 GetCaptureRate() const { return captureRate; }
    void SetCaptureWidth(u16 width) { requestedWidth = width; }
    void SetCaptureHeight(u16 height) { requestedHeight = height; }
    // The size asked for the next capture (the frames may differ).
    u16 GetRequestedCaptureWidth() const { return requestedWidth; }
    u16 GetRequestedCaptureHeight() const { return requestedHeight; }
    void SetActiveCaptureDevice(u8 device);
    u8 GetActiveCaptureDevice() const { return activeDevice; }
    void SetCaptureHorizontalFlip(u8 flip) { thread.SetHorizontalFlip(flip); }
    u8 GetCaptureHorizontalFlip() const { return thread.GetHorizontalFlip(); }

    // The buffer frames are copied into before they reach the capture texture.
    const u8* GetTextureStaging() const { return textureStaging; }

private:
    bool UpdateCaptureTexture(u16& width, u16& height);
    void FreeTextureStaging();
    void FreePixelMapStaging();
    void ReleaseTarget();

    VIDCaptureDeviceList deviceList;
    u8 initialized = 0;
    u8 open = 0;
    VIDDeviceThread thread;
    u32 textureUsers = 0;
    u8* textureStaging = nullptr;
    u32 textureStagingSize = 0;
    GFXTexture* captureTexture = nullptr;
    u8* pixelMapStaging = nullptr;
    u32 pixelMapStagingSize = 0;
    GFXPixelMap* targetPixelMap = nullptr;
    Timer timer;
    u16 requestedWidth = 320;
    u16 requestedHeight = 240;
    u8 captureRate = 15;
    u8 activeDevice = 0;
};

} // namespace Corvane::EngineCore
