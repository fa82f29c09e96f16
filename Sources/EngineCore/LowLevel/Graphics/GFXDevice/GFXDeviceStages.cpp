// GFXDevice: the material's maps bound to texture stages with their samplers and coordinates,
// the fixed-function combination of the twelve combine modes, and the programmable material
// constants.
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDraw.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"

#include <cmath>

namespace Corvane::EngineCore {

using namespace GFXDeviceDraw;
using Context = GFXDeviceContext;
using Stage = GFXDeviceContext::Stage;

namespace {

// Marks an argument the combination does not use; the operation helpers then leave that argument
// of the stage alone.
constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kPrimary = Context::kSourcePrimary, kPrevious = Context::kSourcePrevious,
              kConstant = Context::kSourceConstant, kTexture = Context::kSourceTexture,
              kTexture0 = Context::kSourceTexture0, kTexture1 = Context::kSourceTexture1;
// kOffset is the colour operation of the second map in mode 5 and works with the stage's
// aOffsetMatrix.
constexpr u32 kModulate = Context::kOpModulate, kModulate2x = Context::kOpModulate2x, kAdd = Context::kOpAdd,
              kInterpolate = Context::kOpInterpolate, kReplace = Context::kOpReplace, kOffset = 5;

// Only the arguments a combination names are written; the others keep their values.
void ColorOp(Context& c, u32 stage, u32 op, u32 a0, u32 a1 = kNone, u32 a2 = kNone)
{
    c.SetStage(stage, &Stage::iColorOp, op, Context::kStageColorOp);
    c.SetStage(stage, &Stage::iColorArg0, a0, Context::kStageColorArg0);
    if (a1 != kNone)
        c.SetStage(stage, &Stage::iColorArg1, a1, Context::kStageColorArg1);
    if (a2 != kNone)
        c.SetStage(stage, &Stage::iColorArg2, a2, Context::kStageColorArg2);
}

// Follows the same rule as ColorOp. There is no third argument because no combination here
// interpolates alpha.
void AlphaOp(Context& c, u32 stage, u32 op, u32 a0, u32 a1 = kNone)
{
    c.SetStage(stage, &Stage::iAlphaOp, op, Context::kStageAlphaOp);
    c.SetStage(stage, &Stage::iAlphaArg0, a0, Context::kStageAlphaArg0);
    if (a1 != kNone)
        c.SetStage(stage, &Stage::iAlphaArg1, a1, Context::kStageAlphaArg1);
}

// A stage that holds no texture is left untouched. Otherwise iStageCount is raised to cover the
// stage, so that the removal counts as part of the stages in use; nothing in this file lowers that
// count.
void Unbind(Context& c, u32 stage)
{
    Stage& s = c.aStages[stage];
    if (s.iTexture == 0)
        return;
    s.iTexture = 0;
    s.iTextureFlags = 0;
    if (c.iStageCount < stage + 1)
        c.iStageCount = stage + 1;
}

void UnbindFrom(Context& c, u32 first, u32 units)
{
    // The device may report more units than the context has stages, so the limit keeps the loop
    // inside aStages.
    const u32 limit = units < Context::kMaxStages ? units : Context::kMaxStages;
    for (u32 stage = first; stage < limit; ++stage)
        Unbind(c, stage);
}

// The row-vector matrix of uv -> ((uv - centre) R + centre) S-ish transform of the stage:
// scale and offset, or a rotation about the centre followed by the scale, and the offset carried
// through the same rotation and scale.
Matrix44 TextureMatrix(f32 su, f32 sv, f32 ou, f32 ov, const Vector3& rotation)
{
    // Only the 2x2 part and the translation are written below, so the code relies on a new
    // Matrix44 being the identity.
    Matrix44 m;
    // Without a rotation the offset is added after the scale: u = 0.5 with scale 2 and offset 0.25
    // gives 1.25.
    if (std::fabs(rotation.z) < 1e-6f) {
        m.m[0] = su;
        m.m[5] = sv;
        m.m[12] = ou;
        m.m[13] = ov;
        return m;
    }
    const f32 c = std::cos(rotation.z), s = std::sin(rotation.z);
    // The angle is in radians, and x and y of the rotation are the centre. With row vectors, u' =
    // u * a + v * cc and v' = u * b + v * d, which is what carry computes for a point without
    // translation.
    const f32 a = c * su, b = s * sv, cc = -s * su, d = c * sv;
    auto carry = [&](f32 x, f32 y, f32& outX, f32& outY) {
        outX = x * a + y * cc;
        outY = x * b + y * d;
    };
    f32 tx, ty, px, py;
    carry(-rotation.x, -rotation.y, tx, ty);
    carry(ou, ov, px, py);
    m.m[0] = a;
    m.m[1] = b;
    m.m[4] = cc;
    m.m[5] = d;
    // The centre is moved to the origin, transformed and moved back. A quarter turn about (0.5,
    // 0.5) with scale 1 gives a = 0, b = 1, cc = -1, d = 0, hence a translation of (1, 0): the
    // centre stays in place and (0, 0) lands on (1, 0).
    m.m[12] = tx + rotation.x + px;
    m.m[13] = ty + rotation.y + py;
    return m;
}

// The 16 values are four planes of four coefficients, one plane per generated coordinate.
void SetPlanes(Context& c, u32 stage, const f32 (&planes)[16])
{
    Stage& s = c.aStages[stage];
    for (u32 i = 0; i < 16; ++i)
        s.mTexGenPlanes[i] = planes[i];
    if (c.iStageCount < stage + 1)
        c.iStageCount = stage + 1;
}

} // namespace

// Stage set-ups -----------------------------------------------------------------------------

namespace {

// What a map set-up binds: the texture and whether it may use mip-maps.
struct MapChoice {
    GFXTexture* texture = nullptr;
    bool noMipmaps = false;
    // Turns repeating or mirrored addressing into clamping in SetupStageSampler.
    bool forceClamp = false;
    // Makes BindMapStage fit the coordinates to the viewport of the current render target.
    bool renderTarget = false;
};

} // namespace

// Common end of the four map set-ups. It binds the chosen texture or the white one, returns the
// stage to plain vertex coordinates, sets the sampler and, for the two effect maps, applies the
// offset, scale and rotation of the draw. Normal and specular maps pass index 2 or 3 and keep
// untransformed coordinates.
static bool BindMapStage(GFXDevice& device, u32 stage, MapChoice choice, u32 mapIndex)
{
    Context* c = device.GetCurrentContext();
    if (c == nullptr)
        return true;
    GFXTexture* texture = choice.texture;
    // A single-level texture must not get a mip-mapping filter, since OpenGL treats a texture with
    // absent levels as incomplete.
    if (texture != nullptr && texture->GetMipCount() < 2)
        choice.noMipmaps = true;
    // White is neutral in a multiplication, so a map that is absent or has no device handle yet
    // leaves the other factor of a modulate stage unchanged.
    if (texture == nullptr || texture->GetDeviceHandle() == 0)
        texture = device.GetInternals().pWhiteTexture;
    const u64 handle = texture != nullptr ? texture->GetDeviceHandle() : 0;
    Stage& s = c->aStages[stage];
    if (s.iTexture != handle) {
        s.iTexture = handle;
        s.iTextureFlags = texture != nullptr ? texture->GetTextureFlags() : 0;
        if (c->iStageCount < stage + 1)
            c->iStageCount = stage + 1;
    }
    // Clears the coordinate source and matrix left by an earlier draw. SetupStageTexCoords returns
    // without touching the matrix when the transform is the identity, so it depends on this reset
    // having come first.
    c->SetStage(stage, &Stage::iTexCoordSource, u32(Context::kTexCoordVertex), Context::kStageTexCoordSource);
    c->SetStage(stage, &Stage::bTextureMatrix, 0u, Context::kStageTextureMatrix);
    device.SetupStageSampler(device.inputs.pMaterial, stage, choice.noMipmaps, choice.forceClamp);
    if (mapIndex < 2) {
        const GFXMaterial* material = device.inputs.pMaterial;
        const GFXMapModifier* modifier = material == nullptr ? nullptr
                                         : mapIndex == 0     ? material->GetEffectMap0Modifiers()
                                                             : material->GetEffectMap1Modifiers();
        Vector2 offset = device.inputs.aMapOffsets[mapIndex];
        Vector2 scale = device.inputs.aMapScales[mapIndex];
        if (choice.renderTarget && device.pCurrentRenderTarget != nullptr) {
            GFXRenderTarget::Viewport r = device.pCurrentRenderTarget->GetViewport();
            // With pixel-addressed render maps the coordinates run in texels, so the viewport
            // fractions are multiplied by the target size: half of a 1024 wide target becomes 512.
            if (device.caps.bPixelRenderMaps) {
                r.x *= device.iTargetWidth;
                r.width *= device.iTargetWidth;
                r.y *= device.iTargetHeight;
                r.height *= device.iTargetHeight;
            }
            // Places the 0 to 1 range of the map on the part of the texture that the viewport
            // covers.
            scale = {r.width * scale.x, r.height * scale.y};
            offset = {r.x + offset.x, r.y + offset.y};
            // Turns v upside down for targets stored bottom row first. For a full viewport in
            // fractions, scale 1 and offset 0 become -1 and 1, so v = 0.25 reads at 0.75.
            if (device.caps.bBottomUpTargets) {
                offset.y += 1.0f;
                scale.y = -scale.y;
            }
        }
        device.SetupStageTexCoords(modifier, offset, scale, device.inputs.aMapRotations[mapIndex], stage);
    }
    return true;
}

static MapChoice OverrideChoice(GFXDevice& device, u32 slot)
{
    MapChoice choice;
    choice.texture = OverrideTexture(device.inputs.aMapOverrideKinds[slot], device.inputs.apMapOverrides[slot],
                                     device.fTime, choice.noMipmaps);
    // The flag comes from the override lookup. Without an override it is cleared, so that the
    // material's own map decides about mip-maps.
    if (choice.texture == nullptr)
        choice.noMipmaps = false;
    return choice;
}

// An override of the draw wins over the material's map, and the render target comes in only when
// there is no override. If nothing supplies a texture, BindMapStage falls back to white.
bool GFXDevice::SetupEffectMap0Stage(u32 stage)
{
    MapChoice choice = OverrideChoice(*this, 0);
    const GFXMaterial* material = inputs.pMaterial;
    if (choice.texture == nullptr && material != nullptr) {
        const GFXMapKind kind = material->GetEffectMap0Kind();
        // These kinds are sampled without mip-maps, whatever filter mode the material asks for.
        if (kind == kMapKindRenderMap || kind == kMapKindPixelMap || kind == kMapKindMovie)
            choice.noMipmaps = true;
        if (kind != kMapKindNone && !material->IsEffectMap0FromRenderTarget()) {
            // Only a texture clip is asked for its frame at the current time; the other kinds get
            // time 0.
            choice.texture = material->GetEffectMap0Texture(kind == kMapKindTextureClip ? fTime : 0.0f);
        } else if (material->IsEffectMap0FromRenderTarget()) {
            // The render target's colour, brought up to date; while a render map or effect
            // buffer is bound the white texture stands in.
            choice.texture = IsDrawingRenderMap() || pCurrentRenderTarget == nullptr
                                 ? internal.pWhiteTexture
                                 : pCurrentRenderTarget->GetColorTexture(true);
            // The viewport may cover the whole target, and repeating would then bring in texels
            // from the opposite edge, so addressing is clamped.
            choice.forceClamp = true;
            choice.renderTarget = true;
        }
    }
    return BindMapStage(*this, stage, choice, 0);
}

// Works like the first effect map, with overrides from slot 1, but it has no render target source,
// so clamping and the viewport mapping are not used.
bool GFXDevice::SetupEffectMap1Stage(u32 stage)
{
    MapChoice choice = OverrideChoice(*this, 1);
    const GFXMaterial* material = inputs.pMaterial;
    if (choice.texture == nullptr && material != nullptr) {
        const GFXMapKind kind = material->GetEffectMap1Kind();
        if (kind == kMapKindRenderMap || kind == kMapKindPixelMap || kind == kMapKindMovie)
            choice.noMipmaps = true;
        if (kind != kMapKindNone)
            choice.texture = material->GetEffectMap1Texture(kind == kMapKindTextureClip ? fTime : 0.0f);
    }
    return BindMapStage(*this, stage, choice, 1);
}

// Uses override slot 2 and then the material's normal map. If both are absent the stage still gets
// the white texture, so callers decide beforehand whether the stage is wanted.
bool GFXDevice::SetupNormalMapStage(u32 stage)
{
    MapChoice choice = OverrideChoice(*this, 2);
    if (choice.texture == nullptr && inputs.pMaterial != nullptr)
        choice.texture = inputs.pMaterial->GetNormalMapTexture();
    return BindMapStage(*this, stage, choice, 2);
}

bool GFXDevice::SetupSpecularMapStage(u32 stage)
{
    MapChoice choice = OverrideChoice(*this, 3);
    if (choice.texture == nullptr && inputs.pMaterial != nullptr)
        choice.texture = inputs.pMaterial->GetSpecularMapTexture();
    return BindMapStage(*this, stage, choice, 3);
}

bool GFXDevice::SetupLightmapStage(u32 stage)
{
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return true;
    const auto* lightmap = static_cast<GFXTexture*>(inputs.pLightMapTexture);
    const u64 handle = lightmap != nullptr ? lightmap->GetDeviceHandle() : 0;
    Stage& s = c->aStages[stage];
    if (s.iTexture != handle) {
        s.iTexture = handle;
        s.iTextureFlags = lightmap != nullptr ? lightmap->GetTextureFlags() : 0;
    }
    if (c->iStageCount < stage + 1)
        c->iStageCount = stage + 1;
    c->SetStage(stage, &Stage::iTexCoordSource, u32(Context::kTexCoordVertex), Context::kStageTexCoordSource);
    c->SetStage(stage, &Stage::bTextureMatrix, 0u, Context::kStageTextureMatrix);
    c->SetStage(stage, &Stage::iWrapU, u32(Context::kWrapClamp), Context::kStageWrapU);
    c->SetStage(stage, &Stage::iWrapV, u32(Context::kWrapClamp), Context::kStageWrapV);
    c->SetStage(stage, &Stage::iMinFilter, 26u, Context::kStageMinFilter);
    c->SetStage(stage, &Stage::iMagFilter, u32(Context::kMagLinear), Context::kStageMagFilter);
    // The lightmap's own record: its offset and scale set by SetTextureCoordinateTransform.
    const GFXDevice::TexCoordTransform* t = inputs.aTexCoordTransform;
    const u8 mask = inputs.iTexCoordTransformMask;
    // Bits 1 and 2 of the mask supply the offset in u and v, bits 4 and 8 the scale; an absent
    // part stays neutral. A mask of 5 thus moves and scales u and leaves v alone. The stage limit
    // keeps the vertex feature index between 28 and 35.
    if (mask != 0 && stage < 8) {
        const f32 ou = (mask & 1) ? t[0].fValue : 0.0f, ov = (mask & 2) ? t[1].fValue : 0.0f;
        const f32 su = (mask & 4) ? t[2].fValue : 1.0f, sv = (mask & 8) ? t[3].fValue : 1.0f;
        c->aStages[stage].mTextureMatrix = TextureMatrix(su, sv, ou, ov, {0.0f, 0.0f, 0.0f});
        // The matrix is written straight into the stage, past SetStage, so its dirty bit has to be
        // raised by hand.
        c->aStages[stage].iStageDirty |= Context::kStageTextureMatrix;
        c->aStages[stage].bTextureMatrix = 1;
        aVertexFeatures[28 + stage] = 1;
    }
    return true;
}

// Binds the white texture for combinations that need a stage for its arithmetic rather than for a
// map. Filtering and wrapping cannot change a uniform texture, so the simplest settings are used.
bool GFXDevice::SetupNeutralStage(u32 stage)
{
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return true;
    const GFXTexture* white = internal.pWhiteTexture;
    const u64 handle = white != nullptr ? white->GetDeviceHandle() : 0;
    Stage& s = c->aStages[stage];
    if (s.iTexture != handle) {
        s.iTexture = handle;
        s.iTextureFlags = white != nullptr ? white->GetTextureFlags() : 0;
    }
    if (c->iStageCount < stage + 1)
        c->iStageCount = stage + 1;
    c->SetStage(stage, &Stage::iTexCoordSource, u32(Context::kTexCoordVertex), Context::kStageTexCoordSource);
    c->SetStage(stage, &Stage::bTextureMatrix, 0u, Context::kStageTextureMatrix);
    c->SetStage(stage, &Stage::iWrapU, u32(Context::kWrapRepeat), Context::kStageWrapU);
    c->SetStage(stage, &Stage::iWrapV, u32(Context::kWrapRepeat), Context::kStageWrapV);
    c->SetStage(stage, &Stage::iMinFilter, 23u, Context::kStageMinFilter);
    c->SetStage(stage, &Stage::iMagFilter, u32(Context::kMagNearest), Context::kStageMagFilter);
    return true;
}

void GFXDevice::SetupStageSampler(const GFXMaterial* material, u32 stage, bool noMipmaps, bool forceClamp)
{
    Context* c = GetCurrentContext();
    // Without a material the stage keeps the sampler settings it already has.
    if (c == nullptr || material == nullptr)
        return;
    const u8 addressing = material->iTextureAddressingMode;
    // Zero means that no mode was chosen: addressing modes above 2 leave the wrap of the stage as
    // it is.
    u32 wrap = 0;
    if (addressing == 0)
        wrap = forceClamp ? Context::kWrapClamp : Context::kWrapRepeat;
    else if (addressing == 1)
        wrap = Context::kWrapClamp;
    else if (addressing == 2)
        wrap = forceClamp ? Context::kWrapClamp : Context::kWrapMirroredRepeat;
    if (wrap != 0) {
        c->SetStage(stage, &Stage::iWrapU, wrap, Context::kStageWrapU);
        c->SetStage(stage, &Stage::iWrapV, wrap, Context::kStageWrapV);
    }
    const bool linear = caps.bLinearFiltering != 0;
    const f32 bias = noMipmaps ? 0.0f : fMipmapBias;
    u32 minFilter = 0, magFilter = 0, anisotropy = iAnisotropyLevel;
    f32 lodBias = bias;
    // Modes 1 and 2 differ only in the minification filter used with mip-maps. Modes 3 and 4
    // disregard noMipmaps and take no LOD bias. Modes 0 and 3 also force anisotropy to 1, while 1,
    // 2 and 4 keep the device level. An unknown mode keeps its filters but still receives
    // anisotropy and bias.
    switch (material->iTextureFilteringMode) {
    case 0: minFilter = noMipmaps ? 23 : 24; magFilter = 29; anisotropy = 1; break;
    case 1:
    case 2:
        if (linear) {
            minFilter = noMipmaps ? 26 : (material->iTextureFilteringMode == 1 ? 27 : 28);
            magFilter = 30;
        } else {
            minFilter = noMipmaps ? 23 : 24;
            magFilter = 29;
        }
        break;
    case 3: minFilter = 23; magFilter = 29; anisotropy = 1; lodBias = 0.0f; break;
    case 4: minFilter = linear ? 26 : 23; magFilter = linear ? 30 : 29; lodBias = 0.0f; break;
    default: break;
    }
    if (minFilter != 0) {
        c->SetStage(stage, &Stage::iMinFilter, minFilter, Context::kStageMinFilter);
        c->SetStage(stage, &Stage::iMagFilter, magFilter, Context::kStageMagFilter);
    }
    c->SetStage(stage, &Stage::iMaxAnisotropy, anisotropy, Context::kStageMaxAnisotropy);
    c->SetStage(stage, &Stage::fLodBias, lodBias, Context::kStageLodBias);
}

void GFXDevice::SetupStageTexCoords(const GFXMapModifier* modifier, const Vector2& offset, const Vector2& scale,
                                    const Vector3& rotation, u32 stage)
{
    Context* c = GetCurrentContext();
    if (c == nullptr || stage >= Context::kMaxStages)
        return;
    // Selects where the coordinates come from: 0 keeps those of the vertices, 1 uses source 32, 2
    // to 4 project along an axis in world space, 5 projects from the screen, and 6 to 8 project
    // along an axis in object space. The matching vertex feature at 20 + stage has to agree with
    // the source set here.
    const u8 kind = modifier != nullptr ? modifier->iTexCoordMode : 0;
    // Each row is a plane whose dot product with the position gives one coordinate. The first set
    // takes (x, y) as the texture coordinates, the second (y, z) and the third (x, z).
    static const f32 kBase[3][16] = {
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    };
    if (kind == 1) {
        c->SetStage(stage, &Stage::iTexCoordSource, 32u, Context::kStageTexCoordSource);
        aVertexFeatures[20 + stage] = 1;
    } else if (kind >= 2 && kind <= 4) {
        // Planes on the world position, carried back onto the object position.
        const f32* base = kBase[kind - 2];
        const f32* w = inputs.mWorld.m;
        f32 planes[16];
        // Each plane is multiplied by the world matrix, so that applying it to the object position
        // gives the result of the base plane on the world position. With the first set and a world
        // translation of 10 along x, planes[3] becomes 10 and the first coordinate is x + 10. The
        // texture therefore stays put in the world while the object moves through it.
        for (u32 i = 0; i < 4; ++i)
            for (u32 j = 0; j < 4; ++j)
                planes[4 * i + j] = base[4 * i] * w[4 * j] + base[4 * i + 1] * w[4 * j + 1] +
                                    base[4 * i + 2] * w[4 * j + 2] + base[4 * i + 3] * w[4 * j + 3];
        SetPlanes(*c, stage, planes);
        c->SetStage(stage, &Stage::iTexCoordSource, 35u, Context::kStageTexCoordSource);
        aVertexFeatures[20 + stage] = 2;
    } else if (kind >= 6 && kind <= 8) {
        // The base planes act on the object position unchanged, so the texture moves with the
        // object.
        const f32(&base)[16] = kBase[kind - 6];
        SetPlanes(*c, stage, base);
        c->SetStage(stage, &Stage::iTexCoordSource, 35u, Context::kStageTexCoordSource);
        aVertexFeatures[20 + stage] = 2;
    } else if (kind == 5) {
        // The GLES driver type needs the whole chain from object space to clip space; the others
        // take the projection alone.
        Matrix44 toScreen = inputs.mProjection;
        if (iDriverType == kDriverTypeGLES)
            toScreen = Matrix44::Multiply(inputs.mProjection, Matrix44::Multiply(inputs.mView, inputs.mWorld));
        // Maps clip coordinates from -w..w to 0..w before the screen scale and offset apply. With
        // scale 1 and offset 0, x = -w gives 0 and x = w gives w, so the later division by w ends
        // in 0 to 1.
        Matrix44 bias;
        bias.m[0] = 0.5f * inputs.vScreenTexScale.x;
        bias.m[5] = 0.5f * inputs.vScreenTexScale.y;
        bias.m[12] = 0.5f * inputs.vScreenTexScale.x + inputs.vScreenTexOffset.x;
        bias.m[13] = 0.5f * inputs.vScreenTexScale.y + inputs.vScreenTexOffset.y;
        const Matrix44 m = Matrix44::Multiply(bias, toScreen);
        f32 planes[16];
        // Transposed on the way: a plane collects the coefficients of one output coordinate, which
        // lie four entries apart in the matrix.
        for (u32 i = 0; i < 4; ++i)
            for (u32 j = 0; j < 4; ++j)
                planes[4 * i + j] = m.m[4 * j + i];
        SetPlanes(*c, stage, planes);
        c->SetStage(stage, &Stage::iTexCoordSource, 36u, Context::kStageTexCoordSource);
        aVertexFeatures[20 + stage] = 3;
    }
    const u8 animated = modifier != nullptr ? modifier->iAnimatedMask : 0;
    const f32 seconds = fTime;
    f32 su = scale.x, sv = scale.y, ou = offset.x, ov = offset.y;
    // Waves multiply the scale but add to the offset, so an offset wave at zero and a scale wave
    // at one leave the set values alone.
    if (animated & 4)
        su *= Math::EvaluateWave(modifier->oScaleU, seconds);
    if (animated & 8)
        sv *= Math::EvaluateWave(modifier->oScaleV, seconds);
    if (animated & 1)
        ou += Math::EvaluateWave(modifier->oOffsetU, seconds);
    if (animated & 2)
        ov += Math::EvaluateWave(modifier->oOffsetV, seconds);
    // An identity transform needs no matrix. The mask is tested rather than the resulting values,
    // so an animated map keeps its matrix even at a moment when its waves are neutral.
    if (animated == 0 && offset.x == 0.0f && offset.y == 0.0f && scale.x == 1.0f && scale.y == 1.0f &&
        std::fabs(rotation.z) < 1e-6f)
        return;
    c->aStages[stage].mTextureMatrix = TextureMatrix(su, sv, ou, ov, rotation);
    c->aStages[stage].iStageDirty |= Context::kStageTextureMatrix;
    c->SetStage(stage, &Stage::bTextureMatrix, 1u, Context::kStageTextureMatrix);
    if (c->iStageCount < stage + 1)
        c->iStageCount = stage + 1;
    // Records that this stage has a matrix; it must be set together with bTextureMatrix.
    aVertexFeatures[28 + stage] = 1;
}

bool GFXDevice::SetupMaterialStages()
{
    // Must come first: both paths choose their stages from aFragmentFeatures. They also read
    // fOpacity and the other results of SetupBlending, so the context states have to be set up
    // before the material stages.
    ComputeFragmentFeatures();
    if (bUseFragmentPrograms)
        return SetupProgrammableMaterial();
    return SetupFixedFunctionCombiners();
}

// Fixed-function combination ----------------------------------------------------------------

bool GFXDevice::SetupFixedFunctionCombiners()
{
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return true;
    // The constant colour carries only the opacity, in its low byte; 0.5 becomes 127. The alpha
    // operations below read it as kConstant.
    i32 alpha = static_cast<i32>(fOpacity * 255.0f);
    alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
    c->SetState(&Context::State::iConstantColor, static_cast<u32>(alpha), 0);
    const u32 units = caps.iMaxTextureUnits;
    // A reference on purpose: when a mode falls back, the new value is stored in the feature array
    // as well.
    u8& mode = aFragmentFeatures[5];
    u32 next = 0;
    // Without combine stages only the first effect map can be shown, doubled where the device has
    // a 2x mode. Where it has none, SetupMaterialColors may already have doubled the colours.
    if (!caps.bCombineStages) {
        if (mode != 0)
            SetupEffectMap0Stage(next++);
        if (caps.bModulate2x && next > 0)
            c->SetStage(0u, &Stage::iColorOp, kModulate2x, Context::kStageColorOp);
        UnbindFrom(*c, next, units);
        return true;
    }
    if (mode > 11) {
        Log::Warning(LogCategory::Rendering, "FFP : Material texture combinaison not currently supported");
        UnbindFrom(*c, 0, units);
        return true;
    }
    const bool hasLightmap = aFragmentFeatures[13] != 0;
    // The lightmap is added to the vertex lighting, so a device without an add operation draws
    // without it.
    const bool lm = hasLightmap && caps.bCombineAdd;
    const bool crossbar = caps.bTextureEnvCrossbar != 0;
    const bool vertexAlpha = aFragmentFeatures[7] != 0;
    // The first stage has no previous result and starts from the primary colour.
    auto P = [](u32 stage) { return stage == 0 ? kPrimary : kPrevious; };
    // Runs ahead of the maps so that they multiply the sum of vertex light and lightmap. It reads
    // the primary colour directly and therefore has to be the first stage.
    auto lightmapStage = [&] {
        SetupLightmapStage(next);
        ColorOp(*c, next, kAdd, kPrimary, kTexture);
        AlphaOp(*c, next, kReplace, kPrimary);
        ++next;
    };
    // Final stage for modes that mix both maps before lighting: the mix is multiplied by the lit
    // colour, doubled, and its alpha by the opacity.
    auto tail = [&](u32 stage) {
        ColorOp(*c, stage, kModulate2x, kPrevious, kPrimary);
        AlphaOp(*c, stage, kModulate, kPrevious, kConstant);
    };
    // The three helpers bind at the next free stage, return its number and advance, so the order
    // of the calls decides the stage numbers.
    auto map0 = [&] { SetupEffectMap0Stage(next); return next++; };
    auto map1 = [&] { SetupEffectMap1Stage(next); return next++; };
    auto white = [&] { SetupNeutralStage(next); return next++; };
    // Runs at most twice. A mode the device cannot do restarts as mode 1, and mode 1 has no path
    // that falls back.
    for (;;) {
        bool fallBack = false;
        next = 0;
        switch (mode) {
        case 0: {
            if (lm)
                lightmapStage();
            const u32 s = white();
            ColorOp(*c, s, kModulate2x, P(s), kTexture);
            // The white map's alpha is neutral, so the result is the opacity alone unless the
            // vertices carry alpha.
            AlphaOp(*c, s, kModulate, kConstant, vertexAlpha ? kPrimary : kTexture);
            break;
        }
        case 1: {
            if (lm)
                lightmapStage();
            const u32 s = map0();
            ColorOp(*c, s, kModulate2x, P(s), kTexture);
            if (!vertexAlpha) {
                AlphaOp(*c, s, kModulate, kConstant, kTexture);
            } else if (!bMap0AlphaIsOpacity) {
                // The map's alpha is not opacity in this case, so it is left out.
                AlphaOp(*c, s, kModulate, kConstant, kPrimary);
            } else if (fOpacity > 0.999999f) {
                // At full opacity the constant would change nothing, which frees an argument and
                // lets vertex and map alpha meet in one stage.
                AlphaOp(*c, s, kModulate, kPrimary, kTexture);
            } else {
                // Three alpha factors need two stages, as each multiplies two. The extra stage
                // passes the colour through and brings in the vertex alpha; with no unit left,
                // only opacity and map alpha count.
                AlphaOp(*c, s, kModulate, kConstant, kTexture);
                if (next < units) {
                    const u32 w = white();
                    ColorOp(*c, w, kReplace, kPrevious);
                    AlphaOp(*c, w, kModulate, kPrevious, kPrimary);
                }
            }
            break;
        }
        case 2:
        case 8:
        case 9: {
            // A lightmap and two maps take three units.
            if (lm && units < 3) {
                fallBack = true;
                break;
            }
            if (lm)
                lightmapStage();
            const u32 s0 = map0();
            const u32 first = lm ? kPrevious : kPrimary;
            // The doubling must happen once over the chain. Mode 2 multiplies by both maps and
            // doubles at the second; modes 8 and 9 double here, because their second stage does
            // not multiply the colour.
            ColorOp(*c, s0, mode == 2 ? kModulate : kModulate2x, first, kTexture);
            AlphaOp(*c, s0, kModulate, kConstant, kTexture);
            const u32 s1 = map1();
            if (mode == 2) {
                ColorOp(*c, s1, kModulate2x, kPrevious, kTexture);
                AlphaOp(*c, s1, kReplace, kPrevious);
            } else if (mode == 8) {
                // Mode 8 takes only the alpha of the second map, as a further opacity mask.
                ColorOp(*c, s1, kReplace, kPrevious);
                AlphaOp(*c, s1, kModulate, kPrevious, kTexture);
            } else {
                ColorOp(*c, s1, kInterpolate, kPrevious, kTexture, kPrevious);
                AlphaOp(*c, s1, kModulate, kPrevious, kTexture);
            }
            break;
        }
        case 3:
        case 4:
        case 6:
        case 7: {
            const bool additive = mode == 6 || mode == 7;
            // Modes 6 and 7 need the add operation and give way to any lightmap; 3 and 4 give way
            // only to one that can be added. Without a crossbar the chain needs a third unit.
            if ((additive && (hasLightmap || !caps.bCombineAdd)) || (!additive && lm) || (!crossbar && units < 3)) {
                fallBack = true;
                break;
            }
            const u32 s0 = map0();
            // With a crossbar the first stage can read both textures, so two units are enough.
            // kTexture0 and kTexture1 name units, which match the two maps only because no
            // lightmap stage was placed before them.
            if (crossbar) {
                if (mode == 3)
                    ColorOp(*c, s0, kInterpolate, kTexture0, kTexture1, kPrimary);
                else if (mode == 4)
                    ColorOp(*c, s0, kInterpolate, kTexture1, kTexture0, kTexture1);
                else
                    ColorOp(*c, s0, kAdd, kTexture0, kTexture1);
                AlphaOp(*c, s0, kReplace, kTexture0);
                tail(map1());
            } else {
                // The same mix spread over three stages: the first passes on map 0, the second
                // mixes it with map 1, and a white stage applies light and opacity.
                ColorOp(*c, s0, kReplace, kTexture);
                AlphaOp(*c, s0, kReplace, kTexture);
                const u32 s1 = map1();
                if (mode == 3)
                    ColorOp(*c, s1, kInterpolate, kPrevious, kTexture, kPrimary);
                else if (mode == 4)
                    ColorOp(*c, s1, kInterpolate, kTexture, kPrevious, kTexture);
                else
                    ColorOp(*c, s1, kAdd, kTexture, kPrevious);
                AlphaOp(*c, s1, kReplace, kPrevious);
                tail(white());
            }
            break;
        }
        case 5: {
            if (!caps.bOffsetCombine || units < 3) {
                fallBack = true;
                break;
            }
            if (lm) {
                lightmapStage();
            } else {
                // Takes the place of the lightmap stage, passing on the lit colour and the
                // opacity, so the maps sit on stages 1 and 2 in both cases.
                const u32 w = white();
                ColorOp(*c, w, kReplace, kPrimary);
                AlphaOp(*c, w, kReplace, kConstant);
            }
            const u32 s0 = map0();
            ColorOp(*c, s0, kModulate2x, kPrevious, kTexture);
            AlphaOp(*c, s0, kModulate, kTexture, kPrevious);
            const u32 s1 = map1();
            const f32 e = inputs.pMaterial != nullptr ? inputs.pMaterial->fEffectParams[0] : 1.0f;
            // The offset strength comes from the first effect parameter, or 1 without a material.
            // A strength of 0.1 gives the matrix 0.1, -0.1, -0.1, 0.1.
            Stage& offsetStage = c->aStages[s1];
            offsetStage.aOffsetMatrix[0] = e;
            offsetStage.aOffsetMatrix[1] = -e;
            offsetStage.aOffsetMatrix[2] = -e;
            offsetStage.aOffsetMatrix[3] = e;
            // Set directly, as the offset operation takes no colour arguments; the arguments of
            // the stage keep their old values.
            c->SetStage(s1, &Stage::iColorOp, kOffset, Context::kStageColorOp);
            AlphaOp(*c, s1, kReplace, kPrevious);
            break;
        }
        // Modes 10 and 11 have no fixed-function form and are drawn as mode 1.
        default: fallBack = true; break;
        }
        if (!fallBack)
            break;
        mode = 1;
    }
    // Clears the units above the last one used, so that maps of an earlier draw do not take part.
    UnbindFrom(*c, next, units);
    return true;
}

// Programmable material -------------------------------------------------------------------

bool GFXDevice::SetupProgrammableMaterial()
{
    Context* c = GetCurrentContext();
    if (c == nullptr)
        return true;
    const u8* f = aFragmentFeatures;
    const u8 mode = f[5];
    u32 next = 0;
    // Stages are handed out without gaps in the order lightmap, effect maps, normal map, specular
    // map, so the number of a map depends on which others are present. Modes 5 and 10 put the
    // second effect map ahead of the first.
    if (f[13] || f[40])
        SetupLightmapStage(next++);
    if (mode == 1) {
        SetupEffectMap0Stage(next++);
    } else if (mode == 5 || mode == 10) {
        SetupEffectMap1Stage(next++);
        SetupEffectMap0Stage(next++);
    } else if (mode >= 2 && mode <= 11) {
        SetupEffectMap0Stage(next++);
        SetupEffectMap1Stage(next++);
    }
    if (f[11])
        SetupNormalMapStage(next++);
    if (f[10])
        SetupSpecularMapStage(next++);
    UnbindFrom(*c, next, caps.iMaxTextureUnits);

    // Offset scale for modes 5 and 10. It stays 1 for coordinates in fractions and becomes the
    // viewport size in pixels for pixel-addressed maps: a 1024 wide target with a half-width
    // viewport gives 512.
    f32 wx = 1.0f, wy = 1.0f;
    if ((mode == 5 || mode == 10) && f[27] && caps.bPixelRenderMaps && pCurrentRenderTarget != nullptr) {
        const GFXRenderTarget::Viewport& r = pCurrentRenderTarget->GetViewport();
        wx = iTargetWidth * r.width;
        wy = iTargetHeight * r.height;
    }
    if (mode == 10)
        wy *= 0.5f;
    constexpr u32 bank = 2;
    const f32 b = fEffectIntensity;
    c->SetConstant(bank, 0, 2, 0.0f, 0.0f, 0.0f, fOpacity);
    c->SetConstant(bank, 1, 0, wx * b, -(wy * b), 1.0f, fNormalIntensity);
    // Black fog in an additive pass, for the same reason as in SetupFog.
    const u32 fog = bAdditivePass ? 0u : inputs.iFogColor;
    c->SetConstant(bank, 2, 1, Channel(fog, 0) * kByteScale, Channel(fog, 1) * kByteScale,
                         Channel(fog, 2) * kByteScale, inputs.fFogDensity * 1.442695f);
    const GFXMaterial* material = inputs.pMaterial;
    const f32 shininess = material != nullptr ? Blend(material->iShininess * kByteScale, inputs.fShininessOverride,
                                                      inputs.fShininessOverrideFactor)
                                              : 0.0f;
    // Kept as a fraction, unlike the fixed-function exponent, but with the same lower limit of 1.
    const f32 exponent = 128.0f * shininess;
    c->SetConstant(bank, 3, 3, Channel(iEffectiveSpecular, 0) * kByteScale,
                         Channel(iEffectiveSpecular, 1) * kByteScale, Channel(iEffectiveSpecular, 2) * kByteScale,
                         exponent > 1.0f ? exponent : 1.0f);
    // Register 4 is written only when one of these features is on, yet it stays reserved: the
    // lights start at 5 either way.
    if (f[19] || f[20] || f[21] || f[22])
        c->SetConstant(bank, 4, 4, Channel(iEffectiveFresnel, 0) * kByteScale,
                             Channel(iEffectiveFresnel, 1) * kByteScale, Channel(iEffectiveFresnel, 2) * kByteScale,
                             Channel(iEffectiveFresnel, 3) * kByteScale);
    c->iConstant2Min = 0;

    // Light counts taken from the features for lists 6, 7 and 8. Registers are laid out from these
    // counts, not from the list lengths, so a shorter list leaves a gap instead of shifting the
    // lights after it.
    const u32 d = f[0], p = f[1], q = f[2];
    auto colorProducts = [&](u32 light, f32 out[3]) {
        // Light colour times diffuse, both as bytes; 65025 is 255 * 255 and brings the product
        // back to 0 to 1.
        for (u32 i = 0; i < 3; ++i)
            out[i] = static_cast<f32>(Channel(light, i) * Channel(iEffectiveDiffuse, i)) / 65025.0f;
    };
    auto normalised = [](Vector3 v) {
        const f32 length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A zero vector stays zero instead of dividing by zero.
        const f32 k = length > 0.0f ? 1.0f / length : 0.0f;
        return Vector3{v.x * k, v.y * k, v.z * k};
    };
    const Array<GFXLight*>& dirs = inputs.aLights[6];
    for (u32 j = 0; j < d && j < dirs.GetCount(); ++j) {
        const GFXLight& light = *dirs[j];
        const Vector3 v = normalised(inputs.mView.TransformVector({light.x, light.y, light.z}));
        const u32 k = j;
        // Half-way vector between the direction to the light, -v, and a viewer along +z in view
        // space. It is one value for the whole draw: v = (0, 0, -1) gives (0, 0, 2), normalised to
        // (0, 0, 1).
        const Vector3 half = normalised({-v.x, -v.y, 1.0f - v.z});
        f32 color[3];
        colorProducts(light.iColor, color);
        // Three registers per directional light: direction to the light, half vector and colour.
        // The third argument numbers them in blocks of four per light, starting at 15.
        c->SetConstant(bank, 5 + 3 * j, static_cast<u8>(15 + 4 * k), -v.x, -v.y, -v.z, 0.0f);
        c->SetConstant(bank, 6 + 3 * j, static_cast<u8>(16 + 4 * k), half.x, half.y, half.z, 0.0f);
        c->SetConstant(bank, 7 + 3 * j, static_cast<u8>(17 + 4 * k), color[0], color[1], color[2], 0.0f);
    }
    auto pointLights = [&](const Array<GFXLight*>& list, u32 count, u32 firstSlot, u32 firstNumber) {
        for (u32 i = 0; i < count && i < list.GetCount(); ++i) {
            const GFXLight& light = *list[i];
            const u32 k = firstNumber + i;
            const Vector3 position = inputs.mView.ProjectPoint({light.x, light.y, light.z});
            f32 color[3];
            colorProducts(light.iColor, color);
            // A point light takes two registers, the view-space position and the colour, both with
            // the inverse range in w. Its numbers continue the blocks of the directional lights:
            // after one of those, the first point light has k = 1 and uses 22 and 21.
            c->SetConstant(bank, firstSlot + 2 * i, static_cast<u8>(18 + 4 * k), position.x, position.y,
                                 position.z, light.fInvRange);
            c->SetConstant(bank, firstSlot + 2 * i + 1, static_cast<u8>(17 + 4 * k), color[0], color[1],
                                 color[2], light.fInvRange);
        }
    };
    // The point lists follow the directional lights. With d = 1 and p = 2, registers 5 to 7 hold
    // the directional light, 8 to 11 the lights of list 7, and list 8 starts at 12.
    pointLights(inputs.aLights[7], p, 3 * d + 5, d);
    pointLights(inputs.aLights[8], q, 3 * d + 2 * p + 5, d + p);
    return true;
}

} // namespace Corvane::EngineCore
