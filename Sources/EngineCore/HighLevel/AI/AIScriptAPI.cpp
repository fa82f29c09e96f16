#include "EngineCore/HighLevel/AI/AIScriptAPI.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

AIScriptAPI::AIScriptAPI()
{
    ServiceTrace::Record("AIScriptAPI::AIScriptAPI");
    AddPackage(&AIScriptAPI_AI::GetInstance());
    AddPackage(&AIScriptAPI_Application::GetInstance());
    AddPackage(&AIScriptAPI_HashTable::GetInstance());
    AddPackage(&AIScriptAPI_Log::GetInstance());
    AddPackage(&AIScriptAPI_Math::GetInstance());
    AddPackage(&AIScriptAPI_String::GetInstance());
    AddPackage(&AIScriptAPI_Table::GetInstance());
    AddPackage(&AIScriptAPI_User::GetInstance());
}

AIScriptAPI::~AIScriptAPI() { ServiceTrace::Record("AIScriptAPI::~AIScriptAPI"); }

} // namespace Corvane::EngineCore
