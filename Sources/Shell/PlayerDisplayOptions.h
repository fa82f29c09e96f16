#pragma once

#include <cstddef>
#include <string>

// The display options of the player's view, with their defaults: what a bundle's view reads
// once when it is created. Each value is checked by the type of its key.
struct PlayerDisplayOptions {
    bool forceGLES1 = false;
    int moviePlayerOrientations = 0;
    // 0: none given, the view keeps the scale of its screen.
    float contentScaleFactor = 0.0f;
    int msaaSamples = 0;
    bool retainedBacking = true;
    int nativeOrientations = 1;

    // False for an unknown key or a value that is not of the key's type.
    bool Set(const std::string& key, const std::string& value);
    // The same, saying in `why` what is wrong.
    bool Set(const std::string& key, const std::string& value, std::string& why);
    // The bundle's "Info.cfg": KEY=VALUE lines ('#' starts a comment line). A missing file
    // leaves the defaults; false (with the line in error and why) for a line that does not parse,
    // and for a file longer than kMaxFileBytes or that is no regular file.
    bool LoadFile(const std::string& path, std::string& error);
    static constexpr std::size_t kMaxFileBytes = 65536;

    // The content scale of the view: the option, never above the screen's scale; 1 without it.
    float EffectiveContentScale(float screenScale) const;
    // The sample count: 0 below 2, else the option clamped to the implementation's maximum.
    int EffectiveSamples(int maxSamples) const;
};
