#include "EngineCore/HighLevel/AI/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/LuaScriptFrame.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "Lua50/lua50.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

TEST(ScriptPackageTest, RegistryListsEachPackageOnceWithAIFirst)
{
    AIScriptAPI registry;
    ASSERT_GE(registry.GetPackageCount(), 1u);
    EXPECT_STREQ(registry.GetPackageAt(0)->GetScriptName(), "ai");
    EXPECT_FALSE(registry.AddPackage(registry.GetPackageAt(0)));
    EXPECT_EQ(registry.GetPackageAt(registry.GetPackageCount()), nullptr);
}

TEST(ScriptPackageTest, AIPackageRows)
{
    const ScriptAPIPackage& ai = AIScriptAPI_AI::GetInstance();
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
    EXPECT_EQ(ai.GetDeprecatedFunctionAt(0)->implementation, ai.GetHiddenFunctionAt(0)->implementation);
    EXPECT_EQ(ai.GetDeprecatedFunctionAt(1)->implementation, ai.GetHiddenFunctionAt(3)->implementation);
    for (u32 group = 0; group < ScriptAPIPackage::kGroupCount; ++group)
        EXPECT_EQ(ai.GetConstantCount(group), 0u);
    EXPECT_STREQ(ai.GetSecondText(), "");
}

TEST(ScriptPackageTest, LuaFrameReadsArgumentsByTheConventions)
{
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
    const u32 indexes[] = {0, 0, 0xFFFFFFFFu, 3, 12, 0};
    for (u32 position = 1; position <= 6; ++position)
        EXPECT_EQ(frame.ReadIndex(position), indexes[position - 1]) << position;
    EXPECT_EQ(frame.ReadHandle(7), 7u);
    EXPECT_EQ(frame.ReadHandle(4), 0u);
    EXPECT_EQ(frame.ReadHandle(8), 0u);
    EXPECT_EQ(frame.GetKind(8), ScriptFrame::kOther);
    EXPECT_EQ(frame.GetKind(9), ScriptFrame::kNone);
    u32 length = 99;
    EXPECT_EQ(frame.ReadString(6, length), nullptr);
    EXPECT_EQ(length, 0u);
    lua50_close(state);
}

} // namespace
