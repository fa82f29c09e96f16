/*
 * Opens one camera and serves its newest frame along two routes that share it. Update pumps the
 * camera and, at the capture rate, copies the frame through a staging buffer into the target pixel
 * map. GetCaptureTexture does the same on demand for a texture, through a second staging buffer.
 * Update must keep running for either route to see new frames. The camera closes when StopCapture
 * finds no texture users, or when the last texture user leaves and no target map is set.
 */
#include "EngineCore/LowLevel/Video/VIDDevice.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

u8* AllocateOpaqueBlack(u32 size)
{
    u8* bytes = static_cast<u8*>(CORVANE_ALLOC(size, MemoryCategory::Video));
    if (bytes == nullptr)
        return nullptr;
    // Four bytes are written per step, so the size must be a multiple of 4.
    for (u32 i = 0; i < size; i += 4) {
        bytes[i] = 0;
        bytes[i + 1] = 0;
        bytes[i + 2] = 0;
        bytes[i + 3] = 255;
    }
    return bytes;
}

// The smallest power of two, from 2, strictly above the value.
u32 PowerOfTwoAbove(u32 value)
{
    // An exact power moves up as well: 360 gives 512, 512 gives 1024, and 0 gives 2.
    u32 power = 2;
    while (power <= value)
        power <<= 1;
    return power;
}

} // namespace

VIDDevice::VIDDevice()
{
    ServiceTrace::Record("VIDDevice::VIDDevice");
    // The list is read once here; cameras set later do not appear in it.
    VIDCapture::EnumerateDevices(deviceList);
    initialized = 1;
}

VIDDevice::~VIDDevice()
{
    ServiceTrace::Record("VIDDevice::~VIDDevice");
    if (initialized != 0)
        Close();
}

bool VIDDevice::Shutdown()
{
    ServiceTrace::Record("VIDDevice::Shutdown");
    // The device can be opened again afterwards, since `initialized` stays set. Closing twice does
    // no harm: the pointers are null by then and the thread object ignores a second close.
    if (initialized != 0)
        Close();
    return true;
}

bool VIDDevice::Open()
{
    // An open camera is left as it is, so a changed size or device takes effect only after Close.
    if (initialized != 0 && open == 0)
        open = thread.OpenDevice(activeDevice, requestedWidth, requestedHeight, captureRate) ? 1 : 0;
    return open != 0;
}

void VIDDevice::Close()
{
    open = 0;
    if (captureTexture != nullptr) {
        captureTexture->Release();
        captureTexture = nullptr;
    }
    ReleaseTarget();
    textureUsers = 0;
    FreeTextureStaging();
    FreePixelMapStaging();
    thread.CloseDevice();
}

void VIDDevice::ReleaseTarget()
{
    if (targetPixelMap != nullptr) {
        targetPixelMap->Release();
        targetPixelMap = nullptr;
    }
}

void VIDDevice::FreeTextureStaging()
{
    // Memory::Free needs the size as well, so the pointer and its size must change together.
    if (textureStaging != nullptr)
        Memory::Free(textureStaging, textureStagingSize);
    textureStaging = nullptr;
    textureStagingSize = 0;
}

void VIDDevice::FreePixelMapStaging()
{
    if (pixelMapStaging != nullptr)
        Memory::Free(pixelMapStaging, pixelMapStagingSize);
    pixelMapStaging = nullptr;
    pixelMapStagingSize = 0;
}

void VIDDevice::SetActiveCaptureDevice(u8 device)
{
    // The choice is fixed while the camera is open, so the setting cannot drift from the device in
    // use.
    if (open == 0)
        activeDevice = device;
}

bool VIDDevice::StartCaptureToPixelMap(GFXPixelMap* pixelMap)
{
    if (pixelMap == nullptr || initialized == 0)
        return false;
    if (open == 0 && !Open())
        return false;
    ReleaseTarget();
    FreePixelMapStaging();
    pixelMap->AddRef();
    targetPixelMap = pixelMap;
    const u64 size = u64(pixelMap->GetWidth()) * pixelMap->GetHeight() * 4;
    // An empty map is accepted as the target but gets no staging, and Update then skips the copy.
    if (size == 0)
        return true;
    pixelMapStaging = size <= 0x7FFFFFFF ? AllocateOpaqueBlack(static_cast<u32>(size)) : nullptr;
    if (pixelMapStaging == nullptr) {
        ReleaseTarget();
        return false;
    }
    pixelMapStagingSize = static_cast<u32>(size);
    return true;
}

void VIDDevice::StopCapture()
{
    if (targetPixelMap == nullptr)
        return;
    ReleaseTarget();
    FreePixelMapStaging();
    // Texture users keep the camera running after the map is gone.
    if (textureUsers == 0)
        Close();
}

void VIDDevice::Reset()
{
    StopCapture();
    captureRate = 15;
    requestedWidth = 320;
    requestedHeight = 240;
    activeDevice = 0;
}

bool VIDDevice::Update()
{
    if (initialized == 0)
        return false;
    // Frames the camera delivered since the last game frame arrive on the main thread.
    VIDCapture::PumpMainQueue();
    if (open == 0 || targetPixelMap == nullptr || pixelMapStaging == nullptr)
        return true;
    const f32 elapsed = timer.Update();
    // At rate 15 the interval is about 0.067. The test for zero keeps the division defined.
    const f32 interval = std::fabs(static_cast<f32>(captureRate)) < 1e-6f ? 0.0f : 1.0f / captureRate;
    if (elapsed < interval)
        return true;
    // The timer restarts before the checks below, so a frame that cannot be copied also waits a
    // full interval.
    timer.Reset();
    u16 width = 0, height = 0;
    GetCaptureSize(width, height);
    GFXPixelMap* map = targetPixelMap;
    // The size is that of the turned frame: a 352 by 288 capture needs a map at least 288 wide and
    // 352 high.
    if (width == 0 || height == 0 || map->GetWidth() < width || map->GetHeight() < height)
        return true;
    // The staging was sized from the map when capture started: a frame that only fits the map as
    // resized since then is not taken until capture is started again.
    const u32 frameBytes = u32(width) * height * 4;
    if (frameBytes > pixelMapStagingSize || !thread.CopyCurrentFrame(pixelMapStaging, frameBytes))
        return true;
    // The frame's w × h pixels go to the map's top-left corner and on to its texture.
    if (!map->Lock())
        return true;
    map->CopyPixelsRect(reinterpret_cast<const u32*>(pixelMapStaging), width, height);
    map->Unlock(true);
    return true;
}

bool VIDDevice::AddCaptureTextureUser()
{
    if (initialized == 0)
        return false;
    if (open == 0 && !Open())
        return false;
    // Counted only once the camera is open, so a failed call must not be paired with a release.
    ++textureUsers;
    return true;
}

void VIDDevice::ReleaseCaptureTextureUser()
{
    if (textureUsers >= 2) {
        --textureUsers;
        return;
    }
    // The last user and a call with no users both end here at 0, so the count cannot wrap below
    // zero.
    textureUsers = 0;
    if (targetPixelMap == nullptr)
        Close();
}

void VIDDevice::GetCaptureSize(u16& width, u16& height) const
{
    width = 0;
    height = 0;
    if (initialized != 0 && open != 0)
        VIDCapture::GetFrameSize(width, height);
}

bool VIDDevice::UpdateCaptureTexture(u16& width, u16& height)
{
    GetCaptureSize(width, height);
    if (open == 0 || textureUsers == 0 || initialized == 0 || width == 0 || height == 0) {
        if (captureTexture != nullptr) {
            captureTexture->Release();
            captureTexture = nullptr;
        }
        FreeTextureStaging();
        return false;
    }
    // A texture that is large enough is kept when the frame shrinks, and only the frame's part of
    // it is updated.
    if (captureTexture != nullptr && captureTexture->GetWidth() >= width && captureTexture->GetHeight() >= height)
        return true;
    if (captureTexture != nullptr) {
        captureTexture->Release();
        captureTexture = nullptr;
    }
    FreeTextureStaging();
    // A turned frame of 288 by 352 gets a 512 by 512 texture. The sizes are strictly larger, so at
    // least one column and one row lie beyond the frame.
    const u32 textureWidth = PowerOfTwoAbove(width);
    const u32 textureHeight = PowerOfTwoAbove(height);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    GFXTexture* texture =
        factory != nullptr ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(ResourceType::Texture)) : nullptr;
    if (texture == nullptr)
        return false;
    if (!texture->CreateRGBA(static_cast<u16>(textureWidth), static_cast<u16>(textureHeight), 1, GFXTexture::kPlain, 0,
                             0, nullptr, 0, 0)) {
        texture->Release();
        return false;
    }
    const u32 size = (textureWidth & ~1u) * (textureHeight & ~1u) * texture->GetBytesPerPixel();
    textureStaging = AllocateOpaqueBlack(size);
    if (textureStaging == nullptr) {
        texture->Release();
        return false;
    }
    textureStagingSize = size;
    // The member is set last: the failure paths above release the new texture and leave the member
    // null.
    captureTexture = texture;
    return true;
}

GFXTexture* VIDDevice::GetCaptureTexture()
{
    u16 width = 0, height = 0;
    if (UpdateCaptureTexture(width, height) && width != 0 && height != 0) {
        const u32 frameBytes = u32(width) * height * 4;
        // The frame lies packed at the start of the staging buffer, without gaps up to the
        // texture's width: 288 by 352 takes 405504 bytes.
        if (frameBytes <= textureStagingSize && thread.CopyCurrentFrame(textureStaging, textureStagingSize))
            captureTexture->UpdatePixels(textureStaging, 0, 0, width, height, 1);
    }
    // Null when no texture could be made. Otherwise it is the device's own reference, with none
    // added for the caller, and it may still show an older frame.
    return captureTexture;
}

} // namespace Corvane::EngineCore
