#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Sound/SNDPCMStream.h"

#include <atomic>

namespace Corvane::EngineCore {

class SNDConverterThread;

// One direction of a voice conversation: microphone PCM in and encoded voice out (send), or
// encoded voice in and 16-bit PCM out (receive). The converter thread converts it every turn;
// producers append to the input between Lock and Unlock, consumers read the output between
// LockOutput and UnlockOutput.
class SNDStream {
public:
    static constexpr u32 kSend = 0x01;
    static constexpr u32 kReceive = 0x02;
    static constexpr u32 kPlay = 0x04;

    enum Kind : u32 { kKindNone = 0, kKindVoice = 1, kKindCopy = 2, kKindRaw = 3 };

    SNDStream();
    ~SNDStream();
    SNDStream(const SNDStream&) = delete;
    SNDStream& operator=(const SNDStream&) = delete;

    u32 GetFlags() const { return flags; }
    void SetFlags(u32 value) { flags = value; }
    u32 GetKind() const { return kind; }
    void SetKind(u32 value) { kind = value; }

    void SetChannelCount(u8 count);
    void SetSampleRate(u16 rate);
    void SetQuality(f32 value) { quality = value; }
    u8 GetChannelCount() const;
    u16 GetSampleRate() const;
    // The network sets the volumes while the converter thread mixes with them.
    void SetVolumes(i32 left, i32 right)
    {
        leftVolume.store(left, std::memory_order_relaxed);
        rightVolume.store(right, std::memory_order_relaxed);
    }

    void Lock() { inputMutex.Lock(); }
    void Unlock() { inputMutex.Unlock(); }
    Buffer& GetInput() { return input; }
    void LockOutput() { output.mutex.Lock(); }
    void UnlockOutput() { output.mutex.Unlock(); }
    SNDPCMStream& GetOutput() { return output; }

    void ConsumeOutput(u32 position);
    void CompactInput();
    bool OpenDecoder();
    bool OpenEncoder();
    bool Decode();
    bool Encode();
    bool Copy();
    void Reset();

    // Bookkeeping of the converter thread that lists the stream.
    SNDConverterThread* converter = nullptr;
    bool ownsPCMStream = false;

    // A receive stream's decoded output: its storage, taken whole when the decoder opens, is what
    // the stream holds of the game budget; nothing past it is kept (the oldest samples go).
    u32 DecodedCap() const { return u32(sampleRate) * 2; }
    GameBudgetShare outputCharge;

    u32 flags = 0;
    u32 inputPosition = 0;
    u32 outputPosition = 0;
    i32 pendingInput = 0;
    f32 time = 0.0f;
    f32 lastDecodeTime = 0.0f;
    f32 lastInterval = 0.0f;
    f32 drift = 0.0f;
    u8 channels = 0;
    u16 sampleRate = 0;
    f32 quality = 0.0f;
    u32 kind = kKindNone;
    Buffer input;
    Mutex inputMutex;
    SNDPCMStream output;
    u8 mixFlag = 0;
    u8 started = 0;
    std::atomic<i32> leftVolume{65536};
    std::atomic<i32> rightVolume{65536};
    i32 encoderGain = 65536;
    f32 noiseFloor = 0.0f;
    u16 peak = 0;
    Array<f32, MemoryCategory::Sounds> fftWork;
    i16 predictor = 0;
    u8 stepIndex = 0;
    u8 blockCounter = 0;
};

} // namespace Corvane::EngineCore
