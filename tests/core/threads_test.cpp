/*
 * Tests the library's thread count, the way parallel loops split work into bands and pieces, and
 * SIMD level selection and kernel dispatch. SetNumThreads changes the count that BandCount,
 * PieceCount and ParallelFor read, so the fixture resets it to the default with SetNumThreads(0)
 * after each test. The band tests check that every index is handled exactly once, and the piece
 * tests check that the split is the same for every thread count above one. The SIMD tests run one
 * kernel through Dispatch and compare it with scalar arithmetic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "lumen/core/detail/parallel.hpp"
#include "lumen/core/detail/simd.hpp"
#include "lumen/core/threads.hpp"

using namespace lumen;

namespace {

class Threads : public ::testing::Test {
protected:
    void TearDown() override { SetNumThreads(0); }
};

TEST_F(Threads, SetAndResetTheCount)
{
    const int defaultCount = GetNumThreads();
    EXPECT_GE(defaultCount, 1);
    SetNumThreads(3);
    EXPECT_EQ(GetNumThreads(), 3);
    // Both zero and a negative count fall back to the default.
    SetNumThreads(0);
    EXPECT_EQ(GetNumThreads(), defaultCount);
    SetNumThreads(-5);
    EXPECT_EQ(GetNumThreads(), defaultCount);
}

TEST_F(Threads, BandsCoverEveryItemOnceAndSmallWorkStaysOnOneThread)
{
    SetNumThreads(4);
    // 100 items with a grain of 64 is under two grains, giving one band; 130 is just over two
    // grains, giving 2; a million items are capped at the 4 threads.
    EXPECT_EQ(detail::BandCount(100, 64), 1);       // fewer than two grains
    EXPECT_EQ(detail::BandCount(130, 64), 2);
    EXPECT_EQ(detail::BandCount(1000000, 64), 4);   // capped by the thread count
    SetNumThreads(1);
    EXPECT_EQ(detail::BandCount(1000000, 64), 1);
    for (int threads : {1, 2, 3, 7}) {
        SetNumThreads(threads);
        for (std::int64_t n : {0, 1, 127, 128, 1001, 4099}) {
            std::vector<std::atomic<int>> hits(static_cast<std::size_t>(n));
            // An ASSERT inside the lambda returns only from that band; the hit counts checked
            // afterward still catch a missing or repeated index.
            detail::ParallelFor(n, 64, [&](std::int64_t b, std::int64_t e) {
                ASSERT_LT(b, e);
                for (std::int64_t i = b; i < e; ++i) ++hits[static_cast<std::size_t>(i)];
            });
            for (std::int64_t i = 0; i < n; ++i)
                ASSERT_EQ(hits[static_cast<std::size_t>(i)].load(), 1) << threads << " threads, n " << n;
        }
    }
}

// Loops are cut into pieces that depend on the work alone: the same pieces
// for every thread count above one (one piece on one thread), never more than
// kMostPieces, each at least a grain.
TEST_F(Threads, PiecesDependOnTheWorkAloneNotOnTheThreadCount)
{
    struct Work {
        std::int64_t n, grain;
        int pieces;
    };
    // 1000 items with a grain of 64 give 15 pieces, 1000 / 64 = 15.6 rounded down.
    const Work table[] = {{100, 64, 1}, {128, 64, 2}, {1000, 64, 15}, {1 << 20, 64, detail::kMostPieces}, {4096, 16, 32}};
    for (const Work& w : table) {
        std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> seen;
        for (int threads : {2, 3, 7}) {
            SetNumThreads(threads);
            EXPECT_EQ(detail::PieceCount(w.n, w.grain), w.pieces) << w.n << " items, " << threads << " threads";
            std::vector<std::pair<std::int64_t, std::int64_t>> pieces(static_cast<std::size_t>(w.pieces));
            std::atomic<int> calls{0};
            detail::ParallelFor(w.n, w.grain, [&](std::int64_t b, std::int64_t e) {
                // calls++ gives each piece its own slot; the guard keeps surplus calls from
                // writing past the vector, and the count check below reports them.
                const int k = calls++;
                if (k < w.pieces) pieces[static_cast<std::size_t>(k)] = {b, e};
            });
            ASSERT_EQ(calls.load(), w.pieces) << w.n << " items, " << threads << " threads";
            // Pieces may run in any order across threads, so they are sorted before comparing.
            std::sort(pieces.begin(), pieces.end());
            // Each piece holds at least a grain, or all the work when there is less than one
            // grain.
            for (const auto& [b, e] : pieces) EXPECT_GE(e - b, std::min(w.n, w.grain));
            seen.push_back(pieces);
        }
        for (const auto& s : seen) EXPECT_EQ(s, seen.front()) << w.n << " items";
        SetNumThreads(1);
        EXPECT_EQ(detail::PieceCount(w.n, w.grain), 1);
    }
}

TEST(Simd, LevelNamesAndTheBaselineSwitch)
{
    const simd::Level l = simd::ActiveLevel();
    // A second call returns the same level.
    EXPECT_EQ(simd::ActiveLevel(), l);  // probed once
    const char* forced = std::getenv("LUMEN_SIMD");
    if (forced && std::string(forced) == "baseline") {
        EXPECT_EQ(l, simd::Level::Baseline);
    }
    EXPECT_STREQ(simd::LevelName(simd::Level::Baseline), "baseline");
    EXPECT_STREQ(simd::LevelName(simd::Level::Avx2), "avx2");
    EXPECT_STREQ(simd::LevelName(simd::Level::Avx512), "avx512");
}

// A kernel written once runs on every path with the same result.
LUMEN_SIMD_KERNELS_BEGIN
struct SumOfSquaresKernel {
    // Run is a template over B, so one body is compiled for each path and Dispatch chooses among
    // them.
    template <int B>
    LUMEN_SIMD_INLINE static void Run(const std::int32_t* in, std::int64_t* out, std::int64_t n)
    {
        using V = simd::Vec<std::int32_t, B>;
        constexpr int L = simd::Lanes<std::int32_t, B>;
        std::int64_t i = 0;
        // Full vectors of L lanes come first and the scalar loop takes the remainder; squares are
        // formed in 32 bits, so inputs must stay below 46341 in magnitude.
        for (; i + L <= n; i += L) {
            const V v = simd::Load<V>(in + i);
            const V sq = v * v;
            for (int k = 0; k < L; ++k) out[i + k] = sq[k];
        }
        for (; i < n; ++i) out[i] = static_cast<std::int64_t>(in[i] * in[i]);
    }
};
LUMEN_SIMD_KERNELS_END

TEST(Simd, DispatchRunsTheKernelOverEveryElement)
{
    // 37 is prime, so it is a multiple of no lane count above one and the scalar tail always runs;
    // values run from -11 to 25.
    std::vector<std::int32_t> in(37);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::int32_t>(i) - 11;
    // Prefilled with -1, so a slot the kernel skipped fails the comparison.
    std::vector<std::int64_t> out(in.size(), -1);
    simd::Dispatch<SumOfSquaresKernel>(in.data(), out.data(), static_cast<std::int64_t>(in.size()));
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i], static_cast<std::int64_t>(in[i]) * in[i]) << i;
}

} // namespace
