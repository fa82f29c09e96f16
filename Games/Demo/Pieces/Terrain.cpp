// A small terrain beyond the yard's far edge, on the left: 4 x 2 chunks of low hills rising away
// from the yard, lit by the scene's lights, with a layer of grass billboards on them.
//   piece Terrain [X0 Z0 CHUNK_SIZE]   (the near left corner, default -14 -6; chunk side, default 4)
// Node meshes have cells of whole units: the chunk side is kept a multiple of the mesh resolution.
#include "DemoPiece.h"

#include "ImageWriter.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Maths/Space.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace Demo {

constexpr u32 kTerrainColumns = 4, kTerrainRows = 2;
constexpr u8 kTerrainSamples = 9;
constexpr u8 kTerrainMeshCells = 4;
constexpr u32 kBladesPerChunk = 24;

// Heights 0 at the edge next to the yard, rolling hills up to about 1.8 at the far edge.
f32 TerrainHeight(f32 x, f32 depth)
{
    return depth * (1.2f + 0.6f * std::sin(1.1f * x));
}

// Grass blades: a green triangle on transparent texels, written as a 32-bit TGA (the engine
// cannot write textures). False when the file cannot be written.
bool WriteGrassTexture(const std::string& name)
{
    ImageWriter::TGAImage image;
    image.width = 8;
    image.height = 8;
    image.depth = 32;
    image.topFirst = true;
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            // Row 0 is the top: the blade narrows upwards.
            const i32 half = (7 - i32(y)) / 2;
            const bool inside = i32(x) >= half && i32(x) <= 7 - half;
            image.data.insert(image.data.end(), {u8(40), u8(170 - 8 * y), u8(70), u8(inside ? 255 : 0)});
        }
    const ImageWriter::Bytes bytes = ImageWriter::MakeTGA(image);
    const std::string folder = std::string(Kernel::GetInstance()->GetDataFolder().GetBuffer()) + "Resources/" +
                               ResourceFactory::GetTypeFolder(ResourceType::Texture);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::ofstream out(folder + name + ".tga", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return static_cast<bool>(out.flush());
}

} // namespace Demo

DEMO_PIECE(Terrain)
{
    const f32 x0 = piece.GetNumber(0, -14.0f), z0 = piece.GetNumber(1, -6.0f), size = piece.GetNumber(2, 4.0f);
    if (!(size >= f32(kTerrainMeshCells)))
        return piece.Fail("the chunk side must be at least " + std::to_string(kTerrainMeshCells));
    Scene& scene = piece.GetScene();
    if (!scene.CreateTerrain())
        return piece.Fail("cannot make the scene's terrain");
    Terrain& terrain = *scene.GetTerrain();
    // Rows run away from the yard (towards -z); depth is 0 at the yard's edge and 1 at the far one.
    const f32 length = size * f32(kTerrainRows);
    for (u32 row = 0; row < kTerrainRows; ++row)
        for (u32 column = 0; column < kTerrainColumns; ++column) {
            u32 index = 0;
            if (!terrain.AddChunk(index))
                return piece.Fail("cannot add a terrain chunk");
            TerrainChunk& chunk = *terrain.GetChunkAt(index);
            const f32 left = x0 + size * f32(column), back = z0 - length + size * f32(row);
            chunk.SetBox(Box{{left, 0.0f, back}, {left + size, 2.0f, back + size}});
            chunk.GetObject()->GetTransform().SetTranslation({left + size / 2, 0.0f, back + size / 2}, kGlobalSpace);
            chunk.GetObject()->Update(true);
            if (!chunk.GetGeometryMap().SetSize(kTerrainSamples))
                return piece.Fail("cannot size a chunk's height map");
            const f32 step = size / f32(kTerrainSamples - 1);
            for (u32 ix = 0; ix < kTerrainSamples; ++ix)
                for (u32 iz = 0; iz < kTerrainSamples; ++iz) {
                    const f32 x = left + step * f32(ix), z = back + step * f32(iz);
                    chunk.GetGeometryMap().SetHeight(u8(iz), u8(ix), TerrainHeight(x, (z0 - z) / length));
                }
            chunk.GetGeometryMap().ComputeNormals(0);
        }
    terrain.ComputeBounds();
    terrain.SetChunkMeshResolution(kTerrainMeshCells);
    terrain.SetFlags(Terrain::kFlagDynamicLights);
    terrain.SetMaterialColor(0, 0x000000FF);
    terrain.SetMaterialColor(1, 0x203018FF);
    terrain.SetMaterialColor(2, 0x4C6830FF);
    terrain.SetMaterialColor(3, 0x000000FF);
    if (!terrain.GetChunkTree().Build(&terrain))
        return piece.Fail("cannot build the terrain's chunk tree");

    if (!Demo::WriteGrassTexture("Grass"))
        return piece.Fail("cannot write the grass texture");
    u32 layerIndex = 0;
    if (!terrain.AddVegetationLayer(layerIndex))
        return piece.Fail("cannot add the grass layer");
    TerrainVegetationLayer& grass = *terrain.GetVegetationLayerAt(layerIndex);
    grass.kind = TerrainVegetationLayer::kKindBillboard;
    // Loaded by name with the scene; no sway, so that a frame looks the same on every run.
    grass.SetTexture(nullptr, String("Grass"));
    grass.size = Vector2(0.35f, 0.5f);
    grass.viewDistance = 40.0f;
    grass.alphaReference = 0.5f;
    grass.swayAmplitude = 0.0f;
    for (u32 i = 0; i < terrain.GetChunkCount(); ++i) {
        TerrainChunk& chunk = *terrain.GetChunkAt(i);
        if (!chunk.GetVegetationInfos().AddEmpty(layerIndex))
            return piece.Fail("cannot add grass to a chunk");
        u32 slot = 0;
        chunk.GetVegetationInfos().SearchIndex(layerIndex, slot);
        auto& anchors = chunk.GetVegetationInfos().GetValueAt(slot).anchors;
        const Vector3 centre = chunk.GetPosition();
        for (u32 k = 0; k < kBladesPerChunk; ++k) {
            // Fixed spots spread over the chunk.
            const u32 h = (i * 7919u + k * 104729u) % 1021u;
            const f32 dx = size * (f32(h % 97) / 96.0f - 0.5f), dz = size * (f32(h % 89) / 88.0f - 0.5f);
            TerrainChunk::EntityAnchor anchor;
            anchor.position = {dx, TerrainHeight(centre.x + dx, (z0 - centre.z - dz) / length), dz};
            anchor.orientation[0] = anchor.orientation[4] = anchor.orientation[8] = 127;
            anchor.color = 0xFFFFFFFF;
            if (anchors.Add(anchor) == kInvalidIndex)
                return piece.Fail("cannot plant grass");
        }
    }
    return true;
}
