// The network-environment document: game servers, the environment, authentication and data
// servers, and the local user's id.
#include "ClientCore/Messaging/MessageParser_HTTP.h"

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/XML/XMLAttr.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace Corvane::ClientCore {

using EngineCore::Buffer;
using EngineCore::String;
using EngineCore::Crc32;
using EngineCore::i32;
using EngineCore::kInvalidIndex;
using EngineCore::Log;
using EngineCore::u32;
using EngineCore::u8;
using EngineCore::XMLNode;

namespace {

constexpr u32 kLogEnvironment = 102;
constexpr u32 kLogConfiguration = 115;
constexpr u32 kOptionDistantEnvironmentSendMethod = 57;
// Game server records an environment may hold: far above any real list, and a bound on what
// replies that each name new servers can make the player keep.
constexpr u32 kMaxGameServers = 65536;

enum class EntryClass { None, GameServer, EnvironmentServer, AuthenticationServer, DataServer };

bool IsOneOf(const String& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names) {
        if (name == candidate)
            return true;
    }
    return false;
}

EntryClass Classify(const String& tag)
{
    if (IsOneOf(tag, {"S", "SS", "K7ZServer"}))
        return EntryClass::GameServer;
    if (IsOneOf(tag, {"ES", "EnvServer", "I"}))
        return EntryClass::EnvironmentServer;
    if (IsOneOf(tag, {"AS", "AuthServer"}))
        return EntryClass::AuthenticationServer;
    if (IsOneOf(tag, {"DS", "DataServer"}))
        return EntryClass::DataServer;
    return EntryClass::None;
}

// The short attribute, else the long ones when the short is absent or empty.
String ReadAttribute(const XMLNode* node, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const char* value = node->GetAttributeValue(name);
        if (value != nullptr && value[0] != '\0')
            return String(value);
    }
    return String();
}

XMLNode* ChildOf(const XMLNode* root, const char* shortName, const char* longName)
{
    XMLNode* child = root->FindChild(shortName);
    return child != nullptr ? child : root->FindChild(longName);
}

void AddGameServer(NetworkEnvironment& environment, const XMLNode* entry)
{
    String name = ReadAttribute(entry, {"n", "name"});
    String address = ReadAttribute(entry, {"u", "url"});
    String session = ReadAttribute(entry, {"s", "session", "ids"});
    if (address.IsEmpty())
        return;
    u32 id = Crc32::ComputeString(name.GetBuffer(), 0);
    u32 sessionID = session.IsEmpty() ? 0 : Crc32::ComputeString(session.GetBuffer(), 0);
    // The record was added with the reply's other game servers; a server past the cap has none.
    u32 index = 0;
    if (!environment.servers.SearchIndex(id, index))
        return;
    ServerInfos& server = environment.servers.GetValueAt(index);
    NetworkManager::BuildHostName(address, server.host, server.port);
    server.name = name;
    server.session = session;
    server.id = id;
    if (sessionID != 0) {
        server.sessions.AddEmpty(sessionID);
        if (server.sessions.SearchIndex(sessionID, index))
            server.sessions.GetValueAt(index).name = session;
    }
}

// The records of a reply's game servers, added in one merge (one sorted insert per server
// moved every later record: quadratic in a long list, on the main thread). Past
// kMaxGameServers records the rest of the list is left out.
void AddGameServerRecords(NetworkEnvironment& environment, const XMLNode* servers)
{
    std::vector<u32> ids;
    for (u32 i = 0; i < servers->GetChildCount(); ++i) {
        const XMLNode* entry = servers->GetChildAt(i);
        if (entry->type != XMLNode::kElement || Classify(entry->name) != EntryClass::GameServer ||
            ReadAttribute(entry, {"u", "url"}).IsEmpty())
            continue;
        ids.push_back(Crc32::ComputeString(ReadAttribute(entry, {"n", "name"}).GetBuffer(), 0));
    }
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
        Log::WarningF(kLogConfiguration, "Network configuration lists more than %u game servers; the rest are ignored.",
                      static_cast<unsigned>(kMaxGameServers));
    if (!environment.servers.AddEmptyBatch(ids.data(), static_cast<u32>(taken)))
        Log::Warning(kLogConfiguration, "Out of memory for the network configuration's game servers.");
}

void SetHostRecord(ServerInfos* record, const String& address, const String& session)
{
    if (record == nullptr)
        return;
    record->host = address;
    record->session = session;
}

void ReadServerEntry(NetworkManager& manager, const XMLNode* entry)
{
    NetworkEnvironment& environment = *manager.GetEnvironment();
    EntryClass kind = Classify(entry->name);
    if (kind == EntryClass::GameServer) {
        AddGameServer(environment, entry);
        return;
    }
    if (kind == EntryClass::None)
        return;
    String address = ReadAttribute(entry, {"u", "url"});
    String session = ReadAttribute(entry, {"s", "session", "ids"});
    bool local = address.Compare(String("LOCAL"), false) == 0;
    if (kind == EntryClass::EnvironmentServer) {
        if (address.IsEmpty()) {
            Log::Warning(kLogConfiguration, "Malformed network configuration (Environnement Server address missing).");
            return;
        }
        String method = ReadAttribute(entry, {"m", "method"});
        EngineCore::Game* game = manager.GetGameManager()->GetGame();
        if (game != nullptr)
            game->SetOption(kOptionDistantEnvironmentSendMethod, method.Compare(String("POST"), false) == 0 ? 1 : 0,
                            true);
        if (local) {
            environment.environmentServerKey = 0;
            return;
        }
        environment.environmentServerKey = Crc32::ComputeString(address.GetBuffer(), 0);
        if (environment.dataServerKey == 0)
            environment.dataServerKey = environment.environmentServerKey;
        SetHostRecord(environment.GetEnvironmentServer(), address, session);
        EngineCore::Kernel* kernel = manager.GetKernel();
        if (kernel != nullptr && kernel->GetServerTable() != nullptr)
            kernel->GetServerTable()->environmentServerURL = address;
    } else if (kind == EntryClass::AuthenticationServer) {
        if (address.IsEmpty()) {
            Log::Warning(kLogConfiguration, "Malformed network configuration (Authenticate Server address missing).");
            return;
        }
        environment.authenticationServerKey = Crc32::ComputeString(address.GetBuffer(), 0);
        SetHostRecord(environment.GetAuthenticationServer(), address, session);
    } else {
        if (address.IsEmpty()) {
            Log::Warning(kLogConfiguration, "Malformed network configuration (Data Server address missing).");
            return;
        }
        environment.dataServerKey = local ? 0 : Crc32::ComputeString(address.GetBuffer(), 0);
        if (!local)
            SetHostRecord(environment.GetDataServer(), address, session);
    }
}

void ReadLocalUser(NetworkManager& manager, const XMLNode* entry)
{
    NetworkEnvironment& environment = *manager.GetEnvironment();
    String id = ReadAttribute(entry, {"idu", "userId"});
    if (id.Compare(String("INVALID"), false) == 0) {
        if (environment.networkStatus == 1)
            environment.networkStatus = 0;
        return;
    }
    if (id.IsEmpty()) {
        Log::Warning(kLogConfiguration, "Malformed network configuration (User id missing).");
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
    EngineCore::Game* game = manager.GetGameManager()->GetGame();
    if (game != nullptr) {
        Log::MessageF(kLogEnvironment, "Local User : %i", static_cast<int>(value));
        game->ChangePlayerID(game->GetMainUserID(), value);
    }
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
    NetworkManager* manager = static_cast<NetworkManager*>(userData);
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
    String text;
    text.AppendBytes(static_cast<u32>(length), reinterpret_cast<const char*>(data));
    text.DecodeURL();
    Log::MessageF(kLogEnvironment, "Network Environment (%u bytes)", text.GetCharacterCount());
    Log::Message(kLogEnvironment, LogExcerpt(text).GetBuffer());

    GameManager& gameManager = *manager->GetGameManager();
    EngineCore::XMLDoc& document = gameManager.GetDocument();
    document.Clear();
    if (document.Parse(text.GetBuffer()) == nullptr) {
        document.Clear();
        Log::WarningF(kLogEnvironment, "incomplete XML : %s", "the document does not parse");
        document.ResetParseError();
        return length;
    }
    XMLNode* root = document.GetRootElement();
    if (root == nullptr)
        return 0;
    if (XMLNode* servers = ChildOf(root, "N", "Network")) {
        AddGameServerRecords(*manager->GetEnvironment(), servers);
        for (u32 i = 0; i < servers->GetChildCount(); ++i) {
            XMLNode* entry = servers->GetChildAt(i);
            if (entry->type == XMLNode::kElement && !entry->name.IsEmpty())
                ReadServerEntry(*manager, entry);
        }
    }
    if (XMLNode* users = ChildOf(root, "U", "Users")) {
        for (u32 i = 0; i < users->GetChildCount(); ++i) {
            XMLNode* entry = users->GetChildAt(i);
            if (entry->type == XMLNode::kElement && (entry->name == "L" || entry->name == "Local"))
                ReadLocalUser(*manager, entry);
        }
    }
    if (manager->GetEnvironment()->networkStatus == 1)
        manager->GetEnvironment()->networkStatus = 2;
    return 0;
}

} // namespace Corvane::ClientCore
