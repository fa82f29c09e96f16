// Games whose scripts reach for the network, memory and the processor as a hostile game would,
// built by the tools and played by k7zplayer in a scratch home: what the player refuses, caps
// and ends, and that the same calls work when they are legitimate.
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace ToolTest;

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

// Builds out/Bundle/K7ZMain.zpq: a game whose user AI model Probe has the statements given
// (after "model Probe") and the Lua files given (under Probe/).
std::string BuildGame(const Folder& out, const std::string& model, const Lines& scripts)
{
    WriteText(out / "src/AIModels/Probe.model", "model Probe\n" + model);
    for (const auto& [name, text] : scripts)
        WriteText(out / ("src/AIModels/Probe/" + name), text);
    WriteText(out / "src/Probe.game", "identifier 1\naimodel Probe\n");
    const std::vector<std::vector<std::string>> steps = {
        {CORVANE_DEMO_MODEL_BUILDER, out / "Stage", out / "src/AIModels/Probe.model"},
        {CORVANE_K7ZGAME, out / "Stage/Games/Probe.gam", out / "src/Probe.game"},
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
    const std::string& Output() const { return output; }
    std::string Errors() const { return ReadText(errorFile); }
    long PeakKilobytes() const { return peakKilobytes; }
    // The port a peer prints on its first line.
    int ReadPort()
    {
        const std::string line = WaitForLine("", 20);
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

// The player on a bundle, headless, in a scratch home and cache, with settings KEY=VALUE.
std::vector<std::string> PlayerCommand(const Folder& out, const std::vector<std::string>& settings,
                                       bool graphics = false, int frames = 3000)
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
    std::string kind; // "xml" (kept in memory) or "file" (a cache file on disk)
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

} // namespace

// URLs a game's scripts name never reach loopback, link-local or unspecified addresses, by
// number, by a name that resolves to one, or through a redirect; with the development setting
// the same loopback URLs work.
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
    // A redirect needs a first hop that is allowed: a peer on this machine's outside address.
    std::unique_ptr<Child> outside;
    const std::string address = OutsideAddress();
    if (!address.empty()) {
        outside = StartPeer(out, address);
        const int outsidePort = outside->ReadPort();
        if (outsidePort > 0)
            downloads.push_back({"redirect", "file", "http://" + address + ":" + std::to_string(outsidePort) +
                                                         "/redirect/127.0.0.1" + local + "/ok/10"});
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
              {"localName", "-2"}, {"linkLocal", "-2"}, {"redirect", "-2"}}},
        {{"AllowLocalURLs=yes"},
         {{"loopback", "1"}, {"loopbackFile", "1"}, {"localName", "1"}, {"redirect", "1"}}},
    };
    for (const Run& run : runs) {
        std::vector<std::string> settings = run.settings;
        settings.push_back("Paced=yes");
        Child player(PlayerCommand(out, settings), out / "player.log");
        player.WaitForLine("[Probe] all done", 120);
        EXPECT_EQ(player.Finish(30), 0) << player.Output() << player.Errors();
        const auto results = Results(player.Output());
        for (const auto& [label, status] : run.expected) {
            if (label == "redirect" && outside == nullptr)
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
        {"endless and dripping",
         {{"endless", "xml", base + "/endless"}, {"drip", "xml", base + "/drip"}},
         {"DownloadMemoryLimit=" + std::to_string(kCap), "DownloadTimeLimit=3"},
         {{"endless", "-2"}, {"drip", "-2"}},
         {base + "/endless failed: reply longer than " + std::to_string(kCap) + " bytes",
          base + "/drip failed: no whole reply within 3 seconds"}},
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
        Child player(PlayerCommand(game, settings), game / "player.log");
        player.WaitForLine("[Probe] all done", 120);
        EXPECT_EQ(player.Finish(30), 0) << c.name << "\n" << player.Output() << player.Errors();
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
        Child player(PlayerCommand(out, settings, false, run.paced ? 3000 : 0), out / "player.log");
        player.WaitForLine("[Probe] all done", 120);
        EXPECT_EQ(player.Finish(30), 0) << run.name << "\n" << player.Output() << player.Errors();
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
    Child player(PlayerCommand(out, {"AllowLocalURLs=yes", "Paced=yes"}), out / "player.log");
    player.WaitForLine("[Probe] all done", 120);
    EXPECT_EQ(player.Finish(30), 0) << player.Output() << player.Errors();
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

// A handler that never returns is ended by a quit request with a script error that names it,
// and the player then ends as usual, within seconds. The request is a signal, or the window's
// close button (whose event only the stuck thread can read).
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
        EXPECT_EQ(player.Finish(15), 0) << c.loop << "\n" << player.Output() << player.Errors();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10)) << c.loop;
        EXPECT_NE(player.Errors().find("script ended: the player is quitting (handler 'onInit' of AIModel 'Probe')"),
                  std::string::npos)
            << c.loop << "\n" << player.Errors();
    }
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
