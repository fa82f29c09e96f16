// The ".aim" file of an AI model: every version the reader knows (1 to 10) and the save at
// the newest, and the names of the Script resources that hold the model's chunks.
#include "EngineCore/HighLevel/AI/AIModel.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceFileHeader.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_set>

namespace Corvane::EngineCore {

namespace {

// Every table entry is a section: at least its size word.
constexpr u32 kSmallestSection = 4;

constexpr u8 kFirstVersionWithStoredWord = 4;
constexpr u8 kFirstCurrentVersion = 5;
constexpr u8 kFirstVersionWithTableValues = 6;
constexpr u8 kFirstVersionWithExtraFields = 7;
constexpr u8 kFirstVersionWithXMLValues = 8;
constexpr u8 kFirstVersionWithSkipBits = 9;
constexpr u8 kFirstVersionWithXMLTemplates = 10;
constexpr u8 kFirstVersionWithLegacyHandlerFlags = 3;

constexpr const char* kStateParts[] = {"onEnter", "onLoop", "onLeave"};

u32 BytesLeft(const File& file)
{
    return file.GetLength() > file.GetCursor() ? file.GetLength() - file.GetCursor() : 0;
}

String EntryScriptName(const String& model, const char* kind, const String& entry)
{
    String scriptName(model);
    return scriptName.Append("_").Append(kind).Append("_").Append(entry);
}

// The name today's files give the scripts of an entry that older files named by `kind`.
const char* CurrentScriptKind(const char* kind)
{
    if (std::strcmp(kind, "BaseFunction") == 0 || std::strcmp(kind, "MetaFunction") == 0)
        return "Function";
    if (std::strcmp(kind, "MetaHandler") == 0)
        return "Handler";
    if (std::strcmp(kind, "BaseState") == 0)
        return "State";
    return kind;
}

// The entry scripts a model's load could not get: the first is logged as any resource is, the
// rest go into one line for the model (their count and the first names), so a model of many
// entries without scripts writes two lines, not one per script. Each missing name costs a search
// of every pack and of the disk: past ResourceLimits::kMaxMissingListedNames of them, the model's
// other scripts are not looked up (and counted as not loaded), as a clip's frames are not.
struct ScriptsNotLoaded {
    static constexpr u32 kNamed = 8;
    u32 count = 0;
    u32 notLookedUp = 0;
    String names;
};
// Those of the model being loaded on this thread; null outside a load.
thread_local ScriptsNotLoaded* scriptsNotLoaded = nullptr;

// A model file is its header and tables: what follows them is read by nobody. A little is let
// pass for files that older tools ended with a few bytes more.
constexpr u32 kMaxTrailingBytes = 64u << 10;
// The first bytes of a compressed pack entry that are inflated to find where the tables end;
// a model whose tables pass them is judged once read.
constexpr u32 kTablesHeadBytes = 1u << 20;

// Where a model file's tables end, walked from its first `count` bytes by the tables' entry
// counts, section sizes and the initial state's length, as the loader reads them; 0 when they
// pass those bytes. Each step passes at least 4 bytes: the walk is linear in them.
u64 FindTablesEnd(const u8* bytes, u32 count, u8 version)
{
    u64 at = ResourceFileHeader::kSize + (version >= kFirstVersionWithStoredWord ? 4 : 0);
    auto word = [&](u32& value) {
        if (at + 4 > count)
            return false;
        value = u32(bytes[at]) | u32(bytes[at + 1]) << 8 | u32(bytes[at + 2]) << 16 | u32(bytes[at + 3]) << 24;
        at += 4;
        return true;
    };
    // Variables, functions, states (then the initial state's name), handlers; files before
    // version 5 add meta variables and functions before their handlers.
    const bool current[] = {false, false, true, false};
    const bool legacy[] = {false, false, true, false, false, false};
    const bool* tables = version >= kFirstCurrentVersion ? current : legacy;
    const u32 tableCount = version >= kFirstCurrentVersion ? 4 : 6;
    for (u32 table = 0; table < tableCount; ++table) {
        u32 entries = 0;
        if (!word(entries))
            return 0;
        for (u32 i = 0; i < entries; ++i) {
            u32 size = 0;
            if (!word(size))
                return 0;
            at += size;
        }
        u32 length = 0;
        if (tables[table]) {
            if (!word(length))
                return 0;
            at += length;
        }
    }
    return at <= count ? at : 0;
}

void LogTrailingBytes(const String& name, u64 fileBytes, u64 tablesEnd)
{
    if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(name.GetBuffer()) + 128))
        Log::WarningF(LogCategory::LoadSave,
                      "AI model '%.*s%s' refused: its file holds %llu bytes, its tables end at %llu",
                      LogBudget::LongQuoteLength(name.GetBuffer()), name.GetBuffer(),
                      LogBudget::LongQuoteCut(name.GetBuffer()), static_cast<unsigned long long>(fileBytes),
                      static_cast<unsigned long long>(tablesEnd));
}

// A compressed pack entry's head: an entry that is no resource file, or that holds more than
// its tables and kMaxTrailingBytes, is refused before the rest is inflated.
struct ModelEntryHead {
    const AIModel* model;
    static bool Accepts(void* context, const u8* head, u32 fileSize)
    {
        const AIModel& model = *static_cast<const ModelEntryHead*>(context)->model;
        u8 version = 0;
        if (!ResourceFileHeader::Parse(head, ResourceFileHeader::kSize, version)) {
            model.ReportCorruptedHeader();
            return false;
        }
        const u32 judged = fileSize < kTablesHeadBytes ? fileSize : kTablesHeadBytes;
        const u64 end = FindTablesEnd(head, judged, version < AIModel::kFileVersion ? version : AIModel::kFileVersion);
        if (end == 0 || fileSize <= end + kMaxTrailingBytes)
            return true;
        LogTrailingBytes(model.GetName(), fileSize, end);
        Resource::NoteFailureReported();
        return false;
    }
};

} // namespace

bool AIModel::Load()
{
    LockModified(true);
    if (!HasValidScriptNames()) {
        Log::WarningF(LogCategory::LoadSave, "AIModel name '%s' is not a script identifier within limits",
                      name.GetBuffer());
        LockModified(false);
        return false;
    }
    // The record, its names and the factory's entry are held before the file is read: a game
    // listing tens of thousands of small models stops at the budget, not after them.
    budgetRefused = false;
    modelShare.Give();
    if (!modelShare.Take(GetRecordBytes(name.GetCharacterCount()), "AI model")) {
        Resource::NoteFailureReported();
        LockModified(false);
        return false;
    }
    File file;
    u8 version = 0;
    ModelEntryHead judge{this};
    const EntryHead head{kTablesHeadBytes, &ModelEntryHead::Accepts, &judge};
    if (!OpenForLoad(file, version, kFileVersion, &head)) {
        modelShare.Give();
        LockModified(false);
        return false;
    }
    if (version == 0) {
        Log::WarningF(LogCategory::LoadSave, "Trying to load corrupted resource file '%s'", name.GetBuffer());
        file.Close();
        modelShare.Give();
        LockModified(false);
        return false;
    }
    ScriptsNotLoaded missed;
    ScriptsNotLoaded* const outer = scriptsNotLoaded;
    scriptsNotLoaded = &missed;
    LoadTables(file, version);
    scriptsNotLoaded = outer;
    // A file read whole (from the disk, a plain entry, or tables past the entry's head) is held
    // to its tables in the same way.
    const bool trailing = !budgetRefused && file.GetLength() > u64(file.GetCursor()) + kMaxTrailingBytes;
    if (trailing)
        LogTrailingBytes(name, file.GetLength(), file.GetCursor());
    if (trailing || budgetRefused) {
        // That line or the budget's said why, and no other line does; the model is left empty,
        // as one that did not open, and gives back all it took.
        RemoveEntries();
        modelShare.Give();
        Resource::NoteFailureReported();
        file.Close();
        LockModified(false);
        return false;
    }
    if (missed.count > 1)
        Log::WarningF(LogCategory::LoadSave, "AI model '%s' could not load %u more of its scripts: %s%s",
                      name.GetBuffer(), missed.count - 1, missed.names.GetBuffer(),
                      missed.count - 1 > ScriptsNotLoaded::kNamed ? ", ..." : "");
    if (missed.notLookedUp != 0)
        Log::WarningF(LogCategory::LoadSave, "AI model '%s': %u scripts not looked up past %u that could not be had",
                      name.GetBuffer(), missed.notLookedUp, ResourceLimits::kMaxMissingListedNames);
    LockModified(false);
    SetModified(false, false);
    file.Close();
    NotifyLoaded();
    RegisterWithCurrentGame();
    return true;
}

void AIModel::LoadTables(File& file, u8 version)
{
    if (version >= kFirstVersionWithStoredWord)
        file.ReadUInt32(storedWord);
    // Past a refusal the tables that follow are not read: the load fails anyway.
    if (version >= kFirstCurrentVersion) {
        LoadVariableTemplates(file, version);
        if (!budgetRefused)
            LoadFunctions(file);
        if (!budgetRefused)
            LoadStates(file, version);
        if (!budgetRefused)
            LoadHandlers(file);
        return;
    }
    LoadLegacyVariableTemplates(file);
    if (!budgetRefused)
        LoadLegacyFunctions(file, version, false);
    if (!budgetRefused)
        LoadLegacyStates(file, version);
    if (!budgetRefused)
        LoadLegacyVariableTemplates(file);
    if (!budgetRefused)
        LoadLegacyFunctions(file, version, true);
    if (!budgetRefused)
        LoadLegacyHandlers(file, version);
}

u64 AIModel::GetRecordBytes(u64 nameLength)
{
    // The name, its short name and the factory's key, each with its NUL; and what registering it
    // makes the runtime keep: the registry's entry and the namespace name (at most the name).
    return sizeof(AIModel) + kHeldBesideRecord + 3 * (nameLength + 1) + AIRuntime::GetRegistryEntryBytes() +
           AIRuntime::GetNamespaceNameBytes(nameLength);
}

u64 AIModel::GetScriptRecordBytes(u64 scriptNameLength)
{
    // The record, its name and the factory's key, each with its NUL.
    return sizeof(Script) + kHeldBesideRecord + 2 * (scriptNameLength + 1);
}

u64 AIModel::TakeEntryBytes(const String& entry, u64 valueBytes, Script* const* scripts, u32 scriptCount)
{
    u64 bytes = sizeof(String) + static_cast<u64>(entry.GetCharacterCount()) + 1 + valueBytes;
    for (u32 i = 0; i < scriptCount; ++i)
        if (scripts[i] != nullptr)
            bytes += GetScriptRecordBytes(scripts[i]->GetName().GetCharacterCount());
    if (budgetRefused || !modelShare.Take(bytes, "AI model")) {
        budgetRefused = true;
        return 0;
    }
    return bytes;
}

void AIModel::GiveEntryBytes(u64 bytes)
{
    modelShare.ShrinkTo(modelShare.GetBytes() - bytes);
}

void AIModel::RegisterWithCurrentGame()
{
    Kernel* kernel = Kernel::GetInstance();
    Game* game = kernel != nullptr ? kernel->GetCurrentGame() : nullptr;
    AIRuntime* runtime = game != nullptr ? game->FindAIRuntime() : nullptr;
    if (runtime != nullptr && !runtime->IsAIModelRegistered(this))
        runtime->RegisterAIModel(this);
}

void AIModel::UnregisterFromFirstGame()
{
    Kernel* kernel = Kernel::GetInstance();
    GameFactory* games = kernel != nullptr ? kernel->GetGameFactory() : nullptr;
    Game* game = games != nullptr ? games->GetGameAt(0) : nullptr;
    AIRuntime* runtime = game != nullptr ? game->FindAIRuntime() : nullptr;
    if (runtime != nullptr)
        runtime->UnregisterAIModel(this);
}

bool AIModel::Reload()
{
    LockModified(true);
    UnregisterFromFirstGame();
    RemoveEntries();
    LockModified(false);
    return Load() && OnReloaded();
}

// A count that the remaining bytes cannot hold comes from a damaged file: read only as many
// entries as could be there.
u32 AIModel::ReadEntryCount(File& file, const char* table)
{
    u32 count = 0;
    file.ReadUInt32(count);
    const u32 room = BytesLeft(file) / kSmallestSection;
    if (count > room) {
        Log::WarningF(LogCategory::LoadSave, "AIModel '%s': %s table of %u entries passes the end of the file",
                      name.GetBuffer(), table, count);
        count = room;
    }
    return count;
}

// One more reference for the caller, or null when the script could not be loaded.
// Files before version 5 name their scripts the old way ("Model_BaseFunction_f"). A kernel in run
// mode 0 works on copies of those scripts under today's names; any other mode reads them as they stand.
Script* AIModel::RequestEntryScript(const char* kind, const String& entry, const char* statePart)
{
    String scriptName = EntryScriptName(name, kind, entry);
    const char* currentKind = CurrentScriptKind(kind);
    if (statePart != nullptr)
        scriptName.Append("_").Append(statePart);
    if (currentKind == kind || Kernel::GetInstance()->GetClientType() != 0)
        return RequestScript(scriptName);
    String copyName = EntryScriptName(name, currentKind, entry);
    if (statePart != nullptr)
        copyName.Append("_").Append(statePart);
    ResourceFactory* factory = GetFactory();
    Resource* copy = factory != nullptr ? factory->CopyResource(ResourceType::Script, scriptName, copyName) : nullptr;
    if (copy != nullptr && copy->GetType() != ResourceType::Script) {
        copy->Release();
        return nullptr;
    }
    return static_cast<Script*>(copy);
}

Script* AIModel::RequestScript(const String& scriptName)
{
    ResourceFactory* factory = GetFactory();
    ScriptsNotLoaded* const missed = scriptsNotLoaded;
    if (missed != nullptr && missed->count >= ResourceLimits::kMaxMissingListedNames) {
        ++missed->notLookedUp;
        return nullptr;
    }
    const bool quiet = missed != nullptr && missed->count != 0;
    Resource* resource =
        factory != nullptr ? factory->GetResource(ResourceType::Script, scriptName, String(), quiet) : nullptr;
    if (resource == nullptr && missed != nullptr) {
        if (missed->count != 0 && missed->count <= ScriptsNotLoaded::kNamed)
            missed->names.Append(missed->count > 1 ? ", '" : "'").Append(scriptName).Append("'");
        ++missed->count;
    }
    if (resource != nullptr && resource->GetType() != ResourceType::Script) {
        resource->Release();
        return nullptr;
    }
    return static_cast<Script*>(resource);
}

// The names one list of a file has added to a table, which is filled in the file's order and put
// in name order once at the end: inserting each entry in its place moved the whole table for
// every name that came before the last, so names in descending order loaded in quadratic time.
// A name the table holds already, or one the list gave before, is refused as it was: the first
// entry of a name is the one kept.
class AIModelEntryNames {
public:
    template <typename Table>
    explicit AIModelEntryNames(const Table& table)
    {
        for (u32 i = 0; i < table.GetCount(); ++i)
            taken.insert(Text(table.GetKeyAt(i)));
    }

    // The new entry's value, appended at the table's end; null for a name already there (or when
    // memory is short).
    template <typename Table>
    auto* Append(Table& table, const String& name)
    {
        using Value = std::remove_reference_t<decltype(table.GetValueAt(0))>;
        if (!taken.insert(Text(name)).second)
            return static_cast<Value*>(nullptr);
        if (!table.AppendUnsorted(name)) {
            taken.erase(Text(name));
            return static_cast<Value*>(nullptr);
        }
        return &table.GetValueAt(table.GetCount() - 1);
    }

    // Name order again, for the searches that follow; no name is repeated.
    template <typename Table>
    static void Sort(Table& table)
    {
        String repeated;
        table.SortAppended(repeated);
    }

private:
    static std::string Text(const String& name) { return std::string(name.GetBuffer(), name.GetCharacterCount()); }

    std::unordered_set<std::string> taken;
};

// ---------------------------------------------------------------------------------------------
// Variable templates

void AIModel::LoadVariableTemplates(File& file, u8 version)
{
    const u32 count = ReadEntryCount(file, "variable");
    AIModelEntryNames names(variableTemplates);
    for (u32 i = 0; i < count && !budgetRefused; ++i)
        LoadVariableTemplate(file, version, false, names);
    AIModelEntryNames::Sort(variableTemplates);
}

void AIModel::LoadLegacyVariableTemplates(File& file)
{
    const u32 count = ReadEntryCount(file, "variable");
    AIModelEntryNames names(variableTemplates);
    for (u32 i = 0; i < count && !budgetRefused; ++i)
        LoadVariableTemplate(file, 1, true, names);
    AIModelEntryNames::Sort(variableTemplates);
}

void AIModel::LoadVariableTemplate(File& file, u8 version, bool legacy, AIModelEntryNames& names)
{
    const u32 start = file.GetCursor();
    file.BeginReadSection();
    const u32 end = start + 4 + file.GetCurrentSectionSize();
    String variable;
    file.ReadString(variable);
    // The value counts its own record (a script value): the entry takes the rest of it.
    const u64 entryBytes = AcceptsEntryName(variable, kVariableGlueRoom)
                               ? TakeEntryBytes(variable, sizeof(AIVariableTemplate) - sizeof(AIVariable))
                               : 0;
    AIVariableTemplate* added = entryBytes != 0 ? names.Append(variableTemplates, variable) : nullptr;
    if (added == nullptr) {
        if (entryBytes != 0)
            GiveEntryBytes(entryBytes);
        file.EndReadSection();
        return;
    }
    AIVariableTemplate& entry = *added;
    u32 type = 0;
    file.ReadUInt32(type);
    if (type > AIVariable::kTypeXML) {
        Log::WarningF(LogCategory::LoadSave, "AIModel '%s': variable '%s' has unknown type %u", name.GetBuffer(),
                      variable.GetBuffer(), type);
        type = AIVariable::kTypeNil;
    }
    entry.value.SetType(static_cast<u8>(type));
    file.ReadString(entry.firstExtraText);
    KeepExtraText(entry.firstExtraText);
    if (legacy) {
        u8 skipped = 0;
        file.ReadUInt8(skipped);
    }
    LoadVariableValue(file, version, legacy, end, entry.value);
    if (!legacy && version >= kFirstVersionWithExtraFields) {
        file.ReadUInt8(entry.firstExtraByte);
        file.ReadUInt8(entry.secondExtraByte);
        file.ReadString(entry.secondExtraText);
        KeepExtraText(entry.secondExtraText);
    }
    file.EndReadSection();
}

// A text read is kept when the game budget has room for it; past the budget it is dropped and
// the load fails once the file is read.
void AIModel::KeepExtraText(String& text)
{
    const u32 bytes = text.GetCharacterCount();
    if (bytes == 0)
        return;
    if (budgetRefused || !extraTextsShare.Take(bytes, "AI model variable text")) {
        budgetRefused = true;
        text = String();
    }
}

void AIModel::LoadVariableValue(File& file, u8 version, bool legacy, u32 end, AIVariable& value)
{
    switch (value.GetType()) {
    case AIVariable::kTypeNumber: {
        f32 number = 0.0f;
        file.ReadFloat(number);
        value.SetNumberValue(number);
        return;
    }
    case AIVariable::kTypeString: {
        String text;
        file.ReadString(text);
        value.SetStringValue(text);
        return;
    }
    case AIVariable::kTypeBoolean: {
        u8 boolean = 0;
        file.ReadUInt8(boolean);
        value.SetBooleanValue(boolean != 0);
        return;
    }
    default:
        break;
    }
    if (legacy)
        return;
    if (value.GetType() == AIVariable::kTypeTable && version >= kFirstVersionWithTableValues) {
        u32 count = 0;
        file.ReadUInt32(count);
        value.LoadTableElements(file, count, end);
    } else if (value.GetType() == AIVariable::kTypeHashtable) {
        u32 skipped = 0;
        file.ReadUInt32(skipped);
    } else if (value.GetType() == AIVariable::kTypeXML && version >= kFirstVersionWithXMLValues) {
        String stored;
        file.ReadString(stored);
        XMLObject* xml = value.GetXMLValue();
        if (xml == nullptr || stored.IsEmpty())
            return;
        if (version < kFirstVersionWithXMLTemplates || stored.FindFirst("<") != kInvalidIndex) {
            xml->CreateFromString(stored.GetBuffer());
            return;
        }
        ResourceFactory* factory = GetFactory();
        Resource* xmlTemplate = factory != nullptr
                                    ? factory->GetResource(ResourceType::XMLTemplate, stored, String(), false)
                                    : nullptr;
        if (xmlTemplate != nullptr) {
            xml->CreateFromResource(xmlTemplate);
            xmlTemplate->Release();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Functions, states, handlers

void AIModel::LoadFunctions(File& file)
{
    functions.RemoveAll(true);
    SetModified(true, false);
    const u32 count = ReadEntryCount(file, "function");
    AIModelEntryNames names(functions);
    for (u32 i = 0; i < count && !budgetRefused; ++i)
        LoadFunction(file, kFileVersion, "Function", false, names);
    AIModelEntryNames::Sort(functions);
}

void AIModel::LoadLegacyFunctions(File& file, u8 version, bool meta)
{
    const u32 count = ReadEntryCount(file, "function");
    AIModelEntryNames names(functions);
    for (u32 i = 0; i < count && !budgetRefused; ++i)
        LoadFunction(file, version, meta ? "MetaFunction" : "BaseFunction", true, names);
    AIModelEntryNames::Sort(functions);
}

// Fields that follow the name in older files (skipped bytes and texts) are passed over by the
// end of the section.
void AIModel::LoadFunction(File& file, u8 /*version*/, const char* kind, bool /*legacy*/, AIModelEntryNames& names)
{
    file.BeginReadSection();
    String function;
    file.ReadString(function);
    if (AcceptsEntryName(function, 0)) {
        Script* script = RequestEntryScript(kind, function, nullptr);
        const u64 entryBytes = TakeEntryBytes(function, sizeof(AIFunction), &script, 1);
        AIFunction* added = entryBytes != 0 ? names.Append(functions, function) : nullptr;
        if (added != nullptr)
            added->code.Set(script);
        else if (entryBytes != 0)
            GiveEntryBytes(entryBytes);
        if (script != nullptr)
            script->Release();
    }
    file.EndReadSection();
}

void AIModel::LoadStates(File& file, u8 version)
{
    states.RemoveAll(true);
    SetModified(true, false);
    const u32 count = ReadEntryCount(file, "state");
    AIModelEntryNames names(states);
    for (u32 i = 0; i < count && !budgetRefused; ++i)
        LoadState(file, version, "State", names);
    AIModelEntryNames::Sort(states);
    LoadInitialState(file);
}

void AIModel::LoadLegacyStates(File& file, u8 version)
{
    const u32 count = ReadEntryCount(file, "state");
    AIModelEntryNames names(states);
    for (u32 i = 0; i < count && !budgetRefused; ++i)
        LoadState(file, version, "BaseState", names);
    AIModelEntryNames::Sort(states);
    LoadInitialState(file);
}

void AIModel::LoadState(File& file, u8 version, const char* kind, AIModelEntryNames& names)
{
    file.BeginReadSection();
    String state;
    file.ReadString(state);
    u8 skipBits = 0;
    if (version >= kFirstVersionWithSkipBits)
        file.ReadUInt8(skipBits);
    if (AcceptsEntryName(state, kStateGlueRoom)) {
        Script* scripts[3];
        for (u32 part = 0; part < 3; ++part)
            scripts[part] = RequestEntryScript(kind, state, kStateParts[part]);
        // With the registry's references to its three part names.
        const u64 entryBytes =
            TakeEntryBytes(state, sizeof(AIState) + 3 * AIRuntime::GetRegisteredMemberBytes(), scripts, 3);
        if (AIState* added = entryBytes != 0 ? names.Append(states, state) : nullptr) {
            AIState& entry = *added;
            entry.onEnter.Set(scripts[0]);
            entry.onLoop.Set(scripts[1]);
            entry.onLeave.Set(scripts[2]);
            entry.skipBits = skipBits;
        } else if (entryBytes != 0) {
            GiveEntryBytes(entryBytes);
        }
        for (Script* script : scripts)
            if (script != nullptr)
                script->Release();
    }
    file.EndReadSection();
}

void AIModel::LoadInitialState(File& file)
{
    String state;
    file.ReadString(state);
    SetInitialState(state);
}

void AIModel::LoadHandlers(File& file)
{
    handlers.RemoveAll(true);
    SetModified(true, false);
    const u32 count = ReadEntryCount(file, "handler");
    AIModelEntryNames names(handlers);
    for (u32 i = 0; i < count && !budgetRefused; ++i)
        LoadHandler(file, kFileVersion, "Handler", names);
    AIModelEntryNames::Sort(handlers);
}

void AIModel::LoadLegacyHandlers(File& file, u8 version)
{
    const u32 count = ReadEntryCount(file, "handler");
    AIModelEntryNames names(handlers);
    for (u32 i = 0; i < count && !budgetRefused; ++i)
        LoadHandler(file, version, "MetaHandler", names);
    AIModelEntryNames::Sort(handlers);
}

void AIModel::LoadHandler(File& file, u8 version, const char* kind, AIModelEntryNames& names)
{
    file.BeginReadSection();
    String handler;
    file.ReadString(handler);
    u8 handlerFlags = 0;
    if (version == 1) {
        String skipped;
        file.ReadString(skipped);
    }
    if (version >= kFirstVersionWithLegacyHandlerFlags)
        file.ReadUInt8(handlerFlags);
    else if (IsCustomHandlerName(handler))
        handlerFlags = AIHandler::kFlagCustom;
    if (AcceptsEntryName(handler, 0)) {
        Script* script = RequestEntryScript(kind, handler, nullptr);
        // With the registry's reference to its name.
        const u64 entryBytes =
            TakeEntryBytes(handler, sizeof(AIHandler) + AIRuntime::GetRegisteredMemberBytes(), &script, 1);
        if (AIHandler* added = entryBytes != 0 ? names.Append(handlers, handler) : nullptr) {
            AIHandler& entry = *added;
            entry.code.Set(script);
            entry.flags = handlerFlags;
        } else if (entryBytes != 0) {
            GiveEntryBytes(entryBytes);
        }
        if (script != nullptr)
            script->Release();
    }
    file.EndReadSection();
}

// ---------------------------------------------------------------------------------------------
// Saving

String AIModel::GetDefaultSavePath() const { return GetLoadPath(nullptr, true); }

bool AIModel::Save(const String& path)
{
    const bool explicitPath = !path.IsEmpty();
    OnSaveStart(explicitPath);
    File file;
    if (!OpenForSave(file, kFileVersion, path)) {
        OnSaveEnd(explicitPath, false);
        return false;
    }
    file.WriteUInt32(storedWord);
    SaveVariableTemplates(file);
    SaveFunctions(file);
    SaveStates(file);
    SaveHandlers(file);
    const bool written = file.Close();
    NotifySaved();
    return OnSaveEnd(explicitPath, true) && written;
}

void AIModel::SaveVariableTemplates(File& file) const
{
    file.WriteUInt32(variableTemplates.GetCount());
    for (u32 i = 0; i < variableTemplates.GetCount(); ++i) {
        const AIVariableTemplate& entry = variableTemplates.GetValueAt(i);
        file.BeginWriteSection();
        file.WriteString(variableTemplates.GetKeyAt(i));
        file.WriteUInt32(entry.value.GetType());
        file.WriteString(entry.firstExtraText);
        SaveVariableValue(file, entry.value);
        file.WriteUInt8(entry.firstExtraByte);
        file.WriteUInt8(entry.secondExtraByte);
        file.WriteString(entry.secondExtraText);
        file.EndWriteSection();
    }
}

void AIModel::SaveVariableValue(File& file, const AIVariable& value) const
{
    switch (value.GetType()) {
    case AIVariable::kTypeNumber:
        file.WriteFloat(value.GetNumberValue());
        break;
    case AIVariable::kTypeString:
        file.WriteString(value.GetStringValue());
        break;
    case AIVariable::kTypeBoolean:
        file.WriteUInt8(value.GetBooleanValue() ? 1 : 0);
        break;
    case AIVariable::kTypeTable: {
        const AIVariable::Table& table = *value.GetTableValue();
        file.WriteUInt32(table.GetCount());
        for (const AIVariable& element : table) {
            file.BeginWriteSection();
            element.Save(file);
            file.EndWriteSection();
        }
        break;
    }
    case AIVariable::kTypeHashtable:
        file.WriteUInt32(0);
        break;
    case AIVariable::kTypeXML: {
        const XMLObject& xml = *value.GetXMLValue();
        String stored;
        if (xml.GetTemplate() != nullptr)
            stored = xml.GetTemplate()->GetName();
        else
            xml.ToString(stored);
        file.WriteString(stored);
        break;
    }
    default:
        break;
    }
}

void AIModel::SaveFunctions(File& file) const
{
    file.WriteUInt32(functions.GetCount());
    for (u32 i = 0; i < functions.GetCount(); ++i) {
        file.BeginWriteSection();
        file.WriteString(functions.GetKeyAt(i));
        file.EndWriteSection();
    }
}

void AIModel::SaveStates(File& file) const
{
    file.WriteUInt32(states.GetCount());
    for (u32 i = 0; i < states.GetCount(); ++i) {
        file.BeginWriteSection();
        file.WriteString(states.GetKeyAt(i));
        file.WriteUInt8(states.GetValueAt(i).skipBits);
        file.EndWriteSection();
    }
    file.WriteString(initialState);
}

void AIModel::SaveHandlers(File& file) const
{
    file.WriteUInt32(handlers.GetCount());
    for (u32 i = 0; i < handlers.GetCount(); ++i) {
        file.BeginWriteSection();
        file.WriteString(handlers.GetKeyAt(i));
        file.WriteUInt8(handlers.GetValueAt(i).flags);
        file.EndWriteSection();
    }
}

} // namespace Corvane::EngineCore
