#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/PointerHashTable.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <atomic>
#include <vector>

namespace Corvane::EngineCore {

class AIVariable;
class GamePlayer;
class GFXFont;
class HUDAction;
class HUDElement;
class HUDOutput;
class HUDTemplate;
class HUDTimer;
class INPDevice;
class MessageManager;
class Object;
class SoundBank;

// The 2D interface of one user: it owns every component, action, timer and offscreen output
// of the user, checks every handle against address-ordered sets before use, keeps the
// parentless components in z-order, runs actions and timers each frame and plays HUD sounds.
class HUDTree : public RefCounter {
public:
    static constexpr u32 kFlagSortingDeferred = 0x1;
    // FinishAction runs a program to its end at once; a program that restarts itself or waits
    // on an action that keeps running never ends, so the run stops after this many steps.
    static constexpr u32 kDefaultRunToEndStepLimit = 10000;

    struct InputEventMapping {
        u32 key = 0;
        u32 destination = 0;
        String modelName;
    };
    struct SoundInfo {
        i32 channel = -1;
        u32 flags = 0;
        f32 volume = 1.0f;
        f32 currentVolume = 1.0f;
        f32 fadeTarget = 1.0f;
        f32 fadeSpeed = 0.0f;
    };
    static constexpr u32 kSoundPauseAtFadeEnd = 0x1;
    static constexpr u32 kSoundStopAtFadeEnd = 0x2;

    // The render target's pixel size, the screen orientation and the device's aspect
    // correction, read by SetViewport. Tests and hosts without a device set them here.
    struct ScreenMetrics {
        u16 width = 0;
        u16 height = 0;
        i16 orientation = 0;
        f32 aspectCorrection = 1.0f;
    };
    static void SetScreenMetricsOverride(const ScreenMetrics* metrics);

    HUDTree();
    ~HUDTree() override;
    void Release() override { ReleaseReference(this); }

    // Creation and destruction.
    HUDElement* CreateComponent(u8 kind, const char* tag);
    HUDAction* CreateAction(const char* tag);
    HUDTimer* CreateTimer(const char* tag);
    void DestroyComponent(HUDElement* component);
    void DestroyAction(HUDAction* action);
    void DestroyTimer(HUDTimer* timer);
    void DestroyAll();

    // Handle checks and lookups.
    bool IsComponent(const void* pointer) const;
    bool IsAction(const void* pointer) const;
    bool IsTimer(const void* pointer) const;
    const char* GetComponentTag(const HUDElement* component) const;
    const char* GetActionTag(const HUDAction* action) const;
    const char* GetTimerTag(const HUDTimer* timer) const;
    HUDElement* FindComponent(const char* tag) const;
    HUDAction* FindAction(const char* tag) const;
    HUDTimer* FindTimer(const char* tag) const;
    HUDAction* FindAction(const String& tag) const { return FindAction(tag.GetBuffer()); }
    // Tag table entries read one by one in this process (every player's): reading an item's tag
    // or dropping it reads none; the validity check and a template instance's end walk them.
    static u64 GetTagWalkCount() { return tagWalks.load(std::memory_order_relaxed); }
    bool CallActionByTag(const char* tag);
    u32 GetComponentCount() const { return components.GetCount(); }
    HUDElement* GetComponentAt(u32 index) const { return components.GetValueAt(index); }
    u32 GetActionCount() const { return actions.GetCount(); }
    HUDAction* GetActionAt(u32 index) const { return actions.GetValueAt(index); }
    u32 GetTimerCount() const { return timers.GetCount(); }
    HUDTimer* GetTimerAt(u32 index) const { return timers.GetValueAt(index); }
    const Array<HUDElement*, MemoryCategory::HUD>& GetRootList() const { return rootList; }
    const Array<HUDElement*, MemoryCategory::HUD>& GetModalStack() const { return modalStack; }
    // Without the entries of stopped actions, except while the running list is being walked.
    const Array<HUDAction*, MemoryCategory::HUD>& GetRunningActions() const;

    // Z-order.
    void UpdateZOrder(HUDElement* component);
    void SortComponents(bool recursive);
    void SortChildren(HUDElement* component, bool recursive);
    static int CompareZOrder(const void* a, const void* b);
    void SetSortingDeferred(bool on) { treeFlags = on ? (treeFlags | kFlagSortingDeferred) : (treeFlags & ~kFlagSortingDeferred); }

    // Outputs, viewport and validity.
    HUDOutput* GetOrCreateOutput(const String& name);
    bool SetComponentOffscreenOutput(HUDElement* component, const String& name);
    bool EnableOffscreenOutput(const String& name, bool enable);
    void DestroyOutputAt(u32 index);
    u32 GetOutputCount() const { return outputs.GetCount(); }
    HUDOutput* GetOutputAt(u32 index) const { return outputs.GetValueAt(index); }
    void SetViewport(const f32* rectangle);
    void SetViewport(f32 x, f32 y, f32 width, f32 height);
    const f32* GetViewport() const { return viewport; }
    f32 GetAspectFactor() const { return aspectFactor; }
    f32 GetInverseAspectFactor() const { return inverseAspectFactor; }
    bool CheckValidity() const;

    struct InputSnapshot;
    class InputFrame;

    // Per frame.
    bool Update(f32 elapsed);
    // Without a frame, the device is read for this HUD alone.
    void UpdateFromInput(bool overlayMoviePlaying, InputFrame* frame = nullptr);
    void ReadInputState(InputSnapshot& input);
    // Reads of the input device's state in this process (one per display and frame, whatever
    // the number of users).
    static u64 GetInputReadCount() { return inputReads.load(std::memory_order_relaxed); }
    void UpdateComponentsFromInput(bool overlayMoviePlaying);
    void UpdateListFingerScrolling();

    // Hit testing. Points are in viewport space; parts are the kPart* codes.
    static constexpr i32 kPartNone = 0;
    static constexpr i32 kPartListItems = 1;
    static constexpr i32 kPartListThumb = 2;
    static constexpr i32 kPartListUpArrow = 3;
    static constexpr i32 kPartListDownArrow = 4;
    static constexpr i32 kPartSliderThumb = 5;
    HUDElement* GetComponentAtPoint(const Vector2& point) const;
    HUDElement* HitTest(const Vector2& point, i32& part, i32& item) const;
    HUDElement* HitTestChildren(const Vector2& point, const HUDElement* container, i32& part, i32& item,
                                f32 scale) const;
    i32 HitTestPart(const Vector2& point, const HUDElement* component, f32 scale) const;
    i32 HitTestListItem(const Vector2& point, const HUDElement* list) const;
    Vector2 PointToComponentSpace(const Vector2& point, const HUDElement* component, f32& scale) const;

    // Input events to the user's AI models.
    void SendInputEventsToAI();
    void SendDefaultInputEventsToAI();

    // Templates: every object of an instance is tagged prefix + "." + its name in the template.
    static constexpr u32 kTagBufferSize = 1024;
    static bool NewTemplateInstance(HUDTree* tree, HUDTemplate* hudTemplate, const char* prefix);
    static void DestroyTemplateInstance(HUDTree* tree, const char* prefix);

    // Actions.
    bool CallAction(HUDAction* action);
    bool SetInitialAction(HUDAction* action) { return CallAction(action); }
    void StopAction(HUDAction* action, bool deferred);
    void FinishAction(HUDAction* action, bool deferred);
    void StopAllActions(bool deferred);
    void FinishAllActions(bool deferred);
    void PauseAllActions();
    void ResumeAllActions();
    bool IsActionRunning(const HUDAction* action) const;
    void SetRunToEndStepLimit(u32 limit) { runToEndStepLimit = limit; }
    u32 GetRunToEndStepLimit() const { return runToEndStepLimit; }
    // The client's call of an action by tag with script values as its call arguments.
    bool CallAction(HUDAction* action, const AIVariable* arguments, u32 count);

    // Focus and modal stack.
    bool SetFocus(HUDElement* component);
    HUDElement* GetFocus() const { return focus; }
    void ClearFocus() { SetFocus(nullptr); }
    HUDElement* GetFocusedEditField() const;
    static const char* GetEditText(const HUDElement* component);
    static void SetEditText(HUDElement* component, const char* text);
    bool EnterModalMode(HUDElement* component);
    bool LeaveModalMode(HUDElement* component);

    // Sounds.
    void SetSoundBank(SoundBank* bank);
    SoundBank* GetSoundBank() const { return soundBank; }
    void PlaySound(u32 index, bool loop, f32 volume, f32 fadeTime);
    void PauseSound(u32 index, f32 fadeTime);
    void ResumeSound(u32 index, f32 fadeTime);
    void StopSound(u32 index, f32 fadeTime);
    void StopAllSounds(f32 fadeTime);
    void SetSoundVolume(u32 index, f32 volume);
    f32 GetSoundPlaybackProgress(u32 index) const;
    bool IsSoundPlaying(u32 index) const;
    bool IsSoundPaused(u32 index) const;
    const Array<SoundInfo, MemoryCategory::HUD>& GetSoundSlots() const { return soundSlots; }

    // Cursor and defaults.
    void SetCursorPosition(const Vector2& position);
    const Vector2* GetCursorPosition() const { return &cursorPosition; }
    // The tree keeps its own reference on the font.
    void SetDefaultFont(GFXFont* value);
    GFXFont* GetDefaultFont() const { return defaultFont; }
    void SetDefaultTextShadowColor(u32 color) { defaultTextShadowColor = color; }
    u32 GetDefaultTextShadowColor() const { return defaultTextShadowColor; }
    void SetDefaultOnClickAction(HUDAction* action) { defaultOnClickAction = action; }
    void SetDefaultOnClickedAction(HUDAction* action) { defaultOnClickedAction = action; }
    void AddInputEventMapping(u8 kind, u32 filter, u32 destination, const String& modelName);
    u32 GetInputEventMappingCount() const { return inputEventMappings.GetCount(); }
    bool IsVirtualKeyboardNeeded() const;

    void SetOwner(GamePlayer* user) { owner = user; }
    GamePlayer* GetOwner() const { return owner; }
    f32 GetWaveClock() const { return waveClock; }

    // One frame's copy of the input context: everything the HUD and the AI events know of input.
    struct KeyEvent {
        u16 character = 0;
        u8 keyCode = 0;
        u8 pressed = 0;
    };
    struct TouchRecord {
        u8 tapCount = 0;
        u8 phase = 0;
        f32 x = 0.0f;
        f32 y = 0.0f;
        bool operator==(const TouchRecord& other) const
        {
            return tapCount == other.tapCount && phase == other.phase && x == other.x && y == other.y;
        }
    };
    struct JoypadState {
        Vector2 sticks[3];
        Vector2 previousSticks[3];
        Vector3 motions[2];
        Vector3 previousMotions[2];
        Vector3 points[4];
        Vector3 previousPoints[4];
        Vector2 pointer;
        Vector2 previousPointer;
        u32 buttons = 0;
        u32 previousButtons = 0;
        f32 values[32] = {};
        f32 previousValues[32] = {};
        u8 stickMoved[3] = {};
        u8 motionChanged[2] = {};
        u8 pointsChanged = 0;
        u8 pointerMoved = 0;
        // Set when an update left every previous reading equal to the current one (no change,
        // no event): reading the same again would copy each value onto itself.
        u8 settled = 0;
        Vector3 rayOrigin;
        Vector3 rayEnd;
    };
    static bool KeyBit(const u32* bits, u32 key) { return key < 256 && (bits[key >> 5] & (1u << (key & 31))) != 0; }

    // What the input device shows of one display in one frame. It is read once and every HUD
    // of that display takes its frame's input from it: the device's state does not change while
    // the HUDs read it, and only its key events are taken (by the first HUD, as popping them
    // from the device left none for the next).
    struct InputSnapshot {
        struct Joypad {
            Vector2 sticks[3];
            Vector3 motions[2];
            Vector2 pointer;
            Vector3 points[4];
            u32 buttons = 0;
            f32 values[32] = {};
        };
        void Read(INPDevice& device, u32 context);

        u8 keyboardPresent = 0;
        u8 keyEventQueueEnabled = 0;
        u8 keyEventsTaken = 0;
        u8 pointerInside = 0;
        u8 mousePresent = 0;
        u8 virtualMouse = 0;
        u8 mouseButtons = 0;
        i8 wheelStep = 0;
        u8 joypadsPresent = 0;
        u8 multiTouch = 0;
        u32 keysDown[8] = {};
        Vector2 mouse;
        Array<KeyEvent, MemoryCategory::HUD> keyEvents;
        Joypad joypads[8];
        TouchRecord touches[8];
    };
    // The snapshots of one frame, one per display, each read when a HUD of it first asks.
    class InputFrame {
    public:
        InputFrame();
        ~InputFrame();
        InputFrame(const InputFrame&) = delete;
        InputFrame& operator=(const InputFrame&) = delete;
        InputSnapshot& For(INPDevice& device, u32 context);

    private:
        std::vector<InputSnapshot> snapshots;
        u16 slotOf[256] = {}; // index + 1 in snapshots; 0 while unread
    };

    u32 keysDown[8] = {};
    u32 keysPressed[8] = {};
    u32 keysReleased[8] = {};
    Array<KeyEvent, MemoryCategory::HUD> keyEvents;
    u8 mouseButtonsPressed = 0;
    u8 mouseButtonsReleased = 0;
    u8 cursorMoved = 0;
    i8 wheelStep = 0;
    u8 pointerInside = 0;
    u8 keyboardPresent = 0;
    u8 keyEventQueueEnabled = 0;
    u8 mousePresent = 0;
    u8 joypadsPresent = 0;
    JoypadState joypads[8];
    TouchRecord touches[8];
    TouchRecord previousTouches[8];
    u8 touchSequenceBegan = 0;
    u8 touchesChanged = 0;
    u8 touchSequenceEnded = 0;
    Vector3 cursorRayOrigin;
    Vector3 cursorRayEnd;

    // Interaction state read by action programs and written by input handling.
    f32 pressValue = 0.0f;
    f32 listScrollSpeed = 0.0f;
    i32 pressPart = 0;
    i32 pressItem = -1;
    i32 cursorPart = 0;
    i32 cursorItem = -1;
    u8 pressFrames = 0;
    u8 listItemArmed = 0;
    Vector2 buttonPressPositions[8];
    Vector2 cursorPosition;
    Vector2 previousCursorPosition;
    u8 forcedCursorShape = 1;
    u8 cursorVisible = 1;
    u8 cursorSetByScript = 1;
    u8 mouseButtonsDown = 0;
    HUDElement* hovered = nullptr;
    HUDElement* previousFocus = nullptr;
    HUDElement* clicked = nullptr;
    HUDElement* pressed = nullptr;
    HUDElement* underCursor = nullptr;

private:
    // One component, whose children of the tree are gone already.
    void DestroyOneComponent(HUDElement* component);
    // Takes an action off the running list and clears its mark. Its entry is emptied in place,
    // so that a stop costs the same wherever the action is listed and the entries of a list being
    // walked keep their places; the empty entries are dropped once the walk is over, or at once
    // when they outnumber the others.
    void RemoveRunning(HUDAction* action);
    void RemoveRunningAt(u32 index);
    void CompactRunning();
    void CompactRunningIfSparse();
    // The owed stops (asked from inside a run, done at the action's next turn or at the end of
    // the frame) are kept in no order.
    void OweStop(HUDAction* action);
    void DropOwedStop(HUDAction* action);

    using ComponentSet = PointerHashTable<HUDElement*, MemoryCategory::HUD>;
    using ActionSet = PointerHashTable<HUDAction*, MemoryCategory::HUD>;
    using TimerSet = PointerHashTable<HUDTimer*, MemoryCategory::HUD>;

    template <typename T>
    static void RemoveFirst(Array<T*, MemoryCategory::HUD>& list, const T* item)
    {
        for (u32 i = 0; i < list.GetCount(); ++i)
            if (list[i] == item) {
                list.RemoveAt(i);
                return;
            }
    }
    template <typename T>
    static bool Contains(const Array<T*, MemoryCategory::HUD>& list, const T* item)
    {
        for (const T* held : list)
            if (held == item)
                return true;
        return false;
    }
    // Each tagged item keeps the text of its key in the table (item->tagText): the table moves
    // its entries as bytes, so that text stays put while the entry lives. Its tag is read there
    // and its entry found by that key, never by walking the table for the item.
    template <typename T>
    static bool AddTag(StringHashTable<T*, MemoryCategory::HUD>& tags, const char* tag, T* item);
    template <typename T>
    static void RemoveTagOf(StringHashTable<T*, MemoryCategory::HUD>& tags, T* item);
    void UpdateSoundFades(f32 dt);
    SoundInfo* SoundSlot(u32 index);
    const SoundInfo* ExistingSoundSlot(u32 index) const;
    void StopSlot(SoundInfo& slot, f32 fadeTime);
    void RunToEnd(HUDAction* action);
    bool IsCandidate(const HUDElement* component, const Vector2& point, f32 scale, bool child) const;
    HUDElement* TopmostCandidate(HUDElement* const* list, u32 count, const Vector2& point, f32 scale, bool child,
                                 bool sorted) const;
    HUDElement* HitTestCells(const Vector2& point, const HUDElement* list, i32& part, i32& item, f32 scale) const;
    HUDElement* HitTestFound(const Vector2& point, HUDElement* found, i32& part, i32& item, f32 scale) const;
    void ComputeRay(const Vector2& point, Vector3& origin, Vector3& end) const;
    void ValidateFocus(bool overlayMoviePlaying);
    void UpdateKeyboardInteraction();
    void UpdatePointerInteraction(bool overlayMoviePlaying);
    void Collect(HUDAction* action);
    void ForgetReferencesTo(const void* object, bool isAction);
    // The list of actions whose programs may name objects (HUDAction::MayNameObjects).
    void LinkNamingAction(HUDAction* action);
    void UnlinkNamingAction(HUDAction* action);
    void SliderDrag(HUDElement* slider);
    void ScrollThumbDrag(HUDElement* list);
    bool IsHoverable(const HUDElement* component) const;
    void SendMappedInputEventsToAI(MessageManager& messages);

    friend class HUDElement;
    friend class HUDAction;

    u32 treeFlags = 0;
    StringHashTable<HUDElement*, MemoryCategory::HUD> componentTags;
    StringHashTable<HUDAction*, MemoryCategory::HUD> actionTags;
    StringHashTable<HUDTimer*, MemoryCategory::HUD> timerTags;
    ComponentSet components;
    ActionSet actions;
    TimerSet timers;
    Array<HUDElement*, MemoryCategory::HUD> modalStack;
    Array<HUDElement*, MemoryCategory::HUD> rootList;
    Array<HUDAction*, MemoryCategory::HUD> runningActions;
    u32 emptyRunningEntries = 0;
    // Non-zero while the running list is walked by index: its entries must keep their places.
    u32 runningWalks = 0;
    Array<HUDAction*, MemoryCategory::HUD> actionsToStop;
    Array<HUDAction*, MemoryCategory::HUD> actionsToCall;
    StringHashTable<HUDOutput*, MemoryCategory::HUD> outputs;
    Array<InputEventMapping, MemoryCategory::HUD> inputEventMappings;
    HUDElement* focus = nullptr;
    f32 viewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    f32 aspectFactor = 1.0f;
    f32 inverseAspectFactor = 1.0f;
    f32 waveClock = 0.0f;
    i16 screenOrientation = 0;
    GFXFont* defaultFont = nullptr;
    u32 defaultTextShadowColor = 0;
    SoundBank* soundBank = nullptr;
    Array<SoundInfo, MemoryCategory::HUD> soundSlots;
    GamePlayer* owner = nullptr;
    HUDAction* defaultOnClickAction = nullptr;
    HUDAction* defaultOnClickedAction = nullptr;
    HUDAction* firstNamingAction = nullptr;
    // Set while DestroyAll takes the tree down: a component going then forgets nothing, since
    // everything that could name it goes too.
    u8 destroyingAll = 0;
    u32 runToEndStepLimit = kDefaultRunToEndStepLimit;
    static inline std::atomic<u64> tagWalks{0};
    static inline std::atomic<u64> inputReads{0};
};

} // namespace Corvane::EngineCore
