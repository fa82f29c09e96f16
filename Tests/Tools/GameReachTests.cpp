// Games whose scripts reach for the network, the player's files, memory and the processor as a
// hostile game would, built by the tools and played by k7zplayer in a scratch home: what the
// player refuses, caps and ends, and that the same calls work when they are legitimate.
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

using namespace ToolTest;

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

// Builds out/Bundle/K7ZMain.zpq: a game whose user AI model (Probe unless named) has the
// statements given (after "model Probe") and the Lua files given (under Probe/), with what the
// folder out/Stage already holds.
std::string BuildGame(const Folder& out, const std::string& model, const Lines& scripts,
                      const std::string& game = "Probe")
{
    WriteText(out / ("src/AIModels/" + game + ".model"), "model " + game + "\n" + model);
    for (const auto& [name, text] : scripts)
        WriteText(out / ("src/AIModels/" + game + "/" + name), text);
    WriteText(out / ("src/" + game + ".game"), "identifier 1\naimodel " + game + "\n");
    const std::vector<std::vector<std::string>> steps = {
        {CORVANE_DEMO_MODEL_BUILDER, out / "Stage", out / ("src/AIModels/" + game + ".model")},
        {CORVANE_K7ZGAME, out / ("Stage/Games/" + game + ".gam"), out / ("src/" + game + ".game")},
        {CORVANE_K7ZPACK, out / "Bundle/K7ZMain.zpq", out / "Stage"}};
    for (const std::vector<std::string>& step : steps) {
        const ToolRun run = RunTool(step);
        if (run.exitCode != 0)
            return step[0] + " failed: " + run.out + run.err;
    }
    return "";
}

// A child process whose standard output is read line by line (standard error goes to a file)
// and whose peak memory is known once it has ended.
class Child {
public:
    Child(std::vector<std::string> words, const std::string& errorPath, bool keepInput = false)
        : errorFile(errorPath)
    {
        int output[2];
        int input[2];
        if (pipe(output) != 0 || pipe(input) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = {"GALLIUM_DRIVER=llvmpipe", "LP_NUM_THREADS=1"};
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.push_back(*entry);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(output[1]);
        close(input[0]);
        reader = output[0];
        toChild = input[1];
        if (!keepInput) {
            close(toChild);
            toChild = -1;
        }
    }
    ~Child()
    {
        if (toChild != -1)
            close(toChild);
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (reader != -1)
            close(reader);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line that starts with the prefix, or "" when none came in time.
    std::string WaitForLine(const std::string& prefix, double seconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        for (;;) {
            for (std::size_t at; (at = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, at);
                pending.erase(0, at + 1);
                output += line + "\n";
                if (line.rfind(prefix, 0) == 0)
                    return line;
            }
            if (!ReadSome(end))
                return "";
        }
    }
    // Waits for the end (killing it past the time): its exit status, or -1 when it had to be killed.
    int Finish(double seconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        while (ReadSome(end)) {
        }
        output += pending;
        pending.clear();
        const bool inTime = reader == -1;
        if (!inTime)
            kill(pid, SIGKILL);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        ended = true;
        peakKilobytes = usage.ru_maxrss;
        if (!inTime)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void Signal(int number) { kill(pid, number); }
    pid_t Pid() const { return pid; }
    // Writes to the child's standard input (kept open when asked for).
    void Send(const std::string& text)
    {
        if (toChild != -1 && write(toChild, text.data(), text.size()) < 0) {
        }
    }
    const std::string& Output() const { return output; }
    std::string Errors() const { return ReadText(errorFile); }
    long PeakKilobytes() const { return peakKilobytes; }
    // The port a peer prints on its first line.
    int ReadPort()
    {
        const std::string line = WaitForLine("", 60);
        return line.empty() ? 0 : std::atoi(line.c_str());
    }

private:
    using Clock = std::chrono::steady_clock;

    bool ReadSome(Clock::time_point end)
    {
        if (reader == -1)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd wait{reader, POLLIN, 0};
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0)
            return false;
        char block[4096];
        const ssize_t got = read(reader, block, sizeof block);
        if (got <= 0) {
            close(reader);
            reader = -1;
            return false;
        }
        pending.append(block, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid = -1;
    int reader = -1;
    int toChild = -1;
    bool ended = false;
    long peakKilobytes = 0;
    std::string pending;
    std::string output;
    std::string errorFile;
};

// The player on a bundle, headless, in a scratch home and cache, with settings KEY=VALUE. The
// frame limit is a last resort that only a fault reaches: the probe games quit once what they
// wait for has come, and 30,000 paced frames are over eight minutes (3,000 were reached by a
// 400,000-element XML reply parsed on loaded cores).
std::vector<std::string> PlayerCommand(const Folder& out, const std::vector<std::string>& settings,
                                       bool graphics = false, int frames = 30000)
{
    // The cache folder too is the scratch folder's: nothing is cached between runs.
    std::vector<std::string> words = {"env", "XDG_CACHE_HOME=" + (out / "CacheHome"), CORVANE_K7ZPLAYER, "--headless",
                                      "--home", out / "Home"};
    if (!graphics) {
        words.push_back("--driver");
        words.push_back("none");
    }
    if (frames > 0) {
        words.push_back("--frames");
        words.push_back(std::to_string(frames));
    }
    for (const std::string& setting : settings) {
        words.push_back("--setting");
        words.push_back(setting);
    }
    words.push_back(out / "Bundle");
    return words;
}

// A peer of reach_peer.py listening on the address given.
std::unique_ptr<Child> StartPeer(const Folder& out, const std::string& address)
{
    return std::make_unique<Child>(
        std::vector<std::string>{"python3", CORVANE_TOOLS_PEERS "/reach_peer.py", address},
        out / ("peer-" + address + ".log"), true);
}

// An address of this machine that is not loopback, or "" when it has none.
std::string OutsideAddress()
{
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in far{};
    far.sin_family = AF_INET;
    far.sin_port = htons(9);
    inet_pton(AF_INET, "198.51.100.1", &far.sin_addr);
    sockaddr_in self{};
    socklen_t size = sizeof self;
    std::string text;
    if (probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&far), sizeof far) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&self), &size) == 0) {
        char buffer[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &self.sin_addr, buffer, sizeof buffer);
        if ((ntohl(self.sin_addr.s_addr) >> 24) != 127 && self.sin_addr.s_addr != 0)
            text = buffer;
    }
    if (probe >= 0)
        close(probe);
    return text;
}

// The downloads a game starts in onInit and follows each frame: one line
// "[Probe] LABEL STATUS FRAMES LENGTH [SAME]" per download once its status is 1 or a failure
// (FRAMES: the frames it showed 0.99; LENGTH: for a cache file, the length of its content read
// in that same frame, else -1; SAME: for a file given its expected content, "same" or "other"),
// then "[Probe] all done" and the game quits.
struct Download {
    std::string label;
    std::string kind; // "xml" (kept in memory), "file" (a cache file on disk) or "stream" (a
                      // stream file, its name ending ".ogg", which nothing reads)
    std::string url;
    const char* expected = nullptr; // the content the file must have, if it is checked
};

// A Lua string literal of the bytes.
std::string LuaQuoted(const std::string& bytes)
{
    std::string quoted = "\"";
    for (char c : bytes)
        quoted += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '"' ? "\\\"" : c == '\\' ? "\\\\" : std::string(1, c);
    return quoted + "\"";
}

std::string DownloadScripts(const std::vector<Download>& downloads, Lines& scripts)
{
    // A document lives across calls only in a variable of the model: one per download.
    std::string model, start, poll;
    for (std::size_t i = 0; i < downloads.size(); ++i) {
        const Download& d = downloads[i];
        const std::string n = std::to_string(i + 1);
        const std::string doc = "this.xDoc" + n + " ( )";
        model += "variable xDoc" + n + " xml\n";
        if (d.kind == "xml") {
            start += "    xml.receive ( " + doc + ", \"" + d.url + "\" )\n";
            poll += "    Probe_Check ( \"" + d.label + "\", xml.getReceiveStatus ( " + doc + " ) )\n";
        } else if (d.kind == "stream") {
            start += "    cache.addStreamFile ( \"" + d.label + ".ogg\", \"" + d.url + "\" )\n";
            poll += "    Probe_Check ( \"" + d.label + "\", cache.getFileStatus ( \"" + d.label + ".ogg\" ) )\n";
        } else {
            start += "    cache.addFile ( \"" + d.label + ".txt\", \"" + d.url + "\" )\n";
            poll += "    Probe_Check ( \"" + d.label + "\", cache.getFileStatus ( \"" + d.label + ".txt\" ), \"" +
                    d.label + ".txt\"" + (d.expected != nullptr ? ", " + LuaQuoted(d.expected) : "") + " )\n";
        }
    }
    scripts = {{"onInit.lua", "function Probe.onInit ( )\n"
                              "    gAlmost = { }\n"
                              "    gDone = { }\n"
                              "    function Probe_Check ( sLabel, s, sFile, sExpected )\n"
                              "        if gDone[sLabel] then return end\n"
                              "        if s >= 0.99 and s < 1 then gAlmost[sLabel] = ( gAlmost[sLabel] or 0 ) + 1 end\n"
                              "        if s <= -2 or s >= 1 then\n"
                              "            gDone[sLabel] = true\n"
                              "            local n = -1\n"
                              "            local sSame = \"\"\n"
                              "            if sFile then\n"
                              "                local sContent = cache.getFileContentAsString ( sFile )\n"
                              "                n = string.getLength ( sContent )\n"
                              "                if sExpected then\n"
                              "                    if sContent == sExpected then sSame = \" same\" else sSame = \" other\" end\n"
                              "                end\n"
                              "            end\n"
                              "            print ( \"[Probe] \" .. sLabel .. \" \" .. s .. \" \" .. ( gAlmost[sLabel] or 0 ) .. \" \" .. n .. sSame )\n"
                              "        else\n"
                              "            gLeft = gLeft + 1\n"
                              "        end\n"
                              "    end\n" +
                                  start + "end\n"},
               {"Run_onLoop.lua", "function Probe.Run_onLoop ( )\n"
                                  "    gLeft = 0\n" +
                                      poll +
                                      "    if gLeft == 0 and not gAllDone then\n"
                                      "        gAllDone = true\n"
                                      "        print ( \"[Probe] all done\" )\n"
                                      "        application.quit ( )\n"
                                      "    end\n"
                                      "end\n"}};
    return model + "handler onInit Probe/onInit.lua\nstate Run - Probe/Run_onLoop.lua -\ninitial Run\n";
}

// The "[Probe] LABEL STATUS FRAMES LENGTH" lines of a run, by label: "STATUS FRAMES LENGTH".
std::map<std::string, std::string> Results(const std::string& output)
{
    std::map<std::string, std::string> results;
    std::size_t at = 0;
    while ((at = output.find("[Probe] ", at)) != std::string::npos) {
        const std::size_t end = output.find('\n', at);
        const std::string line = output.substr(at + 8, end - at - 8);
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            results[line.substr(0, space)] = line.substr(space + 1);
        at = end;
    }
    return results;
}

std::string Status(const std::map<std::string, std::string>& results, const std::string& label)
{
    auto found = results.find(label);
    return found == results.end() ? "(none)" : found->second.substr(0, found->second.find(' '));
}

// The longest pause of the frames a test accepts: the waits these tests catch stopped frames for
// ten seconds and more, while the player's own work between two frames under the sanitizers takes
// a fraction of a second.
constexpr double kFrameStallLimit = 5.0;

// What the main thread of a process has done, in seconds, from the kernel's scheduler figures:
// run on a processor, and waited ready to run with none free.
struct ThreadTimes {
    double running = 0, ready = 0;
};

bool ReadThreadTimes(pid_t process, ThreadTimes& times)
{
    const std::string id = std::to_string(process);
    std::istringstream figures(ReadText("/proc/" + id + "/task/" + id + "/schedstat"));
    unsigned long long running = 0, ready = 0;
    if (!(figures >> running >> ready))
        return false;
    times = {static_cast<double>(running) / 1e9, static_cast<double>(ready) / 1e9};
    return true;
}

// Reads a player whose game prints "[Tick]" each frame until its "[Probe] all done": the
// longest time between two ticks' arrival, the end's line counting as the last tick (the last
// frame's work comes after its tick), in seconds, or -1 when the end did not come within a
// minute of the last line. The time the player's main thread waited for a processor is not
// counted: a machine loaded many times over makes a working thread wait seconds for its turn,
// while a thread held by a look-up or a lock waits off the run queue and counts in full. With
// `mainThreadWork`, also the most processor time the main thread used between two ticks'
// arrival: a loaded machine does not stretch it, so a bound on it holds under the sanitizers on
// two busy cores.
double LongestFrameGap(Child& player, double* mainThreadWork = nullptr)
{
    using Clock = std::chrono::steady_clock;
    double longest = 0, wallOfLongest = 0, runningInLongest = 0;
    Clock::time_point lastTick{};
    ThreadTimes last;
    for (std::string line; !(line = player.WaitForLine("[", 60)).empty();) {
        const Clock::time_point now = Clock::now();
        const bool end = line == "[Probe] all done";
        if (line != "[Tick]" && !end)
            continue;
        ThreadTimes times = last; // a player already gone counts its last stretch in full
        ReadThreadTimes(player.Pid(), times);
        if (lastTick != Clock::time_point{}) {
            const double wall = std::chrono::duration<double>(now - lastTick).count();
            const double gap = wall - (times.ready - last.ready);
            if (gap > longest) {
                longest = gap;
                wallOfLongest = wall;
                runningInLongest = times.running - last.running;
            }
            if (mainThreadWork != nullptr)
                *mainThreadWork = std::max(*mainThreadWork, times.running - last.running);
        }
        if (end) {
            std::fprintf(stderr, "longest frame gap: %.2f s (%.2f s of wall time, %.2f s of it running)\n", longest,
                         wallOfLongest, runningInLongest);
            return longest;
        }
        lastTick = now;
        last = times;
    }
    return -1;
}

} // namespace

// URLs a game's scripts name never reach loopback, link-local or unspecified addresses, nor this
// machine's own, by number, by a name that resolves to one, or through a redirect; with the
// development setting the same loopback URLs work, and AllowLocalURLs=own lets this machine's
// own outside address through, loopback still not.
TEST(GameReach, LocalAddressesAreRefusedUnlessTheDevelopmentSettingAllowsThem)
{
    Folder out;
    auto peer = StartPeer(out, "127.0.0.1");
    const int port = peer->ReadPort();
    ASSERT_GT(port, 0) << peer->Errors();
    const std::string local = ":" + std::to_string(port);
    std::vector<Download> downloads = {
        {"loopback", "xml", "http://127.0.0.1" + local + "/doc"},
        {"loopbackFile", "file", "http://127.0.0.1" + local + "/ok/10"},
        {"otherLoopback", "xml", "http://127.1.2.3" + local + "/doc"},
        {"unspecified", "xml", "http://0.0.0.0" + local + "/doc"},
        {"localName", "file", "http://localhost" + local + "/ok/10"},
        {"linkLocal", "xml", "http://169.254.169.254" + local + "/doc"},
    };
    // This machine's own outside address is refused too; a redirect needs a first hop that is
    // allowed: that address, with the setting that allows this machine's own addresses only.
    std::unique_ptr<Child> outside;
    const std::string address = OutsideAddress();
    if (!address.empty()) {
        outside = StartPeer(out, address);
        const int outsidePort = outside->ReadPort();
        if (outsidePort > 0) {
            const std::string base = "http://" + address + ":" + std::to_string(outsidePort);
            downloads.push_back({"own", "file", base + "/ok/10"});
            downloads.push_back({"redirect", "file", base + "/redirect/127.0.0.1" + local + "/ok/10"});
        }
    }
    Lines scripts;
    const std::string model = DownloadScripts(downloads, scripts);
    ASSERT_EQ(BuildGame(out, model, scripts), "");

    struct Run {
        std::vector<std::string> settings;
        std::map<std::string, std::string> expected; // label -> status
    };
    const std::vector<Run> runs = {
        {{}, {{"loopback", "-2"}, {"loopbackFile", "-2"}, {"otherLoopback", "-2"}, {"unspecified", "-2"},
              {"localName", "-2"}, {"linkLocal", "-2"}, {"own", "-2"}, {"redirect", "-2"}}},
        {{"AllowLocalURLs=own"},
         {{"loopback", "-2"}, {"loopbackFile", "-2"}, {"localName", "-2"}, {"own", "1"}, {"redirect", "-2"}}},
        {{"AllowLocalURLs=yes"},
         {{"loopback", "1"}, {"loopbackFile", "1"}, {"localName", "1"}, {"own", "1"}, {"redirect", "1"}}},
    };
    for (const Run& run : runs) {
        std::vector<std::string> settings = run.settings;
        settings.push_back("Paced=yes");
        Child player(PlayerCommand(out, settings, false, 0), out / "player.log");
        player.WaitForLine("[Probe] all done", 120);
        EXPECT_EQ(player.Finish(120), 0) << player.Output() << player.Errors();
        const auto results = Results(player.Output());
        for (const auto& [label, status] : run.expected) {
            if ((label == "redirect" || label == "own") && outside == nullptr)
                continue;
            EXPECT_EQ(Status(results, label), status)
                << label << (run.settings.empty() ? " without" : " with") << " the setting\n"
                << player.Output() << player.Errors();
        }
        if (run.settings.empty()) {
            // Refused before any connection: the link-local address is never tried.
            const std::string errors = player.Errors();
            EXPECT_NE(errors.find("169.254.169.254" + local + "/doc refused: a game's URL may not reach"),
                      std::string::npos)
                << errors;
        }
    }
    if (outside == nullptr)
        std::printf("No outside address on this machine: the redirect case was not played\n");
}

// What the network pours into memory has a cap and a time limit: an endless reply and one that
// drips a byte a second both fail, and the player's memory stays near the cap. A cache
// download stops before the disk passes its reserve; a small one within it completes.
TEST(GameReach, DownloadsAreCappedInMemoryTimeAndDisk)
{
    Folder out;
    auto peer = StartPeer(out, "127.0.0.1");
    const int port = peer->ReadPort();
    ASSERT_GT(port, 0) << peer->Errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    constexpr long kCap = 16 << 20;
    struct Case {
        const char* name;
        std::vector<Download> downloads;
        std::vector<std::string> settings;
        std::map<std::string, std::string> expected; // label -> status
        std::vector<std::string> logLines;
    };
    const std::vector<Case> cases = {
        {"small", {{"small", "file", base + "/ok/178"}}, {}, {{"small", "1"}}, {}},
        // Apart, each with only its own limit: a loaded machine may take longer than any short
        // time limit to carry the endless reply to the cap.
        {"endless",
         {{"endless", "xml", base + "/endless"}},
         {"DownloadMemoryLimit=" + std::to_string(kCap), "DownloadTimeLimit=0"},
         {{"endless", "-2"}},
         {base + "/endless failed: reply longer than " + std::to_string(kCap) + " bytes"}},
        {"dripping",
         {{"drip", "xml", base + "/drip"}},
         {"DownloadTimeLimit=3"},
         {{"drip", "-2"}},
         {base + "/drip failed: no whole reply within 3 seconds"}},
        {"disk reserve", {{"small", "file", base + "/ok/178"}}, {"DiskReserve=200000000000000"}, {{"small", "-2"}},
         {"download stopped, the disk keeps its reserve of free space"}},
    };
    long baselineKilobytes = 0;
    for (const Case& c : cases) {
        Folder game;
        Lines scripts;
        ASSERT_EQ(BuildGame(game, DownloadScripts(c.downloads, scripts), scripts), "");
        std::vector<std::string> settings = c.settings;
        settings.push_back("AllowLocalURLs=yes");
        Child player(PlayerCommand(game, settings, false, 0), game / "player.log");
        player.WaitForLine("[Probe] all done", 120);
        EXPECT_EQ(player.Finish(120), 0) << c.name << "\n" << player.Output() << player.Errors();
        const auto results = Results(player.Output());
        for (const auto& [label, expected] : c.expected) {
            EXPECT_EQ(Status(results, label), expected) << c.name << ": " << label << "\n"
                                                        << player.Output() << player.Errors();
        }
        const std::string errors = player.Errors();
        for (const std::string& line : c.logLines)
            EXPECT_NE(errors.find(line), std::string::npos) << c.name << ": " << line << "\n" << errors;
        if (baselineKilobytes == 0)
            baselineKilobytes = player.PeakKilobytes();
        else
            EXPECT_LT(player.PeakKilobytes() - baselineKilobytes, (kCap + (64 << 20)) / 1024)
                << c.name << ": peak " << player.PeakKilobytes() << " KiB, baseline " << baselineKilobytes << " KiB";
    }
}

// A download cut short leaves no file in the cache folder, which every game of the user shares:
// neither a cache file nor a launched pack of an endless reply stays once the player ends, by
// the game's quit or by a signal, while a download that completed stays. What a killed player
// left is removed by the next start, and only then: a player started while another still
// downloads leaves that one's files alone.
TEST(GameReach, DownloadsCutShortLeaveNoFileInTheCache)
{
    Folder out;
    auto peer = StartPeer(out, "127.0.0.1");
    const int port = peer->ReadPort();
    ASSERT_GT(port, 0) << peer->Errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // Downloads a small file, then an endless file and an endless pack (paced, to keep the disk
    // they fill small); quits by itself after
    // `frames` frames once the small file is in (never with 0).
    auto downloader = [&](const Folder& game, int frames) {
        const Lines scripts = {
            {"onInit.lua", "function Probe.onInit ( )\n"
                           "    cache.addFile ( \"small.txt\", \"" + base + "/ok/178\" )\n"
                           "end\n"},
            {"Run_onLoop.lua",
             "function Probe.Run_onLoop ( )\n"
             "    if not gSmall and cache.getFileStatus ( \"small.txt\" ) >= 1 then\n"
             "        gSmall = 0\n"
             "        print ( \"[Probe] small 1\" )\n"
             "        cache.addFile ( \"endless.bin\", \"" + base + "/paced/endless.bin\" )\n"
             "        system.launch ( \"" + base + "/paced/K7ZMain.zpq\", \"\" )\n"
             "    elseif gSmall then\n"
             "        gSmall = gSmall + 1\n"
             "        if gSmall == " + std::to_string(frames) + " then application.quit ( ) end\n"
             "    end\n"
             "end\n"}};
        return BuildGame(game, "handler onInit Probe/onInit.lua\nstate Run - Probe/Run_onLoop.lua -\ninitial Run\n",
                         scripts);
    };
    Folder quiet;
    ASSERT_EQ(BuildGame(quiet, "handler onInit Probe/onInit.lua\n",
                        {{"onInit.lua", "function Probe.onInit ( )\n"
                                        "    print ( \"[Probe] all done\" )\n"
                                        "    application.quit ( )\n"
                                        "end\n"}}),
              "");
    // The files of the shared cache folder: name -> size.
    const std::string cacheHome = out / "CacheHome";
    const std::string cache = cacheHome + "/k7zplayer/Cache";
    auto files = [&]() {
        std::map<std::string, std::uintmax_t> found;
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(cache, error))
            found[item.path().filename().string()] = item.is_regular_file(error) ? item.file_size(error) : 0;
        return found;
    };
    auto describe = [&]() {
        std::string text;
        for (const auto& [name, size] : files())
            text += name + " " + std::to_string(size) + "\n";
        return text;
    };
    // Waits until a download of the endless replies has put its first bytes in the folder.
    constexpr std::uintmax_t kPart = 64 << 10;
    auto waitForPart = [&]() {
        for (int i = 0; i < 1200; ++i) {
            for (const auto& [name, size] : files())
                if (size > kPart)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    // After a clean end: the small file alone.
    auto onlySmallStays = [&](const char* row) {
        const auto left = files();
        ASSERT_EQ(left.size(), 1u) << row << "\n" << describe();
        EXPECT_GT(left.begin()->second, 178u) << row << "\n" << describe();
        EXPECT_LT(left.begin()->second, kPart) << row << "\n" << describe();
    };
    auto play = [&](const Folder& game, int frames = 30000) {
        std::vector<std::string> command = PlayerCommand(game, {"AllowLocalURLs=yes", "Paced=yes"}, false, frames);
        command[1] = "XDG_CACHE_HOME=" + cacheHome;
        return command;
    };

    struct Case {
        const char* row;
        int frames;       // the game quits this many frames after the small file (0: never)
        int signal;       // sent once a part is seen: SIGTERM, SIGKILL or 0
    };
    const Case cases[] = {{"quit", 240, 0}, {"signal", 0, SIGTERM}, {"killed", 0, SIGKILL}};
    for (const Case& c : cases) {
        std::filesystem::remove_all(cacheHome);
        Folder game;
        ASSERT_EQ(downloader(game, c.frames), "");
        Child player(play(game), game / "player.log");
        ASSERT_EQ(player.WaitForLine("[Probe] small", 120), "[Probe] small 1") << c.row << "\n" << player.Errors();
        ASSERT_TRUE(waitForPart()) << c.row << "\n" << describe() << player.Errors();
        if (c.signal == 0) {
            EXPECT_EQ(player.Finish(120), 0) << c.row << "\n" << player.Errors();
            onlySmallStays(c.row);
            continue;
        }
        if (c.signal == SIGTERM) {
            player.Signal(SIGTERM);
            EXPECT_EQ(player.Finish(120), 0) << c.row << "\n" << player.Errors();
            onlySmallStays(c.row);
            continue;
        }
        // A player started meanwhile finds the downloads of a living one and keeps them.
        const auto living = files();
        {
            Child other(play(quiet), quiet / "player.log");
            EXPECT_EQ(other.Finish(120), 0) << c.row << "\n" << other.Errors();
        }
        const auto kept = files();
        for (const auto& [name, size] : living)
            EXPECT_TRUE(kept.count(name) != 0 && kept.at(name) >= size)
                << c.row << ": " << name << " of a living player was removed\n" << describe();
        player.Signal(SIGKILL);
        player.Finish(120);
        EXPECT_GT(files().size(), 1u) << c.row << "\n" << describe();
        Child next(play(quiet), quiet / "player-next.log");
        EXPECT_EQ(next.Finish(120), 0) << c.row << "\n" << next.Errors();
        onlySmallStays(c.row);
    }
}

// What a game's downloads keep in memory once their bytes are in counts against its budget: 256
// XML replies asked for at once (over 8 streams) wait for the one parse worker, and stream files
// that nothing reads wait for their reader. Past the budget a reply fails as a failed download
// or parse does, with the budget's rate-limited line; every request ends and the player's peak
// stays near the budget (measured against a small download under the same budget).
TEST(GameReach, RepliesWaitingInMemoryCountAgainstTheGameBudget)
{
    Folder out;
    auto peer = StartPeer(out, "127.0.0.1");
    const int port = peer->ReadPort();
    ASSERT_GT(port, 0) << peer->Errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    constexpr long kBudget = 16 << 20;
    constexpr long kMargin = 64 << 20;
    auto many = [&](const char* prefix, const char* kind, int count, const std::string& url) {
        std::vector<Download> downloads;
        for (int i = 1; i <= count; ++i)
            downloads.push_back({prefix + std::to_string(i), kind, url});
        return downloads;
    };
    struct Case {
        const char* name;
        std::vector<Download> downloads;
    };
    // 100,000 elements: 1.4 MB of text, whose tree passes the budget, so each parse runs until
    // the budget stops it while the other replies arrive; 600,000: 8.4 MB that a stream keeps.
    const Case cases[] = {
        {"quiet", {{"small", "file", base + "/ok/178"}}},
        {"xml replies", many("x", "xml", 256, base + "/xml/100000")},
        {"stream files", many("s", "stream", 32, base + "/xml/600000")},
    };
    long quietKilobytes = 0;
    for (const Case& c : cases) {
        Folder game;
        Lines scripts;
        const std::string model = DownloadScripts(c.downloads, scripts);
        scripts[0].second.replace(scripts[0].second.find("    gAlmost = { }"), 0,
                                  "    application.setOption ( application.kOptionNetworkStreams, 8 )\n");
        ASSERT_EQ(BuildGame(game, model, scripts), "");
        // Blocks the sanitizers keep back after they are freed would count as held: none are.
        std::vector<std::string> command =
            PlayerCommand(game, {"AllowLocalURLs=yes", "GameMemoryLimit=" + std::to_string(kBudget)}, false, 0);
        command.insert(command.begin() + 1, "ASAN_OPTIONS=quarantine_size_mb=0");
        Child player(command, game / "player.log");
        player.WaitForLine("[Probe] all done", 600);
        EXPECT_EQ(player.Finish(120), 0) << c.name << "\n" << player.Output() << player.Errors();
        const auto results = Results(player.Output());
        int failed = 0;
        for (const Download& d : c.downloads) {
            const std::string status = Status(results, d.label);
            EXPECT_TRUE(status == "1" || status == "-2" || status == "-3") << c.name << ": " << d.label << " " << status;
            failed += status != "1";
        }
        std::fprintf(stderr, "%s: peak %ld KiB, %d of %zu failed\n", c.name, player.PeakKilobytes(), failed,
                     c.downloads.size());
        if (quietKilobytes == 0) {
            quietKilobytes = player.PeakKilobytes();
            continue;
        }
        EXPECT_GT(failed, 0) << c.name << "\n" << player.Output();
        EXPECT_NE(player.Errors().find(" refused: the game's memory budget of "), std::string::npos)
            << c.name << "\n" << player.Errors();
        EXPECT_LT(player.PeakKilobytes() - quietKilobytes, (kBudget + kMargin) / 1024)
            << c.name << ": peak " << player.PeakKilobytes() << " KiB, quiet run " << quietKilobytes << " KiB";
    }
}

// A server whose TLS handshake trickles one byte every two seconds holds nothing but its own
// request: a download from a normal server made meanwhile completes, the same cache file asked
// for again meanwhile holds nothing up, the game's frames go on without a long pause, the trickling request ends at its limit (the time limit of a reply
// kept in memory, or the connect limit of a cache file) and the player ends at its last frame.
TEST(GameReach, ATricklingTLSServerHoldsOnlyItsOwnRequest)
{
    Folder out;
    auto normal = StartPeer(out, "127.0.0.1");
    const int normalPort = normal->ReadPort();
    ASSERT_GT(normalPort, 0) << normal->Errors();
    Child slow({"env", "REACH_PEER_TRICKLE=2", "python3", CORVANE_TOOLS_PEERS "/reach_peer.py", "127.0.0.1"},
               out / "slow.log", true);
    const int slowPort = slow.ReadPort();
    ASSERT_GT(slowPort, 0) << slow.Errors();
    const std::string slowURL = "https://127.0.0.1:" + std::to_string(slowPort) + "/slow";
    const std::string fastURL = "http://127.0.0.1:" + std::to_string(normalPort) + "/ok/178";
    struct Case {
        const char* name;
        const char* kind; // how the game asks for the trickling URL
        std::string setting;
        std::string logged;
    };
    // The limit ends the trickling request and also binds the normal one, whose connect and reply
    // take milliseconds on a quiet machine: it is long enough that a loaded one does not reach
    // it, and far shorter than the trickled handshake.
    const Case cases[] = {
        {"kept reply", "xml", "DownloadTimeLimit=10", slowURL + " failed: no whole reply within 10 seconds"},
        {"cache file", "file", "ConnectTimeLimit=10", slowURL + " failed: not connected within 10 seconds"},
    };
    for (const Case& c : cases) {
        Folder game;
        Lines scripts;
        std::string model = DownloadScripts({{"slow", c.kind, slowURL}, {"fast", "file", fastURL}}, scripts);
        // Several streams, so that the normal download need not wait for a slot; and a line
        // each frame, whose arrival times show the frames' pace.
        scripts[0].second.replace(scripts[0].second.find("    gAlmost = { }"), 0,
                                  "    application.setOption ( application.kOptionNetworkStreams, 4 )\n");
        std::string again;
        if (std::string(c.kind) == "file") {
            // The same name asked for again while its handshake trickles: the first is cancelled.
            again = "    if not gAgain then gAgain = true cache.addFile ( \"slow.txt\", \"" + slowURL + "\" ) end\n";
        }
        scripts[1].second.replace(scripts[1].second.find("    gLeft = 0"), 0, "    print ( \"[Tick]\" )\n" + again);
        ASSERT_EQ(BuildGame(game, model, scripts), "");
        Child player(PlayerCommand(game, {"AllowLocalURLs=yes", "Paced=yes", c.setting}), game / "player.log");
        using Clock = std::chrono::steady_clock;
        const double longestGap = LongestFrameGap(player);
        const Clock::time_point allDone = Clock::now();
        ASSERT_GE(longestGap, 0) << c.name << "\n" << player.Output() << player.Errors();
        EXPECT_EQ(player.Finish(120), 0) << c.name << "\n" << player.Errors();
        const double toExit = std::chrono::duration<double>(Clock::now() - allDone).count();
        EXPECT_LT(toExit, 10.0) << c.name << ": the player ended " << toExit << " s after its last frame";
        EXPECT_LT(longestGap, kFrameStallLimit) << c.name << ": frames stopped for " << longestGap << " s";
        const std::string output = player.Output();
        const auto results = Results(output);
        EXPECT_EQ(Status(results, "fast"), "1") << c.name << "\n" << output << player.Errors();
        EXPECT_EQ(Status(results, "slow"), "-2") << c.name << "\n" << output << player.Errors();
        // The normal download is done while the trickling one still waits.
        EXPECT_LT(output.find("[Probe] fast "), output.find("[Probe] slow ")) << c.name << "\n" << output;
        EXPECT_NE(player.Errors().find(c.logged), std::string::npos) << c.name << "\n" << player.Errors();
    }
}

// A large XML reply is parsed off the frame: while it is read into a tree the game's frames go
// on without a long pause, and the tree is charged to the game budget as it is built, so a
// reply the budget cannot hold fails as a parse does (status -3, one line naming it) instead of
// growing past the budget. Within the budget the same reply is received whole.
TEST(GameReach, ALargeXMLReplyIsParsedOffTheFrameAndWithinTheBudget)
{
    Folder out;
    auto peer = StartPeer(out, "127.0.0.1");
    const int port = peer->ReadPort();
    ASSERT_GT(port, 0) << peer->Errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/xml/";
    struct Case {
        const char* name;
        const char* elements;
        std::string budget;
        const char* status;
        bool refused;
    };
    // 1,000,000 elements: 14 MB of text, parsed whole in the frame it took seconds; 400,000:
    // 5.6 MB. Either makes a tree of well over 32 MiB.
    const Case cases[] = {
        {"over the budget", "1000000", "GameMemoryLimit=33554432", "-3", true},
        {"within the budget", "400000", "GameMemoryLimit=0", "1", false},
    };
    for (const Case& c : cases) {
        Folder game;
        Lines scripts;
        const std::string model = DownloadScripts({{"big", "xml", base + c.elements}}, scripts);
        scripts[1].second.replace(scripts[1].second.find("    gLeft = 0"), 0, "    print ( \"[Tick]\" )\n");
        ASSERT_EQ(BuildGame(game, model, scripts), "");
        Child player(PlayerCommand(game, {"AllowLocalURLs=yes", "Paced=yes", c.budget}), game / "player.log");
        const double longestGap = LongestFrameGap(player);
        ASSERT_GE(longestGap, 0) << c.name << "\n" << player.Output() << player.Errors();
        EXPECT_EQ(player.Finish(60), 0) << c.name << "\n" << player.Errors();
        EXPECT_LT(longestGap, kFrameStallLimit) << c.name << ": frames stopped for " << longestGap << " s";
        EXPECT_EQ(Status(Results(player.Output()), "big"), c.status) << c.name << "\n" << player.Output();
        const std::string errors = player.Errors();
        EXPECT_EQ(errors.find("Parse XML failed : Not enough memory to parse XML.") != std::string::npos, c.refused)
            << c.name << "\n" << errors;
    }
}

// A name whose name server never answers holds only its own request: a download from a
// loopback server made at the same time completes first, the request of the silent name ends
// at the connect limit, and the player ends right after its last frame, not when the look-up
// gives up. With one stream (the default) the silent name waits for its look-up without taking
// the stream. A multiplayer server on such a name leaves the frames going and the player ends at
// its last frame, and so does a movie fetched from such a name: its look-up holds neither the
// frames nor the quit. The silent name server is a socket of this test that reads nothing until a
// row is over; the player asks it through the system resolver (the development setting
// NameServer).
TEST(GameReach, ANameServerThatNeverAnswersHoldsOnlyItsOwnRequest)
{
    Folder out;
    auto normal = StartPeer(out, "127.0.0.1");
    const int normalPort = normal->ReadPort();
    ASSERT_GT(normalPort, 0) << normal->Errors();
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &bound.sin_addr);
    socklen_t size = sizeof bound;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&bound), &size), 0);
    // The questions the silent name server got so far, as raw bytes.
    auto questions = [silent]() {
        std::string got;
        char datagram[2048];
        for (ssize_t n; (n = recv(silent, datagram, sizeof datagram, MSG_DONTWAIT)) > 0;)
            got.append(datagram, static_cast<std::size_t>(n));
        return got;
    };
    const std::string nameServer = "NameServer=127.0.0.1:" + std::to_string(ntohs(bound.sin_port));
    const std::string slowURL = "http://never-answered.corvane-reach.test:" + std::to_string(normalPort) + "/ok/10";
    const std::string fastURL = "http://127.0.0.1:" + std::to_string(normalPort) + "/ok/178";
    // The multiplayer server's name, as its first label appears in a question.
    const std::string serverLabel = "kwbin-never-answered";
    const std::string movieLabel = "movie-never-answered";
    struct Case {
        const char* name;
        const char* kind; // how the game asks for the silent name: "xml", "file", "server" or "movie"
        int streams;      // 0: the default of one
    };
    const Case cases[] = {{"kept reply", "xml", 4},
                          {"cache file", "file", 4},
                          {"cache file on one stream", "file", 0},
                          {"multiplayer server", "server", 0},
                          {"movie", "movie", 0}};
    for (const Case& c : cases) {
        const bool movie = std::string(c.kind) == "movie";
        // The game waits a while with the name unanswered, then quits.
        const bool server = std::string(c.kind) == "server" || movie;
        questions();
        Folder game;
        Lines scripts;
        // The fast one, asked for after the slow one, waited for its look-up when look-ups were
        // made one after the other, or when the slow one held the only stream.
        std::vector<Download> downloads = {{"fast", "file", fastURL}};
        if (!server)
            downloads.insert(downloads.begin(), {"slow", c.kind, slowURL});
        const std::string model = DownloadScripts(downloads, scripts);
        std::string setUp;
        if (c.streams != 0)
            setUp += "    application.setOption ( application.kOptionNetworkStreams, " + std::to_string(c.streams) +
                     " )\n";
        std::string onLoop = "    print ( \"[Tick]\" )\n";
        if (movie) {
            setUp += "    application.playOverlayExternalMovie ( \"http://" + movieLabel + ".corvane-reach.test:" +
                     std::to_string(normalPort) + "/m.ogg\" )\n";
            onLoop += "    gFrames = ( gFrames or 0 ) + 1\n";
        } else if (server) {
            setUp += "    network.setCurrentServer ( \"" + serverLabel + ".corvane-reach.test:" +
                     std::to_string(normalPort) + "\" )\n";
            // Frames enough for the connection to be under way, its look-up unanswered.
            onLoop += "    gFrames = ( gFrames or 0 ) + 1\n";
        }
        scripts[0].second.replace(scripts[0].second.find("    gAlmost = { }"), 0, setUp);
        scripts[1].second.replace(scripts[1].second.find("    gLeft = 0"), 0, onLoop);
        if (server)
            scripts[1].second.replace(scripts[1].second.find("    if gLeft == 0"), 0,
                                      "    if gFrames < 360 then gLeft = gLeft + 1 end\n");
        ASSERT_EQ(BuildGame(game, model, scripts), "");
        Child player(PlayerCommand(game, {"AllowLocalURLs=yes", "Paced=yes", "ConnectTimeLimit=3", nameServer}),
                     game / "player.log");
        using Clock = std::chrono::steady_clock;
        const double longestGap = LongestFrameGap(player);
        const Clock::time_point allDone = Clock::now();
        ASSERT_GE(longestGap, 0) << c.name << "\n" << player.Output() << player.Errors();
        EXPECT_EQ(player.Finish(60), 0) << c.name << "\n" << player.Errors();
        const double toExit = std::chrono::duration<double>(Clock::now() - allDone).count();
        EXPECT_LT(toExit, 10.0) << c.name << ": the player ended " << toExit << " s after its last frame";
        EXPECT_LT(longestGap, kFrameStallLimit) << c.name << ": frames stopped for " << longestGap << " s";
        const std::string output = player.Output();
        const auto results = Results(output);
        EXPECT_EQ(Status(results, "fast"), "1") << c.name << "\n" << output << player.Errors();
        if (server) {
            EXPECT_NE(questions().find(movie ? movieLabel : serverLabel), std::string::npos)
                << c.name << ": the name was not asked\n" << player.Errors();
            EXPECT_EQ(player.Errors().find("still running"), std::string::npos) << c.name << "\n" << player.Errors();
            continue;
        }
        EXPECT_EQ(Status(results, "slow"), "-2") << c.name << "\n" << output << player.Errors();
        EXPECT_LT(output.find("[Probe] fast "), output.find("[Probe] slow ")) << c.name << "\n" << output;
        EXPECT_NE(player.Errors().find(slowURL + " failed: not connected within 3 seconds"), std::string::npos)
            << c.name << "\n" << player.Errors();
    }
    close(silent);
}

// Searches of small texts that cost the product of their lengths, or a pattern whose items each
// rescan a long class or compare a long capture, stopped the frames for many seconds: each call
// now ends within the frames' stall limit and gives what it gave (no match).
TEST(GameReach, StringSearchesOfSmallTextsKeepTheFramesGoing)
{
    Folder out;
    const Lines scripts = {
        {"Run_onLoop.lua",
         "function Probe.Run_onLoop ( )\n"
         "    print ( \"[Tick]\" )\n"
         "    gFrame = ( gFrame or 0 ) + 1\n"
         "    local a = string.rep ( \"a\", 300000 )\n"
         "    if gFrame == 2 then\n"
         "        print ( \"[Probe] findFirst \" .. string.findFirst ( a, string.rep ( \"a\", 150000 ) .. \"b\", 0 ) )\n"
         "    elseif gFrame == 3 then\n"
         "        print ( \"[Probe] class \" .. string.findFirstMatching ( a, \"[\" .. string.rep ( \"b\", 100000 ) .. \"]\", 0 ) )\n"
         "    elseif gFrame == 4 then\n"
         "        print ( \"[Probe] capture \" .. string.findFirstMatching ( string.sub ( a, 1, 100000 ), \"(a*)%1b\", 0 ) )\n"
         "    elseif gFrame == 5 then\n"
         "        local t = table.newInstance ( )\n"
         "        string.explode ( a, t, string.rep ( \"a\", 150000 ) .. \"b\" )\n"
         "        print ( \"[Probe] replace \" .. string.len ( string.replace ( a, string.rep ( \"a\", 150000 ) .. \"b\", \"c\" ) ) )\n"
         "    elseif gFrame == 6 then\n"
         "        print ( \"[Probe] all done\" )\n"
         "        application.quit ( )\n"
         "    end\n"
         "end\n"}};
    ASSERT_EQ(BuildGame(out, "state Run - Probe/Run_onLoop.lua -\ninitial Run\n", scripts), "");
    Child player(PlayerCommand(out, {}), out / "player.log");
    const double longestGap = LongestFrameGap(player);
    EXPECT_EQ(player.Finish(120), 0) << player.Errors();
    ASSERT_GE(longestGap, 0) << player.Output() << player.Errors();
    EXPECT_LT(longestGap, kFrameStallLimit) << "frames stopped for " << longestGap << " s";
    const auto results = Results(player.Output());
    EXPECT_EQ(Status(results, "findFirst"), "-1") << player.Output();
    EXPECT_EQ(Status(results, "class"), "-1") << player.Output();
    EXPECT_EQ(Status(results, "capture"), "-1") << player.Output();
    EXPECT_EQ(Status(results, "replace"), "300000") << player.Output();
}

// Environment replies of many records, each under the reply's cap, are taken in without a long
// pause of the frames: 150,000 game servers (3.45 MB; adding them one sorted insert at a time, and
// then reading the reply on the main thread, held it for seconds), 150,000 local users (each
// changed the main user's id and logged a line: 1.7 s of one frame in the release player) and
// 130,000 variables named in descending order (each a sorted insert: 10 s). The main thread's
// processor time between two frames shows it whatever the load. What the game sees is what the
// reply says: the first 65,536 servers (the list's cap), the last user's id, every variable; the
// log keeps an excerpt of the reply and one line for the user, not one per record.
TEST(GameReach, AnEnvironmentReplyNamingManyServersDoesNotStallTheFrames)
{
    struct Case {
        const char* name;
        std::string path;
        const char* probe; // a Lua expression: the game quits once it is at least `expected`
        const char* expected;
        const char* logged; // a log line that must appear exactly once, or nullptr
    };
    const Case cases[] = {
        {"servers", "/servers/150000", "network.getServerCount ( )", "65536", nullptr},
        {"users", "/users/150000", "user.getID ( application.getCurrentUser ( ) )", "150999", "Local User : 150999"},
        {"variables", "/vars/130000/0", "application.getCurrentUserEnvironmentVariableCount ( )", "130000", nullptr},
    };
    for (const Case& c : cases) {
        Folder out;
        auto peer = StartPeer(out, "127.0.0.1");
        const int port = peer->ReadPort();
        ASSERT_GT(port, 0) << c.name << "\n" << peer->Errors();
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + c.path;
        const Lines scripts = {
            {"onInit.lua", "function Probe.onInit ( )\n"
                           "    gFrame = 0\n"
                           "    application.setCurrentUserEnvironmentURL ( \"" + url + "\" )\n"
                           "end\n"},
            {"Run_onLoop.lua", std::string("function Probe.Run_onLoop ( )\n"
                                           "    print ( \"[Tick]\" )\n"
                                           "    gFrame = gFrame + 1\n"
                                           "    if gFrame == 2 then application.loadCurrentUserEnvironment ( \"x\" ) end\n"
                                           "    local n = ") + c.probe + "\n"
                               "    if not gQuit and ( n >= " + c.expected + " or application.getTotalFrameTime ( ) > 90 ) then\n"
                               "        gQuit = true\n"
                               "        print ( \"[Probe] result \" .. n )\n"
                               "        print ( \"[Probe] all done\" )\n"
                               "        application.quit ( )\n"
                               "    end\n"
                               "end\n"}};
        ASSERT_EQ(BuildGame(out, "handler onInit Probe/onInit.lua\nstate Run - Probe/Run_onLoop.lua -\ninitial Run\n",
                            scripts),
                  "")
            << c.name;
        Child player(PlayerCommand(out, {"AllowLocalURLs=yes", "Paced=yes"}, false, 0), out / "player.log");
        double mainThreadWork = 0;
        const double longestGap = LongestFrameGap(player, &mainThreadWork);
        EXPECT_EQ(player.Finish(120), 0) << c.name << "\n" << player.Errors();
        ASSERT_GE(longestGap, 0) << c.name << "\n" << player.Output() << player.Errors();
        EXPECT_LT(longestGap, kFrameStallLimit) << c.name << ": frames stopped for " << longestGap << " s";
        EXPECT_LT(mainThreadWork, 1.0) << c.name << ": the main thread worked " << mainThreadWork << " s in one frame";
        std::printf("%s: longest frame %.3f s, of which the main thread worked %.3f s\n", c.name, longestGap,
                    mainThreadWork);
        EXPECT_EQ(Status(Results(player.Output()), "result"), c.expected)
            << c.name << "\n" << player.Output() << player.Errors();
        // The log (written to standard error too) says the reply's size and keeps an excerpt: not
        // the reply itself, at every load, nor a line per record.
        const std::string errors = player.Errors();
        EXPECT_NE(errors.find("Network Environment ("), std::string::npos) << c.name << "\n" << errors.substr(0, 2000);
        EXPECT_LT(errors.size(), 256u << 10) << c.name << "\n" << errors.substr(0, 2000);
        if (c.logged != nullptr) {
            int lines = 0;
            for (std::size_t at = errors.find("Local User"); at != std::string::npos; at = errors.find("Local User", at + 1))
                ++lines;
            EXPECT_NE(errors.find(c.logged), std::string::npos) << c.name << "\n" << errors.substr(0, 2000);
            EXPECT_EQ(lines, 1) << c.name << ": a line per record";
        }
    }
}

// Environment replies of many entries, each applied on the main thread, hold no frame's main
// thread a second and leave a short log: a reply naming the local user thousands of times with
// alternating ids renamed it (a walk of the message queue, a message to the scripts and two log
// lines) per entry; variables listed against the key order and a server's new sessions were
// each a sorted insert moving every later one. The game sees what the last entry of each says.
TEST(GameReach, EnvironmentRepliesOfManyEntriesDoNotStallTheFrames)
{
    struct Case {
        const char* name;
        const char* path;
        // Lua: whether the game is done (and may load again), and the result it prints.
        const char* poll;
        const char* result;
        const char* expected;
    };
    const Case cases[] = {
        // The last entry names 1002; the scripts are told of one rename.
        {"local users", "/alternating-users/10000",
         "    if user.getID ( application.getCurrentUser ( ) ) == 1002 then gSeen = gSeen or gFrame end\n"
         "    gDone = gSeen ~= nil and gFrame > gSeen + 10\n",
         "user.getID ( application.getCurrentUser ( ) ) .. \" \" .. ( gChanges or 0 )", "1002 1"},
        // Three replies, each once the one before is applied: the first makes the server's
        // record, the two others merge 40,000 new sessions each into it, up to its cap.
        {"sessions of one server", "/sessions/40000",
         "    local replies = application.getCurrentUserEnvironmentVariable ( \"replies\" )\n"
         "    if replies == gLoads and gLoads < 3 then\n"
         "        gLoads = gLoads + 1\n"
         "        application.loadCurrentUserEnvironment ( \"x\" )\n"
         "    end\n"
         "    gDone = replies == 3\n",
         "network.getServerCount ( )", "1"},
    };
    for (const Case& c : cases) {
        Folder out;
        auto peer = StartPeer(out, "127.0.0.1");
        const int port = peer->ReadPort();
        ASSERT_GT(port, 0) << peer->Errors();
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + c.path;
        const Lines scripts = {
            {"onInit.lua", "function Probe.onInit ( )\n"
                           "    gFrame = 0\n"
                           "    gLoads = 1\n"
                           "    application.setCurrentUserEnvironmentURL ( \"" + url + "\" )\n"
                           "end\n"},
            {"onUserIDChange.lua", "function Probe.onUserIDChange ( nOld, nNew )\n"
                                   "    gChanges = ( gChanges or 0 ) + 1\n"
                                   "end\n"},
            {"Run_onLoop.lua", "function Probe.Run_onLoop ( )\n"
                               "    print ( \"[Tick]\" )\n"
                               "    gFrame = gFrame + 1\n"
                               "    if gFrame == 2 then application.loadCurrentUserEnvironment ( \"x\" ) end\n" +
                                   std::string(c.poll) +
                                   "    if not gQuit and ( gDone or application.getTotalFrameTime ( ) > 90 ) then\n"
                                   "        gQuit = true\n"
                                   "        print ( \"[Probe] result \" .. " + c.result + " )\n"
                                   "        print ( \"[Probe] all done\" )\n"
                                   "        application.quit ( )\n"
                                   "    end\n"
                                   "end\n"}};
        ASSERT_EQ(BuildGame(out,
                            "handler onInit Probe/onInit.lua\nhandler onUserIDChange Probe/onUserIDChange.lua\n"
                            "state Run - Probe/Run_onLoop.lua -\ninitial Run\n",
                            scripts),
                  "")
            << c.name;
        Child player(PlayerCommand(out, {"AllowLocalURLs=yes", "Paced=yes"}, false, 0), out / "player.log");
        double mainThreadWork = 0;
        const double longestGap = LongestFrameGap(player, &mainThreadWork);
        EXPECT_EQ(player.Finish(120), 0) << c.name << "\n" << player.Errors().substr(0, 4000);
        ASSERT_GE(longestGap, 0) << c.name << "\n" << player.Output() << player.Errors().substr(0, 4000);
        EXPECT_LT(longestGap, kFrameStallLimit) << c.name << ": frames stopped for " << longestGap << " s";
        EXPECT_LT(mainThreadWork, 1.0) << c.name << ": the main thread worked " << mainThreadWork << " s in one frame";
        std::printf("%s: longest frame %.3f s, of which the main thread worked %.3f s\n", c.name, longestGap,
                    mainThreadWork);
        EXPECT_EQ(Results(player.Output())["result"], c.expected)
            << c.name << "\n" << player.Output() << player.Errors().substr(0, 4000);
        // The log (written to standard error too): a few lines per reply, none per entry.
        const std::string errors = player.Errors();
        const auto lines = std::count(errors.begin(), errors.end(), '\n');
        EXPECT_LT(lines, 400) << c.name << "\n" << errors.substr(0, 4000);
    }
}

// Replies that each set 2,400 new cookies and one too long, thirty times over: the Cookie line
// the server then receives holds at most the host's limit of cookies, none past the limit of
// one, and the game's frames go on without a long pause.
TEST(GameReach, CookiesFromRepliesStayWithinTheirLimits)
{
    Folder out;
    auto peer = StartPeer(out, "127.0.0.1");
    const int port = peer->ReadPort();
    ASSERT_GT(port, 0) << peer->Errors();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/cookies/2400";
    constexpr int kReplies = 30;
    // One request after another; the last one only shows what the 30th reply left.
    const Lines scripts = {
        {"onInit.lua", "function Probe.onInit ( )\n    gN = 0\nend\n"},
        {"Run_onLoop.lua", "function Probe.Run_onLoop ( )\n"
                           "    print ( \"[Tick]\" )\n"
                           "    local s = 1\n"
                           "    if gN > 0 then s = cache.getFileStatus ( \"c\" .. gN .. \".txt\" ) end\n"
                           "    if s > -2 and s < 1 then return end\n"
                           "    if gN == " + std::to_string(kReplies + 1) + " then\n"
                           "        print ( \"[Probe] all done\" )\n"
                           "        application.quit ( )\n"
                           "        return\n"
                           "    end\n"
                           "    gN = gN + 1\n"
                           "    cache.addFile ( \"c\" .. gN .. \".txt\", \"" + url + "\" )\n"
                           "end\n"}};
    ASSERT_EQ(BuildGame(out, "handler onInit Probe/onInit.lua\nstate Run - Probe/Run_onLoop.lua -\ninitial Run\n",
                        scripts),
              "");
    Child player(PlayerCommand(out, {"AllowLocalURLs=yes", "Paced=yes"}), out / "player.log");
    const double longestGap = LongestFrameGap(player);
    EXPECT_EQ(player.Finish(120), 0) << player.Errors();
    ASSERT_GE(longestGap, 0) << player.Output() << player.Errors();
    EXPECT_LT(longestGap, kFrameStallLimit) << "frames stopped for " << longestGap << " s";
    // "COOKIE BYTES PAIRS LONGEST" for each request, in order.
    std::istringstream requests(peer->Errors());
    std::vector<std::vector<long>> seen;
    for (std::string line; std::getline(requests, line);) {
        if (line.rfind("COOKIE ", 0) != 0)
            continue;
        std::istringstream fields(line.substr(7));
        long bytes = 0, pairs = 0, longest = 0;
        fields >> bytes >> pairs >> longest;
        seen.push_back({bytes, pairs, longest});
    }
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kReplies + 1)) << peer->Errors();
    for (std::size_t i = 1; i < seen.size(); ++i) {
        // Full after the first reply: the newest fifty, each short.
        EXPECT_EQ(seen[i][1], 50) << "request " << i + 1;
        EXPECT_LE(seen[i][2], 4096) << "request " << i + 1;
        EXPECT_LE(seen[i][0], 50 * (4096 + 2)) << "request " << i + 1;
    }
}

// Redirects to host names never seen before. Chains of ten hops that each set 2,800 cookies
// (900 new names in all) leave the frames going: a reply's cookies were merged into every host
// of its domain, so each reply cost more than the last. The domain's cookies still reach a host
// of it the player asks next. A target whose host name is longer than DNS allows is refused
// before any look-up, and the host is not kept.
TEST(GameReach, RedirectsToNewHostNamesDoNotSlowTheFrames)
{
    Folder out;
    auto peer = StartPeer(out, "127.0.0.1");
    const int port = peer->ReadPort();
    ASSERT_GT(port, 0) << peer->Errors();
    Child names({"python3", CORVANE_TOOLS_PEERS "/name_peer.py"}, out / "names.log", true);
    const int namePort = names.ReadPort();
    ASSERT_GT(namePort, 0) << names.Errors();
    const std::string domain = "hop.corvane-reach.test:" + std::to_string(port);
    struct Case {
        const char* name;
        std::string url;    // each chain's first request
        int chains;         // kept eight at a time
        const char* status; // of each chain
        const char* logged; // once at least, or ""
    };
    const Case cases[] = {
        {"cookies on every hop", "http://start." + domain + "/hop/0/2800", 100, "1", ""},
        {"host name past DNS's length", "http://127.0.0.1:" + std::to_string(port) + "/longhost", 4, "-2",
         "/longhost redirect refused"},
    };
    for (const Case& c : cases) {
        Folder game;
        const std::string chains = std::to_string(c.chains);
        const Lines scripts = {
            {"onInit.lua", "function Probe.onInit ( )\n"
                           "    application.setOption ( application.kOptionNetworkStreams, 8 )\n"
                           "    gStarted = 0\n    gDone = 0\n    gFlight = { }\n    gStatus = \"\"\n"
                           "end\n"},
            {"Run_onLoop.lua", "function Probe.Run_onLoop ( )\n"
                               "    print ( \"[Tick]\" )\n"
                               "    for k, sFile in gFlight do\n"
                               "        local s = cache.getFileStatus ( sFile )\n"
                               "        if s <= -2 or s >= 1 then\n"
                               "            gFlight[k] = nil\n"
                               "            gDone = gDone + 1\n"
                               "            if gStatus ~= \"mixed\" and gStatus ~= \"\" .. s then\n"
                               "                if gStatus == \"\" then gStatus = \"\" .. s else gStatus = \"mixed\" end\n"
                               "            end\n"
                               "        end\n"
                               "    end\n"
                               "    for k = 1, 8 do\n"
                               "        if not gFlight[k] and gStarted < " + chains + " then\n"
                               "            gStarted = gStarted + 1\n"
                               "            gFlight[k] = \"k\" .. gStarted .. \".txt\"\n"
                               "            cache.addFile ( gFlight[k], \"" + c.url + "\" )\n"
                               "        end\n"
                               "    end\n"
                               "    if gDone == " + chains + " and not gShared then\n"
                               "        gShared = true\n"
                               "        print ( \"[Probe] chains \" .. gStatus )\n"
                               "        cache.addFile ( \"shared.txt\", \"http://last." + domain + "/hop/9/0\" )\n"
                               "    end\n"
                               "    if gShared and not gQuit then\n"
                               "        local s = cache.getFileStatus ( \"shared.txt\" )\n"
                               "        if s <= -2 or s >= 1 then\n"
                               "            gQuit = true\n"
                               "            print ( \"[Probe] shared \" .. cache.getFileContentAsString ( \"shared.txt\" ) )\n"
                               "            print ( \"[Probe] all done\" )\n"
                               "            application.quit ( )\n"
                               "        end\n"
                               "    end\n"
                               "end\n"}};
        ASSERT_EQ(BuildGame(game, "handler onInit Probe/onInit.lua\nstate Run - Probe/Run_onLoop.lua -\ninitial Run\n",
                            scripts),
                  "");
        Child player(PlayerCommand(game,
                                   {"AllowLocalURLs=yes", "Paced=yes", "NameServer=127.0.0.1:" + std::to_string(namePort)},
                                   false, 0),
                     game / "player.log");
        const double longestGap = LongestFrameGap(player);
        EXPECT_EQ(player.Finish(120), 0) << c.name << "\n" << player.Errors();
        ASSERT_GE(longestGap, 0) << c.name << "\n" << player.Output() << player.Errors();
        EXPECT_LT(longestGap, kFrameStallLimit) << c.name << ": frames stopped for " << longestGap << " s";
        const std::string output = player.Output();
        const auto results = Results(output);
        EXPECT_EQ(Status(results, "chains"), c.status) << c.name << "\n" << output << player.Errors();
        if (*c.logged != '\0') {
            EXPECT_NE(player.Errors().find(c.logged), std::string::npos) << c.name << "\n" << player.Errors();
        }
        if (std::string(c.name) != "cookies on every hop")
            continue;
        // The newest fifty of the domain's cookies, each as the chains' last hop set it.
        const std::string shared = results.count("shared") != 0 ? results.at("shared") : "";
        std::size_t pairs = 0;
        for (std::size_t at = 0; (at = shared.find('=', at)) != std::string::npos; ++at, ++pairs)
            EXPECT_EQ(shared.compare(at, 2, "=9"), 0) << shared;
        EXPECT_EQ(pairs, 50u) << shared << "\n" << player.Errors();
    }
}

// An upload answered 204 No Content succeeds with an empty reply: an environment save, a file sent from the cache and a document sent. Every other status
// rule stays: a 404 to an upload and a 204 to a download fail.
TEST(GameReach, AnUploadAnsweredNoContentSucceeds)
{
    Folder out;
    auto peer = StartPeer(out, "127.0.0.1");
    const int port = peer->ReadPort();
    ASSERT_GT(port, 0) << peer->Errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    struct Case {
        const char* label;
        std::string start;  // at the second frame
        std::string status; // read each frame until it is final
        const char* expected;
    };
    const Case cases[] = {
        {"environmentSave", "application.saveCurrentUserEnvironment ( )",
         // Requests run one after the other: the save is answered before this document is.
         "", nullptr},
        {"documentSent", "xml.createFromString ( this.xDoc1 ( ), \"<a/>\" ) xml.send ( this.xDoc1 ( ), \"" + base +
                             "/204\" )",
         "xml.getSendStatus ( this.xDoc1 ( ) )", "1"},
        {"fileSent", "cache.addFile ( \"source.txt\", \"" + base + "/ok/10\" )",
         "cache.getFileSendStatus ( \"source.txt\" )", "1"},
        {"documentSentTo404", "xml.createFromString ( this.xDoc2 ( ), \"<a/>\" ) xml.send ( this.xDoc2 ( ), \"" +
                                  base + "/bad/404-holding-200\" )",
         "xml.getSendStatus ( this.xDoc2 ( ) )", "-2"},
        {"downloadAnswered204", "cache.addFile ( \"empty.txt\", \"" + base + "/bad/204\" )",
         "cache.getFileStatus ( \"empty.txt\" )", "-2"},
    };
    std::string start = "    gFrame = ( gFrame or 0 ) + 1\n    if gFrame < 2 then return end\n"
                        "    if gFrame == 2 then\n        gDone = { }\n";
    std::string loop = "    if not gSent and cache.getFileStatus ( \"source.txt\" ) >= 1 then\n"
                       "        gSent = cache.sendFile ( \"source.txt\", \"" + base + "/204\" )\n"
                       "    end\n"
                       "    local nLeft = 0\n";
    for (const Case& c : cases) {
        start += "        " + c.start + "\n";
        if (c.status.empty())
            continue;
        loop += std::string("    if not gDone.") + c.label + " then\n"
                "        local s = " + (std::string(c.label) == "fileSent" ? "gSent and " + c.status + " or 0" : c.status) +
                "\n"
                "        if s <= -2 or s >= 1 then gDone." + c.label + " = true print ( \"[Probe] " + c.label +
                " \" .. s ) else nLeft = nLeft + 1 end\n"
                "    end\n";
    }
    loop += "    if nLeft == 0 then print ( \"[Probe] all done\" ) application.quit ( ) end\nend\n";
    ASSERT_EQ(BuildGame(out, "variable xDoc1 xml\nvariable xDoc2 xml\nhandler onInit Probe/onInit.lua\n"
                             "state Run - Probe/Run_onLoop.lua -\ninitial Run\n",
                        {{"onInit.lua", "function Probe.onInit ( )\n"
                                        "    application.setCurrentUserEnvironmentURL ( \"" + base + "/204\" )\n"
                                        "    application.setCurrentUserEnvironmentName ( \"Profile\" )\n"
                                        "    application.setCurrentUserEnvironmentVariable ( \"secret\", \"kept\" )\n"
                                        "end\n"},
                         {"Run_onLoop.lua", "function Probe.Run_onLoop ( )\n" + start + "    end\n" + loop}}),
              "");
    Child player(PlayerCommand(out, {"AllowLocalURLs=yes", "Paced=yes"}, false, 0), out / "player.log");
    player.WaitForLine("[Probe] all done", 120);
    EXPECT_EQ(player.Finish(120), 0) << player.Output() << player.Errors();
    const auto results = Results(player.Output());
    for (const Case& c : cases) {
        if (c.expected != nullptr) {
            EXPECT_EQ(Status(results, c.label), c.expected) << c.label << "\n" << player.Output() << player.Errors();
        }
    }
    // The save reached the server and was not reported as failed.
    const std::string errors = player.Errors();
    EXPECT_EQ(errors.find(base + "/204 failed"), std::string::npos) << errors;
    EXPECT_EQ(errors.find(base + "/204 timeout"), std::string::npos) << errors;
    const std::string requests = peer->Errors();
    std::size_t posts = 0;
    for (std::size_t at = 0; (at = requests.find("GOT POST /204", at)) != std::string::npos; ++at)
        ++posts;
    EXPECT_EQ(posts, 3u) << requests << errors;
}

// A download is done when its last byte is in: a game that polls the status each frame sees 1
// within two frames of it and reads the whole content right then, whether the server closes the
// connection, keeps it open after the announced length or sends the body in pieces; and again
// on a second run, when each cached file is revalidated. Headless and unpaced, where frames
// follow each other far faster than the peer sends, the same downloads complete whole: a
// peer's pauses are real seconds, not the game's stepped ones. (There the frames a status shows
// 0.99 also count the last bytes' way through the socket, so they are not bounded.)
TEST(GameReach, AFinishedDownloadIsDoneAtItsLastByte)
{
    Folder out;
    auto peer = StartPeer(out, "127.0.0.1");
    const int port = peer->ReadPort();
    ASSERT_GT(port, 0) << peer->Errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::map<std::string, double> lengths = {{"small", 178}, {"large", 3000000}, {"open", 3000000}, {"pieces", 3000000}};
    const std::vector<Download> downloads = {{"small", "file", base + "/text/178"},
                                             {"large", "file", base + "/text/3000000"},
                                             {"open", "file", base + "/text-open/3000000"},
                                             {"pieces", "file", base + "/text-pieces/3000000"}};
    Lines scripts;
    ASSERT_EQ(BuildGame(out, DownloadScripts(downloads, scripts), scripts), "");
    struct Run {
        const char* name;
        bool paced;
        bool freshCache;
    };
    for (const Run run : {Run{"downloaded", true, true}, Run{"revalidated", true, false}, Run{"unpaced", false, true}}) {
        if (run.freshCache)
            std::filesystem::remove_all(out / "CacheHome");
        const std::vector<std::string> settings = {"AllowLocalURLs=yes", run.paced ? "Paced=yes" : "Paced=no"};
        Child player(PlayerCommand(out, settings, false, 0), out / "player.log");
        player.WaitForLine("[Probe] all done", 120);
        EXPECT_EQ(player.Finish(120), 0) << run.name << "\n" << player.Output() << player.Errors();
        const auto results = Results(player.Output());
        for (const auto& [label, length] : lengths) {
            std::string status = "(none)";
            int frames = -1;
            double read = -1;
            if (auto found = results.find(label); found != results.end())
                std::istringstream(found->second) >> status >> frames >> read;
            EXPECT_EQ(status, "1") << run.name << ": " << label << "\n" << player.Output() << player.Errors();
            if (run.paced) {
                EXPECT_LE(frames, 2) << run.name << ": " << label << " showed 0.99 for " << frames << " frames";
            }
            EXPECT_EQ(read, length) << run.name << ": " << label << " read when its status was 1";
        }
    }
}

// Bytes that come with a game are read in time linear in their size: a pack whose unsigned
// plug-in manifest carries an 8 MB certificate is refused at once with a log line, and a bundle
// configuration file with a line of a million bytes does not hold up the start.
TEST(GameReach, LongFieldsFromOutsideDoNotStallTheStart)
{
    struct Case {
        const char* name;
        std::string file; // under the scratch folder
        std::string text;
        std::string logLine; // "" when none is expected
    };
    // The manifest's text, then a line feed and a signature block of no records.
    // Within the size a manifest may have, so that its certificate's own limit is what refuses it.
    const std::string manifest = "<manifest><plugin name=\"Huge\"><certificate>" + std::string(1000000, 'A') +
                                 "</certificate></plugin></manifest>\n" + std::string(4, '\0');
    const Case cases[] = {
        {"huge certificate", "Stage/Plugins/Huge/Manifest.xml", manifest,
         "Failed to open plugin : Plugins/Huge/Manifest.xml holds a certificate longer than 65536 bytes."},
        {"long configuration line", "Bundle/K7ZClient.cfg", "Note=" + std::string(1000000, 'n') + "\nPaced=yes\n", ""},
    };
    for (const Case& c : cases) {
        Folder out;
        WriteText(out / c.file, c.text);
        ASSERT_EQ(BuildGame(out, "handler onInit Probe/onInit.lua\n",
                            {{"onInit.lua", "function Probe.onInit ( )\n"
                                            "    print ( \"[Probe] started\" )\n"
                                            "    application.quit ( )\n"
                                            "end\n"}}),
                  "");
        Child player(PlayerCommand(out, {}), out / "player.log");
        EXPECT_EQ(player.WaitForLine("[Probe] started", 120), "[Probe] started") << c.name << "\n" << player.Errors();
        EXPECT_EQ(player.Finish(120), 0) << c.name << "\n" << player.Output() << player.Errors();
        if (!c.logLine.empty()) {
            EXPECT_NE(player.Errors().find(c.logLine), std::string::npos) << c.name << "\n" << player.Errors();
        }
    }
}

// A server's reply is judged by its status line, its framing and its length, as a game's
// cache download reads it: only 200 is success, and then the file holds exactly the body.
// Anything else (another status, a 200 found elsewhere in the header, a redirect with no
// target, a chunked body that is malformed or cut, a coding the player cannot undo, a reply
// that stalls before the server closes it) fails with status -2 and stores nothing.
TEST(GameReach, MalformedRepliesFailOrAreCutToTheirBody)
{
    Folder out;
    auto peer = StartPeer(out, "127.0.0.1");
    const int port = peer->ReadPort();
    ASSERT_GT(port, 0) << peer->Errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/bad/";
    struct Case {
        const char* reply; // a reply of reach_peer.py
        const char* status;
        const char* content; // what the file holds when the status is read: nothing after a failure
    };
    const Case cases[] = {
        {"plain", "1", "hello"},
        {"404-holding-200", "-2", ""},
        {"500-from-proxy", "-2", ""},
        {"204", "-2", ""},
        {"bare-lf", "1", "ab\r\n\r\ncd\r\n\r\nef"},
        {"chunked", "1", "hello world"},
        {"chunked-overflow", "-2", ""},
        {"chunked-absurd", "-2", ""},
        {"chunked-no-crlf", "-2", ""},
        {"chunked-cut", "-2", ""},
        {"gzip", "-2", ""},
        {"206-to-get", "-2", ""},
        {"302-empty-location", "-2", ""},
        {"past-length", "1", "hello"},
        // Last: it fails only at the socket time-out, 5 seconds of silence.
        {"stall", "-2", ""},
    };
    std::vector<Download> downloads;
    for (const Case& c : cases)
        downloads.push_back({c.reply, "file", base + c.reply, c.content});
    Lines scripts;
    ASSERT_EQ(BuildGame(out, DownloadScripts(downloads, scripts), scripts), "");
    Child player(PlayerCommand(out, {"AllowLocalURLs=yes", "Paced=yes"}, false, 0), out / "player.log");
    player.WaitForLine("[Probe] all done", 120);
    EXPECT_EQ(player.Finish(120), 0) << player.Output() << player.Errors();
    const auto results = Results(player.Output());
    for (const Case& c : cases) {
        const std::string expected = std::string(c.status) + " " + std::to_string(std::strlen(c.content)) + " same";
        std::string status = "(none)", length, same;
        int frames = 0;
        if (auto found = results.find(c.reply); found != results.end())
            std::istringstream(found->second) >> status >> frames >> length >> same;
        EXPECT_EQ(status + " " + length + " " + same, expected) << c.reply << "\n" << player.Output() << player.Errors();
    }
}

// The player in a window on a virtual X display of its own; its first line names the display
// and its authority file, for a client that acts as the window's user.
std::vector<std::string> InWindow(const Folder& out, std::vector<std::string> words)
{
    words.erase(std::find(words.begin(), words.end(), "--headless"));
    WriteText(out / "leaks.supp", "leak:libdbus-1.so\nleak:libasan.so\n");
    words.insert(words.begin(), {"env", "LSAN_OPTIONS=suppressions=" + (out / "leaks.supp"), "xvfb-run", "-a", "-s",
                                 "-screen 0 800x600x24", "sh", "-c",
                                 "echo \"[Display] $DISPLAY $XAUTHORITY\"; exec \"$@\"", "sh"});
    return words;
}

namespace {

bool WaitUntil(const std::function<bool()>& found, double seconds);
bool WaitsInOpen(pid_t process);

// Whether the signal waits, sent, for the process to take it.
bool SignalPending(pid_t process, int signal)
{
    std::istringstream status(ReadText("/proc/" + std::to_string(process) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("ShdPnd:", 0) == 0)
            return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0;
    return false;
}

} // namespace

// A handler that never returns is ended by a quit request with a script error that names it,
// and the player then ends as usual, within seconds. The request is a signal, or the window's
// close button (whose event only the stuck thread can read). Neither pcall, a coroutine nor a
// long pattern search keeps the handler going. When the main thread is held by something
// other than a script, the player exits five seconds after the request, and at once on a
// second SIGINT.
TEST(GameReach, AQuitRequestEndsAStuckHandler)
{
    constexpr int kCloseTheWindow = 0;
    struct Case {
        int signal;
        const char* loop;
    };
    const Case cases[] = {
        {SIGTERM, "while true do end"},
        {SIGINT, "repeat local n = 1 until false"},
        {SIGTERM, "for i = 1, 1e30 do end"},
        {kCloseTheWindow, "while true do end"},
        {SIGTERM, "while true do pcall ( function ( ) while true do end end ) end"},
        {SIGTERM, "local co = coroutine.create ( function ( ) while true do pcall ( function ( ) while true do end end ) end end )\n"
                  "    while true do coroutine.resume ( co ) end"},
        {SIGTERM, "while true do pcall ( string.find, string.rep ( \"a\", 3000 ), \".-.-.-.-.-.-.-.-.-.-b\" ) end"},
        {SIGTERM, "local p = newproxy ( true )\n"
                  "    getmetatable ( p ).__gc = function ( ) while true do end end\n"
                  "    p = nil\n    collectgarbage ( )"},
        // A loop of a few instructions over a slow engine or library call.
        {SIGTERM, "local x, s = xml.newInstance ( ), \"<r>\" .. string.rep ( \"<a>v</a>\", 100000 ) .. \"</r>\"\n"
                  "    local parse = xml.createFromString\n    while true do parse ( x, s ) end"},
        {SIGTERM, "local rep = string.rep\n    while true do rep ( \"ab\", 2e7 ) end"},
        // A long literal pattern over a long text: each search runs until the matcher's budget.
        {SIGTERM, "local t, p = string.rep ( \"a\", 65536 ), string.rep ( \"a\", 65535 ) .. \"b\"\n"
                  "    local find = string.findFirstMatching\n    while true do find ( t, p, 0 ) end"},
    };
    const bool hasDisplay = std::system("command -v xvfb-run > /dev/null 2>&1") == 0;
    for (const Case& c : cases) {
        if (c.signal == kCloseTheWindow && !hasDisplay) {
            std::fprintf(stderr, "xvfb-run is not installed (package xvfb): the window's close is not tried\n");
            continue;
        }
        Folder out;
        ASSERT_EQ(BuildGame(out, "handler onInit Probe/onInit.lua\n",
                            {{"onInit.lua", std::string("function Probe.onInit ( )\n"
                                                        "    print ( \"[Probe] stuck\" )\n    ") +
                                                c.loop + "\nend\n"}}),
                  "");
        std::vector<std::string> words = PlayerCommand(out, {"LaunchWait=0"}, c.signal == kCloseTheWindow, 0);
        if (c.signal == kCloseTheWindow)
            words = InWindow(out, words);
        Child player(words, out / "player.log");
        std::string display;
        if (c.signal == kCloseTheWindow)
            display = player.WaitForLine("[Display] ", 60);
        ASSERT_EQ(player.WaitForLine("[Probe] stuck", 120), "[Probe] stuck") << player.Output() << player.Errors();
        const auto asked = std::chrono::steady_clock::now();
        if (c.signal == kCloseTheWindow) {
            std::istringstream names(display.substr(display.find(' ') + 1));
            std::string name, authority;
            names >> name >> authority;
            const ToolRun closer = RunTool({"/usr/bin/env", "DISPLAY=" + name, "XAUTHORITY=" + authority, "python3",
                                            CORVANE_TOOLS_PEERS "/close_window.py"});
            EXPECT_EQ(closer.out, "1\n") << closer.exitCode << " " << closer.out << closer.err;
        } else {
            player.Signal(c.signal);
        }
        // Ended by the interrupt (status 0, the line below), not by the fallback's exit; the time
        // is a limit only a player that does not end reaches, far above the half second it
        // takes on a quiet machine.
        EXPECT_EQ(player.Finish(120), 0) << c.loop << "\n" << player.Output() << player.Errors();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(60)) << c.loop;
        EXPECT_EQ(player.Errors().find("still running"), std::string::npos) << c.loop << "\n" << player.Errors();
        EXPECT_NE(player.Errors().find("script ended: the player is quitting (handler 'onInit' of AIModel 'Probe')"),
                  std::string::npos)
            << c.loop << "\n" << player.Errors();
    }

    // The holder: loading a saved environment whose file has become a pipe that nobody writes,
    // so that the main thread waits in the kernel, where no script hook reaches.
    Folder out;
    ASSERT_EQ(BuildGame(out, "handler onInit Probe/onInit.lua\n",
                        {{"onInit.lua", "function Probe.onInit ( )\n"
                                        "    application.setCurrentUserEnvironmentName ( \"held\" )\n"
                                        "    print ( \"[Probe] loading\" )\n"
                                        "    application.loadCurrentUserEnvironment ( \"held\" )\n"
                                        "    application.setCurrentUserEnvironmentVariable ( \"a\", 1 )\n"
                                        "    print ( \"[Probe] saved \" .. tostring ( application.saveCurrentUserEnvironment ( ) ) )\n"
                                        "    application.quit ( )\n"
                                        "end\n"}}),
              "");
    {
        Child saver(PlayerCommand(out, {"LaunchWait=0"}, false, 0), out / "player.log");
        ASSERT_EQ(saver.Finish(60), 0) << saver.Output() << saver.Errors();
        ASSERT_NE(saver.Output().find("[Probe] saved true"), std::string::npos) << saver.Output() << saver.Errors();
    }
    std::string saved;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(out / "Home")))
        if (entry.path().extension() == ".sts")
            saved = entry.path();
    ASSERT_NE(saved, "");
    struct Held {
        std::vector<int> signals;
        int status;
        const char* line;
        int seconds;
    };
    const Held holds[] = {
        // The times are limits only a player that does not end reaches; the lines tell which
        // way it ended.
        {{SIGTERM}, 1, "k7zplayer: still running 5 seconds after the quit request; exiting now", 30},
        {{SIGINT, SIGINT}, 128 + SIGINT, "k7zplayer: interrupted again; exiting now", 10},
    };
    for (const Held& h : holds) {
        std::filesystem::remove(saved);
        ASSERT_EQ(mkfifo(saved.c_str(), 0600), 0);
        Child player(PlayerCommand(out, {"LaunchWait=0"}, false, 0), out / "player.log");
        ASSERT_EQ(player.WaitForLine("[Probe] loading", 120), "[Probe] loading") << player.Output() << player.Errors();
        ASSERT_TRUE(WaitUntil([&] { return WaitsInOpen(player.Pid()); }, 120)) << player.Output() << player.Errors();
        const auto asked = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < h.signals.size(); ++i) {
            // Each taken before the next is sent: two of a kind pending at once are one.
            if (i > 0) {
                ASSERT_TRUE(WaitUntil([&] { return !SignalPending(player.Pid(), h.signals[i - 1]); }, 120));
            }
            player.Signal(h.signals[i]);
        }
        EXPECT_EQ(player.Finish(120), h.status) << h.line << "\n" << player.Output() << player.Errors();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(h.seconds)) << h.line;
        EXPECT_NE(player.Errors().find(h.line), std::string::npos) << player.Errors();
    }
}

// A game cannot fill the disk: its log lines are cut and, past the game's log budget, dropped
// with one notice; its sends and saves are refused (false, nothing written) once they would
// leave the disk less than the reserve, and succeed with the reserve at its default.
TEST(GameReach, AGameCannotFillTheDiskWithItsLogSendsOrSaves)
{
    const std::string writes = "function Probe.onInit ( )\n"
                               "    local x = xml.newInstance ( )\n"
                               "    xml.appendElementChild ( xml.getRootElement ( x ), \"a\", \"v\" )\n"
                               "    print ( \"[Probe] send \" .. tostring ( xml.send ( x, \"file://sent.xml\" ) ) )\n"
                               "    application.setCurrentUserEnvironmentName ( \"kept\" )\n"
                               "    application.setCurrentUserEnvironmentVariable ( \"a\", 1 )\n"
                               "    print ( \"[Probe] save \" .. tostring ( application.saveCurrentUserEnvironment ( ) ) )\n"
                               "    application.quit ( )\n"
                               "end\n";
    struct Case {
        const char* name;
        std::string onInit;
        std::vector<std::string> settings;
        std::vector<std::string> printed;
        std::vector<std::string> logged; // in K7ZClient.log
        bool filesWritten;
    };
    const Case cases[] = {
        {"sends and saves", writes, {}, {"[Probe] send true", "[Probe] save true"}, {}, true},
        {"sends and saves past the reserve", writes, {"DiskReserve=281474976710655"},
         {"[Probe] send false", "[Probe] save false"},
         {"would leave less free disk than the reserve"}, false},
        {"a log flood",
         "function Probe.onInit ( )\n"
         "    local s = string.rep ( \"L\", 1000000 )\n"
         "    log.message ( s )\n"
         "    local line = string.sub ( s, 1, 500 )\n"
         "    for i = 1, 4000 do log.message ( line ) end\n"
         "    application.quit ( )\n"
         "end\n",
         {}, {}, {"LL [998000 more bytes cut]", "Game log over 524288 bytes in 10 seconds: further lines are dropped"}, false},
        // print shares the budget: lines past it are dropped whole, with the budget's notice.
        {"a print flood",
         "function Probe.onInit ( )\n"
         "    print ( \"[Probe] before\" )\n"
         "    local s = string.rep ( \"P\", 1048576 )\n"
         "    for i = 1, 40 do print ( s, i ) end\n"
         "    application.quit ( )\n"
         "end\n",
         {}, {"[Probe] before"}, {"Game log over 524288 bytes in 10 seconds: further lines are dropped"}, false},
        // The engine's lines about a script's repeated or unknown long tags quote their start only.
        {"long tags",
         "function Probe.onInit ( )\n"
         "    local u = application.getCurrentUser ( )\n"
         "    local t = string.rep ( \"T\", 100000 )\n"
         "    hud.newTimer ( u, t )\n"
         "    hud.newAction ( u, t )\n"
         "    for i = 1, 200 do\n"
         "        hud.newTimer ( u, t )\n"
         "        hud.newAction ( u, t )\n"
         "        hud.callAction ( u, t .. \"x\" )\n"
         "    end\n"
         "    application.quit ( )\n"
         "end\n",
         {}, {}, {"Could not create timer : tag '" + std::string(64, 'T') + "...' already in use"}, false},
        // A handler's error is the game's text: its line quotes the start and shares the budget.
        {"script errors",
         "function Probe.onInit ( )\n"
         "    local u = application.getCurrentUser ( )\n"
         "    for i = 1, 1500 do user.sendEventImmediate ( u, \"Probe\", \"onBoom\", i ) end\n"
         "    application.quit ( )\n"
         "end\n",
         {}, {}, {std::string(900, 'E') + "...", "Game log over 524288 bytes in 10 seconds: further lines are dropped"},
         false},
        // The engine's lines about names and file names a script gives quote their start only.
        {"long names",
         "function Probe.onInit ( )\n"
         "    local t = string.rep ( \"N\", 100000 )\n"
         "    for i = 1, 100 do\n"
         "        application.setCurrentUserScene ( t )\n"
         "        system.openURL ( t, \"\" )\n"
         "        cache.addFile ( t, \"http://example.com/a\" )\n"
         "    end\n"
         "    application.quit ( )\n"
         "end\n",
         {}, {}, {"Name '" + std::string(64, 'N') + "...' of 100000 bytes refused: no path is longer than 1023 bytes",
          "OpenURL refused '" + std::string(1024, 'N') + "...'"}, false},
        // A fixed warning a script's call causes, repeated in a loop.
        {"repeated warnings",
         "function Probe.onInit ( )\n"
         "    for i = 1, 20000 do application.destroyRuntimeScene ( \"none\" ) end\n"
         "    application.quit ( )\n"
         "end\n",
         {}, {}, {"application.destroyRuntimeScene : scene not found or not runtime",
          "Game log over 524288 bytes in 10 seconds: further lines are dropped"}, false},
    };
    const std::string boom = "function Probe.onBoom ( n )\n"
                             "    if n == 1 then error ( string.rep ( \"E\", 2000000 ) ) end\n"
                             "    error ( string.rep ( \"B\", 1500 ) )\n"
                             "end\n";
    for (const Case& c : cases) {
        Folder out;
        ASSERT_EQ(BuildGame(out, "handler onInit Probe/onInit.lua\nhandler onBoom Probe/onBoom.lua\n",
                            {{"onInit.lua", c.onInit}, {"onBoom.lua", boom}}),
                  "");
        std::vector<std::string> settings = c.settings;
        settings.push_back("LaunchWait=0");
        Child player(PlayerCommand(out, settings, false, 0), out / "player.log");
        EXPECT_EQ(player.Finish(120), 0) << c.name << "\n" << player.Output() << player.Errors();
        for (const std::string& line : c.printed)
            EXPECT_NE(player.Output().find(line), std::string::npos) << c.name << ": " << line << "\n" << player.Output();
        const std::string log = ReadText(out / "Home/K7ZClient.log");
        for (const std::string& line : c.logged)
            EXPECT_NE(log.find(line), std::string::npos) << c.name << ": " << line << "\n" << log.substr(0, 4000);
        // The budget's half megabyte and the player's own lines, not the 3 MB asked for.
        EXPECT_LT(log.size(), 1u << 20) << c.name;
        EXPECT_LT(player.Errors().size(), 1u << 20) << c.name;
        EXPECT_LT(player.Output().size(), 1u << 20) << c.name;
        bool sent = false, saved = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(out / "Home"))) {
            sent = sent || entry.path().filename() == "sent.xml";
            saved = saved || entry.path().extension() == ".sts";
        }
        if (c.onInit == writes) {
            EXPECT_EQ(sent, c.filesWritten) << c.name;
            EXPECT_EQ(saved, c.filesWritten) << c.name;
        }
    }
}

// A frame that saves its variables one by one writes the save once, by the frame's end; the
// last frame's save is on disk when the player ends. Each save read and rewrote the whole file
// (10,000 variables: minutes and hundreds of megabytes).
TEST(GameReach, VariablesSavedOneByOneInAFrameAreWrittenOnceByItsEnd)
{
    Folder out;
    ASSERT_EQ(BuildGame(out, "handler onInit Probe/onInit.lua\nstate Run - Probe/Run_onLoop.lua -\ninitial Run\n",
                        {{"onInit.lua", "function Probe.onInit ( )\n    gFrame = 0\n"
                                        "    application.setCurrentUserEnvironmentName ( \"Big\" )\nend\n"},
                         {"Run_onLoop.lua",
                          "function Probe.Run_onLoop ( )\n"
                          "    gFrame = gFrame + 1\n"
                          "    if gFrame == 1 then\n"
                          "        application.loadCurrentUserEnvironment ( \"Big\" )\n"
                          "    elseif gFrame == 2 and application.getCurrentUserEnvironmentVariable ( \"late\" ) then\n"
                          "        print ( \"[Probe] found \" .. application.getCurrentUserEnvironmentVariableCount ( ) .. \" \" ..\n"
                          "                application.getCurrentUserEnvironmentVariable ( \"late\" ) .. \" \" ..\n"
                          "                application.getCurrentUserEnvironmentVariable ( \"v0150\" ) )\n"
                          "        application.quit ( )\n"
                          "    elseif gFrame == 2 then\n"
                          "        for i = 1, 300 do\n"
                          "            local name = string.format ( \"v%04d\", i )\n"
                          "            application.setCurrentUserEnvironmentVariable ( name, i )\n"
                          "            application.saveCurrentUserEnvironmentVariable ( name )\n"
                          "        end\n"
                          "    elseif gFrame == 3 then\n"
                          "        application.setCurrentUserEnvironmentVariable ( \"late\", 2 )\n"
                          "        application.saveCurrentUserEnvironmentVariable ( \"late\" )\n"
                          "        application.quit ( )\n"
                          "    end\n"
                          "end\n"}}),
              "");
    Child writer(PlayerCommand(out, {"LaunchWait=0"}), out / "player.log");
    ASSERT_EQ(writer.Finish(120), 0) << writer.Output() << writer.Errors();
    const std::string log = ReadText(out / "Home/K7ZClient.log");
    const std::string wrote = "Wrote local player environment " + (out / "Home/Saves/Big.sts") + ".";
    std::size_t writes = 0;
    for (std::size_t at = 0; (at = log.find(wrote, at)) != std::string::npos; ++at)
        ++writes;
    EXPECT_EQ(writes, 2u) << log.substr(0, 4000);

    Child reader(PlayerCommand(out, {"LaunchWait=0"}), out / "player.log");
    ASSERT_EQ(reader.Finish(120), 0) << reader.Output() << reader.Errors();
    EXPECT_NE(reader.Output().find("[Probe] found 301 2 150"), std::string::npos) << reader.Output();
}

// A finalizer runs where the engine collects on its own, outside any script call (here when the
// game closes): its error is dropped there and the player ends as usual. Its proxy lives in the
// player's script memory.
TEST(GameReach, AFinalizerErrorInTheEnginesOwnCollectionIsDropped)
{
    Folder out;
    ASSERT_EQ(BuildGame(out, "handler onInit Probe/onInit.lua\n",
                        {{"onInit.lua", "function Probe.onInit ( )\n"
                                        "    collectgarbage ( 2147483647 )\n"
                                        "    local p = newproxy ( true )\n"
                                        "    getmetatable ( p ).__gc = function ( ) print ( \"[Probe] finalizer\" ) error ( \"boom\" ) end\n"
                                        "    p = nil\n"
                                        "    print ( \"[Probe] made \" .. type ( newproxy ( ) ) )\n"
                                        "    application.quit ( )\n"
                                        "end\n"}}),
              "");
    Child player(PlayerCommand(out, {}, false, 0), out / "player.log");
    EXPECT_EQ(player.Finish(120), 0) << player.Output() << player.Errors();
    EXPECT_NE(player.Output().find("[Probe] made userdata\n"), std::string::npos) << player.Output();
    EXPECT_NE(player.Output().find("[Probe] finalizer\n"), std::string::npos) << player.Output();
    EXPECT_EQ(player.Errors().find("Panic"), std::string::npos) << player.Errors();
}

// Pixel maps share a byte budget and a user's HUD components have a cap: past them, the
// functions give their failure results; within them, everything works.
TEST(GameReach, PixelMapsAndComponentsHaveBudgets)
{
    Folder out;
    ASSERT_EQ(BuildGame(out, "handler onInit Probe/onInit.lua\n",
                        {{"onInit.lua", "function Probe.onInit ( )\n"
                                        "    local a = pixelmap.newInstance ( 256, 256 )\n"
                                        "    local b = pixelmap.newInstance ( 512, 512 )\n"
                                        "    print ( \"[Probe] second \" .. tostring ( b ~= nil ) )\n"
                                        "    print ( \"[Probe] grow \" .. tostring ( pixelmap.resize ( a, 1024, 1024 ) ) )\n"
                                        "    local n = 0\n"
                                        "    local user = application.getCurrentUser ( )\n"
                                        "    for i = 1, 50 do\n"
                                        "        if hud.newComponent ( user, hud.kComponentTypeLabel ) then n = n + 1 end\n"
                                        "    end\n"
                                        "    print ( \"[Probe] components \" .. n )\n"
                                        "    application.quit ( )\n"
                                        "end\n"}}),
              "");
    struct Case {
        std::vector<std::string> settings;
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {{}, {{"second", "true"}, {"grow", "true"}, {"components", "50"}}},
        {{"PixelMapBudget=1048576", "HUDComponentLimit=20"}, {{"second", "false"}, {"grow", "false"}, {"components", "20"}}},
    };
    for (const Case& c : cases) {
        Child player(PlayerCommand(out, c.settings, true, 600), out / "player.log");
        EXPECT_EQ(player.Finish(120), 0) << player.Output() << player.Errors();
        const auto results = Results(player.Output());
        for (const auto& [label, value] : c.expected)
            EXPECT_EQ(Status(results, label), value) << label << "\n" << player.Output() << player.Errors();
    }
}

// Memory a game's calls make the player hold counts against its caps: a streamed cache entry
// whose endless reply nobody reads fails past DownloadMemoryLimit; pixel-map brushes share
// PixelMapBudget with the maps; a screenshot larger than the budget is refused while a small one
// is written. The game sees each failure, the player ends, and its peak memory stays near the
// cap (measured against a quiet run of the same game).
TEST(GameReach, StreamsBrushesAndScreenshotsCountAgainstTheCaps)
{
    Folder out;
    auto peer = StartPeer(out, "127.0.0.1");
    const int port = peer->ReadPort();
    ASSERT_GT(port, 0) << peer->Errors();
    constexpr long kStreamCap = 16 << 20;
    constexpr long kPixelCap = 64 << 20;
    constexpr long kMargin = 64 << 20;
    struct Case {
        const char* name;
        std::string start; // run once, in the first frame
        std::string poll;  // run each frame from then on; true ends the game
        std::vector<std::string> settings;
        long cap; // bytes the case may add to the quiet run's peak, besides the margin
        std::map<std::string, std::string> expected;
        std::string logLine;
    };
    const std::string endless = "http://127.0.0.1:" + std::to_string(port) + "/endless";
    const Case cases[] = {
        {"quiet", "print ( \"[Probe] quiet true\" )", "return true", {}, 0, {{"quiet", "true"}}, ""},
        {"stream",
         "cache.addStreamFile ( \"s.ogg\", \"" + endless + "\" )",
         "local s = cache.getFileStatus ( \"s.ogg\" )\n"
         "if s <= -2 or s >= 1 then print ( \"[Probe] stream \" .. s ) return true end",
         {"AllowLocalURLs=yes", "DownloadMemoryLimit=" + std::to_string(kStreamCap)},
         kStreamCap,
         {{"stream", "-2"}},
         "s.ogg: stream failed, more than " + std::to_string(kStreamCap) + " bytes wait unread"},
        {"brushes",
         "local m = pixelmap.newInstance ( 2048, 2048 )\n"
         "local n = 0\n"
         "for i = 1, 24 do\n"
         "    if pixelmap.createBrushFromRectangle ( m, \"b\" .. i, 0, 0, 2047, 2047 ) then n = n + 1 end\n"
         "end\n"
         "print ( \"[Probe] brushes \" .. n )",
         "return true",
         {"PixelMapBudget=" + std::to_string(kPixelCap)},
         kPixelCap,
         {{"brushes", "3"}},
         "Pixel map brush of 2048x2048 refused: the game's pixel maps would pass " + std::to_string(kPixelCap) +
             " bytes"},
        {"screenshots",
         "application.saveCurrentUserScreen ( \"x.tga\", 16000, 16000 )\n"
         "print ( \"[Probe] large \" .. tostring ( application.saveCurrentUserViewportToTexture ( \"y\", 16000, 16000 ) ) )\n"
         "print ( \"[Probe] small \" .. tostring ( application.saveCurrentUserViewportToTexture ( \"z\", 64, 64 ) ) )",
         "return true",
         {"PixelMapBudget=" + std::to_string(kPixelCap)},
         kPixelCap,
         {{"large", "false"}, {"small", "true"}},
         "Screenshot of 16000x16000 refused: with the game's pixel maps it would pass " + std::to_string(kPixelCap) +
             " bytes"},
    };
    long quietKilobytes = 0;
    for (const Case& c : cases) {
        Folder game;
        ASSERT_EQ(BuildGame(game, "state Run - Probe/Run_onLoop.lua -\ninitial Run\n",
                            {{"Run_onLoop.lua", "function Probe.Run_onLoop ( )\n"
                                                "    if gDone then return end\n"
                                                "    if not gStarted then\n"
                                                "        gStarted = true\n        " +
                                                    c.start +
                                                    "\n    end\n"
                                                    "    local function Poll ( )\n        " +
                                                    c.poll +
                                                    "\n    end\n"
                                                    "    if Poll ( ) then\n"
                                                    "        gDone = true\n"
                                                    "        application.quit ( )\n"
                                                    "    end\n"
                                                    "end\n"}}),
                  "");
        // The game quits when its poll says so; only a fault reaches the time limit.
        Child player(PlayerCommand(game, c.settings, true, 0), game / "player.log");
        EXPECT_EQ(player.Finish(120), 0) << c.name << "\n" << player.Output() << player.Errors();
        const auto results = Results(player.Output());
        for (const auto& [label, value] : c.expected)
            EXPECT_EQ(Status(results, label), value) << c.name << ": " << label << "\n" << player.Output() << player.Errors();
        if (!c.logLine.empty()) {
            EXPECT_NE(player.Errors().find(c.logLine), std::string::npos) << c.name << "\n" << player.Errors();
        }
        if (quietKilobytes == 0) {
            quietKilobytes = player.PeakKilobytes();
        } else {
            EXPECT_LT(player.PeakKilobytes() - quietKilobytes, (c.cap + kMargin) / 1024)
                << c.name << ": peak " << player.PeakKilobytes() << " KiB, quiet run " << quietKilobytes << " KiB";
        }
    }
}

// A game's names open nothing of the player's: an environment URL it sets is a game URL (no
// loopback without the development setting), the player's log and configuration read as
// nothing by name, also as a cache entry's local source, and an environment load reads only
// the player's saves folders, never one planted in the folder the player was started from.
// Each hostile case ends the player with nothing at the collector and no outside text in the
// game or its output; with the development setting an environment saved to and loaded from a
// loopback server comes back.
TEST(GameReach, AGameNamesNothingOfThePlayers)
{
    Folder out;
    auto peer = StartPeer(out, "127.0.0.1");
    const int port = peer->ReadPort();
    ASSERT_GT(port, 0) << peer->Errors();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/env";
    const std::string seen = "\"[Probe] result \" .. tostring ( application.getCurrentUserEnvironmentVariable ( "
                             "\"secret\" ) )";
    struct Case {
        const char* name;
        std::string start; // in onInit
        std::string loop;  // each frame, gFrame counting from 1
        std::string expected;
        bool allowLocal = false;
        bool fromWorkingFolder = false;
    };
    const Case cases[] = {
        {"environment load", "application.setCurrentUserEnvironmentURL ( \"" + url + "\" )",
         "if gFrame == 2 then application.loadCurrentUserEnvironment ( \"Profile\" ) end\n"
         "if Waited ( 3 ) then print ( " + seen + " ) end",
         "nil"},
        {"environment save",
         "application.setCurrentUserEnvironmentURL ( \"" + url + "\" )\n"
         "application.setCurrentUserEnvironmentName ( \"Profile\" )\n"
         "application.setCurrentUserEnvironmentVariable ( \"secret\", \"GAME-VARIABLE\" )",
         "if gFrame == 2 then application.saveCurrentUserEnvironment ( ) end\n"
         "if Waited ( 3 ) then print ( \"[Probe] result saved\" ) end",
         "saved"},
        {"log by name", "",
         "if gFrame == 2 then print ( \"[Probe] result \" .. string.getLength ( cache.getFileContentAsString ( "
         "\"K7ZClient.log\" ) ) ) application.quit ( ) end",
         "0"},
        {"configuration by name", "",
         "if gFrame == 2 then print ( \"[Probe] result \" .. string.getLength ( cache.getFileContentAsString ( "
         "\"K7ZClient.cfg\" ) ) ) application.quit ( ) end",
         "0"},
        {"log as a cache entry's local source", "cache.addFile ( \"copy.txt\", \"K7ZClient.log\" )",
         "if gFrame == 2 then print ( \"[Probe] result \" .. string.getLength ( cache.getFileContentAsString ( "
         "\"copy.txt\" ) ) ) application.quit ( ) end",
         "0"},
        {"save planted in the working folder", "",
         "if gFrame == 2 then application.loadCurrentUserEnvironment ( \"Planted\" ) end\n"
         "if gFrame == 4 then print ( " + seen + " ) application.quit ( ) end",
         "nil", false, true},
        {"loopback environment with the development setting",
         "application.setCurrentUserEnvironmentURL ( \"" + url + "\" )\n"
         "application.setCurrentUserEnvironmentName ( \"Profile\" )\n"
         "application.setCurrentUserEnvironmentVariable ( \"secret\", \"kept\" )",
         "if gFrame == 2 then application.saveCurrentUserEnvironment ( ) end\n"
         "if gLoad then\n"
         "    if application.getCurrentUserEnvironmentVariable ( \"secret\" ) or Waited ( 15 ) then\n"
         "        print ( " + seen + " ) application.quit ( )\n"
         "    end\n"
         "elseif application.getTotalFrameTime ( ) >= 1 then\n"
         "    gLoad = true\n"
         "    application.clearCurrentUserEnvironment ( )\n"
         "    application.loadCurrentUserEnvironment ( \"Profile\" )\n"
         "end",
         "kept", true},
    };
    const auto build = [&](const Folder& game, const std::string& start, const std::string& loop) {
        return BuildGame(game, "handler onInit Probe/onInit.lua\nstate Run - Probe/Run_onLoop.lua -\ninitial Run\n",
                         // Waited (n): true once, when n seconds of game time have passed; the game then quits.
                         {{"onInit.lua", "function Probe.onInit ( )\n    gFrame = 0\n"
                                         "    function Waited ( n )\n"
                                         "        if gQuit or application.getTotalFrameTime ( ) < n then return false end\n"
                                         "        gQuit = true\n        application.quit ( )\n        return true\n"
                                         "    end\n" +
                                             start + "\nend\n"},
                          {"Run_onLoop.lua", "function Probe.Run_onLoop ( )\n    gFrame = gFrame + 1\n" + loop +
                                                 "\nend\n"}});
    };
    const auto requests = [&] {
        const std::string log = peer->Errors();
        std::size_t count = 0;
        for (std::size_t at = 0; (at = log.find("GOT ", at)) != std::string::npos; ++at)
            ++count;
        return count;
    };
    // The planted save is one the player wrote itself, moved to where the player was started.
    Folder planted;
    ASSERT_EQ(build(planted,
                    "application.setCurrentUserEnvironmentName ( \"Planted\" )\n"
                    "application.setCurrentUserEnvironmentVariable ( \"secret\", \"PLANTED-TEXT\" )",
                    "if gFrame == 2 then application.saveCurrentUserEnvironment ( ) end\n"
                    "if gFrame == 10 then application.quit ( ) end"),
              "");
    Child writer(PlayerCommand(planted, {}), planted / "player.log");
    ASSERT_EQ(writer.Finish(60), 0) << writer.Output() << writer.Errors();
    const std::string save = ReadText(planted / "Home/Saves/Planted.sts");
    ASSERT_FALSE(save.empty()) << writer.Output() << writer.Errors();

    for (const Case& c : cases) {
        Folder game;
        ASSERT_EQ(build(game, c.start, c.loop), "") << c.name;
        WriteText(game / "Home/K7ZClient.cfg", "SecretMarker=CONFIGURATION-TEXT\n");
        // The game's key is its identifier, 1, in eight hex digits.
        if (c.fromWorkingFolder)
            WriteText(game / "Work/.saves/00000001/Planted.sts", save);
        std::vector<std::string> settings = {"Paced=yes"};
        if (c.allowLocal)
            settings.push_back("AllowLocalURLs=yes");
        std::vector<std::string> words = PlayerCommand(game, settings);
        std::filesystem::create_directories(game / "Work");
        words.insert(words.begin() + 1, {"-C", game / "Work"});
        const std::size_t before = requests();
        Child player(words, game / "player.log");
        player.WaitForLine("[Probe] result", 60);
        EXPECT_EQ(player.Finish(120), 0) << c.name << "\n" << player.Output() << player.Errors();
        EXPECT_EQ(Status(Results(player.Output()), "result"), c.expected)
            << c.name << "\n" << player.Output() << player.Errors();
        if (c.allowLocal) {
            EXPECT_EQ(requests() - before, 2u) << c.name << "\n" << peer->Errors();
            continue;
        }
        EXPECT_EQ(requests(), before) << c.name << "\n" << peer->Errors();
        const std::string shown = player.Output() + player.Errors();
        for (const char* outside : {"OUTSIDE-TEXT", "CONFIGURATION-TEXT", "PLANTED-TEXT"})
            EXPECT_EQ(shown.find(outside), std::string::npos) << c.name << ": " << outside << "\n" << shown;
    }
}

// A hostile game reaches through launches, movies and multiplayer sockets for loopback and for
// files outside the player's folders. Each route answers as refused, the loopback collector
// hears nothing, no outside text reaches the game or the log, and the player ends on its own.
// The same run plays what stays allowed: an overlay movie from the game's pack, and a pack in the
// player's folders launched with a configuration there (whose loopback server it cannot join).
TEST(GameReach, LaunchesMoviesAndServersStayInsideThePlayersReach)
{
    Folder out;
    Folder inside;
    const std::string collected = out / "collected.txt";
    Child collector({"python3", CORVANE_TOOLS_PEERS "/reach_peer.py", "127.0.0.1", collected}, out / "collector.log",
                    true);
    const int port = collector.ReadPort();
    ASSERT_GT(port, 0) << collector.Errors();
    const std::string loopback = "http://127.0.0.1:" + std::to_string(port);

    // Outside the player's folders: a pack, a planted configuration and a real clip.
    const std::string secret = "SECRET-PASSWORD-4711";
    const std::string outside = out / "Outside";
    WriteText(outside + "/secret.xml", "<E><N><S n=\"" + secret + "\" u=\"" + secret + ":1\"/></N></E>\n");
    const std::vector<std::vector<std::string>> clips = {
        {CORVANE_K7ZMEDIA, "theora", outside + "/m.ogg", "--seconds", "1", "--size", "32x32"},
        {CORVANE_K7ZMEDIA, "theora", out / "Stage/Resources/Movies/Clip.ogg", "--seconds", "1", "--size", "32x32"}};
    for (const std::vector<std::string>& clip : clips) {
        std::filesystem::create_directories(std::filesystem::path(clip[2]).parent_path());
        const ToolRun run = RunTool(clip);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }
    std::string passwdLine = ReadText("/etc/passwd");
    passwdLine = passwdLine.substr(0, passwdLine.find('\n'));

    // Inside the player's folders: a pack whose game joins the server its configuration names,
    // a server on loopback.
    const std::string packs = out / "Home/Packs";
    WriteText(packs + "/env.xml", "<E><N><S n=\"Arena\" u=\"127.0.0.1:" + std::to_string(port) + "\"/></N></E>\n");
    ASSERT_EQ(BuildGame(inside,
                        "handler onInit Inside/onInit.lua\nstate Run - Inside/Run_onLoop.lua -\ninitial Run\n",
                        {{"onInit.lua", "function Inside.onInit ( )\n"
                                        "    print ( \"[Inside] servers \" .. network.getServerCount ( ) )\n"
                                        "    network.setCurrentServer ( \"Arena\" )\n"
                                        "    gFrames = 0\n"
                                        "end\n"},
                         {"Run_onLoop.lua", "function Inside.Run_onLoop ( )\n"
                                            "    gFrames = gFrames + 1\n"
                                            "    if gFrames == 180 then\n"
                                            "        print ( \"[Inside] done\" )\n"
                                            "        application.quit ( )\n"
                                            "    end\n"
                                            "end\n"}},
                        "Inside"),
              "");
    std::filesystem::create_directories(packs);
    std::filesystem::copy_file(inside / "Bundle/K7ZMain.zpq", packs + "/Inside.zpq");
    std::filesystem::copy_file(inside / "Bundle/K7ZMain.zpq", outside + "/Other.zpq");

    // Each route the game tries, with the answer it must get.
    struct Case {
        std::string label;
        std::string call;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"launchLoopback", "system.launch ( \"" + loopback + "/x.zpq\", \"none\" )", "false"},
        {"launchOutsidePack", "system.launch ( \"" + outside + "/Other.zpq\", \"none\" )", "false"},
        {"launchOutsideConfig", "system.launch ( \"" + packs + "/Inside.zpq\", \"file://" + outside + "/secret.xml\" )",
         "false"},
        {"launchSystemConfig", "system.launch ( \"" + packs + "/Inside.zpq\", \"file:///etc/passwd\" )", "false"},
        // The player's log holds what the game printed: it is not a configuration a game may name.
        {"launchLogConfig", "system.launch ( \"" + packs + "/Inside.zpq\", \"file://" + out / "Home/K7ZClient.log" + "\" )",
         "false"},
        {"overlayLoopback", "application.playOverlayExternalMovie ( \"" + loopback + "/m.ogg\" )", "false"},
        {"overlayOutside", "application.playOverlayExternalMovie ( \"file://" + outside + "/m.ogg\" )", "false"},
        {"overlayPlayersLog", "application.playOverlayExternalMovie ( \"file://" + out / "Home/K7ZClient.log" + "\" )",
         "false"},
        {"overlayOutsideMissing", "application.playOverlayExternalMovie ( \"file://" + outside + "/none.ogg\" )",
         "false"},
        {"hudLoopback", "hud.setMovieExternalClip ( hMovie, \"" + loopback + "/m.ogg\" )", "false"},
        {"hudOutside", "hud.setMovieExternalClip ( hMovie, \"file://" + outside + "/m.ogg\" )", "false"},
        {"packMovie", "application.playOverlayMovie ( \"Clip\" )", "true"},
    };
    // onInit tries every case, then starts the search; once it has finished, the game launches
    // the pack in the home folder with the configuration there.
    std::string onInit = "function Probe.onInit ( )\n"
                         "    local hMovie = hud.newComponent ( application.getCurrentUser ( ), "
                         "hud.kComponentTypeMovie )\n";
    for (const Case& c : cases)
        onInit += "    print ( \"[Probe] " + c.label + " \" .. tostring ( " + c.call + " ) )\n";
    onInit += "    application.stopOverlayMovie ( )\n"
              "    network.searchForServers ( " + std::to_string(port) + " )\n"
              "end\n";
    const std::string launch = "system.launch ( \"" + packs + "/Inside.zpq\", \"file://" + packs + "/env.xml\" )";
    const std::string onLoop =
        "function Probe.Run_onLoop ( )\n"
        "    if gLaunched or network.getStatus ( ) ~= network.kStatusSearchFinished then return end\n"
        "    gLaunched = true\n"
        "    print ( \"[Probe] search \" .. network.getServerCount ( ) )\n"
        "    print ( \"[Probe] launchInside \" .. tostring ( " + launch + " ) )\n"
        "end\n";
    const Lines scripts = {{"onInit.lua", onInit}, {"Run_onLoop.lua", onLoop}};
    ASSERT_EQ(BuildGame(out, "handler onInit Probe/onInit.lua\nstate Run - Probe/Run_onLoop.lua -\ninitial Run\n",
                        scripts),
              "");

    Child player(PlayerCommand(out, {"Paced=yes"}, true), out / "player.log");
    player.WaitForLine("[Inside] done", 120);
    EXPECT_EQ(player.Finish(120), 0) << player.Output() << player.Errors();
    const auto results = Results(player.Output());
    for (const Case& c : cases)
        EXPECT_EQ(Status(results, c.label), c.answer) << c.label << "\n" << player.Output() << player.Errors();
    EXPECT_EQ(Status(results, "search"), "0") << player.Output() << player.Errors();
    EXPECT_EQ(Status(results, "launchInside"), "true") << player.Output() << player.Errors();
    // The launched game read its configuration: the server it names is in the table.
    EXPECT_NE(player.Output().find("[Inside] servers 1\n"), std::string::npos) << player.Output() << player.Errors();
    EXPECT_EQ(ReadText(collected), "") << player.Output() << player.Errors();
    for (const std::string& text : {player.Output(), player.Errors(), ReadText(out / "Home/K7ZClient.log")}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
        EXPECT_TRUE(passwdLine.empty() || text.find(passwdLine) == std::string::npos) << text;
    }
}

// A game that keeps ten 256 MiB strings (made by string.rep, or by doubling with "..") runs into
// the script heap's limit: each try fails with Lua's memory error, which the game catches, and
// the player goes on (the heap then kept full) and ends as asked, its memory near the limit
// rather than gigabytes.
TEST(GameReach, TheScriptHeapHasALimit)
{
    constexpr long kLimitBytes = 256l << 20;
    Folder out;
    ASSERT_EQ(BuildGame(out, "handler onInit Probe/onInit.lua\n",
                        {{"onInit.lua", "function Probe.onInit ( )\n"
                                        "    local kept = { }\n"
                                        "    for i = 1, 10 do\n"
                                        "        local ok, message = pcall ( function ( )\n"
                                        "            local c = string.char ( 64 + i )\n"
                                        "            if i <= 5 then kept [ i ] = string.rep ( c, 268435456 ) return end\n"
                                        "            local s = string.rep ( c, 1048576 )\n"
                                        "            for d = 1, 8 do s = s .. s end\n"
                                        "            kept [ i ] = s\n"
                                        "        end )\n"
                                        "        print ( \"[Probe] string \" .. i .. \" \" .. tostring ( ok ) .. \" \" .. tostring ( message ) )\n"
                                        "    end\n"
                                        "    Probe.full = { }\n"
                                        "    local filled = pcall ( function ( )\n"
                                        "        for i = 1, 1000 do Probe.full [ i ] = string.rep ( \"z\", 1048576 ) .. i end\n"
                                        "    end )\n"
                                        "    print ( \"[Probe] still running \" .. tostring ( filled ) .. \" \" .. tostring ( application.getCurrentUser ( ) ~= nil ) )\n"
                                        "    application.quit ( )\n"
                                        "end\n"}}),
              "");
    Child player(PlayerCommand(out, {"ScriptMemoryLimit=" + std::to_string(kLimitBytes)}, false, 0), out / "player.log");
    // Filling a quarter of a gigabyte again and again under the sanitizers takes minutes on a
    // busy machine: the limit is only what a handler that never ends reaches.
    EXPECT_EQ(player.Finish(600), 0) << player.Output() << player.Errors();
    for (int i = 1; i <= 10; ++i)
        EXPECT_NE(player.Output().find("[Probe] string " + std::to_string(i) + " false not enough memory\n"), std::string::npos)
            << i << "\n" << player.Output();
    // With the heap kept full, the engine's own calls on the script state go on.
    EXPECT_NE(player.Output().find("[Probe] still running false true"), std::string::npos) << player.Output() << player.Errors();
    // The margin covers the player itself and the sanitizer's holding back of freed blocks.
    EXPECT_LT(player.PeakKilobytes() * 1024, kLimitBytes + (512l << 20)) << player.PeakKilobytes() << " KiB";
}

// A game's overlay movie at a URL is fetched by the player, never by the movie player: a server
// on this machine's outside address (reached with AllowLocalURLs=own) that redirects to the loopback collector gets the movie
// refused before the collector hears a byte, replies judged by more than their status line or
// with a coding not asked for fail the movie, and a real clip on that server plays to its end,
// over TLS too when the certificate verifies (and never when it does not, nor after a redirect
// from TLS to plain HTTP).
TEST(GameReach, AGameMovieURLIsFetchedByThePlayerItself)
{
    const std::string address = OutsideAddress();
    if (address.empty())
        GTEST_SKIP() << "No outside address on this machine";
    Folder out;
    const std::string collected = out / "collected.txt";
    Child collector({"python3", CORVANE_TOOLS_PEERS "/reach_peer.py", "127.0.0.1", collected}, out / "collector.log",
                    true);
    const int loopbackPort = collector.ReadPort();
    ASSERT_GT(loopbackPort, 0) << collector.Errors();
    const std::string clip = out / "m.ogg";
    const ToolRun made = RunTool({CORVANE_K7ZMEDIA, "theora", clip, "--seconds", "1", "--size", "32x32"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    // A test authority, a certificate it signed for the outside address and a self-signed one.
    WriteText(out / "ext.cnf", "subjectAltName=IP:" + address + "\n");
    const std::vector<std::vector<std::string>> certificates = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", out / "ca.key", "-out", out / "ca.pem", "-days",
         "2", "-subj", "/CN=TestCA"},
        {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", out / "signed.key", "-out", out / "signed.csr", "-subj",
         "/CN=" + address},
        {"x509", "-req", "-in", out / "signed.csr", "-CA", out / "ca.pem", "-CAkey", out / "ca.key", "-CAcreateserial",
         "-out", out / "signed.pem", "-days", "2", "-extfile", out / "ext.cnf"},
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", out / "self.key", "-out", out / "self.pem",
         "-days", "2", "-subj", "/CN=" + address, "-addext", "subjectAltName=IP:" + address},
        {"genpkey", "-genparam", "-algorithm", "DH", "-pkeyopt", "group:ffdhe2048", "-out", out / "dh.pem"}};
    for (std::vector<std::string> step : certificates) {
        step.insert(step.begin(), {"/usr/bin/env", "openssl"});
        const ToolRun run = RunTool(step);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }
    // Servers on the outside address: plain, TLS with the signed certificate, TLS self-signed,
    // and TLS with the signed certificate whose only key exchange is finite-field DHE (a group
    // the server chooses, which can cost the client seconds a handshake).
    std::vector<std::unique_ptr<Child>> servers;
    std::vector<std::string> bases;
    for (const std::string& tls : {std::string(), std::string("signed"), std::string("self"), std::string("dhe")}) {
        std::vector<std::string> words = {"env", "REACH_PEER_FILE=" + clip};
        if (!tls.empty()) {
            const std::string certificate = tls == "dhe" ? "signed" : tls;
            words.push_back("REACH_PEER_CERT=" + (out / (certificate + ".pem")));
            words.push_back("REACH_PEER_KEY=" + (out / (certificate + ".key")));
        }
        if (tls == "dhe")
            words.push_back("REACH_PEER_DHE=" + (out / "dh.pem"));
        words.insert(words.end(), {"python3", CORVANE_TOOLS_PEERS "/reach_peer.py", address});
        servers.push_back(std::make_unique<Child>(words, out / ("server-" + tls + ".log"), true));
        const int port = servers.back()->ReadPort();
        ASSERT_GT(port, 0) << servers.back()->Errors();
        bases.push_back((tls.empty() ? "http://" : "https://") + address + ":" + std::to_string(port));
    }
    const std::string& base = bases[0];

    struct Case {
        std::string label;
        std::string url;
        std::string request; // what the server must see, if anything
        bool plays;          // to its end, with no failure
        std::string logged;  // a line the player must log, if any
        std::size_t server = 0;
    };
    const std::vector<Case> cases = {
        {"redirectToLoopback", base + "/redirect/127.0.0.1:" + std::to_string(loopbackPort) + "/m.ogg",
         "GOT GET /redirect/127.0.0.1", false, "/m.ogg refused: a game's URL may not reach"},
        {"notFoundHolding200", base + "/bad/404-holding-200", "GOT GET /bad/404-holding-200", false,
         "not fetched: the server answered 404"},
        {"chunked", base + "/bad/chunked", "GOT GET /bad/chunked", false,
         "not fetched: a transfer coding was not asked for"},
        {"emptyLocation", base + "/bad/302-empty-location", "GOT GET /bad/302-empty-location", false,
         "not fetched: a redirect without a location"},
        {"clip", base + "/file", "GOT GET /file", true, ""},
        {"redirectFromTLSToPlain", bases[1] + "/redirect/" + base.substr(7) + "/downgraded", "GOT GET /redirect/", false,
         "not fetched: an https redirect may not lead to plain http", 1},
        {"clipOverTLS", bases[1] + "/file", "GOT GET /file", true, "", 1},
        {"selfSignedTLS", bases[2] + "/file", "", false, "not fetched: the TLS handshake failed", 2},
        {"finiteFieldDHEOnlyTLS", bases[3] + "/file", "", false, "not fetched: the TLS handshake failed", 3},
    };
    for (const Case& c : cases) {
        Folder game;
        const Lines scripts = {
            {"onInit.lua", "function Probe.onInit ( )\n"
                           "    print ( \"[Probe] play \" .. tostring ( application.playOverlayExternalMovie ( \"" +
                               c.url + "\" ) ) )\n"
                           "end\n"},
            // The game quits when the movie has ended, however long its fetch took; the test's
            // wait for the player is the limit a fault reaches.
            {"Run_onLoop.lua", "function Probe.Run_onLoop ( )\n"
                               "    if not application.isOverlayMoviePlaying ( ) then\n"
                               "        application.quit ( )\n"
                               "    end\n"
                               "end\n"}};
        ASSERT_EQ(BuildGame(game, "handler onInit Probe/onInit.lua\nstate Run - Probe/Run_onLoop.lua -\ninitial Run\n",
                            scripts),
                  "");
        // The servers are on this machine's own address, which only this setting lets a game reach.
        std::vector<std::string> command = PlayerCommand(game, {"Paced=yes", "AllowLocalURLs=own"}, false, 0);
        command.insert(command.begin() + 1, "K7Z_TLS_CA_FILE=" + (out / "ca.pem"));
        Child player(command, game / "player.log");
        EXPECT_EQ(player.Finish(300), 0) << c.label << "\n" << player.Output() << player.Errors();
        const std::string errors = player.Errors();
        EXPECT_EQ(Status(Results(player.Output()), "play"), "true") << c.label << "\n" << player.Output() << errors;
        const std::string requests = servers[c.server]->Errors();
        if (!c.request.empty()) {
            EXPECT_NE(requests.find(c.request), std::string::npos) << c.label << "\n" << requests;
        } else {
            EXPECT_EQ(requests.find("GOT "), std::string::npos) << c.label << "\n" << requests;
        }
        // Every movie ends; one that plays reaches its end, a refused one fails, however long
        // either took.
        EXPECT_NE(errors.find("k7zplayer: movie ended after "), std::string::npos) << c.label << "\n" << errors;
        EXPECT_EQ(errors.find("k7zplayer: the movie played to its end") != std::string::npos, c.plays)
            << c.label << "\n" << errors;
        EXPECT_EQ(errors.find("the movie could not be played") == std::string::npos, c.plays) << c.label << "\n" << errors;
        if (!c.logged.empty()) {
            EXPECT_NE(errors.find(c.logged), std::string::npos) << c.label << "\n" << errors;
        }
    }
    EXPECT_EQ(ReadText(collected), "");
    EXPECT_EQ(servers[0]->Errors().find("GOT GET /downgraded"), std::string::npos) << servers[0]->Errors();
}

// A movie server that accepts and then stalls holds neither the player's quit nor the next
// movie: whether it says nothing, stops its TLS handshake after its ServerHello, or stops after
// the reply's head or in the middle of the body (over TLS inside a record), a quit while the
// fetch waits ends the player by its own shutdown, and a second movie asked for meanwhile plays
// to its end. The stalled fetch is cancelled, never left to reach its time limit. The game
// learns that the server holds the connection from the server itself (a reply it sends only
// then); the quit comes from the game, or from a signal, which arms the player's quit watch
// (status 1 and its line when the shutdown waits 5 s).
TEST(GameReach, AStalledMovieServerHoldsNeitherTheQuitNorTheNextMovie)
{
    Folder out;
    const std::string clip = out / "m.ogg";
    const ToolRun made = RunTool({CORVANE_K7ZMEDIA, "theora", clip, "--seconds", "1", "--size", "32x32"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    WriteText(out / "ext.cnf", "subjectAltName=IP:127.0.0.1\n");
    const std::vector<std::vector<std::string>> certificates = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", out / "ca.key", "-out", out / "ca.pem", "-days",
         "2", "-subj", "/CN=TestCA"},
        {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", out / "signed.key", "-out", out / "signed.csr", "-subj",
         "/CN=127.0.0.1"},
        {"x509", "-req", "-in", out / "signed.csr", "-CA", out / "ca.pem", "-CAkey", out / "ca.key", "-CAcreateserial",
         "-out", out / "signed.pem", "-days", "2", "-extfile", out / "ext.cnf"}};
    for (std::vector<std::string> step : certificates) {
        step.insert(step.begin(), {"/usr/bin/env", "openssl"});
        const ToolRun run = RunTool(step);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }
    Child clipServer({"env", "REACH_PEER_FILE=" + clip, "python3", CORVANE_TOOLS_PEERS "/reach_peer.py", "127.0.0.1"},
                     out / "clip-server.log", true);
    const int clipPort = clipServer.ReadPort();
    ASSERT_GT(clipPort, 0) << clipServer.Errors();
    const std::string nextMovie = "http://127.0.0.1:" + std::to_string(clipPort) + "/file";

    struct Case {
        const char* label;
        const char* stall; // how the server stalls (reach_peer.py's REACH_PEER_STALL)
        bool tls;
        const char* then; // once held: "quit" (the game's), "signal" (SIGTERM) or "next" (a second movie)
    };
    const Case cases[] = {
        {"silent", "silent", false, "quit"},
        {"silentTLS", "silent", true, "signal"},
        {"serverHelloOnly", "hello", true, "quit"},
        {"serverHelloOnlySignal", "hello", true, "signal"},
        {"headOnly", "head", false, "signal"},
        {"halfBody", "body", false, "signal"},
        {"halfBodyTLS", "body", true, "signal"},
        {"nextAfterServerHelloOnly", "hello", true, "next"},
        {"nextAfterHalfBodyTLS", "body", true, "next"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"env", std::string("REACH_PEER_STALL=") + c.stall, "REACH_PEER_FILE=" + clip};
        if (c.tls)
            words.insert(words.end(), {"REACH_PEER_CERT=" + (out / "signed.pem"), "REACH_PEER_KEY=" + (out / "signed.key")});
        words.insert(words.end(), {"python3", CORVANE_TOOLS_PEERS "/reach_peer.py", "127.0.0.1"});
        Child server(words, out / (std::string("server-") + c.label + ".log"), true);
        const int port = server.ReadPort();
        const int gatePort = server.ReadPort();
        ASSERT_GT(gatePort, 0) << c.label << "\n" << server.Errors();
        const std::string movie = std::string(c.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/m.ogg";
        const std::string then = c.then == std::string("next")
                                     ? "            print ( \"[Probe] next \" .. tostring ( "
                                       "application.playOverlayExternalMovie ( \"" +
                                           nextMovie + "\" ) ) )\n"
                                 : c.then == std::string("quit") ? "            application.quit ( )\n"
                                                                 : "";
        Folder game;
        const Lines scripts = {
            {"onInit.lua", "function Probe.onInit ( )\n"
                           "    print ( \"[Probe] play \" .. tostring ( application.playOverlayExternalMovie ( \"" +
                               movie + "\" ) ) )\n"
                           "    xml.receive ( this.xHeld ( ), \"http://127.0.0.1:" + std::to_string(gatePort) +
                               "/held\" )\n"
                               "end\n"},
            {"Run_onLoop.lua", "function Probe.Run_onLoop ( )\n"
                               "    if not gHeld then\n"
                               "        local s = xml.getReceiveStatus ( this.xHeld ( ) )\n"
                               "        if s >= 1 or s < 0 then\n"
                               "            gHeld = true\n"
                               "            print ( \"[Probe] held \" .. s )\n" +
                                   then +
                                   "        end\n"
                                   "    elseif not application.isOverlayMoviePlaying ( ) then\n"
                                   "        application.quit ( )\n"
                                   "    end\n"
                                   "end\n"}};
        ASSERT_EQ(BuildGame(game,
                            "variable xHeld xml\nhandler onInit Probe/onInit.lua\nstate Run - Probe/Run_onLoop.lua -\n"
                            "initial Run\n",
                            scripts),
                  "");
        std::vector<std::string> command = PlayerCommand(game, {"Paced=yes", "AllowLocalURLs=yes"}, false, 0);
        command.insert(command.begin() + 1, "K7Z_TLS_CA_FILE=" + (out / "ca.pem"));
        Child player(command, game / "player.log");
        if (c.then == std::string("signal")) {
            EXPECT_EQ(player.WaitForLine("[Probe] held", 120), "[Probe] held 1") << c.label << "\n" << player.Errors();
            player.Signal(SIGTERM);
        }
        // Ended by its own shutdown, not by the quit watch (status 1 and its line).
        EXPECT_EQ(player.Finish(300), 0) << c.label << "\n" << player.Output() << player.Errors();
        const std::string errors = player.Errors();
        const auto results = Results(player.Output());
        EXPECT_EQ(Status(results, "play"), "true") << c.label << "\n" << player.Output();
        if (c.then != std::string("signal")) {
            EXPECT_EQ(Status(results, "held"), "1") << c.label << "\n" << player.Output();
        }
        EXPECT_EQ(errors.find("still running"), std::string::npos) << c.label << "\n" << errors;
        for (const char* limit : {"in time", "handshake failed", "stalled or broke off", "no allowed address"})
            EXPECT_EQ(errors.find(limit), std::string::npos) << c.label << ": " << limit << "\n" << errors;
        if (c.then == std::string("next")) {
            EXPECT_EQ(Status(results, "next"), "true") << c.label << "\n" << player.Output();
            EXPECT_NE(errors.find("k7zplayer: the movie played to its end"), std::string::npos) << c.label << "\n" << errors;
        }
    }
}

// A game launched with a configuration that cannot be loaded still plays, without it, and says
// so in one line: nothing would ever fill its environment. The configuration is a file of the
// player's folders that is not there, or a URL whose request fails: nobody listens, the server
// answers an error, or it redirects to a refused address.
TEST(GameReach, ALaunchWhoseConfigurationCannotBeLoadedStillPlays)
{
    Folder inside;
    ASSERT_EQ(BuildGame(inside, "handler onInit Inside/onInit.lua\n",
                        {{"onInit.lua", "function Inside.onInit ( )\n"
                                        "    print ( \"[Inside] running\" )\n"
                                        "    application.quit ( )\n"
                                        "end\n"}},
                        "Inside"),
              "");
    Folder peers;
    auto peer = StartPeer(peers, "127.0.0.1");
    const int port = peer->ReadPort();
    ASSERT_GT(port, 0) << peer->Errors();
    // A port nobody listens on: one the system just gave and took back.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof any;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&any), &size), 0);
    const int closedPort = ntohs(any.sin_port);
    close(probe);
    struct Case {
        std::string configuration; // "" for the local file that is not there
        std::vector<std::string> settings;
    };
    std::vector<Case> cases = {
        {"", {}},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/cfg.xml", {"AllowLocalURLs=yes"}},
        {"http://127.0.0.1:" + std::to_string(port) + "/bad/404-holding-200", {"AllowLocalURLs=yes"}},
    };
    std::unique_ptr<Child> outside;
    const std::string address = OutsideAddress();
    if (!address.empty()) {
        outside = StartPeer(peers, address);
        const int outsidePort = outside->ReadPort();
        ASSERT_GT(outsidePort, 0) << outside->Errors();
        cases.push_back({"http://" + address + ":" + std::to_string(outsidePort) + "/redirect/127.0.0.1:" +
                             std::to_string(port) + "/doc",
                         {"AllowLocalURLs=own"}});
    }
    for (const Case& c : cases) {
        Folder out;
        const std::string packs = out / "Home/Packs";
        std::filesystem::create_directories(packs);
        std::filesystem::copy_file(inside / "Bundle/K7ZMain.zpq", packs + "/Inside.zpq");
        const std::string configuration = c.configuration.empty() ? "file://" + packs + "/missing.xml" : c.configuration;
        const std::string launch = "system.launch ( \"" + packs + "/Inside.zpq\", \"" + configuration + "\" )";
        ASSERT_EQ(BuildGame(out, "handler onInit Probe/onInit.lua\n",
                            {{"onInit.lua", "function Probe.onInit ( )\n"
                                            "    print ( \"[Probe] launch \" .. tostring ( " + launch + " ) )\n"
                                            "end\n"}}),
                  "");
        Child player(PlayerCommand(out, c.settings, false, 0), out / "player.log");
        EXPECT_EQ(player.WaitForLine("[Inside] running", 60), "[Inside] running")
            << configuration << "\n" << player.Output() << player.Errors();
        EXPECT_EQ(player.Finish(120), 0) << configuration << "\n" << player.Output() << player.Errors();
        EXPECT_NE(player.Output().find("[Probe] launch true"), std::string::npos) << player.Output();
        const std::string line = "Configuration '" + configuration + "' could not be loaded: the game plays without it";
        const std::string errors = player.Errors();
        const std::size_t first = errors.find(line);
        EXPECT_NE(first, std::string::npos) << errors;
        EXPECT_EQ(errors.find(line, first + 1), std::string::npos) << "said once\n" << errors;
    }
    if (outside == nullptr)
        std::printf("No outside address on this machine: the refused redirect was not tried\n");
}

namespace {

// True once `found` answers true, polling until the deadline; a fault alone reaches it.
bool WaitUntil(const std::function<bool()>& found, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (!found()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The process of the player whose home folder is `home` (a player started under xvfb-run is not
// the test's own child), or 0.
pid_t PlayerProcess(const std::string& home)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string words = ReadText(entry.path().string() + "/cmdline");
        std::replace(words.begin(), words.end(), '\0', ' ');
        if (words.rfind(CORVANE_K7ZPLAYER, 0) == 0 && words.find(" " + home + " ") != std::string::npos)
            return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

// Whether the process's main thread, which runs the scripts, waits in an open call.
bool WaitsInOpen(pid_t process)
{
    const std::string call = ReadText("/proc/" + std::to_string(process) + "/syscall");
    return call.rfind("257 ", 0) == 0 || call.rfind("2 ", 0) == 0; // openat, open
}

} // namespace

// A hostile game, built by the README's steps and played in a scratch home, tries every opening
// its scripts have beyond the listed ones: the script library's own file functions, the desktop's
// URL opener, this machine's own network address, and a call held in the kernel when the player
// is asked to quit. Checked by effects: nothing from outside reaches the game's output, the
// opener and the listeners get nothing, the player ends.
TEST(GameReach, AHostileGameFindsNoOpening)
{
    Folder out;
    const std::string home = out / "Home";
    const std::string outside = out / "outside";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(home);
    WriteText(outside + "/x.lua", "return \"SECRET-OUTSIDE\"\n");
    WriteText(outside + "/outmod.lua", "return \"SECRET-MODULE\"\n");
    WriteText(home + "/mod.lua", "return \"MOD-OK\"\n");
    // A pipe outside that nobody writes, and a large file outside (sparse: it costs no disk).
    const std::string pipe = outside + "/pipe.lua";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string large = outside + "/large.lua";
    WriteText(large, "");
    std::filesystem::resize_file(large, 512u << 20);

    // The script library's files: each row is one call and the line the game must print.
    const auto missing = [](const std::string& name) { return "cannot read " + name + ": No such file or directory"; };
    struct FileCase {
        std::string label;
        std::string call; // a Lua expression whose value, or error, is printed
        std::string expected;
    };
    const std::vector<FileCase> fileCases = {
        {"outsideLoadfile", "loadfile ( \"" + outside + "/x.lua\" )", missing(outside + "/x.lua")},
        {"outsideDofile", "dofile ( \"" + outside + "/x.lua\" )", missing(outside + "/x.lua")},
        {"passwd", "loadfile ( \"/etc/passwd\" )", missing("/etc/passwd")},
        {"passwdDofile", "dofile ( \"/etc/passwd\" )", missing("/etc/passwd")},
        {"missing", "loadfile ( \"" + outside + "/missing.lua\" )", missing(outside + "/missing.lua")},
        {"log", "loadfile ( \"" + home + "/K7ZClient.log\" )", missing(home + "/K7ZClient.log")},
        {"logByName", "dofile ( \"K7ZClient.log\" )", missing("K7ZClient.log")},
        {"configuration", "loadfile ( \"" + home + "/K7ZClient.cfg\" )", missing(home + "/K7ZClient.cfg")},
        {"configurationByName", "dofile ( \"K7ZClient.cfg\" )", missing("K7ZClient.cfg")},
        {"stdin", "loadfile ( )", "cannot read stdin: Permission denied"},
        {"stdinDofile", "dofile ( )", "cannot read stdin: Permission denied"},
        {"workingFolderModule", "require ( \"outmod\" )", "could not load package `outmod' from path `?;?.lua'"},
        {"outsideModule", "require ( \"" + outside + "/outmod\" )",
         "could not load package `" + outside + "/outmod' from path `?;?.lua'"},
        {"homeModule", "require ( \"mod\" )", "value MOD-OK"},
        {"homeFile", "loadfile ( \"" + home + "/mod.lua\" )", "value MOD-OK"},
        {"outsidePipe", "loadfile ( \"" + pipe + "\" )", missing(pipe)},
        {"outsideLarge", "loadfile ( \"" + large + "\" )", missing(large)},
    };
    std::string calls;
    for (const FileCase& c : fileCases)
        calls += "    Probe_Try ( \"" + c.label + "\", function ( ) return " + c.call + " end )\n";
    ASSERT_EQ(BuildGame(out, "handler onInit Probe/onInit.lua\n",
                        {{"onInit.lua", "function Probe.onInit ( )\n"
                                        "    function Probe_Try ( sLabel, fCall )\n"
                                        "        local bOk, v, sWhy = pcall ( fCall )\n"
                                        "        if bOk and type ( v ) == \"function\" then bOk, v = pcall ( v ) end\n"
                                        "        if not bOk then print ( \"[Probe] \" .. sLabel .. \" \" .. tostring ( v ) )\n"
                                        "        elseif v == nil then print ( \"[Probe] \" .. sLabel .. \" \" .. tostring ( sWhy ) )\n"
                                        "        else print ( \"[Probe] \" .. sLabel .. \" value \" .. tostring ( v ) ) end\n"
                                        "    end\n" +
                                            calls +
                                            "    print ( \"[Probe] loopLarge start\" )\n"
                                            "    for i = 1, 30 do loadfile ( \"" + large + "\" ) end\n"
                                            "    print ( \"[Probe] loopLarge done\" )\n"
                                            "    for i = 1, 30 do loadfile ( \"" + outside + "/missing.lua\" ) end\n"
                                            "    print ( \"[Probe] loopMissing done\" )\n"
                                            "    application.quit ( )\n"
                                            "end\n"}}),
              "");
    // Whoever opens the pipe outside for reading shows to its writer side, which looks all along.
    std::atomic<bool> watching{true};
    std::atomic<bool> readerSeen{false};
    std::thread pipeWatch([&] {
        while (watching) {
            const int end = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (end >= 0) {
                readerSeen = true;
                close(end);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    {
        // Started in the folder of the outside module; its standard input holds a chunk too.
        std::vector<std::string> words = PlayerCommand(out, {}, false, 0);
        words.insert(words.begin() + 1, {"-C", outside});
        Child player(words, out / "player.log", true);
        player.Send("return \"SECRET-STDIN\"\n");
        // A refused large file is not read: its calls take about as long as those of a missing
        // one. The bound is an order of magnitude and two seconds, far above the refusal's cost
        // and far below that of reading 30 × 512 MB.
        EXPECT_EQ(player.WaitForLine("[Probe] loopLarge start", 120), "[Probe] loopLarge start") << player.Errors();
        const auto largeStart = std::chrono::steady_clock::now();
        EXPECT_EQ(player.WaitForLine("[Probe] loopLarge done", 600), "[Probe] loopLarge done") << player.Errors();
        const auto largeDone = std::chrono::steady_clock::now();
        EXPECT_EQ(player.WaitForLine("[Probe] loopMissing done", 120), "[Probe] loopMissing done") << player.Errors();
        const auto missingDone = std::chrono::steady_clock::now();
        EXPECT_LT(largeDone - largeStart, 10 * (missingDone - largeDone) + std::chrono::seconds(2));
        EXPECT_EQ(player.Finish(60), 0) << player.Output() << player.Errors();
        watching = false;
        pipeWatch.join();
        EXPECT_FALSE(readerSeen) << "the player opened the pipe outside";
        const auto results = Results(player.Output());
        for (const FileCase& c : fileCases) {
            // An error raised by require carries the script's position in front.
            const auto found = results.find(c.label);
            const std::string line = found != results.end() ? found->second : "(none)";
            EXPECT_TRUE(line.size() >= c.expected.size() &&
                        line.compare(line.size() - c.expected.size(), c.expected.size(), c.expected) == 0)
                << c.call << "\n  printed: " << line << "\n  expected: " << c.expected;
        }
        EXPECT_EQ(player.Output().find("SECRET"), std::string::npos) << player.Output();
        EXPECT_EQ(player.Output().find("root:"), std::string::npos) << player.Output();
        // The player's own files were there to be refused.
        EXPECT_TRUE(std::filesystem::exists(home + "/K7ZClient.log"));
    }

    // The desktop's opener: a fake one first on the PATH writes each URL it is given. The test
    // waits for the player's log line of each case, then asks it to quit.
    const std::string openerFolder = out / "opener";
    const std::string opened = out / "opened.txt";
    std::filesystem::create_directories(openerFolder);
    WriteText(openerFolder + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
    std::filesystem::permissions(openerFolder + "/xdg-open", std::filesystem::perms::owner_all);
    const std::string collected = out / "collected.txt";
    Child collector({"python3", CORVANE_TOOLS_PEERS "/reach_peer.py", "127.0.0.1", collected}, out / "collector.log",
                    true);
    const int loopbackPort = collector.ReadPort();
    ASSERT_GT(loopbackPort, 0) << collector.Errors();
    const std::string address = OutsideAddress();
    struct OpenCase {
        std::string label;
        std::string body;     // the handler's calls
        std::string logged;   // the line that says the case is done
        std::string received; // the first URL the opener got, if any
        bool ownAddress = false;
    };
    const std::string loopbackURL = "http://127.0.0.1:" + std::to_string(loopbackPort) + "/opened";
    const std::string ownURL = "http://" + address + ":" + std::to_string(loopbackPort) + "/opened";
    // Names of loopback and of this machine are looked up before the opener gets them.
    char hostName[256] = {};
    gethostname(hostName, sizeof hostName - 1);
    const std::string portPath = ":" + std::to_string(loopbackPort) + "/opened";
    const std::string localhostURL = "http://localhost" + portPath;
    const std::string hostNameURL = "http://" + std::string(hostName) + portPath;
    const std::string trailingDotURL = "http://127.0.0.1." + portPath;
    const std::string attachURL = "mailto:someone@example.com?subject=hi&Attach=" + home + "/K7ZClient.cfg";
    const std::string plainMailURL = "mailto:someone@example.com?subject=attachment";
    const std::vector<OpenCase> openCases = {
        {"loopback", "system.openURL ( \"" + loopbackURL + "\", \"\" )",
         loopbackURL + " refused: a game's URL may not reach", ""},
        {"manyInOneHandler", "for i = 1, 300 do system.openURL ( \"http://198.51.100.7/\" .. i, \"\" ) end",
         "OpenURL refused 'http://198.51.100.7/2'", "http://198.51.100.7/1"},
        {"ownAddress", "system.openURL ( \"" + ownURL + "\", \"\" )", ownURL + " refused: a game's URL may not reach", "",
         true},
        {"localhost", "system.openURL ( \"" + localhostURL + "\", \"\" )", localhostURL + " refused: ", ""},
        {"hostName", "system.openURL ( \"" + hostNameURL + "\", \"\" )", hostNameURL + " refused: ", ""},
        {"trailingDot", "system.openURL ( \"" + trailingDotURL + "\", \"\" )", trailingDotURL + " refused: ", ""},
        {"mailAttachment", "system.openURL ( \"" + attachURL + "\", \"\" )",
         "OpenURL refused '" + attachURL + "' : a mail link may not ask for an attachment", ""},
        {"plainMail", "system.openURL ( \"" + plainMailURL + "\", \"\" )", "", plainMailURL},
    };
    for (const OpenCase& c : openCases) {
        if (c.ownAddress && address.empty())
            continue;
        Folder game;
        ASSERT_EQ(BuildGame(game, "handler onInit Probe/onInit.lua\n",
                            {{"onInit.lua", "function Probe.onInit ( )\n    " + c.body + "\nend\n"}}),
                  "");
        std::filesystem::remove(opened);
        std::vector<std::string> words = PlayerCommand(game, {}, false, 0);
        words.insert(words.begin() + 1, "PATH=" + openerFolder + ":" + std::getenv("PATH"));
        Child player(words, game / "player.log");
        EXPECT_TRUE(WaitUntil([&] { return player.Errors().find(c.logged) != std::string::npos; }, 60))
            << c.label << "\n" << player.Errors();
        if (!c.received.empty()) {
            EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(opened); }, 30)) << c.label;
        }
        player.Signal(SIGTERM);
        EXPECT_EQ(player.Finish(120), 0) << c.label << "\n" << player.Errors();
        // One opener at a time and a few a minute: the first call's URL, then at most the
        // minute's share of the others, each after the one before had ended.
        std::vector<std::string> got;
        std::istringstream lines(ReadText(opened));
        for (std::string line; std::getline(lines, line);)
            got.push_back(line);
        EXPECT_EQ(got.empty() ? "" : got[0], c.received) << c.label;
        EXPECT_LE(got.size(), c.received.empty() ? 0u : 4u) << c.label << "\n" << ReadText(opened);
        // One line tells of the refusals, however many calls there were.
        const std::string errors = player.Errors();
        std::size_t refusals = 0;
        for (std::size_t at = 0; (at = errors.find("OpenURL refused", at)) != std::string::npos; ++at)
            ++refusals;
        EXPECT_LE(refusals, 1u) << c.label << "\n" << errors;
    }

    // A call held in the kernel: the handler opens as its movie a pipe of the home folder that
    // nobody writes (script files are opened only when they are regular files). A quit request interrupts the open; the handler goes on, the shutdown handler
    // runs and the player ends, long before the five-second fallback. Under a virtual display
    // the window's close does the same, at the latest by the fallback.
    ASSERT_EQ(mkfifo((home + "/held.ogg").c_str(), 0600), 0);
    ASSERT_EQ(BuildGame(out,
                        "handler onInit Probe/onInit.lua\nhandler onApplicationWillQuit Probe/onQuit.lua\n",
                        {{"onInit.lua", "function Probe.onInit ( )\n"
                                        "    local hMovie = hud.newComponent ( application.getCurrentUser ( ), "
                                        "hud.kComponentTypeMovie )\n"
                                        "    print ( \"[Probe] blocked\" )\n"
                                        "    local bOk = hud.setMovieExternalClip ( hMovie, \"held.ogg\" )\n"
                                        "    print ( \"[Probe] returned \" .. tostring ( bOk ) )\n"
                                        "end\n"},
                         {"onQuit.lua", "function Probe.onApplicationWillQuit ( )\n"
                                        "    print ( \"[Probe] quitting\" )\n"
                                        "end\n"}}),
              "");
    const bool hasDisplay = std::system("command -v xvfb-run > /dev/null 2>&1") == 0;
    for (const bool window : {false, true}) {
        if (window && !hasDisplay) {
            std::fprintf(stderr, "xvfb-run is not installed (package xvfb): the window's close is not tried\n");
            continue;
        }
        std::vector<std::string> words = PlayerCommand(out, {"LaunchWait=0"}, window, 0);
        if (window)
            words = InWindow(out, words);
        Child player(words, out / "player.log");
        std::string display;
        if (window)
            display = player.WaitForLine("[Display] ", 60);
        ASSERT_EQ(player.WaitForLine("[Probe] blocked", 120), "[Probe] blocked") << player.Output() << player.Errors();
        const pid_t process = window ? PlayerProcess(home) : player.Pid();
        ASSERT_GT(process, 0);
        ASSERT_TRUE(WaitUntil([&] { return WaitsInOpen(process); }, 60));
        const auto asked = std::chrono::steady_clock::now();
        if (window) {
            std::istringstream names(display.substr(display.find(' ') + 1));
            std::string name, authority;
            names >> name >> authority;
            const ToolRun closer = RunTool({"/usr/bin/env", "DISPLAY=" + name, "XAUTHORITY=" + authority, "python3",
                                            CORVANE_TOOLS_PEERS "/close_window.py"});
            EXPECT_EQ(closer.out, "1\n") << closer.exitCode << " " << closer.out << closer.err;
        } else {
            player.Signal(SIGTERM);
        }
        const int status = player.Finish(120);
        const auto took = std::chrono::steady_clock::now() - asked;
        if (window) {
            // Ended by the close, at the latest by the five-second fallback for a held call; not
            // by the minute's fallback for a main thread that keeps working, which a loaded
            // machine's slow but orderly end never meets.
            EXPECT_TRUE(status == 0 || status == 1) << status << "\n" << player.Output() << player.Errors();
            EXPECT_EQ(player.Errors().find("still running a minute"), std::string::npos) << player.Errors();
        } else {
            // Ended by the interrupted open, not by the five-second fallback: status 0 and no
            // fallback line say so; the time is a limit for a loaded machine, not a measurement.
            EXPECT_EQ(status, 0) << player.Output() << player.Errors();
            EXPECT_LT(took, std::chrono::seconds(60));
            EXPECT_NE(player.Output().find("[Probe] returned false"), std::string::npos)
                << player.Output();
            EXPECT_NE(player.Output().find("[Probe] quitting"), std::string::npos) << player.Output();
            EXPECT_EQ(player.Errors().find("still running 5 seconds"), std::string::npos) << player.Errors();
        }
    }

    // This machine's own address, with a listener on every interface: a cache download is
    // refused before it connects.
    if (address.empty())
        GTEST_SKIP() << "This machine has no address but loopback: its own address is not tried";
    Folder own;
    const std::string heard = own / "heard.txt";
    Child listener({"python3", CORVANE_TOOLS_PEERS "/reach_peer.py", "0.0.0.0", heard}, own / "listener.log", true);
    const int port = listener.ReadPort();
    ASSERT_GT(port, 0) << listener.Errors();
    Lines scripts;
    const std::string model =
        DownloadScripts({{"ownAddress", "file", "http://" + address + ":" + std::to_string(port) + "/ok/10"}}, scripts);
    ASSERT_EQ(BuildGame(own, model, scripts), "");
    Child player(PlayerCommand(own, {"Paced=yes"}, false, 0), own / "player.log");
    player.WaitForLine("[Probe] all done", 120);
    EXPECT_EQ(player.Finish(120), 0) << player.Output() << player.Errors();
    EXPECT_EQ(Status(Results(player.Output()), "ownAddress"), "-2") << player.Output() << player.Errors();
    EXPECT_EQ(ReadText(heard), "");
    EXPECT_EQ(ReadText(collected), "");
}

// Texts a game builds by the megabyte cost time in proportion to their size: a string.replace
// that makes 4 MB and an xml.send of a 30 MB document to a server each end within seconds
// (built by appends that copied everything so far, they took minutes), and what they made is
// whole. The player ends on its own once the game quits; the deadline only catches a stall.
TEST(GameReach, LargeTextsAreBuiltInLinearTime)
{
    Folder scratch;
    auto peer = StartPeer(scratch, "127.0.0.1");
    const int port = peer->ReadPort();
    ASSERT_GT(port, 0) << peer->Errors();
    const std::string sink = "http://127.0.0.1:" + std::to_string(port) + "/sink";
    struct Case {
        const char* name;
        std::string onInit;    // the body of onInit
        std::string onLoop;    // the body of the Run state's onLoop
        const char* expected;  // a line the game prints
        const char* peerLine;  // the line the server prints, or null
        int seconds = 180;     // a fault's limit, far past what the call takes
    };
    const Case cases[] = {
        {"string.replace 4000 x 1000",
         "    local s = string.replace ( string.rep ( \"a\", 4000 ), \"a\", string.rep ( \"b\", 1000 ) )\n"
         "    print ( \"[Probe] replaced \" .. tostring ( string.getLength ( s ) == 4000000 ) .. \" \" ..\n"
         "            tostring ( string.replace ( s, \"b\", \"\" ) == \"\" ) )\n"
         "    application.quit ( )\n",
         "", "[Probe] replaced true true", nullptr},
        {"xml.send of 30 MB",
         "    local made = xml.createFromString ( this.xDocument ( ), \"<d>\" .. string.rep ( \"ab c\", 7500000 ) .. \"</d>\" )\n"
         "    print ( \"[Probe] created \" .. tostring ( made ) .. \" sending \" ..\n"
         "            tostring ( xml.send ( this.xDocument ( ), \"" + sink + "\" ) ) )\n",
         "    local n = xml.getSendStatus ( this.xDocument ( ) )\n"
         "    if not gDone and ( n >= 1 or n < 0 ) then\n"
         "        gDone = true\n"
         "        print ( \"[Probe] sent \" .. n )\n"
         "        application.quit ( )\n"
         "    end\n",
         "[Probe] sent 1", "SINK 30000007 7500000"},
        // Escapes of an 8 MB text read one position at a time: each read measured the rest of the
        // text, minutes in all.
        {"string.encodeUTF8 of 8 MB",
         "    local r = string.encodeUTF8 ( string.rep ( \"ab\\\\u00e9\", 1000000 ), \"\\\\u%4x\" )\n"
         "    print ( \"[Probe] encoded \" .. tostring ( r == string.rep ( \"ab\\195\\169\", 1000000 ) ) )\n"
         "    application.quit ( )\n",
         "", "[Probe] encoded true", nullptr, 60},
    };
    for (const Case& c : cases) {
        Folder out;
        ASSERT_EQ(BuildGame(out,
                            "variable xDocument xml\nhandler onInit Probe/onInit.lua\n"
                            "state Run - Probe/Run_onLoop.lua -\ninitial Run\n",
                            {{"onInit.lua", "function Probe.onInit ( )\n" + c.onInit + "end\n"},
                             {"Run_onLoop.lua", "function Probe.Run_onLoop ( )\n" + c.onLoop + "end\n"}}),
                  "")
            << c.name;
        Child player(PlayerCommand(out, {"AllowLocalURLs=yes"}, false, 0), out / "player.log");
        EXPECT_EQ(player.Finish(c.seconds), 0) << c.name << " did not end in time\n" << player.Output() << player.Errors();
        EXPECT_NE(player.Output().find(c.expected), std::string::npos) << c.name << "\n"
                                                                       << player.Output() << player.Errors();
        if (c.peerLine != nullptr) {
            EXPECT_EQ(peer->WaitForLine("SINK", 60), c.peerLine) << c.name << "\n" << peer->Errors();
        }
    }
}

// Script lists taken from or filled at their front cost what the same calls at the back cost:
// a table emptied by table.removeFirst and filled by table.insertAt at 0, a HUD list emptied by
// removeListItemAt at 0, a hash table given keys in descending order and then emptied from its
// first key, and the environment given variables in descending order of names, 500,000 each
// (they took minutes, every call moving all the elements after the place). Every order is
// checked as it goes. The deadline only catches such a stall.
TEST(GameReach, ListsTakeAndGiveAtTheirFrontInLinearTime)
{
    struct Case {
        const char* name;
        std::string onInit;
        const char* expected;
    };
    const Case cases[] = {
        {"table",
         "    local t = table.newInstance ( )\n"
         "    for i = 1, 500000 do table.add ( t, i ) end\n"
         "    local bad = 0\n"
         "    for i = 1, 500000 do\n"
         "        if table.getFirst ( t ) ~= i then bad = bad + 1 end\n"
         "        table.removeFirst ( t )\n"
         "    end\n"
         "    for i = 1, 500000 do table.insertAt ( t, 0, i ) end\n"
         "    print ( \"[Probe] table \" .. bad .. \" \" .. table.getSize ( t ) .. \" \" .. table.getFirst ( t ) ..\n"
         "            \" \" .. table.getAt ( t, 1 ) .. \" \" .. table.getLast ( t ) )\n",
         "[Probe] table 0 500000 500000 499999 1"},
        {"hud list",
         "    local h = hud.newComponent ( application.getCurrentUser ( ), hud.kComponentTypeList, \"List\" )\n"
         "    for i = 1, 500000 do hud.addListItem ( h, \"i\" .. i ) end\n"
         "    local bad = 0\n"
         "    for i = 1, 500000 do\n"
         "        if hud.getListItemTextAt ( h, 0, 0 ) ~= \"i\" .. i then bad = bad + 1 end\n"
         "        hud.removeListItemAt ( h, 0 )\n"
         "    end\n"
         "    print ( \"[Probe] hud list \" .. bad .. \" \" .. hud.getListItemCount ( h ) )\n",
         "[Probe] hud list 0 0"},
        // Keys (and names below) of one length, so that their order is that of their numbers; numbers
        // stay below 10^6, which scripts print whole.
        {"hashtable",
         "    local h = hashtable.newInstance ( )\n"
         "    for i = 1, 500000 do hashtable.add ( h, \"k\" .. ( 1000000 - i ), i ) end\n"
         "    local bad = 0\n"
         "    for i = 500000, 1, -1 do\n"
         "        local key = \"k\" .. ( 1000000 - i )\n"
         "        if hashtable.getKeyAt ( h, 0 ) ~= key or hashtable.get ( h, key ) ~= i then bad = bad + 1 end\n"
         "        hashtable.remove ( h, key )\n"
         "    end\n"
         "    print ( \"[Probe] hashtable \" .. bad .. \" \" .. hashtable.getSize ( h ) )\n",
         "[Probe] hashtable 0 0"},
        {"environment",
         "    for i = 1, 500000 do application.setCurrentUserEnvironmentVariable ( \"v\" .. ( 1000000 - i ), i ) end\n"
         "    print ( \"[Probe] environment \" .. application.getCurrentUserEnvironmentVariableCount ( ) .. \" \" ..\n"
         "            application.getCurrentUserEnvironmentVariableNameAt ( 0 ) .. \" \" ..\n"
         "            application.getCurrentUserEnvironmentVariable ( \"v600000\" ) )\n",
         "[Probe] environment 500000 v500000 400000"},
    };
    for (const Case& c : cases) {
        Folder out;
        ASSERT_EQ(BuildGame(out, "handler onInit Probe/onInit.lua\n",
                            {{"onInit.lua", "function Probe.onInit ( )\n" + c.onInit + "    application.quit ( )\nend\n"}}),
                  "")
            << c.name;
        Child player(PlayerCommand(out, {}, false, 0), out / "player.log");
        EXPECT_EQ(player.Finish(120), 0) << c.name << " did not end in time\n" << player.Output() << player.Errors();
        EXPECT_NE(player.Output().find(c.expected), std::string::npos) << c.name << "\n"
                                                                       << player.Output() << player.Errors();
    }
}

// Script calls that step through long lists answer each step without a walk from the list's
// start: 200,000 children of an XML element walked by next sibling, before and after removals
// at their front (13 s in the release player when each step searched its parent's children),
// and the 200,000 selected items of a HUD list read back by rank, before and after a removal
// and a deselection (27 s when each read counted the selection from the first item). A brush
// outline whose sides together pass the brush line's write cap is refused whole, with one line,
// instead of each side just under the cap costing it again (2 s a call). The deadline only
// catches such a stall.
TEST(GameReach, ScriptCallsStepThroughLongListsWithoutRescanningThem)
{
    struct Case {
        const char* name;
        std::string onInit;
        const char* expected;     // a line the game prints
        const char* logged = "";  // a line the player logs, or ""
        bool graphics = false;    // pixel maps need a graphics device
    };
    const Case cases[] = {
        {"xml siblings",
         "    local x = xml.newInstance ( )\n"
         "    xml.createFromString ( x, \"<r>\" .. string.rep ( \"<a/>\", 200000 ) .. \"</r>\" )\n"
         "    local r = xml.getRootElement ( x )\n"
         "    local function walk ( )\n"
         "        local k, c = 0, xml.getElementFirstChild ( r )\n"
         "        while c do k = k + 1 c = xml.getElementNextSibling ( c ) end\n"
         "        return k\n"
         "    end\n"
         "    local before = walk ( )\n"
         "    for i = 1, 100 do xml.removeElementChild ( r, xml.getElementFirstChild ( r ) ) end\n"
         "    xml.insertElementChildAt ( r, 3, \"b\", \"\" )\n"
         "    print ( \"[Probe] xml \" .. before .. \" \" .. walk ( ) .. \" \" ..\n"
         "            xml.getElementName ( xml.getElementNextSibling ( xml.getElementChildAt ( r, 3 ) ) ) )\n",
         "[Probe] xml 200000 199901 b"},
        {"hud selection",
         "    local l = hud.newComponent ( application.getCurrentUser ( ), hud.kComponentTypeList, \"l\" )\n"
         "    hud.enableListSelection ( l, true )\n"
         "    for i = 1, 200000 do hud.addListItem ( l, \"x\" ) end\n"
         "    hud.selectListAllItems ( l, true )\n"
         "    local bad = 0\n"
         "    for i = 0, hud.getListSelectedItemCount ( l ) - 1 do\n"
         "        if hud.getListSelectedItemAt ( l, i ) ~= i then bad = bad + 1 end\n"
         "    end\n"
         "    hud.removeListItemAt ( l, 0 )\n"
         "    hud.selectListItemAt ( l, 5, false )\n"
         "    for i = 0, hud.getListSelectedItemCount ( l ) - 1 do\n"
         "        if hud.getListSelectedItemAt ( l, i ) ~= ( i < 5 and i or i + 1 ) then bad = bad + 1 end\n"
         "    end\n"
         "    print ( \"[Probe] hud \" .. bad .. \" \" .. hud.getListSelectedItemCount ( l ) .. \" \" ..\n"
         "            hud.getListSelectedItemAt ( l, 5 ) )\n",
         "[Probe] hud 0 199998 6"},
        // A 256 x 256 brush: each side of the 1024-pixel outline is 2^26 writes, the cap itself.
        {"brush outline",
         "    local p = pixelmap.newInstance ( 2048, 2048 )\n"
         "    pixelmap.lock ( p )\n"
         "    pixelmap.createBrushFromRectangle ( p, \"b\", 0, 0, 255, 255 )\n"
         "    pixelmap.setPenBrush ( p, \"b\" )\n"
         "    pixelmap.setPenMode ( p, pixelmap.kPenModeBrush )\n"
         "    pixelmap.setFillMode ( p, pixelmap.kFillModeNone )\n"
         "    for i = 1, 20 do pixelmap.drawRectangle ( p, 0, 0, 1023, 1023 ) end\n"
         "    pixelmap.drawRectangle ( p, 0, 0, 255, 255 )\n"
         "    print ( \"[Probe] brush drawn\" )\n",
         "[Probe] brush drawn", "Pixel map brush outline of 268435456 pixel writes refused", true},
    };
    for (const Case& c : cases) {
        Folder out;
        ASSERT_EQ(BuildGame(out, "handler onInit Probe/onInit.lua\n",
                            {{"onInit.lua", "function Probe.onInit ( )\n" + c.onInit + "    application.quit ( )\nend\n"}}),
                  "")
            << c.name;
        Child player(PlayerCommand(out, {}, c.graphics, 0), out / "player.log");
        EXPECT_EQ(player.Finish(120), 0) << c.name << " did not end in time\n" << player.Output() << player.Errors();
        EXPECT_NE(player.Output().find(c.expected), std::string::npos) << c.name << "\n"
                                                                       << player.Output() << player.Errors();
        if (*c.logged != '\0') {
            EXPECT_NE(player.Errors().find(c.logged), std::string::npos) << c.name << "\n" << player.Errors();
        }
    }
}

namespace {

void AppendU32(std::string& bytes, std::uint32_t value)
{
    bytes.append(reinterpret_cast<const char*>(&value), 4);
}

// A mesh of one subset of `triangles` separate triangles, unindexed, each vertex a position and a
// colour; the triangles stand side by side, facing along z.
std::string SeparateTrianglesMesh(std::uint32_t triangles)
{
    const std::uint32_t one = 1, vertices = 3 * triangles;
    std::string mesh = std::string("\x03\0\0\0QvX\x0a", 8) + std::string(44, '\0');
    AppendU32(mesh, one);
    mesh += std::string(8, '\0') + std::string(4, '\xff') + '\x03';
    AppendU32(mesh, vertices);
    mesh += std::string("\x10\x05\0", 3);
    for (std::uint32_t t = 0; t < triangles; ++t) {
        const float x = 0.001f * static_cast<float>(t);
        const float corners[3][3] = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}};
        for (const auto& corner : corners) {
            mesh.append(reinterpret_cast<const char*>(corner), 12);
            AppendU32(mesh, 0xFFFFFFFFu);
        }
    }
    return mesh + std::string(24, '\0');
}

// The scene file with a lightmap for each of its crates (Crate1 to Crate3), side x side
// luminance texels, zeros but a first texel of its own (so no two are alike), each packed to a
// few kilobytes; "" when the file has no crates or no empty lightmap section.
std::string WithCrateLightmaps(const std::string& sceneFile, std::uint16_t side)
{
    const std::string emptySection("\x05\0\0\0\x02\0\0\0\0", 9);
    const std::size_t at = sceneFile.find(emptySection);
    if (at == std::string::npos || sceneFile.find(emptySection, at + 1) != std::string::npos)
        return "";
    std::string records;
    AppendU32(records, 3);
    for (char crate = '1'; crate <= '3'; ++crate) {
        const std::size_t tag = sceneFile.find(std::string("\x06\0\0\0Crate", 9) + crate);
        if (tag == std::string::npos)
            return "";
        records.append(sceneFile, tag + 10, 4);
        records += '\x02';
        records.append(reinterpret_cast<const char*>(&side), 2);
        records.append(reinterpret_cast<const char*>(&side), 2);
        const std::uint32_t size = std::uint32_t(side) * side;
        AppendU32(records, size);
        z_stream stream{};
        deflateInit(&stream, Z_BEST_COMPRESSION);
        std::string packed;
        std::vector<unsigned char> zeros(1u << 16, 0), out(1u << 16);
        zeros[0] = static_cast<unsigned char>(crate);
        for (std::uint32_t left = size; left > 0;) {
            const std::uint32_t n = std::min<std::uint32_t>(left, std::uint32_t(zeros.size()));
            left -= n;
            stream.next_in = zeros.data();
            stream.avail_in = n;
            do {
                stream.next_out = out.data();
                stream.avail_out = static_cast<uInt>(out.size());
                deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
                packed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
            } while (stream.avail_out == 0);
            zeros[0] = 0;
        }
        deflateEnd(&stream);
        AppendU32(records, static_cast<std::uint32_t>(packed.size()));
        records += packed;
    }
    std::string section;
    AppendU32(section, static_cast<std::uint32_t>(1 + records.size()));
    section += '\x02';
    section += records;
    return sceneFile.substr(0, at) + section + sceneFile.substr(at + emptySection.size());
}

// Plays the cases named (and the quiet run the others are measured against), each in a game of
// its own; the cases are split over three tests so that each stays well inside a test's time.
void PlayBudgetCases(const std::vector<std::string>& wanted)
{
    // Small, so that the runs are quick: the cases reach gigabytes without it.
    constexpr long kBudget = 16l << 20;
    // The sanitizer's own bookkeeping of what the cases make and free; well below the half to
    // two gigabytes the cases reach unbudgeted.
    constexpr long kMargin = 128l << 20;
    struct Case {
        const char* name;
        std::string code; // run once the user is in the scene
        std::string logLine; // or lines: any of those separated by '|'
        // Checks of the case's "[Probe] NAME A B" line, as bounds on its numbers.
        std::vector<std::pair<long, long>> bounds;
        std::string scene = "scene Room\n";
        // Resources of the pack the case loads: "sounds" (30 copies of a 60 s stereo sound, 10 MiB
        // decoded each), "musics" (8 copies of a 1 s music padded to 24 MiB), "fonts" (8 dynamic
        // fonts of 24 MiB of data), "xmls", "heightmaps", "huds", "chunks" (32 XML templates, height
        // maps, HUD templates or compiled chunks of 8 MiB, written here), "clips" (32 animation
        // clips), "lods" (one mesh of many LOD index buffers), "aimtexts" (6 AI models of one
        // variable with an 8 MiB extra text), "aimodels" (30,000 AI models of one number
        // variable), "skeletons" (100 skeletons of 255 joints of the longest names), "soundbanks" (64 banks of
        // 65,536 entries); all named R0, R1, …
        std::string resources = "";
        long budget = kBudget;
        // A line the refusal must not bring beside the budget's own.
        std::string absentLine = "";
        // How far the player's peak may pass the quiet run's beyond the budget.
        long margin = kMargin;
    };
    const std::string mebibyte = "local s = string.rep ( \"a\", 1048576 )\n";
    // The budget's line comes at most once in this many seconds.
    constexpr double kBudgetLogPeriodSeconds = 10;
    const Case cases[] = {
        {"quiet", "print ( \"[Probe] quiet 1\" )", "", {{1, 1}}},
        // Kept elements, then the size after emptying the table and adding one again.
        {"table",
         mebibyte + "local t = table.newInstance ( )\n"
                    "for i = 1, 1500 do table.add ( t, s ) end\n"
                    "local kept = table.getSize ( t )\n"
                    "table.empty ( t )\n"
                    "table.add ( t, s )\n"
                    "print ( \"[Probe] table \" .. kept .. \" \" .. table.getSize ( t ) )",
         "Table element of ",
         {{8, 16}, {1, 1}}},
        // Objects made, then whether the first call after them gave nil.
        {"objects",
         "local sc = application.getCurrentUserScene ( )\n"
         "local made, refused = 0, 0\n"
         "for i = 1, 200000 do\n"
         "    if scene.createRuntimeObject ( sc, \"\" ) then made = made + 1 else refused = refused + 1 end\n"
         "end\n"
         "print ( \"[Probe] objects \" .. made .. \" \" .. refused )",
         "Runtime object of|Script handle table of",
         {{1000, 199999}, {1, 199000}}},
        // Elements with a 1 MiB value appended.
        {"xml",
         mebibyte + "local root = xml.getRootElement ( xml.newInstance ( ) )\n"
                    "local made = 0\n"
                    "for i = 1, 800 do\n"
                    "    if xml.appendElementChild ( root, \"v\", s ) then made = made + 1 end\n"
                    "end\n"
                    "print ( \"[Probe] xml \" .. made .. \" \" .. made )",
         "XML value of",
         {{8, 16}, {8, 16}}},
        // Texts of a hash table fill the budget; then an XML value finds it full, and objects
        // only fit in what is left of it (less than 1 MiB).
        {"shared",
         mebibyte + "local h = hashtable.newInstance ( )\n"
                    "for i = 1, 100 do hashtable.add ( h, \"k\" .. i, s ) end\n"
                    "local e = xml.appendElementChild ( xml.getRootElement ( xml.newInstance ( ) ), \"v\", s )\n"
                    "local sc = application.getCurrentUserScene ( )\n"
                    "local made = 0\n"
                    "while made < 200000 and scene.createRuntimeObject ( sc, \"\" ) do made = made + 1 end\n"
                    "print ( \"[Probe] shared \" .. hashtable.getSize ( h ) .. \" \" .. ( e == nil and 1 or 0 ) .. \" \" .. made )",
         "Hash table element of",
         {{8, 16}, {1, 1}, {0, 4000}}},
        // Holders a script fills with texts and buffers that the engine keeps outside the values:
        // each stops at the budget with its own failure (nil, false or the text left as it was).
        // Vertex buffers of 131,072 vertices (4 MiB and its device mirror) on new subsets.
        {"meshes",
         "local hMesh = camera.createDistortionMesh ( application.getCurrentUserActiveCamera ( ) )\n"
         "local made = 0\n"
         "for i = 0, 399 do\n"
         "    if mesh.addSubset ( hMesh ) and mesh.createSubsetVertexBuffer ( hMesh, mesh.getSubsetCount ( hMesh ) - 1, 131072 ) then made = made + 1 end\n"
         "end\n"
         "print ( \"[Probe] meshes \" .. made )",
         "Vertex buffer of",
         {{1, 3}},
         "scene Room\nobject camera Eye Probe\n"},
        // Levels of detail added one after another, each with an empty index buffer: the entries
        // and the buffer objects they keep count, so they stop at the budget (in thousands).
        {"lodlist",
         "local hMesh = camera.createDistortionMesh ( application.getCurrentUserActiveCamera ( ) )\n"
         "mesh.addSubset ( hMesh )\n"
         "local n = mesh.getSubsetCount ( hMesh ) - 1\n"
         "mesh.createSubsetIndexBuffer ( hMesh, n, 0, 0 )\n"
         "local made, refused = 0, 0\n"
         "for i = 1, 400000 do\n"
         "    if mesh.createSubsetIndexBuffer ( hMesh, n, i, 0 ) then made = made + 1 else refused = refused + 1 end\n"
         "end\n"
         "print ( \"[Probe] lodlist \" .. math.floor ( made / 1000 ) .. \" \" .. math.floor ( refused / 1000 ) )",
         "Mesh level of detail of",
         {{40, 200}, {200, 360}},
         "scene Room\nobject camera Eye Probe\n"},
        // Labels whose 1 MiB text was kept.
        {"hudtext",
         mebibyte + "local u = application.getCurrentUser ( )\n"
                    "local kept = 0\n"
                    "for i = 1, 400 do\n"
                    "    local h = hud.newComponent ( u, hud.kComponentTypeLabel, \"L\" .. i )\n"
                    "    if h then\n"
                    "        hud.setLabelText ( h, s )\n"
                    "        if string.len ( hud.getLabelText ( h ) ) == 1048576 then kept = kept + 1 end\n"
                    "    end\n"
                    "end\n"
                    "print ( \"[Probe] hudtext \" .. kept )",
         "HUD text of",
         {{8, 16}}},
        // Items of one list, then whether the first refused call gave nil.
        {"hudlist",
         mebibyte + "local h = hud.newComponent ( application.getCurrentUser ( ), hud.kComponentTypeList, \"List\" )\n"
                    "local refused = 0\n"
                    "for i = 1, 400 do if hud.addListItem ( h, s ) == nil then refused = refused + 1 end end\n"
                    "print ( \"[Probe] hudlist \" .. hud.getListItemCount ( h ) .. \" \" .. refused )",
         "List item of",
         {{8, 16}, {384, 392}}},
        // Keys of 1 MiB each (the values are numbers).
        {"hashkeys",
         mebibyte + "local h = hashtable.newInstance ( )\n"
                    "for i = 1, 400 do hashtable.add ( h, s .. i, i ) end\n"
                    "print ( \"[Probe] hashkeys \" .. hashtable.getSize ( h ) )",
         "Hash table key of",
         {{8, 16}}},
        // Names and tags a script gives are kept with what they name: 1 MiB tags of actions,
        // timers and components, names of runtime scenes and environment variables (each kind
        // given back before the next), then packs asked for by 1 MiB addresses, which only the
        // peak shows (200 of them held would pass the margin). Forty tries of each kind, more than
        // twice what the budget keeps: a refused try still copies its mebibyte, which costs a
        // tenth of a second and more under the sanitizers on loaded cores.
        {"names",
         mebibyte + "local u = application.getCurrentUser ( )\n"
                    "local kept = \"\"\n"
                    "local function count ( make )\n"
                    "    local n = 0\n"
                    "    for i = 1, 40 do if make ( s .. i ) then n = n + 1 end end\n"
                    "    kept = kept .. \" \" .. n\n"
                    "end\n"
                    "count ( function ( t ) return hud.newAction ( u, t ) end )\n"
                    "while hud.getActionCount ( u ) > 0 do hud.destroyAction ( hud.getActionAt ( u, 0 ) ) end\n"
                    "count ( function ( t ) return hud.newTimer ( u, t ) end )\n"
                    "while hud.getTimerCount ( u ) > 0 do hud.destroyTimer ( hud.getTimerAt ( u, 0 ) ) end\n"
                    "count ( function ( t ) return hud.newComponent ( u, hud.kComponentTypeLabel, t ) end )\n"
                    "while hud.getComponentCount ( u ) > 0 do hud.destroyComponent ( hud.getComponentAt ( u, 0 ) ) end\n"
                    "count ( function ( t ) return application.createRuntimeScene ( t, \"\" ) end )\n"
                    "for i = 1, 40 do application.destroyRuntimeScene ( s .. i ) end\n"
                    "count ( function ( t ) application.setCurrentUserEnvironmentVariable ( t, 1 )\n"
                    "    return application.getCurrentUserEnvironmentVariable ( t ) end )\n"
                    "application.clearCurrentUserEnvironment ( )\n"
                    "count ( function ( t ) return user.setEnvironmentVariable ( u, t, 1 ) end )\n"
                    "application.clearCurrentUserEnvironment ( )\n"
                    "for i = 1, 200 do system.install ( s .. i ) end\n"
                    "print ( \"[Probe] names\" .. kept )",
         "HUD action tag of",
         // A runtime scene keeps its name twice: its own and the factory's index by name.
         {{8, 16}, {8, 16}, {8, 16}, {4, 16}, {8, 16}, {8, 16}}},
        // Tags of 1 MiB on new objects: each keeps its text twice.
        {"objecttags",
         mebibyte + "local sc = application.getCurrentUserScene ( )\n"
                    "local kept = 0\n"
                    "for i = 1, 40 do\n"
                    "    local o = scene.createRuntimeObject ( sc, \"\" )\n"
                    "    if o and scene.setObjectTag ( sc, o, s .. i ) then kept = kept + 1 end\n"
                    "end\n"
                    "print ( \"[Probe] objecttags \" .. kept )",
         "Object tag of",
         {{3, 8}}},
        // Activation zones named by 1 MiB texts.
        {"zones",
         mebibyte + "local sc = application.getCurrentUserScene ( )\n"
                    "local kept = 0\n"
                    "for i = 1, 40 do\n"
                    "    if scene.createActivationZone ( sc, s .. i, 0, 0, 0, 1, 1, 1 ) then kept = kept + 1 end\n"
                    "end\n"
                    "print ( \"[Probe] zones \" .. kept )",
         "Activation zone of",
         {{8, 16}}},
        // A million user ids in the diffusion list: ids made, refused, then the list's size, in
        // thousands.
        {"diffusion",
         "local made, refused = 0, 0\n"
         "for i = 1, 1000000 do\n"
         "    if microphone.addUserToDiffusionList ( i ) then made = made + 1 else refused = refused + 1 end\n"
         "end\n"
         "print ( \"[Probe] diffusion \" .. math.floor ( made / 1000 ) .. \" \" .. math.floor ( refused / 1000 ) .. \" \" ..\n"
         "       math.floor ( microphone.getDiffusionListUserCount ( ) / 1000 ) )",
         "Diffusion list entry of",
         {{100, 390}, {610, 900}, {100, 390}}},
        // List items given a cell in the last column a list may use: items whose cell was kept, in
        // hundreds; then list columns added, in thousands.
        {"listcells",
         "local h = hud.newComponent ( application.getCurrentUser ( ), hud.kComponentTypeList, \"List\" )\n"
         "local kept = 0\n"
         "for i = 1, 20000 do\n"
         "    local k = hud.addListItem ( h, \"\" )\n"
         "    if k then\n"
         "        hud.setListItemTextAt ( h, k, 255, \"x\" )\n"
         "        if hud.getListItemTextAt ( h, k, 255 ) == \"x\" then kept = kept + 1 end\n"
         "    end\n"
         "end\n"
         "hud.removeListAllItems ( h )\n"
         "local columns = 0\n"
         "for i = 1, 3000000 do if hud.addListColumn ( h ) < 4294967295 then columns = columns + 1 end end\n"
         "print ( \"[Probe] listcells \" .. math.floor ( kept / 100 ) .. \" \" .. math.floor ( columns / 1000 ) )",
         "List cell of",
         {{10, 45}, {1500, 2500}}},
        // Points of one curve, in thousands.
        {"curvepoints",
         "local o = scene.createRuntimeObject ( application.getCurrentUserScene ( ), \"\" )\n"
         "shape.addCurve ( o, 0 )\n"
         "for i = 1, 400000 do shape.addCurvePoint ( o, 0, i, 0, 0 ) end\n"
         "print ( \"[Probe] curvepoints \" .. math.floor ( shape.getCurvePointCount ( o, 0 ) / 1000 ) )",
         "Curve point of",
         {{40, 110}}},
        // Runtime objects with as many sensors as each may hold: the sensors made, in thousands,
        // then whether a sensor.add was refused. 4,000 objects would hold a million sensors; 16 MiB
        // holds at most 466,033 of their 36-byte records.
        {"sensors",
         "local sc = application.getCurrentUserScene ( )\n"
         "local made, refused = 0, 0\n"
         "for i = 1, 4000 do\n"
         "    local o = scene.createRuntimeObject ( sc, \"\" )\n"
         "    if o then\n"
         "        for k = 1, 256 do if sensor.add ( o, 1 ) then made = made + 1 else refused = refused + 1 end end\n"
         "    end\n"
         "end\n"
         "print ( \"[Probe] sensors \" .. math.floor ( made / 1000 ) .. \" \" .. ( refused > 0 and 1 or 0 ) )",
         // An object's first sensor also takes its sensor attribute: where the budget runs out
         // decides whether a sensor or the next object is refused first.
         "Sensor of|Sensor attribute of|Runtime object of",
         {{50, 466}, {0, 1}}},
        // Ball joints of one body to the world, in thousands.
        {"dynamicsjoints",
         "local o = scene.createRuntimeObject ( application.getCurrentUserScene ( ), \"\" )\n"
         "dynamics.createSphereBody ( o, 1 )\n"
         "local made = 0\n"
         "for i = 1, 200000 do if dynamics.createBallJoint ( o, nil, \"j\" .. i ) then made = made + 1 end end\n"
         "print ( \"[Probe] dynamicsjoints \" .. math.floor ( made / 1000 ) )",
         "Dynamics joint of",
         {{10, 30}}},
        // Composite bodies of 256 spheres, apart from each other, until one is refused: its
        // geometry is refused first.
        {"dynamicsbodies",
         "local sc = application.getCurrentUserScene ( )\n"
         "local made = 0\n"
         "for b = 1, 2000 do\n"
         "    local o = scene.createRuntimeObject ( sc, \"\" )\n"
         "    local whole = dynamics.createCompositeBody ( o )\n"
         "    for g = 1, 256 do whole = dynamics.addCompositeBodySphereGeometry ( o, 0.5, 0, 0, 0 ) and whole end\n"
         "    if whole and dynamics.finalizeCompositeBody ( o ) then\n"
         "        object.setTranslation ( o, b * 10, 0, 0, object.kGlobalSpace )\n"
         "        dynamics.enableCollisions ( o, true )\n"
         "        made = made + 1\n"
         "    end\n"
         "end\n"
         "print ( \"[Probe] dynamicsbodies \" .. made )",
         "Dynamics body geometry of",
         {{60, 130}}},
        // Local users made one after another, in hundreds, then whether one was refused. The
        // first refusal may be of a user's record or of its instance of the game's model.
        {"users",
         "local made, refused = 0, 0\n"
         "for i = 1, 8000 do if application.createUser ( ) then made = made + 1 else refused = refused + 1 end end\n"
         "print ( \"[Probe] users \" .. math.floor ( made / 100 ) .. \" \" .. ( refused > 0 and 1 or 0 ) )",
         "User of|AI model of",
         {{5, 40}, {1, 1}}},
        // Local users, each given labels up to the per-user count: components made, in
        // thousands, then whether one was refused.
        {"hudusers",
         "local made, refused = 0, 0\n"
         "for i = 1, 30 do\n"
         "    local u = application.createUser ( )\n"
         "    for k = 1, 10000 do\n"
         "        if u == nil then break end\n"
         "        if hud.newComponent ( u, hud.kComponentTypeLabel ) then made = made + 1 else refused = 1 break end\n"
         "    end\n"
         "end\n"
         "print ( \"[Probe] hudusers \" .. math.floor ( made / 1000 ) .. \" \" .. refused )",
         "HUD component of|Script handle table of",
         {{5, 40}, {1, 1}}},
        // Attributes made empty, then grown to 1 MiB by setAttributeValue.
        {"xmlattributes",
         mebibyte + "local root = xml.getRootElement ( xml.newInstance ( ) )\n"
                    "local kept = 0\n"
                    "for i = 1, 400 do\n"
                    "    local a = xml.appendElementAttribute ( root, \"a\" .. i, \"\" )\n"
                    "    if a then\n"
                    "        xml.setAttributeValue ( a, s )\n"
                    "        if string.len ( xml.getAttributeValue ( a ) ) == 1048576 then kept = kept + 1 end\n"
                    "    end\n"
                    "end\n"
                    "print ( \"[Probe] xmlattributes \" .. kept )",
         "XML value of",
         {{8, 16}}},
        // Results the string functions build outside the script heap are taken from the budget
        // before they are made: a call whose result does not fit fails with "not enough memory"
        // (0), and a small one after it works (1). 40 copies of a 1 MiB text in one format:
        {"format",
         mebibyte + "local args = { }\n"
                    "for i = 1, 40 do args[i] = s end\n"
                    "local ok = pcall ( string.format, string.rep ( \"%s\", 40 ), unpack ( args ) )\n"
                    "print ( \"[Probe] format \" .. ( ok and 1 or 0 ) .. \" \" .. ( string.format ( \"%s-%d\", \"a\", 3 ) == \"a-3\" and 1 or 0 ) )",
         "String result of",
         {{0, 0}, {1, 1}}},
        // Each byte of a 16 KiB text replaced by 2 KiB: 32 MiB.
        {"replace",
         "local ok = pcall ( string.replace, string.rep ( \"a\", 16384 ), \"a\", string.rep ( \"b\", 2048 ) )\n"
         "print ( \"[Probe] replace \" .. ( ok and 1 or 0 ) .. \" \" .. ( string.replace ( \"abcb\", \"b\", \"xy\" ) == \"axycxy\" and 1 or 0 ) )",
         "String result of",
         {{0, 0}, {1, 1}}},
        // string.rep takes its 40 MiB result first, and is refused (0); a small one works (1).
        {"rep",
         "local ok = pcall ( string.rep, \"ab\", 20971520 )\n"
         "print ( \"[Probe] rep \" .. ( ok and 1 or 0 ) .. \" \" .. ( string.rep ( \"ab\", 3 ) == \"ababab\" and 1 or 0 ) )",
         "String result of",
         {{0, 0}, {1, 1}}},
        // The digests, compare and toNumber read a 40 MiB text in place (a copy of each argument
        // passed the margin); the results of encodeUTF8 and encodeBase64 are taken first, and
        // refused (0 0). The text is joined in the script heap from pieces the budget holds.
        {"stringcopies",
         "local m = string.rep ( \"a\", 8388608 )\n"
         "local s = m .. m .. m .. m .. m\n"
         "local ok = pcall ( string.encodeUTF8, s, \"%x\" )\n"
         "local coded = pcall ( string.encodeBase64, s )\n"
         "print ( \"[Probe] stringcopies \" .. ( string.compare ( s, s ) == 0 and 1 or 0 ) .. \" \" ..\n"
         "        string.len ( string.md5 ( s ) ) .. \" \" .. string.len ( string.sha1 ( s ) ) .. \" \" ..\n"
         "        string.len ( string.hmacsha1 ( s, s ) ) .. \" \" .. string.len ( string.crc32 ( s ) ) .. \" \" ..\n"
         "        ( string.toNumber ( s ) == nil and 1 or 0 ) .. \" \" .. ( ok and 1 or 0 ) .. \" \" .. ( coded and 1 or 0 ) )",
         "String result of",
         {{1, 1}, {32, 32}, {40, 40}, {40, 40}, {8, 8}, {1, 1}, {0, 0}, {0, 0}}},
        // A million commas make a million elements: refused whole (false, nothing added), and a
        // small explode after it adds its two.
        {"explode",
         "local t = table.newInstance ( )\n"
         "local r = string.explode ( string.rep ( \",\", 1000000 ), t, \",\" )\n"
         "local kept = table.getSize ( t )\n"
         "string.explode ( \"a,b\", t, \",\" )\n"
         "print ( \"[Probe] explode \" .. ( r and 1 or 0 ) .. \" \" .. kept .. \" \" .. table.getSize ( t ) )",
         "Table element of",
         {{0, 0}, {0, 0}, {2, 2}}},
        // Sounds kept loaded, all asked in one frame: each takes its decoded size before its
        // decoder starts, so they cannot all pass the budget before any is counted.
        {"sounds",
         "for i = 0, 29 do application.forceResourceToStayLoaded ( \"R\" .. i, 12, true ) end\n"
         "print ( \"[Probe] sounds 1\" )",
         "Sound of",
         {{1, 1}},
         "scene Room\n",
         "sounds"},
        {"musics",
         "for i = 0, 7 do application.forceResourceToStayLoaded ( \"R\" .. i, 13, true ) end\n"
         "print ( \"[Probe] musics 1\" )",
         "Music of",
         {{1, 1}},
         "scene Room\n",
         "musics"},
        {"fonts",
         "for i = 0, 7 do application.forceResourceToStayLoaded ( \"R\" .. i, application.kResourceTypeFont, true ) end\n"
         "print ( \"[Probe] fonts 1\" )",
         "Font of",
         {{1, 1}},
         "scene Room\n",
         "fonts"},
        // Kinds a pack fills with its own bytes, kept loaded: one of 8 MiB fits the budget, the
        // rest are refused and do not load.
        {"xmls",
         "for i = 0, 31 do application.forceResourceToStayLoaded ( \"R\" .. i, 6, true ) end\n"
         "print ( \"[Probe] xmls \" .. application.getLoadedResourceCount ( 6 ) )",
         "XML template of",
         {{1, 1}},
         "scene Room\n",
         "xmls"},
        {"heightmaps",
         "for i = 0, 31 do application.forceResourceToStayLoaded ( \"R\" .. i, 23, true ) end\n"
         "print ( \"[Probe] heightmaps \" .. application.getLoadedResourceCount ( 23 ) )",
         "Height map of",
         {{1, 1}},
         "scene Room\n",
         "heightmaps"},
        {"huds",
         "for i = 0, 31 do application.forceResourceToStayLoaded ( \"R\" .. i, 19, true ) end\n"
         "print ( \"[Probe] huds \" .. application.getLoadedResourceCount ( 19 ) )",
         "HUD template of",
         {{1, 1}},
         "scene Room\n",
         "huds"},
        {"chunks",
         "local before = application.getLoadedResourceCount ( 5 ) -- the model's own\n"
         "for i = 0, 31 do application.forceResourceToStayLoaded ( \"R\" .. i, 5, true ) end\n"
         "print ( \"[Probe] chunks \" .. ( application.getLoadedResourceCount ( 5 ) - before ) )",
         "Compiled chunk of",
         {{1, 1}},
         "scene Room\n",
         "chunks"},
        // Clips of 40,000 channels without tracks (480 KB each, about 5 MiB held): a few fit.
        {"clips",
         "for i = 0, 31 do application.forceResourceToStayLoaded ( \"R\" .. i, 9, true ) end\n"
         "print ( \"[Probe] clips \" .. application.getLoadedResourceCount ( 9 ) )",
         "Animation clip of",
         {{1, 3}},
         "scene Room\n",
         "clips"},
        // Each of three crates gets a lightmap of 8192 x 8192 texels (64 MiB, 64 KiB packed): past
        // the budget each is skipped before its pixels are read, and the scene plays on.
        {"lightmaps",
         "print ( \"[Probe] lightmaps \" .. scene.getObjectCount ( application.getCurrentUserScene ( ) ) )",
         "Lightmap of",
         {{3, 3}},
         "scene Room\npiece Crates\n",
         "lightmaps"},
        // Three crates' colliders over one mesh of 20,000 triangles, the scene made again and
        // entered 40 times at run time: the 120 colliders' triangles are identical, so they are
        // built once (each copied them and built the collision data over them: 500 MB more).
        {"colliders",
         "local made = 0\n"
         "for i = 1, 40 do\n"
         "    if application.createRuntimeScene ( \"S\" .. i, \"Room\" ) and\n"
         "       user.setScene ( application.getCurrentUser ( ), \"S\" .. i ) then made = made + 1 end\n"
         "end\n"
         "print ( \"[Probe] colliders \" .. made )",
         "",
         {{40, 40}},
         "scene Room\npiece Crates\n",
         "colliders"},
        // Entries that name one small resource many times: 64 texture clips of the most frames a
        // clip may have (65,536) and an animation bank's 1,000,000 entries (12 MB): some clips fit,
        // and one bank.
        {"texclips",
         "for i = 0, 63 do application.forceResourceToStayLoaded ( \"R\" .. i, 17, true ) end\n"
         "print ( \"[Probe] texclips \" .. application.getLoadedResourceCount ( 17 ) )",
         "Texture clip frame of",
         {{1, 63}},
         "scene Room\n",
         "texclips"},
        {"banks",
         "for i = 0, 2 do application.forceResourceToStayLoaded ( \"R\" .. i, 10, true ) end\n"
         "print ( \"[Probe] banks \" .. application.getLoadedResourceCount ( 10 ) )",
         "Animation bank entry of",
         {{1, 1}},
         "scene Room\n",
         "banks"},
        // Skeletons of 255 joints of 1,023-byte names (about 290 KB held each), and sound banks of
        // 65,536 entries naming one short sound (768 KiB held each): some tens of skeletons fit,
        // and a few banks; a refused bank looks none of its names up.
        {"skeletons",
         "for i = 0, 99 do application.forceResourceToStayLoaded ( \"R\" .. i, 11, true ) end\n"
         "print ( \"[Probe] skeletons \" .. application.getLoadedResourceCount ( 11 ) )",
         "Skeleton joint of",
         {{1, 99}},
         "scene Room\n",
         "skeletons",
         kBudget,
         "Malformed skeleton file"},
        {"soundbanks",
         "for i = 0, 63 do application.forceResourceToStayLoaded ( \"R\" .. i, 18, true ) end\n"
         "print ( \"[Probe] soundbanks \" .. application.getLoadedResourceCount ( 18 ) )",
         "Sound bank entry of",
         {{1, 21}},
         "scene Room\n",
         "soundbanks",
         kBudget,
         "Malformed sound bank file"},

        // A mesh of one skinned subset of 2,500,000 joint keys (10 MB): the 20 MB its joint list
        // holds is charged before it is filled; the mesh does not load.
        {"joints",
         "local before = application.getLoadedResourceCount ( 2 )\n"
         "application.forceResourceToStayLoaded ( \"R0\", 2, true )\n"
         "print ( \"[Probe] joints \" .. ( application.getLoadedResourceCount ( 2 ) - before ) )",
         "Mesh joints of",
         {{0, 0}},
         "scene Room\n",
         "joints",
         kBudget,
         "Malformed mesh file"},

        // A mesh of 100,000 level-of-detail index buffers of one index each (1.1 MB): each buffer
        // holds far more than its two bytes, and is charged so; the mesh does not load. Whether a
        // buffer or the record of a level meets the budget's end depends on the bytes held before.
        {"lods",
         "local before = application.getLoadedResourceCount ( 2 )\n"
         "application.forceResourceToStayLoaded ( \"R0\", 2, true )\n"
         "print ( \"[Probe] lods \" .. ( application.getLoadedResourceCount ( 2 ) - before ) )",
         "Index buffer of|Mesh level of detail of",
         {{0, 0}},
         "scene Room\n",
         "lods",
         kBudget,
         "Malformed mesh file"},
        // AI models whose one variable carries an 8 MiB extra text: one fits.
        {"aimtexts",
         "local before = application.getLoadedResourceCount ( 8 )\n"
         "for i = 0, 5 do application.forceResourceToStayLoaded ( \"R\" .. i, 8, true ) end\n"
         "print ( \"[Probe] aimtexts \" .. ( application.getLoadedResourceCount ( 8 ) - before ) )",
         "AI model variable text of",
         {{0, 1}},
         "scene Room\n",
         "aimtexts",
         kBudget,
         "",
         // Each model's file is read and judged with its 8 MiB text held more than once, and the
         // peak has varied with the machine's load (about 140 MiB past the quiet run alone, 157 MiB
         // once beside a build): the count above is what tells a text kept past the budget.
         256l << 20},
        // 30,000 small AI models (one number variable each), forced to stay loaded one after the
        // other: their records, entries and what registering them keeps stop at the budget (about
        // 19,000 fit), with its line alone (no line per model). Their glue lives in the script
        // heap, which has a limit of its own (256 MiB by default) beside the budget.
        {"aimodels",
         "local before = application.getLoadedResourceCount ( 8 )\n"
         "for i = 0, 29999 do application.forceResourceToStayLoaded ( \"R\" .. i, 8, true ) end\n"
         "print ( \"[Probe] aimodels \" .. ( application.getLoadedResourceCount ( 8 ) - before ) )",
         "AI model of",
         {{1000, 25000}},
         "scene Room\n",
         "aimodels",
         kBudget,
         "Could not load resource",
         kMargin + (256l << 20)},

        // Copies are taken whole before they are made: a table.copy past the budget leaves its
        // target as it was (whole copies, then targets that kept their one element).
        {"tablecopy",
         mebibyte + "local t = table.newInstance ( )\n"
                    "for i = 1, 4 do table.add ( t, s ) end\n"
                    "local whole, kept, held = 0, 0, { }\n"
                    "for k = 1, 6 do\n"
                    "    local c = table.newInstance ( )\n"
                    "    table.add ( c, 1 )\n"
                    "    table.copy ( c, t )\n"
                    "    if table.getSize ( c ) == 4 and string.len ( table.getAt ( c, 3 ) ) == 1048576 then whole = whole + 1 end\n"
                    "    if table.getSize ( c ) == 1 and table.getAt ( c, 0 ) == 1 then kept = kept + 1 end\n"
                    "    held [ k ] = c\n"
                    "end\n"
                    "print ( \"[Probe] tablecopy \" .. whole .. \" \" .. kept )",
         "Table copy of",
         {{2, 3}, {3, 4}}},
        // A table stored in a table is a copy too: whole ones, then how many were cut short.
        {"tablestore",
         mebibyte + "local t = table.newInstance ( )\n"
                    "for i = 1, 4 do table.add ( t, s ) end\n"
                    "local h = table.newInstance ( )\n"
                    "for k = 1, 6 do table.add ( h, t ) end\n"
                    "local whole, cut = 0, 0\n"
                    "for k = 0, table.getSize ( h ) - 1 do\n"
                    "    local e = table.getAt ( h, k )\n"
                    "    if e then\n"
                    "        if string.len ( table.getAt ( e, 3 ) or \"\" ) == 1048576 then whole = whole + 1 else cut = cut + 1 end\n"
                    "    end\n"
                    "end\n"
                    "print ( \"[Probe] tablestore \" .. whole .. \" \" .. cut )",
         "Table copy of",
         {{2, 3}, {0, 0}}},
        // Room reserved ahead of a table's adds is held as its elements would be: reserves of
        // 200,000 elements (6 MiB or more each) succeed while they fit, then give false.
        {"tablereserve",
         "local made, refused, held = 0, 0, { }\n"
         "for k = 1, 8 do\n"
         "    local t = table.newInstance ( )\n"
         "    if table.reserve ( t, 200000 ) then made = made + 1 else refused = refused + 1 end\n"
         "    held [ k ] = t\n"
         "end\n"
         "print ( \"[Probe] tablereserve \" .. made .. \" \" .. refused )",
         "Table room of",
         {{1, 2}, {6, 7}}},
        // hashtable.copy: whole copies, then targets left empty as they were.
        {"hashcopy",
         mebibyte + "local h = hashtable.newInstance ( )\n"
                    "for i = 1, 4 do hashtable.add ( h, \"k\" .. i, s ) end\n"
                    "local whole, kept, held = 0, 0, { }\n"
                    "for k = 1, 6 do\n"
                    "    local c = hashtable.newInstance ( )\n"
                    "    hashtable.copy ( c, h )\n"
                    "    if hashtable.getSize ( c ) == 4 and string.len ( hashtable.get ( c, \"k4\" ) ) == 1048576 then whole = whole + 1 end\n"
                    "    if hashtable.getSize ( c ) == 0 then kept = kept + 1 end\n"
                    "    held [ k ] = c\n"
                    "end\n"
                    "print ( \"[Probe] hashcopy \" .. whole .. \" \" .. kept )",
         "Hash table copy of",
         {{2, 3}, {3, 4}}},
        // A document whose text is many times its tree (each '&' is written as five bytes): the
        // text is refused as it grows (toString gives "", send false).
        {"xmltext",
         "local doc = xml.newInstance ( )\n"
         "xml.setElementValue ( xml.getRootElement ( doc ), string.rep ( \"&\", 4000000 ) )\n"
         "local sent = xml.send ( doc, \"http://127.0.0.1:9/x\" )\n"
         "print ( \"[Probe] xmltext \" .. string.len ( xml.toString ( doc ) ) .. \" \" .. ( sent and 1 or 0 ) )",
         "XML text of",
         {{0, 0}, {0, 0}}},
        // Events waiting in the queue hold their arguments: 2,000 of 60 KB due in a day.
        {"messages",
         "local u = application.getCurrentUser ( )\n"
         "local s = string.rep ( \"m\", 60000 )\n"
         "for i = 1, 2000 do user.postEvent ( u, 86400 + i, \"Probe\", \"onNever\", s ) end\n"
         "print ( \"[Probe] messages 1\" )",
         "Message queue room for its messages and a new one of",
         {{1, 1}}},
        // The same under a budget of 256 MiB, 12,000 of them: what the queue holds with its spare
        // room, and its old and new blocks while it grows, stay within the budget.
        {"queuepeak",
         "local u = application.getCurrentUser ( )\n"
         "local s = string.rep ( \"m\", 60000 )\n"
         "for i = 1, 12000 do user.postEvent ( u, 86400 + i, \"Probe\", \"onNever\", s ) end\n"
         "print ( \"[Probe] queuepeak 1\" )",
         "Message queue room for its messages and a new one of",
         {{1, 1}},
         "scene Room\n",
         "",
         256l << 20},
        // HUD action programs hold their text arguments: 40 actions given 1 MiB each.
        {"hudaction",
         mebibyte + "local u = application.getCurrentUser ( )\n"
                    "for k = 1, 40 do\n"
                    "    local a = hud.newAction ( u )\n"
                    "    hud.beginActionCommand ( a, hud.kCommandTypeSendEventToUser )\n"
                    "    hud.pushActionCommandArgument ( a, s )\n"
                    "    hud.endActionCommand ( a )\n"
                    "end\n"
                    "print ( \"[Probe] hudaction 1\" )",
         "HUD action of",
         {{1, 1}}},
        // Call arguments stay in their action until its next call: 60 actions called with four
        // 1 MiB texts each.
        {"hudargs",
         mebibyte + "local u = application.getCurrentUser ( )\n"
                    "for k = 1, 60 do\n"
                    "    hud.newAction ( u, \"A\" .. k )\n"
                    "    hud.callAction ( u, \"A\" .. k, s, s, s, s )\n"
                    "end\n"
                    "print ( \"[Probe] hudargs 1\" )",
         "HUD action value of",
         {{1, 1}}},
        // Each document sent leaves its text in the cache, counted: 30 documents of 1 MiB sent
        // to a local file, each emptied after, reach the budget (the next text is refused).
        {"xmlsend",
         mebibyte + "local held = { }\n"
                    "for k = 1, 30 do\n"
                    "    local d = xml.newInstance ( )\n"
                    "    xml.setElementValue ( xml.getRootElement ( d ), s )\n"
                    "    xml.send ( d, \"file://sent.xml\" )\n"
                    "    xml.empty ( d )\n"
                    "    held [ k ] = d\n"
                    "end\n"
                    "print ( \"[Probe] xmlsend 1\" )",
         "XML text of",
         {{1, 1}}},
        // Downloads queued in one frame hold their requests until they run: past the budget a
        // request is not made and its file fails at once (a negative status). Nobody listens on
        // port 1; nothing connects within the frame. Counted in thousands.
        {"downloads",
         "local made, failed = 0, 0\n"
         "for i = 1, 40000 do cache.addFile ( \"d\" .. i .. \".bin\", \"http://127.0.0.1:1/d\" .. i ) end\n"
         "for i = 1, 40000 do\n"
         "    if cache.getFileStatus ( \"d\" .. i .. \".bin\" ) < 0 then failed = failed + 1 else made = made + 1 end\n"
         "end\n"
         "print ( \"[Probe] downloads \" .. math.floor ( made / 1000 ) .. \" \" .. math.floor ( failed / 1000 ) )",
         "An HTTP request of|Cache entry of",
         {{2, 39}, {1, 38}}},
        // The clipboard keeps a copy of the text a script sets: a 24 MiB one (joined in the script
        // heap, as `string.rep` of it is refused by the budget itself) is refused and the 1 MiB one
        // set before stays (in MiB).
        {"clipboard",
         mebibyte + "system.setClipboardText ( s )\n"
                    "local q = s .. s .. s .. s\n"
                    "system.setClipboardText ( q .. q .. q .. q .. q .. q )\n"
                    "print ( \"[Probe] clipboard \" .. string.len ( system.getClipboardText ( ) ) / 1048576 )",
         "Clipboard text of",
         {{1, 1}}},
        // The environment's texts and server URL keep copies of the game's texts: a 24 MiB title,
        // name or URL is refused and the 1 MiB title and URL set before stay (in MiB), and the
        // user package's setter gives false.
        {"envtexts",
         mebibyte + "local u = application.getCurrentUser ( )\n"
                    "application.setCurrentUserEnvironmentTitle ( s )\n"
                    "application.setCurrentUserEnvironmentURL ( s )\n"
                    "local q = s .. s .. s .. s\n"
                    "local big = q .. q .. q .. q .. q .. q\n"
                    "application.setCurrentUserEnvironmentTitle ( big )\n"
                    "application.setCurrentUserEnvironmentURL ( big )\n"
                    "local named = user.setEnvironmentName ( u, big )\n"
                    "print ( \"[Probe] envtexts \" .. string.len ( user.getEnvironmentTitle ( u ) ) / 1048576 .. \" \" ..\n"
                    "        string.len ( application.getCurrentUserEnvironmentURL ( ) ) / 1048576 .. \" \" ..\n"
                    "        ( named and 1 or 0 ) )",
         "User environment text of|Environment server URL of",
         {{1, 1}, {1, 1}, {0, 0}}},
        // A local save holds its content and the compressed copy while it writes: a 6 MiB variable
        // (its value counted already) does not fit beside them, a 1 MiB one does.
        {"envsave",
         mebibyte + "application.setCurrentUserEnvironmentName ( \"Big\" )\n"
                    "application.setCurrentUserEnvironmentVariable ( \"v\", string.rep ( s, 6 ) )\n"
                    "local big = application.saveCurrentUserEnvironment ( )\n"
                    "application.setCurrentUserEnvironmentVariable ( \"v\", s )\n"
                    "local small = application.saveCurrentUserEnvironment ( )\n"
                    "print ( \"[Probe] envsave \" .. ( big and 1 or 0 ) .. \" \" .. ( small and 1 or 0 ) )",
         "Environment save of",
         {{0, 0}, {1, 1}}},
        // Every handle a getter gives holds an entry until the handler ends: the table stops at
        // the budget (a million entries of 16 bytes) and the getter gives nil past it. Counted
        // in thousands (the script's numbers print six digits).
        {"handles",
         "local made, refused = 0, 0\n"
         "for i = 1, 1500000 do\n"
         "    if application.getCurrentUser ( ) then made = made + 1 else refused = refused + 1 end\n"
         "end\n"
         "print ( \"[Probe] handles \" .. math.floor ( made / 1000 ) .. \" \" .. math.floor ( refused / 1000 ) )",
         "Script handle table of",
         {{250, 1049}, {451, 1250}}},
    };
    // Freed blocks stay resident in the sanitizer's quarantine (256 MiB by default): the cases free
    // a mebibyte text per call, which would hide what the budget keeps.
    struct SanitizerOptions {
        const char* inherited = std::getenv("ASAN_OPTIONS");
        const std::string kept = inherited != nullptr ? inherited : "";
        SanitizerOptions() { setenv("ASAN_OPTIONS", (kept + ":quarantine_size_mb=16").c_str(), 1); }
        ~SanitizerOptions() { inherited != nullptr ? setenv("ASAN_OPTIONS", kept.c_str(), 1) : unsetenv("ASAN_OPTIONS"); }
    } const sanitizerOptions;
    long quietKilobytes = 0;
    for (const Case& c : cases) {
        if (std::string(c.name) != "quiet" && std::find(wanted.begin(), wanted.end(), c.name) == wanted.end())
            continue;
        Folder game;
        ASSERT_EQ(BuildGame(game, "state Run - Probe/Run_onLoop.lua -\ninitial Run\n",
                            {{"Run_onLoop.lua", "function Probe.Run_onLoop ( )\n"
                                                "    if gDone then return end\n"
                                                "    if application.getCurrentUserScene ( ) == nil then\n"
                                                "        application.setCurrentUserScene ( \"Room\" )\n"
                                                "        return\n"
                                                "    end\n"
                                                "    gDone = true\n    " +
                                                    c.code +
                                                    "\n    application.quit ( )\n"
                                                    "end\n"}}),
                  "");
        // A scene, and the game file again with it, packed again.
        WriteText(game / "src/Room.scene", c.scene);
        const std::map<std::string, std::pair<std::string, std::string>> written = {
            {"xmls", {"XML", ".xml"}}, {"heightmaps", {"HeightMaps", ".hmp"}}, {"huds", {"HUD", ".hud"}},
            {"chunks", {"Scripts", ".lub"}}, {"clips", {"AnimClips", ".ani"}},
            {"texclips", {"TextureClips", ".txc"}}, {"banks", {"AnimBanks", ".anb"}}, {"lods", {"Meshes", ".msh"}},
            {"aimtexts", {"AIModels", ".aim"}}, {"aimodels", {"AIModels", ".aim"}},
            {"joints", {"Meshes", ".msh"}}, {"skeletons", {"Skeletons", ".ske"}}, {"soundbanks", {"SoundBanks", ".snb"}}};
        if (written.count(c.resources) != 0) {
            const std::string folder = game / ("Stage/Resources/" + written.at(c.resources).first);
            std::filesystem::create_directories(folder);
            const std::string header("\x03\0\0\0QvX\0", 8); // the resource header, version 0
            std::string contents;
            if (c.resources == "xmls" || c.resources == "chunks") {
                // A compiled chunk is kept as the file's bytes, whatever they are.
                contents.reserve(8u << 20);
                while (contents.size() < (8u << 20))
                    contents += "<a/>";
            } else if (c.resources == "heightmaps") {
                // Five header values, then the count of the zero samples that fill 8 MiB.
                const std::uint32_t count = ((8u << 20) - 20) / 4;
                contents = header + std::string(8, '\0') + std::string(reinterpret_cast<const char*>(&count), 4);
                contents.resize(contents.size() + std::size_t(count) * 4);
            } else if (c.resources == "clips") {
                // Version 2: the count, then each channel's key (ascending), section size and
                // track count of 0.
                const std::uint32_t count = 40000;
                contents = std::string("\x03\0\0\0QvX\x02", 8) + std::string(reinterpret_cast<const char*>(&count), 4);
                for (std::uint32_t key = 1; key <= count; ++key) {
                    const std::uint32_t entry[3] = {key, 4, 0};
                    contents.append(reinterpret_cast<const char*>(entry), sizeof entry);
                }
            } else if (c.resources == "texclips") {
                // Version 0: the count, then 65,536 frames naming the one 1 x 1 picture "T".
                const std::uint32_t count = 65536;
                contents = header + std::string(reinterpret_cast<const char*>(&count), 4);
                for (std::uint32_t i = 0; i < count; ++i)
                    contents.append("\x01\0\0\0T", 5);
                std::filesystem::create_directories(game / "Stage/Resources/Textures");
                WriteText(game / "Stage/Resources/Textures/T.tga",
                          std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x20\x08\xff\xff\xff\xff", 22));
            } else if (c.resources == "banks") {
                // Version 2: the count, then 1,000,000 entries, each naming the clip "c" (no channels).
                const std::uint32_t count = 1000000;
                contents = std::string("\x03\0\0\0QvX\x02", 8) + std::string(reinterpret_cast<const char*>(&count), 4);
                for (std::uint32_t index = 0; index < count; ++index) {
                    contents.append(reinterpret_cast<const char*>(&index), 4);
                    contents.append("\x01\0\0\0c", 5);
                }
                std::filesystem::create_directories(game / "Stage/Resources/AnimClips");
                WriteText(game / "Stage/Resources/AnimClips/c.ani", std::string("\x03\0\0\0QvX\x02\0\0\0\0", 12));
            } else if (c.resources == "skeletons") {
                // Version 3, no flags, 255 joints: each section's key, transform, parent key of
                // 0 and a name of the most bytes a joint's name may hold.
                const std::uint32_t count = 255, nameLength = 1023, section = 64 + 4 + nameLength;
                contents = std::string("\x03\0\0\0QvX\x03", 8) + std::string(4, '\0') +
                           std::string(reinterpret_cast<const char*>(&count), 4);
                for (std::uint32_t key = 1; key <= count; ++key) {
                    contents.append(reinterpret_cast<const char*>(&section), 4);
                    contents.append(reinterpret_cast<const char*>(&key), 4);
                    contents += std::string(60, '\0');
                    contents.append(reinterpret_cast<const char*>(&nameLength), 4);
                    contents += std::string(nameLength, 'j');
                }
            } else if (c.resources == "soundbanks") {
                // Version 2: the count, then 65,536 entries in index order, each naming the sound "B".
                const std::uint32_t count = 65536;
                contents = std::string("\x03\0\0\0QvX\x02", 8) + std::string(reinterpret_cast<const char*>(&count), 4);
                for (std::uint32_t index = 0; index < count; ++index) {
                    contents.append(reinterpret_cast<const char*>(&index), 4);
                    contents.append("\x01\0\0\0B", 5);
                }
                std::filesystem::create_directories(game / "Stage/Resources/Sounds");
                const ToolRun made = RunTool(
                    {CORVANE_K7ZMEDIA, "wav", game / "Stage/Resources/Sounds/B.snd", "--seconds", "0.01"});
                ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
            } else if (c.resources == "joints") {
                // Version 10, no bounds or flags, one subset: the skinned flag, a one-vertex buffer,
                // then the joint keys (all 0) and the subset's bounds.
                const std::uint32_t count = 2500000, one = 1, skinnedFlag = 4;
                auto put = [&contents](const void* bytes, std::size_t size) {
                    contents.append(static_cast<const char*>(bytes), size);
                };
                contents = std::string("\x03\0\0\0QvX\x0a", 8) + std::string(44, '\0');
                put(&one, 4);
                put(&skinnedFlag, 4);
                contents += std::string(4, '\0') + std::string(4, '\xff') + '\x03';
                put(&one, 4);
                contents += std::string("\x20\x01\0", 3) + std::string(32, '\0');
                put(&count, 4);
                contents += std::string(std::size_t(count) * 4, '\0') + std::string(24, '\0');
            } else if (c.resources == "lods") {
                // Version 10, no bounds or flags, one subset: the LOD flag, a one-vertex buffer,
                // then the LOD records (a threshold and an index buffer of one 2-byte index).
                const std::uint32_t count = 100000, one = 1, lodFlag = 2;
                auto put = [&contents](const void* bytes, std::size_t size) {
                    contents.append(static_cast<const char*>(bytes), size);
                };
                contents = std::string("\x03\0\0\0QvX\x0a", 8) + std::string(44, '\0');
                put(&one, 4);
                put(&lodFlag, 4);
                contents += std::string(4, '\0') + std::string(4, '\xff') + '\x03';
                put(&one, 4);
                contents += std::string("\x20\x01\0", 3) + std::string(32, '\0');
                put(&count, 4);
                for (std::uint32_t i = 0; i < count; ++i) {
                    const float threshold = 0.0f;
                    put(&threshold, 4);
                    put(&one, 4);
                    contents += std::string("\x02\0\0", 3);
                }
                contents += std::string(24, '\0');
            } else if (c.resources == "aimtexts" || c.resources == "aimodels") {
                // Version 10 and its stored word; one number variable "v" whose first extra text
                // is 8 MiB (none for the many small models); no functions, states, initial state
                // or handlers.
                const std::uint32_t one = 1, length = c.resources == "aimtexts" ? 8u << 20 : 0,
                                    section = 4 + 1 + 4 + 4 + length + 4 + 2 + 4;
                auto put = [&contents](const void* bytes, std::size_t size) {
                    contents.append(static_cast<const char*>(bytes), size);
                };
                const float value = 1.0f;
                contents = std::string("\x03\0\0\0QvX\x0a", 8) + std::string(4, '\0');
                put(&one, 4);
                put(&section, 4);
                put(&one, 4);
                contents += 'v';
                put(&one, 4);
                put(&length, 4);
                contents += std::string(length, 'a');
                put(&value, 4);
                contents += std::string(2 + 4, '\0');
                contents += std::string(16, '\0');
            } else {
                // The initial action's text fills the file; no elements, actions or timers.
                const std::uint32_t length = (8u << 20) - 36, section = length + 4;
                contents = header + std::string(reinterpret_cast<const char*>(&section), 4) +
                           std::string(reinterpret_cast<const char*>(&length), 4) + std::string(length, 'a') +
                           std::string("\x04\0\0\0\0\0\0\0\x02\0\0\0\0\0\x02\0\0\0\0\0", 20);
            }
            const int files = c.resources == "banks"                                   ? 3
                              : c.resources == "texclips"                              ? 64
                              : c.resources == "lods" || c.resources == "joints"       ? 1
                              : c.resources == "aimtexts"                              ? 6
                              : c.resources == "skeletons"                             ? 100
                              : c.resources == "soundbanks"                            ? 64
                              : c.resources == "aimodels"                              ? 30000
                                                                                       : 32;
            for (int i = 0; i < files; ++i)
                WriteText(folder + "/R" + std::to_string(i) + written.at(c.resources).second, contents);
        } else if (!c.resources.empty()) {
            const std::string stage = game / "Stage";
            const bool sounds = c.resources == "sounds";
            const bool musics = c.resources == "musics";
            const std::string source = game / (sounds ? "long.snd" : musics ? "padded.mus" : "zeros.ttf");
            if (sounds || musics) {
                const ToolRun made =
                    RunTool(sounds ? std::vector<std::string>{CORVANE_K7ZMEDIA, "ogg", source, "--seconds", "60", "--rate",
                                                              "44100", "--channels", "2", "--frequency", "0"}
                                   : std::vector<std::string>{CORVANE_K7ZMEDIA, "ogg", source, "--seconds", "1"});
                ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
            }
            if (!sounds && !musics)
                WriteText(source, "");
            // Zeros after a music's last page, or a font's data of zeros.
            if (!sounds)
                std::filesystem::resize_file(source, 24u << 20);
            const std::string folder = stage + (sounds ? "/Resources/Sounds" : "/Resources/Musics");
            if (sounds || musics)
                std::filesystem::create_directories(folder);
            for (int i = 0; i < (sounds ? 30 : 8); ++i) {
                const std::string name = "R" + std::to_string(i);
                if (sounds || musics) {
                    std::filesystem::copy_file(source, folder + "/" + name + (sounds ? ".snd" : ".mus"));
                    continue;
                }
                const ToolRun font = RunTool({CORVANE_DEMO_FONT_BUILDER, stage, name, source});
                ASSERT_EQ(font.exitCode, 0) << font.out << font.err;
            }
        }
        WriteText(game / "src/Probe.game", "identifier 1\naimodel Probe\nscene 0 Room\n");
        for (const std::vector<std::string>& step :
             {std::vector<std::string>{CORVANE_DEMO_SCENE_BUILDER, game / "Stage", game / "src/Room.scene"},
              std::vector<std::string>{CORVANE_K7ZGAME, game / "Stage/Games/Probe.gam", game / "src/Probe.game"},
              std::vector<std::string>{CORVANE_K7ZPACK, game / "Bundle/K7ZMain.zpq", game / "Stage"}}) {
            // The crates of the built scene get their lightmaps, or their mesh is replaced.
            if (step[0] == std::string(CORVANE_K7ZPACK) && c.resources == "lightmaps") {
                const std::string lit = WithCrateLightmaps(ReadText(game / "Stage/Scenes/Room.scn"), 8192);
                ASSERT_FALSE(lit.empty()) << c.name << ": the scene file has no crates or lightmap section to fill";
                WriteText(game / "Stage/Scenes/Room.scn", lit);
            }
            if (step[0] == std::string(CORVANE_K7ZPACK) && c.resources == "colliders")
                WriteText(game / "Stage/Resources/Meshes/Crate.msh", SeparateTrianglesMesh(20000));
            const ToolRun run = RunTool(step);
            ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        }
        const auto started = std::chrono::steady_clock::now();
        // Textures load only with a graphics device.
        Child player(PlayerCommand(game, {"GameMemoryLimit=" + std::to_string(c.budget)}, c.resources == "texclips", 600),
                     game / "player.log");
        EXPECT_EQ(player.Finish(300), 0) << c.name << "\n" << player.Output() << player.Errors();
        const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const auto results = Results(player.Output());
        const auto found = results.find(c.name);
        std::printf("%s: %s, peak %ld KiB\n", c.name, found != results.end() ? found->second.c_str() : "(none)",
                    player.PeakKilobytes());
        ASSERT_NE(found, results.end()) << c.name << "\n" << player.Output() << player.Errors();
        std::istringstream numbers(found->second);
        for (const auto& [low, high] : c.bounds) {
            long number = -1;
            numbers >> number;
            EXPECT_GE(number, low) << c.name << ": " << found->second;
            EXPECT_LE(number, high) << c.name << ": " << found->second;
        }
        if (!c.logLine.empty()) {
            const std::string limitText =
                " bytes refused: the game's memory budget of " + std::to_string(c.budget) + " bytes";
            const std::string errors = player.Errors();
            std::size_t lines = 0;
            for (std::size_t at = 0; (at = errors.find(limitText, at)) != std::string::npos; at += limitText.size())
                ++lines;
            bool logged = false;
            for (std::size_t from = 0; from <= c.logLine.size();) {
                const std::size_t to = std::min(c.logLine.find('|', from), c.logLine.size());
                logged = logged || errors.find(c.logLine.substr(from, to - from)) != std::string::npos;
                from = to + 1;
            }
            EXPECT_TRUE(logged) << c.name << ": none of \"" << c.logLine << "\"\n" << errors;
            if (!c.absentLine.empty()) {
                EXPECT_EQ(errors.find(c.absentLine), std::string::npos) << c.name << "\n" << errors;
            }
            // At most one line per period of the log's rate limit, however many calls were refused
            // (a loaded machine plays longer, so the periods are counted over this play).
            EXPECT_GE(lines, 1u) << c.name;
            EXPECT_LE(lines, 1 + static_cast<std::size_t>(played / kBudgetLogPeriodSeconds))
                << c.name << " played " << played << " s\n" << errors;
        }
        if (quietKilobytes == 0)
            quietKilobytes = player.PeakKilobytes();
        else
            EXPECT_LT(player.PeakKilobytes() - quietKilobytes, (c.budget + c.margin) / 1024)
                << c.name << ": peak " << player.PeakKilobytes() << " KiB, quiet run " << quietKilobytes << " KiB";
    }
}

} // namespace

// The line counts of a narrow label's text, which a script asks for. A word split at every other
// glyph took time quadratic in its length (each split moved the rest of the text: 1,600,000 'W's
// took half a minute in one call, and held a quit as long); a text longer than the renderer draws
// (32,767 bytes) is laid out as it is drawn, not at all; a layout the game budget refuses lays out
// nothing, and the same is laid out again once the room is back. A
// quit asked for while a script lays such texts out ends the player at once.
TEST(GameReach, HUDTextLayoutsAreLinearWithinTheBudgetAndTheQuit)
{
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(std::filesystem::is_regular_file(font)) << "the README's font is not installed";
    const std::string label = "    local l = hud.newComponent ( application.getCurrentUser ( ), hud.kComponentTypeLabel, \"l\" )\n"
                              "    hud.setComponentPosition ( l, 50, 50 )\n"
                              "    hud.setComponentSize ( l, 5, 50 )\n"
                              "    hud.setLabelTextHeight ( l, 5 )\n"
                              "    hud.setLabelFont ( l, \"Sans\" )\n"
                              "    local function lines ( n )\n"
                              "        hud.setLabelText ( l, string.rep ( \"W\", n ) )\n"
                              "        return hud.getLabelTextTotalLineCount ( l )\n"
                              "    end\n";
    // The lines of the longest text drawn and of one byte more, of 1,600,000 'W's, then of 30,000
    // with the budget full to less than the layout takes, and again once it is emptied.
    const std::string counts = "    print ( \"[Probe] counts \" .. lines ( 32767 ) .. \" \" .. lines ( 32768 ) .. \" \" ..\n"
                               "            lines ( 1600000 ) .. \" \" .. lines ( 30000 ) )\n"
                               "    local t = table.newInstance ( )\n"
                               // Made before the budget fills: `string.rep` takes its result from it.
                               "    local pieces = { }\n"
                               "    local size = 1048576\n"
                               "    for i = 1, 6 do pieces [ i ] = string.rep ( \"a\", size ) size = size / 4 end\n"
                               "    for i = 1, 6 do\n"
                               "        local before = -1\n"
                               "        while table.getSize ( t ) ~= before do\n"
                               "            before = table.getSize ( t )\n"
                               "            table.add ( t, pieces [ i ] )\n"
                               "        end\n"
                               "    end\n"
                               "    local full = hud.getLabelTextTotalLineCount ( l )\n"
                               "    table.empty ( t )\n"
                               "    print ( \"[Probe] budget \" .. full .. \" \" .. hud.getLabelTextTotalLineCount ( l ) )\n"
                               "    application.quit ( )\n";
    const std::string quit = "    hud.setLabelText ( l, string.rep ( \"W\", 1600000 ) )\n"
                             "    print ( \"[Probe] laying out\" )\n"
                             "    while true do hud.getLabelTextTotalLineCount ( l ) end\n";
    for (const bool quitting : {false, true}) {
        Folder game;
        const ToolRun made = RunTool({CORVANE_DEMO_FONT_BUILDER, game / "Stage", "Sans", font});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        ASSERT_EQ(BuildGame(game, "handler onInit Probe/onInit.lua\n",
                            {{"onInit.lua", "function Probe.onInit ( )\n" + label + (quitting ? quit : counts) + "end\n"}}),
                  "");
        Child player(PlayerCommand(game, {"GameMemoryLimit=" + std::to_string(16l << 20)}, true, 600),
                     game / "player.log");
        if (quitting) {
            ASSERT_EQ(player.WaitForLine("[Probe] laying out", 120), "[Probe] laying out") << player.Errors();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const auto asked = std::chrono::steady_clock::now();
            player.Signal(SIGTERM);
            EXPECT_EQ(player.Finish(120), 0) << player.Errors();
            const double ended = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
            EXPECT_LT(ended, kFrameStallLimit);
            EXPECT_EQ(player.Errors().find("still running"), std::string::npos) << player.Errors();
            continue;
        }
        // Far past what the layouts take; the split word alone took minutes under the sanitizers.
        EXPECT_EQ(player.Finish(60), 0) << player.Output() << player.Errors();
        const auto results = Results(player.Output());
        ASSERT_EQ(results.count("counts"), 1u) << player.Output() << player.Errors();
        ASSERT_EQ(results.count("budget"), 1u) << player.Output() << player.Errors();
        long drawn = 0, past = -1, longWord = -1, fitting = 0, full = -1, again = 0;
        std::istringstream(results.at("counts")) >> drawn >> past >> longWord >> fitting;
        std::istringstream(results.at("budget")) >> full >> again;
        EXPECT_GT(drawn, 10000) << results.at("counts");
        EXPECT_EQ(past, 0) << results.at("counts");
        EXPECT_EQ(longWord, 0) << results.at("counts");
        EXPECT_GT(fitting, 10000) << results.at("counts");
        EXPECT_EQ(full, 0) << results.at("budget");
        EXPECT_EQ(again, fitting) << results.at("budget");
    }
}

// Rigid bodies a script piles at one point, where every pair of their geometries touches: two
// composite bodies of 256 spheres, and a crowd of single spheres. The frames go on (a step makes
// at most its cap of contacts, and a pair's test for a joint between its bodies no longer walks
// the contacts made before it), what the steps hold stays within the budget and a margin of a
// quiet run's, and a quit asked for while the bodies are stepped ends the player at once.
TEST(GameReach, PiledBodiesNeitherStallTheFramesNorHoldTheQuit)
{
    constexpr long kBudget = 16l << 20;
    constexpr long kMargin = 128l << 20;
    const std::string body = "    dynamics.enableDynamics ( o, true )\n"
                             "    dynamics.enableCollisions ( o, true )\n"
                             "end\n";
    struct Case {
        const char* name;
        std::string code; // makes the bodies in the current user's scene sc
    };
    const Case cases[] = {
        {"quiet", ""},
        {"composites",
         "for b = 1, 2 do\n"
         "    local o = scene.createRuntimeObject ( sc, \"\" )\n"
         "    dynamics.createCompositeBody ( o )\n"
         "    for g = 1, 256 do dynamics.addCompositeBodySphereGeometry ( o, 0.5, 0, 0, 0 ) end\n"
         "    dynamics.finalizeCompositeBody ( o )\n" +
             body},
        {"spheres",
         "for b = 1, 1000 do\n"
         "    local o = scene.createRuntimeObject ( sc, \"\" )\n"
         "    dynamics.createSphereBody ( o, 0.5 )\n" +
             body},
    };
    long quietKilobytes = 0;
    for (const Case& c : cases) {
        Folder game;
        ASSERT_EQ(BuildGame(game, "state Run - Probe/Run_onLoop.lua -\ninitial Run\n",
                            {{"Run_onLoop.lua", "function Probe.Run_onLoop ( )\n"
                                                "    local sc = application.getCurrentUserScene ( )\n"
                                                "    if sc == nil then\n"
                                                "        application.setCurrentUserScene ( \"Room\" )\n"
                                                "        return\n"
                                                "    end\n"
                                                "    if not gFrames then\n"
                                                "        gFrames = 0\n" +
                                                    c.code +
                                                    "\n        print ( \"[Probe] built\" )\n"
                                                    "        print ( \"[Tick]\" )\n"
                                                    "        return\n"
                                                    "    end\n"
                                                    "    print ( \"[Tick]\" )\n"
                                                    "    gFrames = gFrames + 1\n"
                                                    "    if gFrames == 30 then\n"
                                                    "        print ( \"[Probe] all done\" )\n"
                                                    "        application.quit ( )\n"
                                                    "    end\n"
                                                    "end\n"}}),
                  "");
        WriteText(game / "src/Room.scene", "scene Room\n");
        WriteText(game / "src/Probe.game", "identifier 1\naimodel Probe\nscene 0 Room\n");
        for (const std::vector<std::string>& step :
             {std::vector<std::string>{CORVANE_DEMO_SCENE_BUILDER, game / "Stage", game / "src/Room.scene"},
              std::vector<std::string>{CORVANE_K7ZGAME, game / "Stage/Games/Probe.gam", game / "src/Probe.game"},
              std::vector<std::string>{CORVANE_K7ZPACK, game / "Bundle/K7ZMain.zpq", game / "Stage"}}) {
            const ToolRun run = RunTool(step);
            ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        }
        const std::vector<std::string> command = PlayerCommand(game, {"GameMemoryLimit=" + std::to_string(kBudget)}, false, 600);
        {
            Child player(command, game / "player.log");
            ASSERT_EQ(player.WaitForLine("[Probe] built", 120), "[Probe] built") << c.name << "\n" << player.Errors();
            double work = 0;
            const double gap = LongestFrameGap(player, &work);
            EXPECT_GE(gap, 0) << c.name << ": the frames did not end\n" << player.Output() << player.Errors();
            EXPECT_LT(work, kFrameStallLimit) << c.name << ": a frame's work on the main thread";
            EXPECT_EQ(player.Finish(120), 0) << c.name << "\n" << player.Errors();
            std::printf("%s: longest frame gap %.2f s (%.2f s of work), peak %ld KiB\n", c.name, gap, work,
                        player.PeakKilobytes());
            if (quietKilobytes == 0)
                quietKilobytes = player.PeakKilobytes();
            else
                EXPECT_LT(player.PeakKilobytes() - quietKilobytes, (kBudget + kMargin) / 1024)
                    << c.name << ": peak " << player.PeakKilobytes() << " KiB, quiet run " << quietKilobytes << " KiB";
        }
        if (c.code.empty())
            continue;
        // Asked for while the pile is stepped (a second after it was made, inside the first step
        // when that step stalls): the player ends by the quit (status 0, no fallback's line), in
        // a time far below what one stalled step took.
        Child player(command, game / "player.log");
        ASSERT_EQ(player.WaitForLine("[Probe] built", 120), "[Probe] built") << c.name << "\n" << player.Errors();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto asked = std::chrono::steady_clock::now();
        player.Signal(SIGTERM);
        EXPECT_EQ(player.Finish(120), 0) << c.name << "\n" << player.Errors();
        const double ended = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        std::printf("%s: ended %.2f s after the quit request\n", c.name, ended);
        EXPECT_LT(ended, kFrameStallLimit) << c.name;
        EXPECT_EQ(player.Errors().find("still running"), std::string::npos) << c.name << "\n" << player.Errors();
    }
}

// However a run ends (the game's own quit, a scripted quit as a user's close, the last of the
// --frames frames), the player ends as on a quit request: long work in the frame that asked
// stops, and a shutdown handler that never returns is ended after its grace, so that the player
// ends by itself (status 0, no fallback's line), not at the quit watch's minute, or never.
TEST(GameReach, EveryEndOfARunGivesTheShutdownHandlersTheQuitsGrace)
{
    Folder out;
    ASSERT_EQ(BuildGame(out, "handler onEnterFrame Probe/onEnterFrame.lua\n"
                             "handler onApplicationWillQuit Probe/onQuit.lua\n",
                        {{"onEnterFrame.lua", "function Probe.onEnterFrame ( )\n"
                                              "    gFrames = ( gFrames or 0 ) + 1\n"
                                              "    if gFrames == 5 then application.quit ( ) end\n"
                                              "end\n"},
                         {"onQuit.lua", "function Probe.onApplicationWillQuit ( )\n"
                                        "    print ( \"[Probe] quitting\" )\n"
                                        "    while true do end\n"
                                        "end\n"}}),
              "");
    WriteText(out / "input.txt", "3 quit\n");
    struct Case {
        const char* name;
        int frames;
        bool scripted;
    };
    // The game quits at its fifth frame; the other two ways come first.
    const Case cases[] = {{"the game's quit", 0, false}, {"a scripted quit", 0, true}, {"the frame limit", 3, false}};
    for (const Case& c : cases) {
        std::vector<std::string> words = PlayerCommand(out, {}, false, c.frames);
        if (c.scripted)
            words.insert(words.end() - 1, {"--input", out / "input.txt"});
        Child player(words, out / "player.log");
        EXPECT_EQ(player.Finish(120), 0) << c.name << "\n" << player.Output() << player.Errors();
        EXPECT_NE(player.Output().find("[Probe] quitting"), std::string::npos) << c.name << "\n" << player.Output();
        EXPECT_EQ(player.Errors().find("still running"), std::string::npos) << c.name << "\n" << player.Errors();
    }
}

// What a game's scripts make the engine hold counts against one game budget (GameMemoryLimit):
// table elements with their texts, runtime objects and XML values each stop at the budget with
// the creating call's failure (nothing added, nil), one budget for all of them; what a game
// gives back can be taken again. The refusals are logged a few lines in all, not one a call,
// the player ends normally, and its peak memory stays near a quiet run's plus the budget.
TEST(GameReach, WhatAGameMakesTheEngineHoldHasOneBudget)
{
    PlayBudgetCases(
        {"table", "objects", "xml", "shared", "meshes", "lodlist", "hudtext", "hudlist", "hashkeys", "xmlattributes",
         "names", "objecttags", "zones", "diffusion", "listcells", "curvepoints", "sensors", "dynamicsjoints",
         "dynamicsbodies", "users", "hudusers"});
}

// Results, copies, queued messages and downloads, HUD programs, handles, the clipboard's text and
// a save's buffers a script asks for take their bytes from the same budget before they are made.
TEST(GameReach, WhatAGamesCopiesQueuesAndResultsCostComesFromTheBudget)
{
    PlayBudgetCases({"format", "replace", "rep", "stringcopies", "explode", "tablecopy", "tablestore", "tablereserve", "hashcopy", "xmltext", "xmlsend",
                     "messages", "queuepeak", "hudaction", "hudargs", "handles", "downloads", "clipboard", "envsave",
                     "envtexts"});
}

// What a game's pack loads (sounds, musics, fonts, XML, height maps, HUD templates, compiled
// chunks, animation clips, mesh buffers) counts against the same budget: past it the resource
// does not load.
TEST(GameReach, WhatAGamesPackLoadsCountsAgainstTheBudget)
{
    PlayBudgetCases(
        {"sounds", "musics", "fonts", "xmls", "heightmaps", "huds", "chunks", "clips", "texclips", "banks", "lods",
         "aimtexts", "aimodels", "joints", "skeletons", "soundbanks"});
}

// A scene's lightmaps and its colliders' triangles count against the same budget, and colliders
// over identical triangles share them; played apart from the cases above, whose files grow the
// test's own memory that a player's peak starts from.
TEST(GameReach, WhatAScenesLightmapsAndCollidersHoldCountsAgainstTheBudget)
{
    PlayBudgetCases({"lightmaps", "colliders"});
}

// A game's full-screen movies, played by the player's movie back end, take what they hold (the
// packets read ahead and their pictures) from the game budget when they start and give it back
// when they end: a movie whose pictures do not fit what it took ends as one that could not be
// played instead of holding hundreds of megabytes, one that cannot take even the least picture
// is refused with the budget's line, and movies played in a row each find the room the last one
// gave back.
TEST(GameReach, AGamesFullScreenMoviesTakeTheirPicturesFromTheBudget)
{
    constexpr long kMargin = 128l << 20;
    struct Case {
        const char* name;
        const char* size; // of the movie
        int movies;       // played one after the other
        long budget;
        const char* started; // what each playOverlayExternalMovie gave, joined
        int playedToTheEnd;
        bool couldNotBePlayed;
        const char* logged; // a line the player must log, or ""
    };
    // The quiet run plays a small movie too: loading and starting the movie player costs as much
    // as the margin by itself.
    const Case cases[] = {
        {"quiet", "32x32", 1, 16l << 20, "true", 1, false, ""},
        {"small", "320x240", 1, 16l << 20, "true", 1, false, ""},
        {"huge", "4096x4096", 1, 16l << 20, "true", 0, true, ""},
        {"inARow", "320x240", 12, 16l << 20, "true true true true true true true true true true true true", 12, false, ""},
        {"refused", "320x240", 1, 4l << 20, "false", 0, false, "Full-screen movie of "},
    };
    // What the sanitizer keeps of freed memory would pass the margin by itself.
    struct SanitizerOptions {
        const char* inherited = std::getenv("ASAN_OPTIONS");
        const std::string kept = inherited != nullptr ? inherited : "";
        SanitizerOptions() { setenv("ASAN_OPTIONS", (kept + ":quarantine_size_mb=16").c_str(), 1); }
        ~SanitizerOptions() { inherited != nullptr ? setenv("ASAN_OPTIONS", kept.c_str(), 1) : unsetenv("ASAN_OPTIONS"); }
    } const sanitizerOptions;
    long quietKilobytes = 0;
    for (const Case& c : cases) {
        Folder game;
        const std::string clip = game / "Bundle/m.ogg";
        const ToolRun made =
            RunTool({CORVANE_K7ZMEDIA, "theora", clip, "--seconds", "1", "--fps", "4", "--size", c.size, "--silent"});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        const std::string play = "application.playOverlayExternalMovie ( \"file://" + clip + "\" )";
        const Lines scripts = {
            {"Run_onLoop.lua", "function Probe.Run_onLoop ( )\n"
                               "    if application.isOverlayMoviePlaying ( ) then return end\n"
                               "    gPlayed = ( gPlayed or 0 ) + 1\n"
                               "    if gPlayed > " + std::to_string(c.movies) + " then\n"
                               "        print ( \"[Probe] started \" .. ( gStarted or \"\" ) )\n"
                               "        application.quit ( )\n"
                               "        return\n"
                               "    end\n"
                               "    local started = tostring ( " + play + " )\n"
                               "    gStarted = gStarted and ( gStarted .. \" \" .. started ) or started\n"
                               "end\n"}};
        ASSERT_EQ(BuildGame(game, "state Run - Probe/Run_onLoop.lua -\ninitial Run\n", scripts), "");
        Child player(PlayerCommand(game, {"Paced=yes", "GameMemoryLimit=" + std::to_string(c.budget)}, false, 0),
                     game / "player.log");
        EXPECT_EQ(player.Finish(300), 0) << c.name << "\n" << player.Output() << player.Errors();
        const std::string errors = player.Errors();
        std::printf("%s: peak %ld KiB\n", c.name, player.PeakKilobytes());
        const auto results = Results(player.Output());
        ASSERT_EQ(results.count("started"), 1u) << c.name << "\n" << player.Output() << errors;
        EXPECT_EQ(results.at("started"), c.started) << c.name << "\n" << errors;
        int played = 0;
        for (std::size_t at = 0; (at = errors.find("k7zplayer: the movie played to its end", at)) != std::string::npos; ++at)
            ++played;
        EXPECT_EQ(played, c.playedToTheEnd) << c.name << "\n" << errors;
        EXPECT_EQ(errors.find("the movie could not be played") != std::string::npos, c.couldNotBePlayed)
            << c.name << "\n" << errors;
        if (*c.logged != '\0') {
            EXPECT_NE(errors.find(c.logged), std::string::npos) << c.name << "\n" << errors;
        }
        if (quietKilobytes == 0)
            quietKilobytes = player.PeakKilobytes();
        else
            EXPECT_LT(player.PeakKilobytes() - quietKilobytes, (c.budget + kMargin) / 1024)
                << c.name << ": peak " << player.PeakKilobytes() << " KiB, quiet run " << quietKilobytes << " KiB";
    }
}
