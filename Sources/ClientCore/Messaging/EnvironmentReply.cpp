#include "ClientCore/Messaging/EnvironmentReply.h"

#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/LowLevel/Core/Crc32.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace Corvane::ClientCore {

using EngineCore::Buffer;
using EngineCore::Crc32;
using EngineCore::XMLDoc;
using EngineCore::XMLNode;

namespace {

bool IsOneOf(const EngineCore::String& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names) {
        if (name == candidate)
            return true;
    }
    return false;
}

// The short attribute, else the long ones when the short is absent or empty.
EngineCore::String ReadAttribute(const XMLNode& node, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const char* value = node.GetAttributeValue(name);
        if (value != nullptr && value[0] != '\0')
            return EngineCore::String(value);
    }
    return EngineCore::String();
}

// An entry of this kind with no address is malformed; "LOCAL" is an address.
bool HasAddress(const EnvironmentReply::Server& server)
{
    return !server.address.IsEmpty();
}

// What the budget counts for a text a record keeps: its bytes, as a script value's text counts.
EngineCore::u64 TextBytes(const EngineCore::String& text)
{
    return text.GetLength();
}

const char* const kWhat = "A network environment reply";
const char* const kWhatKept = "A network environment reply's records";
// The parser's error for a text the game budget could not hold.
constexpr EngineCore::u32 kParseOutOfMemory = 2;

} // namespace

EnvironmentReply::Kind EnvironmentReply::Classify(const String& tag)
{
    if (IsOneOf(tag, {"S", "SS", "K7ZServer"}))
        return Kind::GameServer;
    if (IsOneOf(tag, {"ES", "EnvServer", "I"}))
        return Kind::EnvironmentServer;
    if (IsOneOf(tag, {"AS", "AuthServer"}))
        return Kind::AuthenticationServer;
    if (IsOneOf(tag, {"DS", "DataServer"}))
        return Kind::DataServer;
    return Kind::None;
}

bool EnvironmentReply::HoldReceivedBytes(u32 length)
{
    return Hold(length);
}

bool EnvironmentReply::Hold(u64 bytes)
{
    if (refused)
        return false;
    if (held.Take(bytes, kWhat))
        return true;
    refused = true;
    LetGoOfRecords();
    return false;
}

// A list's growth is taken before it moves: the new block is held beside the old one while the
// entries move, then the old one goes.
template <typename T>
bool EnvironmentReply::HoldRoomFor(std::vector<T>& list)
{
    if (list.size() < list.capacity())
        return true;
    const std::size_t old = list.capacity();
    const std::size_t room = old < 16 ? 16 : old * 2;
    if (!Hold(room * sizeof(T)))
        return false;
    list.reserve(room);
    held.ShrinkTo(held.GetBytes() - old * sizeof(T));
    return true;
}

bool EnvironmentReply::HoldInEnvironment(NetworkEnvironment& environment)
{
    constexpr u64 kRecord = sizeof(u32) + sizeof(ServerInfos);
    constexpr u64 kSession = sizeof(u32) + sizeof(SessionInfos);
    // At most: every entry a new record with its texts, every named session a new one.
    u64 most = 0;
    for (const GameServer& listed : gameServers) {
        most += kRecord + TextBytes(listed.host) + TextBytes(listed.session) + 2 * TextBytes(listed.name);
        if (listed.sessionID != 0)
            most += 2 * (kSession + TextBytes(listed.session));
    }
    for (const Server& server : servers)
        most += kRecord + TextBytes(server.address) + TextBytes(server.session);
    // What the environment holds now, counted as it stands (scripts and servers change it too).
    environment.held.Recount(environment.MeasureHeldBytes());
    const u64 before = environment.held.GetBytes();
    environment.held.TakeFrom(held, held.GetBytes());
    if (environment.held.Resize(before + most, kWhatKept))
        return true;
    environment.held.ShrinkTo(before);
    refused = true;
    LetGoOfRecords();
    return false;
}

void EnvironmentReply::LetGoOfRecords()
{
    std::vector<GameServer>().swap(gameServers);
    std::vector<u32>().swap(gameServerKeys);
    std::vector<Server>().swap(servers);
    variables = GameManager::ReadVariables();
    recordsForEmptyList.RemoveAll(true);
    held.Give();
}

// The parser reads up to the first zero byte, as it read the decoded text before.
void EnvironmentReply::BeforeParse(Buffer& text)
{
    // The decoded copy is held beside the received bytes until it replaces them.
    const u64 received = held.GetBytes();
    if (!Hold(text.GetLength())) {
        text.SetDataSize(0);
        return;
    }
    String decoded;
    decoded.AppendBytes(text.GetLength(), reinterpret_cast<const char*>(text.GetData()));
    decoded.DecodeURL();
    textLength = decoded.GetCharacterCount();
    excerpt = MessageParser_HTTP::LogExcerpt(decoded);
    text.SetDataSize(0);
    text.AddData(decoded.GetCharacterCount(), decoded.GetBuffer());
    held.ShrinkTo(received);
}

void EnvironmentReply::AfterParse(XMLDoc& document, bool parsed)
{
    // The text is gone; the tree counts itself. A parse the budget refused is a refused reply.
    held.ShrinkTo(0);
    if (!parsed && document.GetParseInfo().errorCode == kParseOutOfMemory)
        refused = true;
    if (refused) {
        document.Clear();
        return;
    }
    XMLNode* root = parsed ? document.GetRootElement() : nullptr;
    if (root == nullptr)
        return;
    if (XMLNode* element = root->GetFirstChild("VE"); element != nullptr && element->GetChildCount() > 0) {
        ReadVariables(*element);
        if (refused) {
            document.Clear();
            return;
        }
    }
    XMLNode* list = root->FindChild("N");
    if (list == nullptr)
        list = root->FindChild("Network");
    if (list == nullptr)
        return;
    ReadServerList(*list);
    if (!refused)
        MakeRecordsForEmptyList();
    if (refused) {
        document.Clear();
        return;
    }
    // Read whole: its entries go here, not with the document on the main thread.
    root->RemoveChild(list);
}

// As the game manager read them: each element's name and value, those without a value left out,
// and the places of the distinct names in key order; the elements are then freed here.
void EnvironmentReply::ReadVariables(XMLNode& element)
{
    const u32 count = element.GetChildCount();
    if (!Hold(u64(count) * (sizeof(String) + sizeof(EngineCore::AIVariable) + 2 * sizeof(u32))))
        return;
    variables.element = &element;
    variables.childCount = count;
    variables.names.reserve(count);
    variables.values.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        String name;
        EngineCore::AIVariable value;
        GameManager::ReadEnvironmentVariable(*element.GetChildAt(i), name, value);
        if (value.GetType() == EngineCore::AIVariable::kTypeNil)
            continue;
        if (!Hold(TextBytes(name)))
            return;
        variables.names.push_back(std::move(name));
        variables.values.push_back(std::move(value));
    }
    variables.order = GameManager::OrderOfNames(variables.names);
    // From the last: each is taken from the end of the list.
    for (u32 i = count; i-- > 0;)
        element.RemoveChildAt(i);
}

// As the main thread adds them to an empty list: the first kMaxGameServers entries (a name
// listed twice counted twice) make the records, and every entry whose record was made fills
// it. Copies: the entries stay for a list that is not empty by then.
void EnvironmentReply::MakeRecordsForEmptyList()
{
    const u32 taken = static_cast<u32>(std::min<std::size_t>(gameServerKeys.size(), kMaxGameServers));
    pastTheCapForEmptyList = taken < gameServerKeys.size();
    if (!Hold(u64(taken) * (sizeof(u32) + sizeof(ServerInfos))))
        return;
    if (!recordsForEmptyList.AddEmptyBatch(gameServerKeys.data(), taken))
        return;
    // The texts the records copy and each named session's entry, before any is made.
    u64 texts = 0;
    u32 index = 0;
    for (const GameServer& listed : gameServers) {
        if (!recordsForEmptyList.SearchIndex(listed.id, index))
            continue;
        texts += TextBytes(listed.host) + TextBytes(listed.name) + TextBytes(listed.session);
        if (listed.sessionID != 0)
            texts += sizeof(u32) + sizeof(SessionInfos) + TextBytes(listed.session);
    }
    if (!Hold(texts))
        return;
    sessionsRefusedForEmptyList = FillGameServerRecords(recordsForEmptyList, gameServers, false);
}

// A session was added per entry, each a sorted insert moving every later one, and a server
// kept every session any reply named: replies listing one server with a hundred thousand new
// sessions each held the main thread longer each time.
u32 EnvironmentReply::FillGameServerRecords(NetworkEnvironment::Table& records, std::vector<GameServer>& listed,
                                            bool take)
{
    // (record, session, entry) of each entry naming a session, in the order of the record and
    // the session, entries of the same pair in the order listed.
    struct Named {
        u32 record;
        u32 session;
        u32 entry;
        u32 firstEntry;
    };
    std::vector<Named> named;
    u32 index = 0;
    for (u32 i = 0; i < listed.size(); ++i)
        if (listed[i].sessionID != 0 && records.SearchIndex(listed[i].id, index))
            named.push_back({index, listed[i].sessionID, i, i});
    std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
        return a.record != b.record ? a.record < b.record : a.session < b.session;
    });
    // The last entry of each pair names the session; the first places it for the cap.
    std::size_t kept = 0;
    for (std::size_t i = 0, first = 0; i < named.size(); ++i) {
        if (i > 0 && (named[i].record != named[i - 1].record || named[i].session != named[i - 1].session))
            first = i;
        if (i + 1 == named.size() || named[i + 1].record != named[i].record ||
            named[i + 1].session != named[i].session) {
            const u32 firstEntry = named[first].entry;
            named[kept] = named[i];
            named[kept++].firstEntry = firstEntry;
        }
    }
    named.resize(kept);
    u32 refused = 0;
    std::vector<Named> fresh;
    std::vector<u32> keys;
    for (std::size_t first = 0, end = 0; first < named.size(); first = end) {
        const u32 record = named[first].record;
        for (end = first; end < named.size() && named[end].record == record;)
            ++end;
        auto& sessions = records.GetValueAt(record).sessions;
        fresh.clear();
        for (std::size_t i = first; i < end; ++i)
            if (!sessions.SearchIndex(named[i].session, index))
                fresh.push_back(named[i]);
        const u32 room = sessions.GetCount() < ServerInfos::kMaxSessions
                             ? ServerInfos::kMaxSessions - sessions.GetCount()
                             : 0;
        if (fresh.size() > room) {
            // The sessions listed first are kept, as adding them one by one up to the cap did.
            std::sort(fresh.begin(), fresh.end(),
                      [](const Named& a, const Named& b) { return a.firstEntry < b.firstEntry; });
            refused += static_cast<u32>(fresh.size() - room);
            fresh.resize(room);
        }
        keys.clear();
        for (const Named& session : fresh)
            keys.push_back(session.session);
        if (!sessions.AddEmptyBatch(keys.data(), static_cast<u32>(keys.size())))
            refused += static_cast<u32>(keys.size());
        for (std::size_t i = first; i < end; ++i)
            if (sessions.SearchIndex(named[i].session, index))
                sessions.GetValueAt(index).name = listed[named[i].entry].session;
    }
    for (GameServer& entry : listed) {
        if (!records.SearchIndex(entry.id, index))
            continue;
        ServerInfos& server = records.GetValueAt(index);
        server.host = take ? std::move(entry.host) : entry.host;
        server.port = entry.port;
        server.name = take ? std::move(entry.name) : entry.name;
        server.id = entry.id;
        server.session = take ? std::move(entry.session) : entry.session;
    }
    return refused;
}

// Game servers are kept as listed (the same name twice updates one record twice). Of the other
// kinds only the last entry with an address lasts (each one replaced the keys the one before
// set), and one without an address stands for the warning its kind gives: a reply listing
// thousands made one host record, in one sorted insert, and one log line each.
void EnvironmentReply::ReadServerList(const XMLNode& list)
{
    constexpr u32 kKinds = 5;
    constexpr u32 kNone = 0xFFFFFFFFu;
    u32 lastWellFormed[kKinds] = {kNone, kNone, kNone, kNone, kNone};
    u32 firstMalformed[kKinds] = {kNone, kNone, kNone, kNone, kNone};
    std::vector<Server> listed;
    for (u32 i = 0; i < list.GetChildCount(); ++i) {
        const XMLNode& entry = *list.GetChildAt(i);
        if (entry.type != XMLNode::kElement || entry.name.IsEmpty())
            continue;
        const Kind kind = Classify(entry.name);
        if (kind == Kind::None)
            continue;
        if (kind == Kind::GameServer) {
            GameServer server;
            const String address = ReadAttribute(entry, {"u", "url"});
            if (address.IsEmpty())
                continue;
            server.name = ReadAttribute(entry, {"n", "name"});
            server.session = ReadAttribute(entry, {"s", "session", "ids"});
            server.id = Crc32::ComputeString(server.name.GetBuffer(), 0);
            server.sessionID = server.session.IsEmpty() ? 0 : Crc32::ComputeString(server.session.GetBuffer(), 0);
            NetworkManager::BuildHostName(address, server.host, server.port);
            if (!HoldRoomFor(gameServers) || !HoldRoomFor(gameServerKeys) ||
                !Hold(TextBytes(server.name) + TextBytes(server.host) + TextBytes(server.session)))
                return;
            gameServerKeys.push_back(server.id);
            gameServers.push_back(std::move(server));
            continue;
        }
        Server server;
        server.kind = kind;
        server.address = ReadAttribute(entry, {"u", "url"});
        server.session = ReadAttribute(entry, {"s", "session", "ids"});
        // Sent as the host's cookie text with every later request: no longer than one cookie.
        if (server.session.GetLength() > HTTPConnectionManager::kMaxCookieBytes) {
            server.session = String();
            ++sessionsTooLong;
        }
        if (kind == Kind::EnvironmentServer)
            server.method = ReadAttribute(entry, {"m", "method"});
        const u32 k = static_cast<u32>(kind);
        if ((HasAddress(server) || firstMalformed[k] == kNone) &&
            (!HoldRoomFor(listed) ||
             !Hold(TextBytes(server.address) + TextBytes(server.session) + TextBytes(server.method))))
            return;
        if (HasAddress(server)) {
            lastWellFormed[k] = static_cast<u32>(listed.size());
            listed.push_back(std::move(server));
        } else if (firstMalformed[k] == kNone) {
            firstMalformed[k] = static_cast<u32>(listed.size());
            listed.push_back(std::move(server));
        }
    }
    for (u32 i = 0; i < listed.size(); ++i) {
        const u32 k = static_cast<u32>(listed[i].kind);
        if (i == lastWellFormed[k] || i == firstMalformed[k])
            servers.push_back(std::move(listed[i]));
    }
}

} // namespace Corvane::ClientCore
