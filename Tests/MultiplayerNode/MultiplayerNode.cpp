// One player of a two-process multiplayer game, run by the multiplayer tests:
//
//   multiplayer_node host|join WORK_FOLDER TONE_HZ HEAR_HZ [--peers FOLDER] [--port N] [--identifier ID]
//
// The whole engine runs a game written here (name "Duel"), which sets the socket time-out to 1 s. The host serves
// on 127.0.0.7 at a free port, or on the peer session in FOLDER (port 0), and prints "@port N"
// once it serves. The joining player searches, joins the server it finds and enters "Default". Each
// sends the other's user an event, answers the one it gets, speaks a tone of TONE_HZ through its
// microphone to the other and listens for HEAR_HZ in what its own sound device plays (an OpenAL
// loopback device rendered here). The host ends once the other has left; the joining player once
// the host says it is done. The transcript, in a fixed order, is printed at the end; progress and
// the engine's log go to the standard error. Every wait is bounded: the exit code is 0 only when
// every step was seen.

#include "ClientCore/Engine/ClientAPI.h"
#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/KWBIN/KWBINConnectionManager.h"
#include "ClientCore/Network/KWBIN/KWBINRequest.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDCapture.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "GameWriter.h"
#include "MediaWriter.h"
#include "PackWriter.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Corvane::EngineCore;
using Corvane::ClientCore::ClientEngine;
using Corvane::ClientCore::KWBINConnectionManager;
using Corvane::ClientCore::NetworkManager;
using Corvane::Tools::GameWriter;
using Corvane::Tools::MediaWriter;

namespace {

// Frame paces rendering with this rate, the loopback device renders at it, and ToneListener turns
// sample positions into phase with it. The three must agree, or a tone would be measured at the
// wrong frequency.
constexpr int kOutputRate = 44100;
// The WAV image is made at this rate and Greet sets the capture to it. WavSource::Open turns down
// any other rate.
constexpr u32 kVoiceRate = 11025;
// Counted from the end of Start, so loading the engine and the game does not use it up.
constexpr double kDeadlineSeconds = 75.0;
constexpr u32 kJoinerScene = 5;
// Start reads the time-out back through the network manager after setting this option, so a number
// that did not set it ends the run there.
constexpr u32 kSocketTimeoutOption = 56;

// The format is handed one string argument, so it may hold at most one %s and no other conversion.
// Writing to the standard error keeps these lines out of the transcript, which the tests compare
// word for word.
void Progress(const char* format, const std::string& text = "")
{
    std::fprintf(stderr, "[%d] ", int(getpid()));
    std::fprintf(stderr, format, text.c_str());
    std::fputc('\n', stderr);
}

// The engine's text goes in as the argument, not as the format, so a percent sign in it is printed
// as it stands.
void LogLine(unsigned, const char* text)
{
    Progress("log: %s", text);
}

// A microphone that plays a WAV image over and over, at the pace of the wall clock.
class WavSource : public SNDCaptureSource {
public:
    explicit WavSource(std::string image) : wav(std::move(image)) {}
    bool Open(u32 rate) override
    {
        u32 channels = 0, wavRate = 0;
        f32 duration = 0.0f;
        start = std::chrono::steady_clock::now();
        // GetWAVInfo also fills size and offset, which Fill needs to find the samples inside the
        // image. Requiring at least 2 bytes keeps the modulo in Fill from dividing by zero.
        return SNDDevice::GetWAVInfo(wav.data(), u32(wav.size()), channels, wavRate, duration, size, offset) &&
               channels == 1 && wavRate == rate && size >= 2;
    }
    u32 Fill(u8* buffer, u32 bytes) override
    {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Samples take 2 bytes, so 22,050 bytes come due per second. A request is met whole or not
        // at all: the first 2,205 bytes are refused until 0.1 s has passed since Open.
        if (double(delivered + bytes) > elapsed * kVoiceRate * 2.0)
            return 0;
        // Wraps to the start of the samples at the end of the image: with a size of 22,050 and
        // 22,040 bytes delivered, byte 10 of the buffer is the first sample byte again.
        for (u32 i = 0; i < bytes; ++i)
            buffer[i] = u8(wav[offset + (delivered + i) % size]);
        delivered += bytes;
        return bytes;
    }
    void Close() override {}

private:
    std::string wav;
    u32 size = 0;
    u32 offset = 0;
    std::chrono::steady_clock::time_point start;
    std::uint64_t delivered = 0;
};

// A global, because MakeWavSource takes nothing from its argument. Start sets it from the options
// before it installs the factory.
double speakFrequency = 440.0;

// Each call makes a source with its own clock and position. Nothing here keeps the pointer.
SNDCaptureSource* MakeWavSource(void*)
{
    return new WavSource(MediaWriter::Wav(MediaWriter::Tone(speakFrequency, kVoiceRate, 1, kVoiceRate, 0.4), 1, kVoiceRate));
}

// Hears a tone in the rendered output: blocks of 20 ms whose power is mostly at that frequency.
class ToneListener {
public:
    explicit ToneListener(double hz) : frequency(hz) {}
    // Correlates the left channel with a cosine and a sine at the wanted frequency, so the tone is
    // found whatever its phase. The sums live in the object, so a block may span several calls and
    // the size of a rendered chunk does not matter.
    void Take(const std::vector<std::int16_t>& stereo)
    {
        for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
            // The position runs on across blocks and is not reset with the sums. It counts left
            // samples, one for each stereo pair.
            const double phase = 2.0 * M_PI * frequency * double(position++) / kOutputRate;
            const double value = stereo[i];
            c += value * std::cos(phase);
            s += value * std::sin(phase);
            power += value * value;
            if (++inBlock == kBlock) {
                // Scaled so that a pure tone gives about the same value as the plain sum of
                // squares: a sine of amplitude 1,000 over 882 samples gives about 441,000,000 for
                // both. A tone at another frequency mostly cancels out.
                const double tonePower = 2.0 * (c * c + s * s) / kBlock;
                // The first test wants an RMS level above 100, so near silence does not count. The
                // second wants more than half of the block's power at the wanted frequency.
                if (power / kBlock > 100.0 * 100.0 && tonePower > 0.5 * power)
                    ++heardBlocks;
                c = s = power = 0.0;
                inBlock = 0;
            }
        }
    }
    // Ten blocks are 0.2 s of tone in total. They need not follow one another, so gaps in the
    // voice do no harm, and once true this stays true.
    bool Heard() const { return heardBlocks >= 10; }

private:
    // 20 ms at kOutputRate: 44,100 * 0.02 = 882. It has to change along with that rate.
    static constexpr int kBlock = 882;
    double frequency;
    std::uint64_t position = 0;
    double c = 0.0, s = 0.0, power = 0.0;
    int inBlock = 0;
    int heardBlocks = 0;
};

// What arrives for one handler goes to the list of events, under the handler's name.
struct Handler {
    // The engine gets the address of this struct as user data and hands it back to OnEvent, so it
    // must stay in place until the engine is shut down.
    const char* name;
    std::vector<std::string>* events;
};

// Joins the string arguments to the handler's name with spaces, giving lines such as "event onHi
// from user 6". Arguments of other types and null strings are left out. Got and TranscribeExchange
// search these lines by their start.
void OnEvent(unsigned char count, K7ZClientNativeVariable* arguments, void* userData)
{
    auto* handler = static_cast<Handler*>(userData);
    std::string text = std::string("event ") + handler->name;
    for (unsigned i = 0; i < count; ++i)
        if (arguments[i].type == K7ZClientNativeVariable::kTypeString && arguments[i].value.string != nullptr)
            text += std::string(" ") + arguments[i].value.string;
    Progress("%s", text);
    handler->events->push_back(text);
}

// The port in the address is left at 0, so bind picks a free one and getsockname tells which.
// Returns 0 when either call fails, which Host takes as a failed attempt.
int FreePort(const char* address)
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    inet_pton(AF_INET, address, &where.sin_addr);
    socklen_t length = sizeof where;
    int port = 0;
    if (bind(probe, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&where), &length) == 0)
        port = ntohs(where.sin_port);
    close(probe);
    return port;
}

struct Options {
    bool hosting = false;
    std::string work;
    double tone = 440.0;
    double hear = 660.0;
    std::string peers;
    int port = 0;
    // Start writes it into the game file. Players that are to meet need the same value: the tests
    // run a joining player with 0x1234 and expect the host to refuse it.
    std::uint32_t identifier = 0x4455454C;
};

// The role and the three values after it are required and positional; the rest come in pairs of
// name and value, in any order. The identifier is read with base 0, so both 0x1234 and decimal are
// taken.
bool ParseOptions(int argc, char** argv, Options& options)
{
    if (argc < 5)
        return false;
    options.hosting = std::strcmp(argv[1], "host") == 0;
    if (!options.hosting && std::strcmp(argv[1], "join") != 0)
        return false;
    options.work = argv[2];
    options.tone = std::atof(argv[3]);
    options.hear = std::atof(argv[4]);
    for (int i = 5; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--peers") == 0)
            options.peers = argv[i + 1];
        else if (std::strcmp(argv[i], "--port") == 0)
            options.port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--identifier") == 0)
            options.identifier = std::uint32_t(std::strtoul(argv[i + 1], nullptr, 0));
        else
            return false;
    }
    return true;
}

// Runs one player on a single thread: Start brings the engine up, Host or Search opens the network
// side, then Run alternates an engine frame with one step of the role. The steps do not block:
// they look at the engine's state, act at most a little and return, and the flags at the end of
// the class remember what is behind them.
class Node {
public:
    explicit Node(const Options& given) : options(given), listener(given.hear) {}

    // Each way out goes through Finish, so the transcript is printed on failure too. The code is 2
    // when the set-up failed, 1 when the network could not be opened or the run stopped early, and
    // 0 when a step said it was over.
    int Run()
    {
        if (!Start())
            return Finish(2);
        if (options.hosting ? !Host() : !Search())
            return Finish(1);
        while (!TimeIsUp()) {
            if (!Frame())
                break;
            // StepJoin also returns true when the game ended early, as after "refused" or "no
            // server found". The code is then 0 as well, and it is the transcript that tells such
            // an end from a full game.
            if (options.hosting ? StepHost() : StepJoin())
                return Finish(0);
        }
        // Adds what did arrive before the stop, so a failed run shows which part of the exchange
        // was missing.
        if (greeted)
            TranscribeExchange();
        transcript.push_back("stopped before the end");
        return Finish(1);
    }

private:
    bool Start()
    {
        const std::string pack = options.work + "/game.zpq";
        GameWriter::Game description;
        description.identifier = options.identifier;
        Corvane::Tools::PackWriter writer({});
        const std::string gameFile = GameWriter::Write(description);
        writer.AddFile("Games/Duel.gam", std::vector<std::uint8_t>(gameFile.begin(), gameFile.end()));
        if (!writer.Write(pack))
            return Failed("cannot write the game pack");

        // These are extension functions, so their addresses are asked for at run time and may be
        // null. A loopback device plays to no hardware: sound comes out of it when Frame renders
        // it.
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        loopback = open != nullptr ? open(nullptr) : nullptr;
        if (loopback == nullptr || render == nullptr)
            return Failed("no OpenAL loopback device");
        // Pairs of name and value, ended by 0. Being static, the list outlives this call. Stereo
        // 16-bit samples are what Frame's buffer and ToneListener expect.
        static const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                            ALC_SHORT_SOFT, ALC_FREQUENCY, kOutputRate, 0};
        // The output device and the microphone are put in place before K7ZClient_Init, so that the
        // engine starts with them.
        AudioBackend_OpenAL::GetInstance()->SetOutputDevice(loopback, attributes);
        speakFrequency = options.tone;
        SNDCapture::SetSourceFactory(&MakeWavSource, nullptr);

        K7ZClient_SetLogCallbacks(&LogLine, &LogLine, &LogLine);
        std::filesystem::create_directories(options.work + "/home");
        if (K7ZClient_Init((options.work + "/home").c_str()) != 1)
            return Failed("the engine did not start");
        // The other node is on loopback: the development setting lets the connection reach it.
        Corvane::EngineCore::GameLimits::SetLocalURLsAllowed(true);
        // Installed before the pack is loaded, so the handlers are there before the game runs.
        for (Handler& handler : handlers)
            K7ZClient_InstallNativeHandler("Duel", handler.name, &OnEvent, &handler);
        K7ZClient_LoadPacks(nullptr, ("file://" + pack).c_str(), nullptr);
        engine = Corvane::ClientCore::GetClientEngine();
        // The game starts over several frames. The state is tested again below because the loop
        // may also end by running out of its 100 frames.
        for (int i = 0; i < 100 && engine->GetState() != ClientEngine::kStateMainGameRunning; ++i)
            K7ZClient_RunOneFrame();
        if (engine->GetState() != ClientEngine::kStateMainGameRunning)
            return Failed("the game did not start");
        // These pointers belong to the engine and are null until here. Finish relies on that for
        // the kernel: after an earlier failure it leaves the sound device alone.
        network = engine->GetNetworkManager();
        connections = network->GetKWBINConnectionManager();
        kernel = Kernel::GetInstance();
        // As a script sets it: the keep-alive's time-out of 1 s bounds every wait of the network.
        CurrentGame()->SetOption(kSocketTimeoutOption, 1, true);
        if (network->GetSocketTimeout() != 1)
            return Failed("the socket time-out was not set");
        if (!options.peers.empty()) {
            // The joining player's transcript shows this name: over the peer session the test
            // expects "found server host".
            connections->SetHostName("host");
            connections->SetPeerSessionAvailable(true);
            connections->SetPeerSessionFolder(options.peers.c_str());
        }
        // Set again now that the engine is up. Frame compares this clock with the samples
        // rendered, still 0, so a start before the loading would leave a backlog of sound to
        // render.
        started = std::chrono::steady_clock::now();
        return true;
    }

    // Success is read from IsHosting, for both kinds of transport.
    bool Host()
    {
        if (!options.peers.empty()) {
            kernel->NetworkCreateServer(0);
        } else {
            connections->SetListenAddress("127.0.0.7");
            // A port found free may be taken before the listener binds it: try another.
            for (int attempt = 0; attempt < 20 && !connections->IsHosting(); ++attempt) {
                options.port = FreePort("127.0.0.7");
                if (options.port != 0)
                    kernel->NetworkCreateServer(u32(options.port));
            }
        }
        if (!connections->IsHosting())
            return Failed("the server was not created");
        // Printed at once rather than kept for the transcript, because the test waits for this
        // line before it starts the other player. Output to a pipe is buffered, so without the
        // flush the line would stay here until the end.
        std::printf("@port %d\n", options.port);
        std::fflush(stdout);
        transcript.push_back(options.peers.empty() ? "hosting on 127.0.0.7" : "hosting on the peer session");
        return true;
    }

    bool Search()
    {
        // This just starts the search; StepJoin watches the server table for its result.
        kernel->NetworkSearchForServers(u32(options.peers.empty() ? options.port : 0));
        return true;
    }

    // One engine frame, and the sound it played up to now rendered and listened to.
    bool Frame()
    {
        K7ZClient_RunOneFrame();
        if (K7ZClient_HasGameEnded() != 0)
            return Failed("the game ended");
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Counted in stereo pairs: the number that should have played by now, less those already
        // rendered.
        std::int64_t due = std::int64_t(elapsed * kOutputRate) - rendered;
        // At most 0.2 s, or 8,820 pairs, per frame. The rest is put off, not lost, since rendered
        // grows by what was really rendered: after a stall of 1 s, 35,280 pairs are left for the
        // next frames.
        if (due > kOutputRate / 5)
            due = kOutputRate / 5;
        if (due > 0) {
            std::vector<std::int16_t> samples(size_t(due) * 2);
            render(loopback, samples.data(), ALCsizei(due));
            rendered += due;
            listener.Take(samples);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }

    Game* CurrentGame() const { return engine->GetGame(); }
    Kernel::ServerTable& Table() const { return *kernel->GetServerTable(); }

    // The first remote user of the game, or null.
    GamePlayer* RemoteUser() const
    {
        const auto& users = CurrentGame()->GetUsers();
        for (u32 i = 0; i < users.GetCount(); ++i)
            if (users.GetValueAt(i) != nullptr && !users.GetValueAt(i)->IsLocal())
                return users.GetValueAt(i);
        return nullptr;
    }

    // The handler's name is pushed first, then its one argument. A failure is told on the standard
    // error alone; the other player then waits for the event until its time is up.
    void SendEvent(u32 user, const char* handler, const std::string& text)
    {
        MessageManager* messages = CurrentGame()->GetMessageManager();
        messages->PushString(handler);
        messages->PushString(text.c_str());
        GamePlayer* target = CurrentGame()->FindPlayer(user);
        if (target == nullptr || !messages->QueueMessage(target, "Duel", MessageManager::kUserEvent))
            Progress("cannot send %s", handler);
    }

    // A scene event, as a script's scene event is queued: every user in that scene gets it.
    void SendSceneEvent(u32 scene, const char* handler, const std::string& text)
    {
        // Builds the record by hand: the kind, the scene, the game's name with its length, the
        // number of parameters, then each parameter as tag, length and text. For "onScene" with
        // "to scene 5" that is 15 + 13 + 16 = 44 bytes.
        std::vector<u8> body;
        auto put32 = [&](u32 value) {
            // Lowest byte first: 5 becomes 05 00 00 00.
            for (int i = 0; i < 4; ++i)
                body.push_back(u8(value >> (8 * i)));
        };
        auto putString = [&](const std::string& value) {
            body.push_back(MessageManager::kTagString);
            // The length counts the closing zero, so "onScene" is stored as 8. The same holds for
            // the 5 written before "Duel" below.
            put32(u32(value.size() + 1));
            body.insert(body.end(), value.begin(), value.end());
            body.push_back(0);
        };
        body.push_back(MessageManager::kSceneEvent);
        put32(scene);
        put32(5);
        body.insert(body.end(), {'D', 'u', 'e', 'l', 0});
        body.push_back(2);
        putString(handler);
        putString(text);
        CommandBuffer record;
        // The size goes in front of the body as 16 bits, so the body has to stay under 65,536
        // bytes.
        const u16 size = u16(body.size());
        record.AddData(2, &size);
        record.AddData(u32(body.size()), body.data());
        CurrentGame()->GetMessageManager()->AppendRawMessages(record);
    }

    // Matches by the start of the line, since the arguments follow the name. A handler's name must
    // therefore not be the beginning of another's.
    bool Got(const std::string& handler) const
    {
        for (const std::string& event : events)
            if (event.rfind("event " + handler, 0) == 0)
                return true;
        return false;
    }

    // Greets the other user once it is in the session: an event, and the microphone diffused to it.
    void Greet(GamePlayer* other)
    {
        // The id is kept rather than the pointer, because the host looks the user up again later
        // to see whether it has left.
        otherID = other->GetID();
        const u32 own = CurrentGame()->GetMainUserID();
        transcript.push_back("own user " + std::to_string(own) + ", remote user " + std::to_string(otherID) +
                             " in session Default");
        if (!options.hosting) {
            // The joining user stands in scene 5: scene events for it reach it, others do not.
            CurrentGame()->GetMainUser()->SetSceneID(kJoinerScene);
            // Comes after the scene is set, so that the new scene is the one told. The host holds
            // back its scene events until it sees this player in scene 5.
            CurrentGame()->NotifyPlayerSceneChanged(CurrentGame()->GetMainUser());
        }
        SendEvent(otherID, "onHi", "from user " + std::to_string(own));
        SNDDevice* sound = kernel->GetSNDDevice();
        sound->SetCaptureRate(kVoiceRate);
        // A failure goes into the transcript, where it makes the test's comparison fail, and the
        // rest of the exchange still runs.
        if (!sound->EnableCapture(true) || !sound->StartDiffusion())
            transcript.push_back("the microphone did not start");
        CurrentGame()->GetMainUser()->AddUserToDiffusionList(otherID);
        greeted = true;
    }

    // Answers events and notes what was heard; true once everything of both directions was seen.
    bool Exchange()
    {
        // Got stays true once the greeting is in the list, so the flag keeps the answer from being
        // sent again at each frame.
        if (Got("onHi") && !thanked) {
            SendEvent(otherID, "onThanks", "from user " + std::to_string(CurrentGame()->GetMainUserID()));
            thanked = true;
        }
        if (listener.Heard() && !heard) {
            heard = true;
            Progress("voice heard");
        }
        return thanked && Got("onThanks") && heard;
    }

    bool StepHost()
    {
        // Looked up anew at each step: it is null before the other player comes and after it
        // leaves.
        GamePlayer* other = RemoteUser();
        if (!greeted) {
            if (other != nullptr && Table().sessionStatus == Kernel::ServerTable::kStatusConnected)
                Greet(other);
            return false;
        }
        if (!sceneSent && other != nullptr && other->GetSceneID() == kJoinerScene) {
            // Sent first and meant for a scene where nobody stands. If it reached the joining
            // player, "event onScene to scene 9" would show up in that player's transcript and the
            // comparison would fail.
            SendSceneEvent(kJoinerScene + 4, "onScene", "to scene " + std::to_string(kJoinerScene + 4));
            SendSceneEvent(kJoinerScene, "onScene", "to scene " + std::to_string(kJoinerScene));
            sceneSent = true;
        }
        if (!done) {
            if (!Exchange() || !sceneSent)
                return false;
            // The joining player does not finish a full game before it gets this. Sending it after
            // the host's own exchange is complete keeps the other from leaving while the host
            // still waits for its answer or voice.
            SendEvent(otherID, "onDone", "from the host");
            done = true;
            return false;
        }
        // The other leaves once it has heard us too.
        if (CurrentGame()->FindPlayer(otherID) != nullptr)
            return false;
        TranscribeExchange();
        transcript.push_back("remote user " + std::to_string(otherID) + " left");
        return true;
    }

    // Goes through the stages in order: search finished, server chosen, connected, session chosen,
    // greeted, exchange complete. After a choice it returns, so that the engine can act on it in
    // the frames that follow.
    bool StepJoin()
    {
        Kernel::ServerTable& table = Table();
        if (serverID == 0) {
            if (table.networkStatus != Kernel::ServerTable::kStatusSearchFinished)
                return false;
            if (table.servers.GetCount() == 0) {
                transcript.push_back("no server found");
                return true;
            }
            serverID = table.servers.GetKeyAt(0);
            transcript.push_back(std::string("found server ") + table.servers.GetValueAt(0).name.GetBuffer());
            // As a script would: choose the server, then its session once it is connected.
            table.currentServerId = serverID;
            table.serverStatus = Kernel::ServerTable::kStatusPending;
            return false;
        }
        // Remembered because the status falls back to none when the connection ends, and the
        // transcript must then tell a disconnection from a refusal. The same goes for linked
        // below.
        if (table.serverStatus == Kernel::ServerTable::kStatusConnected)
            wasConnected = true;
        if (connections->GetMainRequest() != nullptr && connections->GetMainRequest()->IsConnected())
            linked = true;
        if (table.serverStatus == Kernel::ServerTable::kStatusNone && !connections->IsRunning()) {
            // Linked but never connected: the server answered and turned this player away.
            if (greeted)
                TranscribeExchange();
            transcript.push_back(wasConnected ? "disconnected by the server" : linked ? "refused" : "not connected");
            return true;
        }
        if (!wasConnected)
            return false;
        if (table.currentSessionId == 0) {
            Kernel::ServerInfos* server = table.servers.Find(serverID);
            // Sessions are listed under the CRC-32 of their name. The list may arrive after the
            // connection, so an absent session means waiting, not failing.
            const u32 session = Crc32::ComputeString("Default", 0);
            if (server == nullptr || server->sessions.Find(session) == nullptr)
                return false;
            table.currentSessionId = session;
            table.sessionStatus = Kernel::ServerTable::kStatusPending;
            return false;
        }
        GamePlayer* other = RemoteUser();
        if (!greeted) {
            if (other != nullptr && table.sessionStatus == Kernel::ServerTable::kStatusConnected)
                Greet(other);
            return false;
        }
        // A negative value means no round trip has been measured yet. The figure itself goes to
        // the standard error, as it differs from run to run.
        if (connections->GetLastRoundTrip() >= 0.0f && !roundTrip) {
            roundTrip = true;
            Progress("round trip %s", std::to_string(connections->GetLastRoundTrip()));
        }
        if (!Exchange() || !roundTrip || !Got("onScene") || !Got("onDone"))
            return false;
        TranscribeExchange();
        transcript.push_back("round trip measured");
        // TranscribeExchange leaves onDone out, so it is added here as the last line of the
        // joining player's transcript.
        for (const std::string& event : events)
            if (event.rfind("event onDone", 0) == 0)
                transcript.push_back(event);
        return true;
    }

    // Groups the events by handler instead of by arrival, so the timing of the network does not
    // change the transcript. A handler that got nothing adds no line, and one called twice adds
    // two.
    void TranscribeExchange()
    {
        for (const char* handler : {"onHi", "onThanks", "onScene"})
            for (const std::string& event : events)
                if (event.rfind(std::string("event ") + handler, 0) == 0)
                    transcript.push_back(event);
        char line[64];
        std::snprintf(line, sizeof line, "%s at %.0f Hz", heard ? "voice heard" : "no voice heard", options.hear);
        transcript.push_back(line);
    }

    bool TimeIsUp() const
    {
        return std::chrono::steady_clock::now() - started > std::chrono::duration<double>(kDeadlineSeconds);
    }

    // Returns false so that a caller can note the reason and give up in one statement.
    bool Failed(const char* what)
    {
        transcript.push_back(what);
        return false;
    }

    // Takes things down in reverse: the capture stops while the kernel is there, the engine shuts
    // down before the loopback device it plays on is closed, and the log callbacks go last so that
    // the shutdown is still logged.
    int Finish(int code)
    {
        if (kernel != nullptr && kernel->GetSNDDevice() != nullptr)
            kernel->GetSNDDevice()->EnableCapture(false);
        K7ZClient_Shutdown();
        SNDCapture::SetSourceFactory(nullptr, nullptr);
        AudioBackend_OpenAL::GetInstance()->SetOutputDevice(nullptr, nullptr);
        if (loopback != nullptr)
            alcCloseDevice(loopback);
        K7ZClient_SetLogCallbacks(nullptr, nullptr, nullptr);
        for (const std::string& line : transcript)
            std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        return code;
    }

    Options options;
    ToneListener listener;
    std::vector<std::string> transcript;
    std::vector<std::string> events;
    // Each entry points at the events list of this same object, and the engine holds the addresses
    // of the entries. A Node must therefore not be copied or moved once Start has run.
    Handler handlers[4] = {{"onHi", &events}, {"onThanks", &events}, {"onScene", &events}, {"onDone", &events}};
    ClientEngine* engine = nullptr;
    NetworkManager* network = nullptr;
    KWBINConnectionManager* connections = nullptr;
    Kernel* kernel = nullptr;
    ALCdevice* loopback = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    // Stereo pairs rendered since started, not single samples.
    std::int64_t rendered = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    u32 serverID = 0;
    u32 otherID = 0;
    bool wasConnected = false;
    bool linked = false;
    bool greeted = false;
    bool thanked = false;
    bool heard = false;
    bool roundTrip = false;
    bool done = false;
    bool sceneSent = false;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: multiplayer_node host|join WORK_FOLDER TONE_HZ HEAR_HZ [--peers FOLDER] [--port N] "
                     "[--identifier ID]\n");
        return 2;
    }
    return Node(options).Run();
}
