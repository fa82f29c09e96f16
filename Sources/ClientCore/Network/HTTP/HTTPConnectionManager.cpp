/*
 * Runs HTTP requests from their creation to the delivery of their replies. The main thread makes
 * them, keeps them in waiting lists sorted by what they wait for, and launches them into a fixed
 * set of slots; a single worker thread polls the slots' sockets. Update, called once a frame,
 * deletes ended requests, delivers replies, follows redirects and starts look-ups and launches.
 * The mutex guards the slots, and a request marked in service is left to the worker. The queue and
 * the cookie stores belong to the main thread, and cookies gathered from replies are added to
 * later requests as they launch.
 */
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"

#include "ClientCore/Messaging/MessageBuilder_HTTP.h"
#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/Kernel/URLOpener.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/System/System.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <strings.h>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Corvane::ClientCore {

using EngineCore::Buffer;
using EngineCore::Crc32;
using EngineCore::String;
using EngineCore::kInvalidIndex;
using EngineCore::Log;
using EngineCore::i32;
using EngineCore::u32;
using EngineCore::u8;

namespace {

constexpr u32 kLogHTTP = 102;
constexpr u32 kLogNetwork = 116;
// Only these codes make Redirect look for a target; a reply with another 3xx code, such as 304,
// goes on as an ordinary one.
bool IsRedirectStatus(i32 code)
{
    return code == 301 || code == 302 || code == 307;
}

} // namespace

// The slot array gets its full length here and keeps it, so an index stays a valid slot number. No
// thread starts yet: the first Launch does that.
HTTPConnectionManager::HTTPConnectionManager(NetworkManager* owner) : networkManager(owner)
{
    for (u32 i = 0; i < kSlotCount; ++i)
        slots.Add(nullptr);
    // Non-blocking, so that draining the counter cannot stall the worker. If this fails the value
    // is -1: Wake then does nothing, poll skips the entry, and the worker notices changes when its
    // poll times out.
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

HTTPConnectionManager::~HTTPConnectionManager()
{
    // The worker has to be gone first, because the slots below are emptied without the mutex.
    StopWorker();
    ClearQueue();
    for (u32 i = 0; i < slots.GetCount(); ++i) {
        // Merges the request's cookies before it is deleted. This goes through the network manager
        // and its environment, so both must still be alive here.
        FinishRequest(i);
        delete slots[i];
        slots[i] = nullptr;
    }
    if (wakeFd != -1)
        ::close(wakeFd);
}

// Completes `url` in place and returns its host. `hostKey` is 0 when no record stands for the
// host: in engine mode 0, which also drops the caller's cookies, or when AddHostRecord refuses
// one. Callers must store the key in the request before Queue.
String HTTPConnectionManager::PrepareURL(String& url, String& cookie, u32& hostKey)
{
    String host;
    i32 port = 80;
    bool secure = false;
    if (NetworkManager::ParseURL(url, host, port, secure))
        url.Append("/");
    hostKey = 0;
    if (networkManager->GetEngineMode() == 0) {
        cookie.Empty();
        return host;
    }
    NetworkEnvironment* environment = networkManager->GetEnvironment();
    ServerInfos* record = environment->FindHost(host);
    if (record == nullptr)
        record = AddHostRecord(host);
    // The host's cookies are added when the request is sent (AddHostCookies), not held while it
    // waits.
    if (record != nullptr)
        hostKey = record->id;
    return host;
}

// Takes ownership of `request`. On true it is in the queue; on false there was none or it has been
// deleted, so the caller must not touch it either way.
bool HTTPConnectionManager::Queue(HTTPRequest* request, const String& url, const char* failure, HTTPDataCallback data,
                                  void* owner, void* userData, HTTPPauseCallback pause, void* pauseUserData,
                                  void* pauseContext, HTTPCancelCallback cancel, void* cancelUserData,
                                  void* cancelContext)
{
    if (request == nullptr) {
        Log::Warning(kLogNetwork, failure);
        return false;
    }
    request->dataCallback = data;
    request->owner = owner;
    request->userData = userData;
    request->pauseCallback = pause;
    request->pauseUserData = pauseUserData;
    request->pauseContext = pauseContext;
    request->cancelCallback = cancel;
    request->cancelUserData = cancelUserData;
    request->cancelContext = cancelContext;
    request->transportKind = transportKind;
    // Limits are found by the data callback and copied into the request now; a later
    // SetReplyLimits does not change requests that are already queued.
    for (const ReplyLimits& limits : replyLimits) {
        if (limits.consumer == data) {
            request->replyLimit = limits.maxBytes;
            request->replySeconds = limits.maxSeconds;
        }
    }
    request->age.Reset();
    String host;
    i32 port = 80;
    bool secure = false;
    NetworkManager::ParseURL(url, host, port, secure);
    request->SetConnection(host, port, secure);
    // A game's requests count against its budget while they wait and run: a game that queues
    // thousands is refused past the budget instead of holding memory without bound.
    if (request->origin == EngineCore::Origin::Game && !request->budget.Take(request->GetQueuedBytes(), "An HTTP request")) {
        delete request;
        return false;
    }
    Enqueue(request);
    return true;
}

// The order of the tests matters. A pause outranks all else, and a request that is past its
// look-up or has a socket is ready whatever its host looks like. Only IPv4 text counts as a
// literal; any other host goes to the names, whose look-ups are limited in number.
u8 HTTPConnectionManager::ListFor(const HTTPRequest& request)
{
    if (request.IsPaused())
        return kQueuedPaused;
    if (request.stage != HTTPRequest::kStageResolve || request.socket != -1)
        return kQueuedReady;
    if (request.IsLookingUp())
        return kQueuedLookingUp;
    in_addr literal{};
    return inet_pton(AF_INET, request.connectHost.GetBuffer(), &literal) == 1 ? kQueuedLiteral : kQueuedName;
}

// The request keeps its serial and so its place in the overall order: serial 5 moved to a list
// holding 3 and 8 lands between them. Owner links and host counts do not depend on the list and
// stay as they are.
void HTTPConnectionManager::MoveTo(HTTPRequest* request, u8 list)
{
    if (request->queueList == list)
        return;
    waiting[request->queueList].erase(request->queueSerial);
    waiting[list].emplace_hint(waiting[list].end(), request->queueSerial, request);
    request->queueList = list;
}

// Enters the request in three places that must agree: a waiting list, the linked list of its owner
// and the count of its host. The owner and the host key must be final by now, since Dequeue uses
// them to find the same entries again.
void HTTPConnectionManager::Enqueue(HTTPRequest* request)
{
    // A request that comes back (paused, or a redirect's follow-up) goes behind all others.
    request->queueSerial = ++lastQueueSerial;
    request->queueList = ListFor(*request);
    waiting[request->queueList].emplace_hint(waiting[request->queueList].end(), request->queueSerial, request);
    HTTPRequest*& first = firstOfOwner[request->owner];
    request->previousOfOwner = nullptr;
    request->nextOfOwner = first;
    if (first != nullptr)
        first->previousOfOwner = request;
    first = request;
    ++queuedOfHost[request->hostKey];
    ++queuedCount;
}

// Undoes Enqueue without deleting the request; the caller owns it afterwards.
void HTTPConnectionManager::Dequeue(HTTPRequest* request)
{
    waiting[request->queueList].erase(request->queueSerial);
    request->queueList = kQueuedNowhere;
    --queuedCount;
    HTTPRequest* previous = request->previousOfOwner;
    HTTPRequest* next = request->nextOfOwner;
    if (next != nullptr)
        next->previousOfOwner = previous;
    // A request in the middle is linked past; the first one hands its place in the map to the
    // next; the last one left takes the owner's map entry with it, so that the map does not grow
    // with owners that are gone.
    if (previous != nullptr) {
        previous->nextOfOwner = next;
    } else if (next != nullptr) {
        firstOfOwner[request->owner] = next;
    } else {
        firstOfOwner.erase(request->owner);
    }
    request->previousOfOwner = nullptr;
    request->nextOfOwner = nullptr;
    const auto host = queuedOfHost.find(request->hostKey);
    // An entry is erased when its count reaches 0, so EvictIdleHost can take the mere presence of
    // a key as "still named".
    if (host != queuedOfHost.end() && --host->second == 0) {
        queuedOfHost.erase(host);
        // A host no queued request names any more may be the idle one.
        noIdleHost = false;
    }
}

// Follows the owner's own links instead of searching the whole queue, so the cost depends on that
// owner's requests alone. They are deleted without a delivery.
void HTTPConnectionManager::DropQueuedOf(void* owner)
{
    const auto found = firstOfOwner.find(owner);
    HTTPRequest* request = found != firstOfOwner.end() ? found->second : nullptr;
    while (request != nullptr) {
        // Read before Dequeue, which clears the links.
        HTTPRequest* next = request->nextOfOwner;
        ++cancelVisits;
        Dequeue(request);
        delete request;
        request = next;
    }
}

// Deletes straight from the lists and then resets all the indexes together. Leaving one out would
// keep pointers to deleted requests or counts of hosts nobody names.
void HTTPConnectionManager::ClearQueue()
{
    for (OrderedRequests& list : waiting) {
        for (const auto& [serial, request] : list)
            delete request;
        list.clear();
    }
    queuedCount = 0;
    firstOfOwner.clear();
    queuedOfHost.clear();
    noIdleHost = false;
}

// `url` is the caller's string and may come back with a "/" appended. A failed creation is passed
// on as null, which Queue logs and turns into false.
bool HTTPConnectionManager::CreateGetRequest(EngineCore::Origin origin, String& url, const String& cookie,
                                             HTTPDataCallback data, void* owner,
                                             void* userData, HTTPPauseCallback pause, void* pauseUserData,
                                             void* pauseContext, HTTPCancelCallback cancel, void* cancelUserData,
                                             void* cancelContext)
{
    String sent = cookie;
    u32 hostKey = 0;
    PrepareURL(url, sent, hostKey);
    HTTPRequest* request = HTTPRequest::CreateGet(origin, url, sent, networkManager);
    if (request != nullptr)
        request->hostKey = hostKey;
    return Queue(request, url, "Failed to create HTTP Get Request.", data, owner, userData, pause, pauseUserData,
                 pauseContext, cancel, cancelUserData, cancelContext);
}

// The body is what AppendPostData, AddPostField and AddPostFieldData have gathered since the last
// POST.
bool HTTPConnectionManager::CreatePostRequest(EngineCore::Origin origin, String& url, const String& cookie,
                                              HTTPDataCallback data, void* owner,
                                              void* userData, HTTPPauseCallback pause, void* pauseUserData,
                                              void* pauseContext, HTTPCancelCallback cancel, void* cancelUserData,
                                              void* cancelContext)
{
    String sent = cookie;
    u32 hostKey = 0;
    PrepareURL(url, sent, hostKey);
    postMarks.Update(postData);
    HTTPRequest* request = HTTPRequest::CreatePost(origin, url, sent, postData, postMarks, networkManager);
    // Cleared even when no request could be made, so that the fields do not end up in the next
    // POST.
    ClearPostData();
    if (request != nullptr)
        request->hostKey = hostKey;
    return Queue(request, url, "Failed to create HTTP Post Request.", data, owner, userData, pause, pauseUserData,
                 pauseContext, cancel, cancelUserData, cancelContext);
}

// The body comes from `fileData`; the gathered post fields are neither sent nor cleared here.
bool HTTPConnectionManager::CreateFilePostRequest(EngineCore::Origin origin, String& url, const String& cookie,
                                                  const Buffer& fileData,
                                                  const String& fileName, HTTPDataCallback data, void* owner,
                                                  void* userData, HTTPPauseCallback pause, void* pauseUserData,
                                                  void* pauseContext, HTTPCancelCallback cancel,
                                                  void* cancelUserData, void* cancelContext)
{
    String sent = cookie;
    u32 hostKey = 0;
    PrepareURL(url, sent, hostKey);
    HTTPRequest* request = HTTPRequest::CreateFilePost(origin, url, sent, fileData, fileName, networkManager);
    if (request != nullptr)
        request->hostKey = hostKey;
    return Queue(request, url, "Failed to create HTTP File Post Request.", data, owner, userData, pause,
                 pauseUserData, pauseContext, cancel, cancelUserData, cancelContext);
}

// Names a byte range of a file by its path instead of passing the bytes. It takes no cookie text
// and no pause query from the caller, so the request starts with neither.
bool HTTPConnectionManager::CreateFilePostRequestFrom(EngineCore::Origin origin, String& url, const String& path,
                                                      EngineCore::u64 offset, EngineCore::u64 length,
                                                      const String& fileName, HTTPDataCallback data, void* owner,
                                                      void* userData, HTTPCancelCallback cancel, void* cancelUserData,
                                                      void* cancelContext)
{
    String sent;
    u32 hostKey = 0;
    PrepareURL(url, sent, hostKey);
    HTTPRequest* request =
        HTTPRequest::CreateFilePostFrom(origin, url, sent, path, offset, length, fileName, networkManager);
    if (request != nullptr)
        request->hostKey = hostKey;
    return Queue(request, url, "Failed to create HTTP File Post Request.", data, owner, userData, nullptr, nullptr,
                 nullptr, cancel, cancelUserData, cancelContext);
}

// Keeps one entry per consumer: a second call for the same callback replaces its limits.
void HTTPConnectionManager::SetReplyLimits(HTTPDataCallback consumer, u32 maxBytes, u32 maxSeconds)
{
    for (ReplyLimits& limits : replyLimits) {
        if (limits.consumer == consumer) {
            limits.maxBytes = maxBytes;
            limits.maxSeconds = maxSeconds;
            return;
        }
    }
    replyLimits.Add(ReplyLimits{consumer, maxBytes, maxSeconds});
}

void HTTPConnectionManager::AppendPostData(const String& text)
{
    postData.AddData(text.GetCharacterCount(), text.GetBuffer());
    postMarks.Update(postData);
}

// A nonzero `reserve` makes room before the field is appended, which helps a caller that knows how
// much is to follow; 0 leaves the growth to the buffer.
void HTTPConnectionManager::AddPostField(const String& name, const String& value, u32 reserve)
{
    if (reserve != 0)
        postData.MakeRoom(reserve);
    MessageBuilder_HTTP::AppendFormField(postData, name, value.GetBuffer(), value.GetCharacterCount());
    postMarks.Update(postData);
}

void HTTPConnectionManager::AddPostFieldData(const String& name, const Buffer& value, u32 reserve)
{
    if (reserve != 0)
        postData.MakeRoom(reserve);
    MessageBuilder_HTTP::AppendFormField(postData, name, value.GetData(), value.GetLength());
    postMarks.Update(postData);
}

// The sign is dropped and the result kept between 1 and the slot count: -4 gives 4 and 0 gives 1.
// Lowering the limit stops no running request; Launch just waits until fewer are active.
void HTTPConnectionManager::SetMaxStreams(i32 n)
{
    i32 count = n < 0 ? -n : n;
    maxStreams = static_cast<u16>(std::clamp<i32>(count, 1, kSlotCount));
}

void HTTPConnectionManager::SetOpenURLCallback(OpenURLCallback function, void* userData)
{
    openURLCallback = function;
    openURLUserData = userData;
}

void HTTPConnectionManager::OpenURL(const String& url, const String& target)
{
    if (url.IsEmpty())
        return;
    bool local = networkManager->GetEngineMode() != 0;
    bool fileURL = url.StartsWith("file://");
    if (!(fileURL && local) && openURLCallback != nullptr) {
        openURLCallback(url.GetBuffer(), target.IsEmpty() ? "_self" : target.GetBuffer(), openURLUserData);
        return;
    }
    if (!local)
        return;
    String path = url;
    if (fileURL)
        path.RemoveAt(0, 7);
    // Opened as one argument of the system's opener: no shell ever reads the text. The URL is a
    // game's (system.openURL): one opener at a time, a few a minute, its host under the rule.
    if (!path.IsEmpty())
        EngineCore::URLOpener::Open(EngineCore::Origin::Game, path, &EngineCore::System::StartURLOpener);
}

// Ended requests count too until Update deletes them, so they still take up a stream.
u32 HTTPConnectionManager::GetActiveCount()
{
    u32 count = 0;
    for (HTTPRequest* request : slots)
        count += request != nullptr ? 1 : 0;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Main thread: the per-frame step.

void HTTPConnectionManager::Update()
{
    bool changed = false;
    // Callbacks run by the slot steps may call CancelRequests. This flag tells it that the mutex
    // is already held on this thread; locking it again would block for good.
    inUpdate = true;
    noIdleHost = false;
    // The frame does not wait for the worker. When the worker holds the lock, the whole step is
    // put off to the next call.
    if (mutex.TryLock()) {
        // A request the worker is serving is left for a later frame.
        for (u32 i = 0; i < slots.GetCount(); ++i) {
            // Deletion comes before the steps below, so a request that ends during them lives
            // until a later frame and pointers to it stay valid through its callbacks.
            if (slots[i] != nullptr && slots[i]->finished != 0 && slots[i]->inService == 0) {
                delete slots[i];
                slots[i] = nullptr;
                changed = true;
            }
        }
        for (u32 i = 0; i < slots.GetCount(); ++i) {
            // The finished test is repeated here because a callback of an earlier slot may have
            // cancelled this one.
            if (slots[i] != nullptr && slots[i]->finished == 0 && slots[i]->inService == 0)
                changed |= UpdateSlot(i);
        }
        changed |= AdvanceQueuedLookups();
        mutex.Unlock();
        // A launch waits for a frame in which no request ended and no look-up failed. It comes
        // after the unlock because Launch takes the mutex itself.
        if (!changed)
            Launch();
    }
    inUpdate = false;
}

bool HTTPConnectionManager::UpdateSlot(u32 index)
{
    HTTPRequest* request = slots[index];
    // Noted before the step, since a delivery can end the hold. The pointer stays good afterwards:
    // an ended request is not deleted in this frame, and a paused one has moved to the queue.
    bool held = request->IsHeld();
    bool changed = UpdateSlotState(index, request);
    // A request whose reading waited for this delivery goes on at once, not at the next poll.
    if (held && !request->IsHeld() && !request->IsDone())
        Wake();
    return changed;
}

// Returns true when the request ended or left its slot. The causes of failure found here come
// first, then the redirect, then a failure recorded earlier, and only then ordinary delivery, so
// that one step ends a request in just one way.
bool HTTPConnectionManager::UpdateSlotState(u32 index, HTTPRequest* request)
{
    // A cancelled request ends without a delivery: its consumer hears nothing more from it.
    if (request->IsCancelled() && request->failed == 0) {
        request->failed = 1;
        request->statusAccepted = 0;
        FinishRequest(index);
        return true;
    }
    if (request->failed == 0 && request->receiveRefused != 0) {
        // The budget had no room for the reply's next bytes: its one line said so.
        DeliverFailed(index, request);
        return true;
    }
    if (request->failed == 0 && request->IsOverReplyLimit()) {
        Log::WarningF(kLogHTTP, "%s failed: reply longer than %u bytes", request->url.GetBuffer(), request->replyLimit);
        DeliverFailed(index, request);
        return true;
    }
    if (request->failed == 0 && request->IsPastConnectLimit()) {
        Log::WarningF(kLogHTTP, "%s failed: not connected within %u seconds", request->url.GetBuffer(),
                      EngineCore::GameLimits::GetConnectSeconds());
        DeliverFailed(index, request);
        return true;
    }
    if (request->failed == 0 && request->IsPastTimeLimit()) {
        Log::WarningF(kLogHTTP, "%s failed: no whole reply within %u seconds", request->url.GetBuffer(),
                      request->replySeconds);
        DeliverFailed(index, request);
        return true;
    }
    request->gotData = request->byteCount != 0 ? 1 : 0;
    // The check is made once for each response header. A request that pauses and is launched again
    // gets a new header, so the flag is cleared on that path.
    if (request->HasHeader() && request->headerChecked == 0) {
        request->headerChecked = 1;
        // Tested before failure and completion, so that the body of a redirect is not handed over
        // as the reply that was asked for.
        if (redirectionEnabled != 0 && Redirect(index, request))
            return true;
    }
    if (request->failed != 0) {
        if (request->IsShort())
            Log::WarningF(kLogHTTP, "%s ended after %llu of %llu bytes", request->url.GetBuffer(),
                          static_cast<unsigned long long>(request->byteCount),
                          static_cast<unsigned long long>(request->contentLength));
        DeliverFailed(index, request);
        return true;
    }
    if (request->complete != 0) {
        HandleComplete(index, request);
        return request->finished != 0;
    }
    HandleIncomplete(index, request);
    // An empty slot means that HandleIncomplete has put the paused request back in the queue.
    return request->finished != 0 || slots[index] == nullptr;
}

// False means only that the status is not a redirect. A refused redirect also returns true, since
// the request has ended by then. When one is followed, the old request ends without a delivery and
// its follow-up waits at the end of the queue.
bool HTTPConnectionManager::Redirect(u32 index, HTTPRequest* request)
{
    if (!IsRedirectStatus(MessageParser_HTTP::ReadStatusCode(request->responseHeader)))
        return false;
    String target;
    if (MessageParser_HTTP::FindHeaderValue(request->responseHeader, "Location", 0, target) == kInvalidIndex ||
        target.IsEmpty()) {
        // Its body is not the file asked for.
        Log::WarningF(kLogHTTP, "%s redirect without a target", request->url.GetBuffer());
        DeliverFailed(index, request);
        return true;
    }
    String resolved = ResolveRedirect(target, request->url);
    String host;
    i32 port = 80;
    bool secure = false;
    NetworkManager::ParseURL(resolved, host, port, secure);
    // A redirect never drops to plain HTTP from HTTPS, and chains end after a fixed count.
    if (request->redirectCount + 1u > kMaxRedirects || (request->secure != 0 && !secure) || host.IsEmpty() ||
        host.GetCharacterCount() > kMaxHostNameLength) {
        Log::WarningF(kLogHTTP, "%s redirect refused", request->url.GetBuffer());
        DeliverFailed(index, request);
        return true;
    }
    // Done before FinishRequest, which merges what was collected, so that cookies set by the
    // redirect itself are in store when the follow-up launches.
    request->CollectCookies();
    // The same completion of the URL as in PrepareURL, which a follow-up does not pass through.
    if (NetworkManager::ParseURL(resolved, host, port, secure))
        resolved.Append("/");
    HTTPRequest* next = HTTPRequest::CreateFollowUp(*request, resolved);
    if (next == nullptr) {
        FinishRequest(index);
        return true;
    }
    next->SetConnection(host, port, secure);
    // The follow-up waits in the queue as its own request: the share its maker took covers the
    // old one's size, and a long target makes the new one larger. What it holds is charged (or
    // refused past the budget, as a new request is) before it is queued.
    next->budget = std::move(request->budget);
    if (next->origin == EngineCore::Origin::Game &&
        !next->budget.Resize(next->GetQueuedBytes(), "An HTTP redirect's request")) {
        // The share goes back to the old request before the new one is deleted: the old one stays
        // in its slot until a later frame and still holds its bytes.
        request->budget = std::move(next->budget);
        delete next;
        DeliverFailed(index, request);
        return true;
    }
    FinishRequest(index);
    // A new host needs its own key, set before Enqueue counts the request under it. The old
    // request still sits in its slot, so making room for the new record cannot evict the old host.
    if (request->host.Compare(host, false) != 0 && networkManager->GetEngineMode() != 0) {
        ServerInfos* record = networkManager->GetEnvironment()->FindHost(host);
        if (record == nullptr)
            record = AddHostRecord(host);
        next->hostKey = record != nullptr ? record->id : 0;
    }
    Enqueue(next);
    return true;
}

// Status 1 is the waiting state that an applied environment reply turns into 2. A failure ends the
// wait with 0; other values are left alone.
void HTTPConnectionManager::DropPendingStatus()
{
    NetworkEnvironment* environment = networkManager->GetEnvironment();
    if (environment != nullptr && environment->networkStatus == 1)
        environment->networkStatus = 0;
}

// The accepted flag is cleared before Deliver, so that the last delivery is not made as that of an
// accepted reply. The pending status is dropped afterwards, so the callback still runs with the
// old one.
void HTTPConnectionManager::DeliverFailed(u32 index, HTTPRequest* request)
{
    request->statusAccepted = 0;
    request->Deliver();
    DropPendingStatus();
    FinishRequest(index);
}

// Nothing is logged for a complete reply of which some bytes were delivered.
void HTTPConnectionManager::ReportTimeout(HTTPRequest* request)
{
    // An incomplete reply failed at its time-out: said also when bytes were handed over.
    if (request->complete == 0 || request->deliveredCount == 0)
        Log::WarningF(kLogHTTP, "%s timeout", request->url.GetBuffer());
}

// A whole reply with a status that was not accepted counts as failed. For an accepted one, a false
// from Deliver leaves the request in its slot, and it is offered again in later frames until it
// times out.
void HTTPConnectionManager::HandleComplete(u32 index, HTTPRequest* request)
{
    if (request->statusAccepted == 0) {
        Log::WarningF(kLogHTTP, "%s failed", request->url.GetBuffer());
        DeliverFailed(index, request);
        return;
    }
    if (request->Deliver()) {
        FinishRequest(index);
        return;
    }
    if (!request->IsTimedOut())
        return;
    // The expected length becomes what has arrived, so that the last delivery ends with the bytes
    // in hand.
    request->contentLength = request->byteCount;
    request->complete = 1;
    request->Deliver();
    ReportTimeout(request);
    FinishRequest(index);
}

void HTTPConnectionManager::DeliverAtTimeout(HTTPRequest* request)
{
    // A reply that stops before its end (the announced length, the last chunk or, without
    // either, the server closing the connection) is cut short, never complete.
    request->statusAccepted = 0;
    request->Deliver();
    DropPendingStatus();
}

// Handles a reply that is still arriving. It ends when its consumer is done, returns to the queue
// when paused, and is cut short at its time-out or when the manager stops; otherwise it stays for
// the next frame.
void HTTPConnectionManager::HandleIncomplete(u32 index, HTTPRequest* request)
{
    bool done = request->Deliver();
    if (done && (request->HasHeader() || request->dataCallback != nullptr)) {
        // Without a data callback, a reply of known length is waited for to its end, while one of
        // unknown length is finished as soon as its header is there.
        bool waitForLength = request->dataCallback == nullptr && request->lengthUnknown == 0;
        if (!waitForLength)
            FinishRequest(index);
        return;
    }
    if (!done && request->IsPaused()) {
        // Back to the queue; it resumes with a byte range once its pause query lets it.
        MergeCookiesOf(request);
        // Just merged above. Left in place, they would be merged again when the request ends and
        // could overwrite newer values.
        request->cookies.Empty();
        // A request belongs either to a slot or to the queue. Leaving it in both would have it
        // deleted twice, so the slot is emptied before Enqueue.
        slots[index] = nullptr;
        request->slot = -1;
        request->headerChecked = 0;
        // It waits as a queued request again (SetPaused gave back its receive buffers): its share
        // becomes what it now holds, and the cookie text its next launch adds is not counted
        // twice. Recounted, not refused: the bytes are held already, those it was queued with
        // and a range line.
        if (request->origin == EngineCore::Origin::Game)
            request->budget.Recount(request->GetQueuedBytes());
        Enqueue(request);
        return;
    }
    bool timedOut = request->IsTimedOut();
    if (!networkManager->IsStopping() && !timedOut)
        return;
    DeliverAtTimeout(request);
    ReportTimeout(request);
    FinishRequest(index);
}

// Moves the queued look-ups on: first those under way, then new ones. True means that one failed;
// the rest then wait for the next frame.
bool HTTPConnectionManager::AdvanceQueuedLookups()
{
    OrderedRequests& underWay = waiting[kQueuedLookingUp];
    for (auto at = underWay.begin(); at != underWay.end();) {
        // The iterator moves on before the request is handled, because MoveTo erases the entry it
        // stood on.
        HTTPRequest* request = (at++)->second;
        if (request->AdvanceLookup()) {
            // The time spent is kept apart because Launch resets the connect timer.
            request->queuedLookupSeconds = request->connectAge.Update();
            MoveTo(request, kQueuedReady);
            continue;
        }
        if (request->IsPastConnectLimit()) {
            // The walk has to end here: the delivery may cancel other queued requests and so erase
            // the entry that the iterator points to.
            FailQueuedLookup(request);
            return true;
        }
    }
    // An address literal needs no name server: each starts (and mostly ends) at once.
    OrderedRequests& literals = waiting[kQueuedLiteral];
    // StartQueuedLookup takes the request out of this list in each of its outcomes, deleted, ready
    // or looking up, which is what makes the loop end.
    while (!literals.empty())
        StartQueuedLookup(literals.begin()->second);
    // Names start in the queue's order while fewer look-ups than the limit are under way.
    OrderedRequests& names = waiting[kQueuedName];
    // Names that resolve at once go straight to the ready list and do not use up the limit.
    while (underWay.size() < kMaxQueuedLookups && !names.empty())
        StartQueuedLookup(names.begin()->second);
    return false;
}

void HTTPConnectionManager::StartQueuedLookup(HTTPRequest* request)
{
    if (request->IsCancelled()) {
        Dequeue(request);
        delete request;
        return;
    }
    request->ResetConnectTimer();
    request->queuedLookupSeconds = 0;
    if (request->AdvanceLookup()) {
        request->queuedLookupSeconds = request->connectAge.Update();
        MoveTo(request, kQueuedReady);
    } else {
        MoveTo(request, kQueuedLookingUp);
    }
}

// Counterpart of DeliverFailed for a request that has no slot yet.
void HTTPConnectionManager::FailQueuedLookup(HTTPRequest* request)
{
    // Taken out of the queue before the delivery: a callback that cancels its owner's requests
    // would otherwise delete this one while it is in use.
    Dequeue(request);
    Log::WarningF(kLogHTTP, "%s failed: not connected within %u seconds", request->url.GetBuffer(),
                  EngineCore::GameLimits::GetConnectSeconds());
    request->failed = 1;
    request->statusAccepted = 0;
    request->Deliver();
    DropPendingStatus();
    delete request;
}

// Asks a limited number of paused requests whether they may go on, taking turns. With serials 3, 7
// and 9 paused and two asked per call, the first call asks 3 and 7 and the next 9 and 3.
void HTTPConnectionManager::AskPaused()
{
    OrderedRequests& paused = waiting[kQueuedPaused];
    const std::size_t count = std::min<std::size_t>(kPausedAskedPerFrame, paused.size());
    // The cursor is a serial and not an iterator, so it still works when that request has left the
    // list: the search goes on at the next higher one.
    auto at = paused.lower_bound(pausedCursor);
    // At most once round the list: a request left behind is not asked twice.
    for (std::size_t i = 0; i < count; ++i) {
        if (at == paused.end())
            at = paused.begin();
        HTTPRequest* request = (at++)->second;
        if (request->IsCancelled()) {
            Dequeue(request);
            delete request;
        } else if (request->UpdatePause()) {
            MoveTo(request, ListFor(*request));
        }
    }
    // 0 starts again from the front of the list.
    pausedCursor = at != paused.end() ? at->first : 0;
}

// Puts at most one waiting request into a free slot, then starts or wakes the worker.
void HTTPConnectionManager::Launch()
{
    // The slots can be read without the mutex here because the main thread alone changes them; the
    // worker reads them under the lock.
    u32 occupied = GetActiveCount();
    // Comes before the subtraction, which would wrap if the limit had been lowered below the
    // number of active requests.
    if (maxStreams <= occupied)
        return;
    u32 budget = maxStreams - occupied;
    for (u32 k = 0; k < budget; ++k) {
        // The search starts after the slot used last, so the slots are used in turn.
        u32 index = (nextSlot + k) % kSlotCount;
        if (slots[index] != nullptr)
            continue;
        AskPaused();
        // The first request in the queue's order whose addresses are known; one still waiting
        // for its look-up or its pause query takes no stream meanwhile.
        OrderedRequests& ready = waiting[kQueuedReady];
        if (ready.empty())
            return;
        HTTPRequest* request = ready.begin()->second;
        Dequeue(request);
        // A cancelled request uses up this call; the next one in line is launched in a later
        // frame.
        if (request->IsCancelled()) {
            delete request;
            return;
        }
        // The request text and the timers are set before the slot is filled, while the worker
        // cannot see the request yet.
        AddHostCookies(request);
        request->slot = static_cast<i32>(index);
        request->headerChecked = 0;
        request->ResetTimer();
        request->ResetConnectTimer();
        mutex.Lock();
        slots[index] = request;
        // Decided under the same lock with which the idle worker clears the flag. Either the
        // worker still runs and finds the new slot, or the flag is already false and a new thread
        // is started; the request cannot fall between the two.
        bool startWorker = !workerActive;
        workerActive = true;
        mutex.Unlock();
        if (startWorker) {
            // The previous worker may still be returning from its last pass.
            while (IsRunning())
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            Start();
        } else {
            Wake();
        }
        nextSlot = static_cast<u16>((index + 1) % kSlotCount);
        return;
    }
}

// Stores the cookies a request has collected, with its domain where possible and else with its
// host record. Nothing is stored in engine mode 0 or for a request without a host record.
void HTTPConnectionManager::MergeCookiesOf(HTTPRequest* request)
{
    if (networkManager->GetEngineMode() == 0 || request->cookies.IsEmpty() || request->hostKey == 0)
        return;
    ServerInfos* record = HostRecordOf(*request);
    if (record == nullptr)
        return;
    // Hosts of the same domain share the cookies, kept once for the domain; addresses and
    // short names share nothing. A domain whose key another domain holds keeps them per host.
    String domain = NetworkEnvironment::ParentDomainOf(request->host);
    // Key 0 stands for "no domain" and leads to the host record below.
    const u32 key = domain.IsEmpty() ? 0 : Crc32::ComputeString(domain.GetBuffer(), 0);
    DomainCookies* shared = key != 0 ? domainCookies.Find(key) : nullptr;
    if (key != 0 && shared == nullptr) {
        // If the entry cannot be added, `shared` stays null and the cookies go to the host record.
        if (domainCookies.AddEmpty(key) && (shared = domainCookies.Find(key)) != nullptr)
            shared->domain = domain;
    }
    if (shared == nullptr || !(shared->domain == domain)) {
        MergeHostCookies(*record, request->cookies);
        return;
    }
    MergeCountedCookies(shared->cookies, shared->count, request->cookies);
    // An entry left without cookies is removed, so that empty domains do not pile up.
    if (shared->count == 0)
        domainCookies.Remove(key);
}

ServerInfos* HTTPConnectionManager::HostRecordOf(const HTTPRequest& request)
{
    if (request.hostKey == 0)
        return nullptr;
    ServerInfos* record = networkManager->GetEnvironment()->FindHostByKey(request.hostKey);
    // A record evicted meanwhile may have gone to another host of the same key.
    if (record == nullptr || record->host.Compare(request.host, false) != 0)
        return nullptr;
    return record;
}

HTTPConnectionManager::DomainCookies* HTTPConnectionManager::FindDomainCookies(const String& domain)
{
    if (domain.IsEmpty())
        return nullptr;
    DomainCookies* shared = domainCookies.Find(Crc32::ComputeString(domain.GetBuffer(), 0));
    return shared != nullptr && shared->domain == domain ? shared : nullptr;
}

// Runs at launch, so cookies that other replies brought while this request waited are sent as
// well.
void HTTPConnectionManager::AddHostCookies(HTTPRequest* request)
{
    if (request->cookieAt == kInvalidIndex || request->hostKey == 0 || networkManager->GetEngineMode() == 0)
        return;
    const ServerInfos* record = HostRecordOf(*request);
    if (record == nullptr)
        return;
    const String cookies = CookiesFor(*record, request->host);
    if (cookies.IsEmpty())
        return;
    const EngineCore::u64 before = request->GetQueuedBytes();
    request->RebuildRequestText(cookies);
    // Counted, not refused: the text is made for a request that is being sent, at most one per
    // stream, each bounded by the cookie limits.
    const EngineCore::u64 after = request->GetQueuedBytes();
    // The comparison keeps the unsigned difference from wrapping when the rebuilt text is no
    // larger.
    if (request->origin == EngineCore::Origin::Game && after > before)
        request->budget.Add(after - before);
}

// The session "a=1; b=2" and the domain's "b=3" give "a=1; b=3". Neither stored text changes.
String HTTPConnectionManager::CookiesFor(const ServerInfos& record, const String& hostName)
{
    const DomainCookies* shared = FindDomainCookies(NetworkEnvironment::ParentDomainOf(hostName));
    if (shared == nullptr)
        return record.session;
    // The host's own text (a session the environment gave it), the domain's newer of a name.
    String cookies = record.session;
    MergeCookies(cookies, shared->cookies);
    return cookies;
}

// Returns null when the name is too long or when the table is full and no record can be evicted.
// Callers then leave the host key at 0, and the request runs without stored cookies.
ServerInfos* HTTPConnectionManager::AddHostRecord(const String& host)
{
    if (NetworkEnvironment::HostNameOf(host).GetCharacterCount() > kMaxHostNameLength)
        return nullptr;
    NetworkEnvironment* environment = networkManager->GetEnvironment();
    if (environment->GetHostCount() >= kMaxHosts && !EvictIdleHost()) {
        // A game names the hosts: its requests in a loop lose lines, not the log.
        if (EngineCore::LogBudget::Game().Admit(EngineCore::LogBudget::LongQuoteLength(host.GetBuffer()) + 64))
            Log::WarningF(kLogHTTP, "%u hosts known, none idle: %.*s%s is not kept", static_cast<unsigned>(kMaxHosts),
                          EngineCore::LogBudget::LongQuoteLength(host.GetBuffer()), host.GetBuffer(),
                          EngineCore::LogBudget::LongQuoteCut(host.GetBuffer()));
        return nullptr;
    }
    return environment->AddHost(host, String());
}

// Removes one host record that holds no cookies, is not one of the environment's servers and
// no request in a slot or in the queue names.
bool HTTPConnectionManager::EvictIdleHost()
{
    // A search that found none stands until a queued request leaves, a frame passes (slots end,
    // sessions change) or the records change: requests made in a loop do not search again each.
    NetworkEnvironment* environment = networkManager->GetEnvironment();
    if (noIdleHost && environment->GetHostCount() == hostCountWhenNoIdle)
        return false;
    ++hostSearchCount;
    const u32 fixed[] = {environment->environmentServerKey, environment->authenticationServerKey,
                         environment->dataServerKey};
    // Ended requests that still sit in a slot count as users of their host as well.
    const auto live = [&](u32 key) {
        if (std::find(std::begin(fixed), std::end(fixed), key) != std::end(fixed) || queuedOfHost.count(key) != 0)
            return true;
        for (HTTPRequest* request : slots) {
            if (request != nullptr && request->hostKey == key)
                return true;
        }
        return false;
    };
    for (u32 i = 0; i < environment->GetHostCount(); ++i) {
        const ServerInfos* record = environment->GetHostAt(i);
        // A record with a session text stays. Cookies shared by a domain are kept elsewhere, so
        // removing a host does not lose them.
        if (!record->session.IsEmpty() || live(record->id))
            continue;
        // Removed along with the record, so that a host that gets the same key later does not
        // inherit the count.
        cookieCounts.Remove(record->id);
        environment->RemoveHostAt(i);
        return true;
    }
    noIdleHost = true;
    hostCountWhenNoIdle = environment->GetHostCount();
    return false;
}

// Marks the request as ended and leaves its deletion to Update, since the worker may be serving
// it. The test of `finished` makes a second call harmless, so the cookies are merged once. An
// empty slot or an index past the end is ignored.
void HTTPConnectionManager::FinishRequest(u32 slotIndex)
{
    if (slotIndex >= slots.GetCount() || slots[slotIndex] == nullptr || slots[slotIndex]->finished != 0)
        return;
    MergeCookiesOf(slots[slotIndex]);
    slots[slotIndex]->finished = 1;
}

namespace {

// One "name=value" of a cookie text, trimmed of spaces.
struct CookiePair {
    // Points into the string given to SplitCookies, which must stay alive and unchanged while the
    // pair is in use.
    const char* text;
    u32 length;
    // Without the spaces before the '='. A pair that has no '=' is all name.
    u32 nameLength;
    std::string_view Name() const { return {text, nameLength}; }
};

// Appends to `pairs`, dropping empty pieces and those without a name: " a = 1 ;; =x; b" gives "a =
// 1" with the name "a", and "b".
void SplitCookies(const String& cookies, std::vector<CookiePair>& pairs)
{
    const char* text = cookies.GetBuffer();
    const u32 size = cookies.GetCharacterCount();
    pairs.reserve(pairs.size() + static_cast<std::size_t>(std::count(text, text + size, ';')) + 1);
    for (u32 start = 0; start < size;) {
        const char* semicolon = static_cast<const char*>(std::memchr(text + start, ';', size - start));
        u32 end = semicolon != nullptr ? static_cast<u32>(semicolon - text) : size;
        u32 first = start;
        u32 last = end;
        while (first < last && text[first] == ' ')
            ++first;
        while (last > first && text[last - 1] == ' ')
            --last;
        const char* equals = static_cast<const char*>(std::memchr(text + first, '=', last - first));
        u32 nameEnd = equals != nullptr ? static_cast<u32>(equals - text) : last;
        while (nameEnd > first && text[nameEnd - 1] == ' ')
            --nameEnd;
        if (nameEnd > first)
            pairs.push_back(CookiePair{text + first, last - first, nameEnd - first});
        start = end + 1;
    }
}

} // namespace

// Merging "b=4; d=5; b=6" into "a=1; b=2; c=3" drops the old b and the first new one, leaving
// "a=1; c=3; d=5; b=6". With `keep` at 3 the front pair goes too, which leaves "c=3; d=5; b=6".
// Returns the number of pairs kept.
u32 HTTPConnectionManager::MergeCookies(String& session, const String& collected, u32 keep)
{
    std::vector<CookiePair> arriving;
    SplitCookies(collected, arriving);
    // The last pair of a name is the one that stays.
    std::unordered_map<std::string_view, u32> lastOf;
    lastOf.reserve(arriving.size());
    for (u32 i = 0; i < arriving.size(); ++i)
        lastOf[arriving[i].Name()] = i;
    std::vector<CookiePair> kept;
    SplitCookies(session, kept);
    std::size_t count = 0;
    for (const CookiePair& pair : kept) {
        if (lastOf.find(pair.Name()) == lastOf.end())
            kept[count++] = pair;
    }
    kept.resize(count);
    for (u32 i = 0; i < arriving.size(); ++i) {
        // An arriving pair that is too long is not stored. The old pair of that name has already
        // been taken out above, so the name is then absent.
        if (lastOf[arriving[i].Name()] == i && arriving[i].length <= kMaxCookieBytes)
            kept.push_back(arriving[i]);
    }
    // Pairs updated last stand at the end, so cutting from the front drops the ones that have gone
    // longest without an update.
    const std::size_t first = kept.size() > keep ? kept.size() - keep : 0;
    // Built in a string of its own, because the kept pairs still point into `session`.
    String merged;
    for (std::size_t i = first; i < kept.size(); ++i) {
        if (i > first)
            merged.Append("; ");
        merged.AppendBytes(kept[i].length, kept[i].text);
    }
    session = merged;
    return static_cast<u32>(kept.size() - first);
}

// Merges into a copy of the session text and hands the result to the environment to store. The
// count is kept here by record id, as the record itself has no place for it in this code.
void HTTPConnectionManager::MergeHostCookies(ServerInfos& record, const String& collected)
{
    u32 index = 0;
    const bool known = cookieCounts.SearchIndex(record.id, index);
    u32 count = known ? cookieCounts.GetValueAt(index) : 0;
    String session = record.session;
    MergeCountedCookies(session, count, collected);
    networkManager->GetEnvironment()->SetHostSession(record, session);
    if (known)
        cookieCounts.GetValueAt(index) = count;
    else
        cookieCounts.Add(record.id, count);
}

// Merges under three limits: cookies per store, cookies in total and bytes of the cookie share.
// `count` must be this store's part of cookieTotal.
void HTTPConnectionManager::MergeCountedCookies(String& cookies, u32& count, const String& collected)
{
    const u32 others = cookieTotal - count;
    // Were the total limit 100 and the other stores held 95, this one could keep 5. The comparison
    // gives 0 instead of a wrapped number when the others reach the limit.
    const u32 keep = std::min(kMaxCookiesPerHost, kMaxCookies > others ? kMaxCookies - others : 0);
    String merged = cookies;
    const u32 mergedCount = MergeCookies(merged, collected, keep);
    const EngineCore::u64 before = cookies.GetLength();
    const EngineCore::u64 after = merged.GetLength();
    // When the share has no room, the function returns before changing anything: the old cookies,
    // their count and the total still agree.
    if (after > before && !cookieShare.Take(after - before, "HTTP cookies"))
        return;
    // Gives back the bytes saved, but at most what the share holds, so that the subtraction cannot
    // go below 0.
    if (after < before)
        cookieShare.ShrinkTo(cookieShare.GetBytes() - std::min(before - after, cookieShare.GetBytes()));
    cookies = merged;
    count = mergedCount;
    cookieTotal = others + count;
}

// Makes a Location value absolute. For a base with the path "/a/b?x=1", the target "c" gives the
// path "/a/c" and the target "/c" gives "/c". The target must not be empty, which Redirect has
// checked.
String HTTPConnectionManager::ResolveRedirect(const String& target, const String& base)
{
    if (target.FindFirst("://") != kInvalidIndex)
        return target;
    u32 scheme = base.FindFirst("://");
    u32 authority = scheme == kInvalidIndex ? 0 : scheme + 3;
    String result;
    if (target.StartsWith("//")) {
        // A target starting with "//" brings its own host and takes just the scheme with its colon
        // from the base.
        result.AppendBytes(scheme == kInvalidIndex ? 0 : scheme + 1, base.GetBuffer());
        return result.Append(target);
    }
    u32 pathStart = base.FindFirst("/", authority);
    u32 baseEnd = base.FindFirstOf("?#", authority);
    if (baseEnd == kInvalidIndex)
        baseEnd = base.GetCharacterCount();
    // A slash inside a query or fragment is not the start of a path. For a base of host, then
    // "?u=/x", the path counts as empty and starts at the '?'.
    if (pathStart == kInvalidIndex || pathStart > baseEnd)
        pathStart = baseEnd;
    if (target[0] == '/') {
        result.AppendBytes(pathStart, base.GetBuffer());
        return result.Append(target);
    }
    u32 lastSlash = pathStart < baseEnd ? base.FindLast("/", pathStart, baseEnd) : kInvalidIndex;
    // A base without a path gets a slash here, or the target would run into the host name.
    if (lastSlash == kInvalidIndex) {
        result.AppendBytes(pathStart, base.GetBuffer());
        result.Append("/");
    } else {
        result.AppendBytes(lastSlash + 1, base.GetBuffer());
    }
    return result.Append(target);
}

// Ends all requests of an owner. Those in slots are marked and deleted later by Update, once the
// worker is done with them; those in the queue are deleted at once.
void HTTPConnectionManager::CancelRequests(void* owner)
{
    bool locked = !inUpdate;
    // Waits for the lock here, unlike Update, because a cancellation cannot be put off. The worker
    // does its socket work without the lock, so the wait does not depend on a server.
    if (locked)
        mutex.Lock();
    for (u32 i = 0; i < slots.GetCount(); ++i) {
        if (slots[i] != nullptr && slots[i]->owner == owner)
            FinishRequest(i);
    }
    if (locked)
        mutex.Unlock();
    DropQueuedOf(owner);
}

void HTTPConnectionManager::CancelRequestsOf(const std::unordered_set<void*>& owners)
{
    // Returns before the mutex is taken, so an empty set costs nothing.
    if (owners.empty())
        return;
    bool locked = !inUpdate;
    if (locked)
        mutex.Lock();
    // One pass over the slots serves the whole set of owners, under a single lock.
    for (u32 i = 0; i < slots.GetCount(); ++i) {
        if (slots[i] != nullptr && owners.count(slots[i]->owner) != 0)
            FinishRequest(i);
    }
    if (locked)
        mutex.Unlock();
    for (void* owner : owners)
        DropQueuedOf(owner);
}

void HTTPConnectionManager::Reset(bool)
{
    // With the worker stopped no request is in service, so the slots can be deleted without
    // asking. Nothing is delivered and cookies not yet merged are dropped; the stored ones stay.
    // The next Launch starts a worker again.
    StopWorker();
    mutex.Lock();
    ClearQueue();
    for (u32 i = 0; i < slots.GetCount(); ++i) {
        delete slots[i];
        slots[i] = nullptr;
    }
    mutex.Unlock();
}

// The counts, the total, the domain texts and the byte share describe the same cookies and must be
// cleared together. Session texts in the host records are not touched here.
void HTTPConnectionManager::ForgetCookies()
{
    cookieCounts.RemoveAll(true);
    cookieTotal = 0;
    domainCookies.RemoveAll(true);
    cookieShare.Give();
    noIdleHost = false;
}

// ---------------------------------------------------------------------------------------------
// Worker thread.

void HTTPConnectionManager::StopWorker()
{
    // The request to stop comes before the wake, so that the loop finds it when its poll returns.
    RequestStop();
    Wake();
    // Returns only when the thread has ended; callers rely on this to delete requests without
    // asking whether they are in service.
    while (IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    mutex.Lock();
    workerActive = false;
    mutex.Unlock();
}

// The descriptor keeps a counter: a wake sent before the worker reaches poll is not lost, and
// several in a row are cleared by one read.
void HTTPConnectionManager::Wake()
{
    if (wakeFd != -1) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeFd, &one, sizeof one);
    }
}

u32 HTTPConnectionManager::Run()
{
    return transportKind == 1 ? RunSocketLoop() : 0;
}

// Called with the mutex held. Collects the sockets to poll, with `fds` and `polled` matching index
// by index, and moves look-ups and connections on. False means there is nothing to wait for and
// the worker may go idle.
bool HTTPConnectionManager::WalkSlots(pollfd* fds, HTTPRequest** polled, u32& count, bool& buffered, bool& resolving)
{
    count = 0;
    resolving = false;
    buffered = false;
    // Keeps the worker from counting as idle while a request waits for the main thread, although
    // its socket may not be polled at all.
    bool held = false;
    for (u32 i = 0; i < slots.GetCount(); ++i) {
        HTTPRequest* request = slots[i];
        if (request == nullptr || request->IsDone() || request->complete != 0)
            continue;
        // When the addresses are known the request falls through and can begin to connect in the
        // same pass.
        if (request->stage == HTTPRequest::kStageResolve && !request->AdvanceLookup()) {
            resolving = true;
            continue;
        }
        if (request->stage == HTTPRequest::kStageConnect)
            request->BeginConnect();
        if (request->socket == -1 || request->IsDone())
            continue;
        if (!request->IsOpen()) {
            short waiting = request->ConnectEvents();
            if (waiting == 0)
                continue;
            fds[count] = {request->socket, waiting, 0};
            polled[count++] = request;
            continue;
        }
        // A held request is not read; the main thread wakes the loop once it has delivered.
        bool reading = !request->IsHeld();
        held |= !reading;
        short events = static_cast<short>((reading ? POLLIN : 0) | (request->sendPending != 0 ? POLLOUT : 0));
        // Held and with nothing to send: polling it would only report hang-ups, over and over.
        if (events == 0)
            continue;
        fds[count].fd = request->socket;
        fds[count].events = events;
        fds[count].revents = 0;
        polled[count] = request;
        // Bytes already taken from the socket do not make poll report it as readable, so the
        // caller must not sleep while there are some.
        buffered |= reading && request->HasBufferedBytes();
        ++count;
    }
    return count > 0 || held || resolving;
}

// Called with the mutex held, after the poll. Narrows both arrays to the requests that are still
// there and marks these as in service, which keeps Update from deleting or stepping them once the
// lock is released.
u32 HTTPConnectionManager::TakeServed(pollfd* fds, HTTPRequest** polled, u32 count)
{
    u32 taken = 0;
    for (u32 k = 0; k < count; ++k) {
        HTTPRequest* request = polled[k];
        // The main thread may have deleted or requeued the request while the lock was free:
        // compare pointers before touching it.
        bool live = false;
        for (HTTPRequest* slotted : slots)
            live |= slotted == request;
        // The socket is compared too: the same pointer may by now have another connection than the
        // one polled.
        if (!live || request->IsDone() || request->socket != fds[k].fd)
            continue;
        request->inService = 1;
        // Packing in place is possible because `taken` does not pass `k`, so no unread entry is
        // overwritten.
        fds[taken] = fds[k];
        polled[taken++] = request;
    }
    return taken;
}

void HTTPConnectionManager::ServeSlots(pollfd* fds, HTTPRequest** polled, u32 count, bool buffered)
{
    // Runs without the mutex. The stop request is looked at between requests, so StopWorker waits
    // for at most one request's work.
    for (u32 k = 0; k < count && !IsStopRequested(); ++k) {
        HTTPRequest* request = polled[k];
        short events = fds[k].revents;
        if (!request->IsOpen()) {
            request->AdvanceConnection(events);
            continue;
        }
        if ((events & POLLOUT) != 0 && request->sendPending != 0)
            request->Send();
        if (request->IsHeld())
            continue;
        // A hang-up or an error is also passed to Receive, which finds the end of the connection
        // by reading.
        if ((events & (POLLIN | POLLHUP | POLLERR)) != 0 || (buffered && request->HasBufferedBytes()))
            request->Receive();
    }
}

// From the steady clock, so setting the system time does not disturb the idle period.
i64 HTTPConnectionManager::NowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The main thread's frame step holds the mutex for microseconds at a time; the worker waits that
// out spinning instead of sleeping in the kernel and waiting to be woken and scheduled again.
void HTTPConnectionManager::LockFromWorker()
{
    for (u32 spin = 0; spin < kWorkerLockSpins; ++spin) {
        if (mutex.TryLock())
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    // After the limited spin it blocks, so that a longer hold by the main thread does not keep a
    // core busy.
    mutex.Lock();
}

// Each working pass collects sockets under the lock, polls without it, claims the requests under
// it, serves them without it and hands them back under it. No pointer in `polled` may be used
// after the poll before TakeServed has confirmed it.
u32 HTTPConnectionManager::RunSocketLoop()
{
    // The extra entry is for the wake descriptor, which follows the last request's socket.
    pollfd fds[kSlotCount + 1];
    HTTPRequest* polled[kSlotCount];
    while (!IsStopRequested()) {
        u32 count = 0;
        bool resolving = false;
        bool buffered = false;
        LockFromWorker();
        if (!WalkSlots(fds, polled, count, buffered, resolving)) {
            // Idle: the worker stays for a while, so that requests that follow each other do not
            // each start a thread; a launch meanwhile only wakes it.
            if (idleSince == 0) {
                // 0 means that the worker is not idle. The first empty pass notes the time, and a
                // pass that finds work sets it back.
                idleSince = NowMilliseconds();
            } else if (NowMilliseconds() - idleSince >= kIdleLinger) {
                // Decided under the lock: a launch after this point starts a new worker.
                workerActive = false;
                idleSince = 0;
                mutex.Unlock();
                return 0;
            }
            mutex.Unlock();
            pollfd wake{wakeFd, POLLIN, 0};
            if (poll(&wake, 1, kMaxPollDelay / 10) > 0) {
                // Without this read the counter would stay above 0 and the next polls would return
                // at once.
                uint64_t drained = 0;
                [[maybe_unused]] ssize_t n = ::read(wakeFd, &drained, sizeof drained);
            }
            continue;
        }
        idleSince = 0;
        mutex.Unlock();
        fds[count] = {wakeFd, POLLIN, 0};
        // Look-ups end on the resolver's threads, which do not wake this loop: it looks often.
        const i32 delay = resolving ? std::min(pollDelay, kLookupPollDelay) : pollDelay;
        // With buffered bytes waiting it only looks and does not sleep.
        int ready = poll(fds, count + 1, buffered ? 0 : delay);
        if (ready > 0 && (fds[count].revents & POLLIN) != 0) {
            uint64_t drained = 0;
            [[maybe_unused]] ssize_t n = ::read(wakeFd, &drained, sizeof drained);
        }
        // Also covers a poll that was interrupted or failed: the entries are not looked at in that
        // case.
        if (ready <= 0 && !buffered) {
            // Each quiet pass makes the wait a millisecond longer up to the limit, so three in a
            // row take it from 1 to 4. A socket event or a wake sets it back to 1.
            pollDelay = std::min(pollDelay + 1, kMaxPollDelay);
            continue;
        }
        pollDelay = 1;
        // The requests' socket and TLS work runs without the lock, which the main thread takes
        // every frame (and blocking, to cancel): a handshake step is the peer's to make costly.
        // The main thread leaves requests in service alone until they are handed back.
        LockFromWorker();
        count = TakeServed(fds, polled, count);
        mutex.Unlock();
        ServeSlots(fds, polled, count, buffered);
        LockFromWorker();
        // Handed back under the lock, where Update reads the flag. Until then the main thread may
        // mark these requests as finished but does not delete them, so the pointers are still
        // good.
        for (u32 k = 0; k < count; ++k)
            polled[k]->inService = 0;
        mutex.Unlock();
    }
    // Reached on a stop request; the idle exit above has already done the same under its own lock.
    mutex.Lock();
    workerActive = false;
    idleSince = 0;
    mutex.Unlock();
    return 0;
}

} // namespace Corvane::ClientCore
