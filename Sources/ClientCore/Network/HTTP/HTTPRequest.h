#pragma once

#include "ClientCore/Messaging/MessageBuilder_HTTP.h"
#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "EngineCore/Kernel/Origin.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Timer.h"

#include <memory>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace Corvane::ClientCore {

class NameLookup;
class NetworkManager;

enum HTTPRequestKind : EngineCore::u32 {
    kHTTPRequestGet = 1,
    kHTTPRequestPost = 2,
    kHTTPRequestFilePost = 3,
};

// Data callback: (bytes or null, their count or -2 when the status was not accepted, content
// length (64-bit, as every count of a transfer), complete flag, response header, owner, user
// data) -> code (see HTTPRequest::Deliver). A positive code means the bytes were taken.
using HTTPDataCallback = EngineCore::i32 (*)(const EngineCore::u8* data, EngineCore::i32 length,
                                             EngineCore::u64 contentLength, bool complete,
                                             const EngineCore::String& header, void* owner, void* userData);
// Pause query: non-zero while the request must stay paused. Cancel query: non-zero to drop it.
using HTTPPauseCallback = EngineCore::i32 (*)(void* userData, void* context);
using HTTPCancelCallback = EngineCore::i32 (*)(void* userData, void* context);

// One HTTP or HTTPS transfer: its request text, connection, response and counters. The
// worker thread has names resolved on the name resolver's threads, then connects,
// handshakes, sends and receives with it held, on non-blocking sockets only: no step waits on
// the peer. The main thread delivers and decides completion, pause, redirects and every
// time limit.
class HTTPRequest {
public:
    using u8 = EngineCore::u8;
    using u32 = EngineCore::u32;
    using u64 = EngineCore::u64;
    using i32 = EngineCore::i32;
    using String = EngineCore::String;
    using Buffer = EngineCore::Buffer;

    static constexpr i32 kResultDone = 0;
    static constexpr i32 kResultNotConsumed = -1;
    static constexpr i32 kResultFailed = -2;
    static constexpr i32 kResultWaiting = -16;
    static constexpr i32 kResultPause = -256;
    // SocketReceive: bytes were pending but none could be decoded yet (a partial TLS record).
    static constexpr i32 kReceiveNothingYet = -3;
    static constexpr u32 kSendPieceSize = 512;
    // Pieces sent per worker pass: one piece per pass would cap uploads far below the link.
    static constexpr u32 kSendPiecesPerPass = 128;
    // 512-byte pieces handed to the socket in one call (the most one sendmsg takes).
    static constexpr u32 kPiecesPerSend = 1024;
    // Undelivered body bytes at which the worker stops reading the socket until the main thread
    // delivers them: a consumer that is behind (a slow frame, a cache waiting for its disk)
    // slows the sender down instead of growing memory without bound.
    static constexpr u32 kHoldSize = 0x100000;
    // Bytes of a posted file read at a time (see CreateFilePostFrom).
    static constexpr u32 kFilePieceSize = 0x40000;

    // `origin` says who named the URL (see `origin` below).
    static HTTPRequest* CreateGet(EngineCore::Origin origin, const String& url, const String& cookie,
                                  NetworkManager* manager);
    // Takes the bytes of `body`, which is left empty; `marks` are those of all of its bytes.
    static HTTPRequest* CreatePost(EngineCore::Origin origin, const String& url, const String& cookie, Buffer& body,
                                   const MessageBuilder_HTTP::FormMarks& marks, NetworkManager* manager);
    static HTTPRequest* CreateFilePost(EngineCore::Origin origin, const String& url, const String& cookie,
                                       const Buffer& fileData, const String& fileName, NetworkManager* manager);
    // The same post of `length` bytes of the file at `path` from `offset`: they are read as they
    // are sent, on the worker, a piece at a time (a file that no longer holds them fails the
    // request). Null when the request text would pass 4 GiB.
    static HTTPRequest* CreateFilePostFrom(EngineCore::Origin origin, const String& url, const String& cookie,
                                           const String& path, u64 offset, u64 length, const String& fileName,
                                           NetworkManager* manager);
    // The request that follows a redirect of `old` to `target` (an absolute URL), with the
    // origin of `old`.
    static HTTPRequest* CreateFollowUp(const HTTPRequest& old, const String& target);
    ~HTTPRequest();
    HTTPRequest(const HTTPRequest&) = delete;
    HTTPRequest& operator=(const HTTPRequest&) = delete;

    bool Send();
    bool Receive();
    bool Deliver();
    // Takes the cookies the response header sets into `cookies`.
    void CollectCookies();
    void SetPaused(bool on);
    bool UpdatePause();
    bool IsCancelled();
    bool IsTimedOut();
    void ResetTimer() { timer.Reset(); }
    void SetConnection(const String& hostName, i32 portNumber, bool isSecure);
    // Moves everything but the slot and the header check from `other`, connection included.
    void CopyFrom(HTTPRequest& other);
    // Rebuilds the request text for the current URL, headers and range; `hostCookies`, when not
    // empty, go in as the Cookie line at `cookieAt`.
    void RebuildRequestText(const String& hostCookies = String());

    bool IsPaused() const { return paused != 0; }
    bool IsOwnTransport() const { return ownTransport != 0; }
    bool IsConnected() const { return socket != -1; }
    bool IsDone() const { return finished != 0 || failed != 0; }
    bool HasHeader() const { return !responseHeader.IsEmpty(); }
    // The header announced a length that the body has not reached.
    bool IsShort() const
    {
        return HasHeader() && lengthUnknown == 0 && byteCount < contentLength;
    }
    // Reading waits for a delivery (see kHoldSize). A consumer that asked for more bytes before
    // it can take any (kResultWaiting) is never held.
    bool IsHeld() const
    {
        return (HasHeader() && lastResult != kResultWaiting && responseData.GetLength() >= kHoldSize) ||
               IsOverReplyLimit() || receiveRefused != 0;
    }
    // Past its reply limit a request is not read any more: the main thread fails it.
    // (Before the header, byteCount counts the request bytes sent.)
    bool IsOverReplyLimit() const
    {
        return replyLimit != 0 && HasHeader() && byteCount > replyLimit;
    }
    // True once the request has lived longer than its time limit, progress or not.
    bool IsPastTimeLimit() { return replySeconds != 0 && age.Update() > static_cast<float>(replySeconds); }

    // Where the connection stands. The worker moves a request from stage to stage as its socket
    // becomes ready; a closed connection starts again at kStageResolve.
    enum Stage : u8 {
        kStageResolve,    // its host (and SOCKS proxy) still to be looked up, off the lock
        kStageConnect,    // addresses known: the socket is to be opened
        kStageConnecting, // TCP connect under way
        kStageProxyReply, // the SOCKS request sent, its reply awaited
        kStageHandshake,  // TLS handshake under way
        kStageOpen,       // the request text and the reply may flow
    };
    // At kStageResolve: starts the look-ups of the host (and SOCKS proxy) on the name resolver's
    // threads, or takes their answers once both are done (true: on to kStageConnect). Never
    // waits: a name server that does not answer holds only this request, until its connect limit.
    bool AdvanceLookup();
    // Stores what the look-ups found and moves on to kStageConnect.
    void TakeAddresses(bool hostFound, u32 hostIPv4, bool proxyFound, u32 proxyIPv4);
    // Opens the socket of a request at kStageConnect without waiting for the connection.
    void BeginConnect();
    // The events the worker polls for while the request connects (0 once it is open).
    short ConnectEvents() const;
    // Moves the connection on after a poll reported `events` on its socket.
    void AdvanceConnection(short events);
    bool IsOpen() const { return stage == kStageOpen; }
    // True once its look-up and connecting (TCP, SOCKS and TLS) have taken longer than the
    // connect limit; the time it waited for a stream with its addresses known is not counted.
    bool IsPastConnectLimit();
    void ResetConnectTimer() { connectAge.Reset(); }
    // Its host's look-up is under way (started at kStageResolve, not yet taken).
    bool IsLookingUp() const { return hostLookup != nullptr; }

    // Loopback, link-local and unspecified addresses (IPv4 or IPv6, mapped forms included):
    // where a game's URL must not lead.
    static bool IsLocalAddress(const void* socketAddress);
    // What the request holds from its making to its slot: its record, texts and request bytes.
    // A game's request takes this from the game budget when it is queued.
    u64 GetQueuedBytes() const;
    // What the request holds while it receives: the body read and not yet delivered (all of it
    // for a consumer that waits for the whole reply), the reply's header, and the header or
    // chunked bytes collecting in sendBuffer once the request text is sent. A game's request
    // takes each growth of these from the game budget before it reads into it (receiveShare).
    u64 GetReceiveBytes() const;
    // Length of the request text: the head in sendBuffer, then the body of a POST.
    u32 GetRequestLength() const;
    // The bytes of the request text from `offset` that lie together in memory (the head, the
    // body, a piece of a posted file, the body's tail), `at` their start; 0 at the end, when a
    // file's piece would have to be read and `mayRead` is false, or when it cannot be read.
    u32 SpanAt(u32 offset, bool mayRead, const u8*& at);
    // Sends from `data` at `offset`; returns the bytes taken.
    i32 TransportSend(const Buffer& data, u32 offset);
    i32 TransportReceive(Buffer& data);
    void Disconnect();
    void ReleaseTransport() { Disconnect(); }

    // Kind 1 (sockets) transport.
    i32 SocketSend(const Buffer& data, u32 offset);
    i32 SocketReceive(Buffer& data);
    void SocketClose();
    // Bytes held inside the TLS layer that the socket no longer shows as pending.
    bool HasBufferedBytes() const;

    u32 kind = kHTTPRequestGet;
    String url;
    String host;
    String headers;
    // Where in `headers` its host's cookies go once it is sent (HTTPConnectionManager::Launch
    // adds them then, so a queued request holds no copy of them); kInvalidIndex when it sends
    // none of its host's: its maker gave a cookie text of its own, or it follows a redirect to
    // another host.
    u32 cookieAt = EngineCore::kInvalidIndex;
    String rangeHeader;
    Buffer body;
    // A file posted from disk (CreateFilePostFrom): `bodyFileLength` bytes of `bodyFile` from
    // `bodyFileOffset` go between `body` (the multipart head) and `bodyTail`; `filePiece` holds
    // the part read last, from `filePieceAt` in the file's bytes.
    String bodyFile;
    u64 bodyFileOffset = 0;
    u32 bodyFileLength = 0;
    Buffer bodyTail;
    Buffer filePiece;
    u32 filePieceAt = 0;
    String fileName;
    HTTPDataCallback dataCallback = nullptr;
    void* owner = nullptr;
    void* userData = nullptr;
    HTTPPauseCallback pauseCallback = nullptr;
    void* pauseUserData = nullptr;
    void* pauseContext = nullptr;
    HTTPCancelCallback cancelCallback = nullptr;
    void* cancelUserData = nullptr;
    void* cancelContext = nullptr;
    String responseHeader;
    Buffer responseData;
    u64 contentLength = 0;
    String cookies;
    u8 lengthUnknown = 0;
    // The body comes in chunks: raw bytes collect in sendBuffer and are decoded into
    // responseData; the reply is complete at its last chunk.
    u8 chunked = 0;
    HTTPChunkState chunkState;
    u8 complete = 0;
    u8 paused = 0;
    u8 statusAccepted = 1;
    u8 gotData = 0;
    u8 headerChecked = 0;
    u8 redirectCount = 0;
    // Bytes of the body received (before the header: of the request sent) and handed to the
    // consumer: 64-bit, as every count and offset of a transfer.
    u64 byteCount = 0;
    u64 deliveredCount = 0;
    // Both timers run on the system clock: a peer's silence and a transfer's length are real
    // seconds, also when the game's clock is stepped (headless and unpaced, frames follow each
    // other far faster than 1/120 s).
    EngineCore::Timer timer{true};
    // Limits of a reply that its consumer collects whole (0: none), and the request's age,
    // which unlike `timer` no progress restarts.
    u32 replyLimit = 0;
    u32 replySeconds = 0;
    EngineCore::Timer age{true};
    i32 lastResult = 0;
    i32 slot = -1;
    u32 hostKey = 0;
    u8 sendPending = 0;
    Buffer sendBuffer;
    // Bytes of sendBuffer already sent: large bodies are not moved down after every piece.
    u32 sendOffset = 0;
    // Where the search for the end of a reply's header arriving in sendBuffer resumes.
    u32 headerSearched = 0;
    NetworkManager* networkManager = nullptr;
    String connectHost;
    i32 port = 80;
    u32 transportKind = 1;
    u8 secure = 0;
    int socket = -1;
    u8 transportError = 0;
    u8 finished = 0;
    u8 failed = 0;
    u8 ownTransport = 0;
    // Who named the URL. A game's: every address it connects to, redirects included, is checked
    // with the address rule, and the socket connects to exactly the address checked.
    EngineCore::Origin origin = EngineCore::Origin::Game;
    SSL* ssl = nullptr;
    SSL_CTX* sslContext = nullptr;
    u8 stage = kStageResolve;
    // The look-ups under way at kStageResolve (worker only); dropped, a late answer goes with them.
    std::shared_ptr<NameLookup> hostLookup;
    std::shared_ptr<NameLookup> proxyLookup;
    // What the worker found: IPv4 addresses in network order, each valid when its flag is set.
    u8 hostResolved = 0;
    u8 proxyResolved = 0;
    u8 throughProxy = 0;
    u32 hostAddress = 0;
    u32 proxyAddress = 0;
    i32 proxyPort = 0;
    // Poll events the TLS handshake waits for.
    short handshakeEvents = 0;
    u8 socksReply[8] = {};
    u32 socksReceived = 0;
    // Tells this request from a later one allocated at the same address while the worker
    // looked names up without the lock.
    u32 serial = 0;
    // Runs from the request's taking a slot (or, for a look-up made while it is queued, from the
    // look-up's start) to its open connection.
    EngineCore::Timer connectAge{true};
    // Seconds its look-up took while it was queued: part of its connect limit once it is slotted.
    float queuedLookupSeconds = 0;
    // The worker is moving its socket on (connecting, handshaking, sending, receiving) without
    // the manager's lock: the main thread leaves the request alone meanwhile. Changed under the lock.
    u8 inService = 0;
    // What a game's request holds of the game budget (see GetQueuedBytes); a redirect's
    // follow-up takes it over.
    EngineCore::GameBudgetShare budget;
    // What a game's request holds of the game budget while it receives (see GetReceiveBytes):
    // taken by the worker before a buffer grows, brought down when the bytes are delivered or let
    // go, given back when the request goes. Its own share, not the one above: a redirect's
    // follow-up takes that one over while the old request still holds its reply.
    EngineCore::GameBudgetShare receiveShare;
    // The budget refused the room for the next bytes: the request is not read any more and the
    // main thread delivers it as failed (the budget's line is its one line).
    u8 receiveRefused = 0;
    // Its place in the connection manager's queue (the manager's alone): its serial there (the
    // queue's order), the list it waits in, and its neighbours among the queued requests of its
    // owner.
    u64 queueSerial = 0;
    u8 queueList = 0;
    HTTPRequest* previousOfOwner = nullptr;
    HTTPRequest* nextOfOwner = nullptr;

private:
    HTTPRequest() = default;
    static HTTPRequest* Create(EngineCore::Origin origin, u32 kind, const String& url, NetworkManager* manager);
    void ApplyResult(i32 result, u32 offered);
    // Room for extra bytes past the length of `into` (responseData or sendBuffer), by the growth
    // rule; a game's request takes the growth from receiveShare first, and as much of it as the
    // budget has when the whole does not fit, so that it never reads more than the budget took.
    // False when the budget has not even room for `extra` (receiveRefused set) or no memory.
    bool MakeReceiveRoom(Buffer& into, u32 extra);
    // Brings receiveShare down to what the request still holds (after buffers were let go).
    void ShrinkReceiveShare();
    bool ReadHeader();
    // Status 200 is a success, and 204 (No Content) to an upload (a POST) too, with an empty reply;
    // a resumed request (one that asked for a range) takes only a 206 whose Content-Range starts
    // at the byte it asked for.
    bool IsUpload() const { return kind == kHTTPRequestPost || kind == kHTTPRequestFilePost; }
    bool IsAcceptedStatus() const;
    // Decodes the chunked bytes waiting in sendBuffer; false when they are malformed.
    bool DecodeChunks();
    // Drops body bytes past the announced length.
    void CutAtLength();
    void Fail();
    // A game's request to a local address: warns and answers true.
    bool RefusesAddress(const void* socketAddress);
    // Opens a non-blocking socket to `address` (IPv4, network order) and starts connecting.
    bool OpenTo(u32 address, i32 portNumber);
    // The direct connection could not be made: through the SOCKS proxy, if any, else failed.
    void ConnectThroughProxy();
    void ConnectFailed();
    // The TCP connection is up: the SOCKS request, the TLS handshake, or open.
    void Connected();
    void ReadSocksReply();
    void StartTLS();
    void ContinueHandshake();
};

} // namespace Corvane::ClientCore
