// Every native API function that has a body, called with hostile arguments: from a handler as
// a script function and directly as a native, each call its own outermost call on a fresh
// fixture game. Nothing may trip the sanitizers, raise a Lua error, or give another result
// count than the row's. Later packages join by their rows alone.
#include "NativeAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/LowLevel/System/System.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace NativeAPITestsSupport;

namespace {

// The script row of a native row, for its argument list.
const ScriptAPIFunction* ScriptRow(const NativeAPIRow& row)
{
    static AIScriptAPI api;
    for (u32 index = 0; index < api.GetPackageCount(); ++index) {
        const ScriptAPIPackage* package = api.GetPackageAt(index);
        if (std::string(package->GetScriptName()) != row.package)
            continue;
        for (u32 group = 0; group < ScriptAPIPackage::kGroupCount; ++group)
            for (u32 i = 0; i < package->GetFunctionCount(group); ++i)
                if (std::string(package->GetFunctionAt(group, i)->name) == row.script)
                    return package->GetFunctionAt(group, i);
    }
    return nullptr;
}

// Arguments the signature lists; "..." stands for three.
u32 Arity(const NativeAPIRow& row)
{
    const ScriptAPIFunction* script = ScriptRow(row);
    const std::string arguments = script != nullptr ? script->arguments : "";
    if (arguments.empty())
        return 0;
    if (arguments == "...")
        return 3;
    return static_cast<u32>(std::count(arguments.begin(), arguments.end(), ',')) + 1;
}

// The hostile values as Lua expressions; h is a user handle, gone a handle whose user was destroyed.
const char* const kScriptValues[] = {"nil", "'12abc'", "-1", "0/0", "1e30", "4294967296", "true", "{}", "h", "gone"};

class SweepTest : public NativeAPIGameTest {
protected:
    // Native values, made inside the outermost call that uses them.
    std::vector<Record> NativeValues()
    {
        std::vector<Record> values(13);
        values[1].SetString("12abc");
        values[2].SetNumber(-1.0f);
        values[3].SetNumber(NAN);
        values[4].SetNumber(1e30f);
        values[5].SetNumber(4294967296.0f);
        values[6].SetBoolean(true);
        values[7].SetHandleIndex(0);
        values[8].SetHandleIndex(runtime->GetHandleCount() + 3);
        values[9].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleUser, user, false));
        values[10].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleTable, &table, false));
        GamePlayer* doomed = game->CreatePlayer(5);
        values[11].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleUser, doomed, false));
        game->DestroyPlayer(5);
        values[12].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleObject, nullptr, false));
        return values; // values[0] is nil
    }

    void CallNative(const NativeAPIRow& row, const std::vector<Record>& arguments, const std::string& what)
    {
        Record results[NativeAPITable::kMaxVariableResults];
        const u32 written = row.function(static_cast<u32>(arguments.size()), arguments.data(), results);
        if (row.results >= 0) {
            EXPECT_EQ(written, static_cast<u32>(row.results)) << row.package << "." << row.name << " " << what;
        }
        for (u32 i = 0; i < written; ++i)
            Describe(results[i]); // every written record is readable
    }

    void SweepNative(const NativeAPIRow& row)
    {
        const u32 arity = Arity(row);
        for (u32 variant = 0; variant < 13; ++variant) {
            for (u32 place = 0; place <= arity; ++place) {
                ASSERT_TRUE(runtime->BeginOutermostCall());
                const std::vector<Record> values = NativeValues();
                // place == arity: the value everywhere; otherwise only at place, nil elsewhere.
                std::vector<Record> arguments(arity);
                for (u32 i = 0; i < arity; ++i)
                    if (place == arity || i == place)
                        arguments[i] = values[variant];
                CallNative(row, arguments, "variant " + std::to_string(variant) + " at " + std::to_string(place));
                runtime->EndOutermostCall();
                if (arity == 0)
                    break;
            }
        }
        ASSERT_TRUE(runtime->BeginOutermostCall());
        CallNative(row, {}, "without arguments");
        runtime->EndOutermostCall();
    }

    void SweepScript(const NativeAPIRow& row)
    {
        const std::string function = std::string(row.package) + "." + row.script;
        std::vector<std::string> calls = {function + "()"};
        const u32 arity = Arity(row);
        for (const char* value : kScriptValues) {
            for (u32 place = 0; place <= arity && arity > 0; ++place) {
                std::string list;
                for (u32 i = 0; i < arity; ++i)
                    list += std::string(i > 0 ? "," : "") + (place == arity || i == place ? value : "nil");
                calls.push_back(function + "(" + list + ")");
            }
        }
        for (const std::string& call : calls) {
            Warnings().clear();
            const std::string out =
                Run("local h = this.getUser() local gone = application.createUser() application.destroyUser(gone) "
                    "local function count(...) return arg.n end return count(" + call + ")");
            for (const std::string& warning : Warnings())
                EXPECT_EQ(warning.find("of AIModel 'Probe'"), std::string::npos) << call << ": " << warning;
            if (row.results >= 0) {
                EXPECT_EQ(out, std::to_string(row.results)) << call;
            }
        }
    }

    AIVariable::Table table;
};

// The packages whose rows hold a body, in table order: one test each, so that the packages run
// side by side and a failure names its package.
std::vector<std::string> SweptPackages()
{
    std::vector<std::string> packages;
    for (u32 slot = 0; slot < NativeAPITable::kRowCount; ++slot) {
        const NativeAPIRow& row = NativeAPITable::GetRows()[slot];
        if (row.function != nullptr && std::find(packages.begin(), packages.end(), row.package) == packages.end())
            packages.emplace_back(row.package);
    }
    return packages;
}

class PackageSweepTest : public SweepTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(PackageSweepTest, EveryFunctionWithABodySurvivesHostileArguments)
{
    System::SetURLOpener("true"); // the URLs swept open nothing
    u32 swept = 0;
    for (u32 slot = 0; slot < NativeAPITable::kRowCount; ++slot) {
        const NativeAPIRow& row = NativeAPITable::GetRows()[slot];
        if (row.function == nullptr || GetParam() != row.package)
            continue;
        SCOPED_TRACE(std::string(row.package) + "." + row.name);
        // A fresh fixture for every row: a row may end the game or its users.
        TearDown();
        SetUp();
        SweepNative(row);
        if ((row.flags & kNativeOnly) == 0) { // a native-only function has no script side
            TearDown();
            SetUp();
            SweepScript(row);
        }
        Log::Enable(1);
        ++swept;
    }
    EXPECT_GT(swept, 0u);
    System::SetURLOpener(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Packages, PackageSweepTest, ::testing::ValuesIn(SweptPackages()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
