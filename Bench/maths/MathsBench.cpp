// Matrix products, a frame of transform updates and the ocean's inverse FFT, each timed beside a
// reference doing the same work: glm for the matrices, FFTW for the transform.

#include "EngineCore/LowLevel/Core/Maths/IFFTransform.h"
#include "EngineCore/LowLevel/Core/Maths/Matrix44.h"
#include "EngineCore/LowLevel/Core/Maths/Transform.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// With kRunsPerTurn at 3, each side is timed 41 * 3 = 123 times in one call of TimeSideBySide.
constexpr int kRepeats = 41;

// The call through std::function falls inside the measured interval on both sides, so each work
// item loops over enough data to make that cost negligible.
double SecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best times of both sides. The sides take turns so that both see the same machine load, and
// each turn runs a side a few times in a row so that both are timed with their data in cache.
struct BestTimes {
    double ours = 1e30;
    double reference = 1e30;
};

constexpr int kRunsPerTurn = 3;

// Only our side has a preparation step, and it is not timed. The reference must therefore redo its
// whole work on each call without being reset.
BestTimes TimeSideBySide(const std::function<void()>& prepareOurs, const std::function<void()>& ours,
                         const std::function<void()>& reference)
{
    BestTimes best;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        for (int run = 0; run < kRunsPerTurn; ++run) {
            // Preparation comes before each run, not once per turn, because a run can use up the
            // state it needs: after one pass over the transform tree the placements are up to
            // date, and a second pass would have less to do.
            prepareOurs();
            best.ours = std::min(best.ours, SecondsOf(ours));
        }
        for (int run = 0; run < kRunsPerTurn; ++run)
            best.reference = std::min(best.reference, SecondsOf(reference));
    }
    return best;
}

// The result lies between -1 and 1 and depends only on the arguments, so every run sees the same
// data; Wave(0, k) is sin(0.3), about 0.296, for any k.
float Wave(int i, float k)
{
    return std::sin(i * k + 0.3f);
}

Quaternion SampleRotation(int i)
{
    Quaternion q;
    // The 1.5 added to z keeps it between 0.5 and 2.5, so the axis can never be the zero vector.
    // The angle stays within 3 either way.
    q.SetAxisAngle({Wave(i, 0.7f), Wave(i, 1.3f), Wave(i, 2.1f) + 1.5f}, Wave(i, 0.37f) * 3.0f);
    return q;
}

void MatrixMultiplyVersusGlm(benchmark::State& state)
{
    constexpr int kCount = 4096;
    constexpr int kPasses = 16;
    std::vector<Matrix44> a(kCount), b(kCount), out(kCount);
    std::vector<glm::mat4> ga(kCount), gb(kCount), gout(kCount);
    for (int i = 0; i < kCount; ++i) {
        // Numbering the elements i * 16 + e makes the sequence run on from one matrix to the next,
        // so the matrices do not repeat each other.
        for (int e = 0; e < 16; ++e) {
            a[i].m[e] = Wave(i * 16 + e, 0.11f);
            b[i].m[e] = Wave(i * 16 + e, 0.23f);
        }
        // The 16 floats are copied in storage order: our m[e] becomes glm's [e / 4][e % 4]. The
        // comparison after the timing relies on the same correspondence.
        std::memcpy(&ga[i][0][0], a[i].m, sizeof a[i].m);
        std::memcpy(&gb[i][0][0], b[i].m, sizeof b[i].m);
    }
    BestTimes best;
    for (auto _ : state) {
        best = TimeSideBySide([] {},
                              [&] {
                                  for (int pass = 0; pass < kPasses; ++pass) {
                                      for (int i = 0; i < kCount; ++i)
                                          out[i] = Matrix44::Multiply(a[i], b[i]);
                                      // The compiler must assume here that the results are read,
                                      // so it cannot drop the earlier passes, whose output the
                                      // next pass overwrites. One run is thus really 16 * 4096 =
                                      // 65,536 products.
                                      benchmark::ClobberMemory();
                                  }
                              },
                              [&] {
                                  for (int pass = 0; pass < kPasses; ++pass) {
                                      for (int i = 0; i < kCount; ++i)
                                          gout[i] = ga[i] * gb[i];
                                      benchmark::ClobberMemory();
                                  }
                              });
    }
    const double ours = best.ours, reference = best.reference;
    float difference = 0;
    // One element per matrix is compared, and i % 16 moves through the positions, so each of the
    // 16 is checked in 256 matrices.
    for (int i = 0; i < kCount; ++i)
        difference = std::max(difference, std::fabs(out[i].m[i % 16] - (&gout[i][0][0])[i % 16]));
    state.counters["ours_us"] = ours * 1e6;
    state.counters["glm_us"] = reference * 1e6;
    state.counters["max_difference"] = difference;
    std::printf("ratio matrix_multiply_vs_glm %.3f\n", ours / reference);
}

// 10,000 transforms in a tree of fan-out 4, every one translated, turned and scaled.
struct TransformTree {
    static constexpr int kCount = 10000;
    // Transforms 1 to 4 have parent 0, and transform 5 has parent 1. A parent's index is lower
    // than its child's, so an ascending loop meets parents first. For 0 the division truncates to
    // 0, the root itself, which is why callers treat the root separately.
    static int Parent(int i) { return (i - 1) / 4; }

    // The array is allocated once and never grows, so the element addresses given to SetParent
    // stay valid as long as the tree.
    std::unique_ptr<Transform[]> transforms{new Transform[kCount]};

    TransformTree()
    {
        for (int i = 0; i < kCount; ++i) {
            Transform& t = transforms[i];
            if (i > 0)
                t.SetParent(&transforms[Parent(i)], false);
            t.SetTranslation({Wave(i, 0.1f) * 5, Wave(i, 0.2f) * 5, Wave(i, 0.3f) * 5}, kParentSpace);
            t.SetRotation(SampleRotation(i), kParentSpace);
            // The factor stays between 0.9 and 1.1, so no scale is zero and GlmTree::Update can
            // divide by it. The 1.01 and 0.99 make the scaling slightly uneven between the axes.
            const float s = 1.0f + Wave(i, 0.05f) * 0.1f;
            t.SetScale({s, s * 1.01f, s * 0.99f});
        }
        for (int i = 0; i < kCount; ++i)
            transforms[i].Update(); // normalises the rotations once
    }
};

// The same placements as glm sees them: the column form of each local object matrix. Like
// Transform::Update, a frame computes each global matrix, its inverse and the global rotation.
struct GlmTree {
    std::vector<glm::vec3> translation, scale;
    std::vector<glm::quat> rotation;
    std::vector<glm::mat4> global, inverse;
    std::vector<glm::quat> globalRotation;

    // The tree must be fully built first: this copies the rotations after the final update loop of
    // TransformTree has normalised them.
    explicit GlmTree(const TransformTree& tree)
        : translation(TransformTree::kCount), scale(TransformTree::kCount), rotation(TransformTree::kCount),
          global(TransformTree::kCount), inverse(TransformTree::kCount), globalRotation(TransformTree::kCount)
    {
        for (int i = 0; i < TransformTree::kCount; ++i) {
            const Transform& t = tree.transforms[i];
            translation[i] = {t.GetTranslation().x, t.GetTranslation().y, t.GetTranslation().z};
            scale[i] = {t.GetScale().x, t.GetScale().y, t.GetScale().z};
            // Our q turns by its conjugate in glm's column form.
            rotation[i] = glm::conjugate(glm::quat(t.GetRotation().w, t.GetRotation().x, t.GetRotation().y, t.GetRotation().z));
        }
    }

    void Update()
    {
        for (int i = 0; i < TransformTree::kCount; ++i) {
            const glm::mat3 r = glm::mat3_cast(rotation[i]);
            glm::mat4 local(r);
            // Scaling the columns of the rotation applies the scale before the turn; the
            // translation then goes into the last column.
            local[0] *= scale[i].x;
            local[1] *= scale[i].y;
            local[2] *= scale[i].z;
            local[3] = glm::vec4(translation[i], 1.0f);
            // The transpose of a rotation is its inverse. Dividing every column by the scale,
            // component by component, divides the rows, which undoes the scale after the turn; the
            // 1 in the divisor leaves the fourth component alone.
            glm::mat4 localInverse(glm::transpose(r));
            localInverse[0] /= glm::vec4(scale[i], 1.0f);
            localInverse[1] /= glm::vec4(scale[i], 1.0f);
            localInverse[2] /= glm::vec4(scale[i], 1.0f);
            // This needs the finished 3x3 part. With no rotation, a scale of 2 and a translation
            // of 6 along x, that part holds 0.5 and the result is -3, so the point 6 goes back to
            // 0.5 * 6 - 3 = 0.
            localInverse[3] = glm::vec4(-(glm::mat3(localInverse) * translation[i]), 1.0f);
            if (i == 0) {
                global[i] = local;
                inverse[i] = localInverse;
                globalRotation[i] = rotation[i];
            } else {
                const int parent = TransformTree::Parent(i);
                global[i] = global[parent] * local;
                // The inverse of a product reverses the order, so the parent's inverse stands on
                // the right here while its matrix stands on the left above. Both were already
                // computed in this pass, since the parent's index is lower.
                inverse[i] = localInverse * inverse[parent];
                globalRotation[i] = globalRotation[parent] * rotation[i];
            }
        }
    }
};

void TransformUpdateVersusGlmLoop(benchmark::State& state)
{
    TransformTree tree;
    GlmTree reference(tree);
    BestTimes best;
    for (auto _ : state) {
        best = TimeSideBySide([&] { tree.transforms[0].Invalidate(); }, // a new frame: every placement is stale
                              [&] {
                                  for (int i = 0; i < TransformTree::kCount; ++i)
                                      tree.transforms[i].Update();
                                  benchmark::ClobberMemory();
                              },
                              [&] {
                                  reference.Update();
                                  benchmark::ClobberMemory();
                              });
    }
    const double ours = best.ours, theirs = best.reference;
    // Both loops compute the same matrices.
    float difference = 0;
    // Steps of 97 check 104 transforms, from 0 to 9991, with all 16 elements of each.
    for (int i = 0; i < TransformTree::kCount; i += 97) {
        const float* g = &reference.global[i][0][0];
        for (int e = 0; e < 16; ++e)
            difference = std::max(difference, std::fabs(tree.transforms[i].GetGlobalMatrix().m[e] - g[e]));
    }
    state.counters["ours_us"] = ours * 1e6;
    state.counters["glm_us"] = theirs * 1e6;
    state.counters["max_difference"] = difference;
    std::printf("ratio transform_update_10k_vs_glm_loop %.3f\n", ours / theirs);
}

void InverseFFT128VersusFFTW(benchmark::State& state)
{
    constexpr int n = 128;
    std::vector<std::complex<float>> input(n * n), output(n * n);
    for (int i = 0; i < n * n; ++i)
        input[i] = {Wave(i, 0.37f), Wave(i, 1.1f)};
    std::vector<std::complex<float>> scratch = input; // FFTW_MEASURE overwrites its arrays while planning
    // The plan is tied to these two arrays, which must stay in place until it is destroyed.
    // Planning runs trial transforms, so it is kept out of the timing.
    fftwf_plan plan = fftwf_plan_dft_2d(n, n, reinterpret_cast<fftwf_complex*>(scratch.data()),
                                        reinterpret_cast<fftwf_complex*>(output.data()), FFTW_BACKWARD, FFTW_MEASURE);
    // The real input is put back once planning is over. The sizes are equal, so the vector keeps
    // its storage and the plan's pointer remains valid.
    scratch = input;
    IFFTransform ifft;
    ifft.Init(n);
    // A std::complex<float> is laid out as two floats, real part first, so the grid is passed as 2
    // * 128 * 128 = 32,768 floats.
    ifft.SetInput(reinterpret_cast<const float*>(input.data()));
    BestTimes best;
    for (auto _ : state) {
        best = TimeSideBySide([] {},
                              [&] {
                                  ifft.Transform();
                                  benchmark::ClobberMemory();
                              },
                              [&] {
                                  fftwf_execute(plan);
                                  benchmark::ClobberMemory();
                              });
    }
    const double ours = best.ours, reference = best.reference;
    fftwf_destroy_plan(plan);
    state.counters["ours_us"] = ours * 1e6;
    state.counters["fftw_us"] = reference * 1e6;
    std::printf("ratio ifft128_vs_fftw %.3f\n", ours / reference);
}

// One iteration is enough because TimeSideBySide does its own repeating. Each further iteration
// would replace best, so only the last one would be reported.
BENCHMARK(MatrixMultiplyVersusGlm)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(TransformUpdateVersusGlmLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(InverseFFT128VersusFFTW)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
