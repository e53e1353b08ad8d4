// Conversion and 8-bit mapping throughput on a 4096 x 4096 image, each beside
// a plain copy of the same input bytes (the memory-bound floor). The output is
// converted into once before timing, so that the timings hold the conversion
// and not the first touch of freshly allocated pages.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "lumen/lumen.hpp"
#include "support.hpp"

using namespace lumen;

namespace {

constexpr int kSide = 4096;

template <class T>
void Fill(T* p, std::int64_t n)
{
    // The fixed seed gives every run the same values, and the range spans negatives and values far
    // outside 0 to 255.
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> d(-1000.0, 1000.0);
    for (std::int64_t i = 0; i < n; ++i) p[i] = static_cast<T>(d(gen));
}

// Both copies are counted in size_t bytes: 4 × 4096 × 4096 = 67,108,864 for float and twice that
// for double.
void BM_Memcpy_FloatImage(benchmark::State& state) { lumen_bench::MemcpyLoop(state, sizeof(float) * kSide * kSide); }
void BM_Memcpy_DoubleImage(benchmark::State& state) { lumen_bench::MemcpyLoop(state, sizeof(double) * kSide * kSide); }

void BM_F2DTtoF2UC_Float_Clipping(benchmark::State& state)
{
    F2DTModel<float> I(kSide, kSide);
    Fill(I.data, static_cast<std::int64_t>(kSide) * kSide);
    F2DTModel<uchar> R(kSide, kSide);
    F2DTtoF2UC<float>(I, R, true, 0, 0, false, 0, 0.01, 0.01);  // first touch of R outside the timing
    for (auto _ : state) {
        // The timed call repeats the exact arguments of the untimed call, so each iteration does
        // identical work on an already touched output.
        F2DTtoF2UC<float>(I, R, true, 0, 0, false, 0, 0.01, 0.01);
        benchmark::DoNotOptimize(R.data);
    }
    // Bytes processed counts the float input, 67,108,864 per iteration, so the reported rate
    // compares directly with BM_Memcpy_FloatImage.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * sizeof(float) * kSide * kSide);
}

void BM_F2DTtoF2UC_Float_ClippingExcluding(benchmark::State& state)
{
    F2DTModel<float> I(kSide, kSide);
    Fill(I.data, static_cast<std::int64_t>(kSide) * kSide);
    F2DTModel<uchar> R(kSide, kSide);
    // This call differs from the clipping benchmark only in its sixth and seventh arguments, true
    // and 64.
    F2DTtoF2UC<float>(I, R, true, 0, 0, true, 64, 0.01, 0.01);
    for (auto _ : state) {
        F2DTtoF2UC<float>(I, R, true, 0, 0, true, 64, 0.01, 0.01);
        benchmark::DoNotOptimize(R.data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * sizeof(float) * kSide * kSide);
}

void BM_F3DtoF3UC(benchmark::State& state)
{
    F3DTModel<double> I;
    // The depth of 1 makes the volume hold exactly kSide × kSide values, which is the count Fill
    // writes.
    Resize(I, kSide, kSide, 1);
    Fill(I.data, static_cast<std::int64_t>(kSide) * kSide);
    F3DTModel<uchar> R;
    // R starts default-constructed, so this untimed call is where its pages are first written.
    F3DtoF3UC(I, R);
    for (auto _ : state) {
        F3DtoF3UC(I, R);
        benchmark::DoNotOptimize(R.data);
    }
    // Bytes are counted as 8 per input pixel, matching BM_Memcpy_DoubleImage.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * sizeof(double) * kSide * kSide);
}

void BM_F2DtoF2I(benchmark::State& state)
{
    F2DTModel<double> I(kSide, kSide);
    Fill(I.data, static_cast<std::int64_t>(kSide) * kSide);
    F2DTModel<int> R;
    // R starts default-constructed here as well; this untimed call fills it before the timed loop.
    F2DtoF2I(I, R);
    for (auto _ : state) {
        F2DtoF2I(I, R);
        benchmark::DoNotOptimize(R.data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * sizeof(double) * kSide * kSide);
}

} // namespace

// Each memcpy benchmark is registered just before the conversions that read its element type, so
// the floor prints beside them.
BENCHMARK(BM_Memcpy_FloatImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_F2DTtoF2UC_Float_Clipping)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_F2DTtoF2UC_Float_ClippingExcluding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_DoubleImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_F3DtoF3UC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_F2DtoF2I)->Unit(benchmark::kMillisecond);
