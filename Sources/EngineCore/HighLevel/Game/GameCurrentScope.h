#pragma once

#include "EngineCore/Kernel/Kernel.h"

namespace Corvane::EngineCore {

class Game;

// Makes a game the kernel's current game for the length of a step. A game that was already
// current when the step began stays current: clearing it would drop the reference through
// which its caller may hold it, and destroy it inside its own step.
class GameCurrentScope {
public:
    explicit GameCurrentScope(Game* game) : wasCurrent(Kernel::GetInstance()->GetCurrentGame() == game)
    {
        Kernel::GetInstance()->SetCurrentGame(game);
    }
    ~GameCurrentScope()
    {
        if (!wasCurrent)
            Kernel::GetInstance()->SetCurrentGame(nullptr);
    }
    GameCurrentScope(const GameCurrentScope&) = delete;
    GameCurrentScope& operator=(const GameCurrentScope&) = delete;

private:
    bool wasCurrent;
};

} // namespace Corvane::EngineCore
