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
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A player process of the game: its standard output is read line by line; its standard error
// (progress and the engine's log) goes to a file shown when a check fails.
class Player {
public:
    Player(const std::string& name, const std::filesystem::path& work, const std::vector<std::string>& arguments)
        : errorPath((work / (name + ".log")).string())
    {
        std::filesystem::create_directories(work / name);
        std::vector<std::string> all = {CORVANE_MULTIPLAYER_NODE};
        all.insert(all.end(), arguments.begin(), arguments.end());
        all.insert(all.begin() + 2, (work / name).string());
        std::vector<char*> argv;
        for (std::string& argument : all)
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
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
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
        int status = 0;
        waitpid(child, &status, 0);
        exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::string& Transcript() const { return lines; }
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
    std::string pending;
    std::string lines;
};

// Generous bounds: the players run the whole engine under the sanitizers on a loaded machine,
// and each ends on its own as soon as it has seen every step.
constexpr double kPlayerSeconds = 90.0;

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
