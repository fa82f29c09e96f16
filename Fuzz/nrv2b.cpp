// The NRV2B decoder on arbitrary streams: the first two bytes choose the output room.

#include "EngineCore/LowLevel/Core/Compression.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const u32 room = (u32(data[0]) << 8 | data[1]) * 4;
    std::vector<u8> output(room);
    u32 produced = room;
    Compression::DecompressNRV2B(data + 2, static_cast<u32>(size - 2), output.data(), &produced);
    if (produced > room)
        __builtin_trap();
    return 0;
}
