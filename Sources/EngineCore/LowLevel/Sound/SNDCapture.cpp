/*
 * Records 16-bit sound on a thread of its own and passes it to the main thread through two
 * buffers. Enable opens a source, reserves the buffers and then starts the queue; the thread polls
 * the source and appends each filled block to the captured buffer under a mutex. GetData moves
 * those bytes into the collected buffer, which the thread does not touch, so the caller reads them
 * without a lock. Stopping takes down the queue before the source it reads from.
 */
#include "EngineCore/LowLevel/Sound/SNDCapture.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Sound/SNDAudioSession.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <time.h>

namespace Corvane::EngineCore {

namespace {

void SleepMilliseconds(u32 milliseconds)
{
    // The nanosecond field has to stay below one second: 1500 ms becomes 1 s and 500,000,000 ns.
    timespec delay{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&delay, nullptr);
}

// The platform's default capture device, polled for whole buffers.
class OpenALSource : public SNDCaptureSource {
public:
    bool Open(u32 rate) override
    {
        // The last argument counts sample frames, not bytes, so passing the rate asks for one
        // second of room.
        device = alcCaptureOpenDevice(nullptr, rate, AL_FORMAT_MONO16, static_cast<ALCsizei>(rate));
        if (device == nullptr)
            return false;
        alcCaptureStart(device);
        return true;
    }
    u32 Fill(u8* buffer, u32 size) override
    {
        if (device == nullptr)
            return 0;
        ALCint available = 0;
        alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available);
        const ALCint wanted = static_cast<ALCint>(size / 2);
        // Only whole buffers are handed out: 4096 bytes need 2048 samples, about 93 ms at 22050
        // Hz, and until then the 0 makes the queue's thread sleep and ask again.
        if (available < wanted)
            return 0;
        alcCaptureSamples(device, buffer, wanted);
        return static_cast<u32>(wanted) * 2;
    }
    void Close() override
    {
        if (device != nullptr) {
            alcCaptureStop(device);
            alcCaptureCloseDevice(device);
            device = nullptr;
        }
    }

private:
    ALCdevice* device = nullptr;
};

class CaptureQueue : public Thread {
public:
    explicit CaptureQueue(SNDCaptureSource* input) : source(input) { SetName("SNDCaptureQueue"); }
    ~CaptureQueue() override
    {
        // The thread is stopped first, since Run writes into the buffers freed below.
        StopAndWait(kDestructorStopTimeoutMilliseconds);
        for (u8*& buffer : buffers)
            if (buffer != nullptr) {
                Memory::Free(buffer, SNDCapture::kBufferSize);
                buffer = nullptr;
            }
    }
    // A failed allocation leaves its slot null, which Run passes over, so recording can go on with
    // fewer buffers.
    u32 AllocateBuffers()
    {
        u32 count = 0;
        for (u32 i = 0; i < SNDCapture::kBufferCount; ++i) {
            buffers[i] = static_cast<u8*>(CORVANE_ALLOC(SNDCapture::kBufferSize, MemoryCategory::Sounds));
            if (buffers[i] == nullptr)
                LogBudget::GameWarning(LogCategory::None, "Could not allocate a recording audio queue buffer");
            else
                ++count;
        }
        return count;
    }

protected:
    u32 Run() override
    {
        u32 next = 0;
        while (!IsStopRequested()) {
            u8* buffer = buffers[next];
            next = (next + 1) % SNDCapture::kBufferCount;
            if (buffer == nullptr)
                continue;
            const u32 filled = source->Fill(buffer, SNDCapture::kBufferSize);
            if (filled > 0)
                SNDCapture::OnInputBuffer(buffer, filled);
            else
                SleepMilliseconds(5);
            PauseIfRequested();
        }
        return 0;
    }

private:
    SNDCaptureSource* source;
    u8* buffers[SNDCapture::kBufferCount] = {};
};

// `captured` is shared by the queue's thread and the main thread and needs the mutex; `collected`
// belongs to the main thread.
struct CaptureState {
    Mutex mutex;
    Buffer captured;   // appended by the queue's thread
    Buffer collected;  // handed to the main thread
    CaptureQueue* queue = nullptr;
    SNDCaptureSource* source = nullptr;
    SNDCapture::SourceFactory factory = nullptr;
    void* factoryData = nullptr;
};

CaptureState& State()
{
    static CaptureState state;
    return state;
}

// Copes with a null queue or source, as Enable also calls it before a start and after a failed
// one. The queue goes before the source, because its thread calls Fill.
void StopQueue(CaptureState& state)
{
    if (state.queue != nullptr) {
        Memory::Free(state.queue, true);
        state.queue = nullptr;
    }
    if (state.source != nullptr) {
        state.source->Close();
        delete state.source;
        state.source = nullptr;
    }
    state.mutex.Lock();
    state.captured.Reallocate(0);
    state.captured.SetDataSize(0);
    state.mutex.Unlock();
    state.collected.Reallocate(0);
}

} // namespace

SNDCaptureSource* SNDCapture::CreateOpenALSource()
{
    return new OpenALSource();
}

void SNDCapture::SetSourceFactory(SourceFactory factory, void* userData)
{
    CaptureState& state = State();
    state.factory = factory;
    state.factoryData = userData;
}

bool SNDCapture::IsEnabled()
{
    return State().queue != nullptr;
}

bool SNDCapture::Enable(bool on, u32 rate)
{
    CaptureState& state = State();
    if (!on) {
        if (state.queue == nullptr)
            return false;
        StopQueue(state);
        SNDAudioSession::SetAmbientCategory();
        return true;
    }
    StopQueue(state);
    state.source = state.factory != nullptr ? state.factory(state.factoryData) : CreateOpenALSource();
    if (state.source == nullptr || !state.source->Open(rate)) {
        // The source is deleted here without a Close, as it never opened; deleting a null one does
        // nothing.
        delete state.source;
        state.source = nullptr;
        LogBudget::GameWarning(LogCategory::None, "Could not create recording audio queue input");
        return false;
    }
    state.queue = CORVANE_NEW(CaptureQueue, MemoryCategory::Sounds, state.source);
    if (state.queue == nullptr) {
        StopQueue(state);
        LogBudget::GameWarning(LogCategory::None, "Could not create recording audio queue input");
        return false;
    }
    state.queue->AllocateBuffers();
    state.mutex.Lock();
    // Room is reserved before Start because OnInputBuffer drops what exceeds the capacity. 131072
    // bytes hold 32 full buffers, nearly 3 seconds of mono at 22050 Hz.
    state.captured.Reserve(kCaptureCapacity);
    state.captured.SetDataSize(0);
    state.mutex.Unlock();
    state.collected.Reserve(kCaptureCapacity);
    if (!state.queue->Start()) {
        LogBudget::GameWarning(LogCategory::None, "Could not start recording audio queue");
        StopQueue(state);
        return false;
    }
    return true;
}

// A buffer is kept or dropped whole: after 32 full ones with no GetData between, the next 4096
// bytes are lost and the older sound stays.
void SNDCapture::OnInputBuffer(const u8* bytes, u32 size)
{
    CaptureState& state = State();
    state.mutex.Lock();
    // Never grown here: what does not fit before the next frame collects it is dropped.
    if (state.captured.GetLength() + size <= state.captured.GetCapacity())
        state.captured.AddData(size, bytes);
    state.mutex.Unlock();
}

bool SNDCapture::GetData(u32& size, const void*& data)
{
    CaptureState& state = State();
    size = 0;
    data = nullptr;
    if (state.queue == nullptr)
        return false;
    state.mutex.Lock();
    state.collected.SetDataSize(0);
    // Copying under the lock lets the thread append to `captured` again while the caller still
    // reads the collected bytes.
    state.collected.AddData(state.captured.GetLength(), state.captured.GetData());
    state.captured.SetDataSize(0);
    state.mutex.Unlock();
    size = state.collected.GetLength();
    data = state.collected.GetData();
    return size > 0;
}

void SNDCapture::ClearData()
{
    // Empties the collected bytes only; what waits in `captured` comes with the next GetData.
    State().collected.SetDataSize(0);
}

} // namespace Corvane::EngineCore
