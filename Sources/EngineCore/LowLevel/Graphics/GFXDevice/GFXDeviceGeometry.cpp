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

// Prepares the vertex side of a draw. SetupGeometry computes the vertex features,
// SetupVertexConstants sends the fog constants when vertex programs are in use, and
// SetupVertexInputs then skins by matrix constants or on the CPU before the streams are filled.
// The steps communicate through device state: bSkinnedDraw and bSkinning choose the path,
// bSkinnedVerticesReady and the helper's iFirst tell the stream set-up what CPU skinning produced,
// and bVertexColors carries the colour decision on to the fragment features. The order is
// therefore fixed, with streams last.
constexpr u32 kMinimumSkinningVertices = 4096;

const Matrix44& IdentityMatrix()
{
    static const Matrix44 identity;
    return identity;
}

// Everything SkinRange needs about the two interleaved buffers, with strides and offsets in bytes.
// An offset is meaningful only if its buffer has the attribute, which is why texCoords and colors
// are checked before those copies.
struct SkinLayout {
    const u8* in;
    u8* out;
    u32 inStride, outStride;
    u8 inPosition, inNormal, inTexCoord, inColor, inWeights, inIndices;
    u8 outPosition, outNormal, outTexCoord, outColor;
    u32 influences;
    bool texCoords, colors, swapColor;
};

// Positions (and normals when lit) as the weighted sum of the joints' transforms; the influence
// loop ends at the first zero weight. The unlit form writes no normals.
template <bool kNormals, u32 kInfluences>
void SkinRange(const SkinLayout& l, const f32* const (&palette)[256], u32 n)
{
    // Locals: the output bytes may alias anything, so nothing read through the layout stays
    // in a register across a write.
    const u8* __restrict in = l.in;
    u8* __restrict out = l.out;
    const f32* const* __restrict joints = palette;
    const u32 inStride = l.inStride, outStride = l.outStride;
    const u8 inPosition = l.inPosition, inNormal = l.inNormal, inTexCoord = l.inTexCoord, inColor = l.inColor;
    const u8 inWeights = l.inWeights, inIndices = l.inIndices;
    const u8 outPosition = l.outPosition, outNormal = l.outNormal, outTexCoord = l.outTexCoord, outColor = l.outColor;
    const bool texCoords = l.texCoords, colors = l.colors, swapColor = l.swapColor;
    for (u32 v = 0; v < n; ++v, in += inStride, out += outStride) {
        f32 p[3], q[3] = {0, 0, 0};
        [[maybe_unused]] f32 nIn[3] = {0, 0, 0}, nOut[3] = {0, 0, 0};
        // Copied bytewise because an attribute offset need not be aligned for floats.
        std::memcpy(p, in + inPosition, 12);
        if constexpr (kNormals)
            std::memcpy(nIn, in + inNormal, 12);
        const u8* weights = in + inWeights;
        const u8* indices = in + inIndices;
        // Weights must be packed to the front: 128, 127, 0, 0 runs two rounds, but 0, 255 runs
        // none and leaves the position at the origin. The sum is not renormalised, so the weights
        // of a vertex should add up to one after scaling.
        for (u32 j = 0; j < kInfluences && weights[j] != 0; ++j) {
            const f32 w = weights[j] * kByteScale;
            const f32* __restrict m = joints[indices[j]];
            q[0] += w * (p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12]);
            q[1] += w * (p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13]);
            q[2] += w * (p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]);
            if constexpr (kNormals) {
                // Normals are directions, so the translation in m[12] to m[14] is left out.
                nOut[0] += w * (nIn[0] * m[0] + nIn[1] * m[4] + nIn[2] * m[8]);
                nOut[1] += w * (nIn[0] * m[1] + nIn[1] * m[5] + nIn[2] * m[9]);
                nOut[2] += w * (nIn[0] * m[2] + nIn[1] * m[6] + nIn[2] * m[10]);
            }
        }
        std::memcpy(out + outPosition, q, 12);
        if constexpr (kNormals) {
            const f32 length = std::sqrt(nOut[0] * nOut[0] + nOut[1] * nOut[1] + nOut[2] * nOut[2]);
            // Blending several joints changes the length of the normal, so it is brought back to
            // one. A zero sum stays zero instead of dividing by zero.
            const f32 k = length > 0.0f ? 1.0f / length : 0.0f;
            const f32 unit[3] = {nOut[0] * k, nOut[1] * k, nOut[2] * k};
            std::memcpy(out + outNormal, unit, 12);
        }
        if (texCoords)
            std::memcpy(out + outTexCoord, in + inTexCoord, 8);
        if (colors) {
            u8 color[4];
            std::memcpy(color, in + inColor, 4);
            // Exchanges the first and third bytes for devices that want BGRA: 10, 20, 30, 40
            // becomes 30, 20, 10, 40.
            if (swapColor) {
                const u8 r = color[0];
                color[0] = color[2];
                color[2] = r;
            }
            std::memcpy(out + outColor, color, 4);
        }
    }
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
    // The results of both skinning calls are dropped on purpose of control flow: a failed CPU skin
    // leaves bSkinnedVerticesReady at 0, and SetupVertexStreams answers that with empty streams.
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
            // These four elements yield the second component of the world position, y = x * w[1] +
            // y * w[5] + z * w[9] + w[13], which is what height fog measures.
            c->SetConstant(1, 0, 11, w[1], w[5], w[9], w[13]);
            h = inputs.aFogParams[0];
        }
        // Distance fog uses this constant too, with h left at 0 when there is no height fog.
        if (aVertexFeatures[12] || aVertexFeatures[11])
            c->SetConstant(1, 1, 36, h, inputs.aFogParams[1], -inputs.aFogParams[2], 0.0f);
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
            // Sends the matrix transposed and without its last row, so that the dot product of
            // constant k with (x, y, z, 1) gives component k. Slots 0 and 1 belong to fog, so
            // matrix 0 fills slots 2 to 4 and matrix 17 fills 53 to 55. The third argument then
            // peaks at 72 + 51 + 2 = 125, which fits its byte.
            for (u32 k = 0; k < 3; ++k)
                c->SetConstant(1, 3 * i + 2 + k, static_cast<u8>(72 + 3 * i + k), m[k], m[4 + k],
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
    // A checking pass leaves the helper buffer and the ready flag as they are.
    if (bCheckingPass)
        return true;
    // Cleared before the first step that can fail, so each early return below leaves the draw
    // without skinned vertices, even those that return true.
    bSkinnedVerticesReady = 0;
    GFXVertexBuffer* source = inputs.pVertexBuffer;
    if (source == nullptr)
        return true;
    const u32 n = source->GetVertexCount();
    // Asking for at least 4096 vertices keeps small meshes from reserving small buffers and leaves
    // room to append several of them.
    if (!ReserveHelperBuffer(kHelperSkinning, n > kMinimumSkinningVertices ? n : kMinimumSkinningVertices))
        return false;
    HelperBuffer& helper = internal.aHelperBuffers[kHelperSkinning];
    GFXVertexBuffer& target = *helper.pBuffer;
    // Texture coordinates are copied as raw bytes, so the source takes on the helper's number
    // format before it is locked and read.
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
    // Appends behind the last range while there is room, else starts over at 0. In a helper of
    // 4096 vertices with iEnd at 3000, 1000 more end at 4000 and are appended with mode 2; the
    // next 1000 would reach 5000 and restart with mode 1. The 64-bit sum cannot wrap.
    if (caps.bHelperRing && u64(helper.iEnd) + n < target.GetVertexCount()) {
        start = helper.iEnd;
        orphan = 2;
    }
    if (!target.Lock(GFXVertexBuffer::kLockWrite, start, n, orphan)) {
        source->Unlock();
        return true;
    }
    helper.iFirst = start;

    const f32* palette[256];
    // Joint indices are bytes, so filling all 256 entries lets the inner loop look up any index
    // without a bounds check.
    for (u32 i = 0; i < 256; ++i) {
        const Matrix44* m = i < paletteSize ? inputs.aSkinningMatrices[i] : nullptr;
        palette[i] = (m != nullptr ? m : &IdentityMatrix())->m;
    }
    SkinLayout layout;
    layout.in = source->GetLockedData();
    layout.out = target.GetLockedData();
    layout.inStride = source->GetStride();
    layout.outStride = target.GetStride();
    layout.inPosition = source->GetAttributeOffset(GFXVertexBuffer::kPosition);
    layout.inNormal = source->GetAttributeOffset(GFXVertexBuffer::kNormal);
    layout.inTexCoord = source->GetAttributeOffset(GFXVertexBuffer::kTexCoord0);
    layout.inColor = source->GetAttributeOffset(GFXVertexBuffer::kColor);
    layout.inWeights = source->GetAttributeOffset(GFXVertexBuffer::kJointWeights);
    layout.inIndices = source->GetAttributeOffset(GFXVertexBuffer::kJointIndices);
    layout.outPosition = target.GetAttributeOffset(GFXVertexBuffer::kPosition);
    layout.outNormal = target.GetAttributeOffset(GFXVertexBuffer::kNormal);
    layout.outTexCoord = target.GetAttributeOffset(GFXVertexBuffer::kTexCoord0);
    layout.outColor = target.GetAttributeOffset(GFXVertexBuffer::kColor);
    // Capped at 4 because it indexes kForms, which has forms for 0 to 4 influences.
    layout.influences = source->GetJointsPerVertex() < 4 ? source->GetJointsPerVertex() : 4;
    layout.texCoords = source->HasAttribute(GFXVertexBuffer::kTexCoord0) && target.HasAttribute(GFXVertexBuffer::kTexCoord0);
    layout.colors = source->HasAttribute(GFXVertexBuffer::kColor) && target.HasAttribute(GFXVertexBuffer::kColor);
    layout.swapColor = caps.bColorBGRA != 0;
    // Normals are skinned only if lights or vertex feature 16 use them, so ComputeVertexFeatures
    // must have run for this draw.
    const bool normals = (DirectionalAndPointCount(*this) != 0 || aVertexFeatures[16] != 0) &&
                         source->HasAttribute(GFXVertexBuffer::kNormal) && target.HasAttribute(GFXVertexBuffer::kNormal);
    // The influence count is a constant of each form, so that its loop unrolls.
    using Form = void (*)(const SkinLayout&, const f32* const (&)[256], u32);
    static const Form kForms[2][5] = {
        {SkinRange<false, 0>, SkinRange<false, 1>, SkinRange<false, 2>, SkinRange<false, 3>, SkinRange<false, 4>},
        {SkinRange<true, 0>, SkinRange<true, 1>, SkinRange<true, 2>, SkinRange<true, 3>, SkinRange<true, 4>}};
    kForms[normals ? 1 : 0][layout.influences](layout, palette, n);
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
    // Starts from empty streams, so an attribute this draw lacks cannot keep the pointer of an
    // earlier one.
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
            // Moves the draw to the range that was just skinned: iFirst 3000 with a stride of 32
            // gives an offset of 96000 bytes.
            if (source != nullptr)
                streams.iBaseVertexOffset = helper.iFirst * source->GetStride();
        }
        // A missing buffer or attribute simply leaves the stream absent. A buffer without a device
        // copy is read from its memory instead, and shifted marks streams in iStreamsShifted.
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
        // SkinRange copies only the first coordinate set, so the helper has no second one to
        // offer.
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
            // Follows the mode groups of vertex feature 10, but without its texture unit and
            // bClampIndexCount tests, so the stream can be present while that feature is 0.
            if (mode == 2 || mode == 5 || mode == 7 || (!bAdditivePass && (mode == 3 || mode == 6))) {
                GFXVertexBuffer* uv = inputs.pLightMapUVBuffer;
                if (caps.bFixedPointVertices && !uv->IsFixedPoint())
                    uv->SetFixedPoint(true);
                bind(Context::kStreamLightMap, uv, GFXVertexBuffer::kTexCoord0, false);
            }
        }
        GFXVertexBuffer* colors = inputs.pColorBuffer;
        const bool hasColors = colors != nullptr && colors->HasAttribute(GFXVertexBuffer::kColor);
        // Vertex programs take the colours whenever they exist. The fixed pipeline skips them in
        // the additive pass, and also for a material with flag 0x20 or combine mode 3 unless 0x800
        // is set.
        if (bUseVertexPrograms)
            colorStream = hasColors;
        else if (!bAdditivePass)
            colorStream = hasColors && (material == nullptr || (material->iFlags & 0x800) != 0 ||
                                        ((material->iFlags2 & 0x20) == 0 && material->iTextureCombineMode != 3));
        if (colorStream)
            bind(Context::kStreamColor, colors, GFXVertexBuffer::kColor, colors == main);
    }
    // ComputeFragmentFeatures reads this to choose the combine mode and vertex alpha, so it has to
    // run after the streams are set. A draw without a main vertex buffer ends up with 0.
    bVertexColors = colorStream ? 1 : 0;
    c->SetState(&Context::State::bColorMaterial, colorStream ? 1u : 0u, Context::kDirtyColorMaterial);
    return true;
}

} // namespace Corvane::EngineCore
