/*
 * Runs a real game host on a loopback address and gives a benchmark the means to act as a remote
 * peer on a plain socket. Host starts the kernel, game and network, and the benchmark's own thread
 * drives them through Frame or RunUntil. The byte helpers build the frames that JoinAsUser7 sends
 * to bring a peer into the session. A benchmark first runs the host until its own session exists,
 * then connects, joins and measures; without calls to Frame, nothing received reaches the game.
 */
#pragma once

// A game hosting a session on loopback with its own user in it, and what a peer needs to join
// it over a socket: the multiplayer benchmarks drive the host as a peer from the network does.
#include "../Support/BenchClock.h"
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/KWBIN/KWBINConnectionManager.h"
#include "ClientCore/Network/KWBIN/KWBINFrame.h"
#include "ClientCore/Network/KWBIN/KWBINRequest.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace BenchHost {

using namespace Corvane::ClientCore;
using namespace Corvane::EngineCore;

using Bytes = std::vector<u8>;
using BenchClock::Seconds;

// The port probe, the host's listener and the peer's connection share this address; a port found
// free on it says nothing about other addresses.
inline constexpr const char* kAddress = "127.0.0.7";

// Appends the lowest byte first: 0x01020304 becomes 04 03 02 01.
inline void PutU32(Bytes& out, u32 value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(u8(value >> (8 * i)));
}

inline Bytes MakeFrame(char kind, u32 user, u32 target, const Bytes& payload)
{
    Buffer frame;
    // The magic must equal the one Host sets on its connection manager. The length counts the
    // payload alone, without the header.
    KWBINFrameHeader::Append(frame, "SMS3", u8(kind), u32(payload.size()), user, target);
    Bytes out(frame.GetData(), frame.GetData() + frame.GetLength());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A user event for model "M", handler "onNobody", no argument but the handler name.
inline Bytes EventRecord(u32 target)
{
    Bytes body{17};
    PutU32(body, target);
    // The length of "M" with its closing zero; the 9 further down likewise counts the eight
    // letters of "onNobody" and their zero.
    PutU32(body, 2);
    body.insert(body.end(), {'M', 0, 1, 9});
    PutU32(body, 9);
    for (char c : std::string("onNobody"))
        body.push_back(u8(c));
    body.push_back(0);
    Bytes record(body.size() + 2);
    // The record starts with the body's length in two bytes, low byte first, not counting those
    // two. This body has 26 bytes, so the record is 1A 00 and then the body, 28 bytes in total.
    record[0] = u8(body.size());
    record[1] = u8(body.size() >> 8);
    std::copy(body.begin(), body.end(), record.begin() + 2);
    return record;
}

inline int FreePort()
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    inet_pton(AF_INET, kAddress, &where.sin_addr);
    // The port is still 0 here, which makes the system choose a free one; getsockname then reads
    // back which.
    bind(probe, reinterpret_cast<sockaddr*>(&where), sizeof where);
    socklen_t length = sizeof where;
    getsockname(probe, reinterpret_cast<sockaddr*>(&where), &length);
    close(probe);
    return ntohs(where.sin_port);
}

inline int ConnectTo(int port)
{
    int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(u16(port));
    inet_pton(AF_INET, kAddress, &where.sin_addr);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

inline bool SendAll(int descriptor, const Bytes& bytes)
{
    // The socket blocks, so send waits until the system has taken the bytes, and a short count is
    // treated as failure. MSG_NOSIGNAL turns a closed connection into an error instead of a signal
    // that ends the process.
    return send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// Arithmetic standing for the rest of a game's frame.
inline double GameWork(u32 rounds)
{
    double sum = 0.0;
    for (u32 i = 1; i <= rounds; ++i)
        sum += std::sqrt(double(i)) * 1.0000001;
    return sum;
}

// A game hosting a session, with its own user in it.
struct Host {
    Host()
    {
        folder = std::filesystem::temp_directory_path() / ("bench-multiplayer-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        kernel->Init(1);
        kernel->SetDataFolder((folder.string() + "/").c_str());
        game = CORVANE_NEW(Game, MemoryCategory::None);
        game->SetName("Bench");
        network = std::make_unique<NetworkManager>();
        network->Init(kernel, &gameManager);
        gameManager.SetNetworkManager(network.get());
        network->GetKWBINConnectionManager()->SetStreamMagic("SMS3");
        gameManager.SetGame(game, "file:///bundle/K7ZMain.zpq");
        // Address and port have to be settled before OnCreateServer uses them.
        network->GetKWBINConnectionManager()->SetListenAddress(kAddress);
        port = FreePort();
        NetworkManager::OnCreateServer(u32(port), network.get());
    }
    ~Host()
    {
        // The network goes first, while the kernel and the game manager it was given still exist.
        // The game is released before the kernel shuts down.
        network.reset();
        gameManager.SetGame(nullptr, String());
        game->Stop();
        game->Release();
        kernel->Shutdown();
        std::filesystem::remove_all(folder);
    }
    void Frame(u32 workRounds)
    {
        // Update comes before the flush, so events it hands over can reach the game in the same
        // frame. The game is current only during the flush.
        network->Update();
        kernel->SetCurrentGame(game);
        game->GetMessageManager()->FlushMessages();
        kernel->SetCurrentGame(nullptr);
        benchmark::DoNotOptimize(GameWork(workRounds));
    }
    bool RunUntil(const std::function<bool()>& done)
    {
        // Gives up after 20 seconds. A frame is run before each test, so the condition sees the
        // state that frame left.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            Frame(0);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // False both for a user who is absent and for the host's own.
    bool IsRemote(u32 id)
    {
        GamePlayer* user = game->FindPlayer(id);
        return user != nullptr && !user->IsLocal();
    }

    Kernel* kernel = Kernel::GetInstance();
    std::filesystem::path folder;
    Game* game = nullptr;
    GameManager gameManager;
    std::unique_ptr<NetworkManager> network;
    int port = 0;
};

// The peer on descriptor joins the host as user 7 and enters its session.
inline bool JoinAsUser7(Host& host, int peer)
{
    Bytes identify{2};
    PutU32(identify, host.gameManager.GetApplicationID());
    Bytes hello;
    PutU32(hello, host.gameManager.GetApplicationID());
    Bytes enter;
    PutU32(enter, host.gameManager.GetApplicationID());
    // "Default" and its closing zero make 8 bytes.
    PutU32(enter, 8);
    for (char c : std::string("Default"))
        enter.push_back(u8(c));
    enter.push_back(0);
    // The chain stops at the first failure, and a peer of -1 sends nothing. The first frames go
    // out as user 1; the session is entered as user 7 only once the host has a request under that
    // number. The two waits can take 20 seconds each.
    return peer >= 0 && SendAll(peer, MakeFrame('T', 1, KWBINFrameHeader::kIdentify, identify)) &&
           SendAll(peer, MakeFrame('T', 1, KWBINFrameHeader::kHello, hello)) &&
           host.RunUntil([&] { return host.network->GetKWBINConnectionManager()->GetUserRequest(7) != nullptr; }) &&
           SendAll(peer, MakeFrame('T', 7, KWBINFrameHeader::kEnterSession, enter)) &&
           host.RunUntil([&] { return host.IsRemote(7); });
}

} // namespace BenchHost
