/*
 * Plays the far end of a peer session by hand over UNIX-domain sockets and checks what the engine
 * does in reply. A server called X is reached at the socket X.peer in a shared temporary folder.
 * The fixture's tests drive the network manager's callbacks, first as a host and then as a joining
 * device, and its Pump alternates engine updates with reading the test's socket until a condition
 * holds. The last test skips the fixture and works the session object directly to measure its send
 * limit.
 */
#include "MultiplayerTestSupport.h"

#include "ClientCore/Network/KWBIN/PeerSession.h"

#include <sys/un.h>

namespace {

int UnixSocket()
{
    return socket(AF_UNIX, SOCK_STREAM, 0);
}

// The check does not stop the test, so a path that is too long is reported and then cut. Copying
// one byte less than the array into a zeroed struct keeps the terminator.
sockaddr_un UnixAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(path.size(), sizeof address.sun_path) << path;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A system frame carries its code in the target field, hence code is compared with frame.target.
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
    // Must run before a server is created or searched for; SetUp leaves it out so that a test can
    // also see the session turned off. The folder is emptied first because bind fails on a socket
    // file that already exists.
    void UseSession()
    {
        peers = ShortSocketFolder("peers");
        std::filesystem::remove_all(peers);
        std::filesystem::create_directories(peers);
        Connections().SetHostName("host");
        Connections().SetPeerSessionAvailable(true);
        Connections().SetPeerSessionFolder(peers.c_str());
    }
    // Pass the same stream and frames to successive calls: stream keeps the start of a frame cut
    // short, and frames keeps growing, so done may match one from an earlier call. A time-out here
    // fails the test but returns only from this helper.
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
        // The base class takes the network down before the socket folder goes; peers is still
        // empty if UseSession never ran.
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
    // Longer than the final wait (30 s against 20 s), so an expired time-out cannot make that wait
    // pass.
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
    // Entering starts with the same application id, then a length of 8: the seven letters of
    // Default and the closing zero.
    Bytes enter = hello;
    PutU32(enter, 8);
    enter.insert(enter.end(), {'D', 'e', 'f', 'a', 'u', 'l', 't', 0});
    // Both frames go in one send, so the host has to split them.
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
    // The server's id is the CRC-32 of its socket's file name without ".peer".
    std::uint32_t id = Corvane::EngineCore::Crc32::ComputeString("srv", 0);
    ASSERT_NE(Environment().servers.Find(id), nullptr);
    EXPECT_EQ(Environment().servers.Find(id)->port, 0);
    EXPECT_STREQ(Environment().servers.Find(id)->session.GetBuffer(), "Default");
    // Blocks without a time limit, so it relies on the search having connected already.
    int server = accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);

    std::uint32_t mainUser = game->GetMainUserID();
    Frame();
    Table().currentServerId = id;
    Table().serverStatus = 1;
    Bytes stream;
    std::vector<ParsedFrame> frames;
    Pump(server, stream, frames, [&] { return HasFrame(frames, 'T', 4096, mainUser); });
    // The answer names the user's present id and then its new one, 30, which must become a local
    // user.
    Bytes answer{2, 0x55};
    PutU32(answer, mainUser);
    PutU32(answer, 30);
    SendBytes(server, MakeFrame('Y', mainUser, 4096, answer));
    Pump(server, stream, frames, [&] { return IsLocalUser(30); });
    close(server);
    close(listener);
}

// A peer that reads nothing: what is sent to it waits in the session up to its cap, each piece
// whole, and past the cap a piece is refused at once and stays with its sender; nothing waits
// on the socket. Once the peer reads, it gets every piece taken, in order.
TEST(PeerSessionSend, APeerThatDoesNotReadHoldsBackItsSenderNotTheSession)
{
    using Corvane::ClientCore::KWBINRequest;
    using Corvane::ClientCore::PeerSession;
    const std::string folder = ShortSocketFolder("pss");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        // This scope ends the session before its folder is removed.
        PeerSession session(nullptr, folder.c_str(), "srv");
        KWBINRequest listener(nullptr, -1, KWBINRequest::kPeerSession);
        ASSERT_TRUE(session.CreateServer(&listener));
        int client = UnixSocket();
        sockaddr_un address = UnixAddress(folder + "/srv.peer");
        ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_TRUE(PumpUntil([&] { session.Pump(); }, [&] {
            for (const PeerSession::Event& event : session.TakeEvents())
                if (event.peer == "peer-1" && event.state == PeerSession::kStateConnected)
                    return true;
            return false;
        }));
        KWBINRequest to(nullptr, -1, KWBINRequest::kPeerSession);
        to.SetPeerID("peer-1");

        Bytes taken;
        bool refused = false;
        // At most 64 pieces of 256 KiB, 16 MiB in all, so the loop ends even if nothing is
        // refused. Each piece is filled with its own number, so a lost or reordered one shows in
        // the final comparison.
        for (std::uint32_t piece = 0; piece < 64 && !refused; ++piece) {
            Corvane::EngineCore::Buffer data;
            Bytes bytes(256u << 10, std::uint8_t(piece));
            data.AddData(std::uint32_t(bytes.size()), bytes.data());
            const int sent = session.Send(&to, data);
            refused = sent == 0;
            if (!refused) {
                EXPECT_EQ(sent, int(bytes.size()));
                taken.insert(taken.end(), bytes.begin(), bytes.end());
            }
        }
        EXPECT_TRUE(refused);
        // A lower bound: the refusal must not come before the cap is reached.
        EXPECT_GE(taken.size(), std::size_t(PeerSession::kMaxWaitingToSend));

        Bytes read;
        // Draining makes room in the socket and Pump refills it from what the session holds, so
        // both must alternate.
        EXPECT_TRUE(PumpUntil([&] {
            session.Pump();
            Drain(client, read);
        }, [&] { return read.size() >= taken.size(); }));
        EXPECT_TRUE(read == taken);
        close(client);
    }
    std::filesystem::remove_all(folder);
}
