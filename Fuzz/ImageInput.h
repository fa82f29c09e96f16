#pragma once

// The engine with its graphics device on the recording GL layer (every compressed format
// accepted), serving the fuzz input as the one texture file there is.

#include "EngineInput.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace ImageInput {

// Kept for the life of the process: the kernel shuts the device down at exit, after the
// function-local statics are gone, and still makes GL calls then.
inline Corvane::EngineCore::GLESRecorder& Recorder()
{
    static Corvane::EngineCore::GLESRecorder* recorder = new Corvane::EngineCore::GLESRecorder;
    return *recorder;
}

inline void Start(const char* absentFolderName)
{
    using namespace Corvane::EngineCore;
    static bool done = false;
    if (done)
        return;
    done = true;
    Recorder();
    EngineInput::Start(".none", absentFolderName);
    GFXDevice& device = *Kernel::GetInstance()->GetGFXDevice();
    device.Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0);
    GFXDevice::Capabilities& caps = device.GetCapabilities();
    caps.bPVRTC = caps.bETC1 = caps.bATC = 1;
    caps.iMaxTextureSize = 1024;
}

// Loads the input as the texture "Fuzz" with the given extension, waiting for any decoder.
inline void LoadTexture(const char* suffix)
{
    using namespace Corvane::EngineCore;
    EngineInput::Current().pathSuffix = suffix;
    Kernel* kernel = Kernel::GetInstance();
    Resource* resource = kernel->GetResourceFactory()->GetResource(ResourceType::Texture, String("Fuzz"), String(), true);
    if (resource != nullptr)
        resource->Release();
    while (kernel->GetResourceFactory()->UpdateAsyncLoads() > 0) {
    }
    Recorder().TakeCalls();
}

} // namespace ImageInput
