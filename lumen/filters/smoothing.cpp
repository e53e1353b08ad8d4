#include "lumen/filters/smoothing.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "lumen/arrays/conversions.hpp"
#include "lumen/core/detail/parallel.hpp"
#include "lumen/filters/box_filter.hpp"

namespace lumen {

namespace {

using i64 = std::int64_t;

std::size_t Count(int W, int H) { return static_cast<std::size_t>(W) * static_cast<std::size_t>(H); }

// Calls a() and b() at the same time on two threads when two are available
// (each call is a serial computation of its own, so the results do not
// depend on it), else one after the other. An exception in either reaches
// the caller once both are over.
template <class A, class B>
void Together(A&& a, B&& b)
{
    std::exception_ptr failed[2];
    detail::ParallelFor(2, 1, [&](i64 s, i64 e) {
        for (i64 k = s; k < e; ++k) {
            try {
                if (k == 0)
                    a();
                else
                    b();
            } catch (...) {
                failed[k] = std::current_exception();
            }
        }
    });
    for (const auto& f : failed)
        if (f) std::rethrow_exception(f);
}

// Elementwise loops over n elements, in bands on several threads.
template <class F>
void Elementwise(std::size_t n, F f)
{
    detail::ParallelFor(static_cast<i64>(n), i64{1} << 16, [&](i64 b, i64 e) {
        for (i64 i = b; i < e; ++i) f(static_cast<std::size_t>(i));
    });
}

// The working images of the adaptive pass, sized on the first pass and reused
// by the following ones. Three images suffice on one thread: each one is
// overwritten as soon as what it held has been used. With two threads the two
// independent box means of each half of the pass run at the same time, which
// takes a fourth image.
class AdaptivePass {
public:
    // One pass on X, in place.
    void Run(F2DTModel<double>& X, int tv)
    {
        const std::size_t n = Count(X.W, X.H);
        const bool two = detail::BandCount(2, 1) >= 2 && n >= (std::size_t{1} << 16);
        detail::ResizeOutput(A_, X.W, X.H);
        {
            const double* x = X.data;
            double* a = A_.data;
            Elementwise(n, [x, a](std::size_t i) { a[i] = x[i] * x[i]; });
        }
        if (two) {
            detail::ResizeOutput(M_, X.W, X.H);
            detail::ResizeOutput(B_, X.W, X.H);
            Together([&] { BoxFilter(X, M_, tv); }, [&] { BoxFilter(A_, B_, tv); });  // M, M2
        } else {
            BoxFilter(X, M_, tv);   // M
            BoxFilter(A_, B_, tv);  // M2
        }
        {
            const double* m = M_.data;
            double* g = B_.data;   // M2, then G
            double* mg = A_.data;  // M * G
            Elementwise(n, [m, g, mg](std::size_t i) {
                const double v = g[i] - m[i] * m[i];
                const double w = 1.0 / (v + 1.0);
                g[i] = w;
                mg[i] = m[i] * w;
            });
        }
        const F2DTModel<double>* den = &A_;
        if (two) {
            detail::ResizeOutput(C_, X.W, X.H);
            // Box means of M * G and of G.
            Together([&] { BoxFilter(A_, M_, tv); }, [&] { BoxFilter(B_, C_, tv); });
            den = &C_;
        } else {
            BoxFilter(A_, M_, tv);  // box mean of M * G
            BoxFilter(B_, A_, tv);  // box mean of G
        }
        {
            const double* num = M_.data;
            const double* d = den->data;
            double* x = X.data;
            Elementwise(n, [num, d, x](std::size_t i) { x[i] = num[i] / d[i]; });
        }
    }

private:
    F2DTModel<double> M_, A_, B_, C_;
};

void RunPasses(F2DTModel<double>& X, int tv, int nbit)
{
    AdaptivePass pass;
    for (int k = 0; k < nbit; ++k) pass.Run(X, tv);
}

// Truncation toward zero clamped to 0 ... 255 (NaN gives 0).
inline uchar ClampToUC(double v)
{
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<uchar>(static_cast<int>(v));
}

// R takes fresh W x H storage and receives X clamped to 8 bits.
void StoreClamped(const F2DTModel<double>& X, F2DTModel<uchar>& R)
{
    Resize(R, X.W, X.H);
    const std::size_t n = Count(X.W, X.H);
    for (std::size_t i = 0; i < n; ++i) R.data[i] = ClampToUC(X.data[i]);
}

} // namespace

bool ItMeanVarFilter(const F2DTModel<uchar>& I, F2DTModel<uchar>& RUC, int tv, int nbit)
{
    F2DTModel<double> X;
    F2UCToF2D(I, X);
    RunPasses(X, tv, nbit);
    StoreClamped(X, RUC);
    return true;
}

bool AutoAdaptativeSmoothFilter(const F2DTModel<double>& I, F2DTModel<double>& R, int nbit, int tv)
{
    if (&I != &R) {
        detail::ResizeOutput(R, I.W, I.H);
        std::copy_n(I.data, Count(I.W, I.H), R.data);
    }
    if (tv < 1) return false;
    if (nbit < 1) return false;
    RunPasses(R, tv, nbit);
    return true;
}

bool AutoAdaptativeSmoothFilter(const F2DTModel<double>& I, F2DTModel<uchar>& R, int tv, int nbit)
{
    F2DTModel<double> T;
    AutoAdaptativeSmoothFilter(I, T, nbit, tv);
    StoreClamped(T, R);
    return true;
}

bool AutoAdaptativeSmoothFilter(const F2DTModel<uchar>& I, F2DTModel<uchar>& R, int tv, int nbit)
{
    F2DTModel<double> D;
    F2UCToF2D(I, D);
    return AutoAdaptativeSmoothFilter(D, R, tv, nbit);
}

} // namespace lumen
