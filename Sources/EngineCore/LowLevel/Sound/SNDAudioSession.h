#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The platform's audio session: category, activation and interruptions. Linux has none, so
// activation succeeds and nothing interrupts; tests drive both through the hooks below.
class SNDAudioSession {
public:
    using InterruptionListener = void (*)(void* clientData, bool beginning);

    static void Initialize(InterruptionListener listener, void* clientData);
    static void SetAmbientCategory();
    static bool SetActive(bool active);
    static bool IsActive();

    // Test hooks: the next N activations fail; an interruption begins or ends.
    static void FailNextActivations(u32 count);
    static u32 GetActivationAttempts();
    static void Interrupt(bool beginning);
};

} // namespace Corvane::EngineCore
