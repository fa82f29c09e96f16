/*
 * Keeps the settings as plain fields whose initial values stand until a setter or a loaded file
 * replaces them. Setters store what they are given without checking it, and the plain getters
 * return just that. The GetEffective methods work out their answer on each call from the stored
 * request, displaySize, forcedFailsafe and the default fields, so these can be set in whatever
 * order and no result has to be refreshed.
 */
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/System/DisplayMode.h"

#include <cstdio>

namespace Corvane::ClientCore {

class ClientEngine;

// The client's display, quality, sound, cache and log settings, read from K7ZClient.cfg and
// written back to it. Callers read the effective values, which apply the display size, the
// forced fail-safe mode and the defaults.
class ClientOptions {
public:
    using u8 = EngineCore::u8;
    using u16 = EngineCore::u16;
    using i16 = EngineCore::i16;
    using u32 = EngineCore::u32;
    using String = EngineCore::String;
    using DisplayMode = EngineCore::DisplayMode;

    ClientOptions() = default;
    ~ClientOptions();
    // A copy would hold the same raw logFile pointer as its source, with two objects answering for
    // one open file, so copying is ruled out.
    ClientOptions(const ClientOptions&) = delete;
    ClientOptions& operator=(const ClientOptions&) = delete;

    void Attach(ClientEngine* owner);
    bool Load(const String& path);
    void Save(const String& path, bool force);
    void PassClientOptionsToKernel(const String& path) const;
    void OpenLogFile();
    void CloseLogFile();

    // Effective values.
    u32 GetEffectiveWidth() const { return Effective(resWidth, displaySize.width); }
    // Width and height are settled apart from each other: a request of 800 by 0 on a 1920 by 1080
    // display gives 800 by 1080.
    u32 GetEffectiveHeight() const { return Effective(resHeight, displaySize.height); }
    bool IsEffectiveFullscreen() const { return fullscreen != 0; }
    // Fail-safe mode answers 0 but leaves renderLevel as it is, so clearing the flag brings the
    // chosen level back.
    u32 GetEffectiveRenderLevel() const { return forcedFailsafe ? 0 : renderLevel; }
    // A stored 0 means that no level was chosen. With the initial values, 0 and a default of 1,
    // the result is 1.
    u32 GetEffectiveAALevel() const { return aaLevel != 0 ? aaLevel : static_cast<u32>(defaultAALevel); }
    u32 GetEffectiveShadowLevel() const { return shadowLevel != 0 ? shadowLevel : defaultShadowLevel; }
    u32 GetEffectivePostRELevel() const { return postRELevel != 0 ? postRELevel : defaultPostRELevel; }

    // Viewport and display.
    void SetViewport(i16 x, i16 y, u16 width, u16 height);
    i16 GetViewportX() const { return viewportX; }
    i16 GetViewportY() const { return viewportY; }
    u16 GetViewportWidth() const { return viewportWidth; }
    u16 GetViewportHeight() const { return viewportHeight; }
    void SetResWidth(u16 value) { resWidth = value; }
    void SetResHeight(u16 value) { resHeight = value; }
    // The raw request, which may be 0 or larger than the display; GetEffectiveWidth gives the size
    // to use.
    u16 GetResWidth() const { return resWidth; }
    u16 GetResHeight() const { return resHeight; }
    void SetViewRotation(u32 value) { viewRotation = value; }
    u32 GetViewRotation() const { return viewRotation; }
    // Also sets the fullscreen option of the first game, without applying it.
    void SetFullscreen(bool on);
    void SetForcedFailsafe(bool on) { forcedFailsafe = on ? 1 : 0; }
    bool IsForcedFailsafe() const { return forcedFailsafe != 0; }
    bool GetAllowExperimentalRenderer() const { return allowExperimentalRenderer != 0; }
    u32 GetRenderLayer() const { return renderLayer; }
    // Handed out by reference: a caller that needs the list beyond the life of this object must
    // copy it.
    const EngineCore::Array<DisplayMode>& GetDisplayModes() const { return displayModes; }
    const DisplayMode& GetDisplaySize() const { return displaySize; }
    void SetDisplaySize(const DisplayMode& mode) { displaySize = mode; }

    // Quality, sound, cache.
    void SetRenderLevel(u32 value) { renderLevel = value; }
    u32 GetRenderLevel() const { return renderLevel; }
    // Setting 0 withdraws the choice, and GetEffectiveAALevel falls back to the default. The
    // shadow and postRE levels follow the same rule.
    void SetAALevel(u32 value) { aaLevel = value; }
    u32 GetAALevel() const { return aaLevel; }
    void SetShadowLevel(u32 value) { shadowLevel = value; }
    u32 GetShadowLevel() const { return shadowLevel; }
    void SetPostRELevel(u32 value) { postRELevel = value; }
    u32 GetPostRELevel() const { return postRELevel; }
    void SetReflectLevel(u32 value) { reflectLevel = value; }
    u32 GetReflectLevel() const { return reflectLevel; }
    void SetMusicLevel(u32 value) { musicLevel = value; }
    u32 GetMusicLevel() const { return musicLevel; }
    void SetSoundLevel(u32 value) { soundLevel = value; }
    u32 GetSoundLevel() const { return soundLevel; }
    void SetEmptyCacheOnQuit(bool on) { emptyCacheOnQuit = on ? 1 : 0; }
    bool GetEmptyCacheOnQuit() const { return emptyCacheOnQuit != 0; }
    u16 GetCacheSize() const { return cacheSize; }
    u16 GetStreamSetting() const { return streamSetting; }
    void SetStreamSetting(u16 value) { streamSetting = value; }

    // Files.
    void SetLogFilePath(const String& value) { logFilePath = value; }
    const String& GetLogFilePath() const { return logFilePath; }
    void SetShowLog(bool on) { showLog = on ? 1 : 0; }
    bool GetShowLog() const { return showLog != 0; }
    const String& GetUpdatePath() const { return updatePath; }
    const String& GetConfigFilePath() const { return configFilePath; }

private:
    // Settles one dimension. With a display of 1920, a request of 0 or 2560 gives 1920 and one of
    // 1280 stays 1280.
    static u32 Effective(u16 requested, u16 display)
    {
        // A display size of 0 counts as unknown and lets the request through. Without that test
        // each request would be at least 0, and the result would be 0.
        if (requested == 0 || (display != 0 && requested >= display))
            return display;
        return requested;
    }
    void ApplyEntry(const String& key, const String& value);

    ClientEngine* engine = nullptr;
    // The position is signed and the size is not, so a viewport may begin left of the origin or
    // above it.
    i16 viewportX = 0;
    i16 viewportY = 0;
    u16 viewportWidth = 0;
    u16 viewportHeight = 0;
    u16 resWidth = 0;
    u16 resHeight = 0;
    u32 viewRotation = 0;
    // The setters write 0 or 1 and the getters compare with 0, so other nonzero values also read
    // as true.
    u8 fullscreen = 0;
    u8 forcedFailsafe = 0;
    u8 allowExperimentalRenderer = 0;
    // Unlike in the three levels that follow, 0 is a real level here, and no default field
    // replaces it.
    u32 renderLevel = 2;
    u32 aaLevel = 0;
    u32 shadowLevel = 0;
    u32 postRELevel = 0;
    u32 reflectLevel = 0;
    // Signed, while the effective level is u32: a negative value would turn into a very large
    // level in the cast.
    i16 defaultAALevel = 1;
    u32 defaultShadowLevel = 0;
    u32 defaultPostRELevel = 0;
    u32 renderLayer = 255;
    EngineCore::Array<DisplayMode> displayModes;
    DisplayMode displaySize;
    u32 musicLevel = 100;
    u32 soundLevel = 100;
    String logFilePath;
    String updatePath;
    u8 showLog = 0;
    std::FILE* logFile = nullptr;
    u8 emptyCacheOnQuit = 0;
    u16 cacheSize = 100;
    u16 streamSetting = 1;
    String configFilePath;
};

} // namespace Corvane::ClientCore
