#include "ClientCore/Network/KWBIN/KWBINRequest.h"

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/KWBIN/KWBINConnectionManager.h"
#include "ClientCore/Network/KWBIN/PeerSession.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace Corvane::ClientCore {

using namespace EngineCore;
using Frame = KWBINFrameHeader;

KWBINRequest::KWBINRequest(NetworkManager* manager, i32 descriptor, i32 kind, u8 initialRoles, u32 receiveReserve)
    : networkManager(manager), host(kLocalHost), transportKind(kind)
{
    socket.store(descriptor);
    roles.store(initialRoles);
    receiveBuffer.Reserve(receiveReserve);
    receiveStorage.store(receiveBuffer.GetCapacity());
}

KWBINRequest::~KWBINRequest()
{
    Close();
    // A request never connected through the close above still owns its descriptor.
    if (transportKind == kSockets && socket.load() >= 0)
        SocketClose();
    if (voiceStream != nullptr) {
        Kernel* kernel = Kernel::GetInstance();
        if (kernel != nullptr && kernel->GetSNDDevice() != nullptr)
            kernel->GetSNDDevice()->RemoveStream(voiceStream);
        delete voiceStream;
        voiceStream = nullptr;
    }
    // The buffers go with the request: the host's total no longer counts them.
    for (std::atomic<u32>* slot : {&receiveStorage, &setStorage[0], &setStorage[1], &mainThreadStorage, &sendStorage})
        StoreStorage(*slot, 0);
}

void KWBINRequest::CountAgainst(KWBINConnectionManager* manager)
{
    countedBy = manager;
    if (manager != nullptr)
        manager->AddHostBytes(i64(ReceivedBytesHeld()) + sendStorage.load());
}

void KWBINRequest::StoreStorage(std::atomic<u32>& slot, u32 value)
{
    const u32 old = slot.exchange(value);
    if (countedBy != nullptr && old != value)
        countedBy->AddHostBytes(i64(value) - i64(old));
}

bool KWBINRequest::ReserveGrowth(u64 bytes)
{
    return countedBy == nullptr || bytes == 0 || countedBy->ReserveHostBytes(bytes);
}

void KWBINRequest::ReleaseGrowth(u64 bytes)
{
    if (countedBy != nullptr && bytes != 0)
        countedBy->ReleaseHostBytes(bytes);
}

u64 KWBINRequest::GrowthFor(const Buffer& buffer, u64 more, bool stepwise)
{
    const u64 needed = u64(buffer.GetLength()) + more, capacity = buffer.GetCapacity();
    if (needed <= capacity)
        return 0;
    if (stepwise)
        return 2 * needed - capacity;
    return std::max<u64>({capacity * 2, needed, Buffer::kMinimumGrowth}) - capacity;
}

KWBINConnectionManager* KWBINRequest::GetConnectionManager() const
{
    return networkManager != nullptr ? networkManager->GetKWBINConnectionManager() : nullptr;
}

GameManager* KWBINRequest::GetGameManager() const
{
    return networkManager != nullptr ? networkManager->GetGameManager() : nullptr;
}

void KWBINRequest::SetPeerID(const char* id)
{
    peerMutex.Lock();
    peerID = id != nullptr ? id : "";
    peerMutex.Unlock();
}

String KWBINRequest::GetPeerID() const
{
    peerMutex.Lock();
    String copy = peerID;
    peerMutex.Unlock();
    return copy;
}

bool KWBINRequest::IsConnected() const
{
    if (socket.load() >= 0)
        return true;
    peerMutex.Lock();
    bool hasPeer = !peerID.IsEmpty();
    peerMutex.Unlock();
    return hasPeer;
}

bool KWBINRequest::IsLoopback() const
{
    KWBINConnectionManager* manager = GetConnectionManager();
    return clientSide != 0 && manager != nullptr && manager->IsHosting();
}

void KWBINRequest::SetHost(Origin origin, const String& newHost, u16 newPort)
{
    Log::MessageF(LogCategory::None, "Connected ( %s ) :SetHost %s:%i->%s:%i", IsConnected() ? "true" : "false",
                  host.GetBuffer(), int(port), newHost.GetBuffer(), int(newPort));
    if (!(newHost == host) || newPort != port) {
        Close();
        host = newHost;
        port = newPort;
    }
    hostOrigin = origin;
    connectFailed.store(false);
    transportError.store(false);
    retryCount = 0;
    replyTimer.Reset();
}

void KWBINRequest::Close()
{
    GameManager* gameManager = GetGameManager();
    Game* game = gameManager != nullptr ? gameManager->GetGame() : nullptr;
    if (game == nullptr || !IsConnected())
        return;
    if (clientSide != 0) {
        for (GamePlayer* user : game->GetLocalUsers()) {
            frameScratch.SetDataSize(0);
            if (BuildSystemFrames(Frame::kLeaveSession, user->GetID(), 0, frameScratch, false))
                outgoingFrames.AddData(frameScratch.GetLength(), frameScratch.GetData());
        }
    }
    if (KWBINConnectionManager* manager = GetConnectionManager())
        manager->UnregisterRequest(this);
    // What waits is sent a last time to an end that still takes it. One closed for not reading,
    // for holding too much or for going silent would not: a send there only copies up to a
    // socket buffer's worth into the kernel, on the main thread, for each such peer at a quit.
    if (!IsClosed())
        TransportSend(outgoingFrames);
    outgoingFrames.SetDataSize(0);
    StoreStorage(sendStorage, outgoingFrames.GetCapacity() + outgoingStreamFrames.GetCapacity());
    switch (transportKind) {
    case kSockets:
        SocketClose();
        break;
    case kPeerSession:
        if (KWBINConnectionManager* manager = GetConnectionManager())
            if (manager->GetPeerSession() != nullptr)
                manager->GetPeerSession()->Disconnect(this);
        break;
    default:
        break;
    }
}

// Connection thread --------------------------------------------------------------------------

bool KWBINRequest::ReceivePending()
{
    if (!IsConnected() && (!Connect() || !IsConnected()))
        return false;
    // While the frames waiting for the game are at the cap nothing is read: the socket's
    // buffers fill and TCP slows the sender. Below it, a read takes at most what is left, and
    // no more than a turn's share, so that what it relays to other peers leaves between reads.
    KWBINConnectionManager* manager = GetConnectionManager();
    const u32 cap = manager != nullptr ? manager->GetReceiveCap() : KWBINConnectionManager::kDefaultReceiveCap;
    const u32 waiting = ReceivedBytesWaiting();
    if (waiting >= cap)
        return !transportError.load();
    // The read's growth of the receive buffer (a chunk at a time) needs room in the host's budget
    // first; without it nothing is read this turn, and what the buffer holds is still cut.
    // Frames that arrived just before the peer closed are still cut and routed.
    // Near the budget the read is made smaller, so that half of the room is left for the frames'
    // way on to the receive sets.
    u32 most = std::min(cap - waiting, kReadPerTurn);
    u64 readGrowth = GrowthFor(receiveBuffer, u64(most) + kReceiveChunk, true);
    const u64 room = countedBy != nullptr ? countedBy->GetHostRoom() : ~u64(0);
    while (most > kReceiveChunk && readGrowth > room / 2) {
        most /= 2;
        readGrowth = GrowthFor(receiveBuffer, u64(most) + kReceiveChunk, true);
    }
    i32 received = 0;
    if (ReserveGrowth(readGrowth)) {
        received = TransportReceive(receiveBuffer, most);
        StoreStorage(receiveStorage, receiveBuffer.GetCapacity());
        ReleaseGrowth(readGrowth);
    }
    u32 consumed = CutIntoFillSet();
    if (consumed > 0) {
        ResetTimers();
        if (consumed >= receiveBuffer.GetLength())
            receiveBuffer.SetDataSize(0);
        else
            receiveBuffer.RemoveFromStart(consumed);
    }
    TrimReceiveBuffer();
    if (received > 0 && !transportError.load())
        ResetTimers();
    return !transportError.load();
}

void KWBINRequest::DeliverBytes(const u8* data, u32 size)
{
    receiveBuffer.AddData(size, data);
    u32 consumed = CutIntoFillSet();
    if (consumed >= receiveBuffer.GetLength())
        receiveBuffer.SetDataSize(0);
    else if (consumed > 0)
        receiveBuffer.RemoveFromStart(consumed);
    TrimReceiveBuffer();
}

void KWBINRequest::TrimStorage(Buffer& buffer, u32 kept)
{
    if (buffer.GetCapacity() <= kept)
        return;
    if (buffer.GetLength() == 0)
        buffer.Reallocate(0);
    else if (buffer.GetLength() <= kept / 2)
        buffer.Reallocate(kept);
}

void KWBINRequest::TrimReceiveBuffer()
{
    TrimStorage(receiveBuffer, kKeptReceiveStorage);
    StoreStorage(receiveStorage, receiveBuffer.GetCapacity());
}

// Cuts the receive buffer into the set the connection thread fills, counting what the set gained.
u32 KWBINRequest::CutIntoFillSet()
{
    u8 set = fillFirstSet.load() != 0 ? 0 : 1;
    receiveMutex[set].Lock();
    auto held = [&] {
        return receivedMessages[set].GetLength() + receivedSystemFrames[set].GetLength() +
               receivedStreamFrames[set].GetLength();
    };
    const u32 before = held();
    // The frames are shared among the three, frame by frame: a buffer that grows ends below twice
    // what it then holds, so together they grow by less than twice the bytes cut, plus what each
    // already holds past half its storage.
    const u32 length = receiveBuffer.GetLength();
    u64 growth = 0;
    if (length > 0) {
        growth = 2 * u64(length);
        for (const Buffer* buffer : {static_cast<const Buffer*>(&receivedMessages[set]),
                                     static_cast<const Buffer*>(&receivedSystemFrames[set]),
                                     static_cast<const Buffer*>(&receivedStreamFrames[set])})
            growth += 2 * u64(buffer->GetLength()) - std::min<u64>(2 * u64(buffer->GetLength()), buffer->GetCapacity());
    }
    if (!ReserveGrowth(growth)) {
        receiveMutex[set].Unlock();
        return 0;
    }
    u32 consumed = ReadFrames(receiveBuffer.GetData(), length, receivedMessages[set], receivedSystemFrames[set],
                              receivedStreamFrames[set]);
    heldInSets.fetch_add(held() - before);
    StoreStorage(setStorage[set], receivedMessages[set].GetCapacity() + receivedSystemFrames[set].GetCapacity() +
                                      receivedStreamFrames[set].GetCapacity());
    ReleaseGrowth(growth);
    receiveMutex[set].Unlock();
    return consumed;
}

bool KWBINRequest::HoldsTooMuch()
{
    KWBINConnectionManager* manager = GetConnectionManager();
    const u32 cap = manager != nullptr ? manager->GetReceiveCap() : KWBINConnectionManager::kDefaultReceiveCap;
    if (ReceivedBytesWaiting() < cap) {
        overCap = false;
        return false;
    }
    if (!overCap) {
        overCap = true;
        overCapTimer.Reset();
    }
    i32 timeout = networkManager != nullptr ? networkManager->GetSocketTimeout() : NetworkManager::kDefaultSocketTimeout;
    if (overCapTimer.Update() > float(timeout) && !timedOut.exchange(true)) {
        transportError.store(true);
        WarnOfFault("Multiplayer peer sends more than the host can take: connection closed");
    }
    return true;
}

// A fault of this device's own connection to its server ends its session, through the manager.
// A fault of a connection from outside closes that connection alone: a stranger's frame must not
// end the session the host serves to everyone else.
void KWBINRequest::WarnOfFault(const char* text)
{
    KWBINConnectionManager* manager = GetConnectionManager();
    if (clientSide == 0 && manager != nullptr)
        manager->WarnOfStrangerFault(text);
    else if (clientSide == 0)
        Log::WarningF(LogCategory::Network, "%s", text);
    else if (manager != nullptr)
        manager->WarnFromThread(text);
}

void KWBINRequest::CloseFromThread()
{
    if (!timedOut.exchange(true))
        transportError.store(true);
}

void KWBINRequest::NoteMainThreadBacklog()
{
    heldOnMainThread.store(systemFrames.GetLength() + incomingMessages.GetLength() + streamFrames.GetLength());
    StoreStorage(mainThreadStorage, systemFrames.GetCapacity() + incomingMessages.GetCapacity() + streamFrames.GetCapacity());
}

bool KWBINRequest::HasPendingOutput()
{
    outgoingMutex.Lock();
    bool pending = outgoingFrames.GetLength() > 0 || outgoingStreamFrames.GetLength() > 0;
    outgoingMutex.Unlock();
    return pending;
}

bool KWBINRequest::SendPending()
{
    if (!IsConnected() && (!Connect() || !IsConnected()))
        return false;
    bool moved = false;
    if (outgoingMutex.TryLock()) {
        for (Buffer* pending : {&outgoingFrames, &outgoingStreamFrames}) {
            if (pending->GetLength() == 0)
                continue;
            i32 sent = TransportSend(*pending);
            if (sent <= 0)
                continue;
            moved = true;
            if (u32(sent) >= pending->GetLength())
                pending->SetDataSize(0);
            else
                pending->RemoveFromStart(u32(sent));
            TrimStorage(*pending, kKeptFrameStorage);
        }
        StoreStorage(sendStorage, outgoingFrames.GetCapacity() + outgoingStreamFrames.GetCapacity());
        outgoingMutex.Unlock();
    }
    // Only what arrives shows the other end is alive: sending leaves the keep-alive timers
    // alone, or a client that keeps asking would never notice a silent server.
    (void)moved;
    return !transportError.load();
}

bool KWBINRequest::IsInactive()
{
    float elapsed = inactivityTimer.Update();
    i32 timeout = networkManager != nullptr ? networkManager->GetSocketTimeout() : NetworkManager::kDefaultSocketTimeout;
    return elapsed > float(timeout);
}

void KWBINRequest::ResetTimers()
{
    replyTimer.Reset();
    inactivityTimer.Reset();
    awaitingReply.store(0);
}

void KWBINRequest::SendPing()
{
    SendSystemFrame(Frame::kPing, kNoUser, 0, false);
}

// Transport dispatch ---------------------------------------------------------------------------

bool KWBINRequest::Connect()
{
    switch (transportKind) {
    case kSockets:
        if (port != kPeerSessionPort)
            return SocketConnect();
        transportKind = kPeerSession;
        [[fallthrough]];
    case kPeerSession: {
        KWBINConnectionManager* manager = GetConnectionManager();
        bool connected = manager != nullptr && manager->GetPeerSession() != nullptr &&
                         manager->GetPeerSession()->Connect(this);
        connectFailed.store(!connected);
        return connected;
    }
    default:
        return false;
    }
}

bool KWBINRequest::Reconnect()
{
    switch (transportKind) {
    case kSockets:
        return SocketReconnect();
    case kPeerSession:
        // A peer session cannot be joined again: the sockets path fails for port 0.
        if (KWBINConnectionManager* manager = GetConnectionManager())
            if (manager->GetPeerSession() != nullptr)
                manager->GetPeerSession()->Disconnect(this);
        connectFailed.store(true);
        return false;
    default:
        return false;
    }
}

bool KWBINRequest::Listen(u16 listenPort)
{
    switch (transportKind) {
    case kSockets:
        return SocketListen(listenPort);
    case kPeerSession: {
        KWBINConnectionManager* manager = GetConnectionManager();
        return manager != nullptr && manager->GetPeerSession() != nullptr &&
               manager->GetPeerSession()->CreateServer(this);
    }
    default:
        return false;
    }
}

i32 KWBINRequest::TransportSend(Buffer& data)
{
    switch (transportKind) {
    case kSockets:
        return SocketSend(data);
    case kPeerSession: {
        if (data.GetLength() == 0)
            return 0;
        KWBINConnectionManager* manager = GetConnectionManager();
        if (manager == nullptr || manager->GetPeerSession() == nullptr)
            return 0;
        return manager->GetPeerSession()->Send(this, data);
    }
    default:
        return 0;
    }
}

i32 KWBINRequest::TransportReceive(Buffer& data, u32 most)
{
    return transportKind == kSockets ? SocketReceive(data, most) : 0;
}

i32 KWBINRequest::GetLastTransportError() const
{
    return transportKind == kSockets ? lastError : 0;
}

// Queueing -------------------------------------------------------------------------------------

bool KWBINRequest::SendSystemFrame(u32 code, u32 user, u32 extra, bool serverRole)
{
    Buffer built;
    if (!BuildSystemFrames(code, user, extra, built, serverRole))
        return true;
    if (IsLoopback()) {
        ReadFrames(built.GetData(), built.GetLength(), incomingMessages, systemFrames, streamFrames);
        return true;
    }
    QueueOutgoing(built.GetLength(), built.GetData(), false, kNoUser);
    return true;
}

void KWBINRequest::ForwardMessageFrame(u32 length, const u8* frame)
{
    if (length < Frame::kSize)
        return;
    if (IsLoopback()) {
        Frame::AppendGrowing(incomingMessages, length - Frame::kSize, frame + Frame::kSize);
        return;
    }
    QueueOutgoing(length, frame, false, kNoUser);
}

void KWBINRequest::ForwardBroadcastFrame(u32 length, const u8* frame)
{
    if (length < Frame::kSize)
        return;
    if (IsLoopback()) {
        Frame::AppendGrowing(incomingMessages, length - Frame::kSize, frame + Frame::kSize);
        return;
    }
    u32 firstUser = kNoUser;
    if (clientVersion.load() <= 1)
        if (KWBINConnectionManager* manager = GetConnectionManager())
            firstUser = manager->GetRequestUser(this, 0);
    QueueOutgoing(length, frame, clientVersion.load() <= 1, firstUser);
}

// Messages and system frames for the other end wait here up to a cap. Past it the connection
// is dropped, as one that timed out: every frame here changes what the peers know of each
// other (who is in the session, where, what was said), so losing some and going on would
// leave the two ends disagreeing; a dropped peer leaves the session cleanly and can join again.
bool KWBINRequest::QueueOutgoing(u32 length, const u8* frame, bool rewriteTarget, u32 target)
{
    outgoingMutex.Lock();
    const bool fits = length <= kMaxOutgoingFrames - std::min(kMaxOutgoingFrames, outgoingFrames.GetLength());
    // The queue's growth needs room in the host's budget too: a frame relayed to many peers that
    // do not read would otherwise hold many times what the sender sent, outside any cap.
    const u64 growth = fits ? GrowthFor(outgoingFrames, length, false) : 0;
    const bool room = fits && ReserveGrowth(growth);
    if (room) {
        u32 at = outgoingFrames.GetLength();
        Frame::AppendGrowing(outgoingFrames, length, frame);
        if (rewriteTarget && outgoingFrames.GetLength() == at + length)
            Frame::WriteU32(outgoingFrames.GetData() + at + 13, target);
        StoreStorage(sendStorage, outgoingFrames.GetCapacity() + outgoingStreamFrames.GetCapacity());
        ReleaseGrowth(growth);
    }
    outgoingMutex.Unlock();
    if (room || timedOut.exchange(true))
        return room;
    transportError.store(true);
    if (!fits) {
        Log::Warning(LogCategory::Network, "Multiplayer peer does not read what is sent to it: connection closed");
    } else if (countedBy != nullptr) {
        // The line of a connection closed for the host's budget, as its other closures say it.
        char line[128];
        std::snprintf(line, sizeof line, "Multiplayer peers hold more than the host's %u bytes: the one holding %llu closed",
                      countedBy->GetReceiveBudget(), static_cast<unsigned long long>(BytesHeld()));
        countedBy->WarnOfStrangerFault("Multiplayer peers hold more than the host's budget", line);
    }
    return false;
}

void KWBINRequest::ForwardStreamFrame(u32 length, const u8* frame)
{
    if (IsLoopback()) {
        Frame::AppendGrowing(streamFrames, length, frame);
        return;
    }
    // Voice for a peer that does not read it waits here up to a cap; past it new frames are
    // dropped whole (the front may be a frame half sent, so the oldest cannot go).
    outgoingMutex.Lock();
    const u64 growth = GrowthFor(outgoingStreamFrames, length, false);
    const bool fits = length <= kMaxOutgoingVoice - std::min(kMaxOutgoingVoice, outgoingStreamFrames.GetLength()) &&
                      ReserveGrowth(growth);
    if (fits) {
        Frame::AppendGrowing(outgoingStreamFrames, length, frame);
        StoreStorage(sendStorage, outgoingFrames.GetCapacity() + outgoingStreamFrames.GetCapacity());
        ReleaseGrowth(growth);
    }
    outgoingMutex.Unlock();
    if (fits)
        return;
    // One line per episode of drops, as for the voice received too fast: frames that fit between
    // drops (a peer that reads a little now and then) do not start a new one.
    const EngineCore::i64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
    const EngineCore::i64 last = outgoingVoiceDropAt.exchange(now);
    if (last == 0 || now - last > static_cast<EngineCore::i64>(kVoiceQuietSeconds * 1000.0f))
        Log::Warning(LogCategory::Network, "Voice for a peer that does not read it: new voice dropped");
}

// Hand-over --------------------------------------------------------------------------------------

namespace {

// The three buffers of one receive set, by kind: 0 system frames, 1 messages, 2 voice.
Buffer& SetBuffer(u32 which, CommandBuffer* system, CommandBuffer* messages, Buffer* stream)
{
    return which == 0 ? static_cast<Buffer&>(*system) : which == 1 ? static_cast<Buffer&>(*messages) : *stream;
}

// The main thread drains the set the connection thread does not fill, and switches sets when
// the drained one is empty and the other holds frames. Every look at a set is made under its
// lock, taken without waiting: a busy set counts as holding data and moves nothing.
// The main thread's buffer grows only with room in the host's budget (`reserved`, given back by
// the caller once it stored the buffer's storage); without it the frames wait in their set.
bool TakeFrom(KWBINRequest& self, u64& reserved, u32 which, std::atomic<u8>& fillFirstSet, EngineCore::Mutex* mutexes,
              CommandBuffer* system, CommandBuffer* messages, Buffer* stream, Buffer& out,
              std::atomic<u32>& heldInSets, std::atomic<u32>& heldOnMainThread, std::atomic<u32>* setStorage)
{
    enum Result { kEmpty, kMoved, kBusy };
    auto drain = [&](u32 set) {
        if (!mutexes[set].TryLock())
            return kBusy;
        Buffer& from = SetBuffer(which, &system[set], &messages[set], &stream[set]);
        Result result = kEmpty;
        const u64 growth = KWBINRequest::GrowthFor(out, from.GetLength(), false);
        if (from.GetLength() > 0 && !self.ReserveGrowth(growth)) {
            mutexes[set].Unlock();
            return kBusy;
        }
        if (from.GetLength() > 0) {
            reserved += growth;
            // The bytes count as held on the main thread until its next look.
            heldOnMainThread.fetch_add(from.GetLength());
            heldInSets.fetch_sub(from.GetLength());
            Frame::AppendGrowing(out, from.GetLength(), from.GetData());
            from.SetDataSize(0);
            KWBINRequest::TrimStorage(from, KWBINRequest::kKeptFrameStorage);
            self.StoreStorage(setStorage[set],
                              system[set].GetCapacity() + messages[set].GetCapacity() + stream[set].GetCapacity());
            result = kMoved;
        }
        mutexes[set].Unlock();
        return result;
    };
    auto holds = [&](u32 set) {
        if (!mutexes[set].TryLock())
            return kBusy;
        bool any = system[set].GetLength() > 0 || messages[set].GetLength() > 0 || stream[set].GetLength() > 0;
        mutexes[set].Unlock();
        return any ? kMoved : kEmpty;
    };
    for (int step = 0; step < 2; ++step) {
        const u32 drained = fillFirstSet.load() != 0 ? 1 : 0;
        if (drain(drained) != kEmpty || holds(drained) != kEmpty || holds(1 - drained) != kMoved)
            break;
        fillFirstSet.store(drained == 0 ? 1 : 0);
        // Draining set 0 goes straight on to set 1; the other way waits for the next call.
        if (drained == 1)
            break;
    }
    return out.GetLength() > 0;
}

} // namespace

bool KWBINRequest::TakeSystemFrames()
{
    u64 reserved = 0;
    const bool holds = TakeFrom(*this, reserved, 0, fillFirstSet, receiveMutex, receivedSystemFrames,
                                receivedMessages, receivedStreamFrames, systemFrames, heldInSets, heldOnMainThread,
                                setStorage);
    NoteMainThreadBacklog();
    ReleaseGrowth(reserved);
    return holds;
}

bool KWBINRequest::TakeMessages()
{
    u64 reserved = 0;
    const bool holds = TakeFrom(*this, reserved, 1, fillFirstSet, receiveMutex, receivedSystemFrames,
                                receivedMessages, receivedStreamFrames, incomingMessages, heldInSets, heldOnMainThread,
                                setStorage);
    NoteMainThreadBacklog();
    ReleaseGrowth(reserved);
    return holds;
}

bool KWBINRequest::TakeStreamFrames()
{
    u64 reserved = 0;
    const bool holds = TakeFrom(*this, reserved, 2, fillFirstSet, receiveMutex, receivedSystemFrames,
                                receivedMessages, receivedStreamFrames, streamFrames, heldInSets, heldOnMainThread,
                                setStorage);
    NoteMainThreadBacklog();
    ReleaseGrowth(reserved);
    return holds;
}

// Routing ----------------------------------------------------------------------------------------

namespace {

constexpr u8 kUserEventRecord = 17;
constexpr u8 kSceneEventRecord = 34;

// The payload of a message frame is exactly one event record: its size field covers the rest
// of the payload and its kind byte says user event (or, for scene and session frames, scene
// event, which each receiving user gets as a user event).
bool IsOneEvent(const u8* payload, u32 length, bool sceneEventToo)
{
    if (length < 7)
        return false;
    const u32 recordLength = u32(payload[0]) | u32(payload[1]) << 8;
    return recordLength + 2 == length &&
           (payload[2] == kUserEventRecord || (sceneEventToo && payload[2] == kSceneEventRecord));
}

} // namespace

u32 KWBINRequest::ReadFrames(const u8* data, u32 size, CommandBuffer& messages, CommandBuffer& system,
                             Buffer& stream)
{
    KWBINConnectionManager* manager = GetConnectionManager();
    GameManager* gameManager = GetGameManager();
    u32 limit = manager != nullptr ? manager->GetMaxPayload() : Frame::kDefaultMaxPayload;
    u32 position = 0;
    Buffer copy;
    while (position < size) {
        Frame frame;
        u32 garbageEnd = position;
        Frame::Find found = Frame::FindNext(data, size, position, limit, frame, &garbageEnd);
        if (found == Frame::Find::kNone)
            return garbageEnd;
        // What lies before the frame's magic can start no frame: it is consumed now, or each
        // read until the frame is whole would search it again.
        if (found == Frame::Find::kIncomplete)
            return frame.start;
        if (found == Frame::Find::kTooLarge) {
            WarnOfFault("Multiplayer frame too large: connection closed");
            transportError.store(true);
            timedOut.store(true);
            return position;
        }
        const u8* bytes = data + frame.start;
        const u8* payload = data + frame.Payload();
        u32 frameLength = frame.End() - frame.start;
        // A connection accepted from outside speaks only after its application was admitted.
        bool mayAct = clientSide != 0 || admitted.load() != 0;
        switch (frame.kind) {
        case Frame::kMessage: {
            // A peer may only send events to a user: a record of another kind (member
            // variables, states) or a second record hidden behind the first is dropped.
            if (!mayAct)
                break;
            if (!IsOneEvent(payload, frame.length, false)) {
                WarnOfMessageDrop();
                break;
            }
            bool local = false;
            bool known = false;
            u32 mainUser = kNoUser;
            if (gameManager != nullptr) {
                gameManager->LockUsers();
                Game* game = gameManager->GetGame();
                GamePlayer* target = game != nullptr ? game->FindPlayer(frame.target) : nullptr;
                local = target != nullptr && target->IsLocal();
                known = target != nullptr;
                GamePlayer* main = game != nullptr ? game->FindPlayer(game->GetMainUserID()) : nullptr;
                if (main != nullptr && main->IsLocal())
                    mainUser = main->GetID();
                gameManager->UnlockUsers();
            }
            if (local) {
                Frame::AppendGrowing(messages, frame.length, payload);
            } else if (manager != nullptr && manager->IsHosting()) {
                KWBINRequest* to = manager->GetUserRequest(frame.target);
                if (to != nullptr && to != this)
                    to->ForwardMessageFrame(frameLength, bytes);
                else if (to == nullptr && !known && clientSide == 0 && mainUser != kNoUser &&
                         IsServerTarget(frame.target))
                    DeliverToServer(frame, payload, mainUser, messages);
            }
            break;
        }
        case Frame::kSceneMessage:
        case Frame::kBroadcastMessage:
            if (!mayAct)
                break;
            // The same rule as for M frames; such a frame is neither served here nor relayed.
            if (!IsOneEvent(payload, frame.length, true)) {
                WarnOfMessageDrop();
                break;
            }
            copy.SetDataSize(0);
            copy.AddData(frameLength, bytes);
            RouteBroadcast(frame, copy.GetData(), messages, frame.kind == Frame::kSceneMessage);
            break;
        case Frame::kVoice:
            if (mayAct)
                Frame::AppendGrowing(stream, frameLength, bytes);
            break;
        case Frame::kSystem:
        case Frame::kSystemToServer:
        case Frame::kSystemToClient:
            retryCount = 0;
            replyTimer.Reset();
            inactivityTimer.Reset();
            awaitingReply.store(0);
            Frame::AppendGrowing(system, frameLength, bytes);
            break;
        default:
            break;
        }
        position = frame.End();
    }
    return position;
}

// A peer can send refused frames without end: one line per episode, which ends once
// kMessageDropQuietSeconds passed without a refusal, as for the voice it sends too fast.
void KWBINRequest::WarnOfMessageDrop()
{
    if (!messageDropLogged || messageDropTimer.Update() > kMessageDropQuietSeconds)
        Log::Warning(LogCategory::Network, "Multiplayer message dropped: a peer may only send user events");
    messageDropLogged = true;
    messageDropTimer.Reset();
}

// A client's event for its server names the server by the ID of the name the client knows it
// by, which this host cannot tell from its own: an ID that names no user is taken for the
// server's. Ids this host has handed out stay users' (a message to one that has just left is
// dropped, not given to the server), as do the ids clients hold before they are given one.
bool KWBINRequest::IsServerTarget(u32 target) const
{
    GameManager* gameManager = GetGameManager();
    return gameManager != nullptr && target != kNoUser && target > kLastUnassignedUser &&
           target > gameManager->GetLastUserID();
}

// On a host the server is this device: its events reach the main user, as a B frame's record
// reaches each local user, with the record's target rewritten.
void KWBINRequest::DeliverToServer(const Frame& frame, const u8* payload, u32 mainUser, CommandBuffer& messages) const
{
    Buffer record;
    record.AddData(frame.length, payload);
    if (record.GetLength() != frame.length)
        return;
    Frame::WriteU32(record.GetData() + 3, mainUser);
    Frame::AppendGrowing(messages, frame.length, record.GetData());
}

// frameBytes is a private copy of the whole frame; its record is rewritten for each local user.
void KWBINRequest::RouteBroadcast(const Frame& frame, u8* frameBytes, CommandBuffer& messages, bool sceneOnly)
{
    KWBINConnectionManager* manager = GetConnectionManager();
    GameManager* gameManager = GetGameManager();
    const u32 frameLength = Frame::kSize + frame.length;
    const bool filterScene = sceneOnly && serverVersion.load() > 1;
    if (manager != nullptr && manager->IsHosting()) {
        // Who the frame reaches is looked up, not searched for: a frame for a scene nobody
        // is in costs a look-up whatever the number of users and connections.
        relayTargets.clear();
        if (manager->GetRelayTargets(manager->GetRequestUser(this, 0), filterScene, frame.target, relayTargets)) {
            // Each connection gets the frame once; the sender and this device's own users
            // (served below) get nothing back.
            relayReached.clear();
            for (u32 member : relayTargets) {
                KWBINRequest* to = manager->GetUserRequest(member);
                if (to == nullptr || to == this || to->IsLoopback() ||
                    std::find(relayReached.begin(), relayReached.end(), to) != relayReached.end())
                    continue;
                relayReached.push_back(to);
                to->ForwardBroadcastFrame(frameLength, frameBytes);
            }
        }
    }
    if (gameManager == nullptr)
        return;
    gameManager->LockUsers();
    Game* game = gameManager->GetGame();
    if (game != nullptr) {
        for (GamePlayer* user : game->GetLocalUsers()) {
            if (filterScene && user->GetSceneID() != frame.target)
                continue;
            u8* record = frameBytes + Frame::kSize;
            record[2] = 17;
            Frame::WriteU32(record + 3, user->GetID());
            Frame::AppendGrowing(messages, frame.length, record);
        }
    }
    gameManager->UnlockUsers();
}

} // namespace Corvane::ClientCore
