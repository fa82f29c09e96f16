#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The server package: the current server's state, its sessions, the current session and events
// sent to the server. A server handle carries the server's ID (the CRC-32 of its name), not an
// address, and answers only while that server is current.
class AIScriptAPI_Server final : public ScriptTablePackage {
public:
    AIScriptAPI_Server();

    static AIScriptAPI_Server& GetInstance();

    // The ID a server (kind 9) or session (kind 10) handle carries; 0 for any other value.
    static u32 ReadID(const ScriptFrame& frame, u32 position, u32 kind);

    static int GetStatus(ScriptFrame& frame);
    static int GetName(ScriptFrame& frame);
    static int GetCurrentPingDelay(ScriptFrame& frame);
    static int GetAveragePingDelay(ScriptFrame& frame);
    static int GetSessionCount(ScriptFrame& frame);
    static int GetSessionNameAt(ScriptFrame& frame);
    static int GetSessionUserCountAt(ScriptFrame& frame);
    static int SetCurrentSession(ScriptFrame& frame);
    static int GetCurrentSession(ScriptFrame& frame);
    static int SendEvent(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
