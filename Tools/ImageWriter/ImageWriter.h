#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes image files for tests: DDS of every pixel format the engine reads or refuses, its
// zlib-compressed DDZ variant, and TGA.
namespace ImageWriter {

using Bytes = std::vector<std::uint8_t>;

enum class DDSFormat { DXT1, DXT3, DXT5, RGB24, ARGB32, RGB565, ARGB4444, ARGB1555, Unknown };

struct DDSImage {
    DDSFormat format = DDSFormat::DXT1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The header's mip map count (0 or 1: one level).
    std::uint32_t mipCount = 1;
    // Set the linear-size flag and write `linearSize` (the pitch of row formats otherwise).
    bool linearSizeFlag = true;
    std::uint32_t linearSize = 0;
    // The pixel data, as the file stores it.
    Bytes data;
};

// The 128-byte header followed by the data (raw for DDS, one zlib stream for DDZ).
Bytes MakeDDS(const DDSImage& image);
Bytes MakeDDZ(const DDSImage& image);

struct TGAImage {
    std::uint8_t imageType = 2;
    std::uint8_t colourMapType = 0;
    std::uint8_t depth = 24;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t originX = 0;
    std::uint16_t originY = 0;
    bool topFirst = false;
    std::string id;
    // The pixel data as stored: B,G,R(,A) pixels, or run-length packets for type 10.
    Bytes data;
    // Above 0: a TGA 2.0 footer whose developer area holds the "K7ZX" tag with this slice count.
    std::uint16_t slices = 0;
};

Bytes MakeTGA(const TGAImage& image);

// PVR containers: version 2 (52-byte header with the "PVR!" tag) or version 3 (magic, format
// number, metadata block). `data` holds every level as stored.
struct PVRImage {
    std::uint32_t version = 3;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Version 3: the format number (0 to 3 PVRTC, 6 ETC1); version 2: the pixel type byte.
    std::uint32_t format = 2;
    std::uint32_t alphaMask = 0;
    // Version 3: levels in the file; version 2: levels below level 0.
    std::uint32_t mipCount = 1;
    std::uint32_t metadataSize = 0;
    // Version 2: the data length field (the data's size when 0); the tag may be broken.
    std::uint32_t dataLength = 0;
    bool validTag = true;
    bool swappedMagic = false;
    Bytes data;
};

Bytes MakePVR(const PVRImage& image);

// KTX 1 files as ATC textures carry them: each level's u32 size, then its bytes.
struct KTXImage {
    std::uint32_t internalFormat = 0x8C92;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes keyValueData;
    std::vector<Bytes> levels;
    bool validIdentifier = true;
};

Bytes MakeKTX(const KTXImage& image);

bool WriteFile(const std::string& path, const Bytes& bytes);

} // namespace ImageWriter
