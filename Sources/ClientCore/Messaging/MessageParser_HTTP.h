#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {
class AIVariable;
class CommandBuffer;
class Game;
class XMLNode;
} // namespace Corvane::EngineCore

namespace Corvane::ClientCore {

class EnvironmentReply;
class NetworkManager;

// Selector of MessageParser_HTTP::GetHeaderInfo.
enum HTTPHeaderQuery : EngineCore::u32 {
    kHTTPHeaderStatusAccepted = 1, // out: u8, 1 when the status line says 200
    kHTTPHeaderCookies = 2,        // out: String, appended to
    kHTTPHeaderContentLength = 4,  // out: i64
};

// Where the decoding of a chunked body stands between two arrivals of bytes.
struct HTTPChunkState {
    enum Stage : EngineCore::u8 { kSize, kData, kDataEnd, kTrailer, kEnd };
    Stage stage = kSize;
    EngineCore::u64 left = 0;    // bytes of the current chunk still to come
    EngineCore::u64 decoded = 0; // body bytes decoded so far
    EngineCore::u32 trailer = 0; // trailer bytes read so far
};

// Reads what the HTTP layer receives: the end of a response header and the values of its lines.
// Header names match whole and without regard to case, at the start of a header line.
class MessageParser_HTTP {
public:
    using String = EngineCore::String;
    using Buffer = EngineCore::Buffer;
    using u32 = EngineCore::u32;

    // A header block that has not ended within this many bytes is refused.
    static constexpr u32 kMaxHeaderSize = 0x10000;

    // A chunk-size or trailer line longer than this is refused.
    static constexpr u32 kMaxChunkLine = 4096;
    // The most bytes a body may have, by its Content-Length, its chunks or a range: counts and
    // offsets of a transfer are 64-bit and stay within 63 bits.
    static constexpr EngineCore::u64 kMaxBodyBytes = 0x7FFFFFFFFFFFFFFFull;

    // The header block ends at the first blank line, "\r\n" or bare "\n" ended, whichever comes first.
    // With `searched`, a header that arrives in pieces is searched once: the search starts where
    // the previous one on the same bytes stopped (0 for new bytes, past their length: from the
    // start) and, when no end was found, leaves there the position to resume from.
    static bool SplitHeader(const Buffer& received, String& header, Buffer& body, u32* searched = nullptr);
    // The status code of the status line ("HTTP/x.y NNN reason"); -1 when the header does not
    // begin with one. Nothing else in the header counts.
    static EngineCore::i32 ReadStatusCode(const String& header);
    // The header names the chunked transfer coding (Transfer-Encoding: chunked); `other` is set
    // when it names any coding other than chunked or identity, which the client cannot decode.
    static bool IsChunked(const String& header, bool& other);
    enum ChunkResult { kChunkMore, kChunkEnd, kChunkMalformed };
    // Decodes the chunked bytes of `raw` into `out` and removes what it used from `raw` (a
    // line cut by the end of the bytes stays for the next call). Sizes, line ends and the
    // total are checked: anything malformed is kChunkMalformed, never stored.
    static ChunkResult DecodeChunks(HTTPChunkState& state, Buffer& raw, Buffer& out);
    static u32 GetHeaderInfo(const String& header, u32 query, void* out);

    // Finds the header line `name` at or after `start`; its value runs from after the ':' to the
    // line end or the first ';', trimmed of ' ', '"' and ';'. Returns the position after the
    // line, kInvalidIndex when there is no such line.
    static u32 FindHeaderValue(const String& header, const char* name, u32 start, String& value);
    // Data callback of the environment download and of the authentication POST; the user data
    // is the NetworkManager. A whole reply is handed to the manager, which has it read off the
    // main thread and applies it to its NetworkEnvironment in a later update.
    static EngineCore::i32 OnNetworkEnvironment(const EngineCore::u8* data, EngineCore::i32 length,
                                                EngineCore::u64 contentLength, bool complete, const String& header, void* owner,
                                                void* userData);
    // The same; `configuration` marks the start-up configuration's reply, and `queued` tells
    // whether the reply was handed over to be read.
    static EngineCore::i32 ReceiveNetworkEnvironment(const EngineCore::u8* data, EngineCore::i32 length, bool complete,
                                                     NetworkManager* manager, bool configuration, bool& queued);
    // Reads and applies a network-environment text at once, on the calling thread (a local file).
    static void ReadNetworkEnvironment(const EngineCore::u8* data, u32 length, NetworkManager& manager);
    // Applies a reply that has been read: its tree is the game manager's document already (empty
    // when it did not parse), its server list is in `reply`.
    static void ApplyNetworkEnvironment(NetworkManager& manager, EnvironmentReply& reply, bool parsed);
    using DataCallback = EngineCore::i32 (*)(const EngineCore::u8*, EngineCore::i32, EngineCore::u64, bool, const String&, void*,
                                             void*);
    static DataCallback GetNetworkEnvironmentCallback() { return &OnNetworkEnvironment; }
    // The text with the values of session attributes replaced, for the log.
    static String MaskSessions(const String& text);
    // Bytes of a reply the log keeps: a reply may be megabytes, and is logged each time it comes.
    static constexpr EngineCore::u32 kLoggedReplyBytes = 4096;
    // What the log shows of a reply: its sessions masked (masked first, so that a value cut at
    // the end shows none of itself), at most kLoggedReplyBytes of it (whole UTF-8 characters),
    // then how many bytes were left out.
    static String LogExcerpt(const String& text);

    // User nodes: the user's environment name and variables.
    static bool ParseUser(const EngineCore::XMLNode* node, EngineCore::Game* game);
    static String ParseVariable(EngineCore::AIVariable* variable, const EngineCore::XMLNode* node);
    // Peeks into a serialised AI message at the read position, which stays where it is.
    static bool PeekMessageTarget(const EngineCore::CommandBuffer& buffer, u32& userID, u32& sceneID);
    static u32 PeekEventKey(const EngineCore::CommandBuffer& buffer, String& key, EngineCore::u8& argumentCount);

    // Reads a decimal Content-Length; false when absent, malformed or beyond kMaxBodyBytes.
    static bool ReadContentLength(const String& header, EngineCore::u64& length, bool& present);
    // The first byte of a "Content-Range: bytes FIRST-LAST/TOTAL" value; false when absent or
    // malformed.
    static bool ReadContentRangeStart(const String& header, EngineCore::u64& first);
};

} // namespace Corvane::ClientCore
