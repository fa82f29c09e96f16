/*
 * Turns a text script into SDL events and hands them out as frame-loop ticks pass. Load parses the
 * whole file up front, so a mistake is reported before anything is played; ParseEvent builds each
 * line's events, and they are queued with the line's tick. TakeDue then moves a cursor forward
 * over that queue and never goes back. The queue keeps file order and is not sorted by tick.
 */
#include "Shell/ScriptedInput.h"

#include "Shell/KeyNames.h"

#include <cerrno>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The whole union is zeroed first, so fields not set here, such as the scancode, modifiers, repeat
// count and window id, read as 0. Handlers can rely only on the type, the state and the key
// symbol.
SDL_Event KeyEvent(SDL_Keycode key, bool down)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    return event;
}

// The events of one line (a key tap is two), or a reason in `why`.
bool ParseEvent(std::istringstream& line, const std::string& name, int width, int height,
                std::vector<SDL_Event>& events, std::string& why)
{
    // Zeroed for the same reason as in KeyEvent: each branch fills in only the fields its event
    // type needs.
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    why = "";
    float x = 0.0f, y = 0.0f;
    if (name == "mousedown" || name == "mouseup" || name == "mousemove") {
        if (!(line >> x >> y)) {
            why = name + " takes X Y";
            return false;
        }
        // A move carries the left button in its state mask whether or not a mousedown came before
        // it, so it reads as a drag.
        if (name == "mousemove") {
            event.type = SDL_MOUSEMOTION;
            event.motion.x = static_cast<Sint32>(x);
            event.motion.y = static_cast<Sint32>(y);
            event.motion.state = SDL_BUTTON_LMASK;
            events.push_back(event);
            return true;
        }
        int clicks = 1;
        // CLICKS is optional. A failed read may have stored 0, so the default is set again.
        if (!(line >> clicks))
            clicks = 1;
        event.type = name == "mousedown" ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = static_cast<Sint32>(x);
        event.button.y = static_cast<Sint32>(y);
        // The field is a Uint8, where 256 would wrap to 0; counts outside 1 to 255 become 1.
        event.button.clicks = static_cast<Uint8>(clicks > 0 && clicks < 256 ? clicks : 1);
        events.push_back(event);
        return true;
    }
    if (name == "fingerdown" || name == "fingermove" || name == "fingerup") {
        long long id = 0;
        // The size test keeps the divisions below away from zero.
        if (!(line >> id >> x >> y) || width <= 0 || height <= 0) {
            why = name + " takes ID X Y";
            return false;
        }
        event.type = name == "fingerdown" ? SDL_FINGERDOWN : name == "fingerup" ? SDL_FINGERUP : SDL_FINGERMOTION;
        event.tfinger.fingerId = id;
        // A finger at X 80 in a view 320 points wide becomes 0.25.
        event.tfinger.x = x / static_cast<float>(width);
        event.tfinger.y = y / static_cast<float>(height);
        events.push_back(event);
        return true;
    }
    if (name == "text") {
        std::string text;
        // Skips the blanks before the text, then takes the rest of the line, inner and trailing
        // spaces included.
        std::getline(line >> std::ws, text);
        // The array must also hold the terminating zero, which the copy below brings along; hence
        // >= and the "- 1" in the message.
        if (text.empty() || text.size() >= sizeof event.text.text) {
            why = "text takes 1 to " + std::to_string(sizeof event.text.text - 1) + " bytes of UTF-8";
            return false;
        }
        event.type = SDL_TEXTINPUT;
        std::memcpy(event.text.text, text.c_str(), text.size() + 1);
        events.push_back(event);
        return true;
    }
    if (name == "key" || name == "keydown" || name == "keyup") {
        std::string key;
        line >> key;
        const SDL_Keycode code = KeyNames::KeyNamed(key);
        if (code == SDLK_UNKNOWN) {
            why = (key.empty() ? "no key named" : "unknown key \"" + key + "\"") + std::string("; the keys are ") +
                  KeyNames::Listed();
            return false;
        }
        // "key" is a press and its release.
        if (name != "keyup")
            events.push_back(KeyEvent(code, true));
        if (name != "keydown")
            events.push_back(KeyEvent(code, false));
        return true;
    }
    if (name == "minimize" || name == "restore") {
        event.type = SDL_WINDOWEVENT;
        event.window.event = name == "minimize" ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED;
        events.push_back(event);
        return true;
    }
    if (name == "quit") {
        event.type = SDL_QUIT;
        events.push_back(event);
        return true;
    }
    why = "unknown event \"" + name + "\"";
    return false;
}

} // namespace

// Stops at the first bad line. Events of the lines before it are already queued by then, and a
// second call appends to the queue.
bool ScriptedInput::Load(const std::string& path, int viewWidth, int viewHeight, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot read the scripted input " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    for (int number = 1; std::getline(file, text); ++number) {
        // Files with CRLF line ends leave the '\r' behind, where it would become part of typed
        // text.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        // Only a '#' in the first column makes a comment. Skipped lines still count, so the number
        // in an error matches an editor's.
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream line(text);
        unsigned long tick = 0;
        std::string name, why;
        std::vector<SDL_Event> events;
        // Reading "-5" into an unsigned long succeeds and wraps to a huge tick, so the sign is
        // looked for in the text itself.
        if (!(line >> tick >> name))
            why = "a line starts with TICK, the frame-loop tick number, and an event";
        else if (text.find_first_not_of(" \t") < text.size() && text[text.find_first_not_of(" \t")] == '-')
            why = "TICK is a number from 0 up";
        else
            ParseEvent(line, name, viewWidth, viewHeight, events, why);
        // An empty reason is the sign of success; ParseEvent's result is not used, so each of its
        // failures must set `why`.
        if (!why.empty()) {
            error = "bad scripted input at " + path + ":" + std::to_string(number) + ": " + why + " (\"" + text + "\")";
            return false;
        }
        for (const SDL_Event& event : events)
            entries.push_back(Entry{tick, event});
    }
    return true;
}

// Stops at the first entry that is not yet due. With ticks 10 and then 5 in the file, the second
// waits behind the first and both come out at 10.
std::vector<SDL_Event> ScriptedInput::TakeDue(unsigned long ticks)
{
    std::vector<SDL_Event> due;
    while (next < entries.size() && entries[next].tick <= ticks)
        due.push_back(entries[next++].event);
    return due;
}
