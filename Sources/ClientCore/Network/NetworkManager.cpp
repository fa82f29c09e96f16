/*
 * Carries state between three parties once per frame: the scripts' server table in the kernel, the
 * network environment, and the HTTP and KWBIN connection managers. Update runs the connections
 * first, then applies at most one finished environment reply, then lets SynchroniseServerTable
 * copy lists and statuses out to the scripts and take their choice of server and session in.
 * Requests from scripts arrive through static kernel callbacks, which get the manager back as
 * their last argument. Code that empties the environment's server list empties the scripts' table
 * too before the next synchronisation, since the two lists refill each other. Warnings, the stop
 * flag and the local host name are guarded or atomic; the environment itself has no lock and
 * belongs to the main thread.
 */
#include "ClientCore/Network/NetworkManager.h"

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Messaging/EnvironmentReply.h"
#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/KWBIN/KWBINConnectionManager.h"
#include "ClientCore/Network/KWBIN/KWBINRequest.h"
#include "ClientCore/Network/NameResolver.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "EngineCore/HighLevel/XML/XMLFileParse.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include <vector>

namespace Corvane::ClientCore {

using EngineCore::Buffer;
using EngineCore::String;
using EngineCore::Crc32;
using EngineCore::Kernel;
using EngineCore::kInvalidIndex;
using EngineCore::Log;
using EngineCore::i32;
using EngineCore::u32;

namespace {
constexpr u32 kLogNetwork = 116;

// The two server lists are mirrored by count: servers a script named reach the environment
// (with a host and port built from the name), servers the network found reach the scripts.
void MirrorServers(NetworkEnvironment& e, Kernel::ServerTable& table)
{
    // Only the longer list feeds the shorter one, so a list cleared on one side alone is filled
    // again from the other at the next call.
    if (e.servers.GetCount() < table.servers.GetCount()) {
        for (u32 i = 0; i < table.servers.GetCount(); ++i) {
            u32 id = table.servers.GetKeyAt(i);
            if (e.servers.Find(id) != nullptr)
                continue;
            ServerInfos added;
            added.id = id;
            added.name = table.servers.GetValueAt(i).name;
            // The server's name is the game's: its line goes through the game's log budget.
            if (EngineCore::LogBudget::Game().Admit(
                    EngineCore::LogBudget::LongQuoteLength(added.name.GetBuffer()) + added.host.GetCharacterCount() + 32))
                Log::MessageF(0, "----- BuildHostName %.*s%s - %s", EngineCore::LogBudget::LongQuoteLength(added.name.GetBuffer()),
                              added.name.GetBuffer(), EngineCore::LogBudget::LongQuoteCut(added.name.GetBuffer()),
                              added.host.GetBuffer());
            // The host must be filled in before the measure below, because its length is part of
            // what is charged to the budget.
            NetworkManager::BuildHostName(added.name, added.host, added.port);
            // Counted as the environment's measure counts it: the scripts' share took the name
            // when the script gave it (bounded to a host and a port), this is its record here.
            e.held.Add(NetworkEnvironment::MeasureServerBytes(added));
            e.servers.Add(id, added);
            // Pending on both sides makes SelectServer, later in the same synchronisation, read
            // the scripts' choice as a request instead of overwriting the status.
            table.serverStatus = e.serverStatus = Kernel::ServerTable::kStatusPending;
        }
    } else if (e.servers.GetCount() > table.servers.GetCount()) {
        // In one merge: a reply may have named many thousands of servers at once.
        std::vector<u32> missing;
        // Ids are gathered first and added afterwards, so the scripts' table does not change while
        // it is being searched.
        for (u32 i = 0; i < e.servers.GetCount(); ++i) {
            if (table.servers.Find(e.servers.GetKeyAt(i)) == nullptr)
                missing.push_back(e.servers.GetKeyAt(i));
        }
        table.servers.AddEmptyBatch(missing.data(), static_cast<u32>(missing.size()));
        // Names are filled in after the batch, by a fresh look-up of each id; an id the batch did
        // not add is passed over.
        for (u32 id : missing) {
            if (Kernel::ServerInfos* added = table.servers.Find(id))
                added->name = e.servers.Find(id)->name;
        }
    }
}

// Exchanges two session tables' entries: only their storage changes hands, nothing is copied.
struct SessionTableStorage : EngineCore::IntegerHashTable<Kernel::SessionInfos> {
    // The members are named through the derived struct because they are not open to outside code;
    // the resulting pointers still have the base table's type, so they apply to any such table.
    // Both arrays must change hands together, as the key at an index belongs to the value at the
    // same index.
    static void Swap(EngineCore::IntegerHashTable<Kernel::SessionInfos>& a, EngineCore::IntegerHashTable<Kernel::SessionInfos>& b)
    {
        const auto keys = &SessionTableStorage::keys;
        const auto values = &SessionTableStorage::values;
        std::swap(a.*keys, b.*keys);
        std::swap(a.*values, b.*values);
    }
};

// The sessions of the connected server reach the scripts; the session a script chose stays.
// Runs every frame while the session is not connected, and a server's answer may list some
// 70,000 sessions: the two sorted lists are walked side by side, the scripts' table rebuilt in
// key order (each session added at its end) only when the keys differ, and a name copied only
// when it changed. Adding and removing in the middle of the sorted table moved every later
// session each time. When no session changed since the last copy to the same table (the
// environment's generation says so) and the keys still match, nothing is compared: a name
// compared each frame cost as much as the names, and the rebuilt table is moved, not copied.
void CopySessions(NetworkEnvironment& e, Kernel::ServerTable& table, NetworkManager::CopiedSessions& copied)
{
    // Both pointers lead into tables, so they hold only while no server is added or removed; the
    // code below changes nothing but the sessions inside these two records.
    ServerInfos* connected = e.servers.Find(e.targetServerId);
    Kernel::ServerInfos* seen = table.servers.Find(e.targetServerId);
    if (connected == nullptr || seen == nullptr)
        return;
    auto copyInto = [](Kernel::SessionInfos& to, const SessionInfos& from) {
        if (!(to.name == from.name))
            to.name = from.name;
        to.userCount = from.userCount;
    };
    // The session a script chose stays, in both lists, while the server no longer lists it.
    const u32 chosen = table.currentSessionId;
    // This comes before the count is taken, so the kept session takes part in the key comparison
    // and in any rebuild. Moving the generation on makes sure the copy below is not skipped in the
    // same call.
    if (chosen != 0 && connected->sessions.Find(chosen) == nullptr) {
        if (const Kernel::SessionInfos* kept = seen->sessions.Find(chosen)) {
            SessionInfos copy;
            copy.name = kept->name;
            copy.userCount = kept->userCount;
            // Counted as the environment's measure counts it; the script's name took its own
            // share when it was given.
            e.held.Add(NetworkEnvironment::kHeldPerSession + 2 * EngineCore::u64(copy.name.GetLength()));
            connected->sessions.Add(chosen, copy);
            ++e.sessionsGeneration;
        }
    }
    const u32 count = connected->sessions.GetCount();
    bool sameKeys = seen->sessions.GetCount() == count;
    for (u32 i = 0; sameKeys && i < count; ++i)
        sameKeys = seen->sessions.GetKeyAt(i) == connected->sessions.GetKeyAt(i);
    // All three must match: a new generation means other contents, another target means another
    // server's list, and another table address means the scripts' record was moved or made anew. A
    // false mismatch costs just one more comparison pass.
    const bool unchanged = copied.generation == e.sessionsGeneration && copied.server == e.targetServerId &&
                           copied.sessions == &seen->sessions;
    copied = {e.sessionsGeneration, e.targetServerId, &seen->sessions};
    if (sameKeys && unchanged)
        return;
    // With equal keys the two tables line up index by index, so values are refreshed in place and
    // nothing is searched or moved.
    if (sameKeys) {
        for (u32 i = 0; i < count; ++i)
            copyInto(seen->sessions.GetValueAt(i), connected->sessions.GetValueAt(i));
        return;
    }
    // Merges two lists sorted by key. With scripts' keys 2, 5, 9 and server keys 2, 7, 9: 2 is
    // carried over, j then skips 5 and stops at 9, so 7 is added empty, and 9 is carried over. The
    // result is 2, 7, 9, and 5 is gone because the server no longer lists it.
    EngineCore::IntegerHashTable<Kernel::SessionInfos> merged;
    u32 j = 0;
    for (u32 i = 0; i < count; ++i) {
        const u32 id = connected->sessions.GetKeyAt(i);
        while (j < seen->sessions.GetCount() && seen->sessions.GetKeyAt(j) < id)
            ++j;
        const bool known = j < seen->sessions.GetCount() && seen->sessions.GetKeyAt(j) == id;
        // A session that could not be added is left out. The skip also matters for the next line,
        // which takes the last entry as the one just added; that holds because ids arrive in
        // rising order and only after a successful add.
        if (!(known ? merged.Add(id, seen->sessions.GetValueAt(j)) : merged.AddEmpty(id)))
            continue;
        copyInto(merged.GetValueAt(merged.GetCount() - 1), connected->sessions.GetValueAt(i));
    }
    // The old entries end up in the local table and are released when it goes out of scope.
    SessionTableStorage::Swap(seen->sessions, merged);
}

// Letting a connection go is expressed as connecting to an empty host with port 0xFFFF;
// OnDisconnect makes the same call.
void Disconnect(KWBINConnectionManager* connections)
{
    if (connections != nullptr)
        connections->Connect(EngineCore::Origin::Player, String(), 0xFFFF);
}

// A server chosen by a script becomes the environment's target and is connected to.
void SelectServer(NetworkEnvironment& e, Kernel::ServerTable& table, KWBINConnectionManager* connections)
{
    // A pending status in the scripts' table is how a script asks for a server. In any other state
    // the table just receives the environment's status, so a changed id without the pending mark
    // starts nothing.
    if (table.serverStatus != Kernel::ServerTable::kStatusPending) {
        table.serverStatus = e.serverStatus;
        return;
    }
    // The choice is already the target, so only its progress is reported. Without this check a
    // pending choice would call Connect again on every frame.
    if (table.currentServerId == e.targetServerId) {
        table.serverStatus = e.serverStatus;
        return;
    }
    // The target is set before the record is looked up, and set back to 0 below when there is
    // none, so both sides end on the same id.
    e.targetServerId = table.currentServerId;
    ServerInfos* record = e.targetServerId != 0 ? e.servers.Find(e.targetServerId) : nullptr;
    if (record != nullptr) {
        e.serverStatus = table.serverStatus = Kernel::ServerTable::kStatusPending;
        if (connections != nullptr)
            // The server's record came from an environment reply, the server search or a
            // script: the game's.
            connections->Connect(EngineCore::Origin::Game, record->host, EngineCore::u16(record->port));
        return;
    }
    // No server, or one the environment has no record of: the choice is cleared.
    table.currentServerId = e.targetServerId = 0;
    // Leaving the pending state stops the refused choice from being tried again on the next frame.
    e.serverStatus = table.serverStatus = Kernel::ServerTable::kStatusNone;
    Disconnect(connections);
}

// Follows the same scheme as SelectServer and must run after it, because it relies on the server
// status that call may just have changed.
void SelectSession(NetworkEnvironment& e, Kernel::ServerTable& table, KWBINConnectionManager* connections)
{
    if (table.sessionStatus != Kernel::ServerTable::kStatusPending) {
        table.sessionStatus = e.sessionStatus;
        return;
    }
    if (table.currentSessionId == e.targetSessionId) {
        table.sessionStatus = e.sessionStatus;
        return;
    }
    // A session is joined or left only on a connected server; until then the choice waits.
    if (e.serverStatus != Kernel::ServerTable::kStatusConnected)
        return;
    // The target is taken over only past the check above. A session chosen too early therefore
    // stays different from the target and pending, and is tried again at each synchronisation
    // until the server is connected.
    e.targetSessionId = table.currentSessionId;
    KWBINRequest* main = connections != nullptr ? connections->GetMainRequest() : nullptr;
    if (e.targetSessionId != 0) {
        e.sessionStatus = table.sessionStatus = Kernel::ServerTable::kStatusPending;
        if (main != nullptr)
            main->SendSystemFrame(KWBINFrameHeader::kEnterSession, 0xFFFFFFFF, 0, false);
    } else {
        // Leaving a session puts the server back to pending while the session goes to none, so
        // another session choice waits until the server is reported connected again.
        e.serverStatus = table.serverStatus = Kernel::ServerTable::kStatusPending;
        e.sessionStatus = table.sessionStatus = Kernel::ServerTable::kStatusNone;
        if (main != nullptr)
            main->SendSystemFrame(KWBINFrameHeader::kLeaveSession, 0xFFFFFFFF, 0, false);
    }
}

} // namespace

// Only the environment exists from here on; the two connection managers are made in Init, which is
// why the other methods test them for null.
NetworkManager::NetworkManager() : environment(new NetworkEnvironment())
{
    const char* caFromEnvironment = std::getenv(kCAFileVariable);
    if (caFromEnvironment != nullptr)
        caFile = caFromEnvironment;
    // Its look-up starts now, so that it has answered by the time a peer is told the name.
    GetLocalHostName();
}

// The order matters. The stop flag goes up first, replies are dropped while the game manager can
// still be told, and the kernel loses its callbacks before the object they point to is gone. The
// connection managers hold a pointer to this object, so they are deleted while the environment
// still exists.
NetworkManager::~NetworkManager()
{
    stopping.store(true, std::memory_order_release);
    DropEnvironmentReplies();
    InstallKernelCallbacks(false);
    if (gameManager != nullptr)
        gameManager->SetNetworkManager(nullptr);
    delete httpConnectionManager;
    httpConnectionManager = nullptr;
    delete kwbinConnectionManager;
    kwbinConnectionManager = nullptr;
    delete environment;
    environment = nullptr;
}

// Can be called again: existing connection managers are kept, while the reply limits, the proxy
// setting and the callbacks are applied anew. The kernel is stored first because the stream magic
// and the callbacks below depend on it.
bool NetworkManager::Init(Kernel* kernelToUse, GameManager* manager)
{
    kernel = kernelToUse;
    gameManager = manager;
    if (httpConnectionManager == nullptr)
        httpConnectionManager = new HTTPConnectionManager(this);
    // Environment and authentication replies are collected whole before they are read.
    httpConnectionManager->SetReplyLimits(MessageParser_HTTP::GetNetworkEnvironmentCallback(),
                                          kEnvironmentReplyLimit, kEnvironmentReplySeconds);
    // Limits are filed per callback, so the second function that receives environment replies
    // needs its own entry with the same values.
    httpConnectionManager->SetReplyLimits(&GameManager::OnNetworkEnvironmentReply, kEnvironmentReplyLimit,
                                          kEnvironmentReplySeconds);
    if (kwbinConnectionManager == nullptr) {
        kwbinConnectionManager = new KWBINConnectionManager();
        kwbinConnectionManager->SetNetworkManager(this);
        // Without a kernel the client magic is used; only a kernel whose client type is 0 selects
        // the server one.
        bool clientMode = kernel == nullptr || kernel->GetClientType() != 0;
        kwbinConnectionManager->SetStreamMagic(clientMode ? KWBINFrameHeader::kMagicClient
                                                          : KWBINFrameHeader::kMagicServer);
    }
    QuerySystemSocksProxy();
    InstallKernelCallbacks(true);
    return true;
}

// Reads the proxy from an environment variable and leaves the current setting alone when it is
// unset. The split is at the last colon: "proxy:1081" gives host proxy and port 1081, "proxy" gets
// the default port, and ":1081" has no host, so an empty host with port -1 is set.
void NetworkManager::QuerySystemSocksProxy()
{
    const char* setting = std::getenv(kSocksProxyVariable);
    if (setting == nullptr)
        return;
    String host;
    i32 port = kDefaultSocksPort;
    String text(setting);
    u32 colon = text.FindLast(":");
    if (colon == kInvalidIndex) {
        host = text;
    } else {
        host.AppendBytes(colon, setting);
        port = std::atoi(setting + colon + 1);
    }
    if (host.IsEmpty()) {
        SetSocksProxy(String(), -1);
        return;
    }
    Log::MessageF(0, "Socks Proxy Host : %s ", host.GetBuffer());
    Log::MessageF(0, "Socks Proxy Port : %i ", port);
    SetSocksProxy(host, port);
}

// Function and user data are set or cleared as a pair. Clearing them is required before this
// object dies, since the kernel would otherwise call back with a dangling pointer.
void NetworkManager::InstallKernelCallbacks(bool install)
{
    if (kernel == nullptr)
        return;
    void* self = install ? this : nullptr;
    kernel->SetOpenURLCallback(install ? &NetworkManager::OnOpenURL : nullptr, self);
    kernel->SetNetworkCreateServerCallback(install ? &NetworkManager::OnCreateServer : nullptr, self);
    kernel->SetNetworkSearchForServersCallback(install ? &NetworkManager::OnSearchForServers : nullptr, self);
    kernel->SetNetworkAuthenticateCallback(install ? &NetworkManager::OnAuthenticate : nullptr, self);
    kernel->SetNetworkDisconnectCallback(install ? &NetworkManager::OnDisconnect : nullptr, self);
}

// The connections run first so that what they bring in can reach the scripts in the same frame.
// The warning is handled after the synchronisation, so the zeroed statuses reach the scripts'
// table at the next one.
void NetworkManager::Update()
{
    if (kwbinConnectionManager != nullptr)
        kwbinConnectionManager->Update();
    if (httpConnectionManager != nullptr)
        httpConnectionManager->Update();
    ApplyEnvironmentReply();
    if (kernel != nullptr && kernel->IsInitialized())
        SynchroniseServerTable();
    String warning = TakePendingWarning();
    if (!warning.IsEmpty()) {
        Log::Warning(kLogNetwork, warning.GetBuffer());
        environment->serverStatus = 0;
        environment->sessionStatus = 0;
    }
}

// Clears both sides of the server lists and resets the connections while the stop flag is up; the
// flag comes down again only when the manager is to keep running.
void NetworkManager::Reset(bool keepRunning)
{
    stopping.store(true, std::memory_order_release);
    DropEnvironmentReplies();
    if (environment != nullptr) {
        u32 authentication = environment->authenticationServerKey;
        environment->RemoveAllHosts();
        // Cookies live in the host records and in the HTTP manager, so both have to be emptied.
        if (httpConnectionManager != nullptr)
            httpConnectionManager->ForgetCookies();
        environment->servers.RemoveAll(true);
        environment->held.Give();
        ++environment->sessionsGeneration;
        environment->environmentServerKey = environment->dataServerKey = environment->networkStatus = 0;
        environment->targetServerId = environment->serverStatus = 0;
        environment->targetSessionId = environment->sessionStatus = 0;
        // Only the key survives. Its record went with the hosts, and the next
        // GetAuthenticationServer call makes a blank one under the same key if there is room.
        environment->authenticationServerKey = authentication;
        Kernel::ServerTable* table = kernel != nullptr ? kernel->GetServerTable() : nullptr;
        // The scripts' table has to be emptied before the synchronisation below, or MirrorServers
        // would find more servers there than in the environment and make their records again.
        if (table != nullptr) {
            table->servers.RemoveAll(true);
            table->namedShare.Give();
            table->networkStatus = table->currentServerId = table->serverStatus = 0;
            table->currentPingDelay = table->averagePingDelay = 0.0f;
            table->currentSessionId = table->sessionStatus = 0;
        }
        // Shows the cleared state to the scripts at once. The environment server's URL is still in
        // their table, so this call also takes the environment and data server keys from it
        // afresh.
        SynchroniseServerTable();
    }
    if (httpConnectionManager != nullptr)
        httpConnectionManager->Reset(keepRunning);
    if (kwbinConnectionManager != nullptr)
        kwbinConnectionManager->Reset();
    // The flag is lowered last, after both connection managers have been reset with it raised;
    // with keepRunning false it stays up.
    stopping.store(!keepRunning, std::memory_order_release);
}

// Starts parsing a received reply and queues it for ApplyEnvironmentReply. False means that the
// budget or the copy refused the bytes and nothing was queued. The game manager must be set, as
// its document supplies the parse information.
bool NetworkManager::QueueEnvironmentReply(const EngineCore::u8* data, u32 length, bool configuration)
{
    auto reply = std::make_shared<EnvironmentReply>();
    Buffer bytes;
    if (!reply->HoldReceivedBytes(length) || !bytes.AddData(length, data))
        return false;
    PendingEnvironmentReply pending;
    // The parse gets its reference to the reply before the pointer is moved into the queue entry;
    // in the other order it would be handed an empty one.
    pending.parse = EngineCore::XMLFileParse::Start(bytes, gameManager->GetDocument().GetParseInfo(), reply);
    pending.reply = std::move(reply);
    pending.configuration = configuration;
    environmentReplies.push_back(std::move(pending));
    return true;
}

// One reply per update: applying one is bounded by the records a reply can add.
void NetworkManager::ApplyEnvironmentReply()
{
    // Only the front of the queue is looked at, so replies are applied in order of arrival even
    // when a later one is parsed sooner.
    if (environmentReplies.empty() || !environmentReplies.front().parse->IsDone() || gameManager == nullptr)
        return;
    // Taking the entry out before it is applied keeps its parse and reply alive here, even if the
    // queue is cleared in the meantime.
    PendingEnvironmentReply pending = std::move(environmentReplies.front());
    environmentReplies.pop_front();
    // Room in the environment is asked for only when the reply was not refused while being read,
    // and always before any of it is applied.
    if (pending.reply->IsRefused() || !pending.reply->HoldInEnvironment(*environment)) {
        // What it read is let go with it: the request ends as a failed download does.
        if (environment->networkStatus == 1)
            environment->networkStatus = 0;
        if (pending.configuration)
            gameManager->MarkNetworkEnvironmentFailed();
        return;
    }
    // Variables are handed over only after a good parse, but the reply is applied either way, with
    // the outcome passed along.
    const bool parsed = gameManager->TakeParse(*pending.parse);
    if (parsed)
        gameManager->TakeReadVariables(pending.reply->TakeVariables());
    MessageParser_HTTP::ApplyNetworkEnvironment(*this, *pending.reply, parsed);
    // What stays is what the room taken before the apply held: never more.
    environment->held.Recount(environment->MeasureHeldBytes());
    // A configuration reply that leaves the game manager empty counts as a failure even when it
    // was read without error.
    if (pending.configuration && gameManager->IsEmpty())
        gameManager->MarkNetworkEnvironmentFailed();
}

// Abandons the queued replies. A configuration reply is also reported as failed, so that the game
// manager learns that it will not be applied.
void NetworkManager::DropEnvironmentReplies()
{
    for (PendingEnvironmentReply& pending : environmentReplies) {
        pending.parse->Stop();
        if (pending.configuration && gameManager != nullptr)
            gameManager->MarkNetworkEnvironmentFailed();
    }
    environmentReplies.clear();
}

// Mirroring comes first, because a server a script has just named needs its environment record
// before SelectServer looks it up; otherwise the choice would be cleared as unknown.
void NetworkManager::SynchroniseServerTable()
{
    Kernel::ServerTable* table = kernel != nullptr ? kernel->GetServerTable() : nullptr;
    if (table == nullptr)
        return;
    NetworkEnvironment& e = *environment;
    table->networkStatus = e.networkStatus;
    MirrorServers(e, *table);
    // The key of the URL stands in for its text: nothing below happens until the key changes.
    u32 key = Crc32::ComputeString(table->environmentServerURL.GetBuffer(), 0);
    if (key != e.environmentServerKey) {
        e.environmentServerKey = key;
        // The data server follows the environment server only while none is set, so one already
        // chosen is not replaced.
        if (e.dataServerKey == 0)
            e.dataServerKey = key;
        // The look-up makes a blank record when there is none, so its text differs from the URL
        // and is filled in, with no session. It answers null for key 0 or when the host table is
        // full.
        ServerInfos* record = e.GetEnvironmentServer();
        if (record != nullptr && !(record->host == table->environmentServerURL)) {
            e.SetHostTexts(*record, table->environmentServerURL, String());
        }
    }
    if (e.serverStatus == Kernel::ServerTable::kStatusConnected) {
        // The session list is refreshed only until a session is joined, while the ping delays keep
        // being copied as long as the server is connected.
        if (e.sessionStatus != Kernel::ServerTable::kStatusConnected)
            CopySessions(e, *table, copiedSessions);
        if (ServerInfos* record = e.targetServerId != 0 ? e.servers.Find(e.targetServerId) : nullptr) {
            table->currentPingDelay = record->currentPingDelay;
            table->averagePingDelay = record->averagePingDelay;
        }
    }
    // The server goes first: a newly chosen one turns the server status pending, which makes
    // SelectSession hold the session choice until the connection stands.
    SelectServer(e, *table, kwbinConnectionManager);
    SelectSession(e, *table, kwbinConnectionManager);
}

// Zero selects 60 seconds; other values are stored as given. Relaxed order is enough because no
// other data is published along with the number.
void NetworkManager::SetSocketTimeout(i32 seconds)
{
    socketTimeout.store(seconds == 0 ? 60 : seconds, std::memory_order_relaxed);
}

// This setter and the two after it have no effect until Init has made the HTTP manager; the value
// is not remembered for later.
void NetworkManager::SetMaxHTTPStreams(i32 count)
{
    if (httpConnectionManager != nullptr)
        httpConnectionManager->SetMaxStreams(count);
}

void NetworkManager::SetHTTPUseBrowser(bool on)
{
    if (httpConnectionManager != nullptr)
        httpConnectionManager->SetUseBrowser(on);
}

void NetworkManager::SetHTTPRedirectionEnabled(bool on)
{
    if (httpConnectionManager != nullptr)
        httpConnectionManager->SetRedirectionEnabled(on);
}

void NetworkManager::SetNetworkWakeUpCallback(WakeUpCallback function, void* userData)
{
    wakeUpCallback = function;
    wakeUpUserData = userData;
}

// With no callback installed the answer is true, as if it had agreed.
bool NetworkManager::CallNetworkWakeUpCallback(i32 reason)
{
    return wakeUpCallback == nullptr || wakeUpCallback(wakeUpUserData, reason);
}

void NetworkManager::SetSocksProxy(const String& host, i32 port)
{
    socksProxyHost = host;
    socksProxyPort = port;
}

// One warning is held at a time: a newer text replaces one that Update has not taken yet.
void NetworkManager::SetPendingWarning(const String& text)
{
    warningMutex.Lock();
    pendingWarning = text;
    warningMutex.Unlock();
}

// Copying and clearing happen under one lock, so a warning set at the same moment is either
// returned now or kept for the next call, and none is reported twice. Empty means there was none.
EngineCore::String NetworkManager::TakePendingWarning()
{
    warningMutex.Lock();
    String text = pendingWarning;
    pendingWarning.Empty();
    warningMutex.Unlock();
    return text;
}

// Splits a URL into host and port and returns true when no slash follows the host. "a.b:8443/x"
// gives host a.b, port 8443 and false; "a.b" gives port 80 and true.
bool NetworkManager::ParseURL(const String& url, String& host, i32& port, bool& isHttps)
{
    isHttps = url.FindFirst("https", 0, kInvalidIndex, false) == 0;
    u32 start = url.FindFirst("://");
    start = start == kInvalidIndex ? 0 : start + 3;
    u32 end = url.FindFirst("/", start);
    bool noPath = end == kInvalidIndex;
    if (noPath)
        end = url.GetCharacterCount();
    // The search ends at the first slash, so a colon inside the path is not taken for the start of
    // a port.
    u32 colon = url.FindFirst(":", start, end);
    host.Empty();
    if (colon != kInvalidIndex) {
        host.AppendBytes(colon - start, url.GetBuffer() + start);
        port = std::atoi(url.GetBuffer() + colon + 1);
    } else {
        host.AppendBytes(end - start, url.GetBuffer() + start);
        port = isHttps ? 443 : 80;
    }
    return noPath;
}

// Completes a relative URL from the base or, when that is empty, from the source page; with
// neither it comes back unchanged, as an absolute one does.
EngineCore::String NetworkManager::ResolveURL(const String& url, const String& base) const
{
    if (url.FindFirst("://") != kInvalidIndex)
        return url;
    const String* from = &base;
    if (base.IsEmpty()) {
        if (httpConnectionManager == nullptr || httpConnectionManager->GetSourcePage().IsEmpty())
            return url;
        from = &httpConnectionManager->GetSourcePage();
    }
    String result;
    if (url.GetCharacterCount() > 0 && url[0] == '/') {
        // Starting at index 10 steps over the slashes of the scheme. With base "some.server/dir/",
        // "/x" cuts at index 11 and gives "some.server/x", while "x" gives "some.server/dir/x".
        // The text is joined as it is, so a base for the second form has to end in a slash.
        u32 cut = from->GetCharacterCount() > 10 ? from->FindFirst("/", 10) : kInvalidIndex;
        result.AppendBytes(cut == kInvalidIndex ? from->GetCharacterCount() : cut, from->GetBuffer());
    } else {
        result = *from;
    }
    return result.Append(url);
}

// The first page wins: once a source page is set, later calls change nothing. The file name after
// the last slash is cut off but the slash is kept, which is the form ResolveURL needs to append
// to.
void NetworkManager::SetSourcePage(const String& url)
{
    if (httpConnectionManager == nullptr || !httpConnectionManager->GetSourcePage().IsEmpty() ||
        url.FindFirst("http://", 0, kInvalidIndex, false) == kInvalidIndex)
        return;
    u32 slash = url.FindLast("/");
    String page;
    page.AppendBytes(slash == kInvalidIndex ? url.GetCharacterCount() : slash + 1, url.GetBuffer());
    httpConnectionManager->SetSourcePage(page);
    sourcePage = page;
    if (EngineCore::LogBudget::Game().Admit(EngineCore::LogBudget::LongQuoteLength(page.GetBuffer()) + 32))
        Log::MessageF(0, "change Source Page to %.*s%s ", EngineCore::LogBudget::LongQuoteLength(page.GetBuffer()),
                      page.GetBuffer(), EngineCore::LogBudget::LongQuoteCut(page.GetBuffer()));
}

// Splits at the first colon: "box:5000" gives host box and port 5000, while "box" alone gets the
// default server port.
void NetworkManager::BuildHostName(const String& name, String& host, i32& port)
{
    u32 colon = name.FindFirst(":");
    if (colon == kInvalidIndex) {
        host = name;
        port = static_cast<i32>(kDefaultServerPort);
        return;
    }
    host.Empty();
    host.AppendBytes(colon, name.GetBuffer());
    port = std::atoi(name.GetBuffer() + colon + 1);
}

namespace {

// This machine's name as peers are told it: its private IPv4 address when its name gives one,
// else the name itself, and nothing when the name gives no address. The name's look-up runs once
// on the name resolver's threads, so that a name server that answers slowly or never does not
// stop the thread that asks; until it answers the name itself is told.
struct LocalHostName {
    // Guards the three fields below, which all callers in the process share.
    std::mutex lock;
    // The machine name the current answer belongs to; a different one starts a new look-up.
    std::string name;
    std::string told;
    // Set only while an answer is awaited.
    std::shared_ptr<NameLookup> lookup;
};

LocalHostName& TheLocalHostName()
{
    static LocalHostName state;
    return state;
}

bool IsPrivateIPv4(u32 networkOrder)
{
    const u32 value = ntohl(networkOrder);
    return (value >> 24) == 10 || (value >> 20) == 0xAC1 || (value >> 16) == 0xC0A8;
}

} // namespace

// Never waits for the look-up: each call returns the best answer known so far, which may change
// from the name to an address or to nothing. It is empty as well when the system gives no name.
EngineCore::String NetworkManager::GetLocalHostName()
{
    char name[256] = {};
    // One byte less than the buffer is offered, so the zero at its end survives even if a long
    // name is cut without a terminator.
    if (gethostname(name, sizeof name - 1) != 0)
        return String();
    LocalHostName& state = TheLocalHostName();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.name != name) {
        state.name = name;
        state.told = name;
        // Replacing the pointer also drops a look-up still running for the former name, so its
        // late answer cannot be mistaken for this one.
        state.lookup = NameResolver::Start(name);
    }
    if (state.lookup != nullptr && state.lookup->IsDone()) {
        u32 address = 0;
        char text[INET_ADDRSTRLEN];
        // A name that gives no address is told as none, as it always was.
        if (!state.lookup->Found(address))
            state.told.clear();
        else if (IsPrivateIPv4(address) && inet_ntop(AF_INET, &address, text, sizeof text) != nullptr)
            state.told = text;
        // With the look-up gone the answer stands until the machine's name changes; a failed one
        // is not tried again. A public address leaves the name itself as the answer.
        state.lookup.reset();
    }
    return String(state.told.c_str());
}

// True means that the URL was handed to the HTTP manager, not that it could be opened.
bool NetworkManager::OnOpenURL(const String& url, const String& target, void* manager)
{
    NetworkManager* self = static_cast<NetworkManager*>(manager);
    if (self == nullptr || self->httpConnectionManager == nullptr)
        return false;
    self->httpConnectionManager->OpenURL(url, target);
    return true;
}

void NetworkManager::OnCreateServer(u32 port, void* manager)
{
    NetworkManager* self = static_cast<NetworkManager*>(manager);
    if (self != nullptr && self->kwbinConnectionManager != nullptr)
        self->kwbinConnectionManager->CreateServer(EngineCore::u16(port));
}

void NetworkManager::OnSearchForServers(u32 port, void* manager)
{
    NetworkManager* self = static_cast<NetworkManager*>(manager);
    if (self == nullptr || self->kwbinConnectionManager == nullptr)
        return;
    NetworkEnvironment* e = self->environment;
    e->targetServerId = e->serverStatus = e->targetSessionId = e->sessionStatus = 0;
    e->servers.RemoveAll(true);
    // Recounted instead of given back whole, because the host records stay and still count against
    // the budget.
    e->held.Recount(e->MeasureHeldBytes());
    ++e->sessionsGeneration;
    Kernel::ServerTable* table = self->kernel != nullptr ? self->kernel->GetServerTable() : nullptr;
    if (table != nullptr) {
        // Emptied together with the environment's list, or the old servers would be mirrored back
        // from here at the next synchronisation.
        table->servers.RemoveAll(true);
        table->namedShare.Give();
        table->networkStatus = 1;
    }
    e->networkStatus = 1;
    self->kwbinConnectionManager->SearchServers(i32(port));
}

void NetworkManager::OnAuthenticate(const String& url, const String& login, const String& password, void* manager)
{
    NetworkManager* self = static_cast<NetworkManager*>(manager);
    if (self == nullptr || self->httpConnectionManager == nullptr)
        return;
    // Done first, so that a reply to an earlier request cannot fill the lists being cleared here.
    self->DropEnvironmentReplies();
    NetworkEnvironment* environment = self->environment;
    environment->targetServerId = environment->serverStatus = 0;
    environment->targetSessionId = environment->sessionStatus = 0;
    environment->servers.RemoveAll(true);
    environment->held.Recount(environment->MeasureHeldBytes());
    ++environment->sessionsGeneration;
    Kernel::ServerTable* table = self->kernel != nullptr ? self->kernel->GetServerTable() : nullptr;
    if (table != nullptr) {
        table->servers.RemoveAll(true);
        table->namedShare.Give();
    }
    String target = url;
    ServerInfos* record = environment->GetAuthenticationServer();
    // Without a URL the known authentication server is used again. When there is none either, the
    // method ends with the server lists already cleared and no request sent.
    if (target.IsEmpty() && record != nullptr)
        target = record->host;
    if (target.IsEmpty())
        return;
    if (record == nullptr) {
        environment->authenticationServerKey = Crc32::ComputeString(target.GetBuffer(), 0);
        record = environment->GetAuthenticationServer();
        record->host = target;
    }
    environment->networkStatus = 1;
    // The session kept in the server's host record is sent along as the request's cookie.
    String cookie = record->session;
    HTTPConnectionManager* http = self->httpConnectionManager;
    http->AddPostField("LOGIN", login, 0);
    http->AddPostField("PWD", password, 0);
    // The authentication server is named by the game's script.
    http->CreatePostRequest(EngineCore::Origin::Game, target, cookie,
                            MessageParser_HTTP::GetNetworkEnvironmentCallback(),
                            nullptr, self);
}

void NetworkManager::OnDisconnect(void* manager)
{
    NetworkManager* self = static_cast<NetworkManager*>(manager);
    if (self == nullptr || self->environment == nullptr)
        return;
    // A reply still in the queue would otherwise bring servers back after the disconnection.
    self->DropEnvironmentReplies();
    if (self->kwbinConnectionManager != nullptr) {
        self->kwbinConnectionManager->Connect(EngineCore::Origin::Player, String(), 0xFFFF);
        self->kwbinConnectionManager->SearchServers(0xFFFF);
    }
    NetworkEnvironment* environment = self->environment;
    environment->sessionStatus = environment->environmentServerKey = environment->dataServerKey = 0;
    environment->networkStatus = environment->targetServerId = environment->serverStatus = 0;
    environment->RemoveAllHosts();
    if (self->httpConnectionManager != nullptr)
        self->httpConnectionManager->ForgetCookies();
    environment->servers.RemoveAll(true);
    environment->held.Recount(environment->MeasureHeldBytes());
    ++environment->sessionsGeneration;
    Kernel::ServerTable* table = self->kernel != nullptr ? self->kernel->GetServerTable() : nullptr;
    if (table != nullptr) {
        table->servers.RemoveAll(true);
        table->namedShare.Give();
        table->currentServerId = 0;
        // Unlike Reset, this also forgets the URL; left in place, the synchronisation below would
        // make it the environment and data server again.
        table->environmentServerURL.Empty();
    }
    self->SynchroniseServerTable();
}

} // namespace Corvane::ClientCore
