/*
 * Gives the network tests their peers, a recorder for transfers and a fixture that drives a
 * NetworkManager. A test starts a PeerProcess, builds a URL from the port it printed and passes
 * that with a Delivery to Get, which runs frames until Collect marks the delivery done. The
 * request holds plain pointers to the Delivery, so it must outlive the transfer, and the peer runs
 * only as long as its PeerProcess object.
 */
#pragma once

#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/GameLimits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// A peer script started on 127.0.0.1: it prints its port, and ends when its input closes.
class PeerProcess {
public:
    // Blocks until the peer has printed its port or closed its output, so a URL can be built as
    // soon as the constructor returns. A failure is not thrown: it shows as port 0.
    explicit PeerProcess(const std::vector<std::string>& arguments)
    {
        int input[2];
        int output[2];
        if (pipe(input) != 0 || pipe(output) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        // The child must not keep the write end of its own input, or it would never see that input
        // close and the destructor would wait forever.
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<std::string> all = {"python3", std::string(CORVANE_NETWORK_PEERS) + "/http_peer.py"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        // These pointers lead into the strings of all, so that vector must stay unchanged until
        // the spawn call returns.
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The pid is unspecified after a failed spawn; -1 keeps the destructor from waiting on it.
        if (posix_spawnp(&child, "python3", &actions, nullptr, argv.data(), environ) != 0)
            child = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        // With this copy of the write end open, a peer that dies before printing would leave the
        // read below waiting without an end of file.
        close(output[1]);
        toPeer = input[1];
        FILE* from = fdopen(output[0], "r");
        if (from != nullptr && std::fscanf(from, "%d", &port) != 1)
            port = 0;
        if (from != nullptr)
            std::fclose(from);
    }
    ~PeerProcess()
    {
        // Closing comes before waiting, since the closed input is what tells the peer to end.
        if (toPeer != -1)
            close(toPeer);
        if (child > 0) {
            int status = 0;
            waitpid(child, &status, 0);
        }
    }
    // A copy would close the same descriptor and wait for the same child a second time.
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    int Port() const { return port; }
    std::string URL(const std::string& path, const char* scheme = "http", const char* host = "127.0.0.1") const
    {
        return std::string(scheme) + "://" + host + ":" + std::to_string(port) + path;
    }

private:
    pid_t child = -1;
    int toPeer = -1;
    int port = 0;
};

// A scratch folder named after the test and the process.
inline std::filesystem::path ScratchFolder(const char* name)
{
    // The process id keeps test programs running side by side out of each other's folders. The
    // caller removes the folder.
    auto path = std::filesystem::temp_directory_path() /
                (std::string("network-") + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
}

// Waits for the shell to finish. A failed spawn, a death by signal and a non-zero exit code all
// give false.
inline bool RunCommand(const std::string& command)
{
    std::vector<std::string> all = {"/bin/sh", "-c", command};
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a data callback saw, and the codes it answers with.
struct Delivery {
    std::string bytes;
    // Non-zero lengths in call order, without the piece that was answered with a pause; a failed
    // transfer leaves -2 at the end.
    std::vector<int> lengths;
    std::string header;
    bool complete = false;
    bool done = false;
    int calls = 0;
    // Answer -256 once this many bytes were consumed (0: never).
    int pauseAfter = 0;
    bool pausedOnce = false;
    // Set by the pause and read by IsPaused; it stays set until the test clears it.
    bool stayPaused = false;

    static Corvane::EngineCore::i32 Collect(const Corvane::EngineCore::u8* data, Corvane::EngineCore::i32 length,
                                            Corvane::EngineCore::u64, bool complete,
                                            const Corvane::EngineCore::String& header, void*, void* userData)
    {
        Delivery& self = *static_cast<Delivery*>(userData);
        ++self.calls;
        if (!header.IsEmpty())
            self.header = header.GetBuffer();
        // The size is checked before the new piece is stored. With pauseAfter 4 and pieces of 3
        // bytes, the first two are taken (0 and 3 are below 4) and the third is refused at 6,
        // without being added to bytes. pausedOnce limits this to one pause.
        if (self.pauseAfter > 0 && !self.pausedOnce && static_cast<int>(self.bytes.size()) >= self.pauseAfter &&
            length > 0) {
            self.pausedOnce = true;
            self.stayPaused = true;
            return -256;
        }
        if (length != 0)
            self.lengths.push_back(length);
        if (data != nullptr && length > 0)
            self.bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        else if (data != nullptr && length == -2)
            self.bytes.append("<failed>");
        self.complete = complete;
        if (length == -2) {
            self.done = true;
            return -2;
        }
        if (complete) {
            self.done = true;
            return 0;
        }
        return length + 3;
    }
    static Corvane::EngineCore::i32 IsPaused(void* userData, void*)
    {
        return static_cast<Delivery*>(userData)->stayPaused ? 1 : 0;
    }
};

// A network manager without kernel or game. Its five-second socket time-out keeps a loaded
// machine from ending transfers; tests of stalls set a shorter one.
class NetworkFixture : public ::testing::Test {
protected:
    // The peers are on loopback: the development setting lets requests reach them.
    void SetUp() override
    {
        Corvane::EngineCore::GameLimits::SetLocalURLsAllowed(true);
        manager.Init(nullptr, nullptr);
        manager.SetSocketTimeout(5);
    }
    // The limits are static and would otherwise carry over into later tests.
    void TearDown() override { Corvane::EngineCore::GameLimits::Reset(); }
    Corvane::ClientCore::HTTPConnectionManager& HTTP() { return *manager.GetHTTPConnectionManager(); }
    // Pump calls this for each round, so a derived fixture can override it to do more per frame.
    virtual void Frame() { manager.Update(); }

    // Runs frames until the condition holds or the time is up.
    // The time is a limit only a fault reaches: a loaded machine under the sanitizers is slow.
    bool Pump(const std::function<bool()>& until, double seconds = 300.0)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // The condition is tested only after a frame, so at least one runs before Pump can
            // return true.
            Frame();
            if (until())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // True means the transfer ended, even by failure, so callers still check lengths or bytes.
    // False means the request was not created or the time ran out.
    bool Get(const std::string& url, Delivery& delivery, double seconds = 300.0)
    {
        Corvane::EngineCore::String address(url.c_str());
        if (!HTTP().CreateGetRequest(Corvane::EngineCore::Origin::Player, address, Corvane::EngineCore::String(),
                                     &Delivery::Collect, nullptr, &delivery,
                                     &Delivery::IsPaused, &delivery))
            return false;
        return Pump([&] { return delivery.done; }, seconds);
    }

    Corvane::ClientCore::NetworkManager manager;
};
