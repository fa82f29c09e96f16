#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/Kernel/Origin.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/CommandBuffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/WildcardPattern.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Corvane::EngineCore {
class Buffer;
class Game;
class GamePlayer;
class HUDTree;
class XMLNode;
} // namespace Corvane::EngineCore

namespace Corvane::ClientCore {

class KWBINConnectionManager;
class NetworkManager;
struct ServerInfos;

// The client's glue between the running game and the host: native handlers called when a
// script message reaches them, host events queued as user messages, the start-up
// environment, queued HUD action calls, and the user environments kept in ".sts" files.
// Its own document is the environment document that Update applies to the game.
class GameManager : public EngineCore::XMLObject {
public:
    using u8 = EngineCore::u8;
    using i16 = EngineCore::i16;
    using u32 = EngineCore::u32;
    using String = EngineCore::String;
    using NativeVariable = EngineCore::K7ZX::AIVariable;
    using NativeHandler = void (*)(u8 argumentCount, NativeVariable* arguments, void* userData);
    using Variables = EngineCore::StringHashTable<EngineCore::AIVariable>;

    struct LuaCommand {
        String tag;
        i16 argumentCount = 0;
        String arguments;
    };
    struct HUDCall {
        String tag;
        u32 argumentCount = 0;
        String arguments[4];
    };

    static constexpr u32 kMaxNativeArguments = 64;
    // The count plus the handler name is stored in a byte.
    static constexpr u32 kMaxEventArguments = 254;
    static constexpr u32 kMaxEventSize = 0xFFFF;
    // Mixed into the CRC of a game's name when its file carries no identifier.
    static constexpr u32 kGameKeyMask = 0x5A17;
    static constexpr u8 kEnvironmentFormatBinary = 2;
    static constexpr u8 kEnvironmentFormatXML = 1;
    // The most a local environment holds to be loaded or saved (see GameManagerEnvironment.cpp).
    static constexpr u32 kMaxEnvironmentVariables = 1u << 19;
    static constexpr u32 kMaxEnvironmentBytes = 16u << 20;

    GameManager();
    ~GameManager();
    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    void SetGame(EngineCore::Game* game, const String& packURI);
    EngineCore::Game* GetGame() const { return game; }
    // `origin`: who named the URL (the player's command line, or a game's launch).
    // False when nothing will fill the environment: a refused name, or a local file that is
    // missing, empty or does not parse (a URL's reply comes later).
    bool LoadNetworkEnvironment(const String& url, EngineCore::Origin origin);
    // True once after the reply a URL's LoadNetworkEnvironment asked for failed (refused,
    // unreachable, an error status, a text that does not parse): nothing will fill the
    // environment then.
    bool TakeNetworkEnvironmentFailed() { return networkEnvironmentFailed.exchange(false); }
    void MarkNetworkEnvironmentFailed() { networkEnvironmentFailed = true; }
    // The data callback of that request: the environment reader's, which also marks a failure.
    static EngineCore::i32 OnNetworkEnvironmentReply(const EngineCore::u8* data, EngineCore::i32 length,
                                                     EngineCore::u64 contentLength, bool complete, const String& header,
                                                     void* owner, void* userData);
    // The variables of an environment reply's "VE" element, read on the XML parse worker: that
    // element's children are gone from the reply's document, and these stand for them when the
    // document is applied. `order`: the places of the distinct names, in the table's key order.
    struct ReadVariables {
        const EngineCore::XMLNode* element = nullptr;
        u32 childCount = 0;
        std::vector<String> names;
        std::vector<EngineCore::AIVariable> values;
        std::vector<u32> order;
    };
    void TakeReadVariables(ReadVariables&& read) { readVariables = std::move(read); }
    // One variable element: type in "t" or "type", name in "n" or "name", value as its text.
    static void ReadEnvironmentVariable(const EngineCore::XMLNode& node, String& name, EngineCore::AIVariable& value);
    // The places of the distinct names, in a string table's key order.
    static std::vector<u32> OrderOfNames(const std::vector<String>& names);

    void SetNetworkManager(NetworkManager* manager) { networkManager = manager; }
    NetworkManager* GetNetworkManager() const { return networkManager; }
    void Update();
    void Stop(bool save);

    bool InstallNativeHandler(const char* model, const char* handler, NativeHandler function, void* userData);
    bool SendEvent(u32 userID, const char* model, const char* handler, u32 argumentCount,
                   const NativeVariable* arguments);
    // Queues a named HUD action call for the main user (the drain rules apply to whatever is queued).
    void QueueLuaCommand(const String& tag, i16 argumentCount, const String& arguments);
    void QueueHUDCall(const HUDCall& call);

    // User environments and files, called through the game's callbacks.
    bool SavePlayerEnvironment(EngineCore::GamePlayer* user, const String& name);
    bool LoadPlayerEnvironment(EngineCore::GamePlayer* user, const String& name);
    bool DeleteLocalPlayerEnvironment(EngineCore::GamePlayer* user, const String& name);
    bool SavePlayerEnvironmentVariable(EngineCore::GamePlayer* user, const String& name, const String& variable);
    bool LoadPlayerEnvironmentVariable(EngineCore::GamePlayer* user, const String& name, const String& variable);
    // A local save of single variables keeps their values as they are at the call and is
    // written here: each environment file named since the last flush is read and written once,
    // in the order first asked for. Called at the end of every frame, before any other
    // operation on the environments, and when the game leaves the manager or the player stops.
    void FlushEnvironmentSaves();
    // The local environment file the variable loads of a frame read is read once for them all,
    // and kept until a write or a delete in the saves folder, the game's change, or this call at
    // the end of every frame.
    void ForgetReadEnvironment();
    bool WritePlayerFile(EngineCore::GamePlayer* user, const String& fileName, const EngineCore::Buffer* data);
    // Reads a local environment file into the loaded variables, once the variable saves asked
    // for until now are written.
    bool ReadLocalPlayerEnvironment(const String& name);
    bool WriteLocalPlayerEnvironment(const String& name, const EngineCore::CommandBuffer& content);

    u32 GetGameKey() const { return gameKey; }
    const String& GetGameKeyText() const { return gameKeyText; }
    const String& GetPackKey() const { return packKey; }
    const String& GetSavesFolder() const { return savesFolder; }
    const Variables& GetLoadedVariables() const { return loadedVariables; }

    // Multiplayer: the game's name on the network, the ids a server gives out, the users that
    // the network layer creates, renames and removes, and the frames sent for local users.
    u32 GetApplicationID() const { return gameKey; }
    u32 TakeNextUserID() { return ++userIDCounter; }
    // The last id TakeNextUserID gave (read by the connection thread too).
    u32 GetLastUserID() const { return userIDCounter.load(); }
    void LockUsers() { mutex.Lock(); }
    void UnlockUsers() { mutex.Unlock(); }
    // Whether a remote user with this id exists or may be created: a server or a peer names
    // users, so their number is capped by the connection manager's session cap.
    bool HasRoomForRemotePlayer(u32 userID);
    void SetRemotePlayerScene(u32 userID, u32 sceneID);
    void RemovePlayer(u32 userID);
    void RemovePlayerAt(u32 index);
    bool ChangePlayerID(u32 oldID, u32 newID);
    void RemoveRemotePlayers();
    void SendVoiceStreams();

    // A name that becomes one file in a folder: not empty, no separator, not "." or "..".
    static u32 ComputeGameKey(const EngineCore::Game& game);

private:
    void InstallGameCallbacks();
    void ClearGameCallbacks();
    void ClearQueues();
    void ApplyEnvironmentDocument();
    // Remote environments: the environment and data servers of the network environment.
    ServerInfos* FindEnvironmentServer() const;
    ServerInfos* FindDataServer() const;
    bool PostEnvironmentSave(EngineCore::GamePlayer& user, const String& name, const String* variable);
    bool PostEnvironmentLoad(EngineCore::GamePlayer& user, const String& name, const String* variable);
    void FlushEvents();
    // Room in an event queue for more bytes, its growth taken from the game budget first: a
    // host answer that a script can ask for in a loop (a cloud read, an achievement result)
    // is refused, not queued, once the budget is used up.
    bool TakeEventRoom(EngineCore::CommandBuffer& queue, u32 more);
    void CountEventQueues();
    void ProcessLuaCommands();
    void ProcessHUDCalls();
    EngineCore::HUDTree* FindMainUserHUD() const;
    // False when the action is running: the call stays queued for the next frame.
    bool CallHUDAction(const String& tag, const EngineCore::AIVariable* arguments, u32 count, const String& callText);
    static void ConvertCallArgument(const String& token, bool quotedStrings, EngineCore::AIVariable& out);
    bool DispatchNativeHandler(EngineCore::CommandBuffer& queue);
    u32 DecodeNativeArguments(const u8* data, u32 position, u32 end, u32 count);

    // The variables a load or a save names: one name, or a pattern with '*' read once, so that
    // each name is then matched in time bounded by its own length.
    class Selection {
    public:
        explicit Selection(const String& variable);
        bool IsPattern() const { return isPattern; }
        const String& GetName() const { return name; }
        bool Selects(const String& variableName) const
        {
            return isPattern ? wildcard.Matches(variableName) : variableName == name;
        }

    private:
        const String& name;
        bool isPattern;
        EngineCore::WildcardPattern wildcard;
    };

    // Environment files.
    bool EnsureSavesFolder();
    String GetEnvironmentPath(const String& name) const;
    // The file's bytes are taken in readShare before it is read; refused, readRefused is set.
    bool ReadFirstEnvironmentFile(const String& name, EngineCore::Buffer& data, String& path,
                                  EngineCore::GameBudgetShare& readShare);
    bool ParseEnvironmentContent(u8 format, const EngineCore::Buffer& content);
    bool ParseBinaryEnvironment(const EngineCore::Buffer& content);
    // Adds a read variable to loadedVariables once loadedShare has taken what it holds; false
    // (the budget's line logged, readRefused set) when the budget has no room.
    bool KeepLoadedVariable(const String& name, const EngineCore::AIVariable& value);
    void DropLoadedVariables();
    bool ParseXMLEnvironment(const EngineCore::Buffer& content);
    // The bytes WriteEnvironmentContent adds for these variables.
    static EngineCore::u64 EnvironmentContentSize(const Variables& variables, const Selection* selection);
    // False when a quit request stopped the writing (the content is then partial).
    static bool WriteEnvironmentContent(const Variables& variables, const Selection* selection,
                                        EngineCore::CommandBuffer& content);
    // Writes the variables as the local environment file `name`. The content and its compressed
    // copy take their bytes from the game budget first: a save that does not fit, or whose
    // content is larger than a load accepts, fails (false, one log line) and leaves the file as
    // it was; so does one that a quit request stops.
    bool SaveLocalPlayerEnvironment(const String& name, const Variables& variables);
    bool ReadLocalEnvironmentFile(const String& name);
    // ReadLocalPlayerEnvironment, or what the last read of that file this frame gave.
    bool ReadLocalPlayerEnvironmentOnce(const String& name);
    // False when a quit request stopped it part-way.
    static bool SetStatusOfSelected(EngineCore::GamePlayer& user, const Selection& selection, EngineCore::u16 status,
                                    EngineCore::u16 onlyFrom, bool onlyFromSet);

    // Game callbacks.
    static bool OnSaveEnvironment(EngineCore::GamePlayer* user, const String& name, void* manager);
    static bool OnLoadEnvironment(EngineCore::GamePlayer* user, const String& name, void* manager);
    static bool OnDeleteEnvironment(EngineCore::GamePlayer* user, const String& name, void* manager);
    static bool OnSaveEnvironmentVariable(EngineCore::GamePlayer* user, const String& name, const String& variable,
                                          void* manager);
    static bool OnLoadEnvironmentVariable(EngineCore::GamePlayer* user, const String& name, const String& variable,
                                          void* manager);
    static bool OnWritePlayerFile(EngineCore::GamePlayer* user, const String& fileName, EngineCore::Buffer* data,
                                  void* manager);
    static bool OnScreenshot(EngineCore::GamePlayer* user, const String& fileName, const EngineCore::Buffer& file,
                             void* manager);
    static void OnPlayerSceneChanged(EngineCore::GamePlayer* user, void* manager);
    static void OnPlayerDestroyed(EngineCore::GamePlayer* user, void* manager);
    static bool OnMessage(EngineCore::CommandBuffer& queue, void* manager);
    bool RouteMessage(EngineCore::CommandBuffer& queue);
    void AnnounceLocalUsers();
    KWBINConnectionManager* GetConnectionManager() const;
    bool IsSessionConnected() const;
    bool IsCurrentServer(u32 id) const;
    // With the mutex held.
    bool HasRoomForRemotePlayerLocked(u32 userID);

    EngineCore::Game* game = nullptr;
    NetworkManager* networkManager = nullptr;
    u32 gameKey = 0;
    Variables loadedVariables;
    // The file loadedVariables were last read from, and whether it loaded, while they are kept
    // for the variable loads of this frame (see ForgetReadEnvironment).
    String readEnvironmentName;
    bool readEnvironmentKept = false;
    bool readEnvironmentLoaded = false;
    // The last read did not fit the game budget: it says nothing of the file, and a merge into
    // that file must not write it.
    bool readRefused = false;
    // ... because the file holds more than a load accepts (its own line).
    bool readTooLarge = false;
    // What loadedVariables hold (each name, value and record), taken as each is read and given
    // back when they are dropped.
    EngineCore::GameBudgetShare loadedShare;
    // Variable saves waiting for FlushEnvironmentSaves: per environment, the values asked for;
    // their names' bytes are held in pendingSavesShare.
    struct PendingSave {
        String name;
        Variables values;
    };
    std::vector<std::unique_ptr<PendingSave>> pendingSaves;
    EngineCore::StringHashTable<u32> pendingSaveIndex;
    EngineCore::GameBudgetShare pendingSavesShare;
    ReadVariables readVariables;
    String savesFolder;
    String gameKeyText;
    String packKey;
    u8 savesFolderCreated = 0;
    // Set once remote users were dropped at the cap, so that one line tells of the episode.
    bool remotePlayersDropLogged = false;
    EngineCore::Array<LuaCommand> luaCommands;
    EngineCore::Array<HUDCall> hudCalls;
    EngineCore::StringHashTable<NativeHandler> nativeHandlers;
    EngineCore::StringHashTable<void*> nativeHandlerData;
    NativeVariable nativeArguments[kMaxNativeArguments];
    EngineCore::CommandBuffer eventScratch;
    EngineCore::CommandBuffer eventQueueA;
    EngineCore::CommandBuffer eventQueueB;
    // The blocks of both event queues, spare room included.
    EngineCore::GameBudgetShare eventQueueShare;
    u8 queueSelector = 0;
    EngineCore::Mutex mutex;
    std::atomic<u32> userIDCounter{5};
    EngineCore::Buffer networkFrame;
    EngineCore::Buffer voiceBuffer;
    std::atomic<bool> networkEnvironmentFailed{false};
};

} // namespace Corvane::ClientCore
