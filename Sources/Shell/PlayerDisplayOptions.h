#pragma once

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
};
