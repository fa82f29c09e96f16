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

namespace Corvane::EngineCore {

class AIVariable;
class GamePlayer;
class GFXFont;
class HUDAction;
class HUDElement;
class HUDOutput;
class HUDTimer;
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
    bool CallActionByTag(const char* tag);
    u32 GetComponentCount() const { return components.GetCount(); }
    HUDElement* GetComponentAt(u32 index) const { return components.GetValueAt(index); }
    u32 GetActionCount() const { return actions.GetCount(); }
    HUDAction* GetActionAt(u32 index) const { return actions.GetValueAt(index); }
    u32 GetTimerCount() const { return timers.GetCount(); }
    HUDTimer* GetTimerAt(u32 index) const { return timers.GetValueAt(index); }
    const Array<HUDElement*, MemoryCategory::HUD>& GetRootList() const { return rootList; }
    const Array<HUDElement*, MemoryCategory::HUD>& GetModalStack() const { return modalStack; }
    const Array<HUDAction*, MemoryCategory::HUD>& GetRunningActions() const { return runningActions; }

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

    // Per frame.
    bool Update(f32 elapsed);
    // Input handling lands with the input issue; until then it only keeps the previous cursor.
    void UpdateFromInput(bool overlayMoviePlaying);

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
    void SetDefaultFont(GFXFont* value) { defaultFont = value; }
    GFXFont* GetDefaultFont() const { return defaultFont; }
    void SetDefaultTextShadowColor(u32 color) { defaultTextShadowColor = color; }
    void SetDefaultOnClickAction(HUDAction* action) { defaultOnClickAction = action; }
    void SetDefaultOnClickedAction(HUDAction* action) { defaultOnClickedAction = action; }
    void AddInputEventMapping(u8 kind, u32 filter, u32 destination, const String& modelName);
    u32 GetInputEventMappingCount() const { return inputEventMappings.GetCount(); }
    bool IsVirtualKeyboardNeeded() const;

    void SetOwner(GamePlayer* user) { owner = user; }
    GamePlayer* GetOwner() const { return owner; }
    f32 GetWaveClock() const { return waveClock; }

    // Interaction state read by action programs and written by input handling.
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
    template <typename T>
    static void RemoveTagOf(StringHashTable<T*, MemoryCategory::HUD>& tags, const T* item);
    template <typename T>
    static const char* TagOf(const StringHashTable<T*, MemoryCategory::HUD>& tags, const T* item);
    void UpdateSoundFades(f32 dt);
    SoundInfo* SoundSlot(u32 index);
    const SoundInfo* ExistingSoundSlot(u32 index) const;
    void StopSlot(SoundInfo& slot, f32 fadeTime);
    void RunToEnd(HUDAction* action);

    friend class HUDElement;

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
    Array<HUDAction*, MemoryCategory::HUD> actionsToStop;
    Array<HUDAction*, MemoryCategory::HUD> actionsToCall;
    StringHashTable<HUDOutput*, MemoryCategory::HUD> outputs;
    Array<InputEventMapping, MemoryCategory::HUD> inputEventMappings;
    HUDElement* focus = nullptr;
    f32 viewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    f32 aspectFactor = 1.0f;
    f32 inverseAspectFactor = 1.0f;
    f32 waveClock = 0.0f;
    GFXFont* defaultFont = nullptr;
    u32 defaultTextShadowColor = 0;
    SoundBank* soundBank = nullptr;
    Array<SoundInfo, MemoryCategory::HUD> soundSlots;
    GamePlayer* owner = nullptr;
    HUDAction* defaultOnClickAction = nullptr;
    HUDAction* defaultOnClickedAction = nullptr;
    u32 runToEndStepLimit = kDefaultRunToEndStepLimit;
};

} // namespace Corvane::EngineCore
