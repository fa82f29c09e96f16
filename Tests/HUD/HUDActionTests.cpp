#include "HUDTestsSupport.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/MessageManager.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

using namespace HUDTestsSupport;

namespace {

// Opcodes and runtime codes as scripts name them.
enum : u8 {
    kCallAction = 2,
    kSendEventToObject = 3,
    kSetPosition = 7,
    kSetOpacity = 9,
    kInterpolatePosition = 10,
    kInterpolateOpacity = 12,
    kSleep = 13,
    kStartTimer = 15,
    kSendEventToUser = 23,
    kStopAction = 24,
    kSetBackgroundColor = 26,
    kSetLabelText = 29,
    kInterpolateBackgroundColor = 31,
    kSetButtonText = 34,
    kCopyTag = 52,
    kCopyListLastSelected = 55,
    kCopySliderValue = 57,
    kSetRotation = 58,
    kSetUVOffset = 60,
    kRotate = 66,
    kRestart = 67,
    kFinishAction = 68,
    kInterpolateWidth = 45,
};
constexpr u8 kRuntimeCallArgument0 = 7;
constexpr u8 kRuntimeCursorX = 11;
constexpr u8 kRuntimeUser = 13;
constexpr u8 kRuntimeRegister0 = 14;

class HUDActionTest : public TreeFixture {
protected:
    HUDAction* Action(const char* tag = nullptr) { return tree->CreateAction(tag); }
    HUDElement* Label() { return tree->CreateComponent(HUDComponentType::Label, nullptr); }
    // Runs one action on its own until its program reports done (at most a few frames).
    bool RunOnce(HUDAction* action, f32 dt = 0.0f)
    {
        bool done = false;
        action->Run(done, dt);
        return done;
    }
    static void SetBytes(HUDAction* action, const std::vector<u8>& bytes)
    {
        action->GetProgram().SetDataSize(0);
        action->GetProgram().AddData(static_cast<u32>(bytes.size()), bytes.data());
        action->GetProgram().SetReadPosition(0);
    }
    static std::string SlotText(const HUDAction* action, u32 slot)
    {
        const HUDAction::ValueSlot& value = action->GetSlot(slot);
        return value.kind == HUDActionValueKind::String ? reinterpret_cast<const char*>(value.value.GetData()) : "<none>";
    }
    static f32 SlotNumber(const HUDAction* action, u32 slot)
    {
        f32 number = -999.0f;
        if (action->GetSlot(slot).kind == HUDActionValueKind::Number)
            std::memcpy(&number, action->GetSlot(slot).value.GetData(), 4);
        return number;
    }
};

} // namespace

TEST_F(HUDActionTest, ReadersTakeEveryTagAndNeverFail)
{
    HUDAction* action = Action();
    const char* slotText = "txt";
    action->WriteSlot(0, HUDActionValueKind::String, slotText, 4);
    f32 minusOne = -1.0f;
    u8 f[4];
    std::memcpy(f, &minusOne, 4);
    int pointee = 0;
    u64 address = reinterpret_cast<std::uintptr_t>(&pointee);
    std::vector<u8> pointer = {10};
    for (u32 i = 0; i < 8; ++i)
        pointer.push_back(static_cast<u8>(address >> (8 * i)));
    struct Case {
        std::vector<u8> bytes;
        f32 number;
        bool boolean;
        const char* text; // expected text, or null
        bool pointerIsSet;
        u32 consumed;
    };
    const Case cases[] = {
        {{1, 1}, 1.0f, true, nullptr, false, 2},
        {{2, 0xFF}, -1.0f, false, nullptr, false, 2},
        {{3, 0xFF}, 255.0f, true, nullptr, false, 2},
        {{4, 0xFE, 0xFF}, -2.0f, false, nullptr, false, 3},
        {{5, 0x02, 0x01}, 258.0f, true, nullptr, false, 3},
        {{6, 0xFF, 0xFF, 0xFF, 0xFF}, -1.0f, false, nullptr, false, 5},
        {{7, 1, 0, 0, 0}, 1.0f, true, nullptr, false, 5},
        {{8, f[0], f[1], f[2], f[3]}, -1.0f, false, nullptr, false, 5},
        {{9, 3, 0, 0, 0, 'h', 'i', 0}, 0.0f, false, "hi", true, 8},
        {pointer, 0.0f, false, nullptr, true, 9},
        {{11, kRuntimeCallArgument0}, 0.0f, false, "txt", false, 2},
        {{12, 5}, 0.0f, false, nullptr, false, 1},
        // Past the end: a string whose length runs beyond the program reads as null and the
        // skip stops at the end (a huge length does not wrap the position), a truncated number
        // reads bytes from the start of the program.
        {{9, 5, 0, 0, 0, 'a'}, 0.0f, false, nullptr, false, 6},
        {{9}, 0.0f, false, nullptr, false, 1},
        {{9, 0xF6, 0xFF, 0xFF, 0xFF, 'a', 'b'}, 0.0f, false, nullptr, false, 7},
        {{2}, 2.0f, false, nullptr, false, 1},
    };
    // Bytes taken, counting a read that ran past the end as reaching the end.
    auto consumed = [action] {
        const CommandBuffer& program = action->GetProgram();
        return std::min(program.GetReadPosition(), program.GetLength());
    };
    for (const Case& c : cases) {
        SetBytes(action, c.bytes);
        EXPECT_EQ(action->CommandRead_Number(), c.number) << int(c.bytes[0]);
        EXPECT_EQ(consumed(), c.consumed) << int(c.bytes[0]);
        action->GetProgram().SetReadPosition(0);
        EXPECT_EQ(action->CommandRead_Boolean(), c.boolean) << int(c.bytes[0]);
        action->GetProgram().SetReadPosition(0);
        const char* text = action->CommandRead_String();
        if (c.text == nullptr)
            EXPECT_EQ(text, nullptr) << int(c.bytes[0]);
        else
            EXPECT_STREQ(text, c.text) << int(c.bytes[0]);
        action->GetProgram().SetReadPosition(0);
        void* read = action->CommandRead_Pointer();
        EXPECT_EQ(read != nullptr, c.pointerIsSet) << int(c.bytes[0]);
        action->GetProgram().SetReadPosition(0);
        action->CommandRead_Unknown();
        EXPECT_EQ(consumed(), c.consumed) << int(c.bytes[0]);
    }
    // The pointer reader gives the pointer back; a string read as a pointer is its characters.
    SetBytes(action, pointer);
    EXPECT_EQ(action->CommandRead_Pointer(), &pointee);
    SetBytes(action, {9, 2, 0, 0, 0, 'q', 0});
    EXPECT_EQ(action->CommandRead_Pointer(), action->GetProgram().GetData() + 5);
}

TEST_F(HUDActionTest, BuildersWriteTaggedArgumentsAndRefuseWithoutACommand)
{
    HUDAction* action = Action();
    EXPECT_FALSE(action->PushNumber(1.0f));
    EXPECT_TRUE(Logged("HUD : Trying to push an argument into a locked action..."));
    EXPECT_FALSE(tree->CallAction(action)); // no command yet
    action->BeginCommand(kSetOpacity);
    action->PushBoolean(true);
    action->PushString("");
    // A null text is stored as the empty text: nothing reads past the program.
    action->PushCommandArgument(HUDActionValueKind::String, 0);
    action->PushCommandArgument(7, 123); // an unknown kind adds nothing
    action->PushCommandRuntimeArgument(kRuntimeUser);
    action->EndCommand();
    EXPECT_FALSE(action->PushBoolean(false));
    const std::vector<u8> expected = {kSetOpacity, 1, 1, 9, 1, 0, 0, 0, 0, 9, 1, 0, 0, 0, 0, 11, kRuntimeUser, 255};
    const CommandBuffer& program = action->GetProgram();
    EXPECT_EQ(std::vector<u8>(program.GetData(), program.GetData() + program.GetLength()), expected);
    action->GetProgram().SetReadPosition(3);
    EXPECT_STREQ(action->CommandRead_String(), "");
    EXPECT_STREQ(action->CommandRead_String(), "");
}

TEST_F(HUDActionTest, LinearInterpolationReachesTheTargetThenRunsTheNextCommand)
{
    HUDElement* c = Label();
    c->position = Vector2(-1.0f, -1.0f);
    HUDAction* action = Action();
    Build(action).op(kInterpolatePosition).p(c).n(100.0f).n(100.0f).n(1.0f).n(1000.0f).end();
    Build(action).op(kSetOpacity).p(c).n(7.0f).end();
    ASSERT_TRUE(tree->CallAction(action));
    Frame(0.6f);
    EXPECT_FLOAT_EQ(c->position.x, 0.2f); // 60 % of the way
    EXPECT_EQ(c->opacity, 255);
    Frame(0.6f);
    EXPECT_EQ(c->position.x, 1.0f);
    EXPECT_EQ(c->position.y, 1.0f);
    EXPECT_EQ(c->opacity, 255);
    EXPECT_TRUE(action->IsRunning());
    Frame(0.6f);
    EXPECT_EQ(c->opacity, 7);
    EXPECT_FALSE(action->IsRunning());

    // A target already reached completes at once; an unknown curve lands at the end.
    HUDAction* other = Action();
    Build(other).op(kInterpolateWidth).p(c).n(0.0f).n(1.0f).n(500.0f).end();
    Build(other).op(kInterpolateOpacity).p(c).n(200.0f).n(99.0f).n(100.0f).end();
    c->size = Vector2(0.0f, 0.5f);
    EXPECT_FALSE(RunOnce(other, 0.06f));
    EXPECT_EQ(c->size.y, 0.5f);
    EXPECT_EQ(c->opacity, 7);
    EXPECT_FALSE(RunOnce(other, 0.06f));
    EXPECT_EQ(c->opacity, 7);
    EXPECT_TRUE(RunOnce(other, 0.06f));
    EXPECT_EQ(c->opacity, 200);
}

TEST_F(HUDActionTest, InterpolationFactorCurves)
{
    struct Case {
        u32 type;
        f32 u0, u1, total, k;
    };
    const Case cases[] = {
        {1, 0.0f, 0.5f, 1.0f, 0.5f},  {1, 0.5f, 1.0f, 1.0f, 1.0f},        {2, 0.0f, 0.5f, 1.0f, 0.25f},
        {3, 0.0f, 0.5f, 1.0f, 0.125f}, {5, 0.0f, 0.25f, 1.0f, 0.5f},      {7, 0.0f, 0.0625f, 1.0f, 0.5f},
        {0, 0.0f, 0.5f, 1.0f, 0.0f},  {1, 0.0f, 0.5f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(HUDAction::InterpolationFactor(c.type, c.u0, c.u1, c.total), c.k, 1e-6f) << c.type;
    // Springs start at 0 and overshoot.
    EXPECT_NEAR(HUDAction::InterpolationFactor(8, 0.0f, 0.0f, 1.0f), 0.0f, 1e-6f);
    EXPECT_GT(HUDAction::InterpolationFactor(13, 0.0f, 0.05f, 1.0f), 1.0f);
}

TEST_F(HUDActionTest, UpdateRunsTimersBeforeActionsAndStopsDeferredActionsAtItsEnd)
{
    HUDElement* a = Label();
    HUDElement* b = Label();
    HUDElement* c = Label();
    // Started by a timer: runs in the same update.
    HUDAction* ticked = Action();
    Build(ticked).op(kSetOpacity).p(a).n(1.0f).end();
    HUDTimer* timer = tree->CreateTimer(nullptr);
    timer->interval = 0.0f;
    timer->action = ticked;
    timer->Start();
    // Started by an action: runs from the next update.
    HUDAction* called = Action();
    Build(called).op(kSetOpacity).p(b).n(2.0f).end();
    HUDAction* caller = Action();
    Build(caller).op(kCallAction).p(called).b(false).end();
    // Stops itself and a later action: it finishes its run, the later one does not run.
    HUDAction* later = Action();
    Build(later).op(kSetOpacity).p(c).n(3.0f).end();
    HUDAction* stopper = Action();
    Build(stopper).op(kStopAction).p(stopper).end().op(kStopAction).p(later).end();
    Build(stopper).op(kSetBackgroundColor).p(c).n(1).n(2).n(3).n(4).end().op(kSleep).n(5000.0f).end();
    ASSERT_TRUE(tree->CallAction(caller));
    ASSERT_TRUE(tree->CallAction(stopper));
    ASSERT_TRUE(tree->CallAction(later));
    EXPECT_FALSE(tree->CallAction(later)); // already running

    Frame(0.1f);
    EXPECT_EQ(a->opacity, 1);
    EXPECT_EQ(b->opacity, 255);
    EXPECT_EQ(c->opacity, 255);
    EXPECT_EQ(c->backgroundColor, 0x01020304u);
    EXPECT_EQ(tree->GetRunningActions().GetCount(), 1u); // only the called one is left
    EXPECT_TRUE(called->IsRunning());
    Frame(0.1f);
    EXPECT_EQ(b->opacity, 2);

    // Stopping every action from inside one: none after it runs, none is left.
    HUDAction* all = Action();
    HUDAction* after = Action();
    Build(after).op(kSetOpacity).p(c).n(4.0f).end();
    Build(all).op(68).p(nullptr).end(); // a finish of nothing is harmless
    ASSERT_TRUE(tree->CallAction(all));
    ASSERT_TRUE(tree->CallAction(after));
    tree->StopAllActions(true);
    Frame(0.1f);
    EXPECT_EQ(c->opacity, 255);
    EXPECT_TRUE(tree->GetRunningActions().IsEmpty());
}

// Stopping all actions at once, among many: every running action also leaves the stops a frame
// still owes (called again, it runs), while an owed stop of an action that was not running stays
// (called after, the next frame stops it before it runs). Asked deferred, every running action
// is stopped by the next frame and none runs.
TEST_F(HUDActionTest, StoppingAllActionsKeepsOnlyTheOwedStopsOfIdleActions)
{
    HUDElement* label = Label();
    std::vector<HUDAction*> sleepers;
    for (int i = 0; i < 300; ++i) {
        sleepers.push_back(Action());
        Build(sleepers.back()).op(kSleep).n(5000.0f).end();
        ASSERT_TRUE(tree->CallAction(sleepers.back()));
    }
    HUDAction* running = Action();
    Build(running).op(kSetOpacity).p(label).n(7.0f).end();
    HUDAction* idle = Action();
    Build(idle).op(kSetOpacity).p(label).n(9.0f).end();
    ASSERT_TRUE(tree->CallAction(running));
    tree->StopAction(sleepers[5], true);
    tree->StopAction(running, true);
    tree->StopAction(idle, true);
    tree->StopAllActions(false);
    EXPECT_TRUE(tree->GetRunningActions().IsEmpty());
    ASSERT_TRUE(tree->CallAction(running));
    ASSERT_TRUE(tree->CallAction(idle));
    Frame(0.1f);
    EXPECT_EQ(label->opacity, 7);
    EXPECT_TRUE(tree->GetRunningActions().IsEmpty());

    for (HUDAction* sleeper : sleepers)
        ASSERT_TRUE(tree->CallAction(sleeper));
    ASSERT_TRUE(tree->CallAction(idle));
    tree->StopAction(sleepers[7], true);
    tree->StopAllActions(true);
    EXPECT_EQ(tree->GetRunningActions().GetCount(), 301u);
    Frame(0.1f);
    EXPECT_EQ(label->opacity, 7);
    EXPECT_TRUE(tree->GetRunningActions().IsEmpty());
}

// Whether an action runs is kept with the action, not found by scanning the running list (200,000
// started actions cost 30 s of scans): every way an action leaves the list must clear it, so that
// the action can be called again, and a destroyed action's pointer is not read.
TEST_F(HUDActionTest, AnActionRunsExactlyWhileTheRunningListHoldsIt)
{
    HUDElement* label = Label();
    std::vector<HUDAction*> sleepers;
    for (int i = 0; i < 8; ++i) {
        sleepers.push_back(Action());
        Build(sleepers.back()).op(kSleep).n(5000.0f).end();
    }
    HUDAction* quick = Action();
    Build(quick).op(kSetOpacity).p(label).n(7.0f).end();
    const auto agrees = [&](const char* step) {
        std::vector<HUDAction*> all(sleepers);
        all.push_back(quick);
        for (HUDAction* action : all) {
            const auto& running = tree->GetRunningActions();
            const bool listed = std::find(running.begin(), running.end(), action) != running.end();
            EXPECT_EQ(tree->IsActionRunning(action), listed) << step;
        }
    };
    const auto callAll = [&] {
        for (HUDAction* sleeper : sleepers)
            tree->CallAction(sleeper);
    };
    callAll();
    EXPECT_FALSE(tree->CallAction(sleepers[0])) << "a running action is not called twice";
    ASSERT_TRUE(tree->CallAction(quick));
    agrees("called");
    Frame(0.1f);
    EXPECT_FALSE(tree->IsActionRunning(quick));
    agrees("a frame ended one");
    tree->StopAction(sleepers[1], false);
    tree->StopAction(sleepers[2], true);
    agrees("stopped, one deferred");
    Frame(0.1f);
    agrees("the deferred stop's frame");
    tree->FinishAction(sleepers[3], false);
    agrees("finished");
    for (HUDAction* action : {sleepers[1], sleepers[2], sleepers[3], quick})
        EXPECT_TRUE(tree->CallAction(action)) << "called again after it left the list";
    agrees("called again");
    tree->StopAllActions(false);
    agrees("all stopped");
    callAll();
    tree->StopAllActions(true);
    agrees("all stopped, deferred");
    Frame(0.1f);
    agrees("the deferred stops' frame");
    callAll();
    HUDAction* gone = sleepers.back();
    sleepers.pop_back();
    tree->DestroyAction(gone);
    EXPECT_FALSE(tree->IsActionRunning(gone)) << "a destroyed action is looked up, not read";
    agrees("one destroyed");
}

static double ThreadProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A stop finds its action's entry without searching the running list, and a frame tells an owed
// stop from the action, not from a search of the owed ones: stopping half of 100,000 running
// actions one by one from the back, then owing stops to half the rest, took seconds of scans.
// What is left runs in the order it was called, and a stopped action can be called again.
TEST_F(HUDActionTest, StoppingManyRunningActionsSearchesNoList)
{
    constexpr u32 kCount = 100000;
    std::vector<HUDAction*> sleepers;
    for (u32 i = 0; i < kCount; ++i) {
        sleepers.push_back(Action());
        Build(sleepers.back()).op(kSleep).n(5000.0f).end();
        ASSERT_TRUE(tree->CallAction(sleepers.back()));
    }
    const double start = ThreadProcessorSeconds();
    for (u32 i = kCount; i-- > kCount / 2;)
        tree->StopAction(sleepers[i], false);
    for (u32 i = 0; i < kCount / 2; i += 2)
        tree->StopAction(sleepers[i], true);
    Frame(0.1f);
    const double spent = ThreadProcessorSeconds() - start;
    EXPECT_LT(spent, 1.0) << spent << " s; the fixed stops and frame take milliseconds";

    const auto& running = tree->GetRunningActions();
    ASSERT_EQ(running.GetCount(), kCount / 4);
    for (u32 i = 0; i < kCount / 4; ++i)
        ASSERT_EQ(running[i], sleepers[2 * i + 1]) << i;
    EXPECT_FALSE(tree->IsActionRunning(sleepers[0]));
    EXPECT_FALSE(tree->IsActionRunning(sleepers[kCount - 1]));
    ASSERT_TRUE(tree->CallAction(sleepers[0]));
    ASSERT_TRUE(tree->CallAction(sleepers[kCount - 1]));
    tree->StopAction(sleepers[1], false);
    Frame(0.1f);
    ASSERT_EQ(tree->GetRunningActions().GetCount(), kCount / 4 + 1);
    EXPECT_EQ(tree->GetRunningActions()[kCount / 4 - 1], sleepers[0]);
    EXPECT_EQ(tree->GetRunningActions()[kCount / 4], sleepers[kCount - 1]);
}

TEST_F(HUDActionTest, TimersTickOncePerUpdateAtMost)
{
    HUDTimer timer;
    timer.Start();
    EXPECT_FALSE(timer.Update(0.4f));
    EXPECT_FALSE(timer.Update(0.4f));
    EXPECT_TRUE(timer.Update(0.4f));
    EXPECT_EQ(timer.elapsed, 0.0f); // not 0.2
    EXPECT_TRUE(timer.Update(5.0f));
    EXPECT_FALSE(timer.Update(0.5f));
    // Paused at 0.7: resumes with its time; stopped: starts over.
    EXPECT_FALSE(timer.Update(0.2f));
    timer.Pause();
    EXPECT_FALSE(timer.Update(5.0f));
    timer.Start();
    EXPECT_TRUE(timer.Update(0.3f));
    EXPECT_FALSE(timer.Update(0.7f));
    timer.Stop();
    timer.Start();
    EXPECT_FALSE(timer.Update(0.7f));
    EXPECT_TRUE(timer.Update(0.3f));

    // Through the tree and an action: a tick while the action runs does not restart it.
    HUDElement* c = Label();
    HUDAction* slow = Action();
    Build(slow).op(kSetOpacity).p(c).n(1.0f).end().op(kSleep).n(10000.0f).end();
    HUDTimer* ticking = tree->CreateTimer(nullptr);
    ticking->action = slow;
    ticking->interval = 1.0f;
    HUDAction* starter = Action();
    Build(starter).op(kStartTimer).p(ticking).end();
    ASSERT_TRUE(tree->CallAction(starter));
    Frame(0.4f);
    Frame(0.4f);
    EXPECT_EQ(c->opacity, 255);
    Frame(0.4f);
    Frame(0.4f); // the timer started in the first update: 1.2 s in the fourth
    EXPECT_EQ(c->opacity, 1);
    c->opacity = 9;
    for (int i = 0; i < 3; ++i)
        Frame(0.4f);
    EXPECT_EQ(c->opacity, 9);
}

TEST_F(HUDActionTest, ComponentCommandsConvertTheirUnits)
{
    HUDElement* label = Label();
    HUDElement* button = tree->CreateComponent(HUDComponentType::Button, "btn");
    HUDElement* list = tree->CreateComponent(HUDComponentType::List, nullptr);
    HUDElement* slider = tree->CreateComponent(HUDComponentType::Slider, nullptr);
    for (int i = 0; i < 6; ++i)
        list->AddListItem("row", nullptr);
    list->SelectListItemAt(2, true);
    list->SelectListItemAt(5, true);
    slider->SetSliderValue(-5);
    slider->sliderMinimum = -10;
    slider->SetSliderValue(-5);
    HUDAction* action = Action();
    Build(action).op(kSetPosition).p(label).n(50.0f).n(50.0f).end();
    Build(action).op(kSetOpacity).p(label).n(300.0f).end();
    Build(action).op(kSetBackgroundColor).p(label).n(255).n(0).n(0).n(255).end();
    Build(action).op(kSetRotation).p(label).n(-450.0f).end();
    Build(action).op(kSetRotation).p(button).n(0.0f).end().op(kRotate).p(button).n(180.0f).end();
    Build(action).op(kRotate).p(button).n(180.0f).end();
    Build(action).op(kSetLabelText).p(button).s("no").end().op(kSetButtonText).p(button).s("yes").end();
    Build(action).op(kSetUVOffset).p(label).n(0.5f).n(0.25f).end();
    Build(action).op(kSetUVOffset).p(label).n(0.5f).n(0.25f).b(true).end();
    Build(action).op(kCopyTag).p(button).n(0.0f).end().op(kCopyTag).p(label).n(1.0f).end();
    Build(action).op(kCopyListLastSelected).p(list).n(2.0f).end().op(kCopySliderValue).p(slider).n(3.0f).end();
    ASSERT_TRUE(RunOnce(action));
    EXPECT_EQ(label->position.x, 0.0f);
    EXPECT_EQ(label->position.y, 0.0f);
    EXPECT_EQ(label->opacity, 44);
    EXPECT_EQ(label->backgroundColor, 0xFF0000FFu);
    EXPECT_NEAR(label->rotation, -1.5707964f, 1e-5f);
    EXPECT_NEAR(button->rotation, 0.0f, 1e-5f);
    EXPECT_STREQ(button->text.GetBuffer(), "yes");
    EXPECT_EQ(label->backgroundUVOffset.x, 1.0f);
    EXPECT_EQ(label->backgroundUVOffset.y, 0.5f);
    EXPECT_EQ(SlotText(action, 4), "btn");
    EXPECT_EQ(SlotText(action, 5), "");
    EXPECT_EQ(SlotNumber(action, 6), 5.0f);
    EXPECT_EQ(SlotNumber(action, 7), -5.0f);

    // Colours interpolate channel by channel as integers.
    HUDAction* fade = Action();
    Build(fade).op(kInterpolateBackgroundColor).p(label).n(0).n(0).n(255).n(255).n(1.0f).n(1000.0f).end();
    EXPECT_FALSE(RunOnce(fade, 0.5f));
    EXPECT_EQ(label->backgroundColor, 0x7F007FFFu);
    EXPECT_FALSE(RunOnce(fade, 0.5f));
    EXPECT_TRUE(RunOnce(fade, 0.5f));
    EXPECT_EQ(label->backgroundColor, 0x0000FFFFu);
}

TEST_F(HUDActionTest, CallActionPassesArgumentsAndWaits)
{
    HUDElement* c = Label();
    HUDAction* target = Action();
    Build(target).op(kSetPosition).p(c).r(kRuntimeCallArgument0).n(50.0f).end().op(kSleep).n(150.0f).end();
    HUDAction* caller = Action();
    Build(caller).op(kCallAction).p(target).b(true).n(100.0f).s("two").end();
    Build(caller).op(kSetOpacity).p(c).n(5.0f).end();
    ASSERT_TRUE(tree->CallAction(caller));
    Frame(0.1f);
    EXPECT_EQ(target->GetCallArgumentCount(), 2u);
    EXPECT_EQ(SlotText(target, 1), "two");
    EXPECT_EQ(c->opacity, 255);
    Frame(0.1f); // the target runs: position from its argument, then sleeps
    EXPECT_EQ(c->position.x, 1.0f);
    Frame(0.1f);
    EXPECT_EQ(c->opacity, 255);
    Frame(0.1f); // the target ended in the previous update
    Frame(0.1f);
    EXPECT_EQ(c->opacity, 5);

    // A call with wait on a target that is not an action completes at once.
    HUDAction* lonely = Action();
    Build(lonely).op(kCallAction).p(c).b(true).n(1.0f).end().op(kSetOpacity).p(c).n(6.0f).end();
    EXPECT_TRUE(RunOnce(lonely));
    EXPECT_EQ(c->opacity, 6);
}

TEST_F(HUDActionTest, ArgumentsBeyondTheEighthAreDroppedWithAWarning)
{
    HUDAction* target = Action();
    Build(target).op(kSleep).n(0.0f).end();
    HUDAction* caller = Action();
    Program call = Build(caller).op(kCallAction).p(target).b(false);
    for (int i = 0; i < 10; ++i)
        call.n(f32(i));
    call.end();
    caller->WriteSlot(HUDAction::kSlotCount - 1, HUDActionValueKind::String, "keep", 5);
    ASSERT_TRUE(RunOnce(caller));
    EXPECT_EQ(target->GetCallArgumentCount(), 8u);
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(SlotNumber(target, i), f32(i));
    EXPECT_TRUE(Logged("HUD : Too many arguments for an action call, the extra ones are dropped"));
    EXPECT_EQ(SlotText(caller, 7), "keep");
}

TEST_F(HUDActionTest, RegisterIndexesOutsideTheFourRegistersWriteNothing)
{
    HUDElement* slider = tree->CreateComponent(HUDComponentType::Slider, nullptr);
    slider->SetSliderValue(12);
    HUDAction* action = Action();
    for (f32 index : {-1.0f, 4.0f, 1e9f, 3.9f})
        Build(action).op(kCopySliderValue).p(slider).n(index).end();
    ASSERT_TRUE(RunOnce(action));
    for (u32 slot = 0; slot < 7; ++slot)
        EXPECT_EQ(action->GetSlot(slot).kind, HUDActionValueKind::Empty) << slot;
    EXPECT_EQ(SlotNumber(action, 7), 12.0f);
    // A register read back through its runtime code.
    HUDAction* reader = action;
    reader->GetProgram().SetDataSize(0);
    Build(reader).op(kSetOpacity).p(slider).r(kRuntimeRegister0 + 3).end();
    ASSERT_TRUE(RunOnce(reader));
    EXPECT_EQ(slider->opacity, 12);
}

TEST_F(HUDActionTest, FinishingAProgramThatNeverEndsIsBounded)
{
    HUDElement* c = Label();
    tree->SetRunToEndStepLimit(50);
    HUDAction* forever = Action();
    Build(forever).op(kSetOpacity).p(c).n(1.0f).end().op(kRestart).end();
    ASSERT_TRUE(tree->CallAction(forever));
    tree->FinishAction(forever, false);
    EXPECT_FALSE(forever->IsRunning());
    EXPECT_TRUE(Logged("HUD : An action did not end when it was finished: it restarts itself or waits on a running action"));

    // Two actions that finish each other, and one that finishes itself while it runs.
    HUDAction* a = Action();
    HUDAction* b = Action();
    Build(a).op(kFinishAction).p(b).end();
    Build(b).op(kFinishAction).p(a).end();
    tree->FinishAction(a, false);
    HUDAction* self = Action();
    Build(self).op(kSetOpacity).p(c).n(2.0f).end().op(kFinishAction).p(self).end().op(kSetOpacity).p(c).n(3.0f).end();
    ASSERT_TRUE(tree->CallAction(self));
    Frame(0.1f);
    EXPECT_EQ(c->opacity, 3);
    EXPECT_TRUE(tree->GetRunningActions().IsEmpty());
    // A program that waits on itself keeps waiting until stopped.
    HUDAction* waiter = Action();
    Build(waiter).op(kCallAction).p(waiter).b(true).end();
    ASSERT_TRUE(tree->CallAction(waiter));
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_TRUE(waiter->IsRunning());
    tree->FinishAllActions(false);
    EXPECT_TRUE(tree->GetRunningActions().IsEmpty());
}

TEST_F(HUDActionTest, RuntimeValuesFollowTheTreeAndItsUser)
{
    HUDElement* c = Label();
    tree->cursorPosition = Vector2(0.5f, -0.25f);
    HUDAction* action = Action();
    Build(action).op(kSetPosition).p(c).r(kRuntimeCursorX).r(kRuntimeCursorX + 1).end();
    Build(action).op(kSetLabelText).p(c).r(kRuntimeUser).end(); // no owner: a null text
    c->text = "old";
    ASSERT_TRUE(RunOnce(action));
    EXPECT_EQ(c->position.x, 0.5f * 0.02f - 1.0f);
    EXPECT_EQ(c->position.y, -0.25f * 0.02f - 1.0f);
    EXPECT_STREQ(c->text.GetBuffer(), "");
}

namespace {

// A current game with one user (whose tree the test uses) and one object.
class HUDEventTest : public HUDActionTest {
protected:
    void SetUp() override
    {
        HUDActionTest::SetUp();
        game = CORVANE_NEW(Game, MemoryCategory::None);
        kernel->SetCurrentGame(game);
        game->Release();
        user = game->CreatePlayer(7);
        ASSERT_NE(user, nullptr);
        ASSERT_NE(user->GetHUDTree(), nullptr);
        EXPECT_EQ(user->GetHUDTree()->GetOwner(), user);
        object.SetID(42);
        game->RegisterObject(&object);
    }
    void TearDown() override
    {
        game->UnregisterObject(&object);
        kernel->SetCurrentGame(nullptr);
        HUDActionTest::TearDown();
    }
    std::vector<u8> Queue() const
    {
        const CommandBuffer& queue = game->GetMessageManager()->GetImmediateQueue();
        return std::vector<u8>(queue.GetData(), queue.GetData() + queue.GetLength());
    }

    Game* game = nullptr;
    GamePlayer* user = nullptr;
    Object object;
};

} // namespace

TEST_F(HUDEventTest, SendEventCommandsQueueTheirMessagesInOrder)
{
    HUDTree* hud = user->GetHUDTree();
    HUDElement* handle = hud->CreateComponent(HUDComponentType::Label, nullptr);
    HUDAction* action = hud->CreateAction(nullptr);
    Build(action).op(kSendEventToObject).p(&object).s("Brain").s("onHit").n(1.5f).s("two").b(true).p(handle)
        .r(kRuntimeUser).p(&object).end();
    // A null target leaves nothing behind for the next message.
    Build(action).op(kSendEventToUser).p(nullptr).s("Brain").s("onLost").n(9.0f).s("x").end();
    Build(action).op(kSendEventToUser).r(kRuntimeUser).s("Brain").s("onUser").end();
    // A HUD handle is not an object: refused as a target.
    Build(action).op(kSendEventToObject).p(handle).s("Brain").s("onNo").end();
    ASSERT_TRUE(hud->CallAction(action));
    ASSERT_TRUE(hud->Update(0.0f));
    EXPECT_TRUE(Logged("Could not send message to ai : \"Brain\""));
    EXPECT_EQ(game->GetMessageManager()->GetPendingArgumentCount(), 0u);
    const std::vector<u8> sent = Queue();

    // The same messages pushed by hand: handles and users travel as nil.
    MessageManager* messages = game->GetMessageManager();
    messages->Reset();
    messages->PushString("onHit");
    messages->PushNumber(1.5f);
    messages->PushString("two");
    messages->PushBoolean(true);
    messages->PushNil();
    messages->PushNil();
    messages->PushObject(&object);
    messages->QueueMessage(&object, "Brain", MessageManager::kObjectEvent);
    messages->PushString("onUser");
    messages->QueueMessage(user, "Brain", MessageManager::kUserEvent);
    EXPECT_EQ(sent, Queue());
    EXPECT_FALSE(sent.empty());
}
