#pragma once

#include "EngineCore/LowLevel/Core/GameBudget.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// The achievement service of the player: the local player is always signed in, and reported
// achievements are kept at 100 % in a file ("identifier<TAB>percent" lines) of the player's
// home folder, so that they survive from one run to the next. Answers go back to the game as
// events of the "ios_gamecenter" model.
class GameCenterController {
public:
    // The longest identifier a report may name: the service's identifiers are short names.
    static constexpr std::size_t kMaxIdentifierBytes = 256;
    // What one kept achievement or one unanswered report costs the game budget besides its
    // identifier's bytes (the map's node, the report's record).
    static constexpr std::size_t kEntryBytes = 96;

    explicit GameCenterController(std::string file);

    void AuthenticateLocalPlayer();
    // Lists the achievements in the log, then tells the game the screen was closed.
    void ShowGameCenter();
    // An identifier that is empty, too long, holds a tab or a line break, or that the game
    // budget has no room for is answered at once as a failure (one line). Others are kept and
    // answered by the next Flush.
    void ReportAchievement(const std::string& identifier, float percentComplete);
    // Writes the file once for all the reports since the last flush, when they changed it, and
    // answers each of them: all succeed, or, when the file cannot be written, all fail and are
    // forgotten. Once per frame: a game reporting in a loop costs one write per frame.
    void Flush();
    const std::map<std::string, float>& GetAchievements() const { return achievements; }

private:
    struct Report {
        std::map<std::string, float>::iterator entry;
        bool known;
        float previous;
    };
    bool Save() const;

    std::string file;
    std::map<std::string, float> achievements;
    std::vector<Report> reports;
    bool changed = false;
    // What the unanswered reports took from the budget.
    std::size_t batchBytes = 0;
    // The kept achievements reported in this run, and the unanswered reports.
    Corvane::EngineCore::GameBudgetShare share;
};

// The process-wide controller: created at the end of the launch sequence with the file that
// keeps the achievements; requests before it exists are answered as failures.
void GameCenter_Create(const std::string& file);
// Flushes, then forgets the controller (the player's stop, tests).
void GameCenter_Destroy();
void GameCenter_Login();
void GameCenter_Show();
void GameCenter_ReportAchievement(const char* identifier);
// The end of a frame: writes and answers the frame's reports (GameCenterController::Flush).
void GameCenter_Flush();
