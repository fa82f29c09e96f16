/*
 * Converts voice streams on a worker thread, decoding received ones and encoding sent ones, and
 * mixes playable mono voices into one stereo output for the sound device. AddStream opens the
 * codec and puts a playing stream into the mix or gives it a device stream of its own; each turn
 * then converts the listed streams one after another and mixes what is due. The list mutex guards
 * the list and the mark of the stream being converted. It is released during a conversion, so
 * RemoveStream waits on that mark before it resets a stream.
 */
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"

#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Corvane::EngineCore {

SNDConverterThread::SNDConverterThread(SNDDevice* owner) : device(owner)
{
    SetName("SNDConverterThread");
    mixOutput.sampleRate = 22050;
    mixOutput.channelCount = 2;
}

SNDConverterThread::~SNDConverterThread()
{
    // The thread must end while the members it works on still exist; only then are the streams'
    // back pointers cleared.
    StopAndWaitForEnd();
    listMutex.Lock();
    for (SNDStream* stream : streams)
        stream->converter = nullptr;
    streams.RemoveAll(true, false);
    listMutex.Unlock();
}

bool SNDConverterThread::AddStream(SNDStream* stream)
{
    if (stream == nullptr)
        return false;
    if ((stream->flags & SNDStream::kReceive) != 0) {
        if (!stream->OpenDecoder())
            return false;
    } else if ((stream->flags & SNDStream::kSend) != 0) {
        if (!stream->OpenEncoder())
            return false;
    } else {
        return false;
    }
    listMutex.Lock();
    bool listed = false;
    for (SNDStream* entry : streams)
        listed = listed || entry == stream;
    if (!listed) {
        if ((stream->flags & SNDStream::kPlay) != 0) {
            // The mix runs at one rate, set by the first voice: after a mono voice at 16000 Hz,
            // another at 16000 Hz joins, while one at 8000 Hz or in stereo needs a device stream
            // of its own.
            if (stream->channels == 1 && (playingCount == 0 || stream->sampleRate == mixOutput.sampleRate)) {
                mixOutput.mutex.Lock();
                mixOutput.sampleRate = stream->sampleRate;
                if (playingCount == 0) {
                    mixOutput.samples.Reserve((u32(stream->sampleRate) * 2) & 0x1FFFE);
                    mixOutput.samples.SetDataSize(0);
                }
                mixOutput.mutex.Unlock();
                ++playingCount;
            } else {
                // Without the flag, Mix and the playing count pass this stream by, as the device
                // reads its output directly.
                stream->flags &= ~SNDStream::kPlay;
                stream->ownsPCMStream = device != nullptr && device->OpenPCMStream(&stream->GetOutput());
                // Decoded for nothing, it would be voice nobody hears: the stream is not listed.
                if (!stream->ownsPCMStream) {
                    listMutex.Unlock();
                    char line[128];
                    std::snprintf(line, sizeof(line),
                                  "Voice of %u channels at %u Hz cannot play on the sound device: not played",
                                  unsigned(stream->channels), unsigned(stream->sampleRate));
                    LogBudget::GameWarning(LogCategory::Sound, line);
                    stream->Reset();
                    return false;
                }
            }
        }
        streams.Add(stream);
        stream->converter = this;
    }
    bool wasLeaving = false;
    const bool restart = ClaimRestart(wasLeaving);
    listMutex.Unlock();
    if (restart && autoStart)
        Restart(wasLeaving);
    return true;
}

void SNDConverterThread::RemoveStream(SNDStream* stream)
{
    if (stream == nullptr)
        return;
    listMutex.Lock();
    bool found = false;
    for (u32 i = 0; i < streams.GetCount(); ++i)
        if (streams[i] == stream) {
            streams.RemoveAt(i);
            found = true;
            break;
        }
    // Unlisted, the stream is not taken again; one the turn is converting is let finish.
    while (converting == stream) {
        // TurnLocked needs the list lock to clear the mark, so it is let go between checks. A call
        // from within the stream's own conversion would wait forever.
        listMutex.Unlock();
        SleepOneMillisecond();
        listMutex.Lock();
    }
    if (found) {
        stream->converter = nullptr;
        if ((stream->flags & SNDStream::kPlay) != 0)
            --playingCount;
    }
    listMutex.Unlock();
    if (!found)
        return;
    // The sound device reads the stream's output record: it lets go before the stream can die.
    if (stream->ownsPCMStream) {
        if (device != nullptr)
            device->ClosePCMStream(&stream->GetOutput());
        stream->ownsPCMStream = false;
    }
    stream->Reset();
}

bool SNDConverterThread::IsListed(SNDStream* stream)
{
    return IsListedIn(streams, stream);
}

u32 SNDConverterThread::Run()
{
    if (device != nullptr)
        device->OpenPCMStream(&mixOutput);
    const u32 result = ListWorkerThread::Run();
    if (device != nullptr)
        device->ClosePCMStream(&mixOutput);
    return result;
}

void SNDConverterThread::Turn(f32 elapsed)
{
    listMutex.Lock();
    TurnLocked(elapsed);
    listMutex.Unlock();
}

bool SNDConverterThread::TurnLocked(f32 elapsed)
{
    const bool empty = streams.IsEmpty();
    // Each stream is converted with the list let go (under the stream's own locks), so that the
    // main thread adding or removing a stream waits for one conversion at most.
    for (u32 i = 0; i < streams.GetCount();) {
        SNDStream* stream = streams[i];
        stream->time += elapsed;
        converting = stream;
        listMutex.Unlock();
        if ((stream->flags & SNDStream::kReceive) != 0)
            stream->Decode();
        else if ((stream->flags & SNDStream::kSend) != 0)
            stream->Encode();
        listMutex.Lock();
        converting = nullptr;
        // Removals meanwhile moved the streams after them down: go on after this one, or, when it
        // was removed, from its place (a stream skipped decodes what is due at the next turn).
        u32 at = 0;
        // With A, B, C listed and B converting at index 1, removing A puts B at 0 and the next
        // index is 1, which is C; removing B leaves the index at 1, again C.
        while (at < streams.GetCount() && streams[at] != stream)
            ++at;
        i = at < streams.GetCount() ? at + 1 : i;
    }
    if (playingCount != 0) {
        // The clock stands still while no voice is in the mix, so such a pause does not count as
        // lateness.
        clock += elapsed;
        Mix();
    }
    return !empty;
}

void SNDConverterThread::Mix()
{
    const f32 rate = static_cast<f32>(mixOutput.sampleRate);
    // Negative while the sound mixed last should still be playing, and then there is nothing to
    // do; a positive drift brings the next mix forward.
    const f32 dueSeconds = clock - dueTime + drift;
    const f32 dueSamples = dueSeconds * rate;
    if (dueSamples < 0.0f)
        return;
    const i64 due = dueSamples < 1.0e9f ? static_cast<i64>(dueSamples) : 1000000000;
    const i64 dueBytes = due * 2;
    u32 smallest = 0;
    for (SNDStream* stream : streams) {
        stream->mixFlag = 0;
        if ((stream->flags & SNDStream::kPlay) == 0)
            continue;
        stream->LockOutput();
        const u32 length = stream->GetOutput().samples.GetLength();
        const bool audible = stream->leftVolume.load(std::memory_order_relaxed) > 0 ||
                             stream->rightVolume.load(std::memory_order_relaxed) > 0;
        // The audible voice with the least unread output sets the length for all, so no mixed
        // voice is read past its end. One with a peak of 256 or less counts here but is left out
        // of the sum.
        if (length > 0 && audible && length > stream->outputPosition) {
            const u32 amount = length - stream->outputPosition;
            if (smallest == 0 || amount < smallest)
                smallest = amount;
            stream->mixFlag = stream->peak > 256 ? 1 : 0;
        }
        stream->UnlockOutput();
    }
    if (smallest > 0) {
        // Too little to cover the time already lost: 0.1 s late at 22050 Hz is about 4410 bytes,
        // so 4000 stay unread and timing starts anew from now.
        if (static_cast<i64>(smallest) < dueBytes) {
            drift = 0.0f;
            dueTime = clock;
            return;
        }
        mixOutput.mutex.Lock();
        Buffer& mix = mixOutput.samples;
        const u32 frames = smallest / 2;
        // The device takes the mix at each refill; what it does not take (no output to play on)
        // is kept for at most a second, the oldest going first, half a second at a time.
        const u32 mixCap = u32(mixOutput.sampleRate) * 4;
        if (mix.GetLength() + u64(frames) * 4 > mixCap) {
            const u64 over = mix.GetLength() + u64(frames) * 4 - mixCap;
            // At 22050 Hz the cap is 88200 bytes; with the mix full, 4096 bytes too many drop
            // 44100. Clearing the low two bits keeps left and right samples paired.
            const u32 drop = static_cast<u32>(std::min<u64>(std::max<u64>(over, mixCap / 2), mix.GetLength())) & ~3u;
            mix.RemoveFromStart(drop);
        }
        const u32 old = mix.GetLength();
        if (mix.MakeRoom(frames * 4)) {
            const f32 sinceDue = clock - dueTime;
            // A gap of more than twice the last one adds its excess to the drift: with no drift
            // yet, 0.05 s after 0.01 s adds 0.04 s.
            if (lastInterval > 0.0f && sinceDue + drift > 2.0f * lastInterval)
                drift += sinceDue - lastInterval;
            lastInterval = sinceDue;
            // `smallest` counts mono bytes, two to a sample: 8820 of them at 22050 Hz put the next
            // due time 0.2 s ahead.
            dueTime = clock + static_cast<f32>(smallest) / (2.0f * rate);
            i16* out = reinterpret_cast<i16*>(mix.GetData() + (old & ~1u));
            bool first = true;
            for (SNDStream* stream : streams) {
                if (stream->mixFlag == 0)
                    continue;
                stream->LockOutput();
                const u8* bytes = stream->GetOutput().samples.GetData() + (stream->outputPosition & ~1u);
                const i32 leftVolume = stream->leftVolume.load(std::memory_order_relaxed);
                const i32 rightVolume = stream->rightVolume.load(std::memory_order_relaxed);
                for (u32 k = 0; k < frames; ++k) {
                    i16 s;
                    std::memcpy(&s, bytes + k * 2, 2);
                    // 65536 is full volume, so a sample of 1000 at 32768 gives 500. Taking full
                    // volume and above separately keeps the product within 32 bits.
                    const i32 left = leftVolume >= 65536 ? s : (s * leftVolume) >> 16;
                    const i32 right = rightVolume >= 65536 ? s : (s * rightVolume) >> 16;
                    i16* frame = out + k * 2;
                    if (first) {
                        frame[0] = static_cast<i16>(left);
                        frame[1] = static_cast<i16>(right);
                    } else if (s != 0) {
                        const i32 m0 = frame[0];
                        const i32 m1 = frame[1];
                        frame[0] = static_cast<i16>(m0 + left - ((m0 * left) >> 16));
                        frame[1] = static_cast<i16>(m1 + right - ((m1 * right) >> 16));
                    }
                }
                stream->UnlockOutput();
                first = false;
            }
            for (SNDStream* stream : streams) {
                if ((stream->flags & SNDStream::kPlay) == 0)
                    continue;
                stream->LockOutput();
                // Playing streams move on by the same amount whether mixed or not, so a muted or
                // very quiet voice stays in step with the others.
                stream->ConsumeOutput(stream->outputPosition + smallest);
                stream->UnlockOutput();
            }
            mix.SetDataSize((old & ~1u) + frames * 4);
        }
        mixOutput.mutex.Unlock();
        return;
    }
    // No audible voice has unread output here. Once more than 0.2 s has passed, started streams
    // are moved on by the time lost, so a muted voice keeps pace with the clock instead of
    // resuming with old sound.
    if (clock - dueTime + drift > 0.2f) {
        for (SNDStream* stream : streams) {
            if ((stream->flags & SNDStream::kPlay) == 0 || stream->started == 0)
                continue;
            stream->LockOutput();
            stream->ConsumeOutput(static_cast<u32>(stream->outputPosition + dueBytes));
            stream->UnlockOutput();
        }
        dueTime = clock;
    }
}

} // namespace Corvane::EngineCore
