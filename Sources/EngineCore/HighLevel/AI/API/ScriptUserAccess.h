#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class AIInstance;
class AIRuntime;
class AIVariable;
class GamePlayer;
class ScriptFrame;

// What the application package does for the current user and the user package for any user:
// the user's AI instances by model name, its environment variables, and the arguments of a
// scene preloading. One body each, so that both packages keep the same rules.
class ScriptUserAccess {
public:
    static void PushText(ScriptFrame& frame, const String& text);

    // The user's first instance whose model has exactly that short name.
    static AIInstance* FindInstance(GamePlayer& user, const String& modelName);

    // Environment variables: warning is the package's own invalid-type message.
    static bool SetEnvironmentVariable(const ScriptFrame& frame, GamePlayer& user, u32 namePosition,
                                       const char* warning);
    static void PushEnvironmentVariable(ScriptFrame& frame, const GamePlayer& user, const String& name);
    // A name with "*" removes every variable it matches; any other name at most one variable.
    static void UnsetEnvironmentVariables(GamePlayer& user, const String& name);
    static void PushEnvironmentVariableNameAt(ScriptFrame& frame, const GamePlayer& user, u32 index);
    static f32 GetEnvironmentVariableStatus(const GamePlayer& user, const String& name);

    // The extra model names of a preloading (table handles only) and the files read per frame.
    static void CollectPreloadNames(const ScriptFrame& frame, u32 position, Array<String>& names);
    static u32 ReadFilesPerFrame(const ScriptFrame& frame, u32 position);

    // A script number as a byte setting: truncated toward zero, its low 8 bits (NaN and infinities give 0).
    static u8 ReadByte(const ScriptFrame& frame, u32 position);
};

} // namespace Corvane::EngineCore
