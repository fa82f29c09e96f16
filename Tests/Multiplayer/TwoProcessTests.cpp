#include "MultiplayerTestSupport.h"

#include <chrono>
#include <cstdint>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A player process: its standard output is read line by line; its standard error (progress and
// the engine's log) goes to a file shown when a check fails. Its folder is work/name.
class Player {
public:
    // Any program: its path, then its arguments.
    struct Command {
        std::vector<std::string> words;
    };

    // The multiplayer node, with its folder after the role.
    Player(const std::string& name, const std::filesystem::path& work, const std::vector<std::string>& arguments)
        : Player(name, work, NodeCommand(work / name, arguments))
    {
    }
    Player(const std::string& name, const std::filesystem::path& work, Command command)
        : errorPath((work / (name + ".log")).string())
    {
        std::filesystem::create_directories(work / name);
        std::vector<char*> argv;
        for (std::string& argument : command.words)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int output[2];
        if (pipe(output) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            child = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(output[1]);
        reader = output[0];
    }
    ~Player()
    {
        if (child > 0 && !exited) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (reader >= 0)
            close(reader);
    }
    bool Started() const { return child > 0; }
    pid_t Pid() const { return child; }
    // Whether it still runs; an end seen here keeps its status for Finish.
    bool Running()
    {
        if (child <= 0 || exited)
            return false;
        if (waitpid(child, &endStatus, WNOHANG) == 0)
            return true;
        exited = true;
        return false;
    }

    // The next line that starts with prefix, waiting up to the time given; empty when none came.
    std::string WaitForLine(const std::string& prefix, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::int64_t(seconds * 1000));
        for (;;) {
            for (size_t at; (at = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, at);
                pending.erase(0, at + 1);
                if (line.rfind(prefix, 0) == 0)
                    return line;
                lines += line + "\n";
            }
            if (reader < 0 || !ReadSome(end))
                return "";
        }
    }

    // Everything else it prints until it ends, and its exit status; -1 when it did not end in time.
    int Finish(double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::int64_t(seconds * 1000));
        while (reader >= 0 && ReadSome(end)) {
        }
        lines += pending;
        pending.clear();
        if (reader >= 0)
            return -1;
        if (!exited)
            waitpid(child, &endStatus, 0);
        exited = true;
        return WIFEXITED(endStatus) ? WEXITSTATUS(endStatus) : 128 + WTERMSIG(endStatus);
    }

    const std::string& Transcript() const { return lines; }
    static Command NodeCommand(const std::filesystem::path& folder, const std::vector<std::string>& arguments)
    {
        Command node{{CORVANE_MULTIPLAYER_NODE}};
        node.words.insert(node.words.end(), arguments.begin(), arguments.end());
        node.words.insert(node.words.begin() + 2, folder.string());
        return node;
    }
    std::string Log() const
    {
        std::ifstream in(errorPath);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    // Reads what arrives before the end; false at the end of the output or of the time.
    bool ReadSome(std::chrono::steady_clock::time_point end)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd one{reader, POLLIN, 0};
        if (poll(&one, 1, int(left.count())) <= 0)
            return false;
        char chunk[512];
        ssize_t got = read(reader, chunk, sizeof chunk);
        if (got <= 0) {
            close(reader);
            reader = -1;
            return false;
        }
        pending.append(chunk, size_t(got));
        return true;
    }

    std::string errorPath;
    pid_t child = -1;
    int reader = -1;
    bool exited = false;
    int endStatus = 0;
    std::string pending;
    std::string lines;
};

// Generous bounds: the players run the whole engine under the sanitizers on a loaded machine,
// and each ends on its own as soon as it has seen every step.
constexpr double kPlayerSeconds = 300.0;

struct Transport {
    bool peers;
    const char* serverName;
};

// Two processes play one game: the host serves, a player of another game is refused, then a
// player of the same game finds the host, joins its session, and the two exchange events both
// ways and hear each other's voice in their own mix.
void PlayTwoPlayers(const Transport& transport)
{
    const std::filesystem::path work =
        std::filesystem::absolute("two-players-" + std::to_string(getpid()) + (transport.peers ? "-peers" : "-tcp"));
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    const std::string peers = ShortSocketFolder("kwp");
    std::vector<std::string> where;
    if (transport.peers) {
        std::filesystem::remove_all(peers);
        std::filesystem::create_directories(peers);
        where = {"--peers", peers};
    }
    auto with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), where.begin(), where.end());
        return arguments;
    };

    Player host("host", work, with({"host", "440", "660"}));
    ASSERT_TRUE(host.Started());
    // The host says where it serves once it does.
    const std::string line = host.WaitForLine("@port ", kPlayerSeconds);
    ASSERT_FALSE(line.empty()) << host.Transcript() << host.Log();
    if (!transport.peers)
        where = {"--port", line.substr(6)};

    {
        Player stranger("stranger", work, with({"join", "880", "440", "--identifier", "0x1234"}));
        ASSERT_TRUE(stranger.Started());
        EXPECT_EQ(stranger.Finish(kPlayerSeconds), 0) << stranger.Log();
        EXPECT_EQ(stranger.Transcript(), std::string("found server ") + transport.serverName + "\nrefused\n")
            << stranger.Log();
    }

    Player joiner("joiner", work, with({"join", "660", "440"}));
    ASSERT_TRUE(joiner.Started());
    EXPECT_EQ(joiner.Finish(kPlayerSeconds), 0) << joiner.Log();
    EXPECT_EQ(host.Finish(kPlayerSeconds), 0) << host.Log();
    EXPECT_EQ(joiner.Transcript(), std::string("found server ") + transport.serverName +
                                       "\nown user 7, remote user 6 in session Default\n"
                                       "event onHi from user 6\nevent onThanks from user 6\nevent onScene to scene 5\n"
                                       "voice heard at 440 Hz\nround trip measured\nevent onDone from the host\n")
        << joiner.Log();
    EXPECT_EQ(host.Transcript(), std::string(transport.peers ? "hosting on the peer session" : "hosting on 127.0.0.7") +
                                     "\nown user 6, remote user 7 in session Default\n"
                                     "event onHi from user 7\nevent onThanks from user 7\n"
                                     "voice heard at 660 Hz\nremote user 7 left\n")
        << host.Log();
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(work);
    if (transport.peers)
        std::filesystem::remove_all(peers);
}

} // namespace

TEST(TwoPlayers, PlayOverTCP)
{
    PlayTwoPlayers({false, "127.0.0.7"});
}

TEST(TwoPlayers, PlayOverThePeerSession)
{
    PlayTwoPlayers({true, "host"});
}

namespace {

// The demo game in a player process, told by its client options to host or join on the port
// (loopback addresses allowed: the other end is on this machine).
std::unique_ptr<Player> StartDemoPlayer(const std::filesystem::path& work, const std::string& name,
                                        const std::string& role, int port)
{
    const std::filesystem::path bundle = work / name / "Bundle";
    std::filesystem::create_directories(bundle);
    std::filesystem::copy_file(CORVANE_BINARY_DIR "/Games/Demo/K7ZMain.zpq", bundle / "K7ZMain.zpq");
    std::ofstream(bundle / "K7ZClient.cfg") << "DemoNetwork=" << role << "\nDemoNetworkPort=" << port << "\n";
    return std::make_unique<Player>(
        name, work,
        Player::Command{{CORVANE_K7ZPLAYER, "--headless", "--driver", "none", "--setting", "Paced=yes", "--setting",
                         "AllowLocalURLs=yes", "--home", (work / name / "Home").string(), bundle.string()}});
}

} // namespace

// The demo game in two player processes on loopback, one told by its client options to host and
// the other to join: each logs the event the other sends it, then both end on their own. A
// stranger whose connection the host closes for a fault before the other joins changes nothing.
TEST(DemoLobby, TwoPlayersMeetAndGreetEachOther)
{
    for (const bool stranger : {false, true}) {
        SCOPED_TRACE(stranger ? "after a stranger's frame too large" : "alone");
        const std::filesystem::path work = std::filesystem::absolute(
            "demo-lobby-" + std::to_string(getpid()) + (stranger ? "-stranger" : ""));
        std::filesystem::remove_all(work);
        const int port = FreePort("127.0.0.1");
        auto start = [&](const std::string& name, const std::string& role) {
            return StartDemoPlayer(work, name, role, port);
        };
        std::unique_ptr<Player> host = start("host", "host");
        ASSERT_TRUE(host->Started());
        ASSERT_EQ(host->WaitForLine("[Lobby] Hosting", kPlayerSeconds),
                  "[Lobby] Hosting a session on port " + std::to_string(port))
            << host->Log();
        if (stranger) {
            const int descriptor = ConnectTo("127.0.0.1", port);
            ASSERT_GE(descriptor, 0);
            Bytes header{'S', 'M', 'S', '3', 'T'};
            for (std::uint32_t field : {0x7FFFFFFFu, 7u, 1u})
                PutU32(header, field);
            SendBytes(descriptor, header);
            pollfd one{descriptor, POLLIN, 0};
            std::uint8_t byte = 0;
            EXPECT_TRUE(poll(&one, 1, int(kPumpSeconds * 1000)) == 1 && recv(descriptor, &byte, 1, 0) <= 0)
                << host->Log();
            close(descriptor);
        }
        std::unique_ptr<Player> joiner = start("joiner", "join");
        ASSERT_TRUE(joiner->Started());
        EXPECT_EQ(joiner->WaitForLine("[Lobby] The other", kPlayerSeconds),
                  "[Lobby] The other player says: Hello from the host")
            << joiner->Transcript() << joiner->Log();
        EXPECT_EQ(host->WaitForLine("[Lobby] The other", kPlayerSeconds),
                  "[Lobby] The other player says: Hello from the joining player")
            << host->Transcript() << host->Log();
        EXPECT_EQ(joiner->Finish(kPlayerSeconds), 0) << joiner->Log();
        EXPECT_EQ(host->Finish(kPlayerSeconds), 0) << host->Log();
        EXPECT_NE(joiner->Transcript().find("[Lobby] Found server 127.0.0.1\n"), std::string::npos)
            << joiner->Transcript();
        if (!::testing::Test::HasFailure())
            std::filesystem::remove_all(work);
    }
}

namespace {

Player::Command HostilePeer(const std::vector<std::string>& arguments)
{
    Player::Command peer{{"python3", CORVANE_MULTIPLAYER_PEERS "/hostile_kwbin.py"}};
    peer.words.insert(peer.words.end(), arguments.begin(), arguments.end());
    return peer;
}

size_t CountLines(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++count;
    return count;
}

} // namespace

// A server that hands a joining player the id that names no user, in either answer that assigns
// ids: the join fails with a line saying why, and the player goes on running.
TEST(HostileServer, NoUserIDFailsTheJoinAndThePlayerLives)
{
    for (const char* answer : {"no-user-identify", "no-user-hello"}) {
        SCOPED_TRACE(answer);
        const std::filesystem::path work =
            std::filesystem::absolute(std::string("hostile-server-") + answer + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
        const int port = FreePort("127.0.0.1");
        Player server("server", work, HostilePeer({"server", std::to_string(port), answer}));
        ASSERT_EQ(server.WaitForLine("listening", kPlayerSeconds), "listening") << server.Log();
        std::unique_ptr<Player> joiner = StartDemoPlayer(work, "joiner", "join", port);
        EXPECT_EQ(server.WaitForLine("the player", kPlayerSeconds), "the player left")
            << server.Transcript() << server.Log() << joiner->Log();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_TRUE(joiner->Running()) << joiner->Log();
        EXPECT_EQ(CountLines(joiner->Log(), "the id 4294967295, which names no user: disconnected"), 1u)
            << joiner->Log();
        EXPECT_EQ(CountLines(joiner->Log(), "Changed user ID"), 0u) << joiner->Log();
        if (!::testing::Test::HasFailure())
            std::filesystem::remove_all(work);
    }
}

// A server that announces a thousand users in the session and a thousand more in scenes: the
// joining player makes remote players up to the session's cap and tells of the rest once; its
// log tells of the first players it made, not of every one.
TEST(HostileServer, RemotePlayersStopAtTheSessionCap)
{
    const std::filesystem::path work = std::filesystem::absolute("hostile-users-" + std::to_string(getpid()));
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    const int port = FreePort("127.0.0.1");
    Player server("server", work, HostilePeer({"server", std::to_string(port), "many-users"}));
    ASSERT_EQ(server.WaitForLine("listening", kPlayerSeconds), "listening") << server.Log();
    std::unique_ptr<Player> joiner = StartDemoPlayer(work, "joiner", "join", port);
    EXPECT_EQ(server.WaitForLine("the player", kPlayerSeconds), "the player took every announcement")
        << server.Transcript() << server.Log() << joiner->Log();
    const std::string log = joiner->Log();
    // The joining player's own user and the first remote ones are logged; the rest of the
    // session's cap of remote players is told of once, not one line each.
    static_assert(Corvane::ClientCore::KWBINConnectionManager::kDefaultMaxSessionUsers > 16);
    EXPECT_EQ(CountLines(log, "Created player"), 16u) << log.substr(0, 4000);
    EXPECT_EQ(CountLines(log, "More players made and gone: not logged until none for 10 seconds"), 1u);
    EXPECT_EQ(CountLines(log, "Multiplayer session holds 64 remote users"), 1u) << log.substr(0, 4000);
    EXPECT_TRUE(joiner->Running());
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(work);
}

// Peers from the network against a hosting player: hundreds of connections from many addresses
// that each hold back most of a 1 MiB frame, and idle ones from one address. The host keeps its
// memory, refuses what passes its caps, closes every connection that never identifies, and
// answers a fresh peer promptly throughout.
TEST(HostilePeers, HostingPlayerHoldsAgainstConnectionsThatNeverIdentify)
{
    const std::filesystem::path work = std::filesystem::absolute("hostile-peers-" + std::to_string(getpid()));
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    const int port = FreePort("127.0.0.1");
    std::unique_ptr<Player> host = StartDemoPlayer(work, "host", "host", port);
    ASSERT_EQ(host->WaitForLine("[Lobby] Hosting", kPlayerSeconds),
              "[Lobby] Hosting a session on port " + std::to_string(port))
        << host->Log();
    Player peers("peers", work, HostilePeer({"host", std::to_string(port), std::to_string(host->Pid())}));
    EXPECT_EQ(peers.Finish(kPlayerSeconds), 0) << peers.Log();
    EXPECT_EQ(peers.Transcript(), "fresh peer answered\nmemory bounded\nidle from one address capped\n"
                                  "every unidentified connection closed\nfresh peer answered\n")
        << peers.Log();
    // Each cap tells when it acts.
    const std::string log = host->Log();
    for (const char* line :
         {"Multiplayer host refused a connection from 127.0.0.30: it holds 16 connections from there",
          "Multiplayer host holds 128 connections: the oldest that never identified closed",
          "Multiplayer peer did not identify within 10 seconds: connection closed",
          "Multiplayer peers hold more than the host's 33554432 bytes: the one holding"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_TRUE(host->Running()) << log.substr(0, 4000);
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(work);
}

// The longest diffusion list a frame can carry, 262,142 ids of nobody in a 1 MiB frame, sent to
// a joining player by its server and to a hosting player by a peer that joined it: each answers
// the Ping that follows it at once. The bound is far above what the player needs (the seconds
// seen are printed) and far below what a list scanned per id costs.
TEST(HostilePeers, PlayersAnswerAPingRightAfterTheLongestDiffusionList)
{
    constexpr double kPongSeconds = 5.0;
    const std::filesystem::path work = std::filesystem::absolute("hostile-diffusion-" + std::to_string(getpid()));
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    auto secondsIn = [](const std::string& verdict) {
        const std::string prefix = "pong after ";
        return verdict.rfind(prefix, 0) == 0 ? std::stod(verdict.substr(prefix.size())) : -1.0;
    };
    // The joining player first: the application id it gives its server is the one the hosting
    // player admits.
    std::string application;
    for (const std::string role : {"join", "host"}) {
        SCOPED_TRACE(role);
        const int port = FreePort("127.0.0.1");
        std::unique_ptr<Player> player;
        std::unique_ptr<Player> peer;
        if (role == "join") {
            peer = std::make_unique<Player>("server", work, HostilePeer({"server", std::to_string(port), "diffusion-list"}));
            ASSERT_EQ(peer->WaitForLine("listening", kPlayerSeconds), "listening") << peer->Log();
            player = StartDemoPlayer(work, "joiner", role, port);
            const std::string line = peer->WaitForLine("application ", kPlayerSeconds);
            ASSERT_FALSE(line.empty()) << peer->Transcript() << peer->Log() << player->Log();
            application = line.substr(12);
        } else {
            ASSERT_FALSE(application.empty());
            player = StartDemoPlayer(work, "host", role, port);
            ASSERT_EQ(player->WaitForLine("[Lobby] Hosting", kPlayerSeconds),
                      "[Lobby] Hosting a session on port " + std::to_string(port))
                << player->Log();
            peer = std::make_unique<Player>("peer", work, HostilePeer({"diffusion", std::to_string(port), application}));
        }
        const std::string verdict = peer->WaitForLine("", kPlayerSeconds);
        const double seconds = secondsIn(verdict);
        std::printf("%s player: %s\n", role.c_str(), verdict.c_str());
        EXPECT_GE(seconds, 0.0) << verdict << peer->Log() << player->Log().substr(0, 4000);
        EXPECT_LT(seconds, kPongSeconds) << verdict;
        EXPECT_TRUE(player->Running()) << player->Log().substr(0, 4000);
    }
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(work);
}

// A server that floods a joined player with 1 MiB session lists it never asked for, each listing
// distinct sessions: the player drops them unread and answers the Ping that follows at once,
// telling of them in rate-limited lines that count the ones not logged. A player that read
// each list spent a large part of a second on it, far longer under the sanitizers.
TEST(HostileServer, SessionListsNobodyAskedForAreDroppedAndThePongStaysPrompt)
{
    constexpr double kPongSeconds = 8.0;
    const std::filesystem::path work = std::filesystem::absolute("hostile-hello-" + std::to_string(getpid()));
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    const int port = FreePort("127.0.0.1");
    Player server("server", work, HostilePeer({"server", std::to_string(port), "hello-flood"}));
    ASSERT_EQ(server.WaitForLine("listening", kPlayerSeconds), "listening") << server.Log();
    std::unique_ptr<Player> joiner = StartDemoPlayer(work, "joiner", "join", port);
    for (const char* round : {"24 lists", "1 list"}) {
        SCOPED_TRACE(round);
        const std::string verdict = server.WaitForLine("", kPlayerSeconds);
        std::printf("after %s: %s\n", round, verdict.c_str());
        const std::string prefix = "pong after ";
        ASSERT_EQ(verdict.rfind(prefix, 0), 0u) << verdict << server.Log() << joiner->Log().substr(0, 4000);
        EXPECT_LT(std::stod(verdict.substr(prefix.size())), kPongSeconds) << verdict;
    }
    EXPECT_EQ(server.WaitForLine("", kPlayerSeconds), "done") << server.Log();
    // Every answer is told, in at most one line per ten seconds: a line stands for itself and
    // the ones it says were not logged since the last. How the 25 fall into lines depends on
    // how long the flood took to arrive.
    const std::string log = joiner->Log();
    const std::string dropped = "Multiplayer Hello answer nobody asked for: dropped";
    size_t lines = 0, told = 0;
    for (size_t at = 0; (at = log.find(dropped, at)) != std::string::npos; at += dropped.size()) {
        ++lines;
        unsigned more = 0;
        told += 1 + (std::sscanf(log.c_str() + at + dropped.size(), " (%u more since the last such line)", &more) == 1
                         ? more
                         : 0);
    }
    EXPECT_EQ(told, 25u) << log.substr(0, 4000);
    EXPECT_LE(lines, 5u) << log.substr(0, 4000);
    // The list it asked for is the one its scripts read.
    EXPECT_EQ(joiner->WaitForLine("[Lobby] Connected", kPlayerSeconds), "[Lobby] Connected to 127.0.0.1, 1 session(s)")
        << joiner->Transcript();
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(work);
}
