#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <atomic>
#include <string>
#include <vector>

namespace Corvane::ClientCore {

class KWBINConnectionManager;
class KWBINRequest;

// A peer-to-peer session between devices near each other: one end serves, the others search
// and join it, and bytes travel reliably and in order between a client and the server. Here
// the devices are processes on one machine meeting in a folder of UNIX-domain sockets: the
// server listens on "<folder>/<name>.peer"; a searcher finds the first such socket and joins.
// Peer state changes and received bytes are reported to the connection manager in the
// delegate's terms: a peer connected or disconnected, bytes from a peer.
class PeerSession {
public:
    using u32 = EngineCore::u32;
    using i32 = EngineCore::i32;
    using String = EngineCore::String;

    // What waits for a peer's socket to take it: a request's bytes go here whole or not at all,
    // so that the frames of two requests to one peer never interleave.
    static constexpr u32 kMaxWaitingToSend = 2u << 20;

    enum PeerState : i32 { kStateAvailable = 0, kStateConnected = 2, kStateDisconnected = 3 };
    struct Event {
        std::string peer;
        PeerState state = kStateAvailable;
    };

    PeerSession(KWBINConnectionManager* manager, const String& folder, const String& displayName);
    ~PeerSession();
    PeerSession(const PeerSession&) = delete;
    PeerSession& operator=(const PeerSession&) = delete;

    bool IsHosting() const { return hosting.load(); }
    const String& GetDisplayName() const { return displayName; }

    // Glue called by the connection manager and the request dispatch.
    bool CreateServer(KWBINRequest* listener);
    bool Search();
    bool Connect(KWBINRequest* request);
    void Disconnect(KWBINRequest* request);
    EngineCore::i32 Send(KWBINRequest* request, const EngineCore::Buffer& data);

    // Connection thread: accepts peers, reads their bytes into their requests, notices
    // closed peers and finishes a search. Returns whether anything moved.
    bool Pump();
    // Main thread: peer state changes since the last call, in order.
    std::vector<Event> TakeEvents();
    // Main thread: whether a search ended since the last call, and the server it found.
    bool TakeSearchResult(std::string& peer, std::string& name, bool& found);

private:
    struct Peer {
        std::string id;
        int descriptor = -1;
        std::vector<EngineCore::u8> outgoing;
    };
    // Bytes from a peer whose request the main thread has not created yet.
    struct Waiting {
        std::string peer;
        std::vector<EngineCore::u8> bytes;
    };
    void TearDown();
    void PushEvent(const std::string& peer, PeerState state);
    int FindDescriptor(const std::string& peer);
    Peer* FindPeer(const std::string& peer);
    static void Flush(Peer& peer);

    KWBINConnectionManager* manager;
    String folder;
    String displayName;
    std::atomic<bool> hosting{false};
    EngineCore::Mutex mutex;
    int listener = -1;
    std::string listenPath;
    std::vector<Peer> peers;
    u32 nextPeer = 1;
    KWBINRequest* request = nullptr;
    std::vector<Event> events;
    std::vector<Waiting> waiting;
    bool searching = false;
    bool searchEnded = false;
    bool serverFoundFlag = false;
    std::string serverFound;
    std::string serverName;
};

} // namespace Corvane::ClientCore
