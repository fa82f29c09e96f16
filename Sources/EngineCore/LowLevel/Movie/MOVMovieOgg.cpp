/*
 * Plays Ogg files with Theora video and optional Vorbis audio. File bytes go in chunks to the Ogg
 * sync layer, whose pages feed one stream per track; the decoding steps take packets from these
 * streams and pull in more bytes when one runs dry. OpenOgg has to get through the headers before
 * those steps do any work, and for a streamed file it may defer and need another call.
 * DecodeOggVideo marks a frame ready, ConvertOggFrame turns it into texture pixels, and
 * DecodeOggAudio queues interleaved 16-bit samples. They share one OggState, which CloseOgg
 * resets.
 */
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

// Holds the library records and the playback position of one movie. The records own heap memory
// inside the libraries, so copying or freeing this struct does not release it.
struct MOVMovie::OggState {
    ogg_packet packet{};
    ogg_sync_state sync{};
    ogg_page page{};
    ogg_stream_state vorbisStream{};
    ogg_stream_state theoraStream{};
    theora_info theoraInfo{};
    theora_comment theoraComment{};
    theora_state theoraState{};
    vorbis_info vorbisInfo{};
    vorbis_dsp_state vorbisDsp{};
    vorbis_block vorbisBlock{};
    vorbis_comment vorbisComment{};
    // Header packets accepted for this track: 0 means there is no such track, 1 or 2 that headers
    // are still missing, 3 that packets now hold media data. A nonzero count also means the
    // matching stream record is initialised and needs clearing.
    u32 theoraHeaders = 0;
    u32 vorbisHeaders = 0;
    u32 headersStarted = 0;
    // Offset in the File's current data of the first byte not yet given to the sync layer. It goes
    // back to 0 whenever that data is cut or emptied.
    u32 readPosition = 0;
    u32 videoFrameReady = 0;
    // Drives the progress the main thread reads while the player thread decodes.
    std::atomic<i32> playedBytes{0};
    // Last known granule position of a video packet, from which cursor is computed; decoderGranule
    // is the decoder's own counterpart and gives videoTime.
    i64 packetGranule = 0;
    f64 cursor = 0.0;
    i64 decoderGranule = 0;
    f64 videoTime = 0.0;
    i32 ppMax = 0;
    i32 ppLevel = 0;
    i32 ppIncrement = 0;
    std::atomic<u32> audioReady{0};
    // Start time in seconds of the next audio block to be decoded. The value 0.0 doubles as "not
    // started" and makes DecodeOggAudio take a new start from the clock.
    f64 audioTime = 0.0;
    // Which library records are live, so that every init meets exactly one clear.
    bool syncLive = false;
    bool theoraInfoLive = false;
    bool vorbisInfoLive = false;
    bool theoraDecoderLive = false;
    bool vorbisDecoderLive = false;
};

namespace {

// Upper limit for one read, and also the amount below which NeedData treats the remaining data as
// running low.
constexpr u32 kChunkSize = 16384;

enum class Need { Stop, Continue };

} // namespace

// Chunks and pages ------------------------------------------------------------------------

namespace {

// Offers the page to both tracks without checking whose it is: ogg_stream_pagein rejects a page
// whose serial number differs from the stream's.
void OfferPage(MOVMovie::OggState& s)
{
    if (s.theoraHeaders != 0)
        ogg_stream_pagein(&s.theoraStream, &s.page);
    if (s.vorbisHeaders != 0)
        ogg_stream_pagein(&s.vorbisStream, &s.page);
}

// Hands the next bytes to the sync layer and returns how many, 0 when nothing could be read. The
// last byte always stays behind: with 20000 bytes the calls return 16384, 3615 and then 0.
// NeedData relies on this when it tests for readPosition + 1 >= length.
u32 ReadChunk(MOVMovie::OggState& s, File& file)
{
    file.GetMutex().Lock();
    const u32 length = file.GetLength();
    const u32 available = length > s.readPosition ? length - s.readPosition : 0;
    u32 chunk = 0;
    if (length > 0 && available >= 2)
        chunk = available - 1 < kChunkSize ? available - 1 : kChunkSize;
    if (chunk > 0) {
        // The sync layer owns this buffer, and the bytes count only once ogg_sync_wrote has been
        // called. The File mutex stays locked over the copy because the data pointer could
        // otherwise change under it.
        char* target = ogg_sync_buffer(&s.sync, static_cast<long>(chunk));
        if (target != nullptr) {
            std::memcpy(target, file.GetData() + s.readPosition, chunk);
            ogg_sync_wrote(&s.sync, static_cast<long>(chunk));
            s.readPosition += chunk;
        } else {
            chunk = 0;
        }
    }
    file.GetMutex().Unlock();
    return chunk;
}

void OfferChunkPages(MOVMovie::OggState& s)
{
    while (ogg_sync_pageout(&s.sync, &s.page) > 0)
        OfferPage(s);
}

// The file manager's thread changes the stream state under the File mutex.
bool IsStreamedFile(File& file)
{
    file.GetMutex().Lock();
    const bool streamed = (file.GetStreamFlags() & File::kStreamed) != 0;
    file.GetMutex().Unlock();
    return streamed;
}

u32 FileSize(File& file)
{
    file.GetMutex().Lock();
    const u32 size = file.GetSize();
    file.GetMutex().Unlock();
    return size;
}

// Drops the bytes the sync layer already has. The offset is reset under the same lock, since it
// would point too far into the shortened data: 150000 bytes read up to 100000 become 50000 bytes
// read up to 0.
void Compact(MOVMovie::OggState& s, File& file)
{
    file.GetMutex().Lock();
    file.RemoveFromStart(s.readPosition);
    s.readPosition = 0;
    file.GetMutex().Unlock();
}

} // namespace

// Opening and closing ---------------------------------------------------------------------

bool MOVMovie::OpenOgg(const String* fullPath)
{
    refused = false;
    if (ogg == nullptr) {
        ogg = CORVANE_NEW(OggState, MemoryCategory::Movies);
        if (ogg == nullptr)
            return false;
    }
    OggState& s = *ogg;
    // A retry parses the headers from the beginning, so the offset must not keep the value of an
    // earlier attempt.
    s.readPosition = 0;
    if (!file.IsOpened()) {
        bool opened = false;
        if (fullPath != nullptr && !fullPath->IsEmpty())
            opened = file.OpenForLoad(fullPath->GetBuffer(), true, "", false, 0, true);
        else
            opened = OpenFileForLoad(file);
        if (!opened && (fullPath != nullptr && !fullPath->IsEmpty()))
            return false;
        if (!opened && (fullPath == nullptr || fullPath->IsEmpty()))
            return false;
    }
    file.GetMutex().Lock();
    const bool empty = file.GetLength() == 0;
    file.GetMutex().Unlock();
    // An opened file without data is not an error here; the library records are not touched until
    // there is something to parse.
    if (empty) {
        SetFlag(kOpenDeferred);
        return true;
    }
    ClearFlag(kOpenDeferred);
    if (!s.syncLive) {
        ogg_sync_init(&s.sync);
        s.syncLive = true;
    }
    if (!s.vorbisInfoLive) {
        vorbis_info_init(&s.vorbisInfo);
        vorbis_comment_init(&s.vorbisComment);
        s.vorbisInfoLive = true;
    }
    if (!s.theoraInfoLive) {
        theora_comment_init(&s.theoraComment);
        theora_info_init(&s.theoraInfo);
        s.theoraInfoLive = true;
    }

    bool failed = false;
    // Beginning-of-stream pages.
    if (s.headersStarted == 0) {
        bool done = false;
        while (!done && ReadChunk(s, file) > 0) {
            while (ogg_sync_pageout(&s.sync, &s.page) > 0) {
                // The first page that does not begin a stream ends the search for tracks. It has
                // already left the sync layer, so it must be offered to the streams now or its
                // packets would be lost.
                if (!ogg_page_bos(&s.page)) {
                    OfferPage(s);
                    s.headersStarted = 1;
                    done = true;
                    break;
                }
                // Each beginning page gets a trial stream of its own, because its codec is known
                // only after a header decoder accepts the first packet.
                ogg_stream_state test;
                ogg_stream_init(&test, ogg_page_serialno(&s.page));
                ogg_stream_pagein(&test, &s.page);
                ogg_packet first{};
                if (ogg_stream_packetout(&test, &first) != 1) {
                    ogg_stream_clear(&test);
                    continue;
                }
                s.playedBytes += static_cast<i32>(first.bytes);
                if (s.theoraHeaders == 0 && theora_decode_header(&s.theoraInfo, &s.theoraComment, &first) >= 0) {
                    // The plain copy moves ownership of the trial stream's buffers into the state,
                    // so test must not be cleared in this branch. Clearing it would leave
                    // theoraStream with freed memory. The Vorbis branch works the same way.
                    std::memcpy(&s.theoraStream, &test, sizeof(test));
                    s.theoraHeaders = 1;
                } else if (s.vorbisHeaders == 0 &&
                           vorbis_synthesis_headerin(&s.vorbisInfo, &s.vorbisComment, &first) >= 0) {
                    std::memcpy(&s.vorbisStream, &test, sizeof(test));
                    s.vorbisHeaders = 1;
                } else {
                    // Neither decoder wants this stream, or its track is already taken; nobody
                    // keeps the record, so it is cleared here.
                    ogg_stream_clear(&test);
                }
            }
        }
    }
    // The remaining header packets.
    while (!failed && ((s.theoraHeaders >= 1 && s.theoraHeaders <= 2) || (s.vorbisHeaders >= 1 && s.vorbisHeaders <= 2))) {
        while (!failed && s.theoraHeaders >= 1 && s.theoraHeaders <= 2) {
            const int got = ogg_stream_packetout(&s.theoraStream, &s.packet);
            if (got == 0)
                break;
            if (got > 0)
                s.playedBytes += static_cast<i32>(s.packet.bytes);
            // A negative result from ogg_stream_packetout means a gap in the data. A missing
            // header cannot be made up for, so it fails like a rejected one.
            if (got < 0 || theora_decode_header(&s.theoraInfo, &s.theoraComment, &s.packet) < 0) {
                failed = true;
                break;
            }
            ++s.theoraHeaders;
        }
        while (!failed && s.vorbisHeaders >= 1 && s.vorbisHeaders <= 2) {
            const int got = ogg_stream_packetout(&s.vorbisStream, &s.packet);
            if (got == 0)
                break;
            if (got > 0)
                s.playedBytes += static_cast<i32>(s.packet.bytes);
            if (got < 0 || vorbis_synthesis_headerin(&s.vorbisInfo, &s.vorbisComment, &s.packet) < 0) {
                failed = true;
                break;
            }
            ++s.vorbisHeaders;
        }
        if (failed)
            break;
        if (!((s.theoraHeaders >= 1 && s.theoraHeaders <= 2) || (s.vorbisHeaders >= 1 && s.vorbisHeaders <= 2)))
            break;
        if (ogg_sync_pageout(&s.sync, &s.page) > 0)
            OfferPage(s);
        else if (ReadChunk(s, file) == 0)
            failed = true;
    }
    const u32 maxSize = GetMaxFrameSize();
    if (!failed && s.theoraHeaders != 0 &&
        (s.theoraInfo.width == 0 || s.theoraInfo.height == 0 || s.theoraInfo.width > maxSize ||
         s.theoraInfo.height > maxSize)) {
        // More data cannot make the frame smaller: this failure is final, never deferred.
        Log::WarningF(LogCategory::LoadSave, "Movie frame of %ux%u is larger than %u", s.theoraInfo.width,
                      s.theoraInfo.height, maxSize);
        ClearFlag(kOpenDeferred);
        CloseOgg();
        return false;
    }
    if (failed || s.theoraHeaders == 0) {
        const bool streamed = IsStreamedFile(file);
        if (streamed) {
            // The flag has to be set before CloseOgg, which leaves the file open only while it is
            // set. Data that is still arriving can then be parsed by a later call.
            SetFlag(kOpenDeferred);
            CloseOgg();
            return true;
        }
        CloseOgg();
        return false;
    }
    // Must come before theora_decode_init, so that a refused frame size never gets a decoder. With
    // the deferred flag clear, CloseOgg also closes the file.
    if (!TakeFrameBudget(s.theoraInfo.width, s.theoraInfo.height, static_cast<u32>(s.theoraInfo.pixelformat))) {
        ClearFlag(kOpenDeferred);
        CloseOgg();
        return false;
    }
    if (theora_decode_init(&s.theoraState, &s.theoraInfo) != 0) {
        CloseOgg();
        return false;
    }
    s.theoraDecoderLive = true;
    s.ppMax = 0;
    theora_control(&s.theoraState, TH_DECCTL_GET_PPLEVEL_MAX, &s.ppMax, sizeof(s.ppMax));
    // Playback starts at the highest post-processing level the decoder offers; DecodeOggVideo
    // adjusts it later.
    s.ppLevel = s.ppMax;
    theora_control(&s.theoraState, TH_DECCTL_SET_PPLEVEL, &s.ppLevel, sizeof(s.ppLevel));
    s.ppIncrement = 0;
    if (s.vorbisHeaders != 0) {
        if (vorbis_synthesis_init(&s.vorbisDsp, &s.vorbisInfo) == 0) {
            vorbis_block_init(&s.vorbisDsp, &s.vorbisBlock);
            s.vorbisDecoderLive = true;
            audioMutex.Lock();
            // One second of interleaved samples: 2 channels at 44100 Hz give 88200. The 64-bit
            // product cannot wrap, and negative header values count as 0, so that absurd sizes
            // fail the range test below and are not requested.
            const u64 room = u64(s.vorbisInfo.channels > 0 ? s.vorbisInfo.channels : 0) *
                             u64(s.vorbisInfo.rate > 0 ? s.vorbisInfo.rate : 0);
            if (room > 0 && room < (1u << 24))
                audioSamples.Grow(static_cast<u32>(room));
            audioMutex.Unlock();
        } else {
            // Audio that cannot be initialised does not stop the movie. Setting the header count
            // to 0 makes the rest of the code see a movie without sound.
            ogg_stream_clear(&s.vorbisStream);
            s.vorbisHeaders = 0;
            vorbis_comment_clear(&s.vorbisComment);
            vorbis_info_clear(&s.vorbisInfo);
            s.vorbisInfoLive = false;
        }
    } else {
        vorbis_comment_clear(&s.vorbisComment);
        vorbis_info_clear(&s.vorbisInfo);
        s.vorbisInfoLive = false;
    }
    // Pages may still wait in the sync layer behind the last header. They are sorted into the
    // streams here so that the first decoding step finds their packets.
    OfferChunkPages(s);
    const f32 rate = s.theoraInfo.fps_denominator != 0
                         ? static_cast<f32>(s.theoraInfo.fps_numerator) / static_cast<f32>(s.theoraInfo.fps_denominator)
                         : 0.0f;
    // A rate of 30000/1001 gives about 29.97 frames per second and a duration of about 0.0334 s. A
    // missing or zero rate gives a duration of 0 rather than a division by zero.
    frameDuration = std::fabs(rate) < 1e-6f ? 0.0f : 1.0f / rate;
    audioLead = frameDuration;
    frameWidth = static_cast<u16>(s.theoraInfo.width);
    frameHeight = static_cast<u16>(s.theoraInfo.height);
    // Stored after the frame size and duration, with release order, so a thread that loads the new
    // rate with acquire order also sees those values.
    frameRate.store(rate, std::memory_order_release);
    return true;
}

// Works from any half-opened state, because each library record is cleared only if its header
// count or live flag says it exists. A second call therefore clears nothing twice.
void MOVMovie::CloseOgg()
{
    audioMutex.Lock();
    audioSamples.RemoveAll(false, false);
    audioMutex.Unlock();
    if (ogg != nullptr) {
        OggState& s = *ogg;
        if (s.vorbisHeaders != 0) {
            ogg_stream_clear(&s.vorbisStream);
            s.vorbisHeaders = 0;
        }
        if (s.vorbisDecoderLive) {
            // The order matters: the block refers to the synthesis state, and that state refers to
            // vorbisInfo, so the info record is cleared last. The Theora decoder likewise goes
            // before theoraInfo.
            vorbis_block_clear(&s.vorbisBlock);
            vorbis_dsp_clear(&s.vorbisDsp);
            s.vorbisDecoderLive = false;
        }
        if (s.vorbisInfoLive) {
            vorbis_comment_clear(&s.vorbisComment);
            vorbis_info_clear(&s.vorbisInfo);
            s.vorbisInfoLive = false;
        }
        s.audioReady = 0;
        s.audioTime = 0.0;
        if (s.theoraHeaders != 0) {
            ogg_stream_clear(&s.theoraStream);
            s.theoraHeaders = 0;
        }
        if (s.theoraDecoderLive) {
            theora_clear(&s.theoraState);
            s.theoraDecoderLive = false;
        }
        if (s.theoraInfoLive) {
            theora_comment_clear(&s.theoraComment);
            theora_info_clear(&s.theoraInfo);
            s.theoraInfoLive = false;
        }
        s.videoFrameReady = 0;
        s.playedBytes = 0;
        s.packetGranule = 0;
        s.decoderGranule = 0;
        s.cursor = 0.0;
        s.videoTime = 0.0;
        if (s.syncLive) {
            ogg_sync_clear(&s.sync);
            s.syncLive = false;
        }
        s.readPosition = 0;
        s.headersStarted = 0;
    }
    // A deferred open keeps the file so that the next OpenOgg can go on using the data that
    // arrives in it.
    if (!HasFlag(kOpenDeferred))
        file.Close();
    frameRate.store(0.0f, std::memory_order_release);
}

// Gives back the state's own memory but does not clear the library records in it; CloseOgg has to
// do that first.
void MOVMovie::DestroyOgg()
{
    if (ogg != nullptr)
        Memory::Free(ogg, true);
}

// Decoding --------------------------------------------------------------------------------

namespace {

// What a decoding step does when its stream has no packet. `video` selects the video step's
// rules. Returns Stop when the step's loop must end.
Need NeedData(MOVMovie& movie, MOVMovie::OggState& s, File& file, bool video)
{
    const bool streamed = IsStreamedFile(file);
    file.GetMutex().Lock();
    const u32 length = file.GetLength();
    file.GetMutex().Unlock();
    // Empty data after some playback means the end was reached, or that a stream ran dry. A local
    // movie pauses, and its played count is raised to the file size because packet bytes alone
    // leave out the container's overhead; GetOggPlaybackProgress can then report 1.0.
    if (s.playedBytes > 0 && length == 0) {
        if (streamed) {
            movie.SetFlag(MOVMovie::kBuffering);
        } else {
            movie.Pause();
            s.playedBytes = static_cast<i32>(FileSize(file));
        }
        return Need::Stop;
    }
    // Everything but the held-back byte has been read. The data is emptied and the step ends; the
    // next call that finds no packet then sees length 0 and takes the branch above.
    if (s.readPosition + 1 >= length) {
        file.GetMutex().Lock();
        file.SetDataSize(0);
        s.readPosition = 0;
        file.GetMutex().Unlock();
        return Need::Stop;
    }
    // More than half the stream window is already used, so it is freed for new data. The video
    // step ends its turn here, while the audio step goes on to read.
    if (streamed && s.readPosition > File::kStreamWindow / 2) {
        Compact(s, file);
        if (video)
            return Need::Stop;
    }
    file.GetMutex().Lock();
    const u32 remaining = file.GetLength() > s.readPosition ? file.GetLength() - s.readPosition : 0;
    file.GetMutex().Unlock();
    // With 9000 bytes left in a local file, the audio step stops and the video step reads the
    // tail. That loses no sound, since OfferChunkPages feeds both tracks.
    if (remaining < kChunkSize) {
        if (!video)
            return Need::Stop;
        if (streamed) {
            // Low data alone is no reason to buffer; the picture must also trail the clock by more
            // than two seconds. With the clock at 12.5, a video time of 10.0 sets the flag and
            // 11.0 clears it.
            if (movie.GetClock() - s.videoTime > 2.0)
                movie.SetFlag(MOVMovie::kBuffering);
            else
                movie.ClearFlag(MOVMovie::kBuffering);
            return Need::Stop;
        }
    }
    if (ReadChunk(s, file) > 0)
        OfferChunkPages(s);
    return Need::Continue;
}

// Ogg gives a granule position only to the last packet completed on a page and -1 to the others,
// so negative values keep the previous position. The frame index counts from 0 and the added 1
// yields the end of the frame: index 29 at 30 frames per second gives 1.0 s.
void UpdateGranules(MOVMovie::OggState& s, f32 frameDuration)
{
    if (s.theoraState.granulepos >= 0)
        s.decoderGranule = s.theoraState.granulepos;
    if (s.packet.granulepos >= 0)
        s.packetGranule = s.packet.granulepos;
    s.videoTime = frameDuration * static_cast<f64>(theora_granule_frame(&s.theoraState, s.decoderGranule) + 1);
    s.cursor = frameDuration * static_cast<f64>(theora_granule_frame(&s.theoraState, s.packetGranule) + 1);
}

} // namespace

bool MOVMovie::DecodeOggVideo()
{
    if (ogg == nullptr || HasFlag(kOpenDeferred))
        return false;
    OggState& s = *ogg;
    const f32 now = GetClock();
    // The picture is already more than one frame ahead of the clock. At 25 frames per second and
    // clock 1.00, a video time of 1.08 returns here and 1.03 goes on. videoFrameReady is left
    // alone, so the last frame can still be converted.
    if (s.videoTime > static_cast<f64>(now) + frameDuration)
        return false;
    s.videoFrameReady = 0;
    if (s.theoraDecoderLive) {
        int off = 0;
        // Post-processing is off while the loop works through late frames that nobody will see; it
        // is switched on again just before a frame to be shown.
        theora_control(&s.theoraState, TH_DECCTL_SET_PPLEVEL, &off, sizeof(off));
    }
    s.ppLevel += s.ppIncrement;
    if (s.theoraHeaders != 0 && s.theoraDecoderLive) {
        u32 skipped = 1;
        while (s.videoFrameReady == 0) {
            if (ogg_stream_packetout(&s.theoraStream, &s.packet) > 0) {
                s.playedBytes += static_cast<i32>(s.packet.bytes);
                f64 lateness = 0.0;
                bool show = true;
                if (s.videoTime > 0.0) {
                    // Runs before this packet is decoded, so videoTime still refers to the
                    // previous frame's end, which is this frame's start. The very first frame has
                    // no such time; it is shown regardless and updates the times after decoding.
                    UpdateGranules(s, frameDuration);
                    // Positive when the frame is early and negative when it is late, despite the
                    // name.
                    lateness = s.videoTime - GetClock();
                    show = lateness >= 0.0;
                }
                if (!show) {
                    // A late frame is still decoded, because later frames are predicted from it.
                    theora_decode_packetin(&s.theoraState, &s.packet);
                    s.ppIncrement = s.ppLevel > 0 ? -1 : 0;
                    ++skipped;
                    continue;
                }
                theora_control(&s.theoraState, TH_DECCTL_SET_PPLEVEL, &s.ppLevel, sizeof(s.ppLevel));
                theora_decode_packetin(&s.theoraState, &s.packet);
                if (s.videoTime == 0.0)
                    UpdateGranules(s, frameDuration);
                // A quarter of a frame's duration, 0.01 s at 25 frames per second. A frame that is
                // early by more than this leaves time to spare for stronger post-processing.
                const f64 quarter = s.theoraInfo.fps_numerator != 0
                                        ? 0.25 * s.theoraInfo.fps_denominator / s.theoraInfo.fps_numerator
                                        : 0.0;
                if (lateness > quarter)
                    s.ppIncrement = s.ppLevel < s.ppMax ? 1 : 0;
                // skipped starts at 1, so two late frames before a shown one make it 3; at 25
                // frames per second that sets audioLead to 0.12 s and skipCount to 3. Following
                // frames without skips give no lead and lower skipCount to 2 and then 1, after
                // which the lead is one frame again.
                if (skipped < skipCount || static_cast<f32>(skipped) >= GetFrameRate()) {
                    audioLead = 0.0f;
                    if (skipCount > 0)
                        --skipCount;
                } else {
                    audioLead = static_cast<f32>(skipped) * frameDuration;
                    skipCount = skipped;
                }
                s.videoFrameReady = 1;
            } else if (NeedData(*this, s, file, true) == Need::Stop) {
                break;
            }
        }
    }
    if (IsStreamedFile(file) && s.readPosition > File::kStreamWindow / 2)
        Compact(s, file);
    return s.videoFrameReady != 0;
}

// Returns true whenever there is a working audio track, even if no samples were produced;
// audioReady tells whether there are any.
bool MOVMovie::DecodeOggAudio()
{
    if (ogg == nullptr || HasFlag(kOpenDeferred) || ogg->vorbisHeaders == 0 || !ogg->vorbisDecoderLive)
        return false;
    OggState& s = *ogg;
    audioMutex.Lock();
    // Queued samples must be taken before more are decoded, which keeps the queue from growing
    // without limit.
    const bool waiting = audioSamples.GetCount() != 0;
    audioMutex.Unlock();
    if (waiting) {
        s.audioReady = 1;
        return true;
    }
    if (s.audioTime == 0.0) {
        s.audioTime = GetClock() - audioLead;
        return true;
    }
    const i64 rate = s.vorbisInfo.rate;
    i64 budget = rate * static_cast<i64>(std::floor(0.5 * frameDuration));
    for (;;) {
        if (!(budget > 0 || GetClock() + audioLead >= s.audioTime))
            break;
        float** pcm = nullptr;
        const int frames = vorbis_synthesis_pcmout(&s.vorbisDsp, &pcm);
        // Decoded sound is drained before another packet is taken, and packets before more file
        // data is read, so each stage is empty when the one before it is asked.
        if (frames >= 1) {
            const bool buffering = HasFlag(kBuffering);
            // Sound that is too old is left out, yet its time still advances, so audio catches up
            // with the clock. With a lead and frame duration of 0.04 s each and the clock at 5.00,
            // a block starting at 4.95 is queued and one at 4.90 is dropped.
            if (!buffering && s.audioTime + audioLead + frameDuration >= GetClock()) {
                const int channels = s.vorbisInfo.channels;
                audioMutex.Lock();
                audioSamples.Grow(static_cast<u32>(frames * channels));
                for (int f = 0; f < frames; ++f)
                    for (int c = 0; c < channels; ++c) {
                        // Vorbis delivers one array per channel, and the inner loop interleaves
                        // them. Values beyond the range -1 to 1 are clamped, as they would not fit
                        // 16 bits; 0.25 becomes 8192.
                        const float v = pcm[c][f];
                        const i16 sample = v > 1.0f ? i16(32767)
                                           : v < -1.0f
                                               ? i16(-32767)
                                               : static_cast<i16>(std::lrint(static_cast<double>(v) * 32767.0));
                        audioSamples.Add(sample);
                    }
                audioMutex.Unlock();
            }
            // Must follow for dropped blocks too, as vorbis_synthesis_pcmout would otherwise
            // return the same frames again.
            vorbis_synthesis_read(&s.vorbisDsp, frames);
            budget -= frames;
            s.audioTime += rate > 0 ? static_cast<f64>(frames) / static_cast<f64>(rate) : 0.0;
        } else if (ogg_stream_packetout(&s.vorbisStream, &s.packet) > 0) {
            s.playedBytes += static_cast<i32>(s.packet.bytes);
            // A packet that cannot be decoded is passed over and the loop goes on with the next
            // one.
            if (vorbis_synthesis(&s.vorbisBlock, &s.packet) == 0)
                vorbis_synthesis_blockin(&s.vorbisDsp, &s.vorbisBlock);
        } else if (NeedData(*this, s, file, false) == Need::Stop) {
            break;
        }
    }
    audioMutex.Lock();
    s.audioReady = !HasFlag(kBuffering) && audioSamples.GetCount() != 0 ? 1 : 0;
    audioMutex.Unlock();
    return true;
}

// Gives the byte index of each channel within a pixel; for format 9, alpha is byte 0 and red is
// byte 3.
void MOVMovie::GetByteOrder(u8 format, u32& red, u32& green, u32& blue, u32& alpha)
{
    switch (format) {
    case 2: case 5: case 6:
        blue = 0, green = 1, red = 2, alpha = 3;
        break;
    case 9: case 10:
        alpha = 0, blue = 1, green = 2, red = 3;
        break;
    case 7: case 8:
        alpha = 0, red = 1, green = 2, blue = 3;
        break;
    default:
        red = 0, green = 1, blue = 2, alpha = 3;
        break;
    }
}

namespace {

u8 Clamp255(i32 value)
{
    return static_cast<u8>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Both bounds are inclusive and kept within 0 to 255: key 250 with tolerance 10 accepts 240 to
// 255.
bool Within(u8 value, i32 key, i32 tolerance)
{
    i32 low = key - tolerance;
    i32 high = key + tolerance;
    low = low < 0 ? 0 : (low > 255 ? 255 : low);
    high = high < 0 ? 0 : (high > 255 ? 255 : high);
    return value >= low && value <= high;
}

} // namespace

bool MOVMovie::ConvertOggFrame()
{
    if (ogg == nullptr || HasFlag(kOpenDeferred) || ogg->videoFrameReady == 0 || frameBuffer == nullptr ||
        frameTexture == nullptr || !ogg->theoraDecoderLive)
        return false;
    OggState& s = *ogg;
    yuv_buffer yuv{};
    if (theora_decode_YUVout(&s.theoraState, &yuv) != 0 || yuv.y == nullptr || yuv.u == nullptr || yuv.v == nullptr)
        return false;
    // The copied area is the smallest of frame, texture and decoded plane, so neither the source
    // planes nor the frame buffer is overrun. Width is then made even: 641 becomes 640.
    u32 width = frameWidth < textureWidth ? frameWidth : textureWidth;
    u32 height = frameHeight < textureHeight ? frameHeight : textureHeight;
    if (yuv.y_width > 0 && static_cast<u32>(yuv.y_width) < width)
        width = static_cast<u32>(yuv.y_width);
    if (yuv.y_height > 0 && static_cast<u32>(yuv.y_height) < height)
        height = static_cast<u32>(yuv.y_height);
    width &= ~1u;
    if (width / 2 == 0 || height == 0 || yuv.uv_width <= 0 || yuv.uv_height <= 0)
        return false;
    // Chroma is read at the plane sizes the decoder reports: 4:2:0, 4:2:2 and 4:4:4 alike.
    const u32 xShift = yuv.uv_width < yuv.y_width ? 1 : 0;
    const u32 yShift = yuv.uv_height < yuv.y_height ? 1 : 0;
    // Rows are spaced by the texture's width, not by the possibly smaller width being copied.
    const u32 pitch = u32(textureWidth) * bytesPerPixel;
    u32 red, green, blue, alpha;
    GetByteOrder(pixelFormat, red, green, blue, alpha);
    const bool keyed = bytesPerPixel == 4 && HasFlag(kTransparentColor);
    // Read once, so the whole frame uses the same key even if another thread changes it meanwhile.
    // The bytes from the top are red, green, blue and tolerance: 0x00FF0014 matches red and blue 0
    // to 20 and green 235 to 255.
    const u32 key = transparentKey.load(std::memory_order_relaxed);
    const i32 keyRed = static_cast<i32>(key >> 24);
    const i32 keyGreen = static_cast<i32>((key >> 16) & 0xFF);
    const i32 keyBlue = static_cast<i32>((key >> 8) & 0xFF);
    const i32 tolerance = static_cast<i32>(key & 0xFF);
    for (u32 i = 0; i < height; ++i) {
        // The picture is written upside down: output row 0 comes from the last source row used.
        const u32 sourceRow = height - 1 - i;
        const u8* luma = yuv.y + static_cast<ptrdiff_t>(sourceRow) * yuv.y_stride;
        const ptrdiff_t chromaOffset = static_cast<ptrdiff_t>(sourceRow >> yShift) * yuv.uv_stride;
        const u8* cb = yuv.u + chromaOffset;
        const u8* cr = yuv.v + chromaOffset;
        u8* out = frameBuffer + static_cast<size_t>(i) * pitch;
        for (u32 x = 0; x < width; ++x) {
            const u32 c = x >> xShift;
            const i32 u = static_cast<i32>(cb[c]) - 128;
            const i32 v = static_cast<i32>(cr[c]) - 128;
            // Fixed-point arithmetic with 16 fraction bits. A cr of 228 gives v = 100 and dR =
            // 140, so a luma of 200 adds up to 340 and is clamped to 255.
            const i32 dR = (v * 91881) >> 16;
            // The mask cuts the u term to a whole number before the sum. With u and v both 1 the
            // result is 0, where the full sum of 69354 would give 1.
            const i32 dG = (v * 46801 + static_cast<i32>(static_cast<u32>(u * 22553) & 0xFFFF0000u)) >> 16;
            const i32 dB = (u * 116129) >> 16;
            const i32 y = luma[x];
            u8* pixel = out + x * bytesPerPixel;
            pixel[red] = Clamp255(y + dR);
            pixel[green] = Clamp255(y - dG);
            pixel[blue] = Clamp255(y + dB);
            // Without a key the alpha byte is not written and keeps what the frame buffer held.
            if (keyed)
                pixel[alpha] = Within(pixel[red], keyRed, tolerance) && Within(pixel[green], keyGreen, tolerance) &&
                                       Within(pixel[blue], keyBlue, tolerance)
                                   ? 0
                                   : 255;
        }
    }
    return true;
}

// Queries ----------------------------------------------------------------------------------

f32 MOVMovie::GetOggPlaybackProgress()
{
    if (ogg == nullptr)
        return 0.0f;
    const u32 size = FileSize(file);
    if (size == 0)
        return 0.0f;
    const i32 played = ogg->playedBytes.load();
    // Only a local file can report 1.0; otherwise the result stops at 0.99, so 995 played of 1000
    // bytes also gives 0.99.
    if (played >= 0 && static_cast<u32>(played) >= size && !IsStreamedFile(file))
        return 1.0f;
    const f32 progress = static_cast<f32>(played) / static_cast<f32>(size);
    return progress > 0.99f ? 0.99f : progress;
}

f32 MOVMovie::GetOggBufferingProgress()
{
    if (ogg == nullptr)
        return 0.0f;
    file.GetMutex().Lock();
    const u32 length = file.GetLength();
    file.GetMutex().Unlock();
    if (length == 0)
        return 0.0f;
    if (!IsStreamedFile(file) || ogg->readPosition + 1 >= length)
        return 1.0f;
    const u32 capacity = File::kStreamWindow;
    // Share of the stream window that currently holds data, held below 1.0 while unread bytes
    // remain.
    const f32 progress = static_cast<f32>(length) / static_cast<f32>(capacity);
    return progress > 0.99f ? 0.99f : progress;
}

void MOVMovie::SeekOgg(f32 progress)
{
    if (ogg == nullptr)
        return;
    // The decoding turn reads the same state; a seek waits for it (the thread only try-locks).
    decodeMutex.Lock();
    if (!IsStreamedFile(file) && !path.IsEmpty()) {
        file.Close();
        file.OpenForLoad(path.GetBuffer(), true, "", false, 0, true);
    }
    file.GetMutex().Lock();
    const bool ready = (file.GetStreamFlags() & File::kStreamed) != 0 && file.GetLength() > 0;
    file.GetMutex().Unlock();
    // Only a streamed file that holds data is repositioned below; in other cases the playback
    // times and queued sound stay as they are.
    if (ready) {
        OggState& s = *ogg;
        s.audioReady = 0;
        s.audioTime = 0.0;
        audioMutex.Lock();
        audioSamples.RemoveAll(false, false);
        audioMutex.Unlock();
        s.videoFrameReady = 0;
        s.packetGranule = 0;
        s.decoderGranule = 0;
        s.cursor = 0.0;
        // Zero times make both decoding steps start afresh: the next frame is shown regardless of
        // the clock, and audio takes a new start time from it.
        s.videoTime = 0.0;
        const f32 clamped = progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
        const u32 size = FileSize(file);
        // Progress is a share of bytes, not of time: 0.25 of 1000000 bytes seeks to offset 250000.
        s.playedBytes = static_cast<i32>(static_cast<f32>(size) * clamped);
        file.GetMutex().Lock();
        // Emptying the data, resetting the offset and moving the stream happen under one lock, so
        // that a thread taking it cannot see a mix of old and new positions.
        file.SetDataSize(0);
        s.readPosition = 0;
        file.SetStreamOffset(static_cast<u32>(s.playedBytes.load()));
        file.GetMutex().Unlock();
        Play();
    }
    decodeMutex.Unlock();
}

bool MOVMovie::IsStreamed()
{
    return IsStreamedFile(file);
}

bool MOVMovie::HasAudioTrack() const
{
    return ogg != nullptr && ogg->vorbisHeaders != 0;
}

f64 MOVMovie::GetVideoTime() const
{
    return ogg != nullptr ? ogg->videoTime : 0.0;
}

f64 MOVMovie::GetAudioTime() const
{
    return ogg != nullptr ? ogg->audioTime : 0.0;
}

// Passing 0.0 makes the next DecodeOggAudio restart from the clock if no samples are queued.
void MOVMovie::SetAudioTime(f64 seconds)
{
    if (ogg != nullptr)
        ogg->audioTime = seconds;
}

bool MOVMovie::IsAudioReady()
{
    return kind == kKindOggTheora && ogg != nullptr && ogg->audioReady == 1;
}

// Emptying the queue also lets DecodeOggAudio decode again, as it returns early while samples
// wait.
void MOVMovie::ClearAudio()
{
    audioSamples.RemoveAll(false, false);
    if (ogg != nullptr)
        ogg->audioReady = 0;
}

// The header count is tested first because vorbisInfo has been cleared when there is no audio
// track.
u32 MOVMovie::GetAudioChannelCount()
{
    return kind == kKindOggTheora && ogg != nullptr && ogg->vorbisHeaders != 0 ? static_cast<u32>(ogg->vorbisInfo.channels)
                                                                                : 0;
}

u32 MOVMovie::GetAudioSampleRate()
{
    return kind == kKindOggTheora && ogg != nullptr && ogg->vorbisHeaders != 0 ? static_cast<u32>(ogg->vorbisInfo.rate) : 0;
}

// Follows the granule positions of the packets themselves, so it moves in steps when only some
// packets carry one.
f32 MOVMovie::GetPlaybackCursor()
{
    return kind == kKindOggTheora && ogg != nullptr ? static_cast<f32>(ogg->cursor) : 0.0f;
}

} // namespace Corvane::EngineCore
