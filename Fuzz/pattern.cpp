// The pattern matcher on arbitrary patterns and texts: the input is the pattern, a NUL, then
// the text.

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* separator = static_cast<const char*>(std::memchr(bytes, 0, size));
    if (separator == nullptr)
        return 0;
    const std::string pattern(bytes, separator);
    const std::string text(separator + 1, bytes + size);
    Log::Enable(0);
    String subject;
    subject.AppendBytes(static_cast<u32>(text.size()), text.data());
    u32 matchStart = 0;
    u32 matchEnd = 0;
    if (subject.FindFirstMatching(pattern.c_str(), matchStart, matchEnd, 0, 0xFFFFFFFFu) &&
        (matchStart > matchEnd || matchEnd > subject.GetCharacterCount()))
        __builtin_trap();
    return 0;
}
