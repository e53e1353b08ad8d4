// Block matching: planted copies are found, nearest first, within the window
// and the distance limit.
#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "lumen/denoise/detail/block_matching.hpp"

namespace {

using namespace lumen::detail;

std::vector<float> RandomImage(int W, int H, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(0.0f, 255.0f);
    std::vector<float> v(static_cast<std::size_t>(W * H));
    for (float& x : v) x = d(gen);
    return v;
}

void CopyBlock(std::vector<float>& img, int W, int N, BlockPos from, BlockPos to, float add = 0.0f)
{
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            img[static_cast<std::size_t>((to.y + i) * W + to.x + j)] = img[static_cast<std::size_t>((from.y + i) * W + from.x + j)] + add;
}

TEST(BlockMatching, FindsPlantedCopiesNearestFirstAndNothingBeyondTheLimit)
{
    const int W = 60, H = 50, N = 8;
    auto img = RandomImage(W, H, 3u);
    const BlockPos ref{20, 24};
    CopyBlock(img, W, N, ref, {5, 11});          // exact copy
    CopyBlock(img, W, N, ref, {33, 36}, 2.0f);   // copy off by 2 levels: distance 64 * 4
    CopyBlock(img, W, N, ref, {22, 41}, -1.0f);  // off by 1: distance 64
    MatchSettings s{N, 39, 8, 64.0f * 4.0f};     // random blocks lie far beyond this limit
    MatchRow row;
    MatchScratch scratch;
    MatchBlocksPixels(img.data(), W, H, ref.y, {3, ref.x, 40}, s, row, scratch);
    ASSERT_EQ(row.count.size(), 3u);
    ASSERT_EQ(row.count[1], 4);
    const BlockPos* g = row.pos.data() + 1 * s.maxBlocks;
    const std::vector<std::pair<int, int>> expect{{20, 24}, {5, 11}, {22, 41}, {33, 36}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g[i].y, expect[static_cast<std::size_t>(i)].first) << i;
        EXPECT_EQ(g[i].x, expect[static_cast<std::size_t>(i)].second) << i;
    }
    // The other references are random blocks: only themselves.
    EXPECT_EQ(row.count[0], 1);
    EXPECT_EQ(row.pos[0].y, 20);
    EXPECT_EQ(row.pos[0].x, 3);
}

TEST(BlockMatching, WindowIsCutAtTheImageEdgesAndHoldsTheGroupSize)
{
    // A constant image: every block matches at distance 0; the group holds the
    // reference and the first blocks in window order, all inside the image.
    const int W = 30, H = 26, N = 8;
    std::vector<float> img(static_cast<std::size_t>(W * H), 7.0f);
    MatchSettings s{N, 9, 16, 0.0f};
    MatchRow row;
    MatchScratch scratch;
    MatchBlocksPixels(img.data(), W, H, 0, {0, W - N}, s, row, scratch);
    for (int r = 0; r < 2; ++r) {
        ASSERT_EQ(row.count[static_cast<std::size_t>(r)], 16);
        const BlockPos* g = row.pos.data() + r * s.maxBlocks;
        EXPECT_EQ(g[0].y, 0);
        EXPECT_EQ(g[0].x, r == 0 ? 0 : W - N);
        for (int i = 0; i < 16; ++i) {
            EXPECT_GE(g[i].y, 0);
            EXPECT_LE(g[i].y, H - N);
            EXPECT_GE(g[i].x, 0);
            EXPECT_LE(g[i].x, W - N);
            EXPECT_LE(std::abs(g[i].y - g[0].y), 4);
            EXPECT_LE(std::abs(g[i].x - g[0].x), 4);
        }
        // Window order: top row of the window first (dy = 0, since dy < 0 leaves the image).
        EXPECT_EQ(g[1].y, 0);
    }
    EXPECT_EQ(row.pos[1].x, 1);  // reference (0,0): next in window order is (0,1)
}

TEST(SelectMatches, TiesGoToWindowOrderAndTheReferenceIsAlwaysFirst)
{
    const int window = 3;
    MatchSettings s{8, window, 3, 10.0f};
    const float inf = std::numeric_limits<float>::infinity();
    // Offsets in window order; the centre (index 4) is the reference.
    const std::vector<float> dist{5, 2, 11, 2, 99, 5, inf, 1, 10};
    std::vector<std::pair<float, int>> cand;
    BlockPos out[3];
    const int n = SelectMatches(dist.data(), 10, 20, s, out, cand);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(out[0].y, 10);
    EXPECT_EQ(out[0].x, 20);
    EXPECT_EQ(out[1].y, 11);  // offset 7: (dy, dx) = (1, 0), distance 1
    EXPECT_EQ(out[1].x, 20);
    EXPECT_EQ(out[2].y, 9);   // offset 1: (-1, 0), distance 2, before offset 3 of the same distance
    EXPECT_EQ(out[2].x, 20);
}

// Hints (a neighbour's group) only speed the search up: with any hint, near
// or far, inside or outside the window, the reference itself among them, or
// too few of them, the blocks kept are those kept without a hint. Distances
// are drawn from few values so that ties are common.
TEST(SelectMatches, HintsNeverChangeTheBlocksKept)
{
    const int window = 9, h = window / 2, yr = 30, xr = 40;
    std::mt19937 gen(5u);
    std::uniform_int_distribution<int> level(0, 12), off(-h - 3, h + 3);
    for (int maxBlocks : {4, 8, 16}) {
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<float> dist(static_cast<std::size_t>(window * window));
            for (float& d : dist) d = level(gen) == 12 ? std::numeric_limits<float>::infinity() : static_cast<float>(level(gen));
            const MatchSettings s{8, window, maxBlocks, trial % 3 == 0 ? 5.0f : 11.0f};
            std::vector<BlockPos> hint(static_cast<std::size_t>(trial % 40));
            for (BlockPos& p : hint) p = {yr + off(gen), xr + off(gen)};
            if (!hint.empty()) hint[0] = {yr, xr};
            std::vector<std::pair<float, int>> cand;
            std::vector<BlockPos> plain(static_cast<std::size_t>(maxBlocks)), hinted(plain.size());
            const int n0 = SelectMatches(dist.data(), yr, xr, s, plain.data(), cand);
            const int n1 = SelectMatches(dist.data(), yr, xr, s, hinted.data(), cand, hint.data(), static_cast<int>(hint.size()));
            ASSERT_EQ(n0, n1) << "trial " << trial;
            for (int i = 0; i < n0; ++i) {
                EXPECT_EQ(plain[static_cast<std::size_t>(i)].y, hinted[static_cast<std::size_t>(i)].y) << "trial " << trial << " block " << i;
                EXPECT_EQ(plain[static_cast<std::size_t>(i)].x, hinted[static_cast<std::size_t>(i)].x) << "trial " << trial << " block " << i;
            }
        }
    }
}

} // namespace
