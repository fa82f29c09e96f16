/*
 * Swaps special characters for entity texts and back, by linear search in a small table. The
 * String versions wrap DecodeRange and EncodeInto, which take a byte count and need no terminating
 * zero. Both directions make one pass and don't reread their output, so "&amp;lt;" decodes to
 * "&lt;", not to "<".
 */
#include "EngineCore/HighLevel/XML/XMLEntityTable.h"

#include "EngineCore/HighLevel/XML/XMLTextBuilder.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <cstring>
#include <utility>

namespace Corvane::EngineCore {

namespace {
// The lengths leave out the terminating zero; matching and advancing both rely on them.
constexpr XMLEntity kDefaultEntities[] = {
    {'&', "&amp;", 5}, {'"', "&quot;", 6}, {'\'', "&apos;", 6}, {'<', "&lt;", 4}, {'>', "&gt;", 4},
};
} // namespace

constinit const XMLEntityTable XMLEntityTable::kDefault = {kDefaultEntities, 5};

const XMLEntity* XMLEntityTable::FindEntityAt(const char* at, const char* end) const
{
    u32 available = static_cast<u32>(end - at);
    for (u32 i = 0; i < count; ++i) {
        const XMLEntity& entity = entries[i];
        // The length is tested before the compare, which keeps it from reading past end. An entry
        // of length 0 would match everywhere and stall the decoding loop.
        if (entity.length > 0 && entity.length <= available && std::memcmp(at, entity.text, entity.length) == 0)
            return &entity;
    }
    return nullptr;
}

const XMLEntity* XMLEntityTable::FindRaw(char c) const
{
    for (u32 i = 0; i < count; ++i)
        if (entries[i].raw == c)
            return &entries[i];
    return nullptr;
}

void XMLEntityTable::DecodeRange(const char* begin, u32 size, String& out) const
{
    const char* end = begin + size;
    const char* ampersand = static_cast<const char*>(std::memchr(begin, '&', size));
    if (ampersand == nullptr) {
        out.Empty();
        out.AppendBytes(size, begin);
        return;
    }
    // Decoding never lengthens the text: short texts are decoded on the stack.
    char local[256];
    char* decoded = size <= sizeof(local) ? local : static_cast<char*>(CORVANE_ALLOC(size, MemoryCategory::XML));
    // A failed allocation shows only as an empty out.
    if (decoded == nullptr) {
        out.Empty();
        return;
    }
    auto prefix = static_cast<u32>(ampersand - begin);
    std::memcpy(decoded, begin, prefix);
    u32 written = prefix;
    for (const char* p = ampersand; p < end;) {
        // Unknown or cut-off entities pass through as they stand: "&amp" has 4 bytes left where 5
        // are needed, so its '&' is copied alone. In "a&lt;b" the '<' lands at index 1, p skips 4
        // bytes, and 3 bytes result.
        const XMLEntity* entity = *p == '&' ? FindEntityAt(p, end) : nullptr;
        if (entity != nullptr) {
            decoded[written++] = entity->raw;
            p += entity->length;
        } else {
            decoded[written++] = *p++;
        }
    }
    out.Empty();
    out.AppendBytes(written, decoded);
    if (decoded != local)
        Memory::Free(decoded, size);
}

void XMLEntityTable::EncodeInto(XMLTextBuilder& builder, const char* begin, u32 size) const
{
    const char* runStart = begin;
    const char* end = begin + size;
    for (const char* p = begin; p < end; ++p) {
        const XMLEntity* entity = FindRaw(*p);
        if (entity == nullptr)
            continue;
        // Flushes the plain run before the entity: "a<b" appends "a", "&lt;" and, after the loop,
        // "b".
        builder.Append(runStart, static_cast<u32>(p - runStart));
        builder.Append(entity->text, entity->length);
        runStart = p + 1;
    }
    builder.Append(runStart, static_cast<u32>(end - runStart));
}

void XMLEntityTable::Decode(const String& in, String& out) const
{
    // Decoding into a separate String keeps in readable when in and out are the same.
    String decoded;
    DecodeRange(in.GetBuffer(), in.GetCharacterCount(), decoded);
    out = std::move(decoded);
}

void XMLEntityTable::Encode(const String& in, String& out) const
{
    // The builder collects the whole result before out is written, so in and out may be the same
    // String.
    XMLTextBuilder builder;
    EncodeInto(builder, in.GetBuffer(), in.GetCharacterCount());
    builder.CopyTo(out);
}

} // namespace Corvane::EngineCore
