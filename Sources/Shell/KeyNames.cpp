/*
 * Translates keys in two steps that meet at the SDL keycode: KeyNamed turns a name into a keycode,
 * and CodeOf turns a keycode into the input package's number. Both compute letters, digits and
 * function keys by offset and search one shared table for the rest, so a row added there serves
 * both. Listed is separate text and has to be kept in step by hand.
 */
#include "Shell/KeyNames.h"

namespace {

struct Key {
    const char* name;
    SDL_Keycode key;
    int code;
};

// Codes of the input package's kKey* constants, and the keypad digits its edit boxes type.
const Key kKeys[] = {
    {"lcontrol", SDLK_LCTRL, 26},   {"rcontrol", SDLK_RCTRL, 27},  {"lshift", SDLK_LSHIFT, 28},
    {"rshift", SDLK_RSHIFT, 29},    {"up", SDLK_UP, 30},           {"down", SDLK_DOWN, 31},
    {"right", SDLK_RIGHT, 32},      {"left", SDLK_LEFT, 33},       {"escape", SDLK_ESCAPE, 34},
    {"return", SDLK_RETURN, 35},    {"enter", SDLK_KP_ENTER, 35},  {"space", SDLK_SPACE, 36},
    {"pageup", SDLK_PAGEUP, 37},    {"pagedown", SDLK_PAGEDOWN, 38}, {"home", SDLK_HOME, 39},
    {"end", SDLK_END, 40},          {"insert", SDLK_INSERT, 41},   {"delete", SDLK_DELETE, 42},
    {"tab", SDLK_TAB, 43},          {"backspace", SDLK_BACKSPACE, 76}, {"lalt", SDLK_LALT, 112},
    {"ralt", SDLK_RALT, 113},       {"menu", SDLK_APPLICATION, 115}, {"kp0", SDLK_KP_0, 66},
    {"kp1", SDLK_KP_1, 67},         {"kp2", SDLK_KP_2, 68},        {"kp3", SDLK_KP_3, 69},
    {"kp4", SDLK_KP_4, 70},         {"kp5", SDLK_KP_5, 71},        {"kp6", SDLK_KP_6, 72},
    {"kp7", SDLK_KP_7, 73},         {"kp8", SDLK_KP_8, 74},        {"kp9", SDLK_KP_9, 75},
};

} // namespace

namespace KeyNames {

int CodeOf(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return key - SDLK_a;
    // Digits follow the function keys' 44 to 55, so "7" gives 56 + 7 = 63.
    if (key >= SDLK_0 && key <= SDLK_9)
        return 56 + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return 44 + (key - SDLK_F1);
    // A second keycode for the code of the table's "menu" row; KeyNamed("menu") gives
    // SDLK_APPLICATION.
    if (key == SDLK_MENU)
        return 115;
    // Codes may repeat (return and enter are both 35), but each keycode has one row.
    for (const Key& row : kKeys)
        if (row.key == key)
            return row.code;
    return -1;
}

SDL_Keycode KeyNamed(const std::string& name)
{
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
        return SDLK_a + (name[0] - 'a');
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
        return SDLK_0 + (name[0] - '0');
    // Three-character names count from F10 by their last digit: "f12" gives SDLK_F10 + 2.
    if (name == "f10" || name == "f11" || name == "f12")
        return SDLK_F10 + (name[2] - '0');
    if (name.size() == 2 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9')
        return SDLK_F1 + (name[1] - '1');
    for (const Key& row : kKeys)
        if (name == row.name)
            return row.key;
    return SDLK_UNKNOWN;
}

const char* Listed()
{
    return "a-z, 0-9, f1-f12, up, down, left, right, space, return, enter, escape, tab, backspace, "
           "delete, insert, home, end, pageup, pagedown, lshift, rshift, lcontrol, rcontrol, lalt, ralt, "
           "menu, kp0-kp9";
}

} // namespace KeyNames
