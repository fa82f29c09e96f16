/*
 * Turns bytes into Base64 text in a scratch block sized up front, then hands the whole text to a
 * String, so a run that is stopped or refused returns an empty result, not a partial one.
 */
#include "EngineCore/LowLevel/Core/Base64.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void EncodeGroup(const u8* bytes, u32 count, char* out)
{
    // Three bytes make four 6-bit indexes: 4D 61 6E gives 19, 22, 5, 46, or "TWFu"; a lone 4D
    // gives "TQ==".
    const u32 group = u32(bytes[0]) << 16 | (count > 1 ? u32(bytes[1]) << 8 : 0) | (count > 2 ? bytes[2] : 0);
    out[0] = kAlphabet[(group >> 18) & 0x3F];
    out[1] = kAlphabet[(group >> 12) & 0x3F];
    out[2] = count > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out[3] = count > 2 ? kAlphabet[group & 0x3F] : '=';
}

} // namespace

String Base64::Encode(u32 size, const void* data, bool (*stopCheck)())
{
    String result;
    if (data == nullptr || size == 0)
        return result;
    // Widened to 64 bits because size + 2 could wrap; 4 bytes give 8 characters.
    const u64 textSize = (u64(size) + 2) / 3 * 4;
    if (textSize >= 0xFFFFFFFFu)
        return result;
    char* text = static_cast<char*>(CORVANE_ALLOC(static_cast<u32>(textSize), MemoryCategory::Strings));
    if (text == nullptr)
        return result;

    const u8* bytes = static_cast<const u8*>(data);
    char* out = text;
    for (u32 done = 0; done < size; done += 3, out += 4) {
        // The interval is a multiple of three, so done lands on it exactly; the first ask comes
        // before any output.
        if (done % kBytesPerStopCheck == 0 && stopCheck != nullptr && stopCheck()) {
            Memory::Free(text, static_cast<u32>(textSize));
            return result;
        }
        EncodeGroup(bytes + done, size - done < 3 ? size - done : 3, out);
    }
    result.AppendBytes(static_cast<u32>(textSize), text);
    Memory::Free(text, static_cast<u32>(textSize));
    return result;
}

} // namespace Corvane::EngineCore
