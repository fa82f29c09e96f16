/*
 * Decodes values from the inherited bytes in the order they were appended. Every read goes through
 * ReadByte, so all of them share its position and its rule for running past the end.
 */
#include "EngineCore/LowLevel/Core/CommandBuffer.h"

#include <cstring>

namespace Corvane::EngineCore {

CommandBuffer::~CommandBuffer() = default;

// A byte past the end reads as the first byte of the data (0 when there is none); the position
// advances all the same.
u8 CommandBuffer::ReadByte()
{
    u32 position = readPosition++;
    if (length == 0)
        return 0;
    return position < length ? data[position] : data[0];
}

u8 CommandBuffer::Read_u8()
{
    return ReadByte();
}

u16 CommandBuffer::Read_u16()
{
    u16 value = ReadByte();
    // The low byte is read in its own statement above, since operands of one expression may be
    // evaluated in either order.
    value = static_cast<u16>(value | (ReadByte() << 8));
    return value;
}

u32 CommandBuffer::Read_u32()
{
    u32 value = 0;
    // Bytes 78 56 34 12 give 0x12345678.
    for (u32 i = 0; i < 4; ++i)
        value |= u32(ReadByte()) << (8 * i);
    return value;
}

u64 CommandBuffer::Read_u64()
{
    u64 value = 0;
    for (u32 i = 0; i < 8; ++i)
        value |= u64(ReadByte()) << (8 * i);
    return value;
}

float CommandBuffer::Read_float()
{
    u32 bits = Read_u32();
    float value;
    // Copies the bit pattern unchanged; a cast would convert the number instead.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void* CommandBuffer::Read_pointer()
{
    u64 bits = Read_u64();
    void* value;
    static_assert(sizeof(value) == sizeof(bits), "pointers are 8 bytes");
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void CommandBuffer::ReadBytes(void* destination, u32 size)
{
    u8* bytes = static_cast<u8*>(destination);
    for (u32 i = 0; i < size; ++i)
        bytes[i] = ReadByte();
}

} // namespace Corvane::EngineCore
