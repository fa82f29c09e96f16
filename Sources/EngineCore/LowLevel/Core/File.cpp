/*
 * Fills a memory buffer from the first source that has the asked name, or gathers written values
 * in that buffer and puts them on disk when the file is closed. A load tries the file manager, the
 * packs, the external callback, the disk and the data folder in that order. Reads and writes then
 * share one cursor over the buffer, as little-endian bytes in binary mode or as text. Open
 * sections form a stack whose innermost entry bounds binary reads. The hooks are shared by the
 * process and copied under a mutex, while the open counters and the size-only request belong to
 * the calling thread.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileSize.h"

#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Maths/Vector4.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"
#include "EngineCore/LowLevel/System/System.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvane::EngineCore {

namespace {

// The process-wide hooks: set on the main thread, read by any thread that opens a File.
struct Hooks {
    File::Services services;
    File::ExternalOpenCallback openCallback = nullptr;
    void* openUserData = nullptr;
    File::ExternalCloseCallback closeCallback = nullptr;
    void* closeUserData = nullptr;
};

// Held just long enough to copy or replace the hooks, not while one runs, so a hook may itself
// open a File or install other hooks.
std::mutex hooksMutex;
Hooks hooks;

// Returns a copy, so a thread can still call a hook just after it was replaced: the old context
// has to outlive such a call.
Hooks CurrentHooks()
{
    std::lock_guard<std::mutex> lock(hooksMutex);
    return hooks;
}

// The one file whose open on this thread takes a disk file's size only (OpenForSize): a file
// opened meanwhile by the hooks is read as usual.
struct SizeOnlyOpen {
    // Compared with `this` by address in the disk steps; null when no size-only open is under way.
    const File* file = nullptr;
    // Stands in for the status of the file when the File has its own disk reader; if it is null
    // there, the disk step fails.
    DiskMeasurer measurer = nullptr;
    // Set when a disk step supplied the size without reading. If it stays false, another source
    // filled the buffer and the size is the buffer's length.
    bool measured = false;
    u32 size = 0;
};

thread_local SizeOnlyOpen sizeOnlyOpen;

// The length a whole read from `offset` would give, from the status of the file it opens.
bool MeasureDiskFile(const char* path, u32 offset, u32& size)
{
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; MeasureOpenedFile then
    // turns down whatever is not a regular file. O_CLOEXEC keeps the descriptor out of programs
    // started meanwhile.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool measured = MeasureOpenedFile(descriptor, offset, size);
    close(descriptor);
    return measured;
}

// Low byte first on any host: 0x1234 in two bytes becomes 34 12. byteCount may be 4 at most, as a
// larger shift is undefined for a u32.
void StoreLittleEndian(u8* out, u32 value, u32 byteCount)
{
    for (u32 i = 0; i < byteCount; ++i)
        out[i] = static_cast<u8>(value >> (8 * i));
}

// Each byte is widened to u32 before the shift; left as an int, a byte of 0x80 or more moved up by
// 24 would run into the sign bit.
u32 LoadLittleEndian(const u8* bytes, u32 byteCount)
{
    u32 value = 0;
    for (u32 i = 0; i < byteCount; ++i)
        value |= u32(bytes[i]) << (8 * i);
    return value;
}

// Copies the bit pattern instead of converting the number: 1.0f gives 0x3F800000, not 1.
u32 FloatBits(f32 value)
{
    u32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

f32 BitsFloat(u32 bits)
{
    f32 value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr const char* kDefaultTokenSeparators = " \t\r\n";
// ReadTextNumber keeps this many characters of a token; ReadToken drops the rest but still steps
// past them.
constexpr u32 kMaxNumberToken = 63;

// Counted per thread, so the difference taken around an open is not disturbed by loads on other
// threads.
thread_local u64 openedForLoadCount = 0;
thread_local u64 openedFromPacksCount = 0;

} // namespace

File::File() = default;

// Closing is what writes a file opened for saving. A failed write is only logged from here, so a
// caller who must know calls Close itself.
File::~File()
{
    Close();
}

// The structure is copied, but its context pointer is kept as given and must stay valid while the
// services are installed. Null puts back a default Services.
void File::SetServices(const Services* services)
{
    std::lock_guard<std::mutex> lock(hooksMutex);
    hooks.services = services != nullptr ? *services : Services();
}

// A null callback drops its user data too, so no stale pointer stays behind.
void File::SetExternalOpenCallback(ExternalOpenCallback callback, void* userData)
{
    std::lock_guard<std::mutex> lock(hooksMutex);
    hooks.openCallback = callback;
    hooks.openUserData = callback != nullptr ? userData : nullptr;
}

void File::SetExternalCloseCallback(ExternalCloseCallback callback, void* userData)
{
    std::lock_guard<std::mutex> lock(hooksMutex);
    hooks.closeCallback = callback;
    hooks.closeUserData = callback != nullptr ? userData : nullptr;
}

// Both values are taken under one lock, so the user data belongs to the callback returned even if
// another thread is replacing them.
File::ExternalOpenCallback File::GetExternalOpenCallback(void*& userData)
{
    std::lock_guard<std::mutex> lock(hooksMutex);
    userData = hooks.openUserData;
    return hooks.openCallback;
}

bool File::ExistsInPacks(const String& path)
{
    const Services services = CurrentHooks().services;
    return services.fileExistsInPacks != nullptr && services.fileExistsInPacks(services.context, path) != 0;
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

bool File::OpenForLoad(const char* newPath, bool isBinary, const char* newSeparators, bool skipSeparators,
                       u32 /*unused*/, bool streamed)
{
    // This test comes before the close below: an empty path leaves a file that is already open
    // untouched.
    if (newPath == nullptr || newPath[0] == '\0')
        return false;
    if (opened) {
        // A stream that is open stays as it is and counts as success, whatever newPath names; a
        // file loaded whole is closed and loaded anew.
        if (streamFlags & kStreamed)
            return true;
        Close();
    }
    if (std::strlen(newPath) > kMaxPathLength) {
        Log::WarningF(LogCategory::LoadSave, "File path too long (%u characters), not opened",
                      static_cast<u32>(std::strlen(newPath)));
        return false;
    }

    binary = isBinary;
    // Mode 1 is loading. Close writes the buffer to disk when the mode is 0, so this must be set
    // before anything can close the File.
    mode = 1;
    fromExternalLoader = 0;
    separators.Assign(newSeparators);
    skipLeadingSeparators = skipSeparators;
    cursor = 0;
    streamOffset = 0;
    size = 0;
    streamFlags = 0;
    // requestedPath keeps the name as asked, while path may become the name under which a source
    // found the file. A failed step leaves path as it was or restores it from here.
    requestedPath.Assign(newPath);
    path.Assign(newPath);

    refused = false;
    // The order is the precedence: the first step to return true ends the chain, so a loaded file
    // or a pack entry hides a disk file of the same name.
    const bool found = TryFileManager(streamed) || TryPacks(streamed) || TryExternalLoader(streamed) ||
                       TryDisk(path, streamed) || TryDataFolder(streamed);
    if (!found) {
        path.Assign(requestedPath);
    } else {
        // An earlier source may have set this for an entry over the limit before a later one
        // supplied the file.
        refused = false;
        ++openedForLoadCount;
    }
    // A streamed file is already in the file manager's list: its worker reads this flag under the mutex.
    mutex.Lock();
    opened = found;
    mutex.Unlock();
    return found;
}

bool OpenForSize(File& file, const char* path, DiskMeasurer measurer, u32& size)
{
    // The request names this File alone and is cleared right after the open, so the next open of
    // the same object reads its bytes again.
    sizeOnlyOpen = SizeOnlyOpen{&file, measurer, false, 0};
    const bool found = file.OpenForLoad(path, true);
    // Copied before the reset, which would wipe the result.
    const SizeOnlyOpen done = sizeOnlyOpen;
    sizeOnlyOpen = SizeOnlyOpen{};
    // A measured file is open without its disk bytes in the buffer, so its length says nothing
    // about the size. `size` stays unchanged when the open fails.
    if (found)
        size = done.measured ? done.size : file.GetLength();
    return found;
}

bool MeasureOpenedFile(int descriptor, u32 offset, u32& size)
{
    struct stat info;
    // Devices, pipes, folders and empty files all fail here, and `size` keeps its old value.
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return false;
    const u64 whole = static_cast<u64>(info.st_size);
    // A file of 1000 bytes from offset 300 gives 700; from offset 1000 or beyond it gives 0, which
    // fails below instead of wrapping to a huge count.
    const u64 count = whole > offset ? whole - offset : 0;
    // The upper bound is StorageBlock's for one-byte elements, so a count too large for a block is
    // not reported as a size.
    if (count == 0 || count > StorageBlock::MaxCount(1))
        return false;
    size = static_cast<u32>(count);
    return true;
}

u64 File::GetOpenedForLoadCount() { return openedForLoadCount; }

u64 File::GetOpenedFromPacksCount() { return openedFromPacksCount; }

void File::CountOpenFromPack() { ++openedFromPacksCount; }

bool File::TryFileManager(bool streamed)
{
    const Services services = CurrentHooks().services;
    if (services.takeLoadedFile == nullptr)
        return false;
    // The hook fills this File directly. A window of 0 asks for the whole file. StartStream is not
    // called on this route, unlike the pack and disk ones.
    if (!services.takeLoadedFile(services.context, path, this, streamOffset, streamed ? kStreamWindow : 0))
        return false;
    size = length;
    return true;
}

bool File::TryPacks(bool streamed)
{
    const Services services = CurrentHooks().services;
    if (services.readFileFromPacks == nullptr)
        return false;
    // The hook gets a copy it may alter; path takes the new name only on success, so the later
    // sources still search for the original one.
    String packPath(path);
    // The load limit is judged from the entry's unpacked size, as a disk file's from its size,
    // before anything is read or inflated.
    EntryHead limited = entryHead != nullptr ? *entryHead : EntryHead();
    // The caller's head is copied and only its limit replaced, so a head used again for another
    // open keeps its own value.
    limited.maxSize = loadLimit;
    // A stream's first window may bring a whole entry (packs that store no parts): this File
    // holds what lies beyond the window in the game budget until it is closed.
    EntryHead window;
    window.beyondWindow = &streamShare;
    // A stream uses the window head alone, so neither entryHead nor loadLimit applies to it. A
    // whole load takes the limited copy when there is a limit, otherwise entryHead as it is, which
    // may be null.
    const EntryHead* head = streamed ? &window : loadLimit != kNoLimit ? &limited : entryHead;
    const EntryRead read =
        services.readFileFromPacks(services.context, &packPath, this, &size, streamOffset, streamed ? kStreamWindow : 0,
                                   head);
    refused = read == EntryRead::Refused;
    // An entry its loader refused from its head, or whose bytes do not read, was a pack's entry
    // read as far as it goes: its name then fails at once while the packs stay.
    if (((refused && entryHead != nullptr) || read == EntryRead::Broken) && !streamed)
        ++openedFromPacksCount;
    if (read != EntryRead::Read)
        return false;
    path = packPath;
    ++openedFromPacksCount;
    if (streamed)
        StartStream(kStreamFromPack);
    return true;
}

bool File::TryExternalLoader(bool streamed)
{
    void* userData = nullptr;
    const ExternalOpenCallback callback = GetExternalOpenCallback(userData);
    if (callback == nullptr)
        return false;

    bool loaded = false;
    mutex.Lock();
    // After a true result, progress above 0 with a changed path means a redirect, and above 0 with
    // the same path means the data is in place. At 0 a stream is still accepted, but a whole load
    // fails.
    f32 progress = streamed ? 0.0f : 1.0f;
    if (callback(path, *this, progress, streamOffset, size, userData)) {
        streamFlags = streamed ? kStreamed : 0;
        if (progress > 0.0f && !(path == requestedPath)) {
            loaded = TryRedirectedPath(streamed);
        } else if (progress > 0.0f || streamed) {
            // The callback filled the data itself (or will, for a stream it has not begun).
            streamFlags = static_cast<u8>((streamFlags | kStreamFromCallback) & ~kStreamFromDisk);
            loaded = true;
        }
        // The next read of the stream goes on where the first window ended.
        if (loaded && streamed)
            streamOffset += length;
    }
    // The list's lock comes before this mutex in the worker, so the mutex is let go before
    // addStreamedFile is called.
    mutex.Unlock();

    if (!loaded) {
        // The callback may have changed path; the disk steps that follow need the name as asked.
        path.Assign(requestedPath);
        streamFlags = 0;
        return false;
    }
    // Makes Close report this file to the external close callback.
    fromExternalLoader = 1;
    if (streamed) {
        const Services services = CurrentHooks().services;
        if (services.addStreamedFile != nullptr)
            services.addStreamedFile(services.context, this);
    }
    return true;
}

bool File::TryRedirectedPath(bool streamed)
{
    const Services services = CurrentHooks().services;
    const u32 window = streamed ? kStreamWindow : 0;
    bool got = services.takeLoadedFile != nullptr &&
               services.takeLoadedFile(services.context, path, this, streamOffset, window);
    // The limit is checked only when the bytes are not in memory yet and a whole file would be
    // read.
    if (!got && !streamed && ExceedsLoadLimit(path, streamOffset))
        return false;
    if (!got && !streamed && sizeOnlyOpen.file == this) {
        // The length is tested before the disk is touched, since the callback can supply a longer
        // path than OpenForLoad would have accepted.
        if (path.GetCharacterCount() > kMaxPathLength || !System::FileExists(path) ||
            !MeasureDiskFile(path.GetBuffer(), streamOffset, sizeOnlyOpen.size))
            return false;
        sizeOnlyOpen.measured = true;
        streamFlags |= kStreamSourceMask;
        return true;
    }
    if (!got && path.GetCharacterCount() <= kMaxPathLength && System::FileExists(path))
        got = LoadFromFile(path.GetBuffer(), streamOffset, window);
    if (got)
        streamFlags |= kStreamSourceMask;
    else
        streamFlags &= static_cast<u8>(~kStreamSourceMask);
    if (got && streamed) {
        u32 diskSize = 0;
        // `size` becomes what lies beyond the offset: 1000 bytes on disk with an offset of 300
        // gives 700, and an offset past the end gives 0.
        if (System::GetFileSize(path, diskSize))
            size = diskSize > streamOffset ? diskSize - streamOffset : 0;
    }
    // A stream is accepted even if its first window could not be read yet; a whole load needs its
    // bytes now.
    return got || streamed;
}

bool File::TryDisk(const String& candidate, bool streamed)
{
    // Checked again here because the data folder in front can push a path over the limit that
    // OpenForLoad let through.
    if (candidate.GetCharacterCount() > kMaxPathLength)
        return false;
    if (!streamed && ExceedsLoadLimit(candidate, 0))
        return false;
    if (!streamed && sizeOnlyOpen.file == this) {
        u32& measured = sizeOnlyOpen.size;
        // With a disk reader installed only the measurer is asked, as the reader decides what the
        // name stands for; without one the file's own status is used.
        const bool known = diskReader != nullptr
                               ? sizeOnlyOpen.measurer != nullptr && sizeOnlyOpen.measurer(candidate, measured)
                               : System::FileExists(candidate) && MeasureDiskFile(candidate.GetBuffer(), streamOffset, measured);
        if (!known)
            return false;
        sizeOnlyOpen.measured = true;
        // The candidate is often path itself, which needs no copy. Otherwise path takes the name
        // that worked.
        if (&candidate != &path)
            path = candidate;
        size = measured;
        return true;
    }
    if (diskReader != nullptr) {
        // A disk reader delivers whole files only, so a streamed open fails here rather than
        // falling back to the plain file.
        if (streamed || !diskReader(candidate, *this))
            return false;
    } else if (!System::FileExists(candidate) ||
               !LoadFromFile(candidate.GetBuffer(), streamOffset, streamed ? kStreamWindow : 0)) {
        return false;
    }
    if (&candidate != &path)
        path = candidate;
    if (streamed) {
        // For a stream `size` is the whole file, while length covers the first window only. If the
        // size cannot be read it stays 0.
        u32 diskSize = 0;
        System::GetFileSize(path, diskSize);
        size = diskSize;
        StartStream(kStreamFromDisk);
    } else {
        size = length;
    }
    return true;
}

// The data folder is put in front of a path that lacks it; a path that has it is retried with
// its leading folders dropped one at a time.
bool File::TryDataFolder(bool streamed)
{
    const Services services = CurrentHooks().services;
    const char* folder = services.getDataFolder != nullptr ? services.getDataFolder(services.context) : nullptr;
    // An empty folder name would build the same path again, so there is nothing more to try.
    if (folder == nullptr || folder[0] == '\0')
        return false;

    // With the folder "data/", the path "maps/a.bin" is tried once as "data/maps/a.bin". No slash
    // is added between the two, so the folder name has to end with its own.
    const u32 at = path.FindFirst(folder);
    if (at == kInvalidIndex) {
        String candidate(folder);
        candidate.Append(path);
        return TryDisk(candidate, streamed);
    }
    // Everything up to and including the folder is cut: "/x/data/old/maps/a.bin" leaves
    // "old/maps/a.bin". The loop then tries "data/maps/a.bin" and "data/a.bin".
    String remainder(path.GetBuffer() + at + std::strlen(folder));
    for (;;) {
        const u32 slash = remainder.FindFirst("/");
        // Each pass shortens the remainder by at least its slash, so the loop ends here once the
        // bare file name has been tried.
        if (slash == kInvalidIndex)
            return false;
        remainder = String(remainder.GetBuffer() + slash + 1);
        String candidate(folder);
        candidate.Append(remainder);
        if (TryDisk(candidate, streamed))
            return true;
    }
}

bool File::ExceedsLoadLimit(const String& candidate, u32 offset)
{
    if (loadLimit == kNoLimit)
        return false;
    u32 diskSize = 0;
    // A size that cannot be read is not over the limit; the read itself then decides. With a limit
    // of 500, a file of 900 bytes from offset 300 leaves 600 and is refused.
    if (!System::GetFileSize(candidate, diskSize) || diskSize <= offset || diskSize - offset <= loadLimit)
        return false;
    refused = true;
    return true;
}

// Called once the first window is in the buffer, as its length moves the offset. The flags and the
// offset are set before the File joins the list, because the worker may look at it from then on.
void File::StartStream(u8 sourceFlags)
{
    streamFlags = static_cast<u8>(kStreamed | sourceFlags);
    streamOffset += length;
    const Services services = CurrentHooks().services;
    if (services.addStreamedFile != nullptr)
        services.addStreamedFile(services.context, this);
}

bool File::OpenForSave(const char* newPath, bool isBinary, u32 initialCapacity)
{
    // Unlike in OpenForLoad, the old file is closed, and so written if it was being saved, even
    // when the new path turns out to be empty or too long.
    if (opened)
        Close();
    if (newPath == nullptr || newPath[0] == '\0')
        return false;
    if (std::strlen(newPath) > kMaxPathLength) {
        Log::WarningF(LogCategory::LoadSave, "File path too long (%u characters), not opened",
                      static_cast<u32>(std::strlen(newPath)));
        return false;
    }

    binary = isBinary;
    mode = 0;
    fromExternalLoader = 0;
    cursor = 0;
    size = 0;
    streamFlags = 0;
    path.Assign(newPath);
    requestedPath.Assign(newPath);

    // Halves the request until it fits: 1024 goes 1024, 512 and so on down to 8. If every attempt
    // fails the open still goes on, since this room is only reserved ahead.
    for (u32 attempt = 0; attempt < 8; ++attempt)
        if (Reserve(initialCapacity >> attempt))
            break;

    const Services services = CurrentHooks().services;
    // The hook hears of the path before CreateEmptyFile touches the file on disk.
    if (services.closeFile != nullptr)
        services.closeFile(services.context, path);
    // Only an empty file is made now; the content follows in Close. A path that cannot be created
    // therefore fails here, before anything is written to the buffer.
    opened = System::CreateEmptyFile(0, path);
    return opened;
}

// False means that a file being saved could not be written. Closing a File that is not open
// succeeds and does nothing.
bool File::Close()
{
    if (!opened)
        return true;
    // One copy serves the whole close, so hooks replaced meanwhile do not mix with the old ones.
    const Hooks current = CurrentHooks();
    // The file manager's worker changes the flags under the mutex. The list is left without the
    // mutex held (its worker takes the list's lock first, then this mutex); a file whose flag the
    // worker cleared has already left the list in that same pass.
    mutex.Lock();
    const bool streamed = (streamFlags & kStreamed) != 0;
    mutex.Unlock();
    // The File leaves the list before its buffer is freed below, so the worker does not pick it up
    // for another window.
    if (streamed && current.services.removeStreamedFile != nullptr)
        current.services.removeStreamedFile(current.services.context, this);

    mutex.Lock();
    streamFlags &= static_cast<u8>(~kStreamed);
    // A loaded file is not written back. The buffer is released afterwards even if the write
    // failed, so the caller cannot retry with this object's data.
    const bool written = mode != 0 || SaveToFile(path.GetBuffer());
    if (!written)
        Log::WarningF(LogCategory::LoadSave, "Could not write file '%s'", path.GetBuffer());
    Reallocate(0);
    streamShare.Give();
    if (fromExternalLoader && current.closeCallback != nullptr)
        current.closeCallback(path, current.closeUserData);
    fromExternalLoader = 0;
    opened = 0;
    cursor = 0;
    // Sections left open would otherwise bound the reads of the next file opened with this object.
    sections.RemoveAll(true, false);
    mutex.Unlock();
    return written;
}

void File::SetPosition(u32 position)
{
    // A stream moves the offset of its next window, held to the file's size: 900 in a file of 700
    // becomes 700. The cursor is not held to the length; BytesLeft gives 0 when it lies beyond.
    if (streamFlags & kStreamed)
        streamOffset = position < size ? position : size;
    else
        cursor = position;
}

void File::Lock(bool lock)
{
    if (lock)
        mutex.Lock();
    else
        mutex.Unlock();
}

// ---------------------------------------------------------------------------------------------
// Raw bytes

u32 File::BytesLeft() const
{
    // The cursor can lie past the end after a failed read, where a plain subtraction would wrap to
    // a huge count.
    return cursor < length ? length - cursor : 0;
}

bool File::AdvanceCursor(u32 count)
{
    // Stops at the largest value: 0xFFFFFFF0 plus 0x20 would otherwise wrap to 0x10, and reads
    // would start again near the front. The constant true lets the call end a condition, as in
    // SkipStringEqualTo.
    cursor = cursor > 0xFFFFFFFFu - count ? 0xFFFFFFFFu : cursor + count;
    return true;
}

bool File::WriteBytes(const void* bytes, u32 count)
{
    const bool written = WriteDataAt(count, bytes, cursor);
    // Moves even when the write failed, so the values after it keep their positions.
    AdvanceCursor(count);
    return written;
}

bool File::ReadBytes(void* bytes, u32 count)
{
    // A read stays inside the innermost open section: a value cut by the section's end reads as
    // zero, it never takes the bytes of whatever follows the section.
    const bool complete = GetBytesLeftInSection() >= count;
    if (complete)
        std::memcpy(bytes, data + cursor, count);
    else
        std::memset(bytes, 0, count);
    // The cursor moves by the full count even when the value was cut: with 2 bytes left, a 4-byte
    // read gives zeros and ends 2 past the end, so the reads after it fail too.
    AdvanceCursor(count);
    return complete;
}

bool File::WriteData(const void* source, u32 elementSize, u32 count)
{
    if (source == nullptr || elementSize == 0 || count == 0)
        return false;
    // Multiplied in 64 bits, since 65536 elements of 65536 bytes would come out as 0 in 32.
    const u64 total = u64(elementSize) * count;
    if (total > 0xFFFFFFFFu)
        return false;
    return WriteBytes(source, static_cast<u32>(total));
}

bool File::ReadData(void* destination, u32 elementSize, u32 count)
{
    if (destination == nullptr || elementSize == 0 || count == 0)
        return false;
    const u64 wanted = u64(elementSize) * count;
    const u32 left = GetBytesLeftInSection();
    // Unlike ReadBytes, this takes what there is: 10 elements of 4 bytes with 24 bytes left copies
    // 24, moves the cursor by 24 and returns false. The rest of the destination is left untouched.
    const u32 copied = wanted < left ? static_cast<u32>(wanted) : left;
    if (copied > 0)
        std::memcpy(destination, data + cursor, copied);
    AdvanceCursor(copied);
    return copied == wanted;
}

// ---------------------------------------------------------------------------------------------
// Text mode: numbers as decimal text, a byte as one character

bool File::WriteText(const char* text)
{
    // The terminator is not written.
    return WriteBytes(text, static_cast<u32>(std::strlen(text)));
}

bool File::ReadToken(char* token, u32 tokenSize)
{
    const char* set = separators.IsEmpty() ? kDefaultTokenSeparators : separators.GetBuffer();
    // The zero test is needed because strchr also finds the terminator of the set, which would
    // make a zero byte a separator.
    auto isSeparator = [set](u8 c) { return c != 0 && std::strchr(set, c) != nullptr; };
    // The default separators are skipped in any case. With a custom set and no skipping, a
    // separator under the cursor gives an empty token, so the result is false.
    if (skipLeadingSeparators || separators.IsEmpty())
        while (cursor < length && isSeparator(data[cursor]))
            ++cursor;
    u32 count = 0;
    while (cursor < length && !isSeparator(data[cursor])) {
        // One place is kept for the terminator, so tokenSize must be at least 1. A longer token is
        // cut, but the cursor still passes all of it.
        if (count + 1 < tokenSize)
            token[count++] = static_cast<char>(data[cursor]);
        ++cursor;
    }
    token[count] = '\0';
    return count > 0;
}

bool File::ReadTextNumber(double& value)
{
    char token[kMaxNumberToken + 1];
    value = 0;
    if (!ReadToken(token, sizeof token))
        return false;
    char* end = nullptr;
    value = std::strtod(token, &end);
    // The whole token must be a number: "12x" returns false although value is 12 by then. The
    // integer readers turn that into 0.
    return end != token && *end == '\0';
}

// ---------------------------------------------------------------------------------------------
// Typed values

bool File::WriteUInt8(u8 value)
{
    return WriteBytes(&value, 1);
}

bool File::ReadUInt8(u8& value)
{
    return ReadBytes(&value, 1);
}

bool File::WriteInt8(i8 value)
{
    // No separator is added in text mode: 12 followed by 5 gives "125", so a caller who wants to
    // read them back writes one in between.
    if (!binary) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", value);
        return WriteText(text);
    }
    return WriteBytes(&value, 1);
}

bool File::ReadInt8(i8& value)
{
    if (!binary) {
        double number;
        const bool read = ReadTextNumber(number);
        value = static_cast<i8>(read ? static_cast<int>(number) : 0);
        return read;
    }
    return ReadBytes(&value, 1);
}

bool File::WriteUInt16(u16 value)
{
    if (!binary) {
        char text[8];
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
        return WriteText(text);
    }
    u8 bytes[2];
    StoreLittleEndian(bytes, value, 2);
    return WriteBytes(bytes, 2);
}

bool File::ReadUInt16(u16& value)
{
    if (!binary) {
        double number;
        const bool read = ReadTextNumber(number);
        value = static_cast<u16>(read ? static_cast<long>(number) : 0);
        return read;
    }
    u8 bytes[2];
    const bool read = ReadBytes(bytes, 2);
    // A failed read has zeroed the bytes, so the value is 0 and not leftover stack data.
    value = static_cast<u16>(LoadLittleEndian(bytes, 2));
    return read;
}

bool File::WriteInt16(i16 value)
{
    if (!binary) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", value);
        return WriteText(text);
    }
    // The sign travels in the bit pattern: -2 becomes 0xFFFE and is stored as FE FF. ReadInt16
    // casts it back.
    return WriteUInt16(static_cast<u16>(value));
}

bool File::ReadInt16(i16& value)
{
    if (!binary) {
        double number;
        const bool read = ReadTextNumber(number);
        value = static_cast<i16>(read ? static_cast<long>(number) : 0);
        return read;
    }
    u16 bits = 0;
    const bool read = ReadUInt16(bits);
    value = static_cast<i16>(bits);
    return read;
}

bool File::WriteUInt32(u32 value)
{
    if (!binary) {
        char text[16];
        std::snprintf(text, sizeof text, "%u", value);
        return WriteText(text);
    }
    u8 bytes[4];
    StoreLittleEndian(bytes, value, 4);
    return WriteBytes(bytes, 4);
}

bool File::ReadUInt32(u32& value)
{
    if (!binary) {
        double number;
        const bool read = ReadTextNumber(number);
        // The range is tested before the cast because converting a double outside the range of u32
        // is undefined. Such a number gives 0, while the result still says that a number was read.
        value = read && number >= 0 && number <= 4294967295.0 ? static_cast<u32>(number) : 0;
        return read;
    }
    u8 bytes[4];
    const bool read = ReadBytes(bytes, 4);
    value = LoadLittleEndian(bytes, 4);
    return read;
}

bool File::WriteFloat(f32 value)
{
    if (!binary) {
        char text[64];
        // Text keeps three decimals, so 0.12345 comes back as 0.123; binary mode keeps the exact
        // bits. The largest float needs 44 characters with sign and decimals, which fits the
        // buffer.
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
        return WriteText(text);
    }
    u8 bytes[4];
    StoreLittleEndian(bytes, FloatBits(value), 4);
    return WriteBytes(bytes, 4);
}

bool File::ReadFloat(f32& value)
{
    if (!binary) {
        double number;
        const bool read = ReadTextNumber(number);
        value = static_cast<f32>(number);
        return read;
    }
    u8 bytes[4];
    const bool read = ReadBytes(bytes, 4);
    value = BitsFloat(LoadLittleEndian(bytes, 4));
    return read;
}

bool File::WriteFloats(const f32* values, u32 count)
{
    bool written = true;
    for (u32 i = 0; i < count; ++i) {
        // Spaces go between the values only, so nothing parts this run from whatever is written
        // before or after it.
        if (!binary && i > 0)
            written &= WriteText(" ");
        written &= WriteFloat(values[i]);
    }
    return written;
}

bool File::ReadFloats(f32* values, u32 count)
{
    bool read = true;
    // Goes on after a failure so that every element is assigned; the vector readers below pass
    // uninitialized arrays and use all of their values.
    for (u32 i = 0; i < count; ++i)
        read &= ReadFloat(values[i]);
    return read;
}

bool File::WriteVector2(const Vector2& value)
{
    // Copying into an array fixes the order in the file to x, y, whatever the layout of the class
    // in memory. The larger types below do the same, with w last.
    const f32 values[2] = {value.x, value.y};
    return WriteFloats(values, 2);
}

bool File::ReadVector2(Vector2& value)
{
    f32 values[2];
    const bool read = ReadFloats(values, 2);
    value = Vector2(values[0], values[1]);
    return read;
}

bool File::WriteVector3(const Vector3& value)
{
    const f32 values[3] = {value.x, value.y, value.z};
    return WriteFloats(values, 3);
}

bool File::ReadVector3(Vector3& value)
{
    f32 values[3];
    const bool read = ReadFloats(values, 3);
    value = Vector3(values[0], values[1], values[2]);
    return read;
}

bool File::WriteVector4(const Vector4& value)
{
    const f32 values[4] = {value.x, value.y, value.z, value.w};
    return WriteFloats(values, 4);
}

bool File::ReadVector4(Vector4& value)
{
    f32 values[4];
    const bool read = ReadFloats(values, 4);
    value = Vector4(values[0], values[1], values[2], values[3]);
    return read;
}

bool File::WriteQuaternion(const Quaternion& value)
{
    const f32 values[4] = {value.x, value.y, value.z, value.w};
    return WriteFloats(values, 4);
}

bool File::ReadQuaternion(Quaternion& value)
{
    f32 values[4];
    const bool read = ReadFloats(values, 4);
    value.x = values[0];
    value.y = values[1];
    value.z = values[2];
    value.w = values[3];
    return read;
}

bool File::WriteColor(u32 color)
{
    bool written = true;
    // Lowest byte first: 0x11223344 is written as 44 33 22 11. Bytes are raw in text mode too, so
    // a color takes four bytes in both modes.
    for (u32 i = 0; i < 4; ++i)
        written &= WriteUInt8(static_cast<u8>(color >> (8 * i)));
    return written;
}

bool File::ReadColor(u32& color)
{
    bool read = true;
    color = 0;
    for (u32 i = 0; i < 4; ++i) {
        u8 byte = 0;
        read &= ReadUInt8(byte);
        color |= u32(byte) << (8 * i);
    }
    return read;
}

bool File::WriteEffectMapModifier(const EffectMapModifier& entry)
{
    // Written field by field, so structure padding and host byte order stay out of the file: 1 + 1
    // + 2 + 16 makes 20 bytes in binary mode. ReadEffectMapModifier must keep the same order.
    bool written = WriteUInt8(entry.byte0);
    written &= WriteUInt8(entry.byte1);
    written &= WriteUInt16(entry.word);
    written &= WriteFloats(entry.values, 4);
    return written;
}

bool File::ReadEffectMapModifier(EffectMapModifier& entry)
{
    bool read = ReadUInt8(entry.byte0);
    read &= ReadUInt8(entry.byte1);
    read &= ReadUInt16(entry.word);
    read &= ReadFloats(entry.values, 4);
    return read;
}

// ---------------------------------------------------------------------------------------------
// Strings

bool File::WriteString(const String& text)
{
    const u32 count = text.GetCharacterCount();
    // Text mode stores the characters alone, with no length, so an empty string writes nothing and
    // succeeds.
    if (!binary)
        return count == 0 || WriteBytes(text.GetBuffer(), count);
    u8 bytes[4];
    // The count leaves out the terminator: "abc" becomes 03 00 00 00 61 62 63.
    StoreLittleEndian(bytes, count, 4);
    bool written = WriteBytes(bytes, 4);
    if (count > 0)
        written &= WriteBytes(text.GetBuffer(), count);
    return written;
}

bool File::ReadString(String& text)
{
    return ReadStringLimited(text, kNoLimit);
}

bool File::SkipStringEqualTo(const String& text)
{
    const u32 count = text.GetCharacterCount();
    // Text mode and an empty text do not match at all. The sum is 64-bit so that a huge count
    // cannot wrap and pass the test.
    if (!binary || count == 0 || GetBytesLeftInSection() < 4 + u64(count))
        return false;
    const u8* at = data + cursor;
    // The cursor moves only after both comparisons hold; on a mismatch it stays put, and the
    // caller can read the same string normally.
    return LoadLittleEndian(at, 4) == count && std::memcmp(at + 4, text.GetBuffer(), count) == 0 &&
           AdvanceCursor(4 + count);
}

bool File::ReadStringLimited(String& text, u32 limit)
{
    // Emptied first, so a read that stops early does not leave the previous text in place.
    text.Empty();
    if (!binary) {
        // Plain text: everything to the end, or the next token when separators are in use.
        const char* set = separators.GetBuffer();
        auto isSeparator = [set](u8 c) { return c != 0 && std::strchr(set, c) != nullptr; };
        u32 start = cursor;
        if (skipLeadingSeparators)
            while (start < length && isSeparator(data[start]))
                ++start;
        // Without separators the token is everything up to the end. With them it stops at the next
        // one, and the cursor is left on that separator, not behind it.
        u32 end = start < length ? length : start;
        if (!separators.IsEmpty())
            for (end = start; end < length && !isSeparator(data[end]);)
                ++end;
        if (end > start)
            text.AppendBytes(end - start, reinterpret_cast<const char*>(data + start));
        cursor = end;
        return true;
    }

    u8 bytes[4];
    if (!ReadBytes(bytes, 4))
        return false;
    const u32 count = LoadLittleEndian(bytes, 4);
    if (count == 0)
        return true;
    if (count > GetBytesLeftInSection()) {
        Log::WarningF(LogCategory::LoadSave, "String of %u characters passes the end of file '%s'", count,
                      path.GetBuffer());
        // The count cannot be trusted, so nothing after it can be placed: from the end of the data
        // the following reads fail. EndReadSection still brings the cursor back to the end of its
        // section.
        cursor = length;
        return false;
    }
    if (count > limit) {
        // A string over the limit is intact, so it is stepped over and the next value still reads
        // correctly.
        AdvanceCursor(count);
        return false;
    }
    const char* characters = reinterpret_cast<const char*>(data + cursor);
    // A leading zero byte makes the whole string count as empty, and the read still succeeds.
    if (characters[0] != '\0')
        text.AppendBytes(count, characters);
    AdvanceCursor(count);
    // The pointer is still good after the move, since reading does not touch the buffer. A text
    // that did not take all the characters returns false.
    return characters[0] == '\0' || text.GetCharacterCount() == count;
}

// ---------------------------------------------------------------------------------------------
// Compressed blocks

bool File::WriteCompressed(const void* source, u32 elementSize, u32 count, u32* compressedSize, u8** compressedCopy)
{
    if (source == nullptr || elementSize == 0 || count == 0)
        return false;
    const u64 total = u64(elementSize) * count;
    // Room for data that does not shrink: 1,000,000 bytes get 1,001,032. Computed in 64 bits, and
    // a result beyond 32 leaves `work` null, which then counts as a failed compression.
    const u64 room = total + total / 1000 + 32;
    u8* work = room <= 0xFFFFFFFFu ? static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(room), MemoryCategory::None))
                                   : nullptr;
    u32 produced = static_cast<u32>(room);
    const bool compressed =
        work != nullptr &&
        Compression::CompressZlib(static_cast<const u8*>(source), static_cast<u32>(total), work, &produced);
    // After a failure this may still hold the room instead of a count. As 0 it writes an empty
    // block, so the values after it stay readable; ReadCompressed answers such a block with false.
    if (!compressed)
        produced = 0;

    u8 bytes[4];
    StoreLittleEndian(bytes, produced, 4);
    bool written = WriteBytes(bytes, 4);
    if (produced > 0)
        written &= WriteBytes(work, produced);
    if (compressedSize != nullptr)
        *compressedSize = produced;
    if (compressedCopy != nullptr) {
        *compressedCopy = nullptr;
        // The copy passes to the caller. It stays null if nothing was produced or its allocation
        // failed, and the latter does not change the result.
        if (produced > 0) {
            *compressedCopy = static_cast<u8*>(StorageBlock::Allocate(produced, 1, MemoryCategory::None, __FILE__, __LINE__));
            if (*compressedCopy != nullptr)
                std::memcpy(*compressedCopy, work, produced);
        }
    }
    if (work != nullptr)
        Memory::Free(work, static_cast<u32>(room));
    return compressed && written;
}

bool File::ReadCompressed(void* destination, u32 elementSize, u32 count, u32* compressedSize, u8** compressedCopy)
{
    // Cleared before the first early return, so the caller can test the pointer whatever happens.
    if (compressedCopy != nullptr)
        *compressedCopy = nullptr;
    if (destination == nullptr || elementSize == 0 || count == 0)
        return false;
    u8 bytes[4];
    if (!ReadBytes(bytes, 4))
        return false;
    const u32 stored = LoadLittleEndian(bytes, 4);
    if (compressedSize != nullptr)
        *compressedSize = stored;

    const bool complete = stored <= GetBytesLeftInSection();
    if (!complete)
        Log::WarningF(LogCategory::LoadSave, "Compressed block of %u bytes passes the end of file '%s'", stored,
                      path.GetBuffer());
    // Taken before the block is inflated, so the caller gets the stored bytes even when they do
    // not decode.
    if (compressedCopy != nullptr && complete && stored > 0) {
        *compressedCopy = static_cast<u8*>(StorageBlock::Allocate(stored, 1, MemoryCategory::None, __FILE__, __LINE__));
        if (*compressedCopy != nullptr)
            std::memcpy(*compressedCopy, data + cursor, stored);
    }

    const u64 total = u64(elementSize) * count;
    // The destination must hold elementSize times count bytes, since this is the room the decoder
    // is told it has.
    u32 room = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(total);
    const bool inflated = complete && stored > 0 &&
                          Compression::DecompressZlib(data + cursor, stored, static_cast<u8*>(destination), &room);
    // The block is passed whether or not it inflated, so the next value can still be read. The
    // 64-bit sum keeps a huge stored size from wrapping the cursor backwards.
    const u64 end = u64(cursor) + stored;
    cursor = end < length ? static_cast<u32>(end) : length;
    return inflated;
}

// ---------------------------------------------------------------------------------------------
// Sections

bool File::BeginWriteSection()
{
    Section section;
    // The start is that of the size field, not of the content. EndWriteSection returns here to put
    // the real size over the four zero bytes.
    section.start = cursor;
    if (sections.Add(section) == kInvalidIndex)
        return false;
    u8 placeholder[4] = {};
    return WriteBytes(placeholder, 4);
}

bool File::EndWriteSection()
{
    if (sections.IsEmpty())
        return false;
    const Section section = sections[sections.GetCount() - 1];
    sections.RemoveAt(sections.GetCount() - 1);
    // A section started at 100 with the cursor at 150 holds 46 bytes, as the size field is not
    // counted. If the cursor was moved back into the field or before it, the size is 0.
    const u32 sectionSize = cursor >= section.start + 4 ? cursor - section.start - 4 : 0;
    cursor = section.start;
    u8 bytes[4];
    StoreLittleEndian(bytes, sectionSize, 4);
    const bool written = WriteBytes(bytes, 4);
    // Returns to where writing stopped, in the example 100 + 4 + 46 = 150, so the next value
    // follows the section.
    const u64 end = u64(section.start) + 4 + sectionSize;
    cursor = end < length ? static_cast<u32>(end) : length;
    return written;
}

bool File::BeginReadSection()
{
    Section section;
    section.start = cursor;
    u8 bytes[4];
    // The new section is not in the list yet, so this read is still bounded by the outer one.
    bool complete = ReadBytes(bytes, 4);
    section.size = LoadLittleEndian(bytes, 4);

    // A section ends inside the data and inside the section that holds it.
    u32 available = BytesLeft();
    if (!sections.IsEmpty()) {
        const Section& outer = sections[sections.GetCount() - 1];
        // An outer section at 0 of size 50 ends at 54. With the cursor at 44, an inner one has 10
        // bytes available, and a claim of 20 is cut to 10.
        const u64 outerEnd = u64(outer.start) + 4 + outer.size;
        const u32 outerLeft = outerEnd > cursor ? static_cast<u32>(outerEnd - cursor) : 0;
        available = outerLeft < available ? outerLeft : available;
    }
    if (section.size > available) {
        Log::WarningF(LogCategory::LoadSave, "Section of %u bytes passes the end of its data in file '%s'",
                      section.size, path.GetBuffer());
        // The shortened section is still entered although the result is false, so EndReadSection
        // has its entry to take off.
        section.size = available;
        complete = false;
    }
    if (sections.Add(section) == kInvalidIndex)
        return false;
    return complete;
}

bool File::EndReadSection()
{
    if (sections.IsEmpty())
        return false;
    const Section section = sections[sections.GetCount() - 1];
    sections.RemoveAt(sections.GetCount() - 1);
    // Jumps to the section's end however much was read: start 100 and size 46 lead to 150. A
    // reader may thus leave out values at the end of a section that it does not know.
    const u64 end = u64(section.start) + 4 + section.size;
    cursor = end < 0xFFFFFFFFu ? static_cast<u32>(end) : 0xFFFFFFFFu;
    return true;
}

u32 File::GetBytesLeftInSection() const
{
    u32 left = BytesLeft();
    // Looking at the innermost section is enough, because BeginReadSection has already cut it to
    // fit the one around it.
    if (!sections.IsEmpty()) {
        const Section& section = sections[sections.GetCount() - 1];
        const u64 end = u64(section.start) + 4 + section.size;
        const u32 inSection = end > cursor ? static_cast<u32>(end - cursor) : 0;
        left = inSection < left ? inSection : left;
    }
    return left;
}

u32 File::GetCurrentSectionSize() const
{
    // For a section being read this is the size after any cut, without its four-byte field; 0
    // outside a section.
    return sections.IsEmpty() ? 0 : sections[sections.GetCount() - 1].size;
}

} // namespace Corvane::EngineCore
