#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The bytes of a file the tests make by hand, little-endian as the engine's files are. A
// writer derives from ByteWriter<itself> so that calls chain through its own additions too.
template <typename Self>
struct ByteWriter {
    std::vector<std::uint8_t> bytes;

    Self& U8(std::uint8_t v)
    {
        bytes.push_back(v);
        return Me();
    }
    Self& I8(std::int8_t v) { return U8(static_cast<std::uint8_t>(v)); }
    Self& U16(std::uint16_t v) { return U8(std::uint8_t(v)).U8(std::uint8_t(v >> 8)); }
    Self& U32(std::uint32_t v) { return U16(std::uint16_t(v)).U16(std::uint16_t(v >> 16)); }
    Self& F32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    Self& Vec3(float x, float y, float z) { return F32(x).F32(y).F32(z); }
    // A text behind its 32-bit length.
    Self& Str(const std::string& text)
    {
        U32(std::uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return Me();
    }
    Self& Raw(const std::vector<std::uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return Me();
    }
    // What `fill` writes into a writer of its own, behind its 32-bit size.
    template <typename Fill>
    Self& Section(Fill fill)
    {
        Self inner;
        fill(inner);
        return U32(std::uint32_t(inner.bytes.size())).Raw(inner.bytes);
    }

private:
    Self& Me() { return static_cast<Self&>(*this); }
};
