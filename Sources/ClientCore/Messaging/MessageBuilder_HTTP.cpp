/*
 * Builds HTTP/1.0 requests in two steps. A header builder first fills a block of header lines;
 * BuildGetRequest or BuildPostRequest then puts the request line, Host and User-Agent before it
 * and a blank line, plus any body, after it. A form may start with header lines of its own, which
 * move into the header block, so Content-Length and the body sent must both leave out the same
 * leading bytes. The rest writes form fields and turns a player's variables into XML. Header
 * strings are overwritten while Buffers are appended to, and the only state kept between calls is
 * the FormMarks a caller holds.
 */
#include "ClientCore/Messaging/MessageBuilder_HTTP.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/FormEncoding.h"
#include "EngineCore/LowLevel/Core/WildcardPattern.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Corvane::ClientCore {

using EngineCore::Buffer;
using EngineCore::String;
using EngineCore::u32;
using EngineCore::u8;

namespace {

// Position of `what` in the body, kInvalidIndex when absent. Bodies can be megabytes that rarely
// hold the first byte of `what`: memchr skips them far faster than memmem, which takes over
// when false starts get frequent.
u32 Find(const Buffer& body, const char* what, std::size_t from = 0)
{
    const u8* data = body.GetData();
    std::size_t size = body.GetLength();
    std::size_t needle = std::strlen(what);
    // An empty `what` matches at 0 in a body that has bytes, whatever `from` is. The size test
    // also keeps the unsigned subtractions below from wrapping.
    if (size == 0 || needle == 0 || needle > size)
        return needle == 0 && size > 0 ? 0 : EngineCore::kInvalidIndex;
    std::size_t falseStarts = 0;
    while (from + needle <= size) {
        // The allowance grows with the distance covered: 16 false starts at the beginning, 80 once
        // `from` has reached 4096. Rare first bytes therefore never leave the memchr path.
        if (falseStarts > 16 + from / 64) {
            const void* at = memmem(data + from, size - from, what, needle);
            return at != nullptr ? static_cast<u32>(static_cast<const u8*>(at) - data) : EngineCore::kInvalidIndex;
        }
        // Only positions where all of `what` still fits are searched, so the memcmp below cannot
        // read past the end. With 10 bytes left and a 5 byte text, that is the first 6 positions.
        const void* first = std::memchr(data + from, what[0], size - from - needle + 1);
        if (first == nullptr)
            return EngineCore::kInvalidIndex;
        std::size_t at = static_cast<std::size_t>(static_cast<const u8*>(first) - data);
        if (std::memcmp(data + at + 1, what + 1, needle - 1) == 0)
            return static_cast<u32>(at);
        from = at + 1;
        ++falseStarts;
    }
    return EngineCore::kInvalidIndex;
}

// Position of the first byte at or after `at` that is `a` or `b`; `size` when there is none.
std::size_t NextOfEither(const u8* data, std::size_t at, std::size_t size, u8 a, u8 b)
{
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi8(static_cast<char>(a));
    const __m128i wantB = _mm_set1_epi8(static_cast<char>(b));
    // Four unaligned loads are merged into one test per 64 bytes. A hit only stops this loop: `at`
    // stays at the start of its block, and the byte loop below finds the exact position there and
    // also handles a tail shorter than 64 bytes.
    for (; at + 64 <= size; at += 64) {
        __m128i hits = _mm_setzero_si128();
        for (int k = 0; k < 4; ++k) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16 * k));
            hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(bytes, wantA), _mm_cmpeq_epi8(bytes, wantB)));
        }
        if (_mm_movemask_epi8(hits) != 0)
            break;
    }
#endif
    for (; at < size; ++at) {
        if (data[at] == a || data[at] == b)
            return at;
    }
    return size;
}

// The first "<soap" and the first "\n\n" of a body at or after `from`, both searched in one
// reading of it: a form of megabytes is read once, not once per search. Once one is found, or
// where '<' and '\n' are frequent, the other search goes on alone from where the common one
// stopped.
void FindEnvelopeAndBlankLine(const Buffer& body, std::size_t from, u32& soap, u32& blank)
{
    const u8* data = body.GetData();
    std::size_t size = body.GetLength();
    soap = blank = EngineCore::kInvalidIndex;
    std::size_t at = from;
    // The budget works as in Find: 16 fruitless hits plus one for each 64 bytes covered. When it
    // runs out, both searches go on separately below.
    for (std::size_t hits = 0; hits <= 16 + (at - from) / 64; ++hits) {
        at = NextOfEither(data, at, size, '<', '\n');
        // The whole rest was read without a further candidate, so both results are final and the
        // separate searches are not needed.
        if (at >= size)
            return;
        if (data[at] == '<' && size - at >= 5 && std::memcmp(data + at, "<soap", 5) == 0)
            soap = static_cast<u32>(at);
        else if (data[at] == '\n' && at + 1 < size && data[at + 1] == '\n')
            blank = static_cast<u32>(at);
        // `at` is left on the match itself. The other text starts with a different byte, so its
        // search can begin at this same position without missing anything.
        if (soap != EngineCore::kInvalidIndex || blank != EngineCore::kInvalidIndex)
            break;
        ++at;
    }
    // No position before `at` starts either.
    if (soap == EngineCore::kInvalidIndex)
        soap = Find(body, "<soap", at);
    if (blank == EngineCore::kInvalidIndex)
        blank = Find(body, "\n\n", at);
}

bool Contains(const Buffer& body, const char* what)
{
    return Find(body, what) != EngineCore::kInvalidIndex;
}

void AppendText(Buffer& out, const char* text)
{
    out.AddData(static_cast<u32>(std::strlen(text)), text);
}

void AppendText(Buffer& out, const String& text)
{
    out.AddData(text.GetCharacterCount(), text.GetBuffer());
}

// A header block embedded at the start of a POST body: lines before the first blank line (the
// "\n\n" at `blank`), each holding a ':'. Returns the block's length (up to and including the line end before the blank
// line), 0 when the body has none or a line is not a header.
u32 EmbeddedHeaderLength(const Buffer& body, u32 blank, bool& hasReferer)
{
    hasReferer = false;
    if (blank == EngineCore::kInvalidIndex)
        return 0;
    // Counts the first '\n' of the pair but not the second. For "A: 1\nB: 2\n\nbody" `blank` is 9
    // and the block is 10 bytes long, so the caller skips 11 bytes and sends the 4 of "body".
    u32 blockLength = blank + 1;
    const char* block = reinterpret_cast<const char*>(body.GetData());
    String text;
    text.AppendBytes(blockLength, block);
    hasReferer = text.FindFirst("Referer:") != EngineCore::kInvalidIndex;
    u32 start = 0;
    while (start < blockLength) {
        const char* end = static_cast<const char*>(std::memchr(block + start, '\n', blockLength - start));
        u32 lineEnd = end != nullptr ? static_cast<u32>(end - block) : blockLength;
        // One line without a ':' turns the whole block down, so ordinary text that happens to
        // contain a blank line is sent as body. A body that starts with the blank line fails here
        // too, as its first line is empty.
        if (lineEnd == start || std::memchr(block + start, ':', lineEnd - start) == nullptr)
            return 0;
        start = lineEnd + 1;
    }
    return blockLength;
}

} // namespace

bool MessageBuilder_HTTP::ContainsSoapEnvelope(const Buffer& body)
{
    return Contains(body, "<soap");
}

void MessageBuilder_HTTP::BuildGetHeader(const String& cookie, const String& referer, String& header, u32* cookieAt)
{
    header = "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n";
    // The offset is taken whether or not a cookie is given. In this block the Cookie line comes
    // before the Referer line, while the POST builders put it last.
    if (cookieAt != nullptr)
        *cookieAt = header.GetCharacterCount();
    if (!cookie.IsEmpty())
        header.Append("Cookie: ").Append(cookie).Append("\r\n");
    if (!referer.IsEmpty())
        header.Append("Referer: ").Append(referer).Append("\r\n");
}

void MessageBuilder_HTTP::BuildPostHeader(const String& cookie, const String& referer, const Buffer& body,
                                          String& header, Buffer& bodyOut)
{
    u32 skip = BuildPostHeaderLines(cookie, referer, body, header);
    // A body made up of nothing but its header block adds nothing to `bodyOut`, which agrees with
    // the Content-Length of 0 already written.
    if (skip < body.GetLength())
        bodyOut.AddData(body.GetLength() - skip, body.GetData() + skip);
}

void MessageBuilder_HTTP::FormMarks::Update(const Buffer& form)
{
    const u32 length = form.GetLength();
    // Only a form shorter than `scanned` is recognised as changed. One that is cut and grown back
    // to its old length between two calls needs a Reset, or its marks would describe the old
    // bytes.
    if (length < scanned) {
        // The form was cut or cleared: look at it again from its start.
        Reset();
    }
    // Once both marks are known the form is not read again, and only `scanned` moves on.
    if (envelope == EngineCore::kInvalidIndex || blank == EngineCore::kInvalidIndex) {
        // A match may begin in the four bytes before the new ones ("<soap" is five bytes long).
        const std::size_t from = scanned > 4 ? scanned - 4 : 0;
        u32 foundEnvelope = EngineCore::kInvalidIndex;
        u32 foundBlank = EngineCore::kInvalidIndex;
        FindEnvelopeAndBlankLine(form, from, foundEnvelope, foundBlank);
        // The search covers both texts even when one was found earlier. The earlier position is
        // kept, because the marks stand for the first occurrence in the form.
        if (envelope == EngineCore::kInvalidIndex)
            envelope = foundEnvelope;
        if (blank == EngineCore::kInvalidIndex)
            blank = foundBlank;
    }
    scanned = length;
}

u32 MessageBuilder_HTTP::BuildPostHeaderLines(const String& cookie, const String& referer, const Buffer& body,
                                              String& header)
{
    // Fresh marks make this overload read the body from its start; callers that keep marks while
    // the form grows use the other one.
    FormMarks marks;
    marks.Update(body);
    return BuildPostHeaderLines(cookie, referer, body, marks, header);
}

u32 MessageBuilder_HTTP::BuildPostHeaderLines(const String& cookie, const String& referer, const Buffer& body,
                                              const FormMarks& marks, String& header, u32* cookieAt)
{
    bool soap = marks.envelope != EngineCore::kInvalidIndex;
    bool blockHasReferer = false;
    u32 blockLength = EmbeddedHeaderLength(body, marks.blank, blockHasReferer);
    // One more than the block, for the '\n' that forms the blank line. `marks` must belong to this
    // very `body`: its blank line then lies inside it and the subtraction below cannot wrap.
    u32 skip = blockLength > 0 ? blockLength + 1 : 0;
    u32 sent = body.GetLength() - skip;

    header = "Content-Type: ";
    header.Append(soap ? "text/xml; charset=utf-8" : "application/x-www-form-urlencoded");
    header.Append("\r\nConnection: close\r\n");
    // A Referer in the embedded block takes the place of the one passed in, so the header does not
    // carry two.
    if (!referer.IsEmpty() && !blockHasReferer)
        header.Append("Referer: ").Append(referer).Append("\r\n");
    // The block is copied with its last line end, so the Content-Length line after it starts on a
    // line of its own.
    if (blockLength > 0)
        header.AppendBytes(blockLength, reinterpret_cast<const char*>(body.GetData()));
    header.Append("Content-Length: ").Append(String(sent, 10)).Append("\r\n");
    if (cookieAt != nullptr)
        *cookieAt = header.GetCharacterCount();
    if (!cookie.IsEmpty())
        header.Append("Cookie: ").Append(cookie).Append("\r\n");
    return skip;
}

void MessageBuilder_HTTP::BuildFilePostHeader(const String& cookie, const String& referer, const Buffer& fileData,
                                              const String& fileName, String& header, Buffer& bodyOut,
                                              u32* cookieAt)
{
    // The closing boundary has to follow the file's bytes, so it is built in a separate buffer and
    // added last. `bodyOut` receives the opening part directly.
    Buffer tail;
    BuildFilePostParts(cookie, referer, fileData.GetLength(), fileName, header, bodyOut, tail, cookieAt);
    if (fileData.GetLength() > 0)
        bodyOut.AddData(fileData.GetLength(), fileData.GetData());
    bodyOut.AddData(tail.GetLength(), tail.GetData());
}

void MessageBuilder_HTTP::BuildFilePostParts(const String& cookie, const String& referer, EngineCore::u64 fileLength,
                                             const String& fileName, String& header, Buffer& bodyHead,
                                             Buffer& bodyTail, u32* cookieAt)
{
    // `bodyHead` may already hold bytes. They are left out of the total, whereas `bodyTail` is
    // counted whole and so has to come in empty.
    const u32 start = bodyHead.GetLength();
    AppendText(bodyHead, "--");
    AppendText(bodyHead, kFileBoundary);
    AppendText(bodyHead, "\r\nContent-Disposition: form-data; name=\"");
    AppendText(bodyHead, kFileFieldName);
    AppendText(bodyHead, "\"; filename=\"");
    AppendText(bodyHead, fileName);
    AppendText(bodyHead, "\"\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n");
    AppendText(bodyTail, "\r\n--");
    AppendText(bodyTail, kFileBoundary);
    AppendText(bodyTail, "--\r\n");
    // The parts around the file count towards Content-Length. The opening part takes 150 bytes
    // plus the file name and the closing one 17, so a 1000 byte file named "a.txt" gives 1172. The
    // sum is 64 bits wide, as a file may exceed what u32 holds.
    const EngineCore::u64 total = (bodyHead.GetLength() - start) + fileLength + bodyTail.GetLength();

    header.Empty();
    if (!referer.IsEmpty())
        header.Append("Referer: ").Append(referer).Append("\r\n");
    header.Append("Content-Type: multipart/form-data; boundary=").Append(kFileBoundary);
    header.Append("\r\nConnection: close\r\n");
    char length[32];
    std::snprintf(length, sizeof length, "%llu", static_cast<unsigned long long>(total));
    header.Append("Content-Length: ").Append(length).Append("\r\n");
    if (cookieAt != nullptr)
        *cookieAt = header.GetCharacterCount();
    if (!cookie.IsEmpty())
        header.Append("Cookie: ").Append(cookie).Append("\r\n");
}

String MessageBuilder_HTTP::RequestTarget(const String& url)
{
    u32 slash = url.GetCharacterCount() > 8 ? url.FindFirst("/", 8) : EngineCore::kInvalidIndex;
    if (slash == EngineCore::kInvalidIndex)
        return url;
    String target;
    target.AppendBytes(url.GetCharacterCount() - slash, url.GetBuffer() + slash);
    return target;
}

bool MessageBuilder_HTTP::BuildRequest(const char* method, const String& url, const String& host,
                                       const String& headers, Buffer* out)
{
    // The request is appended to `out`, so a buffer that is used again must be emptied by the
    // caller first.
    if (out == nullptr)
        return false;
    AppendText(*out, method);
    AppendText(*out, " ");
    AppendText(*out, RequestTarget(url));
    AppendText(*out, " HTTP/1.0\r\nHost: ");
    AppendText(*out, host);
    AppendText(*out, "\r\nUser-Agent: ");
    AppendText(*out, kUserAgent);
    AppendText(*out, "\r\n");
    // `headers` must be empty or end with a line end. The "\r\n" after it is then the blank line
    // that closes the header; otherwise it would merely end the last header line.
    AppendText(*out, headers);
    AppendText(*out, "\r\n");
    return true;
}

bool MessageBuilder_HTTP::BuildGetRequest(const String& url, const String& host, const String& headers, Buffer* out)
{
    return BuildRequest("GET", url, host, headers, out);
}

bool MessageBuilder_HTTP::BuildPostRequest(const String& url, const String& host, const String& headers,
                                           const Buffer& body, Buffer* out)
{
    if (!BuildRequest("POST", url, host, headers, out))
        return false;
    // `body` has to be the bytes that Content-Length was computed for, which means without the
    // embedded header block when the headers came from BuildPostHeaderLines.
    if (body.GetLength() > 0)
        out->AddData(body.GetLength(), body.GetData());
    return true;
}

void MessageBuilder_HTTP::AppendFormEncoded(Buffer& out, const void* bytes, u32 length)
{
    EngineCore::FormEncoding::Append(out, bytes, length);
}

void MessageBuilder_HTTP::AppendFormField(Buffer& form, const String& name, const void* value, u32 valueLength)
{
    if (name.IsEmpty())
        return;
    // The separator depends on the form's length alone: "a=1" followed by b and 2 becomes
    // "a=1&b=2". A field with an empty name adds nothing, not even the '&'.
    if (form.GetLength() > 0)
        form.AddData(1, "&");
    AppendFormEncoded(form, name.GetBuffer(), name.GetCharacterCount());
    form.AddData(1, "=");
    AppendFormEncoded(form, value, valueLength);
}

void MessageBuilder_HTTP::AppendEscaped(Buffer& out, const String& text)
{
    // Works byte by byte. The four replaced characters are ASCII, so the bytes of multi-byte UTF-8
    // characters pass through unchanged. The apostrophe is not replaced, and attribute values here
    // are written between double quotes.
    const char* bytes = text.GetBuffer();
    for (u32 i = 0; i < text.GetCharacterCount(); ++i) {
        switch (bytes[i]) {
        case '&': AppendText(out, "&amp;"); break;
        case '<': AppendText(out, "&lt;"); break;
        case '>': AppendText(out, "&gt;"); break;
        case '"': AppendText(out, "&quot;"); break;
        default: out.AddData(1, bytes + i); break;
        }
    }
}

bool MessageBuilder_HTTP::WriteVariable(const EngineCore::AIVariable& variable, const String& name, Buffer* out,
                                        u32 depth)
{
    using EngineCore::AIVariable;
    if (out == nullptr)
        return false;
    out->MakeRoom(100);
    char number[64];
    // The numeric type goes into the "t" attribute, so even a variable of a type without a case
    // below, which gets no content, still tells its type.
    std::snprintf(number, sizeof number, "<V t=\"%u\" ", static_cast<unsigned>(variable.GetType()));
    AppendText(*out, number);
    if (!name.IsEmpty()) {
        AppendText(*out, "n=\"");
        AppendEscaped(*out, name);
        AppendText(*out, "\" ");
    }
    AppendText(*out, ">");
    switch (variable.GetType()) {
    case AIVariable::kTypeNumber:
        // "%f" writes six decimals: 1.5 becomes "1.500000", and a value such as 0.0000001 becomes
        // "0.000000".
        std::snprintf(number, sizeof number, "%f", static_cast<double>(variable.GetNumberValue()));
        AppendText(*out, number);
        break;
    case AIVariable::kTypeString: AppendEscaped(*out, variable.GetStringValue()); break;
    case AIVariable::kTypeBoolean: AppendText(*out, variable.GetBooleanValue() ? "true" : "false"); break;
    case AIVariable::kTypeTable:
        // Elements are written without a name and therefore in table order only. The depth test
        // bounds the recursion; at the limit the table's own element is still opened and closed.
        if (depth < AIVariable::kMaximumNestingDepth)
            for (const AIVariable& item : *variable.GetTableValue())
                WriteVariable(item, String(), out, depth + 1);
        break;
    default: break;
    }
    AppendText(*out, "</V>");
    return true;
}

bool MessageBuilder_HTTP::WriteEnvironmentVariables(const EngineCore::GamePlayer* user, const String& name,
                                                    const String& filter, Buffer* out)
{
    if (user == nullptr || out == nullptr)
        return false;
    const auto& variables = user->GetEnvironment().variables;
    // A guess of 100 bytes per variable, multiplied in 64 bits and capped to what u32 holds: 50
    // million variables would ask for 5,000,000,000 and wrap otherwise.
    out->MakeRoom(static_cast<u32>(std::min<u64>(100ull * variables.GetCount(), 0xFFFFFFFFu)));
    char id[32];
    std::snprintf(id, sizeof id, "<VE i=\"%i\" n=\"", static_cast<int>(user->GetID()));
    AppendText(*out, id);
    AppendEscaped(*out, name);
    AppendText(*out, "\">");
    // The filter is read once: each name is then matched in time bounded by its own length.
    const bool pattern = filter.FindFirst("*") != EngineCore::kInvalidIndex;
    const EngineCore::WildcardPattern wildcard(pattern ? filter.GetBuffer() : nullptr);
    for (u32 i = 0; i < variables.GetCount(); ++i) {
        // A quit asked for meanwhile ends a long document (false), as it ends a local save.
        if (i % 4096 == 4095 && EngineCore::ScriptInterrupt::Due())
            return false;
        const String& variableName = variables.GetKeyAt(i);
        bool selected = pattern ? wildcard.Matches(variableName) : variableName == filter;
        if (selected)
            WriteVariable(variables.GetValueAt(i), variableName, out);
    }
    AppendText(*out, "</VE>");
    return true;
}

bool MessageBuilder_HTTP::WriteEnvironment(const EngineCore::GamePlayer* user, const String& name, Buffer* out)
{
    // Goes through the wildcard branch, so the periodic quit check and its unfinished output apply
    // here as well.
    return WriteEnvironmentVariables(user, name, String("*"), out);
}

} // namespace Corvane::ClientCore
