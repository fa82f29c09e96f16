/*
 * Holds vertices in one of a fixed set of interleaved layouts, and copies, compares, converts,
 * saves and loads them. A format number picks a row of the layout table, and the accessors go
 * through the attribute offsets copied from it, so these must be refreshed whenever the format
 * changes. Bulk work runs between Lock and Unlock. Save tries a quantised record before a raw one;
 * Load takes both, older versions included, and then trims the joint weights to the global limit.
 */
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Opens a record that carries a version. A record whose first word is anything else has no
// version, and that word is its vertex count.
constexpr u32 kMarker = 0xFFFFFFFFu;
// The version Save writes and the highest one Load accepts.
constexpr u8 kRecordVersion = 3;
constexpr u8 A = GFXVertexBuffer::kAbsent;

// Sizes and offsets are in bytes, and the format number is the row. Format 6, for example, is 24
// bytes: position at 0, colour at 12, first texture coordinates at 16. Row 0 has no attributes and
// no stride.
struct FormatLayout {
    u8 stride;
    u8 offsets[GFXVertexBuffer::kAttributeCount];
};

// Position, normal, texcoord 0, 1, 2, colour, joint weights, joint indices, tangent.
constexpr FormatLayout kLayouts[GFXVertexBuffer::kFormatCount + 1] = {
    {0, {A, A, A, A, A, A, A, A, A}},       {32, {0, 12, 24, A, A, A, A, A, A}},
    {40, {0, 12, 24, A, A, A, 32, 36, A}},   {4, {A, A, A, A, A, 0, A, A, A}},
    {16, {A, A, A, A, A, A, A, A, 0}},       {16, {0, A, A, A, A, 12, A, A, A}},
    {24, {0, A, 16, A, A, 12, A, A, A}},     {8, {A, A, 0, A, A, A, A, A, A}},
    {44, {0, 12, 28, 36, A, 24, A, A, A}},   {40, {0, 12, 24, 32, A, A, A, A, A}},
    {48, {0, 12, 24, 32, A, A, 40, 44, A}},  {52, {0, 12, 28, 36, 44, 24, A, A, A}},
    {44, {0, 12, 28, A, A, 24, 36, 40, A}},  {52, {0, 12, 28, 36, A, 24, 44, 48, A}},
    {60, {0, 12, 28, 36, 44, 24, 52, 56, A}}, {36, {0, 12, 28, A, A, 24, A, A, A}},
    {24, {12, A, 0, A, A, 8, A, A, A}},      {32, {20, 8, 0, A, A, A, A, A, A}},
    {36, {24, 12, 0, A, A, 8, A, A, A}},     {16, {4, A, A, A, A, 0, A, A, A}},
    {20, {0, A, 12, A, A, A, A, A, A}},      {20, {8, A, 0, A, A, A, A, A, A}},
};

// Applied when a buffer is loaded, so a change does not reach the buffers already loaded.
u8 gMaxJointsPerVertex = 4;

const GFXBuffer::Texts kTexts = {2, "Not enough memory to allocate vertex buffer data", "Locking an empty vertex buffer",
                                  "Locking a range outside the vertex buffer", "Vertex buffer"};

// Floor, plus one only when the fraction is above one half.
i32 RoundHalfDown(f32 value)
{
    // 2.5 gives 2 and 2.51 gives 3; as the fraction is taken from the floor, -2.5 gives -3.
    const f32 floorValue = std::floor(value);
    return static_cast<i32>(floorValue) + (value - floorValue > 0.5f ? 1 : 0);
}

// Maps 0 to the minimum and 65535 to the minimum plus the range; with minimum 1 and range 2, 65535
// gives 3.
f32 Dequantise(u16 q, f32 minimum, f32 range)
{
    return minimum + range * (f32(q) * (1.0f / 65535.0f));
}

// Takes at most four components. The test is written as a negated "less than" so that a NaN on
// either side counts as different.
bool NearlyEqual(const u8* a, const u8* b, u32 components, f32 tolerance)
{
    f32 x[4], y[4];
    std::memcpy(x, a, components * 4);
    std::memcpy(y, b, components * 4);
    for (u32 i = 0; i < components; ++i)
        if (!(std::fabs(x[i] - y[i]) < tolerance))
            return false;
    return true;
}

// Gives the place of the last weight that is not zero, not how many there are: {200, 0, 55, 0}
// gives 3. Both agree once the weights are sorted, as in LimitJointsPerVertex.
u8 JointCount(const u8* weights)
{
    for (u8 n = 4; n > 0; --n)
        if (weights[n - 1] != 0)
            return n;
    return 0;
}

} // namespace

GFXVertexBuffer* GFXVertexBuffer::Allocate()
{
    GFXVertexBuffer* buffer = CORVANE_NEW(GFXVertexBuffer, MemoryCategory::Meshes);
    if (buffer == nullptr)
        Log::Error(2, "Not enough memory to allocate vertex buffer");
    return buffer;
}

GFXVertexBuffer* GFXVertexBuffer::Create(u8 format, u8 usage, u32 deviceHint, u32 count)
{
    GFXVertexBuffer* buffer = nullptr;
    return Create(format, usage, deviceHint, count, buffer) ? buffer : nullptr;
}

// Stride, format and count are set before AllocateData, because creation on the device takes its
// size and layout from them. On failure the half-made buffer is released and `out` is null.
bool GFXVertexBuffer::Create(u8 format, u8 usage, u32 deviceHint, u32 count, GFXVertexBuffer*& out)
{
    out = Allocate();
    if (out == nullptr)
        return false;
    out->vertexCount = count;
    out->drawVertexCount = count;
    out->format = format;
    out->usage = usage;
    out->deviceHint = deviceHint;
    out->stride = GetFormatStride(format);
    out->SetupAttributeOffsets();
    if (!out->AllocateData()) {
        out->Release();
        out = nullptr;
        return false;
    }
    return true;
}

// The table has kFormatCount + 1 rows, so kFormatCount itself is a valid format; anything above it
// gives stride 0 and, in GetFormatAttributeOffset, no attributes.
u8 GFXVertexBuffer::GetFormatStride(u8 format)
{
    return format <= kFormatCount ? kLayouts[format].stride : 0;
}

u8 GFXVertexBuffer::GetFormatAttributeOffset(u8 format, Attribute attribute)
{
    return format <= kFormatCount ? kLayouts[format].offsets[attribute] : kAbsent;
}

void GFXVertexBuffer::SetMaxJointsPerVertex(u8 limit)
{
    // The limit is kept within 1 to 4: 0 becomes 1 and 9 becomes 4.
    gMaxJointsPerVertex = limit < 2 ? 1 : (limit > 4 ? 4 : limit);
}

u8 GFXVertexBuffer::GetMaxJointsPerVertex()
{
    return gMaxJointsPerVertex;
}

GFXVertexBuffer::GFXVertexBuffer() : GFXBuffer(kTexts)
{
    // Until a format is set, each attribute counts as missing, so the checked accessors find
    // nothing.
    std::memset(attributeOffsets, kAbsent, sizeof(attributeOffsets));
    Kernel::GetInstance()->AddVertexBuffer(this);
}

GFXVertexBuffer::~GFXVertexBuffer()
{
    DestroyData();
    Kernel::GetInstance()->RemoveVertexBuffer(this);
}

// Must follow each change of the format, or the accessors go on using the offsets of the former
// layout.
void GFXVertexBuffer::SetupAttributeOffsets()
{
    for (u32 a = 0; a < kAttributeCount; ++a)
        attributeOffsets[a] = GetFormatAttributeOffset(format, Attribute(a));
}

bool GFXVertexBuffer::CreateOnDevice(GFXDevice& device)
{
    return device.CreateVertexBuffer(&deviceBuffer, GetByteSize(), usage, stride, deviceHint, format);
}

void GFXVertexBuffer::DestroyOnDevice(GFXDevice& device)
{
    device.DestroyVertexBuffer(&deviceBuffer);
}

void GFXVertexBuffer::UploadOnDevice(GFXDevice& device)
{
    // Orphan flag 2 appends and keeps what the buffer held; only 1 drops it.
    device.UpdateVertexBuffer(deviceBuffer, lockOffset, lockSize, lockedData, lockDiscard == 1);
}

// The attribute of a vertex, or null when the format lacks it or the vertex is past the count.
const u8* GFXVertexBuffer::FindAttribute(u32 vertex, u32 attribute) const
{
    // The attribute number is checked first because it indexes the offset table. The checked
    // getters and setters rely on this one test, while the bulk loops call GetAttribute directly
    // and must keep to the count and the layout themselves.
    if (attribute >= kAttributeCount || attributeOffsets[attribute] == kAbsent || vertex >= vertexCount ||
        data == nullptr)
        return nullptr;
    return GetAttribute(vertex, Attribute(attribute));
}

// Copies three packed floats by bytes, so the vertex data need not be aligned. A missing attribute
// or vertex gives a default Vector3.
Vector3 GFXVertexBuffer::ReadVector3(u32 vertex, Attribute attribute) const
{
    Vector3 value;
    if (const u8* from = FindAttribute(vertex, attribute))
        std::memcpy(&value.x, from, 12);
    return value;
}

void GFXVertexBuffer::WriteVector3(u32 vertex, Attribute attribute, const Vector3& value)
{
    // The cast only undoes the const that FindAttribute adds; this method may change the data. A
    // write to a missing attribute is dropped without a word.
    if (u8* to = const_cast<u8*>(FindAttribute(vertex, attribute)))
        std::memcpy(to, &value.x, 12);
}

Vector2 GFXVertexBuffer::GetTexCoord(u32 vertex, u32 set) const
{
    Vector2 value;
    // The set is limited because the attributes are numbered in a row: a set of 3 would land on
    // the colour.
    if (const u8* from = set < 3 ? FindAttribute(vertex, kTexCoord0 + set) : nullptr)
        std::memcpy(&value.x, from, 8);
    return value;
}

void GFXVertexBuffer::SetTexCoord(u32 vertex, const Vector2& value, u32 set)
{
    if (u8* to = set < 3 ? const_cast<u8*>(FindAttribute(vertex, kTexCoord0 + set)) : nullptr)
        std::memcpy(to, &value.x, 8);
}

u32 GFXVertexBuffer::GetColor(u32 vertex) const
{
    // A format without colour reads as 0, the same as a stored colour whose four bytes are zero.
    u32 value = 0;
    if (const u8* from = FindAttribute(vertex, kColor))
        std::memcpy(&value, from, 4);
    return value;
}

void GFXVertexBuffer::SetColor(u32 vertex, u32 rgbaBytes)
{
    if (u8* to = const_cast<u8*>(FindAttribute(vertex, kColor)))
        std::memcpy(to, &rgbaBytes, 4);
}

bool GFXVertexBuffer::CopyVertices(const GFXVertexBuffer* source, u32 sourceFirst, u32 destinationFirst, u32 count,
                                   const Matrix44* transform)
{
    GFXVertexBuffer* from = const_cast<GFXVertexBuffer*>(source);
    if (from == nullptr || !from->Lock(kLockRead, sourceFirst, count))
        return false;
    if (!Lock(kLockWrite, destinationFirst, count)) {
        // The source is already locked here, so it must be unlocked before giving up.
        from->Unlock();
        return false;
    }
    const u32 copied = count != 0 ? count : from->vertexCount;
    // Equal formats are not enough for a block copy: Load keeps the stride of its file, which may
    // be wider than the layout needs.
    if (from->format == format && from->stride == stride) {
        std::memcpy(lockedData, from->lockedData, u64(copied) * stride);
    } else {
        // Bytes of each attribute in table order. The tangent has 0, and the loop stops at the
        // joint indices, so tangents cross only in the block copy above.
        static constexpr u8 kSizes[kAttributeCount] = {12, 12, 8, 8, 8, 4, 4, 4, 0};
        const bool joints = HasAttribute(kJointWeights) && from->HasAttribute(kJointWeights);
        for (u32 v = 0; v < copied; ++v)
            for (u32 a = 0; a < kJointWeights + 2; ++a) {
                if (!HasAttribute(Attribute(a)) || !from->HasAttribute(Attribute(a)) || kSizes[a] == 0)
                    continue;
                // Weights and indices mean something only as a pair, so neither is copied unless
                // both buffers have weights.
                if ((a == kJointWeights || a == kJointIndices) && !joints)
                    continue;
                std::memcpy(GetAttribute(destinationFirst + v, Attribute(a)),
                            from->GetAttribute(sourceFirst + v, Attribute(a)), kSizes[a]);
            }
    }
    // The results are worked out from the source again and overwrite the plain copies made above,
    // which is why the source stays locked until after this.
    if (transform != nullptr) {
        if (HasAttribute(kPosition) && from->HasAttribute(kPosition))
            transform->TransformPoints(copied, from->GetAttribute(sourceFirst, kPosition), from->stride,
                                       GetAttribute(destinationFirst, kPosition), stride);
        if (HasAttribute(kNormal) && from->HasAttribute(kNormal))
            transform->TransformVectors(copied, from->GetAttribute(sourceFirst, kNormal), from->stride,
                                        GetAttribute(destinationFirst, kNormal), stride);
    }
    from->Unlock();
    Unlock();
    return true;
}

// Tells whether two vertices match, with a closer tolerance for positions (0.0001) than for
// normals and texture coordinates (0.001); colours and joints must match byte for byte. A format
// without a case, such as 11, gives false even for identical vertices.
bool GFXVertexBuffer::Compare(u32 a, u32 b) const
{
    if (u64(a) >= vertexCount || u64(b) >= vertexCount || data == nullptr)
        return false;
    auto vectors = [&](Attribute attribute, u32 components, f32 tolerance) {
        return NearlyEqual(GetAttribute(a, attribute), GetAttribute(b, attribute), components, tolerance);
    };
    auto bytes = [&](Attribute attribute, u32 size) {
        return std::memcmp(GetAttribute(a, attribute), GetAttribute(b, attribute), size) == 0;
    };
    switch (format) {
    // Formats 17, 19 and 16 hold the attributes of 1, 5 and 6 in another order, and the lookup by
    // attribute lets each pair share a case.
    case 1: case 17:
        return vectors(kPosition, 3, 0.0001f) && vectors(kNormal, 3, 0.001f) && vectors(kTexCoord0, 2, 0.001f);
    case 2:
        return vectors(kPosition, 3, 0.0001f) && vectors(kNormal, 3, 0.001f) && vectors(kTexCoord0, 2, 0.001f) &&
               bytes(kJointWeights, 8);
    case 3:
        return bytes(kColor, 4);
    case 5: case 19:
        return vectors(kPosition, 3, 0.0001f) && bytes(kColor, 4);
    case 6: case 16:
        return vectors(kPosition, 3, 0.0001f) && bytes(kColor, 4) && vectors(kTexCoord0, 2, 0.001f);
    case 7:
        return vectors(kTexCoord0, 2, 0.001f);
    case 9:
        return vectors(kPosition, 3, 0.0001f) && vectors(kNormal, 3, 0.001f) && vectors(kTexCoord0, 2, 0.001f) &&
               vectors(kTexCoord1, 2, 0.001f);
    case 10:
        return vectors(kPosition, 3, 0.0001f) && vectors(kNormal, 3, 0.001f) && vectors(kTexCoord0, 2, 0.001f) &&
               vectors(kTexCoord1, 2, 0.001f) && bytes(kJointWeights, 8);
    default:
        return false;
    }
}

// Colour is in use when any of the first three bytes is not 0, alpha when the fourth is not 255.
// Opaque black throughout therefore reports neither, as does a buffer without colours or one that
// cannot be locked.
void GFXVertexBuffer::GetColorUsage(bool& hasColor, bool& hasAlpha)
{
    hasColor = hasAlpha = false;
    if (!HasAttribute(kColor) || !Lock(kLockRead))
        return;
    // Stops as soon as both answers are yes, since no later vertex can change them.
    for (u32 v = 0; v < vertexCount && !(hasColor && hasAlpha); ++v) {
        const u8* c = GetAttribute(v, kColor);
        hasColor = hasColor || c[0] != 0 || c[1] != 0 || c[2] != 0;
        hasAlpha = hasAlpha || c[3] != 255;
    }
    Unlock();
}

// Keeps the highest JointCount of all vertices. Without joint weights, or when the lock fails, the
// former value stays.
void GFXVertexBuffer::ComputeJointsPerVertex()
{
    if (!HasAttribute(kJointWeights) || !Lock(kLockRead))
        return;
    jointsPerVertex = 0;
    for (u32 v = 0; v < vertexCount; ++v) {
        const u8 n = JointCount(GetAttribute(v, kJointWeights));
        jointsPerVertex = n > jointsPerVertex ? n : jointsPerVertex;
    }
    Unlock();
}

// Brings the sum to 255 by moving one unit at a time, in turn, among the weights that are not
// zero; zero weights stay zero so that no unused joint gains influence. {100, 50, 0, 0} lacks 105
// and becomes {153, 102, 0, 0}. All zeros are left alone and give false.
bool GFXVertexBuffer::NormalizeJointWeights(u8& w0, u8& w1, u8& w2, u8& w3)
{
    u8* w[4] = {&w0, &w1, &w2, &w3};
    const i32 sum = i32(w0) + w1 + w2 + w3;
    if (sum == 0)
        return false;
    i32 d = 255 - sum;
    // This ends because a sum below 255 leaves each weight in use room to grow, and a sum above it
    // leaves something to take away.
    for (u32 i = 0; d != 0; i = (i + 1) % 4) {
        u8& weight = *w[i];
        if (d > 0 && weight != 0 && weight < 255) {
            ++weight;
            --d;
        } else if (d < 0 && weight != 0) {
            --weight;
            ++d;
        }
    }
    return true;
}

void GFXVertexBuffer::LimitJointsPerVertex(u8 max)
{
    if (!HasAttribute(kJointWeights) || !HasAttribute(kJointIndices) || !Lock(kLockReadWrite))
        return;
    // Comparing and swapping these pairs in this order sorts four weights from largest to
    // smallest, so the cut below drops the weakest joints. Each index moves with its weight.
    static constexpr u8 kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    jointsPerVertex = 0;
    for (u32 v = 0; v < vertexCount; ++v) {
        u8* weights = GetAttribute(v, kJointWeights);
        u8* indices = GetAttribute(v, kJointIndices);
        for (const auto& pair : kPairs)
            if (weights[pair[0]] < weights[pair[1]]) {
                std::swap(weights[pair[0]], weights[pair[1]]);
                std::swap(indices[pair[0]], indices[pair[1]]);
            }
        // With max 2, {100, 80, 50, 25} is cut to {100, 80, 0, 0} and then raised to {138, 117, 0,
        // 0}. With max 4 the weights are only sorted, not brought to 255.
        if (max <= 3) {
            for (u32 i = max; i < 4; ++i)
                weights[i] = 0;
            NormalizeJointWeights(weights[0], weights[1], weights[2], weights[3]);
        }
        for (u32 i = 0; i < 3; ++i)
            if (weights[i] == 0)
                indices[i] = 0;
        const u8 n = JointCount(weights);
        jointsPerVertex = n > jointsPerVertex ? n : jointsPerVertex;
    }
    Unlock();
}

// Converts the float components of each vertex in place between floats and 16.16 fixed point; both
// take four bytes, so the layout does not move. The flag records which form the data is in, and
// asking for the present form does nothing.
void GFXVertexBuffer::SetFixedPoint(bool on)
{
    if (IsFixedPoint() == on)
        return;
    // Runs of leading float components to convert, as (first, count) pairs.
    u32 runs[2][2] = {{0, 0}, {0, 0}};
    // Runs count four-byte components, not bytes. Format 6 converts components 0 to 2 (position),
    // skips 3 (the packed colour) and converts 4 and 5 (texture coordinates); format 2 stops after
    // 8, short of its joint bytes.
    switch (format) {
    case 1: case 2: case 17: runs[0][1] = 8; break;
    case 4: case 7: runs[0][1] = 2; break;
    case 5: runs[0][1] = 3; break;
    case 6: runs[0][1] = 3; runs[1][0] = 4; runs[1][1] = 2; break;
    case 9: case 10: runs[0][1] = 10; break;
    case 16: runs[0][1] = 2; runs[1][0] = 3; runs[1][1] = 3; break;
    default: break;
    }
    if (Lock(kLockReadWrite)) {
        for (u32 v = 0; v < vertexCount; ++v)
            for (const auto& run : runs)
                for (u32 c = run[0]; c < run[0] + run[1]; ++c) {
                    u8* word = data + u64(v) * stride + c * 4;
                    if (on) {
                        f32 value;
                        std::memcpy(&value, word, 4);
                        // 1.5 becomes 98304. The cast cuts toward zero, so finer fractions are
                        // lost, and values must lie from -32768 to just under 32768 to fit.
                        const i32 fixed = static_cast<i32>(value * 65536.0f);
                        std::memcpy(word, &fixed, 4);
                    } else {
                        i32 fixed;
                        std::memcpy(&fixed, word, 4);
                        const f32 value = f32(fixed) * (1.0f / 65536.0f);
                        std::memcpy(word, &value, 4);
                    }
                }
        Unlock();
    }
    flags = on ? (flags | kFlagFixedPoint) : (flags & ~kFlagFixedPoint);
}

// Takes only format 6 to 16 and format 1 to 17. Each pair has the same attributes and the same
// layout size (24 and 32 bytes), which is what allows the reordering in place.
bool GFXVertexBuffer::ConvertToReversedFormat(u8 target)
{
    const bool colourLayout = format == 6 && target == 16;
    if (!colourLayout && !(format == 1 && target == 17))
        return false;
    if (Lock(kLockReadWrite)) {
        for (u32 v = 0; v < vertexCount; ++v) {
            u8* vertex = data + u64(v) * stride;
            // The old and new places overlap within the vertex, so the parts are taken from a
            // copy; 32 bytes hold the larger of the two layouts.
            u8 copy[32];
            std::memcpy(copy, vertex, colourLayout ? 24 : 32);
            // Texture coordinates first, then the colour or the normal, position last.
            if (colourLayout) {
                // The offsets written are those of format 16 in the table: texture coordinates at
                // 0, colour at 8, position at 12.
                std::memcpy(vertex, copy + 16, 8);
                std::memcpy(vertex + 8, copy + 12, 4);
                std::memcpy(vertex + 12, copy, 12);
            } else {
                std::memcpy(vertex, copy + 24, 8);
                std::memcpy(vertex + 8, copy + 12, 12);
                std::memcpy(vertex + 20, copy, 12);
            }
        }
    }
    format = target;
    SetupAttributeOffsets();
    Unlock();
    return true;
}

bool GFXVertexBuffer::Save(File& file)
{
    // An empty buffer has nothing to lock, and its record ends after the format byte, where Load
    // stops too.
    if (vertexCount != 0 && !Lock(kLockRead)) {
        Log::Warning(2, "Could not lock vertex buffer data while attempting to save it");
        return false;
    }
    bool written = file.WriteUInt32(kMarker) && file.WriteUInt8(kRecordVersion) && file.WriteUInt32(vertexCount) &&
                   file.WriteUInt8(stride) && file.WriteUInt8(format);
    // The quantised form is tried first. Its format and precision checks refuse before any byte is
    // written, so the raw form can follow here with its own flag byte of 0.
    if (written && vertexCount != 0 && !SaveCompressedData(file))
        written = file.WriteUInt8(0) && file.WriteData(data, 1, GetByteSize());
    Unlock();
    return written;
}

// Writes a flag byte of 1, the minimum and range of each texture coordinate set, then the
// vertices: the position as floats, the normal as three 16-bit values, each set as two. A format 1
// vertex takes 22 bytes instead of 32, a format 9 vertex 26 instead of 40. Needs at least one
// vertex, which Save ensures.
bool GFXVertexBuffer::SaveCompressedData(File& file)
{
    if (format != 1 && format != 9)
        return false;
    const u32 sets = format == 9 ? 2 : 1;
    Vector2 minimum[2], range[2], inverse[2];
    u16 quantised[2][2];
    for (u32 s = 0; s < sets; ++s) {
        Vector2 low = GetTexCoord(0, s), high = low;
        for (u32 v = 1; v < vertexCount; ++v) {
            const Vector2 t = GetTexCoord(v, s);
            low = {std::fmin(low.x, t.x), std::fmin(low.y, t.y)};
            high = {std::fmax(high.x, t.x), std::fmax(high.y, t.y)};
        }
        minimum[s] = low;
        range[s] = {high.x - low.x, high.y - low.y};
        // An axis with almost no spread gets an inverse of 0 instead of a division by nearly zero;
        // its values are all stored as 0 and load as the minimum.
        inverse[s] = {std::fabs(range[s].x) >= 0.000001f ? 1.0f / range[s].x : 0.0f,
                      std::fabs(range[s].y) >= 0.000001f ? 1.0f / range[s].y : 0.0f};
    }
    auto quantise = [&](u32 v, u32 s, u32 c) {
        const Vector2 t = GetTexCoord(v, s);
        const f32 value = c == 0 ? t.x : t.y;
        const f32 low = (&minimum[s].x)[c], inv = (&inverse[s].x)[c];
        // With minimum 0 and range 2, a coordinate of 0.5 gives 16383.75 and is stored as 16384.
        // The clamp below keeps float error at the ends from wrapping round in 16 bits.
        const i32 q = RoundHalfDown((value - low) * inv * 65535.0f);
        return u16(q < 0 ? 0 : (q > 65535 ? 65535 : q));
    };
    // All coordinates are tried before the first byte goes out, since a refusal after that would
    // leave part of a record in the file.
    for (u32 v = 0; v < vertexCount; ++v)
        for (u32 s = 0; s < sets; ++s)
            for (u32 c = 0; c < 2; ++c) {
                const Vector2 t = GetTexCoord(v, s);
                const f32 value = c == 0 ? t.x : t.y;
                const f32 error =
                    std::fabs(value - Dequantise(quantise(v, s, c), (&minimum[s].x)[c], (&range[s].x)[c]));
                // The error is measured as a share of the range. Plain rounding costs at most half
                // a step, about 0.0000076, and passes; coordinates far from zero with a small
                // range lose more to float precision and send Save to the raw form.
                if (error * (&inverse[s].x)[c] > 0.00001f)
                    return false;
            }
    bool written = file.WriteUInt8(1);
    for (u32 s = 0; s < sets; ++s)
        written = written && file.WriteVector2(minimum[s]) && file.WriteVector2(range[s]);
    for (u32 v = 0; v < vertexCount && written; ++v) {
        written = file.WriteVector3(GetPosition(v));
        const Vector3 n = GetNormal(v);
        for (u32 c = 0; c < 3 && written; ++c) {
            // -1 to 1 maps to -32767 to 32767, so 0.5 is stored as 16383. Longer components are
            // clamped, and unlike the coordinates the normals are not tested for error.
            const i32 q = RoundHalfDown((&n.x)[c] * 32767.0f);
            written = file.WriteInt16(i16(q < -32767 ? -32767 : (q > 32767 ? 32767 : q)));
        }
        for (u32 s = 0; s < sets && written; ++s) {
            quantised[s][0] = quantise(v, s, 0);
            quantised[s][1] = quantise(v, s, 1);
            written = file.WriteUInt16(quantised[s][0]) && file.WriteUInt16(quantised[s][1]);
        }
    }
    return written;
}

// Replaces the contents with a record from the file, whose layout depends on its version. The old
// data is dropped first, so a refused record does not bring it back.
bool GFXVertexBuffer::Load(File& file)
{
    DestroyData();
    vertexCount = drawVertexCount = 0;
    u32 first = 0;
    u8 version = 0;
    if (!file.ReadUInt32(first))
        return false;
    // With the marker, the version and the real vertex count follow; without it, the word just
    // read is already the count and the version stays 0.
    if (first == kMarker) {
        if (!file.ReadUInt8(version) || !file.ReadUInt32(first) || version > kRecordVersion)
            return false;
    }
    u8 fileStride = 0, fileFormat = 0;
    if (!file.ReadUInt8(fileStride) || !file.ReadUInt8(fileFormat))
        return false;
    // Format 3 is the only layout of 4 bytes, so in a record without a version the stride decides
    // over the format byte.
    if (version == 0 && fileStride == 4)
        fileFormat = 3;
    // A stride below the layout's extent would make every attribute access run past a vertex.
    if (fileFormat > kFormatCount || fileStride < GetFormatStride(fileFormat)) {
        Log::WarningF(3, "Vertex buffer record with stride %u too small for format %u", fileStride, fileFormat);
        return false;
    }
    // The stride of the file is kept even when it is wider than the layout, because raw data is
    // read as one block with that spacing.
    stride = fileStride;
    format = fileFormat;
    SetupAttributeOffsets();
    if (first == 0)
        return true;
    u8 dataFlags = 0;
    // Records before version 2 have no flag byte, and their data is raw.
    if (version >= 2 && !file.ReadUInt8(dataFlags))
        return false;
    const bool quantised = version >= 2 && (dataFlags & 1) != 0;
    // The count is checked against the bytes left before anything is allocated for it.
    if (u64(first) * (quantised ? QuantisedVertexSize(version) : stride) > file.GetBytesLeftInSection()) {
        Log::Warning(3, "Vertex buffer record longer than its data");
        return false;
    }
    // The count must be in place before AllocateData, and is taken back if that fails so that no
    // vertex is claimed without data.
    vertexCount = drawVertexCount = first;
    if (!AllocateData()) {
        vertexCount = drawVertexCount = 0;
        return false;
    }
    if (!Lock(kLockReadWrite)) {
        Log::Warning(3, "Could not lock vertex buffer data while attempting to load it");
        return false;
    }
    const bool read = quantised ? LoadCompressedData(file, version) : file.ReadData(data, 1, GetByteSize());
    Unlock();
    // A read cut short may have filled some of the vertices, so the whole buffer is dropped.
    if (!read) {
        DestroyData();
        vertexCount = drawVertexCount = 0;
        return false;
    }
    // The joints are counted first, so the sorting and trimming run only for a buffer that exceeds
    // the limit.
    ComputeJointsPerVertex();
    if (jointsPerVertex > gMaxJointsPerVertex)
        LimitJointsPerVertex(gMaxJointsPerVertex);
    return true;
}

// Bytes LoadCompressedData reads for each vertex, which must be kept in step with it, as Load
// checks the count by this size. Version 2 stores positions in 6 bytes, version 3 in 12: format 1
// takes 16 and 22. The minimums and ranges ahead of the vertices are not counted.
u32 GFXVertexBuffer::QuantisedVertexSize(u8 version) const
{
    u32 size = HasAttribute(kPosition) ? (version == 2 ? 6 : 12) : 0;
    size += HasAttribute(kNormal) ? 6 : 0;
    size += HasAttribute(kTexCoord0) ? (HasAttribute(kTexCoord1) ? 8 : 4) : 0;
    // A layout with nothing quantised still must not claim more vertices than bytes.
    return size != 0 ? size : 1;
}

// Reads what SaveCompressedData writes, and also version 2, where positions are quantised too and
// their minimum and range come first. Colours, joints, tangents and the third texture coordinate
// set are not part of the record and are not filled in here.
bool GFXVertexBuffer::LoadCompressedData(File& file, u8 version)
{
    Vector3 positionMinimum, positionRange;
    Vector2 minimum[2], range[2];
    const bool quantisedPositions = version == 2 && HasAttribute(kPosition);
    if (quantisedPositions && !(file.ReadVector3(positionMinimum) && file.ReadVector3(positionRange)))
        return false;
    const u32 sets = HasAttribute(kTexCoord0) ? (HasAttribute(kTexCoord1) ? 2 : 1) : 0;
    for (u32 s = 0; s < sets; ++s)
        if (!file.ReadVector2(minimum[s]) || !file.ReadVector2(range[s]))
            return false;
    for (u32 v = 0; v < vertexCount; ++v) {
        if (HasAttribute(kPosition)) {
            Vector3 p;
            if (quantisedPositions) {
                for (u32 c = 0; c < 3; ++c) {
                    u16 q;
                    if (!file.ReadUInt16(q))
                        return false;
                    (&p.x)[c] = Dequantise(q, (&positionMinimum.x)[c], (&positionRange.x)[c]);
                }
            } else if (!file.ReadVector3(p)) {
                return false;
            }
            SetPosition(v, p);
        }
        if (HasAttribute(kNormal)) {
            Vector3 n;
            for (u32 c = 0; c < 3; ++c) {
                i16 q;
                if (!file.ReadInt16(q))
                    return false;
                (&n.x)[c] = f32(q) / 32767.0f;
            }
            // Rounding to 16 bits leaves the length slightly off 1, so it is restored; a zero
            // normal is kept as it is, to avoid dividing by zero.
            const f32 length = n.GetLength();
            SetNormal(v, length > 0.0f ? Vector3(n.x / length, n.y / length, n.z / length) : n);
        }
        for (u32 s = 0; s < sets; ++s) {
            u16 q[2];
            if (!file.ReadUInt16(q[0]) || !file.ReadUInt16(q[1]))
                return false;
            SetTexCoord(v, {Dequantise(q[0], minimum[s].x, range[s].x), Dequantise(q[1], minimum[s].y, range[s].y)}, s);
        }
    }
    return true;
}

} // namespace Corvane::EngineCore
