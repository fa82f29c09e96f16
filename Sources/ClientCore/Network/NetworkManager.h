#pragma once

#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <atomic>
#include <deque>
#include <memory>

namespace Corvane::EngineCore {
class Buffer;
class Kernel;
class XMLFileParse;
}

namespace Corvane::ClientCore {

class EnvironmentReply;
class GameManager;
class HTTPConnectionManager;
class KWBINConnectionManager;
class NetworkEnvironment;

// The spine of the client's networking: owns the HTTP connection manager and the network
// environment, holds the socket settings the transports read, installs the kernel's network
// callbacks and mirrors the environment into the kernel's server table every frame.
class NetworkManager {
public:
    using String = EngineCore::String;
    using u32 = EngineCore::u32;
    using i32 = EngineCore::i32;
    using WakeUpCallback = bool (*)(void* userData, i32 reason);

    static constexpr u32 kDefaultServerPort = 5354;
    static constexpr i32 kDefaultSocketTimeout = 5;
    static constexpr i32 kDefaultSocksPort = 1080;
    // The referer of every request until a pack is loaded over http://.
    static constexpr const char* kDefaultSourcePage = "localhost";
    // An environment or authentication reply fails past this size or this total time.
    static constexpr u32 kEnvironmentReplyLimit = 4u << 20;
    static constexpr u32 kEnvironmentReplySeconds = 60;
    // The system's SOCKS proxy, "host:port"; none when unset.
    static constexpr const char* kSocksProxyVariable = "K7Z_SOCKS_PROXY";
    // An extra certificate authority file trusted beside the system store.
    static constexpr const char* kCAFileVariable = "K7Z_TLS_CA_FILE";

    NetworkManager();
    ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    bool Init(EngineCore::Kernel* kernel, GameManager* gameManager);
    void Update();
    void Reset(bool keepRunning);

    void SetSocketTimeout(i32 seconds);
    i32 GetSocketTimeout() const { return socketTimeout.load(std::memory_order_relaxed); }
    void SetMaxHTTPStreams(i32 count);
    void SetHTTPUseBrowser(bool on);
    void SetHTTPRedirectionEnabled(bool on);
    void SetEngineMode(u32 mode) { engineMode = mode; }
    u32 GetEngineMode() const { return engineMode; }
    void SetNetworkWakeUpCallback(WakeUpCallback function, void* userData);
    bool HasNetworkWakeUpCallback() const { return wakeUpCallback != nullptr; }
    bool CallNetworkWakeUpCallback(i32 reason);
    void SetGameManager(GameManager* manager) { gameManager = manager; }
    GameManager* GetGameManager() const { return gameManager; }
    EngineCore::Kernel* GetKernel() const { return kernel; }

    // Written before requests start; the worker thread only reads them.
    void SetSocksProxy(const String& host, i32 port);
    const String& GetSocksProxyHost() const { return socksProxyHost; }
    i32 GetSocksProxyPort() const { return socksProxyPort; }
    void SetCAFile(const String& path) { caFile = path; }
    const String& GetCAFile() const { return caFile; }

    bool IsStopping() const { return stopping.load(std::memory_order_acquire); }
    void SetPendingWarning(const String& text);
    String TakePendingWarning();

    HTTPConnectionManager* GetHTTPConnectionManager() const { return httpConnectionManager; }
    KWBINConnectionManager* GetKWBINConnectionManager() const { return kwbinConnectionManager; }
    NetworkEnvironment* GetEnvironment() const { return environment; }
    const String& GetSourcePage() const { return sourcePage; }

    static bool ParseURL(const String& url, String& host, i32& port, bool& isHttps);
    String ResolveURL(const String& url, const String& base) const;
    void SetSourcePage(const String& url);
    static void BuildHostName(const String& name, String& host, i32& port);
    static String GetLocalHostName();

    void SynchroniseServerTable();

    // A whole environment or authentication reply: read on the XML parse worker, applied by a
    // later Update, in the order replies came. `configuration`: the start-up configuration's
    // reply, whose failure the game manager is told of. False, nothing queued, when the game
    // budget refuses the reply's bytes or they cannot be copied: the reply fails as a failed
    // download does.
    bool QueueEnvironmentReply(const EngineCore::u8* data, u32 length, bool configuration);
    bool HasEnvironmentReplies() const { return !environmentReplies.empty(); }

    // Kernel callbacks.
    static bool OnOpenURL(const String& url, const String& target, void* manager);
    static void OnCreateServer(u32 port, void* manager);
    static void OnSearchForServers(u32 port, void* manager);
    static void OnAuthenticate(const String& url, const String& login, const String& password, void* manager);
    static void OnDisconnect(void* manager);

    // What the scripts' copy of the connected server's sessions was last refreshed from.
    struct CopiedSessions {
        EngineCore::u32 generation = 0;
        EngineCore::u32 server = 0;
        const void* sessions = nullptr;
    };

private:
    struct PendingEnvironmentReply {
        std::shared_ptr<EngineCore::XMLFileParse> parse;
        std::shared_ptr<EnvironmentReply> reply;
        bool configuration = false;
    };

    void QuerySystemSocksProxy();
    void InstallKernelCallbacks(bool install);
    void ApplyEnvironmentReply();
    // Replies not yet applied are dropped as failed ones: the state they were read for is gone.
    void DropEnvironmentReplies();

    EngineCore::Kernel* kernel = nullptr;
    HTTPConnectionManager* httpConnectionManager = nullptr;
    KWBINConnectionManager* kwbinConnectionManager = nullptr;
    GameManager* gameManager = nullptr;
    WakeUpCallback wakeUpCallback = nullptr;
    void* wakeUpUserData = nullptr;
    u32 engineMode = 1;
    NetworkEnvironment* environment = nullptr;
    String sourcePage{kDefaultSourcePage};
    String socksProxyHost;
    i32 socksProxyPort = kDefaultSocksPort;
    std::atomic<i32> socketTimeout{kDefaultSocketTimeout};
    std::atomic<bool> stopping{false};
    String caFile;
    EngineCore::Mutex warningMutex;
    String pendingWarning;
    std::deque<PendingEnvironmentReply> environmentReplies;
    CopiedSessions copiedSessions;
};

} // namespace Corvane::ClientCore
