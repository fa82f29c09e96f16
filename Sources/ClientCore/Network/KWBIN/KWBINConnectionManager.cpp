/*
 * Keeps the connections of a multiplayer client or host, with the users and sessions that depend
 * on them. Update drives it once per frame: it collects what the connection thread has left, turns
 * accepted sockets into requests, hands on each request's frames and publishes the routes that
 * thread relays by. Connect, CreateServer, SearchServers and Reset change the setup, and stop the
 * thread before they replace requests or switch the transport. The maps userRequests and
 * requestUsers hold one mapping in both directions, so they must change together, under
 * requestsMutex.
 */
#include "ClientCore/Network/KWBIN/KWBINConnectionManager.h"

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/KWBIN/KWBINRequest.h"
#include "ClientCore/Network/KWBIN/PeerSession.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/CommandBuffer.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <algorithm>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cstring>
#include <unistd.h>

namespace Corvane::ClientCore {

using namespace EngineCore;
using Frame = KWBINFrameHeader;

namespace {
constexpr u32 kStopWaitMilliseconds = 20000;
}

KWBINConnectionManager::KWBINConnectionManager()
{
    sessionUserScratch.reserve(1024);
    pingTimer.Reset();
    // Sockets remain the transport until CreateServer or SearchServers is given port 0 while a
    // peer session is available.
    transportKind.store(KWBINRequest::kSockets);
}

// The thread is stopped before anything it may be using is freed.
KWBINConnectionManager::~KWBINConnectionManager()
{
    StopThreadAndWait();
    delete listenerRequest;
    listenerRequest = nullptr;
    DeleteAllRequests();
    delete peerSession;
    peerSession = nullptr;
}

void KWBINConnectionManager::StopThreadAndWait()
{
    if (IsRunning())
        StopAndWait(kStopWaitMilliseconds);
}

// The flag is cleared before the start, not after it, so that a value set by the new thread is not
// wiped out. Update serves no requests while it is set.
void KWBINConnectionManager::StartThread()
{
    gaveUp.store(false);
    Start();
}

// Its callers stop the connection thread first. Every pass takes the front entry out of the list,
// a null one too, so the loop ends. UnregisterRequest must run before the delete, because it still
// uses the request to find its users. The main and voice requests are in the same list, which is
// why their pointers are only cleared at the end.
void KWBINConnectionManager::DeleteAllRequests()
{
    while (!requests.empty()) {
        KWBINRequest* request = requests.front();
        if (request != nullptr)
            UnregisterRequest(request);
        RemoveRequestFromList(request);
        delete request;
    }
    // This also drops user ids that were waiting with a null request, which no request in the list
    // would have unregistered.
    requestsMutex.Lock();
    userRequests.clear();
    requestUsers.clear();
    userVoiceRequests.clear();
    requestsMutex.Unlock();
    mainRequest = voiceRequest = nullptr;
}

// Passing null removes every null entry, which Update relies on.
void KWBINConnectionManager::RemoveRequestFromList(KWBINRequest* request)
{
    requestsMutex.Lock();
    requests.erase(std::remove(requests.begin(), requests.end(), request), requests.end());
    requestsMutex.Unlock();
}

void KWBINConnectionManager::WarnFromThread(const char* text)
{
    if (networkManager != nullptr)
        networkManager->SetPendingWarning(text);
}

float KWBINConnectionManager::RestartPingTimer()
{
    pingMutex.Lock();
    pingTimer.Reset();
    pingMutex.Unlock();
    return 0.0f;
}

float KWBINConnectionManager::ReadPingTimer()
{
    pingMutex.Lock();
    float elapsed = pingTimer.Update();
    pingMutex.Unlock();
    return elapsed;
}

String KWBINConnectionManager::GetLocalHostName() const
{
    return hostName.IsEmpty() ? NetworkManager::GetLocalHostName() : hostName;
}

// Replaces any earlier peer session. An empty folder leaves none, and port 0 in CreateServer and
// SearchServers then stays with sockets.
void KWBINConnectionManager::SetPeerSessionFolder(const String& folder)
{
    delete peerSession;
    peerSession = folder.IsEmpty() ? nullptr : new PeerSession(this, folder, GetLocalHostName());
}

// Per frame -------------------------------------------------------------------------------------

void KWBINConnectionManager::Update()
{
    ApplyThreadResults();
    if (!gaveUp.load()) {
        // The sockets move to the requests under the accept lock, so that the connection thread
        // counting connections against the caps sees each of them in one list or the other.
        if (acceptMutex.TryLock()) {
            // Reached only if the lock was free. Otherwise the sockets stay queued for a later
            // frame, and this one does not wait for the thread.
            std::vector<i32> taken;
            taken.swap(acceptedSockets);
            for (i32 descriptor : taken)
                if (AddRequest(descriptor, nullptr, false) == nullptr)
                    close(descriptor);
            acceptMutex.Unlock();
        }
        if (peerSession != nullptr) {
            for (const PeerSession::Event& event : peerSession->TakeEvents()) {
                if (event.state == PeerSession::kStateConnected && peerSession->IsHosting()) {
                    AddRequest(0, event.peer.c_str(), false);
                } else if (event.state == PeerSession::kStateDisconnected) {
                    // The request is only marked here, not deleted. With its peer ID emptied, a
                    // later event for the same peer no longer finds it.
                    KWBINRequest* request = FindRequestByPeerID(event.peer.c_str());
                    if (request != nullptr) {
                        request->SetPeerID("");
                        request->timedOut.store(true);
                    }
                }
            }
        }
        // The frame's share of remote frames, split between the connections; system frames also
        // stop at a share of bytes, each connection's own.
        const u32 share = std::max<u32>(1, remoteMessagesPerFrame.load() / std::max<u32>(1, u32(requests.size())));
        // A budget of 100 frames over 4 connections gives each 25; 3 over 8 would give 0 and is
        // raised to 1, so that every connection gets on. The index moves only past a request that
        // stays, since removing one brings the next into its place.
        for (u32 i = 0; i < requests.size();) {
            KWBINRequest* request = requests[i];
            if (request == nullptr) {
                RemoveRequestFromList(nullptr);
                continue;
            }
            // A request that is still connecting is kept even if it counts as closed. For the
            // others, users, list entry and the two member pointers must all be gone before the
            // delete, or they would point to freed memory.
            if (request->IsClosed() && !request->connecting.load()) {
                UnregisterRequest(request);
                RemoveRequestFromList(request);
                if (request == mainRequest)
                    mainRequest = nullptr;
                if (request == voiceRequest)
                    voiceRequest = nullptr;
                delete request;
                continue;
            }
            if (request->TakeSystemFrames())
                request->ProcessSystemFrames(share, KWBINRequest::kSystemBytesPerFrame);
            if (request->TakeMessages())
                request->HandOverMessages(share);
            if (request->TakeStreamFrames())
                request->ProcessVoiceFrames(share);
            request->NoteMainThreadBacklog();
            // Handling frames can lead to a disconnect request. The Connect below deletes every
            // request, so serving the rest would be wasted.
            if (disconnectRequested)
                break;
            ++i;
        }
    }
    // Comes after the loop, so that the routes already reflect the users who joined or left in
    // this frame.
    PublishRoutes();
    if (disconnectRequested) {
        disconnectRequested = false;
        // An empty host and kNoPort make Connect a disconnect; the flag is cleared first, so it
        // happens once.
        Connect(Origin::Player, String(), KWBINRequest::kNoPort);
        return;
    }
    // Reset empties userRequests, so this does not run again on the next frame.
    if (gaveUp.load() && !userRequests.empty())
        Reset();
}

// Moves the connection thread's findings into the environment. The list and both flags are taken
// and cleared under one lock, so a result that arrives later is left whole for the next call, and
// the slower table work is done without the lock.
void KWBINConnectionManager::ApplyThreadResults()
{
    NetworkEnvironment* environment = networkManager != nullptr ? networkManager->GetEnvironment() : nullptr;
    resultsMutex.Lock();
    std::vector<FoundServer> found;
    found.swap(foundServers);
    bool finished = searchFinished;
    bool clear = clearCurrentOnStop;
    searchFinished = clearCurrentOnStop = false;
    resultsMutex.Unlock();
    if (peerSession != nullptr) {
        std::string peer, name;
        bool serverFound = false;
        if (peerSession->TakeSearchResult(peer, name, serverFound)) {
            if (serverFound) {
                // A server found through the peer session has the peer's ID as its host and 0 as
                // its port.
                FoundServer server;
                server.name = name.c_str();
                server.host = peer.c_str();
                server.port = 0;
                found.push_back(server);
            }
            finished = true;
        }
    }
    if (environment == nullptr)
        return;
    // A socket search counts as abandoned once the environment has left status 1, the status a
    // running search has here.
    searchAbandoned.store(searchPort.load() != -1 && environment->networkStatus != 1);
    for (const FoundServer& server : found) {
        // The id is the CRC of the name, so finding the same server again refreshes its record and
        // does not add a second one.
        u32 id = Crc32::ComputeString(server.name.GetBuffer(), 0);
        ServerInfos* record = environment->servers.Find(id);
        if (record == nullptr) {
            ServerInfos added;
            environment->servers.Add(id, added);
            record = environment->servers.Find(id);
        }
        if (record != nullptr) {
            record->id = id;
            record->host = server.host;
            record->port = server.port;
            record->name = server.name;
            record->session = kDefaultSessionName;
        }
    }
    // Only a search still at status 1 is marked as finished; a status changed in the meantime
    // stands.
    if (finished && environment->networkStatus == 1)
        environment->networkStatus = 3;
    if (clear)
        ClearCurrentServer();
}

// A port of -1 reports a search that ended without a server: nothing is added to the list, but the
// search is finished in either case.
void KWBINConnectionManager::AddFoundServer(const FoundServer& server)
{
    resultsMutex.Lock();
    if (server.port != -1)
        foundServers.push_back(server);
    searchFinished = true;
    resultsMutex.Unlock();
}

// The current server is recorded twice, in the environment and in the kernel's server table. Both
// are zeroed, each if it exists, so that they agree.
void KWBINConnectionManager::ClearCurrentServer()
{
    if (networkManager != nullptr && networkManager->GetEnvironment() != nullptr) {
        NetworkEnvironment* e = networkManager->GetEnvironment();
        e->targetServerId = e->serverStatus = e->targetSessionId = e->sessionStatus = 0;
    }
    Kernel* kernel = networkManager != nullptr ? networkManager->GetKernel() : nullptr;
    Kernel::ServerTable* table = kernel != nullptr ? kernel->GetServerTable() : nullptr;
    if (table != nullptr)
        table->currentServerId = table->serverStatus = table->currentSessionId = table->sessionStatus = 0;
}

// Goes back to unconnected client requests with no listener, users or sessions. The thread has to
// be stopped before the listener and the requests are deleted.
void KWBINConnectionManager::Reset()
{
    // Read before the stop below, which would make it false. After a give-up it is false as well,
    // so a thread that gave up is not started again from here.
    bool wasRunning = IsRunning() && !gaveUp.load();
    StopThreadAndWait();
    delete listenerRequest;
    listenerRequest = nullptr;
    hosting.store(false);
    ClearCurrentServer();
    DeleteAllRequests();
    requestsMutex.Lock();
    sessionUsers.clear();
    userSessions.clear();
    requestsMutex.Unlock();
    lastRoundTrip.store(-1.0f);
    CreateClientRequests();
    gaveUp.store(false);
    if (wasRunning)
        StartThread();
}

// Old requests leave the list before they are deleted, so the list holds no dangling pointer.
// Without a network manager both members stay null, and callers have to test for that.
void KWBINConnectionManager::CreateClientRequests()
{
    for (KWBINRequest** slot : {&mainRequest, &voiceRequest}) {
        if (*slot != nullptr) {
            RemoveRequestFromList(*slot);
            delete *slot;
            *slot = nullptr;
        }
    }
    if (networkManager == nullptr)
        return;
    mainRequest = new KWBINRequest(networkManager, -1, transportKind.load(), 3);
    voiceRequest = new KWBINRequest(networkManager, -1, transportKind.load(), 4);
    requestsMutex.Lock();
    requests.push_back(mainRequest);
    requests.push_back(voiceRequest);
    requestsMutex.Unlock();
}

// Points both client requests at a host and starts the thread. The old thread is stopped first,
// since the requests are deleted and made anew. An empty host or kNoPort makes this a disconnect:
// the new requests exist but lead nowhere, hosting ends and the thread is not started.
void KWBINConnectionManager::Connect(Origin origin, const String& host, u16 port)
{
    resetCurrentOnStop.store(false);
    StopThreadAndWait();
    resetCurrentOnStop.store(true);
    DeleteAllRequests();
    requestsMutex.Lock();
    sessionUsers.clear();
    userSessions.clear();
    requestsMutex.Unlock();
    lastRoundTrip.store(-1.0f);
    firstPingSent = false;
    CreateClientRequests();
    if (mainRequest != nullptr)
        mainRequest->SetHost(origin, host, port);
    if (voiceRequest != nullptr)
        voiceRequest->SetHost(origin, host, port);
    if (host.IsEmpty() || port == KWBINRequest::kNoPort) {
        hosting.store(false);
        delete listenerRequest;
        listenerRequest = nullptr;
        ClearCurrentServer();
        RequestStop();
        return;
    }
    StartThread();
}

// Starts hosting, or ends it. On sockets, port 0 asks for the peer session and switches the
// transport to it; if there is none, it means no server. So 7777 listens on a socket, 0 with a
// peer session listens through that, and 0 without one closes the listener and clears the current
// server.
void KWBINConnectionManager::CreateServer(u16 port)
{
    if (transportKind.load() == KWBINRequest::kSockets && port == 0) {
        StopThreadAndWait();
        if (peerSessionAvailable && peerSession != nullptr)
            transportKind.store(KWBINRequest::kPeerSession);
    }
    bool noServer = port == 0 && transportKind.load() == KWBINRequest::kSockets;
    if (noServer) {
        hosting.store(false);
        if (listenerRequest != nullptr) {
            StopThreadAndWait();
            listenerRequest->SocketClose();
        }
        ClearCurrentServer();
        return;
    }
    StopThreadAndWait();
    // The listener object is kept from one server to the next, so its old socket and peer ID must
    // go before it listens again, perhaps over another transport.
    if (listenerRequest != nullptr) {
        listenerRequest->SocketClose();
        listenerRequest->SetPeerID("");
        listenerRequest->SetTransportKind(transportKind.load());
    } else {
        listenerRequest = new KWBINRequest(networkManager, -1, transportKind.load());
    }
    if (!listenerRequest->Listen(port))
        return;
    if (networkManager != nullptr) {
        hosting.store(true);
        // The name has the form host:port, such as alpha:7777, and RegisterLocalServer derives the
        // server's id from it.
        String name = listenerRequest->GetHost();
        name.Append(":");
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u", unsigned(port));
        name.Append(digits);
        RegisterLocalServer(name);
        if (mainRequest == nullptr)
            CreateClientRequests();
        if (mainRequest != nullptr) {
            // The host's own main request has its versions set directly, before the identify frame
            // for the game's main user is sent on it.
            mainRequest->serverVersion.store(2);
            mainRequest->clientVersion.store(2);
            GameManager* gameManager = networkManager->GetGameManager();
            Game* game = gameManager != nullptr ? gameManager->GetGame() : nullptr;
            if (game != nullptr)
                mainRequest->SendSystemFrame(Frame::kIdentify, game->GetMainUserID(), 0, false);
        }
        if (voiceRequest != nullptr) {
            voiceRequest->serverVersion.store(2);
            voiceRequest->clientVersion.store(2);
        }
    }
    StartThread();
}

// Enters the host's own server as the current one in the environment and in the kernel's table.
// Both ids are CRCs of names, and entries are looked up before they are added, so hosting again
// under the same name reuses the record and its session.
void KWBINConnectionManager::RegisterLocalServer(const String& name)
{
    u32 serverId = Crc32::ComputeString(name.GetBuffer(), 0);
    u32 sessionId = Crc32::ComputeString(kDefaultSessionName, 0);
    NetworkEnvironment* e = networkManager->GetEnvironment();
    if (e != nullptr) {
        ++e->sessionsGeneration;
        ServerInfos* record = e->servers.Find(serverId);
        if (record == nullptr) {
            e->servers.Add(serverId, ServerInfos());
            record = e->servers.Find(serverId);
        }
        if (record != nullptr) {
            record->id = serverId;
            record->name = name;
            record->session = kDefaultSessionName;
            if (record->sessions.Find(sessionId) == nullptr) {
                SessionInfos session;
                session.name = kDefaultSessionName;
                record->sessions.Add(sessionId, session);
            }
        }
        // ClearCurrentServer sets these four fields back to zero; a field added here needs the
        // same there.
        e->serverStatus = 2;
        e->sessionStatus = 1;
        e->targetServerId = serverId;
        e->targetSessionId = sessionId;
    }
    Kernel* kernel = networkManager->GetKernel();
    Kernel::ServerTable* table = kernel != nullptr ? kernel->GetServerTable() : nullptr;
    if (table != nullptr) {
        Kernel::ServerInfos* seen = table->servers.Find(serverId);
        if (seen == nullptr) {
            table->servers.AddEmpty(serverId);
            seen = table->servers.Find(serverId);
        }
        if (seen != nullptr) {
            seen->name = name;
            if (seen->sessions.Find(sessionId) == nullptr) {
                seen->sessions.AddEmpty(sessionId);
                if (Kernel::SessionInfos* session = seen->sessions.Find(sessionId))
                    session->name = kDefaultSessionName;
            }
        }
        table->serverStatus = 2;
        table->sessionStatus = 1;
        table->currentServerId = serverId;
        table->currentSessionId = sessionId;
    }
}

// On sockets, port 0 prefers the peer session if there is one. The switch of transport lasts
// beyond this search, so a later one goes through the peer session whatever its port.
void KWBINConnectionManager::SearchServers(i32 port)
{
    searchPort.store(port);
    probeIndex.store(1);
    searchAbandoned.store(false);
    i32 kind = transportKind.load();
    if (kind == KWBINRequest::kSockets && port != 0) {
        StartSocketSearch(port);
    } else if (kind == KWBINRequest::kSockets) {
        // The transport must not change under a running thread; the search started below starts it
        // again.
        StopThreadAndWait();
        if (peerSessionAvailable && peerSession != nullptr) {
            transportKind.store(KWBINRequest::kPeerSession);
            StartPeerSessionSearch(port);
        } else {
            StartSocketSearch(port);
        }
    } else if (kind == KWBINRequest::kPeerSession) {
        StartPeerSessionSearch(port);
    }
}

// The port is already in searchPort when this is called, so a running thread needs no restart.
// kNoPort cancels: searchPort goes to -1, which stands for no socket search.
void KWBINConnectionManager::StartSocketSearch(i32 port)
{
    if (port != -1 && port != KWBINRequest::kNoPort && !IsRunning())
        StartThread();
    if (port == KWBINRequest::kNoPort)
        searchPort.store(-1);
}

void KWBINConnectionManager::StartPeerSessionSearch(i32)
{
    // The peer session does the searching itself and ApplyThreadResults collects its answer. With
    // -1 here, that method does not take it for an abandoned socket search.
    searchPort.store(-1);
    if (peerSession != nullptr)
        peerSession->Search();
    if (!IsRunning())
        StartThread();
}

// Adds the bytes to the host's total only if the budget allows it; a refusal leaves the total
// alone and sets hostBudgetRefused. With a budget of 1000 and 900 held, 100 more are granted and
// 101 are refused.
bool KWBINConnectionManager::ReserveHostBytes(u64 bytes)
{
    const u64 budget = receiveBudget.load();
    u64 held = hostBytes.load();
    // When another thread changes the total first, the exchange fails and reloads `held`, so the
    // test is made again with the new value.
    do {
        // The difference is taken only when `held` is within the budget, so it cannot wrap;
        // testing held + bytes could overflow for a huge request.
        if (held > budget || bytes > budget - held) {
            hostBudgetRefused.store(true);
            return false;
        }
    } while (!hostBytes.compare_exchange_weak(held, held + bytes));
    return true;
}

// Requests and users ------------------------------------------------------------------------------

static_assert(KWBINRequest::kReceiveReserve == 64u << 10, "a connection's receive buffer reserves 64 KiB by default");

// The request joins the list last, when it is fully set up, because others can see it from then
// on. A connection named by a peer ID has no descriptor of its own: the socket argument is ignored
// and -1 is used.
KWBINRequest* KWBINConnectionManager::AddRequest(i32 socket, const char* peerID, bool clientSide)
{
    auto* request =
        new KWBINRequest(networkManager, peerID != nullptr ? -1 : socket, transportKind.load(), 0, receiveReserve.load());
    request->clientSide = clientSide ? 1 : 0;
    // Nothing else sees the request yet: from here its storage counts against the host's budget.
    if (!clientSide)
        request->CountAgainst(this);
    if (peerID != nullptr) {
        request->SetTransportKind(KWBINRequest::kPeerSession);
        request->SetPeerID(peerID);
    }
    // The address is recorded for IPv4 peers only, while the timer restarts for every accepted
    // socket, whether its address could be read or not.
    if (peerID == nullptr && !clientSide && socket >= 0) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET)
            request->peerAddress = address.sin_addr.s_addr;
        request->acceptedTimer.Reset();
    }
    requestsMutex.Lock();
    requests.push_back(request);
    requestsMutex.Unlock();
    return request;
}

// Detaches a request from its users, the sessions and the game, but leaves deleting it to the
// caller. The users are copied first, because EraseUserLocked shortens the very list this would be
// walking.
void KWBINConnectionManager::UnregisterRequest(KWBINRequest* request)
{
    if (request == nullptr)
        return;
    std::vector<u32> users;
    if (auto held = requestUsers.find(request); held != requestUsers.end())
        users = held->second;
    GameManager* gameManager = networkManager != nullptr ? networkManager->GetGameManager() : nullptr;
    // The others are told first, while the user is still in the session, because
    // NotifySessionUsers takes its recipients from there. For the same reason the session entry is
    // removed last.
    for (u32 user : users) {
        if (hosting.load())
            NotifySessionUsers(Frame::kLeaveSession, user, 0);
        requestsMutex.Lock();
        EraseUserLocked(user);
        requestsMutex.Unlock();
        if (gameManager != nullptr)
            gameManager->RemovePlayer(user);
        String session = GetUserSession(user);
        if (!session.IsEmpty())
            RemoveUserFromSession(session, user);
    }
    // Voice requests have no index by request, so the whole map is searched for this one.
    requestsMutex.Lock();
    for (auto it = userVoiceRequests.begin(); it != userVoiceRequests.end();)
        it = it->second == request ? userVoiceRequests.erase(it) : std::next(it);
    requestsMutex.Unlock();
    RemoveRequestFromList(request);
}

// A user stays with the live request that holds it: only a free id, an id waiting for its
// request (null), or one whose request is closing is mapped anew.
bool KWBINConnectionManager::MapUserRequest(KWBINRequest* request, u32 user)
{
    requestsMutex.Lock();
    // If user 7 is held by a live request A, request B is turned down and the mapping stays; once
    // A is closed, B gets the user.
    auto found = userRequests.find(user);
    bool taken = found != userRequests.end() && found->second != nullptr && found->second != request &&
                 !found->second->IsClosed();
    if (!taken)
        SetUserRequestLocked(user, request);
    requestsMutex.Unlock();
    if (!taken && request != nullptr)
        request->roles.store(3);
    return !taken;
}

// Follows the same rule as MapUserRequest on a separate map, so a user's voice can use another
// request than the user's messages.
bool KWBINConnectionManager::MapUserVoiceRequest(KWBINRequest* request, u32 user)
{
    requestsMutex.Lock();
    auto found = userVoiceRequests.find(user);
    bool taken = found != userVoiceRequests.end() && found->second != nullptr && found->second != request &&
                 !found->second->IsClosed();
    if (!taken)
        userVoiceRequests[user] = request;
    requestsMutex.Unlock();
    if (!taken && request != nullptr)
        request->roles.store(7);
    return !taken;
}

// Removes both mappings and returns true even if the user had none.
bool KWBINConnectionManager::UnmapUser(u32 user)
{
    requestsMutex.Lock();
    EraseUserLocked(user);
    userVoiceRequests.erase(user);
    requestsMutex.Unlock();
    return true;
}

// The caller holds requestsMutex. Since emplace leaves an existing entry alone, a move is an erase
// and a second emplace: moving user 7 from A to B takes 7 out of A's list, maps it to B and adds
// it to B's list.
void KWBINConnectionManager::SetUserRequestLocked(u32 user, KWBINRequest* request)
{
    auto [at, added] = userRequests.emplace(user, request);
    if (!added) {
        // Without this return, the user would be in the request's list twice.
        if (at->second == request)
            return;
        EraseUserLocked(user);
        userRequests.emplace(user, request);
    }
    // Kept sorted by id, which the binary search in EraseUserLocked depends on.
    std::vector<u32>& held = requestUsers[request];
    held.insert(std::lower_bound(held.begin(), held.end(), user), user);
}

// The caller holds requestsMutex. The entry in userRequests goes last, since it tells which
// request's list has to be changed.
void KWBINConnectionManager::EraseUserLocked(u32 user)
{
    auto at = userRequests.find(user);
    if (at == userRequests.end())
        return;
    auto held = requestUsers.find(at->second);
    if (held != requestUsers.end()) {
        std::vector<u32>& users = held->second;
        auto it = std::lower_bound(users.begin(), users.end(), user);
        if (it != users.end() && *it == user)
            users.erase(it);
        // A request without users keeps no entry, so that a deleted request's pointer does not
        // stay behind as a key.
        if (users.empty())
            requestUsers.erase(held);
    }
    userRequests.erase(at);
}

// Also true for an id that waits with a null request or whose request is closed, cases in which
// GetUserRequest returns null.
bool KWBINConnectionManager::HasUserRequest(u32 user)
{
    return userRequests.count(user) != 0;
}

KWBINRequest* KWBINConnectionManager::GetUserRequest(u32 user)
{
    auto found = userRequests.find(user);
    return found != userRequests.end() && found->second != nullptr && !found->second->IsClosed() ? found->second
                                                                                                   : nullptr;
}

KWBINRequest* KWBINConnectionManager::GetUserVoiceRequest(u32 user)
{
    auto found = userVoiceRequests.find(user);
    return found != userVoiceRequests.end() && found->second != nullptr && !found->second->IsClosed()
               ? found->second
               : nullptr;
}

// Both are asked per frame a peer sends: the connection's own index answers, not a walk of every
// user of the host.
u32 KWBINConnectionManager::GetRequestUser(const KWBINRequest* request, u32 n)
{
    // Users are numbered in ascending order of id, so removing one shifts those after it. An n
    // past the last gives kNoUser.
    auto held = requestUsers.find(request);
    return held != requestUsers.end() && n < held->second.size() ? held->second[n] : KWBINRequest::kNoUser;
}

EngineCore::u32 KWBINConnectionManager::CountRequestUsers(const KWBINRequest* request)
{
    auto held = requestUsers.find(request);
    return held != requestUsers.end() ? u32(held->second.size()) : 0;
}

// Appends the recipients of a sender's frame, as PublishRoutes last left them, so a change of
// session or scene counts from the next publication. The sender is not filtered out. On false, out
// is unchanged: the sender is in no session, or nobody is there to receive.
bool KWBINConnectionManager::GetRelayTargets(u32 sender, bool filterScene, u32 scene, std::vector<u32>& out)
{
    auto session = userSessions.find(sender);
    if (session == userSessions.end())
        return false;
    routesMutex.Lock();
    const std::vector<u32>* members = nullptr;
    if (!filterScene) {
        auto found = routes.sessionMembers.find(session->second);
        members = found != routes.sessionMembers.end() ? &found->second : nullptr;
    } else if (auto scenes = routes.sessionScenes.find(session->second); scenes != routes.sessionScenes.end()) {
        auto found = scenes->second.find(scene);
        members = found != scenes->second.end() ? &found->second : nullptr;
    }
    const bool any = members != nullptr && !members->empty();
    if (any)
        out.insert(out.end(), members->begin(), members->end());
    routesMutex.Unlock();
    return any;
}

// Once per update, from the sessions' members and the game's players (at most a session's
// users): the connection thread routes each frame with a look-up in what this leaves.
void KWBINConnectionManager::PublishRoutes()
{
    // The new routes are built aside, so routesMutex is held for a swap and not for the whole
    // walk. The swap leaves the previous routes here, to be cleared by the next call.
    Routes& next = routesScratch;
    next.sessionMembers.clear();
    next.sessionScenes.clear();
    // When not hosting, the empty routes are still published, so that those of an earlier server
    // do not stay in use.
    if (hosting.load()) {
        GameManager* gameManager = networkManager != nullptr ? networkManager->GetGameManager() : nullptr;
        // The players found below are read until UnlockUsers, so they must not be removed in
        // between.
        if (gameManager != nullptr)
            gameManager->LockUsers();
        Game* game = gameManager != nullptr ? gameManager->GetGame() : nullptr;
        for (const auto& [name, users] : sessionUsers) {
            std::vector<u32>& all = next.sessionMembers[name];
            std::map<u32, std::vector<u32>>& byScene = next.sessionScenes[name];
            for (u32 member : users) {
                GamePlayer* player = game != nullptr ? game->FindPlayer(member) : nullptr;
                // Local players are left out of the routes. A member without a player yet gets the
                // frames sent to the whole session, but belongs to no scene.
                if (player != nullptr && player->IsLocal())
                    continue;
                all.push_back(member);
                if (player != nullptr)
                    byScene[player->GetSceneID()].push_back(member);
            }
        }
        if (gameManager != nullptr)
            gameManager->UnlockUsers();
    }
    routesMutex.Lock();
    std::swap(routes, next);
    routesMutex.Unlock();
}

KWBINRequest* KWBINConnectionManager::FindRequestByPeerID(const char* peerID)
{
    // A null ID is compared as an empty one.
    String wanted(peerID != nullptr ? peerID : "");
    for (KWBINRequest* request : requests)
        if (request != nullptr && request->GetPeerID() == wanted)
            return request;
    return nullptr;
}

// Sessions -----------------------------------------------------------------------------------------

bool KWBINConnectionManager::AddUserToSession(const String& name, u32 user)
{
    // The default session is the only one users can join; any other name is refused.
    if (!(name == kDefaultSessionName))
        return false;
    requestsMutex.Lock();
    // Both maps change under one lock: the list holds each user once, in order of joining, and
    // userSessions leads from the user back to the session.
    std::vector<u32>& members = sessionUsers[kDefaultSessionName];
    if (std::find(members.begin(), members.end(), user) == members.end())
        members.push_back(user);
    userSessions[user] = kDefaultSessionName;
    requestsMutex.Unlock();
    return true;
}

// The result tells whether the session existed, not whether the user was in it.
bool KWBINConnectionManager::RemoveUserFromSession(const String& name, u32 user)
{
    if (!(name == kDefaultSessionName))
        return false;
    requestsMutex.Lock();
    auto session = sessionUsers.find(kDefaultSessionName);
    bool exists = session != sessionUsers.end();
    if (exists) {
        auto at = std::find(session->second.begin(), session->second.end(), user);
        if (at != session->second.end())
            session->second.erase(at);
        userSessions.erase(user);
        // A session ends with its last user, so GetSessionCount counts only sessions that have
        // some.
        if (session->second.empty())
            sessionUsers.erase(session);
    }
    requestsMutex.Unlock();
    return exists;
}

EngineCore::String KWBINConnectionManager::GetUserSession(u32 user)
{
    auto found = userSessions.find(user);
    return found != userSessions.end() ? String(found->second.c_str()) : String();
}

// Replaces the contents of out, or leaves them alone when the session is unknown.
bool KWBINConnectionManager::GetSessionUsers(const String& name, std::vector<u32>& out)
{
    auto found = sessionUsers.find(name.GetBuffer());
    if (found == sessionUsers.end())
        return false;
    out = found->second;
    return true;
}

EngineCore::u32 KWBINConnectionManager::GetSessionCount()
{
    return u32(sessionUsers.size());
}

EngineCore::String KWBINConnectionManager::GetSessionNameAt(u32 index)
{
    for (const auto& entry : sessionUsers)
        if (index-- == 0)
            return String(entry.first.c_str());
    return String();
}

EngineCore::u32 KWBINConnectionManager::GetSessionUserCount(const String& name)
{
    auto found = sessionUsers.find(name.GetBuffer());
    return found != sessionUsers.end() ? u32(found->second.size()) : 0;
}

// The list sent is the user's own session's, empty when the user is in none.
void KWBINConnectionManager::NotifySessionUsers(u32 code, u32 user, u32 extra, const KWBINRequest* exclude)
{
    // For kNoUser the list is not rebuilt, so the frame goes to the members gathered by the call
    // before.
    if (user != KWBINRequest::kNoUser) {
        sessionUserScratch.clear();
        String session = GetUserSession(user);
        if (!session.IsEmpty())
            GetSessionUsers(session, sessionUserScratch);
    }
    // Walks a copy, so that refilling the scratch list during the loop cannot disturb it.
    std::vector<u32> members = sessionUserScratch;
    for (u32 member : members) {
        // Client-side requests and those without either of the two low role bits are passed over.
        // The roles 3 and 7 given by the two mapping methods pass the mask; a role of 4 would not.
        KWBINRequest* request = GetUserRequest(member);
        if (request == nullptr || request == exclude || request->IsClosed() || request->IsClientSide() ||
            (request->roles.load() & 3) == 0)
            continue;
        request->SendSystemFrame(code, user, extra, true);
    }
}

// Frames from the game -------------------------------------------------------------------------------

bool KWBINConnectionManager::BuildMessageFrame(CommandBuffer* message, u32 sender, u32 target, Buffer* out)
{
    // Frames the record at the message's read position and appends it to out. True means that the
    // caller has nothing more to do with the record, which includes a null message or a record
    // that is cut short; those append nothing and do not move the position.
    if (message == nullptr)
        return true;
    u32 at = message->GetReadPosition();
    // Three bytes are the least that is read here: two of length and one of kind.
    if (at > message->GetLength() || message->GetLength() - at < 3)
        return true;
    const u8* record = message->GetData() + at;
    // The stored length leaves out its own two bytes, so a value of 10 stands for a record of 12.
    // It is checked against what remains after the read position before anything is copied.
    u32 length = u32(Frame::ReadU16(record)) + 2;
    if (length > message->GetLength() - at)
        return true;
    u8 kind = record[2];
    // Without an output the record is just skipped, and that holds for kind 34 too.
    if (out == nullptr) {
        message->SetReadPosition(at + length);
        return true;
    }
    Frame::Append(*out, streamMagic.GetBuffer(), kind == 34 ? Frame::kSceneMessage : Frame::kMessage, length, sender,
                  target);
    out->AddData(length, record);
    // Kind 34 is framed but not consumed: the position stays at the record and false tells the
    // caller that it is still to be read.
    if (kind == 34) {
        message->SetReadPosition(at);
        return false;
    }
    message->SetReadPosition(at + length);
    return true;
}

bool KWBINConnectionManager::BuildVoiceFrame(Buffer* data, u32 sender, u32 target, u32 format, Buffer& out)
{
    if (data == nullptr)
        return true;
    // The data is copied before out is emptied, so both may be the same buffer. Unlike
    // BuildMessageFrame, this replaces what out held.
    voiceScratch.SetDataSize(0);
    voiceScratch.AddData(data->GetLength(), data->GetData());
    out.SetDataSize(0);
    u32 length = voiceScratch.GetLength();
    // The extra 8 bytes are the length and format fields that precede the voice data: 100 bytes of
    // voice make a payload of 108.
    Frame::Append(out, streamMagic.GetBuffer(), Frame::kVoice, length + 8, sender, target);
    Frame::AppendU32(out, length);
    Frame::AppendU32(out, format);
    out.AddData(length, voiceScratch.GetData());
    return true;
}

} // namespace Corvane::ClientCore
