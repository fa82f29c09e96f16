#include "SoundTestsSupport.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDOggReader.h"
#include "EngineCore/LowLevel/Sound/SNDPCMStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace SoundTestsSupport;

namespace {

class StreamingTest : public SoundFixture {
protected:
    // Stereo music of the given number of frames (4 PCM bytes each).
    SNDMusic* Music(const std::string& name, std::uint32_t frames)
    {
        EXPECT_TRUE(WriteMusic(name, MediaWriter::Ogg(MediaWriter::Tone(330.0, frames, 2, kRate), 2, kRate)));
        return Get<SNDMusic>(ResourceType::Music, name);
    }
    // The quietest frame of a run of frames.
    static f32 QuietestFrame(const std::vector<std::int16_t>& samples)
    {
        f32 quietest = 1e9f;
        for (size_t at = 0; at + kFrameSamples * 2 <= samples.size(); at += kFrameSamples * 2)
            quietest = std::min(quietest, Rms(samples, at, kFrameSamples * 2));
        return quietest;
    }
};

} // namespace

TEST_F(StreamingTest, MusicLoopsWithoutAGapWhateverItsLength)
{
    // 5 × 4096 frames is exactly five 16,384-byte buffers; the other length ends on a short one.
    for (std::uint32_t frames : {5u * 4096u, 5u * 4096u - 700u}) {
        SNDMusic* music = Music("Loop" + std::to_string(frames), frames);
        ASSERT_NE(music, nullptr);
        const std::int32_t expectedBytes = static_cast<std::int32_t>(frames * 4);
        EXPECT_EQ(AudioBackend_OpenAL::GetInstance()->GetStream(music->GetDeviceObject() - 1)->totalBytes,
                  static_cast<u32>(expectedBytes));
        const SNDDevice::ChannelHandle handle = device->PlayMusic(music, true, 1.0f, 1.0f, 0.0f);
        ASSERT_NE(handle, -1);
        // About six times the music's length.
        const std::vector<std::int16_t> samples = Frames(170);
        EXPECT_GT(QuietestFrame(samples), 3000.0f) << frames << " frames";
        EXPECT_TRUE(device->IsChannelPlaying(handle));
        device->StopChannel(handle);
        music->Release();
    }
}

TEST_F(StreamingTest, SixteenStreamPlacesAndProgress)
{
    std::vector<SNDMusic*> musics;
    const std::string image = MediaWriter::Ogg(MediaWriter::Tone(330.0, 8192, 2, kRate), 2, kRate);
    for (int i = 0; i < 17; ++i) {
        ASSERT_TRUE(WriteMusic("M" + std::to_string(i), image));
        musics.push_back(Get<SNDMusic>(ResourceType::Music, "M" + std::to_string(i)));
    }
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(musics[i], nullptr);
    EXPECT_EQ(musics[16], nullptr);
    EXPECT_NEAR(musics[0]->GetLength(), 8192.0f / kRate, 0.001f);

    // Starting at half way seeks to half of the PCM bytes.
    const SNDDevice::ChannelHandle handle = device->PlayMusic(musics[3], true, 1.0f, 1.0f, 0.5f);
    EXPECT_EQ(handle & 0xFF, 3);
    EXPECT_EQ(AudioBackend_OpenAL::GetInstance()->GetStream(3)->bufferStart[0], 8192u * 4 / 2);
    for (SNDMusic* music : musics)
        if (music != nullptr)
            music->Release();
}

TEST_F(StreamingTest, PCMStreamsPlayWhatTheirProducerLeaves)
{
    SNDPCMStream producer;
    producer.sampleRate = kRate;
    producer.channelCount = 1;
    ASSERT_TRUE(device->OpenPCMStream(&producer));
    EXPECT_LT(Rms(Frames(2)), 1.0f);
    const MediaWriter::Samples tone = MediaWriter::Tone(440.0, kRate / 10, 1, kRate);
    producer.mutex.Lock();
    producer.samples.AddData(static_cast<u32>(tone.size() * 2), tone.data());
    producer.mutex.Unlock();
    const std::vector<std::int16_t> heard = Frames(4);
    EXPECT_GT(Rms(heard), 1000.0f);
    EXPECT_EQ(producer.samples.GetLength(), 0u);
    device->ClosePCMStream(&producer);
    EXPECT_EQ(AudioBackend_OpenAL::GetInstance()->GetStream(0), nullptr);

    // A converter thread opening and closing beside the frame's refill.
    std::thread converter([&] {
        for (int i = 0; i < 200; ++i) {
            device->OpenPCMStream(&producer);
            device->ClosePCMStream(&producer);
        }
    });
    for (int i = 0; i < 50; ++i)
        device->Update(Vector3(), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
    converter.join();
}

TEST(OggReader, InMemoryCallbacksStayInsideTheImage)
{
    const std::string image = MediaWriter::Ogg(MediaWriter::Tone(330.0, 1000, 1, 22050), 1, 22050);
    SNDOggReader reader;
    ASSERT_TRUE(reader.Open(reinterpret_cast<const u8*>(image.data()), static_cast<u32>(image.size())));
    EXPECT_EQ(reader.GetChannelCount(), 1u);
    EXPECT_EQ(reader.GetSampleRate(), 22050u);
    EXPECT_EQ(reader.GetPCMByteLength(), 2000);
    EXPECT_EQ(SNDOggReader::SeekCallback(&reader, 0, SEEK_END), 0);
    EXPECT_EQ(SNDOggReader::TellCallback(&reader), static_cast<long>(image.size()));
    char byte = 0;
    EXPECT_EQ(SNDOggReader::ReadCallback(&byte, 1, 1, &reader), 0u);
    SNDOggReader::SeekCallback(&reader, 10, SEEK_END);
    EXPECT_EQ(SNDOggReader::TellCallback(&reader), static_cast<long>(image.size()));

    // A stated length that lies: the decode never writes past the area it was given.
    std::vector<u8> area(2000 + 16, 0xAB);
    u32 decoded = 0;
    bool tooSmall = false;
    EXPECT_FALSE(SNDDevice::DecodeOggVorbis(image.data(), static_cast<u32>(image.size()), 1000, area.data(),
                                            decoded, tooSmall));
    EXPECT_TRUE(tooSmall);
    EXPECT_TRUE(SNDDevice::DecodeOggVorbis(image.data(), static_cast<u32>(image.size()), 2000, area.data(),
                                           decoded, tooSmall));
    EXPECT_EQ(decoded, 2000u);
    EXPECT_EQ(area[2000], 0xAB);
    EXPECT_FALSE(SNDDevice::DecodeOggVorbis(image.data(), 3, 2000, area.data(), decoded, tooSmall));
}

// What follows the last whole page is no part of the stream: the decoder is handed the image up
// to there, so trailing bytes are passed over once instead of searched backwards for a page.
TEST(OggReader, TheStreamEndsAtItsLastWholePage)
{
    const std::string ogg = MediaWriter::Ogg(MediaWriter::Tone(330.0, 1000, 1, 22050), 1, 22050);
    const u32 size = static_cast<u32>(ogg.size());
    const std::size_t second = ogg.find("OggS", 1);
    const std::size_t last = ogg.rfind("OggS");
    ASSERT_NE(second, std::string::npos);
    const std::string junk = "not a page";
    const struct {
        const char* label;
        std::string image;
        u32 end;
        bool plays;
    } cases[] = {
        {"as written", ogg, size, true},
        {"trailing zeros", ogg + std::string(1u << 20, '\0'), size, true},
        {"trailing capture pattern", ogg + "OggS" + std::string(100, 'x'), size, true},
        {"bytes between pages", ogg.substr(0, second) + junk + ogg.substr(second), size + u32(junk.size()), true},
        {"last page cut short", ogg.substr(0, size - 1), u32(last), false},
        {"no page at all", std::string(1000, '\0'), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto* bytes = reinterpret_cast<const u8*>(c.image.data());
        EXPECT_EQ(SNDOggReader::FindPagesEnd(bytes, u32(c.image.size())), c.end);
        if (!c.plays)
            continue;
        SNDOggReader reader;
        ASSERT_TRUE(reader.Open(bytes, u32(c.image.size())));
        EXPECT_EQ(reader.GetPCMByteLength(), 2000);
    }
}
