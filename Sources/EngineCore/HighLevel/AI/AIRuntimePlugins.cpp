// Native plug-ins: their packages published as script tables of wrapper functions and
// constants, and the engine's native functions handed to their engine-API objects.
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/K7ZX/AIConstant.h"
#include "EngineCore/K7ZX/AIFunction.h"
#include "EngineCore/K7ZX/AINativeAPI.h"
#include "EngineCore/K7ZX/Plugin.h"
#include "EngineCore/K7ZX/PluginPackage.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "Lua50/lua50.h"

#include <cstdio>

namespace Corvane::EngineCore {

namespace {

// Package and function names are pasted into Lua source: only identifiers are taken.
bool IsScriptIdentifier(const char* name)
{
    // The null test comes first, so no String is built from a null name; callers may pass names
    // straight from a plug-in's records.
    return name != nullptr && AIModel::IsValidScriptName(String(name), AIModel::kMaximumNameLength);
}

} // namespace

// Returns false for null, for a plug-in already listed and for a full list. Once listed it counts
// as added: a package or function refused while publishing is logged at most and does not change
// the result.
bool AIRuntime::AddPlugin(K7ZX::Plugin* plugin)
{
    if (plugin == nullptr)
        return false;
    for (const K7ZX::Plugin* listed : plugins)
        if (listed == plugin)
            return false;
    // A plug-in the list cannot hold is refused: it would vanish from the state when the
    // state is rebuilt, while its loader believed it registered.
    if (plugins.Add(plugin) == kInvalidIndex)
        return false;
    // With no Lua state open this publishes nothing and still succeeds; being listed, the plug-in
    // is reached by a later RegisterAllPluginPackages.
    RegisterPluginPackages(plugin);
    K7ZX::AIEngineAPI* api = plugin->GetAIEngineAPI();
    if (api != nullptr)
        AINativeAPI::RegisterFunctions(api);
    return true;
}

// Called while the plug-in's library is still loaded: its packages are asked once more for the
// records to forget.
void AIRuntime::RemovePlugin(K7ZX::Plugin* plugin)
{
    // AddPlugin refuses duplicates, so there is at most one entry to remove.
    for (u32 i = 0; i < plugins.GetCount(); ++i) {
        if (plugins[i] == plugin) {
            plugins.RemoveAt(i);
            break;
        }
    }
    const u32 count = plugin != nullptr ? plugin->GetAIPackageCount() : 0;
    for (u32 i = 0; i < count; ++i) {
        K7ZX::PluginPackage* package = plugin->GetAIPackageAt(i);
        if (package == nullptr)
            continue;
        // Entries are set to null, not removed, because each wrapper carries its function's
        // position as a number in its source. With functions at 0, 1 and 2, forgetting 1 must
        // leave the last one at 2. Readers of either native list must therefore expect null
        // entries.
        for (u32 f = 0; f < package->GetFunctionCount(); ++f)
            for (const K7ZX::AIFunction*& listed : nativeFunctions)
                if (listed != nullptr && listed == package->GetFunctionAt(f))
                    listed = nullptr;
        for (u32 c = 0; c < package->GetConstantCount(); ++c)
            for (const K7ZX::AIConstant*& listed : nativeConstants)
                if (listed != nullptr && listed == package->GetConstantAt(c))
                    listed = nullptr;
        const char* name = package->GetName();
        // The same name test as in publishing, so a package refused there touches no global here.
        // Setting the global to nil drops the table with its wrappers and constants together.
        if (state != nullptr && IsScriptIdentifier(name)) {
            lua50_pushstring(state, name);
            lua50_pushnil(state);
            lua50_rawset(state, LUA50_GLOBALSINDEX);
        }
    }
}

bool AIRuntime::RegisterPluginPackages(K7ZX::Plugin* plugin)
{
    if (plugin == nullptr || state == nullptr)
        return true;
    const u32 count = plugin->GetAIPackageCount();
    for (u32 i = 0; i < count; ++i) {
        K7ZX::PluginPackage* package = plugin->GetAIPackageAt(i);
        if (package != nullptr)
            PublishPluginPackage(*package);
        // Each wrapper line is compiled as a chunk of its own, which is garbage once run; it is
        // collected per package rather than per function.
        CollectGarbage(true);
    }
    return true;
}

bool AIRuntime::RegisterAllPluginPackages()
{
    // Publishing appends to the native lists, so unless ClearNativeLists ran first, every function
    // would be listed again under a new position.
    for (u32 i = 0; i < plugins.GetCount(); ++i)
        RegisterPluginPackages(plugins[i]);
    return true;
}

void AIRuntime::ClearNativeLists(bool withPlugins)
{
    nativeFunctions.RemoveAll(withPlugins, false);
    nativeConstants.RemoveAll(withPlugins, false);
    if (withPlugins)
        plugins.RemoveAll(true, false);
}

void AIRuntime::PublishPluginPackage(K7ZX::PluginPackage& package)
{
    const char* name = package.GetName();
    if (name == nullptr || name[0] == '\0')
        return;
    if (!IsScriptIdentifier(name)) {
        Log::WarningF(LogCategory::Scripting, "Refused native package '%s': its name is not a script identifier", name);
        return;
    }
    // The new table replaces whatever the global of that name held. It must exist before the
    // function lines run, since each one assigns a field of it.
    lua50_pushstring(state, name);
    lua50_newtable(state);
    lua50_rawset(state, LUA50_GLOBALSINDEX);
    const u32 functionCount = package.GetFunctionCount();
    for (u32 i = 0; i < functionCount; ++i)
        PublishPluginFunction(name, package.GetFunctionAt(i));
    // Constants are set through the C interface, not through source text, so their names need no
    // identifier test. Coming after the functions, a constant replaces a function of the same
    // name.
    lua50_pushstring(state, name);
    lua50_rawget(state, LUA50_GLOBALSINDEX);
    const u32 constantCount = package.GetConstantCount();
    for (u32 i = 0; i < constantCount; ++i) {
        const K7ZX::AIConstant* constant = package.GetConstantAt(i);
        if (constant == nullptr || constant->name == nullptr)
            continue;
        nativeConstants.Add(constant);
        lua50_pushstring(state, constant->name);
        if (constant->type == K7ZX::AIConstant::kTypeString)
            lua50_pushstring(state, constant->value.string != nullptr ? constant->value.string : "");
        else if (constant->type == K7ZX::AIConstant::kTypeNumber)
            lua50_pushnumber(state, constant->value.number);
        else
            lua50_pushnil(state);
        // The key and value lie above the package table, which puts it at -3.
        lua50_rawset(state, -3);
    }
    lua50_pop(state, 1);
}

// The wrapper passes the function's position in the list; a function whose line cannot be
// composed whole is refused and takes no position.
bool AIRuntime::PublishPluginFunction(const char* packageName, const K7ZX::AIFunction* function)
{
    if (function == nullptr)
        return false;
    if (!IsScriptIdentifier(function->name)) {
        Log::WarningF(LogCategory::Scripting, "Refused native function '%s.%s': its name is not a script identifier",
                      packageName, function->name != nullptr ? function->name : "");
        return false;
    }
    char line[kGlueLineSize];
    // The count is read before the function is added, so it equals the position Add will give.
    // With three functions listed, the wrapper passes 3.
    const int written =
        std::snprintf(line, sizeof(line), "%s.%s=function(...)return ai.callNativePluginFunction(%u,unpack(arg))end\n",
                      packageName, function->name, nativeFunctions.GetCount());
    // snprintf returns the length the whole line needs without its NUL, so 254 characters still
    // fit and 255 are refused.
    if (written < 0 || static_cast<u32>(written) >= sizeof(line)) {
        Log::WarningF(LogCategory::Scripting, "Refused native function '%s.%s': name too long", packageName,
                      function->name);
        return false;
    }
    // Listed before its line runs, so the position is already valid when the wrapper appears in
    // the state.
    if (nativeFunctions.Add(function) == kInvalidIndex)
        return false;
    return RunString(line);
}

} // namespace Corvane::EngineCore
