#include "lumen/display/relief_shading.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumen {

namespace {

// Mean of the non-zero absolute steps between consecutive elements; false
// when there is none (a flat or single-element image).
bool MeanStep(const double* I, std::int64_t N, double& mean)
{
    double sum = 0.0;
    std::int64_t count = 0;
    for (std::int64_t k = 1; k < N; ++k) {
        const double s = std::fabs(I[k] - I[k - 1]);
        if (s > 0) {
            sum += s;
            ++count;
        }
    }
    if (count == 0) return false;
    mean = sum / count;
    return true;
}

// Truncation toward zero, saturated to the int range (NaN gives 0).
int TruncToInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

// Darkening by the local slope over the 3 x 3 block ending at each element,
// without its top-right corner.
void Shade(const F2DTModel<double>& I, F2DTModel<double>& D)
{
    Resize(D, I.W, I.H);
    const std::int64_t W = I.W;
    const std::int64_t N = W * I.H;
    const double* in = I.data;
    double* out = D.data;
    const std::int64_t first = std::clamp<std::int64_t>(2 * W + 2, 0, N);
    std::fill(out, out + first, 0.0);
    for (std::int64_t p = first; p < N; ++p) {
        const double s = in[p - 2 * W - 1] + in[p - 2 * W - 2] + in[p - W - 2] + in[p - 2] + in[p - W - 1] +
                         in[p - W] + in[p - 1] - 7 * in[p];
        out[p] = std::cos(std::atan(s / 14.0)) * in[p];
    }
}

// Cast shadows with a horizon kept in whole units, not reset at row starts.
void CastShadowsInt(const double* I, double* D, std::int64_t N, int decay)
{
    int h = 0;
    for (std::int64_t p = 0; p < N; ++p) {
        if (h < 0) h = 0;
        if (I[p] > h) {
            h = TruncToInt(I[p]);
        } else {
            h = h - decay;  // h >= 0 and decay >= 0: no overflow
            if (I[p] < h) D[p] = D[p] * 0.5;
        }
    }
}

} // namespace

bool Ombrage(const F2DTModel<double>& I, F2DTModel<double>& D, bool ombreportee)
{
    Shade(I, D);
    const std::int64_t N = static_cast<std::int64_t>(I.W) * I.H;
    double mean = 0.0;
    // Without any step there is nothing to cast a shadow.
    if (ombreportee && MeanStep(I.data, N, mean)) CastShadowsInt(I.data, D.data, N, TruncToInt(mean / 3.0));
    return true;
}

bool OmbrageAndMask(const F2DTModel<double>& I, F2DTModel<double>& D, F2DTModel<uchar>& M, bool ombreportee,
                    double elevpond)
{
    Shade(I, D);
    const std::int64_t N = static_cast<std::int64_t>(I.W) * I.H;
    Resize(M, I.W, I.H);
    std::fill(M.data, M.data + N, uchar(0));
    double mean = 0.0;
    if (!MeanStep(I.data, N, mean)) return true;
    const double decay = mean / elevpond;
    double h = 0.0;
    for (std::int64_t p = 0; p < N; ++p) {
        if (h < 0) h = 0;
        if (I.data[p] > h) {
            h = I.data[p];
            M.data[p] = 0;
        } else {
            h = h - decay;
            if (I.data[p] < h) {
                M.data[p] = 255;
                if (ombreportee) D.data[p] = D.data[p] * 0.5;
            } else {
                M.data[p] = 0;
            }
        }
    }
    return true;
}

bool OmbrageMask(const F2DTModel<double>& I, F2DTModel<uchar>& M)
{
    F2DTModel<double> D;
    return OmbrageAndMask(I, D, M, true, 2.0);
}

} // namespace lumen
