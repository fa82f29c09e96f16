/*
 * Turns particle settings into the byte sequence of a file body. Small helpers append
 * little-endian integers, floats and colours to one growing string, sharing the 32-bit and string
 * writers of ResourceWriter. The append order is the file layout, and the version number decides
 * which later fields are present.
 */
#include "ParticleWriter.h"

#include "ResourceWriter.h"

#include <cstring>

namespace Corvane::Tools {

namespace {

void U8(std::string& out, std::uint8_t value)
{
    out.push_back(static_cast<char>(value));
}

void U16(std::string& out, std::uint16_t value)
{
    // Low byte first: 0x0180 is stored as 80 01.
    U8(out, static_cast<std::uint8_t>(value));
    U8(out, static_cast<std::uint8_t>(value >> 8));
}

void F32(std::string& out, float value)
{
    std::uint32_t bits = 0;
    // Copies the bit pattern instead of converting the number, so 1.0f becomes 0x3F800000 and is
    // stored as 00 00 80 3F.
    std::memcpy(&bits, &value, 4);
    ResourceWriter::AppendU32(out, bits);
}

// A colour in the memory order of its packed value: A, B, G, R.
void Color(std::string& out, std::uint32_t value)
{
    ResourceWriter::AppendU32(out, value);
}

} // namespace

std::string ParticleWriter::ParticleSystemBody(const ParticleSystem& s, std::uint8_t version)
{
    std::string out;
    ResourceWriter::AppendU32(out, s.flags);
    U8(out, s.emissionShape);
    // These 12 bytes sit in the middle of the layout, so from version 3 on everything after them
    // moves: with an empty texture, version 2 takes 54 bytes and version 3 takes 66.
    if (version >= 3)
        for (float value : s.shapeParams)
            F32(out, value);
    U16(out, s.maxParticles);
    for (std::uint8_t value : {s.initialCount, s.emissionRate, s.speed, s.speedVariance, s.lifeTime, s.lifeTimeVariance})
        U8(out, value);
    // The cast keeps the two's complement bits: -1 is stored as FF.
    U8(out, static_cast<std::uint8_t>(s.weight));
    U8(out, s.weightVariance);
    U8(out, static_cast<std::uint8_t>(s.drag));
    U8(out, s.colorKey1);
    U8(out, s.colorKey2);
    for (std::uint32_t color : s.colors)
        Color(out, color);
    for (float size : s.sizes)
        F32(out, size);
    // Variable length, so the offsets of all later fields depend on the texture name.
    ResourceWriter::AppendString(out, s.texture);
    // The version checks from here on are cumulative and must stay in ascending order, as each
    // version appends to the one before.
    if (version >= 4)
        F32(out, s.sizeScale);
    if (version >= 5) {
        U8(out, s.spareByte);
        U8(out, s.rotationSpeed);
        U8(out, s.rotationSpeedVariance);
    }
    if (version >= 6)
        U8(out, s.sortKey);
    if (version >= 7)
        U8(out, s.sizeVariance);
    if (version >= 8)
        F32(out, s.depthFadeDistance);
    if (version >= 9)
        F32(out, s.speedScale);
    if (version >= 10) {
        U8(out, s.tileRows);
        U8(out, s.tileColumns);
    }
    if (version >= 11)
        U8(out, s.customForceVariance);
    if (version >= 12) {
        F32(out, s.aspectRatio);
        F32(out, s.startDelay);
        F32(out, s.emissionDuration);
    }
    if (version >= 13)
        F32(out, s.textureAnimationSpeed);
    // No check names version 14, so its body equals that of version 13.
    if (version >= 15)
        for (float value : s.alignAxis)
            F32(out, value);
    // Version 17 adds nothing to this either.
    if (version >= 16)
        F32(out, s.maxStretch);
    return out;
}

std::string ParticleWriter::PolygonTrailBody(const PolygonTrail& t)
{
    std::string out;
    ResourceWriter::AppendU32(out, t.flags);
    U16(out, t.maxPoints);
    F32(out, t.pointLife);
    U8(out, t.colorKey);
    F32(out, t.pointInterval);
    for (std::uint32_t color : t.colors)
        Color(out, color);
    F32(out, t.endWidth);
    // An empty name still writes its four length bytes, making the shortest trail body 35 bytes.
    ResourceWriter::AppendString(out, t.texture);
    return out;
}

} // namespace Corvane::Tools
