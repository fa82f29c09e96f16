// Loads the input as a game file through the game factory of a running engine, then starts and
// stops the game: malformed files must load what they hold or fail cleanly, without a crash, a
// hang or a huge allocation.

#include "EngineInput.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EngineInput::Start("Games/Fuzz.gam", "corvane_fuzz_game_absent");
    if (!EngineInput::Serve(data, size))
        return 0;
    Game* game = Kernel::GetInstance()->GetGameFactory()->GetGame("Fuzz");
    if (game != nullptr) {
        game->Start();
        game->Update();
        game->Stop();
        game->Release();
    }
    return 0;
}
