#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class AIModel;
class AIRuntime;
class File;
class GamePlayer;
class Object;

// One AI model attached to one object or one user: its member variables, current state and
// initialised and enabled bits. Model code runs only through an instance, which pushes itself
// on the process-wide running-instance stack for the length of the call; the stack's leaving
// and reaching empty delimit the outermost call that owns the handle table. Main thread only.
class AIInstance {
public:
    static constexpr u32 kFlagInitialized = 0x1;
    static constexpr u32 kFlagEnabled = 0x2;
    static constexpr u32 kNoState = 0xFFFFFFFFu;
    static constexpr u32 kCallFailed = 0xFFFFFFFFu;
    // At most this many initial values fit the record's one-byte count.
    static constexpr u32 kMaximumInitialValues = 255;

    AIInstance();
    ~AIInstance();
    AIInstance(const AIInstance&) = delete;
    AIInstance& operator=(const AIInstance&) = delete;

    AIModel* GetModel() const { return model; }
    void SetModel(AIModel* newModel);
    u32 GetFlags() const { return flags; }
    bool IsEnabled() const { return (flags & kFlagEnabled) != 0; }
    bool IsInitialized() const { return (flags & kFlagInitialized) != 0; }
    void SetEnabled(bool on);
    Object* GetOwnerObject() const { return ownerObject; }
    GamePlayer* GetOwnerUser() const { return ownerUser; }
    void SetOwners(Object* object, GamePlayer* user);
    u32 GetCurrentState() const { return currentState; }
    void SetCurrentState(u32 index) { currentState = index; }

    Array<AIVariable, MemoryCategory::AI>& GetMembers() { return members; }
    // The member of that name, or null when the model has no such variable.
    AIVariable* FindMember(const char* name);
    StringHashTable<AIVariable, MemoryCategory::AI>& GetInitialValues() { return initialValues; }
    const StringHashTable<AIVariable, MemoryCategory::AI>& GetInitialValues() const { return initialValues; }

    bool RebuildVariables();
    bool Initialize();
    bool Update();
    bool ChangeState(const char* stateName);
    u32 CallHandler(const char* handlerName, u32 argumentCount, const AIVariable* arguments);
    bool Reinitialize();
    void Activate();
    void Deactivate();

    bool LoadInitialValues(File& file, u8 version);
    bool SaveInitialValues(File& file) const;
    bool CopyInitialValues(const AIInstance* other);
    void ForgetObject(const Object* object);

    // The running-instance stack.
    static bool PushRunning(AIInstance* instance);
    static void PopRunning();
    static AIInstance* GetRunningInstance();
    static bool IsRunning(const AIInstance* instance);
    static void ClearRunningStack();
    // The kernel's shutdown step.
    static void ClearRunningInstances();

private:
    // Whether the model has this handler with code callable as an engine event.
    bool HasEngineHandler(const char* name) const;
    void CallEngineHandler(const char* name);
    // Runs part 0 (onEnter), 1 (onLoop) or 2 (onLeave) of a state when its skip bit is clear;
    // ran is false when it is skipped.
    u32 RunStatePart(u32 stateIndex, u32 part, bool& ran);
    bool LoadInitialValueGroup(File& file);
    // The stack operations with the current game's runtime, found once per call.
    static AIRuntime* PushOnRuntime(AIInstance* instance);
    static void PopFromRuntime(AIRuntime* runtime);

    AIModel* model = nullptr;
    u32 flags = kFlagEnabled;
    Object* ownerObject = nullptr;
    GamePlayer* ownerUser = nullptr;
    u32 currentState = kNoState;
    Array<AIVariable, MemoryCategory::AI> members;
    StringHashTable<AIVariable, MemoryCategory::AI> initialValues;
};

} // namespace Corvane::EngineCore
