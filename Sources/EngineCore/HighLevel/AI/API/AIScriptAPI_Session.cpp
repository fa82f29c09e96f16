/*
 * Lets scripts read the status and name of the current session. Both getters go through
 * CurrentFor, which accepts a handle only if it carries the table's currentSessionId, and they
 * push 0 or an empty string otherwise.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Session.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Server.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

namespace SessionPackageDetail {

CORVANE_SCRIPT_PACKAGE_TABLES(session, CORVANE_SCRIPT_PACKAGE_SESSION)

// The table when a server is current and the handle names its current session.
Kernel::ServerTable* CurrentFor(const ScriptFrame& frame)
{
    Kernel::ServerTable* table = Kernel::GetInstance()->GetServerTable();
    // Without a current server the call fails whatever the handle holds, so an ID of 0 on both
    // sides cannot pass for a match in that state.
    if (table == nullptr || table->currentServerId == 0 ||
        AIScriptAPI_Server::ReadID(frame, 1, AIRuntime::kHandleSession) != table->currentSessionId)
        return nullptr;
    return table;
}

} // namespace SessionPackageDetail

using namespace SessionPackageDetail;

AIScriptAPI_Session::AIScriptAPI_Session() : ScriptTablePackage("session", sessionRows) {}

AIScriptAPI_Session& AIScriptAPI_Session::GetInstance()
{
    static AIScriptAPI_Session package;
    return package;
}

int AIScriptAPI_Session::GetStatus(ScriptFrame& frame)
{
    const Kernel::ServerTable* table = CurrentFor(frame);
    frame.PushNumber(table != nullptr ? static_cast<f32>(table->sessionStatus) : 0.0f);
    return 1;
}

int AIScriptAPI_Session::GetName(ScriptFrame& frame)
{
    Kernel::ServerTable* table = CurrentFor(frame);
    // The name takes two lookups, the server's record and then the session inside it. Either may
    // miss although the IDs match, because the session ID can be set without an entry, and the
    // name is then empty.
    Kernel::ServerInfos* record = table != nullptr ? table->servers.Find(table->currentServerId) : nullptr;
    const Kernel::SessionInfos* session = record != nullptr ? record->sessions.Find(table->currentSessionId) : nullptr;
    if (session == nullptr)
        frame.PushString("", 0);
    else
        frame.PushString(session->name.GetBuffer() != nullptr ? session->name.GetBuffer() : "", session->name.GetCharacterCount());
    return 1;
}

} // namespace Corvane::EngineCore
