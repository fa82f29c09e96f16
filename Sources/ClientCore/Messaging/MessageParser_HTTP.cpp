#include "ClientCore/Messaging/MessageParser_HTTP.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Corvane::ClientCore {

using EngineCore::Buffer;
using EngineCore::String;
using EngineCore::kInvalidIndex;
using EngineCore::u32;
using EngineCore::u8;

namespace {

const char* const kAcceptedStatuses[] = {"200 OK", "204 No Content", "206 Partial Content", "301 Moved Permanently",
                                         "302 Found", "302 forced.302", "307 Temporary Redirect"};

bool IsTrimmed(char c)
{
    return c == ' ' || c == '"' || c == ';' || c == '\t';
}

} // namespace

bool MessageParser_HTTP::SplitHeader(const Buffer& received, String& header, Buffer& body)
{
    u32 length = received.GetLength();
    u32 end = length >= 4 ? received.FindData(4, "\r\n\r\n", 0) : kInvalidIndex;
    u32 terminator = 4;
    if (end == kInvalidIndex) {
        end = length >= 2 ? received.FindData(2, "\n\n", 0) : kInvalidIndex;
        terminator = 2;
    }
    if (end == kInvalidIndex)
        return false;
    u32 headerLength = end + terminator;
    if (header.GetCharacterCount() != headerLength) {
        header.Empty();
        header.AppendBytes(headerLength, reinterpret_cast<const char*>(received.GetData()));
    }
    body.SetDataSize(0);
    if (length > headerLength)
        body.AddData(length - headerLength, received.GetData() + headerLength);
    return true;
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
        if (lineEnd - line > nameLength && strncasecmp(text + line, name, nameLength) == 0 && colon < lineEnd &&
            text[colon] == ':') {
            u32 first = colon + 1;
            u32 last = first;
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

bool MessageParser_HTTP::ReadContentLength(const String& header, u32& length, bool& present)
{
    String value;
    present = FindHeaderValue(header, "Content-Length", 0, value) != kInvalidIndex;
    if (!present)
        return false;
    const char* text = value.GetBuffer();
    if (*text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed > 0x7FFFFFFFull)
        return false;
    length = static_cast<u32>(parsed);
    return true;
}

u32 MessageParser_HTTP::GetHeaderInfo(const String& header, u32 query, void* out)
{
    if (header.IsEmpty() || out == nullptr)
        return 0;
    switch (query) {
    case kHTTPHeaderStatusAccepted: {
        u8 accepted = 0;
        for (const char* status : kAcceptedStatuses)
            accepted |= header.FindFirst(status) != kInvalidIndex ? 1 : 0;
        *static_cast<u8*>(out) = accepted;
        return 1;
    }
    case kHTTPHeaderCookies: {
        String& cookies = *static_cast<String*>(out);
        String value;
        for (u32 at = FindHeaderValue(header, "Set-Cookie", 0, value); at != kInvalidIndex;
             at = FindHeaderValue(header, "Set-Cookie", at, value)) {
            if (!value.IsEmpty())
                cookies.Append(value).Append("; ");
        }
        return cookies.IsEmpty() ? 0 : 1;
    }
    case kHTTPHeaderContentLength: {
        u32 length = 0;
        bool present = false;
        if (!ReadContentLength(header, length, present))
            return 0;
        *static_cast<EngineCore::i32*>(out) = static_cast<EngineCore::i32>(length);
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace Corvane::ClientCore
