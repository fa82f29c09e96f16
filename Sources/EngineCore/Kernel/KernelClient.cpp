// The kernel's side of the client layer: client options and functions, the client's cache,
// pack and network callbacks, and the cache file name rule.
#include "EngineCore/Kernel/Kernel.h"

#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/GameFileSize.h"
#include "EngineCore/Kernel/GamePaths.h"
#include "EngineCore/Kernel/URLOpener.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "EngineCore/LowLevel/System/System.h"

#include <cctype>

namespace Corvane::EngineCore {

namespace {
// Connects game code to functions that the client installs: setters store a function with its user
// data, and the cache, pack and network methods forward to them. File names given to the cache
// methods first pass through BuildCacheFilePath, which turns a bare name into a folder path or
// returns an empty string as refusal. Pack calls reuse the add and status callbacks of the cache
// but pass the uri untouched. With no callback installed, a method returns a fixed failure value
// or does nothing, in some cases after a warning. Client options and client functions are kept in
// maps by name.
constexpr const char* kCacheUnavailable = "Cache system not available...";
constexpr const char* kPackUnavailable = "Pack install system not available...";
constexpr const char* kNetworkUnavailable = "Networking system not available...";

// Option names that suggest a secret: their values never reach the log.
constexpr const char* kSecretNameParts[] = {"password", "passwd", "secret", "token", "key",
                                            "cookie", "session", "auth", "credential"};

// Matches a part anywhere in the name, so the test is deliberately broad: "sessionToken" is
// masked, and so is "keyboardLayout" because it contains "key". A false match only hides a value
// in the log; the option itself is stored unchanged.
bool LooksSecret(const String& name)
{
    for (const char* part : kSecretNameParts)
        if (name.FindFirst(part, 0, kInvalidIndex, false) != kInvalidIndex)
            return true;
    return false;
}

// The last three characters of a name that has the cache format, lowercased.
String LowercaseExtension(const String& fileName)
{
    // The name must have at least three characters, or this pointer would start before the buffer.
    // HasCacheFileNameFormat guarantees that, so check the format first. "Map.SCN" gives "scn".
    const char* last3 = fileName.GetBuffer() + fileName.GetCharacterCount() - 3;
    // The fourth element stays zero and ends the string built from this array.
    char extension[4] = {0, 0, 0, 0};
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    for (u32 i = 0; i < 3; ++i)
        extension[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(last3[i])));
    return String(extension);
}

} // namespace

void Kernel::SetClientOption(const String& name, const String& value)
{
    // Options are accepted only while at least one game is loaded; an earlier call is dropped, not
    // queued, so the client has to load the game first.
    if (gameFactory == nullptr || gameFactory->GetGameCount() == 0) {
        Log::Warning(LogCategory::Debug, "Kernel::SetClientOption called while no game is loaded, ignored.");
        return;
    }
    // Only the logged text is masked. The map receives the real value below, so code that prints
    // options elsewhere has to mask them itself.
    const char* shown = LooksSecret(name) ? "********" : value.GetBuffer();
    Log::MessageF(LogCategory::None, "Client option: %s = %s", name.GetBuffer(), shown);
    clientOptions.Add(name, value);
}

bool Kernel::RegisterClientFunction(const String& name, const K7ZX::AIFunction* function)
{
    // When the map refuses the entry, the caller gets false and nothing is logged as registered.
    if (!clientFunctions.Add(name, function))
        return false;
    Log::MessageF(110, "Registered client function '%s'", name.GetBuffer());
    return true;
}

const K7ZX::AIFunction* Kernel::GetClientFunction(const String& name)
{
    // The map stores pointers, so Find returns a pointer to the stored pointer. It is null for an
    // unknown name and must be tested before it is dereferenced.
    const K7ZX::AIFunction** function = clientFunctions.Find(name);
    return function != nullptr ? *function : nullptr;
}

// Each setter replaces the function and its user data together, so a function is not called with
// the data of an earlier one. Passing a null function uninstalls the callback, since the callers
// test the function pointer. The kernel merely hands userData back, so it must stay valid while
// the function that uses it is installed.
#define CORVANE_CALLBACK_SETTER(Setter, Type, member)                \
    void Kernel::Setter(Type function, void* userData)               \
    {                                                                \
        member.function = function;                                  \
        member.userData = userData;                                  \
    }

CORVANE_CALLBACK_SETTER(SetCacheAddFileCallback, CacheAddFileCallback, cacheAddFile)
CORVANE_CALLBACK_SETTER(SetCacheGetFileStatusCallback, CacheGetFileStatusCallback, cacheGetFileStatus)
CORVANE_CALLBACK_SETTER(SetCachePauseFileReceivingCallback, CachePauseFileReceivingCallback, cachePauseFileReceiving)
CORVANE_CALLBACK_SETTER(SetCacheResumeFileReceivingCallback, CacheResumeFileReceivingCallback,
                        cacheResumeFileReceiving)
CORVANE_CALLBACK_SETTER(SetCacheGetFileSendStatusCallback, CacheGetFileSendStatusCallback, cacheGetFileSendStatus)
CORVANE_CALLBACK_SETTER(SetCacheGetFileHTTPHeaderCallback, CacheGetFileHTTPHeaderCallback, cacheGetFileHTTPHeader)
CORVANE_CALLBACK_SETTER(SetCacheWriteFileCallback, CacheWriteFileCallback, cacheWriteFile)
CORVANE_CALLBACK_SETTER(SetCacheRemoveFileCallback, CacheRemoveFileCallback, cacheRemoveFile)
CORVANE_CALLBACK_SETTER(SetCacheTakeKeptFileCallback, CacheTakeKeptFileCallback, cacheTakeKeptFile)
CORVANE_CALLBACK_SETTER(SetCacheSendFileCallback, CacheSendFileCallback, cacheSendFile)
CORVANE_CALLBACK_SETTER(SetCacheEmptyCallback, CacheEmptyCallback, cacheEmpty)
CORVANE_CALLBACK_SETTER(SetLaunchPackCallback, LaunchPackCallback, launchPack)
CORVANE_CALLBACK_SETTER(SetOpenURLCallback, OpenURLCallback, openURL)
CORVANE_CALLBACK_SETTER(SetNetworkCreateServerCallback, NetworkCreateServerCallback, networkCreateServer)
CORVANE_CALLBACK_SETTER(SetNetworkSearchForServersCallback, NetworkSearchForServersCallback, networkSearchForServers)
CORVANE_CALLBACK_SETTER(SetNetworkAuthenticateCallback, NetworkAuthenticateCallback, networkAuthenticate)
CORVANE_CALLBACK_SETTER(SetNetworkDisconnectCallback, NetworkDisconnectCallback, networkDisconnect)
CORVANE_CALLBACK_SETTER(SetDisplayFilterHook, DisplayFilterHook, displayFilter)

#undef CORVANE_CALLBACK_SETTER

// One or more characters, ".", three characters.
bool Kernel::HasCacheFileNameFormat(const String& fileName)
{
    u32 count = fileName.GetCharacterCount();
    // The length test must come first: count is unsigned, so count - 4 would wrap for shorter
    // names. "a.tga" has 5 characters and a dot at index 1, so it passes; ".tga" has only 4, and
    // "a.jpeg" has "j" at index 2, so both fail.
    return count >= 5 && fileName[count - 4] == '.';
}

void Kernel::WarnInvalidCacheFileName(const String& fileName)
{
    // The log budget is asked for the length of the quoted name plus 96 for the text around it.
    // When it does not admit that amount the warning is dropped, but the caller still refuses the
    // name.
    if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(fileName.GetBuffer()) + 96))
        Log::WarningF(LogCategory::Debug, "Cache : invalid file name ( '%.*s%s' ) : format must be 'filename.ext'",
                      LogBudget::LongQuoteLength(fileName.GetBuffer()), fileName.GetBuffer(),
                      LogBudget::LongQuoteCut(fileName.GetBuffer()));
}

// Maps a cache file name to the path handed to the client. An empty result means the name was
// refused and the warning has already been handled, so callers just stop. Without a scene factory,
// "Level1.SCN" becomes "Scenes/Level1.SCN": the lowercased extension only selects the folder, and
// the name keeps its case.
String Kernel::BuildCacheFilePath(const String& fileName)
{
    // This test comes before the others so that the early returns below, which hand the name back
    // unchanged, cannot let through a name that IsCacheName refuses.
    if (!GamePaths::IsCacheName(fileName)) {
        if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(fileName.GetBuffer()) + 96))
            Log::WarningF(LogCategory::Debug, "Cache : invalid file name ( '%.*s%s' ) : it must stay in the cache folder",
                          LogBudget::LongQuoteLength(fileName.GetBuffer()), fileName.GetBuffer(),
                      LogBudget::LongQuoteCut(fileName.GetBuffer()));
        return String();
    }
    // Names in the temporary folder already carry their folder. They are returned before the
    // format test, so they need no three-letter extension.
    if (fileName.StartsWith(kCacheTemporaryFolder))
        return fileName;
    // Must precede LowercaseExtension, which reads the last three characters without checking the
    // length.
    if (!HasCacheFileNameFormat(fileName)) {
        WarnInvalidCacheFileName(fileName);
        return String();
    }
    String extension = LowercaseExtension(fileName);
    Kernel* kernel = GetInstance();
    String path;
    if (extension == "zpq") {
        return fileName;
    } else if (extension == "scn") {
        // The factory decides the folder when it exists; the literal is the fallback for a service
        // that could not be created.
        path = kernel->sceneFactory != nullptr ? kernel->sceneFactory->GetFolder() : String("Scenes/");
    } else if (extension == "mdo") {
        path = kernel->objectModelFactory != nullptr ? kernel->objectModelFactory->GetFolder() : String("Models/");
    } else {
        // Type 0 stands for an extension that belongs to no resource type; such a file keeps its
        // bare name instead of going under "Resources/".
        u32 type = ResourceFactory::GetTypeFromExtension(extension);
        if (type == 0)
            return fileName;
        path = "Resources/";
        path.Append(ResourceFactory::GetTypeFolder(type));
    }
    // No separator is added here, so the folder chosen above has to end with one, as "Scenes/"
    // does.
    path.Append(fileName);
    return path;
}

void Kernel::CacheAddFile(const String& fileName, const String& uri, const String& header, bool streamed)
{
    if (cacheAddFile.function == nullptr)
        return;
    String path = BuildCacheFilePath(fileName);
    if (path.IsEmpty())
        return;
    // Streaming is passed on only for "ogg" files. A streamed request for "intro.ogg" stays
    // streamed, while one for "wall.tga" becomes an ordinary download.
    bool movie = LowercaseExtension(fileName) == "ogg";
    cacheAddFile.function(path, uri, header, streamed && movie, cacheAddFile.userData);
}

// A result of -1 means that no callback is installed or the name was refused; otherwise the
// client's value is returned unchanged. CacheCancelFileReceiving and IsPackInstalled treat 1 or
// more as complete.
float Kernel::CacheGetFileStatus(const String& fileName)
{
    if (cacheGetFileStatus.function == nullptr) {
        Log::Warning(LogCategory::None, kCacheUnavailable);
        return -1.0f;
    }
    String path = BuildCacheFilePath(fileName);
    if (path.IsEmpty())
        return -1.0f;
    return cacheGetFileStatus.function(path, cacheGetFileStatus.userData);
}

void Kernel::CachePauseFileReceiving(const String& fileName)
{
    if (cachePauseFileReceiving.function == nullptr) {
        Log::Warning(LogCategory::None, kCacheUnavailable);
        return;
    }
    String path = BuildCacheFilePath(fileName);
    if (!path.IsEmpty())
        cachePauseFileReceiving.function(path, cachePauseFileReceiving.userData);
}

void Kernel::CacheResumeFileReceiving(const String& fileName)
{
    if (cacheResumeFileReceiving.function == nullptr) {
        Log::Warning(LogCategory::None, kCacheUnavailable);
        return;
    }
    String path = BuildCacheFilePath(fileName);
    if (!path.IsEmpty())
        cacheResumeFileReceiving.function(path, cacheResumeFileReceiving.userData);
}

void Kernel::CacheCancelFileReceiving(const String& fileName)
{
    // A complete file is kept: status 0.4 leads to removal, 1.0 does not. The -1 of a refused name
    // also gets here, but CacheRemoveFile then refuses the same name itself.
    if (CacheGetFileStatus(fileName) < 1.0f)
        CacheRemoveFile(fileName);
}

float Kernel::CacheGetFileSendStatus(const String& fileName)
{
    if (cacheGetFileSendStatus.function == nullptr) {
        Log::Warning(LogCategory::None, kCacheUnavailable);
        return -1.0f;
    }
    String path = BuildCacheFilePath(fileName);
    if (path.IsEmpty())
        return -1.0f;
    return cacheGetFileSendStatus.function(path, cacheGetFileSendStatus.userData);
}

String Kernel::CacheGetFileHTTPHeader(const String& fileName)
{
    if (cacheGetFileHTTPHeader.function == nullptr) {
        Log::Warning(LogCategory::None, kCacheUnavailable);
        return String();
    }
    String path = BuildCacheFilePath(fileName);
    if (path.IsEmpty())
        return String();
    return cacheGetFileHTTPHeader.function(path, cacheGetFileHTTPHeader.userData);
}

bool Kernel::CacheWriteFile(const String& fileName, const Buffer& data)
{
    if (cacheWriteFile.function == nullptr)
        return false;
    String path = BuildCacheFilePath(fileName);
    // The empty path is tested first, so a refused name never reaches the client; the short
    // circuit returns false instead. The remove, take and send methods below rely on the same
    // order.
    return !path.IsEmpty() && cacheWriteFile.function(path, data, cacheWriteFile.userData);
}

bool Kernel::CacheRemoveFile(const String& fileName)
{
    if (cacheRemoveFile.function == nullptr)
        return false;
    String path = BuildCacheFilePath(fileName);
    return !path.IsEmpty() && cacheRemoveFile.function(path, cacheRemoveFile.userData);
}

bool Kernel::CacheTakeKeptFile(const String& fileName, Array<Buffer*>& chunks, u32& skip, GameBudgetShare& share)
{
    if (cacheTakeKeptFile.function == nullptr)
        return false;
    String path = BuildCacheFilePath(fileName);
    return !path.IsEmpty() && cacheTakeKeptFile.function(path, chunks, skip, share, cacheTakeKeptFile.userData);
}

bool Kernel::CacheSendFile(const String& fileName, const String& uri)
{
    if (cacheSendFile.function == nullptr)
        return false;
    String path = BuildCacheFilePath(fileName);
    return !path.IsEmpty() && cacheSendFile.function(path, uri, cacheSendFile.userData);
}

void Kernel::CacheEmpty()
{
    if (cacheEmpty.function != nullptr)
        cacheEmpty.function(cacheEmpty.userData);
}

// Answers size, width or height as a float. out is written only just before true is returned, so
// on failure the caller's value is untouched.
bool Kernel::CacheGetFileProperty(const String& fileName, u32 property, float& out)
{
    // Stricter than BuildCacheFilePath: a name in the temporary folder also needs the three-letter
    // extension here, because the format test applies to every name.
    if (!HasCacheFileNameFormat(fileName) || !GamePaths::IsCacheName(fileName)) {
        WarnInvalidCacheFileName(fileName);
        return false;
    }
    if (property == kPropertySize) {
        // A file on disk (a download, a file of the player's folders) is measured, not read.
        u32 size = 0;
        if (!MeasureGameFileForLoad(BuildCacheFilePath(fileName), size))
            return false;
        // A float holds whole numbers exactly only up to 16,777,216, so larger sizes may be
        // rounded: 16,777,217 bytes is reported as 16,777,216.
        out = static_cast<float>(size);
        return true;
    }
    if (property != kPropertyWidth && property != kPropertyHeight)
        return false;
    String extension = LowercaseExtension(fileName);
    // Width and height exist only for these image types; a size query has already returned above
    // and works for other extensions too.
    if (!(extension == "tga") && !(extension == "jpg") && !(extension == "dds") && !(extension == "ddz"))
        return false;
    // Dimensions are read from the data folder's texture directory, not from the path that
    // BuildCacheFilePath gives, which has no data folder in front.
    String path = GetInstance()->dataFolder;
    path.Append("Resources/Textures/");
    path.Append(fileName);
    // The texture is read by the game's door: judged before it is opened, a regular file only.
    File file;
    if (!GamePaths::OpenForLoad(Origin::Game, file, path, true))
        return false;
    u32 width = 0;
    u32 height = 0;
    const bool read = ImageUtils::ReadImageSize(path, file.GetData(), file.GetLength(), width, height);
    // Closed before the result is tested, so both outcomes release the file. The data pointer must
    // not be used after this.
    file.Close();
    if (!read)
        return false;
    out = static_cast<float>(property == kPropertyWidth ? width : height);
    return true;
}

void Kernel::InstallPack(const String& uri)
{
    if (cacheAddFile.function == nullptr) {
        Log::Warning(LogCategory::None, kPackUnavailable);
        return;
    }
    // A pack has no cache file name or header, so only the uri identifies it. The status queries
    // below pass that same uri in place of a file path.
    cacheAddFile.function(String(), uri, String(), false, cacheAddFile.userData);
}

bool Kernel::IsPackInstalled(const String& uri)
{
    if (cacheGetFileStatus.function == nullptr) {
        Log::Warning(LogCategory::None, kPackUnavailable);
        return false;
    }
    return cacheGetFileStatus.function(uri, cacheGetFileStatus.userData) >= 1.0f;
}

float Kernel::GetPackInstallationStatus(const String& uri)
{
    if (cacheGetFileStatus.function == nullptr) {
        Log::Warning(LogCategory::None, kPackUnavailable);
        // Without a callback this reports 0, not started, whereas CacheGetFileStatus reports -1 in
        // the same case.
        return 0.0f;
    }
    return cacheGetFileStatus.function(uri, cacheGetFileStatus.userData);
}

bool Kernel::LaunchPack(const String& uri, const String& configurationUri)
{
    if (launchPack.function == nullptr) {
        Log::Warning(LogCategory::None, kPackUnavailable);
        return false;
    }
    return launchPack.function(uri, configurationUri, launchPack.userData);
}

bool Kernel::OpenURL(const String& url, const String& target)
{
    // The link comes from a game: a custom scheme or a local document would start a program.
    if (!GamePaths::IsOpenableURL(url))
        return false;
    // An installed callback has the final word: if it returns false, the system opener is not
    // tried. Both routes come after the URL check above, so a client callback sees only links that
    // passed it.
    if (openURL.function != nullptr)
        return openURL.function(url, target, openURL.userData);
    return URLOpener::Open(Origin::Game, url, &System::StartURLOpener);
}

void Kernel::NetworkAuthenticate(const String& url, const String& login, const String& password)
{
    if (networkAuthenticate.function == nullptr) {
        Log::Warning(LogCategory::None, kNetworkUnavailable);
        return;
    }
    // The status is set before the call so that a result the callback stores while it runs is not
    // overwritten with pending. NetworkCreateServer and NetworkDisconnect keep the same order.
    if (serverTable != nullptr)
        serverTable->networkStatus = ServerTable::kStatusPending;
    networkAuthenticate.function(url, login, password, networkAuthenticate.userData);
}

void Kernel::NetworkCreateServer(u32 port)
{
    if (networkCreateServer.function == nullptr) {
        Log::Warning(LogCategory::None, kNetworkUnavailable);
        return;
    }
    if (serverTable != nullptr)
        serverTable->networkStatus = ServerTable::kStatusPending;
    networkCreateServer.function(port, networkCreateServer.userData);
}

void Kernel::NetworkSearchForServers(u32 port)
{
    // Unlike the other network calls, this one also needs non-null user data, so a client must
    // install the callback with some. It leaves networkStatus unchanged.
    if (networkSearchForServers.function == nullptr || networkSearchForServers.userData == nullptr) {
        Log::Warning(LogCategory::None, kNetworkUnavailable);
        return;
    }
    networkSearchForServers.function(port, networkSearchForServers.userData);
}

void Kernel::NetworkDisconnect()
{
    if (networkDisconnect.function == nullptr) {
        Log::Warning(LogCategory::None, kNetworkUnavailable);
        return;
    }
    if (serverTable != nullptr)
        serverTable->networkStatus = ServerTable::kStatusNone;
    networkDisconnect.function(networkDisconnect.userData);
}

} // namespace Corvane::EngineCore
