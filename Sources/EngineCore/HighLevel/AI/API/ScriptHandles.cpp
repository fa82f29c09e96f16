/*
 * Turns handle numbers in script arguments into engine pointers and back through the runtime's
 * handle table. Resolve does the lookup and the kind check, and the other readers narrow its
 * answer to a pointer, a resource type or the current game's runtime.
 */
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"

namespace Corvane::EngineCore {

bool ScriptHandles::Resolve(const ScriptFrame& frame, u32 position, const AIRuntime& runtime, u32 kind, void*& pointer)
{
    // Cleared first so that every failure leaves null; PushQueued sends the pointer on even after
    // a false return.
    pointer = nullptr;
    u32 handle = frame.ReadHandle(position);
    // Handles are table indexes plus one: 1 reads entry 0, and 0 means no handle.
    const AIRuntime::Handle* entry = handle > 0 ? runtime.GetHandleAt(handle - 1) : nullptr;
    if (entry == nullptr)
        return false;
    // The owned flag is masked off, so owned and unowned handles of a kind both match.
    if (kind != kAnyKind && (entry->kind & ~AIRuntime::kHandleOwned) != kind)
        return false;
    pointer = entry->pointer;
    return true;
}

void* ScriptHandles::ResolvePointer(const ScriptFrame& frame, u32 position, const AIRuntime& runtime, u32 kind)
{
    void* pointer;
    return Resolve(frame, position, runtime, kind, pointer) ? pointer : nullptr;
}

void* ScriptHandles::ResolveResource(const ScriptFrame& frame, u32 position, const AIRuntime& runtime, u32 resourceType)
{
    auto* resource = static_cast<Resource*>(ResolvePointer(frame, position, runtime, AIRuntime::kHandleResource));
    // The handle kind says only that this is a resource, so its own type is compared as well.
    return resource != nullptr && resource->GetType() == resourceType ? resource : nullptr;
}

AIRuntime* ScriptHandles::GetCurrentRuntime()
{
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    return game != nullptr ? game->FindAIRuntime() : nullptr;
}

void* ScriptHandles::ResolveInCurrentGame(const ScriptFrame& frame, u32 position, u32 kind)
{
    const AIRuntime* runtime = GetCurrentRuntime();
    return runtime != nullptr ? ResolvePointer(frame, position, *runtime, kind) : nullptr;
}

void ScriptHandles::PushNew(ScriptFrame& frame, AIRuntime& runtime, u32 kind, void* target)
{
    // A null target takes no table entry, and it ends in the same nil as a failed creation.
    u32 handle = target != nullptr ? runtime.CreateHandle(kind, target, false) : AIRuntime::kInvalidHandle;
    if (handle == AIRuntime::kInvalidHandle)
        frame.PushNil();
    else
        frame.PushHandle(handle);
}

} // namespace Corvane::EngineCore
