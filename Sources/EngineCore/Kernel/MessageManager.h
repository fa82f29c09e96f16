#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/CommandBuffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <chrono>

namespace Corvane::EngineCore {

class AIInstance;
class Buffer;
class GamePlayer;
class MessageTargets;
class Object;
class Scene;

// The AI message queue of a game. Senders push a message's arguments, then queue it for an
// object, a user or a scene, at once or after a delay; each frame the game moves the due
// delayed messages into the queue and flushes it. Messages are kept serialised and their
// targets resolved only at dispatch, so a message to something that went away is dropped.
//
// A message: u16 size (bytes after it), u8 kind, the target IDs (object kinds: scene ID and
// object ID; other kinds: one ID), u32 model-name length with its NUL and the name, u8
// argument count, then the tagged arguments. A delayed record is an f32 delay and a message.
class MessageManager {
public:
    using Hook = bool (*)(CommandBuffer& queue, void* userData);

    enum Kind : u8 {
        kObjectEvent = 1,
        kObjectStateChange = 2,
        kObjectVariable = 4,
        kUserEvent = 17,
        kUserStateChange = 18,
        kUserVariable = 20,
        kSceneEvent = 34,
    };

    enum ArgumentTag : u8 {
        kTagNil = 0,
        kTagBoolean = 1,
        kTagInt8 = 2,
        kTagUInt8 = 3,
        kTagInt16 = 4,
        kTagUInt16 = 5,
        kTagInt32 = 6,
        kTagUInt32 = 7,
        kTagFloat = 8,
        kTagString = 9,
        kTagObject = 10,
    };

    static constexpr u32 kMaxArguments = 255;
    static constexpr u32 kMaxDepth = 32;
    // A handler, state or variable name with its NUL must fit a 255-byte name slot.
    static constexpr u32 kNameSlotSize = 255;
    static constexpr u32 kDefaultMessageLimit = 512;
    static constexpr u32 kMaxMessageSize = 0xFFFF;

    MessageManager();
    ~MessageManager();
    MessageManager(const MessageManager&) = delete;
    MessageManager& operator=(const MessageManager&) = delete;

    // The game supplies the IDs of targets and the AI instances they resolve to.
    void SetTargets(MessageTargets* gameTargets) { targets = gameTargets; }

    void PushNil();
    void PushBoolean(bool value);
    void PushNumber(f32 value);
    void PushString(const char* text);
    void PushObject(const Object* object);

    // Queue a message built from the pending arguments, which are consumed either way. False
    // when the message is refused: a target that does not fit the kind, or a message too large.
    bool QueueMessage(const Object* target, const char* modelName, u8 kind);
    bool QueueMessage(const GamePlayer* target, const char* modelName, u8 kind);
    bool QueueMessage(const Scene* target, const char* modelName, u8 kind);
    // A user-kind message to an ID that names no local user: a server's, whose messages the
    // client network layer forwards.
    bool QueueMessageToID(u32 targetID, const char* modelName, u8 kind);
    bool QueueDelayedMessage(const Object* target, const char* modelName, u8 kind, f32 delay);
    bool QueueDelayedMessage(const GamePlayer* target, const char* modelName, u8 kind, f32 delay);
    bool QueueDelayedMessage(const Scene* target, const char* modelName, u8 kind, f32 delay);

    // Dispatches the queue. An outermost flush dispatches for at most kDispatchSecondsPerFrame:
    // once its dispatches (nested flushes included) have taken that long, the messages not yet
    // dispatched wait for the next flush in their order, with one log line for each run of
    // flushes so cut. The first message of an outermost flush is always dispatched. A quit
    // request stops it at the next message, and the messages not dispatched are dropped at once;
    // a flush begun after the request runs until the request's limit (ScriptInterrupt::MayStart).
    bool FlushMessages();
    static constexpr double kDispatchSecondsPerFrame = 0.25;
    // The monotonic clock, in seconds, that a flush's dispatching is measured on; tests replace
    // it (null restores the steady clock).
    using Clock = double (*)();
    static void SetDispatchClock(Clock clock);

    // Counts the delayed records down by elapsed and moves those falling due to the immediate
    // queue: at most kMaxDuePerUpdate of them, the least remaining delay first (equal delays in
    // the order they were queued). Due records past that, or all of them when the immediate
    // queue's room for them is refused by the game budget, stay in the delayed queue with what
    // remains of their delay (below zero), so they go first at the next update.
    bool UpdateDelayedMessages(f32 elapsed);
    static constexpr u32 kMaxDuePerUpdate = 4096;
    void SetMaxMessagesPerFrame(u32 limit) { messageLimit = limit; }
    void SetInsertImmediately(bool on);
    void SetMessageHook(Hook hook, void* userData);

    // Appends messages received from a peer. Each is checked against the bytes it has; a
    // local object reference becomes nil. False when any message was refused.
    bool AppendRawMessages(const CommandBuffer& messages);

    void RemoveObjectMessages(const Object* object);
    void ChangeUserID(u32 oldID, u32 newID);
    bool TakeObjectMessages(Buffer& out);
    bool RestoreMessages(CommandBuffer& saved);
    void Reset();

    // Inspection for the game and tests: the queues as they read once every destroyed object's
    // references are cleared. The clearing writes the queues' bytes (what they say is unchanged),
    // so these are not const.
    const CommandBuffer& GetImmediateQueue()
    {
        PlaceInserted();
        ClearGoneReferences();
        return immediate;
    }
    const CommandBuffer& GetDelayedQueue()
    {
        ClearGoneReferences();
        return delayed;
    }
    u32 GetPendingArgumentCount() const { return pendingCount; }
    f32 GetLargestDelay() const { return largestDelay; }
    bool IsFlushing() const { return (flags & kFlagFlushing) != 0; }

    static bool IsObjectKind(u8 kind) { return kind <= 15; }
    static u32 GetTargetSize(u8 kind) { return IsObjectKind(kind) ? 8 : 4; }

    // A peer can send malformed records as fast as it likes: the first of a run is said, then at
    // most one line every this many seconds, with the number ignored since the last line.
    static constexpr int kMalformedLineSeconds = 10;

private:
    static constexpr u8 kFlagFlushing = 0x1;
    static constexpr u8 kFlagInsertImmediately = 0x2;

    struct Target {
        u32 firstID = 0;
        u32 secondID = 0;
    };

    void PushTag(u8 tag, u32 size, const void* value, u32 extraSize = 0, const void* extra = nullptr);
    bool BuildHeader(u8 kind, Target target, const char* modelName);
    bool Enqueue(u8 kind, Target target, const char* modelName);
    bool EnqueueDelayed(u8 kind, Target target, const char* modelName, f32 delay);
    bool ResolveObject(const Object* object, u8 kind, Target& target);
    bool ResolveUser(const GamePlayer* user, u8 kind, Target& target);
    bool ResolveScene(const Scene* scene, u8 kind, Target& target);
    bool RefuseMessage();
    void ClearPending();
    void InsertDelayedRecord(const u8* record, u32 size);
    u32 SelectDueRecords(f32 elapsed, u32& dueCount);
    bool MoveDueRecords(u32 selected);
    void UpdateLargestDelay();
    // The queues' bytes are held of the game budget while they wait: a message takes its bytes
    // before it is queued (false past the budget: it is not queued), and the count follows the
    // queues wherever they shrink or take what is already held (received or restored messages).
    bool TakeQueueRoom(Buffer& queue, u32 more);
    u32 SettleInserted(u32 dispatched);
    // Puts the messages sent so far during the current dispatch where they belong, before
    // anything else reads or adds to the queue.
    void PlaceInserted();
    void CountQueues();

    bool DispatchAt(u32 messageStart, u32 messageEnd);
    void DispatchEvent(AIInstance& instance, u32 argumentsStart, u32 messageEnd);
    void DispatchStateChange(AIInstance& instance, u32 argumentsStart, u32 messageEnd);
    void DispatchVariable(AIInstance& instance, u32 argumentsStart, u32 messageEnd);
    bool CopyName(u32& position, u32 end, char* slot);
    void DecodeArgument(u32& position, u32 end, AIVariable& value);

    // A destroyed object's references are not cleared from the queues at once: its IDs join the
    // gone set, a message is cleared of them as it leaves the queue (dispatched, hooked, taken),
    // and the queues are cleared of the whole set in one pass when it fills, before its IDs may
    // name something again (a message queued naming them, messages received or restored) and
    // before the queues are read out. A destroy then costs no walk of the queues, and what each
    // message carries is what clearing at the destroy gave.
    static constexpr u32 kGoneSlots = 8192;
    static constexpr u32 kMaxGone = kGoneSlots / 2;
    static u64 GoneKey(u32 sceneID, u32 objectID) { return (u64(sceneID) << 32) | objectID; }
    bool IsGone(u32 sceneID, u32 objectID) const;
    void AddGone(u64 key);
    void ClearGoneReferences();
    void ClearGoneReferencesIn(u8* data, u32 length, u32 messageStart);
    void ClearObjectReferences(CommandBuffer& queue, u32 start, u32 recordPrefix);
    void RenameUser(CommandBuffer& queue, u32 start, u32 recordPrefix, u32 oldID, u32 newID);

    void WarnOfMalformed(const char* line);
    bool malformedSaid = false;
    u32 malformedUnsaid = 0;
    std::chrono::steady_clock::time_point lastMalformedLine;
    CommandBuffer immediate;
    CommandBuffer delayed;
    GameBudgetShare queueShare;
    CommandBuffer pendingArguments;
    CommandBuffer header;
    u32 messageLimit = kDefaultMessageLimit;
    Array<AIVariable, MemoryCategory::Messages> argumentSlots;
    char nameSlots[kMaxDepth][kNameSlotSize] = {};
    f32 largestDelay = 0.0f;
    u8 pendingCount = 0;
    u8 flags = 0;
    i16 depth = -1;
    // Messages dispatched by the flushes nested in the outermost one running (see FlushMessages).
    u32 nestedDispatched = 0;
    // Bytes put in after the message being dispatched, ahead of what was queued before it.
    u32 insertOffset = 0;
    // Where the messages sent during the current dispatch start, at the queue's end
    // (kInvalidIndex: none wait there).
    u32 insertedFrom = kInvalidIndex;
    Hook hook = nullptr;
    void* hookUserData = nullptr;
    MessageTargets* targets = nullptr;
    // The due records one update moves: their remaining delay (before the update) and where
    // they start in the delayed queue. A fixed room, so that the update allocates nothing.
    struct DueRecord {
        f32 remaining;
        u32 start;
    };
    // Least remaining delay first, equal delays in the order queued.
    static bool DueGoesFirst(const DueRecord& a, const DueRecord& b);
    DueRecord dueRecords[kMaxDuePerUpdate] = {};
    bool dueCutSaid = false;
    bool dispatchCutSaid = false;
    // When the outermost flush running started, on the dispatch clock.
    double dispatchStarted = 0.0;
    // Whether a quit was asked for before the outermost flush running began.
    bool quitBeforeFlush = false;
    // Open addressing, 0 the empty slot (no object has both IDs 0); at most half full.
    u64 goneSlots[kGoneSlots] = {};
    u32 goneCount = 0;
};

} // namespace Corvane::EngineCore
