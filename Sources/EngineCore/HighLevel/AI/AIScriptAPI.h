#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"

namespace Corvane::EngineCore {

// The registry of the script packages the engine uses, in their fixed order (ai first). The
// kernel keeps one for every game's AI runtime. Packages join as they are built.
class AIScriptAPI : public ScriptAPI {
public:
    AIScriptAPI();
    ~AIScriptAPI() override;
};

} // namespace Corvane::EngineCore
