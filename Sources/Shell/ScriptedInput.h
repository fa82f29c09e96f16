#pragma once

#include <SDL.h>

#include <string>
#include <vector>

// Input read from a file and fed, frame by frame, into the same event handler as SDL's queue.
// One event a line, "TICK EVENT ARGUMENTS" ('#' starts a comment line):
//   mousedown X Y [CLICKS] | mousemove X Y | mouseup X Y      left button, X and Y in view points
//   fingerdown ID X Y | fingermove ID X Y | fingerup ID X Y   a touch-screen finger
//   text UTF8                                                 typed text
//   keydown KEY | keyup KEY | key KEY                         a key down, up, or down then up
//   minimize | restore | quit                                 window
// An event is delivered by the first pump once TICK frame-loop ticks have passed (1/120 s each,
// 0.5 s while minimised; paused ticks run no frame but still pump).
class ScriptedInput {
public:
    // False with a message naming the file, the line and what is wrong with it; the view's size
    // turns finger points into SDL's 0..1.
    bool Load(const std::string& path, int viewWidth, int viewHeight, std::string& error);
    // The events due once `ticks` ticks have passed, in file order; each is given once.
    std::vector<SDL_Event> TakeDue(unsigned long ticks);

private:
    struct Entry {
        unsigned long tick;
        SDL_Event event;
    };
    std::vector<Entry> entries;
    std::size_t next = 0;
};
