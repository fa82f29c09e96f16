#pragma once

#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXDevice;
class GFXDeviceContext;
class GFXMesh;
class GFXPixelBuffer;
class GFXTexture;

// The full-screen effects of the main render target, indexing its supported and enabled bytes.
enum GFXPostEffect : u32 {
    kPostEffectBloom = 0,
    kPostEffectColorLevels = 1,
    kPostEffectColorSaturation = 2,
    kPostEffectMotionBlur = 3,
    kPostEffectMonochrome = 4,
    kPostEffectDepthBlur = 5,
    kPostEffectAmbientOcclusion = 6,
    kPostEffectDistortion = 7,
    kPostEffectDepthOutline = 8,
    kPostEffectContrast = 9,
    kPostEffectVelocityBlur = 10,
    kPostEffectDistortionMap = 11,
    kPostEffectVertexBufferOverlay = 12,
    kPostEffectDistortionMesh = 13,
    kPostEffectGamma = 14,
    kPostEffectColorGrading = 15,
    kPostEffectLensDistortion = 16,
    kPostEffectChromaticAberration = 17,
    kPostEffectCount = 18,
};

// Where a view is drawn: its render-state context (owned; the window's size is the context's
// size), its placement in the window and its viewport (fractions of the target). Besides that
// it owns what the post-effect chain needs: optional offscreen rendering into a pair of
// texture-backed framebuffers, the half, quarter, full and blur buffers of the effects, copies
// of the colour buffer, a ring of retained backing buffers keeping earlier frames, read-back of
// pixels, and the per-effect switches and parameters. Every buffer is made on first use and
// dropped by a reset (window resize, offscreen size change, destruction).
class GFXRenderTarget : public RefCounter {
public:
    struct Viewport {
        float x = 0.0f;
        float y = 0.0f;
        float width = 1.0f;
        float height = 1.0f;
    };

    // Pixel layouts of ReadPixels (the pixel-buffer formats).
    static constexpr u32 kPixelsRGB = 1;
    static constexpr u32 kPixelsRGBA = 2;
    static constexpr u32 kPixelsBGRA = 4;

    // State flags.
    static constexpr u32 kStateMotionBlurHistoryInvalid = 0x01;
    static constexpr u32 kStateBloomHistoryInvalid = 0x02;
    static constexpr u32 kStateColorCopied = 0x04;
    static constexpr u32 kStateDepthCopied = 0x08;
    static constexpr u32 kStateBit4 = 0x10;
    static constexpr u32 kStateSceneInFirstFramebuffer = 0x20;
    static constexpr u32 kStateVelocityBlurHistoryInvalid = 0x40;

    static constexpr u32 kPostEffectParameterCount = 85;
    static constexpr u32 kMaxBackingBuffers = 4;
    // Windows smaller than this in either dimension get no offscreen buffers.
    static constexpr u32 kMinimumWindowSize = 16;

    // The blur set: two colour textures (A and B) at each of 1/2, 1/4 and 1/16 of the size.
    enum BlurTexture : u32 {
        kBlurHalfA = 0, kBlurHalfB = 1, kBlurQuarterA = 2, kBlurQuarterB = 3, kBlurSixteenthA = 4,
        kBlurSixteenthB = 5, kBlurTextureCount = 6
    };

    using OverlayCallback = void (*)(void* userData);

    GFXRenderTarget();
    ~GFXRenderTarget() override;
    void Release() override { ReleaseReference(this); }

    // The target owns the context it is given.
    void SetContext(GFXDeviceContext* value);
    GFXDeviceContext* GetContext() const { return context; }
    GFXDevice* GetDevice() const;
    void SetWindowFields(u16 x, u16 y, u8 fullScreenByte, u8 windowOptionByte)
    {
        windowX = x;
        windowY = y;
        fullScreen = fullScreenByte;
        windowOption = windowOptionByte;
    }
    u16 GetWindowX() const { return windowX; }
    u16 GetWindowY() const { return windowY; }
    u8 GetFullScreen() const { return fullScreen; }
    u8 GetWindowOption() const { return windowOption; }
    // Stored only where a window handle exists (never on this platform); always true.
    bool SetWindowPlacement(u16, u16) { return true; }
    // False without a context or when the size is unchanged; a new size resets the offscreen
    // buffers.
    bool SetWindowSize(u16 width, u16 height);
    u32 GetWindowWidth() const;
    u32 GetWindowHeight() const;
    // What a view draws onto: the offscreen colour texture when offscreen rendering is active,
    // else the window.
    u32 GetSurfaceWidth() const;
    u32 GetSurfaceHeight() const;

    const Viewport& GetViewport() const { return viewport; }
    void SetViewport(const Viewport& value) { viewport = value; }

    // Drops every buffer; with setUp, marks the effects this device can run as supported and
    // remakes the offscreen framebuffers when offscreen rendering is on. False when the target
    // cannot render offscreen at all or its window is smaller than 16 x 16.
    bool ResetOffscreen(bool setUp);
    // Returns whether offscreen rendering is active afterwards.
    bool EnableOffscreenRendering(bool on);
    bool IsOffscreenRenderingSupported() const;
    bool IsOffscreenRenderingActive() const { return offscreenActive != 0; }
    bool IsOffscreenRenderingAllowed() const { return offscreenAllowed != 0; }
    u16 GetOffscreenBufferWidth() const { return offscreenBufferWidth; }
    u16 GetOffscreenBufferHeight() const { return offscreenBufferHeight; }
    u8 GetEffectiveSampleCount() const { return effectiveSamples; }

    // Settings that game options write.
    void SetBloom(bool quality) { bloomQuality = quality ? 1 : 0; }
    bool GetBloom() const { return bloomQuality != 0; }
    void SetOffscreenRendering(bool on) { EnableOffscreenRendering(on); }
    bool GetOffscreenRendering() const { return offscreenAllowed != 0; }
    // The requested offscreen size (0: the window's); takes effect when offscreen rendering is
    // next switched on.
    void SetOffscreenSize(u16 width, u16 height)
    {
        requestedWidth = width;
        requestedHeight = height;
    }
    u16 GetOffscreenWidth() const { return requestedWidth; }
    u16 GetOffscreenHeight() const { return requestedHeight; }
    void SetBlitToScreen(bool on) { blitToScreen = on ? 1 : 0; }
    bool GetBlitToScreen() const { return blitToScreen != 0; }
    // On when count is not 0; count (0 to 4) is the number of backing buffers.
    void SetRetainedBacking(bool on, u8 count)
    {
        retainedBacking = on ? 1 : 0;
        backingCount = count <= kMaxBackingBuffers ? count : kMaxBackingBuffers;
    }
    bool GetRetainedBacking() const { return retainedBacking != 0; }
    u8 GetRetainedBackingMode() const { return backingCount; }
    void SetAntialiasingSampleCount(u8 count) { requestedSamples = count <= 4 ? count : 4; }
    u8 GetAntialiasingSampleCount() const { return requestedSamples; }

    // Post-effect switches and parameters.
    void EnablePostEffect(u32 effect, bool on);
    bool IsPostEffectEnabled(u32 effect) const { return effect < kPostEffectCount && enabled[effect] != 0; }
    bool IsPostEffectSupported(u32 effect) const { return effect < kPostEffectCount && supported[effect] != 0; }
    void SetPostEffectParameter(u32 index, f32 value)
    {
        if (index < kPostEffectParameterCount)
            parameters[index] = value;
    }
    f32 GetPostEffectParameter(u32 index) const
    {
        return index < kPostEffectParameterCount ? parameters[index] : 0.0f;
    }
    void SetPostEffectsOverlayCallback(OverlayCallback function, void* userData);
    OverlayCallback GetPostEffectsOverlayCallback() const { return overlayCallback; }
    // References the effects read (counted; null clears).
    void SetDistortionMapTexture(GFXTexture* texture);
    void SetVertexBufferTexture(GFXTexture* texture);
    void SetDistortionMesh(GFXMesh* mesh);
    void SetColorGradingTextures(GFXTexture* first, GFXTexture* second);
    GFXTexture* GetDistortionMapTexture() const { return distortionMapTexture; }
    GFXTexture* GetVertexBufferTexture() const { return vertexBufferTexture; }
    GFXMesh* GetDistortionMesh() const { return distortionMesh; }
    GFXTexture* GetColorGradingTexture(u32 index) const { return index < 2 ? colorGradingTextures[index] : nullptr; }
    void SetPreviousViewProjection(const Matrix44& m) { previousViewProjection = m; }
    void SetCurrentViewProjection(const Matrix44& m) { currentViewProjection = m; }
    void SetAmbientOcclusionCamera(const Matrix44& m) { ambientOcclusionCamera = m; }
    const Matrix44& GetPreviousViewProjection() const { return previousViewProjection; }
    const Matrix44& GetCurrentViewProjection() const { return currentViewProjection; }
    const Matrix44& GetAmbientOcclusionCamera() const { return ambientOcclusionCamera; }
    u32 GetStateFlags() const { return stateFlags; }

    // The post-effect chain (its own source file).
    bool UpdatePostEffects();
    bool ApplyOpaquePostEffects();
    bool ApplyPostEffects();

    // A texture holding the current frame, or null: with offscreen rendering the colour buffer
    // not being drawn into, after a copy; otherwise colour buffer 0, copied into when force is
    // set or it does not hold this frame yet. Depth copies are refused by the OpenGL ES back
    // ends, so the depth form answers null there.
    GFXTexture* GetColorCopyTexture(bool force);
    GFXTexture* GetDepthCopyTexture(bool force);
    // What a material's render-target map samples.
    GFXTexture* GetColorTexture(bool refresh) { return GetColorCopyTexture(refresh); }
    // Framebuffer and colour texture B of the quarter blur size (the blur set is made first).
    u64 GetQuarterFramebuffer();
    GFXTexture* GetQuarterTexture();
    // The frame finished before this one when offscreen rendering and retained backing are in
    // effect, else null; the kernel advances the ring after each frame.
    GFXTexture* GetBackingTexture() const;
    void AdvanceBacking();

    // Copies the target's picture into texture: the whole of it when the sizes agree, else the
    // lower-left corner both share. False for a null or depth texture.
    bool CopyToTexture(GFXTexture* texture);
    // Reads a rectangle of the current picture, bottom row first, into destination (which
    // holds destinationSize bytes) in a layout above; the rectangle is clipped to the target.
    // False for any driver but OpenGL ES, when x or y lies outside the target, or when the
    // destination cannot hold the clipped rows.
    bool ReadPixels(u8* destination, u32 destinationSize, u32 x, u32 y, u32 width, u32 height, u32 layout);
    // The same into a pixel buffer (in its format), which must hold the clipped rectangle.
    bool ReadPixels(GFXPixelBuffer* buffer, u32 x, u32 y, u32 width, u32 height);

    void ApplyAntialiasingFilter();
    void Finish();

    // Buffers, made on demand; each answers whether the buffer exists afterwards.
    bool CreateOffscreenFramebuffer(u32 index);
    bool CreateAmbientOcclusionFramebuffer();
    bool CreateHalfBuffer();
    bool CreateQuarterBuffer();
    bool CreateFullEffectBuffer();
    bool CreateBlurSet();
    bool UpdateBackingRing();
    // The size every buffer derives from: the offscreen size when offscreen rendering is
    // active, else the window's.
    u32 GetBufferWidth() const;
    u32 GetBufferHeight() const;

    GFXTexture* GetColorBuffer(u32 i) const { return i < 2 ? colorBuffers[i] : nullptr; }
    GFXTexture* GetDepthBuffer(u32 i) const { return i < 2 ? depthBuffers[i] : nullptr; }
    u64 GetOffscreenFramebuffer(u32 i) const { return i < 2 ? offscreenFramebuffers[i] : 0; }
    GFXTexture* GetAuxiliaryTexture() const { return auxiliaryTexture; }
    u64 GetAmbientOcclusionFramebuffer() const { return ambientOcclusionFramebuffer; }
    GFXTexture* GetHalfTexture() const { return halfColor; }
    u64 GetHalfFramebuffer() const { return halfFramebuffer; }
    GFXTexture* GetQuarterBufferTexture() const { return quarterColor; }
    u64 GetQuarterBufferFramebuffer() const { return quarterFramebuffer; }
    GFXTexture* GetFullEffectTexture() const { return fullColor; }
    u64 GetFullEffectFramebuffer() const { return fullFramebuffer; }
    GFXTexture* GetBlurTexture(u32 i) const { return i < kBlurTextureCount ? blurColor[i] : nullptr; }
    u64 GetBlurFramebuffer(u32 i) const { return i < kBlurTextureCount ? blurFramebuffers[i] : 0; }
    u8 GetBackingBuffersCreated() const { return backingCreated; }
    u8 GetNextBackingIndex() const { return nextBacking; }
    u8 GetCurrentBackingIndex() const { return currentBacking; }
    u64 GetBackingFramebuffer(u32 i) const { return i < kMaxBackingBuffers ? backingFramebuffers[i] : 0; }
    u8 GetPingPongIndex() const { return pingPong; }
    // The colour texture the frame is drawn into while offscreen rendering is active; null otherwise.
    GFXTexture* GetOffscreenDrawTexture() const { return offscreenActive ? colorBuffers[pingPong & 1] : nullptr; }
    bool IsBlitEffective() const { return blitEffective != 0; }
    bool IsRetainedBackingEffective() const { return retainedBackingEffective != 0; }
    bool NeedsScaling() const { return needsScaling != 0; }
    bool IsAmbientOcclusionReady() const { return ambientOcclusionReady != 0; }

private:
    void DestroyBuffers();
    void DestroyBackingBuffer(u32 i);
    GFXTexture* NewColorTexture(u32 width, u32 height, bool matchSurface);
    GFXTexture* NewDepthTexture(u32 width, u32 height, bool textureWhenPossible, u32 samples);
    bool MakeRenderTargetObject(u32 width, u32 height, GFXTexture*& color, GFXTexture*& depth, u64& framebuffer);
    void ClearFramebuffer(u64 framebuffer);
    bool CopyFramebufferToTexture(GFXTexture* texture);

    Viewport viewport;
    GFXDeviceContext* context = nullptr;
    u16 windowX = 0;
    u16 windowY = 0;
    u8 fullScreen = 0;
    u8 windowOption = 0;

    u32 stateFlags = kStateMotionBlurHistoryInvalid | kStateBloomHistoryInvalid;
    GFXTexture* colorBuffers[2] = {};
    GFXTexture* depthBuffers[2] = {};
    u64 offscreenFramebuffers[2] = {};
    GFXTexture* auxiliaryTexture = nullptr;
    u64 ambientOcclusionFramebuffer = 0;
    GFXTexture* halfColor = nullptr;
    GFXTexture* halfDepth = nullptr;
    u64 halfFramebuffer = 0;
    GFXTexture* quarterColor = nullptr;
    GFXTexture* quarterDepth = nullptr;
    u64 quarterFramebuffer = 0;
    GFXTexture* fullColor = nullptr;
    GFXTexture* fullDepth = nullptr;
    u64 fullFramebuffer = 0;
    GFXTexture* blurColor[kBlurTextureCount] = {};
    GFXTexture* blurDepth[3] = {};
    u64 blurFramebuffers[kBlurTextureCount] = {};

    GFXTexture* distortionMapTexture = nullptr;
    GFXTexture* vertexBufferTexture = nullptr;
    GFXMesh* distortionMesh = nullptr;
    GFXTexture* colorGradingTextures[2] = {};

    Matrix44 previousViewProjection;
    Matrix44 currentViewProjection;
    Matrix44 ambientOcclusionCamera;

    // The colour-fill effects run on every device; resets leave them supported.
    u8 supported[kPostEffectCount] = {0, 1, 1};
    u8 enabled[kPostEffectCount] = {};
    f32 parameters[kPostEffectParameterCount] = {};
    OverlayCallback overlayCallback = nullptr;
    void* overlayUserData = nullptr;

    u64 backingFramebuffers[kMaxBackingBuffers] = {};
    GFXTexture* backingColor[kMaxBackingBuffers] = {};
    GFXTexture* backingDepth[kMaxBackingBuffers] = {};

    u16 requestedWidth = 0;
    u16 requestedHeight = 0;
    u16 offscreenBufferWidth = 0;
    u16 offscreenBufferHeight = 0;
    u8 requestedSamples = 0;
    u8 effectiveSamples = 0;
    u8 blitToScreen = 0;
    u8 retainedBacking = 0;
    u8 offscreenAllowed = 0;
    u8 blitEffective = 0;
    u8 needsScaling = 0;
    u8 retainedBackingEffective = 0;
    u8 backingCount = 0;
    u8 backingCreated = 0;
    u8 nextBacking = 0;
    u8 currentBacking = 0;
    u8 offscreenActive = 0;
    u8 pingPong = 0;
    u8 bloomQuality = 1;
    u8 ambientOcclusionReady = 0;

    // Post-effect chain: helpers and state of its own go below.
    // The effect drawn last straight into the window (kPostEffectCount: none).
    u32 FinalPostEffect() const;
    // The source of a chained effect, with the framebuffer it draws into bound; null when the
    // effect cannot run. DrawChained runs draw over that source and, should the pass refuse,
    // copies the source unchanged so that the picture is not lost.
    GFXTexture* BeginChainedEffect(GFXDevice& device, bool final);
    template <typename Draw>
    void RunChainedEffect(GFXDevice& device, u32 effect, Draw draw);
    template <typename Draw>
    void DrawOverPicture(GFXDevice& device, Draw draw);
    // One bracket of effect passes into a render-to-texture framebuffer of the target.
    template <typename Draw>
    bool DrawInto(GFXDevice& device, u64 framebuffer, Draw draw);
    GFXTexture* EnsureFirstColorBuffer();
    void ApplyAmbientOcclusion(GFXDevice& device);
    void ApplyDepthOutline(GFXDevice& device);
    void ApplyDepthBlur(GFXDevice& device);
    void ApplyVelocityBlur(GFXDevice& device);
    void ApplyBloom(GFXDevice& device, bool final);
    void ApplyMotionBlur(GFXDevice& device, bool final);
    void ApplyDistortionMesh(GFXDevice& device, bool final);
    void DeliverImage(GFXDevice& device);
    // Whether the window holds the picture of this frame while the chain runs.
    u8 imageOnWindow = 0;
};

} // namespace Corvane::EngineCore
