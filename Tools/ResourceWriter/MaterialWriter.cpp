/*
 * Serialises a material into the byte layout of a given version. Body walks the fields in file
 * order, with version tests deciding which are present and how wide they are, while flag bits
 * decide which map names and modifier records follow. Everything is appended to one string, so the
 * order of the calls is the format itself, and moving one shifts the bytes after it.
 */
#include "MaterialWriter.h"

#include <cstring>

namespace Corvane::Tools {

namespace {

void U8(std::string& out, std::uint8_t value)
{
    out.push_back(static_cast<char>(value));
}

void U32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        U8(out, static_cast<std::uint8_t>(value >> (8 * i)));
}

void F32(std::string& out, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    U32(out, bits);
}

void Rgba(std::string& out, std::uint32_t color)
{
    // High byte first, the reverse of U32: 0x3F3F3FFF goes out as 3F 3F 3F FF. The shift is signed
    // so that it can reach -8 and end the loop.
    for (int shift = 24; shift >= 0; shift -= 8)
        U8(out, static_cast<std::uint8_t>(color >> shift));
}

void Text(std::string& out, const std::string& text)
{
    U32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

void WaveRecord(std::string& out, const MaterialWriter::Wave& wave)
{
    U32(out, wave.kind);
    F32(out, wave.base);
    F32(out, wave.amplitude);
    F32(out, wave.phase);
    F32(out, wave.frequency);
}

void ModifiersRecord(std::string& out, std::uint8_t version, const MaterialWriter::Modifiers& m)
{
    if (version >= 9)
        U8(out, m.texCoordMode);
    if (version >= 10)
        U8(out, m.animatedMask);
    WaveRecord(out, m.offsetU);
    WaveRecord(out, m.offsetV);
    WaveRecord(out, m.scaleU);
    WaveRecord(out, m.scaleV);
    WaveRecord(out, m.fifth);
}

// Several bits can announce a name for the same map, and each one set in the lists below writes it
// again. Bits 0x1 and 0x2 write theirs only when no other bit claims the map: f = 0x20001 writes
// effectMap0 once, f = 0x2020000 twice.
void MapNames(std::string& out, std::uint32_t f, std::uint32_t f2, const MaterialWriter::Material& m)
{
    const bool map0Other = (f & (0x20000 | 0x2000000 | 0x8000000)) != 0 || (f2 & (0x2 | 0x10)) != 0;
    const bool map1Other = (f & (0x40000 | 0x4000000)) != 0 || (f2 & (0x4 | 0x8)) != 0;
    if ((f & 0x1) && !map0Other)
        Text(out, m.effectMap0);
    for (bool present : {(f & 0x20000) != 0, (f & 0x2000000) != 0, (f2 & 0x2) != 0, (f & 0x8000000) != 0})
        if (present)
            Text(out, m.effectMap0);
    if ((f & 0x2) && !map1Other)
        Text(out, m.effectMap1);
    for (bool present : {(f & 0x40000) != 0, (f & 0x4000000) != 0, (f2 & 0x8) != 0, (f2 & 0x4) != 0})
        if (present)
            Text(out, m.effectMap1);
    // Either bit is enough for the name, and both together still write it once. The specular map
    // follows the same pattern.
    if ((f & 0x4) && !(f & 0x100000))
        Text(out, m.normalMap);
    if (f & 0x100000)
        Text(out, m.normalMap);
    if ((f & 0x8) && !(f & 0x200000))
        Text(out, m.specularMap);
    if (f & 0x200000)
        Text(out, m.specularMap);
}

} // namespace

std::string MaterialWriter::Body(std::uint8_t version, const Material& m)
{
    std::string out;
    // Up to version 5 a 32-bit zero stands here and combineMode is not stored. Versions 6 and 7
    // store the default 1 as 0.
    if (version <= 5)
        U32(out, 0);
    else
        U8(out, static_cast<std::uint8_t>(version == 6 || version == 7 ? m.combineMode - 1 : m.combineMode));
    if (version >= 14)
        for (float param : m.effectParams)
            F32(out, param);
    U32(out, m.flags);
    // Older files have no second flag word: their reader keeps the material's own.
    const std::uint32_t flags2 = version >= 20 ? m.flags2 : 0x101;
    if (version >= 20)
        U32(out, m.flags2);
    Rgba(out, m.emissive);
    Rgba(out, m.ambient);
    Rgba(out, m.diffuse);
    Rgba(out, m.specular);
    // The bytes and the floats are separate fields with no conversion between them, so a caller
    // that changes one sets the other too if it writes both layouts.
    if (version >= 12) {
        U8(out, m.shininess);
        U8(out, m.opacity);
    } else {
        F32(out, m.shininessFloat);
        F32(out, m.opacityFloat);
    }
    if (version >= 11)
        U8(out, m.sortKey);
    if (version >= 12)
        U8(out, m.depthBias);
    if (version >= 15)
        U8(out, m.opacityThreshold);
    if (version >= 17)
        U8(out, m.spareByte);
    if (version >= 16)
        F32(out, 0.0f);
    if (version >= 4) {
        U8(out, m.addressingMode);
        U8(out, m.filteringMode);
    }
    // Takes the local flags2, so that below version 20 the caller's second flag word, absent from
    // the file, cannot change which names are written.
    MapNames(out, m.flags, flags2, m);
    if (version >= 7) {
        if (m.flags & 0x100)
            ModifiersRecord(out, version, m.modifiers0);
        if (m.flags & 0x200)
            ModifiersRecord(out, version, m.modifiers1);
    }
    if (version >= 18)
        Rgba(out, m.fresnel);
    if (version >= 23)
        U8(out, m.staticLightingMode);
    return out;
}

} // namespace Corvane::Tools
