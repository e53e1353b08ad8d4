// BM3D denoising.
#include <optional>
#include <string>

#include "lumen/denoise/bm3d.hpp"
#include "lumen/denoise/sample_range.hpp"
#include "ndarray_records.hpp"

using namespace lumenpy;

namespace {

lumen::Bm3dOptions Options(double sigma, const std::string& profile, int threads)
{
    if (!(sigma >= 0.0) || sigma > 1e30) throw py::value_error("denoise_bm3d: sigma must be a finite value >= 0");
    if (threads < 0) throw py::value_error("denoise_bm3d: threads must be >= 0");
    lumen::Bm3dOptions o;
    o.sigma = static_cast<float>(sigma);
    if (profile == "normal") o.profile = lumen::Bm3dProfile::Normal;
    else if (profile == "fast") o.profile = lumen::Bm3dProfile::Fast;
    else throw py::value_error("denoise_bm3d: profile is \"normal\" or \"fast\"");
    o.threads = threads;
    return o;
}

// The image as float32: a float32 array is viewed in place, other real
// dtypes are converted once.
py::array AsFloat32(const py::array& a)
{
    if (ElemOf(a) == Elem::F32) return a;
    const Elem e = ElemOf(a);
    if (e == Elem::U8 || e == Elem::U16 || e == Elem::I16 || e == Elem::I32 || e == Elem::F64)
        return py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(a);
    BadDtype("denoise_bm3d", a, "uint8, uint16, int16, int32, float32 or float64");
}

// The range integer samples were clipped to when the noise was added, as the
// bm3d program takes it: the denoiser then removes the bias clipping gives.
void SetClipping(Elem e, lumen::Bm3dOptions& o)
{
    if (e == Elem::U8) {
        o.clipped = true;
        o.clip_low = 0.0f;
        o.clip_high = 255.0f;
    } else if (e == Elem::U16) {
        o.clipped = true;
        o.clip_low = 0.0f;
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
    const char* name = e == Elem::U8 ? "uint8" : e == Elem::U16 ? "uint16" : e == Elem::I16 ? "int16"
                       : e == Elem::I32 ? "int32" : e == Elem::F64 ? "float64" : nullptr;
    if (!name) return r;
    py::module_& np = Numpy();
    if (e == Elem::F64) return r.attr("astype")(np.attr("float64"));
    const py::object info = np.attr("iinfo")(np.attr(name));
    py::object v = np.attr("rint")(r.attr("astype")(np.attr("float64")));
    v = np.attr("nan_to_num")(v, py::arg("nan") = 0.0);
    v = np.attr("clip")(v, info.attr("min"), info.attr("max"));
    return v.attr("astype")(np.attr(name));
}

py::array DenoiseFloat(const py::array& image, const lumen::Bm3dOptions& o)
{
    const py::array f = AsFloat32(image);
    if (f.ndim() == 2) {
        CheckShape("denoise_bm3d", f, 2);
        Borrowed2D<float> in(f);
        F2DTModel<float> r;
        bool ok;
        {
            py::gil_scoped_release nogil;
            ok = lumen::Bm3dDenoise(in.rec(), r, o);
        }
        if (!ok) throw py::value_error("denoise_bm3d: image or sigma refused");
        return ToNumpy(std::move(r));
    }
    if (f.ndim() != 3 || f.shape(2) != 3) throw py::value_error("denoise_bm3d: expected (H, W) or (H, W, 3)");
    CheckShape("denoise_bm3d", f, 3);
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
        ok = lumen::Bm3dDenoiseColour(in[0], in[1], in[2], out[0], out[1], out[2], o);
    }
    if (!ok) throw py::value_error("denoise_bm3d: image or sigma refused");
    return InterleaveRgb(out[0], out[1], out[2]);
}

py::object Denoise(const py::array& image, double sigma, const std::string& profile, int threads,
                   std::optional<py::array> out)
{
    lumen::Bm3dOptions o = Options(sigma, profile, threads);
    const Elem from = ElemOf(image);
    SetClipping(from, o);
    return IntoOut("denoise_bm3d", InInputType(DenoiseFloat(image, o), from), out);
}

} // namespace

void BindDenoise(py::module_& m)
{
    m.def("denoise_bm3d", &Denoise, py::arg("image"), py::arg("sigma"), py::arg("profile") = "normal",
          py::arg("threads") = 0, py::arg("out") = py::none(),
          R"(BM3D denoising of a grey (H, W) or colour (H, W, 3) image (C++: lumen::Bm3dDenoise, Bm3dDenoiseColour).

Gives the same result as the bm3d program on the same samples: uint8,
uint16 and int16 images are taken as noisy samples clipped to their type's
range, and the bias that clipping gives the noise is removed.

Parameters
----------
image : (H, W) or (H, W, 3) ndarray of uint8, uint16, int16, int32, float32 or float64
sigma : float
    Noise standard deviation on the data's own scale.
profile : str
    "normal" or "fast" (a little less quality for speed).
threads : int
    Worker threads, 0 for all cores.
out : ndarray, optional
    Array of the image's shape and dtype to receive the result.

Returns
-------
ndarray
    The denoised image in the input's dtype: integers rounded and clipped to
    their range.)");
}
