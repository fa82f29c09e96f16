#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientAPI.h"
#include "ClientCore/Engine/ClientEngine.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "NetworkTestSupport.h"

#include <filesystem>
#include <fstream>

using Corvane::ClientCore::ClientEngine;
using Corvane::ClientCore::GetClientEngine;

// The demo game's pack comes from a web server into the cache, then runs.
TEST(ClientOverHTTP, LoadsTheDemoPackAndRunsFrames)
{
    PeerProcess server({"http", CORVANE_BINARY_DIR "/Games/Demo"});
    ASSERT_NE(server.Port(), 0);
    std::filesystem::path home = ScratchFolder("client-home");
    ASSERT_EQ(K7ZClient_Init(home.string().c_str()), 1);
    std::string url = server.URL("/files/K7ZMain.zpq");
    K7ZClient_LoadPacks(nullptr, url.c_str(), nullptr);
    ClientEngine& engine = *GetClientEngine();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (engine.GetState() != ClientEngine::kStateMainGameRunning && std::chrono::steady_clock::now() < end) {
        K7ZClient_RunOneFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(engine.GetState(), ClientEngine::kStateMainGameRunning);
    ASSERT_NE(engine.GetGame(), nullptr);
    EXPECT_TRUE(engine.GetGame()->IsRunning());
    std::string cached = engine.GetLocalPackPath(url.c_str()).GetBuffer();
    std::ifstream file(cached, std::ios::binary);
    char magic[4] = {};
    file.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "KWC2");
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(K7ZClient_RunOneFrame(), 1u);
    EXPECT_GE(K7ZClient_GetGameFrameCount(), 30u);
    K7ZClient_Shutdown();
    std::filesystem::remove_all(home);
}
