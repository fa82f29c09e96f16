#pragma once

#include <map>
#include <string>

// The achievement service of the player: the local player is always signed in, and reported
// achievements are kept at 100 % in a file ("identifier<TAB>percent" lines) of the player's
// home folder, so that they survive from one run to the next. Answers go back to the game as
// events of the "ios_gamecenter" model.
class GameCenterController {
public:
    explicit GameCenterController(std::string file);

    void AuthenticateLocalPlayer();
    // Lists the achievements in the log, then tells the game the screen was closed.
    void ShowGameCenter();
    void ReportAchievement(const std::string& identifier, float percentComplete);
    const std::map<std::string, float>& GetAchievements() const { return achievements; }

private:
    bool Save() const;

    std::string file;
    std::map<std::string, float> achievements;
};

// The process-wide controller: created at the end of the launch sequence with the file that
// keeps the achievements; requests before it exists are answered as failures.
void GameCenter_Create(const std::string& file);
// Forgets the controller (tests).
void GameCenter_Destroy();
void GameCenter_Login();
void GameCenter_Show();
void GameCenter_ReportAchievement(const char* identifier);
