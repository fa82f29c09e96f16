/*
 * Lets scripts read and change the settings of a camera object. A handler reads its arguments from
 * the script frame by position, with the object in argument 1, pushes its results and returns how
 * many it pushed; when no camera resolves, setters change nothing and getters push a fallback.
 * Point projection and the frustum tests first rebuild the projection for the current render
 * target, because the result depends on where the device draws. Plain blur and distortion numbers
 * go through small templates bound to one camera field, while maps and meshes are reference
 * counted and each path here must balance its references.
 */
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Camera.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPIBuildFullResourceName.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptNumberSetting.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace CameraPackageDetail {

// The constructor below hands cameraRows to its base class; that table comes from this expansion.
CORVANE_SCRIPT_PACKAGE_TABLES(camera, CORVANE_SCRIPT_PACKAGE_CAMERA)

constexpr f32 kDegreesToRadians = 0.017453292f;
constexpr f32 kRadiansToDegrees = 57.29578f;
// Offsets are limited on both sides, -64 to 64, while scales run from 0 to 64, so a negative scale
// becomes 0.
constexpr f32 kMaxUVOffset = 64.0f;
constexpr f32 kMaxUVScale = 64.0f;
// The map kinds a script passes as argument 3 of SetDistortionMap. Scripts depend on these
// numbers, so they cannot be renumbered freely.
constexpr i32 kMapTypeTexture = 1;
constexpr i32 kMapTypePixelMap = 5;

using Camera = ObjectCameraAttributes;

// Truncation toward zero to a signed 32-bit integer: NaN gives 0, the range's ends saturate.
i32 ToSigned(f32 value)
{
    // NaN is the one value unequal to itself. It has to be caught here, because it would fail both
    // range tests below and reach the cast, which is undefined for it.
    if (!(value == value))
        return 0;
    // As a float this literal rounds up to 2147483648. The largest float below it is 2147483520,
    // so whatever passes this test fits the cast.
    if (value >= 2147483647.0f)
        return 2147483647;
    // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit int,
    // and the minus sign is applied only after the literal.
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    // The cast drops the fraction: 1.9 gives 1 and -1.9 gives -1.
    return static_cast<i32>(value);
}

// A limit that NaN cannot pass: it becomes the lower bound.
f32 Clamp(f32 value, f32 low, f32 high) { return std::fmin(std::fmax(value, low), high); }

// A colour component from 0 to 1 as a byte: times 255, truncated, limited to 0 to 255.
u8 ColorByte(f32 value)
{
    // Worked values: 0.5 becomes 127.5 and then 127, while NaN becomes 0. A huge component
    // saturates in ToSigned and is then limited to 255.
    const i32 scaled = ToSigned(value * 255.0f);
    return static_cast<u8>(scaled < 0 ? 0 : (scaled > 255 ? 255 : scaled));
}

Object* FindObject(const ScriptFrame& frame) { return ScriptWorldArguments::ReadObject(frame, 1); }

// The camera attribute of the object that argument 1 names; only object handles resolve.
Camera* FindCamera(const ScriptFrame& frame)
{
    Object* object = FindObject(frame);
    // The cast is unchecked and relies on the kCamera slot holding camera attributes. A null
    // passes through it unchanged, so callers must test the result.
    return object != nullptr ? static_cast<Camera*>(object->GetAttributes(ObjectType::kCamera)) : nullptr;
}

// A resource a script names, completed from the folder of the running model when there is
// one (a plug-in event runs no model: the name is used as it is). No text: null.
Resource* FetchResource(const ScriptFrame& frame, u32 position, u32 type)
{
    u32 length = 0;
    const char* text = frame.ReadString(position, length);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    // An empty text counts as no name, the same rule as in HasName.
    if (text == nullptr || length == 0 || factory == nullptr)
        return nullptr;
    String name;
    name.AppendBytes(length, text);
    const AIInstance* instance = AIInstance::GetRunningInstance();
    const String fullName = AIScriptAPIBuildFullResourceName(name, instance != nullptr ? instance->GetModel() : nullptr);
    // The callers own one reference to the resource returned here and must release it once the
    // camera has been given it.
    return factory->GetResource(type, fullName, String(), false);
}

// Lets a setter tell "no name", which clears a map, from "a name that finds nothing", which leaves
// it. A null from FetchResource alone would not show which of the two happened.
bool HasName(const ScriptFrame& frame, u32 position)
{
    u32 length = 0;
    return frame.ReadString(position, length) != nullptr && length > 0;
}

// Brings the projection up to date for what the device draws on now: a camera with a render
// map at aspect 1, else the current target's viewport. Without a drawable target the matrices
// stay as they were last built.
void UpdateCameraProjection(Camera& camera)
{
    GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    if (device == nullptr)
        return;
    const i16 rotation = device->GetViewportRotation();
    // A render map decides the aspect by itself, so this case must return before the current
    // target is looked at.
    if (camera.GetRenderMap() != nullptr) {
        camera.UpdateProjection(rotation, 1.0f);
        return;
    }
    const GFXRenderTarget* target = device->GetCurrentRenderTarget();
    const u32 width = target != nullptr ? target->GetSurfaceWidth() : 0;
    const u32 height = target != nullptr ? target->GetSurfaceHeight() : 0;
    // The surface width is a divisor below, and a zero height would give an aspect of 0.
    if (width == 0 || height == 0)
        return;
    const GFXRenderTarget::Viewport& viewport = target->GetViewport();
    // The viewport width is a fraction of the surface, since it is multiplied by the surface width
    // below. A width near zero would blow up the quotient.
    if (viewport.width < 0.001f)
        return;
    // The aspect is height over width, not the more common width over height. A full viewport of 1
    // by 1 on a 1920 by 1080 surface with square pixels gives 1080 / 1920 = 0.5625.
    const f32 aspect = (viewport.height * static_cast<f32>(height)) /
                       (device->GetInternals().fPixelAspectRatio * viewport.width * static_cast<f32>(width));
    camera.UpdateProjection(rotation, aspect);
}

// Without a device the rotation is 0, which the switches in ProjectPoint and UnprojectPoint treat
// as no turn.
i16 ScreenRotation()
{
    const GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    return device != nullptr ? device->GetViewportRotation() : 0;
}

// Argument 1 is the camera, so a point starts at argument 2 and further arguments, such as a
// sphere's radius, start at 5.
Vector3 ReadPoint(const ScriptFrame& frame)
{
    return {frame.ReadNumber(2), frame.ReadNumber(3), frame.ReadNumber(4)};
}

// This helper and the two after it return the number of values they pushed. A handler can return
// their result directly, which keeps the reported count in step with the pushes.
int PushNumber(ScriptFrame& frame, f32 value)
{
    frame.PushNumber(value);
    return 1;
}

int PushPair(ScriptFrame& frame, f32 first, f32 second)
{
    frame.PushNumber(first);
    frame.PushNumber(second);
    return 2;
}

int PushPoint(ScriptFrame& frame, const Vector3& point)
{
    frame.PushNumber(point.x);
    frame.PushNumber(point.y);
    frame.PushNumber(point.z);
    return 3;
}

// A mesh handle whose entry holds a reference of its own until the handle table is emptied:
// the camera may let the mesh go while the handle lives.
int PushMeshHandle(ScriptFrame& frame, GFXMesh* mesh)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    if (mesh == nullptr || runtime == nullptr) {
        frame.PushNil();
        return 1;
    }
    // The handle's own reference is taken before the handle exists, so no live handle is ever
    // without one.
    mesh->AddRef();
    const u32 handle = runtime->CreateHandle(AIRuntime::kHandleResource, mesh, true);
    if (handle == AIRuntime::kInvalidHandle) {
        // No entry was made to hold the reference, so it is given back here; otherwise the mesh
        // would never be freed.
        mesh->Release();
        frame.PushNil();
    } else {
        frame.PushHandle(handle);
    }
    return 1;
}

// The settings that a setter limits and a getter reads back as they are.
template <f32 Camera::*setting>
int SetClamped(ScriptFrame& frame, f32 low, f32 high)
{
    // NaN is stored as the lower bound, through Clamp. The field is a template argument, so each
    // setting gets its own instance without a lookup at run time.
    if (Camera* camera = FindCamera(frame))
        camera->*setting = Clamp(frame.ReadNumber(2), low, high);
    return 0;
}

// Stores the number without limits: negative and very large values reach the camera and read back
// the same.
template <f32 Camera::*setting>
int SetAsIs(ScriptFrame& frame)
{
    if (Camera* camera = FindCamera(frame))
        camera->*setting = frame.ReadNumber(2);
    return 0;
}

// A missing camera reads as 0, which a script cannot tell from a stored 0.
template <f32 Camera::*setting>
int Get(ScriptFrame& frame)
{
    const Camera* camera = FindCamera(frame);
    return PushNumber(frame, camera != nullptr ? camera->*setting : 0.0f);
}

// As an upper bound this leaves only the lower one in force: with a low of 0, -5 becomes 0 and
// 1000000 stays.
constexpr f32 kUnlimited = INFINITY;

} // namespace CameraPackageDetail

using namespace CameraPackageDetail;

AIScriptAPI_Camera::AIScriptAPI_Camera() : ScriptTablePackage("camera", cameraRows) {}

AIScriptAPI_Camera& AIScriptAPI_Camera::GetInstance()
{
    // Built on the first call and shared by all later ones; the language guarantees a single
    // construction even when threads race here.
    static AIScriptAPI_Camera package;
    return package;
}

// Projection ---------------------------------------------------------------------------------

int AIScriptAPI_Camera::SetFieldOfView(ScriptFrame& frame)
{
    // Scripts give degrees and the camera takes radians: 60 becomes about 1.0472. The value goes
    // through the camera's own setter, not straight into a field as the blur settings do.
    return SetScriptNumberSetting<FindCamera>(frame, &Camera::SetFieldOfView, kDegreesToRadians);
}
int AIScriptAPI_Camera::GetFieldOfView(ScriptFrame& frame)
{
    // Uses the inverse factor of the setter. Both factors are rounded floats, so a value read back
    // may differ from the one set in its last digits.
    return PushScriptNumberSetting<FindCamera>(frame, &Camera::GetFieldOfView, kRadiansToDegrees);
}

int AIScriptAPI_Camera::SetMinViewDistance(ScriptFrame& frame)
{
    return SetScriptNumberSetting<FindCamera>(frame, &Camera::SetNearDistance);
}
int AIScriptAPI_Camera::GetMinViewDistance(ScriptFrame& frame)
{
    return PushScriptNumberSetting<FindCamera>(frame, &Camera::GetNearDistance);
}

int AIScriptAPI_Camera::SetMaxViewDistance(ScriptFrame& frame)
{
    return SetScriptNumberSetting<FindCamera>(frame, &Camera::SetFarDistance);
}
int AIScriptAPI_Camera::GetMaxViewDistance(ScriptFrame& frame)
{
    return PushScriptNumberSetting<FindCamera>(frame, &Camera::GetFarDistance);
}

// Normalised device coordinates, turned with the screen: 90 gives (-y, x).
int AIScriptAPI_Camera::ProjectPoint(ScriptFrame& frame)
{
    const Vector3 point = ReadPoint(frame);
    Camera* camera = FindCamera(frame);
    if (camera == nullptr)
        return PushPoint(frame, Vector3());
    // Must come before the matrix is read, which could otherwise still belong to an earlier render
    // target.
    UpdateCameraProjection(*camera);
    Vector3 p = camera->GetViewProjection().ProjectPoint(point);
    // At 90, (0.5, 0.2) becomes (-0.2, 0.5); depth is never turned. Only these three values turn
    // the point, so a rotation given as 270 would leave it as it is.
    switch (ScreenRotation()) {
    case 90: p = {-p.y, p.x, p.z}; break;
    case 180: p = {-p.x, -p.y, p.z}; break;
    case -90: p = {p.y, -p.x, p.z}; break;
    default: break;
    }
    return PushPoint(frame, p);
}

// The exact inverse of projectPoint; nothing is clamped.
int AIScriptAPI_Camera::UnprojectPoint(ScriptFrame& frame)
{
    Vector3 p = ReadPoint(frame);
    Camera* camera = FindCamera(frame);
    if (camera == nullptr)
        return PushPoint(frame, Vector3());
    // The round trip with ProjectPoint holds only while both calls see the same target, rotation
    // and camera.
    UpdateCameraProjection(*camera);
    // The turn is undone before the inverse matrix is applied, the reverse of the order in
    // ProjectPoint. The formulas for 90 and -90 trade places and 180 is its own inverse: at 90,
    // (-0.2, 0.5) goes back to (0.5, 0.2). A change to one switch needs the matching change in the
    // other.
    switch (ScreenRotation()) {
    case 90: p = {p.y, -p.x, p.z}; break;
    case 180: p = {-p.x, -p.y, p.z}; break;
    case -90: p = {-p.y, p.x, p.z}; break;
    default: break;
    }
    return PushPoint(frame, camera->GetInverseViewProjection().ProjectPoint(p));
}

// A point on a plane is inside.
int AIScriptAPI_Camera::IsPointInFrustum(ScriptFrame& frame)
{
    const Vector3 point = ReadPoint(frame);
    Camera* camera = FindCamera(frame);
    // Without a camera the answer is false. With one, the point counts as inside until a plane
    // rejects it.
    bool inside = camera != nullptr;
    if (camera != nullptr) {
        UpdateCameraProjection(*camera);
        for (const Plane& plane : camera->GetFrustum().planes)
            if (plane.GetDistance(point) < 0.0f) {
                // The planes face inward, so a single negative distance settles the answer.
                inside = false;
                break;
            }
    }
    frame.PushBoolean(inside);
    return 1;
}

// A sphere that only touches a plane from outside is outside.
int AIScriptAPI_Camera::IsSphereInFrustum(ScriptFrame& frame)
{
    const Vector3 centre = ReadPoint(frame);
    Camera* camera = FindCamera(frame);
    bool inside = camera != nullptr;
    if (camera != nullptr) {
        UpdateCameraProjection(*camera);
        // With a radius of 2, a centre 1.5 behind a plane still counts as inside and one exactly 2
        // behind does not. A radius of 0 is therefore stricter than IsPointInFrustum: a centre
        // lying on a plane is outside here. Planes are tested one by one, so a sphere near a
        // corner can pass them all without touching the volume.
        const f32 radius = frame.ReadNumber(5);
        for (const Plane& plane : camera->GetFrustum().planes)
            if (plane.GetDistance(centre) <= -radius) {
                inside = false;
                break;
            }
    }
    frame.PushBoolean(inside);
    return 1;
}

// The margins take effect when the frustum is next rebuilt.
int AIScriptAPI_Camera::SetFrustumMargins(ScriptFrame& frame)
{
    if (Camera* camera = FindCamera(frame))
        camera->SetFrustumMargins(frame.ReadNumber(2), frame.ReadNumber(3), frame.ReadNumber(4), frame.ReadNumber(5));
    return 0;
}

// No name clears the render map; a name that finds none leaves it.
int AIScriptAPI_Camera::SetRenderMap(ScriptFrame& frame)
{
    Camera* camera = FindCamera(frame);
    if (camera == nullptr)
        return 0;
    if (!HasName(frame, 2)) {
        camera->SetRenderMap(nullptr);
        return 0;
    }
    if (Resource* map = FetchResource(frame, 2, ResourceType::RenderMap)) {
        // The cast holds because the factory was asked for this very resource type.
        camera->SetRenderMap(static_cast<GFXRenderMap*>(map));
        // Gives back the reference from FetchResource; from here on the map lives by the one the
        // camera holds.
        map->Release();
    }
    return 0;
}

int AIScriptAPI_Camera::GetRenderMapName(ScriptFrame& frame)
{
    const Camera* camera = FindCamera(frame);
    const GFXRenderMap* map = camera != nullptr ? camera->GetRenderMap() : nullptr;
    const u32 length = map != nullptr ? map->GetName().GetCharacterCount() : 0;
    // The length is 0 when there is no camera, no map or no name, so the map is only dereferenced
    // when it exists.
    frame.PushString(length > 0 ? map->GetName().GetBuffer() : "", length);
    return 1;
}

int AIScriptAPI_Camera::SetAspectRatioScale(ScriptFrame& frame)
{
    if (Camera* camera = FindCamera(frame))
        camera->SetAspectRatioScale(frame.ReadNumber(2));
    return 0;
}

// The neutral scale is the empty result.
int AIScriptAPI_Camera::GetAspectRatioScale(ScriptFrame& frame)
{
    const Camera* camera = FindCamera(frame);
    return PushNumber(frame, camera != nullptr ? camera->GetAspectRatioScale() : 1.0f);
}

// Blur and distortion settings ---------------------------------------------------------------

int AIScriptAPI_Camera::SetMotionBlurFactor(ScriptFrame& frame) { return SetClamped<&Camera::motionBlurFactor>(frame, 0.0f, 1.0f); }
// Reads back the limited value, not the one passed in: after setting 1.5 this gives 1.
int AIScriptAPI_Camera::GetMotionBlurFactor(ScriptFrame& frame) { return Get<&Camera::motionBlurFactor>(frame); }
int AIScriptAPI_Camera::SetVelocityBlurFactor(ScriptFrame& frame) { return SetClamped<&Camera::velocityBlurFactor>(frame, 0.0f, 1.0f); }
int AIScriptAPI_Camera::GetVelocityBlurFactor(ScriptFrame& frame) { return Get<&Camera::velocityBlurFactor>(frame); }
int AIScriptAPI_Camera::SetDepthBlurFactor(ScriptFrame& frame) { return SetClamped<&Camera::depthBlurFactor>(frame, 0.0f, 1.0f); }
int AIScriptAPI_Camera::GetDepthBlurFactor(ScriptFrame& frame) { return Get<&Camera::depthBlurFactor>(frame); }

// The two ends of the focus range are limited apart: the minimum may exceed the maximum.
int AIScriptAPI_Camera::SetDepthBlurFocusRangeMin(ScriptFrame& frame)
{
    return SetClamped<&Camera::depthBlurFocusRangeMin>(frame, 0.0f, kUnlimited);
}
int AIScriptAPI_Camera::GetDepthBlurFocusRangeMin(ScriptFrame& frame) { return Get<&Camera::depthBlurFocusRangeMin>(frame); }
int AIScriptAPI_Camera::SetDepthBlurFocusRangeMax(ScriptFrame& frame)
{
    return SetClamped<&Camera::depthBlurFocusRangeMax>(frame, 0.0f, kUnlimited);
}
int AIScriptAPI_Camera::GetDepthBlurFocusRangeMax(ScriptFrame& frame) { return Get<&Camera::depthBlurFocusRangeMax>(frame); }

int AIScriptAPI_Camera::SetDistortionFactor(ScriptFrame& frame) { return SetClamped<&Camera::distortionFactor>(frame, 0.0f, 1.0f); }
int AIScriptAPI_Camera::GetDistortionFactor(ScriptFrame& frame) { return Get<&Camera::distortionFactor>(frame); }
int AIScriptAPI_Camera::SetDistortionAmplitude(ScriptFrame& frame) { return SetClamped<&Camera::distortionAmplitude>(frame, 0.0f, 1.0f); }
int AIScriptAPI_Camera::GetDistortionAmplitude(ScriptFrame& frame) { return Get<&Camera::distortionAmplitude>(frame); }
// Frequency and tiling are stored without limits, unlike the factors and amplitudes around them.
int AIScriptAPI_Camera::SetDistortionFrequency(ScriptFrame& frame) { return SetAsIs<&Camera::distortionFrequency>(frame); }
int AIScriptAPI_Camera::GetDistortionFrequency(ScriptFrame& frame) { return Get<&Camera::distortionFrequency>(frame); }
int AIScriptAPI_Camera::SetDistortionTiling(ScriptFrame& frame) { return SetAsIs<&Camera::distortionTiling>(frame); }
int AIScriptAPI_Camera::GetDistortionTiling(ScriptFrame& frame) { return Get<&Camera::distortionTiling>(frame); }
int AIScriptAPI_Camera::SetDistortionMapFactor(ScriptFrame& frame) { return SetClamped<&Camera::distortionMapFactor>(frame, 0.0f, 1.0f); }
int AIScriptAPI_Camera::GetDistortionMapFactor(ScriptFrame& frame) { return Get<&Camera::distortionMapFactor>(frame); }
int AIScriptAPI_Camera::SetDistortionMapAmplitude(ScriptFrame& frame)
{
    return SetClamped<&Camera::distortionMapAmplitude>(frame, 0.0f, 1.0f);
}
int AIScriptAPI_Camera::GetDistortionMapAmplitude(ScriptFrame& frame) { return Get<&Camera::distortionMapAmplitude>(frame); }

int AIScriptAPI_Camera::SetDistortionMapUVOffset(ScriptFrame& frame)
{
    // Each axis is limited by itself: (100, -3) is stored as (64, -3). NaN becomes -64, the lower
    // bound, and not 0.
    if (Camera* camera = FindCamera(frame))
        camera->distortionMapUVOffset = {Clamp(frame.ReadNumber(2), -kMaxUVOffset, kMaxUVOffset),
                                         Clamp(frame.ReadNumber(3), -kMaxUVOffset, kMaxUVOffset)};
    return 0;
}

int AIScriptAPI_Camera::GetDistortionMapUVOffset(ScriptFrame& frame)
{
    const Camera* camera = FindCamera(frame);
    // Two numbers are pushed in either case, so a script that assigns both results never gets a
    // missing one.
    return camera != nullptr ? PushPair(frame, camera->distortionMapUVOffset.x, camera->distortionMapUVOffset.y)
                             : PushPair(frame, 0.0f, 0.0f);
}

int AIScriptAPI_Camera::SetDistortionMapUVScale(ScriptFrame& frame)
{
    // The lower bound is 0 here, so both NaN and negative scales are stored as 0.
    if (Camera* camera = FindCamera(frame))
        camera->distortionMapUVScale = {Clamp(frame.ReadNumber(2), 0.0f, kMaxUVScale),
                                        Clamp(frame.ReadNumber(3), 0.0f, kMaxUVScale)};
    return 0;
}

int AIScriptAPI_Camera::GetDistortionMapUVScale(ScriptFrame& frame)
{
    const Camera* camera = FindCamera(frame);
    return camera != nullptr ? PushPair(frame, camera->distortionMapUVScale.x, camera->distortionMapUVScale.y)
                             : PushPair(frame, 0.0f, 0.0f);
}

// Each mode keeps the low byte of its integer: 257 is 1.
int AIScriptAPI_Camera::SetDistortionMapAddressingMode(ScriptFrame& frame)
{
    if (Camera* camera = FindCamera(frame)) {
        // Going through u32 makes the masking well defined for negative numbers: -1 becomes
        // 0xFFFFFFFF and is stored as 255. No check is made that the byte names a known mode.
        camera->distortionMapAddressingU = static_cast<u8>(static_cast<u32>(ToSigned(frame.ReadNumber(2))) & 0xFFu);
        camera->distortionMapAddressingV = static_cast<u8>(static_cast<u32>(ToSigned(frame.ReadNumber(3))) & 0xFFu);
    }
    return 0;
}

int AIScriptAPI_Camera::GetDistortionMapAddressingMode(ScriptFrame& frame)
{
    const Camera* camera = FindCamera(frame);
    // These are the stored bytes, so a mode set as 257 reads back as 1.
    return camera != nullptr ? PushPair(frame, camera->distortionMapAddressingU, camera->distortionMapAddressingV)
                             : PushPair(frame, 0.0f, 0.0f);
}

// No name clears the map whatever the kind; only textures and pixel maps are taken.
int AIScriptAPI_Camera::SetDistortionMap(ScriptFrame& frame)
{
    Camera* camera = FindCamera(frame);
    if (camera == nullptr)
        return 0;
    // Tested before the kind is read, so a script can clear the map without passing argument 3.
    // The texture setter is used for clearing even if a pixel map was set.
    if (!HasName(frame, 2)) {
        camera->SetDistortionMapTexture(nullptr);
        return 0;
    }
    // The kind is truncated, so 5.9 still selects a pixel map. With a kind other than the two
    // below, the name is never looked up and the current map stays.
    const i32 kind = ToSigned(frame.ReadNumber(3));
    if (kind == kMapTypePixelMap) {
        if (Resource* map = FetchResource(frame, 2, ResourceType::PixelMap)) {
            camera->SetDistortionMapPixelMap(static_cast<GFXPixelMap*>(map));
            map->Release();
        }
    } else if (kind == kMapTypeTexture) {
        if (Resource* map = FetchResource(frame, 2, ResourceType::Texture)) {
            camera->SetDistortionMapTexture(static_cast<GFXTexture*>(map));
            map->Release();
        }
    }
    return 0;
}

// The camera owns the new, empty mesh. Handles to a mesh it lets go are emptied first, so that
// none of them reaches a released mesh.
int AIScriptAPI_Camera::CreateDistortionMesh(ScriptFrame& frame)
{
    Camera* camera = FindCamera(frame);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    // The new mesh is created before anything of the old one is touched, so a failure leaves the
    // old mesh and its handles as they were. A mesh that is not null also implies a camera that is
    // not null, which the code below relies on.
    auto* mesh = camera != nullptr && factory != nullptr
                     ? static_cast<GFXMesh*>(factory->CreateTemporaryResource(ResourceType::Mesh))
                     : nullptr;
    if (mesh == nullptr) {
        frame.PushNil();
        return 1;
    }
    GFXMesh* previous = camera->GetDistortionMesh();
    if (previous != nullptr)
        if (AIRuntime* runtime = ScriptHandles::GetCurrentRuntime())
            runtime->ReleaseHandlesTo(previous);
    camera->SetDistortionMesh(mesh);
    // Drops the reference that came with creation. The camera's reference must already exist by
    // now, since the mesh is used again on the next line.
    mesh->Release();
    // If no handle can be made the script gets nil, yet the camera keeps the new mesh, and
    // GetDistortionMesh can try again for a handle.
    return PushMeshHandle(frame, mesh);
}

int AIScriptAPI_Camera::GetDistortionMesh(ScriptFrame& frame)
{
    const Camera* camera = FindCamera(frame);
    // A missing camera and a camera without a mesh both end as nil.
    return PushMeshHandle(frame, camera != nullptr ? camera->GetDistortionMesh() : nullptr);
}

int AIScriptAPI_Camera::EnableDistortionMesh(ScriptFrame& frame)
{
    // The flag is stored whether or not a mesh exists, so a script may enable it before creating
    // one.
    if (Camera* camera = FindCamera(frame))
        camera->distortionMeshEnabled = frame.ReadBoolean(2) ? 1 : 0;
    return 0;
}

int AIScriptAPI_Camera::SetDistortionMeshClearFlag(ScriptFrame& frame)
{
    if (Camera* camera = FindCamera(frame))
        camera->distortionMeshClear = frame.ReadBoolean(2) ? 1 : 0;
    return 0;
}

int AIScriptAPI_Camera::SetDistortionMeshClearColor(ScriptFrame& frame)
{
    // Arguments 2 to 4 fill components 0 to 2: (1, 0.5, 0) is stored as 255, 127, 0.
    if (Camera* camera = FindCamera(frame))
        for (u32 i = 0; i < 3; ++i)
            camera->distortionMeshClearColor[i] = ColorByte(frame.ReadNumber(2 + i));
    return 0;
}

int AIScriptAPI_Camera::SetChromaticAberrationFactor(ScriptFrame& frame)
{
    return SetClamped<&Camera::chromaticAberrationFactor>(frame, 0.0f, 1.0f);
}
int AIScriptAPI_Camera::GetChromaticAberrationFactor(ScriptFrame& frame) { return Get<&Camera::chromaticAberrationFactor>(frame); }
// Unlike the distortion amplitudes, this one is not limited to 0 to 1; only the factor above is.
int AIScriptAPI_Camera::SetChromaticAberrationAmplitude(ScriptFrame& frame)
{
    return SetAsIs<&Camera::chromaticAberrationAmplitude>(frame);
}
int AIScriptAPI_Camera::GetChromaticAberrationAmplitude(ScriptFrame& frame)
{
    return Get<&Camera::chromaticAberrationAmplitude>(frame);
}

} // namespace Corvane::EngineCore
