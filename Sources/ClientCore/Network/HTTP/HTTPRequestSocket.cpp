// The sockets transport of HTTP requests: direct TCP, TLS and SOCKS 4.
#include "ClientCore/Network/HTTP/HTTPRequest.h"

#include "ClientCore/Network/HTTP/VerifiedTLS.h"
#include "ClientCore/Network/NameResolver.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/AddressRule.h"
#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <fcntl.h>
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

} // namespace

bool HTTPRequest::IsLocalAddress(const void* socketAddress)
{
    return EngineCore::AddressRule::IsLocalAddress(socketAddress);
}

// BeginConnect asks this before it opens a direct connection. Connected asks it again on the
// proxied route, for a game's request while local URLs are not allowed, before the target address
// is sent to the proxy.
bool HTTPRequest::RefusesAddress(const void* socketAddress)
{
    return EngineCore::AddressRule::Refuses(origin, socketAddress, url.GetBuffer());
}

// Meant to be polled until it returns true: the first call starts the lookups, later calls only
// test them. Once both are done, their answers are copied out, the lookups are released and
// TakeAddresses moves the request to the connect stage. That happens even if no name was found, so
// it is BeginConnect that reports the failure.
bool HTTPRequest::AdvanceLookup()
{
    if (hostLookup == nullptr) {
        hostLookup = NameResolver::Start(connectHost.GetBuffer());
        // A SOCKS proxy carries plain HTTP only.
        if (secure == 0 && networkManager != nullptr && !networkManager->GetSocksProxyHost().IsEmpty())
            proxyLookup = NameResolver::Start(networkManager->GetSocksProxyHost().GetBuffer());
    }
    // The proxy's answer is awaited as well, because a failed direct connection turns to the proxy
    // without another lookup.
    if (!hostLookup->IsDone() || (proxyLookup != nullptr && !proxyLookup->IsDone()))
        return false;
    u32 hostIPv4 = 0;
    u32 proxyIPv4 = 0;
    const bool hostFound = hostLookup->Found(hostIPv4);
    const bool proxyFound = proxyLookup != nullptr && proxyLookup->Found(proxyIPv4);
    hostLookup.reset();
    proxyLookup.reset();
    TakeAddresses(hostFound, hostIPv4, proxyFound, proxyIPv4);
    return true;
}

// A port outside 1 to 65535 makes its address count as unresolved, so the narrowing to 16 bits in
// OpenTo cannot wrap: 65616 would otherwise become port 80.
void HTTPRequest::TakeAddresses(bool hostFound, u32 hostIPv4, bool proxyFound, u32 proxyIPv4)
{
    hostResolved = hostFound && port >= 1 && port <= 0xFFFF ? 1 : 0;
    hostAddress = hostIPv4;
    proxyPort = networkManager != nullptr ? networkManager->GetSocksProxyPort() : 0;
    proxyResolved = proxyFound && proxyPort >= 1 && proxyPort <= 0xFFFF ? 1 : 0;
    proxyAddress = proxyIPv4;
    // New addresses allow a new proxy attempt; ConnectThroughProxy sets this again when it makes
    // one.
    throughProxy = 0;
    stage = kStageConnect;
}

// Starts a connection without waiting for it. On true, `socket` is set and AdvanceConnection reads
// the outcome later, even if connect finished at once. On false, the new descriptor is closed and
// `socket` and `stage` are unchanged, so the caller can try another route. The address is in
// network byte order, the port in host order.
bool HTTPRequest::OpenTo(u32 address, i32 portNumber)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(portNumber));
    target.sin_addr.s_addr = address;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return false;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return false;
    }
    socket = fd;
    stage = kStageConnecting;
    return true;
}

// Tries the direct route first, and the proxy when the host has no usable address or the socket
// cannot be opened.
void HTTPRequest::BeginConnect()
{
    if (stage != kStageConnect)
        return;
    if (connectHost.IsEmpty() || port < 1) {
        failed = 1;
        return;
    }
    if (hostResolved != 0) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = hostAddress;
        // The socket below connects to this very address: no second lookup can swap it.
        if (RefusesAddress(&address)) {
            // A refusal ends the request here; falling through to the proxy would offer the same
            // address a second route.
            failed = 1;
            return;
        }
        if (OpenTo(hostAddress, port))
            return;
    }
    ConnectThroughProxy();
}

// The old socket must be closed first, because OpenTo overwrites `socket`. SocketClose leaves
// throughProxy alone, so the proxy gets one attempt per set of addresses and a second call goes
// straight to ConnectFailed.
void HTTPRequest::ConnectThroughProxy()
{
    SocketClose();
    if (secure == 0 && throughProxy == 0 && proxyResolved != 0) {
        throughProxy = 1;
        if (OpenTo(proxyAddress, proxyPort))
            return;
    }
    ConnectFailed();
}

// A wake-up callback, if there is one, decides what a failure means: when it returns true the
// request is not failed and stands at the resolve stage, where SocketClose put it. Without a
// callback the request fails at once.
void HTTPRequest::ConnectFailed()
{
    SocketClose();
    failed = networkManager->HasNetworkWakeUpCallback() ? !networkManager->CallNetworkWakeUpCallback(-1) : 1;
}

// Zero means that the stage has nothing to wait for on the socket.
short HTTPRequest::ConnectEvents() const
{
    switch (stage) {
    case kStageConnecting: return POLLOUT;
    case kStageProxyReply: return POLLIN;
    case kStageHandshake: return handshakeEvents;
    default: return 0;
    }
}

void HTTPRequest::AdvanceConnection(short events)
{
    if (events == 0 || socket == -1)
        return;
    if (stage == kStageConnecting) {
        int error = 0;
        socklen_t size = sizeof error;
        // Readiness alone does not mean success: a non-blocking connect leaves its result in
        // SO_ERROR. A failed direct attempt still has the proxy to turn to, a failed proxy attempt
        // has nothing left.
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            if (throughProxy == 0)
                ConnectThroughProxy();
            else
                ConnectFailed();
            return;
        }
        Connected();
    } else if (stage == kStageProxyReply) {
        ReadSocksReply();
    } else if (stage == kStageHandshake) {
        ContinueHandshake();
    }
}

// Runs once TCP is up. A direct connection is open at once for plain HTTP or goes on to the TLS
// handshake; a proxied one must first ask the proxy for the target.
void HTTPRequest::Connected()
{
    if (throughProxy == 0) {
        if (secure == 0) {
            stage = kStageOpen;
            return;
        }
        StartTLS();
        return;
    }
    // Version 4 and command 1 (connect), then the port, high byte first: 8080 is 0x1F90 and gives
    // 0x1F, 0x90. The address fills bytes 4 to 7 and the empty user id adds its terminator, so 9
    // bytes are sent.
    u8 request[8 + 256 + 2] = {4, 1, static_cast<u8>((port >> 8) & 0xFF), static_cast<u8>(port & 0xFF)};
    in_addr target{};
    target.s_addr = hostResolved != 0 ? hostAddress : 0xFFFFFFFFu;
    if (origin == EngineCore::Origin::Game && !EngineCore::GameLimits::AreLocalURLsAllowed()) {
        // The proxy is sent the address checked here, never a name it would look up itself.
        sockaddr_in checked{};
        checked.sin_family = AF_INET;
        checked.sin_addr = target;
        if (target.s_addr == 0xFFFFFFFFu || RefusesAddress(&checked)) {
            SocketClose();
            failed = 1;
            return;
        }
    }
    std::memcpy(request + 4, &target.s_addr, 4);
    u32 size = 8;
    request[size++] = 0; // empty user id
    // A fresh socket takes these few bytes at once; a short write is a failed proxy.
    if (::send(socket, request, size, MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(size)) {
        ConnectFailed();
        return;
    }
    socksReceived = 0;
    stage = kStageProxyReply;
}

// The reply may come in parts, so each call continues at socksReceived and the stage stays as it
// is until the whole reply is there. An end of stream before that is a failed proxy.
void HTTPRequest::ReadSocksReply()
{
    ssize_t n = ::recv(socket, socksReply + socksReceived, sizeof socksReply - socksReceived, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (n <= 0) {
        ConnectFailed();
        return;
    }
    socksReceived += static_cast<u32>(n);
    if (socksReceived < sizeof socksReply)
        return;
    // 90 is the SOCKS 4 code for a granted request. No handshake follows, since
    // ConnectThroughProxy takes plain HTTP only.
    if (socksReply[1] == 90) {
        stage = kStageOpen;
        return;
    }
    networkManager->SetPendingWarning("Proxy NetworkRequest Denied");
    ConnectFailed();
}

// SharedContext hands over one reference, which SocketClose releases together with ssl. The
// expected host is set before the first handshake step, because the certificate is checked against
// it during the handshake.
void HTTPRequest::StartTLS()
{
    sslContext = VerifiedTLS::SharedContext(networkManager->GetCAFile().GetBuffer());
    ssl = sslContext != nullptr ? SSL_new(sslContext) : nullptr;
    if (ssl == nullptr) {
        SocketClose();
        failed = 1;
        return;
    }
    // The certificate must name the host we asked for: a name or an address literal.
    VerifiedTLS::ExpectHost(ssl, connectHost.GetBuffer());
    // Non-blocking writes may take part of a piece, and are retried from where `body` is then.
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_set_fd(ssl, socket);
    stage = kStageHandshake;
    ContinueHandshake();
}

void HTTPRequest::ContinueHandshake()
{
    // SSL_get_error also looks at this thread's error queue, where an old entry would make a mere
    // wait look like a fatal error.
    ERR_clear_error();
    int result = SSL_connect(ssl);
    if (result != 1) {
        int error = SSL_get_error(ssl, result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            // The handshake alternates between reading and writing, so the direction wanted next
            // is kept for ConnectEvents to poll for.
            handshakeEvents = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
            return;
        }
    }
    if (VerifiedTLS::IsVerified(ssl, result)) {
        stage = kStageOpen;
        return;
    }
    // The text is made before SocketClose, which frees the ssl it reads from.
    String warning;
    warning.Format("Failed to create SSL socket (SSL error code : %d, error code : %d, verify result : %ld).",
                   SSL_get_error(ssl, result), errno, SSL_get_verify_result(ssl));
    networkManager->SetPendingWarning(warning);
    ERR_clear_error();
    // An unverified or failed handshake is never a connection.
    SocketClose();
    failed = 1;
}

// A limit of 0 turns the check off, and an open connection is exempt. Lookup time counts too: with
// a limit of 10, 4 queued seconds and 6.5 of connectAge make 10.5 and are past it, while exactly
// 10 is not.
bool HTTPRequest::IsPastConnectLimit()
{
    const u32 limit = EngineCore::GameLimits::GetConnectSeconds();
    return limit != 0 && stage != kStageOpen &&
           queuedLookupSeconds + connectAge.Update() > static_cast<float>(limit);
}

// Returns how many bytes were taken, which can be fewer than remain, or 0 when the offset is at or
// past the end. When a write gives -1, transportError tells the cases apart: 0 means try again
// later, 1 means the connection is broken.
i32 HTTPRequest::SocketSend(const Buffer& data, u32 offset)
{
    // The request text is the head in sendBuffer followed, for a POST, by the body (and a posted
    // file's bytes and the body's tail); any other buffer is sent alone.
    const bool text = &data == &sendBuffer;
    const u32 total = text ? GetRequestLength() : data.GetLength();
    if (offset >= total)
        return 0;
    if (socket == -1) {
        transportError = 1;
        return -1;
    }
    auto span = [&](u32 from, bool mayRead, const u8*& at) -> u32 {
        if (text)
            return SpanAt(from, mayRead, at);
        at = data.GetData() + from;
        return data.GetLength() - from;
    };
    const u8* first = nullptr;
    const u32 firstLength = span(offset, true, first);
    if (firstLength == 0) {
        // A posted file that no longer holds the bytes its Content-Length promised: the request
        // fails now rather than at its time-out.
        Fail();
        sendPending = 0;
        return -1;
    }
    if (secure != 0) {
        // 16384 bytes is the most plaintext one TLS record holds; the rest is left for later
        // calls.
        int n = SSL_write(ssl, first, static_cast<int>(std::min<u32>(firstLength, 0x4000)));
        if (n <= 0) {
            int error = SSL_get_error(ssl, n);
            transportError = error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ ? 0 : 1;
            return -1;
        }
        return n;
    }
    // Pieces of at most 512 bytes, several handed over in one call; a posted file's next piece
    // is read at the next call, so that the pieces gathered here stay where they are.
    iovec pieces[kPiecesPerSend];
    u32 count = 0;
    u32 from = offset;
    const u8* at = first;
    u32 length = firstLength;
    while (length > 0) {
        // A span of 1300 bytes becomes pieces of 512, 512 and 276. The count runs on from span to
        // span, so the head and the body can leave in one call.
        for (u32 k = 0; k < length && count < kPiecesPerSend; k += kSendPieceSize, ++count) {
            pieces[count].iov_base = const_cast<u8*>(at + k);
            pieces[count].iov_len = std::min<u32>(length - k, kSendPieceSize);
        }
        if (count >= kPiecesPerSend)
            break;
        from += length;
        length = from < total ? span(from, false, at) : 0;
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

// OpenSSL takes in whole records, so decrypted bytes can wait inside it while the socket shows
// nothing to read.
bool HTTPRequest::HasBufferedBytes() const
{
    return ssl != nullptr && SSL_pending(ssl) > 0;
}

// Appends to data and returns the number of bytes added. It gives 0 at the stream's end, but also
// when nothing is queued at the time of the call; kReceiveNothingYet means that bytes were there
// but none could be delivered yet.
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
    // Room for 16384 bytes lets one read take the plaintext of a full TLS record.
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
            // Bytes on the socket may be only part of a record, which yields no plaintext until
            // the rest arrives.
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
    // The size grows only after a successful read, so a failed one leaves the data as it was.
    data.SetDataSize(data.GetLength() + static_cast<u32>(got));
    return got;
}

// Never waits: the socket is non-blocking and does not linger, so the close_notify and any
// unsent bytes go out in the background or not at all.
void HTTPRequest::SocketClose()
{
    // TLS is shut down first, while the socket can still carry its close_notify.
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
    // A caller that goes on to another stage must set it after this call. With the handles cleared
    // above, closing twice does no harm.
    stage = kStageResolve;
    handshakeEvents = 0;
}

} // namespace Corvane::ClientCore
