#pragma once

#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The head of a whole read whose bytes a share will hold as they are (a compiled chunk, a
// music's image): a compressed pack entry is refused from its declared size, before it is
// inflated, when the budget has no room for it beyond what the share already holds (the
// budget's line; the share is resized to the file once it is read, as before).
class GameBudgetEntryHead {
public:
    GameBudgetEntryHead(const GameBudgetShare& share, const char* what) : held(share.GetBytes()), what(what) {}
    GameBudgetEntryHead(const GameBudgetEntryHead&) = delete;
    GameBudgetEntryHead& operator=(const GameBudgetEntryHead&) = delete;
    const EntryHead* Get() const { return &head; }

private:
    static bool Fits(void* context, const u8*, u32 fileSize)
    {
        const GameBudgetEntryHead& self = *static_cast<const GameBudgetEntryHead*>(context);
        return GameBudget::Fits(fileSize > self.held ? fileSize - self.held : 0, self.what);
    }

    u64 held;
    const char* what;
    const EntryHead head{1, &GameBudgetEntryHead::Fits, this};
};

} // namespace Corvane::EngineCore
