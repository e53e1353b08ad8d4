// noise, psnr and denoise: synthetic Gaussian noise, the quality figure and
// the BM3D denoiser.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "common.hpp"
#include "lumen/denoise/bm3d.hpp"
#include "lumen/denoise/noise.hpp"
#include "lumen/denoise/sample_range.hpp"

namespace lumen_cli {
namespace {

struct NoiseArgs {
    std::string in, sigma, out;
    std::uint64_t seed = 0;
};

double ParseSigma(const std::string& text)
{
    const double s = ParseNumber(text, "SIGMA");
    if (s < 0) throw CliError(kUsage, "SIGMA: '" + text + "' is negative");
    return s;
}

void RunNoise(const NoiseArgs& a)
{
    const double sigma = ParseSigma(a.sigma);
    CheckNotInput(a.out, {a.in});
    lumen::ImageStack s = Load(a.in);
    // Each plane draws from its own stream (seed + plane number), so channels
    // and pages get independent noise and the result does not depend on threads.
    ForEachPlane(PlaneCount(s), "noise", [&](std::int64_t k) {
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
    if (A.info.width != B.info.width || A.info.height != B.info.height || PlaneCount(A) != PlaneCount(B))
        throw CliError(kUnreadable, fb + ": size, pages or channels differ from " + fa);
    const auto ta = Tall(A), tb = Tall(B);
    // Peak: the largest level of integer data, the reference's maximum for real data.
    double peak = 255.0;
    if (A.type == lumen::SampleType::Int32)
        peak = A.info.bits_per_sample <= 16 ? 65535.0 : *std::max_element(ta.data, ta.data + static_cast<std::int64_t>(ta.W) * ta.H);
    else if (A.type != lumen::SampleType::UInt8)
        peak = *std::max_element(ta.data, ta.data + static_cast<std::int64_t>(ta.W) * ta.H);
    std::printf("PSNR %.2f dB\n", lumen::Psnr(ta, tb, peak));
}

struct DenoiseArgs {
    std::string in, sigma, out, profile = "normal";
    int threads = 0;
};

void RunDenoise(const DenoiseArgs& a)
{
    const double sigma = ParseSigma(a.sigma);
    CheckNotInput(a.out, {a.in});
    lumen::ImageStack s = Load(a.in);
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
    // The denoiser runs on all cores itself, so pages go one after the other.
    // A failure in the denoiser (out of memory included) ends the command
    // before anything is written.
    try {
        Progress bar("denoise", s.info.pages);
        for (int p = 0; p < s.info.pages; ++p) {
            if (ch >= 3) {
                const auto R = PlaneAsFloat(s, p, 0), G = PlaneAsFloat(s, p, 1), B = PlaneAsFloat(s, p, 2);
                lumen::F2DTModel<float> oR, oG, oB;
                if (!lumen::Bm3dDenoiseColour(R, G, B, oR, oG, oB, o)) throw CliError(kUnreadable, a.in + ": cannot be denoised");
                PutFloatPlane(s, p, 0, oR);
                PutFloatPlane(s, p, 1, oG);
                PutFloatPlane(s, p, 2, oB);  // a fourth (alpha) channel is kept as read
            } else {
                const auto I = PlaneAsFloat(s, p, 0);
                lumen::F2DTModel<float> out;
                if (!lumen::Bm3dDenoise(I, out, o)) throw CliError(kUnreadable, a.in + ": cannot be denoised");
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
    ns->add_option("--seed", n->seed, "Seed of the generator (same seed, same noise)")->capture_default_str();
    SetRun(ns, [n] { RunNoise(*n); });

    auto files = std::make_shared<std::vector<std::string>>();
    auto* ps = app.add_subcommand("psnr", "Print the PSNR of B against the reference A: PSNR xx.xx dB "
                                          "(peak 255 for 8-bit, 65535 for 16-bit, A's maximum for real data)");
    ps->add_option("FILES", *files, "A B")->required()->expected(2);
    SetRun(ps, [files] { RunPsnr((*files)[0], (*files)[1]); });

    auto d = std::make_shared<DenoiseArgs>();
    auto* ds = app.add_subcommand("denoise", "BM3D denoising of grey or colour images, page by page");
    ds->add_option("IN", d->in, "Noisy image or stack")->required();
    ds->add_option("SIGMA", d->sigma, "Noise standard deviation on the data's scale (decimal point or comma)")->required();
    ds->add_option("OUT", d->out, "Output file")->required();
    ds->add_option("--profile", d->profile, "normal or fast")->check(CLI::IsMember({"normal", "fast"}))->capture_default_str();
    ds->add_option("--threads", d->threads, "Worker threads (0: all cores)")->check(CLI::NonNegativeNumber);
    SetRun(ds, [d] { RunDenoise(*d); });
}

} // namespace lumen_cli
