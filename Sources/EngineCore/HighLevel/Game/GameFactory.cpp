/*
 * Keeps a list of loaded games that holds no references of its own: lookups hand references to
 * callers, and a game leaves the list when its last one goes. Persistent plug-in records sit in a
 * separate table whose libraries are closed only in the destructor, after the games have been
 * released.
 */
#include "EngineCore/HighLevel/Game/GameFactory.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/DynamicLibrary.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

GameFactory::GameFactory() : gamesFolder("Games/") { ServiceTrace::Record("GameFactory::GameFactory"); }

GameFactory::~GameFactory()
{
    ServiceTrace::Record("GameFactory::~GameFactory");
    Dump();
    // A game removes itself from the list when its last reference goes.
    while (!games.IsEmpty())
        games[0]->Release();
    for (u32 i = 0; i < persistentPlugins.GetCount(); ++i)
        CloseLibrary(persistentPlugins.GetValueAt(i));
    persistentPlugins.RemoveAll(true);
}

// Each successful call gives the caller one reference to release, whether the game was found or
// newly loaded; asking twice for one name therefore takes two releases.
Game* GameFactory::GetGame(const String& name)
{
    for (Game* game : games) {
        if (game->GetName() == name) {
            game->AddRef();
            return game;
        }
    }
    Game* game = CORVANE_NEW(Game, MemoryCategory::None);
    if (game == nullptr)
        return nullptr;
    // Load builds the file path from the name and refuses an empty one, so the name must be set
    // first.
    game->SetName(name);
    if (!game->Load()) {
        game->Release();
        return nullptr;
    }
    // Listed only once loaded, so a failed load leaves no entry behind.
    games.Add(game);
    return game;
}

// Only unlists the game, without releasing it; false means it was not listed, as with one whose
// load failed.
bool GameFactory::RemoveGame(Game* game)
{
    for (u32 i = 0; i < games.GetCount(); ++i) {
        if (games[i] == game) {
            games.RemoveAt(i);
            return true;
        }
    }
    return false;
}

void GameFactory::StopAllGames()
{
    for (u32 i = 0; i < games.GetCount(); ++i)
        games[i]->Stop();
}

// The first record under a name stays; a later one is ignored and its library is not taken over.
void GameFactory::AddPluginInfo(const String& name, const PluginInfo& info)
{
    if (persistentPlugins.Find(name) != nullptr)
        return;
    persistentPlugins.Add(name, info);
}

namespace {
String& PlayerPluginsFolder()
{
    // Built on first use, so the folder can be set before a factory exists.
    static String folder;
    return folder;
}
} // namespace

void GameFactory::SetPlayerPluginsFolder(const String& folder) { PlayerPluginsFolder() = folder; }

const String& GameFactory::GetPlayerPluginsFolder() { return PlayerPluginsFolder(); }

void GameFactory::ReleaseLibrary(PluginInfo& info)
{
    Memory::Free(info.library, true);
    info.library = nullptr;
}

void GameFactory::CloseLibrary(PluginInfo& info)
{
    if (info.library == nullptr)
        return;
    info.library->Close();
    Memory::Free(info.library, true);
    // Makes a second call on this record do nothing; other copies of the record still hold the old
    // pointer.
    info.library = nullptr;
}

void GameFactory::Dump()
{
    Log::Message(LogCategory::None, "========================");
    Log::Message(LogCategory::None, "Dumping Game Factory :");
    Log::Message(LogCategory::None, "========================");
    Log::MessageF(LogCategory::None, "Games (%d) :", static_cast<int>(games.GetCount()));
    for (Game* game : games) {
        const char* name = game->GetName().IsEmpty() ? "Unknown" : game->GetName().GetBuffer();
        Log::MessageF(LogCategory::None, "    -> '%s' (%d)", name, static_cast<int>(game->GetRefCount()));
    }
    Log::Message(LogCategory::None, "========================");
}

} // namespace Corvane::EngineCore
