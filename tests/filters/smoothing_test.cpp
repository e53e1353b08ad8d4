/*
 * Checks the adaptive smoothing forms (AutoAdaptativeSmoothFilter with double and uchar inputs,
 * and ItMeanVarFilter) against a pass-by-pass reference built on BoxFilter, and MotionBlur and
 * ZoomBlur against explicit shift-and-blend loops. The 8-bit results are expected to equal the
 * double reference truncated toward zero and clamped to 0..255. Other tests cover the argument
 * order of each form, refused arguments, pass counts of zero or below, and in-place use. The blur
 * tests pin down the step offsets, the 64 fill, and the rule that a copied 64 is stored as 65.
 */
#include "lumen/filters/smoothing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "image_fixtures.hpp"
#include "lumen/filters/box_filter.hpp"
#include "lumen/geometry/blurs.hpp"

using namespace lumen;
using lumen_test::Filled;
using lumen_test::Values;

namespace {

F2DTModel<uchar> RandomUC(int W, int H, unsigned seed)
{
    F2DTModel<uchar> I(W, H);
    std::mt19937 rng(seed);
    // Only the low 8 bits of each draw are kept, so every byte value can occur.
    for (int i = 0; i < W * H; ++i) I(i) = static_cast<uchar>(rng() % 256);
    return I;
}

// Reference adaptive smoothing written out step by step on the toolkit's box
// mean, with fresh temporaries in every pass.
F2DTModel<double> ReferencePasses(F2DTModel<double> X, int tv, int nbit)
{
    const int n = X.W * X.H;
    for (int k = 0; k < nbit; ++k) {
        // Temporaries are fresh in every pass, so no buffer is read and written in the same step.
        F2DTModel<double> M, M2, sq(X.W, X.H), G(X.W, X.H), MG(X.W, X.H), BMG, BG;
        BoxFilter(X, M, tv);
        for (int i = 0; i < n; ++i) sq(i) = X(i) * X(i);
        BoxFilter(sq, M2, tv);
        for (int i = 0; i < n; ++i) {
            const double V = M2(i) - M(i) * M(i);
            G(i) = 1.0 / (V + 1.0);
            MG(i) = M(i) * G(i);
        }
        BoxFilter(MG, BMG, tv);
        BoxFilter(G, BG, tv);
        for (int i = 0; i < n; ++i) X(i) = BMG(i) / BG(i);
    }
    return X;
}

F2DTModel<double> ToDouble(const F2DTModel<uchar>& I)
{
    F2DTModel<double> D(I.W, I.H);
    for (int i = 0; i < I.W * I.H; ++i) D(i) = I(i);
    return D;
}

std::vector<uchar> TruncClamp(const F2DTModel<double>& X)
{
    std::vector<uchar> v;
    for (int i = 0; i < X.W * X.H; ++i) {
        // Truncating toward zero before clamping maps -0.5 to 0, 12.9 to 12, 300 to 255 and -50 to
        // 0.
        const double t = std::trunc(X(i));
        v.push_back(static_cast<uchar>(t < 0 ? 0 : t > 255 ? 255 : t));
    }
    return v;
}

} // namespace

// ------------------------------------------------------------ adaptive smoothing

TEST(AdaptiveSmoothing, UniformImageIsUnchangedByEveryForm)
{
    const F2DTModel<double> D = Filled<double>(9, 7, 37.5);
    F2DTModel<double> RD;
    ASSERT_TRUE(AutoAdaptativeSmoothFilter(D, RD, 4, 2));
    EXPECT_EQ(Values(RD), Values(D));

    const F2DTModel<uchar> U = Filled<uchar>(9, 7, 200);
    F2DTModel<uchar> R1, R2, R3;
    ASSERT_TRUE(ItMeanVarFilter(U, R1, 2, 4));
    // Double input with uchar output truncates 37.5 to 37 in all 63 pixels.
    ASSERT_TRUE(AutoAdaptativeSmoothFilter(D, R2, 2, 4));
    ASSERT_TRUE(AutoAdaptativeSmoothFilter(U, R3, 2, 4));
    EXPECT_EQ(Values(R1), Values(U));
    EXPECT_EQ(Values(R2), std::vector<uchar>(63, 37));
    EXPECT_EQ(Values(R3), Values(U));
}

TEST(AdaptiveSmoothing, StepKeepsItsEdgeWhereTheBoxMeanBlursIt)
{
    F2DTModel<double> I(12, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 12; ++x) I(y, x) = x < 6 ? 0.0 : 200.0;

    F2DTModel<double> box;
    BoxFilter(I, box, 1);
    // With half-size 1, column 5 averages columns 4..6 (0, 0, 200) and column 6 averages 5..7 (0,
    // 200, 200), so the box mean smears the step.
    EXPECT_DOUBLE_EQ(box(1, 5), 200.0 / 3);
    EXPECT_DOUBLE_EQ(box(1, 6), 400.0 / 3);

    F2DTModel<double> R;
    // Windows across the step have a variance near 8889 (mean squares 13333 minus squared mean
    // 4444), so their weight is about 1/8890. Flat windows have weight 1, so each pixel stays
    // within 0.03 of its side's value.
    ASSERT_TRUE(AutoAdaptativeSmoothFilter(I, R, 1, 1));
    ASSERT_EQ(R.W, 12);
    ASSERT_EQ(R.H, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_NEAR(R(y, x), x < 6 ? 0.0 : 200.0, 0.03) << y << "," << x;
}

TEST(AdaptiveSmoothing, PassesFollowTheWeightedMeanFormulaExactly)
{
    const F2DTModel<uchar> U = RandomUC(23, 17, 5);
    const F2DTModel<double> D = ToDouble(U);

    F2DTModel<double> R;
    // The double form takes the pass count before the half-size, so (3, 2) here matches the
    // reference's tv = 2, nbit = 3 exactly.
    ASSERT_TRUE(AutoAdaptativeSmoothFilter(D, R, 3, 2));
    EXPECT_EQ(Values(R), Values(ReferencePasses(D, 2, 3)));

    F2DTModel<uchar> RUC;
    ASSERT_TRUE(ItMeanVarFilter(U, RUC, 2, 3));
    EXPECT_EQ(Values(RUC), TruncClamp(ReferencePasses(D, 2, 3)));
}

// Each form takes its half-size and pass count in its own order; swapping
// them must give the other result.
TEST(AdaptiveSmoothing, ArgumentOrdersOfTheThreeForms)
{
    const F2DTModel<uchar> U = RandomUC(30, 20, 11);
    const F2DTModel<double> D = ToDouble(U);
    const F2DTModel<double> tv2x5 = ReferencePasses(D, 2, 5);  // 5 passes of 5 x 5 boxes
    const F2DTModel<double> tv5x2 = ReferencePasses(D, 5, 2);
    // This check ensures the two argument orders really give different results, so the checks
    // below can tell them apart.
    ASSERT_NE(TruncClamp(tv2x5), TruncClamp(tv5x2));

    F2DTModel<double> RD;
    ASSERT_TRUE(AutoAdaptativeSmoothFilter(D, RD, 5, 2));  // nbit, tv
    EXPECT_EQ(Values(RD), Values(tv2x5));

    F2DTModel<uchar> fromDouble, fromUC, it;
    ASSERT_TRUE(AutoAdaptativeSmoothFilter(D, fromDouble, 2, 5));  // tv, nbit
    ASSERT_TRUE(AutoAdaptativeSmoothFilter(U, fromUC, 2, 5));       // tv, nbit
    ASSERT_TRUE(ItMeanVarFilter(U, it, 2, 5));                      // tv, nbit
    EXPECT_EQ(Values(fromDouble), TruncClamp(tv2x5));
    EXPECT_EQ(Values(fromUC), TruncClamp(tv2x5));
    EXPECT_EQ(Values(it), TruncClamp(tv2x5));
}

TEST(AdaptiveSmoothing, DoubleFormRefusesBadArgumentsLeavingACopy)
{
    const F2DTModel<double> I = lumen_test::Image<double>(3, 2, {1.5, -7, 300, 12.9, 0, 255.5});
    struct Case {
        int nbit, tv;
    };
    // Each case is (nbit, tv); a pass count or half-size of zero or below is refused. The output
    // is resized to the input and holds an unfiltered copy.
    for (const Case c : {Case{1, 0}, Case{1, -3}, Case{0, 2}, Case{-1, 2}}) {
        F2DTModel<double> R(5, 5);
        EXPECT_FALSE(AutoAdaptativeSmoothFilter(I, R, c.nbit, c.tv)) << c.nbit << " " << c.tv;
        EXPECT_EQ(R.W, 3);
        EXPECT_EQ(R.H, 2);
        EXPECT_EQ(Values(R), Values(I));
    }
}

TEST(AdaptiveSmoothing, EightBitFormsNeverFailAndTruncateAndClamp)
{
    // The refused double form leaves the unfiltered values, which are then
    // truncated toward zero and clamped.
    const F2DTModel<double> I = lumen_test::Image<double>(4, 1, {-0.5, 12.9, 300, -50});
    F2DTModel<uchar> R;
    // This form takes tv first, so tv = 0 reaches the refused double form; its copy is then
    // truncated and clamped, yet the call returns true.
    EXPECT_TRUE(AutoAdaptativeSmoothFilter(I, R, 0, 3));
    EXPECT_EQ(Values(R), (std::vector<uchar>{0, 12, 255, 0}));

    const F2DTModel<uchar> U = RandomUC(8, 6, 3);
    F2DTModel<uchar> R2;
    // A pass count of 0 returns the input unchanged.
    EXPECT_TRUE(AutoAdaptativeSmoothFilter(U, R2, 2, 0));
    EXPECT_EQ(Values(R2), Values(U));
}

TEST(AdaptiveSmoothing, ItMeanVarFilterPassCountAndHalfSizeLimits)
{
    const F2DTModel<uchar> U = RandomUC(16, 12, 7);
    F2DTModel<uchar> none, neg;
    EXPECT_TRUE(ItMeanVarFilter(U, none, 2, 0));
    EXPECT_TRUE(ItMeanVarFilter(U, neg, 2, -4));
    EXPECT_EQ(Values(none), Values(U));
    EXPECT_EQ(Values(neg), Values(U));

    // A half-size of 0 or below works as 1.
    F2DTModel<uchar> zero, one;
    // A half-size of 0 gives the same result as a half-size of 1.
    ItMeanVarFilter(U, zero, 0, 2);
    ItMeanVarFilter(U, one, 1, 2);
    EXPECT_EQ(Values(zero), Values(one));
    EXPECT_NE(Values(one), Values(U));

    // The result may replace the input.
    F2DTModel<uchar> inPlace = U;
    ItMeanVarFilter(inPlace, inPlace, 1, 2);
    EXPECT_EQ(Values(inPlace), Values(one));
}

// ------------------------------------------------------------ blurs

namespace {

// The copy of In shifted by (dx, dy) with fill 64, a copied 64 stored as 65,
// blended into In.
void ShiftBlendStep(F2DTModel<uchar>& In, int dx, int dy)
{
    // Every pixel reads the unmodified copy, so blended values from this step never feed later
    // pixels of the same step. The integer average rounds down, and shifted positions outside the
    // image take the fill value 64.
    const F2DTModel<uchar> src = In;
    for (int y = 0; y < In.H; ++y)
        for (int x = 0; x < In.W; ++x) {
            const int sx = x + dx, sy = y + dy;
            int t = 64;
            if (sx >= 0 && sx < In.W && sy >= 0 && sy < In.H) t = src(sy, sx) == 64 ? 65 : src(sy, sx);
            In(y, x) = static_cast<uchar>((src(y, x) + t) / 2);
        }
}

} // namespace

TEST(Blur, IdentitiesLeaveTheImageUnchanged)
{
    F2DTModel<uchar> I = RandomUC(13, 9, 21);
    I(0, 0) = 64;
    I(1, 1) = 65;
    I(2, 2) = 255;
    I(3, 3) = 0;
    const F2DTModel<uchar> orig = I;

    // A zero motion vector, a scale of 1, or a step count of zero or below each leaves the image
    // untouched.
    EXPECT_TRUE(MotionBlur(I, 0, 0, 5));
    EXPECT_EQ(Values(I), Values(orig));
    EXPECT_TRUE(ZoomBlur(I, 4, 3, 1.0, 5));
    EXPECT_EQ(Values(I), Values(orig));
    EXPECT_TRUE(MotionBlur(I, 7, -3, 0));
    EXPECT_EQ(Values(I), Values(orig));
    EXPECT_TRUE(ZoomBlur(I, 4, 3, 2.0, -1));
    EXPECT_EQ(Values(I), Values(orig));
}

TEST(Blur, MotionBlurStepOffsets)
{
    struct Case {
        int vX, vY, nbite;
        std::vector<std::pair<int, int>> offsets;  // (dx, dy) of steps 1 ... nbite
    };
    // Step k shifts by k * v / nbite truncated toward zero: 10/4 gives 2.5, 5, 7.5, 10, so 2, 5,
    // 7, 10; -2.5 becomes -2; 7/3 gives 2, 4, 7.
    const std::vector<Case> cases = {
        {10, 0, 4, {{2, 0}, {5, 0}, {7, 0}, {10, 0}}},
        {-10, 0, 4, {{-2, 0}, {-5, 0}, {-7, 0}, {-10, 0}}},
        {0, 7, 3, {{0, 2}, {0, 4}, {0, 7}}},
        {3, -5, 2, {{1, -2}, {3, -5}}},
    };
    for (const Case& c : cases) {
        const F2DTModel<uchar> I = RandomUC(17, 11, 31);
        F2DTModel<uchar> expected = I;
        // The steps apply one after another to the image as already blended.
        for (auto [dx, dy] : c.offsets) ShiftBlendStep(expected, dx, dy);
        F2DTModel<uchar> got = I;
        EXPECT_TRUE(MotionBlur(got, c.vX, c.vY, c.nbite));
        EXPECT_EQ(Values(got), Values(expected)) << c.vX << " " << c.vY << " " << c.nbite;
    }
}

TEST(Blur, MotionBlurLastColumnsMeetTheFillAtEveryStep)
{
    // Every step shifts by at least 2 columns, so columns 14 and 15 blend only with the fill at
    // each step.
    F2DTModel<uchar> I = Filled<uchar>(16, 2, 0);
    MotionBlur(I, 10, 0, 4);
    // Columns reached by no shifted copy: 0 -> 32 -> 48 -> 56 -> 60.
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(I(y, 15), 60);
        EXPECT_EQ(I(y, 14), 60);
    }
}

TEST(Blur, ZoomBlurMagnifiesAboutTheCentre)
{
    const F2DTModel<uchar> I = RandomUC(8, 6, 41);

    // vscale 2 about (0, 0): the top-left quarter, magnified twice.
    F2DTModel<uchar> A = I;
    EXPECT_TRUE(ZoomBlur(A, 0, 0, 2.0, 1));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // Scale 2 about (0, 0) reads its source at (y/2, x/2), with integer division.
            const int s = I(y / 2, x / 2) == 64 ? 65 : I(y / 2, x / 2);
            EXPECT_EQ(A(y, x), (I(y, x) + s) / 2) << y << "," << x;
        }

    // vscale 0.5 about (4, 2): the image halved, its corner at (2, 1), the
    // rest filled; the centre keeps its place.
    F2DTModel<uchar> B = I;
    EXPECT_TRUE(ZoomBlur(B, 4, 2, 0.5, 1));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // Scale 0.5 about (4, 2) reads (x - 2) * 2, (y - 1) * 2, so x = 4, y = 2 maps to
            // itself and columns 0..1 and row 0 read outside and take the fill.
            const int sx = (x - 2) * 2, sy = (y - 1) * 2;
            int t = 64;
            if (sx >= 0 && sx < 8 && sy >= 0 && sy < 6) t = I(sy, sx) == 64 ? 65 : I(sy, sx);
            EXPECT_EQ(B(y, x), (I(y, x) + t) / 2) << y << "," << x;
        }
    EXPECT_EQ(B(2, 4), I(2, 4));
}

TEST(Blur, ZoomBlurStepsCompound)
{
    // Two steps of 2 about (0, 0): scale 2 then 4, each on the image as
    // blended before.
    const F2DTModel<uchar> I = RandomUC(16, 8, 51);
    F2DTModel<uchar> expected = I;
    // Step k uses scale 2^k about the centre (2, then 4), each read from the image as blended by
    // the step before.
    for (int f : {2, 4}) {
        const F2DTModel<uchar> src = expected;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const int v = src(y / f, x / f);
                expected(y, x) = static_cast<uchar>((src(y, x) + (v == 64 ? 65 : v)) / 2);
            }
    }
    F2DTModel<uchar> got = I;
    ZoomBlur(got, 0, 0, 2.0, 2);
    EXPECT_EQ(Values(got), Values(expected));
}
