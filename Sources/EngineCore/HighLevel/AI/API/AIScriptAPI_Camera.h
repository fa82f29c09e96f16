#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The camera package: the projection of an object's camera attribute (field of view, view
// distances, aspect ratio scale, frustum margins), points projected to the screen and back
// with the screen's rotation, frustum tests, the render map it draws into and the settings of
// its post effects (blurs, distortion with its map and mesh, chromatic aberration). Every
// function takes an object handle first and acts only on an object with a camera attribute.
class AIScriptAPI_Camera final : public ScriptTablePackage {
public:
    AIScriptAPI_Camera();

    static AIScriptAPI_Camera& GetInstance();

    static int SetFieldOfView(ScriptFrame& frame);
    static int GetFieldOfView(ScriptFrame& frame);
    static int SetMinViewDistance(ScriptFrame& frame);
    static int GetMinViewDistance(ScriptFrame& frame);
    static int SetMaxViewDistance(ScriptFrame& frame);
    static int GetMaxViewDistance(ScriptFrame& frame);
    static int ProjectPoint(ScriptFrame& frame);
    static int UnprojectPoint(ScriptFrame& frame);
    static int IsPointInFrustum(ScriptFrame& frame);
    static int IsSphereInFrustum(ScriptFrame& frame);
    static int SetFrustumMargins(ScriptFrame& frame);
    static int SetRenderMap(ScriptFrame& frame);
    static int GetRenderMapName(ScriptFrame& frame);
    static int SetAspectRatioScale(ScriptFrame& frame);
    static int GetAspectRatioScale(ScriptFrame& frame);
    static int SetMotionBlurFactor(ScriptFrame& frame);
    static int GetMotionBlurFactor(ScriptFrame& frame);
    static int SetVelocityBlurFactor(ScriptFrame& frame);
    static int GetVelocityBlurFactor(ScriptFrame& frame);
    static int SetDepthBlurFactor(ScriptFrame& frame);
    static int GetDepthBlurFactor(ScriptFrame& frame);
    static int SetDepthBlurFocusRangeMin(ScriptFrame& frame);
    static int GetDepthBlurFocusRangeMin(ScriptFrame& frame);
    static int SetDepthBlurFocusRangeMax(ScriptFrame& frame);
    static int GetDepthBlurFocusRangeMax(ScriptFrame& frame);
    static int SetDistortionFactor(ScriptFrame& frame);
    static int GetDistortionFactor(ScriptFrame& frame);
    static int SetDistortionAmplitude(ScriptFrame& frame);
    static int GetDistortionAmplitude(ScriptFrame& frame);
    static int SetDistortionFrequency(ScriptFrame& frame);
    static int GetDistortionFrequency(ScriptFrame& frame);
    static int SetDistortionTiling(ScriptFrame& frame);
    static int GetDistortionTiling(ScriptFrame& frame);
    static int SetDistortionMapFactor(ScriptFrame& frame);
    static int GetDistortionMapFactor(ScriptFrame& frame);
    static int SetDistortionMapAmplitude(ScriptFrame& frame);
    static int GetDistortionMapAmplitude(ScriptFrame& frame);
    static int SetDistortionMapUVOffset(ScriptFrame& frame);
    static int GetDistortionMapUVOffset(ScriptFrame& frame);
    static int SetDistortionMapUVScale(ScriptFrame& frame);
    static int GetDistortionMapUVScale(ScriptFrame& frame);
    static int SetDistortionMapAddressingMode(ScriptFrame& frame);
    static int GetDistortionMapAddressingMode(ScriptFrame& frame);
    static int SetDistortionMap(ScriptFrame& frame);
    static int CreateDistortionMesh(ScriptFrame& frame);
    static int GetDistortionMesh(ScriptFrame& frame);
    static int EnableDistortionMesh(ScriptFrame& frame);
    static int SetDistortionMeshClearFlag(ScriptFrame& frame);
    static int SetDistortionMeshClearColor(ScriptFrame& frame);
    static int SetChromaticAberrationFactor(ScriptFrame& frame);
    static int GetChromaticAberrationFactor(ScriptFrame& frame);
    static int SetChromaticAberrationAmplitude(ScriptFrame& frame);
    static int GetChromaticAberrationAmplitude(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
