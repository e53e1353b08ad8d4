// Threshold search, multi-level thresholding and local stretch.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "lumen/measure/dynamics.hpp"
#include "lumen/measure/histograms.hpp"
#include "lumen/measure/thresholds.hpp"
#include "lumen/measure/threshold_search.hpp"

using namespace lumen;

namespace {

// A 4096 x 4096 image with smooth regions at a few grey levels plus noise,
// giving a histogram of a few overlapping peaks.
F2DTModel<uchar> SceneImage(int W, int H)
{
    F2DTModel<uchar> I(W, H);
    std::mt19937 rng(2024);
    std::normal_distribution<double> noise(0.0, 9.0);
    const double levels[4] = {40.0, 95.0, 150.0, 210.0};
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const double u = std::sin(x * 0.004) * std::cos(y * 0.003) + 0.3 * std::sin((x + y) * 0.011);
            // u lies in [-1.3, 1.3], so (u + 1.3) * 1.55 runs from 0 to about 4.03; u = 0 gives
            // 2.015, which is region 2 at level 150, and only the top edge reaches 4, which the
            // next line clamps to 3.
            int region = static_cast<int>((u + 1.3) * 1.55);
            region = region < 0 ? 0 : (region > 3 ? 3 : region);
            double v = levels[region] + noise(rng);
            // Clamping to [0, 255] before the cast keeps noisy values out of an undefined
            // conversion to uchar.
            v = v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v);
            I(y, x) = static_cast<uchar>(v);
        }
    }
    return I;
}

const F2DTModel<uchar>& Scene()
{
    // Built once on first use and shared by every benchmark in the file, so building the image
    // stays outside the timed loops.
    static const F2DTModel<uchar> I = SceneImage(4096, 4096);
    return I;
}

const VI& SceneHistogram()
{
    static const VI h = [] {
        FDTModel<int> histo;
        Histo(Scene(), histo);
        // Copies the histo.W bins into a VI, so that each search below works on the same vector.
        return VI(histo.data, histo.data + histo.W);
    }();
    return h;
}

void BM_MVI(benchmark::State& state)
{
    const VI& h = SceneHistogram();
    // Each iteration repeats the search on the same histogram; DoNotOptimize keeps the result from
    // being discarded.
    for (auto _ : state) benchmark::DoNotOptimize(MVI(h));
}
BENCHMARK(BM_MVI)->Unit(benchmark::kMicrosecond);

void BM_MVI3(benchmark::State& state)
{
    const VI& h = SceneHistogram();
    for (auto _ : state) benchmark::DoNotOptimize(MVI3(h));
}
BENCHMARK(BM_MVI3)->Unit(benchmark::kMillisecond);

void BM_MVI4(benchmark::State& state)
{
    const VI& h = SceneHistogram();
    for (auto _ : state) benchmark::DoNotOptimize(MVI4(h));
}
BENCHMARK(BM_MVI4)->Unit(benchmark::kMillisecond);

void BM_MVI5(benchmark::State& state)
{
    const VI& h = SceneHistogram();
    for (auto _ : state) benchmark::DoNotOptimize(MVI5(h));
}
BENCHMARK(BM_MVI5)->Unit(benchmark::kMillisecond);

void BM_Thr4(benchmark::State& state)
{
    const F2DTModel<uchar>& I = Scene();
    FDTModel<uchar> s(4);
    const VI t = MVI5(SceneHistogram());
    // The first four values from MVI5 become the levels in s; range(0), which is 0, 1 or 2, is
    // passed as Thr's last argument.
    for (int i = 0; i < 4; ++i) s[i] = static_cast<uchar>(t[i]);
    F2DTModel<uchar> R;
    for (auto _ : state) benchmark::DoNotOptimize(Thr(I, R, s, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Thr4)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

void BM_MinMaxNormalisation(benchmark::State& state)
{
    const F2DTModel<uchar>& I = Scene();
    F2DTModel<uchar> R;
    const int tv = static_cast<int>(state.range(0));
    // R is reused across iterations; tv, which is 2 or 15, is passed as both of the last two
    // arguments.
    for (auto _ : state) benchmark::DoNotOptimize(MinMaxNormalisation(I, R, 6, tv, tv));
}
BENCHMARK(BM_MinMaxNormalisation)->Arg(2)->Arg(15)->Unit(benchmark::kMillisecond);

} // namespace
