#include "ClientCore/Cache/CacheEntry.h"

#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/System/System.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Corvane::ClientCore {

using EngineCore::Buffer;
using EngineCore::FileManager;
using EngineCore::kInvalidIndex;
using EngineCore::Kernel;
using EngineCore::Log;
using EngineCore::PakFile;
using EngineCore::String;
using EngineCore::System;
using EngineCore::u16;
using EngineCore::u32;
using EngineCore::u8;

namespace {

constexpr u32 kLogPacks = 102;
constexpr u32 kHeaderReadSize = 255;

bool EndsWithVolumeNumber(const String& key)
{
    u32 n = key.GetCharacterCount();
    const char* text = key.GetBuffer();
    return n >= 4 && text[n - 4] == '.' && text[n - 3] == 's' && text[n - 2] >= '0' && text[n - 2] <= '9' &&
           text[n - 1] >= '0' && text[n - 1] <= '9';
}

// A validator is kept only when the entry's header on disk can hold it (BuildHeader drops a
// longer one): a server could otherwise make every entry hold tens of kilobytes of Last-Modified
// and ETag that no budget sees and no later check could use. A value past that is compared
// as before (it cannot match one kept) and then forgotten, as if the server had sent none.
void KeepValidator(String& kept, const String& value, u32 most)
{
    if (value.GetCharacterCount() <= most)
        kept = value;
    else
        kept.Empty();
}

bool ReadText(const Buffer& header, u32 limit, u32& at, String& out)
{
    if (at >= limit)
        return false;
    u32 length = header.GetData()[at];
    if (length >= limit - at)
        return false;
    out.Empty();
    out.AppendBytes(length, reinterpret_cast<const char*>(header.GetData()) + at + 1);
    at += 1 + length;
    return true;
}

void AppendText(Buffer& out, const String& text, u32 length)
{
    u8 byte = static_cast<u8>(length);
    out.AddData(1, &byte);
    out.AddData(length, text.GetBuffer());
}

bool FileContentSize(const String& path, u32 headerLength, u32& size)
{
    u32 fileSize = 0;
    if (!System::GetFileSize(path, fileSize) || fileSize < headerLength)
        return false;
    size = fileSize - headerLength;
    return true;
}

bool WriteNow(const String& path, const char* mode, const Buffer& data)
{
    std::FILE* file = std::fopen(path.GetBuffer(), mode);
    if (file == nullptr)
        return false;
    bool written = data.GetLength() == 0 || std::fwrite(data.GetData(), 1, data.GetLength(), file) == data.GetLength();
    return std::fclose(file) == 0 && written;
}

} // namespace

CacheEntry::~CacheEntry()
{
    if (writeEntry != nullptr) {
        FileManager* files = Files();
        bool idle = writeEntry->Has(FileManager::FileEntry::kReady) || writeEntry->Has(FileManager::FileEntry::kCancelled);
        // A chunk still on its way to disk is handed to the file manager, which destroys
        // entries it owns once written: the bytes still land and nothing points at freed memory.
        if (!idle && files != nullptr)
            writeEntry->Clear(FileManager::FileEntry::kKept);
        else
            EngineCore::Memory::Free(writeEntry, true);
        writeEntry = nullptr;
    }
    // A mark still held names a file left unfinished: unlocked, the next start removes both.
    const int mark = partMark.exchange(-1);
    if (mark != -1)
        ::close(mark);
    DeleteBuffers(false);
}

bool CacheEntry::IsIntegrityCheckAsked()
{
    Kernel* kernel = Kernel::GetInstance();
    EngineCore::GameFactory* games = kernel != nullptr ? kernel->GetGameFactory() : nullptr;
    EngineCore::Game* game = games != nullptr ? games->GetGameAt(0) : nullptr;
    return game != nullptr && game->GetOption(EngineCore::Game::kOptionCheckCachedPackFilesIntegrity) != 0;
}

FileManager* CacheEntry::Files()
{
    Kernel* kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetFileManager() : nullptr;
}

CacheEntry::Kind CacheEntry::KindOfKey(const String& key)
{
    if (key.EndsWith(".zpq"))
        return kPack;
    if (EndsWithVolumeNumber(key))
        return kExtraPack;
    if (key.StartsWith(kTemporaryPrefix))
        return kTemporary;
    return kFile;
}

void CacheEntry::SetProgress(EngineCore::u64 receivedCount, EngineCore::u64 totalCount, bool finished)
{
    received = receivedCount;
    total = totalCount;
    if (finished)
        Set(kTransferFinished);
    else
        Clear(kTransferFinished);
}

void CacheEntry::SetSendProgress(EngineCore::u64 sentCount, bool completeUpload)
{
    sent = sentCount;
    if (completeUpload)
        Set(kSendComplete);
    else
        Clear(kSendComplete);
}

float CacheEntry::GetStatus(bool prepare)
{
    if (Has(kRemoved))
        return -1.0f;
    if (Has(kComplete) && !FlushToFile()) {
        if (kind == kFile || kind == kPack || kind == kExtraPack)
            ReleaseWriteStorage();
        if (received == kFailed)
            return -2.0f;
        if (prepare && !Has(kReady)) {
            if (Prepare())
                Set(kReady);
            else
                Clear(kReady);
        }
        if ((kind == kFile || kind == kTemporary || kind == kStream) && received == 0)
            Set(kReady);
        return !prepare || Has(kReady) ? 1.0f : 0.99f;
    }
    EngineCore::u64 got = received;
    if (got == kUnknown || got == kFailed)
        return got == kFailed ? -2.0f : -1.0f;
    if (total == 0)
        return 0.0f;
    float fraction = static_cast<float>(got) / static_cast<float>(total);
    return fraction < 0.99f ? fraction : 0.99f;
}

float CacheEntry::GetSendStatus() const
{
    if (Has(kSendComplete))
        return 1.0f;
    EngineCore::u64 count = sent;
    if (count == kFailed)
        return -2.0f;
    if (count == kUnknown)
        return -1.0f;
    if (sendTotal == 0)
        return 0.0f;
    float fraction = static_cast<float>(count) / static_cast<float>(sendTotal);
    return fraction < 0.99f ? fraction : 0.99f;
}

bool CacheEntry::FlushToFile()
{
    FileManager* files = Files();
    if (Has(kWriting) && (files == nullptr || !files->IsFileWriting(path)))
        Clear(kWriting);
    if (buffers.IsEmpty() || buffers[0] == nullptr || kind == kTemporary || kind == kStream)
        return Has(kWriting);
    mutex.Lock();
    while (!buffers.IsEmpty() && buffers[0]->GetLength() == 0) {
        delete buffers[0];
        buffers.RemoveAt(0);
    }
    bool empty = buffers.IsEmpty();
    mutex.Unlock();
    if (Has(kWriting))
        return true;
    if (empty)
        return false;
    // Bytes whose header could not be queued yet wait for it: they never reach the file first.
    if (Has(kHeaderPending))
        WriteHeader(headerStamp, true);
    else
        WriteThrough();
    return true;
}

bool CacheEntry::FinishFileNow()
{
    FileManager* files = Files();
    bool written = files == nullptr || files->FinishWritesNow(path);
    // The header goes first: bytes appended without it would be read as the header.
    if (written && Has(kHeaderPending) && GetPendingLength() > 0)
        written = WriteHeader(headerStamp, true, true);
    if (written) {
        mutex.Lock();
        for (Buffer* buffer : buffers) {
            if (buffer->GetLength() == 0)
                continue;
            if (!WriteNow(path, "ab", *buffer)) {
                written = false;
                break;
            }
            buffer->SetDataSize(0);
        }
        mutex.Unlock();
    }
    Clear(kWriting);
    if (!written) {
        Log::WarningF(kLogPacks, "%s: the downloaded file could not be written", key.GetBuffer());
        received = kFailed;
        return false;
    }
    if (kind == kFile) {
        if (files != nullptr) {
            files->CancelOpenFile(path);
            files->CloseFile(path);
        }
        Clear(kOpenRequested);
        Set(kReady);
    }
    return true;
}

void CacheEntry::CancelWrites()
{
    FileManager* files = Files();
    if (files == nullptr || path.IsEmpty())
        return;
    while (files->CancelWriteFile(path)) {
    }
    Clear(kWriting);
}

void CacheEntry::BeginPart()
{
    Set(kPartOnDisk);
    if (partMark.load() != -1 || path.IsEmpty())
        return;
    const String markPath = String(path).Append(kPartSuffix);
    const int mark = ::open(markPath.GetBuffer(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (mark == -1)
        return;
    // Another living player downloads the same file into the same folder: its mark stays its own.
    if (::flock(mark, LOCK_EX | LOCK_NB) != 0) {
        ::close(mark);
        return;
    }
    int expected = -1;
    if (!partMark.compare_exchange_strong(expected, mark))
        ::close(mark);
}

void CacheEntry::EndPart()
{
    Clear(kPartOnDisk);
    const int mark = partMark.exchange(-1);
    if (mark == -1)
        return;
    ::unlink(String(path).Append(kPartSuffix).GetBuffer());
    ::close(mark);
}

u32 CacheEntry::SweepLeftParts(const String& folder)
{
    EngineCore::Array<String> names;
    if (folder.IsEmpty() || !System::FindFiles(String(folder).Append("*").Append(kPartSuffix), names))
        return 0;
    const u32 suffix = static_cast<u32>(std::strlen(kPartSuffix));
    u32 removed = 0;
    for (const String& name : names) {
        const String markPath = name.StartsWith(folder) ? name : String(folder).Append(name);
        if (markPath.GetCharacterCount() <= folder.GetCharacterCount() + suffix)
            continue;
        const int mark = ::open(markPath.GetBuffer(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (mark == -1)
            continue;
        // Locked: the player writing that download is alive.
        if (::flock(mark, LOCK_EX | LOCK_NB) == 0) {
            String file;
            file.AppendBytes(markPath.GetCharacterCount() - suffix, markPath.GetBuffer());
            // The file goes first: a sweep cut short leaves the mark for the next one.
            if (System::FileExists(file) && System::RemoveFile(file))
                ++removed;
            ::unlink(markPath.GetBuffer());
        }
        ::close(mark);
    }
    return removed;
}

void CacheEntry::DeleteBuffers(bool keepFirst)
{
    mutex.Lock();
    if (!keepFirst)
        writtenShare.Give();
    // Kept bytes all go: the first buffer, when kept, is emptied below.
    keptShare.Give();
    while (buffers.GetCount() > (keepFirst ? 1u : 0u)) {
        delete buffers[buffers.GetCount() - 1];
        buffers.RemoveAt(buffers.GetCount() - 1);
    }
    while (!spares.IsEmpty()) {
        delete spares[spares.GetCount() - 1];
        spares.RemoveAt(spares.GetCount() - 1);
    }
    if (keepFirst && !buffers.IsEmpty())
        buffers[0]->SetDataSize(0);
    mutex.Unlock();
}

bool CacheEntry::AppendReceived(const void* data, u32 length, u32 limit)
{
    mutex.Lock();
    Buffer* last = buffers.IsEmpty() ? nullptr : buffers[buffers.GetCount() - 1];
    // The last buffer takes the bytes while it stays within the limit; an emptied one always does.
    bool fits = last != nullptr && (last->GetLength() == 0 || last->GetLength() + length <= limit);
    if (!fits) {
        if (!spares.IsEmpty()) {
            last = spares[spares.GetCount() - 1];
            spares.RemoveAt(spares.GetCount() - 1);
        } else {
            last = new Buffer();
        }
        buffers.Add(last);
    }
    // Storage grows by doubling up to the limit, so a buffer is copied a few times at most; it
    // is kept and reused afterwards, so a download does not map fresh memory for every chunk.
    u32 needed = last->GetLength() + length;
    if (last->GetCapacity() < needed) {
        u32 grown = last->GetCapacity() * 2 > kChunkSize ? last->GetCapacity() * 2 : kChunkSize;
        if (grown > limit)
            grown = limit;
        if (!last->Reallocate(grown > needed ? grown : needed)) {
            mutex.Unlock();
            return false;
        }
    }
    bool added = last->AddData(length, data);
    // A drained first buffer gives way to the one that now holds bytes.
    if (buffers.GetCount() > 1 && buffers[0]->GetLength() == 0 && buffers[0] != last) {
        KeepSpare(buffers[0]);
        buffers.RemoveAt(0);
    }
    mutex.Unlock();
    return added;
}

bool CacheEntry::TakeKept(u32 length)
{
    mutex.Lock();
    const bool taken = keptShare.Take(length, "Downloaded bytes kept in memory");
    mutex.Unlock();
    return taken;
}

void CacheEntry::KeepSpare(Buffer* drained)
{
    drained->SetDataSize(0);
    if (spares.GetCount() < kSpareCount)
        spares.Add(drained);
    else
        delete drained;
}

u32 CacheEntry::GetPendingLength()
{
    mutex.Lock();
    u32 length = 0;
    for (Buffer* buffer : buffers)
        length += buffer->GetLength();
    mutex.Unlock();
    return length;
}

bool CacheEntry::IsWriteBacklogged()
{
    bool writing = writeEntry != nullptr && !writeEntry->Has(FileManager::FileEntry::kReady) &&
                   !writeEntry->Has(FileManager::FileEntry::kCancelled);
    return writing && GetPendingLength() >= kBatchSize;
}

void CacheEntry::ReleaseWriteStorage()
{
    bool idle = writeEntry == nullptr || writeEntry->Has(FileManager::FileEntry::kReady) ||
                writeEntry->Has(FileManager::FileEntry::kCancelled);
    if (!idle)
        return;
    if (writeEntry != nullptr)
        writeEntry->data.Reallocate(0);
    mutex.Lock();
    bool drained = !buffers.IsEmpty() || !spares.IsEmpty();
    for (Buffer* buffer : buffers)
        drained &= buffer->GetLength() == 0;
    mutex.Unlock();
    if (drained)
        DeleteBuffers(false);
}

bool CacheEntry::WriteThrough()
{
    FileManager* files = Files();
    if (files == nullptr)
        return WriteThroughNow();
    if (writeEntry == nullptr) {
        writeEntry = CORVANE_NEW(FileManager::FileEntry, EngineCore::MemoryCategory::Cache);
        if (writeEntry == nullptr)
            return false;
        writeEntry->Set(FileManager::FileEntry::kReady | FileManager::FileEntry::kKept);
    }
    // A write the file manager cancelled is no longer in its hands either.
    if (!writeEntry->Has(FileManager::FileEntry::kReady) && !writeEntry->Has(FileManager::FileEntry::kCancelled))
        return false;
    mutex.Lock();
    while (buffers.GetCount() > 1 && buffers[0]->GetLength() == 0) {
        KeepSpare(buffers[0]);
        buffers.RemoveAt(0);
    }
    if (buffers.IsEmpty() || buffers[0]->GetLength() == 0) {
        mutex.Unlock();
        return false;
    }
    writeEntry->path = path;
    // Every chunk after the header is appended, whatever the received count says.
    writeEntry->value = 1;
    // The bytes change hands, not places: the first buffer (at most kBatchSize, the bytes that
    // piled up while the previous chunk was written) becomes the write's data, and the storage
    // the previous write emptied takes its place for new bytes. Nothing is copied and, once the
    // first buffers have grown, no fresh memory is touched.
    writeEntry->data.SetDataSize(0);
    writeEntry->data.Swap(*buffers[0]);
    if (buffers.GetCount() > 1) {
        KeepSpare(buffers[0]);
        buffers.RemoveAt(0);
    }
    mutex.Unlock();
    writeEntry->Clear(FileManager::FileEntry::kCancelled | FileManager::FileEntry::kFailed);
    if (!files->WriteFileEntry(writeEntry)) {
        // Back in front of whatever arrived since: nothing is lost or reordered.
        mutex.Lock();
        Buffer* back = new Buffer();
        back->Swap(writeEntry->data);
        buffers.InsertAt(0, back);
        mutex.Unlock();
        writeEntry->Set(FileManager::FileEntry::kReady);
        return false;
    }
    Set(kWriting);
    return true;
}

// Without a file manager (a cache used on its own) the chunk is written on this thread.
bool CacheEntry::WriteThroughNow()
{
    mutex.Lock();
    bool written = buffers.IsEmpty() || WriteNow(path, "ab", *buffers[0]);
    if (!buffers.IsEmpty() && written)
        buffers[0]->SetDataSize(0);
    mutex.Unlock();
    return written;
}

void CacheEntry::BuildHeader(u32 stamp, Buffer& out) const
{
    // The key is never read back: it is cut so that the header stays within what readers
    // accept. Validators too long to fit are dropped, leaving the length to validate.
    u32 m = lastModified.GetCharacterCount();
    u32 e = entityTag.GetCharacterCount();
    u32 c = contentLength.GetCharacterCount();
    if (c > 20)
        c = 0;
    if (15 + m + e + c > kMaxHeaderLength)
        m = e = 0;
    u32 k = key.GetCharacterCount();
    if (15 + k + m + e + c > kMaxHeaderLength)
        k = kMaxHeaderLength - 15 - m - e - c;
    u16 length = static_cast<u16>(15 + k + m + e + c);
    out.SetDataSize(0);
    out.AddData(4, "KWC2");
    u8 word[4] = {static_cast<u8>(stamp), static_cast<u8>(stamp >> 8), static_cast<u8>(stamp >> 16),
                  static_cast<u8>(stamp >> 24)};
    out.AddData(4, word);
    u8 size[2] = {static_cast<u8>(length), static_cast<u8>(length >> 8)};
    out.AddData(2, size);
    AppendText(out, key, k);
    AppendText(out, lastModified, m);
    AppendText(out, entityTag, e);
    AppendText(out, contentLength, c);
    out.AddData(1, "\n");
}

bool CacheEntry::WriteHeader(u32 stamp, bool commit, bool now)
{
    if (Has(kNoHeader) || kind == kTemporary)
        return true;
    Buffer header;
    BuildHeader(stamp, header);
    u16 oldLength = headerLength;
    headerLength = static_cast<u16>(header.GetLength());
    headerStamp = stamp;
    if (!commit)
        return false;
    FileManager* files = Files();
    if (files == nullptr || now)
        return WriteHeaderNow(header, oldLength);
    if (!files->WriteFile(path))
        return false;
    // The request must be the fresh one that starts the file. When the newest write of the
    // path is a chunk of ours, or is already being written, the header waits: taking that
    // request would drop its bytes, and skipping it would lose the header.
    FileManager::FileEntry* request = files->FindWriteRequest(path);
    if (request == nullptr || request == writeEntry || request->Has(FileManager::FileEntry::kKept))
        return false;
    request->Clear(FileManager::FileEntry::kDataReady);
    request->value = 0;
    mutex.Lock();
    bool hasBytes = !buffers.IsEmpty() && buffers[0]->GetLength() > 0;
    if (hasBytes) {
        request->data.Swap(*buffers[0]);
        buffers[0]->SetDataSize(0);
    } else {
        request->data.SetDataSize(0);
        request->data.LoadFromFile(path.GetBuffer(), oldLength, 0);
    }
    mutex.Unlock();
    request->data.InsertDataAt(header.GetLength(), header.GetData(), 0);
    request->Set(FileManager::FileEntry::kDataReady);
    Clear(kHeaderPending);
    Set(kWriting);
    return true;
}

bool CacheEntry::WriteHeaderNow(const Buffer& header, u16 oldLength)
{
    Buffer content;
    mutex.Lock();
    bool hasBytes = !buffers.IsEmpty() && buffers[0]->GetLength() > 0;
    if (hasBytes)
        content.Swap(*buffers[0]);
    mutex.Unlock();
    if (!hasBytes)
        content.LoadFromFile(path.GetBuffer(), oldLength, 0);
    content.InsertDataAt(header.GetLength(), header.GetData(), 0);
    if (!WriteNow(path, "wb", content))
        return false;
    Clear(kHeaderPending);
    return true;
}

bool CacheEntry::ReadHeader()
{
    if (Has(kNoHeader) || kind == kTemporary)
        return true;
    Log::MessageF(0, "Load cache header from file : %s", path.GetBuffer());
    Buffer header;
    if (!header.LoadFromFile(path.GetBuffer(), 0, kHeaderReadSize) || header.GetLength() < 15)
        return false;
    const u8* bytes = header.GetData();
    if (std::memcmp(bytes, "KWC2", 4) != 0)
        return false;
    u32 length = bytes[8] | (bytes[9] << 8);
    headerLength = static_cast<u16>(length);
    if (length > kMaxHeaderLength || length < 15 || length > header.GetLength() || bytes[length - 1] != 0x0A)
        return false;
    u32 at = 10;
    String ignoredKey;
    u32 limit = length - 1;
    if (!ReadText(header, limit, at, ignoredKey) || !ReadText(header, limit, at, lastModified) ||
        !ReadText(header, limit, at, entityTag))
        return false;
    if (at >= limit)
        return false;
    if (bytes[at] == 0)
        return true;
    if (!ReadText(header, limit, at, contentLength))
        return false;
    u32 size = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(contentLength.GetBuffer(), &end, 10);
    if (!FileContentSize(path, length, size) || value != size)
        return false;
    dayStamp = (bytes[4] | (bytes[5] << 8));
    return true;
}

bool CacheEntry::IsWrittenFile()
{
    if (Has(kNoHeader) || kind == kTemporary)
        return true;
    Buffer start;
    if (!start.LoadFromFile(path.GetBuffer(), 0, 4) || start.GetLength() < 4 ||
        std::memcmp(start.GetData(), "SEC2", 4) != 0)
        return false;
    headerLength = 4;
    return true;
}

void CacheEntry::KeepResponseHeader(const String& header)
{
    if (keyShare.GetBytes() != 0 && !headerShare.Resize(EngineCore::u64(header.GetLength()) + 1, "Cache reply header")) {
        responseHeader = String();
        headerShare.Give();
        return;
    }
    responseHeader = header;
}

bool CacheEntry::CheckCacheHeader(const String& header)
{
    if (Has(kNoHeader) || kind == kTemporary)
        return true;
    Set(kHeaderChecked);
    bool passed = true;
    if (!header.IsEmpty()) {
        bool partial = header.FindFirst("Partial Content") != kInvalidIndex;
        KeepResponseHeader(header);
        String value;
        if (MessageParser_HTTP::FindHeaderValue(header, "Last-Modified", 0, value) != kInvalidIndex) {
            if (!(value == lastModified)) {
                Log::MessageF(0, "CheckCacheHeader failed due to LastModified field : %.*s - %.*s",
                              int(kMaxLoggedValue), lastModified.GetBuffer(), int(kMaxLoggedValue), value.GetBuffer());
                passed = false;
            }
            KeepValidator(lastModified, value, kMaxValidatorLength);
        }
        if (MessageParser_HTTP::FindHeaderValue(header, "ETag", 0, value) != kInvalidIndex) {
            if (passed && !entityTag.IsEmpty() && !(value == entityTag)) {
                Log::MessageF(0, "CheckCacheHeader failed due to ETag field : %.*s - %.*s", int(kMaxLoggedValue),
                              entityTag.GetBuffer(), int(kMaxLoggedValue), value.GetBuffer());
                passed = false;
            }
            KeepValidator(entityTag, value, kMaxValidatorLength);
        }
        if (!partial) {
            if (MessageParser_HTTP::FindHeaderValue(header, "Content-Length", 0, value) == kInvalidIndex) {
                passed = false;
            } else {
                if (!(value == contentLength))
                    passed = false;
                KeepValidator(contentLength, value, kMaxContentLengthText);
                u32 size = 0;
                if (passed && !FileContentSize(path, headerLength, size)) {
                    passed = false;
                } else if (passed && std::strtoul(value.GetBuffer(), nullptr, 10) != size) {
                    Log::MessageF(0, "CheckCacheHeader failed due to ContentLength field : %i - %i",
                                  static_cast<int>(std::strtoul(value.GetBuffer(), nullptr, 10)),
                                  static_cast<int>(size));
                    passed = false;
                }
            }
        }
    }
    return passed && (!lastModified.IsEmpty() || !entityTag.IsEmpty() || !contentLength.IsEmpty());
}

bool CacheEntry::Prepare()
{
    if (!Has(kComplete) || FlushToFile())
        return false;
    if (kind == kTemporary || kind == kStream)
        return true;
    FileManager* files = Files();
    if (kind == kFile) {
        // The file is read ahead into the file manager; it is ready once that read is over.
        if (files == nullptr)
            return true;
        if (!Has(kOpenRequested)) {
            if (!files->OpenFile(path))
                return true;
            Set(kOpenRequested);
        }
        return !files->IsFileOpening(path);
    }
    if (pack != nullptr)
        return true;
    if (!mountPacks)
        return true;
    if (files != nullptr && files->CountNamedPakFiles() >= kMaxMountedPacks) {
        received = kFailed;
        char line[160 + kMaxLoggedValue];
        std::snprintf(line, sizeof line, "Packfile : %.*s not mounted: %u packs are mounted already",
                      static_cast<int>(kMaxLoggedValue), key.GetBuffer(), kMaxMountedPacks);
        EngineCore::LogBudget::GameWarning(kLogPacks, line);
        return false;
    }
    // With the game's integrity option the pack is checked on the file manager's thread
    // first; the next status query tries again.
    if (files != nullptr && IsIntegrityCheckAsked() && !files->IsPakFileReady(path) && !files->IsFileNotFound(path)) {
        if (!files->IsPakFileLoading(path))
            files->LoadPakFile(path, headerLength);
        return false;
    }
    bool refused = files != nullptr && files->IsFileNotFound(path);
    PakFile* opened = CORVANE_NEW(PakFile, EngineCore::MemoryCategory::Cache);
    String gameName;
    if (refused || opened == nullptr || !opened->Open(path, headerLength, &gameName, "gam", nullptr)) {
        received = kFailed;
        Log::MessageF(kLogPacks, "Packfile : %s failed to load from cache", key.GetBuffer());
        if (opened != nullptr)
            EngineCore::Memory::Free(opened, true);
        return false;
    }
    if (kind == kPack && !gameName.IsEmpty()) {
        received = kFailed;
        Log::MessageF(kLogPacks, "Packfile failed : %s contains a Game.", key.GetBuffer());
        EngineCore::Memory::Free(opened, true);
        return false;
    }
    Log::MessageF(kLogPacks, "Packfile : %s loaded from cache", key.GetBuffer());
    String mount;
    mount.AppendBytes(key.GetCharacterCount() > 4 ? key.GetCharacterCount() - 4 : 0, key.GetBuffer());
    opened->SetMountName(mount);
    opened->SetMounted(true);
    if (files != nullptr)
        files->AddPakFile(opened);
    pack = opened;
    return true;
}

} // namespace Corvane::ClientCore
