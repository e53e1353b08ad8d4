/*
 * Checks the grey-level thresholding functions Thr and ThrCouleur. A sorted threshold list splits
 * values into classes, and a value equal to a threshold goes to the upper class. Mode 0 spreads
 * the class levels evenly over 0..255, mode 1 gives each class the truncated mean of its pixels,
 * and mode 2 gives its most frequent value, the smallest on ties. The same results are checked
 * through the image, volume, row-vector and double overloads, together with the empty-list rule,
 * the low-byte rule for int thresholds and the colour mapping.
 */
#include "lumen/measure/thresholds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "grey_fixtures.hpp"

using namespace lumen;
using namespace lumen_test;

// ---------------------------------------------------------------- thresholds

TEST(Thr, ClassConventionAndLevelModes)
{
    // 0..255 once each
    const F2DTModel<uchar> I = AllLevels();
    // One table row: a threshold list s, a mode in type, and probe pairs. In mode 0 with k
    // thresholds, class j gets 255*j/k rounded half up, so {10, 20, 30, 40} turns 63.75, 127.5 and
    // 191.25 into 64, 128 and 192.
    struct Case {
        std::vector<int> s;
        int type;
        std::vector<std::pair<int, int>> probes;  // value -> level
    };
    const Case cases[] = {
        // one threshold: two levels, the threshold itself goes up
        {{100}, 0, {{0, 0}, {99, 0}, {100, 255}, {255, 255}}},
        {{100}, 7, {{99, 0}, {100, 255}}},
        // unsorted thresholds are sorted
        {{100, 50}, 0, {{49, 0}, {50, 128}, {99, 128}, {100, 255}}},
        // equal thresholds: the middle class is empty
        {{50, 50}, 0, {{49, 0}, {50, 255}}},
        {{50, 50}, 1, {{0, 24}, {49, 24}, {50, 152}, {255, 152}}},
        {{50, 50}, 2, {{49, 0}, {50, 50}}},
        {{1, 2, 3}, 0, {{0, 0}, {1, 85}, {2, 170}, {3, 255}}},
        {{10, 20, 30, 40}, 0, {{5, 0}, {15, 64}, {25, 128}, {35, 192}, {45, 255}}},
        // mean of 0..49 is 24.5, of 50..99 is 74.5, of 100..255 is 177.5: truncated
        {{100, 50}, 1, {{0, 24}, {50, 74}, {100, 177}}},
        // every value once: the smallest of each class is the most frequent
        {{100, 50}, 2, {{0, 0}, {70, 50}, {255, 100}}},
    };
    // Each case runs through both the image overload and the row overload, and they must agree at
    // every probe. Since the fixture holds value i at pixel i, R.data[v] and T[0][v] are both the
    // level given to value v.
    for (const Case& c : cases) {
        // Starting at 3x3 shows that the output is reshaped to the 16x16 input, with a stride
        // equal to its width.
        F2DTModel<uchar> R(3, 3);
        ASSERT_TRUE(Thr(I, R, Levels(c.s), c.type));
        ASSERT_EQ(R.W, 16);
        ASSERT_EQ(R.H, 16);
        EXPECT_EQ(R.Wstride, 16);
        VUC s(c.s.begin(), c.s.end());
        // Feeds the same 256 values as a single row, so modes 1 and 2 take their means and modes
        // from the same pixels as the image call.
        const V2UC T = Thr(Rows({std::vector<int>(Pixels(I))}), s, c.type);
        for (auto [v, level] : c.probes) {
            EXPECT_EQ(R.data[v], level) << "type " << c.type << " value " << v;
            EXPECT_EQ(T[0][static_cast<std::size_t>(v)], level) << "type " << c.type << " value " << v;
        }
    }
}

// With {20, 100}, class 0 has mean 21/2, which truncates to 10, and class 1 has mean 175/5 = 35.
// In mode 2, 30 and 40 both occur twice, so the smaller one, 30, wins. The value 200 is alone in
// class 2.
TEST(Thr, MeanAndModeFromThePixels)
{
    // class 0 holds 10 and 11 once each; class 1 holds 30 and 40 twice and 35 once
    const V2UC T = Rows({{10, 11, 30, 40}, {40, 35, 30, 200}});
    const V2UC mean = Thr(T, VUC{20, 100}, 1);
    EXPECT_EQ(mean, Rows({{10, 10, 35, 35}, {35, 35, 35, 200}}));
    const V2UC mode = Thr(T, VUC{20, 100}, 2);
    EXPECT_EQ(mode, Rows({{10, 10, 30, 30}, {30, 30, 30, 200}}));
    // (10+11+30+40+40+35+30) / 7 = 28
    const V2UC low = Thr(T, VUC{50, 60}, 1);
    // The list {50, 60} leaves class 1 empty, so only classes 0 and 2 receive levels.
    EXPECT_EQ(low, Rows({{28, 28, 28, 28}, {28, 28, 28, 200}}));
}

// With 300 thresholds (150 copies of 10, then 150 of 20), value 15 falls in a middle class and
// gets 0 rather than a spread level. Value 25, in the last class, still reaches 255. The
// two-threshold list gives that middle value 128.
TEST(Thr, ManyThresholdsLeaveInnerLevelsAtZero)
{
    std::vector<int> s(150, 10);
    s.insert(s.end(), 150, 20);
    F2DTModel<uchar> R;
    const F2DTModel<uchar> I = GreyImage(3, 1, {5, 15, 25});
    ASSERT_TRUE(Thr(I, R, Levels(s), 0));
    EXPECT_EQ(Pixels(R), (std::vector<int>{0, 0, 255}));
    ASSERT_TRUE(Thr(I, R, Levels({10, 20}), 0));
    EXPECT_EQ(Pixels(R), (std::vector<int>{0, 128, 255}));
}

// An empty list counts as a failure for the image and volume overloads, which then leave the
// output's size and pixels as they were. The row overloads return their input unchanged for both
// byte and int lists.
TEST(Thr, EmptyThresholdList)
{
    const F2DTModel<uchar> I = GreyImage(2, 2, {1, 2, 3, 4});
    F2DTModel<uchar> R = GreyImage(1, 3, {9, 8, 7});
    EXPECT_FALSE(Thr(I, R, Levels({}), 0));
    EXPECT_EQ(R.W, 1);
    EXPECT_EQ(Pixels(R), (std::vector<int>{9, 8, 7}));

    F3DTModel<uchar> V, RV;
    Resize(RV, 1, 1, 1);
    RV.data[0] = 5;
    EXPECT_FALSE(Thr(V, RV, Levels({}), 0));
    EXPECT_EQ(RV.data[0], 5);

    const V2UC T = Rows({{1, 2}, {3, 4}});
    EXPECT_EQ(Thr(T, VUC{}, 0), T);
    EXPECT_EQ(Thr(T, VI{}, 1), T);
}

// Int thresholds are cut to their low byte before sorting: 356 becomes 100 and -1 becomes 255, so
// {356, -1} acts as {100, 255}. A lone 256 becomes 0, which puts every value in the upper class. A
// lone -1 becomes 255, so only 255 goes up.
TEST(Thr, IntThresholdsKeepTheirLowByte)
{
    const V2UC T = Rows({{0, 99, 100, 254, 255}});
    EXPECT_EQ(Thr(T, VI{356, -1}, 0), Thr(T, VUC{100, 255}, 0));
    EXPECT_EQ(Thr(T, VI{356, -1}, 0), Rows({{0, 0, 128, 128, 255}}));
    EXPECT_EQ(Thr(T, 356, 0), Rows({{0, 0, 255, 255, 255}}));
    EXPECT_EQ(Thr(T, 256, 0), Rows({{255, 255, 255, 255, 255}}));  // 0: everything at or above
    EXPECT_EQ(Thr(T, -1, 0), Rows({{0, 0, 0, 0, 255}}));
}

// A braced list selects the int overload, so the low-byte rule applies to it. In mode 1 with {50},
// the row's own pixels set the levels: {0, 49} averages 24.5, giving 24, and {50, 99, 100, 255}
// averages 504/4 = 126.
TEST(Thr, BracedThresholdListsAreTakenAsInts)
{
    const V2UC T = Rows({{0, 49, 50, 99, 100, 255}});
    EXPECT_EQ(Thr(T, {100, 50}, 0), Rows({{0, 0, 128, 128, 255, 255}}));
    EXPECT_EQ(Thr(T, {356, -1}, 0), Thr(T, VUC{100, 255}, 0));
    EXPECT_EQ(Thr(T, {50}, 1), Rows({{24, 24, 126, 126, 126, 126}}));
    EXPECT_EQ(Thr(T, {}, 0), T);

    // ThrCouleur sorts its list as well, so {200, 100} and {100, 200} give the same three
    // channels.
    V2UC IR, IG, IB, R2, G2, B2;
    ThrCouleur(T, {200, 100}, IR, IG, IB);
    ThrCouleur(T, VI{100, 200}, R2, G2, B2);
    EXPECT_EQ(IR, R2);
    EXPECT_EQ(IG, G2);
    EXPECT_EQ(IB, B2);
    EXPECT_EQ(IR, Rows({{0, 24, 25, 49, 44, 255}}));
}

TEST(Thr, VolumeAndInPlace)
{
    F3DTModel<uchar> V;
    Resize(V, 2, 2, 2);
    const int vals[8] = {1, 60, 120, 180, 240, 59, 61, 0};
    for (int i = 0; i < 8; ++i) V.data[i] = static_cast<uchar>(vals[i]);
    F3DTModel<uchar> R;
    // With {60, 180}, the values 59 and 0 go to 0; 60, 61 and 120 go to 128; 180 and 240 go to
    // 255. This holds across both slices of the volume.
    ASSERT_TRUE(Thr(V, R, Levels({60, 180}), 0));
    ASSERT_EQ(R.W, 2);
    ASSERT_EQ(R.Z, 2);
    const int expected[8] = {0, 128, 128, 255, 255, 0, 128, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(R.data[i], expected[i]) << i;

    // the result may replace the input itself
    F2DTModel<uchar> I = GreyImage(3, 1, {10, 70, 200});
    // In mode 1 each class holds a single pixel, so each mean equals that pixel and the in-place
    // result leaves the image unchanged.
    ASSERT_TRUE(Thr(I, I, Levels({60, 180}), 1));
    EXPECT_EQ(Pixels(I), (std::vector<int>{10, 70, 200}));
    ASSERT_TRUE(Thr(I, I, Levels({60}), 0));
    EXPECT_EQ(Pixels(I), (std::vector<int>{0, 255, 255}));
}

TEST(Thr, TwoLevelsOnDoubles)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const V2D I = {{0.5, 1.0, 1.5}, {nan, -3.0, 1.0000001}};
    const V2D R = Thr(I, 1.0, -7.0, 9.0);
    const V2D expected = {{-7.0, -7.0, 9.0}, {9.0, -7.0, 9.0}};
    EXPECT_EQ(R, expected);
}

// With {100, 200}, class 0 comes out grey at half the value (50 gives 25). Class 1 gets a tint
// that grows with the value: 100 gives (44, 91, 121) and 199 gives (58, 120, 161). Class 2 is
// grey, with 200 giving 236 and 210 giving 240.
TEST(ThrCouleur, ColoursOfTheClasses)
{
    const V2UC T = Rows({{50, 150, 210}, {100, 199, 200}});
    V2UC IR, IG, IB;
    ThrCouleur(T, VI{200, 100}, IR, IG, IB);
    EXPECT_EQ(IR, Rows({{25, 51, 240}, {44, 58, 236}}));
    EXPECT_EQ(IG, Rows({{25, 106, 240}, {91, 120, 236}}));
    EXPECT_EQ(IB, Rows({{25, 142, 240}, {121, 161, 236}}));

    V2UC R2, G2, B2;
    ThrCouleur(T, VUC{100, 200}, R2, G2, B2);
    EXPECT_EQ(R2, IR);
    EXPECT_EQ(G2, IG);
    EXPECT_EQ(B2, IB);

    // one threshold: grey halves below, light grey above
    ThrCouleur(T, VI{150}, IR, IG, IB);
    EXPECT_EQ(IR, Rows({{25, 220, 240}, {50, 236, 236}}));
    EXPECT_EQ(IB, IR);

    // no threshold: copies
    ThrCouleur(T, VI{}, IR, IG, IB);
    EXPECT_EQ(IR, T);
    EXPECT_EQ(IG, T);
    EXPECT_EQ(IB, T);
}

// Seventeen thresholds make eighteen classes. Value 165, near the top, comes out grey at half the
// value, 82. Value 175, above every threshold, comes out light grey, 228. Value 5, below every
// threshold, becomes 2.
TEST(ThrCouleur, FifteenColouredClassesAtMost)
{
    VI t;
    for (int k = 1; k <= 17; ++k) t.push_back(10 * k);  // 10 ... 170
    const V2UC T = Rows({{5, 15, 65, 155, 165, 175}});
    V2UC IR, IG, IB;
    ThrCouleur(T, t, IR, IG, IB);
    // 15: class 0; 65: class 5 (151, 197, 211); 155: class 14 (0, 80, 0); 165: class 15, grey
    EXPECT_EQ(IR, Rows({{2, 31, 78, 0, 82, 228}}));
    EXPECT_EQ(IG, Rows({{2, 65, 101, 55, 82, 228}}));
    EXPECT_EQ(IB, Rows({{2, 86, 109, 0, 82, 228}}));
}
