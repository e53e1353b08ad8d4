/*
 * Converts 8-bit colour triples, or whole planes of them, into opponent-colour,
 * hue/saturation/value and grey-plus-factor descriptions. It can also rebuild channels from the
 * grey level and its factors, and it implements logarithmic image processing (LIP) sum, difference
 * and scaling on tones. Each image form first checks that its planes share one size, returns false
 * with the outputs untouched if they do not, then resizes the outputs and applies the per-pixel
 * form to every index. The planes are indexed flatly through data, from 0 to W·H − 1.
 */
#include "lumen/display/colour_spaces.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumen {

namespace {

template <class A, class B>
bool SameSize(const F2DTModel<A>& a, const F2DTModel<B>& b)
{
    return a.W == b.W && a.H == b.H;
}

template <class T>
std::int64_t Count(const F2DTModel<T>& a)
{
    // The product is formed in 64 bits so that W·H does not overflow int for large planes.
    return static_cast<std::int64_t>(a.W) * a.H;
}

// Truncation toward zero, saturated to the int range (NaN gives 0).
int TruncToInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

// Transfer function of CIE L*a*b*: a cube root above the knee, a line below.
double LabF(double t)
{
    // This is the CIE knee and the linear segment below it, which keeps the function finite and
    // increasing near 0.
    if (t > 0.008856) return std::pow(t, 0.3333333333333333);
    return t * 7.787 + 0.13793103448275862;
}

} // namespace

bool RGBtoLab(double AR, double AG, double AB, double& AL, double& Aa, double& Ab)
{
    // The X and Y weights each sum to 1 and the Z weights to 0.4, so for inputs in 0 … 255, X and
    // Y lie in 0 … 1 and Z in 0 … 0.4.
    const double X = ((AR * 0.618 + AG * 0.177) + AB * 0.205) / 255.0;
    const double Y = ((AG * 0.587 + AR * 0.299) + AB * 0.114) / 255.0;
    const double Z = (AG * 0.056 + AB * 0.344) / 255.0;
    const double fx = LabF(X), fy = LabF(Y), fz = LabF(Z);
    // Lightness is the plain channel mean, not derived from fy.
    AL = ((AR + AB) + AG) / 3.0;
    Aa = (fx - fy) * 500.0;
    Ab = (fy - fz) * 200.0;
    return true;
}

bool RGBtoLab(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
              F2DTModel<double>& RL, F2DTModel<double>& Ra, F2DTModel<double>& Rb)
{
    if (!SameSize(IR, IG) || !SameSize(IR, IB)) return false;
    Resize(RL, IR.W, IR.H);
    Resize(Ra, IR.W, IR.H);
    Resize(Rb, IR.W, IR.H);
    const std::int64_t n = Count(IR);
    for (std::int64_t p = 0; p < n; ++p)
        RGBtoLab(IR.data[p], IG.data[p], IB.data[p], RL.data[p], Ra.data[p], Rb.data[p]);
    return true;
}

bool RGBtoTSV(int R, int G, int B, double& T, double& S, double& V)
{
    const double r = R / 255.0, g = G / 255.0, b = B / 255.0;
    enum { Red, Green, Blue } which = Red;
    double max = r;
    // The strict comparisons leave ties with the earlier channel, so r = g = 1 with b = 0 counts
    // as red.
    if (r < g) {
        max = g;
        which = Green;
    }
    if (max < b) {
        max = b;
        which = Blue;
    }
    const double min = std::min(std::min(r, g), b);

    if (max == min) {
        T = 0.0;
    } else if (which == Red) {
        double h = (g - b) / (max - min);
        while (h < 0) h += 6;
        T = h * 60;
    } else if (which == Green) {
        T = (b - r) * 60 / (max - min) + 120;
    } else {
        T = (r - g) * 60 / (max - min) + 240;
    }
    // Black has max 0 and would divide by zero, so its saturation is set to 0.
    S = (max == 0) ? 0.0 : 1 - min / max;
    V = max;
    return true;
}

bool RGBtoTSV(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
              F2DTModel<double>& RT, F2DTModel<double>& RS, F2DTModel<double>& RV)
{
    if (!SameSize(IR, IG) || !SameSize(IR, IB)) return false;
    Resize(RT, IR.W, IR.H);
    Resize(RS, IR.W, IR.H);
    Resize(RV, IR.W, IR.H);
    const std::int64_t n = Count(IR);
    for (std::int64_t p = 0; p < n; ++p)
        RGBtoTSV(IR.data[p], IG.data[p], IB.data[p], RT.data[p], RS.data[p], RV.data[p]);
    return true;
}

bool RGBNVGConvert(uchar IR, uchar IG, uchar IB, uchar& L, double& FR, double& FG, double& FB)
{
    const double m = (IR + IG + IB) / 3.0;
    // Only all-black or all-white pixels reach this branch. For black, the denominator 256m − m²
    // would be 0.
    if (m == 0 || m == 255) {
        L = static_cast<uchar>(m);
        FR = FG = FB = 1.0;
        return true;
    }
    // The grey level is truncated, so for example (10 + 10 + 11) / 3 = 10.33 becomes 10.
    L = static_cast<uchar>(static_cast<int>(m));
    const double m2 = m * m;
    const double d = m * 256 - m2;
    // With channels 100, 50 and 0, m = 50 and d = 10300, giving FR ≈ 2.243 and FG = 1. FB comes
    // out negative and is then held at 0.
    FR = (IR * 256 - m2) / d;
    FG = (IG * 256 - m2) / d;
    FB = (IB * 256 - m2) / d;
    if (FR < 0) FR = 0;
    if (FG < 0) FG = 0;
    if (FB < 0) FB = 0;
    return true;
}

bool RGBNVGConvert(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
                   F2DTModel<uchar>& L, F2DTModel<double>& FR, F2DTModel<double>& FG, F2DTModel<double>& FB)
{
    if (!SameSize(IR, IG) || !SameSize(IR, IB)) return false;
    Resize(L, IR.W, IR.H);
    Resize(FR, IR.W, IR.H);
    Resize(FG, IR.W, IR.H);
    Resize(FB, IR.W, IR.H);
    const std::int64_t n = Count(IR);
    for (std::int64_t p = 0; p < n; ++p)
        RGBNVGConvert(IR.data[p], IG.data[p], IB.data[p], L.data[p], FR.data[p], FG.data[p], FB.data[p]);
    return true;
}

void NVGRGBConvert(uchar L, double FR, double FG, double FB, uchar& IR, uchar& IG, uchar& IB)
{
    const double l = L;
    // q is l² / 256. With l = 50 and FR ≈ 2.243, the red channel comes back as about 50 · 2.243 −
    // 1.243 · 9.77 ≈ 100.
    const double q = l * l * 0.00390625;
    // Factors from RGBNVGConvert never give a negative channel; others are
    // held at 0 as values above 255 are held at 255.
    auto channel = [&](double F) {
        const int c = TruncToInt(l * F - (F - 1) * q);
        return static_cast<uchar>(std::clamp(c, 0, 255));
    };
    IR = channel(FR);
    IG = channel(FG);
    IB = channel(FB);
}

bool NVGRGBConvert(const F2DTModel<uchar>& L, const F2DTModel<double>& FR, const F2DTModel<double>& FG,
                   const F2DTModel<double>& FB, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG, F2DTModel<uchar>& IB)
{
    if (!SameSize(L, FR) || !SameSize(L, FG) || !SameSize(L, FB)) return false;
    Resize(IR, L.W, L.H);
    Resize(IG, L.W, L.H);
    Resize(IB, L.W, L.H);
    const std::int64_t n = Count(L);
    for (std::int64_t p = 0; p < n; ++p)
        NVGRGBConvert(L.data[p], FR.data[p], FG.data[p], FB.data[p], IR.data[p], IG.data[p], IB.data[p]);
    return true;
}

double LIPScale(double val, double L)
{
    // The end tones would give log(1) or log(0): they are nudged inside the range.
    if (val == 0) val = 0.1;
    if (val == 255) val = 254.9;
    // Computes 255 − 255 (1 − val/255)^L by way of exp and log. For example, val = 127.5 and L = 2
    // give 255 − 63.75 = 191.25.
    return 255.0 - std::exp(std::log(1 - val / 255.0) * L) * 255.0;
}

// For example, 100 and 100 give 200 − 39.2 = 160.8. Tones in 0 … 255 combine to a result that
// stays below 255.
double LIPAdd(double val, double val2) { return (val + val2) - (val * val2) / 255.0; }

double LIPSub(double val, double val2)
{
    if (val2 > val) return 0;
    if (val == val2) return 0;  // also 255 less 255, which would be 0 / 0
    return ((val - val2) * 255.0) / (255.0 - val2);
}

bool LIPAdd(const F2DTModel<double>& I, const F2DTModel<double>& I2, F2DTModel<double>& R, double M)
{
    if (!SameSize(I, I2)) return false;
    Resize(R, I.W, I.H);
    const std::int64_t n = Count(I);
    for (std::int64_t p = 0; p < n; ++p) {
        const double f = I.data[p], g = I2.data[p];
        // This is the same sum as the scalar form, with M in place of 255.
        R.data[p] = (f + g) - (f * g) / M;
    }
    return true;
}

bool LIPSub(const F2DTModel<double>& I, const F2DTModel<double>& I2, F2DTModel<double>& R, double M)
{
    if (!SameSize(I, I2)) return false;
    Resize(R, I.W, I.H);
    const std::int64_t n = Count(I);
    for (std::int64_t p = 0; p < n; ++p) {
        const double f = I.data[p], g = I2.data[p];
        double d = M - g;
        // The denominator M − g is 0 only when g equals M, and it is then taken as 1.
        if (d == 0) d = 1;
        R.data[p] = (g < f) ? (f - g) * M / d : 0.0;
    }
    return true;
}

bool LIPSub(const F2DTModel<uchar>& I, const F2DTModel<uchar>& I2, F2DTModel<uchar>& R, double M)
{
    if (!SameSize(I, I2)) return false;
    Resize(R, I.W, I.H);
    const std::int64_t n = Count(I);
    for (std::int64_t p = 0; p < n; ++p) {
        const int f = I.data[p], g = I2.data[p];
        double d = M - g;
        if (d == 0) d = 1;
        // Results past 255 (M above 255) keep their low 8 bits.
        R.data[p] = (g < f) ? static_cast<uchar>(static_cast<unsigned>(TruncToInt((f - g) * M / d)) & 0xFFu) : uchar(0);
    }
    return true;
}

} // namespace lumen
