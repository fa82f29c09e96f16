// Every function of the string and math packages run twice from one handler: as the script
// call and, with the same arguments, through the caller plug-in as a native call. Both give
// the same described results and log lines; the departures between twins are tested apart.
#include "../NativeAPI/NativeAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"

using namespace NativeAPITestsSupport;

namespace {

// One call and what it must produce. With lines left out the call is expected to log nothing,
// because Check compares the lines as well, so a stray warning fails the case.
struct Case {
    const char* function;  // package.name
    std::string arguments; // Lua expressions
    std::string results;   // described
    std::vector<std::string> lines = {};
};

// Names every function of the two packages, so that the runtime publishes them to the holder.
std::string MentionPackages()
{
    // Builds a function that returns a table constructor listing each function as package.name,
    // each followed by a comma; Lua accepts the trailing one. As the list comes from the packages'
    // own tables, a newly added function is included without a change here.
    std::string source = "function Holder.mention() return {";
    // Both casts name the common base, since a braced list needs one element type for the loop.
    for (const ScriptAPIPackage* package : {static_cast<const ScriptAPIPackage*>(&AIScriptAPI_Math::GetInstance()),
                                            static_cast<const ScriptAPIPackage*>(&AIScriptAPI_String::GetInstance())})
        for (u32 group = 0; group < ScriptAPIPackage::kGroupCount; ++group)
            for (u32 i = 0; i < package->GetFunctionCount(group); ++i)
                source += std::string(package->GetScriptName()) + "." + package->GetFunctionAt(group, i)->name + ",";
    return source + "} end";
}

// Gives each test a model named Holder whose handler runs any piece of Lua. Tests pass source text
// to RunHere, or give a Case to Check, which runs the call on the script side and then on the
// native side and compares results and log lines.
class StringMathTwins : public NativeAPIGameTest {
protected:
    void SetUp() override
    {
        NativeAPIGameTest::SetUp();
        holder = std::make_unique<ModelMaker>("Holder");
        // The table variable gives the explode test a table that belongs to the model, reached in
        // scripts as this.items().
        AIVariable items;
        items.SetType(AIVariable::kTypeTable);
        holder->Variable("items", items);
        // The handler compiles the text it gets, calls it and keeps only the first value in the
        // global out. Code with several results therefore has to fold them into one text with
        // native.describe.
        holder->Handler("onRun", "function Holder.onRun(code) out = (loadstring(code))() end", AIHandler::kFlagCustom);
        holder->Function("mention", MentionPackages());
        holderInstance = user->GetAIController().AddAIModel(holder->Get());
        ASSERT_NE(holderInstance, nullptr);
        RunHere("return nil"); // the model registers on its first call
        // Installed after the first call, so lines from the model's registration are not
        // collected.
        Log::SetWarningCallback([](u32, const char* text) { Lines().emplace_back(text); });
    }
    void TearDown() override
    {
        // Removed before the base class tears the game down, so that its warnings no longer go to
        // this collector.
        Log::SetWarningCallback(nullptr);
        NativeAPIGameTest::TearDown();
    }
    static std::vector<std::string>& Lines()
    {
        // The logging callback is a lambda without captures and cannot reach the fixture, so the
        // lines live in static storage. They outlast a test, so whoever reads them must clear them
        // first.
        static std::vector<std::string> lines;
        return lines;
    }

    std::string RunHere(const std::string& code)
    {
        return RunIn(holderInstance, "", code);
    }

    std::pair<std::string, std::vector<std::string>> RunSide(const std::string& call)
    {
        // Clearing first and returning a copy ties the lines to this one call, so the script
        // side's lines cannot leak into the native side's.
        Lines().clear();
        std::string out = RunHere("return native.describe(" + call + ")");
        return {out, Lines()};
    }

    void Check(const Case& c, bool hasNative = true)
    {
        // Without arguments there must be no comma after the function name, or native.call('name',
        // ) would be a Lua syntax error.
        const std::string separator = c.arguments.empty() ? "" : ", ";
        // The script side runs first and the native side then sees whatever state it left, so a
        // case has to give the same result twice in a row.
        const auto script = RunSide(std::string(c.function) + "(" + c.arguments + ")");
        EXPECT_EQ(script.first, c.results) << "script " << c.function << "(" << c.arguments << ")";
        EXPECT_EQ(script.second, c.lines) << "script " << c.function << "(" << c.arguments << ")";
        // Functions that exist for scripts alone stop here, with only their script results
        // checked.
        if (!hasNative)
            return;
        const auto native = RunSide("native.call('" + std::string(c.function) + "'" + separator + c.arguments + ")");
        EXPECT_EQ(native.first, c.results) << "native " << c.function << "(" << c.arguments << ")";
        EXPECT_EQ(native.second, c.lines) << "native " << c.function << "(" << c.arguments << ")";
    }

    std::unique_ptr<ModelMaker> holder;
    AIInstance* holderInstance = nullptr;
};

TEST_F(StringMathTwins, MathPackage)
{
    // Results are compared as "%g" text with six significant digits, so 1/1024 reads 0.000976562
    // and 2^31 reads 2.14748e+09. The random rows are chosen to have one possible result: an empty
    // span gives 5, and a spread of 0 gives the centre 3. The numeric text '3' counts as 3 and
    // true as 0. The last box row has length 0 and starts outside, so it misses.
    const Case cases[] = {
        {"math.clamp", "5, 10, 0", "0"},
        {"math.interpolate", "10, 20, 0.5", "15"},
        {"math.interpolate", "0, 1, 0.5, 10", "0.03125"},
        {"math.interpolate", "0, 1, 0, 16", "0.000976562"},
        {"math.sin", "90", "1"},
        {"math.cos", "180", "-1"},
        {"math.tan", "45", "1"},
        {"math.asin", "1", "90"},
        {"math.acos", "2", "nan"},
        {"math.atan", "1", "45"},
        {"math.atan2", "0, -1", "180"},
        {"math.min", "2, '3'", "2"},
        {"math.max", "2, true", "2"},
        {"math.sqrt", "-1", "-nan"},
        {"math.resetRandomSeed", "42", ""},
        {"math.random", "5, 5", "5"},
        {"math.gaussianRandom", "3, 0", "3"},
        {"math.pow", "2, 10", "1024"},
        {"math.floor", "-1.5", "-2"},
        {"math.trunc", "3.14159, 2", "3.14"},
        {"math.roundToNearestInteger", "-2.5", "-3"},
        {"math.roundToNearestPowerOfTwo", "3e9", "2.14748e+09"},
        {"math.roundToNearestPowerOfTwo", "12", "8"},
        {"math.ceil", "-1.5", "-1"},
        {"math.abs", "-4", "4"},
        {"math.mod", "-7, 3", "-1"},
        {"math.log", "0", "-inf"},
        {"math.log10", "1000", "3"},
        {"math.evaluateBSpline", "0, 0, 6, 0, 1", "4"},
        {"math.evaluateBezier", "0, 1, 2, 3, 0.5", "1.5"},
        {"math.evaluateCatmullRom", "0, 1, 2, 3, 1", "2"},
        {"math.computeRayPlaneIntersection", "0, 10, 0, 0, -1, 0, 20, 0, 2, 0, 0", "0,0,0"},
        {"math.computeRayPlaneIntersection", "0, 10, 0, 0, -1, 0, 5, 0, 1, 0, 0", "nil,nil,nil"},
        {"math.computeRaySphereIntersection", "0, 0, 0, 2, 0, 0, 10, 15, 0, 0, 1", "14,0,0"},
        {"math.computeRayAABoxIntersection", "-5, 0.5, 0.5, 1, 0, 0, 10, 0, 0, 0, 1, 1, 1", "0,0.5,0.5"},
        {"math.computeRayAABoxIntersection", "-5, 0.5, 0.5, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1", "nil,nil,nil"},
        {"math.vectorAdd", "1, 2, 3, 4, 5, 6", "5,7,9"},
        {"math.vectorSubtract", "1, 2, 3, 4, 5, 6", "-3,-3,-3"},
        {"math.vectorDotProduct", "1, 2, 3, 4, 5, 6", "32"},
        {"math.vectorCrossProduct", "1, 0, 0, 0, 1, 0", "0,0,1"},
        {"math.vectorNormalize", "0, 0, 0", "0,0,0"},
        {"math.vectorLength", "0, 3, 4", "5"},
        {"math.vectorScale", "1, 2, 3, 2", "2,4,6"},
        {"math.vectorInterpolate", "1, 1, 1, 2, 3, 4, 2", "3,5,7"},
        {"math.vectorReflect", "1, -1, 0, 0, 1, 0", "1,1,0"},
        {"math.vectorSetLength", "3, 4, 0, 10", "6,8,0"},
    };
    for (const Case& c : cases)
        Check(c);
}

// The same seed gives the same draws on both sides.
TEST_F(StringMathTwins, RandomSequenceIsShared)
{
    // All in one handler run: the script seeds and draws, then the native side seeds with the same
    // 7 and draws. The comparison is made in Lua on the numbers themselves, since their described
    // text would hide small differences.
    const std::string out = RunHere(
        "math.resetRandomSeed(7) local a = math.random(0, 100) native.call('math.resetRandomSeed', 7) "
        "local b = native.call('math.random', 0, 100) return tostring(a == b)");
    EXPECT_EQ(out, "true");
}

// The easing kind is read only when a fourth argument was passed, whatever follows in memory.
TEST_F(StringMathTwins, InterpolationReadsItsArgumentCount)
{
    // Four records are filled but the first call passes a count of 3. If the body looked at the
    // fourth anyway, it would find a valid kind and give 12.5 instead of 15.
    std::vector<Record> arguments(4);
    arguments[0].SetNumber(10.0f);
    arguments[1].SetNumber(20.0f);
    arguments[2].SetNumber(0.5f);
    arguments[3].SetNumber(1.0f); // kEaseInQuad, not passed
    Record results[1];
    // The native function is called straight from C++ here, not from a running handler, so the
    // test opens the outermost call itself and closes it after the last result is read.
    ASSERT_TRUE(runtime->BeginOutermostCall());
    EXPECT_EQ(NativeCaller::Lookup("math.interpolate")(3, arguments.data(), results), 1u);
    EXPECT_EQ(Describe(results[0]), "15");
    // With the count at 4 the same records select kind 1: 10 + 10 * 0.5^2 = 12.5.
    EXPECT_EQ(NativeCaller::Lookup("math.interpolate")(4, arguments.data(), results), 1u);
    EXPECT_EQ(Describe(results[0]), "12.5");
    runtime->EndOutermostCall();
}

TEST_F(StringMathTwins, StringPackage)
{
    // Long enough to show that a plain %s copies its text whole, with no cut at a small fixed
    // length.
    const std::string long150(150, 'q');
    // A number is read as its "%g" text: 1000000 becomes 1e+06, which has 5 characters. Positions
    // in the package's own functions count from 0, so 'bc' searched from 2 is found at 4. In
    // getSubString a negative start counts from the end, so -3 in 'hello' starts at the first l,
    // while getByte takes -1 as 0. Replacing 'aab' in 'aaab' needs the search to step back after a
    // partial match. With true, encodeBase64 reads hex digits as bytes, so both of its rows agree.
    const Case cases[] = {
        {"string.isEmpty", "0", "false"},
        {"string.isEmpty", "nil", "true"},
        {"string.getLength", "1000000", "5"},
        {"string.getByte", "'\\233', 0", "-23"}, // signed on both sides
        {"string.getByte", "'abc', -1", "97"},
        {"string.format", "'%5.1f|%-3d|%x|%s', 3.14159, 7, 255, 'ok'", "'  3.1|7  |ff|ok'"},
        {"string.format", "'%123d', 5", "'d'", {"invalid format (width or precision too long)", "invalid option to `format'"}},
        {"string.format", "'%d|%s'", "'0|'"}, // values past the arguments read as nil
        {"string.format", "'%d', 2147483648", "'2147483647'"},
        {"string.format", "'%s', '" + long150 + "'", "'" + long150 + "'"},
        {"string.replace", "'aaab', 'aab', 'X'", "'aX'"},
        {"string.contains", "nil, ''", "false"},
        {"string.findFirst", "'abcabc', 'bc', 2", "4"},
        {"string.findFirstMatching", "'ab12', '%d+', 0", "2,2"},
        {"string.findFirstMatching", "'ab12', '%d+', 9", "-1,0"},
        {"string.lower", "'AbC'", "'abc'"},
        {"string.upper", "'aBc'", "'ABC'"},
        {"string.toNumber", "'0x1F'", "31"},
        {"string.toNumber", "'0XFF'", "nil"},
        {"string.toNumber", "'1e3'", "1000"},
        {"string.getSubString", "'hello', -3, 2", "'ll'"},
        {"string.getSubString", "'hello', 1e30, 1", "''"},
        {"string.crc32", "'abc'", "'352441c2'"},
        {"string.md5", "'abc'", "'900150983cd24fb0d6963f7d28e17f72'"},
        {"string.sha1", "'abc'", "'a9993e364706816aba3e25717850c26c9cd0d89d'"},
        {"string.hmacsha1", "'what do ya want for nothing?', 'Jefe'", "'effcdf6ae5eb2fa2d27416d5f184df9c259a7c79'"},
        {"string.reverse", "string.rep('ab', 1500)", "'" + [] {
             // Reversing 1500 times 'ab' gives 1500 times 'ba'. The 3000 characters are built here
             // rather than written out, and test a result well beyond a short buffer.
             std::string text;
             for (int i = 0; i < 1500; ++i)
                 text += "ba";
             return text;
         }() + "'"},
        {"string.compare", "'a', 'b'", "-1"},
        {"string.encodeHTML", "'a  b.'", "'a &#160;b&#46;'"},
        {"string.decodeHTML", "'&lt;&ltx;'", "'<&ltx;'"},
        {"string.encodeURL", "'a b&c'", "'a+b%26c'"},
        {"string.decodeURL", "'a+b'", "'a b'"},
        {"string.encodeBase64", "'4d616e', true", "'TWFu'"},
        {"string.encodeBase64", "'Man'", "'TWFu'"},
        {"string.encodeUTF8", "'caf&#233;', '&#%u;'", "'caf\xC3\xA9'"},
        // A format other than literal text with one unsigned conversion is refused, with a line.
        {"string.encodeUTF8", "'caf&#233;', '%s'", "'caf&#233;'", {"String::EncodeUTF8 : the escape format must read one number"}},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST_F(StringMathTwins, ExplodeAppendsToTheTable)
{
    // The calls run in order and share one table. 'a,,b,' adds a, an empty text and b, with
    // nothing for the trailing separator; ',x' then adds an empty text and x from the native side.
    // A text without the separator gives false and adds nothing, and so do a plain Lua table or
    // nil as the target.
    const std::string out = RunHere(
        "local t = this.items() return native.describe(string.explode('a,,b,', t, ','), "
        "native.call('string.explode', ',x', t, ','), string.explode('abc', t, ','), "
        "native.call('string.explode', 'a,b', {}, ','), string.explode('a,b', nil, ','))");
    EXPECT_EQ(out, "true,true,false,false,false");
    // Reads the model's own variable from C++, so the check covers what was stored and not just
    // what a script would see.
    const AIVariable::Table* items = holderInstance->FindMember("items")->GetTableValue();
    ASSERT_NE(items, nullptr);
    std::vector<std::string> pieces;
    for (u32 i = 0; i < items->GetCount(); ++i)
        pieces.emplace_back((*items)[i].GetStringValue().GetBuffer());
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "", "b", "", "x"}));
}

// startsWith, endsWith and Lua's own string functions are scripts' alone.
TEST_F(StringMathTwins, ScriptOnlyFunctions)
{
    // The native table must have no entry under these names, which is why the cases below are run
    // on the script side only.
    for (const char* name : {"startsWith", "endsWith", "len", "sub", "char", "rep", "byte", "dump", "find", "gfind", "gsub"})
        EXPECT_EQ(NativeAPITable::Find("string", name), nullptr) << name;
    // An empty prefix matches 'abc' but not an empty text. Lua's own functions count from 1, so
    // sub with 2 and 3 gives 'el', unlike the 0-based getSubString.
    const Case cases[] = {
        {"string.startsWith", "'abc', ''", "true"},
        {"string.startsWith", "'', ''", "false"},
        {"string.endsWith", "'abc', 'bc'", "true"},
        {"string.len", "'abc'", "3"},
        {"string.sub", "'hello', 2, 3", "'el'"},
        {"string.char", "72, 105", "'Hi'"},
        {"string.rep", "'ab', 2", "'abab'"},
        {"string.byte", "'A'", "65"},
        {"string.find", "'hello', 'l+'", "3,4"},
        {"string.gsub", "'abc', 'b', 'x'", "'axc',1"},
    };
    for (const Case& c : cases)
        Check(c, false);
    // gfind returns an iterator and dump returns binary text, neither of which fits a described
    // result, so both are run by hand.
    EXPECT_EQ(RunHere("local s = '' for w in string.gfind('a b', '%a') do s = s .. w end return s"), "ab");
    EXPECT_EQ(RunHere("return type(string.dump(function() end))"), "string");
}

// string.rep makes its result in one buffer, whatever the count, and refuses a huge one.
TEST_F(StringMathTwins, RepeatBuildsOneBufferAndRefusesHugeResults)
{
    // The count is truncated, so 2.9 repeats twice, and zero or less gives an empty text. An empty
    // text is fine with any count, as its result has no bytes. The large repeat has 3 * 100001 =
    // 300003 characters, and its last four show that the end was filled. The final row goes
    // through pcall to turn the refusal into a value that can be compared.
    const Case cases[] = {
        {"string.rep", "'ab', 2.9", "'abab'"},
        {"string.rep", "'ab', 0", "''"},
        {"string.rep", "'ab', -1", "''"},
        {"string.rep", "'', 1e9", "''"},
        {"string.len", "string.rep('xyz', 100001)", "300003"},
        {"string.sub", "string.rep('xyz', 100001), -4", "'zxyz'"},
        {"pcall", "string.rep, 'x', 1e9", "false,'resulting string too large'"},
    };
    for (const Case& c : cases)
        Check(c, false);
}

// string.rep takes its result's bytes from the game budget before it builds it: past the budget
// it fails as a full script heap makes it fail, with the budget's one line, and gives back what
// it took once the result is handed over.
TEST_F(StringMathTwins, RepeatTakesItsResultFromTheGameBudget)
{
    GameBudget::Reset();
    const u64 before = GameBudget::GetUsed();
    // The limit is set relative to what is already in use, leaving 4 MiB, or 4194304 bytes. 'ab'
    // repeated 3e6 times needs 6000000 and must be refused, while 1e5 times needs 200000 and fits.
    GameBudget::SetLimit(before + (4u << 20));
    // RunHere does not clear the lines as RunSide does, so it is done here before they are
    // counted.
    Lines().clear();
    EXPECT_EQ(RunHere("return native.describe(pcall(string.rep, 'ab', 3e6))"), "false,'not enough memory'");
    // Asserted, not just expected, because the next check reads the first line.
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_NE(Lines()[0].find("String result of 6000000 bytes refused"), std::string::npos) << Lines()[0];
    // A smaller repeat must still work after the refusal, so the failed one may not leave its
    // bytes counted.
    EXPECT_EQ(RunHere("return native.describe(string.len(string.rep('ab', 1e5)))"), "200000");
    // Exact equality shows that neither the refused nor the finished repeat keeps a charge.
    EXPECT_EQ(GameBudget::GetUsed(), before);
    GameBudget::Reset();
}

} // namespace
