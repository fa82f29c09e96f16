#pragma once

// What a package's tables need to know of the native table while they are compiled: which
// script functions have a native twin and how many results the twin writes.
#include "EngineCore/HighLevel/AI/API/NativeAPIRow.h"
#include "EngineCore/HighLevel/AI/API/NativeAPIRows.h"
#include "EngineCore/HighLevel/AI/API/NativeScriptFrame.h"

namespace Corvane::EngineCore {

struct NativeTwinKey {
    const char* package;
    const char* script;
    i32 results;
    u32 flags;
};

#define CORVANE_NATIVE_TWIN_KEY(package, name, id, slot, script, results, flags) {#package, #script, results, flags},
inline constexpr NativeTwinKey kNativeTwinKeys[] = {CORVANE_NATIVE_API_ROWS(CORVANE_NATIVE_TWIN_KEY)};
#undef CORVANE_NATIVE_TWIN_KEY

constexpr bool SameNativeText(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The index of the twin's key, -1 when the function has none (an index, not a pointer: some
// compilers cannot compare addresses while they evaluate constants).
constexpr int FindNativeTwin(const char* package, const char* script)
{
    int index = 0;
    for (const NativeTwinKey& key : kNativeTwinKeys) {
        if ((key.flags & kNativeNoFunction) == 0 && SameNativeText(key.package, package) &&
            SameNativeText(key.script, script))
            return index;
        ++index;
    }
    return -1;
}

constexpr bool HasNativeTwin(const char* package, const char* script)
{
    return FindNativeTwin(package, script) >= 0;
}

constexpr int NativeResultsOf(const char* package, const char* script)
{
    const int index = FindNativeTwin(package, script);
    return index >= 0 ? kNativeTwinKeys[index].results : 0;
}

template <bool hasTwin, ScriptAPIFunction::Body body, int results>
constexpr K7ZX::NativeAPIFunction NativeAdapterOf()
{
    if constexpr (hasTwin)
        return &NativeScriptAdapter<body, results>;
    else
        return nullptr;
}

} // namespace Corvane::EngineCore
