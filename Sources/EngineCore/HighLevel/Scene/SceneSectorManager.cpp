/*
 * Keeps a binary tree of axis-aligned boxes over a scene and finds the box that holds an object or
 * a point, the boxes a frustum meets and those visible from another. Load reads the tree from the
 * scene file's section, or Sectorize builds it from the boxes of shapes and terrain chunks. Either
 * way it lies in one array, linked by indices, with children after their parent. The walks follow
 * those links as they are, so a loaded tree is verified first. Sector indices held by objects
 * belong to one tree, hence Sectorize assigns them anew.
 */
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace Corvane::EngineCore {

namespace {

constexpr f32 kTolerance = 1e-6f;
// Deeper trees are not built, whatever depth a scene file asks for: each level doubles the
// sectors a split may make.
constexpr u32 kDeepestBuiltLevel = 16;
// Every walk from the root (placing an object, drawing, sensing) goes as deep as the tree: a
// stored tree far deeper than the engine builds, such as a chain of sectors, is refused.
constexpr u32 kDeepestLoadedLevel = 4 * kDeepestBuiltLevel;
// Parent, two children, axis, split, visibility size, box.
constexpr u32 kSmallestSectorRecord = 4 + 4 + 4 + 1 + 4 + 4 + 24;

// Whatever is neither X nor Y gives z, kAxisNone included, so callers make sure that an axis was
// chosen first.
f32 Coordinate(const Vector3& v, u8 axis)
{
    return axis == SceneSectorManager::kAxisX ? v.x : axis == SceneSectorManager::kAxisY ? v.y : v.z;
}

f32& Coordinate(Vector3& v, u8 axis)
{
    return axis == SceneSectorManager::kAxisX ? v.x : axis == SceneSectorManager::kAxisY ? v.y : v.z;
}

bool IsZeroBox(const Box& box)
{
    return box.min.x == 0.0f && box.min.y == 0.0f && box.min.z == 0.0f && box.max.x == 0.0f && box.max.y == 0.0f &&
           box.max.z == 0.0f;
}

// The tolerance lets a box that touches a face, or passes it by a rounding error, count as inside.
bool IsWhollyInside(const Box& item, const Box& box)
{
    return item.min.x + kTolerance >= box.min.x && item.min.y + kTolerance >= box.min.y &&
           item.min.z + kTolerance >= box.min.z && item.max.x - kTolerance <= box.max.x &&
           item.max.y - kTolerance <= box.max.y && item.max.z - kTolerance <= box.max.z;
}

bool ContainsPoint(const Box& box, const Vector3& p)
{
    return p.x >= box.min.x && p.y >= box.min.y && p.z >= box.min.z && p.x <= box.max.x && p.y <= box.max.y &&
           p.z <= box.max.z;
}

void Unite(Box& box, const Box& other)
{
    box.min = Vector3(std::fmin(box.min.x, other.min.x), std::fmin(box.min.y, other.min.y),
                      std::fmin(box.min.z, other.min.z));
    box.max = Vector3(std::fmax(box.max.x, other.max.x), std::fmax(box.max.y, other.max.y),
                      std::fmax(box.max.z, other.max.z));
}

bool ReadBox(File& file, Box& box)
{
    const bool min = file.ReadVector3(box.min);
    return file.ReadVector3(box.max) && min;
}

bool WriteBox(File& file, const Box& box)
{
    const bool min = file.WriteVector3(box.min);
    return file.WriteVector3(box.max) && min;
}

bool FailLoad(const char* what)
{
    Log::WarningF(LogCategory::LoadSave, "Sector section rejected : %s", what);
    return false;
}

// The box of an object as it stands, brought up to date first when marked out of date.
const Box& CurrentBoundingBox(Object& object)
{
    if ((object.GetState() & Object::kStateBoundsOutOfDate) != 0)
        object.UpdateBoundingVolumes();
    return object.GetBoundingBox();
}

bool IsDynamicPointLight(const Object& object)
{
    const auto* light = static_cast<const ObjectLightAttributes*>(object.GetAttributes(ObjectType::kLight));
    return light != nullptr && light->type == ObjectLightAttributes::kTypePoint &&
           (light->flags & ObjectLightAttributes::kFlagDynamic) != 0;
}

// Calls visit on each object of the scene's list of one attribute kind.
template <typename Visit>
void ForEachObjectWith(const Scene& scene, u32 kind, Visit visit)
{
    const u32 list = Scene::GetAttributeListIndex(kind);
    if (list == kInvalidIndex)
        return;
    for (u32 i = 0; i < scene.GetFastAccessCount(list); ++i)
        visit(*scene.GetFastAccessObjectAt(list, i));
}

// The terrain, when it has chunks to sectorize.
const Terrain* ChunkedTerrain(const Scene& scene)
{
    const Terrain* terrain = scene.GetTerrain();
    return terrain != nullptr && terrain->GetChunkCount() > 0 ? terrain : nullptr;
}

} // namespace

SceneSectorManager::SceneSectorManager() = default;

SceneSectorManager::~SceneSectorManager()
{
    Clear();
}

// Memory is freed before its share of the budget is given back, so the budget does not count room
// as free while it is still in use.
void SceneSectorManager::RemoveSectors()
{
    for (Sector& sector : sectors)
        sector.visibility.Destroy();
    visibilityShare.Give();
    sectors.RemoveAll(true, true);
    recordShare.Give();
}

// LoadSectors calls RemoveSectors instead, since this function would also clear a bit of the flags
// just read from the file.
void SceneSectorManager::Clear()
{
    RemoveSectors();
    flags &= ~kFlagClearedWithTree;
}

// ---------------------------------------------------------------------------------------------
// File section

bool SceneSectorManager::Load(File& file, u8 sceneVersion)
{
    // The reads go on after a failure and the result is tested once, before the sector count is
    // used.
    bool read = true;
    if (sceneVersion >= 30)
        read = file.ReadUInt32(flags);
    read = file.ReadUInt16(maxDepth) && read;
    read = file.ReadUInt16(itemThreshold) && read;
    read = file.ReadVector3(minimumSectorSize) && read;
    if (sceneVersion >= 35) {
        u16 ignored = 0;
        read = file.ReadUInt16(visibilitySetting) && read;
        read = file.ReadUInt16(ignored) && read;
        read = ReadBox(file, visibilityBounds) && read;
    }
    u32 count = 0;
    if (!file.ReadUInt32(count) || !read)
        return FailLoad("settings cut short");
    if (count == 0)
        return true;
    bool tooDeep = false;
    if (!LoadSectors(file, count, tooDeep)) {
        // A refused tree may be half read, so it is removed, which also gives back the budget
        // taken for it.
        RemoveSectors();
        return FailLoad(tooDeep ? "sectors nest too deeply" : "malformed sectors");
    }
    if (sceneVersion >= 39 && !ReadBox(file, sectorizationBounds))
        return FailLoad("bounds cut short");
    return true;
}

bool SceneSectorManager::LoadSectors(File& file, u32 count, bool& tooDeep)
{
    // With 45 bytes as the smallest record, 1,000 sectors need at least 45,000 bytes left in the
    // section. The test comes before any memory is sized by count, and it keeps the subtraction
    // for storedSetBytes below from wrapping.
    if (u64(count) * kSmallestSectorRecord > file.GetBytesLeftInSection())
        return false;
    RemoveSectors();
    // The records come first: refused, the scene loads without sectors (as without sets below),
    // the section read past, with the budget's line alone. 1.4 million records of a 4.6 MB pack
    // held 188 MB uncharged.
    if (!recordShare.Take(u64(count) * sizeof(Sector), "Scene sectors"))
        return SkipSectors(file, count);
    // The sets can hold at most the section's bytes past the records' own, and a whole set for
    // each sector: that is taken from the budget before any set is made, and what the sets did
    // not keep is given back once they are read. Refused, the sets are skipped.
    const u64 storedSetBytes = file.GetBytesLeftInSection() - u64(count) * kSmallestSectorRecord;
    const u64 wholeSetBytes = u64(count) * SceneSectorPVS::ComputeKeptSize(count, kInvalidIndex);
    // With 1,000 sectors and 50,000 bytes left in the section, at most 5,000 bytes can belong to
    // sets. The smaller of that and the size of all whole sets is taken.
    u64 setBytesLeft = storedSetBytes < wholeSetBytes ? storedSetBytes : wholeSetBytes;
    if (setBytesLeft > 0 && !visibilityShare.Take(setBytesLeft, "Scene sector visibility sets"))
        setBytesLeft = 0;
    sectors.Grow(count);
    if (sectors.AddEmpty(count, true) == kInvalidIndex)
        return false;
    for (u32 i = 0; i < count; ++i)
        if (!LoadSector(file, i, count, setBytesLeft))
            return false;
    // setBytesLeft is what the sets did not use: 5,000 taken with 1,800 left shrinks the share to
    // 3,200.
    visibilityShare.ShrinkTo(visibilityShare.GetBytes() - setBytesLeft);
    // This has to pass before the loop below, which uses each parent as an index and counts on the
    // parent's depth being set already.
    if (!CheckLinks())
        return false;
    // Depth follows the parents, which come first.
    for (u32 i = 1; i < count; ++i) {
        const u32 depth = u32(sectors[sectors[i].parent].depth) + 1;
        if (depth > kDeepestLoadedLevel) {
            tooDeep = true;
            return false;
        }
        sectors[i].depth = static_cast<u16>(depth);
    }
    return true;
}

// Walks the same fields in the same order as LoadSector, so the cursor ends where a full read
// would leave it and Load can still read the bounds that follow. A field added to one has to be
// added to the other.
bool SceneSectorManager::SkipSectors(File& file, u32 count)
{
    for (u32 i = 0; i < count; ++i) {
        u32 skipped[3] = {};
        u8 axis = 0;
        f32 position = 0.0f;
        u32 visibilitySize = 0;
        Box box;
        if (!file.ReadUInt32(skipped[0]) || !file.ReadUInt32(skipped[1]) || !file.ReadUInt32(skipped[2]) ||
            !file.ReadUInt8(axis) || !file.ReadFloat(position) || !file.ReadUInt32(visibilitySize) ||
            visibilitySize > file.GetBytesLeftInSection())
            return false;
        file.SetPosition(file.GetCursor() + visibilitySize);
        if (!ReadBox(file, box))
            return false;
    }
    return true;
}

// setBytesLeft is what the sets may still keep of what was taken for them (none when the budget
// refused them): a record whose set passes it lies about the section's bytes.
bool SceneSectorManager::LoadSector(File& file, u32 index, u32 count, u64& setBytesLeft)
{
    Sector& sector = sectors[index];
    u32 visibilitySize = 0;
    bool read = file.ReadUInt32(sector.parent) && file.ReadUInt32(sector.upperChild) &&
                file.ReadUInt32(sector.lowerChild) && file.ReadUInt8(sector.splitAxis) &&
                file.ReadFloat(sector.splitPosition) && file.ReadUInt32(visibilitySize);
    if (!read || visibilitySize > file.GetBytesLeftInSection())
        return false;
    // A shorter stored set leaves its last sectors not visible, and bytes beyond a whole set are
    // skipped.
    const u32 kept = SceneSectorPVS::ComputeKeptSize(count, visibilitySize);
    // A share above zero means that the budget granted the sets, so a set larger than what is left
    // is malformed data. Without a share the set is skipped instead.
    if (kept > setBytesLeft && visibilityShare.GetBytes() > 0)
        return false;
    if (kept > 0 && kept <= setBytesLeft && sector.visibility.Create(count, visibilitySize)) {
        setBytesLeft -= kept;
        file.ReadData(sector.visibility.GetBytes(), 1, kept);
        // Moves past the stored bytes that were not kept: with 200 stored and 125 kept, 75 more
        // are skipped.
        file.SetPosition(file.GetCursor() + visibilitySize - kept);
    } else {
        file.SetPosition(file.GetCursor() + visibilitySize);
    }
    if (!ReadBox(file, sector.box))
        return false;
    // A leaf may carry any axis byte in the file. Setting none here makes FindSectorContainingBox
    // stop at it, and lets it pass the axis test in CheckLinks.
    if (sector.upperChild == kInvalidIndex && sector.lowerChild == kInvalidIndex)
        sector.splitAxis = kAxisNone;
    return true;
}

// The walks rely on a tree: the root first, every parent before its children, each child
// naming its parent, and split axes that name an axis.
bool SceneSectorManager::CheckLinks() const
{
    const u32 count = sectors.GetCount();
    if (sectors[0].parent != kInvalidIndex)
        return false;
    for (u32 i = 0; i < count; ++i) {
        const Sector& sector = sectors[i];
        // A parent with a lower index rules out cycles, so climbing from parent to parent ends at
        // the root.
        if (i > 0 && sector.parent >= i)
            return false;
        if (sector.splitAxis > kAxisZ)
            return false;
        // With one index as both children, MarkSectorsInVolume would cross from the upper child to
        // the same sector again and never end.
        if (sector.upperChild != kInvalidIndex && sector.upperChild == sector.lowerChild)
            return false;
        // The child's index is held against count before it is used to look up the child's parent.
        for (u32 child : {sector.upperChild, sector.lowerChild})
            if (child != kInvalidIndex && (child <= i || child >= count || sectors[child].parent != i))
                return false;
    }
    return true;
}

// Writes the layout that Load expects from version 39 on, with flags, visibility settings and
// bounds, so a file marked with an older version would be misread.
bool SceneSectorManager::Save(File& file)
{
    bool written = file.WriteUInt32(flags) && file.WriteUInt16(maxDepth) && file.WriteUInt16(itemThreshold) &&
                   file.WriteVector3(minimumSectorSize) && file.WriteUInt16(visibilitySetting) &&
                   file.WriteUInt16(1) && WriteBox(file, visibilityBounds) && file.WriteUInt32(sectors.GetCount());
    // A set is written whole: the sectors past its kept bytes as zeros.
    const u32 wholeSize = SceneSectorPVS::ComputeSize(sectors.GetCount());
    const u8 zeros[64] = {};
    for (const Sector& sector : sectors) {
        const u32 visibilitySize = sector.visibility.IsValid() ? wholeSize : 0;
        written = file.WriteUInt32(sector.parent) && file.WriteUInt32(sector.upperChild) &&
                  file.WriteUInt32(sector.lowerChild) && file.WriteUInt8(sector.splitAxis) &&
                  file.WriteFloat(sector.splitPosition) && file.WriteUInt32(visibilitySize) && written;
        if (visibilitySize > 0)
            written = file.WriteData(sector.visibility.GetBytes(), 1, sector.visibility.GetSize()) && written;
        // The padding goes out in pieces of at most 64 bytes: 150 missing bytes are written as 64,
        // 64 and 22.
        for (u32 left = visibilitySize > 0 ? visibilitySize - sector.visibility.GetSize() : 0; left > 0;) {
            const u32 piece = left < sizeof zeros ? left : u32(sizeof zeros);
            written = file.WriteData(zeros, 1, piece) && written;
            left -= piece;
        }
        written = WriteBox(file, sector.box) && written;
    }
    if (!sectors.IsEmpty())
        written = WriteBox(file, sectorizationBounds) && written;
    return written;
}

// ---------------------------------------------------------------------------------------------
// Building the tree

bool SceneSectorManager::Sectorize()
{
    if (scene == nullptr)
        return false;
    Clear();
    const u32 depth = maxDepth < kDeepestBuiltLevel ? maxDepth : kDeepestBuiltLevel;
    // A full tree of depth d has 2^(d + 1) - 1 sectors: 131,071 at the limit of 16, one less than
    // the room asked for.
    sectors.Grow(1u << (depth + 1));
    Sector root;
    // Comes before CollectItemBoxes: in a scene without terrain chunks this call brings
    // out-of-date shape boxes up to date, while CollectItemBoxes takes the boxes as they stand.
    root.box = ComputeRootBox();
    sectors.Add(root);
    CollectItemBoxes();
    ItemList all;
    all.Grow(itemBoxes.GetCount());
    for (u32 i = 0; i < itemBoxes.GetCount(); ++i)
        all.Add(i);
    itemTests = 0;
    splitStopped = false;
    SplitSector(0, depth, all);
    itemBoxes.RemoveAll(true, true);
    // Objects and chunks may still hold indices into the former tree, so they are placed again
    // after a build, a stopped one included.
    scene->UpdateAllObjectSectors();
    if (Terrain* terrain = scene->GetTerrain())
        terrain->UpdateChunkSectors();
    if (splitStopped) {
        Log::WarningF(LogCategory::None, "Scene '%s' sectorization stopped: the player is quitting (%d sectors)",
                      scene->GetName().GetBuffer(), int(sectors.GetCount()));
        return false;
    }
    Log::MessageF(LogCategory::None, "Scene '%s' successfully sectorized (%d sectors)", scene->GetName().GetBuffer(),
                  int(sectors.GetCount()));
    return true;
}

void SceneSectorManager::CollectItemBoxes()
{
    itemBoxes.RemoveAll(false, true);
    ForEachObjectWith(*scene, ObjectType::kShape, [&](const Object& object) { itemBoxes.Add(object.GetBoundingBox()); });
    if (const Terrain* terrain = ChunkedTerrain(*scene))
        for (u32 i = 0; i < terrain->GetChunkCount(); ++i)
            itemBoxes.Add(terrain->GetChunkAt(i)->GetBox());
}

// With terrain chunks, the terrain's bounds and the shapes set the box; without them, the shapes
// and the dynamic point lights do. The minimum size is applied before the clip to
// sectorizationBounds, so the clip has the last word and may leave the box smaller than that
// minimum.
Box SceneSectorManager::ComputeRootBox() const
{
    Box box;
    if (scene == nullptr)
        return box;
    if (const Terrain* terrain = ChunkedTerrain(*scene)) {
        box = terrain->GetBounds();
        const f32 height = std::fabs(box.max.y - box.min.y);
        box.min.y -= 0.1f * height;
        box.max.y += 0.1f * height;
        ForEachObjectWith(*scene, ObjectType::kShape, [&](const Object& object) {
            const Box& item = object.GetBoundingBox();
            if ((flags & kFlagTerrainWidensVertically) == 0) {
                Unite(box, item);
                return;
            }
            box.min.y = std::fmin(box.min.y, item.min.y);
            box.max.y = std::fmax(box.max.y, item.max.y);
        });
    } else {
        // The box starts inside out, so that the first object within this range replaces it. If
        // nothing is united with it, min stays above max and the test below returns a default box.
        box = Box{{9999.0f, 9999.0f, 9999.0f}, {-9999.0f, -9999.0f, -9999.0f}};
        ForEachObjectWith(*scene, ObjectType::kShape, [&](Object& object) { Unite(box, CurrentBoundingBox(object)); });
        ForEachObjectWith(*scene, ObjectType::kLight, [&](Object& object) {
            if (IsDynamicPointLight(object))
                Unite(box, CurrentBoundingBox(object));
        });
        if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z)
            return Box();
    }
    if (IsZeroBox(box))
        return box;
    for (u8 axis = kAxisX; axis <= kAxisZ; ++axis) {
        const f32 extent = std::fabs(Coordinate(box.max, axis) - Coordinate(box.min, axis));
        // An extent of 6 with a minimum of 10 falls short by 4, and the box grows by 2 on either
        // side, keeping its centre.
        const f32 shortfall = Coordinate(minimumSectorSize, axis) - extent;
        if (shortfall > 0.0f) {
            Coordinate(box.min, axis) -= shortfall * 0.5f;
            Coordinate(box.max, axis) += shortfall * 0.5f;
        }
    }
    box.min = Vector3(std::fmax(box.min.x, sectorizationBounds.min.x), std::fmax(box.min.y, sectorizationBounds.min.y),
                      std::fmax(box.min.z, sectorizationBounds.min.z));
    box.max = Vector3(std::fmin(box.max.x, sectorizationBounds.max.x), std::fmin(box.max.y, sectorizationBounds.max.y),
                      std::fmin(box.max.z, sectorizationBounds.max.z));
    return box;
}

// The upper child's subtree is expanded before the lower child is split: recursion on the
// upper side, a loop on the lower side. A sector's items are those of its parent wholly inside
// its box: each level tests each item at most once, where every sector used to test every item
// of the scene (131,071 sectors of 40,000 shapes: 15.1 s).
void SceneSectorManager::SplitSector(u32 index, u32 remainingDepth, const ItemList& parentItems)
{
    const bool withTerrain = scene != nullptr && ChunkedTerrain(*scene) != nullptr;
    ItemList inside;
    ItemList scratch;
    const ItemList* from = &parentItems;
    while (index != kInvalidIndex && remainingDepth > 0) {
        if (splitStopped || ScriptInterrupt::WorkDue()) {
            // The flag stays set, so the levels of the recursion still open end at their next turn
            // and the sectors they had left to split stay leaves.
            splitStopped = true;
            sectors[index].splitAxis = kAxisNone;
            sectors[index].splitPosition = 0.0f;
            return;
        }
        const Box box = sectors[index].box;
        // After the first turn from points at inside, so the items that pass go to scratch and the
        // two are swapped. Filling inside directly would empty the list being read.
        scratch.RemoveAll(false, true);
        for (u32 item : *from)
            if (IsWhollyInside(itemBoxes[item], box))
                scratch.Add(item);
        itemTests += from->GetCount();
        std::swap(inside, scratch);
        from = &inside;
        // With terrain the longer horizontal axis is tried first, and height is split when that
        // gives no plane.
        SplitChoice split =
            withTerrain ? ChooseSplitPlane(index, inside, true, false) : ChooseSplitPlane(index, inside, true, true);
        if (withTerrain && split.axis == kAxisNone)
            split = ChooseSplitPlane(index, inside, false, true);
        if (split.axis == kAxisNone || !AppendChildren(index, split)) {
            sectors[index].splitAxis = kAxisNone;
            sectors[index].splitPosition = 0.0f;
            return;
        }
        --remainingDepth;
        SplitSector(sectors[index].upperChild, remainingDepth, inside);
        // The element is looked up again because the recursion adds sectors, which may move the
        // array. inside still holds this sector's items, and the lower child is filtered from them
        // next.
        index = sectors[index].lowerChild;
    }
}

// Both children start with the parent's box and have one face moved to the plane: 0 to 10 split at
// 4 gives an upper child of 4 to 10 and a lower one of 0 to 4. One of the two may be missing; with
// neither made, the parent is left untouched.
bool SceneSectorManager::AppendChildren(u32 index, const SplitChoice& split)
{
    Sector child;
    child.parent = index;
    child.depth = static_cast<u16>(sectors[index].depth + 1);
    child.box = sectors[index].box;
    const u32 upper = sectors.Add(child);
    const u32 lower = sectors.Add(child);
    if (upper == kInvalidIndex && lower == kInvalidIndex)
        return false;
    // Taken after both Add calls, because adding can move the array and leave an earlier reference
    // dangling.
    Sector& sector = sectors[index];
    sector.upperChild = upper;
    sector.lowerChild = lower;
    sector.splitAxis = split.axis;
    sector.splitPosition = split.position;
    if (upper != kInvalidIndex)
        Coordinate(sectors[upper].box.min, split.axis) = split.position;
    if (lower != kInvalidIndex)
        Coordinate(sectors[lower].box.max, split.axis) = split.position;
    return true;
}

// Returns an axis of none for a sector that is to stay whole. A threshold of 8 keeps a sector of 8
// items whole and lets one of 9 go on to the later tests.
SceneSectorManager::SplitChoice SceneSectorManager::ChooseSplitPlane(u32 index, const ItemList& inside, bool allowXZ,
                                                                     bool allowY) const
{
    const Box box = sectors[index].box;
    const bool atCorners = (flags & kFlagSplitAtItemCorners) != 0;
    SplitChoice none;
    // With no threshold set an empty sector is still split down to the smallest sector size, as
    // trees have always been built: its work is now that of its parent's items alone.
    if (itemThreshold != 0 && inside.GetCount() <= itemThreshold)
        return none;
    if (atCorners && inside.IsEmpty())
        return none;
    Array<Vector3, MemoryCategory::Sectoring> candidates;
    if (atCorners)
        for (u32 item : inside) {
            candidates.Add(itemBoxes[item].min);
            candidates.Add(itemBoxes[item].max);
        }
    const f32 dx = std::fabs(box.max.x - box.min.x);
    const f32 dy = std::fabs(box.max.y - box.min.y);
    const f32 dz = std::fabs(box.max.z - box.min.z);
    u8 axis = kAxisNone;
    // The longest allowed axis wins and a tie goes to the later one, so a cube is split along Z.
    if (allowXZ && allowY)
        axis = dx > dy ? (dx > dz ? kAxisX : kAxisZ) : (dy > dz ? kAxisY : kAxisZ);
    else if (allowXZ)
        axis = dx > dz ? kAxisX : kAxisZ;
    else if (allowY)
        axis = kAxisY;
    if (axis == kAxisNone)
        return none;
    const f32 low = Coordinate(box.min, axis);
    const f32 extent = std::fabs(Coordinate(box.max, axis) - low);
    f32 t = 0.5f;
    if (atCorners && !candidates.IsEmpty()) {
        const f32 centre = (low + Coordinate(box.max, axis)) * 0.5f;
        // The search starts from the box diagonal, which is longer than half of any side, so a
        // first corner inside the box is accepted. t becomes the corner's share of the extent:
        // with low at 0 and an extent of 10, a corner at 4 gives 0.4.
        f32 best = (box.max - box.min).GetLength();
        for (const Vector3& point : candidates) {
            const f32 v = Coordinate(point, axis);
            if (std::fabs(v - centre) < best) {
                best = std::fabs(v - centre);
                t = (v - low) / extent;
            }
        }
        if (t < 0.05f || t > 0.95f)
            return none;
    }
    // The part below the plane is measured: with a minimum of 16, an extent of 32 halved gives 16
    // and is split, while one of 30 gives 15 and is not.
    const f32 length = extent * t;
    if (length < Coordinate(minimumSectorSize, axis))
        return none;
    return SplitChoice{axis, low + length};
}

// ---------------------------------------------------------------------------------------------
// Queries

void SceneSectorManager::UpdateObjectSector(Object* object, const Box* box)
{
    if (object == nullptr || sectors.IsEmpty())
        return;
    const u32 sector = FindSectorForBox(box != nullptr ? *box : object->GetBoundingBox());
    object->SetSectorIndex(static_cast<i32>(sector));
}

u32 SceneSectorManager::FindSectorForBox(const Box& box) const
{
    if (sectors.IsEmpty() || !IsWhollyInside(box, sectors[0].box))
        return kInvalidIndex;
    return FindSectorContainingBox(0, box);
}

// Goes down while the box lies on one side of the plane. With a split at 5, a box from 5 to 7 goes
// to the upper child, one from 2 to 5 to the lower, and one from 4 to 6 stays. Only the split axis
// is compared, so the box must already lie inside start.
u32 SceneSectorManager::FindSectorContainingBox(u32 start, const Box& box) const
{
    u32 current = start;
    while (current < sectors.GetCount()) {
        const Sector& sector = sectors[current];
        if (sector.splitAxis == kAxisNone)
            break;
        u32 next;
        if (sector.splitPosition <= Coordinate(box.min, sector.splitAxis) + kTolerance)
            next = sector.upperChild;
        else if (sector.splitPosition < Coordinate(box.max, sector.splitAxis) - kTolerance)
            break;
        else
            next = sector.lowerChild;
        // A child that could not be made leaves the box in its parent.
        if (next == kInvalidIndex)
            break;
        current = next;
    }
    return current;
}

// The upper child is tried first, so a point on the plane shared by both goes there. When neither
// child holds the point, as when one could not be made, the parent is the answer.
u32 SceneSectorManager::FindSectorContainingPoint(const Vector3& point) const
{
    if (sectors.IsEmpty() || !ContainsPoint(sectors[0].box, point))
        return kInvalidIndex;
    u32 current = 0;
    for (;;) {
        const Sector& sector = sectors[current];
        if (sector.upperChild != kInvalidIndex && ContainsPoint(sectors[sector.upperChild].box, point))
            current = sector.upperChild;
        else if (sector.lowerChild != kInvalidIndex && ContainsPoint(sectors[sector.lowerChild].box, point))
            current = sector.lowerChild;
        else
            return current;
    }
}

bool SceneSectorManager::IsPointInsideBounds(const Vector3& point) const
{
    return ContainsPoint(visibilityBounds, point);
}

// Indices that name no sector of the current tree (left from an older one) relate to all.
bool SceneSectorManager::AreSectorsRelated(u32 a, u32 b) const
{
    if (a == b || a >= sectors.GetCount() || b >= sectors.GetCount())
        return true;
    // Two sectors are related when one lies above the other in the tree. The deeper one is lifted
    // to the other's depth and compared: from depth 5 to depth 2 takes three steps, while two
    // different sectors of equal depth are unrelated at once.
    u32 deep = sectors[a].depth >= sectors[b].depth ? a : b;
    const u32 other = deep == a ? b : a;
    while (deep != kInvalidIndex && sectors[deep].depth > sectors[other].depth)
        deep = sectors[deep].parent;
    return deep == other;
}

// Depth first without a stack: down the upper side, then across to the lower sibling, climbing
// through the parents when a subtree is done.
bool SceneSectorManager::MarkSectorsInVolume(const Frustum& frustum)
{
    if (sectors.IsEmpty())
        return false;
    // A new value makes the marks of earlier calls stale without a pass over the sectors to clear
    // them.
    ++stamp;
    u32 current = 0;
    for (;;) {
        Sector& sector = sectors[current];
        if (frustum.IntersectsBox(sector.box)) {
            sector.stamp = stamp;
            const u32 child = sector.upperChild != kInvalidIndex ? sector.upperChild : sector.lowerChild;
            if (child != kInvalidIndex) {
                current = child;
                continue;
            }
        }
        // Coming from the upper child leads across to the lower one; coming from the lower, or
        // from an only child, climbs further. Reaching the root ends the walk.
        for (;;) {
            const u32 parent = sectors[current].parent;
            if (current == 0 || parent == kInvalidIndex)
                return true;
            const Sector& above = sectors[parent];
            if (current == above.upperChild && above.lowerChild != kInvalidIndex) {
                current = above.lowerChild;
                break;
            }
            current = parent;
        }
    }
}

// Doubt counts as visible: a camera outside the tree, a sector index of kInvalidIndex or a camera
// sector without a set hides nothing.
bool SceneSectorManager::IsSectorVisibleFrom(u32 cameraSector, u32 sector) const
{
    if (cameraSector >= sectors.GetCount() || sector == kInvalidIndex)
        return true;
    const SceneSectorPVS& visibility = sectors[cameraSector].visibility;
    return !visibility.IsValid() || visibility.IsSectorVisible(sector);
}

} // namespace Corvane::EngineCore
