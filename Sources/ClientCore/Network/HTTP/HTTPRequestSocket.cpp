// The sockets transport of HTTP requests: direct TCP, TLS and SOCKS 4.
#include "ClientCore/Network/HTTP/HTTPRequest.h"

#include "ClientCore/Network/HTTP/VerifiedTLS.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/AddressRule.h"
#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <strings.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Corvane::ClientCore {

using EngineCore::Buffer;
using EngineCore::String;
using EngineCore::i32;
using EngineCore::u32;
using EngineCore::u8;

namespace {

constexpr u32 kLogHTTP = 102;

bool IsDottedQuad(const char* text)
{
    int groups = 0;
    while (*text != '\0') {
        if (*text < '0' || *text > '9')
            return false;
        while (*text >= '0' && *text <= '9')
            ++text;
        ++groups;
        if (*text == '.')
            ++text;
        else if (*text != '\0')
            return false;
    }
    return groups == 4 && text[-1] != '.';
}

// IPv4 address of a host: a dotted literal as it is, else the first address of a lookup.
bool LookUp(const String& hostName, in_addr& out)
{
    if (hostName.IsEmpty())
        return false;
    if (IsDottedQuad(hostName.GetBuffer()))
        return inet_pton(AF_INET, hostName.GetBuffer(), &out) == 1;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.GetBuffer(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

void SetOptions(int fd, i32 timeout)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval limit{timeout, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    linger lingering{1, timeout};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lingering, sizeof lingering);
}

void SetBlocking(int fd, bool on)
{
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, on ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

long long MillisecondsNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool HTTPRequest::IsLocalAddress(const void* socketAddress)
{
    return EngineCore::AddressRule::IsLocalAddress(socketAddress);
}

bool HTTPRequest::RefusesAddress(const void* socketAddress)
{
    return EngineCore::AddressRule::Refuses(origin, socketAddress, url.GetBuffer());
}

int HTTPRequest::OpenSocketTo(const void* address)
{
    i32 timeout = networkManager->GetSocketTimeout();
    int fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0)
        return -1;
    SetOptions(fd, timeout);
    SetBlocking(fd, false);
    int result = ::connect(fd, static_cast<const sockaddr*>(address), sizeof(sockaddr_in));
    if (result != 0 && errno != EINPROGRESS && errno != EAGAIN && errno != EISCONN) {
        ::close(fd);
        return -1;
    }
    if (result != 0 && errno != EISCONN) {
        pollfd wait{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        if (poll(&wait, 1, timeout * 1000) <= 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
            error != 0) {
            ::close(fd);
            return -1;
        }
    }
    SetBlocking(fd, true);
    return fd;
}

bool HTTPRequest::SocketResolveAddress(void* address, bool throughProxy)
{
    if (connectHost.IsEmpty() || port < 1)
        return false;
    bool viaProxy = throughProxy && !networkManager->GetSocksProxyHost().IsEmpty();
    const String& name = viaProxy ? networkManager->GetSocksProxyHost() : connectHost;
    i32 number = viaProxy ? networkManager->GetSocksProxyPort() : port;
    if (number < 1 || number > 0xFFFF)
        return false;
    sockaddr_in& out = *static_cast<sockaddr_in*>(address);
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(number));
    return LookUp(name, out.sin_addr);
}

bool HTTPRequest::StartTLS()
{
    sslContext = VerifiedTLS::CreateContext(networkManager->GetCAFile().GetBuffer());
    ssl = sslContext != nullptr ? SSL_new(sslContext) : nullptr;
    if (ssl == nullptr)
        return false;
    // The certificate must name the host we asked for: a name or an address literal.
    VerifiedTLS::ExpectHost(ssl, connectHost.GetBuffer());
    SSL_set_fd(ssl, socket);
    int result = SSL_connect(ssl);
    if (VerifiedTLS::IsVerified(ssl, result))
        return true;
    String warning;
    warning.Format("Failed to create SSL socket (SSL error code : %d, error code : %d, verify result : %ld).",
                   SSL_get_error(ssl, result), errno, SSL_get_verify_result(ssl));
    networkManager->SetPendingWarning(warning);
    ERR_clear_error();
    return false;
}

bool HTTPRequest::SocketConnect()
{
    sockaddr_in address;
    bool resolved = SocketResolveAddress(&address, false);
    if (!resolved && (connectHost.IsEmpty() || port < 1)) {
        failed = 1;
        return false;
    }
    // The socket below connects to this very address: no second lookup can swap it.
    if (resolved && RefusesAddress(&address)) {
        failed = 1;
        return false;
    }
    if (resolved) {
        socket = OpenSocketTo(&address);
        if (socket != -1) {
            failed = 0;
            if (secure == 0)
                return true;
            if (StartTLS())
                return true;
            // An unverified or failed handshake is never a connection.
            SocketClose();
            failed = 1;
            return false;
        }
    }
    SocketClose();
    if (secure == 0 && !networkManager->GetSocksProxyHost().IsEmpty() && SocketResolveAddress(&address, true)) {
        socket = OpenSocketTo(&address);
        if (socket != -1 && SocksHandshake()) {
            failed = 0;
            return true;
        }
        SocketClose();
    }
    socket = -1;
    failed = networkManager->HasNetworkWakeUpCallback() ? !networkManager->CallNetworkWakeUpCallback(-1) : 1;
    return false;
}

bool HTTPRequest::SocksHandshake()
{
    u8 request[8 + 256 + 2] = {4, 1, static_cast<u8>((port >> 8) & 0xFF), static_cast<u8>(port & 0xFF)};
    in_addr target;
    if (!LookUp(connectHost, target))
        target.s_addr = 0xFFFFFFFFu;
    if (origin == EngineCore::Origin::Game && !EngineCore::GameLimits::AreLocalURLsAllowed()) {
        // The proxy is sent the address checked here, never a name it would look up itself.
        sockaddr_in checked{};
        checked.sin_family = AF_INET;
        checked.sin_addr = target;
        if (target.s_addr == 0xFFFFFFFFu || RefusesAddress(&checked))
            return false;
    }
    std::memcpy(request + 4, &target.s_addr, 4);
    u32 size = 8;
    request[size++] = 0; // empty user id
    if (target.s_addr == 0) {
        u32 n = std::min<u32>(connectHost.GetCharacterCount(), 255);
        std::memcpy(request + size, connectHost.GetBuffer(), n);
        size += n;
        request[size++] = 0;
    }
    if (::send(socket, request, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size))
        return false;
    // The reply is 8 bytes; a proxy that stays silent must not hold the request past its limit.
    u8 reply[512];
    u32 got = 0;
    long long deadline = MillisecondsNow() + 1000LL * networkManager->GetSocketTimeout();
    while (got < 8) {
        long long left = deadline - MillisecondsNow();
        pollfd wait{socket, POLLIN, 0};
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0)
            break;
        ssize_t n = ::recv(socket, reply + got, sizeof reply - got, 0);
        if (n <= 0)
            break;
        got += static_cast<u32>(n);
    }
    if (got >= 3 && reply[1] == 90)
        return true;
    if (got >= 3)
        networkManager->SetPendingWarning("Proxy NetworkRequest Denied");
    return false;
}

i32 HTTPRequest::SocketSend(const Buffer& data, u32 offset)
{
    // The request text is `data` (the head) followed, for a POST, by the body.
    const Buffer* segments[2] = {&data, kind != kHTTPRequestGet && &data == &sendBuffer ? &body : nullptr};
    u32 total = data.GetLength() + (segments[1] != nullptr ? segments[1]->GetLength() : 0);
    if (offset >= total)
        return 0;
    if (socket == -1) {
        transportError = 1;
        return -1;
    }
    const Buffer& segment = offset < data.GetLength() ? data : *segments[1];
    u32 at = offset < data.GetLength() ? offset : offset - data.GetLength();
    if (secure != 0) {
        int n = SSL_write(ssl, segment.GetData() + at, static_cast<int>(std::min<u32>(segment.GetLength() - at, 0x4000)));
        if (n <= 0) {
            transportError = 1;
            return -1;
        }
        return n;
    }
    // Pieces of at most 512 bytes, several handed over in one call.
    iovec pieces[kPiecesPerSend];
    u32 count = 0;
    for (u32 s = offset < data.GetLength() ? 0 : 1; s < 2 && segments[s] != nullptr && count < kPiecesPerSend; ++s) {
        const Buffer& part = *segments[s];
        for (; at < part.GetLength() && count < kPiecesPerSend; at += kSendPieceSize, ++count) {
            pieces[count].iov_base = const_cast<u8*>(part.GetData() + at);
            pieces[count].iov_len = std::min<u32>(part.GetLength() - at, kSendPieceSize);
        }
        at = 0;
    }
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = count;
    ssize_t n = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
        transportError = errno == EAGAIN || errno == EWOULDBLOCK ? 0 : 1;
        return -1;
    }
    return static_cast<i32>(n);
}

bool HTTPRequest::HasBufferedBytes() const
{
    return ssl != nullptr && SSL_pending(ssl) > 0;
}

i32 HTTPRequest::SocketReceive(Buffer& data)
{
    if (socket == -1) {
        transportError = 1;
        return -1;
    }
    int pending = 0;
    if (ioctl(socket, FIONREAD, &pending) != 0)
        pending = 0;
    if (pending <= 0 && !HasBufferedBytes())
        return 0;
    if (data.GetCapacity() - data.GetLength() < 0x4000 && !data.MakeRoom(0x4000)) {
        transportError = 1;
        return -1;
    }
    u32 room = data.GetCapacity() - data.GetLength();
    u8* into = data.GetData() + data.GetLength();
    i32 got = 0;
    if (secure != 0) {
        int n = SSL_read(ssl, into, static_cast<int>(room));
        if (n <= 0) {
            int error = SSL_get_error(ssl, n);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                return kReceiveNothingYet;
            if (error == SSL_ERROR_ZERO_RETURN)
                return 0;
            transportError = 1;
            return -1;
        }
        got = n;
    } else {
        ssize_t n = ::recv(socket, into, room, MSG_DONTWAIT);
        if (n < 0) {
            transportError = errno == EAGAIN || errno == EWOULDBLOCK ? 0 : 1;
            return transportError != 0 ? -1 : kReceiveNothingYet;
        }
        got = static_cast<i32>(n);
    }
    data.SetDataSize(data.GetLength() + static_cast<u32>(got));
    return got;
}

void HTTPRequest::SocketClose()
{
    if (ssl != nullptr) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
        ssl = nullptr;
    }
    if (sslContext != nullptr) {
        SSL_CTX_free(sslContext);
        sslContext = nullptr;
    }
    if (socket != -1) {
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
        socket = -1;
    }
}

} // namespace Corvane::ClientCore
