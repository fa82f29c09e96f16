// A hosting game handling a joined peer's diffusion list of 1 MiB beside one of 100 KiB, in this
// run. The list is sent, and once the connection thread has cut all of it into the frames
// waiting for the game, the host's frames that hand it to the game are timed; the
// Ping sent after the list is then awaited, untimed, to know it was handled. Every id is
// distinct and names nobody, the list that costs most when ids are compared with those already
// listed. A host that handles a frame in time linear in its bytes shows a ratio near 10.24,
// the ratio of the sizes.
#include "BenchHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace BenchHost;
using BenchClock::Seconds;

constexpr u32 kSmallFrame = 100u << 10;
constexpr u32 kLargeFrame = 1u << 20;
constexpr int kRounds = 9;

Bytes DiffusionList(u32 payloadBytes)
{
    const u32 count = (payloadBytes - 8) / 4;
    Bytes payload;
    payload.reserve(payloadBytes);
    PutU32(payload, 0);
    PutU32(payload, count);
    for (u32 i = 0; i < count; ++i)
        PutU32(payload, 0x10000 + i);
    return payload;
}

// Whether a Pong for user 7 is among the frames read so far; what follows the last whole frame stays.
bool TakePong(Bytes& pending)
{
    bool seen = false;
    size_t at = 0;
    while (pending.size() - at >= KWBINFrameHeader::kSize) {
        const u32 length = KWBINFrameHeader::ReadU32(pending.data() + at + 5);
        if (pending.size() - at - KWBINFrameHeader::kSize < length)
            break;
        seen = seen || (KWBINFrameHeader::ReadU32(pending.data() + at + 9) == 7 &&
                        KWBINFrameHeader::ReadU32(pending.data() + at + 13) == KWBINFrameHeader::kPong);
        at += KWBINFrameHeader::kSize + length;
    }
    pending.erase(pending.begin(), pending.begin() + long(at));
    return seen;
}

// Seconds of the host's frame that handles the list; negative when it was not handled in time.
double HandleList(Host& host, int peer, const Bytes& list)
{
    KWBINRequest* request = host.network->GetKWBINConnectionManager()->GetUserRequest(7);
    if (request == nullptr || !SendAll(peer, list))
        return -1.0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (request->ReceivedBytesWaiting() < list.size() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    // The frames waiting are taken from one of two sets, switched between frames: the list may
    // be handed over by the second frame.
    auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 4 && request->ReceivedBytesWaiting() > 0; ++frame)
        host.Frame(0);
    const double seconds = Seconds(start);
    if (!SendAll(peer, MakeFrame('T', 7, KWBINFrameHeader::kPing, {})))
        return -1.0;
    Bytes pending;
    u8 scratch[4096];
    while (std::chrono::steady_clock::now() < end) {
        host.Frame(0);
        for (ssize_t got; (got = recv(peer, scratch, sizeof scratch, MSG_DONTWAIT)) > 0;)
            pending.insert(pending.end(), scratch, scratch + got);
        if (TakePong(pending))
            return seconds;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return -1.0;
}

void DiffusionListLargeVsSmall(benchmark::State& state)
{
    for (auto _ : state) {
        Host host;
        if (!host.RunUntil([&] { return host.network->GetKWBINConnectionManager()->GetUserSession(6) == "Default"; })) {
            state.SkipWithError("the host did not start");
            return;
        }
        int peer = ConnectTo(host.port);
        if (!JoinAsUser7(host, peer)) {
            state.SkipWithError("the peer did not join");
            if (peer >= 0)
                close(peer);
            return;
        }
        auto framesOf = [](u32 payloadBytes) {
            return MakeFrame('T', 7, KWBINFrameHeader::kDiffusionList, DiffusionList(payloadBytes));
        };
        const Bytes small = framesOf(kSmallFrame);
        const Bytes large = framesOf(kLargeFrame);
        double bestSmall = 1e30;
        double bestLarge = 1e30;
        for (int round = 0; round < kRounds; ++round) {
            const double s = HandleList(host, peer, small);
            const double l = HandleList(host, peer, large);
            if (s < 0.0 || l < 0.0) {
                state.SkipWithError("the host did not answer the Ping");
                close(peer);
                return;
            }
            bestSmall = std::min(bestSmall, s);
            bestLarge = std::min(bestLarge, l);
        }
        close(peer);
        state.counters["small_ms"] = bestSmall * 1000.0;
        state.counters["large_ms"] = bestLarge * 1000.0;
        std::printf("ratio kwbin_diffusion_list_1MiB_vs_100KiB %.3f (%.3f ms against %.3f ms)\n", bestLarge / bestSmall,
                    bestLarge * 1000.0, bestSmall * 1000.0);
        std::fflush(stdout);
    }
}

} // namespace

BENCHMARK(DiffusionListLargeVsSmall)->Iterations(1)->Unit(benchmark::kMillisecond);
