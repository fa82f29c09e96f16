/*
 * Bridges script calls to the kernel's video device. Each script function is static, takes its
 * arguments from the ScriptFrame by position starting at 1, and looks the device up afresh, so no
 * device pointer is kept between calls. A function that pushes a result returns 1, and one that
 * pushes nothing returns 0. Without a device, getters still push a zero, false or empty text, and
 * setters do nothing.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"

#include "EngineCore/HighLevel/AI/API/DeviceScriptArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(video, CORVANE_SCRIPT_PACKAGE_VIDEO)

VIDDevice* Device() { return Kernel::GetInstance()->GetVIDDevice(); }

// A capture setting limited to 0 … limit: above the limit gives it, below 0 or NaN gives 0,
// anything else is truncated.
u32 ReadLimited(const ScriptFrame& frame, u32 position, u32 limit)
{
    // Both bounds are tested before the cast, because converting a float outside the range of u32
    // is undefined in C++. With a limit of 1024, 1500 gives 1024, 640.9 gives 640 and -3 gives 0.
    const f32 value = frame.ReadNumber(position);
    if (value > static_cast<f32>(limit))
        return limit;
    // Negated on purpose: a comparison with NaN is false, so NaN passes the test above and is
    // caught here, which a plain value < 0 would miss.
    if (!(value >= 0.0f))
        return 0;
    return static_cast<u32>(value);
}

} // namespace

AIScriptAPI_Video::AIScriptAPI_Video() : ScriptTablePackage("video", videoRows) {}

AIScriptAPI_Video& AIScriptAPI_Video::GetInstance()
{
    // Built on the first call; later calls return the same object.
    static AIScriptAPI_Video package;
    return package;
}

int AIScriptAPI_Video::GetCaptureDeviceCount(ScriptFrame& frame)
{
    const VIDDevice* device = Device();
    frame.PushNumber(device != nullptr ? static_cast<f32>(device->GetCaptureDevices().count) : 0.0f);
    return 1;
}

// Past the count there is no name to read: the empty text.
int AIScriptAPI_Video::GetCaptureDeviceNameAt(ScriptFrame& frame)
{
    const VIDDevice* device = Device();
    const i32 index = DeviceScriptArguments::ReadSigned(frame, 1);
    // A negative index is refused before the cast, since -1 would otherwise become 4294967295.
    const char* name = device != nullptr && index >= 0 ? device->GetCaptureDevices().GetName(static_cast<u32>(index)) : nullptr;
    frame.PushText(name != nullptr ? name : "");
    return 1;
}

int AIScriptAPI_Video::SetActiveCaptureDevice(ScriptFrame& frame)
{
    if (VIDDevice* device = Device(); device != nullptr)
        device->SetActiveCaptureDevice(static_cast<u8>(DeviceScriptArguments::ReadSigned(frame, 1)));
    return 0;
}

int AIScriptAPI_Video::StartCaptureToPixelMap(ScriptFrame& frame)
{
    VIDDevice* device = Device();
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    const String name = frame.ReadText(1);
    // The resource is asked for only when there is a device, a factory and a non-empty name.
    auto* map = device != nullptr && factory != nullptr && !name.IsEmpty()
                    ? static_cast<GFXPixelMap*>(factory->GetResource(ResourceType::PixelMap, name, String(), false))
                    : nullptr;
    // A null map also covers a missing device, so the device needs no further check below.
    if (map == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    frame.PushBoolean(device->StartCaptureToPixelMap(map));
    // The reference from the factory is given back whether or not the capture started.
    map->Release();
    return 1;
}

int AIScriptAPI_Video::StopCapture(ScriptFrame& /*frame*/)
{
    if (VIDDevice* device = Device(); device != nullptr)
        device->StopCapture();
    return 0;
}

int AIScriptAPI_Video::GetCaptureWidth(ScriptFrame& frame)
{
    // Both start at 0, so 0 is pushed when there is no device to fill them.
    u16 width = 0, height = 0;
    if (const VIDDevice* device = Device(); device != nullptr)
        device->GetCaptureSize(width, height);
    frame.PushNumber(width);
    return 1;
}

int AIScriptAPI_Video::GetCaptureHeight(ScriptFrame& frame)
{
    u16 width = 0, height = 0;
    if (const VIDDevice* device = Device(); device != nullptr)
        device->GetCaptureSize(width, height);
    frame.PushNumber(height);
    return 1;
}

int AIScriptAPI_Video::GetCaptureHorizontalFlip(ScriptFrame& frame)
{
    const VIDDevice* device = Device();
    frame.PushBoolean(device != nullptr && device->GetCaptureHorizontalFlip() != 0);
    return 1;
}

int AIScriptAPI_Video::SetCaptureWidth(ScriptFrame& frame)
{
    // The limit of 1024 fits in u16, so the narrowing cast loses nothing.
    if (VIDDevice* device = Device(); device != nullptr)
        device->SetCaptureWidth(static_cast<u16>(ReadLimited(frame, 1, 1024)));
    return 0;
}

int AIScriptAPI_Video::SetCaptureHeight(ScriptFrame& frame)
{
    if (VIDDevice* device = Device(); device != nullptr)
        device->SetCaptureHeight(static_cast<u16>(ReadLimited(frame, 1, 1024)));
    return 0;
}

int AIScriptAPI_Video::SetCaptureRate(ScriptFrame& frame)
{
    // Held to 60 before narrowing to u8: a rate of 300 becomes 60, where a bare cast would wrap it
    // to 44.
    if (VIDDevice* device = Device(); device != nullptr)
        device->SetCaptureRate(static_cast<u8>(ReadLimited(frame, 1, 60)));
    return 0;
}

int AIScriptAPI_Video::SetCaptureHorizontalFlip(ScriptFrame& frame)
{
    if (VIDDevice* device = Device(); device != nullptr)
        device->SetCaptureHorizontalFlip(frame.ReadBoolean(1) ? 1 : 0);
    return 0;
}

} // namespace Corvane::EngineCore
