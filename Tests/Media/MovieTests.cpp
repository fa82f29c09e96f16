#include "MediaTestsSupport.h"
#include "../WaitSupport.h"

#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"

namespace {

using namespace MediaTestsSupport;

using Picture = MediaWriter::Picture;

struct Yuv {
    std::uint8_t y, cb, cr;
};
struct Rgb {
    int r, g, b;
};

Picture Bands(Yuv top, Yuv bottom)
{
    Picture picture;
    picture.top = {top.y, top.cb, top.cr};
    picture.bottom = {bottom.y, bottom.cb, bottom.cr};
    return picture;
}

MediaWriter::Movie MovieOf(std::uint32_t width, std::uint32_t height, size_t frames, Picture picture,
                           bool withAudio = true)
{
    MediaWriter::Movie movie;
    movie.width = width;
    movie.height = height;
    movie.pictures.assign(frames, picture);
    if (withAudio) {
        const auto samples = static_cast<std::uint32_t>(44100.0 * static_cast<double>(frames) / 25.0);
        movie.audio = MediaWriter::Tone(440.0, samples, 1, 44100, 0.5);
    }
    return movie;
}

class MovieTest : public MediaFixture {
protected:
    MOVMovie* OpenFile(const std::string& name, const MediaWriter::Movie& movie)
    {
        const std::string path = Write(name, MediaWriter::Theora(movie));
        return kernel->GetMOVPlayer()->OpenExternalMovie(Origin::Game, String(("file://" + path).c_str()));
    }
    // The pixel at (x, y) of the frame buffer, in red, green, blue order.
    static Rgb PixelAt(MOVMovie* movie, u32 x, u32 y)
    {
        u32 red, green, blue, alpha;
        MOVMovie::GetByteOrder(movie->GetPixelFormat(), red, green, blue, alpha);
        const u8* pixel = movie->GetFrameBuffer() + (y * movie->GetTextureWidth() + x) * movie->GetBytesPerPixel();
        return {pixel[red], pixel[green], pixel[blue]};
    }
    static bool WaitForFrame(MOVMovie* movie)
    {
        return WaitFor([movie] { return movie->IsFrameReady(); });
    }
};

#define EXPECT_RGB(actual, expected)                                                                                 \
    do {                                                                                                             \
        const Rgb a_ = (actual);                                                                                     \
        const Rgb e_ = (expected);                                                                                   \
        EXPECT_EQ(a_.r, e_.r);                                                                                       \
        EXPECT_EQ(a_.g, e_.g);                                                                                       \
        EXPECT_EQ(a_.b, e_.b);                                                                                       \
    } while (0)

// Flat colours through the player: the integer conversion, worked out by hand for each.
TEST_F(MovieTest, FlatFramesConvertWithTheIntegerFormula)
{
    struct Case {
        Yuv yuv;
        Rgb rgb;
    };
    const Case cases[] = {
        {{100, 90, 200}, {200, 63, 32}}, {{16, 128, 128}, {16, 16, 16}},  {{235, 128, 128}, {235, 235, 235}},
        {{81, 90, 240}, {238, 16, 13}},  {{145, 54, 34}, {13, 239, 13}},  {{41, 240, 110}, {15, 16, 239}},
        {{200, 20, 20}, {48, 255, 8}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        MOVMovie* movie = OpenFile("flat" + std::to_string(index++) + ".ogg",
                                   MovieOf(320, 240, 5, Bands(c.yuv, c.yuv), false));
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->GetTexture(), movie->GetTexture());
        ASSERT_TRUE(WaitForFrame(movie));
        for (const auto& [x, y] : {std::pair<u32, u32>{0, 0}, {319, 0}, {160, 120}, {0, 239}, {319, 239}})
            EXPECT_RGB(PixelAt(movie, x, y), c.rgb);
        movie->Release();
    }
}

TEST_F(MovieTest, FramesLandUpsideDownInAPowerOfTwoTexture)
{
    MOVMovie* movie = OpenFile("bands.ogg", MovieOf(320, 240, 5, Bands({235, 128, 128}, {16, 128, 128})));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetFrameWidth(), 320);
    EXPECT_EQ(movie->GetFrameHeight(), 240);
    EXPECT_EQ(movie->GetTextureWidth(), 512);
    EXPECT_EQ(movie->GetTextureHeight(), 256);
    GFXTexture* texture = movie->GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 512u);
    EXPECT_EQ(texture->GetHeight(), 256u);
    ASSERT_TRUE(WaitForFrame(movie));
    // The bottom band comes first; rows and columns past the frame stay cleared (black, opaque).
    EXPECT_RGB(PixelAt(movie, 10, 5), (Rgb{16, 16, 16}));
    EXPECT_RGB(PixelAt(movie, 10, 234), (Rgb{235, 235, 235}));
    EXPECT_RGB(PixelAt(movie, 400, 10), (Rgb{0, 0, 0}));
    EXPECT_RGB(PixelAt(movie, 10, 250), (Rgb{0, 0, 0}));
    movie->Release();
}

// Chroma of 4:2:2 and 4:4:4 streams is read at its own plane size: read as 4:2:0, the lower
// rows would take the upper band's colour.
TEST_F(MovieTest, ChromaIsReadAtThePlaneSizeOfTheStream)
{
    for (const int chroma : {420, 422, 444}) {
        SCOPED_TRACE(chroma);
        MediaWriter::Movie spec = MovieOf(64, 64, 5, Bands({81, 90, 240}, {41, 240, 110}), false);
        spec.chroma = chroma;
        MOVMovie* movie = OpenFile("chroma" + std::to_string(chroma) + ".ogg", spec);
        ASSERT_NE(movie, nullptr);
        movie->GetTexture();
        ASSERT_TRUE(WaitForFrame(movie));
        EXPECT_RGB(PixelAt(movie, 5, 60), (Rgb{238, 16, 13}));
        EXPECT_RGB(PixelAt(movie, 5, 3), (Rgb{15, 16, 239}));
        movie->Release();
    }
}

TEST_F(MovieTest, PlaysToTheEndAndTheThreadStopsWhenTheLastMovieGoes)
{
    MOVPlayerThread& thread = kernel->GetMOVPlayer()->GetThread();
    MOVMovie* movie = OpenFile("short.ogg", MovieOf(64, 48, 10, Bands({100, 90, 200}, {100, 90, 200})));
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(thread.IsListed(movie));
    movie->GetTexture();
    EXPECT_TRUE(WaitFor([&] {
        movie->GetTexture();
        return movie->GetPlaybackProgress() == 1.0f;
    }));
    EXPECT_TRUE(movie->HasFlag(MOVMovie::kPaused));
    movie->Release();
    EXPECT_TRUE(WaitFor([&] { return !thread.IsRunning(); }));

    MOVMovie* again = OpenFile("again.ogg", MovieOf(64, 48, 3, Bands({100, 90, 200}, {100, 90, 200})));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(thread.IsRunning());
    again->Release();
}

TEST_F(MovieTest, AMovieNobodyDrawsNeverStarts)
{
    MOVMovie* movie = OpenFile("idle.ogg", MovieOf(64, 48, 10, Bands({100, 90, 200}, {100, 90, 200})));
    ASSERT_NE(movie, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(movie->GetClock(), 0.0f);
    EXPECT_FALSE(movie->IsFrameReady());
    EXPECT_TRUE(movie->HasFlag(MOVMovie::kPaused | MOVMovie::kPlayOnFirstUse));
    movie->Release();
}

TEST_F(MovieTest, TheoraOnlyPlaysWithoutAudioAndVorbisOnlyDoesNotOpen)
{
    MOVMovie* silent = OpenFile("silent.ogg", MovieOf(64, 48, 10, Bands({100, 90, 200}, {100, 90, 200}), false));
    ASSERT_NE(silent, nullptr);
    EXPECT_FALSE(silent->HasAudioTrack());
    silent->GetTexture();
    EXPECT_TRUE(WaitFor([&] {
        EXPECT_FALSE(silent->IsAudioReady());
        silent->GetTexture();
        return silent->GetPlaybackProgress() == 1.0f;
    }));
    silent->Release();

    MediaWriter::Movie spec = MovieOf(64, 48, 10, Bands({100, 90, 200}, {100, 90, 200}));
    spec.video = false;
    MOVMovie* audioOnly = OpenFile("audio.ogg", spec);
    // A file read as a stream waits for a video stream that never comes: no texture, not played.
    if (audioOnly != nullptr) {
        EXPECT_TRUE(audioOnly->HasFlag(MOVMovie::kOpenDeferred));
        EXPECT_EQ(audioOnly->GetTexture(), nullptr);
        EXPECT_FALSE(kernel->GetMOVPlayer()->GetThread().IsListed(audioOnly));
        audioOnly->Release();
    }
}

TEST_F(MovieTest, TheSoundTrackReachesTheSoundDevice)
{
    MOVMovie* movie = OpenFile("tone.ogg", MovieOf(64, 48, 50, Bands({100, 90, 200}, {100, 90, 200})));
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->HasAudioTrack());
    // Game frames of sound at about a game's pace, until a tenth of a second of them carried the
    // tone at its level (a 0.5 amplitude tone: about 6,900 RMS over a whole frame of the stereo
    // output; the start is silent until samples arrive). The movie's clock is the wall's, and a
    // movie at its end is silent: should it end before then (a main thread held for seconds), it
    // is played again from the start.
    int frames = 0, loud = 0, plays = 1;
    EXPECT_TRUE(WaitSupport::Until([&] {
        if (movie->HasFlag(MOVMovie::kPaused) && movie->GetPlaybackProgress() == 1.0f) {
            movie->Stop();
            movie->Play();
            ++plays;
        }
        movie->GetTexture();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        ++frames;
        loud += Rms(Frames(1)) > 5000.0 ? 1 : 0;
        return loud >= 6;
    })) << loud << " loud frames in " << frames << ", " << plays << " plays";
    movie->Release();
}

TEST_F(MovieTest, SeekRestartsReadingAtTheGivenShareOfTheFile)
{
    MOVMovie* movie = OpenFile("seek.ogg", MovieOf(64, 48, 50, Bands({100, 90, 200}, {100, 90, 200})));
    ASSERT_NE(movie, nullptr);
    movie->Pause();
    const f32 clock = movie->GetClock();
    movie->SetPlaybackProgress(0.5f);
    EXPECT_FALSE(movie->HasFlag(MOVMovie::kPaused));
    EXPECT_EQ(movie->GetClock(), clock);
    EXPECT_NEAR(movie->GetPlaybackProgress(), 0.5f, 0.01f);
    EXPECT_TRUE(WaitFor([&] {
        movie->GetTexture();
        return movie->GetPlaybackProgress() == 1.0f;
    }));
    movie->Release();
}

TEST_F(MovieTest, OpeningRefusesBadPathsAndOversizedFrames)
{
    MOVPlayer* player = kernel->GetMOVPlayer();
    struct Case {
        const char* path;
        const char* warning;  // null: refused without a log line
    };
    const Case cases[] = {
        {"ab", nullptr},
        {"movieogg", nullptr},
        {"movie.avi", "Error while opening movie 'movie.avi' : unsupported file extension."},
        {"movie.mp4", "Error while opening movie 'movie.mp4' : unsupported file extension."},
        {"missing.ogg", "Error while opening movie 'missing.ogg'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogLines().clear();
        EXPECT_EQ(player->OpenExternalMovie(Origin::Game, String(c.path)), nullptr);
        if (c.warning == nullptr)
            EXPECT_TRUE(LogLines().empty());
        else
            EXPECT_TRUE(Logged(c.warning));
    }

    // A plain relative path opens under the data folder, whatever the case of its extension.
    Write("Upper.OGG", MediaWriter::Theora(MovieOf(64, 48, 3, Bands({100, 90, 200}, {100, 90, 200}))));
    MOVMovie* upper = player->OpenExternalMovie(Origin::Game, String("Upper.OGG"));
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->GetFrameWidth(), 64);
    upper->Release();

    // Frame sizes come from the file: above the largest texture the open fails cleanly.
    MOVMovie::SetMaxFrameSize(256);
    LogLines().clear();
    EXPECT_EQ(OpenFile("large.ogg", MovieOf(320, 240, 2, Bands({100, 90, 200}, {100, 90, 200}), false)), nullptr);
    EXPECT_TRUE(Logged("Movie frame of 320x240 is larger than 256"));
    MOVMovie::SetMaxFrameSize(MOVMovie::kDefaultMaxFrameSize);
}

// A movie takes its decoder, frame buffer and texture from the game budget once the header gives
// the frame's size, before any is made: past the budget, or past the device's largest texture,
// the open fails with one line and holds nothing. One that opens holds the decoder and the
// frame buffer in its share and the texture as the texture counts itself; a rewind takes nothing
// more, and all of it goes back with the movie.
TEST_F(MovieTest, AMovieTakesItsFrameFromTheBudgetBeforeMakingIt)
{
    const MediaWriter::Movie clip = MovieOf(64, 48, 5, Bands({100, 90, 200}, {100, 90, 200}), false);
    GFXDevice* device = kernel->GetGFXDevice();
    const bool copies = device->GetCapabilities().bKeepTextureCopies != 0;
    const u64 decoder = MOVMovie::GetDecoderBytes(64, 48, 0);
    // A 64 x 64 texture of 4 bytes a pixel: the frame buffer, the device's copy and the CPU copy.
    const u64 frame = 64 * 64 * 4;
    const u64 whole = decoder + frame + frame * (copies ? 2 : 1);
    const u64 base = GameBudget::GetUsed();
    const u32 largest = device->GetMaxTextureSize();
    struct Case {
        const char* name;
        u64 room;    // above what is held
        u32 largest; // the device's largest texture side
        const char* line;
    };
    const Case cases[] = {
        {"budget", whole - 1, largest, "Movie of "},
        {"device", whole, 32, "Movie frame of 64x48 needs a texture of 64x64, larger than the device's 32"},
        {"fits", whole, largest, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameBudget::SetLimit(base + c.room);
        device->SetTextureCapabilities(device->SupportsRGB565Textures(), device->SupportsLuminanceTextures(), c.largest);
        LogLines().clear();
        MOVMovie* movie = OpenFile(std::string(c.name) + ".ogg", clip);
        device->SetTextureCapabilities(device->SupportsRGB565Textures(), device->SupportsLuminanceTextures(), largest);
        if (c.line != nullptr) {
            EXPECT_EQ(movie, nullptr);
            EXPECT_TRUE(Logged(c.line));
            EXPECT_FALSE(Logged("Error while opening movie"));
            EXPECT_EQ(GameBudget::GetUsed(), base);
            continue;
        }
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->GetBudgetBytes(), decoder + frame);
        EXPECT_EQ(GameBudget::GetUsed(), base + whole);
        movie->GetTexture();
        ASSERT_TRUE(WaitForFrame(movie));
        movie->Stop();
        movie->GetTexture();
        EXPECT_EQ(GameBudget::GetUsed(), base + whole);
        movie->Release();
        EXPECT_EQ(GameBudget::GetUsed(), base);
    }
    GameBudget::Reset();
}

TEST_F(MovieTest, StopRewindsToAClearedFrameAtTheNextDraw)
{
    MOVMovie* movie = OpenFile("stop.ogg", MovieOf(64, 48, 25, Bands({235, 128, 128}, {235, 128, 128}), false));
    ASSERT_NE(movie, nullptr);
    movie->GetTexture();
    ASSERT_TRUE(WaitForFrame(movie));
    movie->Stop();
    EXPECT_TRUE(movie->HasFlag(MOVMovie::kRewindPending));
    EXPECT_NE(movie->GetTexture(), nullptr);
    EXPECT_FALSE(movie->HasFlag(MOVMovie::kRewindPending));
    EXPECT_TRUE(movie->HasFlag(MOVMovie::kPaused));
    EXPECT_EQ(movie->GetClock(), 0.0f);
    EXPECT_RGB(PixelAt(movie, 10, 10), (Rgb{0, 0, 0}));
    EXPECT_TRUE(kernel->GetMOVPlayer()->GetThread().IsListed(movie));
    movie->Release();
}

TEST_F(MovieTest, TransparentColourKeysMatchingPixels)
{
    MOVMovie* movie = OpenFile("key.ogg", MovieOf(64, 48, 5, Bands({100, 90, 200}, {235, 128, 128}), false));
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->GetBytesPerPixel(), 4u);
    // Key on (200, 63, 32) with tolerance 0: only the exact colour turns transparent.
    movie->SetTransparentColor(200u << 24 | 63u << 16 | 32u << 8 | 0u);
    movie->GetTexture();
    ASSERT_TRUE(WaitForFrame(movie));
    u32 red, green, blue, alpha;
    MOVMovie::GetByteOrder(movie->GetPixelFormat(), red, green, blue, alpha);
    const auto alphaAt = [&](u32 x, u32 y) {
        return movie->GetFrameBuffer()[(y * movie->GetTextureWidth() + x) * 4 + alpha];
    };
    EXPECT_EQ(alphaAt(5, 40), 0);    // the top band, now at the bottom
    EXPECT_EQ(alphaAt(5, 5), 255);   // white stays opaque
    movie->ClearTransparentColor();
    EXPECT_EQ(alphaAt(5, 40), 255);
    movie->Release();
}

} // namespace
