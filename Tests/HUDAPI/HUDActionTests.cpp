// Actions built command by command and run over frames, call arguments in the action's eight
// slots, timers, and what destroying a component, action or timer leaves behind.
#include "HUDAPITestsSupport.h"

#include <algorithm>
#include <cstring>

using namespace HUDAPITestsSupport;

namespace {

// Builds on the shared game fixture and adds a text view of an action's argument slots, so that a
// whole call's effect on them can be compared as one string.
class HUDActionTest : public HUDAPITest {
protected:
    // Turns one slot into text by its kind tag. The value is raw bytes, so it means something only
    // together with the kind: a boolean sits in the first byte, a number in four bytes as a 32-bit
    // float, a string as zero-terminated characters in place. The quotes around strings keep the
    // text '12' apart from the number 12.
    std::string Slot(const HUDAction& action, u32 index) const
    {
        const HUDAction::ValueSlot& slot = action.GetSlot(index);
        switch (slot.kind) {
        case HUDActionValueKind::Empty: return "nil";
        case HUDActionValueKind::Boolean: return slot.value.GetData()[0] != 0 ? "true" : "false";
        case HUDActionValueKind::Number: {
            f32 number;
            // Copying the bytes avoids reading a float through a byte pointer, which could break
            // alignment and aliasing rules.
            std::memcpy(&number, slot.value.GetData(), 4);
            char text[32];
            // The %g format drops trailing zeros, so 25.0f reads as 25 and matches the short
            // literals in the expected strings.
            std::snprintf(text, sizeof(text), "%g", static_cast<double>(number));
            return text;
        }
        case HUDActionValueKind::String: return "'" + std::string(reinterpret_cast<const char*>(slot.value.GetData())) + "'";
        default: return "?";
        }
    }
    // Joins every slot with commas, empty ones included, so an expected string also proves that no
    // stray value was left behind a short argument list.
    std::string Slots(const HUDAction& action) const
    {
        std::string text;
        for (u32 i = 0; i < HUDAction::kSlotCount; ++i)
            text += (i > 0 ? "," : "") + Slot(action, i);
        return text;
    }
};

} // namespace

// mover: sets the position of "box" to call arguments 0 and 1, sleeps 100 ms, then sets the
// opacity to call argument 2.
TEST_F(HUDActionTest, AnActionBuiltCommandByCommandRunsItsArgumentsOverFrames)
{
    HUDElement* box = Tree().CreateComponent(HUDComponentType::Label, "box");
    ASSERT_NE(box, nullptr);
    // Arguments are pushed between begin and end, in the order the command takes them, target
    // component first. A runtime argument stores a reference to a call slot instead of a value,
    // which lets the same program run again further down with other numbers.
    RunHere("local u = application.getCurrentUser() local a = hud.newAction(u, 'mover') local b = hud.getComponent(u, 'box') "
            "hud.beginActionCommand(a, hud.kCommandTypeSetPosition) hud.pushActionCommandArgument(a, b) "
            "hud.pushActionCommandRuntimeArgument(a, hud.kRuntimeValueCallArgument0) "
            "hud.pushActionCommandRuntimeArgument(a, hud.kRuntimeValueCallArgument1) hud.endActionCommand(a) "
            "hud.beginActionCommand(a, hud.kCommandTypeSleep) hud.pushActionCommandArgument(a, 100) hud.endActionCommand(a) "
            "hud.beginActionCommand(a, hud.kCommandTypeSetOpacity) hud.pushActionCommandArgument(a, b) "
            "hud.pushActionCommandRuntimeArgument(a, hud.kRuntimeValueCallArgument2) hud.endActionCommand(a)");
    HUDAction* mover = Tree().FindAction("mover");
    ASSERT_NE(mover, nullptr);
    // A nil user stands for the current one here. The call reports success and the action counts
    // as running before any frame has passed.
    EXPECT_EQ(RunHere("return tostring(hud.callAction(nil, 'mover', 25, 75, 128)) .. tostring(hud.isActionRunning(nil, 'mover'))"),
              "truetrue");
    EXPECT_EQ(Slots(*mover), "25,75,128,nil,nil,nil,nil,nil");
    // The first frame sets the position and then stops at the sleep, so the opacity still has its
    // initial 255.
    ASSERT_TRUE(Tree().Update(0.05f));
    // Positions are given in percent and stored from -1 to 1: 25 / 50 - 1 = -0.5 and 75 / 50 - 1 =
    // 0.5.
    EXPECT_EQ(box->position.x, -0.5f);
    EXPECT_EQ(box->position.y, 0.5f);
    EXPECT_EQ(box->opacity, 255);
    EXPECT_EQ(RunHere("return tostring(hud.isActionRunning(nil, 'mover'))"), "true");
    // Two more frames of 50 ms cover the 100 ms sleep, after which the opacity command runs and
    // the action ends by itself.
    ASSERT_TRUE(Tree().Update(0.05f));
    ASSERT_TRUE(Tree().Update(0.05f));
    EXPECT_EQ(box->opacity, 128);
    EXPECT_EQ(RunHere("return tostring(hud.isActionRunning(nil, 'mover')) .. tostring(native.call('hud.isActionPaused', nil, 'mover'))"),
              "falsefalse");

    // Pausing holds it, finishing runs the rest at once.
    RunHere("hud.callAction(nil, 'mover', 10, 10, 7) hud.pauseAction(nil, 'mover')");
    // The action was paused before its first frame, so this update must not move the box: x stays
    // at -0.5 from the previous run.
    ASSERT_TRUE(Tree().Update(0.05f));
    EXPECT_EQ(box->position.x, -0.5f);
    EXPECT_EQ(RunHere("return tostring(hud.isActionPaused(nil, 'mover'))"), "true");
    // Finishing works on a paused action and does not wait for the sleep. Without another update
    // the position becomes 10 / 50 - 1 = -0.8 and the opacity 7.
    RunHere("native.call('hud.finishAction', nil, 'mover')");
    EXPECT_FLOAT_EQ(box->position.x, -0.8f);
    EXPECT_EQ(box->opacity, 7);
    EXPECT_EQ(RunHere("return tostring(hud.isActionRunning(nil, 'mover'))"), "false");
    // The streamed front() is evaluated only when the expectation fails, that is when there is a
    // line, so it never touches an empty vector.
    EXPECT_TRUE(Lines().empty()) << Lines().front();
}

// Checks how a call's arguments are laid into the slots, which calls are refused, and which
// warnings come with them, through the script function and through native.call.
TEST_F(HUDActionTest, CallArgumentsTakeTheSlotsInOrder)
{
    HUDAction* action = Tree().CreateAction("act");
    ASSERT_NE(action, nullptr);
    // An action with a command in it stays running after the call, as no frame is updated in this
    // test. The refused second call below depends on that.
    ASSERT_TRUE(action->BeginCommand(13));
    ASSERT_TRUE(action->PushNumber(1000.0f));
    ASSERT_TRUE(action->EndCommand());
    // Each case holds the Lua arguments after the action name, the slots they must fill and the
    // exact warnings. An unsupported argument takes no slot, so later ones move up: with "nil, 5"
    // the 5 lands in slot 0. A string of digits stays a string.
    const struct {
        const char* arguments;
        const char* slots;
        std::vector<std::string> lines;
    } cases[] = {
        {"true, 2, 'x'", "true,2,'x',nil,nil,nil,nil,nil", {}},
        {"", "nil,nil,nil,nil,nil,nil,nil,nil", {}},
        {"nil, 5", "5,nil,nil,nil,nil,nil,nil,nil", {"Unsupported argument type"}},
        {"1, 'a', application.getCurrentUser(), false", "1,'a',false,nil,nil,nil,nil,nil", {"Unsupported argument type"}},
        {"'12', 2", "'12',2,nil,nil,nil,nil,nil,nil", {}},
        // Five to eight land in the registers; a ninth has no slot and is dropped.
        {"1, 2, 3, 4, 5, 6, 7, 8, 9", "1,2,3,4,5,6,7,8",
         {"HUD : Too many arguments for an action call, the extra ones are dropped"}},
    };
    for (bool native : {false, true})
        for (const auto& c : cases) {
            Lines().clear();
            // The comma belongs to the extra arguments, so the empty case makes a valid call with
            // just the user and the name.
            const std::string extra = *c.arguments != '\0' ? std::string(", ") + c.arguments : "";
            const std::string call = native ? "native.call('hud.callAction', nil, 'act'" + extra + ")"
                                            : "hud.callAction(nil, 'act'" + extra + ")";
            EXPECT_EQ(RunHere("return tostring(" + call + ")"), "true") << call;
            // The empty case follows one that filled three slots, so its row of nils also shows
            // that an accepted call clears what the last one left.
            EXPECT_EQ(Slots(*action), c.slots) << call;
            EXPECT_EQ(Lines(), c.lines) << call;
            // Running: a second call is refused and leaves the slots.
            Lines().clear();
            // If the refused call wrote its arguments, 99 would show up in slot 0.
            EXPECT_EQ(RunHere("return tostring(hud.callAction(nil, 'act', 99))"), "false");
            EXPECT_EQ(Slots(*action), c.slots);
            EXPECT_EQ(Lines(), std::vector<std::string>{"hud.callAction : action 'act' already running"});
            // Without this stop the action would still be running and the next case's call would
            // return false.
            RunHere("hud.stopAction(nil, 'act')");
        }
    Lines().clear();
    for (const char* function : {"callAction", "stopAction", "pauseAction", "resumeAction", "finishAction",
                                 "isActionRunning", "isActionPaused"})
        RunHere(std::string("hud.") + function + "(nil, 'none')");
    // Each function warns once, in call order, and puts its own name in front, so a missing action
    // can be traced to the call that asked for it.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "hud.callAction : action 'none' not found", "hud.stopAction : action 'none' not found",
                           "hud.pauseAction : action 'none' not found", "hud.resumeAction : action 'none' not found",
                           "hud.finishAction : action 'none' not found", "hud.isActionRunning : action 'none' not found",
                           "hud.isActionPaused : action 'none' not found"}));
    // A remote user gets no result at all from the two queries, on both sides, and no line.
    Lines().clear();
    for (const char* function : {"isActionRunning", "isActionPaused"}) {
        // Counting through arg.n tells no result (0) from a returned nil (1), which tostring or a
        // comparison with nil would blur.
        const std::string count = "local function count(...) return arg.n end ";
        EXPECT_EQ(RunHere(count + "return count(hud." + function + "(application.getUser(2), 'act'))"), "0");
        EXPECT_EQ(RunHere(count + "return count(native.call('hud." + function + "', application.getUser(2), 'act'))"), "0");
    }
    EXPECT_TRUE(Lines().empty());
}

// Checks the exact bytes that script and native pushes write into an action's program.
TEST_F(HUDActionTest, CommandArgumentsAreTaggedAndRefusedOutsideACommand)
{
    HUDAction* action = Tree().CreateAction("act");
    ASSERT_NE(action, nullptr);
    Lines().clear();
    // The first push comes before any command is open and must add nothing. Command and runtime
    // value numbers are stored in one byte: 300 keeps 300 - 256 = 44 and 269 keeps 13, while the
    // negative -1 becomes 0.
    RunHere("local a = hud.getAction(nil, 'act') hud.pushActionCommandArgument(a, 1) "
            "hud.beginActionCommand(a, 300) hud.pushActionCommandArgument(a, nil) hud.pushActionCommandArgument(a, true) "
            "hud.pushActionCommandArgument(a, 'hi') hud.pushActionCommandRuntimeArgument(a, 269) hud.endActionCommand(a) "
            "native.call('hud.beginActionCommand', a, -1) native.call('hud.pushActionCommandArgument', a, 2) "
            "native.call('hud.endActionCommand', a)");
    // The string is stored with its terminator, so 'hi' has length 3, and the number 2 is written
    // as a little-endian 32-bit float, 0x40000000.
    const u8 expected[] = {44, 10, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 9, 3, 0, 0, 0, 'h', 'i', 0, 11, 13, 255,
                           0,  8,  0, 0, 0, 0x40, 255};
    const CommandBuffer& program = action->GetProgram();
    // The length has to match first, because the comparison below reads that many bytes from the
    // program.
    ASSERT_EQ(program.GetLength(), sizeof(expected));
    EXPECT_EQ(std::memcmp(program.GetData(), expected, sizeof(expected)), 0);
    // Exactly one message: the push before the first command is refused, those inside the two
    // commands are not.
    EXPECT_EQ(std::count(Messages().begin(), Messages().end(), "HUD : Trying to push an argument into a locked action..."), 1);
}

// Checks when starting a timer resets its elapsed time, and which actions it accepts for its tick.
TEST_F(HUDActionTest, TimersRestartFromZeroAndKeepTheirTickAction)
{
    HUDTimer* timer = Tree().CreateTimer("clock");
    HUDAction* tick = Tree().CreateAction("tick");
    // This action lives in the second user's tree, to be offered to a timer of the main user's
    // tree.
    HUDAction* foreign = second->GetHUDTree()->CreateAction("foreign");
    ASSERT_NE(timer, nullptr);
    ASSERT_NE(foreign, nullptr);
    const std::string prelude = "local t = hud.getTimer(nil, 'clock') ";
    RunHere(prelude + "hud.setTimerOnTickAction(t, hud.getAction(nil, 'tick')) hud.setTimerTickTime(t, 0.25) hud.startTimer(t)");
    EXPECT_EQ(timer->action, tick);
    EXPECT_EQ(timer->interval, 0.25f);
    EXPECT_EQ(timer->flags, HUDTimer::kFlagRunning);
    // Nil, given from both sides, and an action of another tree are ignored here and the earlier
    // action stays. Event handlers differ: there nil empties the slot.
    RunHere(prelude + "hud.setTimerOnTickAction(t, nil) native.call('hud.setTimerOnTickAction', t, nil) "
                      "hud.setTimerOnTickAction(t, hud.getAction(application.getUser(1), 'foreign'))");
    EXPECT_EQ(timer->action, tick);
    for (bool native : {false, true}) {
        const std::string start = native ? "native.call('hud.startTimer', t)" : "hud.startTimer(t)";
        const std::string stop = native ? "native.call('hud.stopTimer', t)" : "hud.stopTimer(t)";
        // A stopped timer with time left on it: starting must discard the 0.7.
        timer->elapsed = 0.7f;
        timer->flags = 0;
        RunHere(prelude + start);
        EXPECT_EQ(timer->elapsed, 0.0f);
        timer->elapsed = 0.1f;
        RunHere(prelude + stop);
        // Stopping clears the running flag but leaves the elapsed time readable; it is the next
        // start that sets it to zero.
        EXPECT_EQ(timer->elapsed, 0.1f);
        EXPECT_EQ(timer->flags, 0u);
        RunHere(prelude + start);
        EXPECT_EQ(timer->elapsed, 0.0f);
        // Paused by a command, it resumes where it stood.
        timer->Pause();
        // Set after the pause, so that a reset to zero would show. The start keeps 0.2 and leaves
        // just the running flag.
        timer->elapsed = 0.2f;
        RunHere(prelude + start);
        EXPECT_EQ(timer->elapsed, 0.2f);
        EXPECT_EQ(timer->flags, HUDTimer::kFlagRunning);
    }
}

// Nothing keeps naming a HUD object that is gone, and handles of one kind never stand for another.
TEST_F(HUDActionTest, DestroyedObjectsLeaveNoHandleSlotOrArgumentBehind)
{
    HUDElement* button = Tree().CreateComponent(HUDComponentType::Button, "button");
    Tree().CreateComponent(HUDComponentType::Label, "doomed");
    HUDAction* keeper = Tree().CreateAction("keeper");
    HUDTimer* timer = Tree().CreateTimer("clock");
    ASSERT_NE(button, nullptr);
    // Within one call: handles die with their object, and the slots, tick and click actions and
    // program arguments that named it are emptied.
    const std::string out = RunHere(
        "local u = application.getCurrentUser() local b, d = hud.getComponent(u, 'button'), hud.getComponent(u, 'doomed') "
        "local a, k, t = hud.newAction(u, 'gone'), hud.getAction(u, 'keeper'), hud.getTimer(u, 'clock') "
        "hud.addComponentEventHandler(b, hud.kEventTypeMouseEnter, a) hud.setTimerOnTickAction(t, a) "
        "hud.setDefaultOnClickAction(u, a) "
        "hud.beginActionCommand(k, hud.kCommandTypeSetVisible) hud.pushActionCommandArgument(k, d) "
        "hud.pushActionCommandArgument(k, false) hud.endActionCommand(k) "
        "hud.beginActionCommand(k, hud.kCommandTypeCallAction) hud.pushActionCommandArgument(k, a) hud.endActionCommand(k) "
        "local d2 = hud.getComponent(u, 'doomed') "
        "hud.destroyComponent(d) hud.destroyAction(a) "
        "return tostring(hud.getComponentType(d)) .. ',' .. tostring(hud.getComponentType(d2)) .. ',' .. "
        "tostring(hud.getActionTag(a)) .. ',' .. tostring(hud.getComponentType(b)) .. ',' .. tostring(hud.checkValidity(u))");
    EXPECT_EQ(out, "nil,nil,nil,2,true");
    EXPECT_EQ(button->eventActions[HUDElement::kMouseEnter], nullptr);
    EXPECT_EQ(timer->action, nullptr);
    // Both object arguments of the keeper's program read nil now.
    const u8* bytes = keeper->GetProgram().GetData();
    const u8 zero[8] = {};
    // The first command takes 13 bytes: its number, a tag with an eight-byte object, a tag with a
    // one-byte boolean, and the end mark. The second takes 11, without the boolean. The objects
    // therefore start at 2 and at 13 + 2 = 15, and destroying them blanks these bytes without
    // shortening the program.
    ASSERT_EQ(keeper->GetProgram().GetLength(), 24u);
    EXPECT_EQ(std::memcmp(bytes + 2, zero, 8), 0);
    EXPECT_EQ(std::memcmp(bytes + 15, zero, 8), 0);
    EXPECT_EQ(Tree().GetComponentCount(), 1u);

    // A handle of another kind names nothing of this kind, on both sides.
    const std::string prelude = "local u = application.getCurrentUser() local k, t = hud.getAction(u, 'keeper'), "
                                "hud.getTimer(u, 'clock')";
    // The handles passed here are alive, so the empty answers come from the kind check alone. The
    // failure value depends on the function: nil for a lookup, false for setFocus, 0 for a count.
    ExpectBoth(prelude, "hud.getComponentType", "k", "nil");
    ExpectBoth(prelude, "hud.getComponentType", "u", "nil");
    ExpectBoth(prelude, "hud.getActionTag", "t", "nil");
    ExpectBoth(prelude, "hud.getTimerTag", "k", "nil");
    ExpectBoth(prelude, "hud.getTimerTag", "t", "'clock'");
    ExpectBoth(prelude, "hud.setFocus", "k", "false");
    ExpectBoth(prelude, "hud.getComponentCount", "k", "0");

    // Another tree's action is no event handler here.
    second->GetHUDTree()->CreateAction("foreign");
    // Both slots are still empty at this point, so a null afterwards means that neither the script
    // call nor the native one stored the foreign action.
    RunHere("local b = hud.getComponent(nil, 'button') hud.addComponentEventHandler(b, hud.kEventTypeGainFocus, "
            "hud.getAction(application.getUser(1), 'foreign')) native.call('hud.addComponentEventHandler', b, 8, "
            "hud.getAction(application.getUser(1), 'foreign'))");
    EXPECT_EQ(button->eventActions[HUDElement::kGainFocus], nullptr);
    EXPECT_EQ(button->eventActions[HUDElement::kLooseFocus], nullptr);
    // Types 1 to 8 name the slots; others change nothing; an invalid action empties the slot.
    RunHere("local b, k = hud.getComponent(nil, 'button'), hud.getAction(nil, 'keeper') "
            "for type = 0, 9 do hud.addComponentEventHandler(b, type, k) end");
    for (HUDAction* slot : button->eventActions)
        EXPECT_EQ(slot, keeper);
    RunHere("local b = hud.getComponent(nil, 'button') hud.addComponentEventHandler(b, hud.kEventTypeMouseEnter, nil) "
            "native.call('hud.removeComponentEventHandler', b, 7)");
    EXPECT_EQ(button->eventActions[HUDElement::kMouseEnter], nullptr);
    EXPECT_EQ(button->eventActions[HUDElement::kGainFocus], nullptr);
    // A slot that was not named keeps its action, so clearing touches single slots and not the
    // whole table.
    EXPECT_EQ(button->eventActions[HUDElement::kKeyUp], keeper);
}
