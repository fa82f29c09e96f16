/*
 * Waits out the busy flag before clearing a progress record or marking the innermost nested one
 * cancelled, and passes position changes on to the observers.
 */
#include "EngineCore/LowLevel/Core/ProgressData.h"

#include <unistd.h>

namespace Corvane::EngineCore {

ProgressData::ProgressData()
{
    Reset();
}

ProgressData::~ProgressData()
{
    Cancel();
}

void ProgressData::WaitUntilNotBusy() const
{
    // Polls about once a millisecond; Reset and Cancel block here for as long as the flag stays
    // set.
    while (IsBusy())
        usleep(1000);
}

void ProgressData::Reset()
{
    WaitUntilNotBusy();
    cancel.store(0, std::memory_order_release);
    current = 0;
    total = 0;
    messages.RemoveAll(true, true);
    for (String& text : texts)
        text.Empty();
    nested.RemoveAll(true, false);
}

void ProgressData::Cancel()
{
    WaitUntilNotBusy();
    // With nothing nested, the record marks itself.
    ProgressData* target = nested.GetCount() > 0 ? nested[nested.GetCount() - 1] : this;
    target->cancel.store(1, std::memory_order_release);
}

void ProgressData::SetCurrent(u32 value)
{
    current = value;
    if (onProgress != nullptr)
        onProgress();
    if (onProgressWithData != nullptr)
        onProgressWithData(userData);
}

} // namespace Corvane::EngineCore
