/*
 * Checks the engine's CRC-32, MD5, SHA-1, HMAC-SHA1, Base64, UTF-8 and integer-to-text helpers
 * against fixed answers, zlib, or a result assembled by hand. Small helpers in the unnamed
 * namespace supply repeatable input and turn hexadecimal digests back into raw bytes. Most tests
 * walk a local table of input and expected output, printing the input when a row fails. Digests
 * are compared as lower-case hexadecimal text, so letter case counts as part of the result.
 */
#include "EngineCore/LowLevel/Core/Base64.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/IntToText.h"
#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Core/SHA1.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/UTF8.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// The length is passed explicitly, so the contents are not measured by a terminator and binary
// keys go in as they are.
String Bytes(const std::string& bytes)
{
    String text;
    text.AppendBytes(static_cast<u32>(bytes.size()), bytes.data());
    return text;
}

// A linear congruential generator: the same seed gives the same bytes on every run, so a failure
// can be repeated. The top eight bits are taken because the low bits of a generator that wraps at
// 2^32 repeat after short periods.
std::vector<u8> PseudoRandomBytes(size_t count, u32 seed)
{
    std::vector<u8> bytes(count);
    for (auto& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<u8>(seed >> 24);
    }
    return bytes;
}

std::vector<u8> FromHex(const String& hex)
{
    std::vector<u8> bytes;
    // Testing i + 1 against the length, rather than i against length - 1, avoids unsigned wrap on
    // an empty string and drops an odd last character. A length of 40 or 41 gives 20 bytes either
    // way.
    for (u32 i = 0; i + 1 < hex.GetLength(); i += 2)
        bytes.push_back(static_cast<u8>(std::stoul(std::string(hex.GetBuffer() + i, 2), nullptr, 16)));
    return bytes;
}

} // namespace

TEST(Crc32Test, StandardValuesAndContinuation)
{
    Crc32::BuildTable();
    EXPECT_EQ(Crc32::Compute(9, "123456789", 0), 0xCBF43926u);
    EXPECT_EQ(Crc32::ComputeString("The quick brown fox jumps over the lazy dog", 0), 0x414FA339u);
    // The last argument carries the CRC of the bytes before, so "1234" followed by "56789" must
    // equal "123456789" done in one call.
    EXPECT_EQ(Crc32::Compute(5, "56789", Crc32::Compute(4, "1234", 0)), 0xCBF43926u);
    // A null string adds nothing: the running value comes back unchanged.
    EXPECT_EQ(Crc32::ComputeString(nullptr, 0x1234u), 0x1234u);
    EXPECT_EQ(Crc32::ComputeString("", 0), 0u);
}

// Long inputs take the interleaved path: every length and alignment around its block edges
// must agree with zlib.
TEST(Crc32Test, AgreesWithZlibAtEveryLengthAndAlignment)
{
    const std::vector<u8> data = PseudoRandomBytes(4096 + 64, 7);
    // Offsets 0 to 7 give each possible start address modulo 8. The furthest byte read in this
    // loop is at 7 + 600, well inside the buffer.
    for (u32 offset = 0; offset < 8; ++offset) {
        for (u32 length = 0; length <= 600; ++length) {
            const u32 expected = static_cast<u32>(crc32(0, data.data() + offset, length));
            // ASSERT stops at the first mismatch; a broken block path could otherwise report up to
            // 8 * 601 = 4808 failures.
            ASSERT_EQ(Crc32::Compute(length, data.data() + offset, 0), expected) << offset << " " << length;
        }
    }
    // Splits 4096 bytes into 1000 and 3096, so the continued call starts from a non-zero running
    // value on a long input.
    const u32 whole = static_cast<u32>(crc32(0, data.data(), 4096));
    EXPECT_EQ(Crc32::Compute(4096 - 1000, data.data() + 1000, Crc32::Compute(1000, data.data(), 0)), whole);
}

TEST(MD5Test, Rfc1321Suite)
{
    // The last two rows need two 64-byte blocks. The 62-character text leaves no room for the
    // padding byte and the 8-byte length (62 + 1 + 8 = 71), and the last text is 80 characters
    // long.
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(MD5::ComputeString(String(c.text)).GetBuffer(), c.digest) << c.text;
}

TEST(SHA1Test, PublishedVectors)
{
    EXPECT_STREQ(SHA1::ComputeString(String("abc")).GetBuffer(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_STREQ(SHA1::ComputeString(String()).GetBuffer(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // 56 bytes plus the padding byte and the 8-byte length make 65, one more than a block holds,
    // so the padding spills into a second block.
    EXPECT_STREQ(SHA1::ComputeString(String("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")).GetBuffer(),
                 "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // Ten times 64 bytes: the message ends exactly on a block edge and the padding fills a block
    // of its own.
    std::string repeated;
    for (int i = 0; i < 10; ++i)
        repeated += "0123456701234567012345670123456701234567012345670123456701234567";
    EXPECT_STREQ(SHA1::ComputeString(String(repeated.c_str())).GetBuffer(), "dea356a2cddd90c7a7ecedc5ebb563934f460452");
    // Goes through the pointer-and-length form instead of a String; 1000000 bytes are exactly
    // 15625 blocks.
    const std::string million(1000000, 'a');
    EXPECT_STREQ(SHA1::Compute(1000000, million.data()).GetBuffer(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(SHA1Test, HmacRfc2202)
{
    // Bytes 0x01 to 0x19. Counting starts at 1, so the key holds no zero byte.
    std::string key4;
    for (int i = 1; i <= 25; ++i)
        key4 += static_cast<char>(i);
    const struct {
        std::string key;
        std::string message;
        const char* digest;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key4, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    // ComputeHMAC takes the message first and the key second. The 80-byte keys exceed the 64-byte
    // block, so HMAC replaces them by their 20-byte digest before padding.
    for (const auto& c : cases)
        EXPECT_STREQ(SHA1::ComputeHMAC(Bytes(c.message), Bytes(c.key)).GetBuffer(), c.digest) << c.message;
}

// Messages far beyond one working block are digested whole: the result equals the HMAC
// assembled by hand from the plain digest.
TEST(SHA1Test, HmacOfLongMessage)
{
    const std::string message(10000, 'm');
    const std::string key = "secret";
    // HMAC pads a short key with zeros to 64 bytes and XORs it with 0x36. Past the key that leaves
    // 0x36 itself, hence the fill; only the first six bytes need the XOR, for example 's' 0x73
    // becomes 0x45.
    std::string inner(64, '\x36');
    for (size_t i = 0; i < key.size(); ++i)
        inner[i] = static_cast<char>(key[i] ^ 0x36);
    inner += message;
    // The outer hash takes the 20 raw digest bytes, not their 40 hexadecimal characters, so it
    // runs over 64 + 20 = 84 bytes.
    const std::vector<u8> innerDigest = FromHex(SHA1::Compute(static_cast<u32>(inner.size()), inner.data()));
    std::string outer(64, '\x5c');
    for (size_t i = 0; i < key.size(); ++i)
        outer[i] = static_cast<char>(key[i] ^ 0x5c);
    outer.append(innerDigest.begin(), innerDigest.end());
    const String expected = SHA1::Compute(static_cast<u32>(outer.size()), outer.data());

    EXPECT_EQ(SHA1::ComputeHMAC(Bytes(message), Bytes(key)), expected);
    EXPECT_EQ(SHA1::ComputeHMAC(Bytes(message), Bytes(key)).GetCharacterCount(), 40u);
}

TEST(Base64Test, Rfc4648Vectors)
{
    // Rows "f" to "foobar" go through each remainder modulo 3 and so each amount of '=' padding.
    // The high-byte rows reach the last two alphabet characters: FB FF splits into 62, 63 and 60,
    // giving "+/8=".
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Base64::Encode(static_cast<u32>(std::strlen(c.bytes)), c.bytes).GetBuffer(), c.text) << c.text;
    // A null source gives an empty string even when the length says three bytes.
    EXPECT_TRUE(Base64::Encode(3, nullptr).IsEmpty());
}

TEST(UTF8Test, EncodeAndDecodeTable)
{
    // 0x7FF and 0xFFFF are the largest values for two and three bytes. 0x1FFFFF fills all 21
    // payload bits of four bytes; it lies above the Unicode limit 0x10FFFF, so the encoder applies
    // no such limit.
    const struct {
        u32 codePoint;
        const char* bytes;
    } cases[] = {
        {0x41, "A"}, {0xE9, "\xC3\xA9"}, {0x7FF, "\xDF\xBF"}, {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"}, {0x1F600, "\xF0\x9F\x98\x80"}, {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
    };
    for (const auto& c : cases) {
        char out[UTF8::kMaxEncodedSize] = {};
        const u32 length = UTF8::Encode(c.codePoint, out);
        // The string is built from the returned length, so the check does not depend on Encode
        // writing a terminator.
        EXPECT_EQ(std::string(out, length), c.bytes) << c.codePoint;
        u32 decoded = 0;
        EXPECT_EQ(UTF8::Decode(c.bytes, &decoded), length);
        EXPECT_EQ(decoded, c.codePoint);
    }
}

TEST(UTF8Test, DecodeMalformedAndWideForms)
{
    // Failure is reported as length 0 with code point 0. The empty string differs: its terminator
    // decodes as the one-byte code point 0, so callers must look at the length to tell the two
    // apart. In the five-byte row, 0x88 carries 8, and 8 << 18 is 0x200000.
    const struct {
        const char* bytes;
        u32 length;
        u32 codePoint;
    } cases[] = {
        {"\x80", 0, 0},                     // lone continuation byte
        {"\xC3" "A", 0, 0},                 // broken continuation
        {"\xE2\x82", 0, 0},                 // cut short by the terminator
        {"\xFE\x80", 0, 0},                 // no such lead byte
        {"\xC0\x80", 2, 0},                 // overlong forms are accepted
        {"\xF8\x88\x80\x80\x80", 5, 0x200000},
        {"\xFC\x84\x80\x80\x80\x80", 6, 0x4000000},
        {"", 1, 0},
    };
    for (const auto& c : cases) {
        // Starts at 99 so that the expected 0 proves Decode wrote the value on failure too.
        u32 codePoint = 99;
        EXPECT_EQ(UTF8::Decode(c.bytes, &codePoint), c.length) << c.bytes;
        EXPECT_EQ(codePoint, c.codePoint);
    }
    u32 codePoint = 99;
    EXPECT_EQ(UTF8::Decode("\xE2\x82\xAC", 2, &codePoint), 0u) << "a sequence longer than the bytes available";
    EXPECT_EQ(codePoint, 0u);
}

TEST(IntToTextTest, Bases)
{
    // The longest result here is INT_MIN in base 2: a sign, 32 digits and the terminator, 34
    // characters.
    char buffer[40];
    EXPECT_STREQ(IntToText(255, buffer, 16), "ff");
    EXPECT_STREQ(IntToText(0, buffer, 10), "0");
    EXPECT_STREQ(IntToText(5, buffer, 2), "101");
    EXPECT_STREQ(IntToText(2147483647, buffer, 10), "2147483647");
    EXPECT_STREQ(IntToText(-42, buffer, 10), "-42");
    // The magnitude 2^31 does not fit in an int, so a plain negation would overflow here.
    EXPECT_STREQ(IntToText(INT_MIN, buffer, 2), "-10000000000000000000000000000000");
    // Bases 1 and 17, on either side of the range 2 to 16, give an empty string.
    EXPECT_STREQ(IntToText(12, buffer, 1), "");
    EXPECT_STREQ(IntToText(12, buffer, 17), "");
}
