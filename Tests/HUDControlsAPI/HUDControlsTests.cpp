// The component-type functions of the hud package on the cases that matter: edit texts, cursors
// and lengths, check icons, movies and their colour key, pixel maps, list selection and
// scrolling, and the faults these functions must not have (unbounded cell columns, pixel maps and
// actions of the wrong kind or tree, fonts freed under a component, stale texts from a full pool).
// Both adapters run one body, so most cases run as scripts; the differential table covers twins.
#include "HUDControlsTestsSupport.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "../Media/ShortMovie.h"

#include <chrono>
#include <random>
#include <filesystem>
#include <thread>

using namespace HUDControlsTestsSupport;

namespace HUDControlsTests {

using HUDControls = HUDControlsTest;

TEST_F(HUDControls, EditTextsAreCutToTheMaximumLengthAndPutTheCursorAtTheirEnd)
{
    struct Case {
        std::string setup;
        std::string text;
        u32 stored; // bytes kept, where the cursor ends
    } cases[] = {
        {"", std::string(1999, 'x') + "y", 1024},
        {"", std::string(1023, 'a') + "z", 1024},
        {"", std::string(1023, 'a'), 1023},
        {"", "", 0},
        {"hud.setEditTextMaxLength(E, 10)", std::string(19, 'b') + "c", 10},
        {"hud.setEditTextMaxLength(E, 0)", "abc", 0},
    };
    for (const Case& c : cases) {
        MakeComponents();
        RunHere(c.setup + " hud.setEditText(E, '" + c.text + "')");
        const HUDElement* edit = Component("edit");
        EXPECT_EQ(std::string(edit->text.GetBuffer()), c.text.substr(0, c.stored)) << c.setup << " " << c.text.size();
        EXPECT_EQ(edit->editCursor, c.stored) << c.setup << " " << c.text.size();
    }
    MakeComponents();
    EXPECT_EQ(RunHere("hud.setEditText(E, 'abc') hud.setEditText(E, nil) return D(hud.getEditText(E), "
                      "hud.getEditCursorPosition(E))"),
              "'',0");
    // A shorter limit keeps the text there is; an equal text changes nothing, not even the cursor.
    MakeComponents();
    EXPECT_EQ(RunHere("hud.setEditText(E, 'abcdef') hud.setEditTextMaxLength(E, 3) local kept = hud.getEditText(E) "
                      "hud.setEditCursorPosition(E, 1) hud.setEditText(E, 'abcdef') local same = "
                      "hud.getEditCursorPosition(E) hud.setEditText(E, 'abcdefg') "
                      "return D(kept, same, hud.getEditText(E))"),
              "'abcdef',1,'abc'");
    // Other kinds' text setters write an edit's text without the cut.
    EXPECT_EQ(RunHere("hud.setButtonText(E, 'abcdefgh') return D(hud.getEditText(E))"), "'abcdefgh'");
}

TEST_F(HUDControls, EditCursorsCountCharactersInUTF8AndBytesOtherwise)
{
    // "a", e-acute (2 bytes), "b": 4 bytes, 3 characters.
    struct Case {
        int encoding;
        std::string position;
        std::string expected; // position read back, before, after
    } cases[] = {
        {1, "2", "2,'a\xC3\xA9','b'"}, {0, "2", "2,'a\xC3','\xA9" "b'"}, {1, "1", "1,'a','\xC3\xA9" "b'"},
        {1, "-1", "3,'',''"},         {0, "-1", "4,'',''"},              {1, "100", "3,'',''"},
        {0, "100", "4,'',''"},        {0, "0", "0,'','a\xC3\xA9" "b'"},  {1, "1.9", "1,'a','\xC3\xA9" "b'"},
    };
    for (const Case& c : cases) {
        MakeComponents();
        EXPECT_EQ(RunHere("hud.setEditText(E, 'a\xC3\xA9" "b') hud.setEditTextEncoding(E, " + std::to_string(c.encoding) +
                          ") hud.setEditCursorPosition(E, " + c.position +
                          ") return D(hud.getEditCursorPosition(E), hud.getEditTextBeforeCursor(E), "
                          "hud.getEditTextAfterCursor(E))"),
                  c.expected)
            << c.encoding << " " << c.position;
    }
    // Cursor functions act on edits only.
    EXPECT_EQ(RunHere("hud.setLabelText(L, 'abc') hud.setEditCursorPosition(L, 1) "
                      "return D(hud.getEditCursorPosition(L), hud.getEditTextAfterCursor(L))"),
              "0,''");
}

// Another kind's text setter may leave an edit's cursor past its new end: the character count
// stops at the end of the text.
TEST_F(HUDControls, AUTF8CursorPastTheTextCountsOnlyTheTextsCharacters)
{
    EXPECT_EQ(RunHere("hud.setEditText(E, 'abcdef') hud.setEditTextEncoding(E, 1) hud.setLabelText(E, '\xC3\xA9x') "
                      "return D(hud.getEditCursorPosition(E), hud.getEditTextBeforeCursor(E))"),
              "2,''");
    EXPECT_EQ(Component("edit")->editCursor, 6u);
}

TEST_F(HUDControls, CheckIconsReportWhetherAnIconWasLoaded)
{
    Named(ResourceType::Texture, "On");
    Named(ResourceType::Texture, "Off");
    struct Case {
        std::string names;
        std::string result;
        const char* checked; // icon names afterwards, "" for none
        const char* unchecked;
    } cases[] = {
        {"'On', 'Off'", "true", "On", "Off"},         {"'', 'Off'", "true", "", "Off"},
        {"'On', ''", "true", "On", ""},               {"'', ''", "false", "", ""},
        {"'Missing', 'Off'", "true", "Old", "Off"},   {"'On', 'Missing'", "true", "On", "Old"},
        {"'Missing', 'Missing'", "false", "Old", "Old"}, {"nil, nil", "false", "", ""},
    };
    auto* old = static_cast<GFXTexture*>(Named(ResourceType::Texture, "Old"));
    for (const Case& c : cases) {
        MakeComponents();
        HUDElement* check = Component("check");
        check->SetCheckedIcon(old);
        check->SetUncheckedIcon(old);
        EXPECT_EQ(RunHere("return D(hud.setCheckIcons(C, " + c.names + "))"), c.result) << c.names;
        auto name = [](GFXTexture* icon) { return icon != nullptr ? std::string(icon->GetName().GetBuffer()) : ""; };
        EXPECT_EQ(name(check->firstImage), c.checked) << c.names;
        EXPECT_EQ(name(check->secondImage), c.unchecked) << c.names;
    }
}

TEST_F(HUDControls, MovieClipsAttachToAnyComponentAndPlayOnlyInMovieComponents)
{
    Named(ResourceType::Movie, "Intro");
    EXPECT_EQ(RunHere("return D(hud.setMovieClip(M, 'Intro'))"), "true");
    MOVMovie* movie = Component("movie")->movie;
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->HasFlag(MOVMovie::kPaused));
    RunHere("hud.playMovie(M)");
    EXPECT_FALSE(movie->HasFlag(MOVMovie::kPaused));
    RunHere("hud.pauseMovie(M)");
    EXPECT_TRUE(movie->HasFlag(MOVMovie::kPaused));
    RunHere("hud.stopMovie(M)");
    EXPECT_TRUE(movie->HasFlag(MOVMovie::kPaused) && movie->HasFlag(MOVMovie::kRewindPending));

    // The colour key: channels unmasked, the tolerance's low byte; a negative tolerance clears it.
    struct Key {
        std::string arguments;
        bool on;
        u32 key;
    } keys[] = {
        {"0, 255, 0, 16", true, 0x00FF0010u}, {"1, 2, 3, 300", true, 0x0102032Cu},
        {"0, 256, 0, 0", true, 0x01000000u},  {"9, 9, 9, -1", false, 0x01000000u},
    };
    for (const Key& k : keys) {
        RunHere("hud.setMovieTransparentColor(M, " + k.arguments + ")");
        EXPECT_EQ(movie->HasFlag(MOVMovie::kTransparentColor), k.on) << k.arguments;
        if (k.on) {
            EXPECT_EQ(movie->GetTransparentKey(), k.key) << k.arguments;
        }
    }

    // A failed attach still drops the movie there was.
    EXPECT_EQ(RunHere("return D(hud.setMovieClip(M, 'Missing'))"), "false");
    EXPECT_EQ(Component("movie")->movie, nullptr);
    // A label takes the movie, but playing it needs a movie component.
    EXPECT_EQ(RunHere("return D(hud.setMovieClip(L, 'Intro'), hud.getMoviePlaybackCursor(L))"), "true,0");
    MOVMovie* intro = Component("label")->movie;
    ASSERT_NE(intro, nullptr);
    RunHere("hud.playMovie(L)");
    EXPECT_TRUE(intro->HasFlag(MOVMovie::kPaused));
    EXPECT_EQ(RunHere("return D(hud.setMovieClip(L, ''))"), "true");
    EXPECT_EQ(Component("label")->movie, nullptr);
}

// Only a pixel map resource becomes a component's pixel map: another resource, or any other
// object a handle names, would be used as one.
TEST_F(HUDControls, SetPixelMapTakesPixelMapResourcesOnly)
{
    auto* board = Named(ResourceType::PixelMap, "Board");
    auto* icon = Named(ResourceType::Texture, "Icon");
    Targets()["board"] = {AIRuntime::kHandleResource, board};
    Targets()["icon"] = {AIRuntime::kHandleResource, icon};
    Targets()["boardAsObject"] = {AIRuntime::kHandleHUDComponent, board};
    for (const bool native : {false, true}) {
        const std::string set = native ? "native.call('hud.setPixelMap', PM, " : "hud.setPixelMap(PM, ";
        EXPECT_EQ(RunHere("return D(" + set + "fx.h('icon')), " + set + "fx.h('boardAsObject')), " + set + "U), " + set +
                          "true), hud.getPixelMapName(PM))"),
                  "false,false,false,false,''");
        EXPECT_EQ(RunHere("return D(" + set + "fx.h('board')), hud.getPixelMapName(PM), hud.getPixelMap(PM))"),
                  "true,'Board',h15:Board");
        Component("pixelmap")->SetPixelMap(nullptr);
    }
}

// A component keeps its own reference to its font: the font lives on after every other holder
// lets it go, and goes with the component.
TEST_F(HUDControls, AComponentHoldsItsFont)
{
    Resource* font = Kernel::GetInstance()->GetResourceFactory()->CreateNamedResource(ResourceType::Font, String("Sans"),
                                                                                       String());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(RunHere("return D(hud.setLabelFont(L, 'Sans'), native.call('hud.setListTextFont', LI, 'Sans'))"),
              "true,true");
    font->Release();
    EXPECT_EQ(RunHere("return D(hud.getLabelFontName(L), hud.getListTextFontName(LI), hud.setLabelFont(L, 'Gone'), "
                      "hud.getLabelFontName(L))"),
              "'Sans','Sans',false,'Sans'");
    EXPECT_EQ(RunHere("return D(hud.setLabelFont(L, nil), hud.getLabelFontName(L), hud.getListTextFontName(LI))"),
              "true,'','Sans'");
}

// Button, check and edit slots take an action of the component's own tree only, and nothing
// removes one; slider and list slots are emptied by anything else.
TEST_F(HUDControls, ActionSlotsTakeActionsOfTheComponentsOwnTree)
{
    struct Case {
        std::string setter;
        std::string getter;
    } cases[] = {
        {"setButtonOnClickAction", "getButtonOnClickAction"},   {"setButtonOnClickedAction", "getButtonOnClickedAction"},
        {"setCheckOnCheckedAction", "getButtonOnClickAction"},  {"setCheckOnUncheckedAction", "getButtonOnClickedAction"},
        {"setEditOnChangedAction", "getButtonOnClickedAction"},
    };
    for (const Case& c : cases)
        for (const bool native : {false, true}) {
            MakeComponents();
            const std::string set = native ? "native.call('hud." + c.setter + "', B, " : "hud." + c.setter + "(B, ";
            EXPECT_EQ(RunHere(set + "OA) " + set + "L) local none = hud." + c.getter + "(B) " + set + "A) " + set + "OA) " +
                              set + "OC) " + set + "U) " + set + "nil) return D(none, hud." + c.getter + "(B))"),
                      "nil,h6:action")
                << c.setter << (native ? " native" : "");
        }
    EXPECT_EQ(RunHere("hud.setSliderOnChangedAction(S, A) hud.setSliderOnChangedAction(S, OA) "
                      "hud.setListOnSelectionChangedAction(LI, A) hud.setListOnSelectionChangedAction(LI, L) "
                      "return D(hud.getButtonOnClickedAction(S), hud.getButtonOnClickAction(LI))"),
              "nil,nil");
}

// A full string pool: the text getters write a string record without text, never a stale one.
TEST_F(HUDControls, TextGettersWriteNoTextFromAFullPool)
{
    Component("label")->SetText(String("hello"));
    Component("list")->AddListItem(String("row"), nullptr);
    ASSERT_TRUE(runtime->BeginOutermostCall());
    Record arguments[3];
    arguments[0].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleHUDComponent, Component("label"), false));
    Record list;
    list.SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleHUDComponent, Component("list"), false));
    const u32 left = Record::StringPool::GetCapacity() - Record::StringPool::GetUsed();
    ASSERT_NE(Record::StringPool::Allocate(left - 2), nullptr);
    for (const char* name : {"hud.getLabelText", "hud.getEditTextAfterCursor", "hud.getLabelFontName"}) {
        Record result;
        result.SetString("stale");
        ASSERT_EQ(NativeCaller::Lookup(name)(1, arguments, &result), 1u) << name;
        EXPECT_EQ(result.type, Record::kTypeString) << name;
        if (std::string(name) == "hud.getLabelText") {
            EXPECT_EQ(result.value.string, nullptr) << name;
        }
    }
    Record cell[3] = {list, Record(), Record()};
    cell[1].SetNumber(0.0f);
    cell[2].SetNumber(0.0f);
    Record result;
    result.SetString("stale");
    ASSERT_EQ(NativeCaller::Lookup("hud.getListItemTextAt")(3, cell, &result), 1u);
    EXPECT_EQ(result.value.string, nullptr);
    runtime->EndOutermostCall();
}

// Cells grow up to their column, below a cap (a setting): a huge column leaves the cell unset
// rather than asking for gigabytes.
TEST_F(HUDControls, CellColumnsStopAtTheCap)
{
    struct Case {
        std::string column;
        bool set;
    } cases[] = {{"3", true}, {"255", true}, {"256", false}, {"4e9", false}, {"-1", true}};
    for (const Case& c : cases) {
        MakeComponents();
        EXPECT_EQ(RunHere("hud.addListItem(LI, 'a') hud.setListItemTextAt(LI, 0, " + c.column +
                          ", 'x') local icon = hud.setListItemIconAt(LI, 0, " + c.column +
                          ", 'Icon') local child = hud.setListItemChildAt(LI, 0, " + c.column +
                          ", L) return D(hud.getListItemTextAt(LI, 0, " + c.column + "), icon, child)"),
                  c.set ? "'x',false,true" : "'',false,false")
            << c.column;
        const HUDElement::ListItem& item = Component("list")->listItems[0];
        EXPECT_LE(item.texts.GetCount(), 256u) << c.column;
        EXPECT_LE(item.children.GetCount(), 256u) << c.column;
        EXPECT_EQ(Component("label")->parent == Component("list"), c.set) << c.column;
    }
    // With a texture to find, the icon follows the same cap.
    Named(ResourceType::Texture, "Icon");
    MakeComponents();
    EXPECT_EQ(RunHere("hud.addListItem(LI, 'a') return D(hud.setListItemIconAt(LI, 0, 255, 'Icon'), "
                      "hud.setListItemIconAt(LI, 0, 256, 'Icon'))"),
              "true,false");
    HUDElement::SetListCellColumnLimit(8);
    EXPECT_EQ(RunHere("hud.setListItemTextAt(LI, 0, 8, 'y') hud.setListItemTextAt(LI, 0, 7, 'z') "
                      "return D(hud.getListItemTextAt(LI, 0, 8), hud.getListItemTextAt(LI, 0, 7))"),
              "'','z'");
    HUDElement::SetListCellColumnLimit(HUDElement::kDefaultListCellColumnLimit);
}

// A list cell never holds the list itself, an ancestor of the list or another user's component:
// the hierarchy would loop or span two HUDs.
TEST_F(HUDControls, ListCellsRefuseChildrenThatWouldLoopOrCrossTrees)
{
    HUDElement* panel = Tree().CreateComponent(HUDComponentType::Container, "panel");
    panel->AddChild(Component("list"));
    Targets()["panel"] = {AIRuntime::kHandleHUDComponent, panel};
    EXPECT_EQ(RunHere("hud.addListItem(LI, 'a') return D(hud.setListItemChildAt(LI, 0, 0, LI), "
                      "hud.setListItemChildAt(LI, 0, 0, fx.h('panel')), hud.setListItemChildAt(LI, 0, 0, OC), "
                      "hud.setListItemChildAt(LI, 0, 0, L))"),
              "false,false,false,true");
    EXPECT_EQ(Component("list")->parent, panel);
    EXPECT_EQ(Component("label")->parent, Component("list"));
    // Removing the item destroys its cell's component.
    RunHere("hud.removeListItemAt(LI, 0)");
    EXPECT_EQ(Component("label"), nullptr);
}

TEST_F(HUDControls, SelectionInSingleAndMultipleModes)
{
    struct Case {
        std::string steps;
        std::string selected; // count, then the selected items in order
    } cases[] = {
        {"hud.selectListItemAt(LI, 1, true) hud.selectListItemAt(LI, 2, true)", "2,1,2"},
        {"hud.enableListSingleSelection(LI, true) hud.selectListItemAt(LI, 1, true) hud.selectListItemAt(LI, 2, true)",
         "1,2"},
        {"hud.enableListSingleSelection(LI, true) hud.selectListItemAt(LI, 2, true) hud.selectListItemAt(LI, 2, false)",
         "0"},
        {"hud.enableListSingleSelection(LI, true) hud.enableListSingleSelectionToggling(LI, false) "
         "hud.selectListItemAt(LI, 2, true) hud.selectListItemAt(LI, 2, false)",
         "1,2"},
        {"hud.enableListItemSelectionAt(LI, 1, false) hud.selectListAllItems(LI, true)", "3,0,2,3"},
        {"hud.enableListSingleSelection(LI, true) hud.selectListAllItems(LI, true)", "1,3"},
        {"hud.enableListSingleSelection(LI, true) hud.enableListItemSelectionAt(LI, 3, false) "
         "hud.selectListAllItems(LI, true)",
         "0"},
        {"hud.enableListSingleSelection(LI, true) hud.enableListSingleSelectionToggling(LI, false) "
         "hud.selectListItemAt(LI, 1, true) hud.enableListItemSelectionAt(LI, 1, false)",
         "1,1"},
        {"hud.selectListAllItems(LI, true) hud.enableListSelection(LI, false)", "0"},
        {"hud.selectListAllItems(LI, true) hud.enableListItemSelectionAt(LI, 0, false) "
         "hud.enableListItemSelectionAt(LI, 0, true) hud.removeListItemAt(LI, 3)",
         "2,1,2"},
    };
    for (const Case& c : cases) {
        MakeComponents();
        EXPECT_EQ(RunHere("for i = 0, 3 do hud.addListItem(LI, 'item' .. i) end " + c.steps +
                          " local n = hud.getListSelectedItemCount(LI) local s = '' .. n for i = 0, n - 1 do "
                          "s = s .. ',' .. hud.getListSelectedItemAt(LI, i) end "
                          "if hud.getListSelectedItemAt(LI, n) ~= -1 then s = s .. ',past the count' end return s"),
                  c.selected)
            << c.steps;
    }
}

// A removal renumbers the selection from whichever side of it is shorter (the later side
// through a bias): whatever the order of removals, additions and selections, the selection
// reads as a plain list of flags does.
TEST_F(HUDControls, TheSelectionFollowsRemovalsOnEitherSide)
{
    HUDElement* list = Component("list");
    std::vector<bool> model;
    std::mt19937 random(7);
    for (int step = 0; step < 4000; ++step) {
        const u32 op = model.size() < 8 ? 3 : u32(random() % 8);
        const u32 at = model.empty() ? 0 : u32(random() % model.size());
        // Removals at the ends are the common case and the one the bias serves.
        const u32 end = random() % 2 == 0 ? 0 : u32(model.size()) - 1;
        switch (op) {
        case 0:
        case 1:
            list->SelectListItemAt(at, op == 0);
            model[at] = op == 0;
            break;
        case 2:
            list->RemoveListItemAt(at);
            model.erase(model.begin() + at);
            break;
        case 3:
            ASSERT_NE(list->AddListItem(String("x"), nullptr), HUDElement::kNoIndex);
            model.push_back(false);
            break;
        default:
            list->RemoveListItemAt(end);
            model.erase(model.begin() + end);
            break;
        }
        std::vector<u32> expected;
        for (u32 i = 0; i < model.size(); ++i)
            if (model[i])
                expected.push_back(i);
        std::vector<u32> selected;
        for (u32 n = 0; n < list->GetListSelectedItemCount(); ++n)
            selected.push_back(list->GetListSelectedItemAt(n));
        ASSERT_EQ(selected, expected) << "step " << step;
        for (u32 i = 0; i < model.size(); ++i)
            ASSERT_EQ((list->listItems[i].flags & HUDElement::kItemSelected) != 0, model[i]) << "step " << step;
    }
}

// An item is charged the blocks it holds (its record, its place in the selection, its cells'
// blocks with their headers, its texts), and every byte comes back when it goes.
TEST_F(HUDControls, ListItemsChargeTheBlocksTheyHold)
{
    HUDElement* list = Component("list");
    const u64 before = list->textShare.GetBytes();
    for (u32 i = 0; i < 50; ++i) {
        ASSERT_NE(list->AddListItem(String("row"), nullptr), HUDElement::kNoIndex);
        if (i % 5 == 0) {
            ASSERT_TRUE(list->SetListItemTextAt(i, i % 7, String("cell")));
        }
        if (i % 3 == 0) {
            ASSERT_TRUE(list->SetListItemIconAt(i, i % 4, nullptr));
        }
    }
    u64 held = 0;
    for (const HUDElement::ListItem& item : list->listItems) {
        held += sizeof(item) + item.texts.GetCapacity() * sizeof(String) + item.icons.GetCapacity() * sizeof(GFXTexture*) +
                item.children.GetCapacity() * sizeof(HUDElement*) + 3 * StorageBlock::kHeaderSize;
        for (const String& text : item.texts)
            held += text.GetCharacterCount();
    }
    EXPECT_GE(list->textShare.GetBytes() - before, held);
    list->RemoveAllListItems();
    EXPECT_EQ(list->textShare.GetBytes(), before);
}

TEST_F(HUDControls, ColumnsAndWidthsUpToTheCount)
{
    EXPECT_EQ(RunHere("local a = hud.addListColumn(LI) local b = hud.addListColumn(LI) hud.setListColumnWidthAt(LI, 1, 50) "
                      "hud.setListColumnWidthAt(LI, 3, 70) hud.setListColumnTextAlignmentAt(LI, 2, 258, 4) "
                      "hud.setListColumnTextAlignmentAt(LI, 3, 1, 1) return D(a, b, hud.getListColumnCount(LI), "
                      "hud.getListColumnWidthAt(LI, 1), hud.getListColumnWidthAt(LI, 3), hud.getListColumnWidthAt(LI, -2))"),
              "1,2,3,50,0,100");
    const HUDElement::ListColumn& column = Component("list")->listColumns[2];
    EXPECT_EQ(column.horizontalAlignment, 2u);
    EXPECT_EQ(column.verticalAlignment, 4u);
    EXPECT_EQ(Component("list")->listColumns.GetCount(), 3u);
}

TEST_F(HUDControls, ANewListLooksAsDocumented)
{
    EXPECT_EQ(RunHere("return D(hud.getListItemsHeight(LI), hud.getListTextLeftMargin(LI), hud.getListTextRightMargin(LI), "
                      "hud.getListFingerScrollingInertia(LI), hud.getListVerticalScrollPos(LI), hud.getListTextHeight(LI)) "
                      ".. '/' .. D(hud.getListItemsBackgroundColorOdd(LI)) .. '/' .. "
                      "D(hud.getListItemsBackgroundColorEven(LI)) .. '/' .. D(hud.getListItemsBackgroundColorSelected(LI)) "
                      ".. '/' .. D(hud.getListItemsForegroundColorSelected(LI)) .. '/' .. "
                      "D(hud.getListItemsBackgroundImageName(LI), hud.getListItemsBackgroundImageSelectedName(LI))"),
              "12.5,0,0,0,0,50/68,68,68,204/68,68,68,204/68,68,68,255/255,255,0,255/'',''");
    const HUDElement* list = Component("list");
    EXPECT_EQ(list->listScrollBarBackgroundColor, 0x000000FFu);
    EXPECT_EQ(list->listScrollBarForegroundColor, 0x666666FFu);
    EXPECT_EQ(list->listScrollBarArrowColor, 0x555555FFu);
}

TEST_F(HUDControls, ScrollPositionsArePercentOfTheLargestOne)
{
    struct Case {
        int items;
        std::string height; // percent
        std::string position;
        std::string expected; // read back, stored target
    } cases[] = {
        {4, "12.5", "50", "0,0"},      {16, "12.5", "50", "50,0.25"}, {16, "12.5", "-10", "0,0"},
        {16, "12.5", "250", "100,0.5"}, {4, "50", "100", "100,0.5"},  {2, "50", "100", "0,0"},
    };
    for (const Case& c : cases) {
        MakeComponents();
        EXPECT_EQ(RunHere("hud.setListItemsHeight(LI, " + c.height + ") for i = 1, " + std::to_string(c.items) +
                          " do hud.addListItem(LI, 'i') end hud.setListVerticalScrollPos(LI, " + c.position +
                          ") return D(hud.getListVerticalScrollPos(LI))"),
                  c.expected.substr(0, c.expected.find(',')))
            << c.items << " " << c.position;
        EXPECT_FLOAT_EQ(Component("list")->listScrollTarget, std::stof(c.expected.substr(c.expected.find(',') + 1)));
    }
    // With smooth scrolling the list glides there: the target moves at once, the display on update.
    MakeComponents();
    RunHere("for i = 1, 16 do hud.addListItem(LI, 'i') end hud.enableListSmoothScrolling(LI, true) "
            "hud.setListVerticalScrollPos(LI, 50)");
    HUDElement* list = Component("list");
    EXPECT_FLOAT_EQ(list->listScrollTarget, 0.25f);
    EXPECT_EQ(RunHere("return D(hud.getListVerticalScrollPos(LI))"), "0");
    // Inertia clamps to 0 … 9999.
    EXPECT_EQ(RunHere("hud.setListFingerScrollingInertia(LI, -3) local a = hud.getListFingerScrollingInertia(LI) "
                      "hud.setListFingerScrollingInertia(LI, 20000) local b = hud.getListFingerScrollingInertia(LI) "
                      "hud.setListFingerScrollingInertia(LI, 2.5) return D(a, b, hud.getListFingerScrollingInertia(LI))"),
              "0,9999,2.5");
    // Removing every item scrolls back to the top.
    RunHere("hud.setListVerticalScrollPos(LI, 100) hud.removeListAllItems(LI)");
    EXPECT_EQ(list->listScrollTarget, 0.0f);
    EXPECT_EQ(list->listScrollPosition, 0.0f);
}

} // namespace HUDControlsTests

namespace HUDControlsTests {

// A movie component on a real short clip: the graphics device is up (a movie opens only with a
// texture to show its frames in) and the data folder holds clip.ogg, ten frames of 32x32 whose
// top half decodes to (200, 63, 32) and whose bottom half is white. Frames come as the clip is
// drawn, so the tests draw it while they wait. A second copy is the movie resource Clip.
class HUDMovies : public HUDControlsTest {
protected:
    void SetUp() override
    {
        HUDControlsTest::SetUp();
        ASSERT_TRUE(ShortMovie::ReadyClip(folder));
        std::filesystem::create_directories(folder + "Resources/Movies");
        ASSERT_TRUE(ShortMovie::Write(folder + "Resources/Movies/Clip.ogg", 10));
    }

    // The clip attached by a call such as hud.setMovieClip(M, 'Clip').
    MOVMovie* Attach(const std::string& call = "hud.setMovieExternalClip(M, 'clip.ogg')")
    {
        EXPECT_EQ(RunHere("return D(" + call + ")"), "true") << call;
        return Component("movie")->movie;
    }
    f32 Number(const std::string& expression) { return std::stof(RunHere("return " + expression)); }
    void PlayPauseAndStop(MOVMovie* movie);

    GLESRecorder gl;
};

// A clip plays, pauses and stops the same whether it is a movie resource or an external file.
TEST_F(HUDMovies, AShortClipPlaysPausesAndStops)
{
    for (const char* attach : {"hud.setMovieClip(M, 'Clip')", "hud.setMovieExternalClip(M, 'clip.ogg')"}) {
        SCOPED_TRACE(attach);
        MakeComponents();
        PlayPauseAndStop(Attach(attach));
    }
}

void HUDMovies::PlayPauseAndStop(MOVMovie* movie)
{
    ASSERT_NE(movie, nullptr);
    // Progress is in 255ths of the file's bytes (the headers read at opening count), the cursor
    // in milliseconds.
    const f32 opened = Number("hud.getMoviePlaybackProgress(M)");
    EXPECT_LT(opened, 255.0f);
    EXPECT_EQ(RunHere("return D(hud.getMoviePlaybackCursor(M))"), "0");
    RunHere("hud.playMovie(M)");
    ASSERT_TRUE(ShortMovie::DrawUntil(movie, [&] { return Number("hud.getMoviePlaybackCursor(M)") > 0.0f; }));

    // Paused, the cursor holds still however long the clip is drawn.
    RunHere("hud.pauseMovie(M)");
    ASSERT_TRUE(ShortMovie::SettleTurn(movie));
    const f32 held = Number("hud.getMoviePlaybackCursor(M)");
    ShortMovie::DrawFor(movie, std::chrono::milliseconds(150));
    EXPECT_EQ(Number("hud.getMoviePlaybackCursor(M)"), held);
    EXPECT_TRUE(movie->HasFlag(MOVMovie::kPaused));

    // Played on, it reaches its end (progress 255, past the bytes read at opening); stopped, it
    // is back at the start at the next draw.
    RunHere("hud.playMovie(M)");
    EXPECT_TRUE(ShortMovie::DrawUntil(movie, [&] { return Number("hud.getMoviePlaybackProgress(M)") == 255.0f; }));
    EXPECT_GE(Number("hud.getMoviePlaybackCursor(M)"), held);
    RunHere("hud.stopMovie(M)");
    movie->GetTexture();
    EXPECT_EQ(RunHere("return D(hud.getMoviePlaybackCursor(M))"), "0");
    EXPECT_TRUE(movie->HasFlag(MOVMovie::kPaused));
}

// The colour key on decoded frames: the tolerance's low byte widens the match per channel (300
// keeps 44, which takes in a red 10 off but not white); a negative tolerance switches off a key
// set before.
TEST_F(HUDMovies, TheColourKeyClearsMatchingPixelsOfDecodedFrames)
{
    struct Case {
        std::string keys; // colour keys set in turn, as r, g, b, tolerance
        u8 top;    // alpha over the keyed half
        u8 bottom; // alpha over the white half
    } cases[] = {
        {"{200, 63, 32, 0}", 0, 255},
        {"{190, 63, 32, 0}", 255, 255},
        {"{190, 63, 32, 300}", 0, 255},
        {"{200, 63, 32, 0}, {200, 63, 32, -1}", 255, 255},
    };
    for (const Case& c : cases) {
        MakeComponents();
        MOVMovie* movie = Attach();
        ASSERT_NE(movie, nullptr) << c.keys;
        RunHere("for _, k in ipairs({" + c.keys + "}) do hud.setMovieTransparentColor(M, k[1], k[2], k[3], k[4]) end "
                "hud.playMovie(M)");
        ASSERT_TRUE(ShortMovie::DrawUntil(movie, [movie] { return movie->IsFrameReady(); })) << c.keys;
        EXPECT_EQ(ShortMovie::AlphaAt(movie, 5, 24), c.top) << c.keys;
        EXPECT_EQ(ShortMovie::AlphaAt(movie, 5, 5), c.bottom) << c.keys;
    }
}

} // namespace HUDControlsTests
