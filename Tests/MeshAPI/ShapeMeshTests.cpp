// The shape package's mesh functions: the mesh an object draws, runtime meshes, opacity, masks,
// options, instance materials and per-subset vertex colours.
#include "MeshAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/ScriptShapeArguments.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

using namespace MeshAPITestsSupport;

namespace {

using ShapeMesh = MeshAPITest;

struct ShapeCase {
    std::string code; // Lua after the prologue
    std::string out;
};

TEST_F(ShapeMesh, MeshesSetGotAndMadeAtRunTime)
{
    for (const ShapeCase& c : std::vector<ShapeCase>{
             {"return native.describe(shape.getMesh(s), shape.getMesh(b), shape.getMesh(n), shape.getMeshName(s))",
              "h15:Quad,nil,nil,'Quad'"},
             // Clone with any value but nil and false; a new mesh is empty otherwise.
             {"local h = shape.createRuntimeMesh(s, 0) return native.describe(mesh.getSubsetCount(h), "
              "shape.getMeshVertexCount(s), shape.getMeshTriangleCount(s))",
              "1,4,2"},
             {"local h = shape.createRuntimeMesh(s, nil) return native.describe(mesh.getSubsetCount(h), "
              "shape.getMeshVertexCount(s), shape.getMeshName(s) == 'Quad')",
              "0,0,false"},
             {"local h = shape.createRuntimeMesh(s) return native.describe(mesh.getSubsetCount(h))", "0"},
             // An object without a shape gets one with an empty mesh.
             {"local h = shape.createRuntimeMesh(n) return native.describe(h ~= nil, shape.getMeshSubsetCount(n))",
              "true,0"},
             {"return native.describe(shape.createRuntimeMesh(u))", "nil"},
             // A nil mesh removes the instance of a shape; without a shape nothing is made.
             {"return native.describe(shape.setMesh(s, nil), shape.getMesh(s), shape.getMeshOpacity(s))", "true,nil,0"},
             {"return native.describe(shape.setMesh(n, nil), shape.getMesh(n))", "false,nil"},
             {"return native.describe(shape.setMesh(n, m), shape.getMesh(n), shape.getMeshSubsetCount(n))", "true,h15:Quad,1"},
             {"return native.describe(shape.setMesh(b, m), shape.getMeshName(b))", "true,'Quad'"},
             // Only mesh resources are meshes: another handle changes nothing.
             {"return native.describe(shape.setMesh(s, n), shape.setMesh(s, u), shape.getMeshName(s))", "false,false,'Quad'"},
             {"return native.describe(shape.setMesh(u, m))", "false"},
         }) {
        RemakeWorld();
        EXPECT_EQ(RunWith(c.code), c.out) << c.code;
    }
}

// What shape.createRuntimeMesh, shape.setMesh and shape.addCurve make comes from the game budget
// before it is made: the mesh's record, a shape attribute and a mesh instance made for it (with
// its entries for each subset of the mesh it draws), the curve list's first block. Short of that, the call fails and makes nothing; what it made is given back when
// its objects go.
TEST_F(ShapeMesh, RuntimeMeshesAndCurvesTakeWhatTheyMakeFromTheGameBudget)
{
    const u64 mesh = GFXMesh::GetRuntimeRecordBytes();
    const u64 attribute = ObjectShapeAttributes::GetAttributeBytes();
    const u64 instance = ObjectShapeAttributes::GetMeshInstanceBytes();
    const u64 curves = 4 * sizeof(GFXCurve) + 16;
    struct Case {
        const char* code;
        u64 wanted;
        const char* refused; // null: the call's own values need more room than it refuses at
        const char* made;
    };
    const Case cases[] = {
        {"return native.describe(shape.createRuntimeMesh(n) ~= nil, shape.getMeshSubsetCount(n))",
         mesh + attribute + instance, "false,0", "true,0"},
        {"return native.describe(shape.createRuntimeMesh(b) ~= nil, shape.getMesh(b) ~= nil)", mesh + instance,
         "false,false", "true,true"},
        {"return native.describe(shape.createRuntimeMesh(s) ~= nil, shape.getMeshName(s) == 'Quad')", mesh,
         nullptr, "true,false"},
        {"return native.describe(shape.addCurve(n, 0), shape.getCurveCount(n))", attribute + curves, "false,0", "true,1"},
        // The quad has one subset; an instance that is there already only changes its mesh.
        {"return native.describe(shape.setMesh(n, m), shape.getMesh(n) ~= nil)",
         attribute + ObjectShapeAttributes::GetMeshInstanceBytes(1), "false,false", "true,true"},
        {"return native.describe(shape.setMesh(b, m), shape.getMeshName(b))",
         instance + ObjectShapeAttributes::kInstanceBytesPerSubset, "false,''", "true,'Quad'"},
        {"return native.describe(shape.setMesh(s, m), shape.getMeshName(s))", 0, nullptr, "true,'Quad'"},
    };
    for (const Case& c : cases) {
        RemakeWorld();
        const u64 before = GameBudget::GetUsed();
        if (c.refused != nullptr) {
            GameBudget::SetLimit(before + c.wanted - 1);
            EXPECT_EQ(RunWith(c.code), c.refused) << c.code;
            EXPECT_EQ(GameBudget::GetUsed(), before) << c.code;
        }
        // A script call holds a little of the budget while it runs: the rest is what it made.
        GameBudget::SetLimit(0);
        EXPECT_EQ(RunWith(c.code), c.made) << c.code;
        EXPECT_EQ(GameBudget::GetUsed(), before + c.wanted) << c.code;
        GameBudget::Reset();
        RemakeWorld();
        EXPECT_EQ(GameBudget::GetUsed(), before) << c.code;
    }
}

TEST_F(ShapeMesh, OpacityMasksAndOptions)
{
    for (const ShapeCase& c : std::vector<ShapeCase>{
             {"shape.setMeshOpacity(s, 0.5) return native.describe(shape.getMeshOpacity(s) * 255)", "127"},
             {"shape.setMeshOpacity(s, 2) return native.describe(shape.getMeshOpacity(s) * 255)", "255"},
             {"shape.setMeshOpacity(s, -1) return native.describe(shape.getMeshOpacity(s))", "0"},
             {"shape.setMeshOpacity(b, 0.5) return native.describe(shape.getMeshOpacity(b), shape.getMeshOpacity(s))", "0,1"},
             {"return native.describe(shape.getMeshLightMaskBit(s, 0), shape.getMeshLightMaskBit(s, 1), "
              "shape.getMeshProjectorMaskBit(s, 0), shape.getMeshProjectorMaskBit(s, 1))",
              "true,false,true,false"},
             {"shape.setMeshLightMaskBit(s, 20, true) shape.setMeshLightMaskBit(s, 0, false) "
              "shape.setMeshProjectorMaskBit(s, 15, true) "
              "return native.describe(shape.getMeshLightMaskBit(s, 20), shape.getMeshLightMaskBit(s, 0), "
              "shape.getMeshProjectorMaskBit(s, 15))",
              "false,false,true"},
             {"shape.setMeshOption(s, 5, true) return native.describe(shape.getMeshOption(s, 4), "
              "shape.getMeshOption(s, shape.kMeshOptionDynamicOccluder), shape.getMeshOption(s, 32))",
              "true,true,false"},
             {"shape.setMeshOption(s, 5, true) shape.setMeshOption(s, 1, false) "
              "return native.describe(shape.getMeshOption(s, 1), shape.getMeshOption(s, 4), shape.getMeshOption(b, 4))",
              "false,true,false"},
         }) {
        RemakeWorld();
        EXPECT_EQ(RunWith(c.code), c.out) << c.code;
    }
    EXPECT_EQ(InstanceOf(shaped)->GetOptions(), GFXMeshInstance::kOptionStaticOccluder);
}

// Materials by name; subset indexes at or above the limit are refused before the instance's
// material array grows for them.
TEST_F(ShapeMesh, InstanceMaterialsAndTheSubsetIndexLimit)
{
    AddResource(ResourceType::Material, "Stone");
    AddResource(ResourceType::Material, "Rocks/Stone");
    for (const ShapeCase& c : std::vector<ShapeCase>{
             {"shape.setMeshSubsetMaterial(s, 0, 'Stone') return native.describe(shape.getMeshSubsetMaterialName(s, 0), "
              "shape.compareMeshSubsetMaterial(s, 0, 'Stone'), shape.compareMeshSubsetMaterial(s, 0, 'stone'))",
              "'Stone',true,false"},
             {"shape.setMeshSubsetMaterial(s, 10, 'Rocks/Stone') return native.describe(shape.getMeshSubsetMaterialName(s, 10), "
              "shape.compareMeshSubsetMaterial(s, 10, 'Stone'), shape.getMeshSubsetMaterialName(s, 11))",
              "'Rocks/Stone',false,''"},
             {"shape.setMeshSubsetMaterial(s, 0, 'Stone') shape.setMeshSubsetMaterial(s, 0, '') "
              "return native.describe(shape.getMeshSubsetMaterialName(s, 0))",
              "''"},
             {"shape.setMeshSubsetMaterial(s, 0, 'Stone') shape.setMeshSubsetMaterial(s, 0, 'Nowhere') "
              "return native.describe(shape.getMeshSubsetMaterialName(s, 0))",
              "'Stone'"},
             {"shape.setMeshMaterial(s, 'Stone') return native.describe(shape.getMeshSubsetMaterialName(s, 0), "
              "shape.getMeshSubsetMaterialName(s, 1))",
              "'Stone',''"},
             {"shape.setMeshSubsetMaterial(s, 255, 'Stone') shape.setMeshSubsetMaterial(s, 256, 'Stone') "
              "shape.setMeshSubsetMaterial(s, 4294967295, 'Stone') "
              "return native.describe(shape.getMeshSubsetMaterialName(s, 255), shape.getMeshSubsetMaterialName(s, 256))",
              "'Stone',''"},
         }) {
        RemakeWorld();
        EXPECT_EQ(RunWith(c.code), c.out) << c.code;
    }
    EXPECT_EQ(InstanceOf(shaped)->GetMaterialCount(), 256u);
    ScriptShapeArguments::SetSubsetIndexLimit(8);
    RemakeWorld();
    RunWith("shape.setMeshSubsetMaterial(s, 10, 'Stone')");
    ScriptShapeArguments::SetSubsetIndexLimit(ScriptShapeArguments::kDefaultSubsetIndexLimit);
    EXPECT_EQ(InstanceOf(shaped)->GetMaterialCount(), 0u);
}

TEST_F(ShapeMesh, VertexColourBuffers)
{
    for (const ShapeCase& c : std::vector<ShapeCase>{
             {"return native.describe(shape.createMeshSubsetVertexColorBuffer(s, 0), "
              "shape.getMeshSubsetVertexColorCount(s, 0), shape.isMeshSubsetVertexColorBufferDynamic(s, 0), "
              "shape.createMeshSubsetVertexColorBuffer(s, 1), shape.createMeshSubsetVertexColorBuffer(b, 0))",
              "true,4,false,false,false"},
             {"shape.createMeshSubsetVertexColorBuffer(s, 0) shape.lockMeshSubsetVertexColorBuffer(s, 0, shape.kLockModeWrite) "
              "shape.setMeshSubsetVertexColor(s, 0, 3, 255, 128, 0, 255) shape.unlockMeshSubsetVertexColorBuffer(s, 0) "
              "shape.createMeshSubsetVertexColorBuffer(s, 0) " // kept when it exists
              "shape.lockMeshSubsetVertexColorBuffer(s, 0, shape.kLockModeRead) "
              "local r = native.describe(shape.getMeshSubsetVertexColor(s, 0, 3)) .. '|' .. "
              "native.describe(shape.getMeshSubsetVertexColor(s, 0, 0)) "
              "shape.unlockMeshSubsetVertexColorBuffer(s, 0) return r",
              "255,128,0,255|0,0,0,0"},
             // Components outside 0 to 255 are clamped.
             {"shape.createMeshSubsetVertexColorBuffer(s, 0) shape.lockMeshSubsetVertexColorBuffer(s, 0, 3) "
              "shape.setMeshSubsetVertexColor(s, 0, 1, 300, -5, 12.9, 0/0) "
              "return native.describe(shape.getMeshSubsetVertexColor(s, 0, 1))",
              "255,0,12,0"},
             {"shape.createMeshSubsetVertexColorBuffer(s, 0) shape.setMeshSubsetVertexColorBufferDynamic(s, 0, true) "
              "return native.describe(shape.isMeshSubsetVertexColorBufferDynamic(s, 0))",
              "true"},
             {"shape.createMeshSubsetVertexColorBuffer(s, 0) shape.destroyMeshSubsetVertexColorBuffer(s, 0) "
              "return native.describe(shape.getMeshSubsetVertexColorCount(s, 0), shape.getMeshSubsetVertexColor(s, 0, 0))",
              "0,nil,nil,nil,nil"},
             {"return native.describe(shape.computeMeshSubsetVertexColors(s, 0), shape.computeMeshSubsetVertexColors(u, 0))",
              "false,false"},
         }) {
        RemakeWorld();
        EXPECT_EQ(RunWith(c.code), c.out) << c.code;
    }
    // The colour of vertex 3 lands as the bytes R, G, B, A.
    RemakeWorld();
    RunWith("shape.createMeshSubsetVertexColorBuffer(s, 0) shape.lockMeshSubsetVertexColorBuffer(s, 0, 2) "
            "shape.setMeshSubsetVertexColor(s, 0, 3, 255, 128, 0, 255) shape.unlockMeshSubsetVertexColorBuffer(s, 0)");
    const GFXVertexBuffer* colours = InstanceOf(shaped)->GetColorBuffer(0);
    ASSERT_NE(colours, nullptr);
    const u8* bytes = colours->GetData() + 3 * colours->GetStride();
    EXPECT_EQ(std::vector<u8>(bytes, bytes + 4), (std::vector<u8>{0xFF, 0x80, 0x00, 0xFF}));
}

} // namespace
