#include "EngineCore/LowLevel/Core/Crc32.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace Corvane::EngineCore {

namespace {

constexpr u32 ReflectedPolynomial = 0xEDB88320u;

// Long inputs are cut into blocks of LaneCount 8-byte words and run as LaneCount
// interleaved CRCs ("lanes"), whose table lookups do not wait on each other; the lanes
// are folded together over the last block.
constexpr u32 LaneCount = 5;
constexpr u32 BlockBytes = LaneCount * 8;

// byteTables[k][b]: the register after byte b followed by k zero bytes, so that one
// 8-byte word is folded with eight independent lookups (slicing by 8).
u32 byteTables[8][256];
// laneTables[k][b]: byte b at position k of a lane's word, carried to the same lane's
// word in the next block (past the rest of its own word and the other lanes' words).
u32 laneTables[8][256];
std::atomic<bool> tablesBuilt{false};
std::once_flag buildOnce;

u32 ShiftZeroBytes(u32 crc, u32 count)
{
    while (count-- > 0)
        crc = byteTables[0][crc & 0xFF] ^ (crc >> 8);
    return crc;
}

void FillTables()
{
    for (u32 byte = 0; byte < 256; ++byte) {
        u32 crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ ReflectedPolynomial : crc >> 1;
        byteTables[0][byte] = crc;
    }
    for (u32 byte = 0; byte < 256; ++byte) {
        for (u32 k = 1; k < 8; ++k)
            byteTables[k][byte] = ShiftZeroBytes(byteTables[k - 1][byte], 1);
        for (u32 k = 0; k < 8; ++k)
            laneTables[k][byte] = ShiftZeroBytes(byteTables[0][byte], 7 - k + (LaneCount - 1) * 8);
    }
    tablesBuilt.store(true, std::memory_order_release);
}

// The three steps below are the inner loop: always inlined, whatever unit they are compiled in
// (within a large batch of sources the compiler's growth limits called them, 12 % slower).
[[gnu::always_inline]] inline u64 LoadWord(const u8* bytes)
{
    u64 value;
    std::memcpy(&value, bytes, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    value = __builtin_bswap64(value);
#endif
    return value;
}

[[gnu::always_inline]] inline u32 FoldWord(u64 word, const u32 (*table)[256])
{
    return table[0][word & 0xFF] ^ table[1][(word >> 8) & 0xFF] ^ table[2][(word >> 16) & 0xFF] ^
           table[3][(word >> 24) & 0xFF] ^ table[4][(word >> 32) & 0xFF] ^
           table[5][(word >> 40) & 0xFF] ^ table[6][(word >> 48) & 0xFF] ^ table[7][word >> 56];
}

// The register after a whole word (register already XORed into its low bytes).
[[gnu::always_inline]] inline u32 StepWord(u64 word)
{
    return byteTables[7][word & 0xFF] ^ byteTables[6][(word >> 8) & 0xFF] ^
           byteTables[5][(word >> 16) & 0xFF] ^ byteTables[4][(word >> 24) & 0xFF] ^
           byteTables[3][(word >> 32) & 0xFF] ^ byteTables[2][(word >> 40) & 0xFF] ^
           byteTables[1][(word >> 48) & 0xFF] ^ byteTables[0][word >> 56];
}

u32 ComputeLanes(u32 crc, const u8*& bytes, u32& length)
{
    const u32 blocks = length / BlockBytes;
    static_assert(LaneCount == 5, "the lanes below are written out");
    u32 lane0 = crc, lane1 = 0, lane2 = 0, lane3 = 0, lane4 = 0;
    for (u32 block = 1; block < blocks; ++block) {
        const u64 word0 = LoadWord(bytes) ^ lane0;
        const u64 word1 = LoadWord(bytes + 8) ^ lane1;
        const u64 word2 = LoadWord(bytes + 16) ^ lane2;
        const u64 word3 = LoadWord(bytes + 24) ^ lane3;
        const u64 word4 = LoadWord(bytes + 32) ^ lane4;
        lane0 = FoldWord(word0, laneTables);
        lane1 = FoldWord(word1, laneTables);
        lane2 = FoldWord(word2, laneTables);
        lane3 = FoldWord(word3, laneTables);
        lane4 = FoldWord(word4, laneTables);
        bytes += BlockBytes;
    }
    crc = StepWord(LoadWord(bytes) ^ lane0);
    crc = StepWord(LoadWord(bytes + 8) ^ crc ^ lane1);
    crc = StepWord(LoadWord(bytes + 16) ^ crc ^ lane2);
    crc = StepWord(LoadWord(bytes + 24) ^ crc ^ lane3);
    crc = StepWord(LoadWord(bytes + 32) ^ crc ^ lane4);
    bytes += BlockBytes;
    length -= blocks * BlockBytes;
    return crc;
}

} // namespace

void Crc32::BuildTable()
{
    std::call_once(buildOnce, FillTables);
}

u32 Crc32::Compute(u32 length, const void* data, u32 previous)
{
    if (!tablesBuilt.load(std::memory_order_acquire))
        BuildTable();
    if (data == nullptr)
        return previous;

    const u8* bytes = static_cast<const u8*>(data);
    u32 crc = previous ^ 0xFFFFFFFFu;
    if (length >= 2 * BlockBytes)
        crc = ComputeLanes(crc, bytes, length);
    for (; length >= 8; length -= 8, bytes += 8)
        crc = StepWord(LoadWord(bytes) ^ crc);
    while (length-- > 0)
        crc = byteTables[0][(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

u32 Crc32::ComputeString(const char* text, u32 previous)
{
    if (text == nullptr)
        return previous;
    return Compute(static_cast<u32>(std::strlen(text)), text, previous);
}

} // namespace Corvane::EngineCore
