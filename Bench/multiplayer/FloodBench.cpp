// A hosting game's frame while one joined peer floods it with events, beside the same host's
// frame with the peer joined and quiet, both in this run. The peer writes session (C) frames of
// one event each, for a handler nobody has, as fast as its socket takes them. A host frame is
// the network hand-over, the message flush, and a fixed piece of arithmetic that stands for the
// rest of a game's frame (scripts, scene, drawing), about 4 ms. The host alone is timed before
// and after the flood, and the flooded mean is compared with the mean of both.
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

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Corvane::ClientCore;
using namespace Corvane::EngineCore;

namespace {

using Bytes = std::vector<u8>;
using BenchClock::Seconds;

constexpr const char* kAddress = "127.0.0.7";
constexpr int kFrames = 300;
constexpr int kWarmUpFrames = 60;

void PutU32(Bytes& out, u32 value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(u8(value >> (8 * i)));
}

Bytes MakeFrame(char kind, u32 user, u32 target, const Bytes& payload)
{
    Buffer frame;
    KWBINFrameHeader::Append(frame, "SMS3", u8(kind), u32(payload.size()), user, target);
    Bytes out(frame.GetData(), frame.GetData() + frame.GetLength());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A user event for model "M", handler "onNobody", no argument but the handler name.
Bytes EventRecord(u32 target)
{
    Bytes body{17};
    PutU32(body, target);
    PutU32(body, 2);
    body.insert(body.end(), {'M', 0, 1, 9});
    PutU32(body, 9);
    for (char c : std::string("onNobody"))
        body.push_back(u8(c));
    body.push_back(0);
    Bytes record(body.size() + 2);
    record[0] = u8(body.size());
    record[1] = u8(body.size() >> 8);
    std::copy(body.begin(), body.end(), record.begin() + 2);
    return record;
}

int FreePort()
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    inet_pton(AF_INET, kAddress, &where.sin_addr);
    bind(probe, reinterpret_cast<sockaddr*>(&where), sizeof where);
    socklen_t length = sizeof where;
    getsockname(probe, reinterpret_cast<sockaddr*>(&where), &length);
    close(probe);
    return ntohs(where.sin_port);
}

int ConnectTo(int port)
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

bool SendAll(int descriptor, const Bytes& bytes)
{
    return send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// Arithmetic standing for the rest of a game's frame.
double GameWork(u32 rounds)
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
        network->GetKWBINConnectionManager()->SetListenAddress(kAddress);
        port = FreePort();
        NetworkManager::OnCreateServer(u32(port), network.get());
    }
    ~Host()
    {
        network.reset();
        gameManager.SetGame(nullptr, String());
        game->Stop();
        game->Release();
        kernel->Shutdown();
        std::filesystem::remove_all(folder);
    }
    void Frame(u32 workRounds)
    {
        network->Update();
        kernel->SetCurrentGame(game);
        game->GetMessageManager()->FlushMessages();
        kernel->SetCurrentGame(nullptr);
        benchmark::DoNotOptimize(GameWork(workRounds));
    }
    bool RunUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            Frame(0);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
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

// Writes chunk over and over until told to stop, reading and dropping whatever comes back.
struct Flooder {
    Flooder(int descriptor, Bytes chunk)
        : thread([this, descriptor, chunk = std::move(chunk)] {
              u8 scratch[4096];
              size_t at = 0;
              while (!stop.load()) {
                  while (recv(descriptor, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
                  }
                  ssize_t wrote = send(descriptor, chunk.data() + at, chunk.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
                  if (wrote > 0) {
                      at = (at + size_t(wrote)) % chunk.size();
                      sent += u64(wrote);
                  } else if (wrote < 0 && errno != EAGAIN) {
                      return;
                  } else {
                      pollfd one{descriptor, POLLOUT, 0};
                      poll(&one, 1, 10);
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
    std::atomic<u64> sent{0};
    std::thread thread;
};

void HostFrameUnderFlood(benchmark::State& state)
{
    for (auto _ : state) {
        Host host;
        if (!host.RunUntil([&] { return host.network->GetKWBINConnectionManager()->GetUserSession(6) == "Default"; })) {
            state.SkipWithError("the host did not start");
            return;
        }
        // The peer joins as user 7 and enters the session.
        int peer = ConnectTo(host.port);
        Bytes identify{2};
        PutU32(identify, host.gameManager.GetApplicationID());
        Bytes hello;
        PutU32(hello, host.gameManager.GetApplicationID());
        Bytes enter;
        PutU32(enter, host.gameManager.GetApplicationID());
        PutU32(enter, 8);
        for (char c : std::string("Default"))
            enter.push_back(u8(c));
        enter.push_back(0);
        if (peer < 0 || !SendAll(peer, MakeFrame('T', 1, KWBINFrameHeader::kIdentify, identify)) ||
            !SendAll(peer, MakeFrame('T', 1, KWBINFrameHeader::kHello, hello)) ||
            !host.RunUntil([&] { return host.network->GetKWBINConnectionManager()->GetUserRequest(7) != nullptr; }) ||
            !SendAll(peer, MakeFrame('T', 7, KWBINFrameHeader::kEnterSession, enter)) ||
            !host.RunUntil([&] { return host.IsRemote(7); })) {
            state.SkipWithError("the peer did not join");
            if (peer >= 0)
                close(peer);
            return;
        }

        // About 4 ms of game work a frame.
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(GameWork(1000000));
        const u32 rounds = u32(1000000 * 0.004 / std::max(1e-6, Seconds(start)));

        auto meanFrame = [&](int frames) {
            u8 scratch[4096];
            auto from = std::chrono::steady_clock::now();
            for (int i = 0; i < frames; ++i) {
                host.Frame(rounds);
                while (recv(peer, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
                }
            }
            return Seconds(from) / frames;
        };
        meanFrame(kWarmUpFrames);
        const double aloneBefore = meanFrame(kFrames);

        Bytes chunk;
        const Bytes frame = MakeFrame('C', 7, 0, EventRecord(6));
        while (chunk.size() < (64u << 10))
            chunk.insert(chunk.end(), frame.begin(), frame.end());
        double flooded = 0.0;
        u64 sent = 0;
        {
            Flooder flood(peer, chunk);
            meanFrame(kWarmUpFrames);
            flooded = meanFrame(kFrames);
            sent = flood.sent.load();
        }
        const bool stillThere = host.IsRemote(7);
        // The same host alone again once the flood's backlog is gone: the machine's load may
        // change during the run, and the flood is compared with both sides of it.
        KWBINRequest* request = host.network->GetKWBINConnectionManager()->GetUserRequest(7);
        host.RunUntil([&] { return request == nullptr || request->ReceivedBytesWaiting() == 0; });
        meanFrame(kWarmUpFrames);
        const double alone = (aloneBefore + meanFrame(kFrames)) / 2.0;
        close(peer);

        state.counters["alone_ms"] = alone * 1000.0;
        state.counters["flooded_ms"] = flooded * 1000.0;
        state.counters["flood_MiB"] = double(sent) / double(1u << 20);
        std::printf("ratio host_frame_under_flood_vs_alone %.3f (%.3f ms against %.3f ms; the peer wrote %.1f MiB%s)\n",
                    flooded / alone, flooded * 1000.0, alone * 1000.0, double(sent) / double(1u << 20),
                    stillThere ? "" : ", and was dropped");
        std::fflush(stdout);
    }
}

} // namespace

BENCHMARK(HostFrameUnderFlood)->Iterations(1)->Unit(benchmark::kMillisecond);
