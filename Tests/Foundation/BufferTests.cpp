/*
 * Exercises Buffer and the CommandBuffer built on it by comparing their bytes with literal strings
 * after each call. Appends, inserts and writes are checked for content and for how the block
 * grows, including sources that lie inside the buffer itself. Refused calls must return false and
 * leave the bytes as they were. File loading and saving go through temporary files that remove
 * themselves. The failure injector and the warning callback are shared by the whole process and
 * are reset within the test that sets them.
 */
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/CommandBuffer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Takes the length from the buffer instead of looking for a terminator, so zero bytes inside the
// data are compared too.
std::string Bytes(const Buffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength());
}

Buffer Holding(const std::string& text)
{
    Buffer buffer;
    buffer.AddData(static_cast<u32>(text.size()), text.data());
    return buffer;
}

// A file in the test's temporary folder, removed at the end.
class TemporaryFile {
public:
    // Creates the file at once under a unique name. If that fails the path is still set, and the
    // test's own load or save has to report the trouble.
    explicit TemporaryFile(const std::string& content)
    {
        // Must be a writable array, because mkstemp replaces the X characters in place; the path
        // is copied only afterwards.
        char name[] = "/tmp/corvane-buffer-XXXXXX";
        int descriptor = mkstemp(name);
        path = name;
        if (descriptor >= 0) {
            [[maybe_unused]] ssize_t written = write(descriptor, content.data(), content.size());
            close(descriptor);
        }
    }
    ~TemporaryFile() { std::remove(path.c_str()); }
    const char* Path() const { return path.c_str(); }

private:
    std::string path;
};

TEST(Buffer, AppendsGrowByTheGrowthRuleAndReservationsAreExact)
{
    Buffer buffer;
    // Appending nothing succeeds without taking a block.
    EXPECT_TRUE(buffer.AddData(0, "x"));
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    EXPECT_TRUE(buffer.AddData(3, "012"));
    EXPECT_EQ(buffer.GetCapacity(), Buffer::kMinimumGrowth);
    // The length becomes 17, one step past the first block, which is therefore doubled.
    EXPECT_TRUE(buffer.AddData(14, "3456789abcdefg"));
    EXPECT_EQ(buffer.GetCapacity(), 2 * Buffer::kMinimumGrowth) << "twice the old block";
    // A null source extends the length without supplying bytes. 17 + 100 = 117 is more than
    // doubling would give, so the block is exactly that large.
    EXPECT_TRUE(buffer.AddData(100, nullptr));
    EXPECT_EQ(buffer.GetCapacity(), 117u) << "as large as needed when that is more";
    EXPECT_EQ(buffer.GetLength(), 117u);
    // A reservation below the present capacity never shrinks the block.
    EXPECT_TRUE(buffer.Reserve(8));
    EXPECT_EQ(buffer.GetCapacity(), 117u);
    EXPECT_TRUE(buffer.Reserve(200));
    EXPECT_EQ(buffer.GetCapacity(), 200u) << "a reservation takes exactly the size asked";
    // Needs 117 + 100 = 217 bytes, more than the 200 there are, so the block doubles to 400.
    EXPECT_TRUE(buffer.MakeRoom(100));
    EXPECT_EQ(buffer.GetCapacity(), 400u) << "room past the length grows by the rule";
    EXPECT_EQ(buffer.GetLength(), 117u);
    // Unlike Reserve this also shrinks, cutting the length to 5 along with the block.
    EXPECT_TRUE(buffer.Reallocate(5));
    EXPECT_EQ(Bytes(buffer), "01234");
    EXPECT_FALSE(buffer.SetDataSize(6)) << "a length past the capacity is refused";
    // 5 + 0xFFFFFFFF wraps to 4 in 32 bits, which would look as if it fitted.
    EXPECT_FALSE(buffer.MakeRoom(0xFFFFFFFFu)) << "room that overflows is refused";
    EXPECT_EQ(Bytes(buffer), "01234");
    EXPECT_TRUE(buffer.Reallocate(0));
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetLength(), 0u);

    Buffer copy;
    copy.Copy(Holding(std::string(40, 'c')));
    EXPECT_EQ(copy.GetCapacity(), 40u) << "a copy takes a block of its own length";
}

// Appending a byte at a time takes a new block a logarithmic number of times, whichever call
// appends; the bytes are those a plain string collects.
TEST(Buffer, ByteAtATimeAppendsMoveTheBlockRarely)
{
    using Append = bool (*)(Buffer&, u32, char);
    // Each way gets the current length as its position, so all of them append one byte.
    const std::pair<const char*, Append> ways[] = {
        {"AddData", [](Buffer& b, u32, char c) { return b.AddData(1, &c); }},
        {"InsertDataAt the end", [](Buffer& b, u32 at, char c) { return b.InsertDataAt(1, &c, at); }},
        {"InsertEmptyDataAt the end",
         [](Buffer& b, u32 at, char c) {
             if (!b.InsertEmptyDataAt(1, at))
                 return false;
             // The data pointer is fetched after the insertion, which may have moved the block.
             b.GetData()[at] = static_cast<u8>(c);
             return true;
         }},
        {"WriteDataAt past the end", [](Buffer& b, u32 at, char c) { return b.WriteDataAt(1, &c, at); }},
    };
    for (const auto& [name, append] : ways) {
        Buffer buffer;
        std::string expected;
        u32 moves = 0;
        const u8* block = nullptr;
        for (u32 i = 0; i < 200000; ++i) {
            const char c = static_cast<char>('a' + i % 26);
            ASSERT_TRUE(append(buffer, buffer.GetLength(), c)) << name << " at " << i;
            expected += c;
            // A changed address means a new block; the first allocation counts as one as well.
            if (buffer.GetData() != block) {
                block = buffer.GetData();
                ++moves;
            }
        }
        // Doubling reaches 200000 bytes within 16 blocks, while growing by a fixed amount would
        // take thousands.
        EXPECT_LE(moves, 16u) << name;
        // Holds only after the run: the minimum block is more than twice as long as a buffer of
        // one byte.
        EXPECT_LE(buffer.GetCapacity(), 2 * buffer.GetLength()) << name;
        EXPECT_EQ(Bytes(buffer), expected) << name;
    }
}

TEST(Buffer, AFailedAllocationWarnsAndChangesNothing)
{
    // Static because the callback is a lambda without captures. It keeps a copy of the latest
    // text, so an earlier warning would be overwritten.
    static std::string warning;
    Log::SetWarningCallback([](u32, const char* text) { warning = text; });
    Buffer buffer = Holding("abc");
    Memory::SetFailureInjector([](u32, MemoryTag) { return true; });
    // 3 + 20 = 23 bytes do not fit in the first block, so an allocation is attempted and the
    // injector refuses it.
    EXPECT_FALSE(buffer.AddData(20, "defghijklmnopqrstuvw"));
    Memory::SetFailureInjector(nullptr);
    Log::SetWarningCallback(nullptr);
    EXPECT_EQ(warning, "Not enough memory to allocate buffer (23 bytes requested)")
        << "when the doubled block cannot be had, the exact one is tried";
    EXPECT_EQ(Bytes(buffer), "abc");
    // 3 + 0xFFFFFFFF wraps to 2, so the sum has to be checked before it is compared with the
    // capacity.
    EXPECT_FALSE(buffer.AddData(0xFFFFFFFFu, nullptr)) << "a length that overflows is refused";
}

TEST(Buffer, InsertWriteAndRemove)
{
    Buffer buffer = Holding("hello");
    EXPECT_TRUE(buffer.InsertDataAt(2, "XY", 1));
    EXPECT_EQ(Bytes(buffer), "hXYello");
    EXPECT_TRUE(buffer.InsertDataAt(1, "!", buffer.GetLength()));
    EXPECT_FALSE(buffer.InsertDataAt(1, "?", 100));
    // A null source is accepted for zero bytes only; here, unlike in AddData, a null source with a
    // length is refused.
    EXPECT_TRUE(buffer.InsertDataAt(0, nullptr, 0));
    EXPECT_FALSE(buffer.InsertDataAt(3, nullptr, 0));
    EXPECT_TRUE(buffer.InsertEmptyDataAt(2, 0));
    // The test writes the opened bytes itself and expects nothing of their earlier content.
    buffer.GetData()[0] = '[';
    buffer.GetData()[1] = '[';
    EXPECT_EQ(Bytes(buffer), "[[hXYello!");

    Buffer five = Holding("abcde");
    // Overwrites from index 2 and runs past the end, so the length becomes 2 + 10 = 12.
    EXPECT_TRUE(five.WriteDataAt(10, "0123456789", 2));
    EXPECT_EQ(five.GetLength(), 12u);
    EXPECT_EQ(Bytes(five), "ab0123456789");
    // Index 14 lies two past the length of 12, so bytes 12 and 13 have to be filled before the new
    // ones.
    EXPECT_TRUE(five.WriteDataAt(2, "zz", 14));
    EXPECT_EQ(Bytes(five), std::string("ab0123456789\0\0zz", 16)) << "the gap is zeroed";

    Buffer removal = Holding("0123456789");
    removal.RemoveFromStart(0);
    removal.RemoveFromStart(3);
    EXPECT_EQ(Bytes(removal), "3456789");
    // The second number is the end of the range, not its length: bytes 1 and 2, the characters 4
    // and 5, are removed.
    removal.RemoveData(1, 3);
    EXPECT_EQ(Bytes(removal), "36789");
    removal.RemoveData(3, 9);
    EXPECT_EQ(Bytes(removal), "36789") << "a range past the end is refused";
    // Asking for more than there is empties the buffer, whereas RemoveData refuses such a range.
    removal.RemoveFromStart(100);
    EXPECT_EQ(removal.GetLength(), 0u);
}

TEST(Buffer, SourcesInsideTheBufferSurviveReallocation)
{
    Buffer buffer = Holding("abcdef");
    EXPECT_TRUE(buffer.AddData(buffer.GetLength(), buffer.GetData()));
    EXPECT_EQ(Bytes(buffer), "abcdefabcdef");
    // The source covers bytes 0 to 2 and the gap opens at 1, so part of the source shifts during
    // the insertion. The inserted text must still be the abc from before the call.
    EXPECT_TRUE(buffer.InsertDataAt(3, buffer.GetData(), 1));
    EXPECT_EQ(Bytes(buffer), "aabcbcdefabcdef");
    // Writing four bytes at 13 extends the length from 15 to 17, so the block may be replaced
    // while the source still points into the old one.
    EXPECT_TRUE(buffer.WriteDataAt(4, buffer.GetData(), 13));
    EXPECT_EQ(Bytes(buffer), "aabcbcdefabcdaabc");
}

TEST(Buffer, FindData)
{
    Buffer buffer = Holding("abcdefghij");
    // The search starts at index 9, where one byte is left, so the match at 8 is not seen.
    EXPECT_EQ(buffer.FindData(2, "ij", 9), kInvalidIndex);
    EXPECT_EQ(buffer.FindData(2, "ij", 0), 8u);
    EXPECT_EQ(buffer.FindData(2, "cd", 3), kInvalidIndex);
    EXPECT_EQ(buffer.FindData(1, "a", 0), 0u);
    EXPECT_EQ(buffer.FindData(1, nullptr, 0), kInvalidIndex);
    EXPECT_EQ(buffer.FindData(0, "a", 0), kInvalidIndex);
    EXPECT_EQ(buffer.FindData(11, "abcdefghijk", 0), kInvalidIndex);
    // Start plus length wraps to 1 here and must not pass for a position inside the buffer.
    EXPECT_EQ(buffer.FindData(2, "bc", 0xFFFFFFFFu), kInvalidIndex);
}

TEST(Buffer, XORRangeWrapsTheKeyAndStopsAtTheEnd)
{
    Buffer buffer = Holding(std::string(6, '\0'));
    const u8 key[] = {1, 2, 3, 4};
    // Starts at byte 2 with key index 3, so the key bytes used are 4, 1, 2, 3; the count of 100 is
    // cut to the four bytes that remain.
    buffer.XORRange(4, key, 2, 100, 3);
    EXPECT_EQ(Bytes(buffer), std::string("\0\0\4\1\2\3", 6));
    // Applying the same range and key position again restores the original bytes.
    buffer.XORRange(4, key, 2, 100, 3);
    EXPECT_EQ(Bytes(buffer), std::string(6, '\0'));
    // A key of length 0 and a start at the very end both change nothing.
    buffer.XORRange(0, key, 0, 6, 0);
    buffer.XORRange(4, key, 6, 6, 0);
    EXPECT_EQ(Bytes(buffer), std::string(6, '\0'));
}

TEST(Buffer, CopyLeavesExactlyTheOthersBytes)
{
    Buffer a = Holding("12345");
    Buffer b = Holding("abcde");
    a.Copy(b);
    EXPECT_EQ(Bytes(a), "abcde");
    a.Copy(a);
    EXPECT_EQ(Bytes(a), "abcde");
    // Copying an empty buffer gives up the old block, so the data pointer becomes null.
    a.Copy(Buffer());
    EXPECT_EQ(a.GetLength(), 0u);
    EXPECT_EQ(a.GetData(), nullptr);
    Buffer c(b);
    EXPECT_EQ(Bytes(c), "abcde");
}

TEST(Buffer, SaveAndLoadFiles)
{
    TemporaryFile file("");
    Buffer out = Holding("0123456789");
    EXPECT_TRUE(out.SaveToFile(file.Path()));
    EXPECT_FALSE(out.SaveToFile(nullptr));
    EXPECT_FALSE(out.SaveToFile("/nonexistent-folder/x"));

    Buffer in;
    // A size of 0 means everything from the offset to the end of the file, and each load replaces
    // what the buffer held.
    EXPECT_TRUE(in.LoadFromFile(file.Path(), 0, 0));
    EXPECT_EQ(Bytes(in), "0123456789");
    EXPECT_TRUE(in.LoadFromFile(file.Path(), 4, 0));
    EXPECT_EQ(Bytes(in), "456789");
    EXPECT_TRUE(in.LoadFromFile(file.Path(), 4, 3));
    EXPECT_EQ(Bytes(in), "456");
    EXPECT_TRUE(in.LoadFromFile(file.Path(), 4, 100)) << "an explicit size keeps what could be read";
    EXPECT_EQ(Bytes(in), "456789");
    // The offset equals the file length, so nothing is left, and with size 0 that counts as
    // failure.
    EXPECT_FALSE(in.LoadFromFile(file.Path(), 10, 0));
    EXPECT_FALSE(in.LoadFromFile(file.Path(), 50, 0)) << "an offset past the end reads nothing";
    EXPECT_EQ(in.GetLength(), 0u);
    // The same empty result counts as success when a size is given, so callers have to look at the
    // length.
    EXPECT_TRUE(in.LoadFromFile(file.Path(), 50, 4));
    EXPECT_EQ(in.GetLength(), 0u);
    EXPECT_EQ(in.GetData(), nullptr);
    EXPECT_FALSE(in.LoadFromFile("/nonexistent-folder/x", 0, 0));
    EXPECT_FALSE(in.LoadFromFILE(nullptr, 0, 0));

    TemporaryFile empty("");
    // Saving an empty buffer works, but loading the empty file back with size 0 fails, as for any
    // load that finds nothing.
    EXPECT_TRUE(Buffer().SaveToFile(empty.Path()));
    EXPECT_FALSE(in.LoadFromFile(empty.Path(), 0, 0));
}

TEST(Buffer, LoadsLargeFilesInChunks)
{
    // The i / 7 term keeps the pattern from repeating every 256 bytes, so a block of data put 256
    // bytes off would be noticed.
    std::string content(1300000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 31 + i / 7);
    TemporaryFile file(content);
    Buffer in;
    ASSERT_TRUE(in.LoadFromFile(file.Path(), 0, 0));
    EXPECT_EQ(Bytes(in), content);
    ASSERT_TRUE(in.LoadFromFile(file.Path(), 0x100, 0));
    EXPECT_EQ(in.GetLength(), 1300000u - 0x100);
    EXPECT_EQ(Bytes(in), content.substr(0x100));
}

TEST(CommandBuffer, ReadsLittleEndianAndWrapsToTheFirstBytePastTheEnd)
{
    CommandBuffer commands;
    const u8 bytes[] = {0x11, 0x22, 0x33};
    commands.AddData(3, bytes);
    EXPECT_EQ(commands.Read_u16(), 0x2211);
    // One byte is left, 0x33. The three reads past the end each return the first byte, 0x11,
    // instead of running through the buffer again.
    EXPECT_EQ(commands.Read_u32(), 0x11111133u);
    // The position keeps counting past the length of 3: two bytes, then four.
    EXPECT_EQ(commands.GetReadPosition(), 6u);

    CommandBuffer records;
    const u32 value = 0xA1B2C3D4;
    const float number = 1.5f;
    const void* pointer = &records;
    // The values go in as they lie in memory, so these reads match on a little-endian machine, and
    // the 8 bytes for the pointer assume 64-bit addresses.
    records.AddData(4, &value);
    records.AddData(4, &number);
    records.AddData(8, &pointer);
    records.AddData(1, "z");
    EXPECT_EQ(records.Read_u32(), value);
    EXPECT_EQ(records.Read_float(), number);
    EXPECT_EQ(records.Read_pointer(), pointer);
    EXPECT_EQ(records.Read_u8(), 'z');

    CommandBuffer empty;
    // There is no first byte to fall back on here.
    EXPECT_EQ(empty.Read_u64(), 0u) << "an empty buffer reads zeros";
}

} // namespace
