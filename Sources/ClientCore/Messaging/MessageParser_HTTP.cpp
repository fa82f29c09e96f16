/*
 * Takes HTTP responses apart as they arrive. SplitHeader looks for the blank line in the bytes
 * received so far and separates header from body; the other functions then read the status,
 * lengths, cookies and transfer encoding from that header text, mostly through FindHeaderValue. A
 * chunked body goes through DecodeChunks, which can be called again with each new piece because
 * its progress lives in the caller's HTTPChunkState and the undecoded bytes stay in `raw`. Sizes
 * read from the text are checked against kMaxBodyBytes before they are handed on.
 */
#include "ClientCore/Messaging/MessageParser_HTTP.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Corvane::ClientCore {

using EngineCore::Buffer;
using EngineCore::String;
using EngineCore::kInvalidIndex;
using EngineCore::i32;
using EngineCore::u32;
using EngineCore::u64;
using EngineCore::u8;

namespace {

// A decimal number of at most kMaxBodyBytes that starts the text and ends at `terminator`.
bool ReadDecimal(const char* text, char terminator, u64& out)
{
    // strtoull would accept leading blanks and a sign, and turn "-1" into a huge number, so the
    // first character has to be a digit.
    if (*text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != terminator || parsed > MessageParser_HTTP::kMaxBodyBytes)
        return false;
    out = parsed;
    return true;
}

bool IsTrimmed(char c)
{
    return c == ' ' || c == '"' || c == ';' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The end of the line that starts at `at`: the position of its '\n', kInvalidIndex when the
// bytes end first.
u32 LineEnd(const Buffer& bytes, u32 at)
{
    const u8* data = bytes.GetData();
    const void* end = at < bytes.GetLength() ? std::memchr(data + at, '\n', bytes.GetLength() - at) : nullptr;
    return end != nullptr ? static_cast<u32>(static_cast<const u8*>(end) - data) : kInvalidIndex;
}

// A chunk-size line: hexadecimal digits, then optional blanks and extensions after ';'.
bool ReadChunkSize(const u8* line, u32 length, u64& size)
{
    // LineEnd stops at the '\n', so a line ended by "\r\n" still carries its '\r' here. "1a;x"
    // with or without it gives 26.
    if (length > 0 && line[length - 1] == '\r')
        --length;
    u32 at = 0;
    u64 value = 0;
    for (; at < length && String::HexDigitValue(line[at]) >= 0; ++at) {
        const u64 digit = static_cast<u64>(String::HexDigitValue(line[at]));
        // Checked before the step, which could otherwise wrap past 64 bits.
        if (value > (MessageParser_HTTP::kMaxBodyBytes - digit) / 16)
            return false;
        value = value * 16 + digit;
    }
    // No digit at all is an error and not a size of 0, which would end the body.
    if (at == 0)
        return false;
    while (at < length && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    if (at < length && line[at] != ';')
        return false;
    size = value;
    return true;
}

} // namespace

bool MessageParser_HTTP::SplitHeader(const Buffer& received, String& header, Buffer& body, u32* searched)
{
    const u8* data = received.GetData();
    u32 length = received.GetLength();
    u32 headerLength = 0;
    // A `searched` beyond the present length belongs to earlier contents, so the search starts
    // over. A caller that puts another response into the buffer has to set it to 0 itself, as a
    // longer one would not be noticed.
    const u32 from = searched != nullptr && *searched <= length ? *searched : 0;
    for (u32 at = LineEnd(received, from); at != kInvalidIndex; at = LineEnd(received, at + 1)) {
        if (at + 1 < length && data[at + 1] == '\n') {
            // The blank line counts as part of the header, so the body starts right at this
            // offset.
            headerLength = at + 2;
            break;
        }
        if (at + 2 < length && data[at + 1] == '\r' && data[at + 2] == '\n') {
            headerLength = at + 3;
            break;
        }
    }
    if (headerLength == 0) {
        // A line end in the last two bytes may yet be followed by a blank line; every earlier
        // one was looked at whole.
        if (searched != nullptr)
            *searched = length > 2 ? length - 2 : 0;
        return false;
    }
    // A header of the same length is taken to be the one already copied, which saves a copy when
    // more of the same response arrives. The string must therefore not come in with another
    // response's header.
    if (header.GetCharacterCount() != headerLength) {
        header.Empty();
        header.AppendBytes(headerLength, reinterpret_cast<const char*>(data));
    }
    // The body is rebuilt from `received` on each success, not added to. When false is returned,
    // `header` and `body` are left as they were.
    body.SetDataSize(0);
    if (length > headerLength)
        body.AddData(length - headerLength, data + headerLength);
    return true;
}

i32 MessageParser_HTTP::ReadStatusCode(const String& header)
{
    const char* text = header.GetBuffer();
    u32 size = header.GetCharacterCount();
    if (size < 5 || std::strncmp(text, "HTTP/", 5) != 0)
        return -1;
    u32 at = 5;
    while (at < size && (IsDigit(text[at]) || text[at] == '.'))
        ++at;
    // At least one version character and then a space are required, so "HTTP/ 200" gives -1.
    if (at == 5 || at >= size || text[at] != ' ')
        return -1;
    while (at < size && text[at] == ' ')
        ++at;
    if (at + 3 > size || !IsDigit(text[at]) || !IsDigit(text[at + 1]) || !IsDigit(text[at + 2]))
        return -1;
    // Text that ends right after the code counts as ended by a line end. "HTTP/1.1 200" gives 200,
    // while "HTTP/1.1 2000" gives -1 as its code has a fourth digit.
    char after = at + 3 < size ? text[at + 3] : '\n';
    if (after != ' ' && after != '\r' && after != '\n')
        return -1;
    return (text[at] - '0') * 100 + (text[at + 1] - '0') * 10 + (text[at + 2] - '0');
}

bool MessageParser_HTTP::IsChunked(const String& header, bool& other)
{
    other = false;
    bool chunked = false;
    String value;
    // Each call returns the start of the next line, so repeated headers are visited in turn. A
    // value is compared whole: "gzip, chunked" sets `other` and does not count as chunked.
    for (u32 at = FindHeaderValue(header, "Transfer-Encoding", 0, value); at != kInvalidIndex;
         at = FindHeaderValue(header, "Transfer-Encoding", at, value)) {
        if (value.Compare("chunked", false) == 0)
            chunked = true;
        else if (value.Compare("identity", false) != 0)
            other = true;
    }
    return chunked;
}

MessageParser_HTTP::ChunkResult MessageParser_HTTP::DecodeChunks(HTTPChunkState& state, Buffer& raw, Buffer& out)
{
    // The pointer is used through the whole loop, so `raw` is not changed before the end and `out`
    // must be a different buffer. "5\r\nhello\r\n0\r\n\r\n" passes kSize, kData, kDataEnd, kSize
    // and kTrailer before it reaches kEnd.
    const u8* data = raw.GetData();
    u32 length = raw.GetLength();
    u32 at = 0;
    ChunkResult result = kChunkMore;
    while (result == kChunkMore && at < length && state.stage != HTTPChunkState::kEnd) {
        if (state.stage == HTTPChunkState::kData) {
            u32 take = static_cast<u32>(std::min<u64>(state.left, length - at));
            // The malformed returns inside the loop leave `raw` uncut although `out` and `state`
            // may have moved on, so decoding cannot be resumed after one.
            if (!out.AddData(take, data + at))
                return kChunkMalformed;
            at += take;
            state.left -= take;
            state.decoded += take;
            if (state.left == 0)
                state.stage = HTTPChunkState::kDataEnd;
            continue;
        }
        u32 end = LineEnd(raw, at);
        if (end == kInvalidIndex) {
            // A line that has not ended within its limit never will.
            if (length - at > kMaxChunkLine)
                result = kChunkMalformed;
            break;
        }
        u32 lineLength = end - at;
        if (lineLength > kMaxChunkLine)
            return kChunkMalformed;
        bool blank = lineLength == 0 || (lineLength == 1 && data[at] == '\r');
        switch (state.stage) {
        case HTTPChunkState::kSize: {
            u64 size = 0;
            // `decoded` never exceeds kMaxBodyBytes, so the subtraction cannot wrap, and the limit
            // holds for all chunks together before any data of this one is taken.
            if (!ReadChunkSize(data + at, lineLength, size) || size > kMaxBodyBytes - state.decoded)
                return kChunkMalformed;
            state.left = size;
            state.stage = size == 0 ? HTTPChunkState::kTrailer : HTTPChunkState::kData;
            break;
        }
        case HTTPChunkState::kDataEnd:
            // The chunk's data must end exactly where its size said.
            if (!blank)
                return kChunkMalformed;
            state.stage = HTTPChunkState::kSize;
            break;
        default: // kTrailer
            // Counted with its '\n' and kept in the state, so the limit covers the trailer as a
            // whole even when it arrives over several calls.
            state.trailer += lineLength + 1;
            if (state.trailer > kMaxHeaderSize)
                return kChunkMalformed;
            if (blank) {
                state.stage = HTTPChunkState::kEnd;
                result = kChunkEnd;
            }
            break;
        }
        at = end + 1;
    }
    // Drops what was decoded. An unfinished line stays in `raw` for the next call, as do bytes
    // that follow the end of the body; a call made after the end decodes nothing and reports
    // kChunkEnd again.
    raw.RemoveFromStart(at);
    return state.stage == HTTPChunkState::kEnd ? kChunkEnd : result;
}

u32 MessageParser_HTTP::FindHeaderValue(const String& header, const char* name, u32 start, String& value)
{
    const char* text = header.GetBuffer();
    u32 size = header.GetCharacterCount();
    u32 nameLength = static_cast<u32>(std::strlen(name));
    u32 line = start;
    // The status line is never a header line: skip to the line after `start` unless it begins one.
    if (line == 0 || text[line - 1] != '\n') {
        const char* next = line < size ? static_cast<const char*>(std::memchr(text + line, '\n', size - line)) : nullptr;
        if (next == nullptr)
            return kInvalidIndex;
        line = static_cast<u32>(next - text) + 1;
    }
    while (line < size) {
        const char* next = static_cast<const char*>(std::memchr(text + line, '\n', size - line));
        u32 lineEnd = next != nullptr ? static_cast<u32>(next - text) : size;
        u32 colon = line + nameLength;
        while (colon < lineEnd && (text[colon] == ' ' || text[colon] == '\t'))
            ++colon;
        // The length test comes first so that the comparison stays inside the line. Requiring the
        // ':' keeps a longer name that begins with `name` from matching, such as "Set-Cookie2" for
        // "Set-Cookie".
        if (lineEnd - line > nameLength && strncasecmp(text + line, name, nameLength) == 0 && colon < lineEnd &&
            text[colon] == ':') {
            u32 first = colon + 1;
            u32 last = first;
            // The value ends at the first ';', so "Set-Cookie: id=7; Path=/" yields "id=7". Blanks
            // and quotes around what remains are then trimmed.
            while (last < lineEnd && text[last] != '\r' && text[last] != ';')
                ++last;
            while (first < last && IsTrimmed(text[first]))
                ++first;
            while (last > first && IsTrimmed(text[last - 1]))
                --last;
            value.Empty();
            value.AppendBytes(last - first, text + first);
            return lineEnd < size ? lineEnd + 1 : size;
        }
        line = lineEnd + 1;
    }
    return kInvalidIndex;
}

bool MessageParser_HTTP::ReadContentLength(const String& header, u64& length, bool& present)
{
    String value;
    // `present` separates a missing header from an unusable one: for "12, 12" it is true while the
    // result is false. The first such header decides.
    present = FindHeaderValue(header, "Content-Length", 0, value) != kInvalidIndex;
    if (!present)
        return false;
    return ReadDecimal(value.GetBuffer(), '\0', length);
}

bool MessageParser_HTTP::ReadContentRangeStart(const String& header, u64& first)
{
    String value;
    if (FindHeaderValue(header, "Content-Range", 0, value) == kInvalidIndex || !value.StartsWith("bytes "))
        return false;
    // Skips the 6 characters of "bytes ", so "bytes 500-999/1234" gives 500. A range of "*" is
    // refused because no digit follows.
    return ReadDecimal(value.GetBuffer() + 6, '-', first);
}

u32 MessageParser_HTTP::GetHeaderInfo(const String& header, u32 query, void* out)
{
    if (header.IsEmpty() || out == nullptr)
        return 0;
    // `query` decides what `out` must point to: a u8 for the status, a String for the cookies, an
    // i64 for the length.
    switch (query) {
    // The 1 returned means that an answer was written; whether the status was 200 is in the byte
    // itself.
    case kHTTPHeaderStatusAccepted: {
        *static_cast<u8*>(out) = ReadStatusCode(header) == 200 ? 1 : 0;
        return 1;
    }
    case kHTTPHeaderCookies: {
        String& cookies = *static_cast<String*>(out);
        String value;
        for (u32 at = FindHeaderValue(header, "Set-Cookie", 0, value); at != kInvalidIndex;
             at = FindHeaderValue(header, "Set-Cookie", at, value)) {
            // Cookies are added to what the string already holds, each followed by "; ", so two of
            // them give "a=1; b=2; ". The result tells whether the string has text at the end, so
            // it should come in empty.
            if (!value.IsEmpty())
                cookies.Append(value).Append("; ");
        }
        return cookies.IsEmpty() ? 0 : 1;
    }
    case kHTTPHeaderContentLength: {
        u64 length = 0;
        bool present = false;
        if (!ReadContentLength(header, length, present))
            return 0;
        *static_cast<EngineCore::i64*>(out) = static_cast<EngineCore::i64>(length);
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace Corvane::ClientCore
