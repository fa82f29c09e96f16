/*
 * Builds the script registry by handing one shared instance of each package to the base class, in
 * a single pass when the registry is constructed. The packages come from their own GetInstance
 * calls, so this class supplies the list and its order, while storage of the entries is left to
 * ScriptAPI. Construction and destruction each leave a service trace record, and the destructor
 * does no other work of its own.
 */
#include "EngineCore/HighLevel/AI/AIScriptAPI.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Animation.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Cache.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Camera.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Collider.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Group.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Input.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Light.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Microphone.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Music.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Navigation.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Projector.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sensor.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Server.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Session.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sfx.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sound.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XML.h"
#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

// The ScriptAPI base is fully constructed before this body runs, which is what makes AddPackage
// usable here. A new package needs its header included above and one call in this list; the
// include alone registers nothing.
AIScriptAPI::AIScriptAPI()
{
    // Recorded before the first package is touched, so the trace shows that construction began
    // even if a later call does not return.
    ServiceTrace::Record("AIScriptAPI::AIScriptAPI");
    // GetInstance yields a reference and its address is passed on, so nothing is allocated here
    // for the registry to own. The results of these calls are not examined: the constructor runs
    // through the whole list regardless.
    AddPackage(&AIScriptAPI_AI::GetInstance());
    AddPackage(&AIScriptAPI_Animation::GetInstance());
    AddPackage(&AIScriptAPI_Application::GetInstance());
    AddPackage(&AIScriptAPI_Cache::GetInstance());
    AddPackage(&AIScriptAPI_Camera::GetInstance());
    AddPackage(&AIScriptAPI_Collider::GetInstance());
    AddPackage(&AIScriptAPI_Debug::GetInstance());
    AddPackage(&AIScriptAPI_Dynamics::GetInstance());
    AddPackage(&AIScriptAPI_Group::GetInstance());
    // The calls run alphabetically without regard to case, so HashTable comes before HUD, while
    // the includes have the two the other way round. Include order has no effect on registration;
    // the order of these calls does.
    AddPackage(&AIScriptAPI_HashTable::GetInstance());
    AddPackage(&AIScriptAPI_HUD::GetInstance());
    AddPackage(&AIScriptAPI_Input::GetInstance());
    AddPackage(&AIScriptAPI_Light::GetInstance());
    AddPackage(&AIScriptAPI_Log::GetInstance());
    AddPackage(&AIScriptAPI_Math::GetInstance());
    AddPackage(&AIScriptAPI_Microphone::GetInstance());
    AddPackage(&AIScriptAPI_Music::GetInstance());
    AddPackage(&AIScriptAPI_Navigation::GetInstance());
    AddPackage(&AIScriptAPI_Network::GetInstance());
    AddPackage(&AIScriptAPI_Object::GetInstance());
    AddPackage(&AIScriptAPI_PixelMap::GetInstance());
    AddPackage(&AIScriptAPI_Projector::GetInstance());
    AddPackage(&AIScriptAPI_Scene::GetInstance());
    AddPackage(&AIScriptAPI_Sensor::GetInstance());
    AddPackage(&AIScriptAPI_Server::GetInstance());
    AddPackage(&AIScriptAPI_Session::GetInstance());
    AddPackage(&AIScriptAPI_Sfx::GetInstance());
    AddPackage(&AIScriptAPI_Sound::GetInstance());
    AddPackage(&AIScriptAPI_String::GetInstance());
    AddPackage(&AIScriptAPI_System::GetInstance());
    AddPackage(&AIScriptAPI_Table::GetInstance());
    AddPackage(&AIScriptAPI_User::GetInstance());
    AddPackage(&AIScriptAPI_Video::GetInstance());
    AddPackage(&AIScriptAPI_XML::GetInstance());
}

// No package is deleted here, since each is a shared instance reached through GetInstance rather
// than one created by this class. The base destructor runs after this record is made.
AIScriptAPI::~AIScriptAPI() { ServiceTrace::Record("AIScriptAPI::~AIScriptAPI"); }

} // namespace Corvane::EngineCore
