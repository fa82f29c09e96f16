#include "Shell/WakeUpWWAN.h"

#include "Shell/ClientBridge.h"

#include "ClientCore/Network/NameResolver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Opened-completed; any other event is a failure.
constexpr int kEventOpenCompleted = 1;
constexpr int kEventErrorOccurred = 8;

struct WakeUpState {
    std::mutex lock;
    bool busy = false;
    bool resultPending = false;
    bool result = false;
    bool runLoopCaptured = false;
    std::string host;
    std::string port = "80";
    int socket = -1;
    // A name's look-up under way (the engine's resolver threads), and when the query began.
    std::shared_ptr<Corvane::ClientCore::NameLookup> lookup;
    std::chrono::steady_clock::time_point started;
};

// A look-up that has not answered by then ends the query as failed: a silent name server
// holds the wake-up, not the callers.
constexpr std::chrono::seconds kLookupLimit{10};

WakeUpState& State()
{
    static WakeUpState state;
    return state;
}

void CloseSocket(WakeUpState& state)
{
    if (state.socket >= 0)
        close(state.socket);
    state.socket = -1;
}

int Connect(const sockaddr* address, socklen_t length)
{
    int fd = socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, address, length) != 0 && errno != EINPROGRESS) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// The port, or 0 when the text is none.
in_port_t PortOf(const WakeUpState& state)
{
    char* end = nullptr;
    const long port = std::strtol(state.port.c_str(), &end, 10);
    return !state.port.empty() && *end == '\0' && port > 0 && port < 65536 ? htons(in_port_t(port)) : 0;
}

// A non-blocking connection to an address literal, or -1; no name is looked up here (the
// caller may hold locks that the frame loop waits on).
int ConnectToLiteral(const WakeUpState& state)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(state.host.c_str(), state.port.c_str(), &hints, &found) != 0 || found == nullptr)
        return -1;
    const int fd = Connect(found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
    return fd;
}

int ConnectToAddress(const WakeUpState& state, Corvane::EngineCore::u32 address)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = PortOf(state);
    where.sin_addr.s_addr = address;
    return where.sin_port != 0 ? Connect(reinterpret_cast<const sockaddr*>(&where), sizeof where) : -1;
}

bool IsLiteral(const std::string& host)
{
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// What the stream callback does: the query is over, with this event.
void Finish(WakeUpState& state, int event)
{
    state.busy = false;
    state.lookup.reset();
    state.result = event == kEventOpenCompleted;
    ClientBridge_Log(state.result ? "WakeUpWWAN_WriteStreamCallback : succeeded"
                                  : "WakeUpWWAN_WriteStreamCallback : failed");
    CloseSocket(state);
}

} // namespace

void WakeUpWWAN_SetHost(const std::string& text)
{
    WakeUpState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.host = text;
    state.port = "80";
    // "[v6]:port", "host:port" or a bare host.
    const std::size_t colon = text.rfind(':');
    const bool bracketed = !text.empty() && text.front() == '[';
    if (bracketed) {
        const std::size_t close = text.find(']');
        if (close != std::string::npos) {
            state.host = text.substr(1, close - 1);
            if (close + 1 < text.size() && text[close + 1] == ':')
                state.port = text.substr(close + 2);
        }
    } else if (colon != std::string::npos && text.find(':') == colon) {
        state.host = text.substr(0, colon);
        state.port = text.substr(colon + 1);
    }
}

void WakeUpWWAN_CaptureRunLoop()
{
    WakeUpState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.runLoopCaptured = true;
}

int WakeUpWWAN(void*, int)
{
    WakeUpState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.busy)
        return 1;
    if (state.resultPending) {
        state.resultPending = false;
        state.busy = false;
        return state.result ? 1 : 0;
    }
    state.busy = true;
    state.resultPending = true;
    state.result = false;
    if (!state.host.empty() && state.runLoopCaptured && PortOf(state) != 0) {
        // A name is looked up by the engine's resolver threads, and the connection made when the
        // frame loop sees its answer: the caller (a network thread holding its own lock, or the
        // frame) never waits on a name server.
        if (IsLiteral(state.host))
            state.socket = ConnectToLiteral(state);
        else
            state.lookup = Corvane::ClientCore::NameResolver::Start(state.host.c_str());
        if (state.socket >= 0 || state.lookup != nullptr) {
            state.started = std::chrono::steady_clock::now();
            ClientBridge_Log("WakeUpWWAN : query started");
            return 1;
        }
    }
    state.busy = state.resultPending = state.result = false;
    return 0;
}

void WakeUpWWAN_Poll()
{
    WakeUpState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.lookup != nullptr) {
        Corvane::EngineCore::u32 address = 0;
        if (state.lookup->IsDone()) {
            state.socket = state.lookup->Found(address) ? ConnectToAddress(state, address) : -1;
            state.lookup.reset();
            if (state.socket < 0)
                Finish(state, kEventErrorOccurred);
        } else if (std::chrono::steady_clock::now() - state.started > kLookupLimit) {
            Finish(state, kEventErrorOccurred);
        }
        return;
    }
    if (state.socket < 0)
        return;
    pollfd entry{state.socket, POLLOUT, 0};
    if (poll(&entry, 1, 0) <= 0)
        return;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(state.socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    Finish(state, error == 0 ? kEventOpenCompleted : kEventErrorOccurred);
}

void WakeUpWWAN_Reset()
{
    WakeUpState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    CloseSocket(state);
    state.lookup.reset();
    state.busy = state.resultPending = state.result = state.runLoopCaptured = false;
    state.host.clear();
    state.port = "80";
}
