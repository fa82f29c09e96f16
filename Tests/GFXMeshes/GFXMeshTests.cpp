/*
 * Tests how meshes are saved, loaded, bounded, tied to skeletons and copied. Input is either built
 * with engine calls or laid out with MeshWriter and ResourceWriter, then read through the resource
 * factory or straight from a File in memory; the checks compare fields, saved bytes and logged
 * warnings. Tests on MeshFileTest restart the kernel and work in a scratch folder. Buffers, meshes
 * and skeletons are reference counted, so a test gives up its own reference after handing an
 * object on, and releases a mesh from LoadMesh even when the load failed.
 */
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include "GFXMeshTestSupport.h"
#include "MeshWriter.h"
#include "ResourceWriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace Corvane::EngineCore;
using namespace GFXMeshTestSupport;
using Corvane::Tools::MeshWriter;
using Corvane::Tools::ResourceWriter;

namespace {

using VB = GFXVertexBuffer;
using IB = GFXIndexBuffer;

u32 Key(const char* name)
{
    return GFXSkeleton::ComputeJointKey(String(name));
}

// The two legs differ in length so that swapped axes would show: the box ends at (2, 3, 0), and
// the corner farthest from the origin is (0, 3, 0), which makes the expected sphere radius 3.
std::vector<MeshWriter::Vertex> Triangle()
{
    return {{{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{2, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 3, 0}, {0, 0, 1}, {0, 1}}};
}

// Position, normal and texture coordinate take 3 + 3 + 2 floats, hence the stride of 32 bytes that
// goes with layout 1. The version is that of the vertex record, which is numbered apart from the
// mesh file's.
std::string RawRecord(u8 version, const std::vector<MeshWriter::Vertex>& vertices)
{
    return MeshWriter::VertexRecord(version, u32(vertices.size()), 32, 1, MeshWriter::RawVertices(vertices));
}

// The usual starting subset, to which tests add flag bits together with the matching data: 0x1
// goes with indices, 0x2 with levels of detail, 0x4 with joints and, from version 8 on, 0x10 with
// tangents.
MeshWriter::Subset IndexedTriangle(u8 vertexVersion = 3)
{
    MeshWriter::Subset subset;
    subset.flags = 0x1;
    subset.vertices = RawRecord(vertexVersion, Triangle());
    subset.indices = MeshWriter::IndexRecord(true, 2, {0, 1, 2});
    subset.boxMin[0] = subset.boxMin[1] = subset.boxMin[2] = 0.0f;
    subset.boxMax[0] = 2.0f;
    subset.boxMax[1] = 3.0f;
    return subset;
}

Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes MeshFile(u8 version, const MeshWriter::Mesh& mesh)
{
    return ToBytes(ResourceWriter::File(ResourceWriter::kTagQvX, version, MeshWriter::MeshBody(version, mesh)));
}

// Loads the bytes into a fresh mesh; the result says whether the load succeeded.
bool LoadMesh(const Bytes& bytes, GFXMesh*& mesh)
{
    // The mesh is handed out before the load is tried, so the caller holds a reference and must
    // release it whether the result is true or false.
    mesh = static_cast<GFXMesh*>(GFXMesh::Create());
    File file;
    Fill(file, bytes);
    return mesh->LoadFromFile(file);
}

// Gives a test a freshly started kernel whose data folder is a scratch one, so that resources and
// files of one test do not reach the next.
class MeshFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        // A run that was cut off may have left files under the same process id, and a stale one
        // could then be loaded in place of a missing one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "Resources/Meshes");
        std::filesystem::create_directories(folder + "Resources/Skeletons");
        kernel->SetDataFolder(String(folder.c_str()));
    }
    void TearDown() override
    {
        kernel->Shutdown();
        std::filesystem::remove_all(folder);
    }
    void Write(std::string_view typeFolder, const char* name, const char* extension, const std::string& bytes)
    {
        ASSERT_TRUE(ResourceWriter::WriteFile(ResourceWriter::ResourcePath(folder, typeFolder, name, extension), bytes));
    }
    // A file that cannot be opened gives an empty result rather than an error, so check the
    // content before comparing two reads.
    Bytes Read(std::string_view typeFolder, const char* name, const char* extension) const
    {
        std::ifstream in(ResourceWriter::ResourcePath(folder, typeFolder, name, extension), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The cast is unchecked, so Kind has to be the class that belongs to the type passed in. A
    // failed load comes back as null; otherwise the caller releases the result.
    template <typename Kind>
    Kind* Get(u32 type, const char* name)
    {
        return static_cast<Kind*>(kernel->GetResourceFactory()->GetResource(type, String(name), String(), false));
    }

    Kernel* kernel = Kernel::GetInstance();
    std::string folder = ScratchPath("gfx-meshes-files") + "/";
};

bool Contains(const Bytes& haystack, const Bytes& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

} // namespace

// Files -----------------------------------------------------------------------------------------

TEST_F(MeshFileTest, SaveThenLoadThenSaveGivesTheSameBytes)
{
    // The skeleton is saved as a file of its own because the mesh file refers to it by name, and
    // the load further down has to find it.
    auto* skeleton = static_cast<GFXSkeleton*>(
        kernel->GetResourceFactory()->CreateNamedResource(ResourceType::Skeleton, String("Rig"), String()));
    ASSERT_TRUE(skeleton->AddJoint(String("Root"), {0, 1, 0}, {}, {1, 1, 1}));
    ASSERT_TRUE(skeleton->AddJoint(String("Arm"), {1, 0, 0}, {}, {1, 1, 1}, Key("Root")));
    ASSERT_TRUE(skeleton->Save(String()));

    auto* mesh = static_cast<GFXMesh*>(
        kernel->GetResourceFactory()->CreateNamedResource(ResourceType::Mesh, String("Hero"), String()));
    ASSERT_NE(mesh, nullptr);
    // Subset 0: quantised record (layout 1 with coarse texture coordinates), indices, a level
    // of detail, joints and tangents.
    GFXMeshSubset* rich = mesh->AddSubset();
    VB* vertices = VB::Create(1, VB::kUsageStatic, 0, 4);
    const Vector3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (u32 v = 0; v < 4; ++v) {
        vertices->SetPosition(v, corners[v]);
        vertices->SetTexCoord(v, {corners[v].x, corners[v].y});
        vertices->SetNormal(v, {0, 0, 1});
    }
    rich->SetVertexBuffer(vertices);
    // The subset holds its own reference by now, so the one from Create is given up; the same
    // pairing follows for the other buffers and the skeleton.
    vertices->Release();
    IB* indices = IB::Create(2, IB::kUsageStatic, 0, 6);
    const u32 order[6] = {0, 1, 2, 2, 1, 3};
    for (u32 i = 0; i < 6; ++i)
        indices->SetIndex(i, order[i]);
    rich->SetIndexBuffer(indices);
    indices->Release();
    IB* lod = IB::Create(4, IB::kUsageStatic, 0, 3);
    rich->AddLOD(lod, 0.5f);
    lod->Release();
    // Child before parent: a subset's joint order is its own, and the index into the skeleton is
    // found by key when the skeleton is set.
    rich->AddJoint(Key("Arm"));
    rich->AddJoint(Key("Root"));
    ASSERT_TRUE(rich->ComputeVertexTangents());
    // Subset 1: a raw record of a layout that is never quantised.
    GFXMeshSubset* plain = mesh->AddSubset();
    VB* coloured = VB::Create(5, VB::kUsageStatic, 0, 3);
    for (u32 v = 0; v < 3; ++v) {
        // The doubled corners reach (2, 0, 0) and (0, 2, 0), past the unit square of subset 0, so
        // the mesh box expected after the load ends at (2, 2, 0).
        coloured->SetPosition(v, corners[v] * 2.0f);
        coloured->SetColor(v, 0xFF8040C0u + v);
    }
    plain->SetVertexBuffer(coloured);
    coloured->Release();
    // Subset 2: no vertices at all still writes a vertex record.
    mesh->AddSubset();
    // Set after the joints were added, because this step turns their keys into skeleton joint
    // indices.
    mesh->SetSkeleton(skeleton);
    skeleton->Release();
    WarningLog log;
    ASSERT_TRUE(mesh->Save(String())) << log.All();
    mesh->Release();
    const Bytes first = Read("Meshes/", "Hero", "msh");
    // Marker, version 3, 4 vertices, stride 32, layout 1, quantised.
    EXPECT_TRUE(Contains(first, {0xFF, 0xFF, 0xFF, 0xFF, 3, 4, 0, 0, 0, 32, 1, 1}));

    GFXMesh* loaded = Get<GFXMesh>(ResourceType::Mesh, "Hero");
    ASSERT_NE(loaded, nullptr) << log.All();
    ASSERT_EQ(loaded->GetSubsetCount(), 3u);
    ASSERT_NE(loaded->GetSkeleton(), nullptr);
    const GFXMeshSubset* back = loaded->GetSubsetAt(0);
    EXPECT_EQ(back->GetLODCount(), 1u);
    ASSERT_EQ(back->GetJointCount(), 2u);
    EXPECT_EQ(back->GetJoint(0).iJointIndex, loaded->GetSkeleton()->FindJointIndex(Key("Arm")));
    ASSERT_NE(back->GetTangentBuffer(), nullptr);
    EXPECT_EQ(back->GetVertexBuffer()->GetPosition(3), Vector3(1, 1, 0));
    EXPECT_EQ(loaded->GetSubsetAt(1)->GetVertexBuffer()->GetColor(2), 0xFF8040C2u);
    EXPECT_EQ(loaded->GetSubsetAt(2)->GetVertexBuffer()->GetVertexCount(), 0u);
    EXPECT_EQ(loaded->GetBoundingBox().max, Vector3(2, 2, 0));
    // This overwrites the file already read into first, so the comparison sets the second save
    // against the first; a saved field lost or reordered by the load would show as a difference.
    ASSERT_TRUE(loaded->Save(String()));
    EXPECT_EQ(Read("Meshes/", "Hero", "msh"), first);
    loaded->Release();
}

// Every version the reader accepts, with the conversions it makes on load.
TEST_F(MeshFileTest, OldVersionsLoadWithTheirConversions)
{
    // Names and keys are both filled in because a version-1 skeleton refers to joints by name and
    // a version-2 skeleton by key. Arm sits at (1, 0, 0) from Root, which sits at (0, 1, 0), so
    // Arm's bind translation must be (1, 1, 0).
    MeshWriter::Joint root, arm;
    root.name = "Root";
    root.key = Key("Root");
    root.translation[1] = 1.0f;
    arm.name = "Arm";
    arm.parentName = "Root";
    arm.key = Key("Arm");
    arm.parentKey = Key("Root");
    arm.translation[0] = 1.0f;
    Write("Skeletons/", "RigV1", "ske", ResourceWriter::File("QvX", 1, MeshWriter::SkeletonBody(1, 0, {root, arm})));
    Write("Skeletons/", "RigV2", "ske", ResourceWriter::File("QvX", 2, MeshWriter::SkeletonBody(2, 0, {root, arm})));

    struct Case {
        const char* name;
        u8 version;
        // Filled by position: mesh flags (1 for a skeleton), sphere as centre and radius, box
        // minimum, box maximum, subsets, skeleton name. Some cases give a sphere that the loader
        // has to replace.
        MeshWriter::Mesh mesh;
        std::function<void(GFXMesh&)> check;
    };
    std::vector<Case> cases;
    {
        // Version 1: no sphere, a legacy name, vertex records without marker, index records
        // without marker.
        MeshWriter::Subset subset;
        subset.flags = 0x1;
        subset.vertices = RawRecord(0, Triangle());
        subset.indices = MeshWriter::IndexRecord(false, 2, {2, 1, 0});
        cases.push_back({"V1", 1, {0, {}, {}, {}, {subset}, ""}, [](GFXMesh& m) {
                             const GFXMeshSubset* s = m.GetSubsetAt(0);
                             EXPECT_EQ(s->GetVertexBuffer()->GetFormat(), 1u);
                             EXPECT_EQ(s->GetIndexBuffer()->GetIndex(0), 2u);
                             EXPECT_EQ(m.GetBoundingBox().max, Vector3(2, 3, 0));
                             EXPECT_EQ(m.GetBoundingSphere().radius, 3.0f);
                         }});
    }
    {
        // Version 2: neither sphere nor box; the vertex record has 16-bit positions.
        MeshWriter::Subset subset;
        subset.vertices = MeshWriter::QuantisedVertexRecordV2(Triangle());
        cases.push_back({"V2", 2, {0, {}, {}, {}, {subset}, ""}, [](GFXMesh& m) {
                             const VB* vb = m.GetSubsetAt(0)->GetVertexBuffer();
                             ASSERT_EQ(vb->GetVertexCount(), 3u);
                             EXPECT_NEAR(vb->GetPosition(1).x, 2.0f, 1e-6f);
                             EXPECT_NEAR(vb->GetPosition(2).y, 3.0f, 1e-6f);
                             EXPECT_EQ(vb->GetNormal(0), Vector3(0, 0, 1));
                             EXPECT_NEAR(m.GetBoundingSphere().radius, 3.0f, 1e-6f);
                         }});
    }
    {
        // Version 6: joints are stored by name and become the CRC-32 of the name; the skeleton
        // is an old version-1 file.
        MeshWriter::Subset subset = IndexedTriangle(2);
        subset.flags |= 0x4;
        // Arm is in the skeleton and Nobody is not: the unmatched joint keeps its key but gets
        // index 0xFF, and the mesh still loads.
        subset.jointNames = {"Arm", "Nobody"};
        cases.push_back({"V6", 6, {1, {0, 0, 0, 9}, {}, {}, {subset}, "RigV1"}, [](GFXMesh& m) {
                             const GFXMeshSubset* s = m.GetSubsetAt(0);
                             ASSERT_EQ(s->GetJointCount(), 2u);
                             EXPECT_EQ(s->GetJoint(0).iKey, Key("Arm"));
                             ASSERT_NE(m.GetSkeleton(), nullptr);
                             EXPECT_EQ(s->GetJoint(0).iJointIndex, m.GetSkeleton()->FindJointIndex(Key("Arm")));
                             EXPECT_EQ(s->GetJoint(1).iKey, Key("Nobody"));
                             EXPECT_EQ(s->GetJoint(1).iJointIndex, 0xFFu);
                             EXPECT_EQ(m.GetSkeleton()->GetJointAt(s->GetJoint(0).iJointIndex).vBindTranslation,
                                       Vector3(1, 1, 0));
                         }});
    }
    {
        // Version 7: a tangent flag has no record before version 8; keys; a version-2 skeleton.
        MeshWriter::Subset subset = IndexedTriangle();
        // The tangent bit is set with no tangent bytes behind it. The reader has to clear the bit;
        // if it looked for a record, it would read bytes that belong to something else or run off
        // the end.
        subset.flags |= 0x4 | 0x10;
        subset.jointKeys = {Key("Root")};
        cases.push_back({"V7", 7, {1, {0, 0, 0, 9}, {}, {}, {subset}, "RigV2"}, [](GFXMesh& m) {
                             const GFXMeshSubset* s = m.GetSubsetAt(0);
                             EXPECT_EQ(s->GetTangentBuffer(), nullptr);
                             EXPECT_EQ(s->GetFlags() & GFXMeshSubset::kFlagHasTangents, 0u);
                             ASSERT_NE(m.GetSkeleton(), nullptr);
                             EXPECT_EQ(s->GetJoint(0).iJointIndex, m.GetSkeleton()->FindJointIndex(Key("Root")));
                         }});
    }
    {
        // Version 8: tangent records; no box, so it is computed. A version-0 vertex record of
        // stride 4 holds colours whatever its layout byte says.
        MeshWriter::Subset subset = IndexedTriangle(1);
        subset.flags |= 0x10;
        // Three vertices of 16 bytes make the 48 bytes of data. The stored sphere radius of 99 in
        // this case must give way to the 3 computed from the triangle.
        subset.tangents = MeshWriter::VertexRecord(3, 3, 16, 4, std::string(48, '\0'));
        MeshWriter::Subset colours;
        // Two vertices of 4 bytes with layout 7 claimed; format 3 is expected all the same. The
        // second colour is bytes 05 06 07 08, which read little-endian give 0x08070605.
        colours.vertices = MeshWriter::VertexRecord(0, 2, 4, 7, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
        cases.push_back({"V8", 8, {0, {0, 0, 0, 99}, {}, {}, {subset, colours}, ""}, [](GFXMesh& m) {
                             ASSERT_NE(m.GetSubsetAt(0)->GetTangentBuffer(), nullptr);
                             EXPECT_EQ(m.GetSubsetAt(0)->GetBoundingBox().max, Vector3(2, 3, 0));
                             EXPECT_EQ(m.GetBoundingSphere().radius, 3.0f);
                             const VB* c = m.GetSubsetAt(1)->GetVertexBuffer();
                             EXPECT_EQ(c->GetFormat(), 3u);
                             EXPECT_EQ(c->GetColor(1), 0x08070605u);
                         }});
    }
    {
        // Version 10 with no subsets: volumes all zero.
        cases.push_back({"Empty", 10, {0, {1, 2, 3, 4}, {1, 1, 1}, {2, 2, 2}, {}, ""}, [](GFXMesh& m) {
                             // The file stores a radius of 4 and a box from 1 to 2, and neither
                             // survives. The radius is exactly 0 here, unlike a mesh whose single
                             // vertex lies at the origin, which gets 0.01.
                             EXPECT_EQ(m.GetSubsetCount(), 0u);
                             EXPECT_EQ(m.GetBoundingSphere().radius, 0.0f);
                             EXPECT_EQ(m.GetBoundingBox().max, Vector3(0, 0, 0));
                         }});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("Meshes/", c.name, "msh", ResourceWriter::File("QvX", c.version, MeshWriter::MeshBody(c.version, c.mesh)));
        WarningLog log;
        GFXMesh* mesh = Get<GFXMesh>(ResourceType::Mesh, c.name);
        ASSERT_NE(mesh, nullptr) << log.All();
        // An ASSERT inside a check ends that check alone, so the mesh is still released.
        c.check(*mesh);
        mesh->Release();
    }
}

TEST_F(MeshFileTest, AMissingSkeletonIsDroppedWithAWarning)
{
    MeshWriter::Mesh body{1, {}, {}, {}, {IndexedTriangle()}, "Nowhere"};
    Write("Meshes/", "Orphan", "msh", ResourceWriter::File("QvX", 10, MeshWriter::MeshBody(10, body)));
    WarningLog log;
    GFXMesh* mesh = Get<GFXMesh>(ResourceType::Mesh, "Orphan");
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(log.Contains("Could not load skeleton")) << log.All();
    EXPECT_EQ(mesh->GetMeshFlags() & GFXMesh::kFlagHasSkeleton, 0u);
    EXPECT_EQ(mesh->GetSkeleton(), nullptr);
    mesh->Release();
}

// A mesh loads at most the limit's subsets: one more is refused before any is read, with one line
// and no "malformed" beside it. A quit asked for ends the load at the next subset, the same way.
TEST_F(MeshFileTest, SubsetsPastTheLimitAndAQuitEndTheLoadWithOneLine)
{
    struct Case {
        const char* name;
        u32 subsets;
        bool quit;
        const char* line; // null when the mesh loads
    };
    // The limit is 16384, so 16384 subsets load and 16385 do not; the expected line spells both
    // numbers out and has to change along with the constant. The quitting case has 2 subsets, well
    // inside the limit, so the quit request is what stops it.
    const Case cases[] = {
        {"AtTheLimit", ResourceLimits::kMaxMeshSubsets, false, nullptr},
        {"PastTheLimit", ResourceLimits::kMaxMeshSubsets + 1, false,
         "Mesh 'PastTheLimit' refused: 16385 subsets, more than the 16384 a mesh may have"},
        // The quit request cannot be taken back: the last case (each test runs in its own process).
        {"Quitting", 2, true, "Mesh 'Quitting' not loaded: the player is quitting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshWriter::Mesh body;
        body.subsets.assign(c.subsets, IndexedTriangle());
        Write("Meshes/", c.name, "msh", ResourceWriter::File("QvX", 10, MeshWriter::MeshBody(10, body)));
        if (c.quit)
            ScriptInterrupt::Request();
        WarningLog log;
        GFXMesh* mesh = Get<GFXMesh>(ResourceType::Mesh, c.name);
        if (c.line == nullptr) {
            ASSERT_NE(mesh, nullptr) << log.All();
            EXPECT_EQ(mesh->GetSubsetCount(), c.subsets);
            EXPECT_TRUE(log.Empty()) << log.All();
            mesh->Release();
            continue;
        }
        EXPECT_EQ(mesh, nullptr);
        // Comparing the whole list, not searching it, is what proves that no second warning was
        // logged.
        EXPECT_EQ(log.Get(), std::vector<std::string>{c.line});
    }
}

// Every cut of a valid file fails without touching memory it does not own, and so does every
// lying count or index.
TEST(MeshRecordTest, CutAndLyingFilesFailCleanly)
{
    MeshWriter::Subset subset = IndexedTriangle();
    subset.flags |= 0x2 | 0x4;
    subset.lods = {{0.5f, MeshWriter::IndexRecord(true, 2, {0, 1, 2})}};
    subset.jointKeys = {1, 2};
    // No skeleton is named, so joint keys 1 and 2 match nothing, and the file still loads. It also
    // leaves the subset last in the body, which the offsets further down count on.
    const MeshWriter::Mesh good{0, {0, 0, 0, 3}, {0, 0, 0}, {2, 3, 0}, {subset}, ""};
    const Bytes whole = MeshFile(10, good);
    GFXMesh* mesh = nullptr;
    // The uncut file has to load first, or the failures below would prove nothing about the cuts.
    ASSERT_TRUE(LoadMesh(whole, mesh));
    mesh->Release();
    {
        WarningLog quiet;
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            EXPECT_FALSE(LoadMesh(Bytes(whole.begin(), whole.begin() + cut), mesh)) << cut;
            mesh->Release();
        }
    }

    struct Lie {
        const char* what;
        std::function<void(MeshWriter::Mesh&)> edit;
        Bytes body;
    };
    // A lie changes one thing and keeps the rest consistent. Three vertices allow indices 0 to 2,
    // so 3 and 7 are out of range; index size 3 is neither 2 nor 4; a stride of 28 is 4 short of
    // layout 1's 32, with 3 * 28 = 84 bytes supplied so that the data is not also too short.
    const std::vector<Lie> lies = {
        {"index past the vertices", [](MeshWriter::Mesh& m) { m.subsets[0].indices = MeshWriter::IndexRecord(true, 2, {0, 1, 3}); }, {}},
        {"LOD index past the vertices",
         [](MeshWriter::Mesh& m) { m.subsets[0].lods[0].second = MeshWriter::IndexRecord(false, 4, {0, 7, 1}); }, {}},
        {"index size 3", [](MeshWriter::Mesh& m) { m.subsets[0].indices = MeshWriter::IndexRecord(true, 3, {}); }, {}},
        {"stride below the layout",
         [](MeshWriter::Mesh& m) { m.subsets[0].vertices = MeshWriter::VertexRecord(3, 3, 28, 1, std::string(84, '\0')); }, {}},
    };
    for (const Lie& lie : lies) {
        MeshWriter::Mesh edited = good;
        lie.edit(edited);
        WarningLog log;
        EXPECT_FALSE(LoadMesh(MeshFile(10, edited), mesh)) << lie.what;
        mesh->Release();
    }
    // Counts far beyond the bytes left are refused before anything is reserved for them.
    for (u32 field : {0u, 1u, 2u}) {
        std::string body = MeshWriter::MeshBody(10, good);
        // Rebuilt for its length alone: the subset is the last thing in the body, so its start is
        // the body's size less this record's.
        const std::string subsetRecord = MeshWriter::SubsetRecord(10, subset);
        const size_t subsetStart = body.size() - subsetRecord.size();
        size_t at = 0;
        if (field == 0) {
            at = subsetStart - 4; // subset count
        } else {
            // The LOD count follows the vertex and index records; the joint count follows the LODs.
            const size_t lodCount = subsetStart + 8 + subset.vertices.size() + subset.indices.size();
            // From the LOD count, 4 bytes for the count itself, 4 for the level's 0.5 and then its
            // index record lead to the joint count.
            at = field == 1 ? lodCount : lodCount + 4 + 4 + subset.lods[0].second.size();
        }
        // Four bytes of 0x7F make 2139062143, a count that stays positive even when read as
        // signed.
        for (int i = 0; i < 4; ++i)
            body[at + i] = char(0x7F);
        WarningLog log;
        EXPECT_FALSE(LoadMesh(ToBytes(ResourceWriter::File("QvX", 10, body)), mesh)) << field;
        mesh->Release();
    }
}

// Meshes ----------------------------------------------------------------------------------------

TEST(GFXMeshTest, TheSphereIsCentredAtTheOriginAndAtLeastOneHundredth)
{
    // The first point is sqrt(9 + 16) = 5 from the origin. The second has distance 0 and gets the
    // least radius, 0.01.
    for (const auto& [point, radius] : {std::pair{Vector3(3, 4, 0), 5.0f}, std::pair{Vector3(0, 0, 0), 0.01f}}) {
        auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
        VB* vb = VB::Create(5, VB::kUsageStatic, 0, 1);
        vb->SetPosition(0, point);
        mesh->AddSubset()->SetVertexBuffer(vb);
        vb->Release();
        mesh->ComputeBoundingVolumes(true);
        EXPECT_EQ(mesh->GetBoundingSphere().center, Vector3(0, 0, 0));
        EXPECT_FLOAT_EQ(mesh->GetBoundingSphere().radius, radius);
        EXPECT_EQ(mesh->GetBoundingBox().max, point);
        mesh->UpdateBoundingBoxFromSubsets(true);
        // The radius after this call is the same number for both points, so it does not follow the
        // vertices; the fitted value is the one from ComputeBoundingVolumes.
        EXPECT_EQ(mesh->GetBoundingSphere().radius, 17320506.0f);
        // Index 1 is one past the single subset: the call changes nothing, and the count stays 1.
        mesh->RemoveSubset(1);
        EXPECT_EQ(mesh->GetSubsetCount(), 1u);
        mesh->RemoveSubset(0);
        EXPECT_EQ(mesh->GetSubsetCount(), 0u);
        mesh->Release();
    }
}

TEST(GFXMeshTest, SkeletonsAreHeldOnceAndLargeSubsetsWarnOfCPUSkinning)
{
    auto* skeleton = static_cast<GFXSkeleton*>(GFXSkeleton::Create());
    for (u32 j = 0; j < 20; ++j)
        ASSERT_TRUE(skeleton->AddJoint(String(("J" + std::to_string(j)).c_str()), {}, {}, {1, 1, 1}));
    // 18 joints do not bring the warning and 19 do, which pins the threshold between them. The
    // skeleton has 20 joints, so both subsets find what they name.
    for (const auto& [joints, warns] : {std::pair{18u, false}, std::pair{19u, true}}) {
        auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
        mesh->SetName(String("Body"));
        GFXMeshSubset* subset = mesh->AddSubset();
        for (u32 j = 0; j < joints; ++j)
            subset->AddJoint(Key(("J" + std::to_string(j)).c_str()));
        WarningLog log;
        mesh->SetSkeleton(skeleton);
        // Setting the same skeleton again must not take a second reference: the count of 2 is the
        // test's own and the mesh's one.
        mesh->SetSkeleton(skeleton);
        EXPECT_EQ(skeleton->GetRefCount(), 2u);
        EXPECT_NE(mesh->GetMeshFlags() & GFXMesh::kFlagHasSkeleton, 0u);
        EXPECT_EQ(subset->GetJoint(joints - 1).iJointIndex, skeleton->FindJointIndex(Key(("J" + std::to_string(joints - 1)).c_str())));
        EXPECT_EQ(log.Contains("Detected 19 skeleton joints for subset 0 of mesh 'Body', skinning will be performed on the CPU"),
                  warns)
            << log.All();
        mesh->Release();
        EXPECT_EQ(skeleton->GetRefCount(), 1u);
    }
    skeleton->Release();
}

TEST(GFXMeshTest, CopiesHaveTheirOwnSubsetsAndShareTheSkeleton)
{
    auto* skeleton = static_cast<GFXSkeleton*>(GFXSkeleton::Create());
    ASSERT_TRUE(skeleton->AddJoint(String("J"), {}, {}, {1, 1, 1}));
    auto* source = static_cast<GFXMesh*>(GFXMesh::Create());
    GFXMeshSubset* subset = source->AddSubset();
    VB* vb = VB::Create(5, VB::kUsageStatic, 0, 3);
    subset->SetVertexBuffer(vb);
    // The source's subset still holds this buffer, so the pointer stays valid as an address to
    // compare with the copy's.
    vb->Release();
    subset->AddJoint(Key("J"));
    source->SetSkeleton(skeleton);
    auto* copy = static_cast<GFXMesh*>(GFXMesh::Create());
    EXPECT_FALSE(copy->CopyFrom(nullptr));
    ASSERT_TRUE(copy->CopyFrom(source));
    ASSERT_EQ(copy->GetSubsetCount(), 1u);
    EXPECT_NE(copy->GetSubsetAt(0)->GetVertexBuffer(), vb);
    EXPECT_EQ(copy->GetSubsetAt(0)->GetVertexBuffer()->GetVertexCount(), 3u);
    EXPECT_EQ(copy->GetSkeleton(), skeleton);
    EXPECT_EQ(copy->GetSubsetAt(0)->GetJoint(0).iJointIndex, 0u);
    // One reference for the test, one for the source and one for the copy: the skeleton is shared,
    // while the vertex buffer is not.
    EXPECT_EQ(skeleton->GetRefCount(), 3u);
    copy->Release();
    source->Release();
    skeleton->Release();
}
