#pragma once

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The collection (table or hash table) a collection package's function acts on: the handle at
// position 1 of the current runtime, null when either is missing.
template <class Collection, u32 kHandleKind> struct ScriptCollectionTarget {
    AIRuntime* runtime = nullptr;
    Collection* table = nullptr;

    explicit ScriptCollectionTarget(const ScriptFrame& frame)
    {
        runtime = ScriptHandles::GetCurrentRuntime();
        if (runtime != nullptr)
            table = static_cast<Collection*>(ScriptHandles::ResolvePointer(frame, 1, *runtime, kHandleKind));
    }
    explicit operator bool() const { return table != nullptr; }
};

// isEmpty and getSize of a collection package: a missing collection is empty.
template <class Target> int PushCollectionIsEmpty(ScriptFrame& frame)
{
    const Target target(frame);
    frame.PushBoolean(!target || target.table->GetCount() == 0);
    return 1;
}

template <class Target> int PushCollectionSize(ScriptFrame& frame)
{
    const Target target(frame);
    frame.PushNumber(target ? static_cast<f32>(target.table->GetCount()) : 0.0f);
    return 1;
}

} // namespace Corvane::EngineCore
