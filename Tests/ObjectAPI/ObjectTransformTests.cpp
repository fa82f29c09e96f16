// Placement through the object package: spaces, rotation conventions at the boundary,
// interpolated moves and the inheritance options.
#include "ObjectAPITestsSupport.h"

using namespace ObjectAPITestsSupport;

namespace {

// The shared fixture is used as it is; the class only gives these tests their own suite name.
// Where a space is passed as a number, 1 is parent space and 2 is local space.
class ObjectTransformTest : public ObjectTest {};

// B hangs 5 units in front of A (parent space); A stands at (10, 0, 0) turned 90 degrees about Y.
TEST_F(ObjectTransformTest, ChildOfATurnedParentInEverySpace)
{
    // B is placed in parent space, so its offset is turned along with A. A turn of 90 degrees
    // about Y takes (0, 0, -5) to (-5, 0, 0), and adding A's position (10, 0, 0) puts B at (5, 0,
    // 0) in global space.
    RunHere("object.setTranslation(O('A'), 10, 0, 0, object.kGlobalSpace) "
            "object.setRotationAxisAngle(O('A'), 0, 1, 0, 90, object.kGlobalSpace) "
            "object.setTranslation(O('B'), 0, 0, -5, object.kParentSpace)");
    // An object's own position in its local space is the origin, and its direction there is -Z,
    // which A's turn makes -X globally. Vectors are turned but not moved, so A's offset of 10 does
    // not show in them. Space -1 reads as global, and the unknown space 3 leaves the vector as
    // given. With nil for the object, the rotation is the identity, a vector comes back unchanged
    // and a distance is nil.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"getTranslation(O('B'), object.kGlobalSpace)", "5,0,0"},
        {"getTranslation(O('B'), object.kParentSpace)", "0,0,-5"},
        {"getTranslation(O('B'), object.kLocalSpace)", "0,0,0"},
        {"getTranslation(O('B'), -1)", "5,0,0"},
        {"getRotation(O('B'), object.kGlobalSpace)", "0,90,0"},
        {"getRotation(O('B'), object.kParentSpace)", "0,0,0"},
        {"getRotationQuaternion(O('B'), object.kLocalSpace)", "0,0,0,-1"},
        {"getRotationQuaternion(nil, object.kLocalSpace)", "0,0,0,1"},
        {"getDirection(O('B'), object.kGlobalSpace)", "-1,0,0"},
        {"getDirection(O('B'), object.kLocalSpace)", "0,0,-1"},
        {"getDistanceToObject(O('A'), O('B'))", "5"},
        {"getDistanceToObject(O('A'), nil)", "nil"},
        {"transformPoint(O('B'), 0, 0, 0, object.kLocalSpace, object.kGlobalSpace)", "5,0,0"},
        {"transformPoint(O('B'), 5, 0, 0, object.kGlobalSpace, object.kParentSpace)", "0,0,-5"},
        {"transformPoint(O('B'), 0, 0, -5, object.kParentSpace, object.kGlobalSpace)", "5,0,0"},
        {"transformVector(O('B'), 0, 0, -1, object.kLocalSpace, object.kGlobalSpace)", "-1,0,0"},
        {"transformVector(O('B'), 1, 2, 3, 3, object.kGlobalSpace)", "1,2,3"},
        {"transformVector(O('T'), 1, 0, 0, object.kGlobalSpace, object.kGlobalSpace)", "1,0,0"},
        {"transformVector(nil, 1, 2, 3, object.kLocalSpace, object.kGlobalSpace)", "1,2,3"},
    };
    for (const auto& [call, expected] : cases) {
        // Rounding to thousandths removes the noise of the sines and cosines, and the added 0.5
        // also turns a negative zero into plain 0, so the text can be compared exactly. Four
        // results are read for every call; the functions that give fewer leave the rest nil.
        const std::string round = "local x, y, z, w = object." + call +
                                  " local function r(v) if v == nil then return nil end "
                                  "return math.floor(v * 1000 + 0.5) / 1000 end "
                                  "return native.describe(r(x), r(y), r(z), r(w))";
        std::string got = RunHere(round);
        // Trailing nils of the three-result functions are not part of the expectation.
        while (got.size() > 4 && got.compare(got.size() - 4, 4, ",nil") == 0)
            got.resize(got.size() - 4);
        // A call whose only result is nil reads as four nils and loses three of them above, which
        // leaves the single nil the table expects.
        EXPECT_EQ(got, expected) << call;
    }
}

TEST_F(ObjectTransformTest, RotationsComeBackAsTheyWereGiven)
{
    // Both set and get are Lua calls without the leading "object.", which the loop adds.
    struct Case {
        std::string set;
        std::string get;
        std::string expected;
    };
    // A quaternion is brought to unit length, so w = 2 comes back as 1, while 0.6 and 0.8 are
    // already of unit length and stay. The all-zero quaternion has no length to divide by and
    // comes back as zeros. A zero axis gives the identity, read here with w = -1, which is the
    // same rotation as w = 1. A yaw of 90 reads back as -90 about Y, so the two conventions turn
    // opposite ways.
    const std::vector<Case> cases = {
        {"setRotation(O('D'), 10, 20, 30, 1)", "getRotation(O('D'), 1)", "10,20,30"},
        {"setRotation(O('D'), 0, 0, 0, 1)", "getRotation(O('D'), 1)", "0,0,0"},
        {"setRotationQuaternion(O('D'), 0, 0, 0, 1, 1)", "getRotationQuaternion(O('D'), 1)", "0,0,0,1"},
        {"setRotationQuaternion(O('D'), 0, 0, 0, 2, 1)", "getRotationQuaternion(O('D'), 1)", "0,0,0,1"},
        {"setRotationQuaternion(O('D'), 0, 0.6, 0, 0.8, 1)", "getRotationQuaternion(O('D'), 1)", "0,0.6,0,0.8"},
        {"setRotationQuaternion(O('D'), 0, 0, 0, 0, 1)", "getRotationQuaternion(O('D'), 1)", "0,0,0,0"},
        {"setRotationAxisAngle(O('D'), 0, 0, 0, 45, 1)", "getRotationQuaternion(O('D'), 1)", "0,0,0,-1"},
        {"setRotationAxisAngle(O('D'), 0, 1, 0, 90, 1)", "getRotation(O('D'), 1)", "0,90,0"},
        {"setRotationYPR(O('D'), 90, 0, 0, 1)", "getRotation(O('D'), 1)", "0,-90,0"},
    };
    for (const Case& c : cases) {
        // The reset keeps the cases independent, so that each reads only the rotation it has just
        // set.
        RunHere("object.resetRotation(O('D'), 1) object." + c.set);
        const std::string got = RunHere("local a, b, c, d = object." + c.get +
                                        " local function r(v) if v == nil then return nil end "
                                        "return math.floor(v * 1000 + 0.5) / 1000 end "
                                        "return native.describe(r(a), r(b), r(c), r(d))");
        std::string trimmed = got;
        while (trimmed.size() > 4 && trimmed.compare(trimmed.size() - 4, 4, ",nil") == 0)
            trimmed.resize(trimmed.size() - 4);
        EXPECT_EQ(trimmed, c.expected) << c.set;
    }
    // The engine stores the negated w: the script identity (0, 0, 0, 1) is (0, 0, 0, -1) inside.
    RunHere("object.setRotationQuaternion(O('D'), 0, 0, 0, 1, 1)");
    // This reads the transform itself, past the script functions that flip the sign of w on the
    // way in and out.
    EXPECT_EQ(objects["D"]->GetTransform().GetRotation().w, -1.0f);
}

// Factor 0 keeps, 0.5 goes halfway, 1 and 5 land on the target; in local space the move is
// along the object's own axes from where it stands.
TEST_F(ObjectTransformTest, TranslateToAndRotateToFactors)
{
    struct Case {
        int space;
        const char* factor;
        const char* translation; // D's parent-space translation after translateTo (8, 0, 0)
        const char* rotation;    // D's parent-space Euler angles after rotateTo (0, 90, 0)
    };
    // D starts at x = 2. In spaces 0 and 1 the target is x = 8, so a factor of 0.5 covers half of
    // the 6 units and ends at 5. In local space 8 is the distance to go, so 0.5 gives 2 + 4 = 6
    // and 1 gives 10. Factors above 1 act as 1, and a negative factor or the NaN from 0/0 acts as
    // 0.
    const std::vector<Case> cases = {
        {0, "0", "2,0,0", "0,0,0"},   {0, "0.5", "5,0,0", "0,45,0"}, {0, "1", "8,0,0", "0,90,0"},
        {0, "5", "8,0,0", "0,90,0"},  {1, "0.5", "5,0,0", "0,45,0"}, {1, "5", "8,0,0", "0,90,0"},
        {2, "0", "2,0,0", "0,0,0"},   {2, "0.5", "6,0,0", "0,45,0"}, {2, "1", "10,0,0", "0,90,0"},
        {2, "5", "10,0,0", "0,90,0"}, {0, "-1", "2,0,0", "0,0,0"},   {0, "0/0", "2,0,0", "0,0,0"},
    };
    for (const Case& c : cases) {
        const std::string space = std::to_string(c.space);
        // The move comes before the turn, while D's own axes still match its parent's. Turned
        // first, D would make the local move along another axis and the expected x values would
        // not hold.
        RunHere("object.resetRotation(O('D'), 1) object.setTranslation(O('D'), 2, 0, 0, 1) "
                "object.translateTo(O('D'), 8, 0, 0, " + space + ", " + c.factor + ") "
                "object.rotateTo(O('D'), 0, 90, 0, " + space + ", " + c.factor + ")");
        const std::string round = "local function r(v) return math.floor(v * 1000 + 0.5) / 1000 end ";
        EXPECT_EQ(RunHere(round + "local x, y, z = object.getTranslation(O('D'), 1) return native.describe(r(x), r(y), r(z))"),
                  c.translation)
            << "space " << c.space << " factor " << c.factor;
        EXPECT_EQ(RunHere(round + "local x, y, z = object.getRotation(O('D'), 1) return native.describe(r(x), r(y), r(z))"),
                  c.rotation)
            << "space " << c.space << " factor " << c.factor;
    }
    // Two halves in local space make the whole turn.
    RunHere("object.resetRotation(O('D'), 1) object.rotateTo(O('D'), 0, 90, 0, 2, 0.5) object.rotateTo(O('D'), 0, 90, 0, 2, 0.5)");
    // Each local call turns from the rotation D has at that moment: 45 and 45 make 90. Two halves
    // towards a fixed target would stop at 67.5 instead.
    EXPECT_EQ(RunHere("local x, y, z = object.getRotation(O('D'), 1) return math.floor(y + 0.5)"), "90");
}

TEST_F(ObjectTransformTest, TransformOptionRules)
{
    // The options are switched off from scale down to translation, because each is refused while
    // one that depends on it is still on. Counting upwards would leave some of them set.
    RunHere("for o = 2, 0, -1 do object.setTransformOption(O('D'), o, false) end");
    // The steps run in order and each starts from the flags the one before has left, so moving or
    // removing a row changes the rows after it. Options 3 and 4 have no such dependency, 5 is
    // refused as unknown, and -1 is taken as 0.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"1, true", "false"}, // rotation needs translation
        {"2, true", "false"}, // scale needs both
        {"0, true", "true"},  {"1, true", "true"}, {"2, true", "true"},
        {"0, false", "false"}, // translation stays while rotation and scale are inherited
        {"1, false", "false"}, // rotation stays while scale is inherited
        {"2, false", "true"},  {"1, false", "true"}, {"0, false", "true"},
        {"3, true", "true"},   {"4, false", "true"}, {"5, true", "false"}, {"-1, true", "true"},
    };
    for (const auto& [arguments, expected] : steps)
        EXPECT_EQ(RunHere("return tostring(object.setTransformOption(O('D'), " + arguments + "))"), expected) << arguments;
    EXPECT_EQ(RunHere("return tostring(object.getTransformOption(O('D'), 0))"), "true"); // -1 read as 0
    EXPECT_EQ(RunHere("return tostring(object.getTransformOption(O('D'), 5))"), "false");
    // After the last step, translation is on through -1 and option 3 is still on, while rotation,
    // scale and option 4 are off. The mask leaves out flag bits that are not options.
    EXPECT_EQ(objects["D"]->GetTransform().GetFlags() & Transform::kAllOptions,
              u32(Transform::kInheritsParentTranslation | Transform::kTranslationAffectedByParentRotation));
}

TEST_F(ObjectTransformTest, BoundingVolumesFollowAMove)
{
    // The centre goes into Lua globals, since locals would be gone by the next RunHere. Reading it
    // also brings the bounds of C up to date before the move under test.
    RunHere("object.setTranslation(O('C'), 0, 0, 0, 0) cx, cy, cz = object.getBoundingSphereCenter(O('C'))");
    RunHere("object.setTranslation(O('C'), 4, 5, 6, 0)");
    // Moving C only marks the bounds as out of date, its own and those of A; nothing is computed
    // yet.
    EXPECT_NE(objects["C"]->GetState() & Object::kStateBoundsOutOfDate, 0u);
    EXPECT_NE(objects["A"]->GetState() & Object::kStateBoundsOutOfDate, 0u);
    // Asking for the centre computes the bounds and clears C's mark. The difference is compared,
    // not the position, because the centre of the shape need not lie at the object's origin.
    EXPECT_EQ(RunHere("local x, y, z = object.getBoundingSphereCenter(O('C')) return native.describe(x - cx, y - cy, z - cz)"),
              "4,5,6");
    EXPECT_EQ(objects["C"]->GetState() & Object::kStateBoundsOutOfDate, 0u);
    // Without an object the box is inverted, with its minimum at the largest float and its maximum
    // at the lowest, so growing it by any point gives just that point.
    EXPECT_EQ(RunHere("return native.describe(object.getBoundingBoxMin(nil))"), "3.40282e+38,3.40282e+38,3.40282e+38");
    EXPECT_EQ(RunHere("return native.describe(object.getBoundingBoxMax(nil))"), "-3.40282e+38,-3.40282e+38,-3.40282e+38");
    EXPECT_EQ(RunHere("return native.describe(object.getBoundingSphereRadius(nil))"), "0");
}

} // namespace
