#include "ClientCore/Network/HTTP/HTTPRequest.h"

#include "ClientCore/Messaging/MessageBuilder_HTTP.h"
#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/Growth.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/StorageBlock.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace Corvane::ClientCore {

using EngineCore::Buffer;
using EngineCore::String;
using EngineCore::Log;
using EngineCore::u32;
using EngineCore::u8;
using EngineCore::i32;

namespace {
constexpr u32 kLogHTTP = 102;
std::atomic<u32> nextSerial{1};
}

HTTPRequest* HTTPRequest::Create(EngineCore::Origin origin, u32 requestKind, const String& requestURL,
                                 NetworkManager* manager)
{
    if (manager == nullptr)
        return nullptr;
    HTTPRequest* request = new HTTPRequest();
    request->origin = origin;
    request->kind = requestKind;
    request->url = requestURL;
    request->networkManager = manager;
    request->serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
    HTTPConnectionManager* http = manager->GetHTTPConnectionManager();
    request->ownTransport = http != nullptr && !http->GetUseBrowser() ? 1 : 0;
    bool isHttps = false;
    NetworkManager::ParseURL(requestURL, request->host, request->port, isHttps);
    request->secure = isHttps ? 1 : 0;
    request->connectHost = request->host;
    return request;
}

HTTPRequest* HTTPRequest::CreateGet(EngineCore::Origin origin, const String& requestURL, const String& cookie,
                                     NetworkManager* manager)
{
    HTTPRequest* request = Create(origin, kHTTPRequestGet, requestURL, manager);
    if (request == nullptr)
        return nullptr;
    MessageBuilder_HTTP::BuildGetHeader(cookie, manager->GetSourcePage(), request->headers,
                                        cookie.IsEmpty() ? &request->cookieAt : nullptr);
    request->RebuildRequestText();
    return request;
}

HTTPRequest* HTTPRequest::CreatePost(EngineCore::Origin origin, const String& requestURL, const String& cookie,
                                     Buffer& postBody, const MessageBuilder_HTTP::FormMarks& marks,
                                     NetworkManager* manager)
{
    HTTPRequest* request = Create(origin, kHTTPRequestPost, requestURL, manager);
    if (request == nullptr)
        return nullptr;
    u32 skip = MessageBuilder_HTTP::BuildPostHeaderLines(cookie, manager->GetSourcePage(), postBody, marks,
                                                         request->headers,
                                                         cookie.IsEmpty() ? &request->cookieAt : nullptr);
    // A form of megabytes is handed over, not copied; only a leading header block is cut off.
    if (skip == 0)
        request->body.Swap(postBody);
    else if (skip < postBody.GetLength())
        request->body.AddData(postBody.GetLength() - skip, postBody.GetData() + skip);
    // The builder chose the SOAP content type when the body holds an envelope.
    if (request->headers.StartsWith("Content-Type: text/xml"))
        request->ownTransport = 1;
    request->RebuildRequestText();
    return request;
}

HTTPRequest* HTTPRequest::CreateFilePost(EngineCore::Origin origin, const String& requestURL, const String& cookie,
                                         const Buffer& fileData, const String& name, NetworkManager* manager)
{
    HTTPRequest* request = Create(origin, kHTTPRequestFilePost, requestURL, manager);
    if (request == nullptr)
        return nullptr;
    MessageBuilder_HTTP::BuildFilePostHeader(cookie, manager->GetSourcePage(), fileData, name, request->headers,
                                             request->body, cookie.IsEmpty() ? &request->cookieAt : nullptr);
    request->fileName = name;
    request->RebuildRequestText();
    return request;
}

HTTPRequest* HTTPRequest::CreateFilePostFrom(EngineCore::Origin origin, const String& requestURL,
                                             const String& cookie, const String& path, u64 offset, u64 length,
                                             const String& name, NetworkManager* manager)
{
    // The whole text is counted in 32 bits, as every request's.
    if (length >= 0xF0000000u)
        return nullptr;
    HTTPRequest* request = Create(origin, kHTTPRequestFilePost, requestURL, manager);
    if (request == nullptr)
        return nullptr;
    MessageBuilder_HTTP::BuildFilePostParts(cookie, manager->GetSourcePage(), length, name, request->headers,
                                            request->body, request->bodyTail,
                                            cookie.IsEmpty() ? &request->cookieAt : nullptr);
    request->bodyFile = path;
    request->bodyFileOffset = offset;
    request->bodyFileLength = static_cast<u32>(length);
    request->fileName = name;
    request->RebuildRequestText();
    return request;
}

HTTPRequest* HTTPRequest::CreateFollowUp(const HTTPRequest& old, const String& target)
{
    HTTPRequest* request = Create(old.origin, old.kind, target, old.networkManager);
    if (request == nullptr)
        return nullptr;
    request->hostKey = old.hostKey;
    request->headers = old.headers;
    request->cookieAt = old.cookieAt;
    if (request->host.Compare(old.host, false) != 0) {
        request->cookieAt = EngineCore::kInvalidIndex;
        // Cookies belong to the host that set them.
        u32 at = request->headers.FindFirst("Cookie: ");
        if (at != EngineCore::kInvalidIndex && (at == 0 || request->headers[at - 1] == '\n')) {
            u32 end = request->headers.FindFirst("\n", at);
            request->headers.RemoveAt(at, (end == EngineCore::kInvalidIndex ? request->headers.GetCharacterCount() : end + 1) - at);
        }
    }
    request->body.Copy(old.body);
    request->bodyFile = old.bodyFile;
    request->bodyFileOffset = old.bodyFileOffset;
    request->bodyFileLength = old.bodyFileLength;
    request->bodyTail.Copy(old.bodyTail);
    request->fileName = old.fileName;
    request->transportKind = old.transportKind;
    request->ownTransport = old.ownTransport;
    request->dataCallback = old.dataCallback;
    request->owner = old.owner;
    request->userData = old.userData;
    request->pauseCallback = old.pauseCallback;
    request->pauseUserData = old.pauseUserData;
    request->pauseContext = old.pauseContext;
    request->redirectCount = static_cast<u8>(old.redirectCount + 1);
    request->replyLimit = old.replyLimit;
    request->replySeconds = old.replySeconds;
    request->age = old.age;
    // A resumed request asks its new target for the same rest of the body.
    request->rangeHeader = old.rangeHeader;
    request->deliveredCount = old.deliveredCount;
    request->RebuildRequestText();
    return request;
}

HTTPRequest::~HTTPRequest()
{
    ReleaseTransport();
}

void HTTPRequest::RebuildRequestText(const String& hostCookies)
{
    sendBuffer.SetDataSize(0);
    sendOffset = 0;
    headerSearched = 0;
    String lines;
    if (!hostCookies.IsEmpty() && cookieAt <= headers.GetCharacterCount()) {
        lines.AppendBytes(cookieAt, headers.GetBuffer());
        lines.Append("Cookie: ").Append(hostCookies).Append("\r\n");
        lines.AppendBytes(headers.GetCharacterCount() - cookieAt, headers.GetBuffer() + cookieAt);
    } else {
        lines = headers;
    }
    lines.Append(rangeHeader);
    // A POST body goes out straight from `body`, after the request head in sendBuffer.
    if (kind == kHTTPRequestGet)
        MessageBuilder_HTTP::BuildGetRequest(url, host, lines, &sendBuffer);
    else
        MessageBuilder_HTTP::BuildPostRequest(url, host, lines, Buffer(), &sendBuffer);
    sendPending = 1;
}

void HTTPRequest::SetConnection(const String& hostName, i32 portNumber, bool isSecure)
{
    connectHost = hostName;
    port = portNumber;
    secure = isSecure ? 1 : 0;
    failed = 0;
}

void HTTPRequest::CopyFrom(HTTPRequest& other)
{
    kind = other.kind;
    url = other.url;
    host = other.host;
    headers = other.headers;
    cookieAt = other.cookieAt;
    rangeHeader = other.rangeHeader;
    body.Copy(other.body);
    bodyFile = other.bodyFile;
    bodyFileOffset = other.bodyFileOffset;
    bodyFileLength = other.bodyFileLength;
    bodyTail.Copy(other.bodyTail);
    filePiece.SetDataSize(0);
    filePieceAt = 0;
    fileName = other.fileName;
    dataCallback = other.dataCallback;
    owner = other.owner;
    userData = other.userData;
    pauseCallback = other.pauseCallback;
    pauseUserData = other.pauseUserData;
    pauseContext = other.pauseContext;
    cancelCallback = other.cancelCallback;
    cancelUserData = other.cancelUserData;
    cancelContext = other.cancelContext;
    responseHeader = other.responseHeader;
    responseData.Copy(other.responseData);
    contentLength = other.contentLength;
    cookies = other.cookies;
    lengthUnknown = other.lengthUnknown;
    chunked = other.chunked;
    chunkState = other.chunkState;
    complete = other.complete;
    paused = other.paused;
    statusAccepted = other.statusAccepted;
    gotData = other.gotData;
    redirectCount = other.redirectCount;
    replyLimit = other.replyLimit;
    replySeconds = other.replySeconds;
    age = other.age;
    byteCount = other.byteCount;
    deliveredCount = other.deliveredCount;
    lastResult = other.lastResult;
    hostKey = other.hostKey;
    sendPending = other.sendPending;
    sendBuffer.Copy(other.sendBuffer);
    sendOffset = other.sendOffset;
    networkManager = other.networkManager;
    connectHost = other.connectHost;
    port = other.port;
    transportKind = other.transportKind;
    secure = other.secure;
    transportError = other.transportError;
    finished = other.finished;
    failed = other.failed;
    ownTransport = other.ownTransport;
    origin = other.origin;
    stage = std::exchange(other.stage, static_cast<u8>(kStageResolve));
    hostLookup = std::move(other.hostLookup);
    proxyLookup = std::move(other.proxyLookup);
    hostResolved = other.hostResolved;
    proxyResolved = other.proxyResolved;
    throughProxy = other.throughProxy;
    hostAddress = other.hostAddress;
    proxyAddress = other.proxyAddress;
    proxyPort = other.proxyPort;
    handshakeEvents = other.handshakeEvents;
    // The connection changes hands: the old record must not close it.
    socket = std::exchange(other.socket, -1);
    ssl = std::exchange(other.ssl, nullptr);
    sslContext = std::exchange(other.sslContext, nullptr);
    timer.Reset();
}

u32 HTTPRequest::GetRequestLength() const
{
    return sendBuffer.GetLength() +
           (kind != kHTTPRequestGet ? body.GetLength() + bodyFileLength + bodyTail.GetLength() : 0);
}

u32 HTTPRequest::SpanAt(u32 offset, bool mayRead, const u8*& at)
{
    at = nullptr;
    if (offset < sendBuffer.GetLength()) {
        at = sendBuffer.GetData() + offset;
        return sendBuffer.GetLength() - offset;
    }
    if (kind == kHTTPRequestGet)
        return 0;
    offset -= sendBuffer.GetLength();
    if (offset < body.GetLength()) {
        at = body.GetData() + offset;
        return body.GetLength() - offset;
    }
    offset -= body.GetLength();
    if (offset < bodyFileLength) {
        if (offset < filePieceAt || offset - filePieceAt >= filePiece.GetLength()) {
            if (!mayRead)
                return 0;
            // The file's bytes are read here, a piece at a time, never held whole.
            const u32 piece = std::min(kFilePieceSize, bodyFileLength - offset);
            const u64 from = bodyFileOffset + offset;
            filePieceAt = offset;
            if (from > 0xFFFFFFFFu || !filePiece.LoadFromFile(bodyFile.GetBuffer(), static_cast<u32>(from), piece) ||
                filePiece.GetLength() != piece) {
                filePiece.SetDataSize(0);
                return 0;
            }
        }
        at = filePiece.GetData() + (offset - filePieceAt);
        return filePiece.GetLength() - (offset - filePieceAt);
    }
    offset -= bodyFileLength;
    if (offset < bodyTail.GetLength()) {
        at = bodyTail.GetData() + offset;
        return bodyTail.GetLength() - offset;
    }
    return 0;
}

EngineCore::u64 HTTPRequest::GetQueuedBytes() const
{
    return sizeof(HTTPRequest) + url.GetCharacterCount() + host.GetCharacterCount() + headers.GetCharacterCount() +
           rangeHeader.GetCharacterCount() + fileName.GetCharacterCount() + cookies.GetCharacterCount() +
           connectHost.GetCharacterCount() + body.GetCapacity() + sendBuffer.GetCapacity() +
           bodyFile.GetCharacterCount() + bodyTail.GetCapacity() +
           (bodyFileLength != 0 ? std::max(filePiece.GetCapacity(), kFilePieceSize) : filePiece.GetCapacity());
}

EngineCore::u64 HTTPRequest::GetReceiveBytes() const
{
    // Until the request text is sent, sendBuffer holds it and its share (GetQueuedBytes) counts it.
    return responseData.GetCapacity() + responseHeader.GetCharacterCount() +
           (sendPending == 0 ? sendBuffer.GetCapacity() : 0);
}

bool HTTPRequest::MakeReceiveRoom(Buffer& into, u32 extra)
{
    const u64 needed = u64(into.GetLength()) + extra;
    const u32 capacity = into.GetCapacity();
    if (needed <= capacity)
        return true;
    if (origin != EngineCore::Origin::Game)
        return into.MakeRoom(extra);
    const u32 next = EngineCore::Growth::NextCapacity(capacity, needed, EngineCore::StorageBlock::MaxCount(1),
                                                      Buffer::kMinimumGrowth);
    if (next == 0)
        return false;
    const u64 held = receiveShare.GetBytes();
    if (!receiveShare.TakeUpTo(needed - capacity, next - capacity, "An HTTP reply's received bytes")) {
        receiveRefused = 1;
        return false;
    }
    if (!into.Reserve(capacity + static_cast<u32>(receiveShare.GetBytes() - held))) {
        receiveShare.ShrinkTo(held);
        return false;
    }
    return true;
}

void HTTPRequest::ShrinkReceiveShare()
{
    receiveShare.ShrinkTo(GetReceiveBytes());
}

bool HTTPRequest::Send()
{
    if (stage != kStageOpen)
        return false;
    for (u32 pass = 0; pass < kSendPiecesPerPass && sendPending != 0; ++pass) {
        i32 sent = TransportSend(sendBuffer, sendOffset);
        if (transportError != 0)
            return false;
        if (sent <= 0)
            break;
        byteCount += static_cast<u64>(sent);
        sendOffset += static_cast<u32>(sent);
        if (sendOffset >= GetRequestLength()) {
            // The request text is let go: the reply's header collects in sendBuffer from here on,
            // charged as it grows (MakeReceiveRoom), and the share keeps what is still queued.
            sendBuffer.Reallocate(0);
            filePiece.Reallocate(0);
            filePieceAt = 0;
            sendOffset = 0;
            headerSearched = 0;
            sendPending = 0;
            byteCount = 0;
            budget.ShrinkTo(GetQueuedBytes());
        }
        timer.Reset();
    }
    return true;
}

void HTTPRequest::Fail()
{
    transportError = 1;
    statusAccepted = 0;
    complete = 1;
}

bool HTTPRequest::IsAcceptedStatus() const
{
    const i32 code = MessageParser_HTTP::ReadStatusCode(responseHeader);
    if (rangeHeader.IsEmpty())
        return code == 200 || (code == 204 && IsUpload());
    // A resumed request continues what was delivered: only the rest of the body, from the byte
    // it asked for, does. A server that ignores the range sends the whole body again (200),
    // which would be stored after the part already kept.
    u64 first = 0;
    return code == 206 && MessageParser_HTTP::ReadContentRangeStart(responseHeader, first) &&
           first == deliveredCount;
}

bool HTTPRequest::ReadHeader()
{
    // A header trickled a byte per read is searched once, not once per read.
    if (!MessageParser_HTTP::SplitHeader(sendBuffer, responseHeader, responseData, &headerSearched)) {
        // A header that never ends would grow without bound.
        if (sendBuffer.GetLength() > MessageParser_HTTP::kMaxHeaderSize)
            Fail();
        return false;
    }
    sendBuffer.SetDataSize(0);
    headerSearched = 0;
    statusAccepted = IsAcceptedStatus() ? 1 : 0;
    bool otherCoding = false;
    chunked = MessageParser_HTTP::IsChunked(responseHeader, otherCoding) ? 1 : 0;
    chunkState = HTTPChunkState();
    // Its bytes now lie in the header's text and responseData; only chunks still come through it.
    if (chunked == 0)
        sendBuffer.Reallocate(0);
    if (otherCoding) {
        // A coding we cannot undo would be stored as it came.
        Fail();
        return false;
    }
    bool present = false;
    u64 length = 0;
    byteCount = responseData.GetLength();
    if (statusAccepted != 0 && MessageParser_HTTP::ReadStatusCode(responseHeader) == 204) {
        // No Content: the reply ends with its header, whatever else the server sends or says.
        responseData.SetDataSize(0);
        byteCount = 0;
        contentLength = 0;
        lengthUnknown = 0;
        chunked = 0;
        return true;
    }
    if (chunked != 0) {
        // The chunks say where the body ends; a Content-Length beside them is not used.
        contentLength = 0;
        lengthUnknown = 1;
        sendBuffer.Swap(responseData);
        byteCount = 0;
        if (!DecodeChunks())
            return false;
    } else if (MessageParser_HTTP::ReadContentLength(responseHeader, length, present)) {
        contentLength = length;
        lengthUnknown = 0;
        CutAtLength();
    } else if (present) {
        Fail();
        return false;
    } else {
        lengthUnknown = 1;
    }
    return true;
}

bool HTTPRequest::DecodeChunks()
{
    // Decoded bytes are never more than the raw ones: their room is taken before they are made.
    if (!MakeReceiveRoom(responseData, sendBuffer.GetLength())) {
        if (receiveRefused == 0)
            Fail();
        return false;
    }
    u32 before = responseData.GetLength();
    MessageParser_HTTP::ChunkResult result = MessageParser_HTTP::DecodeChunks(chunkState, sendBuffer, responseData);
    byteCount += responseData.GetLength() - before;
    if (result == MessageParser_HTTP::kChunkMalformed) {
        Fail();
        return false;
    }
    if (result == MessageParser_HTTP::kChunkEnd) {
        // Whole now: the length is known and what follows the last chunk is not the body's.
        sendBuffer.SetDataSize(0);
        lengthUnknown = 0;
        contentLength = chunkState.decoded;
    }
    return true;
}

void HTTPRequest::CutAtLength()
{
    // responseData holds the body bytes from `first` to byteCount.
    u64 first = byteCount - responseData.GetLength();
    if (lengthUnknown == 0 && byteCount > contentLength) {
        responseData.SetDataSize(contentLength > first ? static_cast<u32>(contentLength - first) : 0);
        byteCount = contentLength;
    }
}

bool HTTPRequest::Receive()
{
    if (stage != kStageOpen)
        return false;
    bool hadHeader = HasHeader();
    // Body bytes go straight to responseData; header bytes, and chunked bytes before they are
    // decoded, collect in sendBuffer first.
    Buffer& into = hadHeader && chunked == 0 ? responseData : sendBuffer;
    // The room is made (and a game's request charged for it) before anything is read into it.
    const u32 room = hadHeader ? 0x10000 : 0x4000;
    if (into.GetCapacity() - into.GetLength() < room && !MakeReceiveRoom(into, room)) {
        if (receiveRefused != 0)
            return true;
        transportError = 1;
        return false;
    }
    i32 received = TransportReceive(into);
    if (received == kReceiveNothingYet)
        return false;
    if (received <= 0) {
        if (transportError != 0)
            return false;
        // A readable socket with nothing pending is the peer's end of stream.
        complete = HasHeader() && (lengthUnknown != 0 ? chunked == 0 : byteCount >= contentLength)
                       ? 1
                       : 0;
        if (!HasHeader() && received == 0)
            Fail();
        // The stream ended before the body its header announced (or its last chunk): the
        // transfer failed.
        else if (received == 0 && complete == 0)
            failed = 1;
        return complete != 0 || failed != 0;
    }
    if (!hadHeader) {
        // The split copies the bytes read (at most all of them) into the header's text and
        // responseData: their room is taken first, then the share is brought to what is held.
        if (origin == EngineCore::Origin::Game &&
            !receiveShare.Take(sendBuffer.GetLength(), "An HTTP reply's received bytes")) {
            receiveRefused = 1;
            return true;
        }
        const bool read = ReadHeader();
        // Counted, not refused: at most a block's least size more than was just taken.
        if (origin == EngineCore::Origin::Game)
            receiveShare.Recount(GetReceiveBytes());
        if (!read)
            return transportError != 0 || receiveRefused != 0;
    } else if (chunked != 0) {
        if (!DecodeChunks())
            return true;
    } else {
        byteCount += static_cast<u64>(received);
        CutAtLength();
    }
    complete = lengthUnknown == 0 && byteCount >= contentLength && HasHeader() ? 1 : 0;
    timer.Reset();
    return statusAccepted == 0 || complete != 0;
}

void HTTPRequest::ApplyResult(i32 result, u32 offered)
{
    i32 previous = lastResult;
    lastResult = result;
    switch (result) {
    case kResultDone:
        deliveredCount += offered;
        CollectCookies();
        responseData.Reallocate(0);
        ShrinkReceiveShare();
        break;
    case kResultNotConsumed:
        // While held the peer is not at fault: waiting on the consumer does not time out.
        if (previous != result || IsHeld())
            timer.Reset();
        break;
    case kResultFailed:
        // A game can ask for failing transfers in a loop: their lines are its own to spend. A
        // reply the budget refused has had its line from the budget.
        if (receiveRefused == 0 && EngineCore::LogBudget::Game().Admit(url.GetLength() + 24))
            Log::WarningF(kLogHTTP, "%s cannot be processed.", url.GetBuffer());
        deliveredCount += offered;
        responseData.Reallocate(0);
        ShrinkReceiveShare();
        break;
    case kResultWaiting:
        if (HasHeader() && lengthUnknown == 0)
            timer.Reset();
        break;
    case kResultPause:
        SetPaused(true);
        break;
    default:
        deliveredCount += offered;
        responseData.SetDataSize(0);
        if (previous != result)
            timer.Reset();
        break;
    }
}

bool HTTPRequest::Deliver()
{
    if (dataCallback == nullptr) {
        lastResult = 0;
        if (HasHeader()) {
            responseData.Reallocate(0);
            ShrinkReceiveShare();
        }
        CollectCookies();
        return HasHeader();
    }
    u32 offered = responseData.GetLength();
    const u8* data = offered > 0 ? responseData.GetData() : nullptr;
    i32 length = statusAccepted != 0 ? static_cast<i32>(offered) : kResultFailed;
    i32 result = dataCallback(data, length, contentLength, complete != 0, responseHeader, owner, userData);
    ApplyResult(result, offered);
    return result == kResultDone || result == kResultFailed;
}

void HTTPRequest::CollectCookies()
{
    // The reply's cookies, once: a request delivered over several frames does not repeat them.
    cookies.Empty();
    MessageParser_HTTP::GetHeaderInfo(responseHeader, kHTTPHeaderCookies, &cookies);
}

void HTTPRequest::SetPaused(bool on)
{
    if ((paused != 0) == on)
        return;
    paused = on ? 1 : 0;
    Disconnect();
    timer.Reset();
    finished = 0;
    if (!on)
        return;
    responseHeader.Empty();
    // A paused request waits in the queue, where it holds what a queued one does: the body it had
    // read (up to kHoldSize) and the bytes of a header or of chunks are let go, not kept for the
    // resumed reply.
    responseData.Reallocate(0);
    sendBuffer.Reallocate(0);
    ShrinkReceiveShare();
    complete = 0;
    if (byteCount != 0) {
        rangeHeader = "Range: bytes=";
        String first;
        first.Format("%llu", static_cast<unsigned long long>(deliveredCount));
        rangeHeader.Append(first).Append("-\n");
    }
    RebuildRequestText();
    byteCount = 0;
}

bool HTTPRequest::UpdatePause()
{
    i32 stay = pauseCallback != nullptr ? pauseCallback(pauseUserData, pauseContext) : 0;
    SetPaused(stay != 0);
    return paused == 0;
}

bool HTTPRequest::IsCancelled()
{
    return cancelCallback != nullptr && cancelCallback(cancelUserData, cancelContext) != 0;
}

bool HTTPRequest::IsTimedOut()
{
    float elapsed = timer.Update();
    float limit = static_cast<float>(networkManager != nullptr ? networkManager->GetSocketTimeout()
                                                               : NetworkManager::kDefaultSocketTimeout);
    return HasHeader() ? elapsed > limit : elapsed > 2.0f * limit;
}

i32 HTTPRequest::TransportSend(const Buffer& data, u32 offset)
{
    return transportKind == 1 ? SocketSend(data, offset) : 0;
}

i32 HTTPRequest::TransportReceive(Buffer& data)
{
    return transportKind == 1 ? SocketReceive(data) : 0;
}

void HTTPRequest::Disconnect()
{
    if (transportKind == 1)
        SocketClose();
}

} // namespace Corvane::ClientCore
