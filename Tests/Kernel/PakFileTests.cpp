/*
 * Writes packs with PackWriter in many versions, compressions and deliberately broken forms, and
 * checks how PakFile opens, lists, reads and verifies them. The usual path is WritePack into a
 * temporary folder, OpenMounted, then ReadWhole and a comparison with the bytes that went in.
 * Other tests cover part reads, size and table limits, the game and log budgets, the choice of the
 * game file, the plug-in step and reads that a judge can end early. The data folder, the budgets
 * and the plug-in step are process-wide, so what a test changes there has to be put back. A quit
 * request can't be, which is why the test that makes one works in child processes.
 */
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "PakFileTestsSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace Corvane::EngineCore {
namespace {

using namespace PakTest;

// Copies the bytes out, so a result stays valid when the buffer is used for the next read.
Bytes Contents(const Buffer& buffer)
{
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

struct PackCase {
    const char* label;
    u8 version;
    bool extended;
    // Counts from version 3 on. The rows for versions 0 to 2 are labelled nrv2b and carry Zlib
    // merely as a filler.
    PackWriter::Method method;
    bool secondCheckForm;
};

// Every version, both header sizes, both check forms, both methods of versions 3 and later.
const PackCase kPackCases[] = {
    {"v0 nrv2b", 0, false, PackWriter::Method::Zlib, false},
    {"v1 nrv2b extended", 1, true, PackWriter::Method::Zlib, false},
    {"v2 nrv2b", 2, false, PackWriter::Method::Zlib, true},
    {"v3 zlib", 3, false, PackWriter::Method::Zlib, false},
    {"v3 lzma extended", 3, true, PackWriter::Method::LZMA, true},
    {"v4 zlib", 4, false, PackWriter::Method::Zlib, true},
    {"v4 lzma", 4, false, PackWriter::Method::LZMA, false},
    {"v5 zlib extended", 5, true, PackWriter::Method::Zlib, false},
    {"v5 lzma", 5, false, PackWriter::Method::LZMA, true},
    {"v6 zlib", 6, false, PackWriter::Method::Zlib, false},
    {"v6 lzma extended", 6, true, PackWriter::Method::LZMA, false},
};

PackWriter::Options OptionsOf(const PackCase& c)
{
    PackWriter::Options options;
    options.version = c.version;
    options.extendedHeader = c.extended;
    options.method = c.method;
    options.secondCheckForm = c.secondCheckForm;
    return options;
}

// The files each round trip pack holds: compressed ones of several sizes, uncompressed ones
// (those under "Sounds") below and above the scrambled prefix of version 4, and an empty one.
std::vector<std::pair<std::string, Bytes>> RoundTripFiles()
{
    return {
        {"Games/Demo.gam", MakeContents(300, 1)},
        {"Resources/Meshes/a.msh", MakeContents(70000, 2)},
        {"Resources/Textures/b.tga", MakeContents(5, 3)},
        {"Resources/Sounds/plain.ogg", MakeContents(10000, 4)},
        {"Resources/Sounds/small.ogg", MakeContents(100, 5)},
        {"Resources/empty.txt", Bytes()},
    };
}

// Bytes with no structure, which no codec shrinks.
Bytes RandomBytes(std::size_t size, std::uint32_t seed)
{
    // A linear congruential generator that wraps at 32 bits, so a seed gives the same bytes in
    // every run. The top byte is used because the low bits of such a generator repeat quickly:
    // with an odd factor and an odd addend the lowest bit just alternates.
    Bytes out(size);
    for (std::uint8_t& byte : out) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return out;
}

class PakFileTest : public ::testing::Test {
protected:
    // Lookups accept names that start with the data folder, so a folder left behind by one test
    // would change how the next test's names are matched.
    void TearDown() override { Kernel::GetInstance()->SetDataFolder(String("")); }

    // Uses EXPECT because an ASSERT can't be used in a function that returns a value. Calls with
    // the same name overwrite the same file.
    std::string WritePack(const PackWriter& writer, const char* name = "test.zpq")
    {
        const std::string path = folder / name;
        EXPECT_TRUE(writer.Write(path));
        return path;
    }

    // Opening and mounting are separate steps, and an opened pack serves no files until it is
    // mounted. The two null pointers mean that no game file is asked for and no plug-in folder is
    // given.
    static bool OpenMounted(PakFile& pak, const std::string& path, u32 baseOffset = 0)
    {
        if (!pak.Open(String(path.c_str()), baseOffset, nullptr, String("gam"), nullptr))
            return false;
        pak.SetMounted(true);
        return true;
    }

    // Offset 0 with length 0 asks for the whole file. The buffer's bytes are returned even when
    // the read failed, so a caller that expects a failure has to look at ok.
    static Bytes ReadWhole(PakFile& pak, const char* name, bool* ok = nullptr, u32* size = nullptr)
    {
        Buffer out;
        u32 sizeOut = 0;
        const bool read = pak.OpenFile(String(name), &out, &sizeOut, 0, 0);
        if (ok != nullptr)
            *ok = read;
        if (size != nullptr)
            *size = sizeOut;
        return Contents(out);
    }

    TempFolder folder;
};

TEST_F(PakFileTest, EveryVersionAndCompressionReadsBackByteExact)
{
    for (const PackCase& c : kPackCases) {
        SCOPED_TRACE(c.label);
        PackWriter writer(OptionsOf(c));
        const auto files = RoundTripFiles();
        // The last argument asks for compression, so files under "Sounds" are stored as they are
        // and the others are packed.
        for (const auto& [name, contents] : files)
            writer.AddFile(name, contents, name.find("Sounds") == std::string::npos);
        const std::string path = WritePack(writer);

        PakFile pak;
        ASSERT_TRUE(OpenMounted(pak, path));
        EXPECT_EQ(pak.GetVersion(), c.version);
        // The extended header is 8 bytes longer than the plain one.
        EXPECT_EQ(pak.GetHeaderSize(), c.extended ? 33u : 25u);
        EXPECT_EQ(pak.GetEntryCount(), files.size());
        for (const auto& [name, contents] : files) {
            SCOPED_TRACE(name);
            bool ok = false;
            u32 size = 0;
            EXPECT_EQ(ReadWhole(pak, name.c_str(), &ok, &size), contents);
            EXPECT_TRUE(ok);
            EXPECT_EQ(size, contents.size());
        }
        // With true as the last argument Verify checks the data of the entries as well. With false
        // it passes a pack whose entry data is damaged, as the flipped byte test shows.
        EXPECT_TRUE(PakFile::Verify(String(path.c_str()), 0, true));
    }
}

TEST_F(PakFileTest, EntriesAreEnumeratedInAscendingKeyOrder)
{
    PackWriter writer(PackWriter::Options{});
    for (int i = 0; i < 40; ++i)
        writer.AddFile("file" + std::to_string(i), MakeContents(10 + i, i));
    PakFile pak;
    ASSERT_TRUE(OpenMounted(pak, WritePack(writer)));
    ASSERT_EQ(pak.GetEntryCount(), 40u);
    for (u32 i = 0; i < pak.GetEntryCount(); ++i) {
        // The key is recomputed from the entry's name, which shows that names and keys stay paired
        // after the entries are ordered by key.
        EXPECT_EQ(pak.GetEntryKeyAt(i), Crc32::ComputeString(pak.GetEntryAt(i).name.GetBuffer(), 0));
        if (i > 0) {
            // Strictly less: equal neighbours would mean one key held twice.
            EXPECT_LT(pak.GetEntryKeyAt(i - 1), pak.GetEntryKeyAt(i));
        }
    }
}

TEST_F(PakFileTest, PackInsideALargerFileOpensAtItsBaseOffset)
{
    PackWriter::Options options;
    options.version = 3;
    // An odd length, so nothing in the pack is aligned by accident. Every position in the pack has
    // to be taken relative to this offset, or the table and the data would be looked for in the
    // filler.
    options.prefix = Bytes(1001, 0xAB);
    PackWriter writer(options);
    writer.AddFile("a.txt", MakeContents(3000, 7));
    const std::string path = WritePack(writer);

    PakFile pak;
    ASSERT_TRUE(OpenMounted(pak, path, 1001));
    EXPECT_EQ(pak.GetBaseOffset(), 1001u);
    EXPECT_EQ(ReadWhole(pak, "a.txt"), MakeContents(3000, 7));
    EXPECT_TRUE(PakFile::Verify(String(path.c_str()), 1001, true));
    // Opened at 0, the header would consist of filler bytes, and the open must refuse it rather
    // than search for the pack.
    PakFile wrongBase;
    EXPECT_FALSE(wrongBase.Open(String(path.c_str()), 0, nullptr, String("gam"), nullptr));
}

TEST_F(PakFileTest, FirstByteGivesVersionFlagsAndHeaderSize)
{
    for (bool extended : {true, false}) {
        PackWriter::Options options;
        options.version = 5;
        options.extendedHeader = extended;
        PackWriter writer(options);
        writer.AddFile("x", MakeContents(50, 1));
        const Bytes bytes = writer.Build();
        // The first byte joins the version in its low bits with the flags: 0x40 for the extended
        // header and 5 for the version make 0x45.
        ASSERT_EQ(bytes[0], extended ? 0x45 : 0x05);
        const std::string path = WritePack(writer);
        PakFile pak;
        ASSERT_TRUE(OpenMounted(pak, path));
        EXPECT_EQ(pak.GetVersion(), 5);
        EXPECT_EQ(pak.GetFlags(), extended ? 0x40 : 0x00);
        EXPECT_EQ(pak.GetHeaderSize(), extended ? 33u : 25u);
        EXPECT_EQ(ReadWhole(pak, "x"), MakeContents(50, 1));
    }
}

TEST_F(PakFileTest, NewPackIsEmptyAndUnmounted)
{
    PakFile pak;
    // The state before any open: the newest version used in these tests and the extended header
    // size. Reads and failing opens on such an object must return false.
    EXPECT_EQ(pak.GetVersion(), 6);
    EXPECT_EQ(pak.GetHeaderSize(), 33u);
    EXPECT_FALSE(pak.IsMounted());
    EXPECT_EQ(pak.GetEntryCount(), 0u);
    Buffer out;
    EXPECT_FALSE(pak.OpenFile(String("x"), &out, nullptr, 0, 0));
    EXPECT_FALSE(pak.Open(String(""), 0, nullptr, String("gam"), nullptr));
    EXPECT_FALSE(pak.Open(String((folder / "missing.zpq").c_str()), 0, nullptr, String("gam"), nullptr));
}

// Header fields that do not hold: each edit of a valid pack's bytes must fail the open and
// the verification, without a crash.
TEST_F(PakFileTest, MalformedHeadersAndTablesAreRefused)
{
    PackWriter::Options options;
    options.version = 4;
    PackWriter writer(options);
    writer.AddFile("a", MakeContents(2000, 1));
    writer.AddFile("b", MakeContents(3000, 2));
    const Bytes valid = writer.Build();
    // Overwrites four bytes in place, lowest byte first, and leaves the length of the pack as it
    // is.
    auto putU32 = [](Bytes& bytes, std::size_t at, u32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<u8>(value >> (8 * i));
    };
    // The table end is read from bytes 21 to 24. The top byte is widened to u32 first, because a
    // u8 is promoted to a signed int and a shift by 24 could run into the sign bit.
    const u32 tableEnd = valid[21] | valid[22] << 8 | valid[23] << 16 | u32(valid[24]) << 24;

    struct Edit {
        const char* label;
        // A plain function pointer, to which the lambdas below convert because they capture
        // nothing. That is also why the writing helper and the table end are handed in as
        // arguments.
        void (*apply)(Bytes&, u32 tableEnd, void (*put)(Bytes&, std::size_t, u32));
    };
    // The edits aim at the word at byte 1, the entry count at byte 17 and the table end at byte
    // 21. The pack has two entries, so a count of 3 is already one too many, and a cut after 32
    // bytes leaves one byte less than the smallest pack.
    const Edit edits[] = {
        {"magic word not 8", [](Bytes& b, u32, auto put) { put(b, 1, 9); }},
        {"table end before the header", [](Bytes& b, u32, auto put) { put(b, 21, 10); }},
        {"table end beyond the file", [](Bytes& b, u32, auto put) { put(b, 21, static_cast<u32>(b.size()) + 1); }},
        {"more entries than the table holds", [](Bytes& b, u32, auto put) { put(b, 17, 3); }},
        {"huge entry count", [](Bytes& b, u32, auto put) { put(b, 17, 0xFFFFFFFFu); }},
        {"check value of neither form", [](Bytes& b, u32, auto) { b[25] ^= 0x01; }},
        {"file cut inside the data", [](Bytes& b, u32, auto) { b.erase(b.end() - 10, b.end()); }},
        {"file cut inside the table", [](Bytes& b, u32 end, auto) { b.erase(b.begin() + (end - 5), b.end()); }},
        {"file shorter than a header", [](Bytes& b, u32, auto) { b.erase(b.begin() + 32, b.end()); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.label);
        // Each edit starts from the intact bytes, so the faults don't add up and each one has to
        // be noticed by itself.
        Bytes bytes = valid;
        edit.apply(bytes, tableEnd, putU32);
        const std::string path = folder / "bad.zpq";
        ASSERT_TRUE(WriteBytes(path, bytes));
        PakFile pak;
        EXPECT_FALSE(pak.Open(String(path.c_str()), 0, nullptr, String("gam"), nullptr));
        EXPECT_FALSE(PakFile::Verify(String(path.c_str()), 0, true));
    }
}

TEST_F(PakFileTest, HeaderBytesFiveToTwelveAndFlag80AreNotInterpreted)
{
    PackWriter::Options options;
    options.flag80 = true;
    PackWriter writer(options);
    writer.AddFile("a", MakeContents(100, 1));
    Bytes bytes = writer.Build();
    // Fills the eight bytes with values that follow no pattern a reader could accept by chance:
    // byte 5 becomes 185 and byte 12 becomes 188, which is 444 cut to eight bits. The pack must
    // still open and read.
    for (int i = 5; i < 13; ++i)
        bytes[i] = static_cast<u8>(i * 37);
    const std::string path = folder / "odd.zpq";
    ASSERT_TRUE(WriteBytes(path, bytes));
    PakFile pak;
    ASSERT_TRUE(OpenMounted(pak, path));
    EXPECT_EQ(ReadWhole(pak, "a"), MakeContents(100, 1));
}

// Records whose data lies outside the file fail the open, whatever the table check says.
TEST_F(PakFileTest, EntriesPointingOutsideTheFileFailTheOpen)
{
    struct Lie {
        const char* label;
        u32 offset;
        u32 storedSize;
    };
    // The last row is about the addition: 0xFFFFFFF0 plus 0x20 wraps to 0x10 in 32 bits, which
    // would seem to lie inside the file. The bounds check has to hold without relying on that sum.
    const Lie lies[] = {
        {"offset past the end", 1u << 20, 4},
        {"size past the end", 0, 1u << 20},
        {"offset and size overflow", 0xFFFFFFF0u, 0x20},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.label);
        PackWriter writer(PackWriter::Options{});
        writer.AddFile("real", MakeContents(500, 1));
        // A raw entry is only a record in the table. No data is written for it, so its offset and
        // size can claim anything.
        writer.AddRawEntry("liar", lie.offset, lie.storedSize, 10, 0, 0x04);
        const std::string path = WritePack(writer);
        PakFile pak;
        EXPECT_FALSE(pak.Open(String(path.c_str()), 0, nullptr, String("gam"), nullptr));
        // Refused even without the check of the data, because the positions are part of the
        // table's own validity.
        EXPECT_FALSE(PakFile::Verify(String(path.c_str()), 0, false));
    }
}

TEST_F(PakFileTest, EmptyTableOpens)
{
    PackWriter writer(PackWriter::Options{});
    // Called only for the path: the file is overwritten at once with the padded bytes.
    const std::string path = WritePack(writer);
    // A header alone is 25 bytes; packs need at least 33.
    ASSERT_TRUE(WriteBytes(path, [&] {
        Bytes bytes = writer.Build();
        // Zeros bring the file from its 25 bytes to 40, past the smallest size accepted, so the
        // empty table is what gets tested.
        bytes.resize(40, 0);
        return bytes;
    }()));
    PakFile pak;
    ASSERT_TRUE(OpenMounted(pak, path));
    EXPECT_EQ(pak.GetEntryCount(), 0u);
}

TEST_F(PakFileTest, OldVersionsSkipTheTableCheck)
{
    for (u8 version : {0, 1}) {
        PackWriter::Options options;
        options.version = version;
        // A made-up value that differs per version. These packs must open although nothing in the
        // test matches it to the table.
        options.oldVersionKey = 0x12345678u + version;
        PackWriter writer(options);
        writer.AddFile("a", MakeContents(700, version));
        PakFile pak;
        ASSERT_TRUE(OpenMounted(pak, WritePack(writer)));
        EXPECT_EQ(ReadWhole(pak, "a"), MakeContents(700, version));
    }
}

TEST_F(PakFileTest, FirstOfTwoEntriesWithTheSameNameIsServed)
{
    PackWriter writer(PackWriter::Options{});
    writer.AddFile("same", MakeContents(100, 1));
    writer.AddFile("same", MakeContents(100, 2));
    // Both files have the same length and differ only in content, so the size can't hide which of
    // the two is served. The second record is dropped and the count is 1.
    PakFile pak;
    ASSERT_TRUE(OpenMounted(pak, WritePack(writer)));
    EXPECT_EQ(pak.GetEntryCount(), 1u);
    EXPECT_EQ(ReadWhole(pak, "same"), MakeContents(100, 1));
}

TEST_F(PakFileTest, LookupsNeedMountingAndTheExactName)
{
    PackWriter writer(PackWriter::Options{});
    writer.AddFile("Dir/File.txt", MakeContents(100, 1));
    const std::string path = WritePack(writer);
    PakFile pak;
    // Opened directly and not through OpenMounted, to show that an open but unmounted pack answers
    // as if it were empty, with a CRC of 0.
    ASSERT_TRUE(pak.Open(String(path.c_str()), 0, nullptr, String("gam"), nullptr));
    bool ok = true;
    ReadWhole(pak, "Dir/File.txt", &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(pak.GetFileSizes(String("Dir/File.txt"), nullptr, nullptr));
    EXPECT_EQ(pak.GetFileCRC(String("Dir/File.txt")), 0u);

    pak.SetMounted(true);
    ReadWhole(pak, "Dir/File.txt", &ok);
    EXPECT_TRUE(ok);
    // The names are matched byte by byte: other letter case, a backslash, a trailing slash or a
    // leading slash each make a different name.
    for (const char* other : {"dir/file.txt", "Dir\\File.txt", "Dir/File.txt/", "/Dir/File.txt"}) {
        SCOPED_TRACE(other);
        ReadWhole(pak, other, &ok);
        EXPECT_FALSE(ok);
    }
    // With the data folder set, a name below it is cut to the part after the folder:
    // "/games/data/Dir/File.txt" finds "Dir/File.txt".
    Kernel::GetInstance()->SetDataFolder(String("/games/data"));
    ReadWhole(pak, "/games/data/Dir/File.txt", &ok);
    EXPECT_TRUE(ok);
    u32 stored = 0;
    u32 unpacked = 0;
    EXPECT_TRUE(pak.GetFileSizes(String("/games/data/Dir/File.txt"), &stored, &unpacked));
    EXPECT_EQ(unpacked, 100u);
}

// The game's own pack keeps its scratch buffer between whole reads; a pack the cache mounts under
// a name (a script can mount many) keeps nothing once its read is over, whatever its form.
TEST_F(PakFileTest, APackMountedUnderANameKeepsNoScratchBetweenReads)
{
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "stored");
        PackWriter writer(PackWriter::Options{});
        writer.AddFile("Dir/File.txt", MakeContents(200000, 2), compressed);
        const std::string path = WritePack(writer);
        PakFile own;
        PakFile named;
        ASSERT_TRUE(OpenMounted(own, path));
        ASSERT_TRUE(OpenMounted(named, path));
        // The mount name is the only difference between the two objects, which read the same file.
        named.SetMountName(String("Extra"));
        bool ok = false;
        EXPECT_EQ(ReadWhole(own, "Dir/File.txt", &ok).size(), 200000u);
        EXPECT_TRUE(ok);
        EXPECT_GT(own.GetKeptScratchBytes(), 0u);
        // Set back to false so the result of the first pack's read can't stand in for the
        // second's.
        ok = false;
        EXPECT_EQ(ReadWhole(named, "Dir/File.txt", &ok).size(), 200000u);
        EXPECT_TRUE(ok);
        EXPECT_EQ(named.GetKeptScratchBytes(), 0u);
    }
}

// Adds up the text of the captured lines. Line ends are not counted, so comparisons with a budget
// need some slack.
std::size_t LoggedBytes(const WarningCapture& warnings)
{
    std::size_t bytes = 0;
    for (const std::string& line : warnings.Get())
        bytes += line.size();
    return bytes;
}

TEST_F(PakFileTest, FlippedDataByteIsCaughtByTheEntryCrc)
{
    for (bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
        PackWriter writer(PackWriter::Options{});
        writer.AddFile("a", MakeContents(6000, 1), compressed);
        Bytes bytes = writer.Build();
        // The entry's data lies at the end of the file, after the header and the table, so the
        // flipped bit changes data and leaves the table intact.
        bytes[bytes.size() - 2] ^= 0x10;
        const std::string path = folder / "flipped.zpq";
        ASSERT_TRUE(WriteBytes(path, bytes));
        WarningCapture warnings;
        PakFile pak;
        // The open must succeed: it checks the table and not the data, so the damage shows up only
        // when the entry is read.
        ASSERT_TRUE(OpenMounted(pak, path));
        bool ok = true;
        ReadWhole(pak, "a", &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(warnings.Saw("PakFile::OpenFile : Open file CRC Check failed ("));
        // A game asking for the entry in a loop fills the log no further than its budget.
        for (int i = 0; i < 20000; ++i)
            ReadWhole(pak, "a", &ok);
        EXPECT_LE(LoggedBytes(warnings), LogBudget::kGameBytesPerWindow + 4096);
        // The flood spent the whole log's window too: the lines after it, this test's and the
        // next ones', must be written.
        LogBudget::Game().ResetForTesting();
        Log::ResetWholeLogWindowForTesting();
        // The structure still holds, so Verify passes without the data check and fails with it.
        EXPECT_TRUE(PakFile::Verify(String(path.c_str()), 0, false));
        EXPECT_FALSE(PakFile::Verify(String(path.c_str()), 0, true));
    }
}

TEST_F(PakFileTest, PartReadsServeStreamsFromVersionFive)
{
    const Bytes plain = MakeContents(10000, 9);
    for (u8 version : {4, 5}) {
        SCOPED_TRACE(int(version));
        PackWriter::Options options;
        options.version = version;
        PackWriter writer(options);
        writer.AddFile("music.ogg", plain, false);
        writer.AddFile("packed.bin", MakeContents(8000, 3), true);
        PakFile pak;
        ASSERT_TRUE(OpenMounted(pak, WritePack(writer)));

        Buffer out;
        u32 size = 0;
        // Asks for the first 100 bytes of a compressed entry. Version 5 returns that many bytes
        // and still reports the full unpacked size of 8000.
        ASSERT_TRUE(pak.OpenFile(String("packed.bin"), &out, &size, 0, 100));
        if (version == 4) {
            // Version 4 knows no parts: the whole, checked and decompressed file comes back.
            EXPECT_EQ(Contents(out), MakeContents(8000, 3));
            EXPECT_EQ(size, 8000u);
            // That first part was the whole entry: a stream's later windows find nothing.
            for (u32 offset : {100u, 8000u})
                EXPECT_FALSE(pak.OpenFile(String("packed.bin"), &out, &size, offset, 100)) << offset;
            continue;
        }
        EXPECT_EQ(out.GetLength(), 100u);
        EXPECT_EQ(size, 8000u);

        // A part at offset 0 starts the buffer afresh: it still held 100 bytes of the other file,
        // and only the 100 new ones remain.
        ASSERT_TRUE(pak.OpenFile(String("music.ogg"), &out, &size, 0, 100));
        EXPECT_EQ(Contents(out), Bytes(plain.begin(), plain.begin() + 100));
        EXPECT_EQ(size, 10000u);
        // Length 0 means the whole file only together with offset 0. At offset 10 it fails, and so
        // does a part that starts exactly at the end.
        EXPECT_FALSE(pak.OpenFile(String("music.ogg"), &out, &size, 10, 0));
        EXPECT_FALSE(pak.OpenFile(String("music.ogg"), &out, &size, 10000, 10));

        // Parts after offset 0 are appended to what the buffer holds, so it is emptied by hand
        // before the next read.
        out.SetDataSize(0);
        // Asks for 20000 bytes from offset 5000 of a file of 10000. The part is cut at the end of
        // the file and 5000 bytes come back.
        ASSERT_TRUE(pak.OpenFile(String("music.ogg"), &out, &size, 5000, 20000));
        EXPECT_EQ(Contents(out), Bytes(plain.begin() + 5000, plain.end()));
        // A part starting inside the scrambled prefix comes back plain as well.
        ASSERT_TRUE(pak.OpenFile(String("music.ogg"), &out, &size, 4090, 20));
        EXPECT_EQ(Bytes(out.GetData() + 5000, out.GetData() + 5020), Bytes(plain.begin() + 4090, plain.begin() + 4110));
    }
}

TEST_F(PakFileTest, InvalidCompressionBitsFailCompressedEntriesOnly)
{
    for (u8 version : {3, 4}) {
        SCOPED_TRACE(int(version));
        PackWriter::Options options;
        options.version = version;
        // The bits for the compression method get an invalid value. The open must not mind, since
        // the method matters only once an entry has to be decompressed.
        options.compressionBitsOverride = 0x20;
        PackWriter writer(options);
        writer.AddFile("packed", MakeContents(3000, 1), true);
        if (version >= 4)
            writer.AddFile("plain", MakeContents(6000, 2), false);
        WarningCapture warnings;
        PakFile pak;
        ASSERT_TRUE(OpenMounted(pak, WritePack(writer)));
        bool ok = true;
        ReadWhole(pak, "packed", &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(warnings.Saw("PakFile::OpenFile : decompression failed, file has been corrupted"));
        for (int i = 0; i < 20000; ++i)
            ReadWhole(pak, "packed", &ok);
        EXPECT_LE(LoggedBytes(warnings), LogBudget::kGameBytesPerWindow + 4096);
        // The flood spent the whole log's window too: the lines after it, this test's and the
        // next ones', must be written.
        LogBudget::Game().ResetForTesting();
        Log::ResetWholeLogWindowForTesting();
        // An entry that was stored as it is needs no decompressor, so it reads well in the same
        // pack whose compressed entry fails.
        if (version >= 4) {
            EXPECT_EQ(ReadWhole(pak, "plain", &ok), MakeContents(6000, 2));
            EXPECT_TRUE(ok);
        }
    }
}

// A table may claim any unpacked size; a claim beyond the limit fails instead of allocating.
TEST_F(PakFileTest, EachKindOfFileHasItsUnpackedSizeLimit)
{
    // The extension decides the limit, in any letter case, as "Theme.MUS" shows. Only the last
    // part of the path counts, so the ".aim" in the folder "Scenes.aim" is ignored, and whatever
    // is not recognised gets the largest limit.
    const struct {
        const char* name;
        u32 limit;
    } cases[] = {
        {"Resources/AIModels/Probe.aim", ResourceLimits::kSmallEntry},
        {"Resources/Scripts/Probe_Handler_onInit.lub", ResourceLimits::kSmallEntry},
        {"Games/Probe.gam", ResourceLimits::kSmallEntry},
        {"Scenes/Room.scn", ResourceLimits::kMediumEntry},
        {"Resources/Musics/Theme.MUS", ResourceLimits::kMediumEntry},
        {"Resources/Sounds/Beep.snd", ResourceLimits::kMediumEntry},
        {"Resources/Textures/Big.tga", ResourceLimits::kLargeEntry},
        {"Resources/Movies/Intro.ogg", ResourceLimits::kLargeEntry},
        // Names of no known kind: plug-in libraries, a folder with a dot, no extension at all.
        {"Plugins/Hello/Contents/Linux/libhello.so", ResourceLimits::kLargeEntry},
        {"Resources/Scenes.aim/readme", ResourceLimits::kLargeEntry},
        {"liar", ResourceLimits::kLargeEntry},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResourceLimits::MaxUnpackedSize(c.name), c.limit) << c.name;
}

// A declared size past the limit of the entry's kind is refused before the stored bytes are
// read or inflated, with one line naming the entry, in every compression; the pack's other
// entries still read.
TEST_F(PakFileTest, EntriesPastTheLimitOfTheirKindAreRefusedBeforeInflating)
{
    const struct {
        const char* label;
        std::uint8_t version;
        PackWriter::Method method;
    } packs[] = {{"zlib", 6, PackWriter::Method::Zlib}, {"LZMA", 6, PackWriter::Method::LZMA}, {"NRV2B", 2, PackWriter::Method::Zlib}};
    // The first three declare one byte past the limit of their kind. The last declares the largest
    // number the field can hold, which an unchecked read would try to allocate.
    const struct {
        const char* name;
        u32 declared;
    } liars[] = {
        {"Resources/AIModels/Big.aim", ResourceLimits::kSmallEntry + 1},
        {"Scenes/Big.scn", ResourceLimits::kMediumEntry + 1},
        {"Resources/Textures/Big.tga", ResourceLimits::kLargeEntry + 1},
        {"liar", 0xFFFFFFFFu},
    };
    const Bytes contents = MakeContents(3000, 1);
    for (const auto& p : packs) {
        SCOPED_TRACE(p.label);
        PackWriter::Options options;
        options.version = p.version;
        options.method = p.method;
        PackWriter writer(options);
        writer.AddFile("real", contents);
        // The stream is well formed and in the codec of its pack, so the declared size is the only
        // thing wrong with the entries that use it.
        const Bytes stored = p.version <= 2 ? PackWriter::CompressNRV2B(contents)
                             : p.method == PackWriter::Method::LZMA ? PackWriter::CompressLZMA(contents, 5)
                                                                    : PackWriter::CompressZlib(contents, 9);
        for (const auto& liar : liars)
            writer.AddCompressed(liar.name, stored, liar.declared);
        PakFile pak;
        ASSERT_TRUE(OpenMounted(pak, WritePack(writer)));
        for (const auto& liar : liars) {
            SCOPED_TRACE(liar.name);
            // A new capture for each entry, so a refusal logged for one name can't count for the
            // next.
            WarningCapture warnings;
            bool ok = true;
            ReadWhole(pak, liar.name, &ok);
            EXPECT_FALSE(ok);
            // The size query refuses as well, so a caller that sizes its buffers from it never
            // receives the false size.
            EXPECT_FALSE(pak.GetFileSizes(String(liar.name), nullptr, nullptr));
            EXPECT_TRUE(warnings.Saw(std::string("Pack entry '") + liar.name + "' refused"));
            // Decoding the stream would have given 3000 bytes instead of the declared size. No
            // such complaint means that it was never decoded.
            EXPECT_FALSE(warnings.Saw("decompression failed"));
        }
        EXPECT_EQ(ReadWhole(pak, "real"), contents);
    }
}

// The limit is the largest size allowed: an entry of exactly that size reads whole.
TEST_F(PakFileTest, EntryOfExactlyItsLimitReadsWhole)
{
    PackWriter writer(PackWriter::Options{});
    // Zeros, which compress to almost nothing, so the pack stays small although the entry unpacks
    // to the full limit.
    writer.AddFile("Resources/AIModels/Full.aim", Bytes(ResourceLimits::kSmallEntry, 0));
    PakFile pak;
    ASSERT_TRUE(OpenMounted(pak, WritePack(writer)));
    bool ok = false;
    u32 size = 0;
    const Bytes read = ReadWhole(pak, "Resources/AIModels/Full.aim", &ok, &size);
    EXPECT_TRUE(ok);
    EXPECT_EQ(size, ResourceLimits::kSmallEntry);
    EXPECT_EQ(read.size(), ResourceLimits::kSmallEntry);
}

// Records with distinct names of nameBytes each after the file "a", filling the table to
// exactly tableBytes (the last two records share what is left).
void FillTableTo(PackWriter& writer, u32 tableBytes, u32 nameBytes)
{
    // A record takes a fixed part plus its name, so the size of the table is steered through the
    // lengths of the names alone.
    const u32 full = PakFile::kMinimumEntrySize + nameBytes;
    // The file "a" is already in the pack, and its record has a name of one byte.
    u32 left = tableBytes - (PakFile::kMinimumEntrySize + 1);
    auto add = [&writer](u32 index, u32 recordBytes) {
        std::string name = std::to_string(index) + "/";
        // The number and the slash in front keep the names distinct once they are padded to their
        // length. A record must leave room for both, or the cut names could coincide.
        name.resize(recordBytes - PakFile::kMinimumEntrySize, 'n');
        writer.AddRawEntry(name, 0, 0, 0, 0, 0x04);
    };
    u32 index = 0;
    // Stops with at least one and less than two full records left, so neither half gets a name
    // longer than nameBytes. With full records of 100 bytes and 350 left, two are written and the
    // remaining 150 become 75 and 75.
    for (; left >= 2 * full; left -= full)
        add(index++, full);
    add(index++, left / 2);
    // The difference and not a second half, so an odd rest isn't one byte short: 151 is split into
    // 75 and 76.
    add(index, left - left / 2);
}

// A name longer than any path, or a table past its bytes, is refused with one line; the
// longest name and the largest table open.
TEST_F(PakFileTest, TableLimitsRefuseLongNamesAndLargeTablesWithOneLine)
{
    constexpr u32 kLongest = ResourceLimits::kMaxPackEntryNameBytes;
    constexpr u32 kTable = ResourceLimits::kMaxPackTableBytes;
    struct Case {
        const char* label;
        u32 nameBytes;
        u32 tableBytes; // 0: one record of that name only
        // Null where the pack must open. Otherwise this is the text the refusal has to contain.
        const char* refusal;
    };
    const Case cases[] = {
        {"a name of the longest length", kLongest, 0, nullptr},
        {"a name one byte longer", kLongest + 1, 0, "refused: an entry's name holds 1024 bytes, more than the 1023 a name may hold"},
        {"a table of the most bytes", kLongest, kTable, nullptr},
        {"a table one byte larger", kLongest, kTable + 1,
         "refused: its table holds 16777217 bytes, more than the 16777216 a pack's table may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PackWriter writer(PackWriter::Options{});
        writer.AddFile("a", MakeContents(100, 1));
        const std::string longName(c.nameBytes, 'n');
        if (c.tableBytes == 0)
            writer.AddRawEntry(longName, 0, 0, 0, 0, 0x04);
        else
            FillTableTo(writer, c.tableBytes, c.nameBytes);
        const std::string path = WritePack(writer);
        // The capture covers the open and the Verify after it, and only one refusal line is
        // allowed for both. Verify therefore has to refuse without a line of its own.
        WarningCapture warnings;
        PakFile pak;
        const bool opened = OpenMounted(pak, path);
        EXPECT_EQ(opened, c.refusal == nullptr);
        EXPECT_EQ(PakFile::Verify(String(path.c_str()), 0, true), c.refusal == nullptr);
        std::size_t refusals = 0;
        // Adds 1 for each line with the word in it, as a bool converts to 0 or 1.
        for (const std::string& line : warnings.Get())
            refusals += line.find("refused:") != std::string::npos;
        EXPECT_EQ(refusals, c.refusal == nullptr ? 0u : 1u);
        if (c.refusal != nullptr) {
            EXPECT_TRUE(warnings.Saw(c.refusal));
            continue;
        }
        // The mismatch has been reported above. Going on would only add failures from reading a
        // pack that didn't open.
        if (!opened)
            continue;
        EXPECT_EQ(ReadWhole(pak, "a"), MakeContents(100, 1));
        if (c.tableBytes == 0) {
            // Finding the entry by the key of its full name, and comparing the name it kept, shows
            // that the longest name was not cut.
            const PakFile::PakFileEntry* entry = pak.FindEntry(PakFile::ComputeKey(longName.c_str()));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(std::string(entry->name.GetBuffer()), longName);
        }
    }
}

// The entries and names a pack keeps are in the game budget until it closes; a budget without
// room for its table refuses the open.
TEST_F(PakFileTest, TheTableIsHeldInTheGameBudgetWhileThePackIsOpen)
{
    PackWriter writer(PackWriter::Options{});
    writer.AddFile("a", MakeContents(100, 1));
    for (int i = 0; i < 1000; ++i)
        writer.AddRawEntry(std::to_string(i) + std::string(500, 'n'), 0, 0, 0, 0, 0x04);
    const std::string path = WritePack(writer);
    // Starts from a known state, so charges or limits from earlier tests don't count. The checks
    // below compare with the use measured right after it.
    GameBudget::Reset();
    const u64 before = GameBudget::GetUsed();
    {
        PakFile pak;
        ASSERT_TRUE(OpenMounted(pak, path));
        const u64 held = GameBudget::GetUsed() - before;
        EXPECT_EQ(held, pak.GetTableBudgetBytes());
        // A lower bound over the 1000 long names and "a". The numbers in front of the long names
        // add 2890 bytes, more than the 499 by which the one-byte name falls short of 500.
        EXPECT_GE(held, 1001u * (500 + sizeof(PakFile::PakFileEntry)));
        EXPECT_EQ(ReadWhole(pak, "a"), MakeContents(100, 1));
        // Closed by hand while the object still lives, so the check after it is about Close and
        // not about the destructor.
        pak.Close();
        EXPECT_EQ(GameBudget::GetUsed(), before);
    }
    // Leaves room for 100000 bytes, while the names alone need more than 500000, so the table
    // can't fit.
    GameBudget::SetLimit(before + 100000);
    {
        PakFile pak;
        EXPECT_FALSE(pak.Open(String(path.c_str()), 0, nullptr, String("gam"), nullptr));
        // The failed object still exists here, so the open itself has to give back whatever it had
        // charged.
        EXPECT_EQ(GameBudget::GetUsed(), before);
    }
    GameBudget::Reset();
}

TEST_F(PakFileTest, UniqueContentFlagBeforeVersionSix)
{
    for (u8 version : {5, 6}) {
        SCOPED_TRACE(int(version));
        PackWriter::Options options;
        options.version = version;
        PackWriter writer(options);
        // "first" and "alias" share one set of stored bytes and carry no flag. "copy" has the same
        // contents, and so the same CRC, but stored bytes and a flag of its own.
        writer.AddFile("first", MakeContents(400, 1), true, 0x00);
        writer.AddAlias("alias", "first", 0x00);
        writer.AddFile("copy", MakeContents(400, 1), true, 0x04);
        PakFile pak;
        ASSERT_TRUE(OpenMounted(pak, WritePack(writer)));
        // Taken from the entry itself, because GetFileCRC answers 0 for an entry without the flag.
        // The check for non-zero keeps the two answers apart.
        const u32 crc = pak.FindEntry(PakFile::ComputeKey("first"))->crc;
        ASSERT_NE(crc, 0u);
        // Version 5 ignores the flags in the file and works them out from CRC and offset, which
        // turns the written flags round. Version 6 takes them as written, so only "copy" reports
        // its CRC.
        if (version == 5) {
            // Same CRC at the same offset keeps the flag; at another offset only the earlier one has it.
            EXPECT_EQ(pak.GetFileCRC(String("first")), crc);
            EXPECT_EQ(pak.GetFileCRC(String("alias")), crc);
            EXPECT_EQ(pak.GetFileCRC(String("copy")), 0u);
        } else {
            EXPECT_EQ(pak.GetFileCRC(String("first")), 0u);
            EXPECT_EQ(pak.GetFileCRC(String("alias")), 0u);
            EXPECT_EQ(pak.GetFileCRC(String("copy")), crc);
        }
        EXPECT_EQ(pak.GetFileCRC(String("absent")), 0u);
    }
}

// Each name of one stored entry inflates its bytes again: second names of an entry are kept
// while they add at most 64 MiB of unpacked bytes to the pack, and a record whose stored bytes
// overlap another's otherwise is dropped at the open, with one line for the pack.
TEST_F(PakFileTest, NamesSharingStoredBytesAreBoundedAtTheOpen)
{
    // Each further name of "big" adds 20 MiB: the first three come to 60 MiB and stay, the fourth
    // would make 80 and is dropped, and so is the fifth. "after2" adds only 3000 bytes and still
    // fits below 64 MiB.
    const u32 declared = 20u << 20;
    const Bytes small = MakeContents(3000, 1);
    PackWriter writer(PackWriter::Options{});
    // The stream holds 3000 bytes and merely declares 20 MiB. The bound goes by the declared size,
    // so no large data is needed.
    writer.AddCompressed("big", PackWriter::CompressZlib(small, 9), declared);
    for (int i = 1; i <= 5; ++i)
        writer.AddAlias("big" + std::to_string(i), "big");
    // Starts one byte into "big"'s stored bytes (never read: the open drops it).
    writer.AddRawEntry("inside", 1, 1, 1, 0, 0x04);
    writer.AddFile("after", small);
    writer.AddAlias("after2", "after");
    PakFile pak;
    WarningCapture warnings;
    ASSERT_TRUE(OpenMounted(pak, WritePack(writer)));
    const struct {
        const char* name;
        bool kept;
    } cases[] = {{"big", true},    {"big1", true},   {"big2", true}, {"big3", true}, {"big4", false},
                 {"big5", false}, {"inside", false}, {"after", true}, {"after2", true}};
    for (const auto& c : cases)
        EXPECT_EQ(pak.FindEntry(PakFile::ComputeKey(c.name)) != nullptr, c.kept) << c.name;
    EXPECT_EQ(ReadWhole(pak, "after2"), small);
    const std::vector<std::string> lines = warnings.Get();
    // The three drops, "big4", "big5" and "inside", share one line that gives their number and the
    // first name.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("3 entries whose stored bytes another entry holds were dropped (the first: 'big4')"),
              std::string::npos)
        << lines[0];
}

TEST_F(PakFileTest, OpenFindsTheGameFile)
{
    PackWriter writer(PackWriter::Options{});
    // Names too short to hold the folder, a name, a dot and the extension are no match.
    writer.AddFile("x.gam", MakeContents(10, 1));
    writer.AddFile("Games/.gam", MakeContents(10, 5));
    writer.AddFile("Resources/a.msh", MakeContents(10, 2));
    writer.AddFile("Games/MyGame.gam", MakeContents(10, 3));
    writer.AddFile("Games/Other.gam", MakeContents(10, 4));
    const std::string path = WritePack(writer);

    PakFile pak;
    // Goes in as the folder to search and comes out as the name of the game, without the folder
    // and the extension.
    String gameName("Games/");
    String plugins("somewhere/");
    ASSERT_TRUE(pak.Open(String(path.c_str()), 0, &gameName, String("gam"), &plugins));
    // "Games/Other.gam" would match too, but "Games/MyGame.gam" was added first.
    EXPECT_EQ(gameName, "MyGame");
    // A pack without manifests leaves no plug-in folder.
    EXPECT_TRUE(plugins.IsEmpty());
    EXPECT_FALSE(pak.IsMounted());
}

// Records the plug-in step's view of an opening pack.
struct PluginStepRecord {
    std::vector<u32> manifestKeys;
    std::string gameName;
    bool mounted = false;
    int calls = 0;
};
// The plug-in step is a plain function without a context argument, so it can hand its findings to
// the test only through a variable at this level.
PluginStepRecord pluginStepRecord;

// Stands in for the kernel's plug-in step. It copies what it is given, since the arguments belong
// to the caller, and appends to the folder so the test can see that the change reaches the string
// passed to Open.
void RecordPluginStep(PakFile& pack, const Array<u32>& manifestKeys, const String& gameName, const String&,
                      String& pluginFolder)
{
    pluginStepRecord.manifestKeys.assign(manifestKeys.begin(), manifestKeys.end());
    pluginStepRecord.gameName = gameName.GetBuffer();
    // Noted during the step: the pack is mounted while the step runs and no longer mounted when
    // Open returns.
    pluginStepRecord.mounted = pack.IsMounted();
    ++pluginStepRecord.calls;
    pluginFolder.Append("Plugins/");
}

// Manifests are listed and the game file chosen in stored order, whatever the key order.
TEST_F(PakFileTest, ManifestsAndGameFileFollowStoredOrder)
{
    // The step is shared by the whole process, so the earlier one is kept and set again at the
    // end. Otherwise later opens would run the recorder.
    const PakFile::PluginStep kernelStep = PakFile::GetPluginStep();
    PakFile::SetPluginStep(&RecordPluginStep);
    const std::vector<std::string> manifests = {"Plugins/Zeta/Manifest.xml", "Plugins/Alpha/Manifest.xml",
                                                "Plugins/Mid/Manifest.xml"};
    // Running both orders rules out luck: a result sorted by key or by name would come out the
    // same for both and fail one of them.
    for (bool reversed : {false, true}) {
        for (u8 version : {5, 6}) {
            SCOPED_TRACE(std::to_string(version) + (reversed ? " reversed" : ""));
            PackWriter::Options options;
            options.version = version;
            PackWriter writer(options);
            const std::vector<std::string> games = reversed ? std::vector<std::string>{"Games/Alpha.gam", "Games/Zeta.gam"}
                                                            : std::vector<std::string>{"Games/Zeta.gam", "Games/Alpha.gam"};
            std::vector<u32> expectedKeys;
            for (std::size_t i = 0; i < manifests.size(); ++i) {
                // When reversed, the index runs from the back: with 3 manifests, i = 0 takes the
                // third and i = 2 the first.
                const std::string& name = manifests[reversed ? manifests.size() - 1 - i : i];
                writer.AddFile(name, MakeContents(50, static_cast<u32>(i)));
                expectedKeys.push_back(PakFile::ComputeKey(name.c_str()));
                // Mixes the game files in between the manifests. The third round adds games[0] a
                // second time, which changes nothing because the first of two equal names is kept.
                writer.AddFile(games[i % 2], MakeContents(20, 9));
            }
            // Cleared for each pack, so the number of calls is that of one open.
            pluginStepRecord = {};
            PakFile pak;
            String gameName("Games/");
            String plugins("out/");
            ASSERT_TRUE(pak.Open(String(WritePack(writer).c_str()), 0, &gameName, String("gam"), &plugins));
            EXPECT_EQ(gameName, reversed ? "Alpha" : "Zeta");
            EXPECT_EQ(pluginStepRecord.calls, 1);
            EXPECT_EQ(pluginStepRecord.manifestKeys, expectedKeys);
            EXPECT_EQ(pluginStepRecord.gameName, reversed ? "Alpha" : "Zeta");
            EXPECT_TRUE(pluginStepRecord.mounted);
            EXPECT_FALSE(pak.IsMounted());
            EXPECT_EQ(plugins, "out/Plugins/");
        }
    }
    PakFile::SetPluginStep(kernelStep);
}

// An empty file is written as the compressed form of no bytes, which every decoder gives back
// as nothing (an LZMA stream that ends at once included); 0-byte entries of older packs still
// read as empty files.
TEST_F(PakFileTest, EmptyFilesReadAsEmptyInEveryForm)
{
    const struct {
        const char* label;
        u8 version;
        PackWriter::Method method;
        bool compress;
    } cases[] = {
        {"v2 nrv2b", 2, PackWriter::Method::Zlib, true},     {"v3 zlib", 3, PackWriter::Method::Zlib, true},
        {"v4 lzma", 4, PackWriter::Method::LZMA, true},      {"v6 lzma", 6, PackWriter::Method::LZMA, true},
        {"v6 zlib stored", 6, PackWriter::Method::Zlib, false}, {"v5 lzma stored", 5, PackWriter::Method::LZMA, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PackWriter::Options options;
        options.version = c.version;
        options.method = c.method;
        PackWriter writer(options);
        writer.AddFile("empty", Bytes(), c.compress);
        // A record with no stored bytes and an unpacked size of 0, the older form of an empty
        // file.
        writer.AddRawEntry("legacy", 0, 0, 0, 0, PakFile::kEntryUniqueContent);
        const std::string path = WritePack(writer);
        PakFile pak;
        ASSERT_TRUE(OpenMounted(pak, path));
        u32 stored = 0;
        ASSERT_TRUE(pak.GetFileSizes(String("empty"), &stored, nullptr));
        // An empty file written by the packer still takes up bytes, even where it was added
        // without compression. That sets it apart from the raw entry.
        EXPECT_GT(stored, 0u);
        for (const char* name : {"empty", "legacy"}) {
            SCOPED_TRACE(name);
            bool ok = false;
            // Starts at a wrong value, so a read that never sets the size is noticed.
            u32 size = 99;
            EXPECT_TRUE(ReadWhole(pak, name, &ok, &size).empty());
            EXPECT_TRUE(ok);
            EXPECT_EQ(size, 0u);
        }
        EXPECT_TRUE(PakFile::Verify(String(path.c_str()), 0, true));
    }
}

// A file stored as it is whose bytes happen to form a compressed stream: where stored and
// unpacked sizes are equal, the stream counts only when it decodes to exactly that size. The
// file manager's read (ReadFile) decides the same way as a whole read.
TEST_F(PakFileTest, StoredFileThatLooksCompressedReadsAsStored)
{
    // The compressed form of these 300 bytes is longer than they are. When that form is stored as
    // a file, it decodes to 300 bytes and not to the entry's own size, so it has to be read as
    // stored.
    const Bytes random = RandomBytes(300, 7);
    const struct {
        const char* label;
        u8 version;
        PackWriter::Method method;
        Bytes stored;
    } cases[] = {
        {"v5 zlib", 5, PackWriter::Method::Zlib, PackWriter::CompressZlib(random, 9)},
        {"v3 zlib", 3, PackWriter::Method::Zlib, PackWriter::CompressZlib(random, 9)},
        {"v6 lzma", 6, PackWriter::Method::LZMA, PackWriter::CompressLZMA(random, 5)},
        {"v2 nrv2b", 2, PackWriter::Method::Zlib, PackWriter::CompressNRV2B(random)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // An empty result would mean that the compressor failed, and the comparison below would
        // prove nothing.
        ASSERT_FALSE(c.stored.empty());
        PackWriter::Options options;
        options.version = c.version;
        options.method = c.method;
        PackWriter writer(options);
        writer.AddFile("stream.bin", c.stored, false);
        // The counterpart: its stored size differs from its 300 unpacked bytes, so here the stream
        // has to be decoded.
        writer.AddFile("packed.bin", random);
        PakFile pak;
        ASSERT_TRUE(OpenMounted(pak, WritePack(writer)));
        WarningCapture warnings;
        for (const char* name : {"stream.bin", "packed.bin"}) {
            SCOPED_TRACE(name);
            const Bytes& expected = std::string(name) == "stream.bin" ? c.stored : random;
            bool ok = false;
            EXPECT_EQ(ReadWhole(pak, name, &ok), expected);
            EXPECT_TRUE(ok);
            u32 stored = 0;
            u32 unpacked = 0;
            ASSERT_TRUE(pak.GetFileSizes(String(name), &stored, &unpacked));
            Buffer scratch;
            Buffer out;
            // ReadFile doesn't size the buffers itself. The caller reserves the stored size for
            // the scratch buffer and the unpacked size for the output.
            scratch.Reserve(stored);
            out.Reserve(unpacked);
            EXPECT_TRUE(pak.ReadFile(name, &scratch, &out));
            EXPECT_EQ(Contents(out), expected);
        }
        // Trying a stream and falling back to the stored bytes is an ordinary read, so it must not
        // log a failed decompression.
        EXPECT_TRUE(warnings.Get().empty());
    }
}

TEST_F(PakFileTest, ReadFileUsesTheCallersSizedBuffers)
{
    PackWriter writer(PackWriter::Options{});
    writer.AddFile("a", MakeContents(5000, 1));
    PakFile pak;
    ASSERT_TRUE(OpenMounted(pak, WritePack(writer)));
    u32 stored = 0;
    u32 unpacked = 0;
    ASSERT_TRUE(pak.GetFileSizes(String("a"), &stored, &unpacked));

    Buffer scratch;
    Buffer out;
    // Neither buffer has any capacity yet, so the read fails instead of growing them.
    EXPECT_FALSE(pak.ReadFile("a", &scratch, &out));
    scratch.Reserve(stored);
    // One byte less than the file needs, while the scratch buffer is now large enough. This pins
    // the failure on the output buffer.
    out.Reserve(unpacked - 1);
    EXPECT_FALSE(pak.ReadFile("a", &scratch, &out));
    out.Reallocate(unpacked);
    ASSERT_TRUE(pak.ReadFile("a", &scratch, &out));
    EXPECT_EQ(Contents(out), MakeContents(5000, 1));
    // The capacity is still exactly what the caller set, so the read filled the buffer without
    // replacing it.
    EXPECT_EQ(out.GetCapacity(), unpacked);
    EXPECT_FALSE(pak.ReadFile("missing", &scratch, &out));
}

TEST_F(PakFileTest, VerifyFindsARelativePathUnderTheDataFolder)
{
    PackWriter writer(PackWriter::Options{});
    writer.AddFile("a", MakeContents(100, 1));
    WritePack(writer, "cached.zpq");
    // From here on a bare file name is looked for in this folder, where the pack was just written.
    Kernel::GetInstance()->SetDataFolder(String(folder.Path().c_str()));
    EXPECT_TRUE(PakFile::Verify(String("cached.zpq"), 0, true));
    EXPECT_FALSE(PakFile::Verify(String("absent.zpq"), 0, true));
    EXPECT_FALSE(PakFile::Verify(String(""), 0, true));
    EXPECT_FALSE(PakFile::VerifyFILE(nullptr, 0, true));
}

// A judge of an entry's head that says yes or no and remembers what it was shown; when `quit`
// is set, it asks the player to quit as it answers, so that the quit comes during the inflate.
struct HeadJudge {
    bool accept = false;
    bool quit = false;
    u32 calls = 0;
    u32 fileSize = 0;
    Bytes head;

    // Static, so it fits the function pointer of EntryHead. The judge itself arrives through the
    // context pointer, which must point to a HeadJudge that lives as long as the read.
    static bool Accepts(void* context, const u8* head, u32 fileSize)
    {
        HeadJudge& self = *static_cast<HeadJudge*>(context);
        ++self.calls;
        self.fileSize = fileSize;
        // Copies 18 bytes without being told a length, so it may be called only for heads of at
        // least that size. ReadJudged asks for exactly 18.
        self.head.assign(head, head + 18);
        if (self.quit)
            ScriptInterrupt::Request();
        return self.accept;
    }
};

// A whole read under a judge for each codec: entry "Good" is a sound stream, entry "Cut" the same
// stream with its second half gone, so that only a whole inflate meets the cut.
struct HeadCase {
    const char* label;
    std::uint8_t version;
    PackWriter::Method method;
};
const HeadCase kHeadCases[] = {{"zlib", 6, PackWriter::Method::Zlib},
                               {"LZMA", 6, PackWriter::Method::LZMA},
                               {"NRV2B", 2, PackWriter::Method::Zlib}};
// The size both entries declare. It is large, so that a good part of the inflate still lies ahead
// once the judge has seen the head.
constexpr u32 kJudgedSize = 16u << 20;

// Mostly zeros, which keep the stream short, with 1 MiB of varied bytes from offset 4096 on so
// there is real work for the codec. The first 18 bytes count from 1 to 18, so a head taken from
// the wrong place is noticed.
Bytes JudgedContents()
{
    Bytes contents(kJudgedSize, 0);
    const Bytes words = MakeContents(1 << 20, 7);
    std::copy(words.begin(), words.end(), contents.begin() + 4096);
    for (u32 i = 0; i < 18; ++i)
        contents[i] = static_cast<std::uint8_t>(i + 1);
    return contents;
}

std::string WriteJudgedPack(const HeadCase& c, const std::string& path, const Bytes& contents)
{
    PackWriter::Options options;
    options.version = c.version;
    options.method = c.method;
    PackWriter writer(options);
    // Compressed once by hand, because the same stream is needed twice: whole for "Good.tga" and
    // halved for "Cut.tga". The codec has to match the pack's version and method.
    const Bytes stored = c.version <= 2 ? PackWriter::CompressNRV2B(contents)
                         : c.method == PackWriter::Method::LZMA ? PackWriter::CompressLZMA(contents, 5)
                                                                : PackWriter::CompressZlib(contents, 9);
    writer.AddCompressed("Good.tga", stored, kJudgedSize);
    // Still declares the full size, so nothing but the missing half of the stream is wrong with
    // it.
    writer.AddCompressed("Cut.tga", Bytes(stored.begin(), stored.begin() + stored.size() / 2), kJudgedSize);
    EXPECT_TRUE(writer.Write(path));
    return path;
}

// Asks for the whole entry with a head of 18 bytes. ReadEntry returns a state and not a bool, so a
// refused head, a broken stream and an ended read can be told apart.
EntryRead ReadJudged(PakFile& pak, const char* name, HeadJudge& judge, Buffer& out)
{
    const EntryHead head{18, &HeadJudge::Accepts, &judge};
    u32 size = 0;
    return pak.ReadEntry(String(name), &out, &size, 0, 0, &head);
}

// A refused head ends the read before the rest is inflated: the cut entry's fault is never met.
// An accepted head reads on as before: the good entry byte-exact, the cut one a failure.
TEST_F(PakFileTest, AHeadItsLoaderRefusesEndsTheInflateThere)
{
    const Bytes contents = JudgedContents();
    for (const HeadCase& c : kHeadCases) {
        SCOPED_TRACE(c.label);
        PakFile pak;
        ASSERT_TRUE(OpenMounted(pak, WriteJudgedPack(c, folder / "judged.zpq", contents)));
        for (const char* name : {"Good.tga", "Cut.tga"}) {
            SCOPED_TRACE(name);
            WarningCapture warnings;
            HeadJudge judge;
            Buffer out;
            // Both entries end the same way although one is cut: the judge says no after the first
            // 18 bytes, before the inflate gets to the cut.
            EXPECT_EQ(ReadJudged(pak, name, judge, out), EntryRead::Refused);
            EXPECT_EQ(judge.calls, 1u);
            // The judge sees the full unpacked size together with the head, long before that many
            // bytes exist.
            EXPECT_EQ(judge.fileSize, kJudgedSize);
            EXPECT_EQ(judge.head, Bytes(contents.begin(), contents.begin() + 18));
            EXPECT_FALSE(warnings.Saw("decompression failed"));
        }
        WarningCapture warnings;
        HeadJudge judge;
        judge.accept = true;
        Buffer out;
        EXPECT_EQ(ReadJudged(pak, "Good.tga", judge, out), EntryRead::Read);
        EXPECT_EQ(Contents(out), contents);
        // The same judge now accepts, so the inflate runs on into the cut and the entry counts as
        // broken.
        EXPECT_EQ(ReadJudged(pak, "Cut.tga", judge, out), EntryRead::Broken);
        // One call for each of the two reads: the judge is asked once per read and not once per
        // inflated block.
        EXPECT_EQ(judge.calls, 2u);
        EXPECT_TRUE(warnings.Saw("decompression failed"));
        // Entries no longer than the head read whole without asking.
        HeadJudge unasked;
        // The head is as long as the entry itself. This judge would refuse if it were asked, so
        // the successful read and the count of 0 both show that it wasn't.
        const EntryHead whole{kJudgedSize, &HeadJudge::Accepts, &unasked};
        u32 size = 0;
        EXPECT_EQ(pak.ReadEntry(String("Good.tga"), &out, &size, 0, 0, &whole), EntryRead::Read);
        EXPECT_EQ(unasked.calls, 0u);
    }
}

// A quit asked for while an entry inflates ends the read within a few MiB, quietly: the sound
// entry fails to read. A request cannot be taken back, so each codec's read runs in a child.
TEST_F(PakFileTest, AQuitDuringAWholeInflateEndsTheRead)
{
    const Bytes contents = JudgedContents();
    for (const HeadCase& c : kHeadCases) {
        SCOPED_TRACE(c.label);
        // Written before the fork, so the child only has to open and read.
        const std::string path = WriteJudgedPack(c, folder / "quit.zpq", contents);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            PakFile pak;
            HeadJudge judge;
            // The judge accepts the head, so only the quit it requests while answering can end the
            // read.
            judge.accept = true;
            judge.quit = true;
            Buffer out;
            WarningCapture warnings;
            // The checks are folded into one value, since EXPECT failures recorded in the child
            // would never reach the parent. The ended read has to report Absent and not Broken,
            // and must log no decompression failure.
            const bool ended = OpenMounted(pak, path) && ReadJudged(pak, "Good.tga", judge, out) == EntryRead::Absent &&
                               judge.calls == 1 && !warnings.Saw("decompression failed");
            // Leaves at once, without exit handlers and without returning into the test framework,
            // which would otherwise go on running tests in the child.
            _exit(ended ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // WIFEXITED comes first, because the exit code means nothing if a signal ended the child.
        // A crash thus fails the test too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

} // namespace
} // namespace Corvane::EngineCore
