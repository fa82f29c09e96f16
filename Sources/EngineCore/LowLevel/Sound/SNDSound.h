#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Corvane::EngineCore {

// A short sound loaded whole into one back-end sample. Ogg Vorbis sounds are decoded on a
// thread of their own first; the sample exists once FinishDecoding reports done.
class SNDSound : public Resource {
public:
    static constexpr u32 kBigFileSize = 102400;

    // The factory's creator for this resource type.
    static Resource* Create();

    SNDSound();
    ~SNDSound() override;

    void Release() override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& /*path*/) override { return false; }
    bool IsLoadingAsync() override { return IsDecoding(); }
    bool UpdateAsyncLoad() override { return FinishDecoding(); }
    void CancelAsyncLoad() override;

    bool IsDecoding() const { return decoder != nullptr; }
    bool FinishDecoding();

    u64 GetSample() const { return sample; }
    f32 GetLength() const { return length; }
    // What the sound holds of the game budget: its samples, and while it decodes the decoder's
    // copy of the stream.
    u64 GetHeldBytes() const { return budgetShare.GetBytes(); }

private:
    bool LoadImage(const u8* image, u32 size);
    bool StartDecoder(const u8* image, u32 size, u32 channels, u32 rate, u32 pcmBytes);
    // Cancels a pending decode (its samples would be thrown away) and waits for its thread.
    void CancelDecoder();

    u64 sample = 0;
    f32 length = 0.0f;
    SNDDevice::OGGDecompressor* decoder = nullptr;
    // The sample's bytes, counted against the game budget while it exists (and the decoder's
    // source while it decodes).
    GameBudgetShare budgetShare;
};

} // namespace Corvane::EngineCore
