#include "EngineCore/Kernel/GamePaths.h"
#include "EngineCore/Kernel/GameFileSize.h"

#include "EngineCore/Kernel/AddressRule.h"
#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileSize.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/System/System.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Corvane::EngineCore {

namespace {

namespace fs = std::filesystem;

// What the player keeps for itself directly in its data folder: its configuration, its log
// (ClientEngine, ConfigFile), the shell's achievements and cloud store. A name that starts with
// one of them is the player's too (a file being replaced: "K7ZClient.cfg.tmp").
const char* const kPlayerOwnNames[] = {"K7ZClient.cfg", "K7ZClient.log", "Achievements.txt", "CloudStore"};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True when one step of the path, between separators, is "..".
bool HasParentStep(const String& path)
{
    const char* text = path.GetBuffer();
    const u32 count = path.GetCharacterCount();
    u32 start = 0;
    for (u32 i = 0; i <= count; ++i) {
        if (i < count && !IsSeparator(text[i]))
            continue;
        if (i - start == 2 && text[start] == '.' && text[start + 1] == '.')
            return true;
        start = i + 1;
    }
    return false;
}

// The path made absolute with every link of its existing part resolved; empty on failure.
fs::path Resolved(const fs::path& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error)
        return {};
    fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? fs::path() : resolved.lexically_normal();
}

bool ResolvedInside(const fs::path& base, const fs::path& target)
{
    if (base.empty() || target.empty())
        return false;
    const fs::path relative = target.lexically_relative(base);
    return !relative.empty() && *relative.begin() != "..";
}

// The path made absolute and normal by its text alone: nothing on disk is looked at.
fs::path Lexical(const fs::path& path)
{
    std::error_code error;
    fs::path normal = fs::absolute(path, error).lexically_normal();
    if (error)
        return {};
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

// By its text, inside the folder as named or as its links resolve.
bool LexicallyInside(const String& folder, const fs::path& target)
{
    if (folder.IsEmpty() || target.empty())
        return false;
    return ResolvedInside(Lexical(folder.GetBuffer()), target) || ResolvedInside(Resolved(folder.GetBuffer()), target);
}

String StripFileScheme(const String& path)
{
    if (!path.StartsWith("file://"))
        return path;
    String rest;
    rest.AppendBytes(path.GetCharacterCount() - 7, path.GetBuffer() + 7);
    return rest;
}

String DataFolder()
{
    Kernel* kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetDataFolder() : String();
}

String CacheFolder()
{
    String folder;
    if (!System::GetCacheDirectory(folder))
        folder.Empty();
    return folder;
}

} // namespace

bool GamePaths::HasScheme(const String& name)
{
    const char* text = name.GetBuffer();
    if (!IsLetter(text[0]))
        return false;
    for (const char* c = text + 1; *c != '\0'; ++c) {
        if (*c == ':')
            return true;
        if (!IsLetter(*c) && !(*c >= '0' && *c <= '9') && *c != '+' && *c != '-' && *c != '.')
            return false;
    }
    return false;
}

bool GamePaths::HasControlCharacter(const String& name)
{
    for (const char* c = name.GetBuffer(); *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F)
            return true;
    return false;
}

bool GamePaths::IsCacheName(const String& name)
{
    return !name.IsEmpty() && !IsSeparator(name[0]) && !HasParentStep(name) && !HasScheme(name) &&
           !HasControlCharacter(name);
}

bool GamePaths::IsPlainFileName(const String& name)
{
    return !name.IsEmpty() && !(name == ".") && !(name == "..") && name.FindFirstOf("/\\") == kInvalidIndex &&
           !HasControlCharacter(name);
}

bool GamePaths::IsInside(const String& folder, const String& path)
{
    if (folder.IsEmpty() || path.IsEmpty())
        return false;
    return ResolvedInside(Resolved(folder.GetBuffer()), Resolved(path.GetBuffer()));
}

bool GamePaths::IsInPlayerFolders(const String& path)
{
    return IsInside(DataFolder(), path) || IsInside(CacheFolder(), path);
}

bool GamePaths::IsPlayerOwnFile(const String& path)
{
    const String data = DataFolder();
    if (data.IsEmpty() || path.IsEmpty())
        return false;
    fs::path folder = Resolved(data.GetBuffer());
    if (!folder.has_filename())
        folder = folder.parent_path();
    const fs::path relative = Resolved(path.GetBuffer()).lexically_relative(folder);
    if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".")
        return false;
    const std::string first = relative.begin()->string();
    for (const char* own : kPlayerOwnNames)
        if (first.compare(0, std::strlen(own), own) == 0)
            return true;
    return false;
}

bool GamePaths::IsGameReadable(const String& path)
{
    return IsInPlayerFolders(path) && !IsPlayerOwnFile(path);
}

bool GamePaths::IsAllowedLocalSource(const String& path)
{
    const String local = StripFileScheme(path);
    struct stat info;
    const bool allowed = !local.IsEmpty() && !HasControlCharacter(local) && IsGameReadable(local) &&
                         stat(local.GetBuffer(), &info) == 0 && S_ISREG(info.st_mode);
    if (!allowed && LogBudget::Game().Admit(LogBudget::LongQuoteLength(path.GetBuffer()) + 96))
        Log::WarningF(LogCategory::Debug, "Cache : refused local file '%.*s%s' : it is not inside the player's folders",
                      LogBudget::LongQuoteLength(path.GetBuffer()), path.GetBuffer(),
                      LogBudget::LongQuoteCut(path.GetBuffer()));
    return allowed;
}

bool GamePaths::IsFromGame(const File& file)
{
    if (file.IsFromExternalLoader())
        return true;
    const String& path = file.GetPath();
    struct stat info;
    return lstat(path.GetBuffer(), &info) != 0 || IsGameReadable(path);
}

namespace {

int HexValue(char c) { return String::HexDigitValue(static_cast<u8>(c)); }

// A mail link's parameter that asks the mail client to attach a file ("attach", "attachment"),
// in any case and percent-encoded or not. Every piece between '?', '&' and ';' is a name for
// this check, so that no reading of the link by a mail client finds one.
bool HasAttachmentParameter(const String& url)
{
    const char* text = url.GetBuffer();
    std::string name;
    bool inName = false;
    for (const char* c = text;; ++c) {
        const bool end = *c == '\0';
        if (end || *c == '?' || *c == '&' || *c == ';') {
            if (inName && (name == "attach" || name == "attachment"))
                return true;
            if (end)
                return false;
            name.clear();
            inName = true;
            continue;
        }
        if (!inName)
            continue;
        if (*c == '=') {
            if (name == "attach" || name == "attachment")
                return true;
            inName = false;
            continue;
        }
        char letter = *c;
        if (letter == '%' && HexValue(c[1]) >= 0 && HexValue(c[2]) >= 0) {
            letter = static_cast<char>(HexValue(c[1]) * 16 + HexValue(c[2]));
            c += 2;
        }
        name.push_back(static_cast<char>(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter));
    }
}

// The path of what a descriptor opened, as the kernel knows it: empty when it cannot tell.
String OpenedPath(int descriptor)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[4096];
    const ssize_t count = readlink(link, target, sizeof target - 1);
    if (count <= 0)
        return String();
    target[count] = '\0';
    return String(target);
}

} // namespace

namespace {

// A disk file a game named, opened for reading: -1 when it may not read it.
int OpenGameFile(const String& path)
{
    if (path.IsEmpty() || GamePaths::HasControlCharacter(path))
        return -1;
    // Judged by its text first: a name outside the player's folders is refused without a look at
    // the disk, so that the refusal costs the same whether or not such a file exists.
    const fs::path lexical = Lexical(path.GetBuffer());
    if (!LexicallyInside(DataFolder(), lexical) && !LexicallyInside(CacheFolder(), lexical))
        return -1;
    // Then with its links resolved; only a regular file is opened, never a pipe or a device.
    const fs::path resolved = Resolved(path.GetBuffer());
    if (resolved.empty())
        return -1;
    const String judged(resolved.string().c_str());
    struct stat seen;
    if (!GamePaths::IsGameReadable(judged) || lstat(judged.GetBuffer(), &seen) != 0 || !S_ISREG(seen.st_mode))
        return -1;
    // Opened so that nothing can block it, and kept only when it is the file that was judged: a
    // link or a folder swapped in between the check and the open is refused.
    const int descriptor = open(judged.GetBuffer(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    struct stat opened;
    bool same = fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == seen.st_dev &&
                opened.st_ino == seen.st_ino;
    if (same) {
        const String where = OpenedPath(descriptor);
        same = where.IsEmpty() || (where == judged) || GamePaths::IsGameReadable(where);
    }
    if (!same) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// ReadGameFile's size of a file, from the status of what it opens.
bool MeasureGameFile(const String& path, u32& size)
{
    const int descriptor = OpenGameFile(path);
    if (descriptor < 0)
        return false;
    const bool measured = MeasureOpenedFile(descriptor, 0, size);
    close(descriptor);
    return measured;
}

} // namespace

bool GamePaths::ReadGameFile(const String& path, Buffer& data)
{
    const int descriptor = OpenGameFile(path);
    if (descriptor < 0)
        return false;
    std::FILE* stream = fdopen(descriptor, "rb");
    if (stream == nullptr) {
        close(descriptor);
        return false;
    }
    const bool loaded = data.LoadFromFILE(stream, 0, 0);
    std::fclose(stream);
    return loaded;
}

bool MeasureGameFileForLoad(const String& name, u32& size)
{
    if (name.IsEmpty())
        return false;
    // As GamePaths::OpenForLoad does for a game's name.
    File file;
    file.SetDiskReader(&GamePaths::ReadGameFile);
    u32 found = 0;
    if (!OpenForSize(file, name.GetBuffer(), &MeasureGameFile, found))
        return false;
    const bool allowed = GamePaths::IsFromGame(file);
    file.Close();
    if (allowed)
        size = found;
    return allowed;
}

bool GamePaths::OpenForLoad(Origin origin, File& file, const String& name, bool binary, const char* separators,
                            bool skipLeadingSeparators)
{
    if (name.IsEmpty())
        return false;
    // A game's name reaches the disk only through the reader that judges it before it opens.
    file.SetDiskReader(origin == Origin::Game ? &GamePaths::ReadGameFile : nullptr);
    if (!file.OpenForLoad(name.GetBuffer(), binary, separators, skipLeadingSeparators))
        return false;
    if (origin == Origin::Player || IsFromGame(file))
        return true;
    file.Close();
    return false;
}

String GamePaths::ListingFolder(const String& directory)
{
    String path = StripFileScheme(directory);
    const String data = DataFolder();
    if (!path.IsEmpty() && !IsSeparator(path[0]) && !data.IsEmpty())
        path = String(data).Append(data.EndsWith("/") ? "" : "/").Append(path);
    if (path.IsEmpty() || HasControlCharacter(path) || !IsInPlayerFolders(path)) {
        if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(directory.GetBuffer()) + 96))
            Log::WarningF(LogCategory::Debug,
                          "System : refused listing of '%.*s%s' : it is not inside the player's folders",
                          LogBudget::LongQuoteLength(directory.GetBuffer()), directory.GetBuffer(),
                          LogBudget::LongQuoteCut(directory.GetBuffer()));
        return String();
    }
    const fs::path resolved = Resolved(path.GetBuffer());
    return String(resolved.string().c_str());
}

String GamePaths::LocalSendPath(const String& sendFolder, const String& destination)
{
    const String path = StripFileScheme(destination);
    String target;
    const bool named = !path.IsEmpty() && !HasParentStep(path) && !HasControlCharacter(path) &&
                       !IsSeparator(path[path.GetCharacterCount() - 1]);
    if (!sendFolder.IsEmpty() && named) {
        target = IsSeparator(path[0]) ? path
                                      : String(sendFolder).Append(sendFolder.EndsWith("/") ? "" : "/").Append(path);
        // The send folder itself is no file to write.
        if (!IsInside(sendFolder, target) || Resolved(sendFolder.GetBuffer()) == Resolved(target.GetBuffer()))
            target.Empty();
    }
    const char* reason =
        sendFolder.IsEmpty() ? "this game has no send folder" : "it is not inside the game's send folder";
    if (target.IsEmpty() && LogBudget::Game().Admit(LogBudget::LongQuoteLength(destination.GetBuffer()) + 96))
        Log::WarningF(LogCategory::Debug, "Cache : refused local destination '%.*s%s' : %s",
                      LogBudget::LongQuoteLength(destination.GetBuffer()), destination.GetBuffer(),
                      LogBudget::LongQuoteCut(destination.GetBuffer()),
                      reason);
    return target;
}

bool GamePaths::IsRemoteLaunch(const String& uri) { return uri.StartsWith("http://") || uri.StartsWith("https://"); }

bool GamePaths::IsLaunchable(Origin origin, const String& uri)
{
    if (origin == Origin::Player)
        return true;
    bool launchable = false;
    if (!uri.IsEmpty() && !HasControlCharacter(uri)) {
        // An address literal is checked now, so that the launch answers; a name is checked by
        // its requests on the address they connect to (no lookup waits in the script call).
        if (IsRemoteLaunch(uri))
            return !AddressRule::RefusesURL(origin, uri.GetBuffer());
        if (!HasScheme(uri) || uri.StartsWith("file://")) {
            const String local = StripFileScheme(uri);
            launchable = !local.IsEmpty() && IsGameReadable(local);
        }
    }
    if (!launchable && LogBudget::Game().Admit(LogBudget::LongQuoteLength(uri.GetBuffer()) + 160))
        Log::WarningF(LogCategory::None,
                      "Launch refused '%.*s%s' : a game's pack or configuration is an http or https URL or a file "
                      "inside the player's folders, not one of the player's own",
                      LogBudget::LongQuoteLength(uri.GetBuffer()), uri.GetBuffer(),
                      LogBudget::LongQuoteCut(uri.GetBuffer()));
    return launchable;
}

bool GamePaths::IsOpenableURL(const String& url)
{
    const bool web = url.StartsWith("http://") || url.StartsWith("https://") || url.StartsWith("mailto:") ||
                     url.StartsWith("HTTP://") || url.StartsWith("HTTPS://");
    const bool openable = web && !HasControlCharacter(url) && url.GetCharacterCount() > 7;
    if (!openable) {
        if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(url.GetBuffer()) + 96))
            Log::WarningF(LogCategory::None, "OpenURL refused '%.*s%s' : only http, https and mailto links are opened",
                          LogBudget::LongQuoteLength(url.GetBuffer()), url.GetBuffer(),
                          LogBudget::LongQuoteCut(url.GetBuffer()));
        return false;
    }
    if (url.StartsWith("mailto:") && HasAttachmentParameter(url)) {
        if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(url.GetBuffer()) + 96))
            Log::WarningF(LogCategory::None, "OpenURL refused '%.*s%s' : a mail link may not ask for an attachment",
                          LogBudget::LongQuoteLength(url.GetBuffer()), url.GetBuffer(),
                          LogBudget::LongQuoteCut(url.GetBuffer()));
        return false;
    }
    return true;
}

bool GamePaths::HasDiskRoom(const String& path, u64 bytes)
{
    // The file's folder may not be made yet: its nearest existing parent is on the same disk.
    std::filesystem::path at = std::filesystem::path(path.GetBuffer()).parent_path();
    struct statvfs disk;
    while (statvfs(at.empty() ? "." : at.c_str(), &disk) != 0) {
        if (at.empty() || !at.has_relative_path())
            return true;
        at = at.parent_path();
    }
    const unsigned long long available = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    const u64 reserve = GameLimits::GetDiskReserveBytes();
    return available >= reserve && available - reserve >= bytes;
}

bool GamePaths::WriteWithoutFollowingLinks(const String& path, const Buffer& data)
{
    if (path.IsEmpty())
        return false;
    // Checked before the file is opened: a refused write leaves the old file as it was.
    if (!HasDiskRoom(path, data.GetLength())) {
        if (LogBudget::Game().Admit(path.GetLength() + 64))
            Log::WarningF(LogCategory::None, "Not written '%s': %u bytes would leave less free disk than the reserve",
                          path.GetBuffer(), data.GetLength());
        return false;
    }
    const int descriptor = open(path.GetBuffer(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    const u8* bytes = data.GetData();
    u32 left = data.GetLength();
    bool written = true;
    while (left > 0) {
        const ssize_t count = write(descriptor, bytes, left);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            written = false;
            break;
        }
        bytes += count;
        left -= static_cast<u32>(count);
    }
    return close(descriptor) == 0 && written;
}

bool GamePaths::ReadWithoutFollowingLinks(const String& path, Buffer& data)
{
    if (path.IsEmpty())
        return false;
    const int descriptor = open(path.GetBuffer(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info;
    bool read = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
                static_cast<u64>(info.st_size) < 0x7FFFFFFFull && data.Reserve(static_cast<u32>(info.st_size));
    if (read) {
        data.SetDataSize(0);
        u8 block[65536];
        for (;;) {
            const ssize_t count = ::read(descriptor, block, sizeof(block));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                read = false;
            if (count <= 0)
                break;
            if (!data.AddData(static_cast<u32>(count), block)) {
                read = false;
                break;
            }
        }
    }
    close(descriptor);
    return read && data.GetLength() > 0;
}

} // namespace Corvane::EngineCore
