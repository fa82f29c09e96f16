/*
 * Lets scripts build, edit and query mesh geometry: subsets, vertex buffers, index buffers and
 * their level-of-detail buffers. Handlers resolve their target from the leading arguments (mesh,
 * zero-based subset, then a level number for index buffers) through shared finders that give null
 * on a bad argument. Script handlers push their results on the frame and return how many they
 * pushed; a missing target gives 0, false or nil. Vertex and index data can be touched only
 * between a lock and its unlock. The native entry points at the end copy whole runs from plug-in
 * memory, wrapping their argument records in a frame so the same finders serve them.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Mesh.h"

#include "EngineCore/HighLevel/AI/API/NativeScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptShapeArguments.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Corvane::EngineCore {

namespace MeshPackageDetail {

CORVANE_SCRIPT_PACKAGE_TABLES(mesh, CORVANE_SCRIPT_PACKAGE_MESH)

constexpr f32 kDegreesToRadians = 0.017453292f;
// The layout of buffers the package creates: position, normal, texture coordinate set 0.
constexpr u8 kCreatedVertexFormat = 1;
// Angles from this many degrees on average the normals of the whole subset.
constexpr f32 kSmoothAngle = 179.0f;

// The mesh of argument 1 and its subset of argument 2; null when either is missing.
GFXMeshSubset* FindSubset(const ScriptFrame& frame, GFXMesh** meshOut = nullptr, u32 meshPosition = 1)
{
    // The mesh is handed out before the subset is checked, so a caller may receive a valid mesh
    // together with a null subset. The reverse cannot happen: a non-null result implies a non-null
    // mesh. The subset index is always the argument right after the mesh, which lets Morph read
    // three pairs from positions 1, 3 and 5.
    GFXMesh* mesh = ScriptShapeArguments::ReadMesh(frame, meshPosition);
    if (meshOut != nullptr)
        *meshOut = mesh;
    const u32 subset = frame.ReadIndex(meshPosition + 1);
    return mesh != nullptr && subset < mesh->GetSubsetCount() ? mesh->GetSubsetAt(subset) : nullptr;
}

GFXVertexBuffer* FindVertexBuffer(const ScriptFrame& frame)
{
    const GFXMeshSubset* subset = FindSubset(frame);
    return subset != nullptr ? subset->GetVertexBuffer() : nullptr;
}

// Level-of-detail entries that count: none while the subset's LOD flag is clear.
u32 CountLODs(const GFXMeshSubset& subset)
{
    // Counting through the flag keeps stale entries out: with the flag clear, a non-zero
    // GetLODCount is ignored, and the callers that bound a level by this count never reach GetLOD.
    return (subset.GetFlags() & GFXMeshSubset::kFlagHasLODs) != 0 ? subset.GetLODCount() : 0;
}

u32 CountIndexBufferSlots(const GFXMeshSubset& subset)
{
    // The main buffer takes one slot and each counted LOD entry another: a main buffer with two
    // LOD entries gives 3, a subset with neither gives 0. Creation and destruction use this as the
    // upper bound for nLOD.
    return (subset.GetIndexBuffer() != nullptr ? 1u : 0u) + CountLODs(subset);
}

// The index buffer nLOD names: 0 the main one, k the one of LOD entry k - 1; null when absent.
GFXIndexBuffer* SelectIndexBuffer(const GFXMeshSubset& subset, u32 lod)
{
    if (lod == 0)
        return subset.GetIndexBuffer();
    // Level 0 has returned by now, so lod - 1 cannot wrap. With two entries, level 2 reads entry 1
    // and level 3 gives null. An entry can itself hold a null buffer after
    // DestroySubsetIndexBuffer, so callers must test the result even for a level in range.
    return lod <= CountLODs(subset) ? subset.GetLOD(lod - 1).pIndexBuffer : nullptr;
}

// The buffer of arguments 1 (mesh), 2 (subset) and 3 (nLOD).
GFXIndexBuffer* FindIndexBuffer(const ScriptFrame& frame)
{
    const GFXMeshSubset* subset = FindSubset(frame);
    return subset != nullptr ? SelectIndexBuffer(*subset, frame.ReadIndex(3)) : nullptr;
}

// The bytes of one attribute of a vertex inside the locked range; null without a buffer, while
// it is not locked, past the lock or for an attribute the format lacks.
u8* LockedAttribute(const GFXVertexBuffer* buffer, u32 vertex, GFXVertexBuffer::Attribute attribute, u32 bytes)
{
    return buffer != nullptr ? buffer->GetLockedAttribute(vertex, attribute, bytes) : nullptr;
}

// Texture coordinate sets 0 to 2; any other set names no attribute.
bool TexCoordAttribute(u32 set, GFXVertexBuffer::Attribute& attribute)
{
    if (set > 2)
        return false;
    // Relies on the texture coordinate attributes having consecutive values from kTexCoord0 on, so
    // set 2 becomes kTexCoord0 + 2. The output is left untouched when the function returns false
    // and must not be read then.
    attribute = GFXVertexBuffer::Attribute(GFXVertexBuffer::kTexCoord0 + set);
    return true;
}

void WriteFloats(const ScriptFrame& frame, u8* to, u32 first, u32 count)
{
    // Argument first + i lands in float i of the destination, so first = 4 and count = 3 store
    // arguments 4, 5 and 6 at byte offsets 0, 4 and 8. The caller must have checked that count
    // floats fit. Copying with memcpy asks no alignment of the vertex data.
    for (u32 i = 0; i < count; ++i) {
        const f32 value = frame.ReadNumber(first + i);
        std::memcpy(to + i * sizeof(f32), &value, sizeof(f32));
    }
}

// The floats of an attribute, or as many nils when it cannot be read.
int PushFloats(ScriptFrame& frame, const u8* from, u32 count)
{
    // The number of results depends on count alone, never on whether the read succeeded, so a
    // script that assigns three values gets three nils instead of a shorter list.
    for (u32 i = 0; i < count; ++i) {
        if (from == nullptr) {
            frame.PushNil();
            continue;
        }
        f32 value;
        std::memcpy(&value, from + i * sizeof(f32), sizeof(f32));
        frame.PushNumber(value);
    }
    return static_cast<int>(count);
}

// setSubsetVertexPosition and setSubsetVertexNormal: three floats from argument 4 on.
int SetVertexVector(ScriptFrame& frame, GFXVertexBuffer::Attribute attribute)
{
    // The size of 12 bytes is the three floats written next; asking for the full size up front
    // means a vertex is either written whole or left alone. Vertex positions are read from
    // argument 3.
    if (u8* to = LockedAttribute(FindVertexBuffer(frame), frame.ReadIndex(3), attribute, 12))
        WriteFloats(frame, to, 4, 3);
    return 0;
}

int GetVertexVector(ScriptFrame& frame, GFXVertexBuffer::Attribute attribute)
{
    return PushFloats(frame, LockedAttribute(FindVertexBuffer(frame), frame.ReadIndex(3), attribute, 12), 3);
}

void SetIndexBufferUsage(GFXIndexBuffer* buffer, bool dynamic)
{
    // Accepts null so that the caller can pass the result of FindIndexBuffer straight in.
    if (buffer != nullptr)
        buffer->SetUsage(dynamic ? GFXBuffer::kUsageDynamic : GFXBuffer::kUsageStatic);
}

// The three morph arguments name a destination, a base and a target subset; all must exist.
int Morph(ScriptFrame& frame, u32 positionMode, bool normals, bool tangents, bool absolute)
{
    // Each subset is named by a mesh and subset pair, at arguments 1-2, 3-4 and 5-6, which leaves
    // the weight at 7. The three may come from different meshes.
    GFXMeshSubset* destination = FindSubset(frame, nullptr, 1);
    const GFXMeshSubset* base = FindSubset(frame, nullptr, 3);
    const GFXMeshSubset* target = FindSubset(frame, nullptr, 5);
    if (destination == nullptr || base == nullptr || target == nullptr)
        return 0;
    const f32 value = frame.ReadNumber(7);
    // The weight goes into one of the last two parameters and the other gets 0: a weight of 0.25
    // is passed as (0.25, 0) for a relative morph and as (0, 0.25) for an absolute one.
    destination->Morph(base, target, positionMode, normals, tangents, absolute ? 0.0f : value, absolute ? value : 0.0f);
    return 0;
}

// A native argument holding a raw plug-in address (type 0x80); null otherwise.
const u8* NativeAddress(u32 argumentCount, const K7ZX::AIVariable* arguments, u32 index)
{
    // The count is tested first, so a call with too few arguments never reads past the records.
    // The type test keeps a number or another kind of value from being used as an address.
    if (index >= argumentCount || arguments[index].type != K7ZX::AIVariable::kTypeHandle)
        return nullptr;
    return reinterpret_cast<const u8*>(static_cast<uintptr_t>(arguments[index].value.bits));
}

// Copies a run of elements of `bytes` bytes from plug-in memory into the attribute of vertices
// nVertex .. nVertex + nVertexCount - 1 of the locked range. `position` is the argument position
// of nVertex; nVertexCount, nStride and the raw address follow it.
template <u32 bytes>
void WriteVertexRun(u32 argumentCount, const K7ZX::AIVariable* arguments, u32 position, GFXVertexBuffer::Attribute attribute)
{
    // The frame wraps the same records for reading only, with no result storage, so
    // FindVertexBuffer and ReadIndex work here as they do for script calls.
    const NativeScriptFrame frame(argumentCount, arguments, nullptr, 0);
    // Argument positions count from 1, the records from 0: the address is record position + 2.
    const u8* source = NativeAddress(argumentCount, arguments, position + 2);
    // With position 3, the vertex, count and stride are arguments 3, 4 and 5, and the address is
    // argument 6, which is record 5. The stride is rounded down to a multiple of 4, so 14 becomes
    // 12; a stride of 0 to 3 becomes 0 and repeats the same source element for the whole run.
    const u32 first = frame.ReadIndex(position);
    const u32 count = frame.ReadIndex(position + 1);
    const u32 sourceStride = frame.ReadIndex(position + 2) & ~3u;
    if (source == nullptr || count == 0)
        return;
    GFXVertexBuffer* buffer = FindVertexBuffer(frame);
    // Computed in 64 bits because first + count - 1 can exceed 32 bits: first 0xFFFFFFFF with
    // count 2 gives 0x100000000, which a 32-bit sum would wrap to vertex 0. The early return on a
    // zero count keeps the subtraction from naming the vertex before first.
    const u64 last = u64(first) + count - 1;
    // The whole run lies inside the locked range when its first and its last vertex do.
    u8* to = LockedAttribute(buffer, first, attribute, bytes);
    // The 32-bit limit is tested before the cast to u32, so a truncated vertex number never
    // reaches the lock check. A run that does not fit is dropped entirely, not cut short. A
    // non-null first address also proves the buffer exists, which the stride read below depends
    // on.
    if (to == nullptr || last > 0xFFFFFFFFu || LockedAttribute(buffer, u32(last), attribute, bytes) == nullptr)
        return;
    const u32 stride = buffer->GetStride();
    // The two pointers advance by different strides: the destination by the size of a whole
    // vertex, the source by the caller's spacing. Only the chosen attribute is overwritten; the
    // other bytes of each vertex keep their values.
    for (u32 i = 0; i < count; ++i, to += stride, source += sourceStride)
        std::memcpy(to, source, bytes);
}

} // namespace MeshPackageDetail

using MeshPackageDetail::FindIndexBuffer;
using MeshPackageDetail::FindSubset;
using MeshPackageDetail::FindVertexBuffer;

// The package registers under the name mesh, with the rows produced by the table macro at the top
// of the namespace.
AIScriptAPI_Mesh::AIScriptAPI_Mesh() : ScriptTablePackage("mesh", MeshPackageDetail::meshRows) {}

AIScriptAPI_Mesh& AIScriptAPI_Mesh::GetInstance()
{
    // Constructed on the first call and shared from then on; the language guarantees a single
    // construction even when several threads make that first call.
    static AIScriptAPI_Mesh package;
    return package;
}

// Subsets and buffers -------------------------------------------------------------------------

int AIScriptAPI_Mesh::GetSubsetCount(ScriptFrame& frame)
{
    const GFXMesh* mesh = ScriptShapeArguments::ReadMesh(frame, 1);
    frame.PushNumber(mesh != nullptr ? static_cast<f32>(mesh->GetSubsetCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Mesh::GetSubsetVertexCount(ScriptFrame& frame)
{
    const GFXVertexBuffer* buffer = FindVertexBuffer(frame);
    frame.PushNumber(buffer != nullptr ? static_cast<f32>(buffer->GetVertexCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Mesh::GetSubsetIndexCount(ScriptFrame& frame)
{
    const GFXIndexBuffer* buffer = FindIndexBuffer(frame);
    // Counts the whole buffer, while GetSubsetValidIndexCount reports the part set for drawing. As
    // a single-precision number the result is exact up to 16777216.
    frame.PushNumber(buffer != nullptr ? static_cast<f32>(buffer->GetIndexCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Mesh::GetSubsetLODCount(ScriptFrame& frame)
{
    const GFXMeshSubset* subset = FindSubset(frame);
    u32 count = 0;
    // The main buffer counts as the first level, so one with two LOD entries gives 3. Without a
    // main buffer the answer is 0, whatever LOD entries exist.
    if (subset != nullptr && subset->GetIndexBuffer() != nullptr)
        count = 1 + MeshPackageDetail::CountLODs(*subset);
    frame.PushNumber(static_cast<f32>(count));
    return 1;
}

int AIScriptAPI_Mesh::AddSubset(ScriptFrame& frame)
{
    GFXMesh* mesh = ScriptShapeArguments::ReadMesh(frame, 1);
    frame.PushBoolean(mesh != nullptr && mesh->AddSubset() != nullptr);
    return 1;
}

int AIScriptAPI_Mesh::RemoveSubset(ScriptFrame& frame)
{
    GFXMesh* mesh = ScriptShapeArguments::ReadMesh(frame, 1);
    const u32 subset = frame.ReadIndex(2);
    // The index is checked here against the current count, so a subset that does not exist is
    // ignored and nothing is reported to the script.
    if (mesh != nullptr && subset < mesh->GetSubsetCount())
        mesh->RemoveSubset(subset);
    return 0;
}

int AIScriptAPI_Mesh::CreateSubsetVertexBuffer(ScriptFrame& frame)
{
    GFXMeshSubset* subset = FindSubset(frame);
    u32 count = 0;
    // The element count is read only once the subset is known, and the buffer is created only when
    // that read succeeds, so count is never used unset.
    GFXVertexBuffer* buffer =
        subset != nullptr && ScriptShapeArguments::ReadElementCount(frame, 3, count)
            ? GFXVertexBuffer::Create(MeshPackageDetail::kCreatedVertexFormat, GFXBuffer::kUsageStatic, 0, count)
            : nullptr;
    if (buffer != nullptr) {
        subset->SetVertexBuffer(buffer);
        // Create leaves this function holding a reference, which is given up once the subset has
        // the buffer. From here on the pointer is only compared with null, never followed.
        buffer->Release();
    }
    frame.PushBoolean(buffer != nullptr);
    return 1;
}

int AIScriptAPI_Mesh::ResizeSubsetVertexBuffer(ScriptFrame& frame)
{
    GFXVertexBuffer* buffer = FindVertexBuffer(frame);
    u32 count = 0;
    // The order of the conditions matters: ReadElementCount fills count before Resize uses it, and
    // neither runs without a buffer.
    frame.PushBoolean(buffer != nullptr && ScriptShapeArguments::ReadElementCount(frame, 3, count) && buffer->Resize(count));
    return 1;
}

int AIScriptAPI_Mesh::DestroySubsetVertexBuffer(ScriptFrame& frame)
{
    if (GFXMeshSubset* subset = FindSubset(frame))
        subset->SetVertexBuffer(nullptr);
    return 0;
}

int AIScriptAPI_Mesh::CreateSubsetIndexBuffer(ScriptFrame& frame)
{
    GFXMeshSubset* subset = FindSubset(frame);
    const u32 lod = frame.ReadIndex(3);
    const u32 slots = subset != nullptr ? MeshPackageDetail::CountIndexBufferSlots(*subset) : 0;
    // A level equal to the slot count is allowed because it appends. With a main buffer and two
    // LOD entries there are 3 slots: levels 0 to 2 replace, 3 appends and 4 fails. On a subset
    // with no index buffers only level 0 is accepted, so the main buffer has to come first.
    if (subset == nullptr || lod > slots) {
        frame.PushBoolean(false);
        return 1;
    }
    const u32 argumentCount = frame.GetArgumentCount();
    // Indices are 2 bytes wide unless argument 5 is present and true, which selects 4 bytes.
    const u8 indexSize = argumentCount >= 5 && frame.ReadBoolean(5) ? 4 : 2;
    // Without argument 6 the threshold falls as the level rises: 0.5 for level 1, about 0.33 for
    // level 2 and 0.25 for level 3. Level 0 computes one too but does not use it.
    const f32 threshold = argumentCount >= 6 ? frame.ReadNumber(6) : 1.0f / (static_cast<f32>(lod) + 1.0f);
    u32 count = 0;
    GFXIndexBuffer* buffer = ScriptShapeArguments::ReadElementCount(frame, 4, count)
                                 ? GFXIndexBuffer::Create(indexSize, GFXBuffer::kUsageStatic, 0, count)
                                 : nullptr;
    if (buffer == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    // Only appending can still fail after the buffer exists, so kept starts true and changes in
    // that branch alone. The level 0 test must come first, since on an empty subset lod and slots
    // are both 0 and the buffer would otherwise be added as an LOD.
    bool kept = true;
    if (lod == 0)
        subset->SetIndexBuffer(buffer);
    else if (lod == slots)
        kept = subset->AddLOD(buffer, threshold);
    else
        subset->SetLOD(lod - 1, buffer, threshold);
    // Released on every path, including a refused AddLOD, so this function never keeps a reference
    // to a buffer the subset did not take.
    buffer->Release();
    frame.PushBoolean(kept);
    return 1;
}

int AIScriptAPI_Mesh::ResizeSubsetIndexBuffer(ScriptFrame& frame)
{
    GFXIndexBuffer* buffer = FindIndexBuffer(frame);
    u32 count = 0;
    frame.PushBoolean(buffer != nullptr && ScriptShapeArguments::ReadElementCount(frame, 4, count) && buffer->Resize(count));
    return 1;
}

int AIScriptAPI_Mesh::DestroySubsetIndexBuffer(ScriptFrame& frame)
{
    GFXMeshSubset* subset = FindSubset(frame);
    const u32 lod = frame.ReadIndex(3);
    if (subset == nullptr || lod >= MeshPackageDetail::CountIndexBufferSlots(*subset))
        return 0;
    if (lod == 0)
        subset->SetIndexBuffer(nullptr);
    else
        subset->SetLOD(lod - 1, nullptr, 0.0f);
    return 0;
}

int AIScriptAPI_Mesh::DestroySubsetIndexBuffers(ScriptFrame& frame)
{
    GFXMeshSubset* subset = FindSubset(frame);
    if (subset == nullptr)
        return 0;
    // Argument 3 chooses between converting the subset to non-indexed geometry and simply dropping
    // the main buffer and the LOD entries.
    if (frame.ReadBoolean(3)) {
        subset->ConvertToNonIndexed();
    } else {
        subset->SetIndexBuffer(nullptr);
        subset->RemoveAllLODs();
    }
    return 0;
}

int AIScriptAPI_Mesh::LockSubsetVertexBuffer(ScriptFrame& frame)
{
    GFXVertexBuffer* buffer = FindVertexBuffer(frame);
    // Only the low 8 bits of the mode reach Lock, so 257 acts as 1. Scripts must check the pushed
    // boolean: after a failed lock the setters do nothing and the getters return nil.
    frame.PushBoolean(buffer != nullptr && buffer->Lock(static_cast<u8>(frame.ReadIndex(3))));
    return 1;
}

int AIScriptAPI_Mesh::UnlockSubsetVertexBuffer(ScriptFrame& frame)
{
    if (GFXVertexBuffer* buffer = FindVertexBuffer(frame))
        buffer->Unlock();
    return 0;
}

int AIScriptAPI_Mesh::LockSubsetIndexBuffer(ScriptFrame& frame)
{
    GFXIndexBuffer* buffer = FindIndexBuffer(frame);
    // The mode is argument 4 here, not 3 as for vertex buffers, because argument 3 names the
    // level. Each level has its own buffer and so needs its own lock and unlock.
    frame.PushBoolean(buffer != nullptr && buffer->Lock(static_cast<u8>(frame.ReadIndex(4))));
    return 1;
}

int AIScriptAPI_Mesh::UnlockSubsetIndexBuffer(ScriptFrame& frame)
{
    if (GFXIndexBuffer* buffer = FindIndexBuffer(frame))
        buffer->Unlock();
    return 0;
}

int AIScriptAPI_Mesh::SetSubsetVertexBufferDynamic(ScriptFrame& frame)
{
    if (GFXVertexBuffer* buffer = FindVertexBuffer(frame))
        buffer->SetUsage(frame.ReadBoolean(3) ? GFXBuffer::kUsageDynamic : GFXBuffer::kUsageStatic);
    return 0;
}

int AIScriptAPI_Mesh::IsSubsetVertexBufferDynamic(ScriptFrame& frame)
{
    const GFXVertexBuffer* buffer = FindVertexBuffer(frame);
    // A missing buffer answers false, just like a static one; the two cases cannot be told apart
    // from this result.
    frame.PushBoolean(buffer != nullptr && buffer->GetUsage() == GFXBuffer::kUsageDynamic);
    return 1;
}

int AIScriptAPI_Mesh::SetSubsetIndexBufferDynamic(ScriptFrame& frame)
{
    MeshPackageDetail::SetIndexBufferUsage(FindIndexBuffer(frame), frame.ReadBoolean(4));
    return 0;
}

int AIScriptAPI_Mesh::IsSubsetIndexBufferDynamic(ScriptFrame& frame)
{
    const GFXIndexBuffer* buffer = FindIndexBuffer(frame);
    frame.PushBoolean(buffer != nullptr && buffer->GetUsage() == GFXBuffer::kUsageDynamic);
    return 1;
}

// Vertex and index data -------------------------------------------------------------------------
// Every accessor works inside the locked range only: without a lock, past the range or for an
// attribute the format lacks, a setter writes nothing and a getter gives nils.

int AIScriptAPI_Mesh::SetSubsetVertexPosition(ScriptFrame& frame)
{
    return MeshPackageDetail::SetVertexVector(frame, GFXVertexBuffer::kPosition);
}

int AIScriptAPI_Mesh::GetSubsetVertexPosition(ScriptFrame& frame)
{
    return MeshPackageDetail::GetVertexVector(frame, GFXVertexBuffer::kPosition);
}

int AIScriptAPI_Mesh::SetSubsetVertexNormal(ScriptFrame& frame)
{
    return MeshPackageDetail::SetVertexVector(frame, GFXVertexBuffer::kNormal);
}

int AIScriptAPI_Mesh::GetSubsetVertexNormal(ScriptFrame& frame)
{
    return MeshPackageDetail::GetVertexVector(frame, GFXVertexBuffer::kNormal);
}

int AIScriptAPI_Mesh::SetSubsetVertexTexCoord(ScriptFrame& frame)
{
    GFXVertexBuffer::Attribute attribute;
    // The set is argument 4, after the vertex in 3, and pushes the two coordinates to arguments 5
    // and 6. An unknown set returns before attribute, which is still uninitialised, could be used.
    if (!MeshPackageDetail::TexCoordAttribute(frame.ReadIndex(4), attribute))
        return 0;
    if (u8* to = MeshPackageDetail::LockedAttribute(FindVertexBuffer(frame), frame.ReadIndex(3), attribute, 8))
        MeshPackageDetail::WriteFloats(frame, to, 5, 2);
    return 0;
}

int AIScriptAPI_Mesh::GetSubsetVertexTexCoord(ScriptFrame& frame)
{
    GFXVertexBuffer::Attribute attribute;
    // The conditional keeps the uninitialised attribute from being read when the set is unknown;
    // that case goes on with a null source and still pushes two nils.
    const u8* from = MeshPackageDetail::TexCoordAttribute(frame.ReadIndex(4), attribute)
                         ? MeshPackageDetail::LockedAttribute(FindVertexBuffer(frame), frame.ReadIndex(3), attribute, 8)
                         : nullptr;
    return MeshPackageDetail::PushFloats(frame, from, 2);
}

int AIScriptAPI_Mesh::SetSubsetIndexValue(ScriptFrame& frame)
{
    GFXIndexBuffer* buffer = FindIndexBuffer(frame);
    const u32 index = frame.ReadIndex(4);
    // Two separate limits apply: the index must lie within the buffer, and the element must lie
    // within the locked range, which GetLockedElement checks below.
    if (buffer == nullptr || index >= buffer->GetIndexCount())
        return 0;
    const u8 size = buffer->GetIndexSize();
    u8* to = buffer->GetLockedElement(index, 0, size);
    if (to == nullptr)
        return 0;
    const u32 value = frame.ReadIndex(5);
    if (size == 2) {
        // With 2-byte indices only the low 16 bits are stored, so 65537 is written as 1. Copying
        // from a u16 rather than from the first bytes of value keeps the result independent of
        // byte order.
        const u16 low = static_cast<u16>(value);
        std::memcpy(to, &low, 2);
    } else {
        std::memcpy(to, &value, 4);
    }
    return 0;
}

int AIScriptAPI_Mesh::GetSubsetIndexValue(ScriptFrame& frame)
{
    const GFXIndexBuffer* buffer = FindIndexBuffer(frame);
    const u32 index = frame.ReadIndex(4);
    // Size 0 only stands in for a missing buffer; from is null in that case, so the size is never
    // used to read data.
    const u8 size = buffer != nullptr ? buffer->GetIndexSize() : 0;
    const u8* from = buffer != nullptr && index < buffer->GetIndexCount()
                         ? buffer->GetLockedElement(index, 0, size)
                         : nullptr;
    if (from == nullptr) {
        frame.PushNil();
        return 1;
    }
    u32 value = 0;
    if (size == 2) {
        u16 low;
        std::memcpy(&low, from, 2);
        value = low;
    } else {
        std::memcpy(&value, from, 4);
    }
    // Numbers are single precision, so a 4-byte index above 16777216 may come back rounded:
    // 16777217 reads as 16777216. Every 2-byte index is exact.
    frame.PushNumber(static_cast<f32>(value));
    return 1;
}

int AIScriptAPI_Mesh::SetSubsetValidIndexCount(ScriptFrame& frame)
{
    // Changes how many indices count for drawing, not the size of the buffer; the level is
    // argument 3 and the count argument 4.
    if (GFXIndexBuffer* buffer = FindIndexBuffer(frame))
        buffer->SetDrawIndexCount(frame.ReadIndex(4));
    return 0;
}

int AIScriptAPI_Mesh::GetSubsetValidIndexCount(ScriptFrame& frame)
{
    const GFXIndexBuffer* buffer = FindIndexBuffer(frame);
    frame.PushNumber(buffer != nullptr ? static_cast<f32>(buffer->GetDrawIndexCount()) : 0.0f);
    return 1;
}

// Geometry operations ---------------------------------------------------------------------------

int AIScriptAPI_Mesh::SetSubsetBoundingBox(ScriptFrame& frame)
{
    GFXMesh* mesh = nullptr;
    GFXMeshSubset* subset = FindSubset(frame, &mesh);
    if (subset == nullptr)
        return 0;
    Box box;
    box.min = Vector3(frame.ReadNumber(3), frame.ReadNumber(4), frame.ReadNumber(5));
    box.max = Vector3(frame.ReadNumber(6), frame.ReadNumber(7), frame.ReadNumber(8));
    subset->SetBoundingBox(box);
    // Must follow SetBoundingBox, because the mesh box is rebuilt from the subset boxes and would
    // otherwise still reflect the old one. The mesh needs no null test, since a found subset
    // implies it.
    mesh->UpdateBoundingBoxFromSubsets(true);
    return 0;
}

// The angle rounds to the nearest whole degree, a half going down; from 179 degrees on the
// normals are averaged over the subset, below it each triangle's face normal is smoothed only
// with neighbours within the angle. Everything stays in floats: no angle is cast to an integer.
int AIScriptAPI_Mesh::ComputeSubsetVertexNormals(ScriptFrame& frame)
{
    GFXMeshSubset* subset = FindSubset(frame);
    if (subset == nullptr)
        return 0;
    const f32 angle = frame.ReadNumber(3);
    f32 degrees = std::floor(angle);
    // Only a fraction above one half rounds up: 178.5 stays 178 and takes the face normal path,
    // 178.6 becomes 179 and averages the whole subset.
    if (angle - degrees > 0.5f)
        degrees += 1.0f;
    if (degrees >= MeshPackageDetail::kSmoothAngle) {
        subset->ComputeSmoothNormals(&ScriptInterrupt::Due);
        return 0;
    }
    // Face normals are computed first because the smoothing below starts from them. An angle that
    // rounds to 0 or less, such as 0.5, stops here and leaves the subset faceted; 0.6 rounds to 1
    // and is smoothed.
    subset->ComputeFlatNormals();
    if (degrees >= 1.0f)
        subset->SmoothNormalsWithinAngle(degrees * MeshPackageDetail::kDegreesToRadians, &ScriptInterrupt::Due);
    return 0;
}

int AIScriptAPI_Mesh::ComputeSubsetVertexTangents(ScriptFrame& frame)
{
    if (GFXMeshSubset* subset = FindSubset(frame))
        subset->ComputeVertexTangents();
    return 0;
}

int AIScriptAPI_Mesh::UpdateBoundingVolumes(ScriptFrame& frame)
{
    if (GFXMesh* mesh = ScriptShapeArguments::ReadMesh(frame, 1))
        mesh->ComputeBoundingVolumes(true);
    return 0;
}

int AIScriptAPI_Mesh::MorphSubsetVertexPositions(ScriptFrame& frame)
{
    // Position mode 1 morphs positions and leaves normals and tangents alone. The normal and
    // tangent variants pass mode 0, so a script that wants all three changed makes three calls.
    return MeshPackageDetail::Morph(frame, 1, false, false, false);
}

int AIScriptAPI_Mesh::MorphSubsetVertexPositionsAbsolute(ScriptFrame& frame)
{
    return MeshPackageDetail::Morph(frame, 1, false, false, true);
}

int AIScriptAPI_Mesh::MorphSubsetVertexNormals(ScriptFrame& frame)
{
    return MeshPackageDetail::Morph(frame, 0, true, false, false);
}

int AIScriptAPI_Mesh::MorphSubsetVertexTangents(ScriptFrame& frame)
{
    return MeshPackageDetail::Morph(frame, 0, false, true, false);
}

int AIScriptAPI_Mesh::SortSubsetIndexBuffersFromAxis(ScriptFrame& frame)
{
    if (GFXMeshSubset* subset = FindSubset(frame))
        subset->SortIndexBuffersFromAxis(Vector3(frame.ReadNumber(3), frame.ReadNumber(4), frame.ReadNumber(5)));
    return 0;
}

// The name is used as given and a mesh is never loaded here: only one already in memory answers.
int AIScriptAPI_Mesh::GetResourceHandle(ScriptFrame& frame)
{
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    const String name = frame.ReadText(1);
    // The loaded check must come before GetResource, as it is what keeps this lookup from
    // triggering a load. A missing factory, an empty name and an unloaded mesh all give nil.
    if (factory == nullptr || name.IsEmpty() || !factory->IsResourceLoaded(ResourceType::Mesh, name, String())) {
        frame.PushNil();
        return 1;
    }
    Resource* mesh = factory->GetResource(ResourceType::Mesh, name, String(), true);
    ScriptShapeArguments::PushMesh(frame, static_cast<GFXMesh*>(mesh));
    // GetResource hands over a reference, which is dropped only after the mesh has been pushed, so
    // the object stays alive while its handle is made.
    if (mesh != nullptr)
        mesh->Release();
    return 1;
}

// Native only ------------------------------------------------------------------------------------

u32 AIScriptAPI_Mesh::SetSubsetVertexPositions(u32 argumentCount, const K7ZX::AIVariable* arguments,
                                               K7ZX::AIVariable* /*results*/)
{
    // The run starts at argument 3: first vertex, count, stride, then address. Each element is 12
    // bytes, three floats. Failure is silent, as no result is written and 0 is returned in every
    // case.
    MeshPackageDetail::WriteVertexRun<12>(argumentCount, arguments, 3, GFXVertexBuffer::kPosition);
    return 0;
}

u32 AIScriptAPI_Mesh::SetSubsetVertexNormals(u32 argumentCount, const K7ZX::AIVariable* arguments,
                                             K7ZX::AIVariable* /*results*/)
{
    MeshPackageDetail::WriteVertexRun<12>(argumentCount, arguments, 3, GFXVertexBuffer::kNormal);
    return 0;
}

// The set is the low 8 bits of argument 3; sets past 2 name no attribute.
u32 AIScriptAPI_Mesh::SetSubsetVertexTexCoords(u32 argumentCount, const K7ZX::AIVariable* arguments,
                                               K7ZX::AIVariable* /*results*/)
{
    const NativeScriptFrame frame(argumentCount, arguments, nullptr, 0);
    GFXVertexBuffer::Attribute attribute;
    // The mask makes 257 select set 1, whereas the script setter rejects 257. The set takes
    // argument 3, so the run starts one place later: vertex 4, count 5, stride 6 and address 7,
    // with 8 bytes per element.
    if (MeshPackageDetail::TexCoordAttribute(frame.ReadIndex(3) & 0xFFu, attribute))
        MeshPackageDetail::WriteVertexRun<8>(argumentCount, arguments, 4, attribute);
    return 0;
}

} // namespace Corvane::EngineCore
