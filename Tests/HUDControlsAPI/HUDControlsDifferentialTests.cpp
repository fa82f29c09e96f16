// Every component-type function of the hud package with a native twin, run as the script call and
// as the native call on fresh components: both give the same described results. The script-only
// functions run as scripts, and their natives do not exist.
#include "HUDControlsTestsSupport.h"

#include "EngineCore/HighLevel/AI/API/NativeAPIRow.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"

#include <set>

using namespace HUDControlsTestsSupport;

namespace HUDControlsDifferentialTests {

// One run of one function. The tables below hold only data, and Check() hands the three strings to
// ExpectBoth, so covering another function takes a new row and no new code.
struct Case {
    // The bare name, spelt as in the script package rows. Check() also stores it in covered, so a
    // misspelt name would leave the real function reported as uncovered.
    std::string function; // hud.<function>
    // A Lua body that returns one string, usually built with D(). What one row sets up does not
    // reach the next, since the components are fresh for each run, so a getter here can expect
    // starting values.
    std::string code;     // CALL( stands for the call
    // D() joins its values with commas, puts strings in quotes and gives an empty text for a call
    // that returns nothing. An empty result therefore means no return value, while '' in quotes
    // means an empty string was returned.
    std::string results;  // described
};

// The text properties, once for each family that has them; X is a component of that kind.
std::vector<Case> TextCases()
{
    struct Family {
        const char* name;
        const char* local;
        // Whether the family has the DisplayRange functions, as the label and edit rows do. The
        // flag is tested last, after the cases that lists skip.
        bool range;
    };
    const Family families[] = {
        {"Label", "L", true}, {"Edit", "E", true}, {"Check", "C", false}, {"Button", "B", false}, {"List", "LI", false}};
    std::vector<Case> cases;
    for (const Family& f : families) {
        const std::string n = f.name;
        // The code comes by value because each X in it is overwritten with the family's local
        // before the case is stored.
        auto add = [&](const std::string& function, std::string code, const std::string& results) {
            // The search resumes one character after the start of the replacement and ends because
            // no local contains an X. For lists "CALL(X, 30)" becomes "CALL(LI, 30)". A snippet
            // must not use a capital X for anything else, or that would be replaced too.
            for (size_t at = code.find('X'); at != std::string::npos; at = code.find('X', at + 1))
                code.replace(at, 1, f.local);
            cases.push_back({function, code, results});
        };
        const std::string text = n == "List" ? "ListText" : n + "Text";
        // Setters are mostly read back through another family's getter, here the label's for all
        // five kinds. This shows that the kinds share one stored property. A family's own getter
        // could not show that, as a pair agreeing on a separate field would pass too.
        add("set" + text + "Height", "CALL(X, 30) return D(hud.getLabelTextHeight(X))", "30");
        // A getter with no setter before it pins the starting value: height 50 here, 5 for both
        // spacings and 0 for the direction below.
        add("get" + text + "Height", "return D(CALL(X))", "50");
        add("set" + text + "LetterSpacing", "CALL(X, 12) return D(hud.getLabelTextLetterSpacing(X))", "12");
        add("get" + text + "LetterSpacing", "return D(CALL(X))", "5");
        add("set" + text + "LineSpacing", "CALL(X, 20) return D(hud.getListTextLineSpacing(X))", "20");
        add("get" + text + "LineSpacing", "return D(CALL(X))", "5");
        // 257 does not fit a byte and keeps its low part: 257 - 256 = 1.
        add("set" + text + "Case", "CALL(X, 257) return D(hud.getLabelTextCase(X))", "1");
        // A negative case reads back as 0, not as the 255 that the low byte of -1 would give.
        add("get" + text + "Case", "hud.setLabelTextCase(X, -1) return D(CALL(X))", "0");
        add("set" + text + "Encoding", "CALL(X, 1) return D(hud.getListTextEncoding(X))", "1");
        // Set through the label's setter for each family, and again cut to the low byte: 258 - 256
        // = 2.
        add("get" + text + "Encoding", "hud.setLabelTextEncoding(X, 258) return D(CALL(X))", "2");
        add("set" + text + "Direction", "CALL(X, 1) return D(hud.getLabelTextDirection(X))", "1");
        add("get" + text + "Direction", "return D(CALL(X))", "0");
        add("enable" + text + "Antialiasing", "CALL(X, true) return D(hud.isButtonTextAntialiasingEnabled(X))", "true");
        // The number 1 switches the flag on just as true does. The second call asks OC, which the
        // snippet did not change, and still gets false.
        add("is" + text + "AntialiasingEnabled", "hud.enableListTextAntialiasing(X, 1) return D(CALL(X), CALL(OC))",
            "true,false");
        // Font functions do not follow the pattern of the names above: the list's has Text in it
        // (setListTextFont), the others' do not (setLabelFont).
        const std::string font = n == "List" ? "setListTextFont" : "set" + n + "Font";
        // An empty name succeeds, while a name with no font behind it and a nil component both
        // fail. No font has to be loaded for this case.
        add(font, "return D(CALL(X, ''), CALL(X, 'Missing'), CALL(nil, ''))", "true,false,false");
        // Without a font the name is an empty string, not nil, and a nil component gives the same.
        add(n == "List" ? "getListTextFontName" : "get" + n + "FontName", "return D(CALL(X), CALL(nil))", "'',''");
        // A list keeps its texts in item cells and their alignment in its columns, so the
        // functions below, which work on one text of the component, have no list form.
        if (n == "List")
            continue;
        add("set" + n + "Text", "CALL(X, 'hi') return D(hud.getButtonText(X))", "'hi'");
        // A number passed as text is stored as its string, so 0.5 reads back as '0.5'.
        add("get" + n + "Text", "hud.setLabelText(X, 0.5) return D(CALL(X), CALL(U))", "'0.5',''");
        // Fractions are dropped, 2.7 to 2, and a negative alignment becomes 0. The getter returns
        // two values, horizontal and then vertical.
        add("set" + text + "Alignment", "CALL(X, 2.7, -1) return D(hud.getLabelTextAlignment(X))", "2,0");
        // The two results go through separate D() calls because Lua cuts a call that is not the
        // last argument to its first value. D(CALL(X), CALL(nil)) would lose the first vertical
        // alignment.
        add("get" + text + "Alignment", "hud.setLabelTextAlignment(X, 257, 4) return D(CALL(X)) .. '/' .. D(CALL(nil))",
            "1,4/0,0");
        // Setting a text does not by itself produce a line count: it is still 0 straight
        // afterwards.
        add("get" + text + "TotalLineCount", "hud.setLabelText(X, 'two words') return D(CALL(X))", "0");
        if (!f.range)
            continue;
        // Both ends are kept in 16 bits: -1 wraps to 65535 and 70000 becomes 70000 - 65536 = 4464.
        add("set" + text + "DisplayRange", "CALL(X, -1, 70000) return D(hud.getLabelTextDisplayRange(X))", "65535,4464");
        // The starting range covers the whole 16 bits, and a nil component reports that same range
        // rather than zeros.
        add("get" + text + "DisplayRange", "return D(CALL(X)) .. '/' .. D(CALL(nil))", "0,65535/0,65535");
    }
    return cases;
}

// Many rows set through one kind and read through another, which pins shared storage: a check's
// state and an edit's secure flag are one value, an edit's changed action and a check's unchecked
// action use the button's clicked slot, and a check's checked action uses its click slot. Passing
// nil, OA or L leaves such a slot as it was. With a maximum length of 3, 'abcdefg' is stored as
// 'abc' and the cursor ends at 3. The limit itself keeps 16 bits, so 70000 reads back as 4464.
const Case kEditCheckButtonCases[] = {
    {"setEditText", "hud.setEditTextMaxLength(E, 3) CALL(E, 'abcdefg') return D(hud.getEditText(E), "
                    "hud.getEditCursorPosition(E))",
     "'abc',3"},
    {"setEditTextMaxLength", "CALL(E, 70000) return D(hud.getEditTextMaxLength(E))", "4464"},
    {"getEditTextMaxLength", "return D(CALL(E), CALL(nil))", "1024,0"},
    {"setEditOnChangedAction", "CALL(E, A) CALL(E, nil) return D(hud.getButtonOnClickedAction(E))", "h6:action"},
    {"setEditSecure", "CALL(C, true) return D(hud.getCheckState(C))", "true"},
    {"isEditSecure", "hud.setCheckState(E, true) return D(CALL(E), CALL(L))", "true,false"},
    {"setEditCursorPosition", "hud.setEditText(E, 'abc') CALL(E, 1) return D(hud.getEditTextBeforeCursor(E), "
                              "hud.getEditTextAfterCursor(E))",
     "'a','bc'"},
    {"getEditCursorPosition", "hud.setEditText(E, 'abc') hud.setEditCursorPosition(E, 100) return D(CALL(E), CALL(L))",
     "3,0"},
    {"getEditTextBeforeCursor", "hud.setEditText(E, 'abc') local atEnd = CALL(E) hud.setEditCursorPosition(E, 2) "
                                "return D(atEnd, CALL(E), CALL(L))",
     "'','ab',''"},
    {"getEditTextAfterCursor", "hud.setEditText(E, 'abc') hud.setEditCursorPosition(E, 0) return D(CALL(E), CALL(L))",
     "'abc',''"},
    {"setCheckIcons", "return D(CALL(C, '', ''), CALL(C, 'Missing', ''), CALL(nil, '', ''))", "false,false,false"},
    {"setCheckOnCheckedAction", "CALL(C, A) return D(hud.getButtonOnClickAction(C))", "h6:action"},
    {"setCheckOnUncheckedAction", "CALL(C, A) return D(hud.getButtonOnClickedAction(C))", "h6:action"},
    {"setCheckState", "CALL(C, 1) return D(hud.isEditSecure(C))", "true"},
    {"getCheckState", "return D(CALL(C), CALL(nil))", "false,false"},
    {"setButtonOnClickAction", "CALL(B, A) CALL(B, nil) CALL(B, OA) CALL(B, L) return D(hud.getButtonOnClickAction(B))",
     "h6:action"},
    {"setButtonOnClickedAction", "CALL(B, OA) CALL(B, L) return D(hud.getButtonOnClickedAction(B))", "nil"},
    {"getButtonOnClickAction", "hud.setButtonOnClickAction(B, A) return D(CALL(B), CALL(L), CALL(nil))",
     "h6:action,nil,nil"},
    {"getButtonOnClickedAction", "hud.setCheckOnUncheckedAction(B, A) return D(CALL(B))", "h6:action"},
};

// Progress values wrap to a byte (300 gives 44, -1 gives 255), but slider values are clamped to
// their range: in 10 to 20, 25 becomes 20 and 5 becomes 10, while 12.9 loses its fraction. A new
// range does not move the value, so 12 survives a change to 30 to 40. setProgressType leaves a
// slider alone although getProgressType reads one. For setPixelMap an empty name returns false yet
// still clears the map, nil clears it and returns true, and a number returns false and changes
// nothing.
const Case kMediaCases[] = {
    {"setMovieClip", "return D(CALL(M, 'Missing'), CALL(M, ''), CALL(nil, ''))", "false,true,false"},
    {"setMovieExternalClip", "return D(CALL(M, 'missing.ogg'), CALL(nil, 'missing.ogg'))", "false,false"},
    {"getMovieBufferingProgress", "return D(CALL(M), CALL(nil))", "0,0"},
    {"getMoviePlaybackProgress", "return D(CALL(M))", "0"},
    {"getMoviePlaybackCursor", "return D(CALL(M))", "0"},
    {"setMovieTransparentColor", "return D(CALL(M, 1, 2, 3, 4))", ""},
    {"playMovie", "return D(CALL(M))", ""},
    {"pauseMovie", "return D(CALL(M))", ""},
    {"stopMovie", "return D(CALL(M))", ""},
    {"setRenderMap", "local a = D(CALL(L, 'View')) local b = D(CALL(L, 'Missing')) local c = D(hud.getRenderMapName(L)) "
                     "CALL(L, nil) return a .. b .. '/' .. c .. '/' .. D(hud.getRenderMapName(L))",
     "/'View'/''"},
    {"getRenderMapName", "hud.setRenderMap(L, 'View') return D(CALL(L), CALL(nil))", "'View',''"},
    {"setPixelMap", "return D(CALL(PM, 'Board'), hud.getPixelMapName(PM), CALL(PM, 3), hud.getPixelMapName(PM), "
                    "CALL(PM, ''), hud.getPixelMapName(PM), CALL(PM, 'Board'), CALL(PM, nil), hud.getPixelMapName(PM))",
     "true,'Board',false,'Board',false,'',true,true,''"},
    {"getPixelMapName", "return D(CALL(PM), CALL(nil))", "'',''"},
    {"getPixelMap", "local none = CALL(PM) hud.setPixelMap(PM, 'Board') return D(none, CALL(PM))", "nil,h15:Board"},
    {"setProgressValue", "CALL(P, 300) CALL(L, 9) return D(hud.getProgressValue(P), hud.getProgressValue(L))", "44,0"},
    {"getProgressValue", "hud.setProgressValue(P, -1) return D(CALL(P), CALL(nil))", "255,0"},
    {"setProgressType", "CALL(P, 2) CALL(S, 3) return D(hud.getProgressType(P), hud.getSliderType(S))", "2,0"},
    {"getProgressType", "hud.setSliderType(S, 2) return D(CALL(S), CALL(nil))", "2,0"},
    {"setSliderType", "CALL(S, 259) return D(hud.getSliderType(S))", "3"},
    {"getSliderType", "hud.setProgressType(P, 2) return D(CALL(S), CALL(P))", "0,0"},
    {"setSliderRange", "hud.setSliderValue(S, 12.9) CALL(S, 30, 40) CALL(L, 1, 2) return D(hud.getSliderValue(S), "
                       "hud.getSliderRange(S))",
     "12,30,40"},
    {"getSliderRange", "return D(CALL(S)) .. '/' .. D(CALL(L)) .. '/' .. D(CALL(nil))", "0,255/nil,nil/nil,nil"},
    {"setSliderValue", "hud.setSliderRange(S, 10, 20) CALL(S, 25) local a = hud.getSliderValue(S) CALL(S, 5) "
                       "local b = hud.getSliderValue(S) CALL(S, 12.9) return D(a, b, hud.getSliderValue(S))",
     "20,10,12"},
    {"getSliderValue", "hud.setSliderValue(S, 300) return D(CALL(S), CALL(L))", "255,0"},
    {"setSliderThumbImage", "return D(CALL(S, ''), CALL(S, 'Missing'), CALL(L, ''), CALL(S, 'Icon'))",
     "true,false,false,true"},
    {"setSliderOnChangedAction", "CALL(S, A) local a = hud.getButtonOnClickedAction(S) CALL(S, nil) "
                                 "return D(a, hud.getButtonOnClickedAction(S))",
     "h6:action,nil"},
};

// Scroll positions are percentages of the largest scroll. Sixteen items of 12.5 percent are twice
// the list's height, so 50 reads back as 50 and 250 stops at 100; four items fit, so the position
// stays 0. Colour channels are packed without masking: a green of 256 carries over and reads back
// as a red of 1. Index -0.5 selects nothing, but -0.0000001 selects item 0. Text in column 3 does
// not raise the column count, which stays 1. Of several scroll bar images, one that loads is
// enough for true.
const Case kListCases[] = {
    {"getListItemCount", "hud.addListItem(LI, 'a') return D(CALL(LI), CALL(nil))", "1,0"},
    {"addListItem", "return D(CALL(LI, 'a'), CALL(LI, nil), CALL(nil, 'x'), hud.getListItemTextAt(LI, 1, 0))",
     "0,1,nil,''"},
    {"removeListItemAt", "hud.addListItem(LI, 'a') hud.addListItem(LI, 'b') CALL(LI, 2) CALL(LI, -1) "
                         "return D(hud.getListItemCount(LI), hud.getListItemTextAt(LI, 0, 0))",
     "1,'b'"},
    {"removeListAllItems", "hud.addListItem(LI, 'a') hud.addListItem(LI, 'b') CALL(LI) "
                           "return D(hud.getListItemCount(LI))",
     "0"},
    {"selectListItemAt", "hud.addListItem(LI, 'a') CALL(LI, -0.5, true) local a = hud.getListSelectedItemCount(LI) "
                         "CALL(LI, -0.0000001, true) return D(a, hud.getListSelectedItemAt(LI, 0))",
     "0,0"},
    {"selectListAllItems", "hud.addListItem(LI, 'a') hud.addListItem(LI, 'b') CALL(LI, true) "
                           "return D(hud.getListSelectedItemCount(LI))",
     "2"},
    {"enableListItemSelectionAt", "hud.addListItem(LI, 'a') hud.selectListItemAt(LI, 0, true) CALL(LI, 0, false) "
                                  "hud.selectListItemAt(LI, 0, true) return D(hud.getListSelectedItemCount(LI))",
     "0"},
    {"getListItemTextAt", "hud.addListItem(LI, 'a') return D(CALL(LI, 0, 0), CALL(LI, 0, 1), CALL(LI, 1, 0))",
     "'a','',''"},
    {"setListItemTextAt", "hud.addListItem(LI, 'a') CALL(LI, 0, 3, 'd') CALL(LI, 1, 0, 'x') return "
                          "D(hud.getListItemTextAt(LI, 0, 2), hud.getListItemTextAt(LI, 0, 3), hud.getListColumnCount(LI))",
     "'','d',1"},
    {"setListItemIconAt", "hud.addListItem(LI, 'a') return D(CALL(LI, 0, 1, 'Icon'), CALL(LI, 0, 1, ''), "
                          "CALL(LI, 0, 0, 'Missing'), CALL(LI, 1, 0, 'Icon'))",
     "true,false,false,false"},
    {"setListItemChildAt", "hud.addListItem(LI, 'a') return D(CALL(LI, 0, 1, L), CALL(LI, 1, 0, L), CALL(LI, 0, 1, nil), "
                           "CALL(LI, 0, 0, LI), CALL(LI, 0, 0, OC))",
     "true,false,true,false,false"},
    {"getListColumnCount", "return D(CALL(LI), CALL(L))", "1,0"},
    {"addListColumn", "return D(CALL(LI), CALL(nil))", "1,4.29497e+09"},
    {"setListColumnTextAlignmentAt", "CALL(LI, 0, 258, -1) CALL(LI, 1, 1, 1) return D(hud.getListColumnCount(LI))", "1"},
    {"setListColumnWidthAt", "CALL(LI, 0, 50) CALL(LI, 1, 30) return D(hud.getListColumnWidthAt(LI, 0), "
                             "hud.getListColumnWidthAt(LI, 1))",
     "50,0"},
    {"getListColumnWidthAt", "return D(CALL(LI, 0), CALL(LI, 1), CALL(nil, 0))", "100,0,0"},
    {"enableListSelection", "hud.addListItem(LI, 'a') hud.selectListItemAt(LI, 0, true) CALL(LI, false) "
                            "return D(hud.getListSelectedItemCount(LI))",
     "0"},
    {"enableListSingleSelection", "hud.addListItem(LI, 'a') hud.addListItem(LI, 'b') CALL(LI, true) "
                                  "hud.selectListItemAt(LI, 0, true) hud.selectListItemAt(LI, 1, true) "
                                  "return D(hud.getListSelectedItemCount(LI), hud.getListSelectedItemAt(LI, 0))",
     "1,1"},
    {"enableListSingleSelectionToggling", "hud.addListItem(LI, 'a') hud.enableListSingleSelection(LI, true) "
                                          "CALL(LI, false) hud.selectListItemAt(LI, 0, true) "
                                          "hud.selectListItemAt(LI, 0, false) return D(hud.getListSelectedItemCount(LI))",
     "1"},
    {"getListSelectedItemCount", "return D(CALL(LI), CALL(nil))", "0,0"},
    {"getListSelectedItemAt", "hud.addListItem(LI, 'a') hud.selectListItemAt(LI, 0, true) "
                              "return D(CALL(LI, 0), CALL(LI, 1), CALL(nil, 0))",
     "0,-1,0"},
    {"setListOnSelectionChangedAction", "CALL(LI, A) local a = hud.getButtonOnClickAction(LI) CALL(LI, OA) "
                                        "return D(a, hud.getButtonOnClickAction(LI))",
     "h6:action,nil"},
    {"setListItemsHeight", "CALL(LI, 20) return D(hud.getListItemsHeight(LI))", "20"},
    {"getListItemsHeight", "return D(CALL(LI), CALL(nil))", "12.5,0"},
    {"setListItemsBackgroundImage", "local a = D(CALL(LI, 'Icon')) local b = D(CALL(LI, 'Missing')) "
                                    "return a .. b .. D(hud.getListItemsBackgroundImageName(LI))",
     "'Icon'"},
    {"getListItemsBackgroundImageName", "return D(CALL(LI), CALL(nil))", "'',''"},
    {"setListItemsBackgroundColor", "CALL(LI, 255, 0, 0, 255) return D(hud.getListItemsBackgroundColorOdd(LI)) .. '/' .. "
                                    "D(hud.getListItemsBackgroundColorEven(LI))",
     "255,0,0,255/255,0,0,255"},
    {"setListItemsBackgroundColorOdd", "CALL(LI, 0, 256, 0, 0) return D(hud.getListItemsBackgroundColorOdd(LI))",
     "1,0,0,0"},
    {"getListItemsBackgroundColorOdd", "return D(CALL(LI)) .. '/' .. D(CALL(nil))", "68,68,68,204/0,0,0,0"},
    {"setListItemsBackgroundColorEven", "CALL(LI, 1, 2, 3, 4) return D(hud.getListItemsBackgroundColorEven(LI))",
     "1,2,3,4"},
    {"getListItemsBackgroundColorEven", "return D(CALL(LI))", "68,68,68,204"},
    {"setListItemsBackgroundImageSelected", "local a = D(CALL(LI, 'Icon')) CALL(LI, nil) "
                                            "return a .. D(hud.getListItemsBackgroundImageSelectedName(LI))",
     "''"},
    {"getListItemsBackgroundImageSelectedName", "hud.setListItemsBackgroundImageSelected(LI, 'Icon') return D(CALL(LI))",
     "'Icon'"},
    {"setListItemsBackgroundColorSelected", "CALL(LI, 1, 2, 3, 4) return D(hud.getListItemsBackgroundColorSelected(LI))",
     "1,2,3,4"},
    {"getListItemsBackgroundColorSelected", "return D(CALL(LI))", "68,68,68,255"},
    {"setListItemsForegroundColorSelected", "CALL(LI, 1, 2, 3, 4) return D(hud.getListItemsForegroundColorSelected(LI))",
     "1,2,3,4"},
    {"getListItemsForegroundColorSelected", "return D(CALL(LI))", "255,255,0,255"},
    {"setListTextLeftMargin", "CALL(LI, 4) return D(hud.getListTextLeftMargin(LI))", "4"},
    {"getListTextLeftMargin", "return D(CALL(LI))", "0"},
    {"setListTextRightMargin", "CALL(LI, 6) return D(hud.getListTextRightMargin(LI))", "6"},
    {"getListTextRightMargin", "return D(CALL(LI))", "0"},
    {"enableListSmoothScrolling", "for i = 1, 16 do hud.addListItem(LI, 'i') end CALL(LI, true) "
                                  "hud.setListVerticalScrollPos(LI, 50) return D(hud.getListVerticalScrollPos(LI))",
     "0"},
    {"enableListFingerScrolling", "return D(CALL(LI, true))", ""},
    {"enableListMouseWheelHandling", "return D(CALL(LI, true))", ""},
    {"setListFingerScrollingInertia", "CALL(LI, -3) local a = hud.getListFingerScrollingInertia(LI) CALL(LI, 20000) "
                                      "return D(a, hud.getListFingerScrollingInertia(LI))",
     "0,9999"},
    {"getListFingerScrollingInertia", "return D(CALL(LI), CALL(nil))", "0,0"},
    {"setListVerticalScrollPos", "for i = 1, 16 do hud.addListItem(LI, 'i') end CALL(LI, 50) "
                                 "local a = hud.getListVerticalScrollPos(LI) CALL(LI, 250) "
                                 "return D(a, hud.getListVerticalScrollPos(LI))",
     "50,100"},
    {"getListVerticalScrollPos", "for i = 1, 4 do hud.addListItem(LI, 'i') end hud.setListVerticalScrollPos(LI, 50) "
                                 "return D(CALL(LI), CALL(nil))",
     "0,0"},
    {"setListVerticalScrollBarWidth", "return D(CALL(LI, 10))", ""},
    {"setListVerticalScrollBarArrowHeight", "return D(CALL(LI, 10))", ""},
    {"setListScrollBarBackgroundColor", "return D(CALL(LI, 1, 2, 3, 4))", ""},
    {"setListScrollBarForegroundColor", "return D(CALL(LI, 1, 2, 3, 4))", ""},
    {"setListScrollBarArrowColor", "return D(CALL(LI, 1, 2, 3, 4))", ""},
    {"setListScrollBarBackgroundImages", "return D(CALL(LI, 'Missing', 'Icon', 'Missing'), "
                                         "CALL(LI, 'Missing', 'Missing', 'Missing'), CALL(nil, '', '', ''))",
     "true,false,false"},
    {"setListScrollBarForegroundImages", "return D(CALL(LI, '', 'Missing', 'Missing'))", "true"},
    {"setListScrollBarArrowImages", "return D(CALL(LI, 'Missing', ''), CALL(LI, 'Missing', 'Missing'))", "true,false"},
};

// Runs the table rows and remembers which functions they named, so that the test can compare them
// with the package's own list at the end.
class HUDControlsTwins : public HUDControlsTest {
protected:
    // Creates the resources that the snippets look up by name. Nothing may be named Missing here,
    // because the rows use that name for lookups that have to fail.
    void SetUp() override
    {
        HUDControlsTest::SetUp();
        // The texture behind thumb images, cell icons, item backgrounds and scroll bar images. A
        // row that expects true or 'Icon' depends on it.
        Named(ResourceType::Texture, "Icon");
        Named(ResourceType::RenderMap, "View");
        Named(ResourceType::PixelMap, "Board");
    }
    // Leaves out ExpectBoth's last argument, which the script-only test passes as false, so a
    // native twin is expected here.
    void Check(const Case& c)
    {
        ExpectBoth(c.function, c.code, c.results);
        // Recorded whatever the comparison gave, so a failing case is not reported a second time
        // as a missing one.
        covered.insert(c.function);
    }
    // GoogleTest builds a new fixture for each test, so this has to be filled and read within one
    // test. As a set it counts a function once however many rows name it.
    std::set<std::string> covered;
};

TEST_F(HUDControlsTwins, EveryFunctionWithANativeGivesTheSameResultsOnBothSides)
{
    // All four tables have to run before the coverage loop below, which reads what Check() has
    // recorded.
    for (const Case& c : TextCases())
        Check(c);
    for (const Case& c : kEditCheckButtonCases)
        Check(c);
    for (const Case& c : kMediaCases)
        Check(c);
    for (const Case& c : kListCases)
        Check(c);
    // The table leaves out no function of these rows that has a native.
#define HUD_CONTROLS_NAME(group, name, ...) name,
// The package list is a macro that takes two macros, one for each sort of entry. This one expands
// to nothing, so that only the entries passed to HUD_CONTROLS_NAME end up in the array.
#define HUD_CONTROLS_IGNORE(...)
    const char* const names[] = {CORVANE_SCRIPT_PACKAGE_HUD_CONTROLS(HUD_CONTROLS_NAME, HUD_CONTROLS_IGNORE)};
#undef HUD_CONTROLS_NAME
#undef HUD_CONTROLS_IGNORE
    // Goes through the package's list and not the tables, so a function added to the package
    // without a case here is noticed.
    for (const char* name : names) {
        const NativeAPIRow* row = NativeAPITable::Find("hud", name);
        // A missing row and a row with a null function both mean there is no native to compare
        // with. ScriptOnlyFunctions deals with functions of that sort.
        if (row != nullptr && row->function != nullptr) {
            // An EXPECT and not an ASSERT, so that one run names every uncovered function.
            EXPECT_EQ(covered.count(name), 1u) << name;
        }
    }
}

// Functions without a native twin: the script runs them, the native table has no function.
TEST_F(HUDControlsTwins, ScriptOnlyFunctions)
{
    // The final false tells ExpectBoth that there is no native side. Offsets keep fractions and
    // signs, unlike the integer properties in the tables.
    ExpectBoth("setPixelMapUVOffset", "CALL(PM, 0.25, -2) return D(hud.getPixelMapUVOffset(PM))", "0.25,-2", false);
    // A fresh pixel map component starts at offset 0,0, but a nil component gives 1,1, the same
    // pair as the scale getter below.
    ExpectBoth("getPixelMapUVOffset", "return D(CALL(PM)) .. '/' .. D(CALL(nil))", "0,0/1,1", false);
    ExpectBoth("setPixelMapUVScale", "CALL(PM, 3, 4) return D(hud.getPixelMapUVScale(PM))", "3,4", false);
    ExpectBoth("getPixelMapUVScale", "return D(CALL(PM)) .. '/' .. D(CALL(nil))", "1,1/1,1", false);
    // Setting column 2 leaves column 1 before it without an icon. That cell, column 3 past the end
    // and an item that does not exist all give an empty name.
    ExpectBoth("getListItemIconAt",
               "hud.addListItem(LI, 'a') hud.setListItemIconAt(LI, 0, 2, 'Icon') "
               "return D(CALL(LI, 0, 2), CALL(LI, 0, 1), CALL(LI, 0, 3), CALL(LI, 1, 0))",
               "'Icon','','',''", false);
    // The call returns no value even with L in the cell, hence the empty result.
    ExpectBoth("getListItemChildAt", "hud.addListItem(LI, 'a') hud.setListItemChildAt(LI, 0, 0, L) "
                                     "return D(CALL(LI, 0, 0))",
               "", false);
    // Pins the absence of the natives themselves. If one of these gains a native, this check
    // fails, and the function then needs a row in the tables above. setMoviePlaybackProgress is
    // checked only here and has no script case.
    for (const char* name : {"setPixelMapUVOffset", "getPixelMapUVOffset", "setPixelMapUVScale", "getPixelMapUVScale",
                             "getListItemIconAt", "setMoviePlaybackProgress", "getListItemChildAt"})
        EXPECT_EQ(NativeCaller::Lookup(std::string("hud.") + name), nullptr) << name;
}

} // namespace HUDControlsDifferentialTests
