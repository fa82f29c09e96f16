/*
 * Gives scripts memory figures, the last frame's graphics counters, lists of shader programs and a
 * few maintenance switches. The counter functions pass a pointer to a FrameStatistics member to
 * PushCount or PushTime, and the list functions share PushList. The device, factories and renderer
 * are fetched from the kernel at each call and tested for null, so the device queries still push 0
 * or an empty string when there is no device. Functions that compile or destroy programs go
 * through ReadyDevice, which asks for more than a device pointer.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(debug, CORVANE_SCRIPT_PACKAGE_DEBUG)

} // namespace

namespace DebugPackageDetail {

// May return null, which callers have to test. The kernel itself is dereferenced at once, so it
// must exist before a script can reach these functions.
GFXDevice* Device() { return Kernel::GetInstance()->GetGFXDevice(); }

// A device whose context runs programs: creating or destroying them talks to it. Only the
// OpenGL ES 2.0 device has programs.
GFXDevice* ReadyDevice()
{
    GFXDevice* device = Device();
    return device != nullptr && device->IsInitialized() && device->GetDriverType() == GFXDevice::kDriverTypeGLES2
               ? device
               : nullptr;
}

// The member pointer selects the counter, so one body serves the five count functions. Counts
// leave as f32, which is exact up to 16777216; 16777217 would be pushed as 16777216.
int PushCount(ScriptFrame& frame, u32 GFXDevice::FrameStatistics::*count)
{
    const GFXDevice* device = Device();
    frame.PushNumber(device != nullptr ? static_cast<f32>(device->GetLastFrameStatistics().*count) : 0.0f);
    return 1;
}

// Times are stored as f32 already and go out as recorded, with no change of unit.
int PushTime(ScriptFrame& frame, f32 GFXDevice::FrameStatistics::*time)
{
    const GFXDevice* device = Device();
    frame.PushNumber(device != nullptr ? device->GetLastFrameStatistics().*time : 0.0f);
    return 1;
}

// A list as a string: the empty string when there is nothing to list, never nil.
int PushList(ScriptFrame& frame, const String& list)
{
    frame.PushString(list.IsEmpty() ? "" : list.GetBuffer(), list.GetCharacterCount());
    return 1;
}

} // namespace DebugPackageDetail

AIScriptAPI_Debug::AIScriptAPI_Debug() : ScriptTablePackage("debug", debugRows) {}

AIScriptAPI_Debug& AIScriptAPI_Debug::GetInstance()
{
    // Built on the first call, so the package does not depend on the order in which static objects
    // of different source files are initialised.
    static AIScriptAPI_Debug package;
    return package;
}

int AIScriptAPI_Debug::DrawLine(ScriptFrame& /*frame*/) { return 0; }

int AIScriptAPI_Debug::GetTotalMemoryUsed(ScriptFrame& frame)
{
    // The conversion to f32 rounds large figures: 100000001 is pushed as 100000000. Small
    // differences between two readings can therefore vanish.
    frame.PushNumber(static_cast<f32>(Memory::GetTotalMemoryUsed()));
    return 1;
}

int AIScriptAPI_Debug::GetGraphicMemoryUsed(ScriptFrame& frame)
{
    frame.PushNumber(static_cast<f32>(Memory::GetGraphicMemoryUsed()));
    return 1;
}

int AIScriptAPI_Debug::GetLastFrameTotalDrawCalls(ScriptFrame& frame)
{
    return DebugPackageDetail::PushCount(frame, &GFXDevice::FrameStatistics::iDrawCalls);
}

int AIScriptAPI_Debug::GetLastFrameTotalTriangles(ScriptFrame& frame)
{
    return DebugPackageDetail::PushCount(frame, &GFXDevice::FrameStatistics::iTriangles);
}

int AIScriptAPI_Debug::GetLastFrameTotalVertices(ScriptFrame& frame)
{
    return DebugPackageDetail::PushCount(frame, &GFXDevice::FrameStatistics::iVertices);
}

int AIScriptAPI_Debug::GetLastFrameTotalCompiledShaders(ScriptFrame& frame)
{
    return DebugPackageDetail::PushCount(frame, &GFXDevice::FrameStatistics::iCompiledShaders);
}

int AIScriptAPI_Debug::GetLastFrameTotalLinkedShaders(ScriptFrame& frame)
{
    return DebugPackageDetail::PushCount(frame, &GFXDevice::FrameStatistics::iLinkedShaders);
}

int AIScriptAPI_Debug::GetLastFrameTotalShaderCompileTime(ScriptFrame& frame)
{
    return DebugPackageDetail::PushTime(frame, &GFXDevice::FrameStatistics::fShaderCompileTime);
}

int AIScriptAPI_Debug::GetLastFrameTotalShaderLinkTime(ScriptFrame& frame)
{
    return DebugPackageDetail::PushTime(frame, &GFXDevice::FrameStatistics::fShaderLinkTime);
}

int AIScriptAPI_Debug::GetFailedToCompileShaderList(ScriptFrame& frame)
{
    const GFXDevice* device = DebugPackageDetail::Device();
    // The temporary String lives until the end of the full expression, so the reference PushList
    // takes stays valid while it pushes the text.
    return DebugPackageDetail::PushList(frame, device != nullptr ? device->GetFailedShaderList() : String());
}

int AIScriptAPI_Debug::GetCompiledShaderList(ScriptFrame& frame)
{
    const GFXDevice* device = DebugPackageDetail::Device();
    return DebugPackageDetail::PushList(frame, device != nullptr ? device->GetCompiledShaderList() : String());
}

int AIScriptAPI_Debug::GetEstimatedShaderVariations(ScriptFrame& frame)
{
    const GFXDevice* device = DebugPackageDetail::Device();
    // The filter text in argument 1 is read on the device branch alone, as the conditional
    // operator evaluates one arm.
    return DebugPackageDetail::PushList(
        frame, device != nullptr ? device->GetEstimatedShaderVariations(frame.ReadText(1)) : String());
}

int AIScriptAPI_Debug::CompileShaderList(ScriptFrame& frame)
{
    // Nothing is pushed, so a call dropped for want of a ready device looks to the script like one
    // that ran. Due is passed as a function pointer for the device to call, not as a result
    // computed here.
    if (GFXDevice* device = DebugPackageDetail::ReadyDevice())
        device->CompileShaderList(frame.ReadText(1), &ScriptInterrupt::Due);
    return 0;
}

int AIScriptAPI_Debug::DumpLoadedResources(ScriptFrame& /*frame*/)
{
    if (ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory())
        factory->Dump();
    return 0;
}

int AIScriptAPI_Debug::DumpLoadedModels(ScriptFrame& /*frame*/)
{
    if (ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory())
        factory->Dump();
    return 0;
}

int AIScriptAPI_Debug::DestroyAllShaders(ScriptFrame& /*frame*/)
{
    // No time budget: every program goes and none comes back within the call.
    if (GFXDevice* device = DebugPackageDetail::ReadyDevice())
        device->ReloadShaders(0.0f);
    return 0;
}

int AIScriptAPI_Debug::SetDisplayFilter(ScriptFrame& frame)
{
    // Other filter numbers leave before the renderer is asked for, which matters because asking
    // can create one.
    if (frame.ReadIndex(1) != kDisplayFilterOcclusionVolumes)
        return 0;
    // Made here when the device is up and no renderer exists yet; nothing without a device.
    if (Renderer* renderer = Kernel::GetInstance()->GetRenderer())
        renderer->GetOcclusionManager().SetDebugDisplay(frame.ReadBoolean(2));
    return 0;
}

} // namespace Corvane::EngineCore
