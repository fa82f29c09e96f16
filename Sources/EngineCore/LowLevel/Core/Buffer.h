#pragma once

#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <cstdio>

namespace Corvane::EngineCore {

// Growable byte array. Appends and writes past the end grow the data block by the growth rule
// (Growth.h), so a buffer built by many small appends costs linear time; Reserve and Reallocate
// take exactly the size asked. The capacity may then exceed the length; bytes past the length
// are never shown. The data block is a storage block whose header holds its size in bytes.
class Buffer {
public:
    static constexpr u32 kReadChunkSize = 0x80000;
    // The smallest block an append takes, so that the first few small appends do not each
    // take a block of their own.
    static constexpr u32 kMinimumGrowth = 16;

    Buffer() = default;
    Buffer(const Buffer& other);
    Buffer& operator=(const Buffer& other);
    virtual ~Buffer();

    u32 GetCapacity() const { return capacity; }
    u32 GetLength() const { return length; }
    u8* GetData() { return data; }
    const u8* GetData() const { return data; }

    bool Reserve(u32 size);
    // Room for extra bytes past the length, by the growth rule: for callers that fill the data
    // themselves and then set the length. False (nothing changed) when it cannot be had.
    bool MakeRoom(u32 extra);
    bool Reallocate(u32 size);
    bool SetDataSize(u32 newLength);
    bool AddData(u32 size, const void* source);
    bool InsertDataAt(u32 size, const void* source, u32 position);
    bool InsertEmptyDataAt(u32 size, u32 position);
    bool WriteDataAt(u32 size, const void* source, u32 position);
    u32 FindData(u32 patternSize, const void* pattern, u32 start) const;
    void RemoveFromStart(u32 n);
    void RemoveData(u32 start, u32 end);
    void XORRange(u32 keyLength, const u8* key, u32 start, u32 count, u32 keyOffset);
    void Copy(const Buffer& other);
    // Exchanges the data blocks of two buffers of the same kind: hands large contents over
    // without copying them.
    void Swap(Buffer& other);

    bool SaveToFile(const char* path) const;
    bool LoadFromFile(const char* path, u32 fileOffset, u32 size);
    bool LoadFromFILE(std::FILE* file, u32 fileOffset, u32 size);

protected:
    // Takes the data block for size bytes (null and success for 0). Subclasses choose another
    // memory category through TakeStorage.
    virtual bool AllocateData(u8*& out, u32 size);
    static bool TakeStorage(u8*& out, u32 size, MemoryTag tag);

    void ReleaseData();
    // Grows the block by the growth rule until it holds needed bytes (exactly needed when the
    // larger block cannot be had).
    bool GrowFor(u64 needed);
    void TakeBlock(u8* block, u32 size);
    bool Overlaps(const void* source, u32 size) const;

    u32 capacity = 0;
    u32 length = 0;
    u8* data = nullptr;
};

} // namespace Corvane::EngineCore
