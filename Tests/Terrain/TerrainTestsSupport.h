#pragma once

// A terrain built in memory or read from bytes, the way the scene file holds it: inside a
// size-prefixed section. Objects come from a real factory.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Maths/Space.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "../SceneSupport/TestFiles.h"
#include "../SceneSupport/ByteWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace TerrainTestsSupport {

using namespace Corvane::EngineCore;
using Bytes = std::vector<std::uint8_t>;

inline std::string TempPath(const std::string& name) { return TestFiles::TempPath("terrain", name); }

using TestFiles::ReadWholeFile;
using TestFiles::WriteWholeFile;

// Little-endian content written by hand, with nested size-prefixed sections.
struct Writer : ByteWriter<Writer> {
    // Packed RGBA stored alpha byte first.
    Writer& Color(std::uint32_t rgba) { return U32(rgba); }
};

// What a writer puts inside one section.
inline Bytes SaveWith(const std::function<bool(File&)>& save, bool* result = nullptr)
{
    const std::string path = TempPath("out.bin");
    File file;
    EXPECT_TRUE(file.OpenForSave(path.c_str(), true));
    file.BeginWriteSection();
    const bool saved = save(file);
    if (result != nullptr)
        *result = saved;
    file.EndWriteSection();
    EXPECT_TRUE(file.Close());
    Bytes bytes = ReadWholeFile(path);
    return bytes.size() >= 4 ? Bytes(bytes.begin() + 4, bytes.end()) : Bytes();
}

// Reads the content as one section followed by bytes the reader must not reach; answers how
// far the reader went inside the section.
inline u32 LoadWith(const Bytes& content, const std::function<void(File&)>& load)
{
    Writer w;
    w.U32(static_cast<std::uint32_t>(content.size()));
    w.bytes.insert(w.bytes.end(), content.begin(), content.end());
    w.bytes.insert(w.bytes.end(), 64, 0xEE);
    const std::string path = TempPath("in.bin");
    WriteWholeFile(path, w.bytes);
    File file;
    EXPECT_TRUE(file.OpenForLoad(path.c_str(), true));
    file.BeginReadSection();
    load(file);
    const u32 reached = file.GetCursor() - 4;
    file.EndReadSection();
    file.Close();
    return reached;
}

class TerrainTest : public ::testing::Test {
protected:
    void SetUp() override { factory = new ObjectFactory(); }
    void TearDown() override
    {
        terrain.reset();
        for (Object* object : objects)
            object->Release();
        delete factory;
    }

    Terrain& NewTerrain()
    {
        terrain = std::make_unique<Terrain>();
        return *terrain;
    }

    // A chunk of the given side length at grid cell (column, row), its object at the centre,
    // its map side x side samples of height f(world x, world z).
    TerrainChunk* AddChunk(Terrain& t, u32 column, u32 row, f32 size, u8 side,
                           const std::function<f32(f32, f32)>& height = nullptr)
    {
        u32 index = 0;
        EXPECT_TRUE(t.AddChunk(index));
        TerrainChunk* chunk = t.GetChunkAt(index);
        const f32 x0 = size * static_cast<f32>(column);
        const f32 z0 = size * static_cast<f32>(row);
        chunk->SetBox(Box{{x0, 0.0f, z0}, {x0 + size, 10.0f, z0 + size}});
        chunk->GetObject()->GetTransform().SetTranslation({x0 + size / 2, 0.0f, z0 + size / 2}, kGlobalSpace);
        chunk->GetObject()->Update(true);
        EXPECT_TRUE(chunk->GetGeometryMap().SetSize(side));
        if (height && side > 1)
            for (u32 ix = 0; ix < side; ++ix)
                for (u32 iz = 0; iz < side; ++iz) {
                    const f32 step = size / static_cast<f32>(side - 1);
                    chunk->GetGeometryMap().SetHeight(u8(iz), u8(ix),
                                                      height(x0 + step * static_cast<f32>(ix), z0 + step * static_cast<f32>(iz)));
                }
        return chunk;
    }

    // A grid of columns x rows chunks listed row by row, and its tree built.
    Terrain& Grid(u32 columns, u32 rows, f32 size = 32.0f, u8 side = 3,
                  const std::function<f32(f32, f32)>& height = nullptr)
    {
        Terrain& t = NewTerrain();
        for (u32 r = 0; r < rows; ++r)
            for (u32 c = 0; c < columns; ++c)
                AddChunk(t, c, r, size, side, height);
        t.ComputeBounds();
        EXPECT_TRUE(t.GetChunkTree().Build(&t));
        return t;
    }

    // A camera at the position looking down -Z.
    Object* Camera(const Vector3& at)
    {
        Object* object = factory->CreateObject(ObjectType::kCamera, 0);
        object->GetTransform().SetTranslation(at, kParentSpace);
        object->Update(true);
        static_cast<ObjectCameraAttributes*>(object->GetAttributes(ObjectType::kCamera))->UpdateProjection(0, 1.0f);
        object->Update(true);
        objects.push_back(object);
        return object;
    }

    // The terrain block as Terrain::Save writes it inside its section.
    static Bytes Save(Terrain& t, bool* result = nullptr)
    {
        return SaveWith([&](File& file) { return t.Save(file); }, result);
    }

    // A fresh terrain read from the block, which it must read to its end.
    Terrain& Load(const Bytes& block)
    {
        Terrain& t = NewTerrain();
        const u32 reached = LoadWith(block, [&](File& file) { EXPECT_TRUE(t.Load(file)); });
        EXPECT_EQ(reached, block.size());
        return t;
    }

    ObjectFactory* factory = nullptr;
    std::unique_ptr<Terrain> terrain;
    std::vector<Object*> objects;
};

} // namespace TerrainTestsSupport
