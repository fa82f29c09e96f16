#include "EngineCore/HighLevel/Rendering/SceneOceanUpdater.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/ServiceTrace.h"

#include <chrono>

#include <unistd.h>

namespace Corvane::EngineCore {

namespace {
constexpr u32 kStopTimeoutMilliseconds = 10000;
} // namespace

namespace {

// Read and written on the main thread only.
bool lockstep = false;

// The updater's mutex in the shape the standard condition wants.
struct LockOf {
    Mutex& mutex;
    void lock() { mutex.Lock(); }
    void unlock() { mutex.Unlock(); }
};

} // namespace

void SceneOceanUpdater::SetLockstep(bool on) { lockstep = on; }

bool SceneOceanUpdater::IsLockstep() { return lockstep; }

SceneOceanUpdater::SceneOceanUpdater()
{
    ServiceTrace::Record("SceneOceanUpdater::SceneOceanUpdater");
    SetName("SceneOceanUpdaterThread");
    SetProcessorHint(3);
    SetPriority(-0.3f);
}

SceneOceanUpdater::~SceneOceanUpdater()
{
    ServiceTrace::Record("SceneOceanUpdater::~SceneOceanUpdater");
    StopAndWait(kStopTimeoutMilliseconds);
    mutex.Lock();
    // Requests that will never run must not leave their scenes waiting (a scene withdraws its
    // requests when it goes, so every scene still in the ring is alive).
    if (!IsRunning())
        for (u32 i = 0; i < count; ++i)
            ring[(head + i) % kRingSize].scene->GetOcean().busy.store(0, std::memory_order_release);
    head = 0;
    count = 0;
    mutex.Unlock();
    finished.notify_all();
}

bool SceneOceanUpdater::AddRequest(Scene* scene, const Vector3& cameraPosition, f32 oceanTime)
{
    if (scene == nullptr || (!IsRunning() && !Start()))
        return false;
    mutex.Lock();
    if (count == kRingSize) {
        mutex.Unlock();
        return false;
    }
    // Busy is set before the worker can see the request, so that it never clears a busy byte
    // that was set after it.
    scene->GetOcean().busy.store(1, std::memory_order_release);
    ring[(head + count) % kRingSize] = Request{scene, cameraPosition, oceanTime};
    ++count;
    mutex.Unlock();
    return true;
}

bool SceneOceanUpdater::WithdrawRequests(Scene* scene)
{
    mutex.Lock();
    u32 kept = 0;
    bool removed = false;
    for (u32 i = 0; i < count; ++i) {
        const Request request = ring[(head + i) % kRingSize];
        if (request.scene == scene)
            removed = true;
        else
            ring[(head + kept++) % kRingSize] = request;
    }
    count = kept;
    // A scene has at most one request whose work is unfinished: one still in the ring means the
    // one before it (perhaps still in `current`) has already written its results.
    const bool working = current == scene && !removed;
    if (removed)
        scene->GetOcean().busy.store(0, std::memory_order_release);
    mutex.Unlock();
    if (removed)
        finished.notify_all();
    return working;
}

bool SceneOceanUpdater::HoldsLocked(const Scene* scene) const
{
    if (current == scene)
        return true;
    for (u32 i = 0; i < count; ++i)
        if (ring[(head + i) % kRingSize].scene == scene)
            return true;
    return false;
}

bool SceneOceanUpdater::WaitForScene(Scene* scene, u32 timeoutMilliseconds)
{
    LockOf lock{mutex};
    lock.lock();
    const bool done = finished.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                                        [&] { return !HoldsLocked(scene); });
    lock.unlock();
    return done;
}

u32 SceneOceanUpdater::GetPendingCount()
{
    mutex.Lock();
    const u32 pending = count + (current != nullptr ? 1 : 0);
    mutex.Unlock();
    return pending;
}

bool SceneOceanUpdater::TakeOldest(Request& request)
{
    mutex.Lock();
    const bool found = count != 0;
    if (found) {
        request = ring[head];
        head = (head + 1) % kRingSize;
        --count;
        current = request.scene;
    }
    mutex.Unlock();
    return found;
}

void SceneOceanUpdater::FinishCurrent()
{
    mutex.Lock();
    current = nullptr;
    mutex.Unlock();
    finished.notify_all();
}

u32 SceneOceanUpdater::Run()
{
    while (!IsStopRequested()) {
        Request request;
        if (TakeOldest(request)) {
            request.scene->UpdateOceanHeightField(request.oceanTime);
            FinishCurrent();
        } else {
            usleep(1000);
        }
        PauseIfRequested();
    }
    return 0;
}

} // namespace Corvane::EngineCore
