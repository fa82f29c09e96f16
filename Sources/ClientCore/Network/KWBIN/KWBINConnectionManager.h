#pragma once

#include "ClientCore/Network/KWBIN/KWBINFrame.h"
#include "EngineCore/Kernel/Origin.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Core/Timer.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace Corvane::EngineCore {
class CommandBuffer;
}

namespace Corvane::ClientCore {

class KWBINRequest;
class NetworkManager;
class PeerSession;

// The single owner of multiplayer traffic. Its thread runs the loop of the transport kind
// (sockets or the peer session) that moves bytes in and out of every request; on the main
// thread it connects, hosts, searches, keeps which user is reachable through which request
// and who is in which session, and hands received frames to the game once per frame.
class KWBINConnectionManager : public EngineCore::Thread {
public:
    using u8 = EngineCore::u8;
    using u16 = EngineCore::u16;
    using u32 = EngineCore::u32;
    using i32 = EngineCore::i32;
    using u64 = EngineCore::u64;
    using i64 = EngineCore::i64;
    using String = EngineCore::String;
    using Buffer = EngineCore::Buffer;

    static constexpr const char* kDefaultSessionName = "Default";
    static constexpr const char* kDefaultRemoteDebugGameName = "TolvaRemote";
    static constexpr u32 kDefaultWildcardApplicationID = 0xFFFFFFFF;
    // What one peer may hold of the host: user ids per connection (a device has few local
    // users), users in the session, bytes received and not yet handed to the game, and the
    // remote messages, system and voice frames handed over per frame, shared by the connections.
    static constexpr u32 kDefaultMaxUsersPerConnection = 8;
    static constexpr u32 kDefaultMaxSessionUsers = 64;
    static constexpr u32 kDefaultReceiveCap = 1u << 20;
    static constexpr u32 kDefaultRemoteMessagesPerFrame = 256;
    // What peers from the network may hold of a host, whoever they are: connections at once
    // (the session's users, each with a main and a voice connection), connections from one
    // address, the seconds a connection has to identify, and the bytes received and not yet
    // handed to the game across every connection (each also keeps its own receive cap).
    static constexpr u32 kDefaultMaxConnections = 2 * kDefaultMaxSessionUsers;
    static constexpr u32 kDefaultMaxConnectionsPerAddress = 16;
    static constexpr u32 kDefaultIdentifySeconds = 10;
    static constexpr u32 kDefaultReceiveBudget = 32u << 20;
    // Connections taken from the listener's queue in one loop turn.
    static constexpr u32 kAcceptsPerTurn = 64;

    struct FoundServer {
        String name;
        String host;
        i32 port = 0;
    };

    KWBINConnectionManager();
    ~KWBINConnectionManager() override;

    void SetNetworkManager(NetworkManager* manager) { networkManager = manager; }
    NetworkManager* GetNetworkManager() const { return networkManager; }
    void SetStreamMagic(const char* magic) { streamMagic = magic; }
    const String& GetStreamMagic() const { return streamMagic; }

    // Main thread.
    void Update();
    void Reset();
    // Connects to a server, or disconnects (an empty host); `origin` says who named it.
    void Connect(EngineCore::Origin origin, const String& host, u16 port);
    void CreateServer(u16 port);
    void SearchServers(i32 port);
    // The request is complete (side included) before the connection thread can see it.
    KWBINRequest* AddRequest(i32 socket, const char* peerID = nullptr, bool clientSide = true);
    void UnregisterRequest(KWBINRequest* request);
    void CreateClientRequests();

    bool MapUserRequest(KWBINRequest* request, u32 user);
    bool MapUserVoiceRequest(KWBINRequest* request, u32 user);
    bool UnmapUser(u32 user);
    bool HasUserRequest(u32 user);
    KWBINRequest* GetUserRequest(u32 user);
    KWBINRequest* GetUserVoiceRequest(u32 user);
    u32 GetRequestUser(const KWBINRequest* request, u32 n);
    u32 CountRequestUsers(const KWBINRequest* request);
    KWBINRequest* FindRequestByPeerID(const char* peerID);

    // Connection thread, with the requests locked: the users a scene (S) or session (C) frame
    // from `sender` reaches through other connections of this host, from what the main thread
    // published at the end of its last update. False, with nothing added, when the frame reaches
    // nobody here: the sender is in no session, or no user of its session is in that scene.
    // The ids come in the order of the session's members.
    bool GetRelayTargets(u32 sender, bool filterScene, u32 scene, std::vector<u32>& out);

    bool AddUserToSession(const String& name, u32 user);
    bool RemoveUserFromSession(const String& name, u32 user);
    String GetUserSession(u32 user);
    bool GetSessionUsers(const String& name, std::vector<u32>& out);
    u32 GetSessionCount();
    String GetSessionNameAt(u32 index);
    u32 GetSessionUserCount(const String& name);
    // Tells the session's other connections; exclude (the connection the news came from) is skipped.
    void NotifySessionUsers(u32 code, u32 user, u32 extra, const KWBINRequest* exclude = nullptr);

    bool BuildMessageFrame(EngineCore::CommandBuffer* message, u32 sender, u32 target, Buffer* out);
    bool BuildVoiceFrame(Buffer* data, u32 sender, u32 target, u32 format, Buffer& out);

    KWBINRequest* GetMainRequest() const { return mainRequest; }
    KWBINRequest* GetVoiceRequest() const { return voiceRequest; }
    KWBINRequest* GetListenerRequest() const { return listenerRequest; }
    const std::vector<KWBINRequest*>& GetRequests() const { return requests; }
    bool IsHosting() const { return hosting.load(); }
    i32 GetTransportKind() const { return transportKind.load(); }
    float GetLastRoundTrip() const { return lastRoundTrip.load(); }
    void SetLastRoundTrip(float seconds) { lastRoundTrip.store(seconds); }
    float RestartPingTimer();
    float ReadPingTimer();
    // Asks for a disconnection once the current pass over the requests ends.
    void RequestDisconnect() { disconnectRequested = true; }
    void RequestThreadStop() { RequestStop(); }

    // Settings.
    void SetListenAddress(const String& address) { listenAddress = address; }
    // What the receive buffer of each connection added later reserves (64 KiB unless a test or a
    // fuzz target asks for another; the buffer grows with the bytes either way). The default is
    // KWBINRequest::kReceiveReserve.
    void SetReceiveReserve(u32 bytes) { receiveReserve.store(bytes); }
    const String& GetListenAddress() const { return listenAddress; }
    void SetHostName(const String& name) { hostName = name; }
    String GetLocalHostName() const;
    void SetMaxPayload(u32 bytes) { maxPayload.store(bytes); }
    u32 GetMaxPayload() const { return maxPayload.load(); }
    void SetMaxUsersPerConnection(u32 users) { maxUsersPerConnection.store(users); }
    u32 GetMaxUsersPerConnection() const { return maxUsersPerConnection.load(); }
    void SetMaxSessionUsers(u32 users) { maxSessionUsers.store(users); }
    u32 GetMaxSessionUsers() const { return maxSessionUsers.load(); }
    void SetReceiveCap(u32 bytes) { receiveCap.store(bytes); }
    u32 GetReceiveCap() const { return receiveCap.load(); }
    void SetRemoteMessagesPerFrame(u32 count) { remoteMessagesPerFrame.store(count); }
    u32 GetRemoteMessagesPerFrame() const { return remoteMessagesPerFrame.load(); }
    void SetMaxConnections(u32 count) { maxConnections.store(count); }
    u32 GetMaxConnections() const { return maxConnections.load(); }
    void SetMaxConnectionsPerAddress(u32 count) { maxConnectionsPerAddress.store(count); }
    u32 GetMaxConnectionsPerAddress() const { return maxConnectionsPerAddress.load(); }
    void SetIdentifySeconds(u32 seconds) { identifySeconds.store(seconds); }
    u32 GetIdentifySeconds() const { return identifySeconds.load(); }
    void SetReceiveBudget(u32 bytes) { receiveBudget.store(bytes); }
    u32 GetReceiveBudget() const { return receiveBudget.load(); }
    // The storage every accepted connection holds for its peer, until it is deleted: its receive
    // buffer, both receive sets, the main thread's buffers and its outgoing queues. Each keeps
    // its share up to date as a buffer's storage changes (AddHostBytes); a buffer about to grow
    // asks for the room first (ReserveHostBytes), which is refused past the receive budget, so
    // that the total never passes it. A refusal is remembered until the connection thread's
    // next turn, which then closes the largest holders (EnforceHostLimits).
    bool ReserveHostBytes(u64 bytes);
    void ReleaseHostBytes(u64 bytes) { hostBytes.fetch_sub(bytes); }
    void AddHostBytes(i64 delta) { hostBytes.fetch_add(u64(delta)); }
    u64 GetHostBytesHeld() const { return hostBytes.load(); }
    u64 GetHostRoom() const
    {
        const u64 held = hostBytes.load(), budget = receiveBudget.load();
        return held < budget ? budget - held : 0;
    }
    void SetRemoteDebugGameName(const String& name) { remoteDebugGameName = name; }
    const String& GetRemoteDebugGameName() const { return remoteDebugGameName; }
    void SetWildcardApplicationID(u32 id) { wildcardApplicationID = id; }
    u32 GetWildcardApplicationID() const { return wildcardApplicationID; }
    void SetPeerSessionAvailable(bool on) { peerSessionAvailable = on; }
    bool IsPeerSessionAvailable() const { return peerSessionAvailable; }
    void SetPeerSessionFolder(const String& folder);
    PeerSession* GetPeerSession() const { return peerSession; }

    // Connection thread.
    u32 Run() override;
    u32 RunSocketLoop();
    u32 RunPeerSessionLoop();
    void ProbeNextLocalServer();
    void ConnectClientRequests();
    void StartSocketSearch(i32 port);
    void StartPeerSessionSearch(i32 port);
    void AddFoundServer(const FoundServer& server);
    void LockRequests() { requestsMutex.Lock(); }
    void UnlockRequests() { requestsMutex.Unlock(); }
    EngineCore::Mutex& GetAcceptMutex() { return acceptMutex; }
    std::vector<i32>& GetAcceptedSockets() { return acceptedSockets; }
    void WarnFromThread(const char* text);
    // A fault that closed a connection from outside, or a connection the listener refused.
    // Fresh connections can repeat one without end, so each text is logged at most once per
    // kStrangerFaultSeconds, the next line with the number not logged in between. `line`, when
    // given, is what is logged for the text (the text with its details filled in). Any thread.
    void WarnOfStrangerFault(const char* text, const char* line = nullptr);
    static constexpr float kStrangerFaultSeconds = 10.0f;
    // Takes the connections waiting on the listener, refusing those past the caps.
    void AcceptConnections();
    // With the requests locked: closes connections from outside that did not identify in
    // time, then the largest holders while all of them hold more than the budget.
    void EnforceHostLimits();

private:
    void StopThreadAndWait();
    void StartThread();
    void DeleteAllRequests();
    void ClearCurrentServer();
    void ApplyThreadResults();
    void RegisterLocalServer(const String& name);
    void RemoveRequestFromList(KWBINRequest* request);
    // With the requests locked: keeps the per-connection index beside userRequests.
    void SetUserRequestLocked(u32 user, KWBINRequest* request);
    void EraseUserLocked(u32 user);
    // Main thread: publishes who of each session is where, for the connection thread to route.
    void PublishRoutes();

    KWBINRequest* listenerRequest = nullptr;
    KWBINRequest* mainRequest = nullptr;
    KWBINRequest* voiceRequest = nullptr;
    std::vector<KWBINRequest*> requests;
    std::vector<i32> acceptedSockets;
    std::vector<u32> sessionUserScratch;
    std::map<std::string, std::vector<u32>> sessionUsers;
    std::map<u32, std::string> userSessions;
    std::map<u32, KWBINRequest*> userRequests;
    // The users of each connection in ascending order: what userRequests maps to it.
    std::map<const KWBINRequest*, std::vector<u32>> requestUsers;
    // What the main thread last published of the sessions, under routesMutex: the members of
    // each session that are not this device's own users, all of them and by scene (a member
    // with no player yet is in no scene).
    struct Routes {
        std::map<std::string, std::vector<u32>> sessionMembers;
        std::map<std::string, std::map<u32, std::vector<u32>>> sessionScenes;
    };
    Routes routes;
    Routes routesScratch;
    EngineCore::Mutex routesMutex;
    std::map<u32, KWBINRequest*> userVoiceRequests;
    EngineCore::Mutex requestsMutex;
    EngineCore::Mutex acceptMutex;
    NetworkManager* networkManager = nullptr;
    EngineCore::Mutex pingMutex;
    EngineCore::Timer pingTimer;
    std::atomic<float> lastRoundTrip{-1.0f};
    std::atomic<bool> resetCurrentOnStop{true};
    std::atomic<bool> hosting{false};
    std::atomic<i32> searchPort{-1};
    std::atomic<i32> probeIndex{0};
    i32 idleCounter = 0;
    std::atomic<i32> transportKind{1};
    std::atomic<u32> receiveReserve{64u << 10};
    String streamMagic;
    Buffer voiceScratch;
    bool disconnectRequested = false;
    // Set by the loop when it gave up on its own (a time-out or a lost server).
    std::atomic<bool> gaveUp{false};
    // Set by the main thread when the environment left the searching state.
    std::atomic<bool> searchAbandoned{false};
    // Results of the thread that the main thread applies to the environment.
    EngineCore::Mutex resultsMutex;
    std::vector<FoundServer> foundServers;
    bool searchFinished = false;
    bool clearCurrentOnStop = false;
    String listenAddress;
    String hostName;
    std::atomic<u32> maxPayload{KWBINFrameHeader::kDefaultMaxPayload};
    std::atomic<u32> maxUsersPerConnection{kDefaultMaxUsersPerConnection};
    std::atomic<u32> maxSessionUsers{kDefaultMaxSessionUsers};
    std::atomic<u32> receiveCap{kDefaultReceiveCap};
    std::atomic<u32> remoteMessagesPerFrame{kDefaultRemoteMessagesPerFrame};
    std::atomic<u32> maxConnections{kDefaultMaxConnections};
    std::atomic<u32> maxConnectionsPerAddress{kDefaultMaxConnectionsPerAddress};
    std::atomic<u32> identifySeconds{kDefaultIdentifySeconds};
    std::atomic<u32> receiveBudget{kDefaultReceiveBudget};
    std::atomic<u64> hostBytes{0};
    std::atomic<bool> hostBudgetRefused{false};
    struct StrangerFault {
        const char* text;
        EngineCore::Timer sinceLogged{true};
        u32 notLogged = 0;
    };
    std::vector<StrangerFault> strangerFaults;
    EngineCore::Mutex strangerFaultMutex;
    String remoteDebugGameName{kDefaultRemoteDebugGameName};
    u32 wildcardApplicationID = kDefaultWildcardApplicationID;
    bool peerSessionAvailable = false;
    PeerSession* peerSession = nullptr;
    // When the pings of the first reply were last sent (a closed peer must not be flooded).
    EngineCore::Timer firstPingTimer;
    bool firstPingSent = false;

    friend class KWBINRequest;
};

} // namespace Corvane::ClientCore
