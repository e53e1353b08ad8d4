// Generalized Anscombe transform, its exact unbiased inverse in closed form,
// and the BM3D denoisers run through them.
//
// BM3D's matching thresholds are set for data on a 0..255 scale with sigma
// below about 50, so the stabilized data (unit variance) are spread over
// 0..255 before denoising and sigma becomes that spreading factor, as done
// for the transform's published results.
#include "lumen/denoise/variance_stabilization.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "lumen/denoise/bm3d_volume.hpp"

namespace lumen {

namespace {

// D for a zero count: below it the closed form stops rising.
const double kLowestD = 2.0 * std::sqrt(3.0 / 8.0);

// The stabilized samples spread over 0..255: value = (D - offset) * scale.
struct Spread {
    // The defaults leave values unchanged, which is what a flat image gets.
    double offset = 0.0, scale = 1.0;
};

// Transforms every sample of every plane into out, then shifts and scales them all together so
// that the lowest becomes 0 and the highest 255. For example, transformed values 1.2 … 52.2 give
// offset 1.2 and scale 5, so 3.0 is stored as 9.
Spread Stabilize(const std::vector<const float*>& planes, std::size_t n, const PoissonGaussianNoise& noise,
                 std::vector<std::vector<float>>& out)
{
    out.assign(planes.size(), std::vector<float>(n));
    // The range is taken over all planes at once, so the planes of a colour image share one spread
    // and one sigma.
    double lo = INFINITY, hi = -INFINITY;
    for (std::size_t c = 0; c < planes.size(); ++c)
        for (std::size_t i = 0; i < n; ++i) {
            const double d = GeneralizedAnscombe(planes[c][i], noise);
            out[c][i] = static_cast<float>(d);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    Spread s;
    s.offset = lo;
    // When every transformed value is equal, the scale stays 1, which avoids dividing by zero.
    s.scale = hi > lo ? 255.0 / (hi - lo) : 1.0;
    for (auto& p : out)
        for (float& v : p) v = static_cast<float>((v - s.offset) * s.scale);
    return s;
}

void Unstabilize(std::vector<float>& v, const Spread& s, const PoissonGaussianNoise& noise)
{
    // Undoes the spread first (9 / 5 + 1.2 = 3.0 in the example above) and then applies the
    // unbiased inverse.
    for (float& x : v) x = static_cast<float>(GeneralizedAnscombeInverse(x / s.scale + s.offset, noise));
}

Bm3dOptions UnitOptions(const Bm3dOptions& options, const Spread& s)
{
    Bm3dOptions o = options;
    // Noise of unit variance multiplied by the scale has standard deviation equal to the scale, so
    // that becomes BM3D's sigma.
    o.sigma = static_cast<float>(s.scale);
    // Any sigma and clipping the caller set are overridden here, as the header states.
    o.clipped = false;
    return o;
}

bool Empty(const F2DTModel<float>& I) { return I.data == nullptr || I.W <= 0 || I.H <= 0; }

void ToImage(const std::vector<float>& v, int W, int H, F2DTModel<float>& R)
{
    // Resizes only when needed. R may be the input image itself, because the input has already
    // been copied into the stabilized buffers.
    if (R.data == nullptr || R.W != W || R.H != H) Resize(R, W, H);
    std::copy(v.begin(), v.end(), R.data);
}

} // namespace

bool ValidPoissonGaussian(const PoissonGaussianNoise& noise)
{
    // With a = 0 the transform divides by sqrt(b), so b must be positive. With a > 0 any finite b
    // is accepted.
    return std::isfinite(noise.a) && std::isfinite(noise.b) && noise.a >= 0.0 && (noise.a > 0.0 || noise.b > 0.0);
}

double GeneralizedAnscombe(double z, const PoissonGaussianNoise& noise)
{
    const double a = noise.a, b = noise.b;
    // The Gaussian case is a plain rescaling. For example, b = 4 maps 10 to 5, and the inverse
    // maps 5 back to 10.
    if (a == 0.0) return z / std::sqrt(b);
    // The max keeps the root real for samples far enough below zero. With a = 1 and b = 0, z = 0
    // gives 2 sqrt(3/8), about 1.2247, which is kLowestD.
    return 2.0 / a * std::sqrt(std::max(a * z + 0.375 * a * a + b, 0.0));
}

double GeneralizedAnscombeInverse(double D, const PoissonGaussianNoise& noise)
{
    const double a = noise.a, b = noise.b;
    if (a == 0.0) return D * std::sqrt(b);
    // Values below the zero-count value are raised to it. At d = kLowestD (d² = 1.5) the terms
    // give 0.375 + 0.25 − 0.9167 + 0.4167 − 0.125 = 0, so a zero count maps back to 0 when b = 0.
    const double d = std::max(D, kLowestD), r = std::sqrt(1.5);
    const double I = 0.25 * d * d + 0.25 * r / d - 1.375 / (d * d) + 0.625 * r / (d * d * d) - 0.125;
    return a * std::max(I, 0.0) - b / a;
}

double GeneralizedAnscombeAlgebraicInverse(double D, const PoissonGaussianNoise& noise)
{
    const double a = noise.a, b = noise.b;
    if (a == 0.0) return D * std::sqrt(b);
    // With a = 1 and b = 0, D = 2 sqrt(z + 3/8) gives h² = z + 3/8, which returns exactly z. This
    // is the algebraic inverse, not the unbiased one.
    const double h = 0.5 * a * D;
    return h * h / a - 0.375 * a - b / a;
}

bool Bm3dDenoisePoissonGaussian(const F2DTModel<float>& noisy, F2DTModel<float>& R, const PoissonGaussianNoise& noise,
                                const Bm3dOptions& options)
{
    if (Empty(noisy) || !ValidPoissonGaussian(noise)) return false;
    const std::size_t n = static_cast<std::size_t>(noisy.W) * noisy.H;
    std::vector<std::vector<float>> st;
    // Returns false before anything is allocated when the image is empty or the parameters are
    // invalid, so R is left untouched.
    const Spread s = Stabilize({noisy.data}, n, noise, st);
    F2DTModel<float> in(noisy.W, noisy.H), out;
    std::copy(st[0].begin(), st[0].end(), in.data);
    if (!Bm3dDenoise(in, out, UnitOptions(options, s))) return false;
    // Copies the denoised plane into a vector so that the inverse can be applied in place before
    // the result is written to R.
    std::vector<float> v(out.data, out.data + n);
    Unstabilize(v, s, noise);
    ToImage(v, noisy.W, noisy.H, R);
    return true;
}

bool Bm3dDenoiseColourPoissonGaussian(const F2DTModel<float>& IR, const F2DTModel<float>& IG, const F2DTModel<float>& IB,
                                      F2DTModel<float>& RR, F2DTModel<float>& RG, F2DTModel<float>& RB,
                                      const PoissonGaussianNoise& noise, const Bm3dOptions& options)
{
    if (Empty(IR) || Empty(IG) || Empty(IB) || !ValidPoissonGaussian(noise)) return false;
    const int W = IR.W, H = IR.H;
    // All three planes must match red's size. The check comes before any output is touched.
    if (IG.W != W || IG.H != H || IB.W != W || IB.H != H) return false;
    const std::size_t n = static_cast<std::size_t>(W) * H;
    std::vector<std::vector<float>> st;
    // A single shared spread keeps the three planes on one scale, so a single sigma fits the
    // colour denoiser.
    const Spread s = Stabilize({IR.data, IG.data, IB.data}, n, noise, st);
    F2DTModel<float> in[3], out[3];
    for (int c = 0; c < 3; ++c) {
        Resize(in[c], W, H);
        std::copy(st[static_cast<std::size_t>(c)].begin(), st[static_cast<std::size_t>(c)].end(), in[c].data);
    }
    if (!Bm3dDenoiseColour(in[0], in[1], in[2], out[0], out[1], out[2], UnitOptions(options, s))) return false;
    F2DTModel<float>* dst[3] = {&RR, &RG, &RB};
    for (int c = 0; c < 3; ++c) {
        std::vector<float> v(out[c].data, out[c].data + n);
        Unstabilize(v, s, noise);
        ToImage(v, W, H, *dst[c]);
    }
    return true;
}

bool Bm3dDenoiseVolumePoissonGaussian(const F3DTModel<float>& noisy, F3DTModel<float>& R, const PoissonGaussianNoise& noise,
                                      const Bm3dOptions& options)
{
    if (noisy.data == nullptr || noisy.W <= 0 || noisy.H <= 0 || noisy.Z <= 0 || !ValidPoissonGaussian(noise)) return false;
    // The count covers every voxel of the stack, and the stack is stabilized as one plane.
    const std::size_t n = static_cast<std::size_t>(noisy.W * noisy.H * noisy.Z);
    std::vector<std::vector<float>> st;
    const Spread s = Stabilize({noisy.data}, n, noise, st);
    F3DTModel<float> in, out;
    Resize(in, noisy.W, noisy.H, noisy.Z);
    std::copy(st[0].begin(), st[0].end(), in.data);
    // Destroys the stabilized copy, releasing its memory before the volume denoiser allocates its
    // own.
    st.clear();
    if (!Bm3dDenoiseVolume(in, out, UnitOptions(options, s))) return false;
    std::vector<float> v(out.data, out.data + n);
    Unstabilize(v, s, noise);
    // Resizes R only when its shape differs from the stack's.
    if (R.data == nullptr || R.W != noisy.W || R.H != noisy.H || R.Z != noisy.Z) Resize(R, noisy.W, noisy.H, noisy.Z);
    std::copy(v.begin(), v.end(), R.data);
    return true;
}

} // namespace lumen
