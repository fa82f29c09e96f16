/*
 * Builds animation clip files byte by byte, loads them through the kernel's resource factory and
 * checks what comes out. The helpers nest: a curve builder makes a sized section, ChannelRecord
 * joins such sections behind a track count, and a test body puts a channel count and the channel
 * keys or names in front. WriteResource has to put the file in the fixture's folder before Load
 * asks for it by name. Further tests cover the key frame range, baking, a byte-exact save and
 * load, and files that must be refused. A clip returned by Load is released by the test that asked
 * for it.
 */
#include "AnimClipTestsSupport.h"

#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Corvane::EngineCore;
using namespace AnimTestsSupport;

namespace {

struct Key {
    u32 frame;
    f32 x;
};

// A version 6 curve record of raw Vector3 keys (x, 0, 0).
std::string RawVectorCurve(const std::vector<Key>& keys)
{
    // The payload is a type byte, a u32 stored size, a packing byte and then the keys. A raw key
    // takes 16 bytes, 4 for the frame and 12 for the vector, so two keys give a stored size of 32
    // and a payload of 1 + 4 + 1 + 32 = 38 bytes. The stored size counts the keys alone, not the
    // packing byte.
    std::string payload;
    PutU8(payload, 1);
    PutU32(payload, static_cast<u32>(keys.size() * 16));
    // A curve without keys ends right after its stored size of 0, with no packing byte.
    if (!keys.empty())
        PutU8(payload, 0);
    for (const Key& k : keys) {
        PutU32(payload, k.frame);
        PutF32(payload, k.x);
        PutF32(payload, 0);
        PutF32(payload, 0);
    }
    return Section(payload);
}

// A version 1 to 3 curve record: u16 frames.
std::string ShortFrameVectorCurve(const std::vector<Key>& keys)
{
    // A key is 14 bytes here, 2 for the frame and 12 for the vector, and there is no packing byte,
    // so two keys give 28. The cast to u16 keeps the low 16 bits, so frames passed in must stay at
    // or below 65535.
    std::string payload;
    PutU8(payload, 1);
    PutU32(payload, static_cast<u32>(keys.size() * 14));
    for (const Key& k : keys) {
        PutU16(payload, static_cast<u16>(k.frame));
        PutF32(payload, k.x);
        PutF32(payload, 0);
        PutF32(payload, 0);
    }
    return Section(payload);
}

std::string ChannelRecord(const std::vector<std::pair<u32, std::string>>& tracks)
{
    // Tracks are written in the order given, each as a u32 type followed by its curve section. The
    // type later shows up as bit 1 << type in the channel's track mask.
    std::string payload;
    PutU32(payload, static_cast<u32>(tracks.size()));
    for (const auto& [type, curve] : tracks) {
        PutU32(payload, type);
        payload += curve;
    }
    return Section(payload);
}

u32 Crc(const std::string& name)
{
    // The seed of 0 has to match the one used when a version 1 file is loaded, where the channel
    // key is derived from the name.
    return Crc32::Compute(static_cast<u32>(name.size()), name.data(), 0);
}

class AnimClipTest : public KernelFixture {
protected:
    void TearDown() override
    {
        // The bake flag is static and would carry over into later tests. Resetting it here also
        // covers a test that stops early at a failed ASSERT.
        AnimClip::SetBakeAnimations(false);
        KernelFixture::TearDown();
    }

    AnimClip* Load(const std::string& name)
    {
        Resource* resource =
            kernel->GetResourceFactory()->GetResource(ResourceType::AnimClip, String(name.c_str()), String(), false);
        // A failed load gives null, and the cast keeps it null, so tests can compare the result
        // directly.
        return static_cast<AnimClip*>(resource);
    }
};

} // namespace

// Version 1 stores a name and no key, so the channel is found under the CRC of its name. Version 2
// stores a key and no name, so the name stays empty.
TEST_F(AnimClipTest, OldVersionsKeyChannelsByNameOrByKeyOnly)
{
    std::string v1;
    PutU32(v1, 2);
    for (const char* name : {"Hip", "Knee"}) {
        PutString(v1, name);
        v1 += ChannelRecord({{1, ShortFrameVectorCurve({{0, 1}, {4, 2}})}});
    }
    ASSERT_TRUE(WriteResource(ClipPath("V1"), 1, v1));
    std::string v2;
    PutU32(v2, 1);
    PutU32(v2, 0xABCD);
    v2 += ChannelRecord({{1, ShortFrameVectorCurve({{3, 1}})}});
    ASSERT_TRUE(WriteResource(ClipPath("V2"), 2, v2));

    AnimClip* first = Load("V1");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetChannelCount(), 2u);
    const AnimChannel* hip = first->FindChannel(Crc("Hip"));
    ASSERT_NE(hip, nullptr);
    EXPECT_STREQ(hip->GetName().GetBuffer(), "Hip");
    EXPECT_NE(first->FindChannel(Crc("Knee")), nullptr);
    EXPECT_EQ(first->GetLastKeyFrame(), 4u);

    AnimClip* second = Load("V2");
    ASSERT_NE(second, nullptr);
    const AnimChannel* keyed = second->FindChannel(0xABCD);
    ASSERT_NE(keyed, nullptr);
    EXPECT_TRUE(keyed->GetName().IsEmpty());
    EXPECT_EQ(keyed->GetTrackMask(), 1u << 1);
    first->Release();
    second->Release();
}

// Channels listed from the highest key down are found under their keys with their own data.
TEST_F(AnimClipTest, ChannelsInAnyKeyOrderAreFoundWithTheirData)
{
    std::string body;
    PutU32(body, 3);
    for (u32 key : {30u, 10u, 20u}) {
        PutU32(body, key);
        PutString(body, ("C" + std::to_string(key)).c_str());
        // The channel's single key sits at the frame equal to its channel key, so the range of 10
        // to 30 checked below also shows that the curves were read.
        body += ChannelRecord({{1, ShortFrameVectorCurve({{key, 1}})}});
    }
    ASSERT_TRUE(WriteResource(ClipPath("Descending"), 3, body));
    AnimClip* clip = Load("Descending");
    ASSERT_NE(clip, nullptr);
    for (u32 key : {10u, 20u, 30u}) {
        const AnimChannel* channel = clip->FindChannel(key);
        ASSERT_NE(channel, nullptr) << key;
        EXPECT_EQ(std::string(channel->GetName().GetBuffer()), "C" + std::to_string(key));
    }
    EXPECT_EQ(clip->GetFirstKeyFrame(), 10u);
    EXPECT_EQ(clip->GetLastKeyFrame(), 30u);
    clip->Release();
}

TEST_F(AnimClipTest, KeyFrameRangeSpansEveryTrack)
{
    // Channel 1 spans 5 to 40 and channel 2 spans 0 to 20, so the answer takes its begin from one
    // channel and its end from the other. The curve without keys and the channel without tracks
    // must not disturb it.
    std::string body;
    PutU32(body, 3);
    PutU32(body, 1);
    PutString(body, "A");
    body += ChannelRecord({{1, RawVectorCurve({{5, 0}, {40, 1}})}});
    PutU32(body, 2);
    PutString(body, "B");
    body += ChannelRecord({{3, RawVectorCurve({{0, 0}, {20, 1}})}, {2, RawVectorCurve({})}});
    PutU32(body, 3);
    PutString(body, "Empty");
    body += ChannelRecord({});
    ASSERT_TRUE(WriteResource(ClipPath("Range"), 6, body));
    // A clip with no channels is a valid file, and its range is 0 to 0.
    std::string empty;
    PutU32(empty, 0);
    ASSERT_TRUE(WriteResource(ClipPath("None"), 6, empty));

    AnimClip* clip = Load("Range");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetFirstKeyFrame(), 0u);
    EXPECT_EQ(clip->GetLastKeyFrame(), 40u);
    AnimClip* none = Load("None");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetFirstKeyFrame(), 0u);
    EXPECT_EQ(none->GetLastKeyFrame(), 0u);
    clip->Release();
    none->Release();
}

TEST_F(AnimClipTest, BakingAddsOneKeyPerFrameToLongTracksOnly)
{
    // Three tracks, of which one gets baked: type 1 has three keys, type 3 has two, and type 4 has
    // three but is left alone as well. The baked track covers frames 0 to 20 inclusive, hence 21
    // keys.
    std::string body;
    PutU32(body, 1);
    PutU32(body, 7);
    PutString(body, "Joint");
    body += ChannelRecord({{1, RawVectorCurve({{0, 0}, {10, 10}, {20, 0}})},
                           {3, RawVectorCurve({{0, 1}, {20, 2}})},
                           {4, RawVectorCurve({{0, 0}, {10, 1}, {20, 2}})}});
    ASSERT_TRUE(WriteResource(ClipPath("Bake"), 6, body));
    // Must be set before Load, since the baked track is expected to exist as soon as the clip is
    // returned.
    AnimClip::SetBakeAnimations(true);
    AnimClip* clip = Load("Bake");
    ASSERT_NE(clip, nullptr);
    const AnimChannel* channel = clip->FindChannel(7);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetBakedMask(), 1u << 1);
    const AnimTrack* baked = channel->GetBakedTranslationTrack();
    ASSERT_NE(baked, nullptr);
    EXPECT_EQ(baked->GetCurve().GetKeyCount(), 21u);
    EXPECT_TRUE(baked->GetCurve().IsBaked());
    Vector3 v;
    // A baked curve reads the whole frame below the cursor, so 13.9 reads frame 13. Between (10,
    // 10) and (20, 0) that is 10 - 3 = 7, where interpolation at 13.9 would give 6.1.
    ASSERT_TRUE(baked->GetCurve().Evaluate(13.9f, v));
    EXPECT_EQ(v.x, 7.0f);
    EXPECT_EQ(channel->GetBakedScaleTrack(), nullptr);
    clip->Release();
}

TEST_F(AnimClipTest, SaveThenLoadGivesBackTheClipByteForByte)
{
    Resource* created = kernel->GetResourceFactory()->CreateNamedResource(ResourceType::AnimClip, String("Walk"), String());
    ASSERT_NE(created, nullptr);
    AnimClip* clip = static_cast<AnimClip*>(created);
    ASSERT_TRUE(clip->AddChannel(Crc("Spine"), String("Spine")));
    ASSERT_TRUE(clip->AddChannel(Crc("Root"), String("Root")));
    // A key already in the clip is refused even under another name, which leaves the two channels
    // counted after the reload.
    EXPECT_FALSE(clip->AddChannel(Crc("Root"), String("Other")));
    AnimChannel* spine = clip->FindChannel(Crc("Spine"));
    spine->AddTrack(2);
    spine->AddTrack(1);
    spine->GetTrack(1)->GetCurve().SetKeyType(AnimCurve::kKeyTypeVector3);
    spine->GetTrack(2)->GetCurve().SetKeyType(AnimCurve::kKeyTypeQuaternion);
    for (u32 f = 0; f < 30; ++f) {
        // Translation keys fall on even frames up to 29 * 2 = 58 and rotation keys on frames 0 to
        // 29, so the clip's last key frame is 58.
        spine->GetTrack(1)->GetCurve().AddKey(f * 2, Vector3(f * 0.5f, 1, -2));
        spine->GetTrack(2)->GetCurve().AddKey(f, Quaternion(std::sin(f * 0.3f), 0.2f, std::cos(f * 0.5f), 1));
    }
    // A track reference survives the table growing under it.
    EXPECT_EQ(spine->GetTranslationTrack(), spine->GetTrack(1));
    // The keys were added straight to the curves, so the range is worked out here before saving.
    clip->ComputeKeyFrameRange();
    const std::string path = ClipPath("Walk");
    // The fixture creates just the top data folder, so the clip's subfolder has to be made before
    // the save.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(clip->Save(String()));
    const std::string first = ReadAll(path);
    clip->Release();

    AnimClip* loaded = Load("Walk");
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetChannelCount(), 2u);
    const AnimChannel* back = loaded->FindChannel(Crc("Spine"));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->GetName().GetBuffer(), "Spine");
    EXPECT_EQ(back->GetTrackMask(), (1u << 1) | (1u << 2));
    EXPECT_EQ(back->GetRotationTrack()->GetCurve().GetKeyCount(), 30u);
    EXPECT_EQ(loaded->GetLastKeyFrame(), 58u);
    ASSERT_TRUE(loaded->Save(String()));
    // Comparing whole files also covers what the checks above leave out, such as the empty "Root"
    // channel and the key values.
    EXPECT_EQ(ReadAll(path), first);
    loaded->Release();
}

// Files whose counts or sizes lie fail to load, with nothing read past their data.
TEST_F(AnimClipTest, MalformedFilesFailCleanly)
{
    std::string duplicate;
    PutU32(duplicate, 2);
    for (int i = 0; i < 2; ++i) {
        PutU32(duplicate, 5);
        PutString(duplicate, "Same");
        duplicate += ChannelRecord({});
    }
    // The same key apart, with another between them.
    std::string duplicateApart;
    // A check that compared neighbours in file order would let 9, 5, 9 through.
    PutU32(duplicateApart, 3);
    for (u32 key : {9u, 5u, 9u}) {
        PutU32(duplicateApart, key);
        PutString(duplicateApart, "X");
        duplicateApart += ChannelRecord({});
    }
    std::string hugeCount;
    PutU32(hugeCount, 0x10000000);
    std::string channelPastEnd;
    PutU32(channelPastEnd, 1);
    PutU32(channelPastEnd, 5);
    PutString(channelPastEnd, "A");
    // The channel's section claims 400 bytes, but the 4 of its track count are all that follow.
    PutU32(channelPastEnd, 400);
    PutU32(channelPastEnd, 1);
    std::string tracksPastSection;
    PutU32(tracksPastSection, 1);
    PutU32(tracksPastSection, 5);
    PutString(tracksPastSection, "A");
    std::string lying;
    // Here the section size is right and the count inside it is wrong: 1000 tracks announced in a
    // section of 4 bytes.
    PutU32(lying, 1000);
    tracksPastSection += Section(lying);
    std::string nameTooLong;
    PutU32(nameTooLong, 1);
    PutU32(nameTooLong, 5);
    PutU32(nameTooLong, 0x7FFFFFFF);
    nameTooLong += "abcdefgh";
    // "Cut" is two bytes long, too short for the channel count. Its length is given explicitly
    // because a plain literal would end at the zero byte.
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"Duplicate", duplicate},         {"DuplicateApart", duplicateApart}, {"HugeCount", hugeCount},       {"ChannelPastEnd", channelPastEnd},
        {"TracksPastSection", tracksPastSection}, {"NameTooLong", nameTooLong}, {"Cut", std::string("\x01\0", 2)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteResource(ClipPath(c.name), 6, c.body));
        EXPECT_EQ(Load(c.name), nullptr) << c.name;
    }
    using Corvane::Tools::ResourceWriter;
    // The body is a channel count of 0, which loads as an empty clip in the range test, so the tag
    // alone must cause the refusal.
    ASSERT_TRUE(ResourceWriter::WriteFile(ClipPath("BadTag"), ResourceWriter::File("QvZ", 6, std::string(4, '\0'))));
    EXPECT_EQ(Load("BadTag"), nullptr);
}
