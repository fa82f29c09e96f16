/*
 * Turns the arguments of a script call into engine pointers, checked numbers and resource names,
 * and hands meshes back as handles. The shape readers form a chain from ReadObject through
 * ReadShape and ReadMeshInstance to ReadInstanceMesh; a null at one link passes through the rest,
 * so a caller tests only the last pointer. Handles are resolved against the current runtime, and
 * without one reads give null and a push gives nil. The two limits are shared by the whole process
 * and loaded afresh at each check.
 */
#include "EngineCore/HighLevel/AI/API/ScriptShapeArguments.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPIBuildFullResourceName.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include <atomic>

namespace Corvane::EngineCore {

namespace ScriptShapeArgumentsDetail {
// Relaxed order is enough for both limits: each is a lone number, and no other data is published
// through it.
std::atomic<u32> subsetIndexLimit{ScriptShapeArguments::kDefaultSubsetIndexLimit};
std::atomic<u32> bufferElementLimit{ScriptShapeArguments::kDefaultBufferElementLimit};
} // namespace ScriptShapeArgumentsDetail

void ScriptShapeArguments::SetSubsetIndexLimit(u32 limit)
{
    ScriptShapeArgumentsDetail::subsetIndexLimit.store(limit, std::memory_order_relaxed);
}

u32 ScriptShapeArguments::GetSubsetIndexLimit()
{
    return ScriptShapeArgumentsDetail::subsetIndexLimit.load(std::memory_order_relaxed);
}

Object* ScriptShapeArguments::ReadObject(const ScriptFrame& frame, u32 position)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    return runtime != nullptr
               ? static_cast<Object*>(ScriptHandles::ResolvePointer(frame, position, *runtime, AIRuntime::kHandleObject))
               : nullptr;
}

ObjectShapeAttributes* ScriptShapeArguments::ReadShape(const ScriptFrame& frame, u32 position)
{
    Object* object = ReadObject(frame, position);
    // The kind is tested first, so the cast is applied only to an object that reports a shape.
    return object != nullptr && object->HasKinds(ObjectType::kShape)
               ? static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape))
               : nullptr;
}

GFXMeshInstance* ScriptShapeArguments::ReadMeshInstance(const ScriptFrame& frame, u32 position)
{
    ObjectShapeAttributes* shape = ReadShape(frame, position);
    return shape != nullptr ? shape->GetMeshInstance() : nullptr;
}

GFXMesh* ScriptShapeArguments::ReadInstanceMesh(const ScriptFrame& frame, u32 position)
{
    GFXMeshInstance* instance = ReadMeshInstance(frame, position);
    return instance != nullptr ? instance->GetMesh() : nullptr;
}

bool ScriptShapeArguments::ReadSubsetIndex(const ScriptFrame& frame, u32 position, u32& subset)
{
    // The output is written even when the index is refused, so callers must go by the result. With
    // the default limit 255 passes and 256 does not.
    subset = frame.ReadIndex(position);
    return subset < GetSubsetIndexLimit();
}

void ScriptShapeArguments::SetBufferElementLimit(u32 limit)
{
    ScriptShapeArgumentsDetail::bufferElementLimit.store(limit, std::memory_order_relaxed);
}

u32 ScriptShapeArguments::GetBufferElementLimit()
{
    return ScriptShapeArgumentsDetail::bufferElementLimit.load(std::memory_order_relaxed);
}

bool ScriptShapeArguments::ReadElementCount(const ScriptFrame& frame, u32 position, u32& count)
{
    count = frame.ReadIndex(position);
    // Inclusive, unlike the subset check: with the default limit 4194304 elements still pass and
    // 4194305 do not. A limit of 0 still accepts a count of 0.
    return count <= GetBufferElementLimit();
}

GFXMesh* ScriptShapeArguments::ReadMesh(const ScriptFrame& frame, u32 position)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    return runtime != nullptr
               ? static_cast<GFXMesh*>(ScriptHandles::ResolveResource(frame, position, *runtime, ResourceType::Mesh))
               : nullptr;
}

void ScriptShapeArguments::PushMesh(ScriptFrame& frame, GFXMesh* mesh)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    if (mesh == nullptr || runtime == nullptr) {
        frame.PushNil();
        return;
    }
    // This reference is the one the handle entry will hold, so it is taken before the entry
    // exists. If no handle could be made, nothing else would give it back, hence the Release
    // below.
    mesh->AddRef();
    const u32 handle = runtime->CreateHandle(AIRuntime::kHandleResource, mesh, true);
    if (handle == AIRuntime::kInvalidHandle) {
        mesh->Release();
        frame.PushNil();
        return;
    }
    frame.PushHandle(handle);
}

String ScriptShapeArguments::ReadResourceName(const ScriptFrame& frame, u32 position)
{
    const String name = frame.ReadText(position);
    // An empty name skips the completion, so that callers can still recognise a missing text by an
    // empty result.
    if (name.IsEmpty())
        return name;
    const AIInstance* instance = AIInstance::GetRunningInstance();
    return AIScriptAPIBuildFullResourceName(name, instance != nullptr ? instance->GetModel() : nullptr);
}

} // namespace Corvane::EngineCore
