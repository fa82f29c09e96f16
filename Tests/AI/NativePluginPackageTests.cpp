/*
 * Checks how a plugin's native functions and constants become callable from Lua, and the value
 * type and string pool that carry their arguments and results. A fake plugin points at a fake
 * package; AddPlugin reads both into the runtime's lists, a handler then runs Lua that calls
 * through the package's name, and the outcome is read back from Lua globals. Further tests drive
 * the value conversions, the pool and the handles directly. The pool is static and so shared
 * between tests, which is why its own fixture releases it before and after each one.
 */
#include "AIRuntimeTestsSupport.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/K7ZX/AIConstant.h"
#include "EngineCore/K7ZX/AIEngineAPI.h"
#include "EngineCore/K7ZX/AIFunction.h"
#include "EngineCore/K7ZX/AINativeAPI.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/K7ZX/NativeValueConversion.h"
#include "EngineCore/K7ZX/Plugin.h"
#include "EngineCore/K7ZX/PluginPackage.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;
using namespace AIRuntimeTestsSupport;
using NativeValue = Corvane::EngineCore::K7ZX::AIVariable;

namespace {

// The getters hand out pointers into the members below, so resizing a vector or changing the name
// after the package has been added would leave earlier pointers dangling.
class TestPackage : public K7ZX::PluginPackage {
public:
    explicit TestPackage(std::string name) : name(std::move(name)) {}
    const char* GetName() const override { return name.c_str(); }
    u32 GetFunctionCount() const override { return static_cast<u32>(functions.size()); }
    u32 GetConstantCount() const override { return static_cast<u32>(constants.size()); }
    const K7ZX::AIFunction* GetFunctionAt(u32 index) const override
    {
        return index < functions.size() ? &functions[index] : nullptr;
    }
    const K7ZX::AIConstant* GetConstantAt(u32 index) const override
    {
        return index < constants.size() ? &constants[index] : nullptr;
    }

    std::string name;
    std::vector<K7ZX::AIFunction> functions;
    std::vector<K7ZX::AIConstant> constants;
};

class CountingEngineAPI : public K7ZX::AIEngineAPI {
public:
    void RegisterFunction(K7ZX::NativeAPIFunctionID, K7ZX::NativeAPIFunction) override { ++registrations; }
    u32 registrations = 0;
};

// Packages are borrowed, not owned: each TestPackage must outlive its use through the plugin.
class TestPlugin : public K7ZX::Plugin {
public:
    u32 GetSDKVersion() const override { return 0x1090009; }
    K7ZX::AIEngineAPI* GetAIEngineAPI() override
    {
        // Counted so that a test can prove that adding the same plugin twice asks for the API
        // object only once.
        ++engineAPIRequests;
        return &api;
    }
    u32 GetAIPackageCount() const override { return static_cast<u32>(packages.size()); }
    K7ZX::PluginPackage* GetAIPackageAt(u32 index) override { return index < packages.size() ? packages[index] : nullptr; }
    void OnEngineEvent(u32, void*, void*) override {}

    std::vector<TestPackage*> packages;
    CountingEngineAPI api;
    u32 engineAPIRequests = 0;
};

// Pool use seen by the last native call, right after it wrote its results.
u32 poolUsedAfterGreet = 0;

u32 Add(u32, const NativeValue* arguments, NativeValue* results)
{
    // Reads two arguments without looking at the count, so Lua code must pass both. ToNumber also
    // parses text: add(2, '3 ') gives 5.
    results[0].SetNumber(arguments[0].ToNumber() + arguments[1].ToNumber());
    return 1;
}

// "hi " and the first argument as text (a number prints into the pool), then the second as a boolean.
u32 Greet(u32, const NativeValue* arguments, NativeValue* results)
{
    // Null for nil, hence the "?" fallback below.
    const char* text = arguments[0].ToString();
    std::string greeting = std::string("hi ") + (text != nullptr ? text : "?");
    // The greeting is a local that dies on return, so the result must point at a copy in the pool.
    NativeValue::SetString(results[0], greeting.c_str());
    results[1].SetBoolean(arguments[1].ToBoolean());
    // Must come after both pool writes. For greet(7, nil) it reads 32 bytes for the printed number
    // plus 5 for "hi 7" and its NUL, 37 in all.
    poolUsedAfterGreet = NativeValue::StringPool::GetUsed();
    return 2;
}

// Claims far more results than the array holds: nil, then numbers.
u32 Overclaim(u32 count, const NativeValue*, NativeValue* results)
{
    // Slot 0 is left unwritten on purpose and must reach Lua as nil. Slot 1 shows the argument
    // count, so overclaim(1, 2) yields nil, 2, 2, 3 and so on up to 31.
    results[1].SetNumber(static_cast<f32>(count));
    for (u32 i = 2; i < 32; ++i)
        results[i].SetNumber(static_cast<f32>(i));
    // The writes stop at slot 31; only this count is too large, and the caller is expected to cut
    // it to 32.
    return 1000;
}

// The type of every argument as digits, so the arguments' conversion shows.
u32 Types(u32 count, const NativeValue* arguments, NativeValue* results)
{
    std::string types;
    for (u32 i = 0; i < count; ++i)
        types += std::to_string(arguments[i].type) + ",";
    NativeValue::SetString(results[0], types.c_str());
    return 1;
}

K7ZX::AIConstant NumberConstant(const char* name, f32 number)
{
    // The braces initialize the whole record, so whatever is not assigned below does not hold
    // garbage.
    K7ZX::AIConstant constant{};
    constant.name = name;
    constant.type = K7ZX::AIConstant::kTypeNumber;
    constant.value.number = number;
    return constant;
}

K7ZX::AIConstant StringConstant(const char* name, const char* text)
{
    K7ZX::AIConstant constant{};
    constant.name = name;
    constant.type = K7ZX::AIConstant::kTypeString;
    // May be null: kEmpty is built that way and must read as an empty text in Lua.
    constant.value.string = text;
    return constant;
}

class NativePluginPackageTest : public GameTest {
protected:
    void SetUp() override
    {
        // The base must run first, since it provides the game that the next line uses.
        GameTest::SetUp();
        user = game->CreatePlayer(3);
        // The order matters: BadFunctionIndexGivesNoResult relies on "hollow" having index 4 and
        // on 5 being the first index past the end.
        calc.functions = {{"add", &Add}, {"greet", &Greet}, {"overclaim", &Overclaim}, {"types", &Types}, {"hollow", nullptr}};
        calc.constants = {NumberConstant("kTen", 10.0f), StringConstant("kName", "calc"), StringConstant("kEmpty", nullptr)};
        // The plugin is only prepared here. Each test adds it itself, so tests with other plugins
        // start from empty lists.
        plugin.packages = {&calc};
    }

    // Runs Lua code inside a handler of a user's AI model, as an outermost call.
    void RunInHandler(const std::string& code)
    {
        ModelMaker robot("Robot");
        // The code is joined into a single line, so a Lua "--" comment in it would swallow the
        // closing "end". Variables not declared local become globals and can still be read after
        // the instance is gone.
        robot.Handler("onRun", "function Robot.onRun() " + code + " end", AIHandler::kFlagCustom);
        AIInstance* instance = user->GetAIController().AddAIModel(robot.Get());
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->CallHandler("onRun", 0, nullptr), 0u) << code;
        // Removes the last instance, the one just added, so that repeated calls in one test do not
        // pile up models.
        user->GetAIController().RemoveAIInstance(user->GetAIController().GetInstanceCount() - 1);
    }

    GamePlayer* user = nullptr;
    TestPackage calc{"calc"};
    TestPlugin plugin;
};

TEST_F(NativePluginPackageTest, HandlerReachesPluginFunctionsAndConstantsThroughThePackage)
{
    ASSERT_TRUE(runtime->AddPlugin(&plugin));
    // All five count, "hollow" included: a null function is listed and only refused when called.
    EXPECT_EQ(runtime->GetNativeFunctions().GetCount(), 5u);
    EXPECT_EQ(runtime->GetNativeConstants().GetCount(), 3u);
    // Covers the loose conversions: '3 ' is a number despite its trailing space, and 0 is true as
    // in Lua. kEmpty must arrive as a string, because concatenating nil would raise an error.
    RunInHandler("sum = calc.add(2, '3 ') text, flag = calc.greet(0.5, 0) flag = tostring(flag) "
                 "constants = calc.kTen .. calc.kName .. '[' .. calc.kEmpty .. ']'");
    EXPECT_EQ(Global("sum"), "5");
    EXPECT_EQ(Global("text"), "hi 0.5");
    EXPECT_EQ(Global("flag"), "true");
    EXPECT_EQ(Global("constants"), "10calc[]");
}

TEST_F(NativePluginPackageTest, ArgumentsAndResultsKeepTheirTypesAndTheArrayBounds)
{
    ASSERT_TRUE(runtime->AddPlugin(&plugin));
    // The expected digits follow the arguments in order: nil 0, true 3, number 1, string 2, user
    // handle 128. The plain Lua table comes through as 0, like nil. In Lua 5.0, arg.n counts nil
    // values too, so the leading nil of overclaim is not lost from the total of 32.
    RunInHandler("types = calc.types(nil, true, 1, 's', this.getUser(), {}) "
                 "local function count(...) return arg.n end "
                 "overclaimed = count(calc.overclaim(1, 2)) "
                 "local first, second = calc.overclaim(1, 2) shape = tostring(first) .. ',' .. second");
    EXPECT_EQ(Global("types"), "0,3,1,2,128,0,");
    EXPECT_EQ(Global("overclaimed"), "32");
    EXPECT_EQ(Global("shape"), "nil,2");
}

TEST_F(NativePluginPackageTest, BadFunctionIndexGivesNoResult)
{
    ASSERT_TRUE(runtime->AddPlugin(&plugin));
    // 99 and 5 lie past the end and 4 has no function behind it. 4294967296 is 2^32: cut to 32
    // bits it would become 0 and wrongly call "add".
    const char* calls[] = {"ai.callNativePluginFunction(99, 1)", "ai.callNativePluginFunction(5)",
                           "ai.callNativePluginFunction(4294967296)", "ai.callNativePluginFunction(4)",
                           "calc.hollow(1)"};
    for (const char* call : calls) {
        // Counting with arg.n tells no result at all from a single nil, which a plain assignment
        // could not.
        RunInHandler(std::string("local function count(...) return arg.n end results = count(") + call + ")");
        EXPECT_EQ(Global("results"), "0") << call;
    }
}

TEST_F(NativePluginPackageTest, StringPoolIsEmptiedWhenEachOutermostCallBegins)
{
    ASSERT_TRUE(runtime->AddPlugin(&plugin));
    // The number prints into 32 bytes, then the greeting "hi 7" is copied with its NUL.
    const u32 oneGreeting = 32 + 5;
    RunInHandler("calc.greet(7, nil)");
    EXPECT_EQ(poolUsedAfterGreet, oneGreeting);
    // Two calls inside one handler share the pool, so the use adds up to 74 bytes. The next
    // handler starts again from zero.
    RunInHandler("calc.greet(7, nil) calc.greet(7, nil)");
    EXPECT_EQ(poolUsedAfterGreet, 2 * oneGreeting);
    RunInHandler("calc.greet(7, nil)");
    EXPECT_EQ(poolUsedAfterGreet, oneGreeting);

    // The configured size takes effect when the next outermost call begins.
    runtime->SetNativeStringPoolSize(2 * AIRuntime::kDefaultNativeStringPoolSize);
    // A larger size is used because the pool never shrinks; a smaller one would leave the capacity
    // as it was.
    RunInHandler("calc.greet(7, nil)");
    EXPECT_EQ(NativeValue::StringPool::GetCapacity(), 2 * AIRuntime::kDefaultNativeStringPoolSize);
}

TEST_F(NativePluginPackageTest, EngineAPIObjectIsFilledOncePerProcess)
{
    // Static, so the object outlives the test body and the runtime it is given to.
    static AINativeAPI engineAPI;
    EXPECT_TRUE(runtime->SetEngineAPI(&engineAPI));
    EXPECT_FALSE(runtime->SetEngineAPI(&engineAPI));
    EXPECT_FALSE(runtime->SetEngineAPI(nullptr));
    // An identifier the table does not know changes no slot.
    std::vector<K7ZX::NativeAPIFunction> before;
    // A snapshot of every slot, so that a stray write anywhere in the table shows up, not just one
    // in an expected place.
    for (u32 slot = 0; slot < AINativeAPI::kSlotCount; ++slot)
        before.push_back(engineAPI.GetFunctionAt(slot));
    engineAPI.RegisterFunction(0x12345678u, &Add);
    for (u32 slot = 0; slot < AINativeAPI::kSlotCount; ++slot)
        ASSERT_EQ(engineAPI.GetFunctionAt(slot), before[slot]) << slot;
}

TEST_F(NativePluginPackageTest, NamesThatAreNoIdentifiersOrTooLongAreRefused)
{
    // The first case is 187 characters in all, one more than the longest pair accepted at the end
    // of this test. "calc;x=1" and "f=nil;y" would assign the globals x and y if they were run as
    // Lua, "end" is a keyword, "1f" starts with a digit, and the last name is empty.
    struct Case {
        std::string package;
        std::string function;
    } cases[] = {
        {std::string(150, 'p'), std::string(37, 'f')},
        {"calc;x=1", "f"},
        {"end", "f"},
        {"calc2", "f=nil;y"},
        {"calc2", "1f"},
        {"calc2", ""},
    };
    for (const Case& c : cases) {
        Warnings().clear();
        TestPackage package(c.package);
        package.functions = {{c.function.c_str(), &Add}};
        TestPlugin refused;
        refused.packages = {&package};
        // The plugin itself is still accepted; only its function is left out, with exactly one
        // warning.
        ASSERT_TRUE(runtime->AddPlugin(&refused));
        EXPECT_EQ(runtime->GetNativeFunctions().GetCount(), 0u) << c.package << "." << c.function;
        EXPECT_EQ(Warnings().size(), 1u) << c.package << "." << c.function;
        EXPECT_EQ(Global("x"), "nil");
        EXPECT_EQ(Global("y"), "nil");
        // Must happen before the loop's package and plugin are destroyed, since the runtime still
        // lists the plugin. It also makes the next case start from zero functions.
        runtime->ClearNativeLists(true);
    }
    // The longest names that fit the glue line are taken whole.
    TestPackage longest(std::string(150, 'p'));
    // 36 characters, which with the 150 of the package name reaches the limit of 186.
    longest.functions = {{"abcdefghijklmnopqrstuvwxyz0123456789", &Add}};
    TestPlugin fits;
    fits.packages = {&longest};
    ASSERT_TRUE(runtime->AddPlugin(&fits));
    EXPECT_EQ(runtime->GetNativeFunctions().GetCount(), 1u);
}

TEST_F(NativePluginPackageTest, PluginIsAddedOnceAndRepublishedAfterReinitialization)
{
    ASSERT_TRUE(runtime->AddPlugin(&plugin));
    EXPECT_FALSE(runtime->AddPlugin(&plugin));
    EXPECT_FALSE(runtime->AddPlugin(nullptr));
    EXPECT_EQ(runtime->GetPluginCount(), 1u);
    EXPECT_EQ(runtime->GetNativeFunctions().GetCount(), 5u);
    EXPECT_EQ(plugin.engineAPIRequests, 1u);

    // The plugin is not added again here: the runtime must list its functions anew from the
    // plugins it kept, five and not ten, and make them callable in Lua once more.
    ASSERT_TRUE(runtime->Reinitialize());
    EXPECT_EQ(runtime->GetNativeFunctions().GetCount(), 5u);
    RunInHandler("sum = calc.add(40, 2)");
    EXPECT_EQ(Global("sum"), "42");

    // With true, the plugins are forgotten along with their functions.
    runtime->ClearNativeLists(true);
    EXPECT_EQ(runtime->GetPluginCount(), 0u);
    EXPECT_EQ(runtime->GetNativeFunctions().GetCount(), 0u);
}

TEST(NativeValueTest, ArgumentRules)
{
    // White space around a number is ignored, but any other stray character makes the whole text
    // 0, so "5a" is not read as 5.
    struct NumberCase {
        const char* text;
        f32 expected;
    } numbers[] = {{"1e3", 1000.0f}, {"5 ", 5.0f}, {" 12\t", 12.0f}, {"5a", 0.0f}, {"a5", 0.0f}, {"", 0.0f}, {nullptr, 0.0f}};
    for (const NumberCase& c : numbers) {
        NativeValue value;
        value.SetString(c.text);
        EXPECT_EQ(value.ToNumber(), c.expected) << (c.text != nullptr ? c.text : "null");
    }
    // A new value is nil: false, and null as text. A string set from null differs, as it reads as
    // "".
    NativeValue value;
    EXPECT_FALSE(value.ToBoolean());
    EXPECT_EQ(value.ToString(), nullptr);
    value.SetNumber(0.0f);
    // Lua's rule and not C's: only nil and false are false.
    EXPECT_TRUE(value.ToBoolean());
    value.SetBoolean(false);
    EXPECT_FALSE(value.ToBoolean());
    EXPECT_EQ(value.ToNumber(), 0.0f);
    value.SetHandleIndex(3);
    EXPECT_TRUE(value.ToBoolean());
    value.SetString(nullptr);
    EXPECT_STREQ(value.ToString(), "");

    // Conversion drops the fraction toward zero, clamps to the range of the target type and turns
    // NaN into 0. So -2.7 gives -2 signed but 0 unsigned, and 5e9 gives the maximum of each type.
    // The lowest i32 is written as a subtraction because 2147483648 alone does not fit an int.
    struct IntegerCase {
        f32 number;
        u32 unsignedValue;
        i32 signedValue;
    } integers[] = {
        {-2.7f, 0u, -2},
        {2.7f, 2u, 2},
        {5e9f, 4294967295u, 2147483647},
        {-5e9f, 0u, -2147483647 - 1},
        {std::numeric_limits<f32>::quiet_NaN(), 0u, 0},
    };
    for (const IntegerCase& c : integers) {
        value.SetNumber(c.number);
        EXPECT_EQ(value.ToUnsignedInteger(), c.unsignedValue) << c.number;
        EXPECT_EQ(value.ToSignedInteger(), c.signedValue) << c.number;
    }
}

TEST(NativeValueTest, WritersClearThePayloadAndKeepTheReservedBytes)
{
    NativeValue value;
    // Both fields are filled with set bits first, so that a writer which skips the payload or
    // touches the reserved bytes is caught.
    std::memset(value.reserved, 0xAB, sizeof(value.reserved));
    value.value.bits = ~0ull;
    value.SetNumber(1.5f);
    EXPECT_EQ(value.type, NativeValue::kTypeNumber);
    EXPECT_EQ(value.reserved[0], 0xAB);
    // A float fills only the low half of the 64-bit payload; the high half must not keep the old
    // bits.
    EXPECT_EQ(value.value.bits >> 32, 0u);
    value.SetBoolean(true);
    EXPECT_EQ(value.value.bits, 1u);
    value.SetNil();
    EXPECT_EQ(value.value.bits, 0u);
    EXPECT_EQ(value.reserved[6], 0xAB);
}

class StringPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Errors().clear();
        Log::SetErrorCallback([](u32, const char* text) { Errors().emplace_back(text); });
        // Capacity only grows while the pool lives, so without a release the 40 bytes asked for
        // below could be hidden by a larger size from an earlier test.
        NativeValue::StringPool::Release();
    }
    void TearDown() override
    {
        NativeValue::StringPool::Release();
        Log::SetErrorCallback(nullptr);
    }
};

TEST_F(StringPoolTest, HandsOutBytesUntilFullAndNeverShrinks)
{
    ASSERT_TRUE(NativeValue::StringPool::Reset(40));
    NativeValue number;
    number.SetNumber(1e20f);
    EXPECT_STREQ(number.ToString(), "1e+20");
    // The size includes the NUL, so 4 bytes hold only "abc". Together with the 32 bytes of the
    // printed number that makes 36 of 40.
    EXPECT_STREQ(NativeValue::StringPool::CopyBytes(4, "abcd"), "abc");
    EXPECT_EQ(NativeValue::StringPool::GetUsed(), 36u);
    EXPECT_EQ(NativeValue::StringPool::CopyBytes(0, "abcd"), nullptr);
    EXPECT_EQ(NativeValue::StringPool::CopyString(nullptr), nullptr);

    NativeValue result;
    // "hello" needs 6 bytes and 4 are left. The result still becomes a string, but with a null
    // pointer, so the type alone does not prove there is text.
    NativeValue::SetString(result, "hello");
    EXPECT_EQ(result.type, NativeValue::kTypeString);
    EXPECT_EQ(result.value.string, nullptr);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "K7ZX::AIVariable::StringPool overflow: 6 bytes requested, only 4 on 40 available");
    // Printing needs another 32 bytes; when they are not there, a number reads as "" and not as
    // null.
    EXPECT_STREQ(number.ToString(), "");
    // Added in 32 bits, 36 + 0xFFFFFFFF wraps to 35 and would seem to fit, so the request must be
    // refused without trusting such a sum.
    EXPECT_EQ(NativeValue::StringPool::Allocate(0xFFFFFFFFu), nullptr);

    // Asking for less keeps the 40 bytes but still empties the pool, so "hello" now fits.
    ASSERT_TRUE(NativeValue::StringPool::Reset(8));
    EXPECT_EQ(NativeValue::StringPool::GetCapacity(), 40u);
    EXPECT_EQ(NativeValue::StringPool::GetUsed(), 0u);
    NativeValue::SetString(result, "hello");
    EXPECT_STREQ(result.value.string, "hello");
}

TEST_F(NativePluginPackageTest, HandlesResolveByPositionWhateverTheirKind)
{
    int target = 0;
    // The target is an int registered as a user: resolving looks only at the position and hands
    // back the raw pointer without checking the kind.
    u32 index = runtime->CreateHandle(AIRuntime::kHandleUser, &target, false);
    NativeValue record;
    struct Case {
        u32 handle;
        void* expected;
    } cases[] = {{0, nullptr}, {index, &target}, {index + 1, nullptr}, {AIRuntime::kInvalidHandle, nullptr}};
    for (const Case& c : cases) {
        record.SetHandleIndex(c.handle);
        EXPECT_EQ(ResolveNativeHandle(record), c.expected) << c.handle;
    }
    // The same index stored as a number must not resolve, as only a value of handle type refers to
    // an object.
    record.SetNumber(static_cast<f32>(index));
    EXPECT_EQ(ResolveNativeHandle(record), nullptr);
    // The handle points at a local variable, so it must be gone before the test returns.
    runtime->ReleaseHandles();
}

TEST_F(NativePluginPackageTest, EngineValuesConvertBothWays)
{
    // Unqualified, AIVariable is the engine's own type; NativeValue is the record that plugins
    // see.
    AIVariable text;
    text.SetStringValue(String("abc"));
    NativeValue record;
    ConvertAIVariableToNative(text, record);
    EXPECT_EQ(record.type, NativeValue::kTypeString);
    EXPECT_STREQ(record.value.string, "abc");

    AIVariable table;
    table.SetType(AIVariable::kTypeTable);
    ConvertAIVariableToNative(table, record);
    ASSERT_EQ(record.type, NativeValue::kTypeHandle);
    // On the way out the handle refers to the engine's own table and not to a copy, so the source
    // must stay alive while the record is used.
    EXPECT_EQ(ResolveNativeHandle(record), table.GetTableValue());

    AIVariable copy;
    ConvertNativeToAIVariable(record, copy);
    EXPECT_EQ(copy.GetType(), AIVariable::kTypeTable);
    // On the way back the table is copied, so changing one no longer affects the other.
    EXPECT_NE(copy.GetTableValue(), table.GetTableValue());

    record.SetNumber(2.5f);
    ConvertNativeToAIVariable(record, copy);
    EXPECT_EQ(copy.GetNumberValue(), 2.5f);
    record.SetNil();
    ConvertNativeToAIVariable(record, copy);
    // The engine side represents nil as an object variable holding null.
    EXPECT_EQ(copy.GetType(), AIVariable::kTypeObject);
    EXPECT_EQ(copy.GetObjectValue(), nullptr);
    runtime->ReleaseHandles();
}

} // namespace
