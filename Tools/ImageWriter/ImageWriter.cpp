/*
 * Builds texture files in memory and returns them as byte vectors, which WriteFile can store. Each
 * maker starts from a zeroed header of its format's fixed size, so fields it does not set stay
 * zero, fills in little-endian numbers at their offsets, mostly with Put32, and then appends the
 * pixel data as given. The makers do not check that sizes, format and data agree, so a caller can
 * also describe a file that contradicts itself.
 */
#include "ImageWriter.h"

#include <zlib.h>

#include <cstring>
#include <fstream>

namespace ImageWriter {

namespace {

// Overwrites four bytes, lowest first, and does not grow the vector, so out must already reach
// offset + 4.
void Put32(Bytes& out, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Bytes Header(const DDSImage& image, const char* magic)
{
    Bytes out(128, 0);
    std::memcpy(out.data(), magic, 4);
    Put32(out, 4, 124);
    // 0x1007 marks caps, height, width and pixel format as present. An image with the linear-size
    // flag and one level gets 0x81007; with several levels the mip count flag makes it 0xA1007.
    Put32(out, 8, 0x1007 | (image.linearSizeFlag ? 0x80000 : 0x8) | (image.mipCount > 1 ? 0x20000 : 0));
    Put32(out, 12, image.height);
    Put32(out, 16, image.width);
    Put32(out, 20, image.linearSize);
    Put32(out, 28, image.mipCount);
    Put32(out, 76, 32);
    std::uint32_t flags = 0, bits = 0, alphaMask = 0;
    const char* code = nullptr;
    // The first four cases name the format by a four-character code, the others by a bit count,
    // with 0x1 added to the flags when there is alpha. Unknown still gets a complete header, under
    // the code ATI2.
    switch (image.format) {
    case DDSFormat::DXT1: flags = 0x4, code = "DXT1"; break;
    case DDSFormat::DXT3: flags = 0x4, code = "DXT3"; break;
    case DDSFormat::DXT5: flags = 0x4, code = "DXT5"; break;
    case DDSFormat::Unknown: flags = 0x4, code = "ATI2"; break;
    case DDSFormat::RGB24: flags = 0x40, bits = 24; break;
    case DDSFormat::ARGB32: flags = 0x41, bits = 32, alphaMask = 0xFF000000u; break;
    case DDSFormat::RGB565: flags = 0x40, bits = 16; break;
    case DDSFormat::ARGB4444: flags = 0x41, bits = 16, alphaMask = 0xF000; break;
    case DDSFormat::ARGB1555: flags = 0x41, bits = 16, alphaMask = 0x8000; break;
    }
    Put32(out, 80, flags);
    if (code != nullptr)
        std::memcpy(out.data() + 84, code, 4);
    Put32(out, 88, bits);
    Put32(out, 104, alphaMask);
    Put32(out, 108, 0x1000);
    return out;
}

} // namespace

Bytes MakeDDS(const DDSImage& image)
{
    Bytes out = Header(image, "DDS ");
    out.insert(out.end(), image.data.begin(), image.data.end());
    return out;
}

Bytes MakeDDZ(const DDSImage& image)
{
    Bytes out = Header(image, "DDZ ");
    // compressBound gives the worst case to allocate; compress2 then sets size to the bytes really
    // used, and only those are appended. The header itself stays uncompressed.
    uLongf size = compressBound(static_cast<uLong>(image.data.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, image.data.data(), static_cast<uLong>(image.data.size()), 9);
    out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    return out;
}

Bytes MakeTGA(const TGAImage& image)
{
    Bytes out;
    out.reserve(18 + image.id.size() + image.data.size() + 7 + 26);
    out.resize(18, 0);
    // The length field is a single byte, so the id must not exceed 255 characters.
    out[0] = static_cast<std::uint8_t>(image.id.size());
    out[1] = image.colourMapType;
    out[2] = image.imageType;
    // Four 16-bit fields from offset 8 on, low byte first. A width of 300 (0x012C) is the third,
    // so 0x2C goes to offset 12 and 0x01 to offset 13.
    const std::uint16_t fields[] = {image.originX, image.originY, image.width, image.height};
    for (int i = 0; i < 4; ++i) {
        out[8 + 2 * i] = static_cast<std::uint8_t>(fields[i]);
        out[9 + 2 * i] = static_cast<std::uint8_t>(fields[i] >> 8);
    }
    out[16] = image.depth;
    out[17] = image.topFirst ? 0x20 : 0;
    out.insert(out.end(), image.id.begin(), image.id.end());
    out.insert(out.end(), image.data.begin(), image.data.end());
    if (image.slices > 0) {
        // Taken before the tag is appended, as the footer has to give the tag's offset from the
        // start of the file.
        const std::size_t tag = out.size();
        out.insert(out.end(), {'K', '7', 'Z', 'X', 0, static_cast<std::uint8_t>(image.slices),
                               static_cast<std::uint8_t>(image.slices >> 8)});
        Bytes footer(26, 0);
        Put32(footer, 4, static_cast<std::uint32_t>(tag));
        // The 18 bytes take in the string's closing zero, which fills the footer exactly to its 26
        // bytes.
        std::memcpy(footer.data() + 8, "TRUEVISION-XFILE.", 18);
        out.insert(out.end(), footer.begin(), footer.end());
    }
    return out;
}

Bytes MakePVR(const PVRImage& image)
{
    Bytes out(52, 0);
    if (image.version == 3) {
        // Only the magic is reversed; the numbers after it stay little-endian either way.
        const char* magic = image.swappedMagic ? "\3RVP" : "PVR\3";
        std::copy(magic, magic + 4, out.begin());
        Put32(out, 8, image.format);
        Put32(out, 24, image.height);
        Put32(out, 28, image.width);
        Put32(out, 32, 1);
        Put32(out, 36, 1);
        Put32(out, 40, 1);
        Put32(out, 44, image.mipCount);
        Put32(out, 48, image.metadataSize);
        out.resize(52 + image.metadataSize, 0);
    } else {
        Put32(out, 0, 52);
        Put32(out, 4, image.height);
        Put32(out, 8, image.width);
        Put32(out, 12, image.mipCount);
        Put32(out, 16, image.format);
        // A nonzero dataLength is written as it is, even when it differs from the size of the data
        // that follows.
        Put32(out, 20, image.dataLength != 0 ? image.dataLength : static_cast<std::uint32_t>(image.data.size()));
        Put32(out, 40, image.alphaMask);
        const char* tag = image.validTag ? "PVR!" : "PVR?";
        std::copy(tag, tag + 4, out.begin() + 44);
        Put32(out, 48, 1);
    }
    out.insert(out.end(), image.data.begin(), image.data.end());
    return out;
}

Bytes MakeKTX(const KTXImage& image)
{
    static const std::uint8_t identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes out(64, 0);
    std::copy(identifier, identifier + 12, out.begin());
    // Changing one byte, the K, is enough to make the identifier wrong while the rest of the file
    // stays as it would be.
    if (!image.validIdentifier)
        out[1] = 'X';
    Put32(out, 12, 0x04030201);
    Put32(out, 28, image.internalFormat);
    Put32(out, 36, image.width);
    Put32(out, 40, image.height);
    Put32(out, 52, 1);
    Put32(out, 56, static_cast<std::uint32_t>(image.levels.size()));
    Put32(out, 60, static_cast<std::uint32_t>(image.keyValueData.size()));
    out.insert(out.end(), image.keyValueData.begin(), image.keyValueData.end());
    for (const Bytes& level : image.levels) {
        const std::size_t at = out.size();
        out.resize(at + 4);
        Put32(out, at, static_cast<std::uint32_t>(level.size()));
        out.insert(out.end(), level.begin(), level.end());
    }
    return out;
}

// Missing folders are not created. A file that cannot be opened leaves the stream failed, so the
// write does nothing and the result is false.
bool WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

} // namespace ImageWriter
