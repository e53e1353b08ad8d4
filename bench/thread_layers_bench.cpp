// Start-up cost of three ways to run one short parallel loop: the toolkit's
// own layer (detail::ParallelFor: the caller starts at once, awake workers
// claim the remaining bands), OpenMP's static schedule and oneTBB's
// parallel_for with a static partition in an arena, against the same loop on
// one thread. Each call is timed alone, both after a 50 ms pause (the workers
// have gone to sleep, as in a viewer between two redraws) and back to back.
// The layers take turns, call after call, so that a disturbance of the
// machine falls on all of them; the figures are medians.
//
// Usage: thread_layers_bench [calls [layer]]   (LUMEN_NUM_THREADS applies)
// With a layer number (1 lumen, 2 OpenMP, 3 oneTBB) only that layer runs
// beside the one-thread loop, so that no other layer's threads are alive.
// OpenMP and oneTBB rows appear when the build found them (libomp or libgomp,
// libtbb-dev); the library itself uses neither.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#if defined(LUMEN_BENCH_OPENMP)
#include <omp.h>
#endif
#if defined(LUMEN_BENCH_TBB)
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#endif

#include "lumen/core/detail/parallel.hpp"
#include "lumen/core/threads.hpp"

namespace {

using i64 = std::int64_t;

// The work: a 1080 x 1080 nearest-neighbour reduction of a 4096 x 4096 8-bit
// image with a 3-tap smoothing of each sample, rows [y0, y1).
struct Work {
    static constexpr int kIn = 4096, kOut = 1080;
    std::vector<std::uint8_t> in = std::vector<std::uint8_t>(static_cast<std::size_t>(kIn) * kIn);
    std::vector<std::uint8_t> out = std::vector<std::uint8_t>(static_cast<std::size_t>(kOut) * kOut);
    std::vector<int> xs = std::vector<int>(kOut);

    Work()
    {
        std::uint32_t s = 1;
        for (auto& v : in) {
            s = s * 1664525u + 1013904223u;
            v = static_cast<std::uint8_t>(s >> 24);
        }
        for (int x = 0; x < kOut; ++x) xs[x] = static_cast<int>(static_cast<i64>(x) * kIn / kOut);
    }

    void Rows(i64 y0, i64 y1)
    {
        for (i64 y = y0; y < y1; ++y) {
            const std::uint8_t* r = in.data() + (y * kIn / kOut) * kIn;
            std::uint8_t* o = out.data() + y * kOut;
            for (int x = 0; x < kOut; ++x) {
                const int c = xs[x];
                const int l = c > 0 ? c - 1 : c, h = c + 1 < kIn ? c + 1 : c;
                o[x] = static_cast<std::uint8_t>((r[l] + 2 * r[c] + r[h] + 2) >> 2);
            }
        }
    }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Micros(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    const int only = argc > 2 ? std::atoi(argv[2]) : 0;
    const int threads = lumen::GetNumThreads();
    Work w;
    const i64 H = Work::kOut;
    const i64 grain = lumen::detail::RowGrain(Work::kOut);

    struct Layer {
        std::string name;
        std::function<void()> call;
        std::vector<double> paused, warm;
    };
    std::vector<Layer> layers;
    layers.push_back({"one thread", [&] { w.Rows(0, H); }, {}, {}});
    layers.push_back({"lumen caller-runs pool",
                      [&] { lumen::detail::ParallelFor(H, grain, [&](i64 b, i64 e) { w.Rows(b, e); }); }, {}, {}});
#if defined(LUMEN_BENCH_OPENMP)
    layers.push_back({"OpenMP static schedule",
                      [&] {
                          const int bands = lumen::detail::BandCount(H, grain);
#pragma omp parallel for schedule(static, 1) num_threads(bands)
                          for (int b = 0; b < bands; ++b) w.Rows(H * b / bands, H * (b + 1) / bands);
                      },
                      {}, {}});
#endif
#if defined(LUMEN_BENCH_TBB)
    tbb::task_arena arena(threads);
    layers.push_back({"oneTBB arena, static partition",
                      [&] {
                          const int bands = lumen::detail::BandCount(H, grain);
                          arena.execute([&] {
                              tbb::parallel_for(
                                  tbb::blocked_range<int>(0, bands, 1),
                                  [&](const tbb::blocked_range<int>& r) {
                                      for (int b = r.begin(); b < r.end(); ++b)
                                          w.Rows(H * b / bands, H * (b + 1) / bands);
                                  },
                                  tbb::static_partitioner());
                          });
                      },
                      {}, {}});
#endif

    if (only > 0) {
        const std::string names[] = {"", "lumen", "OpenMP", "oneTBB"};
        std::vector<Layer> kept{layers[0]};
        for (std::size_t k = 1; k < layers.size(); ++k)
            if (only < 4 && layers[k].name.rfind(names[only], 0) == 0) kept.push_back(layers[k]);
        layers = kept;
    }
    for (Layer& l : layers) l.call();  // first calls start the threads
    for (int i = 0; i < calls; ++i) {
        for (Layer& l : layers) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            l.paused.push_back(Micros(l.call));
        }
    }
    for (int i = 0; i < calls; ++i)
        for (Layer& l : layers) {
            for (int k = 0; k < 3; ++k) l.call();  // the previous call ends just before
            l.warm.push_back(Micros(l.call));
        }

    std::printf("threads %d, calls %d, median microseconds per call\n\n", threads, calls);
    std::printf("| %-32s | %20s | %13s |\n", "layer", "after a 50 ms pause", "back to back");
    std::printf("|%s|%s|%s|\n", std::string(34, '-').c_str(), std::string(22, '-').c_str(),
                std::string(15, '-').c_str());
    for (const Layer& l : layers)
        std::printf("| %-32s | %20.0f | %13.0f |\n", l.name.c_str(), Median(l.paused), Median(l.warm));
    return 0;
}
