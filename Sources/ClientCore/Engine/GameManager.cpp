/*
 * Ties a game to the client: it answers the game's callbacks and carries environments, host events
 * and HUD calls between the host, the network and the game. SetGame attaches or detaches the game,
 * and Update then does the work of each frame. SendEvent writes events into one of two queues that
 * take turns, and FlushEvents passes them to the game's message queue. OnMessage looks at the
 * messages there and may run a native handler. HUD calls wait in lists of their own, in order,
 * until their action is free.
 */
#include "ClientCore/Engine/GameManager.h"

#include "ClientCore/Engine/ClientAPI.h"
#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/KWBIN/KWBINConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/GamePaths.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Growth.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"
#include "EngineCore/LowLevel/System/System.h"

#include <cstring>

namespace Corvane::ClientCore {

using namespace EngineCore;

namespace {

// SendEvent writes this kind and DispatchNativeHandler accepts no other, so both must use the same
// constant.
constexpr u8 kUserMessage = MessageManager::kUserEvent;

} // namespace

GameManager::GameManager() = default;

// The network manager and the game both hold a pointer to this object, and both are made to drop
// it before the object goes.
GameManager::~GameManager()
{
    if (networkManager != nullptr)
        networkManager->SetGameManager(nullptr);
    if (game != nullptr)
        ClearGameCallbacks();
    ClearQueues();
}

// Game attachment -------------------------------------------------------------------------

u32 GameManager::ComputeGameKey(const Game& attached)
{
    // The game's own identifier wins. Only a game whose identifier is 0 is known by its name, so
    // two such games with the same name share a key.
    if (attached.GetIdentifier() != 0)
        return attached.GetIdentifier();
    const String& name = attached.GetName();
    return Crc32::Compute(name.GetCharacterCount(), name.GetBuffer(), 0) ^ kGameKeyMask;
}

// The game left behind (detached, or replaced by another) keeps no callback or hook into this
// manager: it may outlive the manager, and its calls would reach a destroyed object.
void GameManager::SetGame(Game* newGame, const String& packURI)
{
    // Saves asked for by the game that leaves go to its own saves folder.
    FlushEnvironmentSaves();
    ForgetReadEnvironment();
    // Attaching the same game again skips the clearing, as InstallGameCallbacks sets each callback
    // anew.
    if (game != nullptr && game != newGame)
        ClearGameCallbacks();
    if (newGame != nullptr) {
        game = newGame;
        gameKey = ComputeGameKey(*game);
        // Padded to eight hexadecimal digits, so that the text has the same length for each key:
        // 0x1a2b becomes "00001a2b".
        gameKeyText.Format("%.8x", gameKey);
        packKey = ComputeKeyString(packURI);
        savesFolder.Assign(Kernel::GetInstance()->GetDataFolder()).Append("Saves");
        savesFolderCreated = 0;
        // The callbacks must be in place before Start, so that a load or save the game asks for
        // while starting reaches this manager.
        InstallGameCallbacks();
        if (KWBINConnectionManager* connections = GetConnectionManager())
            connections->Reset();
        // Stopping first makes this a fresh start even for a game that is already running.
        game->Stop();
        game->Start();
        return;
    }
    // The pointer may go only now, since ClearGameCallbacks above still works through it. Update
    // does nothing without a game, so the waiting HUD calls are dropped too.
    game = nullptr;
    gameKey = 0;
    ClearQueues();
    if (KWBINConnectionManager* connections = GetConnectionManager())
        connections->Reset();
}

// Each callback gets this object as its last argument and casts it back. A callback added here
// needs its counterpart in ClearGameCallbacks, or a departed game would keep a pointer to this
// manager.
void GameManager::InstallGameCallbacks()
{
    game->SetSaveEnvironmentCallback(OnSaveEnvironment, this);
    game->SetLoadEnvironmentCallback(OnLoadEnvironment, this);
    game->SetDeleteEnvironmentCallback(OnDeleteEnvironment, this);
    game->SetSaveEnvironmentVariableCallback(OnSaveEnvironmentVariable, this);
    game->SetLoadEnvironmentVariableCallback(OnLoadEnvironmentVariable, this);
    game->SetSavePlayerFileCallback(OnWritePlayerFile, this);
    game->SetScreenshotCallback(OnScreenshot, this);
    game->SetPlayerSceneChangedCallback(OnPlayerSceneChanged, this);
    game->SetPlayerDestroyedCallback(OnPlayerDestroyed, this);
    MessageManager* messages = game->GetMessageManager();
    if (messages != nullptr)
        messages->SetMessageHook(OnMessage, this);
}

// Needs a non-null game, which both callers check first.
void GameManager::ClearGameCallbacks()
{
    game->SetSaveEnvironmentCallback(nullptr, nullptr);
    game->SetLoadEnvironmentCallback(nullptr, nullptr);
    game->SetDeleteEnvironmentCallback(nullptr, nullptr);
    game->SetSaveEnvironmentVariableCallback(nullptr, nullptr);
    game->SetLoadEnvironmentVariableCallback(nullptr, nullptr);
    game->SetSavePlayerFileCallback(nullptr, nullptr);
    game->SetScreenshotCallback(nullptr, nullptr);
    game->SetPlayerSceneChangedCallback(nullptr, nullptr);
    game->SetPlayerDestroyedCallback(nullptr, nullptr);
    MessageManager* messages = game->GetMessageManager();
    if (messages != nullptr)
        messages->SetMessageHook(nullptr, nullptr);
}

// Drops the waiting Lua commands and HUD calls; the two event queues are left alone.
void GameManager::ClearQueues()
{
    luaCommands.RemoveAll(true, true);
    hudCalls.RemoveAll(true, true);
}

// A remote environment is downloaded; its reply fills this document and the network records.
// A local file goes through the same reply handler at once. A game's configuration obeys the
// launch rule: a URL is fetched under the address rule, a file must lie in the player's folders.
bool GameManager::LoadNetworkEnvironment(const String& url, Origin origin)
{
    if (url.GetLength() < 2)
        return false;
    // For a URL, true means only that the request was not refused: the document comes later,
    // through OnNetworkEnvironmentReply. For a file, true means that the document is already
    // there.
    if (!url.StartsWith("file:/")) {
        HTTPConnectionManager* http = networkManager != nullptr ? networkManager->GetHTTPConnectionManager() : nullptr;
        if (http != nullptr) {
            String address = networkManager->ResolveURL(url, String());
            // A game's name that is still no URL once resolved would be requested as one.
            if (!GamePaths::IsLaunchable(origin, address) ||
                (origin == Origin::Game && !GamePaths::IsRemoteLaunch(address)))
                return false;
            // Cleared before the request is made, so that an earlier failure does not count
            // against this one and a failure reported by its reply is not wiped out.
            networkEnvironmentFailed = false;
            // The network manager is passed as user data rather than this object. The reply asks
            // it for the game manager, which the destructor has set to null, so a late reply does
            // not reach a destroyed object.
            if (!http->CreateGetRequest(origin, address, String(), &GameManager::OnNetworkEnvironmentReply, nullptr,
                                        networkManager))
                return false;
        }
        return true;
    }
    if (!GamePaths::IsLaunchable(origin, url))
        return false;
    String path(url);
    System::NormalizeFilePath(path);
    Buffer data;
    // An empty file counts as a failed read.
    if (!System::ReadFile(2, path, data) || data.GetLength() == 0)
        return false;
    // Without a network manager there are no network records to fill, so only the document is
    // built. The bytes go through a String because CreateFromString takes text with a closing NUL.
    if (networkManager == nullptr) {
        String text;
        text.AppendBytes(data.GetLength(), reinterpret_cast<const char*>(data.GetData()));
        return CreateFromString(text.GetBuffer());
    }
    // The reader fills the document, or leaves it empty when the text does not parse.
    MessageParser_HTTP::ReadNetworkEnvironment(data.GetData(), data.GetLength(), *networkManager);
    return !IsEmpty();
}

// Passes the data to the parser and returns the parser's result unchanged. The load is marked as
// failed for a negative length, or when a complete reply was not queued and the document is still
// empty. A queued reply does not set the flag here.
i32 GameManager::OnNetworkEnvironmentReply(const u8* data, i32 length, u64, bool complete, const String&, void*,
                                           void* userData)
{
    NetworkManager* manager = static_cast<NetworkManager*>(userData);
    bool queued = false;
    const i32 result = MessageParser_HTTP::ReceiveNetworkEnvironment(data, length, complete, manager, true, queued);
    GameManager* self = manager != nullptr ? manager->GetGameManager() : nullptr;
    // A reply that ends without a document leaves nothing to wait for; one being read is
    // judged when it is applied.
    if (self != nullptr && (length < 0 || (complete && !queued && self->IsEmpty())))
        self->networkEnvironmentFailed = true;
    return result;
}

// Waiting saves are flushed first, before the players are removed and the network manager is
// reset. The game stays attached; detaching it is left to SetGame.
void GameManager::Stop(bool save)
{
    FlushEnvironmentSaves();
    ForgetReadEnvironment();
    RemoveRemotePlayers();
    if (networkManager != nullptr)
        networkManager->Reset(save);
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    if (files != nullptr)
        files->DeleteAllPakFiles();
}

// Frame -----------------------------------------------------------------------------------

void GameManager::Update()
{
    if (game == nullptr)
        return;
    // A document that has arrived is applied first, so the events and HUD calls handled later in
    // the same frame already find it in place.
    ApplyEnvironmentDocument();
    AnnounceLocalUsers();
    FlushEvents();
    ProcessLuaCommands();
    ProcessHUDCalls();
    SendVoiceStreams();
}

// Empties the queue that SendEvent is not writing to, then swaps the two. With queueSelector at 0,
// SendEvent fills A while this call empties B and sets the selector to 1; the next call empties A.
// An event therefore leaves at the second flush after it was sent.
void GameManager::FlushEvents()
{
    if (game == nullptr)
        return;
    MessageManager* messages = game->GetMessageManager();
    CommandBuffer& flushed = queueSelector == 1 ? eventQueueA : eventQueueB;
    if (flushed.GetLength() > 0) {
        // Without a message manager the events are lost, as the block is released below in either
        // case.
        if (messages != nullptr)
            messages->AppendRawMessages(flushed);
        // Its messages live in the message queue now: its block goes back to the budget rather
        // than stay held, empty, at the size of its largest frame.
        flushed.Reallocate(0);
        CountEventQueues();
    }
    queueSelector = queueSelector == 1 ? 0 : 1;
}

// Makes sure that the queue can take more bytes and that the budget knows of them. On false the
// event must not be written.
bool GameManager::TakeEventRoom(CommandBuffer& queue, u32 more)
{
    // The share has to match the present blocks before it is read below, or the difference taken
    // from it would be wrong.
    CountEventQueues();
    const u64 needed = u64(queue.GetLength()) + more;
    if (needed <= queue.GetCapacity())
        return true; // its spare room is counted already
    // As the message queue grows: the new block is taken on top of the old one, which the
    // recount after the append gives back.
    const u32 next = Growth::NextCapacity(queue.GetCapacity(), needed, StorageBlock::MaxCount(1), Buffer::kMinimumGrowth);
    // For example, with A holding 1000 bytes, B none and 1500 granted, the share goes from 1000 to
    // 2500, A is reserved at 1500, and the recount brings the share down to 1500.
    const u64 before = eventQueueShare.GetBytes();
    if (next == 0 || !eventQueueShare.TakeUpTo(needed, next, "Event queue room for a host event"))
        return false;
    // The grant may lie anywhere from needed to next, so the capacity is taken from what the share
    // really gained.
    const bool grown = queue.Reserve(static_cast<u32>(eventQueueShare.GetBytes() - before));
    // Runs after a failed Reserve as well, which returns the grant that was not used.
    CountEventQueues();
    return grown;
}

void GameManager::CountEventQueues()
{
    // Already held: the queues' blocks, counted as they are.
    eventQueueShare.Recount(u64(eventQueueA.GetCapacity()) + eventQueueB.GetCapacity());
}

// Native handlers and host events ---------------------------------------------------------

bool GameManager::InstallNativeHandler(const char* model, const char* handler, NativeHandler function,
                                       void* userData)
{
    // DispatchNativeHandler builds its key in the same way, model then handler; the two must stay
    // alike or no handler would be found.
    String key(model != nullptr ? model : "");
    key.Append(handler != nullptr ? handler : "");
    // A second handler for the same key is refused and the first one stays.
    if (nativeHandlers.Find(key) != nullptr)
        return false;
    if (!nativeHandlers.Add(key, function))
        return false;
    // Both maps must hold the same keys. If the second add fails the first is undone, or the
    // handler would later be called without its user data.
    if (!nativeHandlerData.Add(key, userData)) {
        nativeHandlers.Remove(key);
        return false;
    }
    return true;
}

namespace {

// Writes the tag, a 4-byte length that includes the NUL, then the bytes: "hi" takes 1 + 4 + 3 = 8
// bytes. Null has length 0 and an empty string length 1, so a reader can tell them apart.
void AppendStringArgument(CommandBuffer& buffer, const char* text)
{
    u8 tag = MessageManager::kTagString;
    buffer.AddData(1, &tag);
    u32 length = text != nullptr ? static_cast<u32>(std::strlen(text)) + 1 : 0;
    buffer.AddData(4, &length);
    if (length > 0)
        buffer.AddData(length, text);
}

void AppendArgument(CommandBuffer& buffer, const K7ZX::AIVariable& argument)
{
    u8 tag;
    switch (argument.type) {
    case K7ZX::AIVariable::kTypeNumber:
        tag = MessageManager::kTagFloat;
        buffer.AddData(1, &tag);
        buffer.AddData(4, &argument.value.number);
        return;
    case K7ZX::AIVariable::kTypeString:
        AppendStringArgument(buffer, argument.value.string);
        return;
    case K7ZX::AIVariable::kTypeBoolean:
        tag = MessageManager::kTagBoolean;
        buffer.AddData(1, &tag);
        buffer.AddData(1, &argument.value.boolean);
        return;
    default:
        // Other kinds arrive as nil, so the count still matches what is written.
        tag = MessageManager::kTagNil;
        buffer.AddData(1, &tag);
        return;
    }
}

} // namespace

// Writes one event as a size followed by its content, with the handler name as the first argument.
// All the checks come before the first write, so a refused event leaves no partial message in the
// queue.
bool GameManager::SendEvent(u32 userID, const char* model, const char* handler, u32 argumentCount,
                            const NativeVariable* arguments)
{
    if (argumentCount > kMaxEventArguments || (argumentCount > 0 && arguments == nullptr)) {
        Log::WarningF(LogCategory::None, "Event '%s' refused: too many arguments", handler != nullptr ? handler : "");
        return false;
    }
    // The arguments are built aside because the size, which stands ahead of them in the message,
    // depends on their length.
    eventScratch.SetDataSize(0);
    AppendStringArgument(eventScratch, handler);
    for (u32 i = 0; i < argumentCount; ++i)
        AppendArgument(eventScratch, arguments[i]);
    // A null model name is written as length 0 and no bytes, a named one with its NUL.
    const u32 nameLength = model != nullptr ? static_cast<u32>(std::strlen(model)) + 1 : 0;
    // The size counts what follows it: kind, user, name length, name, argument count, arguments.
    // It is 16 bits: a larger event would corrupt the queue it joins.
    const u64 size = 1 + 4 + 4 + static_cast<u64>(nameLength) + 1 + eventScratch.GetLength();
    if (size > kMaxEventSize) {
        Log::WarningF(LogCategory::None, "Event '%s' refused: too large", handler != nullptr ? handler : "");
        return false;
    }
    // The opposite choice to the one in FlushEvents: this is the queue that the next flush leaves
    // alone.
    CommandBuffer& queue = queueSelector == 1 ? eventQueueB : eventQueueA;
    // Refused by the budget, whose line tells of it.
    if (!TakeEventRoom(queue, static_cast<u32>(size) + 2))
        return false;
    // The size does not count its own two bytes, hence the 2 added when room was taken. Model "ab"
    // and handler "go" without arguments give 1 + 4 + 4 + 3 + 1 + 8 = 21, and the event takes 23
    // bytes.
    u16 size16 = static_cast<u16>(size);
    u8 kind = kUserMessage;
    // Counts the handler name as well, so an event without arguments has a count of 1.
    u8 count = static_cast<u8>(argumentCount + 1);
    queue.AddData(2, &size16);
    queue.AddData(1, &kind);
    queue.AddData(4, &userID);
    queue.AddData(4, &nameLength);
    if (nameLength > 0)
        queue.AddData(nameLength, model);
    queue.AddData(1, &count);
    queue.AddData(eventScratch.GetLength(), eventScratch.GetData());
    return true;
}

// Returns true only when RouteMessage has taken the message. A native handler merely listens in:
// the result is false whether or not one ran.
bool GameManager::OnMessage(CommandBuffer& queue, void* manager)
{
    auto* self = static_cast<GameManager*>(manager);
    if (self == nullptr || queue.GetReadPosition() >= queue.GetLength())
        return false;
    if (self->RouteMessage(queue))
        return true;
    if (self->nativeHandlers.GetCount() == 0)
        return false;
    // The position is put back after the handler has run, so that the next reader finds the
    // message from its start.
    u32 start = queue.GetReadPosition();
    self->DispatchNativeHandler(queue);
    queue.SetReadPosition(start);
    return false;
}

namespace {

// Reads a little-endian value at position when it lies before end.
template <typename T>
bool ReadAt(const u8* data, u32& position, u32 end, T& out)
{
    // The first test keeps end - position from wrapping round, as both are unsigned. On failure
    // neither position nor out changes.
    if (position > end || end - position < sizeof(T))
        return false;
    // Values follow strings of any length and may lie at odd addresses, so they are copied rather
    // than read through a cast pointer.
    std::memcpy(&out, data + position, sizeof(T));
    position += sizeof(T);
    return true;
}

// A tag-9 string whose bytes lie before end and end with their NUL; null otherwise.
const char* ReadStringAt(const u8* data, u32& position, u32 end, u32& length)
{
    // Once the length has been read, position stays past it even when null is returned.
    // DecodeNativeArguments relies on this to tell a refused string from a message that ends too
    // early.
    if (!ReadAt(data, position, end, length) || length > end - position)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(data + position);
    position += length;
    if (length == 0 || text[length - 1] != '\0')
        return nullptr;
    return text;
}

} // namespace

// Reads with a position of its own and returns false, without calling anything, when the message
// is malformed, is of another kind or has no handler.
bool GameManager::DispatchNativeHandler(CommandBuffer& queue)
{
    const u8* data = queue.GetData();
    u32 position = queue.GetReadPosition();
    u16 size = 0;
    if (!ReadAt(data, position, queue.GetLength(), size))
        return false;
    // The size starts counting after its own field. From here on reads are bounded by this end and
    // not by the queue, so a bad length cannot reach into the next message.
    u32 end = position + size;
    if (end > queue.GetLength())
        return false;
    u8 kind = 0;
    u32 userID = 0;
    u32 modelLength = 0;
    // The user is read only to step over it; the handler is not told who it was.
    if (!ReadAt(data, position, end, kind) || kind != kUserMessage || !ReadAt(data, position, end, userID))
        return false;
    // An event sent with a null model has length 0, reads as null here and is not dispatched.
    const char* model = ReadStringAt(data, position, end, modelLength);
    u8 count = 0;
    u8 tag = 0;
    u32 handlerLength = 0;
    if (model == nullptr || !ReadAt(data, position, end, count) || count == 0 || !ReadAt(data, position, end, tag) ||
        tag != MessageManager::kTagString)
        return false;
    const char* handler = ReadStringAt(data, position, end, handlerLength);
    if (handler == nullptr)
        return false;
    String key(model);
    key.Append(handler);
    NativeHandler* function = nativeHandlers.Find(key);
    if (function == nullptr || *function == nullptr)
        return false;
    void** userData = nativeHandlerData.Find(key);
    // The handler name takes one of the count, which was checked to be at least 1, so the
    // subtraction cannot wrap. Arguments beyond the array are not passed on.
    u32 passed = count - 1u < kMaxNativeArguments ? count - 1u : kMaxNativeArguments;
    passed = DecodeNativeArguments(data, position, end, passed);
    (*function)(static_cast<u8>(passed), nativeArguments, userData != nullptr ? *userData : nullptr);
    return true;
}

// Fills nativeArguments and returns how many were read in full. If the second of three is cut off,
// the result is 1.
u32 GameManager::DecodeNativeArguments(const u8* data, u32 position, u32 end, u32 count)
{
    // The array is reused from one message to the next, so old values are cleared before a handler
    // can see them.
    for (u32 i = 0; i < kMaxNativeArguments; ++i)
        nativeArguments[i].SetNil();
    u32 decoded = 0;
    for (; decoded < count; ++decoded) {
        NativeVariable& slot = nativeArguments[decoded];
        u8 tag = 0;
        if (!ReadAt(data, position, end, tag))
            break;
        union {
            u8 u8v;
            i8 i8v;
            i16 i16v;
            u16 u16v;
            i32 i32v;
            u32 u32v;
            f32 f32v;
        } v{};
        bool ok = true;
        switch (tag) {
        case MessageManager::kTagBoolean: ok = ReadAt(data, position, end, v.u8v); slot.SetBoolean(v.u8v != 0); break;
        case MessageManager::kTagInt8: ok = ReadAt(data, position, end, v.i8v); slot.SetNumber(v.i8v); break;
        case MessageManager::kTagUInt8: ok = ReadAt(data, position, end, v.u8v); slot.SetNumber(v.u8v); break;
        case MessageManager::kTagInt16: ok = ReadAt(data, position, end, v.i16v); slot.SetNumber(v.i16v); break;
        case MessageManager::kTagUInt16: ok = ReadAt(data, position, end, v.u16v); slot.SetNumber(v.u16v); break;
        case MessageManager::kTagInt32:
            ok = ReadAt(data, position, end, v.i32v);
            // An f32 holds whole numbers exactly up to 16777216; larger ones may be rounded, as
            // 16777217 is.
            slot.SetNumber(static_cast<f32>(v.i32v));
            break;
        case MessageManager::kTagUInt32:
            ok = ReadAt(data, position, end, v.u32v);
            slot.SetNumber(static_cast<f32>(v.u32v));
            break;
        case MessageManager::kTagFloat: ok = ReadAt(data, position, end, v.f32v); slot.SetNumber(v.f32v); break;
        case MessageManager::kTagString: {
            u32 length = 0;
            // ReadStringAt returns null in several cases. An unchanged position means that not
            // even the length could be read, which ends the decoding. A length of 0 gives a null
            // string, and a string refused for its bytes leaves nil but still counts.
            u32 before = position;
            const char* text = ReadStringAt(data, position, end, length);
            ok = position != before;
            if (text != nullptr)
                slot.SetString(text);
            else if (length == 0 && ok)
                slot.SetString(nullptr);
            break;
        }
        // Nil arrives here too: AppendArgument writes its tag alone, so there is nothing more to
        // read.
        default: slot.SetNil(); break;
        }
        // The setters above run before ok is tested, so the slot of a failed read has to be
        // returned to nil.
        if (!ok) {
            slot.SetNil();
            break;
        }
    }
    return decoded;
}

// Queued HUD calls ------------------------------------------------------------------------

void GameManager::QueueLuaCommand(const String& tag, i16 argumentCount, const String& arguments)
{
    // Nothing is checked yet: ProcessLuaCommands tests the count and splits the text when the
    // command's turn comes.
    LuaCommand command;
    command.tag = tag;
    command.argumentCount = argumentCount;
    command.arguments = arguments;
    luaCommands.Add(command);
}

void GameManager::QueueHUDCall(const HUDCall& call) { hudCalls.Add(call); }

// Needs a non-null game; the loops that lead here test it on each pass.
HUDTree* GameManager::FindMainUserHUD() const
{
    GamePlayer* user = game->FindPlayer(game->GetMainUserID());
    return user != nullptr ? user->GetHUDTree() : nullptr;
}

// Tries the kinds in a fixed order: empty, quoted, boolean, number, and otherwise plain text. With
// quotedStrings, "12" in quotes stays a string, while a bare 12 becomes a number.
void GameManager::ConvertCallArgument(const String& token, bool quotedStrings, AIVariable& out)
{
    float number = 0.0f;
    if (token.IsEmpty()) {
        out.SetStringValue(String());
    } else if (quotedStrings && token[0] == '"') {
        String inner;
        u32 characters = token.GetCharacterCount();
        // A lone quote mark has one character, and taking 2 from that would wrap; it gives an
        // empty string instead.
        if (characters >= 2)
            inner.AppendBytes(characters - 2, token.GetBuffer() + 1);
        out.SetStringValue(inner);
    } else if (token == "true" || token == "false") {
        out.SetBooleanValue(token == "true");
    } else if (token.ToFloat(&number)) {
        out.SetNumberValue(number);
    } else {
        out.SetStringValue(token);
    }
}

// Returns false only when the action is still running, which tells the caller to keep the call. A
// missing HUD or action returns true, so a call that cannot be made is dropped and does not block
// those behind it.
bool GameManager::CallHUDAction(const String& tag, const AIVariable* arguments, u32 count, const String& callText)
{
    HUDTree* tree = FindMainUserHUD();
    if (tree == nullptr) {
        Log::MessageF(LogCategory::None, "Lua call : %s ", "");
        return true;
    }
    HUDAction* action = tree->FindAction(tag);
    if (action == nullptr) {
        Log::WarningF(LogCategory::None, "No Action found named %s", tag.GetBuffer());
        return true;
    }
    if (tree->IsActionRunning(action)) {
        Log::WarningF(LogCategory::None, "Action %s already running", tag.GetBuffer());
        return false;
    }
    tree->CallAction(action, arguments, count);
    Log::MessageF(LogCategory::None, "Lua call : %s ", callText.GetBuffer());
    return true;
}

void GameManager::ProcessLuaCommands()
{
    // The game is tested again on each pass, in case running an action has led to its being
    // detached.
    while (game != nullptr && luaCommands.GetCount() > 0) {
        const LuaCommand& command = luaCommands[0];
        if (command.tag.IsEmpty()) {
            luaCommands.RemoveAt(0);
            continue;
        }
        // The array below has four places, and a command with more arguments is dropped whole.
        if (command.argumentCount >= 5) {
            Log::Warning(LogCategory::None, "too much LUA arguments (max = 4)");
            luaCommands.RemoveAt(0);
            continue;
        }
        AIVariable arguments[4];
        u32 count = 0;
        String callText(command.tag);
        if (command.argumentCount > 0) {
            callText.Append("(");
            const String& text = command.arguments;
            u32 start = 0;
            bool lastOfText = false;
            // Ends at the stated count or at the end of the text, whichever comes first. "1,,true"
            // with a count of 3 gives the number 1, an empty string and the boolean true; with a
            // count of 2 the last is ignored.
            while (count < static_cast<u32>(command.argumentCount) && !lastOfText) {
                u32 comma = text.FindFirst(",", start);
                lastOfText = comma == kInvalidIndex;
                u32 stop = lastOfText ? text.GetCharacterCount() : comma;
                String token;
                token.AppendBytes(stop - start, text.GetBuffer() + start);
                ConvertCallArgument(token, false, arguments[count++]);
                callText.Append(token);
                if (!lastOfText)
                    callText.Append(", ");
                start = stop + 1;
            }
            callText.Append(")");
        }
        // A busy action leaves the command at the head, and those behind it wait as well, which
        // keeps their order. The next Update tries again.
        if (!CallHUDAction(command.tag, arguments, count, callText))
            return;
        luaCommands.RemoveAt(0);
    }
}

// Works like ProcessLuaCommands, but the arguments arrive already split and may be quoted, so a
// string can contain a comma here.
void GameManager::ProcessHUDCalls()
{
    while (game != nullptr && hudCalls.GetCount() > 0) {
        const HUDCall& call = hudCalls[0];
        if (call.tag.IsEmpty()) {
            hudCalls.RemoveAt(0);
            continue;
        }
        AIVariable arguments[4];
        // Further arguments are cut off and the call still runs, whereas a Lua command with too
        // many is dropped.
        u32 count = call.argumentCount < 4 ? call.argumentCount : 4;
        String callText(call.tag);
        for (u32 i = 0; i < count; ++i) {
            ConvertCallArgument(call.arguments[i], true, arguments[i]);
            callText.Append(i == 0 ? " : " : ", ").Append(call.arguments[i]);
        }
        if (!CallHUDAction(call.tag, arguments, count, callText))
            return;
        hudCalls.RemoveAt(0);
    }
}

// Callbacks from the game ----------------------------------------------------------------

bool GameManager::OnSaveEnvironment(GamePlayer* user, const String& name, void* manager)
{
    // The void pointer is the manager that InstallGameCallbacks registered. Without one the game
    // is told false, as in the callbacks that follow.
    return manager != nullptr && static_cast<GameManager*>(manager)->SavePlayerEnvironment(user, name);
}

bool GameManager::OnLoadEnvironment(GamePlayer* user, const String& name, void* manager)
{
    return manager != nullptr && static_cast<GameManager*>(manager)->LoadPlayerEnvironment(user, name);
}

bool GameManager::OnDeleteEnvironment(GamePlayer* user, const String& name, void* manager)
{
    return manager != nullptr && static_cast<GameManager*>(manager)->DeleteLocalPlayerEnvironment(user, name);
}

bool GameManager::OnSaveEnvironmentVariable(GamePlayer* user, const String& name, const String& variable,
                                            void* manager)
{
    return manager != nullptr &&
           static_cast<GameManager*>(manager)->SavePlayerEnvironmentVariable(user, name, variable);
}

bool GameManager::OnLoadEnvironmentVariable(GamePlayer* user, const String& name, const String& variable,
                                            void* manager)
{
    return manager != nullptr &&
           static_cast<GameManager*>(manager)->LoadPlayerEnvironmentVariable(user, name, variable);
}

bool GameManager::OnWritePlayerFile(GamePlayer* user, const String& fileName, Buffer* data, void* manager)
{
    return manager != nullptr && static_cast<GameManager*>(manager)->WritePlayerFile(user, fileName, data);
}

// A screenshot handed to the client is a player file like any other: saved beside the
// user's environments, or sent to the data server.
bool GameManager::OnScreenshot(GamePlayer* user, const String& fileName, const Buffer& file, void* manager)
{
    // The file comes by reference and is never null, unlike the pointer that OnWritePlayerFile
    // passes on as it got it.
    return manager != nullptr && static_cast<GameManager*>(manager)->WritePlayerFile(user, fileName, &file);
}


} // namespace Corvane::ClientCore
