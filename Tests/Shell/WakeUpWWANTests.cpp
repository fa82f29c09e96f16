#include "Shell/WakeUpWWAN.h"

#include "../Network/SilentNameServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A TCP socket on 127.0.0.x; listening or merely bound (connections to it are refused).
struct Peer {
    int fd = -1;
    int port = 0;

    Peer(const char* address, bool listening)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        inet_pton(AF_INET, address, &where.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
        socklen_t length = sizeof where;
        getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
        port = ntohs(where.sin_port);
        if (listening)
            listen(fd, 8);
    }
    ~Peer() { close(fd); }

    // Connections accepted within a short wait.
    int Accept()
    {
        int accepted = 0;
        pollfd entry{fd, POLLIN, 0};
        while (poll(&entry, 1, 200) > 0) {
            const int connection = accept(fd, nullptr, nullptr);
            if (connection < 0)
                break;
            char byte;
            // Nothing is ever written by the wake-up query.
            pollfd data{connection, POLLIN, 0};
            if (poll(&data, 1, 50) > 0) {
                EXPECT_EQ(recv(connection, &byte, 1, MSG_DONTWAIT), 0);
            }
            close(connection);
            ++accepted;
        }
        return accepted;
    }
};

// Polls as the frame loop would, until the query in flight has its answer.
void PollTicks()
{
    for (int i = 0; i < 50; ++i) {
        WakeUpWWAN_Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class WakeUpWWANTest : public ::testing::Test {
protected:
    void SetUp() override { WakeUpWWAN_Reset(); }
    void TearDown() override { WakeUpWWAN_Reset(); }
};

} // namespace

TEST_F(WakeUpWWANTest, AnswersInFlightThenTheResultThenStartsANewQuery)
{
    Peer reachable("127.0.0.2", true);
    Peer refusing("127.0.0.3", false);
    struct Case {
        const Peer& peer;
        int result;
    };
    for (const Case& c : {Case{reachable, 1}, Case{refusing, 0}}) {
        WakeUpWWAN_Reset();
        WakeUpWWAN_SetHost((c.peer.fd == reachable.fd ? "127.0.0.2:" : "127.0.0.3:") + std::to_string(c.peer.port));
        WakeUpWWAN_CaptureRunLoop();
        EXPECT_EQ(WakeUpWWAN(nullptr, 0), 1) << "start";
        EXPECT_EQ(WakeUpWWAN(nullptr, 0), 1) << "in flight";
        EXPECT_EQ(WakeUpWWAN(nullptr, 0), 1) << "in flight";
        PollTicks();
        EXPECT_EQ(WakeUpWWAN(nullptr, 0), c.result) << "the result, once";
        EXPECT_EQ(WakeUpWWAN(nullptr, 0), 1) << "a new query";
        PollTicks();
        EXPECT_EQ(WakeUpWWAN(nullptr, 0), c.result);
    }
    EXPECT_EQ(reachable.Accept(), 2);
}

TEST_F(WakeUpWWANTest, WithoutAHostOrALoopNothingConnects)
{
    Peer reachable("127.0.0.4", true);
    EXPECT_EQ(WakeUpWWAN(nullptr, 0), 0) << "no host: the default";
    EXPECT_EQ(WakeUpWWAN(nullptr, 0), 0);
    WakeUpWWAN_SetHost("127.0.0.4:" + std::to_string(reachable.port));
    EXPECT_EQ(WakeUpWWAN(nullptr, 0), 0) << "no loop polls the query";
    WakeUpWWAN_CaptureRunLoop();
    WakeUpWWAN_SetHost("127.0.0.4:http");
    EXPECT_EQ(WakeUpWWAN(nullptr, 0), 0) << "a port that is no number";
    EXPECT_EQ(reachable.Accept(), 0);
}

// A name is looked up on the engine's resolver threads (its name server setting applies): a name
// server that never answers holds neither the caller, nor the frame loop's polls, nor a network
// thread calling meanwhile; the query stays in flight until its look-up answers or gives up.
TEST_F(WakeUpWWANTest, ANameServerThatNeverAnswersHoldsNoCaller)
{
    SilentNameServer server;
    ASSERT_FALSE(server.Setting().empty());
    ASSERT_TRUE(Corvane::ClientCore::NameResolver::SetNameServer(server.Setting().c_str()));
    WakeUpWWAN_SetHost("wake.corvane-silent.test:80");
    WakeUpWWAN_CaptureRunLoop();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WakeUpWWAN(nullptr, 0), 1) << "the query starts";
    std::thread other([] { EXPECT_EQ(WakeUpWWAN(nullptr, 0), 1) << "in flight"; });
    PollTicks();
    other.join();
    EXPECT_EQ(WakeUpWWAN(nullptr, 0), 1) << "still in flight";
    // A fault limit, far above what the calls take: the old look-up waited out the resolver.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// Network threads call it too: the state stays consistent (one query at a time).
TEST_F(WakeUpWWANTest, ThreadsShareOneQuery)
{
    Peer reachable("127.0.0.5", true);
    WakeUpWWAN_SetHost("127.0.0.5:" + std::to_string(reachable.port));
    WakeUpWWAN_CaptureRunLoop();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] {
            for (int j = 0; j < 50; ++j)
                WakeUpWWAN(nullptr, 0);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(reachable.Accept(), 1);
}
