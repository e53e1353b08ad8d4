/*
 * Checks lumen's element-type conversions between 8-bit, int, float, double and complex arrays in
 * 1-D, 2-D, 3-D and SuperF3DTModel form, along with complex-part extraction and in-place
 * normalisation. Image from the fixtures header builds 2-D inputs, Volume and Blocked put the same
 * values into the two 3-D forms, and the Values overloads flatten any result into a vector so all
 * shapes share one expected list. The outputs start empty or wrongly sized, and each conversion
 * must return true and take its shape from the input. Inputs are chosen so that widenings,
 * saturating narrowings, 8-bit stretches and NaN handling all have exact expected results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "lumen/lumen.hpp"
#include "image_fixtures.hpp"

using namespace lumen;

namespace {

using lumen_test::Image;


// A W x 1 x Z volume (Z = 2 when the values split evenly) in both 3-D forms.
template <class T>
F3DTModel<T> Volume(const std::vector<T>& v)
{
    F3DTModel<T> V;
    // Z is 2 for an even count, so {3, 0, 255, 9} becomes W 2, H 1, Z 2. An odd count, such as one
    // value, stays one page. Values go into data in flat order.
    const std::int64_t Z = v.size() % 2 == 0 ? 2 : 1;
    Resize(V, static_cast<std::int64_t>(v.size()) / Z, 1, Z);
    for (std::size_t i = 0; i < v.size(); ++i) V.data[i] = v[i];
    return V;
}
template <class T>
SuperF3DTModel<T> Blocked(const std::vector<T>& v)
{
    SuperF3DTModel<T> V;
    const int Z = v.size() % 2 == 0 ? 2 : 1;
    Resize(V, static_cast<int>(v.size()) / Z, 1, Z);
    // Filled through the flat index operator rather than data, so values land in the same logical
    // order that Values reads back.
    for (std::size_t i = 0; i < v.size(); ++i) V(static_cast<std::int64_t>(i)) = v[i];
    return V;
}

template <class T>
std::vector<T> Values(const F2DTModel<T>& A) { return std::vector<T>(A.data, A.data + static_cast<std::ptrdiff_t>(A.W) * A.H); }
template <class T>
std::vector<T> Values(const F3DTModel<T>& A) { return std::vector<T>(A.data, A.data + A.W * A.H * A.Z); }
template <class T>
std::vector<T> Values(const SuperF3DTModel<T>& A)
{
    std::vector<T> r;
    for (std::int64_t p = 0; p < A.W * A.H * A.Z; ++p) r.push_back(A(p));
    return r;
}
template <class T>
std::vector<T> Values(const FDTModel<T>& A) { return std::vector<T>(A.data, A.data + A.W); }

// Widened to int so that gtest prints numbers rather than characters.
std::vector<int> Ints(const std::vector<uchar>& v) { return std::vector<int>(v.begin(), v.end()); }

constexpr float kFltMax = std::numeric_limits<float>::max();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(ExactConversions, WidenEveryElementAndTakeTheInputShape)
{
    const F2DTModel<uchar> U = Image<uchar>({0, 7, 200, 255, 1, 2}, 3);
    F2DTModel<int> Ri(9, 9);
    F2DTModel<float> Rf;
    F2DTModel<double> Rd;
    F2DTModel<CompX> Rc;
    // Ri starts as 9 x 9 and must be reshaped to 3 x 2.
    ASSERT_TRUE(F2UCToF2I(U, Ri));
    ASSERT_TRUE(F2UCtoF2F(U, Rf));
    ASSERT_TRUE(F2UCToF2D(U, Rd));
    ASSERT_TRUE(F2UCToF2CX(U, Rc));
    EXPECT_EQ(Ri.W, 3);
    EXPECT_EQ(Ri.H, 2);
    // 12 is 3 ints of 4 bytes, so rows have no padding.
    EXPECT_EQ(Ri.Wstride, 3 * 4);
    EXPECT_EQ(Values(Ri), (std::vector<int>{0, 7, 200, 255, 1, 2}));
    EXPECT_EQ(Values(Rf), (std::vector<float>{0, 7, 200, 255, 1, 2}));
    EXPECT_EQ(Values(Rd), (std::vector<double>{0, 7, 200, 255, 1, 2}));
    EXPECT_EQ(Rc.data[2], CompX(200.0, 0.0));

    // int to float rounds to nearest, ties to even; int to double is exact.
    const F2DTModel<int> I = Image<int>({16777217, 16777219, -2147483647 - 1, 2147483647});
    ASSERT_TRUE(F2ItoF2F(I, Rf));
    EXPECT_EQ(Values(Rf), (std::vector<float>{16777216.0f, 16777220.0f, -2147483648.0f, 2147483648.0f}));
    ASSERT_TRUE(F2ItoF2D(I, Rd));
    EXPECT_EQ(Values(Rd), (std::vector<double>{16777217.0, 16777219.0, -2147483648.0, 2147483647.0}));

    ASSERT_TRUE(F2FtoF2D(Image<float>({0.1f, -3.5f}), Rd));
    // 0.1f widens exactly to its float value, which is not the double 0.1.
    EXPECT_EQ(Values(Rd), (std::vector<double>{static_cast<double>(0.1f), -3.5}));
    ASSERT_TRUE(F2DToF2CX(Image<double>({-2.25}), Rc));
    EXPECT_EQ(Rc.data[0], CompX(-2.25, 0.0));
}

TEST(ExactConversions, VolumesAndBlockedVolumes)
{
    const std::vector<uchar> u{3, 0, 255, 9};
    F3DTModel<int> Vi;
    F3DTModel<float> Vf;
    F3DTModel<double> Vd;
    F3DTModel<CompX> Vc;
    ASSERT_TRUE(F3UCToF3I(Volume(u), Vi));
    ASSERT_TRUE(F3UCtoF3F(Volume(u), Vf));
    ASSERT_TRUE(F3UCToF3D(Volume(u), Vd));
    ASSERT_TRUE(F3UCToF3CX(Volume(u), Vc));
    EXPECT_EQ(Vi.W, 2);
    EXPECT_EQ(Vi.Z, 2);
    EXPECT_EQ(Values(Vi), (std::vector<int>{3, 0, 255, 9}));
    EXPECT_EQ(Values(Vf), (std::vector<float>{3, 0, 255, 9}));
    EXPECT_EQ(Values(Vd), (std::vector<double>{3, 0, 255, 9}));
    EXPECT_EQ(Vc.data[3], CompX(9, 0));
    ASSERT_TRUE(F3ItoF3F(Volume<int>({16777217, 5}), Vf));
    EXPECT_EQ(Values(Vf), (std::vector<float>{16777216.0f, 5.0f}));
    ASSERT_TRUE(F3ItoF3D(Volume<int>({16777217, 5}), Vd));
    EXPECT_EQ(Values(Vd), (std::vector<double>{16777217.0, 5.0}));
    ASSERT_TRUE(F3FtoF3D(Volume<float>({1.5f, -0.25f}), Vd));
    EXPECT_EQ(Values(Vd), (std::vector<double>{1.5, -0.25}));

    SuperF3DTModel<int> Si;
    SuperF3DTModel<float> Sf;
    SuperF3DTModel<double> Sd;
    SuperF3DTModel<CompX> Sc;
    ASSERT_TRUE(SF3UCtoSF3I(Blocked(u), Si));
    ASSERT_TRUE(SF3UCtoSF3F(Blocked(u), Sf));
    ASSERT_TRUE(SF3UCtoSF3D(Blocked(u), Sd));
    ASSERT_TRUE(SF3UCtoSF3CX(Blocked(u), Sc));
    EXPECT_EQ(Si.W, 2);
    EXPECT_EQ(Si.Z, 2);
    EXPECT_EQ(Values(Si), (std::vector<int>{3, 0, 255, 9}));
    EXPECT_EQ(Values(Sf), (std::vector<float>{3, 0, 255, 9}));
    EXPECT_EQ(Values(Sd), (std::vector<double>{3, 0, 255, 9}));
    // Element 1 is the 0 input, with imaginary part 0 like every converted value.
    EXPECT_EQ(Sc(1), CompX(0, 0));
    EXPECT_EQ(Sc(2), CompX(255, 0));
    ASSERT_TRUE(SF3ItoSF3F(Blocked<int>({16777219, -1}), Sf));
    EXPECT_EQ(Values(Sf), (std::vector<float>{16777220.0f, -1.0f}));
    ASSERT_TRUE(SF3ItoSF3D(Blocked<int>({16777219, -1}), Sd));
    EXPECT_EQ(Values(Sd), (std::vector<double>{16777219.0, -1.0}));
    ASSERT_TRUE(SF3FtoSF3D(Blocked<float>({0.5f}), Sd));
    EXPECT_EQ(Values(Sd), (std::vector<double>{0.5}));
}

TEST(ToFloat, OverflowSaturatesAndNaNStays)
{
    // ±1e39 lie beyond the float range, so they must become ±FLT_MAX rather than infinities.
    const std::vector<double> in{1e39, -1e39, 0.1, kNaN};
    F2DTModel<float> R2;
    F3DTModel<float> R3;
    SuperF3DTModel<float> RS;
    ASSERT_TRUE(F2DtoF2F(Image(in), R2));
    ASSERT_TRUE(F3DtoF3F(Volume(in), R3));
    ASSERT_TRUE(SF3DtoSF3F(Blocked(in), RS));
    // All three shapes must give the same four results.
    for (const std::vector<float>& out : {Values(R2), Values(R3), Values(RS)}) {
        EXPECT_EQ(out[0], kFltMax);
        EXPECT_EQ(out[1], -kFltMax);
        EXPECT_EQ(out[2], 0.1f);
        EXPECT_TRUE(std::isnan(out[3]));
    }
}

TEST(ToInt, SaturatingTruncationKeepsTheSign)
{
    // Values exact in float and double.
    const std::vector<double> in{3.0e9, -3.0e9, -2.75, 2.75, 16777216.0, -0.5, 2147483520.0};
    // Truncation goes toward zero, so -2.75 gives -2 and -0.5 gives 0. ±3e9 clamp to INT_MAX and
    // INT_MIN. 2147483520 is 2^31 - 128, the largest float below 2^31, and converts exactly.
    const std::vector<int> expected{2147483647, -2147483647 - 1, -2, 2, 16777216, 0, 2147483520};
    // A float copy of in; every value is exact in float, so both sources share one expected list.
    const std::vector<float> inf(in.begin(), in.end());
    F2DTModel<int> R2;
    F3DTModel<int> R3;
    SuperF3DTModel<int> RS;
    ASSERT_TRUE(F2DtoF2I(Image(in), R2));
    EXPECT_EQ(Values(R2), expected);
    ASSERT_TRUE(F2FtoF2I(Image(inf), R2));
    EXPECT_EQ(Values(R2), expected);
    ASSERT_TRUE(F3DtoF3I(Volume(in), R3));
    EXPECT_EQ(Values(R3), expected);
    ASSERT_TRUE(F3FtoF3I(Volume(inf), R3));
    EXPECT_EQ(Values(R3), expected);
    ASSERT_TRUE(SF3DtoSF3I(Blocked(in), RS));
    EXPECT_EQ(Values(RS), expected);
    ASSERT_TRUE(SF3FtoSF3I(Blocked(inf), RS));
    EXPECT_EQ(Values(RS), expected);

    // A double is truncated from its own value, not through float.
    ASSERT_TRUE(F3DtoF3I(Volume<double>({16777217.0, -16777217.9}), R3));
    EXPECT_EQ(Values(R3), (std::vector<int>{16777217, -16777217}));
    // NaN stores 0.
    ASSERT_TRUE(F2DtoF2I(Image<double>({kNaN, 1.0}), R2));
    EXPECT_EQ(Values(R2), (std::vector<int>{0, 1}));
}

TEST(F2FtoF2I_2, StretchesOnto16Bits)
{
    F2DTModel<int> R;
    // min..max maps onto 0..65535 with truncation: for 1..3, 2 gives 65535 * 0.5 = 32767.5, stored
    // as 32767.
    ASSERT_TRUE(F2FtoF2I_2(Image<float>({1.0f, 2.0f, 3.0f}), R));
    EXPECT_EQ(Values(R), (std::vector<int>{0, 32767, 65535}));
    ASSERT_TRUE(F2FtoF2I_2(Image<float>({-1.0f, 3.0f, 0.0f, 2.0f}, 2), R));
    EXPECT_EQ(R.H, 2);
    // The range is -1..3, span 4: 0 gives 65535 * 0.25 = 16383.75 and 2 gives 65535 * 0.75 =
    // 49151.25, both truncated.
    EXPECT_EQ(Values(R), (std::vector<int>{0, 65535, 16383, 49151}));
    // Constant input and NaN store 0.
    ASSERT_TRUE(F2FtoF2I_2(Image<float>({4.0f, 4.0f}), R));
    EXPECT_EQ(Values(R), (std::vector<int>{0, 0}));
    ASSERT_TRUE(F2FtoF2I_2(Image<float>({std::nanf(""), 0.0f, 1.0f}), R));
    // NaN stays out of the range, which comes from 0 and 1 only.
    EXPECT_EQ(Values(R), (std::vector<int>{0, 0, 65535}));
}

TEST(StretchTo8Bits, InexactFactorPutsTheMaximumOn254)
{
    struct Case { int top; int level; };
    // top is the maximum and level what it must become. The factor 255 / top is computed once, and
    // for 25 it is the inexact 10.2, so 25 * factor falls just below 255 and truncates to 254. 51
    // gives the exact 5, and 7 still reaches 255.
    for (const Case c : {Case{25, 254}, Case{51, 255}, Case{7, 255}}) {
        F3DTModel<uchar> R;
        SuperF3DTModel<uchar> RS;
        const std::vector<int> vi{0, c.top};
        ASSERT_TRUE(F3ItoF3UC(Volume(vi), R));
        EXPECT_EQ(Ints(Values(R)), (std::vector<int>{0, c.level})) << c.top;
        ASSERT_TRUE(SF3ItoSF3UC(Blocked(vi), RS));
        EXPECT_EQ(Ints(Values(RS)), (std::vector<int>{0, c.level})) << c.top;
        const std::vector<double> vd{0.0, static_cast<double>(c.top)};
        ASSERT_TRUE(F3DtoF3UC(Volume(vd), R));
        EXPECT_EQ(Ints(Values(R)), (std::vector<int>{0, c.level})) << c.top;
        ASSERT_TRUE(SF3DtoSF3UC(Blocked(vd), RS));
        EXPECT_EQ(Ints(Values(RS)), (std::vector<int>{0, c.level})) << c.top;
    }
    // For float sources the factor is rounded to single precision: 255 / 7
    // rounded to float makes 7 land on 254 where the double factor gives 255.
    F3DTModel<uchar> R;
    SuperF3DTModel<uchar> RS;
    ASSERT_TRUE(F3FtoF3UC(Volume<float>({0.0f, 7.0f}), R));
    EXPECT_EQ(Ints(Values(R)), (std::vector<int>{0, 254}));
    ASSERT_TRUE(SF3FtoSF3UC(Blocked<float>({0.0f, 7.0f}), RS));
    EXPECT_EQ(Ints(Values(RS)), (std::vector<int>{0, 254}));
}

TEST(StretchTo8Bits, OneDimensionalAndDegenerateInputs)
{
    // R starts with 17 elements and must come back with the input's length, 2 and then 3.
    FDTModel<uchar> R(17);
    FDTModel<double> I(2);
    I[0] = -3.0;
    I[1] = -1.0;
    ASSERT_TRUE(FDtoFUC(I, R));
    EXPECT_EQ(Ints(Values(R)), (std::vector<int>{0, 255}));
    Resize(I, 3);
    I[0] = -3.0;
    I[1] = -2.0;
    I[2] = -1.0;
    ASSERT_TRUE(FDtoFUC(I, R));
    // -3..-1 spans 2, factor 127.5, so -2 maps to 127.5, stored as 127.
    EXPECT_EQ(Ints(Values(R)), (std::vector<int>{0, 127, 255}));

    // Constant inputs store 0; NaN stores 0 and takes no part in the range.
    F3DTModel<uchar> R3;
    ASSERT_TRUE(F3DtoF3UC(Volume<double>({5, 5, 5, 5}), R3));
    EXPECT_EQ(Ints(Values(R3)), (std::vector<int>{0, 0, 0, 0}));
    // A single value is a constant input, so it stores 0.
    ASSERT_TRUE(F3ItoF3UC(Volume<int>({-7}), R3));
    EXPECT_EQ(Ints(Values(R3)), (std::vector<int>{0}));
    ASSERT_TRUE(F3DtoF3UC(Volume<double>({kNaN, 10, 20, 30}), R3));
    // Without NaN the range is 10..30, factor 12.75, so 20 maps to 127.5, stored as 127.
    EXPECT_EQ(Ints(Values(R3)), (std::vector<int>{0, 0, 127, 255}));
    ASSERT_TRUE(F3FtoF3UC(Volume<float>({std::nanf(""), 10, 20, 30}), R3));
    EXPECT_EQ(Ints(Values(R3)), (std::vector<int>{0, 0, 127, 255}));
    // Full int range: no overflow in the range or the products.
    ASSERT_TRUE(F3ItoF3UC(Volume<int>({-2147483647 - 1, 2147483647}), R3));
    // The span is 2^32 - 1, which needs more than int, and the factor is 255 / 4294967295.
    EXPECT_EQ(Ints(Values(R3)), (std::vector<int>{0, 255}));
}

TEST(ComplexParts, RealImaginaryModulusInEveryShape)
{
    // 3 + 4i and -5 + 12i have exact moduli 5 and 13. The expected infinity for 1e200 + 1e200i
    // pins that the squares overflow rather than being rescaled as std::hypot would do.
    const std::vector<CompX> c{CompX(3, 4), CompX(-5, 12), CompX(1e200, 1e200), CompX(0, -2)};
    const std::vector<double> re{3, -5, 1e200, 0}, im{4, 12, 1e200, -2};
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> md{5, 13, inf, 2};

    F2DTModel<double> R2;
    // With width 2 the four values form a 2 x 2 image.
    ASSERT_TRUE(GetRe(Image(c, 2), R2));
    EXPECT_EQ(Values(R2), re);
    EXPECT_EQ(R2.H, 2);
    ASSERT_TRUE(GetIm(Image(c, 2), R2));
    EXPECT_EQ(Values(R2), im);
    ASSERT_TRUE(GetMod(Image(c, 2), R2));
    EXPECT_EQ(Values(R2), md);

    F3DTModel<double> R3;
    ASSERT_TRUE(GetRe(Volume(c), R3));
    EXPECT_EQ(Values(R3), re);
    ASSERT_TRUE(GetIm(Volume(c), R3));
    EXPECT_EQ(Values(R3), im);
    ASSERT_TRUE(GetMod(Volume(c), R3));
    EXPECT_EQ(Values(R3), md);

    SuperF3DTModel<double> RS;
    ASSERT_TRUE(GetRe(Blocked(c), RS));
    EXPECT_EQ(Values(RS), re);
    ASSERT_TRUE(GetIm(Blocked(c), RS));
    EXPECT_EQ(Values(RS), im);
    ASSERT_TRUE(GetMod(Blocked(c), RS));
    EXPECT_EQ(Values(RS), md);
}

TEST(GetMinMaxCompX, LooksOnlyAtRealParts)
{
    struct Case { std::vector<CompX> c; double vmin, vmax; };
    // First case: equal real parts with very different imaginary parts give min = max = -5.
    // Second: the NaN real part is skipped and the imaginary ±1e9 are ignored, giving -1..7.
    const std::vector<Case> cases{
        {{CompX(-5, 100), CompX(-5, -100)}, -5, -5},
        {{CompX(2, 0), CompX(-1, 1e9), CompX(kNaN, 0), CompX(7, -1e9)}, -1, 7},
    };
    for (const Case& k : cases) {
        double a = 0, b = 0;
        ASSERT_TRUE(GetMinMaxCompX(Image(k.c), a, b));
        EXPECT_EQ(a, k.vmin);
        EXPECT_EQ(b, k.vmax);
        a = b = 0;
        ASSERT_TRUE(GetMinMaxCompX(Volume(k.c), a, b));
        EXPECT_EQ(a, k.vmin);
        EXPECT_EQ(b, k.vmax);
        a = b = 0;
        ASSERT_TRUE(GetMinMaxCompX(Blocked(k.c), a, b));
        EXPECT_EQ(a, k.vmin);
        EXPECT_EQ(b, k.vmax);
    }
    // Nothing to look at: the start values remain.
    SuperF3DTModel<CompX> empty;
    double a = 0, b = 0;
    ASSERT_TRUE(GetMinMaxCompX(empty, a, b));
    // An empty input sets the outputs to the search's start values, +DBL_MAX and -DBL_MAX, over
    // the caller's zeros, and still returns true.
    EXPECT_EQ(a, std::numeric_limits<double>::max());
    EXPECT_EQ(b, -std::numeric_limits<double>::max());
}

TEST(InPlaceNormalisation, NormEntre0et1AndCorrMoy)
{
    F2DTModel<double> I = Image<double>({2.0, 4.0, 6.0});
    ASSERT_TRUE(NormEntre0et1(I));
    // (x - 2) / 4 for the span 2..6.
    EXPECT_EQ(Values(I), (std::vector<double>{0.0, 0.5, 1.0}));
    F2DTModel<double> C = Image<double>({3.0, 3.0});
    // A constant image gives false and leaves its values as they were.
    EXPECT_FALSE(NormEntre0et1(C));
    EXPECT_EQ(Values(C), (std::vector<double>{3.0, 3.0}));

    F2DTModel<double> M = Image<double>({1.0, 2.0, 6.0});
    ASSERT_TRUE(CorrMoy(M));
    // The mean 3 is subtracted from each value.
    EXPECT_EQ(Values(M), (std::vector<double>{-2.0, -1.0, 3.0}));
    F2DTModel<double> E;
    Resize(E, 0, 3);
    // A 0 x 3 image has no mean, so the call gives false.
    EXPECT_FALSE(CorrMoy(E));
}

TEST(InPlaceNormalisation, NormOf8BitImages)
{
    F2DTModel<uchar> I = Image<uchar>({10, 20, 10, 15});
    ASSERT_TRUE(Norm(I));
    // Span 10..20: 15 maps to 5 * 255 / 10 = 127.5, stored as 127.
    EXPECT_EQ(Ints(Values(I)), (std::vector<int>{0, 255, 0, 127}));
    F2DTModel<uchar> C = Image<uchar>({9, 9, 9});
    EXPECT_FALSE(Norm(C));
    EXPECT_EQ(Ints(Values(C)), (std::vector<int>{9, 9, 9}));
    // Multiply before dividing: the span 0..25 still maps its maximum to 255.
    F2DTModel<uchar> S = Image<uchar>({0, 25});
    ASSERT_TRUE(Norm(S));
    // Dividing first would give 255 / 25 = 10 in integers, so 25 would map to 250.
    EXPECT_EQ(Ints(Values(S)), (std::vector<int>{0, 255}));
}

TEST(InPlaceNormalisation, NormOfColourPlanesClampsEachChannel)
{
    // Greys 30, 90, 90; the red of the third pixel maps above 255.
    F2DTModel<uchar> IR = Image<uchar>({30, 90, 120});
    F2DTModel<uchar> IG = Image<uchar>({30, 90, 60});
    F2DTModel<uchar> IB = Image<uchar>({30, 90, 90});
    ASSERT_TRUE(Norm(IR, IG, IB));
    // The numbers fit a grey that is the mean of the three channels, range 30..90. Red 120 gives
    // 90 * 255 / 60 = 382, clamped to 255; green 60 gives 127.5, stored as 127.
    EXPECT_EQ(Ints(Values(IR)), (std::vector<int>{0, 255, 255}));
    EXPECT_EQ(Ints(Values(IG)), (std::vector<int>{0, 255, 127}));
    EXPECT_EQ(Ints(Values(IB)), (std::vector<int>{0, 255, 255}));

    // A channel below the darkest grey clamps at 0.
    F2DTModel<uchar> R2 = Image<uchar>({0, 200}), G2 = Image<uchar>({60, 200}), B2 = Image<uchar>({60, 200});
    ASSERT_TRUE(Norm(R2, G2, B2));  // greys 40, 200
    EXPECT_EQ(Ints(Values(R2)), (std::vector<int>{0, 255}));
    EXPECT_EQ(Ints(Values(G2)), (std::vector<int>{31, 255}));  // (60 - 40) * 255 / 160 = 31.875

    // Constant grey: nothing changes.
    F2DTModel<uchar> R3 = Image<uchar>({0, 3}), G3 = Image<uchar>({3, 0}), B3 = Image<uchar>({0, 0});
    // Greys are (0 + 3 + 0) / 3 = 1 and (3 + 0 + 0) / 3 = 1, a constant, so the call gives false.
    EXPECT_FALSE(Norm(R3, G3, B3));
    EXPECT_EQ(Ints(Values(R3)), (std::vector<int>{0, 3}));
    // Planes smaller than the red one are refused rather than overrun.
    F2DTModel<uchar> R4 = Image<uchar>({0, 100, 200}), G4 = Image<uchar>({0, 100}), B4 = Image<uchar>({0, 100, 200});
    // G4 has 2 values where R4 has 3, and R4 is left as it was.
    EXPECT_FALSE(Norm(R4, G4, B4));
    EXPECT_EQ(Ints(Values(R4)), (std::vector<int>{0, 100, 200}));
}

namespace {
// Long inputs with NaN, infinities, out-of-range and negative values, so that
// the vector loops (not only their scalar tails) are checked.
std::vector<double> LongMixed(int n)
{
    std::vector<double> v;
    // A xorshift with shifts 13, 17 and 5, so the sequence is the same on every run.
    unsigned x = 2463534242u;
    for (int i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Values lie in about -142857..142857 in steps of 1/7. Every 97th, 101st and 103rd
        // position becomes NaN, 5e9 or -5e9.
        double d = (static_cast<double>(x % 2000001u) - 1000000.0) / 7.0;
        if (i % 97 == 3) d = kNaN;
        if (i % 101 == 5) d = 5e9;
        if (i % 103 == 7) d = -5e9;
        v.push_back(d);
    }
    return v;
}
} // namespace

TEST(LongInputs, SaturatingTruncationElementByElement)
{
    // 1003 is odd, so Volume makes one page of 1003 values, which is not a multiple of 2, 4, 8 or
    // 16, leaving a scalar tail.
    const std::vector<double> v = LongMixed(1003);
    const std::vector<float> vf(v.begin(), v.end());
    F2DTModel<int> R;
    ASSERT_TRUE(F2DtoF2I(Image(v), R));
    F2DTModel<int> Rf;
    ASSERT_TRUE(F2FtoF2I(Image(vf), Rf));
    // The expected rule: NaN gives 0, values beyond int clamp to its ends, and all others truncate
    // toward zero.
    auto rule = [](double d) -> long long {
        if (std::isnan(d)) return 0;
        if (d > 2147483647.0) return 2147483647;
        if (d < -2147483648.0) return -2147483648LL;
        return static_cast<long long>(std::trunc(d));
    };
    for (std::size_t i = 0; i < v.size(); ++i) {
        ASSERT_EQ(R.data[i], rule(v[i])) << i;
        // The float path is checked against the float-rounded value, not the original double.
        ASSERT_EQ(Rf.data[i], rule(static_cast<double>(vf[i]))) << i;
    }
}

TEST(LongInputs, StretchElementByElement)
{
    const std::vector<double> v = LongMixed(1003);
    // NaN comparisons are false, so NaN never changes mn or mx. The range runs from -5e9 to 5e9.
    double mn = 1.7976931348623157e308, mx = -1.7976931348623157e308;
    for (const double d : v) {
        if (d > mx) mx = d;
        if (d < mn) mn = d;
    }
    const double factor = 255.0 / (mx - mn);
    F3DTModel<uchar> R;
    ASSERT_TRUE(F3DtoF3UC(Volume(v), R));
    int tops = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // No clamp in the expected value: at mx the product must come out at 255, which tops
        // confirms happened.
        const int expected = std::isnan(v[i]) ? 0 : static_cast<int>(std::trunc((v[i] - mn) * factor));
        ASSERT_EQ(R.data[i], expected) << i;
        tops += R.data[i] == 255 ? 1 : 0;
    }
    EXPECT_GT(tops, 0);

    // Float: the factor rounded to single precision.
    const std::vector<float> vf(v.begin(), v.end());
    // Mirrors the float path: ends rounded to float, and the factor computed in double and then
    // rounded to float.
    const double ffactor = static_cast<float>(255.0 / (static_cast<double>(static_cast<float>(mx)) -
                                                       static_cast<double>(static_cast<float>(mn))));
    ASSERT_TRUE(F3FtoF3UC(Volume(vf), R));
    for (std::size_t i = 0; i < vf.size(); ++i) {
        const double t = (static_cast<double>(vf[i]) - static_cast<double>(static_cast<float>(mn))) * ffactor;
        // The clamp is needed because the float-rounded factor can put the maximum slightly above
        // 255, which must store 255.
        const int expected = std::isnan(t) ? 0 : std::min(255, static_cast<int>(std::trunc(t)));
        ASSERT_EQ(R.data[i], expected) << i;
    }
}
