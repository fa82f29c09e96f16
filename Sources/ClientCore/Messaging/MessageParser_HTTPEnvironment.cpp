// The network-environment document: game servers, the environment, authentication and data
// servers, and the local user's id.
#include "ClientCore/Messaging/MessageParser_HTTP.h"

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Messaging/EnvironmentReply.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/XML/XMLAttr.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

namespace Corvane::ClientCore {

using EngineCore::Buffer;
using EngineCore::String;
using EngineCore::Crc32;
using EngineCore::i32;
using EngineCore::kInvalidIndex;
using EngineCore::Log;
using EngineCore::LogBudget;
using EngineCore::u32;
using EngineCore::u8;
using EngineCore::XMLNode;

namespace {

constexpr u32 kLogEnvironment = 102;
constexpr u32 kLogConfiguration = 115;
constexpr u32 kOptionDistantEnvironmentSendMethod = 57;
constexpr u32 kMaxGameServers = EnvironmentReply::kMaxGameServers;

using Kind = EnvironmentReply::Kind;

XMLNode* ChildOf(const XMLNode* root, const char* shortName, const char* longName)
{
    XMLNode* child = root->FindChild(shortName);
    return child != nullptr ? child : root->FindChild(longName);
}

// Exchanges two server tables' entries without copying any: the storage of their key and value
// arrays changes hands, reached through member pointers of the table's own members.
struct ServerTableStorage : NetworkEnvironment::Table {
    static void Swap(NetworkEnvironment::Table& a, NetworkEnvironment::Table& b)
    {
        const auto keys = &ServerTableStorage::keys;
        const auto values = &ServerTableStorage::values;
        std::swap(a.*keys, b.*keys);
        std::swap(a.*values, b.*values);
    }
};

void WarnOfTooManyGameServers()
{
    Log::WarningF(kLogConfiguration, "Network configuration lists more than %u game servers; the rest are ignored.",
                  static_cast<unsigned>(kMaxGameServers));
}

// The records of a reply's game servers, added in one merge (one sorted insert per server
// moved every later record: quadratic in a long list, on the main thread). Past
// kMaxGameServers records the rest of the list is left out.
void AddGameServerRecords(NetworkEnvironment& environment, const std::vector<u32>& ids)
{
    const u32 room = environment.servers.GetCount() < kMaxGameServers
                         ? kMaxGameServers - environment.servers.GetCount()
                         : 0;
    u32 fresh = 0;
    std::size_t taken = 0;
    u32 index = 0;
    for (; taken < ids.size(); ++taken) {
        if (environment.servers.SearchIndex(ids[taken], index))
            continue;
        if (fresh == room)
            break;
        // A name listed twice is counted twice here: the cap errs on the side of fewer records.
        ++fresh;
    }
    if (taken < ids.size())
        WarnOfTooManyGameServers();
    if (!environment.servers.AddEmptyBatch(ids.data(), static_cast<u32>(taken)))
        Log::Warning(kLogConfiguration, "Out of memory for the network configuration's game servers.");
}

void WarnOfRefusedSessions(u32 refused)
{
    if (refused != 0)
        Log::WarningF(kLogConfiguration,
                      "Network configuration lists more than %u sessions of a game server; %u sessions ignored.",
                      static_cast<unsigned>(ServerInfos::kMaxSessions), static_cast<unsigned>(refused));
}

void SetHostRecord(NetworkEnvironment& environment, ServerInfos* record, const String& address, const String& session)
{
    if (record == nullptr) {
        // A line per reply that a server can send again and again: the game's log budget holds it.
        if (LogBudget::Game().Admit(96))
            Log::WarningF(kLogConfiguration, "%u hosts known: a server of the network configuration is not kept.",
                          static_cast<unsigned>(NetworkEnvironment::kMaxHosts));
        return;
    }
    environment.SetHostTexts(*record, address, session);
}

void ReadServerEntry(NetworkManager& manager, const EnvironmentReply::Server& entry)
{
    NetworkEnvironment& environment = *manager.GetEnvironment();
    const Kind kind = entry.kind;
    const String& address = entry.address;
    const String& session = entry.session;
    bool local = address.Compare(String("LOCAL"), false) == 0;
    if (kind == Kind::EnvironmentServer) {
        if (address.IsEmpty()) {
            Log::Warning(kLogConfiguration, "Malformed network configuration (Environnement Server address missing).");
            return;
        }
        EngineCore::Game* game = manager.GetGameManager()->GetGame();
        if (game != nullptr)
            game->SetOption(kOptionDistantEnvironmentSendMethod, entry.method.Compare(String("POST"), false) == 0 ? 1 : 0,
                            true);
        if (local) {
            environment.environmentServerKey = 0;
            return;
        }
        environment.environmentServerKey = Crc32::ComputeString(address.GetBuffer(), 0);
        if (environment.dataServerKey == 0)
            environment.dataServerKey = environment.environmentServerKey;
        SetHostRecord(environment, environment.GetEnvironmentServer(), address, session);
        EngineCore::Kernel* kernel = manager.GetKernel();
        if (kernel != nullptr && kernel->GetServerTable() != nullptr)
            kernel->GetServerTable()->environmentServerURL = address;
    } else if (kind == Kind::AuthenticationServer) {
        if (address.IsEmpty()) {
            Log::Warning(kLogConfiguration, "Malformed network configuration (Authenticate Server address missing).");
            return;
        }
        environment.authenticationServerKey = Crc32::ComputeString(address.GetBuffer(), 0);
        SetHostRecord(environment, environment.GetAuthenticationServer(), address, session);
    } else if (kind == Kind::DataServer) {
        if (address.IsEmpty()) {
            Log::Warning(kLogConfiguration, "Malformed network configuration (Data Server address missing).");
            return;
        }
        environment.dataServerKey = local ? 0 : Crc32::ComputeString(address.GetBuffer(), 0);
        if (!local)
            SetHostRecord(environment, environment.GetDataServer(), address, session);
    }
}

// What a reply's local user entries leave: each entry moves the network status as it comes,
// and the main user takes the id of the last well-formed one. The id is changed and logged
// once, and a missing id warned of once, however many entries a reply lists: a server listing
// 150,000 of them made as many id changes and log lines in one frame.
struct LocalUserEntries {
    bool hasID = false;
    u32 id = 0;
    bool idMissing = false;
};

void ReadLocalUser(NetworkManager& manager, const XMLNode* entry, LocalUserEntries& read)
{
    NetworkEnvironment& environment = *manager.GetEnvironment();
    const char* idu = entry->GetAttributeValue("idu");
    if (idu == nullptr || idu[0] == '\0')
        idu = entry->GetAttributeValue("userId");
    String id(idu != nullptr ? idu : "");
    if (id.Compare(String("INVALID"), false) == 0) {
        if (environment.networkStatus == 1)
            environment.networkStatus = 0;
        return;
    }
    if (id.IsEmpty()) {
        read.idMissing = true;
        return;
    }
    u32 value = static_cast<u32>(std::strtoul(id.GetBuffer(), nullptr, 10));
    if (value == 0xFFFFFFFFu) {
        if (environment.networkStatus == 1)
            environment.networkStatus = 0;
        return;
    }
    if (environment.networkStatus == 1 ||
        (environment.networkStatus == 0 && environment.servers.GetCount() + environment.hosts.GetCount() > 0))
        environment.networkStatus = 2;
    read.hasID = true;
    read.id = value;
}

void ApplyLocalUser(NetworkManager& manager, const LocalUserEntries& read)
{
    if (read.idMissing)
        Log::Warning(kLogConfiguration, "Malformed network configuration (User id missing).");
    EngineCore::Game* game = manager.GetGameManager()->GetGame();
    if (!read.hasID || game == nullptr)
        return;
    Log::MessageF(kLogEnvironment, "Local User : %i", static_cast<int>(read.id));
    game->ChangePlayerID(game->GetMainUserID(), read.id);
}

} // namespace

// One pass per attribute, copying the text once: linear in its length however many values it
// masks (removing and inserting in place moved the rest of the text for every value).
String MessageParser_HTTP::MaskSessions(const String& text)
{
    String masked = text;
    for (const char* attribute : {" s=\"", " session=\"", " ids=\"", " idu=\"", " userId=\""}) {
        const u32 length = static_cast<u32>(std::strlen(attribute));
        String out;
        u32 from = 0;
        for (u32 at; (at = masked.FindFirst(attribute, from)) != kInvalidIndex;) {
            const u32 start = at + length;
            const u32 end = masked.FindFirst("\"", start);
            if (end == kInvalidIndex)
                break;
            out.AppendBytes(start - from, masked.GetBuffer() + from);
            out.Append("***");
            from = end;
        }
        out.AppendBytes(masked.GetCharacterCount() - from, masked.GetBuffer() + from);
        masked = std::move(out);
    }
    return masked;
}

String MessageParser_HTTP::LogExcerpt(const String& text)
{
    String masked = MaskSessions(text);
    const u32 size = masked.GetCharacterCount();
    if (size <= kLoggedReplyBytes)
        return masked;
    u32 cut = kLoggedReplyBytes;
    while (cut > 0 && (static_cast<unsigned char>(masked.GetBuffer()[cut]) & 0xC0) == 0x80)
        --cut;
    String excerpt;
    excerpt.AppendBytes(cut, masked.GetBuffer());
    String rest;
    rest.Format(" [... %u more bytes not logged]", static_cast<unsigned>(size - cut));
    return excerpt.Append(rest);
}

i32 MessageParser_HTTP::OnNetworkEnvironment(const u8* data, i32 length, EngineCore::u64, bool complete, const String&, void*,
                                             void* userData)
{
    bool queued = false;
    return ReceiveNetworkEnvironment(data, length, complete, static_cast<NetworkManager*>(userData), false, queued);
}

i32 MessageParser_HTTP::ReceiveNetworkEnvironment(const u8* data, i32 length, bool complete, NetworkManager* manager,
                                                  bool configuration, bool& queued)
{
    queued = false;
    if (manager == nullptr || manager->GetGameManager() == nullptr || length == -2) {
        if (manager != nullptr && manager->GetEnvironment()->networkStatus == 1)
            manager->GetEnvironment()->networkStatus = 0;
        return -2;
    }
    if (!complete)
        return -16;
    // A whole reply without a body (a save answered 204) has nothing to apply.
    if (length == 0 || data == nullptr)
        return 0;
    if (!manager->QueueEnvironmentReply(data, static_cast<u32>(length), configuration)) {
        if (manager->GetEnvironment()->networkStatus == 1)
            manager->GetEnvironment()->networkStatus = 0;
        return -2;
    }
    queued = true;
    return 0;
}

void MessageParser_HTTP::ReadNetworkEnvironment(const u8* data, u32 length, NetworkManager& manager)
{
    EnvironmentReply reply;
    Buffer text;
    text.AddData(length, data);
    reply.BeforeParse(text);
    EngineCore::XMLDoc& document = manager.GetGameManager()->GetDocument();
    document.Clear();
    text.AddData(1, "");
    const bool parsed = document.Parse(reinterpret_cast<const char*>(text.GetData())) != nullptr;
    if (parsed)
        document.RecountSubtree();
    reply.AfterParse(document, parsed);
    NetworkEnvironment& environment = *manager.GetEnvironment();
    if (reply.IsRefused() || !reply.HoldInEnvironment(environment)) {
        document.Clear();
        return;
    }
    if (parsed)
        manager.GetGameManager()->TakeReadVariables(reply.TakeVariables());
    ApplyNetworkEnvironment(manager, reply, parsed);
    environment.held.Recount(environment.MeasureHeldBytes());
}

// The document holds the reply's tree (its server list taken out), or nothing when it did not
// parse; the reply holds the list's records.
void MessageParser_HTTP::ApplyNetworkEnvironment(NetworkManager& manager, EnvironmentReply& reply, bool parsed)
{
    Log::MessageF(kLogEnvironment, "Network Environment (%u bytes)", reply.GetTextLength());
    Log::Message(kLogEnvironment, reply.GetExcerpt().GetBuffer());
    EngineCore::XMLDoc& document = manager.GetGameManager()->GetDocument();
    if (!parsed) {
        document.Clear();
        Log::WarningF(kLogEnvironment, "incomplete XML : %s", "the document does not parse");
        document.ResetParseError();
        return;
    }
    XMLNode* root = document.GetRootElement();
    if (root == nullptr)
        return;
    NetworkEnvironment& environment = *manager.GetEnvironment();
    ++environment.sessionsGeneration;
    if (environment.servers.GetCount() == 0) {
        // Made off the main thread for this case; only the tables' storage changes hands here.
        ServerTableStorage::Swap(environment.servers, reply.GetRecordsForEmptyList());
        if (reply.IsPastTheCapForEmptyList())
            WarnOfTooManyGameServers();
        WarnOfRefusedSessions(reply.GetSessionsRefusedForEmptyList());
    } else {
        AddGameServerRecords(environment, reply.GetGameServerKeys());
        WarnOfRefusedSessions(EnvironmentReply::FillGameServerRecords(environment.servers, reply.GetGameServers(), true));
    }
    for (const EnvironmentReply::Server& server : reply.GetServers())
        ReadServerEntry(manager, server);
    if (reply.GetSessionsTooLong() != 0 && LogBudget::Game().Admit(128))
        Log::WarningF(kLogConfiguration,
                      "Network configuration gives %u servers a session longer than %u bytes; those sessions are ignored.",
                      static_cast<unsigned>(reply.GetSessionsTooLong()),
                      static_cast<unsigned>(HTTPConnectionManager::kMaxCookieBytes));
    if (XMLNode* users = ChildOf(root, "U", "Users")) {
        LocalUserEntries read;
        for (u32 i = 0; i < users->GetChildCount(); ++i) {
            XMLNode* entry = users->GetChildAt(i);
            if (entry->type == XMLNode::kElement && (entry->name == "L" || entry->name == "Local"))
                ReadLocalUser(manager, entry, read);
        }
        ApplyLocalUser(manager, read);
    }
    if (environment.networkStatus == 1)
        environment.networkStatus = 2;
}

} // namespace Corvane::ClientCore
