#include "EngineCore/HighLevel/AI/AIScriptAPI.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Input.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Microphone.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Music.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sound.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"
#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

AIScriptAPI::AIScriptAPI()
{
    ServiceTrace::Record("AIScriptAPI::AIScriptAPI");
    AddPackage(&AIScriptAPI_AI::GetInstance());
    AddPackage(&AIScriptAPI_Application::GetInstance());
    AddPackage(&AIScriptAPI_HashTable::GetInstance());
    AddPackage(&AIScriptAPI_Input::GetInstance());
    AddPackage(&AIScriptAPI_Log::GetInstance());
    AddPackage(&AIScriptAPI_Math::GetInstance());
    AddPackage(&AIScriptAPI_Microphone::GetInstance());
    AddPackage(&AIScriptAPI_Music::GetInstance());
    AddPackage(&AIScriptAPI_PixelMap::GetInstance());
    AddPackage(&AIScriptAPI_Sound::GetInstance());
    AddPackage(&AIScriptAPI_String::GetInstance());
    AddPackage(&AIScriptAPI_Table::GetInstance());
    AddPackage(&AIScriptAPI_Video::GetInstance());
}

AIScriptAPI::~AIScriptAPI() { ServiceTrace::Record("AIScriptAPI::~AIScriptAPI"); }

} // namespace Corvane::EngineCore
