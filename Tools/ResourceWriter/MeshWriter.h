#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvane::Tools {

// Writes the bodies of mesh and skeleton files and the vertex and index records inside them,
// at every version the engine reads, including the old ones it no longer writes. Put a body
// behind ResourceWriter::Header to make a whole file.
class MeshWriter {
public:
    // A vertex of layout 1: position, normal, texture coordinates (32 bytes).
    struct Vertex {
        float position[3]{};
        float normal[3]{};
        float uv[2]{};
    };

    struct Subset {
        std::uint32_t flags = 0;
        std::uint32_t primitiveType = 0;
        std::string vertices;                            // a vertex record
        std::string indices;                             // written with flag 0x1
        std::string tangents;                            // written with flag 0x10 from version 8
        std::vector<std::pair<float, std::string>> lods; // threshold and index record, flag 0x2
        std::vector<std::string> jointNames;             // flag 0x4, version 6
        std::vector<std::uint32_t> jointKeys;            // flag 0x4, version 7 and later
        float boxMin[3]{};                               // version 9 and later
        float boxMax[3]{};
    };

    struct Mesh {
        std::uint32_t flags = 0;
        float sphere[4]{}; // centre and radius, version 3 and later
        float boxMin[3]{}; // version 9 and later
        float boxMax[3]{};
        std::vector<Subset> subsets;
        std::string skeleton; // written with flag 0x1
    };

    struct Joint {
        std::string name;       // versions 1 and 3
        std::string parentName; // version 1
        std::uint32_t key = 0;  // versions 2 and 3
        std::uint32_t parentKey = 0;
        float translation[3]{};
        float rotation[4]{0, 0, 0, 1};
        float orientation[4]{0, 0, 0, 1};
        float scale[3]{1, 1, 1};
    };

    static std::string RawVertices(const std::vector<Vertex>& vertices);
    // Version 0 has no marker (a stride of 4 means colours whatever the format says); version 1
    // has the marker; versions 2 and 3 add a flags byte 0 before the raw data.
    static std::string VertexRecord(std::uint8_t version, std::uint32_t count, std::uint8_t stride,
                                    std::uint8_t format, std::string_view raw);
    // Version 2 quantised layout-1 record: positions, normals and texture coordinates in 16 bits.
    static std::string QuantisedVertexRecordV2(const std::vector<Vertex>& vertices);
    // With or without the marker and version byte of current records.
    static std::string IndexRecord(bool marker, std::uint8_t indexSize, const std::vector<std::uint32_t>& indices);

    static std::string SubsetRecord(std::uint8_t version, const Subset& subset);
    static std::string MeshBody(std::uint8_t version, const Mesh& mesh);
    static std::string SkeletonBody(std::uint8_t version, std::uint32_t flags, const std::vector<Joint>& joints);
};

} // namespace Corvane::Tools
