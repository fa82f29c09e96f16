/*
 * Declares the entries that let scripts build, read and change lists of values. Except for
 * NewInstance, which makes a table and hands out its handle, they take the table's handle as
 * argument 1. Elements are counted from zero.
 */
#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The table package: ordered lists of script values reached by handle, worked on in place.
class AIScriptAPI_Table final : public ScriptTablePackage {
public:
    AIScriptAPI_Table();

    static AIScriptAPI_Table& GetInstance();

    static int IsEmpty(ScriptFrame& frame);
    static int GetSize(ScriptFrame& frame);
    static int GetAt(ScriptFrame& frame);
    // For an empty table this gives nil, but for a last element that holds nothing it gives no
    // result at all, unlike GetAt.
    static int GetLast(ScriptFrame& frame);
    static int GetFirst(ScriptFrame& frame);
    static int SetAt(ScriptFrame& frame);
    static int Empty(ScriptFrame& frame);
    static int Add(ScriptFrame& frame);
    static int RemoveAt(ScriptFrame& frame);
    static int RemoveLast(ScriptFrame& frame);
    static int RemoveFirst(ScriptFrame& frame);
    // An index equal to the size is accepted and appends; a larger one adds nothing.
    static int InsertAt(ScriptFrame& frame);
    static int Contains(ScriptFrame& frame);
    static int Shuffle(ScriptFrame& frame);
    static int Reverse(ScriptFrame& frame);
    static int Swap(ScriptFrame& frame);
    static int Reserve(ScriptFrame& frame);
    static int GetRangeAt(ScriptFrame& frame);
    static int SetRangeAt(ScriptFrame& frame);
    static int NewInstance(ScriptFrame& frame);
    static int Copy(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
