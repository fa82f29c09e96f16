#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXDevice;

// The render-state cache of one render target: a desired copy of the state that the draw
// set-up writes and an applied copy of what was last sent to the GPU. Dirty bits say which
// desired fields differ, so that Apply sends only what changed. One context is current.
class GFXDeviceContext {
public:
    // GFXRenderStateCode.
    enum : u32 {
        kBlendZero = 0x10, kBlendOne = 0x20, kBlendSrcColor = 0x40, kBlendDstColor = 0x80, kBlendSrcAlpha = 0x100,
        kBlendInvSrcAlpha = 0x200, kBlendInvSrcColor = 0x400,
        kCompareLessEqual = 0x800, kCompareGreater = 0x1000, kCompareNotEqual = 0x2000, kCompareNever = 0x4000,
        kCompareAlways = 0x8000, kCompareEqual = 0x10000, kCompareGreaterEqual = 0x20000,
        kStencilKeep = 0x40000, kStencilZero = 0x80000, kStencilReplace = 0x100000, kStencilIncrement = 0x200000,
        kStencilDecrement = 0x400000, kStencilInvert = 0x800000,
        kCullFront = 0x1000000, kCullBack = 0x2000000,
        kShadeFlat = 0x4000000, kShadeSmooth = 0x8000000,
    };
    // GFXTextureStageCode.
    enum : u32 {
        kOpModulate = 0, kOpModulate2x = 1, kOpAdd = 2, kOpInterpolate = 3, kOpReplace = 4,
        kSourcePrimary = 6, kSourcePrevious = 7, kSourceConstant = 8, kSourceTexture = 9, kSourceTexture0 = 10,
        kSourceTexture1 = 11,
        kWrapRepeat = 19, kWrapMirroredRepeat = 20, kWrapClamp = 21, kWrapClamp2 = 22,
        kMinNoMipmap = 23, kMinNearestMipmap = 24, kMinLinearMipmap = 25,
        kMagNearest = 29, kMagLinear = 30, kTexCoordVertex = 31,
    };
    // Dirty word A.
    enum : u32 {
        kDirtyBlendEnabled = 0x1, kDirtyBlendSrc = 0x2, kDirtyBlendDst = 0x4, kDirtyAlphaTestEnabled = 0x8,
        kDirtyAlphaFunc = 0x10, kDirtyAlphaRef = 0x20, kDirtyColorMaterial = 0x40, kDirtyColorWriteMask = 0x80,
        kDirtyCullEnabled = 0x100, kDirtyDepthTestEnabled = 0x200, kDirtyDepthWriteEnabled = 0x400,
        kDirtyFogEnabled = 0x800, kDirtyFogColor = 0x1000, kDirtyFogDensity = 0x2000, kDirtyLightingEnabled = 0x4000,
        kDirtyNormalizeEnabled = 0x8000, kDirtyDepthBiasEnabled = 0x10000, kDirtyStencilEnabled = 0x20000,
        kDirtyStencilWriteMask = 0x40000, kDirtyStencilFunc = 0x80000, kDirtyStencilRef = 0x100000,
        kDirtyStencilMask = 0x200000, kDirtyStencilFailOp = 0x400000, kDirtyStencilPassOp = 0x800000,
        kDirtyStencilDepthFailOp = 0x1000000, kDirtyShadeModel = 0x2000000, kDirtyCullFace = 0x4000000,
        kDirtyDepthBiasKind = 0x8000000, kDirtyDepthFunc = 0x10000000, kDirtyDepthBias = 0x20000000,
        kDirtyLineWidth = 0x80000000,
    };
    // Dirty word B.
    enum : u32 {
        kDirtyEmissive = 0x1, kDirtySpecular = 0x8, kDirtyShininess = 0x10, kDirtyStageCount = 0x20,
        kDirtyLineSmooth = 0x40, kDirtyViewportX = 0x200, kDirtyViewportY = 0x400, kDirtyViewportWidth = 0x800,
        kDirtyViewportHeight = 0x1000, kDirtyViewport = 0x1E00, kDirtyAlphaBlendSeparate = 0x2000,
        kDirtyAlphaBlendSrc = 0x4000, kDirtyAlphaBlendDst = 0x8000, kDirtySlopeScaleDepthBias = 0x10000,
        kDirtyScissorX = 0x20000, kDirtyScissorY = 0x40000, kDirtyScissorWidth = 0x80000,
        kDirtyScissorHeight = 0x100000, kDirtyScissor = 0x1E0000,
    };
    // Stage dirty bits.
    enum : u32 {
        kStageColorFlags = 0x1, kStageColorOp = 0x2, kStageColorArg0 = 0x4, kStageColorArg1 = 0x8,
        kStageColorArg2 = 0x10, kStageColorArg3 = 0x20, kStageAlphaFlags = 0x40, kStageAlphaOp = 0x80,
        kStageAlphaArg0 = 0x100, kStageAlphaArg1 = 0x200, kStageAlphaArg2 = 0x400, kStageAlphaArg3 = 0x800,
        kStageTexCoordSource = 0x1000, kStageWrapU = 0x2000, kStageWrapV = 0x4000, kStageMinFilter = 0x8000,
        kStageMagFilter = 0x10000, kStageMaxAnisotropy = 0x20000, kStageLodBias = 0x40000,
        kStageTextureMatrix = 0x80000,
    };
    // Vertex streams.
    enum : u32 {
        kStreamPosition = 0, kStreamNormal = 1, kStreamColor = 2, kStreamTexCoord0 = 3, kStreamTexCoord1 = 4,
        kStreamLightMap = 5, kStreamSkin0 = 6, kStreamSkin1 = 7, kStreamTangent = 8, kStreamCount = 9,
    };
    static constexpr u32 kMaxStages = 8;
    static constexpr u8 kDriverGLES = 2;
    static constexpr u8 kDriverGLES2 = 3;

    struct State {
        u32 bBlendEnabled, iBlendSrc, iBlendDst, bAlphaTestEnabled, iAlphaFunc;
        f32 fAlphaRef;
        u32 bColorMaterial, iColorWriteMask, bCullEnabled, bDepthTestEnabled, bDepthWriteEnabled, bFogEnabled;
        u32 iFogColor;
        f32 fFogDensity;
        u32 bLightingEnabled, bNormalizeEnabled, bDepthBiasEnabled, bStencilEnabled, iStencilWriteMask;
        u32 iStencilFunc, iStencilRef, iStencilMask, iStencilFailOp, iStencilPassOp, iStencilDepthFailOp;
        u32 iShadeModel, iCullFace, iDepthBiasKind, iDepthFunc;
        f32 fDepthBias;
        u32 iColor;
        f32 fLineWidth;
        u32 iEmissive, iAmbient, iDiffuse, iSpecular, iShininess, iConstantColor, bLineSmooth;
        i32 iViewportX, iViewportY, iViewportWidth, iViewportHeight;
        u32 bAlphaBlendSeparate, iAlphaBlendSrc, iAlphaBlendDst, bSlopeScaleDepthBias;
        i32 iScissorX, iScissorY, iScissorWidth, iScissorHeight;
    };

    struct Stage {
        u64 iTexture;
        u8 iTextureFlags;
        f32 mTexGenPlanes[16];
        Matrix44 mTextureMatrix;
        f32 aOffsetMatrix[4];
        u32 iStageDirty;
        u32 iColorFlags, iColorOp, iColorArg0, iColorArg1, iColorArg2, iColorArg3;
        u32 iAlphaFlags, iAlphaOp, iAlphaArg0, iAlphaArg1, iAlphaArg2, iAlphaArg3;
        u32 iTexCoordSource, iWrapU, iWrapV, iMinFilter, iMagFilter, iMaxAnisotropy;
        f32 fLodBias;
        u32 bTextureMatrix;
        u32 iReserved;
    };

    struct Streams {
        const void* apStreamData[kStreamCount];
        const void* apStreamBuffer[kStreamCount];
        u32 aiStreamStride[kStreamCount];
        u32 aiStreamOffset[kStreamCount];
        u16 iStreamsPresent;
        u16 iStreamsShifted;
        u32 iBaseVertexOffset;
    };

    struct DirLight {
        u32 iColor;
        f32 x, y, z;
    };
    struct PntLight {
        u32 iColor;
        f32 x, y, z;
        f32 fAttenuation;
    };

    GFXDeviceContext();
    // A destroyed context is no longer current.
    ~GFXDeviceContext();
    GFXDeviceContext(const GFXDeviceContext&) = delete;
    GFXDeviceContext& operator=(const GFXDeviceContext&) = delete;

    // The process-wide current context and the driver type the context operations dispatch on.
    static GFXDeviceContext* GetCurrent();
    static u8 GetDriverType();
    static void SetDriverType(u8 type);

    void Reset();
    static bool MakeCurrent(GFXDeviceContext* context, u32 flags);
    bool BeginFrame();
    bool EndFrame();
    bool BeginScene();
    bool EndScene();
    void Present();
    void Clear(bool color, bool depth, bool stencil, u32 clearColor, bool red, bool green, bool blue, bool alpha);
    void Flush(bool finish);
    void Apply();
    bool DrawIndexedBuffer(u32 mode, u32 byteOffset, u32 count, u32 indexType, const void* buffer);
    bool DrawIndexed(u32 mode, u32 byteOffset, u32 count, u32 indexType, const void* indices);
    bool Draw(u32 mode, u32 first, u32 count);
    bool SetOcclusionQuery(u32 query, void* object, void* slot);
    void ClearOcclusionQuery();

    // Writers of the desired block under the dirty rule, and of a stage under the stage rule.
    template <typename T>
    void SetState(T State::*field, T value, u32 dirtyBit, bool wordB = false)
    {
        desired.*field = value;
        if (applied.*field != value)
            (wordB ? iDirtyStates2 : iDirtyStates) |= dirtyBit;
    }
    template <typename T>
    void SetStage(u32 stage, T Stage::*field, T value, u32 dirtyBit)
    {
        Stage& s = aStages[stage];
        if (s.*field == value)
            return;
        s.*field = value;
        s.iStageDirty |= dirtyBit;
        if (iStageCount < stage + 1)
            iStageCount = stage + 1;
    }

    // The OpenGL ES 2.0 steps: draws need a current program with its location tables.
    void Apply_GLES2();
    void Clear_GLES2(bool color, bool depth, bool stencil, u32 clearColor, bool red, bool green, bool blue,
                     bool alpha);
    static void Finish_GLES2(bool wait);
    bool DrawArrays_GLES2(u32 mode, u32 first, u32 count);
    bool DrawIndexed_GLES2(u32 mode, u32 byteOffset, u32 count, u32 indexType, const void* buffer);
    bool DrawIndexedClient_GLES2(u32 mode, u32 byteOffset, u32 count, u32 indexType, const void* indices);

    // The OpenGL ES 1.1 steps.
    void ApplyGLES();
    void ClearGLES(bool color, bool depth, bool stencil, u32 clearColor, bool red, bool green, bool blue, bool alpha);
    void BindStreamsGLES();
    void UnbindStreamsGLES();

    GFXDevice* pDevice = nullptr;
    u64 aNativeHandles[2] = {0, 0};
    u16 iWidth = 0;
    u16 iHeight = 0;
    u32 iFrameFlags = 0;
    u64 iProgram = 0;
    const void* pProgramUniforms = nullptr;
    const void* pProgramConstants = nullptr;
    const void* pProgramSamplers = nullptr;
    u32 iStageCount = 0;
    Streams aStreams{};
    u32 iDirtyStates = 0;
    u32 iDirtyStates2 = 0;
    State desired{};
    State applied{};
    Stage aStages[kMaxStages]{};
    // The two constant banks of the programmable back end, each register tagged with the id of
    // the constant it holds: bank 1 for vertex programs, bank 2 for fragment programs. Ids
    // widen the slot range, registers the changed range, and a dirty bit marks each register
    // written; the draw uploads what changed and forgets it (Reset forgets it too).
    static constexpr u32 kConstantRegisters = 256;
    f32 aConstants[kConstantRegisters][4]{};
    u8 aConstantSlots[kConstantRegisters]{};
    i32 iConstantSlotMin = -1;
    i32 iConstantSlotEnd = 0;
    i32 iConstantMin = -1;
    i32 iConstantEnd = 0;
    u32 aConstantDirtyBits[kConstantRegisters / 32]{};
    f32 aConstants2[kConstantRegisters][4]{};
    u8 aConstantSlots2[kConstantRegisters]{};
    i32 iConstant2Min = -1;
    i32 iConstant2End = 0;
    u32 aConstant2DirtyBits[kConstantRegisters / 32]{};
    Array<DirLight> aDirLights;
    Array<PntLight> aPntLights;
    // Constant banks of the programmable back end: bank 1 for the vertex stage, bank 2 for the
    // fragment stage. Each register holds four floats and the id of the constant it carries.
    struct ConstantBank {
        f32 aValues[kConstantRegisters][4];
        u8 aSlots[kConstantRegisters];
        u32 iMin, iEnd;
        u32 iSlotMin, iSlotEnd;
        u32 aDirtyBits[kConstantRegisters / 32];
    };
    ConstantBank oConstants{};
    ConstantBank oConstants2{};
    // Register k of a bank takes the values and the id; the written and dirty ranges grow.
    static void SetConstant(ConstantBank& bank, u32 k, u8 id, f32 x, f32 y, f32 z, f32 w);
    Matrix44 mProjection;
    Matrix44 mView;
    Matrix44 mWorld;
    void* pOcclusionObject = nullptr;
    void* pOcclusionSlot = nullptr;
    u32 iOcclusionQuery = 0;
    u64 iAppliedProgram = 0;
    Mutex oMutex;

private:
    bool BeginFlag(u32 bit);
    bool EndFlag(u32 bit);
    bool IsDispatched() const;
    bool ReadyToDraw_GLES2() const;
    void BindAttributes_GLES2();
    void UnbindAttributes_GLES2();
    void UploadUniforms_GLES2();
    void UploadLights_GLES2(const i32* locations);
    void UploadConstants_GLES2(const i32* vertexLocations);
    void ForgetConstants();
    void ApplyLightsGLES();
    void ApplyStagesGLES();
    void SendCombinersGLES(Stage& stage);
    u32 TexCoordStreamGLES(u32 stage) const;
    u32 TexCoordStageCountGLES() const;
    const void* StreamPointerGLES(u32 stream, bool shifted) const;
};

} // namespace Corvane::EngineCore
