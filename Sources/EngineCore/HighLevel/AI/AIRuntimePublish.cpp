// Publishing into the Lua state: script packages (whole, or the rows a model names), and AI
// models as tables of glue functions and compiled chunks.
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIConstant.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"

#include <cstdio>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

const char* const kFixedGlueLines[] = {
    "%s.getObject=function()return ai.getLinkedObject()end\n",
    "%s.getUser=function()return ai.getLinkedUser()end\n",
    "%s.sendEvent=function(...)return ai.sendEvent(unpack(arg))end\n",
    "%s.postEvent=function(...)return ai.postEvent(unpack(arg))end\n",
    "%s.postStateChange=function(...)return ai.postStateChange(unpack(arg))end\n",
    "%s.sendStateChange=function(...)return ai.sendStateChange(unpack(arg))end\n",
    "%s.setBaseVariable=function(_a_,_b_)return ai.setBaseVariable(_a_,_b_)end\n",
};

constexpr u32 kMaximumPackageFunctions = 1023;
const char* const kStatePartSuffixes[] = {"_onEnter", "_onLoop", "_onLeave"};

struct ChunkBytes {
    const char* data;
    size_t size;
};

// A member name the game gave that the runtime refuses is quoted short, through the game's log budget.
void WarnRefusedMember(const char* kind, const char* name, const char* modelPath)
{
    if (LogBudget::Game().Admit(2 * LogBudget::kQuotedBytes + 64))
        Log::WarningF(LogCategory::Scripting, "Refused %s '%.*s%s' of AIModel '%.*s%s'", kind, LogBudget::kQuotedBytes,
                      name, LogBudget::QuoteCut(name), LogBudget::kQuotedBytes, modelPath,
                      LogBudget::QuoteCut(modelPath));
}

// A script's error carries whatever text the game raised: the line quotes its start, which says
// where it came from, and shares the game's log budget.
void WarnScriptError(const char* message)
{
    const int kept = LogBudget::LongQuoteLength(message);
    const char* cut = LogBudget::LongQuoteCut(message);
    if (LogBudget::Game().Admit(u64(kept) + 4))
        Log::WarningF(LogCategory::Scripting, "%.*s%s", kept, message, cut);
}

const char* ReadChunkBytes(lua50_State*, void* data, size_t* size)
{
    auto* chunk = static_cast<ChunkBytes*>(data);
    *size = chunk->size;
    chunk->size = 0;
    return *size > 0 ? chunk->data : nullptr;
}

} // namespace

bool AIRuntime::SetScriptAPI(AIScriptAPI* api)
{
    scriptAPI = api;
    if (api == nullptr || api->GetPackageCount() == 0)
        return true;
    packages.RemoveAll(false);
    RegisterPackage(api->GetPackageAt(0));
    return true;
}

void AIRuntime::PushPackageTable(const char* scriptName)
{
    lua50_pushstring(state, scriptName);
    lua50_rawget(state, LUA50_GLOBALSINDEX);
    if (lua50_type(state, -1) == LUA50_TTABLE)
        return;
    lua50_pop(state, 1);
    lua50_newtable(state);
    lua50_pushstring(state, scriptName);
    lua50_pushvalue(state, -2);
    lua50_rawset(state, LUA50_GLOBALSINDEX);
}

void AIRuntime::SetConstantField(const ScriptAPIConstant& constant)
{
    lua50_pushstring(state, constant.name);
    if (constant.type == ScriptAPIConstant::kTypeString)
        lua50_pushstring(state, constant.text != nullptr ? constant.text : "");
    else if (constant.type == ScriptAPIConstant::kTypeNumber)
        lua50_pushnumber(state, constant.number);
    else
        lua50_pushnil(state);
    lua50_rawset(state, -3);
}

bool AIRuntime::RegisterPackage(const ScriptAPIPackage* package)
{
    if (package == nullptr || state == nullptr)
        return false;
    const u32 groups[] = {ScriptAPIPackage::kGroupDeprecated, ScriptAPIPackage::kGroupHidden,
                          ScriptAPIPackage::kGroupPublic};
    PushPackageTable(package->GetScriptName());
    u32 published = 0;
    for (u32 group : groups) {
        for (u32 i = 0; i < package->GetFunctionCount(group) && published < kMaximumPackageFunctions; ++i) {
            const ScriptAPIFunction* row = package->GetFunctionAt(group, i);
            if (row == nullptr || row->name == nullptr)
                continue;
            // Later rows of the same name replace earlier ones: public wins.
            lua50_pushstring(state, row->name);
            lua50_pushcclosure(state, row->implementation, 0);
            lua50_rawset(state, -3);
            functions.Add(row, row);
            ++published;
        }
    }
    for (u32 group : groups) {
        for (u32 i = 0; i < package->GetConstantCount(group); ++i) {
            const ScriptAPIConstant* row = package->GetConstantAt(group, i);
            if (row == nullptr || row->name == nullptr || row->name[0] == '\0')
                continue;
            SetConstantField(*row);
            constants.Add(row, row);
        }
    }
    lua50_pop(state, 1);
    CollectGarbage(true);
    packages.Add(package, package);
    return true;
}

bool AIRuntime::RegisterAIModelAPI(AIModel* model)
{
    if (scriptAPI == nullptr || model == nullptr || state == nullptr)
        return false;
    model->BuildAPIDependencies(scriptAPI);
    const auto& usedFunctions = model->GetAPIFunctionsUsed();
    for (u32 i = 0; i < usedFunctions.GetCount(); ++i) {
        const AIModel::APIFunctionsDependency& dependency = usedFunctions.GetValueAt(i);
        const ScriptAPIFunction* row = dependency.function;
        if (row == nullptr || row->name == nullptr || row->name[0] == '\0' || dependency.package == nullptr ||
            IsFunctionRegistered(row))
            continue;
        PushPackageTable(dependency.package->GetScriptName());
        packages.Add(dependency.package, dependency.package);
        lua50_pushstring(state, row->name);
        lua50_pushcclosure(state, row->implementation, 0);
        lua50_rawset(state, -3);
        lua50_pop(state, 1);
        functions.Add(row, row);
    }
    const auto& usedConstants = model->GetAPIConstantsUsed();
    for (u32 i = 0; i < usedConstants.GetCount(); ++i) {
        const AIModel::APIConstantsDependency& dependency = usedConstants.GetValueAt(i);
        const ScriptAPIConstant* row = dependency.constant;
        if (row == nullptr || row->name == nullptr || row->name[0] == '\0' || dependency.package == nullptr ||
            IsConstantRegistered(row))
            continue;
        PushPackageTable(dependency.package->GetScriptName());
        packages.Add(dependency.package, dependency.package);
        SetConstantField(*row);
        lua50_pop(state, 1);
        constants.Add(row, row);
    }
    return true;
}

bool AIRuntime::IsFunctionRegistered(const ScriptAPIFunction* row) const
{
    u32 index;
    return functions.SearchIndex(row, index);
}

bool AIRuntime::IsConstantRegistered(const ScriptAPIConstant* row) const
{
    u32 index;
    return constants.SearchIndex(row, index);
}

const AIRuntime::RegisteredModel* AIRuntime::SearchRegisteredModel(const AIModel* model) const
{
    if (model == nullptr)
        return nullptr;
    u32 index;
    if (!models.SearchIndex(model, index))
        return nullptr;
    lastModelIndex = index;
    return &models.GetValueAt(index);
}

// The model's Lua path: its namespace component, ".", its short name. Every part is pasted into
// Lua source, so each must be a plain identifier: anything else could inject code.
bool AIRuntime::BuildModelPath(const AIModel& model, String& path)
{
    path.Empty();
    if (!model.HasValidScriptNames())
        return false;
    const auto& nameSpace = model.GetNamespace();
    for (u32 i = 0; i < nameSpace.GetCount(); ++i)
        path.Append(nameSpace[i]).Append('.');
    path.Append(model.GetShortName());
    return true;
}

bool AIRuntime::RegisterAIModel(AIModel* model)
{
    // A registration before this one (in a runtime since reset) released the compiled bytes;
    // both the dependency scan and the chunk loads below need them.
    if (model != nullptr && !IsAIModelRegistered(model))
        model->ReloadCompiledCode();
    if (!RegisterAIModelAPI(model))
        return false;
    if (model->GetShortName().IsEmpty())
        model->UpdateShortName();
    const String& shortName = model->GetShortName();
    if (shortName.IsEmpty() || (shortName[0] >= '0' && shortName[0] <= '9'))
        return false;
    String path;
    if (!BuildModelPath(*model, path)) {
        const char* name = model->GetName().GetBuffer();
        if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 64))
            Log::WarningF(LogCategory::Scripting, "Refused AIModel '%.*s%s': its name is not a script identifier",
                          LogBudget::kQuotedBytes, name, LogBudget::QuoteCut(name));
        return false;
    }
    if (!CreateModelTables(*model))
        return false;
    // The load runs as one call into the state, so that its long loops can see a quit request.
    ScriptInterrupt::Enter();
    // No collection of its own: a full one per model costs every model the whole state, so many
    // models took quadratic time. The glue and chunk garbage goes at the heap's own threshold, or
    // at the collection that ends a batch of registrations (Game::ReloadModels).
    bool loaded = RunGlueLines(*model, path) && LoadModelChunks(*model, path);
    loaded = loaded && AddModelToRegistry(*model, path);
    ScriptInterrupt::Leave();
    return loaded;
}

u64 AIRuntime::GetRegistryEntryBytes()
{
    // The key and the record, in the registry's two arrays.
    return sizeof(AIModel*) + sizeof(RegisteredModel);
}

u64 AIRuntime::GetNamespaceNameBytes(u64 nameLength)
{
    // Kept as key and value: two records and two texts with their NUL.
    return 2 * (sizeof(String) + nameLength + 1);
}

namespace {

// The model's tables made inside a protected call, so that they are held to the script heap's
// limit as the glue lines are: made by the host outside every protected call, a game of many
// models whose glue the full heap refused still added a table and a name per model past it.
struct ModelTables {
    const char* first;
    const char* shortName; // null: the model has no namespace, its table is `first`
    int known;             // in: the runtime knows `first`; out: its table was found
};

int MakeModelTables(lua50_State* state)
{
    ModelTables& tables = *static_cast<ModelTables*>(lua50_touserdata(state, 1));
    bool found = false;
    if (tables.known != 0) {
        lua50_pushstring(state, tables.first);
        lua50_rawget(state, LUA50_GLOBALSINDEX);
        found = lua50_type(state, -1) == LUA50_TTABLE;
        if (!found)
            lua50_pop(state, 1);
    }
    if (!found)
        lua50_newtable(state);
    if (tables.shortName != nullptr) {
        lua50_pushstring(state, tables.shortName);
        lua50_newtable(state);
        lua50_rawset(state, -3);
    }
    if (!found) {
        lua50_pushstring(state, tables.first);
        lua50_pushvalue(state, -2);
        lua50_rawset(state, LUA50_GLOBALSINDEX);
    }
    tables.known = found ? 1 : 0;
    return 0;
}

} // namespace

bool AIRuntime::CreateModelTables(const AIModel& model)
{
    const auto& nameSpace = model.GetNamespace();
    const String& first = nameSpace.GetCount() > 0 ? nameSpace[0] : model.GetShortName();
    u32 index;
    const bool named = namespaceNames.SearchIndex(first, index);
    ModelTables tables{first.GetBuffer(), nameSpace.GetCount() > 0 ? model.GetShortName().GetBuffer() : nullptr,
                       named ? 1 : 0};
    const int base = lua50_gettop(state);
    const bool made = lua50_cpcall(state, &MakeModelTables, &tables) == 0;
    lua50_settop(state, base);
    if (!made)
        return false;
    if (!named)
        namespaceNames.Add(first, first);
    return true;
}

// One glue line from a format with the model path and, for "%s" twice more, a name. Names too
// long for the line buffer are refused rather than cut, and the load goes on without them. False
// when the line could not run: our own glue fails only when the state is out of memory or
// quitting, and a model half glued is not loaded.
bool AIRuntime::RunGlueLine(const char* format, const String& path, const char* name)
{
    char line[kGlueLineSize];
    int written = name != nullptr ? std::snprintf(line, sizeof(line), format, path.GetBuffer(), name, name)
                                  : std::snprintf(line, sizeof(line), format, path.GetBuffer());
    if (written < 0 || static_cast<u32>(written) >= sizeof(line)) {
        Log::WarningF(LogCategory::Scripting, "Refused script glue for '%s': name too long", path.GetBuffer());
        return true;
    }
    if (RunString(line))
        return true;
    if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 64))
        Log::WarningF(LogCategory::Scripting, "Failed loading AIModel '%.*s%s': its script glue did not run",
                      LogBudget::kQuotedBytes, path.GetBuffer(), LogBudget::QuoteCut(path.GetBuffer()));
    return false;
}

// Model loads run one step per member: a quit request is looked at every so many of them.
static bool LoadQuitDue(u32 step)
{
    constexpr u32 kStepsPerLook = 256;
    return step % kStepsPerLook == kStepsPerLook - 1 && ScriptInterrupt::Due();
}

bool AIRuntime::RunGlueLines(AIModel& model, const String& path)
{
    const auto& variables = model.GetVariableTemplates();
    for (u32 i = 0; i < variables.GetCount(); ++i) {
        if (LoadQuitDue(i))
            return false;
        const String& name = variables.GetKeyAt(i);
        if (!AIModel::IsValidScriptName(name, AIModel::kMaximumNameLength)) {
            WarnRefusedMember("variable", name.GetBuffer(), path.GetBuffer());
            continue;
        }
        if (!RunGlueLine("%s.%s=function(...)return ai.setget(\"%s\",unpack(arg))end\n", path,
                         name.GetBuffer()))
            return false;
    }
    for (const char* format : kFixedGlueLines) {
        if (!RunGlueLine(format, path, nullptr))
            return false;
    }
    return true;
}

bool AIRuntime::LoadModelChunks(AIModel& model, const String& path)
{
    auto& modelFunctions = model.GetFunctions();
    for (u32 i = 0; i < modelFunctions.GetCount(); ++i) {
        if (LoadQuitDue(i))
            return false;
        LoadScript(modelFunctions.GetValueAt(i).code.Get(), &model, "function", modelFunctions.GetKeyAt(i));
    }
    auto& states = model.GetStates();
    for (u32 i = 0; i < states.GetCount(); ++i) {
        if (LoadQuitDue(i))
            return false;
        AIState& entry = states.GetValueAt(i);
        const String& name = states.GetKeyAt(i);
        LoadScript(entry.onEnter.Get(), &model, "state", name);
        LoadScript(entry.onLoop.Get(), &model, "state", name);
        LoadScript(entry.onLeave.Get(), &model, "state", name);
        if (!AIModel::IsValidScriptName(name, AIModel::kMaximumNameLength)) {
            WarnRefusedMember("state", name.GetBuffer(), path.GetBuffer());
            continue;
        }
        if (!RunGlueLine("%s.%s=function(...)return ai.sendStateChange(\"%s\",unpack(arg))end\n", path,
                         name.GetBuffer()))
            return false;
    }
    auto& modelHandlers = model.GetHandlers();
    for (u32 i = 0; i < modelHandlers.GetCount(); ++i) {
        if (LoadQuitDue(i))
            return false;
        LoadScript(modelHandlers.GetValueAt(i).code.Get(), &model, "handler", modelHandlers.GetKeyAt(i));
    }
    return true;
}

bool AIRuntime::AddModelToRegistry(AIModel& model, const String& path)
{
    if (!PushModelTable(model.GetNamespace(), model.GetShortName()))
        lua50_newtable(state);
    int reference = Reference();
    RegisteredModel entry{&model, reference, {}};
    if (!ReferenceMemberNames(model, entry.memberNames) || !models.Add(&model, entry)) {
        Unreference(reference);
        for (int name : entry.memberNames)
            Unreference(name);
        Log::WarningF(LogCategory::Scripting, "Failed registering AIModel '%s'", path.GetBuffer());
        return false;
    }
    model.AddRef();
    model.ReleaseCompiledCode();
    if (thisModel == &model)
        thisModel = nullptr;
    Log::MessageF(LogCategory::Debug, "Registered AIModel '%s'", path.GetBuffer());
    return true;
}

// Handler names, then each state's three part names, interned once so calls push them by reference.
bool AIRuntime::ReferenceMemberNames(const AIModel& model, Array<int, MemoryCategory::AI>& references)
{
    const auto& modelHandlers = model.GetHandlers();
    const auto& states = model.GetStates();
    references.Grow(modelHandlers.GetCount() + 3 * states.GetCount());
    for (u32 i = 0; i < modelHandlers.GetCount(); ++i) {
        lua50_pushstring(state, modelHandlers.GetKeyAt(i).GetBuffer());
        references.Add(Reference());
    }
    for (u32 i = 0; i < states.GetCount(); ++i) {
        if (LoadQuitDue(i))
            return false;
        for (const char* suffix : kStatePartSuffixes) {
            String name(states.GetKeyAt(i));
            name.Append(suffix);
            lua50_pushstring(state, name.GetBuffer());
            references.Add(Reference());
        }
    }
    return true;
}

void AIRuntime::UnregisterAIModel(AIModel* model)
{
    u32 index;
    if (model == nullptr || !models.SearchIndex(model, index))
        return;
    if (state != nullptr) {
        Unreference(models.GetValueAt(index).tableReference);
        for (int name : models.GetValueAt(index).memberNames)
            Unreference(name);
    }
    if (thisModel == model)
        thisModel = nullptr;
    models.RemoveAt(index);
    Log::MessageF(LogCategory::Debug, "Unregistered AIModel '%s'", model->GetName().GetBuffer());
    model->Release();
}

void AIRuntime::UnregisterAllAIModels()
{
    while (models.GetCount() > 0)
        UnregisterAIModel(models.GetValueAt(0).model);
    namespaceNames.RemoveAll(false);
    Log::Message(LogCategory::Debug, "Unregistered all AIModels");
}

bool AIRuntime::LoadScript(Script* script, AIModel* model, const char* kind, const String& member)
{
    if (script == nullptr || model == nullptr || state == nullptr)
        return false;
    ChunkBytes chunk{nullptr, 0};
    const Buffer& compiled = script->GetCompiled();
    if (compiled.GetLength() > 0)
        chunk = {reinterpret_cast<const char*>(compiled.GetData()), compiled.GetLength()};
    else if (!script->GetSource().IsEmpty())
        chunk = {script->GetSource().GetBuffer(), script->GetSource().GetCharacterCount()};
    else
        return false;
    int base = lua50_gettop(state);
    // Source text takes the script's name as its chunk name, so run-time errors name the model
    // and entry just as compiled chunks do.
    if (lua50_load(state, &ReadChunkBytes, &chunk, script->GetName().GetBuffer()) != 0) {
        if (LogBudget::Game().Admit(2 * LogBudget::kQuotedBytes + 96)) {
            const char* memberName = member.GetBuffer();
            const char* modelName = model->GetShortName().GetBuffer();
            Log::WarningF(LogCategory::Scripting, "LUA Error ! Unable to load buffer of %s '%.*s%s' in AIModel '%.*s%s'",
                          kind, LogBudget::kQuotedBytes, memberName, LogBudget::QuoteCut(memberName),
                          LogBudget::kQuotedBytes, modelName, LogBudget::QuoteCut(modelName));
        }
        lua50_settop(state, base);
        Kernel::GetInstance()->SetLastFailedScript(script);
        return false;
    }
    const auto& nameSpace = model->GetNamespace();
    if (nameSpace.GetCount() > 0) {
        lua50_pushstring(state, nameSpace[0].GetBuffer());
        lua50_rawget(state, LUA50_GLOBALSINDEX);
        if (lua50_type(state, -1) == LUA50_TTABLE)
            lua50_setfenv(state, -2);
        else
            lua50_pop(state, 1);
    }
    ScriptInterrupt::Enter();
    bool ran = lua50_pcall(state, 0, LUA50_MULTRET, 0) == 0;
    ScriptInterrupt::Leave();
    if (!ran) {
        const char* message = lua50_tostring(state, -1);
        WarnScriptError(message != nullptr ? message : "LUA Error ! Unable to run buffer");
        Kernel::GetInstance()->SetLastFailedScript(script);
    }
    lua50_settop(state, base);
    if (nameSpace.GetCount() > 0)
        RestoreFunctionEnvironments(*model);
    return ran;
}

void AIRuntime::RestoreFunctionEnvironments(const AIModel& model)
{
    if (!PushModelTable(model.GetNamespace(), model.GetShortName()))
        return;
    lua50_pushnil(state);
    while (lua50_next(state, -2) != 0) {
        if (lua50_type(state, -1) == LUA50_TFUNCTION) {
            lua50_pushvalue(state, LUA50_GLOBALSINDEX);
            lua50_setfenv(state, -2);
        }
        lua50_pop(state, 1);
    }
    lua50_pop(state, 1);
}

bool AIRuntime::RunString(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return true;
    if (state == nullptr)
        return false;
    ChunkBytes chunk{text, std::strlen(text)};
    int base = lua50_gettop(state);
    if (lua50_load(state, &ReadChunkBytes, &chunk, "?") != 0) {
        const char* message = lua50_tostring(state, -1);
        WarnScriptError(message != nullptr ? message : "LUA Error");
        lua50_settop(state, base);
        return false;
    }
    ScriptInterrupt::Enter();
    bool ran = lua50_pcall(state, 0, LUA50_MULTRET, 0) == 0;
    ScriptInterrupt::Leave();
    lua50_settop(state, base);
    return ran;
}

} // namespace Corvane::EngineCore
