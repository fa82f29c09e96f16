#include "EngineCore/HighLevel/Scripting/Script.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudgetEntryHead.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

namespace {

// The longest word kept by the identifier scan, whatever maximum the caller gives.
constexpr u32 kMaximumWordLength = 510;

constexpr const char* kFunctionKeyword = "function ";
constexpr u32 kFunctionKeywordLength = 9;

bool IsASCIILetterOrDigit(u8 c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

Resource* Script::Create()
{
    Script* script = CORVANE_NEW(Script, MemoryCategory::AI);
    if (script == nullptr)
        Log::Error(LogCategory::None, "Not enough memory to allocate script");
    return script;
}

Script::Script() : Resource(ResourceType::Script)
{
    flags |= kFlagCanBeSaved;
}

Script::~Script()
{
    compiled.Reallocate(0);
    source.Empty();
}

void Script::Release()
{
    ReleaseReference(this);
}

// The chunk lives in the ".lub" file beside the source's ".lua" name; it has no header.
bool Script::Load()
{
    compiled.Reallocate(0);
    if (name.IsEmpty()) {
        Log::Warning(LogCategory::LoadSave, "Trying to load a resource file with an empty name");
        return false;
    }
    if (!IsNameInsideDataFolder(name)) {
        Log::WarningF(LogCategory::LoadSave, "Resource name '%s' leaves the data folder", name.GetBuffer());
        return false;
    }
    String path = GetLoadPath(nullptr, false);
    if (path.IsEmpty())
        return false;
    path.GetWritableBuffer()[path.GetCharacterCount() - 1] = 'b';
    File file;
    // A pack's entry is judged by its declared size before it is inflated: a chunk the game
    // budget has no room for is refused then, not after the whole inflate.
    const GameBudgetEntryHead head(compiledShare, "Compiled chunk");
    file.SetEntryHead(head.Get());
    if (!file.OpenForLoad(path.GetBuffer(), true))
        return false;
    // The chunk's bytes are taken from the game budget before they are copied: past it the
    // chunk does not load.
    if (!compiledShare.Resize(file.GetLength(), "Compiled chunk")) {
        compiledShare.Give();
        file.Close();
        return false;
    }
    bool copied = compiled.AddData(file.GetLength(), file.GetData());
    file.Close();
    if (!copied) {
        compiled.Reallocate(0);
        compiledShare.Give();
    }
    return copied;
}

bool Script::Reload()
{
    source.Empty();
    compiled.Reallocate(0);
    if (!Load())
        return false;
    OnReloaded();
    return true;
}

String Script::GetDefaultSavePath() const { return GetLoadPath(nullptr, true); }

bool Script::Save(const String& path)
{
    const bool explicitPath = !path.IsEmpty();
    OnSaveStart(explicitPath);
    File file;
    if (!OpenFileForSave(file, false, path)) {
        Log::WarningF(LogCategory::LoadSave, "Could not save script '%s'", name.GetBuffer());
        OnSaveEnd(explicitPath, false);
        return false;
    }
    // Lone carriage returns become "\r\n" in the source itself as well as in the file.
    for (u32 i = 0; i < source.GetCharacterCount(); ++i) {
        if (source[i] == '\r' && (i + 1 >= source.GetCharacterCount() || source[i + 1] != '\n'))
            source.InsertAt(String("\n"), i + 1);
    }
    file.WriteString(source);
    const bool written = file.Close();
    NotifySaved();
    return OnSaveEnd(explicitPath, written) && written;
}

bool Script::GetFunctionName(String& out) const
{
    out.Empty();
    u32 keyword = source.FindFirst(kFunctionKeyword);
    if (keyword == kInvalidIndex)
        return false;
    u32 dot = source.FindFirst(".", keyword);
    if (dot == kInvalidIndex)
        return false;
    if (source.FindFirst("(", dot + 1) == kInvalidIndex)
        return false;
    u32 end = source.FindFirstOf(" (", dot + 1);
    if (end > dot + 1)
        out.AppendBytes(end - dot - 1, source.GetBuffer() + dot + 1);
    return !out.IsEmpty();
}

bool Script::SetFunctionOwner(const String& owner)
{
    if (source.IsEmpty())
        return false;
    u32 keyword = source.FindFirst(kFunctionKeyword);
    if (keyword == kInvalidIndex)
        return false;
    u32 start = keyword + kFunctionKeywordLength;
    u32 dot = source.FindFirst(".", start);
    if (dot == kInvalidIndex)
        return false;
    source.RemoveAt(start, dot - start);
    source.InsertAt(owner, start);
    return true;
}

u32 Script::CollectIdentifiers(u32 minimum, u32 maximum, StringHashTable<u32>& table) const
{
    char word[kMaximumWordLength + 1];
    u32 wordLength = 0;
    u32 count = 0;
    const u8* bytes = compiled.GetData();
    for (u32 i = 0; i < compiled.GetLength(); ++i) {
        const u8 c = bytes[i];
        if (c == 0) {
            if (count >= minimum && count <= maximum) {
                word[wordLength] = '\0';
                table.Add(String(word), 0u);
            }
            wordLength = 0;
            count = 0;
        } else if (IsASCIILetterOrDigit(c) && count < maximum) {
            if (wordLength < kMaximumWordLength)
                word[wordLength++] = static_cast<char>(c);
            ++count;
        }
    }
    return table.GetCount();
}

} // namespace Corvane::EngineCore
