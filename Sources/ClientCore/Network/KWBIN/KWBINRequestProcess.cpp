#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/KWBIN/KWBINConnectionManager.h"
#include "ClientCore/Network/KWBIN/KWBINRequest.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Corvane::ClientCore {

using namespace EngineCore;
using Frame = KWBINFrameHeader;

namespace {

// A name a script may give a session is what the EnterSession frame carries.
static_assert(Kernel::ServerTable::kMaxSessionNameLength + 9 == Frame::kDefaultMaxPayload);

// The current session's name in the kernel's server table; empty when none is chosen.
String CurrentSessionName()
{
    Kernel* kernel = Kernel::GetInstance();
    Kernel::ServerTable* table = kernel != nullptr ? kernel->GetServerTable() : nullptr;
    if (table == nullptr || table->currentServerId == 0 || table->currentSessionId == 0)
        return String();
    Kernel::ServerInfos* server = table->servers.Find(table->currentServerId);
    Kernel::SessionInfos* session = server != nullptr ? server->sessions.Find(table->currentSessionId) : nullptr;
    return session != nullptr ? session->name : String();
}

void AppendName(Buffer& out, const String& name)
{
    Frame::AppendU32(out, name.GetCharacterCount() + 1);
    out.AddData(name.GetCharacterCount() + 1, name.GetBuffer());
}

} // namespace

bool KWBINRequest::TakePending(std::vector<u32>& list, u32 id, bool front)
{
    pendingMutex.Lock();
    bool found = false;
    if (front) {
        found = !list.empty();
        if (found)
            list.erase(list.begin());
    } else {
        auto at = std::find(list.begin(), list.end(), id);
        found = at != list.end();
        if (found)
            list.erase(at);
    }
    pendingMutex.Unlock();
    return found;
}

// Frames built ---------------------------------------------------------------------------------------

bool KWBINRequest::BuildSystemFrames(u32 code, u32 user, u32 extra, Buffer& out, bool serverRole)
{
    KWBINConnectionManager* manager = GetConnectionManager();
    GameManager* gameManager = GetGameManager();
    if (manager == nullptr || gameManager == nullptr)
        return false;
    const bool serverFrame = serverRole && (clientSide == 0 || manager->IsHosting());
    u8 letter = serverFrame ? (clientVersion.load() > 1 ? Frame::kSystemToClient : Frame::kSystem)
                            : (serverVersion.load() > 1 ? Frame::kSystemToServer : Frame::kSystem);
    if (user == kNoUser) {
        if (!serverRole) {
            std::vector<u32> locals;
            gameManager->LockUsers();
            if (Game* game = gameManager->GetGame()) {
                const IntegerHashTable<GamePlayer*>& users = game->GetUsers();
                for (u32 i = 0; i < users.GetCount(); ++i)
                    if (users.GetValueAt(i) != nullptr && users.GetValueAt(i)->IsLocal())
                        locals.push_back(users.GetKeyAt(i));
            }
            gameManager->UnlockUsers();
            // A local user never carries the no-user id (ids are checked where they change),
            // and skipping it keeps this call from recurring on itself whatever the table holds.
            bool built = false;
            for (u32 id : locals)
                if (id != kNoUser)
                    built = BuildSystemFrames(code, id, extra, out, false) || built;
            return built;
        }
        Game* game = gameManager->GetGame();
        user = game != nullptr ? game->GetMainUserID() : 0;
    }
    const char* magic = manager->GetStreamMagic().GetBuffer();
    if (manager->GetStreamMagic().GetCharacterCount() != Frame::kMagicSize)
        return false;
    const u32 before = out.GetLength();
    const u32 applicationID = gameManager->GetApplicationID();
    switch (code) {
    case Frame::kEnterSession: {
        String name = CurrentSessionName();
        if (name.IsEmpty())
            break;
        Frame::Append(out, magic, letter, 8 + name.GetCharacterCount() + 1, user, code);
        Frame::AppendU32(out, applicationID);
        AppendName(out, name);
        if (serverFrame)
            BuildSystemFrames(Frame::kHello, user, 0, out, true);
        break;
    }
    case Frame::kLeaveSession:
        Frame::Append(out, magic, letter, 0, user, code);
        if (serverFrame)
            BuildSystemFrames(Frame::kHello, user, 0, out, true);
        break;
    case Frame::kHello:
        if (serverFrame) {
            Buffer list;
            u32 count = manager->GetSessionCount();
            Frame::AppendU32(list, count);
            for (u32 i = 0; i < count; ++i) {
                String name = manager->GetSessionNameAt(i);
                AppendName(list, name);
                Frame::AppendU32(list, manager->GetSessionUserCount(name));
            }
            if (clientVersion.load() < 2) {
                Frame::AppendU8(list, Frame::kIdMarker);
                Frame::AppendU32(list, user);
            }
            Frame::Append(out, magic, letter, list.GetLength(), user, code);
            out.AddData(list.GetLength(), list.GetData());
        } else {
            Frame::Append(out, magic, letter, 4, user, code);
            Frame::AppendU32(out, applicationID);
            pendingMutex.Lock();
            pendingHello.push_back(user);
            pendingMutex.Unlock();
        }
        break;
    case Frame::kUserScene: {
        gameManager->LockUsers();
        Game* game = gameManager->GetGame();
        GamePlayer* player = game != nullptr ? game->FindPlayer(user) : nullptr;
        u32 scene = player != nullptr ? player->GetSceneID() : 0;
        gameManager->UnlockUsers();
        if (player == nullptr)
            break;
        Frame::Append(out, magic, letter, 4, user, code);
        Frame::AppendU32(out, scene);
        break;
    }
    case Frame::kUserNoScene:
    case Frame::kPong:
    case Frame::kRefused:
        Frame::Append(out, magic, letter, 0, user, code);
        break;
    case Frame::kPing:
        manager->RestartPingTimer();
        Frame::Append(out, magic, letter, 0, user, code);
        break;
    case Frame::kDiffusionList: {
        std::vector<u32> ids;
        gameManager->LockUsers();
        Game* game = gameManager->GetGame();
        GamePlayer* player = game != nullptr ? game->FindPlayer(user) : nullptr;
        if (player != nullptr)
            ids.assign(player->GetDiffusionList().begin(), player->GetDiffusionList().end());
        gameManager->UnlockUsers();
        if (player == nullptr)
            break;
        Frame::Append(out, magic, letter, 8 + 4 * u32(ids.size()), user, code);
        Frame::AppendU32(out, 0);
        Frame::AppendU32(out, u32(ids.size()));
        for (u32 id : ids)
            Frame::AppendU32(out, id);
        break;
    }
    case Frame::kIdentify:
    case Frame::kIdentifyUser:
        if (serverFrame) {
            if (clientVersion.load() == 1)
                break;
            Frame::Append(out, magic, Frame::kSystemToClient, 10, code == Frame::kIdentify ? extra : user, code);
            Frame::AppendU8(out, Frame::kVersion);
            Frame::AppendU8(out, Frame::kIdMarker);
            Frame::AppendU32(out, extra);
            Frame::AppendU32(out, user);
        } else {
            if (serverVersion.load() == 1)
                break;
            Frame::Append(out, magic, Frame::kSystemToServer, 5, user, code);
            Frame::AppendU8(out, Frame::kVersion);
            Frame::AppendU32(out, applicationID);
            pendingMutex.Lock();
            pendingIdentify.push_back(user);
            pendingMutex.Unlock();
        }
        break;
    default:
        break;
    }
    return out.GetLength() > before;
}

// Frames received --------------------------------------------------------------------------------------

void KWBINRequest::HandOverMessages(u32 budget)
{
    GameManager* gameManager = GetGameManager();
    Game* game = gameManager != nullptr ? gameManager->GetGame() : nullptr;
    if (game == nullptr || game->GetMessageManager() == nullptr)
        return;
    // The records within the budget; what a record's size cannot account for goes with them
    // (the message manager refuses it).
    const u8* data = incomingMessages.GetData();
    const u32 length = incomingMessages.GetLength();
    u32 taken = 0;
    for (u32 records = 0; taken < length && records < budget; ++records) {
        if (length - taken < 2) {
            taken = length;
            break;
        }
        const u32 size = u32(Frame::ReadU16(data + taken)) + 2;
        taken = size <= length - taken ? taken + size : length;
    }
    if (taken >= length) {
        game->GetMessageManager()->AppendRawMessages(incomingMessages);
        incomingMessages.SetDataSize(0);
    } else {
        CommandBuffer due;
        due.AddData(taken, data);
        game->GetMessageManager()->AppendRawMessages(due);
        incomingMessages.RemoveFromStart(taken);
    }
    TrimStorage(incomingMessages, kKeptFrameStorage);
    incomingMessages.SetReadPosition(0);
}

bool KWBINRequest::Admits(u32 applicationID) const
{
    GameManager* gameManager = GetGameManager();
    KWBINConnectionManager* manager = GetConnectionManager();
    if (gameManager == nullptr || manager == nullptr)
        return false;
    u32 own = gameManager->GetApplicationID();
    if (applicationID == own || own == manager->GetWildcardApplicationID())
        return true;
    Game* game = gameManager->GetGame();
    return game != nullptr && !manager->GetRemoteDebugGameName().IsEmpty() &&
           game->GetName() == manager->GetRemoteDebugGameName();
}

// A connection speaks only about the users it holds.
bool KWBINRequest::OwnsUser(u32 user) const
{
    KWBINConnectionManager* manager = GetConnectionManager();
    return manager != nullptr && manager->GetUserRequest(user) == this;
}

// Maps an id to this connection unless it belongs to someone else: a user of this device, a
// user another connection holds, or one of the ids below 5 that a server never keeps.
bool KWBINRequest::ClaimUserID(u32 user)
{
    KWBINConnectionManager* manager = GetConnectionManager();
    GameManager* gameManager = GetGameManager();
    if (manager == nullptr || gameManager == nullptr || user <= kLastUnassignedUser || user == kNoUser)
        return false;
    gameManager->LockUsers();
    Game* game = gameManager->GetGame();
    GamePlayer* player = game != nullptr ? game->FindPlayer(user) : nullptr;
    bool local = player != nullptr && player->IsLocal();
    gameManager->UnlockUsers();
    if (local || (player != nullptr && manager->GetUserRequest(user) != nullptr && !OwnsUser(user)))
        return false;
    if (!OwnsUser(user) && HoldsAllItsUsers())
        return false;
    return manager->MapUserRequest(this, user);
}

// A connection from outside holds at most the manager's number of user ids: a device has few
// local users, and each id it holds can become a player in the host's game.
bool KWBINRequest::HoldsAllItsUsers() const
{
    KWBINConnectionManager* manager = GetConnectionManager();
    return clientSide == 0 && manager != nullptr &&
           manager->CountRequestUsers(this) >= manager->GetMaxUsersPerConnection();
}

// Answers Refused about u when the connection holds all the user ids it may.
// One warning per connection while it holds all its ids: a peer that keeps asking is answered
// each time, and the log does not grow with its frames.
bool KWBINRequest::RefusedForItsUsers(u32 u)
{
    if (!HoldsAllItsUsers()) {
        usersRefusalLogged = false;
        return false;
    }
    KWBINConnectionManager* manager = GetConnectionManager();
    if (!usersRefusalLogged)
        Log::WarningF(LogCategory::Network, "Multiplayer user %u refused: its connection holds %u users already", u,
                      manager->GetMaxUsersPerConnection());
    usersRefusalLogged = true;
    SendSystemFrame(Frame::kRefused, u, 0, true);
    return true;
}

// The next id of the game manager's counter that nobody holds, mapped to this connection;
// kNoUser when none could be found.
u32 KWBINRequest::ClaimNextUserID()
{
    GameManager* gameManager = GetGameManager();
    if (gameManager == nullptr || HoldsAllItsUsers())
        return kNoUser;
    for (u32 attempt = 0; attempt < kUserIDAttempts; ++attempt) {
        u32 id = gameManager->TakeNextUserID();
        if (ClaimUserID(id))
            return id;
    }
    return kNoUser;
}

// The other end's version comes with its first Hello or identify frame; false when the frame
// cannot be read.
bool KWBINRequest::LearnVersion(const Frame& frame, const u8* payload, bool serverRole)
{
    std::atomic<u8>& other = serverRole ? clientVersion : serverVersion;
    std::atomic<u8>& own = serverRole ? serverVersion : clientVersion;
    if (frame.target != Frame::kHello && frame.target != Frame::kIdentify && frame.target != Frame::kIdentifyUser)
        return true;
    const bool identify = frame.target != Frame::kHello;
    const u8 versionKind = serverRole ? Frame::kSystemToServer : Frame::kSystemToClient;
    if (identify && frame.kind == versionKind && frame.length < 1)
        return false;
    if (other.load() == 0) {
        u8 learned = 1;
        if (frame.kind == versionKind)
            learned = identify ? payload[0] : 2;
        other.store(learned == 0 ? 1 : learned);
        own.store(2);
    }
    return true;
}

bool KWBINRequest::IsHelloPending()
{
    pendingMutex.Lock();
    const bool pending = !pendingHello.empty();
    pendingMutex.Unlock();
    return pending;
}

void KWBINRequest::ProcessSystemFrames(u32 budget, u32 byteBudget)
{
    KWBINConnectionManager* manager = GetConnectionManager();
    u32 position = systemFrames.GetReadPosition();
    // Bytes of the frames handled so far; the first frame is handled whatever its size.
    u32 bytes = 0;
    for (u32 handled = 0; handled < budget && position < systemFrames.GetLength() &&
                          systemFrames.GetLength() - position > 4;
         ++handled) {
        Frame frame;
        Frame::Find found = Frame::FindNext(systemFrames.GetData(), systemFrames.GetLength(), position,
                                            manager != nullptr ? manager->GetMaxPayload() : Frame::kDefaultMaxPayload,
                                            frame);
        if (found != Frame::Find::kFrame)
            break;
        const bool hosting = manager != nullptr && manager->IsHosting();
        const bool serverRole = hosting && (frame.kind == Frame::kSystem || frame.kind == Frame::kSystemToServer);
        // An accepted connection is a client: it cannot speak as a server, nor a server as a client.
        const bool wrongSide = (clientSide == 0 && !serverRole) ||
                               (clientSide != 0 && !hosting && frame.kind == Frame::kSystemToServer);
        const bool clientFrame = frame.IsSystem() && !wrongSide && !serverRole;
        bool handle = frame.IsSystem() && !wrongSide;
        // A server answers this end's Hello with its session list, and sends it unasked only
        // right after telling of a user entering or leaving the session. Any other list is
        // dropped before it costs anything: a server could send lists of a hundred thousand
        // sessions without end.
        bool sessionNews = false;
        if (clientFrame && frame.target == Frame::kHello) {
            sessionNews = sessionNewsLast && sessionNewsUser == frame.user;
            if (!sessionNews && !IsHelloPending()) {
                handle = false;
                if (manager != nullptr)
                    manager->WarnOfStrangerFault("Multiplayer Hello answer nobody asked for: dropped");
            }
        }
        if (handle) {
            const u32 size = frame.End() - position;
            if (bytes > 0 && (bytes >= byteBudget || size > byteBudget - bytes))
                break;
            bytes += size;
        }
        sessionNewsLast = clientFrame && (frame.target == Frame::kEnterSession || frame.target == Frame::kLeaveSession);
        sessionNewsUser = frame.user;
        if (handle) {
            // Handling may append answers to this very buffer (loopback): work on a copy.
            Buffer payload;
            payload.AddData(frame.length, systemFrames.GetData() + frame.Payload());
            HandleSystemFrame(frame, payload.GetData(), serverRole, sessionNews);
        }
        position = frame.End();
    }
    if (position >= systemFrames.GetLength()) {
        systemFrames.SetDataSize(0);
        systemFrames.SetReadPosition(0);
    } else {
        systemFrames.RemoveFromStart(position);
        systemFrames.SetReadPosition(0);
    }
    TrimStorage(systemFrames, kKeptFrameStorage);
}

void KWBINRequest::HandleSystemFrame(const Frame& frame, const u8* payload, bool serverRole, bool sessionNews)
{
    KWBINConnectionManager* manager = GetConnectionManager();
    GameManager* gameManager = GetGameManager();
    NetworkEnvironment* environment = networkManager != nullptr ? networkManager->GetEnvironment() : nullptr;
    if (manager == nullptr || gameManager == nullptr || !LearnVersion(frame, payload, serverRole))
        return;
    const u32 u = frame.user;
    const u32 length = frame.length;
    const bool remotePeer = clientSide == 0;
    auto isLocal = [&](u32 id) {
        gameManager->LockUsers();
        Game* game = gameManager->GetGame();
        GamePlayer* player = game != nullptr ? game->FindPlayer(id) : nullptr;
        bool local = player != nullptr && player->IsLocal();
        gameManager->UnlockUsers();
        return local;
    };
    auto answer = [&](u32 code, u32 about, u32 extra = 0) { SendSystemFrame(code, about, extra, serverRole); };
    // A connection from outside acts only once admitted, and only about the users it holds.
    if (serverRole && remotePeer && frame.target != Frame::kHello && frame.target != Frame::kIdentify &&
        frame.target != Frame::kIdentifyUser && frame.target != Frame::kPing && frame.target != Frame::kPong) {
        if (admitted.load() == 0 || !OwnsUser(u))
            return;
    }
    switch (frame.target) {
    case Frame::kEnterSession: {
        if (serverRole) {
            if (length < 8)
                return;
            u32 nameLength = Frame::ReadU32(payload + 4);
            if (nameLength == 0 || nameLength > length - 8 || payload[8 + nameLength - 1] != 0)
                return;
            String name(reinterpret_cast<const char*>(payload + 8));
            if (!Admits(Frame::ReadU32(payload))) {
                answer(Frame::kRefused, u);
                return;
            }
            String current = manager->GetUserSession(u);
            if (remotePeer && current.IsEmpty() &&
                manager->GetSessionUserCount(name) >= manager->GetMaxSessionUsers()) {
                if (!sessionRefusalLogged || sessionRefusalTimer.Update() > kSessionRefusalQuietSeconds)
                    Log::WarningF(LogCategory::Network, "Multiplayer user %u refused: the session holds %u users", u,
                                  manager->GetMaxSessionUsers());
                sessionRefusalLogged = true;
                sessionRefusalTimer.Reset();
                answer(Frame::kRefused, u);
                return;
            }
            if (!current.IsEmpty()) {
                manager->NotifySessionUsers(Frame::kLeaveSession, u, KWBINRequest::kNoUser);
                answer(Frame::kLeaveSession, u);
            }
            if (!manager->AddUserToSession(name, u)) {
                answer(Frame::kLeaveSession, u);
                return;
            }
            if (remotePeer) {
                gameManager->SetRemotePlayerScene(u, 0);
                manager->MapUserRequest(this, u);
            }
            manager->NotifySessionUsers(Frame::kEnterSession, u, KWBINRequest::kNoUser, this);
            answer(Frame::kEnterSession, u);
            answer(Frame::kUserScene, u);
            std::vector<u32> members;
            manager->GetSessionUsers(name, members);
            for (u32 v : members) {
                if (v == u)
                    continue;
                answer(Frame::kEnterSession, v);
                answer(Frame::kUserScene, v);
            }
        } else {
            if (environment != nullptr && environment->sessionStatus == 1) {
                gameManager->RemoveRemotePlayers();
                environment->sessionStatus = 2;
            }
            if (isLocal(u)) {
                gameManager->LockUsers();
                GamePlayer* player = gameManager->GetGame() != nullptr ? gameManager->GetGame()->FindPlayer(u) : nullptr;
                bool inScene = player != nullptr && player->GetSceneID() != 0;
                gameManager->UnlockUsers();
                if (inScene)
                    answer(Frame::kUserScene, u);
                return;
            }
            if (gameManager->HasRoomForRemotePlayer(u) && manager->MapUserRequest(this, u))
                gameManager->SetRemotePlayerScene(u, 0);
        }
        return;
    }
    case Frame::kLeaveSession: {
        if (serverRole)
            manager->NotifySessionUsers(Frame::kLeaveSession, u, KWBINRequest::kNoUser);
        String session = manager->GetUserSession(u);
        if (!session.IsEmpty())
            manager->RemoveUserFromSession(session, u);
        if (!isLocal(u))
            gameManager->RemovePlayer(u);
        // A joining player forgets the ids its server names as they leave: a server naming ever
        // new ones must not make it keep one entry per id it ever named.
        if (!serverRole && !isLocal(u) && OwnsUser(u))
            manager->UnmapUser(u);
        return;
    }
    case Frame::kHello:
        if (serverRole) {
            if (length < 4 || !Admits(Frame::ReadU32(payload))) {
                answer(Frame::kRefused, u);
                return;
            }
            u32 about = u;
            // A version-1 client keeps its own id only when nobody holds it.
            if (clientVersion.load() <= 1 && !ClaimUserID(about)) {
                if (RefusedForItsUsers(u))
                    return;
                about = ClaimNextUserID();
                if (about == kNoUser) {
                    Log::WarningF(LogCategory::Network, "Multiplayer join of user %u refused: no free user id", u);
                    answer(Frame::kRefused, u);
                    return;
                }
            }
            admitted.store(1);
            answer(Frame::kHello, about);
        } else {
            ProcessHelloAnswer(payload, length);
            // Answers come in the order of the Hellos sent; an assigned id ends a version-1
            // answer and renames only the user whose Hello it answers. A list that came with
            // news of a user answers no Hello.
            u32 asked = kNoUser;
            pendingMutex.Lock();
            if (!sessionNews && !pendingHello.empty()) {
                asked = pendingHello.front();
                pendingHello.erase(pendingHello.begin());
            }
            pendingMutex.Unlock();
            if (length >= 4) {
                u32 count = Frame::ReadU32(payload);
                u32 at = 4;
                for (u32 i = 0; i < count && at <= length; ++i) {
                    if (length - at < 4)
                        return;
                    u32 n = Frame::ReadU32(payload + at);
                    if (n > length - at - 4 || length - at - 4 - n < 4)
                        return;
                    at += 8 + n;
                }
                if (length - at >= 5 && payload[at] == Frame::kIdMarker) {
                    u32 assigned = Frame::ReadU32(payload + at + 1);
                    if (asked != kNoUser && isLocal(asked)) {
                        if (assigned == kNoUser) {
                            FailOnNoUserID(asked);
                            return;
                        }
                        gameManager->ChangePlayerID(asked, assigned);
                        manager->MapUserRequest(this, assigned);
                    }
                }
            }
        }
        return;
    case Frame::kUserScene:
    case Frame::kUserNoScene: {
        u32 scene = 0;
        if (frame.target == Frame::kUserScene) {
            if (length < 4)
                return;
            scene = Frame::ReadU32(payload);
        }
        if (!isLocal(u) &&
            (serverRole || (gameManager->HasRoomForRemotePlayer(u) && manager->MapUserRequest(this, u))))
            gameManager->SetRemotePlayerScene(u, scene);
        if (serverRole)
            manager->NotifySessionUsers(frame.target, u, KWBINRequest::kNoUser);
        return;
    }
    case Frame::kDiffusionList: {
        if (length < 8)
            return;
        u32 count = Frame::ReadU32(payload + 4);
        if (count > (length - 8) / 4)
            return;
        // An id that names no user of this game is dropped as it is read: a peer's list may
        // hold a quarter of a million ids, and only users are ever relayed voice. Each id left
        // costs one search of the users and one set insertion.
        gameManager->LockUsers();
        Game* game = gameManager->GetGame();
        GamePlayer* player = game != nullptr ? game->FindPlayer(u) : nullptr;
        if (player != nullptr && !player->IsLocal()) {
            player->EmptyDiffusionList();
            for (u32 i = 0; i < count; ++i) {
                const u32 id = Frame::ReadU32(payload + 8 + 4 * i);
                if (game->FindPlayer(id) != nullptr)
                    player->AddUserToDiffusionList(id);
            }
        }
        gameManager->UnlockUsers();
        return;
    }
    case Frame::kPing:
        answer(Frame::kPong, u);
        return;
    case Frame::kPong:
        if (!serverRole && environment != nullptr) {
            ServerInfos* server = environment->servers.Find(environment->targetServerId);
            if (server != nullptr) {
                float roundTrip = manager->ReadPingTimer();
                manager->SetLastRoundTrip(roundTrip);
                server->currentPingDelay = roundTrip;
                server->averagePingDelay = (server->averagePingDelay + roundTrip) / 2.0f;
            }
        }
        return;
    case Frame::kRefused:
        // Only a server may refuse this device's users.
        if (!serverRole && isLocal(u)) {
            if (environment != nullptr)
                environment->serverStatus = environment->sessionStatus = 0;
            manager->RequestDisconnect();
        }
        return;
    case Frame::kIdentify:
    case Frame::kIdentifyUser:
        if (serverRole) {
            if (length < 5 || !Admits(Frame::ReadU32(payload + 1))) {
                answer(Frame::kRefused, u);
                return;
            }
            if (RefusedForItsUsers(u))
                return;
            u32 assigned = ClaimNextUserID();
            if (assigned == kNoUser) {
                Log::WarningF(LogCategory::Network, "Multiplayer join of user %u refused: no free user id", u);
                answer(Frame::kRefused, u);
                return;
            }
            admitted.store(1);
            answer(frame.target, assigned, u);
        } else {
            if (length < 10 || payload[1] != Frame::kIdMarker)
                return;
            u32 oldID = Frame::ReadU32(payload + 2);
            u32 newID = Frame::ReadU32(payload + 6);
            // Only an answer about an id this end asked for renames one of its users.
            if (!TakePending(pendingIdentify, oldID, false) || !isLocal(oldID))
                return;
            if (newID == kNoUser) {
                FailOnNoUserID(oldID);
                return;
            }
            gameManager->ChangePlayerID(oldID, newID);
            manager->MapUserRequest(this, newID);
            if (frame.target == Frame::kIdentifyUser) {
                answer(Frame::kEnterSession, newID);
                answer(Frame::kUserScene, newID);
            } else if (environment != nullptr && environment->sessionStatus == 1) {
                answer(Frame::kEnterSession, newID);
            }
        }
        return;
    default:
        return;
    }
}

// The no-user id names nobody: a server that hands it out cannot be played with, so the
// connection fails as a refusal does.
void KWBINRequest::FailOnNoUserID(u32 user)
{
    Log::WarningF(LogCategory::Network, "Multiplayer server gave user %u the id %u, which names no user: disconnected",
                  user, kNoUser);
    if (NetworkEnvironment* environment = networkManager != nullptr ? networkManager->GetEnvironment() : nullptr)
        environment->serverStatus = environment->sessionStatus = 0;
    if (KWBINConnectionManager* manager = GetConnectionManager())
        manager->RequestDisconnect();
}

namespace {

// A session of a Hello answer's list: its id above the place of its entry in the frame.
using u64 = EngineCore::u64;
constexpr u32 kReadAhead = 8;
u32 IDOf(u64 session)
{
    return u32(session >> 32);
}

// Sessions in the order of their ids, equal ids in the order listed, in time linear in their
// number: a radix sort by byte of the id, from the lowest, that skips a byte all ids share.
void SortByID(std::vector<u64>& listed, std::vector<u64>& spare)
{
    spare.resize(listed.size());
    for (u32 shift = 32; shift < 64; shift += 8) {
        u32 starts[257] = {};
        for (u64 session : listed)
            ++starts[((session >> shift) & 0xFF) + 1];
        if (std::find(starts + 1, starts + 257, u32(listed.size())) != starts + 257)
            continue;
        for (u32 digit = 0; digit < 256; ++digit)
            starts[digit + 1] += starts[digit];
        for (u64 session : listed)
            spare[starts[(session >> shift) & 0xFF]++] = session;
        listed.swap(spare);
    }
}

} // namespace

void KWBINRequest::ProcessHelloAnswer(const u8* payload, u32 length)
{
    NetworkEnvironment* environment = networkManager != nullptr ? networkManager->GetEnvironment() : nullptr;
    if (environment == nullptr)
        return;
    ++environment->sessionsGeneration;
    ServerInfos* server = environment->servers.Find(environment->targetServerId);
    // What the server's sessions hold now, given back as they are replaced.
    const u64 before = server != nullptr ? NetworkEnvironment::MeasureSessionBytes(*server) : 0;
    auto giveBack = [&](u64 held, u64 now) {
        const u64 kept = environment->held.GetBytes();
        environment->held.ShrinkTo(kept - std::min(kept, held) + now);
    };
    // A server with no session sends the count alone.
    if (length < 4) {
        if (server != nullptr) {
            server->sessions.RemoveAll(true);
            giveBack(before, 0);
        }
        return;
    }
    // The sessions are read where they lie in the frame, put in the order of their ids, and the
    // table is filled once in that order, each at its end: a frame may list a hundred thousand
    // of them. Of names with the same id the last listed stays, as when each replaced the one
    // before.
    std::vector<u64> listed;
    const u32 count = Frame::ReadU32(payload);
    // Each session takes at least 9 bytes: its name's length, a NUL, its count of users.
    if (server != nullptr)
        listed.reserve(std::min(count, (length - 4) / 9));
    bool whole = true;
    u32 at = 4;
    // What the list may make the player hold, each session kept twice (here and in the scripts'
    // copy), reckoned from every entry listed before a repeated id drops any.
    u64 most = 0;
    for (u32 i = 0; i < count; ++i) {
        if (length - at < 4) {
            whole = false;
            break;
        }
        u32 n = Frame::ReadU32(payload + at);
        if (n == 0 || n > length - at - 4 || length - at - 4 - n < 4 || payload[at + 4 + n - 1] != 0) {
            whole = false;
            break;
        }
        if (server != nullptr) {
            // The name is the text up to its first NUL.
            const u8* name = payload + at + 4;
            const u32 characters = u32(static_cast<const u8*>(std::memchr(name, 0, n)) - name);
            listed.push_back(u64(Crc32::Compute(characters, name, 0)) << 32 | at);
            most += NetworkEnvironment::kHeldPerSession + 2 * u64(characters + 1);
        }
        at += 8 + n;
    }
    // Each server's list is charged to the game budget as it arrives: one list is bounded by the
    // frame, but a game that names server after server keeps each one's. The old list's bytes
    // are given back first, since the new one replaces it; past the budget the server keeps no
    // sessions, with the budget's one line.
    if (server != nullptr)
        giveBack(before, 0);
    if (server != nullptr && !environment->held.Take(most, "Multiplayer session list")) {
        server->sessions.RemoveAll(true);
        server = nullptr;
    }
    if (server != nullptr) {
        std::vector<u64> spare;
        SortByID(listed, spare);
        spare = std::vector<u64>();
        // The last of each id.
        u32 kept = 0;
        for (size_t i = 0; i < listed.size(); ++i)
            if (i + 1 == listed.size() || IDOf(listed[i + 1]) != IDOf(listed[i]))
                listed[kept++] = listed[i];
        auto& sessions = server->sessions;
        // A server lists its sessions again each time a user enters or leaves one: when they are
        // the sessions known, each takes its new name and count in place. Otherwise the table
        // keeps its storage unless that is more than twice what the list needs.
        bool same = sessions.GetCount() == kept;
        for (u32 i = 0; same && i < kept; ++i)
            same = sessions.GetKeyAt(i) == IDOf(listed[i]);
        if (!same)
            sessions.RemoveAll(sessions.GetKeys().GetCapacity() / 2 > kept);
        for (u32 i = 0; i < kept; ++i) {
            // The entries are read in the order of their ids, not of the frame: the next ones
            // are asked for ahead.
            if (i + kReadAhead < kept)
                __builtin_prefetch(payload + u32(listed[i + kReadAhead]));
            if (!same && !sessions.AppendUnsorted(IDOf(listed[i])))
                break;
            SessionInfos& session = sessions.GetValueAt(i);
            const u32 entry = u32(listed[i]);
            const u32 n = Frame::ReadU32(payload + entry);
            // The name ends with a NUL inside the frame.
            const char* name = reinterpret_cast<const char*>(payload + entry + 4);
            if (!(session.name == name))
                session.name.Assign(name);
            session.userCount = Frame::ReadU32(payload + entry + 4 + n);
        }
        // The share keeps what the new list holds, no longer the old one's nor the reckoning's rest.
        giveBack(most, NetworkEnvironment::MeasureSessionBytes(*server));
    }
    if (!whole)
        return;
    environment->serverStatus = environment->targetServerId != 0 ? 2 : 0;
    environment->sessionStatus = environment->targetSessionId != 0 ? 2 : 0;
}

// Voice ------------------------------------------------------------------------------------------------

void KWBINRequest::ProcessVoiceFrames(u32 budget)
{
    KWBINConnectionManager* manager = GetConnectionManager();
    GameManager* gameManager = GetGameManager();
    if (manager == nullptr || gameManager == nullptr)
        return;
    u32 position = 0;
    u32 sender = kNoUser;
    Buffer frameCopy;
    for (u32 handled = 0; handled < budget && streamFrames.GetLength() - position > 4; ++handled) {
        Frame frame;
        if (Frame::FindNext(streamFrames.GetData(), streamFrames.GetLength(), position, manager->GetMaxPayload(),
                            frame) != Frame::Find::kFrame)
            break;
        position = frame.End();
        if (frame.kind != Frame::kVoice || frame.length < 8)
            continue;
        const u8* payload = streamFrames.GetData() + frame.Payload();
        u32 dataLength = Frame::ReadU32(payload);
        if (dataLength > frame.length - 8)
            continue;
        // Voice is taken only from a user this connection holds, whatever the header claims.
        if (clientSide == 0 && !OwnsUser(frame.user))
            continue;
        // The sender is mapped to this connection when it holds the user, or when the game knows
        // it: a server naming new users in every frame would otherwise grow the map for ever.
        if (clientSide == 0)
            sender = frame.user;
        u16 rate = Frame::ReadU16(payload + 4);
        u8 channels = payload[6];
        bool play = !manager->IsHosting();
        if (manager->IsHosting()) {
            std::vector<u32> listeners;
            std::vector<u32> locals;
            gameManager->LockUsers();
            Game* game = gameManager->GetGame();
            GamePlayer* from = game != nullptr ? game->FindPlayer(frame.user) : nullptr;
            if (from != nullptr)
                for (u32 id : from->GetDiffusionList()) {
                    GamePlayer* to = game->FindPlayer(id);
                    (to != nullptr && to->IsLocal() ? locals : listeners).push_back(id);
                }
            gameManager->UnlockUsers();
            play = !locals.empty();
            frameCopy.SetDataSize(0);
            frameCopy.AddData(frame.End() - frame.start, streamFrames.GetData() + frame.start);
            // Once per connection: a peer holding several listening users reads each frame once.
            std::vector<KWBINRequest*> reached;
            for (u32 id : listeners) {
                KWBINRequest* to = manager->GetUserVoiceRequest(id);
                if (to == nullptr)
                    to = manager->GetUserRequest(id);
                if (to == nullptr || to == this || to->IsLoopback() ||
                    std::find(reached.begin(), reached.end(), to) != reached.end())
                    continue;
                reached.push_back(to);
                to->ForwardStreamFrame(frameCopy.GetLength(), frameCopy.GetData());
            }
            payload = streamFrames.GetData() + frame.Payload();
        }
        if (play && PlayVoice(frame.user, payload + 8, dataLength, rate, channels))
            sender = frame.user;
    }
    if (position >= streamFrames.GetLength())
        streamFrames.SetDataSize(0);
    else
        streamFrames.RemoveFromStart(position);
    TrimStorage(streamFrames, kKeptFrameStorage);
    if (sender != kNoUser)
        manager->MapUserVoiceRequest(this, sender);
}

bool KWBINRequest::PlayVoice(u32 sender, const u8* data, u32 length, u16 rate, u8 channels)
{
    GameManager* gameManager = GetGameManager();
    gameManager->LockUsers();
    Game* game = gameManager->GetGame();
    bool known = game != nullptr && game->FindPlayer(sender) != nullptr;
    gameManager->UnlockUsers();
    if (!known || length == 0)
        return known;
    Kernel* kernel = Kernel::GetInstance();
    SNDDevice* device = kernel != nullptr ? kernel->GetSNDDevice() : nullptr;
    if (voiceStream == nullptr) {
        voiceStream = new SNDStream();
        voiceStream->SetKind(SNDStream::kKindVoice);
    }
    if (voiceStream->GetSampleRate() == rate && voiceStream->GetChannelCount() == channels) {
        i32 left = 65536;
        i32 right = 65536;
        ComputeVoiceGains(sender, left, right);
        voiceStream->Lock();
        voiceStream->SetVolumes(left, right);
        AppendVoice(sender, data, length);
        voiceStream->Unlock();
        return true;
    }
    if (voiceStream->GetSampleRate() != 0 && device != nullptr)
        device->RemoveStream(voiceStream);
    voiceStream->SetFlags(SNDStream::kReceive | SNDStream::kPlay);
    voiceStream->SetChannelCount(channels);
    voiceStream->SetSampleRate(rate);
    voiceStream->Lock();
    AppendVoice(sender, data, length);
    voiceStream->Unlock();
    if (device != nullptr)
        device->AddStream(voiceStream);
    return true;
}

// The voice stream's input holds what is still to be decoded and at most kVoiceBacklogSeconds
// of it: past that the oldest whole blocks go, so a peer that sends faster than it speaks
// costs bounded memory and the voice stays close to live. What goes is cut before the new data
// is appended, from what waits and then from the data's own head: a frame far longer than the
// backlog never grows the input (which keeps its storage) past it. Called with the stream locked.
void KWBINRequest::AppendVoice(u32 sender, const u8* data, u32 length)
{
    Buffer& input = voiceStream->GetInput();
    const u32 cap = VoiceBacklogCap(voiceStream->GetSampleRate(), voiceStream->GetChannelCount());
    // The decoder leaves what it read at the front; it goes once it is worth a move.
    if (voiceStream->inputPosition >= cap)
        voiceStream->CompactInput();
    const u32 position = voiceStream->inputPosition;
    const u32 pending = input.GetLength() > position ? input.GetLength() - position : 0;
    // An episode of drops ends once none was needed for kVoiceQuietSeconds: a sender that
    // switches rate and channels every frame (so that every other frame fits a larger cap)
    // stays in one episode.
    if (u64(pending) + length <= cap) {
        input.AddData(length, data);
        if (voiceDropLogged && voiceDropTimer.Update() > kVoiceQuietSeconds)
            voiceDropLogged = false;
        return;
    }
    const u64 over = u64(pending) + length - cap;
    const u64 drop = (over + kVoiceBlockBytes - 1) / kVoiceBlockBytes * kVoiceBlockBytes;
    const u32 fromPending = drop < pending ? u32(drop) : pending;
    input.RemoveData(position, position + fromPending);
    const u32 fromData = drop - fromPending < length ? u32(drop - fromPending) : length;
    input.AddData(length - fromData, data + fromData);
    if (!voiceDropLogged)
        Log::WarningF(LogCategory::Network, "Voice from user %u arrives faster than it plays: oldest voice dropped",
                      sender);
    voiceDropLogged = true;
    voiceDropTimer.Reset();
}

// Encoded voice takes 4 bits a sample; whole blocks (a 4-byte header and 256 data bytes) of
// kVoiceBacklogSeconds at the stream's rate and channels, counted for at most 48 kHz stereo.
u32 KWBINRequest::VoiceBacklogCap(u16 rate, u8 channels)
{
    const u32 samples = u32(std::min<u16>(rate, 48000)) * std::min<u8>(std::max<u8>(channels, 1), 2);
    const u32 dataBytes = samples / 2 * kVoiceBacklogSeconds;
    return (dataBytes / 256 + 1) * kVoiceBlockBytes;
}

namespace {

float ClampGain(float value)
{
    if (std::isnan(value) || value < 0.2f)
        return 0.2f;
    return value < 1.0f ? value : 1.0f;
}

} // namespace

// The listener is the first local user's sound source, else its active camera, else its camera.
void KWBINRequest::ComputeVoiceGains(u32 sender, i32& left, i32& right)
{
    left = right = 65536;
    GameManager* gameManager = GetGameManager();
    gameManager->LockUsers();
    Game* game = gameManager->GetGame();
    GamePlayer* from = game != nullptr ? game->FindPlayer(sender) : nullptr;
    Object* source = from != nullptr ? from->GetLocalSoundSourceObject() : nullptr;
    Object* listener = nullptr;
    if (game != nullptr && !game->GetLocalUsers().IsEmpty()) {
        GamePlayer* first = game->GetLocalUsers()[0];
        listener = first->GetLocalSoundSourceObject();
        if (listener == nullptr)
            listener = first->GetActiveCamera();
        if (listener == nullptr)
            listener = first->GetCameraObject();
    }
    float reference = from != nullptr ? std::max(0.0f, from->GetLocalSoundSourceReferenceDistance()) : 1.0f;
    float rolloff = from != nullptr ? std::max(0.0f, from->GetLocalSoundSourceRolloffFactor()) : 1.0f;
    gameManager->UnlockUsers();
    if (source == nullptr)
        return;
    Vector3 s = source->GetTransform().GetGlobalTranslation();
    Vector3 l = listener != nullptr ? listener->GetTransform().GetGlobalTranslation() : Vector3();
    Vector3 x = listener != nullptr ? listener->GetTransform().ComputeGlobalXAxis() : Vector3(1, 0, 0);
    Vector3 v(s.x - l.x, s.y - l.y, s.z - l.z);
    float d = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    float dc = std::min(std::max(d, reference), 1000.0f);
    float g = reference / (reference + rolloff * (dc - reference));
    float p = d > 0.0f ? (x.x * v.x + x.y * v.y + x.z * v.z) / d : 0.0f;
    float q = p * std::fabs(p);
    left = i32(ClampGain(g * (1.0f - q)) * 65536.0f);
    right = i32(ClampGain(g * (1.0f + q)) * 65536.0f);
}

} // namespace Corvane::ClientCore
