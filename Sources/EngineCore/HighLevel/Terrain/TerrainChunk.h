#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class Object;

// Stand-in until the terrain lands: what the physics world reads of one terrain chunk to build
// its collision mesh. The chunk's object places it; samples are n x n, column k and row r at
// index n x k + r, each 8 bytes whose first float is the height.
class TerrainChunk {
public:
    struct Sample {
        f32 height = 0.0f;
        f32 extra = 0.0f;
    };

    Object* object = nullptr;
    f32 minX = 0.0f;
    f32 maxX = 0.0f;
    u8 sampleCount = 0;
    Array<Sample, MemoryCategory::Terrain> samples;
};

} // namespace Corvane::EngineCore
