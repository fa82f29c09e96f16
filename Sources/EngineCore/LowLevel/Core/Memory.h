#pragma once

#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <concepts>
#include <new>
#include <type_traits>
#include <utility>

namespace Corvane::EngineCore {

// The engine allocator: a thin layer over the process heap that counts live blocks and bytes.
// Category, source file and line are accepted so that each site states what it allocates for;
// none of them is recorded. Releases pass the size that was requested.
class Memory {
public:
    // Test seam: when set and it returns true, the request fails as an exhausted heap would.
    using FailureInjector = bool (*)(u32 size, MemoryTag tag);

    static void* Alloc(u32 size, MemoryTag tag, const char* sourceFile, u32 line);
    static void Free(void* block, u32 size);

    // Typed release: nothing for null; otherwise optionally destroys, releases sizeof(T) and clears.
    // The second argument must be a real bool so that Free(pointer, 16) never lands here.
    template <typename T, typename Flag>
        requires std::same_as<Flag, bool> && (!std::is_void_v<T>)
    static void Free(T*& pointer, Flag destruct)
    {
        if (pointer == nullptr)
            return;
        if (destruct)
            pointer->~T();
        Free(const_cast<std::remove_cv_t<T>*>(pointer), static_cast<u32>(sizeof(T)));
        pointer = nullptr;
    }

    // Takes a block of sizeof(T) and constructs the object in it; null when the heap is exhausted.
    template <typename T, typename... Args>
    static T* New(MemoryTag tag, const char* sourceFile, u32 line, Args&&... args)
    {
        void* block = Alloc(static_cast<u32>(sizeof(T)), tag, sourceFile, line);
        return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
    }

    static u32 GetAllocationCount();
    static u32 GetTotalMemoryUsed();

    static void AddGraphicMemory(MemoryTag tag, u32 bytes);
    static void RemoveGraphicMemory(MemoryTag tag, u32 bytes);
    static u32 GetGraphicMemoryUsed();

    static void SetTagName(MemoryTag tag, const char* name);
    static void OnShutdown();
    static void OnUnlock(const void* data, u32 size);

    static void SetFailureInjector(FailureInjector injector);
};

} // namespace Corvane::EngineCore

// Allocation with the calling site filled in.
#define CORVANE_ALLOC(size, tag) ::Corvane::EngineCore::Memory::Alloc((size), (tag), __FILE__, __LINE__)
#define CORVANE_NEW(Type, tag, ...) \
    ::Corvane::EngineCore::Memory::New<Type>((tag), __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
