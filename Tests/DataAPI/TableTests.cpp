// The table package as scripts and plug-ins see it: each case runs as the script function and
// as its native twin; then the store rules, self-stores, handles to freed values and the
// shuffle's draws.
#include "TableTestsSupport.h"

#include "EngineCore/LowLevel/Core/Maths/Math.h"

#include <algorithm>

using namespace TableTestsSupport;

namespace {

// T holds 'a', 2 and true.
const char* const kThree = "local T = table.newInstance() table.add(T, 'a') table.add(T, 2) table.add(T, true) "
                           "local U = table.newInstance() table.add(U, 'u') local h = this.getUser()";

class TableTest : public DataTest {};

TEST_F(TableTest, EveryFunctionAsScriptAndNative)
{
    const TwinCase cases[] = {
        {"table.isEmpty", "T", "false"},
        {"table.isEmpty", "table.newInstance()", "true"},
        {"table.isEmpty", "nil", "true"},
        {"table.getSize", "T", "3"},
        {"table.getSize", "nil", "0"},
        {"table.getAt", "T, 0", "'a'"},
        {"table.getAt", "T, -1", "'a'"},
        {"table.getAt", "T, 2.9", "true"},
        {"table.getAt", "T, 3", "nil"},
        {"table.getAt", "T, 0/0", "'a'"},
        {"table.getFirst", "T", "'a'"},
        {"table.getFirst", "table.newInstance()", "nil"},
        {"table.getLast", "T", "true"},
        {"table.getLast", "nil", "nil"},
        {"table.getRangeAt", "T, 1, 100", "2,true"},
        {"table.getRangeAt", "T, 0, 2", "'a',2"},
        {"table.getRangeAt", "T, 1, 0", ""},
        {"table.getRangeAt", "T, 3, 1", ""},
        {"table.getRangeAt", "nil, 0, 1", ""},
        {"table.setAt", "T, 1, 'x'", "", "table.getRangeAt(T, 0, 9)", "'a','x',true"},
        {"table.setAt", "T, 3, 'x'", "", "table.getRangeAt(T, 0, 9)", "'a',2,true"},
        {"table.setRangeAt", "T, 1, 'p', 'q', 'r'", "", "table.getRangeAt(T, 0, 9)", "'a','p','q'"},
        {"table.setRangeAt", "T, 3, 'p'", "", "table.getSize(T)", "3"},
        {"table.setRangeAt", "T, 0", "", "table.getRangeAt(T, 0, 9)", "'a',2,true"},
        {"table.add", "T, 4", "", "table.getRangeAt(T, 0, 9)", "'a',2,true,4"},
        {"table.add", "T, nil", "", "table.getSize(T), table.getAt(T, 3), table.contains(T, nil)", "4,nil,true"},
        // A user handle holds no value: the new element stays empty, and the last of a table
        // whose last element holds nothing gives no result at all.
        {"table.add", "T, h", "", "table.getSize(T), table.getAt(T, 3), table.getLast(T)", "4,nil"},
        {"table.insertAt", "T, 0, 'z'", "", "table.getRangeAt(T, 0, 9)", "'z','a',2,true"},
        {"table.insertAt", "T, 3, 'z'", "", "table.getRangeAt(T, 0, 9)", "'a',2,true,'z'"},
        {"table.insertAt", "T, 4, 'z'", "", "table.getSize(T)", "3"},
        {"table.removeAt", "T, 1", "", "table.getRangeAt(T, 0, 9)", "'a',true"},
        {"table.removeAt", "T, 3", "", "table.getSize(T)", "3"},
        {"table.removeLast", "T", "", "table.getRangeAt(T, 0, 9)", "'a',2"},
        {"table.removeFirst", "T", "", "table.getRangeAt(T, 0, 9)", "2,true"},
        {"table.empty", "T", "", "table.getSize(T), table.isEmpty(T)", "0,true"},
        {"table.contains", "T, 2", "true"},
        {"table.contains", "T, '2'", "false"},
        {"table.contains", "T, 'a'", "true"},
        {"table.contains", "T, true", "true"},
        {"table.contains", "T, false", "false"},
        {"table.contains", "T, nil", "false"},
        {"table.contains", "U, 'u'", "true"},
        {"table.contains", "nil, 'u'", "false"},
        {"table.reverse", "T", "", "table.getRangeAt(T, 0, 9)", "true,2,'a'"},
        {"table.swap", "T, 0, 2", "", "table.getRangeAt(T, 0, 9)", "true,2,'a'"},
        {"table.swap", "T, 2, 2", "", "table.getRangeAt(T, 0, 9)", "'a',2,true"},
        {"table.swap", "T, 0, 3", "", "table.getRangeAt(T, 0, 9)", "'a',2,true"},
        {"table.reserve", "T, 0", "true"},
        {"table.reserve", "T, -5", "true"},
        {"table.reserve", "T, 100", "true", "table.getSize(T)", "3"},
        {"table.reserve", "nil, 1", "false"},
        {"table.newInstance", "", "h8:?"},
        {"table.copy", "T, U", "", "table.getRangeAt(T, 0, 9)", "'u'"},
        {"table.copy", "T, table.newInstance()", "", "table.getSize(T)", "0"},
        {"table.copy", "T, nil", "", "table.getSize(T)", "3"},
        {"table.shuffle", "table.newInstance()", ""},
        {"table.shuffle", "U", "", "table.getRangeAt(U, 0, 9)", "'u'"},
    };
    for (const TwinCase& c : cases)
        CheckTwins(kThree, c);
}

// A long range has room made for it on the script stack; a native gets as many as its room holds.
TEST_F(TableTest, LongRangesReturnEveryElement)
{
    const std::string setup = "local T = table.newInstance() for i = 1, 300 do table.add(T, i) end "
                              "local function count(...) return arg.n, arg[arg.n] end";
    EXPECT_EQ(Eval(setup, "count(table.getRangeAt(T, 0, 1000))"), "300,300");
    EXPECT_EQ(Eval(setup, "count(table.getRangeAt(T, 290, 1000))"), "10,300");
    EXPECT_EQ(Eval(setup, "count(native.call('table.getRangeAt', T, 0, 1000))"), "32,32");
}

// A stored table is a copy; a handle to the stored element reaches that copy.
TEST_F(TableTest, StoringCopiesAndElementHandlesReachTheCopy)
{
    for (const std::string add : {"table.add(T, U)", "native.call('table.add', T, U)"}) {
        EXPECT_EQ(Eval(std::string(kThree) + " " + add + " table.add(U, 'later') local E = table.getLast(T) "
                       "table.add(E, 'through')",
                       "table.getSize(U), table.getRangeAt(table.getLast(T), 0, 9)"),
                  "2,'u','through'")
            << add;
    }
}

// Storing a table into itself, or into a table nested in it, stores the table as it was.
TEST_F(TableTest, SelfStoresEndWithACopyAsItWas)
{
    const struct {
        std::string code;
        std::string expressions;
        std::string expected;
    } cases[] = {
        {"table.setAt(T, 0, T)", "table.getSize(T), table.getRangeAt(table.getFirst(T), 0, 9)", "3,'a',2,true"},
        {"native.call('table.setAt', T, 0, T)", "table.getSize(T), table.getRangeAt(table.getFirst(T), 0, 9)", "3,'a',2,true"},
        {"table.add(T, T)", "table.getSize(T), table.getSize(table.getLast(T))", "4,3"},
        {"native.call('table.add', T, T)", "table.getSize(T), table.getSize(table.getLast(T))", "4,3"},
        {"table.insertAt(T, 0, T)", "table.getSize(T), table.getSize(table.getFirst(T))", "4,3"},
        {"table.setRangeAt(T, 0, T, T)", "table.getSize(T), table.getAt(table.getFirst(T), 0)", "3,'a'"},
        // E lies inside T: T stored into E holds E as it was, empty.
        {"table.add(T, U) local E = table.getLast(T) table.add(E, T)",
         "table.getSize(E), table.getSize(table.getAt(E, 1)), table.getSize(table.getAt(table.getAt(E, 1), 3))", "2,4,1"},
        {"table.add(T, U) local E = table.getLast(T) table.setAt(E, 0, T)",
         "table.getSize(E), table.getSize(table.getAt(E, 0)), table.getAt(table.getAt(table.getAt(E, 0), 3), 0)", "1,4,'u'"},
        // The other way round: a table nested in T stored over T's elements.
        {"table.add(T, U) local E = table.getLast(T) table.setAt(T, 3, E)", "table.getAt(table.getAt(T, 3), 0)", "'u'"},
        {"table.add(T, U) local E = table.getLast(T) table.copy(T, E)", "table.getRangeAt(T, 0, 9)", "'u'"},
        {"table.add(T, U) local E = table.getLast(T) table.copy(E, T)",
         "table.getSize(E), table.getSize(table.getAt(E, 3))", "4,1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(std::string(kThree) + " " + c.code, c.expressions), c.expected) << c.code;
}

// Copying a table onto itself changes nothing.
TEST_F(TableTest, CopyOntoItselfKeepsTheTable)
{
    EXPECT_EQ(Eval(std::string(kThree) + " table.copy(T, T) native.call('table.copy', T, T)", "table.getRangeAt(T, 0, 9)"),
              "'a',2,true");
}

// Freeing a nested value clears the handles to it and to everything inside it, so that a later
// use is an invalid handle instead of freed memory.
TEST_F(TableTest, FreeingANestedValueClearsItsHandles)
{
    const std::string setup = std::string(kThree) +
                              " local W = table.newInstance() table.add(W, 1) table.add(U, W) table.add(T, U) "
                              "local E = table.getLast(T) local D = table.getLast(E)";
    const char* const frees[] = {"table.empty(T)",
                                 "table.removeAt(T, 3)",
                                 "table.removeLast(T)",
                                 "table.reverse(T) table.removeFirst(T)",
                                 "table.copy(T, table.newInstance())",
                                 "table.setAt(T, 3, 5)",
                                 "table.setRangeAt(T, 3, 'x')",
                                 "native.call('table.empty', T)",
                                 "native.call('table.removeLast', T)",
                                 "native.call('table.copy', T, table.newInstance())"};
    for (const char* free : frees)
        EXPECT_EQ(Eval(setup + " " + free, "E, D, table.getSize(E), table.getAt(D, 0), table.add(E, 1)"),
                  "h8:null,h8:null,0,nil")
            << free;
    // A table stored over a table element keeps the element's own table: its handle stays and
    // sees the new elements, while what the old elements held goes.
    EXPECT_EQ(Eval(setup + " table.setAt(T, 3, table.newInstance())", "E, D, table.getSize(E), table.getAt(D, 0)"),
              "h8:?,h8:null,0,nil");
    // Elements that stay keep their handles, wherever they move.
    EXPECT_EQ(Eval(setup + " table.insertAt(T, 0, 'x') table.removeFirst(T)", "table.getSize(E), table.getAt(D, 0)"),
              "2,1");
}

// Handles resolve only to their own kinds, and only light userdata are handles.
TEST_F(TableTest, OnlyTableHandlesNameTables)
{
    const std::string setup = std::string(kThree) + " local H = hashtable.newInstance() hashtable.add(H, 'k', 1)";
    EXPECT_EQ(Eval(setup, "table.getSize(H), table.isEmpty(H), table.getAt(H, 0), table.getSize(h), table.getSize({})"),
              "0,true,nil,0,0");
    EXPECT_EQ(Eval(setup + " table.add(H, 1) table.empty(H) table.copy(T, H) table.copy(H, T)",
                   "hashtable.getSize(H), table.getSize(T)"),
              "1,3");
    EXPECT_EQ(Eval(setup, "native.call('table.getSize', H), native.call('table.getAt', h, 0)"), "0,nil");
    // A script table stores as an empty object reference, which reads as nil.
    EXPECT_EQ(Eval(setup + " table.add(T, {})", "table.getSize(T), table.getLast(T), table.contains(T, nil)"),
              "4,nil,true");
}

// The engine's seeded sequence decides the order; both twins draw the same, and every draw
// lies inside the table.
TEST_F(TableTest, ShuffleDrawsFromTheSeededSequence)
{
    const std::string setup = "local T = table.newInstance() for i = 1, 8 do table.add(T, i) end";
    Math::SetRandomSeed(1234);
    const std::string script = Eval(setup + " table.shuffle(T)", "table.getRangeAt(T, 0, 9)");
    Math::SetRandomSeed(1234);
    const std::string native = Eval(setup + " native.call('table.shuffle', T)", "table.getRangeAt(T, 0, 9)");
    EXPECT_EQ(script, native);
    EXPECT_NE(script, "1,2,3,4,5,6,7,8");
    std::string sorted = script;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, ",,,,,,,12345678");
}

} // namespace
