// Reads arbitrary bytes as an HTTP response: splits the header, runs every header query, follows
// the Location value against a base URL and merges the collected cookies into a host's text.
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
    return 0;
}
