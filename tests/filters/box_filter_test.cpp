#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "lumen/lumen.hpp"
#include "box_references.hpp"
#include "image_fixtures.hpp"

using namespace lumen;

namespace {

using lumen_test::BoxSumFromTable;
using lumen_test::BruteBox;
using lumen_test::ClampHalfSizes;
using lumen_test::Image;
using lumen_test::PlainBoxMean;
using lumen_test::PlainIntegral;
using lumen_test::RandomImage;

template <class T>
void CheckAgainstBruteForce(const F2DTModel<T>& I, int tvw, int tvh)
{
    F2DTModel<T> R;
    ASSERT_TRUE(BoxFilter<T>(I, R, tvw, tvh));
    ASSERT_EQ(R.W, I.W);
    ASSERT_EQ(R.H, I.H);
    int cw = tvw, ch = tvh;
    ClampHalfSizes(I.W, I.H, cw, ch);
    const std::vector<double> plain = PlainBoxMean(I, cw, ch);
    for (int y = 0; y < I.H; ++y)
        for (int x = 0; x < I.W; ++x) {
            long double sum;
            int count;
            BruteBox(I, cw, ch, y, x, sum, count);
            const T got = R(y, x);
            if constexpr (std::is_integral_v<T>) {
                // Integer sums are exact: the mean truncated toward zero.
                const long long s = static_cast<long long>(sum);
                const long long want = s / count;  // C++ division truncates toward zero
                ASSERT_EQ(static_cast<long long>(got), want) << "at " << y << "," << x << " tv " << tvw << "," << tvh;
            } else {
                // Exactly the arithmetic of the summed-area table...
                ASSERT_EQ(got, static_cast<T>(plain[static_cast<size_t>(y) * I.W + x])) << y << "," << x;
                // ...and close to the true mean.
                const double tol = (std::is_same_v<T, float> ? 1e-6 : 1e-9) * std::max(1.0, std::fabs(static_cast<double>(sum / count)));
                ASSERT_NEAR(static_cast<double>(got), static_cast<double>(sum / count), tol);
            }
        }
}

} // namespace

template <class T>
class BoxFilterTyped : public testing::Test {};
using BoxFilterTypes = testing::Types<uchar, int, float, double>;
TYPED_TEST_SUITE(BoxFilterTyped, BoxFilterTypes);

TYPED_TEST(BoxFilterTyped, IntegralImageOfSmallImage)
{
    using T = TypeParam;
    const std::vector<double> v = {1, 2, 3, 4, 5, 6};  // 3 wide, 2 high
    const std::vector<double> want = {1, 3, 6, 5, 12, 21};
    F2DTModel<double> R;
    EXPECT_TRUE(IntegralImage<T>(Image<T>(3, 2, v), R));
    EXPECT_EQ(R.W, 3);
    EXPECT_EQ(R.H, 2);
    EXPECT_EQ(std::vector<double>(R.data, R.data + 6), want);

    EXPECT_TRUE(IntegralImage<T>(Image<T>(1, 1, {7.0}), R));
    EXPECT_EQ(R.W, 1);
    EXPECT_EQ(R.H, 1);
    EXPECT_EQ(R(0), 7.0);
}

TEST(IntegralImage, FractionalSinglePixel)
{
    F2DTModel<double> R;
    EXPECT_TRUE(IntegralImage<double>(Image<double>(1, 1, {7.25}), R));
    EXPECT_EQ(R.W, 1);
    EXPECT_EQ(R(0), 7.25);
}

TYPED_TEST(BoxFilterTyped, IntegralImageMatchesPlainRecurrenceBitForBit)
{
    using T = TypeParam;
    std::mt19937 rng(11);
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 8}, {17, 13}, {64, 37}};
    for (const auto& [W, H] : sizes) {
        F2DTModel<double> R;
        const auto I = RandomImage<T>(rng, W, H);
        IntegralImage<T>(I, R);
        EXPECT_EQ(std::vector<double>(R.data, R.data + W * H), PlainIntegral(I)) << W << "x" << H;
    }
}

TEST(IntegralImage, InPlaceForDoubleAndReuseOfOutput)
{
    std::mt19937 rng(3);
    F2DTModel<double> I = RandomImage<double>(rng, 23, 19);
    const std::vector<double> want = PlainIntegral(I);
    double* storage = I.data;
    EXPECT_TRUE(IntegralImage<double>(I, I));
    EXPECT_EQ(I.data, storage);
    EXPECT_EQ(std::vector<double>(I.data, I.data + 23 * 19), want);

    // An output of the right size keeps its storage and is fully overwritten.
    F2DTModel<double> R(23, 19);
    for (int i = 0; i < 23 * 19; ++i) R(i) = 1e300;
    double* rs = R.data;
    F2DTModel<uchar> U = RandomImage<uchar>(rng, 23, 19);
    IntegralImage<uchar>(U, R);
    EXPECT_EQ(R.data, rs);
    EXPECT_EQ(std::vector<double>(R.data, R.data + 23 * 19), PlainIntegral(U));
}

TEST(IntegralImage, LargeIntegersRoundLikeThePlainRecurrence)
{
    // Sums beyond 2^53: the rounding must be the one of the double recurrence.
    const int W = 2200, H = 2100;
    F2DTModel<int> I(W, H);
    std::mt19937 rng(5);
    for (int i = 0; i < W * H; ++i) I(i) = 2147483647 - static_cast<int>(rng() % 1000);
    F2DTModel<double> R;
    IntegralImage<int>(I, R);
    const std::vector<double> want = PlainIntegral(I);
    EXPECT_EQ(std::vector<double>(R.data, R.data + W * H), want);
    // The sums pass 2^53, so some of them are not the exact sums.
    EXPECT_GT(want.back(), 9007199254740992.0);
    long long exact = 0;
    bool differs = false;
    for (int y = 0; y < H; ++y) exact += I(y, 0);
    for (int x = 0; x < W; ++x) {
        if (x > 0)
            for (int y = 0; y < H; ++y) exact += I(y, x);
        differs = differs || static_cast<long double>(want[static_cast<size_t>(H - 1) * W + x]) != exact;
    }
    EXPECT_TRUE(differs);

    F2DTModel<int> B;
    const int tvw = 700, tvh = 3;
    BoxFilter<int>(I, B, tvw, tvh);
    auto s = [&](int y, int x) { return want[static_cast<size_t>(y) * W + x]; };
    for (int k = 0; k < 3000; ++k) {
        const int y = static_cast<int>(rng() % H), x = static_cast<int>(rng() % W);
        int count = 0;
        const double m = BoxSumFromTable(s, W, H, y, x, tvw, tvh, count) / count;
        const int want_i = m >= 2147483647.0 ? 2147483647 : static_cast<int>(m);
        ASSERT_EQ(B(y, x), want_i) << y << "," << x;
    }
}

// Large 8-bit and integer images go through the fast path: pieces of rows on
// several threads, each starting from an integral row built from the column
// totals of the pieces above, vector running sums along the rows, and (for
// outputs far larger than the caches) stores that bypass the caches, from
// row starts aligned or not. Every value must still be the plain
// recurrence's, for any thread count; the all-255 image gives the largest
// sums an 8-bit image of that size can reach.
struct LargeIntegralCase {
    int W, H;
    bool full;  // all 255, else random
};

TEST(IntegralImage, LargeImagesMatchThePlainRecurrenceOnAnyThreadCount)
{
    const LargeIntegralCase cases[] = {{4096, 4096, true}, {4097, 2101, false}, {1000, 700, false}, {61, 5000, false}};
    std::mt19937 rng(17);
    for (const LargeIntegralCase& c : cases) {
        F2DTModel<uchar> U(c.W, c.H);
        const std::int64_t n = static_cast<std::int64_t>(c.W) * c.H;
        for (std::int64_t i = 0; i < n; ++i) U.data[i] = c.full ? 255 : static_cast<uchar>(rng() & 255);
        const std::vector<double> want = PlainIntegral(U);
        if (c.full) {
            EXPECT_EQ(want.back(), 255.0 * static_cast<double>(n));
        }
        F2DTModel<int> I(c.W, c.H);
        for (std::int64_t i = 0; i < n; ++i) I.data[i] = static_cast<int>(U.data[i]) - 128;
        const std::vector<double> wantInt = PlainIntegral(I);
        for (int threads : {1, 2, 3}) {
            SetNumThreads(threads);
            F2DTModel<double> R;
            IntegralImage<uchar>(U, R);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), R.data))
                << c.W << "x" << c.H << ", " << threads << " threads";
            IntegralImage<int>(I, R);
            ASSERT_TRUE(std::equal(wantInt.begin(), wantInt.end(), R.data))
                << "int " << c.W << "x" << c.H << ", " << threads << " threads";
        }
        SetNumThreads(0);
    }
}

// Floating-point sums depend on the order of the additions, so the table and
// the box means must be those of the plain row-by-row recurrence (the 8-row
// wavefront included), on any thread count and when the box is taller than
// the rows kept at a time.
TEST(IntegralImage, FloatImagesMatchThePlainRecurrenceOnAnyThreadCount)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> mantissa(0.5f, 1.0f);
    std::uniform_int_distribution<int> exponent(-20, 20);
    for (const auto& [W, H] : {std::pair{2111, 203}, std::pair{1030, 97}, std::pair{700, 300}}) {
        F2DTModel<float> F(W, H);
        for (int i = 0; i < W * H; ++i) F.data[i] = std::ldexp(mantissa(rng), exponent(rng)) * ((i % 3) ? 1.0f : -1.0f);
        const std::vector<double> want = PlainIntegral(F);
        const std::vector<double> box = PlainBoxMean(F, 9, 4), tall = PlainBoxMean(F, 3, H / 2);
        for (int threads : {1, 2, 3, 5}) {
            SetNumThreads(threads);
            F2DTModel<double> R;
            IntegralImage<float>(F, R);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), R.data)) << W << "x" << H << ", " << threads << " threads";
            F2DTModel<float> M;
            BoxFilter<float>(F, M, 9, 4);
            bool same = true;
            for (int i = 0; i < W * H && same; ++i) same = M.data[i] == static_cast<float>(box[static_cast<std::size_t>(i)]);
            EXPECT_TRUE(same) << "box 9 x 4, " << W << "x" << H << ", " << threads << " threads";
            BoxFilter<float>(F, M, 3, H / 2);
            for (int i = 0; i < W * H && same; ++i) same = M.data[i] == static_cast<float>(tall[static_cast<std::size_t>(i)]);
            EXPECT_TRUE(same) << "tall box, " << W << "x" << H << ", " << threads << " threads";
        }
        SetNumThreads(0);
    }
}

TEST(IntegralImage, EmptyImage)
{
    F2DTModel<uchar> I;
    Resize(I, 0, 4);
    F2DTModel<double> R;
    EXPECT_TRUE(IntegralImage<uchar>(I, R));
    EXPECT_EQ(R.W, 0);
    EXPECT_EQ(R.H, 4);
}

TEST(BoxFilter, ClippedEdgeCounts)
{
    // A single 36 in a field of zeros: its mean reveals the number of pixels
    // each box covers (4 at a corner, 6 on an edge, 9 inside).
    struct Case { int y, x; double want; };
    const Case cases[] = {{0, 0, 9.0}, {4, 4, 9.0}, {0, 2, 6.0}, {2, 0, 6.0}, {4, 2, 6.0}, {2, 4, 6.0}, {2, 2, 4.0}};
    for (const Case& c : cases) {
        F2DTModel<double> I(5, 5);
        for (int i = 0; i < 25; ++i) I(i) = 0.0;
        I(c.y, c.x) = 36.0;
        F2DTModel<double> R;
        EXPECT_TRUE(BoxFilter<double>(I, R, 1, 1));
        EXPECT_EQ(R(c.y, c.x), c.want) << c.y << "," << c.x;
        F2DTModel<double> R1;
        EXPECT_TRUE(BoxFilter<double>(I, R1, 1));
        EXPECT_EQ(R1(c.y, c.x), c.want);

        F2DTModel<uchar> U(5, 5);
        for (int i = 0; i < 25; ++i) U(i) = 0;
        U(c.y, c.x) = 36;
        F2DTModel<uchar> RU;
        BoxFilter<uchar>(U, RU, 1, 1);
        EXPECT_EQ(RU(c.y, c.x), static_cast<uchar>(c.want));
    }
}

TEST(BoxFilter, OversizeAndNegativeHalfSizes)
{
    const std::vector<double> v = {1, 2, 3, 4, 5, 6, 7, 8, 10};  // mean 46/9
    const F2DTModel<double> I = Image<double>(3, 3, v);
    F2DTModel<double> R;
    BoxFilter<double>(I, R, 5, 5);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(R(i), 46.0 / 9.0);
    BoxFilter<double>(I, R, 5);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(R(i), 46.0 / 9.0);

    // Two-size form: negative means 0, a box one pixel thick.
    BoxFilter<double>(I, R, -3, -1);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(R(i), v[i]);
    BoxFilter<double>(I, R, -1, 1);  // vertical 1 x 3 box
    EXPECT_EQ(R(0, 0), (1 + 4) / 2.0);
    EXPECT_EQ(R(1, 1), (2 + 5 + 8) / 3.0);

    // One-size form: tv <= 0 behaves as 1.
    F2DTModel<double> R1, R0, Rn;
    BoxFilter<double>(I, R1, 1);
    BoxFilter<double>(I, R0, 0);
    BoxFilter<double>(I, Rn, -7);
    EXPECT_EQ(R0(0, 0), (1 + 2 + 4 + 5) / 4.0);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(R0(i), R1(i));
        EXPECT_EQ(Rn(i), R1(i));
    }

    // One-size on a one-pixel-wide image: the clamp brings tv to 0.
    const F2DTModel<double> col = Image<double>(1, 4, {1, 2, 3, 4});
    BoxFilter<double>(col, R, 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(R(i), i + 1.0);
    // Two-size on the same column: tvw is cut to 0, the vertical box stays.
    BoxFilter<double>(col, R, 2, 1);
    EXPECT_EQ(R(0), 1.5);
    EXPECT_EQ(R(1), 2.0);
}

TEST(BoxFilter, ZeroHalfSizeIsIdentityForIntegers)
{
    std::mt19937 rng(8);
    const auto U = RandomImage<uchar>(rng, 13, 7);
    F2DTModel<uchar> RU;
    BoxFilter<uchar>(U, RU, 0, 0);
    EXPECT_EQ(std::vector<uchar>(RU.data, RU.data + 91), std::vector<uchar>(U.data, U.data + 91));
    const auto I = RandomImage<int>(rng, 13, 7);
    F2DTModel<int> RI;
    BoxFilter<int>(I, RI, 0, 0);
    EXPECT_EQ(std::vector<int>(RI.data, RI.data + 91), std::vector<int>(I.data, I.data + 91));

    const F2DTModel<int> one = Image<int>(1, 1, {-17});
    BoxFilter<int>(one, RI, 4, 4);
    EXPECT_EQ(RI(0), -17);
}

TEST(BoxFilter, TruncationPerType)
{
    F2DTModel<uchar> RU;
    // 0, 1 alternating with a 3 x 1 box: means 1/3 and 2/3 both give 0.
    BoxFilter<uchar>(Image<uchar>(6, 1, {0, 1, 0, 1, 0, 1}), RU, 1, 0);
    for (int x = 1; x < 5; ++x) EXPECT_EQ(RU(x), 0) << x;
    // 2.5 gives 2, 254.5 gives 254.
    BoxFilter<uchar>(Image<uchar>(2, 1, {2, 3}), RU, 1, 0);
    EXPECT_EQ(RU(0), 2);
    BoxFilter<uchar>(Image<uchar>(2, 1, {254, 255}), RU, 1, 0);
    EXPECT_EQ(RU(1), 254);

    // int: toward zero, so -0.5 gives 0 and -2.5 gives -2; 2.5 gives 2.
    F2DTModel<int> RI;
    BoxFilter<int>(Image<int>(2, 1, {-1, 0}), RI, 1, 0);
    EXPECT_EQ(RI(0), 0);
    BoxFilter<int>(Image<int>(2, 1, {-2, -3}), RI, 1, 0);
    EXPECT_EQ(RI(0), -2);
    EXPECT_EQ(RI(1), -2);
    BoxFilter<int>(Image<int>(2, 1, {2, 3}), RI, 1, 0);
    EXPECT_EQ(RI(0), 2);
    BoxFilter<int>(Image<int>(3, 1, {-7, 0, 0}), RI, 1, 0);
    EXPECT_EQ(RI(0), -3);  // -3.5
    EXPECT_EQ(RI(1), -2);  // -2.33

    // float: the double mean rounded to the nearest float.
    F2DTModel<float> RF;
    BoxFilter<float>(Image<float>(3, 1, {0, 0, 1}), RF, 1, 0);
    EXPECT_EQ(RF(1), static_cast<float>(1.0 / 3.0));
    EXPECT_EQ(RF(0), 0.0f);
    EXPECT_EQ(RF(2), 0.5f);
}

TEST(BoxFilter, OutputMayBeTheInput)
{
    std::mt19937 rng(21);
    auto U = RandomImage<uchar>(rng, 31, 17);
    F2DTModel<uchar> want;
    BoxFilter<uchar>(U, want, 3, 2);
    BoxFilter<uchar>(U, U, 3, 2);
    EXPECT_EQ(std::vector<uchar>(U.data, U.data + 31 * 17), std::vector<uchar>(want.data, want.data + 31 * 17));

    auto D = RandomImage<double>(rng, 31, 17);
    F2DTModel<double> wd;
    BoxFilter<double>(D, wd, 2);
    BoxFilter<double>(D, D, 2);
    EXPECT_EQ(std::vector<double>(D.data, D.data + 31 * 17), std::vector<double>(wd.data, wd.data + 31 * 17));
}

TEST(BoxFilter, EmptyImage)
{
    F2DTModel<float> I;
    Resize(I, 5, 0);
    F2DTModel<float> R;
    EXPECT_TRUE(BoxFilter<float>(I, R, 2, 2));
    EXPECT_EQ(R.W, 5);
    EXPECT_EQ(R.H, 0);
    F2DTModel<uchar> U;
    Resize(U, 0, 0);
    F2DTModel<uchar> RU;
    EXPECT_TRUE(BoxFilter<uchar>(U, RU, 1, 1));
    EXPECT_EQ(RU.W, 0);
    F2DTModel<double> D;
    Resize(D, 0, 3);
    F2DTModel<double> RD;
    EXPECT_TRUE(BoxFilter<double>(D, RD, 1));
    EXPECT_EQ(RD.H, 3);
}

TYPED_TEST(BoxFilterTyped, RandomisedAgainstBruteForce)
{
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 60; ++trial) {
        const int W = 1 + static_cast<int>(rng() % 40);
        const int H = 1 + static_cast<int>(rng() % 40);
        const int tvw = static_cast<int>(rng() % 48) - 3;
        const int tvh = static_cast<int>(rng() % 48) - 3;
        SCOPED_TRACE(testing::Message() << W << "x" << H << " tv " << tvw << "," << tvh);
        CheckAgainstBruteForce(RandomImage<TypeParam>(rng, W, H), tvw, tvh);
    }
}

TEST(BoxFilter, LargeBoxesOfBytesUseExactSums)
{
    // Boxes of more than 2^16 and of more than 2^31 / 255 pixels.
    std::mt19937 rng(77);
    struct Case { int W, H, tvw, tvh; };
    const Case cases[] = {{300, 260, 150, 140}, {2910, 2910, 2000, 2000}};
    for (const Case& c : cases) {
        F2DTModel<uchar> I(c.W, c.H);
        for (int i = 0; i < c.W * c.H; ++i) I(i) = static_cast<uchar>(200 + rng() % 56);
        F2DTModel<uchar> R;
        BoxFilter<uchar>(I, R, c.tvw, c.tvh);
        F2DTModel<double> S;
        IntegralImage<uchar>(I, S);
        // Spot checks against the summed-area table.
        for (int k = 0; k < 2000; ++k) {
            const int y = static_cast<int>(rng() % c.H), x = static_cast<int>(rng() % c.W);
            int count = 0;
            const double sum = BoxSumFromTable([&S](int yy, int xx) { return S(yy, xx); }, c.W, c.H, y, x, c.tvw,
                                               c.tvh, count);
            ASSERT_EQ(R(y, x), static_cast<uchar>(static_cast<long long>(sum) / count)) << y << "," << x;
        }
    }
}
