/*
 * Gives scripts a small package through which tests can look inside a loaded native plug-in.
 * Functions the engine registers are filed by slot in EngineAPI, and hasNative and callNative find
 * them again by package and name. Engine events are appended to a text that getEventTrace returns.
 * The script functions are plain functions without a context argument, so they reach this shared
 * state through Instance().
 */
#include "TestPlugin.h"

#include <cstring>

#ifndef TEST_PLUGIN_PACKAGE
// The build can set another name, so that one source can give libraries with different script
// packages.
#define TEST_PLUGIN_PACKAGE "testplugin"
#endif

namespace TestPlugin {

namespace {

const char* EventName(std::uint32_t eventID)
{
    switch (eventID) {
    case 0x7cbb0aef: return "start";
    case 0x3458cd8d: return "pause";
    case 0x2d9073a7: return "resume";
    case 0x1802643e: return "stop";
    case 0x9791c035: return "frameBegin";
    case 0x6a05f39a: return "frameEnd";
    case 0x7d99beb9: return "beforeDraw";
    case 0x5eccbef5: return "afterDraw";
    default: return "other";
    }
}

// testplugin.getEventTrace ( ) -> sTrace
std::uint32_t GetEventTrace(std::uint32_t, const K7ZX::AIVariable*, K7ZX::AIVariable* results)
{
    results[0].SetStringValue(Instance().GetEventTrace().c_str());
    return 1;
}

// testplugin.getContentsDirectory ( ) -> sPath
std::uint32_t GetContentsDirectory(std::uint32_t, const K7ZX::AIVariable*, K7ZX::AIVariable* results)
{
    results[0].SetStringValue(Instance().GetContentsDirectory().c_str());
    return 1;
}

// testplugin.add ( nA, nB ) -> nSum
std::uint32_t Add(std::uint32_t count, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results)
{
    // A missing argument counts as 0, so add(5) gives 5.
    float a = count > 0 ? arguments[0].GetNumberValue() : 0.0f;
    float b = count > 1 ? arguments[1].GetNumberValue() : 0.0f;
    results[0].SetNumberValue(a + b);
    return 1;
}

// testplugin.hasNative ( sPackage, sName ) -> bHas
std::uint32_t HasNative(std::uint32_t count, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results)
{
    // The count is tested first, so neither argument is read unless both were passed.
    bool has = count >= 2 &&
               Instance().GetEngineAPI().Find(arguments[0].GetStringValue(), arguments[1].GetStringValue()) != nullptr;
    results[0].SetBooleanValue(has);
    return 1;
}

// testplugin.callNative ( sPackage, sName, ... ) -> the native's own results, or nothing when
// the engine gave no function under that name.
std::uint32_t CallNative(std::uint32_t count, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results)
{
    if (count < 2)
        return 0;
    K7ZX::NativeAPIFunction function =
        Instance().GetEngineAPI().Find(arguments[0].GetStringValue(), arguments[1].GetStringValue());
    // The package and name are stripped off: a call with five arguments hands the native three.
    // The native writes straight into `results`, and its own count is returned.
    return function != nullptr ? function(count - 2, arguments + 2, results) : 0;
}

const K7ZX::AIFunction kFunctions[] = {
    {"getEventTrace", &GetEventTrace}, {"getContentsDirectory", &GetContentsDirectory}, {"add", &Add},
    {"hasNative", &HasNative},         {"callNative", &CallNative},
};

K7ZX::AIConstant MakeNumber(const char* name, float number)
{
    K7ZX::AIConstant constant{};
    constant.name = name;
    constant.type = K7ZX::AIConstant::kTypeNumber;
    constant.value.number = number;
    return constant;
}

K7ZX::AIConstant MakeString(const char* name, const char* text)
{
    K7ZX::AIConstant constant{};
    constant.name = name;
    constant.type = K7ZX::AIConstant::kTypeString;
    constant.value.string = text;
    return constant;
}

const K7ZX::AIConstant kConstants[] = {MakeNumber("kAnswer", 42.0f), MakeString("kGreeting", "hello")};

class Package : public K7ZX::PluginPackage {
public:
    const char* GetName() const override { return TEST_PLUGIN_PACKAGE; }
    // Counts come from the array sizes, so a new table row needs no other change.
    std::uint32_t GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    std::uint32_t GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    const K7ZX::AIFunction* GetFunctionAt(std::uint32_t index) const override
    {
        return index < GetFunctionCount() ? &kFunctions[index] : nullptr;
    }
    const K7ZX::AIConstant* GetConstantAt(std::uint32_t index) const override
    {
        return index < GetConstantCount() ? &kConstants[index] : nullptr;
    }
};

Package thePackage;

} // namespace

void EngineAPI::RegisterFunction(K7ZX::NativeAPIFunctionID id, K7ZX::NativeAPIFunction function)
{
    for (const K7ZX::NativeAPI::FunctionEntry& entry : K7ZX::NativeAPI::kFunctions) {
        // Entries with an empty name are skipped, and the slot is checked before it indexes
        // `slots`. An id that matches no usable entry is dropped without a trace in `registered`.
        if (entry.name[0] != '\0' && entry.id == id && entry.slot < kSlotCount) {
            slots[entry.slot] = function;
            ++registered;
            return;
        }
    }
}

K7ZX::NativeAPIFunction EngineAPI::Find(const char* package, const char* name) const
{
    for (const K7ZX::NativeAPI::FunctionEntry& entry : K7ZX::NativeAPI::kFunctions) {
        // The first entry matching both names decides; a slot outside the table gives null.
        if (entry.name[0] != '\0' && std::strcmp(entry.package, package) == 0 && std::strcmp(entry.name, name) == 0)
            return entry.slot < kSlotCount ? slots[entry.slot] : nullptr;
    }
    return nullptr;
}

K7ZX::PluginPackage* Plugin::GetAIPackageAt(std::uint32_t index) { return index == 0 ? &thePackage : nullptr; }

void Plugin::OnEngineEvent(std::uint32_t eventID, void*, void*)
{
    // A start followed by a frameBegin leaves "start;frameBegin;". The text is extended before the
    // hook runs, so a hook that reads the trace finds its own event in it.
    events += EventName(eventID);
    events += ";";
    if (eventHook != nullptr)
        eventHook(eventID);
}

Plugin& Instance()
{
    // Built on the first call and shared by all later ones.
    static Plugin plugin;
    return plugin;
}

} // namespace TestPlugin
