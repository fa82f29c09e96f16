#pragma once

// The table test of a fixture whose objects are remade for each side of a twin call.
#include "TwinCallSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace TwinCallSupport {

// A case of a table over fixture objects remade for each side: the call, its described
// results, the script getters run after it, and state the scripts cannot read.
struct ObjectTwinCase {
    const char* function;                   // package.name
    std::string arguments;                  // Lua expressions over the fixture's object names
    std::string results;                    // described results, "|", described values of `after`
    std::string after = "";                 // script getters run after the call
    std::function<std::string()> read = {}; // state the scripts cannot read, appended after "|"
};

// A fixture with RemakeObjects() and RunWith(code) that checks tables of ObjectTwinCase.
template <class Fixture>
class ObjectTwins : public Fixture {
protected:
    std::string RunSide(const ObjectTwinCase& c, bool native)
    {
        this->RemakeObjects();
        std::string out = this->RunWith(DescribeCallAndAfter(TwinCall(c.function, c.arguments, native), c.after));
        if (c.read)
            out += "|" + c.read();
        return out;
    }
    void Check(const std::vector<ObjectTwinCase>& cases, bool hasNative = true)
    {
        CheckTwins(cases, [this](const ObjectTwinCase& c, bool native) { return RunSide(c, native); }, hasNative);
    }
};

} // namespace TwinCallSupport
