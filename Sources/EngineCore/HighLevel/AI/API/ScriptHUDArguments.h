#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GamePlayer;
class HUDAction;
class HUDElement;
class HUDTimer;
class HUDTree;
class Resource;

// Argument rules every hud function shares, for scripts and natives alike.
//
// Users: a user handle (kind 3) names a user; the "or current" forms fall back to the game's main
// user when the handle does not resolve (nil, a stale handle, another kind). A remote user is
// refused everywhere but where a function says otherwise (ReadAnyUserOrCurrent).
// Components, actions and timers resolve by their own kind only (5, 6 and 7): a handle of another
// kind is refused like an invalid one, and destroying one of them clears the handles to it.
// Units: positions are percent of the parent (p × 0.02 − 1, read back v × 50 + 50), sizes percent
// of its extent (s × 0.02, back × 50), angles degrees, colours four signed integers packed
// R << 24 | G << 16 | B << 8 | A without clamping or masks, volumes 0 to 255, fade times ms.
struct ScriptHUDArguments {
    // Users ------------------------------------------------------------------------------------
    // A local user the handle names; null for anything else.
    static GamePlayer* ReadUser(const ScriptFrame& frame, u32 position);
    // The user the handle names, else the main user; null when that one is remote or missing.
    static GamePlayer* ReadUserOrCurrent(const ScriptFrame& frame, u32 position);
    // As ReadUserOrCurrent, remote users included.
    static GamePlayer* ReadAnyUserOrCurrent(const ScriptFrame& frame, u32 position);
    // The user's HUD, null for no user.
    static HUDTree* TreeOf(const GamePlayer* user);
    static HUDTree* ReadUserTree(const ScriptFrame& frame, u32 position) { return TreeOf(ReadUser(frame, position)); }
    static HUDTree* ReadUserOrCurrentTree(const ScriptFrame& frame, u32 position)
    {
        return TreeOf(ReadUserOrCurrent(frame, position));
    }

    // Components, actions, timers ----------------------------------------------------------------
    static HUDElement* ReadComponent(const ScriptFrame& frame, u32 position);
    static HUDAction* ReadAction(const ScriptFrame& frame, u32 position);
    static HUDTimer* ReadTimer(const ScriptFrame& frame, u32 position);
    // The same, only when the object belongs to that tree.
    static HUDElement* ReadComponentOf(const ScriptFrame& frame, u32 position, const HUDTree* tree);
    static HUDAction* ReadActionOf(const ScriptFrame& frame, u32 position, const HUDTree* tree);
    static HUDTimer* ReadTimerOf(const ScriptFrame& frame, u32 position, const HUDTree* tree);
    // Whether the value is a handle that resolves (any kind) but names no object of that kind:
    // callers that treat "no handle" as "none" must refuse such a value instead.
    static bool IsForeignHandle(const ScriptFrame& frame, u32 position, u32 kind);
    // A new handle (kind 5, 6 or 7, not owned) each call; nil for none.
    static void PushComponent(ScriptFrame& frame, HUDElement* component);
    static void PushAction(ScriptFrame& frame, HUDAction* action);
    static void PushTimer(ScriptFrame& frame, HUDTimer* timer);
    static void PushUser(ScriptFrame& frame, GamePlayer* user);
    // Clears every handle to the object (a destroyed component, action or timer).
    static void ForgetHandlesTo(const void* object);

    // Units --------------------------------------------------------------------------------------
    static Vector2 ReadPosition(const ScriptFrame& frame, u32 position)
    {
        return Vector2(frame.ReadNumber(position) * 0.02f - 1.0f, frame.ReadNumber(position + 1) * 0.02f - 1.0f);
    }
    static void PushPosition(ScriptFrame& frame, const Vector2& v)
    {
        frame.PushNumber(v.x * 50.0f + 50.0f);
        frame.PushNumber(v.y * 50.0f + 50.0f);
    }
    static Vector2 ReadSize(const ScriptFrame& frame, u32 position)
    {
        return Vector2(frame.ReadNumber(position) * 0.02f, frame.ReadNumber(position + 1) * 0.02f);
    }
    static void PushSize(ScriptFrame& frame, const Vector2& v)
    {
        frame.PushNumber(v.x * 50.0f);
        frame.PushNumber(v.y * 50.0f);
    }
    // Degrees to radians, unreduced (ellipse angles).
    static f32 ReadDegrees(const ScriptFrame& frame, u32 position) { return frame.ReadNumber(position) * 0.017453292f; }
    // Degrees to radians, reduced by fmod when |r| >= 2π (360 and 720 store 0).
    static f32 ReadRotation(const ScriptFrame& frame, u32 position);
    static void PushDegrees(ScriptFrame& frame, f32 radians) { frame.PushNumber(radians * 57.29578f); }
    // Four channels from position on, packed without clamping or masks.
    static u32 ReadColor(const ScriptFrame& frame, u32 position);
    static void PushColor(ScriptFrame& frame, u32 color);
    // 0..255 to 0..1, clamped (NaN gives 0).
    static f32 ReadVolume(const ScriptFrame& frame, u32 position);
    // A level the engine holds in 0..1 as 0..255.
    static void PushLevel(ScriptFrame& frame, f32 level) { frame.PushNumber(level * 255.0f); }
    // Milliseconds to seconds, read only when the call gives that argument; else 0.
    static f32 ReadFadeTime(const ScriptFrame& frame, u32 position);
    // Integers: truncated with saturation, NaN 0 (no out-of-range cast).
    static i32 ReadSigned(const ScriptFrame& frame, u32 position);
    static u8 ReadSignedByte(const ScriptFrame& frame, u32 position) { return static_cast<u8>(ReadSigned(frame, position)); }
    static u8 ReadUnsignedByte(const ScriptFrame& frame, u32 position) { return static_cast<u8>(frame.ReadIndex(position)); }

    // Names --------------------------------------------------------------------------------------
    // A resource name completed from the running model's folders (a name with "/" and a call
    // outside any model's script keep it as given); empty stays empty.
    static String ReadResourceName(const ScriptFrame& frame, u32 position);
    static String CompleteResourceName(const String& name);
    // The resource of that type by its completed name; the caller releases the reference.
    static Resource* GetResource(u32 type, const String& completedName);
    // The resource a name argument gives, referenced (the caller releases it), or none: ok is
    // false only when a name was given and nothing of that type has it.
    static Resource* ReadNamedResource(const ScriptFrame& frame, u32 position, u32 type, bool& ok);
    // The resource's name, "" for none.
    static void PushResourceName(ScriptFrame& frame, const Resource* resource);
    static void PushText(ScriptFrame& frame, const String& text);
    // A tag: null for a value without text (nil, boolean, handle), which names nothing, else the
    // text ("" included) kept in storage.
    static const char* ReadTag(const ScriptFrame& frame, u32 position, String& storage);
};

} // namespace Corvane::EngineCore
