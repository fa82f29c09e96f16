#include "EngineCore/LowLevel/Sound/SNDVoiceCodec.h"

#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

constexpr i32 kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr i32 kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// 2π as the single-precision value the transform is defined with.
constexpr f32 kSinglePrecisionTwoPi = 6.2831855f;

i16 ClampSample(i32 value)
{
    return static_cast<i16>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
}

void Advance(u8 code, i16& predictor, u8& index)
{
    const i32 step = kStepTable[index];
    const i32 magnitude = code & 7;
    const i32 delta = ((magnitude * step) >> 2) + (step >> 3);
    predictor = ClampSample((code & 8) != 0 ? predictor - delta : predictor + delta);
    i32 next = static_cast<i32>(index) + kIndexTable[magnitude];
    index = static_cast<u8>(next < 0 ? 0 : (next > 88 ? 88 : next));
}

// The spectral floor step over n samples (n a power of two, at least 2).
void LiftToNoiseFloor(SNDStream& stream, i16* samples, u32 n)
{
    const u32 floats = n * 2;
    if (stream.fftWork.GetCount() < floats)
        stream.fftWork.AddEmpty(floats - stream.fftWork.GetCount(), false);
    if (stream.fftWork.GetCount() < floats)
        return;
    f32* work = stream.fftWork.GetItems();
    for (u32 i = 0; i < n; ++i)
        work[i] = static_cast<f32>(samples[i]);
    for (u32 i = n; i < floats; ++i)
        work[i] = 0.0f;
    SNDVoiceCodec::FFT(work, n, 1);
    const u32 half = n / 2;
    f32 smallest = std::fabs(work[0]);
    for (u32 k = 1; k < half; ++k)
        if (std::fabs(work[2 * k]) < smallest)
            smallest = std::fabs(work[2 * k]);
    if (stream.noiseFloor <= 0.0f || stream.noiseFloor >= 16000.0f) {
        stream.noiseFloor = smallest;
        return;
    }
    stream.noiseFloor = 0.8f * stream.noiseFloor + 0.2f * smallest;
    const f32 threshold = 1.5f * stream.noiseFloor;
    for (u32 k = 0; k < half; ++k) {
        f32& real = work[2 * k];
        if (std::fabs(real) < threshold)
            real = real >= 0.0f ? threshold : -threshold;
    }
    SNDVoiceCodec::FFT(work, n, -1);
    const f32 scale = static_cast<f32>(n);
    for (u32 i = 0; i < n; ++i) {
        // Truncated toward zero; a lifted floor can push a value past the 16-bit range.
        const f32 value = std::trunc(work[i] / scale);
        samples[i] = value <= -32768.0f ? i16(-32768) : (value >= 32767.0f ? i16(32767) : static_cast<i16>(value));
    }
}

} // namespace

u8 SNDVoiceCodec::EncodeSample(i32 sample, i16& predictor, u8& index)
{
    const i32 step = kStepTable[index];
    const i32 difference = sample - predictor;
    const i32 size = difference < 0 ? -difference : difference;
    i32 magnitude = (size * 4) / step;
    if (magnitude > 7)
        magnitude = 7;
    const u8 code = static_cast<u8>(magnitude | (difference < 0 ? 8 : 0));
    Advance(code, predictor, index);
    return code;
}

i16 SNDVoiceCodec::DecodeCode(u8 code, i16& predictor, u8& index)
{
    Advance(code & 0x0F, predictor, index);
    return predictor;
}

void SNDVoiceCodec::FFT(f32* values, u32 n, i32 direction)
{
    const u32 count = n << 1;
    u32 j = 0;
    for (u32 i = 0; i < count; i += 2) {
        if (j > i) {
            f32 t = values[j];
            values[j] = values[i];
            values[i] = t;
            t = values[j + 1];
            values[j + 1] = values[i + 1];
            values[i + 1] = t;
        }
        u32 m = n;
        while (m >= 2 && j >= m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    u32 span = 2;
    while (count > span) {
        const u32 step = span << 1;
        const double theta = static_cast<double>(direction) * (static_cast<double>(kSinglePrecisionTwoPi) / span);
        double wtemp = std::sin(0.5 * theta);
        const double wpr = -2.0 * wtemp * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (u32 m = 0; m < span; m += 2) {
            for (u32 i = m; i < count; i += step) {
                const u32 k = i + span;
                const f32 tempr = static_cast<f32>(wr * values[k] - wi * values[k + 1]);
                const f32 tempi = static_cast<f32>(wr * values[k + 1] + wi * values[k]);
                values[k] = values[i] - tempr;
                values[k + 1] = values[i + 1] - tempi;
                values[i] += tempr;
                values[i + 1] += tempi;
            }
            wtemp = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
        span = step;
    }
}

bool SNDVoiceCodec::OpenEncoder(SNDStream& stream)
{
    if (stream.channels == 0 || stream.sampleRate == 0 || stream.quality == 0.0f)
        return false;
    stream.inputPosition = 0;
    stream.output.samples.Reserve(stream.sampleRate);
    stream.fftWork.Grow(stream.sampleRate);
    return true;
}

// The output's storage is one second of decoded samples at the stream's rate, taken (and charged)
// here whole: the decoder never grows it, so a peer's voice holds no more however it is sent
// and whether anything plays it.
bool SNDVoiceCodec::OpenDecoder(SNDStream& stream)
{
    if (stream.channels == 0 || stream.sampleRate == 0)
        return false;
    stream.output.mutex.Lock();
    const u32 cap = stream.DecodedCap();
    bool ready = stream.outputCharge.Resize(cap, "Received voice");
    if (ready && !stream.output.samples.Reallocate(cap)) {
        stream.outputCharge.Give();
        ready = false;
    }
    if (ready)
        stream.inputPosition = 0;
    stream.output.mutex.Unlock();
    return ready;
}

bool SNDVoiceCodec::Encode(SNDStream& stream)
{
    // Both locks for the whole turn: the producer appends to the input and the reader empties
    // the output from other threads.
    stream.inputMutex.Lock();
    stream.output.mutex.Lock();
    const bool result = EncodeLocked(stream);
    stream.output.mutex.Unlock();
    stream.inputMutex.Unlock();
    return result;
}

bool SNDVoiceCodec::EncodeLocked(SNDStream& stream)
{
    if (stream.output.samples.GetLength() != 0)
        return false;
    const u32 length = stream.input.GetLength();
    const u32 available = length > stream.inputPosition ? length - stream.inputPosition : 0;
    u32 bytes = 2;
    while (bytes < available && bytes < 0x80000000u)
        bytes <<= 1;
    if (bytes / 2 <= u32(stream.sampleRate) / 8)
        return true;
    const u32 n = bytes / 4;
    u8* samples = stream.input.GetData() + stream.inputPosition;
    // The input may sit at an odd offset; work on an aligned copy.
    Array<i16, MemoryCategory::Sounds> chunk;
    chunk.AddEmpty(n, false);
    if (chunk.GetCount() != n)
        return true;
    std::memcpy(chunk.GetItems(), samples, n * 2);
    LiftToNoiseFloor(stream, chunk.GetItems(), n);
    Buffer& out = stream.output.samples;
    out.MakeRoom(n / 2 + 1 + (n / 512 + 2) * kHeaderSize);
    u8 pending = 0;
    for (u32 i = 0; i < n; ++i) {
        stream.encoderGain = (stream.encoderGain + kTargetGain) >> 1;
        const i32 x = (static_cast<i32>(chunk[i]) * stream.encoderGain) >> 16;
        if ((i & 1) == 0) {
            if (stream.blockCounter++ == 0) {
                const u8 header[4] = {kHeaderTag, stream.stepIndex, static_cast<u8>(u16(stream.predictor) & 0xFF),
                                      static_cast<u8>(u16(stream.predictor) >> 8)};
                out.AddData(4, header);
            }
            pending = static_cast<u8>(EncodeSample(x, stream.predictor, stream.stepIndex) << 4);
            if (i + 1 == n)
                out.AddData(1, &pending);
        } else {
            pending = static_cast<u8>(pending | EncodeSample(x, stream.predictor, stream.stepIndex));
            out.AddData(1, &pending);
        }
    }
    std::memcpy(samples, chunk.GetItems(), n * 2);
    stream.inputPosition += n * 2;
    return true;
}

bool SNDVoiceCodec::Decode(SNDStream& stream)
{
    stream.inputMutex.Lock();
    stream.output.mutex.Lock();
    DecodeLocked(stream);
    stream.output.mutex.Unlock();
    stream.inputMutex.Unlock();
    return true;
}

void SNDVoiceCodec::DecodeLocked(SNDStream& stream)
{
    const u32 length = stream.input.GetLength();
    const u32 available = length > stream.inputPosition ? length - stream.inputPosition : 0;
    if (stream.pendingInput <= 0) {
        stream.pendingInput = static_cast<i32>(available);
        stream.lastDecodeTime = stream.time;
        return;
    }
    // Never ahead of the clock: the drift of late turns may hold a turn back, but a backlog must
    // not make it decode more than the time passed (it grew without bound under one).
    const f32 behind = stream.time - stream.lastDecodeTime;
    const f32 seconds = stream.drift < 0.0f ? behind + stream.drift : behind;
    const f32 due = seconds * static_cast<f32>(stream.sampleRate);
    const i32 samplesDue = due > 0.0f ? (due < 1.0e9f ? static_cast<i32>(due) : 1000000000) : 0;
    // One turn decodes at most what the output holds.
    const u32 cap = stream.output.samples.GetCapacity();
    const u32 bytesDue = std::min(static_cast<u32>(samplesDue >> 1), cap / 4);
    if (bytesDue < 1)
        return;
    if (bytesDue + static_cast<u32>(samplesDue >> 7) * kHeaderSize >= available) {
        stream.pendingInput = static_cast<i32>(available);
        stream.drift = 0.0f;
        stream.lastDecodeTime = stream.time;
        return;
    }
    Buffer& out = stream.output.samples;
    // Room for what this turn decodes (two 16-bit samples per data byte due) within the storage
    // taken at open: samples nobody took go, the oldest first, half the storage at a time so that
    // an output nobody drains costs a move every half second, not every turn.
    const u32 room = cap - out.GetLength();
    if (room < bytesDue * 4) {
        const u32 frame = u32(stream.channels) * 2;
        u32 drop = std::max(bytesDue * 4 - room, cap / 2);
        drop = std::min((drop + frame - 1) / frame * frame, out.GetLength());
        out.RemoveFromStart(drop);
        stream.outputPosition = stream.outputPosition > drop ? stream.outputPosition - drop : 0;
    }
    const u8* in = stream.input.GetData();
    const u32 end = stream.input.GetLength();
    u32 position = stream.inputPosition;
    u32 codesLeft = bytesDue * 2;
    while (codesLeft > 0 && position < end) {
        bool counted = stream.blockCounter != 0;
        if (!counted && in[position] == kHeaderTag) {
            if (codesLeft < 9 || end - position < kHeaderSize + 1)
                break;
            const u8 index = in[position + 1];
            stream.stepIndex = index > kMaxStepIndex ? kMaxStepIndex : index;
            stream.predictor = static_cast<i16>(u16(in[position + 2]) | u16(in[position + 3]) << 8);
            position += kHeaderSize;
            counted = true;
        }
        const u8 byte = in[position++];
        stream.blockCounter = counted ? static_cast<u8>(stream.blockCounter + 1) : 0;
        for (u32 half = 0; half < 2; ++half) {
            const u8 code = half == 0 ? static_cast<u8>(byte >> 4) : static_cast<u8>(byte & 0x0F);
            const i16 sample = DecodeCode(code, stream.predictor, stream.stepIndex);
            out.AddData(2, &sample);
            const u16 magnitude = sample < 0 ? static_cast<u16>(-i32(sample)) : static_cast<u16>(sample);
            if (magnitude > stream.peak)
                stream.peak = magnitude;
        }
        codesLeft -= 2;
    }
    const u32 decoded = bytesDue * 2 - codesLeft;
    stream.inputPosition = position;
    stream.started = 1;
    stream.pendingInput = end > position ? static_cast<i32>(end - position) : 0;
    const f32 interval = stream.time - stream.lastDecodeTime;
    if (stream.lastInterval > 0.0f && interval + stream.drift > 2.0f * stream.lastInterval)
        stream.drift += interval - stream.lastInterval;
    stream.lastInterval = interval;
    // The clock moves on by what was decoded, not to the present: the part of a sample (and the
    // odd sample) a turn leaves over stays due, so the output keeps up with the sample rate.
    const f32 advanced = stream.lastDecodeTime + static_cast<f32>(decoded) / static_cast<f32>(stream.sampleRate);
    stream.lastDecodeTime = advanced < stream.time ? advanced : stream.time;
}

} // namespace Corvane::EngineCore
