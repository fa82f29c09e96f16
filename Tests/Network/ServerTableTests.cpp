/*
 * Checks how NetworkManager::Update keeps the kernel's server table and the network environment in
 * step. Choices of server and session go from the table to the environment; statuses, the ping
 * delay and found servers or sessions come back. Each test writes one side, calls Update and reads
 * the other. There is no connection layer here, so the tests play its part by writing the
 * environment's serverStatus themselves. Records on both sides are keyed by the CRC-32 of the
 * name, and id 0 means that nothing is chosen.
 */
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Crc32.h"

#include <gtest/gtest.h>

using namespace Corvane::ClientCore;
using Corvane::EngineCore::Crc32;
using Corvane::EngineCore::Kernel;
using Corvane::EngineCore::String;
using Corvane::EngineCore::u32;

namespace {

u32 Id(const char* name) { return Crc32::ComputeString(name, 0); }

// The kernel's server table, as scripts write it, beside the network manager's environment.
class ServerTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel->Init(1);
        manager.Init(kernel, nullptr);
    }
    // The kernel is a shared instance, so what SetUp initialised is shut down after each test. The
    // manager is a member of the fixture and is destroyed only after this.
    void TearDown() override { kernel->Shutdown(); }
    // What a script's choice of server does to the table.
    void ChooseServer(const char* name)
    {
        u32 id = *name != '\0' ? Id(name) : 0;
        // Choosing a known server again keeps its record and the sessions in it. An empty name
        // gives id 0 and adds no record.
        if (id != 0 && Table().servers.Find(id) == nullptr) {
            Kernel::ServerInfos server;
            server.name = name;
            Table().servers.Add(id, server);
        }
        Table().currentServerId = id;
        Table().serverStatus = Kernel::ServerTable::kStatusPending;
    }
    void ChooseSession(const char* name)
    {
        // Unlike ChooseServer, this adds no record; a test that needs one for the session adds it
        // itself.
        Table().currentSessionId = *name != '\0' ? Id(name) : 0;
        Table().sessionStatus = Kernel::ServerTable::kStatusPending;
    }
    Kernel::ServerTable& Table() { return *kernel->GetServerTable(); }
    NetworkEnvironment& Environment() { return *manager.GetEnvironment(); }

    Kernel* kernel = Kernel::GetInstance();
    NetworkManager manager;
};

} // namespace

TEST_F(ServerTable, ServersChosenByScriptsReachTheEnvironment)
{
    ChooseServer("arena.example:7000");
    manager.Update();
    // The record is found under the id of the whole name, while host and port are its two halves
    // around the colon.
    ServerInfos* record = Environment().servers.Find(Id("arena.example:7000"));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->host.GetBuffer(), "arena.example");
    EXPECT_EQ(record->port, 7000);
    EXPECT_EQ(Environment().targetServerId, Id("arena.example:7000"));
    EXPECT_EQ(Table().serverStatus, Kernel::ServerTable::kStatusPending);

    // The connection layer reports the connection; the table follows.
    Environment().serverStatus = Kernel::ServerTable::kStatusConnected;
    record->currentPingDelay = 0.25f;
    manager.Update();
    EXPECT_EQ(Table().serverStatus, Kernel::ServerTable::kStatusConnected);
    EXPECT_EQ(Table().currentPingDelay, 0.25f);

    // No server, or one without a record: the choice is cleared.
    struct Case {
        const char* name;
    } cases[] = {{""}, {"ghost"}};
    for (const Case& c : cases) {
        // Written directly, because ChooseServer would add a record for "ghost" and so remove the
        // very condition under test.
        Table().currentServerId = *c.name != '\0' ? Id(c.name) : 0;
        Table().serverStatus = Kernel::ServerTable::kStatusPending;
        manager.Update();
        EXPECT_EQ(Table().currentServerId, 0u) << c.name;
        EXPECT_EQ(Environment().targetServerId, 0u) << c.name;
        EXPECT_EQ(Table().serverStatus, Kernel::ServerTable::kStatusNone) << c.name;
        EXPECT_EQ(Environment().serverStatus, Kernel::ServerTable::kStatusNone) << c.name;
    }

    // A server the network found shows to the scripts under its name.
    ServerInfos found;
    found.id = Id("10.0.0.7");
    found.name = "10.0.0.7";
    Environment().servers.Add(found.id, found);
    manager.Update();
    ASSERT_NE(Table().servers.Find(found.id), nullptr);
    EXPECT_STREQ(Table().servers.Find(found.id)->name.GetBuffer(), "10.0.0.7");
}

TEST_F(ServerTable, SessionsWaitForTheConnectionAndFollowTheServer)
{
    ChooseServer("arena");
    manager.Update();
    ChooseSession("lobby");
    manager.Update();
    // The server is still pending, so the session choice stays in the table and no target reaches
    // the environment.
    EXPECT_EQ(Table().sessionStatus, Kernel::ServerTable::kStatusPending);
    EXPECT_EQ(Environment().targetSessionId, 0u);

    Environment().serverStatus = Kernel::ServerTable::kStatusConnected;
    ServerInfos& connected = *Environment().servers.Find(Id("arena"));
    SessionInfos open;
    open.name = "open";
    open.userCount = 3;
    connected.sessions.Add(Id("open"), open);
    Kernel::ServerInfos& seen = *Table().servers.Find(Id("arena"));
    // Known only to the table and not chosen, so Update drops it.
    Kernel::SessionInfos stale;
    stale.name = "stale";
    seen.sessions.Add(Id("stale"), stale);
    // Also known only to the table, but it is the current session, so Update carries its record
    // over to the environment.
    Kernel::SessionInfos chosen;
    chosen.name = "lobby";
    seen.sessions.Add(Id("lobby"), chosen);
    manager.Update();
    EXPECT_EQ(Environment().targetSessionId, Id("lobby"));
    EXPECT_EQ(Table().sessionStatus, Kernel::ServerTable::kStatusPending);
    ASSERT_NE(seen.sessions.Find(Id("open")), nullptr);
    EXPECT_EQ(seen.sessions.Find(Id("open"))->userCount, 3u);
    EXPECT_EQ(seen.sessions.Find(Id("stale")), nullptr);
    ASSERT_NE(connected.sessions.Find(Id("lobby")), nullptr);
    EXPECT_STREQ(connected.sessions.Find(Id("lobby"))->name.GetBuffer(), "lobby");

    // Leaving the session puts the server back to pending.
    ChooseSession("");
    manager.Update();
    EXPECT_EQ(Table().sessionStatus, Kernel::ServerTable::kStatusNone);
    EXPECT_EQ(Table().serverStatus, Kernel::ServerTable::kStatusPending);
    EXPECT_EQ(Environment().serverStatus, Kernel::ServerTable::kStatusPending);
}
