// bm3d IN SIGMA OUT: denoises an image with BM3D.
//
// IN is any image file the toolkit reads; OUT is written in the format of its
// extension (written to a temporary file and renamed) and never replaces IN.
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
// Exit status: 0 done, 1 the input or the output failed, 2 bad arguments.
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

#include <unistd.h>

#include "lumen/denoise/bm3d.hpp"
#include "lumen/denoise/sample_range.hpp"
#include "lumen/io/images/image_files.hpp"

namespace {

namespace fs = std::filesystem;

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

// Denoises every page of the channels of one element type in place.
template <class T>
bool DenoiseChannels(std::vector<lumen::F3DTModel<T>>& ch, const lumen::Bm3dOptions& opt, double maxValue)
{
    if (ch.empty()) return false;
    const bool colour = ch.size() >= 3;
    for (std::int64_t z = 0; z < ch[0].Z; ++z) {
        if (colour) {
            lumen::F2DTModel<float> r = Page(ch[0], z), g = Page(ch[1], z), b = Page(ch[2], z), R, G, B;
            if (!lumen::Bm3dDenoiseColour(r, g, b, R, G, B, opt)) return false;
            StorePage(R, ch[0], z, maxValue);
            StorePage(G, ch[1], z, maxValue);
            StorePage(B, ch[2], z, maxValue);
        } else {
            lumen::F2DTModel<float> m = Page(ch[0], z), R;
            if (!lumen::Bm3dDenoise(m, R, opt)) return false;
            StorePage(R, ch[0], z, maxValue);
        }
    }
    return true;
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) return Fail(2, "usage: bm3d IN SIGMA OUT (SIGMA: noise standard deviation on the image's scale)");
    const std::string in = argv[1], sigmaText = argv[2], out = argv[3];
    lumen::Bm3dOptions opt;
    if (!ParseSigma(sigmaText, opt.sigma))
        return Fail(2, "sigma '" + sigmaText + "' is not a finite non-negative number");
    if (in.empty()) return Fail(1, "no input image given");
    if (out.empty()) return Fail(1, "no output image given");

    std::error_code ec;
    if (!fs::exists(in, ec)) return Fail(1, "cannot read '" + in + "': no such file");
    if (fs::exists(out, ec) && fs::equivalent(in, out, ec))
        return Fail(2, "output '" + out + "' is the input image; choose another name");
    const std::string ext = Lower(fs::path(out).extension().string());
    const bool eightBitOnly = ext == ".bmp";
    const bool hasFloat = ext == ".tif" || ext == ".tiff" || ext == ".fda";
    if (ext != ".png" && !eightBitOnly && !hasFloat)
        return Fail(2, "output '" + out + "': unknown extension (use .png, .bmp, .tif, .tiff or .fda)");
    fs::path dir = fs::path(out).parent_path();
    if (dir.empty()) dir = ".";
    if (!fs::is_directory(dir, ec) || ::access(dir.c_str(), W_OK) != 0)
        return Fail(1, "cannot write '" + out + "': folder '" + dir.string() + "' is missing or not writable");

    lumen::ImageStack image;
    try {
        image = lumen::ReadImage(in);
    } catch (const std::exception& e) {
        return Fail(1, std::string("cannot read '") + in + "': " + e.what());
    }

    if (::isatty(2)) {
        opt.progress = [](float f) {
            std::fprintf(stderr, "\rbm3d: %3d%%", static_cast<int>(f * 100.0f + 0.5f));
            std::fflush(stderr);
        };
    }

    // Integer samples hold noise clipped to their range: the denoiser removes the bias it gives.
    bool ok = false;
    try {
        switch (image.type) {
        case lumen::SampleType::UInt8:
            opt.clipped = true;
            opt.clip_high = 255.0f;
            ok = DenoiseChannels(image.u8, opt, 255.0);
            break;
        case lumen::SampleType::Int32: {
            const double high = lumen::IntSampleClipHigh(image.info.bits_per_sample);
            opt.clipped = true;
            opt.clip_high = static_cast<float>(high);
            ok = DenoiseChannels(image.i32, opt, high);
            break;
        }
        case lumen::SampleType::Float32: ok = DenoiseChannels(image.f32, opt, 0.0); break;
        case lumen::SampleType::Float64: ok = DenoiseChannels(image.f64, opt, 0.0); break;
        case lumen::SampleType::Complex: return Fail(1, "cannot denoise '" + in + "': complex samples");
        }
    } catch (const std::bad_alloc&) {
        if (opt.progress) std::fprintf(stderr, "\n");
        return Fail(1, "cannot denoise '" + in + "': out of memory");
    } catch (const std::exception& e) {
        if (opt.progress) std::fprintf(stderr, "\n");
        return Fail(1, "cannot denoise '" + in + "': " + e.what());
    }
    if (opt.progress) std::fprintf(stderr, "\n");
    if (!ok) return Fail(1, "cannot denoise '" + in + "': empty image");

    try {
        const bool needs8 = (eightBitOnly && image.type != lumen::SampleType::UInt8) ||
                            (ext == ".png" && (image.type == lumen::SampleType::Float32 || image.type == lumen::SampleType::Float64));
        lumen::WriteImage(out, needs8 ? To8Bit(image) : image);
    } catch (const std::exception& e) {
        return Fail(1, std::string("cannot write '") + out + "': " + e.what());
    }
    return 0;
}
