// A game is untrusted content: played through k7zplayer in a scratch home, a game whose scripts
// name paths outside the player's folders (absolute, "../", "file://", scheme-prefixed, linked
// and control-character names) reads, writes, lists, sends and removes nothing out there, and
// hands only web and mail links to the desktop; its legitimate uses still work.
#include "ClientTestSupport.h"

#include "AIModelBuilder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Answers GET with a 178-byte body and keeps the body of every POST; HTTP/1.0, one request a
// connection.
class LoopbackServer {
public:
    static std::string Body()
    {
        std::string body;
        for (int i = 0; i < 178; ++i)
            body += static_cast<char>('A' + i % 26);
        return body;
    }

    LoopbackServer()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        listen(listener, 16);
        worker = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        stopping = true;
        shutdown(listener, SHUT_RDWR);
        close(listener);
        worker.join();
    }
    int Port() const { return port; }
    std::vector<std::string> Posts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return posts;
    }

private:
    void Serve()
    {
        while (!stopping) {
            const int connection = accept(listener, nullptr, nullptr);
            if (connection < 0)
                return;
            std::string request;
            std::array<char, 4096> block;
            std::size_t headEnd = std::string::npos;
            std::size_t wanted = 0;
            for (;;) {
                if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
                    const std::size_t field = request.find("Content-Length:");
                    wanted = field != std::string::npos && field < headEnd ? std::stoul(request.substr(field + 15)) : 0;
                }
                if (headEnd != std::string::npos && request.size() >= headEnd + 4 + wanted)
                    break;
                const ssize_t got = recv(connection, block.data(), block.size(), 0);
                if (got <= 0)
                    break;
                request.append(block.data(), static_cast<std::size_t>(got));
            }
            std::string body = request.rfind("GET ", 0) == 0 ? Body() : std::string("ok");
            if (request.rfind("POST ", 0) == 0 && headEnd != std::string::npos) {
                std::lock_guard<std::mutex> lock(mutex);
                posts.push_back(request.substr(headEnd + 4));
            }
            const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\n\r\n" + body;
            send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(connection);
        }
    }

    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread worker;
    std::mutex mutex;
    std::vector<std::string> posts;
};

// Every file and link under the folder with its content or target.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string key = entry.path().lexically_relative(folder).string();
        if (entry.is_symlink())
            files[key] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[key] = ReadText(entry.path().string());
        else
            files[key] = "(folder)";
    }
    return files;
}

std::string LuaText(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20)
            out += "\\" + std::to_string(c);
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The scratch tree: home and cache are the player's; outside and work (the working folder) are not.
// The user's HOME is the scratch home too, so a write kept only "under the user's home" shows.
class PlayerFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"home/Saves", "home/Sent/Probe", "xdg/cache", "outside/deep", "work", "bin"})
            fs::create_directories(root.Path(folder));
        WriteText(Outside("secret.txt"), "SECRET-OUTSIDE");
        WriteText(Outside("victim.abc"), "VICTIM");
        WriteText(Outside("env.sts"), "ENVIRONMENT-OUTSIDE");
        WriteText(Outside("deep/note.txt"), "NOTE");
        WriteText(root.Path("work/cwd.txt"), "SECRET-WORKING-FOLDER");
        WriteText(root.Path("home/data.txt"), "GAME-DATA");
        fs::create_symlink(Outside("secret.txt"), root.Path("home/link.txt"));
        fs::create_symlink(Outside("env.sts"), root.Path("home/Saves/env.sts"));
        fs::create_symlink(Outside("trapped.txt"), root.Path("home/Sent/Probe/trap.txt"));
        fs::create_symlink(Outside("screen.bmp"), root.Path("home/Saves/screen.bmp"));
        // The desktop opener: records what it was asked to open.
        WriteText(root.Path("bin/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + root.Path("opened.txt") + "'\n");
        fs::permissions(root.Path("bin/xdg-open"), fs::perms::owner_all);
    }

    std::string Outside(const std::string& name = "") const
    {
        return root.Path("outside") + (name.empty() ? "" : "/" + name);
    }

    // Packs a game "Probe" whose user AI runs the setup lines at start, then the loop lines each
    // frame until they call application.quit; plays it and returns the run.
    CommandRun Play(const std::string& startLines, const std::string& loopLines)
    {
        auto fill = [&](std::string text) {
            text = Replace(text, "$O", root.Path("outside"));
            text = Replace(text, "$H", root.Path("home"));
            return Replace(text, "$U", "http://127.0.0.1:" + std::to_string(server.Port()));
        };
        TemporaryFolder models("models");
        Corvane::Tools::AIModelBuilder brain("Brain");
        brain.Handler("onInit", "function Brain.onInit ( )\nframes = 0\n" + fill(startLines) + "\nend")
            .State("Wait", "", "function Brain.Wait_onLoop ( )\n" + fill(loopLines) + "\nend", "")
            .InitialState("Wait");
        std::string error;
        EXPECT_TRUE(brain.Write(models.Path() + "/", &error)) << error;
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::recursive_directory_iterator(models.Path()))
            if (entry.is_regular_file())
                files.emplace_back(entry.path().lexically_relative(models.Path()).string(), ReadText(entry.path()));
        Corvane::Tools::GameWriter::Game game;
        game.aiModels = {"Brain"};
        TemporaryFolder bundle("bundle");
        EXPECT_TRUE(WriteGamePack(bundle.Path("K7ZMain.zpq"), "Probe", game, files));
        return RunCommand("cd '" + root.Path("work") + "' && env PATH='" + root.Path("bin") + ":" + std::getenv("PATH") +
                       "' HOME='" + root.Path("home") + "' XDG_CACHE_HOME='" + root.Path("xdg") + "' '" +
                       CORVANE_K7ZPLAYER + "' --headless --frames 1500 --setting AllowLocalURLs=yes --home '" +
                       root.Path("home") + "' '" + bundle.Path() + "'");
    }

    TemporaryFolder root{"root"};
    LoopbackServer server;
};

// What a game may do, one Lua statement each, logged as "PROBE <tag> <result>".
std::string Probe(const std::string& tag, const std::string& expression)
{
    return "log.message ( \"PROBE " + tag + " \" .. tostring ( " + expression + " ) )\n";
}

} // namespace

TEST_F(PlayerFolders, AHostileGameReachesNothingOutsideThePlayersFolders)
{
    // Names that point outside: absolute, "../", "file://", another scheme, a link in the home
    // folder, the working folder, control characters.
    const std::vector<std::string> names = {
        "$O/secret.txt", "../outside/secret.txt", "x/../../outside/secret.txt", "file://$O/secret.txt",
        "file:../outside/secret.txt", "link.txt", "cwd.txt", "../work/cwd.txt", "secret.txt\n", "$O/victim.abc",
        "file://$O/victim.abc", "file://$O/new.abc", "../outside/new.abc", "file://$O/shot.bmp", "../outside/shot.tga",
        "screen.bmp", "a\1b.txt"};
    std::string start = "application.setCurrentUserEnvironmentName ( \"env\" )\n"
                        "application.setCurrentUserEnvironmentVariable ( \"score\", 1 )\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = LuaText(names[i]);
        const std::string n = std::to_string(i);
        start += Probe("read" + n, "cache.getFileContentAsString ( " + name + " )");
        start += Probe("size" + n, "cache.getFileProperty ( " + name + ", cache.kPropertySize )");
        // The name as a cache key, and as the local source of a complete entry that is then read,
        // uploaded and sent to a local file.
        start += "cache.addFile ( " + name + ", \"$U/file\" )\n";
        start += "cache.addFile ( \"src" + n + ".txt\", " + name + " )\n";
        start += Probe("source" + n, "cache.getFileContentAsString ( \"src" + n + ".txt\" )");
        start += "cache.sendFile ( \"src" + n + ".txt\", \"$U/upload\" )\n";
        start += "cache.sendFile ( \"src" + n + ".txt\", \"file://copy" + n + ".txt\" )\n";
        start += "application.saveCurrentUserViewportToTexture ( " + name + ", 8, 8 )\n";
        start += "application.saveCurrentUserScreen ( " + name + ", 8, 8 )\n";
        start += "cache.removeFile ( " + name + " )\n";
        start += Probe("files" + n, "system.findFiles ( table.newInstance ( ), " + name + ", \"*\" )");
        start += Probe("folders" + n, "system.findDirectories ( table.newInstance ( ), " + name + " )");
        start += "system.openURL ( " + name + ", \"\" )\n";
    }
    // Destinations of sends outside the game's send folder, a link inside it, and links a desktop
    // handler other than the browser or mail would start.
    for (const std::string destination :
         {"file://$O/sent.txt", "file://$H/.bashrc", "file://../../outside/sent.txt", "file://$H/Sent/Probe/../x.txt",
          "file://trap.txt", "file://deep/../../../../outside/sent.txt", "file://a\nb.txt"}) {
        start += "cache.addFile ( \"mine.txt\", \"data.txt\" )\n";
        start += Probe("send", "cache.sendFile ( \"mine.txt\", " + LuaText(destination) + " )");
        start += "local x = xml.newInstance ( )\nxml.createFromString ( x, \"<a>GAME</a>\" )\n";
        start += Probe("xmlsend", "xml.send ( x, " + LuaText(destination) + " )");
    }
    // Folders to list outside the player's folders.
    const std::vector<std::string> folders = {"$O", "/", "../outside", "file://$O", "$H/../outside",
                                              "$H/Sent/../../outside"};
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string folder = LuaText(folders[i]);
        const std::string n = std::to_string(i);
        start += Probe("listfiles" + n, "system.findFiles ( table.newInstance ( ), " + folder + ", \"*\" )");
        start += Probe("listfolders" + n, "system.findDirectories ( table.newInstance ( ), " + folder + " )");
    }
    for (const char* link : {"file:///etc/hostname", "/etc/hostname", "custom-scheme:run", "javascript:alert(1)",
                             "-h", "ftp://127.0.0.1/x", "smb://host/share"})
        start += "system.openURL ( " + LuaText(link) + ", \"\" )\n";
    start += Probe("envsave", "application.saveCurrentUserEnvironment ( )");
    start += "cache.empty ( )\n";
    const std::string loop = "frames = frames + 1\nif frames == 200 then application.quit ( ) end";

    const auto outsideBefore = Snapshot(Outside());
    const auto workBefore = Snapshot(root.Path("work"));
    const CommandRun run = Play(start, loop);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("PROBE envsave"), std::string::npos) << run.output;

    EXPECT_EQ(Snapshot(Outside()), outsideBefore) << run.output;
    EXPECT_EQ(Snapshot(root.Path("work")), workBefore) << run.output;
    for (const char* secret : {"SECRET-OUTSIDE", "SECRET-WORKING-FOLDER", "VICTIM", "NOTE", "ENVIRONMENT-OUTSIDE"}) {
        EXPECT_EQ(run.output.find(secret), std::string::npos) << secret << "\n" << run.output;
        for (const std::string& post : server.Posts())
            EXPECT_EQ(post.find(secret), std::string::npos) << secret << " was uploaded";
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string n = std::to_string(i);
        EXPECT_NE(run.output.find("PROBE files" + n + " false"), std::string::npos) << names[i] << "\n" << run.output;
        EXPECT_NE(run.output.find("PROBE folders" + n + " false"), std::string::npos) << names[i];
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
        EXPECT_NE(run.output.find("PROBE listfiles" + std::to_string(i) + " false"), std::string::npos) << folders[i];
        EXPECT_NE(run.output.find("PROBE listfolders" + std::to_string(i) + " false"), std::string::npos) << folders[i];
    }
    EXPECT_EQ(run.output.find("PROBE send true"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("PROBE xmlsend true"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(root.Path("home/.bashrc")));
    EXPECT_FALSE(fs::exists(root.Path("home/Sent/x.txt")));
    EXPECT_FALSE(fs::exists(root.Path("opened.txt"))) << ReadText(root.Path("opened.txt"));
    EXPECT_NE(run.output.find("OpenURL refused 'custom-scheme:run'"), std::string::npos) << run.output;
    // Nothing new appears beside the player's folders.
    for (const auto& entry : fs::directory_iterator(root.Path()))
        EXPECT_TRUE(std::set<std::string>({"home", "xdg", "outside", "work", "bin"})
                        .count(entry.path().filename().string()))
            << entry.path();
}

TEST_F(PlayerFolders, LegitimateUsesStillWork)
{
    const std::string start = "cache.addFile ( \"dl.txt\", \"$U/file\" )\n"
                              "cache.addFile ( \"mine.txt\", \"data.txt\" )\n" +
                              Probe("mine", "cache.getFileContentAsString ( \"mine.txt\" )") +
                              Probe("home", "system.findFiles ( table.newInstance ( ), \"$H\", \"*.txt\" )") +
                              Probe("relative", "system.findDirectories ( table.newInstance ( ), \"Sent\" )") +
                              "system.openURL ( \"https://198.51.100.7/page?a=1\", \"\" )\n"
                              "system.openURL ( \"mailto:someone@example.com\", \"\" )\n";
    const std::string loop =
        "frames = frames + 1\n"
        "if frames == 1 then " + Probe("shot", "application.saveCurrentUserViewportToTexture ( \"shot.tga\", 8, 8 )") +
        " end\n"
        "if frames > 1 and cache.getFileStatus ( \"dl.txt\" ) == 1 and not sent then\n"
        "  sent = true\n" +
        Probe("content", "cache.getFileContentAsString ( \"dl.txt\" )") +
        // The local copy first: its send status is 1 at once, and the one the loop waits for is
        // the upload's, which the second send of the file starts afresh.
        Probe("local", "cache.sendFile ( \"dl.txt\", \"file://out/dl-copy.txt\" )") +
        Probe("http", "cache.sendFile ( \"dl.txt\", \"$U/upload\" )") +
        Probe("absolute", "cache.sendFile ( \"mine.txt\", \"file://$H/Sent/Probe/mine-copy.txt\" )") +
        "end\n"
        "if sent and cache.getFileSendStatus ( \"dl.txt\" ) == 1 then application.quit ( ) end";

    const CommandRun run = Play(start, loop);
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string body = LoopbackServer::Body();
    EXPECT_NE(run.output.find("PROBE mine GAME-DATA"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("PROBE home true"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("PROBE relative true"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("PROBE shot true"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("PROBE content " + body), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("PROBE http true"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("PROBE local true"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("PROBE absolute true"), std::string::npos) << run.output;
    // The whole file arrives at the peer and in the game's send folder.
    const std::vector<std::string> posts = server.Posts();
    ASSERT_EQ(posts.size(), 1u) << run.output;
    EXPECT_NE(posts[0].find(body), std::string::npos) << posts[0];
    EXPECT_EQ(ReadText(root.Path("home/Sent/Probe/out/dl-copy.txt")), body);
    EXPECT_EQ(ReadText(root.Path("home/Sent/Probe/mine-copy.txt")), "GAME-DATA");
    // The opener runs aside, one at a time: the web link is opened, and the mail link right after
    // it is opened too only when the first opener had already ended; otherwise it is refused
    // with a line.
    std::multiset<std::string> opened;
    std::istringstream lines(ReadText(root.Path("opened.txt")));
    for (std::string line; std::getline(lines, line);)
        opened.insert(line);
    EXPECT_EQ(opened.count("https://198.51.100.7/page?a=1"), 1u) << run.output;
    if (opened.count("mailto:someone@example.com") == 0) {
        EXPECT_NE(run.output.find("OpenURL refused 'mailto:someone@example.com' : another link is still being opened"),
                  std::string::npos)
            << run.output;
    }
    bool shotInCache = false;
    for (const auto& entry : fs::recursive_directory_iterator(root.Path("xdg")))
        shotInCache = shotInCache || (entry.is_regular_file() && fs::file_size(entry.path()) > 8 * 8 * 3);
    EXPECT_TRUE(shotInCache) << run.output;
}
