// The hashtable package as scripts and plug-ins see it: each case runs as the script function
// and as its native twin; then the key order, self-stores and handles to freed values.
#include "TableTestsSupport.h"

using namespace TableTestsSupport;

namespace {

// H holds b = 1, aa = 2 and a = 3, added in that order.
const char* const kThreeKeys = "local H = hashtable.newInstance() hashtable.add(H, 'b', 1) hashtable.add(H, 'aa', 2) "
                           "hashtable.add(H, 'a', 3) local G = hashtable.newInstance() hashtable.add(G, 'k', 'v') "
                           "local T = table.newInstance() table.add(T, 7)";

// Asks for five places, more than the tables it is used on hold. A place past the end reads as '',
// so "'a','aa','','',''" shows both the order and that just two keys are left.
const char* const kKeys = "hashtable.getKeyAt(H, 0), hashtable.getKeyAt(H, 1), hashtable.getKeyAt(H, 2), "
                          "hashtable.getKeyAt(H, 3), hashtable.getKeyAt(H, 4)";

class HashtableTest : public DataTest {};

TEST_F(HashtableTest, EveryFunctionAsScriptAndNative)
{
    // A row with three strings gives function, arguments and the expected return value. A row with
    // five has "" for the return value, then expressions evaluated after the call and what they
    // must give. H reads back as a, b, aa, so place 0 holds 3 and place 2 holds 2; 2.5 is cut to 2
    // and -1 counts as 0. Note that add keeps the value of a key already there, while set changes
    // only keys already there, and that setting nil keeps the entry. Number keys become text,
    // 1000000 as '1e+06'.
    const TwinCase cases[] = {
        {"hashtable.isEmpty", "H", "false"},
        {"hashtable.isEmpty", "hashtable.newInstance()", "true"},
        {"hashtable.isEmpty", "nil", "true"},
        {"hashtable.getSize", "H", "3"},
        {"hashtable.getSize", "nil", "0"},
        {"hashtable.get", "H, 'aa'", "2"},
        {"hashtable.get", "H, 'zz'", "nil"},
        {"hashtable.get", "nil, 'a'", "nil"},
        {"hashtable.getAt", "H, 0", "3"},
        {"hashtable.getAt", "H, 2.5", "2"},
        {"hashtable.getAt", "H, -1", "3"},
        {"hashtable.getAt", "H, 3", "nil"},
        {"hashtable.getIndex", "H, 'aa'", "2"},
        {"hashtable.getIndex", "H, 'x'", "-1"},
        {"hashtable.getIndex", "nil, 'a'", "-1"},
        {"hashtable.getKeyAt", "H, 1", "'b'"},
        {"hashtable.getKeyAt", "H, 3", "''"},
        {"hashtable.getKeyAt", "nil, 0", "''"},
        {"hashtable.set", "H, 'a', 'x'", "", "hashtable.get(H, 'a'), hashtable.getSize(H)", "'x',3"},
        {"hashtable.set", "H, 'x', 5", "", "hashtable.getSize(H), hashtable.contains(H, 'x')", "3,false"},
        {"hashtable.set", "H, 'a', nil", "", "hashtable.get(H, 'a'), hashtable.getSize(H)", "nil,3"},
        {"hashtable.set", "H, 'a', this.getUser()", "", "hashtable.get(H, 'a')", "3"},
        {"hashtable.set", "H, 'a', T", "", "table.getAt(hashtable.get(H, 'a'), 0)", "7"},
        {"hashtable.empty", "H", "", "hashtable.getSize(H), hashtable.isEmpty(H)", "0,true"},
        {"hashtable.add", "H, 'ab', true", "", "hashtable.getIndex(H, 'ab'), hashtable.get(H, 'ab')", "3,true"},
        {"hashtable.add", "H, 'a', 9", "", "hashtable.get(H, 'a'), hashtable.getSize(H)", "3,3"},
        {"hashtable.add", "H, 1, 'one'", "", "hashtable.get(H, '1'), hashtable.getKeyAt(H, 0)", "'one','1'"},
        {"hashtable.add", "H, 1000000, 0", "", "hashtable.contains(H, '1e+06')", "true"},
        {"hashtable.add", "H, 'g', G", "", "hashtable.get(hashtable.get(H, 'g'), 'k')", "'v'"},
        {"hashtable.remove", "H, 'b'", "", kKeys, "'a','aa','','',''"},
        {"hashtable.remove", "H, 'q'", "", "hashtable.getSize(H)", "3"},
        {"hashtable.contains", "H, 'b'", "true"},
        {"hashtable.contains", "H, 'B'", "false"},
        {"hashtable.contains", "nil, 'b'", "false"},
        {"hashtable.newInstance", "", "h11:?"},
        {"hashtable.copy", "H, G", "", kKeys, "'k','','','',''"},
        {"hashtable.copy", "H, hashtable.newInstance()", "", "hashtable.getSize(H)", "0"},
        {"hashtable.copy", "H, T", "", "hashtable.getSize(H)", "3"},
    };
    // Each row is given kThreeKeys again, and that text builds new H, G and T, so a row that
    // empties or overwrites H leaves nothing behind for the next.
    for (const TwinCase& c : cases)
        CheckTwins(kThreeKeys, c);
}

// Keys sort by length first, then by their bytes taken unsigned, whatever the order they came in.
TEST_F(HashtableTest, KeysSortByLengthThenBytes)
{
    // No row adds its keys in sorted order, so a table that kept insertion order would fail every
    // one. '\128' is Lua's decimal escape for the byte 0x80: unsigned it comes after 'Z' (0x5A)
    // and 'a' (0x61), while as a signed char it would be -128 and come first. In the last row 'zz'
    // precedes 'abc' because it is shorter, although plain text order says the opposite.
    const struct {
        const char* adds;
        const char* keys;
    } cases[] = {
        {"'b', 'aa', 'a'", "'a','b','aa','',''"},
        {"'ab', 'b1', 'b'", "'b','ab','b1','',''"},
        {"'aa', 'ab', 'b'", "'b','aa','ab','',''"},
        {"'\\128', 'Z', 'a'", "'Z','a','\x80','',''"},
        {"'abc', 'zz', 'b'", "'b','zz','abc','',''"},
    };
    for (const auto& c : cases) {
        // The keys are spliced into a Lua list, and ipairs adds them in the order written.
        const std::string setup = std::string("local H = hashtable.newInstance() for _, k in ipairs({") + c.adds +
                                  "}) do hashtable.add(H, k, k) end";
        EXPECT_EQ(Eval(setup, kKeys), c.keys) << c.adds;
    }
}

// A key without text (nil, a boolean) is the null key: it sorts first, reads back as "" and
// matches only itself, never the empty text; both keep apart through a copy.
TEST_F(HashtableTest, TheNullKeyIsNotTheEmptyText)
{
    const std::string nullOnly = "local H = hashtable.newInstance() hashtable.add(H, nil, 1)";
    // The key true is the null key again, so this add meets an existing key and its 3 is dropped.
    // H ends with three entries: null = 1 at place 0, '' = 2 at place 1 and 'a' = 4 at place 2.
    const std::string both = nullOnly + " hashtable.add(H, '', 2) hashtable.add(H, true, 3) hashtable.add(H, 'a', 4)";
    // getKeyAt gives '' for both the null key and the empty text, so the rows tell them apart by
    // value, place and contains. In the last row the native set turns the null key's 1 into 6,
    // while the native add of '' leaves the 2 that is already there.
    const struct {
        std::string code;
        const char* expressions;
        const char* expected;
    } cases[] = {
        {nullOnly, "hashtable.getKeyAt(H, 0), hashtable.contains(H, ''), hashtable.contains(H, nil), hashtable.getSize(H)",
         "'',false,true,1"},
        {both, "hashtable.getSize(H), hashtable.get(H, nil), hashtable.get(H, ''), hashtable.get(H, false)", "3,1,2,1"},
        {both, "hashtable.getAt(H, 0), hashtable.getAt(H, 1), hashtable.getIndex(H, ''), hashtable.getIndex(H, 'a')",
         "1,2,1,2"},
        {both + " hashtable.remove(H, '')", "hashtable.getSize(H), hashtable.contains(H, nil), hashtable.contains(H, '')",
         "2,true,false"},
        {both + " local C = hashtable.newInstance() hashtable.copy(C, H) hashtable.set(C, '', 5)",
         "hashtable.getSize(C), hashtable.get(C, nil), hashtable.get(C, '')", "3,1,5"},
        {both + " native.call('hashtable.set', H, nil, 6) native.call('hashtable.add', H, '', 7)",
         "hashtable.get(H, nil), native.call('hashtable.get', H, ''), native.call('hashtable.contains', H, nil)",
         "6,2,true"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.code, c.expressions), c.expected) << c.code;
}

// Lookups stay right while the same keys are looked up again and again and the tables change
// under them: keys removed, shorter keys added before them (every place moves), a table
// emptied, a second table holding the same keys at other places.
TEST_F(HashtableTest, RepeatedLookupsFollowTheTablesAsTheyChange)
{
    // The plain Lua tables h and g mirror what H and G should hold. Each check looks up key0 to
    // key70 twice, misses included, and switches between H and G for the same key; G's values are
    // negative and its places differ, so an answer taken from the wrong table shows. After the
    // removals key2 is at place 0; adding 'b' and 'key', both shorter, moves it to 2. The set step
    // also names removed keys such as key10, which must stay absent, so the mirror changes only
    // where it has an entry.
    const std::string code =
        "local H = hashtable.newInstance() local G = hashtable.newInstance() local h, g = {}, {} "
        "for i = 1, 60 do hashtable.add(H, 'key' .. i, i) h['key' .. i] = i end "
        "hashtable.add(G, 'a', 0) "
        "for i = 1, 60, 2 do hashtable.add(G, 'key' .. i, -i) g['key' .. i] = -i end "
        "local bad = '' "
        "local function check(step) "
        "  for round = 1, 2 do for i = 0, 70 do "
        "    local k = 'key' .. i "
        "    local at = hashtable.getIndex(H, k) "
        "    if hashtable.get(H, k) ~= h[k] or native.call('hashtable.get', G, k) ~= g[k] "
        "       or hashtable.contains(G, k) ~= (g[k] ~= nil) "
        "       or (h[k] == nil and at ~= -1) or (h[k] ~= nil and hashtable.getKeyAt(H, at) ~= k) then "
        "      bad = bad .. step .. ':' .. k .. ' ' end "
        "  end end "
        "end "
        "check('start') "
        "for i = 1, 60, 3 do hashtable.remove(H, 'key' .. i) h['key' .. i] = nil end check('removed') "
        "hashtable.add(H, 'b', 0) hashtable.add(H, 'key', 0) check('shifted') "
        "for i = 2, 60, 4 do hashtable.set(H, 'key' .. i, i * 10) if h['key' .. i] then h['key' .. i] = i * 10 end end "
        "check('set') "
        "hashtable.empty(G) g = {} check('emptied') "
        "for i = 61, 70 do hashtable.add(H, 'key' .. i, i) h['key' .. i] = i end check('grown')";
    // Each mismatch is appended as step and key, such as "shifted:key5", so a failure names the
    // change that broke the lookup.
    EXPECT_EQ(Eval(code, "bad"), "''");
}

// A hashtable stored into itself, or into a value nested in it, is stored as it was; copying
// onto itself changes nothing.
TEST_F(HashtableTest, SelfStoresAndSelfCopies)
{
    // The stored value is a snapshot from before the store: after adding H to itself under 'z',
    // the outer table has 4 entries and the inner one 3. In the same way the H stored in N still
    // has a 'g' with only 'k' in it, although N itself now has two keys. Copying N over H is the
    // delicate case, because the source lives inside the table being overwritten and its 'k' must
    // still arrive.
    const struct {
        std::string code;
        std::string expressions;
        std::string expected;
    } cases[] = {
        {"hashtable.add(H, 'z', H)", "hashtable.getSize(H), hashtable.getSize(hashtable.get(H, 'z'))", "4,3"},
        {"native.call('hashtable.add', H, 'z', H)", "hashtable.getSize(H), hashtable.getSize(hashtable.get(H, 'z'))", "4,3"},
        {"hashtable.set(H, 'a', H)", "hashtable.get(hashtable.get(H, 'a'), 'a')", "3"},
        {"hashtable.add(H, 'g', G) local N = hashtable.get(H, 'g') hashtable.add(N, 'h', H)",
         "hashtable.getSize(N), hashtable.get(hashtable.get(hashtable.get(N, 'h'), 'g'), 'k')", "2,'v'"},
        {"hashtable.add(H, 'g', G) local N = hashtable.get(H, 'g') hashtable.copy(H, N)", kKeys, "'k','','','',''"},
        {"hashtable.copy(H, H) native.call('hashtable.copy', H, H)", kKeys, "'a','b','aa','',''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(std::string(kThreeKeys) + " " + c.code, c.expressions), c.expected) << c.code;
}

// Removing or replacing a value clears the handles to what it held; other values keep theirs.
TEST_F(HashtableTest, FreeingAValueClearsItsHandles)
{
    // E and N are handles to the values held inside H, not to T and G themselves, so they depend
    // on what happens to H's entries.
    const std::string setup = std::string(kThreeKeys) +
                              " hashtable.add(H, 't', T) hashtable.add(H, 'g', G) local E = hashtable.get(H, 't') "
                              "local N = hashtable.get(H, 'g')";
    // Here h8 marks a table handle and h11 a hashtable handle, with "null" once cleared and "?"
    // while it still resolves. Copying G over H drops both 't' and 'g', so both handles go. The
    // last row frees neither, but removing 'a' moves 't' from place 3 to 2 and 'g' from 2 to 1: a
    // handle must follow its value and not its place.
    const struct {
        const char* free;
        const char* expected;
    } cases[] = {
        {"hashtable.empty(H)", "h8:null,h11:null"},
        {"hashtable.remove(H, 't')", "h8:null,h11:?"},
        {"hashtable.set(H, 't', 1)", "h8:null,h11:?"},
        {"hashtable.copy(H, G)", "h8:null,h11:null"},
        {"native.call('hashtable.remove', H, 'g')", "h8:?,h11:null"},
        {"hashtable.add(H, 'b2', 1) hashtable.remove(H, 'a')", "h8:?,h11:?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(setup + " " + c.free, "E, N"), c.expected) << c.free;
    // A handle that is not null could still lead to the wrong value, so this reads through both
    // after removing 'b' has moved their entries.
    EXPECT_EQ(Eval(setup + " hashtable.remove(H, 'b')", "table.getAt(E, 0), hashtable.get(N, 'k')"), "7,'v'");
}

// Handles resolve only to their own kinds.
TEST_F(HashtableTest, OnlyHashtableHandlesNameHashtables)
{
    // T is a table, so add and empty leave its single 7 alone, and copying from it leaves H with 3
    // entries. Reading T or a plain Lua table as a hashtable gives the same 0 or nil as a nil
    // handle, without an error, and the native call agrees.
    EXPECT_EQ(Eval(std::string(kThreeKeys) + " hashtable.add(T, 'k', 1) hashtable.empty(T) hashtable.copy(H, T)",
                   "hashtable.getSize(T), hashtable.get(T, 'k'), table.getSize(T), hashtable.getSize(H), "
                   "hashtable.getSize({}), native.call('hashtable.getSize', T)"),
              "0,nil,1,3,0,0");
}

} // namespace
