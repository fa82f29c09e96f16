/*
 * Checks how SceneSectorManager divides a scene into a binary tree of sectors, answers questions
 * about it, and reads and writes it. Tests of building put shapes or terrain in the fixture's
 * scene and call Sectorize on that scene's own manager. Tests of loading describe a tree as
 * SectorRecords, turn them into the bytes of a given scene version with SectorSection, and pass
 * these to a separate manager through Load. The budget tests change a limit shared by the whole
 * process, so they set it just before a load and reset it afterwards.
 */
#include "SceneManagerObjectsSupport.h"
#include "SceneManagerTestsSupport.h"
#include "../SceneSupport/ChildProcess.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Corvane::EngineCore;
using namespace SceneManagerTestsSupport;
using namespace SceneManagerObjectsSupport;

namespace {

constexpr u32 kNone = kInvalidIndex;
// High enough for SectorSection to write all of its version-dependent fields.
constexpr u8 kNewestSceneVersion = 44;

// Compares exactly, without a tolerance, and one coordinate at a time, so that a failure names the
// side that is off.
void ExpectBox(const Box& box, const Vector3& min, const Vector3& max)
{
    EXPECT_EQ(box.min.x, min.x);
    EXPECT_EQ(box.min.y, min.y);
    EXPECT_EQ(box.min.z, min.z);
    EXPECT_EQ(box.max.x, max.x);
    EXPECT_EQ(box.max.y, max.y);
    EXPECT_EQ(box.max.z, max.z);
}

// The frustum whose inside is the box.
Frustum BoxFrustum(const Box& box)
{
    // The normals point inward, so a point is inside when all six planes give it zero or more. For
    // min.x = 5 the first plane is x - 5: 0 on the side itself and 1 at x = 6.
    Frustum frustum;
    frustum.planes[0] = Plane(1, 0, 0, -box.min.x);
    frustum.planes[1] = Plane(-1, 0, 0, box.max.x);
    frustum.planes[2] = Plane(0, 1, 0, -box.min.y);
    frustum.planes[3] = Plane(0, -1, 0, box.max.y);
    frustum.planes[4] = Plane(0, 0, 1, -box.min.z);
    frustum.planes[5] = Plane(0, 0, -1, box.max.z);
    return frustum;
}

// One sector as the file stores it, without its box, which SectorSection writes the same for each.
// A missing parent or child is kNone, and axis 0 marks a sector that is not split.
struct SectorRecord {
    u32 parent;
    u32 upper;
    u32 lower;
    u8 axis;
    float split;
    // One bit for each sector that can be seen, the lowest bit of the first byte being sector 0.
    // Empty means no set is stored, and then every sector counts as visible.
    Bytes visibility;
};

// A binary tree of nine sectors: 0 -> (1, 2), 1 -> (3, 4), 2 -> (5, 6), 3 -> (7, 8); sector 7
// sees sectors 0, 1, 3 and 7.
std::vector<SectorRecord> NineSectors()
{
    // Nine sectors need two bytes of visibility. 0x8B has bits 0, 1, 3 and 7 set, and the zero
    // byte after it leaves sector 8 unseen.
    std::vector<SectorRecord> sectors = {
        {kNone, 1, 2, 1, 0, {}}, {0, 3, 4, 2, 0, {}}, {0, 5, 6, 3, 0, {}},
        {1, 7, 8, 3, 0, {}},     {1, kNone, kNone, 0, 0, {}}, {2, kNone, kNone, 0, 0, {}},
        {2, kNone, kNone, 0, 0, {}}, {3, kNone, kNone, 0, 0, {0x8B, 0x00}}, {3, kNone, kNone, 0, 0, {}},
    };
    return sectors;
}

// A tree of count sectors laid out as a heap (i -> 2i + 1, 2i + 2), each with the given set.
std::vector<SectorRecord> HeapOfSectors(u32 count, const Bytes& visibility)
{
    std::vector<SectorRecord> sectors(count);
    for (u32 i = 0; i < count; ++i) {
        // A sector is split when its first child fits in the count. With an even count the last
        // split sector has no second child: of 4,000, sector 1,999 has child 3,999 and no child
        // 4,000, so its lower child is kNone.
        const bool split = 2 * i + 1 < count;
        sectors[i] = {i == 0 ? kNone : (i - 1) / 2, split ? 2 * i + 1 : kNone, 2 * i + 2 < count ? 2 * i + 2 : kNone,
                      u8(split ? 1 : 0), 0, visibility};
    }
    return sectors;
}

// A chain of count sectors, each the upper child of the one before: a tree count - 1 deep.
std::vector<SectorRecord> ChainOfSectors(u32 count)
{
    std::vector<SectorRecord> sectors(count);
    for (u32 i = 0; i < count; ++i)
        sectors[i] = {i == 0 ? kNone : i - 1, i + 1 < count ? i + 1 : kNone, kNone, u8(i + 1 < count ? 1 : 0), 0, {}};
    return sectors;
}

// Writes the section in the order the loader reads it. Flags are present from version 30,
// visibility bounds from 35, and sectorization bounds from 39, the last of these after the sectors
// and just when there are some. The first number after the flags is the maximum depth, 6, and the
// vector (4, 5, 6) is the minimum sector size.
Bytes SectorSection(u8 version, const std::vector<SectorRecord>& sectors)
{
    Writer w;
    if (version >= 30)
        w.U32(0x3);
    w.U16(6).U16(2).Vec(4, 5, 6);
    if (version >= 35)
        w.U16(9).U16(1).Vec(-100, -100, -100).Vec(100, 100, 100);
    w.U32(static_cast<u32>(sectors.size()));
    for (const SectorRecord& s : sectors) {
        w.U32(s.parent).U32(s.upper).U32(s.lower).U8(s.axis).F32(s.split);
        // The length precedes the bytes, which lets a record carry a set shorter or longer than
        // the sector count calls for.
        w.U32(static_cast<u32>(s.visibility.size())).Raw(s.visibility);
        // Every sector gets the same box, so a loaded box with other values shows that the reader
        // lost its place in the bytes before it.
        w.Vec(-1, -1, -1).Vec(1, 1, 1);
    }
    if (version >= 39 && !sectors.empty())
        w.Vec(-50, -50, -50).Vec(50, 50, 50);
    return w.bytes;
}

bool Load(SceneSectorManager& sectors, const Bytes& section, u8 version)
{
    return LoadSection(section, [&](File& file) { return sectors.Load(file, version); });
}

Bytes Save(SceneSectorManager& sectors)
{
    return SaveSection([&](File& file) { return sectors.Save(file); });
}

// Gives the tests the manager that belongs to the scene, the one whose Sectorize sees the shapes
// and terrain added to it.
class SectorManagerTest : public SceneFixture {
protected:
    SceneSectorManager& Sectors() { return *scene->GetSectorManager(); }
};

} // namespace

// A successful Sectorize leaves at least a root, even with nothing to enclose; its box is then all
// zeros.
TEST_F(SectorManagerTest, EmptySceneGetsOneZeroRoot)
{
    ASSERT_TRUE(Sectors().Sectorize());
    ASSERT_EQ(Sectors().GetSectorCount(), 1u);
    ExpectBox(Sectors().GetSectorAt(0).box, Vector3(), Vector3());
}

// The root does not shrink to the cube: with the default settings it is 16 wide on each axis, from
// -8 to 8 around the cube's centre.
TEST_F(SectorManagerTest, SmallObjectGetsAMinimumRootThatIsNotSplit)
{
    Object* cube = AddShape(Box{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}});
    ASSERT_TRUE(Sectors().Sectorize());
    ASSERT_EQ(Sectors().GetSectorCount(), 1u);
    ExpectBox(Sectors().GetSectorAt(0).box, Vector3(-8, -8, -8), Vector3(8, 8, 8));
    EXPECT_EQ(cube->GetSectorIndex(), 0);
}

TEST_F(SectorManagerTest, LongObjectSplitsTheRootOnceAndObjectsFindTheirSectors)
{
    // The bar spans the split at x = 0 and fits in neither child, so it stays with the root. The
    // second shape, from x = 5 to 6, fits in the upper child, which is the side above the split.
    Object* bar = AddShape(Box{{-20, -5, -5}, {20, 5, 5}});
    Object* right = AddShape(Box{{5, 0, 0}, {6, 1, 1}});
    ASSERT_TRUE(Sectors().Sectorize());
    ASSERT_EQ(Sectors().GetSectorCount(), 3u);
    const SceneSectorManager::Sector& root = Sectors().GetSectorAt(0);
    // The root keeps the bar's 40 along x and is widened from 10 to 16 along y and z.
    ExpectBox(root.box, Vector3(-20, -8, -8), Vector3(20, 8, 8));
    EXPECT_EQ(root.splitAxis, SceneSectorManager::kAxisX);
    EXPECT_EQ(root.splitPosition, 0.0f);
    EXPECT_EQ(root.upperChild, 1u);
    EXPECT_EQ(root.lowerChild, 2u);
    ExpectBox(Sectors().GetSectorAt(1).box, Vector3(0, -8, -8), Vector3(20, 8, 8));
    ExpectBox(Sectors().GetSectorAt(2).box, Vector3(-20, -8, -8), Vector3(0, 8, 8));
    EXPECT_EQ(Sectors().GetSectorAt(1).splitAxis, SceneSectorManager::kAxisNone);

    EXPECT_EQ(bar->GetSectorIndex(), 0);
    EXPECT_EQ(right->GetSectorIndex(), 1);
    const Box outside{{30, 0, 0}, {31, 1, 1}};
    // The box passed in is used in place of the shape's own. It lies beyond the root's side at x =
    // 20, so no sector holds it and the index becomes -1.
    Sectors().UpdateObjectSector(right, &outside);
    EXPECT_EQ(right->GetSectorIndex(), -1);

    // Sectors are related when one lies above the other in the tree, which the two children of the
    // root do not. An invalid index counts as related to any sector.
    EXPECT_FALSE(Sectors().AreSectorsRelated(1, 2));
    EXPECT_TRUE(Sectors().AreSectorsRelated(2, 0));
    EXPECT_TRUE(Sectors().AreSectorsRelated(kNone, 2));
    // A point exactly on the split belongs to the upper child. A point at y = 9 is above the root,
    // which ends at 8, and so has no sector.
    EXPECT_EQ(Sectors().FindSectorContainingPoint(Vector3(0, 0, 0)), 1u);
    EXPECT_EQ(Sectors().FindSectorContainingPoint(Vector3(-1, 0, 0)), 2u);
    EXPECT_EQ(Sectors().FindSectorContainingPoint(Vector3(0, 9, 0)), kNone);

    // A threshold of one item leaves the root whole.
    Sectors().SetItemThreshold(2);
    // Sectorize replaces the earlier tree instead of adding to it: three sectors become one.
    ASSERT_TRUE(Sectors().Sectorize());
    EXPECT_EQ(Sectors().GetSectorCount(), 1u);
}

// Along x the corners of the shapes are at -50, -48, -47 and 50, so each lies on a side of the
// root or within 3 of one. With the flag set the root stays whole; without it the same shapes do
// lead to a split.
TEST_F(SectorManagerTest, SplittingAtItemCornersRefusesASplitNearTheSide)
{
    AddShape(Box{{-50, 0, 0}, {50, 1, 1}});
    AddShape(Box{{-48, 0, 0}, {-47, 1, 1}});
    Sectors().SetFlags(SceneSectorManager::kFlagSplitAtItemCorners);
    ASSERT_TRUE(Sectors().Sectorize());
    EXPECT_EQ(Sectors().GetSectorCount(), 1u);
    Sectors().SetFlags(0);
    ASSERT_TRUE(Sectors().Sectorize());
    EXPECT_GT(Sectors().GetSectorCount(), 1u);
}

TEST_F(SectorManagerTest, TerrainSplitsAcrossBeforeItSplitsUp)
{
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain* terrain = scene->GetTerrain();
    // Four chunks of 32 by 32 form a square of 64, each 100 high. Their boxes must be set before
    // ComputeBounds, and that must run before Sectorize, which takes the root's box from the
    // terrain's bounds.
    for (float x : {0.0f, 32.0f})
        for (float z : {0.0f, 32.0f})
        {
            u32 index = 0;
            ASSERT_TRUE(terrain->AddChunk(index));
            terrain->GetChunkAt(index)->SetBox(Box{{x, 0, z}, {x + 32, 100, z + 32}});
        }
    terrain->ComputeBounds();
    ASSERT_TRUE(Sectors().Sectorize());
    // The terrain's box, a tenth of its height wider above and below.
    ExpectBox(Sectors().GetSectorAt(0).box, Vector3(0, -10, 0), Vector3(64, 110, 64));
    std::vector<u8> axes;
    // Follows the upper children from the root down to the sector that has none, whose axis,
    // kAxisNone, ends the list. The root is 120 high and 64 across, yet two splits along z and two
    // along x come before the first along y.
    for (u32 sector = 0; sector != kNone; sector = Sectors().GetSectorAt(sector).upperChild)
        axes.push_back(Sectors().GetSectorAt(sector).splitAxis);
    using A = SceneSectorManager::Axis;
    EXPECT_EQ(axes, (std::vector<u8>{A::kAxisZ, A::kAxisX, A::kAxisZ, A::kAxisX, A::kAxisY, A::kAxisY, A::kAxisNone}));
}

TEST_F(SectorManagerTest, MarkingStampsTheSectorsInViewAndWrapsAfter256)
{
    AddShape(Box{{-20, -5, -5}, {20, 5, 5}});
    ASSERT_TRUE(Sectors().Sectorize());
    // The volume from x = 5 to 6 lies within the upper child, which begins at 0. The root is
    // marked along with it and the lower child is not.
    const Frustum right = BoxFrustum(Box{{5, -1, -1}, {6, 1, 1}});
    ASSERT_TRUE(Sectors().MarkSectorsInVolume(right));
    EXPECT_TRUE(Sectors().IsSectorInView(0));
    EXPECT_TRUE(Sectors().IsSectorInView(1));
    EXPECT_FALSE(Sectors().IsSectorInView(2));
    // The stamp is a single byte, so 256 further marks bring it back to the value it had here.
    const u8 start = Sectors().GetStamp();
    for (int i = 0; i < 256; ++i)
        Sectors().MarkSectorsInVolume(right);
    EXPECT_EQ(Sectors().GetStamp(), start);

    // A manager that has no tree yet has nothing to mark and reports failure.
    SceneSectorManager unsectorized;
    EXPECT_FALSE(unsectorized.MarkSectorsInVolume(right));
}

TEST_F(SectorManagerTest, VisibilitySetsComeFromTheFileAndSaveBackUnchanged)
{
    SceneSectorManager sectors;
    const Bytes section = SectorSection(kNewestSceneVersion, NineSectors());
    ASSERT_TRUE(Load(sectors, section, kNewestSceneVersion));
    ASSERT_EQ(sectors.GetSectorCount(), 9u);
    EXPECT_EQ(sectors.GetFlags(), 0x3u);
    EXPECT_EQ(sectors.GetMaxDepth(), 6);
    // The depth is not stored in the section but follows from the parents: 7, 3, 1, 0 is three
    // steps.
    EXPECT_EQ(sectors.GetSectorAt(7).depth, 3);
    EXPECT_EQ(sectors.GetSectorAt(4).splitAxis, SceneSectorManager::kAxisNone);
    EXPECT_TRUE(sectors.IsSectorVisibleFrom(7, 3));
    EXPECT_TRUE(sectors.IsSectorVisibleFrom(7, 7));
    EXPECT_FALSE(sectors.IsSectorVisibleFrom(7, 8));
    EXPECT_FALSE(sectors.IsSectorVisibleFrom(7, 2));
    // Sector 8 has no set and so sees every sector. The two checks after it show that an invalid
    // index on either side counts as visible as well.
    EXPECT_TRUE(sectors.IsSectorVisibleFrom(8, 2));
    EXPECT_TRUE(sectors.IsSectorVisibleFrom(kNone, 2));
    EXPECT_TRUE(sectors.IsSectorVisibleFrom(7, kNone));
    EXPECT_TRUE(sectors.AreSectorsRelated(7, 1));
    EXPECT_FALSE(sectors.AreSectorsRelated(7, 4));
    EXPECT_FALSE(sectors.AreSectorsRelated(8, 2));
    // The visibility bounds end at 100 and include that side.
    EXPECT_TRUE(sectors.IsPointInsideBounds(Vector3(100, 0, 0)));
    EXPECT_FALSE(sectors.IsPointInsideBounds(Vector3(100.5f, 0, 0)));

    // The bytes come back identical because the one set stored already has the full two bytes and
    // the other sectors have none.
    const Bytes saved = Save(sectors);
    EXPECT_EQ(saved, section);
    SceneSectorManager copy;
    ASSERT_TRUE(Load(copy, saved, kNewestSceneVersion));
    EXPECT_EQ(Save(copy), saved);

    // A tree built here saves and loads the same way.
    AddShape(Box{{-20, -5, -5}, {20, 5, 5}});
    ASSERT_TRUE(Sectors().Sectorize());
    const Bytes built = Save(Sectors());
    SceneSectorManager rebuilt;
    ASSERT_TRUE(Load(rebuilt, built, kNewestSceneVersion));
    EXPECT_EQ(Save(rebuilt), built);
}

TEST_F(SectorManagerTest, OlderSceneVersionsReadTheFieldsTheyHad)
{
    // 29, 34 and 38 are the last versions before a field was added, and 39 is the first that has
    // them all.
    for (u8 version : {u8(29), u8(34), u8(38), u8(39)}) {
        SceneSectorManager sectors;
        // A value the section does not contain, to show that version 29, which has no flags,
        // leaves the manager's own in place.
        sectors.SetFlags(0x10);
        ASSERT_TRUE(Load(sectors, SectorSection(version, NineSectors()), version)) << int(version);
        ASSERT_EQ(sectors.GetSectorCount(), 9u) << int(version);
        EXPECT_EQ(sectors.GetFlags(), version >= 30 ? 0x3u : 0x10u) << int(version);
        EXPECT_EQ(sectors.GetMinimumSectorSize().z, 6.0f);
        EXPECT_EQ(sectors.GetVisibilityBounds().max.x, version >= 35 ? 100.0f : 9999.0f) << int(version);
        // A bound that the version lacks keeps its default of 9999.
        EXPECT_EQ(sectors.GetSectorizationBounds().max.x, version >= 39 ? 50.0f : 9999.0f) << int(version);
        EXPECT_FALSE(sectors.IsSectorVisibleFrom(7, 8)) << int(version);
    }
    // No sectors: the tree already held stays.
    SceneSectorManager kept;
    ASSERT_TRUE(Load(kept, SectorSection(kNewestSceneVersion, NineSectors()), kNewestSceneVersion));
    ASSERT_TRUE(Load(kept, SectorSection(kNewestSceneVersion, {}), kNewestSceneVersion));
    EXPECT_EQ(kept.GetSectorCount(), 9u);
}

TEST_F(SectorManagerTest, VisibilitySetsOfAnotherSizeReadTheBytesThereAre)
{
    // Nine sectors take two bytes: one byte leaves sector 8 unseen, a third byte is skipped.
    std::vector<SectorRecord> records = NineSectors();
    records[5].visibility = {0xFF};
    records[6].visibility = {0x01, 0x01, 0xFF};
    SceneSectorManager sectors;
    ASSERT_TRUE(Load(sectors, SectorSection(kNewestSceneVersion, records), kNewestSceneVersion));
    ASSERT_EQ(sectors.GetSectorCount(), 9u);
    EXPECT_TRUE(sectors.IsSectorVisibleFrom(5, 7));
    EXPECT_FALSE(sectors.IsSectorVisibleFrom(5, 8));
    EXPECT_TRUE(sectors.IsSectorVisibleFrom(6, 8));
    EXPECT_FALSE(sectors.IsSectorVisibleFrom(6, 1));
    // All three stored bytes have to be consumed, although two are used, or the box and the bounds
    // that follow would be read from the wrong place.
    EXPECT_EQ(sectors.GetSectorAt(6).box.max.x, 1.0f) << "the box after the skipped byte";
    EXPECT_EQ(sectors.GetSectorizationBounds().max.x, 50.0f);
}

TEST_F(SectorManagerTest, MalformedTreesAreRejected)
{
    // Makes one change to a tree that otherwise loads, so that each case fails for the reason its
    // label gives.
    auto with = [](auto change) {
        std::vector<SectorRecord> sectors = NineSectors();
        change(sectors);
        return SectorSection(kNewestSceneVersion, sectors);
    };
    Bytes countBeyond = SectorSection(kNewestSceneVersion, NineSectors());
    const u32 huge = 0x01000000;
    // The sector count comes after the flags (4 bytes), two 16-bit numbers, the minimum size (12),
    // two more 16-bit numbers and the visibility bounds (24), so at byte 48. A change to the start
    // of SectorSection has to be repeated here.
    std::memcpy(countBeyond.data() + 4 + 2 + 2 + 12 + 2 + 2 + 24, &huge, 4);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"count beyond the bytes", countBeyond},
        {"root with a parent", with([](auto& s) { s[0].parent = 3; })},
        {"parent after its child", with([](auto& s) { s[1].parent = 5; })},
        {"child out of range", with([](auto& s) { s[4].upper = 12; })},
        {"child naming another parent", with([](auto& s) { s[2].upper = 3; })},
        {"same child twice", with([](auto& s) { s[1].lower = 3; })},
        {"unknown split axis", with([](auto& s) { s[0].axis = 7; })},
        {"visibility beyond the bytes", with([](auto& s) { s[8].visibility.assign(4000, 0); })},
        // Every walk from the root would go down the whole chain, for every object placed.
        {"a chain far deeper than the engine builds", SectorSection(kNewestSceneVersion, ChainOfSectors(66))},
    };
    for (const auto& [what, bytes] : cases) {
        SceneSectorManager sectors;
        Bytes cut = bytes;
        // The last set claims 4,000 bytes and is followed by 48 more for its box and the bounds.
        // With 3,000 cut from the end, 1,048 bytes of the set are left.
        if (std::string(what) == "visibility beyond the bytes")
            cut.erase(cut.end() - 3000, cut.end());
        EXPECT_FALSE(Load(sectors, cut, kNewestSceneVersion)) << what;
        // A rejected section leaves the manager empty and not with the part of the tree read so
        // far, so a lookup finds no sector.
        EXPECT_EQ(sectors.GetSectorCount(), 0u) << what;
        EXPECT_EQ(sectors.FindSectorContainingPoint(Vector3()), kNone) << what;
    }
    // A chain of 65 sectors is accepted; the one of 66 above, a single level deeper, is not.
    SceneSectorManager deepest;  // 64 levels below the root: four times what the engine builds
    EXPECT_TRUE(Load(deepest, SectorSection(kNewestSceneVersion, ChainOfSectors(65)), kNewestSceneVersion));
    EXPECT_EQ(deepest.GetSectorCount(), 65u);
}

// A set keeps the bytes its file stores, not a whole set per sector (which grew with the square of
// the sector count), and they are taken from the game budget: refused, the tree loads without
// sets, every sector seeing every other.
TEST_F(SectorManagerTest, VisibilitySetsHoldTheirStoredBytesFromTheBudget)
{
    constexpr u32 kCount = 4000;
    constexpr u32 kWhole = kCount / 8;
    std::vector<SectorRecord> records = HeapOfSectors(kCount, {0xFF});
    // A whole set for 4,000 sectors is 500 bytes. This one is stored with 503, and its single bit,
    // the highest of byte 499, is the last sector, 3,999.
    records[9].visibility.assign(kWhole + 3, 0);
    records[9].visibility[kWhole - 1] = 0x80;
    const Bytes section = SectorSection(kNewestSceneVersion, records);
    const u64 before = GameBudget::GetUsed();
    {
        // The scope ends the managers' lives before the budget is compared with its starting
        // value, which shows that records and sets are both given back.
        SceneSectorManager sectors;
        ASSERT_TRUE(Load(sectors, section, kNewestSceneVersion));
        ASSERT_EQ(sectors.GetSectorCount(), kCount);
        EXPECT_EQ(sectors.GetSectorAt(5).visibility.GetSize(), 1u);
        EXPECT_EQ(sectors.GetSectorAt(9).visibility.GetSize(), kWhole);
        // The records, one byte for each of the 3,999 short sets, and 500 for the long one, whose
        // three extra bytes are not kept.
        EXPECT_EQ(GameBudget::GetUsed() - before,
                  u64(kCount) * sizeof(SceneSectorManager::Sector) + u64(kCount - 1) + kWhole);
        EXPECT_TRUE(sectors.IsSectorVisibleFrom(5, 7));
        EXPECT_FALSE(sectors.IsSectorVisibleFrom(5, 8));
        EXPECT_FALSE(sectors.IsSectorVisibleFrom(5, kCount - 1));
        EXPECT_TRUE(sectors.IsSectorVisibleFrom(9, kCount - 1));
        EXPECT_FALSE(sectors.IsSectorVisibleFrom(9, kCount - 2));
        // Saved, each set is whole again: the sectors past the stored bytes as zeros.
        const Bytes saved = Save(sectors);
        // Each of the 3,999 one-byte sets grows by 499 bytes when saved, and the long set loses
        // its three extra ones.
        EXPECT_EQ(saved.size(), section.size() + u64(kCount - 1) * (kWhole - 1) - 3);
        SceneSectorManager copy;
        ASSERT_TRUE(Load(copy, saved, kNewestSceneVersion));
        EXPECT_FALSE(copy.IsSectorVisibleFrom(5, 8));
        EXPECT_TRUE(copy.IsSectorVisibleFrom(9, kCount - 1));
        EXPECT_EQ(Save(copy), saved);
    }
    EXPECT_EQ(GameBudget::GetUsed(), before);

    const u64 refusals = GameBudget::GetRefusalCount();
    // Leaves room for the records and 500 bytes, while the sets need 4,499. The refusal is counted
    // once for the whole tree, not once for each sector.
    GameBudget::SetLimit(before + u64(kCount) * sizeof(SceneSectorManager::Sector) + kWhole);
    SceneSectorManager refused;
    EXPECT_TRUE(Load(refused, section, kNewestSceneVersion));
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 1);
    // Lifts the limit before the remaining checks, so that an assertion failing there cannot leave
    // it on for later tests. The amount in use is not cleared by it.
    GameBudget::Reset();
    ASSERT_EQ(refused.GetSectorCount(), kCount);
    EXPECT_FALSE(refused.GetSectorAt(5).visibility.IsValid());
    // With its stored byte, sector 5 did not see sector 8; without any set it does.
    EXPECT_TRUE(refused.IsSectorVisibleFrom(5, 8));
    EXPECT_EQ(refused.GetSectorAt(9).box.max.x, 1.0f) << "the box after the skipped set";
    EXPECT_EQ(GameBudget::GetUsed(), before + u64(kCount) * sizeof(SceneSectorManager::Sector)) << "the records alone";
}

// Depth 16 and no smallest size, as a scene file may ask: a few shapes along x.
TEST_F(SectorManagerTest, DeepSplitsTestOnlyTheirParentsItemsAndAQuitStopsThem)
{
    constexpr u32 kShapes = 64;
    std::vector<Object*> shapes;
    for (u32 i = 0; i < kShapes; ++i)
        shapes.push_back(AddShape(Box{{4.0f * float(i), 0, 0}, {4.0f * float(i) + 1, 1, 1}}));
    // With 16 levels allowed and no smallest size, splitting goes on to the full depth: 2^17 - 1,
    // or 131,071 sectors, most of them empty.
    Sectors().SetMaxDepth(16);
    Sectors().SetMinimumSectorSize(Vector3(0, 0, 0));
    ASSERT_TRUE(Sectors().Sectorize());
    // Each level tests an item at most once for each child of the sector holding it; every
    // sector testing every shape took 131,071 x 64.
    EXPECT_LE(Sectors().GetItemTestsOfLastSectorize(), u64(2 * kShapes * 17));
    EXPECT_EQ(Sectors().GetSectorCount(), (1u << 17) - 1);
    // Few tests must not mean wrong places: the sector chosen for a shape has to enclose it along
    // x, the axis the shapes are spread on.
    for (Object* shape : shapes) {
        const i32 sector = shape->GetSectorIndex();
        ASSERT_GE(sector, 0);
        const SceneSectorManager::Sector& s = Sectors().GetSectorAt(u32(sector));
        EXPECT_LE(s.box.min.x, shape->GetBoundingBox().min.x);
        EXPECT_GE(s.box.max.x, shape->GetBoundingBox().max.x);
    }

    // The quit request is made in a child process, so that it does not stay set for the tests that
    // follow. The stopped Sectorize reports failure but leaves a usable tree: an unsplit root that
    // holds all the shapes.
    ChildProcess::Run([&] {
        ScriptInterrupt::Request();
        EXPECT_FALSE(Sectors().Sectorize());
        ASSERT_EQ(Sectors().GetSectorCount(), 1u);
        EXPECT_EQ(Sectors().GetSectorAt(0).splitAxis, SceneSectorManager::kAxisNone);
        for (Object* shape : shapes)
            EXPECT_EQ(shape->GetSectorIndex(), 0);
    });
}

// The records come from the budget before the tree is made: refused, the scene has no sectors,
// and what follows the records is read as it was.
TEST_F(SectorManagerTest, SectorRecordsTheBudgetRefusesLeaveTheSceneWithoutSectors)
{
    constexpr u32 kCount = 4000;
    const Bytes section = SectorSection(kNewestSceneVersion, HeapOfSectors(kCount, {0xFF}));
    const u64 before = GameBudget::GetUsed();
    const u64 refusals = GameBudget::GetRefusalCount();
    // One byte less than the records need. The load still succeeds, with no sectors and nothing
    // taken from the budget.
    GameBudget::SetLimit(before + u64(kCount) * sizeof(SceneSectorManager::Sector) - 1);
    SceneSectorManager refused;
    EXPECT_TRUE(Load(refused, section, kNewestSceneVersion));
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 1);
    EXPECT_EQ(refused.GetSectorCount(), 0u);
    EXPECT_EQ(GameBudget::GetUsed(), before);
    EXPECT_EQ(refused.GetSectorizationBounds().max.x, 50.0f) << "the bounds after the skipped records";
    GameBudget::Reset();

    // Records that pass the section are still malformed.
    SceneSectorManager cut;
    // Too little for the records again, so they are skipped, but the section now ends 100 bytes
    // early. Skipping still checks that the bytes are there, and the load fails.
    GameBudget::SetLimit(before + 1);
    EXPECT_FALSE(Load(cut, Bytes(section.begin(), section.end() - 100), kNewestSceneVersion));
    GameBudget::Reset();
}
