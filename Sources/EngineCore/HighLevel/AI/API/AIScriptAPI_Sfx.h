/*
 * Declares the functions of the sfx script package: starting, stopping and pausing emitters and
 * trails, tuning emitters, and managing attractor, vortex and turbulence fields. Apart from the
 * constructor and GetInstance, the members share one signature: a static method that takes the
 * call's ScriptFrame and returns an int. In the shape package, which uses the same signature,
 * arguments are read from the frame, results are pushed to it, and the int is the number pushed.
 * The class declares no data of its own, so a call leaves nothing behind in the package object.
 */
#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

// A forward declaration is enough here because the methods take ScriptFrame by reference only. A
// source file that reads arguments or pushes results needs the full ScriptFrame header.
class ScriptFrame;

// The sfx package: the particle emitters, particle fields and polygon trails of an object with
// the sfx attribute, addressed by their 0-based index in the attribute's lists.
class AIScriptAPI_Sfx final : public ScriptTablePackage {
public:
    AIScriptAPI_Sfx();

    // Hands out a reference, so a caller has no null case to handle.
    static AIScriptAPI_Sfx& GetInstance();

    // Static methods have no this pointer, so their addresses are plain function pointers of one
    // type. Changing the signature of a single entry would make it differ in type from its
    // neighbours.
    static int GetParticleEmitterCount(ScriptFrame& frame);
    static int StartParticleEmitterAt(ScriptFrame& frame);
    static int StartAllParticleEmitters(ScriptFrame& frame);
    static int StopParticleEmitterAt(ScriptFrame& frame);
    static int StopAllParticleEmitters(ScriptFrame& frame);
    static int PauseParticleEmitterAt(ScriptFrame& frame);
    static int PauseAllParticleEmitters(ScriptFrame& frame);
    // A separate entry from SetParticleEmitterPositionAt, declared at the end of the class.
    // Scripts may use either, so neither can be dropped as a duplicate on the strength of its
    // name.
    static int SetParticleEmitterTranslationAt(ScriptFrame& frame);
    static int SetParticleEmitterRotationAt(ScriptFrame& frame);
    static int SetParticleEmitterUniformScaleAt(ScriptFrame& frame);
    static int SetParticleEmitterGenerationRateAt(ScriptFrame& frame);
    static int SetParticleEmitterLifeTimeFactorAt(ScriptFrame& frame);
    static int SetParticleEmitterInitialSpeedFactorAt(ScriptFrame& frame);
    static int SetParticleEmitterInitialCountFactorAt(ScriptFrame& frame);
    static int SetParticleEmitterMaxCountLimitAt(ScriptFrame& frame);
    static int GetParticleEmitterUniformScaleAt(ScriptFrame& frame);
    static int GetParticleEmitterGenerationRateAt(ScriptFrame& frame);
    static int GetParticleEmitterLifeTimeFactorAt(ScriptFrame& frame);
    static int GetParticleEmitterInitialSpeedFactorAt(ScriptFrame& frame);
    static int GetParticleEmitterInitialCountFactorAt(ScriptFrame& frame);
    static int GetParticleEmitterMaxCountLimitAt(ScriptFrame& frame);
    static int GetParticleEmitterAliveParticleCountAt(ScriptFrame& frame);
    static int GetParticleEmitterAliveParticlePositionAt(ScriptFrame& frame);
    static int GetParticleEmitterAliveParticleSizeAt(ScriptFrame& frame);
    static int SetParticleEmitterOpacityAt(ScriptFrame& frame);
    static int GetParticleEmitterOpacityAt(ScriptFrame& frame);
    static int GetParticleEmitterNameAt(ScriptFrame& frame);
    static int SetParticleEmitterKillBoxAt(ScriptFrame& frame);
    static int GetParticleEmitterKillBoxAt(ScriptFrame& frame);
    static int SetParticleEmitterUseKillBoxAt(ScriptFrame& frame);
    static int GetParticleEmitterUseKillBoxAt(ScriptFrame& frame);
    // The four custom force entries carry no At suffix, unlike the emitter accessors around them.
    // Keep the spelling when adding neighbours, since callers refer to these exact names.
    static int SetParticleEmitterUseCustomForce(ScriptFrame& frame);
    static int GetParticleEmitterUseCustomForce(ScriptFrame& frame);
    static int SetParticleEmitterCustomForce(ScriptFrame& frame);
    static int GetParticleEmitterCustomForce(ScriptFrame& frame);
    static int AddParticleAttractorField(ScriptFrame& frame);
    static int RemoveParticleAttractorField(ScriptFrame& frame);
    static int RemoveAllParticleAttractorFields(ScriptFrame& frame);
    static int GetParticleAttractorFieldCount(ScriptFrame& frame);
    static int GetParticleAttractorFieldShapeType(ScriptFrame& frame);
    static int SetParticleAttractorFieldStrength(ScriptFrame& frame);
    static int GetParticleAttractorFieldStrength(ScriptFrame& frame);
    static int SetParticleAttractorFieldPointPosition(ScriptFrame& frame);
    static int GetParticleAttractorFieldPointPosition(ScriptFrame& frame);
    // Vortex and turbulence fields have add, remove and remove-all entries but no count getter in
    // this class, unlike attractor fields. A script that adds several has to keep its own tally.
    static int AddParticleVortexField(ScriptFrame& frame);
    static int RemoveParticleVortexField(ScriptFrame& frame);
    static int RemoveAllParticleVortexFields(ScriptFrame& frame);
    static int SetParticleVortexFieldStrength(ScriptFrame& frame);
    static int GetParticleVortexFieldStrength(ScriptFrame& frame);
    static int SetParticleVortexFieldOrbitalSpeed(ScriptFrame& frame);
    static int GetParticleVortexFieldOrbitalSpeed(ScriptFrame& frame);
    static int SetParticleVortexFieldOrbitalSpeedDamping(ScriptFrame& frame);
    static int GetParticleVortexFieldOrbitalSpeedDamping(ScriptFrame& frame);
    static int SetParticleVortexFieldRadialPull(ScriptFrame& frame);
    static int GetParticleVortexFieldRadialPull(ScriptFrame& frame);
    static int SetParticleVortexFieldRadialPullDamping(ScriptFrame& frame);
    static int GetParticleVortexFieldRadialPullDamping(ScriptFrame& frame);
    static int SetParticleVortexFieldAxialDrop(ScriptFrame& frame);
    static int GetParticleVortexFieldAxialDrop(ScriptFrame& frame);
    static int SetParticleVortexFieldAxialDropDamping(ScriptFrame& frame);
    static int GetParticleVortexFieldAxialDropDamping(ScriptFrame& frame);
    // The vortex position can be set but has no matching getter here, while the attractor's point
    // position has both.
    static int SetParticleVortexFieldPosition(ScriptFrame& frame);
    static int AddParticleTurbulenceField(ScriptFrame& frame);
    static int RemoveParticleTurbulenceField(ScriptFrame& frame);
    static int RemoveAllParticleTurbulenceFields(ScriptFrame& frame);
    static int SetParticleTurbulenceFieldStrength(ScriptFrame& frame);
    static int GetParticleTurbulenceFieldStrength(ScriptFrame& frame);
    static int SetParticleTurbulenceFieldFrequency(ScriptFrame& frame);
    static int GetParticleTurbulenceFieldFrequency(ScriptFrame& frame);
    static int GetTrailCount(ScriptFrame& frame);
    // A trail has two anchors with one setter each and no getters, so moving both ends of a trail
    // takes two calls.
    static int SetTrailAnchor0At(ScriptFrame& frame);
    static int SetTrailAnchor1At(ScriptFrame& frame);
    static int SetTrailOpacityAt(ScriptFrame& frame);
    static int GetTrailOpacityAt(ScriptFrame& frame);
    static int StartTrailAt(ScriptFrame& frame);
    static int PauseTrailAt(ScriptFrame& frame);
    static int StopTrailAt(ScriptFrame& frame);
    static int StartAllTrails(ScriptFrame& frame);
    static int PauseAllTrails(ScriptFrame& frame);
    static int StopAllTrails(ScriptFrame& frame);
    static int SetParticleEmitterPositionAt(ScriptFrame& frame);
    static int SetParticleEmitterOrientationAt(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
