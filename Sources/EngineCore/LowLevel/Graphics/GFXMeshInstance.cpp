/*
 * Holds what one placed copy of a shared mesh has of its own: materials, vertex colours, lightmap
 * coordinates, culling indices and material overrides, in arrays indexed by subset. Load or the
 * setters fill these arrays, and GetSubsetVertexBuffer merges colours and lightmap coordinates
 * with the mesh's vertices into a baked buffer on first use. iStateFlags sums up which kinds of
 * data are present, so code that fills an array directly must also set its bit. Baked buffers are
 * kept once built, so changed colours or coordinates show only after DestroyBakedVertexBuffers.
 */
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kCullingBuildParameter = 16;
// The test is "at least this many", so 65534 vertices pass and 65535 are refused.
constexpr u32 kMaxCulledVertices = 65535;

// Stored names are relative to the resource folder, which is put in front before the lookup. The
// result carries a reference that the caller must release or keep: LoadMesh releases it,
// LoadMaterials lets the slot keep it. Null means no kernel, no factory or no such resource.
Resource* GetNamedResource(u32 type, const String& storedName)
{
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    if (factory == nullptr)
        return nullptr;
    String fullName(kernel->GetResourceFolder());
    fullName.Append(storedName);
    return factory->GetResource(type, fullName, String(), false);
}

// The device capabilities that shape per-instance buffers. Without a device the second
// coordinate set counts (as every device here combines textures) and nothing else is asked.
struct InstanceCaps {
    // While this is false, neither a second coordinate set nor lightmap coordinates go into a
    // baked buffer.
    bool textureCombine = true;
    // Chooses between formats 18 and 15 for a baked buffer with one coordinate set, no joints and
    // no lightmap coordinates.
    bool alternateVertexLayout = false;
    // Makes the bake swap the first and third colour bytes.
    bool colorBGRA = false;
    // Makes Load bake the buffers at once instead of leaving it to the first request.
    bool prebuildBuffers = false;
};

// The device is asked on each call, so the answer follows a device that appears after the instance
// was made.
InstanceCaps GetInstanceCaps()
{
    InstanceCaps result;
    Kernel* kernel = Kernel::GetInstance();
    GFXDevice* device = kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
    if (device == nullptr)
        return result;
    const GFXDevice::Capabilities& caps = device->GetCapabilities();
    result.textureCombine = caps.bTextureCombine != 0;
    result.alternateVertexLayout = caps.bAlternateVertexLayout != 0;
    result.colorBGRA = caps.bColorBGRA != 0;
    result.prebuildBuffers = caps.bPrebuildMeshInstanceBuffers != 0;
    return result;
}

// NaN fails the first comparison and so gives 0, like a negative value; 1.5 gives 1.
f32 Clamp01(f32 value)
{
    return value >= 0.0f ? (value > 1.0f ? 1.0f : value) : 0.0f;
}

u8 ScaleToByte(f32 value)
{
    // The fraction is cut off, not rounded: 0.5 gives 127.5 and then 127, while 2.0 gives 510 and
    // is held at 255. The range is checked before the cast because converting a float outside the
    // byte's range is undefined.
    const f32 scaled = value * 255.0f;
    return scaled >= 0.0f ? (scaled > 255.0f ? 255 : static_cast<u8>(scaled)) : 0;
}

void SetBit(u16& word, u16 bit, bool on)
{
    word = on ? static_cast<u16>(word | bit) : static_cast<u16>(word & ~bit);
}

void SetStateBit(u8& word, u8 bit, bool on)
{
    word = on ? static_cast<u8>(word | bit) : static_cast<u8>(word & ~bit);
}

// Gives an empty string for a missing mesh, so the result can go straight into a "%s" in a log
// line.
const char* MeshName(const GFXMesh* mesh)
{
    return mesh != nullptr ? mesh->GetName().GetBuffer() : "";
}

void CopyAttribute(const GFXVertexBuffer& from, GFXVertexBuffer& to, u32 vertex, GFXVertexBuffer::Attribute fromAttr,
                   GFXVertexBuffer::Attribute toAttr, u32 bytes)
{
    // Both layouts must have the attribute, otherwise nothing is copied. The caller picks a byte
    // count that fits both sides.
    if (from.HasAttribute(fromAttr) && to.HasAttribute(toAttr))
        std::memcpy(to.GetAttribute(vertex, toAttr), from.GetAttribute(vertex, fromAttr), bytes);
}

} // namespace

GFXMeshInstance::~GFXMeshInstance()
{
    DestroyCullingTrees();
    DestroyExpandedColorBuffers();
    DestroyBakedVertexBuffers();
    DestroyOverriddenParams();
    DestroyVertexColorBuffers();
    DestroyMaterials();
    DestroyLightmapUVBuffers();
    // With a mesh held, this also drops the skinning data, through UpdateSkinningData. Without one
    // SetMesh returns at once, and the check at the end covers what is left.
    SetMesh(nullptr);
    if (pLightmap != nullptr)
        pLightmap->Release();
    if (pSkinningData != nullptr)
        pSkinningData->Release();
}

template <typename T> bool GFXMeshInstance::GrowTo(Array<T*>& array, u32 index)
{
    // Refused up front, since this value marks a failure and not a position.
    if (index == kInvalidIndex)
        return false;
    // Fills the gap with null entries: a count of 2 and an index of 4 add three, for a count of 5.
    // Entries already there keep their places, and on success array[index] can be used.
    while (array.GetCount() <= index)
        if (array.Add(nullptr) == kInvalidIndex)
            return false;
    return true;
}

void GFXMeshInstance::ReleaseAll(Array<GFXVertexBuffer*>& array)
{
    ReleaseTail(array, 0);
}

void GFXMeshInstance::ReleaseTail(Array<GFXVertexBuffer*>& array, u32 count)
{
    // Works from the end down to the wanted count: five entries and a count of 3 release entry 4,
    // then entry 3. Each slot is removed before its buffer is released, so the array does not hold
    // a dead pointer in between. State bits are left to the caller.
    while (array.GetCount() > count) {
        GFXVertexBuffer* buffer = array[array.GetCount() - 1];
        array.RemoveAt(array.GetCount() - 1);
        if (buffer != nullptr)
            buffer->Release();
    }
}

// Mesh and skinning.

void GFXMeshInstance::SetMesh(GFXMesh* newMesh)
{
    if (newMesh == pMesh)
        return;
    // Taking the new reference before giving up the old one keeps the new mesh alive whatever the
    // old one's release sets off.
    if (newMesh != nullptr)
        newMesh->AddRef();
    if (pMesh != nullptr)
        pMesh->Release();
    pMesh = newMesh;
    // Skinning data belongs to one skeleton, so it is checked against each new mesh. The arrays
    // indexed by subset are not touched here and may be longer than the new mesh's subset list
    // until TrimToMesh runs.
    UpdateSkinningData();
}

// Keeps the skinning data while the skeleton stays the same and replaces it when the skeleton
// changes. SetMesh with the mesh already held returns before reaching this, so a mesh that gets
// another skeleton later needs a direct call.
bool GFXMeshInstance::UpdateSkinningData()
{
    const bool skinned = pMesh != nullptr && (pMesh->GetMeshFlags() & GFXMesh::kFlagHasSkeleton) != 0;
    if (pSkinningData != nullptr && (!skinned || pSkinningData->GetSkeleton() != pMesh->GetSkeleton())) {
        pSkinningData->Release();
        pSkinningData = nullptr;
    }
    if (skinned && pSkinningData == nullptr)
        pSkinningData = CORVANE_NEW(GFXSkinningData, MemoryCategory::Meshes, pMesh->GetSkeleton());
    // The bit follows the pointer and not the mesh's flag, so it stays clear when the skinning
    // data could not be allocated.
    SetStateBit(iStateFlags, kStateSkinned, pSkinningData != nullptr);
    return true;
}

// Materials.

void GFXMeshInstance::CountMaterial(const GFXMaterial* material, int step)
{
    if (material == nullptr)
        return;
    if (material->iFlags & GFXMaterial::kFlagCastsShadows)
        iShadowCasterMaterialCount = static_cast<u16>(iShadowCasterMaterialCount + step);
    if (material->iFlags & GFXMaterial::kFlagReceivesShadows)
        iShadowReceiverMaterialCount = static_cast<u16>(iShadowReceiverMaterialCount + step);
}

void GFXMeshInstance::SetSubsetMaterial(u32 subset, GFXMaterial* material)
{
    // A subset past the end extends the list with empty slots. Setting the material already there
    // changes neither its references nor the counters.
    if (!GrowTo(aSubsetMaterials, subset) || aSubsetMaterials[subset] == material)
        return;
    GFXMaterial* old = aSubsetMaterials[subset];
    if (material != nullptr)
        material->AddRef();
    CountMaterial(material, 1);
    aSubsetMaterials[subset] = material;
    // The old material is counted out before its release, because the count reads its flags and
    // the release may free it.
    CountMaterial(old, -1);
    if (old != nullptr)
        old->Release();
}

void GFXMeshInstance::DestroyMaterials()
{
    while (aSubsetMaterials.GetCount() > 0) {
        GFXMaterial* material = aSubsetMaterials[aSubsetMaterials.GetCount() - 1];
        aSubsetMaterials.RemoveAt(aSubsetMaterials.GetCount() - 1);
        if (material != nullptr)
            material->Release();
    }
    // All slots are gone, so the counters are zeroed directly instead of being stepped down
    // material by material.
    iShadowCasterMaterialCount = 0;
    iShadowReceiverMaterialCount = 0;
}

// Per-instance buffers.

void GFXMeshInstance::SetBuffer(Array<GFXVertexBuffer*>& array, u32 subset, GFXVertexBuffer* buffer, u8 format,
                                u8 stateBit)
{
    // A buffer of another format is ignored without a message, so a caller that must know has to
    // check the slot afterwards.
    if (buffer != nullptr && buffer->GetFormat() != format)
        return;
    // Clearing a slot that does not exist must not make the array grow.
    if (buffer == nullptr && subset >= array.GetCount())
        return;
    if (!GrowTo(array, subset) || array[subset] == buffer)
        return;
    // The array takes a reference of its own; the caller keeps the one it came with and releases
    // it when done.
    if (buffer != nullptr)
        buffer->AddRef();
    if (array[subset] != nullptr)
        array[subset]->Release();
    array[subset] = buffer;
    // The whole array is looked at again because clearing one slot says nothing about the others.
    // With buffers in slots 0 and 2, clearing 2 keeps the bit; clearing 0 as well drops the bit
    // and empties the array.
    bool any = false;
    for (GFXVertexBuffer* entry : array)
        any = any || entry != nullptr;
    SetStateBit(iStateFlags, stateBit, any);
    if (!any)
        array.RemoveAll(true, true);
}

void GFXMeshInstance::SetSubsetVertexColorBuffer(u32 subset, GFXVertexBuffer* buffer)
{
    SetBuffer(aVertexColorBuffers, subset, buffer, kColorBufferFormat, kStateColorBuffers);
}

void GFXMeshInstance::SetSubsetLightmapUVBuffer(u32 subset, GFXVertexBuffer* buffer)
{
    SetBuffer(aLightmapUVBuffers, subset, buffer, kLightmapUVBufferFormat, kStateLightmapUVBuffers);
}

void GFXMeshInstance::DestroyVertexColorBuffers()
{
    ReleaseAll(aVertexColorBuffers);
    SetStateBit(iStateFlags, kStateColorBuffers, false);
}

void GFXMeshInstance::DestroyLightmapUVBuffers()
{
    ReleaseAll(aLightmapUVBuffers);
    SetStateBit(iStateFlags, kStateLightmapUVBuffers, false);
}

void GFXMeshInstance::DestroyExpandedColorBuffers()
{
    // A clear bit means there is nothing to release; BuildSubsetExpandedColorBuffer sets it
    // whenever it leaves a usable buffer behind.
    if ((iStateFlags & kStateExpandedColorBuffers) == 0)
        return;
    ReleaseAll(aExpandedColorBuffers);
    // The stamps go with their buffers, so that a later build does not compare against values of a
    // buffer that no longer exists.
    aExpandedColorFrom.RemoveAll(true, false);
    SetStateBit(iStateFlags, kStateExpandedColorBuffers, false);
}

// Also the way to ask for a new bake: the next GetSubsetVertexBuffer finds no baked buffer and
// builds one from the present colours and coordinates.
void GFXMeshInstance::DestroyBakedVertexBuffers()
{
    ReleaseAll(aBakedVertexBuffers);
}

void GFXMeshInstance::SetLightmap(GFXTexture* texture)
{
    if (texture == pLightmap)
        return;
    if (texture != nullptr)
        texture->AddRef();
    if (pLightmap != nullptr)
        pLightmap->Release();
    pLightmap = texture;
    iStateFlags |= kStateLightmapTexture;
}

// Drawn buffers.

GFXVertexBuffer* GFXMeshInstance::GetSubsetVertexBuffer(u32 subset)
{
    // The result is borrowed, not counted, and null for a missing mesh or an index past its
    // subsets.
    if (pMesh == nullptr || subset >= pMesh->GetSubsetCount())
        return nullptr;
    const bool colors = GetColorBuffer(subset) != nullptr;
    // Lightmap coordinates alone are not enough for a bake; both the coordinate bit and the
    // lightmap texture bit must be set.
    const bool lightmap = (iStateFlags & kStateLightmapUVBuffers) != 0 && (iStateFlags & kStateLightmapTexture) != 0 &&
                          GetLightmapUVBuffer(subset) != nullptr;
    // If the bake fails, the mesh's own buffer below is used, so the subset can still be drawn
    // without the instance's colours and lightmap coordinates.
    if ((colors || lightmap) && BuildSubsetBakedVertexBuffer(subset) && GetBakedVertexBuffer(subset) != nullptr)
        return GetBakedVertexBuffer(subset);
    return pMesh->GetSubsetAt(subset)->GetVertexBuffer();
}

bool GFXMeshInstance::BuildSubsetBakedVertexBuffer(u32 subset)
{
    if (pMesh == nullptr || subset >= pMesh->GetSubsetCount())
        return false;
    GFXVertexBuffer* source = pMesh->GetSubsetAt(subset)->GetVertexBuffer();
    // The slot is made before baking, so the finished buffer has a place to go and the array
    // cannot fail afterwards.
    if (source == nullptr || !GrowTo(aBakedVertexBuffers, subset))
        return false;
    // A buffer built earlier counts as done, even if the colours have changed since.
    if (aBakedVertexBuffers[subset] != nullptr)
        return true;
    const InstanceCaps caps = GetInstanceCaps();
    const bool second = caps.textureCombine && source->HasAttribute(GFXVertexBuffer::kTexCoord1);
    const bool skinned = source->HasAttribute(GFXVertexBuffer::kJointWeights);
    GFXVertexBuffer* lightmapUVs = caps.textureCombine ? GetLightmapUVBuffer(subset) : nullptr;
    const bool lightmap = lightmapUVs != nullptr;
    // Lightmap coordinates take the next coordinate set after the source's own, which is why cases
    // meet. Without joints, one set plus lightmap gives 8, and so do two sets without lightmap.
    // With joints, the same two cases both give 13.
    u8 format;
    if (!second)
        format = skinned ? (lightmap ? 13 : 12) : (lightmap ? 8 : (caps.alternateVertexLayout ? 18 : 15));
    else
        format = skinned ? (lightmap ? 14 : 13) : (lightmap ? 11 : 8);
    const u32 count = source->GetVertexCount();
    GFXVertexBuffer* baked = GFXVertexBuffer::Create(format, GFXVertexBuffer::kUsageStatic, 0, count);
    if (baked == nullptr)
        return false;
    // From here the array owns the creating reference, so the returns below need no release.
    aBakedVertexBuffers[subset] = baked;
    if (count == 0 || !baked->Lock(GFXVertexBuffer::kLockWrite))
        return true;
    if (skinned)
        baked->SetJointsPerVertex(source->GetJointsPerVertex());
    using A = GFXVertexBuffer;
    // Sizes are in bytes: three floats for a position or normal, two floats for a coordinate set,
    // and four bytes each for the joint weights and joint indices. Attributes missing on either
    // side are skipped by CopyAttribute.
    for (u32 v = 0; v < count; ++v) {
        CopyAttribute(*source, *baked, v, A::kPosition, A::kPosition, 12);
        CopyAttribute(*source, *baked, v, A::kNormal, A::kNormal, 12);
        CopyAttribute(*source, *baked, v, A::kTexCoord0, A::kTexCoord0, 8);
        if (second)
            CopyAttribute(*source, *baked, v, A::kTexCoord1, A::kTexCoord1, 8);
        if (skinned) {
            CopyAttribute(*source, *baked, v, A::kJointWeights, A::kJointWeights, 4);
            CopyAttribute(*source, *baked, v, A::kJointIndices, A::kJointIndices, 4);
        }
    }
    // Per-instance buffers are never read past their own end.
    const GFXVertexBuffer* colors = GetColorBuffer(subset);
    if (colors != nullptr && colors->HasAttribute(A::kColor)) {
        // The smaller count wins: 90 colours on a mesh of 100 vertices fill the first 90 only.
        const u32 n = colors->GetVertexCount() < count ? colors->GetVertexCount() : count;
        for (u32 v = 0; v < n; ++v) {
            u8* to = baked->GetAttribute(v, A::kColor);
            std::memcpy(to, colors->GetAttribute(v, A::kColor), 4);
            // Swaps red and blue in the baked copy alone, so the instance's own colour buffer
            // keeps its order: bytes 10, 20, 30, 255 become 30, 20, 10, 255.
            if (caps.colorBGRA) {
                const u8 red = to[0];
                to[0] = to[2];
                to[2] = red;
            }
        }
    }
    if (lightmap && lightmapUVs->HasAttribute(A::kTexCoord0)) {
        // Sets are numbered from 0, so lightmap coordinates land in set 1 after one source set and
        // in set 2 after two. The number is stored in the buffer and must match the attribute
        // chosen on the next line.
        const u8 set = second ? 2 : 1;
        const A::Attribute target = second ? A::kTexCoord2 : A::kTexCoord1;
        baked->SetLightmapTexCoordSet(set);
        const u32 n = lightmapUVs->GetVertexCount() < count ? lightmapUVs->GetVertexCount() : count;
        for (u32 v = 0; v < n; ++v)
            CopyAttribute(*lightmapUVs, *baked, v, A::kTexCoord0, target, 8);
    }
    baked->Unlock();
    return true;
}

// Lays the colours out in index order, one for each index instead of one for each vertex. Colours
// A, B, C with indices 0, 2, 1, 1 become A, C, B, B. The result is cached and rebuilt when the
// colours, the indices or the index count change.
bool GFXMeshInstance::BuildSubsetExpandedColorBuffer(u32 subset)
{
    if (!GrowTo(aExpandedColorBuffers, subset))
        return false;
    GFXVertexBuffer* colors = GetColorBuffer(subset);
    if (colors == nullptr)
        return false;
    GFXIndexBuffer* indices =
        pMesh != nullptr && subset < pMesh->GetSubsetCount() ? pMesh->GetSubsetAt(subset)->GetIndexBuffer() : nullptr;
    GFXVertexBuffer*& entry = aExpandedColorBuffers[subset];
    // Without indices the order is already right, so the colour buffer itself is shared with a
    // reference of its own instead of being copied.
    if (indices == nullptr) {
        if (entry != colors) {
            colors->AddRef();
            if (entry != nullptr)
                entry->Release();
            entry = colors;
        }
        iStateFlags |= kStateExpandedColorBuffers;
        return true;
    }
    const u32 indexCount = indices->GetIndexCount();
    // One stamp for the colours and one for the indices, so a change to either makes the cached
    // buffer out of date.
    const u64 stamps[2] = {colors->GetContentStamp(), indices->GetContentStamp()};
    // Two stamps are kept for each subset: subset 3 uses entries 6 and 7 and needs a count of 8.
    // The sum is made in 64 bits so that a large subset number cannot wrap.
    while (aExpandedColorFrom.GetCount() < 2 * (u64(subset) + 1))
        if (aExpandedColorFrom.Add(0) == kInvalidIndex)
            return false;
    // Taken only after the array has grown, because growing may move its storage.
    u64* from = &aExpandedColorFrom[2 * subset];
    if (entry != nullptr && entry->GetVertexCount() == indexCount && from[0] == stamps[0] && from[1] == stamps[1]) {
        iStateFlags |= kStateExpandedColorBuffers;
        return true;
    }
    // Cleared until the fill is finished, so the stamps only ever describe a complete buffer.
    from[0] = from[1] = 0;
    // A buffer of another length cannot be filled again; one of the right length is kept and
    // overwritten.
    if (entry != nullptr && entry->GetVertexCount() != indexCount) {
        entry->Release();
        entry = nullptr;
    }
    if (entry == nullptr) {
        entry = GFXVertexBuffer::Create(colors->GetFormat(), colors->GetUsage(), 0, indexCount);
        if (entry == nullptr)
            return false;
    }
    // With no indices, or without a lock, the slot goes back to null, so no unfilled buffer is
    // left to be taken for a result.
    if (indexCount == 0 || !entry->Lock(GFXVertexBuffer::kLockWrite)) {
        entry->Release();
        entry = nullptr;
        return false;
    }
    const u32 colorCount = colors->GetVertexCount();
    for (u32 i = 0; i < indexCount; ++i) {
        const u32 vertex = indices->GetIndex(i);
        // An index past the colours gives no colour rather than a read past the buffer.
        entry->SetColor(i, vertex < colorCount ? colors->GetColor(vertex) : 0);
    }
    entry->Unlock();
    // Stored after the unlock, from the values read before the fill.
    from[0] = stamps[0];
    from[1] = stamps[1];
    iStateFlags |= kStateExpandedColorBuffers;
    return true;
}

// Culling.

bool GFXMeshInstance::CreateCullingTree(u32 subset)
{
    if (pMesh == nullptr || subset >= pMesh->GetSubsetCount())
        return false;
    GFXMeshSubset* meshSubset = pMesh->GetSubsetAt(subset);
    GFXVertexBuffer* vertices = meshSubset->GetVertexBuffer();
    // Skinned instances get no culling buffer. GrowTo stands last, so the array does not grow for
    // a subset refused by the earlier tests.
    if (vertices == nullptr || (iStateFlags & kStateSkinned) != 0 || !GrowTo(aCullingIndexBuffers, subset))
        return false;
    // Calling this again for the same subset is cheap and reports success.
    if (aCullingIndexBuffers[subset] != nullptr)
        return true;
    if (vertices->GetVertexCount() >= kMaxCulledVertices) {
        Log::Warning(LogCategory::Rendering, "Could not create culling tree (too much vertices)");
        return false;
    }
    // The tree belongs to the mesh's subset and is shared by the instances that use the mesh, so
    // it is built once. Only the index buffer made below is this instance's own.
    if ((meshSubset->GetFlags() & GFXMeshSubset::kFlagHasCullingTree) == 0 &&
        !meshSubset->CreateCullingTree(kCullingBuildParameter))
        return false;
    GFXIndexBuffer* indices = meshSubset->GetIndexBuffer();
    // Room for the worst case, where nothing is culled: one entry for each index, or for each
    // vertex when the subset has no indices.
    const u32 count = indices != nullptr ? indices->GetIndexCount() : vertices->GetVertexCount();
    GFXIndexBuffer* culled = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageDynamic, 0, count);
    if (culled == nullptr)
        return false;
    // Nothing is drawn from the new buffer until a cull has filled it.
    culled->SetDrawIndexCount(0);
    aCullingIndexBuffers[subset] = culled;
    iStateFlags |= kStateCullingBuffers;
    return true;
}

bool GFXMeshInstance::CullSubset(u32 subset, const Frustum& frustum, const Matrix44* objectInverse,
                                 const Matrix44& object)
{
    // Needs CreateCullingTree to have succeeded for this subset. The second test matters because
    // the culling array grows on demand and can be shorter than the mesh's subset list.
    if (pMesh == nullptr || subset >= pMesh->GetSubsetCount() || subset >= aCullingIndexBuffers.GetCount())
        return false;
    GFXCullingTree* tree = pMesh->GetSubsetAt(subset)->GetCullingTree();
    // The tree is shared but the output goes into this instance's buffer, so two instances of one
    // mesh can show different parts.
    GFXIndexBuffer* culled = aCullingIndexBuffers[subset];
    if (tree == nullptr || culled == nullptr)
        return false;
    return tree->Cull(culled, frustum, objectInverse, object);
}

// Releases this instance's index buffers only; the trees stay with the mesh's subsets for other
// instances.
void GFXMeshInstance::DestroyCullingTrees()
{
    while (aCullingIndexBuffers.GetCount() > 0) {
        GFXIndexBuffer* buffer = aCullingIndexBuffers[aCullingIndexBuffers.GetCount() - 1];
        aCullingIndexBuffers.RemoveAt(aCullingIndexBuffers.GetCount() - 1);
        if (buffer != nullptr)
            buffer->Release();
    }
    aCullingIndexBuffers.RemoveAll(true, true);
    SetStateBit(iStateFlags, kStateCullingBuffers, false);
}

// Static lighting.

void GFXMeshInstance::PruneStaticLightingData()
{
    if (pMesh == nullptr)
        return;
    for (u32 i = 0; i < pMesh->GetSubsetCount(); ++i) {
        const GFXMaterial* m = GetMaterial(i);
        const u8 mode = m != nullptr ? m->iStaticLightingMode : 0;
        const bool staticLit = m != nullptr && (m->iFlags & GFXMaterial::kFlagStaticLighting) != 0;
        // Colours are used by modes 1, 2, 4 and 5, lightmap coordinates by modes 2, 3, 5, 6 and 7.
        // Mode 1 thus keeps colours only, mode 3 coordinates only and mode 2 both; without the
        // static lighting flag neither is kept.
        bool rgbUnneeded = !staticLit || !(mode == 1 || mode == 2 || mode == 4 || mode == 5);
        // Alpha is judged apart from red, green and blue, because a material can use vertex alpha
        // without static lighting.
        bool alphaUnneeded =
            m == nullptr || ((m->iFlags2 & GFXMaterial::kFlag2UseVertexAlpha) == 0 && m->iTextureCombineMode != 3);
        const bool uvUnneeded = !staticLit || !(mode == 2 || mode == 3 || mode == 5 || mode == 6 || mode == 7);
        GFXVertexBuffer* colors = GetColorBuffer(i);
        const GFXVertexBuffer* vertices = pMesh->GetSubsetAt(i)->GetVertexBuffer();
        // Colours that do not match the vertices one for one are dropped whole, whatever the
        // material wants.
        if (colors != nullptr &&
            (vertices == nullptr || vertices->GetVertexCount() != colors->GetVertexCount())) {
            rgbUnneeded = true;
            alphaUnneeded = true;
        }
        if (colors != nullptr) {
            // With both halves unneeded the buffer goes; with one unneeded that half is set to a
            // fixed value; with both needed nothing is touched.
            if (rgbUnneeded && alphaUnneeded) {
                SetSubsetVertexColorBuffer(i, nullptr);
            } else if ((rgbUnneeded || alphaUnneeded) && colors->GetVertexCount() > 0 &&
                       colors->Lock(GFXVertexBuffer::kLockReadWrite)) {
                for (u32 v = 0; v < colors->GetVertexCount(); ++v) {
                    u8* color = colors->GetAttribute(v, GFXVertexBuffer::kColor);
                    // Unused colour becomes black while alpha stays: 10, 20, 30, 128 turns into 0,
                    // 0, 0, 128. In the other case alpha becomes 255 and the colour stays.
                    if (rgbUnneeded)
                        color[0] = color[1] = color[2] = 0;
                    else
                        color[3] = 255;
                }
                colors->Unlock();
            }
        }
        if (uvUnneeded && GetLightmapUVBuffer(i) != nullptr)
            SetSubsetLightmapUVBuffer(i, nullptr);
    }
    // Loading can leave an array that holds nothing but empty slots, which no setter call above
    // would clear, so the arrays are looked at once more as a whole.
    bool anyColors = false;
    for (GFXVertexBuffer* buffer : aVertexColorBuffers)
        anyColors = anyColors || buffer != nullptr;
    if (!anyColors)
        DestroyVertexColorBuffers();
    bool anyUVs = false;
    for (GFXVertexBuffer* buffer : aLightmapUVBuffers)
        anyUVs = anyUVs || buffer != nullptr;
    if (!anyUVs) {
        DestroyLightmapUVBuffers();
        // Without coordinates in any slot the lightmap has nothing to be mapped with, so its
        // reference is given back.
        if (pLightmap != nullptr)
            pLightmap->Release();
        pLightmap = nullptr;
        iStateFlags |= kStateLightmapTexture;
    }
}

// Overrides.

bool GFXMeshInstance::GetOverriddenParams(u32 subset)
{
    if (subset == kInvalidIndex)
        return false;
    // Makes sure the subset has a record, adding default ones up to it; the result is a success
    // flag and not the record. Callers take their reference into the array after this call,
    // because growing may move the records.
    while (aOverriddenParams.GetCount() <= subset)
        if (aOverriddenParams.Add(OverriddenParams()) == kInvalidIndex)
            return false;
    iStateFlags |= kStateOverriddenParams;
    return true;
}

GFXMeshInstance::OverriddenParams* GFXMeshInstance::GetSubsetOverriddenParams(u32 subset) const
{
    // Null means the subset has no record. The pointer looks into the array, so it is good only
    // until a record is added or the records are destroyed.
    if ((iStateFlags & kStateOverriddenParams) == 0 || subset >= aOverriddenParams.GetCount())
        return nullptr;
    return const_cast<OverriddenParams*>(&aOverriddenParams[subset]);
}

void GFXMeshInstance::DestroyOverriddenParams()
{
    for (u32 i = aOverriddenParams.GetCount(); i-- > 0;) {
        OverriddenParams& record = aOverriddenParams[i];
        // The four maps are the only counted references in a record, and they must be released
        // before the records themselves are dropped.
        for (RefCounter** map : {&record.pEffectMap0Override, &record.pEffectMap1Override, &record.pNormalMapOverride,
                                 &record.pSpecularMapOverride}) {
            if (*map != nullptr)
                (*map)->Release();
            *map = nullptr;
        }
    }
    aOverriddenParams.RemoveAll(true, true);
}

// This and the next three differ only in the field and the bit they pass on. The colour is stored
// even when its low byte is 0: 0xFF000080 switches the override on, 0xFF000000 switches it off.
void GFXMeshInstance::OverrideSubsetMaterialEmissive(u32 subset, u32 color)
{
    OverrideSubsetColor(subset, &OverriddenParams::iEmissiveOverride, OverriddenParams::kEmissive, color);
}

void GFXMeshInstance::OverrideSubsetMaterialAmbient(u32 subset, u32 color)
{
    OverrideSubsetColor(subset, &OverriddenParams::iAmbientOverride, OverriddenParams::kAmbient, color);
}

void GFXMeshInstance::OverrideSubsetMaterialDiffuse(u32 subset, u32 color)
{
    OverrideSubsetColor(subset, &OverriddenParams::iDiffuseOverride, OverriddenParams::kDiffuse, color);
}

void GFXMeshInstance::OverrideSubsetMaterialSpecular(u32 subset, u32 color)
{
    OverrideSubsetColor(subset, &OverriddenParams::iSpecularOverride, OverriddenParams::kSpecular, color);
}

// A colour override is in force while its factor, the low byte, is not 0.
void GFXMeshInstance::OverrideSubsetColor(u32 subset, u32 OverriddenParams::*field, u16 bit, u32 color)
{
    if (!GetOverriddenParams(subset))
        return;
    OverriddenParams& p = aOverriddenParams[subset];
    p.*field = color;
    SetBit(p.iOverrideFlags, bit, (color & 0xFF) != 0);
}

// Stores colour and factor as given, with no clamping and no bit in iOverrideFlags, so the factor
// alone tells how far the override counts.
void GFXMeshInstance::OverrideSubsetMaterialFresnel(u32 subset, u32 color, f32 factor)
{
    if (!GetOverriddenParams(subset))
        return;
    aOverriddenParams[subset].iFresnelOverride = color;
    aOverriddenParams[subset].fFresnelOverrideFactor = factor;
}

// Each value is scaled to a byte and clamped to 0..255 (NaN gives 0), so that a large value gives
// the largest shininess instead of wrapping.
void GFXMeshInstance::OverrideSubsetMaterialShininess(u32 subset, f32 shininess, f32 factor)
{
    if (!GetOverriddenParams(subset))
        return;
    // A shininess of 0.5 is stored as 127. Like the Fresnel values, these two have no bit in
    // iOverrideFlags.
    aOverriddenParams[subset].iShininessOverride = ScaleToByte(shininess);
    aOverriddenParams[subset].iShininessOverrideFactor = ScaleToByte(factor);
}

void GFXMeshInstance::OverrideSubsetMaterialOpacity(u32 subset, f32 opacity, f32 factor)
{
    if (!GetOverriddenParams(subset))
        return;
    OverriddenParams& p = aOverriddenParams[subset];
    p.fOpacityOverride = Clamp01(opacity);
    p.fOpacityOverrideFactor = Clamp01(factor);
    // The factor alone decides whether the override is on. An opacity of 1.5 with a factor of 0.5
    // is stored as 1.0 and 0.5 and switched on; a factor of 0 switches it off while the opacity
    // stays stored.
    SetBit(p.iOverrideFlags, OverriddenParams::kOpacity, p.fOpacityOverrideFactor > 1e-6f);
}

void GFXMeshInstance::OverrideSubsetMaterialOpacityThreshold(u32 subset, f32 threshold, f32 factor)
{
    if (!GetOverriddenParams(subset))
        return;
    OverriddenParams& p = aOverriddenParams[subset];
    p.fOpacityThresholdOverride = Clamp01(threshold);
    p.fOpacityThresholdOverrideFactor = Clamp01(factor);
    // Same rule as for the opacity: a factor of practically 0 clears the bit.
    SetBit(p.iOverrideFlags, OverriddenParams::kOpacityThreshold, p.fOpacityThresholdOverrideFactor > 1e-6f);
}

void GFXMeshInstance::OverrideSubsetMaterialEffectIntensity(u32 subset, f32 intensity, f32 factor)
{
    if (!GetOverriddenParams(subset))
        return;
    // Both values are held to 0..1, but no bit is set for them.
    aOverriddenParams[subset].fEffectIntensityOverride = Clamp01(intensity);
    aOverriddenParams[subset].fEffectIntensityOverrideFactor = Clamp01(factor);
}

// Stores one of the four map overrides. The slot indexes the three tables below without a check,
// so it must be 0 to 3, and the tables must keep the same order.
void GFXMeshInstance::OverrideMap(u32 subset, u32 slot, RefCounter* map, u8 kind)
{
    if (!GetOverriddenParams(subset))
        return;
    OverriddenParams& p = aOverriddenParams[subset];
    RefCounter** maps[4] = {&p.pEffectMap0Override, &p.pEffectMap1Override, &p.pNormalMapOverride,
                            &p.pSpecularMapOverride};
    u8* kinds[4] = {&p.iEffectMap0OverrideKind, &p.iEffectMap1OverrideKind, &p.iNormalMapOverrideKind,
                    &p.iSpecularMapOverrideKind};
    static constexpr u16 kBits[4] = {OverriddenParams::kEffectMap0, OverriddenParams::kEffectMap1,
                                     OverriddenParams::kNormalMap, OverriddenParams::kSpecularMap};
    // Taken before the old map is released, so setting the map already in the slot cannot free it.
    if (map != nullptr)
        map->AddRef();
    // Pointer, kind and bit change together. The pointer type no longer tells what the map is, so
    // the kind is the only record of it, and a null map resets it.
    RefCounter* old = *maps[slot];
    *maps[slot] = map;
    *kinds[slot] = map != nullptr ? kind : u8(kMapKindNone);
    SetBit(p.iOverrideFlags, kBits[slot], map != nullptr);
    if (old != nullptr)
        old->Release();
}

// The slot numbers here and below are 0 for effect map 0, 1 for effect map 1, 2 for the normal map
// and 3 for the specular map. The kind must match the type of the pointer, as later lookups rely
// on it.
void GFXMeshInstance::OverrideSubsetMaterialEffectMap0Texture(u32 s, GFXTexture* m) { OverrideMap(s, 0, m, kMapKindTexture); }
void GFXMeshInstance::OverrideSubsetMaterialEffectMap0TextureClip(u32 s, GFXTextureClip* m) { OverrideMap(s, 0, m, kMapKindTextureClip); }
void GFXMeshInstance::OverrideSubsetMaterialEffectMap0RenderMap(u32 s, GFXRenderMap* m) { OverrideMap(s, 0, m, kMapKindRenderMap); }
void GFXMeshInstance::OverrideSubsetMaterialEffectMap0Movie(u32 s, MOVMovie* m) { OverrideMap(s, 0, m, kMapKindMovie); }
void GFXMeshInstance::OverrideSubsetMaterialEffectMap0PixelMap(u32 s, GFXPixelMap* m) { OverrideMap(s, 0, m, kMapKindPixelMap); }
void GFXMeshInstance::OverrideSubsetMaterialEffectMap1Texture(u32 s, GFXTexture* m) { OverrideMap(s, 1, m, kMapKindTexture); }
void GFXMeshInstance::OverrideSubsetMaterialEffectMap1TextureClip(u32 s, GFXTextureClip* m) { OverrideMap(s, 1, m, kMapKindTextureClip); }
void GFXMeshInstance::OverrideSubsetMaterialEffectMap1RenderMap(u32 s, GFXRenderMap* m) { OverrideMap(s, 1, m, kMapKindRenderMap); }
void GFXMeshInstance::OverrideSubsetMaterialEffectMap1Movie(u32 s, MOVMovie* m) { OverrideMap(s, 1, m, kMapKindMovie); }
void GFXMeshInstance::OverrideSubsetMaterialEffectMap1PixelMap(u32 s, GFXPixelMap* m) { OverrideMap(s, 1, m, kMapKindPixelMap); }
void GFXMeshInstance::OverrideSubsetMaterialNormalMapTexture(u32 s, GFXTexture* m) { OverrideMap(s, 2, m, kMapKindTexture); }
void GFXMeshInstance::OverrideSubsetMaterialNormalMapTextureClip(u32 s, GFXTextureClip* m) { OverrideMap(s, 2, m, kMapKindTextureClip); }
void GFXMeshInstance::OverrideSubsetMaterialNormalMapRenderMap(u32 s, GFXRenderMap* m) { OverrideMap(s, 2, m, kMapKindRenderMap); }
void GFXMeshInstance::OverrideSubsetMaterialNormalMapMovie(u32 s, MOVMovie* m) { OverrideMap(s, 2, m, kMapKindMovie); }
void GFXMeshInstance::OverrideSubsetMaterialNormalMapPixelMap(u32 s, GFXPixelMap* m) { OverrideMap(s, 2, m, kMapKindPixelMap); }
void GFXMeshInstance::OverrideSubsetMaterialSpecularMapTexture(u32 s, GFXTexture* m) { OverrideMap(s, 3, m, kMapKindTexture); }
void GFXMeshInstance::OverrideSubsetMaterialSpecularMapTextureClip(u32 s, GFXTextureClip* m) { OverrideMap(s, 3, m, kMapKindTextureClip); }
void GFXMeshInstance::OverrideSubsetMaterialSpecularMapRenderMap(u32 s, GFXRenderMap* m) { OverrideMap(s, 3, m, kMapKindRenderMap); }
void GFXMeshInstance::OverrideSubsetMaterialSpecularMapMovie(u32 s, MOVMovie* m) { OverrideMap(s, 3, m, kMapKindMovie); }
void GFXMeshInstance::OverrideSubsetMaterialSpecularMapPixelMap(u32 s, GFXPixelMap* m) { OverrideMap(s, 3, m, kMapKindPixelMap); }

template <typename V>
void GFXMeshInstance::OverrideValue(u32 subset, V OverriddenParams::*field, const V& value, u16 bit, bool on)
{
    if (!GetOverriddenParams(subset))
        return;
    OverriddenParams& p = aOverriddenParams[subset];
    p.*field = value;
    // A bit of 0 stands for a field without a flag; the value is then stored and "on" is ignored.
    if (bit != 0)
        SetBit(p.iOverrideFlags, bit, on);
}

namespace MeshInstanceDetail {

// An offset or a scale that moves the coordinates by more than rounding.
bool Moves(const Vector2& offset) { return std::fabs(offset.x) >= 1e-6f || std::fabs(offset.y) >= 1e-6f; }
// Compares against 1, the scale that changes nothing: (1, 1) counts as no scaling, (1, 1.5) as
// scaling.
bool Scales(const Vector2& scale) { return std::fabs(scale.x - 1.0f) >= 1e-6f || std::fabs(scale.y - 1.0f) >= 1e-6f; }

} // namespace MeshInstanceDetail

// An offset of (0, 0) is stored as well but clears the bit, which is how the override is taken
// back.
void GFXMeshInstance::SetSubsetMaterialEffectMap0AdditionalUVOffset(u32 subset, const Vector2& offset)
{
    OverrideValue(subset, &OverriddenParams::vEffectMap0UVOffset, offset, OverriddenParams::kEffectMap0UVOffset,
                  MeshInstanceDetail::Moves(offset));
}

void GFXMeshInstance::SetSubsetMaterialEffectMap0AdditionalUVScale(u32 subset, const Vector2& scale)
{
    OverrideValue(subset, &OverriddenParams::vEffectMap0UVScale, scale, OverriddenParams::kEffectMap0UVScale,
                  MeshInstanceDetail::Scales(scale));
}

// The whole vector is stored, but only z decides the bit: a rotation of (1, 0, 0) leaves it clear.
void GFXMeshInstance::SetSubsetMaterialEffectMap0AdditionalUVRotation(u32 subset, const Vector3& rotation)
{
    OverrideValue(subset, &OverriddenParams::vEffectMap0UVRotation, rotation,
                  OverriddenParams::kEffectMap0UVRotation, std::fabs(rotation.z) >= 1e-6f);
}

void GFXMeshInstance::SetSubsetMaterialEffectMap1AdditionalUVOffset(u32 subset, const Vector2& offset)
{
    OverrideValue(subset, &OverriddenParams::vEffectMap1UVOffset, offset, OverriddenParams::kEffectMap1UVOffset,
                  MeshInstanceDetail::Moves(offset));
}

void GFXMeshInstance::SetSubsetMaterialEffectMap1AdditionalUVScale(u32 subset, const Vector2& scale)
{
    OverrideValue(subset, &OverriddenParams::vEffectMap1UVScale, scale, OverriddenParams::kEffectMap1UVScale,
                  MeshInstanceDetail::Scales(scale));
}

// Map 1's rotation has no flag of its own: it is stored only.
void GFXMeshInstance::SetSubsetMaterialEffectMap1AdditionalUVRotation(u32 subset, const Vector3& rotation)
{
    OverrideValue(subset, &OverriddenParams::vEffectMap1UVRotation, rotation, 0, false);
}

GFXTexture* GFXMeshInstance::GetOverrideMapTexture(RefCounter* map, u8 kind, f32 time)
{
    return GFXMaterial::GetMapTexture(map, kind, time);
}

GFXTexture* GFXMeshInstance::GetSubsetEffectMap0OverrideTexture(u32 subset, f32 time) const
{
    // A subset without a record gives null. With one, the stored kind goes along with the pointer
    // so that the material code can tell what sort of map it was given.
    const OverriddenParams* p = GetSubsetOverriddenParams(subset);
    return p != nullptr ? GetOverrideMapTexture(p->pEffectMap0Override, p->iEffectMap0OverrideKind, time) : nullptr;
}

// Copy.

bool GFXMeshInstance::CopyFrom(const GFXMeshInstance* source)
{
    // Copies options, masks, mesh, materials, colours and lightmap coordinates. Overrides, the
    // lightmap texture and the culling buffers are not carried over.
    if (source == nullptr)
        return false;
    if (source == this)
        return true;
    iOptions = source->iOptions;
    iMeshOpacity = source->iMeshOpacity;
    iLightMask = source->iLightMask;
    iProjectorMask = source->iProjectorMask;
    SetMesh(source->pMesh);
    // With equal counts each slot is replaced in place, and SetSubsetMaterial looks after
    // references and counters. Otherwise the list is built anew and the counters are taken over
    // from the source.
    if (aSubsetMaterials.GetCount() == source->aSubsetMaterials.GetCount()) {
        for (u32 i = 0; i < source->aSubsetMaterials.GetCount(); ++i)
            SetSubsetMaterial(i, source->aSubsetMaterials[i]);
    } else {
        DestroyMaterials();
        for (GFXMaterial* material : source->aSubsetMaterials) {
            if (aSubsetMaterials.Add(material) == kInvalidIndex)
                break;
            if (material != nullptr)
                material->AddRef();
        }
        iShadowCasterMaterialCount = source->iShadowCasterMaterialCount;
        iShadowReceiverMaterialCount = source->iShadowReceiverMaterialCount;
    }
    // Colours are copied into new buffers and not shared, because PruneStaticLightingData writes
    // into them in place and would change the source too.
    DestroyVertexColorBuffers();
    for (u32 i = 0; i < source->aVertexColorBuffers.GetCount(); ++i) {
        const GFXVertexBuffer* from = source->aVertexColorBuffers[i];
        // Empty slots are passed over; SetSubsetVertexColorBuffer fills the gap with nulls, so a
        // buffer at index 2 stays at index 2.
        if (from == nullptr)
            continue;
        GFXVertexBuffer* copy = GFXVertexBuffer::Create(from->GetFormat(), from->GetUsage(), 0, from->GetVertexCount());
        if (copy == nullptr)
            continue;
        if (from->GetVertexCount() > 0 && copy->Lock(GFXVertexBuffer::kLockWrite)) {
            for (u32 v = 0; v < from->GetVertexCount(); ++v)
                copy->SetColor(v, from->GetColor(v));
            copy->Unlock();
        }
        SetSubsetVertexColorBuffer(i, copy);
        // The slot has its own reference by now, so the creating one is given back.
        copy->Release();
    }
    DestroyLightmapUVBuffers();
    for (u32 i = 0; i < source->aLightmapUVBuffers.GetCount(); ++i) {
        const GFXVertexBuffer* from = source->aLightmapUVBuffers[i];
        if (from == nullptr)
            continue;
        GFXVertexBuffer* copy = GFXVertexBuffer::Create(from->GetFormat(), from->GetUsage(), 0, from->GetVertexCount());
        if (copy == nullptr)
            continue;
        // Same scheme as for the colours, but the vertices are copied as a block; an empty buffer
        // has nothing to copy.
        if (from->GetVertexCount() > 0)
            copy->CopyVertices(from, 0, 0, from->GetVertexCount());
        SetSubsetLightmapUVBuffer(i, copy);
        copy->Release();
    }
    return true;
}

// The block in object records.

bool GFXMeshInstance::LoadOpacity(File& file, u32 version)
{
    // Versions 9 and 10 store two floats, of which the first is the opacity: 0.5 becomes 127.
    // Versions below 9 store nothing here, and the present value stays.
    if (version == 9 || version == 10) {
        f32 value = 0.0f;
        f32 ignored = 0.0f;
        if (!file.ReadFloat(value) || !file.ReadFloat(ignored))
            return false;
        iMeshOpacity = static_cast<u8>(Clamp01(value) * 255.0f);
        return true;
    }
    if (version < 11)
        return true;
    u8 ignored = 0;
    // Versions 11 to 13 store three bytes, version 14 two and later ones one. The surplus bytes
    // are read only to move past them, as the next field would otherwise start too early.
    if (!file.ReadUInt8(iMeshOpacity))
        return false;
    if (version <= 14 && !file.ReadUInt8(ignored))
        return false;
    return version > 13 || file.ReadUInt8(ignored);
}

bool GFXMeshInstance::LoadMesh(File& file)
{
    if (!file.BeginReadSection())
        return false;
    String name;
    const bool read = file.ReadString(name);
    // The section is closed before the result is looked at, so a failed read does not leave it
    // open.
    file.EndReadSection();
    if (!read)
        return false;
    // An empty name, like an unknown one below, costs a warning and not the load: the instance
    // keeps the mesh it had, and the rest of the record is still read.
    if (name.IsEmpty()) {
        Log::Warning(LogCategory::LoadSave, "Trying to load a mesh instance with empty mesh name");
        return true;
    }
    Resource* found = GetNamedResource(ResourceType::Mesh, name);
    if (found == nullptr) {
        Log::Warning(LogCategory::LoadSave, "Trying to load a mesh instance with unknown mesh name");
        return true;
    }
    SetMesh(static_cast<GFXMesh*>(found));
    // SetMesh holds its own reference, so the factory's one is returned.
    found->Release();
    return true;
}

// Each entry takes at least its marker byte, so a count beyond the section's bytes is refused
// before anything is allocated.
bool GFXMeshInstance::LoadMaterials(File& file)
{
    if (!file.BeginReadSection())
        return false;
    u32 count = 0;
    bool read = file.ReadUInt32(count) && count <= file.GetCurrentSectionSize();
    for (u32 i = 0; read && i < count; ++i) {
        u8 marker = 0;
        read = file.ReadUInt8(marker);
        if (!read)
            break;
        // Stays null for an absent entry, an empty name or an unknown material. The slot is added
        // all the same, because the position in the list is the subset number.
        GFXMaterial* material = nullptr;
        if (marker == kEntryPresent) {
            String name;
            read = file.ReadString(name);
            if (!read)
                break;
            Resource* found = name.IsEmpty() ? nullptr : GetNamedResource(ResourceType::Material, name);
            if (name.IsEmpty())
                Log::Warning(LogCategory::LoadSave, "Null material name, discarding it.");
            else if (found == nullptr)
                Log::WarningF(LogCategory::LoadSave, "Invalid material '%s', discarding it.", name.GetBuffer());
            material = static_cast<GFXMaterial*>(found);
        }
        // The slot keeps the factory's reference.
        if (aSubsetMaterials.Add(material) == kInvalidIndex) {
            if (material != nullptr)
                material->Release();
            continue;
        }
        // The material went into the list without SetSubsetMaterial, so it has to be counted here.
        CountMaterial(material, 1);
    }
    file.EndReadSection();
    return read;
}

bool GFXMeshInstance::LoadVertexColors(File& file, u32 version)
{
    const bool sectioned = version > 3;
    if (sectioned && !file.BeginReadSection())
        return false;
    // Versions up to 3 have no section around the colours, so the rest of the file is the limit
    // for the count. Each entry takes at least its marker byte, so a larger count cannot be true.
    const u32 limit = sectioned ? file.GetCurrentSectionSize() : file.GetSize() - file.GetCursor();
    u32 count = 0;
    bool read = file.ReadUInt32(count) && count <= limit;
    const char* meshName = MeshName(pMesh);
    for (u32 i = 0; read && i < count; ++i) {
        u8 marker = 0;
        read = file.ReadUInt8(marker);
        if (!read)
            break;
        GFXVertexBuffer* buffer = nullptr;
        if (marker == kEntryPresent) {
            buffer = GFXVertexBuffer::Allocate();
            const bool loaded = buffer != nullptr && buffer->Load(file);
            // Two cases meet here: a record that did not read ends the loop, while a complete one
            // of another format only loses its buffer and reading goes on.
            if (!loaded || buffer->GetFormat() != kColorBufferFormat) {
                Log::WarningF(LogCategory::LoadSave, "Could not load mesh instance vertex colors (%s.msh)", meshName);
                if (buffer != nullptr)
                    buffer->Release();
                buffer = nullptr;
                // Where the next entry starts is unknown after a record that did not read.
                read = loaded;
            } else if (pMesh != nullptr && i >= pMesh->GetSubsetCount()) {
                Log::WarningF(LogCategory::LoadSave, "Invalid mesh instance vertex colors : discarded (%s.msh)", meshName);
                buffer->Release();
                buffer = nullptr;
            } else if (pMesh != nullptr) {
                const GFXVertexBuffer* vertices = pMesh->GetSubsetAt(i)->GetVertexBuffer();
                const u32 expected = vertices != nullptr ? vertices->GetVertexCount() : 0;
                // A count that differs from the mesh is made to fit instead of being dropped: 90
                // colours for 100 vertices are resized to 100. Without a mesh there is nothing to
                // compare with, and the buffer stays as read.
                if (buffer->GetVertexCount() != expected) {
                    Log::WarningF(LogCategory::LoadSave, "Invalid mesh instance vertex colors : fixed (%s.msh)", meshName);
                    buffer->Resize(expected);
                }
            }
        }
        if (aVertexColorBuffers.Add(buffer) == kInvalidIndex && buffer != nullptr)
            buffer->Release();
    }
    if (sectioned)
        file.EndReadSection();
    // The buffers were added directly and not through SetBuffer, so the state bit is set by hand.
    for (GFXVertexBuffer* buffer : aVertexColorBuffers)
        if (buffer != nullptr)
            iStateFlags |= kStateColorBuffers;
    // A bad entry inside a section is forgiven, since the section's end tells where the next data
    // starts. Without a section that place is unknown and the load must stop.
    return read || sectioned;
}

// Takes the same steps as the sectioned colours, but does not compare the vertex count with the
// mesh. The bake copes with that by copying no more than the smaller of the two counts.
bool GFXMeshInstance::LoadLightmapUVs(File& file)
{
    if (!file.BeginReadSection())
        return false;
    u32 count = 0;
    bool read = file.ReadUInt32(count) && count <= file.GetCurrentSectionSize();
    for (u32 i = 0; read && i < count; ++i) {
        u8 marker = 0;
        read = file.ReadUInt8(marker);
        if (!read)
            break;
        GFXVertexBuffer* buffer = nullptr;
        if (marker == kEntryPresent) {
            buffer = GFXVertexBuffer::Allocate();
            const bool loaded = buffer != nullptr && buffer->Load(file);
            if (!loaded || buffer->GetFormat() != kLightmapUVBufferFormat) {
                Log::Warning(LogCategory::LoadSave, "Could not load mesh instance lightmap UVs.");
                if (buffer != nullptr)
                    buffer->Release();
                buffer = nullptr;
                read = loaded;
            }
        }
        if (aLightmapUVBuffers.Add(buffer) == kInvalidIndex && buffer != nullptr)
            buffer->Release();
    }
    file.EndReadSection();
    for (GFXVertexBuffer* buffer : aLightmapUVBuffers)
        if (buffer != nullptr)
            iStateFlags |= kStateLightmapUVBuffers;
    // The section has been left behind, so a bad entry does not stop the rest of the load.
    return true;
}

// Files of this age turned vertex colours into static lighting through the subset's material.
void GFXMeshInstance::ConvertOldVertexColors()
{
    // Only subsets that have both a colour slot and a material slot can be converted.
    const u32 n = aVertexColorBuffers.GetCount() < aSubsetMaterials.GetCount() ? aVertexColorBuffers.GetCount()
                                                                              : aSubsetMaterials.GetCount();
    for (u32 i = 0; i < n; ++i) {
        GFXVertexBuffer* colors = aVertexColorBuffers[i];
        GFXMaterial* material = aSubsetMaterials[i];
        if (colors == nullptr || material == nullptr || (material->iFlags & GFXMaterial::kFlagKeepVertexColors) != 0)
            continue;
        // Only a colour that is not black counts, and the loop stops at the first one. Alpha is
        // masked out, so a buffer of opaque black leaves the material alone.
        bool lit = false;
        for (u32 v = 0; v < colors->GetVertexCount() && !lit; ++v)
            lit = (colors->GetColor(v) & 0x00FFFFFFu) != 0; // bytes R, G, B, A in memory order
        if (!lit)
            continue;
        // The material is a shared resource, so the change reaches each instance that uses it; it
        // is marked modified for that reason. Mode 1 is one of those for which
        // PruneStaticLightingData keeps the colours.
        material->SetStaticLighting(true);
        material->SetStaticLightingMode(1);
        material->SetModified(true, false);
    }
}

bool GFXMeshInstance::Load(File& file, u32 version)
{
    // The loaders below append to these arrays, so old entries would push the new ones to the
    // wrong subsets.
    DestroyMaterials();
    DestroyVertexColorBuffers();
    if (version >= 23)
        DestroyLightmapUVBuffers();
    // Baked and expanded buffers were derived from the old data and would otherwise be taken for
    // finished ones.
    DestroyBakedVertexBuffers();
    DestroyExpandedColorBuffers();
    if (version >= 2) {
        if (!file.ReadUInt32(iOptions))
            return false;
        // Bits outside the mask are cleared for files up to version 32.
        if (version <= 32)
            iOptions &= kOldOptionsMask;
    }
    if (!LoadOpacity(file, version))
        return false;
    if (version >= 46 && !file.ReadUInt16(iLightMask))
        return false;
    if (version >= 48 && !file.ReadUInt16(iProjectorMask))
        return false;
    // The mesh comes before the colours because LoadVertexColors checks each buffer against the
    // mesh's subsets and vertex counts.
    if (version >= 5 && !LoadMesh(file))
        return false;
    if (version >= 4 && !LoadMaterials(file))
        return false;
    if (!LoadVertexColors(file, version))
        return false;
    if (version >= 23 && !LoadLightmapUVs(file))
        return false;
    // The order matters: the conversion first switches materials to static lighting, and only then
    // does the pruning see that their colours are needed. The other way round the colours would be
    // gone before they were looked at.
    if (version <= 23) {
        ConvertOldVertexColors();
        PruneStaticLightingData();
    }
    // Called for its side effect, the baking; the returned buffers are not needed here. It comes
    // last, when mesh, colours and coordinates are complete.
    if (pMesh != nullptr && GetInstanceCaps().prebuildBuffers)
        for (u32 i = 0; i < pMesh->GetSubsetCount(); ++i)
            GetSubsetVertexBuffer(i);
    return true;
}

void GFXMeshInstance::TrimToMesh()
{
    // Without a mesh there is no length to cut to, so the arrays stay as they are.
    if (pMesh == nullptr)
        return;
    const u32 subsets = pMesh->GetSubsetCount();
    while (aSubsetMaterials.GetCount() > subsets) {
        // Setting null first releases the material and takes it out of the shadow counters;
        // removing the slot alone would do neither. With five slots and three subsets, slot 4 goes
        // and then slot 3.
        SetSubsetMaterial(aSubsetMaterials.GetCount() - 1, nullptr);
        aSubsetMaterials.RemoveAt(aSubsetMaterials.GetCount() - 1);
    }
    ReleaseTail(aVertexColorBuffers, subsets);
    ReleaseTail(aLightmapUVBuffers, subsets);
}

bool GFXMeshInstance::SaveBuffers(File& file, Array<GFXVertexBuffer*>& array, const char* failure)
{
    file.BeginWriteSection();
    file.WriteUInt32(array.GetCount());
    for (GFXVertexBuffer* buffer : array) {
        // An empty slot is written as a single 0 byte and not left out, so the buffers after it
        // keep their subset numbers when read back.
        if (buffer == nullptr) {
            file.WriteUInt8(0);
            continue;
        }
        file.WriteUInt8(kEntryPresent);
        if (!buffer->Save(file)) {
            Log::Warning(LogCategory::LoadSave, failure);
            // The section is closed on the failing path too, to match the one begun above.
            file.EndWriteSection();
            return false;
        }
    }
    file.EndWriteSection();
    return true;
}

bool GFXMeshInstance::Save(File& file)
{
    // Runs first, so colours and coordinates that the materials do not use stay out of the file.
    PruneStaticLightingData();
    file.WriteUInt32(iOptions);
    file.WriteUInt8(iMeshOpacity);
    file.WriteUInt16(iLightMask);
    file.WriteUInt16(iProjectorMask);
    file.BeginWriteSection();
    // Only a registered mesh is written by name. Any other leaves an empty string, which LoadMesh
    // accepts with a warning.
    const bool named = pMesh != nullptr && (pMesh->GetFlags() & Resource::kFlagRegistered) != 0;
    file.WriteString(named ? pMesh->GetName() : String());
    file.EndWriteSection();
    // Must come before the counts are written, so the file holds no entries beyond the mesh's
    // subsets.
    TrimToMesh();
    file.BeginWriteSection();
    file.WriteUInt32(aSubsetMaterials.GetCount());
    for (const GFXMaterial* material : aSubsetMaterials) {
        // A material without a name could not be found again on loading, so it is written as an
        // empty slot.
        if (material != nullptr && !material->GetName().IsEmpty()) {
            file.WriteUInt8(kEntryPresent);
            file.WriteString(material->GetName());
        } else {
            file.WriteUInt8(0);
        }
    }
    file.EndWriteSection();
    // Colours come before lightmap coordinates, as Load expects; if the colours fail, the
    // coordinates are not written at all.
    return SaveBuffers(file, aVertexColorBuffers, "Could not save mesh instance vertex colors.") &&
           SaveBuffers(file, aLightmapUVBuffers, "Could not save mesh instance lightmap UVs.");
}

} // namespace Corvane::EngineCore
