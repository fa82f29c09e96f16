/*
 * Builds the surroundings a game manager test needs and takes them down again, once per test.
 * SetUp goes from the kernel to the game to the manager, since each step uses the one before.
 * TearDown goes back the other way. The kernel is one shared instance, so it must be shut down
 * before the next test initialises it.
 */
#pragma once

#include "ClientCore/Engine/GameManager.h"
#include "ClientTestSupport.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Memory.h"

// A kernel with its data folder in a fresh folder, a started game named "Demo" and a game
// manager attached to it.
class GameManagerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel->Init(1);
        kernel->SetDataFolder(data.Path().c_str());
        game = CORVANE_NEW(Corvane::EngineCore::Game, Corvane::EngineCore::MemoryCategory::None);
        ASSERT_NE(game, nullptr);
        game->SetName("Demo");
        manager.SetGame(game, "file:///bundle/K7ZMain.zpq");
        ASSERT_NE(User(), nullptr);
    }
    void TearDown() override
    {
        // The captured log is printed only for a failed test.
        if (HasFailure())
            for (const std::string& line : fixtureLog.GetLines())
                std::printf("log: %s\n", line.c_str());
        // The manager is a member and outlives TearDown, so it must let go of the game before the
        // release.
        manager.SetGame(nullptr, Corvane::EngineCore::String());
        game->Stop();
        game->Release();
        kernel->Shutdown();
    }

    Corvane::EngineCore::GamePlayer* User() { return game->GetMainUser(); }
    std::string SavesPath(const std::string& file) const { return data.Path("Saves/" + file); }

    Corvane::EngineCore::Kernel* kernel = Corvane::EngineCore::Kernel::GetInstance();
    TemporaryFolder data{"data"};
    Corvane::EngineCore::Game* game = nullptr;
    Corvane::ClientCore::GameManager manager;
    ClientTestLog fixtureLog;
};
