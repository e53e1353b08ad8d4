// Timing helpers of the benchmark programs: thread CPU time (the machine is
// shared, so wall time is noisy).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <time.h>

namespace lumen_bench {

// Thread CPU time in seconds.
inline double CpuNow()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Best of three runs of f after a warm-up, in seconds: a peer measured in the
// same run as the benchmark it is compared with.
template <class F>
double BestOf3(F&& f)
{
    f();
    double best = 1e30;
    for (int k = 0; k < 3; ++k) {
        const double t0 = CpuNow();
        f();
        best = std::min(best, CpuNow() - t0);
    }
    return best;
}

// Mean time of f over the benchmark's iterations, after a warm-up, in seconds.
template <class F>
double MeanSeconds(benchmark::State& state, F&& f)
{
    f();
    double total = 0;
    for (auto _ : state) {
        const double t0 = CpuNow();
        f();
        total += CpuNow() - t0;
    }
    return total / static_cast<double>(state.iterations());
}

} // namespace lumen_bench
