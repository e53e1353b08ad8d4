// Thread CPU time for the benchmarks: the machine is shared, so wall time is
// noisy and the programs report CPU time per call in their own counters.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

namespace lumen_bench {

inline double CpuNow()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Mean thread CPU seconds of one call of f over the benchmark's iterations,
// after one warm-up call.
template <class F>
double CpuSecondsPerCall(benchmark::State& state, F&& f)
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
