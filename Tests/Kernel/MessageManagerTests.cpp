#include "KernelTestLog.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/Kernel/MessageTargets.h"
#include "EngineCore/LowLevel/Core/CommandBuffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Stand-ins for the game's objects, users and AI instances: the manager only passes their
// addresses back to its targets, which are these fakes.
struct FakeObject {
    u32 sceneID;
    u32 objectID;
};

struct FakeUser {
    u32 id;
};

struct FakeInstance {
    std::string model;
    bool enabled = true;
    std::string state;
    std::map<std::string, AIVariable> variables;
};

const Object* AsObject(const FakeObject& object)
{
    return reinterpret_cast<const Object*>(&object);
}

const GamePlayer* AsUser(const FakeUser& user)
{
    return reinterpret_cast<const GamePlayer*>(&user);
}

const Scene* AsScene(const u32& sceneID)
{
    return reinterpret_cast<const Scene*>(&sceneID);
}

std::string Describe(const AIVariable& value)
{
    switch (value.GetType()) {
    case AIVariable::kTypeNil:
        return "nil";
    case AIVariable::kTypeNumber: {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", value.GetNumberValue());
        return text;
    }
    case AIVariable::kTypeBoolean:
        return value.GetBooleanValue() ? "true" : "false";
    case AIVariable::kTypeString:
        return std::string("'") + value.GetStringValue().GetBuffer() + "'";
    case AIVariable::kTypeObject:
        return "object(" + std::to_string(value.GetObjectSceneID()) + "," + std::to_string(value.GetObjectID()) + ")";
    default:
        return "?";
    }
}

// The running game as the message manager sees it. Every handler call is traced as
// "model.handler(arguments)"; a test may give handlers behaviour with onHandler.
class FakeGame : public MessageTargets {
public:
    using Handler = std::function<void(FakeInstance&, const std::string&, u32, AIVariable*)>;

    bool IsGameCurrent() override { return current; }
    ObjectIDs GetObjectIDs(const Object& object) override
    {
        const FakeObject& fake = reinterpret_cast<const FakeObject&>(object);
        return {fake.sceneID, fake.objectID};
    }
    u32 GetUserID(const GamePlayer& user) override { return reinterpret_cast<const FakeUser&>(user).id; }
    u32 GetSceneID(const Scene& scene) override { return reinterpret_cast<const u32&>(scene); }

    AIInstance* FindObjectInstance(u32 sceneID, u32 objectID, const char* model, u32 length) override
    {
        return Find(objects[{sceneID, objectID}], model, length);
    }
    AIInstance* FindUserInstance(u32 userID, const char* model, u32 length) override
    {
        return Find(users[userID], model, length);
    }
    void CallHandler(AIInstance& instance, const char* handler, u32 count, AIVariable* arguments) override
    {
        FakeInstance& fake = reinterpret_cast<FakeInstance&>(instance);
        std::string line = fake.model + "." + handler + "(";
        for (u32 i = 0; i < count; ++i)
            line += (i > 0 ? "," : "") + Describe(arguments[i]);
        trace.push_back(line + ")");
        if (onHandler)
            onHandler(fake, handler, count, arguments);
    }
    void ChangeState(AIInstance& instance, const char* state) override
    {
        reinterpret_cast<FakeInstance&>(instance).state = state;
    }
    AIVariable* FindMemberVariable(AIInstance& instance, const char* name) override
    {
        auto& variables = reinterpret_cast<FakeInstance&>(instance).variables;
        auto found = variables.find(name);
        return found != variables.end() ? &found->second : nullptr;
    }

    bool current = true;
    std::map<std::pair<u32, u32>, std::vector<FakeInstance*>> objects;
    std::map<u32, std::vector<FakeInstance*>> users;
    std::vector<std::string> trace;
    Handler onHandler;

private:
    static AIInstance* Find(std::vector<FakeInstance*>& instances, const char* model, u32 length)
    {
        for (FakeInstance* instance : instances)
            if (instance->model == std::string(model, length))
                return instance->enabled ? reinterpret_cast<AIInstance*>(instance) : nullptr;
        return nullptr;
    }
};

class MessageManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.SetTargets(&game);
        game.objects[{1, 10}] = {&heroAI};
        game.objects[{1, 11}] = {&enemyAI};
        game.users[7] = {&userAI};
        heroAI.model = "Hero";
        enemyAI.model = "Enemy";
        userAI.model = "Main";
    }

    // Sends an event with the handler name first, as every sender does.
    void SendEvent(const FakeObject& target, const char* model, const char* handler, f32 delay = -1.0f)
    {
        manager.PushString(handler);
        if (delay < 0.0f)
            manager.QueueMessage(AsObject(target), model, MessageManager::kObjectEvent);
        else
            manager.QueueDelayedMessage(AsObject(target), model, MessageManager::kObjectEvent, delay);
    }

    FakeGame game;
    MessageManager manager;
    FakeObject hero{1, 10};
    FakeObject enemy{1, 11};
    FakeUser user{7};
    FakeInstance heroAI;
    FakeInstance enemyAI;
    FakeInstance userAI;
    KernelTestLog log;
};

using Trace = std::vector<std::string>;

TEST_F(MessageManagerTest, EventsCarryTheirArgumentsInOrder)
{
    manager.PushString("onHit");
    manager.PushNumber(2.5f);
    manager.PushString("sword");
    manager.PushBoolean(true);
    manager.PushNil();
    manager.PushObject(AsObject(enemy));
    manager.PushObject(nullptr);
    manager.PushString(nullptr);
    EXPECT_TRUE(manager.QueueMessage(AsObject(hero), "Models/AI/Hero", MessageManager::kObjectEvent));
    EXPECT_EQ(manager.GetPendingArgumentCount(), 0u);

    manager.PushString("onJoin");
    manager.QueueMessage(AsUser(user), "Main", MessageManager::kUserEvent);

    EXPECT_TRUE(manager.FlushMessages());
    EXPECT_EQ(game.trace, (Trace{"Hero.onHit(2.5,'sword',true,nil,object(1,11),object(0,0),'')", "Main.onJoin()"}));
    EXPECT_EQ(manager.GetImmediateQueue().GetLength(), 0u);
}

TEST_F(MessageManagerTest, StateChangesAndVariableAssignments)
{
    heroAI.variables["life"].SetNumberValue(1.0f);
    manager.PushString("Fleeing");
    manager.QueueMessage(AsObject(hero), "Hero", MessageManager::kObjectStateChange);
    manager.PushString("life");
    manager.PushNumber(42.0f);
    manager.QueueMessage(AsObject(hero), "Hero", MessageManager::kObjectVariable);
    manager.PushString("unknown"); // read and discarded
    manager.PushString("ignored");
    manager.QueueMessage(AsObject(hero), "Hero", MessageManager::kObjectVariable);
    manager.PushString("Menu");
    manager.QueueMessage(AsUser(user), "Main", MessageManager::kUserStateChange);
    manager.FlushMessages();
    EXPECT_EQ(heroAI.state, "Fleeing");
    EXPECT_EQ(heroAI.variables["life"].GetNumberValue(), 42.0f);
    EXPECT_EQ(heroAI.variables.count("unknown"), 0u);
    EXPECT_EQ(userAI.state, "Menu");
}

TEST_F(MessageManagerTest, MessagesWithoutALiveTargetAreDropped)
{
    FakeObject gone{1, 99};
    FakeObject none{0, 0};
    enemyAI.enabled = false;
    SendEvent(gone, "Hero", "onA");
    SendEvent(none, "Hero", "onB");
    SendEvent(enemy, "Enemy", "onC");
    SendEvent(hero, "Other", "onD");
    manager.PushString("onE");
    manager.QueueMessage(AsScene(1), "Main", MessageManager::kSceneEvent); // only a hook handles these
    SendEvent(hero, "Hero", "onF");
    manager.FlushMessages();
    EXPECT_EQ(game.trace, (Trace{"Hero.onF()"}));

    game.current = false;
    SendEvent(hero, "Hero", "onG");
    EXPECT_FALSE(manager.FlushMessages());
    EXPECT_EQ(game.trace.size(), 1u);
}

TEST_F(MessageManagerTest, TargetsMustFitTheKind)
{
    manager.PushString("onA");
    EXPECT_FALSE(manager.QueueMessage(AsObject(hero), "Hero", MessageManager::kUserEvent));
    EXPECT_EQ(manager.GetPendingArgumentCount(), 0u);
    manager.PushString("onA");
    EXPECT_FALSE(manager.QueueMessage(AsUser(user), "Main", MessageManager::kObjectEvent));
    manager.PushString("onA");
    EXPECT_FALSE(manager.QueueMessage(AsScene(1), "Main", MessageManager::kUserEvent));
    EXPECT_EQ(manager.GetImmediateQueue().GetLength(), 0u);
}

TEST_F(MessageManagerTest, ArgumentOverflowKeepsTheFirst255)
{
    manager.PushString("onMany");
    for (u32 i = 0; i < 255; ++i)
        manager.PushNumber(static_cast<f32>(i));
    EXPECT_EQ(log.Count("Too many message arguments (max 255)"), 1u);
    EXPECT_EQ(manager.GetPendingArgumentCount(), 255u);
    u32 received = 0;
    f32 last = -1.0f;
    game.onHandler = [&](FakeInstance&, const std::string&, u32 count, AIVariable* arguments) {
        received = count;
        last = arguments[count - 1].GetNumberValue();
    };
    manager.QueueMessage(AsObject(hero), "Hero", MessageManager::kObjectEvent);
    manager.FlushMessages();
    EXPECT_EQ(received, 254u);
    EXPECT_EQ(last, 253.0f);
}

TEST_F(MessageManagerTest, OversizedMessagesAreRefusedAndTheQueueStaysSound)
{
    std::string longText(65000, 'x');
    manager.PushString("onBig");
    manager.PushString(longText.c_str());
    manager.PushString(longText.c_str());
    EXPECT_FALSE(manager.QueueMessage(AsObject(hero), "Hero", MessageManager::kObjectEvent));
    EXPECT_TRUE(log.Contains("Message too large"));

    std::string overLong(70000, 'y');
    manager.PushString("onOne");
    manager.PushString(overLong.c_str()); // cannot fit any message: pushed as nil
    EXPECT_TRUE(manager.QueueMessage(AsObject(hero), "Hero", MessageManager::kObjectEvent));
    std::string longName(300, 'n');
    SendEvent(hero, "Hero", longName.c_str()); // does not fit a name slot
    SendEvent(hero, "Hero", "onAfter");
    manager.FlushMessages();
    EXPECT_EQ(game.trace, (Trace{"Hero.onOne(nil)", "Hero.onAfter()"}));
    EXPECT_TRUE(log.Contains("Message name too long"));
}

// Near the budget's end the queue grows to the block that fits rather than refusing the doubled
// one: with 1.2 MB free, 60 kB messages stop at 11 (doubling alone stops at 8, a 480 kB queue),
// and the refusal names the room the queue needed, not a doubled block.
TEST_F(MessageManagerTest, TheQueueGrowsToWhatFitsNearTheBudgetsEnd)
{
    GameBudget::Reset();
    GameBudget::SetLimit(GameBudget::GetUsed() + 1200000);
    const std::string text(60000, 'q');
    int queued = 0;
    for (; queued < 40; ++queued) {
        manager.PushString("onBig");
        manager.PushString(text.c_str());
        if (!manager.QueueMessage(AsObject(hero), "Hero", MessageManager::kObjectEvent))
            break;
    }
    GameBudget::Reset();
    EXPECT_EQ(queued, 11);
    EXPECT_TRUE(log.Contains("Message queue room for its messages and a new one of 72"));
    manager.FlushMessages();
    EXPECT_EQ(game.trace.size(), static_cast<size_t>(queued));
}

// Delays ------------------------------------------------------------------------------------

TEST_F(MessageManagerTest, DelayedMessagesKeepOrderByDelay)
{
    SendEvent(hero, "Hero", "onSecond", 0.5f);
    SendEvent(hero, "Hero", "onThird", 0.5f); // equal delay: after the existing one
    SendEvent(hero, "Hero", "onFirst", 0.25f);
    SendEvent(hero, "Hero", "onLast", 1.0f);
    EXPECT_EQ(manager.GetLargestDelay(), 1.0f);
    manager.UpdateDelayedMessages(0.75f);
    manager.FlushMessages();
    EXPECT_EQ(game.trace, (Trace{"Hero.onFirst()", "Hero.onSecond()", "Hero.onThird()"}));
    EXPECT_EQ(manager.GetLargestDelay(), 0.25f);
    manager.UpdateDelayedMessages(0.5f);
    manager.FlushMessages();
    EXPECT_EQ(game.trace.back(), "Hero.onLast()");
    EXPECT_EQ(manager.GetDelayedQueue().GetLength(), 0u);
    EXPECT_EQ(manager.GetLargestDelay(), 0.0f);
}

// Records wait in the order queued; those falling due in one update go by remaining delay, equal
// delays in the order queued, whatever the order they were posted in.
TEST_F(MessageManagerTest, DelayedMessagesFallDueByRemainingDelay)
{
    SendEvent(hero, "Hero", "onE", 5.0f);
    SendEvent(hero, "Hero", "onA", 1.0f);
    SendEvent(hero, "Hero", "onD", 4.0f);
    manager.UpdateDelayedMessages(0.5f);
    // Posted later with the same remaining delay as onA: after it.
    SendEvent(hero, "Hero", "onB", 0.5f);
    SendEvent(hero, "Hero", "onC", 3.0f);
    SendEvent(hero, "Hero", "onLast", 60.0f);
    manager.UpdateDelayedMessages(1.0f);
    manager.FlushMessages();
    EXPECT_EQ(game.trace, (Trace{"Hero.onA()", "Hero.onB()"}));
    manager.UpdateDelayedMessages(10.0f);
    manager.FlushMessages();
    EXPECT_EQ(game.trace, (Trace{"Hero.onA()", "Hero.onB()", "Hero.onC()", "Hero.onD()", "Hero.onE()"}));
    manager.UpdateDelayedMessages(60.0f);
    manager.FlushMessages();
    EXPECT_EQ(game.trace.back(), "Hero.onLast()");
    EXPECT_EQ(manager.GetDelayedQueue().GetLength(), 0u);
}

TEST_F(MessageManagerTest, DelayIsCountedDownFrameByFrame)
{
    SendEvent(hero, "Hero", "onLater", 0.5f);
    for (int frame = 1; frame <= 3; ++frame) {
        manager.UpdateDelayedMessages(0.2f);
        manager.FlushMessages();
        EXPECT_EQ(game.trace.size(), frame == 3 ? 1u : 0u) << frame;
    }
    // A zero delay waits for the next update; a NaN delay does not block the queue.
    SendEvent(hero, "Hero", "onNaN", std::nanf(""));
    SendEvent(hero, "Hero", "onZero", 0.0f);
    manager.FlushMessages();
    EXPECT_EQ(game.trace.size(), 1u);
    manager.UpdateDelayedMessages(0.016f);
    manager.FlushMessages();
    EXPECT_EQ(game.trace, (Trace{"Hero.onLater()", "Hero.onNaN()", "Hero.onZero()"}));
}

// Handlers that post themselves twice doubled the due records each frame, and every one of them
// moved and ran in one frame. At most kMaxDuePerUpdate move now, the least remaining delay
// first; those left go ahead of what falls due after them.
TEST_F(MessageManagerTest, AFrameTakesAtMostItsShareOfDueRecordsInOrder)
{
    constexpr u32 kShare = MessageManager::kMaxDuePerUpdate;
    constexpr u32 kLate = 10;
    for (u32 i = 0; i < kShare + kLate; ++i) {
        manager.PushString("onDue");
        manager.PushNumber(static_cast<f32>(i));
        // Every other record posted with a shorter delay: due order is by delay, not by posting.
        manager.QueueDelayedMessage(AsObject(hero), "Hero", MessageManager::kObjectEvent, i % 2 ? 0.25f : 0.5f);
    }
    manager.UpdateDelayedMessages(1.0f);
    manager.FlushMessages();
    ASSERT_EQ(game.trace.size(), kShare);
    EXPECT_EQ(game.trace.front(), "Hero.onDue(1)");
    EXPECT_EQ(game.trace[(kShare + kLate) / 2 - 1], "Hero.onDue(" + std::to_string(kShare + kLate - 1) + ")");
    EXPECT_EQ(game.trace.back(), "Hero.onDue(" + std::to_string(2 * kShare - (kShare + kLate) - 2) + ")");
    EXPECT_TRUE(log.Contains("More than 4096 delayed messages fell due in one frame: the rest wait"));
    // Posted now with no delay: it falls due next frame, after the records left from this one.
    SendEvent(hero, "Hero", "onAfter", 0.0f);
    manager.UpdateDelayedMessages(0.016f);
    manager.FlushMessages();
    ASSERT_EQ(game.trace.size(), kShare + kLate + 1);
    EXPECT_EQ(game.trace[kShare], "Hero.onDue(" + std::to_string(2 * kShare - (kShare + kLate)) + ")");
    EXPECT_EQ(game.trace.back(), "Hero.onAfter()");
    EXPECT_EQ(manager.GetDelayedQueue().GetLength(), 0u);
}

// The due records' messages take the immediate queue's room from the game budget before they
// move: refused, they wait in the delayed queue, and nothing is held past the budget.
TEST_F(MessageManagerTest, DueRecordsMoveOnlyIntoRoomTheBudgetGives)
{
    const std::string text(60000, 'q');
    GameBudget::Reset();
    for (int i = 0; i < 4; ++i) {
        manager.PushString("onBig");
        manager.PushString(text.c_str());
        manager.QueueDelayedMessage(AsObject(hero), "Hero", MessageManager::kObjectEvent, 0.5f);
    }
    const u32 delayedBytes = manager.GetDelayedQueue().GetLength();
    const u64 limit = GameBudget::GetUsed() + 100000;
    GameBudget::SetLimit(limit);
    manager.UpdateDelayedMessages(1.0f);
    EXPECT_LE(GameBudget::GetUsed(), limit);
    EXPECT_EQ(manager.GetImmediateQueue().GetLength(), 0u);
    EXPECT_EQ(manager.GetDelayedQueue().GetLength(), delayedBytes);
    EXPECT_TRUE(log.Contains("Message queue room for its messages and a new one"));
    GameBudget::Reset();
    manager.UpdateDelayedMessages(0.016f);
    manager.FlushMessages();
    EXPECT_EQ(game.trace.size(), 4u);
    EXPECT_EQ(manager.GetDelayedQueue().GetLength(), 0u);
}

// Nesting, insertion and limits ---------------------------------------------------------------

TEST_F(MessageManagerTest, InsertModePutsSentMessagesRightAfterTheirSender)
{
    manager.SetInsertImmediately(true);
    game.onHandler = [&](FakeInstance&, const std::string& handler, u32, AIVariable*) {
        if (handler == "onA") {
            SendEvent(enemy, "Enemy", "onA1");
            SendEvent(enemy, "Enemy", "onA2");
        }
    };
    SendEvent(hero, "Hero", "onA");
    SendEvent(hero, "Hero", "onB");
    manager.FlushMessages();
    EXPECT_EQ(game.trace, (Trace{"Hero.onA()", "Enemy.onA1()", "Enemy.onA2()", "Hero.onB()"}));

    game.trace.clear();
    manager.SetInsertImmediately(false);
    SendEvent(hero, "Hero", "onA");
    SendEvent(hero, "Hero", "onB");
    manager.FlushMessages();
    EXPECT_EQ(game.trace, (Trace{"Hero.onA()", "Hero.onB()", "Enemy.onA1()", "Enemy.onA2()"}));
}

// Sent in insert mode, each message follows its sender and what the sender sent before it,
// ahead of what was queued: through chains, fan-outs larger than what was dispatched before them,
// a send outside insert mode in between, and a nested flush.
TEST_F(MessageManagerTest, InsertModeOrderHoldsWhereverTheSentMessagesWait)
{
    const std::string wide(300, 'w');
    const auto sendWide = [&](const char* handler) {
        manager.PushString(handler);
        manager.PushString(wide.c_str());
        manager.QueueMessage(AsObject(enemy), "Enemy", MessageManager::kObjectEvent);
    };
    const struct {
        const char* label;
        std::function<void(const std::string&)> onHandler;
        Trace expected;
    } cases[] = {
        {"chains",
         [&](const std::string& handler) {
             if (handler == "onA") {
                 SendEvent(enemy, "Enemy", "onA1");
                 SendEvent(enemy, "Enemy", "onA2");
             } else if (handler == "onA1") {
                 SendEvent(hero, "Hero", "onA11");
             }
         },
         {"Hero.onA()", "Enemy.onA1()", "Hero.onA11()", "Enemy.onA2()", "Hero.onB()"}},
        {"fan-out",
         [&](const std::string& handler) {
             if (handler == "onA") {
                 sendWide("onA1");
                 sendWide("onA2");
                 sendWide("onA3");
             } else if (handler == "onA2") {
                 SendEvent(hero, "Hero", "onA21");
             }
         },
         {"Hero.onA()", "Enemy.onA1('" + wide + "')", "Enemy.onA2('" + wide + "')", "Hero.onA21()",
          "Enemy.onA3('" + wide + "')", "Hero.onB()"}},
        {"mode switched",
         [&](const std::string& handler) {
             if (handler == "onA") {
                 SendEvent(enemy, "Enemy", "onA1");
                 manager.SetInsertImmediately(false);
                 SendEvent(enemy, "Enemy", "onLast");
                 manager.SetInsertImmediately(true);
                 SendEvent(enemy, "Enemy", "onA2");
             }
         },
         {"Hero.onA()", "Enemy.onA1()", "Enemy.onA2()", "Hero.onB()", "Enemy.onLast()"}},
        {"nested flush",
         [&](const std::string& handler) {
             if (handler == "onA") {
                 SendEvent(enemy, "Enemy", "onA1");
                 EXPECT_TRUE(manager.FlushMessages());
                 SendEvent(enemy, "Enemy", "onA2");
             }
         },
         {"Hero.onA()", "Enemy.onA1()", "Hero.onB()", "Enemy.onA2()"}},
    };
    for (const auto& c : cases) {
        game.trace.clear();
        manager.SetInsertImmediately(true);
        game.onHandler = [&](FakeInstance&, const std::string& handler, u32, AIVariable*) { c.onHandler(handler); };
        SendEvent(hero, "Hero", "onA");
        SendEvent(hero, "Hero", "onB");
        manager.FlushMessages();
        EXPECT_EQ(game.trace, c.expected) << c.label;
        EXPECT_EQ(manager.GetImmediateQueue().GetLength(), 0u) << c.label;
    }
}

// An event that sends itself again and again ahead of a long queue takes the place of the copy
// just dispatched: the messages queued behind it are never moved, so the queue never grows.
TEST_F(MessageManagerTest, ABouncingEventTakesTheRoomOfItsDispatchedCopy)
{
    manager.SetInsertImmediately(true);
    manager.SetMaxMessagesPerFrame(0xFFFFFFFFu);
    constexpr int kBounces = 300;
    int bounces = 0;
    game.onHandler = [&](FakeInstance&, const std::string& handler, u32, AIVariable*) {
        if (handler == "onBounce" && ++bounces < kBounces)
            SendEvent(hero, "Hero", "onBounce");
    };
    SendEvent(hero, "Hero", "onBounce");
    const u32 bounceBytes = manager.GetImmediateQueue().GetLength();
    const std::string wide(400, 'w');
    for (int i = 0; i < 20; ++i) {
        manager.PushString("onWide");
        manager.PushString(wide.c_str());
        manager.QueueMessage(AsObject(enemy), "Enemy", MessageManager::kObjectEvent);
    }
    const u32 queued = manager.GetImmediateQueue().GetLength();
    struct Watch {
        u32 longest = 0;
    } watch;
    manager.SetMessageHook(
        [](CommandBuffer& queue, void* userData) {
            auto& seen = *static_cast<Watch*>(userData);
            seen.longest = std::max(seen.longest, queue.GetLength());
            return false;
        },
        &watch);
    manager.FlushMessages();
    manager.SetMessageHook(nullptr, nullptr);
    EXPECT_EQ(bounces, kBounces);
    ASSERT_EQ(game.trace.size(), std::size_t(kBounces) + 20);
    EXPECT_EQ(game.trace[kBounces - 1], "Hero.onBounce()");
    EXPECT_EQ(game.trace[kBounces], "Enemy.onWide('" + wide + "')");
    EXPECT_LE(watch.longest, queued + bounceBytes) << "the queue grew by " << watch.longest - queued;
}

// The per-frame limit counts in insert mode as it always has: by where the messages would lie
// had each been put in at once.
TEST_F(MessageManagerTest, InsertModeLimitCountsAsBefore)
{
    manager.SetInsertImmediately(true);
    manager.SetMaxMessagesPerFrame(3);
    SendEvent(hero, "Hero", "onTick");
    SendEvent(enemy, "Enemy", "onOther");
    game.onHandler = [&](FakeInstance& instance, const std::string&, u32, AIVariable*) {
        if (instance.model == "Hero")
            SendEvent(hero, "Hero", "onTick");
    };
    manager.FlushMessages();
    EXPECT_EQ(game.trace, Trace(5, "Hero.onTick()"));
    game.onHandler = nullptr;
    manager.FlushMessages();
    Trace expected(6, "Hero.onTick()");
    expected.push_back("Enemy.onOther()");
    EXPECT_EQ(game.trace, expected);
}

TEST_F(MessageManagerTest, LimitDelaysTheRestOfASelfSendingChain)
{
    manager.SetMaxMessagesPerFrame(3);
    int runs = 0;
    SendEvent(hero, "Hero", "onTick");
    SendEvent(enemy, "Enemy", "onOther"); // queued this frame, never counted
    game.onHandler = [&](FakeInstance& instance, const std::string&, u32, AIVariable*) {
        ++runs;
        if (instance.model == "Hero")
            SendEvent(hero, "Hero", "onTick");
    };
    manager.FlushMessages();
    // The two messages of this frame, then three of the chain: the first added, plus 3 counted.
    EXPECT_EQ(runs, 2 + 3);
    EXPECT_TRUE(log.Contains("New messages limit per frame reached, delaying some messages to next frame"));
    const u32 left = manager.GetImmediateQueue().GetLength();
    EXPECT_GT(left, 0u);
    game.onHandler = nullptr;
    manager.FlushMessages();
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(game.trace.size(), 6u);
    EXPECT_EQ(manager.GetImmediateQueue().GetLength(), 0u);
}

// A game may raise the limit as far as it likes: handlers that send each other events then run
// for as long as the budget holds their messages, and a quit stops them at the next message. A
// flush begun after the quit (the game's stop) still runs what the shutdown handlers sent.
// In a child process, since a quit request cannot be taken back.
TEST_F(MessageManagerTest, AQuitStopsHandlersThatSendEachOtherEventsPastTheLimit)
{
    manager.SetMaxMessagesPerFrame(0xFFFFFFFFu);
    EXPECT_EXIT(
        {
            constexpr int kRequestAt = 1000;
            int runs = 0;
            SendEvent(hero, "Hero", "onTick");
            game.onHandler = [&](FakeInstance&, const std::string&, u32, AIVariable*) {
                if (++runs == kRequestAt)
                    ScriptInterrupt::Request();
                if (runs < 1000000)
                    SendEvent(hero, "Hero", "onTick");
            };
            manager.FlushMessages();
            const bool stopped = runs == kRequestAt && manager.GetImmediateQueue().GetLength() == 0;
            game.onHandler = nullptr;
            SendEvent(hero, "Hero", "onSave");
            SendEvent(hero, "Hero", "onSave");
            manager.FlushMessages();
            std::_Exit(stopped && game.trace.size() == kRequestAt + 2u ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Messages queued before a flush are not counted against the new-message limit: a queue that
// doubles each frame ran whole, for seconds. A flush stops once its dispatches have taken
// kDispatchSecondsPerFrame, its first message always run; the rest wait in order.
double fakeDispatchSeconds = 0.0;

double FakeDispatchClock()
{
    return fakeDispatchSeconds;
}

TEST_F(MessageManagerTest, AFlushStopsOnceItsDispatchTimeIsSpent)
{
    MessageManager::SetDispatchClock(FakeDispatchClock);
    double secondsPerHandler = 0.1;
    game.onHandler = [&](FakeInstance&, const std::string&, u32, AIVariable*) {
        fakeDispatchSeconds += secondsPerHandler;
    };
    int queued = 0;
    const auto queue = [&](int count) {
        for (int i = 0; i < count; ++i) {
            manager.PushString("onWork");
            manager.PushNumber(static_cast<f32>(queued++));
            manager.QueueMessage(AsObject(hero), "Hero", MessageManager::kObjectEvent);
        }
    };
    const char* line = "Dispatching messages reached 0.25 s after 3 messages: the rest wait for the next frame";
    queue(10);
    std::vector<size_t> runs;
    for (int flush = 0; flush < 4; ++flush) {
        manager.FlushMessages();
        runs.push_back(game.trace.size());
    }
    EXPECT_EQ(runs, (std::vector<size_t>{3, 6, 9, 10}));
    EXPECT_EQ(log.Count(line), 1u) << "one line for a run of cut frames";
    queue(4);
    manager.FlushMessages();
    EXPECT_EQ(game.trace.size(), 13u);
    EXPECT_EQ(log.Count(line), 2u) << "a new run is told again";
    // A handler longer than the whole share: each flush still runs its first message.
    secondsPerHandler = 1.0;
    manager.FlushMessages();
    EXPECT_EQ(game.trace.size(), 14u);
    MessageManager::SetDispatchClock(nullptr);
    for (size_t i = 0; i < game.trace.size(); ++i)
        EXPECT_EQ(game.trace[i], "Hero.onWork(" + std::to_string(i) + ")");
}

TEST_F(MessageManagerTest, NestedFlushDispatchesWhatFollowsAndKeepsOuterArguments)
{
    game.onHandler = [&](FakeInstance&, const std::string& handler, u32, AIVariable* arguments) {
        if (handler == "onOuter") {
            SendEvent(enemy, "Enemy", "onInner");
            manager.PushString("onInnerWithArg");
            manager.PushNumber(9.0f);
            manager.QueueMessage(AsObject(enemy), "Enemy", MessageManager::kObjectEvent);
            EXPECT_TRUE(manager.FlushMessages());
            // The nested flush used its own argument row.
            EXPECT_EQ(arguments[0].GetNumberValue(), 1.0f);
        }
    };
    manager.PushString("onOuter");
    manager.PushNumber(1.0f);
    manager.QueueMessage(AsObject(hero), "Hero", MessageManager::kObjectEvent);
    SendEvent(hero, "Hero", "onQueuedBefore");
    manager.FlushMessages();
    EXPECT_EQ(game.trace,
              (Trace{"Hero.onOuter(1)", "Hero.onQueuedBefore()", "Enemy.onInner()", "Enemy.onInnerWithArg(9)"}));
    EXPECT_FALSE(manager.IsFlushing());
    EXPECT_EQ(manager.GetImmediateQueue().GetLength(), 0u);
}

TEST_F(MessageManagerTest, RecursionDeeperThan32FlushesIsRefused)
{
    int depth = 0;
    bool deepest = false;
    game.onHandler = [&](FakeInstance&, const std::string&, u32, AIVariable*) {
        ++depth;
        if (depth <= 32) {
            SendEvent(hero, "Hero", "onDeeper");
            EXPECT_TRUE(manager.FlushMessages());
        }
        if (depth == 32)
            deepest = log.Contains("Too many recursive events flushing calls (max 32), ignored.");
    };
    SendEvent(hero, "Hero", "onDeeper");
    manager.FlushMessages();
    EXPECT_TRUE(deepest);
    EXPECT_EQ(log.Count("Too many recursive events flushing calls (max 32), ignored."), 1u);
    EXPECT_EQ(game.trace.size(), 33u); // 32 levels ran, the message of the refused flush ran after
    EXPECT_EQ(manager.GetImmediateQueue().GetLength(), 0u);
}

// Each level of nesting counting its own limit let handlers that send an event and flush run the
// limit to the power of the depth; the nested flushes of one frame share one count.
TEST_F(MessageManagerTest, FlushesNestedInOneShareOneLimit)
{
    constexpr u32 kLimit = 16;
    constexpr int kFaultLimit = 200000;
    manager.SetMaxMessagesPerFrame(kLimit);
    int runs = 0;
    game.onHandler = [&](FakeInstance&, const std::string&, u32, AIVariable*) {
        if (++runs >= kFaultLimit)
            return;
        SendEvent(hero, "Hero", "onFlush");
        manager.FlushMessages();
    };
    SendEvent(hero, "Hero", "onFlush");
    manager.FlushMessages();
    EXPECT_LE(runs, int(3 * kLimit)) << "the frame's message, the nested ones, and what the outermost flush adds";
    EXPECT_TRUE(log.Contains("New messages limit per frame reached, delaying some messages to next frame"));
    EXPECT_GT(manager.GetImmediateQueue().GetLength(), 0u) << "the rest waits for the next frame";
    const int firstFrame = runs;
    manager.FlushMessages();
    EXPECT_GT(runs, firstFrame);
    EXPECT_LE(runs, firstFrame + int(3 * kLimit));
}

// Queue edits -------------------------------------------------------------------------------

TEST_F(MessageManagerTest, RemovedObjectsNeitherReceiveNorTravel)
{
    SendEvent(enemy, "Enemy", "onHit", 1.0f);
    SendEvent(enemy, "Enemy", "onHit");
    manager.PushString("onSeen");
    manager.PushObject(AsObject(enemy));
    manager.QueueMessage(AsObject(hero), "Hero", MessageManager::kObjectEvent);
    manager.PushString("onSeen");
    manager.PushObject(AsObject(enemy));
    manager.QueueDelayedMessage(AsObject(hero), "Hero", MessageManager::kObjectEvent, 0.5f);
    manager.RemoveObjectMessages(AsObject(enemy));
    manager.RemoveObjectMessages(nullptr);
    manager.UpdateDelayedMessages(2.0f);
    manager.FlushMessages();
    EXPECT_EQ(game.trace, (Trace{"Hero.onSeen(object(0,0))", "Hero.onSeen(object(0,0))"}));
}

// A queued object argument is named by its IDs: the object may be gone (and its memory
// reused) by the time the message runs, and the handler then gets IDs that find nothing.
TEST_F(MessageManagerTest, ObjectArgumentsOutliveTheirObjects)
{
    auto* doomed = new FakeObject{1, 12};
    manager.PushString("onSeen");
    manager.PushObject(AsObject(*doomed));
    manager.QueueMessage(AsObject(hero), "Hero", MessageManager::kObjectEvent);
    delete doomed;
    manager.FlushMessages();
    EXPECT_EQ(game.trace, (Trace{"Hero.onSeen(object(1,12))"}));
}

// Scene events reach the client layer's hook only; the object they carry must not outlive the object.
TEST_F(MessageManagerTest, RemovedObjectsLeaveSceneEventsToo)
{
    std::vector<std::vector<u8>> references;
    manager.SetMessageHook(
        [](CommandBuffer& queue, void* userData) {
            const u32 start = queue.GetReadPosition();
            const u8* data = queue.GetData() + start;
            const u32 end = start + 2 + static_cast<u32>(data[0] | data[1] << 8);
            // The object is the message's last argument: its 8 bytes end the message.
            const u8* reference = queue.GetData() + end - 8;
            static_cast<std::vector<std::vector<u8>>*>(userData)->emplace_back(reference, reference + 8);
            queue.SetReadPosition(end);
            return true;
        },
        &references);
    for (f32 delay : {-1.0f, 0.5f}) {
        manager.PushString("onSceneHit");
        manager.PushObject(AsObject(enemy));
        if (delay < 0.0f)
            manager.QueueMessage(AsScene(1), "Main", MessageManager::kSceneEvent);
        else
            manager.QueueDelayedMessage(AsScene(1), "Main", MessageManager::kSceneEvent, delay);
    }
    manager.RemoveObjectMessages(AsObject(enemy));
    manager.UpdateDelayedMessages(1.0f);
    manager.FlushMessages();
    manager.SetMessageHook(nullptr, nullptr);
    EXPECT_EQ(references, (std::vector<std::vector<u8>>(2, std::vector<u8>(8, 0))));
}

double ThreadProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Many objects destroyed one by one under a long queue: each destroy costs no walk of the queue,
// and what every message carries is as if its references were cleared at each destroy; IDs that
// name a new object afterwards, cleared or still waiting to be, reach that object.
TEST_F(MessageManagerTest, DestroysUnderALongQueueClearEveryReferenceWithoutAWalkEach)
{
    constexpr u32 kObjects = 10000;
    constexpr u32 kMessages = 100000;
    std::vector<FakeObject> doomed;
    for (u32 i = 0; i < kObjects; ++i)
        doomed.push_back({2, 100 + i});
    const FakeObject& early = doomed.front();
    const FakeObject& late = doomed.back();
    game.objects[{2, late.objectID}] = {&enemyAI};
    SendEvent(late, "Enemy", "onOld", 1.0f);
    for (u32 i = 0; i < kMessages; ++i) {
        manager.PushString("onSeen");
        manager.PushObject(AsObject(doomed[i % kObjects]));
        manager.QueueDelayedMessage(AsObject(hero), "Hero", MessageManager::kObjectEvent, 1.0f);
    }
    // A fault limit, far above what the destroys take under the sanitizers.
    const double start = ThreadProcessorSeconds();
    for (const FakeObject& object : doomed)
        manager.RemoveObjectMessages(AsObject(object));
    EXPECT_LT(ThreadProcessorSeconds() - start, 10.0);

    // The first destroyed IDs, then the last ones, are given to new objects that messages name.
    for (const FakeObject* reborn : {&early, &late}) {
        manager.PushString("onSeen");
        manager.PushObject(AsObject(*reborn));
        manager.QueueDelayedMessage(AsObject(hero), "Hero", MessageManager::kObjectEvent, 1.0f);
    }
    SendEvent(late, "Enemy", "onNew", 1.0f);
    // At most kMaxDuePerUpdate fall due a frame, the rest in the frames after, in order.
    for (u32 moved = 0; moved < kMessages + 3; moved += MessageManager::kMaxDuePerUpdate) {
        manager.UpdateDelayedMessages(2.0f);
        manager.FlushMessages();
    }
    Trace expected(kMessages, "Hero.onSeen(object(0,0))");
    expected.push_back("Hero.onSeen(object(2,100))");
    expected.push_back("Hero.onSeen(object(2,10099))");
    expected.push_back("Enemy.onNew()");
    EXPECT_EQ(game.trace, expected);
}

TEST_F(MessageManagerTest, ChangeUserIDRenamesQueuedTargets)
{
    manager.PushString("onWelcome");
    manager.QueueMessage(AsUser(user), "Main", MessageManager::kUserEvent);
    manager.PushString("onLater");
    manager.QueueDelayedMessage(AsUser(user), "Main", MessageManager::kUserEvent, 0.1f);
    manager.ChangeUserID(7, 8);
    game.users[8] = {&userAI};
    game.users[7].clear();
    manager.UpdateDelayedMessages(1.0f);
    manager.FlushMessages();
    EXPECT_EQ(game.trace, (Trace{"Main.onWelcome()", "Main.onLater()"}));
}

TEST_F(MessageManagerTest, TakeAndRestoreMoveOnlyObjectMessages)
{
    SendEvent(hero, "Hero", "onNow");
    SendEvent(hero, "Hero", "onSoon", 0.3f);
    manager.PushString("onUser");
    manager.QueueMessage(AsUser(user), "Main", MessageManager::kUserEvent);
    manager.PushString("onScene");
    manager.QueueMessage(AsScene(1), "Main", MessageManager::kSceneEvent);

    CommandBuffer saved;
    bool refusedDuringFlush = false;
    game.onHandler = [&](FakeInstance&, const std::string&, u32, AIVariable*) {
        refusedDuringFlush = !manager.TakeObjectMessages(saved);
    };
    ASSERT_TRUE(manager.TakeObjectMessages(saved));
    // Two records: delay 0 for the immediate message, 0.3 for the delayed one.
    f32 firstDelay;
    std::memcpy(&firstDelay, saved.GetData(), 4);
    EXPECT_EQ(firstDelay, 0.0f);
    EXPECT_EQ(manager.GetDelayedQueue().GetLength(), 0u);
    EXPECT_EQ(manager.GetLargestDelay(), 0.0f);

    manager.FlushMessages();
    EXPECT_EQ(game.trace, (Trace{"Main.onUser()"}));
    EXPECT_TRUE(refusedDuringFlush);

    game.onHandler = nullptr;
    EXPECT_TRUE(manager.RestoreMessages(saved));
    EXPECT_EQ(saved.GetLength(), 0u);
    manager.UpdateDelayedMessages(0.1f);
    manager.FlushMessages();
    EXPECT_EQ(game.trace.back(), "Hero.onNow()");
    manager.UpdateDelayedMessages(0.25f);
    manager.FlushMessages();
    EXPECT_EQ(game.trace.back(), "Hero.onSoon()");
}

TEST_F(MessageManagerTest, HookSeesEveryMessageFirst)
{
    struct Seen {
        std::vector<u8> kinds;
    } seen;
    manager.SetMessageHook(
        [](CommandBuffer& queue, void* userData) {
            u32 start = queue.GetReadPosition();
            u16 size = static_cast<u16>(queue.GetData()[start] | (queue.GetData()[start + 1] << 8));
            u8 kind = queue.GetData()[start + 2];
            static_cast<Seen*>(userData)->kinds.push_back(kind);
            if (kind != MessageManager::kSceneEvent)
                return false;
            queue.SetReadPosition(start + 2 + size);
            return true;
        },
        &seen);
    manager.PushString("onScene");
    manager.QueueMessage(AsScene(1), "Main", MessageManager::kSceneEvent);
    SendEvent(hero, "Hero", "onLocal");
    manager.FlushMessages();
    EXPECT_EQ(seen.kinds, (std::vector<u8>{34, 1}));
    EXPECT_EQ(game.trace, (Trace{"Hero.onLocal()"}));

    manager.SetMessageHook(nullptr, nullptr);
    manager.Reset();
    EXPECT_EQ(manager.GetImmediateQueue().GetLength(), 0u);
}

// Messages from peers -------------------------------------------------------------------------

std::string U32(u32 value)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(value >> (8 * i));
    return out;
}

std::string StringArg(const std::string& text)
{
    return std::string(1, '\x09') + U32(static_cast<u32>(text.size() + 1)) + text + std::string(1, '\0');
}

std::string Tagged(u8 tag, const std::string& value)
{
    return std::string(1, static_cast<char>(tag)) + value;
}

// A serialised object event to (scene 1, object 10) of model "Hero": the argument bytes and
// the argument count as given, so that the two can disagree.
std::string ObjectEvent(const std::string& arguments, u8 count)
{
    std::string body = std::string(1, '\x01') + U32(1) + U32(10) + U32(5) + std::string("Hero\0", 5);
    body += static_cast<char>(count);
    body += arguments;
    std::string message(2, '\0');
    message[0] = static_cast<char>(body.size() & 0xFF);
    message[1] = static_cast<char>(body.size() >> 8);
    return message + body;
}

CommandBuffer BufferOf(const std::string& bytes)
{
    CommandBuffer buffer;
    buffer.AddData(static_cast<u32>(bytes.size()), bytes.data());
    return buffer;
}

TEST_F(MessageManagerTest, RemoteMessagesDecodeEveryTagAndNeverCarryAddresses)
{
    const std::string minimum16("\x00\x80", 2);
    const std::string arguments = StringArg("onNet") + Tagged(2, "\xFE") + Tagged(3, "\xFE") + Tagged(4, minimum16) +
                                  Tagged(5, minimum16) + Tagged(6, U32(0xFFFFFFFF)) +
                                  Tagged(7, U32(7)) + Tagged(1, std::string(1, '\0')) +
                                  Tagged(10, std::string("\x10\x32\x54\x76\x98\xBA\xDC\xFE", 8)) + Tagged(0, "");
    EXPECT_TRUE(manager.AppendRawMessages(BufferOf(ObjectEvent(arguments, 10))));
    manager.FlushMessages();
    EXPECT_EQ(game.trace, (Trace{"Hero.onNet(-2,254,-32768,32768,-1,7,false,nil,nil)"}));
}

TEST_F(MessageManagerTest, MalformedRemoteMessagesAreRefused)
{
    struct RawCase {
        const char* label;
        std::string bytes;
    };
    const std::string name = StringArg("onNet");
    std::string truncated = ObjectEvent(name, 1);
    truncated.pop_back();
    std::string lyingLength = ObjectEvent(std::string(1, '\x09') + U32(1000) + "onNet", 1);
    std::string longName = ObjectEvent(StringArg(std::string(255, 'n')), 1);
    // The slot's whole size without a terminator: it cannot be copied, so it is not taken either
    // (taken, it logged at every delivery).
    std::string slotSizedName = ObjectEvent(Tagged(9, U32(255) + std::string(255, 'n')), 1);
    std::string nameLengthPastEnd = ObjectEvent(name, 1);
    nameLengthPastEnd.replace(11, 4, U32(0xFFFFFFF0));
    const RawCase cases[] = {
        {"size past the end", truncated},
        {"one byte", std::string(1, '\x05')},
        {"string length past the message", lyingLength},
        {"name longer than its slot", longName},
        {"name as long as its slot, unterminated", slotSizedName},
        {"more arguments than bytes", ObjectEvent(name, 2)},
        {"bytes after the arguments", ObjectEvent(name + Tagged(0, ""), 1)},
        {"unknown tag", ObjectEvent(name + Tagged(11, ""), 2)},
        {"first argument not a name", ObjectEvent(Tagged(8, U32(0)), 1)},
        {"model name past the message", nameLengthPastEnd},
    };
    // A peer sends such records as fast as it likes (10,000 lines a second filled the log): the
    // first is said, the rest of the run within the line interval are counted, not said.
    log.Clear();
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(manager.AppendRawMessages(BufferOf(c.bytes)));
        EXPECT_EQ(manager.GetImmediateQueue().GetLength(), 0u);
    }
    for (int i = 0; i < 10000; ++i)
        manager.AppendRawMessages(BufferOf(truncated));
    EXPECT_EQ(log.GetLines().size(), 1u);
    // A bad message among good ones costs only itself.
    std::string mixed = ObjectEvent(name, 1) + ObjectEvent(name, 2) + ObjectEvent(StringArg("onOk"), 1);
    EXPECT_FALSE(manager.AppendRawMessages(BufferOf(mixed)));
    manager.FlushMessages();
    EXPECT_EQ(game.trace, (Trace{"Hero.onNet()", "Hero.onOk()"}));
    // The longest name a slot takes still arrives.
    game.trace.clear();
    const std::string longest(254, 'n');
    EXPECT_TRUE(manager.AppendRawMessages(BufferOf(ObjectEvent(Tagged(9, U32(255) + longest + '\0'), 1))));
    manager.FlushMessages();
    EXPECT_EQ(game.trace, (Trace{"Hero." + longest + "()"}));
}

} // namespace
