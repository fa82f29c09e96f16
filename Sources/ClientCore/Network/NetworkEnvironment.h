#pragma once

#include "ClientCore/Network/ServerInfos.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"

#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Corvane::ClientCore {

// What the client knows of the network: game servers, HTTP hosts with their cookies, the keys
// of the environment, authentication and data servers, and the status words. Main thread only.
// Pointers returned by the lookups stay valid until the next record is added or removed.
class NetworkEnvironment {
public:
    using u32 = EngineCore::u32;
    using String = EngineCore::String;
    using Table = EngineCore::IntegerHashTable<ServerInfos>;

    ServerInfos* GetEnvironmentServer() { return GetHostRecord(environmentServerKey); }
    ServerInfos* GetAuthenticationServer() { return GetHostRecord(authenticationServerKey); }
    ServerInfos* GetDataServer() { return GetHostRecord(dataServerKey); }

    // A new host with no session of its own takes that of the first record (in key order) of
    // its parent domain that holds one; the records holding one are found by domain, in time
    // independent of how many hosts are known. The copy counts against the game budget
    // (`inherited`) while the record keeps it: past the budget the host takes none.
    ServerInfos* AddHost(const String& host, const String& session);
    ServerInfos* FindHost(const String& host);
    ServerInfos* FindHostByKey(u32 key);
    u32 GetHostCount() const { return hosts.GetCount(); }
    ServerInfos* GetHostAt(u32 index) { return &hosts.GetValueAt(index); }
    // Every change of a host record's name or session, and every removal, goes through these:
    // they keep the records holding a session findable by domain.
    void SetHostTexts(ServerInfos& record, const String& host, const String& session);
    void SetHostSession(ServerInfos& record, const String& session);
    void RemoveHostAt(u32 index);
    void RemoveAllHosts();
    // How many records AddHost has read to find a session to inherit (tests: a bound on the work).
    EngineCore::u64 GetInheritChecks() const { return inheritChecks; }

    // The host name inside a host text that may be a URL ("https://a.b.c:8080/x" gives "a.b.c").
    static String HostNameOf(const String& text);
    static bool IsAddressLiteral(const String& hostName);
    // The domain whose hosts share cookies with this host name: the name without its first
    // label, when that leaves two labels or more; empty for addresses and short names.
    static String ParentDomainOf(const String& hostName);
    static bool IsInDomain(const String& hostName, const String& domain);

    // What the records hold against the game budget: each game server's record and texts, its
    // name and sessions counted twice (the scripts' copy of the list), and each host's record and
    // texts. Reckoned when a reply is applied, the only way a server grows them past what the
    // caps bound; the budget's share is `held`, given back when the records are cleared.
    EngineCore::u64 MeasureHeldBytes() const;
    // What one game server's record holds in that measure, and its sessions alone: a server's
    // own session list changes only them, and is charged as it arrives.
    static constexpr EngineCore::u64 kHeldPerRecord = sizeof(u32) + sizeof(ServerInfos);
    static constexpr EngineCore::u64 kHeldPerSession = 2 * (sizeof(u32) + sizeof(SessionInfos));
    static EngineCore::u64 MeasureServerBytes(const ServerInfos& server);
    static EngineCore::u64 MeasureSessionBytes(const ServerInfos& server);

    Table servers;
    Table hosts;
    u32 environmentServerKey = 0;
    u32 authenticationServerKey = 0;
    u32 dataServerKey = 0;
    u32 networkStatus = 0;
    u32 targetServerId = 0;
    u32 serverStatus = 0;
    u32 targetSessionId = 0;
    u32 sessionStatus = 0;
    // Moves on whenever a game server's sessions may have changed (a reply applied, a server's
    // answer, a reset): the scripts' copy of the connected server's sessions is refreshed only then.
    u32 sessionsGeneration = 0;
    EngineCore::GameBudgetShare held;
    // The sessions hosts took from their domain (see AddHost), left out of MeasureHeldBytes.
    EngineCore::GameBudgetShare inherited;

    // Host records past this many are not made (the HTTP manager evicts an idle one first).
    static constexpr u32 kMaxHosts = 4096;

private:
    using u64 = EngineCore::u64;
    ServerInfos* GetHostRecord(u32 key);
    // Files a record under each domain its host name lies in (the name itself and what follows
    // each of its dots but a leading one, case folded, hashed), when it holds a session.
    void IndexHost(const ServerInfos& record);
    void UnindexHost(u32 key);

    // (domain hash, host key) of every record holding a session, in key order within a domain:
    // the first whose name IsInDomain is the one the scan of all records in key order would find
    // (a hash shared by another domain only adds a candidate that the check refuses). At most one
    // entry per label of each record's name (127 for the longest DNS name).
    std::set<std::pair<u64, u32>> sessionsByDomain;
    std::unordered_map<u32, std::vector<u64>> domainsOfHost;
    // What the two above hold, against the game budget: a record past the budget's room is not
    // filed, and gives no session to the hosts of its domain.
    EngineCore::GameBudgetShare indexed;
    static constexpr u64 kIndexedPerHost = 64 + sizeof(std::vector<u64>);
    static constexpr u64 kIndexedPerDomain = 48 + sizeof(u64);
    u64 inheritChecks = 0;
    // Bytes of `inherited` each record's session holds.
    std::unordered_map<u32, u64> inheritedOf;
    void GiveInherited(u32 key);
};

} // namespace Corvane::ClientCore
