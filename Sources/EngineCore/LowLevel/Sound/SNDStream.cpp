/*
 * Moves voice data from an input buffer to an output buffer, through SNDVoiceCodec or as a plain
 * byte copy, depending on kind. For voice, channel count and rate, plus quality when sending, must
 * be set before OpenDecoder or OpenEncoder. Conversion advances inputPosition without removing
 * input bytes; CompactInput and ConsumeOutput drop what has been used.
 */
#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDVoiceCodec.h"

namespace Corvane::EngineCore {

SNDStream::SNDStream() = default;

SNDStream::~SNDStream()
{
    // Leaving the converter also closes a sound-device PCM stream that reads our output.
    if (converter != nullptr)
        converter->RemoveStream(this);
}

void SNDStream::SetChannelCount(u8 count)
{
    channels = count;
    output.channelCount = count;
}

void SNDStream::SetSampleRate(u16 rate)
{
    sampleRate = rate;
    output.sampleRate = rate;
}

u8 SNDStream::GetChannelCount() const
{
    // Other kinds report 0 even when a count has been set.
    return kind == kKindVoice || kind == kKindCopy ? channels : 0;
}

u16 SNDStream::GetSampleRate() const
{
    return kind == kKindVoice || kind == kKindCopy ? sampleRate : 0;
}

// Takes no lock itself; Reset calls it with the output mutex held.
void SNDStream::ConsumeOutput(u32 position)
{
    Buffer& out = output.samples;
    const u32 length = out.GetLength();
    if (position < length) {
        out.RemoveFromStart(position);
        outputPosition = 0;
        return;
    }
    if (started != 0) {
        if (length == 0) {
            outputPosition = position;
        } else {
            // A position past the data carries its excess over: with 100 bytes held,
            // outputPosition 20 and position 150, 30 remains.
            const u64 beyond = u64(length) + outputPosition;
            outputPosition = position > beyond ? static_cast<u32>(position - beyond) : 0;
        }
    }
    out.SetDataSize(0);
    peak = 0;
}

void SNDStream::CompactInput()
{
    if (inputPosition == 0)
        return;
    const u32 length = input.GetLength();
    if (inputPosition < length) {
        input.RemoveFromStart(inputPosition);
        inputPosition = 0;
    } else {
        // Keeps the overshoot, so bytes that arrive later are skipped: position 12 over 10 bytes
        // leaves 2.
        inputPosition -= length;
        input.SetDataSize(0);
    }
}

bool SNDStream::OpenDecoder()
{
    if (channels != 0 && sampleRate != 0) {
        // Set before the codec opens, so a failed open still leaves the stream as voice.
        kind = kKindVoice;
        if (!SNDVoiceCodec::OpenDecoder(*this))
            return false;
        flags |= kReceive;
    } else if (kind == kKindNone) {
        return false;
    }
    output.channelCount = channels;
    output.sampleRate = sampleRate;
    return true;
}

bool SNDStream::OpenEncoder()
{
    // Zero quality skips the codec; the call then succeeds only if a kind was already set.
    if (channels != 0 && sampleRate != 0 && quality != 0.0f) {
        kind = kKindVoice;
        if (!SNDVoiceCodec::OpenEncoder(*this))
            return false;
        flags |= kSend;
    } else if (kind == kKindNone) {
        return false;
    }
    output.channelCount = channels;
    output.sampleRate = sampleRate;
    return true;
}

bool SNDStream::Decode()
{
    switch (kind) {
    case kKindVoice:
        return SNDVoiceCodec::Decode(*this);
    case kKindCopy:
        return Copy();
    default:
        return false;
    }
}

bool SNDStream::Encode()
{
    return kind == kKindVoice ? SNDVoiceCodec::Encode(*this) : false;
}

bool SNDStream::Copy()
{
    output.mutex.Lock();
    inputMutex.Lock();
    const u32 length = input.GetLength();
    if (length > inputPosition) {
        // Appends just the unread tail, so a repeated call without new input adds nothing.
        output.samples.AddData(length - inputPosition, input.GetData() + inputPosition);
        inputPosition = length;
    }
    inputMutex.Unlock();
    output.mutex.Unlock();
    return true;
}

void SNDStream::Reset()
{
    time = 0.0f;
    if (converter != nullptr)
        converter->RemoveStream(this);
    if (kind == kKindVoice || kind == kKindCopy) {
        inputMutex.Lock();
        inputPosition = 0;
        inputMutex.Unlock();
    }
    output.mutex.Lock();
    // Passing the full length takes the emptying path, which also clears the peak.
    ConsumeOutput(output.samples.GetLength());
    // A decoder's storage is charged: out of the converter it is given back.
    if (outputCharge.GetBytes() != 0) {
        // Storage goes before its charge, so the budget never shows less than is held.
        output.samples.Reallocate(0);
        outputCharge.Give();
    }
    output.mutex.Unlock();
}

} // namespace Corvane::EngineCore
