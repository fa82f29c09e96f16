// The camera package where a table of single calls cannot show it: projection on a target of
// a known size and rotation, frustum boundaries and margins, render and distortion maps by
// name, and distortion meshes replaced while handles to them live.
#include "CameraAPITestsSupport.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

using namespace CameraAPITestsSupport;

namespace {

std::vector<f32> Numbers(const std::string& text)
{
    std::vector<f32> numbers;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ','))
        numbers.push_back(std::strtof(item.c_str(), nullptr));
    return numbers;
}

class CameraPackage : public WorldAPITest {
protected:
    // The camera 10 units up, looking along -Z like every new camera.
    void PlaceCamera() { camera->GetTransform().SetTranslation(Vector3(0.0f, 10.0f, 0.0f), kGlobalSpace); }

    std::vector<f32> Call(const std::string& expression) { return Numbers(RunWith("return native.describe(" + expression + ")")); }
};

TEST_F(CameraPackage, ProjectionFollowsTheTargetAndTurnsWithTheScreen)
{
    PlaceCamera();
    ASSERT_NO_FATAL_FAILURE(StartRenderTarget(200, 100, 0));
    const std::string uprightText = RunWith("return native.describe(camera.projectPoint(c, 3, 11, -20))");
    const std::vector<f32> upright = Numbers(uprightText);
    ASSERT_EQ(upright.size(), 3u);
    // The projection was rebuilt for the target: height over width.
    EXPECT_FLOAT_EQ(CameraOf().GetAspectRatio(), 0.5f);
    EXPECT_GT(upright[0], 0.0f);
    EXPECT_GT(upright[1], 0.0f);
    EXPECT_GT(upright[2], -1.0f);
    EXPECT_LT(upright[2], 1.0f);
    const std::vector<f32> back = Call("camera.unprojectPoint(c, " + uprightText + ")");
    ASSERT_EQ(back.size(), 3u);
    EXPECT_NEAR(back[0], 3.0f, 1e-3f);
    EXPECT_NEAR(back[1], 11.0f, 1e-3f);
    EXPECT_NEAR(back[2], -20.0f, 1e-3f);

    // A point on the view axis lies at the centre whatever the rotation.
    const std::vector<f32> centre = Call("camera.projectPoint(c, 0, 10, -20)");
    EXPECT_NEAR(centre[0], 0.0f, 1e-6f);
    EXPECT_NEAR(centre[1], 0.0f, 1e-6f);

    ASSERT_NO_FATAL_FAILURE(StartRenderTarget(200, 100, 90));
    const std::string turnedText = RunWith("return native.describe(camera.projectPoint(c, 3, 11, -20))");
    const std::vector<f32> turned = Numbers(turnedText);
    ASSERT_EQ(turned.size(), 3u);
    // Without the rotation the screen would give (u, v); turned by 90 degrees it gives (-v, u).
    const Vector3 plain = CameraOf().GetViewProjection().ProjectPoint(Vector3(3.0f, 11.0f, -20.0f));
    EXPECT_NEAR(turned[0], -plain.y, 1e-5f);
    EXPECT_NEAR(turned[1], plain.x, 1e-5f);
    EXPECT_NEAR(turned[2], plain.z, 1e-5f);
    const std::vector<f32> turnedBack = Call("camera.unprojectPoint(c, " + turnedText + ")");
    ASSERT_EQ(turnedBack.size(), 3u);
    EXPECT_NEAR(turnedBack[0], 3.0f, 1e-3f);
    EXPECT_NEAR(turnedBack[1], 11.0f, 1e-3f);
    EXPECT_NEAR(turnedBack[2], -20.0f, 1e-3f);
    // The same through the native.
    EXPECT_EQ(RunWith("return native.describe(native.call('camera.projectPoint', c, 3, 11, -20))"), turnedText);
}

TEST_F(CameraPackage, ACameraWithARenderMapProjectsForASquare)
{
    AddResource(ResourceType::RenderMap, "Mirror");
    ASSERT_NO_FATAL_FAILURE(StartRenderTarget(200, 100, 0));
    RunWith("camera.setRenderMap(c, 'Mirror') camera.projectPoint(c, 0, 0, -5)");
    EXPECT_FLOAT_EQ(CameraOf().GetAspectRatio(), 1.0f);
}

TEST_F(CameraPackage, FrustumBoundaries)
{
    ASSERT_NO_FATAL_FAILURE(StartRenderTarget(200, 100, 0));
    RunWith("camera.setMinViewDistance(c, 0.5) camera.projectPoint(c, 0, 0, 0)");
    // The near plane faces -Z: its equation reads -z + d exactly for points on the axis.
    const Plane near = CameraOf().GetFrustum().planes[Frustum::kNear];
    ASSERT_EQ(near.a, 0.0f);
    ASSERT_EQ(near.b, 0.0f);
    ASSERT_EQ(near.c, -1.0f);
    const f32 onPlane = near.d;
    ASSERT_EQ(near.GetDistance(Vector3(0.0f, 0.0f, onPlane)), 0.0f);
    const f32 radius = 1.0f;
    const f32 oneRadiusOut = onPlane + radius;
    ASSERT_EQ(near.GetDistance(Vector3(0.0f, 0.0f, oneRadiusOut)), -radius);
    const f32 lessThanOneRadiusOut = onPlane + 0.9f * radius;

    auto number = [](f32 value) {
        char text[64];
        std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
        return std::string(text);
    };
    struct Row {
        const char* function;
        std::string arguments;
        const char* inside;
    };
    const Row rows[] = {
        {"isPointInFrustum", "0, 0, " + number(onPlane), "true"},
        {"isPointInFrustum", "0, 0, " + number(std::nextafter(onPlane, 1.0f)), "false"},
        {"isSphereInFrustum", "0, 0, " + number(oneRadiusOut) + ", 1", "false"},
        {"isSphereInFrustum", "0, 0, " + number(lessThanOneRadiusOut) + ", 1", "true"},
        {"isSphereInFrustum", "0, 0, -20, 0", "true"},
    };
    for (const Row& row : rows) {
        const std::string script = "camera." + std::string(row.function) + "(c, " + row.arguments + ")";
        const std::string native = "native.call('camera." + std::string(row.function) + "', c, " + row.arguments + ")";
        EXPECT_EQ(RunWith("return native.describe(" + script + ")"), row.inside) << script;
        EXPECT_EQ(RunWith("return native.describe(" + native + ")"), row.inside) << native;
    }
}

TEST_F(CameraPackage, MarginsWidenTheFrustumOnceItIsRebuilt)
{
    ASSERT_NO_FATAL_FAILURE(StartRenderTarget(100, 100, 0));
    RunWith("camera.projectPoint(c, 0, 0, 0)");
    // A point a tenth of a unit outside the left plane, 10 units ahead.
    const Plane left = CameraOf().GetFrustum().planes[Frustum::kLeft];
    ASSERT_GT(std::fabs(left.a), 0.1f);
    const f32 x = (-left.c * -10.0f - left.d - 0.1f) / left.a;
    ASSERT_NEAR(left.GetDistance(Vector3(x, 0.0f, -10.0f)), -0.1f, 1e-4f);
    char point[64];
    std::snprintf(point, sizeof(point), "%.9g, 0, -10", static_cast<double>(x));
    const std::string test = "return native.describe(camera.isPointInFrustum(c, " + std::string(point) + "))";
    // The far distance changes only the far plane, and any change rebuilds the frustum.
    struct Step {
        const char* code;
        const char* inside;
        const char* why;
    };
    const Step steps[] = {
        {"", "false", "outside to begin with"},
        {"camera.setFrustumMargins(c, -5, -5, -5, -5) camera.setMaxViewDistance(c, 999)", "false", "negative margins"},
        {"camera.setFrustumMargins(c, 5, 5, 5, 5)", "false", "not rebuilt yet"},
        {"camera.setMaxViewDistance(c, 998)", "true", "rebuilt with the margins"},
        {"native.call('camera.setFrustumMargins', c, 0, 0, 0, 0)", "true", "not rebuilt yet"},
        {"camera.setMaxViewDistance(c, 998)", "true", "an unchanged distance rebuilds nothing"},
        {"camera.setMaxViewDistance(c, 997)", "false", "rebuilt without margins"},
    };
    for (const Step& step : steps)
        EXPECT_EQ(RunWith(std::string(step.code) + " " + test), step.inside) << step.why;
}

TEST_F(CameraPackage, RenderMapSetMissingAndCleared)
{
    Resource* mirror = AddResource(ResourceType::RenderMap, "Mirror");
    const u32 references = mirror->GetRefCount();
    EXPECT_EQ(RunWith("camera.setRenderMap(c, 'Mirror') return camera.getRenderMapName(c)"), "Mirror");
    EXPECT_EQ(mirror->GetRefCount(), references + 1) << "the camera's own reference, the fetch's given back";
    EXPECT_EQ(RunWith("camera.setRenderMap(c, 'Missing') return camera.getRenderMapName(c)"), "Mirror");
    EXPECT_EQ(RunWith("camera.setRenderMap(c, nil) return camera.getRenderMapName(c)"), "");
    EXPECT_EQ(RunWith("native.call('camera.setRenderMap', c, 'Mirror') return camera.getRenderMapName(c)"), "Mirror");
    EXPECT_EQ(RunWith("native.call('camera.setRenderMap', c, '') return camera.getRenderMapName(c)"), "");
    EXPECT_EQ(mirror->GetRefCount(), references);
}

TEST_F(CameraPackage, AnEmptyNameClearsTheDistortionMapOfEitherKind)
{
    Resource* ripples = AddResource(ResourceType::Texture, "Ripples");
    AddResource(ResourceType::PixelMap, "Noise");
    RunWith("camera.setDistortionMap(c, 'Ripples', camera.kMapTypeTexture)");
    EXPECT_EQ(CameraOf().GetDistortionMap(), ripples);
    RunWith("camera.setDistortionMap(c, 'Noise', 2)");
    EXPECT_EQ(CameraOf().GetDistortionMap(), ripples) << "kind 2 is refused";
    RunWith("camera.setDistortionMap(c, 'Noise', camera.kMapTypePixelMap)");
    EXPECT_EQ(CameraOf().GetDistortionMapKind(), MapKind::kPixelMap);
    RunWith("camera.setDistortionMap(c, '', camera.kMapTypeTexture)");
    EXPECT_EQ(CameraOf().GetDistortionMap(), nullptr);
    EXPECT_EQ(CameraOf().GetDistortionMapKind(), MapKind::kUnknown);
}

// The camera lets its first mesh go when it makes a second: the first handle is refused from
// then on, while the second reaches the camera's mesh.
TEST_F(CameraPackage, ASecondDistortionMeshEmptiesTheHandlesToTheFirst)
{
    for (const char* create : {"camera.createDistortionMesh(c)", "native.call('camera.createDistortionMesh', c)"}) {
        RemakeObjects();
        const std::string out = RunWith("local first = " + std::string(create) +
                                        " local again = camera.getDistortionMesh(c) local second = " + create +
                                        " return native.describe(first, again, second, camera.getDistortionMesh(c))");
        ASSERT_NE(CameraOf().GetDistortionMesh(), nullptr);
        EXPECT_EQ(out, "h15:null,h15:null,h15:?,h15:?") << create;
    }
}

// A handle keeps its mesh while the call lasts even when the camera goes: it never reaches a
// released mesh.
TEST_F(CameraPackage, AMeshHandleOutlivesItsCamera)
{
    ASSERT_TRUE(runtime->BeginOutermostCall());
    Record argument;
    argument.SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleObject, camera, false));
    Record result;
    NativeCaller::Lookup("camera.createDistortionMesh")(1, &argument, &result);
    ASSERT_EQ(result.type, Record::kTypeHandle);
    auto* mesh = static_cast<GFXMesh*>(runtime->ResolveHandle(result.value.handle, AIRuntime::kHandleResource));
    ASSERT_NE(mesh, nullptr);
    camera->DestroyAttributes(ObjectType::kCamera, false);
    EXPECT_EQ(mesh->GetType(), ResourceType::Mesh); // still there: the sanitizer would see a freed one
    runtime->EndOutermostCall();
}

// A plug-in event runs no AI model: names are used as they are.
TEST_F(CameraPackage, MapNamesWithoutARunningModelAreUsedUnchanged)
{
    Resource* mirror = AddResource(ResourceType::RenderMap, "Mirror");
    Resource* ripples = AddResource(ResourceType::Texture, "Ripples");
    ASSERT_TRUE(runtime->BeginOutermostCall());
    ASSERT_EQ(AIInstance::GetRunningInstance(), nullptr);
    Record arguments[3];
    arguments[0].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleObject, camera, false));
    arguments[1].SetString("Mirror");
    NativeCaller::Lookup("camera.setRenderMap")(2, arguments, nullptr);
    arguments[1].SetString("Ripples");
    arguments[2].SetNumber(1.0f);
    NativeCaller::Lookup("camera.setDistortionMap")(3, arguments, nullptr);
    runtime->EndOutermostCall();
    EXPECT_EQ(static_cast<Resource*>(CameraOf().GetRenderMap()), mirror);
    EXPECT_EQ(CameraOf().GetDistortionMap(), ripples);
}

} // namespace
