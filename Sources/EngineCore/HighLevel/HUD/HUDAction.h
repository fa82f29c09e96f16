#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/CommandBuffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <atomic>
#include <cstring>

namespace Corvane::EngineCore {

class HUDElement;
class HUDTree;

// Kinds of the values an action's slots and arguments hold.
namespace HUDActionValueKind {
inline constexpr u8 Empty = 0;
inline constexpr u8 Boolean = 1;
inline constexpr u8 Number = 2;
inline constexpr u8 String = 3;
inline constexpr u8 Pointer = 4;
inline constexpr u8 EndOfCommand = 255;
} // namespace HUDActionValueKind

// A small program of HUD commands: opcode, tagged arguments, end byte 255, one after the other.
// Readers never fail: a byte past the end reads as the first byte, an unknown tag as 0, false or
// null. Eight value slots: four call arguments, then four registers.
class HUDAction {
public:
    static constexpr u8 kEndByte = 255;
    static constexpr u32 kSlotCount = 8;
    static constexpr u32 kFirstRegister = 4;

    enum Tag : u8 {
        kTagBoolean = 1,
        kTagInt8 = 2,
        kTagUInt8 = 3,
        kTagInt16 = 4,
        kTagUInt16 = 5,
        kTagInt32 = 6,
        kTagUInt32 = 7,
        kTagNumber = 8,
        kTagString = 9,
        kTagPointer = 10,
        kTagRuntime = 11,
    };

    struct ValueSlot {
        u8 kind = HUDActionValueKind::Empty;
        Buffer value;
    };

    HUDAction() = default;
    ~HUDAction() = default;
    HUDAction(const HUDAction&) = delete;
    HUDAction& operator=(const HUDAction&) = delete;

    // The action's own record, taken from the game budget when it is made; false past it.
    bool TakeRecord() { return TakeRoom(0); }
    // The tag its tree keeps for it (the text and its key record), against the game budget.
    GameBudgetShare tagShare;
    // The text of that key (null: untagged), so that its tag is read without a search.
    const char* tagText = nullptr;

    // Building.
    bool BeginCommand(u8 opcode);
    bool PushCommandArgument(u32 kind, u64 value);
    bool PushCommandRuntimeArgument(u8 code);
    bool EndCommand();
    bool OnCommandEnd() { return true; }
    // Typed forms of PushCommandArgument.
    bool PushBoolean(bool value) { return PushCommandArgument(HUDActionValueKind::Boolean, value ? 1 : 0); }
    bool PushNumber(f32 value);
    bool PushString(const char* text);
    bool PushPointer(const void* pointer);

    // Reading (each consumes one argument).
    bool CommandRead_Boolean();
    f32 CommandRead_Number();
    const char* CommandRead_String();
    void* CommandRead_Pointer();
    void CommandRead_Unknown();
    u8 CommandPeek_Kind();

    // Call arguments.
    void ClearCallArguments();
    // Arguments beyond the eighth have no slot: they are dropped with a warning. False too when
    // the game budget has no room for the value (the slot is left empty).
    bool AppendCallArgument(u8 kind, const void* bytes, u32 size);
    // False, the slot left empty, when the slot must grow and the game budget has no room.
    bool WriteSlot(u32 slot, u8 kind, const void* bytes, u32 size);
    const ValueSlot& GetSlot(u32 slot) const { return slots[slot]; }
    u8 GetCallArgumentCount() const { return callArgumentCount; }

    // Life cycle.
    bool Start();
    bool IsRunning() const;
    bool Run(bool& done, f32 dt);
    // Runs the rest of the program at once; stops after stepLimit runs (and warns) for a program
    // that never ends. True when it ended.
    bool RunToEnd(u32 stepLimit);
    static f32 InterpolationFactor(u32 type, f32 u0, f32 u1, f32 duration);

    // Every object reference argument of the program that names the object becomes a null
    // reference (nil), so that a command never reaches an object that is gone.
    void ForgetReferencesTo(const void* object);
    // Whether the program may hold object reference arguments: set when one is pushed, or when
    // the program is handed out for writing, and kept while the action lives. The owner walks
    // only such actions when an object goes, so an action of numbers costs a destroy nothing.
    bool MayNameObjects() const { return namesObjects != 0; }
    // Programs walked by ForgetReferencesTo in this process (every player's): the walks a
    // destroy costs can be told apart from those it does not.
    static u64 GetForgetWalkCount() { return forgetWalks.load(std::memory_order_relaxed); }

    // The writable program is taken as naming objects: its bytes may come from anywhere.
    CommandBuffer& GetProgram()
    {
        MarkNamesObjects();
        return program;
    }
    const CommandBuffer& GetProgram() const { return program; }
    void SetOwner(HUDTree* tree);
    HUDTree* GetOwner() const { return owner; }
    bool IsPaused() const { return paused != 0; }
    void SetPaused(bool on) { paused = on ? 1 : 0; }
    // Whether the owner's list of running actions holds this action: the list keeps it, so that
    // asking costs nothing however many actions run.
    bool IsListedRunning() const { return listedRunning != 0; }
    void SetListedRunning(bool on) { listedRunning = on ? 1 : 0; }
    f32 GetElapsed() const { return elapsed; }
    bool IsWaiting() const { return waiting != 0; }

private:
    friend class HUDTree;
    void MarkNamesObjects();
    bool RuntimeRead_Boolean();
    f32 RuntimeRead_Number();
    const char* RuntimeRead_String();
    void* RuntimeRead_Pointer();
    // Skips n bytes; a skip past the end stops at the end, so that a huge length cannot wrap the
    // read position back into the program.
    void Skip(u32 n)
    {
        u32 at = program.GetReadPosition();
        u32 length = program.GetLength();
        u64 next = u64(at) + n;
        program.SetReadPosition(next <= length ? static_cast<u32>(next) : (at > length ? at : length));
    }
    // Reads at the read position: straight from the bytes when they are all there, else through
    // the program's own byte rule (past the end reads the first byte).
    template <typename T>
    bool ReadDirect(T& value)
    {
        u32 at = program.GetReadPosition();
        u32 length = program.GetLength();
        if (at > length || length - at < sizeof(T))
            return false;
        std::memcpy(&value, program.GetData() + at, sizeof(T));
        program.SetReadPosition(at + u32(sizeof(T)));
        return true;
    }
    u8 ReadU8()
    {
        u8 value;
        return ReadDirect(value) ? value : program.Read_u8();
    }
    u16 ReadU16()
    {
        u16 value;
        return ReadDirect(value) ? value : program.Read_u16();
    }
    u32 ReadU32()
    {
        u32 value;
        return ReadDirect(value) ? value : program.Read_u32();
    }
    f32 ReadF32()
    {
        f32 value;
        return ReadDirect(value) ? value : program.Read_float();
    }
    void* ReadPointer()
    {
        void* value;
        return ReadDirect(value) ? value : program.Read_pointer();
    }
    u8 RuntimeKind(u8 code) const;
    const char* ReadStringPayload();
    // The program's bytes are taken from the game budget before it grows: past it nothing is
    // appended.
    bool TakeRoom(u64 more)
    {
        const u64 wanted = u64(program.GetLength()) + more + sizeof(HUDAction);
        return wanted <= share.GetBytes() || share.Resize(wanted, "HUD action");
    }
    bool Append(const void* bytes, u32 size) { return TakeRoom(size) && program.AddData(size, bytes); }

    // Interpreter (in HUDActionRun.cpp).
    enum class Step { Complete, Continue, EndFrame };
    Step Execute(u8 opcode, u32 start, f32 dt);
    Step ExecuteComponentCommand(u8 opcode, f32 dt);
    Step CallActionCommand(u32 start);
    Step SendEventCommand(u8 opcode);
    void DropArguments();
    void SkipEnd() { Skip(1); }
    bool IsEndNext();
    f32 ReadOptionalNumber();
    bool SpanFrames(f32 durationMs, f32 dt);
    HUDElement* ReadComponent();
    void WriteRegister(f32 index, u8 kind, const void* bytes, u32 size);

    CommandBuffer program;
    // The action's record and its program's bytes, held of the game budget while it lives.
    GameBudgetShare share;
    ValueSlot slots[kSlotCount];
    // The slots' storage (call arguments and registers keep their largest value's block), held
    // of the game budget while the action lives.
    GameBudgetShare slotsShare;
    f32 elapsed = 0.0f;
    u8 waiting = 0;
    u8 commandOpen = 0;
    u8 paused = 0;
    u8 listedRunning = 0;
    u8 callArgumentCount = 0;
    HUDTree* owner = nullptr;
    // The read position an interpolation rewinds to in this frame.
    u32 commandStart = 0;
    // Re-entrancy: a run inside a run (FinishAction), and a program finished from inside its own
    // run, which then ends the outer run's frame instead of starting over.
    u8 runDepth = 0;
    u8 finishing = 0;
    u8 finishedInsideRun = 0;
    u8 namesObjects = 0;
    // Where the owner's running list and its list of owed stops hold this action (kInvalidIndex
    // when they do not), so that a stop finds the entry without searching.
    u32 runningSlot = kInvalidIndex;
    u32 stopSlot = kInvalidIndex;
    // The owner's list of actions that may name objects (linked through the actions, so that
    // it holds nothing of its own).
    HUDAction* previousNaming = nullptr;
    HUDAction* nextNaming = nullptr;
    static inline std::atomic<u64> forgetWalks{0};
};

} // namespace Corvane::EngineCore
