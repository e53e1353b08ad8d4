/*
 * Implements element-type conversions for 1-D, 2-D, 3-D and blocked records by treating each
 * record as a list of contiguous runs. ConvertEach resizes the output like the input and then
 * applies an element rule to matching runs in parallel bands. StretchTo8 first finds the minimum
 * and maximum over all runs and then maps each element to a 0 … 255 level. The rest scan the range
 * of complex real parts or normalise 2-D planes in place. The conversions always return true,
 * while the in-place normalisations can return false, for example on constant input.
 */
#include "lumen/arrays/conversions.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lumen/arrays/detail/conversion_kernels.hpp"
#include "lumen/core/detail/parallel.hpp"

namespace lumen {

namespace {

using detail::RangeTraits;

// ---------------------------------------------------------------- array shapes
//
// Every record is seen as a list of contiguous runs of elements: one run for
// the 2-D and 3-D records, one per block for the blocked volume. An output
// resized like its input has the same runs.

template <class T>
std::int64_t Count(const F2DTModel<T>& A)
{
    // Negative sizes count as 0 elements; the product is taken in 64 bits.
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(A.W) * A.H);
}
template <class T>
std::int64_t Count(const F3DTModel<T>& A)
{
    return std::max<std::int64_t>(0, A.W * A.H * A.Z);
}

// Sizing the output from the input is what makes the two records' runs line up for ForRunPairs.
template <class From, class To>
void ResizeLike(const F2DTModel<From>& I, F2DTModel<To>& R) { detail::ResizeOutput(R, I.W, I.H); }
template <class From, class To>
void ResizeLike(const F3DTModel<From>& I, F3DTModel<To>& R) { detail::ResizeOutput(R, I.W, I.H, I.Z); }
template <class From, class To>
void ResizeLike(const SuperF3DTModel<From>& I, SuperF3DTModel<To>& R)
{
    // The blocked sizes are narrowed to int for ResizeOutput.
    detail::ResizeOutput(R, static_cast<int>(I.W), static_cast<int>(I.H), static_cast<int>(I.Z));
}

template <class T, class F>
void ForRuns(const F2DTModel<T>& I, F f) { f(I.data, Count(I)); }
template <class T, class F>
void ForRuns(const F3DTModel<T>& I, F f) { f(I.data, Count(I)); }
template <class T, class F>
void ForRuns(const SuperF3DTModel<T>& I, F f)
{
    // A record without blocks has no runs.
    if (!I.blocks) return;
    const std::int64_t N = std::max<std::int64_t>(0, I.W * I.H * I.Z);
    for (int b = 0; b < I.sizeDT; ++b) {
        // Block b starts at element b << 28, and its run is what remains of N from there, capped
        // at one full block. For example, N = 300,000,000 leaves 31,564,544 elements for block 1
        // if that is under the cap. Blocks past the end are skipped.
        const std::int64_t n = std::min<std::int64_t>(superF3DTmodulus + 1, N - (static_cast<std::int64_t>(b) << 28));
        if (n > 0) f(I.blocks[b], n);
    }
}

template <class From, class To, class F>
void ForRunPairs(const F2DTModel<From>& I, F2DTModel<To>& R, F f) { f(I.data, R.data, Count(I)); }
template <class From, class To, class F>
void ForRunPairs(const F3DTModel<From>& I, F3DTModel<To>& R, F f) { f(I.data, R.data, Count(I)); }
template <class From, class To, class F>
void ForRunPairs(const SuperF3DTModel<From>& I, SuperF3DTModel<To>& R, F f)
{
    if (!I.blocks || !R.blocks) return;
    const std::int64_t N = std::max<std::int64_t>(0, I.W * I.H * I.Z);
    // Only the blocks that both records hold are visited.
    const int blocks = std::min(I.sizeDT, R.sizeDT);
    for (int b = 0; b < blocks; ++b) {
        const std::int64_t n = std::min<std::int64_t>(superF3DTmodulus + 1, N - (static_cast<std::int64_t>(b) << 28));
        if (n > 0) f(I.blocks[b], R.blocks[b], n);
    }
}

// ---------------------------------------------------------------- element rules

template <class To>
struct Exact {
    // Widening rule: CompX gets the value as its real part with 0 imaginary part; other types get
    // a plain cast.
    template <class From>
    To operator()(From v) const
    {
        if constexpr (std::is_same_v<To, CompX>)
            return CompX(static_cast<double>(v), 0.0);
        else
            return static_cast<To>(v);
    }
};
struct ToFloat {
    float operator()(double v) const { return DoubletoFloat(v); }
};
struct ToInt {
    // Saturating truncation: 3.9 gives 3, -3.9 gives -3, 1e12 gives 2147483647 and NaN gives 0.
    int operator()(double v) const { return detail::SaturatedInt(v); }
};
struct RealPart {
    double operator()(const CompX& v) const { return v.re; }
};
struct ImagPart {
    double operator()(const CompX& v) const { return v.im; }
};
struct Modulus {
    // Magnitude of the complex value: re 3 and im 4 give 5.
    double operator()(const CompX& v) const { return std::sqrt(v.re * v.re + v.im * v.im); }
};

// As ForRunPairs, each run cut into bands that run on several threads.
template <class In, class Out, class F>
void ForBandPairs(const In& I, Out& R, F f)
{
    ForRunPairs(I, R, [&f](const auto* in, auto* out, std::int64_t n) {
        // b and e bound a band within the run; input and output use the same offset because their
        // runs match.
        detail::ParallelFor(n, std::int64_t{1} << 16,
                            [&](std::int64_t b, std::int64_t e) { f(in + b, out + b, e - b); });
    });
}

// Element-by-element conversion of any record into a record of the same shape.
template <template <class> class A, class From, class To, class Rule>
bool ConvertEach(const A<From>& I, A<To>& R, Rule rule)
{
    // The output must be sized before the runs are paired, or its data would not match the input's
    // runs.
    ResizeLike(I, R);
    ForBandPairs(I, R, [rule](const From* in, To* out, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i) out[i] = rule(in[i]);
    });
    // There is no failure path.
    return true;
}

// ---------------------------------------------------------------- stretches

// Minimum and maximum over all runs, with the type's scan start values.
template <template <class> class A, class T>
void FindRange(const A<T>& I, T& mn, T& mx)
{
    // The start values lie at the far ends of the type, so the first element replaces both; if no
    // element is scanned, mn stays above mx.
    mn = RangeTraits<T>::scanMin;
    mx = RangeTraits<T>::scanMax;
    ForRuns(I, [&](const T* p, std::int64_t n) { detail::ParallelScanRange(p, n, mn, mx); });
}

// factor = 255 / (max - min) in double; for float sources rounded to single
// precision. A constant input gets factor 0, so every element maps to 0.
template <class T>
double StretchFactor(T mn, T mx)
{
    // Equal bounds, meaning constant input, give factor 0, so every element maps to level 0.
    if (!(mx != mn)) return 0.0;
    // For example, min 10 and max 60 give 5.1, and 35 maps to (35 - 10) * 5.1 = 127.5, which is
    // level 127.
    const double f = 255.0 / (static_cast<double>(mx) - static_cast<double>(mn));
    if constexpr (std::is_same_v<T, float>)
        return static_cast<double>(static_cast<float>(f));
    else
        return f;
}

// The integer part of (v - min) * factor; the same level rule as the display
// mapping, whose kernels it shares.
template <class T>
void StretchRun(const T* in, uchar* out, std::int64_t n, double mn, double factor)
{
    detail::MapToLevels(in, out, n, mn, factor);
}

template <template <class> class A, class T>
bool StretchTo8(const A<T>& I, A<uchar>& R)
{
    ResizeLike(I, R);
    T mn, mx;
    // The range covers all runs before any element is mapped, so every block of a blocked volume
    // uses the same scale.
    FindRange(I, mn, mx);
    const double factor = StretchFactor(mn, mx);
    const double dmn = static_cast<double>(mn);
    ForRunPairs(I, R, [dmn, factor](const T* in, uchar* out, std::int64_t n) { StretchRun(in, out, n, dmn, factor); });
    return true;
}

template <template <class> class A>
bool MinMaxRe(const A<CompX>& I, double& VMIN, double& VMAX)
{
    // Only real parts are scanned, serially. NaN never wins a strict comparison, and an empty
    // record leaves VMIN at the largest double, above VMAX.
    double lo = RangeTraits<double>::scanMin, hi = RangeTraits<double>::scanMax;
    ForRuns(I, [&](const CompX* p, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i) {
            const double v = p[i].re;
            hi = v > hi ? v : hi;
            lo = v < lo ? v : lo;
        }
    });
    VMIN = lo;
    VMAX = hi;
    return true;
}

} // namespace

// ------------------------------------------------------------------ 2-D images

bool F2UCToF2I(const F2DTModel<uchar>& I, F2DTModel<int>& R) { return ConvertEach(I, R, Exact<int>()); }
bool F2UCtoF2F(const F2DTModel<uchar>& I, F2DTModel<float>& R) { return ConvertEach(I, R, Exact<float>()); }
bool F2UCToF2D(const F2DTModel<uchar>& I, F2DTModel<double>& R) { return ConvertEach(I, R, Exact<double>()); }
bool F2UCToF2CX(const F2DTModel<uchar>& I, F2DTModel<CompX>& R) { return ConvertEach(I, R, Exact<CompX>()); }
bool F2ItoF2F(const F2DTModel<int>& I, F2DTModel<float>& R) { return ConvertEach(I, R, Exact<float>()); }
bool F2ItoF2D(const F2DTModel<int>& I, F2DTModel<double>& R) { return ConvertEach(I, R, Exact<double>()); }
bool F2FtoF2D(const F2DTModel<float>& I, F2DTModel<double>& R) { return ConvertEach(I, R, Exact<double>()); }
bool F2DToF2CX(const F2DTModel<double>& I, F2DTModel<CompX>& R) { return ConvertEach(I, R, Exact<CompX>()); }
bool F2DtoF2F(const F2DTModel<double>& I, F2DTModel<float>& R) { return ConvertEach(I, R, ToFloat()); }
bool F2DtoF2I(const F2DTModel<double>& I, F2DTModel<int>& R) { return ConvertEach(I, R, ToInt()); }
bool F2FtoF2I(const F2DTModel<float>& I, F2DTModel<int>& R) { return ConvertEach(I, R, ToInt()); }

bool F2FtoF2I_2(const F2DTModel<float>& I, F2DTModel<int>& R)
{
    ResizeLike(I, R);
    float mn, mx;
    FindRange(I, mn, mx);
    // The span is taken in double and then rounded to float.
    const float range = static_cast<float>(static_cast<double>(mx) - static_cast<double>(mn));
    const double dmn = mn, drange = range;
    // A constant input (range 0) stores 0, as does a NaN element.
    const bool constant = !(mx != mn);
    ForBandPairs(I, R, [=](const float* in, int* out, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i) {
            // Maps min … max onto 0 … 65535 and truncates: with min 0 and max 2, the value 1 gives
            // 32767.5, stored as 32767.
            double t = ((static_cast<double>(in[i]) - dmn) / drange) * 65535.0;
            t = t > 65535.0 ? 65535.0 : t;
            t = t < 0.0 ? 0.0 : t;
            // A NaN passes both clamps because its comparisons are false, and it is caught here.
            // Constant input divides by a zero range and is also forced to 0.
            t = (t == t && !constant) ? t : 0.0;
            out[i] = static_cast<int>(t);
        }
    });
    return true;
}

bool GetRe(const F2DTModel<CompX>& I, F2DTModel<double>& R) { return ConvertEach(I, R, RealPart()); }
bool GetIm(const F2DTModel<CompX>& I, F2DTModel<double>& R) { return ConvertEach(I, R, ImagPart()); }
bool GetMod(const F2DTModel<CompX>& I, F2DTModel<double>& R) { return ConvertEach(I, R, Modulus()); }

// ------------------------------------------------------------------ 3-D volumes

bool F3UCToF3I(const F3DTModel<uchar>& I, F3DTModel<int>& R) { return ConvertEach(I, R, Exact<int>()); }
bool F3UCtoF3F(const F3DTModel<uchar>& I, F3DTModel<float>& R) { return ConvertEach(I, R, Exact<float>()); }
bool F3UCToF3D(const F3DTModel<uchar>& I, F3DTModel<double>& R) { return ConvertEach(I, R, Exact<double>()); }
bool F3UCToF3CX(const F3DTModel<uchar>& I, F3DTModel<CompX>& R) { return ConvertEach(I, R, Exact<CompX>()); }
bool F3ItoF3UC(const F3DTModel<int>& I, F3DTModel<uchar>& R) { return StretchTo8(I, R); }
bool F3ItoF3F(const F3DTModel<int>& I, F3DTModel<float>& R) { return ConvertEach(I, R, Exact<float>()); }
bool F3ItoF3D(const F3DTModel<int>& I, F3DTModel<double>& R) { return ConvertEach(I, R, Exact<double>()); }
bool F3FtoF3UC(const F3DTModel<float>& I, F3DTModel<uchar>& R) { return StretchTo8(I, R); }
bool F3FtoF3I(const F3DTModel<float>& I, F3DTModel<int>& R) { return ConvertEach(I, R, ToInt()); }
bool F3FtoF3D(const F3DTModel<float>& I, F3DTModel<double>& R) { return ConvertEach(I, R, Exact<double>()); }
bool F3DtoF3UC(const F3DTModel<double>& I, F3DTModel<uchar>& R) { return StretchTo8(I, R); }
bool F3DtoF3I(const F3DTModel<double>& I, F3DTModel<int>& R) { return ConvertEach(I, R, ToInt()); }
bool F3DtoF3F(const F3DTModel<double>& I, F3DTModel<float>& R) { return ConvertEach(I, R, ToFloat()); }

bool GetRe(const F3DTModel<CompX>& I, F3DTModel<double>& R) { return ConvertEach(I, R, RealPart()); }
bool GetIm(const F3DTModel<CompX>& I, F3DTModel<double>& R) { return ConvertEach(I, R, ImagPart()); }
bool GetMod(const F3DTModel<CompX>& I, F3DTModel<double>& R) { return ConvertEach(I, R, Modulus()); }

// ------------------------------------------------------------------ blocked volumes

bool SF3UCtoSF3I(const SuperF3DTModel<uchar>& I, SuperF3DTModel<int>& R) { return ConvertEach(I, R, Exact<int>()); }
bool SF3UCtoSF3F(const SuperF3DTModel<uchar>& I, SuperF3DTModel<float>& R) { return ConvertEach(I, R, Exact<float>()); }
bool SF3UCtoSF3D(const SuperF3DTModel<uchar>& I, SuperF3DTModel<double>& R)
{
    return ConvertEach(I, R, Exact<double>());
}
bool SF3UCtoSF3CX(const SuperF3DTModel<uchar>& I, SuperF3DTModel<CompX>& R)
{
    return ConvertEach(I, R, Exact<CompX>());
}
bool SF3ItoSF3UC(const SuperF3DTModel<int>& I, SuperF3DTModel<uchar>& R) { return StretchTo8(I, R); }
bool SF3ItoSF3F(const SuperF3DTModel<int>& I, SuperF3DTModel<float>& R) { return ConvertEach(I, R, Exact<float>()); }
bool SF3ItoSF3D(const SuperF3DTModel<int>& I, SuperF3DTModel<double>& R) { return ConvertEach(I, R, Exact<double>()); }
bool SF3FtoSF3UC(const SuperF3DTModel<float>& I, SuperF3DTModel<uchar>& R) { return StretchTo8(I, R); }
bool SF3FtoSF3I(const SuperF3DTModel<float>& I, SuperF3DTModel<int>& R) { return ConvertEach(I, R, ToInt()); }
bool SF3FtoSF3D(const SuperF3DTModel<float>& I, SuperF3DTModel<double>& R)
{
    return ConvertEach(I, R, Exact<double>());
}
bool SF3DtoSF3UC(const SuperF3DTModel<double>& I, SuperF3DTModel<uchar>& R) { return StretchTo8(I, R); }
bool SF3DtoSF3I(const SuperF3DTModel<double>& I, SuperF3DTModel<int>& R) { return ConvertEach(I, R, ToInt()); }
bool SF3DtoSF3F(const SuperF3DTModel<double>& I, SuperF3DTModel<float>& R) { return ConvertEach(I, R, ToFloat()); }

bool GetRe(const SuperF3DTModel<CompX>& I, SuperF3DTModel<double>& R) { return ConvertEach(I, R, RealPart()); }
bool GetIm(const SuperF3DTModel<CompX>& I, SuperF3DTModel<double>& R) { return ConvertEach(I, R, ImagPart()); }
bool GetMod(const SuperF3DTModel<CompX>& I, SuperF3DTModel<double>& R) { return ConvertEach(I, R, Modulus()); }

// ------------------------------------------------------------------ 1-D

bool FDtoFUC(const FDTModel<double>& I, FDTModel<uchar>& R)
{
    // One contiguous run, scanned serially.
    detail::ResizeOutput(R, I.W);
    const std::int64_t n = std::max(0, I.W);
    double mn = RangeTraits<double>::scanMin, mx = RangeTraits<double>::scanMax;
    detail::ScanRange(I.data, n, mn, mx);
    // The same stretch as for the volumes, so a constant vector maps to all zeros.
    StretchRun(I.data, R.data, n, mn, StretchFactor(mn, mx));
    return true;
}

// ------------------------------------------------------------------ complex range

bool GetMinMaxCompX(const F2DTModel<CompX>& I, double& VMIN, double& VMAX) { return MinMaxRe(I, VMIN, VMAX); }
bool GetMinMaxCompX(const F3DTModel<CompX>& I, double& VMIN, double& VMAX) { return MinMaxRe(I, VMIN, VMAX); }
bool GetMinMaxCompX(const SuperF3DTModel<CompX>& I, double& VMIN, double& VMAX) { return MinMaxRe(I, VMIN, VMAX); }

// ------------------------------------------------------------------ in-place normalisations

bool NormEntre0et1(F2DTModel<double>& I)
{
    // Maps min … max onto 0 … 1: with min 2 and max 6, the value 4 becomes 0.5.
    const std::int64_t n = Count(I);
    double mn = RangeTraits<double>::scanMin, mx = RangeTraits<double>::scanMax;
    detail::ScanRange(I.data, n, mn, mx);
    const double range = mx - mn;
    if (range == 0.0) return false;
    for (std::int64_t i = 0; i < n; ++i) I.data[i] = (I.data[i] - mn) / range;
    return true;
}

namespace {
// Range of 8-bit data as doubles, the maximum starting at 0 and the minimum at 255.
void ByteRange(const uchar* p, std::int64_t n, double& mn, double& mx)
{
    // Starts like the uchar range traits, so the first byte replaces both bounds.
    uchar lo = 255, hi = 0;
    detail::ScanRange(p, n, lo, hi);
    mn = lo;
    mx = hi;
}
} // namespace

bool Norm(F2DTModel<uchar>& I)
{
    const std::int64_t n = Count(I);
    double mn, mx;
    ByteRange(I.data, n, mn, mx);
    const double range = mx - mn;
    if (range == 0.0) return false;
    for (std::int64_t i = 0; i < n; ++i)
        I.data[i] = static_cast<uchar>(static_cast<int>(((I.data[i] - mn) * 255) / range));
    return true;
}

bool Norm(F2DTModel<uchar>& IR, F2DTModel<uchar>& IG, F2DTModel<uchar>& IB)
{
    const std::int64_t n = Count(IR);
    // The green and blue planes are read and written at the red plane's indices.
    if (Count(IG) < n || Count(IB) < n) return false;
    // The grey plane is the truncated mean of the three planes, and its range is the one used to
    // stretch all three.
    std::vector<uchar> grey(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        grey[static_cast<std::size_t>(i)] = static_cast<uchar>((IB.data[i] + IG.data[i] + IR.data[i]) / 3);
    double mn, mx;
    ByteRange(grey.data(), n, mn, mx);
    const double range = mx - mn;
    if (range == 0.0) return false;
    auto stretch = [mn, range](uchar& v) {
        const int t = static_cast<int>(((v - mn) * 255) / range);
        // A single plane's value can lie outside the grey range. With grey 50 … 150, a value of
        // 200 gives 382 and is clamped to 255, while a value of 10 gives -102 and becomes 0.
        v = static_cast<uchar>(t < 0 ? 0 : (t > 255 ? 255 : t));
    };
    for (std::int64_t i = 0; i < n; ++i) {
        stretch(IR.data[i]);
        stretch(IG.data[i]);
        stretch(IB.data[i]);
    }
    return true;
}

bool CorrMoy(F2DTModel<double>& I)
{
    // An empty or negative size returns false before any division by zero.
    const std::int64_t n = static_cast<std::int64_t>(I.W) * I.H;
    if (n <= 0) return false;
    double sum = 0.0;
    for (std::int64_t i = 0; i < n; ++i) sum += I.data[i];
    const double mean = sum / static_cast<double>(n);
    // Subtracts the mean so the plane averages 0: 1, 2 and 3 become -1, 0 and 1.
    for (std::int64_t i = 0; i < n; ++i) I.data[i] = I.data[i] - mean;
    return true;
}

} // namespace lumen
