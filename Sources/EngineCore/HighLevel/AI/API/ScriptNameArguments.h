#pragma once

// The script functions that take the name of a resource, a model, a file or a folder, and at
// which positions. No such name can be longer than the longest path a file open tries
// (File::kMaxPathLength): a longer one is refused by the function's Lua adapter before the body
// runs, so that a huge name is never copied, joined to folders and extensions, nor looked up.
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class ScriptFrame;

struct ScriptNameArgument {
    const char* package;
    const char* script;
    u32 positions; // bit p for argument p (1-based)
};

constexpr u32 NameAt(u32 position) { return 1u << position; }

inline constexpr ScriptNameArgument kScriptNameArguments[] = {
    {"application", "forceModelToStayLoaded", NameAt(1)},
    {"application", "forceResourceToStayLoaded", NameAt(1)},
    {"application", "isModelLoaded", NameAt(1)},
    {"application", "isResourceLoaded", NameAt(1)},
    {"application", "isModelReferenced", NameAt(1)},
    {"application", "isResourceReferenced", NameAt(1)},
    {"application", "getResourceProperty", NameAt(1)},
    {"application", "loadCurrentUserEnvironment", NameAt(1)},
    {"application", "setCurrentUserScene", NameAt(1)},
    {"application", "startCurrentUserScenePreloading", NameAt(1)},
    {"application", "createRuntimeScene", NameAt(2)},
    {"application", "playOverlayMovie", NameAt(1)},
    {"application", "playOverlayExternalMovie", NameAt(1)},
    {"application", "saveCurrentUserScreen", NameAt(1)},
    {"application", "saveCurrentUserViewportToTexture", NameAt(1)},
    {"application", "registerNativePlugin", NameAt(1)},
    {"cache", "addFile", NameAt(1)},
    {"cache", "addStreamFile", NameAt(1)},
    {"cache", "sendFile", NameAt(1)},
    {"cache", "removeFile", NameAt(1)},
    {"cache", "getFileContentAsString", NameAt(1)},
    {"camera", "setDistortionMap", NameAt(2)},
    {"camera", "setRenderMap", NameAt(2)},
    {"hud", "newTemplateInstance", NameAt(2)},
    {"hud", "setDefaultFont", NameAt(2)},
    {"hud", "setSoundBank", NameAt(2)},
    {"hud", "setComponentBackgroundImage", NameAt(2)},
    {"hud", "setLabelIcon", NameAt(2)},
    {"hud", "setLabelFont", NameAt(2)},
    {"hud", "setEditFont", NameAt(2)},
    {"hud", "setCheckFont", NameAt(2)},
    {"hud", "setCheckIcons", NameAt(2) | NameAt(3)},
    {"hud", "setButtonFont", NameAt(2)},
    {"hud", "setListTextFont", NameAt(2)},
    {"hud", "setMovieClip", NameAt(2)},
    {"hud", "setMovieExternalClip", NameAt(2)},
    {"hud", "setSliderThumbImage", NameAt(2)},
    {"hud", "setListItemsBackgroundImage", NameAt(2)},
    {"hud", "setListItemsBackgroundImageSelected", NameAt(2)},
    {"hud", "setListItemIconAt", NameAt(4)},
    {"hud", "setRenderMap", NameAt(2)},
    {"mesh", "getResourceHandle", NameAt(1)},
    {"microphone", "startRecordingAsMusic", NameAt(1)},
    {"object", "addAIModel", NameAt(2)},
    {"object", "setAnimBank", NameAt(2)},
    {"object", "setSoundBank", NameAt(2)},
    {"pixelmap", "getResourceHandle", NameAt(1)},
    {"pixelmap", "createBrushFromTexture", NameAt(3)},
    {"pixelmap", "saveToTexture", NameAt(2)},
    {"scene", "createRuntimeObject", NameAt(2)},
    {"scene", "setSkyBoxFaceMap", NameAt(3)},
    {"scene", "setOceanFoamMap", NameAt(2)},
    {"scene", "setColorGradingTexture", NameAt(2)},
    {"scene", "setBackgroundTexture", NameAt(2)},
    {"shape", "setMeshMaterial", NameAt(2)},
    {"shape", "setMeshSubsetMaterial", NameAt(3)},
    {"shape", "compareMeshSubsetMaterial", NameAt(3)},
    {"shape", "overrideMeshMaterialEffectMap0", NameAt(2)},
    {"shape", "overrideMeshSubsetMaterialEffectMap0", NameAt(3)},
    {"shape", "overrideMeshMaterialEffectMap1", NameAt(2)},
    {"shape", "overrideMeshSubsetMaterialEffectMap1", NameAt(3)},
    {"shape", "overrideMeshMaterialNormalMap", NameAt(2)},
    {"shape", "overrideMeshSubsetMaterialNormalMap", NameAt(3)},
    {"shape", "overrideMeshMaterialSpecularMap", NameAt(2)},
    {"shape", "overrideMeshSubsetMaterialSpecularMap", NameAt(3)},
    {"system", "findFiles", NameAt(2)},
    {"system", "findDirectories", NameAt(2)},
    {"system", "getDirectoryFreeSpace", NameAt(1)},
    {"user", "addAIModel", NameAt(2)},
    {"user", "loadEnvironment", NameAt(2)},
    {"user", "setScene", NameAt(2)},
    {"user", "startScenePreloading", NameAt(2)},
    {"video", "startCaptureToPixelMap", NameAt(1)},
    {"xml", "createFromResource", NameAt(2)},
};

constexpr bool SameScriptName(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The positions of the names a function takes; 0 for one that takes none.
constexpr u32 NameArgumentsOf(const char* package, const char* script)
{
    for (const ScriptNameArgument& row : kScriptNameArguments)
        if (SameScriptName(row.package, package) && SameScriptName(row.script, script))
            return row.positions;
    return 0;
}

// What a refused call answers, read from the results its row declares: false for each boolean
// ("b…"), nil for any other, one nil for a variable list ("..."). Bits 0-7: the count; bit 8 + i:
// result i is a boolean.
constexpr u32 RefusalResultsOf(const char* returns)
{
    u32 count = 0;
    u32 booleans = 0;
    const char* at = returns;
    while (*at != '\0') {
        while (*at == ' ' || *at == ',')
            ++at;
        if (*at == '\0')
            break;
        if (*at == 'b' && at[1] >= 'A' && at[1] <= 'Z')
            booleans |= 1u << count;
        ++count;
        while (*at != '\0' && *at != ',')
            ++at;
    }
    return count | (booleans << 8);
}

// True, with one line through the game's log budget, when a string at one of the positions is
// longer than any path can be; then the refusal's results (RefusalResultsOf) are pushed. Reads
// the text in place.
bool RefuseLongNames(ScriptFrame& frame, u32 positions, u32 results);

} // namespace Corvane::EngineCore
