/*
 * Collects entries in memory and lays them out as one pack image. The Add calls append a table
 * record each, and those that bring contents also append the stored bytes to one shared data
 * block, so offsets follow the order of the calls. Build then serialises the table, derives the
 * check value from it, joins prefix, header, table and data, and scrambles the result with a key
 * taken from that check value. Compression happens when a file is added and scrambling when the
 * pack is built, so sizes and CRCs describe the unscrambled stored bytes. Build changes no state
 * and can be called again after more entries are added.
 */
#include "PackWriter.h"

#include "EngineCore/Kernel/KernelSettings.h"

#include <lzma/LzmaEnc.h>
#include <ucl/ucl.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Corvane::Tools {

namespace {

// One byte of version and flags, 4 of text length, 8 of text, then 4 each for check value, entry
// count and table end: 25. The extended form adds 8 filler bytes. Build must write exactly this
// many, as tableEnd is computed from these sizes.
constexpr std::uint32_t kHeaderSize = 25;
constexpr std::uint32_t kExtendedHeaderSize = 33;
constexpr std::uint32_t kScrambledPrefix = 4096;

// Lowest byte first whatever the host's byte order: 0x01020304 is written as 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// An empty buffer gives 0.
std::uint32_t Crc(const std::uint8_t* bytes, std::size_t size)
{
    return static_cast<std::uint32_t>(crc32(0L, bytes, static_cast<uInt>(size)));
}

// The key repeats every 4 bytes and keyPosition says where in it the range begins: position 6
// starts with key[2]. XOR is its own inverse, so a second pass over the same bytes would restore
// them.
void XorKey(std::uint8_t* bytes, std::size_t count, const std::uint8_t* key, std::uint32_t keyPosition)
{
    for (std::size_t j = 0; j < count; ++j)
        bytes[j] ^= key[(keyPosition + j) & 3];
}

void* LzmaAlloc(void*, size_t size)
{
    return std::malloc(size);
}

void LzmaFree(void*, void* address)
{
    std::free(address);
}

} // namespace

// The options are copied and serve both the Add calls and Build, so the header describes the
// method the entries were compressed with unless compressionBitsOverride is set.
PackWriter::PackWriter(const Options& newOptions) : options(newOptions) {}

std::vector<std::uint8_t> PackWriter::CompressZlib(const std::vector<std::uint8_t>& input, int level)
{
    // compressBound gives the largest size the output can need; compress2 then replaces size with
    // the real length, to which the buffer is cut. Failure gives an empty vector, which can't be
    // mistaken for a result, since even empty input compresses to a few bytes.
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, input.data(), static_cast<uLong>(input.size()), level) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// Five properties bytes, then the raw stream without an end mark (readers know the size).
std::vector<std::uint8_t> PackWriter::CompressLZMA(const std::vector<std::uint8_t>& input, int level)
{
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    // Level and dictionary size (4 MiB) are set before the normalise call, which derives the
    // fields still unset from them.
    props.level = level;
    props.dictSize = 1u << 22;
    LzmaEncProps_Normalize(&props);
    // Room for input that doesn't shrink: 3000 bytes reserve 3000 + 1000 + 1024 = 5024.
    SizeT size = input.size() + input.size() / 3 + 1024;
    std::vector<std::uint8_t> out(LZMA_PROPS_SIZE + size);
    SizeT propsSize = LZMA_PROPS_SIZE;
    ISzAlloc alloc = {LzmaAlloc, LzmaFree};
    // The stream is written behind the space kept for the properties, and the properties go to the
    // front of the same buffer. The 0 after propsSize turns the end mark off. On return size holds
    // the real stream length.
    if (LzmaEncode(out.data() + LZMA_PROPS_SIZE, &size, input.data(), input.size(), &props, out.data(), &propsSize,
                   0, nullptr, &alloc, &alloc) != SZ_OK)
        return {};
    out.resize(LZMA_PROPS_SIZE + size);
    return out;
}

// NRV2B with the 8-bit bit buffer.
std::vector<std::uint8_t> PackWriter::CompressNRV2B(const std::vector<std::uint8_t>& input)
{
    // Runs once per process, at the first call; if it fails, every later call returns an empty
    // vector as well.
    static const bool initialised = ucl_init() == UCL_E_OK;
    if (!initialised)
        return {};
    ucl_compress_config_t config;
    // All bits set leaves each field at the library's default, so bb_size is the one setting
    // changed here.
    std::memset(&config, 0xFF, sizeof config);
    config.bb_size = 8;
    // Room for data that grows: 800 bytes reserve 800 + 100 + 256 = 1156.
    ucl_uint size = static_cast<ucl_uint>(input.size() + input.size() / 8 + 256);
    std::vector<std::uint8_t> out(size);
    if (ucl_nrv2b_99_compress(input.data(), static_cast<ucl_uint>(input.size()), out.data(), &size, nullptr, 10,
                              &config, nullptr) != UCL_E_OK)
        return {};
    out.resize(size);
    return out;
}

// The version decides before the method does: an LZMA setting with version 2 still gives NRV2B.
// FirstByte applies the same limit when it sets the LZMA bit.
std::vector<std::uint8_t> PackWriter::Compress(const std::vector<std::uint8_t>& input) const
{
    if (options.version <= 2)
        return CompressNRV2B(input);
    if (options.method == Method::LZMA)
        return CompressLZMA(input, options.lzmaLevel);
    return CompressZlib(input, options.zlibLevel);
}

void PackWriter::AddFile(const std::string& name, std::vector<std::uint8_t> contents, bool compress,
                         std::uint16_t flags)
{
    Record record;
    record.name = name;
    // Taken before contents may be moved from below.
    record.unpackedSize = static_cast<std::uint32_t>(contents.size());
    record.flags = flags;
    // An empty file is stored as the compressed form of no bytes whatever `compress` says:
    // readers decompress every entry whose CRC matches, and a 0-byte entry would not decode.
    record.compressed = compress || contents.empty();
    std::vector<std::uint8_t> stored = record.compressed ? Compress(contents) : std::move(contents);
    // The offset counts from the start of the data block, so it must be read before the bytes are
    // appended.
    record.offset = static_cast<std::uint32_t>(data.size());
    record.storedSize = static_cast<std::uint32_t>(stored.size());
    record.crc = Crc(stored.data(), stored.size());
    record.ownsData = true;
    data.insert(data.end(), stored.begin(), stored.end());
    records.push_back(std::move(record));
}

// The bytes are stored as given and unpackedSize goes into the table unchecked, so the caller must
// supply the form Compress would make for these options.
void PackWriter::AddCompressed(const std::string& name, std::vector<std::uint8_t> stored, std::uint32_t unpackedSize,
                               std::uint16_t flags)
{
    Record record;
    record.name = name;
    record.unpackedSize = unpackedSize;
    record.flags = flags;
    record.compressed = true;
    record.offset = static_cast<std::uint32_t>(data.size());
    record.storedSize = static_cast<std::uint32_t>(stored.size());
    record.crc = Crc(stored.data(), stored.size());
    record.ownsData = true;
    data.insert(data.end(), stored.begin(), stored.end());
    records.push_back(std::move(record));
}

// The first record with that name is used, which may itself be an alias. An unknown name adds
// nothing.
void PackWriter::AddAlias(const std::string& name, const std::string& existingName, std::uint16_t flags)
{
    for (const Record& existing : records) {
        if (existing.name != existingName)
            continue;
        Record alias = existing;
        alias.name = name;
        alias.flags = flags;
        // Keeps Scramble from passing over the shared bytes a second time, which would undo the
        // first pass.
        alias.ownsData = false;
        records.push_back(alias);
        // Must leave here: push_back may move the records the loop is walking over.
        return;
    }
}

// ownsData stays false, so Scramble skips the entry and never follows an offset that may point
// outside the data.
void PackWriter::AddRawEntry(const std::string& name, std::uint32_t offset, std::uint32_t storedSize,
                             std::uint32_t unpackedSize, std::uint32_t crc, std::uint16_t flags)
{
    Record record;
    record.name = name;
    record.offset = offset;
    record.storedSize = storedSize;
    record.unpackedSize = unpackedSize;
    record.crc = crc;
    record.flags = flags;
    records.push_back(record);
}

std::uint32_t PackWriter::HeaderSize() const
{
    return options.extendedHeader ? kExtendedHeaderSize : kHeaderSize;
}

// The low four bits hold the version, 0x30 the compression, 0x40 the extended header. Version 6
// with LZMA and the extended header gives 0x40 + 0x10 + 6 = 0x56.
std::uint8_t PackWriter::FirstByte() const
{
    std::uint8_t flags = options.extendedHeader ? 0x40 : 0x00;
    if (options.flag80)
        flags |= 0x80;
    // 0 is a real override that clears both bits, so a negative value stands for unset. The
    // entries are still compressed by version and method, so the header can be made to disagree
    // with them.
    if (options.compressionBitsOverride >= 0)
        flags |= static_cast<std::uint8_t>(options.compressionBitsOverride & 0x30);
    else if (options.version >= 3 && options.method == Method::LZMA)
        flags |= 0x10;
    return static_cast<std::uint8_t>((options.version & 0x0F) | flags);
}

// Table from key position 0; a compressed entry over all its bytes, an uncompressed one of
// version 4 and later over its first 4,096; the key restarts per entry from version 4 and
// runs on from the table start before.
void PackWriter::Scramble(std::vector<std::uint8_t>& pack, std::uint32_t tableEnd, const std::uint8_t* key) const
{
    const std::size_t base = options.prefix.size();
    XorKey(pack.data() + base + HeaderSize(), tableEnd - HeaderSize(), key, 0);
    for (const Record& record : records) {
        if (!record.ownsData)
            continue;
        std::uint8_t* bytes = pack.data() + base + tableEnd + record.offset;
        std::uint32_t count = record.storedSize;
        // At version 6 an uncompressed entry of 10,000 bytes has its first 4,096 changed, a
        // compressed one all of them.
        if (options.version >= 4 && !record.compressed && count > kScrambledPrefix)
            count = kScrambledPrefix;
        // Before version 4 the position is the distance from the table's start. With a 25-byte
        // header and a 30-byte table, tableEnd is 55, and an entry at offset 10 starts at key
        // position 40.
        const std::uint32_t position = options.version >= 4 ? 0 : tableEnd + record.offset - HeaderSize();
        XorKey(bytes, count, key, position);
    }
}

std::vector<std::uint8_t> PackWriter::Build() const
{
    std::vector<std::uint8_t> table;
    for (const Record& record : records) {
        // A record takes 22 bytes plus its name, which has a length in front and no terminator:
        // "a.txt" takes 27.
        PutU32(table, static_cast<std::uint32_t>(record.name.size()));
        table.insert(table.end(), record.name.begin(), record.name.end());
        PutU32(table, record.offset);
        PutU32(table, record.storedSize);
        PutU32(table, record.unpackedSize);
        PutU32(table, record.crc);
        PutU16(table, record.flags);
    }
    // Versions 0 and 1 put the configured key in the check field. Later ones take the CRC of the
    // table while it is still unscrambled, so this must come before Scramble.
    std::uint32_t check = options.oldVersionKey;
    if (options.version >= 2) {
        check = Crc(table.data(), table.size());
        if (options.secondCheckForm)
            check += EngineCore::KernelSettings::kPakTableCheckOffset;
    }
    // Counts from the start of the pack, leaving out the prefix; Scramble adds the prefix length
    // itself.
    const std::uint32_t tableEnd = HeaderSize() + static_cast<std::uint32_t>(table.size());

    std::vector<std::uint8_t> pack(options.prefix);
    pack.push_back(FirstByte());
    // The length of the text that follows, in the same form as the entry names.
    PutU32(pack, 8);
    for (std::uint8_t byte : {'C', 'O', 'R', 'V', 'A', 'N', 'E', '!'})
        pack.push_back(byte);
    PutU32(pack, check);
    PutU32(pack, static_cast<std::uint32_t>(records.size()));
    PutU32(pack, tableEnd);
    if (options.extendedHeader)
        pack.insert(pack.end(), 8, 0xEE);
    pack.insert(pack.end(), table.begin(), table.end());
    pack.insert(pack.end(), data.begin(), data.end());

    // These are the same four bytes, in the same order, as the check value in the header. The
    // header itself stays unscrambled, so a reader can take the key from it.
    std::uint8_t key[4];
    for (int i = 0; i < 4; ++i)
        key[i] = static_cast<std::uint8_t>(check >> (8 * i));
    Scramble(pack, tableEnd, key);
    return pack;
}

bool PackWriter::Write(const std::string& path) const
{
    const std::vector<std::uint8_t> pack = Build();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(pack.data(), 1, pack.size(), file) == pack.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may not reach the disk until then.
    return std::fclose(file) == 0 && written;
}

} // namespace Corvane::Tools
