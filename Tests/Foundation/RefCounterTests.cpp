/*
 * Tests shared ownership by reference count, then a progress record that can be cancelled through
 * nested records and reset while a worker thread is using it.
 */
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/ProgressData.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Corvane::EngineCore;

namespace {

struct Shared : RefCounter {
    static inline int destroyed = 0;
    ~Shared() override { ++destroyed; }
    void Release() override { ReleaseReference(this); }
};

TEST(RefCounter, LastReleaseDestroysAndFrees)
{
    u32 blocks = Memory::GetAllocationCount();
    Shared::destroyed = 0;
    Shared* shared = CORVANE_NEW(Shared, MemoryCategory::Misc);
    // A new object already holds one reference, so after one AddRef it takes two Releases to
    // destroy it.
    EXPECT_EQ(shared->GetRefCount(), 1u);
    EXPECT_EQ(shared->AddRef(), shared);
    shared->Release();
    EXPECT_EQ(shared->GetRefCount(), 1u);
    EXPECT_EQ(Shared::destroyed, 0);
    shared->Release();
    EXPECT_EQ(Shared::destroyed, 1);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(ProgressData, CancelReachesTheInnermostNestedRecord)
{
    ProgressData outer, first, second;
    outer.PushNested(&first);
    outer.PushNested(&second);
    // Only the record pushed last is cancelled; the outer one and the earlier nested one stay
    // unmarked.
    outer.Cancel();
    EXPECT_TRUE(second.IsCancelled());
    EXPECT_FALSE(first.IsCancelled());
    EXPECT_FALSE(outer.IsCancelled());
    second.Reset();
    EXPECT_FALSE(second.IsCancelled());
    outer.Reset();
    outer.Cancel();
    EXPECT_TRUE(outer.IsCancelled()) << "reset emptied the nested stack";
}

TEST(ProgressData, ResetWaitsForTheWorkerAndClearsEverything)
{
    ProgressData progress;
    // Static, because a lambda without captures cannot use an ordinary local.
    static int calls = 0;
    static void* seen = nullptr;
    int tag = 0;
    progress.SetProgressCallback([] { ++calls; });
    progress.SetProgressWithDataCallback([](void* data) { seen = data; }, &tag);
    progress.SetTotal(10);
    progress.SetCurrent(4);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &tag);

    std::atomic<bool> started{false};
    // Set before the thread starts, so Reset cannot find the record idle and return early.
    progress.SetBusy(true);
    std::thread worker([&] {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        progress.SetCurrent(9);
        progress.SetBusy(false);
    });
    while (!started)
        std::this_thread::yield();
    // Blocks until the worker clears the busy flag, which it does after storing 9. A reset that
    // did not wait would be overwritten by that 9.
    progress.Reset();
    worker.join();
    EXPECT_EQ(progress.GetCurrent(), 0u) << "the reset came after the worker's last update";
    EXPECT_EQ(progress.GetTotal(), 0u);
}

} // namespace
