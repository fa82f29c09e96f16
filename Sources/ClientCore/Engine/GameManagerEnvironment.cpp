#include "ClientCore/Engine/GameManager.h"

#include "ClientCore/Messaging/MessageBuilder_HTTP.h"
#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/Kernel/GamePaths.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/System/System.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace Corvane::ClientCore {

using namespace EngineCore;

namespace {

constexpr u32 kLogEnvironment = 102;
constexpr u32 kHeaderSize = 5;
// zlib never expands more than about 1,032 to 1; a size claimed beyond that, or beyond this
// ceiling, is a damaged header, not a reason to allocate.
constexpr u32 kMaxExpansion = 1032;
constexpr u32 kMaxContentSize = 64u << 20;
// What one environment may hold to be read or written: a load, a save and the frame's merge of
// variable saves each read or write it whole on the main thread, about 1.2 us a variable and
// 11 ns a byte inflated (release player, one processor: a load of 1.25M variables, 22 MB, took
// 1.5 s; five in a frame 3.4 s). At these sizes each stays under 0.4 s. Larger saves of older
// players are refused with a line of their own, their file left as it is.
constexpr u32 kMaxEnvironmentVariables = GameManager::kMaxEnvironmentVariables;
constexpr u32 kMaxEnvironmentBytes = GameManager::kMaxEnvironmentBytes;
// Saves are written on the main thread, within the frame that asks for them: level 9 took 8.3 s
// over the 22 MB content of 1.25M variables where level 1 takes 0.15 s, for a file 17% larger. Any
// level reads back the same, in this reader and in older ones.
constexpr int kSaveCompressionLevel = 1;
constexpr const char* kDummyVariable = "__Dummy__";
// Names matched between two looks for a quit request, as the wildcard unset does.
constexpr u32 kStepsPerQuitLook = 4096;

// An environment's reading, merging and writing stop once a quit is due: inside a script call
// past the call's grace, outside any (the frame's end, where variable saves are merged into
// their files) once the quit's limit is past, so that what the game's shutdown handlers save
// is still written and a large file does not hold the player's end.
bool EnvironmentWorkDue()
{
    return ScriptInterrupt::Due() || !ScriptInterrupt::MayStart();
}

const char* AttributeOf(const XMLNode& node, const char* shortName, const char* longName)
{
    const char* value = node.GetAttributeValue(shortName);
    if (value == nullptr || *value == '\0')
        value = node.GetAttributeValue(longName);
    return value;
}

u8 ParseVariableType(const char* text)
{
    if (text == nullptr)
        return AIVariable::kTypeNil;
    String type(text);
    if (type == "NUMBER" || type == "1")
        return AIVariable::kTypeNumber;
    if (type == "STRING" || type == "2")
        return AIVariable::kTypeString;
    if (type == "BOOLEAN" || type == "3")
        return AIVariable::kTypeBoolean;
    return AIVariable::kTypeNil;
}

// The names come from the game's scripts, which may repeat a refused one in a loop.
void WarnRefusedName(const char* kind, const String& name)
{
    if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 64))
        Log::WarningF(kLogEnvironment, "Refused player %s name '%.*s%s'", kind, LogBudget::kQuotedBytes,
                      name.GetBuffer(), LogBudget::QuoteCut(name.GetBuffer()));
}

// A line naming an environment or player file: the name is the game's, and its scripts may
// repeat the call that writes the line as often as they like.
void LogPlayerFile(bool warning, const char* what, const String& path)
{
    const char* text = path.GetBuffer();
    const int length = LogBudget::LongQuoteLength(text);
    if (!LogBudget::Game().Admit(static_cast<u64>(length) + 64))
        return;
    if (warning)
        Log::WarningF(kLogEnvironment, "%s %.*s%s.", what, length, text, LogBudget::LongQuoteCut(text));
    else
        Log::MessageF(kLogEnvironment, "%s %.*s%s.", what, length, text, LogBudget::LongQuoteCut(text));
}

} // namespace

void GameManager::ReadEnvironmentVariable(const XMLNode& node, String& name, AIVariable& value)
{
    const char* attribute = AttributeOf(node, "n", "name");
    name = attribute != nullptr ? attribute : "";
    String text(node.value);
    text.DecodeHTML();
    float number = 0.0f;
    bool flag = false;
    switch (ParseVariableType(AttributeOf(node, "t", "type"))) {
    case AIVariable::kTypeNumber:
        text.ToFloat(&number);
        value.SetNumberValue(number);
        break;
    case AIVariable::kTypeString: value.SetStringValue(text); break;
    case AIVariable::kTypeBoolean:
        flag = text == "true" || text == "1";
        value.SetBooleanValue(flag);
        break;
    default: value.SetType(AIVariable::kTypeNil); break;
    }
}

std::vector<u32> GameManager::OrderOfNames(const std::vector<String>& names)
{
    std::vector<u32> order(names.size());
    for (u32 i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](u32 a, u32 b) { return StringKeyOrder::Less(names[a], names[b]); });
    order.erase(std::unique(order.begin(), order.end(),
                            [&](u32 a, u32 b) { return StringKeyOrder::Equal(names[a], names[b]); }),
                order.end());
    return order;
}

namespace {

// Adds the names a table lacks, each with an empty value, in n log n: the distinct names in key
// order (`order`) looked up once, those missing appended, and the table sorted once.
void AddVariableNames(AIHashtable& table, const std::vector<String>& names,
                      const std::vector<u32>& order)
{
    std::vector<u32> fresh;
    for (u32 i : order)
        if (table.Find(names[i]) == nullptr)
            fresh.push_back(i);
    for (u32 i : fresh)
        if (!table.AppendUnsorted(names[i]))
            break;
    String repeated;
    table.SortAppended(repeated);
}

// Sets a user's variable as GamePlayer::SetEnvironmentVariable does; a name greater than the
// table's last (a load copies names in key order into a cleared table) goes at the end with no
// search: three searches a name were most of a load of 1.25M variables.
AIVariable* SetInKeyOrder(GamePlayer& user, const String& key, const AIVariable& value)
{
    AIHashtable& table = user.GetEnvironment().variables;
    const u32 count = table.GetCount();
    if (count == 0 || StringKeyOrder::Less(table.GetKeyAt(count - 1), key)) {
        if (!table.AppendUnsorted(key))
            return nullptr;
        AIVariable& stored = table.GetValueAt(count);
        stored = value;
        return &stored;
    }
    return user.SetEnvironmentVariable(key, value);
}

void WarnNotSaved(const String& name, u32 variables, u64 size)
{
    if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 96))
        Log::WarningF(kLogEnvironment,
                      "Local player environment '%.*s%s' not saved: %u variables of %llu bytes, more than a load accepts",
                      LogBudget::kQuotedBytes, name.GetBuffer(), LogBudget::QuoteCut(name.GetBuffer()), variables,
                      static_cast<unsigned long long>(size));
}

XMLNode* FindEnvironmentElement(XMLNode* root)
{
    if (root == nullptr)
        return nullptr;
    XMLNode* element = root->GetFirstChild("VE");
    if (element == nullptr)
        element = root->GetFirstChild("Environnement");
    if (element == nullptr && (root->name == "VE" || root->name == "Environnement"))
        element = root;
    return element;
}

bool ReadAt(const u8* data, u32& position, u32 end, void* out, u32 size)
{
    if (position > end || end - position < size)
        return false;
    std::memcpy(out, data + position, size);
    position += size;
    return true;
}

// A length-prefixed text whose bytes lie inside the content; the text is what precedes the
// first NUL within those bytes.
bool ReadText(const u8* data, u32& position, u32 end, String& out)
{
    u32 length = 0;
    if (!ReadAt(data, position, end, &length, 4) || length > end - position)
        return false;
    const char* text = reinterpret_cast<const char*>(data + position);
    u32 characters = 0;
    while (characters < length && text[characters] != '\0')
        ++characters;
    out.Empty();
    out.AppendBytes(characters, text);
    position += length;
    return true;
}

} // namespace


GameManager::Selection::Selection(const String& variable)
    : name(variable), isPattern(variable.FindFirst("*") != kInvalidIndex),
      wildcard(isPattern ? variable.GetBuffer() : nullptr)
{
}

bool GameManager::EnsureSavesFolder()
{
    if (savesFolderCreated)
        return true;
    if (!System::CreateDirectoryRecursive(savesFolder))
        return false;
    savesFolderCreated = 1;
    return true;
}

String GameManager::GetEnvironmentPath(const String& name) const
{
    String path(savesFolder);
    path.Append("/").Append(name).Append(".sts");
    return path;
}

// The start-up environment: the "VE" element of the document goes to the user it names.
void GameManager::ApplyEnvironmentDocument()
{
    if (IsEmpty())
        return;
    XMLNode* root = GetDocument().GetRootElement();
    XMLNode* element = root != nullptr ? root->GetFirstChild("VE") : nullptr;
    if (element != nullptr) {
        const char* id = AttributeOf(*element, "i", "userId");
        String idText(id != nullptr ? id : "0");
        u32 userID = 0;
        idText.ToUInt(&userID);
        GamePlayer* user = game->FindPlayer(userID);
        if (user != nullptr) {
            const char* environmentName = AttributeOf(*element, "n", "name");
            if (environmentName != nullptr)
                user->GetEnvironment().SetText(&GamePlayer::Environment::name, String(environmentName));
            // The new names are added in one sort first: a reply may list 130,000 variables, and
            // adding each in its sorted place moved every later one (10 s for names in
            // descending order). Each is then set in the order listed, as before. A network
            // reply's variables were read on the parse worker, in the order listed.
            ReadVariables read;
            if (readVariables.element == element && element->GetChildCount() == 0) {
                read = std::move(readVariables);
            } else {
                read.childCount = element->GetChildCount();
                read.names.reserve(element->GetChildCount());
                read.values.reserve(element->GetChildCount());
                for (u32 i = 0; i < element->GetChildCount(); ++i) {
                    String name;
                    AIVariable value;
                    ReadEnvironmentVariable(*element->GetChildAt(i), name, value);
                    if (value.GetType() == AIVariable::kTypeNil)
                        continue;
                    read.names.push_back(std::move(name));
                    read.values.push_back(std::move(value));
                }
                read.order = OrderOfNames(read.names);
            }
            const std::vector<String>& names = read.names;
            const std::vector<AIVariable>& values = read.values;
            AddVariableNames(user->GetEnvironment().variables, names, read.order);
            for (std::size_t i = 0; i < names.size(); ++i) {
                AIVariable* stored = user->SetEnvironmentVariable(names[i], values[i]);
                if (stored != nullptr)
                    stored->SetStatus(AIVariable::kStatusReady);
            }
            if (read.childCount == 0)
                user->SetEnvironmentVariable(kDummyVariable, AIVariable());
        }
    }
    readVariables = ReadVariables();
    Empty();
}

// Local environment files ------------------------------------------------------------------

// Only the player's own saves folders: never a folder relative to where the player was started,
// which a downloaded game could have filled. Saves are written to the first; the second holds
// saves of older players. When neither holds one, path is the first: the file a save of that
// name is written to, which is what a first run without a save names.
bool GameManager::ReadFirstEnvironmentFile(const String& name, Buffer& data, String& path, GameBudgetShare& readShare)
{
    String candidates[2];
    candidates[0] = GetEnvironmentPath(name);
    // The data folder ends with its separator; without one there is no second folder, rather
    // than one in the working folder.
    const String& dataFolder = Kernel::GetInstance()->GetDataFolder();
    if (!dataFolder.IsEmpty()) {
        candidates[1].Assign(dataFolder).Append(".saves/").Append(gameKeyText);
        candidates[1].Append("/").Append(name).Append(".sts");
    }
    for (const String& candidate : candidates) {
        if (candidate.IsEmpty())
            continue;
        path = candidate;
        data.SetDataSize(0);
        // The file's bytes are the game's: they are taken from its budget before they are read.
        u32 size = 0;
        if (!System::GetFileSize(path, size))
            continue;
        if (!readShare.Take(size, "Local player environment file")) {
            readRefused = true;
            return false;
        }
        if (GamePaths::ReadWithoutFollowingLinks(path, data))
            return true;
        readShare.Give();
    }
    path = candidates[0];
    return false;
}

bool GameManager::ReadLocalPlayerEnvironment(const String& name)
{
    FlushEnvironmentSaves();
    return ReadLocalEnvironmentFile(name);
}

// Reading, inflating and parsing the whole file for each variable load made a frame that loads
// its variables one by one cost loads times the file. Nothing a game does changes the file
// between two loads of a frame without forgetting what was read: the flush (when it writes), a
// save, a delete and a player file's write all do.
bool GameManager::ReadLocalPlayerEnvironmentOnce(const String& name)
{
    FlushEnvironmentSaves();
    if (readEnvironmentKept && readEnvironmentName == name)
        return readEnvironmentLoaded;
    return ReadLocalEnvironmentFile(name);
}

void GameManager::ForgetReadEnvironment()
{
    if (!readEnvironmentKept && loadedVariables.GetCount() == 0)
        return;
    readEnvironmentKept = false;
    readEnvironmentName.Empty();
    DropLoadedVariables();
}

void GameManager::DropLoadedVariables()
{
    loadedVariables.RemoveAll(true);
    loadedShare.Give();
}

bool GameManager::KeepLoadedVariable(const String& name, const AIVariable& value)
{
    if (loadedVariables.GetCount() >= kMaxEnvironmentVariables) {
        readRefused = readTooLarge = true;
        return false;
    }
    u64 bytes = static_cast<u64>(name.GetLength()) + sizeof(String) + sizeof(AIVariable) + 32;
    if (value.GetType() == AIVariable::kTypeString)
        bytes += value.GetStringValue().GetLength() + 16;
    if (!loadedShare.Take(bytes, "Local player environment variable")) {
        readRefused = true;
        return false;
    }
    // A file this player wrote lists its names in key order: each goes at the end, with no
    // search (a search per name was a quarter of a load of 1.25M variables).
    const u32 count = loadedVariables.GetCount();
    if (count == 0 || StringKeyOrder::Less(loadedVariables.GetKeyAt(count - 1), name)) {
        if (loadedVariables.AppendUnsorted(name))
            loadedVariables.GetValueAt(count) = value;
        return true;
    }
    // A repeated name keeps its first value, as it always has.
    loadedVariables.Add(name, value);
    return true;
}

// What the read holds is the game's: the file's bytes, its inflated content and the variables
// parsed from it are taken from its budget before each is made (a save of 1.25M variables held
// 224 MB uncharged under a 16 MiB budget). A read the budget refuses logs the budget's line
// alone, is not kept, and leaves the file as it is.
bool GameManager::ReadLocalEnvironmentFile(const String& name)
{
    readEnvironmentKept = false;
    readRefused = false;
    readTooLarge = false;
    if (!GamePaths::IsPlainFileName(name)) {
        WarnRefusedName("environment", name);
        return false;
    }
    EnsureSavesFolder();
    DropLoadedVariables();
    Buffer file;
    String path;
    GameBudgetShare readShare;
    if (!ReadFirstEnvironmentFile(name, file, path, readShare)) {
        if (readRefused)
            return false;
        DropLoadedVariables();
        readEnvironmentName = name;
        readEnvironmentKept = true;
        readEnvironmentLoaded = false;
        LogPlayerFile(true, "Failed to load local player environment", path);
        return false;
    }
    Buffer content;
    u8 format = 0;
    bool ok = file.GetLength() >= kHeaderSize + 1;
    if (ok) {
        format = file.GetData()[0];
        u32 size = 0;
        std::memcpy(&size, file.GetData() + 1, 4);
        u32 packed = file.GetLength() - kHeaderSize;
        u64 limit = static_cast<u64>(packed) * kMaxExpansion + 64;
        ok = size > 0 && size <= kMaxContentSize && size <= limit;
        if (ok && size > kMaxEnvironmentBytes) {
            readRefused = readTooLarge = true;
            ok = false;
        } else if (ok && !readShare.Take(size, "Local player environment content")) {
            readRefused = true;
            return false;
        }
        ok = ok && content.Reserve(size);
        u32 produced = size;
        ok = ok && Compression::DecompressZlib(file.GetData() + kHeaderSize, packed, content.GetData(), &produced);
        ok = ok && content.SetDataSize(produced);
    }
    ok = ok && ParseEnvironmentContent(format, content);
    readEnvironmentName = name;
    readEnvironmentKept = true;
    readEnvironmentLoaded = ok;
    if (!ok) {
        DropLoadedVariables();
        if (readRefused) {
            // Too large is the file's own: the other loads of the frame need not read it again.
            // A budget's refusal may not hold by the next load.
            readEnvironmentKept = readTooLarge;
            if (readTooLarge)
                LogPlayerFile(true, "Refused local player environment larger than a load accepts", path);
            return false;
        }
        const bool stopped = EnvironmentWorkDue();
        // A read a quit stopped says nothing of the file, and is not kept as its content.
        readEnvironmentKept = !stopped;
        LogPlayerFile(true, stopped ? "Stopped reading local player environment" : "Corrupted local player environment",
                      path);
        return false;
    }
    LogPlayerFile(false, "Loaded local player environment", path);
    return true;
}

bool GameManager::ParseEnvironmentContent(u8 format, const Buffer& content)
{
    if (format == kEnvironmentFormatXML)
        return ParseXMLEnvironment(content);
    return ParseBinaryEnvironment(content);
}

bool GameManager::ParseXMLEnvironment(const Buffer& content)
{
    GameBudgetShare copy;
    if (!copy.Take(content.GetLength(), "Local player environment content")) {
        readRefused = true;
        return false;
    }
    String text;
    text.AppendBytes(content.GetLength(), reinterpret_cast<const char*>(content.GetData()));
    XMLObject document;
    if (!document.CreateFromString(text.GetBuffer()))
        return false;
    XMLNode* element = FindEnvironmentElement(document.GetDocument().GetRootElement());
    if (element == nullptr)
        return true;
    for (u32 i = 0; i < element->GetChildCount(); ++i) {
        String name;
        AIVariable value;
        ReadEnvironmentVariable(*element->GetChildAt(i), name, value);
        if (!KeepLoadedVariable(name, value))
            return false;
    }
    return true;
}

bool GameManager::ParseBinaryEnvironment(const Buffer& content)
{
    const u8* data = content.GetData();
    u32 end = content.GetLength();
    u32 position = 0;
    u32 count = 0;
    if (!ReadAt(data, position, end, &count, 4))
        return false;
    // Each record takes at least five bytes: no count beyond that is believed.
    if (count > (end - position) / 5)
        return false;
    if (count > kMaxEnvironmentVariables) {
        readRefused = readTooLarge = true;
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        if (i % kStepsPerQuitLook == kStepsPerQuitLook - 1 && EnvironmentWorkDue())
            return false;
        String name;
        u8 type = 0;
        if (!ReadText(data, position, end, name) || !ReadAt(data, position, end, &type, 1))
            return false;
        AIVariable value;
        if (type == AIVariable::kTypeNumber) {
            f32 number = 0.0f;
            if (!ReadAt(data, position, end, &number, 4))
                return false;
            value.SetNumberValue(number);
        } else if (type == AIVariable::kTypeString) {
            String text;
            if (!ReadText(data, position, end, text))
                return false;
            value.SetStringValue(text);
        } else if (type == AIVariable::kTypeBoolean) {
            u8 flag = 0;
            if (!ReadAt(data, position, end, &flag, 1))
                return false;
            value.SetBooleanValue(flag != 0);
        }
        if (!KeepLoadedVariable(name, value))
            return false;
    }
    return true;
}

u64 GameManager::EnvironmentContentSize(const Variables& variables, const Selection* selection)
{
    u64 size = 4;
    for (u32 i = 0; i < variables.GetCount(); ++i) {
        const String& name = variables.GetKeyAt(i);
        if (selection != nullptr && !selection->Selects(name))
            continue;
        const AIVariable& value = variables.GetValueAt(i);
        size += 4 + u64(name.GetCharacterCount()) + 1 + 1;
        if (value.GetType() == AIVariable::kTypeNumber)
            size += 4;
        else if (value.GetType() == AIVariable::kTypeString)
            size += 4 + u64(value.GetStringValue().GetCharacterCount()) + 1;
        else if (value.GetType() == AIVariable::kTypeBoolean)
            size += 1;
    }
    return size;
}

bool GameManager::WriteEnvironmentContent(const Variables& variables, const Selection* selection, CommandBuffer& content)
{
    u32 count = 0;
    for (u32 i = 0; i < variables.GetCount(); ++i)
        if (selection == nullptr || selection->Selects(variables.GetKeyAt(i)))
            ++count;
    content.AddData(4, &count);
    for (u32 i = 0; i < variables.GetCount(); ++i) {
        // A save of many or long variables is copied a piece at a time; a quit asked for
        // meanwhile ends it.
        if (EnvironmentWorkDue())
            return false;
        const String& name = variables.GetKeyAt(i);
        if (selection != nullptr && !selection->Selects(name))
            continue;
        const AIVariable& value = variables.GetValueAt(i);
        u32 nameLength = name.GetCharacterCount() + 1;
        content.AddData(4, &nameLength);
        content.AddData(nameLength, name.GetBuffer());
        u8 type = value.GetType();
        content.AddData(1, &type);
        if (type == AIVariable::kTypeNumber) {
            f32 number = value.GetNumberValue();
            content.AddData(4, &number);
        } else if (type == AIVariable::kTypeString) {
            const String& text = value.GetStringValue();
            u32 length = text.GetCharacterCount() + 1;
            content.AddData(4, &length);
            constexpr u32 kPiece = 1u << 20;
            for (u32 at = 0; at < length; at += kPiece) {
                if (at > 0 && EnvironmentWorkDue())
                    return false;
                content.AddData(length - at < kPiece ? length - at : kPiece, text.GetBuffer() + at);
            }
        } else if (type == AIVariable::kTypeBoolean) {
            u8 flag = value.GetBooleanValue() ? 1 : 0;
            content.AddData(1, &flag);
        }
    }
    return true;
}

bool GameManager::SaveLocalPlayerEnvironment(const String& name, const Variables& variables)
{
    if (!GamePaths::IsPlainFileName(name)) {
        WarnRefusedName("environment", name);
        return false;
    }
    CommandBuffer content;
    GameBudgetShare share;
    if (variables.GetCount() > 0) {
        const u64 size = EnvironmentContentSize(variables, nullptr);
        // A load refuses a content past kMaxEnvironmentBytes or kMaxEnvironmentVariables: such
        // a save would replace a file that loads with one that never does.
        if (size > kMaxEnvironmentBytes || variables.GetCount() > kMaxEnvironmentVariables) {
            WarnNotSaved(name, variables.GetCount(), size);
            return false;
        }
        // The content and its compressed copy are held together while the file is written.
        const u64 room = size + size / 1000 + 32 + kHeaderSize;
        if (!share.Take(size + room, "Environment save"))
            return false;
        if (!content.Reserve(static_cast<u32>(size)))
            return false;
        if (!WriteEnvironmentContent(variables, nullptr, content)) {
            if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 64))
                Log::WarningF(kLogEnvironment, "Local player environment '%.*s%s' not saved: the player is quitting",
                              LogBudget::kQuotedBytes, name.GetBuffer(), LogBudget::QuoteCut(name.GetBuffer()));
            return false;
        }
    }
    return WriteLocalPlayerEnvironment(name, content);
}

bool GameManager::WriteLocalPlayerEnvironment(const String& name, const CommandBuffer& content)
{
    if (!GamePaths::IsPlainFileName(name)) {
        WarnRefusedName("environment", name);
        return false;
    }
    // What was read of this file this frame is no longer what it holds.
    ForgetReadEnvironment();
    EnsureSavesFolder();
    String path = GetEnvironmentPath(name);
    u32 length = content.GetLength();
    if (length == 0) {
        System::RemoveFile(2, path);
        return true;
    }
    Buffer file;
    u32 room = length + length / 1000 + 32;
    bool ok = file.Reserve(room + kHeaderSize) && file.SetDataSize(room + kHeaderSize);
    u32 packed = room;
    ok = ok && Compression::CompressZlib(content.GetData(), length, file.GetData() + kHeaderSize, &packed,
                                         &EnvironmentWorkDue, kSaveCompressionLevel);
    if (!ok) {
        LogPlayerFile(true, "Failed to compress local player environment", path);
        return false;
    }
    file.GetData()[0] = kEnvironmentFormatBinary;
    std::memcpy(file.GetData() + 1, &length, 4);
    file.SetDataSize(packed + kHeaderSize);
    // A link placed in the saves folder is not followed: the save goes nowhere else.
    if (!GamePaths::WriteWithoutFollowingLinks(path, file)) {
        LogPlayerFile(true, "Failed to write local player environment", path);
        return false;
    }
    LogPlayerFile(false, "Wrote local player environment", path);
    return true;
}

// Operations the game asks for ---------------------------------------------------------------
// No environment or data server exists until the network layer lands: every operation is local.

ServerInfos* GameManager::FindEnvironmentServer() const
{
    if (networkManager == nullptr || networkManager->GetHTTPConnectionManager() == nullptr)
        return nullptr;
    return networkManager->GetEnvironment()->GetEnvironmentServer();
}

ServerInfos* GameManager::FindDataServer() const
{
    if (networkManager == nullptr || networkManager->GetHTTPConnectionManager() == nullptr)
        return nullptr;
    return networkManager->GetEnvironment()->GetDataServer();
}

// Saves go out as a form, or as the XML player environment in the field "stm" when the game
// asks for it; no reply is awaited.
bool GameManager::PostEnvironmentSave(GamePlayer& user, const String& name, const String* variable)
{
    ServerInfos& server = *FindEnvironmentServer();
    if (server.host.IsEmpty())
        return true;
    HTTPConnectionManager& http = *networkManager->GetHTTPConnectionManager();
    bool xml = game != nullptr && game->GetOption(Game::kOptionDistantEnvironmentSendMethod) == 0;
    if (xml) {
        Buffer document;
        bool built = variable != nullptr ? MessageBuilder_HTTP::WriteEnvironmentVariables(&user, name, *variable, &document)
                                         : MessageBuilder_HTTP::WriteEnvironment(&user, name, &document);
        if (!built) {
            Log::Warning(kLogEnvironment, "fail to build XML Player Environment");
            return false;
        }
        http.AddPostFieldData("stm", document, 0);
    } else {
        http.AddPostField("SAVE_ENVNAME", name, 0);
        String id;
        id.Format("%u", user.GetID());
        http.AddPostField("SAVE_PLAYER", id, 0);
        const Variables& variables = user.GetEnvironment().variables;
        const String none;
        const Selection selection(variable != nullptr ? *variable : none);
        for (u32 i = 0; i < variables.GetCount(); ++i) {
            // A form of many variables is a long walk: a quit asked for meanwhile ends it, and
            // the form made so far goes unsent.
            if (i % kStepsPerQuitLook == kStepsPerQuitLook - 1 && EnvironmentWorkDue()) {
                http.ClearPostData();
                return false;
            }
            if (variable != nullptr && !selection.Selects(variables.GetKeyAt(i)))
                continue;
            const AIVariable& value = variables.GetValueAt(i);
            String text;
            if (value.GetType() == AIVariable::kTypeNumber)
                text.Format("%f", static_cast<double>(value.GetNumberValue()));
            else if (value.GetType() == AIVariable::kTypeBoolean)
                text = value.GetBooleanValue() ? "true" : "false";
            http.AddPostField(variables.GetKeyAt(i),
                              value.GetType() == AIVariable::kTypeString ? value.GetStringValue() : text, 0);
        }
    }
    // The environment server is the one a game's script named.
    String url = server.host;
    http.CreatePostRequest(Origin::Game, url, server.session, nullptr, nullptr, nullptr);
    return true;
}

// Loads ask the server; its reply fills the document that Update applies to the user.
bool GameManager::PostEnvironmentLoad(GamePlayer& user, const String& name, const String* variable)
{
    ServerInfos& server = *FindEnvironmentServer();
    if (server.host.IsEmpty())
        return true;
    HTTPConnectionManager& http = *networkManager->GetHTTPConnectionManager();
    http.AddPostField("ENVNAME", name, 0);
    String id;
    id.Format("%u", user.GetID());
    http.AddPostField("PLAYER", id, 0);
    if (variable != nullptr)
        http.AddPostField("VAR", *variable, 0);
    String url = server.host;
    http.CreatePostRequest(Origin::Game, url, server.session, MessageParser_HTTP::GetNetworkEnvironmentCallback(),
                           nullptr, networkManager);
    return true;
}

bool GameManager::SavePlayerEnvironment(GamePlayer* user, const String& name)
{
    if (user == nullptr)
        return false;
    FlushEnvironmentSaves();
    if (FindEnvironmentServer() != nullptr)
        return PostEnvironmentSave(*user, name, nullptr);
    return SaveLocalPlayerEnvironment(name, user->GetEnvironment().variables);
}

bool GameManager::LoadPlayerEnvironment(GamePlayer* user, const String& name)
{
    if (user == nullptr)
        return false;
    // A name refused as a file name loads nothing: the variables in memory stay.
    const bool remote = FindEnvironmentServer() != nullptr;
    if (!remote && !GamePaths::IsPlainFileName(name)) {
        WarnRefusedName("environment", name);
        return false;
    }
    user->ClearEnvironment();
    if (remote)
        return PostEnvironmentLoad(*user, name, nullptr);
    // Loads of a frame read the file once between them, as the variable loads do.
    if (!ReadLocalPlayerEnvironmentOnce(name))
        return false;
    user->GetEnvironment().SetText(&GamePlayer::Environment::name, name);
    for (u32 i = 0; i < loadedVariables.GetCount(); ++i) {
        if (i % kStepsPerQuitLook == kStepsPerQuitLook - 1 && EnvironmentWorkDue())
            return false;
        AIVariable* stored = SetInKeyOrder(*user, loadedVariables.GetKeyAt(i), loadedVariables.GetValueAt(i));
        if (stored != nullptr)
            stored->SetStatus(AIVariable::kStatusReady);
    }
    if (loadedVariables.GetCount() == 0)
        user->SetEnvironmentVariable(kDummyVariable, AIVariable());
    return true;
}

// One name is looked up; a pattern walks the variables, asking the held quit as the wildcard
// unset does.
bool GameManager::SetStatusOfSelected(GamePlayer& user, const Selection& selection, u16 status, u16 onlyFrom,
                                      bool onlyFromSet)
{
    Variables& variables = user.GetEnvironment().variables;
    auto set = [&](AIVariable& value) {
        if (!onlyFromSet || value.GetStatus() == onlyFrom)
            value.SetStatus(status);
    };
    if (!selection.IsPattern()) {
        if (AIVariable* value = variables.Find(selection.GetName()))
            set(*value);
        return true;
    }
    for (u32 i = 0; i < variables.GetCount(); ++i) {
        if (i % kStepsPerQuitLook == kStepsPerQuitLook - 1 && EnvironmentWorkDue())
            return false;
        if (selection.Selects(variables.GetKeyAt(i)))
            set(variables.GetValueAt(i));
    }
    return true;
}

// A quit request due part-way ends the load there (false): the player is ending.
bool GameManager::LoadPlayerEnvironmentVariable(GamePlayer* user, const String& name, const String& variable)
{
    if (user == nullptr)
        return false;
    const Selection selection(variable);
    if (!SetStatusOfSelected(*user, selection, AIVariable::kStatusLoading, 0, false))
        return false;
    if (FindEnvironmentServer() != nullptr)
        return PostEnvironmentLoad(*user, name, &variable);
    bool loaded = ReadLocalPlayerEnvironmentOnce(name);
    if (loaded) {
        user->GetEnvironment().SetText(&GamePlayer::Environment::name, name);
        auto store = [&](u32 i) {
            AIVariable* stored =
                user->SetEnvironmentVariable(loadedVariables.GetKeyAt(i), loadedVariables.GetValueAt(i));
            if (stored != nullptr)
                stored->SetStatus(AIVariable::kStatusReady);
        };
        if (!selection.IsPattern()) {
            if (u32 i = 0; loadedVariables.SearchIndex(variable, i))
                store(i);
        } else {
            for (u32 i = 0; i < loadedVariables.GetCount(); ++i) {
                if (i % kStepsPerQuitLook == kStepsPerQuitLook - 1 && EnvironmentWorkDue())
                    return false;
                if (selection.Selects(loadedVariables.GetKeyAt(i)))
                    store(i);
            }
        }
    }
    if (!SetStatusOfSelected(*user, selection, AIVariable::kStatusNone, AIVariable::kStatusLoading, true))
        return false;
    return loaded;
}

// A local variable save is queued with the values it names: reading and writing the whole file
// for each call made a frame that saves its variables one by one cost calls times the file.
// FlushEnvironmentSaves then merges them into the file as each call did.
bool GameManager::SavePlayerEnvironmentVariable(GamePlayer* user, const String& name, const String& variable)
{
    bool remote = FindEnvironmentServer() != nullptr;
    if (user == nullptr || (!remote && !GamePaths::IsPlainFileName(name)))
        return false;
    const Selection selection(variable);
    if (remote) {
        if (!SetStatusOfSelected(*user, selection, AIVariable::kStatusSaving, 0, false))
            return false;
        return PostEnvironmentSave(*user, name, &variable);
    }
    u32 at = 0;
    if (!pendingSaveIndex.SearchIndex(name, at)) {
        if (!pendingSavesShare.Take(static_cast<u64>(name.GetLength()) + sizeof(PendingSave) + 16, "Environment save"))
            return false;
        auto save = std::make_unique<PendingSave>();
        save->name = name;
        const u32 place = static_cast<u32>(pendingSaves.size());
        if (!pendingSaveIndex.Add(name, place))
            return false;
        pendingSaves.push_back(std::move(save));
        at = place;
    } else {
        at = pendingSaveIndex.GetValueAt(at);
    }
    Variables& queued = pendingSaves[at]->values;
    Variables& variables = user->GetEnvironment().variables;
    bool kept = true;
    auto keep = [&](u32 i) {
        const String& key = variables.GetKeyAt(i);
        AIVariable& value = variables.GetValueAt(i);
        if (AIVariable* existing = queued.Find(key)) {
            *existing = value;
        } else if (pendingSavesShare.Take(static_cast<u64>(key.GetLength()) + sizeof(AIVariable) + 16,
                                          "Environment save")) {
            kept = queued.Add(key, value) && kept;
        } else {
            kept = false;
        }
        value.SetStatus(AIVariable::kStatusReady);
    };
    if (selection.IsPattern()) {
        for (u32 i = 0; i < variables.GetCount(); ++i) {
            if (i % kStepsPerQuitLook == kStepsPerQuitLook - 1 && EnvironmentWorkDue())
                return false;
            if (selection.Selects(variables.GetKeyAt(i)))
                keep(i);
        }
    } else if (u32 i = 0; variables.SearchIndex(variable, i)) {
        keep(i);
    }
    return kept;
}

void GameManager::FlushEnvironmentSaves()
{
    if (pendingSaves.empty()) {
        pendingSavesShare.Give();
        return;
    }
    std::vector<std::unique_ptr<PendingSave>> saves;
    saves.swap(pendingSaves);
    pendingSaveIndex.RemoveAll(true);
    for (const auto& save : saves) {
        // Past the quit's limit the files stay as they are: a merge cut short would write less
        // than the file held.
        if (EnvironmentWorkDue())
            break;
        // More names queued than a load accepts can only make a save that is refused: it is
        // refused before the file is read and merged into.
        if (save->values.GetCount() > kMaxEnvironmentVariables) {
            WarnNotSaved(save->name, save->values.GetCount(), EnvironmentContentSize(save->values, nullptr));
            continue;
        }
        ReadLocalEnvironmentFile(save->name);
        if (EnvironmentWorkDue())
            break;
        // A file the budget could not hold is left as it is: merging into nothing would write
        // the queued values alone over what it holds.
        if (readRefused)
            continue;
        const Variables& values = save->values;
        for (u32 i = 0; i < values.GetCount(); ++i) {
            if (i % kStepsPerQuitLook == kStepsPerQuitLook - 1 && EnvironmentWorkDue())
                break;
            if (AIVariable* existing = loadedVariables.Find(values.GetKeyAt(i)))
                *existing = values.GetValueAt(i);
            else
                loadedVariables.Add(values.GetKeyAt(i), values.GetValueAt(i));
        }
        SaveLocalPlayerEnvironment(save->name, loadedVariables);
    }
    saves.clear();
    pendingSavesShare.Give();
    // loadedVariables served as the merge's scratch.
    ForgetReadEnvironment();
}

bool GameManager::DeleteLocalPlayerEnvironment(GamePlayer*, const String& name)
{
    FlushEnvironmentSaves();
    if (FindDataServer() != nullptr)
        return false;
    if (!GamePaths::IsPlainFileName(name)) {
        WarnRefusedName("environment", name);
        return false;
    }
    ForgetReadEnvironment();
    String path = GetEnvironmentPath(name);
    if (!System::RemoveFile(2, path))
        return false;
    LogPlayerFile(false, "Deleted local player environment", path);
    return true;
}

bool GameManager::WritePlayerFile(GamePlayer*, const String& fileName, const Buffer* data)
{
    if (data == nullptr || !GamePaths::IsPlainFileName(fileName)) {
        WarnRefusedName("file", fileName);
        return false;
    }
    if (ServerInfos* server = FindDataServer()) {
        String url = server->host;
        networkManager->GetHTTPConnectionManager()->CreateFilePostRequest(Origin::Game, url, server->session, *data,
                                                                          fileName, nullptr, nullptr, nullptr);
        return true;
    }
    // A player file may be named as an environment file is.
    ForgetReadEnvironment();
    EnsureSavesFolder();
    String path(savesFolder);
    path.Append("/").Append(fileName);
    if (!GamePaths::WriteWithoutFollowingLinks(path, *data))
        return false;
    LogPlayerFile(false, "Write local GamePlayerFile", path);
    return true;
}

} // namespace Corvane::ClientCore
