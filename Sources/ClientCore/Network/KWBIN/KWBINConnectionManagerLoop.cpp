#include "ClientCore/Network/KWBIN/KWBINConnectionManager.h"
#include "ClientCore/Network/KWBIN/KWBINRequest.h"
#include "ClientCore/Network/KWBIN/PeerSession.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/AddressRule.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace Corvane::ClientCore {

using namespace EngineCore;
using Frame = KWBINFrameHeader;

namespace {

constexpr int kPollMilliseconds = 0;
constexpr float kPingPeriod = 10.0f;
constexpr float kPeerPingPeriod = 20.0f;
// Until the first answer, a client asks again only this often.
constexpr float kFirstPingPeriod = 1.0f;
constexpr i32 kLastProbe = 247;
// A loopback server accepts at once; the probe's waits are cut into slices this long.
constexpr int kProbeConnectMilliseconds = 1000;
constexpr int kProbeSliceMilliseconds = 50;

i32 TimeoutOf(NetworkManager* manager)
{
    return manager != nullptr ? manager->GetSocketTimeout() : NetworkManager::kDefaultSocketTimeout;
}

} // namespace

u32 KWBINConnectionManager::Run()
{
    u32 result = 0;
    switch (transportKind.load()) {
    case KWBINRequest::kSockets:
        result = RunSocketLoop();
        break;
    case KWBINRequest::kPeerSession:
        result = RunPeerSessionLoop();
        break;
    default:
        return 0;
    }
    if (resetCurrentOnStop.load()) {
        resultsMutex.Lock();
        clearCurrentOnStop = true;
        resultsMutex.Unlock();
    }
    return result;
}

u32 KWBINConnectionManager::RunSocketLoop()
{
    const float timeout = float(TimeoutOf(networkManager));
    std::vector<pollfd> polled;
    std::vector<KWBINRequest*> polledRequests;
    std::vector<u64> polledSerials;
    while (!IsStopRequested()) {
        if (searchPort.load() != -1) {
            ProbeNextLocalServer();
            if (IsStopRequested())
                break;
        }
        if (listenerRequest != nullptr) {
            if (!listenerRequest->IsConnected()) {
                gaveUp.store(true);
                RequestStop();
                break;
            }
            AcceptConnections();
        }
        if (!hosting.load())
            ConnectClientRequests();
        if (IsStopRequested())
            break;
        acceptMutex.Lock();
        bool acceptedWaiting = !acceptedSockets.empty();
        acceptMutex.Unlock();
        requestsMutex.Lock();
        if (acceptedWaiting || requests.empty()) {
            requestsMutex.Unlock();
            if (idleCounter < 10)
                ++idleCounter;
            usleep(useconds_t(idleCounter) * 1000);
            continue;
        }
        polled.clear();
        polledRequests.clear();
        const bool isHosting = hosting.load();
        if (isHosting && listenerRequest != nullptr)
            EnforceHostLimits();
        for (KWBINRequest* request : requests) {
            if (IsStopRequested())
                break;
            if (request == nullptr || request->IsClosed())
                continue;
            if (request->IsClientSide()) {
                if (!request->IsRemoteHost() || isHosting)
                    continue;
                if (!request->IsConnected() && (request->roles.load() & KWBINRequest::kRoleVoice) != 0 &&
                    !request->HasPendingOutput())
                    continue;
            }
            if ((request->roles.load() & KWBINRequest::kRoleMain) != 0 && request->IsInactive()) {
                if (request->IsConnected() && request->awaitingReply.load() == 0) {
                    request->ResetTimers();
                    request->SendPing();
                    request->awaitingReply.store(1);
                    request->replyTimer.Reset();
                } else if (request->replyTimer.Update() > timeout) {
                    ++request->retryCount;
                    if (request->retryCount >= 3) {
                        request->timedOut.store(true);
                        if (!isHosting) {
                            gaveUp.store(true);
                            RequestStop();
                        }
                    } else if (request->IsClientSide() && !isHosting) {
                        // Made at the start of the next turn, with the requests unlocked.
                        request->reconnectDue.store(true);
                    } else {
                        request->replyTimer.Reset();
                        request->ResetTimers();
                    }
                }
            }
            if (request->IsClosed() || !request->IsConnected())
                continue;
            if (!isHosting && request->IsClientSide() && (request->roles.load() & KWBINRequest::kRoleMain) != 0) {
                float sincePing = ReadPingTimer();
                bool noAnswerYet = lastRoundTrip.load() == -1.0f;
                bool firstDue = !firstPingSent || firstPingTimer.Update() > kFirstPingPeriod;
                if (sincePing > kPingPeriod || (noAnswerYet && firstDue)) {
                    request->SendPing();
                    firstPingSent = true;
                    firstPingTimer.Reset();
                }
            }
            // A connection holding all the game may take is not read (TCP slows its sender),
            // and is polled only when it has something to send.
            const bool full = request->HoldsTooMuch();
            if (request->IsClosed())
                continue;
            short events = full ? 0 : POLLIN;
            if (request->HasPendingOutput())
                events |= POLLOUT;
            if (events == 0)
                continue;
            polled.push_back(pollfd{request->GetSocket(), events, 0});
            polledRequests.push_back(request);
        }
        bool traffic = false;
        if (!polled.empty()) {
            int ready = poll(polled.data(), nfds_t(polled.size()), kPollMilliseconds);
            if (ready > 0) {
                polledSerials.clear();
                for (KWBINRequest* request : polledRequests)
                    polledSerials.push_back(request->serial);
                bool first = true;
                for (size_t i = 0; i < polled.size() && !IsStopRequested(); ++i) {
                    KWBINRequest* request = polledRequests[i];
                    if (polled[i].revents == 0)
                        continue;
                    // The lock is let go between connections, so that the main thread (which
                    // takes it to add, map and delete requests) waits for one connection's
                    // read at most, never for a whole turn over every connection. A request
                    // the main thread deleted meanwhile is no longer in the list.
                    if (!first) {
                        requestsMutex.Unlock();
                        sched_yield();
                        requestsMutex.Lock();
                        if (std::find(requests.begin(), requests.end(), request) == requests.end() ||
                            request->serial != polledSerials[i] || request->IsClosed())
                            continue;
                    }
                    first = false;
                    traffic = true;
                    if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                        request->ReceivePending();
                    if (!request->IsClosed())
                        request->SendPending();
                    if (request->IsClosed() && request->IsClientSide() && !isHosting &&
                        (request->roles.load() & KWBINRequest::kRoleMain) != 0) {
                        // The server went away: the client stops at once.
                        gaveUp.store(true);
                        RequestStop();
                    }
                }
            }
        } else if (!isHosting && searchPort.load() == -1 && requests.empty()) {
            gaveUp.store(true);
            RequestStop();
        }
        requestsMutex.Unlock();
        if (traffic)
            idleCounter = 0;
        else if (idleCounter < 10)
            ++idleCounter;
        usleep(useconds_t(idleCounter) * 1000);
    }
    return 0;
}

// A client's connections to its server are made with the requests unlocked: a connect waits
// up to the socket time-out (a name may take long to resolve, a proxy to answer), and the main
// thread takes that lock every frame. A request being connected is marked so that the main
// thread does not delete it meanwhile; only the main thread removes requests from the list.
void KWBINConnectionManager::ConnectClientRequests()
{
    std::vector<KWBINRequest*> due;
    requestsMutex.Lock();
    for (KWBINRequest* request : requests) {
        if (request == nullptr || request->IsClosed() || !request->IsClientSide() || !request->IsRemoteHost())
            continue;
        const bool reconnect = request->reconnectDue.load();
        if (!reconnect && (request->IsConnected() || request->awaitingReply.load() != 0 ||
                           ((request->roles.load() & KWBINRequest::kRoleVoice) != 0 && !request->HasPendingOutput())))
            continue;
        request->connecting.store(true);
        due.push_back(request);
    }
    requestsMutex.Unlock();
    for (KWBINRequest* request : due) {
        const bool main = (request->roles.load() & KWBINRequest::kRoleMain) != 0;
        if (IsStopRequested()) {
            request->connecting.store(false);
            continue;
        }
        if (request->reconnectDue.exchange(false)) {
            if (request->Reconnect()) {
                request->SendSystemFrame(Frame::kIdentify, KWBINRequest::kNoUser, 0, false);
                request->SendSystemFrame(Frame::kHello, KWBINRequest::kNoUser, 0, false);
                request->SendSystemFrame(Frame::kEnterSession, KWBINRequest::kNoUser, 0, false);
                request->SendSystemFrame(Frame::kUserScene, KWBINRequest::kNoUser, 0, false);
            } else {
                request->replyTimer.Reset();
                request->ResetTimers();
            }
        } else {
            request->Connect();
            if (request->IsConnected() && !request->IsClosed() && main) {
                request->SendSystemFrame(Frame::kIdentify, KWBINRequest::kNoUser, 0, false);
                request->SendSystemFrame(Frame::kHello, KWBINRequest::kNoUser, 0, false);
            }
            if (request->IsClosed() && main) {
                // The server cannot be reached: the client stops, which drops the server's
                // status, rather than waiting for ever.
                gaveUp.store(true);
                RequestStop();
            }
        }
        request->connecting.store(false);
    }
}

u32 KWBINConnectionManager::RunPeerSessionLoop()
{
    const float timeout = float(TimeoutOf(networkManager));
    while (!IsStopRequested()) {
        requestsMutex.Lock();
        if (peerSession != nullptr)
            peerSession->Pump();
        const bool isHosting = hosting.load();
        for (KWBINRequest* request : requests) {
            if (IsStopRequested())
                break;
            if (request == nullptr)
                continue;
            if ((request == mainRequest || request == voiceRequest) && (!request->IsRemoteHost() || isHosting))
                continue;
            if (request == voiceRequest && !request->IsConnected() && !request->HasPendingOutput())
                continue;
            if (!isHosting && !request->IsClosed() && !request->IsConnected()) {
                request->Connect();
                if (request->IsClosed() && (request->roles.load() & KWBINRequest::kRoleMain) != 0) {
                    // No server socket to join: the client stops rather than waiting for ever.
                    gaveUp.store(true);
                    RequestStop();
                    continue;
                }
            }
            if (request->IsConnected() && (request->roles.load() & KWBINRequest::kRoleMain) != 0 &&
                request->IsInactive()) {
                if (request->awaitingReply.load() == 0) {
                    request->ResetTimers();
                    request->SendPing();
                    request->awaitingReply.store(1);
                } else {
                    if (request->replyTimer.Update() < timeout)
                        continue;
                    ++request->retryCount;
                    request->replyTimer.Reset();
                    if (request->retryCount >= 3) {
                        request->timedOut.store(true);
                        if (isHosting)
                            continue;
                        gaveUp.store(true);
                        RequestStop();
                    }
                }
            }
            if (!request->IsClosed() && request->IsConnected() && !isHosting) {
                float sincePing = ReadPingTimer();
                bool firstDue = !firstPingSent || firstPingTimer.Update() > kFirstPingPeriod;
                if (sincePing > kPeerPingPeriod || (lastRoundTrip.load() == -1.0f && firstDue)) {
                    request->SendPing();
                    firstPingSent = true;
                    firstPingTimer.Reset();
                }
            }
        }
        for (KWBINRequest* request : requests) {
            if (request != nullptr && request->IsConnected() && !request->IsClosed() && !request->SendPending()) {
                request->replyTimer.Reset();
                ++request->retryCount;
            }
        }
        requestsMutex.Unlock();
        usleep(1000);
    }
    return 0;
}

// A peer from the network costs the host a socket, a receive buffer and a turn of every loop
// pass: connections past the caps are closed as soon as they are taken, and the listener's
// queue is emptied each turn so that a well-behaved peer does not wait behind a flood.
void KWBINConnectionManager::AcceptConnections()
{
    const int listener = listenerRequest->GetSocket();
    for (u32 turn = 0; turn < kAcceptsPerTurn; ++turn) {
        pollfd one{listener, POLLIN, 0};
        if (poll(&one, 1, 0) <= 0 || (one.revents & POLLIN) == 0 || (one.revents & (POLLERR | POLLNVAL)) != 0)
            return;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int accepted = accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
        if (accepted < 0)
            return;
        const u32 from = address.sin_family == AF_INET ? address.sin_addr.s_addr : 0;
        u32 open = 0;
        u32 sameAddress = 0;
        KWBINRequest* oldestUnidentified = nullptr;
        float oldestAge = -1.0f;
        // Both lists are read under the accept lock, which the main thread holds while it moves
        // sockets from one to the other (the same order of locks as there).
        acceptMutex.Lock();
        requestsMutex.Lock();
        for (KWBINRequest* request : requests) {
            if (request == nullptr || request->IsClientSide() || request->IsClosed())
                continue;
            ++open;
            sameAddress += request->peerAddress == from ? 1 : 0;
            if (request->admitted.load() != 0)
                continue;
            const float age = request->acceptedTimer.Update();
            if (age > oldestAge) {
                oldestAge = age;
                oldestUnidentified = request;
            }
        }
        for (i32 waiting : acceptedSockets) {
            ++open;
            sockaddr_in other{};
            socklen_t otherLength = sizeof other;
            if (getpeername(waiting, reinterpret_cast<sockaddr*>(&other), &otherLength) == 0 &&
                other.sin_family == AF_INET && other.sin_addr.s_addr == from)
                ++sameAddress;
        }
        const bool tooManyFromThere = sameAddress >= maxConnectionsPerAddress.load();
        // At the cap, a connection that never identified gives its place to the newcomer: a
        // player identifies at once, so a crowd that does not cannot keep the host full. The
        // oldest such connection goes, or else the oldest socket the main thread has not taken.
        bool evict = !tooManyFromThere && open >= maxConnections.load();
        if (evict && oldestUnidentified != nullptr) {
            oldestUnidentified->CloseFromThread();
            --open;
        } else if (evict && !acceptedSockets.empty()) {
            close(acceptedSockets.front());
            acceptedSockets.erase(acceptedSockets.begin());
            --open;
        } else {
            evict = false;
        }
        requestsMutex.Unlock();
        const bool tooMany = open >= maxConnections.load();
        if (!tooMany && !tooManyFromThere)
            acceptedSockets.push_back(accepted);
        acceptMutex.Unlock();
        if (!tooMany && !tooManyFromThere && !evict)
            continue;
        // A crowd that opens and closes connections at once repeats these without end: each is
        // rate-limited across the host like the faults that close a stranger's connection.
        constexpr const char* kEvicted = "Multiplayer host holds %u connections: the oldest that never identified closed";
        constexpr const char* kRefusedFromThere =
            "Multiplayer host refused a connection from %s: it holds %u connections from there";
        constexpr const char* kRefused = "Multiplayer host refused a connection from %s: it holds %u connections";
        char line[256];
        if (!tooMany && !tooManyFromThere) {
            std::snprintf(line, sizeof line, kEvicted, maxConnections.load());
            WarnOfStrangerFault(kEvicted, line);
            continue;
        }
        char text[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        if (tooManyFromThere) {
            std::snprintf(line, sizeof line, kRefusedFromThere, text, maxConnectionsPerAddress.load());
            WarnOfStrangerFault(kRefusedFromThere, line);
        } else {
            std::snprintf(line, sizeof line, kRefused, text, maxConnections.load());
            WarnOfStrangerFault(kRefused, line);
        }
        close(accepted);
    }
}

void KWBINConnectionManager::WarnOfStrangerFault(const char* text, const char* line)
{
    strangerFaultMutex.Lock();
    auto found = std::find_if(strangerFaults.begin(), strangerFaults.end(),
                              [&](const StrangerFault& fault) { return std::strcmp(fault.text, text) == 0; });
    bool first = found == strangerFaults.end();
    if (first) {
        strangerFaults.push_back(StrangerFault{text});
        found = strangerFaults.end() - 1;
    }
    u32 notLogged = 0;
    const bool log = first || found->sinceLogged.Update() > kStrangerFaultSeconds;
    if (log) {
        notLogged = found->notLogged;
        found->notLogged = 0;
        found->sinceLogged.Reset();
    } else {
        ++found->notLogged;
    }
    strangerFaultMutex.Unlock();
    const char* logged = line != nullptr ? line : text;
    if (log && notLogged == 0)
        Log::WarningF(LogCategory::Network, "%s", logged);
    else if (log)
        Log::WarningF(LogCategory::Network, "%s (%u more since the last such line)", logged, notLogged);
}

void KWBINConnectionManager::EnforceHostLimits()
{
    const float identifyLimit = float(identifySeconds.load());
    struct Holder {
        KWBINRequest* request;
        u64 bytes;
    };
    std::vector<Holder> holders;
    u64 held = 0;
    for (KWBINRequest* request : requests) {
        if (request == nullptr || request->IsClientSide() || request->IsClosed() || !request->IsConnected())
            continue;
        if (request->admitted.load() == 0 && request->acceptedTimer.Update() > identifyLimit) {
            request->CloseFromThread();
            Log::WarningF(LogCategory::Network,
                          "Multiplayer peer did not identify within %u seconds: connection closed",
                          identifySeconds.load());
            continue;
        }
        // What it sent and the game has not taken, and what waits to be sent to it.
        held += request->BytesHeld();
    }
    const u64 budget = receiveBudget.load();
    // A growth refused since the last turn means the host is at its budget: the largest holders
    // are closed until the open connections hold at most three quarters of it. The rest is room
    // for what closed ones hold until the main thread deletes them, and for the next growths;
    // closing down to the budget alone would leave every read and queue refused.
    const u64 target = hostBudgetRefused.exchange(false) ? budget - budget / 4 : budget;
    if (held <= target)
        return;
    held = 0;
    for (KWBINRequest* request : requests)
        if (request != nullptr && !request->IsClientSide() && !request->IsClosed() && request->IsConnected()) {
            holders.push_back({request, request->BytesHeld()});
            held += holders.back().bytes;
        }
    while (held > target && !holders.empty()) {
        // The connection holding most is closed, one that never identified before any user's.
        auto before = [](const Holder& a, const Holder& b) {
            const bool aStranger = a.request->admitted.load() == 0, bStranger = b.request->admitted.load() == 0;
            if (aStranger != bStranger)
                return aStranger;
            return a.bytes > b.bytes;
        };
        auto largest = std::min_element(holders.begin(), holders.end(), before);
        largest->request->CloseFromThread();
        Log::WarningF(LogCategory::Network,
                      "Multiplayer peers hold more than the host's %u bytes: the one holding %llu closed",
                      u32(budget), static_cast<unsigned long long>(largest->bytes));
        held -= std::min(held, largest->bytes);
        *largest = holders.back();
        holders.pop_back();
    }
}

// One probe of the loopback search per loop turn. The answer to the Ping is awaited up to the
// socket time-out: a server answers from its next frame, not within a microsecond.
void KWBINConnectionManager::ProbeNextLocalServer()
{
    NetworkEnvironment* environment = networkManager != nullptr ? networkManager->GetEnvironment() : nullptr;
    if (searchAbandoned.load()) {
        searchPort.store(-1);
        probeIndex.store(1);
        return;
    }
    i32 port = searchPort.load();
    if (port == -1 || probeIndex.load() >= kLastProbe) {
        searchPort.store(-1);
        FoundServer none;
        none.port = -1;
        AddFoundServer(none);
        return;
    }
    (void)environment;
    if (probeIndex.load() == 127)
        probeIndex.store(128);
    i32 index = probeIndex.load();
    char text[32];
    std::snprintf(text, sizeof text, "127.0.0.%d", int(index));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(u16(port));
    inet_pton(AF_INET, text, &address.sin_addr);
    // The search probes loopback on a port a script chose: the address rule ends it at once,
    // with one line and an empty result, unless the development setting allows local addresses.
    char what[48];
    std::snprintf(what, sizeof what, "server search on port %d", int(port));
    if (AddressRule::Refuses(Origin::Game, &address, what)) {
        searchPort.store(-1);
        probeIndex.store(1);
        FoundServer none;
        none.port = -1;
        AddFoundServer(none);
        return;
    }

    // One non-blocking socket: the connect and the answer are each awaited up to their limit,
    // in short slices that a stop request or an abandoned search cuts short, so that the main
    // thread stopping this loop never waits on a silent address.
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe >= 0) {
        auto waitFor = [&](short event, int milliseconds) {
            for (int waited = 0; waited < milliseconds && !IsStopRequested() && !searchAbandoned.load();
                 waited += kProbeSliceMilliseconds) {
                pollfd one{probe, event, 0};
                int ready = poll(&one, 1, std::min(kProbeSliceMilliseconds, milliseconds - waited));
                if (ready != 0)
                    return ready > 0 && (one.revents & event) != 0;
            }
            return false;
        };
        bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (!connected && (errno == EINPROGRESS || errno == EAGAIN) && waitFor(POLLOUT, kProbeConnectMilliseconds)) {
            int error = 0;
            socklen_t length = sizeof error;
            connected = getsockopt(probe, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        Buffer ping;
        if (connected && mainRequest != nullptr)
            mainRequest->BuildSystemFrames(Frame::kPing, KWBINRequest::kNoUser, 0, ping, false);
        // A Ping is a few bytes: a fresh socket takes it whole or the server is not one.
        if (ping.GetLength() > 0 &&
            ::send(probe, ping.GetData(), ping.GetLength(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(ping.GetLength()) &&
            waitFor(POLLIN, TimeoutOf(networkManager) * 1000)) {
            u8 reply[64];
            if (::recv(probe, reply, sizeof reply, MSG_DONTWAIT) > 0) {
                FoundServer server;
                server.name = text;
                server.host = text;
                server.port = port;
                searchPort.store(-1);
                AddFoundServer(server);
            }
        }
        // Closed without lingering: what is unsent is of no use once the answer came or not.
        close(probe);
    }
    probeIndex.store(index + 1);
}

} // namespace Corvane::ClientCore
