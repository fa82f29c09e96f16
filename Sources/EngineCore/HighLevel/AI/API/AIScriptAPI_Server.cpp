/*
 * Answers script calls about the current multiplayer server out of the kernel's server table. The
 * getters that report state pass through CurrentFor or CurrentRecord, which compare the ID in the
 * first argument's handle with the table's currentServerId, and they push 0 or an empty string
 * when there is no match. SetCurrentSession records a wish in that same table, as a session ID and
 * pending statuses, and sends nothing itself. SendEvent leaves the table aside and queues a
 * message to the ID in the handle. The int returned by a script function is the number of results
 * it pushed.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Server.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <cstdint>

namespace Corvane::EngineCore {

namespace ServerPackageDetail {

CORVANE_SCRIPT_PACKAGE_TABLES(server, CORVANE_SCRIPT_PACKAGE_SERVER)

Kernel::ServerTable* Table() { return Kernel::GetInstance()->GetServerTable(); }

// The table when the handle names the current server (no current server matches ID 0).
Kernel::ServerTable* CurrentFor(const ScriptFrame& frame)
{
    Kernel::ServerTable* table = Table();
    // Both sides are plain IDs, so a handle kept from an earlier server stops matching as soon as
    // currentServerId changes.
    if (table == nullptr || AIScriptAPI_Server::ReadID(frame, 1, AIRuntime::kHandleServer) != table->currentServerId)
        return nullptr;
    return table;
}

Kernel::ServerInfos* CurrentRecord(const ScriptFrame& frame)
{
    Kernel::ServerTable* table = CurrentFor(frame);
    // A matching ID does not prove that a record exists under it, so callers test this result for
    // null as well.
    return table != nullptr ? table->servers.Find(table->currentServerId) : nullptr;
}

void PushText(ScriptFrame& frame, const String& text)
{
    frame.PushString(text.GetBuffer() != nullptr ? text.GetBuffer() : "", text.GetCharacterCount());
}

// An event argument in the drop form: what cannot travel is left out with a warning.
void PushEventArgument(MessageManager& messages, const ScriptFrame& frame, const AIRuntime& runtime, u32 position)
{
    switch (frame.GetKind(position)) {
    // Only a script nil travels as a null object; a handle that fails to resolve is dropped below
    // instead, so the two stay distinct.
    case ScriptFrame::kNil: messages.PushObject(nullptr); break;
    case ScriptFrame::kBoolean: messages.PushBoolean(frame.ReadBoolean(position)); break;
    case ScriptFrame::kNumber: messages.PushNumber(frame.ReadNumber(position)); break;
    case ScriptFrame::kString: {
        // The length is needed only for the call; the text is passed on as a bare pointer, without
        // its length.
        u32 length;
        const char* text = frame.ReadString(position, length);
        messages.PushString(text != nullptr ? text : "");
        break;
    }
    case ScriptFrame::kHandle: {
        void* object = ScriptHandles::ResolvePointer(frame, position, runtime, AIRuntime::kHandleObject);
        // Nothing is pushed in this case, so later arguments move up: of three arguments with a
        // bad handle in the middle, the receiver gets two.
        if (object == nullptr)
            LogBudget::GameWarning(LogCategory::Scripting,
                                   "Unsupported handle argument type : only use object handles");
        else
            messages.PushObject(static_cast<const Object*>(object));
        break;
    }
    default:
        LogBudget::GameWarning(LogCategory::Scripting,
                               "Unsupported argument : please contact support (because it should be)");
    }
}

} // namespace ServerPackageDetail

using namespace ServerPackageDetail;

AIScriptAPI_Server::AIScriptAPI_Server() : ScriptTablePackage("server", serverRows) {}

AIScriptAPI_Server& AIScriptAPI_Server::GetInstance()
{
    // Built on the first call and shared from then on.
    static AIScriptAPI_Server package;
    return package;
}

u32 AIScriptAPI_Server::ReadID(const ScriptFrame& frame, u32 position, u32 kind)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    void* pointer = runtime != nullptr ? ScriptHandles::ResolvePointer(frame, position, *runtime, kind) : nullptr;
    // The handle's pointer slot holds a number here, never an address to follow. Narrowing to 32
    // bits gives back the ID that GetCurrentSession widened for a session handle, and a null
    // pointer becomes ID 0.
    return static_cast<u32>(reinterpret_cast<uintptr_t>(pointer));
}

int AIScriptAPI_Server::GetStatus(ScriptFrame& frame)
{
    const Kernel::ServerTable* table = CurrentFor(frame);
    frame.PushNumber(table != nullptr ? static_cast<f32>(table->serverStatus) : 0.0f);
    return 1;
}

int AIScriptAPI_Server::GetName(ScriptFrame& frame)
{
    const Kernel::ServerInfos* record = CurrentRecord(frame);
    // Mixing the record's name with a fresh String makes the expression a temporary, which lives
    // until PushText has returned.
    PushText(frame, record != nullptr ? record->name : String());
    return 1;
}

int AIScriptAPI_Server::GetCurrentPingDelay(ScriptFrame& frame)
{
    const Kernel::ServerTable* table = CurrentFor(frame);
    frame.PushNumber(table != nullptr ? table->currentPingDelay : 0.0f);
    return 1;
}

int AIScriptAPI_Server::GetAveragePingDelay(ScriptFrame& frame)
{
    const Kernel::ServerTable* table = CurrentFor(frame);
    frame.PushNumber(table != nullptr ? table->averagePingDelay : 0.0f);
    return 1;
}

int AIScriptAPI_Server::GetSessionCount(ScriptFrame& frame)
{
    const Kernel::ServerInfos* record = CurrentRecord(frame);
    frame.PushNumber(record != nullptr ? static_cast<f32>(record->sessions.GetCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Server::GetSessionNameAt(ScriptFrame& frame)
{
    const Kernel::ServerInfos* record = CurrentRecord(frame);
    const u32 index = frame.ReadIndex(2);
    // The index is unsigned, so one comparison bounds it: with 2 sessions, 0 and 1 give names,
    // while 2 and above give an empty string.
    PushText(frame, record != nullptr && index < record->sessions.GetCount() ? record->sessions.GetValueAt(index).name : String());
    return 1;
}

int AIScriptAPI_Server::GetSessionUserCountAt(ScriptFrame& frame)
{
    const Kernel::ServerInfos* record = CurrentRecord(frame);
    const u32 index = frame.ReadIndex(2);
    frame.PushNumber(record != nullptr && index < record->sessions.GetCount()
                         ? static_cast<f32>(record->sessions.GetValueAt(index).userCount)
                         : 0.0f);
    return 1;
}

int AIScriptAPI_Server::SetCurrentSession(ScriptFrame& frame)
{
    Kernel::ServerTable* table = Table();
    if (table == nullptr)
        return 0;
    const String name = frame.ReadText(2);
    // An empty name stands for no session and maps to ID 0, the value that GetCurrentSession
    // reports as nil.
    const u32 id = name.IsEmpty() ? 0 : Crc32::ComputeString(name.GetBuffer(), 0);
    // Unlike the getters, a mismatch here is reported, and it returns before anything in the table
    // has changed.
    if (ReadID(frame, 1, AIRuntime::kHandleServer) != table->currentServerId) {
        LogBudget::GameWarning(LogCategory::Scripting,
                               "You must connect to a server in order to create or connect to a session");
        return 0;
    }
    // Tested before any write, so a name that is too long leaves the previous session and statuses
    // as they were.
    if (name.GetCharacterCount() > Kernel::ServerTable::kMaxSessionNameLength) {
        LogBudget::GameWarning(LogCategory::Scripting,
                               "server.setCurrentSession: a session name longer than a multiplayer frame "
                               "carries (1 MiB less 9 bytes) ignored");
        return 0;
    }
    // An empty name needs no session entry, so the lookup is skipped and the code goes straight to
    // the status changes.
    Kernel::ServerInfos* record = name.IsEmpty() ? nullptr : table->servers.Find(table->currentServerId);
    if (record != nullptr && record->sessions.Find(id) == nullptr) {
        // The new entry's record and name are the game's: past the budget nothing changes.
        const u64 bytes = Kernel::ServerTable::kHeldPerSession + name.GetLength();
        // The budget is charged before the entry is added, and only for a session not yet listed;
        // choosing a known one costs nothing more.
        if (!table->namedShare.Take(bytes, "Session name a script gave"))
            return 0;
        if (record->sessions.AddEmpty(id)) {
            Kernel::SessionInfos* session = record->sessions.Find(id);
            session->name = name;
            session->userCount = 0;
        } else {
            // The entry was not added, so its charge is handed back: a share of 500 bytes that
            // took 100 goes from 600 to 500 again.
            table->namedShare.ShrinkTo(table->namedShare.GetBytes() - bytes);
        }
    }
    // Reached also when the server has no record; the wish is then kept by ID alone, without a
    // stored name.
    table->currentSessionId = id;
    table->sessionStatus = Kernel::ServerTable::kStatusPending;
    // Leaving the session puts the server's own status back to pending too, while choosing a named
    // session leaves it untouched.
    if (id == 0)
        table->serverStatus = Kernel::ServerTable::kStatusPending;
    return 0;
}

int AIScriptAPI_Server::GetCurrentSession(ScriptFrame& frame)
{
    const Kernel::ServerTable* table = CurrentFor(frame);
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    if (table == nullptr || runtime == nullptr || table->currentSessionId == 0) {
        frame.PushNil();
        return 1;
    }
    // The ID travels in the pointer slot, widened through uintptr_t; ReadID does the reverse.
    ScriptHandles::PushNew(frame, *runtime, AIRuntime::kHandleSession,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(table->currentSessionId)));
    return 1;
}

int AIScriptAPI_Server::SendEvent(ScriptFrame& frame)
{
    const u32 id = ReadID(frame, 1, AIRuntime::kHandleServer);
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    MessageManager* messages = game != nullptr ? game->GetMessageManager() : nullptr;
    // Leaving before the first push matters, since arguments pushed without a queued message would
    // stay behind in the manager.
    if (id == 0 || messages == nullptr || runtime == nullptr)
        return 0;
    u32 length;
    const char* event = frame.ReadString(3, length);
    // The event name must be the first value pushed, with the script's own arguments from position
    // 4 after it in order; the model name goes separately to QueueMessageToID.
    messages->PushString(event != nullptr ? event : "");
    for (u32 position = 4; position <= frame.GetArgumentCount(); ++position)
        PushEventArgument(*messages, frame, *runtime, position);
    const char* model = frame.ReadString(2, length);
    messages->QueueMessageToID(id, model != nullptr ? model : "", MessageManager::kUserEvent);
    return 0;
}

} // namespace Corvane::EngineCore
