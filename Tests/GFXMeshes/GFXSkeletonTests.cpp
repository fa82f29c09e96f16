/*
 * Checks how a skeleton's joints are read, posed and written, first on joint sections in memory
 * and then on whole files through the resource factory. Records laid out by hand go through
 * ReadJoints and WriteJoints, and the tests compare keys, bind poses, bytes and warnings. The game
 * budget is shared by the whole process, so tests measure it as a difference from a value taken
 * beforehand and reset it once they have lowered its limit.
 */
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"

#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "GFXMeshTestSupport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace Corvane::EngineCore;
using namespace GFXMeshTestSupport;

namespace {

// Creates a skeleton and holds one reference to it. Copying is barred because two holders would
// release the same reference.
struct SkeletonHolder {
    SkeletonHolder() : skeleton(static_cast<GFXSkeleton*>(GFXSkeleton::Create())) {}
    ~SkeletonHolder() { skeleton->Release(); }
    SkeletonHolder(const SkeletonHolder&) = delete;
    SkeletonHolder& operator=(const SkeletonHolder&) = delete;
    GFXSkeleton* operator->() const { return skeleton; }
    GFXSkeleton* skeleton;
};

// Filled by position in the tests, so the order of the fields matters. The name reaches the bytes
// from version 3 on.
struct JointRecord {
    u32 key;
    Vector3 translation;
    Quaternion rotation{};
    Vector3 scale{1, 1, 1};
    u32 parent = 0;
    std::string name{};
};

// A joint section of version 2 or 3: size word, then the body.
void AddJoint(RecordBuilder& b, const JointRecord& j, u8 version)
{
    // Built apart because its size is written ahead of it. The fixed fields take 64 bytes; version
    // 3 adds a 4-byte length and the name, so a joint called abc has a size word of 71.
    RecordBuilder body;
    body.U32(j.key).F32(j.translation.x).F32(j.translation.y).F32(j.translation.z);
    body.F32(j.rotation.x).F32(j.rotation.y).F32(j.rotation.z).F32(j.rotation.w);
    body.F32(0).F32(0).F32(0).F32(1);
    body.F32(j.scale.x).F32(j.scale.y).F32(j.scale.z).U32(j.parent);
    if (version >= 3)
        body.U32(u32(j.name.size())).Raw(j.name.data(), j.name.size());
    b.U32(u32(body.Get().size())).Raw(body.Get().data(), body.Get().size());
}

// The default count stands for the real number of records; another value writes a header that
// disagrees with the sections, as the refusal tests need. The flags word 0x5A is checked after a
// read.
Bytes Joints(std::initializer_list<JointRecord> joints, u8 version = 3, u32 count = 0xFFFFFFFF)
{
    RecordBuilder b;
    b.U32(0x5A).U32(count != 0xFFFFFFFF ? count : u32(joints.size()));
    for (const JointRecord& j : joints)
        AddJoint(b, j, version);
    return b.Get();
}

bool Read(SkeletonHolder& skeleton, const Bytes& bytes, u8 version)
{
    File file;
    Fill(file, bytes);
    return skeleton->ReadJoints(file, version);
}

Bytes Write(const SkeletonHolder& skeleton)
{
    File file;
    OpenScratch(file);
    EXPECT_TRUE(skeleton->WriteJoints(file));
    return Contents(file);
}

void ExpectNear(const Vector3& actual, const Vector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Hashes the name here instead of asking the skeleton, so the keys it works out are checked
// against CRC-32 itself.
u32 Key(const char* name)
{
    return Crc32::Compute(u32(std::strlen(name)), name, 0);
}

// Sine and cosine of 45 degrees, the z and w of a quaternion for a quarter turn about z.
const f32 kHalfRoot2 = std::sqrt(0.5f);

} // namespace

TEST(GFXSkeletonTest, JointsAreIndexedByKeyAndRoundTripByteForByte)
{
    SkeletonHolder skeleton;
    ASSERT_TRUE(Read(skeleton, Joints({{30, {1, 2, 3}, {}, {2, 2, 2}, 10, "thirty"}, {10, {}, {}, {1, 1, 1}, 0, "ten"},
                                       {20, {0, 1, 0}, {}, {1, 1, 1}, 99, "twenty"}}),
                     3));
    ASSERT_EQ(skeleton->GetJointCount(), 3u);
    // The file lists keys 30, 10, 20, yet 10 comes first: joints are kept in key order, so look
    // them up by key and not by their place in the file.
    EXPECT_EQ(skeleton->GetJointKeyAt(0), 10u);
    EXPECT_EQ(skeleton->GetFlags(), 0x5Au);
    const GFXSkeleton::Joint& thirty = skeleton->GetJointAt(skeleton->FindJointIndex(30));
    EXPECT_EQ(thirty.vScale, Vector3(1, 1, 1)) << "a stored scale is discarded";
    EXPECT_EQ(std::string(thirty.sName.GetBuffer()), "thirty");
    // A parent key naming no joint makes a root.
    EXPECT_EQ(skeleton->GetJointAt(skeleton->FindJointIndex(20)).vBindTranslation, Vector3(0, 1, 0));

    // The input cannot serve as the expected bytes, because its scale of 2 was dropped on reading.
    // What has to hold is that the written bytes, read again, give the same bytes.
    const Bytes saved = Write(skeleton);
    SkeletonHolder again;
    ASSERT_TRUE(Read(again, saved, 3));
    EXPECT_EQ(Write(again), saved);

    SkeletonHolder empty;
    ASSERT_TRUE(Read(empty, Joints({}), 3));
    EXPECT_EQ(Write(empty), Joints({}));
}

TEST(GFXSkeletonTest, OldVersionsLoad)
{
    RecordBuilder v1;
    v1.U32(0).U32(2);
    for (const char* const* pair : {(const char* const[]){"Root", ""}, (const char* const[]){"Arm", "Root"}}) {
        // Version 1 puts the joint's name first and its parent's name last, with no keys; the
        // reader has to hash both.
        RecordBuilder body;
        body.U32(u32(std::strlen(pair[0]))).Raw(pair[0], std::strlen(pair[0]));
        body.F32(0).F32(1).F32(0).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(3).F32(3).F32(3);
        body.U32(u32(std::strlen(pair[1]))).Raw(pair[1], std::strlen(pair[1]));
        v1.U32(u32(body.Get().size())).Raw(body.Get().data(), body.Get().size());
    }
    SkeletonHolder skeleton;
    ASSERT_TRUE(Read(skeleton, v1.Get(), 1));
    const u32 arm = skeleton->FindJointIndex(Key("Arm"));
    ASSERT_NE(arm, kInvalidIndex);
    EXPECT_EQ(skeleton->GetJointAt(arm).iParentKey, Key("Root"));
    // The name served for the key and is not kept. Both joints sit at (0, 1, 0) from their parent,
    // so Arm ends at (0, 2, 0).
    EXPECT_TRUE(skeleton->GetJointAt(arm).sName.IsEmpty());
    EXPECT_EQ(skeleton->GetJointAt(arm).vBindTranslation, Vector3(0, 2, 0));

    SkeletonHolder v2;
    ASSERT_TRUE(Read(v2, Joints({{7, {1, 0, 0}}}, 2), 2));
    EXPECT_TRUE(v2->GetJointAt(0).sName.IsEmpty());
}

TEST(GFXSkeletonTest, BindPoseWalksTheParentChain)
{
    const Quaternion quarterTurnZ(0, 0, kHalfRoot2, kHalfRoot2);
    SkeletonHolder skeleton;
    ASSERT_TRUE(Read(skeleton,
                     Joints({{1, {1, 0, 0}, quarterTurnZ}, {2, {0, 1, 0}, {}, {1, 1, 1}, 1},
                             {3, {0, 1, 0}, {}, {1, 1, 1}, 2}}),
                     3));
    // The root's quarter turn takes the offset (0, 1, 0) to (1, 0, 0) here, so joint 2 is at 1 + 1
    // = 2 on x. Joint 3 has the same offset and inherits the turn through joint 2, which puts it
    // at 3.
    ExpectNear(skeleton->GetJointAt(1).vBindTranslation, {2, 0, 0});
    ExpectNear(skeleton->GetJointAt(2).vBindTranslation, {3, 0, 0});
    const Quaternion& rotation = skeleton->GetJointAt(2).qBindRotation;
    EXPECT_NEAR(rotation.z, kHalfRoot2, 1e-6f);
    EXPECT_NEAR(rotation.w, kHalfRoot2, 1e-6f);
}

TEST(GFXSkeletonTest, ParentLoopsEndAndAreLogged)
{
    WarningLog log;
    SkeletonHolder skeleton;
    // Joints 1 and 2 name each other as parent. The read still succeeds: the walk up the chain has
    // to stop by itself and leave a warning.
    ASSERT_TRUE(Read(skeleton, Joints({{1, {1, 0, 0}, {}, {1, 1, 1}, 2}, {2, {1, 0, 0}, {}, {1, 1, 1}, 1}}), 3));
    EXPECT_TRUE(log.Contains("Skeleton '' has a parent loop"));
}

// A skeleton holds its joints' records and names from the game budget, each name's section taken
// before the name is read: past the budget the skeleton keeps nothing and gives all back.
TEST(GFXSkeletonTest, JointsAndTheirNamesAreHeldFromTheGameBudget)
{
    constexpr u64 kJoint = sizeof(u32) + sizeof(GFXSkeleton::Joint);
    const std::string name(GFXSkeleton::kMaxJointNameBytes, 'n');
    // The second joint repeats the first's key: its record and name are not kept.
    const Bytes bytes = Joints({{1, {}, {}, {1, 1, 1}, 0, name}, {1, {}, {}, {1, 1, 1}, 0, name},
                                {2, {}, {}, {1, 1, 1}, 0, ""}, {3, {}, {}, {1, 1, 1}, 0, "abc"}});
    // Three distinct keys are kept. The long name and abc cost one byte more than their letters,
    // and the empty name costs nothing.
    const u64 kept = 3 * kJoint + name.size() + 1 + 4;
    const u64 before = GameBudget::GetUsed();
    {
        SkeletonHolder skeleton;
        ASSERT_TRUE(Read(skeleton, bytes, 3));
        EXPECT_EQ(skeleton->GetJointCount(), 3u);
        EXPECT_EQ(GameBudget::GetUsed() - before, kept);
        ASSERT_TRUE(Read(skeleton, bytes, 3)) << "a load again gives back what the last one held";
        EXPECT_EQ(GameBudget::GetUsed() - before, kept);
        ASSERT_TRUE(skeleton->AddJoint(String("four"), {}, {}, {1, 1, 1}));
        EXPECT_EQ(GameBudget::GetUsed() - before, kept + kJoint + 5);
    }
    EXPECT_EQ(GameBudget::GetUsed(), before) << "the skeleton gives back what it held when it goes";

    // Room for the records and the kept names, but not for the first name's section beside them
    // (read before the name is): refused there, with nothing kept.
    const struct { const char* what; u64 room; } cases[] = {
        {"records", 3 * kJoint},
        {"a name's section", 4 * kJoint + name.size()},
    };
    for (const auto& c : cases) {
        WarningLog log;
        const u64 refusals = GameBudget::GetRefusalCount();
        GameBudget::SetLimit(before + c.room);
        SkeletonHolder skeleton;
        EXPECT_FALSE(Read(skeleton, bytes, 3)) << c.what;
        EXPECT_EQ(skeleton->GetJointCount(), 0u) << c.what;
        // Measured while the refused skeleton is still alive, so its release cannot hide bytes it
        // held on to.
        EXPECT_EQ(GameBudget::GetUsed(), before) << c.what;
        EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 1) << c.what;
        EXPECT_EQ(log.Matching("Skeleton joint of").size(), 1u) << c.what << log.All();
        // The limit would otherwise stay in force for later tests; the checks above are EXPECTs,
        // so this line is reached even when one fails.
        GameBudget::Reset();
    }
}

TEST(GFXSkeletonTest, MalformedAndOversizedSkeletonsAreRefused)
{
    WarningLog log;
    SkeletonHolder tooMany;
    // 255 joints take the indices 0 to 254, which leaves 0xFF free as a subset's mark for a joint
    // not found.
    EXPECT_FALSE(Read(tooMany, Joints({}, 3, 256), 3));
    EXPECT_TRUE(log.Contains("Skeleton '' has 256 joints, more than 255"));

    const Bytes whole = Joints({{1, {1, 0, 0}}});
    // The whole is 8 bytes of header, a 4-byte size and 68 of body; without the last 3 the size
    // still says 68 with 65 left.
    const Bytes cut(whole.begin(), whole.end() - 3);
    const struct { const char* what; Bytes bytes; } cases[] = {
        {"count beyond the sections", Joints({{1, {}}}, 3, 2)},
        {"section cut short", cut},
        {"section shorter than its body", [] {
             // Flags and count fill bytes 0 to 7, so b[8] is the low byte of the size word. The
             // real size, 71, fits in that byte, so the 8 replaces it whole.
             Bytes b = Joints({{1, {}, {}, {1, 1, 1}, 0, "abc"}});
             b[8] = 8; // the body claims 8 bytes
             return b;
         }()},
        {"header cut short", RecordBuilder().U32(0).Get()},
        {"a name past the limit", Joints({{1, {}, {}, {1, 1, 1}, 0, std::string(GFXSkeleton::kMaxJointNameBytes + 1, 'n')}})},
    };
    for (const auto& c : cases) {
        SkeletonHolder skeleton;
        EXPECT_FALSE(Read(skeleton, c.bytes, 3)) << c.what;
    }
}

namespace {

class SkeletonFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "Resources/Skeletons");
        kernel->SetDataFolder(String(folder.c_str()));
    }
    void TearDown() override
    {
        kernel->Shutdown();
        std::filesystem::remove_all(folder);
    }
    // Takes the first regular file found below the folder, which works as long as a test writes a
    // single file there; none gives an empty result.
    Bytes SavedFile() const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        return {};
    }

    Kernel* kernel = Kernel::GetInstance();
    std::string folder = ScratchPath("gfx-meshes-skeletons") + "/";
};

} // namespace

TEST_F(SkeletonFileTest, SaveThenLoadThroughTheFactoryGivesBackTheFileByteForByte)
{
    Resource* created =
        kernel->GetResourceFactory()->CreateNamedResource(ResourceType::Skeleton, String("Rig"), String());
    ASSERT_NE(created, nullptr);
    auto* skeleton = static_cast<GFXSkeleton*>(created);
    ASSERT_TRUE(skeleton->AddJoint(String("Root"), {0, 1, 0}, {}, {1, 1, 1}));
    ASSERT_TRUE(skeleton->AddJoint(String("Arm"), {1, 0, 0}, {}, {1, 1, 1}, Key("Root")));
    WarningLog log;
    ASSERT_TRUE(skeleton->Save(String())) << log.All();
    const Bytes first = SavedFile();
    ASSERT_FALSE(first.empty());
    skeleton->Release();

    auto* loaded = static_cast<GFXSkeleton*>(
        kernel->GetResourceFactory()->GetResource(ResourceType::Skeleton, String("Rig"), String(), false));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetJointCount(), 2u);
    EXPECT_EQ(loaded->GetJointAt(loaded->FindJointIndex(Key("Arm"))).vBindTranslation, Vector3(1, 1, 0));
    ASSERT_TRUE(loaded->Save(String()));
    EXPECT_EQ(SavedFile(), first);
    loaded->Release();
}

TEST_F(SkeletonFileTest, ASkeletonPastTheGameBudgetDoesNotLoadWithTheBudgetsLineAlone)
{
    Resource* created =
        kernel->GetResourceFactory()->CreateNamedResource(ResourceType::Skeleton, String("Big"), String());
    ASSERT_NE(created, nullptr);
    auto* skeleton = static_cast<GFXSkeleton*>(created);
    // A name past the limit could not be read back: it is refused.
    EXPECT_FALSE(skeleton->AddJoint(String(std::string(GFXSkeleton::kMaxJointNameBytes + 1, 'j').c_str()), {}, {}, {1, 1, 1}));
    // The leading number makes the names differ. They come to 100190 bytes, well above the 65536
    // allowed for the load below.
    for (int j = 0; j < 100; ++j)
        ASSERT_TRUE(skeleton->AddJoint(String((std::to_string(j) + std::string(1000, 'j')).c_str()), {}, {}, {1, 1, 1}));
    ASSERT_TRUE(skeleton->Save(String()));
    skeleton->Release();

    const u64 before = GameBudget::GetUsed();
    GameBudget::SetLimit(before + (1 << 16));
    WarningLog log;
    Resource* loaded = kernel->GetResourceFactory()->GetResource(ResourceType::Skeleton, String("Big"), String(), false);
    // Lifted straight after the load, before the checks, so a failure cannot leave the limit in
    // place.
    GameBudget::Reset();
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(GameBudget::GetUsed(), before);
    EXPECT_EQ(log.Matching("Skeleton joint of").size(), 1u) << log.All();
    EXPECT_TRUE(log.Matching("Malformed skeleton file").empty()) << log.All();
    if (loaded != nullptr)
        loaded->Release();
}
