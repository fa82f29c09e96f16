// A remote environment save: the client engine posts the current user's environment to the
// environment server, here a one-request HTTP peer on 127.0.0.1 started by the test.
#include "ApplicationAPITestsSupport.h"

#include "../SceneSupport/ChildProcess.h"
#include "../SceneSupport/QuitDue.h"

#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/LowLevel/Core/Crc32.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace ApplicationAPITestsSupport;

namespace RemoteEnvironmentSaveDetail {

// Accepts one connection, keeps the request it reads (head and body, as far as the declared
// length) and answers 200.
class OneRequestPeer {
public:
    // Any failing step returns early with the port still 0 and no thread started, which is what
    // the test asserts on before it builds a URL. The port in the address stays zero, so the
    // system picks a free one and getsockname reads back which.
    OneRequestPeer()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port = ntohs(address.sin_port);
        // Started last: the thread uses the listener, and the members declared below it are
        // already constructed when the constructor body runs.
        worker = std::thread([this] { Serve(); });
    }
    // The stop flag has to be set before the join, or the join could wait for a connection that
    // never comes. Serve looks at the flag between polls of 50 ms, so it ends soon after. The
    // listener is closed only once the thread no longer uses it.
    ~OneRequestPeer()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
        if (listener >= 0)
            close(listener);
    }
    int Port() const { return port; }
    // Returns a copy made under the lock, because the worker thread writes the string. It is empty
    // until Serve has finished reading.
    std::string Request()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return request;
    }
    bool Done() const { return done; }

private:
    void Serve()
    {
        pollfd waiting{listener, POLLIN, 0};
        // poll gives 0 when its 50 ms pass without a connection, so the loop goes round again just
        // to look at the stop flag.
        while (!stop && poll(&waiting, 1, 50) == 0) {
        }
        if (stop)
            return;
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0)
            return;
        std::string received;
        char chunk[4096];
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        // Reading ends with a complete request, a stop, the time limit, or a closed or failed
        // connection. Whatever arrived by then is kept, so a failed check can print it.
        while (!stop && std::chrono::steady_clock::now() < end && !Complete(received)) {
            pollfd readable{connection, POLLIN, 0};
            if (poll(&readable, 1, 50) <= 0)
                continue;
            const ssize_t count = recv(connection, chunk, sizeof(chunk), 0);
            if (count <= 0)
                break;
            received.append(chunk, static_cast<size_t>(count));
        }
        {
            // The request is stored before the done flag is set, so a caller that sees Done()
            // return true reads the final text.
            std::lock_guard<std::mutex> lock(mutex);
            request = received;
        }
        const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
        // The size less one leaves out the terminating zero. MSG_NOSIGNAL makes a connection
        // already closed by the client an error result instead of a SIGPIPE that would end the
        // test process.
        send(connection, reply, sizeof(reply) - 1, MSG_NOSIGNAL);
        close(connection);
        done = true;
    }
    // Tells whether the blank line after the head and the declared number of body bytes have
    // arrived. For "POST /env HTTP/1.0", "Content-Length: 5" and the body "hello", the head ends
    // at offset 37, so 37 + 4 + 5 = 46 bytes are needed.
    static bool Complete(const std::string& text)
    {
        const size_t head = text.find("\r\n\r\n");
        if (head == std::string::npos)
            return false;
        std::string lower = text.substr(0, head);
        // Header names may come in any case, so the search runs on a lowered copy of the head.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t field = lower.find("content-length:");
        // 15 is the length of "content-length:", and stoul skips the space after it and stops at
        // the line end. Without the field the body counts as empty.
        const size_t length = field == std::string::npos ? 0 : std::stoul(lower.substr(field + 15));
        return text.size() >= head + 4 + length;
    }

    int listener = -1;
    int port = 0;
    std::thread worker;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    // Guards only the request string; the two flags are atomic.
    std::mutex mutex;
    std::string request;
};

class RemoteEnvironmentSave : public ApplicationAPITest {
protected:
    // Makes `url` the environment server of the game, saves posted as a form. The server is a
    // game's URL, here on loopback: the development setting lets the save reach it.
    void PostSavesTo(Corvane::ClientCore::NetworkManager& network, const std::string& url)
    {
        // This setting outlives the test object, so each test ends with GameLimits::Reset.
        Corvane::EngineCore::GameLimits::SetLocalURLsAllowed(true);
        network.Init(Kernel::GetInstance(), &manager);
        manager.SetNetworkManager(&network);
        Corvane::ClientCore::NetworkEnvironment& environment = *network.GetEnvironment();
        environment.environmentServerKey = Crc32::ComputeString(url.c_str(), 0);
        environment.GetEnvironmentServer()->host = url.c_str();
        EXPECT_EQ(Script("application.setOption(application.kOptionDistantEnvironmentSendMethod, "
                         "application.kDistantEnvironmentSendMethodPOST)"),
                  "");
    }
};

} // namespace RemoteEnvironmentSaveDetail

using namespace RemoteEnvironmentSaveDetail;

TEST_F(RemoteEnvironmentSave, PostsTheEnvironmentToTheServer)
{
    // Declared before the network manager and so destroyed after it: the peer outlives the client
    // that talks to it.
    OneRequestPeer peer;
    ASSERT_NE(peer.Port(), 0);
    Corvane::ClientCore::NetworkManager network;
    PostSavesTo(network, "http://127.0.0.1:" + std::to_string(peer.Port()) + "/env");
    network.SetSocketTimeout(1);
    EXPECT_EQ(Script("application.setCurrentUserEnvironmentVariable('colour', 'red')"), "");
    EXPECT_EQ(Script("application.setCurrentUserEnvironmentName('Remote')"), "");
    // True is returned before the first network update below, so it does not yet mean that the
    // server has answered.
    EXPECT_EQ(Script("application.saveCurrentUserEnvironment()"), "true");
    EXPECT_EQ(Script("user.getEnvironmentStatus(application.getCurrentUser())"), "0");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    // The updates drive the connection from this thread while the peer answers on its own. If the
    // time runs out, the checks on the request text fail instead of the test hanging.
    while (!peer.Done() && std::chrono::steady_clock::now() < end) {
        network.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string request = peer.Request();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(request.rfind("POST /env", 0), 0u) << request;
    EXPECT_NE(request.find("SAVE_ENVNAME=Remote"), std::string::npos) << request;
    EXPECT_NE(request.find("colour=red"), std::string::npos) << request;
    // Nothing was written to the local saves folder.
    EXPECT_FALSE(std::filesystem::exists(folder + "Saves/Remote.sts"));
    // The network manager is a local of this test, while the manager belongs to the fixture and
    // must not keep a pointer to it.
    manager.SetNetworkManager(nullptr);
    Corvane::EngineCore::GameLimits::Reset();
}

// A form of many variables is a long walk over them: a quit asked for part-way ends it (false)
// and sends nothing. A request cannot be taken back: it is made in a child process.
TEST_F(RemoteEnvironmentSave, AQuitEndsAFormPartWay)
{
    using Corvane::EngineCore::ScriptInterrupt;
    Corvane::ClientCore::NetworkManager network;
    // No peer is started here: the test looks only at the queue of connections, not at an answer.
    PostSavesTo(network, "http://127.0.0.1:9/env");
    for (int i = 0; i < 10000; ++i) {
        Corvane::EngineCore::AIVariable value;
        value.SetNumberValue(float(i));
        user->SetEnvironmentVariable(("v" + std::to_string(i)).c_str(), value);
    }
    ChildProcess::Run([&] {
        QuitDue::Make();
        // A fatal assertion inside a helper returns only from that helper, so the child checks for
        // one before it goes on.
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        // Taken before the save, so the comparison shows that the ended save queued nothing,
        // whatever was queued earlier.
        const auto queued = network.GetHTTPConnectionManager()->GetQueuedCount();
        EXPECT_FALSE(manager.SavePlayerEnvironment(user, "Remote"));
        EXPECT_EQ(network.GetHTTPConnectionManager()->GetQueuedCount(), queued);
        ScriptInterrupt::Leave();
    });
    manager.SetNetworkManager(nullptr);
    Corvane::EngineCore::GameLimits::Reset();
}
