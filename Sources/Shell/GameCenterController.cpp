#include "Shell/GameCenterController.h"

#include "Shell/AtomicFile.h"
#include "Shell/ClientBridge.h"

#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

std::unique_ptr<GameCenterController> controller;

} // namespace

GameCenterController::GameCenterController(std::string path) : file(std::move(path))
{
    std::string text;
    if (!AtomicFile::Read(file, text))
        return;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.rfind('\t');
        if (tab != std::string::npos && tab > 0)
            achievements[line.substr(0, tab)] = std::strtof(line.c_str() + tab + 1, nullptr);
    }
}

void GameCenterController::AuthenticateLocalPlayer()
{
    ClientBridge_Log("Player authenticated to Game Center");
    ClientBridge_SendLoginResult(1);
}

void GameCenterController::ShowGameCenter()
{
    for (const auto& [identifier, percent] : achievements)
        ClientBridge_Log((identifier + " " + std::to_string(static_cast<int>(percent)) + " %").c_str());
    ClientBridge_SendGameCenterFinished();
}

void GameCenterController::ReportAchievement(const std::string& identifier, float percentComplete)
{
    // A line break or tab would split the file's lines.
    const bool storable = !identifier.empty() && identifier.find_first_of("\t\r\n") == std::string::npos;
    float previous = 0.0f;
    const bool known = achievements.count(identifier) != 0;
    if (known)
        previous = achievements[identifier];
    if (storable)
        achievements[identifier] = percentComplete;
    if (!storable || !Save()) {
        if (storable && known)
            achievements[identifier] = previous;
        else if (storable)
            achievements.erase(identifier);
        ClientBridge_Log(("Error in reporting achievements: cannot store '" + identifier + "' in " + file).c_str());
        ClientBridge_SendReportAchievementResult(0, identifier.c_str());
        return;
    }
    ClientBridge_Log("Achievement reported to GC");
    ClientBridge_SendReportAchievementResult(1, identifier.c_str());
}

bool GameCenterController::Save() const
{
    std::string text;
    for (const auto& [identifier, percent] : achievements)
        text += identifier + "\t" + std::to_string(static_cast<int>(percent)) + "\n";
    return AtomicFile::Write(file, text);
}

void GameCenter_Create(const std::string& file)
{
    controller = std::make_unique<GameCenterController>(file);
    ClientBridge_Log("GC CONTROLLER initialized");
}

void GameCenter_Destroy() { controller.reset(); }

void GameCenter_Login()
{
    if (controller == nullptr) {
        ClientBridge_SendLoginResult(0);
        return;
    }
    ClientBridge_Log("GC CONTROLLER authentication");
    controller->AuthenticateLocalPlayer();
}

void GameCenter_Show()
{
    if (controller == nullptr) {
        ClientBridge_SendGameCenterFinished();
        return;
    }
    ClientBridge_Log("GC CONTROLLER showing");
    controller->ShowGameCenter();
}

void GameCenter_ReportAchievement(const char* identifier)
{
    const char* text = identifier != nullptr ? identifier : "";
    if (controller == nullptr) {
        ClientBridge_SendReportAchievementResult(0, text);
        return;
    }
    ClientBridge_Log("GC CONTROLLER reporting");
    controller->ReportAchievement(text, 100.0f);
}
