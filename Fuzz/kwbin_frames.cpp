// Feeds arbitrary bytes to one connection of a small hosting game as if a peer had sent them:
// frames are found and routed, system frames handled (admission, ids, sessions, scenes, voice
// lists), message records handed to the game's queue and voice frames relayed and played. The
// first byte chooses whether the connection was accepted from outside or is this device's own,
// and whether it was admitted already.
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/KWBIN/KWBINConnectionManager.h"
#include "ClientCore/Network/KWBIN/KWBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstddef>
#include <cstdint>

using namespace Corvane::ClientCore;
using namespace Corvane::EngineCore;

namespace {

struct World {
    World()
    {
        Log::Enable(0);
        Kernel* kernel = Kernel::GetInstance();
        kernel->Init(1);
        game = CORVANE_NEW(Game, MemoryCategory::None);
        game->SetName("Fuzz");
        network.Init(kernel, &gameManager);
        gameManager.SetNetworkManager(&network);
        gameManager.SetGame(game, "file:///fuzz.zpq");
        KWBINConnectionManager& connections = *network.GetKWBINConnectionManager();
        connections.SetStreamMagic("SMS3");
        // Each input's connection starts with an empty receive buffer that grows with its bytes:
        // the 1 MiB that a real connection reserves made every run a large allocation (most of
        // its time under ASan), and a buffer no larger than the bytes lets ASan catch any read
        // past them.
        connections.SetReceiveReserve(0);
        game->CreatePlayer(9)->SetSceneID(3);
        // Hosting on a loopback port: frames from outside are handled in the server role.
        connections.SetListenAddress("127.0.0.1");
        for (u16 port = 47000; port < 47100 && !connections.IsHosting(); ++port)
            connections.CreateServer(port);
    }
    Game* game = nullptr;
    GameManager gameManager;
    NetworkManager network;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* world = new World();
    if (size < 1)
        return 0;
    KWBINConnectionManager& connections = *world->network.GetKWBINConnectionManager();
    KWBINRequest* request = connections.AddRequest(-1, nullptr, (data[0] & 1) != 0);
    if ((data[0] & 2) != 0)
        request->admitted.store(1);
    if ((data[0] & 4) != 0)
        request->clientVersion.store(2);
    request->DeliverBytes(data + 1, static_cast<u32>(size - 1));
    for (int pass = 0; pass < 2; ++pass) {
        if (request->TakeSystemFrames())
            request->ProcessSystemFrames();
        if (request->TakeMessages())
            request->HandOverMessages();
        if (request->TakeStreamFrames())
            request->ProcessVoiceFrames();
    }
    connections.UnregisterRequest(request);
    delete request;
    world->gameManager.RemoveRemotePlayers();
    world->game->GetMessageManager()->Reset();
    return 0;
}
