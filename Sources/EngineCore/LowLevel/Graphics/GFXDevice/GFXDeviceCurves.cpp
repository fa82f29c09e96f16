// Curves of shapes drawn as line strips whose colour runs from the start to the end colour.
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Corvane::EngineCore {

namespace {

using C = GFXDeviceContext;
using S = GFXDeviceContext::State;

constexpr u32 kPrimitiveLineStrip = 4;
// The range flag of the curve slot in aHelperRangeFlags.
constexpr u32 kCurveRangeFlag = 3;

// Truncates instead of rounding, so 0.5 becomes 127.5 and then 127. Values at or below zero give
// 0, and values of 1 or more give 255.
u8 ChannelByte(f32 value)
{
    const f32 scaled = value * 255.0f;
    // Written as a negated comparison so that NaN ends here too. Casting a NaN or a negative float
    // to u8 would be undefined.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : static_cast<u8>(scaled);
}

} // namespace

bool GFXDevice::BeginCurves()
{
    GFXDeviceContext* context = GetCurrentContext();
    // The reservation comes before the inputs are touched, so a failure here leaves the bound
    // buffers and the range flag as they were.
    if (context == nullptr || !ReserveHelperBuffer(kHelperCurves, 512))
        return false;
    aHelperRangeFlags[kCurveRangeFlag] = 1;
    if (inputs.pIndexBuffer != nullptr)
        inputs.pIndexBuffer->Release();
    inputs.pIndexBuffer = nullptr;
    GFXVertexBuffer* curves = GetHelperBuffer(kHelperCurves);
    // Two references are taken because the same buffer goes into both the vertex and the colour
    // input, and each input releases its own. They are added before the old buffers are released,
    // so the count cannot reach zero when those inputs already hold this buffer.
    curves->AddRef();
    curves->AddRef();
    if (inputs.pVertexBuffer != nullptr)
        inputs.pVertexBuffer->Release();
    if (inputs.pColorBuffer != nullptr)
        inputs.pColorBuffer->Release();
    inputs.pVertexBuffer = curves;
    inputs.pColorBuffer = curves;
    if (inputs.pTangentBuffer != nullptr)
        inputs.pTangentBuffer->Release();
    inputs.pTangentBuffer = nullptr;
    SetupViewport(nullptr, 1.0f);
    SetupContextStates();
    SetupVertexStreams();
    C& c = *context;
    for (u32 stage = 0; stage < caps.iMaxTextureUnits && stage < C::kMaxStages; ++stage)
        if (c.aStages[stage].iTexture != 0)
            c.SetStage(stage, &C::Stage::iTexture, u64(0), 0u);
    c.SetState(&S::fLineWidth, 1.0f, C::kDirtyLineWidth);
    c.SetState(&S::bDepthTestEnabled, 1u, C::kDirtyDepthTestEnabled);
    c.SetState(&S::bDepthWriteEnabled, 1u, C::kDirtyDepthWriteEnabled);
    c.SetState(&S::iDepthFunc, u32(C::kCompareLessEqual), C::kDirtyDepthFunc);
    c.SetState(&S::bLightingEnabled, 0u, C::kDirtyLightingEnabled);
    c.SetState(&S::bBlendEnabled, 1u, C::kDirtyBlendEnabled);
    c.SetState(&S::iBlendSrc, u32(C::kBlendSrcAlpha), C::kDirtyBlendSrc);
    c.SetState(&S::iBlendDst, u32(C::kBlendInvSrcAlpha), C::kDirtyBlendDst);
    c.SetState(&S::bCullEnabled, 0u, C::kDirtyCullEnabled);
    c.SetState(&S::bFogEnabled, 0u, C::kDirtyFogEnabled);
    if (caps.bFixedFunction)
        return true;
    return UseSpecialProgram(52, 41);
}

// Returns false only when the helper buffer cannot be reserved. A curve that is skipped, for
// example for having fewer than two points, counts as success.
bool GFXDevice::DrawCurve(GFXCurve* curve, u32 subdivisions, f32 opacity)
{
    const u32 points = curve->GetPointCount();
    const u32 start = curve->GetStartColor(), end = curve->GetEndColor();
    if (points < 2 || ((start & 0xFF) == 0 && (end & 0xFF) == 0))
        return true;
    const u8 type = curve->GetType();
    const bool polyline = type == Curve3::kTypePolyLine;
    // A smooth curve of no subdivisions is one vertex: a strip of one vertex draws nothing.
    if (!polyline && subdivisions == 0)
        return true;
    SetupMatrices();
    // A polyline takes one vertex per point. A smooth curve takes its subdivisions for each span
    // between points plus a closing vertex: 4 points at 10 subdivisions give 10 * 3 + 1 = 31. The
    // 64-bit product cannot wrap before the limit below is checked, and that limit keeps the later
    // cast lossless.
    const u64 wanted = polyline ? u64(points) : u64(subdivisions) * (points - 1) + 1;
    if (wanted > 0xFFFFFFu)
        return true;
    const u32 n = static_cast<u32>(wanted);
    HelperBuffer& helper = internal.aHelperBuffers[kHelperCurves];
    GFXVertexBuffer* before = helper.pBuffer;
    if (!ReserveHelperBuffer(kHelperCurves, n))
        return false;
    if (helper.pBuffer != before)
        SetupVertexStreams();
    GFXVertexBuffer& vb = *helper.pBuffer;
    // The comparison is strict: in a buffer of 512 vertices with iEnd at 500, 11 vertices are
    // appended, but 12 would end exactly at 512 and restart at 0.
    const bool append = u64(helper.iEnd) + n < vb.GetVertexCount();
    const u32 first = append ? helper.iEnd : 0;
    if (type > Curve3::kTypeCatmullRom || !vb.Lock(GFXVertexBuffer::kLockWrite, first, n, append ? 2 : 1)) {
        vb.Unlock();
        return true;
    }
    const f32 channels[2][4] = {
        {f32(start >> 24) / 255.0f, f32(start >> 16 & 0xFF) / 255.0f, f32(start >> 8 & 0xFF) / 255.0f,
         f32(start & 0xFF) / 255.0f},
        {f32(end >> 24) / 255.0f, f32(end >> 16 & 0xFF) / 255.0f, f32(end >> 8 & 0xFF) / 255.0f,
         f32(end & 0xFF) / 255.0f},
    };
    for (u32 i = 0; i < n; ++i) {
        Vector3 position;
        f32 k;
        if (polyline) {
            position = curve->GetPoint(i).position;
            k = f32(i) / f32(points);
        } else {
            // Dividing by n - 1 puts the last vertex at t = 1, the very end of the curve. With 31
            // vertices the step is 1/30.
            const f32 t = n > 1 ? f32(i) / f32(n - 1) : 0.0f;
            position = curve->Evaluate(true, t);
            k = t;
        }
        u8 rgba[4];
        for (u32 ch = 0; ch < 3; ++ch)
            rgba[ch] = ChannelByte(channels[0][ch] + (channels[1][ch] - channels[0][ch]) * k);
        rgba[3] = ChannelByte(channels[0][3] + (channels[1][3] - channels[0][3]) * k * opacity);
        // The two layouts differ only in red and blue trading places; green and alpha keep their
        // bytes.
        const u32 bytes = caps.bColorBGRA ? u32(rgba[2]) | u32(rgba[1]) << 8 | u32(rgba[0]) << 16 | u32(rgba[3]) << 24
                                          : u32(rgba[0]) | u32(rgba[1]) << 8 | u32(rgba[2]) << 16 | u32(rgba[3]) << 24;
        vb.SetPosition(first + i, position);
        vb.SetColor(first + i, bytes);
    }
    vb.Unlock();
    // The range has to be stored before DrawPrimitives, which takes no arguments. iEnd is also
    // where the next curve tries to append.
    helper.iFirst = first;
    helper.iEnd = first + n;
    iPrimitiveType = kPrimitiveLineStrip;
    DrawPrimitives();
    return true;
}

bool GFXDevice::EndCurves()
{
    aHelperRangeFlags[kCurveRangeFlag] = 0;
    return true;
}

} // namespace Corvane::EngineCore
