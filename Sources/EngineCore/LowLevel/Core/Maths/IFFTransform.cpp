/*
 * Computes a two-dimensional inverse FFT by transforming down the columns, transposing,
 * transforming again and transposing back. Init allocates the grids and the factor tables,
 * SetInput records the caller's pointer, and both must come before Transform. Transform copies the
 * input into the grids in bit-reversed order and leaves the input itself unchanged, so it can be
 * run again. Normalize is an optional last step that rewrites the real grid. Because butterflies
 * combine whole rows, one factor serves four neighbouring columns per vector operation.
 */
#include "EngineCore/LowLevel/Core/Maths/IFFTransform.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Larger grids would not fit a u32 byte count.
constexpr i32 kMaxSize = 16384;

// Compiler vector extension: arithmetic operators work on the four floats lane by lane.
typedef f32 Float4 __attribute__((vector_size(16)));

Float4 Load4(const f32* p)
{
    // memcpy accepts any float address, whereas reading through a Float4 pointer would require
    // 16-byte alignment.
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Store4(f32* p, Float4 v)
{
    std::memcpy(p, &v, sizeof v);
}

u32 ReverseBits(u32 value, u32 bits)
{
    u32 result = 0;
    for (u32 i = 0; i < bits; ++i, value >>= 1)
        result = (result << 1) | (value & 1);
    return result;
}

u32 GridBytes(i32 n)
{
    // The largest grid, 16384 x 16384, takes 2^30 bytes; doubling the side would need 2^32 and
    // wrap to 0.
    return static_cast<u32>(n) * static_cast<u32>(n) * static_cast<u32>(sizeof(f32));
}

f32* AllocateBlock(u32 bytes)
{
    return static_cast<f32*>(CORVANE_ALLOC(bytes, MemoryCategory::None));
}

void FreeBlock(f32*& block, u32 bytes)
{
    if (block != nullptr)
        Memory::Free(block, bytes);
    block = nullptr;
}

u32 TableBytes(i32 n)
{
    // Two floats for each factor pair and one u32 for each reversal entry, each four bytes wide.
    return static_cast<u32>(n) * 3 * static_cast<u32>(sizeof(f32));
}

Float4 Splat(f32 value)
{
    return Float4{value, value, value, value};
}

// a, b <- a + w*b, a - w*b over whole rows of n values (a multiple of 4), split real/imaginary.
struct RowPair {
    f32* re;
    f32* im;
};

void Butterfly(RowPair a, RowPair b, u32 n, f32 wr, f32 wi)
{
    const Float4 vr = Splat(wr), vi = Splat(wi);
    for (u32 c = 0; c < n; c += 4) {
        // All four vectors are loaded before the first store, so the rows can be updated in place.
        // a and b must be different rows.
        const Float4 ar = Load4(a.re + c), ai = Load4(a.im + c), br = Load4(b.re + c), bi = Load4(b.im + c);
        const Float4 tr = br * vr - bi * vi, ti = br * vi + bi * vr;
        Store4(a.re + c, ar + tr);
        Store4(a.im + c, ai + ti);
        Store4(b.re + c, ar - tr);
        Store4(b.im + c, ai - ti);
    }
}

// Two consecutive passes (spans s and 2s) over the four rows they mix, with the same operations
// in the same order as two separate passes: half the memory traffic.
void DoubleButterfly(RowPair a, RowPair b, RowPair c, RowPair d, u32 n, const f32* w1, const f32* w2a,
                     const f32* w2b)
{
    // w1 is the factor of span s at step k. w2a and w2b belong to span 2s at steps k and k + s,
    // because rows b and d sit s rows further into the second pass's group.
    const Float4 r1 = Splat(w1[0]), i1 = Splat(w1[1]);
    const Float4 r2 = Splat(w2a[0]), i2 = Splat(w2a[1]);
    const Float4 r3 = Splat(w2b[0]), i3 = Splat(w2b[1]);
    for (u32 k = 0; k < n; k += 4) {
        const Float4 ar = Load4(a.re + k), ai = Load4(a.im + k), br = Load4(b.re + k), bi = Load4(b.im + k);
        const Float4 cr = Load4(c.re + k), ci = Load4(c.im + k), dr = Load4(d.re + k), di = Load4(d.im + k);
        // First pass: (a, b) and (c, d) with the same factor.
        Float4 tr = br * r1 - bi * i1, ti = br * i1 + bi * r1;
        const Float4 abR = ar + tr, abI = ai + ti, baR = ar - tr, baI = ai - ti;
        tr = dr * r1 - di * i1;
        ti = dr * i1 + di * r1;
        const Float4 cdR = cr + tr, cdI = ci + ti, dcR = cr - tr, dcI = ci - ti;
        // Second pass: (a, c) and (b, d).
        tr = cdR * r2 - cdI * i2;
        ti = cdR * i2 + cdI * r2;
        Store4(a.re + k, abR + tr);
        Store4(a.im + k, abI + ti);
        Store4(c.re + k, abR - tr);
        Store4(c.im + k, abI - ti);
        tr = dcR * r3 - dcI * i3;
        ti = dcR * i3 + dcI * r3;
        Store4(b.re + k, baR + tr);
        Store4(b.im + k, baI + ti);
        Store4(d.re + k, baR - tr);
        Store4(d.im + k, baI - ti);
    }
}

// The scalar pass for grids narrower than one vector.
void ButterflyNarrow(RowPair a, RowPair b, u32 n, f32 wr, f32 wi)
{
    for (u32 c = 0; c < n; ++c) {
        const f32 tr = b.re[c] * wr - b.im[c] * wi;
        const f32 ti = b.re[c] * wi + b.im[c] * wr;
        // b is written first because it needs the old a.
        b.re[c] = a.re[c] - tr;
        b.im[c] = a.im[c] - ti;
        a.re[c] += tr;
        a.im[c] += ti;
    }
}

// Factors are stored pass by pass, so the pass of span s starts at pair s - 1. For n = 8 the table
// holds (1, 0) for span 1, (1, 0) and (0, 1) for span 2, then four steps of 45 degrees for span 4.
// The positive sine makes this the inverse direction.
void BuildTables(u32 n, f32* twiddleTable, u32* reversalTable)
{
    // Pass with span s turns by pi/s per step, starting at (-1, 0) and halving the angle.
    f32 c = -1.0f, s = 0.0f;
    f32* out = twiddleTable;
    for (u32 span = 1; span < n; span *= 2) {
        f32 wr = 1.0f, wi = 0.0f;
        for (u32 k = 0; k < span; ++k) {
            *out++ = wr;
            *out++ = wi;
            // The next line still needs the old wr, so the new real part waits in a temporary.
            const f32 nextR = wr * c - wi * s;
            wi = wr * s + wi * c;
            wr = nextR;
        }
        // Half-angle formulas: the new angle lies between 0 and 90 degrees, so the positive roots
        // are the right ones. (-1, 0) becomes (0, 1), then about (0.707, 0.707). Both roots need
        // the old c, which is therefore replaced last.
        const f32 halfC = std::sqrt((1.0f + c) / 2.0f);
        s = std::sqrt((1.0f - c) / 2.0f);
        c = halfC;
    }
    const u32 bits = static_cast<u32>(__builtin_ctz(n));
    for (u32 i = 0; i < n; ++i)
        reversalTable[i] = ReverseBits(i, bits);
}

} // namespace

IFFTransform::~IFFTransform()
{
    Release();
}

// The byte counts come from size, so this has to run before size changes. twiddles and reversed
// point into tables and are just cleared. input and peak are kept, so the running peak carries
// over to the next grid.
void IFFTransform::Release()
{
    if (size > 0) {
        FreeBlock(real, GridBytes(size));
        FreeBlock(imaginary, GridBytes(size));
        if (tables != nullptr)
            Memory::Free(tables, TableBytes(size));
    }
    tables = nullptr;
    twiddles = nullptr;
    reversed = nullptr;
    size = -1;
}

bool IFFTransform::Init(i32 n)
{
    // Finds the next power of two, stopping at the limit: 24 gives 32 and 32768 gives 16384, so
    // neither equals n and both are refused. The previous grid is still intact after such a
    // refusal.
    i32 power = 1;
    while (power < n && power < kMaxSize)
        power *= 2;
    if (n <= 0 || power != n) {
        Log::ErrorF(LogCategory::None, "IFFTransform: size %d is not a power of two up to %d", n, kMaxSize);
        return false;
    }
    Release();
    real = AllocateBlock(GridBytes(n));
    imaginary = AllocateBlock(GridBytes(n));
    tables = CORVANE_ALLOC(TableBytes(n), MemoryCategory::None);
    // Set before the null check because Release frees nothing unless size is positive, and a
    // partial allocation has to be given back.
    size = n;
    if (real == nullptr || imaginary == nullptr || tables == nullptr) {
        Log::ErrorF(LogCategory::None, "IFFTransform: cannot allocate a %d x %d grid", n, n);
        Release();
        return false;
    }
    f32* twiddleTable = static_cast<f32*>(tables);
    // The reversal table starts behind the room for n factor pairs, which is 2 * n floats.
    u32* reversalTable = reinterpret_cast<u32*>(twiddleTable + 2 * n);
    BuildTables(static_cast<u32>(n), twiddleTable, reversalTable);
    twiddles = twiddleTable;
    reversed = reversalTable;
    return true;
}

// The values are not read until Transform, so the buffer must live that long and hold size * size
// pairs for the size then in force. Null is refused and leaves the earlier input in place.
bool IFFTransform::SetInput(const f32* complexValues)
{
    if (complexValues == nullptr)
        return false;
    input = complexValues;
    return true;
}

// Reordering rows and columns together prepares both runs of RunPasses: the row order serves the
// first, the column order the second, after the transpose. For n = 4, the value at row 1, column 2
// lands at row 2, column 1.
void IFFTransform::CopyInputBitReversed()
{
    // Each input row lands in one grid row, so the scattered writes stay within a few cache lines.
    const u32 n = static_cast<u32>(size);
    for (u32 row = 0; row < n; ++row) {
        const f32* source = input + 2 * static_cast<u64>(row) * n;
        f32* targetRe = real + static_cast<u64>(reversed[row]) * n;
        f32* targetIm = imaginary + static_cast<u64>(reversed[row]) * n;
        for (u32 column = 0; column < n; ++column) {
            targetRe[reversed[column]] = source[2 * column];
            targetIm[reversed[column]] = source[2 * column + 1];
        }
    }
}

void IFFTransform::RunPasses()
{
    // Decimation in time down the columns: every butterfly combines whole rows.
    const u32 n = static_cast<u32>(size);
    auto rowAt = [this, n](u32 row) { return RowPair{real + static_cast<u64>(row) * n, imaginary + static_cast<u64>(row) * n}; };
    const f32* passTwiddles = twiddles;
    u32 span = 1;
    // n is 1 here, which needs no pass, or 2, which needs a single one.
    if (n < 4) {
        for (; span < n; passTwiddles += 2 * span, span *= 2) {
            for (u32 group = 0; group < n; group += 2 * span) {
                for (u32 k = 0; k < span; ++k)
                    ButterflyNarrow(rowAt(group + k), rowAt(group + k + span), n, passTwiddles[2 * k],
                                    passTwiddles[2 * k + 1]);
            }
        }
        return;
    }
    const u32 passes = static_cast<u32>(__builtin_ctz(n));
    // An odd pass count leaves one over, which runs alone at span 1 so that the rest pair up. n =
    // 8 does span 1, then 2 and 4 together; n = 16 does 1 with 2, then 4 with 8.
    if (passes % 2 == 1) {
        for (u32 group = 0; group < n; group += 2)
            Butterfly(rowAt(group), rowAt(group + 1), n, passTwiddles[0], passTwiddles[1]);
        passTwiddles += 2;
        span = 2;
    }
    for (; span < n; span *= 4) {
        const f32* first = passTwiddles;
        // A pass of span s owns s pairs, or 2 * s floats. The second pass has twice the span,
        // which is why the pointer moves on by 4 * span floats after it.
        const f32* second = passTwiddles + 2 * span;
        for (u32 group = 0; group < n; group += 4 * span) {
            for (u32 k = 0; k < span; ++k) {
                const u32 a = group + k;
                DoubleButterfly(rowAt(a), rowAt(a + span), rowAt(a + 2 * span), rowAt(a + 3 * span), n, first + 2 * k,
                                second + 2 * k, second + 2 * (k + span));
            }
        }
        passTwiddles = second + 4 * span;
    }
}

void IFFTransform::Transpose()
{
    // In 8 x 8 tiles, so both sides of each swap stay in cache.
    const u32 n = static_cast<u32>(size);
    const u32 tile = n < 8 ? n : 8;
    for (u32 rowTile = 0; rowTile < n; rowTile += tile) {
        for (u32 columnTile = rowTile; columnTile < n; columnTile += tile) {
            for (u32 row = rowTile; row < rowTile + tile; ++row) {
                // Within a diagonal tile only cells right of the diagonal are visited, since
                // swapping a pair twice would restore it. n is a power of two, so whole tiles
                // cover the grid exactly.
                for (u32 column = columnTile == rowTile ? row + 1 : columnTile; column < columnTile + tile; ++column) {
                    std::swap(real[row * n + column], real[column * n + row]);
                    std::swap(imaginary[row * n + column], imaginary[column * n + row]);
                }
            }
        }
    }
}

bool IFFTransform::Transform()
{
    if (size <= 0 || input == nullptr)
        return false;
    // The passes run down the columns, so the grid is transposed for the second dimension and
    // back again after it.
    CopyInputBitReversed();
    RunPasses();
    Transpose();
    RunPasses();
    Transpose();
    const u32 n = static_cast<u32>(size);
    // With the zero frequency at the grid's centre, the shift by N/2 multiplies the output by
    // (-1)^(row + column). Cells with an odd sum therefore change sign: columns 1, 3 and so on in
    // even rows, 0, 2 and so on in odd rows. The imaginary grid is left without this sign.
    for (u32 row = 0; row < n; ++row) {
        for (u32 column = (row & 1) ? 0 : 1; column < n; column += 2)
            real[row * n + column] = -real[row * n + column];
    }
    return true;
}

// Replaces the transform's result, so calling it twice maps values that are already mapped; run
// Transform again in between.
bool IFFTransform::Normalize(f32 range)
{
    if (size <= 0)
        return false;
    const u32 count = static_cast<u32>(size) * static_cast<u32>(size);
    if (range == 0.0f) {
        f32 smallest = 1e7f, largest = -1e7f;
        for (u32 i = 0; i < count; ++i) {
            smallest = std::min(smallest, real[i]);
            largest = std::max(largest, real[i]);
        }
        // The peak can only grow, so successive grids share one scale until a larger value turns
        // up.
        peak = std::max(peak, std::max(std::fabs(smallest), std::fabs(largest)));
        // The small term keeps the division defined when the grid and the peak are zero; such
        // values then become 0.5.
        range = peak + 1e-6f;
    }
    // -range maps to 0, 0 to 0.5 and range to 1: with range 2, a value of -1 gives (2 - 1) * 0.25
    // = 0.25. The clamp catches data that exceeds a range chosen by the caller.
    const f32 factor = 0.5f / range;
    for (u32 i = 0; i < count; ++i)
        real[i] = std::clamp((range + real[i]) * factor, 0.0f, 1.0f);
    return true;
}

} // namespace Corvane::EngineCore
