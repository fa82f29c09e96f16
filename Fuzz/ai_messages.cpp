// Appends the input as messages received from a peer, then edits, dispatches, saves and
// restores the queue: malformed messages must be refused, and nothing read past its bytes.

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/Kernel/MessageTargets.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/CommandBuffer.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <cstdint>
#include <cstring>

using namespace Corvane::EngineCore;

namespace {

// Every target exists and every instance runs: the dispatcher decodes all it is given.
class AcceptingTargets : public MessageTargets {
public:
    bool IsGameCurrent() override { return true; }
    ObjectIDs GetObjectIDs(const Object&) override { return {1, 1}; }
    u32 GetUserID(const GamePlayer&) override { return 1; }
    u32 GetSceneID(const Scene&) override { return 1; }
    AIInstance* FindObjectInstance(u32, u32, const char* model, u32 length) override { return Touch(model, length); }
    AIInstance* FindUserInstance(u32, const char* model, u32 length) override { return Touch(model, length); }
    void CallHandler(AIInstance&, const char* handler, u32 count, AIVariable* arguments) override
    {
        sink += static_cast<u32>(std::strlen(handler));
        for (u32 i = 0; i < count; ++i)
            sink += arguments[i].GetType() + arguments[i].GetStringValue().GetCharacterCount();
    }
    void ChangeState(AIInstance&, const char* state) override { sink += static_cast<u32>(std::strlen(state)); }
    AIVariable* FindMemberVariable(AIInstance&, const char*) override { return &variable; }

    u32 sink = 0;

private:
    AIInstance* Touch(const char* model, u32 length)
    {
        for (u32 i = 0; i < length; ++i)
            sink += static_cast<u8>(model[i]);
        return reinterpret_cast<AIInstance*>(&variable);
    }

    AIVariable variable;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        Log::Enable(0);
        return true;
    }();
    (void)quiet;
    if (size > 0x100000)
        return 0;
    // One manager for the run, as a game keeps its own: each input starts from a reset queue.
    static AcceptingTargets targets;
    static MessageManager manager;
    manager.SetTargets(&targets);
    manager.Reset();
    CommandBuffer received;
    received.AddData(static_cast<u32>(size), data);
    manager.AppendRawMessages(received);
    manager.ChangeUserID(1, 2);
    Buffer taken;
    manager.TakeObjectMessages(taken);
    CommandBuffer saved;
    saved.AddData(taken.GetLength(), taken.GetData());
    manager.RestoreMessages(saved);
    manager.UpdateDelayedMessages(1.0f);
    manager.FlushMessages();
    return 0;
}
