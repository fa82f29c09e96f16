#include "Shell/WakeUpWWAN.h"

#include "Shell/ClientBridge.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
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
};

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

// A non-blocking connection to the host, or -1.
int StartConnection(const WakeUpState& state)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(state.host.c_str(), state.port.c_str(), &hints, &found) != 0 || found == nullptr)
        return -1;
    int fd = socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
    if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS) {
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    return fd;
}

// What the stream callback does: the query is over, with this event.
void Finish(WakeUpState& state, int event)
{
    state.busy = false;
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
    if (!state.host.empty() && state.runLoopCaptured) {
        state.socket = StartConnection(state);
        if (state.socket >= 0) {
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
    state.busy = state.resultPending = state.result = state.runLoopCaptured = false;
    state.host.clear();
    state.port = "80";
}
