/*
 * Keeps a growable byte array in one storage block and moves its contents to and from files.
 * Appends, inserts and writes first secure room through GrowFor, then move bytes, and raise the
 * length last, so a refused allocation leaves the contents as they were. TakeBlock installs a new
 * block, ReleaseData drops it and Swap trades it, keeping pointer, capacity and length in step.
 * Sources that point into the buffer itself are copied aside when growing or shifting would
 * disturb them.
 */
#include "EngineCore/LowLevel/Core/Buffer.h"

#include "EngineCore/LowLevel/Core/Growth.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"

#include <cstdint>
#include <cstring>
#include <sys/types.h>
#include <utility>

namespace Corvane::EngineCore {

namespace {

u64 StreamSize(std::FILE* file)
{
    if (file == nullptr)
        return 0;
    off_t position = ftello(file);
    if (position < 0 || fseeko(file, 0, SEEK_END) != 0)
        return 0;
    off_t end = ftello(file);
    // Puts the stream back where the caller had it, since measuring moved it to the end.
    fseeko(file, position, SEEK_SET);
    return end < 0 ? 0 : static_cast<u64>(end);
}

std::size_t ReadAt(void* destination, std::size_t elementSize, std::size_t count, std::FILE* file, u64 offset)
{
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
        return 0;
    return std::fread(destination, elementSize, count, file);
}

// A copy of bytes that live in the buffer being changed, so that a reallocation cannot pull
// them away mid-operation.
class TemporaryCopy {
public:
    // A failed allocation leaves bytes null, so callers test Get() before using the copy.
    TemporaryCopy(const void* source, u32 size) : size(size)
    {
        bytes = static_cast<u8*>(CORVANE_ALLOC(size, MemoryCategory::Buffers));
        if (bytes != nullptr)
            std::memcpy(bytes, source, size);
    }
    ~TemporaryCopy()
    {
        if (bytes != nullptr)
            Memory::Free(bytes, size);
    }
    // Not copyable, because two objects holding the same block would both free it.
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;
    const u8* Get() const { return bytes; }

private:
    u8* bytes;
    u32 size;
};

} // namespace

// While this constructor runs, virtual calls reach Buffer's own AllocateData, so the block comes
// from the Buffers category even when a subclass is being built.
Buffer::Buffer(const Buffer& other) : Buffer()
{
    Copy(other);
}

Buffer& Buffer::operator=(const Buffer& other)
{
    Copy(other);
    return *this;
}

Buffer::~Buffer()
{
    ReleaseData();
}

bool Buffer::TakeStorage(u8*& out, u32 size, MemoryTag tag)
{
    out = nullptr;
    if (size == 0)
        return true;
    out = static_cast<u8*>(StorageBlock::Allocate(size, 1, tag, __FILE__, __LINE__));
    return out != nullptr;
}

bool Buffer::AllocateData(u8*& out, u32 size)
{
    return TakeStorage(out, size, MemoryCategory::Buffers);
}

void Buffer::ReleaseData()
{
    StorageBlock::Release(data, 1);
    data = nullptr;
    capacity = 0;
    length = 0;
}

bool Buffer::Overlaps(const void* source, u32 size) const
{
    auto first = reinterpret_cast<std::uintptr_t>(data);
    auto address = reinterpret_cast<std::uintptr_t>(source);
    // Tests against the capacity, not the length, so a source in the unused tail of the block
    // counts too.
    return data != nullptr && address + size > first && address < first + capacity;
}

bool Buffer::Reserve(u32 size)
{
    // Never shrinks: a smaller request succeeds without touching the block.
    return size == 0 || capacity >= size || Reallocate(size);
}

// Sets the capacity to exactly size, up or down. Shrinking below the length cuts the contents, and
// zero frees the block.
bool Buffer::Reallocate(u32 size)
{
    if (size == capacity)
        return true;
    if (size == 0) {
        ReleaseData();
        return true;
    }
    u8* block = nullptr;
    // The old block is still in place here, so a failure loses nothing.
    if (!AllocateData(block, size) || block == nullptr) {
        Log::WarningF(LogCategory::None, "Not enough memory to allocate buffer (%d bytes requested)", int(size));
        return false;
    }
    TakeBlock(block, size);
    return true;
}

void Buffer::TakeBlock(u8* block, u32 size)
{
    u32 kept = length < size ? length : size;
    // The copy must come before the release. With length 10 and a new size of 6, the first 6 bytes
    // survive and the length becomes 6.
    if (kept > 0)
        std::memcpy(block, data, kept);
    StorageBlock::Release(data, 1);
    data = block;
    capacity = size;
    length = kept;
}

bool Buffer::GrowFor(u64 needed)
{
    if (needed <= capacity)
        return true;
    const u32 next = Growth::NextCapacity(capacity, needed, StorageBlock::MaxCount(1), kMinimumGrowth);
    if (next == 0)
        return false;
    u8* block = nullptr;
    // A failed try at the larger block is not final: Reallocate then asks for exactly the needed
    // bytes, and logs a warning if that fails as well.
    if (next > needed && AllocateData(block, next) && block != nullptr) {
        TakeBlock(block, next);
        return true;
    }
    return Reallocate(static_cast<u32>(needed));
}

bool Buffer::MakeRoom(u32 extra)
{
    return GrowFor(u64(length) + extra);
}

bool Buffer::SetDataSize(u32 newLength)
{
    // The caller reserves first; a length past the capacity would expose bytes that do not exist.
    if (newLength > capacity)
        return false;
    length = newLength;
    return true;
}

bool Buffer::AddData(u32 size, const void* source)
{
    if (size == 0)
        return true;
    // Subtracting keeps the test from wrapping, and makes the 32-bit length + size below fit.
    if (size > StorageBlock::MaxCount(1) - length)
        return false;
    // Only growth would release the block under the source; with enough capacity the memmove below
    // copes with overlap. The copy lies outside the buffer, so the nested call does not come back
    // here.
    if (source != nullptr && capacity < length + size && Overlaps(source, size)) {
        TemporaryCopy copy(source, size);
        return copy.Get() != nullptr && AddData(size, copy.Get());
    }
    if (!GrowFor(u64(length) + size))
        return false;
    // A null source still extends the length, leaving the new bytes unset for the caller to fill.
    if (source != nullptr)
        std::memmove(data + length, source, size);
    length += size;
    return true;
}

bool Buffer::InsertDataAt(u32 size, const void* source, u32 position)
{
    if (source == nullptr)
        return size == 0;
    if (position > length)
        return false;
    if (position == length)
        return AddData(size, source);
    // Unlike AddData, this copies even when no growth is needed, because opening the gap shifts
    // the bytes the source may point at.
    if (Overlaps(source, size)) {
        TemporaryCopy copy(source, size);
        return copy.Get() != nullptr && InsertDataAt(size, copy.Get(), position);
    }
    if (!InsertEmptyDataAt(size, position))
        return false;
    std::memcpy(data + position, source, size);
    return true;
}

bool Buffer::InsertEmptyDataAt(u32 size, u32 position)
{
    if (size == 0)
        return true;
    if (position > length || size > StorageBlock::MaxCount(1) - length)
        return false;
    if (!GrowFor(u64(length) + size))
        return false;
    // With length 5, inserting 3 at position 2 moves bytes 2 to 4 up to 5 to 7. The gap is not
    // cleared and holds whatever was there.
    if (position < length)
        std::memmove(data + position + size, data + position, length - position);
    length += size;
    return true;
}

bool Buffer::WriteDataAt(u32 size, const void* source, u32 position)
{
    if (source == nullptr)
        return size == 0;
    if (position == length)
        return AddData(size, source);
    // Rules out a wrapped end, which would pass as a small write.
    if (size > StorageBlock::MaxCount(1) || position > StorageBlock::MaxCount(1) - size)
        return false;
    u32 end = position + size;
    if (capacity < end && Overlaps(source, size)) {
        TemporaryCopy copy(source, size);
        return copy.Get() != nullptr && WriteDataAt(size, copy.Get(), position);
    }
    if (!GrowFor(end))
        return false;
    // Bytes between the old end and a write past it would otherwise be left uninitialised.
    if (position > length)
        std::memset(data + length, 0, position - length);
    std::memmove(data + position, source, size);
    // Overwriting inside the contents keeps the length: at length 10, 4 bytes at 8 give 12, while
    // 4 bytes at 2 leave 10.
    if (end > length)
        length = end;
    return true;
}

u32 Buffer::FindData(u32 patternSize, const void* pattern, u32 start) const
{
    // start is checked before length - start is formed, so the subtraction cannot wrap; the loop
    // bound relies on the pattern fitting.
    if (pattern == nullptr || patternSize == 0 || start >= length || patternSize > length - start)
        return kInvalidIndex;
    const u8* bytes = static_cast<const u8*>(pattern);
    for (u32 position = start; position <= length - patternSize; ++position)
        if (std::memcmp(data + position, bytes, patternSize) == 0)
            return position;
    return kInvalidIndex;
}

void Buffer::RemoveFromStart(u32 n)
{
    if (n > length)
        n = length;
    if (n == 0)
        return;
    std::memmove(data, data + n, length - n);
    length -= n;
}

void Buffer::RemoveData(u32 start, u32 end)
{
    if (start > end || end > length)
        return;
    // The range is half-open: with length 10, removing 2 to 5 moves five bytes down and leaves 7.
    // The capacity stays.
    std::memmove(data + start, data + end, length - end);
    length -= end - start;
}

void Buffer::XORRange(u32 keyLength, const u8* key, u32 start, u32 count, u32 keyOffset)
{
    if (key == nullptr || keyLength == 0 || start >= length)
        return;
    u32 n = count < length - start ? count : length - start;
    // Lets a caller process data in pieces and keep the key in phase: a 4-byte key at offset 6
    // starts with key[2].
    u32 k = keyOffset % keyLength;
    for (u32 j = 0; j < n; ++j) {
        data[start + j] ^= key[k];
        if (++k == keyLength)
            k = 0;
    }
}

void Buffer::Copy(const Buffer& other)
{
    if (this == &other)
        return;
    // A block is reused only when the lengths match; otherwise it is freed first, and AddData
    // sizes a new one from nothing.
    if (length != other.length)
        ReleaseData();
    length = 0;
    AddData(other.length, other.data);
}

void Buffer::Swap(Buffer& other)
{
    std::swap(capacity, other.capacity);
    std::swap(length, other.length);
    std::swap(data, other.data);
}

bool Buffer::SaveToFile(const char* path) const
{
    if (path == nullptr)
        return false;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    std::size_t written = length > 0 ? std::fwrite(data, 1, length, file) : 0;
    bool closed = std::fclose(file) == 0;
    // Buffered bytes may only reach the file on closing, so a failed close counts as a failed
    // save.
    return written == length && closed;
}

bool Buffer::LoadFromFile(const char* path, u32 fileOffset, u32 size)
{
    if (path == nullptr)
        return false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    bool loaded = LoadFromFILE(file, fileOffset, size);
    std::fclose(file);
    return loaded;
}

bool Buffer::LoadFromFILE(std::FILE* file, u32 fileOffset, u32 size)
{
    if (file == nullptr)
        return false;
    // The old contents are given up before anything is read, so Reserve has nothing to carry over
    // if it reallocates.
    length = 0;
    u64 count = size;
    if (size == 0) {
        // An offset past the end must not turn into a huge unsigned count.
        u64 fileSize = StreamSize(file);
        count = fileSize > fileOffset ? fileSize - fileOffset : 0;
    }
    if (count == 0 || count > StorageBlock::MaxCount(1))
        return false;
    if (!Reserve(static_cast<u32>(count)))
        return false;
    length = static_cast<u32>(count);
    u32 done = 0;
    while (done < length) {
        u32 chunk = length - done < kReadChunkSize ? length - done : kReadChunkSize;
        // Each read seeks to its own absolute offset, so a short read simply resumes at done.
        // Asking for 100 bytes where 60 remain ends with length 60 and success.
        std::size_t read = ReadAt(data + done, 1, chunk, file, u64(fileOffset) + done);
        if (read == 0) {
            // A whole-file load fails outright; an explicit size keeps what could be read.
            if (size == 0 || done == 0) {
                ReleaseData();
                // With an explicit size, reading nothing at all still reports success, with an
                // empty buffer.
                return size != 0;
            }
            length = done;
            return true;
        }
        done += static_cast<u32>(read);
    }
    return true;
}

} // namespace Corvane::EngineCore
