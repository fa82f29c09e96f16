/*
 * Follows events from the client side to native handlers, and checks what a manager leaves on a
 * game it no longer holds. SendEvent queues an event, Update moves it towards the game's message
 * manager, and FlushMessages makes the handler run. The handler is Record, which notes what it was
 * given in a Received that the test then inspects. A handler has to be installed before delivery,
 * and results mean something only after the flush. Script commands, the event budget and the names
 * derived from the game are checked on the same fixture.
 */
#include "GameManagerTestSupport.h"

#include "ClientCore/Engine/ClientAPI.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"

using Corvane::ClientCore::GameManager;
using Corvane::EngineCore::Crc32;
using Corvane::EngineCore::GameBudget;
using Corvane::EngineCore::String;

namespace {

// counts grows on every call, but firstTexts only when the first argument is a string, so the two
// can differ in length. firstNumber keeps just the latest number.
struct Received {
    std::vector<unsigned> counts;
    std::vector<std::string> firstTexts;
    float firstNumber = 0.0f;
};

// userData is the Received pointer given to InstallNativeHandler. The count is tested before
// arguments[0] is read, because an event may carry no arguments at all.
void Record(unsigned char count, K7ZClientNativeVariable* arguments, void* userData)
{
    auto* received = static_cast<Received*>(userData);
    received->counts.push_back(count);
    if (count > 0 && arguments[0].type == K7ZClientNativeVariable::kTypeString)
        received->firstTexts.push_back(arguments[0].value.string);
    if (count > 0 && arguments[0].type == K7ZClientNativeVariable::kTypeNumber)
        received->firstNumber = arguments[0].value.number;
}

class GameManagerEvents : public GameManagerFixture {
protected:
    // Two client frames hand every queued event over; the game's flush then delivers them.
    void DeliverEvents()
    {
        manager.Update();
        manager.Update();
        // The game is the kernel's current one only while its messages are flushed.
        kernel->SetCurrentGame(game);
        game->GetMessageManager()->FlushMessages();
        kernel->SetCurrentGame(nullptr);
    }
    Received received;
};

} // namespace

TEST_F(GameManagerEvents, NativeHandlerReceivesTheEventArguments)
{
    ASSERT_TRUE(manager.InstallNativeHandler("ios_gamecenter", "onLogin", Record, &received));
    K7ZClientNativeVariable argument;
    argument.SetNumber(1.0f);
    ASSERT_TRUE(manager.SendEvent(game->GetMainUserID(), "ios_gamecenter", "onLogin", 1, &argument));
    DeliverEvents();
    ASSERT_EQ(received.counts.size(), 1u);
    EXPECT_EQ(received.counts[0], 1u);
    EXPECT_EQ(received.firstNumber, 1.0f);
}

TEST_F(GameManagerEvents, EventsArriveInOrderWithinOneExtraFrame)
{
    ASSERT_TRUE(manager.InstallNativeHandler("Model", "onEvent", Record, &received));
    K7ZClientNativeVariable first;
    first.SetString("first");
    K7ZClientNativeVariable second;
    second.SetString("second");
    manager.SendEvent(0, "Model", "onEvent", 1, &first);
    manager.Update();
    manager.SendEvent(0, "Model", "onEvent", 1, &second);
    // This event has no argument, so it adds a 0 to counts and nothing to firstTexts.
    manager.SendEvent(0, "Model", "onEvent", 0, nullptr);
    DeliverEvents();
    EXPECT_EQ(received.firstTexts, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(received.counts, (std::vector<unsigned>{1, 1, 0}));
}

TEST_F(GameManagerEvents, HandlersGetAtMostSixtyFourArguments)
{
    ASSERT_TRUE(manager.InstallNativeHandler("Model", "onMany", Record, &received));
    std::vector<K7ZClientNativeVariable> arguments(70);
    for (auto& argument : arguments)
        argument.SetBoolean(true);
    // Sending 70 arguments succeeds; the cut to 64 shows only in what the handler receives.
    ASSERT_TRUE(manager.SendEvent(0, "Model", "onMany", 70, arguments.data()));
    DeliverEvents();
    ASSERT_EQ(received.counts.size(), 1u);
    EXPECT_EQ(received.counts[0], 64u);
}

// The count and the size of an event are stored in a byte and 16 bits: beyond them an event
// is refused instead of corrupting the queue.
TEST_F(GameManagerEvents, EventsBeyondTheMessageFormatAreRefused)
{
    ASSERT_TRUE(manager.InstallNativeHandler("Model", "onEvent", Record, &received));
    std::vector<K7ZClientNativeVariable> arguments(255);
    // 255 would still fit in a byte but is refused, so 254 is the largest count accepted here.
    EXPECT_FALSE(manager.SendEvent(0, "Model", "onEvent", 255, arguments.data()));
    EXPECT_TRUE(manager.SendEvent(0, "Model", "onEvent", 254, arguments.data()));
    std::string huge(70000, 'x');
    K7ZClientNativeVariable text;
    text.SetString(huge.c_str());
    // 70000 characters exceed 65535, the most that 16 bits can hold.
    EXPECT_FALSE(manager.SendEvent(0, "Model", "onEvent", 1, &text));
    DeliverEvents();
    // Only the event with 254 arguments arrives, cut to 64; the two refused ones leave no trace.
    EXPECT_EQ(received.counts, (std::vector<unsigned>{64}));
}

// A host answer a script can ask for in a loop (a cloud read of tens of KB) is held in the event
// queue until the next frames: the queue is charged to the game budget and refuses past it, and
// what it accepted is still delivered.
TEST_F(GameManagerEvents, EventQueuesAreChargedAndRefusePastTheBudget)
{
    ASSERT_TRUE(manager.InstallNativeHandler("Model", "onEvent", Record, &received));
    const std::string content(60000, 'c');
    K7ZClientNativeVariable text;
    text.SetString(content.c_str());
    const unsigned long long before = GameBudget::GetUsed();
    // The room is 1048576 bytes above what is already in use. The loop offers 100 times 60000
    // bytes, about six times that, so refusals must occur.
    GameBudget::SetLimit(before + (1u << 20));
    unsigned accepted = 0;
    for (int i = 0; i < 100; ++i)
        accepted += manager.SendEvent(0, "Model", "onEvent", 1, &text) ? 1 : 0;
    // Measured before the reset and before delivery, while the accepted events still wait in the
    // queue.
    const unsigned long long held = GameBudget::GetUsed() - before;
    GameBudget::Reset();
    // Half the room is 524288 bytes, and 524288 / 60000 gives 8 whole answers.
    EXPECT_GE(accepted, 8u) << "half the room holds at least 8 answers";
    // 1048576 / 60000 is about 17.5, so an 18th answer cannot fit.
    EXPECT_LE(accepted, 17u) << "the room holds no more than 17 answers";
    EXPECT_GE(held, accepted * 60000ull) << "the queued answers are charged";
    DeliverEvents();
    EXPECT_EQ(received.counts.size(), accepted);
}

TEST_F(GameManagerEvents, RegisteringAPairTwiceKeepsTheFirstHandler)
{
    Received other;
    EXPECT_TRUE(manager.InstallNativeHandler("Model", "onEvent", Record, &received));
    EXPECT_FALSE(manager.InstallNativeHandler("Model", "onEvent", Record, &other));
    manager.SendEvent(0, "Model", "onEvent", 0, nullptr);
    DeliverEvents();
    EXPECT_EQ(received.counts.size(), 1u);
    // The refused registration must not receive the event either, alone or alongside the first.
    EXPECT_TRUE(other.counts.empty());
}

TEST_F(GameManagerEvents, LuaCommandsOverTheArgumentLimitAreDropped)
{
    ClientTestLog& log = fixtureLog;
    manager.QueueLuaCommand("TooMany", 5, "1,2,3,4,5");
    manager.QueueLuaCommand("Next", 1, "true");
    manager.Update();
    EXPECT_TRUE(log.Has("too much LUA arguments (max = 4)"));
    // No action has this name, so the message proves that the command after the dropped one was
    // still processed.
    EXPECT_TRUE(log.Has("No Action found named Next"));
}

TEST_F(GameManagerEvents, GameKeyComesFromTheNameWhenTheGameHasNoIdentifier)
{
    // 4 is the length of "Demo", the name the fixture gives the game.
    unsigned expected = Crc32::Compute(4, "Demo", 0) ^ GameManager::kGameKeyMask;
    EXPECT_EQ(manager.GetGameKey(), expected);
    // Eight hex digits, padded with leading zeros, plus the terminator.
    char text[9];
    std::snprintf(text, sizeof(text), "%.8x", expected);
    EXPECT_EQ(std::string(manager.GetGameKeyText().GetBuffer()), text);
    EXPECT_EQ(manager.GetPackKey().GetCharacterCount(), 17u);
    EXPECT_EQ(std::string(manager.GetSavesFolder().GetBuffer()), data.Path() + "/Saves");
}

// A game that is detached, or replaced by another, keeps no callback or message hook into the
// manager: the game may outlive it (here a second manager, destroyed before the game).
TEST_F(GameManagerEvents, ALeftGameKeepsNoCallbackIntoTheManager)
{
    using Corvane::EngineCore::Game;
    using Corvane::EngineCore::GamePlayer;
    const unsigned operations[] = {GamePlayer::kOperationSave, GamePlayer::kOperationLoad,
                                   GamePlayer::kOperationDelete};

    // Allocated on the heap so that it can be destroyed while the game lives on.
    auto* other = new GameManager();
    other->SetGame(game, "file:///bundle/Other.zpq");
    // Shows the callback was there first; otherwise the checks after the detach would pass without
    // proving anything.
    EXPECT_TRUE(game->HasEnvironmentCallback(GamePlayer::kOperationSave));
    other->SetGame(nullptr, String());
    delete other;
    for (unsigned operation : operations)
        EXPECT_FALSE(game->HasEnvironmentCallback(operation)) << operation;
    EXPECT_FALSE(game->CallEnvironmentCallback(GamePlayer::kOperationSave, User(), "Slot"));
    EXPECT_FALSE(game->CallEnvironmentVariableCallback(true, User(), "Slot", "score"));
    // The message hook is gone too: a flushed message reaches no destroyed manager.
    ASSERT_TRUE(manager.InstallNativeHandler("Model", "onEvent", Record, &received));
    manager.SendEvent(game->GetMainUserID(), "Model", "onEvent", 0, nullptr);
    manager.Update();
    manager.Update();
    kernel->SetCurrentGame(game);
    game->GetMessageManager()->FlushMessages();
    kernel->SetCurrentGame(nullptr);
    // The first manager accepted a handler and ran its frames, yet nothing arrives, because the
    // game's message hook went with the second manager.
    EXPECT_TRUE(received.counts.empty());

    // Replacing the game: the first one loses the callbacks, the second has them.
    manager.SetGame(game, "file:///bundle/K7ZMain.zpq");
    Game* second = CORVANE_NEW(Game, Corvane::EngineCore::MemoryCategory::None);
    ASSERT_NE(second, nullptr);
    second->SetName("Second");
    manager.SetGame(second, "file:///bundle/Second.zpq");
    EXPECT_FALSE(game->HasEnvironmentCallback(GamePlayer::kOperationSave));
    EXPECT_TRUE(second->HasEnvironmentCallback(GamePlayer::kOperationSave));
    // Detached before the release below, so the manager never holds a released game. TearDown
    // detaches once more, so SetGame with null must also work when no game is set.
    manager.SetGame(nullptr, String());
    EXPECT_FALSE(second->HasEnvironmentCallback(GamePlayer::kOperationSave));
    // The fixture stops and releases only its own game, so this one is ended here.
    second->Stop();
    second->Release();
}
