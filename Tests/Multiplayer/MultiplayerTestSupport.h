#pragma once

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/KWBIN/KWBINConnectionManager.h"
#include "ClientCore/Network/KWBIN/KWBINFrame.h"
#include "ClientCore/Network/KWBIN/KWBINRequest.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using Corvane::ClientCore::KWBINFrameHeader;

inline void PutU32(Bytes& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

inline std::uint32_t GetU32(const Bytes& in, size_t at)
{
    return std::uint32_t(in[at]) | std::uint32_t(in[at + 1]) << 8 | std::uint32_t(in[at + 2]) << 16 |
           std::uint32_t(in[at + 3]) << 24;
}

inline Bytes MakeFrame(char kind, std::uint32_t user, std::uint32_t target, const Bytes& payload = {},
                       const char* magic = "SMS3")
{
    Bytes out(magic, magic + 4);
    out.push_back(std::uint8_t(kind));
    PutU32(out, std::uint32_t(payload.size()));
    PutU32(out, user);
    PutU32(out, target);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A user-event record as the message queues hold it, for one model and handler.
inline Bytes UserEventRecord(std::uint8_t kind, std::uint32_t target, const std::string& model = "M",
                             const std::string& handler = "onHi")
{
    Bytes body;
    body.push_back(kind);
    PutU32(body, target);
    PutU32(body, std::uint32_t(model.size() + 1));
    body.insert(body.end(), model.begin(), model.end());
    body.push_back(0);
    body.push_back(1);
    body.push_back(9);
    PutU32(body, std::uint32_t(handler.size() + 1));
    body.insert(body.end(), handler.begin(), handler.end());
    body.push_back(0);
    Bytes record;
    record.push_back(std::uint8_t(body.size()));
    record.push_back(std::uint8_t(body.size() >> 8));
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

// Bytes as a command buffer (what the message manager takes).
struct CommandBufferRecord {
    explicit CommandBufferRecord(const Bytes& bytes) { buffer.AddData(std::uint32_t(bytes.size()), bytes.data()); }
    Corvane::EngineCore::CommandBuffer buffer;
};

struct ParsedFrame {
    char kind = 0;
    std::uint32_t user = 0;
    std::uint32_t target = 0;
    Bytes payload;
};

// Whole frames at the front of a stream; the bytes used are removed.
inline std::vector<ParsedFrame> CutFrames(Bytes& stream)
{
    std::vector<ParsedFrame> frames;
    size_t at = 0;
    while (stream.size() - at >= 17) {
        std::uint32_t length = GetU32(stream, at + 5);
        if (stream.size() - at - 17 < length)
            break;
        ParsedFrame frame;
        frame.kind = char(stream[at + 4]);
        frame.user = GetU32(stream, at + 9);
        frame.target = GetU32(stream, at + 13);
        frame.payload.assign(stream.begin() + long(at + 17), stream.begin() + long(at + 17 + length));
        frames.push_back(frame);
        at += 17 + length;
    }
    stream.erase(stream.begin(), stream.begin() + long(at));
    return frames;
}

// A folder for UNIX-domain sockets. A socket path holds at most 107 bytes, so the folder is
// under /tmp, not under the working folder or TMPDIR, which may be deep.
inline std::string ShortSocketFolder(const std::string& name)
{
    return "/tmp/" + name + "-" + std::to_string(getpid());
}

// A free TCP port on a loopback address.
inline int FreePort(const char* address)
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    inet_pton(AF_INET, address, &where.sin_addr);
    bind(probe, reinterpret_cast<sockaddr*>(&where), sizeof where);
    socklen_t length = sizeof where;
    getsockname(probe, reinterpret_cast<sockaddr*>(&where), &length);
    close(probe);
    return ntohs(where.sin_port);
}

inline int ListenOn(const char* address, int port)
{
    int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(std::uint16_t(port));
    inet_pton(AF_INET, address, &where.sin_addr);
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(descriptor, 16) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

inline int ConnectTo(const char* address, int port)
{
    int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(std::uint16_t(port));
    inet_pton(AF_INET, address, &where.sin_addr);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

inline void SendBytes(int descriptor, const Bytes& bytes)
{
    ASSERT_EQ(send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

// Waits are bounded generously: they end as soon as their state is reached, and a loaded
// machine running the sanitizers can take seconds for what takes milliseconds alone.
constexpr double kPumpSeconds = 120.0;
// Tests that show something is noticed at once set this keep-alive time-out and wait less.
constexpr int kLongSocketTimeout = 30;
constexpr double kBeforeTheKeepAlive = 20.0;

// Runs step until done holds or the time is up (every wait here is bounded).
inline bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done,
                      double seconds = kPumpSeconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    step();
    return done();
}

// Appends whatever arrived on the descriptor without waiting.
inline void Drain(int descriptor, Bytes& into)
{
    std::uint8_t chunk[4096];
    for (;;) {
        ssize_t got = recv(descriptor, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got <= 0)
            return;
        into.insert(into.end(), chunk, chunk + got);
    }
}

// A kernel, a started game named "Demo" with its main user, its game manager and the network
// manager that owns the multiplayer connection manager.
class MultiplayerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::absolute(std::string("multiplayer-") +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        kernel->Init(1);
        kernel->SetDataFolder((folder.string() + "/").c_str());
        // The servers are on loopback: the development setting lets the connections reach them.
        Corvane::EngineCore::GameLimits::SetLocalURLsAllowed(true);
        game = CORVANE_NEW(Corvane::EngineCore::Game, Corvane::EngineCore::MemoryCategory::None);
        ASSERT_NE(game, nullptr);
        game->SetName("Demo");
        network = std::make_unique<Corvane::ClientCore::NetworkManager>();
        network->Init(kernel, &gameManager);
        gameManager.SetNetworkManager(network.get());
        Connections().SetStreamMagic("SMS3");
        gameManager.SetGame(game, "file:///bundle/K7ZMain.zpq");
        ASSERT_NE(game->GetMainUser(), nullptr);
    }
    void TearDown() override
    {
        Corvane::EngineCore::GameLimits::Reset();
        network.reset();
        gameManager.SetGame(nullptr, Corvane::EngineCore::String());
        game->Stop();
        game->Release();
        kernel->Shutdown();
        std::filesystem::remove_all(folder);
    }

    Corvane::ClientCore::KWBINConnectionManager& Connections() { return *network->GetKWBINConnectionManager(); }
    Corvane::ClientCore::NetworkEnvironment& Environment() { return *network->GetEnvironment(); }
    Corvane::EngineCore::Kernel::ServerTable& Table() { return *kernel->GetServerTable(); }
    std::uint32_t AppID() const { return gameManager.GetApplicationID(); }
    void Frame() { network->Update(); }
    bool IsLocalUser(std::uint32_t id)
    {
        Corvane::EngineCore::GamePlayer* user = game->FindPlayer(id);
        return user != nullptr && user->IsLocal();
    }
    bool IsRemoteUser(std::uint32_t id)
    {
        Corvane::EngineCore::GamePlayer* user = game->FindPlayer(id);
        return user != nullptr && !user->IsLocal();
    }
    std::uint32_t QueuedMessageBytes() { return game->GetMessageManager()->GetImmediateQueue().GetLength(); }

    Corvane::EngineCore::Kernel* kernel = Corvane::EngineCore::Kernel::GetInstance();
    std::filesystem::path folder;
    Corvane::EngineCore::Game* game = nullptr;
    Corvane::ClientCore::GameManager gameManager;
    std::unique_ptr<Corvane::ClientCore::NetworkManager> network;
};
