#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The log package: lines at the log's three levels from any mix of values, and the switch of
// the whole engine log.
class AIScriptAPI_Log final : public ScriptTablePackage {
public:
    // The joined text of one call, with its terminating NUL.
    static constexpr u32 kTextSize = 2048;
    // The most characters one string argument adds to a joined text.
    static constexpr u32 kMaxStringCharacters = 512;
    // The most bytes of a single string argument kept in its line; the rest is cut and counted.
    static constexpr u32 kMaxLineCharacters = 2000;

    AIScriptAPI_Log();

    static AIScriptAPI_Log& GetInstance();

    static int Message(ScriptFrame& frame);
    static int Warning(ScriptFrame& frame);
    static int Error(ScriptFrame& frame);
    static int Enable(ScriptFrame& frame);
    static int IsEnabled(ScriptFrame& frame);

    // The text of the call's arguments: a single string as it is up to kMaxLineCharacters (a
    // longer one is cut and marked), anything else joined in one shared buffer, cut at its end.
    static const char* GetText(const ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
