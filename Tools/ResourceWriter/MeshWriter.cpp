/*
 * Builds mesh and skeleton bodies from the inside out. A caller first makes vertex and index
 * records and stores their bytes in a Subset; MeshBody then appends a SubsetRecord for each
 * subset, copying those bytes unchanged, so their record versions are independent of the mesh
 * version. SkeletonBody stands apart and writes one sized record per joint. Flags are written as
 * given and also select the optional parts, so the caller keeps them in step with the data.
 */
#include "MeshWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Corvane::Tools {

namespace {

void U8(std::string& out, std::uint8_t value)
{
    out.push_back(static_cast<char>(value));
}

void U16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void U32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void F32(std::string& out, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    U32(out, bits);
}

void Floats(std::string& out, const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        F32(out, values[i]);
}

void Text(std::string& out, std::string_view text)
{
    U32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

// Maps minimum to minimum + range onto 0 to 65535, rounding to nearest. With minimum -1 and range
// 2, the value 0 gives floor(32767.5 + 0.5) = 32768.
std::uint16_t Quantise(float value, float minimum, float range)
{
    // A component that is the same in all vertices has range 0 and is stored as 0, which avoids
    // the division. Written as a negation, the test catches a NaN range too.
    if (!(std::fabs(range) >= 0.000001f))
        return 0;
    const double q = std::floor((value - minimum) / range * 65535.0 + 0.5);
    return static_cast<std::uint16_t>(std::clamp(q, 0.0, 65535.0));
}

} // namespace

// Eight floats per vertex, so these bytes go with a stride of 32 in VertexRecord.
std::string MeshWriter::RawVertices(const std::vector<Vertex>& vertices)
{
    std::string out;
    for (const Vertex& v : vertices) {
        Floats(out, v.position, 3);
        Floats(out, v.normal, 3);
        Floats(out, v.uv, 2);
    }
    return out;
}

std::string MeshWriter::VertexRecord(std::uint8_t version, std::uint32_t count, std::uint8_t stride,
                                     std::uint8_t format, std::string_view raw)
{
    std::string out;
    if (version > 0) {
        // The marker stands where version 0 has its count, which is how the two forms can be told
        // apart.
        U32(out, 0xFFFFFFFFu);
        U8(out, version);
    }
    U32(out, count);
    U8(out, stride);
    U8(out, format);
    // An empty record ends after its header: no flags byte follows, and raw is ignored.
    if (count == 0)
        return out;
    if (version >= 2)
        U8(out, 0);
    // Copied without a check against the header; the caller makes raw count * stride bytes long.
    out.append(raw);
    return out;
}

std::string MeshWriter::QuantisedVertexRecordV2(const std::vector<Vertex>& vertices)
{
    std::string out;
    U32(out, 0xFFFFFFFFu);
    U8(out, 2);
    U32(out, static_cast<std::uint32_t>(vertices.size()));
    // This is the stride of the plain layout; a packed vertex below takes eight 16-bit values, 16
    // bytes.
    U8(out, 32);
    U8(out, 1);
    if (vertices.empty())
        return out;
    // The flags byte is 1 for quantised data, where VertexRecord writes 0 for raw data.
    U8(out, 1);
    float low[5], high[5];
    // Components 0 to 2 are the position, 3 and 4 the texture coordinates. Both bounds start from
    // the first vertex, which the early return for an empty list makes sure exists.
    for (int c = 0; c < 5; ++c) {
        low[c] = high[c] = c < 3 ? vertices[0].position[c] : vertices[0].uv[c - 3];
        for (const Vertex& v : vertices) {
            const float value = c < 3 ? v.position[c] : v.uv[c - 3];
            low[c] = std::min(low[c], value);
            high[c] = std::max(high[c], value);
        }
    }
    float range[5];
    for (int c = 0; c < 5; ++c)
        range[c] = high[c] - low[c];
    // The bounds come before the data because decoding needs them: value = low + q / 65535 *
    // range.
    Floats(out, low, 3);
    Floats(out, range, 3);
    Floats(out, low + 3, 2);
    Floats(out, range + 3, 2);
    for (const Vertex& v : vertices) {
        for (int c = 0; c < 3; ++c)
            U16(out, Quantise(v.position[c], low[c], range[c]));
        // Normals use a fixed scale instead of bounds: 1.0 becomes 32767 and -1.0 becomes -32767,
        // stored as 0x8001. Components are expected within -1 to 1.
        for (int c = 0; c < 3; ++c)
            U16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v.normal[c] * 32767.0f))));
        for (int c = 0; c < 2; ++c)
            U16(out, Quantise(v.uv[c], low[3 + c], range[3 + c]));
    }
    return out;
}

std::string MeshWriter::IndexRecord(bool marker, std::uint8_t indexSize, const std::vector<std::uint32_t>& indices)
{
    std::string out;
    if (marker) {
        U32(out, 0xFFFFFFFFu);
        U8(out, 1);
    }
    U32(out, static_cast<std::uint32_t>(indices.size()));
    U8(out, indexSize);
    for (std::uint32_t index : indices) {
        // Size 2 keeps only the low 16 bits, so 70000 would go out as 4464; larger indices need
        // size 4.
        if (indexSize == 2)
            U16(out, static_cast<std::uint16_t>(index));
        else
            U32(out, index);
    }
    return out;
}

std::string MeshWriter::SubsetRecord(std::uint8_t version, const Subset& subset)
{
    std::string out;
    U32(out, subset.flags);
    U32(out, subset.primitiveType);
    out.append(subset.vertices);
    if ((subset.flags & 0x1) != 0)
        out.append(subset.indices);
    if (version > 7 && (subset.flags & 0x10) != 0)
        out.append(subset.tangents);
    if (version == 1)
        Text(out, "legacy");
    if ((subset.flags & 0x2) != 0) {
        U32(out, static_cast<std::uint32_t>(subset.lods.size()));
        for (const auto& [threshold, record] : subset.lods) {
            F32(out, threshold);
            out.append(record);
        }
    }
    // Joints are left out up to version 5 even with the flag set; version 6 lists names, later
    // versions keys.
    if (version > 5 && (subset.flags & 0x4) != 0) {
        if (version > 6) {
            U32(out, static_cast<std::uint32_t>(subset.jointKeys.size()));
            for (std::uint32_t key : subset.jointKeys)
                U32(out, key);
        } else {
            U32(out, static_cast<std::uint32_t>(subset.jointNames.size()));
            for (const std::string& name : subset.jointNames)
                Text(out, name);
        }
    }
    if (version > 8) {
        Floats(out, subset.boxMin, 3);
        Floats(out, subset.boxMax, 3);
    }
    return out;
}

std::string MeshWriter::MeshBody(std::uint8_t version, const Mesh& mesh)
{
    std::string out;
    U32(out, mesh.flags);
    if (version > 2)
        Floats(out, mesh.sphere, 4);
    if (version > 8) {
        Floats(out, mesh.boxMin, 3);
        Floats(out, mesh.boxMax, 3);
    }
    U32(out, static_cast<std::uint32_t>(mesh.subsets.size()));
    for (const Subset& subset : mesh.subsets)
        out.append(SubsetRecord(version, subset));
    // Bit 0x1 of the mesh's flags means a skeleton name; the same bit in a subset's flags means
    // indices.
    if ((mesh.flags & 0x1) != 0)
        Text(out, mesh.skeleton);
    return out;
}

std::string MeshWriter::SkeletonBody(std::uint8_t version, std::uint32_t flags, const std::vector<Joint>& joints)
{
    std::string out;
    U32(out, flags);
    U32(out, static_cast<std::uint32_t>(joints.size()));
    for (const Joint& joint : joints) {
        // Built in its own string because the record's size is written in front of it.
        std::string body;
        if (version <= 1)
            Text(body, joint.name);
        else
            U32(body, joint.key);
        Floats(body, joint.translation, 3);
        Floats(body, joint.rotation, 4);
        Floats(body, joint.orientation, 4);
        Floats(body, joint.scale, 3);
        if (version <= 1)
            Text(body, joint.parentName);
        else
            U32(body, joint.parentKey);
        // From version 2 keys link the joints, so in version 3 the name is an extra at the end of
        // the record.
        if (version >= 3)
            Text(body, joint.name);
        // Leaves out its own four bytes. A version 2 joint gives 64: two keys of 4 bytes and 14
        // floats.
        U32(out, static_cast<std::uint32_t>(body.size()));
        out.append(body);
    }
    return out;
}

} // namespace Corvane::Tools
