/*
 * Checks the script packages that AIScriptAPI registers, from the rows they publish down to how
 * their functions read arguments from a Lua stack. The test of long names joins the helpers:
 * FindScriptFunction finds a row, CallWithName runs its implementation in a protected call and
 * turns the results into text, and KeepWarning stores the line logged meanwhile in the list behind
 * WarningLines. That list, the log's warning callback and the game log budget outlive a single
 * test, so the test that uses them sets them up before its loop and puts the callback and the
 * budget back afterwards. No engine is started here, which limits the calls to those answered
 * before a function's body.
 */
#include "EngineCore/HighLevel/AI/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/LuaScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptNameArguments.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "Lua50/lua50.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

TEST(ScriptPackageTest, RegistryListsEachPackageOnceWithAIFirst)
{
    // Nothing is added by hand before the count is read, so the constructor alone has to register
    // the packages.
    AIScriptAPI registry;
    ASSERT_GE(registry.GetPackageCount(), 1u);
    EXPECT_STREQ(registry.GetPackageAt(0)->GetScriptName(), "ai");
    // Adding a package that is already listed must report false.
    EXPECT_FALSE(registry.AddPackage(registry.GetPackageAt(0)));
    // The count is one past the last valid index, and asking for it must give null.
    EXPECT_EQ(registry.GetPackageAt(registry.GetPackageCount()), nullptr);
}

TEST(ScriptPackageTest, AIPackageRows)
{
    const ScriptAPIPackage& ai = AIScriptAPI_AI::GetInstance();
    // Collects names in index order, so the comparisons below pin the order of the rows as well as
    // their presence.
    auto names = [&](u32 group) {
        std::vector<std::string> out;
        for (u32 i = 0; i < ai.GetFunctionCount(group); ++i)
            out.push_back(ai.GetFunctionAt(group, i)->name);
        return out;
    };
    EXPECT_TRUE(names(ScriptAPIPackage::kGroupPublic).empty());
    EXPECT_EQ(names(ScriptAPIPackage::kGroupHidden),
              (std::vector<std::string>{"setget", "getLinkedObject", "getLinkedUser", "sendStateChange",
                                        "postStateChange", "sendEvent", "postEvent", "callNativePluginFunction"}));
    EXPECT_EQ(names(ScriptAPIPackage::kGroupDeprecated), (std::vector<std::string>{"setBaseVariable", "changeState"}));
    // The deprecated names are second names for hidden functions and share their function
    // pointers: setBaseVariable with setget at row 0, changeState with sendStateChange at row 3.
    // The rows are found by index, so a hidden row inserted ahead of these moves the numbers.
    EXPECT_EQ(ai.GetDeprecatedFunctionAt(0)->implementation, ai.GetHiddenFunctionAt(0)->implementation);
    EXPECT_EQ(ai.GetDeprecatedFunctionAt(1)->implementation, ai.GetHiddenFunctionAt(3)->implementation);
    for (u32 group = 0; group < ScriptAPIPackage::kGroupCount; ++group)
        EXPECT_EQ(ai.GetConstantCount(group), 0u);
    EXPECT_STREQ(ai.GetSecondText(), "");
}

TEST(ScriptPackageTest, LuaFrameReadsArgumentsByTheConventions)
{
    // The pushes fill positions 1 to 8 in order, and the frame is made once they are all on the
    // stack. Positions count from 1, as in Lua.
    lua50_State* state = lua50_open();
    lua50_pushnumber(state, -1.0f);
    lua50_pushnumber(state, NAN);
    lua50_pushnumber(state, 1e20f);
    lua50_pushnumber(state, 3.9f);
    lua50_pushstring(state, "12");
    lua50_pushboolean(state, 0);
    lua50_pushlightuserdata(state, reinterpret_cast<void*>(7));
    lua50_newtable(state);
    LuaScriptFrame frame(state);
    EXPECT_EQ(frame.GetArgumentCount(), 8u);
    // One expected index for each of positions 1 to 6: -1 and NaN give 0, 1e20 stops at the
    // largest u32, 3.9 drops its fraction to 3, the string "12" converts to 12 and false gives 0.
    // A plain C++ cast of the first three to an unsigned integer would be undefined, so the frame
    // has to treat them apart.
    const u32 indexes[] = {0, 0, 0xFFFFFFFFu, 3, 12, 0};
    for (u32 position = 1; position <= 6; ++position)
        EXPECT_EQ(frame.ReadIndex(position), indexes[position - 1]) << position;
    // A handle comes from light userdata, here the pointer value 7. A number or a table gives 0.
    EXPECT_EQ(frame.ReadHandle(7), 7u);
    EXPECT_EQ(frame.ReadHandle(4), 0u);
    EXPECT_EQ(frame.ReadHandle(8), 0u);
    EXPECT_EQ(frame.GetKind(8), ScriptFrame::kOther);
    // Position 9 is past the last argument, which differs from an argument of another kind such as
    // the table at 8.
    EXPECT_EQ(frame.GetKind(9), ScriptFrame::kNone);
    // Starts at 99 so that the check for 0 proves the failed read writes the length.
    u32 length = 99;
    EXPECT_EQ(frame.ReadString(6, length), nullptr);
    EXPECT_EQ(length, 0u);
    lua50_close(state);
}

// The log callback is a plain function pointer that carries no context, so the collected lines
// live in a static that both it and the test can reach.
std::vector<std::string>& WarningLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// Storing the text as a std::string copies it, so the line stays readable after the callback
// returns.
void KeepWarning(u32, const char* text) { WarningLines().push_back(text); }

// Searches all groups, hidden and deprecated ones included, of the package with the given script
// name. Returns null when no row matches.
const ScriptAPIFunction* FindScriptFunction(const AIScriptAPI& registry, const char* package, const char* name)
{
    for (u32 p = 0; p < registry.GetPackageCount(); ++p) {
        const ScriptAPIPackage* at = registry.GetPackageAt(p);
        if (std::string(at->GetScriptName()) != package)
            continue;
        for (u32 group = 0; group < ScriptAPIPackage::kGroupCount; ++group)
            for (u32 i = 0; i < at->GetFunctionCount(group); ++i)
                if (std::string(at->GetFunctionAt(group, i)->name) == name)
                    return at->GetFunctionAt(group, i);
    }
    return nullptr;
}

// The results of a call as text: "false", "nil", ... separated by spaces.
std::string CallWithName(lua50_State* state, const ScriptAPIFunction& function, u32 position, u32 count,
                         const std::string& name)
{
    // Drops what the last call left, so the stack top after this call counts its own results
    // alone.
    lua50_settop(state, 0);
    lua50_pushcfunction(state, function.implementation);
    // All arguments but the tested one are nil. With position 2 and count 3 the function receives
    // nil, the name, nil, so a refusal cannot depend on valid companions.
    for (u32 p = 1; p <= count; ++p) {
        if (p == position)
            lua50_pushlstring(state, name.data(), name.size());
        else
            lua50_pushnil(state);
    }
    // The protected call replaces the function and its arguments with the results, or with an
    // error message. That message becomes the answer, so a Lua error shows up as a mismatch in the
    // failing row.
    if (lua50_pcall(state, static_cast<int>(count), LUA50_MULTRET, 0) != 0)
        return std::string("error: ") + lua50_tostring(state, -1);
    std::string answer;
    for (int i = 1; i <= lua50_gettop(state); ++i) {
        answer += answer.empty() ? "" : " ";
        if (lua50_isboolean(state, i))
            answer += lua50_toboolean(state, i) ? "true" : "false";
        else
            answer += lua50_isnil(state, i) ? "nil" : "other";
    }
    return answer;
}

// No name of a resource, a model, a file or a folder can be longer than the longest path a file
// open tries: every script function that takes one refuses a longer one before its body runs
// (which would copy it, join it to each folder and extension, and look each up), answering its
// failure with one line. The body never runs here: without an engine it could not.
TEST(ScriptPackageTest, NamesLongerThanAnyPathAreRefusedBeforeTheBody)
{
    struct Case {
        const char* package;
        const char* function;
        u32 position;
        u32 argumentCount;
        // An empty text means the function returns no values at all, which is not the same as
        // "nil", one returned value.
        const char* answer;
    };
    const Case cases[] = {
        {"application", "forceModelToStayLoaded", 1, 2, ""},
        {"application", "forceResourceToStayLoaded", 1, 3, ""},
        {"application", "isModelLoaded", 1, 1, "false"},
        {"application", "isResourceLoaded", 1, 2, "false"},
        {"application", "isModelReferenced", 1, 1, "false"},
        {"application", "isResourceReferenced", 1, 2, "false"},
        {"application", "getResourceProperty", 1, 3, "nil"},
        {"application", "loadCurrentUserEnvironment", 1, 1, "false"},
        {"application", "setCurrentUserScene", 1, 2, "false"},
        {"application", "startCurrentUserScenePreloading", 1, 3, "false"},
        {"application", "createRuntimeScene", 2, 2, "false"},
        {"application", "playOverlayMovie", 1, 1, "false"},
        {"application", "playOverlayExternalMovie", 1, 1, "false"},
        {"application", "saveCurrentUserScreen", 1, 3, ""},
        {"application", "saveCurrentUserViewportToTexture", 1, 3, "false"},
        {"application", "registerNativePlugin", 1, 1, "false"},
        {"cache", "addFile", 1, 3, ""},
        {"cache", "addStreamFile", 1, 2, ""},
        {"cache", "sendFile", 1, 2, "false"},
        {"cache", "removeFile", 1, 1, ""},
        {"cache", "getFileContentAsString", 1, 1, "nil"},
        {"camera", "setDistortionMap", 2, 3, ""},
        {"camera", "setRenderMap", 2, 2, ""},
        {"hud", "newTemplateInstance", 2, 3, "false"},
        {"hud", "setDefaultFont", 2, 2, "false"},
        {"hud", "setSoundBank", 2, 2, "false"},
        {"hud", "setComponentBackgroundImage", 2, 2, "false"},
        {"hud", "setLabelIcon", 2, 2, "false"},
        {"hud", "setLabelFont", 2, 2, "false"},
        {"hud", "setEditFont", 2, 2, "false"},
        {"hud", "setCheckFont", 2, 2, "false"},
        {"hud", "setCheckIcons", 2, 3, "false"},
        {"hud", "setButtonFont", 2, 2, "false"},
        {"hud", "setListTextFont", 2, 2, "false"},
        {"hud", "setMovieClip", 2, 2, "false"},
        {"hud", "setMovieExternalClip", 2, 2, "false"},
        {"hud", "setSliderThumbImage", 2, 2, "false"},
        {"hud", "setListItemsBackgroundImage", 2, 2, "false"},
        {"hud", "setListItemsBackgroundImageSelected", 2, 2, "false"},
        {"hud", "setListItemIconAt", 4, 4, "false"},
        {"hud", "setRenderMap", 2, 2, "false"},
        {"mesh", "getResourceHandle", 1, 1, "nil"},
        {"microphone", "startRecordingAsMusic", 1, 1, "false"},
        {"object", "addAIModel", 2, 2, "false"},
        {"object", "setAnimBank", 2, 2, "false"},
        {"object", "setSoundBank", 2, 2, "false"},
        {"pixelmap", "getResourceHandle", 1, 1, "nil"},
        {"pixelmap", "createBrushFromTexture", 3, 3, "false"},
        {"pixelmap", "saveToTexture", 2, 2, "false"},
        {"scene", "createRuntimeObject", 2, 2, "nil"},
        {"scene", "setSkyBoxFaceMap", 3, 3, ""},
        {"scene", "setOceanFoamMap", 2, 2, ""},
        {"scene", "setColorGradingTexture", 2, 2, ""},
        {"scene", "setBackgroundTexture", 2, 2, ""},
        {"shape", "setMeshMaterial", 2, 2, ""},
        {"shape", "setMeshSubsetMaterial", 3, 3, ""},
        {"shape", "compareMeshSubsetMaterial", 3, 3, "false"},
        {"shape", "overrideMeshMaterialEffectMap0", 2, 3, ""},
        {"shape", "overrideMeshSubsetMaterialEffectMap0", 3, 4, ""},
        {"shape", "overrideMeshMaterialEffectMap1", 2, 3, ""},
        {"shape", "overrideMeshSubsetMaterialEffectMap1", 3, 4, ""},
        {"shape", "overrideMeshMaterialNormalMap", 2, 3, ""},
        {"shape", "overrideMeshSubsetMaterialNormalMap", 3, 4, ""},
        {"shape", "overrideMeshMaterialSpecularMap", 2, 3, ""},
        {"shape", "overrideMeshSubsetMaterialSpecularMap", 3, 4, ""},
        {"system", "findFiles", 2, 3, "false"},
        {"system", "findDirectories", 2, 2, "false"},
        {"system", "getDirectoryFreeSpace", 1, 1, "nil"},
        {"user", "addAIModel", 2, 2, "false"},
        {"user", "loadEnvironment", 2, 2, "false"},
        {"user", "setScene", 2, 2, "nil"},
        {"user", "startScenePreloading", 2, 4, "false"},
        {"video", "startCaptureToPixelMap", 1, 1, "false"},
        {"xml", "createFromResource", 2, 2, "false"},
    };
    AIScriptAPI registry;
    lua50_State* state = lua50_open();
    // The warnings are later searched for this length. One string serves all the rows, because Lua
    // copies it at the push.
    const std::string name(100000, 'a');
    // Starting from a reset budget keeps lines logged by earlier tests from affecting the count of
    // one warning per call.
    LogBudget::Game().ResetForTesting();
    Log::SetWarningCallback(&KeepWarning);
    for (const Case& c : cases) {
        const ScriptAPIFunction* function = FindScriptFunction(registry, c.package, c.function);
        ASSERT_NE(function, nullptr) << c.package << "." << c.function;
        // Cleared before each call, so a size of 1 afterwards belongs to this row.
        WarningLines().clear();
        EXPECT_EQ(CallWithName(state, *function, c.position, c.argumentCount, name), c.answer)
            << c.package << "." << c.function;
        // Must stop the test on failure, since the next check reads the first element.
        ASSERT_EQ(WarningLines().size(), 1u) << c.package << "." << c.function;
        EXPECT_NE(WarningLines()[0].find("of 100000 bytes refused"), std::string::npos) << WarningLines()[0];
    }
    Log::SetWarningCallback(nullptr);
    LogBudget::Game().ResetForTesting();
    lua50_close(state);
}

// The bound is the longest path: a name of that many bytes goes on to the body.
TEST(ScriptPackageTest, ANameAsLongAsTheLongestPathIsNotRefused)
{
    lua50_State* state = lua50_open();
    // The value is 257. With it a refusal leaves a single false on the stack, as the last checks
    // show.
    const u32 booleanResult = 1u | (1u << 8);
    lua50_pushlstring(state, std::string(File::kMaxPathLength, 'a').c_str(), File::kMaxPathLength);
    LuaScriptFrame frame(state);
    EXPECT_FALSE(RefuseLongNames(frame, NameAt(1), booleanResult));
    // A name that passes adds nothing to the stack, leaving the arguments as the body expects
    // them.
    EXPECT_EQ(lua50_gettop(state), 1);
    // One byte over the limit, placed at position 2 while the accepted name stays at 1. The same
    // frame can then show that the position asked for decides the outcome.
    lua50_pushlstring(state, std::string(File::kMaxPathLength + 1, 'a').c_str(), File::kMaxPathLength + 1);
    LuaScriptFrame longer(state);
    EXPECT_FALSE(RefuseLongNames(longer, NameAt(1), booleanResult)) << "only the positions named are read";
    EXPECT_TRUE(RefuseLongNames(longer, NameAt(2), booleanResult));
    // Two arguments plus one result. The earlier check of position 1 pushed nothing, or the top
    // would be 4.
    ASSERT_EQ(lua50_gettop(state), 3);
    EXPECT_TRUE(lua50_isboolean(state, 3) && !lua50_toboolean(state, 3));
    lua50_close(state);
}

} // namespace
