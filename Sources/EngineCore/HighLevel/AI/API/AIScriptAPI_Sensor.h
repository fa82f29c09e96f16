#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The sensor package: the sensors of an object, spheres or boxes in its local space, with
// their switches, IDs and category and mask bits. The attribute is made with the first sensor
// and dropped with the last.
class AIScriptAPI_Sensor final : public ScriptTablePackage {
public:
    AIScriptAPI_Sensor();

    static AIScriptAPI_Sensor& GetInstance();

    static int GetCount(ScriptFrame& frame);
    static int SetActiveAt(ScriptFrame& frame);
    static int IsActiveAt(ScriptFrame& frame);
    static int SetAllActive(ScriptFrame& frame);
    static int RemoveAll(ScriptFrame& frame);
    static int RemoveAt(ScriptFrame& frame);
    static int Add(ScriptFrame& frame);
    static int GetIDAt(ScriptFrame& frame);
    static int SetIDAt(ScriptFrame& frame);
    static int GetShapeTypeAt(ScriptFrame& frame);
    static int SetSphereCenterAt(ScriptFrame& frame);
    static int SetSphereRadiusAt(ScriptFrame& frame);
    static int GetSphereCenterAt(ScriptFrame& frame);
    static int GetSphereRadiusAt(ScriptFrame& frame);
    static int SetBoxCenterAt(ScriptFrame& frame);
    static int SetBoxSizeAt(ScriptFrame& frame);
    static int GetBoxCenterAt(ScriptFrame& frame);
    static int GetBoxSizeAt(ScriptFrame& frame);
    static int SetCategoryBitAt(ScriptFrame& frame);
    static int GetCategoryBitAt(ScriptFrame& frame);
    static int SetMaskBitAt(ScriptFrame& frame);
    static int GetMaskBitAt(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
