/*
 * Lets scripts query the operating system, the graphics device, location and heading, the local
 * clock and folders, and hands their requests to the system layer or the kernel. An entry point
 * reads its arguments from the ScriptFrame by 1-based position, pushes its results in order and
 * returns how many it pushed, so pushes and return value must change together. Answers come from
 * System or through the Kernel singleton, which has to exist before scripts call in. When a
 * device, a service or a query fails, the queries still push their usual number of results, with a
 * neutral value such as 0, "", false, nil or -1.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/Kernel/GamePaths.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Location/LocationState.h"
#include "EngineCore/LowLevel/System/DateTime.h"
#include "EngineCore/LowLevel/System/DisplayMode.h"
#include "EngineCore/LowLevel/System/System.h"

#include <cstdio>
#include <memory>
#include <string>

namespace Corvane::EngineCore {

namespace SystemPackageDetail {

CORVANE_SCRIPT_PACKAGE_TABLES(system, CORVANE_SCRIPT_PACKAGE_SYSTEM)

constexpr u32 kLastCapability = 21;

void PushText(ScriptFrame& frame, const String& text) { frame.PushString(text.GetBuffer(), text.GetCharacterCount()); }

// A folder of the system layer with forward slashes; "" when it has none.
int PushFolder(ScriptFrame& frame, bool (*get)(String&))
{
    String path;
    // Whatever a failed getter left in path is dropped, so the script gets either a whole folder
    // or "".
    if (!get(path))
        path.Empty();
    path.ReplaceChar('\\', '/');
    PushText(frame, path);
    return 1;
}

// Null when the kernel has no device, so each caller tests the result before using it. The kernel
// itself is dereferenced untested.
GFXDevice* Device() { return Kernel::GetInstance()->GetGFXDevice(); }

// Null is possible here too. The callers test it first in their && chains, so no member is touched
// without a location state.
LocationState* Location() { return Kernel::GetInstance()->GetLocationState(); }

// One field of the local date, 0 when the clock cannot be read.
int PushDateField(ScriptFrame& frame, u32 (*field)(const DateTime&))
{
    DateTime now;
    // The field is read only after the clock was read, so a failure gives a plain 0 without any
    // arithmetic of the field function applied to it.
    frame.PushNumber(System::GetLocalDateTime(now) ? static_cast<f32>(field(now)) : 0.0f);
    return 1;
}

// Appends the names to the table in the system's order (the last of the sorted listing first).
// False, with nothing written, when nothing was listed or the handle names no table.
int PushListing(ScriptFrame& frame, bool listed, const Array<String, MemoryCategory::None>& names)
{
    // The handle at position 1 is looked up in the current runtime. Without a runtime the table
    // stays null and the call ends in the false branch below.
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    auto* table = runtime != nullptr
                      ? static_cast<AIVariable::Table*>(ScriptHandles::ResolvePointer(frame, 1, *runtime, AIRuntime::kHandleTable))
                      : nullptr;
    if (!listed || names.GetCount() == 0 || table == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    bool added = false;
    for (u32 i = 0; i < names.GetCount(); ++i) {
        // A name that gets no slot is skipped and the next one is still tried. The table can
        // therefore hold part of the listing while the result is true; the result is false only if
        // no name at all found a slot.
        const u32 index = table->AddEmpty(1, true);
        if (index == kInvalidIndex)
            continue;
        (*table)[index].SetStringValue(names[i]);
        added = true;
    }
    table->CountSpare();
    frame.PushBoolean(added);
    return 1;
}

// Turns one script argument into the variable type a client function takes. Kinds without a case
// of their own reach the function as nil, so its position among the inputs is kept.
void ReadClientInput(const ScriptFrame& frame, u32 position, K7ZX::AIVariable& input)
{
    switch (frame.GetKind(position)) {
    case ScriptFrame::kBoolean: input.SetBoolean(frame.ReadBoolean(position)); break;
    case ScriptFrame::kNumber: input.SetNumber(frame.ReadNumber(position)); break;
    case ScriptFrame::kString: {
        // The length is not passed on: the variable receives only the pointer, so a function that
        // reads it as a C string stops at the first NUL.
        u32 length;
        input.SetString(frame.ReadString(position, length));
        break;
    }
    case ScriptFrame::kHandle: input.SetHandleIndex(frame.ReadHandle(position)); break;
    default: input.SetNil(); break;
    }
}

} // namespace SystemPackageDetail

using namespace SystemPackageDetail;

AIScriptAPI_System::AIScriptAPI_System() : ScriptTablePackage("system", systemRows) {}

AIScriptAPI_System& AIScriptAPI_System::GetInstance()
{
    // Built on the first call and shared by all later ones; the language makes that first
    // construction happen once.
    static AIScriptAPI_System package;
    return package;
}

// Decides by number whether the device can do something: the capability flags are first combined
// into shared requirements, then the switch picks the one for the number. Numbers without a case,
// such as 3 or 21, need the filters requirement, and numbers above kLastCapability, such as 22,
// are refused whatever the device offers. A new number therefore needs its own case or a raised
// limit.
bool AIScriptAPI_System::HasGPUCapability(const GFXDevice& device, u32 capability)
{
    const GFXDevice::Capabilities& caps = device.GetCapabilities();
    const bool hardware = caps.bFirstFlag != 0;
    const bool fragment = caps.bFragmentProgramSupport != 0;
    const bool framebuffers = caps.bFramebufferObjects != 0;
    // Neither back end of this player has full non-power-of-two textures apart from limited
    // ones, volume textures or a switch that turns depth effects off: their flags stay clear.
    const bool anySize = caps.bNPOT != 0 || caps.bLimitedNPOT != 0;
    // The common requirement of cases 7, 11, 13 and 18 and of the default branch. Either kind of
    // non-power-of-two support is enough for it.
    const bool filters = framebuffers && fragment && anySize;
    // Shadow maps are drawn by the programmable back end's programs.
    const bool shadowMaps = caps.bVertexProgramSupport != 0 && fragment;
    switch (capability) {
    case 0: return hardware;
    case 1: return caps.bVertexProgramSupport != 0;
    case 2: return fragment;
    case 5: return framebuffers && shadowMaps;
    case 7:
    case 11:
    // Shared by 7, 11 and 13. A device that meets the filters requirement still fails here without
    // a depth texture or with depth effects switched off.
    case 13: return filters && caps.bDepthTexture != 0 && caps.bDepthEffects != 0;
    case 9: return caps.bOcclusionQueries != 0;
    // Stricter than the filters requirement: limited non-power-of-two support does not count, and
    // the driver type must be 1.
    case 14: return device.GetDriverType() == 1 && fragment && caps.bNPOT != 0;
    case 16: return caps.bAnisotropy != 0;
    case 18: return caps.bAmbientOcclusion != 0 && filters;
    case 20: return false; // colour grading needs volume textures
    default: return capability <= kLastCapability && filters;
    }
}

int AIScriptAPI_System::GetOSType(ScriptFrame& frame)
{
    frame.PushNumber(static_cast<f32>(System::GetOSType()));
    return 1;
}

int AIScriptAPI_System::GetOSVersion(ScriptFrame& frame)
{
    u32 major = 0, minor = 0, patch = 0;
    // All three parts are cleared together, so a failed query cannot hand out a half-filled
    // version.
    if (!System::GetOSVersion(major, minor, patch))
        major = minor = patch = 0;
    frame.PushNumber(static_cast<f32>(major));
    frame.PushNumber(static_cast<f32>(minor));
    frame.PushNumber(static_cast<f32>(patch));
    return 3;
}

int AIScriptAPI_System::GetOSVersionString(ScriptFrame& frame)
{
    const char* version = System::GetOSVersionString();
    // A null from the system becomes "", so scripts can use the result as text without a nil test.
    // The device identifier, model and name below follow the same rule.
    frame.PushText(version != nullptr ? version : "");
    return 1;
}

int AIScriptAPI_System::GetOSLanguage(ScriptFrame& frame)
{
    frame.PushNumber(static_cast<f32>(System::GetLanguage()));
    return 1;
}

int AIScriptAPI_System::GetGPUModelDescription(ScriptFrame& frame)
{
    GFXDevice* device = Device();
    // The description is read only from an initialized device; before that the script gets "".
    frame.PushText(device != nullptr && device->IsInitialized() ? device->GetCapabilities().sGPUDevice : "");
    return 1;
}

int AIScriptAPI_System::GetGPUDriverDescription(ScriptFrame& frame)
{
    GFXDevice* device = Device();
    frame.PushText(device != nullptr && device->IsInitialized() ? device->GetCapabilities().sGPUDriver : "");
    return 1;
}

int AIScriptAPI_System::GetGPUCapability(ScriptFrame& frame)
{
    GFXDevice* device = Device();
    // Without a device the && stops early: the argument is not read and the answer is false.
    frame.PushBoolean(device != nullptr && HasGPUCapability(*device, frame.ReadIndex(1)));
    return 1;
}

int AIScriptAPI_System::GetDeviceUniqueIdentifier(ScriptFrame& frame)
{
    const char* identifier = System::GetDeviceUniqueIdentifier();
    frame.PushText(identifier != nullptr ? identifier : "");
    return 1;
}

int AIScriptAPI_System::GetDeviceModel(ScriptFrame& frame)
{
    const char* model = System::GetDeviceModel();
    frame.PushText(model != nullptr ? model : "");
    return 1;
}

int AIScriptAPI_System::GetDeviceName(ScriptFrame& frame)
{
    const char* name = System::GetDeviceName();
    frame.PushText(name != nullptr ? name : "");
    return 1;
}

int AIScriptAPI_System::GetSupportedScreenResolutionCount(ScriptFrame& frame)
{
    GFXDevice* device = Device();
    frame.PushNumber(device != nullptr ? static_cast<f32>(device->GetInternals().aDisplayModes.GetCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_System::GetSupportedScreenResolutionAt(ScriptFrame& frame)
{
    GFXDevice* device = Device();
    const u32 index = frame.ReadIndex(1);
    // Indices are 0-based: with three modes 0 to 2 are valid and 3 gives two nils. The device is
    // tested first because the count is read through it. Both paths push two values, so a script
    // can always assign width and height.
    if (device == nullptr || index >= device->GetInternals().aDisplayModes.GetCount()) {
        frame.PushNil();
        frame.PushNil();
        return 2;
    }
    const DisplayMode& mode = device->GetInternals().aDisplayModes[index];
    frame.PushNumber(mode.width);
    frame.PushNumber(mode.height);
    return 2;
}

int AIScriptAPI_System::GetCurrentScreenResolution(ScriptFrame& frame)
{
    GFXDevice* device = Device();
    DisplayMode mode;
    // The mode is read only if the query succeeded; otherwise both results are nil, as for an
    // index out of range above.
    if (device == nullptr || !System::GetCurrentDisplayMode(*device, mode)) {
        frame.PushNil();
        frame.PushNil();
        return 2;
    }
    frame.PushNumber(mode.width);
    frame.PushNumber(mode.height);
    return 2;
}

int AIScriptAPI_System::GetCurrentScreenPixelAspectRatio(ScriptFrame& frame)
{
    GFXDevice* device = Device();
    // Without a device the ratio is 1, that of square pixels, so a script that scales by it
    // changes nothing.
    frame.PushNumber(device != nullptr ? device->GetInternals().fPixelAspectRatio : 1.0f);
    return 1;
}

int AIScriptAPI_System::GetCurrentScreenPixelDensity(ScriptFrame& frame)
{
    GFXDevice* device = Device();
    frame.PushNumber(device != nullptr ? static_cast<f32>(device->GetInternals().iPixelDensity) : 0.0f);
    return 1;
}

int AIScriptAPI_System::GetClientType(ScriptFrame& frame)
{
    const Kernel* kernel = Kernel::GetInstance();
    // Kernel type 1 gives 1 when the embedded client is 1 and 0 otherwise; kernel type 0 gives 2.
    // Any other kernel type keeps the starting 0, so 0 does not single out one kernel type.
    u32 type = 0;
    if (kernel->GetClientType() == 1)
        type = kernel->GetEmbeddedClient() == 1 ? 1 : 0;
    else if (kernel->GetClientType() == 0)
        type = 2;
    frame.PushNumber(static_cast<f32>(type));
    return 1;
}

// The inputs point into the caller's own texts, valid during the call; the outputs are copied
// before returning. A function that reports more outputs than there is room for gives the
// first ones.
int AIScriptAPI_System::CallClientFunction(ScriptFrame& frame)
{
    const String name = frame.ReadText(1);
    const K7ZX::AIFunction* function = Kernel::GetInstance()->GetClientFunction(name);
    // An unknown name, or one registered without a function, gives the script no results at all
    // rather than a nil.
    if (function == nullptr || function->function == nullptr) {
        const char* quoted = name.GetBuffer() != nullptr ? name.GetBuffer() : "";
        // The log budget is asked before the line is formatted. If it refuses, only the warning is
        // lost. The precision in the format caps the quoted name at the byte count the budget was
        // asked for.
        if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 64))
            Log::WarningF(LogCategory::Scripting, "Could not find client function '%.*s%s'", LogBudget::kQuotedBytes, quoted,
                          LogBudget::QuoteCut(quoted));
        return 0;
    }
    K7ZX::AIVariable inputs[kMaxClientFunctionValues];
    K7ZX::AIVariable outputs[kMaxClientFunctionValues];
    // Position 1 holds the function's name and is not an input. The test keeps the unsigned
    // subtraction from wrapping when there are no arguments. Four arguments give three inputs.
    const u32 given = frame.GetArgumentCount() > 1 ? frame.GetArgumentCount() - 1 : 0;
    // Arguments beyond the array's size are dropped without a warning.
    const u32 count = given < kMaxClientFunctionValues ? given : kMaxClientFunctionValues;
    // Input 0 comes from position 2, just after the name.
    for (u32 i = 0; i < count; ++i)
        ReadClientInput(frame, i + 2, inputs[i]);
    u32 reported = function->function(count, inputs, outputs);
    // The reported count comes from the client's function, so it is capped before it is used to
    // index outputs.
    if (reported > kMaxClientFunctionValues)
        reported = kMaxClientFunctionValues;
    // Room for the results is reserved before the first push. The function has already run by now,
    // so on a refusal its effects stand although the script receives nothing.
    if (!frame.ReserveResults(reported))
        return 0;
    u32 pushed = 0;
    // An output of an unknown type ends the results at that point. With three reported and the
    // second unknown, one value is pushed and 1 is returned, which is why the return uses pushed
    // and not reported.
    for (; pushed < reported; ++pushed) {
        const K7ZX::AIVariable& output = outputs[pushed];
        if (output.type == K7ZX::AIVariable::kTypeNil)
            frame.PushNil();
        else if (output.type == K7ZX::AIVariable::kTypeNumber)
            frame.PushNumber(output.value.number);
        else if (output.type == K7ZX::AIVariable::kTypeString)
            frame.PushText(output.value.string != nullptr ? output.value.string : "");
        else if (output.type == K7ZX::AIVariable::kTypeBoolean)
            frame.PushBoolean(output.value.boolean != 0);
        else if (output.type == K7ZX::AIVariable::kTypeHandle)
            frame.PushHandle(output.value.handle);
        else
            break;
    }
    return static_cast<int>(pushed);
}

int AIScriptAPI_System::GetClientConfigString(ScriptFrame& frame)
{
    const String* value = Kernel::GetInstance()->GetClientOption(frame.ReadText(1));
    // Nil means that there is no such option; an option that exists but is empty comes back as "".
    if (value == nullptr)
        frame.PushNil();
    else
        PushText(frame, *value);
    return 1;
}

int AIScriptAPI_System::SetWakeLock(ScriptFrame& frame)
{
    System::SetWakeLock(frame.ReadBoolean(1));
    return 0;
}

// The script's string is the one copy made of the clipboard's text. The text is held here while
// it is pushed: a push the script heap refuses ends the call by a jump that runs no destructor,
// and the next read lets go of what this one held.
int AIScriptAPI_System::GetClipboardText(ScriptFrame& frame)
{
    static std::shared_ptr<const std::string> reading;
    reading = System::ShareClipboardText();
    // The size goes along with the data, so the push does not depend on a terminating NUL. A
    // missing clipboard text is pushed as "", never as nil.
    if (reading != nullptr)
        frame.PushString(reading->data(), static_cast<u32>(reading->size()));
    else
        frame.PushString("", 0);
    // Lets go of the text as soon as the push has succeeded, instead of holding it until the next
    // read.
    reading.reset();
    return 1;
}

// The text is copied once, from the script's string into the clipboard.
int AIScriptAPI_System::SetClipboardText(ScriptFrame& frame)
{
    u32 length = 0;
    const char* text = frame.ReadString(1, length);
    // An empty or unreadable argument leaves the clipboard as it was, so this call cannot be used
    // to clear it.
    if (text != nullptr && length > 0)
        System::SetClipboardText(text, length);
    return 0;
}

int AIScriptAPI_System::GetYear(ScriptFrame& frame)
{
    // The stored year counts from 1900, so 124 becomes 2024. An unreadable clock gives 0 and not
    // 1900, because the offset is added inside the field function.
    return PushDateField(frame, [](const DateTime& now) { return static_cast<u32>(now.year) + 1900u; });
}

int AIScriptAPI_System::GetMonth(ScriptFrame& frame)
{
    return PushDateField(frame, [](const DateTime& now) { return static_cast<u32>(now.month); });
}

int AIScriptAPI_System::GetDayOfMonth(ScriptFrame& frame)
{
    return PushDateField(frame, [](const DateTime& now) { return static_cast<u32>(now.day); });
}

int AIScriptAPI_System::GetDayOfWeek(ScriptFrame& frame)
{
    return PushDateField(frame, [](const DateTime& now) { return static_cast<u32>(now.dayOfWeek); });
}

int AIScriptAPI_System::GetTimeOfDay(ScriptFrame& frame)
{
    // Seconds since local midnight: 23:59:59 gives 82800 + 3540 + 59 = 86399, which an f32 holds
    // exactly. Midnight gives 0, the same value as an unreadable clock.
    return PushDateField(frame, [](const DateTime& now) { return now.hour * 3600u + now.minute * 60u + now.second; });
}

int AIScriptAPI_System::GetUnixTimestampString(ScriptFrame& frame)
{
    // Text keeps every digit. As an f32, values near 1,700,000,000 lie 128 apart, so a pushed
    // number would lose the last seconds. The buffer has room for a 64-bit long, which takes at
    // most 20 characters and the NUL.
    char text[32];
    std::snprintf(text, sizeof(text), "%ld", static_cast<long>(System::GetTime()));
    frame.PushText(text);
    return 1;
}

int AIScriptAPI_System::AreLocationUpdatesSupported(ScriptFrame& frame)
{
    LocationState* location = Location();
    frame.PushBoolean(location != nullptr && location->AreLocationUpdatesSupported());
    return 1;
}

int AIScriptAPI_System::AreLocationUpdatesEnabled(ScriptFrame& frame)
{
    LocationState* location = Location();
    frame.PushBoolean(location != nullptr && location->locationEnabled);
    return 1;
}

int AIScriptAPI_System::EnableLocationUpdates(ScriptFrame& frame)
{
    LocationState* location = Location();
    // The result is what the location state reports for the request. Without a location state it
    // is false and the argument is not read.
    frame.PushBoolean(location != nullptr && location->EnableLocationUpdates(frame.ReadBoolean(1)));
    return 1;
}

int AIScriptAPI_System::GetLastKnownLocation(ScriptFrame& frame)
{
    LocationState* location = Location();
    // A position counts as known only while updates are enabled, so switching them off hides the
    // last one. The three zeros pushed then are also a valid position; a script tells them apart
    // with AreLocationUpdatesEnabled.
    const bool known = location != nullptr && location->locationEnabled;
    frame.PushNumber(known ? location->latitude : 0.0f);
    frame.PushNumber(known ? location->longitude : 0.0f);
    frame.PushNumber(known ? location->altitude : 0.0f);
    return 3;
}

int AIScriptAPI_System::AreHeadingUpdatesSupported(ScriptFrame& frame)
{
    LocationState* location = Location();
    frame.PushBoolean(location != nullptr && location->AreHeadingUpdatesSupported());
    return 1;
}

int AIScriptAPI_System::AreHeadingUpdatesEnabled(ScriptFrame& frame)
{
    LocationState* location = Location();
    frame.PushBoolean(location != nullptr && location->headingEnabled);
    return 1;
}

int AIScriptAPI_System::EnableHeadingUpdates(ScriptFrame& frame)
{
    LocationState* location = Location();
    frame.PushBoolean(location != nullptr && location->EnableHeadingUpdates(frame.ReadBoolean(1)));
    return 1;
}

int AIScriptAPI_System::GetLastKnownHeading(ScriptFrame& frame)
{
    LocationState* location = Location();
    // Here -1 means that there is no heading, since 0 is a valid one: it is north.
    // GetLastKnownTrueHeading uses the same mark.
    frame.PushNumber(location != nullptr && location->headingEnabled ? location->magneticHeading : -1.0f);
    return 1;
}

int AIScriptAPI_System::GetLastKnownTrueHeading(ScriptFrame& frame)
{
    LocationState* location = Location();
    frame.PushNumber(location != nullptr && location->headingEnabled ? location->trueHeading : -1.0f);
    return 1;
}

int AIScriptAPI_System::HasPersistentStorageManager(ScriptFrame& frame)
{
    frame.PushBoolean(System::HasPersistentStorageManager());
    return 1;
}

int AIScriptAPI_System::OpenPersistentStorageManager(ScriptFrame& frame)
{
    // One argument is enough to have both parameters set, and they are set before the manager is
    // opened. A call without arguments leaves them untouched.
    if (frame.GetArgumentCount() >= 1) {
        System::SetPersistentStorageManagerParam1(frame.ReadNumber(1));
        System::SetPersistentStorageManagerParam2(frame.ReadNumber(2));
    }
    frame.PushBoolean(System::OpenPersistentStorageManager());
    return 1;
}

int AIScriptAPI_System::OpenURL(ScriptFrame& frame)
{
    Kernel::GetInstance()->OpenURL(frame.ReadText(1), frame.ReadText(2));
    return 0;
}

int AIScriptAPI_System::GetHomeDirectory(ScriptFrame& frame) { return PushFolder(frame, &System::GetHomeDirectory); }

int AIScriptAPI_System::GetDocumentsDirectory(ScriptFrame& frame)
{
    return PushFolder(frame, &System::GetDocumentsDirectory);
}

int AIScriptAPI_System::GetPicturesDirectory(ScriptFrame& frame)
{
    return PushFolder(frame, &System::GetPicturesDirectory);
}

// Listings stay inside the player's folders: a game learns nothing of the rest of the machine.
int AIScriptAPI_System::FindFiles(ScriptFrame& frame)
{
    // Position 1 is the table that PushListing fills, so the folder comes second and the filter
    // third.
    String folder = frame.ReadText(2);
    System::NormalizeFilePath(folder);
    // Works on the normalized path, so the two steps must keep this order. An empty result means
    // that the folder may not be listed, and the script gets false.
    folder = GamePaths::ListingFolder(folder);
    const String filter = frame.ReadText(3);
    Array<String, MemoryCategory::None> names;
    // The filter picks names in that one folder: it holds no folder of its own.
    const bool listed = !folder.IsEmpty() && filter.FindFirstOf("/\\") == kInvalidIndex &&
                        System::FindFiles(String(folder).Append("/").Append(filter), names);
    return PushListing(frame, listed, names);
}

int AIScriptAPI_System::FindDirectories(ScriptFrame& frame)
{
    String folder = frame.ReadText(2);
    // The same order as in FindFiles: normalize, limit to the folders that may be listed, then ask
    // the system. There is no filter here, so position 3 is not read.
    System::NormalizeFilePath(folder);
    folder = GamePaths::ListingFolder(folder);
    Array<String, MemoryCategory::None> names;
    const bool listed = !folder.IsEmpty() && System::FindDirectories(folder, names);
    return PushListing(frame, listed, names);
}

int AIScriptAPI_System::GetDirectoryFreeSpace(ScriptFrame& frame)
{
    String path = frame.ReadText(1);
    System::NormalizeFilePath(path);
    u32 kilobytes = 0;
    // Nil marks a failed query and keeps it apart from 0, a full disk. Above 16,777,216 an f32 no
    // longer holds every whole number, so 16,777,217 arrives as 16,777,216 and large sizes are
    // approximate.
    if (System::GetDirectoryFreeSpace(path, kilobytes))
        frame.PushNumber(static_cast<f32>(kilobytes));
    else
        frame.PushNil();
    return 1;
}

int AIScriptAPI_System::Install(ScriptFrame& frame)
{
    // The script gets no result from this call; it learns the outcome by asking IsInstalled or
    // GetInstallationStatus for the same pack.
    Kernel::GetInstance()->InstallPack(frame.ReadText(1));
    return 0;
}

int AIScriptAPI_System::IsInstalled(ScriptFrame& frame)
{
    frame.PushBoolean(Kernel::GetInstance()->IsPackInstalled(frame.ReadText(1)));
    return 1;
}

int AIScriptAPI_System::GetInstallationStatus(ScriptFrame& frame)
{
    frame.PushNumber(Kernel::GetInstance()->GetPackInstallationStatus(frame.ReadText(1)));
    return 1;
}

int AIScriptAPI_System::Launch(ScriptFrame& frame)
{
    frame.PushBoolean(Kernel::GetInstance()->LaunchPack(frame.ReadText(1), frame.ReadText(2)));
    return 1;
}

} // namespace Corvane::EngineCore
