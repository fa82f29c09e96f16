/*
 * Exercises the NRV2B, zlib and LZMA entry points of Compression by packing generated data, mostly
 * with the reference encoders, and unpacking it again. For NRV2B a small bit writer also builds
 * streams that an encoder would not make. The size argument runs through nearly all the tests: it
 * holds the room on entry and the bytes produced afterwards, and the tests pin down what it holds
 * after a failure. Warnings go into a shared list that a test must clear before counting.
 */
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <gtest/gtest.h>
#include <lzma/LzmaEnc.h>
#include <ucl/ucl.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

using Bytes = std::vector<u8>;

// Bytes with next to no repeats, so an encoder has little to match and must store most of them
// nearly as they are.
Bytes PseudoRandomBytes(size_t count, u32 seed)
{
    Bytes bytes(count);
    for (auto& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<u8>(seed >> 24);
    }
    return bytes;
}

// Text-like data with long and short repeats, far and near matches.
Bytes Compressible(size_t count)
{
    const std::string words[] = {"scene ", "object ", "mesh ", "material ", "texture\n", "a", "bb", "0123456789"};
    Bytes bytes;
    u32 seed = 3;
    while (bytes.size() < count) {
        // The seed is fixed, so a shorter result is always a prefix of a longer one. The top byte
        // picks the word. The low byte of this generator takes each value once in 256 steps, so
        // the 300-byte run below is added once in that many draws.
        seed = seed * 1664525u + 1013904223u;
        const std::string& word = words[(seed >> 24) % 8];
        bytes.insert(bytes.end(), word.begin(), word.end());
        if ((seed & 0xFF) == 7)
            bytes.insert(bytes.end(), 300, static_cast<u8>(seed >> 8));
    }
    // The last word or run may pass the wanted count; the excess is cut off here.
    bytes.resize(count);
    return bytes;
}

Bytes UclCompress(const Bytes& input)
{
    // Being static, the library set-up runs once, on the first call, and later calls check the
    // stored result.
    static const int initialised = ucl_init();
    EXPECT_EQ(initialised, UCL_E_OK);
    // Data that does not pack grows a little, so the room exceeds the input; the fixed 256 leaves
    // space for the end marker of an empty input.
    Bytes output(input.size() + input.size() / 8 + 256);
    // In: the room in output. Out: the bytes written, used below to trim the vector.
    ucl_uint size = static_cast<ucl_uint>(output.size());
    const int result = ucl_nrv2b_99_compress(input.data(), static_cast<ucl_uint>(input.size()), output.data(), &size,
                                             nullptr, 10, nullptr, nullptr);
    EXPECT_EQ(result, UCL_E_OK);
    output.resize(size);
    return output;
}

// The SDK passes its allocator object first; malloc and free need no state, so it is ignored.
void* LzmaTestAlloc(void*, size_t size) { return std::malloc(size); }
void LzmaTestFree(void*, void* address) { std::free(address); }

// A block as the packs hold it: five properties bytes, then the stream.
Bytes LzmaCompress(const Bytes& input, bool endMark)
{
    ISzAlloc allocator = {LzmaTestAlloc, LzmaTestFree};
    CLzmaEncProps properties;
    LzmaEncProps_Init(&properties);
    properties.level = 5;
    properties.dictSize = 1 << 16;
    properties.writeEndMark = endMark;
    Bytes output(input.size() + input.size() / 3 + 256);
    // The encoder writes properties and stream to separate places. Pointing the stream five bytes
    // in, and taking those five from its room, makes one contiguous block.
    SizeT propertiesSize = LZMA_PROPS_SIZE;
    SizeT streamSize = output.size() - LZMA_PROPS_SIZE;
    const SRes result = LzmaEncode(output.data() + LZMA_PROPS_SIZE, &streamSize, input.data(), input.size(), &properties,
                                   output.data(), &propertiesSize, endMark, nullptr, &allocator, &allocator);
    EXPECT_EQ(result, SZ_OK);
    output.resize(LZMA_PROPS_SIZE + streamSize);
    return output;
}

// Writes NRV2B streams by hand: bits fill a reserved byte from the top, and literal bytes
// follow the bit byte that was current when they were written.
class NRV2BWriter {
public:
    // A new bit byte is reserved only when the next bit needs it, not when the eighth is written,
    // so data bytes written in between come before it. Two literals 'a' and 'b' on a fresh writer
    // give C0 61 62.
    void Bit(u32 bit)
    {
        if (used == 8) {
            // An index rather than a pointer, because later push_backs may move the vector's
            // storage.
            bitByte = bytes.size();
            bytes.push_back(0);
            used = 0;
        }
        if (bit)
            bytes[bitByte] |= static_cast<u8>(0x80 >> used);
        ++used;
    }
    void Byte(u8 value) { bytes.push_back(value); }
    void Literal(u8 value)
    {
        Bit(1);
        Byte(value);
    }
    // Each bit after the leading 1, followed by 1 on the last and 0 before.
    void Gamma(u32 value)
    {
        // Finds the highest set bit, so value must not be 0; a value of 1 writes nothing. For 5
        // (binary 101) the bits are 0 0 1 1: data 0, go on, data 1, stop.
        int top = 31;
        while (!(value >> top))
            --top;
        for (int bit = top - 1; bit >= 0; --bit) {
            Bit((value >> bit) & 1);
            Bit(bit == 0);
        }
    }
    // The offset must be at least 1, and lengthCode 1 to 3: code 0 announces a longer length that
    // this writer does not produce. For offset 100 and code 1 it writes bit 0, Gamma(3), byte 99,
    // then bits 0 and 1.
    void Match(u32 offset, u32 lengthCode)
    {
        Bit(0);
        // Gamma value 2 means "repeat the previous offset" in NRV2B, so new offsets start at 3.
        Gamma(((offset - 1) >> 8) + 3);
        Byte(static_cast<u8>((offset - 1) & 0xFF));
        Bit(lengthCode >> 1);
        Bit(lengthCode & 1);
    }
    // The same bits and byte an offset of 0 would give: offset - 1 wraps to 0xFFFFFFFF, whose
    // upper 24 bits plus 3 are 0x1000002 and whose low byte is 0xFF. No length bits follow.
    void End()
    {
        Bit(0);
        Gamma(0x1000002);
        Byte(0xFF);
    }

    Bytes bytes;

private:
    size_t bitByte = 0;
    // Starts as if a bit byte were full, so that the first Bit reserves one.
    u32 used = 8;
};

std::vector<std::string> warnings;
// Copies the text into a string, so the list does not depend on the caller's buffer.
void RecordWarning(u32, const char* text) { warnings.push_back(text); }

} // namespace

TEST(NRV2BTest, DecodesWhatTheReferenceEncoderMakes)
{
    const Bytes inputs[] = {Compressible(1), Compressible(100), Compressible(70000), PseudoRandomBytes(5000, 1),
                            Bytes(100000, 0x42)};
    for (const Bytes& input : inputs) {
        const Bytes packed = UclCompress(input);
        // Sixteen spare bytes filled with 0xEE show a write past the end, while the size passed
        // below names only the real room.
        Bytes output(input.size() + 16, 0xEE);
        u32 size = static_cast<u32>(input.size());
        ASSERT_TRUE(Compression::DecompressNRV2B(packed.data(), static_cast<u32>(packed.size()), output.data(), &size))
            << input.size();
        ASSERT_EQ(size, input.size());
        EXPECT_TRUE(std::equal(input.begin(), input.end(), output.begin()));
        EXPECT_EQ(output[input.size()], 0xEE) << "nothing written past the room";
    }
}

// A watcher is asked when the output reaches each of its stops (inside a long match too, and at
// the very end), sees every byte before the stop already written, and can end the decode there.
TEST(NRV2BTest, AWatcherIsAskedAtEachStopAndCanEndTheDecode)
{
    Bytes input = Compressible(70000);
    // The run of equal bytes gives long matches, so that stops fall inside them.
    input.insert(input.end(), 50000, 0x42);
    const Bytes packed = UclCompress(input);
    // What the callback needs to judge each ask. endAt is the number of the ask to refuse; 0 lets
    // the decode run to its end.
    struct Seen {
        const Bytes* input;
        std::vector<u32> counts;
        bool prefixes = true;
        size_t endAt = 0;
    };
    // In order: regular stops, a stop at each byte, one stop exactly at the end, one just past it
    // that must not be asked, and a decode refused at its third stop (500, 7500, 14500).
    const struct {
        u32 firstStop, step;
        size_t endAt;
    } cases[] = {{1000, 4096, 0}, {1, 1, 0}, {u32(input.size()), 0, 0}, {u32(input.size()) + 1, 0, 0}, {500, 7000, 3}};
    for (const auto& c : cases) {
        Seen seen{&input};
        seen.endAt = c.endAt;
        Compression::Watch watch;
        watch.firstStop = c.firstStop;
        watch.step = c.step;
        watch.context = &seen;
        // The lambda captures nothing; its state comes in through the context pointer.
        watch.goOn = [](void* context, const u8* produced, u32 count) {
            Seen& s = *static_cast<Seen*>(context);
            s.counts.push_back(count);
            s.prefixes = s.prefixes && std::equal(produced, produced + count, s.input->begin());
            return s.endAt == 0 || s.counts.size() < s.endAt;
        };
        std::vector<u32> expected;
        // Works out the stops independently of the decoder. Step 0 means a single stop, so the
        // increment jumps past the end of the input.
        for (u64 stop = c.firstStop; stop <= input.size() && (c.endAt == 0 || expected.size() < c.endAt);
             stop += c.step == 0 ? input.size() + 1 : c.step)
            expected.push_back(u32(stop));
        Bytes output(input.size());
        u32 size = u32(output.size());
        const bool decoded =
            Compression::DecompressNRV2B(packed.data(), u32(packed.size()), output.data(), &size, &watch);
        EXPECT_EQ(decoded, c.endAt == 0) << c.firstStop << "/" << c.step;
        // A refused decode returns false but still reports the bytes produced up to that stop,
        // 14500 in the last case.
        EXPECT_EQ(size, c.endAt == 0 ? input.size() : expected.back()) << c.firstStop << "/" << c.step;
        EXPECT_EQ(seen.counts, expected) << c.firstStop << "/" << c.step;
        EXPECT_TRUE(seen.prefixes) << c.firstStop << "/" << c.step;
    }
}

TEST(NRV2BTest, EndMarkerAndTrailingBytes)
{
    NRV2BWriter stream;
    stream.End();
    EXPECT_EQ(stream.bytes, UclCompress(Bytes())) << "the hand-made end marker is the reference one";
    u8 output[4];
    u32 size = sizeof output;
    EXPECT_TRUE(Compression::DecompressNRV2B(stream.bytes.data(), static_cast<u32>(stream.bytes.size()), output, &size));
    EXPECT_EQ(size, 0u);

    // Data after the end marker makes the decode fail, though nothing was wrong up to the marker:
    // the stream must use up its whole input.
    stream.Byte(0);
    size = sizeof output;
    EXPECT_FALSE(Compression::DecompressNRV2B(stream.bytes.data(), static_cast<u32>(stream.bytes.size()), output, &size));
    EXPECT_EQ(size, 0u);
}

TEST(NRV2BTest, RefusesOutputBeyondTheRoomAndMatchesBeforeTheStart)
{
    NRV2BWriter literals;
    for (u8 c : std::string("abcde"))
        literals.Literal(c);
    literals.End();
    Bytes output(3);
    u32 size = 3;
    EXPECT_FALSE(Compression::DecompressNRV2B(literals.bytes.data(), static_cast<u32>(literals.bytes.size()),
                                              output.data(), &size));
    // On failure the size tells how much was written: three literals fitted, the fourth did not.
    EXPECT_EQ(size, 3u);

    NRV2BWriter farMatch;
    farMatch.Literal('a');
    // Reaches 100 bytes back when only one has been written, so it is refused with the size at 1.
    farMatch.Match(100, 1);
    farMatch.End();
    output.assign(64, 0);
    size = 64;
    EXPECT_FALSE(Compression::DecompressNRV2B(farMatch.bytes.data(), static_cast<u32>(farMatch.bytes.size()),
                                              output.data(), &size));
    EXPECT_EQ(size, 1u);

    NRV2BWriter nearMatch;
    nearMatch.Literal('a');
    nearMatch.Literal('b');
    nearMatch.Match(2, 2); // length code 2: three bytes from two back
    nearMatch.End();
    size = 64;
    ASSERT_TRUE(Compression::DecompressNRV2B(nearMatch.bytes.data(), static_cast<u32>(nearMatch.bytes.size()),
                                             output.data(), &size));
    // The match starts two back and copies three bytes, the last being one it has just written
    // itself. The copy must therefore run forward byte by byte.
    EXPECT_EQ(std::string(output.begin(), output.begin() + size), "ababa");
    size = 4;
    EXPECT_FALSE(Compression::DecompressNRV2B(nearMatch.bytes.data(), static_cast<u32>(nearMatch.bytes.size()),
                                              output.data(), &size))
        << "a match passing the room";
    // The match would end at byte 5 with room for 4. It is refused as a whole rather than copied
    // in part, so only the two literals count.
    EXPECT_EQ(size, 2u);
}

// Every cut of a valid stream, and streams with damaged bytes, fail or decode inside the
// given sizes (the sanitizers watch the reads and writes).
TEST(NRV2BTest, TruncatedAndDamagedStreamsStayInBounds)
{
    const Bytes input = Compressible(3000);
    const Bytes packed = UclCompress(input);
    for (size_t cut = 0; cut < packed.size(); ++cut) {
        // Each prefix gets a vector of its own, so a read past the cut leaves the allocation and
        // the sanitizers can see it.
        Bytes prefix(packed.begin(), packed.begin() + cut);
        Bytes output(input.size());
        u32 size = static_cast<u32>(output.size());
        // Even the longest cut lacks a byte of the end marker, so every prefix must fail.
        EXPECT_FALSE(Compression::DecompressNRV2B(prefix.data(), static_cast<u32>(prefix.size()), output.data(), &size));
        EXPECT_LE(size, input.size());
    }
    u32 seed = 11;
    for (int trial = 0; trial < 2000; ++trial) {
        Bytes damaged = packed;
        for (int flips = 0; flips < 3; ++flips) {
            seed = seed * 1664525u + 1013904223u;
            // The low three bits of the seed choose the bit to flip and the higher ones the byte.
            // The seed runs on across trials, so each trial continues the sequence.
            damaged[(seed >> 8) % damaged.size()] ^= static_cast<u8>(1u << (seed & 7));
        }
        // Half the needed room, so a stream whose damage does little still runs into the limit.
        Bytes output(input.size() / 2);
        u32 size = static_cast<u32>(output.size());
        // The result is ignored because a damaged stream may still decode; only the bounds matter
        // here.
        Compression::DecompressNRV2B(damaged.data(), static_cast<u32>(damaged.size()), output.data(), &size);
        EXPECT_LE(size, output.size());
    }
}

TEST(ZlibTest, RoundTripAndTooSmallDestination)
{
    const Bytes input = Compressible(20000);
    Bytes packed(input.size() + input.size() / 1000 + 32);
    u32 packedSize = static_cast<u32>(packed.size());
    ASSERT_TRUE(Compression::CompressZlib(input.data(), static_cast<u32>(input.size()), packed.data(), &packedSize));
    EXPECT_LT(packedSize, input.size());

    Bytes output(input.size());
    u32 size = static_cast<u32>(output.size());
    ASSERT_TRUE(Compression::DecompressZlib(packed.data(), packedSize, output.data(), &size));
    EXPECT_EQ(size, input.size());
    EXPECT_EQ(output, input);

    // The list is shared by the whole program, so earlier entries must go before the count below.
    warnings.clear();
    Log::SetWarningCallback(RecordWarning);
    size = 100;
    EXPECT_FALSE(Compression::DecompressZlib(packed.data(), packedSize, output.data(), &size));
    // The size is not set again: the failed call before must have left it at 100, as the check
    // below confirms for both.
    EXPECT_FALSE(Compression::DecompressZlib(packed.data(), packedSize / 2, output.data(), &size));
    // Removed before the ASSERT below, which returns from the test on failure and would leave the
    // callback installed.
    Log::SetWarningCallback(nullptr);
    EXPECT_EQ(size, 100u);
    ASSERT_EQ(warnings.size(), 2u);
    // -5 is zlib's Z_BUF_ERROR: the destination filled up before the stream ended.
    EXPECT_EQ(warnings[0], "ZLIB decompression code failed with code: -5");

    u32 tiny = 4;
    EXPECT_FALSE(Compression::CompressZlib(input.data(), static_cast<u32>(input.size()), packed.data(), &tiny));
    EXPECT_EQ(tiny, 4u);
}

// Given a stop test, the source is compressed a megabyte at a time: the stream still decodes to
// the source, a stop asked for between two pieces fails it, and so does a destination too small.
TEST(ZlibTest, CompressesInPiecesThatAQuitCanStop)
{
    const Bytes input = Compressible(3u << 20);
    Bytes packed(input.size() + input.size() / 1000 + 32);
    // Static, so that lambdas without captures can count in it and still convert to the plain
    // function pointer in Run.
    static int asked;
    struct Run {
        const char* name;
        bool (*stop)();
        u32 room;
        bool packs;
    };
    // The test ++asked < 0 is never true and only counts; ++asked > 1 lets the first ask pass and
    // stops at the second.
    const Run runs[] = {
        {"never stopped", [] { return ++asked < 0; }, static_cast<u32>(packed.size()), true},
        {"stopped at the second piece", [] { return ++asked > 1; }, static_cast<u32>(packed.size()), false},
        {"too small", [] { return ++asked < 0; }, 1000, false},
    };
    for (const Run& run : runs) {
        asked = 0;
        u32 packedSize = run.room;
        EXPECT_EQ(Compression::CompressZlib(input.data(), static_cast<u32>(input.size()), packed.data(), &packedSize,
                                            run.stop),
                  run.packs)
            << run.name;
        if (!run.packs) {
            // A stopped or failed call leaves the size as it was given, so it must not be read as
            // a packed length.
            EXPECT_EQ(packedSize, run.room) << run.name;
            continue;
        }
        EXPECT_GE(asked, 3) << run.name; // one ask a megabyte
        Bytes output(input.size());
        u32 size = static_cast<u32>(output.size());
        ASSERT_TRUE(Compression::DecompressZlib(packed.data(), packedSize, output.data(), &size)) << run.name;
        EXPECT_EQ(output, input) << run.name;
    }
}

TEST(LZMATest, DecodesWhatTheSdkEncoderMakes)
{
    for (bool endMark : {false, true}) {
        for (const Bytes& input : {Compressible(50000), PseudoRandomBytes(3000, 9), Compressible(1)}) {
            const Bytes block = LzmaCompress(input, endMark);
            // Exactly the room the data needs, so a stream without an end mark also ends where the
            // output is full.
            Bytes output(input.size());
            u32 size = static_cast<u32>(output.size());
            ASSERT_TRUE(Compression::DecompressLZMA(block.data(), static_cast<u32>(block.size()), output.data(), &size));
            EXPECT_EQ(size, input.size());
            EXPECT_EQ(output, input);
        }
    }
}

// Held to its end, a stream decodes only into exactly its size: not into more room, not cut
// short, and an empty stream (with or without end mark) into no room at all.
TEST(LZMATest, ExactDecodingNeedsTheWholeStreamAndNoMore)
{
    for (bool endMark : {false, true}) {
        SCOPED_TRACE(endMark ? "end mark" : "no end mark");
        const Bytes input = PseudoRandomBytes(300, 4);
        const Bytes block = LzmaCompress(input, endMark);
        const u32 blockSize = static_cast<u32>(block.size());
        // Twenty spare bytes keep the request for 301 inside the buffer, so only the exactness
        // rule can refuse it.
        Bytes output(input.size() + 20);
        EXPECT_TRUE(Compression::DecompressLZMAExact(block.data(), blockSize, output.data(), 300));
        EXPECT_TRUE(std::equal(input.begin(), input.end(), output.begin()));
        EXPECT_FALSE(Compression::DecompressLZMAExact(block.data(), blockSize, output.data(), 301));
        EXPECT_FALSE(Compression::DecompressLZMAExact(block.data(), blockSize, output.data(), 299));
        EXPECT_FALSE(Compression::DecompressLZMAExact(block.data(), blockSize - 1, output.data(), 300));

        const Bytes empty = LzmaCompress(Bytes(), endMark);
        EXPECT_TRUE(Compression::DecompressLZMAExact(empty.data(), static_cast<u32>(empty.size()), nullptr, 0));
        // The counterpart of the line above: no room is accepted only when the stream holds
        // nothing.
        EXPECT_FALSE(Compression::DecompressLZMAExact(block.data(), blockSize, nullptr, 0));
    }
}

TEST(LZMATest, FailuresLeaveTheSizeAlone)
{
    u8 output[64];
    const Bytes empty = LzmaCompress(Bytes(), true);
    u32 size = sizeof output;
    // An empty stream counts as a failure here, while DecompressLZMAExact accepts one. The size
    // does change in this case, from 64 to 0.
    EXPECT_FALSE(Compression::DecompressLZMA(empty.data(), static_cast<u32>(empty.size()), output, &size))
        << "nothing decoded";
    EXPECT_EQ(size, 0u);

    const Bytes input = Compressible(5000);
    const Bytes block = LzmaCompress(input, true);
    Bytes big(input.size() + 100); // room to spare, so the stream must reach its end marker
    // Cuts with no input, inside the five properties bytes, right after them, within the stream,
    // and two bytes before its end.
    for (u32 cut : {0u, 3u, 5u, 40u, static_cast<u32>(block.size()) - 2}) {
        size = static_cast<u32>(big.size());
        EXPECT_FALSE(Compression::DecompressLZMA(block.data(), cut, big.data(), &size)) << cut;
        EXPECT_EQ(size, big.size());
    }
    Bytes badProperties = block;
    // The first properties byte packs three small settings and must be below 225, so 0xFF cannot
    // be valid.
    badProperties[0] = 0xFF;
    size = static_cast<u32>(big.size());
    EXPECT_FALSE(Compression::DecompressLZMA(badProperties.data(), static_cast<u32>(badProperties.size()), big.data(), &size));
}
