#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHUDArguments.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Resource arguments of the component-type functions of the hud package (fonts, icons, images,
// render maps, pixel maps), on the package's shared name rules.
struct HUDControlArguments {
    // Whether the argument is no text or the empty text: a resource setter then removes.
    static bool NamesNothing(const ScriptFrame& frame, u32 position)
    {
        u32 length = 0;
        return frame.ReadString(position, length) == nullptr || length == 0;
    }

    // What a resource setter did with the name of an argument.
    enum Outcome { kKept, kRemoved, kReplaced };

    // No name hands set null (removed); a resource found by the completed name is handed to set,
    // which takes its own reference (replaced); a name that finds nothing calls nothing (kept).
    template <typename T, typename Set>
    static Outcome ReplaceResource(const ScriptFrame& frame, u32 position, u32 type, Set set)
    {
        bool ok = false;
        T* resource = static_cast<T*>(ScriptHUDArguments::ReadNamedResource(frame, position, type, ok));
        if (!ok)
            return kKept;
        set(resource);
        if (resource == nullptr)
            return kRemoved;
        resource->Release();
        return kReplaced;
    }
};

} // namespace Corvane::EngineCore
