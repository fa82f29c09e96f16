#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "NetworkTestSupport.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

using Corvane::EngineCore::Origin;
using Corvane::EngineCore::String;
using Corvane::EngineCore::i32;
using Corvane::EngineCore::u32;
using Corvane::EngineCore::u8;

namespace {

class HTTPPeer : public NetworkFixture {
protected:
    PeerProcess peer{{"http"}};
};

// Leaves every offer with the download, answering `refusal`, until told to take them (answer
// -16: until the transfer is complete); notes the largest offer.
struct Refuser {
    i32 refusal = -1;
    bool refusing = true;
    size_t largest = 0;
    std::string bytes;
    bool done = false;
    // What the game budget held at the last offer.
    Corvane::EngineCore::u64 budgetAtLast = 0;

    static i32 Take(const u8* data, i32 length, Corvane::EngineCore::u64, bool complete, const String&, void*, void* userData)
    {
        Refuser& self = *static_cast<Refuser*>(userData);
        self.budgetAtLast = Corvane::EngineCore::GameBudget::GetUsed();
        if (length < 0) {
            self.done = true;
            return -2;
        }
        self.largest = std::max(self.largest, static_cast<size_t>(length));
        if (self.refusal == -16 ? !complete : self.refusing)
            return self.refusal;
        if (data != nullptr)
            self.bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        self.done = complete;
        return complete ? 0 : length + 3;
    }
};

} // namespace

// Bytes a consumer leaves with the download stop its reading once a few MiB wait: the sender
// is held back rather than the whole body piling up. A consumer that needs more before it can
// take anything (-16) is never held and gets the whole body.
TEST_F(HTTPPeer, UnconsumedBytesHoldTheReadingBack)
{
    auto folder = ScratchFolder("held");
    std::string body(16u << 20, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>((i * 7 + i / 65536) % 253);
    std::ofstream(folder / "big.bin", std::ios::binary) << body;
    PeerProcess files{{"http", folder.string()}};
    for (i32 refusal : {-1, -16}) {
        Refuser consumer;
        consumer.refusal = refusal;
        String address(files.URL("/files/big.bin").c_str());
        ASSERT_TRUE(HTTP().CreateGetRequest(Origin::Player, address, String(), &Refuser::Take, nullptr, &consumer));
        if (refusal == -1) {
            Pump([] { return false; }, 1.5);
            EXPECT_LE(consumer.largest, 4u << 20);
            consumer.refusing = false;
        }
        ASSERT_TRUE(Pump([&] { return consumer.done; }, 90)) << refusal;
        EXPECT_TRUE(consumer.bytes == body) << refusal << ": " << consumer.bytes.size() << " bytes";
        if (refusal == -16) {
            EXPECT_EQ(consumer.largest, body.size());
        }
    }
    std::filesystem::remove_all(folder);
}

// What a game's request holds while it receives (all of the body for a consumer that waits for
// the whole reply, plain or chunked; the read-ahead a consumer leaves with the download) is taken
// from the game budget before it is read. Past the budget the transfer fails with the budget's
// one line; a reply that fits arrives whole, charged while it waits. All comes back when it goes.
TEST_F(HTTPPeer, AGamesReplyIsChargedBeforeItIsRead)
{
    using Corvane::EngineCore::GameBudget;
    using Corvane::EngineCore::Log;
    auto folder = ScratchFolder("charged");
    const std::string large(3u << 20, 'L');
    std::string small(100000, '\0');
    for (size_t i = 0; i < small.size(); ++i)
        small[i] = static_cast<char>(i % 251);
    std::ofstream(folder / "large.bin", std::ios::binary) << large;
    std::ofstream(folder / "small.bin", std::ios::binary) << small;
    PeerProcess files{{"http", folder.string()}};
    static u32 lines = 0;
    Log::SetWarningCallback([](u32, const char*) { ++lines; });
    struct Case {
        const char* path;
        i32 refusal;
        bool fits;
    } cases[] = {
        {"/files/small.bin", -16, true},
        {"/chunked/small.bin", -16, true},
        {"/files/large.bin", -16, false},
        {"/chunked/large.bin", -16, false},
        {"/files/large.bin", -1, false},
    };
    constexpr Corvane::EngineCore::u64 kRoom = 512u << 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.refusal));
        GameBudget::Reset();
        const auto before = GameBudget::GetUsed();
        const auto refusals = GameBudget::GetRefusalCount();
        GameBudget::SetLimit(before + kRoom);
        lines = 0;
        Refuser consumer;
        consumer.refusal = c.refusal;
        String address(files.URL(c.path).c_str());
        ASSERT_TRUE(HTTP().CreateGetRequest(Origin::Game, address, String(), &Refuser::Take, nullptr, &consumer));
        ASSERT_TRUE(Pump([&] { return consumer.done; }, 30));
        EXPECT_EQ(GameBudget::GetRefusalCount() - refusals, c.fits ? 0u : 1u);
        EXPECT_EQ(lines, c.fits ? 0u : 1u);
        if (c.fits) {
            EXPECT_TRUE(consumer.bytes == small) << consumer.bytes.size() << " bytes";
            EXPECT_GE(consumer.budgetAtLast - before, small.size()) << "the reply waited uncharged";
        } else {
            EXPECT_EQ(consumer.bytes, "");
        }
        ASSERT_TRUE(Pump([&] { return HTTP().GetActiveCount() == 0; }));
        HTTP().Reset(false);
        EXPECT_EQ(GameBudget::GetUsed(), before);
    }
    Log::SetWarningCallback(nullptr);
    GameBudget::Reset();
    std::filesystem::remove_all(folder);
}

TEST_F(HTTPPeer, BodyInTwoReadsCompletesOnTheSecond)
{
    ASSERT_NE(peer.Port(), 0);
    Delivery delivery;
    ASSERT_TRUE(Get(peer.URL("/split"), delivery));
    EXPECT_EQ(delivery.bytes, "abcdefghij");
    EXPECT_TRUE(delivery.complete);
    EXPECT_GE(delivery.lengths.size(), 2u);
}

TEST_F(HTTPPeer, EndOfStreamCompletesAResponseWithoutLength)
{
    Delivery delivery;
    ASSERT_TRUE(Get(peer.URL("/nolength"), delivery));
    EXPECT_EQ(delivery.bytes, "until the end");
    EXPECT_TRUE(delivery.complete);
}

TEST_F(HTTPPeer, NotFoundIsDeliveredAsFailedWithItsBody)
{
    Delivery delivery;
    ASSERT_TRUE(Get(peer.URL("/missing"), delivery));
    EXPECT_EQ(delivery.lengths.back(), -2);
    EXPECT_EQ(delivery.bytes, "<failed>");
}

// A transfer its consumer cannot process writes one line naming its address; a game that keeps
// asking for such transfers loses lines, not disk: the lines go through the game's log budget.
TEST_F(HTTPPeer, FailedTransfersLinesGoThroughTheGameLogBudget)
{
    using Corvane::EngineCore::Log;
    using Corvane::EngineCore::LogBudget;
    static u32 lines = 0;
    static u32 delivered = 0;
    lines = delivered = 0;
    Log::SetWarningCallback([](u32, const char* line) {
        if (std::strstr(line, "cannot be processed.") != nullptr)
            ++lines;
    });
    LogBudget::Game().ResetForTesting();
    // 120 lines of 6 KB each: more than the game's window lets through, less than the whole log's.
    constexpr u32 kRequests = 120;
    const std::string padding(6000, 'p');
    const auto refuse = [](const u8*, i32, Corvane::EngineCore::u64, bool, const String&, void*, void*) -> i32 {
        ++delivered;
        return -2;
    };
    for (u32 i = 0; i < kRequests; ++i) {
        String address(peer.URL("/landing?" + std::to_string(i) + "=" + padding).c_str());
        ASSERT_TRUE(HTTP().CreateGetRequest(Origin::Player, address, String(), refuse, nullptr, nullptr));
    }
    EXPECT_TRUE(Pump([] { return delivered >= kRequests; }, 60)) << delivered;
    EXPECT_GT(lines, 0u);
    EXPECT_LE(lines * padding.size(), LogBudget::kGameBytesPerWindow);
    Log::SetWarningCallback(nullptr);
    LogBudget::Game().ResetForTesting();
}

TEST_F(HTTPPeer, PauseResumesWithARange)
{
    Delivery delivery;
    delivery.pauseAfter = 2048;
    String address(peer.URL("/range").c_str());
    ASSERT_TRUE(HTTP().CreateGetRequest(Origin::Player, address, String(), &Delivery::Collect, nullptr, &delivery,
                                        &Delivery::IsPaused,
                                        &delivery));
    ASSERT_TRUE(Pump([&] { return delivery.pausedOnce; }));
    size_t kept = delivery.bytes.size();
    for (int i = 0; i < 20; ++i)
        manager.Update();
    EXPECT_EQ(delivery.bytes.size(), kept);
    delivery.stayPaused = false;
    ASSERT_TRUE(Pump([&] { return delivery.done; }));
    EXPECT_NE(delivery.header.find("206 Partial Content"), std::string::npos) << delivery.header << delivery.calls << " " << delivery.lengths.size() << " " << delivery.lengths.back();
    ASSERT_EQ(delivery.bytes.size(), 4096u);
    for (size_t i = 0; i < delivery.bytes.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(delivery.bytes[i]), (i * 7 + 3) % 251) << i;
}

// A server that ignores the range of a resumed request sends the whole body again: the download
// fails rather than store the body's start twice.
TEST_F(HTTPPeer, AResumeAnsweredWithTheWholeBodyFails)
{
    Delivery delivery;
    delivery.pauseAfter = 2048;
    String address(peer.URL("/range-ignored").c_str());
    ASSERT_TRUE(HTTP().CreateGetRequest(Origin::Player, address, String(), &Delivery::Collect, nullptr, &delivery,
                                        &Delivery::IsPaused, &delivery));
    ASSERT_TRUE(Pump([&] { return delivery.pausedOnce; }));
    const size_t kept = delivery.bytes.size();
    delivery.stayPaused = false;
    ASSERT_TRUE(Pump([&] { return delivery.done; }));
    EXPECT_EQ(delivery.lengths.back(), -2);
    EXPECT_EQ(delivery.bytes, delivery.bytes.substr(0, kept) + "<failed>");
}

TEST_F(HTTPPeer, RelativeRedirectKeepsItsPath)
{
    Delivery delivery;
    ASSERT_TRUE(Get(peer.URL("/relative"), delivery));
    EXPECT_EQ(delivery.bytes, "moved here");
}

// A redirect's follow-up waits in the queue as a request of its own: a game's is charged what it
// holds, and one that a long target makes larger than the budget allows fails as a refused
// request does (one line), while a short one lands. What they held comes back when they go.
TEST_F(HTTPPeer, ARedirectsFollowUpIsChargedWhatItHolds)
{
    using Corvane::EngineCore::GameBudget;
    struct Case {
        int targetLength;
        bool lands;
    } cases[] = {{10, true}, {60000, false}};
    for (const Case& c : cases) {
        const auto before = GameBudget::GetUsed();
        const auto refusals = GameBudget::GetRefusalCount();
        // Room for the reply a short redirect's request reads, and for the long one's header (it
        // holds its target once), but not for its follow-up beside it (the target twice more).
        GameBudget::SetLimit(before + (160u << 10));
        Delivery delivery;
        String address(peer.URL("/longredirect?" + std::to_string(c.targetLength)).c_str());
        ASSERT_TRUE(HTTP().CreateGetRequest(Origin::Game, address, String(), &Delivery::Collect, nullptr, &delivery));
        ASSERT_TRUE(Pump([&] { return delivery.done; })) << c.targetLength;
        EXPECT_EQ(delivery.bytes, c.lands ? "landed" : "") << c.targetLength;
        ASSERT_FALSE(delivery.lengths.empty());
        EXPECT_EQ(delivery.lengths.back(), c.lands ? 6 : -2) << c.targetLength;
        EXPECT_EQ(GameBudget::GetRefusalCount() - refusals, c.lands ? 0u : 1u) << c.targetLength;
        ASSERT_TRUE(Pump([&] { return HTTP().GetActiveCount() == 0; }));
        HTTP().Reset(false);
        EXPECT_EQ(GameBudget::GetUsed(), before) << c.targetLength;
        GameBudget::Reset();
    }
}

// Paused requests wait in the queue holding what a queued request does: the body each had read
// when it was paused goes, not only its length (PauseResumesWithARange shows the resumption).
TEST_F(HTTPPeer, PausedRequestsKeepNoReceiveBuffer)
{
    using Corvane::EngineCore::GameBudget;
    using Corvane::EngineCore::Memory;
    constexpr int kPaused = 6;
    HTTP().SetMaxStreams(kPaused);
    // What the first transfer starts once (its worker among them) is not the requests'.
    Delivery first;
    ASSERT_TRUE(Get(peer.URL("/split"), first));
    const auto budgetBefore = GameBudget::GetUsed();
    const auto heapBefore = Memory::GetTotalMemoryUsed();
    Delivery deliveries[kPaused];
    for (Delivery& delivery : deliveries) {
        delivery.pauseAfter = 1;
        String address(peer.URL("/endless").c_str());
        ASSERT_TRUE(HTTP().CreateGetRequest(Origin::Game, address, String(), &Delivery::Collect, nullptr, &delivery,
                                            &Delivery::IsPaused, &delivery));
    }
    ASSERT_TRUE(Pump([&] {
        const auto paused = [](const Delivery& d) { return d.pausedOnce; };
        return std::all_of(std::begin(deliveries), std::end(deliveries), paused) && HTTP().GetActiveCount() == 0;
    }));
    EXPECT_EQ(HTTP().GetQueuedCount(), static_cast<u32>(kPaused));
    const auto heap = Memory::GetTotalMemoryUsed();
    EXPECT_LT(heap > heapBefore ? heap - heapBefore : 0, kPaused * (16u << 10));
    EXPECT_LT(GameBudget::GetUsed() - budgetBefore, kPaused * (4u << 10));
    HTTP().Reset(false);
    EXPECT_EQ(GameBudget::GetUsed(), budgetBefore);
}

TEST_F(HTTPPeer, EndlessRedirectsStopAsFailed)
{
    Delivery delivery;
    ASSERT_TRUE(Get(peer.URL("/loop"), delivery));
    EXPECT_EQ(delivery.lengths.back(), -2);
}

// Not followed, a redirect is no success: the consumer gets it as failed, with its header.
TEST_F(HTTPPeer, RedirectionDisabledDeliversTheRedirectAsFailed)
{
    manager.SetHTTPRedirectionEnabled(false);
    Delivery delivery;
    ASSERT_TRUE(Get(peer.URL("/relative"), delivery));
    EXPECT_NE(delivery.header.find("302 Found"), std::string::npos);
    ASSERT_FALSE(delivery.lengths.empty());
    EXPECT_EQ(delivery.lengths.back(), -2);
    EXPECT_EQ(delivery.bytes, "");
}

// The cookies a host keeps are held of the game budget: a reply whose cookies would pass it
// leaves them unkept (the next request carries none), and forgetting them gives their bytes back.
TEST_F(HTTPPeer, KeptCookiesAreHeldOfTheBudget)
{
    using Corvane::EngineCore::GameBudget;
    const auto before = GameBudget::GetUsed();
    for (const bool room : {false, true}) {
        GameBudget::SetLimit(GameBudget::GetUsed() + (room ? (1u << 20) : 20000u));
        Delivery seed;
        ASSERT_TRUE(Get(peer.URL("/bigcookies"), seed));
        ASSERT_TRUE(Pump([&] { return HTTP().GetActiveCount() == 0; }));
        Delivery echo;
        ASSERT_TRUE(Get(peer.URL("/echo"), echo));
        EXPECT_EQ(echo.bytes.find("Cookie:") != std::string::npos, room) << echo.bytes.substr(0, 300);
        ASSERT_TRUE(Pump([&] { return HTTP().GetActiveCount() == 0; }));
        if (room) {
            EXPECT_GE(GameBudget::GetUsed() - before, 12u * 4000u);
        }
        GameBudget::Reset();
    }
    manager.GetEnvironment()->RemoveAllHosts();
    HTTP().ForgetCookies();
    EXPECT_EQ(GameBudget::GetUsed(), before);
}

TEST_F(HTTPPeer, CookiesReturnToTheirHostOnly)
{
    Delivery first;
    ASSERT_TRUE(Get(peer.URL("/setcookie"), first));
    ASSERT_TRUE(Pump([&] { return HTTP().GetActiveCount() == 0; }));
    Delivery second;
    ASSERT_TRUE(Get(peer.URL("/echo"), second));
    EXPECT_NE(second.bytes.find("\r\nCookie: a=1; b=2\r\n"), std::string::npos) << second.bytes;
    ASSERT_TRUE(Pump([&] { return HTTP().GetActiveCount() == 0; }));
    // A redirect to another host name carries no Cookie line.
    Delivery third;
    ASSERT_TRUE(Get(peer.URL("/offhost"), third));
    EXPECT_NE(third.bytes.find("Host: localhost\r\n"), std::string::npos) << third.bytes;
    EXPECT_EQ(third.bytes.find("Cookie:"), std::string::npos) << third.bytes;
}

// A host's cookies go into a request's text when it is sent, not into every request that waits:
// requests queued to a host holding 48 KB of cookies hold a few hundred bytes each, and each
// kind sends the text it would have had with the cookies from the start.
TEST_F(HTTPPeer, QueuedRequestsHoldNoCopyOfTheirHostsCookies)
{
    using Corvane::EngineCore::GameBudget;
    Delivery seed;
    ASSERT_TRUE(Get(peer.URL("/bigcookies"), seed));
    ASSERT_TRUE(Pump([&] { return HTTP().GetActiveCount() == 0; }));
    std::string cookies;
    for (int i = 0; i < 12; ++i)
        cookies += (i > 0 ? "; c" : "c") + std::to_string(i) + "=" + std::string(4000, static_cast<char>('a' + i));
    const auto before = GameBudget::GetUsed();
    GameBudget::SetLimit(before + (256u << 20));
    Corvane::EngineCore::Buffer file;
    file.AddData(2, "ab");
    Delivery sent[3];
    for (int kind = 0; kind < 3; ++kind) {
        String address(peer.URL("/echo").c_str());
        if (kind == 0) {
            ASSERT_TRUE(HTTP().CreateGetRequest(Origin::Game, address, String(), &Delivery::Collect, nullptr, &sent[0]));
        } else if (kind == 1) {
            HTTP().AddPostField("a", "1", 0);
            ASSERT_TRUE(HTTP().CreatePostRequest(Origin::Game, address, String(), &Delivery::Collect, nullptr, &sent[1]));
        } else {
            ASSERT_TRUE(HTTP().CreateFilePostRequest(Origin::Game, address, String(), file, "f.bin", &Delivery::Collect,
                                                     nullptr, &sent[2]));
        }
    }
    constexpr u32 kWaiting = 200;
    Delivery waiting;
    for (u32 i = 0; i < kWaiting; ++i) {
        String address(peer.URL("/split").c_str());
        ASSERT_TRUE(HTTP().CreateGetRequest(Origin::Game, address, String(), &Delivery::Collect, nullptr, &waiting));
    }
    EXPECT_LT((GameBudget::GetUsed() - before) / (kWaiting + 3), 4096u);

    ASSERT_TRUE(Pump([&] { return sent[0].done && sent[1].done && sent[2].done; }));
    const std::string start = "POST /echo HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Velkor WebPlayer\r\n";
    const std::string filePart = "--MarloFile\r\nContent-Disposition: form-data; name=\"KWFile\"; filename=\"f.bin\"\r\n"
                                 "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n"
                                 "ab\r\n--MarloFile--\r\n";
    const std::string expected[3] = {
        "GET /echo HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Velkor WebPlayer\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nCookie: " + cookies +
            "\r\nReferer: localhost\r\n\r\n",
        start + "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nReferer: localhost\r\n"
                "Content-Length: 3\r\nCookie: " + cookies + "\r\n\r\na=1",
        start + "Referer: localhost\r\nContent-Type: multipart/form-data; boundary=MarloFile\r\nConnection: close\r\n"
                "Content-Length: " + std::to_string(filePart.size()) + "\r\nCookie: " + cookies + "\r\n\r\n" + filePart,
    };
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_EQ(sent[kind].bytes, expected[kind]) << kind;
    HTTP().Reset(false);
    EXPECT_EQ(GameBudget::GetUsed(), before);
    GameBudget::Reset();
}

TEST_F(HTTPPeer, PostSendsTheExactText)
{
    manager.SetSourcePage("http://games.example/demo/main.zpq");
    HTTP().AddPostField("LOGIN", "me", 0);
    HTTP().AddPostField("PWD", "p&q", 0);
    Delivery delivery;
    String address(peer.URL("/echo").c_str());
    ASSERT_TRUE(HTTP().CreatePostRequest(Origin::Player, address, String(), &Delivery::Collect, nullptr, &delivery));
    ASSERT_TRUE(Pump([&] { return delivery.done; }));
    EXPECT_EQ(delivery.bytes, "POST /echo HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Velkor WebPlayer\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
                              "Referer: http://games.example/demo/\r\nContent-Length: 18\r\n\r\n"
                              "LOGIN=me&PWD=p%26q");
}

// Before any pack came over http:// every kind of request names "localhost" as its referer.
TEST_F(HTTPPeer, RequestsReferToLocalhostBeforeAnyPack)
{
    Corvane::EngineCore::Buffer file;
    file.AddData(2, "ab");
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        Delivery delivery;
        String address(peer.URL("/echo").c_str());
        if (kind == 0) {
            ASSERT_TRUE(HTTP().CreateGetRequest(Origin::Player, address, String(), &Delivery::Collect, nullptr,
                                                &delivery));
        } else if (kind == 1) {
            HTTP().AddPostField("a", "1", 0);
            ASSERT_TRUE(HTTP().CreatePostRequest(Origin::Player, address, String(), &Delivery::Collect, nullptr,
                                                 &delivery));
        } else {
            ASSERT_TRUE(HTTP().CreateFilePostRequest(Origin::Player, address, String(), file, "f.bin",
                                                     &Delivery::Collect, nullptr,
                                                     &delivery));
        }
        ASSERT_TRUE(Pump([&] { return delivery.done; }));
        EXPECT_NE(delivery.bytes.find("\r\nReferer: localhost\r\n"), std::string::npos) << delivery.bytes;
    }
}

// An authentication reply that never ends fails the request and leaves the network status
// pending no more: by its size when it streams, by its total time when it trickles.
TEST_F(HTTPPeer, EnvironmentReplyIsBoundedInSizeAndTime)
{
    Corvane::ClientCore::GameManager games;
    manager.SetGameManager(&games);
    for (const char* path : {"/endless", "/trickle"}) {
        SCOPED_TRACE(path);
        if (std::string(path) == "/trickle")
            HTTP().SetReplyLimits(Corvane::ClientCore::MessageParser_HTTP::GetNetworkEnvironmentCallback(),
                                  Corvane::ClientCore::NetworkManager::kEnvironmentReplyLimit, 1);
        Corvane::ClientCore::NetworkManager::OnAuthenticate(peer.URL(path).c_str(), "me", "pw", &manager);
        ASSERT_EQ(manager.GetEnvironment()->networkStatus, 1u);
        EXPECT_TRUE(Pump([&] {
            return manager.GetEnvironment()->networkStatus == 0 && HTTP().GetActiveCount() == 0 &&
                   HTTP().GetQueuedCount() == 0;
        }, 15));
    }
    manager.SetGameManager(nullptr);
}

TEST_F(HTTPPeer, LargeUploadArrivesWhole)
{
    Corvane::EngineCore::Buffer data;
    std::string content(300000, 'z');
    data.AddData(static_cast<Corvane::EngineCore::u32>(content.size()), content.data());
    Delivery delivery;
    String address(peer.URL("/echo").c_str());
    ASSERT_TRUE(HTTP().CreateFilePostRequest(Origin::Player, address, String(), data, "big.bin", &Delivery::Collect,
                                             nullptr,
                                             &delivery));
    ASSERT_TRUE(Pump([&] { return delivery.done; }));
    EXPECT_NE(delivery.bytes.find("filename=\"big.bin\""), std::string::npos);
    EXPECT_NE(delivery.bytes.find(content + "\r\n--MarloFile--\r\n"), std::string::npos);
}

// A file posted from disk is read as it is sent, past one piece, from its offset: the server gets
// the text a post of the same bytes from memory sends. A file cut short before it is sent fails.
TEST_F(HTTPPeer, AFilePostedFromDiskSendsTheSameText)
{
    auto folder = ScratchFolder("post-from-disk");
    const std::string path = (folder / "upload.bin").string();
    std::string content(Corvane::ClientCore::HTTPRequest::kFilePieceSize * 2 + 1234, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 13 + i / 4099) % 251);
    std::ofstream(path, std::ios::binary) << "HEAD" << content;
    Corvane::EngineCore::Buffer data;
    data.AddData(static_cast<u32>(content.size()), content.data());
    Delivery fromMemory;
    Delivery fromDisk;
    String address(peer.URL("/echo").c_str());
    ASSERT_TRUE(HTTP().CreateFilePostRequest(Origin::Player, address, String(), data, "up.bin", &Delivery::Collect,
                                             nullptr, &fromMemory));
    address = peer.URL("/echo").c_str();
    ASSERT_TRUE(HTTP().CreateFilePostRequestFrom(Origin::Player, address, path.c_str(), 4, content.size(), "up.bin",
                                                 &Delivery::Collect, nullptr, &fromDisk, nullptr, nullptr, nullptr));
    ASSERT_TRUE(Pump([&] { return fromMemory.done && fromDisk.done; }));
    EXPECT_TRUE(fromDisk.complete);
    EXPECT_GT(fromDisk.bytes.size(), content.size());
    EXPECT_TRUE(fromDisk.bytes == fromMemory.bytes);

    Delivery cut;
    address = peer.URL("/echo").c_str();
    ASSERT_TRUE(HTTP().CreateFilePostRequestFrom(Origin::Player, address, path.c_str(), 4, content.size() + 10, "up.bin",
                                                 &Delivery::Collect, nullptr, &cut, nullptr, nullptr, nullptr));
    ASSERT_TRUE(Pump([&] { return cut.done; }));
    ASSERT_FALSE(cut.lengths.empty());
    EXPECT_EQ(cut.lengths.back(), -2);
}

// A body shorter than its Content-Length is a failed transfer, whether the server stalls until
// the time-out or closes the connection early.
TEST_F(HTTPPeer, ShortBodyFails)
{
    manager.SetSocketTimeout(1);
    for (const char* path : {"/stall", "/short"}) {
        SCOPED_TRACE(path);
        Delivery delivery;
        ASSERT_TRUE(Get(peer.URL(path), delivery));
        ASSERT_FALSE(delivery.lengths.empty());
        EXPECT_EQ(delivery.lengths.back(), -2);
        EXPECT_FALSE(delivery.complete);
    }
}

TEST_F(HTTPPeer, HeaderThatNeverEndsFails)
{
    manager.SetSocketTimeout(1);
    Delivery delivery;
    ASSERT_TRUE(Get(peer.URL("/hugeheader"), delivery));
    EXPECT_EQ(delivery.lengths.back(), -2);
}

TEST_F(HTTPPeer, RefusedConnectionFails)
{
    Delivery delivery;
    ASSERT_TRUE(Get("http://127.0.0.1:1/x", delivery));
    EXPECT_EQ(delivery.lengths.back(), -2);
}

TEST_F(HTTPPeer, OneLaunchPerQuietFrame)
{
    Delivery deliveries[3];
    for (Delivery& delivery : deliveries) {
        String address(peer.URL("/split").c_str());
        ASSERT_TRUE(HTTP().CreateGetRequest(Origin::Player, address, String(), &Delivery::Collect, nullptr, &delivery));
    }
    EXPECT_EQ(HTTP().GetQueuedCount(), 3u);
    manager.Update();
    EXPECT_EQ(HTTP().GetQueuedCount(), 2u);
    EXPECT_EQ(HTTP().GetActiveCount(), 1u);
    ASSERT_TRUE(Pump([&] { return deliveries[2].done; }, 60));
    EXPECT_EQ(deliveries[0].bytes, "abcdefghij");
    EXPECT_EQ(deliveries[1].bytes, "abcdefghij");
}

// A game's requests count against the game budget from the moment they are queued: a game that
// queues thousands is refused past it (one log line), and what they held comes back when they
// go. A waiting request holds a few hundred bytes, not a send buffer reserved ahead.
TEST_F(HTTPPeer, AGamesQueuedRequestsCountAgainstItsBudget)
{
    using Corvane::EngineCore::GameBudget;
    const auto before = GameBudget::GetUsed();
    const auto refusals = GameBudget::GetRefusalCount();
    GameBudget::SetLimit(before + (4u << 20));
    Delivery delivery;
    u32 queued = 0;
    for (;; ++queued) {
        String address(peer.URL("/split").c_str());
        if (queued == 100000 ||
            !HTTP().CreateGetRequest(Origin::Game, address, String(), &Delivery::Collect, nullptr, &delivery))
            break;
    }
    EXPECT_GT(queued, 1000u);
    EXPECT_LT(queued, 100000u);
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 1);
    EXPECT_EQ(HTTP().GetQueuedCount(), queued);
    // The player's own requests are not the game's.
    String address(peer.URL("/split").c_str());
    EXPECT_TRUE(HTTP().CreateGetRequest(Origin::Player, address, String(), &Delivery::Collect, nullptr, &delivery));
    HTTP().Reset(false);
    EXPECT_EQ(GameBudget::GetUsed(), before);
    GameBudget::Reset();
}
