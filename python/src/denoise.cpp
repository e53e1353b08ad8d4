// BM3D denoising.
#include <string>

#include "lumen/denoise/bm3d.hpp"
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
    if (ElemOf(a) == Elem::U8 || ElemOf(a) == Elem::I32 || ElemOf(a) == Elem::F64)
        return py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(a);
    BadDtype("denoise_bm3d", a, "uint8, int32, float32 or float64");
}

py::array Denoise(const py::array& image, double sigma, const std::string& profile, int threads)
{
    const lumen::Bm3dOptions o = Options(sigma, profile, threads);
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

} // namespace

void BindDenoise(py::module_& m)
{
    m.def("denoise_bm3d", &Denoise, py::arg("image"), py::arg("sigma"), py::arg("profile") = "normal",
          py::arg("threads") = 0,
          R"(BM3D denoising of a grey (H, W) or colour (H, W, 3) image (C++: lumen::Bm3dDenoise, Bm3dDenoiseColour).

sigma is the noise standard deviation on the data's own scale. float32 input
is read in place; uint8, int32 and float64 are converted to float32 once.
Returns a float32 array. profile "fast" trades a little quality for speed.)");
}
