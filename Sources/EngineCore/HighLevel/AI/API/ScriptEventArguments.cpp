/*
 * Moves script arguments into the message manager's queue, choosing the push by the kind the frame
 * reports. Strings share one helper with callers that want text only, and handles are resolved
 * against the given runtime, accepting object handles alone.
 */
#include "EngineCore/HighLevel/AI/API/ScriptEventArguments.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"

namespace Corvane::EngineCore {

void ScriptEventArguments::PushString(MessageManager& messages, const ScriptFrame& frame, u32 position)
{
    u32 length;
    const char* text = frame.ReadString(position, length);
    // A null text is replaced so that the event still gets a string in this place.
    messages.PushString(text != nullptr ? text : "");
}

void ScriptEventArguments::PushQueued(MessageManager& messages, const ScriptFrame& frame, const AIRuntime& runtime,
                                      u32 position)
{
    switch (frame.GetKind(position)) {
    case ScriptFrame::kNil: messages.PushObject(nullptr); break;
    case ScriptFrame::kBoolean: messages.PushBoolean(frame.ReadBoolean(position)); break;
    case ScriptFrame::kNumber: messages.PushNumber(frame.ReadNumber(position)); break;
    case ScriptFrame::kString: PushString(messages, frame, position); break;
    case ScriptFrame::kHandle: {
        void* object;
        // Resolve sets object to null before it can fail, so after the error the push below still
        // sends a defined value, a null object.
        if (!ScriptHandles::Resolve(frame, position, runtime, AIRuntime::kHandleObject, object))
            LogBudget::GameError(LogCategory::Scripting, "Unsupported handle argument type : only use object handles");
        messages.PushObject(static_cast<const Object*>(object));
        break;
    }
    // kNone and kOther end here, and unlike a bad handle they push nothing.
    default:
        LogBudget::GameError(LogCategory::Scripting,
                             "Unsupported argument : please contact support (because it should be)");
    }
}

} // namespace Corvane::EngineCore
