/*
 * Fetches one movie over http or https as a plain stream of bytes, read once from front to back.
 * Open parses the URL, connects, sends a GET and reads the reply's head, starting again for each
 * redirect, and on status 200 leaves the connection up for Read. Body bytes that arrived with the
 * head wait in `early` and are handed out before the socket is read again. Socket and TLS waits go
 * through WaitFor, which a deadline or a Cancel from another thread ends. Close drops the
 * connection but leaves the cancel descriptor, which lasts as long as the object.
 */
#include "Shell/MovieFetch.h"

#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/VerifiedTLS.h"
#include "ClientCore/Network/NameResolver.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/AddressRule.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "Shell/ClientBridge.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Milliseconds on the steady clock, so that a change of the system's time neither shortens nor
// stretches a deadline.
long long MovieFetchNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A redirect's target is a server's text: its control characters do not reach the log as they are.
void LogFetch(std::string url, const std::string& why)
{
    // Compared as unsigned, because bytes of 0x80 and above would be negative in a signed char and
    // be replaced too.
    for (char& c : url)
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7f)
            c = '?';
    ClientBridge_Log(("k7zplayer: movie " + url + " not fetched: " + why).c_str());
}

// Other 3xx replies, such as 304, are not followed and end the fetch with their status in the log.
bool IsRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

} // namespace

// Nothing is contacted until Open. If the event descriptor cannot be made, `wake` is -1 and
// WaitFor falls back to looking at the flag.
MovieFetch::MovieFetch(Corvane::EngineCore::Origin nameOrigin, std::string location)
    : origin(nameOrigin), url(std::move(location)), wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

// The owner must make sure that no Cancel can still reach the object: MPVMoviePlayer::Forget takes
// it off the list under the lock before deleting it.
MovieFetch::~MovieFetch()
{
    Close();
    if (wake != -1)
        ::close(wake);
}

// Only sets the flag and wakes the waiter; the connection is left for the reading thread to close,
// as it may be using it at this moment.
void MovieFetch::Cancel()
{
    // Set before the descriptor is written, so a wait that the write ends already finds the flag
    // set and its caller can report "cancelled".
    cancelled.store(true);
    // The counter is never read back: once set, every later wait ends at once too.
    const uint64_t one = 1;
    if (wake != -1 && ::write(wake, &one, sizeof one) < 0) {
    }
}

// Only what a fetcher and the address rule cannot read differently: no user part or percent sign
// in the authority, no backslash, space or control character anywhere, a port of digits.
bool MovieFetch::ParseURL(const std::string& url, Place& place)
{
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '\\')
            return false;
    std::size_t start = 0;
    // The scheme must be in lower case and at the very start. `start` is then the index of the
    // authority, 7 or 8, and also tells the two schemes apart.
    if (url.rfind("http://", 0) == 0)
        start = 7;
    else if (url.rfind("https://", 0) == 0)
        start = 8;
    else
        return false;
    place.secure = start == 8;
    // The authority ends at the first slash, question mark or hash, so a URL with a query but no
    // path still gets the right host.
    const std::size_t end = url.find_first_of("/?#", start);
    const std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (authority.empty() || authority.find_first_of("@%") != std::string::npos)
        return false;
    std::size_t portAt = std::string::npos;
    // An IPv6 literal has colons of its own, so its port is looked for only after the bracket.
    // "[::1]:8080" has its bracket at index 4, which gives the host "::1" and a port starting at
    // index 6. Anything but a colon after the bracket is refused.
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos)
            return false;
        place.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':')
                return false;
            portAt = close + 2;
        }
    } else {
        const std::size_t colon = authority.find(':');
        place.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            portAt = colon + 1;
    }
    place.port = place.secure ? "443" : "80";
    if (portAt != std::string::npos) {
        // A colon with nothing after it gives an empty port and is refused. At most five digits
        // keep atoi within range, so 99999 is read correctly and then refused as above 65535.
        const std::string port = authority.substr(portAt);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::atoi(port.c_str()) < 1 || std::atoi(port.c_str()) > 65535)
            return false;
        place.port = port;
    }
    if (place.host.empty())
        return false;
    std::string path = end == std::string::npos ? "/" : url.substr(end);
    path = path.substr(0, path.find('#'));
    if (path.empty() || path.front() != '/')
        path = "/" + path;
    place.path = path;
    return true;
}

// True means that poll reported something on the socket, which may also be an error or a hang-up;
// the caller's next call on the socket finds out which. False means cancelled, out of time or a
// failed poll.
bool MovieFetch::WaitFor(short events, long long deadline) const
{
    for (;;) {
        if (cancelled.load())
            return false;
        const long long now = MovieFetchNow();
        if (now >= deadline)
            return false;
        // The cancel descriptor ends the wait at once; without one (none could be made), short
        // slices let the cancel flag be seen soon.
        pollfd waits[2] = {{socket, events, 0}, {wake, POLLIN, 0}};
        // Without a descriptor, a wait with 2500 ms left polls for 100 ms at a time. poll ignores
        // the entry whose descriptor is -1.
        const long long slice = wake == -1 ? std::min(deadline - now, 100LL) : deadline - now;
        const int ready = poll(waits, 2, static_cast<int>(slice));
        // An interrupted poll goes round again with the time left worked out afresh, so signals do
        // not extend the deadline.
        if (ready < 0 && errno != EINTR)
            return false;
        // Looked at before the socket, so a cancel wins when both are ready.
        if (ready > 0 && waits[1].revents != 0)
            return false;
        if (ready > 0 && waits[0].revents != 0)
            return true;
    }
}

// One TLS step that could not finish: waits for what it asked for, false when it failed.
bool MovieFetch::WaitForTLS(int result, long long deadline) const
{
    // Must directly follow the TLS call that gave `result`, since SSL_get_error also looks at the
    // thread's error queue. A read may need to write and a write to read, so the error decides the
    // direction, not the caller.
    const int error = SSL_get_error(ssl, result);
    if (error == SSL_ERROR_WANT_READ)
        return WaitFor(POLLIN, deadline);
    if (error == SSL_ERROR_WANT_WRITE)
        return WaitFor(POLLOUT, deadline);
    return false;
}

// Expects `socket` to be -1, or the loop over addresses would not run. On failure the TLS objects
// may remain set, and Close, at the latest from the destructor, frees them.
bool MovieFetch::Connect(const Place& place, const std::string& where, long long deadline)
{
    // An address literal is read here, which never waits; a name is looked up on the resolver's
    // threads, as every request's is: a name server that answers late or never holds neither a
    // cancel nor the player's quit, and the name server setting applies.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    sockaddr_in named{};
    addrinfo byName{};
    const int literal = getaddrinfo(place.host.c_str(), place.port.c_str(), &hints, &found);
    // With AI_NUMERICHOST this error means that the host is not an address literal, so it is
    // treated as a name.
    if (literal == EAI_NONAME) {
        found = nullptr;
        Corvane::EngineCore::u32 address = 0;
        const long long left = deadline - MovieFetchNow();
        const auto stop = [](const void* self) { return static_cast<const MovieFetch*>(self)->cancelled.load(); };
        // A deadline already past is caught first: cast to unsigned, -1 ms would become a wait of
        // 4294967295 ms.
        if (left <= 0 || !Corvane::ClientCore::NameResolver::ResolveWithin(
                             place.host.c_str(), address, static_cast<Corvane::EngineCore::u32>(left), stop, this)) {
            LogFetch(where, cancelled.load() ? "cancelled" : "its host does not resolve");
            return false;
        }
        // The resolved IPv4 address is wrapped as a list of one entry, so names and literals share
        // the loop below. It lives on the stack, and `found` stays null so that freeaddrinfo is
        // not called on it.
        named.sin_family = AF_INET;
        named.sin_port = htons(static_cast<uint16_t>(std::atoi(place.port.c_str())));
        named.sin_addr.s_addr = address;
        byName.ai_family = AF_INET;
        byName.ai_socktype = SOCK_STREAM;
        byName.ai_addr = reinterpret_cast<sockaddr*>(&named);
        byName.ai_addrlen = sizeof named;
    } else if (literal != 0 || found == nullptr) {
        LogFetch(where, "its host does not resolve");
        return false;
    }
    const addrinfo* first = found != nullptr ? found : &byName;
    // Each address is checked as it is, then connected to as it is: no second look-up.
    for (const addrinfo* entry = first; entry != nullptr && socket == -1; entry = entry->ai_next) {
        if (Corvane::EngineCore::AddressRule::Refuses(origin, entry->ai_addr, where.c_str()))
            continue;
        // The leading :: is needed because the member `socket` hides the system call of that name.
        socket = ::socket(entry->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
        if (socket == -1)
            continue;
        int error = 0;
        socklen_t size = sizeof error;
        // A non-blocking connect usually reports EINPROGRESS. The socket turns writable when the
        // attempt ends either way, and SO_ERROR tells success from failure.
        const bool connected =
            (::connect(socket, entry->ai_addr, entry->ai_addrlen) == 0 || errno == EINPROGRESS) &&
            WaitFor(POLLOUT, deadline) && getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        if (!connected) {
            ::close(socket);
            socket = -1;
        }
    }
    if (found != nullptr)
        freeaddrinfo(found);
    if (socket == -1) {
        LogFetch(where, cancelled.load() ? "cancelled" : "no allowed address answered");
        return false;
    }
    // The socket stays non-blocking: every step below waits in WaitFor, which a cancel ends.
    if (!place.secure)
        return true;
    const char* caFile = std::getenv(Corvane::ClientCore::NetworkManager::kCAFileVariable);
    context = Corvane::ClientCore::VerifiedTLS::CreateContext(caFile);
    ssl = context != nullptr ? SSL_new(context) : nullptr;
    if (ssl != nullptr) {
        // The expected name is the URL's host, not the address connected to, and has to be set
        // before the handshake begins.
        Corvane::ClientCore::VerifiedTLS::ExpectHost(ssl, place.host.c_str());
        SSL_set_fd(ssl, socket);
        for (;;) {
            ERR_clear_error();
            const int result = SSL_connect(ssl);
            if (Corvane::ClientCore::VerifiedTLS::IsVerified(ssl, result))
                return true;
            // A result of 1 here is a handshake that finished without passing IsVerified, so it
            // ends the attempt instead of waiting for more.
            if (result == 1 || !WaitForTLS(result, deadline))
                break;
        }
    }
    ERR_clear_error();
    LogFetch(where, cancelled.load() ? "cancelled" : "the TLS handshake failed or the certificate was not verified");
    return false;
}

bool MovieFetch::SendRequest(const Place& place, long long deadline)
{
    // ParseURL took the brackets off an IPv6 host; the Host header needs them back, as in
    // "[::1]:8080".
    const std::string host = place.host.find(':') != std::string::npos ? "[" + place.host + "]" : place.host;
    const bool defaultPort = place.port == (place.secure ? "443" : "80");
    // HTTP/1.0 with "Connection: close" asks for a body without chunks that ends with the
    // connection, which is how Read finds the end when no length is stated.
    const std::string request = "GET " + place.path + " HTTP/1.0\r\nHost: " + host +
                                (defaultPort ? "" : ":" + place.port) +
                                "\r\nUser-Agent: k7zplayer\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    std::size_t sent = 0;
    while (sent < request.size()) {
        const char* from = request.data() + sent;
        const std::size_t count = request.size() - sent;
        if (ssl != nullptr) {
            ERR_clear_error();
            // After a wait the call is repeated with the same pointer and count, as OpenSSL
            // requires of an unfinished write; `sent` moves only when bytes were taken.
            const int n = SSL_write(ssl, from, static_cast<int>(count));
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (!WaitForTLS(n, deadline)) {
                ERR_clear_error();
                return false;
            }
            continue;
        }
        // MSG_NOSIGNAL turns a connection closed by the server into an error return; otherwise
        // SIGPIPE could end the whole program.
        const ssize_t n = ::send(socket, from, count, MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else if ((n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) || !WaitFor(POLLOUT, deadline))
            return false;
    }
    return true;
}

// Returns the number of bytes read, 0 at the orderly end of the reply and -1 on failure, timeout
// or cancel. It may return fewer than asked for, at most 65536 at a time.
int64_t MovieFetch::Receive(char* into, std::size_t size, long long deadline)
{
    const int count = static_cast<int>(std::min<std::size_t>(size, 1 << 16));
    for (;;) {
        if (cancelled.load())
            return -1;
        if (ssl != nullptr) {
            ERR_clear_error();
            // Reading comes before waiting, because OpenSSL may already hold decrypted bytes that
            // poll on the socket would not show.
            const int n = SSL_read(ssl, into, count);
            if (n > 0)
                return n;
            // Only the peer's TLS closing message counts as the end. A connection that just drops
            // falls through to the failure below.
            if (SSL_get_error(ssl, n) == SSL_ERROR_ZERO_RETURN) {
                ERR_clear_error();
                return 0;
            }
            if (!WaitForTLS(n, deadline)) {
                ERR_clear_error();
                return -1;
            }
            continue;
        }
        const ssize_t n = ::recv(socket, into, static_cast<std::size_t>(count), 0);
        if (n >= 0)
            return n;
        if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || !WaitFor(POLLIN, deadline))
            return -1;
    }
}

bool MovieFetch::ReadHead(Corvane::EngineCore::String& head, long long deadline)
{
    Corvane::EngineCore::Buffer received;
    Corvane::EngineCore::Buffer body;
    char block[4096];
    Corvane::EngineCore::u32 searched = 0;
    // Each round adds a block until the head is complete. A block is cut to the room left, so
    // `received` does not grow beyond kMaxHeadBytes, and a reply that ends before its head does is
    // a failure.
    while (!Corvane::ClientCore::MessageParser_HTTP::SplitHeader(received, head, body, &searched)) {
        if (received.GetLength() >= kMaxHeadBytes)
            return false;
        const int64_t n = Receive(block, std::min<std::size_t>(sizeof block, kMaxHeadBytes - received.GetLength()), deadline);
        if (n <= 0 || !received.AddData(static_cast<Corvane::EngineCore::u32>(n), block))
            return false;
    }
    // The last block may run past the head into the body; without keeping those bytes the movie
    // would lose its beginning.
    early.assign(reinterpret_cast<const char*>(body.GetData()), body.GetLength());
    return true;
}

bool MovieFetch::Open()
{
    // The whole opening, redirects included, has one time limit.
    const long long deadline = MovieFetchNow() + 2000LL * kTimeoutSeconds;
    std::string where = url;
    Place place;
    if (!ParseURL(where, place)) {
        LogFetch(where, "not an http or https URL the player reads");
        return false;
    }
    using Corvane::ClientCore::MessageParser_HTTP;
    // Each hop passes through Connect again, so a redirect's target meets the same address rule as
    // the first URL.
    for (int hop = 0;; ++hop) {
        Corvane::EngineCore::String head;
        if (!Connect(place, where, deadline))
            return false;
        if (!SendRequest(place, deadline) || !ReadHead(head, deadline)) {
            LogFetch(where, cancelled.load() ? "cancelled" : "no complete reply head in time");
            Close();
            return false;
        }
        const int status = MessageParser_HTTP::ReadStatusCode(head);
        if (status == 200) {
            bool otherCoding = false;
            bool present = false;
            Corvane::EngineCore::u64 stated = 0;
            // Read passes the bytes on undecoded, so a chunked or otherwise coded body would reach
            // the movie player with its framing in it.
            const bool chunked = MessageParser_HTTP::IsChunked(head, otherCoding);
            const bool measured = MessageParser_HTTP::ReadContentLength(head, stated, present);
            const char* why = chunked || otherCoding    ? "a transfer coding was not asked for"
                              : present && !measured ? "its length is not a number"
                                                     : nullptr;
            if (why != nullptr) {
                LogFetch(where, why);
                Close();
                return false;
            }
            if (present) {
                // `left` counts what is still to come from the socket, without `early`. With 5000
                // stated and 1200 already here it becomes 3800; with 10 stated and 1200 here,
                // `early` is cut to 10 and `left` is 0.
                length = left = static_cast<int64_t>(stated);
                if (static_cast<int64_t>(early.size()) > left)
                    early.resize(static_cast<std::size_t>(left));
                left -= static_cast<int64_t>(early.size());
            }
            return true;
        }
        // Connect opens a socket only when none is set, so the old connection has to go before the
        // next hop.
        Close();
        if (!IsRedirect(status)) {
            LogFetch(where, "the server answered " + std::to_string(status));
            return false;
        }
        // Checked after the reply, so kMaxRedirects redirects are followed and the next one fails.
        if (hop == kMaxRedirects) {
            LogFetch(where, "too many redirects");
            return false;
        }
        Corvane::EngineCore::String next;
        if (MessageParser_HTTP::FindHeaderValue(head, "Location", 0, next) == Corvane::EngineCore::kInvalidIndex ||
            next.IsEmpty()) {
            LogFetch(where, "a redirect without a location");
            return false;
        }
        where = Corvane::ClientCore::HTTPConnectionManager::ResolveRedirect(next, where.c_str()).GetBuffer();
        const bool wasSecure = place.secure;
        place = Place();
        if (!ParseURL(where, place)) {
            LogFetch(where, "a redirect must name an http or https URL");
            return false;
        }
        // As for the engine's own transfers: what was asked over TLS is never fetched in the clear.
        if (wasSecure && !place.secure) {
            LogFetch(where, "an https redirect may not lead to plain http");
            return false;
        }
    }
}

// Returns 0 at the end of the movie and -1 on failure. The time limit starts anew with each call,
// so a long movie is bounded only in how long one read may stall.
int64_t MovieFetch::Read(char* into, uint64_t size)
{
    if (size == 0)
        return 0;
    if (!early.empty()) {
        const std::size_t count = std::min<std::size_t>(early.size(), size);
        std::memcpy(into, early.data(), count);
        early.erase(0, count);
        return static_cast<int64_t>(count);
    }
    if (socket == -1 || left == 0)
        return 0;
    // A negative `left` means that no length was stated; the read then takes what comes until the
    // server closes.
    const uint64_t wanted = left > 0 ? std::min<uint64_t>(size, static_cast<uint64_t>(left)) : size;
    const int64_t n = Receive(into, static_cast<std::size_t>(wanted), MovieFetchNow() + 1000LL * kTimeoutSeconds);
    // An end of the connection is an error while stated bytes are missing, so a cut movie does not
    // pass for a finished one. Without a stated length it is the normal end.
    if (n < 0 || (n == 0 && left > 0)) {
        if (!cancelled.load())
            LogFetch(url, n < 0 ? "the reply stalled or broke off" : "the reply was cut short");
        return -1;
    }
    if (left > 0)
        left -= n;
    return n;
}

// May be called repeatedly, as after a failed Open and again from the destructor, because each
// handle is cleared once released. SSL_free does not close a descriptor given by SSL_set_fd, so
// the socket is closed separately.
void MovieFetch::Close()
{
    if (ssl != nullptr) {
        SSL_free(ssl);
        ssl = nullptr;
    }
    if (context != nullptr) {
        SSL_CTX_free(context);
        context = nullptr;
    }
    if (socket != -1) {
        ::close(socket);
        socket = -1;
    }
}
