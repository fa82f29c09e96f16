#include "ClientCore/Messaging/MessageBuilder_HTTP.h"
#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "ClientCore/Network/NameResolver.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"

#include "SilentNameServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

using namespace Corvane::ClientCore;
using Corvane::EngineCore::Buffer;
using Corvane::EngineCore::Origin;
using Corvane::EngineCore::i32;
using Corvane::EngineCore::kInvalidIndex;
using Corvane::EngineCore::String;
using Corvane::EngineCore::u32;
using Corvane::EngineCore::u8;

namespace {

Buffer BufferOf(const std::string& text)
{
    Buffer buffer;
    buffer.AddData(static_cast<u32>(text.size()), text.data());
    return buffer;
}

std::string TextOf(const Buffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength());
}

} // namespace

TEST(HTTPMessages, GetRequestText)
{
    String header;
    MessageBuilder_HTTP::BuildGetHeader("s=1; ", "http://game.example/", header);
    Buffer out;
    ASSERT_TRUE(MessageBuilder_HTTP::BuildGetRequest("http://a/b", "a", header, &out));
    EXPECT_EQ(TextOf(out), "GET /b HTTP/1.0\r\nHost: a\r\nUser-Agent: Velkor WebPlayer\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
                           "Cookie: s=1; \r\nReferer: http://game.example/\r\n\r\n");
    EXPECT_FALSE(MessageBuilder_HTTP::BuildGetRequest("http://a/b", "a", header, nullptr));
}

TEST(HTTPMessages, PostBodies)
{
    struct Case {
        std::string body;
        std::string header;
        std::string sent;
    } cases[] = {
        {"a=1&b=2", "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nReferer: r\r\n"
                    "Content-Length: 7\r\nCookie: c=3; \r\n", "a=1&b=2"},
        {"<soap:Envelope/>", "Content-Type: text/xml; charset=utf-8\r\nConnection: close\r\nReferer: r\r\n"
                             "Content-Length: 16\r\nCookie: c=3; \r\n", "<soap:Envelope/>"},
        // An embedded header block with its own Referer replaces the builder's.
        {"X-A: 1\nReferer: mine\n\n0123456789", "Content-Type: application/x-www-form-urlencoded\r\n"
                                                "Connection: close\r\nX-A: 1\nReferer: mine\nContent-Length: 10\r\n"
                                                "Cookie: c=3; \r\n", "0123456789"},
        // A first "line" without ':' is not a header block: the body goes whole.
        {"a=1\n\nb", "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nReferer: r\r\n"
                     "Content-Length: 6\r\nCookie: c=3; \r\n", "a=1\n\nb"},
        // Both searches find theirs far apart, whichever comes first: past many '<' and '\n'.
        {"X-A: 1\n\n" + std::string(300, '<') + std::string(70000, 'x') + "<soap",
         "Content-Type: text/xml; charset=utf-8\r\nConnection: close\r\nReferer: r\r\nX-A: 1\nContent-Length: 70305\r\n"
         "Cookie: c=3; \r\n",
         std::string(300, '<') + std::string(70000, 'x') + "<soap"},
        {"X-S: <soap\nX-T: 1\n\nbody", "Content-Type: text/xml; charset=utf-8\r\nConnection: close\r\nReferer: r\r\n"
         "X-S: <soap\nX-T: 1\nContent-Length: 4\r\nCookie: c=3; \r\n", "body"},
        {std::string(300, '<') + std::string(70000, 'x') + "\nX-C: 3\n\n<soap",
         "Content-Type: text/xml; charset=utf-8\r\nConnection: close\r\nReferer: r\r\nContent-Length: 70314\r\n"
         "Cookie: c=3; \r\n", std::string(300, '<') + std::string(70000, 'x') + "\nX-C: 3\n\n<soap"},
    };
    for (const Case& c : cases) {
        String header;
        Buffer sent;
        MessageBuilder_HTTP::BuildPostHeader("c=3; ", "r", BufferOf(c.body), header, sent);
        EXPECT_EQ(std::string(header.GetBuffer()), c.header) << c.body;
        EXPECT_EQ(TextOf(sent), c.sent) << c.body;
    }
}

TEST(HTTPMessages, SoapEnvelopeIsFoundWhereverItStarts)
{
    // Many tags before the envelope, an envelope as the last bytes, and a cut-off "<soa" at the
    // very end, which is no envelope.
    struct Case {
        std::string body;
        bool soap;
    } cases[] = {
        {std::string(5000, '<') + "soap:Envelope/>", true},
        {"<a><b></b></a>" + std::string(70000, 'x') + "<soap", true},
        {std::string(3000, '<') + "<soa", false},
        {"<soa", false},
        {std::string(100000, 'p'), false},
    };
    for (const Case& c : cases) {
        String header;
        Buffer sent;
        MessageBuilder_HTTP::BuildPostHeader("", "", BufferOf(c.body), header, sent);
        std::string expected = std::string("Content-Type: ") +
                               (c.soap ? "text/xml; charset=utf-8" : "application/x-www-form-urlencoded") +
                               "\r\nConnection: close\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n";
        EXPECT_EQ(std::string(header.GetBuffer()), expected) << c.body.substr(0, 40);
        EXPECT_EQ(TextOf(sent), c.body);
    }
}

// A form's marks found piece by piece as it grows are those of the whole form, wherever the
// pieces cut "<soap" or the blank line, and a form cleared and filled again is looked at anew.
TEST(HTTPMessages, FormMarksFoundAsTheFormGrowsAreThoseOfTheWholeForm)
{
    const std::string forms[] = {"", "a=1&b=2", "X-A: 1\n\nbody <soap:Envelope>", "<soa<soap", "\n\n\n<so\nap <soap",
                                 "x\n", "abc\n\ndef\n\n<soap", std::string(200, '<') + "<soap" + std::string(100, '\n')};
    using Marks = MessageBuilder_HTTP::FormMarks;
    for (const std::string& text : forms) {
        auto at = [&](const char* what) {
            const std::size_t found = text.find(what);
            return found == std::string::npos ? kInvalidIndex : static_cast<u32>(found);
        };
        const u32 envelope = at("<soap");
        const u32 blank = at("\n\n");
        for (std::size_t first = 0; first <= text.size(); ++first) {
            for (std::size_t second = first; second <= text.size(); second += 1 + text.size() / 40) {
                Buffer form;
                Marks marks;
                const std::pair<std::size_t, std::size_t> pieces[] = {{0, first}, {first, second}, {second, text.size()}};
                for (auto [from, to] : pieces) {
                    form.AddData(static_cast<u32>(to - from), text.data() + from);
                    marks.Update(form);
                }
                ASSERT_EQ(marks.envelope, envelope) << text << " cut at " << first << ", " << second;
                ASSERT_EQ(marks.blank, blank) << text << " cut at " << first << ", " << second;
            }
        }
    }
    Buffer form = BufferOf("<soap\n\n");
    Marks marks;
    marks.Update(form);
    form.SetDataSize(0);
    form.AddData(3, "a=1");
    marks.Update(form);
    EXPECT_EQ(marks.envelope, kInvalidIndex);
    EXPECT_EQ(marks.blank, kInvalidIndex);
}

TEST(HTTPMessages, PostRequestTakesTheForm)
{
    NetworkManager manager;
    manager.Init(nullptr, nullptr);
    // A plain form is handed over whole; one with a header block leaves the block in the head.
    Buffer form = BufferOf("a=1&b=2");
    MessageBuilder_HTTP::FormMarks formMarks;
    formMarks.Update(form);
    HTTPRequest* plain = HTTPRequest::CreatePost(Origin::Player, "http://a/p", "", form, formMarks, &manager);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(form.GetLength(), 0u);
    EXPECT_EQ(TextOf(plain->body), "a=1&b=2");
    EXPECT_NE(TextOf(plain->sendBuffer).find("Content-Length: 7\r\n"), std::string::npos);
    EXPECT_EQ(plain->GetRequestLength(), plain->sendBuffer.GetLength() + 7);
    delete plain;

    Buffer block = BufferOf("X-A: 1\n\n0123");
    MessageBuilder_HTTP::FormMarks blockMarks;
    blockMarks.Update(block);
    HTTPRequest* withBlock = HTTPRequest::CreatePost(Origin::Player, "http://a/p", "", block, blockMarks, &manager);
    ASSERT_NE(withBlock, nullptr);
    EXPECT_EQ(TextOf(withBlock->body), "0123");
    std::string head = TextOf(withBlock->sendBuffer);
    EXPECT_NE(head.find("X-A: 1\nContent-Length: 4\r\n"), std::string::npos) << head;
    delete withBlock;
}

TEST(HTTPMessages, MultipartFilePost)
{
    String header;
    Buffer body;
    MessageBuilder_HTTP::BuildFilePostHeader("", "r", BufferOf("DATA"), "shot.png", header, body);
    std::string expected = "--MarloFile\r\nContent-Disposition: form-data; name=\"KWFile\"; filename=\"shot.png\"\r\n"
                           "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n"
                           "DATA\r\n--MarloFile--\r\n";
    EXPECT_EQ(TextOf(body), expected);
    EXPECT_EQ(std::string(header.GetBuffer()), "Referer: r\r\nContent-Type: multipart/form-data; boundary=MarloFile\r\n"
                                               "Connection: close\r\nContent-Length: " +
                                                   std::to_string(expected.size()) + "\r\n");
}

TEST(HTTPMessages, RequestTargetAndRange)
{
    NetworkManager manager;
    manager.Init(nullptr, nullptr);
    String url("http://h");
    HTTPRequest* request = HTTPRequest::CreateGet(Origin::Player, "http://a/b", "", &manager);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(TextOf(request->sendBuffer).substr(0, 16), "GET /b HTTP/1.0\r");
    request->byteCount = 1500;
    request->deliveredCount = 1000;
    request->SetPaused(true);
    std::string text = TextOf(request->sendBuffer);
    EXPECT_NE(text.find("Connection: close\r\nReferer: localhost\r\nRange: bytes=1000-\n\r\n"), std::string::npos) << text;
    delete request;
}

TEST(HTTPMessages, FormFieldsAreEncoded)
{
    NetworkManager manager;
    manager.Init(nullptr, nullptr);
    HTTPConnectionManager& http = *manager.GetHTTPConnectionManager();
    http.AddPostField("LOGIN", "me&PWD=x", 0);
    http.AddPostField("", "skipped", 0);
    http.AddPostField("PWD", "a b/c=d", 16);
    EXPECT_EQ(TextOf(http.GetPostData()), "LOGIN=me%26PWD%3Dx&PWD=a+b%2Fc%3Dd");
}

TEST(HTTPMessages, SplitHeader)
{
    String header;
    Buffer body;
    EXPECT_FALSE(MessageParser_HTTP::SplitHeader(BufferOf("HTTP/1.0 200 OK\r\nA: b\r\n"), header, body));
    ASSERT_TRUE(MessageParser_HTTP::SplitHeader(BufferOf("HTTP/1.0 200 OK\r\nA: b\r\n\r\nxyz"), header, body));
    EXPECT_STREQ(header.GetBuffer(), "HTTP/1.0 200 OK\r\nA: b\r\n\r\n");
    EXPECT_EQ(TextOf(body), "xyz");
    ASSERT_TRUE(MessageParser_HTTP::SplitHeader(BufferOf("HTTP/1.0 200 OK\nA: b\n\nq"), header, body));
    EXPECT_EQ(TextOf(body), "q");
    // The first blank line ends the header, whichever line ends it uses.
    ASSERT_TRUE(MessageParser_HTTP::SplitHeader(BufferOf("HTTP/1.0 200 OK\nA: b\n\nbody\r\n\r\nrest"), header, body));
    EXPECT_STREQ(header.GetBuffer(), "HTTP/1.0 200 OK\nA: b\n\n");
    EXPECT_EQ(TextOf(body), "body\r\n\r\nrest");
    ASSERT_TRUE(MessageParser_HTTP::SplitHeader(BufferOf("HTTP/1.0 200 OK\nA: b\n\r\nq\n\n"), header, body));
    EXPECT_EQ(TextOf(body), "q\n\n");
}

// A header that arrives a byte per read ends where a search of the whole would end it, each
// search resuming at most two bytes behind the end of what arrived.
TEST(HTTPMessages, TrickledHeaderIsSearchedOnce)
{
    for (const std::string reply : {"HTTP/1.0 200 OK\r\nA: b\r\nC: d\r\n\r\nxy", "HTTP/1.0 200 OK\nA: b\n\nxy",
                                     "HTTP/1.0 200 OK\nA: b\n\r\nxy", "HTTP/1.0 200 OK\r\nA:\r\r\n\r\n"}) {
        const size_t headerEnd = reply.rfind('\n') + 1;
        Buffer received;
        String header;
        Buffer body;
        u32 searched = 0;
        size_t arrived = 0;
        while (arrived < reply.size()) {
            received.AddData(1, reply.data() + arrived++);
            if (MessageParser_HTTP::SplitHeader(received, header, body, &searched))
                break;
            EXPECT_GE(searched + 2, received.GetLength()) << reply << " at " << arrived;
        }
        EXPECT_EQ(arrived, headerEnd) << reply;
        EXPECT_EQ(std::string(header.GetBuffer()), reply.substr(0, headerEnd)) << reply;
    }
}

// A chunked body decodes the same whether its bytes come at once or one by one; a size that
// overflows, a chunk whose data runs past its size and a line that never ends are refused.
TEST(HTTPMessages, ChunkedBodies)
{
    struct Case {
        const char* raw;
        MessageParser_HTTP::ChunkResult result;
        const char* body;
    } cases[] = {
        {"4\r\nWiki\r\n5;name=v\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nX-T: 1\r\n\r\n", MessageParser_HTTP::kChunkEnd,
         "Wikipedia in\r\n\r\nchunks."},
        {"3\nabc\n0\n\n", MessageParser_HTTP::kChunkEnd, "abc"},
        {"3\r\nabc\r\n", MessageParser_HTTP::kChunkMore, "abc"},
        // Sizes are 64-bit: a chunk of 4 GiB is announced, one past 63 bits is refused.
        {"100000000\r\nab", MessageParser_HTTP::kChunkMore, "ab"},
        {"7FFFFFFFFFFFFFFF\r\n", MessageParser_HTTP::kChunkMore, ""},
        {"8000000000000000\r\n", MessageParser_HTTP::kChunkMalformed, ""},
        {"10000000000000000\r\n", MessageParser_HTTP::kChunkMalformed, ""},
        {"3\r\nabcd\r\n0\r\n\r\n", MessageParser_HTTP::kChunkMalformed, "abc"},
        {"x\r\nabc\r\n", MessageParser_HTTP::kChunkMalformed, ""},
        {"-1\r\n", MessageParser_HTTP::kChunkMalformed, ""},
    };
    for (const Case& c : cases) {
        for (bool oneByOne : {false, true}) {
            HTTPChunkState state;
            Buffer raw;
            Buffer out;
            MessageParser_HTTP::ChunkResult result = MessageParser_HTTP::kChunkMore;
            for (size_t at = 0, size = std::strlen(c.raw); at < size && result == MessageParser_HTTP::kChunkMore;) {
                size_t n = oneByOne ? 1 : size;
                raw.AddData(static_cast<u32>(n), c.raw + at);
                at += n;
                result = MessageParser_HTTP::DecodeChunks(state, raw, out);
            }
            EXPECT_EQ(result, c.result) << c.raw << (oneByOne ? " (one by one)" : "");
            EXPECT_EQ(TextOf(out), c.body) << c.raw << (oneByOne ? " (one by one)" : "");
        }
    }
    HTTPChunkState state;
    Buffer raw;
    Buffer out;
    std::string endless(MessageParser_HTTP::kMaxChunkLine + 1, '0');
    raw.AddData(static_cast<u32>(endless.size()), endless.data());
    EXPECT_EQ(MessageParser_HTTP::DecodeChunks(state, raw, out), MessageParser_HTTP::kChunkMalformed);
}

// Counts and offsets past 2 and 4 GiB: a chunked body's decoded count goes on past them, and a
// Content-Range start past them is read whole.
TEST(HTTPMessages, CountsPastThirtyTwoBits)
{
    HTTPChunkState state;
    state.decoded = 0xFFFFFFF0ull;
    Buffer raw;
    Buffer out;
    const std::string chunk = "20\r\n" + std::string(32, 'x') + "\r\n";
    raw.AddData(static_cast<u32>(chunk.size()), chunk.data());
    EXPECT_EQ(MessageParser_HTTP::DecodeChunks(state, raw, out), MessageParser_HTTP::kChunkMore);
    EXPECT_EQ(state.decoded, 0x100000010ull);
    EXPECT_EQ(out.GetLength(), 32u);

    struct Case {
        const char* value;
        bool read;
        Corvane::EngineCore::u64 first;
    } cases[] = {
        {"bytes 2147483648-2147483649/2147483650", true, 2147483648ull},
        {"bytes 5000000000-5000000001/*", true, 5000000000ull},
        {"bytes 9223372036854775808-1/*", false, 0},
    };
    for (const Case& c : cases) {
        Corvane::EngineCore::u64 first = 0;
        const String header(("HTTP/1.1 206 Partial Content\r\nContent-Range: " + std::string(c.value) + "\r\n\r\n").c_str());
        EXPECT_EQ(MessageParser_HTTP::ReadContentRangeStart(header, first), c.read) << c.value;
        EXPECT_EQ(first, c.first) << c.value;
    }
}

TEST(HTTPMessages, HeaderQueries)
{
    struct Case {
        const char* header;
        u8 accepted;
        Corvane::EngineCore::i64 length; // -1: absent
        const char* cookies;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n", 1, 10, ""},
        {"HTTP/1.0 404 Not Found\r\ncontent-length: 4\r\n\r\n", 0, 4, ""},
        {"HTTP/1.0 302 Found\r\nX-Content-Length: 9\r\n\r\n", 0, -1, ""},
        {"HTTP/1.1 200\r\n\r\n", 1, -1, ""},
        {"HTTP/1.0 404 Not Found\r\nX-Note: 200 OK\r\n\r\n", 0, -1, ""},
        {"HTTP/1.0 500 Error\r\nServer: proxy/200 OK\r\n\r\n", 0, -1, ""},
        {"HTTP/1.0 2000 OK\r\n\r\n", 0, -1, ""},
        {"XHTTP/1.0 200 OK\r\n\r\n", 0, -1, ""},
        {"HTTP/1.0 200 OK\r\nSet-Cookie: a=1; Path=/\r\nset-cookie: \"b=2\"\r\n\r\n", 1, -1, "a=1; b=2; "},
        {"HTTP/1.0 200 OK\r\nX-Set-Cookie: z=9\r\nContent-Length: 99999999999\r\n\r\n", 1, 99999999999, ""},
        {"HTTP/1.0 200 OK\r\nContent-Length: 2147483648\r\n\r\n", 1, 2147483648, ""},
        {"HTTP/1.0 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n", 1, 9223372036854775807, ""},
        {"HTTP/1.0 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\n", 1, -1, ""},
        {"HTTP/1.0 206 Partial Content\r\nContent-Length: -5\r\n\r\n", 0, -1, ""},
    };
    for (const Case& c : cases) {
        u8 accepted = 7;
        EXPECT_EQ(MessageParser_HTTP::GetHeaderInfo(c.header, kHTTPHeaderStatusAccepted, &accepted), 1u);
        EXPECT_EQ(accepted, c.accepted) << c.header;
        Corvane::EngineCore::i64 length = -1;
        EXPECT_EQ(MessageParser_HTTP::GetHeaderInfo(c.header, kHTTPHeaderContentLength, &length), c.length >= 0 ? 1u : 0u);
        EXPECT_EQ(length, c.length) << c.header;
        String cookies;
        MessageParser_HTTP::GetHeaderInfo(c.header, kHTTPHeaderCookies, &cookies);
        EXPECT_STREQ(cookies.GetBuffer(), c.cookies) << c.header;
    }
    u8 unused = 0;
    EXPECT_EQ(MessageParser_HTTP::GetHeaderInfo("", kHTTPHeaderStatusAccepted, &unused), 0u);
    EXPECT_EQ(MessageParser_HTTP::GetHeaderInfo("HTTP/1.0 200 OK\r\n\r\n", 3, &unused), 0u);
}

TEST(HTTPMessages, LocationMatchesTheWholeName)
{
    String value;
    String header("HTTP/1.0 302 Found\r\nContent-Location: /wrong\r\nlocation: /right\r\n\r\n");
    EXPECT_NE(MessageParser_HTTP::FindHeaderValue(header, "Location", 0, value), Corvane::EngineCore::kInvalidIndex);
    EXPECT_STREQ(value.GetBuffer(), "/right");
}

TEST(HTTPMessages, RedirectTargetsResolveAgainstTheRequest)
{
    struct Case {
        const char* target;
        const char* base;
        const char* expected;
    } cases[] = {
        {"/moved/here/file.bin", "http://h:81/a/b.zip", "http://h:81/moved/here/file.bin"},
        {"c.bin", "http://h/a/b.zip?x=/y", "http://h/a/c.bin"},
        {"c.bin", "http://h", "http://h/c.bin"},
        {"//other/x", "https://h/a", "https://other/x"},
        {"http://o/x", "https://h/a", "http://o/x"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(HTTPConnectionManager::ResolveRedirect(c.target, c.base).GetBuffer(), c.expected) << c.target;
}

TEST(HTTPMessages, CookieMerging)
{
    struct Case {
        const char* session;
        const char* collected;
        const char* expected;
    } cases[] = {
        {"a=0; ", "a=1; b=2; ", "a=1; b=2"},
        // A name that only ends like another is a different cookie.
        {"ba=5; ", "a=1; ", "ba=5; a=1"},
        {"", "a=1; ", "a=1"},
        // The last of a name in one reply wins; spaces around a pair and its name do not count.
        {"x=1; a=0", " a=1;a =2; c=3 ;", "x=1; a =2; c=3"},
        {"a=1", "", "a=1"},
        {"a=1", " ; =v; ", "a=1"},
    };
    for (const Case& c : cases) {
        String session(c.session);
        HTTPConnectionManager::MergeCookies(session, c.collected);
        EXPECT_STREQ(session.GetBuffer(), c.expected) << c.session << " + " << c.collected;
    }
}

// A host keeps its newest cookies up to the limit, and a cookie longer than the limit of one is
// dropped, at the edge and one past it; thousands arriving at once merge at once.
TEST(HTTPMessages, CookieLimits)
{
    using Manager = HTTPConnectionManager;
    const std::string atLimit = "big=" + std::string(Manager::kMaxCookieBytes - 4, 'v');
    const std::string pastLimit = "huge=" + std::string(Manager::kMaxCookieBytes - 4, 'v');
    String session("old=1");
    EXPECT_EQ(Manager::MergeCookies(session, String((atLimit + "; " + pastLimit + "; ").c_str())), 2u);
    EXPECT_NE(std::string(session.GetBuffer()).find(atLimit), std::string::npos);
    EXPECT_EQ(std::string(session.GetBuffer()).find("huge="), std::string::npos);

    std::string many;
    for (int i = 0; i < 2400; ++i)
        many += "c" + std::to_string(i) + "=" + std::to_string(i) + "; ";
    for (int reply = 0; reply < 30; ++reply) {
        EXPECT_EQ(Manager::MergeCookies(session, String(many.c_str())), Manager::kMaxCookiesPerHost);
    }
    // The newest fifty, oldest first.
    const std::string kept = session.GetBuffer();
    EXPECT_EQ(kept.rfind("c2350=2350; ", 0), 0u) << kept.substr(0, 40);
    EXPECT_EQ(kept.substr(kept.size() - 10), "c2399=2399");
    EXPECT_EQ(Manager::MergeCookies(session, "n=1; ", 3), 3u);
    EXPECT_STREQ(session.GetBuffer(), "c2398=2398; c2399=2399; n=1");
}

TEST(NetworkManagerURLs, ParseResolveAndHostNames)
{
    String host;
    i32 port = 0;
    bool https = false;
    EXPECT_FALSE(NetworkManager::ParseURL("https://h.example/x/y", host, port, https));
    EXPECT_STREQ(host.GetBuffer(), "h.example");
    EXPECT_EQ(port, 443);
    EXPECT_TRUE(https);
    EXPECT_TRUE(NetworkManager::ParseURL("http://h:8080", host, port, https));
    EXPECT_EQ(port, 8080);
    EXPECT_FALSE(https);

    NetworkManager::BuildHostName("arena", host, port);
    EXPECT_STREQ(host.GetBuffer(), "arena");
    EXPECT_EQ(port, 5354);
    NetworkManager::BuildHostName("arena:80", host, port);
    EXPECT_EQ(port, 80);

    NetworkManager manager;
    manager.Init(nullptr, nullptr);
    manager.SetSocketTimeout(0);
    EXPECT_EQ(manager.GetSocketTimeout(), 60);
    EXPECT_STREQ(manager.ResolveURL("x.zpq", "").GetBuffer(), "x.zpq");
    manager.SetSourcePage("ftp://no/");
    manager.SetSourcePage("http://games.example/demo/main.zpq");
    manager.SetSourcePage("http://other.example/b.zpq");
    EXPECT_STREQ(manager.GetSourcePage().GetBuffer(), "http://games.example/demo/");
    EXPECT_STREQ(manager.ResolveURL("x.zpq", "").GetBuffer(), "http://games.example/demo/x.zpq");
    EXPECT_STREQ(manager.ResolveURL("/x.zpq", "").GetBuffer(), "http://games.example/x.zpq");
    EXPECT_STREQ(manager.ResolveURL("https://a/b", "").GetBuffer(), "https://a/b");

    HTTPConnectionManager& http = *manager.GetHTTPConnectionManager();
    for (auto [in, out] : {std::pair{-3, 3}, {0, 1}, {20, 8}}) {
        http.SetMaxStreams(in);
        EXPECT_EQ(http.GetMaxStreams(), out);
    }
}

TEST(NetworkEnvironmentHosts, SessionsAreSharedOnlyWithinADomain)
{
    struct Case {
        const char* existing;
        const char* added;
        bool inherits;
    } cases[] = {
        {"http://game.example.com/env", "data.example.com", true},
        {"http://game.example.com/env", "x.com", false},
        {"http://game.example.com/env", "example.org", false},
        {"http://10.0.0.1/env", "127.0.0.1", false},
        {"http://game.example.com/env", "localhost", false},
    };
    for (const Case& c : cases) {
        NetworkEnvironment environment;
        environment.AddHost(c.existing, "sid=42; ");
        ServerInfos* added = environment.AddHost(c.added, "");
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(!added->session.IsEmpty(), c.inherits) << c.added;
    }
    NetworkEnvironment environment;
    EXPECT_EQ(environment.GetEnvironmentServer(), nullptr);
    EXPECT_EQ(environment.GetHostCount(), 0u);
}

namespace {

// The session a new host inherits when every record is read in key order: the text AddHost must
// give it.
std::string InheritedByScan(NetworkEnvironment& environment, const String& added)
{
    const String domain = NetworkEnvironment::ParentDomainOf(NetworkEnvironment::HostNameOf(added));
    if (domain.IsEmpty())
        return std::string();
    for (u32 i = 0; i < environment.GetHostCount(); ++i) {
        const ServerInfos& other = *environment.GetHostAt(i);
        // The added host's own record, when it is known already, starts again without one.
        if (!other.session.IsEmpty() && !(other.host == added) &&
            NetworkEnvironment::IsInDomain(NetworkEnvironment::HostNameOf(other.host), domain))
            return other.session.GetBuffer();
    }
    return std::string();
}

} // namespace

// A new host inherits exactly the session the reading of every record in key order found: the
// first holder of its parent domain (names in any case, deeper names, the domain itself, after
// its session changed or its record went), never an address or a name that only ends alike; and
// finding it reads the records of that domain, not every host with a session.
TEST(NetworkEnvironmentHosts, ANewHostInheritsWhatTheFullScanFound)
{
    NetworkEnvironment environment;
    const char* holders[][2] = {
        {"http://Game.Example.com/env", "s=game"}, {"a.b.example.com", "s=deep"}, {"example.com", "s=apex"},
        {"other.org", "s=org"},                     {"x.other.org", "s=xorg"},   {"badexample.com", "s=bad"},
        {".lead.example.net", "s=lead"},            {"10.1.2.3", "s=addr"},      {"w.sub.test.io", "s=io"},
    };
    for (const auto& holder : holders)
        environment.AddHost(holder[0], holder[1]);
    const char* added[] = {"data.example.com", "DATA.EXAMPLE.COM", "q.b.example.com", "z.example.com.",
                           "y.other.org",      "n.badexample.com", "m.lead.example.net", "k.example.net",
                           "v.test.io",        "u.sub.test.io",    "1.2.3.4",           "single",
                           "p.sub.TEST.io",    "t.w.sub.test.io"};
    const auto check = [&](const char* step) {
        for (const char* name : added) {
            const std::string expected = InheritedByScan(environment, String(name));
            ServerInfos* record = environment.AddHost(String(name), String());
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(std::string(record->session.GetBuffer()), expected) << step << ": " << name;
        }
        // Left with a session each, the added hosts take part in the next round as holders.
    };
    check("first");
    ASSERT_NE(environment.FindHost(String("example.com")), nullptr);
    environment.SetHostSession(*environment.FindHost(String("example.com")), String());
    environment.SetHostSession(*environment.FindHost(String("other.org")), String("s=org2"));
    check("sessions changed");
    for (u32 i = environment.GetHostCount(); i-- > 0;) {
        if (i % 3 == 0)
            environment.RemoveHostAt(i);
    }
    check("records removed");
    environment.SetHostTexts(*environment.GetHostAt(0), String("http://moved.example.com/x"), String("s=moved"));
    check("record renamed");
    environment.RemoveAllHosts();
    EXPECT_EQ(std::string(environment.AddHost(String("data.example.com"), String())->session.GetBuffer()), "");

    // Thousands of hosts holding sessions elsewhere are not read for a host of another domain.
    for (u32 i = 0; i < 3000; ++i)
        environment.AddHost(String(("h" + std::to_string(i) + (i % 2 ? ".held.test" : "")).c_str()), String("c=1"));
    const auto checks = environment.GetInheritChecks();
    for (u32 i = 0; i < 1000; ++i) {
        const String name(("x" + std::to_string(i) + ".new.test").c_str());
        EXPECT_TRUE(environment.AddHost(name, String())->session.IsEmpty());
    }
    EXPECT_LT(environment.GetInheritChecks() - checks, 1000u);
}

// The session a host takes from its domain is a copy it keeps: it counts against the game
// budget until the record lets it go, and past the budget the host takes none (the budget's line).
TEST(NetworkEnvironmentHosts, SessionsTakenFromTheDomainAreHeldOfTheBudget)
{
    using Corvane::EngineCore::GameBudget;
    const auto before = GameBudget::GetUsed();
    const auto refusals = GameBudget::GetRefusalCount();
    {
        NetworkEnvironment environment;
        const std::string cookies(100000, 'c');
        environment.AddHost(String("apex.test"), String(("s=" + cookies).c_str()));
        GameBudget::SetLimit(GameBudget::GetUsed() + 550000);
        u32 taken = 0;
        for (u32 i = 0; i < 8; ++i) {
            const String name(("h" + std::to_string(i) + ".apex.test").c_str());
            taken += environment.AddHost(name, String())->session.IsEmpty() ? 0 : 1;
        }
        EXPECT_EQ(taken, 5u);
        EXPECT_EQ(GameBudget::GetRefusalCount() - refusals, 3u);
        EXPECT_GE(GameBudget::GetUsed() - before, 5 * cookies.size());
        // A record that goes, or whose session is replaced, gives its copy back.
        environment.RemoveHostAt(environment.GetHostCount() - 1);
        for (u32 i = 0; i < environment.GetHostCount(); ++i)
            environment.SetHostSession(*environment.GetHostAt(i), String());
        EXPECT_EQ(GameBudget::GetUsed(), before);
        EXPECT_TRUE(environment.AddHost(String("h9.apex.test"), String())->session.IsEmpty());
    }
    EXPECT_EQ(GameBudget::GetUsed(), before);
    GameBudget::Reset();
}

// Host records are filed by the CRC of the host's name: a name that shares another's CRC is
// not that host, gets no record of its own and none of the other's cookies.
TEST(NetworkEnvironmentHosts, ANameSharingAnothersKeyIsNotThatHost)
{
    using Corvane::EngineCore::Crc32;
    const String victim("127.0.0.1");
    const String forged("h408koe6");
    ASSERT_EQ(Crc32::ComputeString(victim.GetBuffer(), 0), Crc32::ComputeString(forged.GetBuffer(), 0));
    NetworkEnvironment environment;
    ASSERT_NE(environment.AddHost(victim, String("secret=1")), nullptr);
    EXPECT_EQ(environment.FindHost(forged), nullptr);
    EXPECT_EQ(environment.AddHost(forged, String()), nullptr);
    ASSERT_NE(environment.FindHost(victim), nullptr);
    EXPECT_EQ(environment.FindHost(victim)->session, String("secret=1"));
    EXPECT_EQ(environment.FindHost(victim)->host, victim);
}

// The records holding a session are filed under every domain their name lies in, up to 127
// entries a name: what that index holds is the game budget's, and a record past the budget's
// room is not filed (its domain's new hosts take no session from it).
TEST(NetworkEnvironmentHosts, TheDomainIndexIsHeldOfTheBudget)
{
    using Corvane::EngineCore::GameBudget;
    const auto before = GameBudget::GetUsed();
    const auto refusals = GameBudget::GetRefusalCount();
    std::string labels;
    for (int i = 0; i < 120; ++i)
        labels += "l.";
    {
        NetworkEnvironment environment;
        environment.AddHost(String((labels + "one.test").c_str()), String("s=1"));
        const auto filed = GameBudget::GetUsed() - before;
        EXPECT_GE(filed, 120u * 48u);
        GameBudget::SetLimit(GameBudget::GetUsed() + filed / 2);
        environment.AddHost(String((labels + "two.test").c_str()), String("s=2"));
        EXPECT_EQ(GameBudget::GetRefusalCount() - refusals, 1u);
        EXPECT_TRUE(environment.AddHost(String("h.two.test"), String())->session.IsEmpty());
        EXPECT_EQ(environment.AddHost(String("h.one.test"), String())->session, String("s=1"));
        GameBudget::Reset();
        for (u32 i = 0; i < environment.GetHostCount(); ++i)
            environment.SetHostSession(*environment.GetHostAt(i), String());
        EXPECT_EQ(GameBudget::GetUsed(), before);
        environment.SetHostSession(*environment.GetHostAt(0), String("s=3"));
        EXPECT_GT(GameBudget::GetUsed(), before);
    }
    EXPECT_EQ(GameBudget::GetUsed(), before);
}

namespace {

i32 TakeNothing(const u8*, i32, Corvane::EngineCore::u64, bool, const String&, void*, void*) { return -2; }

} // namespace

// Cancelling queued requests owner by owner (in the order they were made, against it or from the
// middle of the queue outwards), or a whole set of owners at once, looks at each queued request a
// bounded number of times, not the whole queue per owner; only the owners' requests go, the
// others keep their order.
TEST(HTTPQueue, CancelsDoNotReadTheWholeQueueEachTime)
{
    NetworkManager manager;
    manager.Init(nullptr, nullptr);
    HTTPConnectionManager& http = *manager.GetHTTPConnectionManager();
    constexpr u32 kCount = 3000;
    std::vector<int> owners(kCount);
    const auto queue = [&](void* owner) {
        String url("http://127.0.0.1:9/f");
        return http.CreateGetRequest(Origin::Player, url, String(), &TakeNothing, owner, nullptr);
    };
    enum Order { kMade, kReverse, kMiddleOut, kAllAtOnce };
    for (Order order : {kMade, kReverse, kMiddleOut, kAllAtOnce}) {
        SCOPED_TRACE(order);
        for (int& owner : owners)
            ASSERT_TRUE(queue(&owner));
        ASSERT_EQ(http.GetQueuedCount(), kCount);
        const auto before = http.GetCancelVisitCount();
        int stranger = 0;
        http.CancelRequests(&stranger);
        EXPECT_EQ(http.GetCancelVisitCount(), before);
        if (order == kAllAtOnce) {
            std::unordered_set<void*> all;
            for (int& owner : owners)
                all.insert(&owner);
            http.CancelRequestsOf(all);
        } else {
            for (u32 i = 0; i < kCount; ++i) {
                // From the middle outwards: kCount / 2 - 1, kCount / 2, kCount / 2 - 2, ...
                const u32 middleOut = i % 2 == 0 ? kCount / 2 - 1 - i / 2 : kCount / 2 + i / 2;
                http.CancelRequests(&owners[order == kMade ? i : order == kReverse ? kCount - 1 - i : middleOut]);
            }
        }
        EXPECT_EQ(http.GetQueuedCount(), 0u);
        EXPECT_LE(http.GetCancelVisitCount() - before, 2u * kCount);
    }

    // One owner's requests at both ends and in the middle all go; the others stay.
    int mine = 0;
    int other = 0;
    for (void* owner : {&mine, &other, &mine, &other, &mine})
        ASSERT_TRUE(queue(owner));
    http.CancelRequests(&mine);
    EXPECT_EQ(http.GetQueuedCount(), 2u);
    http.CancelRequestsOf({&other});
    EXPECT_EQ(http.GetQueuedCount(), 0u);
}

namespace {

// Notes each owner its failed request is delivered to, and each cancel query.
struct QueueWatch {
    static inline std::vector<void*> failed;
    static inline u32 cancelQueries = 0;
    static i32 Failed(const u8*, i32, Corvane::EngineCore::u64, bool, const String&, void* owner, void*)
    {
        failed.push_back(owner);
        return -2;
    }
    static i32 Cancelled(void*, void*)
    {
        ++cancelQueries;
        return 0;
    }
};

} // namespace

// Thousands of queued requests whose names a silent name server holds cost a frame only the
// few look-ups under way and the head of the queue, not a look at every queued request; the
// requests whose addresses are known between them still take the streams in the queue's order.
TEST(HTTPQueue, AFrameLooksOnlyAtTheRequestsThatCanGoOn)
{
    SilentNameServer server;
    ASSERT_FALSE(server.Setting().empty());
    ASSERT_TRUE(NameResolver::SetNameServer(server.Setting().c_str()));
    NetworkManager manager;
    manager.Init(nullptr, nullptr);
    HTTPConnectionManager& http = *manager.GetHTTPConnectionManager();
    constexpr u32 kNames = 2000;
    constexpr u32 kRefused = 6;
    std::vector<int> owners(kNames + kRefused);
    QueueWatch::failed.clear();
    for (u32 i = 0; i < owners.size(); ++i) {
        // Every few names one request to an address literal, which nothing listens on.
        const bool refused = i % 300 == 150 && i / 300 < kRefused;
        String url(refused ? "http://127.0.0.1:1/f"
                           : ("http://q" + std::to_string(i) + ".corvane-queue.test:9/f").c_str());
        ASSERT_TRUE(http.CreateGetRequest(Origin::Player, url, String(), &QueueWatch::Failed, &owners[i], nullptr,
                                          nullptr, nullptr, nullptr, &QueueWatch::Cancelled, nullptr, nullptr));
    }
    QueueWatch::cancelQueries = 0;
    for (int frame = 0; frame < 2000 && QueueWatch::failed.size() < kRefused; ++frame) {
        manager.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(QueueWatch::failed.size(), kRefused);
    for (u32 k = 0; k < kRefused; ++k)
        EXPECT_EQ(QueueWatch::failed[k], &owners[k * 300 + 150]) << k;
    // A query for each look-up started and each request launched, a few more for the frames.
    EXPECT_LT(QueueWatch::cancelQueries, 100u);
    const u32 queries = QueueWatch::cancelQueries;
    for (int frame = 0; frame < 50; ++frame)
        manager.Update();
    EXPECT_LT(QueueWatch::cancelQueries - queries, 50u);
    EXPECT_EQ(http.GetQueuedCount(), kNames);
}

// Once every host record is named by a queued request, requests to further hosts keep no record:
// the search for an idle record is made once, not again for each request, until a queued request
// leaves; the line each refusal writes goes through the game's log budget.
TEST(HTTPQueue, FullHostRecordsAreSearchedOnce)
{
    using Corvane::EngineCore::Log;
    using Corvane::EngineCore::LogBudget;
    NetworkManager manager;
    manager.Init(nullptr, nullptr);
    manager.SetEngineMode(1);
    HTTPConnectionManager& http = *manager.GetHTTPConnectionManager();
    NetworkEnvironment& environment = *manager.GetEnvironment();
    std::vector<int> owners(HTTPConnectionManager::kMaxHosts);
    const auto queue = [&](u32 host, void* owner) {
        String url(("http://h" + std::to_string(host) + ".example.test/f").c_str());
        return http.CreateGetRequest(Origin::Player, url, String(), &TakeNothing, owner, nullptr);
    };
    for (u32 i = environment.GetHostCount(); i < HTTPConnectionManager::kMaxHosts; ++i)
        ASSERT_TRUE(queue(i, &owners[i]));
    ASSERT_EQ(environment.GetHostCount(), HTTPConnectionManager::kMaxHosts);

    static u32 refusals = 0;
    Log::SetWarningCallback([](u32, const char* line) {
        if (std::strstr(line, "hosts known, none idle") != nullptr)
            ++refusals;
    });
    LogBudget::Game().ResetForTesting();
    constexpr u32 kMore = 12000;
    const u32 searches = http.GetHostSearchCount();
    for (u32 i = 0; i < kMore; ++i)
        ASSERT_TRUE(queue(100000 + i, nullptr));
    EXPECT_EQ(http.GetHostSearchCount() - searches, 1u);
    EXPECT_GT(refusals, 0u);
    EXPECT_LT(refusals, kMore);
    Log::SetWarningCallback(nullptr);
    LogBudget::Game().ResetForTesting();

    // A host no queued request names any more gives its record to the next new host.
    const String freed("h7.example.test");
    ASSERT_NE(environment.FindHost(freed), nullptr);
    http.CancelRequests(&owners[7]);
    ASSERT_TRUE(queue(200000, nullptr));
    EXPECT_EQ(environment.FindHost(freed), nullptr);
    EXPECT_NE(environment.FindHost(String("h200000.example.test")), nullptr);
    EXPECT_EQ(environment.GetHostCount(), HTTPConnectionManager::kMaxHosts);
}
