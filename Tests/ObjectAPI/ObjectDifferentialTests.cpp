// Every object function with a native twin run twice from the same starting state: as the
// script call and, with the same arguments, as the native call. Both give the same results
// and leave the loose object D (and the message queues) in the same state.
#include "ObjectAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/NativeAPIRow.h"

#include <cstdio>
#include <set>

using namespace ObjectAPITestsSupport;

namespace {

// Side puts D back to its start, makes one call and renders the results, D's state and the error
// lines as one string, so the two sides are compared as plain text. For a new case to be compared
// by its effect on D as well as by its results, StateOfD has to print what it changes and ResetD
// has to put it back.
class ObjectTwinsTest : public ObjectTest {
protected:
    // D as the tests start from it: placed, turned and scaled in parent space, visible, no
    // parent or children, the recorder attached and enabled, empty message queues.
    void ResetD()
    {
        Object* d = objects["D"];
        // Comes before the placement below, which is given in parent space and so has to be set on
        // a D without a parent. The setParent case with A leaves D attached.
        if (d->GetParent() != nullptr)
            static_cast<ObjectGroupAttributes*>(d->GetParent()->GetAttributes(ObjectType::kGroup))->RemoveChild(d);
        if (d->HasKinds(ObjectType::kGroup))
            d->DestroyAttributes(ObjectType::kGroup, true);
        Transform& transform = d->GetTransform();
        // Options 0, 1 and 2 are on and the rest off, which takes back the setTransformOption
        // cases that switch off 1 and 0.
        for (u32 option = 0; option < Transform::kOptionCount; ++option)
            transform.SetOption(option, option < 3);
        transform.SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
        Quaternion turn;
        turn.SetEulerAngles(0.1f, 0.2f, 0.3f);
        transform.SetRotation(turn, kParentSpace);
        transform.SetScale(Vector3(1.0f, 2.0f, 1.0f));
        // Clears every flag except the controller bits and the two for the parent and joint links,
        // which go with what is attached to D rather than with a setting. Visible is cleared along
        // with the rest, so it is set again next.
        d->SetFlags(~0u & ~ObjectControllerType::kAll & ~Object::kFlagHasParent & ~Object::kFlagBoundToJoint, false);
        d->SetFlags(Object::kFlagVisible, true);
        d->SetClippingDistances(100.0f, 125.0f);
        d->SetActivationDistances(100.0f, 100.0f);
        d->SetFadeTime(0.5f);
        // Keeps a controller from the setSoundBank or setAnimBank case from staying on D for the
        // cases after it.
        for (u32 slot : {u32(ObjectControllerType::kIndexSound), u32(ObjectControllerType::kIndexAnimation)})
            d->DestroyController(slot);
        if (d->GetController(ObjectControllerType::kIndexAI) == nullptr)
            d->CreateAIController();
        auto* controller = static_cast<AIController*>(d->GetController(ObjectControllerType::kIndexAI));
        // The removeAIModel case takes the recorder away. Adding it again makes a new instance, so
        // the pointer has to be renewed before it is used below.
        if (controller->GetInstanceCount() == 0)
            recorderInstance = controller->AddAIModel(recorder->Get());
        // Takes back the enableAIModel case, which disables the recorder.
        recorderInstance->SetEnabled(true);
        // A posted event would otherwise stay queued and be counted in the state of the next case.
        game->GetMessageManager()->Reset();
        // The recorder's onPing appends to this global, so without clearing it the second side
        // would also show the calls of the first.
        RunHere("seen = nil");
    }

    // Renders D as one line. Translation and rotation are cut to four significant digits, so
    // smaller rounding differences between the two sides don't count. In the "ai" part, -1/0 means
    // no AI controller, 0/0 a controller without models, 1/0 a disabled recorder and 1/1 an
    // enabled one.
    std::string StateOfD()
    {
        const Object* d = objects["D"];
        const Transform& t = d->GetTransform();
        const auto* controller = static_cast<const AIController*>(d->GetController(ObjectControllerType::kIndexAI));
        char text[512];
        std::snprintf(text, sizeof(text),
                      "T(%.4g,%.4g,%.4g) R(%.4g,%.4g,%.4g,%.4g) S(%g,%g,%g) flags %x kinds %x options %x clip %g/%g/%g "
                      "act %g/%g parent %s ai %d/%d queues %u/%u seen %s",
                      t.GetTranslation().x, t.GetTranslation().y, t.GetTranslation().z, t.GetRotation().x,
                      t.GetRotation().y, t.GetRotation().z, t.GetRotation().w, t.GetScale().x, t.GetScale().y,
                      t.GetScale().z, d->GetFlags(), d->GetKinds(), t.GetFlags() & Transform::kAllOptions,
                      d->GetClippingInDistance(), d->GetClippingOutDistance(), d->GetFadeTime(),
                      d->GetActivationInDistance(), d->GetActivationOutDistance(),
                      d->GetParent() != nullptr ? KnownObjects()[d->GetParent()].c_str() : "none",
                      controller != nullptr ? int(controller->GetInstanceCount()) : -1,
                      controller != nullptr && controller->GetInstanceCount() > 0 && controller->GetInstanceAt(0)->IsEnabled() ? 1 : 0,
                      game->GetMessageManager()->GetImmediateQueue().GetLength(),
                      game->GetMessageManager()->GetDelayedQueue().GetLength(), Global("seen").c_str());
        return text;
    }

    std::string Side(bool native, const std::string& function, const std::string& arguments)
    {
        ResetD();
        // Cleared after the reset, so that only errors raised by the call itself are compared.
        Errors().clear();
        // Kept in a variable so that the call has finished before StateOfD reads its effects.
        const std::string results = native ? Native(function, arguments) : Script(function, arguments);
        std::string lines;
        for (const std::string& line : Errors())
            lines += " / " + line;
        return results + " | " + StateOfD() + lines;
    }
};

// The arguments are Lua source pasted into the call, so they can hold nil, strings or nested
// calls. With "O('D'), 0", isKindOf runs as object.isKindOf(O('D'), 0) and as
// native.call('object.isKindOf', O('D'), 0).
struct Case {
    const char* function;
    std::string arguments;
};

TEST_F(ObjectTwinsTest, ScriptAndNativeAgree)
{
    const std::string d = "O('D')";
    // No expected values are given, since a case only asks that both sides agree. That makes odd
    // input worth listing: nil handles, D as its own parent, a number in place of an object, an
    // all-zero quaternion, '12a' for a number variable and names that don't exist.
    const std::vector<Case> cases = {
        {"getHashCode", d}, {"getHashCode", "nil"}, {"isEqualTo", d + ", " + d}, {"isEqualTo", "nil, O('A')"},
        {"isKindOf", "O('A'), 2"}, {"isKindOf", d + ", 0"}, {"hasController", d + ", 1"}, {"hasController", d + ", 9"},
        {"getScene", d}, {"getParent", "O('C')"}, {"setParent", d + ", O('A'), true"}, {"setParent", d + ", " + d + ", false"},
        {"getModelName", d}, {"getChildCount", "O('G')"}, {"getChildAt", "O('G'), 1"},
        {"enableDistanceClipping", d + ", true"}, {"setDistanceClippingThresholds", d + ", 5, 2"},
        {"setDistanceClippingFadeTime", d + ", 3"}, {"enableDistanceActivation", d + ", 1"},
        {"setDistanceActivationThresholds", d + ", 8, 9"}, {"enableFrustumActivation", d + ", true"},
        {"enableZoneActivation", d + ", true"}, {"setCanBeReflected", d + ", false"}, {"setCanBeRefracted", d + ", false"},
        {"setCanBeOccluded", d + ", false"}, {"canBeReflected", "O('C')"}, {"canBeRefracted", d}, {"canBeOccluded", d},
        {"setVisible", d + ", false"}, {"isVisible", d}, {"isActive", d}, {"forceInactive", d + ", true, true"},
        {"setReceivesCustomAIEventsWhenInactive", d + ", true"}, {"getReceivesCustomAIEventsWhenInactive", d},
        {"getDistanceToObject", d + ", O('T')"}, {"getDistanceToObject", d + ", 7"}, {"getBoundingSphereRadius", d},
        {"getBoundingSphereCenter", d}, {"getBoundingBoxMin", "nil"}, {"getBoundingBoxMax", d},
        {"getTranslation", d + ", 0"}, {"resetTranslation", d + ", 1"}, {"matchTranslation", d + ", O('T'), 0"},
        {"setTranslation", d + ", 4, 5, 6, 2"}, {"translate", d + ", 1, 0, 0, 2"}, {"translateTo", d + ", 9, 9, 9, 0, 0.25"},
        {"getDirection", d + ", 1"}, {"getXAxis", d + ", 0"}, {"getYAxis", d + ", 1"}, {"getZAxis", d + ", 2"},
        {"setUniformScale", d + ", 3"}, {"setScale", d + ", 1, 2, 3"}, {"getScale", d},
        {"setTransformOption", d + ", 1, false"}, {"setTransformOption", d + ", 0, false"}, {"getTransformOption", d + ", 2"},
        {"bindTransformToParentSkeletonJoint", d + ", 'Hand'"}, {"unbindTransformFromParentSkeletonJoint", d},
        {"transformVector", d + ", 1, 0, 0, 2, 0"}, {"transformPoint", d + ", 1, 1, 1, 2, 1"},
        {"resetRotation", d + ", 1"}, {"matchRotation", d + ", O('T'), 0"}, {"setRotation", d + ", 10, 20, 30, 0"},
        {"setRotationYPR", d + ", 10, 20, 30, 2"}, {"setRotationAxisAngle", d + ", 1, 0, 0, 45, 1"},
        {"setRotationQuaternion", d + ", 0, 0, 0, 0, 1"}, {"rotate", d + ", 5, 0, 0, 2"}, {"rotateYPR", d + ", 0, 5, 0, 1"},
        {"rotateAxisAngle", d + ", 0, 0, 1, 30, 0"}, {"rotateQuaternion", d + ", 0, 0.6, 0, 0.8, 1"},
        {"rotateTo", d + ", 0, 90, 0, 1, 0.5"}, {"rotateToYPR", d + ", 90, 0, 0, 0, 2"},
        {"rotateToAxisAngle", d + ", 0, 1, 0, 90, 2, 0.5"}, {"rotateToQuaternion", d + ", 0, 0, 0, 1, 1, 1"},
        {"rotateAround", d + ", 0, 0, 0, 0, 90, 0, 0"}, {"lookAt", d + ", 0, 0, 0, 0, 1"},
        {"lookAtWithUp", d + ", 5, 0, 0, 0, 0, 1, 0, 0.5"}, {"getRotation", d + ", 0"}, {"getRotationQuaternion", d + ", 1"},
        {"addAIModel", d + ", 'Missing'"}, {"removeAIModel", d + ", 'Recorder'"}, {"enableAIModel", d + ", 'Folder/Recorder', false"},
        {"getAIModelCount", d}, {"getAIModelNameAt", d + ", 0"}, {"hasAIModel", d + ", 'Recorder'"},
        {"hasAIEventHandler", d + ", 'Recorder', 'onPing'"}, {"getAIState", d + ", 'Recorder'"},
        {"getAIVariable", d + ", 'Recorder', 'label'"}, {"setAIVariable", d + ", 'Recorder', 'count', '12'"},
        {"setAIVariable", d + ", 'Recorder', 'count', '12a'"}, {"setSoundBank", d + ", ''"}, {"setAnimBank", d + ", 'Missing'"},
        {"sendEvent", d + ", 'Recorder', 'onPing', 1, 'a', object.getScene(O('A'))"},
        {"postEvent", d + ", 2, 'Recorder', 'onPing', true, nil"},
        {"sendEventImmediate", d + ", 'Folder/Recorder', 'onPing', 1, nil, O('A')"},
    };
    std::set<std::string> covered;
    for (const Case& c : cases) {
        covered.insert(c.function);
        // Each side resets D itself, so the native call doesn't start from what the script call
        // left.
        const std::string script = Side(false, c.function, c.arguments);
        const std::string native = Side(true, c.function, c.arguments);
        EXPECT_EQ(script, native) << c.function << "(" << c.arguments << ")";
        // Two sides that fail alike would still be equal, so this text is looked for separately.
        EXPECT_EQ(script.find("'no native'"), std::string::npos) << c.function;
    }
    // Keeps the list complete: an object row that has a function and isn't native-only fails here
    // until a case names it. One case per name is enough, as the set holds each name once.
    for (u32 i = 0; i < NativeAPITable::kRowCount; ++i) {
        const NativeAPIRow& row = NativeAPITable::GetRows()[i];
        // Native-only rows have no script side to compare (their tests are in MeshAPI).
        if (std::string(row.package) == "object" && row.function != nullptr && (row.flags & kNativeOnly) == 0) {
            EXPECT_TRUE(covered.count(row.name) == 1) << row.name << " has a native but no case";
        }
    }
}

// Departures: the three script-only functions have no native.
TEST_F(ObjectTwinsTest, ScriptOnlyFunctions)
{
    for (const char* name : {"interpolateTranslation", "interpolateRotation", "rotateAroundTo"})
        EXPECT_EQ(NativeAPITable::Find("object", name), nullptr) << name;
    // Halfway from 0,0,0 to 10,0,0 is 5,0,0; the 99 leaves no trace in the result.
    RunHere("object.setTranslation(O('D'), 0, 0, 0, 1) object.interpolateTranslation(O('D'), 0, 0, 0, 99, 10, 0, 0, 1, 0.5)");
    EXPECT_EQ(RunHere("return native.describe(object.getTranslation(O('D'), 1))"), "5,0,0");
    // The factor 2 lies past the end of the turn, yet the result stays at the 90 degrees of the
    // target instead of going on to 180.
    RunHere("object.resetRotation(O('D'), 1) object.interpolateRotation(O('D'), 0, 0, 0, 99, 0, 90, 0, 1, 2)");
    // Adding 0.5 before the floor rounds to the nearest whole degree, so 89.9999 still reads as
    // 90.
    EXPECT_EQ(RunHere("local x, y, z = object.getRotation(O('D'), 1) return math.floor(y + 0.5)"), "90");
    // rotateAroundTo turns all the way whatever its factor, and only moves the object.
    RunHere("object.resetRotation(O('D'), 1) object.setTranslation(O('D'), 1, 0, 0, 0) "
            "object.rotateAroundTo(O('D'), 0, 0, 0, 0, 180, 0, 0, 0)");
    // Half a turn about the y axis through the origin takes 1,0,0 to -1,0,0, although the last
    // argument, the factor, is 0.
    EXPECT_EQ(RunHere("local x, y, z = object.getTranslation(O('D'), 0) return native.describe(math.floor(x + 0.5), "
                      "math.floor(y + 0.5), math.floor(z + 0.5))"),
              "-1,0,0");
    // A quaternion and its negative stand for the same rotation, so 0,0,0,-1 is no rotation at
    // all: D has moved without turning.
    EXPECT_EQ(RunHere("return native.describe(object.getRotationQuaternion(O('D'), 1))"), "0,0,0,-1");
}

} // namespace
