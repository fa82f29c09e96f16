// GFXDevice: frame and scene brackets, presentation, the current render target, the draw of
// the current geometry and the two levels of off-screen framebuffers.
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

constexpr f64 kSecondsPerDay = 86400.0;

// Releases the object once and clears the pointer, so a second call finds null and does nothing.
template <typename T>
void ReleaseAndNull(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

} // namespace

// The serial and the glyph count advance before the context is looked up, so a frame without a
// context still counts as one. The result is false when there is no context or the context refuses
// the frame.
bool GFXDevice::BeginFrame()
{
    ServiceTrace::Record("GFXDevice::BeginFrame");
    ++iFrameSerial;
    // The glyph work is counted per frame for all fonts together, so the count starts again here
    // and characters put off in the last frame can be rendered in this one.
    iFrameGlyphWork = 0;
    GFXDeviceContext* context = GetCurrentContext();
    return context != nullptr && context->BeginFrame();
}

bool GFXDevice::EndFrame()
{
    ServiceTrace::Record("GFXDevice::EndFrame");
    GFXDeviceContext* context = GetCurrentContext();
    return context != nullptr && context->EndFrame();
}

// A failed start leaves bInScene as it was and touches neither the viewport nor the context's
// state.
bool GFXDevice::BeginScene(bool clearColor, bool clearDepth, bool clearStencil)
{
    GFXDeviceContext* context = GetCurrentContext();
    if (context == nullptr || !context->BeginScene())
        return false;
    bInScene = 1;
    // The viewport is set up before the clear and before the Reset and Apply that end the start of
    // the scene. It also refreshes the target size and the aspect ratio for what is drawn next.
    SetupViewport();
    if (clearColor || clearDepth || clearStencil)
        context->Clear(clearColor, clearDepth, clearStencil, inputs.iClearColor, true, true, true, true);
    context->Reset();
    context->Apply();
    return true;
}

// The buffers, map overrides and lights gathered for drawing are let go before the context is
// tested. A scene whose context has gone still ends cleanly on the device's side and only the
// result is false.
bool GFXDevice::EndScene()
{
    inputs.bFogOn = 0;
    ReleaseDrawBuffers();
    ReleaseMapOverrides();
    EmptyLightLists();
    GFXDeviceContext* context = GetCurrentContext();
    bInScene = 0;
    if (context == nullptr)
        return false;
    context->Reset();
    context->Apply();
    return context->EndScene();
}

// Unlike BeginScene's clear, this one lets the caller mask each colour channel. It returns true
// even when no context is there to clear.
bool GFXDevice::Clear(bool color, bool depth, bool stencil, bool setupViewport, u32 clearColor, bool red,
                      bool green, bool blue, bool alpha)
{
    if (setupViewport)
        SetupViewport();
    if (GFXDeviceContext* context = GetCurrentContext())
        context->Clear(color, depth, stencil, clearColor, red, green, blue, alpha);
    return true;
}

void GFXDevice::Flush(bool finish)
{
    if (bPresentationDisabled)
        return;
    if (GFXDeviceContext* context = GetCurrentContext())
        context->Flush(finish);
}

// The device timer is never reset: its seconds wrap once a day, so that time-driven effects
// keep running in a process that stays up for days.
f32 GFXDevice::UpdateTime()
{
    ServiceTrace::Record("GFXDevice::UpdateTime");
    const f64 elapsed = oTimer.Update();
    fTime = static_cast<f32>(std::fmod(elapsed, kSecondsPerDay));
    return fTime;
}

// With presentation disabled this returns before the statistics roll over, so frameStats keeps
// adding up across frames. Without a context the statistics still roll over, though nothing is
// shown.
bool GFXDevice::Present()
{
    if (bPresentationDisabled)
        return true;
    GFXDeviceContext* context = GetCurrentContext();
    if (context != nullptr)
        context->Present();
    // The finished frame's counts are kept for readers before the running ones restart from their
    // defaults.
    lastFrameStats = frameStats;
    frameStats = FrameStatistics{};
    if (context != nullptr) {
        context->Reset();
        context->Apply();
    }
    return true;
}

// Goes through the whole of Present, so the context presents and the frame statistics restart here
// too.
bool GFXDevice::ResetFrameState()
{
    ServiceTrace::Record("GFXDevice::ResetFrameState");
    return Present();
}

// Holds one reference to the current target. Setting the same target again changes nothing, so the
// gathered draw state survives; a real change drops the draw buffers, the lights and the skinning
// matrices.
bool GFXDevice::SetCurrentRenderTarget(GFXRenderTarget* target)
{
    if (target == pCurrentRenderTarget)
        return true;
    ReleaseDrawBuffers();
    EmptyLightLists();
    inputs.aSkinningMatrices.RemoveAll(false, true);
    // The new target is referenced before the old one is released, in case the old one held the
    // last reference to it.
    if (target != nullptr)
        target->AddRef();
    ReleaseAndNull(pCurrentRenderTarget);
    pCurrentRenderTarget = target;
    // A target without a context of its own leaves the context that was current in place; a null
    // target makes no context current.
    if (target != nullptr && target->GetContext() == nullptr)
        return true;
    return GFXDeviceContext::MakeCurrent(target != nullptr ? target->GetContext() : nullptr, 1);
}

bool GFXDevice::DrawPrimitives()
{
    if (iDriverType == kDriverTypeGLES || iDriverType == kDriverTypeGLES2)
        return DrawPrimitivesGLES();
    return false;
}

// Works out the target's size, the viewport in pixels, the scissor and the aspect ratio, then
// hands viewport and scissor to the context. `clip` is left, top, right, bottom in -1 to 1 across
// the viewport, with y growing downwards; null means the whole viewport.
void GFXDevice::SetupViewport(const f32* clip, f32 aspectFactor)
{
    // The innermost framebuffer gives the size: nested colour, then nested depth, then the outer
    // colour, but that one only when an outer depth is bound with it. Otherwise the context's own
    // size is used.
    const Attachment* source = pNestedOffscreenColor != nullptr   ? pNestedOffscreenColor
                               : pNestedOffscreenDepth != nullptr ? pNestedOffscreenDepth
                               : (pOffscreenColor != nullptr && pOffscreenDepth != nullptr) ? pOffscreenColor
                                                                                            : nullptr;
    GFXDeviceContext* context = GetCurrentContext();
    if (source != nullptr) {
        iTargetWidth = source->iWidth;
        iTargetHeight = source->iHeight;
    } else if (context != nullptr) {
        iTargetWidth = context->iWidth;
        iTargetHeight = context->iHeight;
    } else {
        iTargetWidth = iTargetHeight = 0;
    }
    GFXRenderTarget::Viewport ratios;
    if (pCurrentRenderTarget != nullptr)
        ratios = pCurrentRenderTarget->GetViewport();
    const f32 w = iTargetWidth, h = iTargetHeight;
    // Fractions are dropped: half of a 641-pixel target gives 320.
    iPixelViewportX = static_cast<u16>(w * ratios.x);
    iPixelViewportY = static_cast<u16>(h * ratios.y);
    iPixelViewportWidth = static_cast<u16>(w * ratios.width);
    iPixelViewportHeight = static_cast<u16>(h * ratios.height);
    fViewportWidth = iPixelViewportWidth;
    fViewportHeight = iPixelViewportHeight;
    // An empty viewport gets an inverse of 0 rather than a division by zero.
    fInvViewportWidth = std::fabs(fViewportWidth) >= 1e-6f ? 1.0f / fViewportWidth : 0.0f;
    fInvViewportHeight = std::fabs(fViewportHeight) >= 1e-6f ? 1.0f / fViewportHeight : 0.0f;
    i32 y = iPixelViewportY;
    // Ratios count from the top, while a bottom-up target counts rows from the bottom. On a
    // 640-row target, a viewport 200 high at 100 from the top starts at 640 - 200 - 100 = 340.
    if (caps.bBottomUpTargets)
        y = iTargetHeight - iPixelViewportHeight - iPixelViewportY;
    i32 scissor[4] = {iPixelViewportX, y, iPixelViewportWidth, iPixelViewportHeight};
    if (clip != nullptr) {
        f32 c[4];
        // Clamping keeps the scissor inside the viewport, and keeps the conversions to unsigned
        // below from meeting a negative value.
        for (u32 i = 0; i < 4; ++i)
            c[i] = clip[i] < -1.0f ? -1.0f : (clip[i] > 1.0f ? 1.0f : clip[i]);
        const f32 vx = iPixelViewportX, vy = iPixelViewportY, vw = iPixelViewportWidth, vh = iPixelViewportHeight;
        // Maps -1..1 onto the viewport's pixels. With a 960 × 640 viewport at the origin, the clip
        // -1, -1, 0, 0 gives x 0 to 480 and y 0 to 320; on a bottom-up target the scissor then
        // starts at row 640 - 320 = 320.
        const u32 x1 = static_cast<u32>(vx + vw * (c[0] + 1.0f) * 0.5f);
        const u32 x2 = static_cast<u32>(vx + vw * (c[2] + 1.0f) * 0.5f);
        const u32 y1 = static_cast<u32>(vy + vh * (c[1] + 1.0f) * 0.5f);
        const u32 y2 = static_cast<u32>(vy + vh * (c[3] + 1.0f) * 0.5f);
        scissor[0] = static_cast<i32>(x1);
        scissor[1] = caps.bBottomUpTargets ? static_cast<i32>(iTargetHeight - y2) : static_cast<i32>(y1);
        // A rectangle given with its corners swapped is empty rather than a huge one.
        scissor[2] = x2 > x1 ? static_cast<i32>(x2 - x1) : 0;
        scissor[3] = y2 > y1 ? static_cast<i32>(y2 - y1) : 0;
    }
    if (context != nullptr) {
        using S = GFXDeviceContext::State;
        const bool b = true;
        // Viewport and scissor are set together, so a call without `clip` also widens a scissor
        // left by an earlier one back to the full viewport.
        context->SetState(&S::iViewportX, i32(iPixelViewportX), GFXDeviceContext::kDirtyViewportX, b);
        context->SetState(&S::iViewportY, y, GFXDeviceContext::kDirtyViewportY, b);
        context->SetState(&S::iViewportWidth, i32(iPixelViewportWidth), GFXDeviceContext::kDirtyViewportWidth, b);
        context->SetState(&S::iViewportHeight, i32(iPixelViewportHeight), GFXDeviceContext::kDirtyViewportHeight, b);
        context->SetState(&S::iScissorX, scissor[0], GFXDeviceContext::kDirtyScissorX, b);
        context->SetState(&S::iScissorY, scissor[1], GFXDeviceContext::kDirtyScissorY, b);
        context->SetState(&S::iScissorWidth, scissor[2], GFXDeviceContext::kDirtyScissorWidth, b);
        context->SetState(&S::iScissorHeight, scissor[3], GFXDeviceContext::kDirtyScissorHeight, b);
    }
    // The ratio is height over width, from the unrounded sizes: 960 × 640 gives about 0.667, and
    // 1.5 when the screen is turned by 90 degrees. A zero width gives 0, which the test below
    // turns into 1, so the inversion never divides by zero.
    const f32 divisor = w * ratios.width;
    fAspectRatio = (h * ratios.height * aspectFactor) * (std::fabs(divisor) < 1e-6f ? 0.0f : 1.0f / divisor);
    if (fAspectRatio < 0.01f)
        fAspectRatio = 1.0f;
    else if (iScreenRotation == 90 || iScreenRotation == -90)
        fAspectRatio = 1.0f / fAspectRatio;
}

// Off-screen framebuffers ---------------------------------------------------------------------

bool GFXDevice::CreateFramebuffer(const Attachment* color, const Attachment* depth, void* owner, u64* out)
{
    if (!IsDrawingDriver()) {
        if (out != nullptr)
            *out = 0;
        return false;
    }
    // The last argument chooses the level: false for the outer framebuffers, true for the nested
    // ones.
    return CreateFramebufferGLES(color, depth, owner, out, false);
}

// The caller's slot is zeroed even when the device is not initialised or does not draw, so it
// never keeps a stale handle.
void GFXDevice::DestroyFramebuffer(u64* slot)
{
    if (bInitialized && IsDrawingDriver())
        DestroyFramebufferGLES(slot, internal.oFramebuffers);
    if (slot != nullptr)
        *slot = 0;
}

bool GFXDevice::CreateNestedFramebuffer(const Attachment* color, const Attachment* depth, void* owner, u64* out)
{
    if (!IsDrawingDriver()) {
        if (out != nullptr)
            *out = 0;
        return false;
    }
    return CreateFramebufferGLES(color, depth, owner, out, true);
}

// Must be given handles from CreateNestedFramebuffer, as it works on the nested list while
// DestroyFramebuffer works on the outer one.
void GFXDevice::DestroyNestedFramebuffer(u64* slot)
{
    if (bInitialized && IsDrawingDriver())
        DestroyFramebufferGLES(slot, internal.oNestedFramebuffers);
    if (slot != nullptr)
        *slot = 0;
}

// Empties the viewport and scissor in the context's state only. The device's own pixel viewport
// and target size keep their values, and the next SetupViewport puts the context's back.
void GFXDevice::ClearNestedViewport()
{
    GFXDeviceContext* context = GetCurrentContext();
    if (context == nullptr)
        return;
    using S = GFXDeviceContext::State;
    context->SetState(&S::iViewportX, 0, GFXDeviceContext::kDirtyViewportX, true);
    context->SetState(&S::iViewportY, 0, GFXDeviceContext::kDirtyViewportY, true);
    context->SetState(&S::iViewportWidth, 0, GFXDeviceContext::kDirtyViewportWidth, true);
    context->SetState(&S::iViewportHeight, 0, GFXDeviceContext::kDirtyViewportHeight, true);
    context->SetState(&S::iScissorX, 0, GFXDeviceContext::kDirtyScissorX, true);
    context->SetState(&S::iScissorY, 0, GFXDeviceContext::kDirtyScissorY, true);
    context->SetState(&S::iScissorWidth, 0, GFXDeviceContext::kDirtyScissorWidth, true);
    context->SetState(&S::iScissorHeight, 0, GFXDeviceContext::kDirtyScissorHeight, true);
}

// No occlusion query is made on this device: the handle is 0 and so is every result, so a result
// of 0 says nothing about visibility.
u32 GFXDevice::CreateOcclusionQuery(void*) { return 0; }
void GFXDevice::DestroyOcclusionQuery(u32) {}
u32 GFXDevice::GetOcclusionQueryResult(u32) { return 0; }

} // namespace Corvane::EngineCore
