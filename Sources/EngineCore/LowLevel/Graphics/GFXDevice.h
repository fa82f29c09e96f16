#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable64.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/System/DisplayMode.h"

#include <unordered_map>

namespace Corvane::EngineCore {

class GFXCurve;
class GFXDeviceContext;
class GFXFont;
class GFXIndexBuffer;
class GFXMaterial;
struct GFXMapModifier;
class GFXPolygonTrailInstance;
class GFXRenderTarget;
class GFXTexture;
class GFXVertexBuffer;
class RefCounter;

// The engine's one drawing interface. Every operation that touches the GPU dispatches on the
// driver type: 2 is the OpenGL ES 1.1 back end, 3 the OpenGL ES 2.0 one, 13 runs without
// graphics (nothing is drawn and every dispatcher answers its nothing-done result). The state
// that reaches the GPU lives in the current render target's GFXDeviceContext.
class GFXDevice {
public:
    static constexpr u8 kDriverTypeNotFound = 0;
    static constexpr u8 kDriverTypeGLES = 2;
    static constexpr u8 kDriverTypeGLES2 = 3;
    static constexpr u8 kDriverTypeNone = 13;

    using DisplayMode = Corvane::EngineCore::DisplayMode;

    struct Capabilities {
        u8 bFirstFlag;
        u32 iGPUVendor, iAPIVersion, iMaxTextureUnits, iMaxTextureSize, iMaxNPOTTextureSize, iMaxPointSize;
        f32 fMinLineWidth, fMaxLineWidth;
        u32 iMaxLights, iMaxElementsVertices, iMaxElementsIndices, iMaxTextureImageUnits, iMaxSamples;
        u32 iMaxAnisotropy;
        f32 fMaxLodBias;
        u32 iDefault16BitFormat, iDefaultRGBFormat, iDefaultRGBAFormat;
        u8 bFixedFunction, bTextureCombine, bStaticBuffers, bDynamicBuffers, bS3TC, bPVRTC, bETC1, bATC;
        u8 bPalettedTextures, bBGRA8888, bLuminanceAlphaTextures, bAlphaTextures, bMirroredRepeat, bMipmaps;
        u8 bLodBias, bProjectorPasses, bCombineAdd, bCombineStages, bModulate2x, bTextureEnvCrossbar;
        u8 bOffsetCombine, bAnisotropy, bPixelRenderMaps, bLimitedNPOT, bNPOT, bDepthTexture, bPackedDepthStencil;
        u8 bVertexProgramSupport, bFragmentProgramSupport, bFramebufferObjects, bMultisampleRenderToTexture;
        u8 bQuadPrimitives, bTriangleFans, bLineStrips, bOcclusionQueries, bStencilBuffer, bAlphaTestCutouts;
        u8 bDiscardFramebuffer, bLinearFiltering, bCanDisablePresentation, bCompressOnUpload;
        u8 bPrebuildMeshInstanceBuffers, bAlternateVertexLayout, bLegacyGPU, bColorBGRA, bKeepTextureCopies;
        u8 bBottomUpTargets, bQueryFramebufferBinding;
        // The skinning helper may be filled as a ring: skinned draws of a frame append after
        // each other instead of starting at vertex 0.
        u8 bHelperRing;
        // Vertex data is sent as 16.16 fixed point.
        u8 bFixedPointVertices;
        // Render targets and render maps: offscreen rendering of the main target allowed,
        // rectangle textures, depth-based post effects, the ambient-occlusion pass, drawing
        // into render maps allowed, render-to-texture objects.
        u8 bOffscreenRendering;
        u8 bRectangleTextures;
        u8 bDepthEffects;
        u8 bAmbientOcclusion;
        u8 bRenderMapDrawing;
        u8 bRenderTargetObjects;
        u8 aSurfaceBits[6];
        char sGPUDevice[64];
        char sGPUDriver[64];
        // 32-bit index buffers: the driver draws GL_UNSIGNED_INT indices
        // ("GL_OES_element_index_uint"); without it such draws are refused.
        u8 bElementIndexUint;
        // PVRTC levels reach the driver decoded, as RGBA8 (GLPVRTCDecoder): the device holds 4
        // bytes per texel, not the compressed blocks.
        u8 bSoftwarePVRTC;
    };

    // GFXLight: kind 1 point, 2 directional; flags 0x100 second point list, 0x200 in front of
    // its list, 0x400 light set 1.
    struct GFXLight {
        u16 iKind;
        u16 iFlags;
        f32 x, y, z;
        f32 fInvRange;
        u32 iColor;
    };
    struct GFXProjector {
        Box oBounds;
        Matrix44 mView;
        Matrix44 mProjection;
        f32 fNear, fFar;
        u32 iColor;
        u8 iKind;
        u8 iMapKind;
        void* pMap;
    };

    // An off-screen attachment as the device sees it: the GL object and the texture kind
    // (2 render-target texture, 3 renderbuffer) with its sample count.
    struct Attachment {
        u32 iName;
        u8 iKind;
        u8 iSamples;
        u16 iWidth;
        u16 iHeight;
    };

    // A framebuffer of either off-screen level: its attachments, owner and the caller's slot.
    struct FBOData {
        u64 iName;
        const Attachment* pColor;
        const Attachment* pDepth;
        void* pOwner;
        u64* pSlot;
    };

    // A device vertex or index buffer handle.
    struct BufferRecord {
        u32 iName;
        u32 iSize;
        u32 iUsage;
        // Where the device's list of its buffers holds this record (kInvalidIndex: not listed).
        u32 iListSlot;
    };

    struct HelperBuffer {
        GFXVertexBuffer* pBuffer;
        u32 iFirst;
        u32 iEnd;
    };

    // The helper vertex buffer slots.
    enum HelperSlot : u32 {
        kHelper2D = 0, kHelperSkinning = 1, kHelperParticles = 2, kHelperParticles2 = 3, kHelperTrails = 4,
        kHelperVegetation = 5, kHelperCurves = 6, kHelperSlotCount = 7
    };

    // A cached disc and the five values it was built from: discs are told apart by all of them.
    struct DiscBuffer {
        u32 iSegments;
        f32 x, y, fWidth, fHeight;
        GFXVertexBuffer* pBuffer;
        u32 iNext;
    };

    struct RenderTargetObject {
        u64 iName;
        Attachment oColor;
        Attachment oDepth;
        GFXTexture* pColor;
        GFXTexture* pDepth;
        GFXTexture* pAuxiliary;
        u8 bNested;
    };

    struct InternalDatas {
        GFXRenderTarget* pMainRenderTarget = nullptr;
        Array<FBOData> oFramebuffers;
        u32 iSavedFramebuffer = 0;
        u64 iCurrentFramebuffer = 0;
        GFXMaterial* pDefaultMaterial = nullptr;
        GFXTexture* pWhiteTexture = nullptr;
        IntegerHashTable64<GFXVertexBuffer*> oQuadBuffers;
        // Disc key -> first entry of aDiscBuffers with that key; entries sharing a key chain
        // through iNext.
        IntegerHashTable64<u32> oDiscBuffers;
        Array<DiscBuffer> aDiscBuffers;
        GFXTexture* pNoiseTexture = nullptr;
        GFXMaterial* pProjectorMaterial = nullptr;
        GFXTexture* pProjectorTexture = nullptr;
        GFXTexture* pProjectorTexture2 = nullptr;
        f32 aSampleKernel[32][4] = {};
        Array<FBOData> oNestedFramebuffers;
        u64 iSavedNestedFramebuffer = 0;
        u64 iCurrentNestedFramebuffer = 0;
        HelperBuffer aHelperBuffers[7] = {};
        Array<BufferRecord*> aVertexBuffers;
        Array<BufferRecord*> aIndexBuffers;
        Array<u32> aRenderbuffers;
        // The live texture names, in no order, and where each stands in that list: adding and
        // removing one costs the same however many textures live.
        Array<u32> aTextures;
        std::unordered_map<u32, u32> oTextureSlots;
        u32 aMaxLightsPerPass[8] = {3, 6, 3, 12, 3, 12, 6, 12};
        Array<DisplayMode> aDisplayModes;
        f32 fPixelAspectRatio = 1.0f;
        u16 iPixelDensity = 0;
        // Render-to-texture objects and offscreen framebuffers made from textures: each keeps
        // its attachments (the framebuffer tables point into them) and references its textures.
        Array<RenderTargetObject*> aRenderTargetObjects;
    };

    struct TexCoordTransform {
        u8 iMode;
        f32 fValue;
    };

    struct InputDatas {
        Vector2 vScreenTexOffset{0.0f, 0.0f};
        Vector2 vScreenTexScale{1.0f, 1.0f};
        Matrix44 mProjection;
        Matrix44 mView;
        Matrix44 mView2 = Zero();
        Matrix44 mWorld;
        Matrix44 mWorld2 = Zero();
        Array<Matrix44*> aSkinningMatrices;
        Vector3 vViewTranslation{0.0f, 0.0f, 0.0f};
        Quaternion qViewRotation{0.0f, 0.0f, 0.0f, 1.0f};
        Vector3 vViewScale{1.0f, 1.0f, 1.0f};
        Vector3 vViewShear{0.0f, 0.0f, 0.0f};
        f32 mViewRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        GFXVertexBuffer* pVertexBuffer = nullptr;
        GFXVertexBuffer* pColorBuffer = nullptr;
        GFXVertexBuffer* pTangentBuffer = nullptr;
        GFXIndexBuffer* pIndexBuffer = nullptr;
        GFXVertexBuffer* pLightMapUVBuffer = nullptr;
        RefCounter* pLightMapTexture = nullptr;
        TexCoordTransform aTexCoordTransform[4] = {};
        u8 iTexCoordTransformMask = 0;
        GFXMaterial* pMaterial = nullptr;
        RefCounter* apMapOverrides[4] = {};
        u8 aMapOverrideKinds[4] = {};
        u32 iClearColor = 0x000000FF;
        u32 iAmbientColor = 0x000000FF;
        u8 bFogOn = 0;
        u32 iFogColor = 0;
        f32 fFogDensity = 0.0f;
        // Fog kinds and parameters that only the vertex programs read.
        u8 aFogKinds[3] = {};
        f32 aFogParams[3] = {};
        // Colour overrides: a packed colour whose alpha byte is the blend factor; the fresnel
        // override carries a float factor of its own.
        u32 iEmissiveOverride = 0;
        u32 iAmbientOverride = 0;
        u32 iDiffuseOverride = 0;
        u32 iSpecularOverride = 0;
        u32 iFresnelOverride = 0;
        f32 fFresnelOverrideFactor = 0.0f;
        // Value and factor overrides.
        f32 fOpacityOverride = 0.0f, fOpacityOverrideFactor = 0.0f;
        f32 fAlphaThresholdOverride = 0.0f, fAlphaThresholdOverrideFactor = 0.0f;
        f32 fShininessOverride = 0.0f, fShininessOverrideFactor = 0.0f;
        f32 fEffectIntensityOverride = 0.0f, fEffectIntensityOverrideFactor = 0.0f;
        f32 fNormalIntensityOverride = 0.0f, fNormalIntensityOverrideFactor = 0.0f;
        // Additional texture-coordinate inputs of effect maps 0 and 1: offset, scale and
        // rotation (centre u, centre v, angle in radians).
        Vector2 aMapOffsets[2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
        Vector2 aMapScales[2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};
        Vector3 aMapRotations[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        // The three bytes the renderer's passes set, and the last byte of the shadow inputs.
        u8 aRenderPassBytes[3] = {};
        u8 bShadowPass = 0;
        // Shadows and reflections: the fog range (near and far distance) the passes draw with.
        f32 fFogNear = 0.0f, fFogFar = 0.0f;
        // Light set 0: directional, point, second point; light set 1 likewise; then the three
        // lists of the current pass.
        Array<GFXLight*> aLights[9];
        Array<GFXProjector> aProjectors;

        static Matrix44 Zero()
        {
            Matrix44 m;
            for (f32& v : m.m)
                v = 0.0f;
            return m;
        }
    };

    struct FrameStatistics {
        u32 iDrawCalls, iTriangles, iVertices, iLightsDrawn, iMaxLightsPerDraw, iCompiledShaders, iLinkedShaders;
        f32 fShaderCompileTime, fShaderLinkTime;
    };

    GFXDevice();
    ~GFXDevice();
    GFXDevice(const GFXDevice&) = delete;
    GFXDevice& operator=(const GFXDevice&) = delete;

    // Lifecycle.
    bool Init(u16 windowX, u16 windowY, u16 width, u16 height, u8 fullScreen, u8 windowOption, u8 multisampleTaps,
              bool renderTargetSetup, void* nativeView, u32 driverOptions);
    GFXRenderTarget* CreateWindow(u16 x, u16 y, u16 width, u16 height, u8 fullScreen, u8 windowOption);
    bool Shutdown();
    bool IsInitialized() const { return bInitialized != 0; }
    bool IsFullScreen() const;
    u8 GetDriverType() const { return iDriverType; }
    void* GetNativeDevice() const { return nullptr; }
    GFXDeviceContext* GetCurrentContext() const;
    const Capabilities& GetCapabilities() const { return caps; }
    Capabilities& GetCapabilities() { return caps; }
    InputDatas& GetInputs() { return inputs; }
    InternalDatas& GetInternals() { return internal; }
    const FrameStatistics& GetFrameStatistics() const { return frameStats; }
    const FrameStatistics& GetLastFrameStatistics() const { return lastFrameStats; }

    // Draw inputs.
    void AddLight(GFXLight* light);
    void AddProjector(const Box& bounds, const Matrix44& view, const Matrix44& projection, u8 mapKind, void* map,
                      u32 color, u8 kind, f32 nearZ, f32 farZ);
    bool SetWorldMatrix(const Matrix44& world, const Matrix44* second);
    bool SetViewMatrix(const Matrix44& view, const Matrix44* second);
    bool SetTextureCoordinateTransform(const Vector2& offset, const Vector2& scale);
    bool EnableColorWrite(bool on);
    bool SetColorWriteMask(bool r, bool g, bool b, bool a);
    bool SetDepthTestAndWrite(bool test, bool write);
    bool SetSwapInterval(u32 interval);
    bool SetStereoEye(u8 eye);
    void SetPresentationDisabled(bool disabled);
    bool ReleaseInputs();
    void SetVertexBuffer(GFXVertexBuffer* buffer);
    void SetIndexBuffer(GFXIndexBuffer* buffer);

    // Frame, render targets and off-screen framebuffers.
    bool BeginFrame();
    bool EndFrame();
    bool BeginScene(bool clearColor, bool clearDepth, bool clearStencil);
    bool EndScene();
    bool Clear(bool color, bool depth, bool stencil, bool setupViewport, u32 clearColor, bool red, bool green,
               bool blue, bool alpha);
    void Flush(bool finish);
    f32 UpdateTime();
    bool Present();
    // The kernel's end of the drawing: the present of the frame.
    bool ResetFrameState();
    bool SetCurrentRenderTarget(GFXRenderTarget* target);
    GFXRenderTarget* GetCurrentRenderTarget() const { return pCurrentRenderTarget; }
    bool DrawPrimitives();
    bool CreateFramebuffer(const Attachment* color, const Attachment* depth, void* owner, u64* out);
    void DestroyFramebuffer(u64* slot);
    bool BeginOffscreen(u64 name);
    bool EndOffscreen(u32 discardFlags);
    bool CreateNestedFramebuffer(const Attachment* color, const Attachment* depth, void* owner, u64* out);
    void DestroyNestedFramebuffer(u64* slot);
    bool BeginNestedOffscreen(u64 name);
    bool EndNestedOffscreen(u32 discardFlags);
    // Render-to-texture objects (render maps, shadow buffers, effect buffers): a framebuffer of
    // the nested level over a colour texture of kind 2 with a depth of kind 2 or 3, or over a
    // depth texture of kind 2 alone. Drawing into one may happen while the render target's own
    // offscreen framebuffer is bound, which it restores when it ends.
    bool CreateRenderTargetObject(GFXTexture* color, GFXTexture* depth, u32 flags, u64* out);
    void DestroyRenderTargetObject(u64* slot);
    bool BeginRenderMapDrawing(u64 object);
    bool EndRenderMapDrawing(u32 discardFlags);
    bool IsDrawingRenderMap() const { return pNestedOffscreenColor != nullptr || pNestedOffscreenDepth != nullptr; }
    // The render target's offscreen framebuffers: colour of kind 2, depth of kind 2 or 3; the
    // auxiliary texture is kept with it (no further attachment is made on these back ends).
    bool CreateOffscreenFBO(GFXTexture* color, GFXTexture* depth, GFXTexture* auxiliary, u64* out);
    void DestroyOffscreenFBO(u64* slot);
    u32 CreateOcclusionQuery(void* object);
    void DestroyOcclusionQuery(u32 query);
    u32 GetOcclusionQueryResult(u32 query);
    // The viewport of the current target in pixels, copied into the context; the scissor is
    // the clip rectangle (x min, y min, x max, y max in -1..1 of the viewport) or the viewport.
    void SetupViewport(const f32* clip = nullptr, f32 aspectFactor = 1.0f);

    // Helper resources: textures, materials and vertex buffers the draw passes fall back on.
    bool CreateWhiteTexture();
    void DestroyWhiteTexture();
    bool CreateDefaultMaterial();
    void DestroyDefaultMaterial();
    bool CreateProjectorResources();
    void DestroyProjectorResources();
    static void SetupProjectorMaterial(GFXMaterial& material);
    bool CreateNoiseTexture();
    static constexpr u32 kNoiseTexelBytes = 16 * 16 * 4;
    static void BuildNoiseTexels(u8 (&texels)[kNoiseTexelBytes]);
    void DestroyNoiseTexture();
    void DestroyHelperObject();
    void BuildSampleKernel();
    // Cached quads and discs in texture space; null outside 0..1.
    GFXVertexBuffer* GetQuadBuffer(f32 x, f32 y, f32 width, f32 height);
    GFXVertexBuffer* GetDiscBuffer(u32 segments, f32 x, f32 y, f32 width, f32 height);
    void DestroyQuadBuffers();
    void DestroyDiscBuffers();
    // Makes the slot's helper vertex buffer hold at least count vertices.
    bool ReserveHelperBuffer(u32 slot, u32 count);
    void ReleaseHelperBuffer(u32 slot);
    GFXVertexBuffer* GetHelperBuffer(u32 slot) const
    {
        return slot < kHelperSlotCount ? internal.aHelperBuffers[slot].pBuffer : nullptr;
    }

    // The effect passes: particles, polygon trails and vegetation quads. Each begin resets
    // the context; between begin and end only the pass's draws are called.
    struct VegetationItem {
        Matrix44 mTransform;
        u32 iColor;
    };
    bool BeginParticles(GFXTexture* depthTexture, bool coverageMode, f32 nearDistance, f32 farDistance);
    bool DrawParticleSystem(const GFXParticleSystemInstance::Particle* particles, u32 count, GFXTexture* texture,
                            bool depthTest, bool additive, bool localSpace, bool axisAligned, f32 opacity,
                            f32 maxStretch, f32 softFadeDistance, f32 atlasFrameRate, f32 aspect, const Vector3* axis,
                            bool rotation, bool velocityAligned, bool speedStretched, u8 columns, u8 rows,
                            bool atlasOverLife);
    bool EndParticles();
    bool BeginPolygonTrails();
    bool DrawPolygonTrail(const GFXPolygonTrailInstance* trail, f32 opacity);
    bool EndPolygonTrails();
    bool BeginVegetation();
    bool DrawVegetationQuads(const VegetationItem* items, u32 count, GFXTexture* texture, u8 filtering,
                             f32 alphaReference, f32 swayAmplitude, f32 swaySpeed);
    bool EndVegetation();

    // The lit draw and its per-pass steps.
    bool DrawLitGeometry(bool overlayPass, bool invertCulling, u8 flag, f32 opacityScale, f32 depthBias,
                         f32 lineWidth);
    bool DrawLightPasses(GFXDeviceContext* context, u32 lightSet, bool afterFirstPass, f32 depthBias);
    bool DrawProjectorPasses(GFXDeviceContext* context, f32 depthBias);
    bool PreparePass(GFXDeviceContext* context, u32 pass, bool extraFirst, bool afterFirstPass, f32 depthBias,
                     const Array<GFXLight*>& dirs, const Array<GFXLight*>& points, const Array<GFXLight*>& points2,
                     u32 limitD, u32 limitP, u32 limitQ, u32 total, bool pixelLighting, bool forDrawing);
    void ScissorToPointLights(GFXDeviceContext& context);
    // A -1..1 screen box clamped and mapped to pixels of the viewport: x, y, width, height.
    void ScreenRectangle(const f32 (&box)[4], i32 (&rect)[4]) const;
    static void ProjectBoxToScreen(const Matrix44& viewProjection, const Vector3& center, const Vector3& halfSize,
                                   f32 out[4]);
    void EndDraw();
    bool SetupContextStates();
    bool SetupMatrices();
    bool SetupRasterStates();
    bool SetupCulling();
    bool SetupBlending();
    bool SetupFog();
    bool SetupMaterialColors();
    bool SetupLights();
    bool SetupGeometry();
    bool SetupVertexInputs();
    bool SetupVertexConstants();
    bool SetupSkinningConstants();
    bool SkinVertices();
    bool SetupVertexStreams();
    bool SetupMaterialStages();
    bool SetupFixedFunctionCombiners();
    bool SetupProgrammableMaterial();
    bool SetupEffectMap0Stage(u32 stage);
    bool SetupEffectMap1Stage(u32 stage);
    bool SetupNormalMapStage(u32 stage);
    bool SetupSpecularMapStage(u32 stage);
    bool SetupLightmapStage(u32 stage);
    bool SetupNeutralStage(u32 stage);
    void SetupStageSampler(const GFXMaterial* material, u32 stage, bool noMipmaps, bool forceClamp);
    // The modifier is the material's record of the map (null: none).
    void SetupStageTexCoords(const GFXMapModifier* modifier, const Vector2& offset, const Vector2& scale,
                             const Vector3& rotation, u32 stage);
    bool ComputeVertexFeatures();
    bool ComputeFragmentFeatures();
    bool SelectPrograms();
    bool SetupPrograms();
    // The programmable back end's linked program for two keys, made current; the hook lets the
    // program path be tried where no programmable driver runs.
    bool SelectLinkedProgram(u64 vertexKey, u64 fragmentKey);
    void SetLinkedProgramHook(bool (*hook)(GFXDevice&, u64, u64)) { pLinkedProgramHook = hook; }

    // Device objects.
    bool CreateVertexBuffer(void** handle, u32 size, u32 usage, u32 stride, u32 hint, u32 format);
    bool UpdateVertexBuffer(void* handle, u32 offset, u32 size, const void* data, bool orphan);
    void DestroyVertexBuffer(void** handle);
    bool CreateIndexBuffer(void** handle, u32 size, u32 usage, u32 indexSize, u32 hint);
    bool UpdateIndexBuffer(void* handle, u32 offset, u32 size, const void* data, bool orphan);
    void DestroyIndexBuffer(void** handle);
    bool CreateRenderbuffer(u32* name, u32 format, u32 width, u32 height, u32 samples);
    void DestroyRenderbuffer(u32* name);
    // The pixel data holds dataSize bytes: levels it cannot hold are refused.
    bool CreateTexture(u32* name, u32 format, u32 width, u32 height, u32 levels, u32 kind, u32 flags,
                       const void* pixels, u32 dataSize, u32 sourceFormat);
    bool UpdateTexture(u32 name, i32 level, u32 x, u32 y, u32 width, u32 height, const void* pixels,
                       u32 sourceFormat);
    void DestroyTexture(u32* name);
    bool CreateVolumeTexture() { return false; }
    void DestroyVolumeTexture() {}

    // Screen effects and shadow receivers ----------------------------------------------------
    // Full-screen passes through the numbered special programs, between BeginEffectPass and
    // EndEffectPass; each answers false, drawing nothing, without its texture or program.
    bool BeginEffectPass();
    bool EndEffectPass();
    void SetEffectBlendMode(u32 kind, f32 opacity);
    // The context has no program any more.
    void ResetPrograms();
    GFXTexture* GetRandomRotationTexture();
    bool DrawEffectTexture(GFXTexture* texture, u32 blend, bool keepFiltering);
    bool DrawEffectTextureAlpha(GFXTexture* texture, u32 blend, bool keepFiltering, f32 opacity);
    bool DrawEffectTextureRect(GFXTexture* texture, bool additive, f32 x0, f32 y0, f32 x1, f32 y1);
    bool DrawEffectTextureOnVertexBuffer(GFXTexture* texture, GFXVertexBuffer* buffer);
    bool DrawEffectTextureOnMesh(GFXTexture* texture, GFXVertexBuffer* vertices, GFXIndexBuffer* indices);
    bool DrawEffectColorFill(u32 color, u32 blend, f32 factor);
    bool DrawEffectMonochrome(GFXTexture* texture, u32 blend, bool keepFiltering, f32 opacity, f32 red, f32 green,
                              f32 blue);
    bool DrawEffectDesaturate(GFXTexture* texture, bool keepFiltering, f32 amount, f32 red, f32 green, f32 blue);
    bool DrawEffectContrast(GFXTexture* texture, u32 blend, bool keepFiltering, f32 factor);
    bool DrawEffectGamma(GFXTexture* texture, bool keepFiltering, f32 gamma);
    bool DrawEffectBlurHorizontal(GFXTexture* texture, u32 blend, f32 opacity, f32 radius);
    bool DrawEffectBlurVertical(GFXTexture* texture, u32 blend, f32 opacity, f32 radius);
    bool DrawEffectDepthBlurHorizontal(GFXTexture* texture, u32 blend, GFXTexture* depth, f32 opacity, f32 radius,
                                       f32 ignored, f32 depthParameter, f32 depthScale);
    bool DrawEffectDepthBlurVertical(GFXTexture* texture, u32 blend, GFXTexture* depth, f32 opacity, f32 radius,
                                     f32 ignored, f32 depthParameter, f32 depthScale);
    bool DrawEffectDownsample(GFXTexture* texture, bool keepFiltering);
    bool DrawEffectBrightPass(GFXTexture* texture, u32 blend, bool ignored, f32 opacity, f32 threshold,
                              f32 colouring);
    bool DrawEffectDownsampleBrightPass(GFXTexture* texture, u32 blend, bool keepFiltering, f32 opacity,
                                        f32 threshold, f32 colouring);
    bool DrawEffectBrightPassPersistent(GFXTexture* texture, GFXTexture* previous, bool ignored, f32 persistence,
                                        f32 threshold, f32 colouring);
    bool DrawEffectDownsampleBrightPassPersistent(GFXTexture* texture, GFXTexture* previous, bool keepFiltering,
                                                  f32 persistence, f32 threshold, f32 colouring);
    bool DrawEffectAdd(GFXTexture* first, u32 blend, GFXTexture* second, bool keepFiltering, f32 opacity,
                       f32 intensity);
    bool DrawEffectScreen(GFXTexture* first, GFXTexture* second, bool ignored, f32 factor);
    bool DrawEffectPackDepth(GFXTexture* depth, f32 nearZ, f32 farZ);
    bool DrawEffectDepthOfField(GFXTexture* blurred, u32 blend, GFXTexture* depth, f32 opacity, f32 nearZ, f32 farZ,
                                f32 nearRange, f32 focus);
    bool DrawEffectDepthOutline(u32 color, u32 blend, GFXTexture* depth, f32 opacity, f32 threshold, f32 width,
                                f32 fadeStart, f32 fadeEnd, f32 nearZ, f32 farZ);
    bool DrawEffectAmbientOcclusion(u32 color, u32 blend, u32 samples, GFXTexture* depth, GFXTexture* normals,
                                    const Matrix44& projection, f32 opacity, const f32 (&parameters)[6]);
    bool DrawEffectMotionBlur(GFXTexture* texture, u32 blend, GFXTexture* depth, const Matrix44& previous,
                              const Matrix44& current, f32 strength);
    bool DrawEffectWave(GFXTexture* texture, u32 blend, f32 opacity, f32 amplitude, f32 speed, f32 frequency);
    bool DrawEffectDistortionMap(GFXTexture* texture, u32 blend, GFXTexture* distortion, bool clampS, bool clampT,
                                 f32 opacity, f32 strength, f32 offsetU, f32 offsetV, f32 scaleU, f32 scaleV);
    bool DrawEffectLensDistortion(GFXTexture* texture, const Vector2& lensCentre, const Vector2& screenCentre,
                                  const Vector2& scaleIn, const Vector2& scaleOut, const f32 (&coefficients)[4]);
    bool DrawEffectChromaticAberration(GFXTexture* texture, u32 blend, bool ignored, f32 opacity, f32 shift);
    bool DrawEffectColorGrading(GFXTexture* image, GFXTexture* lookupA, GFXTexture* lookupB, u32 lookupFiltering,
                                f32 intensity, f32 blend);
    u8 bEffectPassActive = 0;

    // The receiver pass over the finished scene: up to four shadow maps (slots filled from 0),
    // each a depth texture or a colour map holding depth packed in four bytes.
    struct ShadowReceiverInputs {
        GFXTexture* apMaps[4] = {};
        u8 aMapIsDepth[4] = {};
        // Transposed: each row is one texture-coordinate plane over object-space positions.
        Matrix44 aTextureMatrices[4];
        f32 aSplits[4] = {};
        f32 fFadeStart = 0.0f;
        f32 fFadeEnd = 0.0f;
        f32 fFilterRadius = 0.0f;
        u8 iFilterLevel = 0;
        u8 bLightTerm = 0;
        u32 iShadowColor = 0x000000FF;
    };
    ShadowReceiverInputs oShadowInputs;
    u8 bShadowReceiverPassActive = 0;
    // Binds the map to the slot (counted reference; the previous one released); null empties it.
    void SetShadowMap(u32 slot, GFXTexture* map, bool depthTexture);
    void ReleaseShadowMaps();
    bool BeginShadowReceiverPass(bool additive, const f32* clip);
    void SetupShadowDepthMapStage(u32 slot, u32 stage);
    void SetupShadowColorMapStage(u32 slot, u32 stage);
    bool DrawShadowReceiver(bool caster, const GFXLight* directional, const GFXLight* point, bool fade, f32 range,
                            f32 bias);
    bool EndShadowReceiverPass();
    // The fragment program chosen by the last receiver draw (0: none).
    u64 iLastReceiverProgram = 0;
    u64 iLastReceiverVertexProgram = 0;

    // Settings that game options write.
    u32 GetSwapInterval() const { return iSwapInterval; }
    u32 GetMaxAnisotropy() const { return caps.iMaxAnisotropy; }
    // 1 is the level without anisotropic filtering: GL takes no lower value.
    void SetAnisotropyLevel(u32 level) { iAnisotropyLevel = level > 1 ? level : 1; }
    u32 GetAnisotropyLevel() const { return iAnisotropyLevel; }
    f32 GetMaxLODBias() const { return caps.fMaxLodBias; }
    void SetLODBias(f32 bias) { fMipmapBias = bias; }
    f32 GetLODBias() const { return fMipmapBias; }
    void SetViewportRotation(i16 degrees) { iScreenRotation = degrees; }
    i16 GetViewportRotation() const { return iScreenRotation; }
    void SetSlopeScaleDepthBias(bool on) { bUseSlopeScaleDepthBias = on ? 1 : 0; }
    bool GetSlopeScaleDepthBias() const { return bUseSlopeScaleDepthBias != 0; }
    void SetSlot72Switch(bool on) { bBlendingAllowed = on ? 1 : 0; }
    bool GetSlot72Switch() const { return bBlendingAllowed != 0; }
    void SetVertexLightsPerPass(u32 count) { internal.aMaxLightsPerPass[6] = count; }
    u32 GetVertexLightsPerPass() const { return internal.aMaxLightsPerPass[6]; }
    void SetPixelLightsPerPass(u32 count) { internal.aMaxLightsPerPass[7] = count; }
    u32 GetPixelLightsPerPass() const { return internal.aMaxLightsPerPass[7]; }
    // Fills the two programmable-path switches as a shaders-quality option of that level does
    // (0: lowest, 1, 2); other levels change nothing.
    void ApplyShadersQuality(u32 level);
    u8 GetShaderQualitySwitch(u32 index) const
    {
        return index == 0 ? bUseVertexPrograms : (index == 1 ? bUseFragmentPrograms : 0);
    }
    void SetRenderingDisabled(bool disabled);
    bool IsRenderingDisabled() const { return bRenderingDisabled != 0; }
    void SetShaderDump(bool on) { bShaderDump = on ? 1 : 0; }
    bool GetShaderDump() const { return bShaderDump != 0; }
    // Builds a program ahead of its first use; the fixed-function back end has none, so only
    // links of kind 0 count as built.
    bool PreloadShaderLink(u8 kind, u64 /*key0*/, u64 /*key1*/)
    {
        preloadedShaderLinks += kind == 0 ? 1 : 0;
        return kind == 0;
    }
    u32 GetPreloadedShaderLinkCount() const { return preloadedShaderLinks; }
    // Texture capabilities as the lightmaps read them (settable so that callers can be tried
    // against other devices).
    bool SupportsRGB565Textures() const { return supportsRGB565 != 0; }
    bool SupportsLuminanceTextures() const { return caps.bLuminanceAlphaTextures != 0; }
    u32 GetMaxTextureSize() const { return caps.iMaxTextureSize; }
    void SetTextureCapabilities(bool rgb565, bool luminance, u32 maxSize)
    {
        supportsRGB565 = rgb565 ? 1 : 0;
        caps.bLuminanceAlphaTextures = luminance ? 1 : 0;
        caps.iMaxTextureSize = maxSize;
    }

    // The OpenGL ES 2.0 programs (GFXDevice/GLES2): the render state of one draw reduced to
    // two 64-bit keys, and the texts written from them.
    struct VertexProgramState {
        u8 iSkinInfluences, iDirectionalLights, iPointLights, iPointLightsNoNormal;
        u8 iSquaredPointLights, iSquaredPointLightsNoNormal;
        u8 bColorToEmissive, bVertexAlpha, bPerPixelLighting, bTangentFrame, bLightmapCoordinates;
        u8 bDistanceFog, bHeightFog, bFogMinimum, bSecondTexCoords, bEyePosition, bEyeNormal;
        u8 bSpecular, bDepthOutput;
        u8 aTexGen[4];
        u8 aTexMatrix[4];
    };
    struct FragmentProgramState {
        u8 iDirectionalLights, iPointLights, iPointLightsNoNormal, iSquaredPointLights;
        u8 iSquaredPointLightsNoNormal, iCombineMode;
        u8 bVertexColor, bVertexAlpha, bFog, bAlphaTest, bSpecularMap, bNormalMap, bTwoChannelNormalMap;
        u8 bAdditiveLightmap, bSteppedLighting, bSpecular, bNormalMapOnSet0, bSpecularMapOnSet0;
        u8 bAlphaMode2, aFresnel[4], bEffectMap1Attenuated, bNormalMapAttenuated;
        u8 bProjectiveMap0, bProjectiveMap1, bRectangleMap0, bAlphaMode3, bNormalPass, bTwoTargets;
        u8 bDepthPass, bModulatingLightmap;
    };
    static constexpr u32 kProgramTextSize = 65536;
    u64 ComputeVertexProgramKey(const VertexProgramState& state) const;
    u64 ComputeFragmentProgramKey(const FragmentProgramState& state) const;
    bool CanRunFragmentProgram(u64 key) const;
    // Texts in the device's program buffer, valid until the next one is written.
    const char* WriteGenericVertexProgram(u64 key, u16* paletteSize);
    const char* WriteGenericFragmentProgram(u64 key);
    // GLSL ES in the device's translation buffer; empty when the text breaks the translator's
    // limits (logged).
    const char* TranslateProgram(u64 key, const char* text);
    u32 GetProgramTextureUnits() const;
    u32 GetProgramMaxVertexUniforms() const;

    // Program caches, compile and link (GFXDevice/GLES2). A name of all ones marks a compile
    // that failed and is not retried.
    static constexpr u64 kFailedProgram = ~u64(0);
    static constexpr u32 kVertexUniformSlots = 73;
    static constexpr u32 kFragmentUniformSlots = 141;
    struct VertexProgram {
        u64 iName;
    };
    struct FragmentProgram {
        u64 iName;
    };
    struct LinkedProgram {
        u64 iName;
        i32 aVertexUniforms[96];
        i32 aFragmentUniforms[192];
        i32 aSamplers[8];
    };
    struct ProgramCaches;
    bool UseGenericProgram(u64 vertexKey, u64 fragmentKey);
    bool UseSpecialProgram(u64 vertexKey, u64 fragmentKey);
    bool PreloadProgram(u8 kind, u64 vertexKey, u64 fragmentKey);
    bool CreateGenericVertexProgram(u64 key);
    bool CreateSpecialVertexProgram(u64 key);
    bool CreateGenericFragmentProgram(u64 key);
    bool CreateSpecialFragmentProgram(u64 key);
    bool LinkGenericProgram(u64 vertexKey, u64 fragmentKey);
    bool LinkSpecialProgram(u64 vertexKey, u64 fragmentKey);
    bool CompileVertexShader_GLES2(VertexProgram& out, const char* source);
    bool CompileFragmentShader_GLES2(FragmentProgram& out, const char* source);
    bool DeleteVertexShader(u64 name);
    bool DeleteFragmentShader(u64 name);
    bool DeleteProgram(u64 name);
    void DestroyLinkedPrograms();
    void DestroyVertexPrograms();
    void DestroyFragmentPrograms();
    bool ReloadShaders(f32 seconds);
    const LinkedProgram* FindLinkedProgram(bool special, u64 vertexKey, u64 fragmentKey) const;
    static const char* const* GetVertexUniformNames();
    static const char* const* GetFragmentUniformNames();

    // Shader dumps, program binaries and the debug lists.
    void SetDumpShaders(bool on) { SetShaderDump(on); }
    void DumpShaderSource(u64 key, const char* source, bool special, bool fragment);
    bool StoreProgramBinary(u64 vertexKey, u64 fragmentKey, u32 program, bool special);
    u32 LoadProgramBinary(u64 vertexKey, u64 fragmentKey, bool special);
    bool LoadShaderPack(const void* pack);
    String GetFailedShaderList() const;
    String GetCompiledShaderList() const;
    String GetEstimatedShaderVariations(const String& list) const;
    // `shouldStop` (may be null) is asked before each program; true ends the list there.
    void CompileShaderList(const String& list, bool (*shouldStop)() = nullptr);
    // What the driver keeps for each program a shader list makes (a vertex or fragment shader, or
    // a linked pair), counted against the game budget while the device holds it: 3,000 programs
    // held 660 MB of the software driver's.
    static constexpr u64 kHeldPerListProgram = 220000;
    // The programs the shader lists of one frame make, all calls together: each takes the frame
    // milliseconds, so that a game calling again and again still gives a frame back in time.
    static constexpr u32 kMaxListProgramsPerFrame = 64;
    // What the programs the lists made hold of the game budget now.
    u64 GetListProgramBytes() const;
    // Program binaries are allowed on one host family only; tests switch them on here.
    void SetProgramBinariesForTesting(bool on) { bProgramBinaries = on ? 1 : 0; }
    // The home folder the dumps go under (ending with "/"); the user's home folder until the
    // kernel sets its own.
    void SetShaderHomeFolder(const String& folder) { sShaderHomeFolder = folder; }
    void FreeProgramCaches();

    // The OpenGL ES 2.0 start-up: the capability record filled from the current context's
    // driver (through the installed OpenGL ES 2.0 table) and logged.
    bool Init_GLES2();
    // The main render target and its context over the current OpenGL ES 2.0 context; null when
    // they cannot be allocated.
    GFXRenderTarget* CreateWindow_GLES2(u16 x, u16 y, u16 width, u16 height, u8 fullScreen, u8 windowOption);
    bool Shutdown_GLES2();
    // OpenGL ES 2.0 buffers: dynamic ones only where the driver allows them (else the data stays
    // in main memory); false with a null record when refused.
    bool CreateVertexBuffer_GLES2(void** handle, u32 size, bool dynamic);
    bool CreateIndexBuffer_GLES2(void** handle, u32 size, bool dynamic);
    static u32 ClassifyGPUVendor(const char* vendor);
    static u32 GetContextAPI_GLES2();
    static u32 GetScreenDensity_GLES2();

    // Built-in sources of the numbered special programs and the generic overrides.
    static const char* GetSpecialVertexProgramGLSL(u64 number);
    static const char* GetSpecialFragmentProgramGLSL(u64 key);
    static const char* GetSpecialVertexProgramText(u64 number);
    const char* GetSpecialFragmentProgramText(u64 key);
    static const char* GetGenericVertexProgramGLSL(u64 key);
    static const char* GetGenericFragmentProgramGLSL(u64 key);

    // The OpenGL ES 1.1 back end.
    GFXRenderTarget* CreateWindowGLES(u16 x, u16 y, u16 width, u16 height, u8 fullScreen, u8 windowOption);
    bool InitDriverCoreGLES();
    bool ShutdownGLES();
    bool DrawPrimitivesGLES();
    static bool CheckFramebufferStatus();

    // Screen-space drawing between Begin2D and End2D: colours are GFXColor values whose RGB is on
    // a doubled scale (128 is full intensity); coordinates run from -1 to 1 over the viewport.
    bool Begin2D(u32 flags, f32 aspectFactor);
    bool End2D();
    bool DrawRectangle(const Vector2& minimum, const Vector2& maximum, bool filled, u32 color, u8 blendMode,
                       GFXTexture* texture, bool clampU, f32 rotation, f32 cutLeft, f32 cutRight, f32 cutTop,
                       f32 cutBottom, f32 offsetU, f32 offsetV, f32 scaleU, f32 scaleV, bool clampV, u8 filteringMode);
    bool DrawRoundRectangle(const Vector2& minimum, const Vector2& maximum, bool filled, u32 color, u8 blendMode,
                            GFXTexture* texture, bool clampU, f32 rotation, f32 cutLeft, f32 cutRight, f32 cutTop,
                            f32 cutBottom, f32 offsetU, f32 offsetV, f32 scaleU, f32 scaleV, bool clampV,
                            u8 filteringMode, f32 radius);
    bool DrawEllipse(const Vector2& minimum, const Vector2& maximum, bool filled, u32 color, u8 blendMode,
                     GFXTexture* texture, bool clampU, f32 rotation, f32 cutLeft, f32 cutRight, f32 cutTop,
                     f32 cutBottom, f32 offsetU, f32 offsetV, f32 scaleU, f32 scaleV, bool clampV, u8 filteringMode,
                     f32 minAngle, f32 maxAngle);
    bool DrawText(const Vector2& minimum, const Vector2& maximum, const char* text, bool utf8, bool rightToLeft,
                  GFXFont* font, u32 color, f32 rotation, f32 textHeight, f32 letterSpacing, f32 lineSpacing,
                  f32 cutTop, f32 cutBottom, u8 blendMode, u8 horizontalAlignment, u8 verticalAlignment,
                  u8 fixedAdvance, u16 cursor, u32 cursorColor, u16 firstVisible, u16 endVisible, u8 antialiased);
    bool DrawFade(u32 color, f32 opacity);
    bool BuildInterlaceStencil(bool rows);
    bool DrawOcclusionQueryGeometry(u32 query, void* object, void* slot);
    // Curves of shapes as coloured line strips, between BeginCurves and EndCurves.
    bool BeginCurves();
    bool DrawCurve(GFXCurve* curve, u32 subdivisions, f32 opacity);
    bool EndCurves();
    // The font texts are drawn with when none is given (one reference held; null releases it).
    void SetDefaultFont(GFXFont* font);
    GFXFont* GetDefaultFont() const { return pDefaultFont; }
    // The default font, and the glyph array every text reuses.
    GFXFont* pDefaultFont = nullptr;
    Array<u16> aTextGlyphs;
    // Above 0: the most vertices DrawPrimitives takes from a whole (non-ring) vertex buffer, so
    // that one cached quad serves as a fan, a list or a closed outline.
    u32 iDrawCountLimit = 0;

    // Public for the back end and the draw passes.
    u8 iDriverType = kDriverTypeNotFound;
    u8 bInitialized = 0;
    u8 bPresentationDisabled = 0;
    Capabilities caps{};
    InternalDatas internal;
    InputDatas inputs;
    u32 iPrimitiveType = 0;
    u8 bProjectorsEnabled = 0;
    f32 fOpacityScale = 1.0f;
    f32 fDepthBias = 0.0f;
    f32 fLineWidth = 1.0f;
    u32 iAnisotropyLevel = 1;
    f32 fMipmapBias = 0.0f;
    u8 aColorWrite[4] = {};
    u8 bDepthTest = 0;
    u8 bDepthWrite = 0;
    i16 iScreenRotation = 0;
    u8 bUseVertexPrograms = 0;
    u8 bUseFragmentPrograms = 0;
    u8 bUseSlopeScaleDepthBias = 1;
    u8 bBlendingAllowed = 1;
    u16 iTargetWidth = 0;
    u16 iTargetHeight = 0;
    f32 fAspectRatio = 1.0f;
    u16 iPixelViewportX = 0, iPixelViewportY = 0, iPixelViewportWidth = 0, iPixelViewportHeight = 0;
    f32 fInvViewportWidth = 0.0f, fInvViewportHeight = 0.0f, fViewportWidth = 0.0f, fViewportHeight = 0.0f;
    u8 iSwapInterval = 1;
    u8 iStereoEye = 0;
    GFXRenderTarget* pCurrentRenderTarget = nullptr;
    const Attachment* pNestedOffscreenColor = nullptr;
    const Attachment* pNestedOffscreenDepth = nullptr;
    void* pNestedOffscreenOwner = nullptr;
    const Attachment* pOffscreenColor = nullptr;
    const Attachment* pOffscreenDepth = nullptr;
    void* pOffscreenOwner = nullptr;
    u8 bInScene = 0;
    u8 bIn2DGroup = 0;
    u8 bClampIndexCount = 0;
    u8 aHelperRangeFlags[4] = {};
    // Particle pass bytes: soft particles and coverage mode.
    u8 bSoftParticles = 0;
    u8 bCoverageMode = 0;
    u8 bSkinnedDraw = 0;
    // Draw bytes: skinned in the vertex program, vertex colour stream used.
    u8 bSkinning = 0;
    u8 bVertexColors = 0;
    // The skinning helper holds this draw's skinned vertices.
    u8 bSkinnedVerticesReady = 0;
    // Set while a pass is set up only to learn whether it can be drawn.
    u8 bCheckingPass = 0;
    // Render-state bytes of the draw.
    u8 bAdditivePass = 0;
    u8 bInvertCulling = 0;
    u8 bOverlayPass = 0;
    u8 iDrawFlag = 0;
    u8 bTargetFlipped = 0;
    u8 bPerPixelLighting = 0;
    // Results of the set-up read by later steps of the same draw.
    u32 iEffectiveDiffuse = 0;
    u32 iEffectiveSpecular = 0;
    u32 iEffectiveFresnel = 0;
    f32 fOpacity = 0.0f;
    u8 bTranslucent = 0;
    u8 bWorldScaled = 0;
    u8 bMap0AlphaIsOpacity = 0;
    f32 fEffectIntensity = 1.0f;
    f32 fNormalIntensity = 1.0f;
    // What each pass asks of the vertex and fragment stages; bytes 20-27 and 28-35 of the
    // vertex block are the per-stage coordinate kinds and texture-matrix switches.
    u8 aVertexFeatures[36] = {};
    u8 aFragmentFeatures[44] = {};
    bool (*pLinkedProgramHook)(GFXDevice&, u64, u64) = nullptr;
    Timer oTimer;
    f32 fTime = 0.0f;
    FrameStatistics frameStats{};
    FrameStatistics lastFrameStats{};
    u32 iMaxVertexUniformVectors = 0;
    ProgramCaches* pProgramCaches = nullptr;
    // Counts BeginFrame calls: the shader lists' programs are bounded per frame.
    u32 iFrameSerial = 0;
    // The work the dynamic fonts spent rendering glyphs since BeginFrame, which clears it: every
    // font's new glyphs share one frame's bound (GFXFont::kGlyphWorkPerFrame).
    u32 iFrameGlyphWork = 0;
    u8 bProgramBinaries = 0;
    String sShaderHomeFolder;
    u8 bLinkedProgramCache = 1;
    u64 iCurrentVertexProgram = 0;
    u64 iCurrentFragmentProgram = 0;
    char aProgramText[kProgramTextSize] = {};
    char aTranslatedProgram[kProgramTextSize] = {};

    // Ocean ------------------------------------------------------------------------------------
    // The ocean surface of the current vertex and index buffers: its texture stages, then the
    // ocean programs (vertex 3, fragment 38) and their registers, or, without per-pixel shading
    // or those programs, the vertex colours through the generic path. Each texture may be null.
    bool DrawOcean(u32 underwaterFogColor, u32 surfaceColor, GFXTexture* reflection, GFXTexture* refraction,
                   GFXTexture* normalMap, f32 depthAttenuation, f32 nearClip, f32 farClip, f32 normalMapTiling,
                   f32 foamMapTiling, f32 wavesAmplitude, f32 reflectionNoiseScale, const f32 normalScroll[2],
                   GFXTexture* foamMap, const f32 foamScroll[2], f32 refractionNoiseScale, f32 fresnelPower,
                   f32 fresnelBias, f32 surfaceColorMaxDistance, bool shadowMode1);
    // The maps on consecutive stages from 0 (normal, foam or the default texture, reflection,
    // refraction; a missing one takes none); answers the stage count.
    u32 SetupOceanStages(GFXTexture* reflection, GFXTexture* refraction, GFXTexture* normalMap, GFXTexture* foamMap);
    // Object, view and projection carried into projected texture coordinates of the viewport,
    // y turned over for the mirrored reflection.
    Matrix44 ComputeOceanTexGen(bool flipY) const;
    // 2 / amplitude, kept at 0.001 or above (and 0.001 for a flat ocean).
    static f32 OceanAmplitudeScale(f32 amplitude);
    // The shadow-mode byte of the scene being drawn (1: light-facing attenuation).
    u8 iShadowMode = 0;
    // Set by the last ocean draw that went through the ocean programs.
    u8 iOceanProgramsUsed = 0;

private:
    // The clamping box of a rounded rectangle or an ellipse (cut edges and texture window).
    struct Shape2D {
        f32 xL, xR, yB, yT, uL, uR, vB, vT;
        bool textured;
    };
    Matrix44 Rotation2D(f32 cx, f32 cy, f32 rotation) const;
    u32 Color2D(u32 color) const;
    void SetColors2D(u32 packed);
    void SetBlend2D(u8 blendMode);
    bool SetupShape2D(bool filled, u32 color, u8 blendMode, GFXTexture* texture, bool clampU, bool clampV,
                      u8 filteringMode, u64 fragmentProgram);
    bool LockHelper2D(u32 count, bool append, u32& start);
    bool DrawHelper2D(u32 start, u32 count, u32 primitive);
    bool DrawCachedShape(GFXVertexBuffer* shape, u32 count, u32 primitive, f32 left, f32 bottom, f32 width,
                         f32 height);
    Shape2D MakeShape2D(const Vector2& minimum, const Vector2& maximum, GFXTexture* texture, f32 cutLeft,
                        f32 cutRight, f32 cutTop, f32 cutBottom, f32 offsetU, f32 offsetV, f32 scaleU,
                        f32 scaleV) const;
    bool DrawShapePoints(const Shape2D& shape, const f32 (*points)[4], u32 count, bool filled);
    bool UseEffectPrograms(u64 vertexProgram, u64 fragmentProgram);
    void BindHelperForDrawing(u32 slot);
    void ReleaseEffectBuffers();
    void DropIndexAndThirdStream();
    void EmptyLightLists();
    void ReleaseDrawBuffers();
    void ReleaseMapOverrides();
    void ClearNestedViewport();
    bool IsDrawingDriver() const { return iDriverType == kDriverTypeGLES || iDriverType == kDriverTypeGLES2; }
    void LogStartupInformation(u16 width, u16 height, u8 multisampleTaps);
    bool CreateFramebufferGLES(const Attachment* color, const Attachment* depth, void* owner, u64* out,
                               bool nested);
    void DestroyFramebufferGLES(u64* slot, Array<FBOData>& table);
    bool CreateBufferGLES(void** handle, u32 target, u32 size, bool dynamic, u32 dynamicUsage,
                          Array<BufferRecord*>& list);
    bool AttachGLES(const Attachment& color, const Attachment& depth);
    u32 ReadFramebufferBinding() const;

    u8 bRenderingDisabled = 0;
    u8 bShaderDump = 0;
    u8 supportsRGB565 = 1;
    u32 preloadedShaderLinks = 0;
};

} // namespace Corvane::EngineCore
