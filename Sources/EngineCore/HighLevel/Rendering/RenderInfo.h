#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <cstring>
#include <type_traits>

namespace Corvane::EngineCore {

class GFXMaterial;
class Object;

// One thing to draw. A new record is all zero bytes; gathering fills the fields its list uses
// and leaves the others zero (particle, trail and curve records keep a null material and kind 0).
struct RenderInfo {
    static constexpr u8 kFlagBatchCandidate = 0x02;
    static constexpr u8 kFlagHasColorBuffer = 0x04;

    u8 drawFlags;
    u8 kind;
    u16 sortGroup;
    Object* object;
    GFXMaterial* material;
    // The object's mesh instance, particle system instance, polygon trail instance or curve.
    void* renderable;
    u32 subsetIndex;
    f32 cameraDistance;
    f32 screenSize;
    f32 opacity;

    // Every byte zero, padding included, so that records compare and copy as plain bytes.
    static RenderInfo Zero()
    {
        RenderInfo info;
        std::memset(static_cast<void*>(&info), 0, sizeof info);
        return info;
    }
};

static_assert(std::is_trivially_copyable_v<RenderInfo>, "records are copied by value");

using RenderInfoList = Array<RenderInfo, MemoryCategory::None>;
// The shadow receivers' draw table: keys ascending, the first record for a key stays.
using RenderInfoTable = IntegerHashTable<RenderInfo, MemoryCategory::None>;

} // namespace Corvane::EngineCore
