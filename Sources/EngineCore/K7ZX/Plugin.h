#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore::K7ZX {

class AIEngineAPI;
class PluginPackage;

// What a plug-in library exports, the newest SDK version the engine knows, and the most
// arguments and results a plug-in function exchanges; the SDK header states the same values.
inline constexpr const char* kPluginEntryPoint = "GetPlugin";
inline constexpr u32 kCurrentSDKVersion = 0x2000000;
inline constexpr u32 kMaxNativeValueCount = 32;

// A native plug-in as the engine sees it. The slot order is part of the plug-in interface; the
// SDK version decides which of the later slots the engine calls. Operations a plug-in does not
// need keep these neutral defaults.
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual u32 GetSDKVersion() const = 0;
    virtual void SetContentsDirectory(const char* /*path*/) {}
    virtual AIEngineAPI* GetAIEngineAPI() { return nullptr; }
    virtual u32 GetAIPackageCount() const { return 0; }
    virtual PluginPackage* GetAIPackageAt(u32 /*index*/) { return nullptr; }
    virtual void SetSystemHandle(void* /*handle*/) {}
    virtual void SetGraphicsDeviceHandle(void* /*handle*/) {}
    virtual void SetSoundDeviceHandle(void* /*handle*/) {}
    virtual void OnEngineEvent(u32 eventID, void* argument0, void* argument1) = 0;
    virtual void SetSystemExtraHandle(void* /*handle*/) {}
    virtual u32 GetAudioBackendCount() const { return 0; }
    virtual void* GetAudioBackendAt(u32 /*index*/) { return nullptr; }
};

} // namespace Corvane::EngineCore::K7ZX
