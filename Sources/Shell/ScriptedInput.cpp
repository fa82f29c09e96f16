#include "Shell/ScriptedInput.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

bool ParseEvent(std::istringstream& line, const std::string& name, int width, int height, SDL_Event& event)
{
    std::memset(&event, 0, sizeof event);
    float x = 0.0f, y = 0.0f;
    if (name == "mousedown" || name == "mouseup" || name == "mousemove") {
        if (!(line >> x >> y))
            return false;
        if (name == "mousemove") {
            event.type = SDL_MOUSEMOTION;
            event.motion.x = static_cast<Sint32>(x);
            event.motion.y = static_cast<Sint32>(y);
            event.motion.state = SDL_BUTTON_LMASK;
            return true;
        }
        int clicks = 1;
        if (!(line >> clicks))
            clicks = 1;
        event.type = name == "mousedown" ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = static_cast<Sint32>(x);
        event.button.y = static_cast<Sint32>(y);
        event.button.clicks = static_cast<Uint8>(clicks > 0 && clicks < 256 ? clicks : 1);
        return true;
    }
    if (name == "fingerdown" || name == "fingermove" || name == "fingerup") {
        long long id = 0;
        if (!(line >> id >> x >> y) || width <= 0 || height <= 0)
            return false;
        event.type = name == "fingerdown" ? SDL_FINGERDOWN : name == "fingerup" ? SDL_FINGERUP : SDL_FINGERMOTION;
        event.tfinger.fingerId = id;
        event.tfinger.x = x / static_cast<float>(width);
        event.tfinger.y = y / static_cast<float>(height);
        return true;
    }
    if (name == "text") {
        std::string text;
        std::getline(line >> std::ws, text);
        if (text.empty() || text.size() >= sizeof event.text.text)
            return false;
        event.type = SDL_TEXTINPUT;
        std::memcpy(event.text.text, text.c_str(), text.size() + 1);
        return true;
    }
    if (name == "key") {
        std::string key;
        line >> key;
        const SDL_Keycode code = key == "return" ? SDLK_RETURN : key == "backspace" ? SDLK_BACKSPACE
                                : key == "escape"  ? SDLK_ESCAPE : SDLK_UNKNOWN;
        if (code == SDLK_UNKNOWN)
            return false;
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = code;
        return true;
    }
    if (name == "minimize" || name == "restore") {
        event.type = SDL_WINDOWEVENT;
        event.window.event = name == "minimize" ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED;
        return true;
    }
    if (name == "quit") {
        event.type = SDL_QUIT;
        return true;
    }
    return false;
}

} // namespace

bool ScriptedInput::Load(const std::string& path, int viewWidth, int viewHeight, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::string text;
    for (int number = 1; std::getline(file, text); ++number) {
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream line(text);
        Entry entry{};
        std::string name;
        if (!(line >> entry.tick >> name) || !ParseEvent(line, name, viewWidth, viewHeight, entry.event)) {
            error = path + ":" + std::to_string(number) + ": " + text;
            return false;
        }
        entries.push_back(entry);
    }
    return true;
}

std::vector<SDL_Event> ScriptedInput::TakeDue(unsigned long ticks)
{
    std::vector<SDL_Event> due;
    while (next < entries.size() && entries[next].tick <= ticks)
        due.push_back(entries[next++].event);
    return due;
}
