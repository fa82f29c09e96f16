#pragma once

// A fixture game whose current user runs a probe model, and a plug-in that calls any engine
// native by its script name, so that one Lua expression runs as a script call and as a
// native call side by side.
#include "../AI/AIRuntimeTestsSupport.h"
#include "TwinCallSupport.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/API/NativeAPIRow.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIConstant.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/K7ZX/AINativeAPI.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/K7ZX/NativeValueConversion.h"
#include "EngineCore/K7ZX/Plugin.h"
#include "EngineCore/K7ZX/PluginPackage.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace NativeAPITestsSupport {

using namespace Corvane::EngineCore;
using namespace AIRuntimeTestsSupport;
using Record = Corvane::EngineCore::K7ZX::AIVariable;

// "package.name," for every function of the packages, group by group, each group's constants
// after its functions when `constants` is true: what a model's mention function lists so that
// the runtime publishes those names to it.
inline std::string PackageNames(const std::vector<const ScriptAPIPackage*>& packages, bool constants)
{
    std::string names;
    for (const ScriptAPIPackage* package : packages)
        for (u32 group = 0; group < ScriptAPIPackage::kGroupCount; ++group) {
            for (u32 i = 0; i < package->GetFunctionCount(group); ++i)
                names += std::string(package->GetScriptName()) + "." + package->GetFunctionAt(group, i)->name + ",";
            if (constants)
                for (u32 i = 0; i < package->GetConstantCount(group); ++i)
                    names += std::string(package->GetScriptName()) + "." + package->GetConstantAt(group, i)->name + ",";
        }
    return names;
}

// Names the tests give to engine objects, so that descriptions of handles are stable.
inline std::map<const void*, std::string>& KnownObjects()
{
    static std::map<const void*, std::string> objects;
    return objects;
}

// A value as text: numbers with "%g", texts quoted, handles by the kind and name of their target.
inline std::string Describe(const Record& record)
{
    char text[64];
    switch (record.type) {
    case Record::kTypeNil: return "nil";
    case Record::kTypeNumber: std::snprintf(text, sizeof(text), "%g", static_cast<double>(record.value.number)); return text;
    case Record::kTypeString: return record.value.string != nullptr ? "'" + std::string(record.value.string) + "'" : "<null>";
    case Record::kTypeBoolean: return record.value.boolean != 0 ? "true" : "false";
    case Record::kTypeHandle: {
        AIRuntime* runtime = Kernel::GetInstance()->GetCurrentGame() != nullptr
                                 ? Kernel::GetInstance()->GetCurrentGame()->FindAIRuntime()
                                 : nullptr;
        const u32 index = record.value.handle;
        const AIRuntime::Handle* entry = runtime != nullptr && index > 0 ? runtime->GetHandleAt(index - 1) : nullptr;
        if (entry == nullptr)
            return "h?";
        auto known = KnownObjects().find(entry->pointer);
        std::snprintf(text, sizeof(text), "h%u:", entry->kind & 0xFFu);
        return text + (entry->pointer == nullptr ? std::string("null")
                                                 : known != KnownObjects().end() ? known->second : std::string("?"));
    }
    default: return "type" + std::to_string(record.type);
    }
}

inline std::string DescribeAll(u32 count, const Record* records)
{
    std::string text;
    for (u32 i = 0; i < count; ++i)
        text += (i > 0 ? "," : "") + Describe(records[i]);
    return text;
}

// A plug-in of the SDK version the tests speak, holding one package of functions and no
// constants: itself.
class OnePackagePlugin : public K7ZX::Plugin, public K7ZX::PluginPackage {
public:
    u32 GetSDKVersion() const override { return 0x1090009; }
    u32 GetAIPackageCount() const override { return 1; }
    K7ZX::PluginPackage* GetAIPackageAt(u32 index) override { return index == 0 ? this : nullptr; }
    void OnEngineEvent(u32, void*, void*) override {}
    u32 GetConstantCount() const override { return 0; }
    const K7ZX::AIConstant* GetConstantAt(u32) const override { return nullptr; }
};

// The plug-in package "native": call("package.name", ...) runs the engine's native through the
// table it was handed at registration; describe(...) gives its arguments as text.
class NativeCaller final : public OnePackagePlugin {
public:
    K7ZX::AIEngineAPI* GetAIEngineAPI() override { return &table; }

    const char* GetName() const override { return "native"; }
    u32 GetFunctionCount() const override { return 2; }
    const K7ZX::AIFunction* GetFunctionAt(u32 index) const override { return index < 2 ? &functions[index] : nullptr; }

    // The function the table holds for "package.name", null when it holds none.
    static K7ZX::NativeAPIFunction Lookup(const std::string& qualifiedName)
    {
        const size_t point = qualifiedName.find('.');
        if (point == std::string::npos)
            return nullptr;
        const NativeAPIRow* row =
            NativeAPITable::Find(qualifiedName.substr(0, point).c_str(), qualifiedName.substr(point + 1).c_str());
        return row != nullptr ? table.GetFunctionAt(row->slot) : nullptr;
    }

private:
    static u32 Call(u32 count, const Record* arguments, Record* results)
    {
        const char* name = count > 0 ? arguments[0].ToString() : nullptr;
        K7ZX::NativeAPIFunction function = name != nullptr ? Lookup(name) : nullptr;
        if (function == nullptr) {
            Record::SetString(results[0], "no native");
            return 1;
        }
        return function(count - 1, arguments + 1, results);
    }
    static u32 DescribeArguments(u32 count, const Record* arguments, Record* results)
    {
        Record::SetString(results[0], DescribeAll(count, arguments).c_str());
        return 1;
    }

    static inline AINativeAPI table;
    const K7ZX::AIFunction functions[2] = {{"call", &Call}, {"describe", &DescribeArguments}};
};

// The fixture game: kernel up on a temporary data folder, user 0 (the main user) running the
// probe model, a scene and an object to hand out, and the caller plug-in added.
class NativeAPIGameTest : public GameTest {
protected:
    void SetUp() override
    {
        folder = (std::filesystem::temp_directory_path() / ("corvane-nativeapi-" + std::to_string(getpid()))).string() + "/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Kernel::GetInstance()->Init(1);
        Kernel::GetInstance()->SetDataFolder(folder.c_str());
        GameTest::SetUp();
        Messages().clear();
        Log::SetMessageCallback([](u32, const char* text) { Messages().emplace_back(text); });
        probe = std::make_unique<ModelMaker>("Probe");
        probe->Handler("onRun", "function Probe.onRun(code) out = (loadstring(code))() end", AIHandler::kFlagCustom);
        probe->Function("mention", MentionBodies());
        user = game->CreatePlayer(0);
        instance = user->GetAIController().AddAIModel(probe->Get());
        ASSERT_TRUE(runtime->AddPlugin(&caller));
        KnownObjects().clear();
        KnownObjects()[user] = "user";
    }
    void TearDown() override
    {
        Log::SetMessageCallback(nullptr);
        Log::Enable(1);
        KnownObjects().clear();
        GameTest::TearDown();
        Kernel::GetInstance()->Shutdown();
        Kernel::GetInstance()->SetDataFolder("");
        std::filesystem::remove_all(folder);
    }

    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }

    // Every script function whose native twin has a body, named so the runtime publishes it.
    static std::string MentionBodies()
    {
        std::string source = "function Probe.mention() return {";
        for (u32 i = 0; i < NativeAPITable::kRowCount; ++i) {
            const NativeAPIRow& row = NativeAPITable::GetRows()[i];
            if (row.function != nullptr)
                source += std::string(row.package) + "." + row.script + ",";
        }
        return source + "} end";
    }

    // `maker` becomes a model `name` whose custom handler "onRun" runs the code it is given (the
    // result in the global out) and whose function "mention" is `mention`; `added` is its instance
    // on the user. Call inside ASSERT_NO_FATAL_FAILURE.
    void AddRunModel(std::unique_ptr<ModelMaker>& maker, AIInstance*& added, const std::string& name,
                     const std::string& mention)
    {
        maker = std::make_unique<ModelMaker>(name.c_str());
        maker->Handler("onRun", "function " + name + ".onRun(code) out = (loadstring(code))() end",
                       AIHandler::kFlagCustom);
        maker->Function("mention", mention);
        added = user->GetAIController().AddAIModel(maker->Get());
        ASSERT_NE(added, nullptr);
    }

    // Runs Lua code in the onRun handler of `in`, the probe's when none is given (one outermost
    // call); the global out as text.
    std::string Run(const std::string& code, AIInstance* in = nullptr)
    {
        return RunIn(in != nullptr ? in : instance, "", code);
    }
    // The same in `in` with `prelude` before the code in the one call; a failure names the code.
    std::string RunIn(AIInstance* in, const std::string& prelude, const std::string& code)
    {
        AIVariable argument;
        argument.SetStringValue(String((prelude + code).c_str()));
        EXPECT_EQ(in->CallHandler("onRun", 1, &argument), 0u) << code;
        return Global("out");
    }
    // The described results of one call made in `in` after the prelude's locals exist: the
    // script call, or with native set the same arguments through the caller plug-in.
    std::string CallIn(AIInstance* in, const std::string& prelude, const std::string& function,
                       const std::string& arguments, bool native)
    {
        return Run(prelude + " return native.describe(" + TwinCallSupport::TwinCall(function, arguments, native) + ")", in);
    }
    // Both sides must give the expected text.
    void ExpectBothIn(AIInstance* in, const std::string& prelude, const std::string& function,
                      const std::string& arguments, const std::string& expected)
    {
        EXPECT_EQ(CallIn(in, prelude, function, arguments, false), expected) << "script " << function << "(" << arguments << ")";
        EXPECT_EQ(CallIn(in, prelude, function, arguments, true), expected) << "native " << function << "(" << arguments << ")";
    }

    // Two more players beside the main user: a local one and a remote one, named in descriptions.
    void AddSecondAndRemote(GamePlayer*& second, GamePlayer*& remote)
    {
        second = game->CreatePlayer(1);
        remote = game->CreatePlayer(2);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(remote, nullptr);
        remote->SetLocal(false);
        KnownObjects()[second] = "second";
        KnownObjects()[remote] = "remote";
    }

    std::string folder;
    std::unique_ptr<ModelMaker> probe;
    GamePlayer* user = nullptr;
    AIInstance* instance = nullptr;
    NativeCaller caller;
};

} // namespace NativeAPITestsSupport
