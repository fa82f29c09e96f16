#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Cache.h"

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/Kernel/GamePaths.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace CachePackageDetail {

CORVANE_SCRIPT_PACKAGE_TABLES(cache, CORVANE_SCRIPT_PACKAGE_CACHE)

void PushText(ScriptFrame& frame, const String& text) { frame.PushString(text.GetBuffer(), text.GetCharacterCount()); }

Kernel& TheKernel() { return *Kernel::GetInstance(); }

// Opens a file whose whole content is to become a script's text: held once by the engine (the
// file's bytes, handed to the script as they are) and once as the script's string, both of the
// game budget; a file larger than that room is refused by its size before it is read.
bool OpenWhole(const String& path, File& file, bool& refused)
{
    // A budget of 0 is none: nothing holds the read to a size then.
    const u64 limit = GameBudget::GetLimit();
    const u64 used = GameBudget::GetUsed();
    const u64 room = limit == 0 ? u64(File::kNoLimit) : limit > used ? (limit - used) / 2 : 0;
    file.SetLoadLimit(room < File::kNoLimit ? static_cast<u32>(room) : File::kNoLimit - 1);
    if (GamePaths::OpenForLoad(Origin::Game, file, path, false))
        return true;
    refused = refused || file.WasRefused();
    return false;
}

// The file whose content was last refused for its size: a script that asks for it again and
// again (a retry loop) is told once in the log, not at each call, until it is read.
String& LastRefusedContent()
{
    static String name;
    return name;
}

} // namespace CachePackageDetail

using namespace CachePackageDetail;

AIScriptAPI_Cache::AIScriptAPI_Cache() : ScriptTablePackage("cache", cacheRows) {}

AIScriptAPI_Cache& AIScriptAPI_Cache::GetInstance()
{
    static AIScriptAPI_Cache package;
    return package;
}

int AIScriptAPI_Cache::AddFile(ScriptFrame& frame)
{
    const String header = frame.GetArgumentCount() >= 3 ? frame.ReadText(3) : String();
    TheKernel().CacheAddFile(frame.ReadText(1), frame.ReadText(2), header, false);
    return 0;
}

int AIScriptAPI_Cache::AddStreamFile(ScriptFrame& frame)
{
    TheKernel().CacheAddFile(frame.ReadText(1), frame.ReadText(2), String(), true);
    return 0;
}

int AIScriptAPI_Cache::GetFileStatus(ScriptFrame& frame)
{
    frame.PushNumber(TheKernel().CacheGetFileStatus(frame.ReadText(1)));
    return 1;
}

int AIScriptAPI_Cache::PauseFileReceiving(ScriptFrame& frame)
{
    TheKernel().CachePauseFileReceiving(frame.ReadText(1));
    return 0;
}

int AIScriptAPI_Cache::ResumeFileReceiving(ScriptFrame& frame)
{
    TheKernel().CacheResumeFileReceiving(frame.ReadText(1));
    return 0;
}

int AIScriptAPI_Cache::CancelFileReceiving(ScriptFrame& frame)
{
    TheKernel().CacheCancelFileReceiving(frame.ReadText(1));
    return 0;
}

int AIScriptAPI_Cache::SendFile(ScriptFrame& frame)
{
    frame.PushBoolean(TheKernel().CacheSendFile(frame.ReadText(1), frame.ReadText(2)));
    return 1;
}

int AIScriptAPI_Cache::GetFileSendStatus(ScriptFrame& frame)
{
    frame.PushNumber(TheKernel().CacheGetFileSendStatus(frame.ReadText(1)));
    return 1;
}

int AIScriptAPI_Cache::RemoveFile(ScriptFrame& frame)
{
    TheKernel().CacheRemoveFile(frame.ReadText(1));
    return 0;
}

int AIScriptAPI_Cache::Empty(ScriptFrame&)
{
    TheKernel().CacheEmpty();
    return 0;
}

int AIScriptAPI_Cache::GetFileProperty(ScriptFrame& frame)
{
    float value = 0.0f;
    if (Kernel::CacheGetFileProperty(frame.ReadText(1), frame.ReadIndex(2), value))
        frame.PushNumber(value);
    else
        frame.PushNil();
    return 1;
}

int AIScriptAPI_Cache::GetFileContentAsString(ScriptFrame& frame)
{
    const String name = frame.ReadText(1);
    // Only what the cache, the game's packs or the player's folders hold under a cache name:
    // never an absolute path, a ".." step or a "file://" name read from disk.
    const String path = Kernel::BuildCacheFilePath(name);
    File file;
    bool refused = false;
    GameBudgetShare engineCopy;
    const bool opened = !path.IsEmpty() && (OpenWhole(path, file, refused) || OpenWhole(name, file, refused));
    const u32 length = opened ? file.GetLength() : 0;
    if (opened && length > 0 && !engineCopy.Take(length, "Cache file content")) {
        refused = true;
        file.Close();
    } else if (refused && !(LastRefusedContent() == name)) {
        LastRefusedContent() = name;
        if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 128))
            Log::WarningF(LogCategory::Game, "cache.getFileContentAsString : '%.*s%s' is larger than the game's memory "
                          "budget leaves room for; not read", LogBudget::kQuotedBytes, name.GetBuffer(),
                          LogBudget::QuoteCut(name.GetBuffer()));
    } else if (opened && LastRefusedContent() == name) {
        LastRefusedContent().Empty();
    }
    // A file whose first byte is zero reads as empty text.
    const char* text = file.IsOpened() ? reinterpret_cast<const char*>(file.GetData()) : nullptr;
    if (text == nullptr || length == 0 || text[0] == '\0')
        frame.PushString("", 0);
    else
        frame.PushString(text, length);
    file.Close();
    return 1;
}

int AIScriptAPI_Cache::GetFileHTTPHeader(ScriptFrame& frame)
{
    PushText(frame, TheKernel().CacheGetFileHTTPHeader(frame.ReadText(1)));
    return 1;
}

// The destination must hold the whole file: the caller asks its size first.
u32 AIScriptAPI_Cache::ReadFileContent(u32 count, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results)
{
    results[0].SetBoolean(false);
    if (count < 2 || arguments[0].type != K7ZX::AIVariable::kTypeString || arguments[0].value.string == nullptr ||
        arguments[1].type != K7ZX::AIVariable::kTypeHandle)
        return 1;
    void* destination = reinterpret_cast<void*>(static_cast<uintptr_t>(arguments[1].value.bits));
    // The name comes from a game's plug-in: it reads what a game's script could.
    File file;
    if (!GamePaths::OpenForLoad(Origin::Game, file, String(arguments[0].value.string), true, " ", true))
        return 1;
    const u32 size = file.GetSize();
    const bool copied = size > 0 && destination != nullptr && file.ReadData(destination, 1, size);
    file.Close();
    results[0].SetBoolean(copied);
    return 1;
}

u32 AIScriptAPI_Cache::WriteFileContent(u32 count, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results)
{
    results[0].SetBoolean(false);
    if (count < 3 || arguments[0].type != K7ZX::AIVariable::kTypeString || arguments[0].value.string == nullptr ||
        arguments[1].type != K7ZX::AIVariable::kTypeHandle || arguments[2].type != K7ZX::AIVariable::kTypeNumber ||
        !(arguments[2].value.number > 0.0f))
        return 1;
    const void* source = reinterpret_cast<const void*>(static_cast<uintptr_t>(arguments[1].value.bits));
    const f32 number = arguments[2].value.number;
    const u32 size = number >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<u32>(number);
    Buffer data;
    if (source == nullptr || size == 0 || !data.AddData(size, source))
        return 1;
    const String name(arguments[0].value.string);
    if (!TheKernel().CacheWriteFile(name, data))
        return 1;
    results[0].SetBoolean(TheKernel().CacheGetFileStatus(name) > 0.0f);
    return 1;
}

} // namespace Corvane::EngineCore
