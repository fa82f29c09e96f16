// GFXDevice: the projector passes drawn over each lit geometry after its light passes: the
// projector's map projected onto the geometry with a depth ramp along the projector's axis.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDraw.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Corvane::EngineCore {

using namespace GFXDeviceDraw;
using Context = GFXDeviceContext;
using S = GFXDeviceContext::State;
using Stage = GFXDeviceContext::Stage;

// Leaves the emissive term as the only non-zero material colour, so ambient, diffuse and specular
// contribute nothing. DrawProjectorPasses later overrides the emissive colour, the combine mode
// and the first two maps for each projector of kind 0 to 3.
void GFXDevice::SetupProjectorMaterial(GFXMaterial& material)
{
    material.iEmissive = 0x7F7F7FFF;
    material.iAmbient = 0;
    material.iDiffuse = 0;
    material.iSpecular = 0;
    material.SetDepthWrite(false);
    material.SetTextureCombineMode(2);
    material.SetTextureAddressingMode(1);
    material.SetTextureFilteringMode(4);
    // The modifiers are fetched only after their creation reports success, so a failed creation
    // skips the coordinate mode instead of writing through a missing object.
    if (material.CreateEffectMap0Modifiers())
        material.GetEffectMap0Modifiers()->iTexCoordMode = 5;
    if (material.CreateEffectMap1Modifiers())
        material.GetEffectMap1Modifiers()->iTexCoordMode = 4;
}

namespace {

// Puts the override fields back to neutral: zero colours and factors, and map transforms with no
// offset, unit scale and no rotation. It runs before the projector loop and again after it, so
// overrides leak neither into the projector passes nor out of them.
void ResetOverrides(GFXDevice::InputDatas& in)
{
    in.iEmissiveOverride = in.iAmbientOverride = in.iDiffuseOverride = in.iSpecularOverride = 0;
    in.iFresnelOverride = 0;
    in.fFresnelOverrideFactor = 0.0f;
    in.fOpacityOverride = in.fOpacityOverrideFactor = 0.0f;
    in.fAlphaThresholdOverride = in.fAlphaThresholdOverrideFactor = 0.0f;
    in.fShininessOverride = in.fShininessOverrideFactor = 0.0f;
    for (u32 i = 0; i < 2; ++i) {
        in.aMapOffsets[i] = {0.0f, 0.0f};
        in.aMapScales[i] = {1.0f, 1.0f};
        in.aMapRotations[i] = {0.0f, 0.0f, 0.0f};
    }
}

// The new object gains its reference before the old one loses its own, so setting a slot to the
// object it already holds cannot destroy it. A null object empties the slot and forces its kind to
// 0.
void SetOverride(GFXDevice::InputDatas& in, u32 slot, RefCounter* object, u8 kind)
{
    if (object != nullptr)
        object->AddRef();
    if (in.apMapOverrides[slot] != nullptr)
        in.apMapOverrides[slot]->Release();
    in.apMapOverrides[slot] = object;
    in.aMapOverrideKinds[slot] = object != nullptr ? kind : 0;
}

// Each group of four output floats is one row of the matrix, the plane that yields one texture
// coordinate. Translation sits in m[12] to m[14], so planes[3] receives m[12], the offset of the
// first coordinate.
void Transposed(const Matrix44& m, f32 (&planes)[16])
{
    for (u32 i = 0; i < 4; ++i)
        for (u32 j = 0; j < 4; ++j)
            planes[4 * i + j] = m.m[4 * j + i];
}

} // namespace

// Draws the current geometry once more per projector, with the projector material standing in for
// its own. Each path returns true, so a device without projector support or a failed setup does
// not count as an error. The early returns come before any input is changed and therefore need no
// restoring.
bool GFXDevice::DrawProjectorPasses(GFXDeviceContext* context, f32 depthBias)
{
    if (!bProjectorsEnabled || !caps.bProjectorPasses || context == nullptr || inputs.aProjectors.GetCount() == 0)
        return true;
    CreateProjectorResources();
    GFXMaterial* projectorMaterial = internal.pProjectorMaterial;
    if (projectorMaterial == nullptr)
        return true;
    GFXMaterial* saved = inputs.pMaterial;
    // Read from the geometry's own material before the swap and handed to the projector material
    // below, so vertex alpha applies to the projection as well.
    const bool vertexAlpha = saved != nullptr && saved->GetUseVertexAlpha();
    projectorMaterial->AddRef();
    inputs.pMaterial = projectorMaterial;
    bAdditivePass = 1;
    fDepthBias = -1.0f - depthBias;
    for (u32 list = 6; list <= 8; ++list)
        inputs.aLights[list].RemoveAll(false, true);
    ResetOverrides(inputs);
    for (u32 slot = 0; slot < 4; ++slot)
        SetOverride(inputs, slot, nullptr, 0);
    projectorMaterial->SetUseVertexAlpha(vertexAlpha);
    const Matrix44 viewProjection = Matrix44::Multiply(inputs.mProjection, inputs.mView);
    // Each projector writes inputs.iFogColor. This copy serves kind 0 and kinds above 3, and is
    // put back after the loop.
    const u32 savedFog = inputs.iFogColor;

    for (u32 index = 0; index < inputs.aProjectors.GetCount(); ++index) {
        const GFXProjector& projector = inputs.aProjectors[index];
        u32 fogColor = savedFog, source = 0, destination = 0;
        if (projector.iKind <= 3) {
            static const u8 kModes[4] = {8, 9, 2, 9};
            // For kinds 1 to 3 the fog colour is the one their blending leaves without effect, so
            // a fogged projection fades out. Kind 1 multiplies the target by the source, where
            // white changes nothing; kind 2 adds, where black does; kind 3 gives twice source
            // times target, where 0x7F is about 0.996.
            static const u32 kFog[4] = {0, 0xFFFFFFFFu, 0x000000FFu, 0x7F7F7FFFu};
            static const u32 kSource[4] = {Context::kBlendSrcAlpha, Context::kBlendZero, Context::kBlendSrcAlpha,
                                           Context::kBlendDstColor};
            static const u32 kDestination[4] = {Context::kBlendInvSrcAlpha, Context::kBlendSrcColor,
                                                Context::kBlendOne, Context::kBlendSrcColor};
            const u32 kind = projector.iKind;
            SetOverride(inputs, 0, static_cast<RefCounter*>(projector.pMap), projector.iMapKind);
            SetOverride(inputs, 1, kind == 3 ? internal.pProjectorTexture2 : internal.pProjectorTexture, 1);
            projectorMaterial->SetTextureCombineMode(kModes[kind]);
            // Kinds 0 and 2 blend by source alpha, and their emissive alpha is forced to full
            // while the colour's own alpha travels as the opacity override. A colour of 0x20406080
            // gives an emissive of 0x204060FF.
            const bool fullFactor = kind == 0 || kind == 2;
            inputs.iEmissiveOverride = fullFactor ? (projector.iColor | 0xFF) : projector.iColor;
            fogColor = kind == 0 ? savedFog : kFog[kind];
            source = kSource[kind];
            destination = kDestination[kind];
            inputs.fOpacityOverride = Channel(projector.iColor, 3) * kByteScale;
            inputs.fOpacityOverrideFactor = 1.0f;
        }
        inputs.iFogColor = fogColor;
        // The first failing setup stops the others. EndDraw still closes the attempt, and the next
        // projector gets its turn.
        if (!(SetupContextStates() && SetupGeometry() && SetupMaterialStages() && SetupPrograms())) {
            EndDraw();
            continue;
        }
        // These states follow the setup calls so that they are the values standing at the draw,
        // whatever the setups chose.
        context->SetState(&S::bBlendEnabled, 1u, Context::kDirtyBlendEnabled);
        context->SetState(&S::bAlphaTestEnabled, 1u, Context::kDirtyAlphaTestEnabled);
        context->SetState(&S::fAlphaRef, 0.0f, Context::kDirtyAlphaRef);
        context->SetState(&S::bDepthWriteEnabled, 0u, Context::kDirtyDepthWriteEnabled);
        context->SetState(&S::iFogColor, fogColor, Context::kDirtyFogColor);
        context->SetConstant(2, 2, 1, Channel(fogColor, 0) * kByteScale,
                             Channel(fogColor, 1) * kByteScale, Channel(fogColor, 2) * kByteScale,
                             inputs.fFogDensity * 1.442695f);
        if (projector.iKind <= 3) {
            context->SetState(&S::iBlendSrc, source, Context::kDirtyBlendSrc);
            context->SetState(&S::iBlendDst, destination, Context::kDirtyBlendDst);
        }
        // Turns the bounds into centre and half extents: 2 to 6 on an axis gives centre 4 and half
        // extent 2. The resulting scissor keeps the pass to the screen area the projector can
        // reach.
        const Vector3 low = projector.oBounds.min, high = projector.oBounds.max;
        f32 box[4];
        ProjectBoxToScreen(viewProjection, {(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f},
                           {(high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, (high.z - low.z) * 0.5f}, box);
        i32 rect[4];
        ScreenRectangle(box, rect);
        context->SetState(&S::iScissorX, rect[0], Context::kDirtyScissorX, true);
        context->SetState(&S::iScissorY, rect[1], Context::kDirtyScissorY, true);
        context->SetState(&S::iScissorWidth, rect[2], Context::kDirtyScissorWidth, true);
        context->SetState(&S::iScissorHeight, rect[3], Context::kDirtyScissorHeight, true);

        // Moves x and y from the clip range of -1 to 1 into the map's 0 to 1: -1 gives 0 and 1
        // gives 1.
        Matrix44 bias;
        bias.m[0] = bias.m[5] = 0.5f;
        bias.m[12] = bias.m[13] = 0.5f;
        const Matrix44 toMap =
            Matrix44::Multiply(bias, Matrix44::Multiply(projector.mProjection, Matrix44::Multiply(projector.mView, inputs.mView2)));
        f32 planes[16];
        Transposed(toMap, planes);
        Stage& mapStage = context->aStages[0];
        for (u32 i = 0; i < 16; ++i)
            mapStage.mTexGenPlanes[i] = planes[i];
        context->SetStage(0u, &Stage::iTexCoordSource, 36u, Context::kStageTexCoordSource);
        context->SetStage(0u, &Stage::iWrapU, u32(Context::kWrapClamp2), Context::kStageWrapU);
        context->SetStage(0u, &Stage::iWrapV, u32(Context::kWrapClamp2), Context::kStageWrapV);

        // The ramp coordinate is (margin - near - y) / span, y being the turned projector-space
        // coordinate. With near 1, far 9 and a ramp 16 wide, margin is 0.5 and span 9: y = -1
        // gives 0.056 and y = -9 gives 0.944, so both ends stay inside the ramp. A zero span makes
        // the factor 0 instead of dividing.
        const f32 range = projector.fFar - projector.fNear;
        const GFXTexture* ramp = internal.pProjectorTexture;
        const f32 margin = ramp != nullptr && ramp->GetWidth() != 0 ? range / static_cast<f32>(ramp->GetWidth()) : 0.0f;
        const f32 span = range + 2.0f * margin;
        const f32 g = std::fabs(span) < 1e-6f ? 0.0f : 1.0f / span;
        Matrix44 rampMatrix;
        rampMatrix.m[5] = -g;
        rampMatrix.m[13] = (margin - projector.fNear) * g;
        Quaternion turn;
        turn.SetEulerAngles(1.5707964f, 0.0f, 0.0f);
        Matrix44 rotation;
        rotation.Rotate(turn);
        const Matrix44 toRamp = Matrix44::Multiply(
            rampMatrix, Matrix44::Multiply(rotation, Matrix44::Multiply(projector.mView, inputs.mWorld)));
        Transposed(toRamp, planes);
        // The planes below are written straight into stage 1, so the count is raised here to
        // include that stage.
        if (context->iStageCount < 2)
            context->iStageCount = 2;
        for (u32 i = 0; i < 16; ++i)
            context->aStages[1].mTexGenPlanes[i] = planes[i];
        context->SetStage(1u, &Stage::iTexCoordSource, 35u, Context::kStageTexCoordSource);
        context->SetStage(1u, &Stage::iMinFilter, 23u, Context::kStageMinFilter);
        context->SetStage(1u, &Stage::iMagFilter, u32(Context::kMagNearest), Context::kStageMagFilter);
        DrawPrimitives();
        EndDraw();
    }

    inputs.iFogColor = savedFog;
    // The drawn material's reference was kept while the projector material stood in.
    inputs.pMaterial->Release();
    inputs.pMaterial = saved;
    // Slots 0 and 1 still hold references to the last projector's map and ramp; emptying the slots
    // releases them.
    ResetOverrides(inputs);
    for (u32 slot = 0; slot < 4; ++slot)
        SetOverride(inputs, slot, nullptr, 0);
    bAdditivePass = 0;
    return true;
}

} // namespace Corvane::EngineCore
