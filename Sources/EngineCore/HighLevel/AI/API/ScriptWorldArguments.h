#pragma once

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

namespace Corvane::EngineCore {

class Object;
class Scene;

// Arguments of the packages that act on scene objects and scenes: handles resolve only to
// their own kind (an object handle never stands for a scene, a table never for an object).
struct ScriptWorldArguments {
    static Object* ReadObject(const ScriptFrame& frame, u32 position)
    {
        return static_cast<Object*>(ScriptHandles::ResolveInCurrentGame(frame, position, AIRuntime::kHandleObject));
    }
    static Scene* ReadScene(const ScriptFrame& frame, u32 position)
    {
        return static_cast<Scene*>(ScriptHandles::ResolveInCurrentGame(frame, position, AIRuntime::kHandleScene));
    }
    static void PushObject(ScriptFrame& frame, Object* object)
    {
        AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
        if (runtime == nullptr)
            frame.PushNil();
        else
            ScriptHandles::PushNew(frame, *runtime, AIRuntime::kHandleObject, object);
    }
    static Vector3 ReadVector(const ScriptFrame& frame, u32 position)
    {
        return Vector3(frame.ReadNumber(position), frame.ReadNumber(position + 1), frame.ReadNumber(position + 2));
    }
    static void PushVector(ScriptFrame& frame, const Vector3& v)
    {
        frame.PushNumber(v.x);
        frame.PushNumber(v.y);
        frame.PushNumber(v.z);
    }
    // The three results of a vector getter: the vector, or three nils without one.
    static int PushVectorOrNils(ScriptFrame& frame, const Vector3* v)
    {
        if (v != nullptr) {
            PushVector(frame, *v);
        } else {
            for (int i = 0; i < 3; ++i)
                frame.PushNil();
        }
        return 3;
    }
    // A bit number of a 16-bit set, taken modulo 32: bits 16 to 31 fall outside the set.
    static bool ReadBitOf16(const ScriptFrame& frame, u32 position, u16& mask)
    {
        const u32 bit = frame.ReadIndex(position) % 32u;
        mask = bit < 16 ? static_cast<u16>(1u << bit) : 0;
        return mask != 0;
    }
};

} // namespace Corvane::EngineCore
