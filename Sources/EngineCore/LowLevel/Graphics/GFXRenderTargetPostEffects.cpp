// GFXRenderTarget: the post-effect chain run over a drawn view. Each effect draws one texture
// of the target through effect passes into one of its framebuffers or into the window; with
// offscreen rendering the picture moves between the two offscreen colour buffers (the
// ping-pong index names the one holding it), without it the window holds the picture and an
// effect reads a copy of it from colour buffer 0.
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Corvane::EngineCore {

namespace {

// Discard depth and stencil when an offscreen framebuffer is left for good.
constexpr u32 kDiscardDepthStencil = 6;

// Truncates rather than rounds: 127.5 becomes 127 and 0.9 becomes 0. The NaN test is written as a
// negated comparison because a comparison with NaN is false.
u32 ColourByte(f32 value)
{
    // NaN and negative values give 0.
    if (!(value > 0.0f))
        return 0;
    // The upper bound is tested before the cast, since converting a float beyond the range of u32
    // is undefined behaviour in C++.
    return value >= 255.0f ? 255u : static_cast<u32>(value);
}

// Packed RGBA, red in the top byte, alpha 255.
u32 PackColour(f32 red, f32 green, f32 blue)
{
    // Each channel is clamped before its shift, so an oversized one cannot spill into its
    // neighbour: (300, 127.5, 0) packs to 0xFF7F00FF.
    return ColourByte(red) << 24 | ColourByte(green) << 16 | ColourByte(blue) << 8 | 0xFFu;
}

// Effects that need fragment programs: all but the colour fills, the vertex-buffer overlay and
// the distortion mesh.
bool NeedsFragmentPrograms(u32 effect)
{
    return effect != kPostEffectColorLevels && effect != kPostEffectColorSaturation &&
           effect != kPostEffectVertexBufferOverlay && effect != kPostEffectDistortionMesh;
}

// Effects that read the scene from colour buffer 0 without a copy when they run alone.
constexpr u32 kSingleReaders[] = {0, 4, 7, 9, 11, 12, 13, 14, 15, 16, 17};
// The chained effects, last first: the first enabled one is drawn into the window.
constexpr u32 kFinalOrder[] = {16, 13, 12, 3, 14, 17, 15, 4, 9, 0, 11, 7};

} // namespace

// Begin ----------------------------------------------------------------------------------------

bool GFXRenderTarget::UpdatePostEffects()
{
    // Cleared for the new frame and set again below only once an offscreen framebuffer has really
    // been opened. ApplyPostEffects and its helpers rely on the flag to know where the scene was
    // drawn.
    stateFlags &= ~kStateSceneInFirstFramebuffer;
    GFXDevice* device = GetDevice();
    if (device == nullptr)
        return true;
    const bool fragmentPrograms = device->GetShaderQualitySwitch(1) != 0;

    ambientOcclusionReady = 0;
    if (enabled[kPostEffectAmbientOcclusion]) {
        if (!offscreenActive) {
            // The requested size is zero only while EnableOffscreenRendering runs. The saved
            // values go back straight afterwards, so the caller's setting survives.
            const u16 width = requestedWidth, height = requestedHeight;
            requestedWidth = requestedHeight = 0;
            EnableOffscreenRendering(true);
            requestedWidth = width;
            requestedHeight = height;
        }
        // The && chain stops at the first buffer that cannot be made. Readiness then stays 0, so
        // the scene is drawn into the plain offscreen framebuffer and ApplyAmbientOcclusion
        // returns at once.
        const bool buffers = CreateOffscreenFramebuffer(0) && CreateOffscreenFramebuffer(1) &&
                             CreateAmbientOcclusionFramebuffer() && CreateBlurSet() && CreateHalfBuffer();
        ambientOcclusionReady =
            buffers && device->GetCapabilities().bFragmentProgramSupport && device->GetCapabilities().bAmbientOcclusion
                ? 1
                : 0;
    }

    // When offscreen rendering is not allowed by setting but ambient occlusion has switched it on,
    // both options follow offscreenActive, so the picture still gets from the offscreen buffer to
    // the window. This has to come after the occlusion block, which can change offscreenActive.
    blitEffective = offscreenAllowed ? blitToScreen : offscreenActive;
    retainedBackingEffective = offscreenAllowed ? retainedBacking : offscreenActive;
    // One smaller window side is enough: a 1280x1080 window with a 1920x1080 buffer needs scaling.
    // A window larger than the buffer on both sides gives 0.
    needsScaling = GetWindowWidth() < offscreenBufferWidth || GetWindowHeight() < offscreenBufferHeight ? 1 : 0;

    const u32 clearColor = device->GetInputs().iClearColor;
    // Each offscreen frame starts with the picture in colour buffer 0. ApplyAmbientOcclusion
    // depends on this start value, as it names buffers 0 and 1 directly while it flips the index.
    if (offscreenActive) {
        pingPong = 0;
        if (device->BeginOffscreen(ambientOcclusionReady ? ambientOcclusionFramebuffer : offscreenFramebuffers[0])) {
            device->Clear(true, true, true, false, clearColor, true, true, true, true);
            stateFlags |= kStateSceneInFirstFramebuffer;
        }
        return true;
    }
    const Kernel* kernel = Kernel::GetInstance();
    if (kernel != nullptr && kernel->GetClientType() == 0)
        return true;
    // A single reader can take the scene straight from colour buffer 0, which saves copying the
    // window. With two, the second would have to read what the first drew into the window, so the
    // scene goes to the window and copies are made.
    u32 readers = 0;
    for (u32 effect : kSingleReaders)
        readers += enabled[effect] ? 1 : 0;
    // These effects work on copies of the window or its depth, or draw over a picture that is
    // already there, so any one of them rules out the shortcut.
    const bool historyOrDepth = enabled[kPostEffectMotionBlur] || enabled[kPostEffectDepthBlur] ||
                                enabled[kPostEffectVelocityBlur] || enabled[kPostEffectDepthOutline];
    // The framebuffer is created only once the cheaper tests have passed. If creating or opening
    // it fails, the flag stays clear, the scene goes to the window and the effect falls back to a
    // copy.
    if (fragmentPrograms && readers == 1 && !historyOrDepth && CreateOffscreenFramebuffer(0) &&
        device->BeginOffscreen(offscreenFramebuffers[0])) {
        device->Clear(true, true, true, false, clearColor, true, true, true, true);
        stateFlags |= kStateSceneInFirstFramebuffer;
    }
    return true;
}

// Helpers --------------------------------------------------------------------------------------

u32 GFXRenderTarget::FinalPostEffect() const
{
    // Offscreen, an effect may draw straight into the window only if the picture goes there
    // unscaled and no backing copy is wanted. Otherwise kPostEffectCount, which matches no effect,
    // keeps the chain in the colour buffers and leaves the window to DeliverImage.
    if (offscreenActive && !(blitEffective && !needsScaling && !retainedBackingEffective))
        return kPostEffectCount;
    // This order has to mirror the run order in ApplyPostEffects. If an effect named here ran
    // before another chained one, the later effect would read a colour buffer that the earlier
    // result never reached.
    for (u32 effect : kFinalOrder)
        if (enabled[effect])
            return effect;
    return kPostEffectCount;
}

// Created on first use, so a target without such effects does not pay for it. The result can be
// null, and callers have to test it.
GFXTexture* GFXRenderTarget::EnsureFirstColorBuffer()
{
    if (colorBuffers[0] == nullptr)
        colorBuffers[0] = NewColorTexture(GetBufferWidth(), GetBufferHeight(), true);
    return colorBuffers[0];
}

// Opens the target of the next effect and returns the texture to read, or null if the effect
// cannot run. On success the caller draws at once, because the index and imageOnWindow already
// describe the state after that draw.
GFXTexture* GFXRenderTarget::BeginChainedEffect(GFXDevice& device, bool final)
{
    if (offscreenActive) {
        // The framebuffer is closed first, because its colour texture is about to be read. Its
        // depth and stencil are not needed by the chain any more.
        device.EndOffscreen(kDiscardDepthStencil);
        GFXTexture* source = colorBuffers[pingPong];
        // With the index at 0, the effect reads colour buffer 0 and draws into framebuffer 1, and
        // the next effect does the reverse. Source and target are thus different textures.
        pingPong = static_cast<u8>(1 - pingPong);
        // No offscreen framebuffer is opened here, so the caller's draw lands in the window, and
        // imageOnWindow keeps DeliverImage from drawing over it.
        if (final) {
            imageOnWindow = 1;
            return source;
        }
        return device.BeginOffscreen(offscreenFramebuffers[pingPong]) ? source : nullptr;
    }
    GFXTexture* source = EnsureFirstColorBuffer();
    if (source == nullptr)
        return nullptr;
    // A copy is needed only if the window holds the picture and it has not been copied since it
    // last changed. A scene drawn into colour buffer 0 is already in the source texture.
    if ((stateFlags & (kStateColorCopied | kStateSceneInFirstFramebuffer)) == 0) {
        if (!CopyToTexture(source))
            return nullptr;
        stateFlags |= kStateColorCopied;
    }
    imageOnWindow = 1;
    return source;
}

// Draw receives the source texture and returns whether it wrote a full picture to the target. A
// lambda that makes several draws has to return true itself if the first already put the picture
// there.
template <typename Draw>
void GFXRenderTarget::RunChainedEffect(GFXDevice& device, u32 effect, Draw draw)
{
    GFXTexture* source = BeginChainedEffect(device, effect == FinalPostEffect());
    if (source == nullptr)
        return;
    if (device.BeginEffectPass()) {
        // A pass that refuses (no program for it on this device) leaves its target as it was:
        // the source goes through unchanged instead.
        if (!draw(source))
            device.DrawEffectTexture(source, 0, false);
        device.EndEffectPass();
    }
    // The effect has just changed the window, so the copy is out of date and the next effect has
    // to take a new one.
    if (!offscreenActive)
        stateFlags &= ~kStateColorCopied;
}

// Passes over the picture itself (colour fills, the overlay): while the scene still lies in
// colour buffer 0 and not on the window, they draw into that buffer's framebuffer, so that
// the effect that later reads it keeps what they drew.
template <typename Draw>
void GFXRenderTarget::DrawOverPicture(GFXDevice& device, Draw draw)
{
    // BeginOffscreen stands last, so it runs only when every other condition holds, and
    // EndOffscreen below pairs with it. With offscreen rendering the picture's framebuffer is
    // still open, so the draw lands there without any switch.
    const bool intoFirst = !offscreenActive && !imageOnWindow && (stateFlags & kStateSceneInFirstFramebuffer) != 0 &&
                           offscreenFramebuffers[0] != 0 && device.BeginOffscreen(offscreenFramebuffers[0]);
    draw();
    if (intoFirst)
        device.EndOffscreen(0);
}

template <typename Draw>
bool GFXRenderTarget::DrawInto(GFXDevice& device, u64 framebuffer, Draw draw)
{
    // Nothing is drawn when the framebuffer is missing or cannot be opened. Once it is open,
    // EndRenderMapDrawing is reached even if the effect pass refuses to start, which keeps the
    // begin and end calls paired.
    if (framebuffer == 0 || !device.BeginRenderMapDrawing(framebuffer))
        return false;
    bool drawn = false;
    if (device.BeginEffectPass()) {
        drawn = draw();
        device.EndEffectPass();
    }
    device.EndRenderMapDrawing(0);
    return drawn;
}

// Depth effects --------------------------------------------------------------------------------

bool GFXRenderTarget::ApplyOpaquePostEffects()
{
    GFXDevice* device = GetDevice();
    if (device == nullptr)
        return true;
    // Saved by value because the passes below may replace the device's matrices. They are put back
    // at the end so that later drawing uses the view's own.
    const Matrix44 projection = device->inputs.mProjection, view = device->inputs.mView,
                   inverseView = device->inputs.mView2;
    stateFlags &= ~(kStateDepthCopied | kStateBit4);
    // Occlusion runs first because it rebuilds the picture from the colour buffers. The outline is
    // then drawn over the result.
    if (enabled[kPostEffectAmbientOcclusion])
        ApplyAmbientOcclusion(*device);
    if (enabled[kPostEffectDepthOutline])
        ApplyDepthOutline(*device);
    device->SetViewMatrix(view, &inverseView);
    device->inputs.mProjection = projection;
    return true;
}

// Packs depth at half size, computes occlusion from it, blurs that and lays it over the scene. The
// scene is composed in colour buffer 1 and then drawn back to buffer 0, so the index ends where it
// began.
void GFXRenderTarget::ApplyAmbientOcclusion(GFXDevice& device)
{
    if (!ambientOcclusionReady || !offscreenActive)
        return;
    const f32* p = parameters;
    // Depth is kept here, unlike in the chain, because the next pass reads depthBuffers[0].
    device.EndOffscreen(0);
    pingPong = static_cast<u8>(1 - pingPong);
    DrawInto(device, halfFramebuffer, [&] { return device.DrawEffectPackDepth(depthBuffers[0], p[33], p[34]); });
    const f32 floats[6] = {p[25], p[24], p[27], p[28], p[29], p[34]};
    // Occlusion goes to half buffer B, the horizontal blur takes it to A and the vertical one back
    // to B. No pass reads the texture it writes, and the composition below has to read B.
    DrawInto(device, blurFramebuffers[kBlurHalfB], [&] {
        return device.DrawEffectAmbientOcclusion(PackColour(p[30] * 255.0f, p[31] * 255.0f, p[32] * 255.0f), 0,
                                                 static_cast<u32>(p[26]), halfColor, auxiliaryTexture,
                                                 ambientOcclusionCamera, 1.0f, floats);
    });
    DrawInto(device, blurFramebuffers[kBlurHalfA], [&] {
        return device.DrawEffectDepthBlurHorizontal(blurColor[kBlurHalfB], 0, halfColor, 1.0f, 1.0f, 0.0f, p[34],
                                                    p[25]);
    });
    DrawInto(device, blurFramebuffers[kBlurHalfB], [&] {
        return device.DrawEffectDepthBlurVertical(blurColor[kBlurHalfA], 0, halfColor, 1.0f, 1.0f, 0.0f, p[34], p[25]);
    });
    // Framebuffer 1 is open here, so colour buffer 0 can be read. The scene is drawn first and the
    // blurred occlusion blended over it, so the order of the two draws matters.
    if (device.BeginOffscreen(offscreenFramebuffers[pingPong])) {
        if (device.BeginEffectPass()) {
            device.DrawEffectTexture(colorBuffers[0], 0, false);
            device.DrawEffectTexture(blurColor[kBlurHalfB], 2, true);
            device.EndEffectPass();
        }
        device.EndOffscreen(0);
    }
    pingPong = static_cast<u8>(1 - pingPong);
    // This framebuffer is left open on purpose: drawing continues in it after the depth effects,
    // and the first chained effect or DeliverImage closes it.
    if (device.BeginOffscreen(offscreenFramebuffers[pingPong]) && device.BeginEffectPass()) {
        device.DrawEffectTexture(colorBuffers[1], 0, false);
        device.EndEffectPass();
    }
}

void GFXRenderTarget::ApplyDepthOutline(GFXDevice& device)
{
    // A depth copy already taken in this phase is reused. ApplyOpaquePostEffects clears the flag
    // at its start, so depth from an earlier frame is not picked up.
    GFXTexture* depth = (stateFlags & kStateDepthCopied) != 0 ? depthBuffers[0] : GetDepthCopyTexture(false);
    if (depth == nullptr || !device.BeginEffectPass())
        return;
    const f32* p = parameters;
    device.DrawEffectDepthOutline(PackColour(p[44] * 255.0f, p[45] * 255.0f, p[46] * 255.0f), 1, depth,
                                  p[39] < 0.999f ? p[39] : 0.999f, p[40], p[41], p[42], p[43], p[47], p[48]);
    device.EndEffectPass();
}

// Chain ----------------------------------------------------------------------------------------

void GFXRenderTarget::ApplyDepthBlur(GFXDevice& device)
{
    if (offscreenActive || EnsureFirstColorBuffer() == nullptr || !CreateBlurSet())
        return;
    // Depth is requested only if the colour copy succeeded. Without both textures the effect
    // returns and the window keeps its picture.
    GFXTexture* colour = GetColorCopyTexture(false);
    GFXTexture* depth = colour != nullptr ? GetDepthCopyTexture(false) : nullptr;
    if (depth == nullptr)
        return;
    const f32* p = parameters;
    GFXTexture* const* blur = blurColor;
    DrawInto(device, blurFramebuffers[kBlurHalfA],
             [&] { return device.DrawEffectBlurHorizontal(colour, 0, 1.0f, 1.0f); });
    DrawInto(device, blurFramebuffers[kBlurQuarterA],
             [&] { return device.DrawEffectBlurVertical(blur[kBlurHalfA], 0, 1.0f, 1.0f); });
    // The passes go from quarter A to B, B to A and A to B, so the result ends in B, which the
    // depth of field draw reads. An even number of passes would leave it in A.
    for (u32 i = 0; i < 3; ++i) {
        const bool horizontal = i % 2 == 0;
        const u32 from = horizontal ? kBlurQuarterA : kBlurQuarterB, to = horizontal ? kBlurQuarterB : kBlurQuarterA;
        DrawInto(device, blurFramebuffers[to], [&] {
            return horizontal ? device.DrawEffectBlurHorizontal(blur[from], 0, 1.0f, 1.0f)
                              : device.DrawEffectBlurVertical(blur[from], 0, 1.0f, 1.0f);
        });
    }
    if (device.BeginEffectPass()) {
        device.DrawEffectDepthOfField(blur[kBlurQuarterB], 1, depth, 0.999f * p[19], p[22], p[23], p[20], p[21]);
        device.EndEffectPass();
    }
    stateFlags &= ~kStateColorCopied;
}

// Needs the view-projection matrix of the previous frame. In the first frame after being enabled
// it draws nothing and only stores the current matrix for the next one.
void GFXRenderTarget::ApplyVelocityBlur(GFXDevice& device)
{
    if (offscreenActive || EnsureFirstColorBuffer() == nullptr)
        return;
    GFXTexture* colour = GetColorCopyTexture(false);
    GFXTexture* depth = colour != nullptr ? GetDepthCopyTexture(false) : nullptr;
    if (depth == nullptr)
        return;
    if ((stateFlags & kStateVelocityBlurHistoryInvalid) != 0) {
        stateFlags &= ~kStateVelocityBlurHistoryInvalid;
    } else if (device.BeginEffectPass()) {
        Matrix44 inverse;
        // The inverse leads from a screen position and its depth back to the world, and the
        // previous matrix from there to where that point was a frame ago.
        inverse.SetInverse(currentViewProjection);
        device.DrawEffectMotionBlur(colour, 1, depth, previousViewProjection, inverse, parameters[52]);
        device.EndEffectPass();
    }
    // Stored even if the pass was skipped or refused, so the next frame compares with its direct
    // predecessor.
    previousViewProjection = currentViewProjection;
    stateFlags &= ~kStateColorCopied;
}

// Extracts the bright parts, blurs them at quarter and sixteenth size, joins both in the quarter
// buffer and mixes that with the source. If buffers cannot be made, it returns before closing the
// picture's framebuffer, so the chain goes on undisturbed.
void GFXRenderTarget::ApplyBloom(GFXDevice& device, bool final)
{
    if (!offscreenActive && EnsureFirstColorBuffer() == nullptr)
        return;
    if (!CreateQuarterBuffer())
        return;
    GFXTexture* source = nullptr;
    if (offscreenActive) {
        source = colorBuffers[pingPong];
        device.EndOffscreen(kDiscardDepthStencil);
        // A final bloom draws into the window, so the index has no new buffer to name. Otherwise
        // it moves to the buffer that will receive the result.
        if (!final)
            pingPong = static_cast<u8>(1 - pingPong);
    } else {
        source = colorBuffers[0];
        if ((stateFlags & (kStateColorCopied | kStateSceneInFirstFramebuffer)) == 0) {
            if (!CopyToTexture(source))
                return;
            stateFlags |= kStateColorCopied;
        }
    }
    const f32* p = parameters;
    // After a frame without bloom the quarter buffer holds an old image. Zero persistence keeps it
    // out, and the plain bright pass is then used instead of the persistent one.
    const f32 persistence = (stateFlags & kStateBloomHistoryInvalid) != 0 ? 0.0f : p[5];
    stateFlags &= ~kStateBloomHistoryInvalid;
    const bool persistent = persistence >= 0.000001f;
    GFXTexture* const* blur = blurColor;
    // The better quality goes through half size before the bright pass and the sixteenth buffer.
    // The other path takes the bright pass directly from the source, with fewer passes.
    if (bloomQuality) {
        DrawInto(device, blurFramebuffers[kBlurHalfA], [&] { return device.DrawEffectDownsample(source, true); });
        DrawInto(device, blurFramebuffers[kBlurQuarterA], [&] {
            return persistent ? device.DrawEffectDownsampleBrightPassPersistent(blur[kBlurHalfA], quarterColor, true,
                                                                                persistence, p[1], p[4])
                              : device.DrawEffectDownsampleBrightPass(blur[kBlurHalfA], 0, true, 1.0f, p[1], p[4]);
        });
        DrawInto(device, blurFramebuffers[kBlurSixteenthA],
                 [&] { return device.DrawEffectDownsample(blur[kBlurQuarterA], true); });
    } else {
        DrawInto(device, blurFramebuffers[kBlurQuarterA], [&] {
            return persistent ? device.DrawEffectBrightPassPersistent(source, quarterColor, false, persistence, p[1],
                                                                      p[4])
                              : device.DrawEffectBrightPass(source, 0, false, 1.0f, p[1], p[4]);
        });
        DrawInto(device, blurFramebuffers[kBlurSixteenthA],
                 [&] { return device.DrawEffectTexture(blur[kBlurQuarterA], 0, true); });
    }
    // The iteration count is a float setting: anything not above 0 runs none, and a huge one
    // is bounded rather than converted past the integer range.
    const u32 iterations = p[2] > 0.0f ? (p[2] < 255.0f ? static_cast<u32>(p[2]) : 255u) : 0u;
    // Each round blurs A into B and back into A at both sizes, so the results lie in the A buffers
    // whatever the count, even at 0. A setting of 3.7 gives three rounds, the first with spread 2.
    for (u32 i = 0; i < iterations; ++i) {
        const f32 spread = i == 0 ? 2.0f : 1.0f;
        DrawInto(device, blurFramebuffers[kBlurQuarterB],
                 [&] { return device.DrawEffectBlurHorizontal(blur[kBlurQuarterA], 0, 1.0f, spread); });
        DrawInto(device, blurFramebuffers[kBlurQuarterA],
                 [&] { return device.DrawEffectBlurVertical(blur[kBlurQuarterB], 0, 1.0f, spread); });
        DrawInto(device, blurFramebuffers[kBlurSixteenthB],
                 [&] { return device.DrawEffectBlurHorizontal(blur[kBlurSixteenthA], 0, 1.0f, spread); });
        DrawInto(device, blurFramebuffers[kBlurSixteenthA],
                 [&] { return device.DrawEffectBlurVertical(blur[kBlurSixteenthB], 0, 1.0f, spread); });
    }
    // The quarter buffer keeps this bloom as the next frame's persistence input.
    DrawInto(device, quarterFramebuffer, [&] {
        // Both draws are made before their results are joined. Writing them in one && expression
        // would skip the second whenever the first is refused.
        const bool first = device.DrawEffectTextureAlpha(blur[kBlurQuarterA], 0, true, 0.5f);
        const bool second = device.DrawEffectTextureAlpha(blur[kBlurSixteenthA], 4, true, 0.25f);
        return first && second;
    });
    // The picture's target is opened only now, after the blur passes have finished with their own
    // framebuffers.
    if (offscreenActive && !final && !device.BeginOffscreen(offscreenFramebuffers[pingPong]))
        return;
    if (!offscreenActive || final)
        imageOnWindow = 1;
    if (device.BeginEffectPass()) {
        const bool drawn = p[3] > 0.0f ? device.DrawEffectScreen(source, quarterColor, false, p[0])
                                       : device.DrawEffectAdd(source, 0, quarterColor, false, 1.0f, p[0]);
        if (!drawn)
            device.DrawEffectTexture(source, 0, false);
        device.EndEffectPass();
    }
    stateFlags &= ~kStateColorCopied;
}

// Mixes the stored picture of the previous frame over the current one, then stores the mixed
// result for the next frame. Older frames therefore fade out gradually instead of vanishing after
// one.
void GFXRenderTarget::ApplyMotionBlur(GFXDevice& device, bool final)
{
    if (offscreenActive ? !CreateFullEffectBuffer() : (EnsureFirstColorBuffer() == nullptr || !CreateFullEffectBuffer()))
        return;
    // With invalid history alpha is 0, so stale content of the full buffer does not show. The cap
    // of 0.99 leaves the new picture some share: a setting of 1 would otherwise freeze the image.
    const f32 alpha = (stateFlags & kStateMotionBlurHistoryInvalid) != 0
                          ? 0.0f
                          : (parameters[14] < 0.99f ? parameters[14] : 0.99f);
    if (device.BeginEffectPass()) {
        device.DrawEffectTextureAlpha(fullColor, 1, false, alpha);
        device.EndEffectPass();
    }
    if (offscreenActive) {
        device.EndOffscreen(0);
        // The mix was drawn into the current buffer itself, so the index does not flip here. The
        // framebuffer is closed for reading, and reopened below if more effects follow.
        GFXTexture* picture = colorBuffers[pingPong];
        DrawInto(device, fullFramebuffer, [&] { return device.DrawEffectTexture(picture, 0, false); });
        if (final) {
            imageOnWindow = 1;
            if (device.BeginEffectPass()) {
                device.DrawEffectTexture(picture, 0, false);
                device.EndEffectPass();
            }
        } else {
            device.BeginOffscreen(offscreenFramebuffers[pingPong]);
        }
    } else {
        // Without offscreen rendering the mixed picture is on the window. Motion blur rules out
        // the single-reader shortcut in UpdatePostEffects, so the scene was drawn there too.
        CopyToTexture(fullColor);
    }
    stateFlags &= ~kStateMotionBlurHistoryInvalid;
}

void GFXRenderTarget::ApplyDistortionMesh(GFXDevice& device, bool final)
{
    // The mesh is checked before BeginChainedEffect, because that call already moves the picture
    // on. Returning here leaves the index and imageOnWindow as they were, and DeliverImage can
    // still deliver.
    GFXMeshSubset* subset =
        distortionMesh != nullptr && distortionMesh->GetSubsetCount() > 0 ? distortionMesh->GetSubsetAt(0) : nullptr;
    if (subset == nullptr)
        return;
    GFXTexture* source = BeginChainedEffect(device, final);
    if (source == nullptr)
        return;
    const f32* p = parameters;
    // The mesh need not cover the whole target, so this optional clear gives the uncovered parts a
    // set colour instead of what was there before.
    if (p[63] > 0.0f)
        device.Clear(true, false, false, true, PackColour(p[64] * 255.0f, p[65] * 255.0f, p[66] * 255.0f), true, true,
                     true, true);
    if (device.BeginEffectPass()) {
        if (!device.DrawEffectTextureOnMesh(source, subset->GetVertexBuffer(), subset->GetIndexBuffer()))
            device.DrawEffectTexture(source, 0, false);
        device.EndEffectPass();
    }
    if (!offscreenActive)
        stateFlags &= ~kStateColorCopied;
}

// The picture of a frame that no effect delivered: from the last offscreen colour buffer to
// the window and into the backing ring, or from colour buffer 0 when the scene was drawn there.
void GFXRenderTarget::DeliverImage(GFXDevice& device)
{
    if (imageOnWindow)
        return;
    if (!offscreenActive) {
        if ((stateFlags & kStateSceneInFirstFramebuffer) != 0 && colorBuffers[0] != nullptr &&
            device.BeginEffectPass()) {
            device.DrawEffectTexture(colorBuffers[0], 0, false);
            device.EndEffectPass();
        }
        return;
    }
    device.EndOffscreen(kDiscardDepthStencil);
    GFXTexture* source = colorBuffers[pingPong];
    pingPong = static_cast<u8>(1 - pingPong);
    // Without this blit the window gets nothing from this target, though the backing ring below
    // can still receive the picture.
    if (blitEffective && device.BeginEffectPass()) {
        device.DrawEffectTexture(source, 0, needsScaling != 0);
        device.EndEffectPass();
    }
    // UpdateBackingRing is called before nextBacking is read as the index. FinalPostEffect names
    // no effect while a backing is in use offscreen, so the picture does reach this point.
    if (retainedBackingEffective && UpdateBackingRing() && backingCreated > 0)
        DrawInto(device, backingFramebuffers[nextBacking], [&] { return device.DrawEffectTexture(source, 0, false); });
}

bool GFXRenderTarget::ApplyPostEffects()
{
    GFXDevice* device = GetDevice();
    if (device == nullptr) {
        // The overlay callback is called even without a device, so its owner still gets its call
        // each time.
        if (overlayCallback != nullptr)
            overlayCallback(overlayUserData);
        return true;
    }
    GFXDevice& d = *device;
    // Closes the framebuffer opened in UpdatePostEffects, so colour buffer 0 can be read. With
    // offscreen rendering it stays open until an effect or DeliverImage ends it.
    if (!offscreenActive && (stateFlags & kStateSceneInFirstFramebuffer) != 0)
        d.EndOffscreen(0);
    const Matrix44 projection = d.inputs.mProjection, view = d.inputs.mView, inverseView = d.inputs.mView2;
    stateFlags &= ~(kStateColorCopied | kStateDepthCopied | kStateBit4);
    // Starts at 1 only if the scene was drawn straight into the window. Otherwise it stays 0 until
    // something draws the picture there.
    imageOnWindow = !offscreenActive && (stateFlags & kStateSceneInFirstFramebuffer) == 0 ? 1 : 0;

    const bool programs = d.GetShaderQualitySwitch(1) != 0;
    const u32 final = FinalPostEffect();
    const f32* p = parameters;
    const auto runs = [&](u32 effect) { return enabled[effect] && (programs || !NeedsFragmentPrograms(effect)); };

    if (runs(kPostEffectDepthBlur))
        ApplyDepthBlur(d);
    // Marked in each frame the effect is off, so switching it on again later does not blur against
    // an old matrix. Bloom and motion blur treat their histories the same way.
    if (!enabled[kPostEffectVelocityBlur])
        stateFlags |= kStateVelocityBlurHistoryInvalid;
    else if (runs(kPostEffectVelocityBlur))
        ApplyVelocityBlur(d);
    if (runs(kPostEffectDistortion))
        RunChainedEffect(d, kPostEffectDistortion,
                         [&](GFXTexture* s) { return d.DrawEffectWave(s, 0, 1.0f, p[35] * p[36], p[37], p[38]); });
    if (runs(kPostEffectDistortionMap))
        RunChainedEffect(d, kPostEffectDistortionMap, [&](GFXTexture* s) {
            return d.DrawEffectDistortionMap(s, 0, distortionMapTexture, p[61] == 1.0f, p[62] == 1.0f, 1.0f,
                                             p[55] * p[56], p[57], p[58], p[59], p[60]);
        });
    if (!enabled[kPostEffectBloom])
        stateFlags |= kStateBloomHistoryInvalid;
    else if (runs(kPostEffectBloom))
        ApplyBloom(d, final == kPostEffectBloom);
    if (runs(kPostEffectColorLevels))
        DrawOverPicture(d, [&] {
            if (!d.BeginEffectPass())
                return;
            // The factor moves each channel from 1 towards its setting before scaling by 127.5.
            // Factor 0 gives 127 for any setting, while factor 0.5 with setting 0.5 gives 0.75 *
            // 127.5, which truncates to 95.
            const f32 f = p[6];
            d.DrawEffectColorFill(PackColour((f * p[7] + 1.0f - f) * 127.5f, (f * p[8] + 1.0f - f) * 127.5f,
                                             (f * p[9] + 1.0f - f) * 127.5f),
                                  3, 1.0f);
            d.EndEffectPass();
        });
    if (runs(kPostEffectColorSaturation))
        DrawOverPicture(d, [&] {
            if (!d.BeginEffectPass())
                return;
            const f32 f = p[10];
            d.DrawEffectColorFill(PackColour(f * p[11] * 255.0f, f * p[12] * 255.0f, f * p[13] * 255.0f), 4, 1.0f);
            d.EndEffectPass();
        });
    if (runs(kPostEffectContrast))
        RunChainedEffect(d, kPostEffectContrast, [&](GFXTexture* s) { return d.DrawEffectContrast(s, 0, false, p[49]); });
    if (runs(kPostEffectMonochrome)) {
        // The window holds the picture under the pass, so the monochrome one is mixed over it.
        const bool offscreen = offscreenActive != 0;
        // The offscreen target does not hold the picture, so there is nothing to mix with and the
        // desaturating pass has to write the finished result by itself.
        RunChainedEffect(d, kPostEffectMonochrome, [&](GFXTexture* s) {
            return offscreen ? d.DrawEffectDesaturate(s, false, p[15], p[16], p[17], p[18])
                             : d.DrawEffectMonochrome(s, 1, false, p[15], p[16], p[17], p[18]);
        });
    }
    if (runs(kPostEffectColorGrading)) {
        const bool offscreen = offscreenActive != 0;
        RunChainedEffect(d, kPostEffectColorGrading, [&](GFXTexture* s) {
            const auto grade = [&] {
                return d.DrawEffectColorGrading(s, colorGradingTextures[0], colorGradingTextures[1], ColourByte(p[70]),
                                                p[68], p[69]);
            };
            if (!offscreen)
                return grade();
            // The ungraded picture goes in first, so a refused grading pass still leaves a full
            // image. Returning true keeps RunChainedEffect from drawing the source over the graded
            // result.
            d.DrawEffectTexture(s, 0, false);
            grade();
            return true;
        });
    }
    if (runs(kPostEffectChromaticAberration)) {
        // Mixed by its factor over the picture: an offscreen target gets the picture first.
        const bool offscreen = offscreenActive != 0;
        RunChainedEffect(d, kPostEffectChromaticAberration, [&](GFXTexture* s) {
            // At a factor of 1 or more the picture below is not needed, so the pass runs alone and
            // its result decides whether the source is drawn instead.
            if (!offscreen || p[83] >= 1.0f)
                return d.DrawEffectChromaticAberration(s, 1, false, p[83], p[84]);
            d.DrawEffectTexture(s, 0, false);
            d.DrawEffectChromaticAberration(s, 1, false, p[83], p[84]);
            return true;
        });
    }
    if (runs(kPostEffectGamma))
        RunChainedEffect(d, kPostEffectGamma, [&](GFXTexture* s) { return d.DrawEffectGamma(s, false, p[67]); });
    if (!enabled[kPostEffectMotionBlur])
        stateFlags |= kStateMotionBlurHistoryInvalid;
    else if (runs(kPostEffectMotionBlur))
        ApplyMotionBlur(d, final == kPostEffectMotionBlur);
    // Drawn after motion blur has stored its history, so the overlay leaves no trails, but before
    // the mesh and lens effects, so it is distorted together with the picture.
    if (overlayCallback != nullptr)
        DrawOverPicture(d, [&] { overlayCallback(overlayUserData); });
    // The vertex-buffer overlay has no vertex buffer on this target (no setting enables it);
    // its picture reaches the window below like that of any effect that did not draw.
    if (runs(kPostEffectDistortionMesh))
        ApplyDistortionMesh(d, final == kPostEffectDistortionMesh);
    if (runs(kPostEffectLensDistortion))
        RunChainedEffect(d, kPostEffectLensDistortion, [&](GFXTexture* s) {
            const f32 coefficients[4] = {p[71], p[72], p[73], p[74]};
            return d.DrawEffectLensDistortion(s, Vector2(p[75], p[76]), Vector2(p[77], p[78]), Vector2(p[79], p[80]),
                                              Vector2(p[81], p[82]), coefficients);
        });
    // Has to follow the last effect and overlay, as it closes the offscreen framebuffer. It does
    // nothing if a final effect has already filled the window.
    DeliverImage(d);

    // The copies belong to this frame's picture, so the flags are dropped and later code cannot
    // take them for current ones.
    stateFlags &= ~(kStateColorCopied | kStateDepthCopied | kStateBit4);
    d.SetViewMatrix(view, &inverseView);
    d.inputs.mProjection = projection;
    return true;
}

} // namespace Corvane::EngineCore
