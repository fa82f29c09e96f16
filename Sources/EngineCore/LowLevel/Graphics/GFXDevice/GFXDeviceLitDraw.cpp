// GFXDevice: the lit draw: lights split into passes by the per-pass limits, the first pass
// writing the surface and the others adding light, with a fall-back to fewer lights per pass
// when a pass cannot be set up.
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDraw.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>

namespace Corvane::EngineCore {

using namespace GFXDeviceDraw;
using Context = GFXDeviceContext;
using S = GFXDeviceContext::State;

namespace {

// Draws the current geometry once for its surface and again, additively, for lights that do not
// fit into one pass. DrawLitGeometry stores the draw's settings in device fields and runs
// DrawLightPasses for two sets of light lists. That method counts the passes; for each,
// PreparePass picks the lights and sets up states, geometry, stages and programs, the primitives
// are drawn, and EndDraw clears what the pass chose. Passes work through shared device fields and
// the overrides in `inputs`, so DrawLightPasses puts back the overrides, lighting mode and scissor
// on success and failure alike.
u32 Ceiling(u32 count, u32 limit) { return count == 0 || limit == 0 ? 0 : (count - 1) / limit; }
u32 Min(u32 a, u32 b) { return a < b ? a : b; }

// r holds x, y, width and height, the order in which DrawLightPasses saves the rectangle and
// ScreenRectangle writes it.
void SetScissor(Context& c, const i32 (&r)[4])
{
    c.SetState(&S::iScissorX, r[0], Context::kDirtyScissorX, true);
    c.SetState(&S::iScissorY, r[1], Context::kDirtyScissorY, true);
    c.SetState(&S::iScissorWidth, r[2], Context::kDirtyScissorWidth, true);
    c.SetState(&S::iScissorHeight, r[3], Context::kDirtyScissorHeight, true);
}

} // namespace

bool GFXDevice::DrawLitGeometry(bool overlayPass, bool invertCulling, u8 flag, f32 opacityScale, f32 depthBias,
                                f32 lineWidth)
{
    // The one case that returns false. Having nothing to draw, or nothing visible, returns true.
    if (overlayPass && iDriverType == kDriverTypeGLES)
        return false;
    bOverlayPass = overlayPass ? 1 : 0;
    bInvertCulling = invertCulling ? 1 : 0;
    iDrawFlag = flag;
    // A maximum of 0 or less counts as no upper limit: with a minimum of 1 and a maximum of 0, a
    // width of 5 stays 5.
    fLineWidth = lineWidth < caps.fMinLineWidth ? caps.fMinLineWidth
                 : (lineWidth > caps.fMaxLineWidth && caps.fMaxLineWidth > 0.0f) ? caps.fMaxLineWidth
                                                                                 : lineWidth;
    fOpacityScale = opacityScale;
    SetupViewport();
    const GFXMaterial* material = inputs.pMaterial;
    GFXDeviceContext* context = GetCurrentContext();
    if (inputs.pVertexBuffer == nullptr || material == nullptr || context == nullptr)
        return true;
    const f32 opacity =
        fOpacityScale * Blend(material->iOpacity * kByteScale, inputs.fOpacityOverride, inputs.fOpacityOverrideFactor);
    if (opacity <= 1e-6f)
        return true;
    // The result tells the second set whether a surface is already in place. If so, its passes
    // only add light, and with no lights it draws nothing; if not, its own first pass writes the
    // surface.
    const bool drawn = DrawLightPasses(context, 0, false, depthBias);
    DrawLightPasses(context, 1, drawn, depthBias);
    if (!overlayPass)
        DrawProjectorPasses(context, depthBias);
    return true;
}

bool GFXDevice::DrawLightPasses(GFXDeviceContext* context, u32 lightSet, bool afterFirstPass, f32 depthBias)
{
    // Set 0 uses lists 0 to 2 and set 1 lists 3 to 5, in the order directional, then the two point
    // lists. Lists 6 to 8 are filled by PreparePass for the pass at hand.
    const u32 base = lightSet == 1 ? 3 : 0;
    const Array<GFXLight*>& dirs = inputs.aLights[base];
    const Array<GFXLight*>& points = inputs.aLights[base + 1];
    const Array<GFXLight*>& points2 = inputs.aLights[base + 2];
    const u32 nd = dirs.GetCount(), np = points.GetCount(), nq = points2.GetCount();
    const u32 n = nd + np + nq;
    if (n == 0 && afterFirstPass)
        return false;
    const GFXMaterial* material = inputs.pMaterial;
    if (material == nullptr || context == nullptr)
        return false;
    // A material with neither diffuse nor specular colour cannot show the lights, so it gets a
    // single pass without them.
    const bool reacts = HasColor(BlendColor(material->iDiffuse, inputs.iDiffuseOverride)) ||
                        HasColor(BlendColor(material->iSpecular, inputs.iSpecularOverride));
    const bool lit = n > 0 && reacts;

    // PreparePass overwrites the two colour overrides and may narrow the scissor, so they are
    // saved here. They are restored before the retry at the end, which then starts from the
    // caller's values.
    const u32 savedEmissive = inputs.iEmissiveOverride, savedAmbient = inputs.iAmbientOverride;
    const u8 savedPerPixel = bPerPixelLighting;
    const i32 savedScissor[4] = {context->desired.iScissorX, context->desired.iScissorY, context->desired.iScissorWidth,
                                 context->desired.iScissorHeight};
    // The second set is lit per vertex whatever the caller chose.
    if (lightSet != 0)
        bPerPixelLighting = 0;
    const bool pixelLighting = lit && bUseFragmentPrograms && (material->iFlags & 0x80000) != 0 && bPerPixelLighting;
    // The limits come in pairs, per vertex at even indexes and per pixel at odd ones. Moving the
    // base by one makes limits[6] mean entry 6 or entry 7, the same entry that the fall-back below
    // lowers.
    const u32* limits = internal.aMaxLightsPerPass + (pixelLighting ? 1 : 0);
    const u32 total = limits[6];
    // The limits per kind are capped by the total, so lowering the total alone is enough to shrink
    // them all.
    const u32 limitD = Min(limits[0], total), limitP = Min(limits[2], total), limitQ = Min(limits[4], total);

    u32 passes = 1;
    bool extraFirst = false;
    if (lit) {
        // Ceiling counts the passes needed beyond the first: 9 directional lights at 4 per pass
        // give (9 - 1) / 4 = 2, so 3 passes of 4, 4 and 1. The kind, or the total, that needs the
        // most decides.
        u32 most = Ceiling(nd, limitD);
        most = most > Ceiling(np, limitP) ? most : Ceiling(np, limitP);
        most = most > Ceiling(nq, limitQ) ? most : Ceiling(nq, limitQ);
        most = most > Ceiling(n, total) ? most : Ceiling(n, total);
        passes = 1 + most;
        const GFXVertexBuffer* colors = inputs.pColorBuffer;
        const u8 mode = material->iStaticLightingMode;
        if (!afterFirstPass && colors != nullptr && colors->HasAttribute(GFXVertexBuffer::kColor) &&
            (material->iFlags & 0x800) != 0 && (mode == 1 || mode == 2 || mode == 4 || mode == 5) && !bUseVertexPrograms) {
            // Pass 0 then takes no lights and lays down the surface alone; PreparePass starts
            // handing out lights at pass 1, hence the additional pass.
            extraFirst = true;
            ++passes;
        }
    }

    // A pass that cannot be set up must not come after drawn passes: the retry with a lower
    // limit would add their light a second time. So on the programmable path every pass of the
    // split is set up once before the first is drawn, and a failure lowers the limit with
    // nothing drawn yet.
    bool failed = false;
    if (bUseVertexPrograms && lit) {
        for (u32 pass = 0; pass < passes && !failed; ++pass)
            failed = !PreparePass(context, pass, extraFirst, afterFirstPass, depthBias, dirs, points, points2, limitD,
                                  limitP, limitQ, total, pixelLighting, false);
    }
    u32 drawnPasses = 0;
    for (u32 pass = 0; pass < passes && !failed; ++pass) {
        if (!PreparePass(context, pass, extraFirst, afterFirstPass, depthBias, dirs, points, points2, limitD, limitP,
                         limitQ, total, pixelLighting, true)) {
            failed = true;
            break;
        }
        // EndDraw has to follow each draw, because it clears the program and feature choices that
        // the next pass makes afresh.
        DrawPrimitives();
        EndDraw();
        ++drawnPasses;
    }

    bAdditivePass = 0;
    inputs.iEmissiveOverride = savedEmissive;
    inputs.iAmbientOverride = savedAmbient;
    bPerPixelLighting = savedPerPixel;
    SetScissor(*context, savedScissor);
    if (!failed) {
        // Counted on success only, so a draw that had to retry adds its lights once.
        frameStats.iLightsDrawn += n;
        if (n > frameStats.iMaxLightsPerDraw)
            frameStats.iMaxLightsPerDraw = n;
        return true;
    }
    // Without lights in the passes a lower limit would change nothing, so there is no retry.
    if (!lit)
        return false;
    // This is a reference into the device's own table: the lowered limit stays in force for later
    // draws, which then do not repeat the failed attempts. The retries end when the limit reaches
    // 1.
    u32& limit = internal.aMaxLightsPerPass[pixelLighting ? 7 : 6];
    if (limit < 2)
        return false;
    --limit;
    Log::WarningF(LogCategory::Rendering,
                  pixelLighting ? "Falling back to max %d pixel light(s) per pass"
                                : "Falling back to max %d vertex light(s) per pass",
                  static_cast<int>(limit));
    return DrawLightPasses(context, lightSet, afterFirstPass, depthBias);
}

bool GFXDevice::PreparePass(GFXDeviceContext* context, u32 pass, bool extraFirst, bool afterFirstPass,
                            f32 depthBias, const Array<GFXLight*>& dirs, const Array<GFXLight*>& points,
                            const Array<GFXLight*>& points2, u32 limitD, u32 limitP, u32 limitQ, u32 total,
                            bool pixelLighting, bool forDrawing)
{
    const bool additive = pass > 0 || afterFirstPass;
    bAdditivePass = additive ? 1 : 0;
    // Additive passes are shifted by one more unit than the surface pass: a depthBias of 2 gives
    // -2 for the first pass and -3 for those that follow.
    fDepthBias = -depthBias - (additive ? 1.0f : 0.0f);
    if (additive) {
        // The colour bits are zero: emissive and ambient went in with the surface pass, and adding
        // them in each later pass would brighten the result with the number of passes.
        inputs.iEmissiveOverride = 0x000000FFu;
        inputs.iAmbientOverride = 0x000000FFu;
    }
    // Emptied even when the pass takes no lights, so that those of the pass before do not linger.
    for (u32 list = 6; list <= 8; ++list)
        inputs.aLights[list].RemoveAll(false, true);
    const GFXMaterial* material = inputs.pMaterial;
    const bool reacts = HasColor(BlendColor(material->iDiffuse, inputs.iDiffuseOverride)) ||
                        HasColor(BlendColor(material->iSpecular, inputs.iSpecularOverride));
    const u32 n = dirs.GetCount() + points.GetCount() + points2.GetCount();
    const bool lit = n > 0 && reacts;
    if (lit && !(extraFirst && pass == 0)) {
        // Lights continue where the previous pass stopped in each list: the pass's lights are
        // the ones the passes before it did not take.
        const u32 index = extraFirst ? pass - 1 : pass;
        // The split is replayed from the start each time, so checking a pass and then drawing it
        // picks the same lights. With a total of 4, limits of 4 per kind, 3 directional and 5
        // point lights, pass 0 takes 3 and 1, and pass 1 takes the other 4 point lights.
        u32 takenD = 0, takenP = 0, takenQ = 0;
        for (u32 i = 0; i <= index; ++i) {
            // Directional lights choose first and the others share what is left of the total. Each
            // share is capped by what remains, so the unsigned subtractions cannot go below zero.
            const u32 d = Min(Min(limitD, total), dirs.GetCount() - takenD);
            const u32 p = Min(Min(limitP, total - d), points.GetCount() - takenP);
            const u32 q = Min(Min(limitQ, total - d - p), points2.GetCount() - takenQ);
            if (i == index) {
                for (u32 k = 0; k < d; ++k)
                    inputs.aLights[6].Add(dirs[takenD + k]);
                for (u32 k = 0; k < p; ++k)
                    inputs.aLights[7].Add(points[takenP + k]);
                for (u32 k = 0; k < q; ++k)
                    inputs.aLights[8].Add(points2[takenQ + k]);
            }
            takenD += d;
            takenP += p;
            takenQ += q;
        }
    }
    // Only passes that add point light alone can be cut to a rectangle: the surface pass and
    // directional light cover the whole geometry.
    if (pixelLighting && additive && inputs.aLights[6].GetCount() == 0 && forDrawing)
        ScissorToPointLights(*context);
    if (!forDrawing) {
        // The whole set-up runs so that the program of the pass is the one its draw will ask
        // for; only the skinning, which fills the shared helper, waits for the draw.
        bCheckingPass = 1;
        const bool ready = SetupContextStates() && SetupGeometry() && SetupMaterialStages() && SetupPrograms();
        bCheckingPass = 0;
        // Undoes the choices of the trial set-up, so that the real pass starts as if it had not
        // run.
        EndDraw();
        return ready;
    }
    // The steps run in this order and stop at the first that fails.
    return SetupContextStates() && SetupGeometry() && SetupMaterialStages() && SetupPrograms();
}

void GFXDevice::ScissorToPointLights(GFXDeviceContext& context)
{
    const Matrix44 viewProjection = Matrix44::Multiply(inputs.mProjection, inputs.mView);
    // Starts inside out, so the first light's rectangle replaces all four values and later ones
    // widen it.
    f32 box[4] = {999999.0f, 999999.0f, -999999.0f, -999999.0f};
    for (u32 list = 7; list <= 8; ++list)
        for (const GFXLight* light : inputs.aLights[list]) {
            // The light is bounded by a cube around it: an inverse range of 0.25 gives a reach of
            // 4 in each direction.
            const f32 reach = std::fabs(light->fInvRange) < 1e-6f ? 0.0f : 1.0f / light->fInvRange;
            f32 r[4];
            ProjectBoxToScreen(viewProjection, {light->x, light->y, light->z}, {reach, reach, reach}, r);
            box[0] = r[0] < box[0] ? r[0] : box[0];
            box[1] = r[1] < box[1] ? r[1] : box[1];
            box[2] = r[2] > box[2] ? r[2] : box[2];
            box[3] = r[3] > box[3] ? r[3] : box[3];
        }
    i32 rect[4];
    ScreenRectangle(box, rect);
    SetScissor(context, rect);
}

// Turns a box in -1 to 1 coordinates into viewport pixels, clamping it first so that the parts off
// screen are dropped. For a viewport at x 0 and 800 wide, -0.5 to 0.5 becomes x 200 and width 400.
// An empty or inside-out box gets a size of 0.
void GFXDevice::ScreenRectangle(const f32 (&box)[4], i32 (&rect)[4]) const
{
    f32 b[4];
    for (u32 i = 0; i < 4; ++i)
        b[i] = box[i] < -1.0f ? -1.0f : (box[i] > 1.0f ? 1.0f : box[i]);
    const f32 vx = iPixelViewportX, vy = iPixelViewportY, vw = iPixelViewportWidth, vh = iPixelViewportHeight;
    rect[0] = static_cast<i32>(static_cast<u32>(vx + vw * (b[0] + 1.0f) * 0.5f));
    rect[2] = b[2] > b[0] ? static_cast<i32>(static_cast<u32>(vw * (b[2] - b[0]) * 0.5f)) : 0;
    rect[3] = b[3] > b[1] ? static_cast<i32>(static_cast<u32>(vh * (b[3] - b[1]) * 0.5f)) : 0;
    if (caps.bBottomUpTargets) {
        // With bottom-up targets the box's upper edge is taken off the target height: at 600 for
        // both target and viewport, an upper edge of 0.5 lies at 450 and gives 150.
        const f32 top = vy + vh * (b[3] + 1.0f) * 0.5f;
        rect[1] = static_cast<i32>(static_cast<f32>(iTargetHeight) - top);
    } else {
        rect[1] = static_cast<i32>(static_cast<u32>(vy + vh * (b[1] + 1.0f) * 0.5f));
    }
}

void GFXDevice::ProjectBoxToScreen(const Matrix44& viewProjection, const Vector3& c, const Vector3& h, f32 out[4])
{
    out[0] = out[1] = 999999.0f;
    out[2] = out[3] = -999999.0f;
    for (u32 corner = 0; corner < 8; ++corner) {
        // The three low bits of the corner number choose the sign per axis, so 0 to 7 visits each
        // corner once; corner 5 is +x, -y, +z.
        const Vector3 p{c.x + ((corner & 1) ? h.x : -h.x), c.y + ((corner & 2) ? h.y : -h.y),
                        c.z + ((corner & 4) ? h.z : -h.z)};
        const Vector3 s = viewProjection.ProjectPoint(p);
        // The projected x and y of such a corner are not used as bounds. One is enough to fall
        // back to the full screen, which costs extra pixels but cuts off no light.
        if (s.z >= 1.0f) {
            out[0] = out[1] = -1.0f;
            out[2] = out[3] = 1.0f;
            return;
        }
        out[0] = s.x < out[0] ? s.x : out[0];
        out[1] = s.y < out[1] ? s.y : out[1];
        out[2] = s.x > out[2] ? s.x : out[2];
        out[3] = s.y > out[3] ? s.y : out[3];
    }
}

void GFXDevice::EndDraw()
{
    // The program and its location tables belong to the draw that chose them: a later draw
    // that chooses none must not run with them. The linked program serves both stages, so
    // clearing either stage's bindings clears it.
    GFXDeviceContext* c = GetCurrentContext();
    // Only the stages that run programs have feature bytes to clear; the context's pointers are
    // cleared with them when there is a context.
    if (bUseVertexPrograms) {
        for (u8& b : aVertexFeatures)
            b = 0;
        iCurrentVertexProgram = 0;
        if (c != nullptr) {
            c->iProgram = 0;
            c->pProgramUniforms = nullptr;
        }
    }
    if (bUseFragmentPrograms) {
        for (u8& b : aFragmentFeatures)
            b = 0;
        iCurrentFragmentProgram = 0;
        if (c != nullptr) {
            c->iProgram = 0;
            c->pProgramConstants = c->pProgramSamplers = nullptr;
        }
    }
    if (c != nullptr)
        c->SetState(&S::bColorMaterial, 0u, Context::kDirtyColorMaterial);
    // These fields describe one draw and are cleared even without a context. The depth bias and
    // the additive flag are not among them: PreparePass sets both for each pass, and
    // DrawLightPasses clears the flag at its end.
    fOpacity = 0.0f;
    bTranslucent = 0;
    bMap0AlphaIsOpacity = 0;
    bSkinnedDraw = 0;
    bSkinning = 0;
    bSkinnedVerticesReady = 0;
    bWorldScaled = 0;
    bVertexColors = 0;
}

} // namespace Corvane::EngineCore
