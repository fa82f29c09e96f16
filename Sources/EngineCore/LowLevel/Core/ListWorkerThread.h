#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// A worker that takes one turn about every millisecond while its list has entries, and ends on
// the first turn that finds the list empty; the next add starts it again. The list and all that
// a turn touches are guarded by the list mutex.
class ListWorkerThread : public Thread {
public:
    ~ListWorkerThread() override;

protected:
    ListWorkerThread() = default;

    // One turn over the list, with the list mutex held; false when the list is empty.
    virtual bool TurnLocked(f32 elapsed) = 0;
    u32 Run() override;

    // With the list mutex held, after an add: whether a worker must be started (again), and
    // whether one is on its way out and must be let end first.
    bool ClaimRestart(bool& wasLeaving);
    // Without the list mutex: lets a leaving worker end, then starts a new one.
    void Restart(bool wasLeaving);
    // Asks the worker to stop and waits for it to end; a derived class calls it before its
    // members go.
    void StopAndWaitForEnd();

    template <typename Entry>
    bool IsListedIn(const Array<Entry*>& list, const Entry* entry)
    {
        listMutex.Lock();
        bool listed = false;
        for (Entry* item : list)
            listed = listed || item == entry;
        listMutex.Unlock();
        return listed;
    }

    static void SleepOneMillisecond();

    Mutex listMutex;

private:
    // Set under the list mutex by a worker that found the list empty and is leaving.
    bool leaving = false;
};

} // namespace Corvane::EngineCore
