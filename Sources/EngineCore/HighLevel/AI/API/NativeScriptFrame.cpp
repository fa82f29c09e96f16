/*
 * Reads a script call's arguments out of an array of native records and copies pushed text into
 * the string pool. Each reader here goes through Argument, whose range check turns a position
 * outside the call into a shared nil record, so the readers need no checks of their own.
 */
#include "EngineCore/HighLevel/AI/API/NativeScriptFrame.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

const K7ZX::AIVariable kNilRecord;

} // namespace

const K7ZX::AIVariable& NativeScriptFrame::Argument(u32 position) const
{
    // The lower bound matters because position - 1 wraps at 0. With two arguments, positions 1 and
    // 2 give records 0 and 1, while 0 and 3 give the nil record.
    return position >= 1 && position <= argumentCount ? arguments[position - 1] : kNilRecord;
}

ScriptFrame::ValueKind NativeScriptFrame::GetKind(u32 position) const
{
    switch (Argument(position).type) {
    case K7ZX::AIVariable::kTypeNil: return kNil;
    case K7ZX::AIVariable::kTypeNumber: return kNumber;
    case K7ZX::AIVariable::kTypeString: return kString;
    case K7ZX::AIVariable::kTypeBoolean: return kBoolean;
    case K7ZX::AIVariable::kTypeHandle: return kHandle;
    default: return kOther;
    }
}

bool NativeScriptFrame::IsString(u32 position) const
{
    const u8 type = Argument(position).type;
    return type == K7ZX::AIVariable::kTypeString || type == K7ZX::AIVariable::kTypeNumber;
}

const char* NativeScriptFrame::ReadString(u32 position, u32& length) const
{
    const char* text = Argument(position).ToString();
    length = text != nullptr ? static_cast<u32>(std::strlen(text)) : 0;
    return text;
}

u32 NativeScriptFrame::ReadHandle(u32 position) const
{
    const K7ZX::AIVariable& argument = Argument(position);
    return argument.type == K7ZX::AIVariable::kTypeHandle ? argument.value.handle : 0;
}

// The text is copied with its NUL into the pool; a full pool gives a string with no text.
void NativeScriptFrame::PushString(const char* text, u32 length)
{
    K7ZX::AIVariable* result = NextResult();
    if (result == nullptr)
        return;
    // For the largest length, length + 1 would wrap to 0 and the copy would overrun its
    // allocation.
    char* copy = length < 0xFFFFFFFFu ? K7ZX::AIVariable::StringPool::Allocate(length + 1) : nullptr;
    if (copy != nullptr) {
        // memcpy may not be given a null source even for zero bytes.
        if (length > 0)
            std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    result->SetString(copy);
}

} // namespace Corvane::EngineCore
