/*
 * Adds up the time a running timer gets and reports one tick, starting again from 0, once the
 * interval is reached.
 */
#include "EngineCore/HighLevel/HUD/HUDTimer.h"

namespace Corvane::EngineCore {

bool HUDTimer::Update(f32 dt)
{
    if ((flags & kFlagRunning) == 0)
        return false;
    elapsed += dt;
    if (elapsed >= interval) {
        elapsed = 0.0f;
        return true;
    }
    return false;
}

void HUDTimer::Start()
{
    if ((flags & kFlagPaused) == 0)
        elapsed = 0.0f;
    flags = kFlagRunning;
}

} // namespace Corvane::EngineCore
