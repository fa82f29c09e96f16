// Movie decoding and microphone recording beside plain loops over the same libraries.
// theora: every frame of a 640×480 movie decoded and converted by the movie (its clock driven
// here, one frame a step) against a loop calling libtheora at the same post-processing level
// and the same YUV conversion.
// recording: 60 s of captured PCM through the recording encoder against a plain libvorbisenc
// loop with the same settings.

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "MediaWriter.h"

#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/vorbisenc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace Corvane::EngineCore;
using Corvane::Tools::MediaWriter;

// Both sides run this many times and the fastest run of each is kept, so a round slowed by other
// load on the machine doesn't decide the ratio.
constexpr int kRounds = 5;
constexpr u32 kFrames = 100;

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The engine for one benchmark, shut down when it ends, while the recording GL layer the
// device draws through still lives: left to the kernel's own destructor at exit, the shutdown
// would call into a layer already destroyed.
struct Engine {
    Engine()
    {
        // The last argument 0 keeps a value already set in the environment. The call has to come
        // before the sound device's Init, because OpenAL Soft reads the variable when it picks its
        // backend; "null" needs no audio hardware.
        setenv("ALSOFT_DRIVERS", "null", 0);
        Log::Enable(0);
        Kernel* kernel = Kernel::GetInstance();
        kernel->Init(1);
        kernel->GetSNDDevice()->Init();
        kernel->GetGFXDevice()->Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0);
    }
    ~Engine() { Kernel::GetInstance()->Shutdown(); }
    // A copy's destructor would shut the one shared kernel down a second time.
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // As a member it is built before the constructor's body runs, so it is in place when the
    // graphics device is initialised, and it is destroyed only after the destructor's body.
    GLESRecorder gl;
};

// A moving gradient: every frame differs, so the decoder has real work.
const std::string& MoviePath()
{
    // The movie is encoded and written on the first call, which falls inside DecodeOurs's first
    // timed round. Keeping the best round leaves that one-time cost out of the ratio.
    static const std::string path = [] {
        MediaWriter::Movie movie;
        movie.width = 640;
        movie.height = 480;
        for (u32 i = 0; i < kFrames; ++i) {
            MediaWriter::Picture picture;
            // With i up to 99 each sum stays within a byte: 40 + 99 = 139 and 200 - 99 = 101. A
            // kFrames above 201 would make 200 - i wrap.
            picture.top = {static_cast<std::uint8_t>(40 + i), static_cast<std::uint8_t>(90 + i / 2), 200};
            picture.bottom = {static_cast<std::uint8_t>(200 - i), 60, static_cast<std::uint8_t>(100 + i)};
            movie.pictures.push_back(picture);
        }
        const std::string file = "/tmp/corvane_bench_movie_" + std::to_string(getpid()) + ".ogg";
        MediaWriter::WriteFile(file, MediaWriter::Theora(movie));
        return file;
    }();
    return path;
}

u32 DecodeOurs()
{
    MOVPlayer* player = Kernel::GetInstance()->GetMOVPlayer();
    MOVMovie* movie = player->OpenExternalMovie(Origin::Player, String(("file://" + MoviePath()).c_str()));
    if (movie == nullptr)
        return 0;
    // Paused, the player thread leaves it alone; the clock moves one frame a step, after the
    // step's frame: each frame is then decoded a frame ahead of its time. A clock landing on
    // the frame's own time lets the rounding of the summed steps call some frames late, and
    // the movie skips those.
    movie->Pause();
    u32 converted = 0;
    movie->TryLockDecode();
    // The limit of two steps a frame, 200 in total, ends the loop when the movie stops delivering
    // frames. The smaller count is then returned, and the reference is asked for just that many.
    for (u32 step = 0; step < kFrames * 2 && converted < kFrames; ++step) {
        movie->DecodeVideo();
        if (movie->ConvertFrame())
            ++converted;
        // The frame is taken as a draw takes it.
        if (movie->IsFrameReady())
            movie->GetTexture();
        movie->AdvanceClock(movie->GetFrameDuration());
    }
    movie->UnlockDecode();
    movie->Release();
    return converted;
}

u8 Clamp(int value)
{
    // Luma plus a colour difference can leave the byte range: 250 + 50 gives 300 and is held at
    // 255, and 10 - 30 is held at 0.
    return static_cast<u8>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Converts the movie's first `frames` frames.
u32 DecodeReference(u32 frames)
{
    FILE* file = std::fopen(MoviePath().c_str(), "rb");
    if (file == nullptr)
        return 0;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_stream_state stream;
    // The first stream that begins in the file is the one decoded. Pages of another stream carry a
    // different serial number, and ogg_stream_pagein rejects them.
    bool streamLive = false;
    theora_info info;
    theora_comment comment;
    theora_info_init(&info);
    theora_comment_init(&comment);
    theora_state decoder;
    bool decoderLive = false;
    // A Theora stream opens with three header packets, and the decoder can be set up only once all
    // three have been read into info.
    int headers = 0;
    u32 converted = 0;
    // A 1024×512 block of four-byte pixels, large enough for the 640×480 picture. Rows are 1024
    // pixels apart whatever the picture's width, and the fourth byte of a pixel is left unwritten.
    std::vector<u8> frame(1024 * 512 * 4);
    ogg_page page;
    ogg_packet packet;
    while (converted < frames) {
        char* buffer = ogg_sync_buffer(&sync, 16384);
        const size_t got = std::fread(buffer, 1, 16384, file);
        ogg_sync_wrote(&sync, static_cast<long>(got));
        // The end of the file ends the loop even when fewer frames than asked were converted; the
        // caller sees that in the returned count.
        if (got == 0)
            break;
        while (ogg_sync_pageout(&sync, &page) > 0) {
            if (!streamLive && ogg_page_bos(&page)) {
                ogg_stream_init(&stream, ogg_page_serialno(&page));
                streamLive = true;
            }
            if (!streamLive)
                continue;
            ogg_stream_pagein(&stream, &page);
            // The count is tested here as well as in the outer loop, since one page may hold
            // several packets and the total must stop exactly at the limit.
            while (converted < frames && ogg_stream_packetout(&stream, &packet) > 0) {
                if (headers < 3) {
                    if (theora_decode_header(&info, &comment, &packet) == 0)
                        ++headers;
                    if (headers == 3) {
                        theora_decode_init(&decoder, &info);
                        decoderLive = true;
                        // The same post-processing as the movie: the decoder's highest level.
                        int level = 0;
                        theora_control(&decoder, TH_DECCTL_GET_PPLEVEL_MAX, &level, sizeof(level));
                        theora_control(&decoder, TH_DECCTL_SET_PPLEVEL, &level, sizeof(level));
                    }
                    continue;
                }
                theora_decode_packetin(&decoder, &packet);
                yuv_buffer yuv;
                if (theora_decode_YUVout(&decoder, &yuv) != 0)
                    continue;
                // Two neighbouring pixels share one chroma sample, so an odd width is rounded
                // down: 641 becomes 640.
                const int width = yuv.y_width & ~1;
                const int height = yuv.y_height;
                for (int i = 0; i < height; ++i) {
                    // Rows are written bottom up. For a height of 480, output row 0 takes luma row
                    // 479 and chroma row 239, as chroma has half the rows.
                    const u8* luma = yuv.y + (height - 1 - i) * yuv.y_stride;
                    const u8* cb = yuv.u + ((height - 1 - i) >> 1) * yuv.uv_stride;
                    const u8* cr = yuv.v + ((height - 1 - i) >> 1) * yuv.uv_stride;
                    u8* out = frame.data() + static_cast<size_t>(i) * 1024 * 4;
                    for (int x = 0; x < width; ++x) {
                        const int u = cb[x >> 1] - 128;
                        const int v = cr[x >> 1] - 128;
                        // The factors are 16.16 fixed point: 91881 / 65536 is about 1.402. With v
                        // = 100 the product is 9188100, and the shift gives 140.
                        const int dR = (v * 91881) >> 16;
                        // Masking the low 16 bits rounds the u term down on its own before the
                        // sum. With u = v = 1 this gives (46801 + 0) >> 16 = 0, while the unmasked
                        // sum 69354 would give 1. Dropping the mask would change some green values
                        // by one.
                        const int dG = (v * 46801 + static_cast<int>(static_cast<unsigned>(u * 22553) & 0xFFFF0000u)) >> 16;
                        const int dB = (u * 116129) >> 16;
                        out[x * 4 + 0] = Clamp(luma[x] + dR);
                        out[x * 4 + 1] = Clamp(luma[x] - dG);
                        out[x * 4 + 2] = Clamp(luma[x] + dB);
                    }
                }
                ++converted;
            }
        }
    }
    // The decoder and the stream are cleared only if they were set up, as the file may end before
    // the headers are complete.
    if (decoderLive)
        theora_clear(&decoder);
    if (streamLive)
        ogg_stream_clear(&stream);
    theora_comment_clear(&comment);
    theora_info_clear(&info);
    ogg_sync_clear(&sync);
    std::fclose(file);
    return converted;
}

void TheoraDecode(benchmark::State& state)
{
    Engine engine;
    double bestOurs = 1e30, bestReference = 1e30;
    u32 ours = 0, reference = 0;
    for (auto _ : state) {
        // The two sides alternate within a round, so a slow change in the machine's speed falls on
        // both. The movie goes first because its frame count is the reference's limit.
        for (int round = 0; round < kRounds; ++round) {
            auto start = std::chrono::steady_clock::now();
            ours = DecodeOurs();
            bestOurs = std::min(bestOurs, Seconds(start));
            start = std::chrono::steady_clock::now();
            // The reference converts as many frames as the movie showed, so both do the same work.
            reference = DecodeReference(ours);
            bestReference = std::min(bestReference, Seconds(start));
        }
    }
    if (ours != reference)
        state.SkipWithError("the movie and the reference converted different frames");
    // The benchmark library may call this function more than once, and the static flag keeps the
    // ratio to a single line. A value below 1 means the movie was faster than the loop.
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("frames converted: ours %u, reference %u\n", ours, reference);
        std::printf("ratio theora_640x480_vs_libtheora_loop %.3f\n", bestOurs / bestReference);
    }
}

// 60 s of 11,025 Hz speech-like PCM (two tones).
const MediaWriter::Samples& Captured()
{
    // Built once, 661,500 samples in one channel. The first use is in EncodeOurs before its clock
    // starts, so making the tones is not timed.
    static const MediaWriter::Samples samples = [] {
        MediaWriter::Samples tone = MediaWriter::Tone(300.0, 11025 * 60, 1, 11025, 0.3);
        const MediaWriter::Samples other = MediaWriter::Tone(1700.0, 11025 * 60, 1, 11025, 0.1);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::int16_t>(tone[i] + other[i]);
        return tone;
    }();
    return samples;
}

// The captured PCM is put in place first; only the encoder is timed.
size_t EncodeOurs(double& seconds)
{
    SNDDevice* sound = Kernel::GetInstance()->GetSNDDevice();
    sound->StartRecordingAsMusic(String("bench"));
    sound->LockCaptureBuffer();
    // AddData is given bytes, and a sample is two of them: 661,500 samples make 1,323,000 bytes.
    sound->GetCaptureBuffer().AddData(static_cast<u32>(Captured().size() * 2), Captured().data());
    sound->UnlockCaptureBuffer();
    const auto start = std::chrono::steady_clock::now();
    sound->EncodeRecording();
    seconds = Seconds(start);
    // The encoded length is read before the capture buffer is cleared. The clearing keeps this
    // round's PCM from being added to by the next.
    const size_t bytes = sound->GetEncodedRecording().GetLength();
    sound->LockCaptureBuffer();
    sound->ClearCaptureBuffer();
    sound->UnlockCaptureBuffer();
    return bytes;
}

size_t EncodeReference(f32 quality, u32 rate)
{
    const MediaWriter::Samples& pcm = Captured();
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, 1, rate, quality);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "bench");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    std::string out;
    ogg_page page;
    // Flushing forces the three headers out although they don't fill a page, so the audio packets
    // begin on a page of their own, as Vorbis in Ogg requires.
    while (ogg_stream_flush(&stream, &page) != 0) {
        out.append(reinterpret_cast<const char*>(page.header), page.header_len);
        out.append(reinterpret_cast<const char*>(page.body), page.body_len);
    }
    size_t at = 0;
    bool done = false;
    while (!done) {
        // The PCM goes in as 80 blocks of 8192 samples and a last one of 6,140. The next pass
        // finds a count of 0.
        const size_t count = std::min<size_t>(8192, pcm.size() - at);
        if (count == 0) {
            // Writing zero samples tells the encoder that the input has ended, so the blocks it
            // still holds come out and the last packet is marked as the end of the stream.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            // Vorbis takes floats from -1 to 1: a sample of -32768 becomes -1.0, and 16384 becomes
            // 0.5.
            for (size_t i = 0; i < count; ++i)
                buffer[0][i] = pcm[at + i] / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            at += count;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is asked for here. The block goes through the bitrate manager, which hands
            // its packets out in the loop below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    out.append(reinterpret_cast<const char*>(page.header), page.header_len);
                    out.append(reinterpret_cast<const char*>(page.body), page.body_len);
                    done = done || ogg_page_eos(&page);
                }
            }
        }
        // After the end was signalled, the loops above have drained the encoder, so this pass is
        // the last even if no page carried the end mark.
        if (count == 0)
            done = true;
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out.size();
}

void RecordingEncode(benchmark::State& state)
{
    Engine engine;
    SNDDevice* sound = Kernel::GetInstance()->GetSNDDevice();
    double bestOurs = 1e30, bestReference = 1e30;
    size_t ours = 0, reference = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            double seconds = 0.0;
            ours = EncodeOurs(seconds);
            bestOurs = std::min(bestOurs, seconds);
            const auto start = std::chrono::steady_clock::now();
            // Quality and rate are read from the device, so the reference follows the recorder's
            // own settings if those change.
            reference = EncodeReference(sound->GetRecordingQuality(), sound->GetCaptureRate());
            bestReference = std::min(bestReference, Seconds(start));
        }
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        // The sizes are printed for comparison by eye and, unlike the frame counts above, a
        // difference is not an error.
        std::printf("encoded bytes: ours %zu, reference %zu\n", ours, reference);
        std::printf("ratio recording_encode_vs_vorbisenc %.3f\n", bestOurs / bestReference);
    }
}

} // namespace

// One iteration is enough because the function repeats the work itself. The time the library
// reports covers the whole loop, both sides together; the printed ratio is the result.
BENCHMARK(TheoraDecode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordingEncode)->Iterations(1)->Unit(benchmark::kMillisecond);
