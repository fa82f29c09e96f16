#include "MediaTestsSupport.h"

#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"
#include "EngineCore/LowLevel/Sound/SNDVoiceCodec.h"

#include <cstring>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace MediaTestsSupport;

std::vector<std::int16_t> OutputSamples(SNDStream& stream)
{
    const Buffer& out = stream.GetOutput().samples;
    std::vector<std::int16_t> samples(out.GetLength() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), out.GetData(), samples.size() * 2);
    return samples;
}

void Append(SNDStream& stream, const void* bytes, u32 size)
{
    stream.Lock();
    stream.GetInput().AddData(size, bytes);
    stream.Unlock();
}

// A receive stream that decodes `bytes` in one turn after the first (which only records them).
std::vector<std::int16_t> DecodeOnce(const std::vector<u8>& bytes, u32 samplesDue)
{
    SNDStream stream;
    stream.SetFlags(SNDStream::kReceive);
    stream.SetChannelCount(1);
    stream.SetSampleRate(8000);
    EXPECT_TRUE(stream.OpenDecoder());
    Append(stream, bytes.data(), static_cast<u32>(bytes.size()));
    stream.Decode();
    stream.time += (static_cast<f32>(samplesDue) + 0.5f) / 8000.0f;
    stream.Decode();
    return OutputSamples(stream);
}

TEST(VoiceCodecTest, HandWorkedBlocksDecodeToTheirSamples)
{
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        u32 due;
        std::vector<std::int16_t> samples;
    };
    // A header is only taken with 9 or more codes still to decode, so each case asks for 10 or more.
    const Case cases[] = {
        // Step 7, codes 7 0 | 9 15: +12 (index 8), +2 (index 7), -4 (index 6), -23 (index 14), then 0s.
        {"from silence", {0x55, 0, 0, 0, 0x70, 0x9F, 0, 0, 0}, 10, {12, 14, 10, -13, -10, -7, -5, -3, -1, 1}},
        // The header's predictor (-1000 as i16 little-endian) and index 20 (step 50): +56, then +7 ...
        {"header state",
         {0x55, 20, 0x18, 0xFC, 0x40, 0, 0, 0, 0},
         10,
         {-944, -937, -931, -925, -920, -915, -911, -907, -904, -901}},
        // A received index above 88 is held to 88 (step 32,767): code 0 adds 4,095.
        {"index clamped",
         {0x55, 200, 0, 0, 0, 0, 0, 0, 0},
         10,
         {4095, 7819, 11204, 14281, 17079, 19622, 21934, 24036, 25947, 27684}},
        // No header yet: decoded with the current state, every byte looked at for one.
        {"mid block", {0x70, 0x55, 0, 0, 0, 0, 0, 0, 0, 0}, 12, {12, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeOnce(c.bytes, c.due), c.samples);
    }
}

TEST(VoiceCodecTest, EncoderWritesAHeaderBeforeEvery256DataBytes)
{
    SNDStream stream;
    stream.SetFlags(SNDStream::kSend);
    stream.SetChannelCount(1);
    stream.SetSampleRate(8000);
    stream.SetQuality(0.5f);
    ASSERT_TRUE(stream.OpenEncoder());
    const auto tone = MediaWriter::Tone(440.0, 3072, 1, 8000, 0.3);
    // 1,000 bytes or less waits for more input (8,000 / 8).
    Append(stream, tone.data(), 1000);
    EXPECT_TRUE(stream.Encode());
    EXPECT_EQ(stream.GetOutput().samples.GetLength(), 0u);
    Append(stream, tone.data() + 500, 4096 - 1000);
    // 4,096 bytes give 1,024 samples: 512 data bytes with a header at 0 and before byte 256.
    EXPECT_TRUE(stream.Encode());
    const Buffer& out = stream.GetOutput().samples;
    ASSERT_EQ(out.GetLength(), 520u);
    EXPECT_EQ(out.GetData()[0], 0x55);
    EXPECT_EQ(out.GetData()[1], 0);
    EXPECT_EQ(out.GetData()[260], 0x55);
    // Nothing more until the output is taken.
    EXPECT_FALSE(stream.Encode());
    stream.LockOutput();
    stream.ConsumeOutput(out.GetLength());
    stream.UnlockOutput();
    // 2,048 bytes were left and 2,048 more arrive: the block count runs on across calls, and
    // 512 data bytes later the next header is due at once.
    Append(stream, tone.data() + 2048, 2048);
    EXPECT_TRUE(stream.Encode());
    ASSERT_EQ(out.GetLength(), 520u);
    EXPECT_EQ(out.GetData()[0], 0x55);
    EXPECT_EQ(out.GetData()[260], 0x55);
}

// A long backlog of received voice grows the output only by what one turn decodes.
TEST(VoiceCodecTest, DecodingABacklogReservesOnlyWhatIsDecoded)
{
    const std::vector<u8> backlog(1u << 20, 0);
    SNDStream stream;
    stream.SetFlags(SNDStream::kReceive);
    stream.SetChannelCount(1);
    stream.SetSampleRate(8000);
    ASSERT_TRUE(stream.OpenDecoder());
    Append(stream, backlog.data(), static_cast<u32>(backlog.size()));
    stream.Decode();
    stream.time += 0.125f;
    stream.Decode();
    EXPECT_EQ(stream.GetOutput().samples.GetLength(), 2000u);
    EXPECT_LE(stream.GetOutput().samples.GetCapacity(), 16000u) << "the rate's second reserved when opened";
}

// A peer's backlog is decoded at the clock's pace whatever the lateness of the turns, into the
// second of storage charged when the decoder opened; samples nobody takes go, the oldest first.
TEST(VoiceCodecTest, ABacklogDecodesAtTheClocksPaceIntoTheStorageChargedAtOpen)
{
    const std::vector<u8> backlog(1u << 20, 0x13);
    const u64 usedBefore = GameBudget::GetUsed();
    auto stream = std::make_unique<SNDStream>();
    stream->SetFlags(SNDStream::kReceive);
    stream->SetChannelCount(3);
    stream->SetSampleRate(8000);
    ASSERT_TRUE(stream->OpenDecoder());
    EXPECT_EQ(GameBudget::GetUsed() - usedBefore, 16000u) << "one second of samples";
    Append(*stream, backlog.data(), static_cast<u32>(backlog.size()));
    // Every tenth turn comes late, as a busy converter's do.
    auto turn = [&](int k) {
        stream->time += k % 10 == 9 ? 0.05f : 0.001f;
        stream->Decode();
    };
    f32 start = stream->time;
    int k = 0;
    for (; k < 1000; ++k) {
        turn(k);
        ASSERT_LE(stream->GetOutput().samples.GetLength(), 16000u) << k;
        ASSERT_EQ(stream->GetOutput().samples.GetCapacity(), 16000u) << k;
    }
    // Drained, what came out over the seconds that passed is what they are worth at the rate.
    stream->ConsumeOutput(stream->GetOutput().samples.GetLength());
    start = stream->time;
    u64 decoded = 0;
    for (; k < 3000; ++k) {
        turn(k);
        decoded += stream->GetOutput().samples.GetLength() / 2;
        stream->ConsumeOutput(stream->GetOutput().samples.GetLength());
    }
    EXPECT_LE(static_cast<f64>(decoded), (stream->time - start) * 8000.0 + 2.0);
    EXPECT_GE(static_cast<f64>(decoded), (stream->time - start) * 8000.0 * 0.9);
    stream->Reset();
    EXPECT_EQ(GameBudget::GetUsed(), usedBefore);
    stream->OpenDecoder();
    stream.reset();
    EXPECT_EQ(GameBudget::GetUsed(), usedBefore) << "given back when the stream goes";
}

TEST(VoiceCodecTest, TransformRoundTripsAndFindsItsBin)
{
    // 8 points, a cosine in bin 1: the forward transform puts N/2 into bins 1 and 7.
    float values[16] = {};
    for (int n = 0; n < 8; ++n)
        values[2 * n] = std::cos(2.0f * 3.14159265f * n / 8.0f);
    float original[16];
    std::memcpy(original, values, sizeof(values));
    SNDVoiceCodec::FFT(values, 8, 1);
    EXPECT_NEAR(values[2], 4.0f, 1e-4f);
    EXPECT_NEAR(values[14], 4.0f, 1e-4f);
    EXPECT_NEAR(values[0], 0.0f, 1e-4f);
    SNDVoiceCodec::FFT(values, 8, -1);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(values[i] / 8.0f, original[i], 1e-5f);
}

class VoiceTest : public MediaFixture {
protected:
    static void Fill(SNDStream& stream, const std::vector<std::int16_t>& samples, u16 peak)
    {
        stream.LockOutput();
        stream.GetOutput().samples.AddData(static_cast<u32>(samples.size() * 2), samples.data());
        stream.peak = peak;
        stream.started = 1;
        stream.UnlockOutput();
    }
    static SNDStream* Receiver(u8 channels, u16 rate)
    {
        auto* stream = new SNDStream();
        stream->SetFlags(SNDStream::kReceive | SNDStream::kPlay);
        stream->SetChannelCount(channels);
        stream->SetSampleRate(rate);
        return stream;
    }
};

TEST_F(VoiceTest, PlayingStreamsMixIntoOneStereoStream)
{
    SNDConverterThread converter(sound);
    converter.SetAutoStart(false);
    SNDStream* first = Receiver(1, 8000);
    SNDStream* second = Receiver(1, 8000);
    SNDStream* quiet = Receiver(1, 8000);
    SNDStream* muted = Receiver(1, 8000);
    SNDStream* stereo = Receiver(2, 8000);
    SNDStream* otherRate = Receiver(1, 11025);
    for (SNDStream* stream : {first, second, quiet, muted, stereo, otherRate})
        ASSERT_TRUE(converter.AddStream(stream));
    // Streams the mix cannot take play on their own PCM stream.
    EXPECT_EQ(converter.GetPlayingCount(), 4);
    EXPECT_EQ(stereo->GetFlags() & SNDStream::kPlay, 0u);
    EXPECT_TRUE(stereo->ownsPCMStream);
    EXPECT_TRUE(otherRate->ownsPCMStream);

    muted->SetVolumes(0, 0);
    second->SetVolumes(65536, 32768);
    Fill(*first, std::vector<std::int16_t>(8, 1000), 1000);
    Fill(*second, {2000, 0, 2000, 0, 2000, 0, 2000, 0, -4000, -4000}, 4000);
    Fill(*quiet, std::vector<std::int16_t>(8, 200), 200);  // peak 256 or less: limits, is not mixed
    Fill(*muted, std::vector<std::int16_t>(4, 5000), 5000);  // both volumes 0: neither limits nor mixes
    converter.Turn(0.001f);  // 8 samples due at 8,000 Hz

    const Buffer& mix = converter.GetMixOutput().samples;
    ASSERT_EQ(mix.GetLength(), 8u * 4);
    std::vector<std::int16_t> frames(16);
    std::memcpy(frames.data(), mix.GetData(), 32);
    // 1000 with 2000: 1000 + 2000 - floor(1000 * 2000 / 65536) = 2970; right at half volume: 1000 + 1000 - 15.
    EXPECT_EQ(frames[0], 2970);
    EXPECT_EQ(frames[1], 1985);
    EXPECT_EQ(frames[2], 1000);  // the second stream is silent here
    EXPECT_EQ(frames[3], 1000);
    // Every playing stream gave up what was mixed; the muted one all it had.
    EXPECT_EQ(second->GetOutput().samples.GetLength(), 4u);
    EXPECT_EQ(quiet->GetOutput().samples.GetLength(), 0u);
    EXPECT_EQ(muted->GetOutput().samples.GetLength(), 0u);

    for (SNDStream* stream : {first, second, quiet, muted, stereo, otherRate})
        delete stream;
    EXPECT_EQ(converter.GetPlayingCount(), 0);
    // A stream that played on its own PCM stream let the sound device go of it before dying:
    // the next refills must not read the freed record.
    Frames(3);
}

TEST_F(VoiceTest, TheConverterThreadStopsWhenEmptyAndRestartsOnAdd)
{
    SNDConverterThread converter(sound);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        SNDStream stream;
        stream.SetFlags(SNDStream::kSend);
        stream.SetChannelCount(1);
        stream.SetSampleRate(8000);
        stream.SetQuality(0.5f);
        ASSERT_TRUE(converter.AddStream(&stream));
        EXPECT_TRUE(converter.IsRunning());
        converter.RemoveStream(&stream);
        // Let the worker find the list empty at a different moment each round.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 40));
        SNDStream next;
        next.SetFlags(SNDStream::kSend);
        next.SetChannelCount(1);
        next.SetSampleRate(8000);
        next.SetQuality(0.5f);
        ASSERT_TRUE(converter.AddStream(&next));
        // The add that raced the worker's exit still has a worker converting it.
        const auto tone = MediaWriter::Tone(440.0, 2048, 1, 8000, 0.3);
        Append(next, tone.data(), 4096);
        EXPECT_TRUE(WaitFor([&] {
            next.LockOutput();
            const bool encoded = next.GetOutput().samples.GetLength() > 0;
            next.UnlockOutput();
            return encoded;
        }, 5.0));
        converter.RemoveStream(&next);
    }
    EXPECT_TRUE(WaitFor([&] { return !converter.IsRunning(); }));
}

// A stream with neither direction, or missing its format, is refused.
TEST_F(VoiceTest, StreamsWithoutAUsableFormatAreNotAdded)
{
    SNDConverterThread converter(sound);
    converter.SetAutoStart(false);
    SNDStream none;
    none.SetChannelCount(1);
    none.SetSampleRate(8000);
    SNDStream noRate;
    noRate.SetFlags(SNDStream::kReceive);
    noRate.SetChannelCount(1);
    SNDStream noQuality;
    noQuality.SetFlags(SNDStream::kSend);
    noQuality.SetChannelCount(1);
    noQuality.SetSampleRate(8000);
    // Nothing could play three channels: decoded, they would only pile up.
    std::unique_ptr<SNDStream> threeChannels(Receiver(3, 8000));
    const u64 usedBefore = GameBudget::GetUsed();
    for (SNDStream* stream : {&none, &noRate, &noQuality, threeChannels.get()}) {
        EXPECT_FALSE(converter.AddStream(stream));
        EXPECT_FALSE(converter.IsListed(stream));
    }
    EXPECT_EQ(GameBudget::GetUsed(), usedBefore);
    EXPECT_TRUE(Logged("Voice of 3 channels at 8000 Hz cannot play on the sound device"));
}

// The mix that no device takes keeps at most a second (stereo frames at its rate).
TEST_F(VoiceTest, AMixNobodyPlaysKeepsAtMostASecond)
{
    SNDConverterThread converter(sound);
    converter.SetAutoStart(false);
    std::unique_ptr<SNDStream> speaker(Receiver(1, 8000));
    ASSERT_TRUE(converter.AddStream(speaker.get()));
    for (int turn = 0; turn < 12; ++turn) {
        Fill(*speaker, std::vector<std::int16_t>(4000, 1000), 1000);
        converter.Turn(0.5f);
        ASSERT_LE(converter.GetMixOutput().samples.GetLength(), 8000u * 4) << turn;
    }
    EXPECT_GE(converter.GetMixOutput().samples.GetLength(), 4000u * 4);
}

// Removing a stream waits for no other stream's conversion: the converter lets the list go while
// it converts one (the main thread waited behind the whole turn, seconds under a flood).
TEST_F(VoiceTest, RemovingAStreamDoesNotWaitForAnothersConversion)
{
    SNDConverterThread converter(sound);
    converter.SetAutoStart(false);
    SNDStream copied, held, removed;
    copied.SetKind(SNDStream::kKindCopy);
    for (SNDStream* stream : {&copied, &held, &removed}) {
        if (stream != &copied) {
            stream->SetChannelCount(1);
            stream->SetSampleRate(8000);
        }
        stream->SetFlags(SNDStream::kReceive);
        ASSERT_TRUE(converter.AddStream(stream));
    }
    const u8 marker[2] = {1, 2};
    Append(copied, marker, 2);
    held.Lock();
    std::thread turn([&] { converter.Turn(0.001f); });
    // The turn passed the first stream: it now waits on (or is on its way to) the held one.
    ASSERT_TRUE(WaitFor([&] {
        copied.LockOutput();
        const bool passed = copied.GetOutput().samples.GetLength() != 0;
        copied.UnlockOutput();
        return passed;
    }, 10.0));
    auto removal = std::async(std::launch::async, [&] { converter.RemoveStream(&removed); });
    const bool done = removal.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    held.Unlock();
    turn.join();
    removal.wait();
    EXPECT_TRUE(done);
    EXPECT_FALSE(converter.IsListed(&removed));
    EXPECT_TRUE(converter.IsListed(&held));
}

// Speech-band audio from a WAV goes through the encoder, over "the network" into a receive
// stream, through the mixer and out of the loopback device.
TEST_F(VoiceTest, AWavTravelsThroughSendReceiveAndTheMixer)
{
    constexpr u32 kVoiceRate = 11025;
    constexpr double kTone = 500.0;
    const std::string wav = MediaWriter::Wav(MediaWriter::Tone(kTone, kVoiceRate * 3, 1, kVoiceRate, 0.4), 1, kVoiceRate);
    u32 channels = 0, rate = 0, dataSize = 0, dataOffset = 0;
    f32 duration = 0.0f;
    ASSERT_TRUE(SNDDevice::GetWAVInfo(wav.data(), static_cast<u32>(wav.size()), channels, rate, duration, dataSize,
                                      dataOffset));
    ASSERT_EQ(rate, kVoiceRate);

    SNDConverterThread converter(sound);
    converter.SetAutoStart(false);
    SNDStream sender;
    sender.SetFlags(SNDStream::kSend);
    sender.SetChannelCount(1);
    sender.SetSampleRate(kVoiceRate);
    sender.SetQuality(0.5f);
    ASSERT_TRUE(converter.AddStream(&sender));
    // The microphone's PCM in game-frame slices; the network takes each encoded chunk.
    std::string encoded;
    for (u32 fed = 0; fed < dataSize || sender.GetInput().GetLength() > sender.inputPosition + 2048;) {
        const u32 chunk = std::min<u32>(dataSize - fed, (kVoiceRate / 60) * 2 & ~1u);
        sender.Lock();
        sender.CompactInput();
        sender.GetInput().AddData(chunk, wav.data() + dataOffset + fed);
        sender.Unlock();
        fed += chunk;
        converter.Turn(1.0f / 60.0f);
        sender.LockOutput();
        encoded.append(reinterpret_cast<const char*>(sender.GetOutput().samples.GetData()),
                       sender.GetOutput().samples.GetLength());
        sender.ConsumeOutput(sender.GetOutput().samples.GetLength());
        sender.UnlockOutput();
    }
    converter.RemoveStream(&sender);
    // About 4 bits a sample and a 4-byte header every 256 data bytes.
    EXPECT_NEAR(static_cast<double>(encoded.size()), dataSize / 4.0 * 260.0 / 256.0, dataSize / 16.0);

    // The receiving side gets it all (the network has buffered it) and plays it in real pace.
    SNDStream* receiver = Receiver(1, kVoiceRate);
    Append(*receiver, encoded.data(), static_cast<u32>(encoded.size()));
    ASSERT_TRUE(converter.AddStream(receiver));
    ASSERT_TRUE(sound->OpenPCMStream(&converter.GetMixOutput()));
    std::vector<std::int16_t> heard;
    for (int frame = 0; frame < 150; ++frame) {
        for (int turn = 0; turn < 16; ++turn)
            converter.Turn(1.0f / 960.0f);
        const auto samples = Frames(1);
        heard.insert(heard.end(), samples.begin(), samples.end());
    }
    sound->ClosePCMStream(&converter.GetMixOutput());
    delete receiver;

    // The left channel from 0.5 s on: the tone's share of the power against everything else.
    std::vector<double> left;
    for (size_t i = kRate; i + 1 < heard.size(); i += 2)
        left.push_back(heard[i]);
    ASSERT_GT(left.size(), static_cast<size_t>(kRate));
    // Block by block (882 samples, ten periods), so that a gap between deliveries costs only its block.
    double tonePower = 0.0, total = 0.0;
    for (size_t start = 0; start + 882 <= left.size(); start += 882) {
        double c = 0.0, s = 0.0;
        for (size_t i = start; i < start + 882; ++i) {
            const double phase = 2.0 * M_PI * kTone * static_cast<double>(i) / kRate;
            c += left[i] * std::cos(phase);
            s += left[i] * std::sin(phase);
            total += left[i] * left[i];
        }
        tonePower += 2.0 * (c * c + s * s) / 882.0;
    }
    const double noise = total - tonePower;
    ASSERT_GT(total, 0.0);
    const double snr = 10.0 * std::log10(tonePower / (noise > 1.0 ? noise : 1.0));
    EXPECT_GT(snr, 10.0) << "tone " << tonePower << " rest " << noise;
}

} // namespace
