/*
 * Converts script values to numbers, texts, booleans and integers, and keeps the texts made for
 * native code in one shared pool. CopyString, CopyBytes and ToString take their bytes from
 * Allocate, which only moves the used count forward; single texts are not given back. Reset must
 * have made a block first, and each later Reset lets new texts overwrite the old ones.
 */
#include "EngineCore/K7ZX/AIVariable.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Corvane::EngineCore::K7ZX {

namespace {

// The block carries the engine's variable-block header: 8 bytes before the data, the second
// u32 of which holds the capacity.
constexpr u32 kBlockHeaderSize = 8;
constexpr u32 kNumberTextSize = 32;

struct PoolState {
    u32 used = 0;
    u32 capacity = 0;
    char* data = nullptr;
};

PoolState pool;

bool IsBlank(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// The number a whole text spells, blanks around it allowed; false (and 0) for anything else.
bool ParseNumber(const char* text, f32& number)
{
    number = 0.0f;
    if (text == nullptr)
        return false;
    char* end = nullptr;
    f32 parsed = std::strtof(text, &end);
    if (end == text)
        return false;
    // strtof skips leading blanks itself, so only trailing ones are left: "12 " reads as 12, while
    // "12a" stops at the letter and is refused.
    while (IsBlank(*end))
        ++end;
    if (*end != '\0')
        return false;
    number = parsed;
    return true;
}

} // namespace

bool AIVariable::StringPool::Reset(u32 size)
{
    // A block that is large enough is kept and merely emptied. Otherwise the old one is freed
    // before the new one is requested, so pointers into it die even when the allocation fails, and
    // the capacity is then 0.
    if (pool.capacity < size) {
        Release();
        // Adding the header to such a size would wrap around in u32 and allocate a tiny block.
        if (size > 0xFFFFFFFFu - kBlockHeaderSize)
            return false;
        auto* block = static_cast<char*>(CORVANE_ALLOC(size + kBlockHeaderSize, MemoryCategory::Strings));
        if (block == nullptr)
            return false;
        std::memset(block, 0, kBlockHeaderSize);
        std::memcpy(block + 4, &size, sizeof(size));
        pool.data = block + kBlockHeaderSize;
        pool.capacity = size;
    }
    pool.used = 0;
    return true;
}

void AIVariable::StringPool::Release()
{
    // The allocation began at the header, so both the address and the size must include it again.
    if (pool.data != nullptr)
        Memory::Free(pool.data - kBlockHeaderSize, pool.capacity + kBlockHeaderSize);
    pool = PoolState{};
}

char* AIVariable::StringPool::Allocate(u32 size)
{
    // Compared without adding, so a huge request cannot wrap past the capacity.
    if (pool.data == nullptr || size > pool.capacity - pool.used) {
        Log::ErrorF(LogCategory::Debug,
                    "K7ZX::AIVariable::StringPool overflow: %d bytes requested, only %d on %d available",
                    static_cast<int>(size), static_cast<int>(pool.capacity - pool.used),
                    static_cast<int>(pool.capacity));
        return nullptr;
    }
    char* block = pool.data + pool.used;
    pool.used += size;
    return block;
}

const char* AIVariable::StringPool::CopyString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    size_t length = std::strlen(text);
    // The length plus its terminator has to fit the u32 that Allocate takes; 0xFFFFFFFF plus one
    // would become 0.
    if (length >= 0xFFFFFFFFu)
        return nullptr;
    char* copy = Allocate(static_cast<u32>(length + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

const char* AIVariable::StringPool::CopyBytes(u32 count, const void* data)
{
    if (data == nullptr || count == 0)
        return nullptr;
    char* copy = Allocate(count);
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, data, count);
    copy[count - 1] = '\0';
    return copy;
}

u32 AIVariable::StringPool::GetUsed()
{
    return pool.used;
}

u32 AIVariable::StringPool::GetCapacity()
{
    return pool.capacity;
}

f32 AIVariable::ToNumber() const
{
    if (type == kTypeNumber)
        return value.number;
    f32 number = 0.0f;
    // The result is ignored because ParseNumber leaves 0 behind when it refuses a text; nil,
    // booleans and handles give 0 as well.
    if (type == kTypeString)
        ParseNumber(value.string, number);
    return number;
}

bool AIVariable::IsNumeric() const
{
    f32 number;
    return type == kTypeNumber || (type == kTypeString && ParseNumber(value.string, number));
}

const char* AIVariable::ToString() const
{
    if (type == kTypeString)
        return value.string != nullptr ? value.string : "";
    if (type != kTypeNumber)
        return nullptr;
    // Each call on a number takes another 32 bytes until the next Reset, so 100 calls use 3200.
    char* text = StringPool::Allocate(kNumberTextSize);
    // A full pool gives an empty text, since null tells the caller that the type has no text form.
    if (text == nullptr)
        return "";
    std::snprintf(text, kNumberTextSize, "%g", static_cast<double>(value.number));
    return text;
}

bool AIVariable::ToBoolean() const
{
    if (type == kTypeBoolean)
        return value.boolean != 0;
    // Number 0 and an empty text count as true; only nil and a false boolean do not.
    return type != kTypeNil;
}

u32 AIVariable::ToUnsignedInteger() const
{
    f32 number = ToNumber();
    // The negated test also catches NaN, which fails every ordered comparison.
    if (!(number > 0.0f))
        return 0;
    // Converting a float outside the target's range is undefined, so 2^32 and above must be caught
    // before the cast.
    if (number >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return static_cast<u32>(number);
}

i32 AIVariable::ToSignedInteger() const
{
    f32 number = ToNumber();
    if (std::isnan(number))
        return 0;
    if (number <= -2147483648.0f)
        return -2147483647 - 1;
    // 2147483647 has no exact f32 form, so the test uses 2^31; the largest float below it,
    // 2147483520, still converts.
    if (number >= 2147483648.0f)
        return 2147483647;
    return static_cast<i32>(number);
}

void AIVariable::SetString(AIVariable& record, const char* text)
{
    // The record becomes a string even when the copy fails; its pointer is then null, which
    // ToString reads as an empty text.
    record.SetString(StringPool::CopyString(text));
}

void AIVariable::SetHandle(AIVariable& record, u32 kind, void* pointer)
{
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    AIRuntime* runtime = game != nullptr ? game->FindAIRuntime() : nullptr;
    // Without a game or a runtime the record is still a handle, but one that holds the invalid
    // index.
    record.SetHandleIndex(runtime != nullptr ? runtime->CreateHandle(kind, pointer, false) : AIRuntime::kInvalidHandle);
}

} // namespace Corvane::EngineCore::K7ZX
