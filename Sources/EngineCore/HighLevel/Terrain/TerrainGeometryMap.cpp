/*
 * Holds a square grid of terrain heights and packed normals, samples it, and reads and writes it
 * as a file record. Samples lie in one array at iz + side * ix, and the methods rely on the array
 * holding side * side of them. MakeRoom empties the map and reserves memory before SetSize or Load
 * fills it, and side is set last. Save rounds heights to steps of 0.01 and picks the smallest form
 * that fits, which Load undoes. Inner normals may be left out of the record, and Load then
 * rebuilds them with ComputeNormals.
 */
#include "EngineCore/HighLevel/Terrain/TerrainGeometryMap.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"

#include <cfloat>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

constexpr f32 kStep = 0.01f;
// Undoes the scale of 127 in EncodeComponent: 127 times this is 1 within float error.
constexpr f32 kByteToUnit = 0.007874016f;

// Cuts toward zero: 0.5 gives 63.5, stored as 63. The clamp comes before the cast, since casting a
// float outside the range of i8 is undefined.
i8 EncodeComponent(f32 value)
{
    const f32 scaled = std::trunc(value * 127.0f);
    return static_cast<i8>(scaled > 127.0f ? 127.0f : (scaled < -127.0f ? -127.0f : scaled));
}

// Heights are kept on multiples of 0.01; an exact half goes down.
f32 Quantise(f32 height)
{
    // 1.237 gives 123.7 and rounds up to 1.24. -0.125 gives -12.5, exactly half above -13, and so
    // becomes -0.13.
    const f32 f = height * 100.0f;
    f32 h = std::floor(f);
    if (f - h > 0.5f)
        h += 1.0f;
    return h * kStep;
}

// The whole number of 0.01 steps between two quantised heights. Both are within float error of
// a step, so the nearest whole number is taken: truncating would turn 0.13 - 0.12 into 0 steps.
u32 StepsBetween(f32 high, f32 low)
{
    const f32 steps = std::nearbyint((high - low) * 100.0f);
    // Negative and NaN differences give 0. The upper limit is the largest float below 2^32, beyond
    // which the cast would be undefined.
    return steps > 0.0f ? (steps < 4294967040.0f ? static_cast<u32>(steps) : 0xFFFFFFFFu) : 0;
}

// With side 4, index 5 is row 1, column 1 and lies inside; index 7 is column 3 and on the border.
// Side 0 is answered first to avoid dividing by it.
bool IsBorder(u32 index, u32 side)
{
    if (side == 0)
        return true;
    const u32 row = index / side;
    const u32 column = index % side;
    return row == 0 || column == 0 || row == side - 1 || column == side - 1;
}

} // namespace

void TerrainGeometryMap::SetBorderNormalsOnly(bool on)
{
    flags = on ? (flags | kFlagBorderNormalsOnly) : (flags & ~kFlagBorderNormalsOnly);
}

// Old samples and their memory share go first, so after a failure the map is empty with side 0. A
// count of 0 is the way to clear the map. Callers set side once the samples are in.
bool TerrainGeometryMap::MakeRoom(u32 count)
{
    elements.RemoveAll(true, true);
    share.Give();
    side = 0;
    if (count == 0)
        return true;
    if (!share.Take(u64(count) * sizeof(Element), "Terrain height map"))
        return false;
    if (!elements.Grow(count)) {
        share.Give();
        return false;
    }
    return true;
}

bool TerrainGeometryMap::SetSize(u8 newSide)
{
    // At most 255 * 255 = 65025, which still fits the 16-bit count in the file record.
    const u32 count = u32(newSide) * newSide;
    if (!MakeRoom(count) || elements.AddEmpty(count, true) == kInvalidIndex) {
        elements.RemoveAll(true, true);
        share.Give();
        return false;
    }
    // Gives the samples an upward normal, as 127 decodes to 1 on y.
    for (Element& element : elements)
        element.normal[1] = 127;
    side = newSide;
    return true;
}

void TerrainGeometryMap::SetHeight(u8 iz, u8 ix, f32 height)
{
    if (IsUsable() && iz < side && ix < side)
        elements[iz + u32(side) * ix].height = height;
}

void TerrainGeometryMap::SetNormal(u8 iz, u8 ix, const Vector3& normal)
{
    if (!IsUsable() || iz >= side || ix >= side)
        return;
    Element& element = elements[iz + u32(side) * ix];
    element.normal[0] = EncodeComponent(normal.x);
    element.normal[1] = EncodeComponent(normal.y);
    element.normal[2] = EncodeComponent(normal.z);
}

f32 TerrainGeometryMap::GetHeight(u8 iz, u8 ix) const
{
    return IsUsable() && iz < side && ix < side ? elements[iz + u32(side) * ix].height : 0.0f;
}

Vector3 TerrainGeometryMap::GetNormal(u8 iz, u8 ix) const
{
    if (!IsUsable() || iz >= side || ix >= side)
        return Vector3();
    const Element& e = elements[iz + u32(side) * ix];
    return Vector3(e.normal[0] * kByteToUnit, e.normal[1] * kByteToUnit, e.normal[2] * kByteToUnit);
}

// Sampling -----------------------------------------------------------------------------------

namespace {

// The two grid lines on either side of a point along each axis, with wu and wv as the weights of
// the i1 and j1 lines.
struct Cell {
    u32 i, j, i1, j1;
    f32 wu, wv;
};

// NaN fails the first comparison and comes out as 0, so the casts in FindCell get a number in
// range.
f32 Clamp01(f32 value)
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

Cell FindCell(u32 side, f32 u, f32 v)
{
    u = Clamp01(u);
    v = Clamp01(v);
    const u32 g = side - 1;
    const f32 gf = static_cast<f32>(g);
    Cell cell;
    cell.i = static_cast<u32>(std::trunc(gf * u));
    cell.j = static_cast<u32>(std::trunc(gf * v));
    cell.i = cell.i < g ? cell.i : g;
    cell.j = cell.j < g ? cell.j : g;
    cell.i1 = cell.i + 1 < g ? cell.i + 1 : g;
    cell.j1 = cell.j + 1 < g ? cell.j + 1 : g;
    // On the far edge both lines are the same sample, so the weight does not change the result.
    cell.wu = cell.i == cell.i1 ? 1.0f : gf * u - static_cast<f32>(cell.i);
    cell.wv = cell.j == cell.j1 ? 1.0f : gf * v - static_cast<f32>(cell.j);
    return cell;
}

} // namespace

// Blends the four surrounding samples, first along u and then along v. Heights 10 and 20 with wu
// 0.2 and wv 0 give 12.
f32 TerrainGeometryMap::SampleHeight(f32 u, f32 v) const
{
    if (!IsUsable())
        return 0.0f;
    const Cell c = FindCell(side, u, v);
    auto h = [&](u32 a, u32 b) { return elements[a + u32(side) * b].height; };
    return (1.0f - c.wv) * ((1.0f - c.wu) * h(c.i, c.j) + c.wu * h(c.i1, c.j)) +
           c.wv * ((1.0f - c.wu) * h(c.i, c.j1) + c.wu * h(c.i1, c.j1));
}

Vector3 TerrainGeometryMap::SampleNormal(f32 u, f32 v) const
{
    if (!IsUsable())
        return Vector3(0.0f, 1.0f, 0.0f);
    const Cell c = FindCell(side, u, v);
    Vector3 result;
    for (u32 k = 0; k < 3; ++k) {
        auto n = [&](u32 a, u32 b) { return elements[a + u32(side) * b].normal[k] * kByteToUnit; };
        const f32 value = (1.0f - c.wv) * ((1.0f - c.wu) * n(c.i, c.j) + c.wu * n(c.i1, c.j)) +
                          c.wv * ((1.0f - c.wu) * n(c.i, c.j1) + c.wu * n(c.i1, c.j1));
        (k == 0 ? result.x : (k == 1 ? result.y : result.z)) = value;
    }
    // A blend of differing unit vectors is shorter than 1, so the length is restored.
    return result.GetNormalized();
}

// Rebuilds normals from the heights, leaving out the outer "first" rings: 0 covers the whole grid,
// 1 keeps the border normals as they are. A grid with nothing inside those rings is left alone.
void TerrainGeometryMap::ComputeNormals(u32 first)
{
    if (!IsUsable() || 2 * first >= side)
        return;
    // The eight neighbours in turn around the sample: (dz, dx) in grid steps.
    static constexpr i32 kAround[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    const f32 step = static_cast<f32>(spacing);
    const i32 last = i32(side) - 1;
    for (i32 iz = i32(first); iz <= last - i32(first); ++iz)
        for (i32 ix = i32(first); ix <= last - i32(first); ++ix) {
            const f32 h = elements[u32(iz) + u32(side) * u32(ix)].height;
            Vector3 toNeighbour[8];
            for (u32 k = 0; k < 8; ++k) {
                const i32 nz = iz + kAround[k][0];
                const i32 nx = ix + kAround[k][1];
                if (nz < 0 || nx < 0 || nz > last || nx > last)
                    continue; // a missing neighbour adds nothing
                const f32 nh = elements[u32(nz) + u32(side) * u32(nx)].height;
                toNeighbour[k] = Vector3(kAround[k][1] * step, nh - h, kAround[k][0] * step).GetNormalized();
            }
            Vector3 sum;
            for (u32 k = 0; k < 8; ++k)
                sum += toNeighbour[k].Cross(toNeighbour[(k + 1) % 8]);
            // With this turning order the cross products point down on flat ground: (1,0,0) with
            // (1,0,1) gives a negative y. The sum is flipped so that normals face up.
            if (sum.y < 0.0f)
                sum = -sum;
            SetNormal(u8(iz), u8(ix), sum.GetNormalized());
        }
}

// File record --------------------------------------------------------------------------------

bool TerrainGeometryMap::Load(File& file)
{
    u8 compact = 0;
    u8 storedFlags = 0;
    u8 storedSide = 0;
    file.ReadUInt8(compact);
    file.ReadUInt8(storedSide);
    file.ReadUInt8(spacing);
    file.ReadUInt8(storedFlags);
    file.ReadUInt8(fourth);
    flags = storedFlags;
    f32 base = 0.0f;
    if ((flags & (kFlagHeightsAsU8 | kFlagHeightsAsU16)) != 0)
        file.ReadFloat(base);
    u16 count = 0;
    file.ReadUInt16(count);
    // Empties the map before the checks, so a refused record leaves no old samples behind.
    MakeRoom(0);

    const u32 heightSize = (flags & kFlagHeightsAsU8) != 0 ? 1 : ((flags & kFlagHeightsAsU16) != 0 ? 2 : 4);
    const u32 normalSize = compact != 0 ? 2 : 3;
    const bool borderOnly = (flags & kFlagBorderNormalsOnly) != 0;
    // A lower bound per sample, since with border normals only the inner samples hold just a
    // height. Testing it before MakeRoom means a count beyond the data reserves no memory.
    const u32 leastSize = heightSize + (borderOnly ? 0 : normalSize);
    if (u64(count) * leastSize > file.GetBytesLeftInSection()) {
        Log::WarningF(LogCategory::LoadSave, "Terrain geometry map claims %u samples beyond its data", u32(count));
        return false;
    }
    // A sample count that is not side x side would have sampling read past the samples: the
    // samples are read past and the map stays empty.
    const bool usable = count == u32(storedSide) * storedSide;
    if (!usable)
        Log::WarningF(LogCategory::LoadSave, "Terrain geometry map of side %u holds %u samples: ignored",
                      u32(storedSide), u32(count));
    if (usable && !MakeRoom(count))
        return false;
    for (u32 index = 0; index < count; ++index) {
        Element element;
        if ((flags & kFlagHeightsAsU8) != 0) {
            u8 q = 0;
            file.ReadUInt8(q);
            // The reverse of the step count in Save: 25 steps over a base of 3 give 3.25.
            element.height = static_cast<f32>(q) * kStep + base;
        } else if ((flags & kFlagHeightsAsU16) != 0) {
            u16 q = 0;
            file.ReadUInt16(q);
            element.height = static_cast<f32>(q) * kStep + base;
        } else {
            file.ReadFloat(element.height);
        }
        if (!borderOnly || IsBorder(index, storedSide)) {
            i8 x = 0, y = 0, z = 0;
            file.ReadInt8(x);
            if (compact == 0)
                file.ReadInt8(y);
            file.ReadInt8(z);
            if (compact != 0) {
                // Rebuilds y from unit length, with 16129 = 127 * 127: x 90 and z 60 leave 4429,
                // so y is 66. Rounding can push the value below zero, as for x 127 and z 1, and y
                // is then 0. The result is never negative.
                const i32 radicand = 16129 - i32(x) * x - i32(z) * z;
                y = radicand > 0 ? static_cast<i8>(std::trunc(std::sqrt(static_cast<f32>(radicand)))) : 0;
            }
            element.normal[0] = x;
            element.normal[1] = y;
            element.normal[2] = z;
        }
        if (usable)
            elements.Add(element);
    }
    if (usable)
        side = storedSide;
    // Must follow the setting of side, which bounds the loops. For an ignored record side is 0 and
    // the call returns at once.
    if (borderOnly)
        ComputeNormals(1);
    return true;
}

// Changes the map as well as the file: heights are rounded in place, so memory and record agree
// afterwards.
bool TerrainGeometryMap::Save(File& file)
{
    f32 low = FLT_MAX;
    f32 high = -FLT_MAX;
    for (Element& element : elements) {
        element.height = Quantise(element.height);
        low = element.height < low ? element.height : low;
        high = element.height > high ? element.height : high;
    }
    flags &= ~(kFlagHeightsAsU8 | kFlagHeightsAsU16);
    // Heights from 1.00 to 3.54 span 254 steps and fit one byte; up to 3.55 they span 255 and take
    // two. Beyond 65534 steps the heights are written as floats.
    const u32 range = elements.IsEmpty() ? 0 : StepsBetween(high, low);
    if (range <= 254)
        flags |= kFlagHeightsAsU8;
    else if (range <= 65534)
        flags |= kFlagHeightsAsU16;
    const u32 count = elements.GetCount();
    bool written = file.WriteUInt8(1) && file.WriteUInt8(side) && file.WriteUInt8(spacing) && file.WriteUInt8(flags) &&
                   file.WriteUInt8(fourth);
    if ((flags & (kFlagHeightsAsU8 | kFlagHeightsAsU16)) != 0)
        written = file.WriteFloat(low) && written;
    written = file.WriteUInt16(static_cast<u16>(count)) && written;
    const bool borderOnly = (flags & kFlagBorderNormalsOnly) != 0;
    for (u32 index = 0; index < count && written; ++index) {
        const Element& element = elements[index];
        if ((flags & kFlagHeightsAsU8) != 0)
            written = file.WriteUInt8(static_cast<u8>(StepsBetween(element.height, low)));
        else if ((flags & kFlagHeightsAsU16) != 0)
            written = file.WriteUInt16(static_cast<u16>(StepsBetween(element.height, low)));
        else
            written = file.WriteFloat(element.height);
        if (!borderOnly || IsBorder(index, side))
            written = file.WriteInt8(element.normal[0]) && file.WriteInt8(element.normal[2]) && written;
    }
    return written;
}

} // namespace Corvane::EngineCore
