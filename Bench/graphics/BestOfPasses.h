#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

// The best time of our side and of the reference over `passes` runs of each per benchmark
// iteration: the two run one after the other, each followed by `finish` (a GL finish, so that
// the driver's work counts for the side that asked for it).
struct BestOfPasses {
    double ours = 1e30;
    double reference = 1e30;

    template <typename Ours, typename Reference, typename Finish>
    void Run(benchmark::State& state, int passes, Ours&& runOurs, Reference&& runReference, Finish&& finish)
    {
        for (auto _ : state) {
            for (int pass = 0; pass < passes; ++pass) {
                const double a = Time(runOurs, finish);
                const double b = Time(runReference, finish);
                ours = a < ours ? a : ours;
                reference = b < reference ? b : reference;
            }
        }
    }

private:
    template <typename Side, typename Finish>
    static double Time(Side& side, Finish& finish)
    {
        const auto start = std::chrono::steady_clock::now();
        side();
        finish();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};
