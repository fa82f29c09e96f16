#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

namespace K7ZX {
class Plugin;
}

class DynamicLibrary;
class Game;

// The kernel's registry of loaded games: it creates a game by name and loads its game file,
// hands out further references to a game already loaded, stops every game at shutdown and
// keeps the native plug-in libraries that stay loaded for the life of the engine.
class GameFactory {
public:
    // One registered native plug-in. The record is copied between tables; the library is
    // closed and freed once, by the game for plug-ins that are not persistent and by the
    // factory for persistent ones.
    struct PluginInfo {
        DynamicLibrary* library = nullptr;
        K7ZX::Plugin* plugin = nullptr;
        String name;
        u8 persistent = 0;
    };

    // The player's own plug-in folder (ending in "/"): plug-ins there are trusted by where they
    // lie, as a system library folder is. Empty (the default): there is none.
    static void SetPlayerPluginsFolder(const String& folder);
    static const String& GetPlayerPluginsFolder();

    GameFactory();
    ~GameFactory();
    GameFactory(const GameFactory&) = delete;
    GameFactory& operator=(const GameFactory&) = delete;

    Game* GetGame(const String& name);
    bool RemoveGame(Game* game);
    void StopAllGames();
    void AddPluginInfo(const String& name, const PluginInfo& info);
    void Dump();

    u32 GetGameCount() const { return games.GetCount(); }
    Game* GetGameAt(u32 index) const { return index < games.GetCount() ? games[index] : nullptr; }
    const String& GetGamesFolder() const { return gamesFolder; }
    const StringHashTable<PluginInfo>& GetPersistentPlugins() const { return persistentPlugins; }

    // Closes and frees the library of a plug-in record (nothing without one).
    static void CloseLibrary(PluginInfo& info);
    // Frees a persistent record's library handle and leaves the library loaded.
    static void ReleaseLibrary(PluginInfo& info);

private:
    Array<Game*> games;
    String gamesFolder;
    StringHashTable<PluginInfo> persistentPlugins;
};

} // namespace Corvane::EngineCore
