/*
 * Stands in for an achievement service with a local text file and answers the game through the
 * client bridge. The constructor loads the file into a map; ReportAchievement changes the map at
 * once but only queues the answer, and Flush writes the map and then answers the whole batch.
 * Until then each queued report holds what is needed to undo it. The free functions forward to one
 * process-wide controller and answer by themselves while there is none.
 */
#include "Shell/GameCenterController.h"

#include "Shell/AtomicFile.h"
#include "Shell/ClientBridge.h"

#include "EngineCore/LowLevel/Core/LogBudget.h"

#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

using Corvane::EngineCore::LogBudget;

std::unique_ptr<GameCenterController> controller;

// The identifier as a game's text in a line: its first bytes only.
std::string Quoted(const std::string& identifier)
{
    const int length = LogBudget::LongQuoteLength(identifier.c_str());
    return identifier.substr(0, static_cast<std::size_t>(length)) + LogBudget::LongQuoteCut(identifier.c_str());
}

} // namespace

GameCenterController::GameCenterController(std::string path) : file(std::move(path))
{
    std::string text;
    // A file that cannot be read leaves the map empty, and the controller works on from there.
    if (!AtomicFile::Read(file, text))
        return;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The last tab separates the fields. Lines with no tab or no identifier are skipped, and a
        // percent that is not a number loads as 0.
        const std::size_t tab = line.rfind('\t');
        if (tab != std::string::npos && tab > 0)
            achievements[line.substr(0, tab)] = std::strtof(line.c_str() + tab + 1, nullptr);
    }
}

void GameCenterController::AuthenticateLocalPlayer()
{
    ClientBridge_GameLog("Player authenticated to Game Center");
    ClientBridge_SendLoginResult(1);
}

void GameCenterController::ShowGameCenter()
{
    for (const auto& [identifier, percent] : achievements)
        ClientBridge_GameLog((Quoted(identifier) + " " + std::to_string(static_cast<int>(percent)) + " %").c_str());
    ClientBridge_SendGameCenterFinished();
}

void GameCenterController::ReportAchievement(const std::string& identifier, float percentComplete)
{
    // A line break or tab would split the file's lines.
    const bool storable = !identifier.empty() && identifier.size() <= kMaxIdentifierBytes &&
                          identifier.find_first_of("\t\r\n") == std::string::npos;
    // A refused identifier gets the end iterator, which is not used further: the function returns
    // before touching the entry.
    auto entry = storable ? achievements.find(identifier) : achievements.end();
    const bool known = entry != achievements.end();
    // The report's record costs 96 bytes; a new achievement adds its node and name. A new 20-byte
    // identifier costs 96 + 20 + 96 = 212, a known one 96.
    const std::size_t cost = kEntryBytes + (known ? 0 : identifier.size() + kEntryBytes);
    if (!storable || !share.Take(cost, "An achievement report")) {
        const std::string head = identifier.substr(0, LogBudget::kQuotedBytes);
        ClientBridge_GameLog(("Error in reporting achievements: cannot store '" + head +
                              LogBudget::QuoteCut(identifier.c_str()) + "'")
                                 .c_str());
        ClientBridge_SendReportAchievementResult(0, identifier.c_str());
        return;
    }
    const float previous = known ? entry->second : 0.0f;
    if (!known)
        entry = achievements.emplace(identifier, percentComplete).first;
    // Repeating a stored value leaves this as it was, so a batch of such repeats is answered
    // without writing the file.
    changed = changed || !known || previous != percentComplete;
    entry->second = percentComplete;
    // Keeping the iterator is sound because a std::map's iterators survive insertions and the
    // erasure of other entries.
    reports.push_back({entry, known, previous});
    // Remembered for Flush: of the 212 bytes above, a successful write gives back 96 and keeps 116
    // charged, while a failed one gives back all 212.
    batchBytes += cost;
    ClientBridge_GameLog("Achievement reported to GC");
}

void GameCenterController::Flush()
{
    if (reports.empty())
        return;
    const bool saved = !changed || Save();
    // The names are copied first, because undoing a failed batch erases entries that the reports
    // point to.
    std::vector<std::string> identifiers;
    identifiers.reserve(reports.size());
    for (const Report& report : reports)
        identifiers.push_back(report.entry->first);
    if (!saved) {
        ClientBridge_GameLog(("Error in reporting achievements: cannot store " + std::to_string(reports.size()) +
                              " reports in " + file)
                                 .c_str());
        // Newest first: a name reported twice is restored, then erased by its first report.
        for (auto report = reports.rbegin(); report != reports.rend(); ++report) {
            if (report->known)
                report->entry->second = report->previous;
            else
                achievements.erase(report->entry);
        }
    }
    // The reports' records go back; the achievements they added stay charged while kept.
    share.ShrinkTo(share.GetBytes() - (saved ? reports.size() * kEntryBytes : batchBytes));
    // The batch is emptied before the answers go out, so a report made in response to one would
    // join the next batch.
    reports.clear();
    changed = false;
    batchBytes = 0;
    for (const std::string& identifier : identifiers)
        ClientBridge_SendReportAchievementResult(saved ? 1 : 0, identifier.c_str());
}

bool GameCenterController::Save() const
{
    // The whole map is rewritten in identifier order, with the fraction of each percent dropped:
    // 99.9 is stored as 99.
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

void GameCenter_Destroy()
{
    // Reports still waiting are written and answered while the controller exists; the call does
    // nothing when there is none.
    GameCenter_Flush();
    controller.reset();
}

void GameCenter_Flush()
{
    if (controller != nullptr)
        controller->Flush();
}

void GameCenter_Login()
{
    if (controller == nullptr) {
        ClientBridge_SendLoginResult(0);
        return;
    }
    ClientBridge_GameLog("GC CONTROLLER authentication");
    controller->AuthenticateLocalPlayer();
}

void GameCenter_Show()
{
    if (controller == nullptr) {
        // The game is told the screen closed even though nothing was shown, so it is not left
        // waiting.
        ClientBridge_SendGameCenterFinished();
        return;
    }
    ClientBridge_GameLog("GC CONTROLLER showing");
    controller->ShowGameCenter();
}

void GameCenter_ReportAchievement(const char* identifier)
{
    // Null becomes the empty identifier, which ReportAchievement answers as a failure.
    const char* text = identifier != nullptr ? identifier : "";
    if (controller == nullptr) {
        ClientBridge_SendReportAchievementResult(0, text);
        return;
    }
    ClientBridge_GameLog("GC CONTROLLER reporting");
    controller->ReportAchievement(text, 100.0f);
}
