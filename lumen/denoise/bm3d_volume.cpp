// Video-form BM3D over the pages of a stack.
//
// For each reference block (every `step` pixels of every page) blocks are
// searched in a window of the reference page, then in the pages before and
// after it: in each next page only small windows around the best matches of
// the page before are searched, so groups follow structures that drift from
// page to page. The best matches of all those pages form the group.
//
// Thresholds are relative to sigma (matching distances per pixel in units of
// sigma², shrinkage in units of sigma), so the result does not depend on the
// data's scale.
//
// Work units are bands of reference rows of one page; each unit aggregates
// into its own buffers. Units run in waves of a fixed size and the buffers of
// a wave are added to the volume's sums in unit order, so the result does not
// depend on the thread count.
#include "lumen/denoise/bm3d_volume.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "lumen/core/detail/parallel.hpp"
#include "lumen/core/threads.hpp"
#include "lumen/denoise/detail/clipping.hpp"

namespace lumen {

namespace {

constexpr int kN = 8;             // block side
constexpr int kK = kN * kN;       // coefficients per block
constexpr int kBandRows = 4;      // reference rows per work unit
constexpr int kWave = 32;         // work units per wave

struct StepSettings {
    int N2;        // most blocks per group
    int step;      // distance between reference blocks
    int half;      // half side of the search window in the reference page
    int predict;   // half side of the windows around the previous page's best matches
    int best;      // matches of a page that seed the next page's search
    int pages;     // pages searched on each side of the reference page
    float tau;     // largest matching distance per pixel, in units of sigma²
    float lambda;  // hard threshold, in units of sigma (0: Wiener step)
};

struct Profile {
    StepSettings hard, wiener;
};

Profile ChooseProfile(Bm3dProfile profile, float sigmaOn255)
{
    const bool high = sigmaOn255 > 40.0f;
    Profile p;
    // Small windows that follow a structure through five pages on each side
    // gave better groups than wide windows: with wide windows the noisiest
    // distances decide which blocks join.
    p.hard = {16, 4, 1, 1, 1, 5, high ? 3.0f : 4.0f, high ? 2.8f : 2.7f};
    p.wiener = {32, 3, 1, 1, 1, 5, high ? 1.0f : 0.64f, 0.0f};
    if (profile == Bm3dProfile::Fast) {
        p.hard = {8, 6, 1, 1, 1, 3, p.hard.tau, p.hard.lambda};
        p.wiener = {16, 5, 1, 1, 1, 3, p.wiener.tau, 0.0f};
    }
    return p;
}

struct Candidate {
    float d;
    int z, y, x;
};

bool Before(const Candidate& a, const Candidate& b)
{
    if (a.d != b.d) return a.d < b.d;
    if (a.z != b.z) return a.z < b.z;
    return a.y != b.y ? a.y < b.y : a.x < b.x;
}

// Everything a step shares read-only.
struct Context {
    int W = 0, H = 0, Z = 0;
    const float* noisy = nullptr;
    const float* basic = nullptr;  // Wiener step: the first step's estimate (also what is matched)
    float sigma = 0.0f;
    StepSettings st{};
    std::vector<int> ys, xs;
    int bandsPerPage = 0;
    float dct[kK];     // orthonormal DCT-II matrix, row k = frequency
    float kaiser[kK];  // aggregation window

    const float* Block(const float* v, int z, int y, int x) const
    {
        return v + (static_cast<std::size_t>(z) * H + y) * static_cast<std::size_t>(W) + x;
    }
};

struct UnitOut {
    int z0 = 0, nz = 0, y0 = 0, rows = 0;
    std::vector<float> num, den;
};

struct Scratch {
    std::vector<Candidate> all, page, seeds, next;
    std::vector<float> group, groupB, tmp;
    std::vector<std::uint8_t> seen;
};

// Sum of squared differences of two blocks, stopping once above `limit`.
float Distance(const float* a, const float* b, int W, float limit)
{
    float s = 0.0f;
    for (int i = 0; i < kN; ++i) {
        const float* p = a + static_cast<std::size_t>(i) * W;
        const float* q = b + static_cast<std::size_t>(i) * W;
        for (int j = 0; j < kN; ++j) {
            const float d = p[j] - q[j];
            s += d * d;
        }
        if (s > limit) return s;
    }
    return s;
}

void Dct2(const float* C, const float* X, int stride, float* S)
{
    float t[kK];
    for (int v = 0; v < kN; ++v)
        for (int j = 0; j < kN; ++j) {
            float a = 0.0f;
            for (int i = 0; i < kN; ++i) a += C[v * kN + i] * X[static_cast<std::size_t>(i) * stride + j];
            t[v * kN + j] = a;
        }
    for (int v = 0; v < kN; ++v)
        for (int u = 0; u < kN; ++u) {
            float a = 0.0f;
            for (int j = 0; j < kN; ++j) a += t[v * kN + j] * C[u * kN + j];
            S[v * kN + u] = a;
        }
}

void Dct2Inverse(const float* C, const float* S, float* X)
{
    float t[kK];
    for (int v = 0; v < kN; ++v)
        for (int j = 0; j < kN; ++j) {
            float a = 0.0f;
            for (int u = 0; u < kN; ++u) a += S[v * kN + u] * C[u * kN + j];
            t[v * kN + j] = a;
        }
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) {
            float a = 0.0f;
            for (int v = 0; v < kN; ++v) a += C[v * kN + i] * t[v * kN + j];
            X[i * kN + j] = a;
        }
}

// Orthonormal Haar transform along a group of n blocks (n a power of two).
void Haar(float* g, int n, std::vector<float>& tmp)
{
    const float r = 1.0f / std::sqrt(2.0f);
    tmp.resize(static_cast<std::size_t>(n) * kK);
    for (int len = n; len > 1; len /= 2) {
        const int half = len / 2;
        for (int i = 0; i < half; ++i) {
            const float* a = g + static_cast<std::size_t>(2 * i) * kK;
            const float* b = a + kK;
            float* s = tmp.data() + static_cast<std::size_t>(i) * kK;
            float* d = tmp.data() + static_cast<std::size_t>(half + i) * kK;
            for (int k = 0; k < kK; ++k) {
                s[k] = (a[k] + b[k]) * r;
                d[k] = (a[k] - b[k]) * r;
            }
        }
        std::copy_n(tmp.data(), static_cast<std::size_t>(len) * kK, g);
    }
}

void HaarInverse(float* g, int n, std::vector<float>& tmp)
{
    const float r = 1.0f / std::sqrt(2.0f);
    tmp.resize(static_cast<std::size_t>(n) * kK);
    for (int len = 2; len <= n; len *= 2) {
        const int half = len / 2;
        for (int i = 0; i < half; ++i) {
            const float* s = g + static_cast<std::size_t>(i) * kK;
            const float* d = g + static_cast<std::size_t>(half + i) * kK;
            float* a = tmp.data() + static_cast<std::size_t>(2 * i) * kK;
            float* b = a + kK;
            for (int k = 0; k < kK; ++k) {
                a[k] = (s[k] + d[k]) * r;
                b[k] = (s[k] - d[k]) * r;
            }
        }
        std::copy_n(tmp.data(), static_cast<std::size_t>(len) * kK, g);
    }
}

int LargestPowerOfTwo(int n)
{
    int p = 1;
    while (p * 2 <= n) p *= 2;
    return p;
}

// The `best` first candidates of a page, in order.
void BestOf(std::vector<Candidate>& page, int best, std::vector<Candidate>& seeds)
{
    const std::size_t k = std::min(page.size(), static_cast<std::size_t>(best));
    std::partial_sort(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(k), page.end(), Before);
    seeds.assign(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(k));
}

// Group of the reference block (z, yr, xr): candidates sorted, at most N2.
void Match(const Context& c, int z, int yr, int xr, Scratch& s)
{
    const StepSettings& st = c.st;
    const float* v = c.basic ? c.basic : c.noisy;
    const float* ref = c.Block(v, z, yr, xr);
    const float limit = st.tau * c.sigma * c.sigma * kK;
    s.all.clear();
    s.page.clear();
    const int ylo = std::max(0, yr - st.half), yhi = std::min(c.H - kN, yr + st.half);
    const int xlo = std::max(0, xr - st.half), xhi = std::min(c.W - kN, xr + st.half);
    for (int y = ylo; y <= yhi; ++y)
        for (int x = xlo; x <= xhi; ++x) {
            const float d = Distance(ref, c.Block(v, z, y, x), c.W, limit);
            s.page.push_back({d, z, y, x});
            if (d <= limit) s.all.push_back({d, z, y, x});
        }
    std::vector<Candidate> first;
    BestOf(s.page, st.best, first);
    const int side = 2 * (st.half + st.pages * st.predict) + 1;
    const int oy = yr - st.half - st.pages * st.predict, ox = xr - st.half - st.pages * st.predict;
    for (int dir = -1; dir <= 1; dir += 2) {
        s.seeds = first;
        for (int k = 1; k <= st.pages; ++k) {
            const int zz = z + dir * k;
            if (zz < 0 || zz >= c.Z) break;
            s.seen.assign(static_cast<std::size_t>(side) * side, 0);
            s.page.clear();
            for (const Candidate& q : s.seeds) {
                const int y0 = std::max(0, q.y - st.predict), y1 = std::min(c.H - kN, q.y + st.predict);
                const int x0 = std::max(0, q.x - st.predict), x1 = std::min(c.W - kN, q.x + st.predict);
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        std::uint8_t& m = s.seen[static_cast<std::size_t>(y - oy) * side + (x - ox)];
                        if (m) continue;
                        m = 1;
                        const float d = Distance(ref, c.Block(v, zz, y, x), c.W, limit);
                        s.page.push_back({d, zz, y, x});
                        if (d <= limit) s.all.push_back({d, zz, y, x});
                    }
            }
            BestOf(s.page, st.best, s.next);
            s.seeds.swap(s.next);
        }
    }
    const std::size_t keep = std::min(s.all.size(), static_cast<std::size_t>(st.N2));
    std::partial_sort(s.all.begin(), s.all.begin() + static_cast<std::ptrdiff_t>(keep), s.all.end(), Before);
    s.all.resize(keep);
}

void ProcessUnit(const Context& c, int unit, UnitOut& out, Scratch& s)
{
    const StepSettings& st = c.st;
    const int z = unit / c.bandsPerPage, band = unit % c.bandsPerPage;
    const int r0 = band * kBandRows;
    const int r1 = std::min(static_cast<int>(c.ys.size()), r0 + kBandRows);
    const int reach = st.half + st.pages * st.predict;
    out.z0 = std::max(0, z - st.pages);
    out.nz = std::min(c.Z - 1, z + st.pages) - out.z0 + 1;
    out.y0 = std::max(0, c.ys[static_cast<std::size_t>(r0)] - reach);
    out.rows = std::min(c.H, c.ys[static_cast<std::size_t>(r1 - 1)] + reach + kN) - out.y0;
    const std::size_t plane = static_cast<std::size_t>(out.rows) * c.W;
    out.num.assign(plane * out.nz, 0.0f);
    out.den.assign(plane * out.nz, 0.0f);
    s.group.resize(static_cast<std::size_t>(st.N2) * kK);
    s.groupB.resize(static_cast<std::size_t>(st.N2) * kK);
    const float s2 = c.sigma * c.sigma;
    float block[kK];

    for (int ri = r0; ri < r1; ++ri) {
        const int yr = c.ys[static_cast<std::size_t>(ri)];
        for (int xr : c.xs) {
            Match(c, z, yr, xr, s);
            const int n = LargestPowerOfTwo(static_cast<int>(s.all.size()));
            const std::size_t len = static_cast<std::size_t>(n) * kK;
            for (int j = 0; j < n; ++j) {
                const Candidate& q = s.all[static_cast<std::size_t>(j)];
                Dct2(c.dct, c.Block(c.noisy, q.z, q.y, q.x), c.W, s.group.data() + static_cast<std::size_t>(j) * kK);
                if (c.basic) Dct2(c.dct, c.Block(c.basic, q.z, q.y, q.x), c.W, s.groupB.data() + static_cast<std::size_t>(j) * kK);
            }
            float* g = s.group.data();
            Haar(g, n, s.tmp);
            float weight;
            if (!c.basic) {
                // Hard threshold; the group's mean is always kept.
                const float thr = st.lambda * c.sigma;
                int kept = 1;
                for (std::size_t i = 1; i < len; ++i) {
                    if (std::fabs(g[i]) > thr)
                        ++kept;
                    else
                        g[i] = 0.0f;
                }
                weight = 1.0f / static_cast<float>(kept);
            } else {
                float* b = s.groupB.data();
                Haar(b, n, s.tmp);
                float sumW2 = 1.0f;
                for (std::size_t i = 1; i < len; ++i) {
                    const float b2 = b[i] * b[i];
                    const float w = b2 / (b2 + s2);
                    g[i] *= w;
                    sumW2 += w * w;
                }
                weight = 1.0f / sumW2;
            }
            HaarInverse(g, n, s.tmp);
            for (int j = 0; j < n; ++j) {
                const Candidate& q = s.all[static_cast<std::size_t>(j)];
                Dct2Inverse(c.dct, g + static_cast<std::size_t>(j) * kK, block);
                const std::size_t base = static_cast<std::size_t>(q.z - out.z0) * plane;
                for (int i = 0; i < kN; ++i) {
                    float* nr = out.num.data() + base + static_cast<std::size_t>(q.y - out.y0 + i) * c.W + q.x;
                    float* dr = out.den.data() + base + static_cast<std::size_t>(q.y - out.y0 + i) * c.W + q.x;
                    for (int x = 0; x < kN; ++x) {
                        const float wk = weight * c.kaiser[i * kN + x];
                        nr[x] += wk * block[i * kN + x];
                        dr[x] += wk;
                    }
                }
            }
        }
    }
}

std::vector<int> ReferencePositions(int n, int step)
{
    std::vector<int> v;
    for (int p = 0; p < n; p += step) v.push_back(p);
    if (v.back() != n - 1) v.push_back(n - 1);
    return v;
}

double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// One step over the whole volume into `out` (W*H*Z estimates).
void RunStep(Context& c, int threads, const std::function<void(float)>& progress, float done0, float share,
             std::vector<float>& out)
{
    c.ys = ReferencePositions(c.H - kN + 1, c.st.step);
    c.xs = ReferencePositions(c.W - kN + 1, c.st.step);
    c.bandsPerPage = (static_cast<int>(c.ys.size()) + kBandRows - 1) / kBandRows;
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < kN; ++k)
        for (int n = 0; n < kN; ++n)
            c.dct[k * kN + n] = static_cast<float>((k == 0 ? std::sqrt(1.0 / kN) : std::sqrt(2.0 / kN)) *
                                                   std::cos(pi * (2 * n + 1) * k / (2.0 * kN)));
    float w1[kN];
    for (int n = 0; n < kN; ++n) {
        const double t = 2.0 * n / (kN - 1) - 1.0;
        w1[n] = static_cast<float>(BesselI0(2.0 * std::sqrt(1.0 - t * t)) / BesselI0(2.0));
    }
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) c.kaiser[i * kN + j] = w1[i] * w1[j];

    const std::size_t plane = static_cast<std::size_t>(c.W) * c.H, total = plane * c.Z;
    std::vector<float> num(total, 0.0f), den(total, 0.0f);
    const int units = c.Z * c.bandsPerPage;
    std::vector<UnitOut> outs(kWave);
    const int workers = std::max(1, threads > 0 ? threads : GetNumThreads());
    std::vector<Scratch> scratch(static_cast<std::size_t>(std::min(workers, kWave)));
    for (int w0 = 0; w0 < units; w0 += kWave) {
        const int count = std::min(kWave, units - w0);
        const int bands = detail::InParallelRegion() ? 1 : std::min(count, static_cast<int>(scratch.size()));
        detail::ParallelBands(count, bands, [&](int b, std::int64_t begin, std::int64_t end) {
            for (std::int64_t u = begin; u < end; ++u)
                ProcessUnit(c, w0 + static_cast<int>(u), outs[static_cast<std::size_t>(u)], scratch[static_cast<std::size_t>(b)]);
        });
        // Each page's sums take the wave's buffers in unit order.
        detail::ParallelFor(c.Z, 1, [&](std::int64_t zb, std::int64_t ze) {
            for (std::int64_t zz = zb; zz < ze; ++zz)
                for (int u = 0; u < count; ++u) {
                    const UnitOut& o = outs[static_cast<std::size_t>(u)];
                    if (zz < o.z0 || zz >= o.z0 + o.nz) continue;
                    const std::size_t src = static_cast<std::size_t>(zz - o.z0) * o.rows * c.W;
                    const std::size_t dst = static_cast<std::size_t>(zz) * plane + static_cast<std::size_t>(o.y0) * c.W;
                    const std::size_t m = static_cast<std::size_t>(o.rows) * c.W;
                    for (std::size_t i = 0; i < m; ++i) {
                        num[dst + i] += o.num[src + i];
                        den[dst + i] += o.den[src + i];
                    }
                }
        });
        if (progress) progress(done0 + share * static_cast<float>(w0 + count) / static_cast<float>(units));
    }
    out.resize(total);
    for (std::size_t i = 0; i < total; ++i) out[i] = den[i] > 0.0f ? num[i] / den[i] : c.noisy[i];
}

} // namespace

bool Bm3dDenoiseVolume(const F3DTModel<float>& noisy, F3DTModel<float>& R, const Bm3dOptions& options)
{
    if (!std::isfinite(options.sigma) || options.sigma < 0.0f) return false;
    if (noisy.data == nullptr || noisy.W <= 0 || noisy.H <= 0 || noisy.Z <= 0) return false;
    if (noisy.W > 1 << 30 || noisy.H > 1 << 30 || noisy.Z > 1 << 30) return false;
    const int W = static_cast<int>(noisy.W), H = static_cast<int>(noisy.H), Z = static_cast<int>(noisy.Z);
    const std::size_t plane = static_cast<std::size_t>(W) * H, total = plane * Z;
    auto store = [&](const std::vector<float>& v) {
        if (R.data == nullptr || R.W != noisy.W || R.H != noisy.H || R.Z != noisy.Z) Resize(R, noisy.W, noisy.H, noisy.Z);
        std::copy(v.begin(), v.end(), R.data);
    };
    if (options.sigma == 0.0f) {
        store(std::vector<float>(noisy.data, noisy.data + total));
        return true;
    }
    // One page, or pages smaller than a block: the image denoiser, page by page.
    if (Z == 1 || W < kN || H < kN) {
        std::vector<float> v(total);
        for (int z = 0; z < Z; ++z) {
            F2DTModel<float> page(W, H), out;
            std::copy_n(noisy.data + z * plane, plane, page.data);
            if (!Bm3dDenoise(page, out, options)) return false;
            std::copy_n(out.data, plane, v.data() + z * plane);
        }
        store(v);
        return true;
    }

    // Thresholds follow the profile of the same noise on a 0..255 range.
    float lo = noisy.data[0], hi = noisy.data[0];
    for (std::size_t i = 0; i < total; ++i) {
        lo = std::min(lo, noisy.data[i]);
        hi = std::max(hi, noisy.data[i]);
    }
    const float range = options.clipped && options.clip_high > options.clip_low ? options.clip_high - options.clip_low : hi - lo;
    const Profile prof = ChooseProfile(options.profile, range > 0.0f ? options.sigma * 255.0f / range : options.sigma);

    Context c1;
    c1.W = W;
    c1.H = H;
    c1.Z = Z;
    c1.noisy = noisy.data;
    c1.sigma = options.sigma;
    c1.st = prof.hard;
    std::vector<float> basic, final;
    RunStep(c1, options.threads, options.progress, 0.0f, 0.5f, basic);
    Context c2 = c1;
    c2.basic = basic.data();
    c2.st = prof.wiener;
    RunStep(c2, options.threads, options.progress, 0.5f, 0.5f, final);
    if (options.clipped && options.clip_low < options.clip_high) {
        const detail::ClippedMeanInverse inverse(options.sigma, options.clip_low, options.clip_high);
        for (float& x : final) x = static_cast<float>(inverse(x));
    }
    store(final);
    return true;
}

} // namespace lumen
