/*
 * Declares the system package: static entries for game scripts that tell about the device and the
 * host around the game and act on them. An entry takes the ScriptFrame of one call and answers
 * with an int, the same shape as in the table and user packages, where arguments are read from the
 * frame, results are pushed to it and the int is the number of results. The class declares no data
 * members of its own, so an entry has the frame and whatever it looks up itself to work with.
 * HasGPUCapability is the exception in shape: it takes a device directly, so native code can ask
 * without a script call.
 */
#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// This header names both types by reference alone, so forward declarations are enough and it does
// not need to include the device or frame headers itself.
class GFXDevice;
class ScriptFrame;

// The system package: what the game runs on (OS, language, device, screen, graphics
// processor, kind of client), the host's client functions, the clipboard, the local date and
// time, location and heading, the application's folders and listings, URLs and packs.
class AIScriptAPI_System final : public ScriptTablePackage {
public:
    // Inputs and outputs of one client function call.
    static constexpr u32 kMaxClientFunctionValues = 32;

    // The constructor is public, but callers are meant to share the package that GetInstance
    // returns by reference, which leaves no null to test for.
    AIScriptAPI_System();

    static AIScriptAPI_System& GetInstance();

    // The answer of getGPUCapability for a device (false above the last capability).
    static bool HasGPUCapability(const GFXDevice& device, u32 capability);

    // Static members have no hidden object parameter, so their addresses are plain function
    // pointers of type int (ScriptFrame&).
    static int GetOSType(ScriptFrame& frame);
    static int GetOSVersion(ScriptFrame& frame);
    static int GetOSVersionString(ScriptFrame& frame);
    static int GetOSLanguage(ScriptFrame& frame);
    static int GetGPUModelDescription(ScriptFrame& frame);
    static int GetGPUDriverDescription(ScriptFrame& frame);
    static int GetGPUCapability(ScriptFrame& frame);
    static int GetDeviceUniqueIdentifier(ScriptFrame& frame);
    static int GetDeviceModel(ScriptFrame& frame);
    static int GetDeviceName(ScriptFrame& frame);
    static int GetSupportedScreenResolutionCount(ScriptFrame& frame);
    static int GetSupportedScreenResolutionAt(ScriptFrame& frame);
    static int GetCurrentScreenResolution(ScriptFrame& frame);
    static int GetCurrentScreenPixelAspectRatio(ScriptFrame& frame);
    static int GetCurrentScreenPixelDensity(ScriptFrame& frame);
    static int GetClientType(ScriptFrame& frame);
    static int CallClientFunction(ScriptFrame& frame);
    static int GetClientConfigString(ScriptFrame& frame);
    static int SetWakeLock(ScriptFrame& frame);
    static int GetClipboardText(ScriptFrame& frame);
    static int SetClipboardText(ScriptFrame& frame);
    static int GetYear(ScriptFrame& frame);
    static int GetMonth(ScriptFrame& frame);
    static int GetDayOfMonth(ScriptFrame& frame);
    static int GetDayOfWeek(ScriptFrame& frame);
    static int GetTimeOfDay(ScriptFrame& frame);
    static int GetUnixTimestampString(ScriptFrame& frame);
    static int AreLocationUpdatesSupported(ScriptFrame& frame);
    static int AreLocationUpdatesEnabled(ScriptFrame& frame);
    static int EnableLocationUpdates(ScriptFrame& frame);
    static int GetLastKnownLocation(ScriptFrame& frame);
    static int AreHeadingUpdatesSupported(ScriptFrame& frame);
    static int AreHeadingUpdatesEnabled(ScriptFrame& frame);
    static int EnableHeadingUpdates(ScriptFrame& frame);
    static int GetLastKnownHeading(ScriptFrame& frame);
    static int GetLastKnownTrueHeading(ScriptFrame& frame);
    static int HasPersistentStorageManager(ScriptFrame& frame);
    static int OpenPersistentStorageManager(ScriptFrame& frame);
    static int OpenURL(ScriptFrame& frame);
    static int GetHomeDirectory(ScriptFrame& frame);
    static int GetDocumentsDirectory(ScriptFrame& frame);
    static int GetPicturesDirectory(ScriptFrame& frame);
    static int FindFiles(ScriptFrame& frame);
    static int FindDirectories(ScriptFrame& frame);
    static int GetDirectoryFreeSpace(ScriptFrame& frame);
    static int Install(ScriptFrame& frame);
    static int IsInstalled(ScriptFrame& frame);
    static int GetInstallationStatus(ScriptFrame& frame);
    static int Launch(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
