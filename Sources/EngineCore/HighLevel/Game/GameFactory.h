#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class Game;

// The kernel's registry of loaded games. Until the game subsystem lands its games load
// empty and it keeps no native plug-in records.
class GameFactory {
public:
    GameFactory();
    ~GameFactory();
    GameFactory(const GameFactory&) = delete;
    GameFactory& operator=(const GameFactory&) = delete;

    Game* GetGame(const String& name);
    bool RemoveGame(Game* game);
    void StopAllGames();
    void Dump();

    u32 GetGameCount() const { return games.GetCount(); }
    Game* GetGameAt(u32 index) const { return index < games.GetCount() ? games[index] : nullptr; }
    const String& GetGamesFolder() const { return gamesFolder; }

private:
    Array<Game*> games;
    String gamesFolder;
};

} // namespace Corvane::EngineCore
