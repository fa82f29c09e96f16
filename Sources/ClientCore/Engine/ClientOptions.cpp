/*
 * Keeps the player's settings between a configuration file and the running client. Load remembers
 * the path, applies each entry to a member with out-of-range levels corrected, and then opens the
 * log if asked to; Save writes the values in effect back to the same file unless given another.
 * Keys the client does not keep for itself are handed to the kernel by a separate pass over the
 * file. The kernel instance must exist before Attach, SetFullscreen or that pass is called.
 */
#include "ClientCore/Engine/ClientOptions.h"

#include "ClientCore/Engine/ConfigFile.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/Localization.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/System/System.h"

#include <cstdlib>

namespace Corvane::ClientCore {

using namespace EngineCore;

namespace {

constexpr u32 kGameOptionFullscreen = 0;

// A value outside 0 to highest is replaced by the fallback, not moved to the nearest bound: an
// AALevel of 4 becomes 0, and a RenderLevel of -1 becomes 2.
u32 InRangeOr(i32 value, i32 highest, u32 fallback)
{
    return value >= 0 && value <= highest ? static_cast<u32>(value) : fallback;
}

u32 Percent(i32 value)
{
    // The sign is dropped, so -30 gives 30 and 250 gives 100. Negating in unsigned arithmetic also
    // handles the lowest i32, whose positive counterpart does not fit in an i32.
    u32 magnitude = value < 0 ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
    return magnitude > 100 ? 100 : magnitude;
}

// Keys the options keep for themselves; every other key reaches the kernel as a client option.
bool IsOwnKey(const String& key)
{
    // A key missing from this list can still be used by ApplyEntry: AllowExperimentalRenderer is
    // applied there and reaches the kernel as well.
    static const char* const ownKeys[] = {"ResWidth",    "ResHeight",      "AALevel",         "RenderLevel",
                                          "PostRELevel", "ShadowLevel",    "ReflectLevel",    "SoundLevel",
                                          "MusicLevel",  "ShowLog",        "WindowResWidth",  "WindowResHeight",
                                          "EmptyCacheOnQuit", "Fullscreen", "UpdatePath",     "ExtractPlugins"};
    for (const char* own : ownKeys)
        if (key == own)
            return true;
    return false;
}

} // namespace

// The save is unforced, so destroying options that never had a file, or whose file has no entries,
// writes nothing.
ClientOptions::~ClientOptions()
{
    Save(String(), false);
    CloseLogFile();
}

void ClientOptions::Attach(ClientEngine* owner)
{
    engine = owner;
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->GetLocalization() != nullptr)
        kernel->GetLocalization()->SelectSystemLanguage();
    // Without a graphics device the display modes and size keep their earlier values.
    if (kernel->GetGFXDevice() != nullptr) {
        System::GetDisplayModes(*kernel->GetGFXDevice(), displayModes);
        System::GetCurrentDisplayMode(*kernel->GetGFXDevice(), displaySize);
    }
}

void ClientOptions::SetViewport(i16 x, i16 y, u16 width, u16 height)
{
    viewportX = x;
    viewportY = y;
    viewportWidth = width;
    viewportHeight = height;
}

void ClientOptions::SetFullscreen(bool on)
{
    fullscreen = on ? 1 : 0;
    GameFactory* games = Kernel::GetInstance()->GetGameFactory();
    // The setting is stored even when no game exists; otherwise only the first game in the factory
    // is told.
    if (games != nullptr && games->GetGameCount() > 0)
        games->GetGameAt(0)->SetOption(kGameOptionFullscreen, fullscreen, false);
}

bool ClientOptions::Load(const String& path)
{
    configFilePath = path;
    // An empty path counts as success: the members keep their values, no log is opened, and a
    // later unforced Save with no path does nothing.
    if (path.IsEmpty())
        return true;
    ConfigFile file;
    file.Open(true, path);
    for (u32 i = 0; i < file.GetCount(); ++i)
        ApplyEntry(file.GetKeyAt(i), file.GetValueAt(i));
    // Opened after the loop because ShowLog may stand anywhere in the file.
    OpenLogFile();
    return true;
}

void ClientOptions::ApplyEntry(const String& key, const String& value)
{
    // Parsed for every entry, text ones included; UpdatePath ignores the number and takes the raw
    // value. A key with no branch below changes nothing here.
    i32 number = ConfigFile::ParseInteger(value.GetBuffer());
    if (key == "ResWidth")
        resWidth = static_cast<u16>(number);
    else if (key == "ResHeight")
        resHeight = static_cast<u16>(number);
    else if (key == "RenderLevel")
        renderLevel = InRangeOr(number, 2, 2);
    else if (key == "AALevel")
        aaLevel = InRangeOr(number, 3, 0);
    else if (key == "ShadowLevel")
        shadowLevel = InRangeOr(number, 1, 0);
    else if (key == "PostRELevel")
        postRELevel = InRangeOr(number, 1, 0);
    else if (key == "ReflectLevel")
        reflectLevel = InRangeOr(number, 1, 0);
    else if (key == "SoundLevel")
        soundLevel = Percent(number);
    else if (key == "MusicLevel")
        musicLevel = Percent(number);
    else if (key == "ShowLog")
        showLog = number > 0 ? 1 : 0;
    else if (key == "EmptyCacheOnQuit")
        emptyCacheOnQuit = number == 1 ? 1 : 0;
    else if (key == "UpdatePath")
        updatePath = value;
    else if (key == "AllowExperimentalRenderer")
        allowExperimentalRenderer = number == 1 ? 1 : 0;
    else if (key == "ExternalPlugins")
        PakFile::SetExternalPlugins(number == 1);
    else if (key == "ExtractPlugins")
        PakFile::SetExtractPlugins(number == 1);
}

void ClientOptions::Save(const String& path, bool force)
{
    const String& target = path.IsEmpty() ? configFilePath : path;
    // With no path at all, only a forced save goes on.
    if (target.IsEmpty() && !force)
        return;
    ConfigFile file;
    // The existing entries are opened first and the settings are then set over them, so this
    // starts from the file's content and not from a blank one.
    file.Open(true, target);
    // Keeps an unforced save from filling a configuration that is missing or has no entries.
    if (!force && file.GetCount() == 0)
        return;
    file.SetInteger("ResWidth", static_cast<i32>(GetEffectiveWidth()));
    file.SetInteger("ResHeight", static_cast<i32>(GetEffectiveHeight()));
    file.SetInteger("RenderLevel", static_cast<i32>(GetEffectiveRenderLevel()));
    file.SetInteger("AALevel", static_cast<i32>(aaLevel));
    file.SetInteger("ShadowLevel", static_cast<i32>(shadowLevel));
    file.SetInteger("PostRELevel", static_cast<i32>(postRELevel));
    file.SetInteger("ReflectLevel", static_cast<i32>(reflectLevel));
    file.SetInteger("MusicLevel", static_cast<i32>(musicLevel));
    file.SetInteger("SoundLevel", static_cast<i32>(soundLevel));
    file.SetInteger("EmptyCacheOnQuit", emptyCacheOnQuit);
    file.SetInteger("CacheSize", cacheSize);
    file.Save();
}

// Goes through the file again because ApplyEntry does not store the keys it has no branch for.
void ClientOptions::PassClientOptionsToKernel(const String& path) const
{
    ConfigFile file;
    file.Open(true, path.IsEmpty() ? configFilePath : path);
    Kernel* kernel = Kernel::GetInstance();
    for (u32 i = 0; i < file.GetCount(); ++i)
        if (!IsOwnKey(file.GetKeyAt(i)))
            kernel->SetClientOption(file.GetKeyAt(i), file.GetValueAt(i));
}

void ClientOptions::OpenLogFile()
{
    if (!showLog || logFilePath.IsEmpty())
        return;
    CloseLogFile();
    // Mode w empties an existing file, so each opening starts a new log. If it cannot be opened,
    // logFile stays null and the log is given no file.
    logFile = std::fopen(logFilePath.GetBuffer(), "w");
    if (logFile != nullptr)
        Log::SetFile(logFile);
}

void ClientOptions::CloseLogFile()
{
    if (logFile == nullptr)
        return;
    // The log lets go of the file before it is closed, so no message can be written to a closed
    // stream. Resetting the pointer afterwards makes a second call do nothing.
    Log::SetFile(nullptr);
    std::fclose(logFile);
    logFile = nullptr;
}

} // namespace Corvane::ClientCore
