// noise, psnr, noise-level and denoise: synthetic Gaussian noise, the quality
// figure, the noise level estimate and the BM3D denoiser.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "common.hpp"
#include "lumen/denoise/bm3d.hpp"
#include "lumen/denoise/bm3d_volume.hpp"
#include "lumen/denoise/noise.hpp"
#include "lumen/denoise/noise_estimation.hpp"
#include "lumen/denoise/sample_range.hpp"
#include "lumen/denoise/variance_stabilization.hpp"

namespace lumen_cli {
namespace {

// Options of noise; SIGMA stays text until ParseSigma reads it.
struct NoiseArgs {
    std::string in, sigma, out;
    std::uint64_t seed = 0;
};

double ParseSigma(const std::string& text)
{
    const double s = ParseNumber(text, "SIGMA");
    // Zero is accepted; only negative values are refused.
    if (s < 0) throw CliError(kUsage, "SIGMA: '" + text + "' is negative");
    return s;
}

void RunNoise(const NoiseArgs& a)
{
    const double sigma = ParseSigma(a.sigma);
    // Checked before loading, so a clash fails without reading the input.
    CheckNotInput(a.out, {a.in});
    lumen::ImageStack s = Load(a.in);
    // Each plane draws from its own stream (seed + plane number), so channels
    // and pages get independent noise and the result does not depend on threads.
    ForEachPlane(PlaneCount(s), "noise", [&](std::int64_t k) {
        // Plane k is page k / ch, channel k % ch; with three channels, k = 7 is page 2, channel 1.
        const int ch = Channels(s);
        auto p = PlaneAsFloat(s, k / ch, static_cast<int>(k % ch));
        lumen::AddGaussianNoise(p, sigma, a.seed + static_cast<std::uint64_t>(k));
        PutFloatPlane(s, k / ch, static_cast<int>(k % ch), p);
    });
    Save(a.out, s, {a.in});
}

// All planes of a stack one above the other, as one float image.
lumen::F2DTModel<float> Tall(const lumen::ImageStack& s)
{
    const std::int64_t n = PlaneCount(s), W = s.info.width, H = s.info.height;
    // The result is W wide and H * n tall, and plane k fills rows k * H to (k + 1) * H - 1.
    lumen::F2DTModel<float> r(static_cast<int>(W), static_cast<int>(H * n));
    const int ch = Channels(s);
    for (std::int64_t k = 0; k < n; ++k) {
        const auto p = PlaneAsFloat(s, k / ch, static_cast<int>(k % ch));
        std::copy(p.data, p.data + W * H, r.data + k * W * H);
    }
    return r;
}

void RunPsnr(const std::string& fa, const std::string& fb)
{
    const lumen::ImageStack A = Load(fa), B = Load(fb);
    // Only size and plane count must match, so the two files may differ in sample type.
    if (A.info.width != B.info.width || A.info.height != B.info.height || PlaneCount(A) != PlaneCount(B))
        throw CliError(kUnreadable, fb + ": size, pages or channels differ from " + fa);
    const auto ta = Tall(A), tb = Tall(B);
    // Peak: the largest level of integer data, the reference's maximum for real data.
    double peak = 255.0;
    // 16-bit or narrower integer data uses 65535, wider integer data the reference A's largest
    // sample.
    if (A.type == lumen::SampleType::Int32)
        peak = A.info.bits_per_sample <= 16 ? 65535.0 : *std::max_element(ta.data, ta.data + static_cast<std::int64_t>(ta.W) * ta.H);
    else if (A.type != lumen::SampleType::UInt8)
        peak = *std::max_element(ta.data, ta.data + static_cast<std::int64_t>(ta.W) * ta.H);
    std::printf("PSNR %.2f dB\n", lumen::Psnr(ta, tb, peak));
}

// The range integer samples were clipped to (their type's), none for real data.
lumen::NoiseEstimateOptions ClipRange(const lumen::ImageStack& s)
{
    lumen::NoiseEstimateOptions o;
    // UInt8 is clipped to 0..255 and Int32 to 0 up to the level that IntSampleClipHigh gives for
    // its bits per sample; float types keep the defaults of NoiseEstimateOptions.
    if (s.type == lumen::SampleType::UInt8) {
        o.clip_low = 0.0;
        o.clip_high = 255.0;
    } else if (s.type == lumen::SampleType::Int32) {
        o.clip_low = 0.0;
        o.clip_high = lumen::IntSampleClipHigh(s.info.bits_per_sample);
    }
    return o;
}

// Sigma of page p (all pages for p < 0), the colour channels' variances averaged; NaN when unmeasurable.
double EstimateSigma(const lumen::ImageStack& s, std::int64_t page)
{
    const lumen::NoiseEstimateOptions range = ClipRange(s);
    return Visit(s, [&](const auto& ch) { return lumen::EstimateNoiseSigmaChannels(ch, page, range); });
}

// Returned rather than thrown, so each caller throws it where the estimate fails.
CliError CannotEstimate(const std::string& in)
{
    return CliError(kUnreadable, in + ": cannot estimate the noise level: the image is too small or too flat");
}

void RunNoiseLevel(const std::string& in, bool json)
{
    const lumen::ImageStack s = Load(in);
    std::vector<double> sig;
    // The first page whose estimate is not finite ends the command before anything is printed.
    for (int p = 0; p < s.info.pages; ++p) {
        sig.push_back(EstimateSigma(s, p));
        if (!std::isfinite(sig.back())) throw CannotEstimate(in);
    }
    // One page gives {"sigma": S}; several give {"pages": [{"page": 0, "sigma": S}, ...]}.
    if (json) {
        if (sig.size() == 1) {
            std::printf("{\"sigma\": %.6g}\n", sig[0]);
        } else {
            std::printf("{\"pages\": [");
            for (std::size_t p = 0; p < sig.size(); ++p) std::printf("%s{\"page\": %zu, \"sigma\": %.6g}", p ? ", " : "", p, sig[p]);
            std::printf("]}\n");
        }
        return;
    }
    if (sig.size() == 1) {
        std::printf("sigma %.6g\n", sig[0]);
        return;
    }
    for (std::size_t p = 0; p < sig.size(); ++p) std::printf("page %zu sigma %.6g\n", p, sig[p]);
}

// Options of denoise; gain and blackLevel stay NaN when not given, so std::isfinite tests whether
// they were set.
struct DenoiseArgs {
    std::string in, sigma, out, profile = "normal", noise = "gaussian";
    int threads = 0;
    bool volume = false;
    double gain = NAN, blackLevel = NAN;
};

void RunDenoise(const DenoiseArgs& a)
{
    const bool autoSigma = a.sigma == "auto";
    const bool pg = a.noise == "poisson-gaussian";
    // With auto the 0 is only a placeholder; the estimate is put into o.sigma further down.
    const double sigma = autoSigma ? 0.0 : ParseSigma(a.sigma);
    // Option dependencies: --gain needs poisson-gaussian, --black-level needs --gain, and a
    // numeric SIGMA with poisson-gaussian needs --gain.
    if (std::isfinite(a.gain) && !pg) throw CliError(kUsage, "--gain needs --noise poisson-gaussian");
    if (std::isfinite(a.blackLevel) && !std::isfinite(a.gain)) throw CliError(kUsage, "--black-level needs --gain");
    if (pg && !autoSigma && !std::isfinite(a.gain))
        throw CliError(kUsage, "a numeric SIGMA with --noise poisson-gaussian needs --gain (or use auto)");
    CheckNotInput(a.out, {a.in});
    lumen::ImageStack s = Load(a.in);
    // The output's ability to hold the stack is checked before the denoising work starts.
    CheckOutputHolds(a.out, s);
    lumen::Bm3dOptions o;
    o.sigma = static_cast<float>(sigma);
    o.profile = a.profile == "fast" ? lumen::Bm3dProfile::Fast : lumen::Bm3dProfile::Normal;
    o.threads = a.threads;
    // Integer samples hold noise clipped to their range: the denoiser removes
    // the bias it gives, as the bm3d program does.
    if (s.type == lumen::SampleType::UInt8) {
        o.clipped = true;
        o.clip_high = 255.0f;
    } else if (s.type == lumen::SampleType::Int32) {
        o.clipped = true;
        o.clip_high = static_cast<float>(lumen::IntSampleClipHigh(s.info.bits_per_sample));
    }
    const int ch = Channels(s);
    bool volume = a.volume;
    // A one-page stack falls back to the page-by-page path, which also estimates an automatic
    // sigma per page.
    if (volume && s.info.pages == 1) {
        std::fprintf(stderr, "lumen denoise: note: %s has one page; it is denoised as an image\n", a.in.c_str());
        volume = false;
    }
    // Only a notice; the denoiser still runs on every page.
    if (!autoSigma && !pg && sigma == 0.0)
        std::fprintf(stderr, "lumen denoise: sigma 0: nothing to denoise, %s is copied to %s\n", a.in.c_str(), a.out.c_str());

    lumen::PoissonGaussianNoise noise;
    if (pg) {
        lumen::PoissonGaussianFitOptions fo;
        if (std::isfinite(a.gain)) fo.fixed_a = a.gain;
        // The Poisson-Gaussian variance is a * mean + b, so b = SIGMA^2 - gain * black level;
        // SIGMA 2, gain 0.5 and black level 4 give b = 4 - 2 = 2.
        if (!autoSigma) fo.fixed_b = sigma * sigma - a.gain * (std::isfinite(a.blackLevel) ? a.blackLevel : 0.0);
        // The fit reads all pages of the green (or only) channel.
        const bool ok = Visit(s, [&](const auto& v) { return lumen::EstimatePoissonGaussian(v[ch >= 3 ? 1 : 0], noise, fo); });
        if (!ok) throw CliError(kUnreadable, a.in + ": cannot estimate the noise parameters: the image is too small or too flat");
        // A fit can succeed and still give a and b that no variance-stabilizing transform accepts;
        // this is refused before denoising.
        if (!lumen::ValidPoissonGaussian(noise))
            throw CliError(kUnreadable, a.in + ": the noise parameters define no variance-stabilizing transform");
        std::fprintf(stderr, "lumen denoise: Poisson-Gaussian noise: variance = %.6g * mean + %.6g\n", noise.a, noise.b);
    } else if (autoSigma && volume) {
        const double e = EstimateSigma(s, -1);
        if (!std::isfinite(e)) throw CannotEstimate(a.in);
        o.sigma = static_cast<float>(e);
        std::fprintf(stderr, "lumen denoise: estimated sigma %.4g\n", e);
    }

    if (volume) {
        // Each channel of the stack as one volume.
        Progress bar("denoise", ch >= 3 ? 3 : 1);
        // At most three channels are denoised; a fourth (alpha) channel is left as read.
        for (int c = 0; c < (ch >= 3 ? 3 : 1); ++c) {
            lumen::F3DTModel<float> v, R;
            lumen::Resize(v, s.info.width, s.info.height, s.info.pages);
            // Page p of channel c takes the samples from p * n to (p + 1) * n - 1 of the volume.
            const std::int64_t n = static_cast<std::int64_t>(s.info.width) * s.info.height;
            for (int p = 0; p < s.info.pages; ++p) {
                const auto P = PlaneAsFloat(s, p, c);
                std::copy(P.data, P.data + n, v.data + p * n);
            }
            // The volume path is outside the try below, so errors other than a false result reach
            // the caller unchanged.
            const bool ok = pg ? lumen::Bm3dDenoiseVolumePoissonGaussian(v, R, noise, o) : lumen::Bm3dDenoiseVolume(v, R, o);
            if (!ok) throw CliError(kUnreadable, a.in + ": cannot be denoised");
            for (int p = 0; p < s.info.pages; ++p) {
                lumen::F2DTModel<float> P(s.info.width, s.info.height);
                std::copy(R.data + p * n, R.data + (p + 1) * n, P.data);
                PutFloatPlane(s, p, c, P);
            }
            bar.Step();
        }
        // The volume path saves and returns here and never reaches the page loop.
        Save(a.out, s, {a.in});
        return;
    }

    // The denoiser runs on all cores itself, so pages go one after the other.
    // A failure in the denoiser (out of memory included) ends the command
    // before anything is written.
    try {
        Progress bar("denoise", s.info.pages);
        for (int p = 0; p < s.info.pages; ++p) {
            // o.sigma is replaced for each page, so each page is denoised with its own estimate.
            if (autoSigma && !pg) {
                const double e = EstimateSigma(s, p);
                if (!std::isfinite(e)) throw CannotEstimate(a.in);
                o.sigma = static_cast<float>(e);
                if (s.info.pages > 1)
                    std::fprintf(stderr, "lumen denoise: page %d: estimated sigma %.4g\n", p, e);
                else
                    std::fprintf(stderr, "lumen denoise: estimated sigma %.4g\n", e);
            }
            if (ch >= 3) {
                const auto R = PlaneAsFloat(s, p, 0), G = PlaneAsFloat(s, p, 1), B = PlaneAsFloat(s, p, 2);
                lumen::F2DTModel<float> oR, oG, oB;
                const bool ok = pg ? lumen::Bm3dDenoiseColourPoissonGaussian(R, G, B, oR, oG, oB, noise, o)
                                   : lumen::Bm3dDenoiseColour(R, G, B, oR, oG, oB, o);
                if (!ok) throw CliError(kUnreadable, a.in + ": cannot be denoised");
                PutFloatPlane(s, p, 0, oR);
                PutFloatPlane(s, p, 1, oG);
                PutFloatPlane(s, p, 2, oB);  // a fourth (alpha) channel is kept as read
            } else {
                const auto I = PlaneAsFloat(s, p, 0);
                lumen::F2DTModel<float> out;
                const bool ok = pg ? lumen::Bm3dDenoisePoissonGaussian(I, out, noise, o) : lumen::Bm3dDenoise(I, out, o);
                if (!ok) throw CliError(kUnreadable, a.in + ": cannot be denoised");
                PutFloatPlane(s, p, 0, out);
            }
            bar.Step();
        }
    } catch (const CliError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw CliError(kUnreadable, a.in + ": cannot be denoised: " + e.what());
    }
    // Written only after every page succeeded, so a failure leaves no output.
    Save(a.out, s, {a.in});
}

} // namespace

void AddDenoise(CLI::App& app)
{
    auto n = std::make_shared<NoiseArgs>();
    auto* ns = app.add_subcommand("noise", "Add white Gaussian noise (clipped to the range of 8- and 16-bit data)");
    ns->add_option("IN", n->in, "Input image or stack")->required();
    ns->add_option("SIGMA", n->sigma, "Noise standard deviation on the data's scale (decimal point or comma)")->required();
    ns->add_option("OUT", n->out, "Output file")->required();
    // The default seed 0 is shown in the help; equal seeds give equal noise because each plane's
    // stream is seed + plane number.
    ns->add_option("--seed", n->seed, "Seed of the generator (same seed, same noise)")
        ->check(NonNegativeInteger())
        ->capture_default_str();
    SetRun(ns, [n] { RunNoise(*n); });

    // Held in a shared_ptr so the vector outlives AddDenoise for the run callback.
    auto files = std::make_shared<std::vector<std::string>>();
    auto* ps = app.add_subcommand("psnr", "Print the PSNR of B against the reference A: PSNR xx.xx dB "
                                          "(peak 255 for 8-bit, 65535 for 16-bit, A's maximum for real data)");
    ps->add_option("FILES", *files, "A B")->required()->expected(2);
    SetRun(ps, [files] { RunPsnr((*files)[0], (*files)[1]); });

    // first holds IN and second the --json flag.
    auto nl = std::make_shared<std::pair<std::string, bool>>();
    auto* ls = app.add_subcommand("noise-level", "Estimate the noise standard deviation on the data's scale: "
                                                 "sigma S, or page K sigma S for each page of a stack");
    ls->add_option("IN", nl->first, "Image or stack")->required();
    ls->add_flag("--json", nl->second, "Print JSON for scripts");
    SetRun(ls, [nl] { RunNoiseLevel(nl->first, nl->second); });

    auto d = std::make_shared<DenoiseArgs>();
    auto* ds = app.add_subcommand("denoise", "BM3D denoising of grey or colour images and stacks (page by page, or as one volume)");
    ds->add_option("IN", d->in, "Noisy image or stack")->required();
    ds->add_option("SIGMA", d->sigma, "Noise standard deviation on the data's scale (decimal point or comma), "
                                      "or auto to estimate it (printed on standard error)")->required();
    ds->add_option("OUT", d->out, "Output file")->required();
    ds->add_option("--profile", d->profile, "normal or fast")->check(CLI::IsMember({"normal", "fast"}))->capture_default_str();
    ds->add_option("--threads", d->threads, "Worker threads (0: all cores)")->check(NonNegativeInteger());
    ds->add_flag("--volume", d->volume, "Denoise a stack as one volume, matching blocks across neighbouring pages");
    ds->add_option("--noise", d->noise, "gaussian, or poisson-gaussian for noise whose variance is a * mean + b "
                                        "(raw camera and microscope data)")
        ->check(CLI::IsMember({"gaussian", "poisson-gaussian"}))->capture_default_str();
    // Must be positive; a fitted value is used when the option is not given.
    ds->add_option("--gain", d->gain, "With poisson-gaussian: a, data units per photon (fitted when not given)")
        ->check(PositiveNumber());
    ds->add_option("--black-level", d->blackLevel, "With --gain and a numeric SIGMA: the camera offset (b = SIGMA^2 - gain * level)")
        ->check(FiniteNumber());
    SetRun(ds, [d] { RunDenoise(*d); });
}

} // namespace lumen_cli
