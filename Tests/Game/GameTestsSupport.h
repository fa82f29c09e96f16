#pragma once

// A running kernel whose data folder is a scratch folder of this process, game files written
// there by the game-file writer, the log lines of the test and a clock the test moves.
#include "GameWriter.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "../SceneSupport/CollectedLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace GameTestsSupport {

using namespace Corvane::EngineCore;
using Corvane::Tools::GameWriter;

using CollectedLog::CountLogged;
using CollectedLog::Lines;
using CollectedLog::Logged;
using CollectedLog::RecordMessage;
using CollectedLog::RecordWarning;

// The wall clock every Timer reads while a test drives time.
inline std::uint64_t& ClockMicroseconds()
{
    static std::uint64_t microseconds = 1000000000ull;
    return microseconds;
}

inline Timer::WallTime TestClock()
{
    const std::uint64_t now = ClockMicroseconds();
    return {static_cast<u32>(now / 1000000), static_cast<u32>(now % 1000000)};
}

inline void AdvanceClock(double seconds)
{
    ClockMicroseconds() += static_cast<std::uint64_t>(seconds * 1e6 + 0.5);
}

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Lines().clear();
        Log::SetMessageCallback(&RecordMessage);
        Log::SetWarningCallback(&RecordWarning);
        Timer::SetClock(&TestClock);
        folder = (std::filesystem::temp_directory_path() / ("corvane-game-" + std::to_string(getpid()))).string() + "/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        kernel->Init(1);
        kernel->SetDataFolder(folder.c_str());
    }
    void TearDown() override
    {
        for (Game* game : held)
            game->Release();
        held.clear();
        kernel->Shutdown();
        kernel->SetDataFolder("");
        Timer::SetClock(nullptr);
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        std::filesystem::remove_all(folder);
    }

    std::string WriteGame(const std::string& name, const GameWriter::Game& description)
    {
        const std::string path = folder + "Games/" + name + ".gam";
        EXPECT_TRUE(GameWriter::WriteFile(description, path));
        return path;
    }

    // The game of that name through the kernel's factory; the test's reference is released
    // by the fixture.
    Game* LoadGame(const std::string& name)
    {
        Game* game = kernel->GetGameFactory()->GetGame(name.c_str());
        if (game != nullptr)
            held.push_back(game);
        return game;
    }

    Game* MakeGame(const std::string& name, const GameWriter::Game& description = GameWriter::Game())
    {
        WriteGame(name, description);
        return LoadGame(name);
    }

    Kernel* kernel = Kernel::GetInstance();
    std::string folder;
    std::vector<Game*> held;
};

} // namespace GameTestsSupport
