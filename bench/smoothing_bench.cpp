// Adaptive smoothing and blurs on a 2048 x 2048 image, each beside its peer
// measured in the same run (thread CPU time, best of three for the peer):
//   ItMeanVarFilter, 5 passes: box_means_per_pass = time per pass over the
//     time of one BoxFilter<double> of the same image and half-size (into an
//     output that keeps its storage); box_means_marginal = the same for the
//     cost of one more pass, (time of 5 passes - time of 1 pass) / 4, which
//     leaves out the first touch of the fresh working images;
//   MotionBlur / ZoomBlur, 16 steps: x_mise = time over that of 16
//     MiseAEchelle<uchar> calls with the same placements.
#include <benchmark/benchmark.h>

#include <random>

#include "support.hpp"

#include "lumen/filters/box_filter.hpp"
#include "lumen/filters/smoothing.hpp"
#include "lumen/geometry/blurs.hpp"
#include "lumen/geometry/scaling.hpp"

using namespace lumen;
using lumen_bench::BestOf3;
using lumen_bench::CpuSecondsPerCall;

namespace {

constexpr int kSide = 2048;
constexpr int kPasses = 5;
constexpr int kSteps = 16;

const F2DTModel<uchar>& Input()
{
    static const F2DTModel<uchar> I = [] {
        F2DTModel<uchar> A(kSide, kSide);
        std::mt19937 rng(1);
        // Smooth regions with noise and a few edges.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int base = ((x / 256 + y / 256) % 2) ? 180 : 60;
                A(y, x) = static_cast<uchar>(base + static_cast<int>(rng() % 41) - 20);
            }
        return A;
    }();
    return I;
}

void BM_ItMeanVarFilter(benchmark::State& state)
{
    const int tv = static_cast<int>(state.range(0));
    const auto& I = Input();
    F2DTModel<double> D(kSide, kSide), B;
    for (long i = 0; i < static_cast<long>(kSide) * kSide; ++i) D(i) = I(i);
    const double box = BestOf3([&] {
        BoxFilter(D, B, tv);
        benchmark::DoNotOptimize(B.data);
    });
    F2DTModel<uchar> R;
    const double onePass = BestOf3([&] {
        ItMeanVarFilter(I, R, tv, 1);
        benchmark::DoNotOptimize(R.data);
    });
    const double per = CpuSecondsPerCall(state, [&] {
        ItMeanVarFilter(I, R, tv, kPasses);
        benchmark::DoNotOptimize(R.data);
    });
    const double px = static_cast<double>(kSide) * kSide;
    state.counters["ns_per_px_pass"] = per / kPasses * 1e9 / px;
    state.counters["box_ns_per_px"] = box * 1e9 / px;
    state.counters["box_means_per_pass"] = per / kPasses / box;
    state.counters["box_means_marginal"] = (per - onePass) / (kPasses - 1) / box;
}

void BM_MotionBlur(benchmark::State& state)
{
    const int vX = 40, vY = 24;
    F2DTModel<uchar> In = Input();
    F2DTModel<uchar> T(kSide, kSide);
    const double peer = BestOf3([&] {
        for (int k = 1; k <= kSteps; ++k)
            MiseAEchelle<uchar>(In, T, -(k * vX) / kSteps, -(k * vY) / kSteps, -1, -1, 0, -1, 0, -1, 64);
        benchmark::DoNotOptimize(T.data);
    });
    const double per = CpuSecondsPerCall(state, [&] {
        MotionBlur(In, vX, vY, kSteps);
        benchmark::DoNotOptimize(In.data);
    });
    state.counters["ns_per_px_step"] = per / kSteps * 1e9 / (static_cast<double>(kSide) * kSide);
    state.counters["x_mise"] = per / peer;
}

void BM_ZoomBlur(benchmark::State& state)
{
    const int X = 900, Y = 1200;
    const double vscale = 1.02;
    F2DTModel<uchar> In = Input();
    F2DTModel<uchar> T(kSide, kSide);
    const double peer = BestOf3([&] {
        double s = 1.0;
        for (int k = 0; k < kSteps; ++k) {
            s *= vscale;
            MiseAEchelle<uchar>(In, T, static_cast<int>(-(X * (s - 1))), static_cast<int>(-(Y * (s - 1))),
                                static_cast<int>(kSide * s), static_cast<int>(kSide * s), 0, -1, 0, -1, 64);
        }
        benchmark::DoNotOptimize(T.data);
    });
    const double per = CpuSecondsPerCall(state, [&] {
        ZoomBlur(In, X, Y, vscale, kSteps);
        benchmark::DoNotOptimize(In.data);
    });
    state.counters["ns_per_px_step"] = per / kSteps * 1e9 / (static_cast<double>(kSide) * kSide);
    state.counters["x_mise"] = per / peer;
}

} // namespace

BENCHMARK(BM_ItMeanVarFilter)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MotionBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZoomBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
