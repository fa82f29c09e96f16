// Reads arbitrary bytes as a network-environment reply: URL-decoded, parsed as XML and applied
// to a network manager's environment, whose hosts then share their sessions.
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <cstddef>
#include <cstdint>

using namespace Corvane::ClientCore;
using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        Log::Enable(0);
        return true;
    }();
    (void)quiet;
    GameManager game;
    NetworkManager manager;
    manager.SetGameManager(&game);
    manager.GetEnvironment()->networkStatus = 1;
    MessageParser_HTTP::OnNetworkEnvironment(data, static_cast<i32>(size), static_cast<u32>(size), true, String(),
                                             nullptr, &manager);
    NetworkEnvironment& environment = *manager.GetEnvironment();
    for (u32 i = 0; i < environment.GetHostCount(); ++i)
        environment.AddHost(NetworkEnvironment::HostNameOf(environment.GetHostAt(i)->host), String());
    return 0;
}
