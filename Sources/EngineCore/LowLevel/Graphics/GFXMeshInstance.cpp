#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Corvane::EngineCore {

namespace {

Resource* GetNamedResource(u32 type, const String& storedName)
{
    ResourceFactory* factory = Resource::GetFactory();
    if (factory == nullptr)
        return nullptr;
    String fullName(Kernel::GetInstance()->GetResourceFolder());
    fullName.Append(storedName);
    return factory->GetResource(type, fullName, String(), false);
}

} // namespace

GFXMeshInstance::~GFXMeshInstance()
{
    DestroyMaterials();
    SetMesh(nullptr);
    if (lightmapTexture != nullptr)
        lightmapTexture->Release();
    for (GFXVertexBuffer* buffer : colorBuffers)
        if (buffer != nullptr)
            buffer->Release();
}

void GFXMeshInstance::SetSubsetColorBuffer(u32 subset, GFXVertexBuffer* buffer)
{
    while (colorBuffers.GetCount() <= subset)
        if (colorBuffers.Add(nullptr) == kInvalidIndex)
            return;
    if (buffer != nullptr)
        buffer->AddRef();
    if (colorBuffers[subset] != nullptr)
        colorBuffers[subset]->Release();
    colorBuffers[subset] = buffer;
    stateFlags |= kStateColorBuffers;
}

void GFXMeshInstance::SetLightmapTexture(GFXTexture* texture)
{
    if (texture != nullptr)
        texture->AddRef();
    if (lightmapTexture != nullptr)
        lightmapTexture->Release();
    lightmapTexture = texture;
    stateFlags |= kStateLightmapTexture;
}

void GFXMeshInstance::SetSubsetLightmap(u32 subset, bool present)
{
    while (subsetLightmaps.GetCount() <= subset)
        if (subsetLightmaps.Add(0) == kInvalidIndex)
            return;
    subsetLightmaps[subset] = present ? 1 : 0;
    bool any = false;
    for (u8 entry : subsetLightmaps)
        any = any || entry != 0;
    stateFlags = any ? static_cast<u8>(stateFlags | kStateSubsetLightmaps) : static_cast<u8>(stateFlags & ~kStateSubsetLightmaps);
}

bool GFXMeshInstance::HasSubsetLightmap(u32 subset) const
{
    return (stateFlags & kStateSubsetLightmaps) != 0 && subset < subsetLightmaps.GetCount() && subsetLightmaps[subset] != 0;
}

void GFXMeshInstance::SetMesh(GFXMesh* newMesh)
{
    if (newMesh == mesh)
        return;
    if (mesh != nullptr)
        mesh->Release();
    mesh = newMesh;
    if (mesh != nullptr)
        mesh->AddRef();
    UpdateSkinningData();
}

void GFXMeshInstance::UpdateSkinningData()
{
    const bool skinned = mesh != nullptr && (mesh->GetMeshFlags() & GFXMesh::kFlagHasSkeleton) != 0;
    if (skinningData != nullptr && (!skinned || skinningData->GetSkeleton() != mesh->GetSkeleton())) {
        skinningData->Release();
        skinningData = nullptr;
    }
    if (skinned && skinningData == nullptr)
        skinningData = CORVANE_NEW(GFXSkinningData, MemoryCategory::Meshes, mesh->GetSkeleton());
    if (skinningData != nullptr)
        stateFlags |= kStateSkinned;
    else
        stateFlags &= ~kStateSkinned;
}

void GFXMeshInstance::SetSubsetMaterial(u32 subset, GFXMaterial* material)
{
    while (materials.GetCount() <= subset)
        if (materials.Add(nullptr) == kInvalidIndex)
            return;
    if (materials[subset] == material)
        return;
    if (materials[subset] != nullptr)
        materials[subset]->Release();
    materials[subset] = material;
    if (material != nullptr)
        material->AddRef();
}

void GFXMeshInstance::DestroyMaterials()
{
    for (GFXMaterial* material : materials)
        if (material != nullptr)
            material->Release();
    materials.RemoveAll(true, true);
}

bool GFXMeshInstance::CopyFrom(const GFXMeshInstance* source)
{
    if (source == nullptr)
        return false;
    options = source->options;
    opacity = source->opacity;
    lightMask = source->lightMask;
    projectorMask = source->projectorMask;
    SetMesh(source->mesh);
    DestroyMaterials();
    for (u32 i = 0; i < source->materials.GetCount(); ++i)
        SetSubsetMaterial(i, source->materials[i]);
    return true;
}

bool GFXMeshInstance::LoadOpacity(File& file, u32 version)
{
    if (version == 9 || version == 10) {
        f32 value = 0.0f;
        f32 ignored = 0.0f;
        if (!file.ReadFloat(value) || !file.ReadFloat(ignored))
            return false;
        // Written this way a NaN opacity reads as 0.
        value = value >= 0.0f ? (value > 1.0f ? 1.0f : value) : 0.0f;
        opacity = static_cast<u8>(value * 255.0f);
        return true;
    }
    if (version < 11)
        return true;
    u8 ignored = 0;
    if (!file.ReadUInt8(opacity))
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
    file.ReadString(name);
    file.EndReadSection();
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
    const bool counted = file.ReadUInt32(count) && count <= file.GetCurrentSectionSize();
    for (u32 i = 0; counted && i < count; ++i) {
        u8 marker = 0;
        if (!file.ReadUInt8(marker))
            break;
        if (marker != kEntryPresent) {
            materials.Add(nullptr);
            continue;
        }
        String name;
        if (!file.ReadString(name))
            break;
        Resource* found = name.IsEmpty() ? nullptr : GetNamedResource(ResourceType::Material, name);
        if (name.IsEmpty())
            Log::Warning(LogCategory::LoadSave, "Null material name, discarding it.");
        else if (found == nullptr)
            Log::WarningF(LogCategory::LoadSave, "Invalid material '%s', discarding it.", name.GetBuffer());
        // The slot keeps the factory's reference.
        if (materials.Add(static_cast<GFXMaterial*>(found)) == kInvalidIndex && found != nullptr)
            found->Release();
    }
    file.EndReadSection();
    return counted;
}

// Vertex buffers are not kept by this stand-in: a list that holds any is dropped whole (its
// section end skips the bytes).
bool GFXMeshInstance::SkipBufferList(File& file, const char* what, u32* firstPresent)
{
    if (!file.BeginReadSection())
        return false;
    u32 count = 0;
    bool read = file.ReadUInt32(count);
    for (u32 i = 0; read && i < count; ++i) {
        u8 marker = 0;
        read = file.ReadUInt8(marker);
        if (read && marker == kEntryPresent) {
            if (firstPresent != nullptr)
                *firstPresent = i;
            Log::WarningF(LogCategory::LoadSave, "Could not load mesh instance %s", what);
            break;
        }
    }
    file.EndReadSection();
    return read;
}

bool GFXMeshInstance::Load(File& file, u32 version)
{
    DestroyMaterials();
    subsetLightmaps.RemoveAll(true, true);
    stateFlags = static_cast<u8>(stateFlags & ~kStateSubsetLightmaps);
    if (version >= 2) {
        if (!file.ReadUInt32(options))
            return false;
        if (version <= 32)
            options &= kOldOptionsMask;
    }
    if (!LoadOpacity(file, version))
        return false;
    if (version >= 46 && !file.ReadUInt16(lightMask))
        return false;
    if (version >= 48 && !file.ReadUInt16(projectorMask))
        return false;
    if (version >= 5 && !LoadMesh(file))
        return false;
    if (version >= 4 && !LoadMaterials(file))
        return false;
    // Old blocks hold their colour list without a section: it cannot be skipped unread.
    if (version <= 3) {
        u32 count = 0;
        return file.ReadUInt32(count) && count == 0;
    }
    if (!SkipBufferList(file, "vertex colors"))
        return false;
    // The subset that had lightmap coordinates is remembered, so that its lightmap is kept.
    u32 firstLightmapped = kInvalidIndex;
    if (version >= 23 && !SkipBufferList(file, "lightmap UVs.", &firstLightmapped))
        return false;
    if (firstLightmapped != kInvalidIndex)
        SetSubsetLightmap(firstLightmapped, true);
    return true;
}

bool GFXMeshInstance::Save(File& file) const
{
    file.WriteUInt32(options);
    file.WriteUInt8(opacity);
    file.WriteUInt16(lightMask);
    file.WriteUInt16(projectorMask);
    file.BeginWriteSection();
    const bool named = mesh != nullptr && (mesh->GetFlags() & Resource::kFlagRegistered) != 0;
    file.WriteString(named ? mesh->GetName() : String());
    file.EndWriteSection();
    file.BeginWriteSection();
    file.WriteUInt32(materials.GetCount());
    for (const GFXMaterial* material : materials) {
        if (material != nullptr && !material->GetName().IsEmpty()) {
            file.WriteUInt8(kEntryPresent);
            file.WriteString(material->GetName());
        } else {
            file.WriteUInt8(0);
        }
    }
    file.EndWriteSection();
    for (u32 list = 0; list < 2; ++list) {
        file.BeginWriteSection();
        file.WriteUInt32(0);
        file.EndWriteSection();
    }
    return true;
}

} // namespace Corvane::EngineCore
