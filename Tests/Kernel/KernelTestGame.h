#pragma once

#include "ResourceWriter.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

// The kernel's game factory loads a game from its game file: a header-only one (an empty game)
// is written under a data folder of this process, which becomes the kernel's data folder.
inline Corvane::EngineCore::Game* LoadEmptyGame(Corvane::EngineCore::Kernel* kernel, const char* name)
{
    const std::string folder = (std::filesystem::temp_directory_path() /
                                ("corvane-kernel-games-" + std::to_string(getpid())))
                                   .string() +
                               "/";
    std::filesystem::create_directories(folder + "Games");
    std::ofstream(folder + "Games/" + name + ".gam", std::ios::binary)
        << Corvane::Tools::ResourceWriter::File(Corvane::Tools::ResourceWriter::kTagQvX, 18, "");
    kernel->SetDataFolder(folder.c_str());
    return kernel->GetGameFactory()->GetGame(name);
}
