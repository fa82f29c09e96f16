/*
 * Exercises the Lua runtime behind the AI models: registration and name checks, handler calls, the
 * handle table, garbage collection and the time limit on quitting. Most tests add a ModelMaker
 * model to the user's controller, call a handler and read a Lua global that the script set, while
 * the handle tests drive the runtime directly. Handles are numbered entries that scripts hold in
 * place of pointers. They last until the outermost call ends or ReleaseHandles empties the table,
 * and an entry stops resolving earlier if its target is forgotten. Tests that request a quit run
 * in a child process, because the request stays in force.
 */
#include "AIRuntimeTestsSupport.h"
#include "../SceneSupport/ChildProcess.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/API/LuaScriptFrame.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "Lua50/lua50aux.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace Corvane::EngineCore;
using namespace AIRuntimeTestsSupport;

namespace {

class AIRuntimeTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        user = game->CreatePlayer(1);
    }

    // Adding the model is enough to make its handlers callable, so tests that use this helper need
    // no RegisterAIModel call of their own.
    AIInstance* AddToUser(AIModel* model) { return user->GetAIController().AddAIModel(model); }

    GamePlayer* user = nullptr;
};

TEST_F(AIRuntimeTest, FailingHandlerLogsModelHandlerAndLine)
{
    ModelMaker robot("Robot");
    robot.Handler("onFail", "function Robot.onFail()\n  local broken = nil\n  return broken.field\nend\n",
                  AIHandler::kFlagCustom);
    AIInstance* instance = AddToUser(robot.Get());
    EXPECT_EQ(instance->CallHandler("onFail", 0, nullptr), AIInstance::kCallFailed);
    ASSERT_FALSE(Warnings().empty());
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // wording of Lua's own message open.
    EXPECT_EQ(Warnings().back().rfind("[Handler] Robot.onFail (line 3): ", 0), 0u) << Warnings().back();
}

TEST_F(AIRuntimeTest, ArgumentsArriveByKindAndHandlesEndWithTheOutermostCall)
{
    Object target;
    target.SetID(42);
    game->RegisterObject(&target);
    ModelMaker robot("Robot");
    robot.Handler("onHit",
                  "function Robot.onHit(n, s, b, o, gone, z)\n"
                  "  trace = type(n)..n..','..type(s)..s..','..type(b)..tostring(b)..','..type(o)..','..type(gone)..','..type(z)\n"
                  "  return 1, 2\n"
                  "end\n",
                  AIHandler::kFlagCustom);
    AIInstance* instance = AddToUser(robot.Get());

    AIVariable arguments[6];
    arguments[0].SetNumberValue(1.5f);
    arguments[1].SetStringValue(String("two"));
    arguments[2].SetBooleanValue(true);
    // Object 42 is registered and 99 is not, so the fourth argument arrives as userdata and the
    // fifth as nil. The sixth is never given a value and also arrives as nil.
    arguments[3].SetObjectValue(0, 42);
    arguments[4].SetObjectValue(0, 99);
    // On success CallHandler returns the number of values the handler returned, here the two of
    // "return 1, 2".
    EXPECT_EQ(instance->CallHandler("onHit", 6, arguments), 2u);
    EXPECT_EQ(Global("trace"), "number1.5,stringtwo,booleantrue,userdata,nil,nil");
    // The handle made for object 42 must be gone once this outermost call has ended.
    EXPECT_EQ(runtime->GetHandleCount(), 0u);
    game->UnregisterObject(&target);
}

TEST_F(AIRuntimeTest, HandleLookupChecksIndexKindAndForgottenTargets)
{
    int value = 0;
    // Numbering starts at 1, and a second handle to the same target gets its own number instead of
    // sharing the first.
    EXPECT_EQ(runtime->CreateHandle(AIRuntime::kHandleObject, &value, false), 1u);
    EXPECT_EQ(runtime->CreateHandle(AIRuntime::kHandleObject, &value, false), 2u);
    EXPECT_EQ(runtime->ResolveHandle(2, AIRuntime::kHandleObject), &value);
    // Three lookups must fail without reaching an entry's target: 3 lies past the two entries, 0
    // is never a handle, and 1 exists but was made as an object, not a user.
    EXPECT_EQ(runtime->ResolveHandle(3, AIRuntime::kHandleObject), nullptr);
    EXPECT_EQ(runtime->ResolveHandle(0, AIRuntime::kHandleObject), nullptr);
    EXPECT_EQ(runtime->ResolveHandle(1, AIRuntime::kHandleUser), nullptr);
    runtime->ForgetHandlesTo(&value);
    EXPECT_EQ(runtime->ResolveHandle(1, AIRuntime::kHandleObject), nullptr);

    auto* owned = CORVANE_NEW(AIVariable::Table, MemoryCategory::AI);
    owned->AddEmpty(2, true);
    // Passing true hands the table to the runtime, so ReleaseHandles has to free it and the test
    // does not.
    runtime->CreateHandle(AIRuntime::kHandleTable, owned, true);
    runtime->ReleaseHandles();
    EXPECT_EQ(runtime->GetHandleCount(), 0u);
}

// Destroying things while a handler holds millions of handles must not scan the whole table
// per thing: forgetting visits only the handles that name the target.
TEST_F(AIRuntimeTest, ForgettingATargetVisitsOnlyTheHandlesThatNameIt)
{
    int crowded = 0, single = 0, unnamed = 0, batchA = 0, batchB = 0;
    // These take handles 1 to 5000. The next ones are 5001 for single, 5002 for batchA, 5003 and
    // 5004 for batchB, and 5005 for the last crowded handle, so crowded has entries at both ends
    // of the table.
    for (int i = 0; i < 5000; ++i)
        runtime->CreateHandle(AIRuntime::kHandleUser, &crowded, false);
    const u32 singleHandle = runtime->CreateHandle(AIRuntime::kHandleObject, &single, false);
    const u32 batchHandle = runtime->CreateHandle(AIRuntime::kHandleObject, &batchA, false);
    runtime->CreateHandle(AIRuntime::kHandleObject, &batchB, false);
    runtime->CreateHandle(AIRuntime::kHandleObject, &batchB, false);
    const u32 lastCrowded = runtime->CreateHandle(AIRuntime::kHandleUser, &crowded, false);

    // The rows run in order on one table. The batch costs one visit for batchA, none for unnamed
    // and two for batchB, which makes 3. The crowded target costs 5000 + 1 visits, and the second
    // row for single costs none because the first one used up its entry.
    struct Case {
        std::vector<const void*> targets;
        u64 visits;
    } cases[] = {
        {{&unnamed}, 0},
        {{&single}, 1},
        {{&batchA, &unnamed, &batchB}, 3},
        {{&single}, 0},  // already forgotten
        {{&crowded}, 5001},
    };
    for (Case& c : cases) {
        const u64 before = runtime->GetForgetVisitCount();
        // Both overloads are covered: one target goes in as a pointer, several go in as a vector.
        if (c.targets.size() == 1)
            runtime->ForgetHandlesTo(c.targets[0]);
        else
            runtime->ForgetHandlesTo(c.targets);
        EXPECT_EQ(runtime->GetForgetVisitCount() - before, c.visits) << c.targets.size() << " targets";
        // Right after the batch, a handle to a target outside it must still resolve. This can only
        // be checked here, as the last row forgets crowded too.
        if (c.visits == 3)
            EXPECT_EQ(runtime->ResolveHandle(lastCrowded, AIRuntime::kHandleUser), &crowded);
    }
    EXPECT_EQ(runtime->ResolveHandle(1, AIRuntime::kHandleUser), nullptr);
    EXPECT_EQ(runtime->ResolveHandle(lastCrowded, AIRuntime::kHandleUser), nullptr);
    EXPECT_EQ(runtime->ResolveHandle(singleHandle, AIRuntime::kHandleObject), nullptr);
    EXPECT_EQ(runtime->ResolveHandle(batchHandle, AIRuntime::kHandleObject), nullptr);

    // A target named again after being forgotten, or after the table was emptied, starts afresh.
    const u32 again = runtime->CreateHandle(AIRuntime::kHandleObject, &single, false);
    EXPECT_EQ(runtime->ResolveHandle(again, AIRuntime::kHandleObject), &single);
    runtime->ReleaseHandles();
    // Emptying the table also restarts the numbering, so the first handle made afterwards is 1
    // again.
    EXPECT_EQ(runtime->CreateHandle(AIRuntime::kHandleObject, &single, false), 1u);
    u64 before = runtime->GetForgetVisitCount();
    runtime->ForgetHandlesTo(&single);
    EXPECT_EQ(runtime->GetForgetVisitCount() - before, 1u);
    EXPECT_EQ(runtime->ResolveHandle(1, AIRuntime::kHandleObject), nullptr);

    // Letting go of an owned target frees it through its one handle, the others stay.
    auto* owned = CORVANE_NEW(AIVariable::Table, MemoryCategory::AI);
    const u32 ownedHandle = runtime->CreateHandle(AIRuntime::kHandleTable, owned, true);
    const u32 other = runtime->CreateHandle(AIRuntime::kHandleObject, &single, false);
    before = runtime->GetForgetVisitCount();
    // Unlike ForgetHandlesTo, this is used on a target the runtime owns. The single visit shows
    // that the entry was found directly, without walking past the other handle.
    runtime->ReleaseHandlesTo(owned);
    EXPECT_EQ(runtime->GetForgetVisitCount() - before, 1u);
    EXPECT_EQ(runtime->ResolveHandle(ownedHandle, AIRuntime::kHandleTable), nullptr);
    EXPECT_EQ(runtime->ResolveHandle(other, AIRuntime::kHandleObject), &single);
    runtime->ReleaseHandles();
}

TEST_F(AIRuntimeTest, DestroyingAnObjectClearsTheHandlesToIt)
{
    // The object is allocated on the heap so that the test decides when it dies. It is never
    // registered with the game, so the handle must be cleared by the destruction itself.
    auto* doomed = CORVANE_NEW(Object, MemoryCategory::Objects);
    const u32 handle = runtime->CreateHandle(AIRuntime::kHandleObject, doomed, false);
    ASSERT_EQ(runtime->ResolveHandle(handle, AIRuntime::kHandleObject), doomed);
    Memory::Free(doomed, true);
    EXPECT_EQ(runtime->ResolveHandle(handle, AIRuntime::kHandleObject), nullptr);
    runtime->ReleaseHandles();
}

TEST_F(AIRuntimeTest, StaleAndWrongKindHandlesGiveTheEmptyResult)
{
    Object target;
    target.SetID(5);
    game->RegisterObject(&target);
    ModelMaker robot("Robot");
    AIVariable none;
    none.SetObjectValue(0, 0);
    AIVariable items;
    items.SetType(AIVariable::kTypeTable);
    robot.Variable("target", none).Variable("items", items);
    // The handle is kept in the global "saved" beyond the call that received it, which makes it
    // stale for onStale later.
    robot.Handler("onKeep", "function Robot.onKeep(o) saved = o; this.target(o); return this.target() ~= nil end",
                  AIHandler::kFlagCustom);
    robot.Handler("onStale", "function Robot.onStale() this.target(nil); this.target(saved); return this.target() end",
                  AIHandler::kFlagCustom);
    robot.Handler("onWrong", "function Robot.onWrong() this.target(this.items()); return this.target() end",
                  AIHandler::kFlagCustom);
    AIInstance* instance = AddToUser(robot.Get());
    AIVariable argument;
    argument.SetObjectValue(0, 5);
    lua50_State* state = runtime->GetLuaState();

    // The result is read from the Lua stack after CallHandler has returned, so the instance is
    // held as running until the read is done. Each PushRunning needs its PopRunning, and the first
    // one here also ends the life of the saved handle.
    ASSERT_TRUE(AIInstance::PushRunning(instance));
    EXPECT_EQ(instance->CallHandler("onKeep", 1, &argument), 1u);
    EXPECT_TRUE(lua50_toboolean(state, -1));
    AIInstance::PopRunning();
    EXPECT_EQ(instance->FindMember("target")->GetObjectValue(), &target);

    ASSERT_TRUE(AIInstance::PushRunning(instance));
    // The handler empties the variable before it writes the saved handle, so a nil result shows
    // that the old handle did not bring object 5 back.
    EXPECT_EQ(instance->CallHandler("onStale", 0, nullptr), 1u);
    EXPECT_TRUE(lua50_isnil(state, -1));
    AIInstance::PopRunning();

    // The variable names object 5 again, so that the wrong-kind write has something to damage.
    // onWrong passes the handle of a table to an object variable, and the variable must still name
    // the object afterwards.
    instance->FindMember("target")->SetObjectValue(0, 5);
    ASSERT_TRUE(AIInstance::PushRunning(instance));
    EXPECT_EQ(instance->CallHandler("onWrong", 0, nullptr), 1u);
    EXPECT_EQ(lua50_type(state, -1), LUA50_TLIGHTUSERDATA);
    AIInstance::PopRunning();
    EXPECT_EQ(instance->FindMember("target")->GetObjectValue(), &target);
    game->UnregisterObject(&target);
}

// A script function pushes its results on the frame and returns how many it pushed.
int Alpha(ScriptFrame& frame)
{
    frame.PushNumber(1.0f);
    return 1;
}

int Beta(ScriptFrame& frame)
{
    frame.PushNumber(2.0f);
    return 1;
}

const ScriptAPIFunction kToolFunctions[] = {
    {"alpha", &LuaScriptAdapter<&Alpha>, "nValue", "", "", false, &Alpha},
    {"beta", &LuaScriptAdapter<&Beta>, "nValue", "", "", false, &Beta},
};
const ScriptAPIConstant kToolConstants[] = {
    {"kGamma", ScriptAPIConstant::kTypeNumber, 3.0f, nullptr, false},
    {"kDelta", ScriptAPIConstant::kTypeNumber, 4.0f, nullptr, false},
};
// Only the first of the three slots is filled, for functions as for constants. The counts must
// match the arrays: two rows in each, and 0 beside each null pointer.
const ScriptTablePackage::Rows kToolRows = {
    {kToolFunctions, nullptr, nullptr}, {2, 0, 0}, {kToolConstants, nullptr, nullptr}, {2, 0, 0}};

TEST_F(AIRuntimeTest, OnlyThePackageRowsAModelNamesAreBound)
{
    ScriptTablePackage tools("tools", kToolRows);
    api.AddPackage(&tools);
    ModelMaker robot("Robot");
    // The source names alpha and kGamma only, and their sum, 1 + 3, gives the expected "4".
    // Neither beta nor kDelta appears in it, so those rows must stay unbound.
    robot.Handler("onUse", "function Robot.onUse() trace = tools.alpha() + tools.kGamma end", AIHandler::kFlagCustom);
    AIInstance* instance = AddToUser(robot.Get());
    EXPECT_EQ(instance->CallHandler("onUse", 0, nullptr), 0u);
    EXPECT_EQ(Global("trace"), "4");
    EXPECT_TRUE(runtime->IsFunctionRegistered(&kToolFunctions[0]));
    EXPECT_FALSE(runtime->IsFunctionRegistered(&kToolFunctions[1]));
    // An unbound row is simply absent from the tools table, so each lookup gives nil and the two
    // strings join to "nilnil".
    EXPECT_TRUE(runtime->RunString("unbound = tostring(tools.beta) .. tostring(tools.kDelta)"));
    EXPECT_EQ(Global("unbound"), "nilnil");
    // The ai package is there whole.
    EXPECT_TRUE(runtime->RunString("whole = type(ai.setget) .. type(ai.changeState)"));
    EXPECT_EQ(Global("whole"), "functionfunction");
}

TEST_F(AIRuntimeTest, NamesThatAreNotIdentifiersAreRefused)
{
    ModelMaker evil("Evil=os");
    // A bad model name refuses the model as a whole, whereas the bad variable name further down
    // costs only that variable.
    evil.Handler("onInit", "function Evil.onInit() trace = 'ran' end");
    EXPECT_FALSE(runtime->RegisterAIModel(evil.Get()));
    EXPECT_FALSE(runtime->IsAIModelRegistered(evil.Get()));

    ModelMaker robot("Robot");
    AIVariable number;
    number.SetNumberValue(1.0f);
    // Placed in Lua source as it stands, this name would read as assignments to x and trace. The
    // trace global staying nil shows that none of it ran, while "speed" still gets its function.
    robot.Variable("x=1 trace='injected' y", number).Variable("speed", number);
    EXPECT_TRUE(runtime->RegisterAIModel(robot.Get()));
    EXPECT_EQ(Global("trace"), "nil");
    EXPECT_TRUE(runtime->RunString("glue = type(Robot.speed)"));
    EXPECT_EQ(Global("glue"), "function");
}

TEST_F(AIRuntimeTest, NamespacedModelsLiveInTheirFolderTable)
{
    ModelMaker boss("Enemies/Boss");
    // The script code uses the short name Boss, and other code reaches the same table through the
    // folder as Enemies.Boss.
    boss.Function("rank", "function Boss.rank() return 3 end").Handler("onTick", "function Boss.onTick() trace = this.rank() end", AIHandler::kFlagCustom);
    AIInstance* instance = AddToUser(boss.Get());
    EXPECT_EQ(instance->CallHandler("onTick", 0, nullptr), 0u);
    EXPECT_EQ(Global("trace"), "3");
    EXPECT_TRUE(runtime->RunString("path = type(Enemies.Boss.rank)"));
    EXPECT_EQ(Global("path"), "function");
}

// Models leave the registry and others take their place: each call still reaches its own
// model's table and member, whatever references the runtime reuses.
TEST_F(AIRuntimeTest, CallsReachTheirModelAfterOthersLeaveTheRegistry)
{
    ModelMaker first("First");
    first.Handler("onPing", "function First.onPing() trace = 'first' end", AIHandler::kFlagCustom);
    ModelMaker second("Second");
    second.Handler("onPing", "function Second.onPing() trace = 'second' end", AIHandler::kFlagCustom)
        .State("Idle", "function Second.Idle_onEnter() entered = 'second' end", "", "");
    ModelMaker third("Third");
    third.Handler("onPing", "function Third.onPing(n) trace = 'third' .. n end", AIHandler::kFlagCustom)
        .Handler("onPong", "function Third.onPong() trace = 'pong' end", AIHandler::kFlagCustom);
    AIInstance* firstInstance = AddToUser(first.Get());
    AIInstance* secondInstance = AddToUser(second.Get());
    EXPECT_EQ(firstInstance->CallHandler("onPing", 0, nullptr), 0u);
    EXPECT_EQ(Global("trace"), "first");
    // First leaves before Third is added, so Third may be given references that First held. The
    // calls below would reach the wrong function if anything still relied on the old ones.
    runtime->UnregisterAIModel(first.Get());
    EXPECT_FALSE(runtime->IsAIModelRegistered(first.Get()));
    AIInstance* thirdInstance = AddToUser(third.Get());

    AIVariable seven;
    seven.SetNumberValue(7.0f);
    EXPECT_EQ(thirdInstance->CallHandler("onPing", 1, &seven), 0u);
    EXPECT_EQ(Global("trace"), "third7");
    EXPECT_EQ(secondInstance->CallHandler("onPing", 0, nullptr), 0u);
    EXPECT_EQ(Global("trace"), "second");
    // ChangeState called from native code enters the state at once: the global is set without a
    // game update in between.
    EXPECT_TRUE(secondInstance->ChangeState("Idle"));
    EXPECT_EQ(Global("entered"), "second");
    EXPECT_EQ(thirdInstance->CallHandler("onPong", 0, nullptr), 0u);
    EXPECT_EQ(Global("trace"), "pong");
    // A handler the model does not have is reported as a failure, which differs from 0, the count
    // of a handler that ran and returned nothing.
    EXPECT_EQ(thirdInstance->CallHandler("onMissing", 0, nullptr), AIInstance::kCallFailed);
}

TEST_F(AIRuntimeTest, NestedCallsKeepThisAndHandlesUntilTheOuterCallEnds)
{
    ModelMaker inner("Inner");
    inner.Handler("onPing", "function Inner.onPing() trace = (trace or '') .. (this == Inner and 'inner;' or 'bad;') end",
                  AIHandler::kFlagCustom);
    ModelMaker outer("Outer");
    // The script takes a user handle before the nested call and compares "this" after it, so both
    // must survive the inner handler's end.
    outer.Handler("onRun", "function Outer.onRun() local u = this.getUser(); pingInner(); trace = trace .. (this == Outer and 'outer;' or 'bad;') .. type(u) end",
                  AIHandler::kFlagCustom);
    AIInstance* innerInstance = AddToUser(inner.Get());
    AIInstance* outerInstance = AddToUser(outer.Get());
    // A lambda can become a plain C function pointer only if it captures nothing, so the instance
    // is passed to it through a static variable.
    static AIInstance* nested = nullptr;
    nested = innerInstance;
    lua50_register(runtime->GetLuaState(), "pingInner", [](lua50_State*) -> int {
        nested->CallHandler("onPing", 0, nullptr);
        return 0;
    });
    EXPECT_EQ(outerInstance->CallHandler("onRun", 0, nullptr), 0u);
    EXPECT_EQ(Global("trace"), "inner;outer;userdata");
    // The end of the inner call must not empty the table, but the end of the outer one must.
    EXPECT_EQ(runtime->GetHandleCount(), 0u);
}

// Counts the collections of a state: an unreachable userdata whose finalizer counts and leaves
// a new one, made outside any memory limit so that a full heap does not stop the count.
int gCollections = 0;
// Registry reference to the metatable that carries the counting finalizer. CountCollections sets
// it, and it must be valid before ArmCollectionCounter runs.
int gCounterMeta = 0;

void ArmCollectionCounter(lua50_State* state)
{
    const size_t limit = lua50_getmemorylimit(state);
    // The limit is lifted only while the userdata is made and is put back below, so the code under
    // test runs with its own limit.
    lua50_setmemorylimit(state, 0);
    lua50_newuserdata(state, 1);
    lua50_rawgeti(state, LUA50_REGISTRYINDEX, gCounterMeta);
    lua50_setmetatable(state, -2);
    // This drops the only reference to the userdata, so the next collection finds it unreachable
    // and runs its finalizer.
    lua50_pop(state, 1);
    lua50_setmemorylimit(state, limit);
    // The new counter must not start the next collection as its finalizer returns.
    const int used = lua50_getgccount(state);
    // For example, with 900 in use and a threshold of 900, the threshold moves to 901. A threshold
    // already above the use is left alone.
    if (used >= lua50_getgcthreshold(state))
        lua50_setgcthreshold(state, used + 1);
}

void CountCollections(lua50_State* state)
{
    // The count starts from zero here, so this is called after the test's own preparation and just
    // before the work to be measured.
    gCollections = 0;
    lua50_newtable(state);
    lua50_pushstring(state, "__gc");
    lua50_pushcfunction(state, [](lua50_State* inner) {
        ++gCollections;
        ArmCollectionCounter(inner);
        return 0;
    });
    lua50_rawset(state, -3);
    // lua50L_ref pops the metatable and keeps it reachable from the registry, where each new
    // counter fetches it.
    gCounterMeta = lua50L_ref(state, LUA50_REGISTRYINDEX);
    ArmCollectionCounter(state);
}

// Each registration leaves its glue's garbage to the heap's own threshold: registering many
// models does not run a full collection of the whole state for each one, which made a game
// listing thousands of models take quadratic time. What each model registers is kept.
TEST_F(AIRuntimeTest, RegisteringManyModelsDoesNotCollectForEachOne)
{
    constexpr int kModels = 300;
    AIVariable number;
    number.SetNumberValue(1.0f);
    std::vector<std::unique_ptr<ModelMaker>> makers;
    for (int i = 0; i < kModels; ++i) {
        char name[16];
        // The names run from M0000 to M0299, which are valid Lua identifiers, and the check at the
        // end looks at the first and the last of them.
        std::snprintf(name, sizeof(name), "M%04d", i);
        makers.push_back(std::make_unique<ModelMaker>(name));
        makers.back()->Variable("speed", number);
    }
    CountCollections(runtime->GetLuaState());
    for (const auto& maker : makers)
        ASSERT_TRUE(runtime->RegisterAIModel(maker->Get()));
    // Under the collector's stress mode every point that may collect does: the count says
    // nothing there.
    const char* stress = std::getenv("CORVANE_LUA_STRESS");
    // An unset variable counts as no stress mode, and it has to be tested first because strstr
    // must not be given a null pointer.
    if (stress == nullptr || std::strstr(stress, "gc") == nullptr) {
        // The bound is 30 for 300 models. One collection for each registration would give about
        // 300, and the gap leaves room for the collections that the heap's growth causes by
        // itself.
        EXPECT_LT(gCollections, kModels / 10);
    }
    for (const auto& maker : makers)
        EXPECT_TRUE(runtime->IsAIModelRegistered(maker->Get()));
    // The models declare only speed; postEvent is a function that registration adds to the model's
    // table.
    EXPECT_TRUE(runtime->RunString("glue = type(M0000.speed) .. type(M0299.postEvent)"));
    EXPECT_EQ(Global("glue"), "functionfunction");
}

// A quit bounds its handlers as a whole: one made after the request still runs (a game saves on
// quit), but past the quit's limit no handler starts, however many users wait for theirs, and a
// call made then is due at once. Said once in the log. A request cannot be taken back: in a child.
TEST_F(AIRuntimeTest, NoHandlerStartsPastTheQuitsLimit)
{
    ModelMaker saver("Saver");
    saver.Handler("onSave", "function Saver.onSave() saved = (saved or 0) + 1 end", AIHandler::kFlagCustom);
    AIInstance* instance = AddToUser(saver.Get());
    ChildProcess::Run([&] {
        ScriptInterrupt::Request();
        EXPECT_EQ(instance->CallHandler("onSave", 0, nullptr), 0u);
        EXPECT_EQ(Global("saved"), "1");
        // The extra 0.05 seconds puts the calls below clearly past the limit instead of on its
        // edge.
        std::this_thread::sleep_for(std::chrono::duration<double>(ScriptInterrupt::kQuitLimitSeconds + 0.05));
        // Three refused calls must leave the global at 1 and add one log line between them, not
        // three.
        for (int call = 0; call < 3; ++call)
            EXPECT_EQ(instance->CallHandler("onSave", 0, nullptr), AIInstance::kCallFailed);
        EXPECT_EQ(Global("saved"), "1");
        EXPECT_EQ(std::count_if(Warnings().begin(), Warnings().end(),
                                [](const std::string& line) { return line.find("not started") != std::string::npos; }),
                  1);
        // Due is asked between Enter and Leave, as it would be during a call, and must be true
        // without any further waiting.
        ScriptInterrupt::Enter();
        EXPECT_TRUE(ScriptInterrupt::Due());
        ScriptInterrupt::Leave();
    });
}

// Finalizers are game code too: once a quit is due, one that never returns is ended whether a
// collection or the state's close runs it. Without the quit's hook there, neither returned; the
// alarm is a fault limit.
TEST_F(AIRuntimeTest, AQuitEndsFinalizersOfACollectionAndOfTheClose)
{
    ChildProcess::Run([&] {
        // If a finalizer never ends, SIGALRM kills the child after 60 seconds, so the test fails
        // instead of hanging.
        alarm(60);
        // Each proxy has a metatable of its own with a finalizer that loops while STUCK is true.
        // The first proxy is unreachable at once and is left for a collection, while KEPT stays
        // referenced until the state closes.
        ASSERT_TRUE(runtime->RunString("STUCK = false\n"
                                       "local function stuck(p) getmetatable(p).__gc = function() while STUCK do end end return p end\n"
                                       "stuck(newproxy(true))\n"
                                       "KEPT = stuck(newproxy(true))\n"));
        // The finalizers hold from here on. Under the collector's stress mode, which collects
        // wherever it may, the first proxy was finalized while they still returned: only the
        // close is then held, as a quit must end.
        lua50_State* state = runtime->GetLuaState();
        lua50_pushboolean(state, 1);
        lua50_setglobal(state, "STUCK");
        // The request is made inside an Enter and Leave pair, and the sleep then lets the limit
        // pass, so the quit is already due when the finalizers start.
        ScriptInterrupt::Enter();
        ScriptInterrupt::Request();
        ScriptInterrupt::Leave();
        std::this_thread::sleep_for(std::chrono::duration<double>(ScriptInterrupt::kQuitLimitSeconds + 0.05));
        // This collection meets the unreferenced proxy, and Reinitialize then closes the state and
        // meets KEPT. Getting past both calls is the main check, after which the alarm is
        // cancelled.
        runtime->CollectGarbage(true);
        EXPECT_TRUE(runtime->Reinitialize());
        alarm(0);
    });
}

} // namespace
