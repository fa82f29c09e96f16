#pragma once

#include "EngineCore/LowLevel/Graphics/GFXTexturedResource.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

#include <atomic>

namespace Corvane::EngineCore {

// The shared settings of one kind of particle emitter: emission shape, capacity and rate, life,
// speed, weight, drag, rotation, colour and size ramps, collisions and the drawing options.
// Running emitters are GFXParticleSystemInstance objects that share it; it holds settings only.
class GFXParticleSystem : public GFXTexturedResource {
public:
    // Option bits of Settings::iFlags.
    enum Flag : u32 {
        AdditiveBlend = 0x1,
        LocalSpace = 0x2,
        AutoStart = 0x4,
        TerrainCollision = 0x8,
        AxisAligned = 0x10,
        ColliderCollision = 0x20,
        KillOnCollision = 0x40,
        MainThreadSimulation = 0x100,
        VelocityAligned = 0x200,
        AmbientModulation = 0x400,
        NoSoftParticles = 0x800,
        VelocityStretched = 0x1000,
        TileAnimationOverLife = 0x2000,
        LimitedEmission = 0x4000,
        RandomInitialRotation = 0x10000,
        Expiry = 0x20000,
        DepthTest = 0x40000,
    };

    enum EmissionShape : u8 { Point = 0, Cone = 1, Disc = 2, Circle = 3, Sphere = 4, Line = 5 };

    static constexpr u8 kNewestVersion = 17;

    // Everything but the texture: a plain value, so that a simulation step can work on its
    // own copy while the main thread may reload the resource.
    struct Settings {
        u32 iFlags = 0x40004;
        u8 iSortKey = 127;
        u8 iEmissionShape = Point;
        u8 iTileColumns = 1;
        u8 iTileRows = 1;
        f32 fExpiryTime = 0.5f;
        f32 fShapeParamA = 0.0f;
        f32 fShapeParamB = 0.0f;
        f32 fShapeParamC = 0.0f;
        u8 iCustomForceVariance = 128;
        i8 iDrag = 0;
        u8 iInitialCount = 128;
        u8 iEmissionRate = 128;
        u16 iMaxParticles = 128;
        u8 iSpeed = 128;
        u8 iLifeTime = 128;
        i8 iWeight = 0;
        u8 iRotationSpeed = 0;
        u8 iSpareByte = 0;
        u8 iSpeedVariance = 128;
        u8 iLifeTimeVariance = 128;
        u8 iWeightVariance = 128;
        u8 iRotationSpeedVariance = 128;
        u8 iColorKey1 = 85;
        u8 iColorKey2 = 170;
        u32 aColors[4] = {0xFFFF22FFu, 0xFF2222FFu, 0x222222FFu, 0x00000000u};
        f32 aSizes[4] = {0.1f, 1.0f, 0.5f, 0.0f};
        Vector3 vAlignAxis{0.0f, 1.0f, 0.0f};
        f32 fDepthFadeDistance = 0.5f;
        f32 fAspectRatio = 1.0f;
        f32 fStartDelay = 0.0f;
        f32 fEmissionDuration = 1.0f;
        f32 fSpeedScale = 1.0f;
        f32 fTextureAnimationSpeed = 1.0f;
        f32 fSizeScale = 1.0f;
        u8 iSizeVariance = 128;
        f32 fMaxStretch = 8.0f;

        bool Has(u32 flag) const { return (iFlags & flag) != 0; }
    };

    // The factory's creator for this resource type.
    static Resource* Create();

    GFXParticleSystem();
    void Release() override;

    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    // Steps in flight that were handed this system's settings; a reload waits for them.
    void BeginStep() { stepsInFlight.fetch_add(1, std::memory_order_acq_rel); }
    void EndStep() { stepsInFlight.fetch_sub(1, std::memory_order_acq_rel); }
    u32 GetStepsInFlight() const { return stepsInFlight.load(std::memory_order_acquire); }

    Settings settings;

    // Engine-wide values: the frame number the game publishes each frame, and the settings
    // that game options write.
    static u32 FrameNumber;
    static u8 ParticlesEnabled;
    static u8 RotationEnabled;
    static u16 MaxParticlesPerEmitter;

private:
    bool ReadFields(File& file, u8 version);
    bool WriteFields(File& file) const;

    std::atomic<u32> stepsInFlight{0};
};

} // namespace Corvane::EngineCore
