// Downloads, uploads and cached downloads over loopback, each beside libcurl doing the same
// against the same server thread; each side's best run is kept and the ratio printed once.
#include "../Support/BenchClock.h"
#include "../Support/BestOfCompare.h"
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Corvane::ClientCore;
using namespace Corvane::EngineCore;

namespace {

// Times HTTP transfers against a small server that runs on threads of this same process and starts
// on first use. The engine's side issues a request and then calls Update in a tight loop until a
// callback or the cache's status says it has ended, while libcurl's side blocks in one call. One
// network manager serves every engine run. The cache runs also need the kernel, which is
// initialised before them and shut down after.
constexpr std::size_t kDownloadSize = 256u << 20;
constexpr std::size_t kUploadSize = 8u << 20;

// One thread per connection; GET /big sends 256 MiB, POST reads the body and answers "ok".
class LoopbackServer {
public:
    // Binding to port 0 lets the system choose a free port, which getsockname then reads back for
    // URL to use. The pattern is filled before the accepting thread starts and is not changed
    // afterwards, so the serving threads read it without a lock.
    LoopbackServer()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        listen(listener, 16);
        pattern.resize(1 << 20);
        for (std::size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = static_cast<char>(i * 13);
        // The accepting and serving threads are detached and use this object through their
        // captured pointer, so it must not be destroyed while they still work.
        std::thread([this] { Accept(); }).detach();
    }
    std::string URL(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

private:
    void Accept()
    {
        for (;;) {
            int connection = accept(listener, nullptr, nullptr);
            if (connection < 0)
                return;
            std::thread([this, connection] { Serve(connection); }).detach();
        }
    }
    // Handles one request per connection. It reads up to the blank line that ends the headers,
    // counts off the body without keeping it, answers, and closes.
    void Serve(int connection)
    {
        std::string request;
        char chunk[65536];
        std::size_t end = std::string::npos;
        while ((end = request.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = recv(connection, chunk, sizeof chunk, 0);
            if (n <= 0)
                return (void)close(connection);
            request.append(chunk, static_cast<std::size_t>(n));
        }
        std::size_t length = 0;
        std::size_t at = request.find("Content-Length:");
        if (at == std::string::npos)
            at = request.find("content-length:");
        // The name with its colon is 15 characters, and strtoul skips the space after it. A match
        // past the end of the headers belongs to the body and is ignored; with no such header the
        // length stays 0 and no body is awaited.
        if (at != std::string::npos && at < end)
            length = std::strtoul(request.c_str() + at + 15, nullptr, 10);
        // The read that completed the headers may have brought part of the body too. Those bytes
        // count already, or the loop would wait for data that never comes.
        std::size_t body = request.size() - end - 4;
        while (body < length) {
            ssize_t n = recv(connection, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            body += static_cast<std::size_t>(n);
        }
        // The space after the path is part of the comparison, so a longer path that begins with
        // /big gets the short answer instead.
        if (request.compare(0, 9, "GET /big ") == 0) {
            std::string header = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kDownloadSize) + "\r\n\r\n";
            send(connection, header.data(), header.size(), MSG_NOSIGNAL);
            // The download size is a multiple of the 1 MiB pattern, so 256 sends make up exactly
            // the length announced. MSG_NOSIGNAL turns a client that has gone away into an error
            // here, where SIGPIPE would end the whole benchmark.
            for (std::size_t sent = 0; sent < kDownloadSize; sent += pattern.size())
                if (send(connection, pattern.data(), pattern.size(), MSG_NOSIGNAL) < 0)
                    break;
        } else {
            const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
            send(connection, reply, sizeof reply - 1, MSG_NOSIGNAL);
        }
        // Sending is closed first and the input drained until the client closes. Closing a socket
        // with unread input can reset the connection and lose the end of the answer.
        shutdown(connection, SHUT_WR);
        while (recv(connection, chunk, sizeof chunk, 0) > 0) {
        }
        close(connection);
    }

    int listener = -1;
    int port = 0;
    std::vector<char> pattern;
};

LoopbackServer& Server()
{
    static LoopbackServer server;
    return server;
}

// The tally of one engine transfer, handed to the callback as its user data. It lives on the
// caller's stack, so the caller must wait for done before returning. As done is not atomic, the
// callback has to run on the thread that polls it.
struct Count {
    std::size_t bytes = 0;
    bool done = false;
};

i32 CountBytes(const u8*, i32 length, Corvane::EngineCore::u64, bool complete, const String&, void*, void* userData)
{
    Count& count = *static_cast<Count*>(userData);
    // A length of -2 ends the transfer without completing it. It still sets done, otherwise the
    // caller's loop would spin forever.
    if (length == -2) {
        count.done = true;
        return -2;
    }
    count.bytes += static_cast<std::size_t>(length > 0 ? length : 0);
    if (complete) {
        count.done = true;
        return 0;
    }
    return length + 3;
}

std::size_t CurlCount(char*, std::size_t size, std::size_t n, void* userData)
{
    *static_cast<std::size_t*>(userData) += size * n;
    // libcurl aborts a transfer when its write callback returns anything but the number of bytes
    // it was given.
    return size * n;
}

std::size_t CurlWrite(char* data, std::size_t size, std::size_t n, void* userData)
{
    // fwrite returns whole items, so multiplying by size gives bytes. A short write thus reports
    // too few and makes libcurl stop.
    return std::fwrite(data, size, n, static_cast<std::FILE*>(userData)) * size;
}

using BenchClock::Seconds;

NetworkManager& Network()
{
    // Made once and never deleted, so the connection managers stay valid for every benchmark and
    // no destructor runs at exit.
    static NetworkManager* manager = [] {
        Log::Enable(0);
        auto* made = new NetworkManager();
        made->Init(nullptr, nullptr);
        made->SetSocketTimeout(30);
        return made;
    }();
    return *manager;
}

double OursDownload()
{
    Count count;
    String url(Server().URL("/big").c_str());
    auto start = std::chrono::steady_clock::now();
    Network().GetHTTPConnectionManager()->CreateGetRequest(Origin::Player, url, String(), &CountBytes, nullptr, &count);
    // Polling without a sleep keeps the wake-up delay of a sleeping thread out of the measured
    // time.
    while (!count.done)
        Network().Update();
    double seconds = Seconds(start);
    // Both a complete and a failed transfer set done, so the byte count is what tells them apart.
    if (count.bytes != kDownloadSize)
        std::fprintf(stderr, "download received %zu bytes\n", count.bytes);
    return seconds;
}

double OursUpload()
{
    Count count;
    String url(Server().URL("/post").c_str());
    std::string body(kUploadSize, 'p');
    // The text is built from a zero-terminated string, which works because the body holds no zero
    // byte.
    String text(body.c_str());
    // Both sides start with the form ready: ours in the manager's post data, libcurl's in memory.
    HTTPConnectionManager& http = *Network().GetHTTPConnectionManager();
    // Post data from an earlier run is cleared first, so each request carries a single 8 MiB body.
    http.ClearPostData();
    http.AppendPostData(text);
    auto start = std::chrono::steady_clock::now();
    http.CreatePostRequest(Origin::Player, url, String(), &CountBytes, nullptr, &count);
    while (!count.done)
        Network().Update();
    return Seconds(start);
}

// As in the client, the file manager's thread writes the cache file; its frame step runs with
// the network's.
double OursCacheDownload(const std::filesystem::path& folder)
{
    Kernel* kernel = Kernel::GetInstance();
    CacheManager cache;
    cache.SetFolderOverride(folder.string().c_str());
    cache.SetFolder("");
    cache.Init(&Network(), kernel);
    cache.Open("bench");
    String url(Server().URL("/big").c_str());
    auto start = std::chrono::steady_clock::now();
    String key("big.bin");
    cache.AddFile(Origin::Player, key, url, String(), String(), false, false);
    float status = 0.0f;
    // The loop ends on either final status, 1 or -2. Both are exact as floats, so comparing them
    // directly is sound.
    while ((status = cache.GetFileStatus(key, false)) != 1.0f && status != -2.0f) {
        Network().Update();
        kernel->GetFileManager()->Update();
    }
    double seconds = Seconds(start);
    // Removed after the clock is read, so that the next run, which uses the same key, has to
    // download the file again.
    cache.RemoveFile(key);
    return seconds;
}

// Without a body this is a GET, and without a file the bytes are only counted. Each call uses a
// new handle, so connecting is part of the time, as no connection is left over from an earlier
// call; setting up and cleaning up the handle are not.
double CurlTransfer(const std::string& url, const std::string* body, std::FILE* file)
{
    CURL* curl = curl_easy_init();
    std::size_t count = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Under HTTP/1.1 libcurl would announce a large upload with Expect: 100-continue and pause for
    // an interim reply, which this server does not send.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    if (file != nullptr) {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    } else {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlCount);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &count);
    }
    if (body != nullptr) {
        // libcurl keeps this pointer without copying the data, so the body must stay alive until
        // the transfer has ended.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    auto start = std::chrono::steady_clock::now();
    curl_easy_perform(curl);
    double seconds = Seconds(start);
    curl_easy_cleanup(curl);
    return seconds;
}

using BestOfCompare::Compare;

void HTTPDownload(benchmark::State& state)
{
    Compare(state, "http_download_256m_vs_libcurl", OursDownload,
            [] { return CurlTransfer(Server().URL("/big"), nullptr, nullptr); });
}

void HTTPPost(benchmark::State& state)
{
    // Built once, outside the timed calls, and shared by all of libcurl's runs.
    std::string body(kUploadSize, 'p');
    Compare(state, "http_post_8m_vs_libcurl", OursUpload,
            [&] { return CurlTransfer(Server().URL("/post"), &body, nullptr); });
}

void CacheDownload(benchmark::State& state)
{
    // The process id in the name keeps benchmarks running at the same time out of each other's
    // folders.
    auto folder = std::filesystem::temp_directory_path() / ("bench-cache-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto referenceFile = folder / "reference.bin";
    Kernel::GetInstance()->Init(1);
    Compare(state, "cache_download_256m_vs_libcurl_file", [&] { return OursCacheDownload(folder); },
            [&] {
                // Opening with "wb" empties the file, so each run writes it from the start.
                // Opening and closing fall outside the time CurlTransfer returns.
                std::FILE* file = std::fopen(referenceFile.string().c_str(), "wb");
                double seconds = CurlTransfer(Server().URL("/big"), nullptr, file);
                std::fclose(file);
                return seconds;
            });
    Kernel::GetInstance()->Shutdown();
    std::filesystem::remove_all(folder);
}

} // namespace

// The counts are fixed, so the library does not choose them by elapsed time. The 8 MiB upload is
// short beside the 256 MiB downloads and gets 25 iterations to their 3.
BENCHMARK(HTTPDownload)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(HTTPPost)->Iterations(25)->Unit(benchmark::kMillisecond);
BENCHMARK(CacheDownload)->Iterations(3)->Unit(benchmark::kMillisecond);
