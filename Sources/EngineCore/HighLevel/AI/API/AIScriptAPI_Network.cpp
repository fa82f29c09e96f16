/*
 * Lets scripts log in, look through the kernel's server table, pick a current server, and start or
 * search for local servers. The functions read arguments from the frame by position, starting at
 * 1, push their results and return how many they pushed. Two paths leave here: direct requests to
 * the kernel, and changes to the shared server table, where the current server is only an id and a
 * pending status. The table can be null, and the readers then answer 0, an empty name or nil.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <cstdint>

namespace Corvane::EngineCore {

namespace NetworkPackageDetail {

CORVANE_SCRIPT_PACKAGE_TABLES(network, CORVANE_SCRIPT_PACKAGE_NETWORK)

// Ports are signed integers handed on as unsigned values.
u32 ReadPort(const ScriptFrame& frame, u32 position)
{
    // Out-of-range casts from float to integer are undefined, so NaN and both ends are dealt with
    // first. The upper literal rounds to 2147483648 as a float, so whatever passes the tests fits
    // a signed integer. The fraction is cut off: 80.9 gives 80, and -1 gives 0xFFFFFFFF.
    const f32 value = frame.ReadNumber(position);
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return 0x7FFFFFFFu;
    if (value <= -2147483648.0f)
        return 0x80000000u;
    return static_cast<u32>(static_cast<i32>(value));
}

// A host, then maybe a colon and a port of at most five digits' room: what a connection to the
// server can be made from.
bool IsServerName(const String& name)
{
    const u32 length = name.GetCharacterCount();
    if (length > Kernel::ServerTable::kMaxServerNameLength)
        return false;
    // The position of the colon is also the length of the host part. In "host:80" it is 4, so 4 is
    // held against the host limit, while a name without a colon is measured whole.
    const u32 colon = name.FindFirst(":");
    return colon == kInvalidIndex ? length <= Kernel::ServerTable::kMaxHostNameLength
                                  : colon <= Kernel::ServerTable::kMaxHostNameLength;
}

} // namespace NetworkPackageDetail

using namespace NetworkPackageDetail;

AIScriptAPI_Network::AIScriptAPI_Network() : ScriptTablePackage("network", networkRows) {}

AIScriptAPI_Network& AIScriptAPI_Network::GetInstance()
{
    static AIScriptAPI_Network package;
    return package;
}

// The password goes to the client's request as a form field and nowhere else.
int AIScriptAPI_Network::Authenticate(ScriptFrame& frame)
{
    Kernel::GetInstance()->NetworkAuthenticate(frame.ReadText(1), frame.ReadText(2), frame.ReadText(3));
    return 0;
}

int AIScriptAPI_Network::Disconnect(ScriptFrame&)
{
    Kernel::GetInstance()->NetworkDisconnect();
    return 0;
}

int AIScriptAPI_Network::GetStatus(ScriptFrame& frame)
{
    const Kernel::ServerTable* table = Kernel::GetInstance()->GetServerTable();
    frame.PushNumber(table != nullptr ? static_cast<f32>(table->networkStatus) : 0.0f);
    return 1;
}

int AIScriptAPI_Network::GetServerCount(ScriptFrame& frame)
{
    const Kernel::ServerTable* table = Kernel::GetInstance()->GetServerTable();
    frame.PushNumber(table != nullptr ? static_cast<f32>(table->servers.GetCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Network::GetServerNameAt(ScriptFrame& frame)
{
    const Kernel::ServerTable* table = Kernel::GetInstance()->GetServerTable();
    const u32 index = frame.ReadIndex(1);
    // Indices start at 0. A missing table or an index at or past the count gives an empty string,
    // so the script still gets one value.
    if (table == nullptr || index >= table->servers.GetCount()) {
        frame.PushString("", 0);
        return 1;
    }
    const String& name = table->servers.GetValueAt(index).name;
    frame.PushString(name.GetBuffer() != nullptr ? name.GetBuffer() : "", name.GetCharacterCount());
    return 1;
}

int AIScriptAPI_Network::SetCurrentServer(ScriptFrame& frame)
{
    Kernel::ServerTable* table = Kernel::GetInstance()->GetServerTable();
    if (table == nullptr)
        return 0;
    const String name = frame.ReadText(1);
    if (!IsServerName(name)) {
        LogBudget::GameWarning(LogCategory::Scripting,
                               "network.setCurrentServer: a server name is a host name of at most 253 bytes "
                               "and a port: longer name ignored");
        return 0;
    }
    // Servers are keyed by the CRC of their name. An empty name gives id 0, which stands for no
    // current server and adds no entry.
    const u32 id = name.IsEmpty() ? 0 : Crc32::ComputeString(name.GetBuffer(), 0);
    if (id != 0 && table->servers.Find(id) == nullptr) {
        // The new entry's record and name are the game's: past the budget nothing changes.
        if (!table->namedShare.Take(Kernel::ServerTable::kHeldPerServer + name.GetLength(), "Server name a script gave"))
            return 0;
        // The bytes were taken before the entry was made, so when the table cannot add it the same
        // amount goes back to the share.
        if (table->servers.AddEmpty(id))
            table->servers.Find(id)->name = name;
        else
            table->namedShare.ShrinkTo(table->namedShare.GetBytes() - Kernel::ServerTable::kHeldPerServer - name.GetLength());
    }
    // Reached only after the name and budget checks, so a refused name leaves the earlier server
    // and its status as they were.
    table->currentServerId = id;
    table->serverStatus = Kernel::ServerTable::kStatusPending;
    return 0;
}

int AIScriptAPI_Network::GetCurrentServer(ScriptFrame& frame)
{
    const Kernel::ServerTable* table = Kernel::GetInstance()->GetServerTable();
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    if (table == nullptr || runtime == nullptr || table->currentServerId == 0) {
        frame.PushNil();
        return 1;
    }
    // The handle's target is the server id itself put into a pointer, not an address, and must not
    // be dereferenced.
    ScriptHandles::PushNew(frame, *runtime, AIRuntime::kHandleServer,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(table->currentServerId)));
    return 1;
}

int AIScriptAPI_Network::CreateServer(ScriptFrame& frame)
{
    Kernel* kernel = Kernel::GetInstance();
    // The status is cleared before the request, so a state left by an earlier server is not read
    // as that of the new one.
    if (Kernel::ServerTable* table = kernel->GetServerTable())
        table->serverStatus = Kernel::ServerTable::kStatusNone;
    kernel->NetworkCreateServer(ReadPort(frame, 1));
    return 0;
}

int AIScriptAPI_Network::SearchForServers(ScriptFrame& frame)
{
    Kernel::GetInstance()->NetworkSearchForServers(ReadPort(frame, 1));
    return 0;
}

} // namespace Corvane::EngineCore
