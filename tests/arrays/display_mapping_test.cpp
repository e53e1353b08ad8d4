#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "lumen/lumen.hpp"
#include "image_fixtures.hpp"

using namespace lumen;

namespace {

using lumen_test::Image;


std::vector<int> Levels(const F2DTModel<uchar>& R)
{
    return std::vector<int>(R.data, R.data + static_cast<std::ptrdiff_t>(R.W) * R.H);
}

constexpr double kDblMax = std::numeric_limits<double>::max();
constexpr double kDblMin = std::numeric_limits<double>::min();
constexpr double kFltMax = std::numeric_limits<float>::max();
constexpr double kFltMin = std::numeric_limits<float>::min();

} // namespace

TEST(F2DTtoF2UC, AutomaticWindowTruncatesSoAnInexactFactorPutsTheMaximumOn254)
{
    F2DTModel<uchar> R;
    EXPECT_TRUE(F2DTtoF2UC<double>(Image<double>({-10.0, 0.0, 10.0}), R, true, 0, 0, false, 0, 0, 0));
    EXPECT_EQ(Levels(R), (std::vector<int>{0, 127, 255}));

    struct Case { int top; int expectedTop; };
    for (const Case c : {Case{25, 254}, Case{51, 255}, Case{29, 254}, Case{17, 255}}) {
        const F2DTModel<int> I = Image<int>({0, c.top, c.top / 2}, 3);
        ASSERT_TRUE(F2DTtoF2UC<int>(I, R, true, 0, 0, false, 0, 0, 0));
        EXPECT_EQ(R(0, 1), c.expectedTop) << "span 0.." << c.top;
        EXPECT_EQ(R(0, 0), 0);
        // The marker-pair form finds the same window.
        F2DTModel<uchar> R2;
        ASSERT_TRUE(F2ItoF2UC(I, R2, 2147483647.0, -2147483648.0, false, 0));
        EXPECT_EQ(Levels(R2), Levels(R));
    }
}

TEST(F2DTtoF2UC, ResizesTheResultToTheInput)
{
    F2DTModel<uchar> R(40, 30);
    F2DTModel<float> I(3, 2);
    for (int i = 0; i < 6; ++i) I.data[i] = static_cast<float>(i);
    ASSERT_TRUE(F2DTtoF2UC<float>(I, R, true, 0, 0, false, 0, 0, 0));
    EXPECT_EQ(R.W, 3);
    EXPECT_EQ(R.H, 2);
    EXPECT_EQ(Levels(R), (std::vector<int>{0, 51, 102, 153, 204, 255}));
}

TEST(F2DTtoF2UC, ExcludedValueKeepsItsLevelAndItsNeighboursMoveUp)
{
    // Window [10, 255] without the 64s: 71 -> 63, 72 -> 64 stored as 65, 73 -> 65.
    const F2DTModel<uchar> I = Image<uchar>({10, 64, 71, 72, 73, 255, 64});
    const std::vector<int> expected{0, 64, 63, 65, 65, 255, 64};
    F2DTModel<uchar> R;
    ASSERT_TRUE(F2DTtoF2UC<uchar>(I, R, true, 0, 0, true, 64, 0, 0));
    EXPECT_EQ(Levels(R), expected);
    ASSERT_TRUE(F2UCtoF2UC(I, R, 255, 0, true, 64));
    EXPECT_EQ(Levels(R), expected);
    // Without exclusion 64 is an ordinary pixel and the 72 stays on 64.
    ASSERT_TRUE(F2UCtoF2UC(I, R, 255, 0, false, 64));
    EXPECT_EQ(R(3), 64);  // 72 -> 62 * 255 / 245 = 64.5
}

TEST(F2DTtoF2UC, ExclusionOf255WrapsTheTopLevelToZero)
{
    // Given window [0, 51] (factor 5, exact): 51 lands on 255, the excluded level.
    const F2DTModel<int> I = Image<int>({0, 51, 255, 300});
    F2DTModel<uchar> R;
    ASSERT_TRUE(F2DTtoF2UC<int>(I, R, false, 0, 51, true, 255, 0, 0));
    EXPECT_EQ(Levels(R), (std::vector<int>{0, 0, 255, 0}));
}

TEST(F2DTtoF2UC, DegenerateWindowAndFullyExcludedImage)
{
    F2DTModel<uchar> R;
    // A constant image: factor 0, every level 0, moved to 1 when 0 is excluded.
    const F2DTModel<double> C = Image<double>({7, 7, 7, 3});
    ASSERT_TRUE(F2DTtoF2UC<double>(C, R, true, 0, 0, true, 3, 0.1, 0.1));
    EXPECT_EQ(Levels(R), (std::vector<int>{0, 0, 0, 3}));
    ASSERT_TRUE(F2DTtoF2UC<double>(C, R, false, 5, 5, true, 0, 0, 0));
    EXPECT_EQ(Levels(R), (std::vector<int>{1, 1, 1, 1}));
    // Every element excluded: all get the excluded level.
    const F2DTModel<int> E = Image<int>({64, 64, 64});
    ASSERT_TRUE(F2DTtoF2UC<int>(E, R, true, 0, 0, true, 64, 0.5, 0.5));
    EXPECT_EQ(Levels(R), (std::vector<int>{64, 64, 64}));
}

TEST(F2DTtoF2UC, NaNNeverEntersTheWindowAndStoresZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const F2DTModel<float> I = Image<float>({nan, 2.0f, 4.0f, nan, 6.0f});
    F2DTModel<uchar> R;
    ASSERT_TRUE(F2DTtoF2UC<float>(I, R, true, 0, 0, false, 0, 0.2, 0.2));
    EXPECT_EQ(Levels(R), (std::vector<int>{0, 0, 127, 0, 255}));
    ASSERT_TRUE(F2DTtoF2UC<float>(I, R, true, 0, 0, true, 0, 0, 0));
    EXPECT_EQ(Levels(R), (std::vector<int>{0, 1, 127, 0, 255}));
}

TEST(F2DTtoF2UC, GivenWindowSaturatesAndAnInvertedOneMapsDecreasingly)
{
    F2DTModel<uchar> R;
    const F2DTModel<double> I = Image<double>({-50, 50, 150});
    ASSERT_TRUE(F2DtoF2UC(I, R, 0, 100, false, 0));
    EXPECT_EQ(Levels(R), (std::vector<int>{0, 127, 255}));
    ASSERT_TRUE(F2DtoF2UC(I, R, 100, 0, false, 0));
    EXPECT_EQ(Levels(R), (std::vector<int>{255, 127, 0}));
    // Products beyond the int range still saturate.
    const F2DTModel<double> big = Image<double>({-1e300, 1e300});
    ASSERT_TRUE(F2DtoF2UC(big, R, 0, 1, false, 0));
    EXPECT_EQ(Levels(R), (std::vector<int>{0, 255}));
}

TEST(F2DTtoF2UC, ClippingMovesTheHighEndToTheBinOfTheFraction)
{
    // 9999 ordinary pixels over 0..254 and one outlier: window [0, 10000];
    // the ordinary pixels fill bins 0..6, the high scan stops in bin 6.
    std::vector<int> v;
    for (int i = 0; i < 9999; ++i) v.push_back(i * 255 / 9999);
    v.push_back(10000);
    const F2DTModel<int> I = Image<int>(v, 100);
    F2DTModel<uchar> R;
    ASSERT_TRUE(F2DTtoF2UC<int>(I, R, true, 0, 0, false, 0, 0.01, 0.01));
    // VMIN stays 0, VMAX = 10000 * 6 / 255, factor 1.08375.
    auto levelOf = [&](int value) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i] == value) return static_cast<int>(R.data[i]);
        return -1;
    };
    EXPECT_EQ(levelOf(0), 0);
    EXPECT_EQ(levelOf(100), 108);
    EXPECT_EQ(levelOf(200), 216);
    EXPECT_EQ(levelOf(235), 254);
    EXPECT_EQ(levelOf(236), 255);
    EXPECT_EQ(levelOf(10000), 255);
    // Without clipping the ordinary pixels stay in the lowest levels.
    ASSERT_TRUE(F2DTtoF2UC<int>(I, R, true, 0, 0, false, 0, 0, 0));
    EXPECT_EQ(levelOf(254), 6);
}

TEST(F2DTtoF2UC, ClippingMovesBothEnds)
{
    // One low outlier: window [-10000, 254]; the low scan stops in bin 248 and
    // the high scan in bin 254, so the window becomes [-27.48..., 213.78...].
    std::vector<double> v{-10000.0};
    for (int i = 0; i < 9999; ++i) v.push_back(static_cast<double>(i * 255 / 9999));
    const F2DTModel<double> I = Image<double>(v, 125);
    F2DTModel<uchar> R;
    ASSERT_TRUE(F2DTtoF2UC<double>(I, R, true, 0, 0, false, 0, 0.01, 0.01));
    struct Probe { double value; int level; };
    for (const Probe p : {Probe{-10000, 0}, Probe{0, 29}, Probe{1, 30}, Probe{28, 58}, Probe{100, 134},
                          Probe{200, 240}, Probe{213, 254}, Probe{214, 255}, Probe{254, 255}}) {
        std::size_t i = 0;
        while (v[i] != p.value) ++i;
        EXPECT_EQ(R.data[i], p.level) << "value " << p.value;
    }
}

TEST(F2DTtoF2UC, EndsThatCrossInvertTheWindow)
{
    // Half 0, half 100: the low scan reaches 60 % in bin 255, the high scan in
    // bin 0, so VMIN = 100 and VMAX = 0.
    std::vector<float> v(50, 0.0f);
    v.resize(100, 100.0f);
    F2DTModel<uchar> R;
    ASSERT_TRUE(F2DTtoF2UC<float>(Image<float>(v, 10), R, true, 0, 0, false, 0, 0.6, 0.6));
    EXPECT_EQ(R.data[0], 255);
    EXPECT_EQ(R.data[99], 0);
}

TEST(F2DTtoF2UC, EndsThatMeetOpenTheWindowToOneBin)
{
    // Given window [0, 100]; a low fraction above 1 runs the scan to bin 255, so
    // VMIN = 100 = VMAX. The window then spans one bin above VMIN, chosen by
    // the high end: no high clipping uses the low bin (VMAX = 100 * 256 / 255),
    // a high fraction too small to clip anything uses 256 (VMAX = 100 * 257 / 255).
    const F2DTModel<double> I = Image<double>({0.0, 100.0, 100.2, 100.5});
    struct Case { double decalMax; std::vector<int> levels; };
    for (const Case& c : {Case{0.0, {0, 0, 130, 255}}, Case{1e-9, {0, 0, 65, 162}}}) {
        F2DTModel<uchar> R;
        ASSERT_TRUE(F2DTtoF2UC<double>(I, R, false, 0, 100, false, 0, 5.0, c.decalMax));
        EXPECT_EQ(Levels(R), c.levels) << "DecalMax " << c.decalMax;
    }
    // Both fractions far above 1 never read outside the histogram.
    F2DTModel<uchar> R;
    ASSERT_TRUE(F2DTtoF2UC<double>(I, R, false, 0, 100, false, 0, 1e300, 1e300));
    EXPECT_EQ(R.W, 4);
}

TEST(F2DTtoF2UC, ExclusionInTheHistogramMovesTheExcludedLevelUp)
{
    // Given window [0, 255] (factor 1), value 5 excluded: the 5.0 is not
    // counted, and the 5.5, whose bin would be 5, is counted in bin 6.
    std::vector<double> v(99, 100.0);
    v[0] = 5.0;
    v[1] = 5.5;
    v[2] = 10.0;
    v.push_back(0.0);
    const F2DTModel<double> I = Image<double>(v, 100);
    F2DTModel<uchar> R;
    // 99 counted pixels; low target trunc(99 * 0.02) = 1 is met in bin 0: no change.
    ASSERT_TRUE(F2DTtoF2UC<double>(I, R, false, 0, 255, true, 5, 0.02, 0));
    EXPECT_EQ(R.data[1], 6);  // level 5, moved up
    EXPECT_EQ(R.data[0], 5);  // the excluded value keeps its level
    EXPECT_EQ(R.data[2], 10);
    // Low target 2: met in bin 6 (not 5), so VMIN = 6 and 10 maps to trunc(4 * 255 / 249) = 4
    // (with VMIN = 5 it would map to 5, moved up to 6).
    ASSERT_TRUE(F2DTtoF2UC<double>(I, R, false, 0, 255, true, 5, 0.03, 0));
    EXPECT_EQ(R.data[99], 0);
    EXPECT_EQ(R.data[1], 0);
    EXPECT_EQ(R.data[2], 4);
    EXPECT_EQ(R.data[3], 96);  // trunc(94 * 255 / 249)
}

TEST(MarkerPairs, OnlyTheFullPairSelectsTheAutomaticWindow)
{
    struct Case {
        std::string name;
        double vmin, vmax;
        std::vector<int> levels;  // on the data {10, 20, 30}
    };
    auto run = [](const std::string& name, double a, double b) {
        F2DTModel<uchar> R;
        if (name == "double") F2DtoF2UC(Image<double>({10, 20, 30}), R, a, b, false, 0);
        if (name == "float") F2FtoF2UC(Image<float>({10, 20, 30}), R, a, b, false, 0);
        if (name == "int") F2ItoF2UC(Image<int>({10, 20, 30}), R, a, b, false, 0);
        if (name == "uchar") F2UCtoF2UC(Image<uchar>({10, 20, 30}), R, a, b, false, 0);
        return Levels(R);
    };
    const std::vector<int> automatic{0, 127, 255};
    const std::vector<Case> cases{
        {"double", kDblMax, kDblMin, automatic},
        {"double", kDblMax, 40, {255, 255, 255}},  // given window [max, 40]: decreasing, saturated
        {"double", 0, kDblMin, {255, 255, 255}},
        {"float", kFltMax, kFltMin, automatic},
        // A double that rounds to the float marker still selects the automatic window.
        {"float", 3.4028235e38, 1.1754944e-38, automatic},
        {"float", 0, kFltMin, {255, 255, 255}},
        {"int", 2147483647.0, -2147483648.0, automatic},
        {"int", 2147483647.0, 0, {254, 254, 254}},  // the single-marker window [2147483647, 0]
        {"int", 0, 40, {63, 127, 191}},
        {"uchar", 255, 0, automatic},
        {"uchar", 255, 1, {245, 235, 225}},
        {"uchar", 0, 40, {63, 127, 191}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.name, c.vmin, c.vmax), c.levels) << c.name << " " << c.vmin << " " << c.vmax;
    // The float rounding of the markers is specific to the float mapping.
    EXPECT_NE(run("double", 3.4028235e38, 1.1754944e-38), automatic);
}

namespace {

// The level rule stated element by element: integer part of (v - VMIN) * factor
// saturated to 0 ... 255, NaN stored as 0.
int RuleLevel(double v, double vmin, double factor)
{
    const double t = (v - vmin) * factor;
    if (std::isnan(t) || t <= 0.0) return 0;
    if (t >= 255.0) return 255;
    return static_cast<int>(std::trunc(t));
}

template <class T>
std::vector<T> Mixed(int n, unsigned seed)
{
    std::vector<T> v(static_cast<std::size_t>(n));
    unsigned x = seed;
    for (int i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        const double r = static_cast<double>(x >> 8) / 16777216.0;  // 0 ... 1
        if constexpr (std::is_same_v<T, uchar>)
            v[static_cast<std::size_t>(i)] = static_cast<uchar>(x >> 24);
        else if constexpr (std::is_same_v<T, int>)
            v[static_cast<std::size_t>(i)] = static_cast<int>(r * 4000.0) - 2000 + ((x & 63) == 0 ? 2000000000 : 0);
        else {
            double d = r * 3000.0 - 1500.0;
            if ((x & 127) == 1) d = std::numeric_limits<double>::quiet_NaN();
            if ((x & 127) == 2) d = std::numeric_limits<double>::infinity();
            if ((x & 127) == 3) d = -1e30;
            if ((x & 127) == 4) d = -0.0;
            v[static_cast<std::size_t>(i)] = static_cast<T>(d);
        }
    }
    return v;
}

// With exclusion: the excluded value keeps its own level (integer part, low 8
// bits), a level equal to it moves one up modulo 256, NaN stays 0.
int RuleLevelExcluding(double v, double vmin, double factor, double valexc)
{
    if (v == valexc) return static_cast<int>(static_cast<long long>(valexc) & 255);
    if (std::isnan(v)) return 0;
    const int l = RuleLevel(v, vmin, factor);
    return l == valexc ? (l + 1) % 256 : l;
}

template <class T>
void CheckAgainstRule(double vmin, double vmax)
{
    const double factor = vmax != vmin ? 255.0 / (vmax - vmin) : 0.0;
    for (const int n : {1, 7, 8, 9, 63, 1000, 4099}) {
        std::vector<T> v = Mixed<T>(n, static_cast<unsigned>(n));
        F2DTModel<uchar> R;
        ASSERT_TRUE(F2DTtoF2UC<T>(Image<T>(v), R, false, vmin, vmax, false, 0, 0, 0));
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(R.data[i], RuleLevel(static_cast<double>(v[static_cast<std::size_t>(i)]), vmin, factor))
                << "n " << n << " i " << i << " v " << static_cast<double>(v[static_cast<std::size_t>(i)]);
        // Plant some elements equal to the excluded values.
        for (int i = 0; i < n; i += 5) v[static_cast<std::size_t>(i)] = static_cast<T>((i / 5) % 2 ? 64 : 255);
        for (const double valexc : {64.0, 0.0, 255.0, 17.5, -1.0}) {
            ASSERT_TRUE(F2DTtoF2UC<T>(Image<T>(v), R, false, vmin, vmax, true, valexc, 0, 0));
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(R.data[i],
                          RuleLevelExcluding(static_cast<double>(v[static_cast<std::size_t>(i)]), vmin, factor, valexc))
                    << "n " << n << " i " << i << " VALEXC " << valexc;
        }
    }
}

} // namespace

TEST(F2DTtoF2UC, EveryElementFollowsTheLevelRuleWhateverTheLengthAndType)
{
    CheckAgainstRule<double>(-1000.0, 1000.0);
    CheckAgainstRule<double>(1000.0, -1000.0);
    CheckAgainstRule<float>(-700.25, 1200.5);
    CheckAgainstRule<int>(-2000.0, 1999.0);
    CheckAgainstRule<uchar>(17.0, 240.0);
    CheckAgainstRule<uchar>(0.0, 25.0);
    CheckAgainstRule<double>(64.0, 255.0);
}

TEST(F2DTtoF2UC, NaNElementsDoNotChangeTheClippedWindow)
{
    // The same values with and without NaNs interleaved map identically.
    std::vector<float> plain, withNaN;
    for (int i = 0; i < 3000; ++i) {
        const float v = static_cast<float>((i * 7919) % 1000) + (i % 17 == 0 ? 5000.0f : 0.0f);
        plain.push_back(v);
        withNaN.push_back(v);
        if (i % 3 == 0) withNaN.push_back(std::numeric_limits<float>::quiet_NaN());
    }
    for (const bool exclude : {false, true}) {
        F2DTModel<uchar> A, B;
        ASSERT_TRUE(F2DTtoF2UC<float>(Image<float>(plain), A, true, 0, 0, exclude, 64, 0.05, 0.1));
        ASSERT_TRUE(F2DTtoF2UC<float>(Image<float>(withNaN), B, true, 0, 0, exclude, 64, 0.05, 0.1));
        std::vector<int> kept;
        for (std::size_t i = 0; i < withNaN.size(); ++i) {
            if (std::isnan(withNaN[i]))
                EXPECT_EQ(B.data[i], 0);
            else
                kept.push_back(B.data[i]);
        }
        EXPECT_EQ(kept, Levels(A)) << "exclude " << exclude;
        // The clipping did narrow the window: the outliers (5000+) saturate and
        // the ordinary values reach the top level.
        EXPECT_EQ(A.data[0], 255);
        int top = 0;
        for (int i = 1; i < 17; ++i) top = std::max<int>(top, A.data[i]);
        EXPECT_GT(top, 200);
    }
}

TEST(NormEntre0et1, ZeroMinimumKeepsTheSignOfTheFirstZero)
{
    // The first zero met decides the minimum's sign, which shows in the result
    // of a negative zero element: -0 - (+0) = -0, but -0 - (-0) = +0. Every
    // pair of positions is tried, so that the later zero also sits in an
    // earlier vector lane than the first one.
    for (int a = 0; a < 40; ++a)
        for (int b = a + 1; b < 40; ++b)
            for (const bool negativeFirst : {false, true}) {
                std::vector<double> v;
                for (int i = 1; i <= 70; ++i) v.push_back(i);
                v[static_cast<std::size_t>(a)] = negativeFirst ? -0.0 : 0.0;
                v[static_cast<std::size_t>(b)] = negativeFirst ? 0.0 : -0.0;
                F2DTModel<double> I = Image<double>(v);
                ASSERT_TRUE(NormEntre0et1(I));
                const double fromNegativeZero = I.data[negativeFirst ? a : b];
                ASSERT_EQ(std::signbit(fromNegativeZero), !negativeFirst) << a << " " << b;
                ASSERT_EQ(I.data[69], 1.0);
            }
}
