/*
 * Picks the terrain nodes to draw for the current cameras and moves their texture streaming
 * forward a little at each update. Update gathers the cameras, SelectNodes descends from the roots
 * to fill activeNodes, and the sorted list is then walked to build meshes and to borrow or stream
 * textures. A node that misses textures borrows those of a complete ancestor, and incomplete
 * ancestors are streamed before the node itself. StreamNodeTextures passes the work to the root,
 * cache or file route. cacheDownloadName and inFlightName each remember one pending name between
 * updates, so a load may take several calls.
 */
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Corvane::EngineCore {

namespace {

const ObjectCameraAttributes* CameraOf(const Object* object)
{
    return object != nullptr ? static_cast<const ObjectCameraAttributes*>(object->GetAttributes(ObjectType::kCamera))
                             : nullptr;
}

// A name taken into a URL path: unreserved characters and "/" stay, the rest is escaped.
String EncodePathForURL(const String& name)
{
    String out;
    const char* text = name.GetBuffer();
    for (u32 i = 0; text[i] != '\0'; ++i) {
        // The unsigned cast matters for bytes from 0x80 up: 0xC3 must print as "%C3". As a
        // negative char it would widen to FFFFFFC3 and the buffer would keep just "%FF".
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out.Append(static_cast<char>(c));
        } else {
            // Room for "%", two hex digits and the terminator: a space becomes "%20".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%.2X", c);
            out.Append(escaped);
        }
    }
    return out;
}

ResourceFactory* Resources()
{
    return Kernel::GetInstance()->GetResourceFactory();
}

GFXTexture* GetTexture(const String& name, const String& profile)
{
    ResourceFactory* factory = Resources();
    return factory != nullptr ? static_cast<GFXTexture*>(factory->GetResource(ResourceType::Texture, name, profile, false))
                              : nullptr;
}

} // namespace

// Per-frame update ------------------------------------------------------------------------

void TerrainChunkTree::Update(const Array<Object*>& cameras)
{
    // Leaving here, or below when no object has camera attributes, keeps activeNodes and
    // streamingStatus as the last full update left them.
    if (terrain == nullptr || cameras.IsEmpty())
        return;
    cameraPositions.RemoveAll(false, true);
    cameraFrustums.RemoveAll(false, true);
    cameraObjects.RemoveAll(false, true);
    cameraAttributes.RemoveAll(false, true);
    for (Object* camera : cameras) {
        const ObjectCameraAttributes* attributes = CameraOf(camera);
        if (attributes == nullptr)
            continue;
        // The four camera arrays are filled together and stay parallel: one index means the same
        // camera in each.
        cameraObjects.Add(camera);
        cameraAttributes.Add(attributes);
        cameraPositions.Add(camera->GetTransform().GetGlobalTranslation());
        cameraFrustums.Add(attributes->GetFrustum());
    }
    if (cameraObjects.IsEmpty())
        return;

    bounds = terrain->GetBounds();
    if (const Scene* scene = terrain->GetScene()) {
        // The folder is taken once and then kept, while the data profile is read again at each
        // update.
        if (!sceneFolderSet) {
            sceneFolder = scene->GetName().GetPathDirectory(false, true);
            sceneFolderSet = true;
        }
        dataProfile = scene->GetDataProfileName();
    }
    if (GameFactory* games = Kernel::GetInstance()->GetGameFactory())
        if (const Game* game = games->GetGameAt(0)) {
            const u8 quality = static_cast<u8>(game->GetOption(Game::kOptionTerrainsQuality));
            if (quality != terrainQuality) {
                // Stored before the call, because ApplyTerrainQuality goes through IsEligible,
                // which reads terrainQuality.
                terrainQuality = quality;
                ApplyTerrainQuality();
            }
        }

    activeNodes.RemoveAll(false, true);
    // Grow takes the number of extra places, not the new total, hence the subtraction. Reserving
    // here spares reallocations while the selection adds nodes.
    if (activeNodes.GetCapacity() < terrain->GetChunkCount())
        activeNodes.Grow(terrain->GetChunkCount() - activeNodes.GetCapacity());
    // SelectNodes answers false for a root that is too small for all cameras and adds nothing for
    // it. The root is then added whole, so its ground is still drawn.
    for (u32 root : roots)
        if (!SelectNodes(root))
            AddCoarseActiveNode(root);
    if (activeNodes.GetCount() > 1)
        std::qsort(activeNodes.GetItems(), activeNodes.GetCount(), sizeof(ActiveNode), &CompareActiveNodes);

    // Frees the download slot once the file has arrived, even if the node that asked for it is no
    // longer active. A node that wants the file later finds it finished in the cache.
    if (!cacheDownloadName.IsEmpty() && Kernel::GetInstance()->CacheGetFileStatus(cacheDownloadName) >= 1.0f)
        cacheDownloadName.Empty();

    // Paces the streaming. With an interval of 3, two updates just count pending nodes and the
    // third tries them in sorted order. The first success resets the counter, so the nodes after
    // it wait; a failed try leaves the counter alone and the next update tries again at once.
    ++updatesSinceLastStream;
    u32 pending = 0;
    for (u32 i = 0; i < activeNodes.GetCount(); ++i) {
        const u32 node = activeNodes[i].node;
        if ((nodes[node]->flags & kNodeFlagMeshNeeded) != 0)
            BuildNodeMesh(node);
        if (IsComplete(node))
            continue;
        // Takes the position in activeNodes, not the node index, as the borrowed textures are
        // written into that entry. An ancestor it returns is streamed first, which gives coarse
        // textures to the ground below it early.
        u32 candidate = FindTextureSource(i);
        if (candidate == kNone) {
            // The quality setting or a failed slot keeps this node from loading its own textures.
            // It stays with what it borrowed and does not count as pending.
            if (!IsEligible(node))
                continue;
            candidate = node;
        }
        if (updatesSinceLastStream < streamingInterval) {
            ++pending;
        } else if (StreamNodeTextures(candidate)) {
            updatesSinceLastStream = 0;
        } else {
            ++pending;
        }
    }
    const u32 count = activeNodes.GetCount();
    // The share of active nodes not waiting: 2 pending out of 8 gives 0.75. With no active nodes
    // the status is 1.
    streamingStatus = count > 0 ? 1.0f - static_cast<f32>(pending) / static_cast<f32>(count) : 1.0f;
}

// Answers true when the node's area has been covered by entries in activeNodes, and false when the
// node is too small on screen for all cameras. On false nothing was added, so the caller has to
// cover the area itself. One camera that sees the node large enough is sufficient to go deeper.
bool TerrainChunkTree::SelectNodes(u32 index)
{
    const Node& node = *nodes[index];
    bool large = false;
    for (const ObjectCameraAttributes* camera : cameraAttributes)
        if (camera->ComputeScreenSize(node.box) >= lodSwitchThreshold) {
            large = true;
            break;
        }
    if (!large)
        return false;
    const u32 count = nodes.GetCount();
    bool refined[4] = {false, false, false, false};
    bool any = false;
    for (u32 k = 0; k < 4; ++k) {
        const u32 child = node.children[k];
        // The range test comes first, so an index outside the array counts as a missing child and
        // is not followed.
        refined[k] = child < count && SelectNodes(child);
        any = any || refined[k];
    }
    // Once one child has covered its own area the parent cannot be drawn too, or the two would
    // overlap. The remaining children are added whole to close the gaps: if children 0 and 2 were
    // refined, 1 and 3 are added here.
    if (any) {
        for (u32 k = 0; k < 4; ++k) {
            const u32 child = node.children[k];
            if (!refined[k] && child < count)
                AddCoarseActiveNode(child);
        }
        return true;
    }
    // No child was large enough, or there are none, so this node is drawn itself. The refused
    // children added nothing, and what the subtree still holds can be released.
    AddActiveNode(index);
    for (u32 child : node.children)
        if (child < count)
            ReleaseSubtree(child);
    return true;
}

void TerrainChunkTree::AddActiveNode(u32 index)
{
    // A drawn node and its ancestors may come to hold textures and meshes again.
    const u32 count = nodes.GetCount();
    // The climb may stop at the first node not marked released. ReleaseSubtree marks whole
    // subtrees, so a node without the mark has no marked ancestor. Without this reset a later
    // ReleaseSubtree would return early and leave new textures and meshes in place.
    for (u32 up = index; up < count && nodes[up]->released; up = nodes[up]->parent)
        nodes[up]->released = false;
    const Node& node = *nodes[index];
    // A node without an object is measured from the centre of its box at height 0.
    const Vector3 position =
        node.object != nullptr ? node.object->GetTransform().GetGlobalTranslation()
                               : Vector3((node.box.min.x + node.box.max.x) * 0.5f, 0.0f, (node.box.min.z + node.box.max.z) * 0.5f);
    f32 distance = 0.0f;
    bool first = true;
    for (const Vector3& camera : cameraPositions) {
        const f32 d = (camera - position).GetSquaredLength();
        // Keeps the squared distance to the nearest camera; the square is enough for sorting.
        distance = first || d < distance ? d : distance;
        first = false;
    }
    u8 visible = 0;
    for (const Frustum& frustum : cameraFrustums)
        if (frustum.IntersectsBox(node.box)) {
            visible = 1;
            break;
        }
    ActiveNode active;
    active.node = index;
    active.distance = distance;
    active.visible = visible;
    // Starts with the node's own textures, some of which may be null. FindTextureSource replaces
    // all three when an incomplete node can borrow.
    for (u32 slot = 0; slot < 3; ++slot)
        active.textures[slot] = node.textures[slot];
    activeNodes.Add(active);
}

// A node drawn because it is too small on screen to split: what its descendants hold is no
// longer drawn and goes back to the keep rings, as for a node none of whose children split.
void TerrainChunkTree::AddCoarseActiveNode(u32 index)
{
    AddActiveNode(index);
    for (u32 child : nodes[index]->children)
        if (child < nodes.GetCount())
            ReleaseSubtree(child);
}

// Orders visible nodes before hidden ones, then near before far, which is also the order in which
// streaming serves them. The distances are compared rather than subtracted, since a fraction cast
// to int would read as equal.
int TerrainChunkTree::CompareActiveNodes(const void* a, const void* b)
{
    const ActiveNode& x = *static_cast<const ActiveNode*>(a);
    const ActiveNode& y = *static_cast<const ActiveNode*>(b);
    if (x.visible != y.visible)
        return x.visible != 0 ? -1 : 1;
    if (x.distance < y.distance)
        return -1;
    return x.distance > y.distance ? 1 : 0;
}

// Tells whether a node may load and lend its own textures. Quality 4 admits all levels; below that
// a level must be a multiple of 5 - quality, so quality 3 admits levels 0, 2, 4 and quality 2
// admits 0, 3, 6. Roots and leaves pass at any quality, but one failed slot rules out any node.
bool TerrainChunkTree::IsEligible(u32 index) const
{
    const Node& node = *nodes[index];
    if ((node.flags & (kNodeFlagFailed[0] | kNodeFlagFailed[1] | kNodeFlagFailed[2])) != 0)
        return false;
    if (terrainQuality == 4 || node.parent == kNone || node.IsLeaf())
        return true;
    // Has to come before the modulo below, where quality 5 would divide by zero.
    if (terrainQuality >= 5)
        return node.level == 0;
    return node.level % (5 - terrainQuality) == 0;
}

// A slot without a name needs no texture, so a node that names none is complete. A failed slot
// still counts as missing.
bool TerrainChunkTree::IsComplete(u32 index) const
{
    const Node& node = *nodes[index];
    for (u32 slot = 0; slot < 3; ++slot)
        if (!node.names[slot].IsEmpty() && node.textures[slot] == nullptr)
            return false;
    return true;
}

// Walks up to the nearest complete eligible ancestor, whose textures the drawn node borrows;
// answers the highest eligible ancestor below it that still misses textures.
u32 TerrainChunkTree::FindTextureSource(u32 activeIndex)
{
    ActiveNode& active = activeNodes[activeIndex];
    const Node& node = *nodes[active.node];
    u32 result = kNone;
    for (u32 p = node.parent; p != kNone && p < nodes.GetCount(); p = nodes[p]->parent) {
        if (!IsEligible(p))
            continue;
        if (!IsComplete(p)) {
            // Overwritten on the way up, so the highest one wins. With parent A and grandparent B
            // incomplete under a complete root, the root's textures are borrowed and B is
            // returned.
            result = p;
            continue;
        }
        const Node& source = *nodes[p];
        for (u32 slot = 0; slot < 3; ++slot)
            active.textures[slot] = source.textures[slot];
        const f32 depth = std::fabs(source.box.max.z - source.box.min.z);
        const f32 width = std::fabs(source.box.max.x - source.box.min.x);
        // Places the node inside the source box as z offset, x offset, z size and x size, in
        // fractions. A node at z 50 to 75 and x 25 to 50 in a source spanning 0 to 100 both ways
        // gives 0.5, 0.25, 0.25, 0.25. A flat source falls back to offset 0 and size 1.
        active.rectangle[0] = depth > 0.0f ? (node.box.min.z - source.box.min.z) / depth : 0.0f;
        active.rectangle[1] = width > 0.0f ? (node.box.min.x - source.box.min.x) / width : 0.0f;
        active.rectangle[2] = depth > 0.0f ? std::fabs(node.box.max.z - node.box.min.z) / depth : 1.0f;
        active.rectangle[3] = width > 0.0f ? std::fabs(node.box.max.x - node.box.min.x) / width : 1.0f;
        return result;
    }
    return result;
}

// A subtree released and not drawn since holds nothing: it is not walked again.
void TerrainChunkTree::ReleaseSubtree(u32 index)
{
    if (nodes[index]->released)
        return;
    nodes[index]->released = true;
    ReleaseNodeMesh(index);
    for (u32 slot = 0; slot < 3; ++slot)
        ReleaseNodeTexture(index, slot);
    for (u32 child : nodes[index]->children)
        if (child < nodes.GetCount())
            ReleaseSubtree(child);
}

// Drops the textures of nodes the new quality no longer admits. Going from 4 to 3, inner nodes on
// odd levels lose theirs and borrow from an ancestor at the next walk.
void TerrainChunkTree::ApplyTerrainQuality()
{
    for (u32 i = 0; i < nodes.GetCount(); ++i)
        if (!IsEligible(i))
            for (u32 slot = 0; slot < 3; ++slot)
                ReleaseNodeTexture(i, slot);
}

// Texture streaming -----------------------------------------------------------------------

namespace {

// A slot still to be loaded: named, empty and not failed. The failed flag keeps a bad name from
// being tried at each step.
bool TakesPart(const TerrainChunkTree::Node& node, u32 slot)
{
    return node.textures[slot] == nullptr && !node.names[slot].IsEmpty() &&
           (node.flags & TerrainChunkTree::kNodeFlagFailed[slot]) == 0;
}

// Names come from the scene file: one that would leave the data folder is refused.
bool IsSafeName(const String& name)
{
    if (Resource::IsNameInsideDataFolder(name))
        return true;
    Log::WarningF(LogCategory::LoadSave, "Terrain texture name '%s' leaves the data folder", name.GetBuffer());
    return false;
}

} // namespace

// Recording the key lets FindSharedTexture hand this texture to another node that uses the same
// file. The root and cache routes do not go through here and set no key.
void TerrainChunkTree::TakeTexture(Node& node, u32 slot, GFXTexture* texture, u32 key)
{
    node.textures[slot] = texture;
    node.keys[slot] = key;
    AddSharedTextureRef(key, texture);
}

// A true result makes Update start a new streaming interval. Roots take the direct route even when
// a streaming URL is set.
bool TerrainChunkTree::StreamNodeTextures(u32 index)
{
    if (index >= nodes.GetCount() || terrain == nullptr)
        return false;
    Node& node = *nodes[index];
    if (node.parent == kNone)
        return StreamRootTextures(node);
    if (!terrain->GetStreamingURL().IsEmpty())
        return StreamFromCache(node);
    return StreamFromFiles(node);
}

// Handles all three slots in one call, while the other two routes return after the first texture.
// Nothing is left pending: a slot is filled or marked failed at once.
bool TerrainChunkTree::StreamRootTextures(Node& node)
{
    bool any = false;
    for (u32 slot = 0; slot < 3; ++slot) {
        if (!TakesPart(node, slot))
            continue;
        String path(Kernel::GetInstance()->GetResourceFolder());
        path.Append(node.names[slot]);
        GFXTexture* texture = IsSafeName(path) ? GetTexture(path, String()) : nullptr;
        if (texture == nullptr) {
            node.flags |= kNodeFlagFailed[slot];
            continue;
        }
        node.textures[slot] = texture;
        KeepTexture(texture);
        any = true;
    }
    return any;
}

// Runs one download at a time. The first call claims cacheDownloadName and asks for the file;
// later calls poll it through the second branch. A status from 0 up to 1 means wait, and from 1
// the texture is fetched and the name is freed for the next download.
bool TerrainChunkTree::StreamFromCache(Node& node)
{
    Kernel* kernel = Kernel::GetInstance();
    for (u32 slot = 0; slot < 3; ++slot) {
        if (!TakesPart(node, slot))
            continue;
        const String& name = node.names[slot];
        if (!IsSafeName(name)) {
            node.flags |= kNodeFlagFailed[slot];
            continue;
        }
        if (cacheDownloadName.IsEmpty()) {
            cacheDownloadName = name;
            cacheDownloadName.Append(".dds");
            const f32 status = kernel->CacheGetFileStatus(cacheDownloadName);
            if (status < 0.0f) {
                // The parts are joined without a separator, so the streaming URL has to end in
                // "/". Only the file name is escaped: "Ground/my c0.dds" is requested as
                // "Ground/my%20c0.dds".
                String uri(terrain->GetStreamingURL());
                uri.Append("Resources/Textures/");
                uri.Append(EncodePathForURL(cacheDownloadName));
                kernel->CacheAddFile(cacheDownloadName, uri, String(), false);
            } else if (status >= 1.0f) {
                node.textures[slot] = GetTexture(name, String());
                KeepTexture(node.textures[slot]);
                cacheDownloadName.Empty();
                return true;
            }
        } else if (cacheDownloadName.StartsWith(name)) {
            const f32 status = kernel->CacheGetFileStatus(cacheDownloadName);
            // The file was already asked for, so a negative status here means failure, not an
            // unknown file as in the first branch.
            if (status < 0.0f) {
                cacheDownloadName.Empty();
                node.flags |= kNodeFlagFailed[slot];
            } else if (status >= 1.0f) {
                node.textures[slot] = GetTexture(name, String());
                KeepTexture(node.textures[slot]);
                cacheDownloadName.Empty();
                return true;
            }
        }
    }
    return false;
}

// Moves a single file open forward by one stage per call: missing, still opening, ready, or not
// yet asked for. False also covers an open in progress; Update then leaves its counter alone and
// polls again at the next update.
bool TerrainChunkTree::StreamFromFiles(Node& node)
{
    Kernel* kernel = Kernel::GetInstance();
    FileManager* files = kernel->GetFileManager();
    ResourceFactory* factory = Resources();
    if (files == nullptr || factory == nullptr)
        return false;
    for (u32 slot = 0; slot < 3; ++slot) {
        if (!TakesPart(node, slot))
            continue;
        const String& name = node.names[slot];
        // While one file is in flight, slots with another name wait. Past this test inFlightName
        // is empty or equal to this name, so the branches below cannot clear another file's open.
        if (!inFlightName.IsEmpty() && !(inFlightName == name))
            continue;
        // Makes GetResourceFolder answer with the scene's folder. Each way out of the loop body
        // below this line must pop it again, including the early continue.
        kernel->PushResourceFolder(sceneFolder);
        const String folder = kernel->GetResourceFolder();
        String resourceName(folder);
        resourceName.Append(name);
        // The file the texture loader reads for this resource name: the name's own folder comes
        // before the texture folder ("Ground/c0" is "Ground/Resources/Textures/c0"), then the
        // base name with "@profile" after it, or before it for normal maps.
        String nameFolder;
        String baseName;
        const bool hasFolder = name.SplitPath(nameFolder, baseName, false);
        String relative(folder);
        relative.Append(nameFolder);
        relative.Append("Resources/Textures/");
        const bool profiled = !dataProfile.IsEmpty();
        // With profile "p", "Ground/c0" ends in "Ground/Resources/Textures/@pc0" for the normal
        // map and ".../c0@p" for the other slots, before the extension.
        if (profiled && slot == kSlotNormal) {
            relative.Append("@");
            relative.Append(dataProfile);
        }
        relative.Append(hasFolder ? baseName : name);
        if (profiled && slot != kSlotNormal) {
            relative.Append("@");
            relative.Append(dataProfile);
        }
        relative.Append(textureExtension);
        // Both names are tested because both are used: one to open the file, the other to ask the
        // factory. The data folder is put in front after the test.
        if (!IsSafeName(relative) || !IsSafeName(resourceName)) {
            node.flags |= kNodeFlagFailed[slot];
            kernel->PopResourceFolder();
            continue;
        }
        String path(kernel->GetDataFolder());
        path.Append(relative);

        bool success = false;
        // Looked up before any file is opened, so a texture another node already holds is shared
        // instead of read again. The extra reference is for this node.
        const u32 key = files->FileExistsInPacks(path);
        GFXTexture* shared = FindSharedTexture(key);
        if (shared != nullptr) {
            shared->AddRef();
            TakeTexture(node, slot, shared, key);
            inFlightName.Empty();
            inFlightPath.Empty();
            success = true;
        } else if (factory->IsResourceLoaded(ResourceType::Texture, resourceName, dataProfile)) {
            GFXTexture* texture = GetTexture(resourceName, dataProfile);
            if (texture != nullptr) {
                TakeTexture(node, slot, texture, key);
                KeepTexture(texture);
                success = true;
            }
            inFlightName.Empty();
            inFlightPath.Empty();
        } else if (files->IsFileNotFound(path)) {
            node.flags = (node.flags & ~kNodeFlagOpening[slot]) | kNodeFlagFailed[slot];
            inFlightName.Empty();
            inFlightPath.Empty();
        } else if (files->IsFileOpening(path)) {
            // The open goes on; the next step looks again.
        } else if (files->IsFileReady(path)) {
            node.flags &= ~kNodeFlagOpening[slot];
            inFlightName.Empty();
            inFlightPath.Empty();
            GFXTexture* texture = GetTexture(resourceName, String());
            if (texture != nullptr) {
                TakeTexture(node, slot, texture, key);
                KeepTexture(texture);
                success = true;
            } else {
                node.flags |= kNodeFlagFailed[slot];
            }
        } else if (files->OpenFile(path)) {
            // Nothing is loaded yet, so success stays false. Later calls come back to this name
            // until the file is ready or has failed.
            inFlightName = name;
            inFlightPath = path;
            node.flags |= kNodeFlagOpening[slot];
        } else {
            node.flags |= kNodeFlagFailed[slot];
            inFlightName.Empty();
            inFlightPath.Empty();
        }
        kernel->PopResourceFolder();
        if (success)
            return true;
    }
    return false;
}

} // namespace Corvane::EngineCore
