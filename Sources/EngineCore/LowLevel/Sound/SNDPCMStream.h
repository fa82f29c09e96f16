#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// 16-bit samples that a producer thread appends under the mutex and the stream refill takes
// whole, one buffer at a time.
class SNDPCMStream {
public:
    Buffer samples;
    u16 sampleRate = 0;
    u8 channelCount = 0;
    Mutex mutex;
};

} // namespace Corvane::EngineCore
