// GFXDevice: how the current vertex buffer reaches the back end: skinned on the CPU into the
// skinning helper, skinned in the vertex program from matrix constants, or sent as it is; then
// the context's vertex streams.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDraw.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

using namespace GFXDeviceDraw;
using Context = GFXDeviceContext;

namespace {

constexpr u32 kMinimumSkinningVertices = 4096;

const Matrix44& IdentityMatrix()
{
    static const Matrix44 identity;
    return identity;
}

} // namespace

bool GFXDevice::SetupGeometry()
{
    ComputeVertexFeatures();
    if (bUseVertexPrograms)
        return SetupVertexConstants();
    return SetupVertexInputs();
}

bool GFXDevice::SetupVertexInputs()
{
    if (bSkinnedDraw) {
        if (bSkinning)
            SetupSkinningConstants();
        else
            SkinVertices();
    }
    return SetupVertexStreams();
}

bool GFXDevice::SetupVertexConstants()
{
    Context* c = GetCurrentContext();
    if (c != nullptr) {
        f32 h = 0.0f;
        if (aVertexFeatures[12]) {
            const f32* w = inputs.mWorld.m;
            Context::SetConstant(c->oConstants, 0, 11, w[1], w[5], w[9], w[13]);
            h = inputs.aFogParams[0];
        }
        if (aVertexFeatures[12] || aVertexFeatures[11])
            Context::SetConstant(c->oConstants, 1, 36, h, inputs.aFogParams[1], -inputs.aFogParams[2], 0.0f);
    }
    return SetupVertexInputs();
}

bool GFXDevice::SetupSkinningConstants()
{
    Context* c = GetCurrentContext();
    if (c != nullptr) {
        const u32 count = inputs.aSkinningMatrices.GetCount();
        for (u32 i = 0; i < count; ++i) {
            const Matrix44* matrix = inputs.aSkinningMatrices[i];
            const f32* m = (matrix != nullptr ? *matrix : IdentityMatrix()).m;
            for (u32 k = 0; k < 3; ++k)
                Context::SetConstant(c->oConstants, 3 * i + 2 + k, static_cast<u8>(72 + 3 * i + k), m[k], m[4 + k],
                                     m[8 + k], m[12 + k]);
        }
    }
    bSkinning = 1;
    return true;
}

// The palette can be shorter than the joint indices the vertices carry (the renderer may skip
// joints): an index past the list, or an empty entry, uses the identity instead of reading
// beyond the palette.
bool GFXDevice::SkinVertices()
{
    if (bCheckingPass)
        return true;
    bSkinnedVerticesReady = 0;
    GFXVertexBuffer* source = inputs.pVertexBuffer;
    if (source == nullptr)
        return true;
    const u32 n = source->GetVertexCount();
    if (!ReserveHelperBuffer(kHelperSkinning, n > kMinimumSkinningVertices ? n : kMinimumSkinningVertices))
        return false;
    HelperBuffer& helper = internal.aHelperBuffers[kHelperSkinning];
    GFXVertexBuffer& target = *helper.pBuffer;
    if (target.IsFixedPoint() && !source->IsFixedPoint())
        source->SetFixedPoint(true);
    const u32 paletteSize = inputs.aSkinningMatrices.GetCount();
    if (paletteSize == 0 || n == 0 || !source->HasAttribute(GFXVertexBuffer::kJointWeights) ||
        !source->HasAttribute(GFXVertexBuffer::kJointIndices))
        return true;
    if (!source->Lock(GFXVertexBuffer::kLockRead))
        return true;
    u32 start = 0;
    u8 orphan = 1;
    if (caps.bHelperRing && u64(helper.iEnd) + n < target.GetVertexCount()) {
        start = helper.iEnd;
        orphan = 2;
    }
    if (!target.Lock(GFXVertexBuffer::kLockWrite, start, n, orphan)) {
        source->Unlock();
        return true;
    }
    helper.iFirst = start;

    const Matrix44* palette[256];
    for (u32 i = 0; i < 256; ++i) {
        const Matrix44* m = i < paletteSize ? inputs.aSkinningMatrices[i] : nullptr;
        palette[i] = m != nullptr ? m : &IdentityMatrix();
    }
    const bool normals = (DirectionalAndPointCount(*this) != 0 || aVertexFeatures[16] != 0) &&
                         source->HasAttribute(GFXVertexBuffer::kNormal) && target.HasAttribute(GFXVertexBuffer::kNormal);
    const bool texCoords = source->HasAttribute(GFXVertexBuffer::kTexCoord0) && target.HasAttribute(GFXVertexBuffer::kTexCoord0);
    const bool colors = source->HasAttribute(GFXVertexBuffer::kColor) && target.HasAttribute(GFXVertexBuffer::kColor);
    const bool swapColor = caps.bColorBGRA != 0;
    const u32 influences = source->GetJointsPerVertex() < 4 ? source->GetJointsPerVertex() : 4;
    const u8* in = source->GetLockedData();
    u8* out = target.GetLockedData();
    const u32 inStride = source->GetStride(), outStride = target.GetStride();
    const u8 inPosition = source->GetAttributeOffset(GFXVertexBuffer::kPosition);
    const u8 inNormal = source->GetAttributeOffset(GFXVertexBuffer::kNormal);
    const u8 inTexCoord = source->GetAttributeOffset(GFXVertexBuffer::kTexCoord0);
    const u8 inColor = source->GetAttributeOffset(GFXVertexBuffer::kColor);
    const u8 inWeights = source->GetAttributeOffset(GFXVertexBuffer::kJointWeights);
    const u8 inIndices = source->GetAttributeOffset(GFXVertexBuffer::kJointIndices);
    const u8 outPosition = target.GetAttributeOffset(GFXVertexBuffer::kPosition);
    const u8 outNormal = target.GetAttributeOffset(GFXVertexBuffer::kNormal);
    const u8 outTexCoord = target.GetAttributeOffset(GFXVertexBuffer::kTexCoord0);
    const u8 outColor = target.GetAttributeOffset(GFXVertexBuffer::kColor);
    for (u32 v = 0; v < n; ++v, in += inStride, out += outStride) {
        f32 p[3], q[3] = {0, 0, 0}, nIn[3] = {0, 0, 0}, nOut[3] = {0, 0, 0};
        std::memcpy(p, in + inPosition, 12);
        if (normals)
            std::memcpy(nIn, in + inNormal, 12);
        const u8* weights = in + inWeights;
        const u8* indices = in + inIndices;
        for (u32 j = 0; j < influences && weights[j] != 0; ++j) {
            const f32 w = weights[j] * kByteScale;
            const f32* m = palette[indices[j]]->m;
            q[0] += w * (p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12]);
            q[1] += w * (p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13]);
            q[2] += w * (p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]);
            if (normals) {
                nOut[0] += w * (nIn[0] * m[0] + nIn[1] * m[4] + nIn[2] * m[8]);
                nOut[1] += w * (nIn[0] * m[1] + nIn[1] * m[5] + nIn[2] * m[9]);
                nOut[2] += w * (nIn[0] * m[2] + nIn[1] * m[6] + nIn[2] * m[10]);
            }
        }
        std::memcpy(out + outPosition, q, 12);
        if (normals) {
            const f32 length = std::sqrt(nOut[0] * nOut[0] + nOut[1] * nOut[1] + nOut[2] * nOut[2]);
            const f32 k = length > 0.0f ? 1.0f / length : 0.0f;
            const f32 unit[3] = {nOut[0] * k, nOut[1] * k, nOut[2] * k};
            std::memcpy(out + outNormal, unit, 12);
        }
        if (texCoords)
            std::memcpy(out + outTexCoord, in + inTexCoord, 8);
        if (colors) {
            u8 color[4];
            std::memcpy(color, in + inColor, 4);
            if (swapColor) {
                const u8 r = color[0];
                color[0] = color[2];
                color[2] = r;
            }
            std::memcpy(out + outColor, color, 4);
        }
    }
    helper.iEnd = start + n;
    target.Unlock();
    source->Unlock();
    bSkinning = 0;
    bSkinnedVerticesReady = 1;
    return true;
}

bool GFXDevice::SetupVertexStreams()
{
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return true;
    Context::Streams& streams = c->aStreams;
    streams = Context::Streams{};
    GFXVertexBuffer* main = inputs.pVertexBuffer;
    const GFXMaterial* material = inputs.pMaterial;
    bool colorStream = false;
    if (main != nullptr) {
        if (caps.bFixedPointVertices && !main->IsFixedPoint())
            main->SetFixedPoint(true);
        const bool cpuSkinned = bSkinnedDraw && !bSkinning;
        GFXVertexBuffer* source = main;
        if (cpuSkinned) {
            const HelperBuffer& helper = internal.aHelperBuffers[kHelperSkinning];
            // Vertices that were not skinned for this draw leave the streams empty: the helper
            // holds some other draw's range, or nothing.
            source = bSkinnedVerticesReady ? helper.pBuffer : nullptr;
            if (source != nullptr)
                streams.iBaseVertexOffset = helper.iFirst * source->GetStride();
        }
        auto bind = [&](u32 stream, GFXVertexBuffer* buffer, GFXVertexBuffer::Attribute attribute, bool shifted) {
            if (buffer == nullptr || !buffer->HasAttribute(attribute))
                return;
            if (buffer->HasDeviceBuffer())
                streams.apStreamBuffer[stream] = buffer->GetDeviceBuffer();
            else
                streams.apStreamData[stream] = buffer->GetData();
            streams.aiStreamStride[stream] = buffer->GetStride();
            streams.aiStreamOffset[stream] = buffer->GetAttributeOffset(attribute);
            streams.iStreamsPresent |= static_cast<u16>(1u << stream);
            if (shifted)
                streams.iStreamsShifted |= static_cast<u16>(1u << stream);
        };
        bind(Context::kStreamPosition, source, GFXVertexBuffer::kPosition, true);
        bind(Context::kStreamNormal, source, GFXVertexBuffer::kNormal, true);
        bind(Context::kStreamTexCoord0, source, GFXVertexBuffer::kTexCoord0, true);
        if (!cpuSkinned)
            bind(Context::kStreamTexCoord1, source, GFXVertexBuffer::kTexCoord1, true);
        if (bSkinning) {
            bind(Context::kStreamSkin0, source, GFXVertexBuffer::kJointWeights, true);
            bind(Context::kStreamSkin1, source, GFXVertexBuffer::kJointIndices, true);
        }
        if (bUseFragmentPrograms && inputs.pTangentBuffer != nullptr && aVertexFeatures[9])
            bind(Context::kStreamTangent, inputs.pTangentBuffer, GFXVertexBuffer::kTangent,
                 inputs.pTangentBuffer == main);
        if (inputs.pLightMapUVBuffer != nullptr && inputs.pLightMapTexture != nullptr && material != nullptr &&
            (material->iFlags & 0x800) != 0) {
            const u8 mode = material->iStaticLightingMode;
            if (mode == 2 || mode == 5 || mode == 7 || (!bAdditivePass && (mode == 3 || mode == 6))) {
                GFXVertexBuffer* uv = inputs.pLightMapUVBuffer;
                if (caps.bFixedPointVertices && !uv->IsFixedPoint())
                    uv->SetFixedPoint(true);
                bind(Context::kStreamLightMap, uv, GFXVertexBuffer::kTexCoord0, false);
            }
        }
        GFXVertexBuffer* colors = inputs.pColorBuffer;
        const bool hasColors = colors != nullptr && colors->HasAttribute(GFXVertexBuffer::kColor);
        if (bUseVertexPrograms)
            colorStream = hasColors;
        else if (!bAdditivePass)
            colorStream = hasColors && (material == nullptr || (material->iFlags & 0x800) != 0 ||
                                        ((material->iFlags2 & 0x20) == 0 && material->iTextureCombineMode != 3));
        if (colorStream)
            bind(Context::kStreamColor, colors, GFXVertexBuffer::kColor, colors == main);
    }
    bVertexColors = colorStream ? 1 : 0;
    c->SetState(&Context::State::bColorMaterial, colorStream ? 1u : 0u, Context::kDirtyColorMaterial);
    return true;
}

} // namespace Corvane::EngineCore
