#include "lumen/measure/threshold_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "lumen/measure/histograms.hpp"

using namespace lumen;

namespace {

VI Bins(int n, std::vector<std::pair<int, int>> occupied)
{
    VI h(static_cast<std::size_t>(n), 0);
    for (auto [bin, count] : occupied) h[static_cast<std::size_t>(bin)] = count;
    return h;
}

VD Frequencies(const VI& h)
{
    double N = 0.0;
    for (int c : h) N += c;
    VD p(h.size());
    for (std::size_t i = 0; i < h.size(); ++i) p[i] = h[i] / N;
    return p;
}

// Calls f(tuple) for every t1 <= ... <= tk in 0 ... n-1, in lexicographic order.
void ForEachTuple(int n, int k, const std::function<void(const VI&)>& f)
{
    VI t(static_cast<std::size_t>(k), 0);
    std::function<void(int, int)> rec = [&](int depth, int from) {
        if (depth == k) {
            f(t);
            return;
        }
        for (int v = from; v < n; ++v) {
            t[static_cast<std::size_t>(depth)] = v;
            rec(depth + 1, v);
        }
    };
    rec(0, 0);
}

// Direct evaluation of the search as defined: every class of every candidate
// summed afresh over its bins, first strict maximum kept.
VI NaiveSearch(const VI& h, int k)
{
    const int n = static_cast<int>(h.size());
    double N = 0.0;
    std::int64_t S = 0;
    for (int i = 0; i < n; ++i) {
        N += h[i];
        S += static_cast<std::int64_t>(i) * h[i];
    }
    VI result(static_cast<std::size_t>(k), 0);
    if (N == 0.0) return result;
    const double mu = static_cast<double>(S) / N;
    VD p(h.size());
    for (int i = 0; i < n; ++i) p[i] = h[i] / N;
    double best = 0.0;
    ForEachTuple(n, k, [&](const VI& t) {
        double crit = 0.0;
        for (int c = 0; c <= k; ++c) {
            const int lo = c == 0 ? 0 : t[c - 1];
            const int hi = c == k ? n : t[c];
            double w = 0.0, s = 0.0;
            for (int i = lo; i < hi; ++i) {
                w += p[i];
                s += static_cast<double>(i) * p[i];
            }
            const double m = w > 0.0 ? s / w : 0.0;
            crit += ((m - mu) * (m - mu)) * (w / N);
        }
        if (crit > best) {
            best = crit;
            result = t;
        }
    });
    return result;
}

// One threshold as defined: both classes summed afresh for every t.
int NaiveOne(const VD& p)
{
    const int n = static_cast<int>(p.size());
    double best = 0.0;
    int result = 0;
    for (int t = 0; t < n; ++t) {
        double w[2] = {0.0, 0.0}, s[2] = {0.0, 0.0};
        for (int i = 0; i < n; ++i) {
            w[i >= t] += p[i];
            s[i >= t] += static_cast<double>(i) * p[i];
        }
        const double m0 = w[0] > 0.0 ? s[0] / w[0] : 0.0;
        const double m1 = w[1] > 0.0 ? s[1] / w[1] : 0.0;
        const double crit = ((w[1] * w[0]) * (m0 - m1)) * (m0 - m1);
        if (crit > best) {
            best = crit;
            result = t;
        }
    }
    return result;
}

// The cuts a tuple makes between occupied bins: tuples with the same cuts
// split the occupied levels identically.
std::vector<int> Cuts(const VI& h, const VI& t)
{
    std::vector<int> cuts;
    int prevClass = -1;
    for (int i = 0; i < static_cast<int>(h.size()); ++i) {
        if (h[i] == 0) continue;
        const int cls = static_cast<int>(std::upper_bound(t.begin(), t.end(), i) - t.begin());
        if (prevClass >= 0 && cls != prevClass) cuts.push_back(i);
        prevClass = cls;
    }
    return cuts;
}

// Checks a search result against an exhaustive scan of MVIObjFunc: the
// result must reach the maximum, and among the tuples that reach it, be the
// first one. Criteria that differ only by rounding count as equal; if such a
// near tie joins different splits, any of them is accepted, in its first tuple.
void ExpectMatchesObjFunc(const VI& h, int k, const VI& result)
{
    const int n = static_cast<int>(h.size());
    const VD p = Frequencies(h);
    double F = 0.0;
    ForEachTuple(n, k, [&](const VI& t) { F = std::max(F, MVIObjFunc(p, t)); });
    const double tol = 1e-9 * F;
    std::vector<VI> near;
    ForEachTuple(n, k, [&](const VI& t) {
        if (F > 0.0 && MVIObjFunc(p, t) >= F - tol) near.push_back(t);
    });
    if (near.empty()) {  // nothing separates anything: all zeros
        EXPECT_EQ(result, VI(static_cast<std::size_t>(k), 0));
        return;
    }
    const auto cuts = Cuts(h, result);
    bool sameSplit = true;
    for (const VI& t : near) sameSplit = sameSplit && Cuts(h, t) == Cuts(h, near.front());
    if (sameSplit) {
        EXPECT_EQ(result, near.front());
        return;
    }
    auto firstOfSplit = std::find_if(near.begin(), near.end(), [&](const VI& t) { return Cuts(h, t) == cuts; });
    ASSERT_NE(firstOfSplit, near.end()) << "result is not a maximum";
    EXPECT_EQ(result, *firstOfSplit);
}

// Small random histograms with many empty bins, some with fewer occupied
// levels than classes, some mirror-symmetric (exact ties between splits).
VI RandomHistogram(std::mt19937& rng, int maxBins)
{
    std::uniform_int_distribution<int> nDist(1, maxBins);
    const int n = nDist(rng);
    VI h(static_cast<std::size_t>(n), 0);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> bin(0, n - 1);
    std::uniform_int_distribution<int> count(1, 60);
    switch (kind(rng)) {
    case 0:  // dense
        for (int& c : h) c = count(rng) % 7 == 0 ? 0 : count(rng);
        break;
    case 1:  // a few levels
        for (int j = std::uniform_int_distribution<int>(1, 3)(rng); j > 0; --j) h[bin(rng)] = count(rng);
        break;
    case 2:  // symmetric
        for (int j = std::uniform_int_distribution<int>(1, 4)(rng); j > 0; --j) {
            const int b = bin(rng);
            h[b] = h[n - 1 - b] = count(rng);
        }
        break;
    default:  // equal counts on random levels
        for (int j = std::uniform_int_distribution<int>(1, 6)(rng); j > 0; --j) h[bin(rng)] = 5;
        break;
    }
    return h;
}

VI Search(const VI& h, int k)
{
    switch (k) {
    case 1: return VI{MVI(h)};
    case 2: return MVI3(h);
    case 3: return MVI4(h);
    default: return MVI5(h);
    }
}

} // namespace

TEST(MVI, ExamplesOfTheClassConvention)
{
    struct Case {
        VI h;
        int one;
        VI two, three;
    };
    const Case cases[] = {
        {Bins(32, {{3, 10}, {25, 10}}), 4, {0, 4}, {0, 0, 4}},
        {Bins(32, {{3, 10}, {12, 10}, {25, 10}}), 13, {4, 13}, {0, 4, 13}},
        {Bins(256, {{10, 7}, {200, 3}}), 11, {0, 11}, {0, 0, 11}},
        {Bins(256, {{77, 40}}), 0, {0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVI(c.h), c.one);
        EXPECT_EQ(MVI(Frequencies(c.h)), c.one);
        EXPECT_EQ(MVI3(c.h), c.two);
        EXPECT_EQ(MVI4(c.h), c.three);
    }
}

TEST(MVI, ZeroAndEmptyHistograms)
{
    for (const VI& h : {VI{}, VI(256, 0), VI{5, -5}}) {
        EXPECT_EQ(MVI(h), 0);
        EXPECT_EQ(MVI3(h), (VI{0, 0}));
        EXPECT_EQ(MVI4(h), (VI{0, 0, 0}));
        EXPECT_EQ(MVI5(h), (VI{0, 0, 0, 0}));
    }
    EXPECT_EQ(MVI(VD{}), 0);
    EXPECT_EQ(MVI(VD(10, 0.0)), 0);
}

TEST(MVI, FourClassesOnFourLevelsSeparateEachLevel)
{
    const VI h = Bins(64, {{5, 9}, {20, 4}, {40, 7}, {60, 3}});
    EXPECT_EQ(MVI4(h), (VI{6, 21, 41}));
    // One class more than levels: the lowest class stays empty.
    EXPECT_EQ(MVI5(h), (VI{0, 6, 21, 41}));
}

TEST(MVI, DispatchByNumberOfThresholds)
{
    const VI h = Bins(40, {{2, 5}, {9, 8}, {17, 3}, {25, 9}, {33, 4}, {38, 6}});
    const struct {
        int nbseuil;
        VI expected;
    } cases[] = {
        {-3, VI{MVI(h)}}, {1, VI{MVI(h)}}, {2, MVI3(h)}, {3, MVI4(h)},
        {0, MVI5(h)},     {4, MVI5(h)},    {9, MVI5(h)},
    };
    for (const auto& c : cases) {
        const VI r = MVI(h, c.nbseuil);
        EXPECT_EQ(r, c.expected) << "nbseuil " << c.nbseuil;
    }
    EXPECT_EQ(MVI(h, -3).size(), 1u);
    EXPECT_EQ(MVI(h, 2).size(), 2u);
    EXPECT_EQ(MVI(h, 3).size(), 3u);
    EXPECT_EQ(MVI(h, 0).size(), 4u);
}

TEST(MVI, ImageFormsUseTheImageHistogram)
{
    V2UC im = CreateV2UC(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) im[y][x] = static_cast<uchar>((x < 3 ? 20 : 180) + 10 * y + x);
    const VI h = Histo(im);
    EXPECT_EQ(MVI(im), MVI(h));
    EXPECT_EQ(MVI(im), MVI(Frequencies(h)));
    for (int nb : {-1, 1, 2, 3})
        EXPECT_EQ(MVI(im, nb), MVI(h, nb));
    // Dark levels 20 ... 62, light levels 183 ... 226: the first level above the dark ones.
    EXPECT_EQ(MVI(im), 63);
}

TEST(MVI, MatchesDirectEvaluationOnRandomHistograms)
{
    std::mt19937 rng(12345);
    const int maxBins[5] = {0, 60, 36, 24, 16};
    for (int k = 1; k <= 4; ++k) {
        for (int iter = 0; iter < 100; ++iter) {
            const VI h = RandomHistogram(rng, maxBins[k]);
            const VI r = Search(h, k);
            if (k > 1) {
                ASSERT_EQ(r, NaiveSearch(h, k)) << "k " << k << " iter " << iter;
            } else {
                ASSERT_EQ(r[0], NaiveOne(Frequencies(h))) << "iter " << iter;
            }
            ExpectMatchesObjFunc(h, k, r);
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "k " << k << " iter " << iter << " bins " << h.size();
                return;
            }
        }
    }
}

TEST(MVI, WideHistogramsGiveTheSameThresholdsAsTheirOccupiedRange)
{
    // Trailing empty bins only add candidates equivalent to earlier ones.
    std::mt19937 rng(777);
    for (int iter = 0; iter < 2; ++iter) {
        VI h(30, 0);
        std::uniform_int_distribution<int> count(0, 400);
        for (int& c : h) c = count(rng);
        VI wide1 = h, wide2 = h;
        wide1.resize(1100, 0);  // terms computed row by row
        wide2.resize(4200, 0);  // cumulative sums for the classes
        EXPECT_EQ(MVI3(wide1), MVI3(h));
        EXPECT_EQ(MVI(wide1), MVI(h));
        EXPECT_EQ(MVI3(wide2), MVI3(h));
        EXPECT_EQ(MVI(wide2), MVI(h));
    }
    VI small = {0, 4, 9, 1, 0, 0, 7, 8, 2, 0, 0, 5, 6};
    VI wide = small;
    wide.resize(1030, 0);
    EXPECT_EQ(MVI4(wide), MVI4(small));
}

TEST(MVIObjFunc, SumOfWeightedSquaredDeviations)
{
    const VD p = {0.5, 0.0, 0.5};  // mu = 1
    EXPECT_DOUBLE_EQ(MVIObjFunc(p, {1}), 1.0);
    EXPECT_DOUBLE_EQ(MVIObjFunc(p, {2}), 1.0);
    EXPECT_DOUBLE_EQ(MVIObjFunc(p, {0}), 0.0);   // one empty class, the other holds everything
    EXPECT_DOUBLE_EQ(MVIObjFunc(p, {3}), 0.0);
    const VD q = {0.25, 0.25, 0.25, 0.25};  // mu = 1.5
    // classes {0}, {1, 2}, {3}: 2.25*0.25 + 0 + 2.25*0.25
    EXPECT_DOUBLE_EQ(MVIObjFunc(q, {1, 3}), 1.125);
    EXPECT_DOUBLE_EQ(MVIObjFunc(q, {3, 1}), 1.125);          // sorted before use
    EXPECT_DOUBLE_EQ(MVIObjFunc(q, {1, 1, 3, 3}), 1.125);    // repeated bounds add empty classes
    EXPECT_DOUBLE_EQ(MVIObjFunc(q, {1, 2, 3}), 1.25);
    EXPECT_DOUBLE_EQ(MVIObjFunc(q, {-4, 9}), MVIObjFunc(q, {0, 4}));  // brought into 0 ... n
    EXPECT_EQ(MVIObjFunc(VD{}, {1}), 0.0);
    EXPECT_EQ(MVIObjFunc(q, VI{}), 0.0);
}
