/*
 * Implements the shape script package: opacity, materials, masks, options, meshes and per-vertex
 * colours of the mesh instance an object draws with. A typical call resolves argument 1 to an
 * object, mesh instance or mesh, reads the remaining arguments, acts on the engine object, and
 * returns how many results it pushed. A target that cannot be resolved is not an error: setters do
 * nothing, and getters push a default such as 0, false, nil or an empty string. Vertex colours
 * need an order of calls: create the buffer, lock it, read or write colours, unlock it. The
 * mesh-making calls reserve game budget before they create anything.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeCurves.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeMaterials.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeSkeleton.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/NativeScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptShapeArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cstdint>
#include <cstring>

namespace Corvane::EngineCore {

namespace ShapePackageDetail {

// Expands the package's row list into the tables, among them shapeRows, which the constructor at
// the end of the helpers hands to the base class.
CORVANE_SCRIPT_PACKAGE_TABLES(shape, CORVANE_SCRIPT_PACKAGE_SHAPE)

constexpr f32 kByteToUnit = 0.003921569f;

// A 0-to-1 number as a byte: clamped, times 255, truncated (NaN gives 0).
u8 UnitToByte(f32 value)
{
    // Written as a negated comparison because any comparison with NaN is false, so NaN lands here
    // together with zero and negative values. The plain form value <= 0 would let NaN through to
    // the cast, whose result is undefined.
    if (!(value > 0.0f))
        return 0;
    // Must come before the cast, since converting a float beyond 255 to a byte is undefined.
    if (value >= 1.0f)
        return 255;
    // Truncation makes a round trip lossy: 0.5 becomes 127.5, is stored as 127, and GetMeshOpacity
    // then reports about 0.498.
    return static_cast<u8>(value * 255.0f);
}

// The material a script names (completed from the running model's folder), with the factory's
// reference; null for nil or "" and for a material that cannot be found.
GFXMaterial* FetchMaterial(const ScriptFrame& frame, u32 position)
{
    // A non-null result carries a reference that the caller has to release once the material has
    // been handed on.
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    const String name = ScriptShapeArguments::ReadResourceName(frame, position);
    if (factory == nullptr || name.IsEmpty())
        return nullptr;
    return static_cast<GFXMaterial*>(factory->GetResource(ResourceType::Material, name, String(), false));
}

// Whether the argument holds a name at all: nil and "" remove the instance material instead.
bool HoldsName(const ScriptFrame& frame, u32 position)
{
    // Lets callers tell a wish to remove a material from a name that fails to load. FetchMaterial
    // returns null for both, so it cannot be used for that decision.
    u32 length = 0;
    return frame.ReadString(position, length) != nullptr && length > 0;
}

// Shared by the light and projector masks: the member pointers choose which mask is read and
// written back. Argument 2 selects the bit and argument 3 says whether to set or clear it.
int SetMaskBit(ScriptFrame& frame, u16 (GFXMeshInstance::*get)() const, void (GFXMeshInstance::*set)(u16))
{
    GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1);
    u16 bit = 0;
    if (instance == nullptr || !ScriptWorldArguments::ReadBitOf16(frame, 2, bit))
        return 0;
    // Read, change one bit, write back, so the other 15 bits survive. With mask 0x0011 and bit
    // 0x0004, setting gives 0x0015, and clearing that again gives 0x0011. The u16 casts are needed
    // because the operators promote to int.
    const u16 mask = (instance->*get)();
    (instance->*set)(frame.ReadBoolean(3) ? u16(mask | bit) : u16(mask & ~bit));
    return 0;
}

int GetMaskBit(ScriptFrame& frame, u16 (GFXMeshInstance::*get)() const)
{
    const GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1);
    u16 bit = 0;
    // A missing instance and a refused bit number both give false, the same answer as a cleared
    // bit.
    frame.PushBoolean(instance != nullptr && ScriptWorldArguments::ReadBitOf16(frame, 2, bit) &&
                      ((instance->*get)() & bit) != 0);
    return 1;
}

// Per-subset counts of the instance's mesh: vertices, or triangles (indices, or vertices without
// an index buffer, divided by 3 subset by subset). Subsets without buffers count 0.
u32 CountMeshElements(const GFXMesh* mesh, bool triangles)
{
    // The division by 3 is done inside the loop, so leftover vertices of one subset never combine
    // with those of another. Two subsets of 4 and 5 unindexed vertices count 1 + 1 = 2 triangles,
    // where dividing the sum of 9 would give 3.
    u32 total = 0;
    const u32 subsets = mesh != nullptr ? mesh->GetSubsetCount() : 0;
    for (u32 i = 0; i < subsets; ++i) {
        const GFXMeshSubset* subset = mesh->GetSubsetAt(i);
        const GFXVertexBuffer* vertices = subset->GetVertexBuffer();
        const GFXIndexBuffer* indices = subset->GetIndexBuffer();
        const u32 vertexCount = vertices != nullptr ? vertices->GetVertexCount() : 0;
        if (!triangles)
            total += vertexCount;
        else
            total += (indices != nullptr ? indices->GetIndexCount() : vertexCount) / 3;
    }
    return total;
}

// The colour buffer of the subset of argument 2; null without one.
GFXVertexBuffer* FindColorBuffer(const ScriptFrame& frame)
{
    const GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1);
    // The state flag is tested first, so an instance that has no colour buffers is never asked for
    // one.
    if (instance == nullptr || (instance->GetStateFlags() & GFXMeshInstance::kStateColorBuffers) == 0)
        return nullptr;
    return instance->GetColorBuffer(frame.ReadIndex(2));
}

// A colour component as a byte: truncated and clamped to 0..255 (NaN gives 0).
u8 ComponentToByte(f32 value)
{
    // Takes components already on the 0 to 255 scale, unlike UnitToByte: 1.0 gives 1 here but 255
    // there. The comparison is negated for the same NaN reason.
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return static_cast<u8>(value);
}

} // namespace ShapePackageDetail

AIScriptAPI_Shape::AIScriptAPI_Shape() : ScriptTablePackage("shape", ShapePackageDetail::shapeRows) {}

AIScriptAPI_Shape& AIScriptAPI_Shape::GetInstance()
{
    // Built on the first call and kept until the program ends. C++ guarantees that the
    // initialisation runs once, even if several threads arrive together.
    static AIScriptAPI_Shape package;
    return package;
}

// Mesh and mesh instance ---------------------------------------------------------------------

int AIScriptAPI_Shape::SetMeshOpacity(ScriptFrame& frame)
{
    if (GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1))
        instance->SetOpacity(ShapePackageDetail::UnitToByte(frame.ReadNumber(2)));
    return 0;
}

int AIScriptAPI_Shape::GetMeshOpacity(ScriptFrame& frame)
{
    const GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1);
    frame.PushNumber(instance != nullptr ? instance->GetOpacity() * ShapePackageDetail::kByteToUnit : 0.0f);
    return 1;
}


// Counts the subsets of the mesh, not of the instance, so it gives the range of valid indices for
// calls that check against the mesh.
int AIScriptAPI_Shape::GetMeshSubsetCount(ScriptFrame& frame)
{
    const GFXMesh* mesh = ScriptShapeArguments::ReadInstanceMesh(frame, 1);
    frame.PushNumber(mesh != nullptr ? static_cast<f32>(mesh->GetSubsetCount()) : 0.0f);
    return 1;
}

// The index is refused at or above the subset index limit: the instance's material array grows
// up to the index it is given.
int AIScriptAPI_Shape::SetMeshSubsetMaterial(ScriptFrame& frame)
{
    GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1);
    u32 subset = 0;
    if (instance == nullptr || !ScriptShapeArguments::ReadSubsetIndex(frame, 2, subset))
        return 0;
    // Three outcomes: no name removes the subset's instance material, a name that loads replaces
    // it, and a name that cannot be found leaves the present material in place.
    if (!ShapePackageDetail::HoldsName(frame, 3)) {
        instance->SetSubsetMaterial(subset, nullptr);
        return 0;
    }
    if (GFXMaterial* material = ShapePackageDetail::FetchMaterial(frame, 3)) {
        instance->SetSubsetMaterial(subset, material);
        // Gives back the reference that FetchMaterial returned. Without it, each call would leave
        // the material with one reference too many.
        material->Release();
    }
    return 0;
}

int AIScriptAPI_Shape::GetMeshSubsetMaterialName(ScriptFrame& frame)
{
    const GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1);
    // Asks the instance, not the mesh, for its material. An absent instance or material is
    // reported as an empty string, so the script always receives a string.
    const GFXMaterial* material = instance != nullptr ? instance->GetMaterial(frame.ReadIndex(2)) : nullptr;
    if (material == nullptr)
        frame.PushString("", 0);
    else
        frame.PushString(material->GetName().GetBuffer(), material->GetName().GetCharacterCount());
    return 1;
}

int AIScriptAPI_Shape::SetMeshMaterial(ScriptFrame& frame)
{
    GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1);
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    if (mesh == nullptr || mesh->GetSubsetCount() == 0)
        return 0;
    GFXMaterial* material = nullptr;
    // The name is resolved once, before the loop, so a material that cannot be found leaves every
    // subset as it was. With nil or an empty name, material stays null and the loop clears each
    // subset instead.
    if (ShapePackageDetail::HoldsName(frame, 2)) {
        material = ShapePackageDetail::FetchMaterial(frame, 2);
        if (material == nullptr)
            return 0;
    }
    for (u32 i = 0; i < mesh->GetSubsetCount(); ++i)
        instance->SetSubsetMaterial(i, material);
    // One fetch means one release, however many subsets were given the material, and it has to
    // wait until the loop has finished using the pointer.
    if (material != nullptr)
        material->Release();
    return 0;
}

// The stored name and the script's text compare byte for byte, the text used as given.
int AIScriptAPI_Shape::CompareMeshSubsetMaterial(ScriptFrame& frame)
{
    const GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1);
    const GFXMaterial* material = instance != nullptr ? instance->GetMaterial(frame.ReadIndex(2)) : nullptr;
    u32 length = 0;
    const char* text = frame.ReadString(3, length);
    const String* name = material != nullptr ? &material->GetName() : nullptr;
    // Lengths are compared first, so memcmp never reads past the shorter text. The zero-length
    // test skips memcmp where the pointers might be null. Without a material the answer is false,
    // even for an empty text.
    frame.PushBoolean(name != nullptr && name->GetCharacterCount() == length &&
                      (length == 0 || std::memcmp(name->GetBuffer(), text, length) == 0));
    return 1;
}

int AIScriptAPI_Shape::EnableMeshFrustumCulling(ScriptFrame& frame)
{
    GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1);
    if (instance == nullptr)
        return 0;
    if (!frame.ReadBoolean(2)) {
        // One call removes the trees of the whole instance, while enabling builds them subset by
        // subset below.
        instance->DestroyCullingTrees();
        return 0;
    }
    const GFXMesh* mesh = instance->GetMesh();
    for (u32 i = 0, count = mesh != nullptr ? mesh->GetSubsetCount() : 0; i < count; ++i)
        instance->CreateCullingTree(i);
    return 0;
}

int AIScriptAPI_Shape::SetMeshLightMaskBit(ScriptFrame& frame)
{
    return ShapePackageDetail::SetMaskBit(frame, &GFXMeshInstance::GetLightMask, &GFXMeshInstance::SetLightMask);
}

int AIScriptAPI_Shape::GetMeshLightMaskBit(ScriptFrame& frame)
{
    return ShapePackageDetail::GetMaskBit(frame, &GFXMeshInstance::GetLightMask);
}

int AIScriptAPI_Shape::SetMeshProjectorMaskBit(ScriptFrame& frame)
{
    return ShapePackageDetail::SetMaskBit(frame, &GFXMeshInstance::GetProjectorMask, &GFXMeshInstance::SetProjectorMask);
}

int AIScriptAPI_Shape::GetMeshProjectorMaskBit(ScriptFrame& frame)
{
    return ShapePackageDetail::GetMaskBit(frame, &GFXMeshInstance::GetProjectorMask);
}

// The option is a mask on the option bits: every bit of it is set or cleared.
int AIScriptAPI_Shape::SetMeshOption(ScriptFrame& frame)
{
    if (GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1)) {
        const u32 option = frame.ReadIndex(2);
        instance->SetOptions(frame.ReadBoolean(3) ? instance->GetOptions() | option : instance->GetOptions() & ~option);
    }
    return 0;
}

int AIScriptAPI_Shape::GetMeshOption(ScriptFrame& frame)
{
    const GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1);
    // True as soon as one bit of the mask is set, although SetMeshOption changes all of them. With
    // options 0x5 and mask 0x6 the result is true, because 0x4 is set while 0x2 is not.
    frame.PushBoolean(instance != nullptr && (instance->GetOptions() & frame.ReadIndex(2)) != 0);
    return 1;
}

int AIScriptAPI_Shape::GetMeshName(ScriptFrame& frame)
{
    const GFXMesh* mesh = ScriptShapeArguments::ReadInstanceMesh(frame, 1);
    if (mesh == nullptr)
        frame.PushString("", 0);
    else
        frame.PushString(mesh->GetName().GetBuffer(), mesh->GetName().GetCharacterCount());
    return 1;
}

int AIScriptAPI_Shape::GetMeshTriangleCount(ScriptFrame& frame)
{
    frame.PushNumber(static_cast<f32>(
        ShapePackageDetail::CountMeshElements(ScriptShapeArguments::ReadInstanceMesh(frame, 1), true)));
    return 1;
}

int AIScriptAPI_Shape::GetMeshVertexCount(ScriptFrame& frame)
{
    frame.PushNumber(static_cast<f32>(
        ShapePackageDetail::CountMeshElements(ScriptShapeArguments::ReadInstanceMesh(frame, 1), false)));
    return 1;
}

// A new mesh made at run time, empty or a copy of the one drawn, that the object draws from now
// on; its instance keeps materials, overrides and colour buffers.
int AIScriptAPI_Shape::CreateRuntimeMesh(ScriptFrame& frame)
{
    Object* object = ScriptShapeArguments::ReadObject(frame, 1);
    // The mesh's record, and a shape attribute and mesh instance made for it, take what they hold
    // from the game budget before any is made; what is not used goes back.
    const bool makesShape = object != nullptr && !object->HasKinds(ObjectType::kShape);
    const auto* had = object != nullptr && !makesShape
                          ? static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape))
                          : nullptr;
    // A shape attribute made here starts without an instance as far as the budget is concerned, so
    // making the one implies paying for the other.
    const bool makesInstance = makesShape || (had != nullptr && had->GetMeshInstance() == nullptr);
    GameBudgetShare held;
    // The sum follows what is lacking: an object without a shape attribute pays for the record,
    // the attribute and the instance; one with a shape but no instance pays for the record and the
    // instance; one that already draws a mesh pays for the record alone.
    const u64 wanted = GFXMesh::GetRuntimeRecordBytes() + (makesShape ? ObjectShapeAttributes::GetAttributeBytes() : 0) +
                       (makesInstance ? ObjectShapeAttributes::GetMeshInstanceBytes() : 0);
    // The order of the tests matters: the budget is taken before CreateAttributes runs, so a
    // refused share leaves the object without a new attribute.
    if (object == nullptr || !held.Take(wanted, "Runtime mesh") ||
        (makesShape && !object->CreateAttributes(ObjectType::kShape, true))) {
        frame.PushNil();
        return 1;
    }
    auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
    if (makesShape && shape != nullptr)
        shape->HoldAttributeBytes(held);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    const bool clone = frame.GetArgumentCount() >= 2 && frame.ReadBoolean(2);
    auto* mesh = shape != nullptr && factory != nullptr
                     ? static_cast<GFXMesh*>(factory->CreateTemporaryResource(ResourceType::Mesh))
                     : nullptr;
    if (mesh == nullptr) {
        frame.PushNil();
        return 1;
    }
    mesh->HoldRuntimeRecordBytes(held);
    bool drawn = true;
    if (GFXMeshInstance* instance = shape->GetMeshInstance()) {
        // The copy has to be made before SetMesh, while the instance still refers to the mesh
        // being copied.
        if (clone && instance->GetMesh() != nullptr)
            mesh->CopyFrom(instance->GetMesh());
        instance->SetMesh(mesh);
    } else {
        // Without an instance there is nothing to copy, so the new mesh stays empty even if the
        // script asked for a copy.
        drawn = shape->CreateMeshInstance(mesh);
        if (drawn && makesInstance)
            shape->HoldMeshInstanceBytes(held);
    }
    // A handle first, so that a mesh no instance took stays alive until the call ends only.
    if (drawn)
        ScriptShapeArguments::PushMesh(frame, mesh);
    else
        frame.PushNil();
    mesh->Release();
    // The object's bounding volumes were worked out for the previous mesh, so they are marked
    // stale once the new one is in place.
    object->InvalidateBoundingVolumesInternal(true, false);
    return 1;
}

int AIScriptAPI_Shape::GetMesh(ScriptFrame& frame)
{
    ScriptShapeArguments::PushMesh(frame, ScriptShapeArguments::ReadInstanceMesh(frame, 1));
    return 1;
}

// Only a resource handle of the mesh type sets a mesh; an argument that names no handle removes
// the mesh instance, and a handle to anything else (another resource, an object) changes nothing.
int AIScriptAPI_Shape::SetMesh(ScriptFrame& frame)
{
    Object* object = ScriptShapeArguments::ReadObject(frame, 1);
    if (object == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    GFXMesh* mesh = ScriptShapeArguments::ReadMesh(frame, 2);
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    void* target = nullptr;
    // ReadMesh gives null both for no handle and for a handle of another kind. Resolving the
    // argument again as any kind separates the two, so that passing a wrong object does not remove
    // the mesh by accident.
    const bool handle = runtime != nullptr && ScriptHandles::Resolve(frame, 2, *runtime, ScriptHandles::kAnyKind, target) &&
                        target != nullptr;
    if (mesh == nullptr && handle) {
        frame.PushBoolean(false);
        return 1;
    }
    if (mesh == nullptr) {
        auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
        // With no shape attribute there is nothing to remove, and the script is told false.
        if (!object->HasKinds(ObjectType::kShape) || shape == nullptr) {
            frame.PushBoolean(false);
            return 1;
        }
        shape->DestroyMeshInstance();
    } else {
        // A shape attribute and a mesh instance made for the mesh take what they hold from the
        // game budget before either is made; what is not used goes back.
        const bool makesShape = !object->HasKinds(ObjectType::kShape);
        const auto* had =
            makesShape ? nullptr : static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
        const bool makesInstance = makesShape || (had != nullptr && had->GetMeshInstance() == nullptr);
        // Read once and used both for taking the budget and for handing it to the shape below, so
        // the two amounts agree.
        const u32 subsets = mesh->GetSubsetCount();
        GameBudgetShare held;
        if (!held.Take((makesShape ? ObjectShapeAttributes::GetAttributeBytes() : 0) +
                           (makesInstance ? ObjectShapeAttributes::GetMeshInstanceBytes(subsets) : 0),
                       "Mesh instance") ||
            (makesShape && !object->CreateAttributes(ObjectType::kShape, true))) {
            frame.PushBoolean(false);
            return 1;
        }
        auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
        if (shape == nullptr) {
            frame.PushBoolean(false);
            return 1;
        }
        if (makesShape)
            shape->HoldAttributeBytes(held);
        // An existing instance is kept and only given the new mesh; one is created, and charged to
        // the budget, only where the shape had none.
        if (GFXMeshInstance* instance = shape->GetMeshInstance()) {
            instance->SetMesh(mesh);
        } else if (!shape->CreateMeshInstance(mesh)) {
            frame.PushBoolean(false);
            return 1;
        } else if (makesInstance) {
            shape->HoldMeshInstanceBytes(held, subsets);
        }
    }
    object->InvalidateBoundingVolumesInternal(true, false);
    frame.PushBoolean(true);
    return 1;
}

// Vertex colour buffers --------------------------------------------------------------------------
// Colours are read and written inside the locked range only: without a lock or past it, a setter
// writes nothing and a getter gives four nils.

int AIScriptAPI_Shape::GetMeshSubsetVertexColorCount(ScriptFrame& frame)
{
    const GFXVertexBuffer* buffer = ShapePackageDetail::FindColorBuffer(frame);
    frame.PushNumber(buffer != nullptr ? static_cast<f32>(buffer->GetVertexCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Shape::CreateMeshSubsetVertexColorBuffer(ScriptFrame& frame)
{
    GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1);
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    const u32 index = frame.ReadIndex(2);
    // The index is checked against the mesh's subset count before it is used, so a colour buffer
    // is never attached to a subset the mesh lacks.
    const GFXMeshSubset* subset = mesh != nullptr && index < mesh->GetSubsetCount() ? mesh->GetSubsetAt(index) : nullptr;
    const GFXVertexBuffer* vertices = subset != nullptr ? subset->GetVertexBuffer() : nullptr;
    if (vertices == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    // An existing buffer is resized to the subset's present vertex count and stays attached, so
    // calling this again after the mesh has changed brings the two back in step.
    if (GFXVertexBuffer* existing = ShapePackageDetail::FindColorBuffer(frame)) {
        existing->Resize(vertices->GetVertexCount());
        frame.PushBoolean(true);
        return 1;
    }
    GFXVertexBuffer* buffer = GFXVertexBuffer::Create(GFXMeshInstance::kColorBufferFormat, GFXBuffer::kUsageStatic, 0,
                                                      vertices->GetVertexCount());
    if (buffer != nullptr) {
        instance->SetSubsetVertexColorBuffer(index, buffer);
        buffer->Release();
    }
    // The pointer is only compared here, not followed, so it does not matter that the reference
    // was released above.
    frame.PushBoolean(buffer != nullptr);
    return 1;
}

int AIScriptAPI_Shape::DestroyMeshSubsetVertexColorBuffer(ScriptFrame& frame)
{
    GFXMeshInstance* instance = ScriptShapeArguments::ReadMeshInstance(frame, 1);
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    const u32 index = frame.ReadIndex(2);
    if (mesh != nullptr && index < mesh->GetSubsetCount())
        instance->SetSubsetVertexColorBuffer(index, nullptr);
    return 0;
}

int AIScriptAPI_Shape::LockMeshSubsetVertexColorBuffer(ScriptFrame& frame)
{
    GFXVertexBuffer* buffer = ShapePackageDetail::FindColorBuffer(frame);
    // A successful lock has to precede SetMeshSubsetVertexColor and GetMeshSubsetVertexColor, and
    // UnlockMeshSubsetVertexColorBuffer ends it. Argument 3 is passed on as the lock mode.
    frame.PushBoolean(buffer != nullptr && buffer->Lock(static_cast<u8>(frame.ReadIndex(3))));
    return 1;
}

int AIScriptAPI_Shape::UnlockMeshSubsetVertexColorBuffer(ScriptFrame& frame)
{
    if (GFXVertexBuffer* buffer = ShapePackageDetail::FindColorBuffer(frame))
        buffer->Unlock();
    return 0;
}

int AIScriptAPI_Shape::SetMeshSubsetVertexColor(ScriptFrame& frame)
{
    const GFXVertexBuffer* buffer = ShapePackageDetail::FindColorBuffer(frame);
    // Argument 3 is the vertex index, and the four components follow as arguments 4 to 7. Asking
    // for 4 bytes covers everything the loop writes.
    u8* to = buffer != nullptr ? buffer->GetLockedAttribute(frame.ReadIndex(3), GFXVertexBuffer::kColor, 4) : nullptr;
    for (u32 i = 0; to != nullptr && i < 4; ++i)
        to[i] = ShapePackageDetail::ComponentToByte(frame.ReadNumber(4 + i));
    return 0;
}

int AIScriptAPI_Shape::GetMeshSubsetVertexColor(ScriptFrame& frame)
{
    const GFXVertexBuffer* buffer = ShapePackageDetail::FindColorBuffer(frame);
    const u8* from = buffer != nullptr ? buffer->GetLockedAttribute(frame.ReadIndex(3), GFXVertexBuffer::kColor, 4) : nullptr;
    for (u32 i = 0; i < 4; ++i) {
        if (from != nullptr)
            frame.PushNumber(static_cast<f32>(from[i]));
        else
            frame.PushNil();
    }
    // Four results are pushed on both paths, so the count is fixed and a script can test the first
    // one for nil.
    return 4;
}

int AIScriptAPI_Shape::SetMeshSubsetVertexColorBufferDynamic(ScriptFrame& frame)
{
    if (GFXVertexBuffer* buffer = ShapePackageDetail::FindColorBuffer(frame))
        buffer->SetUsage(frame.ReadBoolean(3) ? GFXBuffer::kUsageDynamic : GFXBuffer::kUsageStatic);
    return 0;
}

int AIScriptAPI_Shape::IsMeshSubsetVertexColorBufferDynamic(ScriptFrame& frame)
{
    const GFXVertexBuffer* buffer = ShapePackageDetail::FindColorBuffer(frame);
    // False means either a static buffer or none; GetMeshSubsetVertexColorCount can help tell them
    // apart, since it gives 0 without a buffer.
    frame.PushBoolean(buffer != nullptr && buffer->GetUsage() == GFXBuffer::kUsageDynamic);
    return 1;
}

// Needs only an object in a scene: the scene's lightmap manager tests the rest.
int AIScriptAPI_Shape::ComputeMeshSubsetVertexColors(ScriptFrame& frame)
{
    const Object* object = ScriptShapeArguments::ReadObject(frame, 1);
    Scene* scene = object != nullptr ? object->GetScene() : nullptr;
    SceneLightmapManager* manager = scene != nullptr ? scene->GetLightmapManager() : nullptr;
    frame.PushBoolean(manager != nullptr && manager->ComputeVertexColors(object->GetID(), frame.ReadIndex(2)));
    return 1;
}

// Native only ------------------------------------------------------------------------------------

u32 AIScriptAPI_Shape::SetMeshSubsetVertexColors(u32 argumentCount, const K7ZX::AIVariable* arguments,
                                                 K7ZX::AIVariable* /*results*/)
{
    const NativeScriptFrame frame(argumentCount, arguments, nullptr, 0);
    const u32 first = frame.ReadIndex(3);
    const u32 count = frame.ReadIndex(4);
    // Frame positions count from 1 and the arguments array from 0, so arguments[5] below is the
    // sixth argument. The mask rounds the stride down to a multiple of 4: 18 becomes 16, and 0 to
    // 3 become 0, which repeats one colour for the whole range.
    const u32 sourceStride = frame.ReadIndex(5) & ~3u;
    const u8* source = argumentCount >= 6 && arguments[5].type == K7ZX::AIVariable::kTypeHandle
                           ? reinterpret_cast<const u8*>(static_cast<uintptr_t>(arguments[5].value.bits))
                           : nullptr;
    // A count of 0 has to leave here, because the last index is computed as first + count - 1 and
    // would wrap for first 0.
    if (source == nullptr || count == 0)
        return 0;
    const GFXVertexBuffer* buffer = ShapePackageDetail::FindColorBuffer(frame);
    // Computed in 64 bits so that a range past the end cannot wrap to a small index: first
    // 0xFFFFFFFF with count 2 gives 0x100000000, which the test below refuses.
    const u64 last = u64(first) + count - 1;
    u8* to = buffer != nullptr ? buffer->GetLockedAttribute(first, GFXVertexBuffer::kColor, 4) : nullptr;
    // Both ends of the range are checked before anything is written, so a range that runs out of
    // the lock changes no vertex at all.
    if (to == nullptr || last > 0xFFFFFFFFu || buffer->GetLockedAttribute(u32(last), GFXVertexBuffer::kColor, 4) == nullptr)
        return 0;
    const u32 stride = buffer->GetStride();
    for (u32 i = 0; i < count; ++i, to += stride, source += sourceStride) {
        u32 packed;
        // memcpy avoids any demand on the alignment of the source. The caller must supply at least
        // (count - 1) * sourceStride + 4 readable bytes.
        std::memcpy(&packed, source, 4);
        // The highest byte of the packed value becomes the first component: 0x11223344 is stored
        // as 0x11, 0x22, 0x33, 0x44, whatever the byte order of the machine.
        const u8 bytes[4] = {u8(packed >> 24), u8(packed >> 16), u8(packed >> 8), u8(packed)};
        std::memcpy(to, bytes, 4);
    }
    return 0;
}

} // namespace Corvane::EngineCore
