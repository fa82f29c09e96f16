/*
 * Builds oceans and checks what creation and one update leave behind: the accepted settings, the
 * budget taken, the mesh, the wave spectrum, the reflecting object, and the heights and normals.
 * Wind, colours and the shaded mode are set before CreateOcean, which works from them. The last
 * test takes the ocean's stored spectrum and recomputes heights and slopes with FFTW as an
 * independent reference. The grid limit and the game budget are shared by all scenes, so the tests
 * that change them put them back.
 */
#include "OceanTestSupport.h"

#include "EngineCore/LowLevel/Core/GameBudget.h"

#include <fftw3.h>

#include <cmath>
#include <complex>

using namespace OceanTestSupport;

namespace {

using Complex = std::complex<float>;

class OceanBuild : public OceanTest {};

TEST_F(OceanBuild, GridSizesAndUnits)
{
    // One set of creation settings and whether an ocean must come of it.
    struct Case {
        u32 grid;
        f32 unit;
        f32 tiling;
        bool built;
    };
    const f32 inf = INFINITY;
    // A grid must be a power of two and at most 1024: 100 fails the first rule, 2048 only the
    // second. Unit and tiling must be positive and finite, so NaN and infinity are refused as
    // well.
    const Case cases[] = {
        {0, 1, 4, false},    {3, 1, 4, false},    {100, 1, 4, false},     {65536, 1, 4, false},
        {2048, 1, 4, false}, {1, 1, 4, true},     {2, 1, 4, true},        {64, 1, 4, true},
        {1024, 1, 4, true},  {16, 0, 4, false},   {16, -1, 4, false},     {16, NAN, 4, false},
        {16, 1, inf, false}, {16, 1, 0, false},   {16, 1, -4, false},
    };
    Scene scene;
    for (const Case& c : cases) {
        // An ocean built before a refused one is gone afterwards.
        ASSERT_TRUE(scene.CreateOcean(4, 1.0f, 4.0f));
        EXPECT_EQ(scene.CreateOcean(c.grid, c.unit, c.tiling), c.built) << c.grid << " " << c.unit << " " << c.tiling;
        EXPECT_EQ(scene.HasOcean(), c.built) << c.grid;
        if (c.built) {
            EXPECT_EQ(Vertices(scene)->GetVertexCount(), c.grid * c.grid);
        }
    }
    // The cap is a setting.
    Scene::SetMaxOceanGridSize(8);
    EXPECT_FALSE(scene.CreateOcean(16, 1.0f, 4.0f));
    EXPECT_TRUE(scene.CreateOcean(8, 1.0f, 4.0f));
    // The limit is static and outlives this scene, so the value used by the other tests is put
    // back.
    Scene::SetMaxOceanGridSize(1024);
    EXPECT_TRUE(scene.CreateOcean(16, 1.0f, 4.0f));
}

// The simulation's arrays (a 1024 grid's come to 68 MiB with the normal map, 28 without) are
// taken from the game budget before anything of the ocean is made: past it the ocean is refused
// with the budget's line naming them, and destroying an ocean, or building another over it,
// gives back what it took.
TEST_F(OceanBuild, SimulationArraysComeFromTheGameBudget)
{
    GameBudget::Reset();
    // Use is measured against this baseline, because the budget may already hold something else.
    const u64 before = GameBudget::GetUsed();
    for (const bool shaded : {true, false}) {
        SCOPED_TRACE(shaded);
        SetShaded(shaded);
        // Made inside the loop, so that its destructor runs after each round. The ocean built last
        // is left for it to give back.
        Scene scene;
        Warnings().clear();
        GameBudget::Reset(); // the budget's line comes at most once in a while
        // Eight MiB is too little for a 1024 grid in either mode, yet ample for the grids of 64
        // and 128 below.
        GameBudget::SetLimit(before + (8u << 20));
        EXPECT_FALSE(scene.CreateOcean(1024, 1.0f, 4.0f));
        EXPECT_FALSE(scene.HasOcean());
        EXPECT_EQ(GameBudget::GetRefusalCount(), 1u);
        ASSERT_EQ(Warnings().size(), 1u);
        // A search from the back that starts at position 0 can match only there, so this tests how
        // the line begins.
        EXPECT_EQ(Warnings()[0].rfind("Ocean simulation of ", 0), 0u) << Warnings()[0];
        EXPECT_EQ(GameBudget::GetUsed(), before);
        ASSERT_TRUE(scene.CreateOcean(64, 1.0f, 4.0f));
        const u64 small = GameBudget::GetUsed() - before;
        // At least 17 floats per cell with the normal map and 7 without. For 64 * 64 cells that is
        // 278528 or 114688 bytes.
        EXPECT_GE(small, u64(64) * 64 * (shaded ? 17 : 7) * sizeof(f32));
        // Four times the cells, and the smaller ocean's share given back.
        ASSERT_TRUE(scene.CreateOcean(128, 1.0f, 4.0f));
        EXPECT_GT(GameBudget::GetUsed() - before, 3 * small);
        // Had the smaller ocean's share been kept, the total would be above four times that share.
        EXPECT_LE(GameBudget::GetUsed() - before, 4 * small);
        scene.DestroyOcean(false);
        EXPECT_EQ(GameBudget::GetUsed(), before);
        ASSERT_TRUE(scene.CreateOcean(64, 1.0f, 4.0f));
    }
    EXPECT_EQ(GameBudget::GetUsed(), before) << "a scene gives its ocean back when it goes";
    GameBudget::Reset();
}

TEST_F(OceanBuild, GridOfOneIsOneVertexWithoutTriangles)
{
    Scene scene;
    ASSERT_TRUE(scene.CreateOcean(1, 1.0f, 4.0f));
    ASSERT_EQ(Vertices(scene)->GetVertexCount(), 1u);
    // A grid of N has (N - 1) * (N - 1) quads, here none, and then no index buffer is made at all.
    EXPECT_EQ(Subset(scene)->GetIndexBuffer(), nullptr);
    const Vector3 position = Vertices(scene)->GetPosition(0);
    // With N = 1 the half width (N - 1) / 2 is zero, so a division by it would show up here as a
    // value that is not finite.
    EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.z));
    EXPECT_EQ(scene.GetOceanHeight(0.0f, 0.0f), 0.0f);
}

TEST_F(OceanBuild, ZeroWindGivesAFlatFiniteField)
{
    Scene scene;
    // Set before creation, because the spectrum is computed there.
    scene.GetOcean().wind = Vector2(0.0f, 0.0f);
    ASSERT_TRUE(scene.CreateOcean(16, 1.0f, 4.0f));
    const SceneOcean& o = scene.GetOcean();
    for (u32 i = 0; i < 16 * 16; ++i) {
        ASSERT_EQ(o.spectrum[2 * i], 0.0f) << i;
        // Heights are stored in the range 0 to 1, with 0.5 as the still level.
        ASSERT_EQ(o.heights->GetReal()[i], 0.5f) << i;
    }
    for (u32 i = 0; i < 16 * 16 * 4; i += 4)
        ASSERT_EQ(o.normalMapPixels[i + 2], 255) << "straight up";
}

TEST_F(OceanBuild, SpectrumIsTheSameOnEveryCreationAndStillAtTheCentre)
{
    Scene a, b;
    ASSERT_TRUE(a.CreateOcean(32, 1.0f, 4.0f));
    ASSERT_TRUE(b.CreateOcean(32, 1.0f, 4.0f));
    const f32* sa = a.GetOcean().spectrum;
    // Two floats, or 8 bytes, per cell. The bytes match although one ocean was made after the
    // other, so creation must not depend on random state that an earlier one has moved on.
    EXPECT_EQ(std::memcmp(sa, b.GetOcean().spectrum, 32 * 32 * 8), 0);
    // Row 16, column 16 of 32 is cell 528, where the wave vector is zero. A value there would
    // raise or lower the whole surface.
    const u32 centre = 16 * 32 + 16;
    EXPECT_EQ(sa[2 * centre], 0.0f);
    EXPECT_EQ(sa[2 * centre + 1], 0.0f);
    f32 largest = 0.0f;
    for (u32 i = 0; i < 32 * 32 * 2; ++i) {
        ASSERT_TRUE(std::isfinite(sa[i]));
        largest = std::max(largest, std::fabs(sa[i]));
    }
    // A spectrum of nothing but zeros would pass the checks above, so at least one wave is
    // required.
    EXPECT_GT(largest, 0.0f);
}

TEST_F(OceanBuild, MeshSpreadsToTheHorizon)
{
    // N = 8: w = 3.5, E = 1.75; vertex (row) + 8 * (column) lies at (U r(c'), 0, U r(h')).
    Scene scene;
    ASSERT_TRUE(scene.CreateOcean(8, 2.0f, 4.0f));
    GFXVertexBuffer* vertices = Vertices(scene);
    ASSERT_EQ(vertices->GetFormat(), 1);
    struct Case {
        u32 row, column;
        f32 x, z;
    };
    // The rim's 3.5 is replaced by 10000 before spreading, and U is 2: 2 * (2 * 10000 - 1.75) =
    // 39996.5.
    const f32 edge = 2.0f * (2.0f * 10000.0f - 1.75f);
    // Up to E the offset from the middle is kept, beyond it r(c) = 2c - E. Column 5 has offset 1.5
    // and gives 2 * 1.5 = 3. Column 6 has 2.5, so r = 3.25 and x = 6.5.
    const Case cases[] = {
        {0, 0, -edge, -edge}, {7, 7, edge, edge}, {3, 4, 1.0f, -1.0f},
        {1, 6, 6.5f, -6.5f},  {2, 5, 3.0f, -3.0f}, {4, 0, -edge, 1.0f},
    };
    for (const Case& c : cases) {
        const u32 vertex = c.row + 8 * c.column;
        EXPECT_EQ(vertices->GetPosition(vertex), Vector3(c.x, 0.0f, c.z)) << c.row << "," << c.column;
        EXPECT_EQ(vertices->GetNormal(vertex), Vector3(0.0f, 1.0f, 0.0f));
    }
    const Vector2 corner = vertices->GetTexCoord(0 + 8 * 4);
    // The first texture coordinate follows the row and the second the column, both divided by N -
    // 1 = 7. The rim enters as 10000 itself, without the spreading used for positions.
    EXPECT_FLOAT_EQ(corner.x, -10000.0f / 7.0f);
    EXPECT_FLOAT_EQ(corner.y, 0.5f / 7.0f);

    GFXIndexBuffer* indices = Subset(scene)->GetIndexBuffer();
    // Six indices for each of the 7 * 7 quads, 294 in all.
    ASSERT_EQ(indices->GetIndexCount(), 6u * 7 * 7);
    // The quad is split into two triangles along the line from vertex 0 to vertex 9, and both run
    // round it in the same direction.
    const u32 first[] = {0, 1, 9, 9, 8, 0};
    const u32 nextColumn[] = {1, 2, 10, 10, 9, 1}; // quad (i = 1, I = 0) starts at 6 * 7
    const u32 nextRow[] = {8, 9, 17, 17, 16, 8};   // quad (i = 0, I = 1) starts at 6
    for (u32 q = 0; q < 6; ++q) {
        EXPECT_EQ(indices->GetIndex(q), first[q]) << q;
        EXPECT_EQ(indices->GetIndex(6 * 7 + q), nextColumn[q]) << q;
        EXPECT_EQ(indices->GetIndex(6 + q), nextRow[q]) << q;
    }
}

TEST_F(OceanBuild, FixedFunctionMeshHasColoursAndNoNormalMap)
{
    // The mode decides the vertex format, so it has to be set before the ocean is created.
    SetShaded(false);
    Scene scene;
    ASSERT_TRUE(scene.CreateOcean(8, 1.0f, 4.0f));
    GFXVertexBuffer* vertices = Vertices(scene);
    EXPECT_EQ(vertices->GetFormat(), 6);
    EXPECT_EQ(vertices->GetColor(13), 0xFFFFFFFFu);
    EXPECT_EQ(scene.GetOcean().normalMap, nullptr);
    EXPECT_EQ(scene.GetOcean().normalMapPixels, nullptr);
}

TEST_F(OceanBuild, IndexWidthFollowsTheVertexCount)
{
    Scene scene;
    for (u32 n : {128u, 256u}) {
        ASSERT_TRUE(scene.CreateOcean(n, 1.0f, 4.0f));
        // A grid of 128 has 16384 vertices and uses 2-byte indices. 256 gives 65536 vertices, one
        // more than a 16-bit number can hold, and moves to 4 bytes.
        EXPECT_EQ(Subset(scene)->GetIndexBuffer()->GetIndexSize(), n < 256 ? 2 : 4) << n;
        // The last quad ends on its own first vertex, as the others do. For n = 128 that is 128 *
        // 126 + 126 = 16254.
        EXPECT_EQ(Subset(scene)->GetIndexBuffer()->GetIndex(6 * (n - 1) * (n - 1) - 1), n * (n - 2) + n - 2) << n;
    }
}

TEST_F(OceanBuild, ReflectingObjectTakesTheColoursAndMaps)
{
    Scene scene;
    // These are set before creation, which hands them on to the reflecting object.
    scene.GetOcean().surfaceColor = 0x11223344u;
    scene.GetOcean().underwaterFogColor = 0x55667788u;
    scene.GetOcean().underwaterFogDensity = 0.25f;
    ASSERT_TRUE(scene.CreateOcean(4, 1.0f, 4.0f));
    Object* object = scene.GetOcean().object;
    ASSERT_NE(object, nullptr);
    auto* reflector = static_cast<ObjectReflectorAttributes*>(object->GetAttributes(ObjectType::kReflector));
    ASSERT_NE(reflector, nullptr);
    EXPECT_EQ(reflector->reflectionClearColor, 0x11223344u);
    EXPECT_EQ(reflector->refractionClearColor, 0x55667788u);
    EXPECT_EQ(reflector->refractionFogColor, 0x55667788u);
    EXPECT_EQ(reflector->refractionPassValue, 0.25f);
    EXPECT_NE(reflector->GetReflectionRenderMap(), nullptr);
    EXPECT_NE(reflector->GetRefractionRenderMap(), nullptr);

    // Frame-buffer refraction on a device with depth textures: no refraction map.
    kernel->GetGFXDevice()->GetCapabilities().bDepthTexture = 1;
    scene.SetOceanUseFramebufferAsRefractionMap(true);
    ASSERT_TRUE(scene.CreateOcean(4, 1.0f, 4.0f));
    // Creating the ocean again replaces its object, so the reflector has to be fetched anew; the
    // old pointer must not be used.
    reflector = static_cast<ObjectReflectorAttributes*>(scene.GetOcean().object->GetAttributes(ObjectType::kReflector));
    EXPECT_NE(reflector->GetReflectionRenderMap(), nullptr);
    EXPECT_EQ(reflector->GetRefractionRenderMap(), nullptr);
    scene.SetOceanUseFramebufferAsRefractionMap(false);
    // Switching the option off gives the existing reflector its map back without building the
    // ocean again.
    EXPECT_NE(reflector->GetRefractionRenderMap(), nullptr);
}

// The 2-D backward transform of FFTW with the real part of every odd cell negated (the spectrum
// is centred on the grid).
std::vector<float> CentredInverse(std::vector<Complex> input, int n)
{
    std::vector<Complex> output(size_t(n) * n);
    // FFTW_ESTIMATE plans without writing to the arrays, so the input may be filled beforehand.
    // FFTW does not scale its result, and none is applied here.
    fftwf_plan plan = fftwf_plan_dft_2d(n, n, reinterpret_cast<fftwf_complex*>(input.data()),
                                        reinterpret_cast<fftwf_complex*>(output.data()), FFTW_BACKWARD, FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    std::vector<float> real(output.size());
    // Moving the zero wave from the corner to the middle of the grid multiplies a cell by -1 when
    // row plus column is odd. For n = 32, cell 1 changes sign and cell 33, in row 1 and column 1,
    // does not.
    for (int i = 0; i < n * n; ++i)
        real[i] = (((i / n) + (i % n)) & 1) ? -output[i].real() : output[i].real();
    return real;
}

TEST_F(OceanBuild, HeightFieldAndNormalMapMatchFFTW)
{
    const int n = 32;
    Scene scene;
    ASSERT_TRUE(scene.CreateOcean(n, 1.0f, 4.0f));
    const f32 time = 3.7f;
    scene.UpdateOceanHeightField(time);
    const SceneOcean& o = scene.GetOcean();

    // The frame spectrum from the exact sine and cosine.
    std::vector<Complex> frame(size_t(n) * n);
    for (int e = 0; e < n * n; ++e) {
        // The partner cell is counted from the far end, so cell 0 pairs with cell 1023. Its
        // imaginary part is negated below to form the conjugate.
        const int m = n * n - 1 - e;
        const Complex h0(o.spectrum[2 * e], o.spectrum[2 * e + 1]);
        const Complex mirror(o.spectrum[2 * m], -o.spectrum[2 * m + 1]);
        const float theta = time * o.dispersion[e];
        // The wave turns forwards by theta and its partner backwards by the same angle.
        frame[e] = h0 * Complex(std::cos(theta), std::sin(theta)) + mirror * Complex(std::cos(theta), -std::sin(theta));
    }
    const std::vector<float> heights = CentredInverse(frame, n);
    // The added 1e-6 keeps the division below finite if the field is flat.
    const float range = o.heights->GetPeak() + 1e-6f;
    float spread = 0.0f;
    for (int i = 0; i < n * n; ++i) {
        ASSERT_LE(std::fabs(heights[i]), range);
        // Maps -range to 0, the still level to 0.5 and +range to 1, the form in which the ocean
        // stores its heights.
        const float expected = std::clamp((range + heights[i]) * (0.5f / range), 0.0f, 1.0f);
        ASSERT_NEAR(o.heights->GetReal()[i], expected, 0.01f) << i;
        spread = std::max(spread, std::fabs(expected - 0.5f));
    }
    EXPECT_GT(spread, 0.1f) << "the field is not flat";

    // Slopes from the frame spectrum the ocean used.
    std::vector<Complex> slopeX(frame.size()), slopeZ(frame.size());
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int e = i * n + j;
            // Wave numbers run from the middle of the grid: for n = 32, i = 16 gives 0, i = 17
            // about 0.196 and i = 0 gives -pi.
            const float a = 6.2831853f / n * (i - n / 2), b = 6.2831853f / n * (j - n / 2);
            const Complex f(o.frameSpectrum[2 * e], o.frameSpectrum[2 * e + 1]);
            slopeX[e] = Complex(a * f.real(), -a * f.imag());
            slopeZ[e] = Complex(b * f.real(), -b * f.imag());
        }
    }
    const std::vector<float> gx = CentredInverse(slopeX, n), gz = CentredInverse(slopeZ, n);
    for (int e = 0; e < n * n; ++e) {
        // Brings the vector (gz, gx, 1) to unit length. Its components are then stored as value *
        // 127 + 128, so a flat spot gives 128, 128, 255.
        const float scale = 1.0f / std::sqrt(gz[e] * gz[e] + gx[e] * gx[e] + 1.0f);
        const u8* texel = o.normalMapPixels + 4 * e;
        ASSERT_NEAR(texel[0], int(gz[e] * scale * 127 + 128), 1) << e;
        ASSERT_NEAR(texel[1], int(gx[e] * scale * 127 + 128), 1) << e;
        ASSERT_NEAR(texel[2], int(scale * 127 + 128), 1) << e;
        ASSERT_EQ(texel[3], 255);
    }
    // Level 1 follows level 0; the last level is 1 x 1.
    const u8* level1 = o.normalMapPixels + 4 * n * n;
    for (int c = 0; c < 4; ++c) {
        const u8* p = o.normalMapPixels;
        // A texel is the mean of a block of 2 x 2 in the level above, with the fraction cut off.
        // The offset 4 * n leads to the next row.
        EXPECT_EQ(level1[c], (p[c] + p[4 + c] + p[4 * n + c] + p[4 * n + 4 + c]) / 4);
    }
    // Skips levels 1 to 3, of 16, 8 and 4 texels a side, to reach the 2 x 2 level. Its four texels
    // make the single one of level 5.
    const u8* level4 = level1 + 4 * (16 * 16 + 8 * 8 + 4 * 4);
    const u8* level5 = level4 + 4 * 2 * 2;
    EXPECT_EQ(level5[0], (level4[0] + level4[4] + level4[8] + level4[12]) / 4);
}

} // namespace
