/*
 * Checks MaxFilter, MinFilter, OpeningFilter and ClosingFilter on five element types against a
 * brute-force sliding-window reference. Each test draws seeded random images with few distinct
 * values, so that ties and plateaus occur, and runs them through the shared table of image and
 * window sizes. The tests cover exact equality with the reference, idempotence and ordering of
 * opening and closing, independence from thread count and from in-place use, refusal of empty
 * windows, and the skipping of NaN samples in float images.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "lumen/lumen.hpp"
#include "image_fixtures.hpp"

using namespace lumen;

namespace {

using lumen_test::Values;

// Brute-force extreme over the window [x - bx, x - bx + w - 1] x [y - by, y - by + h - 1],
// only pixels inside the image.
template <class T>
std::vector<T> SlidingReference(const std::vector<T>& v, int W, int H, int w, int h, bool max, bool reflect)
{
    // The anchor puts the window at columns x - bx ... x - bx + w - 1. For odd sizes both anchors
    // agree (w = 3 gives bx = 1 either way). For even sizes the reflected one mirrors it: w = 4
    // covers x-2..x+1 normally and x-1..x+2 reflected, which is the second pass opening and
    // closing are expected to use.
    const int bx = reflect ? w - 1 - w / 2 : w / 2, by = reflect ? h - 1 - h / 2 : h / 2;
    std::vector<T> out(v.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Because 0 <= bx <= w - 1, every window holds the pixel itself, so any always becomes
            // true. e starts from a real sample, never from T{}, so clipped windows at the border
            // see only image pixels.
            bool any = false;
            T e{};
            for (int yy = std::max(0, y - by); yy <= std::min(H - 1, y - by + h - 1); ++yy)
                for (int xx = std::max(0, x - bx); xx <= std::min(W - 1, x - bx + w - 1); ++xx) {
                    const T s = v[static_cast<size_t>(yy) * W + xx];
                    e = !any ? s : max ? std::max(e, s) : std::min(e, s);
                    any = true;
                }
            out[static_cast<size_t>(y) * W + x] = e;
        }
    return out;
}

template <class T>
F2DTModel<T> Random(int W, int H, std::mt19937& g)
{
    F2DTModel<T> I(W, H);
    // Few distinct values, so that ties and plateaus occur; signed types get negatives.
    std::uniform_int_distribution<int> d(std::is_unsigned_v<T> ? 0 : -40, 200);
    for (int i = 0; i < W * H; ++i) I.data[i] = static_cast<T>(d(g));
    if constexpr (std::is_same_v<T, std::uint16_t>)
        for (int i = 0; i < W * H; i += 3) I.data[i] = static_cast<T>(65535 - I.data[i]);
    if constexpr (std::is_floating_point_v<T>)
        for (int i = 0; i < W * H; ++i) I.data[i] = I.data[i] / T(8);
    return I;
}

template <class T>
class RankMorphology : public testing::Test {};
using RankTypes = testing::Types<uchar, std::uint16_t, int, float, double>;
TYPED_TEST_SUITE(RankMorphology, RankTypes);

// Image size W x H and window size w x h.
struct Case {
    int W, H, w, h;
};
// Sizes 1..4 take the direct paths, larger ones the block paths; rectangles
// wider or taller than the image, even sizes, one-row and one-column images.
const Case kCases[] = {{7, 5, 3, 3},  {9, 8, 1, 1},   {13, 11, 4, 2},  {40, 31, 11, 11}, {37, 29, 41, 41},
                       {5, 6, 12, 3}, {1, 17, 5, 6},  {23, 1, 9, 2},   {70, 67, 6, 17},  {130, 9, 64, 5},
                       {3, 3, 100, 1}, {66, 50, 2, 33}, {29, 6, 2, 3}, {31, 4, 1, 2}};

} // namespace

TYPED_TEST(RankMorphology, MatchesBruteForceSlidingWindow)
{
    using T = TypeParam;
    std::mt19937 g(7);
    for (const Case& c : kCases) {
        const F2DTModel<T> I = Random<T>(c.W, c.H, g);
        const std::vector<T> v = Values(I);
        F2DTModel<T> mx, mn, op, cl;
        ASSERT_TRUE(MaxFilter(I, mx, c.w, c.h));
        ASSERT_TRUE(MinFilter(I, mn, c.w, c.h));
        ASSERT_TRUE(OpeningFilter(I, op, c.w, c.h));
        ASSERT_TRUE(ClosingFilter(I, cl, c.w, c.h));
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " window " << c.w << "x" << c.h);
        ASSERT_EQ(mx.W, c.W);
        ASSERT_EQ(mx.H, c.H);
        EXPECT_EQ(Values(mx), SlidingReference(v, c.W, c.H, c.w, c.h, true, false));
        EXPECT_EQ(Values(mn), SlidingReference(v, c.W, c.H, c.w, c.h, false, false));
        // Opening is expected to be the erosion followed by a max over the reflected window;
        // closing is the dilation followed by a min over the reflected window.
        const auto ero = SlidingReference(v, c.W, c.H, c.w, c.h, false, false);
        const auto dil = SlidingReference(v, c.W, c.H, c.w, c.h, true, false);
        EXPECT_EQ(Values(op), SlidingReference(ero, c.W, c.H, c.w, c.h, true, true));
        EXPECT_EQ(Values(cl), SlidingReference(dil, c.W, c.H, c.w, c.h, false, true));
    }
}

// Opening never raises a pixel and closing never lowers one, and applying either a second time
// changes nothing.
TYPED_TEST(RankMorphology, OpeningAndClosingAreIdempotentAndOrdered)
{
    using T = TypeParam;
    std::mt19937 g(11);
    for (const Case& c : kCases) {
        const F2DTModel<T> I = Random<T>(c.W, c.H, g);
        F2DTModel<T> op, op2, cl, cl2;
        OpeningFilter(I, op, c.w, c.h);
        OpeningFilter(op, op2, c.w, c.h);
        ClosingFilter(I, cl, c.w, c.h);
        ClosingFilter(cl, cl2, c.w, c.h);
        EXPECT_EQ(Values(op2), Values(op));
        EXPECT_EQ(Values(cl2), Values(cl));
        for (int i = 0; i < c.W * c.H; ++i) {
            EXPECT_LE(op.data[i], I.data[i]);
            EXPECT_GE(cl.data[i], I.data[i]);
        }
    }
}

TYPED_TEST(RankMorphology, InPlaceAndAnyThreadCountGiveTheSameResult)
{
    using T = TypeParam;
    std::mt19937 g(3);
    // Tall enough for several bands of rows, whose blocks then start at other rows.
    const F2DTModel<T> I = Random<T>(301, 1203, g);
    // The thread count is saved here and restored at the end; the checks use EXPECT, so a failure
    // does not skip the restore.
    const int before = GetNumThreads();
    for (const auto& [w, h] : {std::pair{11, 7}, std::pair{3, 3}, std::pair{4, 41}}) {
        SetNumThreads(1);
        F2DTModel<T> one;
        MaxFilter(I, one, w, h);
        SetNumThreads(3);
        F2DTModel<T> three;
        MinFilter(I, three, w, h);
        EXPECT_EQ(Values(three), SlidingReference(Values(I), I.W, I.H, w, h, false, false));
        // The output image already holds the min result from the previous call and is overwritten
        // by the max result.
        MaxFilter(I, three, w, h);
        F2DTModel<T> self = I;
        MaxFilter(self, self, w, h);
        EXPECT_EQ(Values(three), Values(one));
        EXPECT_EQ(Values(self), Values(one));
    }
    SetNumThreads(before);
}

// A width or height of zero or below makes every filter return false and leaves the output's size
// and values as they were.
TYPED_TEST(RankMorphology, RefusesEmptyRectangleAndLeavesOutput)
{
    using T = TypeParam;
    const F2DTModel<T> I = lumen_test::Filled<T>(4, 3, T(5));
    F2DTModel<T> out = lumen_test::Filled<T>(2, 2, T(9));
    EXPECT_FALSE(MaxFilter(I, out, 0, 3));
    EXPECT_FALSE(MinFilter(I, out, 3, -1));
    EXPECT_FALSE(OpeningFilter(I, out, 0, 0));
    EXPECT_FALSE(ClosingFilter(I, out, -2, 1));
    EXPECT_EQ(out.W, 2);
    EXPECT_EQ(Values(out), std::vector<T>(4, T(9)));
}

TEST(RankMorphologyFloat, NanSamplesAreSkipped)
{
    // Window 3 x 1 over 1, NaN, 3, NaN, NaN, NaN: max gives 1, 3, 3, 3 and min gives 1, 1, 3, 3,
    // ignoring the NaN samples, and the last two windows, which hold only NaN, give NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const F2DTModel<float> I = lumen_test::Image<float>({1, nan, 3, nan, nan, nan}, 6);
    F2DTModel<float> mx, mn;
    MaxFilter(I, mx, 3, 1);
    MinFilter(I, mn, 3, 1);
    for (const auto& [r, want] : {std::pair{&mx, std::vector<float>{1, 3, 3, 3, nan, nan}},
                                  std::pair{&mn, std::vector<float>{1, 1, 3, 3, nan, nan}}}) {
        for (int i = 0; i < 6; ++i) {
            // NaN never compares equal, so expected NaN entries are checked with isnan.
            if (std::isnan(want[i])) EXPECT_TRUE(std::isnan(r->data[i])) << i;
            else EXPECT_EQ(r->data[i], want[i]) << i;
        }
    }
}
