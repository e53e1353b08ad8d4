// BM3D denoising, noise level estimation and Poisson–Gaussian noise.
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "lumen/denoise/bm3d.hpp"
#include "lumen/denoise/bm3d_volume.hpp"
#include "lumen/denoise/noise_estimation.hpp"
#include "lumen/denoise/sample_range.hpp"
#include "lumen/denoise/variance_stabilization.hpp"
#include "ndarray_records.hpp"

using namespace lumenpy;

namespace {

// Builds the BM3D options shared by every denoise path and validates sigma, profile and threads.
// DenoiseFloat passes 0.0 here when sigma is "auto", so the non-negativity check passes. The
// measured sigma is then written into the returned options for Gaussian noise, while the
// Poisson–Gaussian path passes its fitted parameters beside them.
lumen::Bm3dOptions Options(double sigma, const std::string& profile, int threads)
{
    CheckNonNegative("denoise_bm3d", "sigma", sigma);
    // The bound of 1e30 stays well under float's maximum of about 3.4e38, so the narrowing to
    // float below cannot produce an infinite sigma.
    if (sigma > 1e30) Refuse("denoise_bm3d", "sigma", "is beyond the float range");
    if (threads < 0) throw py::value_error("denoise_bm3d: threads must be >= 0");
    lumen::Bm3dOptions o;
    o.sigma = static_cast<float>(sigma);
    // Only the exact lower-case strings are accepted; "Fast" or " fast" reach the error two lines
    // down.
    if (profile == "normal") o.profile = lumen::Bm3dProfile::Normal;
    else if (profile == "fast") o.profile = lumen::Bm3dProfile::Fast;
    else throw py::value_error("denoise_bm3d: profile is \"normal\" or \"fast\"");
    o.threads = threads;
    return o;
}

// Compares the full dtype; WithEstimatorType tests it before its switch so that uint16 takes the
// int32 path, and Range tests it after uint8.
bool IsUint16(const py::array& a) { return a.dtype().equal(py::dtype::of<std::uint16_t>()); }

// The image as float32: a float32 array is viewed in place, other real
// dtypes are converted once.
py::array AsFloat32(const py::array& a)
{
    if (ElemOf(a) == Elem::F32) return a;
    const Elem e = ElemOf(a);
    // int32 and float64 narrow to float32 here, so int32 values above 2^24 lose their lowest bits
    // before denoising; 16777217, for example, becomes 16777216.
    if (e == Elem::U8 || e == Elem::U16 || e == Elem::I16 || e == Elem::I32 || e == Elem::F64)
        return EnsureArray(a, py::dtype::of<float>(), true);
    // Any other dtype, such as int8 or a complex type, ends here with the list of accepted dtypes.
    BadDtype("denoise_bm3d", a, "uint8, uint16, int16, int32, float32 or float64");
}

// The range integer samples were clipped to when the noise was added, as the
// bm3d program takes it: the denoiser then removes the bias clipping gives.
void SetClipping(Elem e, lumen::Bm3dOptions& o)
{
    // Only uint8, uint16 and int16 are marked as clipped; int32, float32 and float64 leave the
    // clipping fields as Bm3dOptions sets them.
    if (e == Elem::U8) {
        o.clipped = true;
        o.clip_low = 0.0f;
        o.clip_high = 255.0f;
    } else if (e == Elem::U16) {
        o.clipped = true;
        o.clip_low = 0.0f;
        // The 16-bit upper bound comes from the toolkit's IntSampleClipHigh, while the estimator
        // defaults in Range write 65535.0 directly.
        o.clip_high = static_cast<float>(lumen::IntSampleClipHigh(16));
    } else if (e == Elem::I16) {
        o.clipped = true;
        o.clip_low = -32768.0f;
        o.clip_high = 32767.0f;
    }
}

// The float32 result in the input's dtype: integers rounded and clipped to
// their range, float64 widened.
py::array InInputType(const py::array& r, Elem e)
{
    // float32, and any kind not listed, maps to nullptr, and the float32 result is then returned
    // as it is.
    const char* name = e == Elem::U8 ? "uint8" : e == Elem::U16 ? "uint16" : e == Elem::I16 ? "int16"
                       : e == Elem::I32 ? "int32" : e == Elem::F64 ? "float64" : nullptr;
    if (!name) return r;
    py::module_& np = Numpy();
    // float64 needs no rounding or clipping, only the widening.
    if (e == Elem::F64) return r.attr("astype")(np.attr("float64"));
    const py::object info = np.attr("iinfo")(np.attr(name));
    // Integer results are rounded in float64, where every float32 value is exact. nan_to_num then
    // turns NaN into 0 and infinities into the largest finite doubles, which the clip brings into
    // range. For uint8, 255.6 rounds to 256 and clips to 255, and -0.4 rounds to -0 and stays 0.
    py::object v = np.attr("rint")(r.attr("astype")(np.attr("float64")));
    v = np.attr("nan_to_num")(v, py::arg("nan") = 0.0);
    v = np.attr("clip")(v, info.attr("min"), info.attr("max"));
    // The cast comes after clipping, so no value wraps around in the integer type.
    return v.attr("astype")(np.attr(name));
}


// Runs f<T>() for the estimators' element types; uint16 is read as int32.
template <class F>
auto WithEstimatorType(const char* what, const py::array& a, F&& f)
{
    // uint16 is copied into a C-contiguous int32 array, which holds 0 ... 65535 without loss, and
    // the lambda is instantiated for int. int16 has no case and ends in BadDtype with the other
    // unlisted dtypes.
    if (IsUint16(a)) return f.template operator()<int>(py::array_t<int, py::array::c_style | py::array::forcecast>::ensure(a));
    switch (ElemOf(a)) {
    case Elem::U8: return f.template operator()<lumen::uchar>(a);
    case Elem::I32: return f.template operator()<int>(a);
    case Elem::F32: return f.template operator()<float>(a);
    case Elem::F64: return f.template operator()<double>(a);
    default: BadDtype(what, a, "uint8, uint16, int32, float32 or float64");
    }
}

// Clipping range of the samples: given, else the range of 8- and 16-bit dtypes.
lumen::NoiseEstimateOptions Range(const py::array& a, const py::object& clip)
{
    // An explicit clip wins over the dtype defaults; any dtype other than uint8 and uint16 without
    // a clip keeps the options' default range.
    lumen::NoiseEstimateOptions o;
    if (!clip.is_none()) {
        const auto r = clip.cast<std::pair<double, double>>();
        // Written as a negated comparison so that equal bounds such as (0, 0) and any NaN bound
        // are both refused.
        if (!(r.first < r.second)) throw py::value_error("clip must be (low, high) with low < high");
        o.clip_low = r.first;
        o.clip_high = r.second;
    } else if (ElemOf(a) == Elem::U8) {
        o.clip_low = 0.0;
        o.clip_high = 255.0;
    } else if (IsUint16(a)) {
        o.clip_low = 0.0;
        o.clip_high = 65535.0;
    }
    return o;
}

// Sigma of a (H, W) image, an (H, W, 3) colour image (the planes' variances
// averaged) or a (Z, H, W) stack (all pages together); NaN when it cannot be measured.
double EstimateAny(const py::array& image, const py::object& clip, bool colour)
{
    const lumen::NoiseEstimateOptions o = Range(image, clip);
    // The lambda runs once, for the element type WithEstimatorType picks, and receives the
    // possibly converted array.
    return WithEstimatorType("estimate_sigma", image, [&]<class T>(const py::array& a) -> double {
        // Made contiguous because the colour path below indexes the raw buffer as interleaved
        // samples.
        const py::array c = Contiguous(a);
        if (c.ndim() == 2) {
            CheckShape("estimate_sigma", c, 2);
            Borrowed2D<T> in(c);
            // The GIL is released only after the borrowed view is built; the estimate itself runs
            // without it.
            py::gil_scoped_release nogil;
            return lumen::EstimateNoiseSigma(in.rec(), o);
        }
        if (c.ndim() != 3) throw py::value_error("estimate_sigma: expected (H, W), (H, W, 3) or (Z, H, W)");
        // Colour input copies each channel into its own plane and averages the three variances.
        // Sigmas of 2, 2 and 4 give sqrt((4 + 4 + 16) / 3) = sqrt(8), about 2.83. A NaN from any
        // plane makes the whole result NaN, which the callers test with isfinite. This path keeps
        // the GIL.
        if (colour) {
            const int H = static_cast<int>(c.shape(0)), W = static_cast<int>(c.shape(1));
            const T* s = static_cast<const T*>(c.data());
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                lumen::F2DTModel<T> p(W, H);
                // Sample i of channel k sits at 3 * i + k in the (H, W, 3) buffer; the index is
                // 64-bit, so W * H cannot overflow int.
                for (std::int64_t i = 0; i < static_cast<std::int64_t>(W) * H; ++i) p.data[i] = s[3 * i + k];
                const double e = lumen::EstimateNoiseSigma(p, o);
                sum += e * e;
            }
            return std::sqrt(sum / 3.0);
        }
        // A 3-D array without the colour flag is a (Z, H, W) stack, measured as one volume.
        Borrowed3D<T> in(c);
        py::gil_scoped_release nogil;
        return lumen::EstimateNoiseSigmaVolume(in.rec(), o);
    });
}

double EstimateSigma(const py::array& image, const py::object& clip)
{
    const double s = EstimateAny(image, clip, false);
    // isfinite rejects infinity as well as the NaN the estimators give for data they cannot
    // measure.
    if (!std::isfinite(s)) throw py::value_error("estimate_sigma: the image is too small or too flat to measure its noise");
    return s;
}

py::tuple EstimatePoissonGaussianPy(const py::array& image, const py::object& gain, const py::object& sigma)
{
    lumen::PoissonGaussianFitOptions fo;
    if (!gain.is_none()) fo.fixed_a = gain.cast<double>();
    // b is the Gaussian variance, so sigma is squared: a sigma of 3 fixes b = 9.
    if (!sigma.is_none()) fo.fixed_b = sigma.cast<double>() * sigma.cast<double>();
    lumen::PoissonGaussianNoise n;
    // n is filled through the lambda's reference capture and is read only after the call has
    // returned true.
    const bool ok = WithEstimatorType("estimate_poisson_gaussian", image, [&]<class T>(const py::array& a) -> bool {
        const py::array c = Contiguous(a);
        if (c.ndim() == 2) {
            Borrowed2D<T> in(c);
            py::gil_scoped_release nogil;
            return lumen::EstimatePoissonGaussian(in.rec(), n, fo);
        }
        if (c.ndim() != 3) throw py::value_error("estimate_poisson_gaussian: expected (H, W) or (Z, H, W)");
        Borrowed3D<T> in(c);
        py::gil_scoped_release nogil;
        return lumen::EstimatePoissonGaussian(in.rec(), n, fo);
    });
    if (!ok) throw py::value_error("estimate_poisson_gaussian: the image is too small, too flat or spans too few levels");
    // Returned as (a, b), the order in which DenoiseFloat reads them back as ab[0] and ab[1].
    return py::make_tuple(n.a, n.b);
}

py::array DenoiseFloat(const py::array& image, const py::object& sigmaArg, const std::string& profile, int threads,
                       const std::string& noiseModel, const py::object& gain, bool volume, double blackLevel)
{
    // Arguments are checked in this order before any work is done: noise model, gain only with
    // Poisson–Gaussian, black_level only with a gain, then sigma.
    if (noiseModel != "gaussian" && noiseModel != "poisson-gaussian")
        throw py::value_error("denoise_bm3d: noise is \"gaussian\" or \"poisson-gaussian\"");
    const bool pg = noiseModel == "poisson-gaussian";
    if (!gain.is_none() && !pg) throw py::value_error("denoise_bm3d: gain needs noise=\"poisson-gaussian\"");
    // Only an exact 0.0 means no offset. Any other value needs a gain, even with noise="gaussian",
    // and a gain in turn needs Poisson–Gaussian noise.
    if (blackLevel != 0.0 && gain.is_none()) throw py::value_error("denoise_bm3d: black_level needs gain");
    bool autoSigma = false;
    double sigma = 0.0;
    if (py::isinstance<py::str>(sigmaArg)) {
        if (sigmaArg.cast<std::string>() != "auto") throw py::value_error("denoise_bm3d: sigma is a number or \"auto\"");
        autoSigma = true;
    } else {
        sigma = sigmaArg.cast<double>();
    }
    if (volume && image.ndim() != 3) throw py::value_error("denoise_bm3d: volume=True expects a (Z, H, W) stack");
    // Without volume=True every 3-D array is treated as (H, W, 3) colour; its last axis is checked
    // to be 3 before the colour denoising below.
    const bool colour = !volume && image.ndim() == 3;
    lumen::Bm3dOptions o = Options(autoSigma ? 0.0 : sigma, profile, threads);
    // Clipping follows the input's own dtype, read here because f below is always float32.
    SetClipping(ElemOf(image), o);

    lumen::PoissonGaussianNoise noise;
    if (pg) {
        // A colour image's fit reads its green plane.
        const py::array src = colour ? py::array(image[py::make_tuple(py::ellipsis(), 1)]) : image;
        if (!autoSigma && gain.is_none())
            throw py::value_error("denoise_bm3d: a numeric sigma with noise=\"poisson-gaussian\" needs gain (or use \"auto\")");
        // With "auto", only a given gain is fixed and b is fitted. With a numeric sigma, both a
        // and b are fixed before the fit.
        const py::tuple ab = EstimatePoissonGaussianPy(src, gain, autoSigma ? py::none() : py::cast(sigma));
        noise = {ab[0].cast<double>(), ab[1].cast<double>()};
        // The black level lowers b only for a numeric sigma: sigma 3, gain 0.5 and black_level 10
        // give b = 9 - 0.5 * 10 = 4. With "auto" the fitted b is kept and black_level is not
        // applied.
        if (!autoSigma) noise.b -= noise.a * blackLevel;
        if (!lumen::ValidPoissonGaussian(noise)) throw py::value_error("denoise_bm3d: the noise parameters are not usable");
    } else if (autoSigma) {
        // No clip is passed, so uint8 and uint16 inputs are measured with their type's range as
        // the clipping bounds.
        const double s = EstimateAny(image, py::none(), colour);
        if (!std::isfinite(s)) throw py::value_error("denoise_bm3d: the image is too small or too flat to measure its noise");
        o.sigma = static_cast<float>(s);
    }

    // The estimation above read the original dtype; only the denoisers need float32.
    const py::array f = AsFloat32(image);
    if (volume) {
        CheckShape("denoise_bm3d", f, 3);
        Borrowed3D<float> in(f);
        lumen::F3DTModel<float> r;
        bool ok;
        {
            py::gil_scoped_release nogil;
            // The toolkit call fills the output record r; a false return means the stack or the
            // options were refused.
            ok = pg ? lumen::Bm3dDenoiseVolumePoissonGaussian(in.rec(), r, noise, o) : lumen::Bm3dDenoiseVolume(in.rec(), r, o);
        }
        if (!ok) throw py::value_error("denoise_bm3d: stack or sigma refused");
        return ToNumpy(std::move(r));
    }
    if (f.ndim() == 2) {
        CheckShape("denoise_bm3d", f, 2);
        Borrowed2D<float> in(f);
        F2DTModel<float> r;
        bool ok;
        {
            py::gil_scoped_release nogil;
            ok = pg ? lumen::Bm3dDenoisePoissonGaussian(in.rec(), r, noise, o) : lumen::Bm3dDenoise(in.rec(), r, o);
        }
        if (!ok) throw py::value_error("denoise_bm3d: image or sigma refused");
        return ToNumpy(std::move(r));
    }
    // Colour needs exactly three channels on the last axis.
    if (f.ndim() != 3 || f.shape(2) != 3) throw py::value_error("denoise_bm3d: expected (H, W) or (H, W, 3)");
    CheckShape("denoise_bm3d", f, 3);
    // Made contiguous because the loop below reads the interleaved buffer by index.
    const py::array c = Contiguous(f);
    const int H = static_cast<int>(c.shape(0)), W = static_cast<int>(c.shape(1));
    F2DTModel<float> in[3], out[3];
    const auto* s = static_cast<const float*>(c.data());
    for (int k = 0; k < 3; ++k) {
        lumen::Resize(in[k], W, H);
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(W) * H; ++i) in[k].data[i] = s[3 * i + k];
    }
    bool ok;
    {
        py::gil_scoped_release nogil;
        // All three planes go into one call with one set of options and, for Poisson–Gaussian
        // noise, the parameters fitted on green.
        ok = pg ? lumen::Bm3dDenoiseColourPoissonGaussian(in[0], in[1], in[2], out[0], out[1], out[2], noise, o)
                : lumen::Bm3dDenoiseColour(in[0], in[1], in[2], out[0], out[1], out[2], o);
    }
    if (!ok) throw py::value_error("denoise_bm3d: image or sigma refused");
    // The denoised planes are interleaved back into (H, W, 3) in the input's channel order.
    return InterleaveRgb(out[0], out[1], out[2]);
}

py::object Denoise(const py::array& image, const py::object& sigma, const std::string& profile, int threads,
                   const std::string& noiseModel, const py::object& gain, bool volume, double blackLevel,
                   std::optional<py::array> out)
{
    // The float32 result is converted back to the input's dtype first, so an out array has to
    // match the input's dtype and the result's shape.
    const py::array r = DenoiseFloat(image, sigma, profile, threads, noiseModel, gain, volume, blackLevel);
    return IntoOut("denoise_bm3d", InInputType(r, ElemOf(image)), out);
}

} // namespace

void BindDenoise(py::module_& m)
{
    // sigma has no default; the other arguments default to the normal profile, the toolkit's
    // thread count and Gaussian noise.
    m.def("denoise_bm3d", &Denoise, py::arg("image"), py::arg("sigma"), py::arg("profile") = "normal",
          py::arg("threads") = 0, py::arg("noise") = "gaussian", py::arg("gain") = py::none(), py::arg("volume") = false,
          py::arg("black_level") = 0.0, py::arg("out") = py::none(),
          R"(BM3D denoising of a grey (H, W) or colour (H, W, 3) image, or of a (Z, H, W) stack
as one volume with volume=True (C++: lumen::Bm3dDenoise, Bm3dDenoiseColour, Bm3dDenoiseVolume).

sigma is the noise standard deviation on the data's own scale, or "auto" to
estimate it from the data (see estimate_sigma). noise="poisson-gaussian" takes
noise whose variance grows with the signal (variance = gain * mean + b, camera
and microscope data): with sigma "auto" the gain and b are fitted to the data;
gain gives the gain, and a numeric sigma the Gaussian part (the read noise:
b = sigma**2 - gain * black_level).
uint8, uint16 and int16 images are taken as noisy samples clipped to their
type's range, and the bias that clipping gives the noise is removed, as the
bm3d program does.

Parameters
----------
image : (H, W), (H, W, 3) or, with volume=True, (Z, H, W) ndarray of uint8, uint16, int16, int32, float32 or float64
sigma : float or "auto"
    Noise standard deviation on the data's own scale, or "auto".
profile : str
    "normal" or "fast" (a little less quality for speed).
threads : int
    Worker threads, 0 for the toolkit's thread count.
noise : str
    "gaussian" or "poisson-gaussian".
gain : float, optional
    Gain of Poisson–Gaussian noise (variance per unit of signal).
volume : bool
    Denoise a (Z, H, W) stack as one volume.
black_level : float
    Camera offset with a given gain and numeric sigma.
out : ndarray, optional
    Array of the result's shape and dtype to receive it.

Returns
-------
ndarray
    The denoised data in the input's dtype: integers rounded and clipped to
    their range.)");
    m.def("estimate_sigma", &EstimateSigma, py::arg("image"), py::arg("clip") = py::none(),
          R"(Noise standard deviation of a (H, W) image or of a (Z, H, W) stack (all pages
together), on the data's own scale (C++: lumen::EstimateNoiseSigma).

Parameters
----------
image : (H, W) or (Z, H, W) ndarray of uint8, uint16, int16, int32, float32 or float64
clip : (float, float), optional
    The range the samples were clipped to; uint8 and uint16 data default to
    their type's range.

Returns
-------
float
    The noise standard deviation.

Raises
------
ValueError
    For an image too small or too flat to measure.)");
    m.def("estimate_poisson_gaussian", &EstimatePoissonGaussianPy, py::arg("image"), py::arg("gain") = py::none(),
          py::arg("sigma") = py::none(),
          R"(Fits Poisson–Gaussian noise, variance = a * mean + b, to a (H, W) image or a
(Z, H, W) stack (C++: lumen::EstimatePoissonGaussian).

Parameters
----------
image : (H, W) or (Z, H, W) ndarray of uint8, uint16, int16, int32, float32 or float64
gain : float, optional
    Fixes a.
sigma : float, optional
    Fixes b = sigma**2.

Returns
-------
a, b : float
    The fitted gain and Gaussian variance.)");
}
