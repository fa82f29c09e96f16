/*
 * Ties the game's user table to the connections of a multiplayer session. Outbound, it announces
 * extra local users, diverts queued events onto connections and sends microphone data to
 * listeners; inbound, it creates, moves, renames and removes users as peers report them. Lookups
 * and changes in the user table are made under mutex, and the paths that both lock and send
 * release it before they send. The networkFrame and voiceBuffer members are scratch buffers reused
 * from call to call and emptied after use. Without a game or a connection manager, the sending
 * paths do nothing on the network.
 */
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/KWBIN/KWBINConnectionManager.h"
#include "ClientCore/Network/KWBIN/KWBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <vector>

namespace Corvane::ClientCore {

using namespace EngineCore;
using Frame = KWBINFrameHeader;

// Gives null until a network manager exists, so callers test the result before using it.
KWBINConnectionManager* GameManager::GetConnectionManager() const
{
    return networkManager != nullptr ? networkManager->GetKWBINConnectionManager() : nullptr;
}

bool GameManager::IsSessionConnected() const
{
    Kernel* kernel = Kernel::GetInstance();
    Kernel::ServerTable* table = kernel != nullptr ? kernel->GetServerTable() : nullptr;
    return table != nullptr && table->sessionStatus == Kernel::ServerTable::kStatusConnected;
}

// An id of 0 never matches, even when the table's currentServerId is itself 0.
bool GameManager::IsCurrentServer(u32 id) const
{
    Kernel* kernel = Kernel::GetInstance();
    Kernel::ServerTable* table = kernel != nullptr ? kernel->GetServerTable() : nullptr;
    return table != nullptr && id != 0 && table->currentServerId == id;
}

// Users created after the connection are announced once: their id is reserved with no
// connection, and the server is asked for theirs.
void GameManager::AnnounceLocalUsers()
{
    KWBINConnectionManager* connections = GetConnectionManager();
    if (game == nullptr || connections == nullptr || !IsSessionConnected())
        return;
    // The main connection is established once the server's version is known; on a host it is
    // the loopback, which is never connected but carries its users' frames all the same.
    KWBINRequest* main = connections->GetMainRequest();
    if (main == nullptr || main->serverVersion.load() < 2)
        return;
    // The ids are copied out under the mutex so that the connection calls below run without
    // holding it. The main user is left out, since only additional users need announcing.
    std::vector<u32> toAnnounce;
    mutex.Lock();
    u32 mainID = game->GetMainUserID();
    for (GamePlayer* user : game->GetLocalUsers())
        if (user->GetID() != mainID)
            toAnnounce.push_back(user->GetID());
    mutex.Unlock();
    for (u32 id : toAnnounce) {
        if (connections->HasUserRequest(id))
            continue;
        // The empty entry goes in before the frame is sent, so the id is already reserved when the
        // server answers. It is also what makes the HasUserRequest test skip this user on the next
        // call.
        connections->MapUserRequest(nullptr, id);
        main->SendSystemFrame(Frame::kIdentifyUser, id, 0, false);
    }
}

// An event for a remote user goes to its connection instead of the local queue; a scene event
// goes to the session and is also delivered here.
bool GameManager::RouteMessage(CommandBuffer& queue)
{
    // A true result means the record was handed to a connection and must not be delivered locally.
    // Every false result leaves the record to the local queue, including the scene event that was
    // also sent out.
    KWBINConnectionManager* connections = GetConnectionManager();
    if (game == nullptr || connections == nullptr || !IsSessionConnected())
        return false;
    u32 at = queue.GetReadPosition();
    // Seven bytes are needed to read the kind at offset 2 and the four-byte target at offsets 3 to
    // 6. The first test guards the unsigned subtraction: with a position of 10 and a length of 8,
    // the difference would wrap to a huge value and pass as enough data.
    if (at > queue.GetLength() || queue.GetLength() - at < 7)
        return false;
    const u8* record = queue.GetData() + at;
    u8 kind = record[2];
    u32 target = Frame::ReadU32(record + 3);
    if (kind == MessageManager::kSceneEvent && target != 0) {
        networkFrame.SetDataSize(0);
        connections->BuildMessageFrame(&queue, game->GetMainUserID(), target, &networkFrame);
        // The position is put back to the start of the record, because this event is still to be
        // read by local delivery.
        queue.SetReadPosition(at);
        if (networkFrame.GetLength() == 0)
            return false;
        // A host fans the frame out to its open, server-side connections that already have a user.
        // A client sends it once, on the main connection.
        if (connections->IsHosting()) {
            std::vector<KWBINRequest*> reached;
            for (KWBINRequest* request : connections->GetRequests()) {
                if (request == nullptr || request->IsClientSide() || request->IsClosed())
                    continue;
                if (connections->GetRequestUser(request, 0) == KWBINRequest::kNoUser)
                    continue;
                request->ForwardBroadcastFrame(networkFrame.GetLength(), networkFrame.GetData());
            }
        } else if (KWBINRequest* main = connections->GetMainRequest()) {
            main->ForwardMessageFrame(networkFrame.GetLength(), networkFrame.GetData());
        }
        networkFrame.SetDataSize(0);
        return false;
    }
    if (kind != MessageManager::kUserEvent)
        return false;
    // Only the lookup needs the lock; the answer is kept in a flag so that the forwarding below
    // runs unlocked. An unknown target counts as not local and may still have a connection.
    mutex.Lock();
    GamePlayer* user = game->FindPlayer(target);
    bool local = user != nullptr && user->IsLocal();
    mutex.Unlock();
    if (local)
        return false;
    KWBINRequest* request = connections->GetUserRequest(target);
    // An event for the server (server.sendEvent) goes to it on the main connection.
    if (request == nullptr && !connections->IsHosting() && IsCurrentServer(target))
        request = connections->GetMainRequest();
    if (request == nullptr)
        return false;
    networkFrame.SetDataSize(0);
    connections->BuildMessageFrame(&queue, game->GetMainUserID(), target, &networkFrame);
    // With no frame built, the position is restored so that the local queue can still read the
    // whole record. On success it stays where building the frame left it.
    if (networkFrame.GetLength() == 0) {
        queue.SetReadPosition(at);
        return false;
    }
    request->ForwardMessageFrame(networkFrame.GetLength(), networkFrame.GetData());
    networkFrame.SetDataSize(0);
    return true;
}

void GameManager::SendVoiceStreams()
{
    KWBINConnectionManager* connections = GetConnectionManager();
    if (game == nullptr)
        return;
    // The table is walked by position, with the lock taken anew for each step, so it is not held
    // while voice data is read and sent. The count is read again each time, and the loop ends once
    // the index reaches it.
    for (u32 index = 0;; ++index) {
        mutex.Lock();
        const IntegerHashTable<GamePlayer*>& users = game->GetUsers();
        GamePlayer* user = index < users.GetCount() ? users.GetValueAt(index) : nullptr;
        bool more = index < users.GetCount();
        mutex.Unlock();
        if (!more)
            break;
        if (user == nullptr || !user->IsLocal())
            continue;
        u8 channels = 0;
        u16 rate = 0;
        voiceBuffer.SetDataSize(0);
        // The microphone is read before the listeners are considered, so data from a user nobody
        // listens to is read and then discarded at the end of the pass.
        if (!user->ReadMicrophoneData(voiceBuffer, channels, rate))
            continue;
        std::vector<u32> listeners(user->GetDiffusionList().begin(), user->GetDiffusionList().end());
        if (!listeners.empty() && connections != nullptr) {
            u32 id = user->GetID();
            // A user's dedicated voice connection is preferred, with the ordinary user connection
            // as the fallback.
            auto connectionOf = [&](u32 who) {
                KWBINRequest* request = connections->GetUserVoiceRequest(who);
                return request != nullptr ? request : connections->GetUserRequest(who);
            };
            // The flag is cleared only after the notice has been handed to the user's connection.
            // Without a connection it stays set, and a later pass tries again.
            if ((user->GetFlags() & GamePlayer::kFlagDiffusionListChanged) != 0) {
                if (KWBINRequest* own = connections->GetUserRequest(id)) {
                    own->SendSystemFrame(Frame::kDiffusionList, id, 0, false);
                    user->SetFlags(user->GetFlags() & ~GamePlayer::kFlagDiffusionListChanged);
                }
            }
            // The channel count sits above the 16-bit rate in one value: 1 channel at 48000 gives
            // 65536 + 48000 = 113536. The same buffer is source and destination, so from here on
            // it holds the frame rather than the raw samples.
            connections->BuildVoiceFrame(&voiceBuffer, id, 0, (u32(channels) << 16) | rate, voiceBuffer);
            // A client sends one copy on the speaker's own connection, whatever the number of
            // listeners. A host sends to each listener's connection and skips the loopback.
            if (!connections->IsHosting()) {
                if (KWBINRequest* own = connectionOf(id))
                    own->ForwardStreamFrame(voiceBuffer.GetLength(), voiceBuffer.GetData());
            } else {
                for (u32 listener : listeners)
                    if (KWBINRequest* to = connectionOf(listener); to != nullptr && !to->IsLoopback())
                        to->ForwardStreamFrame(voiceBuffer.GetLength(), voiceBuffer.GetData());
            }
        }
        voiceBuffer.SetDataSize(0);
    }
}

// Remote users ---------------------------------------------------------------------------------------------

bool GameManager::HasRoomForRemotePlayer(u32 userID)
{
    if (game == nullptr)
        return false;
    mutex.Lock();
    bool room = HasRoomForRemotePlayerLocked(userID);
    mutex.Unlock();
    return room;
}

// A known user always has its place. A new one needs a real id (the no-user id would make the
// game choose one) and fewer remote users than the session may hold; past that the rest are
// dropped, told once until there is room again.
bool GameManager::HasRoomForRemotePlayerLocked(u32 userID)
{
    // The caller must hold mutex, because this walks the user table and updates the logging flag.
    if (game->FindPlayer(userID) != nullptr)
        return true;
    if (userID == GamePlayer::kNoUserID)
        return false;
    KWBINConnectionManager* connections = GetConnectionManager();
    const u32 cap =
        connections != nullptr ? connections->GetMaxSessionUsers() : KWBINConnectionManager::kDefaultMaxSessionUsers;
    const IntegerHashTable<GamePlayer*>& users = game->GetUsers();
    u32 remote = 0;
    for (u32 i = 0; i < users.GetCount(); ++i)
        remote += users.GetValueAt(i) != nullptr && !users.GetValueAt(i)->IsLocal() ? 1 : 0;
    // With a cap of 16, a new user is accepted while 15 remote users are present and refused at
    // 16. Local users do not count. Acceptance also rearms the warning, so the next time the
    // session fills up it is logged again.
    if (remote < cap) {
        remotePlayersDropLogged = false;
        return true;
    }
    if (!remotePlayersDropLogged)
        Log::WarningF(LogCategory::Network, "Multiplayer session holds %u remote users: user %u and any more dropped",
                      cap, userID);
    remotePlayersDropLogged = true;
    return false;
}

void GameManager::SetRemotePlayerScene(u32 userID, u32 sceneID)
{
    if (game == nullptr)
        return;
    mutex.Lock();
    GamePlayer* user = game->FindPlayer(userID);
    // The locked variant is used because mutex is already held, which keeps the room check and the
    // creation in one step.
    if (user == nullptr && HasRoomForRemotePlayerLocked(userID)) {
        user = game->CreatePlayer(i32(userID), 0x80000000u, 0x80000000u);
        if (user != nullptr)
            user->SetLocal(false);
    }
    // A new user has been marked as not local by now, so it passes this test and gets its scene at
    // once. A local user's scene is never overwritten by a peer's report.
    if (user != nullptr && !user->IsLocal())
        user->SetSceneID(sceneID);
    mutex.Unlock();
}

// A peer's report never removes a local user: it is told to leave instead.
void GameManager::RemovePlayer(u32 userID)
{
    if (game == nullptr)
        return;
    mutex.Lock();
    GamePlayer* user = game->FindPlayer(userID);
    bool exists = user != nullptr;
    bool local = exists && user->IsLocal();
    if (exists && !local)
        game->DestroyPlayer(userID);
    mutex.Unlock();
    if (local)
        if (KWBINConnectionManager* connections = GetConnectionManager())
            if (KWBINRequest* request = connections->GetUserRequest(userID))
                request->SendSystemFrame(Frame::kLeaveSession, userID, 0, false);
}

void GameManager::RemovePlayerAt(u32 index)
{
    if (game == nullptr)
        return;
    mutex.Lock();
    const IntegerHashTable<GamePlayer*>& users = game->GetUsers();
    GamePlayer* user = index < users.GetCount() ? users.GetValueAt(index) : nullptr;
    u32 id = user != nullptr ? user->GetID() : 0;
    // The mutex is released first because RemovePlayer takes it itself. A position past the end or
    // an empty slot removes nothing.
    mutex.Unlock();
    if (user != nullptr)
        RemovePlayer(id);
}

void GameManager::RemoveRemotePlayers()
{
    if (game == nullptr)
        return;
    for (u32 index = 0;;) {
        mutex.Lock();
        const IntegerHashTable<GamePlayer*>& users = game->GetUsers();
        bool more = index < users.GetCount();
        GamePlayer* user = more ? users.GetValueAt(index) : nullptr;
        bool remote = user != nullptr && !user->IsLocal();
        mutex.Unlock();
        if (!more)
            break;
        // After a removal the index stays put, so whichever user now holds that position is
        // examined next; advancing would skip it. Local users and empty slots are stepped over.
        if (remote)
            RemovePlayerAt(index);
        else
            ++index;
    }
}

// Renames a user when the new id is free; the old id leaves the connection tables either way.
bool GameManager::ChangePlayerID(u32 oldID, u32 newID)
{
    // The no-user id is refused before the connection tables are touched. Equal ids count as
    // success and change nothing.
    if (newID == GamePlayer::kNoUserID && oldID != newID)
        return false;
    if (KWBINConnectionManager* connections = GetConnectionManager())
        if (oldID != newID)
            connections->UnmapUser(oldID);
    if (game == nullptr || oldID == newID)
        return true;
    mutex.Lock();
    // The test for a free id and the rename share one lock, so no other holder of mutex can take
    // the new id in between.
    bool changed = game->FindPlayer(newID) == nullptr && game->ChangePlayerID(oldID, newID);
    mutex.Unlock();
    if (changed)
        savesFolderCreated = 0;
    return changed;
}

void GameManager::OnPlayerSceneChanged(GamePlayer* user, void* manager)
{
    auto* self = static_cast<GameManager*>(manager);
    KWBINConnectionManager* connections = self != nullptr ? self->GetConnectionManager() : nullptr;
    if (user == nullptr || !user->IsLocal() || connections == nullptr || !self->IsSessionConnected())
        return;
    // A scene id of 0 means the user has left its scene and is reported with a different frame
    // kind.
    if (KWBINRequest* request = connections->GetUserRequest(user->GetID()))
        request->SendSystemFrame(user->GetSceneID() != 0 ? Frame::kUserScene : Frame::kUserNoScene, user->GetID(), 0,
                                 false);
}

void GameManager::OnPlayerDestroyed(GamePlayer* user, void* manager)
{
    auto* self = static_cast<GameManager*>(manager);
    KWBINConnectionManager* connections = self != nullptr ? self->GetConnectionManager() : nullptr;
    if (user == nullptr || !user->IsLocal() || connections == nullptr)
        return;
    KWBINRequest* request = connections->GetUserRequest(user->GetID());
    // Leaving is reported only to a remote host. Unlike the scene callback, this one does not
    // require the session to be connected.
    if (request != nullptr && request->IsRemoteHost())
        request->SendSystemFrame(Frame::kLeaveSession, user->GetID(), 0, false);
}

} // namespace Corvane::ClientCore
