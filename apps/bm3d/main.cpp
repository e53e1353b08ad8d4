// bm3d IN SIGMA OUT: denoises an image with BM3D.
//
// IN is any image file the toolkit reads; OUT is written in the format of its
// extension and never replaces IN. OUT is written as every file of the
// toolkit: into a temporary file beside it that replaces it once complete,
// so that a failure, an interrupt or a full disk leaves the old OUT (or none)
// and no temporary; an existing OUT keeps its permissions, a symbolic link
// stays a link (the file it leads to is replaced), and a FIFO or a device is
// never replaced. The format is checked against the image before the work.
// TIFF and array files keep the input's sample type; a format that cannot
// hold it gets 8 bits (16-bit samples scaled, float samples rounded and
// clamped to 0..255).
// SIGMA is the noise standard deviation on the data's own scale (0..255 for
// 8-bit images, 0..65535 for 16-bit ones, the values themselves for float
// data), written with a decimal point or a decimal comma. Grey images are
// denoised as such, colour images through the opponent colour transform;
// an alpha channel is copied unchanged. Every page of a stack is denoised.
// Integer samples are taken as clipped to their range (noise cannot leave it
// in such a file), and the bias that gives near black and white is removed.
// SIGMA "auto" estimates the noise level of each page (of the whole stack with
// --volume) and prints it on standard error; sigma 0 copies the input.
// Options, before or after the three arguments:
//   --volume                a stack is denoised as one volume (blocks matched
//                           across neighbouring pages too)
//   --noise poisson-gaussian  noise whose variance is a * mean + b (camera and
//                           microscope data): stabilized, denoised, and brought
//                           back; SIGMA is the Gaussian part (b = SIGMA²) or auto
//   --gain A                a, the data units per photon (else fitted)
//   --black-level L         the camera's offset, with --gain: b = SIGMA² - A L
// Exit status: 0 done, 1 bad arguments, a noise level that cannot be estimated,
// or the work failed (out of memory); 2 unreadable input; 3 unwritable output
// (one line names the file); 128 + N stopped by signal N (SIGINT, SIGTERM,
// SIGHUP). SIGXFSZ is ignored: a write past the file-size limit is an
// unwritable output.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "lumen/denoise/bm3d.hpp"
#include "lumen/denoise/bm3d_volume.hpp"
#include "lumen/denoise/noise_estimation.hpp"
#include "lumen/denoise/sample_range.hpp"
#include "lumen/denoise/variance_stabilization.hpp"
#include "lumen/io/images/image_files.hpp"
#include "lumen/io/save_signals.hpp"

namespace {

namespace fs = std::filesystem;

enum Status : int { kOk = 0, kUsage = 1, kUnreadable = 2, kUnwritable = 3 };

int Fail(int status, const std::string& message)
{
    std::fprintf(stderr, "bm3d: %s\n", message.c_str());
    return status;
}

// A non-negative finite number with a decimal point or a decimal comma; false otherwise.
bool ParseSigma(std::string text, float& sigma)
{
    if (text.empty()) return false;
    const auto comma = text.find(',');
    if (comma != std::string::npos) {
        if (text.find('.') != std::string::npos || text.find(',', comma + 1) != std::string::npos) return false;
        text[comma] = '.';
    }
    double v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v) || v < 0 || v > 3.0e38) return false;
    sigma = static_cast<float>(v);
    return true;
}

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// Page z of a volume as a float image.
template <class T>
lumen::F2DTModel<float> Page(const lumen::F3DTModel<T>& v, std::int64_t z)
{
    lumen::F2DTModel<float> p(static_cast<int>(v.W), static_cast<int>(v.H));
    const std::int64_t n = v.W * v.H;
    const T* src = v.data + z * n;
    for (std::int64_t i = 0; i < n; ++i) p.data[i] = static_cast<float>(src[i]);
    return p;
}

// Writes a float page back into a volume, rounded and clamped for integer types.
template <class T>
void StorePage(const lumen::F2DTModel<float>& p, lumen::F3DTModel<T>& v, std::int64_t z, double maxValue)
{
    const std::int64_t n = v.W * v.H;
    T* dst = v.data + z * n;
    for (std::int64_t i = 0; i < n; ++i) {
        if constexpr (std::is_floating_point_v<T>) {
            dst[i] = static_cast<T>(p.data[i]);
        } else {
            const double r = std::round(static_cast<double>(p.data[i]));
            dst[i] = static_cast<T>(std::clamp(std::isnan(r) ? 0.0 : r, 0.0, maxValue));
        }
    }
}

// How the noise is modelled and where its parameters come from.
struct Mode {
    bool volume = false;
    bool poissonGaussian = false;
    bool autoSigma = false;
    double gain = NAN;        // --gain, NaN when not given
    double blackLevel = 0.0;  // --black-level
};

// One channel of a stack as a float volume.
template <class T>
lumen::F3DTModel<float> FloatVolume(const lumen::F3DTModel<T>& v)
{
    lumen::F3DTModel<float> f;
    lumen::Resize(f, v.W, v.H, v.Z);
    const std::int64_t n = v.W * v.H * v.Z;
    for (std::int64_t i = 0; i < n; ++i) f.data[i] = static_cast<float>(v.data[i]);
    return f;
}

// Denoises the channels of one element type in place: 0 done, 1 failed, 2 the
// noise could not be estimated (a message is printed).
template <class T>
int DenoiseChannels(std::vector<lumen::F3DTModel<T>>& ch, lumen::Bm3dOptions opt, const Mode& mode, double maxValue,
                    const std::string& in)
{
    if (ch.empty()) return 1;
    const bool colour = ch.size() >= 3;
    lumen::NoiseEstimateOptions range;
    if (opt.clipped) {
        range.clip_low = opt.clip_low;
        range.clip_high = opt.clip_high;
    }
    const auto cannotEstimate = [&](const std::string& what) {
        std::fprintf(stderr, "bm3d: cannot estimate the noise %s of '%s': the image is too small or too flat\n", what.c_str(), in.c_str());
        return 2;
    };
    bool volume = mode.volume;
    // A one-page volume is an image; the note follows a successful estimate, so that a failure stays one line.
    bool note = false;
    if (volume && ch[0].Z == 1) {
        volume = false;
        note = true;
    }
    const auto printNote = [&] {
        if (note) std::fprintf(stderr, "bm3d: note: '%s' has one page; it is denoised as an image\n", in.c_str());
        note = false;
    };

    lumen::PoissonGaussianNoise noise;
    if (mode.poissonGaussian) {
        lumen::PoissonGaussianFitOptions fo;
        if (std::isfinite(mode.gain)) fo.fixed_a = mode.gain;
        if (!mode.autoSigma) {
            if (!std::isfinite(mode.gain)) {
                std::fprintf(stderr, "bm3d: a numeric SIGMA with --noise poisson-gaussian needs --gain (or use auto)\n");
                return 3;
            }
            fo.fixed_b = static_cast<double>(opt.sigma) * opt.sigma - mode.gain * mode.blackLevel;
        }
        // The fit reads all pages of the green (or only) channel.
        if (!lumen::EstimatePoissonGaussian(ch[colour ? 1 : 0], noise, fo)) return cannotEstimate("parameters");
        if (!lumen::ValidPoissonGaussian(noise)) {
            std::fprintf(stderr, "bm3d: the noise parameters a %g, b %g define no variance-stabilizing transform\n", noise.a, noise.b);
            return 3;
        }
        std::fprintf(stderr, "bm3d: Poisson-Gaussian noise: variance = %.6g * mean + %.6g%s\n", noise.a, noise.b,
                     mode.autoSigma || !std::isfinite(mode.gain) ? " (estimated)" : "");
    } else if (mode.autoSigma && volume) {
        const double s = lumen::EstimateNoiseSigmaChannels(ch, -1, range);
        if (!std::isfinite(s)) return cannotEstimate("level");
        opt.sigma = static_cast<float>(s);
        std::fprintf(stderr, "bm3d: estimated sigma %.4g\n", s);
    }

    if (!mode.autoSigma || mode.poissonGaussian) printNote();
    if (volume) {
        for (auto& c : ch) {
            const lumen::F3DTModel<float> f = FloatVolume(c);
            lumen::F3DTModel<float> R;
            const bool ok = mode.poissonGaussian ? lumen::Bm3dDenoiseVolumePoissonGaussian(f, R, noise, opt)
                                                 : lumen::Bm3dDenoiseVolume(f, R, opt);
            if (!ok) return 1;
            for (std::int64_t z = 0; z < c.Z; ++z) {
                lumen::F2DTModel<float> p(static_cast<int>(c.W), static_cast<int>(c.H));
                std::copy_n(R.data + z * c.W * c.H, c.W * c.H, p.data);
                StorePage(p, c, z, maxValue);
            }
        }
        return 0;
    }
    // The progress, when shown, runs once over all pages.
    const auto pageProgress = opt.progress;
    const std::int64_t pages = ch[0].Z;
    for (std::int64_t z = 0; z < pages; ++z) {
        if (pageProgress)
            opt.progress = [&pageProgress, z, pages](float f) {
                pageProgress((static_cast<float>(z) + f) / static_cast<float>(pages));
            };
        if (mode.autoSigma && !mode.poissonGaussian) {
            const double s = lumen::EstimateNoiseSigmaChannels(ch, z, range);
            if (!std::isfinite(s)) return cannotEstimate("level");
            opt.sigma = static_cast<float>(s);
            if (ch[0].Z > 1)
                std::fprintf(stderr, "bm3d: page %lld: estimated sigma %.4g\n", static_cast<long long>(z), s);
            else
                std::fprintf(stderr, "bm3d: estimated sigma %.4g\n", s);
            printNote();
        }
        if (colour) {
            lumen::F2DTModel<float> r = Page(ch[0], z), g = Page(ch[1], z), b = Page(ch[2], z), R, G, B;
            const bool ok = mode.poissonGaussian ? lumen::Bm3dDenoiseColourPoissonGaussian(r, g, b, R, G, B, noise, opt)
                                                 : lumen::Bm3dDenoiseColour(r, g, b, R, G, B, opt);
            if (!ok) return 1;
            StorePage(R, ch[0], z, maxValue);
            StorePage(G, ch[1], z, maxValue);
            StorePage(B, ch[2], z, maxValue);
        } else {
            lumen::F2DTModel<float> m = Page(ch[0], z), R;
            const bool ok = mode.poissonGaussian ? lumen::Bm3dDenoisePoissonGaussian(m, R, noise, opt) : lumen::Bm3dDenoise(m, R, opt);
            if (!ok) return 1;
            StorePage(R, ch[0], z, maxValue);
        }
    }
    return 0;
}

// Converts a stack to 8 bits for formats that hold no more: 16-bit samples
// scaled to 0..255, float samples rounded and clamped to 0..255.
lumen::ImageStack To8Bit(const lumen::ImageStack& in)
{
    lumen::ImageStack out;
    out.info = in.info;
    out.info.bits_per_sample = 8;
    out.info.sample_format = lumen::SampleFormat::Unsigned;
    out.type = lumen::SampleType::UInt8;
    auto convert = [&](const auto& vols, double scale) {
        for (const auto& v : vols) {
            lumen::F3DTModel<lumen::uchar> u;
            lumen::Resize(u, v.W, v.H, v.Z);
            const std::int64_t n = v.W * v.H * v.Z;
            for (std::int64_t i = 0; i < n; ++i) {
                const double r = std::round(static_cast<double>(v.data[i]) * scale);
                u.data[i] = static_cast<lumen::uchar>(std::clamp(std::isnan(r) ? 0.0 : r, 0.0, 255.0));
            }
            out.u8.push_back(std::move(u));
        }
    };
    if (in.type == lumen::SampleType::Int32) {
        const int bits = in.info.bits_per_sample > 8 && in.info.bits_per_sample <= 16 ? in.info.bits_per_sample : 16;
        convert(in.i32, 255.0 / ((1 << bits) - 1));
    } else if (in.type == lumen::SampleType::Float32) {
        convert(in.f32, 1.0);
    } else if (in.type == lumen::SampleType::Float64) {
        convert(in.f64, 1.0);
    } else {
        return in;
    }
    return out;
}

// Why OUT's format cannot hold the image (its extension `ext`), or "".
std::string FormatCannotHold(const std::string& ext, const lumen::ImageStack& image)
{
    const int pages = image.info.pages;
    const auto channels = static_cast<int>(image.u8.size() + image.i32.size() + image.f32.size() + image.f64.size() +
                                           image.cx.size());
    const std::string name = ext == ".png" ? "PNG" : ext == ".bmp" ? "BMP" : ext == ".fda" ? "an array file" : "TIFF";
    if ((ext == ".png" || ext == ".bmp") && pages > 1)
        return "a " + name + " file holds one page, the image has " + std::to_string(pages) + " (use .tif)";
    if (ext == ".bmp" && channels != 1 && channels != 3) return "a BMP file holds 1 or 3 channels";
    if ((ext == ".png" || ext == ".tif" || ext == ".tiff") && channels != 1 && channels != 3 && channels != 4)
        return name + " holds 1, 3 or 4 channels";
    if (ext == ".fda" && channels != 1 && !(channels == 3 && image.type == lumen::SampleType::UInt8))
        return "an array file holds one channel, or three of 8-bit samples";
    return {};
}

const char* kUsageText =
    "usage: bm3d IN SIGMA OUT [--volume] [--noise gaussian|poisson-gaussian] [--gain A] [--black-level L] "
    "(SIGMA: noise standard deviation on the image's scale, or auto; --help for more)";

const char* kHelp =
    "bm3d IN SIGMA OUT [options]: denoises an image or a stack with BM3D.\n"
    "\n"
    "SIGMA   noise standard deviation on the data's own scale (0..255 for 8 bits,\n"
    "        0..65535 for 16 bits), decimal point or comma; auto estimates it from\n"
    "        the data and prints it; 0 copies the input.\n"
    "Options (before or after the arguments):\n"
    "  --volume              denoise a stack as one volume, matching blocks across\n"
    "                        neighbouring pages (a stack is otherwise denoised page\n"
    "                        by page)\n"
    "  --noise MODEL         gaussian (default): additive noise of one level;\n"
    "                        poisson-gaussian: variance = a * mean + b, as in raw\n"
    "                        camera and microscope data (photon noise)\n"
    "  --gain A              with poisson-gaussian: a, data units per photon\n"
    "                        (fitted when not given)\n"
    "  --black-level L       with --gain and a numeric SIGMA: the camera offset;\n"
    "                        b = SIGMA^2 - A * L (SIGMA is then the read noise)\n"
    "  --help                this text\n"
    "  --version             the version of bm3d\n"
    "Exit status: 0 done, 1 bad arguments (or no memory for the work), 2 unreadable\n"
    "input or a noise level that cannot be estimated, 3 unwritable output,\n"
    "128 + N stopped by signal N.\n";

// A finite number; false otherwise.
bool ParseNumber(const std::string& text, double& v)
{
    float f = 0;
    std::string t = text;
    bool negative = !t.empty() && t[0] == '-';
    if (negative) t.erase(0, 1);
    if (!ParseSigma(t, f)) return false;
    v = negative ? -static_cast<double>(f) : static_cast<double>(f);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    lumen::InstallSaveSignalHandlers();
    std::vector<std::string> pos;
    Mode mode;
    std::string noiseName = "gaussian";
    bool gainGiven = false, blackGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("bm3d (lumen) %s\n", LUMEN_VERSION);
            return 0;
        } else if (a == "--volume") {
            mode.volume = true;
        } else if (a == "--noise") {
            if (!value(v)) return Fail(kUsage, "--noise needs a value (gaussian or poisson-gaussian)");
            if (v != "gaussian" && v != "poisson-gaussian")
                return Fail(kUsage, "--noise '" + v + "': unknown noise model (use gaussian or poisson-gaussian)");
            noiseName = v;
        } else if (a == "--gain") {
            if (!value(v) || !ParseNumber(v, mode.gain) || !(mode.gain > 0.0))
                return Fail(kUsage, "--gain '" + v + "' is not a positive number");
            gainGiven = true;
        } else if (a == "--black-level") {
            if (!value(v) || !ParseNumber(v, mode.blackLevel)) return Fail(kUsage, "--black-level '" + v + "' is not a number");
            blackGiven = true;
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            return Fail(kUsage, "unknown option '" + a + "'; " + kUsageText);
        } else {
            pos.push_back(a);
        }
    }
    if (pos.size() != 3) return Fail(kUsage, kUsageText);
    mode.poissonGaussian = noiseName == "poisson-gaussian";
    if (gainGiven && !mode.poissonGaussian) return Fail(kUsage, "--gain needs --noise poisson-gaussian");
    if (blackGiven && !gainGiven) return Fail(kUsage, "--black-level needs --gain");
    const std::string in = pos[0], sigmaText = pos[1], out = pos[2];
    lumen::Bm3dOptions opt;
    mode.autoSigma = sigmaText == "auto";
    if (!mode.autoSigma && !ParseSigma(sigmaText, opt.sigma))
        return Fail(kUsage, "sigma '" + sigmaText + "' is not a finite non-negative number or auto");
    if (in.empty()) return Fail(kUsage, "no input image given");
    if (out.empty()) return Fail(kUsage, "no output image given");

    std::error_code ec;
    if (!fs::exists(in, ec)) return Fail(kUnreadable, "cannot read '" + in + "': no such file");
    if (fs::exists(out, ec) && fs::equivalent(in, out, ec))
        return Fail(kUnwritable, "cannot write '" + out + "': it is the input image; choose another name");
    const std::string ext = Lower(fs::path(out).extension().string());
    const bool eightBitOnly = ext == ".bmp";
    const bool hasFloat = ext == ".tif" || ext == ".tiff" || ext == ".fda";
    if (ext != ".png" && !eightBitOnly && !hasFloat)
        return Fail(kUnwritable, "cannot write '" + out + "': unknown extension (use .png, .bmp, .tif, .tiff or .fda)");
    fs::path dir = fs::path(out).parent_path();
    if (dir.empty()) dir = ".";
    if (!fs::is_directory(dir, ec) || ::access(dir.c_str(), W_OK) != 0)
        return Fail(kUnwritable, "cannot write '" + out + "': folder '" + dir.string() + "' is missing or not writable");
    {
        struct stat st;
        if (::stat(out.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return Fail(kUnwritable, "cannot write '" + out + "': " +
                                         (S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file (a FIFO or a device is never replaced)"));
    }

    lumen::ImageStack image;
    try {
        image = lumen::ReadImage(in);
    } catch (const std::bad_alloc&) {
        return Fail(kUnreadable, "cannot read '" + in + "': too large to hold in memory");
    } catch (const std::exception& e) {
        return Fail(kUnreadable, std::string("cannot read '") + in + "': " + e.what());
    }
    if (const std::string why = FormatCannotHold(ext, image); !why.empty())
        return Fail(kUnwritable, "cannot write '" + out + "': " + why);

    if (::isatty(2)) {
        opt.progress = [](float f) {
            std::fprintf(stderr, "\rbm3d: %3d%%", static_cast<int>(f * 100.0f + 0.5f));
            std::fflush(stderr);
        };
    }

    if (opt.sigma == 0.0f && !mode.autoSigma && !mode.poissonGaussian)
        std::fprintf(stderr, "bm3d: sigma 0: nothing to denoise, '%s' is copied to '%s'\n", in.c_str(), out.c_str());

    // Integer samples hold noise clipped to their range: the denoiser removes the bias it gives.
    int status = 1;
    try {
        switch (image.type) {
        case lumen::SampleType::UInt8:
            opt.clipped = true;
            opt.clip_high = 255.0f;
            status = DenoiseChannels(image.u8, opt, mode, 255.0, in);
            break;
        case lumen::SampleType::Int32: {
            const double high = lumen::IntSampleClipHigh(image.info.bits_per_sample);
            opt.clipped = true;
            opt.clip_high = static_cast<float>(high);
            status = DenoiseChannels(image.i32, opt, mode, high, in);
            break;
        }
        case lumen::SampleType::Float32: status = DenoiseChannels(image.f32, opt, mode, 0.0, in); break;
        case lumen::SampleType::Float64: status = DenoiseChannels(image.f64, opt, mode, 0.0, in); break;
        case lumen::SampleType::Complex: return Fail(kUnreadable, "cannot denoise '" + in + "': complex samples");
        }
    } catch (const std::bad_alloc&) {
        if (opt.progress) std::fprintf(stderr, "\n");
        return Fail(kUsage, "cannot denoise '" + in + "': out of memory; '" + out + "' not written");
    } catch (const std::exception& e) {
        if (opt.progress) std::fprintf(stderr, "\n");
        return Fail(kUsage, "cannot denoise '" + in + "': " + e.what() + "; '" + out + "' not written");
    }
    // 2: the noise could not be estimated, 3: the noise options do not fit; both said already.
    if (opt.progress && status != 2 && status != 3) std::fprintf(stderr, "\n");
    if (status == 2) return kUnreadable;
    if (status == 3) return kUsage;
    if (status != 0) return Fail(kUnreadable, "cannot denoise '" + in + "': empty image");

    try {
        const bool needs8 = (eightBitOnly && image.type != lumen::SampleType::UInt8) ||
                            (ext == ".png" && (image.type == lumen::SampleType::Float32 || image.type == lumen::SampleType::Float64));
        lumen::WriteImage(out, needs8 ? To8Bit(image) : image);
    } catch (const std::bad_alloc&) {
        return Fail(kUnwritable, "cannot write '" + out + "': out of memory");
    } catch (const std::exception& e) {
        // The library's message names the file already.
        const std::string what = e.what();
        return Fail(kUnwritable, what.find(out) != std::string::npos ? what : "cannot write '" + out + "': " + what);
    }
    return 0;
}
