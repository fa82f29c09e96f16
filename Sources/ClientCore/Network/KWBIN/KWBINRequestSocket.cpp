#include "ClientCore/Network/KWBIN/KWBINConnectionManager.h"
#include "ClientCore/Network/KWBIN/KWBINRequest.h"
#include "ClientCore/Network/NameResolver.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/AddressRule.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Corvane::ClientCore {

using namespace EngineCore;

namespace {

constexpr u32 kLogNetwork = 116;

i32 TimeoutOf(NetworkManager* manager)
{
    return manager != nullptr ? manager->GetSocketTimeout() : NetworkManager::kDefaultSocketTimeout;
}

void SetCommonOptions(int descriptor, i32 timeout)
{
    int on = 1;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval send{timeout, 0};
    setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
    timeval receive{0, 1};
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive);
}

// Whether the connection thread was asked to stop: its waits end at once, so that the main
// thread stopping it never waits on a socket.
bool StopAsked(const KWBINConnectionManager* manager)
{
    return manager != nullptr && manager->IsStopRequested();
}

// A dotted address, else the first IPv4 address the name resolves to, looked up by the name
// resolver within the socket time-out: a name server that never answers costs this thread that
// long at most, and a stop request ends the wait at once.
bool ResolveIPv4(const char* name, in_addr& out, i32 timeoutSeconds, const KWBINConnectionManager* manager)
{
    if (inet_pton(AF_INET, name, &out) == 1)
        return true;
    u32 address = 0;
    const u32 milliseconds = static_cast<u32>(std::max(timeoutSeconds, 1)) * 1000u;
    auto stop = [](const void* context) { return StopAsked(static_cast<const KWBINConnectionManager*>(context)); };
    if (!NameResolver::ResolveWithin(name, address, milliseconds, stop, manager))
        return false;
    out.s_addr = address;
    return true;
}

// Waits up to the milliseconds given for the event on the descriptor, in slices that a stop
// request cuts short; whether the event came.
bool WaitFor(int descriptor, short event, i32 milliseconds, const KWBINConnectionManager* manager)
{
    constexpr i32 kSlice = 50;
    for (i32 waited = 0; waited < milliseconds && !StopAsked(manager); waited += kSlice) {
        pollfd one{descriptor, event, 0};
        int ready = poll(&one, 1, std::min(kSlice, milliseconds - waited));
        if (ready != 0)
            return ready > 0 && (one.revents & event) != 0;
    }
    return false;
}

} // namespace

// Connects a new socket without blocking longer than the time-out; the descriptor or -1.
// A connection refused after the wait is a failure, not a success.
static int ConnectWithin(const sockaddr_in& address, i32 timeout, int& error, const KWBINConnectionManager* manager)
{
    int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        error = errno;
        return -1;
    }
    SetCommonOptions(descriptor, timeout);
    int flags = fcntl(descriptor, F_GETFL, 0);
    fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    error = result < 0 ? errno : 0;
    bool connected = result >= 0 || error == EISCONN;
    if (!connected && (error == EINPROGRESS || error == EAGAIN)) {
        if (WaitFor(descriptor, POLLOUT, timeout * 1000, manager)) {
            int soError = 0;
            socklen_t length = sizeof soError;
            getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &soError, &length);
            connected = soError == 0;
            error = soError;
        }
    }
    if (!connected) {
        close(descriptor);
        return -1;
    }
    fcntl(descriptor, F_SETFL, flags);
    return descriptor;
}

bool KWBINRequest::SocketResolveAddress(sockaddr_in& address, bool viaProxy)
{
    if (host.GetLength() < 2 || port == 0)
        return false;
    String target = host;
    u16 targetPort = port;
    if (viaProxy && networkManager != nullptr && !networkManager->GetSocksProxyHost().IsEmpty()) {
        target = networkManager->GetSocksProxyHost();
        targetPort = u16(networkManager->GetSocksProxyPort());
    }
    std::memset(&address, 0, sizeof address);
    if (!ResolveIPv4(target.GetBuffer(), address.sin_addr, TimeoutOf(networkManager), GetConnectionManager()))
        return false;
    address.sin_family = AF_INET;
    address.sin_port = htons(targetPort);
    return true;
}

bool KWBINRequest::SocketConnect()
{
    const i32 timeout = TimeoutOf(networkManager);
    sockaddr_in address;
    if (SocketResolveAddress(address, false)) {
        // A game's server is reached under the address rule; no proxy is tried when refused.
        char what[300];
        std::snprintf(what, sizeof what, "server %s:%u", host.GetBuffer(), unsigned(port));
        if (AddressRule::Refuses(hostOrigin, &address, what)) {
            SocketClose();
            connectFailed.store(true);
            return false;
        }
        int descriptor = ConnectWithin(address, timeout, lastError, GetConnectionManager());
        if (descriptor >= 0) {
            socket.store(descriptor);
            connectFailed.store(false);
            return true;
        }
    } else if (host.GetLength() < 2 || port == 0) {
        connectFailed.store(true);
        return false;
    }
    SocketClose();
    if (networkManager != nullptr && !networkManager->GetSocksProxyHost().IsEmpty()) {
        if (SocketResolveAddress(address, true)) {
            int descriptor = ConnectWithin(address, timeout, lastError, GetConnectionManager());
            if (descriptor >= 0) {
                if (SocksHandshake(descriptor)) {
                    socket.store(descriptor);
                    connectFailed.store(false);
                    return true;
                }
                close(descriptor);
            }
        }
    }
    socket.store(-1);
    if (networkManager != nullptr && networkManager->HasNetworkWakeUpCallback())
        connectFailed.store(!networkManager->CallNetworkWakeUpCallback(-1));
    else
        connectFailed.store(true);
    return false;
}

bool KWBINRequest::SocksHandshake(i32 descriptor)
{
    in_addr destination{};
    if (!ResolveIPv4(host.GetBuffer(), destination, TimeoutOf(networkManager), GetConnectionManager()))
        destination.s_addr = INADDR_NONE;
    // The proxy is sent the address checked here, under the rule for whoever named the server:
    // the name may resolve otherwise than it did for the direct attempt.
    sockaddr_in checked{};
    checked.sin_family = AF_INET;
    checked.sin_addr = destination;
    char what[300];
    std::snprintf(what, sizeof what, "server %s:%u", host.GetBuffer(), unsigned(port));
    if (destination.s_addr == INADDR_NONE || AddressRule::Refuses(hostOrigin, &checked, what))
        return false;
    Buffer request;
    u8 head[4] = {4, 1, u8(port >> 8), u8(port)};
    request.AddData(4, head);
    if (destination.s_addr == 0)
        request.AddData(host.GetLength(), host.GetBuffer());
    else
        request.AddData(4, &destination.s_addr);
    u8 zero = 0;
    request.AddData(1, &zero);
    bool sent = false;
    for (int attempt = 0; attempt < 3 && !sent; ++attempt) {
        if (attempt == 2)
            usleep(10000);
        ssize_t result = ::send(descriptor, request.GetData(), request.GetLength(), MSG_NOSIGNAL);
        if (result >= 0) {
            sent = true;
        } else if (errno != EAGAIN) {
            return false;
        }
    }
    if (!sent)
        return false;
    // The reply is awaited no longer than the socket time-out; a proxy that closes fails.
    u8 reply[512];
    u32 received = 0;
    const i32 timeout = TimeoutOf(networkManager);
    for (int waited = 0; received < 4 && waited <= timeout * 100 && !StopAsked(GetConnectionManager()); ++waited) {
        pollfd one{descriptor, POLLIN, 0};
        if (poll(&one, 1, 10) <= 0)
            continue;
        ssize_t got = ::recv(descriptor, reply + received, sizeof reply - received, 0);
        if (got == 0)
            return false;
        if (got < 0) {
            if (errno == EAGAIN || errno == ETIMEDOUT)
                continue;
            return false;
        }
        received += u32(got);
    }
    if (received < 4)
        return false;
    if (reply[1] == 90)
        return true;
    if (networkManager != nullptr)
        networkManager->SetPendingWarning("Proxy NetworkRequest Denied");
    return false;
}

bool KWBINRequest::SocketReconnect()
{
    i32 previous = socket.load();
    socket.store(-1);
    if (!SocketConnect() || socket.load() == previous) {
        if (previous >= 0) {
            shutdown(previous, SHUT_RDWR);
            close(previous);
        }
        SocketClose();
        return false;
    }
    if (previous >= 0) {
        shutdown(previous, SHUT_RDWR);
        close(previous);
    }
    return true;
}

bool KWBINRequest::SocketListen(u16 listenPort)
{
    port = listenPort;
    if (listenPort == 0) {
        Log::Warning(kLogNetwork, "Cannot create listener  : invalid port.");
        return false;
    }
    SocketClose();
    int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        Log::WarningF(kLogNetwork, "Cannot create listener (error code : %d).", errno);
        return false;
    }
    int on = 1;
    if (setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        Log::WarningF(kLogNetwork, "Cannot setup listener (error code : %d).", errno);
        close(descriptor);
        return false;
    }
    SetCommonOptions(descriptor, TimeoutOf(networkManager));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listenPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    KWBINConnectionManager* manager = GetConnectionManager();
    if (manager != nullptr && !manager->GetListenAddress().IsEmpty() &&
        inet_pton(AF_INET, manager->GetListenAddress().GetBuffer(), &address.sin_addr) != 1) {
        Log::WarningF(kLogNetwork, "Cannot bind listener (error code : %d).", EINVAL);
        close(descriptor);
        return false;
    }
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Log::WarningF(kLogNetwork, "Cannot bind listener (error code : %d).", errno);
        close(descriptor);
        return false;
    }
    if (listen(descriptor, 1024) != 0) {
        Log::WarningF(kLogNetwork, "Cannot create listener (error code : %d).", errno);
        close(descriptor);
        return false;
    }
    socket.store(descriptor);
    host = manager != nullptr ? manager->GetLocalHostName() : NetworkManager::GetLocalHostName();
    Log::MessageF(kLogNetwork, "Server created on port %d (hostname: %s).", int(listenPort), host.GetBuffer());
    return true;
}

i32 KWBINRequest::SocketSend(Buffer& data)
{
    if (data.GetLength() == 0)
        return 0;
    int descriptor = socket.load();
    if (descriptor < 0) {
        transportError.store(true);
        return -1;
    }
    ssize_t sent = ::send(descriptor, data.GetData(), data.GetLength(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0)
        return i32(sent);
    lastError = errno;
    if (lastError != EAGAIN)
        transportError.store(true);
    return -1;
}

// Reads what is waiting without blocking. A peer that closed its end is a transport error:
// the connection is closed at once rather than waiting for the keep-alive.
i32 KWBINRequest::SocketReceive(Buffer& data, u32 most)
{
    int descriptor = socket.load();
    if (descriptor < 0) {
        transportError.store(true);
        return -1;
    }
    constexpr u32 kChunk = kReceiveChunk;
    i32 total = 0;
    for (int round = 0; round < 16 && u32(total) < most; ++round) {
        if (data.GetCapacity() - data.GetLength() < kChunk && !data.MakeRoom(kChunk))
            break;
        const u32 room = std::min(data.GetCapacity() - data.GetLength(), most - u32(total));
        ssize_t got = ::recv(descriptor, data.GetData() + data.GetLength(), room, MSG_DONTWAIT);
        if (got > 0) {
            data.SetDataSize(data.GetLength() + u32(got));
            total += i32(got);
            continue;
        }
        if (got == 0) {
            transportError.store(true);
            timedOut.store(true);
            return total > 0 ? total : -1;
        }
        lastError = errno;
        if (lastError != EAGAIN && lastError != ETIMEDOUT && lastError != EINTR) {
            transportError.store(true);
            timedOut.store(true);
            return -1;
        }
        break;
    }
    return total;
}

// Closing never waits: with the lingering option on, close would block the caller (the main
// thread) up to the socket time-out over data the peer has not read. Without it the system
// still delivers what was sent, in the background.
void KWBINRequest::SocketClose()
{
    int descriptor = socket.exchange(-1);
    if (descriptor < 0)
        return;
    linger noLinger{0, 0};
    setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
    shutdown(descriptor, SHUT_RDWR);
    close(descriptor);
}

} // namespace Corvane::ClientCore
