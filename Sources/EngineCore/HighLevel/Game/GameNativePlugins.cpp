// Native plug-ins of a game: the ones linked into the program, the ones the game names (from
// the player's own plug-in folder, or extracted from the game's pack), their unloading and the
// application events they hear.
#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Game/StaticNativePluginTable.h"
#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/K7ZX/Plugin.h"
#include "EngineCore/K7ZX/PluginSignature.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NativePluginExtractor.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/DynamicLibrary.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Core/SHA1.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/System/System.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvane::EngineCore {

namespace {

constexpr const char* kPlatformFolder = "Linux";
constexpr const char* kArchitecture = "x86_64";
constexpr const char* kManifestEnd = "</manifest>";
// Each limit is compared with "greater than", so a plug-in at exactly that SDK version is still on
// the older side.
constexpr u32 kSystemHandleVersion = 0x1090005;
constexpr u32 kDeviceHandleVersion = 0x1090008;
constexpr u32 kSystemExtraHandleVersion = 0x10900FF;
constexpr u32 kAudioBackendVersion = 0x10901FF;
// The largest manifest or library the loader reads to check it against the pack.
constexpr off_t kMaximumCheckedFileSize = 256 * 1024 * 1024;

using EntryPoint = K7ZX::Plugin* (*)();

// Works as a filter for NotifyNativePlugins: an ID not listed here reaches no plug-in, so a new
// application event has to be added to this switch too.
bool IsApplicationEvent(u32 eventID)
{
    switch (eventID) {
    case Game::kPluginEventStart:
    case Game::kPluginEventPause:
    case Game::kPluginEventResume:
    case Game::kPluginEventStop:
    case Game::kPluginEventFrameBegin:
    case Game::kPluginEventFrameEnd:
    case Game::kPluginEventBeforeUsersDrawn:
    case Game::kPluginEventAfterUsersDrawn:
        return true;
    default:
        return false;
    }
}

// An identifier or a library file name becomes one step of a path, never more.
bool IsOnePathComponent(const char* text)
{
    // "Physics" passes, while "..", "a/b" and "a\b" are refused, as are null and empty text.
    if (text == nullptr || text[0] == '\0' || std::strcmp(text, ".") == 0 || std::strcmp(text, "..") == 0)
        return false;
    return std::strpbrk(text, "/\\") == nullptr;
}

// The format must hold exactly one %s, as the one argument is all that is passed on.
void Warn(const char* format, const char* argument) { Log::WarningF(LogCategory::LoadSave, format, argument); }

bool IsEmbeddedClient() { return Kernel::GetInstance()->GetEmbeddedClient() != 0; }

// The platform values handed to plug-ins: this platform has none to give.
void SetPlatformHandles(K7ZX::Plugin& plugin)
{
    // A setter is called only on plug-ins whose SDK is newer than the matching limit. With the
    // limit 0x1090005, a plug-in at 0x1090005 gets no call and one at 0x1090006 does.
    if (plugin.GetSDKVersion() > kSystemHandleVersion)
        plugin.SetSystemHandle(nullptr);
    if (plugin.GetSDKVersion() > kDeviceHandleVersion) {
        plugin.SetGraphicsDeviceHandle(nullptr);
        plugin.SetSoundDeviceHandle(nullptr);
    }
    if (plugin.GetSDKVersion() > kSystemExtraHandleVersion)
        plugin.SetSystemExtraHandle(nullptr);
}

// The whole file behind an open descriptor, when it is a regular file of a sane size.
bool ReadDescriptor(int descriptor, Buffer& into)
{
    struct stat status {};
    // The check is made on the open descriptor rather than on a path, so it concerns the very file
    // that is read below. Directories and devices are refused.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaximumCheckedFileSize)
        return false;
    char chunk[65536];
    for (;;) {
        // A read may give fewer bytes than asked for, so only a result of zero counts as the end
        // of the file. After a failure the buffer can hold part of the file, and the caller must
        // not use it.
        ssize_t got = read(descriptor, chunk, sizeof(chunk));
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!into.AddData(static_cast<u32>(got), chunk))
            return false;
    }
}

bool ReadWholeFile(const String& path, Buffer& into)
{
    int descriptor = open(path.GetBuffer(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    bool read = ReadDescriptor(descriptor, into);
    // ReadDescriptor leaves the descriptor open in every case, so it is closed here whether or not
    // the read worked.
    close(descriptor);
    return read;
}

// True when the bytes are what the pack's verified signatures covered at that path.
bool MatchesPack(const String& path, const Buffer& bytes)
{
    String expected;
    // A path without a recorded digest fails like one whose digest differs, so an extra file lying
    // in the extracted folder does not match.
    if (!NativePluginExtractor::FindExtractedDigest(path, expected))
        return false;
    return SHA1::Compute(bytes.GetLength(), bytes.GetData()) == expected;
}

// The path with every link and ".." resolved, when the file exists.
bool ResolvePath(const String& path, String& resolved)
{
    char buffer[PATH_MAX];
    // The buffer has PATH_MAX bytes because realpath may fill that much.
    if (realpath(path.GetBuffer(), buffer) == nullptr)
        return false;
    resolved = buffer;
    return true;
}

// The first child element of that name whose attribute matches (any value when value is null);
// elements carrying the excluded attribute are passed over.
XMLNode* FindChild(const XMLNode& parent, const char* name, const char* attribute, const char* value,
                   const char* excluded)
{
    for (XMLNode* child = parent.GetFirstChild(name); child != nullptr; child = child->GetNextSibling(name)) {
        // The attribute has to be present even when any value will do: an element without it is
        // passed over.
        const char* found = child->GetAttributeValue(attribute);
        if (found == nullptr || (value != nullptr && std::strcmp(found, value) != 0))
            continue;
        if (excluded != nullptr && child->GetAttribute(excluded) != nullptr)
            continue;
        return child;
    }
    return nullptr;
}

} // namespace

bool Game::AddNativePluginReference(const String& pluginName)
{
    // A name already listed counts as success and is not added again, so the list holds each
    // plug-in once.
    for (const String& referenced : referencedPlugins)
        if (referenced == pluginName)
            return true;
    return referencedPlugins.Add(pluginName) != kInvalidIndex;
}

// Linked-in plug-ins are registered before the referenced ones. When the game also names one of
// them, LoadNativePlugin finds its identifier in nativePlugins and reports success without going
// to the disk.
bool Game::RegisterNativePlugins()
{
    const u32 staticCount = StaticNativePluginTable::GetCount();
    Log::MessageF(LogCategory::LoadSave, "Found %d statically linked native plugin", static_cast<int>(staticCount));
    bool all = true;
    // The registration stands to the left of the "and", so it still runs for the remaining
    // plug-ins after one has failed.
    for (u32 i = 0; i < staticCount; ++i)
        all = RegisterStaticNativePlugin(i) && all;
    // Each plug-in that cannot be had costs a look at the disk and a line: past
    // ResourceLimits::kMaxMissingListedNames of them the rest are counted in one line, not looked up.
    u32 missing = 0;
    u32 unlooked = 0;
    // A quit request ends the loop; the plug-ins not reached are neither loaded nor counted as
    // missing.
    for (u32 i = 0; i < referencedPlugins.GetCount() && !ScriptInterrupt::WorkDue(); ++i) {
        // Once the limit is reached the remaining names are only counted, even those that would
        // have loaded. If the limit is reached after the twentieth of 25 names, the last five end
        // up in unlooked.
        if (missing >= ResourceLimits::kMaxMissingListedNames) {
            ++unlooked;
            continue;
        }
        if (!LoadNativePlugin(referencedPlugins[i])) {
            ++missing;
            all = false;
        }
    }
    if (unlooked != 0) {
        all = false;
        String line;
        line.Format("Game '%.*s%s' : %u native plugins not looked up past %u that could not be had",
                    LogBudget::LongQuoteLength(name.GetBuffer()), name.GetBuffer(),
                    LogBudget::LongQuoteCut(name.GetBuffer()), unlooked, ResourceLimits::kMaxMissingListedNames);
        LogBudget::GameWarning(LogCategory::LoadSave, line.GetBuffer());
    }
    return all;
}

// Loads one plug-in in steps that each depend on the one before: reserve the table entry, choose
// the folder, read the manifest, check and open the library, get the instance, register it, and
// fill the entry. Every failure after the entry is reserved has to leave through fail().
bool Game::LoadNativePlugin(const String& identifier)
{
    if (nativePlugins.Find(identifier) != nullptr)
        return true;
    // Checked before the identifier is joined to any folder, since everything below builds paths
    // from it.
    if (!IsOnePathComponent(identifier.GetBuffer())) {
        Warn("Invalid native plugin identifier : %s", identifier.GetBuffer());
        return false;
    }
    // The entry is empty until the end of the load. NotifyNativePlugins skips entries without a
    // plug-in, so an event sent meanwhile does not trip over it.
    if (!nativePlugins.AddEmpty(identifier))
        return false;

    // Any failure from here on leaves no entry and no open library behind.
    DynamicLibrary* library = nullptr;
    // Captures library by reference, so one helper serves the exits before and after the library
    // object exists. It always returns false, which lets callers write "return fail()".
    auto fail = [&]() {
        if (library != nullptr)
            Memory::Free(library, true);
        nativePlugins.Remove(identifier);
        return false;
    };

    const String& playerFolder = GameFactory::GetPlayerPluginsFolder();
    String pluginFolder(playerFolder);
    pluginFolder.Append(identifier).Append("/");
    String manifestPath(pluginFolder);
    manifestPath.Append("Manifest.xml");
    // The player's folder wins only when it holds a manifest for this identifier; a folder without
    // one falls back to the pack. The flag then decides whether digests are compared and whether a
    // certificate can be demanded.
    const bool fromPack = playerFolder.IsEmpty() || !System::FileExists(manifestPath);
    if (fromPack) {
        pluginFolder = pluginsFolder;
        pluginFolder.Append(identifier).Append("/");
        manifestPath = pluginFolder;
        manifestPath.Append("Manifest.xml");
    }
    String contentFolder(pluginFolder);
    contentFolder.Append("Contents");

    String pluginName;
    String libraryFileName;
    u8 persistent = 0;
    if (!ReadNativePluginManifest(manifestPath, pluginName, libraryFileName, persistent, fromPack))
        return fail();

    // For a plug-in "Foo" with the file "libfoo.so" this gives the plug-in folder followed by
    // Contents/Linux/libfoo.so.
    String libraryPath(contentFolder);
    libraryPath.Append("/").Append(kPlatformFolder).Append("/").Append(libraryFileName);
    String platformFolder(contentFolder);
    platformFolder.Append("/").Append(kPlatformFolder);
    String resolvedLibrary;
    String resolvedFolder;
    // Both paths are resolved, so a link inside the folder is judged by where it leads, not by
    // where it lies. A library that does not exist fails here too.
    if (!ResolvePath(libraryPath, resolvedLibrary) || !ResolvePath(platformFolder, resolvedFolder)) {
        Warn("Could not open native plugin file : %s", libraryPath.GetBuffer());
        return fail();
    }
    // The closing slash makes the prefix test stop at a folder boundary: without it, a file in a
    // neighbouring folder "Linux2" would pass as lying in "Linux".
    resolvedFolder.Append("/");
    if (!resolvedLibrary.StartsWith(resolvedFolder)) {
        Warn("Native plugin file lies outside its plugin folder : %s", libraryPath.GetBuffer());
        return fail();
    }

    library = CORVANE_NEW(DynamicLibrary, MemoryCategory::None);
    if (library == nullptr)
        return fail();
    bool opened;
    if (fromPack) {
        // The bytes checked are the bytes loaded: the library is mapped from a sealed copy of
        // the very bytes whose digest was compared.
        Buffer bytes;
        // The bytes are read through the resolved path, but the digest is looked up under the
        // unresolved one built from the plug-in folder.
        if (!ReadWholeFile(resolvedLibrary, bytes) || !MatchesPack(libraryPath, bytes)) {
            Warn("Unverified native plugin file : %s", libraryPath.GetBuffer());
            return fail();
        }
        opened = library->OpenCopy(bytes.GetData(), bytes.GetLength(), persistent);
    } else {
        opened = library->Open(resolvedLibrary, persistent);
    }
    if (!opened) {
        Warn("Could not open native plugin file : %s", libraryPath.GetBuffer());
        return fail();
    }

    auto entryPoint = reinterpret_cast<EntryPoint>(library->GetSymbol(String(K7ZX::kPluginEntryPoint)));
    if (entryPoint == nullptr) {
        Warn("Could not find valid entry point in native plugin file : %s", libraryPath.GetBuffer());
        return fail();
    }
    K7ZX::Plugin* plugin = entryPoint();
    if (plugin == nullptr) {
        Warn("Native plugin file gave no plugin instance : %s", libraryPath.GetBuffer());
        return fail();
    }
    // A newer SDK only earns a warning, and the load goes on.
    if (plugin->GetSDKVersion() > K7ZX::kCurrentSDKVersion)
        Warn("Native plugin file has been compiled with a more recent SDK version : %s", libraryPath.GetBuffer());
    // Directory and handles are set before the plug-in is registered, so they are in place when
    // the runtime first gets to use it.
    plugin->SetContentsDirectory(contentFolder.GetBuffer());
    SetPlatformHandles(*plugin);

    // Without an AI runtime there is nowhere to register the plug-in, and the load fails.
    bool added = aiRuntime != nullptr && aiRuntime->AddPlugin(plugin);
    // Only plug-ins above this version are asked for audio backends, and for them a missing sound
    // device is a failure. The runtime registration is then undone before fail() frees the
    // library; otherwise the runtime would keep a pointer into code that is gone.
    if (added && plugin->GetSDKVersion() > kAudioBackendVersion) {
        SNDDevice* sound = Kernel::GetInstance()->GetSNDDevice();
        added = sound != nullptr && sound->RegisterAudioBackends(plugin);
        if (!added && aiRuntime != nullptr)
            aiRuntime->RemovePlugin(plugin);
    }
    if (!added) {
        Warn("Could not register native plugin : %s", pluginName.GetBuffer());
        return fail();
    }

    // The lookup finds the entry reserved by AddEmpty, which only fail() removes on this path.
    // From here on the entry holds the library handle.
    GameFactory::PluginInfo& info = *nativePlugins.Find(identifier);
    info.library = library;
    info.plugin = plugin;
    info.name = pluginName;
    info.persistent = persistent;
    // A persistent plug-in is also offered to the engine-wide table, which UnloadNativePlugins
    // consults to decide what happens to this handle.
    if (persistent != 0)
        if (GameFactory* factory = GetGameFactory(); factory != nullptr)
            factory->AddPluginInfo(identifier, info);
    Log::MessageF(LogCategory::LoadSave, "Registered native plugin : %s", pluginName.GetBuffer());
    return true;
}

// The output arguments are filled before the certificate is checked, so they mean something only
// when the result is true. The checks run from cheap to costly, and a manifest from a pack is
// compared with its digest before any of it is parsed.
bool Game::ReadNativePluginManifest(const String& path, String& pluginName, String& libraryFileName, u8& persistent,
                                    bool fromPack)
{
    Buffer bytes;
    if (!ReadWholeFile(path, bytes) || bytes.GetLength() == 0) {
        Warn("Could not open or parse native plugin manifest file : %s", path.GetBuffer());
        return false;
    }
    // The digest covers the whole file, including what follows the XML, so the comparison comes
    // before the text is cut.
    if (fromPack && !MatchesPack(path, bytes)) {
        Warn("Unverified native plugin file : %s", path.GetBuffer());
        return false;
    }
    // A manifest from a pack carries its signatures after the XML text.
    u32 end = bytes.FindData(static_cast<u32>(std::strlen(kManifestEnd)), kManifestEnd, 0);
    // The closing tag itself is kept: found at offset 120, with its 11 characters, it gives a text
    // of 131 bytes. Without the tag the whole file goes to the parser.
    u32 textLength = end != kInvalidIndex ? end + static_cast<u32>(std::strlen(kManifestEnd)) : bytes.GetLength();
    String text;
    text.AppendBytes(textLength, reinterpret_cast<const char*>(bytes.GetData()));
    XMLDoc document;
    if (document.Parse(text.GetBuffer()) == nullptr || document.GetRootElement() == nullptr) {
        Warn("Could not open or parse native plugin manifest file : %s", path.GetBuffer());
        return false;
    }

    XMLNode* root = document.GetRootElement();
    // A wrong root or a missing element gives null, which the next steps carry along, so the
    // single test below covers every case.
    XMLNode* plugin = root->name == "manifest" ? root->GetFirstChild("plugin") : nullptr;
    const char* name = plugin != nullptr ? plugin->GetAttributeValue("name") : nullptr;
    XMLNode* files = plugin != nullptr ? plugin->GetFirstChild("files") : nullptr;
    if (name == nullptr || files == nullptr) {
        Warn("Malformed native plugin manifest file : %s", path.GetBuffer());
        return false;
    }
    const char* persistentText = plugin->GetAttributeValue("persistent");
    // Only exactly "1" or "true" counts; "True", "yes" or a missing attribute leaves the plug-in
    // non-persistent.
    persistent = persistentText != nullptr &&
                 (std::strcmp(persistentText, "1") == 0 || std::strcmp(persistentText, "true") == 0);

    // Platform entries that carry a toolset attribute are passed over, even when their type
    // matches.
    XMLNode* platform = FindChild(*files, "platform", "type", kPlatformFolder, "toolset");
    if (platform == nullptr) {
        Warn("No native library file found for this platform in native plugin manifest file : %s", path.GetBuffer());
        return false;
    }
    XMLNode* arch = FindChild(*platform, "arch", "type", kArchitecture, nullptr);
    // With no entry for this architecture, the first one that has a type at all is taken, whatever
    // that type says.
    if (arch == nullptr)
        arch = FindChild(*platform, "arch", "type", nullptr, nullptr);
    if (arch == nullptr) {
        Warn("No native library file found for this architecture in native plugin manifest file : %s",
             path.GetBuffer());
        return false;
    }
    if (arch->value.IsEmpty()) {
        Warn("Empty library file name for this platform/architecture in native plugin manifest file : %s",
             path.GetBuffer());
        return false;
    }
    // LoadNativePlugin joins this name to the platform folder, so it must not bring path steps of
    // its own.
    if (!IsOnePathComponent(arch->value.GetBuffer())) {
        Warn("Invalid library file name in native plugin manifest file : %s", path.GetBuffer());
        return false;
    }
    libraryFileName = arch->value;
    pluginName = name;

    // A plug-in from a pack needs a valid certificate, unless the development setting admits
    // unsigned ones; one in the player's folder is trusted by where it lies.
    const bool required = IsEmbeddedClient() || (fromPack && !NativePluginExtractor::IsUnsignedAccepted());
    XMLNode* certificate = plugin->GetFirstChild("certificate");
    if (certificate == nullptr) {
        Warn("No certificate found in native plugin manifest file : %s", path.GetBuffer());
        // The missing certificate is logged either way, but refuses the plug-in only when one is
        // required.
        return !required;
    }
    if (certificate->value.IsEmpty()) {
        if (!required)
            return true;
        Warn("Empty certificate found in native plugin manifest file : %s", path.GetBuffer());
        return false;
    }
    // The length is checked before the loop below copies the text one character at a time.
    if (certificate->value.GetCharacterCount() > PluginSignature::kMaxCertificateFieldLength) {
        if (!required)
            return true;
        Log::WarningF(LogCategory::LoadSave, "Certificate longer than %u bytes in native plugin manifest file : %s",
                      PluginSignature::kMaxCertificateFieldLength, path.GetBuffer());
        return false;
    }
    // The manifest holds only the body of the certificate, so the PEM header and footer lines are
    // put around it. Spaces inside the body are dropped, so "MII C" becomes "MIIC"; line breaks
    // are kept.
    String pem("-----BEGIN CERTIFICATE-----\n");
    for (u32 i = 0; i < certificate->value.GetCharacterCount(); ++i)
        if (certificate->value.GetBuffer()[i] != ' ')
            pem.Append(certificate->value.GetBuffer()[i]);
    pem.Append("\n-----END CERTIFICATE-----");
    if (ValidatePluginCertificate(pem, !required, false)) {
        Log::MessageF(LogCategory::LoadSave, "Valid certificate found in native plugin manifest file : %s",
                      path.GetBuffer());
        return true;
    }
    if (!required)
        return true;
    Warn("Invalid certificate found in native plugin manifest file : %s", path.GetBuffer());
    return false;
}

// There is no library file to check or open here: the table gives the instance directly, and its
// identifier serves as both key and name.
bool Game::RegisterStaticNativePlugin(u32 index)
{
    K7ZX::Plugin* plugin = StaticNativePluginTable::GetAt(index);
    const char* identifier = StaticNativePluginTable::GetIdentifierAt(index);
    if (identifier == nullptr) {
        Log::WarningF(LogCategory::LoadSave, "Failed to register statically linked native plugin %d : no identifier found.",
                      static_cast<int>(index));
        return false;
    }
    if (plugin == nullptr) {
        Log::WarningF(LogCategory::LoadSave,
                      "Failed to register statically linked native plugin %d (%s) : no instance found.",
                      static_cast<int>(index), identifier);
        return false;
    }
    if (plugin->GetSDKVersion() > K7ZX::kCurrentSDKVersion)
        Log::WarningF(LogCategory::LoadSave,
                      "Statically linked native plugin file %d (%s) has been compiled with a more recent SDK version",
                      static_cast<int>(index), identifier);
    // Contents are looked for under the game's own plug-in folder; the player's folder plays no
    // part for linked-in plug-ins.
    String contentFolder(pluginsFolder);
    contentFolder.Append(identifier).Append("/Contents");
    plugin->SetContentsDirectory(contentFolder.GetBuffer());
    SetPlatformHandles(*plugin);

    const String key(identifier);
    // The order of the tests matters: a duplicate identifier is refused before the runtime sees
    // the plug-in, so the one registered first is left untouched.
    bool added = nativePlugins.Find(key) == nullptr && aiRuntime != nullptr && aiRuntime->AddPlugin(plugin);
    GameFactory::PluginInfo info;
    info.plugin = plugin;
    info.name = key;
    // If the table cannot take the entry, the runtime registration is undone, so that the runtime
    // does not know a plug-in which the table lacks.
    if (added && !nativePlugins.Add(key, info)) {
        aiRuntime->RemovePlugin(plugin);
        added = false;
    }
    if (!added) {
        Log::WarningF(LogCategory::LoadSave, "Could not register statically linked native plugin %d (%s)",
                      static_cast<int>(index), identifier);
        return false;
    }
    Log::MessageF(LogCategory::LoadSave, "Registered statically linked native plugin %d (%s)", static_cast<int>(index),
                  identifier);
    return true;
}

// The sound device and the AI runtime let go of what plug-ins registered before any library is
// closed, as those registrations lead into the libraries' code. The table is emptied last, because
// the loop still reads keys and handles from it.
void Game::UnloadNativePlugins()
{
    if (SNDDevice* sound = Kernel::GetInstance()->GetSNDDevice(); sound != nullptr)
        sound->UnregisterAudioBackends();
    if (aiRuntime != nullptr)
        aiRuntime->ClearNativeLists(true);
    GameFactory* factory = GetGameFactory();
    for (u32 i = 0; i < nativePlugins.GetCount(); ++i) {
        GameFactory::PluginInfo& info = nativePlugins.GetValueAt(i);
        if (info.persistent == 0) {
            GameFactory::CloseLibrary(info);
            Log::MessageF(LogCategory::LoadSave, "Unregistered native plugin file : %s", info.name.GetBuffer());
            continue;
        }
        // A persistent library stays loaded; the engine-wide table keeps the first handle on
        // it and closes it at shutdown, later handles are only released.
        u32 kept = 0;
        // The index in kept is valid only when the search succeeds, so the library comparison must
        // stay behind it. The handle must be the very one in the engine-wide table: when a plug-in
        // is loaded again after a restart, the new handle differs from the stored one and is
        // released.
        bool firstHandle = factory != nullptr &&
                           factory->GetPersistentPlugins().SearchIndex(nativePlugins.GetKeyAt(i), kept) &&
                           factory->GetPersistentPlugins().GetValueAt(kept).library == info.library;
        if (!firstHandle)
            GameFactory::ReleaseLibrary(info);
    }
    nativePlugins.RemoveAll(true);
}

void Game::NotifyNativePlugins(u32 eventID)
{
    ServiceTrace::RecordF("Game::NotifyNativePlugins %#x", eventID);
    // The event is traced before this test, so the trace also shows events that no plug-in
    // receives.
    if (!IsApplicationEvent(eventID) || nativePlugins.GetCount() == 0)
        return;
    // Outside AI calls the dispatch is an outermost call of its own: the texts and handles
    // that natives hand to plug-ins live until it ends, and no longer.
    const bool outermost =
        aiRuntime != nullptr && AIInstance::GetRunningInstance() == nullptr && aiRuntime->BeginOutermostCall();
    for (u32 i = 0; i < nativePlugins.GetCount(); ++i) {
        K7ZX::Plugin* plugin = nativePlugins.GetValueAt(i).plugin;
        // Plug-ins built with an SDK below the minimum for events are passed over, as are entries
        // whose load has not finished.
        if (plugin != nullptr && plugin->GetSDKVersion() >= kMinimumEventSDKVersion)
            plugin->OnEngineEvent(eventID, nullptr, nullptr);
    }
    // Closed only when this function opened it; inside a running AI call, the outer call still
    // needs its texts and handles.
    if (outermost)
        aiRuntime->EndOutermostCall();
}

} // namespace Corvane::EngineCore
