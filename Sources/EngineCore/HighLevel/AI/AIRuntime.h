#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/PointerHashTable.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <unordered_map>
#include <vector>

struct lua50_State;

namespace Corvane::EngineCore {

namespace K7ZX {
struct AIConstant;
struct AIFunction;
class Plugin;
class PluginPackage;
}

class AIInstance;
class AIModel;
class AINativeAPI;
class AIScriptAPI;
class AIVariable;
class Script;
class ScriptAPIPackage;
struct ScriptAPIConstant;
struct ScriptAPIFunction;

// The scripting host of one game: its Lua state, the handle table through which scripts name
// engine objects for the length of one outermost call, the registry of published AI models
// and the script package rows made visible in Lua. Main thread only.
class AIRuntime {
public:
    enum HandleKind : u32 {
        kHandleObject = 2,
        kHandleUser = 3,
        kHandleScene = 4,
        kHandleHUDComponent = 5,
        kHandleHUDAction = 6,
        kHandleHUDTimer = 7,
        kHandleTable = 8,
        kHandleServer = 9,
        kHandleSession = 10,
        kHandleHashtable = 11,
        kHandleXMLObject = 12,
        kHandleXMLElement = 13,
        kHandleXMLAttribute = 14,
        kHandleResource = 15,
    };
    static constexpr u32 kHandleOwned = 0x100;
    static constexpr u32 kInvalidHandle = 0xFFFFFFFFu;
    static constexpr u32 kCallFailed = 0xFFFFFFFFu;
    static constexpr u32 kDefaultNativeStringPoolSize = 0x100000;
    // Glue lines are composed in a buffer of this size, NUL included.
    static constexpr u32 kGlueLineSize = 255;

    struct Handle {
        u32 kind;
        // The slot (1-based) of the previous handle made to the same target; 0 ends the chain.
        u32 previous;
        void* pointer;
    };

    AIRuntime();
    ~AIRuntime();
    AIRuntime(const AIRuntime&) = delete;
    AIRuntime& operator=(const AIRuntime&) = delete;

    // The engine-wide memory hooks of the virtual machine (kernel start-up and shutdown).
    static void StartScriptMemoryHooks();
    static void StopScriptMemoryHooks();

    bool Reinitialize();
    bool SetEngineAPI(AINativeAPI* api);
    void SetNativeStringPoolSize(u32 size) { nativeStringPoolSize = size; }

    // Native plug-ins: a plug-in is listed once; its packages become script tables whose
    // functions reach it through ai.callNativePluginFunction by their index in the function list.
    bool AddPlugin(K7ZX::Plugin* plugin);
    // Takes back a plug-in whose loading failed after it was added: it leaves the list and
    // its functions, constants and package tables leave the state.
    void RemovePlugin(K7ZX::Plugin* plugin);
    bool RegisterPluginPackages(K7ZX::Plugin* plugin);
    bool RegisterAllPluginPackages();
    // Empties the native function and constant lists, and with withPlugins the plug-in list too.
    void ClearNativeLists(bool withPlugins);
    u32 GetPluginCount() const { return plugins.GetCount(); }
    const Array<const K7ZX::AIConstant*, MemoryCategory::AI>& GetNativeConstants() const { return nativeConstants; }

    // Outermost calls: the running-instance stack leaving and reaching empty, or a plug-in
    // event outside AI calls. Beginning one empties the native string pool; false when the pool
    // cannot be reserved. A call that begins while another is open (a native that runs a
    // handler from inside a plug-in's event) joins it: the texts and handles the plug-in holds
    // stay valid until the first one ends.
    bool BeginOutermostCall();
    void EndOutermostCall();
    void SetRunningInstance(const AIInstance* instance);

    // Handles.
    u32 CreateHandle(u32 kind, void* pointer, bool owned);
    // The target of a handle when it names an entry of that kind with a target; null otherwise.
    void* ResolveHandle(u32 handle, u32 kind) const;
    u32 GetHandleCount() const { return handles.GetCount(); }
    u32 GetHandleCapacity() const { return handles.GetCapacity(); }
    const Handle* GetHandleAt(u32 index) const { return index < handles.GetCount() ? &handles[index] : nullptr; }
    void ReleaseHandles();
    // Clears every handle to an engine object that goes away, so no later lookup reaches it.
    void ForgetHandlesTo(const void* pointer);
    // The same for many objects at once. Each costs the handles that name it, not the table.
    void ForgetHandlesTo(std::vector<const void*>& targets);
    // The same for an object that its owner lets go while handles may still hold it: an owned
    // entry gives back its reference first.
    void ReleaseHandlesTo(const void* pointer);
    // Handle entries the forgetting calls above have visited, since the runtime was made.
    u64 GetForgetVisitCount() const { return forgetVisits; }

    // Calls a model function (modelName not null) or a global function with script values;
    // the result count, or kCallFailed. Results stay on the Lua stack until the outermost call ends.
    u32 CallFunction(const Array<String, MemoryCategory::AI>& nameSpace, const String* modelName,
                     const char* functionName, u32 argumentCount, const AIVariable* arguments);
    // The same for a member of a model's table. Handlers and state parts name their slot
    // (GetHandlerSlot, GetStatePartSlot) so that a registered model's member is reached without
    // hashing its name; kNoSlot looks the name up.
    static constexpr u32 kNoSlot = 0xFFFFFFFFu;
    static u32 GetHandlerSlot(u32 handlerIndex) { return handlerIndex; }
    static u32 GetStatePartSlot(const AIModel& model, u32 stateIndex, u32 part);
    u32 CallModelFunction(const AIModel& model, u32 slot, const char* functionName, u32 argumentCount,
                          const AIVariable* arguments);
    void CollectGarbage(bool force);

    // Publishing.
    bool SetScriptAPI(AIScriptAPI* api);
    AIScriptAPI* GetScriptAPI() const { return scriptAPI; }
    bool RegisterAIModel(AIModel* model);
    void UnregisterAIModel(AIModel* model);
    void UnregisterAllAIModels();
    bool IsAIModelRegistered(const AIModel* model) const { return FindRegisteredModel(model) != nullptr; }
    u32 GetRegisteredAIModelCount() const { return models.GetCount(); }
    // What registering a model makes the runtime keep outside the script heap: its registry entry
    // and, for each member name reference, an int (GetRegisteredMemberBytes); and the namespace
    // name it may add (GetNamespaceNameBytes). A model's load holds them of the game budget with
    // the rest of it, so that registering is never refused by the budget.
    static u64 GetRegistryEntryBytes();
    static u64 GetRegisteredMemberBytes() { return sizeof(int); }
    static u64 GetNamespaceNameBytes(u64 nameLength);
    bool RegisterPackage(const ScriptAPIPackage* package);
    bool RegisterAIModelAPI(AIModel* model);
    bool IsFunctionRegistered(const ScriptAPIFunction* row) const;
    bool IsConstantRegistered(const ScriptAPIConstant* row) const;
    bool RunString(const char* text);
    // The kind ("handler", "function", "state") and member name only name the chunk in messages.
    bool LoadScript(Script* script, AIModel* model, const char* kind, const String& member);

    lua50_State* GetLuaState() const { return state; }
    const Array<const K7ZX::AIFunction*, MemoryCategory::AI>& GetNativeFunctions() const { return nativeFunctions; }

private:
    bool OpenState();
    void CloseState();
    bool PushModelTable(const Array<String, MemoryCategory::AI>& nameSpace, const String& modelName);
    // The table of a model: the one kept at registration, else found by name.
    bool PushModelTable(const AIModel& model);
    struct RegisteredModel;
    const RegisteredModel* FindRegisteredModel(const AIModel* model) const;
    const RegisteredModel* SearchRegisteredModel(const AIModel* model) const;
    // Pushes the member of that name of the model's table, or nothing when the model has no table.
    bool PushModelFunction(const AIModel& model, const RegisteredModel* entry, const char* functionName);
    // Stores the value on top of the stack (popped) in the reference table; its reference.
    int Reference();
    void Unreference(int reference);
    void PushReference(int reference);
    bool ReferenceMemberNames(const AIModel& model, Array<int, MemoryCategory::AI>& references);
    // The model (may be null) and function name only name the callee in messages.
    u32 CallPushedFunction(int base, u32 argumentCount, const AIVariable* arguments, const AIModel* model,
                           const char* functionName);
    void PushArgument(const AIVariable& argument);
    void PushPackageTable(const char* scriptName);
    void SetConstantField(const ScriptAPIConstant& constant);
    bool CreateModelTables(const AIModel& model);
    bool RunGlueLine(const char* format, const String& path, const char* name);
    bool RunGlueLines(AIModel& model, const String& path);
    bool LoadModelChunks(AIModel& model, const String& path);
    bool AddModelToRegistry(AIModel& model, const String& path);
    void RestoreFunctionEnvironments(const AIModel& model);
    void ReleaseOwnedHandle(const Handle& handle);
    static bool BuildModelPath(const AIModel& model, String& path);
    void PublishPluginPackage(K7ZX::PluginPackage& package);
    bool PublishPluginFunction(const char* packageName, const K7ZX::AIFunction* function);
    static int Panic(lua50_State* state);
    static int ReadGameFile(lua50_State* state, const char* name, void* unused);
    static int Print(lua50_State* state);

    u32 flags = 0;
    AIScriptAPI* scriptAPI = nullptr;
    AINativeAPI* engineAPI = nullptr;
    u32 nativeStringPoolSize = kDefaultNativeStringPoolSize;
    u32 openOutermostCalls = 0;
    // Whether the runtime said once that a quit past its limit starts no more calls.
    bool toldCallsAfterQuit = false;
    Array<Handle, MemoryCategory::AI> handles;
    // The handle table's storage beyond what a fresh runtime has, held of the game budget.
    GameBudgetShare handleShare;
    // Each target's newest handle slot (1-based), the head of its chain through Handle::previous:
    // forgetting a target visits only the handles that name it, not the whole table. Emptied
    // with the table; a target leaves it when it is forgotten.
    std::unordered_map<const void*, u32> handleTargets;
    u64 forgetVisits = 0;
    // Handles a runtime keeps room for between calls, uncounted.
    static constexpr u32 kKeptHandles = 64;
    // What one target of the index costs: its node, hash and bucket.
    static constexpr u64 kHandleTargetBytes = 48;
    static u64 CountedHandleBytes(u64 capacity, u64 targets)
    {
        return (capacity > kKeptHandles ? (capacity - kKeptHandles) * sizeof(Handle) : 0) +
               (targets > kKeptHandles ? (targets - kKeptHandles) * kHandleTargetBytes : 0);
    }
    // Clears the chain of handles to one target and drops it from the index.
    void ForgetChain(std::unordered_map<const void*, u32>::iterator target, bool release);
    // Registered models with a Lua registry reference to their table: calls reach it without
    // hashing names.
    struct RegisteredModel {
        AIModel* model;
        int tableReference;
        // Registry references to the names of the handlers, then of the state parts.
        Array<int, MemoryCategory::AI> memberNames;
    };
    PointerHashTable<RegisteredModel, MemoryCategory::AI> models;
    // Where the model of the last lookup sat: successive calls mostly reach the same model.
    mutable u32 lastModelIndex = 0;
    // The runtime's Lua references live in a table of their own rather than in the registry: its
    // keys are dense integers from 1 (freed ones are reused first), so they stay in its array
    // part and each lookup on the call path is an index. Taken first, its own registry reference
    // lands in the registry's array part as well.
    int referenceTable = -1;
    int nextReference = 1;
    Array<int, MemoryCategory::AI> freeReferences;
    int thisKeyReference = -1;
    // The model whose table "this" was last pointed at: re-pointing it at the same table is skipped.
    const AIModel* thisModel = nullptr;
    StringHashTable<String, MemoryCategory::AI> namespaceNames;
    Array<K7ZX::Plugin*, MemoryCategory::AI> plugins;
    Array<const K7ZX::AIFunction*, MemoryCategory::AI> nativeFunctions;
    Array<const K7ZX::AIConstant*, MemoryCategory::AI> nativeConstants;
    PointerHashTable<const ScriptAPIPackage*, MemoryCategory::AI> packages;
    PointerHashTable<const ScriptAPIFunction*, MemoryCategory::AI> functions;
    PointerHashTable<const ScriptAPIConstant*, MemoryCategory::AI> constants;
    lua50_State* state = nullptr;
};

inline const AIRuntime::RegisteredModel* AIRuntime::FindRegisteredModel(const AIModel* model) const
{
    if (model != nullptr && lastModelIndex < models.GetCount() && models.GetKeyAt(lastModelIndex) == model)
        return &models.GetValueAt(lastModelIndex);
    return SearchRegisteredModel(model);
}

} // namespace Corvane::EngineCore
