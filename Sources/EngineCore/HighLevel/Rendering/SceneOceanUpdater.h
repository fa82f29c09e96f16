#pragma once

#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <condition_variable>

namespace Corvane::EngineCore {

class Scene;

// The ocean simulation worker: computes a scene's height field and normal map from the requests
// the main thread posts once per frame. A request carries the ocean time it is for, so the
// worker never reads a field the main thread changes meanwhile. The worker takes a request out
// of the ring (under the mutex) before it starts on it, so that a scene can withdraw the
// requests not yet started and wait only for the one in progress.
class SceneOceanUpdater : public Thread {
public:
    static constexpr u32 kRingSize = 4;

    SceneOceanUpdater();
    ~SceneOceanUpdater() override;

    // Starts the worker when it does not run; false when it cannot start or the ring is full.
    // Sets the scene's busy byte on success.
    bool AddRequest(Scene* scene, const Vector3& cameraPosition, f32 oceanTime);
    // Removes the scene's requests that have not started (clearing its busy byte when one was
    // removed) and answers whether the worker may still be writing the scene's results.
    bool WithdrawRequests(Scene* scene);
    u32 GetPendingCount();
    // Waits, at most the given time, until the worker holds no request of the scene, neither
    // queued nor in progress; the worker signals the end of every request, so the wait ends as
    // soon as the scene's work is done. True when none is held.
    bool WaitForScene(Scene* scene, u32 timeoutMilliseconds);
    // Lockstep: the main thread waits for a scene's request in progress before it moves the
    // surface, instead of keeping last frame's surface. Frames driven step by step (the headless
    // player) then draw the same picture on every run, whatever the worker's timing.
    static void SetLockstep(bool on);
    static bool IsLockstep();

protected:
    u32 Run() override;

private:
    struct Request {
        Scene* scene;
        Vector3 cameraPosition;
        f32 oceanTime;
    };

    bool TakeOldest(Request& request);
    void FinishCurrent();
    bool HoldsLocked(const Scene* scene) const;

    Mutex mutex;
    // Signalled, after the mutex is let go, whenever a request ends or leaves the ring.
    std::condition_variable_any finished;
    Request ring[kRingSize] = {};
    u32 head = 0;
    u32 count = 0;
    Scene* current = nullptr;
};

} // namespace Corvane::EngineCore
