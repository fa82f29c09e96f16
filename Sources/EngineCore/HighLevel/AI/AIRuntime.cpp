#include "EngineCore/HighLevel/AI/AIRuntime.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIConstant.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/HighLevel/Scripting/ScriptMemory.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/K7ZX/AINativeAPI.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/Kernel/GamePaths.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"
#include "Lua50/lua50lib.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kFlagOwnedHandles = 0x1;

// Where require looks for a module, by its name: the game's packs, the cache and the player's
// folders, as every name a game reads.
constexpr const char* kRequirePath = "?;?.lua";

// The engine API object whose functions were registered last in this process.
AINativeAPI* lastRegisteredEngineAPI = nullptr;

} // namespace

// Our virtual machine takes its allocator at run time rather than at build time, so starting the
// hooks is where the script memory is routed to the string pools.
void AIRuntime::StartScriptMemoryHooks()
{
    ServiceTrace::Record("AIRuntime::StartScriptMemoryHooks");
    ScriptMemory::Initialize();
}

void AIRuntime::StopScriptMemoryHooks()
{
    ServiceTrace::Record("AIRuntime::StopScriptMemoryHooks");
    ScriptMemory::Shutdown();
}

AIRuntime::AIRuntime()
{
    handles.Grow(kKeptHandles);
    Reinitialize();
}

AIRuntime::~AIRuntime()
{
    ReleaseHandles();
    UnregisterAllAIModels();
    packages.RemoveAll(true);
    functions.RemoveAll(true);
    constants.RemoveAll(true);
    ClearNativeLists(true);
    CloseState();
    freeReferences.RemoveAll(true, false);
    handles.RemoveAll(true, false);
    if (lastRegisteredEngineAPI == engineAPI)
        lastRegisteredEngineAPI = nullptr;
}

bool AIRuntime::Reinitialize()
{
    UnregisterAllAIModels();
    packages.RemoveAll(false);
    functions.RemoveAll(false);
    constants.RemoveAll(false);
    ClearNativeLists(false);
    if (!OpenState())
        return false;
    if (scriptAPI != nullptr)
        SetScriptAPI(scriptAPI);
    if (engineAPI != nullptr && engineAPI != lastRegisteredEngineAPI && AINativeAPI::RegisterFunctions(engineAPI))
        lastRegisteredEngineAPI = engineAPI;
    Log::Message(LogCategory::Debug, "Registered scripting packages");
    RegisterAllPluginPackages();
    K7ZX::AIVariable::StringPool::Reset(nativeStringPoolSize);
    CollectGarbage(true);
    return true;
}

// What loadfile, dofile and require read is a script or a compiled chunk, whatever its name: a
// file of more bytes than a script may hold (the limit of that kind), or than the state has room
// for as one string, is refused by its size before it is read or inflated.
int AIRuntime::ReadGameFile(lua50_State* state, const char* name, void*)
{
    File file;
    u64 limit = ResourceLimits::kSmallEntry;
    const u64 stateLimit = lua50_getmemorylimit(state);
    if (stateLimit != 0) {
        const u64 used = u64(static_cast<u32>(lua50_getgccount(state))) << 10;
        limit = std::min(limit, stateLimit > used ? stateLimit - used : 0);
    }
    file.SetLoadLimit(static_cast<u32>(limit));
    if (!GamePaths::OpenForLoad(Origin::Game, file, String(name), true)) {
        if (file.WasRefused()) {
            char line[File::kMaxPathLength + 128];
            std::snprintf(line, sizeof line, "Script file '%s' refused: it holds more than the %u bytes a script may hold",
                          name, static_cast<u32>(limit));
            LogBudget::GameWarning(LogCategory::Scripting, line);
        }
        return 0;
    }
    const Buffer& bytes = file.GetBuffer();
    lua50_pushlstring(state, reinterpret_cast<const char*>(bytes.GetData()), file.GetSize());
    return 1;
}

// The library's print, with the line taken from the game's log budget first: a script that
// prints in a loop loses lines (the budget says so once in the log), not the disk or the pipe
// that standard output goes to. A line is written whole or not at all.
int AIRuntime::Print(lua50_State* state)
{
    const int count = lua50_gettop(state);
    lua50_getglobal(state, "tostring");
    u64 bytes = 1; // the line's end
    for (int i = 1; i <= count; ++i) {
        lua50_pushvalue(state, -1);
        lua50_pushvalue(state, i);
        lua50_call(state, 1, 1);
        const char* text = lua50_tostring(state, -1);
        if (text == nullptr)
            return lua50L_error(state, "`tostring' must return a string to `print'");
        bytes += std::strlen(text) + (i > 1 ? 1 : 0);
        lua50_replace(state, i);
    }
    if (!LogBudget::Game().Admit(bytes))
        return 0;
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            std::fputs("\t", stdout);
        std::fputs(lua50_tostring(state, i), stdout);
    }
    std::fputs("\n", stdout);
    return 0;
}

bool AIRuntime::OpenState()
{
    CloseState();
    state = lua50_open();
    if (state == nullptr)
        return false;
    lua50open_base(state);
    lua50_settop(state, 0);
    lua50_register(state, "print", &AIRuntime::Print);
    lua50_atpanic(state, &AIRuntime::Panic);
    // loadfile, dofile and require read what a game may read, by the same door as its other
    // reads, and nothing else: not the player's own files, not standard input.
    lua50_setfilereader(state, &AIRuntime::ReadGameFile, nullptr, kRequirePath);
    // Past the game's budget a script's allocation fails as Lua's memory error; the engine's
    // own calls on the state, made outside any protected call, are not held to it.
    lua50_setmemorylimit(state, static_cast<size_t>(GameLimits::GetScriptMemoryBytes()));
    ScriptInterrupt::Attach(state);
    lua50_newtable(state);
    referenceTable = lua50L_ref(state, LUA50_REGISTRYINDEX);
    nextReference = 1;
    freeReferences.RemoveAll(false, false);
    lua50_pushstring(state, "this");
    thisKeyReference = Reference();
    Log::Message(LogCategory::Debug, "Reinitialized Lua");
    return true;
}

void AIRuntime::CloseState()
{
    thisModel = nullptr;
    if (state == nullptr)
        return;
    // The state's last finalizers are game code: they run as a call, so that a quit ends one that
    // never returns as it ends any call (past the quit's limit each ends at its first
    // instruction) and the watch sees a long one. The state is detached once they are done
    // (the close runs none after them), before it is freed.
    ScriptInterrupt::Enter();
    lua50_setgcthreshold(state, 0);
    lua50_finalizeall(state);
    ScriptInterrupt::Leave();
    ScriptInterrupt::Detach(state);
    lua50_close(state);
    state = nullptr;
}

int AIRuntime::Reference()
{
    int reference;
    if (!freeReferences.IsEmpty()) {
        reference = freeReferences[freeReferences.GetCount() - 1];
        freeReferences.RemoveAt(freeReferences.GetCount() - 1);
    } else {
        reference = nextReference++;
    }
    lua50_rawgeti(state, LUA50_REGISTRYINDEX, referenceTable);
    lua50_insert(state, -2);
    lua50_rawseti(state, -2, reference);
    lua50_pop(state, 1);
    return reference;
}

void AIRuntime::Unreference(int reference)
{
    if (reference <= 0 || reference >= nextReference || freeReferences.Add(reference) == kInvalidIndex)
        return;
    lua50_rawgeti(state, LUA50_REGISTRYINDEX, referenceTable);
    lua50_pushnil(state);
    lua50_rawseti(state, -2, reference);
    lua50_pop(state, 1);
}

void AIRuntime::PushReference(int reference)
{
    lua50_rawgeti(state, LUA50_REGISTRYINDEX, referenceTable);
    lua50_rawgeti(state, -1, reference);
    lua50_replace(state, -2);
}

int AIRuntime::Panic(lua50_State*)
{
    Log::Error(LogCategory::Scripting, "Panic in Lua!");
    return 1;
}

bool AIRuntime::SetEngineAPI(AINativeAPI* api)
{
    if (api == nullptr || api == lastRegisteredEngineAPI || !AINativeAPI::RegisterFunctions(api))
        return false;
    engineAPI = api;
    lastRegisteredEngineAPI = api;
    return true;
}

bool AIRuntime::BeginOutermostCall()
{
    if (state == nullptr)
        return false;
    if (openOutermostCalls > 0) {
        ++openOutermostCalls;
        return true;
    }
    if (K7ZX::AIVariable::StringPool::Reset(nativeStringPoolSize)) {
        openOutermostCalls = 1;
        return true;
    }
    Log::ErrorF(LogCategory::Scripting, "Could not reserve %u bytes for native strings", nativeStringPoolSize);
    return false;
}

void AIRuntime::EndOutermostCall()
{
    if (openOutermostCalls > 1) {
        --openOutermostCalls;
        return;
    }
    openOutermostCalls = 0;
    if (state != nullptr)
        lua50_settop(state, 0);
    ReleaseHandles();
}

void AIRuntime::SetRunningInstance(const AIInstance* instance)
{
    if (instance == nullptr || instance->GetModel() == nullptr || state == nullptr ||
        instance->GetModel() == thisModel)
        return;
    thisModel = instance->GetModel();
    PushReference(thisKeyReference);
    if (!PushModelTable(*instance->GetModel())) {
        lua50_pop(state, 1);
        return;
    }
    lua50_rawset(state, LUA50_GLOBALSINDEX);
}

u32 AIRuntime::CreateHandle(u32 kind, void* pointer, bool owned)
{
    Handle entry{owned ? (kind | kHandleOwned) : kind, 0, pointer};
    // One call may make millions of handles: the table doubles rather than taking the Array's
    // fixed steps, which would copy it over and over. Its storage lives until the outermost
    // call ends, so it is taken from the game budget before it grows: past it the call that
    // wanted a handle gets nil.
    if (handles.GetCount() == handles.GetCapacity()) {
        const u32 capacity = handles.GetCapacity();
        const u32 more = capacity > 0 ? capacity : kKeptHandles;
        if (!handleShare.Resize(CountedHandleBytes(u64(capacity) + more, handleTargets.size()), "Script handle table"))
            return kInvalidHandle;
        if (!handles.Grow(more)) {
            handleShare.ShrinkTo(CountedHandleBytes(handles.GetCapacity(), handleTargets.size()));
            return kInvalidHandle;
        }
    }
    auto target = handleTargets.end();
    if (pointer != nullptr) {
        target = handleTargets.find(pointer);
        if (target == handleTargets.end()) {
            if (!handleShare.Resize(CountedHandleBytes(handles.GetCapacity(), handleTargets.size() + 1),
                                    "Script handle table"))
                return kInvalidHandle;
            target = handleTargets.emplace(pointer, 0u).first;
        }
        entry.previous = target->second;
    }
    if (handles.Add(entry) == kInvalidIndex) {
        if (target != handleTargets.end() && target->second == 0)
            handleTargets.erase(target);
        return kInvalidHandle;
    }
    if (target != handleTargets.end())
        target->second = handles.GetCount();
    if (owned)
        flags |= kFlagOwnedHandles;
    return handles.GetCount();
}

void* AIRuntime::ResolveHandle(u32 handle, u32 kind) const
{
    if (handle == 0 || handle > handles.GetCount())
        return nullptr;
    const Handle& entry = handles[handle - 1];
    if ((entry.kind & ~kHandleOwned) != kind)
        return nullptr;
    return entry.pointer;
}

void AIRuntime::ReleaseHandles()
{
    // Most calls make no handle and leave the kept table as it was.
    if (handles.GetCount() == 0 && (flags & kFlagOwnedHandles) == 0 && handleTargets.empty() &&
        handles.GetCapacity() <= kKeptHandles && handleShare.GetBytes() <= CountedHandleBytes(handles.GetCapacity(), 0))
        return;
    if ((flags & kFlagOwnedHandles) != 0) {
        for (const Handle& handle : handles)
            if ((handle.kind & kHandleOwned) != 0)
                ReleaseOwnedHandle(handle);
        flags &= ~kFlagOwnedHandles;
    }
    // A call that made many handles gives their storage back; a small table is kept for the next.
    const bool large = handles.GetCapacity() > kKeptHandles;
    handles.RemoveAll(large, false);
    if (large)
        handles.Grow(kKeptHandles);
    // Most calls name no engine object: an empty index is left as it is (clearing one still
    // wipes its buckets).
    if (handleTargets.size() > kKeptHandles)
        std::unordered_map<const void*, u32>().swap(handleTargets);
    else if (!handleTargets.empty())
        handleTargets.clear();
    handleShare.ShrinkTo(CountedHandleBytes(handles.GetCapacity(), 0));
}

void AIRuntime::ReleaseOwnedHandle(const Handle& handle)
{
    switch (handle.kind & ~kHandleOwned) {
    case kHandleTable: {
        auto* table = static_cast<AIVariable::Table*>(handle.pointer);
        if (table != nullptr) {
            table->RemoveAll(true, true);
            Memory::Free(table, true);
        }
        break;
    }
    case kHandleHashtable: {
        auto* table = static_cast<AIVariable::Hashtable*>(handle.pointer);
        if (table != nullptr)
            Memory::Free(table, true);
        break;
    }
    case kHandleXMLObject: {
        auto* xml = static_cast<XMLObject*>(handle.pointer);
        if (xml != nullptr)
            Memory::Free(xml, true);
        break;
    }
    case kHandleResource:
        if (handle.pointer != nullptr)
            static_cast<Resource*>(handle.pointer)->Release();
        break;
    default: break;
    }
}

void AIRuntime::ForgetChain(std::unordered_map<const void*, u32>::iterator target, bool release)
{
    for (u32 slot = target->second; slot != 0;) {
        ++forgetVisits;
        Handle& handle = handles[slot - 1];
        if (release && (handle.kind & kHandleOwned) != 0)
            ReleaseOwnedHandle(handle);
        handle.pointer = nullptr;
        slot = handle.previous;
    }
    handleTargets.erase(target);
}

void AIRuntime::ForgetHandlesTo(const void* pointer)
{
    if (pointer == nullptr)
        return;
    if (auto target = handleTargets.find(pointer); target != handleTargets.end())
        ForgetChain(target, false);
}

void AIRuntime::ForgetHandlesTo(std::vector<const void*>& targets)
{
    for (const void* pointer : targets)
        ForgetHandlesTo(pointer);
}

void AIRuntime::ReleaseHandlesTo(const void* pointer)
{
    if (pointer == nullptr)
        return;
    if (auto target = handleTargets.find(pointer); target != handleTargets.end())
        ForgetChain(target, true);
}

bool AIRuntime::PushModelTable(const Array<String, MemoryCategory::AI>& nameSpace, const String& modelName)
{
    if (nameSpace.GetCount() > 0) {
        lua50_pushstring(state, nameSpace[0].GetBuffer());
        lua50_rawget(state, LUA50_GLOBALSINDEX);
        if (lua50_type(state, -1) != LUA50_TTABLE) {
            lua50_pop(state, 1);
            return false;
        }
        lua50_pushstring(state, modelName.GetBuffer());
        lua50_rawget(state, -2);
        lua50_remove(state, -2);
    } else {
        lua50_pushstring(state, modelName.GetBuffer());
        lua50_rawget(state, LUA50_GLOBALSINDEX);
    }
    if (lua50_type(state, -1) != LUA50_TTABLE) {
        lua50_pop(state, 1);
        return false;
    }
    return true;
}

void AIRuntime::PushArgument(const AIVariable& argument)
{
    switch (argument.GetType()) {
    case AIVariable::kTypeNumber: lua50_pushnumber(state, argument.GetNumberValue()); break;
    case AIVariable::kTypeString: {
        const String& text = argument.GetStringValue();
        lua50_pushlstring(state, text.GetBuffer(), text.GetCharacterCount());
        break;
    }
    case AIVariable::kTypeBoolean: lua50_pushboolean(state, argument.GetBooleanValue() ? 1 : 0); break;
    case AIVariable::kTypeObject: {
        Object* object = argument.GetObjectValue();
        u32 handle = object != nullptr ? CreateHandle(kHandleObject, object, false) : kInvalidHandle;
        if (handle == kInvalidHandle)
            lua50_pushnil(state);
        else
            lua50_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle)));
        break;
    }
    // Messages and events never carry tables, hash tables or XML: such a value arrives as nil,
    // one value per argument all the same.
    default: lua50_pushnil(state); break;
    }
}

bool AIRuntime::PushModelTable(const AIModel& model)
{
    const RegisteredModel* entry = FindRegisteredModel(&model);
    if (entry == nullptr)
        return PushModelTable(model.GetNamespace(), model.GetShortName());
    // The reference was taken on the model's table at registration.
    PushReference(entry->tableReference);
    return true;
}

u32 AIRuntime::GetStatePartSlot(const AIModel& model, u32 stateIndex, u32 part)
{
    return model.GetHandlers().GetCount() + stateIndex * 3 + part;
}

u32 AIRuntime::CallModelFunction(const AIModel& model, u32 slot, const char* functionName, u32 argumentCount,
                                 const AIVariable* arguments)
{
    if (state == nullptr || functionName == nullptr)
        return kCallFailed;
    int base = lua50_gettop(state);
    if (!lua50_checkstack(state, static_cast<int>(argumentCount) + LUA50_MINSTACK))
        return kCallFailed;
    const RegisteredModel* entry = FindRegisteredModel(&model);
    // Handlers and state parts of a registered model: its table and the interned member name
    // were kept at registration.
    if (entry != nullptr && slot < entry->memberNames.GetCount())
        lua50_getrefmember(state, referenceTable, entry->tableReference, entry->memberNames[slot]);
    else if (!PushModelFunction(model, entry, functionName))
        lua50_pushnil(state);
    return CallPushedFunction(base, argumentCount, arguments, &model, functionName);
}

bool AIRuntime::PushModelFunction(const AIModel& model, const RegisteredModel* entry, const char* functionName)
{
    if (entry != nullptr)
        PushReference(entry->tableReference);
    else if (!PushModelTable(model.GetNamespace(), model.GetShortName()))
        return false;
    lua50_pushstring(state, functionName);
    lua50_rawget(state, -2);
    lua50_replace(state, -2);
    return true;
}

u32 AIRuntime::CallFunction(const Array<String, MemoryCategory::AI>& nameSpace, const String* modelName,
                            const char* functionName, u32 argumentCount, const AIVariable* arguments)
{
    if (state == nullptr || functionName == nullptr)
        return kCallFailed;
    int base = lua50_gettop(state);
    if (!lua50_checkstack(state, static_cast<int>(argumentCount) + LUA50_MINSTACK))
        return kCallFailed;
    if (modelName != nullptr) {
        if (PushModelTable(nameSpace, *modelName)) {
            lua50_pushstring(state, functionName);
            lua50_rawget(state, -2);
            lua50_remove(state, -2);
        } else {
            lua50_pushnil(state);
        }
    } else {
        lua50_pushstring(state, functionName);
        lua50_gettable(state, LUA50_GLOBALSINDEX);
    }
    return CallPushedFunction(base, argumentCount, arguments, nullptr, functionName);
}

u32 AIRuntime::CallPushedFunction(int base, u32 argumentCount, const AIVariable* arguments, const AIModel* model,
                                  const char* functionName)
{
    // Past the quit's limit a new call would be ended at its first instruction: the rest of a
    // frame's handlers (every user's, say) are not started at all, so they cannot hold the quit.
    if (!ScriptInterrupt::MayStart()) {
        lua50_settop(state, base);
        if (!toldCallsAfterQuit) {
            toldCallsAfterQuit = true;
            char line[LogBudget::kQuotedBytes + 128];
            std::snprintf(line, sizeof line, "Script calls not started: the player is quitting (first: '%.*s%s')",
                          LogBudget::kQuotedBytes, functionName, LogBudget::QuoteCut(functionName));
            LogBudget::GameWarning(LogCategory::Scripting, line);
        }
        return kCallFailed;
    }
    // A callee that is no function fails without a location of its own: name it.
    const bool callable = lua50_type(state, -1) == LUA50_TFUNCTION;
    for (u32 i = 0; i < argumentCount; ++i) {
        if (arguments[i].GetType() == AIVariable::kTypeNumber)
            lua50_pushnumber(state, arguments[i].GetNumberValue());
        else
            PushArgument(arguments[i]);
    }
    ScriptInterrupt::Enter();
    const int status = lua50_pcall(state, static_cast<int>(argumentCount), LUA50_MULTRET, 0);
    ScriptInterrupt::Leave();
    if (status != 0) {
        const char* message = lua50_tostring(state, -1);
        if (message == nullptr)
            message = "Script error";
        // A call ended by a quit request is named, whatever the message says.
        const bool ended = callable && ScriptInterrupt::TakeEnded();
        const bool named = !callable || ended;
        // The message is the game's text (an error can carry any string): its start says where
        // the error came from, and the line shares the game's log budget. The player's report of
        // a call it ended on quitting is its own, made only while it quits: never dropped.
        const int kept = LogBudget::LongQuoteLength(message);
        const char* cut = LogBudget::LongQuoteCut(message);
        if (!ended && !LogBudget::Game().Admit(u64(kept) + (named ? 2 * LogBudget::kQuotedBytes + 64 : 4)))
            return kCallFailed;
        if (!named) {
            Log::WarningF(LogCategory::Scripting, "%.*s%s", kept, message, cut);
        } else if (model != nullptr) {
            u32 index;
            const char* kind = model->GetHandlers().SearchIndex(String(functionName), index) ? "handler" : "function";
            const char* modelName = model->GetShortName().GetBuffer();
            Log::WarningF(LogCategory::Scripting, "%.*s%s (%s '%.*s%s' of AIModel '%.*s%s')", kept, message, cut, kind,
                          LogBudget::kQuotedBytes, functionName, LogBudget::QuoteCut(functionName),
                          LogBudget::kQuotedBytes, modelName, LogBudget::QuoteCut(modelName));
        } else {
            Log::WarningF(LogCategory::Scripting, "%.*s%s (function '%.*s%s')", kept, message, cut,
                          LogBudget::kQuotedBytes, functionName, LogBudget::QuoteCut(functionName));
        }
        return kCallFailed;
    }
    int results = lua50_gettop(state) - base;
    return results > 0 ? static_cast<u32>(results) : 0;
}

void AIRuntime::CollectGarbage(bool force)
{
    if (state == nullptr)
        return;
    if (!force && ScriptMemory::GetUsageRatio() <= 0.95f)
        return;
    // A collection runs the finalizers of what it frees, game code: as a call, as in CloseState.
    ScriptInterrupt::Enter();
    lua50_setgcthreshold(state, 0);
    ScriptInterrupt::Leave();
}

} // namespace Corvane::EngineCore
