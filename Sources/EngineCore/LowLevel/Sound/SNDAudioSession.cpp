/*
 * Keeps the state of one process-wide audio session: a listener with its client data, an active
 * flag and two counters. Activation counts an attempt, uses up a planned failure if one is left,
 * and otherwise sets the flag. Interruptions go straight to the listener.
 */
#include "EngineCore/LowLevel/Sound/SNDAudioSession.h"

#include <atomic>

namespace Corvane::EngineCore {

namespace {

SNDAudioSession::InterruptionListener interruptionListener = nullptr;
void* listenerData = nullptr;
std::atomic<bool> active{false};
std::atomic<u32> failuresLeft{0};
std::atomic<u32> attempts{0};

} // namespace

void SNDAudioSession::Initialize(InterruptionListener listener, void* clientData)
{
    interruptionListener = listener;
    listenerData = clientData;
}

void SNDAudioSession::SetAmbientCategory() {}

bool SNDAudioSession::SetActive(bool activate)
{
    if (activate) {
        ++attempts;
        u32 left = failuresLeft.load();
        // After a failed exchange `left` holds the current count, so concurrent callers each use
        // up one failure; with 2 planned, the third activation succeeds.
        while (left > 0)
            if (failuresLeft.compare_exchange_weak(left, left - 1))
                return false;
    }
    active = activate;
    return true;
}

bool SNDAudioSession::IsActive()
{
    return active;
}

void SNDAudioSession::FailNextActivations(u32 count)
{
    failuresLeft = count;
    attempts = 0;
}

u32 SNDAudioSession::GetActivationAttempts()
{
    return attempts;
}

void SNDAudioSession::Interrupt(bool beginning)
{
    if (interruptionListener != nullptr)
        interruptionListener(listenerData, beginning);
}

} // namespace Corvane::EngineCore
