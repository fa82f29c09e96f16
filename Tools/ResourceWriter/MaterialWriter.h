#pragma once

#include <cstdint>
#include <string>

namespace Corvane::Tools {

// Writes material bodies at every version the engine reads, including the old layouts it no
// longer writes. Put a body behind ResourceWriter::Header to make a whole file.
class MaterialWriter {
public:
    // A wave record: kind, base, amplitude, phase, frequency.
    struct Wave {
        std::uint32_t kind = 0;
        float base = 0.0f;
        float amplitude = 0.0f;
        float phase = 0.0f;
        float frequency = 0.0f;
    };

    struct Modifiers {
        std::uint8_t texCoordMode = 0; // version 9 and later
        std::uint8_t animatedMask = 0; // version 10 and later
        Wave offsetU, offsetV;
        Wave scaleU{0, 1.0f, 0.0f, 0.0f, 0.0f};
        Wave scaleV{0, 1.0f, 0.0f, 0.0f, 0.0f};
        Wave fifth;
    };

    // Field values as the engine holds them; the writer stores them the way each version did.
    struct Material {
        std::uint8_t combineMode = 1; // versions 6 and 7 store it less one
        float effectParams[4] = {1, 1, 1, 1};
        std::uint32_t flags = 0x20;
        std::uint32_t flags2 = 0x101;
        std::uint32_t emissive = 0x000000FF, ambient = 0x3F3F3FFF, diffuse = 0x7F7F7FFF, specular = 0x000000FF;
        // Versions 12 and later store bytes; older ones the floats.
        std::uint8_t shininess = 128, opacity = 255;
        float shininessFloat = 0.5f, opacityFloat = 1.0f;
        std::uint8_t sortKey = 127, depthBias = 0, opacityThreshold = 0, spareByte = 0;
        std::uint8_t addressingMode = 0, filteringMode = 1;
        // The map names in file order, each written only when its flags announce it.
        std::string effectMap0, effectMap1, normalMap, specularMap;
        Modifiers modifiers0, modifiers1; // written when flags 0x100 / 0x200 are set, version 7 and later
        std::uint32_t fresnel = 0;
        std::uint8_t staticLightingMode = 1;
    };

    static std::string Body(std::uint8_t version, const Material& material);
};

} // namespace Corvane::Tools
