#pragma once

#include "EngineCore/Kernel/Origin.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <atomic>

namespace Corvane::EngineCore {

class GFXTexture;

// A movie: an Ogg file with one Theora video stream and at most one Vorbis audio stream. The
// main thread opens and controls it and, every time something draws it, GetTexture uploads the
// newest converted frame; the movie player thread advances its clock and decodes; the sound
// device's movie stream takes the decoded samples.
class MOVMovie : public Resource {
public:
    enum Flags : u32 {
        kPaused = 0x01,
        kRewindPending = 0x02,
        kBuffering = 0x04,
        kOpenDeferred = 0x10,
        kTransparentColor = 0x20,
        kPlayOnFirstUse = 0x40,
    };
    enum Kind : u32 { kKindNone = 0, kKindOggTheora = 1 };

    // The largest frame side a file may declare; bigger frames fail the open, as do frames whose
    // texture (the next powers of two) passes the device's largest texture side.
    static constexpr u32 kDefaultMaxFrameSize = 4096;
    // What the decoder keeps for a frame of the stream's coded size: its three reference frames
    // and its post-processing frame (the planes with their borders of 16 pixels), and for every
    // 8 × 8 block its token store (129 bytes) with the indices and modes it keeps beside it.
    static constexpr u32 kDecoderFrames = 4;
    static constexpr u32 kDecoderBorder = 16;
    static constexpr u32 kDecoderBytesPerBlock = 170;
    // Chroma planes halved across (420, 422) and down (420): `chroma` is the stream's pixel
    // format code (0 4:2:0, 2 4:2:2, 3 4:4:4).
    static u64 GetDecoderBytes(u32 width, u32 height, u32 chroma);
    // What the movie holds of the game's budget: the decoder, the frame buffer, and until the
    // texture counts itself, the texture's bytes.
    u64 GetBudgetBytes() const { return budgetShare.GetBytes(); }
    static void SetMaxFrameSize(u32 size);
    static u32 GetMaxFrameSize();

    static Resource* Create();

    MOVMovie();
    ~MOVMovie() override;
    void Release() override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    // A movie file by its name (`file://` or under the data folder); a game's name must lie
    // inside the player's folders.
    bool Open(Origin origin, const String& path);

    bool Play();
    void Pause();
    void Stop();
    GFXTexture* GetTexture();
    void SetTransparentColor(u32 key);
    void ClearTransparentColor();
    f32 GetPlaybackCursor();
    f32 GetPlaybackProgress();
    f32 GetBufferingProgress();
    void SetPlaybackProgress(f32 progress);

    // The player thread's turn.
    bool TryLockDecode() { return decodeMutex.TryLock(); }
    void UnlockDecode() { decodeMutex.Unlock(); }
    bool DecodeVideo();
    bool DecodeAudio();
    bool ConvertFrame();

    // The sound device's movie stream.
    void LockAudio() { audioMutex.Lock(); }
    void UnlockAudio() { audioMutex.Unlock(); }
    bool IsAudioReady();
    void ClearAudio();
    u32 GetAudioChannelCount();
    u32 GetAudioSampleRate();
    Array<i16, MemoryCategory::Movies>& GetAudioSamples() { return audioSamples; }
    bool HasAudioTrack() const;

    u32 GetFlags() const { return flags.load(std::memory_order_acquire); }
    bool HasFlag(u32 flag) const { return (GetFlags() & flag) != 0; }
    void SetFlag(u32 flag) { flags.fetch_or(flag, std::memory_order_acq_rel); }
    void ClearFlag(u32 flag) { flags.fetch_and(~flag, std::memory_order_acq_rel); }

    f32 GetClock() const { return clock.load(std::memory_order_relaxed); }
    void AdvanceClock(f32 seconds) { clock.store(GetClock() + seconds, std::memory_order_relaxed); }
    f32 GetFrameRate() const { return frameRate.load(std::memory_order_acquire); }
    f32 GetFrameDuration() const { return frameDuration; }
    f32 GetAudioLead() const { return audioLead; }
    u32 GetSkipCount() const { return skipCount; }
    u16 GetFrameWidth() const { return frameWidth; }
    u16 GetFrameHeight() const { return frameHeight; }
    u16 GetTextureWidth() const { return textureWidth; }
    u16 GetTextureHeight() const { return textureHeight; }
    u32 GetKind() const { return kind; }
    u32 GetTransparentKey() const { return transparentKey.load(std::memory_order_relaxed); }
    // The converted frame (texture width × height × bytes per pixel), null while closed.
    const u8* GetFrameBuffer() const { return frameBuffer; }
    u32 GetBytesPerPixel() const { return bytesPerPixel; }
    bool IsFrameReady() const { return frameReady.load(std::memory_order_acquire); }
    f64 GetVideoTime() const;
    f64 GetAudioTime() const;
    void SetAudioTime(f64 seconds);

    // The Ogg decoder behind kind 1, with its libraries' records.
    struct OggState;

    // Used by the player thread while buffering (see MOVPlayerThread).
    bool IsStreamed();

    // The pixel format the frame buffer follows (a texture format code); 3 (RGBA) without a texture.
    u8 GetPixelFormat() const { return pixelFormat; }
    // Red, green, blue and alpha byte offsets for a texture format code.
    static void GetByteOrder(u8 format, u32& red, u32& green, u32& blue, u32& alpha);

private:
    friend struct OggState;

    // Takes what a frame of that coded size makes the movie hold from the game's budget, before
    // the decoder, the frame buffer or the texture is made; false (one line said) when it does not
    // fit, or its texture passes the device's largest.
    bool TakeFrameBudget(u32 width, u32 height, u32 chroma);
    bool CreateFrameTexture();
    void ClearFrame();
    // Clears the frame buffer to opaque black.
    void FillCleared();
    bool UploadFrame();
    void Rewind();
    void FreeFrame();
    void TearDown();

    bool OpenOgg(const String* path);
    void CloseOgg();
    void DestroyOgg();
    bool DecodeOggVideo();
    bool DecodeOggAudio();
    bool ConvertOggFrame();
    f32 GetOggPlaybackProgress();
    f32 GetOggBufferingProgress();
    void SeekOgg(f32 progress);

    std::atomic<u32> flags{kPaused | kPlayOnFirstUse};
    std::atomic<f32> clock{0.0f};
    std::atomic<f32> frameRate{0.0f};
    f32 frameDuration = 0.0f;
    f32 lastUploadTime = 0.0f;
    f32 audioLead = 0.0f;
    u32 skipCount = 0;
    u16 frameWidth = 0;
    u16 frameHeight = 0;
    u16 textureWidth = 0;
    u16 textureHeight = 0;
    GFXTexture* frameTexture = nullptr;
    u8* frameBuffer = nullptr;
    u32 frameBufferSize = 0;
    u32 bytesPerPixel = 4;
    u8 pixelFormat = 3;
    std::atomic<bool> frameDecoded{false};
    // Hands the frame buffer between the player thread (writes it while clear, then sets it)
    // and GetTexture (reads it while set, then clears it).
    std::atomic<bool> frameReady{false};
    std::atomic<u32> transparentKey{0};
    u32 kind = kKindNone;
    // Set when the last open was refused for its frame with a line of its own.
    bool refused = false;
    u64 decoderBytes = 0;
    GameBudgetShare budgetShare;
    Array<i16, MemoryCategory::Movies> audioSamples;
    Mutex audioMutex;
    Mutex decodeMutex;
    OggState* ogg = nullptr;
    String path;
    File file;
};

} // namespace Corvane::EngineCore
