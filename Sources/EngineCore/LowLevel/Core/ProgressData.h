#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <atomic>

namespace Corvane::EngineCore {

// Progress and cancellation of a long operation: a position and total, observers, status texts,
// a stack of nested records (innermost last, not owned) and the busy and cancel flags through
// which one thread waits for or stops another's work.
class ProgressData {
public:
    using ProgressCallback = void (*)();
    using ProgressWithDataCallback = void (*)(void* userData);

    ProgressData();
    virtual ~ProgressData();
    ProgressData(const ProgressData&) = delete;
    ProgressData& operator=(const ProgressData&) = delete;

    void Reset();
    void Cancel();

    u32 GetCurrent() const { return current; }
    u32 GetTotal() const { return total; }
    void SetTotal(u32 value) { total = value; }
    // Sets the position and tells the observers.
    void SetCurrent(u32 value);

    bool IsBusy() const { return busy.load(std::memory_order_acquire) != 0; }
    void SetBusy(bool on) { busy.store(on ? 1 : 0, std::memory_order_release); }
    bool IsCancelled() const { return cancel.load(std::memory_order_acquire) != 0; }

    void PushNested(ProgressData* record) { nested.Add(record); }
    void PopNested()
    {
        if (nested.GetCount() > 0)
            nested.RemoveAt(nested.GetCount() - 1);
    }

    void SetProgressCallback(ProgressCallback callback) { onProgress = callback; }
    void SetProgressWithDataCallback(ProgressWithDataCallback callback, void* data)
    {
        onProgressWithData = callback;
        userData = data;
    }

    static constexpr u32 kTextCount = 3;

protected:
    void WaitUntilNotBusy() const;

    u32 current = 0;
    u32 total = 0;
    Array<String> messages;
    String texts[kTextCount];
    Array<ProgressData*> nested;
    std::atomic<u8> busy{0};
    std::atomic<u8> cancel{0};
    ProgressCallback onProgress = nullptr;
    ProgressWithDataCallback onProgressWithData = nullptr;
    void* userData = nullptr;
};

} // namespace Corvane::EngineCore
