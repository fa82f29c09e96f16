#pragma once

#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Thread.h"

#include <atomic>
#include <map>
#include <unordered_map>
#include <unordered_set>

struct pollfd;

namespace Corvane::ClientCore {
struct ServerInfos;
}

namespace Corvane::ClientCore {

// Runs every HTTP and HTTPS transfer: requests wait in a queue, enter one of eight slots (one
// per frame), and a worker thread connects, sends and receives for the slotted ones. Data
// callbacks, redirects, pauses, cookies and timeouts are handled on the main thread by Update.
class HTTPConnectionManager : public EngineCore::Thread {
public:
    using u8 = EngineCore::u8;
    using u16 = EngineCore::u16;
    using u32 = EngineCore::u32;
    using i32 = EngineCore::i32;
    using String = EngineCore::String;
    using Buffer = EngineCore::Buffer;
    using OpenURLCallback = void (*)(const char* url, const char* target, void* userData);

    static constexpr u32 kSlotCount = 8;
    static constexpr u32 kMaxRedirects = 10;
    static constexpr i32 kMaxPollDelay = 500;
    // Milliseconds an idle worker waits for the next request before it ends.
    static constexpr EngineCore::i64 kIdleLinger = 500;

    explicit HTTPConnectionManager(NetworkManager* owner);
    ~HTTPConnectionManager() override;

    // Each request states who named its URL: a game's (EngineCore::Origin::Game) never reaches a
    // local address unless the development setting allows it (AddressRule), and its redirects
    // keep that origin.
    bool CreateGetRequest(EngineCore::Origin origin, String& url, const String& cookie, HTTPDataCallback data,
                          void* owner, void* userData,
                          HTTPPauseCallback pause = nullptr, void* pauseUserData = nullptr,
                          void* pauseContext = nullptr, HTTPCancelCallback cancel = nullptr,
                          void* cancelUserData = nullptr, void* cancelContext = nullptr);
    bool CreatePostRequest(EngineCore::Origin origin, String& url, const String& cookie, HTTPDataCallback data,
                           void* owner, void* userData,
                           HTTPPauseCallback pause = nullptr, void* pauseUserData = nullptr,
                           void* pauseContext = nullptr, HTTPCancelCallback cancel = nullptr,
                           void* cancelUserData = nullptr, void* cancelContext = nullptr);
    bool CreateFilePostRequest(EngineCore::Origin origin, String& url, const String& cookie, const Buffer& fileData,
                               const String& fileName,
                               HTTPDataCallback data, void* owner, void* userData, HTTPPauseCallback pause = nullptr,
                               void* pauseUserData = nullptr, void* pauseContext = nullptr,
                               HTTPCancelCallback cancel = nullptr, void* cancelUserData = nullptr,
                               void* cancelContext = nullptr);

    // The same post of `length` bytes of the file at `path` from `offset`, read as they are sent
    // (HTTPRequest::CreateFilePostFrom): the caller holds no copy of the file.
    bool CreateFilePostRequestFrom(EngineCore::Origin origin, String& url, const String& path, EngineCore::u64 offset,
                                   EngineCore::u64 length, const String& fileName, HTTPDataCallback data, void* owner,
                                   void* userData, HTTPCancelCallback cancel, void* cancelUserData,
                                   void* cancelContext);

    void ClearPostData()
    {
        postData.SetDataSize(0);
        postMarks.Reset();
    }
    void AppendPostData(const String& text);
    void AddPostField(const String& name, const String& value, u32 reserve);
    void AddPostFieldData(const String& name, const Buffer& value, u32 reserve);
    const Buffer& GetPostData() const { return postData; }

    void SetMaxStreams(i32 n);
    u16 GetMaxStreams() const { return maxStreams; }
    void SetUseBrowser(bool on) { useBrowser = on ? 1 : 0; }
    bool GetUseBrowser() const { return useBrowser != 0; }
    void SetRedirectionEnabled(bool on) { redirectionEnabled = on ? 1 : 0; }
    bool IsRedirectionEnabled() const { return redirectionEnabled != 0; }
    void SetOpenURLCallback(OpenURLCallback function, void* userData);
    // Every request later created for this data callback fails once its body passes maxBytes
    // or it has run for maxSeconds (0: no limit); the same callback again replaces its limits.
    void SetReplyLimits(HTTPDataCallback consumer, u32 maxBytes, u32 maxSeconds);
    void SetSourcePage(const String& page) { sourcePage = page; }
    const String& GetSourcePage() const { return sourcePage; }
    void OpenURL(const String& url, const String& target);

    void Update();
    void FinishRequest(u32 slotIndex);
    void CancelRequests(void* owner);
    // Cancels the requests of every owner of the set.
    void CancelRequestsOf(const std::unordered_set<void*>& owners);
    void Reset(bool flag);
    // Drops the cookie counts and the domains' shared cookies, with the host records they follow.
    void ForgetCookies();
    u32 GetQueuedCount() const { return queuedCount; }
    // How many times a full search for an idle host record was made.
    u32 GetHostSearchCount() const { return hostSearchCount; }
    // How many queued requests cancels have looked at.
    EngineCore::u64 GetCancelVisitCount() const { return cancelVisits; }
    u32 GetActiveCount();

    // Resolves a redirect target against the URL of the request that received it.
    static String ResolveRedirect(const String& target, const String& base);
    // Cookies a host may hold, the bytes of one ("name=value") and the cookies of all hosts.
    static constexpr u32 kMaxCookiesPerHost = 50;
    static constexpr u32 kMaxCookieBytes = 4096;
    static constexpr u32 kMaxCookies = 3000;
    // Host records kept for requests and their cookies, and the longest host name (DNS's).
    static constexpr u32 kMaxHosts = NetworkEnvironment::kMaxHosts;
    static constexpr u32 kMaxHostNameLength = 253;
    // Merges collected "name=value; " pairs into a host's cookie text ("a=1; b=2"): a pair
    // replaces the older one of its name, a pair longer than kMaxCookieBytes is dropped, and past
    // `keep` pairs the oldest go. Time linear in the two texts. Returns the pairs kept.
    static u32 MergeCookies(String& session, const String& collected, u32 keep = kMaxCookiesPerHost);

protected:
    u32 Run() override;

private:
    using RequestList = EngineCore::Array<HTTPRequest*>;

    bool Queue(HTTPRequest* request, const String& url, const char* failure, HTTPDataCallback data, void* owner,
               void* userData, HTTPPauseCallback pause, void* pauseUserData, void* pauseContext,
               HTTPCancelCallback cancel, void* cancelUserData, void* cancelContext);
    String PrepareURL(String& url, String& cookie, u32& hostKey);
    u32 RunSocketLoop();
    static constexpr u32 kWorkerLockSpins = 500;
    void LockFromWorker();
    static EngineCore::i64 NowMilliseconds();
    // Poll interval while a slotted request waits for its name look-up (NameResolver).
    static constexpr i32 kLookupPollDelay = 5;
    // `resolving`: some request waits for its look-up.
    bool WalkSlots(::pollfd* fds, HTTPRequest** polled, u32& count, bool& buffered, bool& resolving);
    // Under the lock: keeps the polled requests still slotted and not done, marked in service;
    // returns their count.
    u32 TakeServed(::pollfd* fds, HTTPRequest** polled, u32 count);
    // Without the lock, on requests in service only.
    void ServeSlots(::pollfd* fds, HTTPRequest** polled, u32 count, bool buffered);
    void StopWorker();
    void Wake();
    bool UpdateSlot(u32 index);
    bool UpdateSlotState(u32 index, HTTPRequest* request);
    bool Redirect(u32 index, HTTPRequest* request);
    void DeliverFailed(u32 index, HTTPRequest* request);
    void HandleComplete(u32 index, HTTPRequest* request);
    void HandleIncomplete(u32 index, HTTPRequest* request);
    void DeliverAtTimeout(HTTPRequest* request);
    void ReportTimeout(HTTPRequest* request);
    void DropPendingStatus();
    // Looks up the hosts of queued requests (main thread, at most kMaxQueuedLookups names at a
    // time, address literals at once), so that a request takes a stream with its addresses
    // known: a name that never answers holds no stream. A look-up past the connect limit fails
    // its request from the queue. True when a request was failed (its delivery may have changed
    // the queue).
    bool AdvanceQueuedLookups();
    static constexpr u32 kMaxQueuedLookups = 8;
    // Starts the look-up of a queued request (one that its cancel query drops goes instead).
    void StartQueuedLookup(HTTPRequest* request);
    void FailQueuedLookup(HTTPRequest* request);
    // Asks up to kPausedAskedPerFrame paused requests, in turn from where the last call stopped,
    // whether they may go on; those that may wait for their look-up again.
    void AskPaused();
    static constexpr u32 kPausedAskedPerFrame = 32;
    void Launch();
    void MergeCookiesOf(HTTPRequest* request);
    // Merges into one host's cookies within the per-host and the overall limit.
    void MergeHostCookies(ServerInfos& record, const String& collected);
    // Merges into a cookie text that held `count` pairs, within the same limits; updates count.
    void MergeCountedCookies(String& cookies, u32& count, const String& collected);
    // Puts the cookies of its host (CookiesFor) into the text of a request about to be sent.
    void AddHostCookies(HTTPRequest* request);
    // The cookie text a request to a host sends: its own, with its domain's shared ones.
    String CookiesFor(const ServerInfos& record, const String& hostName);
    // A host record for a request or a redirect target: none for a name longer than DNS allows,
    // nor when the records are full and none is idle.
    ServerInfos* AddHostRecord(const String& host);
    bool EvictIdleHost();
    // Every change of the queue goes through these, which keep its lists, its requests by owner
    // and its counts by host.
    void Enqueue(HTTPRequest* request);
    void Dequeue(HTTPRequest* request);
    // Drops (deletes) every queued request of the owner.
    void DropQueuedOf(void* owner);
    void ClearQueue();

    struct ReplyLimits {
        HTTPDataCallback consumer;
        u32 maxBytes;
        u32 maxSeconds;
    };

    // Cookies each host held after its last merge (by host key), and their sum (with the
    // domains' shared cookies).
    EngineCore::IntegerHashTable<u32> cookieCounts;
    u32 cookieTotal = 0;
    // The cookies the hosts of one domain share, kept once per domain (by the domain's key) and
    // added to a host's own when a request to it is made: a reply's cookies are merged once,
    // however many hosts of that domain the player has seen.
    struct DomainCookies {
        // Filed by the CRC of the domain, which another domain can share: the domain is kept to
        // tell them apart.
        String domain;
        String cookies;
        u32 count = 0;
    };
    // The domain's cookies, when the table's entry for its key is that domain's.
    DomainCookies* FindDomainCookies(const String& domain);
    // The record a request was given, while it still names the request's host.
    ServerInfos* HostRecordOf(const HTTPRequest& request);
    // What the cookies kept (hosts' and domains') hold, against the game budget: a reply's cookies
    // that would pass it are not kept.
    EngineCore::GameBudgetShare cookieShare;
    EngineCore::IntegerHashTable<DomainCookies> domainCookies;
    RequestList slots;
    // The queue, split by what each request waits for: its pause query to let it go, the start
    // of its host's look-up (a name, or an address literal that needs no name server), the end
    // of its look-up, or a stream (its addresses known). Each list is in the queue's order (the
    // requests' queue serials): the frame step reads the look-ups under way, a few paused
    // requests and the heads of the other lists, never the whole queue, and a cancel takes a
    // request out of the middle in logarithmic time.
    enum QueueList : u8 {
        kQueuedNowhere,
        kQueuedPaused,
        kQueuedName,
        kQueuedLiteral,
        kQueuedLookingUp,
        kQueuedReady,
        kQueueListCount
    };
    using OrderedRequests = std::map<EngineCore::u64, HTTPRequest*>;
    static u8 ListFor(const HTTPRequest& request);
    void MoveTo(HTTPRequest* request, u8 list);
    OrderedRequests waiting[kQueueListCount];
    EngineCore::u64 lastQueueSerial = 0;
    u32 queuedCount = 0;
    // Where the next AskPaused starts (a queue serial).
    EngineCore::u64 pausedCursor = 0;
    // Queued requests by owner (the first of a chain through the requests) and by host key: a
    // cancel or a host search asks these instead of reading the whole queue.
    std::unordered_map<void*, HTTPRequest*> firstOfOwner;
    std::unordered_map<u32, u32> queuedOfHost;
    // The last search for an idle host found none, with this many host records.
    bool noIdleHost = false;
    u32 hostCountWhenNoIdle = 0;
    u32 hostSearchCount = 0;
    EngineCore::u64 cancelVisits = 0;
    EngineCore::Array<ReplyLimits> replyLimits;
    NetworkManager* networkManager;
    OpenURLCallback openURLCallback = nullptr;
    void* openURLUserData = nullptr;
    String sourcePage;
    i32 pollDelay = 10;
    u32 transportKind = 1;
    Buffer postData;
    // Found as the form grows, so that sending it does not read it all again.
    MessageBuilder_HTTP::FormMarks postMarks;
    u16 maxStreams = 1;
    u16 nextSlot = 0;
    u8 useBrowser = 1;
    u8 redirectionEnabled = 1;
    EngineCore::Mutex mutex;
    // Worker state, changed under `mutex` so that a request stored as the worker ends is seen.
    bool workerActive = false;
    // When the worker found no request to carry (0: it has one); worker thread only.
    EngineCore::i64 idleSince = 0;
    bool inUpdate = false;
    int wakeFd = -1;
};

} // namespace Corvane::ClientCore
