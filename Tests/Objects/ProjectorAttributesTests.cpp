/*
 * Exercises projector attributes: clamped settings, the single map slot that accepts several
 * resource types, the box around the projection volume, and records of several versions. Setting a
 * map replaces the previous one together with its kind and moves a reference along with it.
 * Records store the map by name, so loading leads back to the same resource. Copies share the map
 * rather than duplicating it.
 */
#include "AttributeTestsSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"

using namespace Corvane::EngineCore;
using namespace AttributeTestsSupport;

namespace {

using ProjectorAttributes = AttributeTest;

TEST_F(ProjectorAttributes, SettersClamp)
{
    auto* projector = NewAttributes<ObjectProjectorAttributes>(ObjectType::kProjector);
    projector->SetMinClipDistance(0.0f);
    EXPECT_EQ(projector->GetMinClipDistance(), 0.001f);
    projector->SetFieldOfView(10.0f);
    // The field of view is in radians and stops at a full turn, with the same 0.001 floor as the
    // near distance.
    EXPECT_EQ(projector->GetFieldOfView(), 6.2831855f);
    projector->SetFieldOfView(0.0f);
    EXPECT_EQ(projector->GetFieldOfView(), 0.001f);
    projector->SetMaxClipDistance(-5.0f);
    // The far distance is stored as given, even when negative.
    EXPECT_EQ(projector->GetMaxClipDistance(), -5.0f);
}

TEST_F(ProjectorAttributes, MapsOfEveryKind)
{
    auto* projector = NewAttributes<ObjectProjectorAttributes>(ObjectType::kProjector);
    GFXTexture* texture = Named<GFXTexture>(ResourceType::Texture, "Tex");
    projector->SetMapTexture(texture);
    projector->SetMapTexture(texture);
    // One reference is the test's and one the projector's; setting the same texture twice does not
    // add another.
    EXPECT_EQ(texture->GetRefCount(), 2u);
    // There is one slot for all map types, so the movie pushes the texture out and its reference
    // is released.
    projector->SetMapMovie(Named<MOVMovie>(ResourceType::Movie, "Intro"));
    EXPECT_EQ(texture->GetRefCount(), 1u);
    EXPECT_EQ(projector->GetMapKind(), MapKind::kMovie);

    Array<ResourceRef> list;
    // Only the current map is reported, so a search for textures finds nothing once a movie is
    // set.
    EXPECT_FALSE(projector->SearchReferencedResources(ResourceType::Texture, list, false, false));
    EXPECT_TRUE(projector->SearchReferencedResources(ResourceType::kAny, list, false, false));
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list[0], ResourceRef(ResourceType::Movie, String("Intro")));

    // A null map of any type empties the slot and resets the kind, not just the pointer.
    projector->SetMapPixelMap(nullptr);
    EXPECT_EQ(projector->GetMapKind(), MapKind::kUnknown);
    EXPECT_EQ(projector->GetMap(), nullptr);
}

TEST_F(ProjectorAttributes, OrthographicRectangleAndFrustum)
{
    auto* projector = NewAttributes<ObjectProjectorAttributes>(ObjectType::kProjector);
    projector->flags = ObjectProjectorAttributes::kFlagOrthographic;
    // The size is the full height, giving y from -1 to 1, and the aspect ratio widens it to 2 *
    // 1.5 = 3, giving x from -1.5 to 1.5. The projector looks along negative z, so the box runs
    // from the default near distance, -0.1, to -10.
    projector->aspectRatio = 1.5f;
    projector->orthographicSize = 2.0f;
    projector->SetMaxClipDistance(10.0f);
    Box box;
    ASSERT_TRUE(projector->ComputeBoundingBox(box));
    EXPECT_NEAR(box.min.x, -1.5f, 1e-4f);
    EXPECT_NEAR(box.max.x, 1.5f, 1e-4f);
    EXPECT_NEAR(box.min.y, -1.0f, 1e-4f);
    EXPECT_NEAR(box.max.y, 1.0f, 1e-4f);
    EXPECT_NEAR(box.min.z, -10.0f, 1e-3f);
    EXPECT_NEAR(box.max.z, -0.1f, 1e-4f);

    // Moving the object moves the frustum.
    Object* owner = projector->GetOwner();
    owner->GetTransform().SetTranslation({5, 0, 0}, kParentSpace);
    owner->Update(true);
    ASSERT_TRUE(projector->ComputeBoundingBox(box));
    // The left edge moves with the object: -1.5 + 5 = 3.5.
    EXPECT_NEAR(box.min.x, 3.5f, 1e-4f);
}

TEST_F(ProjectorAttributes, RecordsOfEachVersion)
{
    auto* projector = NewAttributes<ObjectProjectorAttributes>(ObjectType::kProjector);
    projector->SetMapTextureClip(Named<GFXTextureClip>(ResourceType::TextureClip, "Clips/Fire"));
    projector->SetColor(0x10203040u);
    projector->deviceByte = 3;
    projector->clipMask = 6;
    projector->SetFieldOfView(1.0f);
    const Bytes saved = Save(*projector);

    auto* loaded = NewAttributes<ObjectProjectorAttributes>(ObjectType::kProjector);
    ASSERT_TRUE(Load(*loaded, saved, Object::kRecordVersion));
    EXPECT_EQ(loaded->GetMap(), projector->GetMap());
    EXPECT_EQ(loaded->GetMapKind(), MapKind::kTextureClip);
    // Equal bytes also cover the fields not checked one by one, such as deviceByte and clipMask.
    EXPECT_EQ(Save(*loaded), saved);

    // Version 40 has no clip mask; version 30 has no projector data at all.
    auto* v40 = NewAttributes<ObjectProjectorAttributes>(ObjectType::kProjector);
    // The clip mask is the last field and takes two bytes, so cutting them off gives the older
    // layout.
    Bytes withoutMask(saved.begin(), saved.end() - 2);
    const u32 size = u32(withoutMask.size() - 4);
    // The section begins with its own size, not counting those four bytes, and it must match the
    // shortened data.
    std::memcpy(withoutMask.data(), &size, 4);
    ASSERT_TRUE(Load(*v40, withoutMask, 40));
    EXPECT_EQ(v40->GetColor(), 0x10203040u);
    // A mask missing from the record stays at its default of 1, not the 6 that was saved.
    EXPECT_EQ(v40->clipMask, 1);
    auto* v30 = NewAttributes<ObjectProjectorAttributes>(ObjectType::kProjector);
    u32 consumed = 99;
    ASSERT_TRUE(Load(*v30, saved, 30, &consumed));
    // The load succeeds without reading a byte, so even a complete section is left for the caller.
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(v30->GetColor(), 0x7F7F7FFFu);

    // An unknown kind ignores the name; a truncated record keeps the defaults.
    RecordBuilder odd;
    // The 9 is the map kind. The name after it must still be read past, or the mask that follows
    // would not come out as 2.
    odd.U32(0).F32(1).F32(2).F32(1).F32(1).F32(2).U32(0).U8(0).U8(9).Str("Tex").U16(2);
    ASSERT_TRUE(Load(*v30, odd.Section(), 52));
    EXPECT_EQ(v30->GetMap(), nullptr);
    EXPECT_EQ(v30->clipMask, 2);
    RecordBuilder cut;
    cut.U32(1).F32(7.0f);
    ASSERT_TRUE(Load(*v40, cut.Section(), 52));
    // The 7 in the cut record does not reach the near distance, although the load reports success.
    EXPECT_EQ(v40->GetMinClipDistance(), 0.1f);
}

TEST_F(ProjectorAttributes, CopySharesTheMap)
{
    auto* source = NewAttributes<ObjectProjectorAttributes>(ObjectType::kProjector);
    GFXRenderMap* map = Named<GFXRenderMap>(ResourceType::RenderMap, "Map");
    source->SetMapRenderMap(map);
    source->clipMask = 4;
    auto* copy = NewAttributes<ObjectProjectorAttributes>(ObjectType::kProjector);
    copy->SetMapTexture(Named<GFXTexture>(ResourceType::Texture, "Tex"));
    copy->CopyFrom(*source->GetOwner());
    EXPECT_EQ(copy->GetMap(), map);
    EXPECT_EQ(copy->GetMapKind(), MapKind::kRenderMap);
    EXPECT_EQ(copy->clipMask, 4);
    // The test, the source and the copy hold one reference each.
    EXPECT_EQ(map->GetRefCount(), 3u);
    source->ClearMap();
    // Copying an empty slot clears the target's map too, rather than keeping the old one.
    copy->CopyFrom(*source->GetOwner());
    EXPECT_EQ(copy->GetMap(), nullptr);
}

} // namespace
