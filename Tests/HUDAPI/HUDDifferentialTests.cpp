// Every hud function of these rows with a native twin, run twice from one handler: as the
// script call and with the same arguments through the caller plug-in. Both give the same
// described results; script-only rows and the no-result departures are checked apart.
#include "HUDAPITestsSupport.h"

#include <set>

using namespace HUDAPITestsSupport;

namespace {

// Runs the hud functions through both routes, one table row at a time, on a small tree of three
// components, one action and one timer. The fixture builds that tree, the prelude fetches its
// handles in script, and each row supplies a function, its arguments and the expected text. State
// carries over from row to row, so a setter row feeds the getter row beneath it and the order
// matters. Afterwards the covered names are held against the native table, so a native without a
// row fails the test. Functions without a native are tested separately, as script calls alone.
class HUDTwins : public HUDAPITest {
protected:
    void SetUp() override
    {
        HUDAPITest::SetUp();
        // Known returns the element it is given and ties it to a name, which is what described
        // results print: btn appears as h5:btn, act as h6:act and tm as h7:tm. Name and tag are
        // the same here, so a result also tells which tag was found.
        Known(Tree().CreateComponent(HUDComponentType::Label, "l"), "l");
        Known(Tree().CreateComponent(HUDComponentType::Container, "box"), "box");
        Known(Tree().CreateComponent(HUDComponentType::Button, "btn"), "btn");
        HUDAction* action = Known(Tree().CreateAction("act"), "act");
        Known(Tree().CreateTimer("tm"), "tm");
        // Gives act one command with one argument. Rows that call act and then expect
        // isActionRunning or isActionPaused to be true need an action that is still under way when
        // the next call asks.
        action->BeginCommand(13);
        action->PushNumber(1000.0f);
        action->EndCommand();
        Tree().SetSoundBank(bank);
    }
};

// The names that the arguments column uses. They are Lua locals and end with their chunk, so this
// text goes in front of each row's call and the handles are looked up anew. The tags must match
// those given in SetUp, or rows would receive nil instead of a handle.
const char* const kPrelude = "local u = application.getCurrentUser() local l, box, btn = hud.getComponent(u, 'l'), "
                             "hud.getComponent(u, 'box'), hud.getComponent(u, 'btn') local a, t = hud.getAction(u, 'act'), "
                             "hud.getTimer(u, 'tm')";

} // namespace

// Both sides act on the same tree, one after the other, so a row must give the same answer the
// second time. That is why the creation rows are ones that fail: newComponent with the taken tag
// 'l' gives nil twice, while a new tag would succeed once and then clash.
TEST_F(HUDTwins, EveryFunctionWithANative)
{
    // Several rows pin down conversions. Index 0.9 becomes 0 and finds tm; fill mode 258 keeps its
    // low byte, 2; shape type -1 reads back as 255. Visible 0 gives true because 0 is true in Lua,
    // while active nil gives false. Foreground alpha 257 is 0x101: its upper bit falls on the blue
    // channel, which is already 1, and the channels are joined by OR, so the result stays 1,1,1,1,
    // where adding would have made blue 2.
    const struct {
        const char* function;
        // Lua source for the argument list, which may hold nil or a handle of the wrong kind:
        // destroyAction gets the label l and destroyTimer the action a. The count rows further
        // down still expect 3, 1 and 1, so those calls must have removed nothing.
        const char* arguments;
        // Described results, joined by commas. The empty text means the call returns nothing,
        // which differs from "nil", one nil value, and from "''", one empty string.
        const char* results;
        // Needed where the first side's call, or an earlier row, would change what the second side
        // sees. The callAction row starts act, so stopAllActions puts it back before the other
        // side calls it.
        const char* before = ""; // run before each side's call
    } cases[] = {
        {"newTemplateInstance", "u, 'Missing', 'p'", "false"},
        {"destroyTemplateInstance", "u, 'p'", ""},
        {"newComponent", "u, 4, 'l'", "nil"},
        {"newAction", "application.getUser(2)", "nil"},
        {"newTimer", "u, 'tm'", "nil"},
        {"destroyComponent", "nil", ""},
        {"destroyAction", "l", ""},
        {"destroyTimer", "a", ""},
        {"getComponentCount", "u", "3"},
        {"getActionCount", "u", "1"},
        {"getTimerCount", "u", "1"},
        {"getComponentAt", "u, 3", "nil"},
        {"getActionAt", "u, 0", "h6:act"},
        {"getTimerAt", "u, 0.9", "h7:tm"},
        {"getComponent", "nil, 'btn'", "h5:btn"},
        {"getAction", "u, 'act'", "h6:act"},
        {"getTimer", "u, 'none'", "nil"},
        {"getComponentTag", "box", "'box'"},
        {"getActionTag", "a", "'act'"},
        {"getTimerTag", "t", "'tm'"},
        {"setInitialAction", "u, nil", ""},
        {"checkValidity", "u", "true"},
        {"setFocus", "btn", "true"},
        {"killFocus", "u", "true"},
        {"getComponentType", "box", "1"},
        {"setComponentContainer", "l, box", "true"},
        {"getComponentContainer", "l", "h5:box"},
        {"getContainerChildCount", "box", "1"},
        {"getContainerChildAt", "box, 0", "h5:l"},
        {"setContainerClipChildren", "box, true", ""},
        {"getContainerClipChildren", "box", "true"},
        {"setComponentOffscreenOutput", "l, ''", "false"},
        {"enableOffscreenOutput", "u, 'none', true", "false"},
        {"addComponentEventHandler", "btn, 5, a", ""},
        {"removeComponentEventHandler", "btn, 5", ""},
        {"setDefaultFont", "u, ''", "true"},
        {"getDefaultFontName", "u", "''"},
        {"setDefaultTextShadowColor", "u, 1, 2, 3, 4", ""},
        {"getDefaultTextShadowColor", "u", "1,2,3,4"},
        {"setSoundBank", "u, 'Bank'", "true"},
        {"getSoundBankName", "u", "'Bank'"},
        {"playSound", "u, 1, 255, false", ""},
        {"pauseSound", "u, 1", ""},
        {"isSoundPaused", "u, 1", "true"},
        {"resumeSound", "u, 1", ""},
        {"isSoundPlaying", "u, 1", "true"},
        {"setSoundVolume", "u, 1, 51", ""},
        {"getSoundPlaybackProgress", "u, 5", "0"},
        {"stopSound", "u, 1", ""},
        {"stopAllSounds", "u", ""},
        {"getSoundName", "u, 1", "'Tone'"},
        {"setCursorVisible", "u, false", ""},
        {"setCursorPosition", "u, 25, 50", ""},
        {"getCursorPosition", "u", "25,50"},
        {"forceCursorShape", "u, 2", ""},
        {"setComponentOrigin", "btn, 5", ""},
        {"getComponentOrigin", "btn", "5"},
        {"setComponentPosition", "btn, 10, 20", ""},
        {"getComponentPosition", "btn", "10,20"},
        {"setComponentSize", "btn, 30, 40", ""},
        {"getComponentSize", "btn", "30,40"},
        {"setComponentRotation", "btn, 90", ""},
        {"getComponentRotation", "btn", "90"},
        {"setComponentZOrder", "btn, 20", ""},
        {"getComponentZOrder", "btn", "20"},
        {"setComponentAspectInvariant", "btn, true", ""},
        {"isComponentAspectInvariant", "btn", "true"},
        {"setComponentAdjustedToNearestPixels", "btn, true", ""},
        {"getComponentScreenSpaceCenter", "nil", "nil,nil"},
        {"getComponentScreenSpaceBottomLeftCorner", "nil", "nil,nil"},
        {"getComponentScreenSpaceTopLeftCorner", "nil", "nil,nil"},
        {"getComponentScreenSpaceBottomRightCorner", "nil", "nil,nil"},
        {"getComponentScreenSpaceTopRightCorner", "nil", "nil,nil"},
        {"matchComponentScreenSpaceCenter", "box, btn", ""},
        {"matchComponentScreenSpaceBottomLeftCorner", "box, btn", ""},
        {"matchComponentScreenSpaceTopLeftCorner", "box, btn", ""},
        {"matchComponentScreenSpaceBottomRightCorner", "box, btn", ""},
        {"matchComponentScreenSpaceTopRightCorner", "box, nil", ""},
        {"setComponentOpacity", "box, 200", ""},
        {"getComponentOpacity", "box", "200"},
        {"setComponentVisible", "box, 0", ""},
        {"isComponentVisible", "box", "true"},
        {"setComponentActive", "box, nil", ""},
        {"isComponentActive", "box", "false"},
        {"setComponentIgnoredByMouse", "box, true", ""},
        {"isComponentIgnoredByMouse", "box", "true"},
        {"setComponentBackgroundImage", "box, 'NoImage'", "false"},
        {"setComponentBackgroundImage", "box, ''", "true"},
        {"getComponentBackgroundImageName", "box", "''"},
        {"setComponentBackgroundColor", "box, 10, 20, 30, 40", ""},
        {"getComponentBackgroundColor", "box", "10,20,30,40"},
        {"setComponentForegroundColor", "box, 1, 1, 1, 257", ""},
        {"getComponentForegroundColor", "box", "1,1,1,1"},
        {"setComponentBorderColor", "box, 9, 8, 7, 6", ""},
        {"getComponentBorderColor", "box", "9,8,7,6"},
        {"setComponentFillMode", "box, 258", ""},
        {"getComponentFillMode", "box", "2"},
        {"setComponentBlendMode", "box, 1", ""},
        {"getComponentBlendMode", "box", "1"},
        {"setComponentShapeType", "box, -1", ""},
        {"getComponentShapeType", "box", "255"},
        {"setComponentShapeRoundRectangleCornerRadius", "box, 150", ""},
        {"getComponentShapeRoundRectangleCornerRadius", "box", "100"},
        {"setComponentShapeEllipseMinAngle", "box, 45", ""},
        {"getComponentShapeEllipseMinAngle", "box", "45"},
        {"setComponentShapeEllipseMaxAngle", "box, 90", ""},
        {"getComponentShapeEllipseMaxAngle", "box", "90"},
        {"setComponentOpacityWaveModifier", "box, 1, 0.5, 0.25, 0, 2", ""},
        {"setComponentBackgroundImageUVOffset", "box, 0.5, 0.25", ""},
        {"getComponentBackgroundImageUVOffset", "box", "0.5,0.25"},
        {"setComponentBackgroundImageUVScale", "box, 2, 3", ""},
        {"getComponentBackgroundImageUVScale", "box", "2,3"},
        {"setComponentBackgroundImageAddressingMode", "box, 0, 1", ""},
        {"getComponentBackgroundImageAddressingMode", "box", "0,1"},
        {"setComponentBackgroundImageFilteringMode", "box, 3", ""},
        {"getComponentBackgroundImageFilteringMode", "box", "3"},
        {"beginActionCommand", "nil, 4", ""},
        {"pushActionCommandArgument", "nil, 1", ""},
        {"pushActionCommandRuntimeArgument", "nil, 7", ""},
        {"endActionCommand", "nil", ""},
        {"setTimerOnTickAction", "t, a", ""},
        {"setTimerTickTime", "t, 0.5", ""},
        {"startTimer", "t", ""},
        {"stopTimer", "t", ""},
        {"callAction", "u, 'none'", "false"},
        {"isActionRunning", "u, 'act'", "false"},
        {"callAction", "nil, 'act', 1", "true", "hud.stopAllActions(u)"},
        {"isActionRunning", "u, 'act'", "true", "hud.stopAllActions(u) hud.callAction(u, 'act')"},
        {"pauseAction", "u, 'act'", ""},
        {"isActionPaused", "u, 'act'", "true", "hud.stopAllActions(u) hud.callAction(u, 'act') hud.pauseAction(u, 'act')"},
        {"resumeAction", "u, 'act'", ""},
        {"isActionPaused", "u, 'act'", "false", "hud.stopAllActions(u) hud.callAction(u, 'act') hud.resumeAction(u, 'act')"},
        {"stopAction", "u, 'act'", ""},
        {"finishAction", "u, 'act'", ""},
        {"stopAllActions", "u", ""},
        {"pauseAllActions", "u", ""},
        {"resumeAllActions", "u", ""},
        {"finishAllActions", "nil", ""},
        {"getUnderCursorComponent", "u", "nil"},
        {"getUnderCursorListItem", "u", "nil"},
        {"getFocusedComponent", "u", "nil"},
        {"getComponentAtPoint", "u, 99, 99", "nil"},
        {"enterModalMode", "nil", "false"},
        {"leaveModalMode", "btn", ""},
    };
    // A set, because some functions have more than one row, such as callAction and
    // setComponentBackgroundImage. Names go in without the "hud." prefix, in the form that
    // row.script has.
    std::set<std::string> covered;
    for (const auto& c : cases) {
        const std::string function = std::string("hud.") + c.function;
        ExpectBoth(std::string(kPrelude) + " " + c.before, function, c.arguments, c.results);
        covered.insert(c.function);
    }
    // Every row of these parts that has a native is in the table.
    for (u32 i = 0; i < NativeAPITable::kRowCount; ++i) {
        const NativeAPIRow& row = NativeAPITable::GetRows()[i];
        // The package field is a C string, so it is turned into a std::string to compare text and
        // not pointers. Rows without a native function are passed over here and belong to the next
        // test.
        if (std::string(row.package) != "hud" || row.function == nullptr)
            continue;
        // The tree, defaults, sounds, cursor, common properties (slots 325 to 439) and the action,
        // timer, cursor and modal functions (645 to 669).
        const bool ours = (row.slot >= 325 && row.slot <= 439) || (row.slot >= 645 && row.slot <= 669);
        // ADD_FAILURE lets the loop go on, so one run lists each missing function. A native added
        // within these slot ranges needs a row in the table above; one outside them goes unnoticed
        // here.
        if (ours && covered.count(row.script) == 0)
            ADD_FAILURE() << "no case for hud." << row.script;
    }
}

TEST_F(HUDTwins, ScriptOnlyRowsHaveNoNative)
{
    // If one of these gains a native, this fails, and the function then belongs in the table of
    // twins.
    for (const char* name : {"getComponentUser", "isComponentEqualTo"})
        EXPECT_EQ(NativeAPITable::Find("hud", name), nullptr) << name;
    // A second lookup of btn equals the first, so equality goes by the component behind the
    // handle. The last pair is nil and an action handle: neither stands for a component, and the
    // two count as equal.
    EXPECT_EQ(RunHere(std::string(kPrelude) + " return native.describe(hud.getComponentUser(btn), hud.getComponentUser(nil), "
                                              "hud.isComponentEqualTo(btn, hud.getComponent(u, 'btn')), "
                                              "hud.isComponentEqualTo(btn, box), hud.isComponentEqualTo(nil, a))"),
              "h3:user,nil,true,false,true");
}
