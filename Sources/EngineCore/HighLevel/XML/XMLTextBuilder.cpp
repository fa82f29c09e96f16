/*
 * Gathers text piece by piece in one block and hands it over as a String. The appending methods
 * ask Reserve for room first, and Reserve alone moves the block and adjusts its budget charge.
 * Once a growth fails, the failed flag turns later appends into no-ops, so a writer may carry on
 * and learn of it from CopyTo.
 */
#include "EngineCore/HighLevel/XML/XMLTextBuilder.h"

#include "EngineCore/LowLevel/Core/Growth.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {
// A String counts its terminator in a u32.
constexpr u64 kMaximumSize = 0xFFFFFFFEu;
constexpr u32 kFirstCapacity = 256;
} // namespace

XMLTextBuilder::~XMLTextBuilder()
{
    if (data != nullptr)
        Memory::Free(data, capacity);
}

bool XMLTextBuilder::Reserve(u64 wanted)
{
    if (failed)
        return false;
    if (wanted <= capacity)
        return true;
    // A capacity of 0 means that no permitted size holds the request; it skips the budget and ends
    // in the logged failure below.
    const u32 grown = Growth::NextCapacity(capacity, wanted, static_cast<u32>(kMaximumSize), kFirstCapacity);
    // The old block and the new one live together while the text moves.
    if (grown != 0 && counted && !share.Resize(u64(capacity) + grown, "XML text")) {
        failed = true;
        return false;
    }
    char* block = grown != 0 ? static_cast<char*>(CORVANE_ALLOC(grown, MemoryCategory::XML)) : nullptr;
    if (block == nullptr) {
        failed = true;
        if (LogBudget::Game().Admit(80))
            Log::WarningF(LogCategory::None, "Not enough memory to write XML text (%llu bytes requested)",
                          static_cast<unsigned long long>(wanted));
        return false;
    }
    // Before the first growth data is null, and memcpy must not be given a null pointer.
    if (size > 0)
        std::memcpy(block, data, size);
    if (data != nullptr)
        Memory::Free(data, capacity);
    data = block;
    capacity = static_cast<u32>(grown);
    // With the old block gone, the charge falls to the new size: a move from 256 to 512 bytes
    // holds 768 until here.
    share.ShrinkTo(capacity);
    return true;
}

void XMLTextBuilder::Append(const char* bytes, u32 count)
{
    // Added in 64 bits, so that a sum past the u32 range reaches Reserve as too large instead of
    // wrapping to a small number.
    if (count == 0 || !Reserve(u64(size) + count))
        return;
    std::memcpy(data + size, bytes, count);
    size += count;
}

void XMLTextBuilder::Append(const char* text)
{
    if (text != nullptr)
        Append(text, static_cast<u32>(std::strlen(text)));
}

void XMLTextBuilder::Append(const String& text)
{
    Append(text.GetBuffer(), text.GetCharacterCount());
}

void XMLTextBuilder::Append(char c)
{
    if (!Reserve(u64(size) + 1))
        return;
    data[size++] = c;
}

void XMLTextBuilder::AppendRepeated(char c, u32 count)
{
    if (count == 0 || !Reserve(u64(size) + count))
        return;
    std::memset(data + size, c, count);
    size += count;
}

bool XMLTextBuilder::CopyTo(String& out)
{
    out.Empty();
    if (failed)
        return false;
    if (size == 0)
        return true;
    // The copy is held beside the builder until it is handed over.
    GameBudgetShare copy;
    // The extra byte is the String's terminator.
    if (counted && !copy.Take(u64(size) + 1, "XML text")) {
        failed = true;
        return false;
    }
    out.AppendBytes(size, data);
    return true;
}

} // namespace Corvane::EngineCore
