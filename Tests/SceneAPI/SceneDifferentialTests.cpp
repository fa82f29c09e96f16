// Every scene function with a native runs as a script call and as a native call with the same
// arguments: the same results and log lines, and a setter leaves what its getter reads the
// same. The events are compared apart (their arguments are open-ended).
#include "SceneAPITestsSupport.h"

#include <map>

using namespace SceneAPITestsSupport;

namespace {

// A Lua value for an argument, by the name the signature gives it.
std::string ValueFor(const std::string& function, const std::string& name)
{
    // Keys must equal the signature's argument text exactly, so "sPixelMap|hPixelMap" is a single
    // key. Fractions such as 2.7 and 7.9 and a ray direction of length 3 make both sides convert
    // or normalise alike to agree.
    static const std::map<std::string, std::string> values = {
        {"hScene", "s"}, {"hObject", "scene.getObjectAt(s, 1)"}, {"hGroupObject", "scene.getObjectAt(s, 1)"},
        {"nIndex", "0"}, {"nLayer", "0"}, {"sTag", "'tag'"}, {"sName", "'zone'"}, {"sModel", "nil"},
        {"sMapName", "'Sky'"}, {"sTexture", "'VolumeLut'"}, {"sPixelMap|hPixelMap", "'Pix'"},
        {"r", "0.5"}, {"g", "0.25"}, {"b", "2"}, {"kFace", "4"}, {"kFilteringMode", "2.7"},
        {"kAddressingModeU", "0"}, {"kAddressingModeV", "1"}, {"nGridSize", "64"}, {"nUnitSize", "1"},
        {"nWavesTiling", "4"}, {"nRayPosX", "0.5"}, {"nRayPosY", "10"}, {"nRayPosZ", "0.5"}, {"nRayDirX", "0"},
        {"nRayDirY", "-3"}, {"nRayDirZ", "0"}, {"nRayLength", "20"}, {"nSurfaceID", "0"}, {"nSensorID", "3"},
        {"nMinSensorID", "0"}, {"nMaxSensorID", "255"}, {"nSampleCount", "21"}, {"nIterations", "7.9"},
        {"nMinX", "-1"}, {"nMinY", "-2"}, {"nMinZ", "-3"}, {"nMaxX", "1"}, {"nMaxY", "2"}, {"nMaxZ", "3"},
    };
    if (name.empty())
        return "";
    if (name[0] == 'b')
        return "0"; // a number is true on both sides
    // Sensor casts start above the sensor, terrain queries on the terrain.
    if (function.find("Sensor") != std::string::npos && (name == "nRayPosX" || name == "nRayPosZ"))
        return name == "nRayPosX" ? "20" : "0";
    // Checked before the table, whose general ray position of 0.5 would miss the terrain. 104 is
    // the middle of the chunk that runs from 100 to 108, and the table's ray height of 10 lies
    // above its surface at 1.
    if (function.find("Terrain") != std::string::npos && (name == "x" || name == "z" || name == "nRayPosX" || name == "nRayPosZ"))
        return "104";
    auto found = values.find(name);
    // An argument name without an entry gets a plain number, so a new text or handle argument
    // needs its own entry to be exercised with a fitting value.
    return found != values.end() ? found->second : "0.75";
}

// Cuts a signature at its commas and trims spaces at both ends of each piece. "hScene, nIndex"
// gives two names; an empty signature gives none, because empty pieces are dropped.
std::vector<std::string> SplitArguments(const std::string& signature)
{
    std::vector<std::string> names;
    std::string current;
    // The added comma ends the last name, so no separate step is needed after the loop.
    for (char c : signature + ",") {
        if (c == ',') {
            while (!current.empty() && current.front() == ' ')
                current.erase(current.begin());
            while (!current.empty() && current.back() == ' ')
                current.pop_back();
            if (!current.empty())
                names.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return names;
}

// Searches the package group by group for an exact name; nullptr means the scene package has no
// such script function.
const ScriptAPIFunction* ScriptRow(const std::string& name)
{
    const AIScriptAPI_Scene& package = AIScriptAPI_Scene::GetInstance();
    for (u32 group = 0; group < ScriptAPIPackage::kGroupCount; ++group)
        for (u32 i = 0; i < package.GetFunctionCount(group); ++i)
            if (package.GetFunctionAt(group, i)->name == name)
                return package.GetFunctionAt(group, i);
    return nullptr;
}

// The getter that reads what a setter writes, "" when there is none.
std::string GetterOf(const std::string& setter)
{
    // This getter starts with "is", so the set-to-get rule below would not find it.
    if (setter == "setPaused")
        return "isPaused";
    if (setter.rfind("set", 0) != 0)
        return "";
    const std::string getter = "get" + setter.substr(3);
    // The read-back passes only the scene, so a getter qualifies only with a single argument.
    // setObjectTag has none by this rule, since getObjectTag also wants an object.
    return ScriptRow(getter) != nullptr && SplitArguments(ScriptRow(getter)->arguments).size() == 1 ? getter : "";
}

// Walks the native table and runs each scene row twice with identical argument text, script first,
// then compares the two resulting strings.
TEST_F(SceneAPITest, EveryNativeTwinAgreesWithItsScriptFunction)
{
    u32 compared = 0;
    for (u32 i = 0; i < NativeAPITable::kRowCount; ++i) {
        const NativeAPIRow& row = NativeAPITable::GetRows()[i];
        if (std::string(row.package) != "scene")
            continue;
        ASSERT_NE(row.function, nullptr) << row.name;
        const ScriptAPIFunction* script = ScriptRow(row.script);
        ASSERT_NE(script, nullptr) << row.name;
        const std::vector<std::string> names = SplitArguments(script->arguments);
        if (std::find(names.begin(), names.end(), "...") != names.end())
            continue;
        std::string arguments;
        // Starts at 1 because the first argument is the scene, passed as s in the call text
        // itself.
        for (size_t k = 1; k < names.size(); ++k)
            arguments += (k > 1 ? ", " : "") + ValueFor(row.name, names[k]);
        const std::string getter = GetterOf(row.script);
        // Runs in the same Lua text as the call. For setPaused it appends '|' and the described
        // result of scene.isPaused(s) to out.
        const std::string readBack = getter.empty() ? "" : " out = out .. '|' .. native.describe(scene." + getter + "(s))";
        // Both sides work on one scene, so zones or an ocean made by the script call would still
        // be there for the native call. Clearing them first gives both the same start.
        const std::string reset = "scene.destroyAllActivationZones(s) scene.destroyOcean(s) ";
        auto side = [&](const std::string& call) {
            RunHere(reset + "return nil");
            // Cleared after the reset, so that only what the compared call logs is counted.
            Lines().clear();
            Messages().clear();
            const std::string out = RunHere("out = native.describe(" + call + ")" + readBack + " return out");
            // The log lines and messages join the result, so a side that returns the same value
            // but warns differently still fails.
            return out + " " + ::testing::PrintToString(Lines()) + ::testing::PrintToString(Messages());
        };
        const std::string separator = arguments.empty() ? "" : ", ";
        const std::string asScript = side("scene." + std::string(row.script) + "(s" + separator + arguments + ")");
        // The script call uses the row's script name and this one its native name, as the two may
        // differ.
        const std::string asNative = side("native.call('scene." + std::string(row.name) + "', s" + separator + arguments + ")");
        EXPECT_EQ(asScript, asNative) << row.name << "(" << arguments << ")";
        ++compared;
    }
    // Without this, a table with no matching scene rows would pass with nothing compared.
    EXPECT_GT(compared, 0u);
}

} // namespace
