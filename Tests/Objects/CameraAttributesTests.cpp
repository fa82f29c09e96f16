/*
 * Checks camera attributes in two areas: the geometry derived from field of view, aspect and
 * placement, and the record and resource handling around it. The geometry tests set a transform or
 * a field, trigger a rebuild through UpdateProjection or the owner's Update, and then compare
 * matrices, frustum planes or screen sizes with values worked out by hand. The record tests pass
 * saved or hand-built bytes through the fixture's Save and Load, with the version choosing the
 * layout. The remaining tests cover reference counts, copying between cameras and the list of
 * referenced resources.
 */
#include "AttributeTestsSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/LowLevel/Core/Maths/Sphere.h"

#include <cmath>

using namespace Corvane::EngineCore;
using namespace AttributeTestsSupport;

namespace {

// In radians, 22 degrees. It acts as the half angle, since the projection scale is 1 / tan of it
// with no halving.
constexpr f32 kFieldOfView = 0.3839724f;

class CameraAttributes : public AttributeTest {
protected:
    // A camera at the position, looking down its -Z axis, projection built for aspect 1.
    ObjectCameraAttributes* CameraAt(const Vector3& position)
    {
        // The order matters: the object is placed and updated first, so the projection is built
        // for a camera that already stands at its position.
        Object* object = NewObject(ObjectType::kCamera);
        object->GetTransform().SetTranslation(position, kParentSpace);
        object->Update(true);
        auto* camera = static_cast<ObjectCameraAttributes*>(object->GetAttributes(ObjectType::kCamera));
        camera->UpdateProjection(0, 1.0f);
        return camera;
    }

    static bool Inside(const ObjectCameraAttributes& camera, const Vector3& point)
    {
        // The plane normals point inwards, so a point must have a positive distance to each plane.
        // A point exactly on a plane counts as outside.
        for (const Plane& plane : camera.GetFrustum().planes)
            if (plane.GetDistance(point) <= 0.0f)
                return false;
        return true;
    }
};

TEST_F(CameraAttributes, ProjectionFromFieldOfViewAndAspect)
{
    auto* camera = NewAttributes<ObjectCameraAttributes>(ObjectType::kCamera);
    camera->UpdateProjection(0, 1.5f);
    const f32 vertical = 1.0f / std::tan(kFieldOfView);
    // 1 / tan(22 degrees) is about 2.475. The aspect of 1.5 leaves this vertical scale alone and
    // raises the horizontal one to about 3.71.
    EXPECT_NEAR(camera->GetProjection().m[5], 2.475f, 1e-3f);
    // Horizontal angle 0.576: (H / V) / tan(V).
    EXPECT_NEAR(camera->GetProjection().m[0], 1.5f * vertical, 1e-4f);
    // Makes the clip-space w equal to -z, which is positive for points in front of a camera
    // looking down -Z.
    EXPECT_EQ(camera->GetProjection().m[11], -1.0f);
    // The far projection reaches twice as far.
    EXPECT_NEAR(camera->GetFarProjection().m[10], -(0.1f + 2000.0f) / (2000.0f - 0.1f), 1e-6f);
    // Building the projection clears the out-of-date bits that a new camera starts with.
    EXPECT_EQ(camera->GetFlags(), 0u);

    // The same rotation and aspect again rebuild nothing, even with a new sub-rectangle.
    camera->viewSubRect[2] = 0.5f;
    camera->UpdateProjection(0, 1.5f);
    EXPECT_NEAR(camera->GetProjection().m[0], 1.5f * vertical, 1e-4f);
}

TEST_F(CameraAttributes, QuarterTurnedScreenSwapsAxes)
{
    auto* camera = NewAttributes<ObjectCameraAttributes>(ObjectType::kCamera);
    camera->UpdateProjection(90, 1.5f);
    const f32 vertical = 1.0f / std::tan(kFieldOfView);
    // Built for aspect 1 / 1.5, then turned a quarter about z: the x and y scales swap rows.
    EXPECT_NEAR(std::fabs(camera->GetProjection().m[1]), vertical / 1.5f, 1e-4f);
    // The numbers are about 2.475 / 1.5 = 1.65 for m[1] and 2.475 here. Taking absolute values
    // leaves the direction of the turn open.
    EXPECT_NEAR(std::fabs(camera->GetProjection().m[4]), vertical, 1e-4f);
    EXPECT_NEAR(camera->GetProjection().m[0], 0.0f, 1e-5f);
    EXPECT_NEAR(camera->GetProjection().m[5], 0.0f, 1e-5f);
}

TEST_F(CameraAttributes, FrustumFollowsThePlacementAndMargins)
{
    ObjectCameraAttributes* camera = CameraAt({0.0f, 0.0f, 10.0f});
    EXPECT_TRUE(Inside(*camera, {0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(Inside(*camera, {0.0f, 0.0f, 11.0f}));   // behind
    // The camera stands at z = 10, so this point is 1005 units ahead, beyond a far distance of
    // 1000.
    EXPECT_FALSE(Inside(*camera, {0.0f, 0.0f, -995.0f})); // past the far distance
    EXPECT_FALSE(Inside(*camera, {5.0f, 0.0f, 0.0f}));    // tan(22 degrees) * 10 is about 4
    EXPECT_TRUE(Inside(*camera, {3.5f, 0.0f, 0.0f}));
    EXPECT_EQ(camera->GetInverseView().GetTranslation(), Vector3(0.0f, 0.0f, 10.0f));

    // Margins wait for the next rebuild; a margin of 0 changes nothing.
    camera->SetFrustumMargins(0.0f, 10.0f, 0.0f, 0.0f);
    // Still outside, because setting the margin does not touch the planes already built.
    EXPECT_FALSE(Inside(*camera, {5.0f, 0.0f, 0.0f}));
    Object* owner = camera->GetOwner();
    owner->GetTransform().SetTranslation({0.0f, 0.0f, 20.0f}, kParentSpace);
    // Moving the owner and updating it triggers the rebuild that picks up the margin. The points
    // tested next are again 10 units ahead, where the half width without a margin is about 4.04,
    // so x = 5 passes because of the margin, while x = -5 shows that the opposite side did not
    // widen.
    owner->Update(false);
    EXPECT_TRUE(Inside(*camera, {5.0f, 0.0f, 10.0f}));
    EXPECT_FALSE(Inside(*camera, {-5.0f, 0.0f, 10.0f}));
}

TEST_F(CameraAttributes, ScreenSize)
{
    ObjectCameraAttributes* fresh = NewAttributes<ObjectCameraAttributes>(ObjectType::kCamera);
    const Box box{{-1.0f, -1.0f, -11.0f}, {1.0f, 1.0f, -9.0f}};
    // Before the first build the factor is 2.
    EXPECT_NEAR(fresh->ComputeScreenSize(box), std::sqrt(12.0f) / 10.0f * 2.0f, 1e-5f);

    ObjectCameraAttributes* camera = CameraAt({0.0f, 0.0f, 0.0f});
    // The box diagonal is sqrt(12), about 3.464, and its centre is 10 away: 0.3464 times a factor
    // of 0.5 * 2.475 gives about 0.429.
    EXPECT_NEAR(camera->ComputeScreenSize(box), 0.429f, 1e-3f);
    // A sphere is measured by its diameter: 2 / 10 = 0.2, times the same factor, is about 0.2475.
    EXPECT_NEAR(camera->ComputeScreenSize(Sphere{{0.0f, 0.0f, -10.0f}, 1.0f}), 0.2f * 0.5f / std::tan(kFieldOfView),
                1e-5f);
    // The centre coincides with the camera, so the distance is zero; the result is 0 and no
    // division by zero shows through.
    EXPECT_EQ(camera->ComputeScreenSize(Box{{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}}), 0.0f);
    // The diagonal is about 283 at a distance of 2, far more than a full screen, and the result is
    // capped at 1.
    EXPECT_EQ(camera->ComputeScreenSize(Box{{-100.0f, -100.0f, -3.0f}, {100.0f, 100.0f, -1.0f}}), 1.0f);
}

TEST_F(CameraAttributes, RecordRoundTripIsByteIdentical)
{
    auto* camera = NewAttributes<ObjectCameraAttributes>(ObjectType::kCamera);
    camera->SetFieldOfView(0.5f);
    camera->SetNearDistance(0.5f);
    camera->SetFarDistance(300.0f);
    camera->SetRenderMap(Named<GFXRenderMap>(ResourceType::RenderMap, "Maps/Screen"));
    camera->motionBlurFactor = 0.25f;
    camera->depthBlurFocusRangeMax = 50.0f;
    camera->distortionTiling = 3.0f;
    camera->velocityBlurFactor = 0.75f;
    const Bytes saved = Save(*camera);

    auto* loaded = NewAttributes<ObjectCameraAttributes>(ObjectType::kCamera);
    ASSERT_TRUE(Load(*loaded, saved, Object::kRecordVersion));
    EXPECT_EQ(loaded->GetFieldOfView(), 0.5f);
    EXPECT_EQ(loaded->GetRenderMap(), camera->GetRenderMap());
    EXPECT_EQ(loaded->velocityBlurFactor, 0.75f);
    // Comparing the whole record also covers fields that have no check of their own here, such as
    // the blur range and the tiling.
    EXPECT_EQ(Save(*loaded), saved);
}

TEST_F(CameraAttributes, OldRecordsKeepTheDefaultsTheyDoNotCarry)
{
    RecordBuilder v30;
    // The section holds 28 bytes: three floats, a 12-byte string and one more float. That last 0.9
    // must not end up in the blur or distortion fields checked below.
    v30.F32(0.5f).F32(1.0f).F32(200.0f).Str("Maps/Old").F32(0.9f);
    auto* camera = NewAttributes<ObjectCameraAttributes>(ObjectType::kCamera);
    ASSERT_TRUE(Load(*camera, v30.Section(), 30));
    EXPECT_EQ(camera->GetFieldOfView(), 0.5f);
    EXPECT_EQ(camera->GetFarDistance(), 200.0f);
    ASSERT_NE(camera->GetRenderMap(), nullptr);
    EXPECT_STREQ(camera->GetRenderMap()->GetName().GetBuffer(), "Maps/Old");
    EXPECT_EQ(camera->motionBlurFactor, 0.0f);
    EXPECT_EQ(camera->distortionAmplitude, 0.01f);
    // Loading marks nothing out of date beyond what a new camera has.
    EXPECT_EQ(camera->GetFlags(), 0x3u);

    RecordBuilder v36;
    // The same camera is loaded again, this time with an empty map name and eight floats after it.
    v36.F32(0.5f).F32(1.0f).F32(200.0f).Str("");
    for (f32 value : {0.1f, 0.2f, 0.3f, 12000.0f, 0.4f, 0.5f, 0.6f, 0.7f})
        v36.F32(value);
    ASSERT_TRUE(Load(*camera, v36.Section(), 36));
    // The stored 12000 is limited to 9999 on loading.
    EXPECT_EQ(camera->depthBlurFocusRangeMax, 9999.0f);
    // This version's eight floats do not reach velocityBlurFactor, so it keeps its default of 0.
    EXPECT_EQ(camera->velocityBlurFactor, 0.0f);
}

TEST_F(CameraAttributes, MissingRenderMapAndMalformedSections)
{
    // With no creator a render map cannot be made, so the lookup fails; TearDown restores the
    // engine's creator.
    ResourceFactory::SetCreator(ResourceType::RenderMap, nullptr);
    RecordBuilder record;
    record.F32(0.5f).F32(1.0f).F32(200.0f).Str("Maps/Gone");
    auto* camera = NewAttributes<ObjectCameraAttributes>(ObjectType::kCamera);
    // A missing map is not a load failure: the record is still accepted, with a null map and a
    // warning.
    EXPECT_TRUE(Load(*camera, record.Section(), 27));
    EXPECT_EQ(camera->GetRenderMap(), nullptr);
    EXPECT_TRUE(Warned("Could not load render map : 'Maps/Gone'"));

    // A section claiming more bytes than there are fails and keeps the defaults.
    auto* other = NewAttributes<ObjectCameraAttributes>(ObjectType::kCamera);
    RecordBuilder truncated;
    // Passed without Section, because the size is the point: it promises 400 bytes and 4 follow.
    truncated.U32(400).F32(0.9f);
    EXPECT_FALSE(Load(*other, truncated.bytes, Object::kRecordVersion));
    EXPECT_EQ(other->GetFieldOfView(), kFieldOfView);
    // A string count past the data reads no characters.
    RecordBuilder badString;
    // Here the section size is right and just the count inside it is too large, so the load
    // succeeds with no map.
    badString.F32(0.5f).F32(1.0f).F32(200.0f).U32(0xFFFFFFF0u);
    EXPECT_TRUE(Load(*other, badString.Section(), 30));
    EXPECT_EQ(other->GetRenderMap(), nullptr);
}

TEST_F(CameraAttributes, DistortionMapKindsAndCopies)
{
    auto* camera = NewAttributes<ObjectCameraAttributes>(ObjectType::kCamera);
    GFXTexture* texture = Named<GFXTexture>(ResourceType::Texture, "Tex");
    GFXPixelMap* pixels = Named<GFXPixelMap>(ResourceType::PixelMap, "Pix");
    camera->SetDistortionMapTexture(texture);
    // Setting the same texture again must not take a second reference: one belongs to the fixture
    // and one to the camera, which makes 2.
    camera->SetDistortionMapTexture(texture);
    EXPECT_EQ(texture->GetRefCount(), 2u);
    // The camera holds one distortion map at a time, so switching to a pixel map gives back the
    // texture's reference.
    camera->SetDistortionMapPixelMap(pixels);
    EXPECT_EQ(texture->GetRefCount(), 1u);
    EXPECT_EQ(camera->GetDistortionMapKind(), MapKind::kPixelMap);
    camera->SetDistortionMapPixelMap(nullptr);
    EXPECT_EQ(camera->GetDistortionMapKind(), MapKind::kUnknown);

    auto* source = NewAttributes<ObjectCameraAttributes>(ObjectType::kCamera);
    source->SetFieldOfView(0.7f);
    source->SetAspectRatioScale(2.0f);
    source->distortionMapAddressingV = 1;
    source->chromaticAberrationFactor = 0.5f;
    camera->SetAspectRatioScale(3.0f);
    // The copy is partial: field of view and addressing come over, while the aspect scale stays at
    // the target's 3 and the chromatic aberration stays at 0.
    camera->CopyFrom(*source->GetOwner());
    EXPECT_EQ(camera->GetFieldOfView(), 0.7f);
    EXPECT_EQ(camera->GetAspectRatioScale(), 3.0f);
    EXPECT_EQ(camera->distortionMapAddressingV, 1);
    EXPECT_EQ(camera->chromaticAberrationFactor, 0.0f);
}

TEST_F(CameraAttributes, ResourceSearchListsTheRenderMapOnly)
{
    auto* camera = NewAttributes<ObjectCameraAttributes>(ObjectType::kCamera);
    Array<ResourceRef> list;
    EXPECT_FALSE(camera->SearchReferencedResources(ResourceType::kAny, list, false, false));
    camera->SetRenderMap(Named<GFXRenderMap>(ResourceType::RenderMap, "Maps/A"));
    camera->SetDistortionMapTexture(Named<GFXTexture>(ResourceType::Texture, "Tex"));
    // The camera does hold this texture, yet the search does not report it.
    EXPECT_FALSE(camera->SearchReferencedResources(ResourceType::Texture, list, false, false));
    EXPECT_TRUE(camera->SearchReferencedResources(ResourceType::kAny, list, false, false));
    // The result says whether something was added. The render map is already listed from the
    // search before, so this one returns false and the count stays at 1.
    EXPECT_FALSE(camera->SearchReferencedResources(ResourceType::RenderMap, list, false, false));
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list[0], ResourceRef(ResourceType::RenderMap, String("Maps/A")));
}

} // namespace
