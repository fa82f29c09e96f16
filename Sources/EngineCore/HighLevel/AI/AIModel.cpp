/*
 * Holds the scripts and variable templates of an AI model, checks the names they may carry and
 * copies a model under another name. States, functions and handlers keep counted references to
 * their scripts, and the dependency, release and reload passes walk those three tables. Script
 * resources are named after the model plus a suffix for the entry, and copying relies on this to
 * derive each new name. CopyTo duplicates the files first, then loads the copy and points its
 * entries at the copied scripts.
 */
#include "EngineCore/HighLevel/AI/AIModel.h"

#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIConstant.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceRefAdder.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/System/System.h"

#include <cstring>
#include <strings.h>

namespace Corvane::EngineCore {

namespace {

// The spelling and case must be exact: a handler not matching one of these counts as custom.
constexpr const char* kEngineHandlerNames[] = {
    "onInit",
    "onEnterFrame",
    "onMouseMove",
    "onMouseWheel",
    "onMouseButtonDown",
    "onMouseButtonUp",
    "onKeyboardKeyDown",
    "onKeyboardKeyUp",
    "onJoypadStickMove",
    "onJoypadButtonDown",
    "onJoypadButtonPressureChange",
    "onJoypadButtonUp",
    "onJoypadMove",
    "onJoypadIRMove",
    "onJoypadIRPointerMove",
    "onSensorCollision",
    "onSensorCollisionBegin",
    "onSensorCollisionEnd",
    "onActivate",
    "onDeactivate",
    "onUserEnterSession",
    "onUserLeaveSession",
    "onUserEnterScene",
    "onUserLeaveScene",
    "onUserIDChange",
    "onTouchSequenceBegin",
    "onTouchSequenceChange",
    "onTouchSequenceEnd",
    "onApplicationWillQuit",
    "onApplicationWillPause",
    "onApplicationHasResumed",
};

// The words of the Lua language, which cannot serve as identifiers there.
constexpr const char* kReservedWords[] = {
    "and",   "break", "do",     "else", "elseif", "end",   "false", "for",  "function", "if", "in",
    "local", "nil",   "not",    "or",   "repeat", "return", "then", "true", "until",    "while",
};

// The position is the part number, which AdoptCopiedScript uses to pick the matching reference.
constexpr const char* kStateParts[] = {"onEnter", "onLoop", "onLeave"};

} // namespace

// ---------------------------------------------------------------------------------------------
// Script references

AIScriptReference::AIScriptReference(const AIScriptReference& other)
{
    // Set compares with and releases the script already held, so the member has to start out null.
    Set(other.script);
}

AIScriptReference& AIScriptReference::operator=(const AIScriptReference& other)
{
    Set(other.script);
    return *this;
}

AIScriptReference::~AIScriptReference()
{
    Set(nullptr);
}

// Takes the new reference before giving up the old one, so a script kept alive only through the
// previous one survives the swap. The member is already updated when Release runs, so nothing
// reached from there sees the old pointer.
void AIScriptReference::Set(Script* newScript)
{
    if (newScript == script)
        return;
    if (newScript != nullptr)
        newScript->AddRef();
    Script* previous = script;
    script = newScript;
    if (previous != nullptr)
        previous->Release();
}

// ---------------------------------------------------------------------------------------------
// The model object

Resource* AIModel::Create()
{
    AIModel* model = CORVANE_NEW(AIModel, MemoryCategory::AI);
    if (model == nullptr)
        Log::Error(LogCategory::None, "Not enough memory to allocate AIModel");
    // Null when the allocation failed, so callers must check.
    return model;
}

AIModel::AIModel() : Resource(ResourceType::AIModel)
{
    flags |= kFlagCanBeSaved;
}

AIModel::~AIModel()
{
    // RemoveEntries marks the model modified after each table, and the lock is held around those
    // calls while the model goes away.
    LockModified(true);
    RemoveEntries();
    LockModified(false);
}

void AIModel::Release()
{
    ReleaseReference(this);
}

// Empties the four tables but keeps the name and the initial state.
void AIModel::RemoveEntries()
{
    variableTemplates.RemoveAll(true);
    extraTextsShare.Give();
    // The record's part stays while the model is loaded: the next load takes it again.
    modelShare.ShrinkTo(modelShare.GetBytes() > 0 ? GetRecordBytes(name.GetCharacterCount()) : 0);
    SetModified(true, false);
    functions.RemoveAll(true);
    SetModified(true, false);
    states.RemoveAll(true);
    SetModified(true, false);
    handlers.RemoveAll(true);
    SetModified(true, false);
}

void AIModel::SetName(const String& newName)
{
    name = newName;
    UpdateShortName();
}

// Has to follow each change of the name. The directory goes into the namespace as a single part,
// so "Enemies" with base name "Boss" gives one part and the short name "Boss". A name without a
// directory leaves the namespace empty.
void AIModel::UpdateShortName()
{
    nameSpace.RemoveAll(true, true);
    String directory;
    String baseName;
    if (name.SplitPath(directory, baseName, true)) {
        nameSpace.Add(directory);
        shortName = baseName;
    } else {
        shortName = name;
    }
}

// The states have to be present already: a name not among them clears the initial state instead of
// being kept for later.
void AIModel::SetInitialState(const String& stateName)
{
    u32 index;
    if (!stateName.IsEmpty() && states.SearchIndex(stateName, index))
        initialState = stateName;
    else
        initialState.Empty();
}

// The comparison respects case, so "onenterframe" is custom although "onEnterFrame" is not.
bool AIModel::IsCustomHandlerName(const String& handlerName)
{
    for (const char* engineName : kEngineHandlerNames)
        if (handlerName == engineName)
            return false;
    return true;
}

// Finds a near miss: "onenterframe" gives "onEnterFrame". An exact match gives null, as does a
// name that resembles none of them, so a result means the case is wrong.
const char* AIModel::GetEngineHandlerNameLike(const String& handlerName)
{
    const char* text = handlerName.GetBuffer();
    if (text == nullptr)
        return nullptr;
    for (const char* engineName : kEngineHandlerNames)
        if (strcasecmp(text, engineName) == 0)
            return std::strcmp(text, engineName) == 0 ? nullptr : engineName;
    return nullptr;
}

// Accepts ASCII letters, digits and underscores, with no digit in front: "boss2" passes and
// "2boss" does not. The maximum itself is allowed, and a maximum of 0 refuses every name.
bool AIModel::IsValidScriptName(const String& candidate, u32 maximumLength)
{
    const u32 count = candidate.GetCharacterCount();
    if (count == 0 || count > maximumLength)
        return false;
    const char* text = candidate.GetBuffer();
    for (u32 i = 0; i < count; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    // Lua distinguishes case, so "end" is refused while "End" passes.
    for (const char* word : kReservedWords)
        if (std::strcmp(text, word) == 0)
            return false;
    return true;
}

u32 AIModel::GetModelPathLength() const
{
    u32 length = shortName.GetCharacterCount();
    // The extra character is the separator after each part: "Enemies" and "Boss" make 7 + 1 + 4 =
    // 12.
    for (const String& part : nameSpace)
        length += part.GetCharacterCount() + 1;
    return length;
}

bool AIModel::HasValidScriptNames() const
{
    if (!IsValidScriptName(shortName, kMaximumModelPathLength))
        return false;
    for (const String& part : nameSpace)
        if (!IsValidScriptName(part, kMaximumModelPathLength))
            return false;
    // Parts that each fit can still be too long together, so the total is checked as well.
    return GetModelPathLength() <= kMaximumModelPathLength;
}

bool AIModel::AcceptsEntryName(const String& entry, u32 glueRoom) const
{
    const u32 path = GetModelPathLength();
    u32 room = kMaximumNameLength;
    // With a glue room, the entry may take half of what the path leaves: room 100 and path 12
    // allow 44 characters. The comparison keeps the unsigned subtraction from wrapping, and a path
    // that fills the room yields 0, which refuses every entry.
    if (glueRoom != 0)
        room = glueRoom > path ? (glueRoom - path) / 2 : 0;
    if (IsValidScriptName(entry, room))
        return true;
    Log::WarningF(LogCategory::LoadSave, "AIModel '%s' refuses the name '%s': not a script identifier within limits",
                  name.GetBuffer(), entry.GetBuffer());
    return false;
}

// Model "Boss" and function "patrol" give "Boss_Function_patrol". The model's name must stay in
// front, because CopyTo replaces it by length.
String AIModel::GetFunctionScriptName(const String& model, const String& function)
{
    String scriptName(model);
    return scriptName.Append("_Function_").Append(function);
}

String AIModel::GetHandlerScriptName(const String& model, const String& handler)
{
    String scriptName(model);
    return scriptName.Append("_Handler_").Append(handler);
}

// Model "Boss", state "Idle" and part "onEnter" give "Boss_State_Idle_onEnter". The function
// called at run time is the shorter "Idle_onEnter".
String AIModel::GetStateScriptName(const String& model, const String& state, const char* part)
{
    String scriptName(model);
    return scriptName.Append("_State_").Append(state).Append("_").Append(part);
}

// ---------------------------------------------------------------------------------------------
// Scripts and dependencies

bool AIModel::SearchReferencedResources(u32 resourceType, Array<ResourceRef>& resources, bool onlyFlagged)
{
    const bool scripts = resourceType == ResourceType::Script || resourceType == ResourceType::kAny;
    const bool templates = resourceType == ResourceType::XMLTemplate || resourceType == ResourceType::kAny;
    bool added = false;
    ResourceRefAdder adder(resources);
    auto offer = [&](Resource* resource) {
        // With onlyFlagged set, resources that are not marked modified are left out.
        if (resource == nullptr || (onlyFlagged && !resource->IsModified(false)))
            return;
        if (adder.Add(ResourceRef(static_cast<u8>(resource->GetType()), resource->GetName())))
            added = true;
    };
    // Skip bits and the no-code flag are not consulted here, so a script behind a skipped part is
    // still reported as referenced. CollectScripts does leave such scripts out.
    if (scripts) {
        for (const AIState& state : states.GetValues()) {
            offer(state.onEnter.Get());
            offer(state.onLoop.Get());
            offer(state.onLeave.Get());
        }
        for (const AIFunction& function : functions.GetValues())
            offer(function.code.Get());
        for (const AIHandler& handler : handlers.GetValues())
            offer(handler.code.Get());
    }
    if (templates) {
        for (const AIVariableTemplate& variable : variableTemplates.GetValues()) {
            // Only variables holding an XML value can refer to a template.
            const XMLObject* xml = variable.value.GetXMLValue();
            if (xml != nullptr)
                offer(xml->GetTemplate());
        }
    }
    return added;
}

// Lists the scripts that can run. The pointers are borrowed and no reference is taken, so the list
// must not outlive the model's entries.
bool AIModel::CollectScripts(Array<Script*>& out) const
{
    out.RemoveAll(false, true);
    auto append = [&out](Script* script) {
        if (script != nullptr)
            out.Add(script);
    };
    for (const AIState& state : states.GetValues()) {
        if ((state.skipBits & AIState::kSkipOnEnter) == 0)
            append(state.onEnter.Get());
        if ((state.skipBits & AIState::kSkipOnLoop) == 0)
            append(state.onLoop.Get());
        if ((state.skipBits & AIState::kSkipOnLeave) == 0)
            append(state.onLeave.Get());
    }
    for (const AIFunction& function : functions.GetValues())
        append(function.code.Get());
    for (const AIHandler& handler : handlers.GetValues())
        if ((handler.flags & AIHandler::kFlagNoCode) == 0)
            append(handler.code.Get());
    return !out.IsEmpty();
}

// Finds the API rows the model may use by matching words, not by reading calls. All scripts share
// one word table, so a package named in one script and a function named in another still give an
// entry. The result can therefore hold more than is used.
bool AIModel::BuildAPIDependencies(const ScriptAPI* registry)
{
    // Emptied before the early return, so a model without runnable scripts does not keep the
    // results of an earlier build.
    apiFunctions.RemoveAll(false);
    apiConstants.RemoveAll(false);
    Array<Script*> scripts;
    if (registry == nullptr || !CollectScripts(scripts))
        return true;
    StringHashTable<u32> words;
    // Scripts without compiled code add no words, so this has to run while the compiled code is
    // loaded.
    for (const Script* script : scripts)
        if (script->GetCompiled().GetLength() > 0)
            script->CollectIdentifiers(kMinimumIdentifierLength, kMaximumIdentifierLength, words);

    static constexpr u32 kGroupOrder[] = {ScriptAPIPackage::kGroupDeprecated, ScriptAPIPackage::kGroupHidden,
                                          ScriptAPIPackage::kGroupPublic};
    u32 index;
    for (u32 p = 0; p < registry->GetPackageCount(); ++p) {
        const ScriptAPIPackage* package = registry->GetPackageAt(p);
        const String packageName(package != nullptr ? package->GetScriptName() : nullptr);
        // A package whose name appears in no script is passed over before its rows are searched.
        if (packageName.IsEmpty() || !words.SearchIndex(packageName, index))
            continue;
        String prefix(packageName);
        prefix.Append(".");
        for (u32 group : kGroupOrder) {
            for (u32 i = 0; i < package->GetFunctionCount(group); ++i) {
                const ScriptAPIFunction* row = package->GetFunctionAt(group, i);
                if (row == nullptr || row->name == nullptr || !words.SearchIndex(String(row->name), index))
                    continue;
                String key(prefix);
                // The entry points at the registry's own package and row, so the registry has to
                // outlive it. The key is the qualified name, the package and the row joined by a
                // dot.
                apiFunctions.Add(key.Append(row->name), APIFunctionsDependency{package, row});
            }
        }
        for (u32 group : kGroupOrder) {
            for (u32 i = 0; i < package->GetConstantCount(group); ++i) {
                const ScriptAPIConstant* row = package->GetConstantAt(group, i);
                if (row == nullptr || row->name == nullptr || !words.SearchIndex(String(row->name), index))
                    continue;
                String key(prefix);
                apiConstants.Add(key.Append(row->name), APIConstantsDependency{package, row});
            }
        }
    }
    return true;
}

// The state bit makes a second call do nothing until ReloadCompiledCode has cleared it.
void AIModel::ReleaseCompiledCode()
{
    if ((stateBits & kStateCompiledCodeReleased) != 0)
        return;
    auto release = [](Script* script) {
        if (script != nullptr)
            script->ReleaseCompiled();
    };
    for (const AIState& state : states.GetValues()) {
        release(state.onEnter.Get());
        release(state.onLoop.Get());
        release(state.onLeave.Get());
    }
    for (const AIFunction& function : functions.GetValues())
        release(function.code.Get());
    for (const AIHandler& handler : handlers.GetValues())
        release(handler.code.Get());
    stateBits |= kStateCompiledCodeReleased;
}

bool AIModel::ReloadCompiledCode()
{
    if ((stateBits & kStateCompiledCodeReleased) == 0)
        return true;
    bool complete = true;
    auto reload = [&complete](Script* script) {
        // Code that is already there is kept, which also spares a script shared by several entries
        // a second load.
        if (script == nullptr || script->GetCompiled().GetLength() > 0)
            return;
        // A failed load counts against the result only when no source text is left to fall back
        // on.
        if (!script->Load() && script->GetSource().IsEmpty())
            complete = false;
    };
    for (const AIState& state : states.GetValues()) {
        reload(state.onEnter.Get());
        reload(state.onLoop.Get());
        reload(state.onLeave.Get());
    }
    for (const AIFunction& function : functions.GetValues())
        reload(function.code.Get());
    for (const AIHandler& handler : handlers.GetValues())
        reload(handler.code.Get());
    // Cleared even when a script could not be loaded, so a later call returns true at once until
    // the code is released again.
    stateBits &= ~kStateCompiledCodeReleased;
    if (!complete)
        Log::WarningF(LogCategory::Scripting, "Could not reload the code of AIModel '%s'", GetName().GetBuffer());
    return complete;
}

// ---------------------------------------------------------------------------------------------
// Copying under a new name

bool AIModel::CopyTo(const String& newName)
{
    // The new name becomes a file path and a Lua table name.
    AIModel probe;
    probe.SetName(newName);
    // The probe splits the new name just as a real model would, so the limits are tested before
    // any file is written.
    if (!IsNameInsideDataFolder(newName) || !probe.HasValidScriptNames()) {
        Log::WarningF(LogCategory::LoadSave, "Cannot copy AIModel '%s' to '%s': invalid name", name.GetBuffer(),
                      newName.GetBuffer());
        return false;
    }
    Kernel* kernel = Kernel::GetInstance();
    // Both files where a load of each name looks for them.
    if (!System::CopyFile(GetDefaultSavePath(), probe.GetDefaultSavePath(), false))
        return false;

    Array<ResourceRef> scripts;
    SearchReferencedResources(ResourceType::Script, scripts, false);
    ResourceFactory* factory = GetFactory();
    // Script names are cut by length without comparing the front, so they must begin with this
    // model's name. Copying "Boss" to "Warden" turns "Boss_Handler_onInit" into "_Handler_onInit"
    // and then "Warden_Handler_onInit".
    const u32 prefixLength = name.GetCharacterCount();
    auto suffixOf = [prefixLength](const String& scriptName) {
        String suffix;
        if (scriptName.GetCharacterCount() > prefixLength)
            suffix.AppendBytes(scriptName.GetCharacterCount() - prefixLength, scriptName.GetBuffer() + prefixLength);
        return suffix;
    };
    for (const ResourceRef& script : scripts) {
        String target(newName);
        target.Append(suffixOf(script.name));
        // The factory copies the source file; the player runs the compiled one beside it.
        CopyCompiledScript(script.name, target);
        // Only the copied file is wanted here, so the reference is given back at once.
        if (Resource* copy = factory->CopyResource(ResourceType::Script, script.name, target))
            copy->Release();
    }

    // Loaded only after the files are in place. If it fails, the files already copied remain.
    Resource* loaded = factory->GetResource(ResourceType::AIModel, newName, kernel->GetDataProfileName(), false);
    if (loaded == nullptr)
        return false;
    AIModel* copy = static_cast<AIModel*>(loaded);
    // The model file was copied unchanged, so the loaded entries still have to be pointed at the
    // copied scripts. One that cannot be loaded is passed over and its entry stays as loaded.
    for (const ResourceRef& script : scripts) {
        String target(newName);
        target.Append(suffixOf(script.name));
        Resource* resource = factory->GetResource(ResourceType::Script, target, String(), false);
        if (resource == nullptr)
            continue;
        copy->AdoptCopiedScript(*this, static_cast<Script*>(resource));
        // The entry that adopted the script holds its own reference, so this one can go.
        resource->Release();
    }
    loaded->Release();
    return true;
}

bool AIModel::CopyCompiledScript(const String& sourceName, const String& targetName)
{
    Script source;
    source.SetName(sourceName);
    Script target;
    target.SetName(targetName);
    String from = source.GetLoadPath(nullptr, true);
    String to = target.GetLoadPath(nullptr, true);
    // The lines below write to the last character, at count minus 1, which would wrap for an empty
    // path.
    if (from.IsEmpty() || to.IsEmpty())
        return false;
    // The compiled file differs from the source only in its last letter: a path ending in ".lua"
    // becomes one ending in ".lub".
    from.GetWritableBuffer()[from.GetCharacterCount() - 1] = 'b';
    to.GetWritableBuffer()[to.GetCharacterCount() - 1] = 'b';
    return System::CopyFile(from, to, false);
}

// Chunks run with the namespace table as their environment, so the owner of a copied
// definition is the new model's short name rather than its full resource name.
void AIModel::AdoptCopiedScript(const AIModel& original, Script* script)
{
    // A script loaded from its chunk alone has no source to rename or save.
    if (script->SetFunctionOwner(shortName))
        script->Save(String());
    String member;
    // Without a function name there is nothing to match with an entry.
    if (!script->GetFunctionName(member))
        return;
    u32 index;
    u32 originalIndex;
    // The name has to exist in both models, in the same table. Functions are tried first, then
    // handlers, and only then is the name read as a state part.
    if (functions.SearchIndex(member, index) && original.functions.SearchIndex(member, originalIndex)) {
        functions.GetValueAt(index).code.Set(script);
        return;
    }
    if (handlers.SearchIndex(member, index) && original.handlers.SearchIndex(member, originalIndex)) {
        handlers.GetValueAt(index).code.Set(script);
        return;
    }
    for (u32 part = 0; part < 3; ++part) {
        String suffix("_");
        suffix.Append(kStateParts[part]);
        if (!member.EndsWith(suffix))
            continue;
        String state;
        // Takes the suffix off to get the state: "Idle_onLoop" has 11 characters and "_onLoop" 7,
        // which leaves "Idle".
        state.AppendBytes(member.GetCharacterCount() - suffix.GetCharacterCount(), member.GetBuffer());
        // A name can end in only one of the three suffixes, so trying the others would not help.
        if (!states.SearchIndex(state, index) || !original.states.SearchIndex(state, originalIndex))
            return;
        AIState& target = states.GetValueAt(index);
        // Must follow the order of kStateParts, or a script would land in the wrong part.
        AIScriptReference* parts[] = {&target.onEnter, &target.onLoop, &target.onLeave};
        parts[part]->Set(script);
        return;
    }
}

} // namespace Corvane::EngineCore
