/*
 * Turns a model described by chained calls into the files the engine loads. The setters only
 * collect names, sources and flags; the work starts in Write, which makes a staging folder, lets
 * WriteAll compile each non-empty source and then save the ".aim" file through WriteModel, and
 * last moves the results into the data folder. Write and CompileChunk report failure as false,
 * with a message if the caller passed a string for it. CompileChunk and DefinesMember open a Lua
 * state of their own on each call, so nothing carries over between sources.
 */
#include "AIModelBuilder.h"

#include "ResourceWriter.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <string>
#include <system_error>

namespace Corvane::Tools {

using EngineCore::AIHandler;
using EngineCore::AIModel;
using EngineCore::AIState;
using EngineCore::String;
using EngineCore::u32;

namespace {

// Same order as the three sources that State stores in a Piece; WriteAll pairs them by index.
constexpr const char* kStateParts[] = {"onEnter", "onLoop", "onLeave"};

int AppendChunk(lua50_State*, const void* bytes, size_t size, void* data)
{
    static_cast<std::string*>(data)->append(static_cast<const char*>(bytes), size);
    return 1;
}

// The result is false in every case, so a caller can report and fail in one return statement; a
// null error drops the message.
bool Fail(std::string* error, const std::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}

bool MakeParentFolders(const std::string& path)
{
    std::error_code code;
    // create_directories also returns false for a folder that already exists, so only the error
    // code tells whether it failed.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), code);
    return !code;
}

// A new folder next to the data folder (same file system, so that its files can be renamed
// into place), ending in "/".
bool MakeStagingFolder(const std::string& dataFolder, std::string& staging)
{
    std::string base = dataFolder.empty() ? "." : dataFolder;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // "out/data/" gives "out/data.staging-XXXXXX", while "." and "/" need the slash to give a name
    // inside them. mkdtemp replaces the X's in the string itself, so pattern then holds the real
    // folder name.
    std::string pattern = base + (base == "." || base == "/" ? "/" : "") + ".staging-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    staging = pattern + "/";
    return true;
}

// Moves every file under the staging folder to the same place under the data folder.
bool MoveStagedFiles(const std::string& staging, const std::string& dataFolder, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code code;
    const fs::path root(dataFolder.empty() ? "." : dataFolder);
    for (auto it = fs::recursive_directory_iterator(staging, code); !code && it != fs::recursive_directory_iterator();
         it.increment(code)) {
        if (!it->is_regular_file())
            continue;
        // The file keeps its path relative to the staging folder. Folders are skipped above, so
        // the parent of each file is created here; rename replaces an older file of the same name.
        const fs::path target = root / it->path().lexically_relative(staging);
        fs::create_directories(target.parent_path(), code);
        if (!code)
            fs::rename(it->path(), target, code);
        if (code)
            return Fail(error, "cannot move " + it->path().string() + " to " + target.string() + ": " + code.message());
    }
    // A failed move has already returned inside the loop, so an error here comes from walking the
    // staging folder.
    if (code)
        return Fail(error, "cannot list " + staging + ": " + code.message());
    return true;
}

} // namespace

AIModelBuilder::AIModelBuilder(std::string name) : modelName(std::move(name)) {}

AIModelBuilder& AIModelBuilder::Variable(const std::string& name, const AIVariable& initialValue)
{
    variables.emplace_back(name, initialValue);
    return *this;
}

AIModelBuilder& AIModelBuilder::Function(const std::string& name, const std::string& source)
{
    functions.push_back(Piece{name, {source, "", ""}, 0});
    return *this;
}

AIModelBuilder& AIModelBuilder::Handler(const std::string& name, const std::string& source)
{
    const bool custom = AIModel::IsCustomHandlerName(String(name.c_str()));
    return Handler(name, source, custom ? AIHandler::kFlagCustom : 0);
}

AIModelBuilder& AIModelBuilder::Handler(const std::string& name, const std::string& source, u8 flags)
{
    // Added even when the caller chose the flags, to match WriteChunk, which writes no file for an
    // empty source.
    if (source.empty())
        flags |= AIHandler::kFlagNoCode;
    handlers.push_back(Piece{name, {source, "", ""}, flags});
    return *this;
}

AIModelBuilder& AIModelBuilder::State(const std::string& name, const std::string& onEnter, const std::string& onLoop,
                                      const std::string& onLeave, u8 skipBits)
{
    states.push_back(Piece{name, {onEnter, onLoop, onLeave}, skipBits});
    return *this;
}

AIModelBuilder& AIModelBuilder::InitialState(const std::string& name)
{
    initialState = name;
    return *this;
}

bool AIModelBuilder::CompileChunk(const std::string& source, const std::string& chunkName, std::string& chunk,
                                  std::string* error)
{
    lua50_State* L = lua50_open();
    if (L == nullptr)
        return Fail(error, "not enough memory for the compiler");
    // Loading compiles the source without running it and leaves either the function or an error
    // message on the stack. The chunk string is cleared only after success, so a failed compile
    // leaves the caller's bytes alone.
    bool compiled = lua50L_loadbuffer(L, source.data(), source.size(), chunkName.c_str()) == 0;
    if (compiled) {
        chunk.clear();
        lua50_dump(L, AppendChunk, &chunk);
    } else {
        // The message belongs to the Lua state, so it has to be copied before the state is closed.
        Fail(error, lua50_tostring(L, -1) != nullptr ? lua50_tostring(L, -1) : "compile error");
    }
    lua50_close(L);
    return compiled;
}

namespace {

constexpr int kDefinitionInstructionLimit = 1000000;

// Runs as a count hook. The error unwinds to the lua50_pcall in DefinesMember, which then fails
// and leaves the answer Unknown.
void StopLongDefinition(lua50_State* L, lua50_Debug*)
{
    lua50_pushstring(L, "instruction limit");
    lua50_error(L);
}

// A global the source names but the check does not hold reads as a new table, so that a file
// written for another model (function Other.onInit) runs and is found not to define this one's.
int NewGlobalTable(lua50_State* L)
{
    // Lua calls this with the globals table at index 1 and the missing name at index 2. Storing
    // the new table makes the next read of that name find the same one; rawset does it without
    // calling metamethods.
    lua50_newtable(L);
    lua50_pushvalue(L, 2);
    lua50_pushvalue(L, -2);
    lua50_rawset(L, 1);
    return 1;
}

} // namespace

AIModelBuilder::Definition AIModelBuilder::DefinesMember(const std::string& source, const std::string& modelName,
                                                         const std::string& member)
{
    // A model in a namespace lives in a nested table; only plain names are looked at.
    if (modelName.find('/') != std::string::npos)
        return Definition::Unknown;
    lua50_State* L = lua50_open();
    if (L == nullptr)
        return Definition::Unknown;
    Definition answer = Definition::Unknown;
    if (lua50L_loadbuffer(L, source.data(), source.size(), "definition check") == 0) {
        // The compiled chunk stays at the bottom of the stack during this setup. What is pushed
        // here is popped again by the set calls, so lua50_pcall finds the chunk on top.
        lua50_newtable(L);
        lua50_setglobal(L, modelName.c_str());
        lua50_newtable(L);
        lua50_pushstring(L, "__index");
        lua50_pushcfunction(L, NewGlobalTable);
        lua50_rawset(L, -3);
        lua50_setmetatable(L, LUA50_GLOBALSINDEX);
        lua50_sethook(L, StopLongDefinition, LUA50_MASKCOUNT, kDefinitionInstructionLimit);
        if (lua50_pcall(L, 0, 0, 0) == 0) {
            lua50_sethook(L, nullptr, 0, 0);
            // The reads are raw because a normal read of a missing global would call
            // NewGlobalTable and create it. For model Boss and member onInit, "function
            // Boss.onInit() end" gives Defined and "function Other.onInit() end" gives Missing. If
            // the source replaced Boss with something other than a table, the answer stays
            // Unknown.
            lua50_pushstring(L, modelName.c_str());
            lua50_rawget(L, LUA50_GLOBALSINDEX);
            if (lua50_type(L, -1) == LUA50_TTABLE) {
                lua50_pushstring(L, member.c_str());
                lua50_rawget(L, -2);
                answer = lua50_type(L, -1) == LUA50_TFUNCTION ? Definition::Defined : Definition::Missing;
            }
        }
    }
    lua50_close(L);
    return answer;
}

bool AIModelBuilder::WriteChunk(const std::string& dataFolder, const std::string& scriptName,
                                const std::string& source, std::string* error) const
{
    if (source.empty())
        return true;
    std::string chunk;
    if (!CompileChunk(source, scriptName, chunk, error))
        return false;
    const std::string path = ResourceWriter::ResourcePath(dataFolder, "Scripts/", scriptName, "lub");
    if (!ResourceWriter::WriteFile(path, chunk))
        return Fail(error, "cannot write " + path);
    return true;
}

// A model is built in a staging folder beside the data folder and moved into place only when
// every file of it was written: a failed build leaves the data folder as it was.
bool AIModelBuilder::Write(const std::string& dataFolder, std::string* error) const
{
    std::string staging;
    if (!MakeStagingFolder(dataFolder, staging)) {
        // errno is read first, before the calls below can change it.
        const std::string reason = std::strerror(errno);
        std::string base = dataFolder;
        // Without this the parent of "out/data/" would come out as "out/data" instead of "out". A
        // bare "data" has an empty parent, which is shown as ".".
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        std::string parent = std::filesystem::path(base).parent_path().string();
        if (parent.empty())
            parent = ".";
        return Fail(error, "cannot create a staging folder beside " + dataFolder + " (" + reason +
                               "): make the folder " + parent + " first, e.g. mkdir -p " + parent);
    }
    // Files are moved only if WriteAll succeeded. The staging folder is removed on either outcome,
    // and failing to remove it does not change the result.
    const bool written = WriteAll(staging, error) && MoveStagedFiles(staging, dataFolder, error);
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    return written;
}

bool AIModelBuilder::WriteAll(const std::string& dataFolder, std::string* error) const
{
    // Write passes the staging folder as dataFolder, so a return at the first failure can leave
    // finished chunks behind for Write to delete.
    const String model(modelName.c_str());
    for (const Piece& function : functions) {
        const String scriptName = AIModel::GetFunctionScriptName(model, String(function.name.c_str()));
        if (!WriteChunk(dataFolder, scriptName.GetBuffer(), function.source[0], error))
            return false;
    }
    for (const Piece& handler : handlers) {
        const String scriptName = AIModel::GetHandlerScriptName(model, String(handler.name.c_str()));
        if (!WriteChunk(dataFolder, scriptName.GetBuffer(), handler.source[0], error))
            return false;
    }
    for (const Piece& state : states) {
        for (int part = 0; part < 3; ++part) {
            const String scriptName = AIModel::GetStateScriptName(model, String(state.name.c_str()), kStateParts[part]);
            if (!WriteChunk(dataFolder, scriptName.GetBuffer(), state.source[part], error))
                return false;
        }
    }
    return WriteModel(dataFolder, error);
}

// The ".aim" file is written by the engine's own save of a model built in memory.
bool AIModelBuilder::WriteModel(const std::string& dataFolder, std::string* error) const
{
    AIModel* model = static_cast<AIModel*>(AIModel::Create());
    if (model == nullptr)
        return Fail(error, "not enough memory for the model");
    model->SetName(String(modelName.c_str()));
    bool valid = model->HasValidScriptNames();
    // Once a name is refused, valid stays false and later calls refuse too, so nothing more is
    // added. With a glueRoom, the limit is half of what the model path leaves: a glueRoom of 100
    // and a path of 20 give 40, and a path of 100 or more gives 0 instead of wrapping around. A
    // glueRoom of 0 selects the general maximum.
    auto accept = [&](const std::string& name, u32 glueRoom) {
        u32 room = AIModel::kMaximumNameLength;
        if (glueRoom != 0)
            room = glueRoom > model->GetModelPathLength() ? (glueRoom - model->GetModelPathLength()) / 2 : 0;
        valid = valid && AIModel::IsValidScriptName(String(name.c_str()), room);
        return valid;
    };
    for (const auto& [name, value] : variables) {
        u32 index;
        // AddEmpty takes only the name, so SearchIndex has to find the entry's position before its
        // value can be set.
        if (accept(name, AIModel::kVariableGlueRoom) && model->GetVariableTemplates().AddEmpty(String(name.c_str())) &&
            model->GetVariableTemplates().SearchIndex(String(name.c_str()), index))
            model->GetVariableTemplates().GetValueAt(index).value = value;
    }
    for (const Piece& function : functions)
        if (accept(function.name, 0))
            model->GetFunctions().AddEmpty(String(function.name.c_str()));
    for (const Piece& state : states) {
        u32 index;
        if (accept(state.name, AIModel::kStateGlueRoom) && model->GetStates().AddEmpty(String(state.name.c_str())) &&
            model->GetStates().SearchIndex(String(state.name.c_str()), index))
            model->GetStates().GetValueAt(index).skipBits = state.flags;
    }
    for (const Piece& handler : handlers) {
        u32 index;
        if (accept(handler.name, 0) && model->GetHandlers().AddEmpty(String(handler.name.c_str())) &&
            model->GetHandlers().SearchIndex(String(handler.name.c_str()), index))
            model->GetHandlers().GetValueAt(index).flags = handler.flags;
    }
    model->SetInitialState(String(initialState.c_str()));
    const std::string path = ResourceWriter::ResourcePath(dataFolder, "AIModels/", modelName, "aim");
    bool saved = false;
    if (valid && MakeParentFolders(path))
        saved = model->Save(String(path.c_str()));
    model->Release();
    // A refused name also leaves saved false, so this test comes first to give the message that
    // fits.
    if (!valid)
        return Fail(error, "AI model '" + modelName + "' has a name that is not a script identifier");
    if (!saved)
        return Fail(error, "cannot write " + path);
    return true;
}

} // namespace Corvane::Tools
