#pragma once

#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class HUDAction;
class HUDTree;

// Calls one HUD action every interval while it runs. At most one tick per update: the part of
// a step beyond the interval is dropped.
class HUDTimer {
public:
    static constexpr u32 kFlagRunning = 0x1;
    static constexpr u32 kFlagPaused = 0x2;

    bool Update(f32 dt);
    // A paused timer resumes with the time it had; a stopped one starts from 0.
    void Start();
    void Pause() { flags = kFlagPaused; }
    void Stop() { flags = 0; }

    f32 elapsed = 0.0f;
    u32 flags = 0;
    f32 interval = 1.0f;
    HUDAction* action = nullptr;
    HUDTree* owner = nullptr;
    // The timer's record and the tag its tree keeps for it, held of the game budget while it lives.
    GameBudgetShare share;
    // The text of that tag's key (null: untagged), so that its tag is read without a search.
    const char* tagText = nullptr;
};

} // namespace Corvane::EngineCore
