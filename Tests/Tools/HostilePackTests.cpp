// Small packs whose files unpack or decode to gigabytes, played by k7zplayer: each play ends in
// time, the refused file is named in one log line and the player's memory stays far below what
// the file claims. The stage is built by the README's tools; the pack by the pack writer, which
// takes a padded file as a stream so that no gigabyte is ever written or held here.
#include "PackWriter.h"
#include "ToolProcess.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

using namespace ToolTest;
using Corvane::Tools::PackWriter;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMiB = 1u << 20;
// Under the sanitizers on two loaded cores the unchanged game plays in well under this.
constexpr double kDeadlineSeconds = 240.0;
// Growth of the peak memory over the unchanged game's that only a fault reaches: each hostile
// file claims at least 300 MiB more.
constexpr long kGrowthKilobytes = 200 * 1024;

// The user model enters the room (whose music and sound bank the scene names), shows a HUD
// label with the picture "Big" as its background, keeps the pictures "Pic0" to "Pic9" loaded,
// makes a pixel map brush of the picture "Brush" (none unless a case adds it),
// plays the music and the sound, and says so.
const char* const kOnInit = R"(function Probe.onInit ( )
    print ( "[Probe] scene " .. tostring ( application.setCurrentUserScene ( "Room" ) ) )
    for i = 0, 9 do
        application.forceResourceToStayLoaded ( "Pic" .. i, application.kResourceTypeTexture, true )
    end
    local hUser = application.getCurrentUser ( )
    local hBack = hud.newComponent ( hUser, hud.kComponentTypeLabel, "back" )
    hud.setComponentBackgroundImage ( hBack, "Big" )
    pixelmap.createBrushFromTexture ( pixelmap.newInstance ( 8, 8 ), "Stamp", "Brush" )
    local hScene = application.getCurrentUserScene ( )
    if ( hScene ) then
        music.play ( hScene, 0, 0 )
        sound.play ( scene.getTaggedObject ( hScene, "Eye" ), 0, 1, false, 0.5 )
    end
    print ( "[Probe] started" )
end
)";

Bytes ReadBytes(const std::string& path)
{
    const std::string text = ReadText(path);
    return Bytes(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    WriteText(path, std::string(bytes.begin(), bytes.end()));
}

// A run-length TGA of side x side pixels of one colour: 128-pixel runs, 5 bytes each.
Bytes RunLengthTGA(std::uint32_t side)
{
    Bytes tga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::uint8_t(side), std::uint8_t(side >> 8),
                 std::uint8_t(side), std::uint8_t(side >> 8), 32, 8};
    const std::uint8_t run[] = {0xFF, 10, 20, 30, 255};
    const std::uint64_t runs = (std::uint64_t(side) * side + 127) / 128;
    tga.reserve(tga.size() + runs * sizeof run);
    for (std::uint64_t i = 0; i < runs; ++i)
        tga.insert(tga.end(), run, run + sizeof run);
    return tga;
}

std::uint32_t BigEndian(std::uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

void AddChunk(Bytes& png, const char* type, const Bytes& data)
{
    const std::uint32_t length = BigEndian(static_cast<std::uint32_t>(data.size()));
    png.insert(png.end(), reinterpret_cast<const std::uint8_t*>(&length), reinterpret_cast<const std::uint8_t*>(&length) + 4);
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const std::uint32_t crc = BigEndian(static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
    png.insert(png.end(), reinterpret_cast<const std::uint8_t*>(&crc), reinterpret_cast<const std::uint8_t*>(&crc) + 4);
}

// A side x side RGBA PNG's signature and header chunk.
Bytes PNGHead(std::uint32_t side)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::uint32_t w = BigEndian(side);
    Bytes header(reinterpret_cast<const std::uint8_t*>(&w), reinterpret_cast<const std::uint8_t*>(&w) + 4);
    header.insert(header.end(), header.begin(), header.end());
    header.insert(header.end(), {8, 6, 0, 0, 0});
    AddChunk(png, "IHDR", header);
    return png;
}

// A side x side RGBA PNG of one colour, its rows deflated a piece at a time (4096 x 4096 is
// 64 MiB of pixels in 66 KB).
Bytes OneColourPNG(std::uint32_t side)
{
    Bytes png = PNGHead(side);
    Bytes row = {0};
    for (std::uint32_t x = 0; x < side; ++x)
        row.insert(row.end(), {0x80, 0x40, 0x20, 0xFF});
    z_stream stream{};
    deflateInit(&stream, 9);
    Bytes idat;
    Bytes piece(1 << 16);
    for (std::uint32_t y = 0; y < side; ++y) {
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = piece.data();
            stream.avail_out = static_cast<uInt>(piece.size());
            deflate(&stream, flush);
            idat.insert(idat.end(), piece.data(), piece.data() + (piece.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    AddChunk(png, "IDAT", idat);
    AddChunk(png, "IEND", {});
    return png;
}

std::uint32_t OggCrc(const std::uint8_t* bytes, std::size_t size)
{
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= std::uint32_t(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// `copies` copies of an Ogg stream one after the other, each with a serial number of its own
// (and its pages' checksums made again): one chained stream, `copies` times as long. Encoding
// the length it comes to would take minutes.
Bytes Chained(const Bytes& ogg, std::uint32_t copies)
{
    std::vector<Bytes> pages;
    for (std::size_t at = 0; at + 27 <= ogg.size();) {
        std::size_t size = 27 + ogg[at + 26];
        for (std::size_t i = 0; i < ogg[at + 26]; ++i)
            size += ogg[at + 27 + i];
        pages.emplace_back(ogg.begin() + at, ogg.begin() + at + size);
        at += size;
    }
    Bytes out;
    for (std::uint32_t copy = 0; copy < copies; ++copy) {
        for (Bytes page : pages) {
            for (int i = 0; i < 4; ++i) {
                page[14 + i] = std::uint8_t((copy + 1000) >> (8 * i));
                page[22 + i] = 0;
            }
            const std::uint32_t crc = OggCrc(page.data(), page.size());
            for (int i = 0; i < 4; ++i)
                page[22 + i] = std::uint8_t(crc >> (8 * i));
            out.insert(out.end(), page.begin(), page.end());
        }
    }
    return out;
}

// The zlib stream of the contents followed by `zeros` zero bytes, deflated a piece at a time.
Bytes DeflateWithZeros(const Bytes& contents, std::uint64_t zeros)
{
    z_stream stream{};
    deflateInit(&stream, 9);
    Bytes out;
    Bytes piece(1 << 20);
    const Bytes zeroPiece(8 << 20, 0);
    auto feed = [&](const std::uint8_t* bytes, std::size_t size, bool last) {
        stream.next_in = const_cast<std::uint8_t*>(bytes);
        stream.avail_in = static_cast<uInt>(size);
        do {
            stream.next_out = piece.data();
            stream.avail_out = static_cast<uInt>(piece.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.insert(out.end(), piece.data(), piece.data() + (piece.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (last && stream.avail_in > 0));
    };
    feed(contents.data(), contents.size(), zeros == 0);
    for (std::uint64_t left = zeros; left > 0;) {
        const std::uint64_t n = std::min<std::uint64_t>(left, zeroPiece.size());
        left -= n;
        feed(zeroPiece.data(), n, left == 0);
    }
    deflateEnd(&stream);
    return out;
}

// A version-3 PVR of PVRTC 2 bits a pixel, side x side, with its whole chain of levels: a
// repeating pattern, so that a decode has work to do.
Bytes PVRTCPicture(std::uint32_t side)
{
    Bytes pvr = {'P', 'V', 'R', 3};
    const std::uint32_t fields[] = {0, 0, 0, 0, 0, side, side, 1, 1, 1, 0, 0};
    std::uint32_t levels = 0;
    for (std::uint32_t s = side; s > 0; s /= 2)
        ++levels;
    for (std::uint32_t field : fields)
        for (int i = 0; i < 4; ++i)
            pvr.push_back(std::uint8_t(field >> (8 * i)));
    pvr[44] = std::uint8_t(levels);
    std::uint64_t data = 0;
    for (std::uint32_t s = side; s > 0; s /= 2)
        data += std::uint64_t(s) * s > 131 ? std::uint64_t(s) * s / 4 : 32;
    const std::uint8_t pattern[] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0, 0x99, 0x66};
    for (std::uint64_t i = 0; i < data; ++i)
        pvr.push_back(pattern[i % sizeof pattern]);
    return pvr;
}

struct Hostile {
    const char* label;
    // The stage file this case changes.
    const char* file;
    // The file's new contents (empty: its contents as built), then that many zero bytes after them.
    Bytes contents;
    std::uint64_t zeros;
    // The one log line that refuses it.
    std::string refusal;
};

class HostilePackTest : public ::testing::Test {
protected:
    // The stage as a reader builds it with the README's tools: models, scene, music, sound,
    // game file, and a small picture.
    static std::string BuildStage(const Folder& out, const char* onInit = kOnInit)
    {
        WriteText(out / "src/AIModels/Probe.model", "model Probe\nhandler onInit Probe/onInit.lua\n");
        WriteText(out / "src/AIModels/Probe/onInit.lua", onInit);
        WriteText(out / "src/AIModels/Eye.model", "model Eye\n");
        WriteText(out / "src/Scenes/Room.scene",
                  "scene Room\nobject camera Eye Eye\nplace Eye 0 2 6 0 0 0\nmusic 0 Theme\nsound Eye Bank Beep\n");
        WriteText(out / "src/Probe.game", "identifier 1\naimodel Probe\nscene 0 Room\n");
        const std::string stage = out / "Stage";
        const std::vector<std::vector<std::string>> steps = {
            {CORVANE_DEMO_MODEL_BUILDER, stage, out / "src/AIModels/Probe.model"},
            {CORVANE_DEMO_MODEL_BUILDER, stage, out / "src/AIModels/Eye.model"},
            {CORVANE_DEMO_SCENE_BUILDER, stage, out / "src/Scenes/Room.scene"},
            {CORVANE_K7ZMEDIA, "ogg", stage + "/Resources/Musics/Theme.mus", "--seconds", "2"},
            {CORVANE_K7ZMEDIA, "ogg", stage + "/Resources/Sounds/Beep.snd", "--seconds", "1"},
            {CORVANE_K7ZGAME, stage + "/Games/Probe.gam", out / "src/Probe.game"}};
        for (const std::vector<std::string>& step : steps) {
            const ToolRun run = RunTool(step);
            if (run.exitCode != 0)
                return step[0] + " failed: " + run.out + run.err;
        }
        WriteBytes(stage + "/Resources/Textures/Big.tga", RunLengthTGA(16));
        for (int i = 0; i < 10; ++i)
            WriteBytes(stage + "/Resources/Textures/Pic" + std::to_string(i) + ".png", OneColourPNG(16));
        return "";
    }

    // Every file of the stage into out/<name>/Bundle/K7ZMain.zpq, one of them replaced, or
    // several (`replaced`), and then the records `more` adds.
    static void PackStage(const Folder& out, const std::string& name, const Hostile* hostile,
                          const std::map<std::string, Bytes>& replaced = {},
                          const std::function<void(PackWriter&)>& more = nullptr)
    {
        PackWriter writer(PackWriter::Options{});
        for (const std::string& file : FilesUnder(out / "Stage")) {
            Bytes contents = ReadBytes(out / ("Stage/" + file));
            if (replaced.count(file) != 0)
                contents = replaced.at(file);
            if (hostile == nullptr || file != hostile->file) {
                writer.AddFile(file, std::move(contents));
                continue;
            }
            if (!hostile->contents.empty())
                contents = hostile->contents;
            const std::uint64_t size = contents.size() + hostile->zeros;
            writer.AddCompressed(file, DeflateWithZeros(contents, hostile->zeros), static_cast<std::uint32_t>(size));
        }
        if (more)
            more(writer);
        std::filesystem::create_directories(out / (name + "/Bundle"));
        ASSERT_TRUE(writer.Write(out / (name + "/Bundle/K7ZMain.zpq")));
    }

    static MeasuredRun Play(const Folder& out, const std::string& name, const std::vector<std::string>& settings = {},
                            double deadline = kDeadlineSeconds)
    {
        std::vector<std::string> command = {"env", "GALLIUM_DRIVER=llvmpipe", "LP_NUM_THREADS=1", "ALSOFT_DRIVERS=null",
                                            "XDG_CACHE_HOME=" + (out / (name + "/Cache")), CORVANE_K7ZPLAYER,
                                            "--headless", "--frames", "30", "--home", out / (name + "/Home")};
        for (const std::string& setting : settings)
            command.insert(command.end(), {"--setting", setting});
        command.push_back(out / (name + "/Bundle"));
        return RunMeasured(command, deadline);
    }
};

std::size_t CountLines(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST_F(HostilePackTest, FilesClaimingGigabytesAreRefusedInTimeWithOneLine)
{
    Folder out;
    ASSERT_EQ(BuildStage(out), "");
    PackStage(out, "Unchanged", nullptr);
    const MeasuredRun unchanged = Play(out, "Unchanged");
    ASSERT_EQ(unchanged.exitCode, 0) << unchanged.err;
    ASSERT_NE(unchanged.out.find("[Probe] started"), std::string::npos) << unchanged.out;
    ASSERT_EQ(CountLines(unchanged.err, "refused"), 0u) << unchanged.err;

    // 54 links of 50 s of 16-bit stereo at 192 kHz: 2,700 s, two billion bytes of samples (well
    // inside the links an Ogg image may chain).
    const ToolRun fiftySeconds = RunTool({CORVANE_K7ZMEDIA, "ogg", out / "fifty.snd", "--seconds", "50", "--rate",
                                          "192000", "--channels", "2", "--frequency", "0"});
    ASSERT_EQ(fiftySeconds.exitCode, 0) << fiftySeconds.err;
    const Bytes longSound = Chained(ReadBytes(out / "fifty.snd"), 54);
    const std::vector<Hostile> cases = {
        {"scene padded with 1000 MiB of zeros", "Scenes/Room.scn", {}, 1000 * kMiB,
         "Pack entry 'Scenes/Room.scn' refused"},
        {"user model padded with 1000 MiB of zeros", "Resources/AIModels/Probe.aim", {}, 1000 * kMiB,
         "Pack entry 'Resources/AIModels/Probe.aim' refused"},
        {"music with 300 MiB of trailing zeros", "Resources/Musics/Theme.mus", {}, 300 * kMiB,
         "Pack entry 'Resources/Musics/Theme.mus' refused"},
        {"16384 x 16384 run-length picture as a HUD background", "Resources/Textures/Big.tga", RunLengthTGA(16384), 0,
         "Texture 'Big' refused"},
        {"2,700 s sound at 192 kHz", "Resources/Sounds/Beep.snd", longSound, 0, "Sound 'Beep' refused"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = std::to_string(&c - cases.data());
        PackStage(out, name, &c);
        EXPECT_LT(std::filesystem::file_size(out / (name + "/Bundle/K7ZMain.zpq")), 2 * kMiB);
        const MeasuredRun run = Play(out, name);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(CountLines(run.err, c.refusal), 1u) << run.err;
        EXPECT_LT(run.peakKilobytes - unchanged.peakKilobytes, kGrowthKilobytes)
            << "peak " << run.peakKilobytes << " KiB, unchanged game " << unchanged.peakKilobytes << " KiB";
    }
}

// The user model asks ten times for each of six resources whose pack entries never load.
const char* const kAskTenTimes = R"(function Probe.onInit ( )
    print ( "[Probe] scene " .. tostring ( application.setCurrentUserScene ( "Room" ) ) )
    local tKinds = { "T", 1, "J", 1, "M", 2, "F", 4, "P", 14, "H", 19 }
    for i = 1, 10 do
        for k = 1, 12, 2 do
            application.forceResourceToStayLoaded ( tKinds[k], tKinds[k + 1], true )
        end
    end
    print ( "[Probe] started" )
end
)";

struct BrokenEntry {
    const char* name;
    const char* file;
    // The entry's first bytes; zeros follow them up to its size.
    Bytes head;
    std::uint32_t size;
};

// An entry that fails to load, or that the game budget refuses, is read and decoded once: later
// requests for it fail at once, with no new line. Without the mark each of the ten requests read,
// inflated and logged it again.
TEST_F(HostilePackTest, AnEntryThatFailedIsReadOnce)
{
    Folder out;
    ASSERT_EQ(BuildStage(out, kAskTenTimes), "");
    // A 4096 x 4096 picture holds 64 MiB, more than the game's whole budget.
    const Bytes bigTGA = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 32, 8};
    const std::vector<BrokenEntry> entries = {
        {"T", "Resources/Textures/T.tga", bigTGA, 64 * kMiB + 18},
        {"J", "Resources/Textures/J.jpg", {}, 16 * kMiB},
        {"M", "Resources/Meshes/M.msh", {}, 16 * kMiB},
        {"F", "Resources/Fonts/F.fnt", {}, 16 * kMiB},
        {"P", "Resources/Particles/P.par", {}, 16 * kMiB},
        {"H", "Resources/HUD/H.hud", {}, 16 * kMiB},
    };
    PackStage(out, "Broken", nullptr, {}, [&entries](PackWriter& writer) {
        for (const BrokenEntry& entry : entries)
            writer.AddCompressed(entry.file, DeflateWithZeros(entry.head, entry.size - entry.head.size()), entry.size);
    });
    const MeasuredRun run = Play(out, "Broken", {"GameMemoryLimit=16777216"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("[Probe] started"), std::string::npos) << run.out;
    for (const BrokenEntry& entry : entries) {
        SCOPED_TRACE(entry.file);
        EXPECT_EQ(CountLines(run.err, std::string("Could not load resource '") + entry.name + "'"), 1u) << run.err;
    }
}

// The most records a pack's table may list: one more is refused from the header.
constexpr std::uint32_t kMaxPackEntries = 262144;

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PutU32(Bytes& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(std::uint8_t(value >> (8 * i)));
}

void PutU16(Bytes& bytes, std::uint16_t value)
{
    bytes.push_back(std::uint8_t(value));
    bytes.push_back(std::uint8_t(value >> 8));
}

void PutFloats(Bytes& bytes, std::initializer_list<float> values)
{
    for (float value : values) {
        std::uint32_t word;
        std::memcpy(&word, &value, 4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(std::uint8_t(word >> (8 * i)));
    }
}

std::uint32_t U32At(const Bytes& bytes, std::size_t at)
{
    return std::uint32_t(bytes.at(at)) | std::uint32_t(bytes.at(at + 1)) << 8 | std::uint32_t(bytes.at(at + 2)) << 16 |
           std::uint32_t(bytes.at(at + 3)) << 24;
}

// The built scene file with a tree of `count` sectors in place of its empty sector section (the
// last section before the end mark): a heap (i -> 2i + 1, 2i + 2) of equal boxes, each sector
// with a visibility set of `setBytes` bytes that all sectors past the first eight leave unseen.
Bytes WithSectors(const Bytes& scene, std::uint32_t count, std::uint32_t setBytes)
{
    // The builder's sector section: its size word and 52 bytes of settings and a count of 0.
    constexpr std::size_t kEmptySectorsAndEnd = 4 + 52 + 4;
    if (scene.size() < kEmptySectorsAndEnd || U32At(scene, scene.size() - kEmptySectorsAndEnd) != 52 ||
        U32At(scene, scene.size() - 8) != 0 || U32At(scene, scene.size() - 4) != 0) {
        ADD_FAILURE() << "the scene does not end with an empty sector section";
        return scene;
    }
    Bytes section;
    PutU32(section, 0);  // flags
    PutU16(section, 10);  // depth
    PutU16(section, 0);  // item threshold
    PutFloats(section, {16, 16, 16});
    PutU16(section, 8);
    PutU16(section, 1);
    PutFloats(section, {-9999, -9999, -9999, 9999, 9999, 9999});
    PutU32(section, count);
    const std::uint32_t none = 0xFFFFFFFFu;
    Bytes set(setBytes, 0);
    set[0] = 0xFF;
    for (std::uint32_t i = 0; i < count; ++i) {
        PutU32(section, i == 0 ? none : (i - 1) / 2);
        PutU32(section, 2 * i + 1 < count ? 2 * i + 1 : none);
        PutU32(section, 2 * i + 2 < count ? 2 * i + 2 : none);
        section.push_back(2 * i + 1 < count ? 1 : 0);
        PutFloats(section, {0});
        PutU32(section, setBytes);
        section.insert(section.end(), set.begin(), set.end());
        PutFloats(section, {-100, -100, -100, 100, 100, 100});
    }
    PutFloats(section, {-100, -100, -100, 100, 100, 100});
    Bytes out(scene.begin(), scene.end() - kEmptySectorsAndEnd);
    PutU32(out, static_cast<std::uint32_t>(section.size()));
    out.insert(out.end(), section.begin(), section.end());
    PutU32(out, 0);
    return out;
}

// The built scene file with a dynamics controller added to its first object (the camera, whose
// AI controller's section follows its model name and an empty section): a composite body of
// `count` small spheres, all in one place.
Bytes WithCompositeBody(const Bytes& scene, std::uint16_t count)
{
    // The header, then the resource list and the fifteen settings sections of the newest version.
    std::size_t at = 8;
    for (int i = 0; i < 16; ++i)
        at += 4 + U32At(scene, at);
    const std::size_t objectSection = at + 4;
    const std::size_t record = objectSection + 4;
    const std::size_t flags = record + 12;
    // Header, ID, flags, four distances, transform flags, translation, rotation, scale, shear.
    const std::size_t modelName = record + 8 + 4 + 4 + 16 + 4 + 12 + 16 + 12 + 12;
    const std::size_t aiSection = modelName + 4 + U32At(scene, modelName) + 4;
    const std::size_t after = aiSection + 4 + U32At(scene, aiSection);
    Bytes body;
    body.push_back(4);  // composite
    PutFloats(body, {1, 1, 1});
    PutU16(body, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        PutU32(body, 1 + 2 + 12 + 12);
        body.push_back(1);  // sphere
        PutU16(body, 0);
        PutFloats(body, {0.5f, 0.5f, 0.5f, 0, 0, 0});
    }
    PutFloats(body, {0, 0, 0, 0, 0, 0});  // offset, centre of gravity
    PutU16(body, 0x2 | 0x4 | 0x8 | 0x20);  // dynamics, collisions, rotations, gravity
    PutFloats(body, {75, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9999, 0, 0, 0});
    PutFloats(body, {-9999, -9999, -9999, 9999, 9999, 9999});
    PutU16(body, 1);
    PutU16(body, 0xFFFF);
    Bytes controller;
    PutU32(controller, static_cast<std::uint32_t>(body.size()));
    controller.insert(controller.end(), body.begin(), body.end());
    Bytes out(scene.begin(), scene.begin() + after);
    out.insert(out.end(), controller.begin(), controller.end());
    out.insert(out.end(), scene.begin() + after, scene.end());
    const std::uint32_t sectionSize = U32At(scene, objectSection) + static_cast<std::uint32_t>(controller.size());
    const std::uint32_t withDynamics = U32At(scene, flags) | 0x200;
    for (int i = 0; i < 4; ++i) {
        out[objectSection + i] = std::uint8_t(sectionSize >> (8 * i));
        out[flags + i] = std::uint8_t(withDynamics >> (8 * i));
    }
    return out;
}

// One zlib stream of head, `copies` times block, then tail, deflated a piece at a time: a
// file of tens of megabytes is never held here (the sanitizer keeps what is freed, and a
// player forked from this process would count it in its peak).
struct Repeated {
    Bytes head, block, tail;
    std::uint64_t copies;
    std::uint64_t Size() const { return head.size() + block.size() * copies + tail.size(); }
};

Bytes DeflateRepeated(const Repeated& file)
{
    z_stream stream{};
    deflateInit(&stream, 9);
    Bytes out;
    Bytes piece(1 << 20);
    auto feed = [&](const Bytes& bytes, bool last) {
        stream.next_in = const_cast<std::uint8_t*>(bytes.data());
        stream.avail_in = static_cast<uInt>(bytes.size());
        do {
            stream.next_out = piece.data();
            stream.avail_out = static_cast<uInt>(piece.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.insert(out.end(), piece.data(), piece.data() + (piece.size() - stream.avail_out));
        } while (stream.avail_out == 0 || stream.avail_in > 0);
    };
    feed(file.head, false);
    for (std::uint64_t i = 0; i < file.copies; ++i)
        feed(file.block, false);
    feed(file.tail, true);
    deflateEnd(&stream);
    return out;
}

void AddRepeated(PackWriter& writer, const std::string& name, const Repeated& file)
{
    writer.AddCompressed(name, DeflateRepeated(file), static_cast<std::uint32_t>(file.Size()));
}

// A 16 x 16 RGBA PNG of `profiles` colour profile chunks, each a zlib stream of 16 MiB of zeros,
// and image data that inflate to `imageBytes` zeros (its header declares 1,040).
Repeated InflatingPNG(std::uint64_t imageBytes, std::uint32_t profiles)
{
    Repeated png;
    png.head = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::uint32_t side = BigEndian(16);
    Bytes header(reinterpret_cast<const std::uint8_t*>(&side), reinterpret_cast<const std::uint8_t*>(&side) + 4);
    header.insert(header.end(), header.begin(), header.end());
    header.insert(header.end(), {8, 6, 0, 0, 0});
    AddChunk(png.head, "IHDR", header);
    if (profiles != 0) {
        Bytes profile = {'p', 0, 0};
        const Bytes stream = DeflateWithZeros({}, 16 * kMiB);
        profile.insert(profile.end(), stream.begin(), stream.end());
        AddChunk(png.block, "iCCP", profile);
    }
    png.copies = profiles;
    AddChunk(png.tail, "IDAT", DeflateWithZeros({}, imageBytes));
    AddChunk(png.tail, "IEND", {});
    return png;
}

// A side x side one-colour progressive JPEG whose second scan, with the table before it, is
// repeated `copies` more times: each copy is a few bytes of end-of-band runs that make the
// decoder pass over every block of the luminance once more.
Repeated ManyScansJPEG(std::uint32_t side, std::size_t copies)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = info.image_height = side;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    Bytes row;
    for (std::uint32_t x = 0; x < side; ++x)
        row.insert(row.end(), {200, 100, 50});
    for (std::uint32_t y = 0; y < side; ++y) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const Bytes file(out, out + size);
    std::free(out);
    // The ends of the first two scans' data: the next marker that is no stuffed byte or restart.
    std::vector<std::size_t> ends;
    for (std::size_t at = 2; at + 4 <= file.size() && ends.size() < 2;) {
        const std::size_t length = std::size_t(file[at + 2]) << 8 | file[at + 3];
        if (file[at + 1] != 0xDA) {
            at += 2 + length;
            continue;
        }
        for (at += 2 + length; at + 1 < file.size(); ++at)
            if (file[at] == 0xFF && file[at + 1] != 0 && (file[at + 1] < 0xD0 || file[at + 1] > 0xD7))
                break;
        ends.push_back(at);
    }
    Repeated many;
    if (ends.size() < 2)
        return many;
    many.head.assign(file.begin(), file.begin() + std::ptrdiff_t(ends[1]));
    many.block.assign(file.begin() + std::ptrdiff_t(ends[0]), file.begin() + std::ptrdiff_t(ends[1]));
    many.tail.assign(file.begin() + std::ptrdiff_t(ends[1]), file.end());
    many.copies = copies;
    return many;
}

// The most bytes a pack's table may hold, and the longest name it may list.
constexpr std::uint32_t kMaxPackTableBytes = 16 * kMiB;
constexpr std::uint32_t kMaxNameBytes = 1023;

// Records of the longest names (distinct, with no data) that bring the table, with what the
// writer holds already, to exactly tableBytes: the last two share what is left.
void FillTableTo(PackWriter& writer, std::uint32_t tableBytes)
{
    constexpr std::uint32_t kRecordBytes = 22;
    const std::uint32_t full = kRecordBytes + kMaxNameBytes;
    const Bytes built = writer.Build();
    // The header's table end less the header's size: the table the writer holds so far.
    const std::uint32_t now = U32At(built, 21) - ((built[0] & 0x40) != 0 ? 33 : 25);
    std::uint32_t left = tableBytes - now;
    std::uint32_t index = 0;
    auto add = [&writer, &index](std::uint32_t recordBytes) {
        std::string name = "Junk/" + std::to_string(index++) + "/";
        name.resize(recordBytes - kRecordBytes, 'n');
        writer.AddRawEntry(name, 0, 0, 0, 0, 0x04);
    };
    for (; left >= 2 * full; left -= full)
        add(full);
    add(left / 2);
    add(left - left / 2);
}

struct Crowded {
    const char* label;
    // Records added after the stage's files, given how many the stage has.
    std::function<void(PackWriter&, std::uint32_t stageFiles)> more;
    std::map<std::string, Bytes> replaced;
    std::vector<std::string> settings;
    // The one log line that refuses it (a part of it).
    std::string refusal;
    // Whether the game plays on without what was refused; otherwise the player ends with an error.
    bool plays;
};

// What every crowded case asks of its play: the game goes on or ends as the case says, one refusal
// line at most, and neither memory nor processor time runs far past the unchanged game's.
void ExpectCrowdedRun(const Crowded& c, const MeasuredRun& run, const MeasuredRun& unchanged)
{
    if (c.plays) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("[Probe] started"), std::string::npos) << run.out;
    } else {
        EXPECT_EQ(run.exitCode, 1) << run.err;
    }
    EXPECT_EQ(CountLines(run.err, "refused:"), c.refusal.empty() ? 0u : 1u) << run.err;
    if (!c.refusal.empty()) {
        EXPECT_EQ(CountLines(run.err, c.refusal), 1u) << run.err;
    }
    EXPECT_LT(run.peakKilobytes - unchanged.peakKilobytes, kGrowthKilobytes)
        << "peak " << run.peakKilobytes << " KiB, unchanged game " << unchanged.peakKilobytes << " KiB";
    EXPECT_LT(run.cpuSeconds, 3 * unchanged.cpuSeconds + 20)
        << "processor time " << run.cpuSeconds << " s, unchanged game " << unchanged.cpuSeconds << " s";
}

TEST_F(HostilePackTest, CrowdedTablesAndLargePicturesAreRefusedInTimeWithOneLine)
{
    Folder out;
    ASSERT_EQ(BuildStage(out), "");
    const std::uint32_t stageFiles = static_cast<std::uint32_t>(FilesUnder(out / "Stage").size());
    PackStage(out, "Unchanged", nullptr);
    const MeasuredRun unchanged = Play(out, "Unchanged");
    ASSERT_EQ(unchanged.exitCode, 0) << unchanged.err;
    ASSERT_NE(unchanged.out.find("[Probe] started"), std::string::npos) << unchanged.out;

    const Bytes bigPicture = OneColourPNG(4096);
    std::map<std::string, Bytes> bigPictures;
    for (int i = 0; i < 10; ++i)
        bigPictures["Resources/Textures/Pic" + std::to_string(i) + ".png"] = bigPicture;
    const std::vector<Crowded> cases = {
        {"a table of one record more than the limit",
         [](PackWriter& writer, std::uint32_t files) {
             for (std::uint32_t i = files; i <= kMaxPackEntries; ++i)
                 writer.AddRawEntry("Junk/" + std::to_string(i), 0, 0, 0, 0, 0x04);
         },
         {}, {}, "refused: its table lists 262145 entries, more than the 262144 a pack may hold", false},
        {"one name in one record more than the limit",
         [](PackWriter& writer, std::uint32_t files) {
             for (std::uint32_t i = files; i <= kMaxPackEntries; ++i)
                 writer.AddRawEntry("Junk/x", 0, 0, 0, 0, 0x04);
         },
         {}, {}, "refused: its table lists 262145 entries, more than the 262144 a pack may hold", false},
        // The first record of a name wins: the game file's later records, empty, change nothing.
        {"the game file's name in every record up to the limit",
         [](PackWriter& writer, std::uint32_t files) {
             for (std::uint32_t i = files; i < kMaxPackEntries; ++i)
                 writer.AddRawEntry("Games/Probe.gam", 0, 0, 0, 0, 0x04);
         },
         {}, {}, "", true},
        {"ten 4096 x 4096 pictures under a budget of 1 MiB", nullptr, bigPictures, {"GameMemoryLimit=1048576"},
         "Texture 'Pic0' of ", true},
        // 32 MiB of whole sets (16,384 sectors of 2,048 bytes each): the room loads without them.
        {"a scene of 16,384 sectors with whole visibility sets under a budget of 16 MiB", nullptr,
         {{"Scenes/Room.scn", WithSectors(ReadBytes(out / "Stage/Scenes/Room.scn"), 16384, 2048)}},
         {"GameMemoryLimit=16777216"}, "Scene sector visibility sets of ", true},
        // Each scan passes over all 16,384 luminance blocks: minutes of decoding on the texture's
        // thread, which the frame waits for.
        {"a 1024 x 1024 JPEG of 1,000,010 scans",
         [](PackWriter& writer, std::uint32_t) { AddRepeated(writer, "Resources/Textures/Pic0.jpg", ManyScansJPEG(1024, 1000000)); },
         {}, {}, "JPEG picture refused: it has more than 1000 scans", true},
        // The same on the main thread, in the script's call.
        {"a pixel map brush of a 1024 x 1024 JPEG of 1,000,010 scans",
         [](PackWriter& writer, std::uint32_t) { AddRepeated(writer, "Resources/Textures/Brush.jpg", ManyScansJPEG(1024, 1000000)); },
         {}, {}, "JPEG picture refused: it has more than 1000 scans", true},
        // The HUD's background "Big": its PNG is looked for before the stage's TGA.
        {"a 16 x 16 PNG whose image data inflate to 1 GiB",
         [](PackWriter& writer, std::uint32_t) { AddRepeated(writer, "Resources/Textures/Big.png", InflatingPNG(1024 * kMiB, 0)); },
         {}, {},
         "PNG picture refused: its image data inflate to more than the 1040 bytes its header declares", true},
        // 47 GiB to inflate: cut short at 1 MiB in all, the picture decodes.
        {"a 16 x 16 PNG of 3,000 colour profiles of 16 MiB",
         [](PackWriter& writer, std::uint32_t) { AddRepeated(writer, "Resources/Textures/Big.png", InflatingPNG(1040, 3000)); },
         {}, {}, "", true},
        // 5.3 MiB of blocks the device holds decoded: 85 MiB of texels.
        {"a 4096 x 4096 PVRTC picture of 13 levels under a budget of 48 MiB",
         [](PackWriter& writer, std::uint32_t) { writer.AddFile("Resources/Textures/Pic0.pvr", PVRTCPicture(4096)); },
         {}, {"GameMemoryLimit=50331648"}, "Texture 'Pic0' of ", true},
    };
    for (const Crowded& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "Crowded" + std::to_string(&c - cases.data());
        PackStage(out, name, nullptr, c.replaced,
                  c.more ? std::function<void(PackWriter&)>([&](PackWriter& writer) { c.more(writer, stageFiles); })
                         : nullptr);
        EXPECT_LT(std::filesystem::file_size(out / (name + "/Bundle/K7ZMain.zpq")), 16 * kMiB);
        const MeasuredRun run = Play(out, name, c.settings);
        ExpectCrowdedRun(c, run, unchanged);
    }
}

// Tables of long names, in a process of their own: a child's peak counts the memory of the
// process that starts it, and these packs are built here whole.
TEST_F(HostilePackTest, LongNamesAndLargeTablesAreRefusedFromTheirLengthsWithOneLine)
{
    Folder out;
    ASSERT_EQ(BuildStage(out), "");
    PackStage(out, "Unchanged", nullptr);
    const MeasuredRun unchanged = Play(out, "Unchanged");
    ASSERT_EQ(unchanged.exitCode, 0) << unchanged.err;
    ASSERT_NE(unchanged.out.find("[Probe] started"), std::string::npos) << unchanged.out;
    const std::vector<Crowded> cases = {
        // Refused before the name's bytes are read.
        {"one record whose name is longer than any path",
         [](PackWriter& writer, std::uint32_t) { writer.AddRawEntry(std::string(kMiB, 'n'), 0, 0, 0, 0, 0x04); },
         {}, {}, "refused: an entry's name holds 1048576 bytes, more than the 1023 a name may hold", false},
        // Refused from the header, before the table is read.
        {"a table of long names one byte past its limit",
         [](PackWriter& writer, std::uint32_t) { FillTableTo(writer, kMaxPackTableBytes + 1); },
         {}, {}, "refused: its table holds 16777217 bytes, more than the 16777216 a pack's table may hold", false},
        {"a table of the longest names up to its limit",
         [](PackWriter& writer, std::uint32_t) { FillTableTo(writer, kMaxPackTableBytes); },
         {}, {}, "", true},
    };
    for (const Crowded& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "Table" + std::to_string(&c - cases.data());
        PackStage(out, name, nullptr, {}, [&](PackWriter& writer) { c.more(writer, 0); });
        // A table is stored as it is: the largest one a pack may hold fills 16 MiB.
        EXPECT_LT(std::filesystem::file_size(out / (name + "/Bundle/K7ZMain.zpq")), 24 * kMiB);
        const MeasuredRun run = Play(out, name);
        ExpectCrowdedRun(c, run, unchanged);
    }
}

// The user model enters the room and keeps the resources a hostile record list may name loaded:
// the HUD template "H", the animation clip "A", the animation bank "B" and the texture clip "C".
const char* const kKeepLoaded = R"(function Probe.onInit ( )
    print ( "[Probe] scene " .. tostring ( application.setCurrentUserScene ( "Room" ) ) )
    application.forceResourceToStayLoaded ( "H", application.kResourceTypeHUD, true )
    application.forceResourceToStayLoaded ( "A", 9, true )
    application.forceResourceToStayLoaded ( "B", 10, true )
    application.forceResourceToStayLoaded ( "C", 17, true )
    print ( "[Probe] started" )
end
)";

// A resource file's header: the tag "QvX" and the version.
Bytes ResourceHeader(std::uint8_t version)
{
    Bytes bytes;
    PutU32(bytes, 3);
    bytes.insert(bytes.end(), {'Q', 'v', 'X', version});
    return bytes;
}

// A clip of `channels` channels keyed from the highest down to 1, each without tracks.
Bytes DescendingClip(std::uint32_t channels)
{
    Bytes bytes = ResourceHeader(2);
    PutU32(bytes, channels);
    for (std::uint32_t key = channels; key > 0; --key) {
        PutU32(bytes, key);
        PutU32(bytes, 4);
        PutU32(bytes, 0);
    }
    return bytes;
}

// A clip of the older format (version 4) with one channel of one Vector3 track of `keys` equal
// keys at frames 0, 1, ...: loading it removes every key but the first and the last.
Bytes EqualKeysClip(std::uint32_t keys)
{
    Bytes curve = {1};  // Vector3 keys, stored raw
    PutU32(curve, 16 * keys);
    for (std::uint32_t frame = 0; frame < keys; ++frame) {
        PutU32(curve, frame);
        for (float value : {1.0f, 2.0f, 3.0f}) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &value, 4);
            PutU32(curve, bits);
        }
    }
    Bytes channel;
    PutU32(channel, 1);  // one track, of type 0
    PutU32(channel, 0);
    PutU32(channel, static_cast<std::uint32_t>(curve.size()));
    channel.insert(channel.end(), curve.begin(), curve.end());
    Bytes bytes = ResourceHeader(4);
    PutU32(bytes, 1);
    PutU32(bytes, 0x1234);
    PutU32(bytes, 4);
    bytes.insert(bytes.end(), {'B', 'o', 'n', 'e'});
    PutU32(bytes, static_cast<std::uint32_t>(channel.size()));
    bytes.insert(bytes.end(), channel.begin(), channel.end());
    return bytes;
}

// A bank of `entries` entries indexed from the highest down to 0, each naming the clip "c".
Bytes DescendingBank(std::uint32_t entries)
{
    Bytes bytes = ResourceHeader(2);
    PutU32(bytes, entries);
    for (std::uint32_t index = entries; index-- > 0;) {
        PutU32(bytes, index);
        PutU32(bytes, 1);
        bytes.push_back('c');
    }
    return bytes;
}

// A HUD template of `elements` elements, all with the empty name and a kind without fields.
Bytes RepeatedNameTemplate(std::uint32_t elements)
{
    Bytes record;
    PutU32(record, 0);  // name
    record.push_back(200);  // kind
    PutU32(record, 0);  // parent
    PutU32(record, 0);  // flags
    record.insert(record.end(), 24, 0);  // position, size, rotation, reserved
    record.insert(record.end(), {255, 0, 0, 0});  // opacity, fill, shape, z-order
    record.insert(record.end(), 12, 0);  // colours
    PutU32(record, 0);  // background picture
    Bytes elementsSection;
    PutU32(elementsSection, elements);
    for (std::uint32_t i = 0; i < elements; ++i)
        elementsSection.insert(elementsSection.end(), record.begin(), record.end());
    Bytes bytes = ResourceHeader(0);
    PutU32(bytes, 4);
    PutU32(bytes, 0);
    PutU32(bytes, static_cast<std::uint32_t>(elementsSection.size()));
    bytes.insert(bytes.end(), elementsSection.begin(), elementsSection.end());
    for (int i = 0; i < 2; ++i) {
        PutU32(bytes, 2);
        bytes.insert(bytes.end(), {0, 0});
    }
    return bytes;
}

// The AI model `model` (a file of the newest version) with `count` more number variables before
// its own, named from the highest down: "v100000", "v099999", ...
Bytes WithDescendingVariables(const Bytes& model, std::uint32_t count)
{
    const auto u32At = [&model](std::size_t at) {
        return std::uint32_t(model[at]) | std::uint32_t(model[at + 1]) << 8 | std::uint32_t(model[at + 2]) << 16 |
               std::uint32_t(model[at + 3]) << 24;
    };
    // The header and the stored word, then the count of variables.
    Bytes bytes(model.begin(), model.begin() + 12);
    PutU32(bytes, count + u32At(12));
    for (std::uint32_t i = count; i > 0; --i) {
        char name[16];
        const int length = std::snprintf(name, sizeof name, "v%06u", i);
        Bytes section;
        PutU32(section, std::uint32_t(length));
        section.insert(section.end(), name, name + length);
        PutU32(section, 1);  // a number
        PutU32(section, 0);  // no extra text
        PutU32(section, 0);  // 0.0
        section.insert(section.end(), {0, 0, 0, 0, 0, 0});  // two extra bytes, no second text
        PutU32(bytes, std::uint32_t(section.size()));
        bytes.insert(bytes.end(), section.begin(), section.end());
    }
    bytes.insert(bytes.end(), model.begin() + 16, model.end());
    return bytes;
}

// A texture clip of `frames` frames, all with the empty name.
Bytes EmptyFramesClip(std::uint32_t frames)
{
    Bytes bytes = ResourceHeader(0);
    PutU32(bytes, frames);
    bytes.insert(bytes.end(), std::size_t(frames) * 4, 0);
    return bytes;
}

// The compiled chunk with `count` more string constants in its main function, 64 bytes each,
// that differ only in bytes the language's own string hash skips (it reads every third byte from
// the end): all of them share that hash. No instruction names them.
Bytes WithCollidingConstants(const Bytes& chunk, std::uint32_t count)
{
    std::size_t at = 4 + 1 + 1 + 8 + 8;  // signature, version, byte order, sizes, test number
    const auto word = [&]() {
        const std::uint32_t value = std::uint32_t(chunk.at(at)) | std::uint32_t(chunk.at(at + 1)) << 8 |
                                    std::uint32_t(chunk.at(at + 2)) << 16 | std::uint32_t(chunk.at(at + 3)) << 24;
        at += 4;
        return value;
    };
    const auto skipString = [&]() { at += word(); };
    std::size_t constantsAt = 0, constantsEnd = 0;
    const std::function<void(bool)> function = [&](bool main) {
        skipString();
        at += 4 + 4;  // line defined; upvalues, parameters, vararg flag, stack size
        at += 4 * std::size_t(word());  // lines
        for (std::uint32_t n = word(); n > 0; --n) {
            skipString();
            at += 8;
        }
        for (std::uint32_t n = word(); n > 0; --n)
            skipString();
        if (main)
            constantsAt = at;
        for (std::uint32_t n = word(); n > 0; --n) {
            const std::uint8_t type = chunk.at(at++);
            if (type == 3)
                at += 8;
            else if (type == 4)
                skipString();
        }
        if (main)
            constantsEnd = at;
        for (std::uint32_t n = word(); n > 0; --n)
            function(false);
        at += 4 * std::size_t(word());  // code
    };
    function(true);
    if (at != chunk.size())
        return {};
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < 64; ++i)
        if ((63 - i) % 3 != 0)
            free.push_back(i);
    Bytes out(chunk.begin(), chunk.begin() + constantsEnd);
    at = constantsAt;
    const std::uint32_t total = word() + count;
    for (int i = 0; i < 4; ++i)
        out[constantsAt + i] = std::uint8_t(total >> (8 * i));
    for (std::uint32_t k = 0; k < count; ++k) {
        std::string text(64, 'A');
        std::size_t j = free.size();
        for (std::uint32_t v = k; v != 0; v /= 26)
            text[free[--j]] = char('A' + v % 26);
        out.push_back(4);
        PutU32(out, 65);
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    out.insert(out.end(), chunk.begin() + constantsEnd, chunk.end());
    return out;
}

// A clip whose frames all name texture "J", and J itself: a picture of an unknown kind padded
// with zeros to size bytes, which packs to almost nothing and never loads.
std::map<std::string, Bytes> ClipOfOneBrokenTexture(std::uint32_t frames, std::size_t size)
{
    Bytes clip = ResourceHeader(0);
    PutU32(clip, frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        PutU32(clip, 1);
        clip.push_back('J');
    }
    Bytes picture = {0, 0, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 32, 8};
    picture.resize(size, 0);
    return {{"Resources/TextureClips/C.txc", std::move(clip)}, {"Resources/Textures/J.tga", std::move(picture)}};
}

struct LongList {
    const char* label;
    // Pack records added to the stage's, or replacing its own; made when the row is played, so
    // that the test's own memory, which a spawned player's peak starts from, stays small.
    std::function<std::map<std::string, Bytes>()> files;
    // A line the player must log exactly once (none when empty).
    std::string once;
    // Whether the memory held stays well under the unchanged game's plus the growth.
    bool small;
    // Processor seconds the play may take beyond the unchanged game's: what it takes under the
    // sanitizers, with a margin; each record list took minutes with a move per record.
    double seconds;
};

// Record lists that are valid or refused, but whose loading (or unloading, at the quit) grew
// with the square of their length when each record was put in its place in a sorted table, or
// which logged one line per record: each play ends far inside the limit, with one line per
// fault. Each row fails with its fix undone.
TEST_F(HostilePackTest, LongRecordListsLoadInTimeWithOneLinePerFault)
{
    Folder out;
    ASSERT_EQ(BuildStage(out, kKeepLoaded), "");
    PackStage(out, "Unchanged", nullptr);
    auto start = std::chrono::steady_clock::now();
    const MeasuredRun unchanged = Play(out, "Unchanged");
    const double unchangedSeconds = SecondsSince(start);
    ASSERT_EQ(unchanged.exitCode, 0) << unchanged.err;
    ASSERT_NE(unchanged.out.find("[Probe] started"), std::string::npos) << unchanged.out;

    // The room again with 300,000 more objects, each tagged with its name: D0, D1, ...
    const auto crowdedScene = [&out]() -> std::map<std::string, Bytes> {
        std::filesystem::create_directories(out / "src/Scenes/Crowded");
        {
            std::ofstream scene(out / "src/Scenes/Crowded/Room.scene");
            scene << "scene Room\nobject camera Eye Eye\nplace Eye 0 2 6 0 0 0\n";
            for (int i = 0; i < 300000; ++i)
                scene << "object dummy D" << i << " Eye\n";
        }
        const ToolRun built =
            RunTool({CORVANE_DEMO_SCENE_BUILDER, out / "Crowded", out / "src/Scenes/Crowded/Room.scene"});
        EXPECT_EQ(built.exitCode, 0) << built.out << built.err;
        return {{"Scenes/Room.scn", ReadBytes(out / "Crowded/Scenes/Room.scn")}};
    };
    // The room with the three crates of the demo's piece, each a collider, whose one mesh is
    // replaced by `triangles` triangles of no area (all corners at the origin, unindexed).
    const auto cratesOfNoArea = [&out](std::uint32_t triangles) -> std::map<std::string, Bytes> {
        WriteText(out / "src/Scenes/Crates/Room.scene",
                  "scene Room\nobject camera Eye Eye\nplace Eye 0 2 6 0 0 0\npiece Crates\n");
        const ToolRun built = RunTool({CORVANE_DEMO_SCENE_BUILDER, out / "Crates", out / "src/Scenes/Crates/Room.scene"});
        EXPECT_EQ(built.exitCode, 0) << built.out << built.err;
        std::map<std::string, Bytes> files;
        for (const std::string& file : FilesUnder(out / "Crates"))
            files[file] = ReadBytes(out / ("Crates/" + file));
        Bytes mesh = ResourceHeader(10);
        mesh.insert(mesh.end(), 44, 0);  // flags, bounding sphere and box
        PutU32(mesh, 1);  // one subset: no flags, a triangle list
        mesh.insert(mesh.end(), 8, 0);
        PutU32(mesh, 0xFFFFFFFFu);  // a vertex buffer record of version 3: position and colour
        mesh.push_back(3);
        PutU32(mesh, 3 * triangles);
        mesh.insert(mesh.end(), {16, 5, 0});
        mesh.insert(mesh.end(), std::size_t(48) * triangles + 24, 0);  // the vertices, the subset's box
        files["Resources/Meshes/Crate.msh"] = std::move(mesh);
        return files;
    };
    using Files = std::map<std::string, Bytes>;
    // The scene comes last: building it is what grows the test's own memory most.
    const std::vector<LongList> cases = {
        {"a texture clip of 1,000,000 empty frame names",
         [] { return Files{{"Resources/TextureClips/C.txc", EmptyFramesClip(1000000)}}; },
         "Texture clip 'C' refused: 1000000 frames, more than the 65536 a clip may have", true, 30},
        {"a HUD template of 40,000 elements, all named alike",
         [] { return Files{{"Resources/HUD/H.hud", RepeatedNameTemplate(40000)}}; },
         "HUD template 'H' repeats the element name '' too often", true, 30},
        {"an animation clip of 200,000 channels, keys descending",
         [] { return Files{{"Resources/AnimClips/A.ani", DescendingClip(200000)}}; }, "", true, 30},
        // Each redundant key was removed by moving every key after it.
        {"an animation clip (version 4) of 600,000 equal keys",
         [] { return Files{{"Resources/AnimClips/A.ani", EqualKeysClip(600000)}}; }, "", true, 30},
        {"an animation bank of 1,000,000 entries, indices descending",
         [] {
             return Files{{"Resources/AnimBanks/B.anb", DescendingBank(1000000)},
                          {"Resources/AnimClips/c.ani", DescendingClip(0)}};
         },
         "", true, 30},
        // A whole set for each sector was made however little the file stored: 901 MB held.
        {"a scene of 80,000 sectors with one-byte visibility sets",
         [&out] { return Files{{"Scenes/Room.scn", WithSectors(ReadBytes(out / "Stage/Scenes/Room.scn"), 80000, 1)}}; },
         "", true, 30},
        // The physics step collided the body's geometries pair by pair: the first frame never ended.
        {"a camera with a composite body of 65,535 geometries",
         [&out] {
             return Files{{"Scenes/Room.scn", WithCompositeBody(ReadBytes(out / "Stage/Scenes/Room.scn"), 65535)}};
         },
         "Dynamics record lists 65535 geometries, more than the 256 a composite body may hold", true, 30},
        {"a user AI model of 100,000 variables, names descending",
         [&out] {
             return Files{{"Resources/AIModels/Probe.aim",
                           WithDescendingVariables(ReadBytes(out / "Stage/Resources/AIModels/Probe.aim"), 100000)}};
         },
         "", false, 60},
        {"the user model's onInit chunk with 100,000 string constants of one language hash",
         [&out] {
             for (const std::string& file : FilesUnder(out / "Stage"))
                 if (file.find("Probe_Handler_onInit") != std::string::npos) {
                     Bytes chunk = WithCollidingConstants(ReadBytes(out / ("Stage/" + file)), 100000);
                     EXPECT_FALSE(chunk.empty()) << file << " is not a chunk this test reads";
                     return Files{{file, std::move(chunk)}};
                 }
             ADD_FAILURE() << "the stage has no onInit chunk";
             return Files{};
         },
         "", true, 30},

        // Each frame read and decoded the whole entry again before it was found broken; each
        // distinct name is now looked up once a load.
        {"a texture clip of 1,000 frames naming one 32 MiB picture that never loads",
         [] { return ClipOfOneBrokenTexture(1000, 32u << 20); }, "", false, 30},
        // Each triangle of no area was removed from the collider's list by moving the rest. What
        // the device's driver holds to draw the 300,000 vertices is not the row's concern; its
        // threads' processor time is counted, and reached 36 s under a full suite.
        {"three colliders over a mesh of 100,000 triangles of no area",
         [&cratesOfNoArea] { return cratesOfNoArea(100000); }, "", false, 60},
        {"a scene of 300,000 tagged objects, played and quit", crowdedScene, "", false, 90},
    };
    for (const LongList& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "Long" + std::to_string(&c - cases.data());
        std::map<std::string, Bytes> replaced;
        std::map<std::string, Bytes> added;
        const std::vector<std::string> stageFiles = FilesUnder(out / "Stage");
        for (auto& [file, bytes] : c.files())
            (std::find(stageFiles.begin(), stageFiles.end(), file) != stageFiles.end() ? replaced : added)[file] =
                std::move(bytes);
        PackStage(out, name, nullptr, replaced, [&added](PackWriter& writer) {
            for (const auto& [file, bytes] : added)
                writer.AddFile(file, bytes);
        });
        start = std::chrono::steady_clock::now();
        // Measured by the processor time it takes, which a loaded machine hardly changes; its
        // duration is bounded only where a hang would reach.
        const MeasuredRun run = Play(out, name, {}, kDeadlineSeconds + 10 * c.seconds);
        const double seconds = SecondsSince(start);
        EXPECT_EQ(run.exitCode, 0) << "ended after " << seconds << " s, unchanged game " << unchangedSeconds << " s\n"
                                   << run.err.substr(0, 4000);
        EXPECT_LT(run.cpuSeconds, unchanged.cpuSeconds + c.seconds)
            << "processor time " << run.cpuSeconds << " s, unchanged game " << unchanged.cpuSeconds << " s";
        EXPECT_NE(run.out.find("[Probe] started"), std::string::npos) << run.out.substr(0, 4000);
        if (!c.once.empty()) {
            EXPECT_EQ(CountLines(run.err, c.once), 1u) << run.err.substr(0, 4000);
        }
        if (c.small) {
            EXPECT_LT(run.peakKilobytes - unchanged.peakKilobytes, kGrowthKilobytes)
                << "peak " << run.peakKilobytes << " KiB, unchanged game " << unchanged.peakKilobytes << " KiB";
        }
    }
}

} // namespace

// The user model asks twice for each of ten textures.
const char* const kAskTenTextures = R"(function Probe.onInit ( )
    print ( "[Probe] scene " .. tostring ( application.setCurrentUserScene ( "Room" ) ) )
    for k = 1, 2 do
        for i = 0, 9 do
            application.forceResourceToStayLoaded ( "Z" .. i, application.kResourceTypeTexture, true )
        end
    end
    print ( "[Probe] started" )
end
)";

// The first bytes of a picture of each kind: a TGA header of zeros (no image), a JPEG, PNG, DDS
// (32-bit pixels) or PVR (PVRTC) header of side x side pixels.
Bytes PictureHead(const std::string& kind, std::uint32_t side)
{
    if (kind == "tga")
        return {};
    if (kind == "jpg") {
        // Start of image, a baseline frame of three components, the start of its scan.
        const auto hi = std::uint8_t(side >> 8), lo = std::uint8_t(side);
        return {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, hi, lo, hi, lo, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1,
                0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0};
    }
    if (kind == "png")
        return PNGHead(side);
    if (kind == "pvr") {
        Bytes pvr = PVRTCPicture(4);
        pvr.resize(52);
        for (const std::size_t at : {24u, 28u})
            for (int i = 0; i < 4; ++i)
                pvr[at + i] = std::uint8_t(side >> (8 * i));
        return pvr;
    }
    Bytes dds(128, 0);
    const auto put = [&dds](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            dds[at + i] = std::uint8_t(value >> (8 * i));
    };
    std::memcpy(dds.data(), "DDS ", 4);
    put(4, 124);
    put(12, side);
    put(16, side);
    put(76, 32);
    put(80, 0x41);
    put(88, 32);
    return dds;
}

// Ten distinct 128 MiB pictures of each kind, refused from their first bytes (past the texture's
// pixel limit, or their decode past the game budget): each is refused from its inflated head, with
// its line, and the rest of it is never inflated, so the player holds none of the 128 MiB.
// Inflated whole, each touched all of it before its header was read.
TEST_F(HostilePackTest, PicturesRefusedFromTheirHeaderAreNotInflatedWhole)
{
    Folder out;
    ASSERT_EQ(BuildStage(out, kAskTenTextures), "");
    PackStage(out, "Unchanged", nullptr);
    const MeasuredRun unchanged = Play(out, "Unchanged");
    ASSERT_EQ(unchanged.exitCode, 0) << unchanged.err;
    const char* const pastPixels = "16384x16384 pixels, more than";
    const char* const pastBudget = "bytes refused: the game's memory budget";
    const struct {
        const char* kind;
        std::uint32_t side;
        std::vector<std::string> settings;
        const char* line;
        // Each name's line, or (the budget's) at least one: it is logged once in a while.
        bool each;
    } cases[] = {
        {"tga", 0, {}, "Unknown TGA image format (0)", true},
        {"jpg", 16384, {}, pastPixels, true},
        {"png", 16384, {}, pastPixels, true},
        {"dds", 16384, {}, pastPixels, true},
        {"pvr", 16384, {}, pastPixels, true},
        {"jpg", 1024, {"GameMemoryLimit=16777216"}, pastBudget, false},
        {"png", 1024, {"GameMemoryLimit=16777216"}, pastBudget, false},
        {"dds", 4096, {"GameMemoryLimit=16777216"}, pastBudget, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.side));
        const Bytes head = PictureHead(c.kind, c.side);
        const Bytes stored = DeflateWithZeros(head, 128 * kMiB - head.size());
        const std::string name = "Zeros" + std::to_string(&c - cases);
        PackStage(out, name, nullptr, {}, [&](PackWriter& writer) {
            for (int i = 0; i < 10; ++i)
                writer.AddCompressed("Resources/Textures/Z" + std::to_string(i) + "." + c.kind, stored,
                                     static_cast<std::uint32_t>(128 * kMiB));
        });
        const MeasuredRun run = Play(out, name, c.settings);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("[Probe] started"), std::string::npos) << run.out;
        if (c.each)
            EXPECT_EQ(CountLines(run.err, c.line), 10u) << run.err;
        else
            EXPECT_GE(CountLines(run.err, c.line), 1u) << run.err;
        EXPECT_LT(run.peakKilobytes - unchanged.peakKilobytes, 64 * 1024)
            << "peak " << run.peakKilobytes << " KiB, unchanged game " << unchanged.peakKilobytes << " KiB";
    }
}

namespace {

// Keeps a valid skeleton and the hostile files of each kind loaded, then says how many skeletons
// it holds.
const char* const kKeepRecordFiles = R"(function Probe.onInit ( )
    print ( "[Probe] scene " .. tostring ( application.setCurrentUserScene ( "Room" ) ) )
    application.forceResourceToStayLoaded ( "Valid", 11, true )
    application.forceResourceToStayLoaded ( "Long", 11, true )
    application.forceResourceToStayLoaded ( "Crowded", 11, true )
    for _, t in ipairs ( { 3, 10, 14, 17, 18, 19, 20, 24 } ) do
        application.forceResourceToStayLoaded ( "Broken", t, true )
    end
    print ( "[Probe] skeletons " .. application.getLoadedResourceCount ( 11 ) )
    print ( "[Probe] started" )
end
)";

// The zlib stream of `head` and a few zero bytes (so that the head ends inside a block, where
// an inflate that stops at it reads no further) flushed to a byte boundary, then bytes no
// inflater accepts (a block of the reserved type): a read that inflates past the head fails with
// a corruption line.
Bytes HeadThenBrokenStream(Bytes head)
{
    head.resize(head.size() + 64, 0);
    z_stream stream{};
    deflateInit(&stream, 9);
    Bytes out(head.size() + 256);
    stream.next_in = head.data();
    stream.avail_in = static_cast<uInt>(head.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FULL_FLUSH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    out.insert(out.end(), 64, 0xFF);
    return out;
}

// A version-3 skeleton's header, flags and joint count, then `joints` joints of short names.
Bytes SkeletonFile(std::uint32_t count, std::uint32_t joints)
{
    Bytes bytes = ResourceHeader(3);
    PutU32(bytes, 0);
    PutU32(bytes, count);
    for (std::uint32_t j = 0; j < joints; ++j) {
        const std::string name = "Joint" + std::to_string(j);
        Bytes record;
        PutU32(record, j + 1);
        for (float value : {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f})
            PutU32(record, [value] { std::uint32_t bits; std::memcpy(&bits, &value, 4); return bits; }());
        PutU32(record, j);
        PutU32(record, static_cast<std::uint32_t>(name.size()));
        record.insert(record.end(), name.begin(), name.end());
        PutU32(bytes, static_cast<std::uint32_t>(record.size()));
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

} // namespace

// Files whose reader judges them by their first bytes: a skeleton longer than its joints can
// hold, one of more joints than it may have, and a file of each kind read through the resource
// header that holds no such header. Each entry's stream breaks right after its head, so a read
// that inflates it whole logs a corruption line; a read refused from the head logs the reader's
// line alone. A valid skeleton, compressed, still loads.
TEST_F(HostilePackTest, RecordFilesRefusedFromTheirHeadAreNotInflatedWhole)
{
    Folder out;
    ASSERT_EQ(BuildStage(out, kKeepRecordFiles), "");
    const Bytes noHeader = {3, 0, 0, 0, 'X', 'Y', 'Z', 1, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::pair<const char*, const char*> headerKinds[] = {
        {"Materials", "mat"}, {"AnimBanks", "anb"}, {"Particles", "par"}, {"TextureClips", "txc"},
        {"SoundBanks", "snb"}, {"HUD", "hud"}, {"Trails", "tra"}, {"PixelMaps", "pmp"}};
    PackStage(out, "Hostile", nullptr, {}, [&](PackWriter& writer) {
        const Bytes valid = SkeletonFile(3, 3);
        writer.AddCompressed("Resources/Skeletons/Valid.ske", PackWriter::CompressZlib(valid, 9),
                             static_cast<std::uint32_t>(valid.size()));
        writer.AddCompressed("Resources/Skeletons/Long.ske", HeadThenBrokenStream(SkeletonFile(2, 0)), 8 * kMiB);
        writer.AddCompressed("Resources/Skeletons/Crowded.ske", HeadThenBrokenStream(SkeletonFile(300, 0)), 8 * kMiB);
        for (const auto& [folder, extension] : headerKinds)
            writer.AddCompressed(std::string("Resources/") + folder + "/Broken." + extension,
                                 HeadThenBrokenStream(noHeader), 8 * kMiB);
    });
    const MeasuredRun run = Play(out, "Hostile");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("[Probe] skeletons 1"), std::string::npos) << run.out;
    EXPECT_EQ(CountLines(run.err, "more than the 2206 that 2 joints can hold"), 1u) << run.err;
    EXPECT_EQ(CountLines(run.err, "has 300 joints, more than 255"), 1u) << run.err;
    EXPECT_EQ(CountLines(run.err, "Trying to load corrupted resource file"), std::size(headerKinds)) << run.err;
    EXPECT_EQ(CountLines(run.err, "decompression"), 0u) << run.err;
}
