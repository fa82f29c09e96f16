// The mesh package from scripts: buffers written under a lock and read back, index sizes,
// levels of detail, the normals' angle rule and morphing.
#include "MeshAPITestsSupport.h"

#include <cmath>

using namespace MeshAPITestsSupport;

namespace {

class MeshPackage : public MeshAPITest {
protected:
    // A named mesh of one subset without index buffer whose vertices the test sets.
    GFXMesh* MakeMesh(const char* name, const std::vector<Vector3>& positions)
    {
        auto* mesh = static_cast<GFXMesh*>(AddResource(ResourceType::Mesh, name));
        GFXMeshSubset* subset = mesh != nullptr ? mesh->AddSubset() : nullptr;
        GFXVertexBuffer* buffer = GFXVertexBuffer::Create(1, GFXBuffer::kUsageStatic, 0, u32(positions.size()));
        EXPECT_TRUE(subset != nullptr && buffer != nullptr);
        if (subset == nullptr || buffer == nullptr)
            return nullptr;
        subset->SetVertexBuffer(buffer);
        buffer->Release();
        EXPECT_TRUE(buffer->Lock(GFXBuffer::kLockWrite));
        for (u32 i = 0; i < positions.size(); ++i)
            buffer->SetPosition(i, positions[i]);
        buffer->Unlock();
        return mesh;
    }
};

TEST_F(MeshPackage, RuntimeQuadWrittenUnderALockReadsBack)
{
    const std::string out = RunWith(
        "local h = shape.createRuntimeMesh(b) "
        "local ok = mesh.addSubset(h) and mesh.createSubsetVertexBuffer(h, 0, 4) "
        "local locked = mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeWrite) "
        "for i = 0, 3 do "
        "  mesh.setSubsetVertexPosition(h, 0, i, i, i * 2, -i) "
        "  mesh.setSubsetVertexNormal(h, 0, i, 0, 1, 0) "
        "  mesh.setSubsetVertexTexCoord(h, 0, i, 0, i / 4, 1 - i / 4) "
        "end "
        "mesh.unlockSubsetVertexBuffer(h, 0) "
        "local unlocked = native.describe(mesh.getSubsetVertexPosition(h, 0, 3)) "
        "mesh.lockSubsetVertexBuffer(h, 0, mesh.kLockModeRead) "
        "local r = native.describe(ok, locked, mesh.getSubsetVertexCount(h, 0)) .. '|' .. unlocked .. '|' .. "
        "  native.describe(mesh.getSubsetVertexPosition(h, 0, 3)) .. '|' .. "
        "  native.describe(mesh.getSubsetVertexNormal(h, 0, 2)) .. '|' .. "
        "  native.describe(mesh.getSubsetVertexTexCoord(h, 0, 1, 0)) .. '|' .. "
        "  native.describe(shape.getMeshVertexCount(b), shape.getMeshTriangleCount(b)) "
        "mesh.unlockSubsetVertexBuffer(h, 0) "
        "return r");
    EXPECT_EQ(out, "true,true,4|nil,nil,nil|3,6,-3|0,1,0|0.25,0.75|4,1");
}

// A 16-bit buffer keeps the low 16 bits of a value; a 32-bit one the value itself.
TEST_F(MeshPackage, IndexValuesKeepTheirBufferSize)
{
    struct Case {
        const char* create; // extra arguments of createSubsetIndexBuffer after the count
        const char* value;
    };
    for (const Case& c : {Case{"", "4464"}, Case{", false", "4464"}, Case{", true", "70000"}, Case{", 1", "70000"}}) {
        RemakeWorld();
        EXPECT_EQ(RunWith(std::string("mesh.createSubsetIndexBuffer(m, 0, 0, 3") + c.create +
                          ") mesh.lockSubsetIndexBuffer(m, 0, 0, mesh.kLockModeReadWrite) "
                          "mesh.setSubsetIndexValue(m, 0, 0, 1, 70000) "
                          "local r = native.describe(mesh.getSubsetIndexValue(m, 0, 0, 1), "
                          "mesh.getSubsetIndexValue(m, 0, 0, 3), mesh.getSubsetIndexCount(m, 0, 0)) "
                          "mesh.unlockSubsetIndexBuffer(m, 0, 0) return r"),
                  std::string(c.value) + ",nil,3")
            << c.create;
    }
}

TEST_F(MeshPackage, LevelsOfDetailAreCreatedAndEmptied)
{
    EXPECT_EQ(RunWith("local r = '' "
                      "local function step(x) r = r .. native.describe(x, mesh.getSubsetLODCount(m, 0)) .. ' ' end "
                      "step(mesh.createSubsetIndexBuffer(m, 0, 2, 30)) " // 2 > main + no LOD
                      "step(mesh.createSubsetIndexBuffer(m, 0, 1, 30)) "
                      "step(mesh.createSubsetIndexBuffer(m, 0, 2, 12, false, 0.25)) "
                      "step(mesh.createSubsetIndexBuffer(m, 0, 1, 9)) "   // replaces LOD entry 0
                      "step(mesh.getSubsetIndexCount(m, 0, 1)) "
                      "mesh.destroySubsetIndexBuffer(m, 0, 2) step(mesh.getSubsetIndexCount(m, 0, 2)) "
                      "mesh.destroySubsetIndexBuffer(m, 0, 3) step(mesh.getSubsetIndexCount(m, 0, 1)) "
                      "mesh.setSubsetValidIndexCount(m, 0, 0, 1000) step(mesh.getSubsetValidIndexCount(m, 0, 0)) "
                      "mesh.destroySubsetIndexBuffers(m, 0, false) step(mesh.getSubsetIndexCount(m, 0, 0)) "
                      "return r"),
              "false,1 true,2 true,3 true,3 9,3 0,3 9,3 6,3 0,0 ");
}

// The angle rounds to whole degrees, a half going down: 178.5 stays below the 179 from which
// the whole subset is smoothed. Two triangles share an edge with normals 178.7 degrees apart.
TEST_F(MeshPackage, NormalsFollowTheRoundedAngle)
{
    const f32 c = std::cos(1.3f * 0.017453292f), s = std::sin(1.3f * 0.017453292f);
    GFXMesh* fold = MakeMesh("Fold", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}, {c, 0, s}});
    ASSERT_NE(fold, nullptr);
    GFXVertexBuffer* buffer = fold->GetSubsetAt(0)->GetVertexBuffer();
    struct Case {
        const char* angle;
        bool smooth;
    };
    for (const Case& k : {Case{"0.4", false}, Case{"0.6", false}, Case{"178.5", false}, Case{"178.6", true},
                          Case{"0/0", false}}) {
        RunWith(std::string("mesh.computeSubsetVertexNormals(mesh.getResourceHandle('Fold'), 0, ") + k.angle + ")");
        const Vector3 n = buffer->GetNormal(0).GetNormalized();
        if (k.smooth)
            EXPECT_GT(n.x, 0.99f) << k.angle;
        else
            EXPECT_GT(n.z, 0.9999f) << k.angle << " " << n.x;
    }
}

TEST_F(MeshPackage, MorphBlendsClampsAndLimitsTheDistance)
{
    MakeMesh("Base", {{0, 0, 0}, {1, 1, 1}});
    MakeMesh("Target", {{4, 0, 0}, {1, 1, 1}});
    MakeMesh("Out", {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
    struct Case {
        const char* call;
        const char* result;
    };
    for (const Case& k : {Case{"morphSubsetVertexPositions(o, 0, a, 0, t, 0, 0.5)", "2,0,0|1,1,1|9,9,9"},
                          Case{"morphSubsetVertexPositions(o, 0, a, 0, t, 0, 3)", "4,0,0|1,1,1|9,9,9"},
                          Case{"morphSubsetVertexPositionsAbsolute(o, 0, a, 0, t, 0, 1.5)", "1.5,0,0|1,1,1|9,9,9"},
                          Case{"morphSubsetVertexPositionsAbsolute(o, 0, a, 0, t, 0, 0)", "0,0,0|1,1,1|9,9,9"},
                          Case{"morphSubsetVertexPositions(o, 0, a, 1, t, 0, 0.5)", "9,9,9|9,9,9|9,9,9"},
                          Case{"morphSubsetVertexPositions(o, 0, a, 0, n, 0, 0.5)", "9,9,9|9,9,9|9,9,9"}}) {
        RunWith("local o, a, t = mesh.getResourceHandle('Out'), mesh.getResourceHandle('Base'), "
                "mesh.getResourceHandle('Target') "
                "mesh.lockSubsetVertexBuffer(o, 0, mesh.kLockModeWrite) "
                "for i = 0, 2 do mesh.setSubsetVertexPosition(o, 0, i, 9, 9, 9) end "
                "mesh.unlockSubsetVertexBuffer(o, 0) mesh." +
                std::string(k.call));
        EXPECT_EQ(RunWith("local o = mesh.getResourceHandle('Out') mesh.lockSubsetVertexBuffer(o, 0, 1) "
                          "local r = native.describe(mesh.getSubsetVertexPosition(o, 0, 0)) .. '|' .. "
                          "native.describe(mesh.getSubsetVertexPosition(o, 0, 1)) .. '|' .. "
                          "native.describe(mesh.getSubsetVertexPosition(o, 0, 2)) "
                          "mesh.unlockSubsetVertexBuffer(o, 0) return r"),
                  k.result)
            << k.call;
    }
}

// Only loaded meshes answer, by the name as given, and only resource handles of the mesh type
// are meshes.
TEST_F(MeshPackage, ResourceHandlesNameLoadedMeshesOnly)
{
    EXPECT_EQ(RunWith("return native.describe(m, mesh.getResourceHandle('Nowhere'), mesh.getSubsetCount(m), "
                      "mesh.getSubsetCount(s), mesh.getSubsetCount(u), mesh.addSubset(n))"),
              "h15:Quad,nil,1,0,0,false");
}

// A handle's entry holds its own reference until the outermost call ends: a mesh whose last
// owner lets it go in the middle of a handler is still there for the handle.
TEST_F(MeshPackage, HandlesKeepTheirMeshUntilTheCallEnds)
{
    quad->AddRef();
    const u32 references = quad->GetRefCount();
    EXPECT_EQ(RunWith("local h = shape.createRuntimeMesh(s) shape.setMesh(s, nil) "
                      "return native.describe(mesh.getSubsetCount(h), mesh.addSubset(h), mesh.getSubsetCount(h))"),
              "0,true,1");
    EXPECT_EQ(quad->GetRefCount(), references - 1); // the instance went and gave its reference back
    quad->Release();
}

} // namespace
