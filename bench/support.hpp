// Helpers shared by the benchmark programs: thread CPU timing (the machine is
// shared, so wall time is noisy), the memcpy peer that speed figures are
// reported against, random test images and per-run temporary file names.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "lumen/arrays/typed_arrays.hpp"

namespace lumen_bench {

// Thread CPU time in seconds.
inline double CpuNow()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Best of five copies of `bytes` bytes from src, in thread CPU seconds.
inline double MemcpySeconds(const void* src, std::size_t bytes)
{
    std::vector<unsigned char> dst(bytes);
    double best = 1e30;
    for (int k = 0; k < 5; ++k) {
        const double t0 = CpuNow();
        std::memcpy(dst.data(), src, bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        best = std::min(best, CpuNow() - t0);
    }
    return best;
}

// Calls f once untimed (outputs that keep their storage are then allocated
// and touched), then once per benchmark iteration; returns the mean thread
// CPU seconds per call.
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

// Best of three calls of f after an untimed one, in thread CPU seconds: a
// peer measured in the same run as the benchmark it is compared with.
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

// A benchmark body that copies `bytes` bytes per iteration, as the peer of a
// conversion that reads as many bytes.
inline void MemcpyLoop(benchmark::State& state, std::size_t bytes)
{
    auto src = std::make_unique<unsigned char[]>(bytes);
    auto dst = std::make_unique<unsigned char[]>(bytes);
    std::memset(src.get(), 1, bytes);
    std::memset(dst.get(), 0, bytes);
    for (auto _ : state) {
        std::memcpy(dst.get(), src.get(), bytes);
        benchmark::DoNotOptimize(dst.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// A side x side image of random bytes (seed 1) in element type T, built once.
template <class T, int side>
const lumen::F2DTModel<T>& RandomByteImage()
{
    static const lumen::F2DTModel<T> I = [] {
        lumen::F2DTModel<T> A(side, side);
        std::mt19937 rng(1);
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(side) * side; ++i) A(i) = static_cast<T>(rng() & 255);
        return A;
    }();
    return I;
}

// A file name in the temporary folder, private to this run.
inline std::string TempName(const std::string& leaf)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/lumen-bench-" + std::to_string(::getpid()) + "-" + leaf;
}

} // namespace lumen_bench
