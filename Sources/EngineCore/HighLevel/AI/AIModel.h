#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class AIInstance;
class AIModelEntryNames;
class File;
class Script;
class ScriptAPI;
class ScriptAPIPackage;
struct ScriptAPIFunction;
struct ScriptAPIConstant;

// A member variable of a model: its type and initial value, and four fields the model file
// carries and writes back.
struct AIVariableTemplate {
    AIVariableTemplate() { value.SetNumberValue(0.0f); }

    AIVariable value;
    String firstExtraText;
    u8 firstExtraByte = 0;
    u8 secondExtraByte = 0;
    String secondExtraText;
};

// A counted reference to the Script holding one compiled chunk; null when it could not load.
class AIScriptReference {
public:
    AIScriptReference() = default;
    AIScriptReference(const AIScriptReference& other);
    AIScriptReference& operator=(const AIScriptReference& other);
    ~AIScriptReference();

    Script* Get() const { return script; }
    // The new script gains a reference, the previous one loses one; null clears.
    void Set(Script* newScript);

private:
    Script* script = nullptr;
};

struct AIFunction {
    AIScriptReference code;
};

struct AIState {
    static constexpr u8 kSkipOnEnter = 0x01;
    static constexpr u8 kSkipOnLoop = 0x02;
    static constexpr u8 kSkipOnLeave = 0x04;

    AIScriptReference onEnter;
    AIScriptReference onLoop;
    AIScriptReference onLeave;
    u8 skipBits = 0;
};

struct AIHandler {
    static constexpr u8 kFlagCustom = 0x02;
    static constexpr u8 kFlagNoCode = 0x04;

    AIScriptReference code;
    u8 flags = 0;
};

// One kind of game logic: member variable templates, functions, states and handlers, each
// with its compiled chunk as a Script resource, the initial state, and the script API rows
// the chunks name. Shared by every instance that runs it.
class AIModel : public Resource {
public:
    struct APIFunctionsDependency {
        const ScriptAPIPackage* package = nullptr;
        const ScriptAPIFunction* function = nullptr;
    };
    struct APIConstantsDependency {
        const ScriptAPIPackage* package = nullptr;
        const ScriptAPIConstant* constant = nullptr;
    };
    using InstanceExtensionFactory = void* (*)(AIInstance& instance);

    // The version the save writes and the newest the reader knows.
    static constexpr u8 kFileVersion = 10;
    // State bit: the compiled chunks have been released.
    static constexpr u32 kStateCompiledCodeReleased = 0x1;
    // Bounds of the words matched against package, function and constant names.
    static constexpr u32 kMinimumIdentifierLength = 3;
    static constexpr u32 kMaximumIdentifierLength = 64;

    // The factory's creator for the AI model type.
    static Resource* Create();

    AIModel();
    ~AIModel() override;

    void Release() override;
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool onlyFlagged) override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;
    // The file a load reads (NS/Resources/AIModels/X.aim for "NS/X"), in the data folder, so
    // that what a save writes is what the next load finds.
    String GetDefaultSavePath() const override;
    void SetName(const String& newName) override;
    bool CopyTo(const String& newName) override;

    void UpdateShortName();
    const String& GetShortName() const { return shortName; }
    const Array<String, MemoryCategory::AI>& GetNamespace() const { return nameSpace; }

    u32 GetStoredWord() const { return storedWord; }
    void SetStoredWord(u32 value) { storedWord = value; }
    u32 GetStateBits() const { return stateBits; }

    StringHashTable<AIVariableTemplate, MemoryCategory::AI>& GetVariableTemplates() { return variableTemplates; }
    const StringHashTable<AIVariableTemplate, MemoryCategory::AI>& GetVariableTemplates() const { return variableTemplates; }
    StringHashTable<AIFunction, MemoryCategory::AI>& GetFunctions() { return functions; }
    const StringHashTable<AIFunction, MemoryCategory::AI>& GetFunctions() const { return functions; }
    StringHashTable<AIState, MemoryCategory::AI>& GetStates() { return states; }
    const StringHashTable<AIState, MemoryCategory::AI>& GetStates() const { return states; }
    StringHashTable<AIHandler, MemoryCategory::AI>& GetHandlers() { return handlers; }
    const StringHashTable<AIHandler, MemoryCategory::AI>& GetHandlers() const { return handlers; }
    const String& GetInitialState() const { return initialState; }
    // An empty name, or one that names no state, leaves no initial state.
    void SetInitialState(const String& stateName);

    const StringHashTable<APIFunctionsDependency, MemoryCategory::AI>& GetAPIFunctionsUsed() const { return apiFunctions; }
    const StringHashTable<APIConstantsDependency, MemoryCategory::AI>& GetAPIConstantsUsed() const { return apiConstants; }

    InstanceExtensionFactory GetInstanceExtensionFactory() const { return instanceExtensionFactory; }

    // The scripts whose code runs: state parts not skipped, functions, handlers with code.
    bool CollectScripts(Array<Script*>& out) const;
    // Rebuilds the dependency tables from the words of the compiled chunks.
    bool BuildAPIDependencies(const ScriptAPI* registry);
    // Frees the compiled bytes of every script, once.
    void ReleaseCompiledCode();
    // After a release, reads the compiled bytes of every script again from its file, so that a
    // new registration (after a runtime reset) brings the code back; false when a script with
    // neither bytes nor source stays without code.
    bool ReloadCompiledCode();

    // True when the name is none of the engine's event handler names.
    static bool IsCustomHandlerName(const String& name);
    // The engine's event handler name that the given name matches but for its letter case
    // ("onKeyboardKeydown" gives "onKeyboardKeyDown"); null when there is none or the name is
    // exactly an event's. Such a handler would be a custom one the engine never calls.
    static const char* GetEngineHandlerNameLike(const String& name);
    // Whether a name may become a Lua name: an identifier of at most maximumLength characters
    // that is not a reserved word. Names from files are pasted into Lua source lines.
    static bool IsValidScriptName(const String& name, u32 maximumLength = kMaximumNameLength);
    // Whether the short name and the namespace are identifiers and the model path
    // ("Namespace.Short") fits the runtime's glue lines.
    bool HasValidScriptNames() const;
    u32 GetModelPathLength() const;
    // Limits of the runtime's 255-byte glue lines: the model path alone, the path plus twice a
    // variable name, the path plus twice a state name; other names only need to be identifiers.
    static constexpr u32 kMaximumModelPathLength = 182;
    static constexpr u32 kVariableGlueRoom = 203;
    static constexpr u32 kStateGlueRoom = 194;
    static constexpr u32 kMaximumNameLength = 255;

    // The Script resource names of an entry (newest naming).
    static String GetFunctionScriptName(const String& model, const String& function);
    static String GetHandlerScriptName(const String& model, const String& handler);
    static String GetStateScriptName(const String& model, const String& state, const char* part);

    // Registers the model with the current game's AI runtime unless it already is.
    void RegisterWithCurrentGame();

    // What a loaded model holds of the game budget ("AI model"): its record, its names, the
    // factory's entry for it and what registering it makes the runtime keep outside the script
    // heap, taken when its load starts, then each table entry (its name and value records, the
    // record of each Script it names, the runtime's references to its member names) as it is
    // read; given back when the entries go. The variables' values and extra texts, and the
    // compiled chunks, count apart.
    u64 GetBudgetBytes() const { return modelShare.GetBytes(); }
    // Beside the record's own size: the allocator's header and the factory's table entry for the
    // name (its key record and slot), as measured.
    static constexpr u64 kHeldBesideRecord = 64;
    static u64 GetRecordBytes(u64 nameLength);
    static u64 GetScriptRecordBytes(u64 scriptNameLength);

private:
    void RemoveEntries();
    // Logs and answers false when an entry name from a file cannot be used (glueRoom 0: no
    // glue line is built from it).
    bool AcceptsEntryName(const String& entry, u32 glueRoom) const;
    void AdoptCopiedScript(const AIModel& original, Script* script);
    static bool CopyCompiledScript(const String& sourceName, const String& targetName);
    void UnregisterFromFirstGame();
    void LoadTables(File& file, u8 version);
    u32 ReadEntryCount(File& file, const char* table);
    Script* RequestScript(const String& scriptName);
    Script* RequestEntryScript(const char* kind, const String& entry, const char* statePart);
    void LoadVariableTemplates(File& file, u8 version);
    void LoadVariableTemplate(File& file, u8 version, bool legacy, AIModelEntryNames& names);
    void LoadVariableValue(File& file, u8 version, bool legacy, u32 end, AIVariable& value);
    void LoadFunctions(File& file);
    void LoadFunction(File& file, u8 version, const char* kind, bool legacyBase, AIModelEntryNames& names);
    void LoadStates(File& file, u8 version);
    void LoadState(File& file, u8 version, const char* kind, AIModelEntryNames& names);
    void LoadInitialState(File& file);
    void LoadHandlers(File& file);
    void LoadHandler(File& file, u8 version, const char* kind, AIModelEntryNames& names);
    void LoadLegacyVariableTemplates(File& file);
    void LoadLegacyFunctions(File& file, u8 version, bool meta);
    void LoadLegacyStates(File& file, u8 version);
    void LoadLegacyHandlers(File& file, u8 version);
    void SaveVariableTemplates(File& file) const;
    void SaveVariableValue(File& file, const AIVariable& value) const;
    void KeepExtraText(String& text);
    // Takes an entry's bytes of the game budget: its name's record and text, valueBytes, and the
    // record of each Script of `scripts` that could be had. What was taken, or 0, the load marked
    // refused, when they do not fit or an earlier part was refused.
    u64 TakeEntryBytes(const String& entry, u64 valueBytes, Script* const* scripts = nullptr, u32 scriptCount = 0);
    // Gives back what TakeEntryBytes took for an entry that was not added after all.
    void GiveEntryBytes(u64 bytes);
    void SaveFunctions(File& file) const;
    void SaveStates(File& file) const;
    void SaveHandlers(File& file) const;

    u32 storedWord = 0;
    u32 stateBits = 0;
    String shortName;
    Array<String, MemoryCategory::AI> nameSpace;
    StringHashTable<AIVariableTemplate, MemoryCategory::AI> variableTemplates;
    // The variables' two extra texts read from the file (their values count as script values),
    // held of the game budget until the entries go; a text the budget refuses fails the load.
    GameBudgetShare extraTextsShare;
    // The record and entries (GetBudgetBytes), given back with the entries.
    GameBudgetShare modelShare;
    // Set when the budget refused a part of the load being read: the rest is not read and the
    // load fails, with the budget's line alone.
    bool budgetRefused = false;
    StringHashTable<AIFunction, MemoryCategory::AI> functions;
    StringHashTable<AIState, MemoryCategory::AI> states;
    StringHashTable<AIHandler, MemoryCategory::AI> handlers;
    String initialState;
    StringHashTable<APIFunctionsDependency, MemoryCategory::AI> apiFunctions;
    StringHashTable<APIConstantsDependency, MemoryCategory::AI> apiConstants;
    InstanceExtensionFactory instanceExtensionFactory = nullptr;
};

} // namespace Corvane::EngineCore
