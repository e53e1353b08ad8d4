// Noise level from weak-texture patches: patch statistics, the eigenvalue
// rule, the clipping correction and the Poisson–Gaussian line fit.
//
// Patches are 7 x 7, taken on a grid whose step keeps their number near
// 2^18. Each patch's gradient energy (the sum of its squared horizontal and
// vertical neighbour differences) decides whether it is weak-texture. The
// patches are sorted by that energy, and the first and second moments of
// fixed chunks of the sorted list are summed once, so that the covariance of
// any prefix (the patches under a threshold) costs one chunk at most.
// Chunks are fixed by the patch count alone: the sums do not depend on the
// thread count.
#include "lumen/denoise/noise_estimation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

#include "lumen/core/detail/parallel.hpp"

namespace lumen {

namespace {

constexpr int kR = 7;                  // patch side
constexpr int kD = kR * kR;            // patch dimension
constexpr std::int64_t kMaxPatches = std::int64_t{1} << 18;
constexpr std::int64_t kMinPatches = 400;   // fewest patches for a covariance worth its eigenvalues
constexpr std::int64_t kChunk = 1024;       // patches per moment chunk
constexpr int kUpper = kD * (kD + 1) / 2;   // upper triangle of the second moments

struct Patch {
    std::int32_t plane, y, x;
    float mean;    // mean of the samples
    double xi;     // gradient energy
};

// A grey plane of samples of type T.
template <class T>
struct Plane {
    const T* p;
    int W, H;
};

template <class T>
double At(const Plane<T>& pl, int y, int x)
{
    return static_cast<double>(pl.p[static_cast<std::size_t>(y) * pl.W + x]);
}

// Gradient energy of pure noise of unit variance: xi = n' M n with M = Dh'Dh + Dv'Dv.
// Its 99 % quantile, from the gamma law of matching mean and variance
// (mean tr M, variance 2 tr M^2) through the Wilson–Hilferty cube.
double UnitNoiseThreshold()
{
    static const double q = [] {
        std::vector<double> M(static_cast<std::size_t>(kD) * kD, 0.0);
        auto addDiff = [&](int i, int j) {  // row of D: e_i - e_j
            M[static_cast<std::size_t>(i) * kD + i] += 1.0;
            M[static_cast<std::size_t>(j) * kD + j] += 1.0;
            M[static_cast<std::size_t>(i) * kD + j] -= 1.0;
            M[static_cast<std::size_t>(j) * kD + i] -= 1.0;
        };
        for (int y = 0; y < kR; ++y)
            for (int x = 0; x + 1 < kR; ++x) addDiff(y * kR + x + 1, y * kR + x);
        for (int y = 0; y + 1 < kR; ++y)
            for (int x = 0; x < kR; ++x) addDiff((y + 1) * kR + x, y * kR + x);
        double tr = 0.0, tr2 = 0.0;
        for (int i = 0; i < kD; ++i) tr += M[static_cast<std::size_t>(i) * kD + i];
        for (std::size_t i = 0; i < M.size(); ++i) tr2 += M[i] * M[i];
        const double shape = tr * tr / (2.0 * tr2), scale = 2.0 * tr2 / tr;
        const double nu = 2.0 * shape, z = 2.3263478740408408;  // upper 1 % point of the normal law
        const double c = 1.0 - 2.0 / (9.0 * nu) + z * std::sqrt(2.0 / (9.0 * nu));
        return 0.5 * scale * nu * c * c * c;
    }();
    return q;
}

// Patches of all planes on a common grid step.
template <class T>
std::vector<Patch> CollectPatches(const std::vector<Plane<T>>& planes)
{
    std::int64_t total = 0;
    for (const auto& pl : planes)
        if (pl.W >= kR && pl.H >= kR) total += static_cast<std::int64_t>(pl.W - kR + 1) * (pl.H - kR + 1);
    int step = 1;
    while (total / (static_cast<std::int64_t>(step) * step) > kMaxPatches) ++step;
    std::vector<Patch> out;
    for (std::size_t k = 0; k < planes.size(); ++k) {
        const Plane<T>& pl = planes[k];
        if (pl.W < kR || pl.H < kR) continue;
        const int ny = (pl.H - kR) / step + 1, nx = (pl.W - kR) / step + 1;
        const std::size_t first = out.size();
        out.resize(first + static_cast<std::size_t>(ny) * nx);
        detail::ParallelFor(ny, detail::RowGrain(static_cast<std::int64_t>(nx) * 64), [&](std::int64_t b, std::int64_t e) {
            for (std::int64_t j = b; j < e; ++j) {
                const int y = static_cast<int>(j) * step;
                for (int i = 0; i < nx; ++i) {
                    const int x = i * step;
                    double s = 0.0, xi = 0.0;
                    for (int v = 0; v < kR; ++v)
                        for (int u = 0; u < kR; ++u) {
                            const double a = At(pl, y + v, x + u);
                            s += a;
                            if (u + 1 < kR) {
                                const double d = At(pl, y + v, x + u + 1) - a;
                                xi += d * d;
                            }
                            if (v + 1 < kR) {
                                const double d = At(pl, y + v + 1, x + u) - a;
                                xi += d * d;
                            }
                        }
                    out[first + static_cast<std::size_t>(j) * nx + i] =
                        Patch{static_cast<std::int32_t>(k), y, x, static_cast<float>(s / kD), xi};
                }
            }
        });
    }
    return out;
}

// First and second moments of a set of patches (second: upper triangle).
struct Moments {
    double n = 0.0;
    std::array<double, kD> s1{};
    std::array<double, kUpper> s2{};
    void Add(const Moments& o)
    {
        n += o.n;
        for (int i = 0; i < kD; ++i) s1[static_cast<std::size_t>(i)] += o.s1[static_cast<std::size_t>(i)];
        for (int i = 0; i < kUpper; ++i) s2[static_cast<std::size_t>(i)] += o.s2[static_cast<std::size_t>(i)];
    }
};

// Patches enter less a common level (for precision), or less their own mean
// for groups of patches of nearly equal mean (the Poisson–Gaussian fit): the
// group's spread along the constant direction is then cut by the grouping
// itself, and with its own mean removed that direction holds exactly nothing
// (one zero eigenvalue, left out of the rule) instead of a bias.
template <class T>
void Accumulate(const std::vector<Plane<T>>& planes, const Patch* p, std::int64_t count, bool ownMean, double level,
                Moments& m)
{
    double v[kD];
    for (std::int64_t k = 0; k < count; ++k) {
        const Plane<T>& pl = planes[static_cast<std::size_t>(p[k].plane)];
        for (int y = 0; y < kR; ++y)
            for (int x = 0; x < kR; ++x) v[y * kR + x] = At(pl, p[k].y + y, p[k].x + x) - (ownMean ? p[k].mean : level);
        int t = 0;
        for (int i = 0; i < kD; ++i) {
            m.s1[static_cast<std::size_t>(i)] += v[i];
            const double a = v[i];
            for (int j = i; j < kD; ++j) m.s2[static_cast<std::size_t>(t++)] += a * v[j];
        }
    }
    m.n += static_cast<double>(count);
}

// Eigenvalues of a symmetric matrix (row-major, n x n) by cyclic Jacobi rotations.
std::vector<double> SymmetricEigenvalues(std::vector<double> A, int n)
{
    auto a = [&](int i, int j) -> double& { return A[static_cast<std::size_t>(i) * n + j]; };
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0.0, diag = 0.0;
        for (int i = 0; i < n; ++i) {
            diag += a(i, i) * a(i, i);
            for (int j = i + 1; j < n; ++j) off += a(i, j) * a(i, j);
        }
        if (off <= 1e-30 * diag || off == 0.0) break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                const double apq = a(p, q);
                if (apq == 0.0) continue;
                const double theta = (a(q, q) - a(p, p)) / (2.0 * apq);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < n; ++k) {
                    const double akp = a(k, p), akq = a(k, q);
                    a(k, p) = c * akp - s * akq;
                    a(k, q) = s * akp + c * akq;
                }
                for (int k = 0; k < n; ++k) {
                    const double apk = a(p, k), aqk = a(q, k);
                    a(p, k) = c * apk - s * aqk;
                    a(q, k) = s * apk + c * aqk;
                }
            }
    }
    std::vector<double> ev(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) ev[static_cast<std::size_t>(i)] = a(i, i);
    return ev;
}

// Noise variance from the covariance of the patches: the largest tail of the
// eigenvalues (sorted from the largest) whose mean is also its median. With
// `ownMean` the last eigenvalue is the constant direction's zero and is left out.
double NoiseVariance(const Moments& m, bool ownMean)
{
    if (m.n < 2.0) return 0.0;
    std::vector<double> C(static_cast<std::size_t>(kD) * kD);
    int t = 0;
    for (int i = 0; i < kD; ++i)
        for (int j = i; j < kD; ++j) {
            const double c = m.s2[static_cast<std::size_t>(t++)] / m.n -
                             (m.s1[static_cast<std::size_t>(i)] / m.n) * (m.s1[static_cast<std::size_t>(j)] / m.n);
            C[static_cast<std::size_t>(i) * kD + j] = c;
            C[static_cast<std::size_t>(j) * kD + i] = c;
        }
    std::vector<double> ev = SymmetricEigenvalues(std::move(C), kD);
    std::sort(ev.begin(), ev.end(), [](double x, double y) { return x > y; });
    const int kUsed = ownMean ? kD - 1 : kD;
    for (int i = 0; i < kUsed; ++i) {
        double sum = 0.0;
        for (int k = i; k < kUsed; ++k) sum += ev[static_cast<std::size_t>(k)];
        const double tau = sum / (kUsed - i);
        int above = 0, below = 0;
        for (int k = i; k < kUsed; ++k) {
            above += ev[static_cast<std::size_t>(k)] > tau;
            below += ev[static_cast<std::size_t>(k)] < tau;
        }
        if (above == below) return std::max(tau, 0.0);
    }
    return std::max(ev[kUsed - 1], 0.0);
}

double Phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
double phi(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * 3.14159265358979323846); }

// Variance of y + sigma n (n standard normal) clipped to [lo, hi].
double ClippedVariance(double y, double sigma, double lo, double hi)
{
    const bool hasLo = std::isfinite(lo), hasHi = std::isfinite(hi);
    const double a = hasLo ? (lo - y) / sigma : -40.0, b = hasHi ? (hi - y) / sigma : 40.0;
    const double Pa = Phi(a), Pb = Phi(b), pa = phi(a), pb = phi(b);
    const double L = hasLo ? lo : 0.0, Hh = hasHi ? hi : 0.0;
    const double mean = L * Pa + Hh * (1.0 - Pb) + y * (Pb - Pa) + sigma * (pa - pb);
    const double second = L * L * Pa + Hh * Hh * (1.0 - Pb) + (y * y + sigma * sigma) * (Pb - Pa) +
                          2.0 * y * sigma * (pa - pb) + sigma * sigma * (a * pa - b * pb);
    return std::max(second - mean * mean, 0.0);
}

// The patches of one group sorted by gradient energy, with the summed moments of their chunks.
template <class T>
class SortedPatches {
public:
    SortedPatches(const std::vector<Plane<T>>& planes, std::vector<Patch> patches, bool ownMean)
        : planes_(planes), p_(std::move(patches)), ownMean_(ownMean)
    {
        std::sort(p_.begin(), p_.end(), [](const Patch& x, const Patch& y) {
            if (x.xi != y.xi) return x.xi < y.xi;
            if (x.plane != y.plane) return x.plane < y.plane;
            return x.y != y.y ? x.y < y.y : x.x < y.x;
        });
        const std::int64_t n = static_cast<std::int64_t>(p_.size()), chunks = n / kChunk;
        for (const Patch& q : p_) level_ += q.mean;
        if (n > 0) level_ /= static_cast<double>(n);
        std::vector<Moments> part(static_cast<std::size_t>(chunks));
        detail::ParallelFor(chunks, 4, [&](std::int64_t b, std::int64_t e) {
            for (std::int64_t c = b; c < e; ++c) Accumulate(planes_, p_.data() + c * kChunk, kChunk, ownMean_, level_, part[static_cast<std::size_t>(c)]);
        });
        prefix_.resize(static_cast<std::size_t>(chunks) + 1);
        for (std::int64_t c = 0; c < chunks; ++c) {
            prefix_[static_cast<std::size_t>(c) + 1] = prefix_[static_cast<std::size_t>(c)];
            prefix_[static_cast<std::size_t>(c) + 1].Add(part[static_cast<std::size_t>(c)]);
        }
    }

    std::int64_t Size() const { return static_cast<std::int64_t>(p_.size()); }
    bool OwnMean() const { return ownMean_; }
    const std::vector<Patch>& Patches() const { return p_; }

    // Moments of the first n patches.
    Moments Prefix(std::int64_t n) const
    {
        const std::int64_t c = std::min<std::int64_t>(n / kChunk, static_cast<std::int64_t>(prefix_.size()) - 1);
        Moments m = prefix_[static_cast<std::size_t>(c)];
        Accumulate(planes_, p_.data() + c * kChunk, n - c * kChunk, ownMean_, level_, m);
        return m;
    }

    // Number of patches whose gradient energy is below t.
    std::int64_t CountBelow(double t) const
    {
        return std::lower_bound(p_.begin(), p_.end(), t, [](const Patch& q, double v) { return q.xi < v; }) - p_.begin();
    }

private:
    const std::vector<Plane<T>>& planes_;
    std::vector<Patch> p_;
    std::vector<Moments> prefix_;
    bool ownMean_;
    double level_ = 0.0;
};

// Noise variance of a patch group from its weak-texture patches; `selected`
// receives how many were used. 0 when there are too few patches.
template <class T>
double WeakTextureVariance(const SortedPatches<T>& s, std::int64_t& selected)
{
    selected = s.Size();
    if (s.Size() < kMinPatches) return 0.0;
    double v = NoiseVariance(s.Prefix(s.Size()), s.OwnMean());
    const double q = UnitNoiseThreshold();
    for (int it = 0; it < 12 && v > 0.0; ++it) {
        const std::int64_t n = s.CountBelow(q * v);
        if (n < kMinPatches) break;
        const double vn = NoiseVariance(s.Prefix(n), s.OwnMean());
        selected = n;
        const bool settled = std::fabs(vn - v) <= 1e-4 * v;
        v = vn;
        if (settled) break;
    }
    return v;
}

// Sigma whose clipped variance, averaged over the levels of the first n
// patches, matches the measured variance v.
double UnclipSigma(const std::vector<Patch>& p, std::int64_t n, double v, double lo, double hi)
{
    double s = std::sqrt(v);
    if (!(std::isfinite(lo) || std::isfinite(hi)) || !(s > 0.0)) return s;
    const std::int64_t stride = std::max<std::int64_t>(1, n / 4096);
    std::vector<double> levels;
    for (std::int64_t k = 0; k < n; k += stride) levels.push_back(p[static_cast<std::size_t>(k)].mean);
    for (int it = 0; it < 30; ++it) {
        double mean = 0.0;
        for (double y : levels) mean += ClippedVariance(y, s, lo, hi);
        mean /= static_cast<double>(levels.size());
        if (!(mean > 0.0)) break;
        const double next = s * std::sqrt(v / mean);
        // Clipping bounds the variance: beyond the range's half width the ratio stops mattering.
        if (std::isfinite(lo) && std::isfinite(hi) && next > hi - lo) return hi - lo;
        const bool settled = std::fabs(next - s) <= 1e-6 * s;
        s = next;
        if (settled) break;
    }
    return s;
}

NoiseEstimateOptions DefaultRange(NoiseEstimateOptions o, bool eightBit)
{
    if (eightBit && !std::isfinite(o.clip_low) && !std::isfinite(o.clip_high)) {
        o.clip_low = 0.0;
        o.clip_high = 255.0;
    }
    return o;
}

// True when the samples do vary: a variance this small against their level is rounding.
bool Measurable(double v, const std::vector<Patch>& p)
{
    double level = 0.0;
    for (const Patch& q : p) level = std::max(level, std::fabs(static_cast<double>(q.mean)));
    return v > 0.0 && std::sqrt(v) > 1e-6 * level;
}

template <class T>
double SigmaOfPlanes(const std::vector<Plane<T>>& planes, const NoiseEstimateOptions& options)
{
    const NoiseEstimateOptions o = DefaultRange(options, std::is_same_v<T, uchar>);
    SortedPatches<T> s(planes, CollectPatches(planes), false);
    std::int64_t n = 0;
    const double v = WeakTextureVariance(s, n);
    if (!Measurable(v, s.Patches())) return std::numeric_limits<double>::quiet_NaN();
    return UnclipSigma(s.Patches(), n, v, o.clip_low, o.clip_high);
}

template <class T>
bool FitPlanes(const std::vector<Plane<T>>& planes, PoissonGaussianNoise& noise, const PoissonGaussianFitOptions& options)
{
    const bool fixA = std::isfinite(options.fixed_a), fixB = std::isfinite(options.fixed_b);
    double a = fixA ? options.fixed_a : 0.0, b = fixB ? options.fixed_b : 0.0;
    if (fixA && fixB) {
        noise = {a, b};
        return true;
    }
    std::vector<Patch> all = CollectPatches(planes);
    if (static_cast<std::int64_t>(all.size()) < 2 * kMinPatches) return false;
    std::sort(all.begin(), all.end(), [](const Patch& x, const Patch& y) {
        if (x.mean != y.mean) return x.mean < y.mean;
        if (x.plane != y.plane) return x.plane < y.plane;
        return x.y != y.y ? x.y < y.y : x.x < y.x;
    });
    // Groups of equal patch count along the signal level.
    const std::int64_t groups = std::clamp<std::int64_t>(static_cast<std::int64_t>(all.size()) / 4096, 2, 24);
    struct Level {
        double mean, var, weight;
    };
    std::vector<Level> levels;
    for (std::int64_t g = 0; g < groups; ++g) {
        const std::int64_t b = static_cast<std::int64_t>(all.size()) * g / groups;
        const std::int64_t e = static_cast<std::int64_t>(all.size()) * (g + 1) / groups;
        SortedPatches<T> s(planes, std::vector<Patch>(all.begin() + b, all.begin() + e), true);
        std::int64_t n = 0;
        const double v = WeakTextureVariance(s, n);
        if (!(v > 0.0)) continue;
        double m = 0.0;
        for (std::int64_t k = 0; k < n; ++k) m += s.Patches()[static_cast<std::size_t>(k)].mean;
        levels.push_back({m / static_cast<double>(n), v, static_cast<double>(n)});
    }
    if (levels.empty()) return false;
    double lowest = levels.front().mean, highest = levels.front().mean;
    for (const Level& l : levels) {
        lowest = std::min(lowest, l.mean);
        highest = std::max(highest, l.mean);
    }
    if (!fixA && !fixB && (levels.size() < 2 || !(highest > lowest))) return false;
    // Weighted least squares of var = a m + b. A variance estimate from n
    // patches has a spread proportional to the variance itself, so the weights
    // are n / model², refined from the previous fit.
    std::vector<double> model(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) model[i] = levels[i].var;
    for (int pass = 0; pass < 4; ++pass) {
        double sw = 0, sm = 0, sv = 0, smm = 0, smv = 0;
        for (std::size_t i = 0; i < levels.size(); ++i) {
            const double w = levels[i].weight / std::max(model[i] * model[i], 1e-300);
            const double m = levels[i].mean, v = levels[i].var;
            sw += w;
            sm += w * m;
            sv += w * v;
            smm += w * m * m;
            smv += w * m * v;
        }
        if (fixA) {
            b = (sv - a * sm) / sw;
        } else if (fixB) {
            a = smm > 0.0 ? (smv - b * sm) / smm : 0.0;
        } else {
            const double det = sw * smm - sm * sm;
            if (!(det > 0.0)) return false;
            a = (sw * smv - sm * sv) / det;
            b = (sv - a * sm) / sw;
        }
        if (a < 0.0 && !fixA) {  // no signal-dependent part: constant variance
            a = 0.0;
            if (!fixB) b = sv / sw;
        }
        double floor = 0.0;
        for (const Level& l : levels) floor = std::max(floor, 1e-3 * l.var);
        for (std::size_t i = 0; i < levels.size(); ++i) model[i] = std::max(a * levels[i].mean + b, floor);
    }
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    // The fitted variance must stay positive over the data's levels.
    if (!(a * lowest + b > 0.0) || !(a * highest + b > 0.0)) return false;
    noise = {a, b};
    return true;
}

template <class T>
std::vector<Plane<T>> PlanesOf(const F3DTModel<T>& v, std::int64_t first, std::int64_t count)
{
    std::vector<Plane<T>> planes;
    if (v.data == nullptr || v.W > std::numeric_limits<int>::max() || v.H > std::numeric_limits<int>::max()) return planes;
    for (std::int64_t z = first; z < first + count; ++z)
        planes.push_back({v.data + z * v.W * v.H, static_cast<int>(v.W), static_cast<int>(v.H)});
    return planes;
}

} // namespace

template <NoiseEstimateElement T>
double EstimateNoiseSigma(const F2DTModel<T>& image, const NoiseEstimateOptions& options)
{
    if (image.data == nullptr) return std::numeric_limits<double>::quiet_NaN();
    return SigmaOfPlanes(std::vector<Plane<T>>{{image.data, image.W, image.H}}, options);
}

template <NoiseEstimateElement T>
double EstimateNoiseSigma(const F3DTModel<T>& volume, std::int64_t page, const NoiseEstimateOptions& options)
{
    if (page < 0 || page >= volume.Z) return std::numeric_limits<double>::quiet_NaN();
    const auto planes = PlanesOf(volume, page, 1);
    return planes.empty() ? std::numeric_limits<double>::quiet_NaN() : SigmaOfPlanes(planes, options);
}

template <NoiseEstimateElement T>
double EstimateNoiseSigmaVolume(const F3DTModel<T>& volume, const NoiseEstimateOptions& options)
{
    const auto planes = PlanesOf(volume, 0, volume.Z);
    return planes.empty() ? std::numeric_limits<double>::quiet_NaN() : SigmaOfPlanes(planes, options);
}

template <NoiseEstimateElement T>
double EstimateNoiseSigmaChannels(const std::vector<F3DTModel<T>>& channels, std::int64_t page,
                                  const NoiseEstimateOptions& options)
{
    if (channels.empty()) return std::numeric_limits<double>::quiet_NaN();
    const std::size_t n = channels.size() >= 3 ? 3 : 1;
    double sum = 0.0;
    for (std::size_t c = 0; c < n; ++c) {
        const double s = page < 0 ? EstimateNoiseSigmaVolume(channels[c], options)
                                  : EstimateNoiseSigma(channels[c], page, options);
        sum += s * s;
    }
    return std::sqrt(sum / static_cast<double>(n));
}

template <NoiseEstimateElement T>
bool EstimatePoissonGaussian(const F2DTModel<T>& image, PoissonGaussianNoise& noise, const PoissonGaussianFitOptions& options)
{
    if (image.data == nullptr) return false;
    return FitPlanes(std::vector<Plane<T>>{{image.data, image.W, image.H}}, noise, options);
}

template <NoiseEstimateElement T>
bool EstimatePoissonGaussian(const F3DTModel<T>& volume, PoissonGaussianNoise& noise, const PoissonGaussianFitOptions& options)
{
    const auto planes = PlanesOf(volume, 0, volume.Z);
    return !planes.empty() && FitPlanes(planes, noise, options);
}

#define LUMEN_NOISE_ESTIMATION(T)                                                                                   \
    template double EstimateNoiseSigma<T>(const F2DTModel<T>&, const NoiseEstimateOptions&);                      \
    template double EstimateNoiseSigma<T>(const F3DTModel<T>&, std::int64_t, const NoiseEstimateOptions&);        \
    template double EstimateNoiseSigmaVolume<T>(const F3DTModel<T>&, const NoiseEstimateOptions&);                \
    template double EstimateNoiseSigmaChannels<T>(const std::vector<F3DTModel<T>>&, std::int64_t,                 \
                                                  const NoiseEstimateOptions&);                                   \
    template bool EstimatePoissonGaussian<T>(const F2DTModel<T>&, PoissonGaussianNoise&, const PoissonGaussianFitOptions&); \
    template bool EstimatePoissonGaussian<T>(const F3DTModel<T>&, PoissonGaussianNoise&, const PoissonGaussianFitOptions&);
LUMEN_NOISE_ESTIMATION(uchar)
LUMEN_NOISE_ESTIMATION(int)
LUMEN_NOISE_ESTIMATION(float)
LUMEN_NOISE_ESTIMATION(double)
#undef LUMEN_NOISE_ESTIMATION

} // namespace lumen
