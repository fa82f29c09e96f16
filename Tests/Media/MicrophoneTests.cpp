/*
 * Feeds generated WAV sound to the capture side of SNDDevice and checks levels, spectrum,
 * recording and voice encoding. UseWav stores an image in the fixture and installs a factory;
 * EnableCapture then obtains a WavSource, which hands over buffers at a set pace, and each game
 * frame collects what has arrived. Some tests skip the source and pass samples straight to
 * AnalyzeCapture or the capture buffer. The capture buffer is read and changed between
 * LockCaptureBuffer and UnlockCaptureBuffer. A finished recording leaves through the cache write
 * callback, which keeps it in a map in memory.
 */
#include "MediaTestsSupport.h"
#include "../WaitSupport.h"

#include "EngineCore/LowLevel/Sound/SNDCapture.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

using namespace MediaTestsSupport;

// A microphone fed from a WAV image: whole 4,096-byte buffers, paced at `speed` times real time.
class WavSource : public SNDCaptureSource {
public:
    WavSource(std::string image, double pace) : wav(std::move(image)), speed(pace) {}
    // Reads the header for the place and size of the samples, and refuses anything but one channel
    // at exactly the rate asked for, as nothing here resamples.
    bool Open(u32 rate) override
    {
        u32 channels = 0, wavRate = 0;
        f32 duration = 0.0f;
        if (!SNDDevice::GetWAVInfo(wav.data(), static_cast<u32>(wav.size()), channels, wavRate, duration, size,
                                   offset) ||
            channels != 1 || wavRate != rate)
            return false;
        // Mono 16-bit samples take two bytes each, so 11,025 Hz is 22,050 bytes a second before
        // the speed is applied.
        bytesPerSecond = rate * 2.0;
        start = std::chrono::steady_clock::now();
        Delivered() = 0;
        return true;
    }
    // Gives nothing until a whole buffer is due, and nothing once the data has run out. At 11,025
    // Hz and speed 8, 176,400 bytes fall due each second, so a 4,096-byte buffer comes about every
    // 23 ms.
    u32 Fill(u8* buffer, u32 bytes) override
    {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double due = elapsed * bytesPerSecond * speed;
        if (delivered >= size || static_cast<double>(delivered + bytes) > due)
            return 0;
        // The last piece may be shorter than the buffer, but it still waits for the time of a full
        // one: of 44,100 bytes, the final 3,140 are released when 45,056 would be due.
        const u32 count = std::min(bytes, size - delivered);
        std::memcpy(buffer, wav.data() + offset + delivered, count);
        delivered += count;
        Delivered() += count;
        return count;
    }
    void Close() override {}

    // The bytes the last source opened has handed over.
    static std::atomic<u32>& Delivered()
    {
        // Static because a test never holds the source its factory made, and atomic because the
        // count is read on the test's thread while the feed's thread adds to it.
        static std::atomic<u32> total{0};
        return total;
    }

private:
    std::string wav;
    double speed;
    double bytesPerSecond = 0.0;
    u32 size = 0;
    u32 offset = 0;
    u32 delivered = 0;
    std::chrono::steady_clock::time_point start;
};

struct Feed {
    std::string wav;
    double speed = 8.0;
};

// Each source gets its own copy of the image and starts at its beginning. The user data must point
// to a Feed that is still alive when capture asks for a source.
SNDCaptureSource* MakeWavSource(void* userData)
{
    const Feed* feed = static_cast<const Feed*>(userData);
    return new WavSource(feed->wav, feed->speed);
}

// The map lives as long as the process, so a test that counts files has to clear it first.
std::map<std::string, std::string>& CacheFiles()
{
    static std::map<std::string, std::string> files;
    return files;
}

bool WriteCacheFile(const String& path, const Buffer& data, void*)
{
    // The length is passed explicitly because encoded audio contains zero bytes, at which a plain
    // C string would end.
    CacheFiles()[path.GetBuffer()] = std::string(reinterpret_cast<const char*>(data.GetData()), data.GetLength());
    return true;
}

class MicrophoneTest : public MediaFixture {
protected:
    // Capture stops first, while the sound device, the factory and the feed it points to still
    // exist; the base fixture then shuts the kernel down.
    void TearDown() override
    {
        sound->EnableCapture(false);
        SNDCapture::SetSourceFactory(nullptr, nullptr);
        kernel->SetCacheWriteFileCallback(nullptr, nullptr);
        MediaFixture::TearDown();
    }
    void UseWav(const MediaWriter::Samples& samples, u32 rate)
    {
        feed.wav = MediaWriter::Wav(samples, 1, rate);
        // The factory keeps a pointer to the fixture's feed, so this has to run before capture is
        // enabled, and the feed has to outlast it.
        SNDCapture::SetSourceFactory(&MakeWavSource, &feed);
    }
    // Runs game frames until the recording holds `bytes` of captured sound (the feed's thread
    // hands them over at its pace, a frame collects them); false past a deadline only a fault
    // reaches.
    bool CaptureUntilRecorded(u32 bytes)
    {
        return WaitSupport::Until(
            [&] {
                Frames(1);
                sound->LockCaptureBuffer();
                const u32 held = sound->GetCaptureBuffer().GetLength();
                sound->UnlockCaptureBuffer();
                return held >= bytes;
            },
            WaitSupport::kFaultSeconds, std::chrono::milliseconds(5));
    }
    Feed feed;
};

TEST_F(MicrophoneTest, CaptureRatesRoundDownToTheSupportedOnes)
{
    // Values just below a supported rate show the rounding: 44,099 falls to 22,050 and 7,999 to
    // 5,000. 5,000 is also the floor, reached even from 0.
    const std::pair<u32, u16> cases[] = {{48000, 44100}, {44100, 44100}, {44099, 22050}, {22050, 22050},
                                         {16000, 11025}, {11025, 11025}, {8000, 8000},   {7999, 5000},
                                         {0, 5000}};
    for (const auto& [asked, rate] : cases) {
        sound->SetCaptureRate(asked);
        EXPECT_EQ(sound->GetCaptureRate(), rate) << asked;
    }
    EXPECT_EQ(sound->GetCaptureChannelCount(), 1);
    // A width of 300 is brought down to 256.
    sound->SetSpectrumWidth(300);
    EXPECT_EQ(sound->GetSpectrumWidth(), 256u);
}

// The null driver has no capture device: without a source of ours the queue cannot start.
TEST_F(MicrophoneTest, TheNullDriverCannotCapture)
{
    // Without the capture extension the attempt would not get as far as the queue whose error
    // message is expected here.
    if (sound->GetCapabilities().captureAvailable == 0)
        GTEST_SKIP() << "the back end reports no capture extension";
    EXPECT_FALSE(sound->EnableCapture(true));
    EXPECT_TRUE(Logged("Could not create recording audio queue input"));
}

TEST_F(MicrophoneTest, BlocksGiveTheActivityLevelAndTheSpectrum)
{
    ASSERT_TRUE(sound->EnableSpectrumAnalyzer(true));
    ASSERT_TRUE(sound->IsSpectrumAnalyzerEnabled());
    // 1,024 samples of 1 kHz at 11,025 Hz: bin 92.9, bands of two bins after the first two.
    auto tone = MediaWriter::Tone(1000.0, 1024, 1, 11025, 0.5);
    // A cosine phase keeps the bin's real part, which the spectrum reads, large.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(16383.0 * std::cos(2.0 * M_PI * 1000.0 * i / 11025.0));
    sound->AnalyzeCapture(tone.data(), 2048);
    // The level is the block's peak over 32,768, and the cosine starts at its peak of 16,383.
    EXPECT_NEAR(sound->GetActivityLevel(), 16383.0f / 32768.0f, 1e-6f);
    u32 loudest = 0;
    for (u32 band = 0; band < 256; ++band)
        if (sound->GetSpectrumLevel(band) > sound->GetSpectrumLevel(loudest))
            loudest = band;
    // Past the first two bins, band b holds bins 2b + 2 and 2b + 3, so band 45 has bins 92 and 93,
    // around the tone's 92.9.
    EXPECT_EQ(loudest, 45u);
    EXPECT_GT(sound->GetSpectrumLevel(45), 10.0f);
    // By the same count band 255 would begin at bin 512, which is half the sampling rate, and it
    // stays at zero.
    EXPECT_EQ(sound->GetSpectrumLevel(255), 0.0f);

    // 254 bytes: the level follows, the spectrum stays.
    const std::int16_t quiet[127] = {-32768};
    // One sample at -32,768 among zeros gives exactly 1.0. Its magnitude does not fit in 16 bits,
    // so the peak has to be taken in a wider type.
    sound->AnalyzeCapture(quiet, 254);
    EXPECT_EQ(sound->GetActivityLevel(), 1.0f);
    EXPECT_EQ(loudest, 45u);
    EXPECT_GT(sound->GetSpectrumLevel(45), 10.0f);

    // 600 samples are analysed on their first 512: a loud 3 kHz tail is not seen.
    std::vector<std::int16_t> block(tone.begin(), tone.begin() + 600);
    for (size_t i = 512; i < 600; ++i)
        block[i] = static_cast<std::int16_t>(32000.0 * std::cos(2.0 * M_PI * 3000.0 * i / 11025.0));
    // 512 is the largest power of two within 600 samples.
    sound->AnalyzeCapture(block.data(), 1200);
    u32 peak = 0;
    for (u32 band = 0; band < 256; ++band)
        if (sound->GetSpectrumLevel(band) > sound->GetSpectrumLevel(peak))
            peak = band;
    EXPECT_EQ(peak, 45u);  // 512 samples: bin 46.4, one bin a band after the first
    // The 3 kHz tail would fall on bin 139 (3,000 × 512 / 11,025 = 139.3), which is band 138 once
    // the first bin is left out.
    EXPECT_LT(sound->GetSpectrumLevel(138), 1.0f);
    EXPECT_TRUE(sound->EnableSpectrumAnalyzer(false));
    EXPECT_FALSE(sound->IsSpectrumAnalyzerEnabled());
}

TEST_F(MicrophoneTest, ACapturedToneShowsInItsBand)
{
    UseWav(MediaWriter::Tone(1000.0, 11025 * 2, 1, 11025, 0.5), 11025);
    ASSERT_TRUE(sound->EnableSpectrumAnalyzer(true));
    ASSERT_TRUE(sound->EnableCapture(true));
    // The spectrum changes from block to block, so the highest level each band reaches is kept
    // over all frames.
    std::vector<f32> strongest(256, 0.0f);
    // At least the time the feed takes, and on until the frame after it has all been handed over.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    bool drained = false;
    WaitFor([&] {
        // Read before the frame runs: only a frame that begins after the last byte was handed over
        // counts as having had the chance to collect it. Reading it afterwards could end the wait
        // with the last buffer still uncollected.
        const bool whole = WavSource::Delivered() >= 11025u * 2u * 2u;
        Frames(1);
        for (u32 band = 0; band < 256; ++band)
            strongest[band] = std::max(strongest[band], sound->GetSpectrumLevel(band));
        drained = drained || whole;
        return drained && std::chrono::steady_clock::now() >= end;
    });
    EXPECT_NEAR(sound->GetActivityLevel(), 0.5f, 0.01f);
    u32 loudest = 0;
    for (u32 band = 0; band < 256; ++band)
        if (strongest[band] > strongest[loudest])
            loudest = band;
    EXPECT_EQ(loudest, 45u);
}

TEST_F(MicrophoneTest, ARecordingIsNormalisedEncodedAndWrittenToTheCache)
{
    constexpr u32 kRateHz = 11025;
    const auto input = MediaWriter::Tone(440.0, kRateHz * 2, 1, kRateHz, 0.25);
    UseWav(input, kRateHz);
    CacheFiles().clear();
    kernel->SetCacheWriteFileCallback(&WriteCacheFile, nullptr);
    // Recording begins before capture is enabled, so the first buffers are part of the take. While
    // it runs, diffusion is refused.
    ASSERT_TRUE(sound->StartRecordingAsMusic(String("take1")));
    EXPECT_FALSE(sound->StartDiffusion());
    ASSERT_TRUE(sound->EnableCapture(true));
    // Two seconds at 11,025 Hz are 22,050 samples, so the wait is for 44,100 bytes; stopping
    // earlier would cut the take short.
    ASSERT_TRUE(CaptureUntilRecorded(static_cast<u32>(input.size() * 2)));
    // Stopping is what encodes the take and calls the cache callback, so the file can be looked up
    // straight after it.
    sound->StopRecording();
    EXPECT_FALSE(sound->IsRecording());
    ASSERT_EQ(CacheFiles().size(), 1u);
    const std::string name = CacheFiles().begin()->first;
    const std::string ogg = CacheFiles().begin()->second;
    EXPECT_NE(name.find("take1.mus"), std::string::npos) << name;

    // A complete Ogg Vorbis file with its encoder tag, as a checker of the format sees it.
    const std::string path = Write("take1.ogg", ogg);
    // Needs the ogginfo tool on the path. Its error output is merged into the report so that a
    // failure shows the reason.
    FILE* pipe = popen(("ogginfo '" + path + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
        report += line;
    EXPECT_EQ(pclose(pipe), 0) << report;
    EXPECT_NE(report.find("ENCODER=Tolva/Velkor"), std::string::npos) << report;

    // It decodes close to its input raised to full scale (peak 8,191 becomes 32,767).
    std::vector<std::int16_t> decoded(input.size() + 8192);
    u32 bytes = 0;
    bool tooSmall = false;
    ASSERT_TRUE(SNDDevice::DecodeOggVorbis(ogg.data(), static_cast<u32>(ogg.size()),
                                           static_cast<u32>(decoded.size() * 2), decoded.data(), bytes, tooSmall));
    // The decoded length may fall up to 4,096 samples short of the input, but no more.
    ASSERT_GE(bytes / 2, input.size() - 4096);
    double error = 0.0, signal = 0.0;
    const double scale = 32767.0 / 8191.0;
    // Samples are compared index by index, without searching for an offset, so a shifted result
    // fails as well. The first and last 2,048 samples are left out.
    for (size_t i = 2048; i < input.size() - 2048; ++i) {
        const double expected = std::trunc(input[i] * scale);
        signal += expected * expected;
        error += (decoded[i] - expected) * (decoded[i] - expected);
    }
    // 15 dB means the error has less than about 1/32 of the signal's energy.
    EXPECT_GT(10.0 * std::log10(signal / error), 15.0);
}

TEST_F(MicrophoneTest, NormalisingRaisesThePeakToFullScale)
{
    struct Case {
        std::vector<std::int16_t> in, out;
    };
    // With a peak of 16,384 the factor is 32,767 / 16,384, so 3 becomes 5.99 and is cut to 5, and
    // -8,192 becomes -16,383. A peak already at either end of the range changes nothing, and
    // silence stays silent although its peak of zero gives no factor.
    const Case cases[] = {
        {{16384, -8192, 3}, {32767, -16383, 5}},
        {{32767, -100}, {32767, -100}},
        {{-32768, 100}, {-32768, 100}},
        {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(sound->StartRecordingAsMusic(String("norm")));
        sound->LockCaptureBuffer();
        // The samples go straight into the capture buffer, so no microphone is needed; the size is
        // in bytes, two per sample.
        sound->GetCaptureBuffer().AddData(static_cast<u32>(c.in.size() * 2), c.in.data());
        sound->UnlockCaptureBuffer();
        sound->NormalizeRecording();
        sound->LockCaptureBuffer();
        std::vector<std::int16_t> out(c.in.size());
        std::memcpy(out.data(), sound->GetCaptureBuffer().GetData(), out.size() * 2);
        // Emptied before StopRecording, so that these few samples are not left as a take to
        // encode.
        sound->ClearCaptureBuffer();
        sound->UnlockCaptureBuffer();
        EXPECT_EQ(out, c.out);
        sound->StopRecording();
    }
}

TEST_F(MicrophoneTest, RecordingNamesAreOnePathComponent)
{
    // Separators of both kinds, the parent folder and an empty name are refused, and a refusal
    // leaves no recording running. A single dot inside a name is allowed.
    for (const char* name : {"../take", "a/b", "a\\b", "..", ""}) {
        EXPECT_FALSE(sound->StartRecordingAsMusic(String(name))) << name;
        EXPECT_FALSE(sound->IsRecording());
    }
    EXPECT_TRUE(sound->StartRecordingAsMusic(String("take.2")));
    sound->StopRecording();
}

TEST_F(MicrophoneTest, DiffusionEncodesCapturedVoiceForTheNetwork)
{
    UseWav(MediaWriter::Tone(500.0, 11025, 1, 11025, 0.3), 11025);
    ASSERT_TRUE(sound->StartDiffusion());
    EXPECT_TRUE(sound->IsDiffusing());
    // Diffusion and recording exclude each other in both directions, as both fill the same capture
    // buffer.
    EXPECT_FALSE(sound->StartRecordingAsMusic(String("take")));
    ASSERT_TRUE(sound->EnableCapture(true));
    std::string encoded;
    WaitFor([&] {
        Frames(1);
        sound->LockCaptureBuffer();
        // While diffusing, this buffer holds encoded bytes rather than samples. Copying and
        // clearing under one lock means no byte is taken twice or dropped between the two.
        const Buffer& out = sound->GetCaptureBuffer();
        encoded.append(reinterpret_cast<const char*>(out.GetData()), out.GetLength());
        sound->ClearCaptureBuffer();
        sound->UnlockCaptureBuffer();
        return encoded.size() > 260u;
    });
    // The wait's own result is ignored, so a timeout shows up here, before the first byte is read.
    ASSERT_GT(encoded.size(), 260u);
    EXPECT_EQ(static_cast<u8>(encoded[0]), 0x55);
    sound->StopRecording();
    EXPECT_FALSE(sound->IsDiffusing());
}

} // namespace
