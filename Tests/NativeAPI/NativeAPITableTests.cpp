#include "NativeAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/LowLevel/Core/Crc32.h"

#include <cstring>
#include <set>

using namespace NativeAPITestsSupport;

namespace {

// Finds a row that a test takes for granted. A missing name fails the expectation but still
// returns a zeroed static row, so the caller can go on reading fields: its function is null and
// its flags are 0.
const NativeAPIRow& Row(const char* package, const char* name)
{
    const NativeAPIRow* row = NativeAPITable::Find(package, name);
    EXPECT_NE(row, nullptr) << package << "." << name;
    static const NativeAPIRow none{};
    return row != nullptr ? *row : none;
}

// Ascending identifiers, each owning one slot, every slot owned once.
TEST(NativeAPITable, IdentifiersAreAscendingAndOwnOneSlotEach)
{
    u32 count = 0;
    const AINativeAPI::Identifier* identifiers = AINativeAPI::GetIdentifiers(count);
    ASSERT_EQ(count, AINativeAPI::kSlotCount);
    std::set<u32> slots;
    for (u32 i = 0; i < count; ++i) {
        // Strictly less, so a repeated identifier fails as well as one out of order.
        if (i > 0) {
            ASSERT_LT(identifiers[i - 1].id, identifiers[i].id) << i;
        }
        slots.insert(identifiers[i].slot);
        EXPECT_EQ(NativeAPITable::GetRows()[identifiers[i].slot].id, identifiers[i].id);
    }
    // Together the two checks leave no gap: as many distinct slots as kSlotCount, the largest
    // being kSlotCount - 1. With three slots, {0, 1, 3} would pass the size check but fail on the
    // largest, 3 instead of 2.
    EXPECT_EQ(slots.size(), AINativeAPI::kSlotCount);
    EXPECT_EQ(*slots.rbegin(), AINativeAPI::kSlotCount - 1);
}

TEST(NativeAPITable, FixedIdentifiersAndTellingSlots)
{
    struct Case {
        const char* package;
        const char* name;
        u32 id;   // 0: ours, the CRC-32 of "package.name"
        i32 slot; // -1: not telling
    } cases[] = {
        {"animation", "setCurrentClip", 0, 0},
        {"animation", "enablePlayback", 0, 38},
        {"collider", "create", 0, 185},
        {"collider", "isDisabledWhenObjectInactive", 0, 190},
        {"debug", "drawLine", 0, 191},
        {"debug", "getFailedToCompileShaderList", 0, 196},
        {"group", "getSubObjectCount", 0, 310},
        {"group", "getSubObjectAt", 0, 311},
        {"log", "message", 0, -1},
        {"pixelmap", "lock", 0x5527937e, -1},
        {"pixelmap", "getPixels", 0x7e5b591f, -1},
        {"scene", "setObjectTag", 0x2e1e9923, -1},
        {"scene", "setRuntimeObjectTag", 0x0c251f55, -1},
        {"application", "getRenderTargetTextureHandle", 0, -1},
        {"xml", "getRootElement", 0, 1578},
    };
    for (const Case& c : cases) {
        const NativeAPIRow& row = Row(c.package, c.name);
        const std::string qualified = std::string(c.package) + "." + c.name;
        if (c.id != 0) {
            // Rows flagged kNativeOnly and those of xml are exempt from the CRC rule, so a 0 in
            // the case leaves their identifier unchecked and only the slot counts. For log.message
            // the sum runs over the 11 characters of the qualified name, without the terminator,
            // from a start value of 0.
            EXPECT_EQ(row.id, c.id) << qualified;
        } else if ((row.flags & kNativeOnly) == 0 && std::strcmp(c.package, "xml") != 0) {
            EXPECT_EQ(row.id, Crc32::Compute(static_cast<u32>(qualified.size()), qualified.c_str(), 0)) << qualified;
        }
        if (c.slot >= 0) {
            EXPECT_EQ(row.slot, static_cast<u32>(c.slot)) << qualified;
        }
    }
    EXPECT_EQ(std::strcmp(NativeAPITable::GetRows()[AINativeAPI::kSlotCount - 1].package, "xml"), 0);
}

// The registration hands out the rows with a body, once each, in slot order; the three
// identifiers without an engine function are never handed out.
class RecordingEngineAPI : public K7ZX::AIEngineAPI {
public:
    void RegisterFunction(K7ZX::NativeAPIFunctionID id, K7ZX::NativeAPIFunction function) override
    {
        // Appending instead of storing by slot keeps order and repeats visible to the comparison.
        calls.emplace_back(id, function);
    }
    std::vector<std::pair<u32, K7ZX::NativeAPIFunction>> calls;
};

TEST(NativeAPIRegistration, HandsOutEveryFunctionWithABodyOnceAndLogsTheCount)
{
    std::vector<std::string> messages;
    static std::vector<std::string>* sink = &messages;
    Log::SetMessageCallback([](u32, const char* text) { sink->emplace_back(text); });
    RecordingEngineAPI target;
    EXPECT_TRUE(AINativeAPI::RegisterFunctions(&target));
    // A null target is refused; the single message expected below shows that this call logs
    // nothing.
    EXPECT_FALSE(AINativeAPI::RegisterFunctions(nullptr));
    // Detached before `messages` leaves scope, since the callback writes into that local.
    Log::SetMessageCallback(nullptr);

    // Rebuilt from the rows in slot order, so one vector comparison covers identifiers, functions,
    // order and number of calls.
    std::vector<std::pair<u32, K7ZX::NativeAPIFunction>> expected;
    for (u32 slot = 0; slot < NativeAPITable::kRowCount; ++slot) {
        const NativeAPIRow& row = NativeAPITable::GetRows()[slot];
        if (row.function != nullptr)
            expected.emplace_back(row.id, row.function);
    }
    EXPECT_EQ(target.calls, expected);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Registered " + std::to_string(expected.size()) + " native API functions");
    // Packages with bodies, among them application, log and animation.
    EXPECT_NE(Row("application", "getUserCount").function, nullptr);
    EXPECT_NE(Row("log", "message").function, nullptr);
    EXPECT_NE(Row("animation", "setCurrentClip").function, nullptr);
    for (const char* name : {"getAngularSpeedLimit", "getLinearSpeedLimit"})
        EXPECT_NE(Row("dynamics", name).flags & kNativeNoFunction, 0u) << name;
    EXPECT_NE(Row("hud", "setMoviePlaybackProgress").flags & kNativeNoFunction, 0u);
    // The three functions named above already carry the flag, so a total of 3 means that no other
    // row does.
    u32 withoutFunction = 0;
    for (u32 slot = 0; slot < NativeAPITable::kRowCount; ++slot) {
        const NativeAPIRow& row = NativeAPITable::GetRows()[slot];
        if ((row.flags & kNativeNoFunction) != 0) {
            ++withoutFunction;
            EXPECT_EQ(row.function, nullptr) << row.name;
        }
    }
    EXPECT_EQ(withoutFunction, 3u);
}

TEST(NativeAPIRegistration, TheEnginesTableMapsIdentifiersToSlots)
{
    AINativeAPI api;
    const NativeAPIRow& count = Row("application", "getUserCount");
    // Another row's function goes in first under this identifier, so that the replacement on the
    // next line can be seen.
    api.RegisterFunction(count.id, Row("log", "isEnabled").function);
    api.RegisterFunction(count.id, count.function); // a later registration replaces
    api.RegisterFunction(0x12345678u, count.function); // unknown: ignored
    // Going through every slot also shows that the unknown identifier wrote nowhere and that
    // log.isEnabled's own slot stayed empty.
    for (u32 slot = 0; slot < AINativeAPI::kSlotCount; ++slot)
        EXPECT_EQ(api.GetFunctionAt(slot), slot == count.slot ? count.function : nullptr) << slot;
}

// Names registered beside another run one function: the same body gives the same native.
TEST(NativeAPIRegistration, SharedNamesRunOneFunction)
{
    for (u32 i = 0; i < NativeAPITable::kRowCount; ++i) {
        const NativeAPIRow& shared = NativeAPITable::GetRows()[i];
        if ((shared.flags & kNativeShared) == 0 || shared.function == nullptr)
            continue;
        // A shared row's `script` field names its twin in the same package:
        // scene.setRuntimeObjectTag leads to scene.setObjectTag.
        const NativeAPIRow& twin = Row(shared.package, shared.script);
        EXPECT_EQ(shared.function, twin.function) << shared.name;
    }
    EXPECT_EQ(std::string(Row("scene", "setRuntimeObjectTag").script), "setObjectTag");
    EXPECT_NE(Row("hud", "enableEditTextAntialiasing").flags & kNativeShared, 0u);
}

// Every script function with a body has its native twin, or is one the interface leaves out.
TEST(NativeAPITable, ScriptFunctionsWithBodiesHaveTheirTwins)
{
    // Exact qualified names allowed to lack a native function; a script function outside this set
    // fails unless its row has one.
    const std::set<std::string> scriptOnly = {
        "application.createRuntimeScene", "application.destroyRuntimeScene", "application.getDataProfileName",
        "application.saveCurrentUserScreen", "application.getDefaultUser",
        "application.removeCurrentUserEnvironmentVariable", "application.registerNativePlugin"};
    // The casts give both singletons one pointer type, which the braced list needs to deduce its
    // element type.
    for (const ScriptAPIPackage* package :
         {static_cast<const ScriptAPIPackage*>(&AIScriptAPI_Application::GetInstance()),
          static_cast<const ScriptAPIPackage*>(&AIScriptAPI_Log::GetInstance())}) {
        for (u32 group = 0; group < ScriptAPIPackage::kGroupCount; ++group)
            for (u32 i = 0; i < package->GetFunctionCount(group); ++i) {
                const std::string name = package->GetFunctionAt(group, i)->name;
                const std::string qualified = std::string(package->GetScriptName()) + "." + name;
                const NativeAPIRow* row = NativeAPITable::Find(package->GetScriptName(), name.c_str());
                EXPECT_TRUE((row != nullptr && row->function != nullptr) || scriptOnly.count(qualified) == 1)
                    << qualified;
            }
    }
}

} // namespace
