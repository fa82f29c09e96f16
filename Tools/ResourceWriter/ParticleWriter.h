#pragma once

#include <cstdint>
#include <string>

namespace Corvane::Tools {

// Writes the bodies of particle system files (every version the engine reads) and polygon trail
// files. Put a body behind ResourceWriter::Header to make a whole file.
class ParticleWriter {
public:
    // The stored settings of a particle system, with the engine's defaults.
    struct ParticleSystem {
        std::uint32_t flags = 0x40004;
        std::uint8_t emissionShape = 0;
        float shapeParams[3] = {0.0f, 0.0f, 0.0f}; // version 3 and later
        std::uint16_t maxParticles = 128;
        std::uint8_t initialCount = 128, emissionRate = 128, speed = 128, speedVariance = 128;
        std::uint8_t lifeTime = 128, lifeTimeVariance = 128;
        std::int8_t weight = 0;
        std::uint8_t weightVariance = 128;
        std::int8_t drag = 0;
        std::uint8_t colorKey1 = 85, colorKey2 = 170;
        std::uint32_t colors[4] = {0xFFFF22FFu, 0xFF2222FFu, 0x222222FFu, 0u}; // R<<24 | G<<16 | B<<8 | A
        float sizes[4] = {0.1f, 1.0f, 0.5f, 0.0f};
        std::string texture;
        float sizeScale = 1.0f;                                          // 4
        std::uint8_t spareByte = 0, rotationSpeed = 0, rotationSpeedVariance = 128; // 5
        std::uint8_t sortKey = 127;                                      // 6
        std::uint8_t sizeVariance = 128;                                 // 7
        float depthFadeDistance = 0.5f;                                  // 8
        float speedScale = 1.0f;                                         // 9
        std::uint8_t tileRows = 1, tileColumns = 1;                      // 10
        std::uint8_t customForceVariance = 128;                          // 11
        float aspectRatio = 1.0f, startDelay = 0.0f, emissionDuration = 1.0f; // 12
        float textureAnimationSpeed = 1.0f;                              // 13
        float alignAxis[3] = {0.0f, 1.0f, 0.0f};                         // 15
        float maxStretch = 8.0f;                                         // 16
    };

    struct PolygonTrail {
        std::uint32_t flags = 0;
        std::uint16_t maxPoints = 32;
        float pointLife = 1.0f;
        std::uint8_t colorKey = 127;
        float pointInterval = 0.1f;
        std::uint32_t colors[3] = {0x80808080u, 0x80808040u, 0x80808000u};
        float endWidth = 0.0f;
        std::string texture;
    };

    // The fields a file of that version holds (1 to 17), in file order.
    static std::string ParticleSystemBody(const ParticleSystem& system, std::uint8_t version);
    // Version 1, the only one.
    static std::string PolygonTrailBody(const PolygonTrail& trail);
};

} // namespace Corvane::Tools
