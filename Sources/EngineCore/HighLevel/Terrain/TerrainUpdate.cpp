/*
 * Answers height and normal queries, gathers the resources the terrain refers to and rebuilds the
 * vegetation instances on each update that has a camera. Update hands all cameras to the chunk
 * tree, then UpdateVegetation uses the first one alone. It drops chunks by sector and frustum,
 * orders the rest from far to near and turns their anchors into one instance list per layer. Those
 * lists are emptied at the start of the pass, so an instance lasts until the next one;
 * sortedChunks is scratch space refilled in the same way.
 */
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceRefAdder.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

// Queries and settings ---------------------------------------------------------------------

bool Terrain::GetHeight(f32 x, f32 z, f32& height) const
{
    // Points exactly on the edge of the bounds count as inside. On false the output is left as it
    // was, so callers must look at the answer first.
    if (x < bounds.min.x || x > bounds.max.x || z < bounds.min.z || z > bounds.max.z || chunks.IsEmpty())
        return false;
    height = chunkTree.GetHeightAt(true, x, z);
    return true;
}

bool Terrain::GetNormal(f32 x, f32 z, Vector3& normal) const
{
    if (x < bounds.min.x || x > bounds.max.x || z < bounds.min.z || z > bounds.max.z || chunks.IsEmpty())
        return false;
    normal = chunkTree.GetNormalAt(true, x, z);
    return true;
}

bool Terrain::GetHeightAndNormal(f32 x, f32 z, f32& height, Vector3& normal) const
{
    if (!GetHeight(x, z, height))
        return false;
    // GetHeight has already checked the bounds and the chunks, so the tree can be asked directly.
    normal = chunkTree.GetNormalAt(true, x, z);
    return true;
}

void Terrain::SetLODSwitchThreshold(f32 value)
{
    lodSwitchThreshold = value;
    chunkTree.SetLODSwitchThreshold(value);
}

void Terrain::SetVegetationLayerTextureFilteringMode(u32 layer, u8 mode)
{
    if (layer < vegetationLayers.GetCount())
        vegetationLayers[layer]->textureFilteringMode = mode;
}

void Terrain::SetStreamingURL(const String& url)
{
    streamingURL = url;
    // Ends a URL with exactly one added slash where it has none: "tiles" becomes "tiles/", while
    // "tiles/" and an empty URL stay as they are.
    if (!streamingURL.IsEmpty() && !streamingURL.EndsWith("/"))
        streamingURL.Append("/");
}

namespace {

bool Wants(u32 asked, u32 type)
{
    return asked == type || asked == ResourceType::kAny;
}

bool AddTexture(const Resource* texture, ResourceRefAdder& adder, bool filter)
{
    // With the filter on, only textures flagged as modified are added.
    if (texture == nullptr || (filter && (texture->GetFlags() & Resource::kFlagModified) == 0))
        return false;
    return adder.Add(ResourceRef(ResourceType::Texture, texture->GetName()));
}

} // namespace

bool Terrain::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool /*skipEditorData*/)
{
    bool added = false;
    // A node's names come from the file: as many as its chunk tree holds.
    ResourceRefAdder adder(resources);
    const bool textures = Wants(type, ResourceType::Texture);
    for (u32 r = 0; r < chunkTree.GetRootCount() && textures; ++r) {
        const TerrainChunkTree::Node& root = chunkTree.GetNodeAt(chunkTree.GetRootAt(r));
        // The call stands before the "or", since the other way round the first texture added would
        // keep the rest from being looked at.
        for (const GFXTexture* texture : root.textures)
            added = AddTexture(texture, adder, filter) || added;
    }
    // Only names are at hand for these nodes, with no resource whose modified flag could be
    // tested, so a filtered search leaves them out.
    if (textures && (flags & kFlagSkipInnerNodeTextures) == 0 && !filter)
        for (u32 i = 0; i < chunkTree.GetNodeCount(); ++i) {
            const TerrainChunkTree::Node& node = chunkTree.GetNodeAt(i);
            if (node.parent == TerrainChunkTree::kNone)
                continue;
            for (const String& name : node.names)
                if (!name.IsEmpty())
                    added = adder.Add(ResourceRef(ResourceType::Texture, name)) || added;
        }
    // Geometry modifiers and material layers come only from editing tools: none are held here.
    for (TerrainVegetationLayer* layer : vegetationLayers) {
        // The model gets the asked type unchanged and decides for itself what matches, whereas a
        // billboard has just its texture to offer.
        if (layer->kind == TerrainVegetationLayer::kKindModel && layer->GetModel() != nullptr)
            added = layer->GetModel()->SearchReferencedResources(type, resources, filter) || added;
        else if (layer->kind == TerrainVegetationLayer::kKindBillboard && textures)
            added = AddTexture(layer->GetTexture(), adder, filter) || added;
    }
    return added;
}

// Per-frame update -------------------------------------------------------------------------

void Terrain::Update(const Array<Object*>& cameras)
{
    if (cameras.IsEmpty())
        return;
    chunkTree.Update(cameras);
    if (!vegetationLayers.IsEmpty())
        UpdateVegetation(cameras);
}

namespace {

// The radius an instance of the layer may reach from its anchor; false when the layer's model
// has nothing to draw.
bool CullingRadius(const TerrainVegetationLayer& layer, f32& radius)
{
    if (layer.kind == TerrainVegetationLayer::kKindBillboard) {
        // The billboard's whole diagonal, 5 for a size of 3 x 4, reaches every corner wherever on
        // the quad the anchor sits.
        radius = std::sqrt(layer.size.x * layer.size.x + layer.size.y * layer.size.y);
        return true;
    }
    const ObjectModel* model = layer.GetModel();
    const Object* object = model != nullptr ? model->GetTemplate() : nullptr;
    const auto* shape =
        object != nullptr ? static_cast<const ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape)) : nullptr;
    const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    if (mesh == nullptr)
        return false;
    radius = mesh->GetBoundingSphere().radius;
    return true;
}

// Full alpha up to half the squared reach, then a straight fall in squared distance to 0 at the
// reach itself. For a reach of 10, half is 50 and slope 0.02: a squared distance of 75 gives 1 -
// 0.02 x 25 = 0.5, so 127, and 100 gives 0. As the distances are squared, the fade starts at about
// 0.71 of the reach, not at its middle.
u8 FadeAlpha(f32 squaredDistance, f32 half, f32 slope)
{
    if (squaredDistance <= half)
        return 255;
    const f32 alpha = std::trunc((1.0f + slope * (half - squaredDistance)) * 255.0f);
    // Not a number (an anchor or a camera at no real place) fades out entirely.
    return static_cast<u8>(!(alpha > 0.0f) ? 0.0f : (alpha > 255.0f ? 255.0f : alpha));
}

} // namespace

void Terrain::UpdateVegetation(const Array<Object*>& cameras)
{
    // Done before any of the early returns, so that without a usable camera no layer keeps the
    // instances of an earlier frame.
    for (TerrainVegetationLayer* layer : vegetationLayers)
        layer->ClearInstances();
    const Object* camera = cameras[0];
    const auto* attributes =
        camera != nullptr ? static_cast<const ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera)) : nullptr;
    if (attributes == nullptr)
        return;
    const Vector3 eye = camera->GetTransform().GetGlobalTranslation();
    const Frustum& frustum = attributes->GetFrustum();
    // The frame runs this update before its view sets the camera up: on a camera's first frame
    // its projection, hence its frustum, is not built yet. Such a frustum would cull everything,
    // so the chunks then count as entirely inside and only distance and sectors choose.
    const bool framed = (attributes->GetFlags() & ObjectCameraAttributes::kFlagProjectionOutOfDate) == 0;
    const SceneSectorManager* sectors = scene != nullptr ? scene->GetSectorManager() : nullptr;
    const u32 eyeSector = sectors != nullptr ? sectors->FindSectorContainingPoint(eye) : kInvalidIndex;

    sortedChunks.RemoveAll(false, true);
    for (u32 i = 0; i < chunks.GetCount(); ++i) {
        const TerrainChunk& chunk = *chunks[i];
        const Object* object = chunk.GetObject();
        const i32 sector = object != nullptr ? object->GetSectorIndex() : -1;
        // A chunk is dropped here only when its object has a sector; a negative index, or a scene
        // without a sector manager, leaves the choice to the frustum and the distance.
        if (sectors != nullptr && sector >= 0 && !sectors->IsSectorVisibleFrom(eyeSector, u32(sector)))
            continue;
        // 0 means outside and 2 entirely inside. For any other value the box may cross the
        // frustum's edge, and its anchors are tested one by one further down.
        const u32 classification = framed ? frustum.ClassifyBox(chunk.GetBox()) : 2;
        if (classification == 0)
            continue;
        SortedChunk sorted;
        sorted.distance = (eye - chunk.GetPosition()).GetSquaredLength();
        sorted.flags = classification == 2 ? 2 : 0;
        sorted.chunk = i;
        sortedChunks.Add(sorted);
    }
    // Farthest first, so each layer's list receives its distant chunks before the near ones.
    // Squared distances give the same order as plain ones and save the roots.
    std::sort(sortedChunks.begin(), sortedChunks.end(),
              [](const SortedChunk& a, const SortedChunk& b) { return a.distance > b.distance; });

    for (const SortedChunk& sorted : sortedChunks) {
        TerrainChunk& chunk = *chunks[sorted.chunk];
        const Vector3 position = chunk.GetPosition();
        // The distance to the chunk's position less half the diagonal of its box, and at least 0.
        // At 100 away with a diagonal of 60 it is 70, so a layer with a view distance of 50 skips
        // the chunk without looking at its anchors.
        const f32 nearest =
            std::fmax(0.0f, (eye - position).GetLength() - 0.5f * (chunk.GetBox().max - chunk.GetBox().min).GetLength());
        auto& infos = chunk.GetVegetationInfos();
        for (u32 e = 0; e < infos.GetCount(); ++e) {
            // The key is an index into vegetationLayers; an entry for a layer that is not there is
            // passed over.
            const u32 layerIndex = infos.GetKeyAt(e);
            if (layerIndex >= vegetationLayers.GetCount())
                continue;
            TerrainVegetationLayer& layer = *vegetationLayers[layerIndex];
            const f32 reach = layer.viewDistance;
            const f32 reachSquared = reach * reach;
            const f32 half = reachSquared * 0.5f;
            // The guard avoids dividing by zero for a view distance at or near 0. With a slope of
            // 0 FadeAlpha gives 255 for whatever is still within reach.
            const f32 slope = std::fabs(half) < 1e-6f ? 0.0f : 2.0f / reachSquared;
            f32 radius = 0.0f;
            // Both tests come before the sort, so a layer that is out of reach or has no mesh
            // costs no sorting.
            if (!CullingRadius(layer, radius) || nearest > reach)
                continue;
            // Has to come before the loop, which appends instances in the order the anchors then
            // have.
            chunk.SortEntityAnchors(eye, layerIndex);
            const f32 width = layer.size.x;
            const f32 height = layer.size.y;
            Array<GFXEntityAnchor>& instances = layer.GetInstances();
            for (const TerrainChunk::EntityAnchor& anchor : infos.GetValueAt(e).anchors) {
                const Vector3 world = position + anchor.position;
                const f32 d2 = (eye - world).GetSquaredLength();
                if (d2 > reachSquared)
                    continue;
                if (sorted.flags != 2) {
                    bool outside = false;
                    // The planes face inwards, so a negative result lies outside. An anchor is
                    // dropped once it is more than twice the radius behind any one plane: with a
                    // radius of 1.5, anything below -3.
                    for (const Plane& plane : frustum.planes)
                        outside = outside || plane.a * world.x + plane.b * world.y + plane.c * world.z + plane.d < -2.0f * radius;
                    if (outside)
                        continue;
                }
                GFXEntityAnchor record;
                // The low byte of the anchor's color is a size factor, 255 being full size, and
                // 127 is the orientation entry that stands for 1. With a width of 2, an entry of
                // 127 gives 2 at a low byte of 255 and 0.4 at 51.
                const f32 s = static_cast<f32>(anchor.color & 0xFF) / (127.0f * 255.0f);
                const f32 scales[3] = {width * s, height * s, width * s};
                for (u32 r = 0; r < 3; ++r) {
                    for (u32 c = 0; c < 3; ++c)
                        record.rows[r][c] = scales[r] * static_cast<f32>(anchor.orientation[3 * r + c]);
                    record.rows[r][3] = 0.0f;
                }
                // The position fills the last row, so the three rows above are the scaled axes:
                // width for the first and third, height for the second.
                record.rows[3][0] = world.x;
                record.rows[3][1] = world.y;
                record.rows[3][2] = world.z;
                record.rows[3][3] = 1.0f;
                // The low byte has done its work as the size factor, so the fade alpha takes its
                // place; the upper three bytes pass through.
                record.color = (anchor.color & 0xFFFFFF00u) | FadeAlpha(d2, half, slope);
                // Past the game budget the layer draws the instances it has this frame.
                if (!layer.MakeRoomForInstance())
                    break;
                instances.Add(record);
            }
        }
    }
}

} // namespace Corvane::EngineCore
