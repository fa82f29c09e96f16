/*
 * Drives the OpenAL back end through the sound device and checks what comes out at several levels:
 * channel handles, source state, the loudness of rendered frames, logged lines and game budget
 * figures. A typical test builds a small media image in memory, writes it as a sound file, fetches
 * it as a resource, plays or measures it and releases it. The captured log and the budget limit
 * outlive a single step, so tests clear the one and reset the other around the load being judged.
 * The VAG decoder test needs no device and calls the static decoder on hand-made blocks.
 */
#include "SoundTestsSupport.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "PackWriter.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace SoundTestsSupport;

namespace {

class OpenALBackendTest : public SoundFixture {
protected:
    // A mono tone of the given length as a WAV sound.
    SNDSound* Tone(const std::string& name, f32 seconds)
    {
        const auto frames = static_cast<std::uint32_t>(seconds * kRate);
        // EXPECT rather than ASSERT, since a fatal assertion can return only from a function
        // without a result; callers check the pointer for null instead.
        EXPECT_TRUE(WriteSound(name, MediaWriter::Wav(MediaWriter::Tone(440.0, frames, 1, kRate), 1, kRate)));
        // The caller owns the reference it gets here and has to release it.
        return Get<SNDSound>(ResourceType::Sound, name);
    }
    SNDDevice::ChannelHandle Play(SNDSound* sound, bool loop, f32 priority, f32 volume = 1.0f)
    {
        // Null position and velocity, so these sounds have no place in the world. The result is -1
        // when no channel is given.
        return device->PlaySound(sound, loop, 1, nullptr, nullptr, volume, priority, 0.0f, 0.0f, 1.0f);
    }
};

} // namespace

TEST_F(OpenALBackendTest, SixteenSampleChannelsShareByPriorityAndAge)
{
    // Samples get half of the 32 sources, channels 16 to 31, which is why the loop below fills the
    // range with sixteen plays.
    ASSERT_EQ(AudioBackend_OpenAL::GetInstance()->GetSourceCount(), 32u);
    SNDSound* sound = Tone("Long", 2.0f);
    ASSERT_NE(sound, nullptr);
    std::vector<SNDDevice::ChannelHandle> handles;
    for (int i = 0; i < 16; ++i)
        handles.push_back(Play(sound, false, 1.0f));
    // A handle is a serial number above the low byte and a channel in it: the first play gives (1
    // << 8) | 16 = 0x110, the sixteenth (16 << 8) | 31 = 0x101F.
    EXPECT_EQ(handles[0], 0x110);
    EXPECT_EQ(handles[15], 0x101F);
    Frames(1);

    // With every channel busy at priority 1, a lower priority finds nothing it may replace.
    EXPECT_EQ(Play(sound, false, 0.0f), -1);
    // An equal priority is enough to take a channel, and age then decides which one: channel 16,
    // started first. The new serial makes handles[0] stale although the channel itself is busy
    // again.
    const SNDDevice::ChannelHandle taken = Play(sound, false, 1.0f);
    ASSERT_NE(taken, -1);
    EXPECT_EQ(taken & 0xFF, 16) << "the oldest sound gives way";
    EXPECT_FALSE(device->IsChannelPlaying(handles[0]));
    EXPECT_TRUE(device->IsChannelPlaying(handles[1]));
    sound->Release();
}

TEST_F(OpenALBackendTest, ALoopingSoundKeepsItsChannel)
{
    SNDSound* sound = Tone("Loop", 0.1f);
    ASSERT_NE(sound, nullptr);
    std::vector<SNDDevice::ChannelHandle> handles;
    for (int i = 0; i < 16; ++i)
        handles.push_back(Play(sound, true, 0.0f));
    Frames(30); // longer than the sound: looping keeps every channel busy
    // Priority 100 against 0 would win a channel from a sound that does not loop, so this refusal
    // comes from looping alone.
    EXPECT_EQ(Play(sound, false, 100.0f), -1);
    for (SNDDevice::ChannelHandle handle : handles)
        EXPECT_TRUE(device->IsChannelPlaying(handle));
    sound->Release();
}

TEST_F(OpenALBackendTest, PitchRolloffAndGain)
{
    SNDSound* sound = Tone("Tone", 1.0f);
    ASSERT_NE(sound, nullptr);
    const SNDDevice::ChannelHandle handle = Play(sound, false, 1.0f);
    // The request lies below the lowest pitch and is raised to it. That floor, 1/32, is exact in
    // binary, so the check can compare for equality.
    device->SetChannelPitch(handle, 0.01f);
    ALfloat pitch = 0.0f;
    alGetSourcef(SourceOf(handle), AL_PITCH, &pitch);
    EXPECT_EQ(pitch, 0.03125f);

    ALint relative = -1;
    // A rolloff of zero switches the source to listener-relative, and a nonzero one switches it
    // back. The flag starts at -1 so that a failed query cannot pass for either answer.
    device->SetChannelRolloffFactor(handle, 1.0f);
    alGetSourcei(SourceOf(handle), AL_SOURCE_RELATIVE, &relative);
    EXPECT_EQ(relative, AL_FALSE);
    device->SetChannelRolloffFactor(handle, 0.0f);
    alGetSourcei(SourceOf(handle), AL_SOURCE_RELATIVE, &relative);
    EXPECT_EQ(relative, AL_TRUE);
    device->StopChannel(handle);

    // The first frame of each holds the previous sound's fade-out.
    const SNDDevice::ChannelHandle full = Play(sound, false, 1.0f);
    Frames(1);
    const f32 loud = Rms(Frames(10));
    device->StopChannel(full);
    Play(sound, false, 1.0f, 0.5f);
    Frames(1);
    const f32 soft = Rms(Frames(10));
    // Guards the division below: two silent recordings would give no usable ratio.
    ASSERT_GT(loud, 1000.0f);
    EXPECT_NEAR(soft / loud, 0.5f, 0.005f);
    sound->Release();
}

TEST_F(OpenALBackendTest, SoundFilesOfEachKindLoad)
{
    // 22,050 frames at kRate last half a second, the length expected of both the WAV and the Ogg
    // below.
    const MediaWriter::Samples mono = MediaWriter::Tone(440.0, 22050, 1, kRate);
    ASSERT_TRUE(WriteSound("Wav", MediaWriter::Wav(mono, 1, kRate)));
    ASSERT_TRUE(WriteSound("Ogg", MediaWriter::Ogg(MediaWriter::Tone(440.0, 22050, 2, kRate), 2, kRate)));
    // Three blocks at 22,050 Hz: 84 samples play for 84 / 22050 s, not at 44,100 Hz.
    const std::vector<MediaWriter::VAGBlock> blocks = MediaWriter::EncodeVag(MediaWriter::Tone(440.0, 84, 1, 22050));
    ASSERT_TRUE(WriteSound("Vag", MediaWriter::Vag(blocks, 22050)));

    SNDSound* wav = Get<SNDSound>(ResourceType::Sound, "Wav");
    SNDSound* ogg = Get<SNDSound>(ResourceType::Sound, "Ogg");
    SNDSound* vag = Get<SNDSound>(ResourceType::Sound, "Vag");
    ASSERT_TRUE(wav && ogg && vag);
    EXPECT_FLOAT_EQ(wav->GetLength(), 0.5f);
    EXPECT_NEAR(ogg->GetLength(), 0.5f, 0.001f);
    EXPECT_FLOAT_EQ(vag->GetLength(), 84.0f / 22050.0f);
    // Playing waits for the Ogg decoder thread; the sample then holds every decoded byte.
    EXPECT_NE(Play(ogg, false, 1.0f), -1);
    EXPECT_FALSE(ogg->IsDecoding());
    EXPECT_FLOAT_EQ(device->GetSampleLength(ogg->GetSample()), 0.5f);
    EXPECT_GT(Rms(Frames(5)), 1000.0f);
    for (SNDSound* sound : {wav, ogg, vag})
        sound->Release();
}

TEST_F(OpenALBackendTest, ACancelledOggDecodeLoadsNoSampleAndAStopEndsTheDecode)
{
    const std::string image = MediaWriter::Ogg(MediaWriter::Tone(440.0, 22050, 2, kRate), 2, kRate);
    ASSERT_TRUE(WriteSound("Ogg", image));
    SNDSound* ogg = Get<SNDSound>(ResourceType::Sound, "Ogg");
    ASSERT_NE(ogg, nullptr);
    ogg->CancelAsyncLoad();
    // Cancelling only asks the decoder to stop. The loop waits until it has really finished, and
    // only then does a sample of 0 prove that nothing was loaded.
    while (!ogg->FinishDecoding()) {
    }
    EXPECT_EQ(ogg->GetSample(), 0u);
    ogg->Release();

    // Stereo 16-bit sound takes 4 bytes a frame, so the decode needs 22050 * 4 = 88,200 bytes; the
    // other 4,096 are slack, so the buffer's size cannot be what ends a decode.
    std::vector<char> out(22050 * 4 + 4096);
    u32 decoded = 0;
    bool tooSmall = false;
    // The callback is the decoder's stop request. Answering true from the start makes the call
    // fail with nothing decoded, while the same input with false below decodes in full.
    EXPECT_FALSE(SNDDevice::DecodeOggVorbis(image.data(), u32(image.size()), u32(out.size()), out.data(), decoded,
                                            tooSmall, [] { return true; }));
    EXPECT_EQ(decoded, 0u);
    EXPECT_TRUE(SNDDevice::DecodeOggVorbis(image.data(), u32(image.size()), u32(out.size()), out.data(), decoded,
                                           tooSmall, [] { return false; }));
    EXPECT_EQ(decoded, 22050u * 4);
}

// While an Ogg sound decodes, its share holds the samples and the decoder's copy of the stream's
// pages, not the bytes past them; once decoded, the samples alone.
TEST_F(OpenALBackendTest, AnOggSoundsDecoderSourceIsChargedWhileItDecodes)
{
    const std::string image = MediaWriter::Ogg(MediaWriter::Tone(440.0, 22050, 2, kRate), 2, kRate);
    const u64 pcmBytes = 22050 * 4;
    // A mebibyte of zeros after the stream's end shows up in the held bytes at once if the whole
    // file is charged instead of its pages.
    ASSERT_TRUE(WriteSound("Padded", image + std::string(1 << 20, '\0')));
    SNDSound* ogg = Get<SNDSound>(ResourceType::Sound, "Padded");
    ASSERT_NE(ogg, nullptr);
    // The larger share exists only during the decode, so the figure below means nothing once this
    // is false.
    ASSERT_TRUE(ogg->IsDecoding());
    EXPECT_EQ(ogg->GetHeldBytes(), pcmBytes + image.size());
    // FinishDecoding is polled until it reports completion; the sleep leaves the processor to the
    // decoder in between.
    while (!ogg->FinishDecoding())
        usleep(1000);
    EXPECT_NE(ogg->GetSample(), 0u);
    EXPECT_EQ(ogg->GetHeldBytes(), pcmBytes);
    ogg->Release();
}

// A VAG or 8-bit AU sound widens as it decodes: its samples and the back end's copy are taken
// from the game budget before the decode (refused one byte short), and the sample's bytes are kept.
TEST_F(OpenALBackendTest, ASoundThatWidensAsItDecodesIsChargedFromItsHeader)
{
    // The header text is given its length of 20 because it contains zero bytes, at which a plain C
    // string would end.
    std::string au = std::string(".snd") + std::string("\0\0\0\x18\0\x01\x86\xA0\0\0\0\x02\0\0\x1F\x40\0\0\0\x01", 20);
    for (int i = 0; i < 100000; ++i)
        au.push_back(static_cast<char>(i * 7));
    const std::string vag = MediaWriter::Vag(MediaWriter::EncodeVag(MediaWriter::Tone(440.0, 28 * 1000, 1, 22050)), 22050);
    // The images are held by reference, so both strings have to outlive this table.
    const struct {
        const char* name;
        const std::string& image;
    } cases[] = {{"Au8", au}, {"Vag", vag}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteSound(c.name, c.image));
        SNDSound* sound = Get<SNDSound>(ResourceType::Sound, c.name);
        ASSERT_NE(sound, nullptr);
        ALint alBytes = 0;
        alGetBufferi(static_cast<ALuint>(sound->GetSample()), AL_SIZE, &alBytes);
        // Proves that the sound did widen. The AU goes from 100,000 bytes to 200,000, and each
        // 16-byte VAG block becomes 28 samples, or 56 bytes.
        ASSERT_GT(static_cast<u64>(alBytes), c.image.size() * 3 / 2);
        // The sample's bytes (a VAG's end block may decode to nothing).
        EXPECT_GE(sound->GetHeldBytes(), static_cast<u64>(alBytes));
        // The allowance of 56 bytes is one VAG block's worth of decoded samples.
        EXPECT_LE(sound->GetHeldBytes(), static_cast<u64>(alBytes) + 56);
        // Loading needs the samples and the back end's copy together, twice what stays held:
        // 400,000 bytes for the AU.
        const u64 loading = 2 * sound->GetHeldBytes();
        sound->Release();

        // The two rooms straddle the boundary: one byte short has to be refused exactly once, and
        // the exact amount has to load without a refusal.
        for (const u64 room : {loading - 1, loading}) {
            // Read afresh on each turn, since the limit is set relative to it. It also serves at
            // the end to show that neither a refused nor a released sound leaves anything charged.
            const u64 used = GameBudget::GetUsed();
            GameBudget::SetLimit(used + room);
            const u64 refusals = GameBudget::GetRefusalCount();
            SNDSound* again = Get<SNDSound>(ResourceType::Sound, c.name);
            const u64 refused = GameBudget::GetRefusalCount() - refusals;
            GameBudget::Reset();
            EXPECT_EQ(again != nullptr, room == loading) << room;
            EXPECT_EQ(refused, room == loading ? 0u : 1u) << room;
            if (again != nullptr)
                again->Release();
            EXPECT_EQ(GameBudget::GetUsed(), used);
        }
    }
}

// A sound in a pack is judged from its entry's declared size and header before the rest is
// inflated: each large entry is a stream of its header alone, which a whole inflate would find
// broken. A small one still loads from the pack.
TEST_F(OpenALBackendTest, ASoundPastItsLimitsIsRefusedFromItsDeclaredSize)
{
    using Corvane::Tools::PackWriter;
    const std::string wav = MediaWriter::Wav(MediaWriter::Tone(440.0, 1000, 1, kRate), 1, kRate);
    const std::string vag = MediaWriter::Vag(MediaWriter::EncodeVag(MediaWriter::Tone(440.0, 28 * 4, 1, 22050)), 22050);
    // The header's length field is all ones, so it gives no usable size and the amount expected
    // below comes from the entry's declared size.
    const std::string au = std::string(".snd") + std::string("\0\0\0\x18\xFF\xFF\xFF\xFF\0\0\0\x02\0\0\x1F\x40\0\0\0\x01", 20) +
                           std::string(40, '\x10');
    // Copies at most count bytes and stops at the end of the text, so a short image is never read
    // past.
    auto bytes = [](const std::string& text, size_t count) {
        return std::vector<std::uint8_t>(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(count, text.size())));
    };
    PackWriter writer{PackWriter::Options()};
    writer.AddFile("Resources/Sounds/Small.snd", bytes(wav, wav.size()));
    const struct {
        const char* name;
        const std::string& image;
        // The inflated size the entry claims, although its stream holds no more than 64 bytes.
        u32 declared;
        const char* line; // the refusal's line; none for the budget's own
        // The request that the budget has to have turned down. The WAV asks for its declared 60
        // MiB; the AU asks for its size less the 24 header bytes, doubled by widening and doubled
        // again for the back end's copy: 83,885,984 bytes.
        u64 budgetAsked;
    } cases[] = {
        {"Wav", wav, 60u << 20, nullptr, 60u << 20},
        {"Au8", au, 20u << 20, nullptr, 2 * (u64(20u << 20) - 24) * 2},
        {"Vag", vag, 20u << 20, "Sound 'Vag' refused: its samples take", 0},
    };
    for (const auto& c : cases)
        writer.AddCompressed(std::string("Resources/Sounds/") + c.name + ".snd",
                             PackWriter::CompressZlib(bytes(c.image, 64), 9), c.declared);
    const std::string packPath = folder + "/Sounds.zpq";
    ASSERT_TRUE(writer.Write(packPath));
    PakFile* pak = CORVANE_NEW(PakFile, MemoryCategory::None);
    ASSERT_TRUE(pak->Open(String(packPath.c_str()), 0, nullptr, String("gam"), nullptr));
    kernel->GetFileManager()->AddPakFile(pak); // the file manager owns it from here
    pak->SetMounted(true);

    // Room for 16 MiB, far below what the WAV and AU ask for yet ample for the small sound at the
    // end.
    GameBudget::SetLimit(GameBudget::GetUsed() + (16u << 20));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines().clear();
        const u64 refusals = GameBudget::GetThreadRefusalCount();
        EXPECT_EQ(Get<SNDSound>(ResourceType::Sound, c.name), nullptr);
        // A line about decompression would mean that the short stream had been inflated to its end
        // before the refusal.
        EXPECT_FALSE(Logged("decompression"));
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line));
        } else {
            // One refusal of exactly the expected size shows that the amount was worked out from
            // the header and asked for once.
            EXPECT_EQ(GameBudget::GetThreadRefusalCount(), refusals + 1);
            EXPECT_EQ(GameBudget::GetThreadLastRefusedBytes(), c.budgetAsked);
        }
    }
    // Loaded while the limit still holds, so the refusals above are shown not to block a sound
    // that fits.
    SNDSound* small = Get<SNDSound>(ResourceType::Sound, "Small");
    GameBudget::Reset();
    ASSERT_NE(small, nullptr);
    EXPECT_NEAR(small->GetLength(), 1000.0f / kRate, 1e-6f);
    small->Release();
}

TEST_F(OpenALBackendTest, BadSoundFilesFailWithTheirWarnings)
{
    std::string mp3(64, '\x11');
    mp3[0] = '\xFF';
    ASSERT_TRUE(WriteSound("Mp3", mp3));
    EXPECT_EQ(Get<SNDSound>(ResourceType::Sound, "Mp3"), nullptr);
    EXPECT_TRUE(Logged("MP3 files not supported anymore. Use OGG Vorbis instead."));
    EXPECT_TRUE(Logged("SND Driver Error : Unsupported file type."));

    // A data chunk stated larger than the file holds.
    std::string lying = MediaWriter::Wav(MediaWriter::Tone(440.0, 100, 1, kRate), 1, kRate);
    // Byte 41 is the second byte of the data chunk's little-endian length. With 100 16-bit samples
    // the length of 200 becomes 0x7FC8, or 32,712.
    lying[41] = '\x7F';
    ASSERT_TRUE(WriteSound("Lying", lying));
    EXPECT_EQ(Get<SNDSound>(ResourceType::Sound, "Lying"), nullptr);

    // A chunk whose length reaches past the file is refused before the file reader sizes
    // anything by it.
    std::string chunky = MediaWriter::Wav(MediaWriter::Tone(440.0, 100, 1, kRate), 1, kRate);
    // The chunk goes in ahead of the data chunk. Its length, 0xFFFFFFF0, is chosen to wrap: added
    // to its content's offset of 44 in 32 bits it gives 28, which looks like a place inside the
    // file.
    chunky.insert(36, std::string("LIST\xF0\xFF\xFF\xFF", 8));
    ASSERT_TRUE(WriteSound("Chunky", chunky));
    LogLines().clear();
    EXPECT_EQ(Get<SNDSound>(ResourceType::Sound, "Chunky"), nullptr);
    EXPECT_TRUE(Logged("SND Driver Error : The sound data was corrupt or truncated."));

    std::string big = MediaWriter::Wav(MediaWriter::Tone(440.0, 100, 1, kRate), 1, kRate);
    // Zeros after the stated data bring the file to exactly the threshold, which must not warn.
    // One more byte makes 102,401 and does.
    big.resize(SNDSound::kBigFileSize, '\0');
    ASSERT_TRUE(WriteSound("Edge", big));
    LogLines().clear();
    SNDSound* edge = Get<SNDSound>(ResourceType::Sound, "Edge");
    EXPECT_FALSE(Logged("Loading a big sound file"));
    big.push_back('\0');
    ASSERT_TRUE(WriteSound("Big", big));
    SNDSound* large = Get<SNDSound>(ResourceType::Sound, "Big");
    EXPECT_TRUE(Logged("Loading a big sound file : 'Big' (102401 bytes)"));
    for (SNDSound* sound : {edge, large})
        if (sound != nullptr)
            sound->Release();
}

TEST(VAGDecoding, BlocksPredictorsClampingAndEnd)
{
    // Builds a block from its predictor and shift byte, its flags and one byte repeated 14 times;
    // at two samples a byte that makes 28 samples.
    auto block = [](std::uint8_t head, std::uint8_t flags, std::uint8_t nibbles) {
        MediaWriter::VAGBlock b{};
        b[0] = head;
        b[1] = flags;
        for (int i = 2; i < 16; ++i)
            b[i] = nibbles;
        return b;
    };
    struct Case {
        const char* what;
        std::vector<MediaWriter::VAGBlock> blocks;
        u32 samples;
        std::int16_t last;
    };
    // A nibble of 1 with no shift and no prediction decodes to 1 << 12 = 4096. An end flag drops
    // its own block as well as those after it, which leaves 28 samples of three blocks.
    const Case cases[] = {
        {"two plain blocks", {block(0x00, 0, 0x11), block(0x00, 0, 0x11)}, 56, 4096},
        {"an end flag stops", {block(0x00, 0, 0x11), block(0x00, 7, 0x11), block(0x00, 0, 0x11)}, 28, 4096},
        // Predictor 4 feeds 7 << 12 back until it would wrap: it stays at the top.
        {"loud passage clamps", {block(0x40, 0, 0x77), block(0x40, 0, 0x77)}, 56, 32767},
        {"predictor above 4 uses the last row", {block(0xF0, 0, 0x77), block(0x40, 0, 0x77)}, 56, 32767},
    };
    for (const Case& c : cases) {
        // A header rate of 0 is no usable rate, and the decoder is expected to report 44,100
        // instead.
        const std::string image = MediaWriter::Vag(c.blocks, 0);
        // A 16-byte block decodes to 56 bytes, 3.5 times its size, so eight times the image leaves
        // ample room.
        std::vector<u8> out(image.size() * 8);
        u32 written = 0;
        u32 rate = 0;
        ASSERT_TRUE(AudioBackend_OpenAL::DecodeVAG(reinterpret_cast<const u8*>(image.data()),
                                                   static_cast<u32>(image.size()), out.data(),
                                                   static_cast<u32>(out.size()), written, rate))
            << c.what;
        EXPECT_EQ(written, c.samples * 2) << c.what;
        EXPECT_EQ(rate, 44100u) << c.what;
        // Samples are stored low byte first, and written counts bytes, so the last sample is its
        // final two.
        const auto last = static_cast<std::int16_t>(out[written - 2] | (out[written - 1] << 8));
        EXPECT_EQ(last, c.last) << c.what;
    }
}

// What would abort a debug build refuses quietly and logs.
TEST_F(OpenALBackendTest, NamesThatAreNoBufferOrStreamAreRefused)
{
    AudioBackend_OpenAL* backend = AudioBackend_OpenAL::GetInstance();
    // No buffer was created under this name. The length query answers 0 and the free is turned
    // away with a logged check.
    EXPECT_EQ(device->GetSampleLength(987654), 0.0f);
    device->FreeSample(987654);
    EXPECT_TRUE(Logged("Sound check failed: alIsBuffer ( _iSample )"));
    LogLines().clear();
    backend->StreamClose(0);
    EXPECT_EQ(backend->StreamGetLength(0), 0.0f);
    EXPECT_TRUE(Logged("Sound check failed: _iHandle > 0"));
    EXPECT_FALSE(backend->UpdateStreamBuffer(nullptr, 0));
    EXPECT_TRUE(Logged("Sound check failed: _pStream"));
}
