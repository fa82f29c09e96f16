#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

#include <cstddef>

namespace Corvane::EngineCore {

// The memory functions behind libjpeg's memory manager: every small and large block it asks
// for comes from the engine allocator under the Textures category.
class JPGMemoryWrapper {
public:
    // Null for 0 bytes or when memory is short. The block records its own size.
    static void* Allocate(size_t size);
    static void Free(void* pointer);
};

} // namespace Corvane::EngineCore
