/*
 * Exercises a loaded game and its players through their public calls: option slots and their side
 * effects, player ids, the sorted player lists, environment callbacks, and the making and ending
 * of scenes. Two fixtures stack up: the first loads a game with no players yet, the second adds
 * the main player to it. The list tests compare the engine's incrementally kept lists with a plain
 * vector or a full sort. The budget limit, the log's file and error callback and the joint limit
 * are static and outlive a game, so a test that changes one of them puts it back before it ends.
 */
#include "GameTestsSupport.h"

#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <algorithm>
#include <vector>

using namespace GameTestsSupport;

namespace {

// Options are held as u32 whatever their type, so a float default is compared by its bit pattern.
// memcpy reads those bits without breaking the aliasing rules.
u32 Bits(float value)
{
    u32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The render order a full sort gives: by display, then higher priority, then lower id.
bool CompareLocalUsersForTest(const GamePlayer* a, const GamePlayer* b)
{
    if (a->GetDisplay() != b->GetDisplay())
        return a->GetDisplay() < b->GetDisplay();
    if (a->GetRenderPriority() != b->GetRenderPriority())
        return a->GetRenderPriority() > b->GetRenderPriority();
    // Ids are unique within a game, so this last step leaves no ties: a full sort has exactly one
    // right answer, and the tests can compare it entry by entry.
    return a->GetID() < b->GetID();
}

// Gives each test a freshly loaded game. No player exists in it until a test makes one, and
// several tests rely on that.
class GameTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        game = MakeGame("Plain");
        // A fatal failure during SetUp makes GoogleTest skip the test body, so the tests use the
        // pointer without checking it again.
        ASSERT_NE(game, nullptr);
    }

    Game* game = nullptr;
};

TEST_F(GameTest, OptionDefaults)
{
    // Ids left out of the table are expected to be 0, because the array built from it starts
    // zeroed. A new option with a nonzero default must therefore be added here.
    struct Default {
        u32 id;
        u32 value;
    } defaults[] = {
        {1, 1},  {4, 0},        {5, 1},    {9, 0},    {10, 1},    {11, 2},    {12, 0},     {13, 0},    {16, 4},
        {17, 1024}, {18, 1},    {19, 0},   {20, 0},   {21, 1},    {23, 1},    {25, 1},     {27, 512},  {33, 4096},
        {37, 1}, {38, 1},       {39, 1},   {40, 1},   {41, 1},    {43, 6},    {44, 12},    {50, 4096}, {51, 1},
        {52, 1}, {53, 8},       {54, 1048576}, {55, 1}, {56, 5},  {57, 1},    {59, 4},     {60, 1},    {61, 1},
        {62, 8192}, {71, 128},  {72, 1},   {73, 1},   {31, Bits(0.064f)}, {67, Bits(1.0f)}, {68, Bits(1.0f)},
    };
    u32 expected[Game::kOptionCount] = {};
    for (const Default& d : defaults)
        expected[d.id] = d.value;
    for (u32 id = 0; id < Game::kOptionCount; ++id)
        EXPECT_EQ(game->GetOption(id), expected[id]) << id;
    // Loading also has to leave the device at the matching level: the default of option 23 is 1,
    // and so is the level read here.
    EXPECT_EQ(kernel->GetGFXDevice()->GetAnisotropyLevel(), 1u);
}

TEST_F(GameTest, OptionTypes)
{
    // Walks all ids, not just the float ones, so an id wrongly added to either group fails just as
    // a missing one does.
    for (u32 id = 0; id < Game::kOptionCount; ++id) {
        const bool isFloat = id == 24 || id == 31 || id == 32 || id == 36 || (id >= 63 && id <= 70);
        EXPECT_EQ(Game::IsFloatOption(id), isFloat) << id;
        EXPECT_EQ(Game::IsSignedOption(id), id == 10) << id;
    }
}

TEST_F(GameTest, SettingOptionsAppliesAndNotifies)
{
    // Collects what the callback is told, in call order. The lambda captures nothing, so the list
    // reaches it through the user data pointer.
    std::vector<std::pair<u32, u32>> notified;
    game->SetOptionChangedCallback(
        [](Game*, u32 id, u32 value, void* list) {
            static_cast<std::vector<std::pair<u32, u32>>*>(list)->emplace_back(id, value);
        },
        &notified);

    // 300 is not one of the accepted sizes. The call warns but still stores the value, and still
    // notifies.
    game->SetOption(17, 300, true);
    EXPECT_EQ(game->GetOption(17), 300u);
    EXPECT_TRUE(Logged("W kOptionDynamicShadowsBufferSize : invalid parameter (use 128, 256, 512, 1024, 2048 or 4096)"));
    // Option 2 acts as a preset that writes options 16 to 19: the 300 stored above is replaced by
    // 1024, and option 19 goes from its default 0 to 4.
    game->SetOption(2, 4, true);
    EXPECT_EQ(game->GetOption(16), 4u);
    EXPECT_EQ(game->GetOption(17), 1024u);
    EXPECT_EQ(game->GetOption(18), 1u);
    EXPECT_EQ(game->GetOption(19), 4u);
    // The capability is raised before the preset is applied, so that no device limit lies below
    // the level of 8 expected next.
    kernel->GetGFXDevice()->GetCapabilities().iMaxAnisotropy = 16;
    game->SetOption(1, 3, true);
    EXPECT_EQ(game->GetOption(23), 8u);
    EXPECT_EQ(kernel->GetGFXDevice()->GetAnisotropyLevel(), 8u);
    // The stored option and the value in effect can differ: the slot keeps 10000 while the
    // particle limit stays at 8192.
    game->SetOption(62, 10000, true);
    EXPECT_EQ(game->GetOption(62), 10000u);
    EXPECT_EQ(GFXParticleSystem::MaxParticlesPerEmitter, 8192u);
    // Here the value in effect has a floor: 0 is asked for, and 1 joint per vertex is what
    // results.
    game->SetOption(59, 0, true);
    EXPECT_EQ(GFXVertexBuffer::GetMaxJointsPerVertex(), 1u);
    game->SetOption(0, 1, true);
    game->SetOption(90, 7, true);
    EXPECT_EQ(game->GetOption(90), 7u);
    game->SetOption(16, 9, true);
    EXPECT_TRUE(Logged("W kOptionDynamicShadowsBufferCount : invalid parameter (use 0, 1, 2, 3 or 4)"));
    // With false as the last argument the value is stored but the callback is not called, so
    // option 3 must be absent from the list below.
    game->SetOption(3, 5, false);
    EXPECT_EQ(game->GetOption(3), 5u);
    // Only the ids passed to SetOption appear, with the values as passed. The slots a preset
    // writes (16 to 19, and 23) are not told separately, and refused sizes such as 300 are.
    EXPECT_EQ(notified, (std::vector<std::pair<u32, u32>>{
                            {17, 300}, {2, 4}, {1, 3}, {62, 10000}, {59, 0}, {0, 1}, {90, 7}, {16, 9}}));
    // The joint limit is static in the vertex buffer class and would carry over into later tests,
    // so it goes back to the default of 4.
    game->SetOption(59, 4, true);
}

// Scripts and plug-ins supply the index: one past the slots is refused, never written.
TEST_F(GameTest, OptionIndexOutOfRangeIsRefused)
{
    // A refused write only logs a warning, and reading the same index gives 0 rather than memory
    // past the slots.
    game->SetOption(96, 1, true);
    game->SetOption(0xFFFFFFFFu, 1, true);
    EXPECT_EQ(game->GetOption(96), 0u);
    EXPECT_EQ(game->GetOption(0xFFFFFFFFu), 0u);
    EXPECT_TRUE(Logged("W Game::SetOption : invalid option 96, ignored"));
}

TEST_F(GameTest, UserIDsAreChosenFromTheTop)
{
    // Passing -1 lets the game choose the id. A gap is filled before the range grows: {0, 2} gives
    // 1, while {0, 1, 2} has no gap and gives 3.
    struct Case {
        std::vector<i32> present;
        u32 chosen;
    } cases[] = {{{0, 1, 2}, 3}, {{0, 2}, 1}, {{}, 0}, {{1}, 0}};
    for (const Case& c : cases) {
        // The players left by the previous case would change which ids are free.
        game->DestroyAllPlayers();
        for (i32 id : c.present)
            game->CreatePlayer(id);
        GamePlayer* user = game->CreatePlayer(-1);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->GetID(), c.chosen);
    }
    // The last case left players 1 and 0 behind, so both calls ask for an id in use and get the
    // player that has it instead of a second one.
    GamePlayer* existing = game->CreatePlayer(0);
    EXPECT_EQ(game->CreatePlayer(0), existing);
    EXPECT_TRUE(Logged("M Created player 0"));
}

TEST_F(GameTest, OnlyTheMainUserGetsTheGameObjects)
{
    ObjectModel* model = kernel->GetObjectModelFactory()->CreateObjectModel(0x1);
    game->SetMainObjectModel(model);
    game->SetCameraObjectModel(model);
    // Both models are set by now, so the lack of objects comes from the id alone: 5 is not the
    // main user's.
    GamePlayer* other = game->CreatePlayer(5);
    EXPECT_EQ(other->GetMainObject(), nullptr);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    GamePlayer* main = game->CreatePlayer(0);
    ASSERT_NE(main->GetMainObject(), nullptr);
    ASSERT_NE(main->GetCameraObject(), nullptr);
    // The exact ids are part of what is checked: the two objects get neighbouring ids, the main
    // object the lower one.
    EXPECT_EQ(main->GetMainObject()->GetID(), 0x80000008u);
    EXPECT_EQ(main->GetCameraObject()->GetID(), 0x80000009u);
    game->DestroyPlayer(0);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    // The game's model slots are emptied before the test gives up its own reference, so the game
    // is not left naming a released model.
    game->SetMainObjectModel(nullptr);
    game->SetCameraObjectModel(nullptr);
    model->Release();
}

TEST_F(GameTest, ChangingUserIDsMovesTheMainUserAndTheSets)
{
    // No player 0 has been made yet. The main user's id is kept by the game itself, so it can be
    // changed before that player exists.
    EXPECT_TRUE(game->ChangePlayerID(0, 7));
    EXPECT_EQ(game->GetMainUserID(), 7u);
    GamePlayer* user = game->CreatePlayer(3);
    EXPECT_TRUE(game->ChangePlayerID(3, 4));
    EXPECT_EQ(user->GetID(), 4u);
    EXPECT_EQ(game->FindPlayer(4), user);
    EXPECT_EQ(game->FindPlayer(3), nullptr);
    EXPECT_NE(game->GetUsersEntered().GetKeys().GetCount(), 0u);
    u32 index;
    // The set of users that entered is keyed by id, so a rename has to move the entry too, or the
    // player would be listed under an id nobody has.
    EXPECT_TRUE(game->GetUsersEntered().SearchIndex(4, index));
    game->CreatePlayer(5);
    EXPECT_FALSE(game->ChangePlayerID(4, 5));
    EXPECT_TRUE(Logged("M Changed user ID from 3 to 4"));
    // The no-user id is nobody's: neither a user nor the main user takes it.
    EXPECT_FALSE(game->ChangePlayerID(4, GamePlayer::kNoUserID));
    EXPECT_FALSE(game->ChangePlayerID(7, GamePlayer::kNoUserID));
    EXPECT_EQ(game->FindPlayer(4), user);
    EXPECT_EQ(game->GetMainUserID(), 7u);
    // A refused rename of the main user leaves it the main user.
    GamePlayer* main = game->CreatePlayer(7);
    EXPECT_FALSE(game->ChangePlayerID(7, 5));
    EXPECT_EQ(game->GetMainUserID(), 7u);
    EXPECT_EQ(game->FindPlayer(7), main);
    // Nor does the main user, before it is made, take the id of another user.
    game->DestroyPlayer(7);
    EXPECT_FALSE(game->ChangePlayerID(7, 5));
    EXPECT_EQ(game->GetMainUserID(), 7u);
}

TEST_F(GameTest, RenderOrderFollowsDisplayPriorityAndID)
{
    GamePlayer* a = game->CreatePlayer(0);
    GamePlayer* b = game->CreatePlayer(1);
    GamePlayer* c = game->CreatePlayer(2);
    // Display outranks priority and priority outranks id. Player 2 comes first on display 0
    // through its priority, player 1 follows, and player 0 comes last on display 1 despite its low
    // id.
    c->SetRenderPriority(200);
    a->SetDisplay(1);
    const auto& order = game->GetRenderOrder();
    ASSERT_EQ(order.GetCount(), 3u);
    EXPECT_EQ(order[0], c);
    EXPECT_EQ(order[1], b);
    EXPECT_EQ(order[2], a);
    // A player that is no longer local leaves both lists, while the player itself still exists.
    b->SetLocal(false);
    EXPECT_EQ(game->GetLocalUsers().GetCount(), 2u);
    EXPECT_EQ(game->GetRenderOrder().GetCount(), 2u);
}

// Users made and dropped by the thousand each take or leave their place in the sorted lists:
// no rebuild and sort of every user per user, and the lists keep the order a sort gives.
TEST_F(GameTest, ManyUsersKeepTheListsInOrderWithoutASortPerUser)
{
    constexpr u32 count = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (u32 i = 0; i < count; ++i) {
        // With no gaps to fill, the ids come out as 0 to 19999 in order, which the steps below
        // count on.
        GamePlayer* user = game->CreatePlayer(-1);
        ASSERT_NE(user, nullptr) << i;
        if (i % 3 == 0)
            user->SetRenderPriority(static_cast<u8>(i % 7));
    }
    game->FindPlayer(10)->SetDisplay(1);
    // Moves a player from near the front of the id order to its very end. Its old id is odd, so
    // the loop that destroys even ids would not have removed it either way.
    ASSERT_TRUE(game->ChangePlayerID(11, count + 5));
    for (u32 id = 0; id < count; id += 2)
        game->DestroyPlayer(id);
    const auto& local = game->GetLocalUsers();
    const auto& order = game->GetRenderOrder();
    // The 10000 even ids are gone, player 10 among them. The 10000 odd ones stay, one of them now
    // under id 20005.
    ASSERT_EQ(local.GetCount(), count / 2);
    ASSERT_EQ(order.GetCount(), count / 2);
    for (u32 i = 1; i < local.GetCount(); ++i) {
        ASSERT_LT(local[i - 1]->GetID(), local[i]->GetID()) << i;
        // Checking neighbours is enough for a sorted list: no entry may belong before the one
        // ahead of it.
        ASSERT_FALSE(CompareLocalUsersForTest(order[i], order[i - 1])) << i;
    }
    EXPECT_EQ(local[local.GetCount() - 1]->GetID(), count + 5);
    game->DestroyAllPlayers();
    // A wide limit meant to catch work that grows with the square of the player count, not to
    // measure speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(90));
    EXPECT_TRUE(game->GetLocalUsers().IsEmpty());
    EXPECT_TRUE(game->GetRenderOrder().IsEmpty());
}

// A loop over many users setting each one's priority, display or locality moves that user
// alone: no sort of every user per call, and the lists keep the order a sort gives.
TEST_F(GameTest, UsersChangedOneByOneMoveAloneInTheRenderOrder)
{
    constexpr u32 count = 20000;
    std::vector<GamePlayer*> made;
    for (u32 i = 0; i < count; ++i) {
        made.push_back(game->CreatePlayer(-1));
        ASSERT_NE(made.back(), nullptr) << i;
    }
    // The clock starts once the players exist, so only the setters are timed.
    const auto start = std::chrono::steady_clock::now();
    const auto bound = std::chrono::seconds(20);
    u32 i = 0;
    // The loop watches the time itself: if each call were to sort all players, it stops at the
    // bound and the check below fails, instead of the test running on for long.
    for (; i < count && std::chrono::steady_clock::now() - start < bound; ++i) {
        // 37 is odd, so 256 players in a row get 256 different priorities and each call moves its
        // player to a scattered place in the order.
        made[i]->SetRenderPriority(static_cast<u8>((i * 37) % 256));
        if (i % 5 == 0)
            made[i]->SetDisplay(static_cast<u8>(i % 3));
        if (i % 7 == 0)
            made[i]->SetLocal(false);
        // Multiples of 14 leave the lists and come back, while odd multiples of 7 (7, 21, 35...)
        // stay out. Both leaving and re-entering at the right place are covered.
        if (i % 14 == 0)
            made[i]->SetLocal(true);
    }
    EXPECT_EQ(i, count) << "setting " << count << " users one by one did not end within " << bound.count() << " s";
    std::vector<GamePlayer*> local;
    for (GamePlayer* user : made)
        if (user->IsLocal())
            local.push_back(user);
    std::vector<GamePlayer*> sorted = local;
    // The expected order is worked out from the players' final state alone, independently of the
    // steps that led to it.
    std::sort(sorted.begin(), sorted.end(), CompareLocalUsersForTest);
    const auto& order = game->GetRenderOrder();
    ASSERT_EQ(order.GetCount(), sorted.size());
    for (u32 k = 0; k < sorted.size(); ++k)
        ASSERT_EQ(order[k], sorted[k]) << k;
    const auto& byID = game->GetLocalUsers();
    ASSERT_EQ(byID.GetCount(), local.size());
    for (u32 k = 0; k < local.size(); ++k)
        ASSERT_EQ(byID[k], local[k]) << k; // made in ascending IDs
}

TEST_F(GameTest, IdentifierPackPathAndEnvironmentURL)
{
    EXPECT_EQ(game->GetUniqueIdentifier(), MD5::ComputeString("0"));
    // Backslashes are turned into slashes. The directory keeps its final slash, and a bare file
    // name gives "./", so a file name can be appended to it directly.
    game->SetPackFilePath("C:\\games\\demo.zpq");
    EXPECT_STREQ(game->GetPackFilePath().GetBuffer(), "C:/games/demo.zpq");
    EXPECT_STREQ(game->GetPackDirectory().GetBuffer(), "C:/games/");
    game->SetPackFilePath("demo.zpq");
    EXPECT_STREQ(game->GetPackDirectory().GetBuffer(), "./");
    game->SetCurrentUserEnvironmentURL("http://example.invalid/env");
    EXPECT_STREQ(game->GetCurrentUserEnvironmentURL().GetBuffer(), "http://example.invalid/env");
}

TEST_F(GameTest, ForcedModelsStayUntilReleased)
{
    ObjectModel* model = kernel->GetObjectModelFactory()->CreateObjectModel(0);
    model->SetName("Kept");
    game->ForceModelToStayLoaded("Kept", true);
    EXPECT_EQ(model->GetRefCount(), 2u);
    // Forcing holds a single reference however often it is asked for: the count goes 1, 2, 2, then
    // back to 1 with one release. If a repeat added another, one release would no longer free the
    // model.
    game->ForceModelToStayLoaded("Kept", true);
    EXPECT_EQ(model->GetRefCount(), 2u);
    game->ForceModelToStayLoaded("Kept", false);
    EXPECT_EQ(model->GetRefCount(), 1u);
    model->Release();
}

TEST_F(GameTest, AnExceptionEscapingTheStartIsLoggedAndFailsTheStart)
{
    // The callback is a plain function and can capture nothing, so the list has static storage. It
    // is cleared because it would keep its lines if the test ran again in the same process.
    static std::vector<std::string> errors;
    errors.clear();
    Log::SetErrorCallback([](u32, const char* text) { errors.push_back(text); });
    // The start's reset destroys the users there are, and a client callback throws.
    ASSERT_NE(game->CreatePlayer(5), nullptr);
    game->SetPlayerDestroyedCallback([](GamePlayer*, void*) { throw std::runtime_error("client fault"); }, nullptr);
    EXPECT_FALSE(game->Start());
    EXPECT_FALSE(game->IsRunning());
    EXPECT_EQ(errors, std::vector<std::string>{"Unhandled exception... engine stopped."});
    // Both callbacks go before the second start: the throwing one must not be there to fail it
    // again, and the log must stop writing to this list.
    Log::SetErrorCallback(nullptr);
    game->SetPlayerDestroyedCallback(nullptr, nullptr);
    EXPECT_TRUE(game->Start()) << "the next start runs";
    EXPECT_TRUE(game->IsRunning());
    game->Stop();
}

// Adds player 0, which is the main user as long as nobody changes the main user's id.
class GamePlayerTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        user = game->CreatePlayer(0);
        ASSERT_NE(user, nullptr);
    }

    GamePlayer* user = nullptr;
};

TEST_F(GamePlayerTest, SettersKeepTheirBounds)
{
    user->SetLocalSoundSourceRolloffFactor(-2.0f);
    EXPECT_EQ(user->GetLocalSoundSourceRolloffFactor(), 0.0f);
    user->SetLocalSoundSourceReferenceDistance(3.0f);
    EXPECT_EQ(user->GetLocalSoundSourceReferenceDistance(), 3.0f);
    const float rectangle[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    user->SetViewport(rectangle);
    EXPECT_EQ(user->GetViewport().height, 0.4f);
    // A null rectangle is a valid argument that restores the full view: origin 0, size 1.
    user->SetViewport(nullptr);
    EXPECT_EQ(user->GetViewport().x, 0.0f);
    EXPECT_EQ(user->GetViewport().width, 1.0f);
    // A status of -1 means that nothing is being preloaded.
    EXPECT_EQ(user->GetScenePreloadingStatus(), -1.0f);

    Object* plain = kernel->GetObjectFactory()->CreateObject(0, 0);
    Object* camera = kernel->GetObjectFactory()->CreateObject(0x1, 0);
    user->SetActiveCamera(camera);
    EXPECT_EQ(user->GetActiveCamera(), camera);
    EXPECT_TRUE(camera->IsActive());
    // An object that cannot serve as a camera clears the active camera instead of leaving the
    // previous one in place.
    user->SetActiveCamera(plain);
    EXPECT_EQ(user->GetActiveCamera(), nullptr);
    user->SetCameraObject(plain);
    EXPECT_EQ(user->GetCameraObject(), nullptr);
    plain->Release();
    camera->Release();
}

TEST_F(GamePlayerTest, DiffusionListMarksOnlyRealChanges)
{
    EXPECT_TRUE(user->AddUserToDiffusionList(4));
    EXPECT_NE(user->GetFlags() & GamePlayer::kFlagDiffusionListChanged, 0u);
    // The flag is cleared by hand, so the next check sees only what the two calls in between do:
    // adding an id already there succeeds, removing an absent one does nothing, and neither counts
    // as a change.
    user->SetFlags(user->GetFlags() & ~GamePlayer::kFlagDiffusionListChanged);
    EXPECT_TRUE(user->AddUserToDiffusionList(4));
    user->RemoveUserFromDiffusionList(9);
    EXPECT_EQ(user->GetFlags() & GamePlayer::kFlagDiffusionListChanged, 0u);
    user->EmptyDiffusionList();
    EXPECT_NE(user->GetFlags() & GamePlayer::kFlagDiffusionListChanged, 0u);
    // The order of first addition stays; an id removed, or gone with the whole list, comes back.
    for (u32 id : {5u, 4u, 5u, 7u, 4u})
        user->AddUserToDiffusionList(id);
    // The additions above give 5, 4, 7, since repeats are ignored. Taking 5 out leaves 4, 7, and
    // adding it again puts it at the end: 4, 7, 5.
    user->RemoveUserFromDiffusionList(5);
    user->AddUserToDiffusionList(5);
    EXPECT_EQ(std::vector<u32>(user->GetDiffusionList().begin(), user->GetDiffusionList().end()),
              (std::vector<u32>{4, 7, 5}));
    user->EmptyDiffusionList();
    EXPECT_FALSE(user->IsUserInDiffusionList(4));
    EXPECT_TRUE(user->AddUserToDiffusionList(4));
    EXPECT_EQ(user->GetDiffusionList().GetCount(), 1u);
    Buffer data;
    u8 channels = 0;
    u16 rate = 0;
    EXPECT_FALSE(user->ReadMicrophoneData(data, channels, rate));
}

// Removals newest first, oldest first, at random and of ids long gone, with ids coming back in
// between: what stays keeps the order of first addition.
TEST_F(GamePlayerTest, DiffusionListRemovalsKeepTheOrderOfWhatStays)
{
    // A plain vector that follows the same rules by linear search; the player's list must equal it
    // after each removal.
    std::vector<u32> model;
    const auto add = [&](u32 id) {
        ASSERT_TRUE(user->AddUserToDiffusionList(id));
        if (std::find(model.begin(), model.end(), id) == model.end())
            model.push_back(id);
    };
    // The id is taken by value, because callers pass elements of the vector that this lambda
    // erases from. A failed ASSERT in here leaves only the lambda, not the test.
    const auto remove = [&](u32 id) {
        user->RemoveUserFromDiffusionList(id);
        model.erase(std::remove(model.begin(), model.end(), id), model.end());
        ASSERT_EQ(std::vector<u32>(user->GetDiffusionList().begin(), user->GetDiffusionList().end()), model)
            << "after removing " << id;
        ASSERT_FALSE(user->IsUserInDiffusionList(id));
    };
    // 61 is prime, so the 60 steps give each id from 1 to 60 once, out of numeric order: 7, 14,
    // ... 56, then 63 % 61 = 2.
    for (u32 id = 1; id <= 60; ++id)
        add(id * 7 % 61);
    for (u32 i = 0; i < 10; ++i)
        remove(model.back());
    for (u32 i = 0; i < 10; ++i)
        remove(model.front());
    // A fixed seed makes the sequence the same on each run, so a failure can be repeated.
    std::mt19937 random(3);
    while (!model.empty()) {
        remove(model[random() % model.size()]);
        remove(1000); // never there
        // Each round removes one id and adds at most one, in about a third of the rounds, so the
        // list shrinks over time and the loop ends. The ids 0 to 79 include some never added
        // before and never reach 1000.
        if (random() % 3 == 0)
            add(static_cast<u32>(random() % 80));
    }
}

TEST_F(GamePlayerTest, EnvironmentOperationsReportTheirResults)
{
    // With no callback set there is nobody to do the saving, so the call fails.
    EXPECT_FALSE(user->SaveEnvironment());
    struct Calls {
        std::vector<std::string> names;
        bool result = true;
    } calls;
    // One function serves all three operations. It returns what the shared struct says, so the
    // test can turn success into failure between calls.
    auto record = [](GamePlayer*, const String& name, void* data) {
        auto* c = static_cast<Calls*>(data);
        c->names.emplace_back(name.GetBuffer());
        return c->result;
    };
    game->SetSaveEnvironmentCallback(record, &calls);
    game->SetLoadEnvironmentCallback(record, &calls);
    game->SetDeleteEnvironmentCallback(record, &calls);
    EXPECT_TRUE(user->SaveEnvironment());
    EXPECT_EQ(user->GetEnvironment().saveResult, 1);
    EXPECT_TRUE(user->LoadEnvironment("Slot1"));
    EXPECT_EQ(user->GetEnvironment().loadResult, 1);
    calls.result = false;
    EXPECT_FALSE(user->DeleteEnvironment("Slot2"));
    // Results are kept per operation: 1 for success and -1 for failure.
    EXPECT_EQ(user->GetEnvironment().deleteResult, -1);
    // Saving without a name uses "Default"; the given names are passed on unchanged.
    EXPECT_EQ(calls.names, (std::vector<std::string>{"Default", "Slot1", "Slot2"}));
    EXPECT_EQ(user->GetEnvironment().pendingOperation, GamePlayer::kOperationNone);
    EXPECT_FALSE(user->SaveEnvironmentVariable("score"));

    AIVariable value;
    value.SetNumberValue(2.0f);
    ASSERT_NE(user->SetEnvironmentVariable("score", value), nullptr);
    EXPECT_EQ(user->GetOrAddEnvironmentVariable("score")->GetNumberValue(), 2.0f);
    user->RemoveEnvironmentVariable("score");
    EXPECT_EQ(user->GetEnvironment().variables.GetCount(), 0u);
}

TEST_F(GamePlayerTest, EnteringAndLeavingScenes)
{
    Scene* first = game->CreateScene("First", Game::kSceneKindScript, String());
    Scene* second = game->CreateScene("Second", Game::kSceneKindScript, String());
    Object* camera = kernel->GetObjectFactory()->CreateObject(0x1, 0);
    ASSERT_TRUE(first->AddObject(camera));
    first->SetActiveCamera(camera);
    user->SetScene(first);
    EXPECT_EQ(user->GetActiveCamera(), camera);
    EXPECT_TRUE(first->HasUser(0));
    // The player is already in this scene, so there is nothing to preload and the request is
    // refused.
    EXPECT_FALSE(user->StartScenePreloading(first, nullptr, 1));

    GamePlayer* other = game->CreatePlayer(1);
    other->SetScene(first);
    camera->SetState(Object::kStateActive, true);
    // The first player leaves while another is still in the scene, so the camera has to stay
    // active. Only when the last one leaves is it switched off.
    user->SetScene(second);
    EXPECT_TRUE(camera->IsActive());
    other->SetScene(nullptr);
    EXPECT_FALSE(camera->IsActive());
    camera->Release();
}

// A runtime scene counts against the game budget with all that its making holds (the scene, its
// managers, its place in the factory), not its record alone, and gives it all back.
TEST_F(GamePlayerTest, ARuntimeSceneIsChargedWhatItsMakingHolds)
{
    const u32 scenesBefore = kernel->GetSceneFactory()->GetSceneCount();
    const u64 before = GameBudget::GetUsed();
    const u32 heapBefore = Memory::GetTotalMemoryUsed();
    ASSERT_NE(game->CreateScene("Empty", Game::kSceneKindScript, String()), nullptr);
    // The real growth of the heap is the yardstick: the budget must be charged at least this much,
    // which is more than the scene object alone.
    const u32 taken = Memory::GetTotalMemoryUsed() - heapBefore;
    EXPECT_GT(taken, sizeof(Scene));
    EXPECT_GE(GameBudget::GetUsed() - before, u64(taken));
    game->DestroyScene("Empty");
    EXPECT_EQ(GameBudget::GetUsed(), before);
    // Past the budget no scene is made, and nothing stays charged.
    GameBudget::SetLimit(GameBudget::GetUsed() + sizeof(Scene) + 64);
    EXPECT_EQ(game->CreateScene("Refused", Game::kSceneKindScript, String()), nullptr);
    EXPECT_EQ(GameBudget::GetUsed(), before);
    EXPECT_EQ(kernel->GetSceneFactory()->GetSceneCount(), scenesBefore);
    GameBudget::SetLimit(GameBudget::kDefaultBytes);
}

// A game's end writes the lines of each scene it releases with one flush of the log for all.
TEST_F(GameTest, AGamesEndFlushesTheLogOnce)
{
    Game* ending = MakeGame("Ending");
    ASSERT_NE(ending, nullptr);
    for (int i = 0; i < 20; ++i)
        ASSERT_NE(ending->CreateScene(String(("R" + std::to_string(i)).c_str()), Game::kSceneKindScript, String()),
                  nullptr);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    Log::SetFile(file);
    // The test releases this game itself, so it must leave the fixture's list first, or it could
    // be released twice.
    held.erase(std::find(held.begin(), held.end(), ending));
    // Read right before the release, so flushes made while the scenes were created do not count.
    const u64 before = Log::GetFlushCount();
    ending->Release();
    const u64 flushed = Log::GetFlushCount() - before;
    // The log lets go of the file before the test reads and closes it. The rewind is also what
    // allows switching from writing to reading on the same stream.
    Log::SetFile(nullptr);
    std::rewind(file);
    std::string text(1 << 16, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    // Finding the last scene's line shows that the lines really were written, so the single flush
    // is not the result of an empty log.
    EXPECT_NE(text.find("Closed Scene 'R19'"), std::string::npos);
    EXPECT_EQ(flushed, 1u);
}

// A scene's end takes its physics world with its managers: none is made for it as it goes. A
// cleared scene stays in use, and gets its world made again, empty.
TEST_F(GamePlayerTest, ADestroyedSceneMakesNoPhysicsWorld)
{
    ASSERT_NE(game->CreateScene("Gone", Game::kSceneKindScript, String()), nullptr);
    Scene* kept = game->CreateScene("Kept", Game::kSceneKindScript, String());
    ASSERT_NE(kept, nullptr);
    // Sampled after both scenes are made, so the counter shows only what ending or clearing them
    // adds.
    const u64 made = SceneDynamicsManager::GetWorldsMade();
    game->DestroyScene("Gone");
    EXPECT_EQ(SceneDynamicsManager::GetWorldsMade(), made);
    kept->Clear();
    EXPECT_EQ(SceneDynamicsManager::GetWorldsMade(), made + 1);
    game->DestroyScene("Kept");
    EXPECT_EQ(SceneDynamicsManager::GetWorldsMade(), made + 1);
}

TEST_F(GamePlayerTest, DestroyingAPreloadedSceneEndsItsPreloading)
{
    // The user holds no reference on the scene it preloads: the scene table's is the last one.
    Scene* scene = game->CreateScene("R", Game::kSceneKindScript, String());
    ASSERT_NE(scene, nullptr);
    user->StartScenePreloading(scene, nullptr, 1);
    ASSERT_NE(user->GetPreloadingScene(), nullptr);
    game->DestroyScene("R");
    // With the last reference gone the scene no longer exists, so the player must drop its pointer
    // and return to the idle status of -1.
    EXPECT_EQ(user->GetPreloadingScene(), nullptr);
    EXPECT_EQ(user->GetScenePreloadingStatus(), -1.0f);
}

} // namespace
