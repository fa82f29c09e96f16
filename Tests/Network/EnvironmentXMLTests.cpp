#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Messaging/MessageBuilder_HTTP.h"
#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/LowLevel/Core/CommandBuffer.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogLine.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <gtest/gtest.h>

#include "../WaitSupport.h"

#include <set>
#include <string>
#include <vector>

using namespace Corvane::ClientCore;
using Corvane::EngineCore::AIVariable;
using Corvane::EngineCore::Buffer;
using Corvane::EngineCore::GamePlayer;
using Corvane::EngineCore::String;

namespace {

std::string TextOf(const Buffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength());
}

} // namespace

TEST(EnvironmentXML, VariablesAreWrittenEscaped)
{
    GamePlayer* user = CORVANE_NEW(GamePlayer, Corvane::EngineCore::MemoryCategory::None);
    ASSERT_NE(user, nullptr);
    user->SetUserID(7);
    AIVariable number;
    number.SetNumberValue(2.5f);
    AIVariable text;
    text.SetStringValue("a<b & \"c\"");
    AIVariable flag;
    flag.SetBooleanValue(true);
    AIVariable items[2];
    items[0].SetNumberValue(1.0f);
    items[1].SetBooleanValue(false);
    AIVariable table;
    table.SetTableValue(items, 2);
    user->SetEnvironmentVariable("n", number);
    user->SetEnvironmentVariable("s", text);
    user->SetEnvironmentVariable("f", flag);
    user->SetEnvironmentVariable("t", table);

    Buffer out;
    ASSERT_TRUE(MessageBuilder_HTTP::WriteEnvironmentVariables(user, "Save<1>", "s", &out));
    EXPECT_EQ(TextOf(out), "<VE i=\"7\" n=\"Save&lt;1&gt;\"><V t=\"2\" n=\"s\" >a&lt;b &amp; &quot;c&quot;</V></VE>");
    out.SetDataSize(0);
    ASSERT_TRUE(MessageBuilder_HTTP::WriteEnvironment(user, "E", &out));
    std::string all = TextOf(out);
    EXPECT_NE(all.find("<V t=\"1\" n=\"n\" >2.500000</V>"), std::string::npos) << all;
    EXPECT_NE(all.find("<V t=\"3\" n=\"f\" >true</V>"), std::string::npos) << all;
    EXPECT_NE(all.find("<V t=\"4\" n=\"t\" ><V t=\"1\" >1.000000</V><V t=\"3\" >false</V></V>"), std::string::npos)
        << all;
    EXPECT_FALSE(MessageBuilder_HTTP::WriteEnvironment(nullptr, "E", &out));
    user->Release();
}

TEST(EnvironmentXML, SessionValuesAreMaskedForTheLog)
{
    String masked = MessageParser_HTTP::MaskSessions(
        "<E><N><ES u=\"http://env\" s=\"sid=123\"/><S n=\"A\" u=\"h:1\" session=\"lobby\"/></N><U><L idu=\"42\"/></U></E>");
    EXPECT_STREQ(masked.GetBuffer(), "<E><N><ES u=\"http://env\" s=\"***\"/><S n=\"A\" u=\"h:1\" session=\"***\"/></N>"
                                     "<U><L idu=\"***\"/></U></E>");
    // A reply full of session values (the most a reply may hold) is masked in one pass: in place,
    // each value moved the rest of the text, hours for this one.
    std::string many = "<E>";
    for (int i = 0; i < 200000; ++i)
        many += "<S s=\"v" + std::to_string(i) + "\"/>";
    many += "<L idu=\"9\"/></E>";
    masked = MessageParser_HTTP::MaskSessions(String(many.c_str()));
    const std::string result = masked.GetBuffer();
    std::size_t stars = 0;
    for (std::size_t at = 0; (at = result.find("=\"***\"/>", at)) != std::string::npos; ++at)
        ++stars;
    EXPECT_EQ(stars, 200001u);
    EXPECT_EQ(result.rfind("<E><S s=\"***\"/><S s=\"***\"/>", 0), 0u);
    EXPECT_EQ(result.find("\"v"), std::string::npos);
}

// What the log keeps of a reply is bounded, whatever the reply's size, and shows no part of a
// session value, even one the bound cuts.
TEST(EnvironmentXML, TheLogKeepsABoundedMaskedExcerptOfAReply)
{
    const unsigned limit = MessageParser_HTTP::kLoggedReplyBytes;
    const std::string secret(3 * limit, 'K');
    const std::string small = "<E><N><ES u=\"http://env\" s=\"abc\"/></N></E>";
    struct Case {
        const char* name;
        std::string reply;
        std::string expectedStart;
    } cases[] = {
        {"short reply, whole", small, "<E><N><ES u=\"http://env\" s=\"***\"/></N></E>"},
        // The value starts before the bound and ends past it.
        {"session across the bound", std::string(limit - 10, 'x') + " s=\"" + secret + "\"/>" + std::string(limit, 't'),
         std::string(limit - 10, 'x') + " s=\"***\"/>"},
        {"large reply", "<E>" + std::string(1000 * limit, 'y') + "</E>", "<E>yyy"},
        // Cut before a two-byte character whose second byte would be past the bound.
        {"character across the bound", std::string(limit - 1, 'z') + "\xc3\xa9" + std::string(limit, 'z'),
         std::string(limit - 1, 'z') + " [... "},
    };
    for (const Case& c : cases) {
        const std::string logged = MessageParser_HTTP::LogExcerpt(String(c.reply.c_str())).GetBuffer();
        EXPECT_EQ(logged.rfind(c.expectedStart, 0), 0u) << c.name << ": " << logged.substr(0, 200);
        EXPECT_LE(logged.size(), limit + 64u) << c.name;
        EXPECT_EQ(logged.find("KKK"), std::string::npos) << c.name;
        EXPECT_EQ(logged.find("abc"), std::string::npos) << c.name;
        if (c.reply.size() > limit) {
            EXPECT_NE(logged.find("more bytes not logged]"), std::string::npos) << c.name << ": " << logged;
        }
    }
}

namespace {
std::string openedURL;
std::string openedTarget;
void RecordOpen(const char* url, const char* target, void*)
{
    openedURL = url;
    openedTarget = target;
}
} // namespace

TEST(OpenURL, HostCallbackGetsSelfForAnEmptyTarget)
{
    NetworkManager manager;
    manager.Init(nullptr, nullptr);
    HTTPConnectionManager& http = *manager.GetHTTPConnectionManager();
    http.SetOpenURLCallback(&RecordOpen, nullptr);
    http.OpenURL("http://example.invalid/page", "");
    EXPECT_EQ(openedURL, "http://example.invalid/page");
    EXPECT_EQ(openedTarget, "_self");
    openedURL.clear();
    http.OpenURL("", "x");
    EXPECT_TRUE(openedURL.empty());
}

namespace {
// A whole environment reply through the download's callback: the callback only hands it over;
// the manager's updates apply it once the parse worker has read it. The callback's result.
int DeliverEnvironment(NetworkManager& manager, const std::string& document)
{
    const int result = MessageParser_HTTP::OnNetworkEnvironment(
        reinterpret_cast<const Corvane::EngineCore::u8*>(document.data()),
        static_cast<Corvane::EngineCore::i32>(document.size()), 0, true, String(), nullptr, &manager);
    EXPECT_TRUE(manager.HasEnvironmentReplies());
    EXPECT_TRUE(WaitSupport::Until([&] {
        manager.Update();
        return !manager.HasEnvironmentReplies();
    }));
    return result;
}
} // namespace

TEST(NetworkEnvironmentDocument, ServersHostsAndTheLocalUser)
{
    GameManager game;
    NetworkManager manager;
    manager.Init(nullptr, &game);
    NetworkEnvironment& environment = *manager.GetEnvironment();
    environment.networkStatus = 1;
    std::string document = "<R><N><S n=\"Arena\" u=\"10.0.0.5:7000\" s=\"lobby\"/><S n=\"NoAddress\"/>"
                           "<SS name=\"Plain\" url=\"host\"/><ES u=\"http://env.example.com/e\" s=\"sid=1; \"/>"
                           "<DS u=\"LOCAL\"/><AS/></N><U><L idu=\"42\"/></U></R>";
    EXPECT_EQ(DeliverEnvironment(manager, document), 0);
    EXPECT_EQ(environment.networkStatus, 2u);
    EXPECT_EQ(environment.servers.GetCount(), 2u);
    Corvane::EngineCore::u32 index = 0;
    ASSERT_TRUE(environment.servers.SearchIndex(Corvane::EngineCore::Crc32::ComputeString("Arena", 0), index));
    const ServerInfos& arena = environment.servers.GetValueAt(index);
    EXPECT_STREQ(arena.host.GetBuffer(), "10.0.0.5");
    EXPECT_EQ(arena.port, 7000);
    EXPECT_EQ(arena.sessions.GetCount(), 1u);
    ASSERT_TRUE(environment.servers.SearchIndex(Corvane::EngineCore::Crc32::ComputeString("Plain", 0), index));
    EXPECT_EQ(environment.servers.GetValueAt(index).port, 5354);
    EXPECT_EQ(environment.dataServerKey, 0u);
    ServerInfos* server = environment.GetEnvironmentServer();
    ASSERT_NE(server, nullptr);
    EXPECT_STREQ(server->session.GetBuffer(), "sid=1; ");
    // A later host of the same domain takes the session.
    EXPECT_STREQ(environment.AddHost("data.example.com", "")->session.GetBuffer(), "sid=1; ");
}

// Replies that each name new game servers fill the list up to its cap and no further; a server
// already known is still updated by a reply past the cap.
TEST(NetworkEnvironmentDocument, GameServerRecordsHaveACap)
{
    GameManager game;
    NetworkManager manager;
    manager.Init(nullptr, &game);
    NetworkEnvironment& environment = *manager.GetEnvironment();
    const auto reply = [&](int first, int count, const char* address) {
        std::string document = "<R><N>";
        for (int i = first; i < first + count; ++i)
            document += "<S n=\"s" + std::to_string(i) + "\" u=\"" + address + "\"/>";
        document += "</N></R>";
        return DeliverEnvironment(manager, document);
    };
    constexpr int kCap = 65536;
    // Names may share a key: the first reply adds one record per key.
    std::set<Corvane::EngineCore::u32> keys;
    for (int i = 0; i < 40000; ++i)
        keys.insert(Corvane::EngineCore::Crc32::ComputeString(("s" + std::to_string(i)).c_str(), 0));
    EXPECT_EQ(reply(0, 40000, "a:1"), 0);
    EXPECT_EQ(environment.servers.GetCount(), keys.size());
    EXPECT_EQ(reply(30000, 40000, "b:2"), 0);
    EXPECT_EQ(environment.servers.GetCount(), static_cast<Corvane::EngineCore::u32>(kCap));
    EXPECT_EQ(reply(0, 1, "c:3"), 0);
    EXPECT_EQ(environment.servers.GetCount(), static_cast<Corvane::EngineCore::u32>(kCap));
    Corvane::EngineCore::u32 index = 0;
    for (const auto& [name, port] : {std::pair<const char*, int>{"s0", 3}, {"s35000", 2}, {"s40000", 2}}) {
        ASSERT_TRUE(environment.servers.SearchIndex(Corvane::EngineCore::Crc32::ComputeString(name, 0), index)) << name;
        EXPECT_EQ(environment.servers.GetValueAt(index).port, port) << name;
    }
    EXPECT_FALSE(environment.servers.SearchIndex(Corvane::EngineCore::Crc32::ComputeString("s69999", 0), index));
}

// A reply's sessions of one server are merged into its table whether the environment held no
// server (the table made off the main thread) or held some: of a session listed twice the last
// name stays, the server keeps its last entry's address and session, and past the cap of
// sessions a server holds the first listed are kept, over any number of replies.
TEST(NetworkEnvironmentDocument, AServersSessionsAreMergedUpToACap)
{
    using Corvane::EngineCore::Crc32;
    using Corvane::EngineCore::u32;
    std::string many = "<R><N>";
    for (int i = 0; i < 66000; ++i)
        many += "<S n=\"Arena\" u=\"a:5\" s=\"k" + std::to_string(i) + "\"/>";
    many += "</N></R>";
    for (const bool holdsAServer : {false, true}) {
        SCOPED_TRACE(holdsAServer ? "environment holding a server" : "empty environment");
        GameManager game;
        NetworkManager manager;
        manager.Init(nullptr, &game);
        NetworkEnvironment& environment = *manager.GetEnvironment();
        if (holdsAServer)
            DeliverEnvironment(manager, "<R><N><S n=\"Other\" u=\"o:1\"/></N></R>");
        DeliverEnvironment(manager, "<R><N><S n=\"Arena\" u=\"a:1\" s=\"x\"/><S n=\"Arena\" u=\"a:2\" s=\"y\"/>"
                                    "<S n=\"Arena\" u=\"a:3\" s=\"x\"/><S n=\"Arena\" u=\"a:4\" ids=\"y\"/></N></R>");
        u32 index = 0;
        ASSERT_TRUE(environment.servers.SearchIndex(Crc32::ComputeString("Arena", 0), index));
        const ServerInfos& arena = environment.servers.GetValueAt(index);
        EXPECT_EQ(arena.port, 4);
        EXPECT_STREQ(arena.session.GetBuffer(), "y");
        ASSERT_EQ(arena.sessions.GetCount(), 2u);
        ASSERT_TRUE(arena.sessions.SearchIndex(Crc32::ComputeString("y", 0), index));
        EXPECT_STREQ(arena.sessions.GetValueAt(index).name.GetBuffer(), "y");
        // Many new sessions: the first listed fill the table up to the cap; a later reply adds
        // none and still names the ones it holds.
        DeliverEnvironment(manager, many);
        DeliverEnvironment(manager, "<R><N><S n=\"Arena\" u=\"a:6\" s=\"fresh\"/><S n=\"Arena\" u=\"a:6\" s=\"x\"/></N></R>");
        ASSERT_TRUE(environment.servers.SearchIndex(Crc32::ComputeString("Arena", 0), index));
        const ServerInfos& capped = environment.servers.GetValueAt(index);
        EXPECT_EQ(capped.sessions.GetCount(), ServerInfos::kMaxSessions);
        EXPECT_EQ(capped.port, 6);
        for (const auto& [name, held] : {std::pair<const char*, bool>{"x", true}, {"k0", true}, {"k65000", true},
                                         {"k65999", false}, {"fresh", false}})
            EXPECT_EQ(capped.sessions.SearchIndex(Crc32::ComputeString(name, 0), index), held) << name;
    }
    // The table made off the main thread for an empty environment has the same cap.
    GameManager game;
    NetworkManager manager;
    manager.Init(nullptr, &game);
    DeliverEnvironment(manager, many);
    u32 index = 0;
    NetworkEnvironment& environment = *manager.GetEnvironment();
    ASSERT_TRUE(environment.servers.SearchIndex(Crc32::ComputeString("Arena", 0), index));
    const auto& sessions = environment.servers.GetValueAt(index).sessions;
    EXPECT_EQ(sessions.GetCount(), ServerInfos::kMaxSessions);
    EXPECT_TRUE(sessions.SearchIndex(Crc32::ComputeString("k65535", 0), index));
    EXPECT_FALSE(sessions.SearchIndex(Crc32::ComputeString("k65999", 0), index));
}

// A reply handed over but not yet applied when the game disconnects is dropped, as a failed
// one: the servers it names would have been cleared by the disconnection.
TEST(NetworkEnvironmentDocument, AReplyNotYetAppliedIsDroppedByADisconnection)
{
    GameManager game;
    NetworkManager manager;
    manager.Init(nullptr, &game);
    const std::string document = "<R><N><S n=\"Arena\" u=\"10.0.0.5:7000\"/></N></R>";
    EXPECT_EQ(MessageParser_HTTP::OnNetworkEnvironment(reinterpret_cast<const Corvane::EngineCore::u8*>(document.data()),
                                                       static_cast<Corvane::EngineCore::i32>(document.size()), 0, true,
                                                       String(), nullptr, &manager),
              0);
    ASSERT_TRUE(manager.HasEnvironmentReplies());
    NetworkManager::OnDisconnect(&manager);
    EXPECT_FALSE(manager.HasEnvironmentReplies());
    manager.Update();
    EXPECT_EQ(manager.GetEnvironment()->servers.GetCount(), 0u);
    EXPECT_TRUE(game.IsEmpty());
}

// A reply waiting to be read or applied holds its bytes, then its records, against the game
// budget, and gives them back once applied. A reply the budget refuses, whether its bytes, its
// tree or its records, fails as a failed download does (the network status back to 0, nothing
// applied) with the budget's one line, and leaves nothing held.
TEST(NetworkEnvironmentDocument, RepliesWaitingToBeAppliedAreChargedToTheGameBudget)
{
    using Corvane::EngineCore::GameBudget;
    using Corvane::EngineCore::Log;
    using Corvane::EngineCore::u64;
    constexpr int kServers = 5000;
    std::string document = "<R><N>";
    for (int i = 0; i < kServers; ++i)
        document += "<S n=\"s" + std::to_string(i) + "\" u=\"h\"/>";
    document += "</N></R>";
    const u64 text = document.size();
    GameBudget::Reset();
    const u64 base = GameBudget::GetUsed();
    u64 tree = 0;
    {
        Corvane::EngineCore::XMLDoc parsed;
        ASSERT_NE(parsed.Parse(document.c_str()), nullptr);
        parsed.RecountSubtree();
        tree = GameBudget::GetUsed() - base;
    }
    static std::vector<std::string> warnings;
    warnings.clear();
    Log::SetWarningCallback([](Corvane::EngineCore::u32, const char* line) { warnings.emplace_back(line); });

    // Unlimited: the bytes are held from the copy, and all is given back once applied.
    {
        GameManager game;
        NetworkManager manager;
        manager.Init(nullptr, &game);
        manager.GetEnvironment()->networkStatus = 1;
        ASSERT_EQ(MessageParser_HTTP::OnNetworkEnvironment(reinterpret_cast<const Corvane::EngineCore::u8*>(document.data()),
                                                           static_cast<Corvane::EngineCore::i32>(text), 0, true, String(),
                                                           nullptr, &manager),
                  0);
        EXPECT_GE(GameBudget::GetUsed() - base, text) << "the copied bytes are not charged";
        ASSERT_TRUE(WaitSupport::Until([&] {
            manager.Update();
            return !manager.HasEnvironmentReplies();
        }));
        EXPECT_EQ(manager.GetEnvironment()->servers.GetCount(), static_cast<Corvane::EngineCore::u32>(kServers));
        EXPECT_EQ(manager.GetEnvironment()->networkStatus, 2u);
        // What stays is the environment's records, charged to it alone; its going gives them back.
        const u64 kept = manager.GetEnvironment()->MeasureHeldBytes();
        EXPECT_GE(kept, kServers * u64(sizeof(ServerInfos)));
        EXPECT_EQ(manager.GetEnvironment()->held.GetBytes(), kept);
        EXPECT_GE(GameBudget::GetUsed() - base, kept);
        EXPECT_LT(GameBudget::GetUsed() - base, kept + 1024u) << "the applied reply still holds its records";
    }
    EXPECT_EQ(GameBudget::GetUsed(), base);
    // Less than the records the list makes: each server's record in the table alone.
    const u64 records = kServers * u64(sizeof(ServerInfos));

    struct Case {
        const char* name;
        u64 room;
        bool queued;
    };
    const Case cases[] = {
        {"the bytes", text / 2, false},
        {"the tree", text + tree / 2, true},
        {"the records", text + tree + (64u << 10) + records / 2, true},
    };
    for (const Case& c : cases) {
        GameManager game;
        NetworkManager manager;
        manager.Init(nullptr, &game);
        manager.GetEnvironment()->networkStatus = 1;
        warnings.clear();
        GameBudget::Reset();
        GameBudget::SetLimit(base + c.room);
        const u64 refusals = GameBudget::GetRefusalCount();
        const int result = MessageParser_HTTP::OnNetworkEnvironment(
            reinterpret_cast<const Corvane::EngineCore::u8*>(document.data()), static_cast<Corvane::EngineCore::i32>(text), 0,
            true, String(), nullptr, &manager);
        EXPECT_EQ(result, c.queued ? 0 : -2) << c.name;
        EXPECT_EQ(manager.HasEnvironmentReplies(), c.queued) << c.name;
        ASSERT_TRUE(WaitSupport::Until([&] {
            manager.Update();
            return !manager.HasEnvironmentReplies();
        })) << c.name;
        EXPECT_EQ(manager.GetEnvironment()->networkStatus, 0u) << c.name;
        EXPECT_EQ(manager.GetEnvironment()->servers.GetCount(), 0u) << c.name;
        EXPECT_TRUE(game.IsEmpty()) << c.name;
        EXPECT_GT(GameBudget::GetRefusalCount(), refusals) << c.name;
        ASSERT_EQ(warnings.size(), 1u) << c.name;
        EXPECT_NE(warnings[0].find("refused: the game's memory budget"), std::string::npos) << c.name << ": " << warnings[0];
        EXPECT_EQ(GameBudget::GetUsed(), base) << c.name << ": the refused reply still holds part of the budget";
    }
    Log::SetWarningCallback(nullptr);
    GameBudget::Reset();
}

// What applied replies leave in the environment stays charged to the game budget: replies that
// each name a new long session (or a new server with a long name) are kept until the budget is
// used up, the next refused as a whole with the budget's line, while a reply repeating what the
// environment holds keeps it flat. A session text sent as a cookie is kept only as long as a
// cookie may be, and host records stop at their cap.
TEST(NetworkEnvironmentDocument, WhatRepliesLeaveIsChargedAndBounded)
{
    using Corvane::EngineCore::GameBudget;
    using Corvane::EngineCore::Log;
    using Corvane::EngineCore::u64;
    static std::vector<std::string> warnings;
    Log::SetWarningCallback([](Corvane::EngineCore::u32, const char* line) { warnings.emplace_back(line); });
    const std::string longText(200000, 'x');
    struct Case {
        const char* name;
        std::string (*entry)(int, const std::string&);
    };
    const Case cases[] = {
        {"a new session each reply",
         [](int i, const std::string& text) { return "<S n=\"g\" u=\"a:1\" s=\"" + text + std::to_string(i) + "\"/>"; }},
        {"a new server name each reply",
         [](int i, const std::string& text) { return "<S n=\"" + text + std::to_string(i) + "\" u=\"a:1\"/>"; }},
    };
    for (const Case& c : cases) {
        GameBudget::Reset();
        const u64 base = GameBudget::GetUsed();
        GameBudget::SetLimit(base + (8u << 20));
        warnings.clear();
        {
            GameManager game;
            NetworkManager manager;
            manager.Init(nullptr, &game);
            NetworkEnvironment& environment = *manager.GetEnvironment();
            const auto records = [&] {
                Corvane::EngineCore::u32 count = environment.servers.GetCount();
                for (Corvane::EngineCore::u32 i = 0; i < environment.servers.GetCount(); ++i)
                    count += environment.servers.GetValueAt(i).sessions.GetCount();
                return count;
            };
            // The same reply again and again holds what one holds.
            for (int i = 0; i < 30; ++i)
                DeliverEnvironment(manager, "<R><N>" + c.entry(0, longText) + "</N></R>");
            EXPECT_LT(environment.held.GetBytes(), 2u << 20) << c.name;
            EXPECT_TRUE(warnings.empty()) << c.name;
            Corvane::EngineCore::u32 before = 0;
            int refused = 0;
            for (int i = 1; i < 60 && refused == 0; ++i) {
                before = records();
                environment.networkStatus = 1;
                DeliverEnvironment(manager, "<R><N>" + c.entry(i, longText) + "</N></R>");
                if (environment.networkStatus == 0)
                    refused = i;
            }
            ASSERT_GT(refused, 1) << c.name << ": no reply was refused";
            EXPECT_EQ(records(), before) << c.name << ": the refused reply left records";
            EXPECT_EQ(environment.held.GetBytes(), environment.MeasureHeldBytes()) << c.name;
            EXPECT_LE(GameBudget::GetUsed() - base, 8u << 20) << c.name;
            ASSERT_EQ(warnings.size(), 1u) << c.name;
            EXPECT_NE(warnings[0].find("refused: the game's memory budget"), std::string::npos)
                << c.name << ": " << warnings[0];
        }
        EXPECT_EQ(GameBudget::GetUsed(), base) << c.name;
    }
    GameBudget::Reset();

    GameManager game;
    NetworkManager manager;
    manager.Init(nullptr, &game);
    NetworkEnvironment& environment = *manager.GetEnvironment();
    warnings.clear();
    DeliverEnvironment(manager, "<R><N><ES u=\"http://env.example.com/e\" s=\"" + longText + "\"/>"
                                "<AS u=\"http://auth.example.com/a\" s=\"sid=2\"/></N></R>");
    ASSERT_NE(environment.GetEnvironmentServer(), nullptr);
    EXPECT_TRUE(environment.GetEnvironmentServer()->session.IsEmpty());
    EXPECT_STREQ(environment.GetAuthenticationServer()->session.GetBuffer(), "sid=2");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("longer than 4096 bytes"), std::string::npos) << warnings[0];
    // Host records stop at their cap: a data server past it has no record.
    for (Corvane::EngineCore::u32 i = environment.GetHostCount(); i < NetworkEnvironment::kMaxHosts; ++i)
        environment.AddHost(String(("h" + std::to_string(i)).c_str()), String("c=1"));
    warnings.clear();
    DeliverEnvironment(manager, "<R><N><DS u=\"http://data.example.com/d\" s=\"c=2\"/></N></R>");
    EXPECT_EQ(environment.GetHostCount(), NetworkEnvironment::kMaxHosts);
    EXPECT_EQ(environment.GetDataServer(), nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("hosts known"), std::string::npos) << warnings[0];

    // Both lines come once per reply, which a server can send again and again: with the game's
    // log budget spent, neither is written.
    using Corvane::EngineCore::LogBudget;
    LogBudget::Game().ResetForTesting();
    ASSERT_TRUE(LogBudget::Game().Admit(LogBudget::kGameBytesPerWindow - Corvane::EngineCore::kLogLineOverheadBytes));
    warnings.clear();
    DeliverEnvironment(manager, "<R><N><ES u=\"http://env.example.com/e\" s=\"" + longText +
                                    "\"/><DS u=\"http://data2.example.com/d\" s=\"c=3\"/></N></R>");
    EXPECT_EQ(environment.GetDataServer(), nullptr);
    for (const std::string& line : warnings) {
        EXPECT_EQ(line.find("longer than 4096 bytes"), std::string::npos) << line;
        EXPECT_EQ(line.find("hosts known"), std::string::npos) << line;
    }
    LogBudget::Game().ResetForTesting();
    Log::SetWarningCallback(nullptr);
}

TEST(EnvironmentXML, VariableNodes)
{
    Corvane::EngineCore::XMLDoc document;
    ASSERT_NE(document.Parse("<U i=\"5\"><V t=\"2\" n=\"a\">x</V><Z/><Var type=\"NUMBER\" name=\"b\"> 2.5e1</Var>"
                             "<V t=\"9\" n=\"c\">1</V><V t=\"BOOLEAN\" n=\"d\">true</V></U>"),
              nullptr);
    Corvane::EngineCore::XMLNode* user = document.GetRootElement();
    struct Case {
        const char* name;
        Corvane::EngineCore::u8 type;
    } cases[] = {{"a", AIVariable::kTypeString}, {"", AIVariable::kTypeNil}, {"b", AIVariable::kTypeNumber},
                 {"c", AIVariable::kTypeNil}, {"d", AIVariable::kTypeBoolean}};
    for (Corvane::EngineCore::u32 i = 0; i < user->GetChildCount(); ++i) {
        AIVariable variable;
        String name = MessageParser_HTTP::ParseVariable(&variable, user->GetChildAt(i));
        EXPECT_STREQ(name.GetBuffer(), cases[i].name);
        EXPECT_EQ(variable.GetType(), cases[i].type) << cases[i].name;
    }
    AIVariable number;
    MessageParser_HTTP::ParseVariable(&number, user->GetChildAt(2));
    EXPECT_EQ(number.GetNumberValue(), 25.0f);
}

TEST(AIMessagePeeks, TargetsAndEventKeysStayInBounds)
{
    // u16 size, kind 17, user 9, name "M.h" with its NUL, 1 argument: tag, length 3, "ab" and NUL.
    const unsigned char message[] = {0, 0, 17, 9, 0, 0, 0, 4, 0, 0, 0, 'M', '.', 'h', 0, 1, 2, 3, 0, 0, 0, 'a', 'b', 0};
    Corvane::EngineCore::CommandBuffer buffer;
    buffer.AddData(sizeof message, message);
    Corvane::EngineCore::u32 user = 0;
    Corvane::EngineCore::u32 scene = 0;
    EXPECT_TRUE(MessageParser_HTTP::PeekMessageTarget(buffer, user, scene));
    EXPECT_EQ(user, 9u);
    String key;
    Corvane::EngineCore::u8 count = 0;
    EXPECT_EQ(MessageParser_HTTP::PeekEventKey(buffer, key, count), sizeof message);
    EXPECT_STREQ(key.GetBuffer(), "M.hab");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(buffer.GetReadPosition(), 0u);
    for (Corvane::EngineCore::u32 cut = 0; cut < sizeof message; ++cut) {
        Corvane::EngineCore::CommandBuffer shorter;
        shorter.AddData(cut, message);
        EXPECT_EQ(MessageParser_HTTP::PeekEventKey(shorter, key, count), 0u) << cut;
        EXPECT_EQ(MessageParser_HTTP::PeekMessageTarget(shorter, user, scene), cut >= 7) << cut;
    }
}
