#pragma once

#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/ProgressData.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class Object;
class Scene;
struct Frustum;

// The sectors of a scene: a tree of axis-aligned boxes, each split in two by a plane, built
// from the boxes of the shape objects and terrain chunks or read from the scene file. Each
// object records the smallest sector wholly holding its box; the renderer culls whole sectors
// against the view and applies the potentially-visible sets read with the tree; sensors and
// lights only meet objects of related sectors. Main thread only.
class SceneSectorManager : public ProgressData {
public:
    static constexpr u32 kFlagTerrainWidensVertically = 0x1;
    static constexpr u32 kFlagSplitAtItemCorners = 0x2;
    static constexpr u32 kFlagClearedWithTree = 0x4;

    enum Axis : u8 { kAxisNone = 0, kAxisX = 1, kAxisY = 2, kAxisZ = 3 };

    struct Sector {
        u32 parent = kInvalidIndex;
        u32 upperChild = kInvalidIndex;
        u32 lowerChild = kInvalidIndex;
        u16 depth = 0;
        u8 stamp = 0;
        u8 splitAxis = kAxisNone;
        f32 splitPosition = 0.0f;
        Box box;
        SceneSectorPVS visibility;
    };

    SceneSectorManager();
    ~SceneSectorManager() override;

    void SetScene(Scene* owner) { scene = owner; }
    Scene* GetScene() const { return scene; }

    void Clear();
    // Builds the tree from the scene's shapes and terrain chunks. False, with one line and the
    // tree built so far (a valid tree), when a quit came first.
    bool Sectorize();
    // Item boxes tested against sector boxes by the last Sectorize: each sector tests only the
    // items wholly inside its parent.
    u64 GetItemTestsOfLastSectorize() const { return itemTests; }
    bool IsSectorized() const { return !sectors.IsEmpty(); }

    // Reads the sector section of a scene file of the given version; false, with a warning and
    // no tree, when a count or size passes the section or the tree's links are not a tree. The
    // records and then the visibility sets are taken from the game budget before any is made:
    // refused records leave the scene without sectors (the section read past), refused sets
    // leave the tree without them (every sector then sees every other); the budget logs the
    // refusal.
    bool Load(File& file, u8 sceneVersion);
    bool Save(File& file);

    // Gives the object the sector of the box (its own bounding box when none is given).
    void UpdateObjectSector(Object* object, const Box* box = nullptr);
    // The sector of a box, or -1 when the tree is empty or the box is not inside the root.
    u32 FindSectorForBox(const Box& box) const;
    u32 FindSectorContainingBox(u32 start, const Box& box) const;
    u32 FindSectorContainingPoint(const Vector3& point) const;
    bool IsPointInsideBounds(const Vector3& point) const;
    bool AreSectorsRelated(u32 a, u32 b) const;
    bool MarkSectorsInVolume(const Frustum& frustum);
    // Whether the stamp of the last marking reached the sector.
    bool IsSectorInView(u32 sector) const { return sector < sectors.GetCount() && sectors[sector].stamp == stamp; }
    // The visibility rule: an object of sector s is kept for a camera in sector c unless c's
    // potentially-visible set leaves s out.
    bool IsSectorVisibleFrom(u32 cameraSector, u32 sector) const;

    u32 GetSectorCount() const { return sectors.GetCount(); }
    const Sector& GetSectorAt(u32 index) const { return sectors[index]; }
    u8 GetStamp() const { return stamp; }

    u32 GetFlags() const { return flags; }
    void SetFlags(u32 value) { flags = value; }
    u16 GetMaxDepth() const { return maxDepth; }
    void SetMaxDepth(u16 depth) { maxDepth = depth; }
    u16 GetItemThreshold() const { return itemThreshold; }
    void SetItemThreshold(u16 threshold) { itemThreshold = threshold; }
    const Vector3& GetMinimumSectorSize() const { return minimumSectorSize; }
    void SetMinimumSectorSize(const Vector3& size) { minimumSectorSize = size; }
    const Box& GetSectorizationBounds() const { return sectorizationBounds; }
    void SetSectorizationBounds(const Box& bounds) { sectorizationBounds = bounds; }
    const Box& GetVisibilityBounds() const { return visibilityBounds; }
    void SetVisibilityBounds(const Box& bounds) { visibilityBounds = bounds; }

private:
    struct SplitChoice {
        u8 axis = kAxisNone;
        f32 position = 0.0f;
    };

    bool LoadSectors(File& file, u32 count, bool& tooDeep);
    // Reads past the records of sectors the budget refused; false when they pass the section.
    bool SkipSectors(File& file, u32 count);
    bool LoadSector(File& file, u32 index, u32 count, u64& setBytesLeft);
    bool CheckLinks() const;
    void RemoveSectors();

    using ItemList = Array<u32, MemoryCategory::Sectoring>;

    Box ComputeRootBox() const;
    void CollectItemBoxes();
    // parentItems: the items wholly inside the sector's parent (every item for the root).
    void SplitSector(u32 index, u32 remainingDepth, const ItemList& parentItems);
    bool AppendChildren(u32 index, const SplitChoice& split);
    SplitChoice ChooseSplitPlane(u32 index, const ItemList& inside, bool allowXZ, bool allowY) const;

    Scene* scene = nullptr;
    Array<Sector, MemoryCategory::Sectoring> sectors;
    // The boxes of the shapes and then the terrain chunks, while Sectorize runs.
    Array<Box, MemoryCategory::Sectoring> itemBoxes;
    u64 itemTests = 0;
    bool splitStopped = false;
    // What the sectors' visibility sets hold of the game budget.
    GameBudgetShare visibilityShare;
    // What a loaded tree's records hold of it.
    GameBudgetShare recordShare;
    u32 flags = 0;
    u16 maxDepth = 10;
    u16 itemThreshold = 0;
    Vector3 minimumSectorSize{16.0f, 16.0f, 16.0f};
    Box sectorizationBounds{{-9999.0f, -9999.0f, -9999.0f}, {9999.0f, 9999.0f, 9999.0f}};
    Box visibilityBounds{{-9999.0f, -9999.0f, -9999.0f}, {9999.0f, 9999.0f, 9999.0f}};
    u16 visibilitySetting = 8;
    u8 stamp = 0;
};

} // namespace Corvane::EngineCore
