// The hud package on one user's tree: templates, tags and argument counts, enumeration,
// containers, geometry units, colours, focus, modal mode, the cursor and remote users.
#include "HUDAPITestsSupport.h"

using namespace HUDAPITestsSupport;

namespace {

// Drives the hud package from script and then looks at the C++ tree to see that the calls had the
// expected effect, not just the expected result. Three users take part: the current one, a second
// with a tree of its own at index 1, and a remote one at index 2 whose tree most setters must
// leave alone. Calls that can be repeated go through ExpectBoth, which makes them by both routes.
// Calls that change the outcome of the next one use RunHere, or Call with a flag that picks the
// script route (false) or the native one (true).
class HUDTreeTest : public HUDAPITest {};

} // namespace

TEST_F(HUDTreeTest, TemplatesInstantiateAndDestroyByPrefix)
{
    // Two instances of the same template can stand side by side under different prefixes. The four
    // refusals are a nil prefix, an unknown template, an empty template name and a remote user.
    EXPECT_EQ(RunHere("local u = application.getCurrentUser() "
                      "return tostring(hud.newTemplateInstance(u, 'Menu', 'menu')) .. tostring(hud.newTemplateInstance(u, 'Menu', 'menuX')) "
                      ".. tostring(hud.newTemplateInstance(u, 'Menu', nil)) .. tostring(hud.newTemplateInstance(u, 'Missing', 'm')) "
                      ".. tostring(hud.newTemplateInstance(u, '', 'm')) .. tostring(hud.newTemplateInstance(application.getUser(2), 'Menu', 'r'))"),
              "truetruefalsefalsefalsefalse");
    HUDElement* ok = Tree().FindComponent("menu.ok");
    ASSERT_NE(ok, nullptr);
    // The copy keeps the template's hierarchy: ok hangs below the panel of its own instance. Tags
    // are the prefix, a point and the name within the template.
    EXPECT_EQ(ok->parent, Tree().FindComponent("menu.panel"));
    EXPECT_NE(Tree().FindAction("menu.show"), nullptr);
    // The empty prefix tags with a leading point.
    EXPECT_EQ(RunHere("return tostring(hud.newTemplateInstance(nil, 'Menu', ''))"), "false");
    EXPECT_EQ(RunHere("return tostring(hud.newTemplateInstance(application.getCurrentUser(), 'Menu', ''))"), "true");
    EXPECT_NE(Tree().FindComponent(".ok"), nullptr);

    RunHere("hud.destroyTemplateInstance(application.getCurrentUser(), 'menu')");
    EXPECT_EQ(Tree().FindComponent("menu.ok"), nullptr);
    EXPECT_EQ(Tree().FindComponent("menu.panel"), nullptr);
    EXPECT_EQ(Tree().FindAction("menu.show"), nullptr);
    // The prefix is matched together with its point. "menuX.ok" begins with "menu" but not with
    // "menu.", so it outlives the removal of 'menu'; a plain prefix match would have taken it too.
    EXPECT_NE(Tree().FindComponent("menuX.ok"), nullptr);
    EXPECT_NE(Tree().FindComponent(".ok"), nullptr);
    // A nil prefix is the empty one: the tags that begin with the point go.
    RunHere("hud.destroyTemplateInstance(application.getCurrentUser(), nil)");
    EXPECT_EQ(Tree().FindComponent(".ok"), nullptr);
    EXPECT_NE(Tree().FindComponent("menuX.ok"), nullptr);
    // Each instance brings two components, panel and ok. Three instances were made and two
    // destroyed, which leaves the pair of menuX.
    EXPECT_EQ(Tree().GetComponentCount(), 2u);
}

TEST_F(HUDTreeTest, TagsAreReadOnlyAtTheGivenArgumentCounts)
{
    // The helper tag tells two cases apart: 'none' when nothing was created, and 'nil' when the
    // object exists but has no tag. The calls run in order on one tree, so later ones can clash
    // with tags taken by earlier ones.
    const std::string made = RunHere(
        "local u = application.getCurrentUser() "
        "local function tag(h, get) if h == nil then return 'none' end return tostring(get(h)) end "
        "local function join(...) local s = '' for i = 1, arg.n do s = s .. (i > 1 and ',' or '') .. arg[i] end return s end "
        "return join( "
        "tag(hud.newComponent(u, hud.kComponentTypeLabel), hud.getComponentTag), "
        "tag(hud.newComponent(u, hud.kComponentTypeLabel, 'c'), hud.getComponentTag), "
        "tag(hud.newComponent(nil, hud.kComponentTypeButton, 'c'), hud.getComponentTag), "
        "tag(hud.newComponent(u, 4, ''), hud.getComponentTag), "
        "tag(hud.newComponent(u, 4, ''), hud.getComponentTag), "
        "tag(hud.newAction(u), hud.getActionTag), "
        "tag(hud.newAction(u, 'a'), hud.getActionTag), "
        "tag(hud.newAction(u, 'b', 1), hud.getActionTag), "
        "tag(hud.newAction(nil, 5), hud.getActionTag), "
        "tag(hud.newTimer(u, 't'), hud.getTimerTag), "
        "tag(hud.newTimer(u, 't', 2), hud.getTimerTag), "
        "tag(hud.newTimer(u, 't'), hud.getTimerTag), "
        "tag(hud.newComponent(application.getUser(2), 4, 'r'), hud.getComponentTag))");
    // A tag counts only at the exact number of arguments. newAction(u, 'b', 1) makes an action
    // without a tag, and newTimer(u, 't', 2) succeeds although 't' is taken, because its tag is
    // never used. The empty string is a real tag and clashes the second time.
    EXPECT_EQ(made, "nil,c,none,,none,nil,a,nil,5,t,nil,none,none");
    // Three clashes, three messages, in call order. The last creation, for the remote user, also
    // fails but adds no line.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Could not create component : tag 'c' already in use",
                                                 "Could not create component : tag '' already in use",
                                                 "Could not create timer : tag 't' already in use"}));
    // The components are the untagged one, 'c' and the empty tag. The four actions are two
    // untagged ones, 'a' and '5'; the two timers are 't' and the untagged one.
    EXPECT_EQ(Tree().GetComponentCount(), 3u);
    EXPECT_EQ(Tree().GetActionCount(), 4u);
    EXPECT_EQ(Tree().GetTimerCount(), 2u);
    EXPECT_EQ(remote->GetHUDTree()->GetComponentCount(), 0u);
    // Lookups: a nil tag finds nothing, the empty tag is a tag, the number 5 is the text "5".
    EXPECT_EQ(RunHere("local u = application.getCurrentUser() return tostring(hud.getComponent(u, nil)) .. ',' .. "
                      "tostring(hud.getComponent(u, '') ~= nil) .. ',' .. tostring(hud.getAction(nil, 5) ~= nil) .. ',' .. "
                      "tostring(hud.getTimer(u, 'x'))"),
              "nil,true,true,nil");
}

TEST_F(HUDTreeTest, EnumerationTruncatesTheIndexAndStopsAtTheCount)
{
    for (int i = 0; i < 3; ++i)
        Known(Tree().CreateComponent(HUDComponentType::Label, nullptr), ("c" + std::to_string(i)).c_str());
    // The set is ordered by address: the names follow that order.
    KnownObjects()[Tree().GetComponentAt(0)] = "first";
    // Overwrites the names given at creation with names by position. Which of the three sits at
    // index 0 or 2 depends on where it was allocated, so a test on c0 or c2 could change from run
    // to run.
    KnownObjects()[Tree().GetComponentAt(2)] = "third";
    const struct {
        const char* index;
        // 2.7 is cut to 2 and finds the third; 3.5 is cut to 3, which equals the count, and gives
        // nil. A negative index does not fail but lands on the first component.
        const char* expected;
    } cases[] = {{"2.7", "h5:third"}, {"-1", "h5:first"}, {"0", "h5:first"}, {"3", "nil"}, {"3.5", "nil"}};
    for (const auto& c : cases)
        ExpectBoth("local u = application.getCurrentUser()", "hud.getComponentAt", std::string("u, ") + c.index, c.expected);
    ExpectBoth("", "hud.getComponentCount", "application.getCurrentUser()", "3");
    // A nil user counts as having no components here, although getComponent with a nil user does
    // find them in the current tree.
    ExpectBoth("", "hud.getComponentCount", "nil", "0");
    ExpectBoth("", "hud.getComponentCount", "application.getUser(2)", "0");
    ExpectBoth("", "hud.getComponentAt", "nil, 0", "nil");
}

TEST_F(HUDTreeTest, ContainersTakeOnlyContainersOfTheSameTreeThatDoNotHangBelow)
{
    HUDElement* outer = Known(Tree().CreateComponent(HUDComponentType::Container, "outer"), "outer");
    HUDElement* inner = Known(Tree().CreateComponent(HUDComponentType::Container, "inner"), "inner");
    HUDElement* label = Known(Tree().CreateComponent(HUDComponentType::Label, "label"), "label");
    Known(second->GetHUDTree()->CreateComponent(HUDComponentType::Container, "elsewhere"), "elsewhere");
    const std::string prelude = "local u = application.getCurrentUser() local o, i, l = hud.getComponent(u, 'outer'), "
                                "hud.getComponent(u, 'inner'), hud.getComponent(u, 'label') "
                                "local e = hud.getComponent(application.getUser(1), 'elsewhere')";
    // The rows build on each other: the first two make the chain outer, inner, label, and the
    // refusals after them rely on it. Each row runs twice, so putting a component into the
    // container it is already in must also give true.
    const struct {
        const char* arguments;
        const char* expected;
    } cases[] = {
        {"i, o", "true"},  // inner into outer
        {"l, i", "true"},  // label into inner
        {"o, l", "false"}, // a label holds nothing
        {"o, o", "false"}, // itself
        {"o, i", "false"}, // its own child
        {"o, i", "false"},
        {"l, e", "false"}, // another user's tree
        {"o, nil", "false"}, // a root has no parent to leave
    };
    for (const auto& c : cases)
        ExpectBoth(prelude, "hud.setComponentContainer", c.arguments, c.expected);
    // The refused rows must have changed nothing, so the chain is still the one that the first two
    // rows built.
    EXPECT_EQ(inner->parent, outer);
    EXPECT_EQ(label->parent, inner);
    EXPECT_EQ(outer->parent, nullptr);
    // The grandchild cannot take its grandparent either.
    ExpectBoth(prelude, "hud.setComponentContainer", "o, l", "false");
    ExpectBoth(prelude, "hud.getComponentContainer", "l", "h5:inner");
    ExpectBoth(prelude, "hud.getContainerChildAt", "o, 0", "h5:inner");
    // inner was put into outer twice, once by each route, yet outer has one child: index 1 is
    // already past the end.
    ExpectBoth(prelude, "hud.getContainerChildAt", "o, 1", "nil");
    // nil detaches; the component is a root again.
    EXPECT_EQ(Call(prelude, "hud.setComponentContainer", "l, nil", false), "true");
    EXPECT_EQ(label->parent, nullptr);
    // Detaching works once, since a root has no parent to leave and gives false. The label is
    // therefore put back before the native route tries it, and Call is used because ExpectBoth
    // would detach twice in a row.
    EXPECT_EQ(Call(prelude, "hud.setComponentContainer", "l, i", true), "true");
    EXPECT_EQ(Call(prelude, "hud.setComponentContainer", "l, nil", true), "true");
    EXPECT_EQ(label->parent, nullptr);
    // The roots are outer and the detached label. inner still hangs below outer, and elsewhere
    // belongs to the second user's tree.
    EXPECT_EQ(Tree().GetRootList().GetCount(), 2u);
}

TEST_F(HUDTreeTest, GeometryColoursAndBytesConvertAsScriptsExpect)
{
    HUDElement* c = Known(Tree().CreateComponent(HUDComponentType::Label, "c"), "c");
    const std::string prelude = "local c = hud.getComponent(nil, 'c')";
    // Sets and reads back by one route, then by the other. The text is split at its first bracket
    // to slip the handle in: "setComponentSize(100, 10)" becomes hud.setComponentSize(c, 100, 10)
    // or native.call('hud.setComponentSize', c, 100, 10). The closing bracket comes from the text
    // itself, so each entry must end with one.
    auto both = [&](const std::string& set, const std::string& get, const std::string& expected) {
        for (bool native : {false, true}) {
            RunHere(prelude + (native ? " native.call('hud." + set.substr(0, set.find('(')) + "', c, " + set.substr(set.find('(') + 1)
                                      : " hud." + set.substr(0, set.find('(')) + "(c, " + set.substr(set.find('(') + 1)));
            EXPECT_EQ(Call(prelude, "hud." + get, "c", native), expected) << set << (native ? " native" : " script");
        }
    };
    both("setComponentPosition(25, 75)", "getComponentPosition", "25,75");
    // Scripts give positions in percent, the tree keeps them from -1 to 1: 25 / 50 - 1 is -0.5 and
    // 75 / 50 - 1 is 0.5.
    EXPECT_EQ(c->position.x, -0.5f);
    EXPECT_EQ(c->position.y, 0.5f);
    both("setComponentSize(100, 10)", "getComponentSize", "100,10");
    // A size is a length and has no offset: 100 / 50 is 2, the full width from -1 to 1.
    EXPECT_EQ(c->size.x, 2.0f);
    both("setComponentRotation(360)", "getComponentRotation", "0");
    both("setComponentRotation(720)", "getComponentRotation", "0");
    both("setComponentRotation(359)", "getComponentRotation", "359");
    // Degrees are stored as radians: 359 * pi / 180 is about 6.2657. Whole turns drop out but the
    // sign stays, so -370 reads back as -10 and not as 350.
    EXPECT_FLOAT_EQ(c->rotation, 6.2657318f);
    both("setComponentRotation(-370)", "getComponentRotation", "-10");
    // Z order and opacity keep the low byte: 300 - 256 is 44, and opacity -1 turns into 255. The
    // origin differs, as -1 becomes 0.
    both("setComponentZOrder(300)", "getComponentZOrder", "44");
    both("setComponentOrigin(-1)", "getComponentOrigin", "0");
    both("setComponentOrigin(9)", "getComponentOrigin", "9");
    both("setComponentOpacity(300)", "getComponentOpacity", "44");
    both("setComponentOpacity(-1)", "getComponentOpacity", "255");
    both("setComponentBackgroundColor(255, 128, 0, 255)", "getComponentBackgroundColor", "255,128,0,255");
    // A channel past 255 spills into the one above it: no clamp, no mask.
    both("setComponentBackgroundColor(0, 0, 0, 256)", "getComponentBackgroundColor", "0,0,1,0");
    // Red is the top byte and alpha the lowest, so an alpha of 256 is bit 8, the lowest bit of
    // blue.
    EXPECT_EQ(c->backgroundColor, 0x100u);
    both("setComponentBorderColor(1, 2, 3, 4)", "getComponentBorderColor", "1,2,3,4");
    // The radius ends up at 100 for -5 as well as for values above 100, and fractions are cut off.
    // The ellipse angle below is not wrapped as rotation is: 720 stays 720.
    both("setComponentShapeRoundRectangleCornerRadius(-5)", "getComponentShapeRoundRectangleCornerRadius", "100");
    both("setComponentShapeRoundRectangleCornerRadius(5.9)", "getComponentShapeRoundRectangleCornerRadius", "5");
    both("setComponentShapeEllipseMaxAngle(720)", "getComponentShapeEllipseMaxAngle", "720");

    // Screen-space corners of a root at the centre, 20 by 10, origin centre.
    RunHere(prelude + " hud.setComponentPosition(c, 50, 50) hud.setComponentSize(c, 20, 10) hud.setComponentRotation(c, 0) "
                      "hud.setComponentOrigin(c, hud.kOriginCenter)");
    // Half the size lies on each side of the centre: 50 - 10 is 40 and 50 + 10 is 60 across, 50 -
    // 5 is 45 and 50 + 5 is 55 upward. The bottom has the smaller y. Rotation and origin had to be
    // reset first, because c still carried values from the checks above.
    ExpectBoth(prelude, "hud.getComponentScreenSpaceCenter", "c", "50,50");
    ExpectBoth(prelude, "hud.getComponentScreenSpaceBottomLeftCorner", "c", "40,45");
    ExpectBoth(prelude, "hud.getComponentScreenSpaceTopRightCorner", "c", "60,55");

    // Empty results of a bad handle against a fresh component's values.
    HUDElement* fresh = Known(Tree().CreateComponent(HUDComponentType::Label, "fresh"), "fresh");
    (void)fresh;
    // What a getter gives for nil is not always the default of a new component: the UV offset is
    // 1,1 against 0,0 and opacity 0 against 255. For position or filtering mode the two are the
    // same, so a script cannot tell a bad handle from a new component by them.
    const struct {
        const char* function;
        const char* fresh;
        const char* bad;
    } empties[] = {
        {"getComponentBackgroundImageUVOffset", "0,0", "1,1"},
        {"getComponentBackgroundImageUVScale", "1,1", "1,1"},
        {"getComponentShapeEllipseMaxAngle", "360", "360"},
        {"getComponentBackgroundColor", "68,68,68,204", "0,0,0,0"},
        {"getComponentZOrder", "127", "nil"},
        {"getComponentPosition", "50,50", "50,50"},
        {"getComponentScreenSpaceCenter", "50,50", "nil,nil"},
        {"getComponentBackgroundImageFilteringMode", "4", "4"},
        {"getComponentBackgroundImageAddressingMode", "1,1", "1,1"},
        {"getComponentOpacity", "255", "0"},
        {"getComponentType", "4", "nil"},
    };
    for (const auto& e : empties) {
        ExpectBoth("local f = hud.getComponent(nil, 'fresh')", std::string("hud.") + e.function, "f", e.fresh);
        ExpectBoth("", std::string("hud.") + e.function, "nil", e.bad);
    }
}

TEST_F(HUDTreeTest, FocusModalModeAndTheCursor)
{
    Known(Tree().CreateComponent(HUDComponentType::Button, "button"), "button");
    Known(Tree().CreateComponent(HUDComponentType::Label, "label"), "label");
    const std::string prelude = "local u = application.getCurrentUser() local b, l = hud.getComponent(u, 'button'), "
                                "hud.getComponent(u, 'label')";
    ExpectBoth(prelude, "hud.setFocus", "l", "false");
    ExpectBoth(prelude, "hud.getFocusedComponent", "u", "nil");
    // Focusing the button again while it has the focus still gives true, as the second route
    // shows. The label was refused before it.
    ExpectBoth(prelude, "hud.setFocus", "b", "true");
    ExpectBoth(prelude, "hud.getFocusedComponent", "u", "h5:button");
    ExpectBoth(prelude, "hud.getFocusedComponent", "nil", "nil");
    ExpectBoth(prelude, "hud.killFocus", "application.getUser(2)", "false");
    // Succeeds twice in a row, so killFocus gives true even when nothing has the focus any more.
    ExpectBoth(prelude, "hud.killFocus", "u", "true");
    ExpectBoth(prelude, "hud.getFocusedComponent", "u", "nil");

    // A component can enter modal mode once at a time: the second try with b gives false. The
    // label may enter on top of it, although it cannot take the focus.
    EXPECT_EQ(RunHere(prelude + " return tostring(hud.enterModalMode(b)) .. tostring(hud.enterModalMode(b)) .. "
                                "tostring(native.call('hud.enterModalMode', l))"),
              "truefalsetrue");
    EXPECT_EQ(Tree().GetModalStack().GetCount(), 2u);
    RunHere(prelude + " hud.leaveModalMode(b) native.call('hud.leaveModalMode', b)");
    // b leaves from beneath l, and leaving a second time does nothing. Had each call removed the
    // top entry, the stack would be empty here.
    EXPECT_EQ(Tree().GetModalStack().GetCount(), 1u);
    // The prelude takes b out before each route's call; without that the second enterModalMode
    // would find b already in and give false.
    ExpectBoth(prelude + " hud.leaveModalMode(b)", "hud.enterModalMode", "b", "true");

    // The cursor of a remote user is out of reach: its setters do nothing, its position reads 50, 50.
    ExpectBoth("local r = application.getUser(2) hud.setCursorPosition(r, 0, 100) native.call('hud.setCursorPosition', r, 0, 100)",
               "hud.getCursorPosition", "r", "50,50");
    EXPECT_EQ(remote->GetHUDTree()->GetCursorPosition()->x, 0.0f);
    RunHere("hud.forceCursorShape(application.getUser(2), 7) hud.setCursorVisible(application.getUser(2), false)");
    // The script asked for shape 7 and a hidden cursor, so a 1 in both fields shows that neither
    // call reached the remote tree.
    EXPECT_EQ(remote->GetHUDTree()->forcedCursorShape, 1);
    EXPECT_EQ(remote->GetHUDTree()->cursorVisible, 1);
    ExpectBoth("hud.setCursorPosition(application.getCurrentUser(), 0, 100)", "hud.getCursorPosition",
               "application.getCurrentUser()", "0,100");
    // The same mapping as for component positions: 0 percent is -1 and 100 percent is 1.
    EXPECT_EQ(Tree().GetCursorPosition()->x, -1.0f);
    EXPECT_EQ(Tree().GetCursorPosition()->y, 1.0f);
    RunHere("hud.forceCursorShape(application.getCurrentUser(), 263)");
    // The shape keeps its low byte: 263 - 256 is 7.
    EXPECT_EQ(Tree().forcedCursorShape, 7);
    // The default font reaches a remote user; its other defaults do not.
    EXPECT_EQ(RunHere("local r = application.getUser(2) return tostring(hud.setDefaultFont(r, '')) .. "
                      "tostring(hud.setDefaultFont(r, 'NoFont')) .. hud.getDefaultFontName(r)"),
              "truefalse");
    // A nil user works for this default in both directions, set and read, while the remote user
    // reads back zeros.
    ExpectBoth("hud.setDefaultTextShadowColor(nil, 255, 0, 0, 128)", "hud.getDefaultTextShadowColor", "nil", "255,0,0,128");
    ExpectBoth("", "hud.getDefaultTextShadowColor", "application.getUser(2)", "0,0,0,0");
}
