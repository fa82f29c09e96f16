/*
 * Gives scripts their entry points for changing and reading how a mesh instance's materials look.
 * The functions share one signature: the script's frame goes in and an int comes out, so arguments
 * and results travel through the frame instead of through C++ parameters. They are static and the
 * struct has no fields, so a value set by one call can reach a later getter only through something
 * outside the struct. Where a setter has a matching getter, the two have to agree on argument
 * positions and value order by convention, as the compiler sees neither.
 */
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// A forward declaration is enough while the frame is only passed by reference. Code that reads
// arguments or pushes results needs the full type.
class ScriptFrame;

// Bodies of the shape package that override the materials of an object's mesh instance: colour
// and value overrides, map overrides and the materials' own maps, effect-map UV transforms and
// the effect map 0 movie. Every function takes an object handle first and acts only on an object
// whose shape attribute holds a mesh instance.
struct AIScriptAPI_ShapeMaterials {
    // The signature shows neither the number nor the types of the script arguments, so a changed
    // argument order still compiles and only the calling scripts notice.
    static int OverrideMeshSubsetMaterialEmissive(ScriptFrame& frame);
    static int OverrideMeshSubsetMaterialAmbient(ScriptFrame& frame);
    static int OverrideMeshSubsetMaterialDiffuse(ScriptFrame& frame);
    static int OverrideMeshSubsetMaterialSpecular(ScriptFrame& frame);
    static int OverrideMeshSubsetMaterialFresnel(ScriptFrame& frame);
    static int OverrideMeshSubsetMaterialShininess(ScriptFrame& frame);
    static int OverrideMeshSubsetMaterialOpacity(ScriptFrame& frame);
    static int OverrideMeshSubsetMaterialOpacityThreshold(ScriptFrame& frame);
    static int OverrideMeshSubsetMaterialEffectIntensity(ScriptFrame& frame);
    // In the shape package's skeleton functions the returned int is the number of values pushed,
    // not a status: 3 for a vector, 1 for a text, 0 for a setter.
    static int GetMeshSubsetMaterialEmissiveOverride(ScriptFrame& frame);
    static int GetMeshSubsetMaterialAmbientOverride(ScriptFrame& frame);
    static int GetMeshSubsetMaterialDiffuseOverride(ScriptFrame& frame);
    static int GetMeshSubsetMaterialSpecularOverride(ScriptFrame& frame);
    static int GetMeshSubsetMaterialFresnelOverride(ScriptFrame& frame);
    static int GetMeshSubsetMaterialShininessOverride(ScriptFrame& frame);
    static int GetMeshSubsetMaterialOpacityOverride(ScriptFrame& frame);
    static int GetMeshSubsetMaterialOpacityThresholdOverride(ScriptFrame& frame);
    static int GetMeshSubsetMaterialEffectIntensityOverride(ScriptFrame& frame);
    // Only these five colours have a mesh-wide override. Shininess, opacity, opacity threshold and
    // effect intensity are declared per subset, and override getters exist per subset only.
    static int OverrideMeshMaterialEmissive(ScriptFrame& frame);
    static int OverrideMeshMaterialAmbient(ScriptFrame& frame);
    static int OverrideMeshMaterialDiffuse(ScriptFrame& frame);
    static int OverrideMeshMaterialSpecular(ScriptFrame& frame);
    static int OverrideMeshMaterialFresnel(ScriptFrame& frame);
    // The additional colours have no getter here, so a script that needs the value again has to
    // remember it.
    static int SetMeshSubsetAdditionalEmissive(ScriptFrame& frame);
    static int SetMeshSubsetAdditionalAmbient(ScriptFrame& frame);
    static int SetMeshSubsetAdditionalDiffuse(ScriptFrame& frame);
    static int SetMeshAdditionalEmissive(ScriptFrame& frame);
    static int SetMeshAdditionalAmbient(ScriptFrame& frame);
    static int SetMeshAdditionalDiffuse(ScriptFrame& frame);

    static int OverrideMeshSubsetMaterialEffectMap0(ScriptFrame& frame);
    static int OverrideMeshMaterialEffectMap0(ScriptFrame& frame);
    static int OverrideMeshSubsetMaterialEffectMap1(ScriptFrame& frame);
    static int OverrideMeshMaterialEffectMap1(ScriptFrame& frame);
    static int OverrideMeshSubsetMaterialNormalMap(ScriptFrame& frame);
    static int OverrideMeshMaterialNormalMap(ScriptFrame& frame);
    static int OverrideMeshSubsetMaterialSpecularMap(ScriptFrame& frame);
    static int OverrideMeshMaterialSpecularMap(ScriptFrame& frame);
    static int GetMeshSubsetMaterialEffectMap0Override(ScriptFrame& frame);
    static int GetMeshSubsetMaterialEffectMap1Override(ScriptFrame& frame);
    static int GetMeshSubsetMaterialNormalMapOverride(ScriptFrame& frame);
    static int GetMeshSubsetMaterialSpecularMapOverride(ScriptFrame& frame);
    static int GetMeshSubsetMaterialEffectMap0(ScriptFrame& frame);
    static int GetMeshSubsetMaterialEffectMap1(ScriptFrame& frame);
    static int GetMeshSubsetMaterialNormalMap(ScriptFrame& frame);
    static int GetMeshSubsetMaterialSpecularMap(ScriptFrame& frame);

    // Offset, scale and rotation are separate calls for each effect map, six setters mirrored by
    // six getters. The normal and specular maps have no UV functions here.
    static int SetMeshSubsetMaterialEffectMap0AdditionalUVOffset(ScriptFrame& frame);
    static int SetMeshSubsetMaterialEffectMap0AdditionalUVScale(ScriptFrame& frame);
    static int SetMeshSubsetMaterialEffectMap0AdditionalUVRotation(ScriptFrame& frame);
    static int SetMeshSubsetMaterialEffectMap1AdditionalUVOffset(ScriptFrame& frame);
    static int SetMeshSubsetMaterialEffectMap1AdditionalUVScale(ScriptFrame& frame);
    static int SetMeshSubsetMaterialEffectMap1AdditionalUVRotation(ScriptFrame& frame);
    static int GetMeshSubsetMaterialEffectMap0AdditionalUVOffset(ScriptFrame& frame);
    static int GetMeshSubsetMaterialEffectMap0AdditionalUVScale(ScriptFrame& frame);
    static int GetMeshSubsetMaterialEffectMap0AdditionalUVRotation(ScriptFrame& frame);
    static int GetMeshSubsetMaterialEffectMap1AdditionalUVOffset(ScriptFrame& frame);
    static int GetMeshSubsetMaterialEffectMap1AdditionalUVScale(ScriptFrame& frame);
    static int GetMeshSubsetMaterialEffectMap1AdditionalUVRotation(ScriptFrame& frame);

    // Movie control is declared per subset and for effect map 0 only.
    static int PlayMeshSubsetMaterialEffectMap0Movie(ScriptFrame& frame);
    static int PauseMeshSubsetMaterialEffectMap0Movie(ScriptFrame& frame);
    static int StopMeshSubsetMaterialEffectMap0Movie(ScriptFrame& frame);
    static int GetMeshSubsetMaterialEffectMap0MovieBufferingProgress(ScriptFrame& frame);
    static int GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress(ScriptFrame& frame);
    static int GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor(ScriptFrame& frame);
    static int SetMeshSubsetMaterialEffectMap0MovieTransparentColor(ScriptFrame& frame);

};

} // namespace Corvane::EngineCore
