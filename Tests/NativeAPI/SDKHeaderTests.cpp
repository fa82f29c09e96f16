// The generated SDK header against the engine: the same layouts, the same identifiers and
// slots, and constant records that hold the script constants' values.
#include <K7ZX/K7ZX.h>

#include "EngineCore/HighLevel/AI/API/NativeAPIRow.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/K7ZX/AIConstant.h"
#include "EngineCore/K7ZX/AIEngineAPI.h"
#include "EngineCore/K7ZX/AIFunction.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/K7ZX/Plugin.h"
#include "EngineCore/K7ZX/PluginPackage.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace Engine = Corvane::EngineCore;
namespace EngineK7ZX = Corvane::EngineCore::K7ZX;

static_assert(sizeof(::K7ZX::AIVariable) == sizeof(EngineK7ZX::AIVariable));
// Equal sizes alone would still pass if two members changed places, so the offset of the value is
// compared too: a plugin and the engine must find it at the same byte.
static_assert(offsetof(::K7ZX::AIVariable, value) == offsetof(EngineK7ZX::AIVariable, value));
static_assert(sizeof(::K7ZX::AIFunction) == sizeof(EngineK7ZX::AIFunction));
static_assert(offsetof(::K7ZX::AIFunction, function) == offsetof(EngineK7ZX::AIFunction, function));
static_assert(sizeof(::K7ZX::AIConstant) == sizeof(EngineK7ZX::AIConstant));
static_assert(offsetof(::K7ZX::AIConstant, type) == offsetof(EngineK7ZX::AIConstant, type));
static_assert(offsetof(::K7ZX::AIConstant, value) == offsetof(EngineK7ZX::AIConstant, value));
// The two enums are different types, so both sides are cast to int to be compared.
static_assert(static_cast<int>(::K7ZX::AIVariable::kTypeHandle) == static_cast<int>(EngineK7ZX::AIVariable::kTypeHandle));
static_assert(sizeof(::K7ZX::AIEngineAPI) == sizeof(EngineK7ZX::AIEngineAPI));
static_assert(sizeof(::K7ZX::Plugin) == sizeof(EngineK7ZX::Plugin));
static_assert(sizeof(::K7ZX::PluginPackage) == sizeof(EngineK7ZX::PluginPackage));

namespace {

TEST(SDKHeader, StatesTheEnginesEntryPointVersionsEventsAndLimit)
{
    using Engine::Game;
    EXPECT_STREQ(::K7ZX::kEntryPointName, EngineK7ZX::kPluginEntryPoint);
    EXPECT_EQ(::K7ZX::kSDKVersion, EngineK7ZX::kCurrentSDKVersion);
    EXPECT_EQ(::K7ZX::kFirstEventSDKVersion, Game::kMinimumEventSDKVersion);
    EXPECT_EQ(::K7ZX::kMaxResultCount, EngineK7ZX::kMaxNativeValueCount);
    // Paired by position with the engine array below: entry i must be the same event in both, and
    // a new event needs a place in each as well as a higher bound in the loop.
    const std::uint32_t header[] = {::K7ZX::kEventStart,      ::K7ZX::kEventPause,          ::K7ZX::kEventResume,
                                    ::K7ZX::kEventStop,       ::K7ZX::kEventFrameBegin,     ::K7ZX::kEventFrameEnd,
                                    ::K7ZX::kEventBeforeUsersDrawn, ::K7ZX::kEventAfterUsersDrawn};
    const std::uint32_t engine[] = {Game::kPluginEventStart,      Game::kPluginEventPause,
                                    Game::kPluginEventResume,     Game::kPluginEventStop,
                                    Game::kPluginEventFrameBegin, Game::kPluginEventFrameEnd,
                                    Game::kPluginEventBeforeUsersDrawn, Game::kPluginEventAfterUsersDrawn};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(header[i], engine[i]) << "event " << i;
}

TEST(SDKHeader, ListsTheEnginesIdentifiersInSlotOrder)
{
    // Stops the test on a difference, because the loop uses one slot number for both tables and
    // would read past the end of a shorter one.
    ASSERT_EQ(::K7ZX::NativeAPI::kFunctionCount, Engine::NativeAPITable::kRowCount);
    for (std::uint32_t slot = 0; slot < ::K7ZX::NativeAPI::kFunctionCount; ++slot) {
        const ::K7ZX::NativeAPI::FunctionEntry& entry = ::K7ZX::NativeAPI::kFunctions[slot];
        const Engine::NativeAPIRow& row = Engine::NativeAPITable::GetRows()[slot];
        ASSERT_EQ(entry.slot, slot);
        EXPECT_EQ(entry.id, row.id) << row.name;
        EXPECT_STREQ(entry.package, row.package);
        EXPECT_STREQ(entry.name, row.name);
    }
    EXPECT_EQ(::K7ZX::NativeAPI::log_message, Engine::NativeAPITable::Find("log", "message")->id);
    // Compared with a literal instead of a lookup, so an identifier that changed in the header and
    // the engine alike still fails.
    EXPECT_EQ(::K7ZX::NativeAPI::pixelmap_lock, 0x5527937eu);
}

// A package's public numeric constants, from the row table.
std::vector<std::pair<std::string, float>> PublicConstants(const char* package)
{
    std::vector<std::pair<std::string, float>> constants;
    std::string wanted = package;
#define SDK_TEST_IGNORE(...)
// The group name is pasted onto SDK_TEST_IS_PUBLIC_, so Public becomes true and Hidden or
// Deprecated becomes false; a group without such a define wouldn't compile.
#define SDK_TEST_IS_PUBLIC_Public true
#define SDK_TEST_IS_PUBLIC_Hidden false
#define SDK_TEST_IS_PUBLIC_Deprecated false
#define SDK_TEST_CONSTANT(group, name, type, number, text, hidden, description)                                  \
    if (SDK_TEST_IS_PUBLIC_##group)                                                                \
        constants.emplace_back(name, number);
// Each package's list is expanded into the function, but only the one whose name equals the
// argument runs: for "hud", the block compared with "hud" appends its public constants in row
// order, which ExpectRecords relies on.
#define SDK_TEST_PACKAGE(scriptName, LIST)                                                          \
    if (wanted == #scriptName) {                                                                   \
        LIST(SDK_TEST_IGNORE, SDK_TEST_CONSTANT)                                                   \
    }
    CORVANE_SCRIPT_PACKAGES(SDK_TEST_PACKAGE)
    return constants;
}

// Reads a constant object as a plain array of AIVariable, so the object must hold nothing but
// records, one for each public constant and in row order.
template <typename Object>
void ExpectRecords(const Object& object, const char* package)
{
    const auto constants = PublicConstants(package);
    // A different count returns here, before the loop can index past the end of the object. Only
    // this helper ends, so the caller goes on to the next package.
    ASSERT_EQ(sizeof(Object) / sizeof(::K7ZX::AIVariable), constants.size()) << package;
    const auto* records = reinterpret_cast<const ::K7ZX::AIVariable*>(&object);
    for (size_t i = 0; i < constants.size(); ++i) {
        EXPECT_EQ(records[i].type, ::K7ZX::AIVariable::kTypeNumber) << constants[i].first;
        EXPECT_EQ(records[i].GetNumberValue(), constants[i].second) << constants[i].first;
        // The seven reserved bytes are compared as well, since the type and value checks wouldn't
        // notice stray data there.
        const std::uint8_t zeros[7] = {};
        EXPECT_EQ(std::memcmp(records[i].reserved, zeros, 7), 0);
    }
}

TEST(SDKHeader, ConstantObjectsHoldTheScriptConstants)
{
    using API = ::K7ZX::AIEngineAPI;
    ExpectRecords(API::animation, "animation");
    ExpectRecords(API::application, "application");
    ExpectRecords(API::hud, "hud");
    ExpectRecords(API::input, "input");
    ExpectRecords(API::object, "object");
    ExpectRecords(API::pixelmap, "pixelmap");
    ExpectRecords(API::scene, "scene");
    ExpectRecords(API::shape, "shape");
    ExpectRecords(API::system, "system");
    ExpectRecords(API::user, "user");
    // These constants are single members instead of package objects, so ExpectRecords can't walk
    // them and their values are written out.
    EXPECT_EQ(API::network_kDefaultServerPort.GetNumberValue(), 5354.0f);
    // The largest finite float, not IEEE infinity.
    EXPECT_EQ(API::math_kInfinity.GetNumberValue(), 3.40282347e38f);
    EXPECT_EQ(API::math_kEpsilon.GetNumberValue(), 1e-6f);
    EXPECT_EQ(API::math_kPi.GetNumberValue(), 3.14159265f);
    EXPECT_TRUE(API::kNil.IsNil());
}

} // namespace
