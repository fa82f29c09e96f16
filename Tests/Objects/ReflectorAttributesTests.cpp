/*
 * Tests reflector attributes, which hold a reflection and a refraction render map along with
 * distances, colours and flags. Records refer to the maps by name, and each older layout fills
 * only the fields it has, leaving the others at their defaults. The mirror plane and bounding box
 * are derived from the owner's transform. Copies share the maps by reference and merge the flags
 * instead of replacing them.
 */
#include "AttributeTestsSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"

using namespace Corvane::EngineCore;
using namespace AttributeTestsSupport;

namespace {

using ReflectorAttributes = AttributeTest;

TEST_F(ReflectorAttributes, RecordRoundTrip)
{
    auto* reflector = NewAttributes<ObjectReflectorAttributes>(ObjectType::kReflector);
    reflector->SetReflectionRenderMap(Named<GFXRenderMap>(ResourceType::RenderMap, "Water/Reflection"));
    reflector->SetRefractionRenderMap(Named<GFXRenderMap>(ResourceType::RenderMap, "Water/Refraction"));
    reflector->refractionFarDistance = 300.0f;
    reflector->reflectionFogColor = 0x336699FFu;
    reflector->flags = 0x101;
    reflector->refractionPassValue = 0.5f;
    const Bytes saved = Save(*reflector);

    auto* loaded = NewAttributes<ObjectReflectorAttributes>(ObjectType::kReflector);
    ASSERT_TRUE(Load(*loaded, saved, Object::kRecordVersion));
    EXPECT_EQ(loaded->GetRefractionRenderMap(), reflector->GetRefractionRenderMap());
    EXPECT_EQ(loaded->reflectionFogColor, 0x336699FFu);
    // Byte equality extends the check to the fields not compared singly, such as the flags and the
    // pass value.
    EXPECT_EQ(Save(*loaded), saved);
}

TEST_F(ReflectorAttributes, OldRecords)
{
    RecordBuilder v31;
    // This layout has one distance and two map names but no colours, so the clear colour checked
    // below is the default.
    v31.F32(500.0f).Str("Old/Reflection").Str("Old/Refraction");
    auto* reflector = NewAttributes<ObjectReflectorAttributes>(ObjectType::kReflector);
    ASSERT_TRUE(Load(*reflector, v31.Section(), 31));
    EXPECT_EQ(reflector->refractionFarDistance, 500.0f);
    EXPECT_EQ(reflector->reflectionClearColor, 0x000000FFu);
    ASSERT_NE(reflector->GetRefractionRenderMap(), nullptr);

    RecordBuilder v27;
    // Here a number follows the first name where the later layout has a second one, so only the
    // reflection map may be set.
    v27.F32(500.0f).Str("Old/Reflection").F32(1.0f);
    auto* older = NewAttributes<ObjectReflectorAttributes>(ObjectType::kReflector);
    ASSERT_TRUE(Load(*older, v27.Section(), 27));
    EXPECT_NE(older->GetReflectionRenderMap(), nullptr);
    EXPECT_EQ(older->GetRefractionRenderMap(), nullptr);

    RecordBuilder v33;
    // The four integers are colours, the last being the refraction fog. The final 7 must not end
    // up in the flags at this version.
    v33.F32(1.0f).F32(2.0f).U32(1).U32(2).U32(3).U32(4).F32(0.1f).F32(0.2f).Str("").Str("").U32(7);
    auto* newer = NewAttributes<ObjectReflectorAttributes>(ObjectType::kReflector);
    ASSERT_TRUE(Load(*newer, v33.Section(), 33));
    EXPECT_EQ(newer->refractionFogColor, 4u);
    EXPECT_EQ(newer->flags, 0u);

    // With no creator the name cannot be turned into a render map. The load is still expected to
    // succeed, with a warning naming the map.
    ResourceFactory::SetCreator(ResourceType::RenderMap, nullptr);
    RecordBuilder missing;
    missing.F32(1.0f).Str("Nowhere");
    EXPECT_TRUE(Load(*newer, missing.Section(), 20));
    EXPECT_TRUE(Warned("Could not load render map : 'Nowhere'"));
    // The section claims 99 bytes and none follow, so this load fails outright.
    EXPECT_FALSE(Load(*newer, RecordBuilder().U32(99).bytes, 52));
}

TEST_F(ReflectorAttributes, MapsPlaneBoxSearchAndCopy)
{
    auto* reflector = NewAttributes<ObjectReflectorAttributes>(ObjectType::kReflector);
    GFXRenderMap* map = Named<GFXRenderMap>(ResourceType::RenderMap, "Map");
    reflector->SetReflectionRenderMap(map);
    reflector->SetReflectionRenderMap(map);
    EXPECT_EQ(map->GetRefCount(), 2u);

    Object* owner = reflector->GetOwner();
    owner->GetTransform().SetTranslation({1, 2, 3}, kParentSpace);
    // The plane faces negative z and passes through the position: at z = 3, -1 * 3 + 3 = 0.
    const Plane plane = reflector->ComputePlane();
    EXPECT_EQ(plane.c, -1.0f);
    EXPECT_EQ(plane.d, 3.0f);

    owner->GetTransform().SetTranslation({0, 0, 0}, kParentSpace);
    owner->GetTransform().SetScale({2, 3, 1});
    Box box;
    ASSERT_TRUE(reflector->ComputeBoundingBox(box));
    // The half extents are the squares of the scales, 2 * 2 = 4 and 3 * 3 = 9, and the box is flat
    // in z.
    EXPECT_EQ(box.min, Vector3(-4, -9, 0));
    EXPECT_EQ(box.max, Vector3(4, 9, 0));

    Array<ResourceRef> list;
    EXPECT_FALSE(reflector->SearchReferencedResources(ResourceType::Texture, list, false, false));
    EXPECT_TRUE(reflector->SearchReferencedResources(ResourceType::RenderMap, list, false, false));
    // Only the reflection map is set, so it is the single entry; the failed search before it added
    // nothing.
    EXPECT_EQ(list.GetCount(), 1u);

    auto* copy = NewAttributes<ObjectReflectorAttributes>(ObjectType::kReflector);
    reflector->flags = 0xFF;
    reflector->factors[1] = 4.0f;
    copy->flags = 0x100;
    copy->CopyFrom(*owner);
    // Only the low four flag bits come from the source: 0x0F of its 0xFF joins the 0x100 that the
    // target already had.
    EXPECT_EQ(copy->flags, 0x10Fu);
    EXPECT_EQ(copy->factors[1], 4.0f);
    EXPECT_EQ(map->GetRefCount(), 3u);
    reflector->SetReflectionRenderMap(nullptr);
    // The copy keeps its own reference when the source lets go, leaving that one and the test's.
    EXPECT_EQ(map->GetRefCount(), 2u);
}

} // namespace
