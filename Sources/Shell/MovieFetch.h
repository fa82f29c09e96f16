#pragma once

#include "EngineCore/Kernel/Origin.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <atomic>
#include <cstdint>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// The bytes of a movie at an http or https URL, fetched by the player itself so that the movie
// player opens no socket: every connection goes to an address that the address rule allowed
// for the URL's origin (checked on the very address connected to), every redirect is checked
// again and must name http or https, TLS verifies the chain and the host name, the reply is
// judged by its status line alone (200), and every wait (connect, handshake, send, receive)
// polls the socket beside a cancel descriptor under a time limit, so a cancel ends it at once.
// Read only from start to end: the stream cannot seek.
class MovieFetch {
public:
    MovieFetch(Corvane::EngineCore::Origin origin, std::string url);
    ~MovieFetch();
    MovieFetch(const MovieFetch&) = delete;
    MovieFetch& operator=(const MovieFetch&) = delete;

    // Connects, follows up to kMaxRedirects redirects and reads the reply's head. False, with a
    // log line, when no allowed address answers with the movie.
    bool Open();
    // Up to `size` bytes of the body: their count, 0 at its end, -1 on a failure or a cancel.
    int64_t Read(char* into, uint64_t size);
    // The body's length, or -1 when the reply did not state it.
    int64_t Size() const { return length; }
    // From any thread, without waiting: the current and every later wait ends at once.
    void Cancel();

    static constexpr int kMaxRedirects = 5;
    static constexpr int kTimeoutSeconds = 10;
    static constexpr std::size_t kMaxHeadBytes = 16 * 1024;

private:
    struct Place {
        bool secure = false;
        std::string host; // without brackets
        std::string port;
        std::string path; // from '/', without fragment
    };
    static bool ParseURL(const std::string& url, Place& place);

    bool Connect(const Place& place, const std::string& url, long long deadline);
    bool SendRequest(const Place& place, long long deadline);
    bool ReadHead(Corvane::EngineCore::String& head, long long deadline);
    // Waits until the connection can be read (or written); false on a cancel or past the deadline.
    bool WaitFor(short events, long long deadline) const;
    bool WaitForTLS(int result, long long deadline) const;
    int64_t Receive(char* into, std::size_t size, long long deadline);
    void Close();

    Corvane::EngineCore::Origin origin;
    std::string url;
    std::atomic<bool> cancelled{false};
    int wake = -1; // an eventfd: Cancel makes it readable, which ends any wait
    int socket = -1;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    std::string early;   // body bytes that came with the head
    int64_t length = -1; // as the reply states it
    int64_t left = -1;   // of the stated length
};
