// The thread layer: every band or task runs once, an exception thrown in one
// reaches the caller after the others have stopped, a parallel call made
// inside a band runs on that band's thread with the same result, several
// callers can share the pool, and the pool never holds more threads than the
// thread count allows (LUMEN_NUM_THREADS=1: none at all). CI also runs this
// program under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <filesystem>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lumen/core/detail/parallel.hpp"
#include "lumen/lumen.hpp"
#include "run_program.hpp"

using namespace lumen;

namespace {

class ThreadLayer : public ::testing::Test {
protected:
    void TearDown() override { SetNumThreads(0); }
};

F2DTModel<uchar> Picture(int W, int H)
{
    F2DTModel<uchar> I(W, H);
    std::uint32_t s = 7;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(W) * H; ++i) {
        s = s * 1664525u + 1013904223u;
        I.data[i] = static_cast<uchar>(s >> 24);
    }
    return I;
}

bool Same(const F2DTModel<uchar>& a, const F2DTModel<uchar>& b)
{
    return a.W == b.W && a.H == b.H && std::equal(a.data, a.data + static_cast<std::int64_t>(a.W) * a.H, b.data);
}

TEST_F(ThreadLayer, EveryTaskRunsOnceWhateverTheirLengths)
{
    for (int threads : {1, 2, 3, 7}) {
        SetNumThreads(threads);
        for (std::int64_t n : {0, 1, 2, 5, 1000}) {
            std::vector<std::atomic<int>> hits(static_cast<std::size_t>(n));
            ParallelForEach(n, [&](std::int64_t k) {
                if (k % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
                ++hits[static_cast<std::size_t>(k)];
            });
            for (std::int64_t k = 0; k < n; ++k)
                ASSERT_EQ(hits[static_cast<std::size_t>(k)].load(), 1) << threads << " threads, n " << n << ", k " << k;
        }
    }
}

// Band `thrower` (and `second`, when not -1) throws; the others take a little
// time, so that some run while the exception is on its way.
struct ThrowCase {
    int threads, bands, thrower, second;
};

TEST_F(ThreadLayer, AnExceptionInABandReachesTheCallerAfterTheOthersStop)
{
    const ThrowCase cases[] = {
        {1, 8, 0, -1}, {1, 8, 5, -1}, {2, 8, 0, -1}, {2, 8, 7, -1}, {4, 8, 3, -1}, {4, 16, 1, 9}, {3, 3, 2, 0},
    };
    for (const ThrowCase& c : cases) {
        SetNumThreads(c.threads);
        std::atomic<int> running{0};
        std::vector<std::atomic<int>> done(static_cast<std::size_t>(c.bands));
        std::string caught;
        try {
            detail::ParallelBands(c.bands * 10, c.bands, [&](int b, std::int64_t, std::int64_t) {
                ++running;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                if (b == c.thrower || b == c.second) {
                    --running;
                    throw std::runtime_error("band " + std::to_string(b));
                }
                ++done[static_cast<std::size_t>(b)];
                --running;
            });
        } catch (const std::runtime_error& e) {
            caught = e.what();
            EXPECT_EQ(running.load(), 0) << "a band still ran when the call returned";
        }
        const std::string one = "band " + std::to_string(c.thrower), two = "band " + std::to_string(c.second);
        EXPECT_TRUE(caught == one || (c.second >= 0 && caught == two))
            << c.threads << " threads: caught '" << caught << "'";
        EXPECT_EQ(done[static_cast<std::size_t>(c.thrower)].load(), 0);
        // On one thread the bands run in order: none after the thrower starts.
        if (c.threads == 1) {
            for (int b = c.thrower + 1; b < c.bands; ++b) EXPECT_EQ(done[static_cast<std::size_t>(b)].load(), 0) << b;
        }

        // The pool is whole again: a following call runs every band.
        std::vector<std::atomic<int>> again(static_cast<std::size_t>(c.bands));
        detail::ParallelBands(c.bands, c.bands, [&](int b, std::int64_t, std::int64_t) { ++again[static_cast<std::size_t>(b)]; });
        for (int b = 0; b < c.bands; ++b) EXPECT_EQ(again[static_cast<std::size_t>(b)].load(), 1);
    }
}

TEST_F(ThreadLayer, TheFirstExceptionOfATaskLoopIsRethrown)
{
    SetNumThreads(3);
    std::atomic<int> ran{0};
    EXPECT_THROW(ParallelForEach(50,
                                 [&](std::int64_t k) {
                                     if (k == 20) throw std::out_of_range("task 20");
                                     ++ran;
                                 }),
                 std::out_of_range);
    EXPECT_LT(ran.load(), 50);
}

TEST_F(ThreadLayer, ACallInsideABandRunsOnItsThreadWithTheSameResult)
{
    const F2DTModel<uchar> I = Picture(700, 600);
    for (int threads : {2, 4}) {
        SetNumThreads(threads);
        F2DTModel<uchar> want;
        BoxFilter<uchar>(I, want, 9, 9);
        F2DTModel<double> wantIntegral;
        IntegralImage<uchar>(I, wantIntegral);
        ASSERT_FALSE(detail::InParallelRegion());

        std::vector<F2DTModel<uchar>> got(4);
        std::vector<F2DTModel<double>> integral(4);
        std::atomic<int> wrongThread{0}, outOfOrder{0}, notInside{0};
        ParallelForEach(4, [&](std::int64_t k) {
            const auto me = std::this_thread::get_id();
            if (!detail::InParallelRegion()) ++notInside;
            // A nested loop is one band, on this thread.
            if (detail::BandCount(1 << 20, 1) != 1) ++wrongThread;
            std::vector<int> order;
            detail::ParallelBands(40, 4, [&](int b, std::int64_t, std::int64_t) {
                if (std::this_thread::get_id() != me) ++wrongThread;
                order.push_back(b);
            });
            if (order != std::vector<int>{0, 1, 2, 3}) ++outOfOrder;
            detail::ParallelFor(1 << 20, 1, [&](std::int64_t, std::int64_t) {
                if (std::this_thread::get_id() != me) ++wrongThread;
            });
            BoxFilter<uchar>(I, got[static_cast<std::size_t>(k)], 9, 9);
            IntegralImage<uchar>(I, integral[static_cast<std::size_t>(k)]);
        });
        EXPECT_EQ(notInside.load(), 0);
        EXPECT_EQ(wrongThread.load(), 0);
        EXPECT_EQ(outOfOrder.load(), 0);
        EXPECT_FALSE(detail::InParallelRegion());
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(Same(got[static_cast<std::size_t>(k)], want)) << k;
            const F2DTModel<double>& r = integral[static_cast<std::size_t>(k)];
            EXPECT_TRUE(r.W == wantIntegral.W && r.H == wantIntegral.H &&
                        std::equal(r.data, r.data + static_cast<std::int64_t>(r.W) * r.H, wantIntegral.data))
                << k;
        }
    }
}

// Many calls in a row with pauses around the time workers watch before they
// sleep (so that workers often arrive late, while the caller is claiming the
// last bands or after the call has ended and the next has begun), from two
// callers at once: every band of every call runs exactly once, on the thread
// that claimed it, and never after its call has returned.
TEST_F(ThreadLayer, EveryBandRunsOnceWhenWorkersArriveLate)
{
    SetNumThreads(3);
    constexpr int kCallers = 2, kCalls = 400;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t)
        callers.emplace_back([&, t] {
            std::uint32_t r = 12345u + static_cast<std::uint32_t>(t);
            for (int call = 0; call < kCalls; ++call) {
                r = r * 1664525u + 1013904223u;
                const int bands = 2 + static_cast<int>(r >> 27);  // 2 ... 33
                std::vector<std::atomic<int>> runs(static_cast<std::size_t>(bands));
                std::atomic<bool> returned{false};
                detail::ParallelBands(bands * 3, bands, [&](int b, std::int64_t, std::int64_t) {
                    if (returned.load()) ++wrong;
                    if ((b + call) % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
                    ++runs[static_cast<std::size_t>(b)];
                });
                returned = true;
                for (int b = 0; b < bands; ++b)
                    if (runs[static_cast<std::size_t>(b)].load() != 1) ++wrong;
                const int pause = static_cast<int>((r >> 8) % 4);  // 0, 30, 60 or 90 microseconds
                if (pause > 0) std::this_thread::sleep_for(std::chrono::microseconds(30 * pause));
            }
        });
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ThreadLayer, SeveralCallersShareThePool)
{
    SetNumThreads(3);
    const F2DTModel<uchar> I = Picture(512, 384);
    F2DTModel<uchar> want;
    BoxFilter<uchar>(I, want, 4, 6);
    constexpr int kCallers = 4;
    std::latch start(kCallers);
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t)
        callers.emplace_back([&] {
            start.arrive_and_wait();
            for (int round = 0; round < 20; ++round) {
                F2DTModel<uchar> R;
                BoxFilter<uchar>(I, R, 4, 6);
                if (!Same(R, want)) ++wrong;
                std::atomic<std::int64_t> sum{0};
                ParallelForEach(100, [&](std::int64_t k) { sum += k; });
                if (sum.load() != 4950) ++wrong;
            }
        });
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// ------------------------------------------------ threads of the process

int TaskCount()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)e;
        ++n;
    }
    return n;
}

// In the child: the parallel families on images large enough to be split,
// then the number of threads the process holds, printed for the parent.
TEST(ThreadLayerChild, ReportTheThreadsAfterParallelWork)
{
    if (!std::getenv("LUMEN_THREAD_LAYER_CHILD")) GTEST_SKIP() << "run by ProcessThreadsFollowTheCount";
    const int before = TaskCount();  // a sanitizer's own thread, if any
    const F2DTModel<uchar> I = Picture(1024, 1024);
    F2DTModel<uchar> R, small(300, 300);
    F2DTModel<double> D;
    F2DTModel<float> F;
    FDTModel<int> h;
    BoxFilter<uchar>(I, R, 5, 5);
    IntegralImage<uchar>(I, D);
    F2UCtoF2F(I, F);
    BoxFilter<float>(F, F, 3, 3);
    F2FtoF2UC(F, R, std::numeric_limits<float>::max(), std::numeric_limits<float>::min(), false, 0.0);
    MiseAEchelle<uchar>(I, small, 0, 0, 300, 300, 0, 300, 0, 300, 0);
    Histo(I, h);
    std::atomic<int> tasks{0};
    ParallelForEach(64, [&](std::int64_t) {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        ++tasks;
    });
    std::printf("tasks %d new threads %d\n", tasks.load(), TaskCount() - before);
}

struct CountCase {
    const char* env;
    int threads;
};

TEST(ThreadLayerProcess, ProcessThreadsFollowTheCount)
{
    if (std::getenv("LUMEN_THREAD_LAYER_CHILD")) GTEST_SKIP();
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("lumen_thread_layer_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    const char* had = std::getenv("LUMEN_NUM_THREADS");
    const std::string before = had ? had : "";
    // 1: the library never starts a thread; 3: two workers beside the caller.
    for (const CountCase c : {CountCase{"1", 0}, CountCase{"3", 2}}) {
        ::setenv("LUMEN_THREAD_LAYER_CHILD", "1", 1);
        ::setenv("LUMEN_NUM_THREADS", c.env, 1);
        const lumen_test::RunResult r = lumen_test::RunProgram(
            exe, exe, {"--gtest_filter=ThreadLayerChild.ReportTheThreadsAfterParallelWork"}, dir, dir);
        ::unsetenv("LUMEN_THREAD_LAYER_CHILD");
        if (had)
            ::setenv("LUMEN_NUM_THREADS", before.c_str(), 1);
        else
            ::unsetenv("LUMEN_NUM_THREADS");
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer starts a thread of its own with the first thread the program creates.
        const int own = c.threads > 0 ? 1 : 0;
#else
        const int own = 0;
#endif
        const std::string want = "tasks 64 new threads " + std::to_string(c.threads + own) + "\n";
        EXPECT_NE(r.out.find(want), std::string::npos) << "LUMEN_NUM_THREADS=" << c.env << ":\n" << r.out;
    }
    fs::remove_all(dir);
}

} // namespace
