#include "EngineCore/Kernel/MessageManager.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/Kernel/MessageTargets.h"
#include "EngineCore/LowLevel/Core/Growth.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kQueueReserve = 8192;
constexpr u32 kScratchReserve = 128;
// f32 delay and u16 size in front of a delayed message's kind.
constexpr u32 kDelayedPrefix = 4;
constexpr u32 kSizeFieldBytes = 2;
constexpr u32 kNoValueSize = 0xFFFFFFFFu;

// Bounded little-endian reads over [position, end): a read that would pass the end fails.
struct ByteReader {
    const u8* data;
    u32 position;
    u32 end;

    bool Has(u32 n) const { return position <= end && n <= end - position; }
    bool Skip(u32 n)
    {
        if (!Has(n))
            return false;
        position += n;
        return true;
    }
    bool Bytes(void* out, u32 n)
    {
        if (!Has(n))
            return false;
        std::memcpy(out, data + position, n);
        position += n;
        return true;
    }
    bool U8(u8& value) { return Bytes(&value, 1); }
    bool U16(u16& value)
    {
        u8 b[2];
        if (!Bytes(b, 2))
            return false;
        value = static_cast<u16>(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(u32& value)
    {
        u8 b[4];
        if (!Bytes(b, 4))
            return false;
        value = u32(b[0]) | (u32(b[1]) << 8) | (u32(b[2]) << 16) | (u32(b[3]) << 24);
        return true;
    }
    bool F32(f32& value)
    {
        u32 bits;
        if (!U32(bits))
            return false;
        std::memcpy(&value, &bits, sizeof(value));
        return true;
    }
};

void StoreU16(u8* at, u16 value)
{
    at[0] = static_cast<u8>(value);
    at[1] = static_cast<u8>(value >> 8);
}

void StoreU32(u8* at, u32 value)
{
    for (u32 i = 0; i < 4; ++i)
        at[i] = static_cast<u8>(value >> (8 * i));
}

u32 MessageLoadU32(const u8* at) { return u32(at[0]) | (u32(at[1]) << 8) | (u32(at[2]) << 16) | (u32(at[3]) << 24); }

void StoreF32(u8* at, f32 value)
{
    u32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    StoreU32(at, bits);
}

bool Append(Buffer& buffer, u32 size, const void* bytes)
{
    return buffer.AddData(size, bytes);
}

void EmptyBuffer(Buffer& buffer)
{
    buffer.SetDataSize(0);
}

// Value bytes after a tag; kNoValueSize for strings (variable) and unknown tags.
u32 FixedValueSize(u8 tag)
{
    switch (tag) {
    case MessageManager::kTagNil:
        return 0;
    case MessageManager::kTagBoolean:
    case MessageManager::kTagInt8:
    case MessageManager::kTagUInt8:
        return 1;
    case MessageManager::kTagInt16:
    case MessageManager::kTagUInt16:
        return 2;
    case MessageManager::kTagInt32:
    case MessageManager::kTagUInt32:
    case MessageManager::kTagFloat:
        return 4;
    case MessageManager::kTagObject:
        return 8;
    default:
        return kNoValueSize;
    }
}

bool IsKnownTag(u8 tag)
{
    return tag <= MessageManager::kTagObject;
}

// Skips one tagged argument; false when it is unknown or runs past the end.
bool SkipArgument(ByteReader& reader)
{
    u8 tag;
    if (!reader.U8(tag) || !IsKnownTag(tag))
        return false;
    if (tag != MessageManager::kTagString)
        return reader.Skip(FixedValueSize(tag));
    u32 length;
    return reader.U32(length) && reader.Skip(length);
}

// Kinds whose first argument names a handler, a state or a variable.
bool HasNameArgument(u8 kind)
{
    switch (kind) {
    case MessageManager::kObjectEvent:
    case MessageManager::kObjectStateChange:
    case MessageManager::kObjectVariable:
    case MessageManager::kUserEvent:
    case MessageManager::kUserStateChange:
    case MessageManager::kUserVariable:
    case MessageManager::kSceneEvent:
        return true;
    default:
        return false;
    }
}

// Events and variable assignments carry values after their name, among them objects; a scene
// event carries its handler's arguments to every user of the scene.
bool CarriesObjectArguments(u8 kind)
{
    return kind == MessageManager::kObjectEvent || kind == MessageManager::kObjectVariable ||
           kind == MessageManager::kUserEvent || kind == MessageManager::kUserVariable ||
           kind == MessageManager::kSceneEvent;
}

bool IsUserKind(u8 kind)
{
    return !MessageManager::IsObjectKind(kind) && (kind & 0x10) != 0;
}

// Where the parts of one serialised message are, checked against the bytes it has.
struct MessageLayout {
    u32 start = 0;
    u32 end = 0;
    u8 kind = 0;
    u32 targetPosition = 0;
    u32 ids[2] = {};
    u32 namePosition = 0;
    u32 nameLength = 0;
    u8 argumentCount = 0;
    u32 argumentsPosition = 0;
};

// Reads the size field at start and the header inside the message. False when the message
// does not fit the length (end is then 0) or its header does not fit the message.
bool ReadLayout(const u8* data, u32 length, u32 start, MessageLayout& layout)
{
    layout = MessageLayout();
    ByteReader reader{data, start, length};
    u16 size;
    if (!reader.U16(size) || !reader.Has(size))
        return false;
    layout.start = start;
    layout.end = reader.position + size;
    reader.end = layout.end;
    if (!reader.U8(layout.kind))
        return false;
    layout.targetPosition = reader.position;
    u32 idCount = MessageManager::GetTargetSize(layout.kind) / 4;
    for (u32 i = 0; i < idCount; ++i)
        if (!reader.U32(layout.ids[i]))
            return false;
    if (!reader.U32(layout.nameLength))
        return false;
    layout.namePosition = reader.position;
    if (!reader.Skip(layout.nameLength) || !reader.U8(layout.argumentCount))
        return false;
    layout.argumentsPosition = reader.position;
    return true;
}

// Characters of a stored model name: up to its NUL, within its stored length.
u32 NameCharacters(const u8* name, u32 storedLength)
{
    const void* nul = std::memchr(name, 0, storedLength);
    return nul != nullptr ? static_cast<u32>(static_cast<const u8*>(nul) - name) : storedLength;
}

const char* CutModelName(const char* modelName)
{
    if (modelName == nullptr)
        return nullptr;
    const char* slash = std::strrchr(modelName, '/');
    return slash != nullptr ? slash + 1 : modelName;
}

} // namespace

MessageManager::MessageManager()
{
    immediate.Reserve(kQueueReserve);
    delayed.Reserve(kQueueReserve);
    pendingArguments.Reserve(kScratchReserve);
    header.Reserve(kScratchReserve);
    argumentSlots.AddEmpty(kMaxDepth * kMaxArguments, true);
}

MessageManager::~MessageManager() = default;

// Arguments ---------------------------------------------------------------------------------

void MessageManager::PushTag(u8 tag, u32 size, const void* value, u32 extraSize, const void* extra)
{
    if (pendingCount == kMaxArguments) {
        Log::Warning(LogCategory::Scripting, "Too many message arguments (max 255)");
        return;
    }
    u32 before = pendingArguments.GetLength();
    if (!pendingArguments.MakeRoom(1 + size + extraSize) || !pendingArguments.AddData(1, &tag) ||
        !pendingArguments.AddData(size, value) || !pendingArguments.AddData(extraSize, extra)) {
        pendingArguments.SetDataSize(before);
        Log::Warning(LogCategory::Scripting, "Not enough memory to push a message argument");
        return;
    }
    ++pendingCount;
}

void MessageManager::PushNil()
{
    PushTag(kTagNil, 0, nullptr);
}

void MessageManager::PushBoolean(bool value)
{
    u8 byte = value ? 1 : 0;
    PushTag(kTagBoolean, 1, &byte);
}

void MessageManager::PushNumber(f32 value)
{
    u8 bytes[4];
    StoreF32(bytes, value);
    PushTag(kTagFloat, 4, bytes);
}

void MessageManager::PushString(const char* text)
{
    size_t characters = text != nullptr ? std::strlen(text) : 0;
    if (characters >= kMaxMessageSize) {
        static const char kLine[] = "Message string argument too long, pushed as nil";
        if (LogBudget::Game().Admit(sizeof kLine - 1))
            Log::Warning(LogCategory::Scripting, kLine);
        PushNil();
        return;
    }
    u32 length = text != nullptr ? static_cast<u32>(characters) + 1 : 0;
    u8 lengthBytes[4];
    StoreU32(lengthBytes, length);
    PushTag(kTagString, 4, lengthBytes, length, text);
}

// The object is carried by its IDs, never by its address: one destroyed before the message
// runs is then not found and arrives as nil, and no address leaves with a message to a peer.
void MessageManager::PushObject(const Object* object)
{
    MessageTargets::ObjectIDs ids;
    if (object != nullptr && targets != nullptr)
        ids = targets->GetObjectIDs(*object);
    if (goneCount != 0 && IsGone(ids.sceneID, ids.objectID))
        ClearGoneReferences(); // the IDs name another object now
    u8 bytes[8];
    StoreU32(bytes, ids.sceneID);
    StoreU32(bytes + 4, ids.objectID);
    PushTag(kTagObject, 8, bytes);
}

void MessageManager::ClearPending()
{
    EmptyBuffer(pendingArguments);
    pendingCount = 0;
}

// Queueing ----------------------------------------------------------------------------------

bool MessageManager::ResolveObject(const Object* object, u8 kind, Target& target)
{
    if (!IsObjectKind(kind)) {
        Log::WarningF(LogCategory::Scripting, "Message kind %d cannot be sent to an object, ignored", int(kind));
        return false;
    }
    if (object != nullptr && targets != nullptr) {
        MessageTargets::ObjectIDs ids = targets->GetObjectIDs(*object);
        target.firstID = ids.sceneID;
        target.secondID = ids.objectID;
        if (goneCount != 0 && IsGone(ids.sceneID, ids.objectID))
            ClearGoneReferences(); // the IDs name another object now
    }
    return true;
}

bool MessageManager::ResolveUser(const GamePlayer* user, u8 kind, Target& target)
{
    if (!IsUserKind(kind)) {
        Log::WarningF(LogCategory::Scripting, "Message kind %d cannot be sent to a user, ignored", int(kind));
        return false;
    }
    if (user != nullptr && targets != nullptr)
        target.firstID = targets->GetUserID(*user);
    return true;
}

bool MessageManager::ResolveScene(const Scene* scene, u8 kind, Target& target)
{
    if (IsObjectKind(kind) || IsUserKind(kind)) {
        Log::WarningF(LogCategory::Scripting, "Message kind %d cannot be sent to a scene, ignored", int(kind));
        return false;
    }
    if (scene != nullptr && targets != nullptr)
        target.firstID = targets->GetSceneID(*scene);
    return true;
}

// A message whose target cannot take its kind is dropped with the arguments pushed for it.
bool MessageManager::RefuseMessage()
{
    ClearPending();
    return false;
}

bool MessageManager::QueueMessage(const Object* target, const char* modelName, u8 kind)
{
    Target ids;
    if (!ResolveObject(target, kind, ids))
        return RefuseMessage();
    return Enqueue(kind, ids, modelName);
}

bool MessageManager::QueueMessage(const GamePlayer* target, const char* modelName, u8 kind)
{
    Target ids;
    if (!ResolveUser(target, kind, ids))
        return RefuseMessage();
    return Enqueue(kind, ids, modelName);
}

bool MessageManager::QueueMessageToID(u32 targetID, const char* modelName, u8 kind)
{
    if (!IsUserKind(kind)) {
        Log::WarningF(LogCategory::Scripting, "Message kind %d cannot be sent to a user, ignored", int(kind));
        return RefuseMessage();
    }
    Target ids;
    ids.firstID = targetID;
    return Enqueue(kind, ids, modelName);
}

bool MessageManager::QueueMessage(const Scene* target, const char* modelName, u8 kind)
{
    Target ids;
    if (!ResolveScene(target, kind, ids))
        return RefuseMessage();
    return Enqueue(kind, ids, modelName);
}

bool MessageManager::QueueDelayedMessage(const Object* target, const char* modelName, u8 kind, f32 delay)
{
    Target ids;
    if (!ResolveObject(target, kind, ids))
        return RefuseMessage();
    return EnqueueDelayed(kind, ids, modelName, delay);
}

bool MessageManager::QueueDelayedMessage(const GamePlayer* target, const char* modelName, u8 kind, f32 delay)
{
    Target ids;
    if (!ResolveUser(target, kind, ids))
        return RefuseMessage();
    return EnqueueDelayed(kind, ids, modelName, delay);
}

bool MessageManager::QueueDelayedMessage(const Scene* target, const char* modelName, u8 kind, f32 delay)
{
    Target ids;
    if (!ResolveScene(target, kind, ids))
        return RefuseMessage();
    return EnqueueDelayed(kind, ids, modelName, delay);
}

// Builds the message header (size field included) in the header scratch. The size counts the
// bytes after the size field, the pending arguments included; the 16-bit field bounds it.
bool MessageManager::BuildHeader(u8 kind, Target target, const char* modelName)
{
    const char* name = CutModelName(modelName);
    u64 nameLength = name != nullptr ? std::strlen(name) + 1 : 0;
    u64 size = 1 + u64(GetTargetSize(kind)) + 4 + nameLength + 1 + pendingArguments.GetLength();
    if (size > kMaxMessageSize) {
        Log::WarningF(LogCategory::Scripting, "Message too large (%llu bytes, max %u), ignored",
                      static_cast<unsigned long long>(size), kMaxMessageSize);
        return false;
    }
    EmptyBuffer(header);
    u8 fixed[2 + 1 + 8 + 4];
    StoreU16(fixed, static_cast<u16>(size));
    fixed[2] = kind;
    StoreU32(fixed + 3, target.firstID);
    u32 used = 7;
    if (IsObjectKind(kind)) {
        StoreU32(fixed + 7, target.secondID);
        used = 11;
    }
    StoreU32(fixed + used, static_cast<u32>(nameLength));
    used += 4;
    return Append(header, used, fixed) && Append(header, static_cast<u32>(nameLength), name) &&
           Append(header, 1, &pendingCount);
}

bool MessageManager::TakeQueueRoom(Buffer& queue, u32 more)
{
    CountQueues();
    const u64 needed = u64(queue.GetLength()) + more;
    if (needed <= queue.GetCapacity())
        return true; // its spare room is counted already
    // The queue grows by the growth rule, and while it moves its old block and its new one are
    // both held: the new block is taken on top of the old, which the recount after the append
    // gives back. Near the budget's end the block is what fits, if that holds the queue's
    // messages and the new one, rather than the doubled block that would not.
    const u32 next = Growth::NextCapacity(queue.GetCapacity(), needed, StorageBlock::MaxCount(1), Buffer::kMinimumGrowth);
    const u64 before = queueShare.GetBytes();
    if (next == 0 || !queueShare.TakeUpTo(needed, next, "Message queue room for its messages and a new one"))
        return false;
    return queue.Reserve(static_cast<u32>(queueShare.GetBytes() - before));
}

void MessageManager::CountQueues()
{
    // Already held: the queues' blocks, spare room included, counted as they are.
    queueShare.Recount(u64(immediate.GetCapacity()) + delayed.GetCapacity());
}

bool MessageManager::Enqueue(u8 kind, Target target, const char* modelName)
{
    bool built = BuildHeader(kind, target, modelName);
    bool queued = false;
    if (built) {
        u32 headerSize = header.GetLength();
        u32 total = headerSize + pendingArguments.GetLength();
        if (!TakeQueueRoom(immediate, total)) {
            ClearPending();
            return false;
        }
        const bool inserting = (flags & kFlagFlushing) != 0 && (flags & kFlagInsertImmediately) != 0;
        if (!inserting)
            PlaceInserted(); // what was sent before this message goes before it
        const u32 end = immediate.GetLength();
        queued = immediate.MakeRoom(total) && immediate.AddData(headerSize, header.GetData()) &&
                 immediate.AddData(pendingArguments.GetLength(), pendingArguments.GetData());
        if (!queued)
            immediate.SetDataSize(end);
        else if (inserting && insertedFrom == kInvalidIndex)
            insertedFrom = end;
        if (!queued)
            Log::Warning(LogCategory::Scripting, "Not enough memory to queue a message");
        CountQueues();
    }
    ClearPending();
    return queued;
}

void MessageManager::InsertDelayedRecord(const u8* record, u32 size)
{
    f32 delay;
    std::memcpy(&delay, record, sizeof(delay));
    if (!delayed.MakeRoom(size) || !delayed.AddData(size, record)) {
        Log::Warning(LogCategory::Scripting, "Not enough memory to queue a delayed message");
        return;
    }
    if (!(delay < largestDelay))
        largestDelay = delay;
}

bool MessageManager::EnqueueDelayed(u8 kind, Target target, const char* modelName, f32 delay)
{
    // A NaN delay would never fall due and would hold back every record behind it.
    if (std::isnan(delay))
        delay = 0.0f;
    bool queued = false;
    if (BuildHeader(kind, target, modelName)) {
        u32 recordSize = 4 + header.GetLength() + pendingArguments.GetLength();
        if (!TakeQueueRoom(delayed, recordSize)) {
            ClearPending();
            return false;
        }
        // Records wait in the order they were queued: inserting in delay order moved the whole
        // queue for each record posted with a shorter delay than the last.
        u32 at = delayed.GetLength();
        u8 delayBytes[4];
        StoreF32(delayBytes, delay);
        queued = delayed.MakeRoom(recordSize) && delayed.InsertEmptyDataAt(recordSize, at);
        if (queued) {
            u8* out = delayed.GetData() + at;
            std::memcpy(out, delayBytes, 4);
            std::memcpy(out + 4, header.GetData(), header.GetLength());
            if (pendingArguments.GetLength() > 0)
                std::memcpy(out + 4 + header.GetLength(), pendingArguments.GetData(), pendingArguments.GetLength());
            if (!(delay < largestDelay))
                largestDelay = delay;
        } else {
            Log::Warning(LogCategory::Scripting, "Not enough memory to queue a delayed message");
        }
        CountQueues();
    }
    ClearPending();
    return queued;
}

void MessageManager::UpdateLargestDelay()
{
    largestDelay = 0.0f;
    ByteReader reader{delayed.GetData(), 0, delayed.GetLength()};
    while (reader.position < reader.end) {
        f32 recordDelay;
        u16 size;
        if (!reader.F32(recordDelay) || !reader.U16(size) || !reader.Skip(size))
            break;
        if (recordDelay > largestDelay)
            largestDelay = recordDelay;
    }
}

namespace {

MessageManager::Clock dispatchClock = nullptr;

double DispatchSeconds()
{
    if (dispatchClock != nullptr)
        return dispatchClock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

u16 LoadU16(const u8* at)
{
    return static_cast<u16>(at[0] | (at[1] << 8));
}

} // namespace

void MessageManager::SetDispatchClock(Clock clock)
{
    dispatchClock = clock;
}

bool MessageManager::DueGoesFirst(const DueRecord& a, const DueRecord& b)
{
    return a.remaining < b.remaining || (a.remaining == b.remaining && a.start < b.start);
}

// Counts every record down and keeps, in dueRecords as a heap whose top is the latest to go, the
// kMaxDuePerUpdate due records that go first. dueCount is how many fell due in all. A record that
// falls due and is not moved keeps what remains of its delay, below zero, so that it goes ahead
// of those falling due after it.
u32 MessageManager::SelectDueRecords(f32 elapsed, u32& dueCount)
{
    u32 selected = 0;
    dueCount = 0;
    u32 length = delayed.GetLength();
    u32 position = 0;
    while (position < length) {
        ByteReader reader{delayed.GetData(), position, length};
        f32 remaining;
        u16 size;
        if (!reader.F32(remaining) || !reader.U16(size) || !reader.Skip(size)) {
            Log::Error(LogCategory::Scripting, "Corrupted delayed message queue, dropping its end");
            delayed.SetDataSize(position);
            break;
        }
        const f32 left = remaining - elapsed;
        if (left < 0.0f) {
            ++dueCount;
            const DueRecord record{remaining, position};
            if (selected < kMaxDuePerUpdate) {
                dueRecords[selected++] = record;
                std::push_heap(dueRecords, dueRecords + selected, DueGoesFirst);
            } else if (DueGoesFirst(record, dueRecords[0])) {
                std::pop_heap(dueRecords, dueRecords + selected, DueGoesFirst);
                dueRecords[selected - 1] = record;
                std::push_heap(dueRecords, dueRecords + selected, DueGoesFirst);
            }
        }
        StoreF32(delayed.GetData() + position, left);
        position = reader.position;
    }
    return selected;
}

// Appends the selected records' messages to the immediate queue in the order they go, then
// closes the delayed queue up over them. Both sorts are in place, on the fixed room. False,
// moving nothing, when the game budget refuses the immediate queue's room for them.
bool MessageManager::MoveDueRecords(u32 selected)
{
    DueRecord* records = dueRecords;
    std::sort(records, records + selected, DueGoesFirst);
    u64 bytes = 0;
    for (u32 i = 0; i < selected; ++i)
        bytes += kSizeFieldBytes + LoadU16(delayed.GetData() + records[i].start + kDelayedPrefix);
    PlaceInserted();
    if (!TakeQueueRoom(immediate, static_cast<u32>(bytes)))
        return false;
    for (u32 i = 0; i < selected; ++i) {
        const u8* message = delayed.GetData() + records[i].start + kDelayedPrefix;
        Append(immediate, kSizeFieldBytes + LoadU16(message), message);
    }
    std::sort(records, records + selected, [](const DueRecord& a, const DueRecord& b) { return a.start < b.start; });
    u8* data = delayed.GetData();
    const u32 length = delayed.GetLength();
    u32 kept = records[0].start;
    for (u32 i = 0; i < selected; ++i) {
        const u32 end = records[i].start + kDelayedPrefix + kSizeFieldBytes + LoadU16(data + records[i].start + kDelayedPrefix);
        const u32 next = i + 1 < selected ? records[i + 1].start : length;
        if (next > end)
            std::memmove(data + kept, data + end, next - end);
        kept += next - end;
    }
    delayed.SetDataSize(kept);
    return true;
}

bool MessageManager::UpdateDelayedMessages(f32 elapsed)
{
    // Linear in the queue, plus log(kMaxDuePerUpdate) for each record falling due.
    u32 dueCount = 0;
    const u32 selected = SelectDueRecords(elapsed, dueCount);
    const bool moved = selected == 0 || MoveDueRecords(selected);
    if (moved && selected == dueCount) {
        dueCutSaid = false;
    } else if (moved && !dueCutSaid) {
        dueCutSaid = true;
        char line[160];
        std::snprintf(line, sizeof line,
                      "More than %u delayed messages fell due in one frame: the rest wait for the next frames, "
                      "in order (logged once until a frame takes all that fall due)",
                      kMaxDuePerUpdate);
        LogBudget::GameWarning(LogCategory::Scripting, line);
    }
    f32 lowered = largestDelay - elapsed;
    largestDelay = lowered > 0.0f ? lowered : 0.0f;
    CountQueues();
    return true;
}

// The messages sent during a dispatch wait at the queue's end, so that sending one costs its own
// bytes (put in after the message being dispatched at once, each would move every message queued
// behind it). Once the dispatch is over they go where they belong: after the dispatched message
// and what was sent before them. There they take the room of the messages dispatched already,
// from dispatched on, when it holds them and nothing was placed there before (the read position
// moves back by their length, which this gives); else they are turned into place.
u32 MessageManager::SettleInserted(u32 dispatched)
{
    if (insertedFrom == kInvalidIndex)
        return 0;
    const u32 from = insertedFrom;
    const u32 length = immediate.GetLength();
    const u32 read = immediate.GetReadPosition();
    insertedFrom = kInvalidIndex;
    if (from >= length || from < read)
        return 0;
    const u32 count = length - from;
    if (insertOffset == 0 && dispatched != kInvalidIndex && dispatched <= read && read - dispatched >= count) {
        u8* data = immediate.GetData();
        std::memmove(data + read - count, data + from, count);
        immediate.SetDataSize(from);
        immediate.SetReadPosition(read - count);
        insertOffset = count;
        return count;
    }
    const u32 at = u64(read) + insertOffset < from ? read + insertOffset : from;
    u8* data = immediate.GetData();
    std::rotate(data + at, data + from, data + length);
    insertOffset = at - read + count;
    return 0;
}

void MessageManager::PlaceInserted()
{
    SettleInserted(kInvalidIndex);
}

void MessageManager::SetInsertImmediately(bool on)
{
    if (on)
        flags |= kFlagInsertImmediately;
    else
        flags &= static_cast<u8>(~kFlagInsertImmediately);
}

void MessageManager::SetMessageHook(Hook newHook, void* userData)
{
    hook = newHook;
    hookUserData = userData;
}

// Dispatch ----------------------------------------------------------------------------------

bool MessageManager::FlushMessages()
{
    if (targets == nullptr || !targets->IsGameCurrent())
        return false;
    ++depth;
    if (depth >= static_cast<i16>(kMaxDepth)) {
        char line[96];
        std::snprintf(line, sizeof(line), "Too many recursive events flushing calls (max %d), ignored.", int(kMaxDepth));
        LogBudget::GameWarning(LogCategory::Scripting, line);
        --depth;
        return true;
    }
    if (depth == 0) {
        nestedDispatched = 0;
        dispatchStarted = DispatchSeconds();
        quitBeforeFlush = ScriptInterrupt::IsRequested();
    }
    bool wasFlushing = IsFlushing();
    // A nested flush dispatches what follows the message being dispatched.
    u32 start = wasFlushing ? immediate.GetReadPosition() : 0;
    if (start > immediate.GetLength())
        start = immediate.GetLength();
    // What the message being dispatched sent comes first.
    PlaceInserted();
    flags |= kFlagFlushing;
    immediate.SetReadPosition(start);
    const u32 initialEnd = immediate.GetLength();
    // How far the messages ahead lie before where they would lie had each message sent during a
    // dispatch been put in at once (see SettleInserted): the count of new messages is by that.
    u32 settled = 0;
    u32 added = 0;
    u32 dispatched = 0;
    bool limited = false;
    bool timed = false;
    bool quitting = false;

    while (immediate.GetReadPosition() < immediate.GetLength()) {
        u32 messageStart = immediate.GetReadPosition();
        // The first message added during the flush starts at initialEnd and is not counted. The
        // flushes nested in one share one count of every message they dispatch: counted level by
        // level, handlers that send an event and flush would run the limit to the power of the depth.
        if (depth == 0 ? u64(messageStart) + settled > initialEnd && ++added >= messageLimit
                       : ++nestedDispatched > messageLimit) {
            limited = true;
            break;
        }
        // A game may raise the limit as far as it likes, and handlers that send each other
        // events then run for as long as the budget holds their messages; the messages queued
        // before the flush are not counted at all. A quit stops them at once, and the frame's
        // dispatch time ends them (the outermost flush's first message always runs). A flush
        // begun after the quit (the game's stop, after its shutdown handlers) runs what they sent
        // until the quit's limit, so that a game still saves through its events.
        if (quitBeforeFlush ? ScriptInterrupt::Due() || !ScriptInterrupt::MayStart() : ScriptInterrupt::WorkDue()) {
            quitting = true;
            break;
        }
        if ((depth > 0 || dispatched > 0) && DispatchSeconds() - dispatchStarted >= kDispatchSecondsPerFrame) {
            timed = true;
            break;
        }
        ++dispatched;
        insertOffset = 0;
        MessageLayout layout;
        bool fits = ReadLayout(immediate.GetData(), immediate.GetLength(), messageStart, layout);
        if (layout.end == 0) {
            Log::Error(LogCategory::Scripting, "Corrupted message queue, dropping its end");
            immediate.SetDataSize(messageStart);
            break;
        }
        if (fits && goneCount != 0)
            ClearGoneReferencesIn(immediate.GetData(), immediate.GetLength(), messageStart);
        if (hook != nullptr && hook(immediate, hookUserData)) {
            // The hook consumed the message; it must at least have moved past its start.
            if (immediate.GetReadPosition() <= messageStart || immediate.GetReadPosition() > immediate.GetLength())
                immediate.SetReadPosition(layout.end);
            settled += SettleInserted(start);
            continue;
        }
        immediate.SetReadPosition(layout.end);
        if (fits)
            DispatchAt(messageStart, layout.end);
        settled += SettleInserted(start);
    }

    u32 length = immediate.GetLength();
    if (quitting) {
        // The player ends with its game: what was not dispatched goes at once, not message by message.
        immediate.SetDataSize(start);
    } else if (limited || timed) {
        immediate.RemoveData(start, immediate.GetReadPosition());
        if (limited)
            Log::Warning(LogCategory::Scripting,
                         "New messages limit per frame reached, delaying some messages to next frame");
        if (timed && !dispatchCutSaid) {
            dispatchCutSaid = true;
            char line[192];
            std::snprintf(line, sizeof line,
                          "Dispatching messages reached %g s after %u messages: the rest wait for the next frame, in "
                          "order (logged once until a frame dispatches all its messages)",
                          kDispatchSecondsPerFrame, dispatched);
            LogBudget::GameWarning(LogCategory::Scripting, line);
        }
    } else if (length > start) {
        immediate.SetDataSize(start);
    }
    immediate.SetReadPosition(start < immediate.GetLength() ? start : immediate.GetLength());
    if (depth == 0 && !timed && !quitting)
        dispatchCutSaid = false;
    CountQueues();
    // Restored as it was before this flush, also when a handler reset the manager meanwhile.
    if (wasFlushing)
        flags |= kFlagFlushing;
    else
        flags &= static_cast<u8>(~kFlagFlushing);
    --depth;
    return true;
}

bool MessageManager::DispatchAt(u32 messageStart, u32 messageEnd)
{
    MessageLayout layout;
    if (!ReadLayout(immediate.GetData(), immediate.GetLength(), messageStart, layout) || layout.end != messageEnd)
        return false;
    const char* name = reinterpret_cast<const char*>(immediate.GetData() + layout.namePosition);
    u32 nameCharacters = NameCharacters(immediate.GetData() + layout.namePosition, layout.nameLength);
    AIInstance* instance = nullptr;
    if (IsObjectKind(layout.kind)) {
        if (layout.ids[1] != 0 && (layout.kind == kObjectEvent || layout.kind == kObjectStateChange ||
                                   layout.kind == kObjectVariable))
            instance = targets->FindObjectInstance(layout.ids[0], layout.ids[1], name, nameCharacters);
    } else if (layout.kind == kUserEvent || layout.kind == kUserStateChange || layout.kind == kUserVariable) {
        instance = targets->FindUserInstance(layout.ids[0], name, nameCharacters);
    }
    if (instance == nullptr || layout.argumentCount == 0)
        return false;
    switch (layout.kind) {
    case kObjectEvent:
    case kUserEvent:
        DispatchEvent(*instance, layout.argumentsPosition, messageEnd);
        break;
    case kObjectStateChange:
    case kUserStateChange:
        DispatchStateChange(*instance, layout.argumentsPosition, messageEnd);
        break;
    default:
        DispatchVariable(*instance, layout.argumentsPosition, messageEnd);
        break;
    }
    return true;
}

// Reads the name argument (a string) into a name slot. Names too long for the slot, and
// messages whose first argument is not a string, are refused.
bool MessageManager::CopyName(u32& position, u32 end, char* slot)
{
    ByteReader reader{immediate.GetData(), position, end};
    u8 tag;
    u32 length;
    if (!reader.U8(tag) || tag != kTagString || !reader.U32(length) || !reader.Has(length))
        return false;
    u32 characters = NameCharacters(reader.data + reader.position, length);
    if (characters >= kNameSlotSize) {
        // A game (or a peer through it) can send such names every frame: the line is the game's.
        char line[64];
        std::snprintf(line, sizeof(line), "Message name too long (max %u characters), ignored", kNameSlotSize - 1);
        LogBudget::GameWarning(LogCategory::Scripting, line);
        return false;
    }
    std::memcpy(slot, reader.data + reader.position, characters);
    slot[characters] = '\0';
    position = reader.position + length;
    return true;
}

void MessageManager::DispatchEvent(AIInstance& instance, u32 argumentsStart, u32 messageEnd)
{
    u8 count = immediate.GetData()[argumentsStart - 1];
    u32 position = argumentsStart;
    char* name = nameSlots[depth];
    if (!CopyName(position, messageEnd, name))
        return;
    AIVariable* slots = &argumentSlots[static_cast<u32>(depth) * kMaxArguments];
    u32 handlerArguments = static_cast<u32>(count) - 1;
    for (u32 i = 0; i < handlerArguments; ++i)
        DecodeArgument(position, messageEnd, slots[i]);
    // The handler may queue, flush and move the queue's bytes: nothing of it is held here.
    targets->CallHandler(instance, name, handlerArguments, slots);
}

void MessageManager::DispatchStateChange(AIInstance& instance, u32 argumentsStart, u32 messageEnd)
{
    u32 position = argumentsStart;
    char* name = nameSlots[depth];
    if (CopyName(position, messageEnd, name))
        targets->ChangeState(instance, name);
}

void MessageManager::DispatchVariable(AIInstance& instance, u32 argumentsStart, u32 messageEnd)
{
    u32 position = argumentsStart;
    char* name = nameSlots[depth];
    if (!CopyName(position, messageEnd, name))
        return;
    AIVariable* member = targets->FindMemberVariable(instance, name);
    AIVariable discarded;
    DecodeArgument(position, messageEnd, member != nullptr ? *member : discarded);
}

// Decodes one tagged argument; an argument that does not fit its message reads as nil.
void MessageManager::DecodeArgument(u32& position, u32 end, AIVariable& value)
{
    ByteReader reader{immediate.GetData(), position, end};
    u8 tag;
    value.SetType(AIVariable::kTypeNil);
    if (!reader.U8(tag)) {
        position = end;
        return;
    }
    u8 raw[8] = {};
    u32 fixed = FixedValueSize(tag);
    if (tag != kTagString && (fixed == kNoValueSize || !reader.Bytes(raw, fixed))) {
        position = end;
        return;
    }
    switch (tag) {
    case kTagBoolean:
        value.SetBooleanValue(raw[0] != 0);
        break;
    case kTagInt8:
        value.SetNumberValue(static_cast<f32>(static_cast<i8>(raw[0])));
        break;
    case kTagUInt8:
        value.SetNumberValue(static_cast<f32>(raw[0]));
        break;
    case kTagInt16:
        value.SetNumberValue(static_cast<f32>(static_cast<i16>(raw[0] | (raw[1] << 8))));
        break;
    case kTagUInt16:
        value.SetNumberValue(static_cast<f32>(static_cast<u16>(raw[0] | (raw[1] << 8))));
        break;
    case kTagInt32:
    case kTagUInt32:
    case kTagFloat: {
        u32 bits = u32(raw[0]) | (u32(raw[1]) << 8) | (u32(raw[2]) << 16) | (u32(raw[3]) << 24);
        if (tag == kTagInt32) {
            value.SetNumberValue(static_cast<f32>(static_cast<i32>(bits)));
        } else if (tag == kTagUInt32) {
            value.SetNumberValue(static_cast<f32>(bits));
        } else {
            f32 number;
            std::memcpy(&number, &bits, sizeof(number));
            value.SetNumberValue(number);
        }
        break;
    }
    case kTagString: {
        u32 length;
        if (!reader.U32(length) || !reader.Has(length)) {
            position = end;
            return;
        }
        String text;
        text.AppendBytes(NameCharacters(reader.data + reader.position, length),
                         reinterpret_cast<const char*>(reader.data + reader.position));
        reader.Skip(length);
        value.SetStringValue(text);
        break;
    }
    case kTagObject:
        value.SetObjectValue(MessageLoadU32(raw), MessageLoadU32(raw + 4));
        break;
    default:
        break;
    }
    position = reader.position;
}

// Messages from peers -------------------------------------------------------------------------

namespace {

// Copies one received message into out, checking every field against its bytes; a local
// object reference, meaningless and unsafe coming from elsewhere, is rewritten as nil.
bool RewriteRemoteMessage(const u8* data, u32 start, u32 end, Buffer& out)
{
    EmptyBuffer(out);
    ByteReader reader{data, start + kSizeFieldBytes, end};
    u8 kind;
    u32 nameLength;
    u8 count;
    u32 headerStart = reader.position;
    if (!reader.U8(kind) || !reader.Skip(MessageManager::GetTargetSize(kind)) || !reader.U32(nameLength) ||
        !reader.Skip(nameLength) || !reader.U8(count))
        return false;
    u8 sizePlaceholder[2] = {};
    if (!Append(out, 2, sizePlaceholder) || !Append(out, reader.position - headerStart, data + headerStart))
        return false;
    for (u32 i = 0; i < count; ++i) {
        u32 argumentStart = reader.position;
        u8 tag;
        if (!reader.U8(tag) || !IsKnownTag(tag))
            return false;
        if (i == 0 && HasNameArgument(kind)) {
            u32 length;
            // The name must fit the slot with its terminator, as MessageManager::CopyName takes it:
            // refused here, it costs the rate-limited malformed line, not a line per delivery.
            if (tag != MessageManager::kTagString || !reader.U32(length) || length > MessageManager::kNameSlotSize ||
                !reader.Has(length) ||
                NameCharacters(data + reader.position, length) >= MessageManager::kNameSlotSize ||
                !reader.Skip(length))
                return false;
        } else {
            reader.position = argumentStart;
            if (!SkipArgument(reader))
                return false;
        }
        if (tag == MessageManager::kTagObject) {
            u8 nil = MessageManager::kTagNil;
            if (!Append(out, 1, &nil))
                return false;
        } else if (!Append(out, reader.position - argumentStart, data + argumentStart)) {
            return false;
        }
    }
    if (reader.position != end)
        return false;
    StoreU16(out.GetData(), static_cast<u16>(out.GetLength() - kSizeFieldBytes));
    return true;
}

} // namespace

bool MessageManager::AppendRawMessages(const CommandBuffer& messages)
{
    const u8* data = messages.GetData();
    u32 length = messages.GetLength();
    u32 position = 0;
    bool allAccepted = true;
    PlaceInserted();
    Buffer rewritten;
    while (position < length) {
        ByteReader reader{data, position, length};
        u16 size;
        if (!reader.U16(size) || !reader.Has(size)) {
            WarnOfMalformed("Received messages end inside a message, rest ignored");
            return false;
        }
        u32 end = reader.position + size;
        if (RewriteRemoteMessage(data, position, end, rewritten)) {
            const u8* header = rewritten.GetData() + kSizeFieldBytes;
            if (goneCount != 0 && IsObjectKind(header[0]) &&
                IsGone(MessageLoadU32(header + 1), MessageLoadU32(header + 5)))
                ClearGoneReferences(); // the IDs name another object now
            Append(immediate, rewritten.GetLength(), rewritten.GetData());
        } else {
            WarnOfMalformed("Received a malformed message, ignored");
            allAccepted = false;
        }
        position = end;
    }
    CountQueues();
    return allAccepted;
}

void MessageManager::WarnOfMalformed(const char* line)
{
    const auto now = std::chrono::steady_clock::now();
    if (malformedSaid && now - lastMalformedLine < std::chrono::seconds(kMalformedLineSeconds)) {
        ++malformedUnsaid;
        return;
    }
    if (malformedUnsaid > 0)
        Log::WarningF(LogCategory::Scripting, "%s (%u more ignored since the last such line)", line, malformedUnsaid);
    else
        Log::Warning(LogCategory::Scripting, line);
    malformedSaid = true;
    malformedUnsaid = 0;
    lastMalformedLine = now;
}

// Queue edits -------------------------------------------------------------------------------

bool MessageManager::IsGone(u32 sceneID, u32 objectID) const
{
    const u64 key = GoneKey(sceneID, objectID);
    if (key == 0)
        return false;
    for (u32 slot = static_cast<u32>((key * 0x9E3779B97F4A7C15ull) >> 51) % kGoneSlots;; slot = (slot + 1) % kGoneSlots) {
        if (goneSlots[slot] == key)
            return true;
        if (goneSlots[slot] == 0)
            return false;
    }
}

void MessageManager::AddGone(u64 key)
{
    if (IsGone(static_cast<u32>(key >> 32), static_cast<u32>(key)))
        return;
    if (goneCount >= kMaxGone)
        ClearGoneReferences();
    u32 slot = static_cast<u32>((key * 0x9E3779B97F4A7C15ull) >> 51) % kGoneSlots;
    while (goneSlots[slot] != 0)
        slot = (slot + 1) % kGoneSlots;
    goneSlots[slot] = key;
    ++goneCount;
}

// Clears the gone objects' references from one message, the target and object arguments.
void MessageManager::ClearGoneReferencesIn(u8* data, u32 length, u32 messageStart)
{
    MessageLayout layout;
    if (!ReadLayout(data, length, messageStart, layout))
        return;
    if (IsObjectKind(layout.kind) && IsGone(layout.ids[0], layout.ids[1])) {
        StoreU32(data + layout.targetPosition, 0);
        StoreU32(data + layout.targetPosition + 4, 0);
    }
    if (!CarriesObjectArguments(layout.kind))
        return;
    ByteReader reader{data, layout.argumentsPosition, layout.end};
    for (u32 i = 0; i < layout.argumentCount; ++i) {
        u32 argumentStart = reader.position;
        if (!SkipArgument(reader))
            break;
        u8* stored = data + argumentStart + 1;
        if (data[argumentStart] == kTagObject && IsGone(MessageLoadU32(stored), MessageLoadU32(stored + 4)))
            std::memset(stored, 0, 8);
    }
}

void MessageManager::ClearObjectReferences(CommandBuffer& queue, u32 start, u32 recordPrefix)
{
    u32 position = start;
    while (position < queue.GetLength()) {
        MessageLayout layout;
        if (!ReadLayout(queue.GetData(), queue.GetLength(), position + recordPrefix, layout)) {
            if (layout.end == 0)
                return;
            position = layout.end;
            continue;
        }
        ClearGoneReferencesIn(queue.GetData(), queue.GetLength(), position + recordPrefix);
        position = layout.end;
    }
}

void MessageManager::ClearGoneReferences()
{
    if (goneCount == 0)
        return;
    ClearObjectReferences(immediate, immediate.GetReadPosition(), 0);
    ClearObjectReferences(delayed, delayed.GetReadPosition(), kDelayedPrefix);
    std::memset(goneSlots, 0, sizeof goneSlots);
    goneCount = 0;
}

void MessageManager::RemoveObjectMessages(const Object* object)
{
    // Without targets no IDs are known, and no message names the object.
    if (object == nullptr || targets == nullptr)
        return;
    if (immediate.GetReadPosition() >= immediate.GetLength() && delayed.GetReadPosition() >= delayed.GetLength())
        return; // nothing waits
    MessageTargets::ObjectIDs ids = targets->GetObjectIDs(*object);
    const u64 key = GoneKey(ids.sceneID, ids.objectID);
    if (key != 0)
        AddGone(key);
}

void MessageManager::RenameUser(CommandBuffer& queue, u32 start, u32 recordPrefix, u32 oldID, u32 newID)
{
    u32 position = start;
    while (position < queue.GetLength()) {
        MessageLayout layout;
        u8* data = queue.GetData();
        bool fits = ReadLayout(data, queue.GetLength(), position + recordPrefix, layout);
        if (layout.end == 0)
            return;
        if (fits && (IsUserKind(layout.kind) || layout.kind == kSceneEvent) && layout.ids[0] == oldID)
            StoreU32(data + layout.targetPosition, newID);
        position = layout.end;
    }
}

void MessageManager::ChangeUserID(u32 oldID, u32 newID)
{
    RenameUser(immediate, immediate.GetReadPosition(), 0, oldID, newID);
    RenameUser(delayed, delayed.GetReadPosition(), kDelayedPrefix, oldID, newID);
}

bool MessageManager::TakeObjectMessages(Buffer& out)
{
    if (IsFlushing())
        return false;
    ClearGoneReferences();
    EmptyBuffer(out);
    for (CommandBuffer* queue : {&immediate, &delayed}) {
        u32 prefix = queue == &delayed ? kDelayedPrefix : 0;
        u32 position = 0;
        while (position < queue->GetLength()) {
            MessageLayout layout;
            bool fits = ReadLayout(queue->GetData(), queue->GetLength(), position + prefix, layout);
            if (layout.end == 0) {
                queue->SetDataSize(position);
                break;
            }
            bool objectMessage = fits && (layout.kind == kObjectEvent || layout.kind == kObjectStateChange ||
                                          layout.kind == kObjectVariable);
            if (!objectMessage) {
                position = layout.end;
                continue;
            }
            if (prefix == 0) {
                u8 noDelay[4];
                StoreF32(noDelay, 0.0f);
                Append(out, 4, noDelay);
            }
            Append(out, layout.end - position, queue->GetData() + position);
            queue->RemoveData(position, layout.end);
        }
    }
    immediate.SetReadPosition(0);
    UpdateLargestDelay();
    CountQueues();
    return true;
}

bool MessageManager::RestoreMessages(CommandBuffer& saved)
{
    ClearGoneReferences(); // saved messages may name the gone objects' IDs, given to others now
    bool intact = true;
    u32 position = 0;
    while (position < saved.GetLength()) {
        ByteReader reader{saved.GetData(), position, saved.GetLength()};
        f32 delay;
        u16 size;
        if (!reader.F32(delay) || !reader.U16(size) || !reader.Skip(size)) {
            Log::Warning(LogCategory::Scripting, "Saved messages end inside a message, rest ignored");
            intact = false;
            break;
        }
        InsertDelayedRecord(saved.GetData() + position, reader.position - position);
        position = reader.position;
    }
    EmptyBuffer(saved);
    saved.SetReadPosition(0);
    CountQueues();
    return intact;
}

void MessageManager::Reset()
{
    EmptyBuffer(immediate);
    immediate.SetReadPosition(0);
    insertedFrom = kInvalidIndex;
    ClearPending();
    EmptyBuffer(delayed);
    delayed.SetReadPosition(0);
    std::memset(goneSlots, 0, sizeof goneSlots);
    goneCount = 0;
    largestDelay = 0.0f;
    flags &= static_cast<u8>(~kFlagFlushing);
    CountQueues();
}

} // namespace Corvane::EngineCore
