// Scalers and plane extraction. Counter ns_per_dst_px: thread CPU time per
// destination pixel (the machine is shared, so wall time is noisy).
#include <benchmark/benchmark.h>

#include "lumen/geometry/planes.hpp"
#include "lumen/geometry/scaling.hpp"
#include "support.hpp"

using namespace lumen;

namespace {

// Reports the mean thread CPU seconds per call, in nanoseconds, divided by dstPixels; for example,
// 4 ms per call over a 1920 x 1080 buffer (2,073,600 pixels) gives about 1.93 ns_per_dst_px.
template <class F>
void Run(benchmark::State& state, double dstPixels, F&& f)
{
    state.counters["ns_per_dst_px"] = lumen_bench::CpuSecondsPerCall(state, f) * 1e9 / dstPixels;
}

const F2DTModel<uchar>& Source()
{
    return lumen_bench::RandomByteImage<uchar, 4096>();
}

// Zoom given as a fraction num / 8.
void Place(int zoom8, int& X, int& Y, int& Wn, int& Hn)
{
    // Centres a square Wn x Wn placement in the 1920 x 1080 buffer; zoom8 2 gives Wn 1024, X 448
    // and Y 28, while zoom8 32 gives Wn 16384 and X -7232, so the placement overhangs every side
    // of the buffer.
    Wn = 4096 * zoom8 / 8;
    Hn = Wn;
    X = (1920 - Wn) / 2;
    Y = (1080 - Hn) / 2;
}

void BM_MiseAEchelle_uchar(benchmark::State& state)
{
    const auto& I = Source();
    F2DTModel<uchar> Out(1920, 1080);
    int X, Y, Wn, Hn;
    Place(static_cast<int>(state.range(0)), X, Y, Wn, Hn);
    // The counter divides by the whole buffer, whatever share of it the placement covers.
    Run(state, 1920.0 * 1080, [&] { MiseAEchelle<uchar>(I, Out, X, Y, Wn, Hn, 0, -1, 0, -1, 64); });
}

void BM_SuperQualityReduction_uchar(benchmark::State& state)
{
    const auto& I = Source();
    F2DTModel<uchar> Out(1920, 1080);
    int X, Y, Wn, Hn;
    Place(static_cast<int>(state.range(0)), X, Y, Wn, Hn);
    Run(state, 1920.0 * 1080, [&] { MiseAEchelleSuperQualityReduction<uchar>(I, Out, X, Y, Wn, Hn, 0, -1, 0, -1, 64); });
}

void BM_GetYPlane_float(benchmark::State& state)
{
    static const F3DTModel<float> V = [] {
        F3DTModel<float> A;
        Resize(A, 512, 512, 512);
        for (long i = 0; i < 512L * 512 * 512; ++i) A(i) = static_cast<float>(i & 1023);
        return A;
    }();
    F2DTModel<float> Out(512, 512);
    // Extracts plane 200 of the 512^3 ramp volume into a 512 x 512 output that is allocated once,
    // outside the timed calls.
    Run(state, 512.0 * 512, [&] { GetYPlane<float>(V, Out, 200, -1, -1, 0, 0); });
}

} // namespace

// Argument: zoom x 8 (2 = 0.25, 8 = 1, 32 = 4, 1 = 0.125).
BENCHMARK(BM_MiseAEchelle_uchar)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuperQualityReduction_uchar)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetYPlane_float)->Unit(benchmark::kMillisecond);
