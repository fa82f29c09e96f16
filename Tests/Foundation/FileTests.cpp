/*
 * Checks File by writing files into a temporary folder, reading them back, and comparing typed
 * values, raw bytes on disk, cursor positions and logged warnings. The larger tests share a pair
 * of helpers, one writing a fixed sequence and the other reading it back in the same order, so the
 * two must change together. FakeKernel plugs into File through a table of service functions and
 * answers opens before the disk is tried. Services, loader callbacks and the warning callback are
 * global state, so the fixture installs or clears them around each test.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Maths/Vector4.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"

#include "SystemTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

using Bytes = std::vector<u8>;

// A file that cannot be opened gives an empty result, the same as an empty file, so a test that
// must tell them apart also checks that the path exists.
Bytes ReadDisk(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteDisk(const std::string& path, const Bytes& bytes)
{
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the function returns. Existing content is replaced.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Copies what the file holds in memory, from the start of its buffer and regardless of the cursor.
Bytes Content(File& file)
{
    const u8* data = file.GetBuffer().GetData();
    return Bytes(data, data + file.GetBuffer().GetLength());
}

// Filled through the global log callback, which takes a plain function without context; hence a
// namespace variable, emptied before each test.
std::vector<std::string> warnings;
void RecordWarning(u32, const char* text)
{
    warnings.push_back(text);
}

// Stands in for the kernel: a data folder, a file manager with loaded files and one pack.
struct FakeKernel {
    std::string dataFolder;
    // Empty means that nothing is loaded. A successful take empties it, so a loaded file is handed
    // out once.
    std::string loadedPath;
    Bytes loadedContent;
    std::string packPrefix; // paths under it are in the pack, which answers without it
    Bytes packContent;
    std::vector<File*> streamed;
    std::vector<std::string> forgotten;

    // The service lambdas capture nothing, so that they convert to plain function pointers; the
    // kernel reaches them through the context pointer.
    static FakeKernel& Of(void* context) { return *static_cast<FakeKernel*>(context); }

    // The table keeps a pointer to this object, so the kernel must outlive every File that uses
    // it. The tests declare the kernel before the File, which is therefore destroyed first.
    File::Services Services()
    {
        File::Services services;
        services.context = this;
        services.getDataFolder = [](void* context) { return Of(context).dataFolder.c_str(); };
        services.takeLoadedFile = [](void* context, const String& path, Buffer* destination, u32, u32) {
            FakeKernel& kernel = Of(context);
            if (kernel.loadedPath.empty() || kernel.loadedPath != path.GetBuffer())
                return false;
            // AddData appends, so the size is set to 0 first to replace what the destination held.
            destination->SetDataSize(0);
            destination->AddData(static_cast<u32>(kernel.loadedContent.size()), kernel.loadedContent.data());
            kernel.loadedPath.clear();
            return true;
        };
        services.readFileFromPacks = [](void* context, String* path, Buffer* destination, u32* size, u32, u32,
                                        const EntryHead*) {
            FakeKernel& kernel = Of(context);
            // A copy of the path is taken because the caller's string is rewritten below.
            const std::string asked = path->GetBuffer();
            // rfind with position 0 is a starts-with test. An empty prefix would match every path,
            // so it is checked separately and means that there is no pack.
            if (kernel.packPrefix.empty() || asked.rfind(kernel.packPrefix, 0) != 0)
                return EntryRead::Absent;
            *path = String(asked.substr(kernel.packPrefix.size()).c_str());
            destination->SetDataSize(0);
            destination->AddData(static_cast<u32>(kernel.packContent.size()), kernel.packContent.data());
            *size = static_cast<u32>(kernel.packContent.size());
            return EntryRead::Read;
        };
        // Uses the same prefix test as the pack read. A nonzero result means present and 0 means
        // absent.
        services.fileExistsInPacks = [](void* context, const String& path) {
            const std::string& prefix = Of(context).packPrefix;
            return !prefix.empty() && std::string(path.GetBuffer()).rfind(prefix, 0) == 0 ? 0x1234u : 0u;
        };
        services.addStreamedFile = [](void* context, File* file) { Of(context).streamed.push_back(file); };
        // Erasing by pointer lets a test see that closing a stream takes that very File off the
        // list.
        services.removeStreamedFile = [](void* context, File* file) { std::erase(Of(context).streamed, file); };
        services.closeFile = [](void* context, const String& path) {
            Of(context).forgotten.push_back(path.GetBuffer());
            return true;
        };
        return services;
    }
};

// GoogleTest builds a new fixture for each test, so each one gets its own folder member, while the
// global hooks have to be reset by hand.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        warnings.clear();
        Log::SetWarningCallback(RecordWarning);
    }
    // These settings are static and would otherwise reach the next test, with context pointers to
    // kernels and logs that lived on the finished test's stack.
    void TearDown() override
    {
        File::SetServices(nullptr);
        File::SetExternalOpenCallback(nullptr, nullptr);
        File::SetExternalCloseCallback(nullptr, nullptr);
        Log::SetWarningCallback(nullptr);
    }

    // Takes a plain function pointer, so only lambdas without captures can be passed. The file is
    // closed before the path is returned, so callers can read the finished content from disk at
    // once.
    std::string Save(const std::string& name, void (*write)(File&))
    {
        const std::string path = folder / name;
        File file;
        // EXPECT is used because ASSERT returns without a value, which a function returning a
        // string does not allow.
        EXPECT_TRUE(file.OpenForSave(path.c_str(), true, 64));
        write(file);
        file.Close();
        return path;
    }

    TempFolder folder;
};

// 3000 bytes repeating a 13-character text; the modulo keeps the index off the string's
// terminator. The length divides into 3 times 1000, which the compressed block test uses for its
// element sizes.
const Bytes kPayload = [] {
    Bytes bytes;
    for (int i = 0; i < 3000; ++i)
        bytes.push_back(static_cast<u8>("engine files "[i % 13]));
    return bytes;
}();

// Every typed value, a string, a compressed block and nested sections, in one sequence.
void WriteEverything(File& file)
{
    file.WriteUInt8(0xAB);
    file.WriteInt8(-2);
    file.WriteUInt16(0xBEEF);
    file.WriteInt16(-300);
    file.WriteUInt32(0xDEADBEEF);
    file.WriteFloat(1.5f);
    file.WriteVector2(Vector2(1, 2));
    file.WriteVector3(Vector3(3, 4, 5));
    file.WriteVector4(Vector4(6, 7, 8, 9));
    // Only x and w are set. The reader expects 0 for y and z, so this also relies on the default
    // values of a Quaternion.
    Quaternion q;
    q.x = 0.5f;
    q.w = -0.5f;
    file.WriteQuaternion(q);
    file.WriteColor(0x11223344);
    File::EffectMapModifier modifier;
    modifier.byte0 = 1;
    modifier.byte1 = 2;
    modifier.word = 0x0304;
    modifier.values[3] = 2.25f;
    file.WriteEffectMapModifier(modifier);
    file.WriteString(String("name"));
    // An empty string must read back as a success, not be taken for a failed read.
    file.WriteString(String());
    file.BeginWriteSection();
    file.WriteUInt32(7);
    // The inner section holds just the compressed block, so its size can be checked against the
    // block's own size.
    file.BeginWriteSection();
    file.WriteCompressed(kPayload.data(), 1, static_cast<u32>(kPayload.size()));
    file.EndWriteSection();
    file.EndWriteSection();
    // A marker behind both sections: it reads back correctly only if closing them leaves the
    // cursor exactly at their end.
    file.WriteUInt8(0x5A);
}

// Reads the same sequence back; false at the first read that fails.
bool ReadEverything(File& file)
{
    u8 byte;
    i8 signedByte;
    u16 word;
    i16 signedWord;
    u32 number;
    f32 real;
    Vector2 v2;
    Vector3 v3;
    Vector4 v4;
    Quaternion q;
    u32 color;
    File::EffectMapModifier modifier;
    String name;
    String empty;
    // The chain stops at the first failing read, and values are compared only once all of them
    // were read, so a truncated file returns false without reporting wrong values.
    if (!(file.ReadUInt8(byte) && file.ReadInt8(signedByte) && file.ReadUInt16(word) && file.ReadInt16(signedWord) &&
          file.ReadUInt32(number) && file.ReadFloat(real) && file.ReadVector2(v2) && file.ReadVector3(v3) &&
          file.ReadVector4(v4) && file.ReadQuaternion(q) && file.ReadColor(color) &&
          file.ReadEffectMapModifier(modifier) && file.ReadString(name) && file.ReadString(empty)))
        return false;
    EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(signedByte, -2);
    EXPECT_EQ(word, 0xBEEF);
    EXPECT_EQ(signedWord, -300);
    EXPECT_EQ(number, 0xDEADBEEFu);
    EXPECT_EQ(real, 1.5f);
    EXPECT_TRUE(v2 == Vector2(1, 2) && v3 == Vector3(3, 4, 5) && v4 == Vector4(6, 7, 8, 9));
    EXPECT_TRUE(q.x == 0.5f && q.y == 0 && q.z == 0 && q.w == -0.5f);
    EXPECT_EQ(color, 0x11223344u);
    EXPECT_TRUE(modifier.byte0 == 1 && modifier.byte1 == 2 && modifier.word == 0x0304 && modifier.values[3] == 2.25f);
    EXPECT_STREQ(name.GetBuffer(), "name");
    EXPECT_TRUE(empty.IsEmpty());

    if (!file.BeginReadSection() || !file.ReadUInt32(number) || !file.BeginReadSection())
        return false;
    EXPECT_EQ(number, 7u);
    Bytes payload(kPayload.size());
    u32 compressedSize = 0;
    u8* copy = nullptr;
    if (!file.ReadCompressed(payload.data(), 1, static_cast<u32>(payload.size()), &compressedSize, &copy))
        return false;
    EXPECT_EQ(payload, kPayload);
    // The block is a 4-byte size word followed by the compressed bytes, and it fills the section,
    // hence the 4 added.
    EXPECT_EQ(file.GetCurrentSectionSize(), compressedSize + 4);
    EXPECT_NE(copy, nullptr);
    // The copy of the compressed bytes belongs to the caller and has to be released here.
    StorageBlock::Release(copy, 1);
    file.EndReadSection();
    file.EndReadSection();
    return file.ReadUInt8(byte) && byte == 0x5A;
}

} // namespace

TEST_F(FileTest, WritesAndReadsBackEveryType)
{
    const std::string path = Save("all.bin", WriteEverything);
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    EXPECT_EQ(file.GetSize(), ReadDisk(path).size());
    EXPECT_TRUE(ReadEverything(file));
    // The cursor ending at the size shows that the reads consumed exactly what the writes
    // produced.
    EXPECT_EQ(file.GetCursor(), file.GetSize());
    EXPECT_TRUE(warnings.empty());
}

// Every cut of a valid file fails at some read, with a warning for lengths that pass the end,
// and never reads outside the data.
TEST_F(FileTest, TruncatedFilesFail)
{
    const Bytes whole = ReadDisk(Save("all.bin", WriteEverything));
    // Tries every non-empty proper prefix. The longest one lacks only the marker byte, so
    // everything before it reads well and just the last read fails.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        const std::string path = folder / "cut.bin";
        WriteDisk(path, Bytes(whole.begin(), whole.begin() + cut));
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        EXPECT_FALSE(ReadEverything(file)) << cut;
    }
    EXPECT_FALSE(warnings.empty());
}

TEST_F(FileTest, LengthsPassingTheEndAreRefused)
{
    // A string claiming 100 characters, a compressed block claiming 50 bytes, a section
    // claiming 9 bytes inside a section of 6: each over the bytes that are there.
    const Bytes hostile[] = {{100, 0, 0, 0, 'a', 'b'}, {50, 0, 0, 0, 0x78, 0x9C}, {6, 0, 0, 0, 9, 0, 0, 0, 1, 2}};
    for (size_t i = 0; i < 3; ++i) {
        const std::string path = folder / "hostile.bin";
        WriteDisk(path, hostile[i]);
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        // Starts with content, so that the check below proves a refused read empties the string.
        String text("old");
        u8 out[16];
        if (i == 0) {
            EXPECT_FALSE(file.ReadString(text));
            EXPECT_TRUE(text.IsEmpty());
        } else if (i == 1) {
            // A non-null start value, never dereferenced, shows that the failing call itself sets
            // the pointer to null.
            u8* copy = reinterpret_cast<u8*>(1);
            EXPECT_FALSE(file.ReadCompressed(out, 1, sizeof out, nullptr, &copy));
            EXPECT_EQ(copy, nullptr);
        } else {
            EXPECT_TRUE(file.BeginReadSection());
            EXPECT_FALSE(file.BeginReadSection());
            // The refused inner section is still opened, cut down to the 2 bytes left in the outer
            // one. That is why two EndReadSection calls follow.
            EXPECT_EQ(file.GetCurrentSectionSize(), 2u);
            file.EndReadSection();
            file.EndReadSection();
        }
        // In all three cases the cursor ends at the end of the data, at 6, 6 and 10.
        EXPECT_EQ(file.GetCursor(), hostile[i].size());
    }
    // One warning for each refused length.
    EXPECT_EQ(warnings.size(), 3u);
}

TEST_F(FileTest, ReadsAtTheEndGiveZeroAndAdvance)
{
    const std::string path = folder / "ten.bin";
    WriteDisk(path, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    file.SetPosition(10);
    u32 value = 99;
    EXPECT_FALSE(file.ReadUInt32(value));
    EXPECT_EQ(value, 0u);
    // A failed typed read still moves the cursor by the size of the value, here from 10 to 14,
    // past the end.
    EXPECT_EQ(file.GetCursor(), 14u);
    u8 out[4] = {7, 7, 7, 7};
    // Unlike a typed read, a raw read with nothing left changes neither the destination nor the
    // cursor.
    EXPECT_FALSE(file.ReadData(out, 1, 4));
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(file.GetCursor(), 14u);

    file.SetPosition(8);
    EXPECT_FALSE(file.ReadUInt32(value)) << "a value straddling the end";
    EXPECT_EQ(value, 0u);
    file.SetPosition(6);
    // Asks for 2 times 4 bytes from position 6, where four are left. Those four, 7 to 10, are
    // copied, which is all the room there is in the array, and the cursor stops at the end, yet
    // the call reports failure.
    EXPECT_FALSE(file.ReadData(out, 2, 4));
    EXPECT_EQ(out[3], 10);
    EXPECT_EQ(file.GetCursor(), 10u);
}

TEST_F(FileTest, SectionLayoutAndSkippingUnreadContent)
{
    const std::string path = Save("section.bin", [](File& file) {
        file.BeginWriteSection();
        file.WriteString(String("abc"));
        file.EndWriteSection();
        file.WriteUInt8(0xEE);
    });
    // The size word counts the content without itself: 4 bytes of string length plus 3 characters
    // make 7. The string has no terminator on disk.
    EXPECT_EQ(ReadDisk(path), (Bytes{7, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0xEE}));

    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    u32 count = 0;
    EXPECT_TRUE(file.BeginReadSection());
    EXPECT_EQ(file.GetCurrentSectionSize(), 7u);
    // Reads only the string's length and leaves its characters, so that ending the section has
    // something to skip: 4 bytes of size word plus 7 of content put the cursor at 11.
    file.ReadUInt32(count);
    EXPECT_TRUE(file.EndReadSection());
    EXPECT_EQ(file.GetCursor(), 11u);
    EXPECT_FALSE(file.EndReadSection()) << "no open section";

    const std::string nested = Save("nested.bin", [](File& file) {
        file.BeginWriteSection();
        file.WriteUInt8(1);
        file.BeginWriteSection();
        file.WriteUInt16(2);
        file.EndWriteSection();
        file.EndWriteSection();
    });
    // The outer size is 1 byte, the 4-byte inner size word and the 2-byte value, so 7; the inner
    // one is 2.
    EXPECT_EQ(ReadDisk(nested), (Bytes{7, 0, 0, 0, 1, 2, 0, 0, 0, 2, 0})) << "the inner size word counts outside";
}

TEST_F(FileTest, CompressedBlocks)
{
    const std::string path = Save("compressed.bin", [](File& file) {
        // Refused without writing anything, as the cursor check after the next write confirms.
        EXPECT_FALSE(file.WriteCompressed(kPayload.data(), 1, 0));
        u32 size = 0;
        u8* copy = nullptr;
        // Written as 3 by 1000 and read as 1000 by 3: only the product of the two numbers matters.
        EXPECT_TRUE(file.WriteCompressed(kPayload.data(), 3, 1000, &size, &copy));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(file.GetCursor(), 4 + size);
        EXPECT_EQ(StorageBlock::GetCount(copy), size);
        StorageBlock::Release(copy, 1);
    });
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    Bytes out(kPayload.size());
    EXPECT_TRUE(file.ReadCompressed(out.data(), 1000, 3));
    EXPECT_EQ(out, kPayload);
    EXPECT_EQ(file.GetCursor(), file.GetSize());

    file.SetPosition(0);
    Bytes tooSmall(100);
    // The content needs 3000 bytes and 100 are offered. The read fails but still passes the whole
    // block, so whatever follows it could be read.
    EXPECT_FALSE(file.ReadCompressed(tooSmall.data(), 1, 100)) << "the destination is too small";
    EXPECT_EQ(file.GetCursor(), file.GetSize());
}

TEST_F(FileTest, SavingLoadingAndClosing)
{
    const std::string path = folder / "save.bin";
    Touch(path, "old content");
    {
        File file;
        // Opening for save empties the file immediately. Closing without a write then leaves it
        // existing and empty.
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true, 16));
        EXPECT_EQ(ReadDisk(path).size(), 0u) << "truncated at once";
    }
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ReadDisk(path).size(), 0u);

    Touch(path, "keep");
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    // The write reaches only the copy in memory, since the file was opened for loading.
    file.WriteUInt32(0);
    file.Close();
    EXPECT_EQ(ReadDisk(path), (Bytes{'k', 'e', 'e', 'p'})) << "closing a loaded file writes nothing";

    EXPECT_FALSE(file.OpenForLoad("", true));
    EXPECT_FALSE(file.OpenForLoad(nullptr, true));
    EXPECT_FALSE(file.OpenForLoad((folder / "missing.bin").c_str(), true));
    EXPECT_FALSE(file.OpenForSave((folder / "no/such/folder.bin").c_str(), true));
    // Longer than the 4096 bytes Linux allows for a path; both ways of opening must return false.
    const std::string longPath(5000, 'x');
    EXPECT_FALSE(file.OpenForLoad(longPath.c_str(), true));
    EXPECT_FALSE(file.OpenForSave(longPath.c_str(), true));
}

TEST_F(FileTest, FailedWriteAtCloseIsLogged)
{
    const std::string path = folder / "gone.bin";
    File file;
    ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
    file.WriteUInt32(1);
    // Content stays in memory until Close writes it to the path. Putting a directory of the same
    // name there makes that write fail, even though the open succeeded.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_FALSE(file.Close());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Could not write file '" + path + "'");
    // The buffer is emptied even when the write fails, so a second Close could not save the
    // content.
    EXPECT_EQ(file.GetBuffer().GetLength(), 0u);
}

TEST_F(FileTest, TextMode)
{
    const std::string path = folder / "text.txt";
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), false));
        file.WriteString(String("line one\n"));
        file.WriteFloat(0.5f);
        file.WriteString(String(" "));
        file.WriteInt16(-12);
        file.WriteString(String(" "));
        // There is no Close here: the destructor writes the file at the end of the block.
        file.WriteVector2(Vector2(1, 2));
    }
    // Text mode stores strings without a size word, floats with three decimals, and vector
    // components separated by one space.
    EXPECT_EQ(ReadDisk(path), (Bytes{'l', 'i', 'n', 'e', ' ', 'o', 'n', 'e', '\n', '0', '.', '5', '0', '0', ' ',
                                     '-', '1', '2', ' ', '1', '.', '0', '0', '0', ' ', '2', '.', '0', '0', '0'}));
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), false, "", false));
    // Skips "line " so that the read starts in the middle. With no size word to go by, ReadString
    // takes everything up to the end, line breaks included.
    file.SetPosition(5);
    String text;
    EXPECT_TRUE(file.ReadString(text));
    EXPECT_STREQ(text.GetBuffer(), "one\n0.500 -12 1.000 2.000");
    EXPECT_EQ(file.GetCursor(), file.GetSize());
}

TEST_F(FileTest, OpenChainOrderAndPathRewrites)
{
    FakeKernel kernel;
    kernel.dataFolder = folder.Path() + "/";
    const File::Services services = kernel.Services();
    File::SetServices(&services);
    std::filesystem::create_directories(folder / "Resources");
    // The disk copy exists from the start, so getting other content below proves that the earlier
    // sources win over the disk.
    Touch(folder / "Resources/a.tga", "disk");

    // Files the file manager loaded come first, then the packs.
    kernel.loadedPath = "Resources/a.tga";
    kernel.loadedContent = {'f', 'm'};
    kernel.packPrefix = "Resources/";
    kernel.packContent = {'p', 'a', 'c', 'k'};
    File file;
    ASSERT_TRUE(file.OpenForLoad("Resources/a.tga", true));
    EXPECT_EQ(Content(file), (Bytes{'f', 'm'}));
    // The first open used up the loaded copy, so the same path now reaches the pack.
    ASSERT_TRUE(file.OpenForLoad("Resources/a.tga", true));
    EXPECT_EQ(Content(file), (Bytes{'p', 'a', 'c', 'k'}));
    EXPECT_STREQ(file.GetPath().GetBuffer(), "a.tga") << "the path inside the pack";
    EXPECT_STREQ(file.GetRequestedPath().GetBuffer(), "Resources/a.tga");
    EXPECT_EQ(file.GetSize(), 4u);
    EXPECT_TRUE(File::ExistsInPacks(String("Resources/x")));
    EXPECT_FALSE(File::ExistsInPacks(String("Other/x")));

    // Without a pack: a path lacking the data folder gets it in front, once.
    kernel.packPrefix.clear();
    // The pack is now off and the loaded copy gone, which leaves the disk.
    ASSERT_TRUE(file.OpenForLoad("Resources/a.tga", true));
    EXPECT_EQ(Content(file), (Bytes{'d', 'i', 's', 'k'}));
    EXPECT_EQ(file.GetPath().GetBuffer(), kernel.dataFolder + "Resources/a.tga");
    EXPECT_FALSE(file.OpenForLoad("Deeper/Resources/a.tga", true)) << "folders of such a path are never dropped";

    // A path holding the data folder has its leading folders dropped one at a time.
    Touch(folder / "b.tga", "bee");
    // Neither Resources/Textures/b.tga nor Textures/b.tga exists under the data folder, so the
    // search ends at b.tga.
    ASSERT_TRUE(file.OpenForLoad((kernel.dataFolder + "Resources/Textures/b.tga").c_str(), true));
    EXPECT_EQ(file.GetPath().GetBuffer(), kernel.dataFolder + "b.tga");
    EXPECT_EQ(Content(file), (Bytes{'b', 'e', 'e'}));
    file.Close();

    // Saving makes the file manager forget its copy.
    ASSERT_TRUE(file.OpenForSave((folder / "c.bin").c_str(), true));
    EXPECT_EQ(kernel.forgotten, std::vector<std::string>{folder / "c.bin"});
}

TEST_F(FileTest, StreamedOpenFromDisk)
{
    FakeKernel kernel;
    const File::Services services = kernel.Services();
    File::SetServices(&services);
    const std::string path = folder / "movie.bin";
    // 100 bytes more than one window, so that a single fill cannot hold the whole file.
    WriteDisk(path, Bytes(File::kStreamWindow + 100, 0x33));

    File file;
    // The last argument asks for streaming. The kernel has neither a loaded file nor a pack, so
    // the open falls through to the disk.
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true, "", false, 0, true));
    EXPECT_EQ(file.GetStreamFlags(), File::kStreamed | File::kStreamFromDisk);
    EXPECT_EQ(file.GetBuffer().GetLength(), File::kStreamWindow);
    // The stream offset is where the next fill starts, one window in, while GetSize reports the
    // whole file.
    EXPECT_EQ(file.GetStreamOffset(), File::kStreamWindow);
    EXPECT_EQ(file.GetSize(), File::kStreamWindow + 100);
    EXPECT_EQ(kernel.streamed, std::vector<File*>{&file});

    // Returns true without opening the other path; the current stream has to be closed first.
    EXPECT_TRUE(file.OpenForLoad((folder / "other.bin").c_str(), true)) << "an open stream stays";
    EXPECT_EQ(file.GetStreamOffset(), File::kStreamWindow);
    // So near the 32-bit maximum that adding 16 would wrap to 0. The position is held at the
    // file's size instead.
    file.SetPosition(0xFFFFFFF0u);
    EXPECT_EQ(file.GetStreamOffset(), file.GetSize());

    file.Close();
    EXPECT_TRUE(kernel.streamed.empty());
    EXPECT_EQ(file.GetStreamFlags() & File::kStreamed, 0);
}

namespace {

// Passed as user data to both loader callbacks, so it must outlive the File that triggers them.
struct LoaderLog {
    std::string redirect;
    std::vector<std::string> closed;
};

// Knows a single path. It either fills the buffer itself or, when a redirect is set, changes the
// path and leaves the buffer alone, so that File opens the named file instead. Returning false
// means that the loader does not have the item.
bool FillingLoader(String& path, Buffer& data, f32& progress, u32&, u32& size, void* userData)
{
    auto* log = static_cast<LoaderLog*>(userData);
    if (std::string(path.GetBuffer()) != "cached/item")
        return false;
    if (!log->redirect.empty()) {
        path = String(log->redirect.c_str());
        progress = 1;
        return true;
    }
    data.SetDataSize(0);
    data.AddData(3, "net");
    size = 3;
    progress = 1;
    return true;
}

void ClosingLoader(const String& path, void* userData)
{
    static_cast<LoaderLog*>(userData)->closed.push_back(path.GetBuffer());
}

} // namespace

TEST_F(FileTest, ExternalLoaderFillsOrRedirects)
{
    LoaderLog log;
    File::SetExternalOpenCallback(FillingLoader, &log);
    File::SetExternalCloseCallback(ClosingLoader, &log);
    File file;
    ASSERT_TRUE(file.OpenForLoad("cached/item", true));
    EXPECT_TRUE(file.IsFromExternalLoader());
    EXPECT_EQ(Content(file), (Bytes{'n', 'e', 't'}));
    EXPECT_EQ(file.GetStreamFlags(), File::kStreamFromCallback);
    file.Close();
    // The close callback receives the path that was asked for.
    EXPECT_EQ(log.closed, std::vector<std::string>{"cached/item"});

    log.redirect = folder / "local.bin";
    Touch(log.redirect, "copy");
    // The loader puts the local path in place of the requested one, and the content then comes
    // from that file on disk.
    ASSERT_TRUE(file.OpenForLoad("cached/item", true));
    EXPECT_EQ(Content(file), (Bytes{'c', 'o', 'p', 'y'}));
    EXPECT_EQ(file.GetPath().GetBuffer(), log.redirect);
    EXPECT_EQ(file.GetStreamFlags(), File::kStreamSourceMask);

    // The loader declines and no such file exists, so the open fails. The mark left by the earlier
    // external load must be gone as well.
    EXPECT_FALSE(file.OpenForLoad("unknown/item", true));
    EXPECT_FALSE(file.IsFromExternalLoader());
}
