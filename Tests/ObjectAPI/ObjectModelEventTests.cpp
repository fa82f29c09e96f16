// AI models on objects, their variables, and events sent, posted and run at once.
#include "ObjectAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/NativeAPIRow.h"

#include <algorithm>

using namespace ObjectAPITestsSupport;

namespace {

// Tests that send or post an event count on it staying queued until they call Flush, so they can
// change the scene or check a global between sending and delivery.
class ObjectModelEventTest : public ObjectTest {
protected:
    // Delayed messages are advanced first and the queue is flushed second, so a message that falls
    // due within elapsed is delivered by the same call. Zero is enough for events sent without a
    // delay.
    void Flush(f32 elapsed)
    {
        game->GetMessageManager()->UpdateDelayedMessages(elapsed);
        game->GetMessageManager()->FlushMessages();
    }
    // Matches part anywhere within a line and in any of the three lists, so a hit says nothing
    // about severity. The lists are not cleared here: a test that needs a text to be absent has to
    // clear them before the step it checks.
    bool Logged(const std::string& part) const
    {
        auto has = [&part](const std::vector<std::string>& lines) {
            return std::any_of(lines.begin(), lines.end(),
                               [&part](const std::string& line) { return line.find(part) != std::string::npos; });
        };
        return has(Errors()) || has(Warnings()) || has(Messages());
    }
};

TEST_F(ObjectModelEventTest, ModelsByShortAndFullNames)
{
    // D holds one model, whose full name is Folder/Recorder. The count and the name by index speak
    // of the full name, while hasAIModel and hasAIEventHandler find the model by its short name
    // and hasAIModel refuses the full one. An index past the last model gives an empty string, not
    // nil.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"object.getAIModelCount(O('D'))", "1"},
        {"object.getAIModelNameAt(O('D'), 0)", "Folder/Recorder"},
        {"object.getAIModelNameAt(O('D'), 1)", ""},
        {"object.hasAIModel(O('D'), 'Recorder')", "true"},
        {"object.hasAIModel(O('D'), 'Folder/Recorder')", "false"},
        {"object.hasAIEventHandler(O('D'), 'Recorder', 'onPing')", "true"},
        {"object.hasAIEventHandler(O('D'), 'Recorder', 'onPong')", "false"},
        {"object.getAIModelCount(O('A'))", "0"},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(RunHere("return tostring(" + code + ")"), expected) << code;

    // Enabling goes the other way from hasAIModel: the short name changes nothing, and only the
    // full name reaches the instance.
    RunHere("object.enableAIModel(O('D'), 'Recorder', false)");
    EXPECT_TRUE(recorderInstance->IsEnabled());
    RunHere("object.enableAIModel(O('D'), 'Folder/Recorder', false)");
    EXPECT_FALSE(recorderInstance->IsEnabled());
    // A disabled model does not run its handler, so the call gives no results at all and describe
    // returns an empty string. The model is enabled again right after.
    EXPECT_EQ(RunHere("return native.describe(object.sendEventImmediate(O('D'), 'Recorder', 'onPing'))"), "");
    RunHere("object.enableAIModel(O('D'), 'Folder/Recorder', true)");

    // A model name that no resource has: false, and an empty AI controller stays.
    EXPECT_EQ(RunHere("return tostring(object.addAIModel(O('A'), 'Nowhere'))"), "false");
    EXPECT_EQ(RunHere("return tostring(object.hasController(O('A'), object.kControllerTypeAI))"), "true");
    EXPECT_EQ(RunHere("return tostring(object.getAIModelCount(O('A')))"), "0");
}

TEST_F(ObjectModelEventTest, RemovalWaitsWhileTheModelRuns)
{
    // When this event returns, the model is still counted and its state can still be read, so a
    // removal asked for during the handler has not been carried out by then.
    RunHere("object.sendEventImmediate(O('D'), 'Recorder', 'onRemoveSelf', O('D'))");
    EXPECT_EQ(RunHere("return tostring(object.getAIModelCount(O('D')))"), "1");
    EXPECT_EQ(RunHere("return object.getAIState(O('D'), 'Recorder')"), "Idle");
    // Called directly, the removal is done by the next query. Recorder was D's last model, and the
    // AI controller goes with it; the state then reads as an empty string.
    RunHere("object.removeAIModel(O('D'), 'Folder/Recorder')");
    EXPECT_EQ(RunHere("return tostring(object.hasController(O('D'), object.kControllerTypeAI))"), "false");
    EXPECT_EQ(RunHere("return object.getAIState(O('D'), 'Recorder')"), "");
}

TEST_F(ObjectModelEventTest, VariableWritesFollowTheVariablesType)
{
    // The value is Lua source text pasted into the call, written is the setter's result as text,
    // and after is what a read gives back afterwards.
    struct Case {
        const char* variable;
        const char* value;
        const char* written;
        const char* after;
    };
    // The rows share one instance and nothing is reset between them, so a refused write shows the
    // value left by an earlier row: '12' converts and stores 12, then '12a', true and nil are
    // refused and count still reads 12. A string variable takes a number as its text, a boolean
    // takes only a boolean, and an object variable takes an object or nil but not a scene.
    const std::vector<Case> cases = {
        {"count", "'12'", "true", "12"},       {"count", "'12a'", "false", "12"},   {"count", "true", "false", "12"},
        {"count", "nil", "false", "12"},       {"count", "7", "true", "7"},         {"label", "0.5", "true", "0.5"},
        {"label", "'b'", "true", "b"},         {"label", "true", "false", "b"},     {"flag", "true", "true", "true"},
        {"flag", "1", "false", "true"},        {"target", "O('A')", "true", "A"},   {"target", "nil", "true", "nil"},
        {"target", "object.getScene(O('A'))", "false", "nil"},
        {"missing", "1", "false", "nil"},
    };
    for (const Case& c : cases) {
        const std::string variable = std::string("'") + c.variable + "'";
        EXPECT_EQ(RunHere("return tostring(object.setAIVariable(O('D'), 'Recorder', " + variable + ", " + c.value + "))"),
                  c.written)
            << c.variable << " = " << c.value;
        // An object comes back as userdata, whose text cannot be written in the table, so its hash
        // code is read instead and turned into "A" below when it equals the hash of A.
        const std::string read = RunHere("local v = object.getAIVariable(O('D'), 'Recorder', " + variable +
                                         ") if type(v) == 'userdata' then return object.getHashCode(v) end "
                                         "return tostring(v)");
        const std::string hashOfA = RunHere("return object.getHashCode(O('A'))");
        EXPECT_EQ(read == hashOfA ? "A" : read, c.after) << c.variable << " = " << c.value;
    }
}

TEST_F(ObjectModelEventTest, SentEventsCarryTheirArgumentsInOrder)
{
    // Seven arguments go in and six arrive. The nil keeps its place, but the scene handle is
    // refused and takes none, so the 2 after it moves up behind the object.
    RunHere("object.sendEvent(O('D'), 'Folder/Recorder', 'onPing', 1, nil, true, 'x', O('A'), "
            "object.getScene(O('A')), 2)");
    EXPECT_TRUE(Logged("object.sendEvent: Unsupported handle argument type : only use object handles"));
    Flush(0.0f);
    const std::string hashOfA = RunHere("return object.getHashCode(O('A'))");
    EXPECT_EQ(Global("seen"), "[1;nil;true;x;obj:" + hashOfA + ";2;]");

    // postEvent logs without the prefix and waits for two seconds of game time.
    RunHere("seen = nil object.postEvent(O('D'), 2, 'Recorder', 'onPing', application.getCurrentUser())");
    EXPECT_TRUE(Logged("Unsupported handle argument type : only use object handles"));
    Flush(1.5f);
    EXPECT_EQ(Global("seen"), "nil");
    // The steps add up: 1.5 is short of the two seconds, and 1.5 + 0.6 = 2.1 passes them. The
    // refused user handle was the only argument, so the handler sees an empty list.
    Flush(0.6f);
    EXPECT_EQ(Global("seen"), "[]");

    // No extra argument, and an unknown model: queued and dropped at delivery.
    RunHere("seen = nil object.sendEvent(O('D'), 'Recorder', 'onPing') object.sendEvent(O('D'), 'Other', 'onPing')");
    Flush(0.0f);
    EXPECT_EQ(Global("seen"), "[]");
}

// A queued object argument whose object is destroyed before delivery arrives as nil.
TEST_F(ObjectModelEventTest, ObjectArgumentDestroyedBeforeDeliveryArrivesAsNil)
{
    // C is still alive here, so the argument is accepted when it is queued; what it becomes is
    // settled only at delivery.
    RunHere("object.sendEvent(O('D'), 'Recorder', 'onPing', O('C'), 3)");
    Object* c = objects["C"];
    // The map entry goes before the object is destroyed, so that nothing can later reach C through
    // the map.
    objects.erase("C");
    scene->RemoveObject(c, false);
    c->Release();
    Flush(0.0f);
    // The lost object keeps its place as nil; were it dropped, 3 would arrive as the first
    // argument.
    EXPECT_EQ(Global("seen"), "[nil;3;]");
}

TEST_F(ObjectModelEventTest, ImmediateEventsReturnTheHandlersResults)
{
    // The handler returns 'pong', the number of arguments it got and true. A trailing nil counts,
    // so 1 and nil give 2.
    EXPECT_EQ(RunHere("return native.describe(object.sendEventImmediate(O('D'), 'Folder/Recorder', 'onPing', 1, nil))"),
              "'pong',2,true");
    EXPECT_EQ(Global("seen"), "[1;nil;]");
    EXPECT_EQ(Native("sendEventImmediate", "O('D'), 'Recorder', 'onPing', 'z'"), "'pong',1,true");
    // A handler the model does not have and an object without models both give no results, rather
    // than a nil or false.
    EXPECT_EQ(Native("sendEventImmediate", "O('D'), 'Recorder', 'onNothing', 'z'"), "");
    EXPECT_EQ(Native("sendEventImmediate", "O('A'), 'Recorder', 'onPing'"), "");

    // A handle of another kind takes no slot; the results still reach the caller.
    EXPECT_EQ(Script("sendEventImmediate", "O('D'), 'Recorder', 'onPing', object.getScene(O('A')), 4"), "'pong',1,true");
    EXPECT_TRUE(Logged("object.sendEventImmediate: Unsupported handle argument type : only use object handles"));

    // More than 64 event arguments: the first 64 are passed, the rest dropped with a warning.
    std::string many = "O('D'), 'Recorder', 'onPing'";
    for (int i = 1; i <= 70; ++i)
        many += ", " + std::to_string(i);
    // The handler reports its own argument count, so 64 shows that the cap applied to the call
    // itself and not just to the log line; 70 - 64 leaves the 6 that the warning names.
    EXPECT_EQ(Script("sendEventImmediate", many), "'pong',64,true");
    EXPECT_TRUE(Logged("object.sendEventImmediate: only 64 event arguments are passed, 6 dropped"));
    EXPECT_EQ(RunHere("return tostring(object.getAIModelCount(O('D')))"), "1");
}

// The native twin writes the handler's results into its records, at most 32 of them, and
// leaves the game's Lua stack as it found it; past 64 event arguments the rest are dropped.
TEST_F(ObjectModelEventTest, NativeImmediateResultsAreConvertedAndBounded)
{
    ModelMaker wide("Wide");
    std::string values;
    for (int i = 1; i <= 40; ++i)
        values += (i > 1 ? ", " : "") + std::to_string(i);
    // In Lua 5.0 arg.n holds the number of variable arguments, so the handler returns that count
    // and then 1 to 40: 41 results, more than the 32 that fit.
    wide.Handler("onMany", "function Wide.onMany(...) return arg.n, " + values + " end", AIHandler::kFlagCustom);
    // The cast is unchecked and relies on the AI controller being the first controller of D.
    static_cast<AIController*>(objects["D"]->GetController(0))->AddAIModel(wide.Get());

    // Inside a script call, as a plug-in function runs: the first 32 results, converted.
    std::string first32 = "0";
    // With no event arguments arg.n is 0, so the 32 results kept are that 0 and the numbers 1 to
    // 31.
    for (int i = 1; i < 32; ++i)
        first32 += "," + std::to_string(i);
    EXPECT_EQ(Native("sendEventImmediate", "O('D'), 'Wide', 'onMany'"), first32);
    // Two arguments change only the leading count, so the first character of the expected text is
    // replaced by 2.
    EXPECT_EQ(Native("sendEventImmediate", "O('D'), 'Wide', 'onMany', 'a', 'b'"), "2" + first32.substr(1));
    EXPECT_EQ(RunHere("return 'still' .. 'balanced'"), "stillbalanced");

    const K7ZX::NativeAPIFunction function = NativeAPITable::Find("object", "sendEventImmediate")->function;
    std::vector<Record> arguments(3 + 70);
    std::vector<Record> results(NativeAPITable::kMaxVariableResults + 1);
    Record::SetString(results[NativeAPITable::kMaxVariableResults], "untouched");
    arguments[0].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleObject, objects["D"], false));
    Record::SetString(arguments[1], "Wide");
    Record::SetString(arguments[2], "onMany");
    for (u32 i = 3; i < arguments.size(); ++i)
        arguments[i].SetNumber(static_cast<f32>(i));
    lua50_State* state = runtime->GetLuaState();
    // The height of the stack before the call is the reference for the check after it, when the
    // arguments and 41 results have passed through.
    const int top = lua50_gettop(state);
    // As an outermost call (a plug-in's own event), the handler's results are gone when it
    // returns: no result, and nothing stale.
    EXPECT_EQ(function(static_cast<u32>(arguments.size()), arguments.data(), results.data()), 0u);
    EXPECT_EQ(lua50_gettop(state), top);
    EXPECT_TRUE(Logged("object.sendEventImmediate: only 64 event arguments are passed, 6 dropped"));
}

// Resource names complete with the running model's folder; with no model running (a
// plug-in's own event), they are used as given.
TEST_F(ObjectModelEventTest, ResourceNamesCompleteOnlyFromARunningModel)
{
    Messages().clear();
    Errors().clear();
    Warnings().clear();
    // The handler asks for the bare name 'Other' while Recorder is running, so the name is
    // completed with Folder, and the failed lookup logs the full name.
    recorder->Handler("onAdd", "function Recorder.onAdd(o) object.addAIModel(o, 'Other') end", AIHandler::kFlagCustom);
    RunHere("object.sendEventImmediate(O('D'), 'Recorder', 'onAdd', O('A'))");
    EXPECT_TRUE(Logged("Folder/Other"));

    // The first half has logged "Folder/Other", which would break the check at the end that this
    // text is absent.
    Messages().clear();
    Errors().clear();
    Warnings().clear();
    // The rest only means something with no instance running, since a running one would lend its
    // folder to the name; hence an assertion that stops the test.
    ASSERT_EQ(AIInstance::GetRunningInstance(), nullptr);
    const K7ZX::NativeAPIFunction add = NativeAPITable::Find("object", "addAIModel")->function;
    Record arguments[2];
    Record result;
    arguments[0].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleObject, objects["A"], false));
    Record::SetString(arguments[1], "Other");
    EXPECT_EQ(add(2, arguments, &result), 1u);
    EXPECT_EQ(Describe(result), "false");
    EXPECT_TRUE(Logged("Other"));
    // "Other" is also part of "Folder/Other", so the line above would pass for either name. This
    // check tells them apart.
    EXPECT_FALSE(Logged("Folder/Other"));
}

TEST_F(ObjectModelEventTest, BanksComeAndGoWithTheirControllers)
{
    // Unlike a failed addAIModel, which leaves an empty AI controller, a sound bank that cannot be
    // found leaves no controller behind. An empty animation bank name counts as success, yet it
    // creates no controller either.
    EXPECT_EQ(RunHere("return tostring(object.setSoundBank(O('D'), 'NoBank'))"), "false");
    EXPECT_EQ(RunHere("return tostring(object.hasController(O('D'), object.kControllerTypeSound))"), "false");
    EXPECT_EQ(RunHere("return tostring(object.setAnimBank(O('D'), ''))"), "true");
    EXPECT_EQ(RunHere("return tostring(object.hasController(O('D'), object.kControllerTypeAnimation))"), "false");
    EXPECT_EQ(RunHere("return tostring(object.setAnimBank(nil, 'X'))"), "false");
}

} // namespace
