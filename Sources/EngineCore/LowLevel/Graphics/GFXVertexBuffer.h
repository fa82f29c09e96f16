#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"

namespace Corvane::EngineCore {

// Stand-in for a vertex buffer until the graphics subsystem lands: every format keeps the same
// CPU-side vertex (position, normal, first texture coordinates, colour); the format number is
// kept so buffers of different formats stay apart. Nothing reaches a device.
class GFXVertexBuffer : public RefCounter {
public:
    static constexpr u8 kUsageStatic = 0;
    static constexpr u8 kUsageCPUOnly = 2;
    enum LockMode : u8 { kLockNone = 0, kLockRead = 1, kLockWrite = 2, kLockReadWrite = 3 };

    struct Vertex {
        Vector3 position;
        Vector3 normal;
        Vector2 uv0;
        u32 color = 0;
    };

    // A new buffer holding one reference, or null when out of memory.
    static GFXVertexBuffer* Create(u32 format, u8 usage, u32 count);

    GFXVertexBuffer(u32 vertexFormat, u8 bufferUsage) : format(vertexFormat), usage(bufferUsage) {}
    void Release() override { ReleaseReference(this); }

    bool Resize(u32 count);
    // Switching to static usage is what uploads a buffer.
    void SetUsage(u8 newUsage) { usage = newUsage; }

    u32 GetFormat() const { return format; }
    u8 GetUsage() const { return usage; }
    u32 GetVertexCount() const { return vertices.GetCount(); }
    Vertex& GetVertex(u32 index) { return vertices[index]; }
    // The whole buffer locked for reading, writing or both (first, count and hint are accepted as
    // a device buffer takes them); false while another lock is held.
    bool Lock(u8 mode, u32 first = 0, u32 count = 0, u32 hint = 0);
    void Unlock() { lockMode = kLockNone; }
    u8 GetLockMode() const { return lockMode; }
    const Vertex& GetVertex(u32 index) const { return vertices[index]; }

private:
    u32 format;
    u8 usage;
    Array<Vertex> vertices;
    u8 lockMode = kLockNone;
};

} // namespace Corvane::EngineCore
