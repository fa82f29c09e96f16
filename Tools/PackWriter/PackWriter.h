#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Corvane::Tools {

// Writes pack files of every version (0 to 6): header (with or without its 8 extra bytes),
// scrambled entry table with its check value in either accepted form, and entries stored or
// compressed (NRV2B for versions 0-2, zlib or LZMA from version 3) and scrambled as the
// version requires.
class PackWriter {
public:
    enum class Method { Zlib, LZMA };

    struct Options {
        std::uint8_t version = 6;
        bool extendedHeader = false;
        // Compression of version 3 and later; versions 0-2 always use NRV2B.
        Method method = Method::Zlib;
        // When set, these bits replace the compression bits (0x30) of the header.
        int compressionBitsOverride = -1;
        // Header flag 0x80, which readers do not interpret.
        bool flag80 = false;
        // The check value is the table CRC plus the kernel's constant (the second accepted form).
        bool secondCheckForm = false;
        // Key of versions 0 and 1, which carry no check value.
        std::uint32_t oldVersionKey = 0x9E3779B9u;
        int zlibLevel = 9;
        int lzmaLevel = 5;
        // Bytes written before the pack inside the same file (its base offset).
        std::vector<std::uint8_t> prefix;
    };

    explicit PackWriter(const Options& options);

    // A file: compressed unless `compress` is false (an empty file is always stored in its
    // compressed form); flags are the stored entry flags.
    void AddFile(const std::string& name, std::vector<std::uint8_t> contents, bool compress = true,
                 std::uint16_t flags = 0x04);
    // A file given in its compressed form (as the pack's method makes it, unscrambled) with its
    // unpacked size: for a file made as a stream, too large to hold whole.
    void AddCompressed(const std::string& name, std::vector<std::uint8_t> stored, std::uint32_t unpackedSize,
                       std::uint16_t flags = 0x04);
    // A second name for the data of a file added before (same offset, sizes and CRC).
    void AddAlias(const std::string& name, const std::string& existingName, std::uint16_t flags = 0x04);
    // A table record written as given, with no data behind it (for packs that lie).
    void AddRawEntry(const std::string& name, std::uint32_t offset, std::uint32_t storedSize,
                     std::uint32_t unpackedSize, std::uint32_t crc, std::uint16_t flags);

    std::vector<std::uint8_t> Build() const;
    bool Write(const std::string& path) const;

    // The compressed forms (no scrambling), as the pack stores them before scrambling.
    static std::vector<std::uint8_t> CompressZlib(const std::vector<std::uint8_t>& data, int level);
    static std::vector<std::uint8_t> CompressLZMA(const std::vector<std::uint8_t>& data, int level);
    static std::vector<std::uint8_t> CompressNRV2B(const std::vector<std::uint8_t>& data);

private:
    struct Record {
        std::string name;
        std::uint32_t offset = 0;
        std::uint32_t storedSize = 0;
        std::uint32_t unpackedSize = 0;
        std::uint32_t crc = 0;
        std::uint16_t flags = 0;
        bool compressed = false;
        bool ownsData = false;
    };

    std::uint32_t HeaderSize() const;
    std::uint8_t FirstByte() const;
    std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& data) const;
    void Scramble(std::vector<std::uint8_t>& pack, std::uint32_t tableEnd, const std::uint8_t* key) const;

    Options options;
    std::vector<Record> records;
    std::vector<std::uint8_t> data;
};

} // namespace Corvane::Tools
