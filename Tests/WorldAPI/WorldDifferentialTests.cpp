// Every function of the world packages that has a native twin, run as the script call and,
// with the same arguments, through the caller plug-in as a native call. Each side starts from
// the same state (the case's preparation runs before it) and must give the same described
// results and leave the same state behind (read back by the case's check).
#include "WorldAPITestsSupport.h"

using namespace WorldAPITestsSupport;

namespace {

// One call that has a native twin. The same argument text goes into both forms of the call, and
// both must give the same result text. The last two fields default to empty, so a case without
// preparation or check lists only three values.
struct TwinCase {
    const char* function;  // package.name
    std::string arguments; // Lua expressions
    // Values are joined by commas, so three nils read nil,nil,nil, and a call that returns nothing
    // gives an empty text. With a check, its text follows a bar: a setter without results whose
    // check reads true gives |true.
    std::string results;   // described
    // Lua statements run before each side, not once per case, so that the native call does not
    // start from what the script call left behind.
    std::string before = {};
    std::string check = {}; // a Lua call whose described results follow "|"
};

// GoogleTest makes a new fixture object for each test, so covered starts empty and a test has to
// run the cases of a whole package itself before it calls ExpectCovered on it.
class WorldTwins : public WorldAPIGameTest {
protected:
    // Joins preparation, call and check into one Lua chunk and returns its text. For
    // collider.create the chunk destroys the attribute, describes create as true, then describes
    // the check's second create as false, which gives true|false.
    std::string RunSide(const TwinCase& c, const std::string& call)
    {
        // The result goes into r before the check's text is added, because a check may itself
        // change the scene, as the one that calls collider.create does.
        std::string code = c.before + " local r = native.describe(" + call + ")";
        if (!c.check.empty())
            code += " r = r .. '|' .. native.describe(" + c.check + ")";
        return RunHere(code + " return r");
    }
    void Check(const TwinCase& c)
    {
        // Without arguments the comma must go too: native.call('debug.dumpLoadedModels', ) would
        // not parse as Lua.
        const std::string separator = c.arguments.empty() ? "" : ", ";
        const std::string script = RunSide(c, std::string(c.function) + "(" + c.arguments + ")");
        const std::string native = RunSide(c, "native.call('" + std::string(c.function) + "'" + separator + c.arguments + ")");
        // Both sides are compared with the written text and not with each other, so two twins that
        // are wrong in the same way still fail, and the message tells which side differs.
        EXPECT_EQ(script, c.results) << "script " << c.function << "(" << c.arguments << ")";
        EXPECT_EQ(native, c.results) << "native " << c.function << "(" << c.arguments << ")";
        // Recorded even when a comparison failed, so that a wrong result is not reported a second
        // time as a function without a case.
        covered.push_back(c.function);
    }
    // Every package function with a native appears in some case.
    void ExpectCovered(const char* package)
    {
        // Walks the rows of the whole native table and keeps those of the one package. A row added
        // to the table without a case here therefore fails the test by name.
        for (u32 i = 0; i < NativeAPITable::kRowCount; ++i) {
            const NativeAPIRow& row = NativeAPITable::GetRows()[i];
            if (std::string(row.package) != package)
                continue;
            // A row without a native function fails here, since the twin call would have nothing
            // to run.
            EXPECT_NE(row.function, nullptr) << row.name;
            const std::string name = std::string(package) + "." + row.script;
            EXPECT_NE(std::find(covered.begin(), covered.end(), name), covered.end()) << name;
        }
    }

    std::vector<std::string> covered;
};

TEST_F(WorldTwins, GroupAndCollider)
{
    // Index -1 gives the first child, while 2, one past the two children, gives nil. The collider
    // cases prepare their own state because they share the plain object: the destroy case makes
    // the attribute first, and its check shows by a successful create that it was gone.
    const TwinCase cases[] = {
        {"group.getSubObjectCount", "o('group')", "2"},
        {"group.getSubObjectCount", "o('plain')", "0"},
        {"group.getSubObjectAt", "o('group'), 1", "h2:second"},
        {"group.getSubObjectAt", "o('group'), -1", "h2:first"},
        {"group.getSubObjectAt", "o('group'), 2", "nil"},
        {"group.getSubObjectAt", "s(), 0", "nil"},
        {"collider.create", "o('plain')", "true|false", "collider.destroy(o('plain'))", "collider.create(o('plain'))"},
        {"collider.destroy", "o('plain')", "|true", "collider.create(o('plain'))", "collider.create(o('plain'))"},
        {"collider.setAlwaysDisabled", "o('plain'), true", "|true", "collider.create(o('plain')) collider.setAlwaysDisabled(o('plain'), false)",
         "collider.isAlwaysDisabled(o('plain'))"},
        {"collider.isAlwaysDisabled", "o('plain')", "false", "collider.destroy(o('plain')) collider.setAlwaysDisabled(o('plain'), true)"},
        {"collider.setDisabledWhenObjectInactive", "o('plain'), 1", "|true", "collider.create(o('plain'))",
         "collider.isDisabledWhenObjectInactive(o('plain'))"},
        {"collider.isDisabledWhenObjectInactive", "s()", "false"},
    };
    for (const TwinCase& c : cases)
        Check(c);
    ExpectCovered("group");
    ExpectCovered("collider");
}

TEST_F(WorldTwins, Light)
{
    // The cases run from top to bottom on the same lights, so light.isDynamic, which expects the
    // value of a new light, has to stay above the case that sets it. The setters' results are left
    // empty here and filled in below.
    const TwinCase cases[] = {
        {"light.getType", "o('point')", "1"},
        {"light.getType", "o('plain')", "nil"},
        {"light.isDynamic", "o('point')", "false"},
        {"light.setDynamic", "o('point'), true", "", "light.setDynamic(o('point'), false)", "light.isDynamic(o('point'))"},
        {"light.isActive", "o('sensors')", "false"},
        {"light.setActive", "o('point'), nil", "", "light.setActive(o('point'), true)", "light.isActive(o('point'))"},
        {"light.setColor", "o('point'), 1.5, -0.2, 0.5", "", "", "light.getColor(o('point'))"},
        {"light.getColor", "o('plain')", "0,0,0"},
        {"light.setClipMaskBit", "o('point'), 33, true", "", "light.setClipMaskBit(o('point'), 1, false)",
         "light.getClipMaskBit(o('point'), 1)"},
        {"light.getClipMaskBit", "o('point'), -1", "true"},
        {"light.setDynamicShadowsViewSpaceClipRectangle", "o('point'), 0.5, -2, -0.5, 3", "", "",
         "light.getDynamicShadowsViewSpaceClipRectangle(o('point'))"},
        {"light.getDynamicShadowsViewSpaceClipRectangle", "o('plain')", "-1,-1,1,1"},
    };
    // A copy that can be changed, as the table is const. The results below go in by position, so a
    // case inserted or moved above shifts the numbers that follow it.
    std::vector<TwinCase> withResults(std::begin(cases), std::end(cases));
    withResults[3].results = "|true";
    // The setter was given nil, which counts as false, after the preparation had made the light
    // active.
    withResults[5].results = "|false";
    // The channels are held to 0..1 and kept as bytes: 1.5 reads back as 1, -0.2 as 0, and 0.5
    // becomes byte 127, which is 127 / 255 = 0.498039.
    withResults[6].results = "|1,0,0.498039";
    // Bit 33 wraps to 33 - 32 = 1, the bit that the preparation cleared and the check reads.
    withResults[8].results = "|true";
    withResults[10].results = "|0.5,-2,-0.5,3";
    for (const TwinCase& c : withResults)
        Check(c);
    ExpectCovered("light");
}

TEST_F(WorldTwins, Sensor)
{
    // Gives the plain object exactly one sensor, a box of size 2, whatever an earlier case or side
    // left on it. The removal cases need this most, as the script side has already removed the
    // sensor when the native side starts.
    const std::string fresh = "sensor.removeAll(o('plain')) sensor.add(o('plain'), 2) "
                              "sensor.setBoxSizeAt(o('plain'), 0, 2, 2, 2)";
    // The count of 0 for the plain object has to come before the cases that add sensors to it.
    // Indexes past the end give nil for an ID, shape or centre but false for isActiveAt. The
    // sphere radius is read from sensor 1 although it is a box, so the getter does not look at the
    // shape.
    const TwinCase cases[] = {
        {"sensor.getCount", "o('sensors')", "3"},
        {"sensor.getCount", "o('plain')", "0"},
        {"sensor.setActiveAt", "o('sensors'), 1, false", "", "sensor.setActiveAt(o('sensors'), 1, true)",
         "sensor.isActiveAt(o('sensors'), 1)"},
        {"sensor.isActiveAt", "o('sensors'), 3", "false"},
        {"sensor.setAllActive", "o('sensors'), false", "", "sensor.setAllActive(o('sensors'), true)",
         "sensor.isActiveAt(o('sensors'), 2)"},
        {"sensor.removeAll", "o('plain')", "", fresh, "sensor.getCount(o('plain'))"},
        {"sensor.removeAt", "o('plain'), 0", "", fresh, "sensor.getCount(o('plain'))"},
        {"sensor.add", "o('plain'), 3", "true", "sensor.removeAll(o('plain'))", "sensor.getShapeTypeAt(o('plain'), 0)"},
        {"sensor.getIDAt", "o('sensors'), 2", "7"},
        {"sensor.setIDAt", "o('sensors'), 0, 300", "", "sensor.setIDAt(o('sensors'), 0, 0)", "sensor.getIDAt(o('sensors'), 0)"},
        {"sensor.getShapeTypeAt", "o('sensors'), 9", "nil"},
        {"sensor.setSphereCenterAt", "o('sensors'), 0, 1, 2, 3, 2", "", "", "sensor.getSphereCenterAt(o('sensors'), 0, 2)"},
        {"sensor.setSphereRadiusAt", "o('sensors'), 0, -4", "", "", "sensor.getSphereRadiusAt(o('sensors'), 0)"},
        {"sensor.getSphereCenterAt", "o('sensors'), 3, 0", "nil,nil,nil"},
        {"sensor.getSphereRadiusAt", "o('sensors'), 1", "1"},
        {"sensor.setBoxCenterAt", "o('plain'), 0, 5, 0, 0, 2", "", fresh, "sensor.getBoxCenterAt(o('plain'), 0, 2)"},
        {"sensor.setBoxSizeAt", "o('plain'), 0, -2, 4, 6", "", fresh, "sensor.getBoxSizeAt(o('plain'), 0)"},
        {"sensor.getBoxCenterAt", "o('sensors'), 1, 1", "0,0,0"},
        {"sensor.getBoxSizeAt", "o('sensors'), 1", "2,2,2"},
        {"sensor.setCategoryBitAt", "o('sensors'), 0, 35, true", "", "sensor.setCategoryBitAt(o('sensors'), 0, 3, false)",
         "sensor.getCategoryBitAt(o('sensors'), 0, 3)"},
        {"sensor.getCategoryBitAt", "o('sensors'), 0, 0", "true"},
        {"sensor.setMaskBitAt", "o('sensors'), 0, 20, true", "", "", "sensor.getMaskBitAt(o('sensors'), 0, 20)"},
        {"sensor.getMaskBitAt", "o('sensors'), 0, 32", "true"},
    };
    std::vector<TwinCase> withResults(std::begin(cases), std::end(cases));
    // Results by function name and not by position, which works because each function listed here
    // has a single case. ID 300 is cut to a byte, 300 - 256 = 44, category bit 35 wraps to 3, and
    // mask bit 20 lies outside the 16 stored bits and reads false.
    const char* const checked[][2] = {{"sensor.setActiveAt", "|false"},     {"sensor.setAllActive", "|false"},
                                      {"sensor.removeAll", "|0"},           {"sensor.removeAt", "|0"},
                                      {"sensor.add", "true|3"},             {"sensor.setIDAt", "|44"},
                                      {"sensor.setSphereCenterAt", "|1,2,3"}, {"sensor.setSphereRadiusAt", "|-4"},
                                      {"sensor.setBoxCenterAt", "|5,0,0"},  {"sensor.setBoxSizeAt", "|2,4,6"},
                                      {"sensor.setCategoryBitAt", "|true"}, {"sensor.setMaskBitAt", "|false"}};
    // The listed text replaces what the case had, so the true of sensor.add becomes true|3 with
    // its shape check.
    for (TwinCase& c : withResults)
        for (const auto& [name, results] : checked)
            if (c.function == std::string(name))
                c.results = results;
    for (const TwinCase& c : withResults)
        Check(c);
    ExpectCovered("sensor");
}

TEST_F(WorldTwins, Navigation)
{
    // Nodes are looked up by position, so the cases do not depend on the numbers the graph gave
    // them after its rebuild.
    const std::string start = std::to_string(NodeAt(0, 0));
    const std::string far = std::to_string(NodeAt(4, 2));
    const std::string otherArea = std::to_string(NodeAt(2, 40));
    // The first index past the graph, since nodes count from 0.
    const std::string count = std::to_string(Graph().GetNodeCount());
    // Makes the start node the target before each side, so that a refused target shows whether the
    // old one was kept or dropped.
    const std::string reset = "navigation.setTargetNode(o('walker'), " + start + ") ";
    // The walker stands on the start node. Scene queries take s(), and an object handle in its
    // place gives the empty result. isNodeInUse answers false for the node the walker holds and
    // true for the far node that nobody holds.
    const TwinCase cases[] = {
        {"navigation.setTargetNode", "o('walker'), " + far, "true", reset, "navigation.getTargetNode(o('walker'))"},
        {"navigation.setTargetNode", "o('walker'), " + otherArea, "false", reset, "navigation.getTargetNode(o('walker'))"},
        {"navigation.setTargetNode", "o('walker'), " + count, "false", reset, "navigation.getTargetNode(o('walker'))"},
        {"navigation.setAcceleration", "o('walker'), -3", "", "", "navigation.getAcceleration(o('walker'))"},
        {"navigation.getAcceleration", "o('plain')", "0"},
        {"navigation.setSpeedLimit", "o('walker'), -5", "", "", "navigation.getSpeedLimit(o('walker'))"},
        {"navigation.getSpeedLimit", "o('walker')", "10", "navigation.setSpeedLimit(o('walker'), 10)"},
        {"navigation.setHeightOffset", "o('walker'), 0.5", "", "navigation.setHeightOffset(o('walker'), 0)",
         "navigation.getHeightOffset(o('walker'))"},
        {"navigation.getHeightOffset", "o('plain')", "0"},
        {"navigation.setWaitTimeout", "o('walker'), -1", "", "", "navigation.getWaitTimeout(o('walker'))"},
        {"navigation.getWaitTimeout", "s()", "0"},
        {"navigation.getNode", "o('walker')", start},
        {"navigation.getNode", "o('plain')", "nil"},
        {"navigation.getTargetNode", "o('walker')", "nil", "navigation.setTargetNode(o('walker'), " + otherArea + ")"},
        {"navigation.getTargetNodeDistance", "o('walker')", "0"},
        {"navigation.getSpeed", "o('walker')", "0"},
        {"navigation.getVelocity", "o('walker')", "0,0,0"},
        {"navigation.setRandomTargetNode", "o('plain')", "false"},
        {"navigation.setNearestTargetNode", "o('walker'), o('plain')", "true", reset, "navigation.getTargetNode(o('walker'))"},
        {"navigation.setNearestNode", "o('plain'), nil", "true", "", "navigation.getNode(o('plain'))"},
        {"navigation.setPathMaxLength", "o('walker'), 0", "", "navigation.setPathMaxLength(o('walker'), 5)",
         "navigation.getPathMaxLength(o('walker'))"},
        {"navigation.getPathMaxLength", "o('plain')", "3.40282e+38"},
        {"navigation.getPathNodeCount", "o('walker')", "0"},
        {"navigation.getPathNodeAt", "o('walker'), -1", "nil"},
        {"navigation.enableNodesInBox", "s(), 5, 1, 3, -1, -1, 1, false", "", "navigation.enableNodesInBox(s(), -9, -9, -9, 9, 9, 9, true)",
         "navigation.isNodeEnabled(s(), " + far + ")"},
        {"navigation.enableNode", "s(), " + far + ", false", "", "navigation.enableNode(s(), " + far + ", true)",
         "navigation.isNodeEnabled(s(), " + far + ")"},
        {"navigation.getNodeTranslation", "s(), " + far, "4,0,2"},
        {"navigation.getNodeTranslation", "s(), " + count, "nil,nil,nil"},
        {"navigation.isNodeOnBorder", "s(), " + start, "true"},
        {"navigation.isNodeEnabled", "o('walker'), 0", "false"},
        {"navigation.isNodeInUse", "s(), " + start, "false"},
        {"navigation.isNodeInUse", "s(), " + far, "true"},
    };
    std::vector<TwinCase> withResults(std::begin(cases), std::end(cases));
    withResults[0].results = "true|" + far;
    // A node in the other area is refused and clears the target, whereas the index past the graph
    // in the next case is refused and keeps it.
    withResults[1].results = "false|nil";
    withResults[2].results = "false|" + start;
    withResults[3].results = "|-3";
    // A negative speed limit becomes 0, while a negative acceleration or wait timeout is stored as
    // given.
    withResults[5].results = "|0";
    withResults[7].results = "|0.5";
    withResults[9].results = "|-1";
    withResults[18].results = "true|" + start;
    withResults[19].results = "true|nil";
    withResults[20].results = "|0";
    // The corners (5, 1, 3) and (-1, -1, 1) span x -1..5 and z 1..3, which takes in the far node
    // at (4, 0, 2).
    withResults[24].results = "|false";
    withResults[25].results = "|false";
    for (const TwinCase& c : withResults)
        Check(c);
    ExpectCovered("navigation");
}

TEST_F(WorldTwins, Debug)
{
    // An empty text means that the call returned nothing, while '' is one returned value, an empty
    // string. The frame counters read 0 as the fixture draws no frame.
    const TwinCase cases[] = {
        {"debug.drawLine", "0, 0, 0, 1, 1, 1, 1, 0, 0, 1", ""},
        {"debug.getLastFrameTotalDrawCalls", "", "0"},
        {"debug.getLastFrameTotalTriangles", "", "0"},
        {"debug.getLastFrameTotalVertices", "", "0"},
        {"debug.getLastFrameTotalCompiledShaders", "", "0"},
        {"debug.getLastFrameTotalLinkedShaders", "", "0"},
        {"debug.getLastFrameTotalShaderCompileTime", "", "0"},
        {"debug.getLastFrameTotalShaderLinkTime", "", "0"},
        {"debug.getFailedToCompileShaderList", "", "''"},
        {"debug.getCompiledShaderList", "", "''"},
        {"debug.getEstimatedShaderVariations", "nil", "''"},
        {"debug.compileShaderList", "''", ""},
        {"debug.dumpLoadedResources", "", ""},
        {"debug.dumpLoadedModels", "", ""},
        {"debug.setDisplayFilter", "2, true", ""},
    };
    for (const TwinCase& c : cases)
        Check(c);
    // The memory count moves between calls; both sides give a positive number.
    EXPECT_EQ(RunHere("return tostring(debug.getTotalMemoryUsed() > 0 and native.call('debug.getTotalMemoryUsed') > 0)"), "true");
    // Entered by hand because this function does not go through Check, and ExpectCovered would
    // otherwise report it.
    covered.push_back("debug.getTotalMemoryUsed");
    ExpectCovered("debug");
}

} // namespace
