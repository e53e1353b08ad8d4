// Display redraws into a full-HD buffer (1920 x 1080, fact 1), each beside
// the same composition written as plain calls of the toolkit's operations
// with fresh temporaries, and a copy of the three buffer planes as a peer.
// Counter ms_per_redraw: thread CPU time per call (the machine is shared,
// so wall time is noisy).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "support.hpp"
#include "lumen/lumen.hpp"

using namespace lumen;

namespace {

constexpr int WB = 1920, HB = 1080;

template <class F>
void Run(benchmark::State& state, F&& f)
{
    state.counters["ms_per_redraw"] = lumen_bench::CpuSecondsPerCall(state, f) * 1e3;
}

const F2DTModel<float>& Image()
{
    static const F2DTModel<float> I = [] {
        F2DTModel<float> A(4096, 4096);
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> d(-100.0f, 4000.0f);
        for (long i = 0; i < 4096L * 4096; ++i) A(i) = d(rng);
        return A;
    }();
    return I;
}

const F3DTModel<uchar>& Volume()
{
    static const F3DTModel<uchar> V = [] {
        F3DTModel<uchar> A;
        Resize(A, 512, 512, 512);
        std::mt19937 rng(2);
        for (long i = 0; i < 512L * 512 * 512; ++i) A(i) = static_cast<uchar>(rng());
        return A;
    }();
    return V;
}

const cLUT& Jet()
{
    static const cLUT L = [] {
        cLUT t;
        t.DefineLUT(LUTJet);
        return t;
    }();
    return L;
}

// Zoom as state.range(0) / 100; the image's centre at the buffer's centre.
double Zoom(const benchmark::State& state) { return static_cast<double>(state.range(0)) / 100.0; }
int Pan(int buffer, int image, double s) { return buffer / 2 - static_cast<int>(image * s) / 2; }

const F2DTModel<uchar> kNone8;
const F2DTModel<int> kNoneI;
const F2DTModel<double> kNoneD;
const F2DTModel<CompX> kNoneCX;

// Form G, adaptive, on the float image, with a scratch kept between redraws.
void BM_FormG_Adaptive(benchmark::State& state)
{
    const F2DTModel<float>& I = Image();
    const double s = Zoom(state);
    F2DTModel<uchar> R, G, B;
    DisplayScratch scratch;
    Run(state, [&] {
        F2UCPourAffichage(202, kNone8, kNone8, kNone8, kNone8, kNoneI, I, kNoneD, kNoneCX, R, G, B, WB, HB, Jet(),
                          Pan(WB, 4096, s), Pan(HB, 4096, s), s, s, 1, false, true, 0.01, scratch);
    });
}

// The same form through its signature without scratch.
void BM_FormG_Adaptive_NoScratch(benchmark::State& state)
{
    const F2DTModel<float>& I = Image();
    const double s = Zoom(state);
    F2DTModel<uchar> R, G, B;
    Run(state, [&] {
        F2UCPourAffichage(202, kNone8, kNone8, kNone8, kNone8, kNoneI, I, kNoneD, kNoneCX, R, G, B, WB, HB, Jet(),
                          Pan(WB, 4096, s), Pan(HB, 4096, s), s, s, 1, false, true, 0.01);
    });
}

// The composition as plain calls: fresh buffer planes and temporary.
void BM_FormG_Adaptive_PlainCalls(benchmark::State& state)
{
    const F2DTModel<float>& I = Image();
    const double s = Zoom(state);
    Run(state, [&] {
        F2DTModel<uchar> R, G, B;
        Resize(R, WB, HB);
        Resize(G, WB, HB);
        Resize(B, WB, HB);
        F2DTModel<float> t;
        Resize(t, WB, HB);
        MiseAEchelle<float>(I, t, Pan(WB, 4096, s), Pan(HB, 4096, s), static_cast<int>(4096 * s),
                            static_cast<int>(4096 * s), 0, -1, 0, -1, 64.0f);
        F2DTtoF2UC<float>(t, G, true, 0, 0, true, 64, 0.01, 0.01);
        R = G;
        B = G;
        Jet().Application(R, G, B);
        benchmark::DoNotOptimize(R.data);
    });
}

// Form O on plane y = 256 of the 512^3 volume, zoom 2 (a 1024 x 1024 plane
// image, cropped by the buffer); range(0): adaptive or not.
void BM_FormO_Axis1(benchmark::State& state)
{
    const F3DTModel<uchar>& V = Volume();
    const bool adapt = state.range(0) != 0;
    static const F3DTModel<int> noI;
    static const F3DTModel<float> noF;
    static const F3DTModel<double> noD;
    static const F3DTModel<CompX> noCX;
    F2DTModel<uchar> R, G, B;
    DisplayScratch scratch;
    Run(state, [&] {
        F3UCPourAffichage(300, Jet(), V, V, V, V, noI, noF, noD, noCX, R, G, B, WB, HB, 256, 1, Pan(WB, 512, 2.0),
                          Pan(HB, 512, 2.0), 2.0, 2.0, 1, false, adapt, 0.01, scratch);
    });
}

void BM_FormO_Axis1_PlainCalls(benchmark::State& state)
{
    const F3DTModel<uchar>& V = Volume();
    const bool adapt = state.range(0) != 0;
    Run(state, [&] {
        F2DTModel<uchar> R, G, B, P;
        Resize(R, WB, HB);
        Resize(G, WB, HB);
        Resize(B, WB, HB);
        Resize(P, 512, 512);
        GetYPlane<uchar>(V, P, 256, -1, -1, 0, 0);
        if (adapt) {
            MiseAEchelle<uchar>(P, R, Pan(WB, 512, 2.0), Pan(HB, 512, 2.0), 1024, 1024, 0, -1, 0, -1, 64);
            F2DTtoF2UC<uchar>(R, G, true, 0, 0, true, 64, 0.01, 0.01);
            R = G;
            B = G;
        } else {
            MiseAEchelle<uchar>(P, R, Pan(WB, 512, 2.0), Pan(HB, 512, 2.0), 1024, 1024, 0, -1, 0, -1, 64);
            G = R;
            B = R;
        }
        Jet().Application(R, G, B);
        benchmark::DoNotOptimize(R.data);
    });
}

// Peer: copying the three buffer planes.
void BM_Memcpy_ThreePlanes(benchmark::State& state)
{
    std::vector<uchar> src(3L * WB * HB, 7), dst(3L * WB * HB);
    Run(state, [&] {
        std::memcpy(dst.data(), src.data(), dst.size());
        benchmark::DoNotOptimize(dst.data());
    });
}

} // namespace

BENCHMARK(BM_FormG_Adaptive)->Arg(25)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormG_Adaptive_NoScratch)->Arg(25)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormG_Adaptive_PlainCalls)->Arg(25)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormO_Axis1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormO_Axis1_PlainCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_ThreePlanes)->Unit(benchmark::kMillisecond);
