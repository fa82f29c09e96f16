/*
 * Keeps the cloud text in one local file and answers reads through the client bridge. Create and
 * Synchronize only log a line; the folder must be set before a read or write can reach the file.
 */
#include "Shell/CloudStore.h"

#include "Shell/AtomicFile.h"
#include "Shell/ClientBridge.h"

namespace {

constexpr const char* kSaveKey = "sSaveDate";
std::string storeFolder;

std::string KeyPath() { return storeFolder + "/" + kSaveKey; }

} // namespace

void ICloud_SetStoreFolder(const std::string& folder) { storeFolder = folder; }

void ICloud_Create() { ClientBridge_Log("iCloud setup"); }

void ICloud_Synchronize() { ClientBridge_Log("Synchronizing iCloud"); }

void ICloud_GetContent()
{
    std::string text;
    if (!storeFolder.empty() && AtomicFile::Read(KeyPath(), text)) {
        ClientBridge_GameLog("iCloud data retrieved.");
        ClientBridge_SendCloudContent(text.c_str());
        return;
    }
    ClientBridge_GameLog("No data on iCloud.");
    // Finding nothing is answered too, with empty text, so both outcomes send the game a reply.
    ClientBridge_SendCloudContent("");
}

void ICloud_SetContent(const char* text)
{
    ClientBridge_GameLog("Updating iCloud");
    if (storeFolder.empty() || !AtomicFile::Write(KeyPath(), text != nullptr ? text : ""))
        ClientBridge_GameLog(("Updating iCloud failed: cannot write " + KeyPath()).c_str());
}
