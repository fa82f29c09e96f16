#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The network package: the known servers, the current server, local servers and searches.
// It works on the kernel's server table and asks the client network layer through the kernel.
class AIScriptAPI_Network final : public ScriptTablePackage {
public:
    AIScriptAPI_Network();

    static AIScriptAPI_Network& GetInstance();

    static int Authenticate(ScriptFrame& frame);
    static int Disconnect(ScriptFrame& frame);
    static int GetStatus(ScriptFrame& frame);
    static int GetServerCount(ScriptFrame& frame);
    static int GetServerNameAt(ScriptFrame& frame);
    static int SetCurrentServer(ScriptFrame& frame);
    static int GetCurrentServer(ScriptFrame& frame);
    static int CreateServer(ScriptFrame& frame);
    static int SearchForServers(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
