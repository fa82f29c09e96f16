#include "MultiplayerTestSupport.h"

#include <sys/un.h>

namespace {

int UnixSocket()
{
    return socket(AF_UNIX, SOCK_STREAM, 0);
}

sockaddr_un UnixAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(path.size(), sizeof address.sun_path) << path;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

bool HasFrame(const std::vector<ParsedFrame>& frames, char kind, std::uint32_t code, std::uint32_t user)
{
    for (const ParsedFrame& frame : frames)
        if (frame.kind == kind && frame.target == code && frame.user == user)
            return true;
    return false;
}

} // namespace

// The peer session is off unless the host turns it on; then devices meet in a folder of
// UNIX-domain sockets.
class PeerSessions : public MultiplayerFixture {
protected:
    void UseSession()
    {
        peers = ShortSocketFolder("peers");
        std::filesystem::remove_all(peers);
        std::filesystem::create_directories(peers);
        Connections().SetHostName("host");
        Connections().SetPeerSessionAvailable(true);
        Connections().SetPeerSessionFolder(peers.c_str());
    }
    void Pump(int descriptor, Bytes& stream, std::vector<ParsedFrame>& frames, const std::function<bool()>& done)
    {
        ASSERT_TRUE(PumpUntil(
            [&] {
                Frame();
                Drain(descriptor, stream);
                for (ParsedFrame& frame : CutFrames(stream))
                    frames.push_back(frame);
            },
            done));
    }
    void TearDown() override
    {
        MultiplayerFixture::TearDown();
        if (!peers.empty())
            std::filesystem::remove_all(peers);
    }
    std::string peers;
};

TEST_F(PeerSessions, ServerWithPortZeroNeedsTheSessionTurnedOn)
{
    Corvane::ClientCore::NetworkManager::OnCreateServer(0, network.get());
    EXPECT_FALSE(Connections().IsHosting());
    EXPECT_EQ(Connections().GetTransportKind(), 1);
}

// A host over the session admits a joining peer and answers it; the peer leaving removes its user.
TEST_F(PeerSessions, HostServesAPeer)
{
    network->SetSocketTimeout(kLongSocketTimeout);
    UseSession();
    Corvane::ClientCore::NetworkManager::OnCreateServer(0, network.get());
    ASSERT_TRUE(Connections().IsHosting());
    EXPECT_EQ(Connections().GetTransportKind(), 2);
    ASSERT_TRUE(PumpUntil([&] { Frame(); }, [&] { return IsLocalUser(6); }));

    int client = UnixSocket();
    sockaddr_un address = UnixAddress(peers + "/host.peer");
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    Bytes identify{2};
    PutU32(identify, AppID());
    Bytes hello;
    PutU32(hello, AppID());
    Bytes enter = hello;
    PutU32(enter, 8);
    enter.insert(enter.end(), {'D', 'e', 'f', 'a', 'u', 'l', 't', 0});
    SendBytes(client, Concat({MakeFrame('T', 1, 4096, identify), MakeFrame('T', 1, 4, hello)}));
    Bytes stream;
    std::vector<ParsedFrame> frames;
    Pump(client, stream, frames, [&] { return HasFrame(frames, 'Y', 4096, 1) && HasFrame(frames, 'Y', 4, 1); });
    SendBytes(client, MakeFrame('T', 7, 1, enter));
    Pump(client, stream, frames, [&] { return HasFrame(frames, 'Y', 1, 6) && IsRemoteUser(7); });

    // Noticed at once, not after the keep-alive's 30 s.
    close(client);
    EXPECT_TRUE(PumpUntil([&] { Frame(); }, [&] { return game->FindPlayer(7) == nullptr; }, kBeforeTheKeepAlive));
}

// A search finds the session's server with port 0; choosing it joins over the session.
TEST_F(PeerSessions, SearchFindsAndJoinsTheSessionServer)
{
    UseSession();
    int listener = UnixSocket();
    sockaddr_un address = UnixAddress(peers + "/srv.peer");
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    Corvane::ClientCore::NetworkManager::OnSearchForServers(0, network.get());
    ASSERT_TRUE(PumpUntil([&] { Frame(); }, [&] { return Environment().networkStatus == 3; }));
    std::uint32_t id = Corvane::EngineCore::Crc32::ComputeString("srv", 0);
    ASSERT_NE(Environment().servers.Find(id), nullptr);
    EXPECT_EQ(Environment().servers.Find(id)->port, 0);
    EXPECT_STREQ(Environment().servers.Find(id)->session.GetBuffer(), "Default");
    int server = accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);

    std::uint32_t mainUser = game->GetMainUserID();
    Frame();
    Table().currentServerId = id;
    Table().serverStatus = 1;
    Bytes stream;
    std::vector<ParsedFrame> frames;
    Pump(server, stream, frames, [&] { return HasFrame(frames, 'T', 4096, mainUser); });
    Bytes answer{2, 0x55};
    PutU32(answer, mainUser);
    PutU32(answer, 30);
    SendBytes(server, MakeFrame('Y', mainUser, 4096, answer));
    Pump(server, stream, frames, [&] { return IsLocalUser(30); });
    close(server);
    close(listener);
}
