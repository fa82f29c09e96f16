/*
 * Checks FormEncoding::Append against a table of fixed answers and, for long inputs, against a
 * simple encoder that works one byte at a time. A last test makes allocation fail and expects a
 * reported error with nothing left in the buffer.
 */
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FormEncoding.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

using namespace Corvane::EngineCore;

namespace {

// Returns the whole buffer, including the bytes put there first, so a test can see that Append
// keeps them.
std::string Encoded(const std::string& bytes, const std::string& before = "")
{
    Buffer out;
    out.AddData(static_cast<u32>(before.size()), before.data());
    EXPECT_TRUE(FormEncoding::Append(out, bytes.data(), static_cast<u32>(bytes.size())));
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength());
}

// Byte by byte, as the rule reads.
std::string Reference(const std::string& bytes)
{
    std::string out;
    // Unsigned, because isalnum is undefined for negative values and a negative char would print
    // as more than two hex digits.
    for (unsigned char c : bytes) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            // Room for the percent sign, two digits and the terminator.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

} // namespace

TEST(FormEncoding, EncodesEachByteByTheFormRule)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"AZaz09-_.*", "AZaz09-_.*"},
        {"a b", "a+b"},
        {"&=+%", "%26%3D%2B%25"},
        {std::string("\0\x7f\x80\xff", 4), "%00%7F%80%FF"},
        {"caf\xc3\xa9", "caf%C3%A9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encoded(c.in), c.out) << c.in;
    EXPECT_EQ(Encoded("x y", "k="), "k=x+y") << "appended after what the buffer holds";
}

// Long inputs are encoded in blocks: escapes that straddle a block's end, and every length
// around it, come out as the byte-by-byte rule makes them.
TEST(FormEncoding, LongInputsMatchTheByteByByteRule)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    for (const std::string& unit : {std::string("a"), std::string("%"), std::string("ab%"), all}) {
        for (std::size_t length : {4093u, 4094u, 4095u, 4096u, 4097u, 20000u}) {
            std::string in;
            while (in.size() < length)
                in += unit;
            // Whole units overshoot the length, so the input is cut back: "ab%" grows to 4095
            // bytes and is trimmed to 4093.
            in.resize(length);
            ASSERT_EQ(Encoded(in), Reference(in)) << unit.size() << "-byte unit, " << length << " bytes";
        }
    }
}

TEST(FormEncoding, AFailedAppendIsReported)
{
    const std::string in(10000, '%');
    Buffer out;
    // Makes every allocation fail from here on. The input is built before this, and the injector
    // is removed before anything else runs.
    Memory::SetFailureInjector([](u32, MemoryTag) { return true; });
    EXPECT_FALSE(FormEncoding::Append(out, in.data(), static_cast<u32>(in.size())));
    Memory::SetFailureInjector(nullptr);
    EXPECT_EQ(out.GetLength(), 0u);
}
