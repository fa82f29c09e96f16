/*
 * Follows a player environment from a server's reply into the player's variables. The test writes
 * a small game file into a scratch data folder, lets an HTTP peer serve the reply, points the
 * network environment at that peer and then updates both managers until the variable appears. The
 * kernel, its data folder and the game limits are shared by the whole process, so they are put
 * back at the end.
 */
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "NetworkTestSupport.h"
#include "ResourceWriter.h"

#include <fstream>

using namespace Corvane::ClientCore;
using Corvane::EngineCore::Game;
using Corvane::EngineCore::GamePlayer;
using Corvane::EngineCore::Kernel;
using Corvane::EngineCore::String;

// With an environment server in the network environment, loading a player environment asks the
// server, and its reply reaches the user through the game manager's frame.
TEST(RemoteEnvironment, LoadsFromTheEnvironmentServer)
{
    Kernel* kernel = Kernel::GetInstance();
    kernel->Init(1);
    auto root = ScratchFolder("remote-environment");
    std::filesystem::create_directories(root / "Games");
    std::filesystem::create_directories(root / "served");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the game is requested by name.
    std::ofstream(root / "Games" / "Remote.gam", std::ios::binary)
        << Corvane::Tools::ResourceWriter::File(Corvane::Tools::ResourceWriter::kTagQvX, 18, "");
    kernel->SetDataFolder((root.string() + "/").c_str());
    PeerProcess peer({"http", (root / "served").string()});
    ASSERT_NE(peer.Port(), 0);
    // The environment server is a game's URL, here on loopback: the development setting lets
    // the request reach it.
    Corvane::EngineCore::GameLimits::SetLocalURLsAllowed(true);
    {
        Game* game = kernel->GetGameFactory()->GetGame("Remote");
        ASSERT_NE(game, nullptr);
        // Both managers live in this inner block so that they are destroyed before the kernel
        // shuts down; network, declared later, goes first.
        GameManager games;
        NetworkManager network;
        network.Init(kernel, &games);
        network.SetSocketTimeout(1);
        // The link runs both ways: network received games in Init, and games now receives network.
        games.SetNetworkManager(&network);
        games.SetGame(game, "http://127.0.0.1/Remote.zpq");
        GamePlayer* user = game->CreatePlayer(7);
        ASSERT_NE(user, nullptr);
        // The reply's i attribute carries 7, the number the player was created with, and its n
        // attribute the name requested below.
        std::ofstream(root / "served" / "reply.xml")
            << "<R><VE i=\"7\" n=\"Profile\"><V t=\"2\" n=\"colour\">red</V></VE></R>";
        std::string url = peer.URL("/files/reply.xml");
        NetworkEnvironment& environment = *network.GetEnvironment();
        // The key is computed from the same string that becomes the host. The peer's port is known
        // only at run time, so the key cannot be a constant.
        environment.environmentServerKey = Corvane::EngineCore::Crc32::ComputeString(url.c_str(), 0);
        environment.GetEnvironmentServer()->host = url.c_str();

        EXPECT_TRUE(games.LoadPlayerEnvironment(user, "Profile"));
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        const Corvane::EngineCore::AIVariable* colour = nullptr;
        while (colour == nullptr && std::chrono::steady_clock::now() < end) {
            network.Update();
            games.Update();
            // Looked up afresh in each round, and null until the reply has been applied to the
            // player.
            colour = user->GetEnvironment().variables.Find("colour");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_NE(colour, nullptr);
        EXPECT_STREQ(colour->GetStringValue().GetBuffer(), "red");
        EXPECT_STREQ(user->GetEnvironment().name.GetBuffer(), "Profile");
        // Nothing was read from or written to the local saves folder.
        EXPECT_FALSE(std::filesystem::exists(root / "Saves" / "Profile.sts"));
        // The manager lets go of the game before the test releases it.
        games.SetGame(nullptr, String());
        game->Release();
    }
    Corvane::EngineCore::GameLimits::Reset();
    kernel->SetDataFolder("");
    kernel->Shutdown();
    std::filesystem::remove_all(root);
}
