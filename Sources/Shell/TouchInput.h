#pragma once

#include <cstdint>

// Pointer input turned into what the game expects of a touch screen: positions normalised to
// -1..1 (x to the right, y upwards, (-1, -1) the bottom-left corner), a one-pointer mouse
// emulation while exactly one contact is down, and up to five touch contacts per event when the
// game has multi-touch on. The left mouse button is a touch; each finger of a touch screen keeps
// its contact slot from down to up.
class TouchInput {
public:
    static constexpr int kMaxContacts = 5;
    enum Phase { kBegan = 1, kMoved = 2, kStationary = 3, kEnded = 4, kCancelled = 5 };

    // The backing size in pixels and the content scale (backing size / view size in points).
    void SetGeometry(int backingWidth, int backingHeight, float contentScale);
    // A position in view points (origin top left) to the engine's -1..1.
    void Normalise(float px, float py, float& x, float& y) const;

    void OnMouseButton(bool down, float px, float py, int clicks);
    // Moves count only while the button is held.
    void OnMouseMotion(float px, float py);
    // phase is kBegan, kMoved, kEnded or kCancelled; a finger that finds no free slot is ignored.
    void OnFinger(std::int64_t finger, Phase phase, float px, float py);

private:
    struct Contact {
        bool used = false;
        std::int64_t id = 0;
        Phase phase = kStationary;
        int tapCount = 0;
        float px = 0.0f, py = 0.0f;
    };
    // Mouse emulation for a lone contact, then the contacts; ended ones are freed after.
    void Dispatch(int changed);

    int width = 320;
    int height = 480;
    float scale = 1.0f;
    bool mouseHeld = false;
    Contact contacts[kMaxContacts];
};
