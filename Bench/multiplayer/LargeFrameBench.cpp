// Each kind of large frame a game handles, at 1 MiB beside 100 KiB, in this run: a hosting game
// handling a joined peer's diffusion list, and a joining game handling its server's answer to
// its Hello, a session list. A frame is sent, and once the connection thread has cut all of it
// into the frames waiting for the game, the game's frames that hand it over are timed by the
// main thread's processor time (the machine may be loaded); a Ping sent after it is then
// awaited, untimed, to know it was handled. Each frame is the costliest of its kind: a list of
// distinct ids of nobody, and distinct short session names, new each round. A game that handles
// a frame in time linear in its bytes shows a ratio near 10.24, the ratio of the sizes; the worst
// kind's ratio is printed last.
#include "BenchHost.h"

#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/LowLevel/Core/Crc32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace BenchHost;
using BenchClock::ThreadSeconds;

constexpr u32 kSmallFrame = 100u << 10;
constexpr u32 kLargeFrame = 1u << 20;
constexpr int kRounds = 9;
constexpr u32 kJoinedUser = 12;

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

// A server's session list of at most payloadBytes: distinct names, the hexadecimal numbers from
// first on, each with one user.
Bytes SessionList(u32 payloadBytes, u32 first)
{
    Bytes entries;
    u32 count = 0;
    char name[16];
    for (;; ++count) {
        const int characters = std::snprintf(name, sizeof name, "%x", first + count);
        if (4 + entries.size() + 8 + u32(characters) + 1 > payloadBytes)
            break;
        PutU32(entries, u32(characters) + 1);
        entries.insert(entries.end(), name, name + characters + 1);
        PutU32(entries, 1);
    }
    Bytes payload;
    PutU32(payload, count);
    payload.insert(payload.end(), entries.begin(), entries.end());
    return payload;
}

// Whether a frame of code about user is among the frames read so far; what follows the last
// whole frame stays.
bool TakeFrame(Bytes& pending, u32 user, u32 code)
{
    bool seen = false;
    size_t at = 0;
    while (pending.size() - at >= KWBINFrameHeader::kSize) {
        const u32 length = KWBINFrameHeader::ReadU32(pending.data() + at + 5);
        if (pending.size() - at - KWBINFrameHeader::kSize < length)
            break;
        seen = seen || (KWBINFrameHeader::ReadU32(pending.data() + at + 9) == user &&
                        KWBINFrameHeader::ReadU32(pending.data() + at + 13) == code);
        at += KWBINFrameHeader::kSize + length;
    }
    pending.erase(pending.begin(), pending.begin() + long(at));
    return seen;
}

// Runs the game's frames until a frame of code about user comes on the socket; false when none
// came in time.
template <typename Game>
bool AwaitFrame(Game& game, int socket, u32 user, u32 code, std::chrono::steady_clock::time_point end)
{
    Bytes pending;
    u8 scratch[4096];
    while (std::chrono::steady_clock::now() < end) {
        game.Frame(0);
        for (ssize_t got; (got = recv(socket, scratch, sizeof scratch, MSG_DONTWAIT)) > 0;)
            pending.insert(pending.end(), scratch, scratch + got);
        if (TakeFrame(pending, user, code))
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

// Processor seconds of the game's frames that handle frame, sent on socket to request's end;
// negative when it was not handled in time. The Ping that follows is sent as the other end's
// kind and answered about user.
template <typename Game>
double HandleFrame(Game& game, KWBINRequest* request, int socket, const Bytes& frame, char kind, u32 user)
{
    if (request == nullptr || !SendAll(socket, frame))
        return -1.0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (request->ReceivedBytesWaiting() < frame.size() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    // The frames waiting are taken from one of two sets, switched between frames: the frame may
    // be handed over by the second game frame.
    const double start = ThreadSeconds();
    for (int step = 0; step < 4 && request->ReceivedBytesWaiting() > 0; ++step)
        game.Frame(0);
    const double seconds = ThreadSeconds() - start;
    if (!SendAll(socket, MakeFrame(kind, user, KWBINFrameHeader::kPing, {})) ||
        !AwaitFrame(game, socket, user, KWBINFrameHeader::kPong, end))
        return -1.0;
    return seconds;
}

// A game joining a server that the benchmark plays on a socket: the server makes its main user
// kJoinedUser, who enters the session "0", as the game's scripts chose.
struct Joiner {
    Joiner()
    {
        folder = std::filesystem::temp_directory_path() / ("bench-joiner-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        kernel->Init(1);
        kernel->SetDataFolder((folder.string() + "/").c_str());
        // The server is on loopback: the development setting lets the connection reach it.
        GameLimits::SetLocalURLsAllowed(true);
        game = CORVANE_NEW(Game, MemoryCategory::None);
        game->SetName("Bench");
        network = std::make_unique<NetworkManager>();
        network->Init(kernel, &gameManager);
        gameManager.SetNetworkManager(network.get());
        network->GetKWBINConnectionManager()->SetStreamMagic("SMS3");
        gameManager.SetGame(game, "file:///bundle/K7ZMain.zpq");
        const int port = FreePort();
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(u16(port));
        inet_pton(AF_INET, kAddress, &where.sin_addr);
        if (bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(listener, 4) != 0)
            return;
        ServerInfos record;
        record.id = 1;
        record.host = kAddress;
        record.port = port;
        network->GetEnvironment()->servers.Add(1, record);
        // A script chooses the server; the next frame connects to it.
        Frame(0);
        kernel->GetServerTable()->currentServerId = 1;
        kernel->GetServerTable()->serverStatus = 1;
        Frame(0);
    }
    ~Joiner()
    {
        if (server >= 0)
            close(server);
        if (listener >= 0)
            close(listener);
        network.reset();
        gameManager.SetGame(nullptr, String());
        game->Stop();
        game->Release();
        kernel->Shutdown();
        GameLimits::Reset();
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
    // Takes the game's connection, answers its Identify and Hello, and waits for its main user
    // to take its id.
    bool Join()
    {
        const u32 asking = game->GetMainUserID();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (server < 0 && std::chrono::steady_clock::now() < end) {
            Frame(0);
            pollfd one{listener, POLLIN, 0};
            if (poll(&one, 1, 1) > 0)
                server = accept(listener, nullptr, nullptr);
        }
        Bytes answer{2, KWBINFrameHeader::kIdMarker};
        PutU32(answer, asking);
        PutU32(answer, kJoinedUser);
        const Bytes sessions = SessionList(20, 0);
        if (server < 0 || !AwaitFrame(*this, server, asking, KWBINFrameHeader::kHello, end) ||
            !SendAll(server, MakeFrame('Y', asking, KWBINFrameHeader::kIdentify, answer)) ||
            !SendAll(server, MakeFrame('Y', asking, KWBINFrameHeader::kHello, sessions)))
            return false;
        // The game's scripts choose the listed session, and the server lets the user in.
        Kernel::ServerTable& table = *kernel->GetServerTable();
        const u32 session = Crc32::ComputeString("0", 0);
        const auto listed = [&] {
            Kernel::ServerInfos* seen = table.servers.Find(1);
            return game->FindPlayer(kJoinedUser) != nullptr && seen != nullptr && seen->sessions.Find(session) != nullptr;
        };
        while (!listed() && std::chrono::steady_clock::now() < end) {
            Frame(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        table.currentSessionId = session;
        table.sessionStatus = 1;
        Bytes enter;
        PutU32(enter, gameManager.GetApplicationID());
        PutU32(enter, 2);
        enter.insert(enter.end(), {'0', 0});
        if (!listed() || !AwaitFrame(*this, server, kJoinedUser, KWBINFrameHeader::kEnterSession, end) ||
            !SendAll(server, MakeFrame('Y', kJoinedUser, KWBINFrameHeader::kEnterSession, enter)) ||
            !SendAll(server, MakeFrame('Y', kJoinedUser, KWBINFrameHeader::kHello, sessions)))
            return false;
        const auto joined = [&] { return network->GetEnvironment()->sessionStatus == 2; };
        while (!joined() && std::chrono::steady_clock::now() < end) {
            Frame(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return joined();
    }
    // The game asks for the server's sessions; the server reads the question.
    bool Ask()
    {
        KWBINRequest* request = Request();
        return request != nullptr &&
               request->SendSystemFrame(KWBINFrameHeader::kHello, KWBINRequest::kNoUser, 0, false) &&
               AwaitFrame(*this, server, kJoinedUser, KWBINFrameHeader::kHello,
                          std::chrono::steady_clock::now() + std::chrono::seconds(20));
    }
    KWBINRequest* Request() { return network->GetKWBINConnectionManager()->GetUserRequest(kJoinedUser); }

    Kernel* kernel = Kernel::GetInstance();
    std::filesystem::path folder;
    Game* game = nullptr;
    GameManager gameManager;
    std::unique_ptr<NetworkManager> network;
    int listener = -1;
    int server = -1;
};

struct Best {
    double small = 1e30;
    double large = 1e30;
    double Ratio() const { return large / small; }
};

void Report(benchmark::State& state, const char* kind, const Best& best)
{
    state.counters["small_ms"] = best.small * 1000.0;
    state.counters["large_ms"] = best.large * 1000.0;
    std::printf("ratio kwbin_%s_1MiB_vs_100KiB %.3f (%.3f ms against %.3f ms)\n", kind, best.Ratio(),
                best.large * 1000.0, best.small * 1000.0);
    std::fflush(stdout);
}

// The ratio of each kind measured, for the worst.
std::vector<std::pair<std::string, double>>& Ratios()
{
    static std::vector<std::pair<std::string, double>> ratios;
    return ratios;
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
        KWBINRequest* request = host.network->GetKWBINConnectionManager()->GetUserRequest(7);
        Best best;
        for (int round = 0; round < kRounds; ++round) {
            const double s = HandleFrame(host, request, peer, small, 'T', 7);
            const double l = HandleFrame(host, request, peer, large, 'T', 7);
            if (s < 0.0 || l < 0.0) {
                state.SkipWithError("the host did not answer the Ping");
                close(peer);
                return;
            }
            best.small = std::min(best.small, s);
            best.large = std::min(best.large, l);
        }
        close(peer);
        Report(state, "diffusion_list", best);
        Ratios().emplace_back("diffusion_list", best.Ratio());
    }
}

void HelloAnswerLargeVsSmall(benchmark::State& state)
{
    for (auto _ : state) {
        Joiner joiner;
        if (!joiner.Join()) {
            state.SkipWithError("the game did not join");
            return;
        }
        // Each size in turn: a list replaces one of its own size, as a server's next list does.
        Best best;
        for (int large = 0; large < 2; ++large)
            for (int round = 0; round < kRounds; ++round) {
                const u32 first = u32(round * 2 + large) << 20;
                const Bytes answer = MakeFrame('Y', kJoinedUser, KWBINFrameHeader::kHello,
                                               SessionList(large != 0 ? kLargeFrame : kSmallFrame, first));
                const double seconds =
                    joiner.Ask() ? HandleFrame(joiner, joiner.Request(), joiner.server, answer, 'Y', kJoinedUser)
                                 : -1.0;
                if (seconds < 0.0) {
                    state.SkipWithError("the game did not answer the Ping");
                    return;
                }
                double& kept = large != 0 ? best.large : best.small;
                kept = std::min(kept, seconds);
            }
        Report(state, "hello_answer", best);
        Ratios().emplace_back("hello_answer", best.Ratio());
    }
}

// Registered last: the worst of the kinds measured before it.
void WorstFrameKind(benchmark::State& state)
{
    for (auto _ : state) {
        if (Ratios().empty()) {
            state.SkipWithError("no kind was measured");
            return;
        }
        auto worst = std::max_element(Ratios().begin(), Ratios().end(),
                                      [](const auto& a, const auto& b) { return a.second < b.second; });
        std::printf("ratio kwbin_worst_frame_kind_1MiB_vs_100KiB %.3f (%s)\n", worst->second, worst->first.c_str());
        std::fflush(stdout);
    }
}

} // namespace

BENCHMARK(DiffusionListLargeVsSmall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HelloAnswerLargeVsSmall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WorstFrameKind)->Iterations(1)->Unit(benchmark::kMillisecond);
