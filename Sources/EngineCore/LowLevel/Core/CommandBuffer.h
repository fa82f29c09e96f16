#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// A Buffer read back in order: records appended one after the other are read at the read
// position, each read advancing it. Multi-byte values are little-endian.
class CommandBuffer : public Buffer {
public:
    CommandBuffer() = default;
    ~CommandBuffer() override;

    u32 GetReadPosition() const { return readPosition; }
    void SetReadPosition(u32 position) { readPosition = position; }

    u8 Read_u8();
    u16 Read_u16();
    u32 Read_u32();
    u64 Read_u64();
    float Read_float();
    void* Read_pointer();
    // Reads size bytes into destination.
    void ReadBytes(void* destination, u32 size);

private:
    u8 ReadByte();

    u32 readPosition = 0;
};

} // namespace Corvane::EngineCore
