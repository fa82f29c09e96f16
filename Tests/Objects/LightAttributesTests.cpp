/*
 * Builds lights through the shared fixture, sets their fields or feeds them hand-made byte
 * records, then checks range, bounds and saved form. One test hangs a light under a scaled group
 * to see the owner's scale reach the range. The others compare saved bytes with reloaded ones, or
 * load the same values laid out for different record versions.
 */
#include "AttributeTestsSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"

using namespace Corvane::EngineCore;
using namespace AttributeTestsSupport;

namespace {

using LightAttributes = AttributeTest;

TEST_F(LightAttributes, RangeFollowsTheMeanScaleOfTheOwnerChain)
{
    Object* parent = NewObject(ObjectType::kGroup);
    parent->GetTransform().SetScale({1.0f, 1.0f, 4.0f});
    parent->GetTransform().SetTranslation({3.0f, 0.0f, 0.0f}, kParentSpace);
    Object* lamp = NewObject(ObjectType::kLight);
    lamp->GetTransform().SetScale({2.0f, 2.0f, 2.0f});
    auto* group = static_cast<ObjectGroupAttributes*>(parent->GetAttributes(ObjectType::kGroup));
    ASSERT_TRUE(group->AddChild(lamp, false, -1));
    parent->Update(true);

    auto* light = static_cast<ObjectLightAttributes*>(lamp->GetAttributes(ObjectType::kLight));
    light->rangeFactor = 10.0f;
    // Mean scales multiply along the chain: the group gives (1 + 1 + 4) / 3 = 2 and the lamp 2, so
    // 10 * 2 * 2 = 40.
    EXPECT_NEAR(light->ComputeRange(), 40.0f, 1e-4f);

    Box box;
    EXPECT_FALSE(light->ComputeBoundingBox(box)); // directional by default
    light->type = ObjectLightAttributes::kTypePoint;
    ASSERT_TRUE(light->ComputeBoundingBox(box));
    // The box reaches the full range both ways from the light's world position: x runs from 3 - 40
    // = -37 to 43, which is 80 wide.
    EXPECT_NEAR(box.max.x - box.min.x, 80.0f, 1e-3f);
    EXPECT_NEAR(box.min.x + 40.0f, 3.0f, 1e-3f);
}

TEST_F(LightAttributes, RecordRoundTripAndDynamicLights)
{
    auto* light = NewAttributes<ObjectLightAttributes>(ObjectType::kLight);
    light->type = ObjectLightAttributes::kTypePoint;
    light->clipMask = 0x8001;
    light->color = 0x11223344u;
    light->flags = ObjectLightAttributes::kFlagAttenuation | ObjectLightAttributes::kFlagActive;
    light->attenuation[2] = 0.5f;
    const Bytes saved = Save(*light);
    // Colour bytes in memory order: alpha, blue, green, red.
    EXPECT_EQ(saved[8], 0x44);
    EXPECT_EQ(saved[11], 0x11);

    auto* loaded = NewAttributes<ObjectLightAttributes>(ObjectType::kLight);
    ASSERT_TRUE(Load(*loaded, saved, Object::kRecordVersion));
    EXPECT_EQ(loaded->color, 0x11223344u);
    EXPECT_EQ(loaded->attenuation[2], 0.5f);
    EXPECT_EQ(Save(*loaded), saved);

    // A dynamic light stores no attenuation values and loses the flag itself.
    light->flags |= ObjectLightAttributes::kFlagDynamic;
    // Three four-byte values drop out, hence 12. Save itself clears the flag on the light, so the
    // flag check has to come after it.
    EXPECT_EQ(Save(*light).size(), saved.size() - 12);
    EXPECT_EQ(light->flags & ObjectLightAttributes::kFlagAttenuation, 0u);
}

TEST_F(LightAttributes, OldRecords)
{
    struct Case {
        u8 version;
        u32 expectedFlags;
        f32 expectedCutoff;
    };
    // Each record asks for attenuation (0x20) and carries two coefficients and a cutoff.
    const Case cases[] = {
        {17, 0x4, 0.01f},   // attenuation cleared, turned active
        {20, 0x0, 0.01f},   // attenuation cleared
        {45, 0x20, 0.01f},  // the cutoff arrives in 52
        {52, 0x20, 0.25f},
    };
    for (const Case& c : cases) {
        RecordBuilder record;
        // From version 45 type and clip mask are two 16-bit fields; before that one 32-bit word
        // stands there, and the mask reads back as 1.
        if (c.version >= 45)
            record.U16(1).U16(3);
        else
            record.U32(1);
        record.U32(0xFF0000FFu).U32(0x20).F32(2.0f).F32(0.5f).F32(0.25f);
        auto* light = NewAttributes<ObjectLightAttributes>(ObjectType::kLight);
        ASSERT_TRUE(Load(*light, record.Section(), c.version));
        EXPECT_EQ(light->flags, c.expectedFlags) << int(c.version);
        EXPECT_EQ(light->attenuation[2], c.expectedCutoff) << int(c.version);
        EXPECT_EQ(light->clipMask, c.version >= 45 ? 3 : 1) << int(c.version);
        EXPECT_EQ(light->type, 1);
    }
    // A record cut in the middle of its attenuation values keeps the defaults.
    RecordBuilder cut;
    cut.U16(1).U16(1).U32(0xFFFFFFFFu).U32(0x20).F32(2.0f);
    auto* light = NewAttributes<ObjectLightAttributes>(ObjectType::kLight);
    // The load still succeeds: the one whole value present is taken, and the next stays at 0.3.
    EXPECT_TRUE(Load(*light, cut.Section(), 52));
    EXPECT_EQ(light->attenuation[0], 2.0f);
    EXPECT_EQ(light->attenuation[1], 0.3f);
}

} // namespace
