// Compares the display mapping, the 8-bit stretches and the 16-bit stretch with
// plain one-element-at-a-time reference computations of their rules, on
// pseudo-random data of awkward lengths, with exclusion and histogram clipping.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "lumen/lumen.hpp"

namespace {

using lumen::F2DTModel;
using lumen::F3DTModel;
using lumen::uchar;

// The height is size / W, so callers keep the length a multiple of W.
template <class T>
F2DTModel<T> Image(const std::vector<T>& v, int W)
{
    F2DTModel<T> I(W, static_cast<int>(v.size()) / W);
    for (std::size_t i = 0; i < v.size(); ++i) I.data[i] = v[i];
    return I;
}

template <class T>
std::vector<T> Sample(int n, unsigned seed, double lo, double hi)
{
    std::vector<T> v(static_cast<std::size_t>(n));
    // The multiplicative hash spreads neighbouring seeds far apart before the LCG runs.
    unsigned x = seed * 2654435761u + 1u;
    for (auto& e : v) {
        x = x * 1664525u + 1013904223u;
        // The top 24 bits over 2^24 give r in [0, 1).
        const double r = static_cast<double>(x >> 8) / 16777216.0;
        double d = lo + r * (hi - lo);
        // Outliers land far outside [lo, hi] so that they dominate an automatic window and give
        // the clipping something to cut.
        if ((x & 31) == 5) d = hi * 40.0;  // a few outliers above
        if ((x & 31) == 6) d = lo - (hi - lo) * 3.0;  // and below
        if ((x & 15) == 7) d = 64.0;  // a common background level
        // Bytes are clamped to 0..255 before the conversion, which would otherwise be undefined
        // for out-of-range doubles; ints truncate toward zero.
        if constexpr (std::is_same_v<T, uchar>)
            e = static_cast<uchar>(std::min(255.0, std::max(0.0, d)));
        else if constexpr (std::is_same_v<T, int>)
            e = static_cast<int>(d);
        else
            e = static_cast<T>(d);
    }
    return v;
}

// Scan start values (lowest, highest) of each element type.
template <class T>
constexpr double Lowest()
{
    // For float and double, lowest() is the most negative finite value, unlike min(), which is the
    // smallest positive normal.
    if constexpr (std::is_same_v<T, uchar>) return 0.0;
    else return static_cast<double>(std::numeric_limits<T>::lowest());
}
template <class T>
constexpr double Highest()
{
    return static_cast<double>(std::numeric_limits<T>::max());
}

// Saturation at the top is tested first, so +inf gives 255; NaN fails t > 0 and gives 0; otherwise
// the result is truncated, so 254.999 gives 254.
int Level(double v, double vmin, double factor)
{
    const double t = (v - vmin) * factor;
    if (t >= 255.0) return 255;
    if (!(t > 0.0)) return 0;
    return static_cast<int>(t);
}

// The display mapping written out step by step, for finite data.
template <class T>
std::vector<int> Reference(const std::vector<T>& in, bool scale, double vmin, double vmax, bool exclude,
                           double valexc, double decalMin, double decalMax)
{
    // With scale set, the window is taken from the data's extremes, leaving out the excluded
    // value; otherwise vmin and vmax are used as given, even when inverted.
    double VMIN = vmin, VMAX = vmax;
    if (scale) {
        double mx = Lowest<T>(), mn = Highest<T>();
        for (const T e : in) {
            const double v = static_cast<double>(e);
            if (exclude && v == valexc) continue;
            if (v > mx) mx = v;
            if (v < mn) mn = v;
        }
        VMIN = mn;
        VMAX = mx;
    }
    double factor = 0.0;
    // A degenerate window gives factor 0, so every level is 0.
    if (VMAX != VMIN) factor = 255.0 / (VMAX - VMIN);
    // Clipping only runs when a fraction is positive and the window has width.
    if ((decalMin > 0.0 || decalMax > 0.0) && VMAX != VMIN) {
        const double VMIN0 = VMIN, VMAX0 = VMAX;
        std::array<int, 256> hist{};
        int count = 0;
        for (const T e : in) {
            const double v = static_cast<double>(e);
            if (exclude && v == valexc) continue;
            const double t = std::trunc((v - VMIN0) * factor);
            // Clamping to ±1e9 before the integer conversion keeps infinities and huge values from
            // overflowing.
            long long b = t > 1e9 ? 1000000000LL : (t < -1e9 ? -1000000000LL : static_cast<long long>(t));
            // A bin equal to the excluded value moves up one before the clamp: with valexc 0, a
            // value half a bin below VMIN truncates to 0 and is counted in bin 1; with valexc 255,
            // bin 255 becomes 256 and is clamped back to 255.
            if (exclude && static_cast<double>(b) == valexc) b = b + 1;
            b = b < 0 ? 0 : (b > 255 ? 255 : b);
            ++hist[static_cast<std::size_t>(b)];
            ++count;
        }
        int kLow = 0, kHigh = 255;
        bool highRan = false, highEmpty = false;
        if (decalMin > 0.0) {
            // The target is count * fraction truncated, e.g. 99 * 0.02 gives 1; a zero target
            // skips this end.
            const long long target = static_cast<long long>(count * decalMin);
            if (target > 0) {
                long long sum = 0;
                // The scan accumulates from bin 0 until the target is met, stopping at 255, so a
                // fraction above 1 never reads past the histogram.
                for (kLow = 0;; ++kLow) {
                    sum += hist[static_cast<std::size_t>(kLow)];
                    if (sum >= target || kLow == 255) break;
                }
                // VMIN moves to the lower edge of bin kLow, e.g. window [0, 255] with kLow 6 gives
                // 6.
                if (kLow > 0) VMIN = ((VMAX0 - VMIN0) * kLow) / 255 + VMIN0;
            }
        }
        if (decalMax > 0.0) {
            const long long target = static_cast<long long>(count * decalMax);
            if (target > 0) {
                highRan = true;
                long long sum = 0;
                // The same scan runs downward from bin 255 and stops at bin 0.
                for (kHigh = 255;; --kHigh) {
                    sum += hist[static_cast<std::size_t>(kHigh)];
                    if (sum >= target || kHigh == 0) break;
                }
                if (kHigh < 255) VMAX = ((VMAX0 - VMIN0) * kHigh) / 255 + VMIN0;
            } else {
                // A positive fraction whose target truncates to zero is recorded, because it
                // changes how a collapsed window is reopened.
                highEmpty = true;
            }
        }
        // When the ends meet, the window reopens one bin above the chosen bin: kHigh if the high
        // scan ran, 256 if its target was zero, else kLow. With [0, 100] and kLow 255 and no high
        // clipping, VMAX = 100 * 256 / 255.
        if (VMAX == VMIN) {
            const int k = highRan ? kHigh : (highEmpty ? 256 : kLow);
            VMAX = ((VMAX0 - VMIN0) * (k + 1)) / 255 + VMIN0;
        }
        // Ends that crossed give a negative factor, so the mapping decreases.
        factor = 255.0 / (VMAX - VMIN);
    }
    std::vector<int> out;
    // Excluded elements store the low 8 bits of valexc's integer part, e.g. 300 gives 44.
    const int excLevel = static_cast<int>(static_cast<long long>(valexc) & 255);
    for (const T e : in) {
        const double v = static_cast<double>(e);
        if (exclude && v == valexc) {
            out.push_back(excLevel);
            continue;
        }
        int l = Level(v, VMIN, factor);
        // A computed level equal to valexc moves up modulo 256, so 255 wraps to 0.
        if (exclude && static_cast<double>(l) == valexc) l = (l + 1) % 256;
        out.push_back(l);
    }
    return out;
}

template <class T>
void CompareWithReference(double lo, double hi)
{
    struct Setting {
        bool scale;
        double vmin, vmax;
        bool exclude;
        double valexc, decalMin, decalMax;
    };
    // The settings cover automatic windows, exclusion, small and large clip fractions, ends that
    // cross (0.6, 0.6), fractions above 1, and given windows that are normal, inverted or
    // degenerate.
    const std::vector<Setting> settings{
        {true, 0, 0, false, 0, 0, 0},
        {true, 0, 0, true, 64, 0, 0},
        {true, 0, 0, false, 0, 0.01, 0.01},
        {true, 0, 0, true, 64, 0.05, 0.2},
        {true, 0, 0, true, 255, 0.3, 0.0},
        {true, 0, 0, true, 0, 0.0, 0.3},
        {true, 0, 0, false, 0, 0.6, 0.6},
        {true, 0, 0, true, 64, 1e-6, 0.9},
        {true, 0, 0, false, 0, 1.5, 2.0},
        {false, lo, hi, true, 64, 0.1, 0.1},
        {false, hi, lo, false, 0, 0.1, 0.05},
        {false, lo, lo, true, 0, 0.1, 0.1},
    };
    for (const int n : {1, 2, 15, 16, 17, 33, 255, 1001, 5000}) {
        for (const int w : {1, 3}) {
            // Lengths that are not a multiple of the width are skipped, so the image holds every
            // sample.
            if (n % w) continue;
            const std::vector<T> v = Sample<T>(n, static_cast<unsigned>(n * 7 + w), lo, hi);
            std::size_t s = 0;
            for (const Setting& c : settings) {
                F2DTModel<uchar> R;
                ASSERT_TRUE(lumen::F2DTtoF2UC<T>(Image(v, w), R, c.scale, c.vmin, c.vmax, c.exclude, c.valexc,
                                                 c.decalMin, c.decalMax));
                ASSERT_EQ(R.W, w);
                ASSERT_EQ(R.H, n / w);
                const std::vector<int> want =
                    Reference(v, c.scale, c.vmin, c.vmax, c.exclude, c.valexc, c.decalMin, c.decalMax);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(R.data[i], want[static_cast<std::size_t>(i)])
                        << "n " << n << " setting " << s << " i " << i;
                ++s;
            }
        }
    }
}

} // namespace

// Each type has its own range; byte samples clamp their outliers to 0 and 255.
TEST(DisplayMappingReference, DoubleImages) { CompareWithReference<double>(-3.5, 1000.25); }
TEST(DisplayMappingReference, FloatImages) { CompareWithReference<float>(-12.75f, 300.5f); }
TEST(DisplayMappingReference, IntImages) { CompareWithReference<int>(-20000, 70000); }
TEST(DisplayMappingReference, ByteImages) { CompareWithReference<uchar>(10, 200); }

// The clipping histogram's bins where its rule is delicate: values on the bin
// edges of a given window, values less than one bin below the window (whose
// integer part is 0, which the exclusion of 0 moves to bin 1) and further
// below, infinities, and the excluded values themselves; at lengths that
// leave vector tails and at one long enough to be cut into bands.
template <class T>
void CompareDelicateBins()
{
    // bin is the width of one histogram bin in data units.
    const double lo = -3.25, hi = 700.5, bin = (hi - lo) / 255;
    for (const int n : {37, 4099, 300001}) {
        std::vector<T> v(static_cast<std::size_t>(n));
        unsigned x = static_cast<unsigned>(n);
        for (auto& e : v) {
            x = x * 1664525u + 1013904223u;
            const int k = static_cast<int>((x >> 8) % 256);
            double d = lo + static_cast<double>(x >> 8) / 16777216.0 * (hi - lo);
            // Nine cases, two of them left at the uniform value: exact bin edges, values half a
            // bin and three bins below the window, both infinities, 64, and 0 or 255.
            switch ((x >> 28) % 9) {
            case 0: d = lo + (hi - lo) * k / 255; break;
            case 1: d = lo - 0.5 * bin; break;
            case 2: d = lo - 3.0 * bin; break;
            case 3: d = std::numeric_limits<double>::infinity(); break;
            case 4: d = -std::numeric_limits<double>::infinity(); break;
            case 5: d = 64.0; break;
            case 6: d = (x & 1) ? 0.0 : 255.0; break;
            default: break;
            }
            // The reference receives the converted values, so float rounding of the edges affects
            // both sides alike.
            e = static_cast<T>(d);
        }
        const auto I = Image(v, 1);
        for (const double valexc : {0.0, 64.0, 255.0})
            for (const auto& [dmin, dmax] : {std::pair{0.02, 0.03}, std::pair{0.6, 0.0}, std::pair{0.0, 0.3}})
                for (const bool exclude : {true, false}) {
                    F2DTModel<uchar> R;
                    // The return value is not checked; the element comparison below is the test.
                    lumen::F2DTtoF2UC<T>(I, R, false, lo, hi, exclude, valexc, dmin, dmax);
                    const std::vector<int> want = Reference(v, false, lo, hi, exclude, valexc, dmin, dmax);
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(R.data[i], want[static_cast<std::size_t>(i)])
                            << "n " << n << " VALEXC " << valexc << " exclude " << exclude << " clip " << dmin << " "
                            << dmax << " i " << i << " v " << static_cast<double>(v[static_cast<std::size_t>(i)]);
                }
    }
}

TEST(DisplayMappingReference, ClippingBinsAtEdgesBelowTheWindowAndInfinite)
{
    CompareDelicateBins<float>();
    CompareDelicateBins<double>();
}

TEST(DisplayMappingReference, MarkerFormsEqualTheTemplateWithoutClipping)
{
    const std::vector<double> d = Sample<double>(301, 11, -40.0, 90.0);
    const std::vector<float> f = Sample<float>(301, 12, -40.0, 90.0);
    const std::vector<int> i = Sample<int>(301, 13, -40.0, 90.0);
    const std::vector<uchar> u = Sample<uchar>(301, 14, 3.0, 90.0);
    for (const bool exclude : {false, true}) {
        F2DTModel<uchar> R;
        // Each call's pair of type extremes (the maximum and the smallest positive normal for
        // floating types) must select the automatic window, as the reference with scale does.
        lumen::F2DtoF2UC(Image(d, 7), R, 1.7976931348623157e+308, 2.2250738585072014e-308, exclude, 64);
        EXPECT_EQ(std::vector<int>(R.data, R.data + d.size()), Reference(d, true, 0, 0, exclude, 64, 0, 0));
        lumen::F2FtoF2UC(Image(f, 7), R, 3.4028234663852886e+38, 1.1754943508222875e-38, exclude, 64);
        EXPECT_EQ(std::vector<int>(R.data, R.data + f.size()), Reference(f, true, 0, 0, exclude, 64, 0, 0));
        lumen::F2ItoF2UC(Image(i, 7), R, 2147483647, -2147483648.0, exclude, 64);
        EXPECT_EQ(std::vector<int>(R.data, R.data + i.size()), Reference(i, true, 0, 0, exclude, 64, 0, 0));
        lumen::F2UCtoF2UC(Image(u, 7), R, 255, 0, exclude, 64);
        EXPECT_EQ(std::vector<int>(R.data, R.data + u.size()), Reference(u, true, 0, 0, exclude, 64, 0, 0));
        // A given window: the float form rounds it to single precision first.
        lumen::F2FtoF2UC(Image(f, 7), R, -0.1, 50.3, exclude, 64);
        EXPECT_EQ(std::vector<int>(R.data, R.data + f.size()),
                  Reference(f, false, static_cast<double>(-0.1f), static_cast<double>(50.3f), exclude, 64, 0, 0));
        lumen::F2DtoF2UC(Image(d, 7), R, -0.1, 50.3, exclude, 64);
        EXPECT_EQ(std::vector<int>(R.data, R.data + d.size()), Reference(d, false, -0.1, 50.3, exclude, 64, 0, 0));
    }
}

namespace {

// Stretch onto 0 ... 255 with the factor computed once (rounded to single
// precision for float data).
template <class T>
std::vector<int> StretchReference(const std::vector<T>& in)
{
    // The extremes are compared as doubles, starting from each type's lowest and highest values.
    T mx = static_cast<T>(Lowest<T>()), mn = static_cast<T>(Highest<T>());
    for (const T v : in) {
        if (static_cast<double>(v) > static_cast<double>(mx)) mx = v;
        if (static_cast<double>(v) < static_cast<double>(mn)) mn = v;
    }
    // No guard for a zero range is needed, because CheckStretch always puts two distinct values in
    // the data.
    double factor = 255.0 / (static_cast<double>(mx) - static_cast<double>(mn));
    // For float data the factor is rounded to single precision, as the conversion under test does.
    if constexpr (std::is_same_v<T, float>) factor = static_cast<double>(static_cast<float>(factor));
    std::vector<int> out;
    for (const T v : in) out.push_back(static_cast<int>((static_cast<double>(v) - static_cast<double>(mn)) * factor));
    return out;
}

template <class T, class F>
void CheckStretch(F convert, double lo, double hi)
{
    for (const int n : {2, 9, 40, 1003}) {
        std::vector<T> v = Sample<T>(n, static_cast<unsigned>(n), lo, hi);
        // Setting lo and hi guarantees at least two distinct values, even for a short vector.
        v[0] = static_cast<T>(lo);
        v[1] = static_cast<T>(hi);
        F3DTModel<T> I;
        // The volume is 1 x 1 x n, so its data order matches v.
        lumen::Create(I, 1, 1, n);
        for (int k = 0; k < n; ++k) I.data[k] = v[static_cast<std::size_t>(k)];
        F3DTModel<uchar> R;
        ASSERT_TRUE(convert(I, R));
        const std::vector<int> want = StretchReference(v);
        for (int k = 0; k < n; ++k) ASSERT_EQ(R.data[k], want[static_cast<std::size_t>(k)]) << "n " << n << " k " << k;
    }
}

} // namespace

TEST(StretchReference, VolumesOfEachSourceType)
{
    CheckStretch<double>([](const F3DTModel<double>& I, F3DTModel<uchar>& R) { return lumen::F3DtoF3UC(I, R); },
                         -7.3, 13.9);
    CheckStretch<float>([](const F3DTModel<float>& I, F3DTModel<uchar>& R) { return lumen::F3FtoF3UC(I, R); },
                        -0.37, 1.93);
    CheckStretch<int>([](const F3DTModel<int>& I, F3DTModel<uchar>& R) { return lumen::F3ItoF3UC(I, R); }, -70, 1300);
    CheckStretch<int>([](const F3DTModel<int>& I, F3DTModel<uchar>& R) { return lumen::F3ItoF3UC(I, R); }, 0, 25);
}

TEST(StretchReference, SixteenBitStretchOfFloats)
{
    const std::vector<float> v = Sample<float>(777, 5, -3.1, 17.7);
    float mn = std::numeric_limits<float>::max(), mx = -std::numeric_limits<float>::max();
    for (const float e : v) {
        mn = e < mn ? e : mn;
        mx = e > mx ? e : mx;
    }
    // The range is computed in double and then rounded to float, and each value maps to its share
    // of it times 65535, clamped and truncated.
    const float range = static_cast<float>(static_cast<double>(mx) - static_cast<double>(mn));
    F2DTModel<int> R;
    ASSERT_TRUE(lumen::F2FtoF2I_2(Image(v, 7), R));
    for (std::size_t i = 0; i < v.size(); ++i) {
        double t = ((static_cast<double>(v[i]) - mn) / static_cast<double>(range)) * 65535.0;
        t = t > 65535.0 ? 65535.0 : (t < 0.0 ? 0.0 : t);
        ASSERT_EQ(R.data[i], static_cast<int>(t)) << i;
    }
}

// Subtracting two vectors must be writable as A - B without any using
// declaration, since the vectors are standard containers.
TEST(VectorDifference, WorksAsAnInfixOperatorOutsideTheNamespace)
{
    const lumen::VD A{5.0, 1.5, -2.0};
    const lumen::VD B{1.0, 2.0, -2.5};
    const lumen::VD D = A - B;
    EXPECT_EQ(D, (lumen::VD{4.0, -0.5, 0.5}));
    // A right operand of a different length is expected to leave the left operand unchanged.
    const lumen::VD C = A - lumen::VD{1.0};
    EXPECT_EQ(C, A);
}
