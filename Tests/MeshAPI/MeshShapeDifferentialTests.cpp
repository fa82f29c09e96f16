// Every mesh and shape function with a native twin, run on a fresh world as the script call and
// as the native call with the same arguments: both give the same results and leave the same
// state behind.
#include "MeshAPITestsSupport.h"
#include "../NativeAPI/TwinCallSupport.h"

using namespace MeshAPITestsSupport;

namespace {

// One row of a table. Rows list their fields in this order and may stop early, since the last two
// default to empty. For example, "mesh.addSubset" with "m", "true|2" and "mesh.getSubsetCount(m)"
// means that the call returned true and that the count read afterwards is 2.
struct TwinCase {
    const char* function;   // package.name
    // Pasted into the script as source text, so a string needs its own Lua quotes, as in 'Quad',
    // and constants such as mesh.kLockModeWrite work too.
    std::string arguments;  // Lua expressions over s, b, n, m and u
    // A call that returns nothing leaves the part before the bar empty, as in "|0"; a row without
    // getters has no bar at all. A mesh entered in KnownObjects shows its name, h15:Quad, while
    // one made at run time shows h15:?.
    std::string results;    // described results, "|", described values of `after`
    // The getters run in the same handler as the call, so a lock taken in `before` still holds for
    // them unless the call itself released it.
    std::string after = ""; // script getters run after the call
    // Sets up what the call needs, such as a lock or a colour buffer. It is the same script text
    // on both sides; only the call under test switches between script and native.
    std::string before = ""; // Lua run first, in the same handler
};

// Turns a row into two runs that differ only in how the tested function is reached. Rows do not
// depend on each other or on their order, because each run starts from a rebuilt world.
class MeshShapeTwins : public MeshAPITest {
protected:
    std::string RunSide(const TwinCase& c, bool native)
    {
        // Without this the second side would see what the first one changed: after
        // mesh.addSubset(m) the count is 2, and the twin would then report 3. It also drops
        // buffers that a row left locked.
        RemakeWorld();
        // RemakeWorld leaves `resources` alone and only TearDown empties it, so the material is
        // made in the first run of a test and shared by the later ones.
        if (resources.empty())
            AddResource(ResourceType::Material, "Stone");
        // Setup, call and getters form one handler, in that order, behind the prologue that
        // defines s, b, n, m and u.
        return RunWith(c.before + " " +
                       TwinCallSupport::DescribeCallAndAfter(TwinCallSupport::TwinCall(c.function, c.arguments, native), c.after));
    }

    void Check(const std::vector<TwinCase>& cases)
    {
        // RunSide is protected, so the helper reaches it through this lambda, which picks the
        // script side with false and the native side with true.
        TwinCallSupport::CheckTwins(cases, [this](const TwinCase& c, bool native) { return RunSide(c, native); });
    }
};

// Vertex getters give nil for each component unless the buffer is locked. Mode 3 lets one handler
// both write a vertex and read it back.
const std::string kLockVertices = "mesh.lockSubsetVertexBuffer(m, 0, 3) ";
// Locks level 0, the main index buffer with its 6 indices.
const std::string kLockIndices = "mesh.lockSubsetIndexBuffer(m, 0, 0, 3) ";
// The colour buffer belongs to the mesh instance of s and does not exist in a fresh world. This
// only creates it; rows that read or write colours add a lock.
const std::string kColours = "shape.createMeshSubsetVertexColorBuffer(s, 0) ";

// Quad has a single subset, so subset 1 stands for an index out of range. Levels must be added
// without gaps: the level count starts at 1 for the main buffer, so level 1 is accepted and makes
// it 2, while level 2 is refused.
TEST_F(MeshShapeTwins, MeshSubsetsAndBuffers)
{
    // The flag of destroySubsetIndexBuffers decides what happens to the vertices: with true the
    // subset ends up with 6 of them, one for each former index, instead of 4.
    Check({
        {"mesh.getResourceHandle", "'Quad'", "h15:Quad"},
        {"mesh.getResourceHandle", "'quad'", "nil"},
        {"mesh.getSubsetCount", "m", "1"},
        {"mesh.getSubsetCount", "s", "0"},
        {"mesh.getSubsetVertexCount", "m, 0", "4"},
        {"mesh.getSubsetVertexCount", "m, 1", "0"},
        {"mesh.getSubsetIndexCount", "m, 0, 0", "6"},
        {"mesh.getSubsetIndexCount", "m, 0, 1", "0"},
        {"mesh.getSubsetLODCount", "m, 0", "1"},
        {"mesh.addSubset", "m", "true|2", "mesh.getSubsetCount(m)"},
        {"mesh.addSubset", "u", "false|1", "mesh.getSubsetCount(m)"},
        {"mesh.removeSubset", "m, 0", "|0", "mesh.getSubsetCount(m)"},
        {"mesh.removeSubset", "m, 1", "|1", "mesh.getSubsetCount(m)"},
        {"mesh.createSubsetVertexBuffer", "m, 0, 9", "true|9", "mesh.getSubsetVertexCount(m, 0)"},
        {"mesh.createSubsetVertexBuffer", "m, 1, 9", "false"},
        {"mesh.resizeSubsetVertexBuffer", "m, 0, 2", "true|2", "mesh.getSubsetVertexCount(m, 0)"},
        {"mesh.destroySubsetVertexBuffer", "m, 0", "|0,false", "mesh.getSubsetVertexCount(m, 0), mesh.lockSubsetVertexBuffer(m, 0, 1)"},
        {"mesh.createSubsetIndexBuffer", "m, 0, 1, 30", "true|2,30", "mesh.getSubsetLODCount(m, 0), mesh.getSubsetIndexCount(m, 0, 1)"},
        {"mesh.createSubsetIndexBuffer", "m, 0, 2, 30", "false|1", "mesh.getSubsetLODCount(m, 0)"},
        {"mesh.createSubsetIndexBuffer", "m, 0, 0, 3, true", "true|3", "mesh.getSubsetIndexCount(m, 0, 0)"},
        {"mesh.resizeSubsetIndexBuffer", "m, 0, 0, 12", "true|12", "mesh.getSubsetIndexCount(m, 0, 0)"},
        {"mesh.resizeSubsetIndexBuffer", "m, 0, 1, 12", "false"},
        {"mesh.destroySubsetIndexBuffer", "m, 0, 0", "|0,0", "mesh.getSubsetIndexCount(m, 0, 0), mesh.getSubsetLODCount(m, 0)"},
        {"mesh.destroySubsetIndexBuffers", "m, 0, false", "|0", "mesh.getSubsetLODCount(m, 0)"},
        {"mesh.destroySubsetIndexBuffers", "m, 0, true", "|0,6", "mesh.getSubsetLODCount(m, 0), mesh.getSubsetVertexCount(m, 0)"},
        {"mesh.lockSubsetVertexBuffer", "m, 0, mesh.kLockModeWrite", "true"},
        {"mesh.lockSubsetVertexBuffer", "m, 1, mesh.kLockModeWrite", "false"},
        {"mesh.unlockSubsetVertexBuffer", "m, 0", "|nil,nil,nil", "mesh.getSubsetVertexPosition(m, 0, 0)", kLockVertices},
        {"mesh.lockSubsetIndexBuffer", "m, 0, 0, 2", "true"},
        {"mesh.lockSubsetIndexBuffer", "m, 0, 1, 2", "false"},
        {"mesh.unlockSubsetIndexBuffer", "m, 0, 0", "|nil", "mesh.getSubsetIndexValue(m, 0, 0, 0)", kLockIndices},
        {"mesh.setSubsetVertexBufferDynamic", "m, 0, true", "|true", "mesh.isSubsetVertexBufferDynamic(m, 0)"},
        {"mesh.isSubsetVertexBufferDynamic", "m, 0", "false"},
        {"mesh.setSubsetIndexBufferDynamic", "m, 0, 0, 1", "|true", "mesh.isSubsetIndexBufferDynamic(m, 0, 0)"},
        {"mesh.isSubsetIndexBufferDynamic", "m, 0, 1", "false"},
    });
}

// Covers access with and without a lock and at the limits. The 16-bit buffer turns 70000 into
// 70000 - 65536 = 4464, index 6 is just past the end and gives nil, and a valid count of 1000 is
// cut to the 6 indices present.
TEST_F(MeshShapeTwins, MeshVertexIndexAndGeometry)
{
    // Rows with empty results and no getters pin only that the call returns nothing. The morph
    // rows pass m as output and as both sources.
    Check({
        {"mesh.setSubsetVertexPosition", "m, 0, 1, 1, 2, 3", "|1,2,3", "mesh.getSubsetVertexPosition(m, 0, 1)", kLockVertices},
        {"mesh.getSubsetVertexPosition", "m, 0, 1", "0,0,0", "", kLockVertices},
        {"mesh.getSubsetVertexPosition", "m, 0, 1", "nil,nil,nil"},
        {"mesh.setSubsetVertexNormal", "m, 0, 2, 0, 0, 1", "|0,0,1", "mesh.getSubsetVertexNormal(m, 0, 2)", kLockVertices},
        {"mesh.getSubsetVertexNormal", "m, 0, 9", "nil,nil,nil", "", kLockVertices},
        {"mesh.setSubsetVertexTexCoord", "m, 0, 3, 0, 0.5, 2", "|0.5,2", "mesh.getSubsetVertexTexCoord(m, 0, 3, 0)", kLockVertices},
        {"mesh.getSubsetVertexTexCoord", "m, 0, 3, 1", "nil,nil", "", kLockVertices},
        {"mesh.setSubsetIndexValue", "m, 0, 0, 5, 70000", "|4464", "mesh.getSubsetIndexValue(m, 0, 0, 5)", kLockIndices},
        {"mesh.getSubsetIndexValue", "m, 0, 0, 6", "nil", "", kLockIndices},
        {"mesh.setSubsetValidIndexCount", "m, 0, 0, 1000", "|6", "mesh.getSubsetValidIndexCount(m, 0, 0)"},
        {"mesh.setSubsetValidIndexCount", "m, 0, 0, 3", "|3", "mesh.getSubsetValidIndexCount(m, 0, 0)"},
        {"mesh.getSubsetValidIndexCount", "m, 0, 1", "0"},
        {"mesh.setSubsetBoundingBox", "m, 0, -1, -2, -3, 1, 2, 3", ""},
        {"mesh.computeSubsetVertexNormals", "m, 0, 30", ""},
        {"mesh.computeSubsetVertexTangents", "m, 0", ""},
        {"mesh.updateBoundingVolumes", "m", ""},
        {"mesh.morphSubsetVertexPositions", "m, 0, m, 0, m, 0, 0.5", ""},
        {"mesh.morphSubsetVertexPositionsAbsolute", "m, 0, m, 0, m, 0, 1", ""},
        {"mesh.morphSubsetVertexNormals", "m, 0, m, 0, m, 0, 0.5", ""},
        {"mesh.morphSubsetVertexTangents", "m, 0, m, 0, m, 0, 0.5", ""},
        {"mesh.sortSubsetIndexBuffersFromAxis", "m, 0, 0, 1, 0", ""},
    });
}

// Opacity is kept in steps of 1/255: 0.5 * 255 = 127.5 becomes 127, which reads back as 0.498039.
// A material index may exceed the subset count, as 1 does here, but 300 is refused and reads back
// as an empty name.
TEST_F(MeshShapeTwins, ShapeMeshes)
{
    // A refused setMesh leaves the old mesh in place, whereas nil removes it and counts as success
    // on a shape. On n, which has no shape, even nil gives false.
    Check({
        {"shape.setMeshOpacity", "s, 0.5", "|0.498039", "shape.getMeshOpacity(s)"},
        {"shape.getMeshOpacity", "s", "1"},
        {"shape.getMeshOpacity", "n", "0"},
        {"shape.getMeshSubsetCount", "s", "1"},
        {"shape.getMeshSubsetCount", "b", "0"},
        {"shape.setMeshSubsetMaterial", "s, 1, 'Stone'", "|'Stone'", "shape.getMeshSubsetMaterialName(s, 1)"},
        {"shape.setMeshSubsetMaterial", "s, 300, 'Stone'", "|''", "shape.getMeshSubsetMaterialName(s, 300)"},
        {"shape.getMeshSubsetMaterialName", "s, 0", "''"},
        {"shape.setMeshMaterial", "s, 'Stone'", "|'Stone'", "shape.getMeshSubsetMaterialName(s, 0)"},
        {"shape.compareMeshSubsetMaterial", "s, 0, 'Stone'", "true", "", "shape.setMeshMaterial(s, 'Stone') "},
        {"shape.enableMeshFrustumCulling", "s, true", ""},
        {"shape.setMeshLightMaskBit", "s, 3, true", "|true", "shape.getMeshLightMaskBit(s, 3)"},
        {"shape.getMeshLightMaskBit", "s, 20", "false"},
        {"shape.setMeshProjectorMaskBit", "s, 0, false", "|false", "shape.getMeshProjectorMaskBit(s, 0)"},
        {"shape.getMeshProjectorMaskBit", "s, 0", "true"},
        {"shape.setMeshOption", "s, 5, true", "|true", "shape.getMeshOption(s, 4)"},
        {"shape.getMeshOption", "s, 1", "false"},
        {"shape.getMeshName", "s", "'Quad'"},
        {"shape.getMeshName", "b", "''"},
        {"shape.getMeshTriangleCount", "s", "2"},
        {"shape.getMeshVertexCount", "s", "4"},
        {"shape.createRuntimeMesh", "s, 0", "h15:?|1", "shape.getMeshSubsetCount(s)"},
        {"shape.createRuntimeMesh", "s", "h15:?|0", "shape.getMeshSubsetCount(s)"},
        {"shape.createRuntimeMesh", "u", "nil"},
        {"shape.getMesh", "s", "h15:Quad"},
        {"shape.getMesh", "b", "nil"},
        {"shape.setMesh", "b, m", "true|'Quad'", "shape.getMeshName(b)"},
        {"shape.setMesh", "s, nil", "true|nil", "shape.getMesh(s)"},
        {"shape.setMesh", "s, n", "false|'Quad'", "shape.getMeshName(s)"},
        {"shape.setMesh", "n, nil", "false"},
    });
}

// The buffer holds one colour per vertex, hence 4, and starts as 0,0,0,0. Components are clamped
// to 0 to 255, so 999 is stored as 255 and -1 as 0. Reading gives four nils both when the buffer
// is unlocked and when there is none.
TEST_F(MeshShapeTwins, ShapeVertexColours)
{
    Check({
        {"shape.getMeshSubsetVertexColorCount", "s, 0", "4", "", kColours},
        {"shape.getMeshSubsetVertexColorCount", "s, 0", "0"},
        {"shape.createMeshSubsetVertexColorBuffer", "s, 0", "true|4", "shape.getMeshSubsetVertexColorCount(s, 0)"},
        {"shape.createMeshSubsetVertexColorBuffer", "s, 1", "false"},
        {"shape.destroyMeshSubsetVertexColorBuffer", "s, 0", "|0", "shape.getMeshSubsetVertexColorCount(s, 0)", kColours},
        {"shape.lockMeshSubsetVertexColorBuffer", "s, 0, 2", "true", "", kColours},
        {"shape.lockMeshSubsetVertexColorBuffer", "s, 0, 2", "false"},
        {"shape.unlockMeshSubsetVertexColorBuffer", "s, 0", "|nil,nil,nil,nil", "shape.getMeshSubsetVertexColor(s, 0, 0)",
         kColours + "shape.lockMeshSubsetVertexColorBuffer(s, 0, 3) "},
        {"shape.setMeshSubsetVertexColor", "s, 0, 3, 255, 128, 0, 255", "|255,128,0,255", "shape.getMeshSubsetVertexColor(s, 0, 3)",
         kColours + "shape.lockMeshSubsetVertexColorBuffer(s, 0, 3) "},
        {"shape.setMeshSubsetVertexColor", "s, 0, 0, 999, -1, 0, 1", "|255,0,0,1", "shape.getMeshSubsetVertexColor(s, 0, 0)",
         kColours + "shape.lockMeshSubsetVertexColorBuffer(s, 0, 3) "},
        {"shape.getMeshSubsetVertexColor", "s, 0, 0", "0,0,0,0", "", kColours + "shape.lockMeshSubsetVertexColorBuffer(s, 0, 1) "},
        {"shape.getMeshSubsetVertexColor", "s, 0, 0", "nil,nil,nil,nil"},
        {"shape.setMeshSubsetVertexColorBufferDynamic", "s, 0, true", "|true", "shape.isMeshSubsetVertexColorBufferDynamic(s, 0)",
         kColours},
        {"shape.isMeshSubsetVertexColorBufferDynamic", "s, 0", "false", "", kColours},
        {"shape.computeMeshSubsetVertexColors", "s, 0", "false"},
    });
}

} // namespace
