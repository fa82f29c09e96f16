/*
 * Runs the whole client through its K7ZClient_ functions against web servers started as separate
 * processes, once for a load that succeeds and once for loads that fail. Each run goes in the same
 * order: init with a scratch home folder, hand over the pack addresses, run frames until a state
 * or a deadline is reached, check, shut down, delete the folder. Loading advances while frames
 * run, so the waits call K7ZClient_RunOneFrame themselves. The engine and kernel are reached
 * through global getters, and only between init and shutdown.
 */
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientAPI.h"
#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "NetworkTestSupport.h"

#include <filesystem>
#include <fstream>

using Corvane::ClientCore::ClientEngine;
using Corvane::ClientCore::GetClientEngine;

namespace {

// Filled by the host callbacks through their data pointer, since a lambda passed as a plain
// function pointer can capture nothing. It has to outlive the client's use of those callbacks.
struct HostCalls {
    std::vector<std::string> opened;
    std::vector<int> wakeUps;
};

} // namespace

// The demo game's pack comes from a web server into the cache, then runs; its environment
// document is downloaded by the game manager, and the host's callbacks reach the network layer.
TEST(ClientOverHTTP, LoadsTheDemoPackAndRunsFrames)
{
    PeerProcess server({"http", CORVANE_BINARY_DIR "/Games/Demo"});
    ASSERT_NE(server.Port(), 0);
    std::filesystem::path home = ScratchFolder("client-home");
    std::filesystem::create_directories(home / "served");
    // The temporary stream is closed at the end of this statement, so the document is complete on
    // disk before its server starts. The address in it is only compared as text later.
    std::ofstream(home / "served" / "env.xml") << "<R><N><ES u=\"http://127.0.0.1:9/env\" s=\"sid=1\"/></N></R>";
    PeerProcess environmentServer({"http", (home / "served").string()});
    ASSERT_NE(environmentServer.Port(), 0);
    ASSERT_EQ(K7ZClient_Init(home.string().c_str()), 1);
    HostCalls calls;
    K7ZClient_SetOpenURLCallback(
        [](const char* address, void* data) {
            static_cast<HostCalls*>(data)->opened.push_back(address);
            return 1;
        },
        &calls);
    K7ZClient_SetNetworkWakeUpCallback(
        [](void* data, int reason) {
            static_cast<HostCalls*>(data)->wakeUps.push_back(reason);
            return 1;
        },
        &calls);
    std::string cacheFolder = (home / "chosen-cache").string();
    K7ZClient_SetCacheFolder(cacheFolder.c_str());
    std::string url = server.URL("/files/K7ZMain.zpq");
    std::string environment = environmentServer.URL("/files/env.xml");
    // The arguments are the start-up pack, the main pack and the environment document; null means
    // no start-up pack.
    K7ZClient_LoadPacks(nullptr, url.c_str(), environment.c_str());
    ClientEngine& engine = *GetClientEngine();
    // The deadline keeps a stalled load from hanging the test; the assertion after the loop tells
    // which condition ended it.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (engine.GetState() != ClientEngine::kStateMainGameRunning && std::chrono::steady_clock::now() < end) {
        K7ZClient_RunOneFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(engine.GetState(), ClientEngine::kStateMainGameRunning);
    ASSERT_NE(engine.GetGame(), nullptr);
    EXPECT_TRUE(engine.GetGame()->IsRunning());
    // Downloaded into the default folder: the host's folder applies from the owner switch on.
    std::string cached = std::string(Corvane::EngineCore::Kernel::GetInstance()->GetDataFolder().GetBuffer()) +
                         "Cache/" + Corvane::ClientCore::ComputeKeyString(url.c_str()).GetBuffer();
    std::ifstream file(cached, std::ios::binary);
    // Zeroed so that a missing or shorter file gives a failed comparison and not stray bytes.
    char magic[4] = {};
    file.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "KWC2");
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(K7ZClient_RunOneFrame(), 1u);
    // At least 30, because frames run during the wait above may have counted too.
    EXPECT_GE(K7ZClient_GetGameFrameCount(), 30u);

    Corvane::EngineCore::Kernel::ServerTable& table = *Corvane::EngineCore::Kernel::GetInstance()->GetServerTable();
    // The environment document may arrive after the game is already running, so it gets a wait of
    // its own with a fresh deadline.
    end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!(table.environmentServerURL == "http://127.0.0.1:9/env") && std::chrono::steady_clock::now() < end) {
        K7ZClient_RunOneFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_STREQ(table.environmentServerURL.GetBuffer(), "http://127.0.0.1:9/env");
    // The folder was given without a final slash and is reported with one.
    EXPECT_STREQ(engine.GetCacheManager()->GetFolder().GetBuffer(), (cacheFolder + "/").c_str());
    EXPECT_TRUE(Corvane::EngineCore::Kernel::GetInstance()->OpenURL("http://127.0.0.1/page", ""));
    EXPECT_EQ(calls.opened, std::vector<std::string>{"http://127.0.0.1/page"});
    EXPECT_TRUE(engine.GetNetworkManager()->CallNetworkWakeUpCallback(-1));
    EXPECT_EQ(calls.wakeUps, std::vector<int>{-1});
    // Comes before the folder is deleted and while calls, whose address the callbacks were given,
    // still exists.
    K7ZClient_Shutdown();
    std::filesystem::remove_all(home);
}

// A main or start-up pack that cannot be fetched (not found, redirected in circles, cut short)
// ends the run with a one-line reason naming it, as a local pack that cannot be played does:
// nothing cut is mounted.
TEST(ClientOverHTTP, AMainPackThatCannotBeFetchedEndsTheRun)
{
    PeerProcess server({"http"});
    ASSERT_NE(server.Port(), 0);
    // The reason is the text expected after the pack's URL: "/missing" expects the full URL
    // followed by ": it could not be downloaded (HTTP/1.0 404 Not Found)".
    struct Case {
        const char* path;
        const char* reason;
        bool startup;
    };
    const Case cases[] = {
        {"/missing", ": it could not be downloaded (HTTP/1.0 404 Not Found)", false},
        {"/loop", ": it could not be downloaded (HTTP/1.0 302 Found)", false},
        {"/short", ": it could not be downloaded", false},
        {"/missing", ": it could not be downloaded (HTTP/1.0 404 Not Found)", true},
        {"/short", ": it could not be downloaded", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.startup ? " as the start-up pack" : ""));
        std::filesystem::path home = ScratchFolder("unfetched");
        ASSERT_EQ(K7ZClient_Init(home.string().c_str()), 1);
        std::string url = server.URL(c.path);
        // A second address, so that the start-up cases show the reason names the pack that failed
        // and not the main one.
        std::string main = server.URL("/never-asked");
        if (c.startup)
            K7ZClient_LoadPacks(url.c_str(), main.c_str(), nullptr);
        else
            K7ZClient_LoadPacks(nullptr, url.c_str(), nullptr);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (K7ZClient_HasGameEnded() == 0 && std::chrono::steady_clock::now() < end) {
            K7ZClient_RunOneFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Expectations rather than assertions from here on, so a failed case still reaches the
        // shutdown and the next one can init again.
        EXPECT_EQ(K7ZClient_HasGameEnded(), 1);
        EXPECT_EQ(std::string(K7ZClient_GetPackLoadError()), url + c.reason);
        EXPECT_EQ(GetClientEngine()->GetGame(), nullptr);
        K7ZClient_Shutdown();
        std::filesystem::remove_all(home);
    }
}
