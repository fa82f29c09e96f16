/*
 * Carries bytes between one server and its clients over UNIX-domain stream sockets, with one mutex
 * guarding the sockets, the queues and the search state. CreateServer, Search and Connect set up a
 * role. Send queues bytes on a peer, and Pump then does the recurring work: it finishes a search,
 * accepts clients, drains the queues and reads what has arrived. Pump gathers input under the lock
 * but hands it to the requests after releasing it. State changes and search results wait here
 * until TakeEvents and TakeSearchResult collect them. The private helpers take no lock themselves
 * and rely on the caller holding it.
 */
#include "ClientCore/Network/KWBIN/PeerSession.h"

#include "ClientCore/Network/KWBIN/KWBINConnectionManager.h"
#include "ClientCore/Network/KWBIN/KWBINRequest.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Corvane::ClientCore {

using namespace EngineCore;
using Frame = KWBINFrameHeader;

namespace {

constexpr const char* kSuffix = ".peer";

// Fails when the path and its terminating zero do not fit in sun_path. Where that array holds 108
// bytes, as on Linux, a path of 107 characters passes and one of 108 is refused instead of being
// cut short.
bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

// An empty name becomes "peer", so the server's socket file always has a name before its suffix.
PeerSession::PeerSession(KWBINConnectionManager* owner, const String& sessionFolder, const String& name)
    : manager(owner), folder(sessionFolder), displayName(name.IsEmpty() ? String("peer") : name)
{
}

PeerSession::~PeerSession()
{
    mutex.Lock();
    TearDown();
    mutex.Unlock();
}

// Returns to the state before any role was taken, so that a new role does not inherit old sockets.
// The socket file is removed only while listener is open. Peers dropped here produce no
// disconnected event, and events already queued stay for TakeEvents.
void PeerSession::TearDown()
{
    for (Peer& peer : peers)
        if (peer.descriptor >= 0)
            close(peer.descriptor);
    peers.clear();
    if (listener >= 0) {
        close(listener);
        unlink(listenPath.c_str());
        listener = -1;
    }
    searching = false;
    serverFound.clear();
}

void PeerSession::PushEvent(const std::string& peer, PeerState state)
{
    events.push_back(Event{peer, state});
}

int PeerSession::FindDescriptor(const std::string& peer)
{
    const Peer* entry = FindPeer(peer);
    return entry != nullptr ? entry->descriptor : -1;
}

// The pointer goes into the peers vector, so it holds only until a peer is added or erased, and
// only under the lock.
PeerSession::Peer* PeerSession::FindPeer(const std::string& peer)
{
    for (Peer& entry : peers)
        if (entry.id == peer)
            return &entry;
    return nullptr;
}

// Writes what the peer's socket takes now, never waiting: the session's lock is held, and the
// main thread takes it every frame. A socket that fails is noticed by the next read.
void PeerSession::Flush(Peer& peer)
{
    size_t sent = 0;
    while (sent < peer.outgoing.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that could end the process.
        ssize_t n = ::send(peer.descriptor, peer.outgoing.data() + sent, peer.outgoing.size() - sent,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    // Only the accepted prefix goes. If 300 of 1000 bytes were taken, the other 700 stay in order
    // for the next Send or Pump.
    peer.outgoing.erase(peer.outgoing.begin(), peer.outgoing.begin() + long(sent));
}

bool PeerSession::CreateServer(KWBINRequest* listenerRequest)
{
    if (listenerRequest == nullptr)
        return false;
    mutex.Lock();
    TearDown();
    hosting.store(true);
    std::string name = displayName.GetBuffer();
    // A slash would make the name a path of its own, so "a/b" listens as "a_b.peer" inside the
    // folder.
    std::replace(name.begin(), name.end(), '/', '_');
    listenPath = std::string(folder.GetBuffer()) + "/" + name + kSuffix;
    sockaddr_un address;
    bool ready = MakeAddress(listenPath, address);
    if (ready) {
        // bind fails if the path already exists, so a socket file left by an earlier run has to go
        // first.
        unlink(listenPath.c_str());
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ready = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                listen(listener, 64) == 0;
    }
    if (!ready && listener >= 0) {
        close(listener);
        listener = -1;
    }
    request = listenerRequest;
    mutex.Unlock();
    if (ready)
        listenerRequest->SetPeerID(KWBINRequest::kLocalHost);
    return ready;
}

// Only marks the search as wanted; the next Pump scans the folder and connects. Clearing
// searchEnded keeps an earlier result from being reported as the answer to this search.
bool PeerSession::Search()
{
    mutex.Lock();
    TearDown();
    searching = true;
    searchEnded = false;
    mutex.Unlock();
    return true;
}

bool PeerSession::Connect(KWBINRequest* joining)
{
    if (joining == nullptr)
        return false;
    std::string server = joining->GetHost().GetBuffer();
    mutex.Lock();
    // After a successful search Pump has already connected to the server it found, so joining that
    // server reuses the connection instead of opening a second one.
    bool connected = FindDescriptor(server) >= 0;
    if (!connected && server.find('/') == std::string::npos && !server.empty()) {
        sockaddr_un address;
        // Non-blocking: a server whose queue is full refuses at once rather than holding the lock.
        int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (descriptor >= 0 && MakeAddress(std::string(folder.GetBuffer()) + "/" + server + kSuffix, address) &&
            ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            peers.push_back(Peer{server, descriptor, {}});
            connected = true;
        } else if (descriptor >= 0) {
            close(descriptor);
        }
    }
    // A failed attempt leaves the previous request in place as the receiver of incoming bytes.
    request = connected ? joining : request;
    mutex.Unlock();
    if (!connected)
        return false;
    // The id comes before the frames because Send finds the peer by it, and reports data for an
    // empty id as taken without queueing it.
    joining->SetPeerID(server.c_str());
    joining->SendSystemFrame(Frame::kIdentify, KWBINRequest::kNoUser, 0, false);
    joining->SendSystemFrame(Frame::kHello, KWBINRequest::kNoUser, 0, false);
    return true;
}

void PeerSession::Disconnect(KWBINRequest* leaving)
{
    if (leaving == nullptr)
        return;
    std::string peer = leaving->GetPeerID().GetBuffer();
    mutex.Lock();
    for (auto it = peers.begin(); it != peers.end(); ++it) {
        if (it->id == peer) {
            // One last attempt to pass on queued bytes; what the socket does not take now is lost
            // with the entry.
            Flush(*it);
            close(it->descriptor);
            peers.erase(it);
            break;
        }
    }
    if (request == leaving)
        request = nullptr;
    mutex.Unlock();
    leaving->SetPeerID("");
}

// Returns the full length or 0, never a part. The length means queued, not yet received by the
// other end.
i32 PeerSession::Send(KWBINRequest* to, const Buffer& data)
{
    if (to == nullptr)
        return 0;
    std::string peer = to->GetPeerID().GetBuffer();
    if (peer.empty())
        return i32(data.GetLength());
    // Taken whole when there is room beside what waits, else left with the request, which
    // offers it again: a peer that does not read holds back its sender, never the lock.
    mutex.Lock();
    Peer* entry = FindPeer(peer);
    // With 2,000,000 bytes waiting, 97,152 of the 2,097,152 are free, so a buffer of 100,000 is
    // refused whole. The min keeps the unsigned subtraction from wrapping below zero.
    bool taken = entry != nullptr && data.GetLength() <= kMaxWaitingToSend - std::min<size_t>(kMaxWaitingToSend, entry->outgoing.size());
    if (taken) {
        entry->outgoing.insert(entry->outgoing.end(), data.GetData(), data.GetData() + data.GetLength());
        Flush(*entry);
    }
    mutex.Unlock();
    return taken ? i32(data.GetLength()) : 0;
}

bool PeerSession::Pump()
{
    bool moved = false;
    mutex.Lock();
    if (searching) {
        // The first server socket in the folder is joined; none ends the search empty.
        DIR* directory = opendir(folder.GetBuffer());
        std::string found;
        if (directory != nullptr) {
            while (dirent* entry = readdir(directory)) {
                std::string name = entry->d_name;
                // The strict comparison skips a file called just ".peer", which would give an
                // empty server name. For "den.peer", 8 characters less the suffix's 5 leaves
                // "den".
                if (name.size() > std::strlen(kSuffix) &&
                    name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) == 0) {
                    found = name.substr(0, name.size() - std::strlen(kSuffix));
                    break;
                }
            }
            closedir(directory);
        }
        searching = false;
        searchEnded = true;
        // Stays false unless the connect below succeeds, so a socket file that nobody answers ends
        // the search as not found.
        serverFoundFlag = false;
        if (!found.empty()) {
            sockaddr_un address;
            int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (descriptor >= 0 && MakeAddress(std::string(folder.GetBuffer()) + "/" + found + kSuffix, address) &&
                ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                peers.push_back(Peer{found, descriptor, {}});
                serverFound = found;
                serverName = found;
                serverFoundFlag = true;
            } else if (descriptor >= 0) {
                close(descriptor);
            }
        }
    }
    if (listener >= 0) {
        // At most 16 clients are accepted per turn, which bounds the time under the lock; the rest
        // stay in the listen queue. The listener is non-blocking, so an empty queue ends the loop
        // at once.
        for (int i = 0; i < 16; ++i) {
            int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted < 0)
                break;
            // TearDown does not reset the counter, so a client of a later server does not get the
            // id of an earlier one.
            std::string id = "peer-" + std::to_string(nextPeer++);
            peers.push_back(Peer{id, accepted, {}});
            PushEvent(id, kStateConnected);
            moved = true;
        }
    }
    for (Peer& peer : peers)
        if (!peer.outgoing.empty()) {
            Flush(peer);
            moved = true;
        }
    std::vector<std::pair<std::string, std::vector<u8>>> received;
    received.reserve(peers.size());
    for (auto it = peers.begin(); it != peers.end();) {
        u8 chunk[16384];
        // One read per peer and turn, so a busy peer cannot hold up the others. If 40,000 bytes
        // are ready, they take at least three turns of up to 16,384 each.
        ssize_t n = ::recv(it->descriptor, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            received.emplace_back(it->id, std::vector<u8>(chunk, chunk + n));
            moved = true;
            ++it;
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // Reached when the other end has closed or the socket has failed; EAGAIN and EINTR
            // only mean trying again next turn. The event is queued before the erase because it
            // reads the entry's id.
            PushEvent(it->id, kStateDisconnected);
            close(it->descriptor);
            it = peers.erase(it);
        } else {
            ++it;
        }
    }
    KWBINRequest* own = request;
    bool serving = hosting.load();
    std::vector<Waiting> pending;
    // Bytes held over from earlier turns go ahead of those just received, which keeps each peer's
    // stream in order.
    pending.swap(waiting);
    for (auto& [peer, bytes] : received)
        pending.push_back(Waiting{peer, std::move(bytes)});
    mutex.Unlock();
    // Bytes reach the request of their peer (a server's connections) or this device's request;
    // a peer that connected this turn has no request yet, and its bytes wait for it.
    std::vector<Waiting> kept;
    for (Waiting& item : pending) {
        KWBINRequest* target = serving ? (manager != nullptr ? manager->FindRequestByPeerID(item.peer.c_str()) : nullptr)
                                       : own;
        if (target != nullptr)
            target->DeliverBytes(item.bytes.data(), u32(item.bytes.size()));
        else if (serving)
            kept.push_back(std::move(item));
    }
    if (!kept.empty()) {
        mutex.Lock();
        bool stillThere = false;
        for (Waiting& item : kept) {
            // Delivery ran without the lock, so the peer may have gone meanwhile. Its bytes are
            // then dropped, as otherwise they could wait forever for a request.
            stillThere = FindDescriptor(item.peer) >= 0;
            if (stillThere)
                waiting.push_back(std::move(item));
        }
        mutex.Unlock();
    }
    return moved;
}

std::vector<PeerSession::Event> PeerSession::TakeEvents()
{
    mutex.Lock();
    std::vector<Event> taken;
    // Swapping empties the queue in one step under the lock, so an event is handed out once and
    // the caller handles it without holding up Pump.
    taken.swap(events);
    mutex.Unlock();
    return taken;
}

// Returns true once per finished search. The outputs are written on every call, so they count as a
// new result only when it returns true.
bool PeerSession::TakeSearchResult(std::string& peer, std::string& name, bool& found)
{
    mutex.Lock();
    bool ended = searchEnded;
    searchEnded = false;
    peer = serverFound;
    name = serverName;
    found = serverFoundFlag;
    mutex.Unlock();
    return ended;
}

} // namespace Corvane::ClientCore
