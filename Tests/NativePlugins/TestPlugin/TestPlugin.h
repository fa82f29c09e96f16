#pragma once

// A native plug-in for tests, built against the SDK header alone. Its package "testplugin"
// calls any native API function by its script name and tells which application events the
// plug-in heard.
#include <K7ZX/K7ZX.h>

#include <cstdint>
#include <string>

namespace TestPlugin {

// Runs inside every application event, after the event is recorded (a test's stand-in for
// the natives a plug-in calls from its events).
using EventHook = void (*)(std::uint32_t eventID);

// The engine's native functions as the engine handed them, found by identifier or script name.
class EngineAPI : public K7ZX::AIEngineAPI {
public:
    void RegisterFunction(K7ZX::NativeAPIFunctionID id, K7ZX::NativeAPIFunction function) override;
    K7ZX::NativeAPIFunction Find(const char* package, const char* name) const;
    std::uint32_t GetRegisteredCount() const { return registered; }

private:
    static constexpr std::uint32_t kSlotCount = 1616;
    K7ZX::NativeAPIFunction slots[kSlotCount] = {};
    std::uint32_t registered = 0;
};

class Plugin : public K7ZX::Plugin {
public:
    std::uint32_t GetSDKVersion() const override { return version; }
    void SetContentsDirectory(const char* path) override { contents = path != nullptr ? path : ""; }
    K7ZX::AIEngineAPI* GetAIEngineAPI() override { return &api; }
    std::uint32_t GetAIPackageCount() const override { return 1; }
    K7ZX::PluginPackage* GetAIPackageAt(std::uint32_t index) override;
    void OnEngineEvent(std::uint32_t eventID, void* argument0, void* argument1) override;

    void SetSDKVersion(std::uint32_t value) { version = value; }
    void SetEventHook(EventHook hook) { eventHook = hook; }
    // The events heard, by name, each followed by ";".
    const std::string& GetEventTrace() const { return events; }
    void ClearEventTrace() { events.clear(); }
    const std::string& GetContentsDirectory() const { return contents; }
    const EngineAPI& GetEngineAPI() const { return api; }

private:
    std::uint32_t version = 0x1090009;
    EngineAPI api;
    std::string events;
    std::string contents;
    EventHook eventHook = nullptr;
};

// The one instance of this image.
Plugin& Instance();

} // namespace TestPlugin
