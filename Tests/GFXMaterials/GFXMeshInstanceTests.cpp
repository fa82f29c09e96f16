/*
 * Checks what a mesh instance adds to a shared mesh: overridden material settings, materials per
 * subset, and its own colour and lightmap coordinate buffers. The helpers build small meshes and
 * buffers whose values carry the vertex number, so that a merged or reordered copy can be traced
 * to its source. Instances are then changed through their setters, drawn buffers are requested, or
 * blocks are saved and loaded, partly from bytes written by hand in an old or damaged form. The
 * buffer and resource helpers return a reference that the test must release.
 */
#include "GFXMaterialTestSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>

using namespace GFXMaterialTestSupport;
using VB = GFXVertexBuffer;
using Params = GFXMeshInstance::OverriddenParams;

namespace {

// Colours are stored R, G, B, A in memory; GetColor answers them as one little-endian word.
u32 Rgba(u8 r, u8 g, u8 b, u8 a)
{
    // The bytes are widened before the shift; an alpha of 128 or more moved up by 24 bits would
    // overflow a signed int. Rgba(1, 0, 0, 255) gives 0xFF000001.
    return u32(r) | u32(g) << 8 | u32(b) << 16 | u32(a) << 24;
}

VB* Colors(std::initializer_list<u32> colors)
{
    // The format must be this one, since the instance ignores colour buffers in another format.
    VB* buffer = VB::Create(GFXMeshInstance::kColorBufferFormat, VB::kUsageStatic, 0, u32(colors.size()));
    u32 i = 0;
    for (u32 c : colors)
        buffer->SetColor(i++, c);
    return buffer;
}

VB* Vertices(u32 count)
{
    VB* buffer = VB::Create(1, VB::kUsageStatic, 0, count);
    for (u32 v = 0; v < count; ++v) {
        // The vertex number is kept in the position's x and in the texture coordinate's y, which
        // lets a test see that both came from the same vertex.
        buffer->SetPosition(v, {f32(v), 1.0f, 2.0f});
        buffer->SetNormal(v, {0.0f, 0.0f, 1.0f});
        buffer->SetTexCoord(v, {0.5f, f32(v)});
    }
    return buffer;
}

class InstanceFixture : public MaterialFixture {
protected:
    // A mesh of `subsets` subsets, each with `vertices` vertices of layout 1.
    GFXMesh* MakeMesh(const char* name, u32 subsets, u32 vertices)
    {
        // Made under a name, so that a block which stores just the name finds this same mesh when
        // it is loaded.
        auto* mesh = static_cast<GFXMesh*>(
            kernel->GetResourceFactory()->CreateNamedResource(ResourceType::Mesh, String(name), String()));
        for (u32 i = 0; i < subsets; ++i) {
            // The buffer is created per subset and released once the subset holds it, so the mesh
            // alone keeps it alive.
            VB* buffer = Vertices(vertices);
            mesh->AddSubset()->SetVertexBuffer(buffer);
            buffer->Release();
        }
        return mesh;
    }
    GFXMaterial* MakeMaterial(const char* name, u32 flags, u8 staticMode = 1)
    {
        auto* m = static_cast<GFXMaterial*>(
            kernel->GetResourceFactory()->CreateNamedResource(ResourceType::Material, String(name), String()));
        // The flags come first, because SetStaticLightingMode changes the lightmap bit in them;
        // the other way round this assignment would wipe that bit.
        m->iFlags = flags;
        m->SetStaticLightingMode(staticMode);
        return m;
    }
};

} // namespace

// Overrides ----------------------------------------------------------------------------------

TEST(MeshInstanceOverrides, ValuesAreClampedAndTheirBitsFollow)
{
    GFXMeshInstance instance;
    // The low byte of the colour is the factor, zero here. The call still creates records up to
    // index 5, hence the count of 6.
    instance.OverrideSubsetMaterialDiffuse(5, 0xFF000000u);
    ASSERT_EQ(instance.GetOverriddenParamsCount(), 6u);
    EXPECT_NE(instance.GetStateFlags() & GFXMeshInstance::kStateOverriddenParams, 0);
    // A record that came into being just to fill the gap must be neutral: scales of 1 and no
    // override bit.
    const Params* fresh = instance.GetSubsetOverriddenParams(2);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->vEffectMap0UVScale.x, 1.0f);
    EXPECT_EQ(fresh->vEffectMap1UVScale.y, 1.0f);
    EXPECT_EQ(fresh->iOverrideFlags, 0);
    Params* p = instance.GetSubsetOverriddenParams(5);
    EXPECT_EQ(p->iDiffuseOverride, 0xFF000000u);
    EXPECT_EQ(p->iOverrideFlags & Params::kDiffuse, 0) << "a zero factor byte sets no bit";
    instance.OverrideSubsetMaterialDiffuse(5, 0xFF000001u);
    EXPECT_NE(p->iOverrideFlags & Params::kDiffuse, 0);

    struct Case {
        f32 value, factor;
        f32 storedValue, storedFactor;
        bool bit;
    };
    // Value and factor are clamped to 0..1 separately, and the bit depends on the factor alone. A
    // factor of 1e-7 is stored as it is but counts as zero, 2 becomes 1, and a NaN value becomes 0
    // while its factor of 0.5 still sets the bit.
    for (const Case& c : {Case{0.5f, 1e-7f, 0.5f, 1e-7f, false}, Case{0.5f, 2.0f, 0.5f, 1.0f, true},
                          Case{-3.0f, -1.0f, 0.0f, 0.0f, false}, Case{NAN, 0.5f, 0.0f, 0.5f, true}}) {
        instance.OverrideSubsetMaterialOpacity(0, c.value, c.factor);
        p = instance.GetSubsetOverriddenParams(0);
        EXPECT_EQ(p->fOpacityOverride, c.storedValue) << c.value;
        EXPECT_EQ(p->fOpacityOverrideFactor, c.storedFactor) << c.factor;
        EXPECT_EQ((p->iOverrideFlags & Params::kOpacity) != 0, c.bit) << c.factor;
        instance.OverrideSubsetMaterialOpacityThreshold(0, c.value, c.factor);
        EXPECT_EQ(p->fOpacityThresholdOverrideFactor, c.storedFactor);
        EXPECT_EQ((p->iOverrideFlags & Params::kOpacityThreshold) != 0, c.bit);
        instance.OverrideSubsetMaterialEffectIntensity(0, c.value, c.factor);
        EXPECT_EQ(p->fEffectIntensityOverride, c.storedValue);
    }

    // Shininess scales to a byte: beyond the range it stays at the ends instead of wrapping.
    struct Shine {
        f32 value;
        u8 stored;
    };
    // 0.5 * 255 = 127.5 is cut to 127. Without the clamp 1.5 would come to 382 and wrap to 126.
    for (const Shine& s : {Shine{1.5f, 255}, Shine{-0.2f, 0}, Shine{0.5f, 127}, Shine{200.0f, 255}, Shine{NAN, 0}}) {
        instance.OverrideSubsetMaterialShininess(1, s.value, s.value);
        EXPECT_EQ(instance.GetSubsetOverriddenParams(1)->iShininessOverride, s.stored) << s.value;
        EXPECT_EQ(instance.GetSubsetOverriddenParams(1)->iShininessOverrideFactor, s.stored) << s.value;
    }

    instance.SetSubsetMaterialEffectMap0AdditionalUVRotation(3, {0.5f, 0.5f, 1.0f});
    p = instance.GetSubsetOverriddenParams(3);
    EXPECT_NE(p->iOverrideFlags & Params::kEffectMap0UVRotation, 0);
    // The third component decides about the bit. The first two are stored either way, so the 0.5
    // is still there once the bit is gone.
    instance.SetSubsetMaterialEffectMap0AdditionalUVRotation(3, {0.5f, 0.5f, 0.0f});
    EXPECT_EQ(p->iOverrideFlags & Params::kEffectMap0UVRotation, 0);
    EXPECT_EQ(p->vEffectMap0UVRotation.x, 0.5f);
    // Differences are measured against a small tolerance: 2e-6 away from a scale of 1 counts as a
    // change, while the offset of 1e-7 below does not.
    instance.SetSubsetMaterialEffectMap1AdditionalUVScale(3, {1.0f, 1.0f + 2e-6f});
    EXPECT_NE(p->iOverrideFlags & Params::kEffectMap1UVScale, 0);
    instance.SetSubsetMaterialEffectMap0AdditionalUVOffset(3, {0.0f, -1e-7f});
    EXPECT_EQ(p->iOverrideFlags & Params::kEffectMap0UVOffset, 0);
}

TEST_F(InstanceFixture, MapOverridesReplaceWhateverKindTheSlotHeld)
{
    auto* texture = Get<GFXTexture>(ResourceType::Texture, "Paint");
    auto* clip = Get<GFXTextureClip>(ResourceType::TextureClip, "Flicker");
    auto* frame0 = Get<GFXTexture>(ResourceType::Texture, "F0");
    auto* frame1 = Get<GFXTexture>(ResourceType::Texture, "F1");
    u32 index = 0;
    clip->AddFrame(frame0, index);
    clip->AddFrame(frame1, index);
    // Two frames share the two seconds, one second each, so time 1.5 falls into frame1.
    clip->SetCycleDuration(2.0f);
    const u32 textureRefs = texture->GetRefCount();
    {
        // Lives in a block of its own, so that its destructor has run before the last count is
        // compared.
        GFXMeshInstance instance;
        // Asking for a subset without a record is allowed and gives null.
        EXPECT_EQ(instance.GetSubsetEffectMap0OverrideTexture(0, 0.0f), nullptr);
        instance.OverrideSubsetMaterialEffectMap0Texture(0, texture);
        EXPECT_EQ(texture->GetRefCount(), textureRefs + 1);
        EXPECT_EQ(instance.GetSubsetEffectMap0OverrideTexture(0, 0.0f), texture);
        instance.OverrideSubsetMaterialEffectMap0TextureClip(0, clip);
        EXPECT_EQ(texture->GetRefCount(), textureRefs);
        EXPECT_EQ(instance.GetSubsetOverriddenParams(0)->iEffectMap0OverrideKind, kMapKindTextureClip);
        EXPECT_EQ(instance.GetSubsetEffectMap0OverrideTexture(0, 1.5f), frame1);
        instance.OverrideSubsetMaterialNormalMapTexture(0, texture);
        // Null takes the override away: the kind and the bit are both reset, and the texture is
        // released.
        instance.OverrideSubsetMaterialNormalMapTexture(0, nullptr);
        EXPECT_EQ(instance.GetSubsetOverriddenParams(0)->iNormalMapOverrideKind, kMapKindNone);
        EXPECT_EQ(instance.GetSubsetOverriddenParams(0)->iOverrideFlags & Params::kNormalMap, 0);
        // Left in place on purpose, in another subset, to give the destructor something to
        // release.
        instance.OverrideSubsetMaterialSpecularMapTexture(2, texture);
        EXPECT_EQ(texture->GetRefCount(), textureRefs + 1);
    }
    // The destroyed instance released what its records held.
    EXPECT_EQ(texture->GetRefCount(), textureRefs);
    for (Resource* r : {static_cast<Resource*>(texture), static_cast<Resource*>(clip), static_cast<Resource*>(frame0),
                        static_cast<Resource*>(frame1)})
        r->Release();
}

// Materials and per-instance buffers ------------------------------------------------------------

TEST_F(InstanceFixture, ShadowCountersFollowTheSlots)
{
    GFXMaterial* caster = MakeMaterial("Caster", GFXMaterial::kFlagCastsShadows | GFXMaterial::kFlagReceivesShadows);
    GFXMaterial* plain = MakeMaterial("Plain", 0);
    GFXMeshInstance instance;
    instance.SetSubsetMaterial(0, caster);
    // Setting the same material again must not count it twice. The counters go by slot and not by
    // material, so one caster in slots 0 and 2 gives 2.
    instance.SetSubsetMaterial(0, caster);
    instance.SetSubsetMaterial(2, caster);
    EXPECT_EQ(instance.GetShadowCasterMaterialCount(), 2);
    EXPECT_EQ(instance.GetShadowReceiverMaterialCount(), 2);
    // The old material is taken out of the counts when its slot is overwritten.
    instance.SetSubsetMaterial(0, plain);
    EXPECT_EQ(instance.GetShadowCasterMaterialCount(), 1);
    instance.DestroyMaterials();
    EXPECT_EQ(instance.GetShadowCasterMaterialCount(), 0);
    EXPECT_EQ(instance.GetShadowReceiverMaterialCount(), 0);
    caster->Release();
    plain->Release();
}

TEST(MeshInstanceBuffers, ColourBufferBitFollowsTheEntries)
{
    GFXMeshInstance instance;
    VB* a = Colors({1});
    VB* b = Colors({2});
    VB* wrong = Vertices(1);
    instance.SetSubsetVertexColorBuffer(0, wrong);
    EXPECT_EQ(instance.GetColorBufferCount(), 0u) << "another vertex format is ignored";
    instance.SetSubsetVertexColorBuffer(0, a);
    // Slot 3 leaves empty entries between, so the state bit cannot simply follow the entry at 0.
    instance.SetSubsetVertexColorBuffer(3, b);
    instance.SetSubsetVertexColorBuffer(0, nullptr);
    EXPECT_NE(instance.GetStateFlags() & GFXMeshInstance::kStateColorBuffers, 0);
    // With the last buffer gone the empty entries are dropped as well: the count falls from 4 to
    // 0.
    instance.SetSubsetVertexColorBuffer(3, nullptr);
    EXPECT_EQ(instance.GetStateFlags() & GFXMeshInstance::kStateColorBuffers, 0);
    EXPECT_EQ(instance.GetColorBufferCount(), 0u);
    for (VB* buffer : {a, b, wrong})
        buffer->Release();
}

// The drawn buffer merges the subset's vertices with the instance's colours and lightmap
// coordinates; shorter instance buffers are not read past their end.
TEST_F(InstanceFixture, BakedBuffersMergePerInstanceData)
{
    GFXMesh* mesh = MakeMesh("Baked", 1, 3);
    GFXMeshInstance instance;
    instance.SetMesh(mesh);
    VB* source = mesh->GetSubsetAt(0)->GetVertexBuffer();
    // Without data of its own the instance hands out the mesh's buffer itself, not a copy.
    EXPECT_EQ(instance.GetSubsetVertexBuffer(0), source);

    // Two colours for three vertices, so the merge has to stop early.
    VB* colors = Colors({Rgba(10, 20, 30, 40), Rgba(50, 60, 70, 80)});
    instance.SetSubsetVertexColorBuffer(0, colors);
    VB* uvs = VB::Create(GFXMeshInstance::kLightmapUVBufferFormat, VB::kUsageStatic, 0, 3);
    for (u32 v = 0; v < 3; ++v)
        uvs->SetTexCoord(v, {0.25f * f32(v), 0.75f});
    instance.SetSubsetLightmapUVBuffer(0, uvs);
    auto* lightmap = Get<GFXTexture>(ResourceType::Texture, "Lightmap");
    instance.SetLightmap(lightmap);

    VB* drawn = instance.GetSubsetVertexBuffer(0);
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(drawn, source);
    // Format 8 has room for colours and a second set of texture coordinates; set 1 takes the
    // lightmap's, and set 0 keeps those of the mesh.
    EXPECT_EQ(drawn->GetFormat(), 8);
    EXPECT_EQ(drawn->GetLightmapTexCoordSet(), 1);
    ASSERT_EQ(drawn->GetVertexCount(), 3u);
    for (u32 v = 0; v < 3; ++v) {
        EXPECT_EQ(drawn->GetPosition(v).x, f32(v));
        EXPECT_EQ(drawn->GetTexCoord(v, 0).y, f32(v));
        EXPECT_EQ(drawn->GetTexCoord(v, 1).x, 0.25f * f32(v));
    }
    EXPECT_EQ(drawn->GetColor(1), Rgba(50, 60, 70, 80));
    EXPECT_EQ(drawn->GetColor(2), 0u) << "the colours stop where their buffer ends";
    EXPECT_EQ(instance.GetSubsetVertexBuffer(0), drawn) << "built once";
    EXPECT_EQ(instance.GetSubsetVertexBuffer(7), nullptr);

    // Without the lightmap only the colours count; without a colour buffer the format has none.
    instance.DestroyBakedVertexBuffers();
    instance.SetLightmap(nullptr);
    instance.SetSubsetLightmapUVBuffer(0, nullptr);
    EXPECT_EQ(instance.GetSubsetVertexBuffer(0)->GetFormat(), 15);
    for (Resource* r : {static_cast<Resource*>(mesh), static_cast<Resource*>(lightmap)})
        r->Release();
    colors->Release();
    uvs->Release();
}

TEST_F(InstanceFixture, ExpandedColoursFollowTheIndices)
{
    GFXMesh* mesh = MakeMesh("Expanded", 1, 3);
    GFXIndexBuffer* indices = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 4);
    // Output vertex i takes the colour at order[i]: the red values come out as 3, 1 and 2, and
    // index 9 lies past the three colours.
    const u32 order[4] = {2, 0, 1, 9};
    for (u32 i = 0; i < 4; ++i)
        indices->SetIndex(i, order[i]);
    mesh->GetSubsetAt(0)->SetIndexBuffer(indices);
    indices->Release();
    GFXMeshInstance instance;
    instance.SetMesh(mesh);
    // Without a colour buffer there is nothing to expand, and the call reports false.
    EXPECT_FALSE(instance.BuildSubsetExpandedColorBuffer(0));
    VB* colors = Colors({Rgba(1, 0, 0, 255), Rgba(2, 0, 0, 255), Rgba(3, 0, 0, 255)});
    instance.SetSubsetVertexColorBuffer(0, colors);
    ASSERT_TRUE(instance.BuildSubsetExpandedColorBuffer(0));
    VB* expanded = instance.GetExpandedColorBuffer(0);
    ASSERT_EQ(expanded->GetVertexCount(), 4u);
    EXPECT_EQ(expanded->GetColor(0), Rgba(3, 0, 0, 255));
    EXPECT_EQ(expanded->GetColor(1), Rgba(1, 0, 0, 255));
    EXPECT_EQ(expanded->GetColor(3), 0u) << "an index past the colours reads none";
    // Asked again, as each draw asks, with nothing changed: the same buffer, not filled again.
    const u64 stamp = expanded->GetContentStamp();
    ASSERT_TRUE(instance.BuildSubsetExpandedColorBuffer(0));
    EXPECT_EQ(instance.GetExpandedColorBuffer(0), expanded);
    // The stamp would move if the buffer were filled again, even with equal colours; comparing the
    // pointer alone would miss that.
    EXPECT_EQ(expanded->GetContentStamp(), stamp);
    // A colour written through a lock is seen at the next request.
    ASSERT_TRUE(colors->Lock(VB::kLockWrite));
    // Colour 2 is changed because output vertex 0 reads it.
    colors->SetColor(2, Rgba(7, 0, 0, 255));
    colors->Unlock();
    ASSERT_TRUE(instance.BuildSubsetExpandedColorBuffer(0));
    EXPECT_EQ(instance.GetExpandedColorBuffer(0)->GetColor(0), Rgba(7, 0, 0, 255));
    instance.DestroyExpandedColorBuffers();
    EXPECT_EQ(instance.GetStateFlags() & GFXMeshInstance::kStateExpandedColorBuffers, 0);
    colors->Release();
    mesh->Release();
}

TEST_F(InstanceFixture, CullingBuffersNeedAnUnskinnedSmallSubset)
{
    GFXMesh* mesh = MakeMesh("Culled", 2, 3);
    // With 65535 vertices the subset is refused as too large, while the other one has 3.
    VB* big = Vertices(65535);
    mesh->GetSubsetAt(1)->SetVertexBuffer(big);
    big->Release();
    GFXMeshInstance instance;
    // Before a mesh is set there is no subset to work on. Index 2 further down fails in the same
    // way, as the mesh has just 0 and 1.
    EXPECT_FALSE(instance.CreateCullingTree(0));
    instance.SetMesh(mesh);
    WarningLog log;
    EXPECT_FALSE(instance.CreateCullingTree(1));
    EXPECT_TRUE(log.Contains("Could not create culling tree (too much vertices)"));
    EXPECT_FALSE(instance.CreateCullingTree(2));
    mesh->Release();
}

// Saving keeps only what each subset's material draws with.
TEST_F(InstanceFixture, SavingPrunesStaticLightingData)
{
    GFXMesh* mesh = MakeMesh("Pruned", 4, 2);
    // Mode 3 needs the coordinates alone and mode 2 needs colours and coordinates. The unlit
    // material has mode 2 as well, but without the static lighting flag it needs neither.
    GFXMaterial* lightmapped = MakeMaterial("Lightmapped", GFXMaterial::kFlagStaticLighting, 3);
    GFXMaterial* both = MakeMaterial("Both", GFXMaterial::kFlagStaticLighting, 2);
    GFXMaterial* unlit = MakeMaterial("Unlit", 0, 2);
    GFXMeshInstance instance;
    instance.SetMesh(mesh);
    GFXMaterial* materials[4] = {lightmapped, both, unlit, both};
    for (u32 i = 0; i < 4; ++i) {
        instance.SetSubsetMaterial(i, materials[i]);
        // Every subset gets both buffers, so whatever is absent later was removed by Save.
        VB* colors = Colors({Rgba(9, 8, 7, 6), Rgba(5, 4, 3, 2)});
        instance.SetSubsetVertexColorBuffer(i, colors);
        colors->Release();
        VB* uvs = VB::Create(GFXMeshInstance::kLightmapUVBufferFormat, VB::kUsageStatic, 0, 2);
        instance.SetSubsetLightmapUVBuffer(i, uvs);
        uvs->Release();
    }
    // Materials past the subsets are not written.
    instance.SetSubsetMaterial(6, both);
    File file;
    ASSERT_TRUE(file.OpenForSave((folder + "instance.bin").c_str(), true));
    // Save prunes the instance itself and not just the file, so the checks that follow look at the
    // saved object.
    ASSERT_TRUE(instance.Save(file));
    EXPECT_EQ(instance.GetColorBuffer(0), nullptr);
    EXPECT_NE(instance.GetLightmapUVBuffer(0), nullptr);
    ASSERT_NE(instance.GetColorBuffer(1), nullptr);
    EXPECT_EQ(instance.GetColorBuffer(1)->GetColor(0), Rgba(9, 8, 7, 255)) << "alpha unused: opaque";
    EXPECT_NE(instance.GetLightmapUVBuffer(1), nullptr);
    EXPECT_EQ(instance.GetColorBuffer(2), nullptr);
    EXPECT_EQ(instance.GetLightmapUVBuffer(2), nullptr);
    // Setting slot 6 had made the list 7 long; it is cut to the mesh's four subsets.
    EXPECT_EQ(instance.GetMaterialCount(), 4u);

    file.SetPosition(0);
    GFXMeshInstance loaded;
    ASSERT_TRUE(loaded.Load(file, 48));
    // The block refers to mesh and materials by name, so loading finds the objects that are still
    // registered, not copies.
    EXPECT_EQ(loaded.GetMesh(), mesh);
    EXPECT_EQ(loaded.GetMaterialCount(), 4u);
    EXPECT_EQ(loaded.GetMaterial(1), both);
    EXPECT_EQ(loaded.GetShadowCasterMaterialCount(), 0);
    ASSERT_NE(loaded.GetColorBuffer(3), nullptr);
    EXPECT_EQ(loaded.GetColorBuffer(3)->GetColor(1), Rgba(5, 4, 3, 255));
    EXPECT_NE(loaded.GetLightmapUVBuffer(0), nullptr);
    for (Resource* r : {static_cast<Resource*>(mesh), static_cast<Resource*>(lightmapped),
                        static_cast<Resource*>(both), static_cast<Resource*>(unlit)})
        r->Release();
}

// A version 23 block: colours with light in them turn the subset's material to static
// lighting mode 1, and the colours keep their red, green and blue.
TEST_F(InstanceFixture, OldBlocksTurnVertexColoursIntoStaticLighting)
{
    GFXMesh* mesh = MakeMesh("Old", 2, 2);
    GFXMaterial* painted = MakeMaterial("Painted", 0, 1);
    GFXMaterial* kept = MakeMaterial("Kept", GFXMaterial::kFlagKeepVertexColors, 1);
    File file;
    ASSERT_TRUE(file.OpenForSave((folder + "old.bin").c_str(), true));
    // The options are written with all eight low bits set, and the load must come down to 0x12.
    file.WriteUInt32(0xFF);
    file.WriteUInt8(200);
    // Each section can be skipped as a whole by the loader. They follow in a fixed order: mesh
    // name, materials, colours, and lightmap coordinates, which are empty here.
    file.BeginWriteSection();
    file.WriteString(String("Old"));
    file.EndWriteSection();
    file.BeginWriteSection();
    file.WriteUInt32(2);
    for (const char* name : {"Painted", "Kept"}) {
        file.WriteUInt8(GFXMeshInstance::kEntryPresent);
        file.WriteString(String(name));
    }
    file.EndWriteSection();
    file.BeginWriteSection();
    file.WriteUInt32(3);
    for (u32 i = 0; i < 3; ++i) {
        // The third buffer is beyond the mesh's subsets; the second has the wrong size.
        VB* colors = i == 1 ? Colors({Rgba(1, 2, 3, 4)}) : Colors({Rgba(0, 0, 0, 9), Rgba(40, 50, 60, 70)});
        file.WriteUInt8(GFXMeshInstance::kEntryPresent);
        ASSERT_TRUE(colors->Save(file));
        colors->Release();
    }
    file.EndWriteSection();
    file.BeginWriteSection();
    file.WriteUInt32(0);
    file.EndWriteSection();
    file.SetPosition(0);

    WarningLog log;
    GFXMeshInstance instance;
    ASSERT_TRUE(instance.Load(file, 23));
    EXPECT_EQ(instance.GetOptions(), 0x12u);
    EXPECT_EQ(instance.GetOpacity(), 200);
    // Both messages are expected from one load: the ill-fitting buffers are discarded, and the
    // usable one of subset 0 is adjusted.
    EXPECT_TRUE(log.Contains("Invalid mesh instance vertex colors : discarded (Old.msh)"));
    EXPECT_TRUE(log.Contains("Invalid mesh instance vertex colors : fixed (Old.msh)"));
    // The material object is changed by loading the instance, so others that share it see the new
    // lighting mode. The keep flag protects the second material from that.
    EXPECT_NE(painted->iFlags & GFXMaterial::kFlagStaticLighting, 0u);
    EXPECT_EQ(painted->iStaticLightingMode, 1);
    EXPECT_EQ(kept->iFlags & GFXMaterial::kFlagStaticLighting, 0u);
    ASSERT_NE(instance.GetColorBuffer(0), nullptr);
    // Red, green and blue stay, and the alpha of 70 becomes 255.
    EXPECT_EQ(instance.GetColorBuffer(0)->GetColor(1), Rgba(40, 50, 60, 255));
    EXPECT_EQ(instance.GetColorBuffer(1), nullptr) << "unused by a material without static lighting";
    for (Resource* r : {static_cast<Resource*>(mesh), static_cast<Resource*>(painted), static_cast<Resource*>(kept)})
        r->Release();
}

// The colour section's end keeps the rest of the block in step whatever its content.
TEST_F(InstanceFixture, BadColourSectionsAreSkippedWithoutReadingPast)
{
    struct Case {
        const char* what;
        u32 count;
        u8 marker;
    };
    // The colour section holds 9 bytes: count, marker and one word. The first case claims far more
    // entries than fit, and the second announces a buffer but has just four bytes left for it.
    for (const Case& c : {Case{"count beyond the section", 0x7FFFFFFF, 0},
                          Case{"buffer record cut short", 1, GFXMeshInstance::kEntryPresent}}) {
        File file;
        ASSERT_TRUE(file.OpenForSave((folder + "bad.bin").c_str(), true));
        file.WriteUInt32(0);
        file.WriteUInt8(255);
        file.WriteUInt16(1);
        file.WriteUInt16(1);
        file.BeginWriteSection();
        file.WriteString(String());
        file.EndWriteSection();
        file.BeginWriteSection();
        file.WriteUInt32(0);
        file.EndWriteSection();
        file.BeginWriteSection();
        file.WriteUInt32(c.count);
        file.WriteUInt8(c.marker);
        file.WriteUInt32(0xFFFFFFFF);
        file.EndWriteSection();
        // One entry marked absent: reading a count of 1 shows that the loader resumed exactly at
        // this section's start.
        file.BeginWriteSection();
        file.WriteUInt32(1);
        file.WriteUInt8(0);
        file.EndWriteSection();
        file.SetPosition(0);
        GFXMeshInstance instance;
        // Bad colours are no reason to fail the block: the load succeeds and the subset is left
        // without a colour buffer.
        EXPECT_TRUE(instance.Load(file, 48)) << c.what;
        EXPECT_EQ(instance.GetColorBuffer(0), nullptr) << c.what;
        EXPECT_EQ(instance.GetLightmapUVBufferCount(), 1u) << c.what << ": the next section is read in step";
    }
}
