// RendererShadowManager: settings, frame lists, shadow buffers and the light-space set-up of a
// directional light's shadow map.
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kRendering = 2;
constexpr u32 kResourceTexture = 1;
constexpr u32 kResourceMaterial = 3;
constexpr u32 kVendorNVIDIA = 3;

// Taking the pointer by reference clears the caller's own field, so a second call on it does
// nothing.
template <typename V>
void ReleaseAndClear(V*& pointer)
{
    if (pointer != nullptr)
        pointer->Release();
    pointer = nullptr;
}

// Answers null when there is no resource factory, so callers test the result before they use it.
Resource* CreateTemporary(u32 type)
{
    ResourceFactory* factory = Resource::GetFactory();
    return factory != nullptr ? factory->CreateTemporaryResource(type) : nullptr;
}

// The device's render-target object over a colour texture (or none) and a depth texture.
bool MakeTarget(GFXDevice& device, GFXTexture* color, GFXTexture* depth, RendererShadowManager::ShadowBuffer& buffer)
{
    return device.CreateRenderTargetObject(color, depth, 0, &buffer.renderTarget);
}

void DropTarget(GFXDevice* device, RendererShadowManager::ShadowBuffer& buffer)
{
    // The handle is zeroed even without a device, so a later call on the same buffer does not
    // destroy it twice.
    if (device != nullptr && buffer.renderTarget != 0)
        device->DestroyRenderTargetObject(&buffer.renderTarget);
    buffer.renderTarget = 0;
}

} // namespace

// Gives the clip, range and per-split frustums a defined plane to start from, so that a frustum
// read before the frame's set-up holds no indeterminate values.
RendererShadowManager::ShadowSource::ShadowSource()
{
    const Plane up(0.0f, 1.0f, 0.0f, 0.0f);
    for (Plane& p : clipFrustum.planes)
        p = up;
    for (Plane& p : rangeFrustum.planes)
        p = up;
    for (u32 i = 0; i < 4; ++i)
        for (u32 k = 0; k < Frustum::kPlaneCount; ++k)
            lightFrustum[i].planes[k] = splitFrustum[i].planes[k] = up;
}

RendererShadowManager::RendererShadowManager() = default;

// DestroyBuffers reaches the device through the renderer, so the renderer must still be alive here
// if one is set. The loop deletes the whole array and not just the first sourceCount entries,
// because ResetFrameLists lowers that count without freeing the sources.
RendererShadowManager::~RendererShadowManager()
{
    ReleaseAndClear(casterMaterial);
    DestroyBuffers();
    for (ShadowSource* source : sources)
        delete source;
}

GFXDevice* RendererShadowManager::GetDevice() const
{
    return renderer != nullptr ? renderer->GetDevice() : nullptr;
}

void RendererShadowManager::SetRenderer(Renderer* owner)
{
    if (owner == renderer)
        return;
    renderer = owner;
    if (renderer == nullptr)
        return;
    // Made once and kept when the renderer changes. The cast of a null resource stays null, hence
    // the test before the fields are set.
    if (casterMaterial == nullptr) {
        casterMaterial = static_cast<GFXMaterial*>(CreateTemporary(kResourceMaterial));
        if (casterMaterial != nullptr) {
            casterMaterial->iEmissive = casterMaterial->iAmbient = 0x000000FF;
            casterMaterial->iDiffuse = casterMaterial->iSpecular = 0x000000FF;
            casterMaterial->SetDepthWrite(true);
            casterMaterial->iOpacity = 255;
        }
    }
    // Light clip space to map space: x, y and z halved and moved up by one half.
    biasMatrix.SetIdentity();
    // Elements 0, 5 and 10 scale and elements 12 to 14 move, so a clip value of -1 becomes -0.5 +
    // 0.5 = 0 and +1 becomes 1.
    biasMatrix.m[0] = biasMatrix.m[5] = biasMatrix.m[10] = 0.5f;
    biasMatrix.m[12] = biasMatrix.m[13] = biasMatrix.m[14] = 0.5f;
    GFXDevice* device = GetDevice();
    depthBias = device != nullptr ? device->fDepthBias : 0.0f;
    // Decides in AssignBuffers whether the sources get buffers of their own or share the same ones
    // from index 0.
    separateBuffers = device != nullptr && device->GetDriverType() == GFXDevice::kDriverTypeGLES2;
}

void RendererShadowManager::SetEnabled(bool on)
{
    if (on == enabled)
        return;
    enabled = on;
    // Turning shadows off frees the buffers at once. Turning them on makes nothing here:
    // AssignBuffers creates buffers when a frame needs them.
    if (!on) {
        shadowLights.RemoveAll(false, true);
        casters.RemoveAll(false, true);
        receivers.RemoveAll(false, true);
        DestroyBuffers();
    }
}

// Frame lists -------------------------------------------------------------------------------------

void RendererShadowManager::ResetFrameLists()
{
    shadowLights.RemoveAll(false, true);
    casters.RemoveAll(false, true);
    receivers.RemoveAll(false, true);
    receiverTable.RemoveAll(false);
    // The ShadowSource objects stay in the array for reuse. This count is what tells AssignBuffers
    // how many are live.
    sourceCount = 0;
}

// Array::Add answers the new element's index, kInvalidIndex when the array cannot grow.
bool RendererShadowManager::AddShadowLight(Object* light) { return shadowLights.Add(light) != kInvalidIndex; }

bool RendererShadowManager::AddCaster(Object* object, u16 lightMask, u8 terrain)
{
    return casters.Add(ShadowCaster{object, 0.0f, lightMask, terrain}) != kInvalidIndex;
}

bool RendererShadowManager::AddReceiver(Object* object) { return receivers.Add(object) != kInvalidIndex; }

// Settings ------------------------------------------------------------------------------------

bool RendererShadowManager::UpdateDeviceLimits()
{
    // Sets the ceilings that ApplySettings clamps the requests to. Without an initialised device
    // they drop to zero and the answer is false, which makes ApplySettings leave the applied
    // settings alone.
    GFXDevice* device = GetDevice();
    if (device == nullptr || !device->IsInitialized()) {
        softSupported = false;
        maxPCF = 0;
        maxCascades = 0;
        return false;
    }
    softSupported = false;
    maxPCF = device->GetDriverType() == GFXDevice::kDriverTypeGLES2 ? 8 : 0;
    maxCascades = 1;
    return true;
}

// Brings the applied settings to the requested ones within the device's limits. A change of size
// or cascade count drops the buffers, and AssignBuffers makes them again at the new size. A change
// of PCF level keeps them, since their textures do not depend on it.
bool RendererShadowManager::ApplySettings()
{
    if (!UpdateDeviceLimits())
        return false;
    GFXDevice* device = GetDevice();
    if (softApplied && !(softSupported && softWanted)) {
        Log::Message(kRendering, "Switching to hard shadows");
        softApplied = false;
    }
    if (appliedBufferSize != requestedBufferSize) {
        // The cap follows the requested cascade count, not the applied one: a request for 2048
        // with two cascades gives 1024. The lower bound of 1 keeps a device that reports no
        // maximum from forcing the size to 0.
        const u32 cap = requestedCascades > 1 ? 1024 : std::max<u32>(device->GetMaxTextureSize(), 1);
        const u32 size = std::min<u32>(requestedBufferSize, cap);
        // A clamped request differs from the applied size on each call, so this second test is
        // what stops a rebuild and a log line every time.
        if (size != appliedBufferSize) {
            Log::MessageF(kRendering, "Switching to %dx%d shadow buffers", int(size), int(size));
            appliedBufferSize = u16(size);
            rebuildBuffers = true;
        }
    }
    if (appliedCascades != requestedCascades) {
        const u8 count = std::min(requestedCascades, maxCascades);
        if (count != appliedCascades) {
            Log::MessageF(kRendering, "Switching to %d shadow cascades", int(count));
            appliedCascades = count;
            rebuildBuffers = true;
        }
    }
    if (appliedPCF != requestedPCF) {
        // With a limit of 8 a request for 16 gives 8, and with a limit of 0 it gives 0.
        const u8 level = std::min(requestedPCF, maxPCF);
        if (level != appliedPCF) {
            Log::MessageF(kRendering, "Switching to PCF%d shadows", int(level));
            appliedPCF = level;
        }
    }
    if (rebuildBuffers) {
        DestroyBuffers();
        rebuildBuffers = false;
    }
    return true;
}

// Shadow buffers ------------------------------------------------------------------------------

u64 RendererShadowManager::GetBufferBytes(const GFXDevice& device) const
{
    const GFXDevice::Capabilities& caps = device.GetCapabilities();
    // Must name the same cases in which CreateBuffer makes a colour texture beside the depth one,
    // or the reservation will not match what is made.
    const bool colorToo = !caps.bDepthTexture || caps.iGPUVendor == kVendorNVIDIA;
    // Widened to 64 bits before multiplying, so large sides do not overflow. A side of 1024 takes
    // 4,194,304 bytes, or 8,388,608 with colour.
    return u64(appliedBufferSize) * appliedBufferSize * 4u * (colorToo ? 2u : 1u);
}

bool RendererShadowManager::CreateBuffer(ShadowBuffer& buffer)
{
    GFXDevice* device = GetDevice();
    // Cleared before the first early return, so the caller can run its clean-up on the buffer
    // whichever way this fails.
    buffer = ShadowBuffer{nullptr, nullptr, 0, 0};
    if (device == nullptr || appliedBufferSize == 0)
        return false;
    const u16 n = appliedBufferSize;
    const GFXDevice::Capabilities& caps = device->GetCapabilities();
    if (!caps.bRenderTargetObjects)
        return false;
    // Several cascades ask for 1024 a side whatever the device offers: a side past its largest
    // texture is not made (one line for each size refused; the frame draws without the shadow).
    const u32 largest = caps.iMaxTextureSize;
    // A reported maximum of 0 counts as unknown and skips the test.
    if (largest != 0 && n > largest) {
        if (refusedBufferSize != n && LogBudget::Game().Admit(96))
            Log::WarningF(kRendering, "Shadow map of %ux%u refused: past the device's largest texture size of %u",
                          u32(n), u32(n), largest);
        // Remembered even when the log budget withholds the line, so the next frame does not ask
        // again for the same size.
        refusedBufferSize = n;
        return false;
    }
    // The colour and depth textures, 4 bytes a pixel each, are taken from the game budget before
    // the driver makes them (they count what they hold once made and draw it from this).
    const GameBudgetReservation reservation(GetBufferBytes(*device), "Shadow map");
    // Kept past this call: AssignBuffers reads it to decide whether trying again is worthwhile.
    budgetRefused = !reservation;
    if (budgetRefused)
        return false;
    // The buffer takes the textures once they are made and bound to its target; else both go.
    const auto adopt = [&](GFXTexture* color, GFXTexture* depth, bool made, u8 depthTarget, const char* kind) {
        // The target is attempted only when the textures succeeded. The colour texture may rightly
        // be null on the depth texture path, so success is judged by the flag and not by the
        // pointers.
        if (!made || !MakeTarget(*device, color, depth, buffer)) {
            ReleaseAndClear(color);
            ReleaseAndClear(depth);
            return false;
        }
        buffer.colorTexture = color;
        buffer.depthTexture = depth;
        buffer.depthTarget = depthTarget;
        Log::MessageF(kRendering, "Created %s shadow texture : %dx%d", kind, int(n), int(n));
        return true;
    };
    // With depth textures the map is the depth texture itself, and a colour texture is added for
    // one vendor only. The other path needs both: a colour texture for the packed depth and a
    // depth renderbuffer to draw against.
    if (caps.bDepthTexture) {
        auto* depth = static_cast<GFXTexture*>(CreateTemporary(kResourceTexture));
        GFXTexture* color = nullptr;
        bool made = depth != nullptr && depth->CreateDepth16(n, n, 1, GFXTexture::kRenderTargetNoPixels, 0, 0, 0);
        if (made && caps.iGPUVendor == kVendorNVIDIA) {
            color = static_cast<GFXTexture*>(CreateTemporary(kResourceTexture));
            made = color != nullptr && color->CreateRGBA(n, n, 1, GFXTexture::kRenderTargetNoPixels, 0, 0, nullptr, 0, 0);
        }
        return adopt(color, depth, made, 1, "depth");
    }
    auto* color = static_cast<GFXTexture*>(CreateTemporary(kResourceTexture));
    auto* depth = static_cast<GFXTexture*>(CreateTemporary(kResourceTexture));
    const bool made = color != nullptr && depth != nullptr &&
                      color->CreateRGBA(n, n, 1, GFXTexture::kRenderTargetNoPixels, 0, 0, nullptr, 0, 0) &&
                      depth->CreateDepth24(n, n, 1, GFXTexture::kDepthRenderbuffer, 0, 0, 0);
    return adopt(color, depth, made, 0, "packed depth");
}

void RendererShadowManager::DestroyBuffers()
{
    GFXDevice* device = GetDevice();
    // Walks backwards so that removing an entry does not shift those still to be visited. The
    // target goes before the textures bound to it.
    for (u32 i = buffers.GetCount(); i-- > 0;) {
        ShadowBuffer& b = buffers[i];
        DropTarget(device, b);
        ReleaseAndClear(b.colorTexture);
        ReleaseAndClear(b.depthTexture);
        buffers.RemoveAt(i);
    }
}

bool RendererShadowManager::AssignBuffers()
{
    // Maps the game budget refused are asked for again only once all the frame needs fits: a
    // full budget costs one line, not one a frame.
    u32 needed = 0;
    // Follows the same numbering as the assignment below, and the two must change together.
    // Sources with 2 and 3 splits need 5 buffers when separate (0 to 1, then 2 to 4), but 3 when
    // shared, as both then start at 0.
    for (u32 s = 0, running = 0; s < sourceCount; ++s) {
        needed = std::max(needed, running + sources[s]->splitCount);
        running = separateBuffers ? running + sources[s]->splitCount : 0;
    }
    const GFXDevice* device = GetDevice();
    if (budgetRefused && device != nullptr && needed > buffers.GetCount() &&
        !GameBudget::HasRoomFor(GetBufferBytes(*device) * (needed - buffers.GetCount())))
        return false;
    u32 running = 0;
    for (u32 s = 0; s < sourceCount; ++s) {
        ShadowSource& source = *sources[s];
        for (u32 j = 0; j < source.splitCount; ++j) {
            const u32 index = running + j;
            while (index >= buffers.GetCount()) {
                ShadowBuffer buffer{};
                const bool made = CreateBuffer(buffer);
                // Array::Add answers the new index (0 for the first buffer), or kInvalidIndex.
                if (!made || buffers.Add(buffer) == kInvalidIndex) {
                    // This buffer is not in the array yet, so DestroyBuffers would miss it and it
                    // is released here first.
                    DropTarget(GetDevice(), buffer);
                    ReleaseAndClear(buffer.colorTexture);
                    ReleaseAndClear(buffer.depthTexture);
                    // All or nothing: buffers made earlier go too. Indices already written to the
                    // sources then refer to nothing, so a caller must not use them after a false
                    // answer.
                    DestroyBuffers();
                    return false;
                }
            }
            source.bufferIndex[j] = index;
        }
        running = separateBuffers ? running + source.splitCount : 0;
    }
    return true;
}

// Light space -----------------------------------------------------------------------------------

void RendererShadowManager::RotateClipRectangle(i32 degrees, const f32 (&in)[4], f32 (&out)[4])
{
    // Copied out first, so the result is right even if both arguments are the same array. Each
    // quarter turn swaps or negates the bounds so that minimum and maximum keep their places: at
    // 90 degrees {-1, -0.5, 0.25, 1} becomes {-0.5, -0.25, 1, 1}. Angles not listed, 0 and 360
    // among them, leave the rectangle as it is.
    const f32 minX = in[0], minY = in[1], maxX = in[2], maxY = in[3];
    if (degrees == 90 || degrees == 450 || degrees == -270) {
        out[0] = minY, out[1] = -maxX, out[2] = maxY, out[3] = -minX;
    } else if (degrees == 180 || degrees == 540 || degrees == -180) {
        out[0] = -maxX, out[1] = -maxY, out[2] = -minX, out[3] = -minY;
    } else if (degrees == 270 || degrees == -450 || degrees == -90) {
        out[0] = -maxY, out[1] = minX, out[2] = -minY, out[3] = maxX;
    } else {
        out[0] = minX, out[1] = minY, out[2] = maxX, out[3] = maxY;
    }
}

bool RendererShadowManager::ComputeCorners(const Frustum& f, Vector3 (&corners)[8])
{
    const Plane* p = f.planes;
    const u32 depth[2] = {Frustum::kNear, Frustum::kFar};
    // Bottom-left, bottom-right, top-right, top-left.
    const u32 sides[4][2] = {{Frustum::kLeft, Frustum::kBottom},
                             {Frustum::kRight, Frustum::kBottom},
                             {Frustum::kRight, Frustum::kTop},
                             {Frustum::kLeft, Frustum::kTop}};
    bool all = true;
    // Corners 0 to 3 lie on the near plane and 4 to 7 on the far one, in the order of the table.
    // SetupSplitMatrices relies on this numbering. The result is gathered without stopping early,
    // so one failed corner does not keep the rest from being computed.
    for (u32 d = 0; d < 2; ++d)
        for (u32 s = 0; s < 4; ++s)
            all &= Plane::ComputeIntersectionPoint(p[depth[d]], p[sides[s][0]], p[sides[s][1]], corners[4 * d + s]);
    return all;
}

Frustum RendererShadowManager::CutFrustum(const Frustum& frustum, const Vector3& position, const Vector3& forward,
                                          f32 nearZ, f32 farZ)
{
    // The side planes are kept and just the depth range changes. The forward vector must have unit
    // length for nearZ and farZ to be distances. With near 1 and far 10, a point 5 ahead of the
    // position gives 5 - 1 = 4 on the near plane and 10 - 5 = 5 on the far one, both positive and
    // so inside.
    Frustum out = frustum;
    const Vector3 n = forward;
    // Near: facing forward through position + forward * near; far: facing back.
    out.planes[Frustum::kNear] = Plane(n.x, n.y, n.z, -n.Dot(position + n * nearZ));
    out.planes[Frustum::kFar] = Plane(-n.x, -n.y, -n.z, n.Dot(position + n * farZ));
    return out;
}

// Fits the light's view and orthographic projection around one split. The split's corners and the
// light's direction and rotation must be set beforehand, and casterBox must enclose the casters in
// world space.
void RendererShadowManager::SetupSplitMatrices(ShadowSource& source, u32 split, const Box& casterBox) const
{
    Vector3(&corners)[8] = source.corners[split];
    Box bounds;
    bounds.min = bounds.max = corners[0];
    for (const Vector3& c : corners) {
        bounds.min = {std::min(bounds.min.x, c.x), std::min(bounds.min.y, c.y), std::min(bounds.min.z, c.z)};
        bounds.max = {std::max(bounds.max.x, c.x), std::max(bounds.max.y, c.y), std::max(bounds.max.z, c.z)};
    }
    source.splitBounds[split] = bounds;
    const Vector3 centre = (bounds.min + bounds.max) * 0.5f;
    // Puts the eye 16 box diagonals back from the centre, against the light: 160 units for a
    // diagonal of 10. The projection is orthographic, so this distance shifts the depths but not
    // the size on the map.
    const f32 t = 16.0f * (bounds.max - bounds.min).GetLength();
    const Vector3 eye = centre - source.lightDirection * t;

    // The inverse of the rigid transform that puts the light's rotation at the eye.
    Quaternion conjugate = source.lightRotation;
    // For a unit quaternion the conjugate is the inverse rotation.
    conjugate.x = -conjugate.x;
    conjugate.y = -conjugate.y;
    conjugate.z = -conjugate.z;
    Matrix44 rotation;
    rotation.SetIdentity();
    rotation.Rotate(conjugate);
    // The eye is turned first and then negated as the translation, so that the view takes the eye
    // itself to the origin.
    const Vector3 turned = rotation.TransformVector(eye);
    Matrix44 view;
    view.SetRotationTranslation(Vector3{-turned.x, -turned.y, -turned.z}, conjugate);

    // The longer of the split's diagonal (near bottom-left to far top-right) and its far face's
    // diagonal. Both depend on the frustum's shape and not on where the camera looks, so the map's
    // scale holds still as the camera turns.
    const f32 s = std::max((corners[0] - corners[6]).GetLength(), (corners[4] - corners[6]).GetLength());
    if (constantSampling && appliedBufferSize != 0 && s > 0.0f) {
        // Whole texels only: the map does not shimmer as the camera moves.
        const f32 step = s / f32(appliedBufferSize);
        for (u32 i = 12; i < 15; ++i) {
            // Rounds to the nearest texel, an exact half going down. With s = 64 and a map of 1024
            // the step is 0.0625: 1.3 is 20.8 steps, which becomes 21 and gives 1.3125. Using
            // floor keeps this right for negative values too.
            const f32 q = view.m[i] / step;
            const f32 whole = std::floor(q);
            view.m[i] = (q - whole > 0.5f ? whole + 1.0f : whole) * step;
        }
    }

    Vector3 box[8];
    // The bits of i choose the maximum on x, y and z, so corner 5 is max x, min y, max z.
    for (u32 i = 0; i < 8; ++i)
        box[i] = {(i & 1) ? casterBox.max.x : casterBox.min.x, (i & 2) ? casterBox.max.y : casterBox.min.y,
                  (i & 4) ? casterBox.max.z : casterBox.min.z};
    f32 nearZ = 1e30f, farZ = -1e30f;
    f32 split0[2] = {1e30f, 1e30f}, split1[2] = {-1e30f, -1e30f};
    f32 cast0[2] = {1e30f, 1e30f}, cast1[2] = {-1e30f, -1e30f};
    for (u32 i = 0; i < 8; ++i) {
        const Vector3 a = view.ProjectPoint(corners[i]);
        const Vector3 b = view.ProjectPoint(box[i]);
        // The view looks down its negative z axis, so depth is -z. Casters pull the near plane
        // towards the light, because one standing before the split still shades it. They do not
        // push the far plane, since one beyond the split cannot.
        nearZ = std::min({nearZ, -a.z, -b.z});
        farZ = std::max(farZ, -a.z);
        split0[0] = std::min(split0[0], a.x), split0[1] = std::min(split0[1], a.y);
        split1[0] = std::max(split1[0], a.x), split1[1] = std::max(split1[1], a.y);
        cast0[0] = std::min(cast0[0], b.x), cast0[1] = std::min(cast0[1], b.y);
        cast1[0] = std::max(cast1[0], b.x), cast1[1] = std::max(cast1[1], b.y);
    }
    Vector2 low, high;
    if (constantSampling) {
        // The square is centred on the view's axis, which passes through the split's centre up to
        // the texel rounding above.
        low = {-s * 0.5f, -s * 0.5f};
        high = {s * 0.5f, s * 0.5f};
    } else {
        // The overlap of the split and the casters, which spends no texels where either is absent:
        // a split from -10 to 10 and casters from -4 to 30 give -4 to 10.
        low = {std::max(split0[0], cast0[0]), std::max(split0[1], cast0[1])};
        high = {std::min(split1[0], cast1[0]), std::min(split1[1], cast1[1])};
    }
    // A tenth of the depth range at each end, and at least 0.1 so that a flat scene still has
    // depth. Near 100 and far 150 become 95 and 155.
    const f32 margin = std::max(1.0f, farZ - nearZ) * 0.1f;
    Matrix44 projection;
    projection.SetOrthographic(low, high, false, nearZ - margin, farZ + margin);
    source.view[split] = view;
    source.projection[split] = projection;
    // Row vectors: view first, then projection, then the bias.
    source.textureMatrix[split] = Matrix44::Multiply(biasMatrix, Matrix44::Multiply(projection, view));
    source.lightFrustum[split].SetFromMatrices(view, projection);
}

} // namespace Corvane::EngineCore
