// A hosting game's frame while one joined peer floods it with events, beside the same host's
// frame with the peer joined and quiet, both in this run. The peer writes session (C) frames of
// one event each, for a handler nobody has, as fast as its socket takes them. A host frame is
// the network hand-over, the message flush, and a fixed piece of arithmetic that stands for the
// rest of a game's frame (scripts, scene, drawing), about 4 ms. The host alone is timed before
// and after the flood, and the flooded mean is compared with the mean of both.
#include "BenchHost.h"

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

using namespace BenchHost;
using BenchClock::Seconds;

constexpr int kFrames = 300;
constexpr int kWarmUpFrames = 60;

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
        if (!JoinAsUser7(host, peer)) {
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
