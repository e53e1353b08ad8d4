#include "lumen/measure/histograms.hpp"

#include "lumen/filters/box_morphology.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace lumen;

namespace {

F2DTModel<uchar> Image(int W, int H, const std::vector<int>& v)
{
    F2DTModel<uchar> I(W, H);
    for (int i = 0; i < W * H; ++i) I.data[i] = static_cast<uchar>(v[static_cast<std::size_t>(i)]);
    return I;
}

std::vector<int> Pixels(const F2DTModel<uchar>& I)
{
    return std::vector<int>(I.data, I.data + static_cast<std::ptrdiff_t>(I.W) * I.H);
}

V2UC Rows(const std::vector<std::vector<int>>& rows)
{
    V2UC r;
    for (const auto& row : rows) r.emplace_back(row.begin(), row.end());
    return r;
}

FDTModel<uchar> List(const std::vector<int>& v)
{
    FDTModel<uchar> s(static_cast<int>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) s[static_cast<int>(i)] = static_cast<uchar>(v[i]);
    if (v.empty()) Resize(s, 0);
    return s;
}

FDTModel<int> Hist(int W, const std::vector<std::pair<int, int>>& entries)
{
    FDTModel<int> h(W);
    for (int i = 0; i < W; ++i) h[i] = 0;
    for (auto [i, c] : entries) h[i] = c;
    return h;
}

// Every grey level once, as a 16 x 16 image.
F2DTModel<uchar> AllLevels()
{
    std::vector<int> v(256);
    for (int i = 0; i < 256; ++i) v[static_cast<std::size_t>(i)] = i;
    return Image(16, 16, v);
}

} // namespace

// ---------------------------------------------------------------- histograms

TEST(Histo, CountsEveryElementOfRecordsAndNestedVectors)
{
    const F2DTModel<uchar> I = Image(4, 3, {0, 7, 7, 255, 7, 0, 3, 3, 3, 3, 200, 7});
    FDTModel<int> h(5);
    ASSERT_TRUE(Histo(I, h));
    ASSERT_EQ(h.W, 256);
    const VI expected = [] {
        VI e(256, 0);
        e[0] = 2, e[3] = 4, e[7] = 4, e[200] = 1, e[255] = 1;
        return e;
    }();
    EXPECT_EQ(VI(h.data, h.data + 256), expected);

    const V2UC T = Rows({{0, 7, 7, 255}, {7, 0, 3, 3}, {3, 3, 200, 7}});
    EXPECT_EQ(Histo(T), expected);

    F3DTModel<uchar> V;
    Resize(V, 2, 3, 2);
    const std::vector<int> vol = {0, 7, 7, 255, 7, 0, 3, 3, 3, 3, 200, 7};
    for (int i = 0; i < 12; ++i) V.data[i] = static_cast<uchar>(vol[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(Histo(V, h));
    EXPECT_EQ(VI(h.data, h.data + 256), expected);

    const V3UC T3 = {Rows({{0, 7}, {7, 255}, {7, 0}}), Rows({{3, 3}, {3, 3}, {200, 7}})};
    EXPECT_EQ(Histo(T3), expected);
}

TEST(Histo, SixteenBitsIgnoresValuesOutOfRange)
{
    const V2I T = {{0, 65535, -1, 65536}, {300, 300, 70000, 0}};
    const VI h = Histo16bits(T);
    ASSERT_EQ(h.size(), 65536u);
    EXPECT_EQ(h[0], 2);
    EXPECT_EQ(h[300], 2);
    EXPECT_EQ(h[65535], 1);
    long total = 0;
    for (int c : h) total += c;
    EXPECT_EQ(total, 5);
}

TEST(Histo, ColourChannels)
{
    const V2UC R = Rows({{10, 255}, {0, 1}});
    const V2UC G = Rows({{20, 255}, {0, 1}});
    const V2UC B = Rows({{31, 254}, {2, 0}});
    const VI h = Histo(R, G, B);
    ASSERT_EQ(h.size(), 256u);
    EXPECT_EQ(h[20], 1);   // 61 / 3
    EXPECT_EQ(h[254], 1);  // 764 / 3
    EXPECT_EQ(h[0], 2);    // 2 / 3 and 2 / 3

    VI HH, HR, HG, HB;
    ASSERT_TRUE(Histo(R, G, B, HH, HR, HG, HB));
    EXPECT_EQ(HH, h);
    EXPECT_EQ(HR[10] + HR[255] + HR[0] + HR[1], 4);
    EXPECT_EQ(HG[255], 1);
    EXPECT_EQ(HB[31], 1);
    EXPECT_EQ(HB[254], 1);
    EXPECT_EQ(HB[0], 1);

    const V2UC narrow = Rows({{1}, {2}});
    const V2UC shorter = Rows({{1, 2}});
    EXPECT_TRUE(Histo(R, narrow, B).empty());
    EXPECT_TRUE(Histo(R, G, shorter).empty());
    VI keep = {42};
    EXPECT_FALSE(Histo(R, G, shorter, keep, HR, HG, HB));
    EXPECT_EQ(keep, VI{42});
}

TEST(HistoPercentile, WalksToTheFraction)
{
    // empty bins at both ends: the walks answer only with values that occur
    const FDTModel<int> h = Hist(12, {{1, 2}, {5, 3}, {9, 5}});
    const struct {
        double s;
        int max, min;
    } cases[] = {
        {0.0, 9, 1}, {-1.0, 9, 1}, {0.2, 9, 1}, {0.3, 9, 5}, {0.5, 9, 5},
        {0.6, 5, 9}, {0.8, 5, 9},  {0.9, 1, 9}, {1.0, 1, 9}, {7.0, 1, 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HistoGetIndMaxSeuil(h, c.s), c.max) << c.s;
        EXPECT_EQ(HistoGetIndMinSeuil(h, c.s), c.min) << c.s;
    }
}

TEST(HistoPercentile, EmptyAndFullHistograms)
{
    const FDTModel<int> empty = Hist(256, {});
    for (double s : {0.0, 0.5, 1.0}) {
        EXPECT_EQ(HistoGetIndMaxSeuil(empty, s), 255);
        EXPECT_EQ(HistoGetIndMinSeuil(empty, s), 0);
    }
    FDTModel<int> none;
    Resize(none, 0);
    EXPECT_EQ(HistoGetIndMaxSeuil(none, 0.5), 0);
    EXPECT_EQ(HistoGetIndMinSeuil(none, 0.5), 0);

    FDTModel<int> full(256);
    for (int i = 0; i < 256; ++i) full[i] = 4;
    EXPECT_EQ(HistoGetIndMaxSeuil(full, 0.0), 255);
    EXPECT_EQ(HistoGetIndMinSeuil(full, 0.0), 0);
    EXPECT_EQ(HistoGetIndMaxSeuil(full, 1.0), 0);
    EXPECT_EQ(HistoGetIndMinSeuil(full, 1.0), 255);
    EXPECT_EQ(HistoGetIndMaxSeuil(full, 0.25), 192);  // 64 bins of 4 from the top
    EXPECT_EQ(HistoGetIndMinSeuil(full, 0.25), 63);
}

// ---------------------------------------------------------------- thresholds

TEST(Thr, ClassConventionAndLevelModes)
{
    // 0..255 once each
    const F2DTModel<uchar> I = AllLevels();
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
    for (const Case& c : cases) {
        F2DTModel<uchar> R(3, 3);
        ASSERT_TRUE(Thr(I, R, List(c.s), c.type));
        ASSERT_EQ(R.W, 16);
        ASSERT_EQ(R.H, 16);
        EXPECT_EQ(R.Wstride, 16);
        VUC s(c.s.begin(), c.s.end());
        const V2UC T = Thr(Rows({std::vector<int>(Pixels(I))}), s, c.type);
        for (auto [v, level] : c.probes) {
            EXPECT_EQ(R.data[v], level) << "type " << c.type << " value " << v;
            EXPECT_EQ(T[0][static_cast<std::size_t>(v)], level) << "type " << c.type << " value " << v;
        }
    }
}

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
    EXPECT_EQ(low, Rows({{28, 28, 28, 28}, {28, 28, 28, 200}}));
}

TEST(Thr, ManyThresholdsLeaveInnerLevelsAtZero)
{
    std::vector<int> s(150, 10);
    s.insert(s.end(), 150, 20);
    F2DTModel<uchar> R;
    const F2DTModel<uchar> I = Image(3, 1, {5, 15, 25});
    ASSERT_TRUE(Thr(I, R, List(s), 0));
    EXPECT_EQ(Pixels(R), (std::vector<int>{0, 0, 255}));
    ASSERT_TRUE(Thr(I, R, List({10, 20}), 0));
    EXPECT_EQ(Pixels(R), (std::vector<int>{0, 128, 255}));
}

TEST(Thr, EmptyThresholdList)
{
    const F2DTModel<uchar> I = Image(2, 2, {1, 2, 3, 4});
    F2DTModel<uchar> R = Image(1, 3, {9, 8, 7});
    EXPECT_FALSE(Thr(I, R, List({}), 0));
    EXPECT_EQ(R.W, 1);
    EXPECT_EQ(Pixels(R), (std::vector<int>{9, 8, 7}));

    F3DTModel<uchar> V, RV;
    Resize(RV, 1, 1, 1);
    RV.data[0] = 5;
    EXPECT_FALSE(Thr(V, RV, List({}), 0));
    EXPECT_EQ(RV.data[0], 5);

    const V2UC T = Rows({{1, 2}, {3, 4}});
    EXPECT_EQ(Thr(T, VUC{}, 0), T);
    EXPECT_EQ(Thr(T, VI{}, 1), T);
}

TEST(Thr, IntThresholdsKeepTheirLowByte)
{
    const V2UC T = Rows({{0, 99, 100, 254, 255}});
    EXPECT_EQ(Thr(T, VI{356, -1}, 0), Thr(T, VUC{100, 255}, 0));
    EXPECT_EQ(Thr(T, VI{356, -1}, 0), Rows({{0, 0, 128, 128, 255}}));
    EXPECT_EQ(Thr(T, 356, 0), Rows({{0, 0, 255, 255, 255}}));
    EXPECT_EQ(Thr(T, 256, 0), Rows({{255, 255, 255, 255, 255}}));  // 0: everything at or above
    EXPECT_EQ(Thr(T, -1, 0), Rows({{0, 0, 0, 0, 255}}));
}

TEST(Thr, BracedThresholdListsAreTakenAsInts)
{
    const V2UC T = Rows({{0, 49, 50, 99, 100, 255}});
    EXPECT_EQ(Thr(T, {100, 50}, 0), Rows({{0, 0, 128, 128, 255, 255}}));
    EXPECT_EQ(Thr(T, {356, -1}, 0), Thr(T, VUC{100, 255}, 0));
    EXPECT_EQ(Thr(T, {50}, 1), Rows({{24, 24, 126, 126, 126, 126}}));
    EXPECT_EQ(Thr(T, {}, 0), T);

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
    ASSERT_TRUE(Thr(V, R, List({60, 180}), 0));
    ASSERT_EQ(R.W, 2);
    ASSERT_EQ(R.Z, 2);
    const int expected[8] = {0, 128, 128, 255, 255, 0, 128, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(R.data[i], expected[i]) << i;

    // the result may replace the input itself
    F2DTModel<uchar> I = Image(3, 1, {10, 70, 200});
    ASSERT_TRUE(Thr(I, I, List({60, 180}), 1));
    EXPECT_EQ(Pixels(I), (std::vector<int>{10, 70, 200}));
    ASSERT_TRUE(Thr(I, I, List({60}), 0));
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

// ---------------------------------------------------------------- extremes, dynamics

TEST(Extremes, MaxAndMinSkipNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    F2DTModel<double> I(3, 2);
    const double v[6] = {nan, -4.5, 2.0, nan, 7.25, -1e300};
    for (int i = 0; i < 6; ++i) I.data[i] = v[i];
    double mx = 0.0, mn = 0.0;
    EXPECT_TRUE(GetMax(I, mx));
    EXPECT_TRUE(GetMin(I, mn));
    EXPECT_EQ(mx, 7.25);
    EXPECT_EQ(mn, -1e300);

    F2DTModel<double> N(2, 1);
    N.data[0] = N.data[1] = nan;
    GetMax(N, mx);
    GetMin(N, mn);
    EXPECT_EQ(mx, -1.7976931348623157e+308);
    EXPECT_EQ(mn, 1.7976931348623157e+308);
}

TEST(GetMinMax, CutOffsByCount)
{
    // 100 pixels: 20 .. 119 once each, then the 3 lowest and highest made extreme
    std::vector<int> v(100);
    for (int i = 0; i < 100; ++i) v[static_cast<std::size_t>(i)] = 20 + i;
    const F2DTModel<uchar> I = Image(10, 10, v);
    const struct {
        double pourc;
        int mn, mx;
    } cases[] = {
        {0.01, 20, 119},  // k = 1: smallest and largest present
        {0.0, 0, 255},    // k = 0
        {-0.3, 0, 255},
        {std::numeric_limits<double>::quiet_NaN(), 0, 255},
        {0.05, 24, 115},  // k = 5
        {0.9, 69, 70},    // 0.5: k = 50
        {0.5, 69, 70},
    };
    for (const auto& c : cases) {
        int mn = -1, mx = -1;
        EXPECT_TRUE(GetMinMax(I, mn, mx, c.pourc));
        EXPECT_EQ(mn, c.mn) << c.pourc;
        EXPECT_EQ(mx, c.mx) << c.pourc;
    }
}

TEST(FullDynamic, StretchBetweenCutOffs)
{
    std::vector<int> v(100);
    for (int i = 0; i < 100; ++i) v[static_cast<std::size_t>(i)] = 50 + i;  // 50 ... 149
    const F2DTModel<uchar> I = Image(10, 10, v);
    F2DTModel<uchar> R;
    ASSERT_TRUE(FullDynamic(I, R, 0.01));  // cut-offs 50 and 149
    ASSERT_EQ(R.W, 10);
    EXPECT_EQ(R.Wstride, 10);
    EXPECT_EQ(R.data[0], 0);
    EXPECT_EQ(R.data[50], 128);  // 50 * 255 / 99 = 128.8
    EXPECT_EQ(R.data[99], 255);
    ASSERT_TRUE(FullDynamic(I, R, 0.1));  // k = 10: cut-offs 59 and 140
    EXPECT_EQ(R.data[0], 0);
    EXPECT_EQ(R.data[9], 0);
    EXPECT_EQ(R.data[10], 3);  // 1 * 255 / 81 = 3.1
    EXPECT_EQ(R.data[90], 255);
    EXPECT_EQ(R.data[99], 255);

    // pourc 0: cut-offs 0 and 255, the image comes back as it was
    ASSERT_TRUE(FullDynamic(I, R, 0.0));
    EXPECT_EQ(Pixels(R), v);

    // uniform: both cut-offs on the value, every pixel 0
    const F2DTModel<uchar> U = Image(3, 3, std::vector<int>(9, 77));
    ASSERT_TRUE(FullDynamic(U, R, 0.2));
    EXPECT_EQ(Pixels(R), std::vector<int>(9, 0));
    // equal cut-offs: above them 255
    F2DTModel<uchar> J = Image(5, 1, {3, 9, 9, 9, 200});
    ASSERT_TRUE(FullDynamic(J, J, 0.5));  // in place
    EXPECT_EQ(Pixels(J), (std::vector<int>{0, 0, 0, 0, 255}));
}

TEST(DynamiqueCorrection, StretchesTheInputItself)
{
    V2UC I = Rows({{10, 35}, {60, 20}});
    const V2UC R = DynamiqueCorrection(I);
    const V2UC expected = Rows({{0, 127}, {255, 51}});
    EXPECT_EQ(R, expected);
    EXPECT_EQ(I, expected);

    V2UC U = Rows({{9, 9, 9}});
    EXPECT_EQ(DynamiqueCorrection(U), Rows({{9, 9, 9}}));
    EXPECT_EQ(U, Rows({{9, 9, 9}}));
}

// ---------------------------------------------------------------- local stretch

namespace {
// The stretch of each pixel between given local minimum and maximum estimates.
std::vector<int> StretchBetween(const F2DTModel<uchar>& I, const F2DTModel<uchar>& Mn, const F2DTModel<uchar>& Mx)
{
    std::vector<int> out;
    for (int i = 0; i < I.W * I.H; ++i) {
        const double mn = Mn.data[i], mx = Mx.data[i];
        if (mn == mx) {
            out.push_back(Mx.data[i]);
            continue;
        }
        const double d = std::max(mx - mn, 1.0);
        const double r = std::clamp((I.data[i] - mn) / d * 255.0, 0.0, 255.0);
        out.push_back(static_cast<int>(r));
    }
    return out;
}
} // namespace

TEST(MinMaxNormalisation, UniformImages)
{
    const F2DTModel<uchar> I = Image(3, 3, std::vector<int>(9, 200));
    F2DTModel<uchar> R;
    for (int power : {2, 4, 8}) {
        ASSERT_TRUE(MinMaxNormalisation(I, R, power, 1, 1));
        EXPECT_EQ(Pixels(R), std::vector<int>(9, 200)) << power;
    }
    // power 6: the estimates lose a level each way (199 and 201), the range
    // becomes 1 and every pixel falls below the minimum estimate
    ASSERT_TRUE(MinMaxNormalisation(I, R, 1));
    EXPECT_EQ(R.W, 3);
    EXPECT_EQ(R.Wstride, 3);
    EXPECT_EQ(Pixels(R), std::vector<int>(9, 0));
}

TEST(MinMaxNormalisation, StretchesBetweenLocalEstimates)
{
    // power 1: the estimates are the box mean rounded down (max) and up (min)
    // on a one-row image, where the vertical half-size is cut to 0
    F2DTModel<uchar> I = Image(5, 1, {0, 5, 0, 5, 0});
    F2DTModel<uchar> R;
    ASSERT_TRUE(MinMaxNormalisation(I, R, 1, 1));
    EXPECT_EQ(Pixels(R), (std::vector<int>{0, 255, 0, 255, 0}));

    // an edge between two flat regions, power 8
    std::vector<int> v;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) v.push_back(x < 4 ? 40 + y : 180 - 3 * x);
    I = Image(8, 6, v);
    F2DTModel<uchar> Mx, Mn;
    ASSERT_TRUE(PseudoErosionBoxFilter(I, Mx, 8.0, 2, 2));
    ASSERT_TRUE(PseudoDilatationBoxFilter(I, Mn, 8.0, 2, 2));
    ASSERT_TRUE(MinMaxNormalisation(I, R, 8, 2, 2));
    const std::vector<int> expected = StretchBetween(I, Mn, Mx);
    EXPECT_EQ(Pixels(R), expected);
    // the pixels on both sides of the edge are pulled apart
    EXPECT_EQ(R.data[3], 0);
    EXPECT_GT(R.data[4], 200);

    // the shorter forms
    F2DTModel<uchar> R2;
    ASSERT_TRUE(MinMaxNormalisation(I, R2, 8, 2));
    EXPECT_EQ(Pixels(R2), expected);
    ASSERT_TRUE(MinMaxNormalisation(I, R2, 3));
    ASSERT_TRUE(MinMaxNormalisation(I, R, 6, 3, 3));
    EXPECT_EQ(Pixels(R2), Pixels(R));

    // in place
    F2DTModel<uchar> J = I;
    ASSERT_TRUE(MinMaxNormalisation(J, J, 8, 2, 2));
    EXPECT_EQ(Pixels(J), expected);
}

TEST(MinMaxNormalisation, HalfSizeCorrections)
{
    // 1 x 7 column: tvw is cut to 0, tvh = 0 becomes 1 (not tvw)
    const F2DTModel<uchar> I = Image(1, 7, {100, 100, 100, 100, 100, 30, 250});
    F2DTModel<uchar> R, Mx, Mn;
    ASSERT_TRUE(MinMaxNormalisation(I, R, 4, 5, 0));
    ASSERT_TRUE(PseudoErosionBoxFilter(I, Mx, 4.0, 1, 1));
    ASSERT_TRUE(PseudoDilatationBoxFilter(I, Mn, 4.0, 1, 1));
    EXPECT_EQ(Pixels(R), StretchBetween(I, Mn, Mx));
    EXPECT_EQ(R.data[2], 100);  // box rows 1 ... 3: flat

    // half-sizes beyond the image: the box covers everything
    F2DTModel<uchar> Rbig;
    ASSERT_TRUE(MinMaxNormalisation(I, Rbig, 4, 50, 50));
    ASSERT_TRUE(PseudoErosionBoxFilter(I, Mx, 4.0, 0, 6));
    ASSERT_TRUE(PseudoDilatationBoxFilter(I, Mn, 4.0, 0, 6));
    EXPECT_EQ(Pixels(Rbig), StretchBetween(I, Mn, Mx));
    for (int i = 1; i < 7; ++i) EXPECT_EQ(Mx.data[i], Mx.data[0]);
}

TEST(MinMaxNormalisation, NonPositivePowerIsRefused)
{
    const F2DTModel<uchar> I = Image(2, 2, {1, 2, 3, 4});
    F2DTModel<uchar> R = Image(1, 1, {77});
    EXPECT_FALSE(MinMaxNormalisation(I, R, 0, 1, 1));
    EXPECT_FALSE(MinMaxNormalisation(I, R, -2, 1));
    EXPECT_EQ(R.W, 1);
    EXPECT_EQ(R.data[0], 77);
}
