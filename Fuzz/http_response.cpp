// Reads arbitrary bytes as an HTTP response: splits the header, runs every header query, follows
// the Location value against a base URL, merges the collected cookies into a host's text, and
// decodes the body as chunks.
#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"

#include <cstddef>
#include <cstdint>

using namespace Corvane::ClientCore;
using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Buffer received;
    received.AddData(static_cast<u32>(size), data);
    String header;
    Buffer body;
    if (!MessageParser_HTTP::SplitHeader(received, header, body))
        header.AppendBytes(static_cast<u32>(size), reinterpret_cast<const char*>(data));
    u8 accepted = 0;
    i32 length = 0;
    String cookies("a=0; ");
    MessageParser_HTTP::GetHeaderInfo(header, kHTTPHeaderStatusAccepted, &accepted);
    MessageParser_HTTP::GetHeaderInfo(header, kHTTPHeaderContentLength, &length);
    MessageParser_HTTP::GetHeaderInfo(header, kHTTPHeaderCookies, &cookies);
    String location;
    if (MessageParser_HTTP::FindHeaderValue(header, "Location", 0, location) != kInvalidIndex && !location.IsEmpty())
        HTTPConnectionManager::ResolveRedirect(location, "http://host.example:81/a/b.zpq?x=1");
    String session("a=1; ba=2; ");
    HTTPConnectionManager::MergeCookies(session, cookies);
    MessageParser_HTTP::ReadStatusCode(header);
    bool otherCoding = false;
    MessageParser_HTTP::IsChunked(header, otherCoding);
    // The body as chunks, whole and then in two arrivals.
    for (u32 cut : {body.GetLength(), body.GetLength() / 2}) {
        HTTPChunkState state;
        Buffer raw;
        Buffer decoded;
        raw.AddData(cut, body.GetData());
        if (MessageParser_HTTP::DecodeChunks(state, raw, decoded) == MessageParser_HTTP::kChunkMore) {
            raw.AddData(body.GetLength() - cut, body.GetData() + cut);
            MessageParser_HTTP::DecodeChunks(state, raw, decoded);
        }
    }
    return 0;
}
