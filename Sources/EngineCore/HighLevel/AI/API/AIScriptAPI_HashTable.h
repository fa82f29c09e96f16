#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The hashtable package: maps from texts to script values, keys kept sorted by length and then
// bytes, reached by handle and worked on in place.
class AIScriptAPI_HashTable final : public ScriptTablePackage {
public:
    AIScriptAPI_HashTable();

    static AIScriptAPI_HashTable& GetInstance();

    static int IsEmpty(ScriptFrame& frame);
    static int GetSize(ScriptFrame& frame);
    static int Get(ScriptFrame& frame);
    static int GetAt(ScriptFrame& frame);
    static int GetIndex(ScriptFrame& frame);
    static int GetKeyAt(ScriptFrame& frame);
    static int Set(ScriptFrame& frame);
    static int Empty(ScriptFrame& frame);
    static int Add(ScriptFrame& frame);
    static int Remove(ScriptFrame& frame);
    static int Contains(ScriptFrame& frame);
    static int NewInstance(ScriptFrame& frame);
    static int Copy(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
