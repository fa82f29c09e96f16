#pragma once

#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace Corvane::EngineCore {

class Buffer;
class GFXDevice;
class String;
struct DateTime;
struct DisplayMode;
template <typename T, MemoryTag tag>
class Array;

// The engine's platform layer: files, directories, listings, dates, device and OS queries,
// display modes, clipboard and the storage services. The portable half lives in System.cpp;
// the device and OS queries are answered by the Linux back end (SystemLinux*.cpp).
// Everything here is called on the main thread unless said otherwise.
class System
{
public:
    // Language of the device (0 when not among these).
    enum LanguageCode : u32
    {
        kLanguageUnknown = 0,
        kLanguageAlbanian = 1,
        kLanguageArabic = 2,
        kLanguageBulgarian = 4,
        kLanguageCatalan = 5,
        kLanguageChinese = 6,
        kLanguageCzech = 7,
        kLanguageDanish = 8,
        kLanguageDutch = 9,
        kLanguageEnglish = 10,
        kLanguageFinnish = 11,
        kLanguageFrench = 12,
        kLanguageGerman = 13,
        kLanguageGreek = 14,
        kLanguageHebrew = 15,
        kLanguageHungarian = 16,
        kLanguageIcelandic = 17,
        kLanguageItalian = 18,
        kLanguageJapanese = 19,
        kLanguageKorean = 20,
        kLanguageNorwegian = 21,
        kLanguagePolish = 22,
        kLanguagePortuguesePortugal = 23,
        kLanguageRomanian = 25,
        kLanguageRussian = 26,
        kLanguageSerbian = 27,
        kLanguageSlovak = 28,
        kLanguageSpanish = 29,
        kLanguageSwedish = 30,
        kLanguageThai = 31,
        kLanguageTurkish = 32,
        kLanguageUrdu = 33,
        kLanguageChineseTraditional = 34,
        kLanguagePortuguese = 35,
        kLanguageEnglishBritish = 36,
    };

    // The script API's OS type constant of Linux.
    static constexpr u32 kOSTypeLinux = 4;
    // Longest texts the platform stores keep (characters, without the terminator).
    static constexpr u32 kMaxPathLength = 1023;
    static constexpr u32 kMaxCacheDirectoryLength = 511;
    static constexpr u32 kMaxHomeDirectoryLength = 511;
    // Prefix hashed before the device identifier source; a setting with this default.
    static constexpr const char* kDefaultDeviceIdentifierSeed = "@Q8W#";
    // Environment variable that names the documents folder before the XDG setting.
    static constexpr const char* kDocumentsDirectoryVariable = "K7Z_DOCUMENTS_DIR";
    // Program that opens URLs and files, run with the URL as its one argument.
    static constexpr const char* kDefaultURLOpener = "xdg-open";

    // Paths and files.
    static void NormalizeFilePath(String& path);
    static void NormalizeDirectoryPath(String& path);
    static bool MatchWildcard(const char* name, const char* pattern);
    static bool FileExists(const String& path);
    static bool DirectoryExists(const String& path);
    static bool GetFileSize(const String& path, u32& size);
    // Size of an open stream (its position is kept); 0 for a null stream, an unreadable
    // position or a size beyond 32 bits.
    static u32 GetFileSize(std::FILE* file);
    static std::size_t ReadFileAt(void* destination, std::size_t elementSize, std::size_t count,
                                  std::FILE* file, u32 offset);
    static bool GetFileModificationTime(const String& path, DateTime& time);
    static bool CopyFile(const String& source, const String& destination, bool overwrite);
    static bool RemoveFile(const String& path);
    static bool RemoveFile(u32 kind, const String& path);
    static bool WriteFile(u32 kind, const String& path, const Buffer& data);
    static bool ReadFile(u32 kind, const String& path, Buffer& data);
    static bool CreateEmptyFile(u32 kind, const String& path);
    static bool CreateDirectory(u32 kind, const String& path);
    static bool CreateDirectoryRecursive(const String& path);
    static bool RemoveDirectory(u32 kind, const String& path, bool recursive);
    // Names of the regular files of "folder/filter" matching the filter, and of the
    // subfolders of a folder, appended in descending byte order (never the locale's). A
    // filter of more than kMaxPathLength bytes matches nothing (false, with a warning).
    static bool FindFiles(const String& pathAndFilter, Array<String, MemoryCategory::None>& names);
    static bool FindDirectories(const String& path, Array<String, MemoryCategory::None>& names);
    static bool GetDirectoryFreeSpace(const String& path, u32& kilobytes);
    // False, with a warning and the stored folder unchanged, for 512 characters or more.
    static bool SetCacheDirectory(const String& path);
    static bool GetCacheDirectory(String& path);

    // Language, build, start and stop.
    static void SetLanguageFromLocale(const char* locale);
    static u32 GetLanguage();
    static const char* GetEngineBuildString();
    static bool Init();
    static void Shutdown();
    static void* GetPlatformHandle1() { return nullptr; }
    static void* GetPlatformHandle2() { return nullptr; }
    static void* GetSoundPlatformHandle() { return nullptr; }

    // Storage services, answered at once on this platform.
    static bool CheckLocalStorageDevice() { return true; }
    static bool CheckLocalStorageSpace() { return true; }
    static bool CheckLocalStorageWriteAccess() { return true; }
    static bool CheckLocalStorageExistence() { return true; }
    static bool CheckLocalStorageValidity() { return true; }
    static void CloseLocalStorageDevice() {}
    static bool HasPersistentStorageManager() { return false; }
    static bool OpenPersistentStorageManager() { return false; }
    static bool SetPersistentStorageManagerParam1(float) { return true; }
    static bool SetPersistentStorageManagerParam2(float) { return true; }
    static bool IsBusy() { return false; }
    static bool IsStorageOperationPending() { return false; }
    static bool BeginStorageOperation();
    static u32 GetStorageOperationResult();
    static void OnBusyFrame() {}
    static void OnStorageOperationPending() {}

    // Device, system and time queries (Linux back end).
    static u32 GetOSType() { return kOSTypeLinux; }
    static const char* GetOSVersionString();
    static bool GetOSVersion(u32& major, u32& minor, u32& patch);
    // Leading "major.minor.patch" numbers of a version text; missing numbers are 0.
    static void ParseOSVersion(const char* text, u32& major, u32& minor, u32& patch);
    static const char* GetDeviceModel();
    static const char* GetDeviceName();
    static const char* GetDeviceUniqueIdentifier();
    static void SetDeviceIdentifierSeed(const char* seed);
    // The preferred locale from LC_ALL, LC_MESSAGES, then LANG; "" when none is set.
    static const char* GetPreferredLocale();
    static bool GetLocalDateTime(DateTime& time);
    static u32 GetTime();
    // The clock both read (seconds since 1970-01-01 UTC); null restores the system clock.
    // Tests fix it so that dates are known.
    using TimeSource = i64 (*)();
    static void SetTimeSource(TimeSource source);
    static bool GetHomeDirectory(String& path);
    static bool GetDocumentsDirectory(String& path);
    static bool GetPicturesDirectory(String& path);
    static bool GetSystemFontPath(const char* fontName, String& path);
    static const char* GetDefaultSystemFontName() { return "Arial"; }
    // Opens a URL or file with the opener program (no shell); true when it was started.
    static bool OpenURL(const String& url, const String& target);
    // Starts the opener program on a URL and returns its process id, which the caller waits
    // for; -1 when it could not start.
    static long StartURLOpener(const char* url);
    static void SetURLOpener(const char* program);
    static bool PlatformInit();
    static void PlatformShutdown();

    // Application services: small in-process layers on this platform.
    static void SetWakeLock(bool on);
    static bool GetWakeLock();
    static void SetStatusBarOrientation(i32 degrees);
    // The clipboard keeps a copy of the text, which takes its bytes from the game budget first:
    // false, the old text kept, when it does not fit (the budget logs the refusal). An empty
    // text changes nothing.
    static bool SetClipboardText(const char* text, u32 length);
    static bool SetClipboardText(const String& text);
    static bool GetClipboardText(String& text);
    // The clipboard's text itself, shared and never changed (a new text replaces it): a reader
    // copies it once, at most, without holding the clipboard. Null when there is none.
    static std::shared_ptr<const std::string> ShareClipboardText();
    // Plays the system vibration when |magnitude| is above 0.5; true when it vibrated.
    static bool RequestVibration(float magnitude);
    static u32 GetVibrationCount();
    static float GetLastVibrationMagnitude();

    // Display services: fixed answers until a display exists.
    static bool GetCurrentDisplayMode(GFXDevice& device, DisplayMode& mode);
    static bool GetDisplayModes(GFXDevice& device, Array<DisplayMode, MemoryCategory::None>& modes);
    static const char* GetDisplayAdapterName() { return "Unknown"; }
    static u32 GetDisplayAdapterMemory() { return 0; }
    static const char* GetDisplayAdapterDriverInfos() { return ""; }
    // 3 (OpenGL ES 2.0) when the current EGL context speaks ES 2 or later, else 2.
    static u32 DetectGraphicsDriver(GFXDevice& device);
    static bool SetDisplayMode(GFXDevice& device, u32 width, u32 height);
    static void RestoreDisplayMode() {}
};

} // namespace Corvane::EngineCore
