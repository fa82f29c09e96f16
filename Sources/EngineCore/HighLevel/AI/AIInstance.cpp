/*
 * Runs a model's handlers and state functions for one instance and keeps its variables matched to
 * the model's templates. Calls enter model code through CallHandler or RunStatePart, which push
 * the instance, call the runtime by slot and pop again. Initialisation is lazy: the first update,
 * handler call, activation or state change triggers it, and Reinitialize only clears the bit so
 * that it happens again. The running stack is shared by all instances, so each successful push
 * must be matched by one pop.
 */
#include "EngineCore/HighLevel/AI/AIInstance.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <cstdio>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// The last entry is the instance whose code is running now, and those before it are its callers.
// One instance can be present more than once when its code calls back into itself.
Array<AIInstance*, MemoryCategory::AI> runningStack;

// Indexed by the part number, as is the skip-bit table below: both must keep the order enter,
// loop, leave.
const char* const kStatePartSuffixes[] = {"_onEnter", "_onLoop", "_onLeave"};
const u8 kStatePartSkipBits[] = {AIState::kSkipOnEnter, AIState::kSkipOnLoop, AIState::kSkipOnLeave};

// The index of a name in a model table without building a String (the per-call path): keys are
// ordered by length, then by their bytes.
template <typename Table>
bool FindName(const Table& table, const char* name, u32& index)
{
    // Length decides before content, so "zz" sorts ahead of "aaa". The table must use this same
    // order or the halving below misses names that are present.
    const u32 length = static_cast<u32>(std::strlen(name));
    u32 low = 0;
    u32 high = table.GetCount();
    while (low < high) {
        const u32 middle = low + (high - low) / 2;
        const String& key = table.GetKeyAt(middle);
        const u32 keyLength = key.GetCharacterCount();
        // Negative when the key sorts before the name. The bytes are compared only when both
        // lengths agree, so memcmp stays inside both buffers.
        int order = keyLength != length ? (keyLength < length ? -1 : 1) : std::memcmp(key.GetBuffer(), name, length);
        if (order == 0) {
            index = middle;
            return true;
        }
        // The range left to search is low up to but not including high, so high takes middle
        // itself while low steps past it.
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return false;
}

AIRuntime* CurrentRuntime()
{
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    return game != nullptr ? game->GetAIRuntime() : nullptr;
}

} // namespace

AIInstance::AIInstance() = default;

AIInstance::~AIInstance()
{
    // Gives back the model reference and, through RebuildVariables, empties the members.
    SetModel(nullptr);
    initialValues.RemoveAll(true);
    members.RemoveAll(true, true);
}

// Holds one counted reference on the model. The variables are rebuilt even when the model is the
// same, while the initialised bit and the current state stay as they were.
void AIInstance::SetModel(AIModel* newModel)
{
    if (newModel != model) {
        if (model != nullptr)
            model->Release();
        model = newModel;
        if (model != nullptr)
            model->AddRef();
    }
    RebuildVariables();
}

void AIInstance::SetEnabled(bool on) { flags = on ? (flags | kFlagEnabled) : (flags & ~kFlagEnabled); }

void AIInstance::SetOwners(Object* object, GamePlayer* user)
{
    ownerObject = object;
    ownerUser = user;
}

AIVariable* AIInstance::FindMember(const char* name)
{
    if (model == nullptr || name == nullptr)
        return nullptr;
    u32 index;
    // Member i belongs to template i, so a template's position serves as the member's. The count
    // is checked too because a rebuild that runs out of room leaves fewer members than templates.
    if (!FindName(model->GetVariableTemplates(), name, index) || index >= members.GetCount())
        return nullptr;
    return &members[index];
}

// Makes one member per template, in template order. An initial value stored under the same name
// wins over the template's own value. The old members are dropped first, so pointers from
// FindMember must not be kept across this call.
bool AIInstance::RebuildVariables()
{
    members.RemoveAll(false, true);
    if (model == nullptr)
        return true;
    const auto& templates = model->GetVariableTemplates();
    members.Grow(templates.GetCount());
    for (u32 i = 0; i < templates.GetCount(); ++i) {
        // Stopping here keeps the members made so far lined up with their templates; skipping one
        // would shift all that follow.
        if (members.AddEmpty(1, true) == kInvalidIndex)
            break;
        u32 initial;
        const AIVariable& source = initialValues.SearchIndex(templates.GetKeyAt(i), initial)
                                       ? initialValues.GetValueAt(initial)
                                       : templates.GetValueAt(i).value;
        AIVariable& member = members[members.GetCount() - 1];
        member = source;
        member.SetStatus(AIVariable::kStatusReady);
        XMLObject* xml = member.GetXMLValue();
        // An empty XML value is given a root element, so that model code finds one to work on.
        if (xml != nullptr && xml->IsEmpty())
            xml->GetDocument().AppendChild("xml", "");
    }
    return true;
}

bool AIInstance::HasEngineHandler(const char* name) const
{
    if (model == nullptr)
        return false;
    u32 index;
    if (!FindName(model->GetHandlers(), name, index))
        return false;
    u8 handlerFlags = model->GetHandlers().GetValueAt(index).flags;
    // Custom handlers are refused here although CallHandler accepts them: the engine's own events
    // must not start them.
    return (handlerFlags & (AIHandler::kFlagCustom | AIHandler::kFlagNoCode)) == 0;
}

void AIInstance::CallEngineHandler(const char* name)
{
    // A handler the model lacks is no error, and the call's result is dropped.
    if (HasEngineHandler(name))
        CallHandler(name, 0, nullptr);
}

bool AIInstance::Initialize()
{
    if (IsInitialized())
        return true;
    // Set before any handler runs: CallHandler and ChangeState initialise an instance without this
    // bit, so setting it later would recurse without end.
    flags |= kFlagInitialized;
    if (model == nullptr)
        return true;
    // After Reinitialize the old state is still recorded. It gets its leave part now, with the
    // variables already rebuilt, before onInit runs.
    if (currentState != kNoState && !model->GetInitialState().IsEmpty()) {
        bool ran;
        RunStatePart(currentState, 2, ran);
    }
    currentState = kNoState;
    CallEngineHandler("onInit");
    if (ownerObject != nullptr && ownerObject->IsActive())
        CallEngineHandler("onActivate");
    // Comes last, so the initial state's enter part sees what onInit and onActivate have set up.
    if (!model->GetInitialState().IsEmpty())
        ChangeState(model->GetInitialState().GetBuffer());
    return true;
}

bool AIInstance::Update()
{
    if (!IsEnabled())
        return false;
    // The first update only initialises; onEnterFrame and the loop part start with the next one.
    if (!IsInitialized())
        return Initialize();
    CallEngineHandler("onEnterFrame");
    // Read after onEnterFrame, so a state change made there has its loop part run in this same
    // frame.
    if (currentState != kNoState) {
        bool ran;
        RunStatePart(currentState, 1, ran);
    }
    return true;
}

bool AIInstance::ChangeState(const char* stateName)
{
    if (stateName == nullptr || model == nullptr)
        return false;
    String name(stateName);
    u32 index;
    if (!model->GetStates().SearchIndex(name, index) || !IsEnabled())
        return false;
    if (!IsInitialized())
        Initialize();
    // Initialize runs model code, so the name is looked up afresh instead of relying on the
    // earlier index.
    if (!model->GetStates().SearchIndex(name, index))
        return false;
    // Also covers asking for the initial state on a fresh instance: Initialize has just entered
    // it, and it must not be entered twice.
    if (index == currentState)
        return true;
    bool ran;
    // A leave part that ran and failed keeps the old state. A skipped one returns with ran false
    // and does not block the change.
    if (currentState != kNoState && RunStatePart(currentState, 2, ran) == kCallFailed && ran)
        return false;
    // Stored before the enter part runs, so that code already sees the new state. If it fails, the
    // result is false but the new state stays.
    currentState = index;
    return !(RunStatePart(index, 0, ran) == kCallFailed && ran);
}

u32 AIInstance::RunStatePart(u32 stateIndex, u32 part, bool& ran)
{
    ran = false;
    if (model == nullptr || stateIndex >= model->GetStates().GetCount())
        return kCallFailed;
    // A skipped part reports 0 rather than kCallFailed, with ran still false.
    if ((model->GetStates().GetValueAt(stateIndex).skipBits & kStatePartSkipBits[part]) != 0)
        return 0;
    ran = true;
    const String& stateName = model->GetStates().GetKeyAt(stateIndex);
    char functionName[256];
    int written = std::snprintf(functionName, sizeof(functionName), "%s%s", stateName.GetBuffer(),
                                kStatePartSuffixes[part]);
    // snprintf returns the full length it needed, so 256 or more means the name was cut. With
    // "_onEnter" taking 8 characters, a state name of 247 still fits.
    if (written < 0 || static_cast<u32>(written) >= sizeof(functionName))
        return kCallFailed;
    AIRuntime* runtime = PushOnRuntime(this);
    if (runtime == nullptr)
        return kCallFailed;
    u32 result = runtime->CallModelFunction(*model, AIRuntime::GetStatePartSlot(*model, stateIndex, part),
                                            functionName, 0, nullptr);
    PopFromRuntime(runtime);
    return result;
}

u32 AIInstance::CallHandler(const char* handlerName, u32 argumentCount, const AIVariable* arguments)
{
    if (handlerName == nullptr || !IsEnabled() || model == nullptr)
        return kCallFailed;
    u32 index;
    if (!FindName(model->GetHandlers(), handlerName, index))
        return kCallFailed;
    // Ensures onInit has had its turn before another handler runs.
    if (!IsInitialized())
        Initialize();
    AIRuntime* runtime = PushOnRuntime(this);
    if (runtime == nullptr)
        return kCallFailed;
    u32 result =
        runtime->CallModelFunction(*model, AIRuntime::GetHandlerSlot(index), handlerName, argumentCount, arguments);
    PopFromRuntime(runtime);
    return result;
}

// The current state is kept on purpose: Initialize needs it to run the leave part.
bool AIInstance::Reinitialize()
{
    RebuildVariables();
    flags &= ~kFlagInitialized;
    return true;
}

void AIInstance::Activate()
{
    // Initialize sends onActivate itself when the owner object is active, so sending it here as
    // well would deliver it twice.
    if (!IsInitialized())
        Initialize();
    else
        CallEngineHandler("onActivate");
}

void AIInstance::Deactivate()
{
    if (IsInitialized())
        CallEngineHandler("onDeactivate");
}

bool AIInstance::SaveInitialValues(File& file) const
{
    u32 count = initialValues.GetCount();
    if (count > kMaximumInitialValues) {
        Log::WarningF(LogCategory::LoadSave, "AI instance has %u initial values: only the first %u are saved", count,
                      kMaximumInitialValues);
        // Without the limit the byte would wrap: 300 values would be written as a count of 44,
        // followed by 300 entries.
        count = kMaximumInitialValues;
    }
    file.WriteUInt8(static_cast<u8>(count));
    for (u32 i = 0; i < count; ++i) {
        file.WriteString(initialValues.GetKeyAt(i));
        initialValues.GetValueAt(i).Save(file);
    }
    return true;
}

bool AIInstance::LoadInitialValues(File& file, u8 version)
{
    if (!LoadInitialValueGroup(file))
        return false;
    // Records before version 3 hold two groups, both read into the same table, so a name found in
    // both fails the load.
    return version >= 3 || LoadInitialValueGroup(file);
}

// Needs the model set first, since names and types are checked against its templates. A failure
// part way leaves the values read so far in the table.
bool AIInstance::LoadInitialValueGroup(File& file)
{
    u8 count = 0;
    if (!file.ReadUInt8(count))
        return false;
    for (u32 i = 0; i < count; ++i) {
        String name;
        if (!file.ReadString(name) || model == nullptr)
            return false;
        u32 index;
        // Refuses a name the model does not declare, and one already read.
        if (!model->GetVariableTemplates().SearchIndex(name, index) || initialValues.SearchIndex(name, index))
            return false;
        u32 templateIndex;
        model->GetVariableTemplates().SearchIndex(name, templateIndex);
        if (!initialValues.AddEmpty(name) || !initialValues.SearchIndex(name, index))
            return false;
        AIVariable& value = initialValues.GetValueAt(index);
        // The type comes from the template and has to be in place before the value reads its data.
        value.SetType(model->GetVariableTemplates().GetValueAt(templateIndex).value.GetType());
        value.Load(file);
    }
    return true;
}

bool AIInstance::CopyInitialValues(const AIInstance* other)
{
    if (other == nullptr)
        return false;
    // Copying onto itself counts as success. The members keep their old values until the next
    // rebuild.
    if (other != this)
        initialValues.Copy(other->initialValues);
    return true;
}

void AIInstance::ForgetObject(const Object* object)
{
    for (AIVariable& member : members)
        member.ForgetObject(object);
}

bool AIInstance::PushRunning(AIInstance* instance) { return PushOnRuntime(instance) != nullptr; }

void AIInstance::PopRunning()
{
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    PopFromRuntime(game != nullptr ? game->FindAIRuntime() : nullptr);
}

// Null means nothing was left on the stack, so the caller must not pop.
AIRuntime* AIInstance::PushOnRuntime(AIInstance* instance)
{
    AIRuntime* runtime = CurrentRuntime();
    if (runtime == nullptr || instance == nullptr)
        return nullptr;
    // Only the first entry opens the outermost call; nested pushes share it.
    if (runningStack.IsEmpty() && !runtime->BeginOutermostCall())
        return nullptr;
    if (runningStack.Add(instance) == kInvalidIndex) {
        // Undoes the opening above when the entry could not be added.
        if (runningStack.IsEmpty())
            runtime->EndOutermostCall();
        return nullptr;
    }
    if (instance->model != nullptr && !runtime->IsAIModelRegistered(instance->model))
        runtime->RegisterAIModel(instance->model);
    runtime->SetRunningInstance(instance);
    return runtime;
}

// The entry is removed even without a runtime, so the stack still unwinds. If A calls B, popping B
// makes A the running instance again, and popping A ends the outermost call.
void AIInstance::PopFromRuntime(AIRuntime* runtime)
{
    if (!runningStack.IsEmpty())
        runningStack.RemoveAt(runningStack.GetCount() - 1);
    if (runtime == nullptr)
        return;
    if (runningStack.IsEmpty())
        runtime->EndOutermostCall();
    else
        runtime->SetRunningInstance(runningStack[runningStack.GetCount() - 1]);
}

AIInstance* AIInstance::GetRunningInstance()
{
    return runningStack.IsEmpty() ? nullptr : runningStack[runningStack.GetCount() - 1];
}

// Looks through the whole stack, so it is also true for an instance waiting on a nested call,
// unlike GetRunningInstance, which gives only the innermost.
bool AIInstance::IsRunning(const AIInstance* instance)
{
    for (AIInstance* running : runningStack)
        if (running == instance)
            return true;
    return false;
}

// Empties the stack without ending the outermost call on any runtime.
void AIInstance::ClearRunningStack() { runningStack.RemoveAll(true, false); }

void AIInstance::ClearRunningInstances()
{
    ServiceTrace::Record("AIInstance::ClearRunningInstances");
    ClearRunningStack();
}

} // namespace Corvane::EngineCore
