#pragma once

#include <SDL.h>

#include <string>

// The keyboard keys a game can read: each has a name (for scripted input), the window system's
// key and the input package's kKey* code.
namespace KeyNames {

// The kKey* code of a window-system key, or -1 for a key the input package does not name.
int CodeOf(SDL_Keycode key);
// The window-system key of a name ("a", "7", "f5", "lshift", "return", ...), or SDLK_UNKNOWN.
SDL_Keycode KeyNamed(const std::string& name);
// The names, for messages and help: "a-z, 0-9, f1-f12, up, down, ...".
const char* Listed();

} // namespace KeyNames
