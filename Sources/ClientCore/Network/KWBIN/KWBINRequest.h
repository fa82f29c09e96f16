#pragma once

#include "ClientCore/Network/KWBIN/KWBINFrame.h"
#include "EngineCore/Kernel/Origin.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/CommandBuffer.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Timer.h"

#include <atomic>
#include <vector>

struct sockaddr_in;

namespace Corvane::EngineCore {
class SNDStream;
}

namespace Corvane::ClientCore {

class GameManager;
class KWBINConnectionManager;
class NetworkManager;

// One end of a multiplayer connection: a socket to a server, a socket the listener accepted,
// a peer of a peer session, the listener itself, or (on a hosting device) a loopback endpoint
// through which the device's own users reach its server. The connection thread moves bytes
// and cuts frames into one of two receive sets while the main thread drains the other.
class KWBINRequest {
public:
    using u8 = EngineCore::u8;
    using u16 = EngineCore::u16;
    using u32 = EngineCore::u32;
    using u64 = EngineCore::u64;
    using i32 = EngineCore::i32;
    using String = EngineCore::String;
    using Buffer = EngineCore::Buffer;
    using CommandBuffer = EngineCore::CommandBuffer;

    enum TransportKind : i32 { kSockets = 1, kPeerSession = 2, kNoTransport3 = 3, kNoTransport4 = 4 };
    enum Role : u8 { kRoleMain = 0x01, kRoleMessages = 0x02, kRoleVoice = 0x04 };
    static constexpr u16 kNoPort = 0xFFFF;
    static constexpr u16 kPeerSessionPort = 0;
    static constexpr u32 kNoUser = 0xFFFFFFFF;
    // Ids up to this one are a client's own until a server assigns one.
    static constexpr u32 kLastUnassignedUser = 4;
    static constexpr u32 kUserIDAttempts = 1024;
    // Received voice waiting to be decoded is kept for at most this many seconds.
    static constexpr u32 kVoiceBacklogSeconds = 2;
    static constexpr u32 kVoiceBlockBytes = 260;
    // Received voice dropped for a backlog logs once until this long passed without a drop.
    static constexpr float kVoiceQuietSeconds = 10.0f;
    static u32 VoiceBacklogCap(u16 rate, u8 channels);
    // Voice frames waiting to be sent to the other end.
    static constexpr u32 kMaxOutgoingVoice = 128u << 10;
    // Messages and system frames waiting to be sent to the other end.
    static constexpr u32 kMaxOutgoingFrames = 1u << 20;
    // An emptied receive buffer keeps at most this much storage (a read turn's first chunk),
    // each emptied frame set, main-thread buffer and outgoing queue at most kKeptFrameStorage:
    // past it the storage is given back, so that a connection that once took a large frame
    // does not keep a frame's worth of memory in every buffer for as long as it lives.
    static constexpr u32 kKeptReceiveStorage = 64u << 10;
    static constexpr u32 kKeptFrameStorage = 16u << 10;
    static constexpr u32 kReceiveReserve = kKeptReceiveStorage;
    // A refused message frame logs once until this long passed without another.
    static constexpr float kMessageDropQuietSeconds = 10.0f;
    // A user refused for a full session logs once until this long passed without another: a
    // connection that enters and leaves with its users at the cap is refused without end.
    static constexpr float kSessionRefusalQuietSeconds = 10.0f;
    // Gives back storage a buffer no longer needs: all of it once the buffer is empty, and down
    // to `kept` while it holds at most half of that. A buffer that stays within `kept` (an
    // ordinary game's traffic) is never reallocated.
    static void TrimStorage(Buffer& buffer, u32 kept);
    // What one receive step reads at most, and the room a socket read makes at a time.
    static constexpr u32 kReadPerTurn = 128u << 10;
    static constexpr u32 kReceiveChunk = 64u << 10;
    // The bytes of system frames one connection hands the game per frame, besides its share of
    // frames: past them the rest waits for the next frame (a larger frame is handled alone).
    static constexpr u32 kSystemBytesPerFrame = 1u << 20;
    static constexpr const char* kLocalHost = "LocalHost";

    KWBINRequest(NetworkManager* manager, i32 socket, i32 kind, u8 roles = 0, u32 receiveReserve = kReceiveReserve);
    ~KWBINRequest();
    KWBINRequest(const KWBINRequest&) = delete;
    KWBINRequest& operator=(const KWBINRequest&) = delete;

    void SetNetworkManager(NetworkManager* manager) { networkManager = manager; }
    void SetTransportKind(i32 kind) { transportKind = kind; }
    i32 GetTransportKind() const { return transportKind; }
    void SetSocket(i32 descriptor) { socket.store(descriptor); }
    i32 GetSocket() const { return socket.load(); }
    void SetPeerID(const char* id);
    String GetPeerID() const;
    const String& GetHost() const { return host; }
    u16 GetPort() const { return port; }
    Buffer& GetReceiveBuffer() { return receiveBuffer; }
    bool IsClientSide() const { return clientSide != 0; }
    bool IsConnected() const;
    bool IsClosed() const { return timedOut.load() || connectFailed.load(); }
    bool IsRemoteHost() const { return port != kNoPort && !(host == kLocalHost); }
    bool IsLoopback() const;
    // The server a client connects to, and who named it: a game's is reached under the address
    // rule.
    void SetHost(EngineCore::Origin origin, const String& newHost, u16 newPort);
    void Close();

    // Connection thread.
    bool ReceivePending();
    bool SendPending();
    bool IsInactive();
    void ResetTimers();
    void SendPing();
    bool HasPendingOutput();
    // Whether the frames received and not yet handed to the game are at the manager's cap, so
    // that nothing more is read; one that stays there longer than the socket time-out is
    // closed.
    bool HoldsTooMuch();
    // Appends bytes delivered by a peer session and cuts them into frames.
    void DeliverBytes(const u8* data, u32 size);

    // Transport dispatch by kind.
    bool Connect();
    bool Reconnect();
    bool Listen(u16 listenPort);
    i32 TransportSend(Buffer& data);
    // Receives at most `most` bytes.
    i32 TransportReceive(Buffer& data, u32 most = 0xFFFFFFFF);
    i32 GetLastTransportError() const;

    // Queueing, either thread.
    bool SendSystemFrame(u32 code, u32 user, u32 extra, bool serverRole);
    void ForwardMessageFrame(u32 length, const u8* frame);
    void ForwardBroadcastFrame(u32 length, const u8* frame);
    void ForwardStreamFrame(u32 length, const u8* frame);

    // Main-thread hand-over; each returns whether its main-thread buffer holds data.
    bool TakeSystemFrames();
    bool TakeMessages();
    bool TakeStreamFrames();

    // Cuts whole frames out of data and routes them; returns the bytes consumed: the frames and
    // the bytes before them that can start no frame.
    u32 ReadFrames(const u8* data, u32 size, CommandBuffer& messages, CommandBuffer& system, Buffer& stream);

    // Frame meaning (main thread, and the connection thread for hellos and pings).
    bool BuildSystemFrames(u32 code, u32 user, u32 extra, Buffer& out, bool serverRole);
    // Each handles at most `budget` records or frames and keeps the rest for the next frame;
    // system frames also stop once the next would take their bytes past `byteBudget`.
    void HandOverMessages(u32 budget = 0xFFFFFFFF);
    void ProcessSystemFrames(u32 budget = 0xFFFFFFFF, u32 byteBudget = 0xFFFFFFFF);
    void ProcessVoiceFrames(u32 budget = 0xFFFFFFFF);
    // Bytes received and cut into frames that the game has not been handed yet.
    u32 ReceivedBytesWaiting() const { return heldInSets.load() + heldOnMainThread.load(); }
    // The storage the connection's receive side holds: the receive buffer, both receive sets and
    // the main thread's buffers at its last look. What the host's receive budget counts: a
    // buffer emptied keeps its storage until it is trimmed, so its length would undercount.
    u32 ReceivedBytesHeld() const
    {
        return receiveStorage.load() + setStorage[0].load() + setStorage[1].load() + mainThreadStorage.load();
    }
    // The storage of the frames and voice waiting to be sent to the other end. A peer that never
    // reads makes the host hold them, so the host's budget counts them beside what it received.
    u32 SendBytesHeld() const { return sendStorage.load(); }
    u64 BytesHeld() { return u64(ReceivedBytesHeld()) + SendBytesHeld(); }
    // Called by the manager before any other thread sees an accepted connection: from then on the
    // storage of its buffers counts in the host's total (KWBINConnectionManager::AddHostBytes).
    void CountAgainst(KWBINConnectionManager* manager);
    // Records a buffer's storage in its slot and the change in the host's total.
    void StoreStorage(std::atomic<u32>& slot, u32 value);
    // Room in the host's budget for buffers about to grow by `bytes` (always, for a connection
    // that does not count); given back once the grown storage was stored.
    bool ReserveGrowth(u64 bytes);
    void ReleaseGrowth(u64 bytes);
    // The most a buffer's storage grows when `more` bytes are appended to it: in one append, or
    // in many (`stepwise`: each may double it, so the end is below twice what it then holds).
    static u64 GrowthFor(const Buffer& buffer, u64 more, bool stepwise);
    // Closes the connection from the connection thread; the main thread deletes it.
    void CloseFromThread();
    void NoteMainThreadBacklog();

    // Socket transport.
    bool SocketConnect();
    bool SocketResolveAddress(::sockaddr_in& address, bool viaProxy);
    bool SocksHandshake(i32 descriptor);
    bool SocketReconnect();
    bool SocketListen(u16 listenPort);
    i32 SocketSend(Buffer& data);
    i32 SocketReceive(Buffer& data, u32 most = 0xFFFFFFFF);
    void SocketClose();

    KWBINConnectionManager* GetConnectionManager() const;
    GameManager* GetGameManager() const;

    // State shared with the connection manager and the transport loops.
    std::atomic<u8> awaitingReply{0};
    u8 clientSide = 1;
    std::atomic<u8> roles{0};
    std::atomic<u8> serverVersion{0};
    std::atomic<u8> clientVersion{0};
    // Set once the other end's application id was admitted (server side).
    std::atomic<u8> admitted{0};
    // Server side: the IPv4 address of the other end (network order, 0 when none), and the time
    // since the connection was accepted, which bounds how long it may stay without identifying.
    u32 peerAddress = 0;
    // Told apart from a request made later at the same address.
    const EngineCore::u64 serial = NextSerial();
    EngineCore::Timer acceptedTimer{true};
    EngineCore::Timer inactivityTimer;
    EngineCore::Timer replyTimer;
    std::atomic<u32> retryCount{0};
    std::atomic<bool> transportError{false};
    std::atomic<bool> timedOut{false};
    std::atomic<bool> connectFailed{false};
    // Set by the connection thread while it connects this request without the requests' lock;
    // the main thread deletes no request so marked.
    std::atomic<bool> connecting{false};
    // The keep-alive gave up on the server's answer: the connection thread connects again.
    std::atomic<bool> reconnectDue{false};
    Buffer outgoingStreamFrames;
    Buffer spareOutgoingStreamFrames;
    EngineCore::SNDStream* voiceStream = nullptr;
    bool voiceDropLogged = false;
    EngineCore::Timer voiceDropTimer;
    // When the last outgoing voice frame was dropped (steady clock, milliseconds; 0: never): a
    // drop after kVoiceQuietSeconds without one starts a new episode, and only that is logged.
    std::atomic<EngineCore::i64> outgoingVoiceDropAt{0};

private:
    static EngineCore::u64 NextSerial()
    {
        static std::atomic<EngineCore::u64> next{1};
        return next.fetch_add(1);
    }
    bool TakePending(std::vector<u32>& list, u32 id, bool front);
    u32 CutIntoFillSet();
    void TrimReceiveBuffer();
    void WarnOfMessageDrop();
    bool LearnVersion(const KWBINFrameHeader& frame, const u8* payload, bool serverRole);
    // sessionNews: a client's Hello answer that follows the server's frame about the same user
    // entering or leaving the session, not an answer to a Hello of its own.
    void HandleSystemFrame(const KWBINFrameHeader& frame, const u8* payload, bool serverRole, bool sessionNews);
    bool IsHelloPending();
    bool Admits(u32 applicationID) const;
    bool OwnsUser(u32 user) const;
    bool ClaimUserID(u32 user);
    bool HoldsAllItsUsers() const;
    bool RefusedForItsUsers(u32 u);
    u32 ClaimNextUserID();
    void ProcessHelloAnswer(const u8* payload, u32 length);
    void FailOnNoUserID(u32 user);
    void WarnOfFault(const char* text);
    // Plays voice from a user the game knows; false, playing nothing, for any other sender.
    bool PlayVoice(u32 sender, const u8* data, u32 length, u16 rate, u8 channels);
    void AppendVoice(u32 sender, const u8* data, u32 length);
    void ComputeVoiceGains(u32 sender, EngineCore::i32& left, EngineCore::i32& right);
    void RouteBroadcast(const KWBINFrameHeader& frame, u8* frameBytes, CommandBuffer& messages, bool sceneOnly);
    bool PeerSessionSend(Buffer& data);
    bool QueueOutgoing(u32 length, const u8* frame, bool rewriteTarget, u32 target);
    bool IsServerTarget(u32 target) const;
    void DeliverToServer(const KWBINFrameHeader& frame, const u8* payload, u32 mainUser, CommandBuffer& messages) const;

    Buffer receiveBuffer;
    CommandBuffer systemFrames;
    CommandBuffer incomingMessages;
    Buffer streamFrames;
    Buffer frameScratch;
    Buffer buildScratch;
    CommandBuffer receivedMessages[2];
    EngineCore::Mutex receiveMutex[2];
    CommandBuffer receivedSystemFrames[2];
    std::atomic<u8> fillFirstSet{1};
    Buffer receivedStreamFrames[2];
    Buffer outgoingFrames;
    EngineCore::Mutex outgoingMutex;
    NetworkManager* networkManager = nullptr;
    String host;
    u16 port = kNoPort;
    EngineCore::Origin hostOrigin = EngineCore::Origin::Game;
    i32 transportKind = kSockets;
    mutable EngineCore::Mutex peerMutex;
    String peerID;
    std::atomic<i32> socket{-1};
    i32 lastError = 0;
    // Ids this end asked the server to confirm; only answers about them rename a user.
    std::vector<u32> pendingIdentify;
    // Ids whose Hello awaits its answer; a version-1 answer's assigned id is theirs.
    std::vector<u32> pendingHello;
    // Main thread: the last system frame handled as a client told of this user entering or
    // leaving the session. A server follows such a frame with its session list, unasked.
    bool sessionNewsLast = false;
    u32 sessionNewsUser = 0;
    EngineCore::Mutex pendingMutex;
    // Bytes of frames in the receive sets, and in the main thread's buffers at its last look.
    std::atomic<u32> heldInSets{0};
    std::atomic<u32> heldOnMainThread{0};
    // Storage (capacity) of the receive buffer, of each receive set (under its lock) and of the
    // main thread's buffers at its last look.
    std::atomic<u32> receiveStorage{0};
    std::atomic<u32> setStorage[2]{};
    std::atomic<u32> mainThreadStorage{0};
    // Storage of the two outgoing queues (under outgoingMutex when stored).
    std::atomic<u32> sendStorage{0};
    // The manager whose host total this connection's storage counts in (accepted connections).
    KWBINConnectionManager* countedBy = nullptr;
    // Connection thread: since when the frames waiting have been at the cap.
    EngineCore::Timer overCapTimer;
    bool overCap = false;
    // Connection thread: the users and connections a relayed frame reaches, kept between frames.
    std::vector<u32> relayTargets;
    std::vector<KWBINRequest*> relayReached;
    // Set once a refusal of a user past this connection's number of ids, or of a user for a full
    // session, was logged; a full session's refusals log once until kSessionRefusalQuietSeconds
    // pass without one (sessionRefusalTimer runs from the last).
    bool usersRefusalLogged = false;
    bool sessionRefusalLogged = false;
    EngineCore::Timer sessionRefusalTimer{true};
    // Connection thread: a refused message frame was logged, and when the last was refused.
    bool messageDropLogged = false;
    EngineCore::Timer messageDropTimer{true};
};

} // namespace Corvane::ClientCore
