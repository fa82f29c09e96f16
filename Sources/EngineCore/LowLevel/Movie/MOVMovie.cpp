/*
 * Carries a Theora movie from opening to teardown, with a power-of-two frame buffer and a texture
 * made from it. The player's calls decode a frame, convert it into the buffer and raise
 * frameReady; GetTexture uploads the buffer and lowers the flag again. Play, Pause and Stop only
 * change flags, and a pending rewind is carried out by the next GetTexture, which closes and
 * reopens the stream under decodeMutex. Memory is charged to the movie's budget share, and the
 * texture's part leaves that share once the texture has been made.
 */
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include "EngineCore/Kernel/GamePaths.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

std::atomic<u32> maxFrameSize{MOVMovie::kDefaultMaxFrameSize};

u16 NextPowerOfTwo(u16 value)
{
    // Counts in 32 bits so that the doubling can pass 32768 without wrapping to 0, which would
    // never end the loop. 640 gives 1024, 1024 stays as it is, 0 gives 1, and the result is capped
    // at 32768.
    u32 power = 1;
    while (power < value)
        power <<= 1;
    return static_cast<u16>(power > 0x8000 ? 0x8000 : power);
}

SNDDevice* Sound()
{
    return Kernel::GetInstance()->GetSNDDevice();
}

MOVPlayer* Player()
{
    return Kernel::GetInstance()->GetMOVPlayer();
}

GFXDevice* Device()
{
    return Kernel::GetInstance()->GetGFXDevice();
}

// The texture's bytes as it will count them (GFXTexture::Initialize): the device's copy, and the
// CPU copy where the device keeps one; four bytes a pixel, the most a frame's format takes.
u64 TextureBytes(u32 width, u32 height)
{
    const GFXDevice* device = Device();
    const bool copies = device != nullptr && device->GetCapabilities().bKeepTextureCopies;
    return u64(width) * height * 4 * (copies ? 2 : 1);
}

} // namespace

void MOVMovie::SetMaxFrameSize(u32 size)
{
    maxFrameSize.store(size, std::memory_order_relaxed);
}

u32 MOVMovie::GetMaxFrameSize()
{
    return maxFrameSize.load(std::memory_order_relaxed);
}

Resource* MOVMovie::Create()
{
    MOVMovie* movie = CORVANE_NEW(MOVMovie, MemoryCategory::Movies);
    if (movie == nullptr)
        Log::Error(LogCategory::None, "Not enough memory to allocate movie");
    return movie;
}

MOVMovie::MOVMovie() : Resource(ResourceType::Movie) {}

MOVMovie::~MOVMovie()
{
    TearDown();
    DestroyOgg();
}

void MOVMovie::TearDown()
{
    // The sound device and the player work on the stream and the frame buffer, so both are told to
    // let go before these are freed. The budget share goes back last, after the memory it stands
    // for.
    if (SNDDevice* sound = Sound(); sound != nullptr)
        sound->CloseMovieStream(this);
    if (MOVPlayer* player = Player(); player != nullptr)
        player->RemoveMovie(this);
    CloseOgg();
    FreeFrame();
    budgetShare.Give();
}

void MOVMovie::FreeFrame()
{
    if (frameBuffer != nullptr) {
        // Free is given the size of the allocation, so frameBufferSize must keep that value until
        // here. Clearing the pointer makes a second call harmless, as when the destructor follows
        // an earlier teardown.
        Memory::Free(frameBuffer, frameBufferSize);
        frameBuffer = nullptr;
        frameBufferSize = 0;
    }
    if (frameTexture != nullptr) {
        frameTexture->Release();
        frameTexture = nullptr;
    }
}

void MOVMovie::Release()
{
    ReleaseReference(this);
}

bool MOVMovie::Load()
{
    kind = kKindOggTheora;
    if (!OpenOgg(nullptr)) {
        kind = kKindNone;
        // A movie refused for its frame has said why; the factory adds no line of its own.
        if (refused)
            Resource::NoteFailureReported();
        else
            Log::WarningF(LogCategory::LoadSave, "Error while opening movie '%s'", GetName().GetBuffer());
        return false;
    }
    return CreateFrameTexture();
}

bool MOVMovie::Reload()
{
    // The old stream, buffer and texture go first, so their budget is free for the new ones. If
    // loading then fails, the movie is left without a picture.
    TearDown();
    if (!Load())
        return false;
    return OnReloaded();
}

bool MOVMovie::Save(const String&)
{
    return false;
}

bool MOVMovie::Open(Origin origin, const String& givenPath)
{
    const u32 length = givenPath.GetCharacterCount();
    const char* text = givenPath.GetBuffer();
    // The dot must be the fourth character from the end, so the shortest name that passes has four
    // characters, such as ".ogg".
    if (length < 4 || text[length - 4] != '.')
        return false;
    String full;
    if (std::strncmp(text, "file://", 7) == 0) {
        full = String(text + 7);
    } else {
        full = Kernel::GetInstance()->GetDataFolder();
        full.Append(givenPath);
    }
    char extension[4];
    // The copy is lower-cased, so "OGG" passes as well. The cast to unsigned char is needed
    // because tolower is undefined for negative values other than EOF.
    for (u32 i = 0; i < 3; ++i)
        extension[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[length - 3 + i])));
    extension[3] = '\0';
    if (std::strcmp(extension, "ogg") != 0) {
        Log::WarningF(LogCategory::LoadSave, "Error while opening movie '%s' : unsupported file extension.", text);
        return false;
    }
    // A game's file outside the player's folders, or one of the player's own, fails as a missing
    // one does, with the same line, so that a game cannot learn which files exist elsewhere.
    if (origin == Origin::Game && !GamePaths::IsGameReadable(full)) {
        Log::WarningF(LogCategory::LoadSave, "Error while opening movie '%s'", text);
        return false;
    }
    kind = kKindOggTheora;
    // Kept for later: Rewind and a deferred open reopen from this path, and take an empty one to
    // mean the movie came through Load.
    path = full;
    if (!OpenOgg(&path)) {
        kind = kKindNone;
        if (!refused)
            Log::WarningF(LogCategory::LoadSave, "Error while opening movie '%s'", text);
        return false;
    }
    return CreateFrameTexture();
}

u64 MOVMovie::GetDecoderBytes(u32 width, u32 height, u32 chroma)
{
    // These are shift counts for the chroma planes: 4:2:0 halves both directions, 4:2:2 only the
    // width, 4:4:4 neither.
    const u32 across = chroma == 3 ? 0 : 1;
    const u32 down = chroma == 0 ? 1 : 0;
    const u64 border = 2 * kDecoderBorder;
    // For 640x480 in 4:2:0, luma is 672 * 512 = 344064 bytes and the two chroma planes are 2 * 336
    // * 256 = 172032, together 516096. There are 4800 + 2400 = 7200 blocks, so the result is 4 *
    // 516096 + 170 * 7200 = 3288384 bytes.
    const u64 planes = (u64(width) + border) * (u64(height) + border) +
                       2 * ((u64(width) >> across) + (border >> across)) * ((u64(height) >> down) + (border >> down));
    const u64 blocks = (u64(width) / 8) * (u64(height) / 8) + 2 * ((u64(width) >> across) / 8) * ((u64(height) >> down) / 8);
    return kDecoderFrames * planes + kDecoderBytesPerBlock * blocks;
}

bool MOVMovie::TakeFrameBudget(u32 width, u32 height, u32 chroma)
{
    // Rounded exactly as CreateFrameTexture rounds, so the charge matches what is allocated later:
    // 640x480 is charged as 1024x512.
    const u32 sideWidth = NextPowerOfTwo(static_cast<u16>(width));
    const u32 sideHeight = NextPowerOfTwo(static_cast<u16>(height));
    const GFXDevice* device = Device();
    // Without a device the limit is 0, which turns the size check off.
    const u32 largest = device != nullptr ? device->GetMaxTextureSize() : 0;
    if (largest != 0 && (sideWidth > largest || sideHeight > largest)) {
        // Set whether or not the log budget admits the line, so Load and Open do not add their
        // general warning.
        refused = true;
        if (LogBudget::Game().Admit(96))
            Log::WarningF(LogCategory::LoadSave, "Movie frame of %ux%u needs a texture of %ux%u, larger than the device's %u",
                          width, height, sideWidth, sideHeight, largest);
        return false;
    }
    // A movie opened again (a rewind) keeps its frame buffer and texture: only the decoder is
    // made again, and the share holds its bytes already.
    decoderBytes = GetDecoderBytes(width, height, chroma);
    u64 wanted = decoderBytes;
    if (frameBuffer != nullptr)
        wanted += frameBufferSize;
    else
        wanted += u64(sideWidth) * sideHeight * 4 + TextureBytes(sideWidth, sideHeight);
    // The share only grows here; a need that already fits keeps it as it is.
    if (wanted <= budgetShare.GetBytes() || budgetShare.Resize(wanted, "Movie"))
        return true;
    refused = true;
    return false;
}

bool MOVMovie::CreateFrameTexture()
{
    // No frame size is known yet, which is not a failure: GetTexture calls this again once a
    // deferred open completes.
    if (frameWidth == 0 || frameHeight == 0)
        return true;
    textureWidth = NextPowerOfTwo(frameWidth);
    textureHeight = NextPowerOfTwo(frameHeight);
    FreeFrame();
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    const GFXDevice* device = Device();
    if (factory == nullptr || device == nullptr)
        return false;
    // The frame buffer is made in the device's RGBA layout and cleared, and the texture is made
    // from it: no blank picture of the texture's own and no first upload.
    pixelFormat = static_cast<u8>(device->GetCapabilities().iDefaultRGBAFormat);
    // The buffer holds three or four bytes a pixel; a format with any other size is handled as
    // four.
    bytesPerPixel = GFXTexture::GetBytesPerPixel(pixelFormat) == 3 ? 3 : 4;
    const u64 size = u64(textureWidth) * textureHeight * bytesPerPixel;
    frameBuffer = static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(size), MemoryCategory::Movies));
    if (frameBuffer == nullptr)
        return false;
    frameBufferSize = static_cast<u32>(size);
    FillCleared();
    GFXTexture* texture = static_cast<GFXTexture*>(factory->CreateTemporaryResource(ResourceType::Texture));
    bool created = false;
    if (texture != nullptr) {
        // The texture's bytes were taken with the movie's; they become the texture's own charges.
        {
            GameBudgetReservation reservation(budgetShare, TextureBytes(textureWidth, textureHeight));
            created = texture->CreateRGBA(textureWidth, textureHeight, 1, GFXTexture::kPlain, 0, 0, frameBuffer,
                                          frameBufferSize, GFXTexture::PackSource(pixelFormat, 1));
        }
        // Whatever became of the texture, the movie's own share now covers only the decoder and
        // the frame buffer.
        budgetShare.ShrinkTo(decoderBytes + frameBufferSize);
        // Frames are written in pixelFormat's layout, so a texture that ended up in another format
        // counts as a failure.
        created = created && texture->GetFormat() == pixelFormat;
    }
    if (!created) {
        if (texture != nullptr)
            texture->Release();
        Memory::Free(frameBuffer, frameBufferSize);
        frameBuffer = nullptr;
        frameBufferSize = 0;
        return false;
    }
    frameTexture = texture;
    // The movie is announced to the player and the sound device last, when its buffer and texture
    // are in place for their use.
    if (MOVPlayer* player = Player(); player != nullptr)
        player->AddMovie(this);
    if (SNDDevice* sound = Sound(); sound != nullptr)
        sound->OpenMovieStream(this);
    return true;
}

void MOVMovie::FillCleared()
{
    std::memset(frameBuffer, 0, frameBufferSize);
    if (bytesPerPixel == 4) {
        u32 red, green, blue, alpha;
        GetByteOrder(pixelFormat, red, green, blue, alpha);
        // Zeroing gave transparent black; this makes it opaque. With alpha at offset 3 it writes
        // bytes 3, 7, 11 and so on.
        for (u32 i = alpha; i < frameBufferSize; i += 4)
            frameBuffer[i] = 255;
    }
}

void MOVMovie::ClearFrame()
{
    if (frameBuffer == nullptr || frameTexture == nullptr)
        return;
    FillCleared();
    if (kind == kKindOggTheora)
        UploadFrame();
}

bool MOVMovie::UploadFrame()
{
    if (frameTexture == nullptr || frameBuffer == nullptr)
        return false;
    return frameTexture->UpdatePixels(frameBuffer, 0, 0, textureWidth, textureHeight, 1);
}

bool MOVMovie::Play()
{
    // A pending rewind is left set, so Play after Stop starts again from the beginning at the next
    // GetTexture.
    ClearFlag(kPaused | kPlayOnFirstUse);
    return true;
}

void MOVMovie::Pause()
{
    SetFlag(kPaused);
    // Without this, the first GetTexture would clear the pause and start the movie anyway.
    ClearFlag(kPlayOnFirstUse);
}

void MOVMovie::Stop()
{
    // The reopening itself waits for GetTexture, so Stop returns at once.
    SetFlag(kPaused | kRewindPending);
    ClearFlag(kPlayOnFirstUse);
}

GFXTexture* MOVMovie::GetTexture()
{
    bool rewound = false;
    if (HasFlag(kRewindPending)) {
        Rewind();
        rewound = true;
    }
    if (!rewound) {
        if (HasFlag(kPlayOnFirstUse))
            ClearFlag(kPaused | kPlayOnFirstUse);
        // A paused movie puts off its deferred open. The open may succeed with the flag still set,
        // and then the texture waits for a later call.
        if (HasFlag(kOpenDeferred) && !HasFlag(kPaused)) {
            const bool opened = path.IsEmpty() ? OpenOgg(nullptr) : OpenOgg(&path);
            if (opened && !HasFlag(kOpenDeferred))
                CreateFrameTexture();
        }
    }
    const f32 now = GetClock();
    // While paused or buffering, a ready frame is uploaded at once, as the pacing test could hold
    // it back for as long as the clock stands still. Otherwise frames are paced: with a duration
    // of 0.04 and the last upload at 1.00, a frame ready at 1.02 waits until the clock reaches
    // 1.04.
    if (HasFlag(kPaused) || HasFlag(kBuffering)) {
        if (frameReady.load(std::memory_order_acquire)) {
            if (kind == kKindOggTheora)
                UploadFrame();
            // Lowered only after the upload, because the player may write the next frame into the
            // buffer as soon as it sees the flag clear.
            frameReady.store(false, std::memory_order_release);
            lastUploadTime = now;
        }
    } else if (frameReady.load(std::memory_order_acquire) && now - lastUploadTime >= frameDuration) {
        if (kind == kKindOggTheora)
            UploadFrame();
        frameReady.store(false, std::memory_order_release);
        lastUploadTime = now;
    }
    return frameTexture;
}

void MOVMovie::Rewind()
{
    // A stream that has not been opened yet is already at its start.
    if (HasFlag(kOpenDeferred)) {
        ClearFlag(kRewindPending);
        return;
    }
    // Held across the whole reopening, so the player, which has to take this lock for its turn,
    // cannot decode from a stream being closed.
    decodeMutex.Lock();
    clock.store(0.0f, std::memory_order_relaxed);
    frameRate.store(0.0f, std::memory_order_release);
    frameDuration = 0.0f;
    lastUploadTime = 0.0f;
    audioLead = 0.0f;
    skipCount = 0;
    frameDecoded.store(false, std::memory_order_release);
    frameReady.store(false, std::memory_order_release);
    if (kind == kKindOggTheora) {
        if (SNDDevice* sound = Sound(); sound != nullptr)
            sound->CloseMovieStream(this);
        CloseOgg();
        // The frame buffer and texture survive a rewind; only the stream is opened again.
        const bool opened = path.IsEmpty() ? OpenOgg(nullptr) : OpenOgg(&path);
        if (opened) {
            // A stopped movie shows black, while one set playing again keeps its last picture
            // until a new frame is uploaded.
            if (HasFlag(kPaused))
                ClearFrame();
            if (MOVPlayer* player = Player(); player != nullptr)
                player->AddMovie(this);
            if (SNDDevice* sound = Sound(); sound != nullptr)
                sound->OpenMovieStream(this);
        }
    }
    decodeMutex.Unlock();
    // Cleared even when reopening failed, so that a broken file is not tried again at each draw.
    ClearFlag(kRewindPending);
}

void MOVMovie::SetTransparentColor(u32 key)
{
    // The key is stored before the flag, so a thread that sees the flag also sees this key.
    transparentKey.store(key, std::memory_order_relaxed);
    SetFlag(kTransparentColor);
}

void MOVMovie::ClearTransparentColor()
{
    // Frames already converted may hold transparent pixels, so alpha is set back to 255 below.
    // Three-byte formats have no alpha to restore, and the texture changes only with the next
    // upload.
    ClearFlag(kTransparentColor);
    if (frameBuffer == nullptr || bytesPerPixel != 4)
        return;
    // The player thread may be converting into the same buffer.
    decodeMutex.Lock();
    u32 red, green, blue, alpha;
    GetByteOrder(pixelFormat, red, green, blue, alpha);
    for (u32 i = alpha; i < frameBufferSize; i += 4)
        frameBuffer[i] = 255;
    decodeMutex.Unlock();
}

f32 MOVMovie::GetPlaybackProgress()
{
    return kind == kKindOggTheora ? GetOggPlaybackProgress() : 0.0f;
}

f32 MOVMovie::GetBufferingProgress()
{
    return kind == kKindOggTheora ? GetOggBufferingProgress() : 0.0f;
}

void MOVMovie::SetPlaybackProgress(f32 progress)
{
    if (kind == kKindOggTheora)
        SeekOgg(progress);
}

bool MOVMovie::DecodeVideo()
{
    const bool decoded = kind == kKindOggTheora && DecodeOggVideo();
    // Tells ConvertFrame whether there is a new picture, so a failed decode also withdraws an
    // earlier one.
    frameDecoded.store(decoded, std::memory_order_release);
    return decoded;
}

bool MOVMovie::DecodeAudio()
{
    return kind == kKindOggTheora && DecodeOggAudio();
}

bool MOVMovie::ConvertFrame()
{
    bool ready = frameReady.load(std::memory_order_acquire);
    // While the previous frame still waits for its upload, the buffer belongs to GetTexture: the
    // new picture is dropped, not converted, and the result is true for the waiting one.
    if (frameDecoded.load(std::memory_order_acquire) && !ready) {
        ready = kind == kKindOggTheora && ConvertOggFrame();
        frameReady.store(ready, std::memory_order_release);
    }
    frameDecoded.store(false, std::memory_order_release);
    return ready;
}

} // namespace Corvane::EngineCore
