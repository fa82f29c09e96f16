#include "EngineCore/External/JPG/JPGMemoryWrapper.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

#include <cstddef>

namespace Corvane::EngineCore {

namespace {
// The recorded size sits in front of the block, keeping the block aligned for any type.
constexpr size_t kHeader = alignof(std::max_align_t);
} // namespace

void* JPGMemoryWrapper::Allocate(size_t size)
{
    if (size == 0 || size > 0x7FFFFFFFu - kHeader)
        return nullptr;
    const u32 total = static_cast<u32>(size + kHeader);
    u8* block = static_cast<u8*>(CORVANE_ALLOC(total, MemoryCategory::Textures));
    if (block == nullptr)
        return nullptr;
    *reinterpret_cast<u32*>(block) = total;
    return block + kHeader;
}

void JPGMemoryWrapper::Free(void* pointer)
{
    if (pointer == nullptr)
        return;
    u8* block = static_cast<u8*>(pointer) - kHeader;
    Memory::Free(block, *reinterpret_cast<u32*>(block));
}

} // namespace Corvane::EngineCore

// libjpeg's system-dependent memory interface. Its memory manager calls these through the
// dynamic symbol table, so the definitions here take the place of the library's own.
extern "C" {
struct jpeg_common_struct;
void* jpeg_get_small(jpeg_common_struct*, size_t size) { return Corvane::EngineCore::JPGMemoryWrapper::Allocate(size); }
void jpeg_free_small(jpeg_common_struct*, void* object, size_t) { Corvane::EngineCore::JPGMemoryWrapper::Free(object); }
void* jpeg_get_large(jpeg_common_struct*, size_t size) { return Corvane::EngineCore::JPGMemoryWrapper::Allocate(size); }
void jpeg_free_large(jpeg_common_struct*, void* object, size_t) { Corvane::EngineCore::JPGMemoryWrapper::Free(object); }
}
