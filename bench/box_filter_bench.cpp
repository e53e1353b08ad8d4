// Box filter, integral image and box morphology on a 4096 x 4096 image.
// Counters (thread CPU time): ns_per_px = time per pixel; x_memcpy = time over
// that of a memcpy of the input (best of five), measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "lumen/filters/box_filter.hpp"
#include "lumen/filters/box_morphology.hpp"
#include "support.hpp"

using namespace lumen;

namespace {

// The side gives 4096 × 4096 = 16,777,216 pixels, which every per-pixel counter divides by.
constexpr int kSide = 4096;

template <class T>
const F2DTModel<T>& Input()
{
    return lumen_bench::RandomByteImage<T, kSide>();
}

template <class F>
void Run(benchmark::State& state, const void* src, size_t bytes, F&& f)
{
    // The memcpy floor is measured over the same input bytes, so the byte count passed in must
    // match the element size of the image being filtered.
    const double copy = lumen_bench::MemcpySeconds(src, bytes);
    const double per = lumen_bench::CpuSecondsPerCall(state, f);
    const double px = static_cast<double>(kSide) * kSide;
    // Worked example: 8.4 ms per call over 16,777,216 pixels gives about 0.5 ns_per_px; if the
    // copy took 4.2 ms, x_memcpy is 2.0.
    state.counters["ns_per_px"] = per * 1e9 / px;
    state.counters["x_memcpy"] = per / copy;
    state.counters["memcpy_ns_per_px"] = copy * 1e9 / px;
}

void BM_Memcpy_uchar(benchmark::State& state)
{
    const auto& I = Input<uchar>();
    // The destination is one byte per uchar pixel; the size_t cast keeps the element count out of
    // int arithmetic.
    std::vector<uchar> dst(static_cast<size_t>(kSide) * kSide);
    Run(state, I.data, dst.size(), [&] {
        std::memcpy(dst.data(), I.data, dst.size());
        // DoNotOptimize on the destination keeps the copy from being dropped as unused work.
        benchmark::DoNotOptimize(dst.data());
    });
}

void BM_BoxFilter_uchar(benchmark::State& state)
{
    const auto& I = Input<uchar>();
    F2DTModel<uchar> R;
    // The half-size comes from the Arg registered below and is used for both axes.
    const int tv = static_cast<int>(state.range(0));
    Run(state, I.data, static_cast<size_t>(kSide) * kSide, [&] { BoxFilter<uchar>(I, R, tv, tv); });
}

void BM_BoxFilter_float(benchmark::State& state)
{
    const auto& I = Input<float>();
    F2DTModel<float> R;
    const int tv = static_cast<int>(state.range(0));
    // The count is multiplied by sizeof(float) so the memcpy floor copies the whole float input,
    // not a quarter of it.
    Run(state, I.data, static_cast<size_t>(kSide) * kSide * sizeof(float), [&] { BoxFilter<float>(I, R, tv, tv); });
}

void BM_IntegralImage_double(benchmark::State& state)
{
    const auto& I = Input<double>();
    F2DTModel<double> R;
    // No Arg is registered for this benchmark, so it reads no range from state.
    Run(state, I.data, static_cast<size_t>(kSide) * kSide * sizeof(double), [&] { IntegralImage<double>(I, R); });
}

void BM_PseudoErosionBoxFilter_p6(benchmark::State& state)
{
    const auto& I = Input<uchar>();
    F2DTModel<uchar> R;
    const int tv = static_cast<int>(state.range(0));
    // The argument 6 is fixed in every run; only the half-size varies with Arg.
    Run(state, I.data, static_cast<size_t>(kSide) * kSide, [&] { PseudoErosionBoxFilter(I, R, 6, tv, tv); });
}

void BM_DilationBox_uchar(benchmark::State& state)
{
    const auto& I = Input<uchar>();
    F2DTModel<uchar> R;
    const int tv = static_cast<int>(state.range(0));
    Run(state, I.data, static_cast<size_t>(kSide) * kSide, [&] { DilationBox<uchar>(I, R, tv, tv); });
}

} // namespace

BENCHMARK(BM_Memcpy_uchar)->Unit(benchmark::kMillisecond);
// Each Arg value registers a separate run, so this benchmark is timed at half-sizes 1, 10 and 100.
BENCHMARK(BM_BoxFilter_uchar)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxFilter_float)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegralImage_double)->Unit(benchmark::kMillisecond);
// Only half-sizes 1 and 10 are registered here.
BENCHMARK(BM_PseudoErosionBoxFilter_p6)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DilationBox_uchar)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
