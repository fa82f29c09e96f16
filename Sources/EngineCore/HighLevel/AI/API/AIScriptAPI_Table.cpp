#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/AI/API/ScriptCollectionTarget.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptValueRules.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(table, CORVANE_SCRIPT_PACKAGE_TABLE)

using Table = AIVariable::Table;

// Elements a long walk over a table handles between two looks for a quit request that is due.
constexpr u32 kStepsPerLook = 256;

// The table the first argument names, with the runtime it lives in; null when the handle
// does not name a table.
using Target = ScriptCollectionTarget<Table, AIRuntime::kHandleTable>;

int PushElement(ScriptFrame& frame, const Target& target, u32 index)
{
    if (!target || index >= target.table->GetCount()) {
        frame.PushNil();
        return 1;
    }
    ScriptValueRules::Push(frame, *target.runtime, (*target.table)[index]);
    return 1;
}

void Remove(const Target& target, u32 index)
{
    if (!target || index >= target.table->GetCount())
        return;
    ScriptValueRules::ForgetHandlesInside(target.runtime, (*target.table)[index]);
    target.table->RemoveAt(index);
    target.table->CountSpare();
}

// The value is made before the table grows: a table stored into itself is stored as it was.
// Past the game budget nothing is added.
int Insert(ScriptFrame& frame, const Target& target, u32 index, u32 position)
{
    GameBudgetShare room;
    if (!target || index > target.table->GetCount() || !ScriptValueRules::ReserveRecord(room, "Table element"))
        return 0;
    AIVariable value;
    const bool stored = ScriptValueRules::Store(frame, position, *target.runtime, value, "Table element");
    // A text refused by the budget adds nothing; a value the store rule leaves nil is added nil.
    if (!stored && frame.GetKind(position) == ScriptFrame::kString)
        return 0;
    // Doubling past 1,024 elements keeps a long run of adds linear.
    if (!target.table->MakeRoomForOne() || !target.table->InsertEmptyAt(index))
        return 0;
    if (stored)
        ScriptValueRules::Exchange((*target.table)[index], value);
    target.table->CountSpare();
    return 0;
}

// The matching rule of contains, with the argument read once.
class Match {
public:
    Match(const ScriptFrame& frame, u32 position, const AIRuntime& runtime) : kind(frame.GetKind(position))
    {
        switch (kind) {
        case ScriptFrame::kBoolean: truth = frame.ReadBoolean(position); break;
        case ScriptFrame::kNumber: number = frame.ReadNumber(position); break;
        case ScriptFrame::kString: text = frame.ReadString(position, length); break;
        case ScriptFrame::kHandle: {
            void* pointer;
            if (ScriptHandles::Resolve(frame, position, runtime, AIRuntime::kHandleObject, pointer))
                object = pointer;
            break;
        }
        default: break;
        }
    }

    bool operator()(const AIVariable& element) const
    {
        switch (kind) {
        case ScriptFrame::kBoolean:
            return element.GetType() == AIVariable::kTypeBoolean && element.GetBooleanValue() == truth;
        case ScriptFrame::kNumber: return element.GetType() == AIVariable::kTypeNumber && element.GetNumberValue() == number;
        case ScriptFrame::kString: {
            if (element.GetType() != AIVariable::kTypeString)
                return false;
            const String& own = element.GetStringValue();
            return own.GetCharacterCount() == length &&
                   (length == 0 || std::memcmp(own.GetBuffer(), text, length) == 0);
        }
        case ScriptFrame::kHandle:
        case ScriptFrame::kNil:
        case ScriptFrame::kNone:
            return element.GetType() == AIVariable::kTypeObject && element.GetObjectValue() == object;
        default: return false;
        }
    }

private:
    ScriptFrame::ValueKind kind;
    bool truth = false;
    f32 number = 0.0f;
    const char* text = nullptr;
    u32 length = 0;
    const void* object = nullptr;
};

} // namespace

AIScriptAPI_Table::AIScriptAPI_Table() : ScriptTablePackage("table", tableRows) {}

AIScriptAPI_Table& AIScriptAPI_Table::GetInstance()
{
    static AIScriptAPI_Table package;
    return package;
}

int AIScriptAPI_Table::IsEmpty(ScriptFrame& frame) { return PushCollectionIsEmpty<Target>(frame); }

int AIScriptAPI_Table::GetSize(ScriptFrame& frame) { return PushCollectionSize<Target>(frame); }

int AIScriptAPI_Table::GetAt(ScriptFrame& frame) { return PushElement(frame, Target(frame), frame.ReadIndex(2)); }

// An element that holds nothing gives no result at all (a nil object reference still gives nil).
int AIScriptAPI_Table::GetLast(ScriptFrame& frame)
{
    const Target target(frame);
    if (!target || target.table->GetCount() == 0) {
        frame.PushNil();
        return 1;
    }
    AIVariable& last = (*target.table)[target.table->GetCount() - 1];
    if (last.GetType() == AIVariable::kTypeNil || last.GetType() > AIVariable::kTypeXML)
        return 0;
    ScriptValueRules::Push(frame, *target.runtime, last);
    return 1;
}

int AIScriptAPI_Table::GetFirst(ScriptFrame& frame) { return PushElement(frame, Target(frame), 0); }

int AIScriptAPI_Table::SetAt(ScriptFrame& frame)
{
    const Target target(frame);
    const u32 index = frame.ReadIndex(2);
    if (target && index < target.table->GetCount())
        ScriptValueRules::Store(frame, 3, *target.runtime, (*target.table)[index]);
    return 0;
}

int AIScriptAPI_Table::Empty(ScriptFrame& frame)
{
    const Target target(frame);
    if (!target)
        return 0;
    ScriptValueRules::ForgetHandlesInside(target.runtime, target.table->GetItems(), target.table->GetCount());
    // The capacity stays, and is counted as the room it now is.
    target.table->RemoveAll(false, true);
    target.table->CountSpare();
    return 0;
}

int AIScriptAPI_Table::Add(ScriptFrame& frame)
{
    const Target target(frame);
    return target ? Insert(frame, target, target.table->GetCount(), 2) : 0;
}

int AIScriptAPI_Table::RemoveAt(ScriptFrame& frame)
{
    Remove(Target(frame), frame.ReadIndex(2));
    return 0;
}

int AIScriptAPI_Table::RemoveLast(ScriptFrame& frame)
{
    const Target target(frame);
    if (target && target.table->GetCount() > 0)
        Remove(target, target.table->GetCount() - 1);
    return 0;
}

int AIScriptAPI_Table::RemoveFirst(ScriptFrame& frame)
{
    Remove(Target(frame), 0);
    return 0;
}

int AIScriptAPI_Table::InsertAt(ScriptFrame& frame) { return Insert(frame, Target(frame), frame.ReadIndex(2), 3); }

int AIScriptAPI_Table::Contains(ScriptFrame& frame)
{
    const Target target(frame);
    bool found = false;
    if (target) {
        const Match match(frame, 2, *target.runtime);
        for (const AIVariable& element : *target.table)
            found = match(element) || found;
    }
    frame.PushBoolean(found);
    return 1;
}

int AIScriptAPI_Table::Shuffle(ScriptFrame& frame)
{
    const Target target(frame);
    if (!target)
        return 0;
    const u32 n = target.table->GetCount();
    // A quit that is due ends a long shuffle between two exchanges: the table holds the same
    // elements, in some order.
    for (u32 i = 0; i < n && (i % kStepsPerLook != 0 || !ScriptInterrupt::Due()); ++i) {
        const f32 scaled = (static_cast<f32>(n) - 0.000001f) * Math::RandomFloat();
        u32 j = static_cast<u32>(scaled);
        if (j > n - 1)
            j = n - 1;
        if (j != i)
            ScriptValueRules::Exchange((*target.table)[i], (*target.table)[j]);
    }
    return 0;
}

int AIScriptAPI_Table::Reverse(ScriptFrame& frame)
{
    const Target target(frame);
    if (!target)
        return 0;
    const u32 n = target.table->GetCount();
    for (u32 i = 0; i < n / 2; ++i)
        ScriptValueRules::Exchange((*target.table)[i], (*target.table)[n - 1 - i]);
    return 0;
}

int AIScriptAPI_Table::Swap(ScriptFrame& frame)
{
    const Target target(frame);
    const u32 first = frame.ReadIndex(2);
    const u32 second = frame.ReadIndex(3);
    if (target && first < target.table->GetCount() && second < target.table->GetCount() && first != second)
        ScriptValueRules::Exchange((*target.table)[first], (*target.table)[second]);
    return 0;
}

int AIScriptAPI_Table::Reserve(ScriptFrame& frame)
{
    const Target target(frame);
    // A count the table could never hold is refused rather than wrapped; room past what adds
    // would grow to counts against the game budget, and past it nothing grows.
    frame.PushBoolean(target && target.table->ReserveRoom(u64(target.table->GetCount()) + frame.ReadIndex(2), "Table room"));
    return 1;
}

// Every result has its room on the script stack first; as many as fit are given.
int AIScriptAPI_Table::GetRangeAt(ScriptFrame& frame)
{
    const Target target(frame);
    const u32 index = frame.ReadIndex(2);
    const u32 count = frame.ReadIndex(3);
    if (!target || count == 0 || index >= target.table->GetCount())
        return 0;
    const u32 available = target.table->GetCount() - index;
    const u32 wanted = count < available ? count : available;
    if (!frame.ReserveResults(wanted))
        return 0;
    for (u32 i = 0; i < wanted; ++i)
        ScriptValueRules::Push(frame, *target.runtime, (*target.table)[index + i]);
    return static_cast<int>(wanted);
}

int AIScriptAPI_Table::SetRangeAt(ScriptFrame& frame)
{
    const Target target(frame);
    const u32 index = frame.ReadIndex(2);
    const u32 arguments = frame.GetArgumentCount();
    if (!target || index >= target.table->GetCount() || arguments < 3)
        return 0;
    const u32 available = target.table->GetCount() - index;
    const u32 values = arguments - 2 < available ? arguments - 2 : available;
    for (u32 i = 0; i < values; ++i)
        ScriptValueRules::Store(frame, 3 + i, *target.runtime, (*target.table)[index + i]);
    return 0;
}

int AIScriptAPI_Table::NewInstance(ScriptFrame& frame)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    Table* table = runtime != nullptr ? CORVANE_NEW(Table, MemoryCategory::AI) : nullptr;
    const u32 handle = table != nullptr ? runtime->CreateHandle(AIRuntime::kHandleTable, table, true) : AIRuntime::kInvalidHandle;
    if (handle == AIRuntime::kInvalidHandle) {
        if (table != nullptr)
            Memory::Free(table, true);
        frame.PushNil();
        return 1;
    }
    frame.PushHandle(handle);
    return 1;
}

// The source is copied before the table is cleared: it may lie inside the table, or the table
// inside it. Copying a table onto itself changes nothing.
int AIScriptAPI_Table::Copy(ScriptFrame& frame)
{
    const Target target(frame);
    if (!target)
        return 0;
    auto* source = static_cast<const Table*>(ScriptHandles::ResolvePointer(frame, 2, *target.runtime, AIRuntime::kHandleTable));
    if (source == nullptr || source == target.table)
        return 0;
    // The copy is taken whole before it is made: past the game budget the table stays as it was.
    GameBudgetReservation room(AIVariable::CopyBytes(source->GetItems(), source->GetCount()), "Table copy");
    if (!room)
        return 0;
    // A copy cut short by a quit that is due is dropped: the table stays as it was.
    Table copy;
    if (!copy.CopyFrom(source->GetItems(), source->GetCount()))
        return 0;
    ScriptValueRules::ForgetHandlesInside(target.runtime, target.table->GetItems(), target.table->GetCount());
    target.table->RemoveAll(false, true);
    if (target.table->GetCapacity() < copy.GetCount())
        target.table->Grow(copy.GetCount() - target.table->GetCapacity());
    for (AIVariable& element : copy) {
        if (target.table->AddEmpty(1, true) == kInvalidIndex)
            break;
        ScriptValueRules::Exchange((*target.table)[target.table->GetCount() - 1], element);
    }
    target.table->CountSpare();
    return 0;
}

} // namespace Corvane::EngineCore
