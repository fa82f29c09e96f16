#include "MultiplayerTestSupport.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <algorithm>
#include <string>
#include <vector>

using Corvane::ClientCore::KWBINRequest;
using Corvane::EngineCore::Buffer;
using Corvane::EngineCore::CommandBuffer;

namespace {

Bytes ToBytes(const Buffer& buffer)
{
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

} // namespace

class FrameFormat : public MultiplayerFixture {};

// The wire bytes of system frames, by role and by the other end's version.
TEST_F(FrameFormat, SystemFramesHaveTheirExactBytes)
{
    game->CreatePlayer(6)->SetSceneID(3);
    std::uint32_t sessionId = Corvane::EngineCore::Crc32::ComputeString("Default", 0);
    Table().servers.AddEmpty(1);
    Table().servers.Find(1)->sessions.AddEmpty(sessionId);
    Table().servers.Find(1)->sessions.Find(sessionId)->name = "Default";
    Table().currentServerId = 1;
    Table().currentSessionId = sessionId;

    struct Case {
        const char* name;
        std::uint32_t code;
        std::uint8_t serverVersion;
        Bytes expected;
    };
    Bytes enter;
    PutU32(enter, AppID());
    PutU32(enter, 8);
    enter.insert(enter.end(), {'D', 'e', 'f', 'a', 'u', 'l', 't', 0});
    Bytes diffusion;
    PutU32(diffusion, 0);
    PutU32(diffusion, 0);
    const Case cases[] = {
        {"Ping to a version-2 server", KWBINFrameHeader::kPing, 2,
         {0x53, 0x4D, 0x53, 0x33, 0x54, 0, 0, 0, 0, 6, 0, 0, 0, 0, 1, 0, 0}},
        {"UserScene of kind S", KWBINFrameHeader::kUserScene, 0,
         {0x53, 0x4D, 0x53, 0x33, 0x53, 4, 0, 0, 0, 6, 0, 0, 0, 0x10, 0, 0, 0, 3, 0, 0, 0}},
        {"EnterSession for Default", KWBINFrameHeader::kEnterSession, 2, MakeFrame('T', 6, 1, enter)},
        {"empty DiffusionList", KWBINFrameHeader::kDiffusionList, 2, MakeFrame('T', 6, 64, diffusion)},
    };
    for (const Case& c : cases) {
        KWBINRequest request(network.get(), -1, 1, 3);
        request.serverVersion.store(c.serverVersion);
        Buffer out;
        EXPECT_TRUE(request.BuildSystemFrames(c.code, 6, 0, out, false)) << c.name;
        EXPECT_EQ(ToBytes(out), c.expected) << c.name;
    }
}

// A server's Hello lists the sessions; only a version-1 client gets its id after 0x55.
TEST_F(FrameFormat, ServerHelloCarriesTheIdTailOnlyToVersionOne)
{
    ASSERT_TRUE(Connections().AddUserToSession("Default", 9));
    Bytes list;
    PutU32(list, 1);
    PutU32(list, 8);
    list.insert(list.end(), {'D', 'e', 'f', 'a', 'u', 'l', 't', 0});
    PutU32(list, 1);
    Bytes withTail = list;
    withTail.push_back(0x55);
    PutU32(withTail, 9);
    for (auto [version, payload, kind] : {std::tuple{std::uint8_t(2), list, 'Y'}, std::tuple{std::uint8_t(1), withTail, 'S'}}) {
        KWBINRequest request(network.get(), -1, 1, 3);
        request.clientSide = 0;
        request.clientVersion.store(version);
        Buffer out;
        request.BuildSystemFrames(KWBINFrameHeader::kHello, 9, 0, out, true);
        EXPECT_EQ(ToBytes(out), MakeFrame(kind, 9, 4, payload)) << int(version);
    }
}

// Frames are found in what arrives: garbage before a magic, either magic, pieces, and a
// declared length above the limit.
TEST_F(FrameFormat, FramesAreFoundInReceivedBytes)
{
    Bytes ping = MakeFrame('S', 6, 256);
    Bytes pingOtherMagic = MakeFrame('S', 7, 256, {}, "SMN3");
    Bytes tooLong = ping;
    tooLong[5] = 0xFF;
    tooLong[8] = 0x7F;
    struct Case {
        const char* name;
        Bytes stream;
        size_t consumed;
        size_t systemBytes;
        bool closes;
    };
    const Case cases[] = {
        {"one frame", ping, ping.size(), ping.size(), false},
        {"garbage before the magic", Concat({Bytes{'x', 'S', 'M', 'q'}, ping}), ping.size() + 4, ping.size(), false},
        {"the other magic first", Concat({pingOtherMagic, ping}), 2 * ping.size(), 2 * ping.size(), false},
        {"a frame cut short", Bytes(ping.begin(), ping.begin() + 12), 0, 0, false},
        {"garbage before a frame cut short is dropped", Concat({Bytes(9, 'S'), Bytes(ping.begin(), ping.begin() + 12)}),
         9, 0, false},
        {"garbage only keeps its last three bytes", Bytes(10, 'z'), 7, 0, false},
        {"unknown kind is skipped", Concat({MakeFrame('Q', 1, 1, {1, 2}), ping}), ping.size() + 19, ping.size(),
         false},
        {"a length above the limit closes", tooLong, 0, 0, true},
    };
    for (const Case& c : cases) {
        KWBINRequest request(network.get(), -1, 1, 3);
        CommandBuffer messages;
        CommandBuffer system;
        Buffer stream;
        std::uint32_t consumed =
            request.ReadFrames(c.stream.data(), std::uint32_t(c.stream.size()), messages, system, stream);
        EXPECT_EQ(consumed, c.consumed) << c.name;
        EXPECT_EQ(system.GetLength(), c.systemBytes) << c.name;
        EXPECT_EQ(request.IsClosed(), c.closes) << c.name;
    }
}

// A frame delivered in pieces is routed once, when its last byte arrives.
TEST_F(FrameFormat, SplitDeliveryRoutesOnce)
{
    Bytes record = UserEventRecord(17, game->GetMainUserID());
    Bytes frame = MakeFrame('M', 1, game->GetMainUserID(), record);
    KWBINRequest request(network.get(), -1, 1, 3);
    CommandBuffer messages;
    CommandBuffer system;
    Buffer stream;
    Bytes received;
    size_t routedAt = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        received.push_back(frame[i]);
        std::uint32_t used = request.ReadFrames(received.data(), std::uint32_t(received.size()), messages, system,
                                                stream);
        received.erase(received.begin(), received.begin() + used);
        if (messages.GetLength() > 0 && routedAt == 0)
            routedAt = i + 1;
    }
    EXPECT_EQ(routedAt, frame.size());
    EXPECT_EQ(messages.GetLength(), record.size());
}

// Garbage that arrives with a frame's magic, the rest of the frame following a byte per read,
// leaves the receive buffer at once: kept, it would be searched again on every read, each
// byte a peer sends costing a search of everything before the frame.
TEST_F(FrameFormat, GarbageBeforeATrickledFrameIsSearchedOnce)
{
    const Bytes frame = MakeFrame('S', 6, 256, Bytes(64, 0x11));
    const Bytes first = Concat({Bytes(4096, 'S'), Bytes(frame.begin(), frame.begin() + 4)});
    KWBINRequest request(network.get(), -1, 1, 3);
    request.DeliverBytes(first.data(), std::uint32_t(first.size()));
    // Bytes in front of the frame that the next read searches again, summed over the reads.
    size_t searchedAgain = 0;
    for (size_t arrived = 4; arrived < frame.size(); ++arrived) {
        searchedAgain += request.GetReceiveBuffer().GetLength() - arrived;
        EXPECT_EQ(request.ReceivedBytesWaiting(), 0u) << "byte " << arrived;
        request.DeliverBytes(&frame[arrived], 1);
    }
    EXPECT_LE(searchedAgain, frame.size());
    EXPECT_EQ(request.GetReceiveBuffer().GetLength(), 0u);
    EXPECT_EQ(request.ReceivedBytesWaiting(), frame.size());
    EXPECT_FALSE(request.IsClosed());
}

// The sender side: message records become M or B frames, voice becomes N frames.
TEST_F(FrameFormat, MessageAndVoiceFramesWrapTheirPayloads)
{
    Bytes record = UserEventRecord(17, 9);
    Bytes scene = UserEventRecord(34, 4);
    CommandBuffer queue;
    queue.AddData(std::uint32_t(record.size()), record.data());
    queue.AddData(std::uint32_t(scene.size()), scene.data());
    Buffer out;
    EXPECT_TRUE(Connections().BuildMessageFrame(&queue, 6, 9, &out));
    EXPECT_EQ(queue.GetReadPosition(), record.size());
    EXPECT_FALSE(Connections().BuildMessageFrame(&queue, 6, 4, &out));
    EXPECT_EQ(queue.GetReadPosition(), record.size());
    EXPECT_EQ(ToBytes(out), Concat({MakeFrame('M', 6, 9, record), MakeFrame('B', 6, 4, scene)}));

    Buffer voice;
    voice.AddData(3, "abc");
    Connections().BuildVoiceFrame(&voice, 6, 0, (1u << 16) | 8000, voice);
    EXPECT_EQ(ToBytes(voice), MakeFrame('N', 6, 0, {3, 0, 0, 0, 0x40, 0x1F, 1, 0, 'a', 'b', 'c'}));
}

// A peer reaches a user only with events: an M frame whose record would change the user's AI
// variables or state, or that hides such a record behind an event, is dropped.
TEST_F(FrameFormat, MessageFramesCarryOnlyOneUserEvent)
{
    const std::uint32_t user = game->GetMainUserID();
    const Bytes event = UserEventRecord(17, user);
    struct Case {
        const char* name;
        Bytes payload;
        bool routed;
    };
    const Case cases[] = {
        {"a user event", event, true},
        {"an AI state change", UserEventRecord(18, user), false},
        {"an AI member variable", UserEventRecord(20, user), false},
        {"a variable change behind an event", Concat({event, UserEventRecord(20, user)}), false},
        {"a record longer than its frame", Bytes(event.begin(), event.end() - 1), false},
    };
    for (const Case& c : cases) {
        KWBINRequest request(network.get(), -1, 1, 3);
        Bytes frame = MakeFrame('M', 1, user, c.payload);
        CommandBuffer messages;
        CommandBuffer system;
        Buffer stream;
        EXPECT_EQ(request.ReadFrames(frame.data(), std::uint32_t(frame.size()), messages, system, stream), frame.size())
            << c.name;
        EXPECT_EQ(messages.GetLength(), c.routed ? c.payload.size() : 0u) << c.name;
    }
}

// Voice for a peer that does not read waits up to a cap, in whole frames.
TEST_F(FrameFormat, VoiceWaitingForAPeerIsCapped)
{
    Bytes voice = MakeFrame('N', 6, 0, Concat({Bytes{0xE8, 0x0F, 0, 0, 0x40, 0x1F, 1, 0}, Bytes(4072, 0x11)}));
    KWBINRequest request(network.get(), -1, 1, 3);
    for (int i = 0; i < 100; ++i)
        request.ForwardStreamFrame(std::uint32_t(voice.size()), voice.data());
    const std::uint32_t waiting = request.outgoingStreamFrames.GetLength();
    EXPECT_GT(waiting, 0u);
    EXPECT_LE(waiting, KWBINRequest::kMaxOutgoingVoice);
    EXPECT_EQ(waiting % voice.size(), 0u);
}

namespace {

std::vector<std::string>& VoiceWarnings()
{
    static std::vector<std::string> lines;
    return lines;
}

void CollectVoiceWarning(Corvane::EngineCore::u32, const char* text) { VoiceWarnings().push_back(text); }

} // namespace

// A peer that reads a frame now and then, so that frames fit between drops, has its dropped
// voice logged once per episode (until kVoiceQuietSeconds pass without a drop), not once per
// read.
TEST_F(FrameFormat, VoiceDroppedBetweenTheReadsOfASlowPeerLogsOnce)
{
    Bytes voice = MakeFrame('N', 6, 0, Concat({Bytes{0xE8, 0x0F, 0, 0, 0x40, 0x1F, 1, 0}, Bytes(4072, 0x11)}));
    KWBINRequest request(network.get(), -1, 1, 3);
    while (request.outgoingStreamFrames.GetLength() + voice.size() <= KWBINRequest::kMaxOutgoingVoice)
        request.ForwardStreamFrame(std::uint32_t(voice.size()), voice.data());
    VoiceWarnings().clear();
    Corvane::EngineCore::Log::SetWarningCallback(&CollectVoiceWarning);
    for (int read = 0; read < 50; ++read) {
        // The peer took one frame: the next fits, the one after is dropped.
        request.outgoingStreamFrames.RemoveData(0, std::uint32_t(voice.size()));
        for (int i = 0; i < 3; ++i)
            request.ForwardStreamFrame(std::uint32_t(voice.size()), voice.data());
    }
    Corvane::EngineCore::Log::SetWarningCallback(nullptr);
    EXPECT_EQ(std::count(VoiceWarnings().begin(), VoiceWarnings().end(),
                         "Voice for a peer that does not read it: new voice dropped"),
              1);
}
