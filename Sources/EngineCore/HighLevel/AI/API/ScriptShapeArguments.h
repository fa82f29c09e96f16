#pragma once

#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXMesh;
class GFXMeshInstance;
class Object;
class ObjectShapeAttributes;
class ScriptFrame;

// Arguments of the shape and mesh packages: objects that must carry a shape, subset indexes
// that grow per-instance arrays, mesh resource handles, and resource names completed from the
// running model's folder.
struct ScriptShapeArguments {
    // Subset indexes at or above this limit are refused wherever an index grows a per-instance
    // array (materials, overrides): an index near 2^32 would otherwise allocate that many entries.
    static constexpr u32 kDefaultSubsetIndexLimit = 256;
    static void SetSubsetIndexLimit(u32 limit);
    static u32 GetSubsetIndexLimit();

    // The object an object handle names (kind 2 only); null otherwise.
    static Object* ReadObject(const ScriptFrame& frame, u32 position);
    // The shape attribute of that object; null when the handle is bad or the object has none.
    static ObjectShapeAttributes* ReadShape(const ScriptFrame& frame, u32 position);
    // The mesh instance of that shape; null without shape or instance.
    static GFXMeshInstance* ReadMeshInstance(const ScriptFrame& frame, u32 position);
    // The mesh of that instance; null without one.
    static GFXMesh* ReadInstanceMesh(const ScriptFrame& frame, u32 position);

    // A subset index (truncated toward zero, negative as 0); false when it is at or above the
    // subset index limit, so that nothing grows for it.
    static bool ReadSubsetIndex(const ScriptFrame& frame, u32 position, u32& subset);

    // Vertex and index counts a script asks buffers to hold: above this limit a create or resize
    // is refused, so that one call cannot claim gigabytes.
    static constexpr u32 kDefaultBufferElementLimit = 4u << 20;
    static void SetBufferElementLimit(u32 limit);
    static u32 GetBufferElementLimit();
    // A vertex or index count (truncated toward zero, negative as 0); false above the limit.
    static bool ReadElementCount(const ScriptFrame& frame, u32 position, u32& count);

    // A resource handle (kind 15) to a resource of the mesh type; null for anything else.
    static GFXMesh* ReadMesh(const ScriptFrame& frame, u32 position);
    // A new resource handle to the mesh whose entry holds a reference of its own until the handle
    // table is emptied (the outermost call's end), so the handle never reaches a released mesh.
    // Pushes nil without a mesh, runtime or room.
    static void PushMesh(ScriptFrame& frame, GFXMesh* mesh);

    // A resource name completed with the folder of the running model (unchanged when no model
    // runs or the name holds a folder); empty when the argument holds no text.
    static String ReadResourceName(const ScriptFrame& frame, u32 position);
};

} // namespace Corvane::EngineCore
