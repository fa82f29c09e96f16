#pragma once

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "EngineCore/HighLevel/XML/XMLFileParse.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <vector>

namespace Corvane::EngineCore {
class XMLNode;
} // namespace Corvane::EngineCore

namespace Corvane::ClientCore {

// What is made of a network-environment reply (the start-up configuration, an environment
// load's or an authentication's answer) before it is applied: the text URL-decoded, the log's
// excerpt of it, and its server list read into records, after which the list's element leaves
// the tree. On the XML parse worker for a reply from the network, so that the main thread only
// applies the records and never reads, nor frees, a list of many thousand entries.
// From its copy until it is applied or dropped a reply holds its bytes, then what is read of
// them, against the game budget (the parsed tree counts itself as it is built): a server that
// answers many queued requests cannot make the player hold replies past the budget. A reply
// the budget refuses fails as a failed download does.
class EnvironmentReply : public EngineCore::XMLParseSteps {
public:
    using String = EngineCore::String;
    using u32 = EngineCore::u32;
    using i32 = EngineCore::i32;
    using u64 = EngineCore::u64;

    enum class Kind : EngineCore::u8 { None, GameServer, EnvironmentServer, AuthenticationServer, DataServer };
    // Game server records an environment may hold: far above any real list, and a bound on
    // what replies that each name new servers can make the player keep.
    static constexpr u32 kMaxGameServers = 65536;

    // A game server entry with an address, as listed.
    struct GameServer {
        u32 id = 0;
        String name;
        String host;
        i32 port = -1;
        String session;
        u32 sessionID = 0;
    };
    // An environment, authentication or data server entry.
    struct Server {
        Kind kind = Kind::None;
        String address;
        String session;
        String method;
    };

    static Kind Classify(const String& tag);
    // Fills the records the listed game servers have (one without a record is past the cap),
    // in the order listed: the last entry naming a server sets its address, name and session.
    // Each server's listed sessions are merged into its table in one batch, the last name of a
    // session staying; past ServerInfos::kMaxSessions a server's new sessions are refused, the
    // first listed kept. Moves the entries' texts when `take`, else copies them. Answers the
    // number of sessions refused.
    static u32 FillGameServerRecords(NetworkEnvironment::Table& records, std::vector<GameServer>& listed, bool take);

    // Takes the reply's received bytes from the game budget before they are copied; false,
    // with the budget's refusal line, when they do not fit.
    bool HoldReceivedBytes(u32 length);
    // The budget refused some of what the reply would hold: nothing of it is applied.
    bool IsRefused() const { return refused; }
    u64 GetHeldBytes() const { return held.GetBytes(); }

    // Before the reply is applied: what it read moves from its share into the environment's,
    // which takes room for all the reply can add to the records (their bytes as
    // NetworkEnvironment::MeasureHeldBytes counts them). False, with the budget's line and
    // nothing of the reply kept, when that does not fit; the caller recounts the environment
    // once the reply is applied.
    bool HoldInEnvironment(NetworkEnvironment& environment);
    // Entries of the other kinds whose session text was longer than a cookie may be, their
    // session left out.
    u32 GetSessionsTooLong() const { return sessionsTooLong; }

    void BeforeParse(EngineCore::Buffer& text) override;
    void AfterParse(EngineCore::XMLDoc& document, bool parsed) override;

    // The decoded text's length and the log's excerpt of it.
    u32 GetTextLength() const { return textLength; }
    const String& GetExcerpt() const { return excerpt; }
    // The game servers in the order listed, and their keys in the same order.
    std::vector<GameServer>& GetGameServers() { return gameServers; }
    const std::vector<u32>& GetGameServerKeys() const { return gameServerKeys; }
    // The game server records the list makes in an environment that holds none (the usual
    // case: a sign-in or a disconnection empties it), ready to be swapped in; and whether the
    // list named more than it holds.
    NetworkEnvironment::Table& GetRecordsForEmptyList() { return recordsForEmptyList; }
    bool IsPastTheCapForEmptyList() const { return pastTheCapForEmptyList; }
    // The user's variables of the reply's "VE" element, read here; the element's children are
    // then gone from the document.
    GameManager::ReadVariables TakeVariables() { return std::move(variables); }

    u32 GetSessionsRefusedForEmptyList() const { return sessionsRefusedForEmptyList; }
    // The other servers in the order listed: the last well-formed entry of each kind, and one
    // entry without an address for each kind that listed one (its warning).
    const std::vector<Server>& GetServers() const { return servers; }

private:
    void ReadServerList(const EngineCore::XMLNode& list);
    void MakeRecordsForEmptyList();
    void ReadVariables(EngineCore::XMLNode& element);
    // Takes bytes for what is about to be made; on refusal the reply is marked refused and
    // lets go of all it read.
    bool Hold(u64 bytes);
    template <typename T>
    bool HoldRoomFor(std::vector<T>& list);
    void LetGoOfRecords();

    u32 textLength = 0;
    String excerpt;
    std::vector<GameServer> gameServers;
    std::vector<u32> gameServerKeys;
    std::vector<Server> servers;
    NetworkEnvironment::Table recordsForEmptyList;
    bool pastTheCapForEmptyList = false;
    bool refused = false;
    GameManager::ReadVariables variables;
    EngineCore::GameBudgetShare held;

    u32 sessionsRefusedForEmptyList = 0;
    u32 sessionsTooLong = 0;
};

} // namespace Corvane::ClientCore
