// BM3D: block matching and collaborative filtering in two steps. Step 1
// groups blocks of the noisy image and hard-thresholds their 3-D spectra
// into a basic estimate; step 2 groups blocks of the basic estimate and
// applies the empirical Wiener shrinkage it gives to the noisy groups.
//
// Work is split into bands of reference rows, fixed by the image size alone.
// Each band computes the 2-D spectra of every block it may touch once, matches,
// filters and aggregates into its own buffers; the buffers are then summed in
// band order, so the result does not depend on the number of threads.
#include "lumen/denoise/bm3d.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "lumen/denoise/detail/block_matching.hpp"
#include "lumen/denoise/detail/clipping.hpp"
#include "lumen/denoise/detail/transforms.hpp"

namespace lumen {

namespace {

using detail::BlockPos;

// Reference rows per band: fixed, so that results do not depend on the thread count.
constexpr int kBandRows = 8;

// Parameters of one step.
struct StepSettings {
    int N1;          // block size
    int N2;          // most blocks per group
    int step;        // distance between reference blocks
    int window;      // search window
    float tau;       // matching threshold on the distance divided by N1^2
    float lambda2D;  // prefiltering threshold of the matching distance (x sigma), 0 for none
    float lambda3D;  // hard threshold of the group spectra (x sigma)
    float beta;      // Kaiser window shape
};

struct Profile {
    StepSettings hard, wiener;
};

Profile ChooseProfile(Bm3dProfile profile, float sigma)
{
    const bool high = sigma > 40.0f;
    Profile p;
    if (!high) {
        p.hard = {8, 16, 3, 39, 2500.0f, 0.0f, 2.7f, 2.0f};
        p.wiener = {8, 32, 3, 39, 400.0f, 0.0f, 0.0f, 2.0f};
    } else {
        p.hard = {12, 16, 4, 39, 5000.0f, 2.0f, 2.8f, 2.0f};
        p.wiener = {11, 32, 6, 39, 3500.0f, 0.0f, 0.0f, 2.0f};
    }
    if (profile == Bm3dProfile::Fast) {
        p.hard.N2 = 8;
        p.hard.step = 6;
        p.hard.window = 25;
        p.wiener.N2 = 16;
        p.wiener.step = high ? 6 : 5;
        p.wiener.window = 25;
    }
    return p;
}

// Reference positions along one axis: every `step`, and the last position so
// that every pixel lies in some reference block.
std::vector<int> ReferencePositions(int n, int step)
{
    std::vector<int> v;
    for (int p = 0; p < n; p += step) v.push_back(p);
    if (v.back() != n - 1) v.push_back(n - 1);
    return v;
}

int LargestPowerOfTwo(int n)
{
    int p = 1;
    while (p * 2 <= n) p *= 2;
    return p;
}

// One channel's aggregation buffers for a band of rows.
struct BandOut {
    int y0 = 0, rows = 0;
    std::vector<std::vector<float>> num, den;  // per channel
};

// Reports the fraction of bands done, from any thread, in increasing order.
class Progress {
public:
    Progress(const std::function<void(float)>& f, int total) : f_(f), total_(total) {}
    void BandDone()
    {
        if (!f_) return;
        std::lock_guard<std::mutex> lock(m_);
        ++done_;
        f_(static_cast<float>(done_) / static_cast<float>(total_));
    }

private:
    const std::function<void(float)>& f_;
    int total_;
    int done_ = 0;
    std::mutex m_;
};

// Everything a step needs, shared read-only by the bands.
struct StepInput {
    int W = 0, H = 0, C = 1;
    std::vector<const float*> noisy;  // per channel
    std::vector<const float*> basic;  // per channel, step 2 only
    std::vector<float> sigma;         // per channel
    StepSettings st{};
    bool wiener = false;
    std::vector<int> ys, xs;          // reference positions
    int bandRows = kBandRows;
    std::vector<float> dct, kaiser;
};

struct BandScratch {
    std::vector<std::vector<float>> specN, specB;  // per channel, block by block (K coefficients each)
    std::vector<float> planes, planes0;            // spectra plane by plane; planes0: channel 0 for matching
    std::vector<float> tmp, energy, group, groupB, haarTmp, block, blockTmp, dot, weights;
    detail::MatchRow match;
    detail::MatchScratch ms;
};

// Step 1 matching with the prefiltered distance: blocks compared through their
// hard-thresholded 2-D spectra. The reference spectrum is sparse, so the cross
// term is a sum over its non-zero coefficients, taken plane by plane across
// the search window.
void MatchBlocksSpectra(const StepInput& in, const std::vector<float>& spectra, int sy0, int srows,
                        const std::vector<float>& energy, int yr, BandScratch& s)
{
    const StepSettings& st = in.st;
    const int N = st.N1, K = N * N, Wp = in.W - N + 1, Hp = in.H - N + 1;
    const int h = st.window / 2, nOff = st.window * st.window;
    const float thr = st.lambda2D * in.sigma[0];
    const std::size_t plane = static_cast<std::size_t>(srows) * Wp;
    detail::MatchSettings ms{N, st.window, st.N2, st.tau * static_cast<float>(K)};
    const int nx = static_cast<int>(in.xs.size());
    s.match.pos.resize(static_cast<std::size_t>(nx) * st.N2);
    s.match.count.resize(static_cast<std::size_t>(nx));
    s.dot.resize(static_cast<std::size_t>(nOff));
    std::vector<float>& dist = s.ms.dist;
    dist.resize(static_cast<std::size_t>(nOff));
    std::vector<int> support;
    std::vector<float> coef;
    for (int r = 0; r < nx; ++r) {
        const int xr = in.xs[static_cast<std::size_t>(r)];
        support.clear();
        coef.clear();
        float normA = 0.0f;
        for (int k = 0; k < K; ++k) {
            const float a = spectra[k * plane + static_cast<std::size_t>(yr - sy0) * Wp + xr];
            if (std::fabs(a) > thr) {
                support.push_back(k);
                coef.push_back(a);
                normA += a * a;
            }
        }
        const int ylo = std::max(0, yr - h), yhi = std::min(Hp - 1, yr + h);
        const int xlo = std::max(0, xr - h), xhi = std::min(Wp - 1, xr + h);
        const int nxw = xhi - xlo + 1;
        std::fill(s.dot.begin(), s.dot.end(), 0.0f);
        for (std::size_t q = 0; q < support.size(); ++q) {
            const float a = coef[q];
            const float* P = spectra.data() + static_cast<std::size_t>(support[q]) * plane;
            for (int yc = ylo; yc <= yhi; ++yc) {
                const float* p = P + static_cast<std::size_t>(yc - sy0) * Wp + xlo;
                float* d = s.dot.data() + (yc - yr + h) * st.window + (xlo - xr + h);
                for (int i = 0; i < nxw; ++i) {
                    const float b = std::fabs(p[i]) > thr ? p[i] : 0.0f;
                    d[i] += a * b;
                }
            }
        }
        std::fill(dist.begin(), dist.end(), std::numeric_limits<float>::infinity());
        for (int yc = ylo; yc <= yhi; ++yc) {
            const float* e = energy.data() + static_cast<std::size_t>(yc - sy0) * Wp;
            const int o0 = (yc - yr + h) * st.window - xr + h;
            for (int xc = xlo; xc <= xhi; ++xc) dist[o0 + xc] = normA + e[xc] - 2.0f * s.dot[o0 + xc];
        }
        s.match.count[static_cast<std::size_t>(r)] =
            detail::SelectMatches(dist.data(), yr, xr, ms, s.match.pos.data() + static_cast<std::size_t>(r) * st.N2, s.ms.cand);
    }
}

void ProcessBand(const StepInput& in, int band, BandOut& out, BandScratch& s)
{
    const StepSettings& st = in.st;
    const int N = st.N1, K = N * N, W = in.W, Wp = in.W - N + 1, Hp = in.H - N + 1, h = st.window / 2;
    const int r0 = band * in.bandRows;
    const int r1 = std::min<int>(static_cast<int>(in.ys.size()), r0 + in.bandRows);
    const int yFirst = in.ys[static_cast<std::size_t>(r0)], yLast = in.ys[static_cast<std::size_t>(r1 - 1)];
    // Block rows whose spectra this band may need.
    const int sy0 = std::max(0, yFirst - h), sy1 = std::min(Hp - 1, yLast + h);
    const int srows = sy1 - sy0 + 1;
    const std::size_t plane = static_cast<std::size_t>(srows) * Wp;

    s.specN.resize(static_cast<std::size_t>(in.C));
    s.specB.resize(static_cast<std::size_t>(in.C));
    const bool prefilter = !in.wiener && st.lambda2D > 0.0f;
    // Spectra are computed plane by plane (vectorised along rows) and stored
    // block by block, so that a group gathers contiguous coefficients.
    auto blockMajor = [&](std::vector<float>& dst) {
        dst.resize(plane * K);
        constexpr std::size_t chunk = 64;
        for (std::size_t p0 = 0; p0 < plane; p0 += chunk) {
            const std::size_t p1 = std::min(plane, p0 + chunk);
            for (int k = 0; k < K; ++k) {
                const float* src = s.planes.data() + k * plane;
                for (std::size_t p = p0; p < p1; ++p) dst[p * K + k] = src[p];
            }
        }
    };
    for (int c = 0; c < in.C; ++c) {
        detail::BandSpectra(in.noisy[static_cast<std::size_t>(c)], W, in.dct.data(), N, sy0, srows, s.planes, s.tmp);
        blockMajor(s.specN[static_cast<std::size_t>(c)]);
        if (prefilter && c == 0) s.planes0.swap(s.planes);
        if (in.wiener) {
            detail::BandSpectra(in.basic[static_cast<std::size_t>(c)], W, in.dct.data(), N, sy0, srows, s.planes, s.tmp);
            blockMajor(s.specB[static_cast<std::size_t>(c)]);
        }
    }
    if (prefilter) {
        // Energy of each block's thresholded spectrum.
        const float thr = st.lambda2D * in.sigma[0];
        const std::vector<float>& sp = s.planes0;
        s.energy.assign(plane, 0.0f);
        for (int k = 0; k < K; ++k) {
            const float* p = sp.data() + k * plane;
            for (std::size_t i = 0; i < plane; ++i) {
                const float b = std::fabs(p[i]) > thr ? p[i] : 0.0f;
                s.energy[i] += b * b;
            }
        }
    }

    // Matched blocks lie anywhere in the search windows, so the buffers span them all.
    out.y0 = sy0;
    out.rows = sy1 + N - sy0;
    out.num.assign(static_cast<std::size_t>(in.C), std::vector<float>(static_cast<std::size_t>(out.rows) * W, 0.0f));
    out.den.assign(static_cast<std::size_t>(in.C), std::vector<float>(static_cast<std::size_t>(out.rows) * W, 0.0f));

    s.group.resize(static_cast<std::size_t>(st.N2) * K);
    s.groupB.resize(static_cast<std::size_t>(st.N2) * K);
    s.haarTmp.resize(static_cast<std::size_t>(st.N2) * K);
    s.block.resize(static_cast<std::size_t>(K));
    s.blockTmp.resize(static_cast<std::size_t>(K));
    s.weights.resize(static_cast<std::size_t>(st.N2) * K);
    const detail::MatchSettings ms{N, st.window, st.N2, st.tau * static_cast<float>(K)};
    const float* matchImage = in.wiener ? in.basic[0] : in.noisy[0];

    auto gather = [&](const std::vector<float>& spectra, const BlockPos* pos, int n, float* g) {
        for (int j = 0; j < n; ++j) {
            const std::size_t off = static_cast<std::size_t>(pos[j].y - sy0) * Wp + static_cast<std::size_t>(pos[j].x);
            std::copy_n(spectra.data() + off * K, K, g + static_cast<std::size_t>(j) * K);
        }
    };

    for (int ri = r0; ri < r1; ++ri) {
        const int yr = in.ys[static_cast<std::size_t>(ri)];
        if (prefilter)
            MatchBlocksSpectra(in, s.planes0, sy0, srows, s.energy, yr, s);
        else
            detail::MatchBlocksPixels(matchImage, W, in.H, yr, in.xs, ms, s.match, s.ms);

        for (std::size_t r = 0; r < in.xs.size(); ++r) {
            const BlockPos* pos = s.match.pos.data() + r * st.N2;
            const int n = LargestPowerOfTwo(s.match.count[r]);
            const std::size_t len = static_cast<std::size_t>(n) * K;
            for (int c = 0; c < in.C; ++c) {
                const float sigma = in.sigma[static_cast<std::size_t>(c)];
                float* g = s.group.data();
                gather(s.specN[static_cast<std::size_t>(c)], pos, n, g);
                detail::HaarForward(g, n, K, s.haarTmp.data());
                float weight;
                if (!in.wiener) {
                    // Hard threshold; the group's mean (first coefficient) is always kept.
                    const float thr = st.lambda3D * sigma;
                    int kept = 1;
                    for (std::size_t i = 1; i < len; ++i) {
                        if (std::fabs(g[i]) > thr)
                            ++kept;
                        else
                            g[i] = 0.0f;
                    }
                    weight = 1.0f / static_cast<float>(kept);
                } else {
                    // Empirical Wiener shrinkage from the basic estimate's group;
                    // the group's mean passes unchanged, as in step 1.
                    float* b = s.groupB.data();
                    gather(s.specB[static_cast<std::size_t>(c)], pos, n, b);
                    detail::HaarForward(b, n, K, s.haarTmp.data());
                    const float s2 = sigma * sigma;
                    float sumW2 = 1.0f;
                    for (std::size_t i = 1; i < len; ++i) {
                        const float b2 = b[i] * b[i];
                        const float wv = b2 / (b2 + s2);
                        g[i] *= wv;
                        sumW2 += wv * wv;
                    }
                    weight = 1.0f / sumW2;
                }
                detail::HaarInverse(g, n, K, s.haarTmp.data());
                float* num = out.num[static_cast<std::size_t>(c)].data();
                float* den = out.den[static_cast<std::size_t>(c)].data();
                for (int j = 0; j < n; ++j) {
                    detail::Dct2Inverse(in.dct.data(), N, g + static_cast<std::size_t>(j) * K, s.block.data(), s.blockTmp.data());
                    const int by = pos[j].y - out.y0, bx = pos[j].x;
                    for (int i = 0; i < N; ++i) {
                        float* nr = num + static_cast<std::size_t>(by + i) * W + bx;
                        float* dr = den + static_cast<std::size_t>(by + i) * W + bx;
                        const float* kw = in.kaiser.data() + i * N;
                        const float* bl = s.block.data() + i * N;
                        for (int x = 0; x < N; ++x) {
                            const float wk = weight * kw[x];
                            nr[x] += wk * bl[x];
                            dr[x] += wk;
                        }
                    }
                }
            }
        }
    }
}

int ThreadCount(int requested, int bands)
{
    int t = requested;
    if (t <= 0) t = static_cast<int>(std::thread::hardware_concurrency());
    if (t <= 0) t = 1;
    return std::max(1, std::min(t, bands));
}

// Runs one step over the whole image; out[c] receives W*H estimates.
void RunStep(StepInput& in, int threads, Progress& progress, std::vector<std::vector<float>>& out)
{
    const int N = in.st.N1;
    in.ys = ReferencePositions(in.H - N + 1, in.st.step);
    in.xs = ReferencePositions(in.W - N + 1, in.st.step);
    in.dct = detail::DctMatrix<float>(N);
    in.kaiser = detail::KaiserWindow(N, in.st.beta);
    const int bands = (static_cast<int>(in.ys.size()) + in.bandRows - 1) / in.bandRows;
    std::vector<BandOut> results(static_cast<std::size_t>(bands));
    std::atomic<int> next{0};
    auto worker = [&]() {
        BandScratch scratch;
        for (int b = next++; b < bands; b = next++) {
            ProcessBand(in, b, results[static_cast<std::size_t>(b)], scratch);
            progress.BandDone();
        }
    };
    const int nt = ThreadCount(threads, bands);
    std::vector<std::thread> pool;
    for (int t = 1; t < nt; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();

    const std::size_t n = static_cast<std::size_t>(in.W) * in.H;
    out.assign(static_cast<std::size_t>(in.C), std::vector<float>(n, 0.0f));
    std::vector<float> den(n);
    for (int c = 0; c < in.C; ++c) {
        std::vector<float>& num = out[static_cast<std::size_t>(c)];
        std::fill(den.begin(), den.end(), 0.0f);
        for (const BandOut& b : results) {
            const std::size_t o = static_cast<std::size_t>(b.y0) * in.W;
            const std::size_t m = static_cast<std::size_t>(b.rows) * in.W;
            const float* bn = b.num[static_cast<std::size_t>(c)].data();
            const float* bd = b.den[static_cast<std::size_t>(c)].data();
            for (std::size_t i = 0; i < m; ++i) {
                num[o + i] += bn[i];
                den[o + i] += bd[i];
            }
        }
        const float* noisy = in.noisy[static_cast<std::size_t>(c)];
        for (std::size_t i = 0; i < n; ++i) num[i] = den[i] > 0.0f ? num[i] / den[i] : noisy[i];
    }
}

// Index into 0 .. n-1 by mirror reflection (... 1 0 | 0 1 ... n-1 | n-1 n-2 ...).
int Reflect(int i, int n)
{
    const int period = 2 * n;
    int m = i % period;
    if (m < 0) m += period;
    return m < n ? m : period - 1 - m;
}

// Denoises C planes of W x H (plane 0 leads the matching) with per-plane noise levels.
// Images smaller than a block are extended by mirroring and cut back afterwards.
void Denoise(const std::vector<const float*>& planes, int W, int H, const std::vector<float>& sigmas,
             const Bm3dOptions& options, std::vector<std::vector<float>>& out)
{
    const int C = static_cast<int>(planes.size());
    const Profile prof = ChooseProfile(options.profile, options.sigma);
    const int need = std::max(prof.hard.N1, prof.wiener.N1);
    const int PW = std::max(W, need), PH = std::max(H, need);
    std::vector<std::vector<float>> padded(static_cast<std::size_t>(C));
    std::vector<const float*> src(static_cast<std::size_t>(C));
    for (int c = 0; c < C; ++c) {
        if (PW == W && PH == H) {
            src[static_cast<std::size_t>(c)] = planes[static_cast<std::size_t>(c)];
            continue;
        }
        std::vector<float>& p = padded[static_cast<std::size_t>(c)];
        p.resize(static_cast<std::size_t>(PW) * PH);
        for (int y = 0; y < PH; ++y)
            for (int x = 0; x < PW; ++x)
                p[static_cast<std::size_t>(y) * PW + x] =
                    planes[static_cast<std::size_t>(c)][static_cast<std::size_t>(Reflect(y, H)) * W + Reflect(x, W)];
        src[static_cast<std::size_t>(c)] = p.data();
    }

    auto bandCount = [&](const StepSettings& st) {
        const int n = static_cast<int>(ReferencePositions(PH - st.N1 + 1, st.step).size());
        return (n + kBandRows - 1) / kBandRows;
    };
    Progress progress(options.progress, bandCount(prof.hard) + bandCount(prof.wiener));

    StepInput s1;
    s1.W = PW;
    s1.H = PH;
    s1.C = C;
    s1.noisy = src;
    s1.sigma = sigmas;
    s1.st = prof.hard;
    std::vector<std::vector<float>> basic;
    RunStep(s1, options.threads, progress, basic);

    StepInput s2 = s1;
    s2.st = prof.wiener;
    s2.wiener = true;
    s2.basic.resize(static_cast<std::size_t>(C));
    for (int c = 0; c < C; ++c) s2.basic[static_cast<std::size_t>(c)] = basic[static_cast<std::size_t>(c)].data();
    std::vector<std::vector<float>> final;
    RunStep(s2, options.threads, progress, final);

    out.assign(static_cast<std::size_t>(C), std::vector<float>(static_cast<std::size_t>(W) * H));
    for (int c = 0; c < C; ++c)
        for (int y = 0; y < H; ++y)
            std::copy_n(final[static_cast<std::size_t>(c)].data() + static_cast<std::size_t>(y) * PW, W,
                        out[static_cast<std::size_t>(c)].data() + static_cast<std::size_t>(y) * W);
}

bool Empty(const F2DTModel<float>& I) { return I.data == nullptr || I.W <= 0 || I.H <= 0; }

bool SigmaValid(float sigma) { return std::isfinite(sigma) && sigma >= 0.0f; }

// Removes the bias that clipping to the options' range gave the noise.
void Unclip(std::vector<float>& v, const Bm3dOptions& options)
{
    if (!options.clipped || !(options.clip_low < options.clip_high)) return;
    const detail::ClippedMeanInverse inverse(options.sigma, options.clip_low, options.clip_high);
    for (float& x : v) x = static_cast<float>(inverse(x));
}

void ToImage(const std::vector<float>& v, int W, int H, F2DTModel<float>& R)
{
    if (R.data == nullptr || R.W != W || R.H != H) Resize(R, W, H);
    std::copy(v.begin(), v.end(), R.data);
}

} // namespace

bool Bm3dDenoise(const F2DTModel<float>& noisy, F2DTModel<float>& R, const Bm3dOptions& options)
{
    if (!SigmaValid(options.sigma) || Empty(noisy)) return false;
    const int W = noisy.W, H = noisy.H;
    const std::size_t n = static_cast<std::size_t>(W) * H;
    if (options.sigma == 0.0f) {
        std::vector<float> copy(noisy.data, noisy.data + n);
        ToImage(copy, W, H, R);
        return true;
    }
    std::vector<std::vector<float>> out;
    Denoise({noisy.data}, W, H, {options.sigma}, options, out);
    Unclip(out[0], options);
    ToImage(out[0], W, H, R);
    return true;
}

bool Bm3dDenoiseColour(const F2DTModel<float>& IR, const F2DTModel<float>& IG, const F2DTModel<float>& IB,
                       F2DTModel<float>& RR, F2DTModel<float>& RG, F2DTModel<float>& RB, const Bm3dOptions& options)
{
    if (!SigmaValid(options.sigma) || Empty(IR) || Empty(IG) || Empty(IB)) return false;
    const int W = IR.W, H = IR.H;
    if (IG.W != W || IG.H != H || IB.W != W || IB.H != H) return false;
    const std::size_t n = static_cast<std::size_t>(W) * H;
    if (options.sigma == 0.0f) {
        std::vector<float> r(IR.data, IR.data + n), g(IG.data, IG.data + n), b(IB.data, IB.data + n);
        ToImage(r, W, H, RR);
        ToImage(g, W, H, RG);
        ToImage(b, W, H, RB);
        return true;
    }
    // Opponent colour transform: luminance (R + G + B) / 3, chrominances
    // (R - B) / 2 and (R - 2G + B) / 4; each channel's noise level follows
    // from its row of the matrix.
    std::vector<float> Y(n), U(n), V(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float r = IR.data[i], g = IG.data[i], b = IB.data[i];
        Y[i] = (r + g + b) / 3.0f;
        U[i] = (r - b) / 2.0f;
        V[i] = (r - 2.0f * g + b) / 4.0f;
    }
    const float s = options.sigma;
    const std::vector<float> sigmas{s * std::sqrt(1.0f / 3.0f), s * std::sqrt(1.0f / 2.0f), s * std::sqrt(6.0f / 16.0f)};
    std::vector<std::vector<float>> out;
    Denoise({Y.data(), U.data(), V.data()}, W, H, sigmas, options, out);
    std::vector<float> r(n), g(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float y = out[0][i], u = out[1][i], v = out[2][i];
        // Inverse of the matrix above.
        r[i] = y + u + (2.0f / 3.0f) * v;
        g[i] = y - (4.0f / 3.0f) * v;
        b[i] = y - u + (2.0f / 3.0f) * v;
    }
    Unclip(r, options);
    Unclip(g, options);
    Unclip(b, options);
    ToImage(r, W, H, RR);
    ToImage(g, W, H, RG);
    ToImage(b, W, H, RB);
    return true;
}

} // namespace lumen
