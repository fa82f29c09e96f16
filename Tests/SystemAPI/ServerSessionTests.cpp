// The network, server and session packages over the kernel's server table, as script and as
// native, and events to a server.
#include "SystemAPITestsSupport.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/CommandBuffer.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"

using namespace SystemAPITestsSupport;

namespace {

class ServerTableTest : public SystemAPITest {
protected:
    Kernel::ServerTable& Table() { return *Kernel::GetInstance()->GetServerTable(); }
};

TEST_F(ServerTableTest, ServersAreSelectedOnceAndCountedOnce)
{
    const u32 lobby = Crc32::ComputeString("Lobby", 0);
    for (const char* prefix : {"network.setCurrentServer(", "native.call('network.setCurrentServer', "}) {
        Table().servers.RemoveAll(true);
        RunHere(std::string(prefix) + "'Lobby') " + prefix + "'Lobby') return nil");
        EXPECT_EQ(Table().currentServerId, lobby);
        EXPECT_EQ(Table().serverStatus, 1u);
        Check({"network.getServerCount", "", "1"});
        Check({"network.getServerNameAt", "0", "'Lobby'"});
        Check({"network.getServerNameAt", "network.getServerCount()", "''"});
        Check({"server.getName", "network.getCurrentServer()", "'Lobby'"});
        Check({"server.getStatus", "network.getCurrentServer()", "1"});
        Table().serverStatus = 2;
        Table().currentPingDelay = 40.0f;
        Table().averagePingDelay = 55.0f;
        Check({"server.getStatus", "network.getCurrentServer()", "2"});
        Check({"server.getCurrentPingDelay", "network.getCurrentServer()", "40"});
        Check({"server.getAveragePingDelay", "network.getCurrentServer()", "55"});
        // The empty name leaves the server: no handle, status pending.
        RunHere(std::string(prefix) + "'') return nil");
        EXPECT_EQ(Table().currentServerId, 0u);
        EXPECT_EQ(Table().serverStatus, 1u);
        Check({"network.getCurrentServer", "", "nil"});
        Check({"network.getServerCount", "", "1"});
    }
    // A handle made for a former current server answers nothing.
    Check({"server.getStatus", "h", "0"},
          "network.setCurrentServer('Old') local h = network.getCurrentServer() network.setCurrentServer('New') ");
    Check({"server.getName", "h", "''"},
          "network.setCurrentServer('Old') local h = network.getCurrentServer() network.setCurrentServer('New') ");
}

TEST_F(ServerTableTest, SessionsAreSelectedLeftAndCountedOnce)
{
    const std::string setup = "network.setCurrentServer('Lobby') local s = network.getCurrentServer() ";
    for (const char* prefix : {"server.setCurrentSession(", "native.call('server.setCurrentSession', "}) {
        Table().servers.RemoveAll(true);
        RunHere(setup + prefix + "s, 'Room') " + prefix + "s, 'Room') return nil");
        EXPECT_EQ(Table().currentSessionId, Crc32::ComputeString("Room", 0));
        EXPECT_EQ(Table().sessionStatus, 1u);
        const Case cases[] = {
            {"server.getSessionCount", "s", "1"},
            {"server.getSessionNameAt", "s, 0", "'Room'"},
            {"server.getSessionUserCountAt", "s, 0", "0"},
            {"server.getSessionNameAt", "s, 1", "''"},
            {"session.getStatus", "server.getCurrentSession(s)", "1"},
            {"session.getName", "server.getCurrentSession(s)", "'Room'"},
        };
        for (const Case& c : cases)
            Check(c, setup);
        // Leaving: no session, both statuses pending, nothing added.
        Table().serverStatus = 2;
        RunHere(setup + prefix + "s, '') return nil");
        EXPECT_EQ(Table().currentSessionId, 0u);
        EXPECT_EQ(Table().sessionStatus, 1u);
        EXPECT_EQ(Table().serverStatus, 1u);
        Check({"server.getCurrentSession", "s", "nil"}, setup);
        Check({"server.getSessionCount", "s", "1"}, setup);
    }
    // Another server's handle: a warning and nothing changed.
    Check({"server.setCurrentSession", "h, 'Other'", "", {"You must connect to a server in order to create or connect to a session"}},
          "network.setCurrentServer('Old') local h = network.getCurrentServer() network.setCurrentServer('Lobby') ");
    EXPECT_EQ(Table().currentSessionId, 0u);
    // No current server: a session handle answers nothing.
    Check({"session.getStatus", "h", "0"},
          setup + "server.setCurrentSession(s, 'Room') local h = server.getCurrentSession(s) network.setCurrentServer('') ");
}

// A server's name is a host and a port, a session's what the EnterSession frame carries: a
// longer one changes nothing, with a warning. Each new name a script gives is held of the game
// budget; past it the call changes nothing.
TEST_F(ServerTableTest, NamesAreBoundedAndHeldOfTheGameBudget)
{
    const std::string serverWarning =
        "network.setCurrentServer: a server name is a host name of at most 253 bytes and a port: longer name ignored";
    const std::string sessionWarning =
        "server.setCurrentSession: a session name longer than a multiplayer frame carries (1 MiB less 9 bytes) ignored";
    // A Lua text of n times one letter.
    auto text = [](char letter, size_t n) { return "'" + std::string(n, letter) + "'"; };
    const struct {
        std::string name; // a Lua expression
        bool kept;
    } servers[] = {
        {text('h', 253), true},
        {text('h', 253) + " .. ':65535'", true},
        {text('h', 254), false},
        {text('h', 254) + " .. ':1'", false},
        {"'h:' .. " + text('9', 300), false},
        {text('h', 262144), false},
    };
    for (const auto& c : servers) {
        SCOPED_TRACE(c.name.substr(0, 40));
        Table().servers.RemoveAll(true);
        Table().currentServerId = 0;
        Check({"network.setCurrentServer", c.name, "", c.kept ? std::vector<std::string>{} : std::vector<std::string>{serverWarning}});
        EXPECT_EQ(Table().servers.GetCount(), c.kept ? 1u : 0u);
        EXPECT_EQ(Table().currentServerId != 0, c.kept);
    }
    const std::string setup = "network.setCurrentServer('Lobby') local s = network.getCurrentServer() ";
    for (const u32 length : {Kernel::ServerTable::kMaxSessionNameLength, Kernel::ServerTable::kMaxSessionNameLength + 1}) {
        SCOPED_TRACE(length);
        const bool kept = length <= Kernel::ServerTable::kMaxSessionNameLength;
        Table().servers.RemoveAll(true);
        Table().currentSessionId = 0;
        Lines().clear();
        RunHere(setup + "server.setCurrentSession(s, " + text('r', length) + ") return nil");
        EXPECT_EQ(Table().currentSessionId != 0, kept);
        EXPECT_EQ(Table().servers.Find(Table().currentServerId)->sessions.GetCount(), kept ? 1u : 0u);
        EXPECT_EQ(Lines(), kept ? std::vector<std::string>{} : std::vector<std::string>{sessionWarning});
    }

    // Names past the budget: the calls add nothing more, each refusal counted.
    const auto oldLimit = GameBudget::GetLimit();
    for (const std::string& call : {"network.setCurrentServer('s' .. i .. " + text('n', 200) + ")",
                                    "server.setCurrentSession(s, 'r' .. i .. " + text('n', 1000) + ")"}) {
        SCOPED_TRACE(call);
        Table().servers.RemoveAll(true);
        RunHere(setup + "return nil");
        Table().namedShare.Give();
        const auto refusals = GameBudget::GetRefusalCount();
        GameBudget::SetLimit(GameBudget::GetUsed() + 32768);
        RunHere(setup + "for i = 1, 1000 do " + call + " end return nil");
        GameBudget::SetLimit(oldLimit);
        const u32 servers = Table().servers.GetCount();
        const u32 sessions = Table().servers.Find(Crc32::ComputeString("Lobby", 0))->sessions.GetCount();
        EXPECT_LT(servers + sessions, 200u) << servers << " servers, " << sessions << " sessions";
        EXPECT_GT(GameBudget::GetRefusalCount(), refusals);
        EXPECT_LE(Table().namedShare.GetBytes(), 32768u);
        Table().servers.RemoveAll(true);
        Table().namedShare.Give();
    }
}

// Server and session handles carry IDs, not addresses: they never pass for objects.
TEST_F(ServerTableTest, ServerHandlesAreNeverObjects)
{
    const std::string setup = "network.setCurrentServer('Lobby') local s = network.getCurrentServer() "
                              "server.setCurrentSession(s, 'Room') local h = server.getCurrentSession(s) ";
    Check({"application.getUserAt", "0", "h3:user"}, setup); // the fixture's handles still work
    Check({"server.getName", "h", "''"}, setup);              // a session handle is no server
    Check({"session.getName", "s", "''"}, setup);             // nor a server handle a session
    // Stored as a value, a server handle is no object: the element holds nothing.
    EXPECT_EQ(RunHere(setup + "local t = table.newInstance() table.add(t, s) return native.describe(table.getAt(t, 0))"), "nil");
}

TEST_F(ServerTableTest, EventsToTheServer)
{
    MessageManager* messages = game->GetMessageManager();
    const std::string setup = "network.setCurrentServer('Lobby') local s = network.getCurrentServer() ";
    for (const char* prefix : {"server.sendEvent(", "native.call('server.sendEvent', "}) {
        messages->Reset();
        Lines().clear();
        RunHere(setup + prefix + "nil, 'Chat', 'onLine', 1) return nil");
        EXPECT_EQ(messages->GetImmediateQueue().GetLength(), 0u);

        // The script side also drops a script table; through the caller plug-in it arrives as nil.
        const bool native = prefix[0] == 'n';
        RunHere(setup + prefix + "s, 'Chat', 'onLine', 2.5, 'hello', true, application.getCurrentUser(), " +
                (native ? "" : "{}, ") + "nil) return nil");
        std::vector<std::string> expected = {"Unsupported handle argument type : only use object handles"};
        if (!native)
            expected.push_back("Unsupported argument : please contact support (because it should be)");
        EXPECT_EQ(Lines(), expected);
        // One user event to the server's ID, named after the model, with the event name, the
        // number, the text, the boolean and the nil, in that order.
        const CommandBuffer& queue = messages->GetImmediateQueue();
        ASSERT_GT(queue.GetLength(), 8u);
        const u8* bytes = queue.GetData();
        EXPECT_EQ(bytes[2], MessageManager::kUserEvent);
        u32 target;
        std::memcpy(&target, bytes + 3, 4);
        EXPECT_EQ(target, Crc32::ComputeString("Lobby", 0));
        u32 nameLength;
        std::memcpy(&nameLength, bytes + 7, 4);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 11)), "Chat");
        EXPECT_EQ(bytes[11 + nameLength], 5u);
        EXPECT_EQ(bytes[12 + nameLength], MessageManager::kTagString);
    }
}

} // namespace
