/*
 * Carries microphone audio from the back end to a finished recording or a voice stream. Update
 * calls CollectCapture, which appends each block to recordedPCM or to the diffusion stream's input
 * and then measures it for the activity level and spectrum. StopRecording closes a music recording
 * by normalising the PCM, encoding it as Ogg Vorbis and writing it to the cache. For diffusion the
 * converter thread does the conversion instead, and a reader takes the result between
 * LockCaptureBuffer and UnlockCaptureBuffer. recordedPCM is guarded by recordedPCMMutex, the
 * diffusion stream by its own locks.
 */
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Maths/FFTSampleIter.h"
#include "EngineCore/LowLevel/Core/Maths/FFTransform.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDeviceAudioBackend.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kEncodeChunk = 16384;
constexpr u32 kEncodedReserveLimit = 524288;

// An Ogg page comes as two separate memory blocks, and a valid file needs the header directly
// before its body.
void AppendPage(Buffer& out, const ogg_page& page)
{
    out.AddData(static_cast<u32>(page.header_len), page.header);
    out.AddData(static_cast<u32>(page.body_len), page.body);
}

} // namespace

// Streams ----------------------------------------------------------------------------------

bool SNDDevice::AddStream(SNDStream* stream)
{
    return converter != nullptr && converter->AddStream(stream);
}

void SNDDevice::RemoveStream(SNDStream* stream)
{
    if (converter != nullptr)
        converter->RemoveStream(stream);
}

// Capture ----------------------------------------------------------------------------------

bool SNDDevice::EnableCapture(bool on)
{
    if (!IsWorking() || currentBackend == nullptr)
        return false;
    // The recording is finished first, while captureRate still has the value it was captured with;
    // the back end receives that variable's address just below.
    if (!on && recording)
        StopRecording();
    return currentBackend->CaptureEnable(on, &captureRate);
}

void SNDDevice::SetCaptureRate(u32 rate)
{
    if (!IsWorking())
        return;
    // Rounds down to the nearest supported step: 48000 becomes 44100, 16000 becomes 11025, and
    // anything below 8000 becomes 5000.
    captureRate = rate >= 44100 ? 44100 : rate >= 22050 ? 22050 : rate >= 11025 ? 11025 : rate >= 8000 ? 8000 : 5000;
}

void SNDDevice::SetRecordingQuality(f32 quality)
{
    // The same value serves as the Vorbis quality, the diffusion stream's quality and the factor
    // for the encoder's size estimate.
    recordingQuality = quality < 0.0f ? 0.0f : (quality > 1.0f ? 1.0f : quality);
}

bool SNDDevice::EnableSpectrumAnalyzer(bool on)
{
    if (!on) {
        // A null analyzer is what the rest of the class reads as "off", so the analyser and its
        // sample iterator are freed together.
        Memory::Free(analyzer, true);
        Memory::Free(analyzerSamples, true);
        return true;
    }
    if (capabilities.captureAvailable == 0)
        return false;
    // An analyser that already exists is kept, along with the capture rate it was set up with.
    if (analyzer == nullptr) {
        analyzer = CORVANE_NEW(FFTransform, MemoryCategory::Sounds);
        analyzerSamples = CORVANE_NEW(FFTSampleIter, MemoryCategory::Sounds);
        // If one of the three steps fails, both objects go, so that a half-built analyser is never
        // seen as switched on.
        if (analyzer == nullptr || analyzerSamples == nullptr || !analyzer->Init(captureRate, 2048)) {
            Memory::Free(analyzer, true);
            Memory::Free(analyzerSamples, true);
            return false;
        }
    }
    return true;
}

// Runs inside Update with streamMutex held, so the stream and PCM locks below are taken second.
void SNDDevice::CollectCapture()
{
    u32 size = 0;
    const void* data = nullptr;
    if (currentBackend == nullptr || !currentBackend->CaptureGetData(size, data) || size == 0)
        return;
    if (recording) {
        if (diffusionStream != nullptr) {
            // The converter works on this stream from its own thread, so compacting and appending
            // happen as one step under the stream's lock.
            diffusionStream->Lock();
            diffusionStream->CompactInput();
            diffusionStream->GetInput().AddData(size, data);
            diffusionStream->Unlock();
        } else {
            recordedPCMMutex.Lock();
            recordedPCM.AddData(size, data);
            recordedPCMMutex.Unlock();
        }
    }
    // The block is measured whether or not a recording runs, and released only afterwards because
    // data may point into the back end's own buffer.
    AnalyzeCapture(data, size);
    currentBackend->CaptureClearData();
}

void SNDDevice::AnalyzeCapture(const void* samples, u32 byteCount)
{
    // Samples are 16-bit mono, so an odd last byte is ignored.
    const u32 n = byteCount / 2;
    const u8* bytes = static_cast<const u8*>(samples);
    u32 peak = 0;
    for (u32 i = 0; i < n; ++i) {
        i16 sample;
        // Copied bytewise since the block need not be aligned for 16-bit reads.
        std::memcpy(&sample, bytes + i * 2, 2);
        // Widening before the negation matters: -32768 has no positive 16-bit counterpart, but
        // gives 32768 here.
        const u32 magnitude = sample < 0 ? static_cast<u32>(-static_cast<i32>(sample)) : static_cast<u32>(sample);
        if (magnitude > peak)
            peak = magnitude;
    }
    // A peak of 16384 gives 0.5, and the largest possible peak, 32768, gives exactly 1.
    activityLevel = n == 0 ? 0.0f : static_cast<f32>(peak) * (1.0f / 32768.0f);
    // Blocks under 128 samples are too short to analyse, so the previous spectrum stays in place.
    if (analyzer == nullptr || byteCount < 256)
        return;
    // Finds the largest power of two that fits, capped at 1024: 300 samples give 256 and 1500 give
    // 1024. Samples beyond that are left out of the spectrum.
    u32 m = 1;
    while (m * 2 <= n)
        m *= 2;
    if (m > 1024)
        m = 1024;
    FFTSampleIter& iterator = *analyzerSamples;
    iterator.channel = 0;
    iterator.data = bytes;
    iterator.byteLength = m * 2;
    iterator.bytesPerSample = 2;
    iterator.interleavedStereo = 0;
    iterator.position = 0;
    if (!analyzer->Compute(iterator, true))
        return;
    const u32 bands = spectrumWidth;
    if (bands == 0)
        return;
    const u32 values = m / 2;
    const f32* output = analyzer->GetOutput();
    // Divides the values into about one group more than there are bands, as the first group is not
    // reported. With 512 values and 16 bands a group holds 512 / 17 + 1 = 31 values. That makes 16
    // full groups and 16 values left over: groups 1 to 15 fill bands 0 to 14, and the rest goes to
    // band 15.
    const u32 group = values / (bands + 1) + 1;
    f32 levels[kMaxSpectrumWidth] = {};
    f32 maximum = 0.0f;
    u32 inGroup = 0;
    u32 groupIndex = 0;
    for (u32 i = 0; i < values; ++i) {
        if (output[i] > maximum)
            maximum = static_cast<f32>(static_cast<i32>(output[i]));
        if (++inGroup == group) {
            if (groupIndex >= 1 && groupIndex - 1 < bands)
                levels[groupIndex - 1] = maximum;
            ++groupIndex;
            inGroup = 0;
            maximum = 0.0f;
        }
    }
    // Stores the last, incomplete group. If the values divided evenly, maximum is 0 here and so is
    // that band.
    if (groupIndex >= 1 && groupIndex - 1 < bands)
        levels[groupIndex - 1] = maximum;
    // Bands that no group reached are written as 0 from the cleared local array, so no level from
    // an earlier block survives.
    for (u32 i = 0; i < bands; ++i)
        spectrumLevels[i] = levels[i] / 255.0f;
}

// Recording ------------------------------------------------------------------------------

bool SNDDevice::IsValidRecordingName(const String& name)
{
    const char* text = name.GetBuffer();
    if (text == nullptr || text[0] == '\0')
        return false;
    // Two dots are refused anywhere in the name, so "a..b" fails too, while "a.b" passes.
    if (std::strcmp(text, ".") == 0 || std::strstr(text, "..") != nullptr)
        return false;
    for (const char* c = text; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\' || static_cast<unsigned char>(*c) < 0x20)
            return false;
    return true;
}

bool SNDDevice::StartRecordingAsMusic(const String& name)
{
    if (!initialized || recording || suspended)
        return false;
    // The name becomes a cache file name: one path component only.
    if (!IsValidRecordingName(name)) {
        Log::WarningF(LogCategory::Sound, "Invalid recording name '%s'", name.GetBuffer());
        return false;
    }
    // The name "take1" is stored as "take1." plus the extension for music resources; StopRecording
    // uses it as the cache file name.
    recordingName = name;
    recordingName.Append(".");
    recordingName.Append(ResourceFactory::GetTypeExtension(ResourceType::Music, 0));
    recordedPCMMutex.Lock();
    recordedPCM.SetDataSize(0);
    recordedPCMMutex.Unlock();
    encodedRecording.SetDataSize(0);
    // Set last, because from here on CollectCapture appends blocks and both buffers must be empty
    // by then.
    recording = true;
    return true;
}

bool SNDDevice::StartDiffusion()
{
    if (!initialized || recording || suspended)
        return false;
    // The empty name marks this recording as one that is not written to the cache.
    recordingName = String();
    recordedPCMMutex.Lock();
    recordedPCM.Reallocate(0);
    recordedPCMMutex.Unlock();
    encodedRecording.Reallocate(0);
    // StopRecording unlists a diffusion stream but leaves it allocated, so the one from the last
    // run is freed here.
    if (diffusionStream != nullptr)
        Memory::Free(diffusionStream, true);
    diffusionStream = CORVANE_NEW(SNDStream, MemoryCategory::Sounds);
    if (diffusionStream == nullptr)
        return false;
    // The stream is fully set up before AddStream, since the converter thread may start on it at
    // once. SetCaptureRate tops out at 44100, which fits the 16-bit rate.
    diffusionStream->SetFlags(SNDStream::kSend);
    diffusionStream->SetChannelCount(1);
    diffusionStream->SetSampleRate(static_cast<u16>(captureRate));
    diffusionStream->SetQuality(recordingQuality);
    AddStream(diffusionStream);
    recording = true;
    return true;
}

void SNDDevice::StopRecording()
{
    if (!initialized || !recording || suspended)
        return;
    // Cleared first, so that CollectCapture adds nothing more while the recording is being
    // finished.
    recording = false;
    if (diffusionStream != nullptr) {
        // Diffusion has nothing to encode or save; the stream only leaves the converter's list.
        RemoveStream(diffusionStream);
        return;
    }
    // The lock covers just the length test, because NormalizeRecording and EncodeRecording take
    // the mutex themselves.
    recordedPCMMutex.Lock();
    const bool captured = recordedPCM.GetLength() > 0;
    recordedPCMMutex.Unlock();
    if (!recordingName.IsEmpty() && captured) {
        NormalizeRecording();
        if (EncodeRecording()) {
            // The PCM is no longer needed once encoded, so its memory goes back before the file is
            // written.
            recordedPCMMutex.Lock();
            recordedPCM.Reallocate(0);
            recordedPCMMutex.Unlock();
            Kernel::GetInstance()->CacheWriteFile(recordingName, encodedRecording);
        }
    }
    // This also runs when nothing was captured or the encoder failed: no file is written, and both
    // buffers are emptied.
    recordingName = String();
    recordedPCMMutex.Lock();
    recordedPCM.Reallocate(0);
    recordedPCMMutex.Unlock();
    encodedRecording.Reallocate(0);
}

void SNDDevice::NormalizeRecording()
{
    recordedPCMMutex.Lock();
    const u32 n = recordedPCM.GetLength() / 2;
    u8* bytes = recordedPCM.GetData();
    u32 peak = 0;
    for (u32 i = 0; i < n; ++i) {
        i16 sample;
        std::memcpy(&sample, bytes + i * 2, 2);
        const u32 magnitude = static_cast<u16>(sample < 0 ? -static_cast<i32>(sample) : sample);
        if (magnitude > peak)
            peak = magnitude;
    }
    // A peak of 0 would divide by zero, and from 32767 up the recording already uses the full
    // range.
    if (peak >= 1 && peak <= 32766) {
        for (u32 i = 0; i < n; ++i) {
            i16 sample;
            std::memcpy(&sample, bytes + i * 2, 2);
            // Scales the loudest sample to 32767: with a peak of 16384, a sample of 8192 becomes
            // 16383. The product fits in 32 bits because the sample is at most 32766 in size here.
            sample = static_cast<i16>(static_cast<i32>(sample) * 32767 / static_cast<i32>(peak));
            std::memcpy(bytes + i * 2, &sample, 2);
        }
    }
    recordedPCMMutex.Unlock();
}

bool SNDDevice::EncodeRecording()
{
    // Held until the encoder is done, as the loop reads the PCM through a raw pointer that an
    // append could invalidate.
    recordedPCMMutex.Lock();
    const u32 pcmBytes = recordedPCM.GetLength();
    encodedRecording.SetDataSize(0);
    // A guess at the encoded size that saves regrowing the buffer: 1000000 bytes at quality 0.1
    // reserve 100000. Long recordings stop at the limit and grow from there.
    const f32 wanted = static_cast<f32>(pcmBytes) * recordingQuality;
    encodedRecording.Reserve(wanted < static_cast<f32>(kEncodedReserveLimit) ? static_cast<u32>(wanted)
                                                                              : kEncodedReserveLimit);
    vorbis_info info;
    vorbis_info_init(&info);
    // A rate and quality pair that the encoder does not support ends here, with the mutex released
    // and no output.
    if (vorbis_encode_init_vbr(&info, 1, static_cast<long>(captureRate), recordingQuality) != 0) {
        vorbis_info_clear(&info);
        recordedPCMMutex.Unlock();
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "Tolva/Velkor");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    ogg_stream_state stream;
    // Each logical Ogg stream carries a serial number, drawn at random so that two recordings are
    // unlikely to share one.
    ogg_stream_init(&stream, std::rand());
    ogg_packet header, commentHeader, codeHeader;
    // Vorbis wants exactly these three header packets, in this order, before any audio.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    // Flushing forces the headers out even if the page is not full, so the audio starts on a new
    // page as the format demands.
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(encodedRecording, page);

    const u8* pcm = recordedPCM.GetData();
    u32 offset = 0;
    bool ended = false;
    while (!ended) {
        // Feeds at most 8192 samples a round. A recording of 40000 bytes goes in as 16384, 16384
        // and 7232 bytes, and then an empty round ends the stream.
        const u32 chunk = pcmBytes - offset < kEncodeChunk ? pcmBytes - offset : kEncodeChunk;
        const u32 samples = chunk / 2;
        if (samples > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(samples));
            for (u32 i = 0; i < samples; ++i) {
                i16 sample;
                std::memcpy(&sample, pcm + offset + i * 2, 2);
                buffer[0][i] = static_cast<f32>(sample) * (1.0f / 32768.0f);
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(samples));
            offset += chunk;
        } else {
            // Writing 0 samples tells the encoder that the input is over, so it marks its final
            // packet as the end of the stream.
            vorbis_analysis_wrote(&dsp, 0);
            offset = pcmBytes;
        }
        const bool last = samples == 0;
        // One chunk can yield several blocks or none, and a block several packets, so each stage
        // is drained before more PCM goes in.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    AppendPage(encodedRecording, page);
                    if (ogg_page_eos(&page))
                        ended = true;
                }
            }
        }
        // A chunk of one odd byte is dropped: the end of the stream follows.
        if (last && !ended) {
            // Whatever is still held back is written out, and the loop ends even if no page
            // carried the end mark.
            while (ogg_stream_flush(&stream, &page) != 0)
                AppendPage(encodedRecording, page);
            ended = true;
        }
    }
    // The encoder state refers to info, so info is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    recordedPCMMutex.Unlock();
    return true;
}

// The game player's network voice reads the diffusion output, or the raw PCM without one.
void SNDDevice::LockCaptureBuffer()
{
    // UnlockCaptureBuffer asks the same question again, so recording must not start or stop
    // between the two calls, or a different lock would be released.
    if (IsDiffusing())
        diffusionStream->LockOutput();
    else
        recordedPCMMutex.Lock();
}

Buffer& SNDDevice::GetCaptureBuffer()
{
    // The reference may be used only while the capture buffer is locked.
    return IsDiffusing() ? diffusionStream->GetOutput().samples : recordedPCM;
}

void SNDDevice::ClearCaptureBuffer()
{
    if (IsDiffusing())
        diffusionStream->ConsumeOutput(diffusionStream->GetOutput().samples.GetLength());
    else
        recordedPCM.SetDataSize(0);
}

void SNDDevice::UnlockCaptureBuffer()
{
    if (IsDiffusing())
        diffusionStream->UnlockOutput();
    else
        recordedPCMMutex.Unlock();
}

void SNDDevice::DestroyCaptureState()
{
    if (diffusionStream != nullptr) {
        // The stream has to leave the converter's list before it is freed, as the converter thread
        // could otherwise still be working on it. Shutdown and the destructor both come through
        // here, so there may be nothing left to free.
        RemoveStream(diffusionStream);
        Memory::Free(diffusionStream, true);
    }
    Memory::Free(analyzer, true);
    Memory::Free(analyzerSamples, true);
}

} // namespace Corvane::EngineCore
