#pragma once

#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXBuffer.h"

namespace Corvane::EngineCore {

class File;
struct Matrix44;

// Interleaved vertices in one of 21 fixed layouts, kept in main memory and mirrored in a device
// buffer unless CPU-only. Callers touch the data between Lock and Unlock; the unlock uploads the
// locked range.
class GFXVertexBuffer : public GFXBuffer {
public:
    enum Attribute : u8 {
        kPosition, kNormal, kTexCoord0, kTexCoord1, kTexCoord2, kColor, kJointWeights, kJointIndices, kTangent,
        kAttributeCount
    };
    static constexpr u8 kAbsent = 0xFF;
    static constexpr u8 kFormatCount = 21;

    // A new buffer holding one reference, or null when out of memory.
    static GFXVertexBuffer* Create(u8 format, u8 usage, u32 deviceHint, u32 count);
    static bool Create(u8 format, u8 usage, u32 deviceHint, u32 count, GFXVertexBuffer*& out);
    // An empty buffer for Load, or null when out of memory.
    static GFXVertexBuffer* Allocate();
    // The stride a format sets, 0 outside 1 to 21.
    static u8 GetFormatStride(u8 format);
    static u8 GetFormatAttributeOffset(u8 format, Attribute attribute);
    static void SetMaxJointsPerVertex(u8 limit);
    static u8 GetMaxJointsPerVertex();
    static bool NormalizeJointWeights(u8& w0, u8& w1, u8& w2, u8& w3);

    GFXVertexBuffer();
    ~GFXVertexBuffer() override;
    void Release() override { ReleaseReference(this); }
    GFXVertexBuffer(const GFXVertexBuffer&) = delete;
    GFXVertexBuffer& operator=(const GFXVertexBuffer&) = delete;

    bool Load(File& file);
    bool Save(File& file);
    bool CopyVertices(const GFXVertexBuffer* source, u32 sourceFirst, u32 destinationFirst, u32 count,
                      const Matrix44* transform = nullptr);
    bool Compare(u32 a, u32 b) const;
    void GetColorUsage(bool& hasColor, bool& hasAlpha);
    void ComputeJointsPerVertex();
    void LimitJointsPerVertex(u8 max);
    void SetJointsPerVertex(u8 n) { jointsPerVertex = n < 4 ? n : 4; }
    void SetFixedPoint(bool on);
    bool ConvertToReversedFormat(u8 target);

    u8 GetFormat() const { return format; }
    u8 GetStride() const { return stride; }
    u32 GetVertexCount() const { return vertexCount; }
    u32 GetDrawVertexCount() const { return drawVertexCount; }
    u8 GetJointsPerVertex() const { return jointsPerVertex; }
    // The coordinate set that holds lightmap coordinates (0: none).
    u8 GetLightmapTexCoordSet() const { return lightmapTexCoordSet; }
    void SetLightmapTexCoordSet(u8 set) { lightmapTexCoordSet = set; }
    bool IsFixedPoint() const { return (flags & kFlagFixedPoint) != 0; }
    bool HasAttribute(Attribute attribute) const { return attributeOffsets[attribute] != kAbsent; }
    u8 GetAttributeOffset(Attribute attribute) const { return attributeOffsets[attribute]; }
    void* GetDeviceBuffer() const { return deviceBuffer; }

    // Attribute access on the main-memory copy. An attribute the format lacks, a vertex past the
    // count or a coordinate set past 2 reads as zero and is not written. Writers lock around their
    // writes so that the unlock uploads them.
    Vector3 GetPosition(u32 vertex) const { return ReadVector3(vertex, kPosition); }
    void SetPosition(u32 vertex, const Vector3& value) { WriteVector3(vertex, kPosition, value); }
    Vector3 GetNormal(u32 vertex) const { return ReadVector3(vertex, kNormal); }
    void SetNormal(u32 vertex, const Vector3& value) { WriteVector3(vertex, kNormal, value); }
    Vector2 GetTexCoord(u32 vertex, u32 set = 0) const;
    void SetTexCoord(u32 vertex, const Vector2& value, u32 set = 0);
    u32 GetColor(u32 vertex) const;
    void SetColor(u32 vertex, u32 rgbaBytes);
    // An attribute of a vertex of the locked range (counted from the lock's first vertex), null
    // while unlocked, for an attribute the format lacks or a vertex whose attribute lies past the lock.
    u8* GetLockedAttribute(u32 vertex, Attribute attribute, u32 bytes) const
    {
        return attribute < kAttributeCount && attributeOffsets[attribute] != kAbsent
                   ? GetLockedElement(vertex, attributeOffsets[attribute], bytes)
                   : nullptr;
    }
    u8* GetVertexData(u32 vertex) { return data + u64(vertex) * stride; }
    u8* GetAttribute(u32 vertex, Attribute attribute) { return data + u64(vertex) * stride + attributeOffsets[attribute]; }
    const u8* GetAttribute(u32 vertex, Attribute attribute) const
    {
        return data + u64(vertex) * stride + attributeOffsets[attribute];
    }

private:
    static constexpr u8 kFlagFixedPoint = 0x2;

    u32 GetElementCount() const override { return vertexCount; }
    u8 GetElementSize() const override { return stride; }
    void SetElementCount(u32 count) override { vertexCount = drawVertexCount = count; }
    bool CreateOnDevice(GFXDevice& device) override;
    void DestroyOnDevice(GFXDevice& device) override;
    void UploadOnDevice(GFXDevice& device) override;
    void SetupAttributeOffsets();
    u32 QuantisedVertexSize(u8 version) const;
    bool LoadCompressedData(File& file, u8 version);
    bool SaveCompressedData(File& file);
    const u8* FindAttribute(u32 vertex, u32 attribute) const;
    Vector3 ReadVector3(u32 vertex, Attribute attribute) const;
    void WriteVector3(u32 vertex, Attribute attribute, const Vector3& value);

    u32 vertexCount = 0;
    u8 stride = 0;
    u8 format = 0;
    u32 drawVertexCount = 0;
    u8 flags = 0;
    u8 jointsPerVertex = 4;
    u8 attributeOffsets[kAttributeCount];
    u8 lightmapTexCoordSet = 0;
};

} // namespace Corvane::EngineCore
