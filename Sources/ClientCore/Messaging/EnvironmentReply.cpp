#include "ClientCore/Messaging/EnvironmentReply.h"

#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/LowLevel/Core/Crc32.h"

#include <algorithm>
#include <initializer_list>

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

// The parser reads up to the first zero byte, as it read the decoded text before.
void EnvironmentReply::BeforeParse(Buffer& text)
{
    String decoded;
    decoded.AppendBytes(text.GetLength(), reinterpret_cast<const char*>(text.GetData()));
    decoded.DecodeURL();
    textLength = decoded.GetCharacterCount();
    excerpt = MessageParser_HTTP::LogExcerpt(decoded);
    text.SetDataSize(0);
    text.AddData(decoded.GetCharacterCount(), decoded.GetBuffer());
}

void EnvironmentReply::AfterParse(XMLDoc& document, bool parsed)
{
    XMLNode* root = parsed ? document.GetRootElement() : nullptr;
    if (root == nullptr)
        return;
    XMLNode* list = root->FindChild("N");
    if (list == nullptr)
        list = root->FindChild("Network");
    if (list == nullptr)
        return;
    ReadServerList(*list);
    MakeRecordsForEmptyList();
    // Read whole: its entries go here, not with the document on the main thread.
    root->RemoveChild(list);
}

// As the main thread adds them to an empty list: the first kMaxGameServers entries (a name
// listed twice counted twice) make the records, and every entry whose record was made fills
// it, in the order listed. Copies: the entries stay for a list that is not empty by then.
void EnvironmentReply::MakeRecordsForEmptyList()
{
    const u32 taken = static_cast<u32>(std::min<std::size_t>(gameServerKeys.size(), kMaxGameServers));
    pastTheCapForEmptyList = taken < gameServerKeys.size();
    if (!recordsForEmptyList.AddEmptyBatch(gameServerKeys.data(), taken))
        return;
    u32 index = 0;
    for (const GameServer& listed : gameServers) {
        if (!recordsForEmptyList.SearchIndex(listed.id, index))
            continue;
        ServerInfos& server = recordsForEmptyList.GetValueAt(index);
        server.host = listed.host;
        server.port = listed.port;
        server.name = listed.name;
        server.id = listed.id;
        if (listed.sessionID != 0) {
            server.sessions.AddEmpty(listed.sessionID);
            if (server.sessions.SearchIndex(listed.sessionID, index))
                server.sessions.GetValueAt(index).name = listed.session;
        }
        server.session = listed.session;
    }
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
            gameServerKeys.push_back(server.id);
            gameServers.push_back(std::move(server));
            continue;
        }
        Server server;
        server.kind = kind;
        server.address = ReadAttribute(entry, {"u", "url"});
        server.session = ReadAttribute(entry, {"s", "session", "ids"});
        if (kind == Kind::EnvironmentServer)
            server.method = ReadAttribute(entry, {"m", "method"});
        const u32 k = static_cast<u32>(kind);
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
