// GFXDevice: full-screen effect passes. Each pass draws the unit quad once through a numbered
// special program pair, reading one to three textures and writing the current render target.
// Vertex register n feeds uVPCustom n and fragment register n feeds uFPCustom n; a register set
// before a draw serves that draw only.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevicePassSteps.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

using C = GFXDeviceContext;
using S = GFXDeviceContext::State;
using T = GFXDeviceContext::Stage;

constexpr u32 kTriangleList = 0;
constexpr u32 kTriangleFan = 2;
constexpr u32 kMinLinear = 26;
constexpr u32 kMinNearest = 23;
constexpr u32 kMagLinear = 30;
constexpr u32 kMagNearest = 29;
// The weights add up to 1, so a grey pixel keeps its value as its luminance.
constexpr f32 kLuminance[3] = {0.299f, 0.587f, 0.114f};
constexpr f32 kByte = 0.003921569f;

using GFXDevicePass::Bind;
using GFXDevicePass::FC;
using GFXDevicePass::Filter;
using GFXDevicePass::ReleaseAndClear;
using GFXDevicePass::VC;
using GFXDevicePass::Wrap;

// Without programs a copy draws through stage 0's combiner, which the bracket's context reset
// leaves replacing with the previous stage: on stage 0 that is the vertex colour, not the texture.
// The copy points the stage at its texture for the draw (the alpha too unless the pass owns it)
// and puts the previous-stage source back afterwards.
void SourceTexture(C& c, bool on, bool alpha)
{
    const u32 source = on ? u32(C::kSourceTexture) : u32(C::kSourcePrevious);
    c.SetStage(0, &T::iColorArg0, source, C::kStageColorArg0);
    if (alpha)
        c.SetStage(0, &T::iAlphaArg0, source, C::kStageAlphaArg0);
}

// A reciprocal that yields 0 for values within 1e-6 of zero, so an empty size or an empty range
// puts 0 into a register rather than infinity. Inverse(4) is 0.25.
f32 Inverse(f32 x) { return std::fabs(x) < 1e-6f ? 0.0f : 1.0f / x; }

f32 Clamp01(f32 x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

} // namespace

// The bracket ---------------------------------------------------------------------------------

bool GFXDevice::BeginEffectPass()
{
    // Prepares the device for any number of effect draws over one quad. It fails without a context
    // or a quad buffer, and bEffectPassActive is raised only at the very end, so a failed call
    // leaves that flag as it was. EndEffectPass is the counterpart that releases the inputs.
    C* context = GetCurrentContext();
    if (context == nullptr)
        return false;
    C& c = *context;
    // The reset comes first because everything below builds on it, including the combiner sources
    // that SourceTexture relies on.
    c.Reset();
    EmptyLightLists();
    GFXRenderTarget::Viewport v;
    if (pCurrentRenderTarget != nullptr)
        v = pCurrentRenderTarget->GetViewport();
    inputs.mView.SetIdentity();
    inputs.mView2.SetIdentity();
    // The part of the unit quad over the viewport's share of the target fills the viewport, so
    // a texture as large as the target lands one-to-one.
    inputs.mProjection.SetOrthographic({2.0f * v.x - 1.0f, 2.0f * v.y - 1.0f},
                                       {2.0f * (v.x + v.width) - 1.0f, 2.0f * (v.y + v.height) - 1.0f}, false, -1.0f,
                                       1.0f);
    // Takes the unit quad to the range -1 to 1 on x and y (0 gives -1, 1 gives 1) and flattens z.
    // The projection's corners are given in the same range: a viewport with x 0.5 and width 0.5
    // spans 0 to 1, so the right half of the quad fills it.
    Matrix44 world;
    world.m[0] = 2.0f;
    world.m[5] = 2.0f;
    world.m[10] = 0.0f;
    world.m[12] = -1.0f;
    world.m[13] = -1.0f;
    inputs.mWorld = world;
    GFXVertexBuffer* quad = GetQuadBuffer(0.0f, 0.0f, 1.0f, 1.0f);
    if (quad == nullptr)
        return false;
    // The quad is drawn as a fan of four vertices without indices, so an index buffer left by
    // earlier geometry has to go.
    SetIndexBuffer(nullptr);
    SetVertexBuffer(quad);
    // Dropped before SetupVertexStreams, so that colours and tangents of earlier geometry are not
    // taken as streams for the quad.
    ReleaseAndClear(inputs.pColorBuffer);
    ReleaseAndClear(inputs.pTangentBuffer);
    SetupViewport(nullptr, 1.0f);
    SetupContextStates();
    SetupVertexStreams();

    // Written after SetupContextStates so that these values win over what it derives from the
    // inputs. With depth test, culling, fog and lighting off, a pass depends only on its textures,
    // its registers and its blend.
    c.SetState(&S::bAlphaTestEnabled, 0u, C::kDirtyAlphaTestEnabled);
    c.SetState(&S::iColorWriteMask, 15u, C::kDirtyColorWriteMask);
    c.SetState(&S::bDepthTestEnabled, 0u, C::kDirtyDepthTestEnabled);
    c.SetState(&S::bDepthWriteEnabled, 0u, C::kDirtyDepthWriteEnabled);
    c.SetState(&S::iDepthFunc, u32(C::kCompareLessEqual), C::kDirtyDepthFunc);
    c.SetState(&S::bCullEnabled, 0u, C::kDirtyCullEnabled);
    c.SetState(&S::bDepthBiasEnabled, 0u, C::kDirtyDepthBiasEnabled);
    c.SetState(&S::bLightingEnabled, 0u, C::kDirtyLightingEnabled);
    c.SetState(&S::bFogEnabled, 0u, C::kDirtyFogEnabled);
    c.SetState(&S::bColorMaterial, 0u, C::kDirtyColorMaterial);
    c.SetState(&S::bNormalizeEnabled, 0u, C::kDirtyNormalizeEnabled);
    c.SetState(&S::iShadeModel, u32(C::kShadeSmooth), C::kDirtyShadeModel);
    c.SetState(&S::bBlendEnabled, 0u, C::kDirtyBlendEnabled);
    c.SetState(&S::iBlendSrc, u32(C::kBlendSrcAlpha), C::kDirtyBlendSrc);
    c.SetState(&S::iBlendDst, u32(C::kBlendInvSrcAlpha), C::kDirtyBlendDst);

    // The larger of the two unit counts, capped at kMaxStages: 4 texture units and 16 image units
    // give 16 stages, if the cap allows it.
    const u32 units = std::min<u32>(std::max(caps.iMaxTextureUnits, caps.iMaxTextureImageUnits), C::kMaxStages);
    for (u32 stage = 0; stage < units; ++stage) {
        T& s = c.aStages[stage];
        // This is the resting state of each stage: no texture, clamped, linear, no bias, vertex
        // coordinates and no matrix. Passes count on it, which is why RunPass and its callers put
        // filtering and wrapping back after changing them for a draw.
        s.iTexture = 0;
        s.iTextureFlags = 0;
        Wrap(c, stage, C::kWrapClamp, C::kWrapClamp);
        Filter(c, stage, kMinLinear, kMagLinear);
        c.SetStage(stage, &T::fLodBias, 0.0f, C::kStageLodBias);
        c.SetStage(stage, &T::iTexCoordSource, u32(C::kTexCoordVertex), C::kStageTexCoordSource);
        c.SetStage(stage, &T::bTextureMatrix, 0u, C::kStageTextureMatrix);
    }
    bEffectPassActive = 1;
    return true;
}

bool GFXDevice::EndEffectPass()
{
    // Each release also clears its pointer, so later code meets null rather than the quad or an
    // old material. The next ordinary draw has to supply its own inputs.
    ReleaseAndClear(inputs.pIndexBuffer);
    ReleaseAndClear(inputs.pVertexBuffer);
    ReleaseAndClear(inputs.pColorBuffer);
    ReleaseAndClear(inputs.pMaterial);
    ResetPrograms();
    bEffectPassActive = 0;
    return true;
}

void GFXDevice::ResetPrograms()
{
    // Forgets the current pair both in the device's numbers and in the context, together with the
    // three tables that belong to the program. Without a context only the device's numbers are
    // cleared.
    iCurrentVertexProgram = 0;
    iCurrentFragmentProgram = 0;
    if (C* c = GetCurrentContext()) {
        c->iProgram = 0;
        c->pProgramUniforms = c->pProgramConstants = c->pProgramSamplers = nullptr;
    }
}

void GFXDevice::SetEffectBlendMode(u32 kind, f32 opacity)
{
    // Each row holds the source and destination factor of one blend kind. Kind 1 is ordinary alpha
    // blending, 2 multiplies by the source, 3 gives twice source times target, 4 adds by source
    // alpha and 6 adds in full. Kind 5 adds the source to a target scaled by the source's alpha.
    static const u32 kFactors[7][2] = {
        {C::kBlendSrcAlpha, C::kBlendZero}, {C::kBlendSrcAlpha, C::kBlendInvSrcAlpha},
        {C::kBlendZero, C::kBlendSrcColor}, {C::kBlendDstColor, C::kBlendSrcColor},
        {C::kBlendSrcAlpha, C::kBlendOne},  {C::kBlendOne, C::kBlendSrcAlpha},
        {C::kBlendOne, C::kBlendOne},
    };
    // A kind above 6 is ignored and leaves the blend state as it was, which also keeps the table
    // index in range.
    C* c = GetCurrentContext();
    if (c == nullptr || kind > 6)
        return;
    // The opacity decides only whether blending can be skipped. Kind 1 at opacity 1 would replace
    // the target anyway if the source alpha is 1, so blending goes off; at 0.5 it stays on. The
    // alpha itself has to come from the pass's registers or its texture.
    const bool off = kind <= 1 && opacity >= 1.0f;
    c->SetState(&S::bBlendEnabled, off ? 0u : 1u, C::kDirtyBlendEnabled);
    c->SetState(&S::iBlendSrc, kFactors[kind][0], C::kDirtyBlendSrc);
    c->SetState(&S::iBlendDst, kFactors[kind][1], C::kDirtyBlendDst);
}

GFXTexture* GFXDevice::GetRandomRotationTexture()
{
    // Null when the noise texture cannot be made, in which case the ambient occlusion pass does
    // not draw.
    return CreateNoiseTexture() ? internal.pNoiseTexture : nullptr;
}

// Shared steps --------------------------------------------------------------------------------

namespace {

// Pairs the device with its current context for the length of one pass. It owns neither, and its
// const methods still change both through the references.
struct EffectSteps {
    GFXDevice& d;
    C& c;

    // True when the texture takes coordinates from 0 to 1, false when it takes them in texels.
    // Only a texture with flag bit 0 set, on a device without bNPOT, needs texels. The texture
    // must not be null; Key checks that before calling.
    bool Normalised(const GFXTexture* t) const { return (t->GetTextureFlags() & 1) == 0 || d.caps.bNPOT; }

    // The fragment key of a base number with the rectangle variant of its two textures.
    u64 Key(u64 base, const GFXTexture* first, const GFXTexture* second = nullptr) const
    {
        // A null texture adds no variant. Base 60 with a rectangle first texture gives 0x1003C,
        // and base 8 with two rectangle textures gives 0x30008.
        const bool a = first != nullptr && !Normalised(first);
        const bool b = second != nullptr && !Normalised(second);
        return base + (a ? 0x10000u : 0u) + (b ? 0x20000u : 0u);
    }

    // The program pair made current; false without program support or a program.
    bool Program(u64 vertex, u64 fragment) const
    {
        // Both kinds of program must be supported, since the pair is used as a unit.
        if (!d.caps.bVertexProgramSupport || !d.caps.bFragmentProgramSupport)
            return false;
        return d.UseSpecialProgram(vertex, fragment);
    }

    // The exact opposite of the support test in Program: missing either kind of program sends the
    // optional passes to fixed-function states.
    bool FixedFunction() const { return !d.caps.bVertexProgramSupport || !d.caps.bFragmentProgramSupport; }

    // The nine passes that can also draw through fixed-function states.
    bool OptionalProgram(u64 vertex, u64 fragment) const
    {
        // Reports success without choosing a program, so the pass goes on and draws with the stage
        // and blend states alone.
        if (FixedFunction())
            return true;
        return d.UseSpecialProgram(vertex, fragment);
    }

    // The texture-coordinate scale of a texture: texels for a rectangle texture.
    void Scale(u32 n, const GFXTexture* t) const
    {
        // The vertex coordinates run from 0 to 1, so a 1280 by 720 rectangle texture needs a scale
        // of (1280, 720) to be covered once.
        if (Normalised(t))
            VC(c, n, 1.0f, 1.0f, 1.0f, 1.0f);
        else
            VC(c, n, f32(t->GetWidth()), f32(t->GetHeight()), 1.0f, 1.0f);
    }

    void DefaultScale(const GFXTexture* t) const
    {
        // Register 0 is the coordinate offset and register 1 the scale, the layout that vertex
        // program 58 is given throughout these passes.
        VC(c, 0, 0.0f, 0.0f, 0.0f, 0.0f);
        Scale(1, t);
    }

    // Four tap offsets half a texel around the pixel.
    void DownsampleOffsets(const GFXTexture* t) const
    {
        // For a texture 512 wide that takes 0 to 1, half a texel is 0.5 / 512, about 0.00098; a
        // rectangle texture uses 0.5 directly. The offsets fill registers 0 to 3, so callers put
        // the texture's scale into register 4.
        const bool normalised = Normalised(t);
        const f32 h = normalised ? 0.5f * Inverse(f32(t->GetWidth())) : 0.5f;
        const f32 k = normalised ? 0.5f * Inverse(f32(t->GetHeight())) : 0.5f;
        VC(c, 0, -h, -k, 0.0f, 0.0f);
        VC(c, 1, h, -k, 0.0f, 0.0f);
        VC(c, 2, h, k, 0.0f, 0.0f);
        VC(c, 3, -h, k, 0.0f, 0.0f);
    }

    bool Draw() const
    {
        // The limit of four covers the quad's corners. It goes back to 0 after the draw so that
        // later draws, such as the mesh copy, are not cut to four vertices.
        d.iPrimitiveType = kTriangleFan;
        d.iDrawCountLimit = 4;
        const bool drawn = d.DrawPrimitives();
        d.iDrawCountLimit = 0;
        return drawn;
    }
};

// How a pass leaves stage 0's filtering: linear as the bracket set it, nearest for the draw
// unless the caller keeps filtering, or nearest for the draw (passes that read depth).
enum class Stage0 : u8 { Linear, Switch, Nearest };

// What most passes share: a program pair whose fragment key carries the rectangle variants of
// its two textures, the first texture on stage 0 and a second on stage 1, stage 0's filtering
// and a blend kind (or blending off).
struct Pass {
    // Base numbers of the program pair. RunPass adds the rectangle bits to the fragment number
    // only, so the vertex program is the same for both texture kinds and relies on the scale
    // registers.
    u64 vertex = 0;
    u64 fragment = 0;
    GFXTexture* first = nullptr;
    // When null, stage 1 is neither bound nor unbound, so passes that need a second texture test
    // for it before calling RunPass.
    GFXTexture* second = nullptr;
    // A third texture on stage 2 (bound when there is one), for the passes with three stages.
    GFXTexture* third = nullptr;
    // Stage 2 is unbound after the draw, whether or not a third texture was bound.
    bool threeStages = false;
    // How many of the first and second textures give the fragment key its rectangle variants.
    u8 keyedTextures = 2;
    // Whether the pass reads a first texture at all (a plain colour fill does not).
    bool textured = true;
    // keepFiltering counts only together with Switch; Linear and Nearest ignore it.
    Stage0 filtering = Stage0::Linear;
    bool keepFiltering = true;
    // False turns blending off outright, and the blend kind and opacity below are then not read.
    bool blending = true;
    u32 blend = 0;
    // Reaches SetEffectBlendMode only, where it can switch blending off for kinds 0 and 1. A pass
    // that wants its output faded must also hand the value to its program in a register.
    f32 opacity = 1.0f;
    // Also drawn through the fixed-function states on a device without programs.
    bool optionalProgram = false;
    // The second texture stays bound after the draw (unbound otherwise).
    bool keepSecond = false;
    // Through fixed-function states stage 0 reads the first texture for the colour, and for
    // the alpha too when the pass copies it (the copies only).
    bool fixedColor = false;
    // Left false by the pass that brings its own opacity, so that the texture's alpha does not
    // take its place.
    bool fixedAlpha = false;
};

// One pass: false, with nothing written, without a first texture (when it reads one) or a
// program; otherwise the pass's own registers and stage set-up, its textures, filtering and
// blend, the draw, and then the filtering put back and the second and third stages unbound.
template <typename Registers>
bool RunPass(GFXDevice& d, const Pass& p, Registers registers)
{
    // Tested before anything else, so register callbacks may use the first texture without a check
    // of their own. A colour fill clears `textured` to get past this test with no texture.
    if (p.textured && p.first == nullptr)
        return false;
    C* context = d.GetCurrentContext();
    if (context == nullptr)
        return false;
    C& c = *context;
    const EffectSteps e{d, c};
    // The key must agree with the scales the callback writes: both depend on Normalised, so a
    // rectangle texture gets the rectangle program and texel coordinates together.
    const u64 key = e.Key(p.fragment, p.keyedTextures >= 1 ? p.first : nullptr,
                          p.keyedTextures >= 2 ? p.second : nullptr);
    if (!(p.optionalProgram ? e.OptionalProgram(p.vertex, key) : e.Program(p.vertex, key)))
        return false;
    // The callback runs before the textures are bound and the blend is set. It may also change
    // wrapping or filtering of stages, but only stage 0's filtering is put back below, and only
    // for a nearest draw; other changes are left to the caller.
    registers(e, c);
    Bind(c, 0, p.first);
    if (p.second != nullptr)
        Bind(c, 1, p.second);
    if (p.third != nullptr)
        Bind(c, 2, p.third);
    // Switch turns into nearest only when the caller does not ask to keep filtering; Nearest
    // applies regardless, because averaging neighbouring depth values would invent depths that no
    // surface has.
    const bool nearest = p.filtering == Stage0::Nearest || (p.filtering == Stage0::Switch && !p.keepFiltering);
    if (nearest)
        Filter(c, 0, kMinNearest, kMagNearest);
    if (p.blending)
        d.SetEffectBlendMode(p.blend, p.opacity);
    else
        c.SetState(&S::bBlendEnabled, 0u, C::kDirtyBlendEnabled);
    // Decided once and used on both sides of the draw, so the combiner source is put back exactly
    // when it was changed.
    const bool fixed = p.fixedColor && e.FixedFunction();
    if (fixed)
        SourceTexture(c, true, p.fixedAlpha);
    e.Draw();
    if (fixed)
        SourceTexture(c, false, p.fixedAlpha);
    if (nearest)
        Filter(c, 0, kMinLinear, kMagLinear);
    // A bound second texture could be the render target of a later pass, so it is taken off its
    // stage unless the pass asks to keep it.
    if (p.second != nullptr && !p.keepSecond)
        Bind(c, 1, nullptr);
    if (p.threeStages)
        Bind(c, 2, nullptr);
    return true;
}

// The texture copied through the copy program over the caller's triangles: a list of the
// vertices, indexed when `indices` is given; the device's own streams are put back afterwards.
bool DrawEffectTextureOnBuffers(GFXDevice& d, GFXTexture* texture, GFXVertexBuffer* vertices,
                                GFXIndexBuffer* indices)
{
    C* context = d.GetCurrentContext();
    if (context == nullptr)
        return false;
    C& c = *context;
    const EffectSteps e{d, c};
    // Uses the same program pair as DrawEffectTexture. A missing program ends the call before any
    // buffer has been exchanged.
    if (!e.OptionalProgram(58, e.Key(60, texture)))
        return false;
    e.DefaultScale(texture);
    Bind(c, 0, texture);
    // Kind 0 at full opacity means blending off, so the triangles overwrite what lies under them.
    d.SetEffectBlendMode(0, 1.0f);
    // The quad's pointer is set aside together with the reference it carries, and so is neither
    // released nor counted again. The caller's buffer gets a reference of its own for the time it
    // stands in.
    GFXVertexBuffer* previous = d.inputs.pVertexBuffer;
    vertices->AddRef();
    d.inputs.pVertexBuffer = vertices;
    if (indices != nullptr)
        d.SetIndexBuffer(indices);
    // The streams still describe the quad at this point and have to be set up again for the
    // caller's vertices.
    d.SetupVertexStreams();
    d.iPrimitiveType = kTriangleList;
    const bool fixed = e.FixedFunction();
    // Without programs nothing scales a mesh's unit coordinates into a rectangle texture's
    // texels but the stage's texture matrix.
    const bool texels = indices != nullptr && fixed && !e.Normalised(texture);
    if (fixed)
        SourceTexture(c, true, true);
    if (texels) {
        // With a texture 640 wide, a mesh coordinate of 0.5 becomes texel 320. The matrix is
        // written straight into the stage, so its dirty bit is raised by hand.
        T& s = c.aStages[0];
        s.mTextureMatrix.SetIdentity();
        s.mTextureMatrix.m[0] = f32(texture->GetWidth());
        s.mTextureMatrix.m[5] = f32(texture->GetHeight());
        s.bTextureMatrix = 1;
        s.iStageDirty |= C::kStageTextureMatrix;
    }
    d.DrawPrimitives();
    if (texels)
        c.SetStage(0, &T::bTextureMatrix, 0u, C::kStageTextureMatrix);
    if (fixed)
        SourceTexture(c, false, true);
    if (indices != nullptr)
        d.SetIndexBuffer(nullptr);
    // Puts the quad back with its original reference, then gives up the one taken on the caller's
    // buffer.
    d.inputs.pVertexBuffer = previous;
    vertices->Release();
    d.SetupContextStates();
    return true;
}

} // namespace


// Copies ----------------------------------------------------------------------------------------

bool GFXDevice::DrawEffectTexture(GFXTexture* texture, u32 blend, bool keepFiltering)
{
    // Opacity 0.999 for any kind but 0 keeps kind 1 from being treated as opaque: with 1.0
    // blending would go off and the texture's own alpha would be ignored. Kind 0 gets 1.0 and is a
    // plain overwrite.
    return RunPass(*this,
                   {.vertex = 58, .fragment = 60, .first = texture, .filtering = Stage0::Switch,
                    .keepFiltering = keepFiltering, .blend = blend, .opacity = blend != 0 ? 0.999f : 1.0f,
                    .optionalProgram = true, .fixedColor = true, .fixedAlpha = true},
                   [&](const EffectSteps& e, C&) { e.DefaultScale(texture); });
}

bool GFXDevice::DrawEffectTextureAlpha(GFXTexture* texture, u32 blend, bool keepFiltering, f32 opacity)
{
    // Works like DrawEffectTexture, but with fragment program 6, which receives the caller's
    // opacity in register 0. For kinds 0 and 1, an opacity of 1 or more turns blending off.
    return RunPass(*this,
                   {.vertex = 58, .fragment = 6, .first = texture, .filtering = Stage0::Switch,
                    .keepFiltering = keepFiltering, .blend = blend, .opacity = opacity, .optionalProgram = true,
                    .fixedColor = true},
                   [&](const EffectSteps& e, C& c) {
                       e.DefaultScale(texture);
                       FC(c, 0, 0.0f, 0.0f, 0.0f, opacity);
                   });
}

bool GFXDevice::DrawEffectTextureRect(GFXTexture* texture, bool additive, f32 x0, f32 y0, f32 x1, f32 y1)
{
    // The whole quad is still drawn; the scissor cuts it to the rectangle, so the picture is
    // cropped and not squeezed. Corners are given in the range -1 to 1 over the viewport and are
    // clamped to it first.
    const auto scissor = [&](const EffectSteps& e, C& c) {
        e.DefaultScale(texture);
        auto clamp = [](f32 v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); };
        x0 = clamp(x0);
        y0 = clamp(y0);
        x1 = clamp(x1);
        y1 = clamp(y1);
        // The range is 2 wide, hence the halves: with a viewport 800 wide, x0 = -0.5 and x1 = 0.5
        // give a width of 400 starting 200 pixels from the viewport's left edge.
        const f32 vx = iPixelViewportX, vy = iPixelViewportY, vw = iPixelViewportWidth, vh = iPixelViewportHeight;
        // A rectangle given with its corners swapped is empty, not a huge unsigned one.
        const f32 width = std::max(0.0f, vw * (x1 - x0) * 0.5f), height = std::max(0.0f, vh * (y1 - y0) * 0.5f);
        f32 y = (y0 + 1.0f) * 0.5f * vh + vy;
        // Where targets run bottom-up, the start is measured from the opposite edge using y1. On a
        // 600-high target filled by the viewport, y0 = -1 and y1 = 0 give 600 - 300 = 300 instead
        // of 0. The clamp matters because the value is converted to unsigned next.
        if (caps.bBottomUpTargets)
            y = std::max(0.0f, f32(iTargetHeight) - ((y1 + 1.0f) * 0.5f * vh + vy));
        const bool b = true;
        c.SetState(&S::iScissorX, i32(static_cast<u32>((x0 + 1.0f) * 0.5f * vw + vx)), C::kDirtyScissorX, b);
        c.SetState(&S::iScissorY, i32(static_cast<u32>(y)), C::kDirtyScissorY, b);
        c.SetState(&S::iScissorWidth, i32(static_cast<u32>(width)), C::kDirtyScissorWidth, b);
        c.SetState(&S::iScissorHeight, i32(static_cast<u32>(height)), C::kDirtyScissorHeight, b);
    };
    // Additive uses kind 6, and otherwise kind 5 scales the target by the source's alpha before
    // adding. Neither kind is switched off by the opacity.
    return RunPass(*this,
                   {.vertex = 58, .fragment = 60, .first = texture, .blend = additive ? 6u : 5u, .opacity = 1.0f,
                    .optionalProgram = true, .fixedColor = true, .fixedAlpha = true},
                   scissor);
}

bool GFXDevice::DrawEffectTextureOnVertexBuffer(GFXTexture* texture, GFXVertexBuffer* buffer)
{
    // An empty buffer is refused before any state changes. The vertices are drawn as a triangle
    // list, three per triangle, and not as the quad's fan.
    if (texture == nullptr || buffer == nullptr || buffer->GetVertexCount() == 0)
        return false;
    return DrawEffectTextureOnBuffers(*this, texture, buffer, nullptr);
}

bool GFXDevice::DrawEffectTextureOnMesh(GFXTexture* texture, GFXVertexBuffer* vertices, GFXIndexBuffer* indices)
{
    if (texture == nullptr || vertices == nullptr || vertices->GetVertexCount() == 0 || indices == nullptr ||
        indices->GetIndexCount() == 0)
        return false;
    return DrawEffectTextureOnBuffers(*this, texture, vertices, indices);
}

bool GFXDevice::DrawEffectColorFill(u32 color, u32 blend, f32 factor)
{
    // Multiplies all four channels of the colour by the factor and draws the quad without a
    // texture. The same factor serves as the blend opacity, so kind 0 or 1 with a factor of at
    // least 1 overwrites the target.
    return RunPass(*this,
                   {.vertex = 59, .fragment = 41, .textured = false, .blend = blend, .opacity = factor,
                    .optionalProgram = true},
                   [&](const EffectSteps&, C& c) {
                       u32 packed = 0;
                       for (u32 shift = 0; shift < 32; shift += 8) {
                           // Clamping to 0 and 1 before packing keeps each channel within its
                           // byte, so none spills into its neighbour. The 0.5 rounds to nearest:
                           // channel 128 at factor 0.5 becomes 64.
                           const f32 channel = std::min(1.0f, f32((color >> shift) & 0xFF) * kByte * factor);
                           packed |= u32(static_cast<i32>(std::max(0.0f, channel) * 255.0f + 0.5f)) << shift;
                       }
                       c.SetState(&S::iColor, packed, 0u);
                       c.SetState(&S::iEmissive, packed, C::kDirtyEmissive, true);
                   });
}

// Colour effects ------------------------------------------------------------------------------

bool GFXDevice::DrawEffectMonochrome(GFXTexture* texture, u32 blend, bool keepFiltering, f32 opacity, f32 red,
                                     f32 green, f32 blue)
{
    // The three weights go to the program beside the opacity, so the caller chooses how much each
    // colour channel counts. Unlike DrawEffectDesaturate, the result can be blended over the
    // target.
    return RunPass(*this,
                   {.vertex = 58, .fragment = 1, .first = texture, .filtering = Stage0::Switch,
                    .keepFiltering = keepFiltering, .blend = blend, .opacity = opacity},
                   [&](const EffectSteps& e, C& c) {
                       e.DefaultScale(texture);
                       FC(c, 0, red, green, blue, opacity);
                   });
}

bool GFXDevice::DrawEffectDesaturate(GFXTexture* texture, bool keepFiltering, f32 amount, f32 red, f32 green,
                                     f32 blue)
{
    // Here the fourth component carries the amount instead of an opacity, and blending is off, so
    // the output replaces the target.
    return RunPass(*this,
                   {.vertex = 58, .fragment = 66, .first = texture, .filtering = Stage0::Switch,
                    .keepFiltering = keepFiltering, .blending = false},
                   [&](const EffectSteps& e, C& c) {
                       e.DefaultScale(texture);
                       FC(c, 0, red, green, blue, amount);
                   });
}

bool GFXDevice::DrawEffectContrast(GFXTexture* texture, u32 blend, bool keepFiltering, f32 factor)
{
    // The factor also acts as the blend opacity: for kinds 0 and 1, a contrast of 1 or more is
    // drawn without blending and a lower one with it.
    return RunPass(*this,
                   {.vertex = 58, .fragment = 2, .first = texture, .filtering = Stage0::Switch,
                    .keepFiltering = keepFiltering, .blend = blend, .opacity = factor},
                   [&](const EffectSteps& e, C& c) {
                       e.DefaultScale(texture);
                       FC(c, 0, 0.5f, 0.5f, 0.5f, 0.5f);
                       FC(c, 1, factor, factor, factor, factor);
                   });
}

bool GFXDevice::DrawEffectGamma(GFXTexture* texture, bool keepFiltering, f32 gamma)
{
    // The program receives the reciprocal, so gamma 2.2 arrives as about 0.4545. A gamma of zero
    // arrives as 0 because Inverse does not divide by it.
    return RunPass(*this,
                   {.vertex = 53, .fragment = 61, .first = texture, .filtering = Stage0::Switch,
                    .keepFiltering = keepFiltering, .blending = false},
                   [&](const EffectSteps& e, C& c) {
                       e.DefaultScale(texture);
                       const f32 g = Inverse(gamma);
                       FC(c, 0, g, g, g, 0.0f);
                   });
}

// Blurs -----------------------------------------------------------------------------------------

namespace {

// The seven-tap blur along one axis, with an optional depth texture that weights the taps by
// depth similarity; the depth texture is read nearest and stays bound.
bool Blur(GFXDevice& d, bool vertical, GFXTexture* texture, u32 blend, GFXTexture* depth, f32 opacity, f32 radius,
          f32 depthParameter, f32 depthScale)
{
    // Both directions share this code: the vertex program picks the axis, and the presence of a
    // depth texture picks the fragment program. A full blur takes one horizontal and one vertical
    // call, the second reading the result of the first.
    const bool drawn =
        RunPass(d,
                {.vertex = vertical ? 2u : 1u, .fragment = depth != nullptr ? 59u : 3u, .first = texture,
                 .second = depth, .blend = blend, .opacity = opacity, .keepSecond = true},
                [&](const EffectSteps& e, C& c) {
                    const f32 size = f32(vertical ? texture->GetHeight() : texture->GetWidth());
                    // The radius is in texels. With radius 1 on a texture 256 wide, s is 1 / 256
                    // and the farthest tap lies 2.75 texels out; a rectangle texture uses the
                    // radius as it is.
                    const f32 s = e.Normalised(texture) ? (std::fabs(size) < 1e-6f ? 0.0f : radius / size) : radius;
                    VC(c, 0, 0.75f * s, 1.75f * s, 2.75f * s, 0.0f);
                    e.Scale(1, texture);
                    // The centre weight plus both sides adds up to one: 0.3 + 2 * (0.2 + 0.1 +
                    // 0.05) = 1, so the blur does not change overall brightness.
                    FC(c, 0, 0.3f, 0.2f, 0.1f, 0.05f);
                    if (depth != nullptr) {
                        FC(c, 1, depthParameter, Inverse(depthScale), 0.0f, opacity);
                        // Falling powers of 255, the counterpart of the rising ones in
                        // DrawEffectPackDepth: they put a depth spread over four channels back
                        // into one number. Filtering such texels would mix their digits, hence the
                        // nearest reads.
                        FC(c, 2, 1.0f, 1.0f / 255.0f, 1.0f / 65025.0f, 1.0f / 16581375.0f);
                        Filter(c, 1, kMinNearest, kMagNearest);
                    } else {
                        FC(c, 1, opacity, opacity, opacity, opacity);
                    }
                });
    // Only a completed pass has changed stage 1's filtering, and it also proves that there is a
    // current context.
    if (drawn && depth != nullptr)
        Filter(*d.GetCurrentContext(), 1, kMinLinear, kMagLinear);
    return drawn;
}

} // namespace

bool GFXDevice::DrawEffectBlurHorizontal(GFXTexture* texture, u32 blend, f32 opacity, f32 radius)
{
    return Blur(*this, false, texture, blend, nullptr, opacity, radius, 0.0f, 0.0f);
}

bool GFXDevice::DrawEffectBlurVertical(GFXTexture* texture, u32 blend, f32 opacity, f32 radius)
{
    return Blur(*this, true, texture, blend, nullptr, opacity, radius, 0.0f, 0.0f);
}

bool GFXDevice::DrawEffectDepthBlurHorizontal(GFXTexture* texture, u32 blend, GFXTexture* depth, f32 opacity,
                                              f32 radius, f32, f32 depthParameter, f32 depthScale)
{
    // The unnamed argument is not used; what shapes the depth weighting is the parameter and the
    // reciprocal of the scale.
    return Blur(*this, false, texture, blend, depth, opacity, radius, depthParameter, depthScale);
}

bool GFXDevice::DrawEffectDepthBlurVertical(GFXTexture* texture, u32 blend, GFXTexture* depth, f32 opacity,
                                            f32 radius, f32, f32 depthParameter, f32 depthScale)
{
    return Blur(*this, true, texture, blend, depth, opacity, radius, depthParameter, depthScale);
}

// Downsampling and bloom ------------------------------------------------------------------------

bool GFXDevice::DrawEffectDownsample(GFXTexture* texture, bool keepFiltering)
{
    // Each output pixel reads four taps around its centre. The offsets occupy registers 0 to 3,
    // which moves the scale to register 4.
    return RunPass(*this,
                   {.vertex = 60, .fragment = 95, .first = texture, .filtering = Stage0::Switch,
                    .keepFiltering = keepFiltering, .blending = false},
                   [&](const EffectSteps& e, C&) {
                       e.DownsampleOffsets(texture);
                       e.Scale(4, texture);
                   });
}

bool GFXDevice::DrawEffectBrightPass(GFXTexture* texture, u32 blend, bool, f32 opacity, f32 threshold, f32 colouring)
{
    // Reads single texels through the default vertex program, with the threshold repeated in three
    // channels. The unnamed flag is not used, so stage 0 stays linear.
    return RunPass(*this, {.vertex = 58, .fragment = 7, .first = texture, .blend = blend, .opacity = opacity},
                   [&](const EffectSteps& e, C& c) {
                       e.DefaultScale(texture);
                       FC(c, 0, threshold, threshold, threshold, opacity);
                       FC(c, 1, kLuminance[0], kLuminance[1], kLuminance[2], colouring);
                   });
}

bool GFXDevice::DrawEffectDownsampleBrightPass(GFXTexture* texture, u32 blend, bool keepFiltering, f32 opacity,
                                               f32 threshold, f32 colouring)
{
    // Does the reduction and the bright pass in one draw, which saves an intermediate target. Its
    // fragment program takes the threshold in the first component only, unlike
    // DrawEffectBrightPass.
    return RunPass(*this,
                   {.vertex = 60, .fragment = 97, .first = texture, .filtering = Stage0::Switch,
                    .keepFiltering = keepFiltering, .blend = blend, .opacity = opacity},
                   [&](const EffectSteps& e, C& c) {
                       e.DownsampleOffsets(texture);
                       e.Scale(4, texture);
                       FC(c, 0, threshold, 0.0f, 1.0f, opacity);
                       FC(c, 1, kLuminance[0], kLuminance[1], kLuminance[2], colouring);
                   });
}

bool GFXDevice::DrawEffectBrightPassPersistent(GFXTexture* texture, GFXTexture* previous, bool, f32 persistence,
                                               f32 threshold, f32 colouring)
{
    // RunPass would accept a missing second texture and leave stage 1 alone, so the refusal has to
    // happen here.
    if (previous == nullptr)
        return false;
    return RunPass(*this,
                   {.vertex = 8, .fragment = 80, .first = texture, .second = previous, .blending = false},
                   [&](const EffectSteps& e, C& c) {
                       // Vertex program 8 takes an offset and a scale for each texture: registers
                       // 0 and 1 for the first, 2 and 3 for the second. The two may therefore
                       // differ in size and kind.
                       VC(c, 0, 0.0f, 0.0f, 0.0f, 0.0f);
                       e.Scale(1, texture);
                       VC(c, 2, 0.0f, 0.0f, 0.0f, 0.0f);
                       e.Scale(3, previous);
                       // The persistence sits where the blended bright passes carry their opacity.
                       // Blending is off, as the previous result comes in as a texture and not
                       // from the target.
                       FC(c, 0, threshold, 0.0f, 1.0f, persistence);
                       FC(c, 1, kLuminance[0], kLuminance[1], kLuminance[2], colouring);
                   });
}

bool GFXDevice::DrawEffectDownsampleBrightPassPersistent(GFXTexture* texture, GFXTexture* previous,
                                                         bool keepFiltering, f32 persistence, f32 threshold,
                                                         f32 colouring)
{
    if (previous == nullptr)
        return false;
    // Vertex program 61 takes the four tap offsets, then the scale of the new image in register 4
    // and that of the previous result in register 5.
    return RunPass(*this,
                   {.vertex = 61, .fragment = 96, .first = texture, .second = previous, .filtering = Stage0::Switch,
                    .keepFiltering = keepFiltering, .blending = false},
                   [&](const EffectSteps& e, C& c) {
                       e.DownsampleOffsets(texture);
                       e.Scale(4, texture);
                       e.Scale(5, previous);
                       FC(c, 0, threshold, 0.0f, 1.0f, persistence);
                       FC(c, 1, kLuminance[0], kLuminance[1], kLuminance[2], colouring);
                   });
}

bool GFXDevice::DrawEffectAdd(GFXTexture* first, u32 blend, GFXTexture* second, bool keepFiltering, f32 opacity,
                              f32 intensity)
{
    if (second == nullptr)
        return false;
    // Program 8 samples the second texture at a coordinate of its own, which the default
    // vertex program 58 does not write (the pair would not link): vertex program 8 gives it,
    // equal to the first.
    return RunPass(*this,
                   {.vertex = 8, .fragment = 8, .first = first, .second = second, .filtering = Stage0::Switch,
                    .keepFiltering = keepFiltering, .blend = blend, .opacity = opacity},
                   [&](const EffectSteps&, C& c) {
                       VC(c, 0, 0.0f, 0.0f, 0.0f, 0.0f);
                       VC(c, 1, 1.0f, 1.0f, 1.0f, 1.0f);
                       VC(c, 2, 0.0f, 0.0f, 0.0f, 0.0f);
                       VC(c, 3, 1.0f, 1.0f, 1.0f, 1.0f);
                       FC(c, 0, intensity, intensity, intensity, opacity);
                       // Both scales above stay at 1 for any texture kind; the fragment program
                       // receives the two sizes here instead. The first texture is used without a
                       // check because RunPass has already refused null.
                       FC(c, 1, f32(first->GetWidth()), f32(first->GetHeight()), f32(second->GetWidth()),
                          f32(second->GetHeight()));
                   });
}

bool GFXDevice::DrawEffectScreen(GFXTexture* first, GFXTexture* second, bool, f32 factor)
{
    if (second == nullptr)
        return false;
    // Gives each texture a scale that fits its kind, and leaves blending off, so the combined
    // result replaces the target.
    return RunPass(*this, {.vertex = 8, .fragment = 103, .first = first, .second = second, .blending = false},
                   [&](const EffectSteps& e, C& c) {
                       VC(c, 0, 0.0f, 0.0f, 0.0f, 0.0f);
                       e.Scale(1, first);
                       VC(c, 2, 0.0f, 0.0f, 0.0f, 0.0f);
                       e.Scale(3, second);
                       FC(c, 0, factor, 1.0f, 1.0f, 0.0f);
                   });
}

// Depth effects -----------------------------------------------------------------------------------

bool GFXDevice::DrawEffectPackDepth(GFXTexture* depth, f32 nearZ, f32 farZ)
{
    return RunPass(*this,
                   {.vertex = 58, .fragment = 76, .first = depth, .filtering = Stage0::Nearest, .blending = false,
                    .optionalProgram = true},
                   [&](const EffectSteps& e, C& c) {
                       e.DefaultScale(depth);
                       const f32 n = nearZ, f = farZ, in = Inverse(n);
                       // x + y * (2d - 1) equals far divided by distance for a stored depth d.
                       // With near 1 and far 100 it is 50.5 - 49.5 * (2d - 1): 100 at d = 0 and 1
                       // at d = 1. A near of zero makes both terms 0.
                       FC(c, 0, (n + f) * in * 0.5f, (n - f) * in * 0.5f, 2.0f, -1.0f);
                       // Rising powers of 255 spread one depth value over four 8-bit channels; the
                       // depth blur and the ambient occlusion pass hold the matching reciprocals.
                       FC(c, 1, 1.0f, 255.0f, 65025.0f, 16581375.0f);
                       FC(c, 2, 1.0f / 255.0f, 1.0f / 255.0f, 1.0f / 255.0f, 0.0f);
                   });
}

bool GFXDevice::DrawEffectDepthOfField(GFXTexture* blurred, u32 blend, GFXTexture* depth, f32 opacity, f32 nearZ,
                                       f32 farZ, f32 nearRange, f32 focus)
{
    // The depth texture is essential here, so its absence is refused before RunPass, which would
    // treat it as optional.
    if (depth == nullptr)
        return false;
    return RunPass(*this,
                   {.vertex = 58, .fragment = 9, .first = blurred, .second = depth, .blend = blend, .opacity = opacity},
                   [&](const EffectSteps&, C& c) {
                       const f32 n = nearZ, f = farZ, r = nearRange, p = focus;
                       VC(c, 0, 0.0f, 0.0f, 0.0f, 0.0f);
                       VC(c, 1, 1.0f, 1.0f, 1.0f, 1.0f);
                       FC(c, 0, Inverse(r), r, 0.0f, opacity);
                       // At a focus of 0.5 the first value is 1 / (0.5 * 2 * 0.5) = 2. At 0 and at
                       // 1 the product vanishes and Inverse gives 0.
                       FC(c, 1, Inverse((1.0f - p) * 2.0f * p), p, 1.0f, opacity);
                       FC(c, 2, f32(blurred->GetWidth()), f32(blurred->GetHeight()), f32(depth->GetWidth()),
                          f32(depth->GetHeight()));
                       // x + y * d is the reciprocal of the distance for a stored depth d: with
                       // near 1 and far 100 it runs from 1 at d = 0 to 0.01 at d = 1. The third
                       // value is the reciprocal of the depth range.
                       FC(c, 3, Inverse(n), (n - f) * Inverse(n * f), Inverse(f - n), 0.0f);
                   });
}

bool GFXDevice::DrawEffectDepthOutline(u32 color, u32 blend, GFXTexture* depth, f32 opacity, f32 threshold,
                                       f32 width, f32 fadeStart, f32 fadeEnd, f32 nearZ, f32 farZ)
{
    return RunPass(*this,
                   {.vertex = 58, .fragment = 37, .first = depth, .filtering = Stage0::Nearest, .blend = blend,
                    .opacity = opacity},
                   [&](const EffectSteps& e, C& c) {
                       // The step in whole pixels, a fraction of exactly one half rounding down.
                       const f32 o = std::max(1.0f, std::ceil(width - 0.5f));
                       const bool normalised = e.Normalised(depth);
                       // The step becomes a fraction of the texture unless coordinates are in
                       // texels. A width of 2.5 gives 2 texels, 2.6 gives 3, and anything up to
                       // 1.5 stays at 1, so the taps never fall on the centre.
                       const f32 x = normalised ? o * Inverse(f32(depth->GetWidth())) : o;
                       const f32 y = normalised ? o * Inverse(f32(depth->GetHeight())) : o;
                       const f32 n = nearZ, f = farZ;
                       e.DefaultScale(depth);
                       FC(c, 0, Inverse(n), (n - f) * Inverse(n * f), Inverse(f - n), 0.0f);
                       // Red is in the top byte. The lowest byte is not read, because the caller's
                       // opacity takes the place of the colour's alpha.
                       FC(c, 1, f32(color >> 24) * kByte, f32((color >> 16) & 0xFF) * kByte,
                          f32((color >> 8) & 0xFF) * kByte, opacity);
                       // The reciprocal turns the fade distance into a multiplication, and equal
                       // start and end give 0. The threshold is held at 0.005 or more, so a zero
                       // from the caller does not mark the tiniest depth differences.
                       FC(c, 2, fadeStart, Inverse(fadeEnd - fadeStart), 1.0f, std::max(0.005f, threshold));
                       // Registers 3 to 6 hold four of the eight neighbour directions; the other
                       // four are their negatives, so opposite pairs can be formed from these
                       // alone.
                       FC(c, 3, x, y, 0.0f, 0.0f);
                       FC(c, 4, x, 0.0f, 0.0f, 0.0f);
                       FC(c, 5, x, -y, 0.0f, 0.0f);
                       FC(c, 6, 0.0f, y, 0.0f, 0.0f);
                   });
}

bool GFXDevice::DrawEffectAmbientOcclusion(u32 color, u32 blend, u32 samples, GFXTexture* depth,
                                           GFXTexture* normals, const Matrix44& projection, f32 opacity,
                                           const f32 (&parameters)[6])
{
    u64 key = 0;
    // There is a separate program for each of the four sample counts, since the kernel size is
    // part of it. Any other count draws nothing.
    switch (samples) {
    case 8: key = 0x10023; break;
    case 16: key = 0x10049; break;
    case 24: key = 0x1004A; break;
    case 32: key = 0x1004B; break;
    default: return false;
    }
    if (depth == nullptr || normals == nullptr)
        return false;
    // Obtained before the pass starts, because RunPass would simply skip a missing third texture.
    GFXTexture* rotation = GetRandomRotationTexture();
    if (rotation == nullptr)
        return false;
    // The table's keys carry the rectangle variant of the depth texture; the normals give none.
    return RunPass(*this,
                   {.vertex = 55, .fragment = key & 0xFF, .first = depth, .second = normals, .third = rotation,
                    .threeStages = true, .keyedTextures = 1, .blend = blend, .opacity = opacity},
                   [&](const EffectSteps& e, C& c) {
                       Matrix44 inverse;
                       inverse.SetInverse(projection);
                       const f32* m = inverse.m;
                       const f32* p = projection.m;
                       VC(c, 0, 2.0f, -1.0f, 1.0f, 0.0f);
                       e.Scale(1, depth);
                       // The number of times the noise tile fits into the normals: 1280 over 64
                       // gives 20, so one noise texel covers one texel of the normals.
                       VC(c, 2, f32(normals->GetWidth()) * Inverse(f32(rotation->GetWidth())),
                          f32(normals->GetHeight()) * Inverse(f32(rotation->GetHeight())), 0.0f, 0.0f);
                       // Each register receives one row of the inverse projection, with the
                       // translation term last, so a transform becomes four dot products.
                       for (u32 column = 0; column < 4; ++column)
                           VC(c, 3 + column, m[column], m[4 + column], m[8 + column], m[12 + column]);
                       e.Scale(7, normals);
                       FC(c, 0, f32(depth->GetWidth()), f32(depth->GetHeight()), 0.0f, parameters[0]);
                       // Dividing the second parameter by the sample count keeps the total
                       // strength the same whether 8 or 32 samples are summed.
                       FC(c, 1, parameters[5], Inverse(parameters[0]), 0.5f, parameters[1] / f32(samples));
                       FC(c, 2, 1.0f, std::fabs(parameters[2]), 2.0f, 0.0f);
                       // Rows 0, 1 and 3 of the projection are enough to find a sample's screen
                       // position, x and y divided by w; row 2 only yields depth and is left out.
                       const u32 columns[3] = {0, 1, 3};
                       for (u32 i = 0; i < 3; ++i)
                           FC(c, 3 + i, p[columns[i]], p[4 + columns[i]], p[8 + columns[i]], p[12 + columns[i]]);
                       // A start and the reciprocal of the distance to the end; equal values give
                       // 0 instead of a division by zero.
                       FC(c, 6, parameters[3], Inverse(parameters[4] - parameters[3]), 0.0f, 0.0f);
                       FC(c, 7, 1.0f, 1.0f / 255.0f, 1.0f / 65025.0f, 1.0f / 16581375.0f);
                       FC(c, 8, f32(color >> 24) * kByte, f32((color >> 16) & 0xFF) * kByte,
                          f32((color >> 8) & 0xFF) * kByte, 0.0f);
                       // The kernel follows the fixed registers, taking 9 to 40 for 32 samples. A
                       // new constant for this pass has to go before register 9, or the kernel
                       // base must move with it.
                       for (u32 i = 0; i < samples; ++i) {
                           const f32* k = internal.aSampleKernel[i];
                           FC(c, 9 + i, k[0], k[1], k[2], 0.0f);
                       }
                       // The rotation noise repeats mirrored; every stage is read texel by texel
                       // and stays so after the pass.
                       Wrap(c, 2, C::kWrapMirroredRepeat, C::kWrapMirroredRepeat);
                       for (u32 stage = 0; stage < 3; ++stage)
                           Filter(c, stage, kMinNearest, kMagNearest);
                   });
}

bool GFXDevice::DrawEffectMotionBlur(GFXTexture* texture, u32, GFXTexture* depth, const Matrix44&, const Matrix44&,
                                     f32)
{
    if (texture == nullptr)
        return false;
    C* context = GetCurrentContext();
    if (context == nullptr)
        return false;
    const EffectSteps e{*this, *context};
    // No program 10 exists for any texture kind: nothing is drawn.
    e.Program(58, e.Key(10, texture, depth));
    return false;
}

// Distortions -----------------------------------------------------------------------------------

bool GFXDevice::DrawEffectWave(GFXTexture* texture, u32 blend, f32 opacity, f32 amplitude, f32 speed, f32 frequency)
{
    return RunPass(*this, {.vertex = 58, .fragment = 11, .first = texture, .blend = blend, .opacity = opacity},
                   [&](const EffectSteps&, C& c) {
                       // The limits hold whatever the caller passes: a frequency of 0 becomes 0.1,
                       // a speed of 20 becomes 10 and an amplitude of 3 becomes 1.
                       const f32 q = std::clamp(frequency, 0.1f, 1000.0f);
                       const f32 s = std::clamp(speed, 0.0f, 10.0f);
                       const f32 a = std::clamp(amplitude, 0.0f, 1.0f);
                       VC(c, 0, 0.0f, 0.0f, 0.0f, 0.0f);
                       VC(c, 1, 1.0f, 1.0f, 1.0f, 1.0f);
                       // The third value is the phase: at speed 1 it advances one full turn for
                       // each unit of fTime.
                       FC(c, 0, q, q, s * 6.2831853f * fTime, a);
                       FC(c, 1, 2.0f, -1.0f, 1.0f, 5.0f);
                       FC(c, 2, f32(texture->GetWidth()), f32(texture->GetHeight()), 0.0f, 0.0f);
                   });
}

bool GFXDevice::DrawEffectDistortionMap(GFXTexture* texture, u32 blend, GFXTexture* distortion, bool clampS,
                                        bool clampT, f32 opacity, f32 strength, f32 offsetU, f32 offsetV, f32 scaleU,
                                        f32 scaleV)
{
    if (distortion == nullptr)
        return false;
    const bool drawn =
        RunPass(*this,
                {.vertex = 8, .fragment = 12, .first = texture, .second = distortion, .blend = blend,
                 .opacity = opacity},
                [&](const EffectSteps&, C& c) {
                    VC(c, 0, 0.0f, 0.0f, 0.0f, 0.0f);
                    VC(c, 1, 1.0f, 1.0f, 1.0f, 1.0f);
                    // The caller's offset and scale apply to the distortion map alone, so it can
                    // scroll and tile while the image stays in place.
                    VC(c, 2, offsetU, offsetV, 0.0f, 0.0f);
                    VC(c, 3, scaleU, scaleV, 1.0f, 1.0f);
                    FC(c, 0, f32(texture->GetWidth()), f32(texture->GetHeight()), strength, 0.0f);
                    // Doubling a byte of 127 and adding the second value gives 2 * 127 / 255 -
                    // 0.996078 = 0, so that byte stands for no shift.
                    FC(c, 1, 2.0f, -0.996078f, 0.0f, 0.0f);
                    Wrap(c, 1, clampS ? C::kWrapClamp : C::kWrapRepeat, clampT ? C::kWrapClamp : C::kWrapRepeat);
                });
    // RunPass unbinds stage 1 but does not touch its wrapping, so the clamp that BeginEffectPass
    // set is put back here. If nothing was drawn, the wrapping never changed.
    if (drawn)
        Wrap(*GetCurrentContext(), 1, C::kWrapClamp, C::kWrapClamp);
    return drawn;
}

bool GFXDevice::DrawEffectLensDistortion(GFXTexture* texture, const Vector2& lensCentre, const Vector2& screenCentre,
                                         const Vector2& scaleIn, const Vector2& scaleOut, const f32 (&k)[4])
{
    return RunPass(*this, {.vertex = 58, .fragment = 101, .first = texture, .blending = false},
                   [&](const EffectSteps& e, C& c) {
                       const f32 width = f32(texture->GetWidth()), height = f32(texture->GetHeight());
                       // The aspect of half the side-by-side image.
                       const f32 g = width * 0.25f * Inverse(height * 0.5f);
                       // A rectangle texture takes every position and scale in texels.
                       const bool normalised = e.Normalised(texture);
                       // One pair of factors serves all registers below, which keeps centres,
                       // bounds and scales in the same unit as the texture coordinates.
                       const f32 sx = normalised ? 1.0f : width, sy = normalised ? 1.0f : height;
                       const f32 cx = screenCentre.x, cy = screenCentre.y;
                       e.DefaultScale(texture);
                       FC(c, 0, k[0], k[1], k[2], k[3]);
                       FC(c, 1, lensCentre.x * sx, lensCentre.y * sy, 0.0f, 0.0f);
                       // Registers 2 and 3 hold the corners of one eye's area, a quarter to either
                       // side and a half up and down. A centre of (0.25, 0.5) gives (0, 0) to
                       // (0.5, 1), the left half of the image.
                       FC(c, 2, (cx - 0.25f) * sx, (cy - 0.5f) * sy, 0.0f, 1e-5f);
                       FC(c, 3, (cx + 0.25f) * sx, (cy + 0.5f) * sy, 0.0f, 1e-5f);
                       // The output scale is multiplied by the aspect and the size while the input
                       // scale is divided by them, so coordinates enter lens space and return in
                       // the original unit. On a 1280 by 800 image the aspect is 320 / 400 = 0.8.
                       FC(c, 4, scaleOut.x * sx, scaleOut.y * g * sy, 0.0f, 0.0f);
                       FC(c, 5, scaleIn.x / sx, scaleIn.y * Inverse(g) / sy, 0.0f, 0.0f);
                   });
}

bool GFXDevice::DrawEffectChromaticAberration(GFXTexture* texture, u32 blend, bool, f32 opacity, f32 shift)
{
    return RunPass(*this, {.vertex = 63, .fragment = 102, .first = texture, .blend = blend, .opacity = opacity},
                   [&](const EffectSteps& e, C& c) {
                       // Three scales about the image centre give three slightly different sizes
                       // of the picture: register 2 is smaller by the shift, register 3 unchanged
                       // and register 4 larger. With a shift of 2 on a width of 1000 the factors
                       // are 0.998, 1 and 1.002.
                       const f32 width = f32(texture->GetWidth()), height = f32(texture->GetHeight()), d = shift;
                       VC(c, 0, 0.5f, 0.5f, 1.0f, 1.0f);
                       VC(c, 3, 1.0f, 1.0f, 1.0f, 1.0f);
                       if (e.Normalised(texture)) {
                           VC(c, 1, 0.5f, 0.5f, 0.0f, 0.0f);
                           VC(c, 2, 1.0f - d * Inverse(width), 1.0f - d * Inverse(height), 1.0f, 1.0f);
                           VC(c, 4, 1.0f + d * Inverse(width), 1.0f + d * Inverse(height), 1.0f, 1.0f);
                       } else {
                           // The same centre and scales in texels. Register 3, set to 1 above, is
                           // overwritten here with the full size.
                           VC(c, 1, 0.5f * width, 0.5f * height, 0.0f, 0.0f);
                           VC(c, 2, width - d, height - d, 1.0f, 1.0f);
                           VC(c, 3, width, height, 1.0f, 1.0f);
                           VC(c, 4, width + d, height + d, 1.0f, 1.0f);
                       }
                       // The program takes its alpha from here: without it the alpha would be
                       // whatever the program last received.
                       FC(c, 0, 0.0f, 0.0f, 0.0f, opacity);
                   });
}

bool GFXDevice::DrawEffectColorGrading(GFXTexture* image, GFXTexture* lookupA, GFXTexture* lookupB,
                                       u32 lookupFiltering, f32 intensity, f32 blend)
{
    if (image == nullptr || (lookupA == nullptr && lookupB == nullptr))
        return false;
    // A lookup needs at least two slices in depth, so a flat texture passed by mistake is refused.
    if ((lookupA != nullptr && lookupA->GetDepth() < 2) || (lookupB != nullptr && lookupB->GetDepth() < 2))
        return false;
    const bool both = lookupA != nullptr && lookupB != nullptr;
    const f32 i = Clamp01(intensity), b = Clamp01(blend);
    // The blend is the weight of the first lookup, and a missing lookup counts as leaving the
    // image alone. With intensity 0.8 and blend 0.25 the amount is 0.8 for both lookups, 0.2 for
    // the first alone and 0.6 for the second alone.
    const f32 amount = both ? i : (lookupA != nullptr ? i * b : i * (1.0f - b));
    // A lone second lookup moves to stage 1, so the single-lookup program finds its table in the
    // same place either way.
    GFXTexture* first = lookupA != nullptr ? lookupA : lookupB;
    // Blending over the image by the amount: kind 1 is source alpha over, off at full amount.
    return RunPass(*this,
                   {.vertex = 58, .fragment = both ? 78u : 77u, .first = image, .second = first,
                    .third = both ? lookupB : nullptr, .threeStages = true, .keyedTextures = 1,
                    .filtering = Stage0::Nearest, .blend = 1, .opacity = amount},
                   [&](const EffectSteps& e, C& c) {
                       const f32 n = f32(first->GetWidth());
                       e.DefaultScale(image);
                       // Scales and shifts a colour so that 0 and 1 land on the centres of the
                       // outer texels. For a lookup 32 wide, 0 maps to 0.015625 and 1 to 0.984375;
                       // without this the ends would fall on the table's edges.
                       FC(c, 0, (n - 1.0f) * Inverse(n), 0.5f * Inverse(n), amount, 0.0f);
                       if (both) {
                           const f32 m = f32(lookupB->GetWidth());
                           FC(c, 1, (m - 1.0f) * Inverse(m), 0.5f * Inverse(m), b, 0.0f);
                       }
                       // Modes 0 and 3 read the lookups nearest and all others linearly. The image
                       // itself is read nearest in either case, as the pass asks for on stage 0.
                       const bool nearest = lookupFiltering == 0 || lookupFiltering == 3;
                       const u32 minFilter = nearest ? kMinNearest : kMinLinear;
                       const u32 magFilter = nearest ? kMagNearest : kMagLinear;
                       Filter(c, 1, minFilter, magFilter);
                       if (both)
                           Filter(c, 2, minFilter, magFilter);
                   });
}

} // namespace Corvane::EngineCore
