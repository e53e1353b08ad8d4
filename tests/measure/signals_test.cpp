#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "lumen/measure/signals.hpp"
#include "list_fixtures.hpp"

using namespace lumen;
using namespace lumen_test;

namespace {
using P = Pt<int>;
} // namespace

// ---------------------------------------------------------------- 1-D statistics

TEST(Sort, ReducesToBytesAndSorts)
{
    const FDTModel<double> I = Make<double>({300.0, 3.7, -1.0, 255.9, -0.5, 256.0, -257.2, 1e12 + 5, 12.0});
    FDTModel<double> R;
    EXPECT_TRUE(Sort(I, R));
    // 44, 3, 255, 255, 0, 0, 255 (-257 mod 256), (10^12 + 5) mod 256 = 5 + 10^12 mod 256 = 5, 12
    EXPECT_EQ(List(R), (std::vector<double>{0, 0, 3, 5, 12, 44, 255, 255, 255}));

    FDTModel<double> J = I;  // in place
    EXPECT_TRUE(Sort(J, J));
    EXPECT_EQ(List(J), List(R));

    const FDTModel<double> odd =
        Make<double>({std::numeric_limits<double>::infinity(), std::nan(""), 7.0});
    EXPECT_TRUE(Sort(odd, R));
    EXPECT_EQ(List(R), (std::vector<double>{0, 0, 7}));

    FDTModel<double> E;
    Resize(E, 0);
    EXPECT_TRUE(Sort(E, R));
    EXPECT_EQ(R.W, 0);
}

TEST(Median, UpperMiddleEntry)
{
    EXPECT_EQ(Median(Make<double>({5.9, 1.2, 3.5, 2.0})), 3.0);
    EXPECT_EQ(Median(Make<double>({4.0, 9.0, 1.0})), 4.0);
    EXPECT_EQ(Median(Make<double>({8.0, 2.0})), 8.0);
    EXPECT_EQ(Median(Make<double>({300.0, 20.0, 100.0})), 44.0);  // 300 is the byte 44
    EXPECT_EQ(Median(Make<double>({-3.0})), 253.0);
    FDTModel<double> E;
    Resize(E, 0);
    EXPECT_EQ(Median(E), 0.0);
}

TEST(StreamMax, SlidingMinimum)
{
    EXPECT_EQ(StreamMax({3, 1, 4, 1, 5, 9, 2, 6}, 3), (VD{1, 1, 1, 1, 2, 2, 2, 6}));
    EXPECT_EQ(StreamMax({3, 1, 4}, 3), (VD{1, 1, 4}));
    EXPECT_EQ(StreamMax({3, 1, 4}, 1), (VD{3, 1, 4}));
    EXPECT_EQ(StreamMax({7}, 1), (VD{7}));
    EXPECT_TRUE(StreamMax({}, 1).empty());
    // Windows outside 1 .. n give the input back.
    for (int w : {0, -2, 4, 100}) EXPECT_EQ(StreamMax({3, 1, 4}, w), (VD{3, 1, 4})) << w;
}

TEST(StreamMax, MatchesBruteForce)
{
    std::mt19937 rng(17);
    for (int trial = 0; trial < 200; ++trial) {
        const int n = 1 + trial % 40;
        VD a(static_cast<std::size_t>(n));
        const int range = trial % 3 == 0 ? 3 : 1000;  // small ranges give many ties
        for (double& v : a) v = std::uniform_int_distribution<int>(-range, range)(rng) * 0.5;
        for (int w = 1; w <= n; ++w) {
            VD expected = a;
            for (int k = 0; k + w <= n; ++k)
                expected[static_cast<std::size_t>(k)] = *std::min_element(a.begin() + k, a.begin() + k + w);
            ASSERT_EQ(StreamMax(a, w), expected) << "n " << n << " w " << w;
        }
    }
}

TEST(MiseEnCorrespondanceL1, FindsTheShift)
{
    // A is ref delayed by 2: the best shift is +2 with a zero score.
    const VUC ref = {10, 50, 90, 20, 70, 30, 60, 40, 80, 15};
    VUC A(ref.size(), 0);
    for (std::size_t i = 0; i + 2 < ref.size(); ++i) A[i + 2] = ref[i];
    A[0] = 1;
    A[1] = 2;
    double score = -1;
    const VUC r = MiseEnCorrespondanceL1(ref, A, score);
    EXPECT_EQ(score, 0.0);
    EXPECT_EQ(r, (VUC{10, 50, 90, 20, 70, 30, 60, 40, 0, 0}));
    EXPECT_EQ(MiseEnCorrespondanceL1(ref, A), r);
}

TEST(MiseEnCorrespondanceL1, IndexZeroOfTheSignalNeverCounts)
{
    // Equal except at index 0: shift 0 scores exactly 0, and index 0 is written as 0.
    const VUC ref = {200, 10, 90, 30, 70, 20};
    VUC A = ref;
    A[0] = 0;
    double score = -1;
    EXPECT_EQ(MiseEnCorrespondanceL1(ref, A, score), (VUC{0, 10, 90, 30, 70, 20}));
    EXPECT_EQ(score, 0.0);
}

TEST(MiseEnCorrespondanceL1, TiesGoToTheMostNegativeShift)
{
    // Constant signals: every shift scores |5 - 7| = 2; the first, -(n/2), is kept.
    // n = 6: shifts -3 .. 2; with t = -3, result[i] = A[i - 3] where i - 3 > 0.
    double score = -1;
    EXPECT_EQ(MiseEnCorrespondanceL1(VUC(6, 5), VUC(6, 7), score), (VUC{0, 0, 0, 0, 7, 7}));
    EXPECT_EQ(score, 2.0);

    // Period-2 signals, n = 8 (shifts -4 .. 3): the odd shifts -3 and -1 align
    // perfectly, +1 and +3 would too but pair ref[0] = 0 with a 20, the even
    // shifts miss by 10 everywhere. -3 is kept.
    const VUC ref = {0, 10, 20, 10, 20, 10, 20, 10};
    const VUC A = {0, 20, 10, 20, 10, 20, 10, 20};
    EXPECT_EQ(MiseEnCorrespondanceL1(ref, A, score), (VUC{0, 0, 0, 0, 20, 10, 20, 10}));
    EXPECT_EQ(score, 0.0);
}

TEST(MiseEnCorrespondanceL1, LengthsAndTinySignals)
{
    double score = 7.5;
    const VUC A = {1, 2, 3};
    EXPECT_EQ(MiseEnCorrespondanceL1(VUC{1, 2}, A, score), A);
    EXPECT_EQ(score, 7.5);  // untouched

    EXPECT_EQ(MiseEnCorrespondanceL1(VUC{4}, VUC{4}, score), (VUC{0}));
    EXPECT_EQ(score, 0.0);

    score = 3;
    EXPECT_TRUE(MiseEnCorrespondanceL1(VUC{}, VUC{}, score).empty());
    EXPECT_EQ(score, 0.0);

    // n = 2: only t = -1 is tried; it pairs ref[1] with nothing (i - 1 = 0 is excluded).
    score = 3;
    EXPECT_EQ(MiseEnCorrespondanceL1(VUC{5, 6}, VUC{7, 8}, score), (VUC{0, 0}));
    EXPECT_EQ(score, 0.0);
}
