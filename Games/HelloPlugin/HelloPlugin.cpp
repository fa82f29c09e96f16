// HelloPlugin: the smallest native plug-in. Its package "hello" has one function,
// hello.greet ( sName ) -> sGreeting, and it logs through the engine's own log.message when
// the game starts. It is built against K7ZX.h alone.
#include <K7ZX/K7ZX.h>

#include <cstdio>
#include <cstring>

namespace {

// The engine's native functions this plug-in uses, handed over by identifier.
K7ZX::NativeAPIFunction logMessage = nullptr;

class EngineAPI : public K7ZX::AIEngineAPI {
public:
    void RegisterFunction(K7ZX::NativeAPIFunctionID id, K7ZX::NativeAPIFunction function) override
    {
        for (const K7ZX::NativeAPI::FunctionEntry& entry : K7ZX::NativeAPI::kFunctions)
            if (entry.id == id && std::strcmp(entry.package, "log") == 0 && std::strcmp(entry.name, "message") == 0)
                logMessage = function;
    }
};

char greeting[128];

// hello.greet ( sName ) -> sGreeting
std::uint32_t Greet(std::uint32_t count, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results)
{
    const char* name = count > 0 && arguments[0].GetStringValue() != nullptr ? arguments[0].GetStringValue() : "nobody";
    std::snprintf(greeting, sizeof(greeting), "Hello, %s", name);
    results[0].SetStringValue(greeting);
    return 1;
}

const K7ZX::AIFunction kFunctions[] = {{"greet", &Greet}};

class Package : public K7ZX::PluginPackage {
public:
    const char* GetName() const override { return "hello"; }
    std::uint32_t GetFunctionCount() const override { return 1; }
    std::uint32_t GetConstantCount() const override { return 0; }
    const K7ZX::AIFunction* GetFunctionAt(std::uint32_t index) const override
    {
        return index == 0 ? &kFunctions[0] : nullptr;
    }
    const K7ZX::AIConstant* GetConstantAt(std::uint32_t) const override { return nullptr; }
};

class Plugin : public K7ZX::Plugin {
public:
    std::uint32_t GetSDKVersion() const override { return K7ZX::kSDKVersion; }
    K7ZX::AIEngineAPI* GetAIEngineAPI() override { return &api; }
    std::uint32_t GetAIPackageCount() const override { return 1; }
    K7ZX::PluginPackage* GetAIPackageAt(std::uint32_t index) override { return index == 0 ? &package : nullptr; }
    void OnEngineEvent(std::uint32_t eventID, void*, void*) override
    {
        if (eventID != K7ZX::kEventStart || logMessage == nullptr)
            return;
        K7ZX::AIVariable text;
        text.SetStringValue("[HelloPlugin] the game has started");
        K7ZX::AIVariable none[1];
        logMessage(1, &text, none);
    }

private:
    EngineAPI api;
    Package package;
};

Plugin thePlugin;

} // namespace

// The entry point the engine looks up by the name K7ZX::kEntryPointName.
extern "C" __attribute__((visibility("default"))) K7ZX::Plugin* GetPlugin() { return &thePlugin; }
