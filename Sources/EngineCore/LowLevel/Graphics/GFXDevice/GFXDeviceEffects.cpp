// GFXDevice: the effect passes. Particles become camera-facing, axis-aligned, velocity-aligned or
// rotated quads in helper slots 2 and 3; polygon trails become triangle strips in slot 4;
// vegetation items become upright quads in slot 5. Each pass appends to its slot as a ring.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevicePassSteps.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

using Context = GFXDeviceContext;
using S = GFXDeviceContext::State;
using Stage = GFXDeviceContext::Stage;

namespace {

// At 4096 vertices the buffer holds 1024 particles as four-vertex quads, or 682 as pairs of
// triangles.
constexpr u32 kParticleVertices = 4096;
constexpr u32 kTrailVertices = 2048;
constexpr u32 kVegetationVertices = 1024;
constexpr u32 kFloatDepthBias = 0x100;
constexpr u32 kMinFilterTextured = 27;
constexpr u32 kMinFilterPlain = 26;
constexpr u32 kMagLinear = 30;

// Vertex colour bytes in memory order (R, G, B, A, or B, G, R, A) from a packed colour.
u32 VertexColor(u32 packed, bool bgra)
{
    // The packed colour has red in its top byte. 0x11223344 becomes 0x44332211, or 0x44112233 when
    // bgra is set, which a little-endian machine stores in the order wanted.
    const u32 r = packed >> 24, g = (packed >> 16) & 0xFF, b = (packed >> 8) & 0xFF, a = packed & 0xFF;
    return bgra ? (b | g << 8 | r << 16 | a << 24) : (r | g << 8 | b << 16 | a << 24);
}

using GFXDevicePass::Bind;

// Clears the stages from first upwards, so that a texture left there by earlier drawing takes no
// part in the pass.
void UnbindFrom(Context& c, u32 first)
{
    for (u32 stage = first; stage < Context::kMaxStages; ++stage)
        Bind(c, stage, nullptr);
}

// Stage 0 modulates its texture with the vertex colour, in colour and in alpha.
void ModulateStage0(Context& c)
{
    c.SetStage(0, &Stage::iColorOp, u32(Context::kOpModulate), Context::kStageColorOp);
    c.SetStage(0, &Stage::iColorArg0, u32(Context::kSourceTexture), Context::kStageColorArg0);
    c.SetStage(0, &Stage::iColorArg1, u32(Context::kSourcePrimary), Context::kStageColorArg1);
    c.SetStage(0, &Stage::iAlphaOp, u32(Context::kOpModulate), Context::kStageAlphaOp);
    c.SetStage(0, &Stage::iAlphaArg0, u32(Context::kSourceTexture), Context::kStageAlphaArg0);
    c.SetStage(0, &Stage::iAlphaArg1, u32(Context::kSourcePrimary), Context::kStageAlphaArg1);
}

void Sampler(Context& c, u32 stage, u32 wrapU, u32 wrapV, u32 minFilter, u32 magFilter)
{
    c.SetStage(stage, &Stage::iTexCoordSource, u32(Context::kTexCoordVertex), Context::kStageTexCoordSource);
    c.SetStage(stage, &Stage::bTextureMatrix, 0u, Context::kStageTextureMatrix);
    c.SetStage(stage, &Stage::iWrapU, wrapU, Context::kStageWrapU);
    c.SetStage(stage, &Stage::iWrapV, wrapV, Context::kStageWrapV);
    c.SetStage(stage, &Stage::iMinFilter, minFilter, Context::kStageMinFilter);
    c.SetStage(stage, &Stage::iMagFilter, magFilter, Context::kStageMagFilter);
}

// The states every effect pass starts from.
void EffectStates(Context& c, bool depthTest, bool depthWrite, bool blend, bool alphaTest, u32 shade)
{
    c.SetState(&S::iDepthBiasKind, kFloatDepthBias, Context::kDirtyDepthBiasKind);
    c.SetState(&S::bDepthTestEnabled, depthTest ? 1u : 0u, Context::kDirtyDepthTestEnabled);
    c.SetState(&S::bDepthWriteEnabled, depthWrite ? 1u : 0u, Context::kDirtyDepthWriteEnabled);
    c.SetState(&S::iDepthFunc, u32(Context::kCompareLessEqual), Context::kDirtyDepthFunc);
    c.SetState(&S::bLightingEnabled, 0u, Context::kDirtyLightingEnabled);
    c.SetState(&S::bBlendEnabled, blend ? 1u : 0u, Context::kDirtyBlendEnabled);
    // This is ordinary transparency as a starting point; the particle and trail draws set the
    // destination factor again for each call, to one when they are additive.
    c.SetState(&S::iBlendSrc, u32(Context::kBlendSrcAlpha), Context::kDirtyBlendSrc);
    c.SetState(&S::iBlendDst, u32(Context::kBlendInvSrcAlpha), Context::kDirtyBlendDst);
    c.SetState(&S::bAlphaTestEnabled, alphaTest ? 1u : 0u, Context::kDirtyAlphaTestEnabled);
    // With the alpha test on, the reference is left alone here because DrawVegetationQuads sets it
    // for each call.
    if (!alphaTest)
        c.SetState(&S::fAlphaRef, 0.0f, Context::kDirtyAlphaRef);
    c.SetState(&S::bCullEnabled, 0u, Context::kDirtyCullEnabled);
    c.SetState(&S::bFogEnabled, 0u, Context::kDirtyFogEnabled);
    c.SetState(&S::iShadeModel, shade, Context::kDirtyShadeModel);
    c.SetState(&S::bNormalizeEnabled, 0u, Context::kDirtyNormalizeEnabled);
    c.SetState(&S::bDepthBiasEnabled, 0u, Context::kDirtyDepthBiasEnabled);
}

// Where a pass writes V vertices in its slot: after what the slot holds when they fit, else
// from the start of the slot (the driver may then discard the old contents).
bool LockRange(GFXDevice::HelperBuffer& helper, u32 vertices, u32& start)
{
    // The caller must already have limited vertices to what the buffer holds, because a restart at
    // 0 does not check the size again. iEnd is only read here; the caller moves it once the
    // vertices are written.
    GFXVertexBuffer& buffer = *helper.pBuffer;
    start = helper.iEnd;
    u8 hint = 2;
    // The sum is made in 64 bits so it cannot wrap. A range that would end exactly at the buffer's
    // last vertex also restarts at 0.
    if (!(u64(start) + vertices < buffer.GetVertexCount())) {
        start = 0;
        hint = 1;
    }
    return buffer.Lock(GFXVertexBuffer::kLockWrite, start, vertices, hint);
}

// A texture without mip-maps is sampled without them: a mip-mapped filter would leave it
// incomplete, and the stage would draw untextured.
u32 MinFilterFor(u32 code, const GFXTexture* texture)
{
    // A null texture keeps the code as it is. For a texture with fewer than two levels, 24 and 25
    // become 23, and 27 and 28 become 26.
    if (texture == nullptr || texture->GetMipCount() >= 2)
        return code;
    if (code == 24 || code == 25)
        return 23;
    if (code == 27 || code == 28)
        return 26;
    return code;
}

Vector3 Normalised(const Vector3& v)
{
    const f32 length = v.GetLength();
    // A zero vector is returned unchanged instead of being divided by its length.
    return length > 0.0f ? v * (1.0f / length) : v;
}

// Rodrigues' rotation of v about the unit axis k by the angle.
Vector3 RotateAbout(const Vector3& v, const Vector3& k, f32 cosine, f32 sine)
{
    // The axis must have length 1. For v at right angles to k the last term is zero, so a quarter
    // turn (cosine 0, sine 1) gives simply k x v.
    return v * cosine + k.Cross(v) * sine + k * (k.Dot(v) * (1.0f - cosine));
}

} // namespace

bool GFXDevice::UseEffectPrograms(u64 vertexProgram, u64 fragmentProgram)
{
    // Other drivers report success without doing anything, so a caller can treat false as a real
    // failure to select the programs.
    if (iDriverType != kDriverTypeGLES2)
        return true;
    return UseSpecialProgram(vertexProgram, fragmentProgram);
}

void GFXDevice::BindHelperForDrawing(u32 slot)
{
    GFXVertexBuffer* buffer = internal.aHelperBuffers[slot].pBuffer;
    SetVertexBuffer(buffer);
    // This reference belongs to the colour input. It is taken before the old colour buffer is
    // released, which keeps the buffer alive when both are the same one.
    if (buffer != nullptr)
        buffer->AddRef();
    if (inputs.pColorBuffer != nullptr)
        inputs.pColorBuffer->Release();
    inputs.pColorBuffer = buffer;
}

// Undoes BindHelperForDrawing when a pass ends, giving back the colour input's reference and
// clearing the vertex input.
void GFXDevice::ReleaseEffectBuffers()
{
    SetVertexBuffer(nullptr);
    if (inputs.pColorBuffer != nullptr)
        inputs.pColorBuffer->Release();
    inputs.pColorBuffer = nullptr;
}

// The effect passes draw their vertices in the order written, so no index buffer from earlier
// drawing may stay bound.
void GFXDevice::DropIndexAndThirdStream()
{
    SetIndexBuffer(nullptr);
    if (inputs.pTangentBuffer != nullptr)
        inputs.pTangentBuffer->Release();
    inputs.pTangentBuffer = nullptr;
}

// Particles ----------------------------------------------------------------------------------

bool GFXDevice::BeginParticles(GFXTexture* depthTexture, bool coverageMode, f32 nearDistance, f32 farDistance)
{
    // No vertex buffer is bound here, unlike in the other two passes: DrawParticleSystem picks
    // between two slots by whether the texture is an atlas, and binds the slot and sets up the
    // streams itself.
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return false;
    c->Reset();
    DropIndexAndThirdStream();
    SetupViewport();
    SetupContextStates();
    EffectStates(*c, !coverageMode, false, bBlendingAllowed != 0, false, Context::kShadeFlat);
    bSoftParticles = 0;
    bCoverageMode = coverageMode ? 1 : 0;
    if (depthTexture != nullptr) {
        const bool npot = (depthTexture->GetTextureFlags() & 0x1) != 0 && !caps.bNPOT;
        if (!UseEffectPrograms(6, npot ? 65581 : 45))
            return false;
        Bind(*c, 1, depthTexture);
        // Depths are read from the nearest texel, since averaging across the edge of an object
        // would give a depth at which nothing lies.
        Sampler(*c, 1, Context::kWrapClamp, Context::kWrapClamp, Context::kMinNoMipmap, Context::kMagNearest);
        const f32 n = nearDistance, f = farDistance;
        // For a depth d from 0 to 1, the first term plus d times the second runs from 1/n to 1/f.
        // With n = 1 and f = 100 that is 1 - 0.99 * d, ending at 0.01. Both distances must be
        // non-zero and differ from each other.
        c->SetConstant(2, 5, 5, 1.0f / n, (n - f) / (n * f), 1.0f / (f - n), 0.0f);
        c->SetConstant(2, 6, 6, f32(depthTexture->GetWidth()), f32(depthTexture->GetHeight()), 0.0f,
                             0.0f);
        const f32 x = iPixelViewportX, y = iPixelViewportY, w = iPixelViewportWidth, h = iPixelViewportHeight;
        // This and the next constant hold the centre and half the size of the viewport, which take
        // coordinates of -1..1 to pixels. A viewport of 800 by 600 at the origin gives 400, 300
        // for both. The values are floats by now, so odd sizes keep their half.
        c->SetConstant(2, 7, 7, x + w / 2, y + h / 2, 0.0f, 0.0f);
        c->SetConstant(2, 8, 8, w / 2, h / 2, 1.0f, 1.0f);
        // Set only after the programs were accepted. DrawParticleSystem reads it to leave the
        // depth test alone and to send the fade distance.
        bSoftParticles = 1;
    } else if (iDriverType == kDriverTypeGLES2) {
        if (!UseEffectPrograms(5, 65))
            return false;
    } else {
        ModulateStage0(*c);
        UnbindFrom(*c, 1);
    }
    Sampler(*c, 0, Context::kWrapClamp, Context::kWrapClamp, kMinFilterTextured, kMagLinear);
    aHelperRangeFlags[0] = 1;
    return true;
}

bool GFXDevice::DrawParticleSystem(const GFXParticleSystemInstance::Particle* particles, u32 count,
                                   GFXTexture* texture, bool depthTest, bool additive, bool localSpace,
                                   bool axisAligned, f32 opacity, f32 maxStretch, f32 softFadeDistance,
                                   f32 atlasFrameRate, f32 aspect, const Vector3* axis, bool rotation,
                                   bool velocityAligned, bool speedStretched, u8 columns, u8 rows, bool atlasOverLife)
{
    if (particles == nullptr || count == 0)
        return true;
    // A single tile gives 1 + 1 = 2 and is drawn without texture coordinates of its own; 2 by 1
    // gives 3 and counts as an atlas.
    const bool atlas = u32(columns) + rows >= 3;
    if (atlas && !ReserveHelperBuffer(kHelperParticles2, kParticleVertices))
        return false;
    if (!ReserveHelperBuffer(kHelperParticles, kParticleVertices))
        return false;
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return true;
    const u32 slot = atlas ? kHelperParticles2 : kHelperParticles;
    HelperBuffer& helper = internal.aHelperBuffers[slot];
    GFXVertexBuffer& buffer = *helper.pBuffer;
    const u32 perQuad = caps.bQuadPrimitives ? 4 : 6;
    // Particles beyond the capacity of the buffer are not drawn; they are not split over several
    // draws as vegetation is.
    const u32 n = std::min(count, buffer.GetVertexCount() / perQuad);
    if (n == 0)
        return true;
    u32 start = 0;
    if (!LockRange(helper, perQuad * n, start))
        return true;
    // The slot has to be bound before the streams are set up, because plain and atlas particles
    // live in different buffers and the previous call may have used the other one.
    BindHelperForDrawing(slot);
    SetupVertexStreams();
    SetupMatrices();
    Bind(*c, 0, texture != nullptr ? texture : internal.pWhiteTexture);
    c->SetStage(0, &Stage::iMinFilter, texture != nullptr ? MinFilterFor(kMinFilterTextured, texture) : kMinFilterPlain,
                Context::kStageMinFilter);
    c->SetState(&S::iBlendDst, additive ? u32(Context::kBlendOne) : u32(Context::kBlendInvSrcAlpha),
                Context::kDirtyBlendDst);
    // The caller's choice counts only in the plain mode. Soft particles and coverage mode keep the
    // depth test that BeginParticles set.
    if (!bSoftParticles && !bCoverageMode)
        c->SetState(&S::bDepthTestEnabled, depthTest ? 1u : 0u, Context::kDirtyDepthTestEnabled);
    if (buffer.IsFixedPoint()) {
        buffer.Unlock();
        return true;
    }

    // The basis of the quads.
    Vector3 right, up, forward;
    if (axisAligned && axis != nullptr) {
        const Vector3 u = *axis;
        // For a nearly vertical axis the horizontal length below approaches zero and its
        // reciprocal grows without limit, so a fixed basis is used instead.
        if (std::fabs(u.y) > 0.99f) {
            right = {0, 0, 1}, up = {1, 0, 0}, forward = {0, 1, 0};
        } else {
            // Builds two directions at right angles to the axis, with right kept horizontal. An
            // axis of (0.6, 0.8, 0) gives s = 1/0.6, right = (0, 0, -1) and up = (-0.8, 0.6, 0).
            // Right has length 1 for an axis of other lengths too, but up does not.
            const f32 horizontal = u.x * u.x + u.z * u.z;
            const f32 s = 1.0f / std::sqrt(horizontal);
            right = {u.z * s, 0.0f, -u.x * s};
            up = {-u.x * u.y * s, horizontal * s, -u.y * u.z * s};
            forward = u;
        }
    } else {
        // The camera's own directions are used, so the quads face the viewer.
        const f32* m = inputs.mViewRotation;
        right = {m[0], m[1], m[2]};
        up = {m[3], m[4], m[5]};
        forward = {m[6], m[7], m[8]};
    }
    if (localSpace) {
        right = inputs.mWorld2.TransformVector(right);
        up = inputs.mWorld2.TransformVector(up);
        forward = inputs.mWorld2.TransformVector(forward);
    }
    // Only forward is brought back to length 1, as RotateAbout needs a unit axis. Right and up
    // keep whatever scale mWorld2 gave them, and so do the quads.
    forward = Normalised(forward);
    // The longer side keeps the full size and the other shrinks: an aspect of 2 gives factors 1
    // and 0.5, an aspect of 0.5 gives 0.5 and 1.
    const f32 wf = std::min(aspect, 1.0f);
    const f32 hf = aspect > 1.0f ? 1.0f / aspect : 1.0f;
    const bool bgra = caps.bColorBGRA != 0;
    const bool fade = opacity < 0.999999f;
    // A grid without columns or rows is drawn as one tile.
    const bool grid = columns != 0 && rows != 0;
    const u32 columnCount = grid ? columns : 1, rowCount = grid ? rows : 1;
    const u32 frames = columnCount * rowCount;

    u32 vertex = start;
    for (u32 i = 0; i < n; ++i) {
        const GFXParticleSystemInstance::Particle& p = particles[i];
        u32 color = p.iColor;
        if (fade) {
            const f32 alpha = f32(color & 0xFF) * opacity;
            const u32 a = alpha > 0.0f ? std::min<u32>(u32(alpha), 255u) : 0u;
            color = (color & 0xFFFFFF00u) | a;
        }
        const u32 bytes = VertexColor(color, bgra);
        const f32 s = p.fSize;
        Vector3 corners[4];
        // Rotation takes precedence when both options are set. A particle at rest has no
        // direction, so its four corners fall together and nothing shows.
        if (velocityAligned && !rotation) {
            const Vector3 d = Normalised(p.vVelocity);
            const Vector3 side = forward.Cross(d);
            // The stretch is the speed itself, capped: a speed of 3 with maxStretch 2 doubles the
            // length, while a speed below 1 shortens the quad.
            const Vector3 along = speedStretched ? d * std::min(p.vVelocity.GetLength(), maxStretch) : d;
            const Vector3 a = along * (wf * s), b = side * (hf * s);
            corners[0] = p.vPosition - a - b;
            corners[1] = p.vPosition + a - b;
            corners[2] = p.vPosition + a + b;
            corners[3] = p.vPosition - a + b;
        } else {
            Vector3 r = right, u = up;
            if (rotation) {
                // The factor is 2 pi / 65535, so an iAngle of 65535 is one full turn.
                const f32 angle = f32(p.iAngle) * 9.5875264e-5f;
                const f32 cosine = std::cos(angle), sine = std::sin(angle);
                r = RotateAbout(right, forward, cosine, sine);
                u = RotateAbout(up, forward, cosine, sine);
            }
            // The offsets are applied on both sides of the centre, so fSize is half the length of
            // the longer side, before any scale in the basis.
            const Vector3 a = r * (wf * s), b = u * (hf * s);
            corners[0] = p.vPosition - (a + b);
            corners[1] = p.vPosition + (a - b);
            corners[2] = p.vPosition + (a + b);
            corners[3] = p.vPosition - (a - b);
        }
        Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        if (atlas) {
            f32 t = p.fAge * atlasFrameRate * f32(frames);
            if (atlasOverLife)
                t = p.iLife != 0 ? t / f32(p.iLife) : 0.0f;
            // Negative, NaN and very large values fall back to frame 0, because casting them to
            // u32 would be undefined.
            const f32 whole = t >= 0.0f && t < 4.0e9f ? std::floor(t) : 0.0f;
            const u32 k = u32(whole) % frames;
            const u32 column = k % columnCount;
            // Frames run from the row with the highest v downwards. In a 4 by 4 grid frame 0 has
            // row 4 and v from 0.75 to 1; frame 8 has column 0 and row 4 - 2 = 2, so v runs from
            // 0.25 to 0.5. Row stays at 1 or more, which keeps row - 1 from wrapping.
            const u32 row = rowCount - k / columnCount;
            const f32 u0 = f32(column) / f32(columnCount), u1 = f32(column + 1) / f32(columnCount);
            const f32 v0 = f32(row - 1) / f32(rowCount), v1 = f32(row) / f32(rowCount);
            uv[0] = {u0, v0}, uv[1] = {u1, v0}, uv[2] = {u1, v1}, uv[3] = {u0, v1};
        }
        // The first four entries are the corners in turn, which serves four-vertex quads; all six
        // make the triangles 0, 1, 2 and 3, 0, 2 of the same quad.
        const u32 order[6] = {0, 1, 2, 3, 0, 2};
        for (u32 k = 0; k < perQuad; ++k) {
            buffer.SetPosition(vertex, corners[order[k]]);
            buffer.SetColor(vertex, bytes);
            if (atlas)
                buffer.SetTexCoord(vertex, uv[order[k]]);
            ++vertex;
        }
    }
    // The distance is sent as its reciprocal: 0.5 becomes 2. The lower bound prevents a division
    // by zero and limits the result to 1000.
    if (bSoftParticles)
        c->SetConstant(2, 9, 9, 1.0f / std::max(softFadeDistance, 0.001f), 1.0f, 1.0f, 1.0f);
    buffer.Unlock();
    helper.iFirst = start;
    helper.iEnd = start + perQuad * n;
    iPrimitiveType = 0;
    DrawPrimitives();
    return true;
}

bool GFXDevice::EndParticles()
{
    ReleaseEffectBuffers();
    aHelperRangeFlags[0] = 0;
    bSoftParticles = 0;
    bCoverageMode = 0;
    return true;
}

// Polygon trails -----------------------------------------------------------------------------

bool GFXDevice::BeginPolygonTrails()
{
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return false;
    c->Reset();
    if (!ReserveHelperBuffer(kHelperTrails, kTrailVertices))
        return false;
    DropIndexAndThirdStream();
    BindHelperForDrawing(kHelperTrails);
    SetupViewport();
    SetupContextStates();
    SetupVertexStreams();
    // Smooth shading lets the colour run along the strip from pair to pair. The other two passes
    // use flat shading, as each of their quads has a single colour.
    EffectStates(*c, true, false, true, false, Context::kShadeSmooth);
    if (iDriverType == kDriverTypeGLES2) {
        if (!UseEffectPrograms(5, 65))
            return false;
    } else {
        ModulateStage0(*c);
        UnbindFrom(*c, 1);
    }
    Sampler(*c, 0, Context::kWrapClamp, Context::kWrapRepeat, kMinFilterPlain, kMagLinear);
    aHelperRangeFlags[1] = 1;
    return true;
}

// Writes two vertices per point into the slot bound by BeginPolygonTrails, walking the ring from
// its head, then draws one strip for each stretch between breaks.
bool GFXDevice::DrawPolygonTrail(const GFXPolygonTrailInstance* trail, f32 opacity)
{
    if (trail == nullptr || trail->GetPointCount() == 0 || trail->GetPolygonTrail() == nullptr)
        return true;
    Context* c = GetCurrentContext();
    HelperBuffer& helper = internal.aHelperBuffers[kHelperTrails];
    if (c == nullptr || helper.pBuffer == nullptr)
        return true;
    GFXVertexBuffer& buffer = *helper.pBuffer;
    const GFXPolygonTrail& settings = *trail->GetPolygonTrail();
    const u32 capacity = trail->GetCapacity();
    // The slot holds 2N + 2 vertices of at most this many points: a longer trail is drawn by
    // its newest points.
    const u32 limit = std::min<u32>((buffer.GetVertexCount() - 2) / 2, 1023u);
    const u32 total = trail->GetPointCount();
    const u32 skipped = total > limit ? total - limit : 0;
    const u32 points = total - skipped;
    // The spare pair is for the point repeated where the ring wraps, which happens at most once.
    // Ten points reserve 22 vertices, and 1023 points reserve 2048.
    const u32 wanted = 2 * points + 2;
    u32 start = 0;
    if (!LockRange(helper, wanted, start))
        return true;
    SetupMatrices();
    GFXTexture* texture = settings.GetTexture();
    Bind(*c, 0, texture != nullptr ? texture : internal.pWhiteTexture);
    UnbindFrom(*c, 1);
    c->SetStage(0, &Stage::iMinFilter, texture != nullptr ? MinFilterFor(kMinFilterTextured, texture) : kMinFilterPlain,
                Context::kStageMinFilter);
    c->SetState(&S::iBlendDst,
                settings.Has(GFXPolygonTrail::AdditiveBlend) ? u32(Context::kBlendOne) : u32(Context::kBlendInvSrcAlpha),
                Context::kDirtyBlendDst);
    if (buffer.IsFixedPoint()) {
        buffer.Unlock();
        return true;
    }
    const bool bgra = caps.bColorBGRA != 0;
    const bool ringCoordinates = settings.Has(GFXPolygonTrail::RingTextureCoordinates);
    const f32 key = f32(settings.iColorKey) / 255.0f;
    const f32 life = settings.fPointLife;
    auto channel = [](u32 color, u32 shift) { return f32((color >> shift) & 0xFF) / 255.0f; };
    // The colour runs from entry 0 to 1 until the key, then from 1 to 2. With iColorKey 51 the key
    // is 0.2, so an age of 0.1 lies halfway through the first part and 0.6 halfway through the
    // second.
    auto pointColor = [&](f32 a) {
        u32 from = settings.aColors[1], to = settings.aColors[2];
        f32 w;
        if (a < key) {
            from = settings.aColors[0], to = settings.aColors[1];
            w = key > 0.0f ? a / key : 1.0f;
        } else {
            // A key of 1 leaves no second part, and the test avoids dividing zero by zero at the
            // end of life.
            w = key < 1.0f ? (a - key) / (1.0f - key) : 1.0f;
        }
        u32 result = 0;
        for (u32 shift = 0; shift < 32; shift += 8) {
            const u32 first = u32(std::min(channel(from, shift) * (1.0f - w), 1.0f) * 255.0f);
            const u32 second = u32(std::min(channel(to, shift) * w, 1.0f) * 255.0f);
            result |= std::min(first + second, 255u) << shift;
        }
        const f32 alpha = f32(result & 0xFF) * opacity;
        return (result & 0xFFFFFF00u) | (alpha > 0.0f ? std::min<u32>(u32(alpha), 255u) : 0u);
    };

    // Holds the end of each run as a vertex offset from start. With at most 1023 points there is
    // room for a break at each one.
    u32 strips[1024];
    u32 stripCount = 0;
    u32 vertex = start;
    auto writePair = [&](const GFXPolygonTrailInstance::Point& point, f32 v) {
        // Age is taken as a fraction of the point's life and held at 1. Without a positive life
        // the point is treated as fully aged.
        const f32 a = life > 0.0f ? std::min(point.fAge / life, 1.0f) : 1.0f;
        const u32 bytes = VertexColor(pointColor(a < 0.0f ? 0.0f : a), bgra);
        // This simplifies to a * (1 - fEndWidth) / 2, the share cut from each side. A new point
        // keeps its full width; at a = 1 an end width of 0 brings both vertices together in the
        // middle, and at a = 0.5 an end width of 0.5 leaves three quarters of the width.
        const f32 t = (a - (settings.fEndWidth * a + 1.0f)) * 0.5f + 0.5f;
        const Vector3 across = point.vPoint1 - point.vPoint0;
        buffer.SetPosition(vertex, point.vPoint0 + across * t);
        buffer.SetColor(vertex, bytes);
        buffer.SetTexCoord(vertex, Vector2(0.0f, v));
        ++vertex;
        buffer.SetPosition(vertex, point.vPoint1 - across * t);
        buffer.SetColor(vertex, bytes);
        buffer.SetTexCoord(vertex, Vector2(1.0f, v));
        ++vertex;
    };
    const u32 head = trail->GetHead();
    for (u32 k = 0; k < points; ++k) {
        const u32 order = skipped + k;
        const u32 index = (head + order) % capacity;
        const GFXPolygonTrailInstance::Point& point = trail->GetPoints()[index];
        // Ring coordinates tie v to the point's place in the ring, so the texture stays with a
        // point while others come and go. Otherwise v follows the order in the trail and shifts as
        // the trail changes.
        const f32 v = ringCoordinates ? f32(index) / f32(capacity) : f32(order) / f32(total);
        writePair(point, v);
        if (point.iBreak == 1 && stripCount < 1024)
            strips[stripCount++] = vertex - start;
        // The texture closes at 1 before the wrapped part of the ring starts again at 0.
        if (ringCoordinates && index == capacity - 1 && k + 1 < points) {
            // With a capacity of 8, v goes from 0.875 to 1 here, and the next turn of the loop
            // writes the same point again at 0. A trail that ends on the last place of the ring
            // gets no extra pair.
            writePair(trail->GetPoints()[0], 1.0f);
        }
    }
    buffer.Unlock();
    const u32 written = vertex - start;
    if (written <= 2)
        return true;
    iPrimitiveType = 1;
    u32 runStart = 0;
    auto drawRun = [&](u32 runEnd) {
        // A run of one pair makes no triangle and is skipped. The same test drops the empty run
        // left when the last point is itself a break.
        if (runEnd > runStart + 2) {
            helper.iFirst = start + runStart;
            helper.iEnd = start + runEnd;
            DrawPrimitives();
        }
        runStart = runEnd;
    };
    for (u32 i = 0; i < stripCount; ++i)
        drawRun(strips[i]);
    drawRun(written);
    // The runs narrowed the range for their own draws. It is set back to the whole trail so that
    // the next one is appended after all of its vertices, even if the last run was too short to
    // draw.
    helper.iFirst = start;
    helper.iEnd = start + written;
    return true;
}

bool GFXDevice::EndPolygonTrails()
{
    ReleaseEffectBuffers();
    aHelperRangeFlags[1] = 0;
    return true;
}

// Vegetation ---------------------------------------------------------------------------------

bool GFXDevice::BeginVegetation()
{
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return false;
    c->Reset();
    if (!ReserveHelperBuffer(kHelperVegetation, kVegetationVertices))
        return false;
    DropIndexAndThirdStream();
    BindHelperForDrawing(kHelperVegetation);
    SetupViewport();
    SetupContextStates();
    SetupVertexStreams();
    // This pass writes depth, unlike the other two, so the alpha test must discard the clear parts
    // of a quad before they can hide what lies behind them.
    EffectStates(*c, true, true, true, true, Context::kShadeFlat);
    if (iDriverType == kDriverTypeGLES2) {
        if (!UseEffectPrograms(0, 98))
            return false;
    } else {
        ModulateStage0(*c);
        UnbindFrom(*c, 1);
    }
    Sampler(*c, 0, Context::kWrapClamp, Context::kWrapClamp, kMinFilterTextured, kMagLinear);
    aHelperRangeFlags[2] = 1;
    return true;
}

bool GFXDevice::DrawVegetationQuads(const VegetationItem* items, u32 count, GFXTexture* texture, u8 filtering,
                                    f32 alphaReference, f32 swayAmplitude, f32 swaySpeed)
{
    if (items == nullptr || count == 0)
        return true;
    Context* c = GetCurrentContext();
    HelperBuffer& helper = internal.aHelperBuffers[kHelperVegetation];
    if (c == nullptr || helper.pBuffer == nullptr)
        return true;
    GFXVertexBuffer& buffer = *helper.pBuffer;
    Bind(*c, 0, texture);
    c->SetState(&S::fAlphaRef, alphaReference, Context::kDirtyAlphaRef);
    // Each row is a minifying and a magnifying filter code, picked by filtering. A value of 5 or
    // more keeps the filters already set on the stage.
    static const u32 kFilters[5][2] = {{24, 29}, {27, 30}, {28, 30}, {23, 29}, {26, 30}};
    if (filtering < 5) {
        c->SetStage(0, &Stage::iMinFilter, MinFilterFor(kFilters[filtering][0], texture), Context::kStageMinFilter);
        c->SetStage(0, &Stage::iMagFilter, kFilters[filtering][1], Context::kStageMagFilter);
    }
    const u32 perQuad = caps.bQuadPrimitives ? 4 : 6;
    const u32 chunkLimit = buffer.GetVertexCount() / perQuad;
    // A chunk of zero items would never advance the loop below.
    if (chunkLimit == 0)
        return true;
    const f32 r = oTimer.GetElapsed() * swaySpeed;
    // Sway is applied once, either by the vertex program or to the positions below, never by both.
    const bool programSway = swayAmplitude > 0.0f && iDriverType == kDriverTypeGLES2;
    const bool processorSway = swayAmplitude > 0.0f && !programSway;
    const bool bgra = caps.bColorBGRA != 0;
    // The quad stands on its origin, one unit wide and one high. Corners 2 and 3 are the top ones,
    // and only they are moved by the sway on the processor, so the foot stays in place.
    const Vector3 unit[4] = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0.5f, 1, 0}, {-0.5f, 1, 0}};
    const u32 order[6] = {0, 1, 2, 3, 0, 2};
    for (u32 done = 0; done < count;) {
        const u32 n = std::min(count - done, chunkLimit);
        u32 start = 0;
        if (!LockRange(helper, perQuad * n, start)) {
            // The items are counted as done even when the buffer could not be locked; otherwise
            // the loop would try the same chunk forever.
            done += n;
            continue;
        }
        if (buffer.IsFixedPoint()) {
            buffer.Unlock();
            done += n;
            continue;
        }
        u32 vertex = start;
        for (u32 i = 0; i < n; ++i) {
            const VegetationItem& item = items[done + i];
            Vector3 p[4];
            for (u32 k = 0; k < 4; ++k)
                p[k] = item.mTransform.TransformPoint(unit[k]);
            if (processorSway) {
                // The corner's own position shifts the phase, so plants in different places move
                // out of step. The product of the two waves stays within -1..1, so the offset
                // along each axis is at most swayAmplitude.
                const f32 top = std::cos(r + p[2].x) * std::sin(r + p[2].z) * swayAmplitude;
                p[2] += Vector3(top, top, top);
                const f32 left = std::sin(r + p[3].x) * std::cos(r + p[3].z) * swayAmplitude;
                p[3] += Vector3(left, left, left);
            }
            const u32 bytes = VertexColor(item.iColor, bgra);
            for (u32 k = 0; k < perQuad; ++k) {
                buffer.SetPosition(vertex, p[order[k]]);
                buffer.SetColor(vertex, bytes);
                ++vertex;
            }
        }
        buffer.Unlock();
        helper.iFirst = start;
        helper.iEnd = start + perQuad * n;
        if (programSway) {
            // The program gets the same time phase and amplitude that the processor branch uses,
            // and must have them before the chunk is drawn.
            c->SetConstant(1, 64, 64, r, swayAmplitude, 0.0f, 1.0f);
            c->SetConstant(1, 65, 65, 1.0f, -0.16161616f, 0.0083333f, -0.00019841f);
            c->SetConstant(1, 66, 66, -0.5f, 0.041666664f, -0.0013888889f, 0.000024801588f);
            UseEffectPrograms(0, 98);
        }
        iPrimitiveType = 0;
        DrawPrimitives();
        done += n;
    }
    return true;
}

bool GFXDevice::EndVegetation()
{
    ReleaseEffectBuffers();
    aHelperRangeFlags[2] = 0;
    return true;
}

} // namespace Corvane::EngineCore
