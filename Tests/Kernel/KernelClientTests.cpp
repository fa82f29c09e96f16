/*
 * Tests the kernel's side of its talks with the client program: options, client functions, cache
 * files, packs and network calls. The client is played by small callbacks that write what they
 * were given into a shared `Calls` record and answer with the values the test put there. A test
 * registers the callbacks it needs, calls the kernel, and compares the recorded lines or the
 * captured log. The kernel is one instance for the whole process, so the fixture starts it before
 * each test and clears the callbacks and shuts it down afterwards.
 */
#include "KernelTestGame.h"
#include "KernelTestLog.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/K7ZX/AIFunction.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// What the client callbacks were called with.
struct Calls {
    std::vector<std::string> lines;
    // This and `result` are what the callbacks answer with, so a test sets them before the kernel
    // call that will ask.
    float status = 0.0f;
    bool result = true;
};

// The pointer must be the `Calls` given at registration; nothing checks its type.
void Note(void* userData, const std::string& line) { static_cast<Calls*>(userData)->lines.push_back(line); }

// The third argument is left out of the recorded line, so the tests say nothing about its value.
// Streaming is added as a suffix only when it is on.
void AddFile(const String& path, const String& uri, const String&, bool streamed, void* user)
{
    Note(user, std::string("add ") + path.GetBuffer() + " " + uri.GetBuffer() + (streamed ? " streamed" : ""));
}
float FileStatus(const String& path, void* user)
{
    Note(user, std::string("status ") + path.GetBuffer());
    return static_cast<Calls*>(user)->status;
}
bool RemoveFile(const String& path, void* user)
{
    Note(user, std::string("remove ") + path.GetBuffer());
    return static_cast<Calls*>(user)->result;
}
void SearchServers(u32 port, void* user) { Note(user, "search " + std::to_string(port)); }
// The unnamed argument is the password; it is not recorded, so a failed comparison does not print
// it.
void Authenticate(const String& url, const String& login, const String&, void* user)
{
    Note(user, std::string("authenticate ") + url.GetBuffer() + " " + login.GetBuffer());
}
void Disconnect(void* user) { Note(user, "disconnect"); }

class KernelClientTest : public ::testing::Test {
protected:
    void SetUp() override { kernel->Init(1); }
    // The game is released while the kernel is still running, and the shutdown comes last.
    void TearDown() override
    {
        // The kernel outlives the test: its callbacks must not point at this test's data.
        kernel->SetCacheAddFileCallback(nullptr, nullptr);
        kernel->SetCacheGetFileStatusCallback(nullptr, nullptr);
        kernel->SetCacheRemoveFileCallback(nullptr, nullptr);
        kernel->SetNetworkAuthenticateCallback(nullptr, nullptr);
        kernel->SetNetworkDisconnectCallback(nullptr, nullptr);
        kernel->SetNetworkSearchForServersCallback(nullptr, nullptr);
        if (game != nullptr)
            game->Release();
        kernel->Shutdown();
    }
    // Only tests that need a game call this. The pointer is kept so that `TearDown` can release
    // it.
    void LoadGame() { game = LoadEmptyGame(kernel, "game"); }

    Kernel* kernel = Kernel::GetInstance();
    Game* game = nullptr;
    Calls calls;
    KernelTestLog log;
};

// Without a game an option is dropped with a warning, and it does not turn up later when a game is
// loaded.
TEST_F(KernelClientTest, ClientOptionsNeedAGameAndKeepTheirFirstValue)
{
    kernel->SetClientOption("lang", "fr");
    EXPECT_TRUE(log.Contains("Kernel::SetClientOption called while no game is loaded, ignored."));
    EXPECT_EQ(kernel->GetClientOption("lang"), nullptr);

    LoadGame();
    kernel->SetClientOption("lang", "fr");
    // The second value is logged like the first but not stored, so the log alone does not tell
    // which value holds.
    kernel->SetClientOption("lang", "de");
    EXPECT_EQ(log.Count("Client option: lang = fr"), 1u);
    EXPECT_EQ(log.Count("Client option: lang = de"), 1u);
    ASSERT_NE(kernel->GetClientOption("lang"), nullptr);
    EXPECT_STREQ(kernel->GetClientOption("lang")->GetBuffer(), "fr");
}

// The names differ in case and in where the telling word stands, as in `api_token` and
// `SessionId`, yet each value is hidden in the log while the query still returns it in full.
TEST_F(KernelClientTest, SecretLookingOptionsAreStoredButNotLogged)
{
    LoadGame();
    const char* names[] = {"ServerPassword", "api_token", "SessionId", "cookie", "secretKey"};
    for (const char* name : names) {
        kernel->SetClientOption(name, "hunter2");
        ASSERT_NE(kernel->GetClientOption(name), nullptr);
        EXPECT_STREQ(kernel->GetClientOption(name)->GetBuffer(), "hunter2");
    }
    EXPECT_FALSE(log.Contains("hunter2"));
    // The mask has eight stars for a value of seven characters, so it does not give the length
    // away.
    EXPECT_TRUE(log.Contains("Client option: ServerPassword = ********"));
}

// Both functions carry the same inner name, so only their addresses tell which one was kept. A
// second registration is refused without a log line.
TEST_F(KernelClientTest, ClientFunctionsRegisterOnce)
{
    // Static, so the pointer handed to the kernel stays valid after this test returns.
    static const K7ZX::AIFunction first{"f", nullptr};
    static const K7ZX::AIFunction second{"f", nullptr};
    EXPECT_TRUE(kernel->RegisterClientFunction("onEvent", &first));
    // Clears what the first registration may have logged, so that the check below covers only the
    // refused one.
    log.Clear();
    EXPECT_FALSE(kernel->RegisterClientFunction("onEvent", &second));
    EXPECT_TRUE(log.GetLines().empty());
    EXPECT_EQ(kernel->GetClientFunction("onEvent"), &first);
    EXPECT_EQ(kernel->GetClientFunction("other"), nullptr);
}

// The extension picks the folder in either case, and the name keeps its own spelling, as
// `hero.PNG` shows. Some extensions stay at the top, and a name already in the temporary folder is
// returned as it is. A bare extension, a name without a dot and an extension not listed give an
// empty path.
TEST_F(KernelClientTest, CacheFileNamesMapToTheirFolders)
{
    const char* cases[][2] = {
        {"a.png", "Resources/Textures/a.png"},
        {"hero.PNG", "Resources/Textures/hero.PNG"},
        {"level.scn", "Scenes/level.scn"},
        {"car.mdo", "Models/car.mdo"},
        {"game.zpq", "game.zpq"},
        {"notes.txt", "notes.txt"},
        {"sub/a.msh", "Resources/Meshes/sub/a.msh"},
        {"Corvane@@Cache@@Temp/x", "Corvane@@Cache@@Temp/x"},
        {".png", ""},
        {"png", ""},
        {"a.jpeg", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Kernel::BuildCacheFilePath(c[0]).GetBuffer(), c[1]) << c[0];
    EXPECT_TRUE(log.Contains("Cache : invalid file name ( '.png' ) : format must be 'filename.ext'"));
}

// Refuses parent steps with either slash, absolute paths, names with a scheme or drive letter, and
// control characters. Even the temporary folder's prefix, which is passed through otherwise, does
// not excuse a parent step.
TEST_F(KernelClientTest, CacheFileNamesCannotLeaveTheCacheFolder)
{
    const char* names[] = {"../a.png", "a/../../b.png", "/etc/passwd.txt", "..\\x.png", "\\abs.png",
                           "Corvane@@Cache@@Temp/../../x.png", "a/..\\..\\b.zpq", "file:///tmp/x.txt",
                           "file://x.zpq", "http://host/x.png", "c:x.png", "a\nb.png", "a\x7f.txt"};
    for (const char* name : names)
        EXPECT_TRUE(Kernel::BuildCacheFilePath(name).IsEmpty()) << name;
    // Two dots are refused only as a whole path step; here they merely begin a file name.
    EXPECT_STREQ(Kernel::BuildCacheFilePath("..a.png").GetBuffer(), "Resources/Textures/..a.png");
    float value = 0.0f;
    EXPECT_FALSE(Kernel::CacheGetFileProperty("../../x.tga", Kernel::kPropertyWidth, value));
}

// Callbacks receive the mapped cache path, never the name the caller used. A name that cannot be
// mapped does not reach them at all.
TEST_F(KernelClientTest, CacheOperationsPassCachePathsAndNeverBadNames)
{
    kernel->SetCacheAddFileCallback(&AddFile, &calls);
    kernel->SetCacheGetFileStatusCallback(&FileStatus, &calls);
    kernel->SetCacheRemoveFileCallback(&RemoveFile, &calls);

    kernel->CacheAddFile("intro.OGG", "http://h/i", "", true);
    // Streaming is asked for but not passed on, because it applies to the movie and not to the
    // texture. The same movie added without it, below, is not streamed either.
    kernel->CacheAddFile("a.png", "http://h/a", "", true);
    kernel->CacheAddFile("intro.ogg", "http://h/i", "", false);
    kernel->CacheAddFile("bad", "http://h/b", "", false);
    EXPECT_EQ(calls.lines, (std::vector<std::string>{"add Resources/Movies/intro.OGG http://h/i streamed",
                                                     "add Resources/Textures/a.png http://h/a",
                                                     "add Resources/Movies/intro.ogg http://h/i"}));

    calls.lines.clear();
    // At 0.5 the file is still arriving, so the cancel removes it. At 1.0 it is complete, and the
    // cancel only asks for the status and leaves the file in place.
    calls.status = 0.5f;
    kernel->CacheCancelFileReceiving("a.png");
    calls.status = 1.0f;
    kernel->CacheCancelFileReceiving("b.png");
    EXPECT_EQ(calls.lines, (std::vector<std::string>{"status Resources/Textures/a.png", "remove Resources/Textures/a.png",
                                                     "status Resources/Textures/b.png"}));
    // The callback would answer 1.0 here, so -1 shows that it was not asked.
    EXPECT_EQ(kernel->CacheGetFileStatus("bad"), -1.0f);
}

// With no callbacks set, calls return fixed defaults. The cache queries warn about it, while the
// other cache calls fail silently, so their results are the only sign.
TEST_F(KernelClientTest, MissingCallbacksGiveTheirWarningsAndDefaults)
{
    Buffer data;
    EXPECT_EQ(kernel->CacheGetFileStatus("a.png"), -1.0f);
    EXPECT_EQ(kernel->CacheGetFileSendStatus("a.png"), -1.0f);
    EXPECT_TRUE(kernel->CacheGetFileHTTPHeader("a.png").IsEmpty());
    EXPECT_EQ(log.Count("Cache system not available..."), 3u);
    log.Clear();
    EXPECT_FALSE(kernel->CacheWriteFile("a.png", data));
    EXPECT_FALSE(kernel->CacheRemoveFile("a.png"));
    EXPECT_FALSE(kernel->CacheSendFile("a.png", "u"));
    kernel->CacheAddFile("a.png", "u", "", false);
    kernel->CacheEmpty();
    EXPECT_TRUE(log.GetLines().empty());

    // The four pack calls and the four network calls each log a warning, unlike the cache
    // operations above.
    EXPECT_FALSE(kernel->IsPackInstalled("u"));
    EXPECT_EQ(kernel->GetPackInstallationStatus("u"), 0.0f);
    EXPECT_FALSE(kernel->LaunchPack("u", "c"));
    kernel->InstallPack("u");
    EXPECT_EQ(log.Count("Pack install system not available..."), 4u);

    kernel->NetworkAuthenticate("url", "me", "pw");
    kernel->NetworkCreateServer(1);
    kernel->NetworkSearchForServers(1);
    kernel->NetworkDisconnect();
    EXPECT_EQ(log.Count("Networking system not available..."), 4u);
}

// Packs have no callbacks of their own here: installing adds a file with an empty path, and the
// status is asked for by URI.
TEST_F(KernelClientTest, PacksUseTheCacheCallbacksWithTheURI)
{
    kernel->SetCacheAddFileCallback(&AddFile, &calls);
    kernel->SetCacheGetFileStatusCallback(&FileStatus, &calls);
    kernel->InstallPack("http://h/p.zpq");
    calls.status = 1.0f;
    EXPECT_TRUE(kernel->IsPackInstalled("http://h/p.zpq"));
    calls.status = 0.25f;
    // A quarter received does not count as installed; the fraction itself comes from the status
    // query.
    EXPECT_FALSE(kernel->IsPackInstalled("http://h/p.zpq"));
    EXPECT_EQ(kernel->GetPackInstallationStatus("http://h/p.zpq"), 0.25f);
    // The two spaces are right: the empty path stands between them.
    EXPECT_EQ(calls.lines.front(), "add  http://h/p.zpq");
    EXPECT_EQ(calls.lines.back(), "status http://h/p.zpq");
}

TEST_F(KernelClientTest, NetworkCallsSetTheStatusAndSearchNeedsUserData)
{
    Kernel::ServerTable* table = kernel->GetServerTable();
    kernel->SetNetworkAuthenticateCallback(&Authenticate, &calls);
    kernel->SetNetworkDisconnectCallback(&Disconnect, &calls);
    kernel->NetworkAuthenticate("http://login", "me", "secret");
    // The call only marks the request as pending, and the callback has not reported any outcome.
    // Disconnecting sets the status back to none.
    EXPECT_EQ(table->networkStatus, Kernel::ServerTable::kStatusPending);
    kernel->NetworkDisconnect();
    EXPECT_EQ(table->networkStatus, Kernel::ServerTable::kStatusNone);
    EXPECT_EQ(calls.lines, (std::vector<std::string>{"authenticate http://login me", "disconnect"}));

    // A callback registered with null user data counts as missing: the search gives the usual
    // warning and the callback is not called.
    kernel->SetNetworkSearchForServersCallback(&SearchServers, nullptr);
    kernel->NetworkSearchForServers(5000);
    EXPECT_TRUE(log.Contains("Networking system not available..."));
    kernel->SetNetworkSearchForServersCallback(&SearchServers, &calls);
    kernel->NetworkSearchForServers(5000);
    EXPECT_EQ(calls.lines.back(), "search 5000");
    EXPECT_FALSE(log.Contains("secret"));
}

TEST_F(KernelClientTest, FilePropertiesReadTheSizeAndTheImageHeader)
{
    // A writable array, because `mkdtemp` replaces the X characters in place with the folder's
    // final name.
    char pattern[] = "/tmp/corvane-cache-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    std::filesystem::create_directories(folder + "/Resources/Textures");
    unsigned char tga[20] = {0, 0, 2};
    // Width and height are stored low byte first: 0x80 + 2 * 256 = 640 and 0xE0 + 1 * 256 = 480.
    tga[12] = 0x80, tga[13] = 0x02, tga[14] = 0xE0, tga[15] = 0x01; // 640 x 480
    std::FILE* file = std::fopen((folder + "/Resources/Textures/img.tga").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(tga, 1, sizeof(tga), file);
    // Closing writes out the buffered bytes; before that, the kernel could find the file empty.
    std::fclose(file);
    kernel->SetDataFolder(folder.c_str());

    float value = 0.0f;
    EXPECT_TRUE(Kernel::CacheGetFileProperty("img.tga", Kernel::kPropertyWidth, value));
    EXPECT_EQ(value, 640.0f);
    EXPECT_TRUE(Kernel::CacheGetFileProperty("img.tga", Kernel::kPropertyHeight, value));
    EXPECT_EQ(value, 480.0f);
    EXPECT_TRUE(Kernel::CacheGetFileProperty("img.tga", Kernel::kPropertySize, value));
    // The size is that of the file on disk, header included, and has nothing to do with the
    // picture's dimensions.
    EXPECT_EQ(value, 20.0f);
    // The three refusals differ: an unknown property of a good file, a missing file, and a name
    // whose extension points to a file that was not written.
    EXPECT_FALSE(Kernel::CacheGetFileProperty("img.tga", 3, value));
    EXPECT_FALSE(Kernel::CacheGetFileProperty("nope.tga", Kernel::kPropertyWidth, value));
    EXPECT_FALSE(Kernel::CacheGetFileProperty("img.png", Kernel::kPropertyWidth, value));
    // The kernel outlives this test, so it is pointed away from the folder before the folder is
    // deleted.
    kernel->SetDataFolder("");
    std::filesystem::remove_all(folder);
}

} // namespace
