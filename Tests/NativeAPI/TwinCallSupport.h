#pragma once

// The pieces every script-against-native table test shares: a case's call written as the script
// makes it or through native.call with the same arguments, the handler body that describes its
// results and the state it leaves, and the loop that runs each case on both sides and expects
// the same text from each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TwinCallSupport {

// `function(arguments)` for the script side, `native.call('function', arguments)` for the other.
inline std::string TwinCall(const std::string& function, const std::string& arguments, bool native)
{
    return native ? "native.call('" + function + "'" + (arguments.empty() ? "" : ", ") + arguments + ")"
                  : function + "(" + arguments + ")";
}

// A handler body returning the described results of `call`, "|", the described values of `after`.
inline std::string DescribeCallAndAfter(const std::string& call, const std::string& after)
{
    return "local r = native.describe(" + call + ") return r .. '|' .. native.describe(" + after + ")";
}

// Expected text of a case: results without a "|" leave nothing to read after the call.
inline std::string TwinExpected(const std::string& results)
{
    return results.find('|') == std::string::npos ? results + "|" : results;
}

// Runs each case as the script call and, when the rows have a native, as the native call;
// `runSide(case, native)` returns the text one side leaves.
template <class TwinCaseT, class RunSide>
void CheckTwins(const std::vector<TwinCaseT>& cases, RunSide&& runSide, bool hasNative = true)
{
    for (const TwinCaseT& c : cases) {
        const std::string expected = TwinExpected(c.results);
        EXPECT_EQ(runSide(c, false), expected) << "script " << c.function << "(" << c.arguments << ")";
        if (hasNative) {
            EXPECT_EQ(runSide(c, true), expected) << "native " << c.function << "(" << c.arguments << ")";
        }
    }
}

} // namespace TwinCallSupport
