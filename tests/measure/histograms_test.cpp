/*
 * Tests histogram construction and the percentile walks over a histogram. Histo counts every
 * element of a 2-D or 3-D record image or nested vector into 256 bins. The same twelve values are
 * checked in each form and must give identical counts. Histo16bits counts into 65536 bins and
 * skips out-of-range values. The colour form bins the integer mean of three channels and refuses
 * channels whose sizes differ. HistoGetIndMaxSeuil and HistoGetIndMinSeuil walk in from the top
 * and the bottom until a given fraction of the total count is reached.
 */
#include "lumen/measure/histograms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "grey_fixtures.hpp"

using namespace lumen;
using namespace lumen_test;

// ---------------------------------------------------------------- histograms

TEST(Histo, CountsEveryElementOfRecordsAndNestedVectors)
{
    const F2DTModel<uchar> I = GreyImage(4, 3, {0, 7, 7, 255, 7, 0, 3, 3, 3, 3, 200, 7});
    // h starts with 5 bins, so the test also shows that Histo resizes the output to 256.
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
    // A 2 x 3 x 2 volume holds 12 voxels, filled in raw data order from the same list as the flat
    // image.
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
    // Of the 8 entries, -1, 65536 and 70000 fall outside 0 .. 65535 and are not counted, leaving a
    // total of 5.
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
    // The combined histogram bins (r + g + b) / 3 with integer division; pixel (10, 20, 31) gives
    // 61 / 3 = 20.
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

    // narrow has the wrong width and shorter the wrong height. Either mismatch gives an empty
    // vector, and the output-argument form returns false without touching its outputs.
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
    // With counts 2, 3 and 5 at bins 1, 5 and 9 (total 10), the min walk stays on bin 1 up to 20%,
    // moves to 5 up to 50% and to 9 beyond. The max walk mirrors it from the top. Fractions below
    // 0 act as 0 and fractions above 1 act as 1.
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
    // An all-zero histogram answers the starting end of each walk, 255 and 0, for any fraction,
    // while a zero-length one answers 0 for both.
    const FDTModel<int> empty = Hist(256, {});
    for (double s : {0.0, 0.5, 1.0}) {
        EXPECT_EQ(HistoGetIndMaxSeuil(empty, s), 255);
        EXPECT_EQ(HistoGetIndMinSeuil(empty, s), 0);
    }
    FDTModel<int> none;
    Resize(none, 0);
    EXPECT_EQ(HistoGetIndMaxSeuil(none, 0.5), 0);
    EXPECT_EQ(HistoGetIndMinSeuil(none, 0.5), 0);

    // A flat histogram of 4 per bin, 1024 in all: a quarter is 256 counts, which is 64 bins from
    // either end.
    FDTModel<int> full(256);
    for (int i = 0; i < 256; ++i) full[i] = 4;
    EXPECT_EQ(HistoGetIndMaxSeuil(full, 0.0), 255);
    EXPECT_EQ(HistoGetIndMinSeuil(full, 0.0), 0);
    EXPECT_EQ(HistoGetIndMaxSeuil(full, 1.0), 0);
    EXPECT_EQ(HistoGetIndMinSeuil(full, 1.0), 255);
    EXPECT_EQ(HistoGetIndMaxSeuil(full, 0.25), 192);  // 64 bins of 4 from the top
    EXPECT_EQ(HistoGetIndMinSeuil(full, 0.25), 63);
}
