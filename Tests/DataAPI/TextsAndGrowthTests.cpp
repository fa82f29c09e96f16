// Texts that cross into the engine end at their first zero byte, in every package; what frees
// an XML value clears the handles into it; and the containers scripts fill one item at a time
// (the handle table, tables) grow geometrically.
#include "MathAndStringFrame.h"
#include "TableTestsSupport.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"

#include <set>
#include <string>
#include <vector>

using namespace TableTestsSupport;

namespace {

class TextsAndGrowth : public DataTest {
protected:
    // How many different capacities a container showed while count items went in: a geometric
    // growth shows a few dozen at most, fixed steps one per step.
    template <typename AddOne, typename Capacity>
    static size_t CapacitiesSeen(u32 count, AddOne addOne, Capacity capacity)
    {
        std::set<u32> seen;
        for (u32 i = 0; i < count; ++i) {
            addOne();
            seen.insert(capacity());
        }
        return seen.size();
    }
};

TEST_F(TextsAndGrowth, KeysAndNamesEndAtTheFirstZeroByte)
{
    const std::string setup = "local H = hashtable.newInstance() hashtable.add(H, 'k\\000x', 7) "
                              "hashtable.add(H, 'k\\000y', 8) local T = table.newInstance() table.add(T, 'a\\000b') "
                              "local x = xml.newInstance() local r = xml.getRootElement(x) "
                              "local e = xml.appendElementChild(r, 'n\\000m', 'v\\000w') ";
    const struct {
        const char* expressions;
        const char* expected;
    } cases[] = {
        {"hashtable.get(H, 'k'), hashtable.contains(H, 'k'), hashtable.getSize(H), hashtable.getKeyAt(H, 0)",
         "7,true,1,'k'"},
        {"native.call('hashtable.get', H, 'k'), native.call('hashtable.getIndex', H, 'k\\000z')", "7,0"},
        {"table.getAt(T, 0), table.contains(T, 'a'), table.contains(T, 'a\\000c')", "'a',true,true"},
        {"xml.getElementName(e), xml.getElementValue(e), xml.getElementFirstChildWithName(r, 'n\\000q') ~= nil",
         "'n','v',true"},
        {"string.getLength('ab\\000cd'), string.compare('ab\\000x', 'ab'), string.md5('a\\000b') == string.md5('a')",
         "2,0,true"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(setup, c.expressions), c.expected) << c.expressions;
}

// Parse failures come back through the result alone; nothing is logged.
TEST_F(TextsAndGrowth, XMLParseFailuresAreNotLogged)
{
    static std::vector<std::string> lines;
    Log::SetWarningCallback([](u32, const char* text) { lines.emplace_back(text); });
    Log::SetErrorCallback([](u32, const char* text) { lines.emplace_back(text); });
    for (const char* call : {"xml.createFromString(x, '<a><b></a>')", "native.call('xml.createFromString', x, '</a>')"}) {
        lines.clear();
        EXPECT_EQ(Eval("local x = xml.newInstance() local ok = " + std::string(call),
                       "ok, xml.getElementName(xml.getRootElement(x))"),
                  "false,'xml'")
            << call;
        EXPECT_EQ(lines, std::vector<std::string>()) << call;
    }
    Log::SetWarningCallback(nullptr);
    Log::SetErrorCallback(nullptr);
}

// A document stored over one that a table or hashtable element holds frees the old nodes: the
// handles to them are cleared, so a later use is an invalid handle instead of freed memory.
TEST_F(TextsAndGrowth, StoringOverADocumentClearsHandlesIntoIt)
{
    const std::string setup =
        "local T = table.newInstance() table.add(T, xml.newInstance()) local H = hashtable.newInstance() "
        "hashtable.add(H, 'd', xml.newInstance()) local N = xml.newInstance() xml.createFromString(N, '<n/>') ";
    const char* const holders[] = {"table.getAt(T, 0)", "hashtable.get(H, 'd')"};
    const char* const stores[] = {"table.setAt(T, 0, N)", "hashtable.set(H, 'd', N)"};
    for (int i = 0; i < 2; ++i) {
        const std::string keep = std::string("local d = ") + holders[i] +
                                 " xml.createFromString(d, '<a p=\"1\"><b/></a>') local r = xml.getRootElement(d) "
                                 "local b = xml.getElementChildAt(r, 0) local p = xml.getElementAttributeAt(r, 0) " +
                                 stores[i];
        EXPECT_EQ(Eval(setup + keep, "xml.getElementName(r), xml.getElementName(b), xml.getAttributeName(p), "
                                     "xml.getElementName(xml.getRootElement(d))"),
                  "'','','','n'")
            << stores[i];
    }
    // The same document stored over itself keeps its nodes and their handles.
    EXPECT_EQ(Eval(setup + "local d = table.getAt(T, 0) xml.createFromString(d, '<a/>') local r = xml.getRootElement(d) "
                           "table.setAt(T, 0, d)",
                   "xml.getElementName(r)"),
              "'a'");
}

TEST_F(TextsAndGrowth, TheHandleTableGrowsGeometrically)
{
    int target = 0;
    EXPECT_LE(CapacitiesSeen(
                  300000, [&] { runtime->CreateHandle(AIRuntime::kHandleObject, &target, false); },
                  [&] { return runtime->GetHandleCapacity(); }),
              30u);
    EXPECT_EQ(runtime->GetHandleCount(), 300000u);
    runtime->ReleaseHandles();
}

TEST_F(TextsAndGrowth, TablesGrowGeometricallyOneAddAtATime)
{
    using namespace MathAndStringFrame;
    // Appending by add and by insertAt at the end.
    for (const bool insert : {false, true}) {
        AIVariable::Table table;
        Value handle;
        handle.kind = ScriptFrame::kHandle;
        handle.handle = runtime->CreateHandle(AIRuntime::kHandleTable, &table, false);
        auto addOne = [&] {
            if (insert)
                Call(&AIScriptAPI_Table::InsertAt, {handle, N(static_cast<f32>(table.GetCount())), N(1)});
            else
                Call(&AIScriptAPI_Table::Add, {handle, N(1)});
        };
        EXPECT_LE(CapacitiesSeen(300000, addOne, [&] { return table.GetCapacity(); }), 30u) << insert;
        EXPECT_EQ(table.GetCount(), 300000u);
        runtime->ReleaseHandles();
    }
}

// Index arguments saturate instead of overflowing their cast (the test tree checks every
// float-to-integer conversion).
TEST_F(TextsAndGrowth, HugeIndexesSaturate)
{
    EXPECT_EQ(Eval("local T = table.newInstance() table.add(T, 1) local H = hashtable.newInstance() "
                   "hashtable.add(H, 'k', 1)",
                   "table.getAt(T, 1e30), table.getAt(T, -1e30), hashtable.getKeyAt(H, 1e30), table.reserve(T, 1e30), "
                   "table.getRangeAt(T, 0, 1e30)"),
              "nil,1,'',false,1");
}

} // namespace
