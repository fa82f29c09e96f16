#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHUDArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"

namespace Corvane::EngineCore {

namespace HUDAPI {

CORVANE_SCRIPT_PACKAGE_TABLES(hud, CORVANE_SCRIPT_PACKAGE_HUD)

} // namespace HUDAPI

AIScriptAPI_HUD::AIScriptAPI_HUD() : ScriptTablePackage("hud", HUDAPI::hudRows) {}

AIScriptAPI_HUD& AIScriptAPI_HUD::GetInstance()
{
    static AIScriptAPI_HUD package;
    return package;
}

// Properties every component has ----------------------------------------------------------------

int AIScriptAPI_HUD::GetComponentType(ScriptFrame& frame)
{
    const HUDElement* component = ScriptHUDArguments::ReadComponent(frame, 1);
    if (component == nullptr)
        frame.PushNil();
    else
        frame.PushNumber(component->kind);
    return 1;
}

} // namespace Corvane::EngineCore
