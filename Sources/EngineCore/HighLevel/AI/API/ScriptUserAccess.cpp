/*
 * Serves script calls about a user that the caller passes in: it finds AI instances, reads, sets
 * and removes environment variables, and converts preload and byte arguments. Reads by name go
 * through FindVariable, while wildcard removal and reads by index walk the variable container
 * directly. Environment variables cross to and from scripts as booleans, numbers or strings; other
 * types are refused on writing and pushed as nil on reading. No state is kept here between calls.
 */
#include "EngineCore/HighLevel/AI/API/ScriptUserAccess.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/WildcardPattern.h"

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

namespace Corvane::EngineCore {

namespace ScriptUserAccessDetail {

constexpr u32 kMaxPreloadFilesPerFrame = 255;
// Variables matched between two asks for a held quit.
constexpr u32 kUnsetStepsPerLook = 4096;

// Null when the name is unknown. The pointer leads into the user's own container, so use it before
// variables are added or removed.
const AIVariable* FindVariable(const GamePlayer& user, const String& name)
{
    const auto& variables = user.GetEnvironment().variables;
    u32 index;
    return variables.SearchIndex(name, index) ? &variables.GetValueAt(index) : nullptr;
}

} // namespace ScriptUserAccessDetail

void ScriptUserAccess::PushText(ScriptFrame& frame, const String& text)
{
    frame.PushString(text.GetBuffer(), text.GetCharacterCount());
}

AIInstance* ScriptUserAccess::FindInstance(GamePlayer& user, const String& modelName)
{
    AIController* controller = user.FindAIController();
    if (controller == nullptr)
        return nullptr;
    for (u32 i = 0; i < controller->GetInstanceCount(); ++i) {
        AIInstance* instance = controller->GetInstanceAt(i);
        // An empty slot or an instance without a model is skipped rather than ending the search.
        if (instance != nullptr && instance->GetModel() != nullptr && instance->GetModel()->GetShortName() == modelName)
            return instance;
    }
    return nullptr;
}

bool ScriptUserAccess::SetEnvironmentVariable(const ScriptFrame& frame, GamePlayer& user, u32 namePosition,
                                              const char* warning)
{
    AIVariable* variable = user.GetOrAddEnvironmentVariable(frame.ReadText(namePosition));
    if (variable == nullptr)
        return false;
    // The value is expected in the argument right after the name. Its kind, not the variable's
    // former type, picks the setter.
    const u32 position = namePosition + 1;
    switch (frame.GetKind(position)) {
    case ScriptFrame::kBoolean: variable->SetBooleanValue(frame.ReadBoolean(position)); return true;
    case ScriptFrame::kNumber: variable->SetNumberValue(frame.ReadNumber(position)); return true;
    // Storing a text can fail, so the setter's own result is returned; the boolean and number
    // cases report success outright.
    case ScriptFrame::kString: return variable->SetStringValue(frame.ReadText(position));
    default: LogBudget::GameWarning(LogCategory::Scripting, warning); return false;
    }
}

void ScriptUserAccess::PushEnvironmentVariable(ScriptFrame& frame, const GamePlayer& user, const String& name)
{
    const AIVariable* variable = ScriptUserAccessDetail::FindVariable(user, name);
    // An unknown name and a variable of an unsupported type both end as nil, so the script cannot
    // tell them apart from this result.
    if (variable == nullptr) {
        frame.PushNil();
        return;
    }
    switch (variable->GetType()) {
    case AIVariable::kTypeBoolean: frame.PushBoolean(variable->GetBooleanValue()); break;
    case AIVariable::kTypeNumber: frame.PushNumber(variable->GetNumberValue()); break;
    case AIVariable::kTypeString: PushText(frame, variable->GetStringValue()); break;
    default: frame.PushNil(); break;
    }
}

void ScriptUserAccess::UnsetEnvironmentVariables(GamePlayer& user, const String& name)
{
    if (name.FindFirst("*") == kInvalidIndex) {
        user.RemoveEnvironmentVariable(name);
        return;
    }
    // The matches are marked, then removed in one pass: removing each in turn moved every later
    // variable (400,000 variables with every other one matching took seconds). A quit stops the
    // marking; what was marked so far is removed. The pattern is read once: matching each name
    // then costs at most that name's length, not the pattern's.
    const WildcardPattern pattern(name.GetBuffer());
    constexpr u32 kStepsPerLook = ScriptUserAccessDetail::kUnsetStepsPerLook;
    auto& variables = user.GetEnvironment().variables;
    const u32 count = variables.GetCount();
    // One flag per variable, at the same index as in the container. The container must therefore
    // not change between this line and RemoveFlagged.
    std::vector<bool> matches(count, false);
    bool any = false;
    for (u32 i = 0; i < count; ++i) {
        // The first look comes at index 4095, the next at 8191, so a user with fewer than 4096
        // variables is handled without asking. The variable at the index where the loop stops is
        // not tested and stays.
        if (i % kStepsPerLook == kStepsPerLook - 1 && ScriptInterrupt::Due())
            break;
        if (pattern.Matches(variables.GetKeyAt(i))) {
            matches[i] = true;
            any = true;
        }
    }
    if (any)
        variables.RemoveFlagged(matches);
}

// An index past the end pushes an empty text, not nil.
void ScriptUserAccess::PushEnvironmentVariableNameAt(ScriptFrame& frame, const GamePlayer& user, u32 index)
{
    const auto& variables = user.GetEnvironment().variables;
    PushText(frame, index < variables.GetCount() ? variables.GetKeyAt(index) : String());
}

// An unknown name reports 1; a known one reports its stored status as a number.
f32 ScriptUserAccess::GetEnvironmentVariableStatus(const GamePlayer& user, const String& name)
{
    const AIVariable* variable = ScriptUserAccessDetail::FindVariable(user, name);
    return variable != nullptr ? static_cast<f32>(variable->GetStatus()) : 1.0f;
}

// Only a table handle is read as a table: any other handle would be taken for one.
void ScriptUserAccess::CollectPreloadNames(const ScriptFrame& frame, u32 position, Array<String>& names)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    auto* table = runtime != nullptr
                      ? static_cast<const AIVariable::Table*>(
                            ScriptHandles::ResolvePointer(frame, position, *runtime, AIRuntime::kHandleTable))
                      : nullptr;
    // Without a usable table the names gathered so far stay as they are.
    if (table == nullptr)
        return;
    // A hash set finds the repeats: a search of the names kept for each element is quadratic.
    const auto key = [](const String& text) { return std::string(text.GetBuffer(), text.GetCharacterCount()); };
    // Seeded with the names already in the array, so the table cannot add one of them again. With
    // "A" in the array, a table of "B", 5, "A", "B" adds just "B".
    std::unordered_set<std::string> kept;
    for (const String& name : names)
        kept.insert(key(name));
    for (const AIVariable& element : *table) {
        if (element.GetType() != AIVariable::kTypeString)
            continue;
        const String& text = element.GetStringValue();
        // The insertion reports true only for a text not met before, so new names keep the order
        // of their first appearance in the table.
        if (kept.insert(key(text)).second)
            names.Add(text);
    }
}

u32 ScriptUserAccess::ReadFilesPerFrame(const ScriptFrame& frame, u32 position)
{
    // Positions count from 1, so a smaller argument count means the argument was left out.
    if (frame.GetArgumentCount() < position)
        return 1;
    const f32 count = frame.ReadNumber(position);
    // Written as a negated comparison so that NaN also ends here, along with zero, negatives and
    // fractions below 1.
    if (!(count > 1.0f))
        return 1;
    // The upper bound is tested before the cast, because converting a float that u32 cannot hold
    // is undefined. So 2.9 gives 2 and 300 gives 255.
    return count >= static_cast<f32>(ScriptUserAccessDetail::kMaxPreloadFilesPerFrame)
               ? ScriptUserAccessDetail::kMaxPreloadFilesPerFrame
               : static_cast<u32>(count);
}

u8 ScriptUserAccess::ReadByte(const ScriptFrame& frame, u32 position)
{
    const f32 value = frame.ReadNumber(position);
    if (!std::isfinite(value))
        return 0;
    // Only the low 8 bits count: reduce the whole part modulo 256 without an out-of-range cast.
    const double whole = std::trunc(static_cast<double>(value));
    // The remainder takes the sign of the dividend, so a negative one is moved up by 256. For
    // example 300.7 becomes 300 and then 44, while -1 stays -1 and then becomes 255.
    double low = std::fmod(whole, 256.0);
    if (low < 0.0)
        low += 256.0;
    return static_cast<u8>(static_cast<u32>(low) & 0xFFu);
}

} // namespace Corvane::EngineCore
