// The terrain passes of a view: the chunk tree's active nodes drawn with the terrain material and
// their streamed textures, then the vegetation layers as model instances or billboards.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Maths/Sphere.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

// Material flags the terrain material carries besides per-pixel lighting.
constexpr u32 kTerrainMaterialFlags = GFXMaterial::kFlagStaticLighting | GFXMaterial::kFlagNormalMapUsesBaseUV;
// Either flag alone is enough to require tangents, because EnsureTangents tests this mask for any
// common bit.
constexpr u32 kMaterialNeedsTangents = GFXMaterial::kFlagNormalMapTexture | GFXMaterial::kFlagNormalMapTextureClip;
constexpr u8 kTerrainLightingMode = 3;
constexpr u8 kTerrainShininess = 127;
// Billboards handed to the device per call; the device splits what its helper buffer cannot hold.
constexpr u32 kAnchorBatch = 256;

// One default-constructed matrix is shared by the callers. Being a function static, it outlives
// each call, so its address can be handed to the device as the inverse matrix too.
const Matrix44& Identity()
{
    static const Matrix44 identity;
    return identity;
}

// Replaces a counted reference held in a device slot. Passing null empties the slot; callers cast
// that null to a pointer type because U cannot be deduced from a bare nullptr.
template <typename T, typename U> void Bind(T*& slot, U* value)
{
    T* typed = value;
    // The new reference is taken before the old one is dropped. If the slot already holds the same
    // object with a count of 1, it goes 1, 2, 1; the reverse order would reach 0 and could destroy
    // it while it is being bound.
    if (typed != nullptr)
        typed->AddRef();
    if (slot != nullptr)
        slot->Release();
    slot = typed;
}

// Gives null for a null object, for one without shape attributes and for an instance without a
// mesh, so callers may use GetMesh() on the result without testing it again.
GFXMeshInstance* MeshInstanceOf(const Object* object)
{
    const auto* shape =
        object != nullptr ? static_cast<const ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape)) : nullptr;
    GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    return instance != nullptr && instance->GetMesh() != nullptr ? instance : nullptr;
}

// A subset drawn with a normal map needs tangents; they are made once and kept by the subset.
void EnsureTangents(const GFXMaterial& material, GFXMeshSubset& subset)
{
    if ((material.iFlags & kMaterialNeedsTangents) != 0 && (subset.GetFlags() & GFXMeshSubset::kFlagHasTangents) == 0)
        subset.ComputeVertexTangents();
}

// Empties the per-draw light lists and the projector list.
void ClearDrawLists(GFXDevice& device)
{
    GFXDevice::InputDatas& in = device.GetInputs();
    for (Array<GFXDevice::GFXLight*>& lights : in.aLights)
        lights.RemoveAll(false, true);
    in.aProjectors.RemoveAll(false, true);
}

// Both terrain passes leave state in the device: the last node's translation stays there as the
// world matrix. This puts back identity matrices and colour writes before whatever is drawn next.
void ResetPassMatrixAndFog(GFXDevice& device, bool heightFog)
{
    device.SetWorldMatrix(Identity(), &Identity());
    device.EnableColorWrite(true);
    GFXDevice::InputDatas& in = device.GetInputs();
    in.bFogOn = heightFog ? 0 : 1;
    in.aFogKinds[0] = heightFog ? 1 : 0;
}

// The chunk's part of a borrowed texture as constant coordinate modifiers of effect map 0:
// coordinates are scaled, then offset.
void SetTextureRectangle(GFXMaterial& material, const f32 (&rectangle)[4])
{
    // Without modifier storage there is nothing to write the rectangle into, so the function
    // leaves the material as it is.
    if (!material.CreateEffectMap0Modifiers())
        return;
    GFXMapModifier& modifier = *material.GetEffectMap0Modifiers();
    // A rectangle away from the whole texture on any side switches the modifiers on: a node
    // whose u scale is 1 may still show a part of its ancestor's texture along v.
    const bool whole = std::fabs(rectangle[0]) < 1e-6f && std::fabs(rectangle[1]) < 1e-6f &&
                       std::fabs(rectangle[2] - 1.0f) < 1e-6f && std::fabs(rectangle[3] - 1.0f) < 1e-6f;
    if (whole) {
        // The material is shared by the nodes, so the mask left by the node before must be cleared
        // here, or this chunk would be drawn with another chunk's rectangle.
        modifier.iAnimatedMask = 0;
        return;
    }
    modifier.iAnimatedMask = GFXMapModifier::kAnimatedOffsetU | GFXMapModifier::kAnimatedOffsetV |
                             GFXMapModifier::kAnimatedScaleU | GFXMapModifier::kAnimatedScaleV;
    // This order must match the rectangle's layout: offset u, offset v, scale u, scale v. For
    // example {0.5, 0, 0.5, 1} turns u = 0 into 0.5 and u = 1 into 1, so the chunk shows the half
    // of the texture from u = 0.5 on, over its full height.
    WaveModifier* waves[4] = {&modifier.oOffsetU, &modifier.oOffsetV, &modifier.oScaleU, &modifier.oScaleV};
    for (u32 i = 0; i < 4; ++i) {
        *waves[i] = WaveModifier();
        // Each wave is first reset to its defaults, then made constant, so its base alone carries
        // the rectangle's value and nothing from earlier use remains.
        waves[i]->kind = WaveModifier::kWaveTypeConstant;
        waves[i]->base = rectangle[i];
    }
}

// The terrain material, reused every frame: the terrain's colours and filtering, clamped
// addressing, lighting mode 3; it becomes the device's material.
void PrepareTerrainMaterial(GFXDevice& device, GFXMaterial* material, const Terrain& terrain)
{
    if (material == nullptr)
        return;
    // The flags are added to those already present. The dynamic lighting bit is only a starting
    // value: DrawTerrain sets or clears it again for each node before drawing.
    material->iFlags |= GFXMaterial::kFlagDynamicLighting | kTerrainMaterialFlags;
    material->iStaticLightingMode = kTerrainLightingMode;
    material->iEmissive = terrain.GetMaterialColor(0);
    material->iAmbient = terrain.GetMaterialColor(1);
    material->iDiffuse = terrain.GetMaterialColor(2);
    material->iSpecular = terrain.GetMaterialColor(3);
    material->iShininess = kTerrainShininess;
    material->iTextureCombineMode = 1;
    // Clamping keeps filtering at a texture's border from blending in texels of the opposite
    // border, which would show as seams between neighbouring chunks.
    material->iTextureAddressingMode = GFXMaterial::kAddressingClamp;
    material->iTextureFilteringMode = terrain.GetTextureFilteringMode();
    Bind(device.GetInputs().pMaterial, material);
}

// A model layer: every subset of the template's mesh drawn once per instance, nearest first.
void DrawVegetationModels(Renderer& renderer, Object* camera, const TerrainVegetationLayer& layer, u32 drawn)
{
    GFXDevice* device = renderer.GetDevice();
    device->SetDepthTestAndWrite(true, true);
    const ObjectModel* model = layer.GetModel();
    // The template object supplies the mesh, the materials and the opacity for the whole layer; a
    // record adds only the placement of its instance.
    GFXMeshInstance* instance = MeshInstanceOf(model != nullptr ? model->GetTemplate() : nullptr);
    GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    if (mesh == nullptr || mesh->GetSubsetCount() == 0)
        return;
    const auto* lens =
        camera != nullptr ? static_cast<const ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera)) : nullptr;
    GFXDevice::InputDatas& in = device->GetInputs();
    const Array<GFXEntityAnchor>& records = layer.GetInstances();
    const u32 count = records.GetCount();
    const Sphere& bounds = mesh->GetBoundingSphere();
    const bool singleStream = device->GetCapabilities().bPrebuildMeshInstanceBuffers != 0;
    // Maps the stored opacity from 0..255 to 0..1, so 255 gives 1 and 51 gives 0.2.
    const f32 opacity = static_cast<f32>(instance->GetOpacity()) / 255.0f;
    for (u32 s = 0; s < mesh->GetSubsetCount(); ++s) {
        GFXMeshSubset* subset = mesh->GetSubsetAt(s);
        if (subset == nullptr)
            continue;
        // A subset without a material of its own falls back to the first helper material, and is
        // skipped only when that is missing as well.
        GFXMaterial* material = instance->GetMaterial(s) != nullptr ? instance->GetMaterial(s) : renderer.GetHelperMaterial(0);
        if (material == nullptr)
            continue;
        // Skinning, material and vertex stream are the same for every instance of the subset, so
        // they are set once here; only matrices, lights, projectors and the index buffer change in
        // the inner loop.
        renderer.SetupSubsetSkinning(mesh, instance, subset);
        EnsureTangents(*material, *subset);
        Bind(in.pMaterial, material);
        Bind(in.pVertexBuffer, singleStream ? instance->GetSubsetVertexBuffer(s) : subset->GetVertexBuffer());
        device->iPrimitiveType = subset->GetPrimitiveType();
        // Slots keep their contents between draws. Streams and the light map bound by an earlier
        // pass, such as the terrain's, must be emptied or they would be applied to this mesh.
        Bind(in.pColorBuffer, static_cast<GFXVertexBuffer*>(nullptr));
        Bind(in.pTangentBuffer, static_cast<GFXVertexBuffer*>(nullptr));
        Bind(in.pLightMapUVBuffer, static_cast<GFXVertexBuffer*>(nullptr));
        Bind(in.pLightMapTexture, static_cast<RefCounter*>(nullptr));
        // Nearest first: the list runs far to near.
        for (u32 k = 0; k < drawn; ++k) {
            // With 1000 records and drawn = 3 this reads 999, 998 and 997. The index is unsigned,
            // so drawn must not exceed the record count; DrawTerrainVegetation sees to that.
            const GFXEntityAnchor& record = records[count - 1 - k];
            Matrix44 world;
            for (u32 r = 0; r < 4; ++r)
                for (u32 c = 0; c < 4; ++c)
                    world.m[4 * r + c] = record.rows[r][c];
            const f32 w = record.rows[3][3];
            // The translation is divided by w: x = 10 with w = 2 gives 5. A w close to zero yields
            // 0 instead of a huge or infinite value, which leaves the centre at the mesh's own
            // bounds centre.
            const f32 inverseW = std::fabs(w) < 1e-6f ? 0.0f : 1.0f / w;
            const Vector3 centre{record.rows[3][0] * inverseW + bounds.center.x,
                                 record.rows[3][1] * inverseW + bounds.center.y,
                                 record.rows[3][2] * inverseW + bounds.center.z};
            // Sending a vector of the sphere's radius through the matrix picks up the scale along
            // z: radius 2 under a scale of 3 becomes 6.
            const f32 radius = world.TransformVector({0.0f, 0.0f, bounds.radius}).GetLength();
            const f32 screenSize = lens != nullptr ? lens->ComputeScreenSize(Sphere{centre, radius}) : 0.0f;
            // A matrix that cannot be inverted, for example one with zero scale, is still drawn,
            // with identity as its inverse.
            Matrix44 inverse;
            if (!inverse.SetInverse(world))
                inverse = Identity();
            device->SetWorldMatrix(world, &inverse);
            ClearDrawLists(*device);
            // The box that encloses the sphere serves both queries below. Lights are gathered only
            // for a dynamically lit material, projectors for any material.
            const Box around{{centre.x - radius, centre.y - radius, centre.z - radius},
                             {centre.x + radius, centre.y + radius, centre.z + radius}};
            if (material->GetDynamicLighting())
                renderer.AddLightsAffectingBox(around);
            device->bProjectorsEnabled = renderer.AddProjectorsAffectingBox(around) ? 1 : 0;
            // The level of detail depends on this instance's size on screen, so the index buffer
            // is chosen per instance while the vertex buffer stays bound. Without a camera the
            // size is 0.
            Bind(in.pIndexBuffer, subset->GetIndexBufferForLOD(screenSize));
            device->DrawLitGeometry(false, false, 0, opacity, 0.0f, 1.0f);
        }
    }
}

// A billboard layer: the nearest records, in the list's far-to-near order.
void DrawVegetationBillboards(GFXDevice* device, const TerrainVegetationLayer& layer, u32 drawn)
{
    device->SetDepthTestAndWrite(true, true);
    device->SetWorldMatrix(Identity(), &Identity());
    // When the begin call fails nothing was opened, so the function leaves without the matching
    // EndVegetation.
    if (!device->BeginVegetation())
        return;
    const Array<GFXEntityAnchor>& records = layer.GetInstances();
    // A layer without a texture (none named, or its file missing) shows its instances' colours, as
    // on a device without programs: the white texture stands in for the unbound unit, which a
    // program would read as black.
    GFXTexture* texture = layer.GetTexture() != nullptr ? layer.GetTexture() : device->GetInternals().pWhiteTexture;
    GFXDevice::VegetationItem items[kAnchorBatch];
    // Starts at the first of the nearest records and goes on in batches to the list's end. With
    // 1000 records and drawn = 600, first runs 400, 656, 912 and the batches hold 256, 256 and 88.
    // Drawn must not exceed the count, or the unsigned start would wrap.
    for (u32 first = records.GetCount() - drawn; first < records.GetCount();) {
        const u32 n = records.GetCount() - first < kAnchorBatch ? records.GetCount() - first : kAnchorBatch;
        for (u32 k = 0; k < n; ++k) {
            const GFXEntityAnchor& record = records[first + k];
            for (u32 r = 0; r < 4; ++r)
                for (u32 c = 0; c < 4; ++c)
                    items[k].mTransform.m[4 * r + c] = record.rows[r][c];
            items[k].iColor = record.color;
        }
        device->DrawVegetationQuads(items, n, texture, layer.textureFilteringMode, layer.alphaReference,
                                    layer.swayAmplitude, layer.swayFrequency);
        first += n;
    }
    device->EndVegetation();
}

} // namespace

// The material is prepared once, then each active node is culled, given its matrix, fog, lights
// and textures, and drawn subset by subset. The result is true even when there is nothing to draw.
bool Renderer::DrawTerrain(Object* camera, bool mainView)
{
    Terrain* terrain = scene != nullptr ? scene->GetTerrain() : nullptr;
    if (terrain == nullptr || device == nullptr)
        return true;
    GFXDevice::InputDatas& in = device->GetInputs();
    device->EnableColorWrite(true);
    device->SetDepthTestAndWrite(true, true);
    // Matrices left by a skinned draw are dropped, since the terrain's subsets are drawn without
    // any skinning setup.
    in.aSkinningMatrices.RemoveAll(false, true);
    GFXMaterial* material = helperMaterials[3];
    PrepareTerrainMaterial(*device, material, *terrain);
    if (material == nullptr)
        return true;

    auto* lens = camera != nullptr ? static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera))
                                   : nullptr;
    const SceneSectorManager* sectors = scene->GetSectorManager();
    // Stays invalid without a camera or sectors, or when the eye lies outside the sector bounds;
    // the visibility test below is then asked with that invalid index.
    u32 cameraSector = kInvalidIndex;
    if (camera != nullptr && sectors != nullptr) {
        const Vector3 eye = camera->GetTransform().GetGlobalTranslation();
        if (sectors->IsPointInsideBounds(eye))
            cameraSector = sectors->FindSectorContainingPoint(eye);
    }
    const u32 flags = terrain->GetFlags();
    const bool lightMapTransform = (flags & Terrain::kFlagLightMapTransform) != 0;
    const bool distanceFog = fogSwitches[0] != 0, heightFog = fogSwitches[1] != 0, thirdFog = fogSwitches[2] != 0;

    const TerrainChunkTree& tree = terrain->GetChunkTree();
    for (u32 i = 0; i < tree.GetActiveNodeCount(); ++i) {
        const TerrainChunkTree::ActiveNode& active = tree.GetActiveNodeAt(i);
        if (active.node >= tree.GetNodeCount())
            continue;
        Object* object = tree.GetNodeAt(active.node).object;
        if (object == nullptr)
            continue;
        // A negative index means the node belongs to no sector, and such a node skips the sector
        // test.
        const i32 sector = object->GetSectorIndex();
        // The node's sector must see the camera's: its visibility set decides.
        if (sectors != nullptr && sector >= 0 && !sectors->IsSectorVisibleFrom(u32(sector), cameraSector))
            continue;
        if (!IsObjectVisible(object))
            continue;
        const Box& box = object->GetBoundingBox();
        const f32 screenSize = lens != nullptr ? lens->ComputeScreenSize(box) : 0.0f;
        GFXMeshInstance* instance = MeshInstanceOf(object);
        if (instance == nullptr)
            continue;
        // A new round of occlusion queries is requested only when no results are outstanding. The
        // request is a flag on the camera, so one node that gets this far is enough.
        if (lens != nullptr && lens->GetOcclusionData().resultsPending == 0)
            lens->GetOcclusionData().queriesNeeded = 1;

        Matrix44 world, inverse;
        // Nodes are placed by translation alone, so the inverse is simply the negated offset:
        // (100, 0, 50) pairs with (-100, 0, -50) and no general inversion is needed.
        const Vector3 at = object->GetTransform().GetGlobalTranslation();
        world.SetTranslation(at);
        inverse.SetTranslation({-at.x, -at.y, -at.z});
        device->SetWorldMatrix(world, &inverse);

        // Cleared for each node, because only the branch with both height and distance fog writes
        // this entry again.
        in.aFogKinds[2] = 0;
        if (!heightFog) {
            in.bFogOn = distanceFog ? 1 : 0;
            in.aFogKinds[0] = 0;
            in.aFogKinds[1] = distanceFog ? 1 : 0;
        } else if (distanceFog) {
            in.bFogOn = 1;
            in.aFogKinds[0] = 1;
            in.aFogKinds[1] = 1;
            in.aFogKinds[2] = thirdFog ? 1 : 0;
        } else {
            // With height fog alone, a node whose lowest point is at or above the fog level is
            // drawn without fog. At level 10, a box starting at y = 4 gets fog and one starting at
            // 12 does not.
            const bool below = box.min.y < heightFogLevel;
            in.bFogOn = below ? 1 : 0;
            in.aFogKinds[0] = below ? 1 : 0;
            in.aFogKinds[1] = 0;
        }

        // The lists describe a single draw, so they are emptied before this node's lights and
        // projectors are added; otherwise they would grow from node to node.
        ClearDrawLists(*device);
        if ((flags & Terrain::kFlagDynamicLights) != 0)
            AddLightsAffectingBox(box);
        device->bProjectorsEnabled = AddProjectorsAffectingBox(box) ? 1 : 0;
        GFXTexture* colorMap = active.textures[TerrainChunkTree::kSlotColor];
        GFXTexture* normalMap = active.textures[TerrainChunkTree::kSlotNormal];
        GFXTexture* lightMap = active.textures[TerrainChunkTree::kSlotLight];
        material->SetEffectMap0Texture(colorMap);
        material->SetNormalMapTexture(normalMap);
        SetTextureRectangle(*material, active.rectangle);
        // The effect map modifiers cover map 0 only, so the light map gets the same rectangle
        // through the device's coordinate transform. That is device state and is put back to
        // offset 0, scale 1 after the node's subsets.
        if (lightMapTransform && lightMap != nullptr)
            device->SetTextureCoordinateTransform({active.rectangle[0], active.rectangle[1]},
                                                  {active.rectangle[2], active.rectangle[3]});
        // Per-pixel lighting is kept for the main view. The bit must be cleared otherwise, since
        // the same material serves the other views too.
        if (mainView && (flags & Terrain::kFlagPerPixelLighting) != 0)
            material->iFlags |= GFXMaterial::kFlagDynamicLighting;
        else
            material->iFlags &= ~GFXMaterial::kFlagDynamicLighting;

        GFXMesh* mesh = instance->GetMesh();
        for (u32 s = 0; s < mesh->GetSubsetCount(); ++s) {
            GFXMeshSubset* subset = mesh->GetSubsetAt(s);
            if (subset == nullptr)
                continue;
            // Must come before the tangent buffer is bound below, because computing the tangents
            // is what lets the flag tested there be set.
            EnsureTangents(*material, *subset);
            device->iPrimitiveType = subset->GetPrimitiveType();
            GFXVertexBuffer* vertices = subset->GetVertexBuffer();
            Bind(in.pVertexBuffer, vertices);
            Bind(in.pIndexBuffer, subset->GetIndexBufferForLOD(screenSize));
            Bind(in.pColorBuffer, static_cast<GFXVertexBuffer*>(nullptr));
            Bind(in.pTangentBuffer, (subset->GetFlags() & GFXMeshSubset::kFlagHasTangents) != 0
                                        ? subset->GetTangentBuffer()
                                        : static_cast<GFXVertexBuffer*>(nullptr));
            // The light map's coordinates are read from the same vertex buffer as the rest of the
            // chunk's data; without a light map the slot is emptied.
            Bind(in.pLightMapUVBuffer, lightMap != nullptr ? vertices : static_cast<GFXVertexBuffer*>(nullptr));
            Bind(in.pLightMapTexture, static_cast<RefCounter*>(lightMap));
            device->DrawLitGeometry(false, false, 0, 1.0f, 0.0f, 1.0f);
        }
        if (lightMapTransform)
            device->SetTextureCoordinateTransform({0.0f, 0.0f}, {1.0f, 1.0f});
    }
    // The helper material outlives this pass while the chunk textures are streamed, so it must not
    // go on pointing at the last node's textures.
    material->SetEffectMap0Texture(nullptr);
    material->SetNormalMapTexture(nullptr);
    return true;
}

bool Renderer::EndTerrainPass(Object*, bool)
{
    if (device != nullptr)
        ResetPassMatrixAndFog(*device, fogSwitches[1] != 0);
    return true;
}

bool Renderer::DrawTerrainVegetation(Object* camera)
{
    if (device == nullptr)
        return true;
    // Done before the terrain test, so the state is reset even when there is no vegetation to
    // draw.
    ResetPassMatrixAndFog(*device, fogSwitches[1] != 0);
    Terrain* terrain = scene != nullptr ? scene->GetTerrain() : nullptr;
    if (terrain == nullptr || terrain->GetVegetationLayerCount() == 0)
        return true;
    device->GetInputs().iAmbientColor = scene->GetEnvironment().ambientColor;
    for (u32 i = 0; i < terrain->GetVegetationLayerCount(); ++i) {
        const TerrainVegetationLayer* layer = terrain->GetVegetationLayerAt(i);
        // A visible layer takes part in a reflection or refraction pass only if it carries the
        // flag for that pass; in other passes those two flags have no effect.
        if (layer == nullptr || (layer->flags & TerrainVegetationLayer::kFlagHidden) != 0 ||
            (reflectionPass != 0 && (layer->flags & TerrainVegetationLayer::kFlagInReflections) == 0) ||
            (refractionPass != 0 && (layer->flags & TerrainVegetationLayer::kFlagInRefractions) == 0))
            continue;
        const u32 count = layer->GetInstances().GetCount();
        // The smaller of the two numbers: 1000 instances with a limit of 600 give 600, and 200
        // give 200. Both draw functions rely on this never exceeding the record count.
        const u32 drawn = count < layer->maxVisibleInstances ? count : layer->maxVisibleInstances;
        if (layer->kind == TerrainVegetationLayer::kKindModel)
            DrawVegetationModels(*this, camera, *layer, drawn);
        else if (layer->kind == TerrainVegetationLayer::kKindBillboard)
            DrawVegetationBillboards(device, *layer, drawn);
    }
    return true;
}

} // namespace Corvane::EngineCore
