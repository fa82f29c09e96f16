#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class HUDAction;
class HUDElement;
class Resource;
class String;

// Arguments and results of the component-type functions of the hud package (texts, edits,
// checks, buttons, movies, maps, progress bars, sliders and lists).
struct HUDControlArguments {
    // The component an argument names: a component handle of the current game, else null.
    static HUDElement* ReadComponent(const ScriptFrame& frame, u32 position);
    // An action handle whose action belongs to the component's own tree, else null: an action of
    // another tree or another kind of handle never lands in the component's slots.
    static HUDAction* ReadOwnAction(const ScriptFrame& frame, u32 position, const HUDElement& component);
    // A new action handle, nil without action.
    static void PushAction(ScriptFrame& frame, HUDAction* action);
    // The resource a script names, completed from the folder of the running model; one reference
    // that the caller releases. Null for no text, the empty text or a name that does not resolve.
    static Resource* LoadResource(const ScriptFrame& frame, u32 position, u32 type);
    // Whether the argument is no text or the empty text: a resource setter then removes.
    static bool NamesNothing(const ScriptFrame& frame, u32 position);
    // What a resource setter did with the name of an argument.
    enum Outcome { kKept, kRemoved, kReplaced };
    // No name hands set null (removed); a resource found is handed to set, which takes its own
    // reference (replaced); a name that finds nothing calls nothing (kept).
    template <typename T, typename Set>
    static Outcome ReplaceResource(const ScriptFrame& frame, u32 position, u32 type, Set set)
    {
        if (NamesNothing(frame, position)) {
            set(static_cast<T*>(nullptr));
            return kRemoved;
        }
        T* resource = static_cast<T*>(LoadResource(frame, position, type));
        if (resource == nullptr)
            return kKept;
        set(resource);
        resource->Release();
        return kReplaced;
    }
    // The resource's registered name, the empty text without one.
    static void PushResourceName(ScriptFrame& frame, const Resource* resource);
    static void PushText(ScriptFrame& frame, const String& text);
    // Truncated toward zero to a signed integer, saturated; NaN gives 0.
    static i32 ReadSigned(const ScriptFrame& frame, u32 position);
    // Truncated toward zero and taken as unsigned: negative numbers give 0.
    static u32 ReadUnsigned(const ScriptFrame& frame, u32 position) { return frame.ReadIndex(position); }
    // Four channels packed red first, shifted and combined without masking.
    static u32 ReadColor(const ScriptFrame& frame, u32 position);
    static void PushColor(ScriptFrame& frame, u32 color);
};

} // namespace Corvane::EngineCore
