#pragma once

#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class String;

// Collects the bytes of a text written piece by piece (XML and JSON output) with amortised
// growth, so that long documents cost time linear in their size, then hands them over as one
// String. A growth that fails marks the builder failed and the result is empty. What it holds,
// and the copy it hands over, are taken from the game budget as it grows: a text the budget has
// no room for fails the same way (a document written with one tab a level may be many times
// the size of its tree).
class XMLTextBuilder {
public:
    XMLTextBuilder() = default;
    // An engine's own text (a save, a comparison) may be built outside the game budget.
    explicit XMLTextBuilder(bool countedInBudget) : counted(countedInBudget) {}
    ~XMLTextBuilder();
    XMLTextBuilder(const XMLTextBuilder&) = delete;
    XMLTextBuilder& operator=(const XMLTextBuilder&) = delete;

    void Append(const char* bytes, u32 size);
    void Append(const char* text);
    void Append(const String& text);
    void Append(char c);
    void AppendRepeated(char c, u32 count);

    u32 GetSize() const { return size; }
    const char* GetData() const { return data; }
    bool HasFailed() const { return failed; }
    // Marks the text incomplete, as a failed growth does.
    void Fail() { failed = true; }
    // A writer that may run long (a script's large document) gives up once the probe answers
    // true: the text then fails as a failed growth does. The writer asks at each node, the probe
    // is called every kNodesPerLook of them.
    void StopWhen(bool (*probe)()) { shouldStop = probe; }
    // Whether the text has failed, after a look at the probe when one is due.
    bool HasFailedOrStopped()
    {
        if (!failed && shouldStop != nullptr && ++nodes % kNodesPerLook == 0 && shouldStop())
            failed = true;
        return failed;
    }
    static constexpr u32 kNodesPerLook = 256;
    // The collected text; empty and false after a failed growth or when the budget has no room
    // for the copy.
    bool CopyTo(String& out);

private:
    bool Reserve(u64 wanted);

    char* data = nullptr;
    u32 size = 0;
    u32 capacity = 0;
    bool failed = false;
    bool counted = true;
    bool (*shouldStop)() = nullptr;
    u32 nodes = 0;
    GameBudgetShare share;
};

} // namespace Corvane::EngineCore
