#include "MultiplayerTestSupport.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using Corvane::ClientCore::KWBINRequest;

namespace {

Bytes IdentifyPayload(std::uint32_t applicationID)
{
    Bytes payload{2};
    PutU32(payload, applicationID);
    return payload;
}

Bytes U32Payload(std::uint32_t value)
{
    Bytes payload;
    PutU32(payload, value);
    return payload;
}

Bytes EnterPayload(std::uint32_t applicationID)
{
    Bytes payload = U32Payload(applicationID);
    PutU32(payload, 8);
    payload.insert(payload.end(), {'D', 'e', 'f', 'a', 'u', 'l', 't', 0});
    return payload;
}

size_t Count(const std::vector<ParsedFrame>& frames, char kind, std::uint32_t code, std::uint32_t user)
{
    return size_t(std::count_if(frames.begin(), frames.end(), [&](const ParsedFrame& f) {
        return f.kind == kind && f.target == code && f.user == user;
    }));
}

// A raw peer on a socket: what it received, cut into frames as they complete.
struct RawPeer {
    int descriptor = -1;
    Bytes stream;
    std::vector<ParsedFrame> frames;
    ~RawPeer()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    void Read()
    {
        Drain(descriptor, stream);
        for (ParsedFrame& frame : CutFrames(stream))
            frames.push_back(frame);
    }
    bool Has(char kind, std::uint32_t code, std::uint32_t user) const { return Count(frames, kind, code, user) > 0; }
};

// Runs a game's message flush as its frame would (defined with the routing tests below).
void FlushGameMessages(Corvane::EngineCore::Kernel* kernel, Corvane::EngineCore::Game* game);

} // namespace

class Hosting : public MultiplayerFixture {
protected:
    void StartServer()
    {
        Connections().SetListenAddress("127.0.0.7");
        port = FreePort("127.0.0.7");
        Corvane::ClientCore::NetworkManager::OnCreateServer(std::uint32_t(port), network.get());
        ASSERT_TRUE(Connections().IsHosting());
        // The host's own user joins its server through the loopback: it gets id 6 and enters.
        ASSERT_TRUE(PumpUntil([&] { Frame(); },
                              [&] { return IsLocalUser(6) && Connections().GetUserSession(6) == "Default"; }));
        EXPECT_EQ(Environment().sessionStatus, 2u);
    }
    // Connects a raw client and runs its Identify and Hello with the given application id.
    void Join(RawPeer& peer, std::uint32_t applicationID)
    {
        peer.descriptor = ConnectTo("127.0.0.7", port);
        ASSERT_GE(peer.descriptor, 0);
        SendBytes(peer.descriptor, Concat({MakeFrame('T', 1, 4096, IdentifyPayload(applicationID)),
                                           MakeFrame('T', 1, 4, U32Payload(applicationID))}));
    }
    void Pump(RawPeer& peer, const std::function<bool()>& done)
    {
        ASSERT_TRUE(PumpUntil(
            [&] {
                Frame();
                peer.Read();
            },
            done));
    }
    // `peer` joins this application, reads the session's Hello and enters as user `user`, up to
    // the host's answer about user `answered`.
    void JoinAndEnter(RawPeer& peer, std::uint32_t user, std::uint32_t answered)
    {
        Join(peer, AppID());
        Pump(peer, [&] { return peer.Has('Y', 4, 1); });
        SendBytes(peer.descriptor, MakeFrame('T', user, 1, EnterPayload(AppID())));
        Pump(peer, [&] { return peer.Has('Y', 1, answered); });
    }
    // Sends user 7, whose peer reads nothing from here, events of 60,000 bytes until the host
    // drops it. The peer's pings keep it clear of the keep-alive: once the sockets' own buffers
    // are full, what the host sends it waits on the host. `frame` runs the host's frames.
    void FloodAPeerThatDoesNotRead(RawPeer& peer, const std::function<void()>& frame)
    {
        auto ping = [&, last = std::chrono::steady_clock::now()]() mutable {
            if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(200))
                return;
            last = std::chrono::steady_clock::now();
            send(peer.descriptor, MakeFrame('T', 7, 256).data(), 17, MSG_NOSIGNAL);
        };
        const std::string text(60000, 'x');
        Corvane::EngineCore::MessageManager* messages = game->GetMessageManager();
        for (int sent = 0; sent < 400 && IsRemoteUser(7); ++sent) {
            messages->PushString(text.c_str());
            ASSERT_TRUE(
                messages->QueueMessage(game->FindPlayer(7), "Brain", Corvane::EngineCore::MessageManager::kUserEvent));
            FlushGameMessages(kernel, game);
            frame();
            ping();
        }
        EXPECT_TRUE(PumpUntil(
            [&] {
                frame();
                ping();
            },
            [&] { return game->FindPlayer(7) == nullptr; }, kBeforeTheKeepAlive));
    }
    int port = 0;
};

// A client is admitted, identified, enters the session once, and its messages reach the host's
// user; scene messages reach only the users in that scene.
TEST_F(Hosting, AdmitsAClientAndServesItsFrames)
{
    network->SetSocketTimeout(kLongSocketTimeout);
    StartServer();
    RawPeer peer;
    Join(peer, AppID());
    Pump(peer, [&] { return peer.Has('Y', 4096, 1) && peer.Has('Y', 4, 1); });
    const ParsedFrame& identify = *std::find_if(peer.frames.begin(), peer.frames.end(),
                                                [](const ParsedFrame& f) { return f.target == 4096; });
    Bytes expected{2, 0x55};
    PutU32(expected, 1);
    PutU32(expected, 7);
    EXPECT_EQ(identify.payload, expected);
    const ParsedFrame& hello = *std::find_if(peer.frames.begin(), peer.frames.end(),
                                             [](const ParsedFrame& f) { return f.target == 4; });
    Bytes sessions = U32Payload(1);
    PutU32(sessions, 8);
    sessions.insert(sessions.end(), {'D', 'e', 'f', 'a', 'u', 'l', 't', 0});
    PutU32(sessions, 1);
    EXPECT_EQ(hello.payload, sessions) << "no id tail to a version-2 client";

    peer.frames.clear();
    SendBytes(peer.descriptor, MakeFrame('T', 7, 1, EnterPayload(AppID())));
    Pump(peer, [&] { return peer.Has('Y', 16, 6); });
    EXPECT_EQ(Count(peer.frames, 'Y', 1, 7), 1u) << "the joining user hears of itself once";
    EXPECT_EQ(Count(peer.frames, 'Y', 16, 7), 1u);
    EXPECT_EQ(Count(peer.frames, 'Y', 1, 6), 1u);
    EXPECT_TRUE(IsRemoteUser(7));
    EXPECT_EQ(Connections().GetSessionUserCount("Default"), 2u);

    SendBytes(peer.descriptor, MakeFrame('T', 7, 16, U32Payload(5)));
    ASSERT_TRUE(PumpUntil([&] { Frame(); }, [&] { return game->FindPlayer(7)->GetSceneID() == 5; }));

    // A scene message for scene 5 does not reach user 6 (in no scene), then does once it is there.
    std::uint32_t before = QueuedMessageBytes();
    SendBytes(peer.descriptor, MakeFrame('B', 7, 5, UserEventRecord(34, 5)));
    SendBytes(peer.descriptor, MakeFrame('T', 7, 256));
    Pump(peer, [&] { return peer.Has('Y', 512, 7); });
    EXPECT_EQ(QueuedMessageBytes(), before);
    game->FindPlayer(6)->SetSceneID(5);
    SendBytes(peer.descriptor, MakeFrame('B', 7, 5, UserEventRecord(34, 5)));
    ASSERT_TRUE(PumpUntil([&] { Frame(); }, [&] { return QueuedMessageBytes() > before; }));
    const auto& queue = game->GetMessageManager()->GetImmediateQueue();
    EXPECT_EQ(queue.GetData()[before + 2], 17) << "a scene message reaches each user as a user event";
    EXPECT_EQ(GetU32(Bytes(queue.GetData(), queue.GetData() + queue.GetLength()), before + 3), 6u);

    SendBytes(peer.descriptor, MakeFrame('T', 7, 256));
    peer.frames.clear();
    Pump(peer, [&] { return peer.Has('Y', 512, 7); });
    EXPECT_EQ(Count(peer.frames, 'B', 5, 7), 0u) << "a scene message is not sent back to its sender";

    before = QueuedMessageBytes();
    SendBytes(peer.descriptor, MakeFrame('M', 7, 6, UserEventRecord(17, 6)));
    ASSERT_TRUE(PumpUntil([&] { Frame(); }, [&] { return QueuedMessageBytes() > before; }));

    // A client that closes its socket leaves at once, not after the keep-alive's 30 s.
    close(peer.descriptor);
    peer.descriptor = -1;
    EXPECT_TRUE(PumpUntil([&] { Frame(); }, [&] { return game->FindPlayer(7) == nullptr; }, kBeforeTheKeepAlive));
    EXPECT_EQ(Connections().GetSessionUserCount("Default"), 1u);
}

// A user the host creates after its server started is announced like a client's: it gets an id
// of its own, stays local, and the session's members hear it enter.
TEST_F(Hosting, AnnouncesItsLaterLocalUsers)
{
    StartServer();
    RawPeer member;
    JoinAndEnter(member, 7, 7);

    game->CreatePlayer(40);
    auto enteredNow = [&] {
        return std::find_if(member.frames.begin(), member.frames.end(), [](const ParsedFrame& f) {
            return f.kind == 'Y' && f.target == 1 && f.user != 6 && f.user != 7;
        });
    };
    Pump(member, [&] {
        gameManager.Update();
        return game->FindPlayer(40) == nullptr && enteredNow() != member.frames.end();
    });
    ASSERT_NE(enteredNow(), member.frames.end());
    const ParsedFrame entered = *enteredNow();
    EXPECT_TRUE(IsLocalUser(entered.user));
    EXPECT_EQ(Connections().GetUserSession(entered.user), "Default");
    for (int i = 0; i < 10; ++i)
        gameManager.Update();
    Pump(member, [&] { return true; });
    EXPECT_EQ(Count(member.frames, 'Y', 1, entered.user), 1u) << "announced once";
}

// A peer with another application is refused, and what it says about other users changes nothing.
TEST_F(Hosting, RefusesOtherApplicationsAndUnadmittedRequests)
{
    StartServer();
    RawPeer member;
    JoinAndEnter(member, 7, 7);

    RawPeer stranger;
    Join(stranger, AppID() + 1);
    Pump(stranger, [&] { return stranger.Has('Y', 1024, 1); });
    EXPECT_FALSE(stranger.Has('Y', 4096, 1));
    // Not admitted: leaving, scenes and joins about others are ignored.
    SendBytes(stranger.descriptor, Concat({MakeFrame('T', 7, 2), MakeFrame('T', 6, 2), MakeFrame('T', 7, 16, U32Payload(9)),
                                           MakeFrame('T', 8, 1, EnterPayload(AppID()))}));
    // An admitted peer cannot speak about users it does not hold either.
    SendBytes(member.descriptor, Concat({MakeFrame('T', 6, 2), MakeFrame('T', 6, 16, U32Payload(9))}));
    SendBytes(member.descriptor, MakeFrame('T', 7, 256));
    Pump(member, [&] { return member.Has('Y', 512, 7); });
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(Connections().GetUserSession(7), "Default");
    EXPECT_EQ(Connections().GetUserSession(6), "Default");
    EXPECT_TRUE(IsLocalUser(6));
    EXPECT_EQ(game->FindPlayer(6)->GetSceneID(), 0u);
    EXPECT_EQ(game->FindPlayer(7)->GetSceneID(), 0u);
    EXPECT_EQ(game->FindPlayer(8), nullptr);
}

// A user in no session who changes scene is news to nobody: the users of the session last
// notified do not hear of it.
TEST_F(Hosting, NotifiesNobodyAboutAUserInNoSession)
{
    StartServer();
    RawPeer member;
    JoinAndEnter(member, 7, 6);

    RawPeer outsider;
    Join(outsider, AppID());
    Pump(outsider, [&] { return outsider.Has('Y', 4096, 1) && outsider.Has('Y', 4, 1); });
    const ParsedFrame& identify = *std::find_if(outsider.frames.begin(), outsider.frames.end(),
                                                [](const ParsedFrame& f) { return f.target == 4096; });
    ASSERT_GE(identify.payload.size(), 10u);
    const std::uint32_t user = GetU32(identify.payload, 6);
    ASSERT_NE(user, 7u);
    EXPECT_EQ(Connections().GetUserSession(user), "");

    SendBytes(outsider.descriptor, Concat({MakeFrame('T', user, 16, U32Payload(9)), MakeFrame('T', user, 256)}));
    Pump(outsider, [&] { return outsider.Has('Y', 512, user); });
    SendBytes(member.descriptor, MakeFrame('T', 7, 256));
    Pump(member, [&] { return member.Has('Y', 512, 7); });
    EXPECT_FALSE(member.Has('Y', 16, user)) << "the scene of a user in no session went to another session's users";
}

// A version-1 client keeps an id above 4 that nobody holds, and no later client is given it:
// each joins with an id of its own and is answered when it enters the session.
TEST_F(Hosting, NeverHandsOutAnIdThatIsHeld)
{
    StartServer();
    // Version 1 speaks with S frames; the server's Hello ends with 0x55 and the id it gives.
    auto joinAsVersionOne = [&](RawPeer& peer, std::uint32_t user) {
        peer.descriptor = ConnectTo("127.0.0.7", port);
        ASSERT_GE(peer.descriptor, 0);
        SendBytes(peer.descriptor, MakeFrame('S', user, 4, U32Payload(AppID())));
        Pump(peer, [&] { return std::any_of(peer.frames.begin(), peer.frames.end(), [](const ParsedFrame& f) { return f.kind == 'S' && f.target == 4; }); });
    };
    auto assignedByHello = [](const RawPeer& peer) {
        const ParsedFrame& hello = *std::find_if(peer.frames.begin(), peer.frames.end(),
                                                 [](const ParsedFrame& f) { return f.kind == 'S' && f.target == 4; });
        EXPECT_GE(hello.payload.size(), 5u);
        EXPECT_EQ(hello.payload[hello.payload.size() - 5], 0x55);
        return GetU32(hello.payload, hello.payload.size() - 4);
    };
    RawPeer keeper;
    joinAsVersionOne(keeper, 7);
    EXPECT_EQ(assignedByHello(keeper), 7u) << "an id above 4 that nobody holds is kept";
    RawPeer small;
    joinAsVersionOne(small, 3);
    const std::uint32_t smallID = assignedByHello(small);
    RawPeer copycat;
    joinAsVersionOne(copycat, 7);
    const std::uint32_t copycatID = assignedByHello(copycat);
    RawPeer modern;
    Join(modern, AppID());
    Pump(modern, [&] { return modern.Has('Y', 4096, 1); });
    const ParsedFrame& identify = *std::find_if(modern.frames.begin(), modern.frames.end(),
                                                [](const ParsedFrame& f) { return f.target == 4096; });
    ASSERT_EQ(identify.payload.size(), 10u);
    const std::uint32_t modernID = GetU32(identify.payload, 6);
    std::vector<std::uint32_t> ids = {6, 7, smallID, copycatID, modernID};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end())
        << "ids " << smallID << ", " << copycatID << " and " << modernID << " beside the host's 6 and the kept 7";

    struct Member {
        RawPeer& peer;
        char kind;
        std::uint32_t id;
    };
    for (const Member& m : {Member{keeper, 'S', 7}, Member{small, 'S', smallID}, Member{modern, 'T', modernID}}) {
        SCOPED_TRACE(m.id);
        SendBytes(m.peer.descriptor, MakeFrame(m.kind, m.id, 1, EnterPayload(AppID())));
        const char answerKind = m.kind == 'S' ? 'S' : 'Y';
        Pump(m.peer, [&] { return m.peer.Has(answerKind, 1, m.id); });
        EXPECT_TRUE(IsRemoteUser(m.id));
    }
    EXPECT_EQ(Connections().GetSessionUserCount("Default"), 4u);
}

class Joining : public MultiplayerFixture {
protected:
    void Connect(int serverPort)
    {
        Corvane::ClientCore::ServerInfos record;
        record.id = 1;
        record.host = "127.0.0.9";
        record.port = serverPort;
        Environment().servers.Remove(1);
        Environment().servers.Add(1, record);
        // A script chooses the server; the next frame connects to it.
        Frame();
        Table().currentServerId = 1;
        Table().serverStatus = 1;
        Frame();
        ASSERT_EQ(Environment().targetServerId, 1u);
    }
    void AcceptAndHello(int listener, RawPeer& server)
    {
        ASSERT_TRUE(PumpUntil(
            [&] {
                Frame();
                if (server.descriptor < 0) {
                    pollfd one{listener, POLLIN, 0};
                    if (poll(&one, 1, 0) > 0)
                        server.descriptor = accept(listener, nullptr, nullptr);
                }
                if (server.descriptor >= 0)
                    server.Read();
            },
            [&] { return server.Has('S', 4, mainUser); }));
    }
    void Pump(RawPeer& server, const std::function<bool()>& done, double seconds = kPumpSeconds)
    {
        ASSERT_TRUE(PumpUntil(
            [&] {
                Frame();
                server.Read();
            },
            done, seconds));
    }
    // A server listening on 127.0.0.9 that this client, its main user known, connects to.
    void ListenAndConnect(int& listener)
    {
        const int port = FreePort("127.0.0.9");
        listener = ListenOn("127.0.0.9", port);
        ASSERT_GE(listener, 0);
        mainUser = game->GetMainUserID();
        ASSERT_NO_FATAL_FAILURE(Connect(port));
    }
    // The same, up to the client's Hello on the server's side of the connection.
    void ConnectAndHello(int& listener, RawPeer& server)
    {
        ASSERT_NO_FATAL_FAILURE(ListenAndConnect(listener));
        ASSERT_NO_FATAL_FAILURE(AcceptAndHello(listener, server));
    }
    // The server's answer to the client's Identify, which makes its main user `id`, and the
    // Hello of a server with no users.
    Bytes IdAnswerAndHello(std::uint32_t id)
    {
        Bytes answer{2, 0x55};
        PutU32(answer, mainUser);
        PutU32(answer, id);
        return Concat({MakeFrame('Y', mainUser, 4096, answer), MakeFrame('Y', mainUser, 4, U32Payload(0))});
    }
    // The server makes the client's main user 12, with a remote user 20 in its session, up to
    // the client knowing both.
    void AnswerWithUsers12And20(RawPeer& server)
    {
        SendBytes(server.descriptor, Concat({IdAnswerAndHello(12), MakeFrame('Y', 20, 1, EnterPayload(AppID()))}));
        Pump(server, [&] { return IsLocalUser(12) && IsRemoteUser(20); });
    }
    std::uint32_t mainUser = 0;
};

// The client joins, takes the id the server gives it, reads an empty server's Hello, and keeps
// its users against reports about ids it did not ask for.
TEST_F(Joining, TakesItsIdAndKeepsItsUsers)
{
    int listener = -1;
    RawPeer server;
    ASSERT_NO_FATAL_FAILURE(ConnectAndHello(listener, server));
    ASSERT_TRUE(server.Has('T', 4096, mainUser));
    EXPECT_EQ(std::find_if(server.frames.begin(), server.frames.end(),
                           [](const ParsedFrame& f) { return f.target == 4096; })
                  ->payload,
              IdentifyPayload(AppID()));

    SendBytes(server.descriptor, IdAnswerAndHello(12));
    Pump(server, [&] { return IsLocalUser(12) && Environment().serverStatus == 2; });

    // Answers about ids this client never asked for rename nothing.
    Bytes foreign{2, 0x55};
    PutU32(foreign, 12);
    PutU32(foreign, 99);
    Bytes helloTail = U32Payload(0);
    helloTail.push_back(0x55);
    PutU32(helloTail, 55);
    SendBytes(server.descriptor,
              Concat({MakeFrame('Y', 12, 4096, {2, 0x55, 12, 0, 0}), MakeFrame('Y', 12, 4096, foreign), MakeFrame('Y', 55, 4, helloTail), MakeFrame('Y', 20, 1, EnterPayload(AppID())),
                      MakeFrame('Y', 20, 16, U32Payload(4)), MakeFrame('Y', 12, 2), MakeFrame('Y', 12, 512)}));
    Pump(server, [&] { return IsRemoteUser(20) && game->FindPlayer(20)->GetSceneID() == 4; });
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_TRUE(IsLocalUser(12));
    EXPECT_EQ(game->FindPlayer(99), nullptr);
    EXPECT_EQ(game->FindPlayer(55), nullptr) << "an id tail about another user renames nobody";
    EXPECT_EQ(game->GetMainUserID(), 12u);
    EXPECT_GE(Connections().GetLastRoundTrip(), 0.0f);

    std::uint32_t before = QueuedMessageBytes();
    SendBytes(server.descriptor, MakeFrame('M', 20, 12, UserEventRecord(17, 12)));
    Pump(server, [&] { return QueuedMessageBytes() > before; });

    // The no-user id is nobody's: a rename to it changes nothing, and the connection keeps the user.
    EXPECT_FALSE(gameManager.ChangePlayerID(12, Corvane::ClientCore::KWBINRequest::kNoUser));
    EXPECT_TRUE(IsLocalUser(12));
    EXPECT_TRUE(Connections().HasUserRequest(12));

    // Refused: the client drops its server and session.
    SendBytes(server.descriptor, MakeFrame('Y', 12, 1024));
    Pump(server, [&] { return Environment().serverStatus == 0 && !Connections().IsRunning(); });
    close(listener);
}

// A server's Hello answer lists its sessions, and so does the list it sends with the news of a
// user entering the session: a name listed twice keeps its last count, and the longest list a
// frame holds is read whole in one go.
TEST_F(Joining, ReadsTheSessionsAServerLists)
{
    int listener = -1;
    RawPeer server;
    ASSERT_NO_FATAL_FAILURE(ConnectAndHello(listener, server));
    SendBytes(server.descriptor, IdAnswerAndHello(12));
    Pump(server, [&] { return IsLocalUser(12) && Environment().serverStatus == 2; });

    struct Listed {
        std::string name;
        std::uint32_t users;
    };
    std::vector<Listed> longest;
    // Each name of six characters takes 15 bytes of the payload, with its length and count.
    for (std::uint32_t i = 0; 4 + 15 * (i + 1) <= Corvane::ClientCore::KWBINFrameHeader::kDefaultMaxPayload; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "s%05u", unsigned(i));
        longest.push_back({name, i});
    }
    const std::vector<std::vector<Listed>> lists{{{"Beta", 3}, {"Alpha", 1}, {"Beta", 5}, {"Gamma", 0}}, longest};
    for (const std::vector<Listed>& list : lists) {
        SCOPED_TRACE(list.size());
        Bytes hello = U32Payload(std::uint32_t(list.size()));
        std::map<std::uint32_t, const Listed*> expected;
        for (const Listed& session : list) {
            PutU32(hello, std::uint32_t(session.name.size() + 1));
            hello.insert(hello.end(), session.name.begin(), session.name.end());
            hello.push_back(0);
            PutU32(hello, session.users);
            expected[Corvane::EngineCore::Crc32::ComputeString(session.name.c_str(), 0)] = &session;
        }
        SendBytes(server.descriptor,
                  Concat({MakeFrame('Y', 20, 1, EnterPayload(AppID())), MakeFrame('Y', 20, 4, hello)}));
        auto& sessions = Environment().servers.Find(1)->sessions;
        Pump(server, [&] { return sessions.GetCount() == expected.size(); });
        for (const auto& [id, session] : expected) {
            const Corvane::ClientCore::SessionInfos* read = sessions.Find(id);
            ASSERT_NE(read, nullptr) << session->name;
            EXPECT_STREQ(read->name.GetBuffer(), session->name.c_str());
            EXPECT_EQ(read->userCount, session->users);
        }
    }
    close(listener);
}

// Each server's session list is held of the game budget from when it arrives: a new list
// replaces the old one's share, and a list past the budget is not kept, the server showing no
// sessions, with one refusal of the budget.
TEST_F(Joining, AServersSessionListIsChargedToTheGameBudget)
{
    using Corvane::ClientCore::NetworkEnvironment;
    using Corvane::EngineCore::GameBudget;
    int listener = -1;
    RawPeer server;
    ASSERT_NO_FATAL_FAILURE(ConnectAndHello(listener, server));
    SendBytes(server.descriptor, IdAnswerAndHello(12));
    Pump(server, [&] { return IsLocalUser(12) && Environment().serverStatus == 2; });
    auto list = [this](char letter) {
        Bytes hello = U32Payload(2000);
        for (std::uint32_t i = 0; i < 2000; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%c%05u", letter, unsigned(i));
            PutU32(hello, 7);
            hello.insert(hello.end(), name, name + 7);
            PutU32(hello, 1);
        }
        return Concat({MakeFrame('Y', 20, 1, EnterPayload(AppID())), MakeFrame('Y', 20, 4, hello)});
    };
    const std::uint64_t before = Environment().held.GetBytes();
    auto& sessions = Environment().servers.Find(1)->sessions;
    // 2,000 sessions of six characters, kept here and in the scripts' copy.
    const std::uint64_t listBytes = 2000 * (NetworkEnvironment::kHeldPerSession + 2 * 7);
    for (const char letter : {'a', 'b'}) {
        SCOPED_TRACE(letter);
        SendBytes(server.descriptor, list(letter));
        Pump(server, [&] { return sessions.GetCount() == 2000 && sessions.GetValueAt(0).name.GetBuffer()[0] == letter; });
        EXPECT_EQ(NetworkEnvironment::MeasureSessionBytes(*Environment().servers.Find(1)), listBytes);
        EXPECT_EQ(Environment().held.GetBytes(), before + listBytes) << "the list replaces the one before it";
    }

    const auto oldLimit = GameBudget::GetLimit();
    const auto refusals = GameBudget::GetRefusalCount();
    // Room for half a list once the old one is given back.
    GameBudget::SetLimit(GameBudget::GetUsed() - listBytes / 2);
    SendBytes(server.descriptor, list('c'));
    Pump(server, [&] { return GameBudget::GetRefusalCount() > refusals; });
    GameBudget::SetLimit(oldLimit);
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 1);
    EXPECT_EQ(sessions.GetCount(), 0u);
    EXPECT_EQ(Environment().held.GetBytes(), before) << "the old list went with the refused one";
    // The scripts' copy follows the server's empty table.
    Pump(server, [&] { return Table().servers.Find(1) == nullptr || Table().servers.Find(1)->sessions.GetCount() == 0; });

    SendBytes(server.descriptor, list('d'));
    Pump(server, [&] { return sessions.GetCount() == 2000; });
    EXPECT_EQ(Environment().held.GetBytes(), before + listBytes);
    close(listener);
}

// Until the first answer the client asks again at most once a second, and a server that closes
// its socket is noticed at once rather than by the keep-alive.
TEST_F(Joining, PacesPingsAndNoticesAClosedServer)
{
    network->SetSocketTimeout(kLongSocketTimeout);
    int listener = -1;
    RawPeer server;
    ASSERT_NO_FATAL_FAILURE(ConnectAndHello(listener, server));
    // The server's version is not known yet: frames other than Identify are of kind S. A slow
    // machine only delays pings, so the count over a window has an upper bound.
    Pump(server, [&] { return Count(server.frames, 'S', 256, mainUser) >= 1; });
    PumpUntil([&] {
        Frame();
        server.Read();
    }, [] { return false; }, 1.5);
    EXPECT_LE(Count(server.frames, 'S', 256, mainUser), 3u);

    // The keep-alive would notice only after 30 s of silence: the close is seen well before.
    close(server.descriptor);
    server.descriptor = -1;
    EXPECT_TRUE(PumpUntil([&] { Frame(); }, [&] { return !Connections().IsRunning() && Environment().serverStatus == 0; },
                          kBeforeTheKeepAlive));
    close(listener);
}

// A server that never answers: each silent period sends a Ping, and the third unanswered reply
// period ends the connection.
TEST_F(Joining, KeepAliveRetriesEndInTimedOut)
{
    network->SetSocketTimeout(1);
    int listener = -1;
    ASSERT_NO_FATAL_FAILURE(ListenAndConnect(listener));
    std::vector<int> accepted;
    Bytes ignored;
    bool ended = PumpUntil(
        [&] {
            Frame();
            pollfd one{listener, POLLIN, 0};
            while (poll(&one, 1, 0) > 0)
                accepted.push_back(accept(listener, nullptr, nullptr));
            for (int descriptor : accepted)
                Drain(descriptor, ignored);
        },
        // The thread ends first; the main thread clears the server's status at its next update.
        [&] { return !Connections().IsRunning() && Environment().serverStatus == 0; }, 60.0);
    EXPECT_TRUE(ended);
    EXPECT_GE(accepted.size(), 2u) << "a silent server is reconnected before the connection ends";
    for (int descriptor : accepted)
        close(descriptor);
    close(listener);
}

// The search probes 127.0.0.1 upwards, skips 127.0.0.127 and stops at the first server that
// answers a Ping.
TEST_F(Joining, SearchFindsTheFirstAnsweringLoopbackServer)
{
    struct Case {
        std::vector<const char*> listening;
        const char* found;
    };
    const Case cases[] = {{{"127.0.0.7", "127.0.0.9"}, "127.0.0.7"}, {{"127.0.0.127", "127.0.0.128"}, "127.0.0.128"}};
    for (const Case& c : cases) {
        int port = FreePort("127.0.0.7");
        std::vector<int> listeners;
        for (const char* address : c.listening)
            listeners.push_back(ListenOn(address, port));
        std::atomic<bool> stop{false};
        // The responder outlives the search's wait: it stops when told, or after that time.
        const auto responderEnd = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        std::thread responder([&] {
            while (!stop.load() && std::chrono::steady_clock::now() < responderEnd) {
                for (int listener : listeners) {
                    pollfd one{listener, POLLIN, 0};
                    if (poll(&one, 1, 0) <= 0)
                        continue;
                    int client = accept(listener, nullptr, nullptr);
                    pollfd in{client, POLLIN, 0};
                    if (poll(&in, 1, 200) > 0) {
                        std::uint8_t byte = 0;
                        if (recv(client, &byte, 1, 0) == 1)
                            send(client, "SMS3", 4, MSG_NOSIGNAL);
                    }
                    close(client);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        Corvane::ClientCore::NetworkManager::OnSearchForServers(std::uint32_t(port), network.get());
        bool done = PumpUntil([&] { Frame(); }, [&] { return Environment().networkStatus == 3; }, 60.0);
        stop.store(true);
        responder.join();
        for (int listener : listeners)
            close(listener);
        ASSERT_TRUE(done) << c.found;
        std::uint32_t id = Corvane::EngineCore::Crc32::ComputeString(c.found, 0);
        ASSERT_NE(Environment().servers.Find(id), nullptr) << c.found;
        EXPECT_EQ(Environment().servers.GetCount(), 1u);
        EXPECT_EQ(Environment().servers.Find(id)->port, port);
        EXPECT_STREQ(Environment().servers.Find(id)->session.GetBuffer(), "Default");
    }
}

// A loopback address that takes the search's Ping and never answers holds the search up to the
// socket time-out; stopping the search meanwhile (here by a disconnection on the main thread)
// ends the connection thread at once instead of after that wait.
TEST_F(Joining, StoppingASearchDoesNotWaitForASilentAddress)
{
    network->SetSocketTimeout(kLongSocketTimeout);
    const int port = FreePort("127.0.0.1");
    const int listener = ListenOn("127.0.0.1", port);
    ASSERT_GE(listener, 0);
    Corvane::ClientCore::NetworkManager::OnSearchForServers(std::uint32_t(port), network.get());
    int probe = -1;
    std::uint8_t byte = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            Frame();
            pollfd one{probe < 0 ? listener : probe, POLLIN, 0};
            if (poll(&one, 1, 0) <= 0)
                return;
            if (probe < 0) {
                probe = accept(listener, nullptr, nullptr);
            } else if (recv(probe, &byte, 1, 0) != 1) {
                close(probe);
                probe = -1;
            }
        },
        [&] { return byte == 'S'; }));
    ASSERT_TRUE(Connections().IsRunning());
    Connections().Connect(Corvane::EngineCore::Origin::Player, Corvane::EngineCore::String(),
                          Corvane::ClientCore::KWBINRequest::kNoPort);
    EXPECT_FALSE(Connections().IsRunning());
    close(probe);
    close(listener);
}

namespace {

void FlushGameMessages(Corvane::EngineCore::Kernel* kernel, Corvane::EngineCore::Game* game)
{
    kernel->SetCurrentGame(game);
    game->GetMessageManager()->FlushMessages();
    kernel->SetCurrentGame(nullptr);
}

void QueueUserEvent(Corvane::EngineCore::Game* game, std::uint32_t user)
{
    Corvane::EngineCore::MessageManager* messages = game->GetMessageManager();
    messages->PushString("onHi");
    ASSERT_TRUE(messages->QueueMessage(game->FindPlayer(user), "Brain", Corvane::EngineCore::MessageManager::kUserEvent));
}

} // namespace

// While the session is connected an event for a remote user leaves as an M frame, and a scene
// message leaves as a B frame and is delivered here too; without a session nothing leaves.
TEST_F(Hosting, RoutesMessagesToRemoteUsersAndScenes)
{
    StartServer();
    RawPeer peer;
    JoinAndEnter(peer, 7, 7);
    ASSERT_EQ(Table().sessionStatus, 2u);
    peer.frames.clear();

    QueueUserEvent(game, 7);
    CommandBufferRecord scene(UserEventRecord(34, 5));
    game->GetMessageManager()->AppendRawMessages(scene.buffer);
    FlushGameMessages(kernel, game);
    Pump(peer, [&] { return peer.Has('M', 7, 6) && peer.Has('B', 5, 6); });
    EXPECT_EQ(Count(peer.frames, 'M', 7, 6), 1u);
    EXPECT_EQ(Count(peer.frames, 'B', 5, 6), 1u);

    Table().sessionStatus = 0;
    QueueUserEvent(game, 7);
    FlushGameMessages(kernel, game);
    Table().sessionStatus = 2;
    SendBytes(peer.descriptor, MakeFrame('T', 7, 256));
    Pump(peer, [&] { return peer.Has('Y', 512, 7); });
    EXPECT_EQ(Count(peer.frames, 'M', 7, 6), 1u) << "nothing is routed without a session";
}

// A client that stops reading is dropped once a megabyte of messages waits for it, instead of
// the host keeping all it is sent; it leaves the session as one that timed out would. Closing
// its connection does not wait on what it left unread: no frame of the host takes long.
TEST_F(Hosting, DropsAClientThatDoesNotReadWhatItIsSent)
{
    network->SetSocketTimeout(kLongSocketTimeout);
    StartServer();
    RawPeer peer;
    JoinAndEnter(peer, 7, 7);
    std::chrono::steady_clock::duration longestFrame{};
    FloodAPeerThatDoesNotRead(peer, [&] {
        const auto start = std::chrono::steady_clock::now();
        Frame();
        longestFrame = std::max(longestFrame, std::chrono::steady_clock::now() - start);
    });
    // A close that lingered would hold the frame up to the 30 s time-out.
    EXPECT_LT(longestFrame, std::chrono::seconds(5));
    EXPECT_EQ(Connections().GetSessionUserCount("Default"), 1u);
    EXPECT_TRUE(IsLocalUser(6)) << "the host's own user stays in its session";
}

// An event a client's script sends its server (server.sendEvent queues it to the server's id)
// leaves on the main connection as an M frame to that id, and is not kept here.
TEST_F(Joining, SendsItsServerTheEventsForIt)
{
    int listener = -1;
    RawPeer server;
    ASSERT_NO_FATAL_FAILURE(ConnectAndHello(listener, server));
    SendBytes(server.descriptor, IdAnswerAndHello(12));
    Pump(server, [&] { return IsLocalUser(12) && Environment().serverStatus == 2; });
    Environment().sessionStatus = 2;
    Frame();
    ASSERT_EQ(Table().sessionStatus, 2u);

    Corvane::EngineCore::MessageManager* messages = game->GetMessageManager();
    messages->PushString("onHi");
    ASSERT_TRUE(messages->QueueMessageToID(Table().currentServerId, "Brain", Corvane::EngineCore::MessageManager::kUserEvent));
    messages->PushString("onHi");
    ASSERT_TRUE(messages->QueueMessageToID(Table().currentServerId + 1, "Brain", Corvane::EngineCore::MessageManager::kUserEvent));
    FlushGameMessages(kernel, game);
    Pump(server, [&] { return server.Has('M', 1, 12); });
    // The answer to a ping follows whatever the client queued before it.
    SendBytes(server.descriptor, MakeFrame('Y', 12, 256));
    Pump(server, [&] { return server.Has('S', 512, 12) || server.Has('T', 512, 12); });
    EXPECT_EQ(Count(server.frames, 'M', 1, 12), 1u);
    EXPECT_EQ(Count(server.frames, 'M', 2, 12), 0u) << "an id that is neither a user's nor the server's goes nowhere";
    EXPECT_EQ(QueuedMessageBytes(), 0u);
    close(listener);
}

// On a host the server is this device: a client's event for an id that names no user reaches
// the host's main user; ids of users, present or handed out, and unassigned ones do not.
TEST_F(Hosting, GivesItsMainUserTheEventsForTheServer)
{
    StartServer();
    RawPeer peer;
    JoinAndEnter(peer, 7, 7);
    struct Case {
        std::uint32_t target;
        bool reachesTheMainUser;
    };
    const Case cases[] = {
        {0x9ABCDEF0u, true},
        {Corvane::EngineCore::Crc32::ComputeString("127.0.0.1", 0), true},
        {7, false},
        {5, false},
        {3, false},
        {0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::uint32_t before = QueuedMessageBytes();
        SendBytes(peer.descriptor, Concat({MakeFrame('M', 7, c.target, UserEventRecord(17, c.target)), MakeFrame('T', 7, 256)}));
        peer.frames.clear();
        Pump(peer, [&] { return peer.Has('Y', 512, 7); });
        for (int i = 0; i < 3; ++i)
            Frame();
        const auto& queue = game->GetMessageManager()->GetImmediateQueue();
        ASSERT_EQ(QueuedMessageBytes() > before, c.reachesTheMainUser);
        if (c.reachesTheMainUser) {
            EXPECT_EQ(queue.GetData()[before + 2], 17);
            EXPECT_EQ(GetU32(Bytes(queue.GetData(), queue.GetData() + queue.GetLength()), before + 3), 6u);
        }
    }
}

// A user created after joining is announced once and renamed by the answer; scene changes and
// removals of local users are reported, and a removed remote user leaves the game.
TEST_F(Joining, AnnouncesNewUsersAndReportsTheirScenes)
{
    int listener = -1;
    RawPeer server;
    ASSERT_NO_FATAL_FAILURE(ConnectAndHello(listener, server));
    AnswerWithUsers12And20(server);
    // The script chose the server's "Default" session, which is joined.
    std::uint32_t sessionId = Corvane::EngineCore::Crc32::ComputeString("Default", 0);
    Table().servers.Find(1)->sessions.AddEmpty(sessionId);
    Table().servers.Find(1)->sessions.Find(sessionId)->name = "Default";
    Table().currentSessionId = Environment().targetSessionId = sessionId;
    Environment().sessionStatus = Table().sessionStatus = 2;

    game->CreatePlayer(40);
    for (int i = 0; i < 5; ++i)
        gameManager.Update();
    Pump(server, [&] { return server.Has('T', 16384, 40); });
    for (int i = 0; i < 5; ++i)
        gameManager.Update();
    Pump(server, [&] { return true; });
    EXPECT_EQ(Count(server.frames, 'T', 16384, 40), 1u);
    Bytes renamed{2, 0x55};
    PutU32(renamed, 40);
    PutU32(renamed, 41);
    SendBytes(server.descriptor, MakeFrame('Y', 41, 16384, renamed));
    Pump(server, [&] { return IsLocalUser(41) && server.Has('T', 1, 41) && server.Has('T', 16, 41); });

    Corvane::EngineCore::GamePlayer* user = game->FindPlayer(12);
    user->SetSceneID(3);
    game->NotifyPlayerSceneChanged(user);
    user->SetSceneID(0);
    game->NotifyPlayerSceneChanged(user);
    gameManager.RemovePlayer(12);
    gameManager.RemovePlayer(20);
    Pump(server, [&] { return server.Has('T', 2, 12); });
    EXPECT_TRUE(server.Has('T', 16, 12));
    EXPECT_TRUE(server.Has('T', 32, 12));
    EXPECT_TRUE(IsLocalUser(12));
    EXPECT_EQ(game->FindPlayer(20), nullptr);
    close(listener);
}

// An independent peer checks the host's exact answers and sends malformed frames: each is
// skipped (the host still answers a Ping), and a frame over the length limit closes the
// connection. The host's own user is untouched throughout.
TEST_F(Hosting, IndependentPeerFindsExactBytesAndSurvivableErrors)
{
    StartServer();
    std::string script = std::string(CORVANE_MULTIPLAYER_PEERS) + "/kwbin_peer.py";
    std::vector<std::string> arguments = {"python3", script, std::to_string(port), std::to_string(AppID())};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    pid_t child = -1;
    ASSERT_EQ(posix_spawnp(&child, "python3", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string transcript;
    bool ended = PumpUntil(
        [&] {
            Frame();
            pollfd one{output[0], POLLIN, 0};
            char chunk[512];
            while (poll(&one, 1, 0) > 0) {
                ssize_t got = read(output[0], chunk, sizeof chunk);
                if (got <= 0) {
                    close(output[0]);
                    output[0] = -1;
                    return;
                }
                transcript.append(chunk, size_t(got));
            }
        },
        [&] { return output[0] < 0; }, 120.0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(ended);
    const char* expected = "identify exact\nhello exact\n"
                           "enter-short skipped\nenter-name-past-end skipped\nenter-name-unterminated skipped\n"
                           "scene-short skipped\ndiffusion-count-past-end skipped\nvoice-length-past-end skipped\n"
                           "voice-short skipped\nmessage-short skipped\nscene-message-short skipped\n"
                           "message-bad-record skipped\nunknown-kind skipped\nunknown-code skipped\ngarbage skipped\n"
                           "identify-short skipped\nhello-short skipped\nserver-frame-from-client skipped\n"
                           "oversized closed\n";
    EXPECT_EQ(transcript, expected);
    EXPECT_TRUE(IsLocalUser(6));
    EXPECT_TRUE(Connections().IsHosting());
}

// Voice goes to the users of the sender's diffusion list, and the connection that carried it
// keeps its main role: it still hears of the session's changes. Ids in the list that name no
// user are dropped, and a repeated id is kept once, in the order of its first place.
TEST_F(Hosting, RelaysVoiceToTheDiffusionListAndKeepsTheConnectionsRole)
{
    StartServer();
    RawPeer first;
    JoinAndEnter(first, 7, 7);
    RawPeer second;
    Join(second, AppID());
    Pump(second, [&] { return second.Has('Y', 4096, 1); });
    SendBytes(second.descriptor, MakeFrame('T', 8, 1, EnterPayload(AppID())));
    Pump(second, [&] { return second.Has('Y', 1, 8) && second.Has('Y', 1, 7); });
    // A second listening user on the same connection: the connection still reads each frame once.
    SendBytes(second.descriptor, MakeFrame('T', 2, 4096, IdentifyPayload(AppID())));
    Pump(second, [&] { return second.Has('Y', 4096, 2); });
    SendBytes(second.descriptor, MakeFrame('T', 9, 1, EnterPayload(AppID())));
    Pump(second, [&] { return second.Has('Y', 1, 9); });

    const std::vector<std::uint32_t> sent{99, 8, 123456, 8, 6, 0xFFFFFFFFu, 6, 9, 0};
    Bytes list;
    PutU32(list, 0);
    PutU32(list, std::uint32_t(sent.size()));
    for (std::uint32_t id : sent)
        PutU32(list, id);
    Bytes voice;
    PutU32(voice, 4);
    voice.insert(voice.end(), {0x40, 0x1F, 1, 0, 1, 2, 3, 4});
    // System frames and voice are handed over separately: the list is known before voice flows.
    SendBytes(first.descriptor, Concat({MakeFrame('T', 7, 64, list), MakeFrame('T', 7, 256)}));
    Pump(first, [&] { return first.Has('Y', 512, 7); });
    const Corvane::EngineCore::Array<std::uint32_t>& kept = game->FindPlayer(7)->GetDiffusionList();
    EXPECT_EQ(std::vector<std::uint32_t>(kept.begin(), kept.end()), (std::vector<std::uint32_t>{8, 6, 9}));
    EXPECT_TRUE(game->FindPlayer(7)->IsUserInDiffusionList(6));
    EXPECT_FALSE(game->FindPlayer(7)->IsUserInDiffusionList(99));
    SendBytes(first.descriptor, MakeFrame('N', 7, 0, voice));
    Pump(second, [&] { return second.Has('N', 0, 7); });
    // Anything more of that frame was forwarded in the same turn; later ones would have come by now.
    second.frames.clear();
    SendBytes(first.descriptor, MakeFrame('N', 7, 0, voice));
    Pump(second, [&] { return second.Has('N', 0, 7); });
    for (int i = 0; i < 10; ++i) {
        Frame();
        second.Read();
    }
    EXPECT_EQ(Count(second.frames, 'N', 0, 7), 1u);

    first.frames.clear();
    SendBytes(second.descriptor, MakeFrame('T', 8, 16, U32Payload(2)));
    Pump(first, [&] { return first.Has('Y', 16, 8); });
}

namespace {

Bytes VoicePayload(const Bytes& data)
{
    Bytes payload = U32Payload(std::uint32_t(data.size()));
    payload.insert(payload.end(), {0x40, 0x1F, 1, 0});  // 8,000 Hz, one channel
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

} // namespace

// Voice from a remote user plays into the connection's stream; its gains follow the speaker's
// place against the first local user's sound source (the listener), by distance and side.
TEST_F(Joining, PlaysVoiceWithGainsFromTheSpeakersPlace)
{
    int listener = -1;
    RawPeer server;
    ASSERT_NO_FATAL_FAILURE(ConnectAndHello(listener, server));
    AnswerWithUsers12And20(server);

    Corvane::EngineCore::ObjectFactory* objects = kernel->GetObjectFactory();
    Corvane::EngineCore::Object* ears = objects->CreateObject(0, 0);
    Corvane::EngineCore::Object* mouth = objects->CreateObject(0, 0);
    game->FindPlayer(12)->SetLocalSoundSourceObject(ears);
    Corvane::EngineCore::GamePlayer* speaker = game->FindPlayer(20);

    // Voice from a user the game does not know, and voice without data, play nowhere.
    SendBytes(server.descriptor, Concat({MakeFrame('N', 99, 0, VoicePayload({1, 2})), MakeFrame('N', 20, 0, VoicePayload({}))}));
    SendBytes(server.descriptor, MakeFrame('N', 20, 0, VoicePayload({1, 2, 3, 4})));
    KWBINRequest* request = Connections().GetMainRequest();
    auto heard = [&] {
        return request->voiceStream != nullptr ? request->voiceStream->GetInput().GetLength() : 0u;
    };
    Pump(server, [&] { return heard() >= 4; });
    EXPECT_EQ(heard(), 4u);
    EXPECT_EQ(request->voiceStream->GetSampleRate(), 8000);
    EXPECT_EQ(request->voiceStream->GetChannelCount(), 1);

    struct Case {
        const char* what;
        bool placed;
        Corvane::EngineCore::Vector3 at;
        float reference;
        std::int32_t left, right;
    };
    // The listener stands at the origin facing down -Z, its X axis pointing right.
    const Case cases[] = {
        {"a speaker with no sound source is heard at full gain", false, {0, 0, 0}, 1.0f, 65536, 65536},
        {"1 unit to the right: the left ear hears the least", true, {1, 0, 0}, 1.0f, 13107, 65536},
        {"10 units to the right: both gains at their floor", true, {10, 0, 0}, 1.0f, 13107, 13107},
        {"3 units to the left", true, {-3, 0, 0}, 1.0f, 43690, 13107},
        {"3 units ahead: a third in both ears", true, {0, 0, -3}, 1.0f, 21845, 21845},
        {"a reference distance of 0", true, {0, 0, -3}, 0.0f, 13107, 13107},
    };
    std::uint32_t total = heard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        speaker->SetLocalSoundSourceObject(c.placed ? mouth : nullptr);
        speaker->SetLocalSoundSourceReferenceDistance(c.reference);
        mouth->GetTransform().SetTranslation(c.at, Corvane::EngineCore::kGlobalSpace);
        SendBytes(server.descriptor, MakeFrame('N', 20, 0, VoicePayload({5, 6})));
        total += 2;
        Pump(server, [&] { return heard() >= total; });
        EXPECT_EQ(request->voiceStream->leftVolume.load(), c.left);
        EXPECT_EQ(request->voiceStream->rightVolume.load(), c.right);
    }
    // A sender the game does not know is not mapped to the connection, last in its batch or not.
    SendBytes(server.descriptor, Concat({MakeFrame('N', 20, 0, VoicePayload({7, 8})), MakeFrame('N', 77, 0, VoicePayload({1, 2}))}));
    total += 2;
    Pump(server, [&] { return heard() >= total; });
    EXPECT_EQ(Connections().GetUserVoiceRequest(77), nullptr);
    EXPECT_EQ(Connections().GetUserVoiceRequest(20), request);
    speaker->SetLocalSoundSourceObject(nullptr);
    game->FindPlayer(12)->SetLocalSoundSourceObject(nullptr);
    ears->Release();
    mouth->Release();
    close(listener);
}

// A peer that sends voice faster than it plays costs at most two seconds of it: the oldest is
// dropped in whole blocks and the newest stays.
TEST_F(Joining, KeepsAtMostTwoSecondsOfVoiceFromAPeer)
{
    int listener = -1;
    RawPeer server;
    ASSERT_NO_FATAL_FAILURE(ConnectAndHello(listener, server));
    AnswerWithUsers12And20(server);

    // 40 frames of 4,000 bytes: 40 s of 8,000 Hz voice; the last one is told apart by its bytes.
    for (int i = 0; i < 40; ++i)
        SendBytes(server.descriptor, MakeFrame('N', 20, 0, VoicePayload(Bytes(4000, i == 39 ? 0x22 : 0x11))));
    KWBINRequest* request = Connections().GetMainRequest();
    std::uint32_t pending = 0;
    auto lastArrived = [&] {
        Corvane::EngineCore::SNDStream* stream = request->voiceStream;
        if (stream == nullptr)
            return false;
        stream->Lock();
        const auto& input = stream->GetInput();
        bool arrived = input.GetLength() >= 4000 && input.GetData()[input.GetLength() - 4000] == 0x22;
        pending = input.GetLength() - std::min(input.GetLength(), stream->inputPosition);
        stream->Unlock();
        return arrived;
    };
    Pump(server, lastArrived);
    EXPECT_GT(pending, 4000u);
    EXPECT_LE(pending, 8000u * 260 / 256 + 260) << "two seconds of 4-bit voice in whole blocks";

    // One frame of 50 s: its head is dropped before it is appended, so the input's storage never
    // grows to the frame's length.
    Bytes longFrame(200000, 0x11);
    std::fill(longFrame.end() - 4000, longFrame.end(), 0x33);
    SendBytes(server.descriptor, MakeFrame('N', 20, 0, VoicePayload(longFrame)));
    std::uint32_t capacity = 0;
    Pump(server, [&] {
        Corvane::EngineCore::SNDStream* stream = request->voiceStream;
        stream->Lock();
        const auto& input = stream->GetInput();
        bool arrived = input.GetLength() >= 4000 && input.GetData()[input.GetLength() - 1] == 0x33;
        pending = input.GetLength() - std::min(input.GetLength(), stream->inputPosition);
        capacity = input.GetCapacity();
        stream->Unlock();
        return arrived;
    });
    EXPECT_LE(pending, 8000u * 260 / 256 + 260);
    EXPECT_LT(capacity, 100000u) << "at most about twice the two seconds' backlog";
    close(listener);
}

namespace {

// What a wake-up callback was asked, and what it answers (from the connection thread).
struct WakeUp {
    std::atomic<int> calls{0};
    std::atomic<int> lastReason{0};
    bool woken = false;
    static bool Call(void* userData, Corvane::EngineCore::i32 reason)
    {
        auto* self = static_cast<WakeUp*>(userData);
        self->lastReason.store(reason);
        self->calls.fetch_add(1);
        return self->woken;
    }
};

} // namespace

// A connection that fails asks the wake-up callback: a link it did not wake ends the connection,
// one it woke is tried again and connects once the server listens.
TEST_F(Joining, AFailedConnectionAsksTheWakeUpCallback)
{
    for (bool woken : {false, true}) {
        SCOPED_TRACE(woken ? "woken" : "not woken");
        WakeUp wakeUp;
        wakeUp.woken = woken;
        network->SetNetworkWakeUpCallback(&WakeUp::Call, &wakeUp);
        int port = FreePort("127.0.0.9");
        mainUser = game->GetMainUserID();
        Connect(port);
        if (!woken) {
            ASSERT_TRUE(PumpUntil([&] { Frame(); }, [&] { return !Connections().IsRunning() && Environment().serverStatus == 0; }));
            EXPECT_EQ(wakeUp.calls.load(), 1);
            EXPECT_EQ(wakeUp.lastReason.load(), -1);
            continue;
        }
        ASSERT_TRUE(PumpUntil([&] { Frame(); }, [&] { return wakeUp.calls.load() >= 2; }));
        EXPECT_EQ(wakeUp.lastReason.load(), -1);
        EXPECT_TRUE(Connections().IsRunning());
        int listener = ListenOn("127.0.0.9", port);
        ASSERT_GE(listener, 0);
        RawPeer server;
        AcceptAndHello(listener, server);
        close(listener);
        // Leave the server for the next case.
        Corvane::ClientCore::NetworkManager::OnDisconnect(network.get());
        ASSERT_TRUE(PumpUntil([&] { Frame(); }, [&] { return !Connections().IsRunning(); }));
    }
    network->SetNetworkWakeUpCallback(nullptr, nullptr);
}

namespace {

std::vector<std::string>& WarningLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void CollectWarning(Corvane::EngineCore::u32, const char* text)
{
    WarningLines().push_back(text);
}

} // namespace

// A server that cannot be reached directly is reached through the SOCKS 4 proxy: the proxy gets
// the exact request, and a grant carries the protocol through it; a refusal or a proxy that
// closes without answering fails the connection, and only a refusal is reported.
TEST_F(Joining, ReachesTheServerThroughASocks4Proxy)
{
    struct Case {
        const char* what;
        int answer;  // the reply's second byte, or -1 to close without a reply
        bool joins;
        bool warned;
    };
    const Case cases[] = {{"granted", 90, true, false}, {"refused", 91, false, true}, {"closed", -1, false, false}};
    Corvane::EngineCore::Log::SetWarningCallback(&CollectWarning);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WarningLines().clear();
        const int proxyPort = FreePort("127.0.0.11");
        int proxy = ListenOn("127.0.0.11", proxyPort);
        ASSERT_GE(proxy, 0);
        network->SetSocksProxy("127.0.0.11", proxyPort);
        // Nothing listens on the server's own port, so the direct attempt fails.
        const int port = FreePort("127.0.0.9");
        mainUser = game->GetMainUserID();
        Connect(port);
        RawPeer tunnel;
        Bytes request;
        ASSERT_TRUE(PumpUntil(
            [&] {
                Frame();
                if (tunnel.descriptor < 0) {
                    pollfd one{proxy, POLLIN, 0};
                    if (poll(&one, 1, 0) > 0)
                        tunnel.descriptor = accept(proxy, nullptr, nullptr);
                } else {
                    Drain(tunnel.descriptor, request);
                }
            },
            [&] { return request.size() >= 9; }));
        const Bytes expected{4, 1, std::uint8_t(port >> 8), std::uint8_t(port), 127, 0, 0, 9, 0};
        EXPECT_EQ(request, expected);
        if (c.answer < 0) {
            close(tunnel.descriptor);
            tunnel.descriptor = -1;
        } else {
            SendBytes(tunnel.descriptor, {0, std::uint8_t(c.answer), 0, 0, 0, 0, 0, 0});
        }
        if (c.joins) {
            // The proxy now carries the protocol: the client's Identify and Hello come through.
            tunnel.stream.assign(request.begin() + 9, request.end());
            Pump(tunnel, [&] { return tunnel.Has('S', 4, mainUser); });
            EXPECT_TRUE(tunnel.Has('T', 4096, mainUser));
            Corvane::ClientCore::NetworkManager::OnDisconnect(network.get());
        }
        ASSERT_TRUE(PumpUntil([&] { Frame(); }, [&] { return !Connections().IsRunning() && Environment().serverStatus == 0; }));
        // A refusal is stored before the thread ends and logged by the next update.
        Frame();
        const bool warned = std::find(WarningLines().begin(), WarningLines().end(), "Proxy NetworkRequest Denied") !=
                            WarningLines().end();
        EXPECT_EQ(warned, c.warned);
        close(proxy);
    }
    Corvane::EngineCore::Log::SetWarningCallback(nullptr);
    network->SetSocksProxy("", 0);
}

// Peers that try to steer or stall the host ------------------------------------------------------

namespace {

// An object-event record: kind 1, a scene and an object id, the model and one string argument.
Bytes ObjectEventRecord(std::uint32_t scene, std::uint32_t object)
{
    Bytes body{1};
    PutU32(body, scene);
    PutU32(body, object);
    PutU32(body, 2);
    body.insert(body.end(), {'M', 0, 1, 9});
    PutU32(body, 5);
    body.insert(body.end(), {'o', 'n', 'H', 'i', 0});
    Bytes record{std::uint8_t(body.size()), std::uint8_t(body.size() >> 8)};
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

// A peer that writes `chunk` over and over, as fast as its socket takes it, until told to stop
// or until `total` bytes went. It never waits for anything but room in its socket.
struct Flooder {
    Flooder(int descriptor, Bytes chunk, std::uint64_t total)
        : thread([this, descriptor, chunk = std::move(chunk), total] {
              while (!stop.load() && sent.load() < total) {
                  ssize_t wrote = send(descriptor, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                  if (wrote == ssize_t(chunk.size())) {
                      sent += std::uint64_t(wrote);
                  } else if (wrote >= 0 || errno == EAGAIN) {
                      // A part went: the rest follows before anything else, so frames stay whole.
                      size_t at = wrote > 0 ? size_t(wrote) : 0;
                      while (at < chunk.size() && !stop.load()) {
                          pollfd one{descriptor, POLLOUT, 0};
                          if (poll(&one, 1, 10) <= 0) {
                              ++blocked;
                              continue;
                          }
                          ssize_t more = send(descriptor, chunk.data() + at, chunk.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
                          if (more < 0 && errno != EAGAIN) {
                              stop.store(true);
                              break;
                          }
                          at += more > 0 ? size_t(more) : 0;
                      }
                      sent += std::uint64_t(at);
                  } else {
                      closedByHost.store(true);
                      return;
                  }
              }
          })
    {
    }
    ~Flooder()
    {
        stop.store(true);
        thread.join();
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> closedByHost{false};
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> blocked{0};
    std::thread thread;
};

// How many message records the game's queue holds.
size_t QueuedRecords(Corvane::EngineCore::Game* game)
{
    const auto& queue = game->GetMessageManager()->GetImmediateQueue();
    size_t count = 0;
    for (std::uint32_t at = 0; at + 2 <= queue.GetLength(); ++count)
        at += 2u + std::uint32_t(queue.GetData()[at] | queue.GetData()[at + 1] << 8);
    return count;
}

} // namespace

// A scene (B) or session (C) frame reaches the host's users and the session's other members only
// when it carries exactly one event; one that carries a member variable, a state change or an
// object event behind its event is dropped whole, here and for the other members.
TEST_F(Hosting, SceneAndSessionFramesCarryOnlyOneEvent)
{
    StartServer();
    RawPeer sender;
    JoinAndEnter(sender, 7, 7);
    RawPeer member;
    Join(member, AppID());
    Pump(member, [&] { return member.Has('Y', 4096, 1); });
    SendBytes(member.descriptor, Concat({MakeFrame('T', 8, 1, EnterPayload(AppID())), MakeFrame('T', 8, 16, U32Payload(5))}));
    ASSERT_TRUE(PumpUntil([&] { Frame(); }, [&] { return IsRemoteUser(8) && game->FindPlayer(8)->GetSceneID() == 5; }));
    game->FindPlayer(6)->SetSceneID(5);

    struct Case {
        const char* name;
        Bytes behind;
    };
    const Case cases[] = {
        {"an event alone", {}},
        {"an event and a member variable", UserEventRecord(20, 6, "M", "nScore")},
        {"an event and a state change", UserEventRecord(18, 6, "M", "Cheat")},
        {"an event and an object event", ObjectEventRecord(5, 1)},
    };
    for (char kind : {'B', 'C'}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(1, kind) + ": " + c.name);
            const Bytes event = UserEventRecord(kind == 'B' ? 34 : 17, 5);
            const bool alone = c.behind.empty();
            const std::uint32_t before = QueuedMessageBytes();
            sender.frames.clear();
            member.frames.clear();
            SendBytes(sender.descriptor, Concat({MakeFrame(kind, 7, 5, Concat({event, c.behind})), MakeFrame('T', 7, 256)}));
            Pump(sender, [&] { return sender.Has('Y', 512, 7); });
            // What the host relays to the member goes out before the answer to its own ping.
            SendBytes(member.descriptor, MakeFrame('T', 8, 256));
            Pump(member, [&] { return member.Has('Y', 512, 8); });
            for (int i = 0; i < 3; ++i)
                Frame();
            ASSERT_EQ(QueuedMessageBytes() - before, alone ? event.size() : 0u);
            if (alone) {
                const auto& queue = game->GetMessageManager()->GetImmediateQueue();
                EXPECT_EQ(queue.GetData()[before + 2], 17) << "the host's user gets a user event";
            }
            EXPECT_EQ(Count(member.frames, kind, 5, 7), alone ? 1u : 0u);
            EXPECT_EQ(Count(sender.frames, kind, 5, 7), 0u) << "nothing goes back to the sender";
            game->GetMessageManager()->Reset();
        }
    }
}

// A connection holds a few user ids, and the session a few users: past either cap the peer is
// answered Refused about the id it asked with, and no id or player is made for it.
TEST_F(Hosting, RefusesUserIdsPastItsCaps)
{
    StartServer();
    Connections().SetMaxUsersPerConnection(3);
    struct Case {
        const char* name;
        char kind;
        std::uint32_t code;
        char answerKind;
    };
    const Case cases[] = {
        {"identify", 'T', 4096, 'Y'},
        {"identify a later user", 'T', 16384, 'Y'},
        {"a version-1 hello with its own id", 'S', 4, 'S'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer;
        peer.descriptor = ConnectTo("127.0.0.7", port);
        ASSERT_GE(peer.descriptor, 0);
        const Bytes payload = c.kind == 'T' ? IdentifyPayload(AppID()) : U32Payload(AppID());
        const std::uint32_t first = c.kind == 'T' ? 1 : 101;
        for (std::uint32_t user = first; user < first + 4; ++user)
            SendBytes(peer.descriptor, MakeFrame(c.kind, user, c.code, payload));
        Pump(peer, [&] { return peer.frames.size() >= 4; });
        auto answers = [&] {
            return std::count_if(peer.frames.begin(), peer.frames.end(),
                                 [&](const ParsedFrame& f) { return f.target == c.code && f.kind == c.answerKind; });
        };
        EXPECT_EQ(answers(), 3);
        EXPECT_TRUE(peer.Has(c.answerKind, 1024, first + 3)) << "the fourth id is refused";
        EXPECT_EQ(peer.frames.size(), 4u);
        // The id given by the first answer: the tail of an identify answer or of a version-1 hello.
        const ParsedFrame& answer = peer.frames.front();
        ASSERT_GE(answer.payload.size(), 4u);
        KWBINRequest* request = Connections().GetUserRequest(GetU32(answer.payload, answer.payload.size() - 4));
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(Connections().CountRequestUsers(request), 3u);
        // The refused id cannot enter the session: it is no player of the host's game.
        SendBytes(peer.descriptor, Concat({MakeFrame(c.kind, first + 3, 1, EnterPayload(AppID())), MakeFrame(c.kind, first + 3, 256)}));
        Pump(peer, [&] { return peer.frames.size() >= 5; });
        EXPECT_EQ(game->FindPlayer(first + 3), nullptr);
    }

    // The session: the host's user and one remote user fill a session of two.
    Connections().SetMaxSessionUsers(2);
    auto joinAndEnter = [&](RawPeer& peer, char answer) {
        Join(peer, AppID());
        Pump(peer, [&] { return peer.Has('Y', 4096, 1); });
        const ParsedFrame& identify = *std::find_if(peer.frames.begin(), peer.frames.end(),
                                                    [](const ParsedFrame& f) { return f.target == 4096; });
        const std::uint32_t user = GetU32(identify.payload, 6);
        SendBytes(peer.descriptor, MakeFrame('T', user, 1, EnterPayload(AppID())));
        Pump(peer, [&] { return peer.Has('Y', answer == 'E' ? 1 : 1024, user); });
        return user;
    };
    RawPeer member;
    const std::uint32_t memberUser = joinAndEnter(member, 'E');
    EXPECT_TRUE(IsRemoteUser(memberUser));
    RawPeer late;
    const std::uint32_t lateUser = joinAndEnter(late, 'R');
    EXPECT_EQ(game->FindPlayer(lateUser), nullptr);
    EXPECT_EQ(Connections().GetSessionUserCount("Default"), 2u);
    EXPECT_FALSE(late.Has('Y', 1, lateUser));
}

// A peer that floods the host with events (one event a frame, for a handler nobody has) is read
// no further than the cap of bytes waiting for the game, plus the frames one read completes:
// TCP slows it down. Each frame the game is handed at most the budget of remote messages, so
// its frames go on, and a quiet member's event still gets through. A host that cannot take
// anything for longer than the socket time-out drops the flooder.
TEST_F(Hosting, AFloodingPeerIsHeldUnderTheCapAndTheGameGoesOn)
{
    // The flooder stays at the cap from the first frames on; on a loaded machine the frames that
    // show the cap at work can take longer than a short time-out, so it is shortened only for the
    // part that shows the drop.
    network->SetSocketTimeout(600);
    StartServer();
    RawPeer flooder;
    JoinAndEnter(flooder, 7, 7);
    RawPeer quiet;
    Join(quiet, AppID());
    Pump(quiet, [&] { return quiet.Has('Y', 4096, 1); });
    SendBytes(quiet.descriptor, MakeFrame('T', 8, 1, EnterPayload(AppID())));
    Pump(quiet, [&] { return quiet.Has('Y', 1, 8); });
    KWBINRequest* request = Connections().GetUserRequest(7);
    ASSERT_NE(request, nullptr);

    Bytes chunk;
    while (chunk.size() < (64u << 10))
        chunk = Concat({chunk, MakeFrame('C', 7, 0, UserEventRecord(17, 6, "M", "onNobody"))});
    const std::uint32_t cap = Connections().GetReceiveCap();
    const std::uint32_t budget = Connections().GetRemoteMessagesPerFrame();
    std::uint32_t mostWaiting = 0;
    size_t mostHandedOver = 0;
    int frames = 0;
    bool quietHeard = false;
    {
        Flooder flood(flooder.descriptor, chunk, ~std::uint64_t(0));
        // The quiet member reads what it is relayed and shows it is alive now and then.
        auto lastPing = std::chrono::steady_clock::now();
        Bytes relayed;
        auto hostFrame = [&] {
            Drain(quiet.descriptor, relayed);
            relayed.clear();
            if (std::chrono::steady_clock::now() - lastPing > std::chrono::milliseconds(500)) {
                lastPing = std::chrono::steady_clock::now();
                SendBytes(quiet.descriptor, MakeFrame('T', 8, 256));
            }
            Frame();
            mostWaiting = std::max(mostWaiting, request->ReceivedBytesWaiting());
            mostHandedOver = std::max(mostHandedOver, QueuedRecords(game));
            const auto& queue = game->GetMessageManager()->GetImmediateQueue();
            quietHeard = quietHeard || memmem(queue.GetData(), queue.GetLength(), "onQuiet", 7) != nullptr;
            FlushGameMessages(kernel, game);
            game->GetMessageManager()->Reset();
            ++frames;
        };
        // The host's frames go on while the flood fills the cap and keeps at it.
        ASSERT_TRUE(PumpUntil(hostFrame, [&] { return frames >= 200 && flood.blocked.load() > 0; }));
        SendBytes(quiet.descriptor, MakeFrame('M', 8, 6, UserEventRecord(17, 6, "M", "onQuiet")));
        ASSERT_TRUE(PumpUntil(hostFrame, [&] { return quietHeard; }));
        EXPECT_GT(mostWaiting, 64u << 10) << "a backlog formed: the budget was at work";
        EXPECT_LE(mostWaiting, cap + (64u << 10));
        EXPECT_LE(mostHandedOver, budget);
        EXPECT_LT(flood.sent.load(), 64u << 20) << "the flooder was slowed, not read at its own pace";

        // The host stops taking anything: once the flooder has stayed at the cap for the socket
        // time-out it is dropped, and the next update says why.
        Corvane::EngineCore::Log::SetWarningCallback(&CollectWarning);
        WarningLines().clear();
        network->SetSocketTimeout(2);
        EXPECT_TRUE(PumpUntil([] {}, [&] { return request->IsClosed(); }));
        Frame();
        Corvane::EngineCore::Log::SetWarningCallback(nullptr);
        EXPECT_EQ(game->FindPlayer(7), nullptr);
        EXPECT_NE(std::find(WarningLines().begin(), WarningLines().end(),
                            "Multiplayer peer sends more than the host can take: connection closed"),
                  WarningLines().end());
    }
}

// Voice from a sender that never pauses costs the host no more than the cap of bytes waiting,
// and the two seconds of voice its stream keeps, however much is sent.
TEST_F(Hosting, VoiceFromASenderThatNeverPausesStaysUnderTheCaps)
{
    StartServer();
    RawPeer speaker;
    JoinAndEnter(speaker, 7, 7);
    Bytes list;
    PutU32(list, 0);
    PutU32(list, 1);
    PutU32(list, 6);
    SendBytes(speaker.descriptor, Concat({MakeFrame('T', 7, 64, list), MakeFrame('T', 7, 256)}));
    Pump(speaker, [&] { return speaker.Has('Y', 512, 7); });
    KWBINRequest* request = Connections().GetUserRequest(7);
    ASSERT_NE(request, nullptr);

    Bytes chunk;
    while (chunk.size() < (64u << 10))
        chunk = Concat({chunk, MakeFrame('N', 7, 0, VoicePayload(Bytes(4000, 0x11)))});
    const std::uint64_t total = 24u << 20;
    const std::uint32_t cap = Connections().GetReceiveCap();
    const std::uint32_t voiceCap = KWBINRequest::VoiceBacklogCap(8000, 1);
    std::uint32_t mostWaiting = 0;
    std::uint32_t mostVoice = 0;
    Flooder flood(speaker.descriptor, chunk, total);
    ASSERT_TRUE(PumpUntil(
        [&] {
            Frame();
            mostWaiting = std::max(mostWaiting, request->ReceivedBytesWaiting());
            if (Corvane::EngineCore::SNDStream* stream = request->voiceStream) {
                stream->Lock();
                const std::uint32_t length = stream->GetInput().GetLength();
                mostVoice = std::max(mostVoice, length - std::min(length, stream->inputPosition));
                stream->Unlock();
            }
        },
        [&] { return flood.sent.load() >= total || flood.closedByHost.load(); }, 120.0));
    EXPECT_FALSE(flood.closedByHost.load());
    EXPECT_GT(mostVoice, 0u);
    EXPECT_LE(mostVoice, voiceCap);
    EXPECT_LE(mostWaiting, cap + (64u << 10));
}

namespace {

// Writes `chunk` to every descriptor in turn, as fast as each socket takes it, reading and
// dropping what comes back, until told to stop. A frame cut by a full socket is finished there
// before that socket gets anything else.
struct RoundRobinFlooder {
    RoundRobinFlooder(std::vector<int> descriptors, Bytes chunk)
        : thread([this, descriptors = std::move(descriptors), chunk = std::move(chunk)] {
              std::vector<size_t> at(descriptors.size(), 0);
              std::uint8_t scratch[4096];
              while (!stop.load()) {
                  bool wrote = false;
                  for (size_t i = 0; i < descriptors.size(); ++i) {
                      while (recv(descriptors[i], scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
                      }
                      ssize_t n = send(descriptors[i], chunk.data() + at[i], chunk.size() - at[i],
                                       MSG_NOSIGNAL | MSG_DONTWAIT);
                      if (n > 0) {
                          at[i] = (at[i] + size_t(n)) % chunk.size();
                          sent += std::uint64_t(n);
                          wrote = true;
                      }
                  }
                  if (!wrote)
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~RoundRobinFlooder()
    {
        stop.store(true);
        thread.join();
    }
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> sent{0};
    std::thread thread;
};

// The longest a single frame of the player may take before a test calls it a stall: far above
// any frame of a working player, even under the sanitizers on a loaded machine.
constexpr double kStallSeconds = 5.0;

} // namespace

// Peers within every cap (many user ids held, a full session) stream scene frames for a scene
// nobody is in. Each such frame is dropped after a look-up, and the connection thread lets the
// requests' lock go between connections: the host's frames stay short, and a newcomer is
// admitted while the flood goes on. Routing walked every held id and every member per frame
// with the lock held over all connections, freezing the host's frames for many seconds.
TEST_F(Hosting, ScenesNobodyIsInCostTheHostNoStallUnderAFlood)
{
    StartServer();
    Connections().SetMaxConnectionsPerAddress(1000);
    // Within every cap: 60 connections of 8 ids each, and 60 members filling the session
    // with the host's user (of 64).
    constexpr std::uint32_t kHolders = 60;
    constexpr std::uint32_t kMembers = 60;
    std::vector<std::unique_ptr<RawPeer>> holders;
    for (std::uint32_t i = 0; i < kHolders; ++i) {
        holders.push_back(std::make_unique<RawPeer>());
        RawPeer& peer = *holders.back();
        Join(peer, AppID());
        for (std::uint32_t user = 2; user <= 8; ++user)
            SendBytes(peer.descriptor, MakeFrame('T', user, 16384, IdentifyPayload(AppID())));
        Pump(peer, [&] {
            return std::count_if(peer.frames.begin(), peer.frames.end(), [](const ParsedFrame& f) {
                       return f.target == 4096 || f.target == 16384 || f.target == 1024;
                   }) >= 8;
        });
    }
    std::vector<std::unique_ptr<RawPeer>> members;
    std::vector<int> descriptors;
    for (std::uint32_t i = 0; i < kMembers; ++i) {
        members.push_back(std::make_unique<RawPeer>());
        RawPeer& peer = *members.back();
        Join(peer, AppID());
        Pump(peer, [&] { return peer.Has('Y', 4096, 1); });
        const ParsedFrame& answer = *std::find_if(peer.frames.begin(), peer.frames.end(),
                                                  [](const ParsedFrame& f) { return f.target == 4096; });
        const std::uint32_t user = GetU32(answer.payload, answer.payload.size() - 4);
        SendBytes(peer.descriptor, MakeFrame('T', user, 1, EnterPayload(AppID())));
        Pump(peer, [&] { return peer.Has('Y', 1, user); });
        descriptors.push_back(peer.descriptor);
        peer.descriptor = -1;
    }
    ASSERT_EQ(Connections().GetSessionUserCount("Default"), kMembers + 1);

    // One event record for scene 999999, from the member's own user (the host reads the user
    // from the connection, whatever the header says).
    Bytes record{5, 0, 34};
    PutU32(record, 999999);
    const Bytes frame = MakeFrame('B', 0, 999999, record);
    Bytes chunk;
    while (chunk.size() < 16384)
        chunk.insert(chunk.end(), frame.begin(), frame.end());
    double longest = 0.0;
    auto timedFrame = [&] {
        auto start = std::chrono::steady_clock::now();
        Frame();
        longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    {
        RoundRobinFlooder flood(descriptors, chunk);
        ASSERT_TRUE(PumpUntil(timedFrame, [&] { return flood.sent.load() >= (32u << 20); }, 120.0));
        // Newcomers come and go: the main thread takes the requests' lock for each.
        for (int i = 0; i < 4; ++i) {
            RawPeer newcomer;
            Join(newcomer, AppID());
            ASSERT_TRUE(PumpUntil(
                [&] {
                    timedFrame();
                    newcomer.Read();
                },
                [&] { return newcomer.Has('Y', 4096, 1); }));
            const size_t before = Connections().GetRequests().size();
            close(newcomer.descriptor);
            newcomer.descriptor = -1;
            ASSERT_TRUE(PumpUntil(timedFrame, [&] { return Connections().GetRequests().size() < before; }));
        }
    }
    EXPECT_LT(longest, kStallSeconds) << "the longest frame of the host under the flood";
    EXPECT_EQ(QueuedMessageBytes(), 0u) << "nobody here is in that scene";
    for (int descriptor : descriptors)
        close(descriptor);
}

// A server that never answers the session the script chose keeps its status pending, and sends
// Hello answers that alternate between two lists of disjoint names, each short of its count.
// The player's copy of the list for the scripts follows each answer in time linear in it: it
// added and removed sessions one at a time in the middle of a sorted table, moving every later
// one: seconds a frame for the longest answers, each time.
TEST_F(Joining, AServersLongSessionListsAreCopiedForTheScriptsWithoutAStall)
{
    // The answers are held whole until the main thread takes them, and may wait there a while
    // under the sanitizers: neither the receive cap nor the keep-alive may end the connection.
    Connections().SetReceiveCap(4u << 20);
    network->SetSocketTimeout(kLongSocketTimeout);
    int listener = -1;
    RawPeer server;
    ASSERT_NO_FATAL_FAILURE(ConnectAndHello(listener, server));
    SendBytes(server.descriptor, IdAnswerAndHello(12));
    Pump(server, [&] { return IsLocalUser(12) && Environment().serverStatus == 2; });
    const std::uint32_t chosen = Corvane::EngineCore::Crc32::ComputeString("Default", 0);
    auto listing = [](const std::vector<std::string>& names, std::uint32_t count) {
        Bytes hello = U32Payload(count);
        for (const std::string& name : names) {
            PutU32(hello, std::uint32_t(name.size() + 1));
            hello.insert(hello.end(), name.begin(), name.end());
            hello.push_back(0);
            PutU32(hello, 1);
        }
        return hello;
    };
    // The lists come with the news of users leaving, which leaves the session pending.
    auto leaving = [](std::uint32_t user) { return MakeFrame('Y', user, 2); };
    SendBytes(server.descriptor, Concat({leaving(30), MakeFrame('Y', 30, 4, listing({"Default"}, 1))}));
    Pump(server, [&] { return Table().servers.Find(1)->sessions.Find(chosen) != nullptr; });
    Table().currentSessionId = chosen;
    Table().sessionStatus = 1;
    Pump(server, [&] { return server.Has('T', 1, 12); });

    double longest = 0.0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> names;
        // Each name of seven characters takes 16 bytes of the payload, with its length and count.
        for (std::uint32_t i = 0; 4 + 16 * (i + 1) <= KWBINFrameHeader::kDefaultMaxPayload; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%c%06u", round % 2 == 0 ? 'a' : 'b', unsigned(i));
            names.push_back(name);
        }
        const size_t pongs = Count(server.frames, 'T', 512, 12) + Count(server.frames, 'S', 512, 12);
        SendBytes(server.descriptor,
                  Concat({leaving(30), MakeFrame('Y', 30, 4, listing(names, std::uint32_t(names.size() + 1))),
                          MakeFrame('Y', 12, 256)}));
        ASSERT_TRUE(PumpUntil(
            [&] {
                auto start = std::chrono::steady_clock::now();
                Frame();
                longest = std::max(longest,
                                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                server.Read();
            },
            [&] { return Count(server.frames, 'T', 512, 12) + Count(server.frames, 'S', 512, 12) > pongs; }, 120.0));
        Frame();
        ASSERT_EQ(Environment().sessionStatus, 1u) << "an answer short of its count leaves the session pending";
        // The scripts see the server's list, and the session they chose.
        auto& seen = Table().servers.Find(1)->sessions;
        ASSERT_EQ(seen.GetCount(), names.size() + 1);
        ASSERT_NE(seen.Find(chosen), nullptr);
        for (const std::string& name : {names.front(), names[names.size() / 2], names.back()}) {
            const Corvane::EngineCore::Kernel::SessionInfos* session =
                seen.Find(Corvane::EngineCore::Crc32::ComputeString(name.c_str(), 0));
            ASSERT_NE(session, nullptr) << name;
            EXPECT_STREQ(session->name.GetBuffer(), name.c_str());
            EXPECT_EQ(session->userCount, 1u);
        }
    }
    EXPECT_LT(longest, kStallSeconds) << "the longest frame of the player while the lists came";
    close(listener);
}

// A server names ever new users that enter the session and leave it: each leaves the player's
// tables as it leaves, so the player keeps nothing for ids that name nobody any more. Those that
// stay keep their connection.
TEST_F(Joining, ForgetsTheUsersItsServerNamedOnceTheyLeave)
{
    int listener = -1;
    RawPeer server;
    ASSERT_NO_FATAL_FAILURE(ConnectAndHello(listener, server));
    AnswerWithUsers12And20(server);
    constexpr std::uint32_t kFirst = 1000;
    constexpr std::uint32_t kCount = 500;
    Bytes churn;
    for (std::uint32_t id = kFirst; id < kFirst + kCount; ++id) {
        Bytes pair = Concat({MakeFrame('Y', id, 1, EnterPayload(AppID())), MakeFrame('Y', id, 2)});
        churn.insert(churn.end(), pair.begin(), pair.end());
    }
    churn = Concat({churn, MakeFrame('Y', 12, 256)});
    SendBytes(server.descriptor, churn);
    Pump(server, [&] { return server.Has('T', 512, 12) || server.Has('S', 512, 12); });
    for (std::uint32_t id = kFirst; id < kFirst + kCount; ++id) {
        ASSERT_FALSE(Connections().HasUserRequest(id)) << id;
        ASSERT_EQ(game->FindPlayer(id), nullptr) << id;
    }
    EXPECT_TRUE(Connections().HasUserRequest(20));
    EXPECT_TRUE(IsRemoteUser(20));
    close(listener);
}

// A connection that took frames of the largest size gives their storage back once they are
// handled, so a crowd of peers that each sent a few and went idle does not keep the host
// holding a frame's worth in each of their buffers. What the host's receive budget counts is that
// storage: a frame still arriving counts at what its buffer took, not at the bytes in it.
TEST_F(Hosting, AConnectionGivesBackTheStorageOfLargeFramesItHandled)
{
    StartServer();
    RawPeer peer;
    JoinAndEnter(peer, 7, 7);
    KWBINRequest* request = Connections().GetUserRequest(7);
    ASSERT_NE(request, nullptr);

    const std::uint32_t large = Connections().GetMaxPayload();
    Bytes voice;
    PutU32(voice, large - 8);
    voice.insert(voice.end(), {0x40, 0x1F, 1, 0});
    voice.resize(large);
    const Bytes frames[] = {MakeFrame('T', 7, 0x7777, Bytes(large)), MakeFrame('N', 7, 0, voice)};
    for (int round = 0; round < 2; ++round) {
        for (const Bytes& frame : frames) {
            peer.frames.clear();
            SendBytes(peer.descriptor, Concat({frame, MakeFrame('T', 7, 256)}));
            Pump(peer, [&] { return peer.Has('Y', 512, 7); });
        }
    }
    // Once handled, the storage of all those frames falls to a fraction of one.
    EXPECT_TRUE(PumpUntil([&] { Frame(); }, [&] { return request->ReceivedBytesHeld() < large / 4; }))
        << request->ReceivedBytesHeld() << " bytes held";

    // A frame half arrived: its bytes are within the budget, the storage they took is not.
    Connections().SetReceiveBudget(448u << 10);
    Bytes half = MakeFrame('T', 7, 0x7777, Bytes(large));
    half.resize(400u << 10);
    SendBytes(peer.descriptor, half);
    // The connection closed goes with its user (and the request with it).
    EXPECT_TRUE(PumpUntil([&] { Frame(); }, [&] { return game->FindPlayer(7) == nullptr; }));
}

// What waits to be sent to peers counts in the host's budget beside what they sent: a crowd
// of peers that each stop reading just under their own cap would otherwise make the host hold
// a megabyte for each of them. Past the budget the connection holding most goes, before its
// own cap is reached.
TEST_F(Hosting, WhatWaitsToBeSentToPeersCountsInTheHostsBudget)
{
    network->SetSocketTimeout(kLongSocketTimeout);
    StartServer();
    RawPeer peer;
    JoinAndEnter(peer, 7, 7);
    Connections().SetReceiveBudget(512u << 10);
    Corvane::EngineCore::Log::SetWarningCallback(&CollectWarning);
    WarningLines().clear();
    FloodAPeerThatDoesNotRead(peer, [&] { Frame(); });
    Corvane::EngineCore::Log::SetWarningCallback(nullptr);
    const auto has = [](const char* start) {
        return std::any_of(WarningLines().begin(), WarningLines().end(),
                           [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(has("Multiplayer peers hold more than the host's 524288 bytes: the one holding "));
    EXPECT_FALSE(has("Multiplayer peer does not read what is sent to it"));
}

// What the accepted connections hold for their peers (each one's receive buffer, receive sets,
// main-thread buffers and outgoing queues, a closed one's until it is deleted) stays within the
// host's budget at every look: a buffer asks for room before it grows, so neither a crowd whose
// events wait for the game nor a large event relayed to members that never read takes the host
// past it before the largest holders are closed.
class HostBudget : public Hosting {
protected:
    static constexpr std::uint32_t kPeers = 6;
    static constexpr std::uint32_t kBudget = 2u << 20;
    // The most the connections held at a look before or after a host frame, while each peer
    // floods the host's user with events, or (relayed) the first floods the session with large
    // events that the others never read; until the host closed one and 300 frames went by.
    std::uint64_t MostHeld(bool relayed)
    {
        network->SetSocketTimeout(kLongSocketTimeout);
        StartServer();
        RawPeer peers[kPeers];
        for (std::uint32_t i = 0; i < kPeers; ++i) {
            JoinAndEnter(peers[i], 7 + i, 7 + i);
            const int small = 4096;
            setsockopt(peers[i].descriptor, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        Frame();
        Connections().SetReceiveBudget(kBudget);
        std::vector<std::unique_ptr<Flooder>> floods;
        for (std::uint32_t i = 0; i < (relayed ? 1 : kPeers); ++i) {
            const std::uint32_t user = 7 + i;
            Bytes chunk;
            while (chunk.size() < (64u << 10))
                chunk = Concat({chunk, relayed ? MakeFrame('C', user, 5, UserEventRecord(17, 5, "M", std::string(30000, 'x')))
                                               : MakeFrame('M', user, 6, UserEventRecord(17, 6, "M", "onNobody"))});
            floods.push_back(std::make_unique<Flooder>(peers[i].descriptor, chunk, 64u << 20));
        }
        auto held = [&] {
            std::uint64_t sum = 0;
            for (KWBINRequest* request : Connections().GetRequests())
                if (request != nullptr && !request->IsClientSide())
                    sum += request->BytesHeld();
            return sum;
        };
        std::uint64_t most = 0;
        int frames = 0;
        EXPECT_TRUE(PumpUntil(
            [&] {
                most = std::max(most, held());
                Frame();
                most = std::max(most, held());
                game->GetMessageManager()->Reset();
                ++frames;
            },
            [&] {
                std::uint32_t left = 0;
                for (std::uint32_t i = 0; i < kPeers; ++i)
                    left += IsRemoteUser(7 + i) ? 1 : 0;
                return frames >= 300 && left < kPeers;
            }))
            << "the host closed no holder";
        floods.clear();
        return most;
    }
};

TEST_F(HostBudget, EventsWaitingForTheGameStayWithinIt)
{
    EXPECT_LE(MostHeld(false), kBudget + kBudget / 8);
}

TEST_F(HostBudget, EventsRelayedToMembersThatNeverReadStayWithinIt)
{
    EXPECT_LE(MostHeld(true), kBudget + kBudget / 8);
}

// A crowd refused at the listener, with a connection accepted between each two refusals (each
// one ended the refusals' "episode"), leaves a bounded log: one refusal line per text and
// ten seconds at most, the next telling how many were not logged.
TEST_F(Hosting, RefusalsAtTheListenerLeaveABoundedLog)
{
    StartServer();
    // A player holds the one connection its address may have.
    RawPeer player;
    Join(player, AppID());
    Pump(player, [&] { return player.Has('Y', 4, 1); });
    Connections().SetMaxConnectionsPerAddress(1);
    Corvane::EngineCore::Log::SetWarningCallback(&CollectWarning);
    WarningLines().clear();
    const auto start = std::chrono::steady_clock::now();
    const auto connectFrom = [&](const std::string& source) {
        const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &self.sin_addr);
        sockaddr_in host{};
        host.sin_family = AF_INET;
        host.sin_port = htons(std::uint16_t(port));
        inet_pton(AF_INET, "127.0.0.7", &host.sin_addr);
        EXPECT_EQ(bind(descriptor, reinterpret_cast<sockaddr*>(&self), sizeof self), 0) << source;
        EXPECT_EQ(connect(descriptor, reinterpret_cast<sockaddr*>(&host), sizeof host), 0) << source;
        return descriptor;
    };
    constexpr int kRounds = 30;
    std::vector<int> accepted;
    for (int i = 0; i < kRounds; ++i) {
        accepted.push_back(connectFrom("127.0.0." + std::to_string(100 + i)));
        // Refused after the accepted one, which the listener takes first: its close is seen.
        const int refused = ConnectTo("127.0.0.7", port);
        EXPECT_TRUE(PumpUntil([&] { Frame(); },
                              [&] {
                                  pollfd one{refused, POLLIN, 0};
                                  std::uint8_t byte = 0;
                                  return poll(&one, 1, 0) == 1 && recv(refused, &byte, 1, MSG_DONTWAIT) <= 0;
                              }));
        close(refused);
    }
    Corvane::EngineCore::Log::SetWarningCallback(nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto lines = size_t(std::count_if(WarningLines().begin(), WarningLines().end(), [](const std::string& line) {
        return line.rfind("Multiplayer host refused a connection from ", 0) == 0 &&
               line.find(": it holds 1 connections from there") != std::string::npos;
    }));
    EXPECT_GE(lines, 1u);
    EXPECT_LE(double(lines), 1 + seconds / 10) << kRounds << " refusals in " << seconds << " s";
    for (int descriptor : accepted)
        close(descriptor);
}

// Frames refused again and again leave a bounded log: a connection's refused messages log once
// per episode, and a crowd of connections closed for a frame too large logs once in a while.
TEST_F(Hosting, RefusedFramesWithoutEndLeaveABoundedLog)
{
    StartServer();
    RawPeer peer;
    JoinAndEnter(peer, 7, 7);
    Corvane::EngineCore::Log::SetWarningCallback(&CollectWarning);
    WarningLines().clear();
    auto lines = [](const std::string& start) {
        return size_t(std::count_if(WarningLines().begin(), WarningLines().end(),
                                    [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
    };

    // Each kind of message frame, with a payload that is not one event.
    Bytes refused;
    for (int i = 0; i < 1000; ++i)
        for (char kind : {'M', 'B', 'C'}) {
            Bytes frame = MakeFrame(kind, 7, 6, Bytes(7));
            refused.insert(refused.end(), frame.begin(), frame.end());
        }
    SendBytes(peer.descriptor, Concat({refused, MakeFrame('T', 7, 256)}));
    Pump(peer, [&] { return peer.Has('Y', 512, 7); });
    EXPECT_GE(lines("Multiplayer message dropped"), 1u);
    EXPECT_LT(lines("Multiplayer message dropped"), 30u) << "3000 frames refused";

    // Fresh connections, each announcing a frame past the payload cap.
    for (int i = 0; i < 40; ++i) {
        const int descriptor = ConnectTo("127.0.0.7", port);
        ASSERT_GE(descriptor, 0);
        Bytes header{'S', 'M', 'S', '3', 'T'};
        for (std::uint32_t field : {0x7FFFFFFFu, 7u, 1u})
            PutU32(header, field);
        SendBytes(descriptor, header);
        EXPECT_TRUE(PumpUntil([&] { Frame(); },
                              [&] {
                                  pollfd one{descriptor, POLLIN, 0};
                                  std::uint8_t byte = 0;
                                  return poll(&one, 1, 0) == 1 && recv(descriptor, &byte, 1, MSG_DONTWAIT) <= 0;
                              }));
        close(descriptor);
    }
    Corvane::EngineCore::Log::SetWarningCallback(nullptr);
    EXPECT_GE(lines("Multiplayer frame too large"), 1u);
    EXPECT_LT(lines("Multiplayer frame too large"), 10u) << "40 connections closed";
}

// Two connections that take turns in a full session are refused without end, each refusal
// answered; each connection's refusals are logged once per episode (until
// kSessionRefusalQuietSeconds pass without one), not again after each entry of its own.
TEST_F(Hosting, RefusalsForAFullSessionLogOncePerEpisode)
{
    StartServer();
    Connections().SetMaxSessionUsers(2);
    RawPeer first;
    JoinAndEnter(first, 7, 7);
    RawPeer second;
    Join(second, AppID());
    Pump(second, [&] { return second.Has('Y', 4096, 1); });
    Corvane::EngineCore::Log::SetWarningCallback(&CollectWarning);
    WarningLines().clear();
    // One frame (an entry, 1, or a leave, 2) and a Ping, answered once the frame was handled.
    auto step = [&](RawPeer& peer, std::uint32_t user, std::uint32_t code) {
        const size_t pongs = Count(peer.frames, 'Y', 512, user);
        SendBytes(peer.descriptor,
                  Concat({MakeFrame('T', user, code, code == 1 ? EnterPayload(AppID()) : Bytes()), MakeFrame('T', user, 256)}));
        Pump(peer, [&] { return Count(peer.frames, 'Y', 512, user) > pongs; });
    };
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        step(second, 8, 1);
        step(first, 7, 2);
        step(second, 8, 1);
        step(first, 7, 1);
        step(second, 8, 2);
        step(first, 7, 1);
    }
    Corvane::EngineCore::Log::SetWarningCallback(nullptr);
    EXPECT_EQ(Count(first.frames, 'Y', 1024, 7) + Count(second.frames, 'Y', 1024, 8), size_t(2 * kRounds));
    const auto lines = size_t(std::count_if(WarningLines().begin(), WarningLines().end(), [](const std::string& line) {
        return line.find("refused: the session holds 2 users") != std::string::npos;
    }));
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 2u) << 2 * kRounds << " refusals";
}

namespace {

Bytes OneSession(const char* name)
{
    Bytes list = U32Payload(1);
    PutU32(list, std::uint32_t(std::strlen(name) + 1));
    list.insert(list.end(), name, name + std::strlen(name) + 1);
    PutU32(list, 1);
    return list;
}

} // namespace

// A server's session list is taken when it answers this client's Hello, or when it comes with
// the news of a user entering or leaving the session, about that user. Any other is dropped
// unread, with one line for many.
TEST_F(Joining, TakesOnlyTheSessionListsItAskedForOrThatComeWithNews)
{
    network->SetSocketTimeout(kLongSocketTimeout);
    int listener = -1;
    RawPeer server;
    ASSERT_NO_FATAL_FAILURE(ConnectAndHello(listener, server));
    SendBytes(server.descriptor, IdAnswerAndHello(12));
    Pump(server, [&] { return IsLocalUser(12) && Environment().serverStatus == 2; });
    auto& sessions = Environment().servers.Find(1)->sessions;
    auto listed = [&](const char* name) {
        return sessions.GetCount() == 1 && sessions.Find(Corvane::EngineCore::Crc32::ComputeString(name, 0)) != nullptr;
    };
    auto pongs = [&] { return Count(server.frames, 'T', 512, 12) + Count(server.frames, 'S', 512, 12); };
    // Sends frames and a Ping, and runs the client's frames up to its Pong.
    auto exchange = [&](const Bytes& frames) {
        const size_t before = pongs();
        SendBytes(server.descriptor, Concat({frames, MakeFrame('Y', 12, 256)}));
        Pump(server, [&] { return pongs() > before; });
    };
    exchange(Concat({MakeFrame('Y', 20, 1, EnterPayload(AppID())), MakeFrame('Y', 20, 4, OneSession("Entered"))}));
    EXPECT_TRUE(listed("Entered"));
    exchange(Concat({MakeFrame('Y', 20, 2), MakeFrame('Y', 20, 4, OneSession("Left"))}));
    EXPECT_TRUE(listed("Left"));

    Corvane::EngineCore::Log::SetWarningCallback(&CollectWarning);
    WarningLines().clear();
    // Unasked, after a frame that is no news, and after the news of another user.
    exchange(Concat({MakeFrame('Y', 12, 4, OneSession("Unasked")), MakeFrame('Y', 12, 4, OneSession("Again")),
                     MakeFrame('Y', 20, 16, U32Payload(3)), MakeFrame('Y', 20, 4, OneSession("AfterScene")),
                     MakeFrame('Y', 20, 1, EnterPayload(AppID())), MakeFrame('Y', 21, 4, OneSession("Other"))}));
    EXPECT_TRUE(listed("Left"));
    EXPECT_EQ(std::count(WarningLines().begin(), WarningLines().end(),
                         "Multiplayer Hello answer nobody asked for: dropped"),
              1);

    // Asked again: the answer is taken, and the one after it dropped.
    KWBINRequest* request = Connections().GetUserRequest(12);
    ASSERT_NE(request, nullptr);
    const size_t hellos = Count(server.frames, 'T', 4, 12) + Count(server.frames, 'S', 4, 12);
    request->SendSystemFrame(KWBINFrameHeader::kHello, KWBINRequest::kNoUser, 0, false);
    Pump(server, [&] { return Count(server.frames, 'T', 4, 12) + Count(server.frames, 'S', 4, 12) > hellos; });
    exchange(Concat({MakeFrame('Y', 12, 4, OneSession("Asked")), MakeFrame('Y', 12, 4, OneSession("Twice"))}));
    Corvane::EngineCore::Log::SetWarningCallback(nullptr);
    EXPECT_TRUE(listed("Asked"));
    close(listener);
}

// System frames reach the game up to a share of bytes per frame and connection: past it they
// wait for the next frame, and none is lost.
TEST_F(Joining, HandsOverAShareOfSystemFrameBytesPerFrame)
{
    // The frames wait whole until the main thread takes them.
    Connections().SetReceiveCap(4u << 20);
    network->SetSocketTimeout(kLongSocketTimeout);
    int listener = -1;
    RawPeer server;
    ASSERT_NO_FATAL_FAILURE(ConnectAndHello(listener, server));
    SendBytes(server.descriptor, IdAnswerAndHello(12));
    Pump(server, [&] { return IsLocalUser(12) && Environment().serverStatus == 2; });
    KWBINRequest* request = Connections().GetUserRequest(12);
    ASSERT_NE(request, nullptr);

    // Pings of more than half the share each: one a frame.
    const Bytes ping = MakeFrame('Y', 12, 256, Bytes(KWBINRequest::kSystemBytesPerFrame / 2 + 1, 0));
    constexpr int kPings = 3;
    const size_t pongs = Count(server.frames, 'T', 512, 12) + Count(server.frames, 'S', 512, 12);
    SendBytes(server.descriptor, Concat({ping, ping, ping}));
    ASSERT_TRUE(PumpUntil([] {}, [&] { return request->ReceivedBytesWaiting() >= kPings * ping.size(); }));
    for (int frame = 0; frame < 20 && request->ReceivedBytesWaiting() > 0; ++frame) {
        const std::uint32_t before = request->ReceivedBytesWaiting();
        Frame();
        EXPECT_LE(before - request->ReceivedBytesWaiting(), ping.size()) << "frame " << frame;
    }
    EXPECT_EQ(request->ReceivedBytesWaiting(), 0u);
    Pump(server,
         [&] { return Count(server.frames, 'T', 512, 12) + Count(server.frames, 'S', 512, 12) == pongs + kPings; });
    close(listener);
}
