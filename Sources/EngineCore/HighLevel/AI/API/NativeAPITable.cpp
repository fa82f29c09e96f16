// The native API as the build makes it from the row tables: every row with the function that
// runs its script twin's body, the identifier table in ascending identifier order, and the
// registration list of the rows that have a function. The checks below fail the build when the
// table breaks the interface's rules.
#include "EngineCore/HighLevel/AI/API/NativeAPIRow.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Animation.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Cache.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Camera.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Collider.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Group.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Input.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Light.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Microphone.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Music.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Navigation.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Projector.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sensor.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Server.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Session.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sfx.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sound.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XML.h"
#include "EngineCore/HighLevel/AI/API/NativeAPIRows.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/K7ZX/AINativeAPI.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// A comparison usable in constant expressions, which std::strcmp is not. The loop stops at the end
// of a or at the first difference, so the last test holds only when both texts end together: "log"
// against "logs" compares the terminator with 's' and fails.
constexpr bool SameText(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The rows as the build fixes them; their functions join at run time from the packages' own
// tables, where each body's native adapter is made beside the body.
#define CORVANE_NATIVE_ROW(package, name, id, slot, script, results, flags)                         \
    {#package, #name, id, slot, #script, results, flags, nullptr},
// The function field stays null here; JoinedTable fills it in its own copy, and this array remains
// a compile-time constant the checks below can read.
constexpr NativeAPIRow kRows[] = {CORVANE_NATIVE_API_ROWS(CORVANE_NATIVE_ROW)};
constexpr u32 kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// CRC-32 (the reflected 0xEDB88320 polynomial) of "package.name".
constexpr u32 QualifiedNameCrc(const char* package, const char* name)
{
    u32 crc = 0xFFFFFFFFu;
    auto add = [&crc](char c) {
        // The cast to u8 keeps a negative char from being sign-extended, which would flip the
        // upper 24 bits of the remainder.
        crc ^= static_cast<u8>(c);
        // One step per bit, lowest first. 0u - (crc & 1u) is all ones when the bit shifted out is
        // 1 and zero otherwise, so the polynomial is mixed in only for a 1, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    };
    for (; *package != '\0'; ++package)
        add(*package);
    // The dot is part of the hashed text, so the place where the package ends counts: "ab.c" and
    // "a.bc" are different inputs.
    add('.');
    for (; *name != '\0'; ++name)
        add(*name);
    // The final inversion belongs to CRC-32, as does the start value of all ones; changing either
    // changes every identifier that is checked against it.
    return ~crc;
}

// Packages whose identifiers are ours to fix: the CRC-32 of the qualified name (their
// native-only functions carry the interface's own).
constexpr bool HasNameIdentifiers(const char* package)
{
    // A package outside this list may carry any identifiers, as long as they are unique in the
    // whole table. Adding a name here makes the build check each of its rows that is not native
    // only.
    constexpr const char* kPackages[] = {"animation", "application", "cache",     "camera", "collider", "debug",
                                         "dynamics",  "group",       "hashtable", "hud",    "input",    "light",
                                         "log",       "math",        "mesh",      "microphone", "music", "navigation",
                                         "network",   "object"};
    for (const char* known : kPackages)
        if (SameText(known, package))
            return true;
    return false;
}

// Pairs each row's identifier with its slot before sorting, so an entry still leads back to its
// row once the order has changed. IdentifiersAreUnique relies on the ascending order.
constexpr std::array<AINativeAPI::Identifier, kRowCount> SortedIdentifiers()
{
    std::array<AINativeAPI::Identifier, kRowCount> identifiers{};
    for (u32 i = 0; i < kRowCount; ++i)
        identifiers[i] = {kRows[i].id, kRows[i].slot};
    std::sort(identifiers.begin(), identifiers.end(),
              [](const AINativeAPI::Identifier& a, const AINativeAPI::Identifier& b) { return a.id < b.id; });
    return identifiers;
}

// Computed by the compiler, so the list is ready before any static constructor runs and a failed
// check stops the build.
constexpr std::array<AINativeAPI::Identifier, kRowCount> kIdentifiers = SortedIdentifiers();

// Makes a slot usable as an index: row i must carry slot i, with no gap and no repeat. RowIs and
// the range checks below index kRows by slot on that ground.
constexpr bool SlotsFollowRows()
{
    for (u32 i = 0; i < kRowCount; ++i)
        if (kRows[i].slot != i)
            return false;
    return true;
}

// Sorting puts equal identifiers side by side, so comparing neighbours is enough: 5, 9, 5 becomes
// 5, 5, 9 and fails at i = 1. The loop starts at 1 because each step looks back.
constexpr bool IdentifiersAreUnique()
{
    for (u32 i = 1; i < kRowCount; ++i)
        if (kIdentifiers[i - 1].id == kIdentifiers[i].id)
            return false;
    return true;
}

constexpr bool NameIdentifiersAreCrcs()
{
    // Recomputes the identifier from the row's own package and name, so renaming a function in a
    // listed package breaks the build until its identifier is changed too. Rows marked kNativeOnly
    // are passed over.
    for (const NativeAPIRow& row : kRows)
        if (HasNameIdentifiers(row.package) && (row.flags & kNativeOnly) == 0 &&
            row.id != QualifiedNameCrc(row.package, row.name))
            return false;
    return true;
}

constexpr bool RowIs(u32 slot, const char* package, const char* name)
{
    return SameText(kRows[slot].package, package) && SameText(kRows[slot].name, name);
}

// Three counts must agree: the rows listed, the size published by NativeAPITable and the slot
// count of AINativeAPI. A row added or removed means changing both constants as well.
static_assert(kRowCount == NativeAPITable::kRowCount && kRowCount == AINativeAPI::kSlotCount,
              "the interface has 1616 identifiers and slots");
static_assert(SlotsFollowRows(), "rows are listed in slot order");
static_assert(IdentifiersAreUnique(), "identifiers are unique, ours apart from the interface's fixed ones");
static_assert(NameIdentifiersAreCrcs(), "our identifiers are the CRC-32 of \"package.name\"");
// These checks pin known functions to their slots. A row inserted earlier in the list shifts the
// later ones, and the build stops here even if the slots were renumbered to match.
static_assert(RowIs(0, "animation", "setCurrentClip") && RowIs(38, "animation", "enablePlayback") &&
                  SameText(kRows[39].package, "application"),
              "the animation run covers slots 0 to 38");
static_assert(RowIs(185, "collider", "create") && SameText(kRows[190].package, "collider") &&
                  RowIs(191, "debug", "drawLine") && RowIs(196, "debug", "getFailedToCompileShaderList") &&
                  SameText(kRows[206].package, "debug") && !SameText(kRows[207].package, "debug"),
              "collider covers 185 to 190 and debug 191 to 206");
static_assert(RowIs(310, "group", "getSubObjectCount") && RowIs(311, "group", "getSubObjectAt"),
              "group's functions sit at 310 and 311");
// Tests the row before the run, its first row and the last row of the table, which gives 38 slots
// for xml.
static_assert(!SameText(kRows[1577].package, "xml") && SameText(kRows[1578].package, "xml") &&
                  SameText(kRows[kRowCount - 1].package, "xml"),
              "xml is the last run, 1578 to 1615");

// The packages whose bodies have native twins; a package joins here when its bodies are written.
const ScriptAPIPackage* const* PackagesWithTwins(u32& count)
{
    // Filled on the first call, not at load time, so the package objects are first asked for when
    // the table is needed. FindNative picks a package by its script name, so the order here
    // matters only if two share one.
    static const ScriptAPIPackage* const packages[] = {&AIScriptAPI_Animation::GetInstance(),
                                                       &AIScriptAPI_Application::GetInstance(),
                                                       &AIScriptAPI_Cache::GetInstance(),
                                                       &AIScriptAPI_Camera::GetInstance(),
                                                       &AIScriptAPI_Collider::GetInstance(),
                                                       &AIScriptAPI_Debug::GetInstance(),
                                                       &AIScriptAPI_Dynamics::GetInstance(),
                                                       &AIScriptAPI_Group::GetInstance(),
                                                       &AIScriptAPI_HashTable::GetInstance(),
                                                       &AIScriptAPI_HUD::GetInstance(),
                                                       &AIScriptAPI_Input::GetInstance(),
                                                       &AIScriptAPI_Light::GetInstance(),
                                                       &AIScriptAPI_Log::GetInstance(),
                                                       &AIScriptAPI_Math::GetInstance(),
                                                       &AIScriptAPI_Microphone::GetInstance(),
                                                       &AIScriptAPI_Music::GetInstance(),
                                                       &AIScriptAPI_Navigation::GetInstance(),
                                                       &AIScriptAPI_Network::GetInstance(),
                                                       &AIScriptAPI_Object::GetInstance(),
                                                       &AIScriptAPI_PixelMap::GetInstance(),
                                                       &AIScriptAPI_Projector::GetInstance(),
                                                       &AIScriptAPI_Scene::GetInstance(),
                                                       &AIScriptAPI_Sensor::GetInstance(),
                                                       &AIScriptAPI_Server::GetInstance(),
                                                       &AIScriptAPI_Session::GetInstance(),
                                                       &AIScriptAPI_Sfx::GetInstance(),
                                                       &AIScriptAPI_Sound::GetInstance(),
                                                       &AIScriptAPI_String::GetInstance(),
                                                       &AIScriptAPI_System::GetInstance(),
                                                       &AIScriptAPI_Table::GetInstance(),
                                                       &AIScriptAPI_User::GetInstance(),
                                                       &AIScriptAPI_Video::GetInstance(),
                                                       &AIScriptAPI_XML::GetInstance()};
    // Taken from the array itself, so a new package needs no other change in this function.
    count = sizeof(packages) / sizeof(packages[0]);
    return packages;
}

// Native-only functions (raw plug-in memory, no script twin), written against the native records
// directly beside their packages' bodies.
struct NativeOnlyFunction {
    // Package and name together are the key, compared with the package and name of a row marked
    // kNativeOnly; the row's script field plays no part.
    const char* package;
    const char* name;
    K7ZX::NativeAPIFunction function;
};
constexpr NativeOnlyFunction kNativeOnlyFunctions[] = {
    {"cache", "readFileContent", &AIScriptAPI_Cache::ReadFileContent},
    {"cache", "writeFileContent", &AIScriptAPI_Cache::WriteFileContent},
    {"pixelmap", "setPixels", &AIScriptAPI_PixelMap::SetPixels},
    {"pixelmap", "getPixels", &AIScriptAPI_PixelMap::GetPixels},
};

// Finds the function for one row by its flags: none for kNativeNoFunction, the list above for
// kNativeOnly, and otherwise the native adapter kept beside the script function. Null is a normal
// answer and leaves the row unregistered.
K7ZX::NativeAPIFunction FindNative(const NativeAPIRow& row)
{
    if ((row.flags & kNativeNoFunction) != 0)
        return nullptr;
    if ((row.flags & kNativeOnly) != 0) {
        for (const NativeOnlyFunction& only : kNativeOnlyFunctions)
            if (std::strcmp(only.package, row.package) == 0 && std::strcmp(only.name, row.name) == 0)
                return only.function;
        // A native-only row absent from the list stops here instead of falling through to the
        // script tables, where a function of the same name could be taken for it.
        return nullptr;
    }
    u32 packageCount = 0;
    const ScriptAPIPackage* const* packages = PackagesWithTwins(packageCount);
    for (u32 p = 0; p < packageCount; ++p) {
        if (std::strcmp(packages[p]->GetScriptName(), row.package) != 0)
            continue;
        // A row with kNativeSecondNamesake passes over the first script row of its name.
        u32 namesakesToSkip = (row.flags & kNativeSecondNamesake) != 0 ? 1 : 0;
        // Every group of the package is searched, since the row does not say which one holds its
        // function.
        for (u32 group = 0; group < ScriptAPIPackage::kGroupCount; ++group)
            for (u32 i = 0; i < packages[p]->GetFunctionCount(group); ++i) {
                const ScriptAPIFunction* function = packages[p]->GetFunctionAt(group, i);
                // The comparison uses the row's script name, which may differ from its native
                // name. A function without an adapter is passed over before the namesake count, so
                // it does not use up the skip.
                if (std::strcmp(function->name, row.script) != 0 || function->native == nullptr)
                    continue;
                // With the flag set the count starts at 1: the first match lowers it to 0 and the
                // second is returned. Testing for 0 before the decrement keeps the unsigned count
                // from wrapping.
                if (namesakesToSkip == 0)
                    return function->native;
                --namesakesToSkip;
            }
    }
    // Reached when no listed package has this script name, or when the package has no matching
    // function with an adapter.
    return nullptr;
}

// The rows with their functions and the registration list, made once per process.
struct JoinedTable {
    NativeAPIRow rows[kRowCount];
    // Sized for the case that every row has a function; the constructor writes only the first
    // registrationCount entries, so readers must stop at that count.
    AINativeAPI::Registration registrations[kRowCount];
    u32 registrationCount = 0;

    JoinedTable()
    {
        for (u32 i = 0; i < kRowCount; ++i) {
            rows[i] = kRows[i];
            rows[i].function = FindNative(rows[i]);
            // Registrations are packed without gaps and keep slot order, so their index is not a
            // slot: if row 0 has no function and row 1 has one, row 1 becomes registration 0.
            if (rows[i].function != nullptr)
                registrations[registrationCount++] = {rows[i].id, rows[i].function};
        }
    }
};

const JoinedTable& Joined()
{
    // Built by the first caller; the language makes other threads wait until it is complete. It is
    // const and lives until the process ends, so pointers handed out below stay valid.
    static const JoinedTable table;
    return table;
}

} // namespace

// The array holds NativeAPITable::kRowCount rows and can be indexed by slot. Rows without a
// function are included, so test the function for null before calling it.
const NativeAPIRow* NativeAPITable::GetRows()
{
    return Joined().rows;
}

const NativeAPIRow* NativeAPITable::Find(const char* package, const char* name)
{
    // A linear search with exact, case-sensitive comparison. Both texts must be non-null because
    // strcmp reads them; the loop variable is a reference, so the address returned is that of the
    // table's own row.
    for (const NativeAPIRow& row : Joined().rows)
        if (std::strcmp(row.package, package) == 0 && std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

const AINativeAPI::Identifier* AINativeAPI::GetIdentifiers(u32& count)
{
    // Covers every row, with or without a function, and does not build the joined table. The
    // entries ascend by identifier, so a binary search works on them.
    count = kRowCount;
    return kIdentifiers.data();
}

const AINativeAPI::Registration* AINativeAPI::GetRegistrations(u32& count)
{
    // The count can be smaller than that of GetIdentifiers, because rows without a function are
    // left out. Entries are in slot order, not sorted by identifier.
    count = Joined().registrationCount;
    return Joined().registrations;
}

} // namespace Corvane::EngineCore
