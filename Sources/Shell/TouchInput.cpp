/*
 * Turns mouse and finger events into one set of contact slots and reports them to the client. The
 * On... methods find or fill a slot and pass its index to Dispatch, which sends mouse calls while
 * a single contact is down and, with multi-touch enabled, the state of all slots. Dispatch then
 * frees a slot whose contact has ended, so a slot must be up to date before the call.
 */
#include "Shell/TouchInput.h"

#include "Shell/ClientBridge.h"

namespace {

// The mouse stands apart from fingers: it takes the id no finger has.
constexpr std::int64_t kMouseID = -1;

} // namespace

void TouchInput::SetGeometry(int backingWidth, int backingHeight, float contentScale)
{
    // Values that are not positive become 1, so Normalise never divides by zero.
    width = backingWidth > 0 ? backingWidth : 1;
    height = backingHeight > 0 ? backingHeight : 1;
    scale = contentScale > 0.0f ? contentScale : 1.0f;
}

// Maps view points, y down, to -1..1 with y up. With a 640x960 backing at scale 2, the point (160,
// 120) gives x 0 and y 0.5.
void TouchInput::Normalise(float px, float py, float& x, float& y) const
{
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    x = (2.0f * px / w) * scale - 1.0f;
    y = scale * (2.0f * (h / scale - py) / h) - 1.0f;
}

void TouchInput::OnMouseButton(bool down, float px, float py, int clicks)
{
    // A repeated press or release is dropped.
    if (down == mouseHeld)
        return;
    mouseHeld = down;
    if (down) {
        for (int i = 0; i < kMaxContacts; ++i) {
            if (!contacts[i].used) {
                // Filled here and not through OnFinger, which would set the tap count to 1 and
                // lose the clicks.
                contacts[i] = {true, kMouseID, kBegan, clicks > 0 ? clicks : 1, px, py};
                Dispatch(i);
                return;
            }
        }
        // With no free slot the press is lost, but mouseHeld stays set; OnFinger then ignores the
        // moves and the release, as they match no slot.
        return;
    }
    OnFinger(kMouseID, kEnded, px, py);
}

void TouchInput::OnMouseMotion(float px, float py)
{
    if (mouseHeld)
        OnFinger(kMouseID, kMoved, px, py);
}

void TouchInput::OnFinger(std::int64_t finger, Phase phase, float px, float py)
{
    int slot = -1;
    for (int i = 0; i < kMaxContacts && slot < 0; ++i)
        if (contacts[i].used && contacts[i].id == finger)
            slot = i;
    if (phase == kBegan && slot < 0) {
        for (int i = 0; i < kMaxContacts && slot < 0; ++i)
            if (!contacts[i].used)
                slot = i;
        if (slot < 0)
            return;
        contacts[slot] = {true, finger, kBegan, 1, px, py};
    }
    // A move or an end from a finger that holds no slot.
    if (slot < 0)
        return;
    Contact& contact = contacts[slot];
    contact.phase = phase;
    contact.px = px;
    contact.py = py;
    if (phase == kEnded || phase == kCancelled)
        contact.tapCount = 0;
    Dispatch(slot);
}

void TouchInput::Dispatch(int changed)
{
    int down = 0;
    for (const Contact& contact : contacts)
        down += contact.used ? 1 : 0;
    // An ending contact still counts, so lifting the last finger gives 1 and sends the button up.
    // The changed slot is then the only one in use.
    if (down == 1) {
        const Contact& lone = contacts[changed];
        float x, y;
        Normalise(lone.px, lone.py, x, y);
        // The position goes first, so the button call applies at the new place.
        ClientBridge_OnMouseMove(x, y);
        if (lone.phase == kBegan)
            ClientBridge_OnMouseButtonDown();
        else if (lone.phase == kEnded || lone.phase == kCancelled)
            ClientBridge_OnMouseButtonUp();
    }
    if (ClientBridge_IsMultiTouchEnabled()) {
        K7ZClientTouch slots[kMaxContacts] = {};
        for (int i = 0; i < kMaxContacts; ++i) {
            const Contact& contact = contacts[i];
            if (!contact.used)
                continue;
            // Only the contact that caused this call shows its phase. Array positions match the
            // slots, so a finger keeps its place until it lifts.
            slots[i].phase = i == changed ? contact.phase : kStationary;
            slots[i].tapCount = contact.tapCount;
            Normalise(contact.px, contact.py, slots[i].x, slots[i].y);
        }
        ClientBridge_OnTouchEvent(slots);
    }
    // Done after both reports, which still need the ended contact's position and phase.
    Contact& contact = contacts[changed];
    if (contact.phase == kEnded || contact.phase == kCancelled)
        contact = Contact{};
    else
        contact.phase = kStationary;
}
