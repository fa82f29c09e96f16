// Loads the input as a game file through the game factory of a running engine, then starts and
// stops the game: malformed files must load what they hold or fail cleanly, without a crash, a
// hang or a huge allocation.

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Corvane::EngineCore;

namespace {

const uint8_t* inputData = nullptr;
size_t inputSize = 0;

bool TakeInput(void* /*context*/, const String& path, Buffer* destination, u32 /*offset*/, u32 /*length*/)
{
    // Only the game file comes from the input; the models and scenes it names are not found.
    if (!path.EndsWith("Games/Fuzz.gam"))
        return false;
    return destination->AddData(static_cast<u32>(inputSize), inputData);
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Log::Enable(0);
    Kernel* kernel = Kernel::GetInstance();
    kernel->Init(1);
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = std::string(temporary != nullptr ? temporary : "/tmp") + "/corvane_fuzz_game_absent/";
    kernel->SetDataFolder(String(folder.c_str()));
    static File::Services services;
    services.takeLoadedFile = &TakeInput;
    File::SetServices(&services);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    if (size == 0 || size > (1u << 20))
        return 0;
    inputData = data;
    inputSize = size;
    Game* game = Kernel::GetInstance()->GetGameFactory()->GetGame("Fuzz");
    if (game != nullptr) {
        game->Start();
        game->Update();
        game->Stop();
        game->Release();
    }
    return 0;
}
