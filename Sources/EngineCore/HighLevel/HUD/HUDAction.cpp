/*
 * Builds, decodes and edits the byte program of a HUD action, and controls its start and finish. A
 * command is an opcode, then arguments that each begin with a type tag, then an end byte; the
 * building methods append these and the CommandRead methods consume them from the program's read
 * position. A runtime argument stores just a code, which is resolved when it is read, either from
 * the action's value slots or from the owning tree and its user. Programs that hold object
 * addresses are linked with the tree, and ForgetReferencesTo can blank such an address in place.
 */
#include "EngineCore/HighLevel/HUD/HUDAction.h"

#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

// These codes stand in the program's bytes after a runtime tag, so renumbering one changes what
// programs already built refer to.
constexpr u8 kRuntimeLastClickX = 3;
constexpr u8 kRuntimeLastClickY = 4;
constexpr u8 kRuntimeMainObject = 5;
constexpr u8 kRuntimeMainCamera = 6;
constexpr u8 kRuntimeCallArgument0 = 7;
constexpr u8 kRuntimeCallArgument3 = 10;
constexpr u8 kRuntimeCursorX = 11;
constexpr u8 kRuntimeCursorY = 12;
constexpr u8 kRuntimeUser = 13;
constexpr u8 kRuntimeRegister0 = 14;
constexpr u8 kRuntimeRegister3 = 17;
constexpr u8 kRuntimePreviousCursorX = 18;
constexpr u8 kRuntimePreviousCursorY = 19;

// The slot a runtime code names, or kSlotCount for none.
u32 SlotOfCode(u8 code)
{
    // Call arguments and registers share the one slot array: code 8 is slot 1, and code 15 is the
    // slot after kFirstRegister. Codes outside both ranges give kSlotCount, which callers test
    // before indexing.
    if (code >= kRuntimeCallArgument0 && code <= kRuntimeCallArgument3)
        return code - kRuntimeCallArgument0;
    if (code >= kRuntimeRegister0 && code <= kRuntimeRegister3)
        return HUDAction::kFirstRegister + (code - kRuntimeRegister0);
    return HUDAction::kSlotCount;
}

} // namespace

// Building -------------------------------------------------------------------------------

bool HUDAction::BeginCommand(u8 opcode)
{
    Append(&opcode, 1);
    // Arguments are accepted from here until EndCommand; both push methods test this flag.
    commandOpen = 1;
    return true;
}

// The value arrives as 64 bits whatever its kind: a Boolean as zero or non-zero, a number as the
// bit pattern of a float, a text or an object as its address. Multi-byte payloads are written low
// byte first.
bool HUDAction::PushCommandArgument(u32 kind, u64 value)
{
    if (commandOpen == 0) {
        LogBudget::GameMessage(LogCategory::Scripting, "HUD : Trying to push an argument into a locked action...");
        return false;
    }
    u8 tag = 0;
    switch (kind) {
    case HUDActionValueKind::Boolean: {
        tag = kTagBoolean;
        u8 byte = value != 0 ? 1 : 0;
        // The second append depends on the first, so a payload is not written when its tag was
        // refused.
        Append(&tag, 1) && Append(&byte, 1);
        break;
    }
    case HUDActionValueKind::Number: {
        tag = kTagNumber;
        // The bits of 1.0f are 0x3F800000 and go in as 00 00 80 3F.
        u8 bytes[4];
        for (u32 i = 0; i < 4; ++i)
            bytes[i] = static_cast<u8>(value >> (8 * i));
        Append(&tag, 1) && Append(bytes, 4);
        break;
    }
    case HUDActionValueKind::String: {
        // A null text is stored as the empty text, so that a reader never runs past the program.
        const char* text = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(value));
        if (text == nullptr)
            text = "";
        tag = kTagString;
        // The stored length counts the closing NUL, which ReadStringPayload checks for. "OK" has
        // length 3 and asks for 1 + 4 + 3 = 8 bytes.
        u32 length = static_cast<u32>(std::strlen(text)) + 1;
        // Taken whole first, so that a refused text leaves no part of its argument behind.
        if (!TakeRoom(u64(1) + 4 + length))
            return false;
        u8 bytes[4];
        for (u32 i = 0; i < 4; ++i)
            bytes[i] = static_cast<u8>(length >> (8 * i));
        Append(&tag, 1) && Append(bytes, 4) && Append(text, length);
        break;
    }
    case HUDActionValueKind::Pointer: {
        tag = kTagPointer;
        u8 bytes[8];
        for (u32 i = 0; i < 8; ++i)
            bytes[i] = static_cast<u8>(value >> (8 * i));
        if (Append(&tag, 1)) {
            // ForgetReferencesTo returns at once for an action without this mark, so it is set
            // before the address goes in.
            MarkNamesObjects();
            Append(bytes, 8);
        }
        break;
    }
    default:
        break;
    }
    return true;
}

bool HUDAction::PushNumber(f32 value)
{
    u32 bits;
    // Copies the bit pattern; a plain conversion to u32 would turn 1.5 into 1.
    std::memcpy(&bits, &value, 4);
    return PushCommandArgument(HUDActionValueKind::Number, bits);
}

bool HUDAction::PushString(const char* text)
{
    return PushCommandArgument(HUDActionValueKind::String, reinterpret_cast<std::uintptr_t>(text));
}

bool HUDAction::PushPointer(const void* pointer)
{
    return PushCommandArgument(HUDActionValueKind::Pointer, reinterpret_cast<std::uintptr_t>(pointer));
}

bool HUDAction::PushCommandRuntimeArgument(u8 code)
{
    if (commandOpen == 0) {
        LogBudget::GameMessage(LogCategory::Scripting, "HUD : Trying to push an argument into a locked action...");
        return false;
    }
    // Only the code is stored. What it stands for is looked up at each read, so one program can
    // see different arguments or cursor positions from run to run.
    u8 bytes[2] = {kTagRuntime, code};
    Append(bytes, 2);
    return true;
}

bool HUDAction::EndCommand()
{
    u8 end = kEndByte;
    // Closed before the append, so that later pushes are refused whether or not the end byte went
    // in.
    commandOpen = 0;
    return Append(&end, 1);
}

// Reading --------------------------------------------------------------------------------

// A string payload points into the program only while all its bytes, NUL included, are there;
// otherwise (a truncated program) the read yields null, never a pointer past the end.
const char* HUDAction::ReadStringPayload()
{
    u32 length = ReadU32();
    u32 at = program.GetReadPosition();
    // The read position moves past the payload before the checks, so that a text that is refused
    // does not leave the reader in the middle of it.
    Skip(length);
    u32 total = program.GetLength();
    // Comparing with the remaining bytes avoids the sum at + length, which could wrap, and the
    // test of at comes first so that the subtraction cannot. With 20 bytes in all and the text at
    // 15, a length of 8 exceeds the 5 that remain and gives null.
    if (length == 0 || at > total || length > total - at)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(program.GetData() + at);
    return text[length - 1] == '\0' ? text : nullptr;
}

// Like its siblings below, it consumes the payload even where the type does not convert, so that
// the next read starts on a tag. A tag it does not know consumes just itself.
bool HUDAction::CommandRead_Boolean()
{
    switch (ReadU8()) {
    case kTagBoolean: return ReadU8() != 0;
    case kTagInt8: Skip(1); return false;
    case kTagUInt8: return ReadU8() != 0;
    case kTagInt16: Skip(2); return false;
    case kTagUInt16: return ReadU16() != 0;
    case kTagInt32: Skip(4); return false;
    case kTagUInt32: return ReadU32() != 0;
    // Numbers count as true only above zero, so -1.0 reads as false.
    case kTagNumber: return ReadF32() > 0.0f;
    case kTagString: Skip(ReadU32()); return false;
    case kTagPointer: Skip(8); return false;
    case kTagRuntime: return RuntimeRead_Boolean();
    default: return false;
    }
}

f32 HUDAction::CommandRead_Number()
{
    switch (ReadU8()) {
    case kTagBoolean: return f32(ReadU8());
    // The cast restores the sign: the byte 0xFF is -1 under this tag and 255 under the unsigned
    // one.
    case kTagInt8: return f32(static_cast<i8>(ReadU8()));
    case kTagUInt8: return f32(ReadU8());
    case kTagInt16: return f32(static_cast<i16>(ReadU16()));
    case kTagUInt16: return f32(ReadU16());
    case kTagInt32: return f32(static_cast<i32>(ReadU32()));
    // A float holds whole numbers exactly up to 16777216; 16777217 comes back as 16777216.
    case kTagUInt32: return f32(ReadU32());
    case kTagNumber: return ReadF32();
    case kTagString: Skip(ReadU32()); return 0.0f;
    case kTagPointer: Skip(8); return 0.0f;
    case kTagRuntime: return RuntimeRead_Number();
    default: return 0.0f;
    }
}

const char* HUDAction::CommandRead_String()
{
    switch (ReadU8()) {
    case kTagBoolean:
    case kTagInt8:
    case kTagUInt8: Skip(1); return nullptr;
    case kTagInt16:
    case kTagUInt16: Skip(2); return nullptr;
    case kTagInt32:
    case kTagUInt32:
    case kTagNumber: Skip(4); return nullptr;
    case kTagString: return ReadStringPayload();
    // A pointer read as a text is never followed: it is not known to be one.
    case kTagPointer: Skip(8); return nullptr;
    case kTagRuntime: return RuntimeRead_String();
    default: return nullptr;
    }
}

void* HUDAction::CommandRead_Pointer()
{
    switch (ReadU8()) {
    case kTagBoolean:
    case kTagInt8:
    case kTagUInt8: Skip(1); return nullptr;
    case kTagInt16:
    case kTagUInt16: Skip(2); return nullptr;
    case kTagInt32:
    case kTagUInt32:
    case kTagNumber: Skip(4); return nullptr;
    // The address lies inside the program's own bytes, so the caller must neither free it nor keep
    // it past a change to the program.
    case kTagString: return const_cast<char*>(ReadStringPayload());
    case kTagPointer: return ReadPointer();
    case kTagRuntime: return RuntimeRead_Pointer();
    default: return nullptr;
    }
}

void HUDAction::CommandRead_Unknown()
{
    switch (ReadU8()) {
    case kTagBoolean:
    case kTagInt8:
    case kTagUInt8:
    // Steps over the code without resolving it, so skipping an argument needs no owner and no
    // filled slot.
    case kTagRuntime: Skip(1); break;
    case kTagInt16:
    case kTagUInt16: Skip(2); break;
    case kTagInt32:
    case kTagUInt32:
    case kTagNumber: Skip(4); break;
    case kTagString: Skip(ReadU32()); break;
    case kTagPointer: Skip(8); break;
    default: break;
    }
}

u8 HUDAction::RuntimeKind(u8 code) const
{
    // A slot answers with the kind of its current value, which can change between calls; the other
    // codes have a fixed kind, reported even when no owner is set.
    u32 slot = SlotOfCode(code);
    if (slot < kSlotCount)
        return slots[slot].kind;
    switch (code) {
    case kRuntimeLastClickX:
    case kRuntimeLastClickY:
    case kRuntimeCursorX:
    case kRuntimeCursorY:
    case kRuntimePreviousCursorX:
    case kRuntimePreviousCursorY: return HUDActionValueKind::Number;
    case kRuntimeMainObject:
    case kRuntimeMainCamera:
    case kRuntimeUser: return HUDActionValueKind::Pointer;
    default: return HUDActionValueKind::Empty;
    }
}

u8 HUDAction::CommandPeek_Kind()
{
    // Remembered and restored at the end, so that a following CommandRead sees the same tag again.
    // The number test below is a range, so the integer tags must keep their values between
    // kTagInt8 and kTagNumber.
    u32 at = program.GetReadPosition();
    u8 tag = ReadU8();
    u8 result = HUDActionValueKind::Empty;
    if (tag == kEndByte)
        result = HUDActionValueKind::EndOfCommand;
    else if (tag == kTagBoolean)
        result = HUDActionValueKind::Boolean;
    else if (tag >= kTagInt8 && tag <= kTagNumber)
        result = HUDActionValueKind::Number;
    else if (tag == kTagString)
        result = HUDActionValueKind::String;
    else if (tag == kTagPointer)
        result = HUDActionValueKind::Pointer;
    else if (tag == kTagRuntime)
        result = RuntimeKind(ReadU8());
    program.SetReadPosition(at);
    return result;
}

bool HUDAction::RuntimeRead_Boolean()
{
    u32 slot = SlotOfCode(ReadU8());
    // Slots are not converted here: one that holds a number or a text reads as false.
    if (slot < kSlotCount && slots[slot].kind == HUDActionValueKind::Boolean)
        return slots[slot].value.GetLength() > 0 && slots[slot].value.GetData()[0] != 0;
    return false;
}

f32 HUDAction::RuntimeRead_Number()
{
    u8 code = ReadU8();
    u32 slot = SlotOfCode(code);
    if (slot < kSlotCount) {
        const ValueSlot& value = slots[slot];
        f32 number = 0.0f;
        // Copied rather than cast, since the buffer holds plain bytes. A slot of another kind, or
        // one with fewer than four bytes, leaves the result at zero.
        if (value.kind == HUDActionValueKind::Number && value.value.GetLength() >= 4)
            std::memcpy(&number, value.value.GetData(), 4);
        return number;
    }
    if (owner == nullptr)
        return 0.0f;
    switch (code) {
    // Click positions are scaled by 1000 for scripts, so a stored 0.25 reads as 250, while the
    // cursor positions below are returned as they are stored.
    case kRuntimeLastClickX: return owner->buttonPressPositions[0].x * 1000.0f;
    case kRuntimeLastClickY: return owner->buttonPressPositions[0].y * 1000.0f;
    case kRuntimeCursorX: return owner->cursorPosition.x;
    case kRuntimeCursorY: return owner->cursorPosition.y;
    case kRuntimePreviousCursorX: return owner->previousCursorPosition.x;
    case kRuntimePreviousCursorY: return owner->previousCursorPosition.y;
    default: return 0.0f;
    }
}

const char* HUDAction::RuntimeRead_String()
{
    u32 slot = SlotOfCode(ReadU8());
    if (slot < kSlotCount && slots[slot].kind == HUDActionValueKind::String && slots[slot].value.GetLength() > 0) {
        const Buffer& value = slots[slot].value;
        const char* text = reinterpret_cast<const char*>(value.GetData());
        // The final byte must be NUL, or a reader of the text would run past the slot. The pointer
        // leads into the slot's buffer, so the text lasts only until that slot is written again.
        return text[value.GetLength() - 1] == '\0' ? text : nullptr;
    }
    return nullptr;
}

void* HUDAction::RuntimeRead_Pointer()
{
    // Read before the owner is looked at, so that the code is consumed even when there is no user
    // to answer for it.
    u8 code = ReadU8();
    GamePlayer* user = owner != nullptr ? owner->GetOwner() : nullptr;
    if (user == nullptr)
        return nullptr;
    switch (code) {
    case kRuntimeMainObject: return user->GetMainObject();
    case kRuntimeMainCamera: return user->GetCameraObject();
    case kRuntimeUser: return user;
    default: return nullptr;
    }
}

// Slots ----------------------------------------------------------------------------------

bool HUDAction::WriteSlot(u32 slot, u8 kind, const void* bytes, u32 size)
{
    if (slot >= kSlotCount)
        return false;
    Buffer& value = slots[slot].value;
    // Empties the value but keeps its block, which the capacity below measures.
    value.SetDataSize(0);
    // A slot keeps its block for the next value: a larger one is taken first, at its exact size.
    const u32 held = value.GetCapacity();
    // Only the growth is charged to the share. A slot with a block of 16 bytes that gets a 40-byte
    // value takes 24 more; a later value of 10 bytes takes nothing and reuses the block.
    if (size > held) {
        const bool taken = slotsShare.Take(size - held, "HUD action value");
        if (!taken || !value.Reserve(size)) {
            // The charge is undone when the share granted it but the block could not be had, so
            // the count does not drift from what is held.
            if (taken)
                slotsShare.ShrinkTo(slotsShare.GetBytes() - (size - held));
            // The old value is already gone, so its kind must go too, or a reader would trust a
            // kind that has no bytes behind it.
            slots[slot].kind = HUDActionValueKind::Empty;
            return false;
        }
        // What the blocks hold, should one differ from the size asked (already held: counted).
        u64 total = 0;
        for (const ValueSlot& each : slots)
            total += each.value.GetCapacity();
        slotsShare.Recount(total);
    }
    slots[slot].kind = kind;
    if (size > 0)
        value.AddData(size, bytes);
    return true;
}

void HUDAction::SetOwner(HUDTree* tree)
{
    owner = tree;
    // An action may be marked before or after it gets its tree. This handles the first order and
    // MarkNamesObjects the second, so the link is made in both.
    if (namesObjects != 0 && owner != nullptr)
        owner->LinkNamingAction(this);
}

void HUDAction::MarkNamesObjects()
{
    // The mark is set once, so further pointers in the same program do not link the action again.
    if (namesObjects != 0)
        return;
    namesObjects = 1;
    if (owner != nullptr)
        owner->LinkNamingAction(this);
}

// Commands are an opcode, then tagged arguments up to the end byte; an unknown tag (or a
// program cut short) ends the walk, since the sizes after it cannot be known.
void HUDAction::ForgetReferencesTo(const void* object)
{
    if (object == nullptr || namesObjects == 0)
        return;
    // A plain counter that orders no other memory, hence the relaxed increment.
    forgetWalks.fetch_add(1, std::memory_order_relaxed);
    // Edited in place: a match is overwritten with eight zero bytes, so no later argument moves
    // and the pointer then reads as null. For an opcode, one pointer argument and an end byte, at
    // goes 1, 2, 10 and 11, which is the length.
    u8* data = program.GetData();
    const u32 length = program.GetLength();
    u32 at = 0;
    while (at < length) {
        ++at; // opcode
        while (at < length && data[at] != kEndByte) {
            const u8 tag = data[at++];
            u32 size = 0;
            switch (tag) {
            case kTagBoolean:
            case kTagInt8:
            case kTagUInt8:
            case kTagRuntime: size = 1; break;
            case kTagInt16:
            case kTagUInt16: size = 2; break;
            case kTagInt32:
            case kTagUInt32:
            case kTagNumber: size = 4; break;
            case kTagString: {
                // Since at never exceeds length, this subtraction cannot wrap. The stored length
                // has to be followed, because a text or an address may contain a byte equal to the
                // end byte.
                if (length - at < 4)
                    return;
                u32 count;
                std::memcpy(&count, data + at, 4);
                at += 4;
                size = count;
                break;
            }
            case kTagPointer: {
                if (length - at < 8)
                    return;
                void* named;
                std::memcpy(&named, data + at, sizeof(named));
                if (named == object)
                    std::memset(data + at, 0, 8);
                size = 8;
                break;
            }
            default: return;
            }
            // Checked before at is advanced, which keeps it within the program even when a stored
            // text length is far too large.
            if (length - at < size)
                return;
            at += size;
        }
        ++at; // end byte
    }
}

void HUDAction::ClearCallArguments()
{
    // Only the kinds are reset; the blocks stay with their slots and remain counted in the share
    // for the next call.
    for (u32 i = 0; i < callArgumentCount && i < kSlotCount; ++i)
        slots[i].kind = HUDActionValueKind::Empty;
    callArgumentCount = 0;
}

bool HUDAction::AppendCallArgument(u8 kind, const void* bytes, u32 size)
{
    if (callArgumentCount >= kSlotCount) {
        LogBudget::GameWarning(LogCategory::Scripting,
                               "HUD : Too many arguments for an action call, the extra ones are dropped");
        return false;
    }
    const bool written = WriteSlot(callArgumentCount, kind, bytes, size);
    // Counts the argument even when its write failed, so the later ones keep their positions. If
    // the second of three fails, its slot is empty and the third is still slot 2, read by code 9.
    ++callArgumentCount;
    return written;
}

// Life cycle -----------------------------------------------------------------------------

bool HUDAction::Start()
{
    // An empty program has nothing to run and is reported as not started, with its state left
    // untouched.
    if (program.GetLength() == 0)
        return false;
    // Rewinds the program and clears the timing and pause state without running a command. The
    // slots keep their values, so call arguments stored beforehand survive the start.
    program.SetReadPosition(0);
    elapsed = 0.0f;
    waiting = 0;
    paused = 0;
    return true;
}

bool HUDAction::IsRunning() const
{
    // The tree keeps track of what runs, so an action without an owner counts as not running.
    return owner != nullptr && owner->IsActionRunning(this);
}

// Calls Run again and again until it reports the end through done, at most stepLimit times. With a
// limit of 3 and an action that never ends, it runs three times, logs a warning and returns false.
bool HUDAction::RunToEnd(u32 stepLimit)
{
    // Finishing an action that is already being finished (two actions that finish each other)
    // would recurse without end.
    if (finishing != 0) {
        LogBudget::GameWarning(LogCategory::Scripting,
                               "HUD : An action that is being finished was asked to finish again");
        return false;
    }
    finishing = 1;
    // Cleared here and again after each unfinished step, so that a pause set before or during a
    // step does not carry over into the next one.
    paused = 0;
    for (u32 step = 0; step < stepLimit; ++step) {
        bool done = true;
        Run(done, 9999.0f);
        if (done) {
            // Reset on both ways out of the loop; left set, it would make later calls refuse as if
            // a finish were still under way.
            finishing = 0;
            // A depth above zero means the finish was asked for while a Run of this same action is
            // still on the stack. The flag records that for the outer run, on failure as well as
            // on success.
            if (runDepth > 0)
                finishedInsideRun = 1;
            return true;
        }
        paused = 0;
    }
    finishing = 0;
    if (runDepth > 0)
        finishedInsideRun = 1;
    LogBudget::GameWarning(
        LogCategory::Scripting,
        "HUD : An action did not end when it was finished: it restarts itself or waits on a running action");
    return false;
}

} // namespace Corvane::EngineCore
