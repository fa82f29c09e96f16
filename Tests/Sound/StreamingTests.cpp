#include "SoundTestsSupport.h"

#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "PackWriter.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDOggReader.h"
#include "EngineCore/LowLevel/Sound/SNDPCMStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace SoundTestsSupport;

namespace {

// Ogg pages written and rewritten by hand, for images no encoder makes.
namespace OggPages {

std::uint32_t Checksum(const std::string& page)
{
    std::uint32_t sum = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        sum ^= std::uint32_t(i >= 22 && i < 26 ? 0 : std::uint8_t(page[i])) << 24;
        for (int k = 0; k < 8; ++k)
            sum = (sum & 0x80000000u) != 0 ? (sum << 1) ^ 0x04C11DB7u : sum << 1;
    }
    return sum;
}

void PutLE32(std::string& bytes, size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

// Gives a page its serial number and sequence number, and the checksum that follows.
std::string Stamped(std::string page, std::uint32_t serial, std::uint32_t sequence)
{
    PutLE32(page, 14, serial);
    PutLE32(page, 18, sequence);
    PutLE32(page, 22, Checksum(page));
    return page;
}

// Pages holding whole packets, as many as their segments need (flags: 2 begins a stream).
std::string Page(std::uint8_t flags, std::uint32_t serial, std::uint32_t sequence, std::int64_t granule,
                 const std::vector<std::string>& packets)
{
    std::string lacing;
    std::string body;
    for (const std::string& packet : packets) {
        lacing.append(packet.size() / 255, char(255));
        lacing += char(packet.size() % 255);
        body += packet;
    }
    std::string pages;
    for (size_t segment = 0, at = 0; segment < lacing.size(); segment += 255, flags = 1) {
        const std::string part = lacing.substr(segment, 255);
        size_t bytes = 0;
        for (char size : part)
            bytes += std::uint8_t(size);
        std::string page = std::string("OggS") + char(0) + char(flags) + std::string(20, '\0') + char(part.size());
        for (int i = 0; i < 8; ++i)
            page[6 + i] = char(std::uint64_t(granule) >> (8 * i));
        pages += Stamped(page + part + body.substr(at, bytes), serial, sequence++);
        at += bytes;
    }
    return pages;
}

std::vector<std::string> Split(const std::string& image)
{
    std::vector<std::string> pages;
    for (size_t at = 0; at + 27 <= image.size();) {
        const size_t segments = std::uint8_t(image[at + 26]);
        size_t size = 27 + segments;
        for (size_t i = 0; i < segments; ++i)
            size += std::uint8_t(image[at + 27 + i]);
        pages.push_back(image.substr(at, size));
        at += size;
    }
    return pages;
}

// Copies of an image one after the other, each a link of its own serial number.
std::string Chained(const std::string& image, int links)
{
    std::string chain;
    const std::vector<std::string> pages = Split(image);
    for (int link = 0; link < links; ++link)
        for (size_t i = 0; i < pages.size(); ++i)
            chain += Stamped(pages[i], 100 + link, std::uint32_t(i));
    return chain;
}

// Vorbis fields, from each byte's least significant bit.
class Bits {
public:
    void Put(std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i, ++at) {
            if (at % 8 == 0)
                bytes += '\0';
            bytes.back() = char(std::uint8_t(bytes.back()) | (((value >> i) & 1) << (at % 8)));
        }
    }
    std::string bytes;

private:
    size_t at = 0;
};

struct Codebook {
    std::uint32_t dimensions;
    std::uint32_t entries;  // a power of two, every entry of the same length
    std::uint32_t lookup;   // 0, or 2 with one-bit values
};

// The three headers of a mono stream whose setup holds the codebooks and then padding.
std::string HeadersWithCodebooks(const std::vector<Codebook>& books, size_t padding = 0)
{
    std::string identification = std::string("\x01vorbis") + std::string(4, '\0') + char(1);
    identification += std::string("\x40\x1F\0\0", 4) + std::string(12, '\0') + char(0x88) + char(1);
    const std::string comment = std::string("\x03vorbis") + std::string(8, '\0') + char(1);
    Bits setup;
    for (char c : std::string("\x05vorbis"))
        setup.Put(std::uint8_t(c), 8);
    setup.Put(std::uint32_t(books.size() - 1), 8);
    for (const Codebook& book : books) {
        setup.Put(0x564342, 24);
        setup.Put(book.dimensions, 16);
        setup.Put(book.entries, 24);
        setup.Put(1, 1);  // lengths in order: none of lengths 1 to n-1, all of length n
        setup.Put(0, 5);
        int bits = 0;
        while ((1u << bits) < book.entries)
            ++bits;
        for (int length = 1; length <= bits; ++length) {
            int width = 0;
            while ((book.entries >> width) != 0)
                ++width;
            setup.Put(length == bits ? book.entries : 0, width);
        }
        setup.Put(book.lookup, 4);
        if (book.lookup != 0) {
            setup.Put(0, 32);
            setup.Put(0, 32);
            setup.Put(0, 4);
            setup.Put(0, 1);
        }
    }
    return Page(2, 1, 0, 0, {identification}) + Page(0, 1, 1, 0, {comment, setup.bytes + std::string(padding, '\0')});
}

} // namespace OggPages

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
    template <typename T>
    void ExpectPaddingPastPagesRefused(u32 type, const char* kind);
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

// Before the decoder opens an image, its pages are judged: too many logical streams (links
// chained or streams beside each other) or codebooks too large for the decoder to hold are
// refused with one line, the decoder never reached.
TEST(OggReader, ImagesPastTheirBoundsAreRefusedBeforeTheDecoder)
{
    using namespace OggPages;
    const std::string ogg = MediaWriter::Ogg(MediaWriter::Tone(330.0, 1000, 1, 22050), 1, 22050);
    std::string besides;
    for (std::uint32_t serial = 1000; serial < 1257; ++serial)
        besides += Page(2, serial, 0, 0, {"not vorbis"});
    const std::string streams = "Ogg Vorbis image refused: more than 256 logical streams";
    const std::string setup = "Ogg Vorbis image refused: a setup's codebooks hold more than 524288 entries and values";
    const std::string books = "Ogg Vorbis image refused: its codebooks hold more than 4194304 entries and values";
    const std::string large = HeadersWithCodebooks({{1, 1u << 19, 0}});
    const struct {
        const char* label;
        std::string image;
        std::string line;  // empty: the image plays
        std::int32_t pcmBytes;
    } cases[] = {
        {"three links", Chained(ogg, 3), "", 3 * 2000},
        {"257 links", Chained(ogg, 257), streams, 0},
        {"255 streams beside one", besides.substr(0, besides.size() / 257 * 255) + ogg, "", 2000},
        {"256 streams beside one", besides.substr(0, besides.size() / 257 * 256) + ogg, streams, 0},
        {"a setup's entries", HeadersWithCodebooks({{1, 1u << 18, 0}, {1, 1u << 18, 0}, {1, 1u << 4, 0}}), setup, 0},
        {"a setup's values", HeadersWithCodebooks({{256, 1u << 11, 2}}), setup, 0},
        {"the links' entries", Chained(large, 9), books, 0},
        {"a setup's bytes", HeadersWithCodebooks({{1, 16, 0}}, 1u << 20),
         "Ogg Vorbis image refused: a setup of more than 1048576 bytes", 0},
    };
    Log::SetWarningCallback(&SoundTestLog::CollectLog);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LogLines().clear();
        LogBudget::Game().ResetForTesting();
        const u64 used = GameBudget::GetUsed();
        SNDOggReader reader;
        EXPECT_EQ(reader.Open(reinterpret_cast<const u8*>(c.image.data()), u32(c.image.size())), c.line.empty());
        if (c.line.empty()) {
            EXPECT_EQ(reader.GetPCMByteLength(), c.pcmBytes);
            EXPECT_TRUE(LogLines().empty());
        } else {
            EXPECT_EQ(LogLines(), std::vector<std::string>{c.line});
            EXPECT_EQ(GameBudget::GetUsed(), used);
        }
    }
    Log::SetWarningCallback(nullptr);
}

// What the decoder is estimated to hold is the game's while the reader holds it open, and an
// image the budget has no room for is not opened.
TEST(OggReader, TheDecodersHoldingsAreChargedWhileItIsOpen)
{
    const std::string image = MediaWriter::Ogg(MediaWriter::Tone(330.0, 1000, 2, 44100), 2, 44100);
    const auto* bytes = reinterpret_cast<const u8*>(image.data());
    const u64 used = GameBudget::GetUsed();
    const u64 limit = GameBudget::GetLimit();
    {
        SNDOggReader reader;
        ASSERT_TRUE(reader.Open(bytes, u32(image.size())));
        // The decoder of a small stereo file holds about 200 KB.
        EXPECT_GT(reader.GetDecoderBytes(), 100u << 10);
        EXPECT_LT(reader.GetDecoderBytes(), 4u << 20);
        EXPECT_EQ(GameBudget::GetUsed(), used + reader.GetDecoderBytes());
        const u64 needed = reader.GetDecoderBytes();
        reader.Close();
        EXPECT_EQ(GameBudget::GetUsed(), used);

        GameBudget::SetLimit(used + needed - 1);
        const u64 refusals = GameBudget::GetRefusalCount();
        EXPECT_FALSE(reader.Open(bytes, u32(image.size())));
        EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 1);
        GameBudget::SetLimit(used + needed);
        EXPECT_TRUE(reader.Open(bytes, u32(image.size())));
        GameBudget::SetLimit(limit);
    }
    EXPECT_EQ(GameBudget::GetUsed(), used);
}

// The decoder is told the stream ended once a Read has walked kMaxBytesWithoutSamples bytes
// without a sample; that Read fails with one line, and so does every later one, at once.
TEST(OggReader, AReadWalksABoundedRunOfBytesWithoutSamples)
{
    using namespace OggPages;
    const std::vector<std::string> pages = Split(MediaWriter::Ogg(MediaWriter::Tone(330.0, 4000, 1, 22050), 1, 22050));
    ASSERT_GE(pages.size(), 3u);
    // Packets that are no audio, the decoder passes over: 65,152-byte pages.
    const std::string filler = Page(0, 0, 0, 0, {std::string(1, '\x01') + std::string(254 * 255 + 99, 'x')});
    const std::string line = "Ogg Vorbis stream refused: more than 4194304 bytes without a sample";
    for (const int fillers : {60, 70}) {
        SCOPED_TRACE(fillers);
        std::string image;
        std::uint32_t sequence = 0;
        const std::uint32_t serial = std::uint8_t(pages[0][14]) | (std::uint8_t(pages[0][15]) << 8) |
                                     (std::uint8_t(pages[0][16]) << 16) | (std::uint32_t(std::uint8_t(pages[0][17])) << 24);
        for (size_t i = 0; i < pages.size(); ++i) {
            if (i == 2)
                for (int k = 0; k < fillers; ++k)
                    image += Stamped(filler, serial, sequence++);
            image += Stamped(pages[i], serial, sequence++);
        }
        Log::SetWarningCallback(&SoundTestLog::CollectLog);
        LogLines().clear();
        LogBudget::Game().ResetForTesting();
        SNDOggReader reader;
        ASSERT_TRUE(reader.Open(reinterpret_cast<const u8*>(image.data()), u32(image.size())));
        std::vector<u8> pcm(8000);
        if (fillers * filler.size() < SNDOggReader::kMaxBytesWithoutSamples) {
            EXPECT_EQ(reader.Read(pcm.data(), u32(pcm.size())), 8000);
            EXPECT_TRUE(LogLines().empty());
        } else {
            EXPECT_EQ(reader.Read(pcm.data(), u32(pcm.size())), -1);
            EXPECT_EQ(reader.Read(pcm.data(), u32(pcm.size())), -1);
            EXPECT_EQ(LogLines(), std::vector<std::string>{line});
        }
        Log::SetWarningCallback(nullptr);
    }
}

// A refused image fails to load as a sound and as a music, as a broken one does.
// A music holds at most 4 MiB past its last Ogg page (the decoder walks no further without a
// sample): on the disk it is judged once read; a compressed pack entry as it inflates, so that
// the rest is not inflated (the padded entry's stream is damaged at its very end, which a whole
// inflate would report).
// A music or sound of a 1 s tone: 4 MiB of zeros past its last page loads from the disk, one byte
// more is refused, and a pack entry padded by 24 MiB (its stream damaged at its end, so that a
// whole inflate would log a corruption line) is refused as it inflates.
template <typename T>
void StreamingTest::ExpectPaddingPastPagesRefused(u32 type, const char* kind)
{
    using Corvane::Tools::PackWriter;
    const bool music = type == ResourceType::Music;
    const std::string ogg = MediaWriter::Ogg(MediaWriter::Tone(330.0, 22050, 1, 22050), 1, 22050);
    const u32 past = SNDOggReader::kMaxBytesWithoutSamples;
    std::vector<std::uint8_t> padded(ogg.begin(), ogg.end());
    padded.resize(padded.size() + (24u << 20), 0);
    std::vector<std::uint8_t> damaged = PackWriter::CompressZlib(padded, 9);
    damaged.back() ^= 0xFF;
    PackWriter writer{PackWriter::Options()};
    writer.AddCompressed(music ? "Resources/Musics/Packed.mus" : "Resources/Sounds/Packed.snd", damaged,
                         static_cast<u32>(padded.size()));
    const std::string packPath = folder + (music ? "/Musics.zpq" : "/Sounds.zpq");
    ASSERT_TRUE(writer.Write(packPath));
    PakFile* pak = CORVANE_NEW(PakFile, MemoryCategory::None);
    ASSERT_TRUE(pak->Open(String(packPath.c_str()), 0, nullptr, String("gam"), nullptr));
    kernel->GetFileManager()->AddPakFile(pak); // the file manager owns it from here
    pak->SetMounted(true);
    const auto write = [&](const char* name, const std::string& bytes) {
        return music ? WriteMusic(name, bytes) : WriteSound(name, bytes);
    };
    ASSERT_TRUE(write("Edge", ogg + std::string(past, '\0')));
    ASSERT_TRUE(write("Past", ogg + std::string(past + 1, '\0')));

    const struct {
        const char* name;
        bool loads;
    } cases[] = {{"Edge", true}, {"Past", false}, {"Packed", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines().clear();
        const u64 used = GameBudget::GetUsed();
        T* loaded = Get<T>(type, c.name);
        EXPECT_EQ(loaded != nullptr, c.loads);
        EXPECT_EQ(Logged(std::string(kind) + " '" + c.name + "' refused: more than 4194304 bytes past its last Ogg page"),
                  !c.loads);
        EXPECT_FALSE(Logged("decompression"));
        if (loaded != nullptr) {
            EXPECT_NEAR(loaded->GetLength(), 1.0f, 0.01f);
            loaded->Release();
        } else {
            EXPECT_EQ(GameBudget::GetUsed(), used);
        }
    }
}

TEST_F(StreamingTest, AMusicPaddedPastItsPagesIsRefused)
{
    ExpectPaddingPastPagesRefused<SNDMusic>(ResourceType::Music, "Music");
}

TEST_F(StreamingTest, ASoundPaddedPastItsPagesIsRefused)
{
    ExpectPaddingPastPagesRefused<SNDSound>(ResourceType::Sound, "Sound");
}

TEST_F(StreamingTest, RefusedOggImagesLoadAsNeitherSoundNorMusic)
{
    const std::string ogg = MediaWriter::Ogg(MediaWriter::Tone(330.0, 1000, 1, 22050), 1, 22050);
    ASSERT_TRUE(WriteSound("Links", OggPages::Chained(ogg, 300)));
    ASSERT_TRUE(WriteMusic("Links", OggPages::Chained(ogg, 300)));
    const u64 used = GameBudget::GetUsed();
    EXPECT_EQ(Get<SNDSound>(ResourceType::Sound, "Links"), nullptr);
    EXPECT_EQ(Get<SNDMusic>(ResourceType::Music, "Links"), nullptr);
    EXPECT_TRUE(Logged("Ogg Vorbis image refused: more than 256 logical streams"));
    EXPECT_EQ(GameBudget::GetUsed(), used);
}
