// Colour tables, colour spaces, LIP arithmetic, relief shading and display
// rendering.
#include <cstring>
#include <map>

#include "lumen/display/colour_spaces.hpp"
#include "lumen/display/colour_tables.hpp"
#include "lumen/display/relief_shading.hpp"
#include "lumen/display/rendering.hpp"
#include "docs.hpp"
#include "ndarray_records.hpp"

using namespace lumenpy;

namespace lumenpy {

// Copies an interleaved (H, W, 3) uint8 array into three separate planes: index 0 is red, 1 green
// and 2 blue, in the input's order. The pixel count must fit in int32 because widths, heights and
// plane sizes are ints here. A 50000 by 50000 image (2.5e9 pixels) is refused, as is an image with
// a zero-length side.
Planes3 SplitRgb(const char* what, const py::array& rgb0)
{
    RequireDtype<uchar>(what, rgb0);
    if (rgb0.ndim() != 3 || rgb0.shape(2) != 3)
        throw py::value_error(std::string(what) + ": expected an (H, W, 3) uint8 array");
    if (rgb0.shape(0) < 1 || rgb0.shape(1) < 1 || rgb0.shape(0) * rgb0.shape(1) > std::numeric_limits<std::int32_t>::max())
        throw py::value_error(std::string(what) + ": empty image or more than 2^31 - 1 pixels");
    // Made contiguous so that sample c of pixel i sits at 3 * i + c.
    const py::array rgb = Contiguous(rgb0);
    const int H = static_cast<int>(rgb.shape(0)), W = static_cast<int>(rgb.shape(1));
    Planes3 p;
    for (auto& q : p.p) lumen::Resize(q, W, H);
    const auto* s = static_cast<const uchar*>(rgb.data());
    const std::int64_t n = static_cast<std::int64_t>(W) * H;
    for (std::int64_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) p.p[c].data[i] = s[3 * i + c];
    return p;
}

} // namespace lumenpy

namespace {

// Accepts a ramp by name or by its integer code. Both forms map onto the same codes 0 ... 6, so
// "jet" and 4 give the same table. Any other string, or an integer outside 0 ... 6, raises
// ValueError.
int RampCode(const py::object& ramp)
{
    static const std::map<std::string, int> names = {{"grey", 0}, {"grey_inv", 1}, {"glow", 2}, {"glow_inv", 3},
                                                     {"jet", 4},  {"jet_inv", 5},  {"cyclic", 6}};
    if (py::isinstance<py::str>(ramp)) {
        const auto it = names.find(ramp.cast<std::string>());
        if (it == names.end())
            throw py::value_error("unknown ramp (grey, grey_inv, glow, glow_inv, jet, jet_inv, cyclic)");
        return it->second;
    }
    const int code = ramp.cast<int>();
    if (code < 0 || code > 6) throw py::value_error("ramp code must lie in 0 ... 6");
    return code;
}

// Fills a colour table from the ramp code, the level range and the number of entries. Only entries
// is range-checked here; lo and hi go straight to the table's Min and Max.
lumen::cLUT MakeLut(const py::object& ramp, int lo, int hi, int entries)
{
    if (entries < 1 || entries > 65536) throw py::value_error("entries must lie in 1 ... 65536");
    lumen::cLUT lut;
    lut.Min = lo;
    lut.Max = hi;
    lut.NbColors = entries;
    lut.DefineLUT(RampCode(ramp));
    return lut;
}

py::array LutTable(const py::object& ramp, int lo, int hi, int entries)
{
    const lumen::cLUT lut = MakeLut(ramp, lo, hi, entries);
    // The table's planes are in display byte order (blue first); NumPy gets R, G, B.
    py::array_t<uchar> out({static_cast<py::ssize_t>(lut.R.W), py::ssize_t(3)});
    uchar* o = out.mutable_data();
    for (int i = 0; i < lut.R.W; ++i) {
        // Column 0 comes from the plane named B and column 2 from the one named R.
        o[3 * i] = lut.B.data[i];
        o[3 * i + 1] = lut.G.data[i];
        o[3 * i + 2] = lut.R.data[i];
    }
    return out;
}

// Recolours an image through the table. A 2-D grey image is assigned to all three planes, so its
// result is still an (H, W, 3) image. A 3-D input is split by SplitRgb, which also enforces uint8
// and the pixel limit.
py::object ApplyLut(const py::array& image, const py::object& ramp, int lo, int hi, int entries,
                    const std::optional<py::array>& out)
{
    const lumen::cLUT lut = MakeLut(ramp, lo, hi, entries);
    Planes3 p;
    if (image.ndim() == 2) {
        CheckShape("apply_colour_table", image, 2);
        RequireDtype<uchar>("apply_colour_table", image);
        Borrowed2D<uchar> g(image);
        for (auto& q : p.p) q = g.rec();
    } else {
        p = SplitRgb("apply_colour_table", image);
    }
    {
        py::gil_scoped_release nogil;
        // The grey identity ramp is refused as a no-op: the planes stay as they are.
        // Display byte order: blue through the first table, red through the third.
        lut.Application(p.p[2], p.p[1], p.p[0]);
    }
    return IntoOut("apply_colour_table", InterleaveRgb(p.p[0], p.p[1], p.p[2]), out);
}

// Three double planes from a colour operation, as (H, W, 3).
template <class F>
py::array RgbToDouble3(const char* what, const py::array& rgb, F f)
{
    Planes3 p = SplitRgb(what, rgb);
    F2DTModel<double> a, b, c;
    {
        py::gil_scoped_release nogil;
        f(p.p[0], p.p[1], p.p[2], a, b, c);
    }
    return InterleaveRgb(a, b, c);
}

// Checks that both images are 2-D and of the same size, and that b has dtype T; the callers check
// a's dtype. Only the double instantiation can add: for any other T the add flag is ignored and
// LIPSub runs. A false return from the toolkit becomes ValueError.
template <class T>
py::array LipBinary(bool add, const py::array& x, const py::array& y, double M)
{
    CheckShape("lip", x, 2);
    CheckShape("lip", y, 2);
    if (x.shape(0) != y.shape(0) || x.shape(1) != y.shape(1)) throw py::value_error("lip: images of different sizes");
    RequireDtype<T>("lip", y);
    Borrowed2D<T> a(x), b(y);
    F2DTModel<T> r;
    bool ok;
    {
        py::gil_scoped_release nogil;
        // if constexpr drops the LIPAdd call from the non-double instantiations, so LIPAdd never
        // has to accept uint8 records.
        if constexpr (std::is_same_v<T, double>)
            ok = add ? lumen::LIPAdd(a.rec(), b.rec(), r, M) : lumen::LIPSub(a.rec(), b.rec(), r, M);
        else
            ok = lumen::LIPSub(a.rec(), b.rec(), r, M);
    }
    if (!ok) throw py::value_error("lip: arguments refused");
    return ToNumpy(std::move(r));
}

// Renders through a fixed 256-entry table into a display buffer. shape and offset arrive from
// Python as (row, column) and are passed in the toolkit's x-first order. reduction must leave at
// least one buffer pixel: a 100-wide buffer with reduction 128 gives 100 / 128 = 0 and is refused.
py::array Render(const py::array& image, std::array<int, 2> shape, const py::object& ramp, int lo, int hi,
                 std::array<int, 2> offset, double zoom, int reduction)
{
    const std::array<int, 2> buffer{shape[1], shape[0]};  // (W, H) for the toolkit
    CheckShape("render", image, 2);
    RequireDtype<uchar>("render", image);
    CheckPositive("render", "buffer width", std::int64_t{buffer[0]});
    CheckPositive("render", "buffer height", std::int64_t{buffer[1]});
    CheckPositive("render", "zoom", zoom);
    CheckPositive("render", "reduction", std::int64_t{reduction});
    if (buffer[0] / reduction < 1 || buffer[1] / reduction < 1)
        Refuse("render", "reduction", "leaves no pixel of the buffer");
    const lumen::cLUT lut = MakeLut(ramp, lo, hi, 256);
    Borrowed2D<uchar> in(image);
    F2DTModel<uchar> r, g, b;
    {
        py::gil_scoped_release nogil;
        // offset[1] is the column and offset[0] the row, in the toolkit's x-first order.
        lumen::F2UCPourAffichage(in.rec(), r, g, b, buffer[0], buffer[1], lut, offset[1], offset[0], zoom, reduction);
    }
    return InterleaveRgb(b, g, r);  // display byte order to R, G, B
}

} // namespace

void BindDisplay(py::module_& m)
{
    // A shared docstring fragment, reused by colour_table and apply_colour_table.
    const char* ramp_params = R"(ramp : str or int
    "grey", "grey_inv", "glow", "glow_inv", "jet", "jet_inv", "cyclic", or its
    code 0 ... 6.
min, max : int
    Levels mapped to the first and last colours.
entries : int
    Number of colours, 1 ... 65536.
)";
    // colour_table defaults to the grey ramp over 0 ... 255 with 256 entries.
    m.def("colour_table", &LutTable, py::arg("ramp") = "grey", py::arg("min") = 0, py::arg("max") = 255,
          py::arg("entries") = 256,
          Doc("The colour table of a ramp (C++: lumen::cLUT::DefineLUT).", ramp_params,
              "ndarray\n    (entries, 3) uint8 in R, G, B order; entry 64 is always grey.\n")
              .c_str());
    m.def("apply_colour_table", &ApplyLut, py::arg("image"), py::arg("ramp"), py::arg("min") = 0,
          py::arg("max") = 255, py::arg("entries") = 256, py::arg("out") = py::none(),
          DocOut("Recolours a uint8 image through a colour table (C++: lumen::cLUT::Application).",
                 std::string("image : (H, W) or (H, W, 3) ndarray of uint8\n") + ramp_params,
                 "ndarray\n    A new (H, W, 3) uint8 image in R, G, B order.\n")
              .c_str());
    const char* rgb_params = "rgb : (H, W, 3) uint8 ndarray\n    R, G, B.\n";
    // The forwarding lambda hands R, G, B and the three double outputs to RGBtoLab unchanged;
    // IntoOut then places the result in out when one is given.
    m.def(
        "rgb_to_lab",
        [](const py::array& rgb, const std::optional<py::array>& out) {
            return IntoOut("rgb_to_lab",
                           RgbToDouble3("rgb_to_lab", rgb, [](auto&... p) { lumen::RGBtoLab(p...); }), out);
        },
        py::arg("rgb"), py::arg("out") = py::none(),
        DocOut("Lightness and opponent colours of an RGB image (C++: lumen::RGBtoLab).", rgb_params,
               "ndarray\n    (H, W, 3) float64: lightness (the channel mean), a* and b*.\n")
            .c_str());
    m.def(
        "rgb_to_hsv",
        [](const py::array& rgb, const std::optional<py::array>& out) {
            return IntoOut("rgb_to_hsv",
                           RgbToDouble3("rgb_to_hsv", rgb, [](auto&... p) { lumen::RGBtoTSV(p...); }), out);
        },
        py::arg("rgb"), py::arg("out") = py::none(),
        DocOut("Hue, saturation and value of an RGB image (C++: lumen::RGBtoTSV).", rgb_params,
               "ndarray\n    (H, W, 3) float64: hue in degrees [0, 360), saturation and value in [0, 1].\n")
            .c_str());
    m.def(
        "rgb_to_grey_factors",
        [](const py::array& rgb) {
            // Returns the grey plane, plus the three factor planes interleaved; the GIL is
            // released only for the conversion.
            Planes3 p = SplitRgb("rgb_to_grey_factors", rgb);
            F2DTModel<uchar> L;
            F2DTModel<double> a, b, c;
            {
                py::gil_scoped_release nogil;
                lumen::RGBNVGConvert(p.p[0], p.p[1], p.p[2], L, a, b, c);
            }
            return py::make_tuple(ToNumpy(std::move(L)), InterleaveRgb(a, b, c));
        },
        py::arg("rgb"),
        Doc("Splits an RGB image into a grey level and per-channel factors (C++: lumen::RGBNVGConvert).", rgb_params,
            "grey : ndarray\n    (H, W) uint8.\nfactors : ndarray\n    (H, W, 3) float64, one per channel.\n")
            .c_str());
    // The Python names grey and factors bind to L and f0 by position through py::arg.
    m.def(
        "grey_factors_to_rgb",
        [](const py::array& L, const py::array& f0, const std::optional<py::array>& out) {
            // Validates the grey image and the factors before any copy: the factors must share L's
            // height and width and have three channels.
            CheckShape("grey_factors_to_rgb", L, 2);
            RequireDtype<uchar>("grey_factors_to_rgb", L);
            RequireDtype<double>("grey_factors_to_rgb", f0);
            if (f0.ndim() != 3 || f0.shape(0) != L.shape(0) || f0.shape(1) != L.shape(1) || f0.shape(2) != 3)
                throw py::value_error("grey_factors_to_rgb: factors must be (H, W, 3) float64 matching L");
            // Made contiguous so that factor c of pixel i sits at 3 * i + c; the loop below splits
            // the factors into three planes.
            const py::array f = Contiguous(f0);
            const int H = static_cast<int>(L.shape(0)), W = static_cast<int>(L.shape(1));
            F2DTModel<double> fp[3];
            const auto* s = static_cast<const double*>(f.data());
            for (int c = 0; c < 3; ++c) {
                lumen::Resize(fp[c], W, H);
                for (std::int64_t i = 0; i < static_cast<std::int64_t>(W) * H; ++i) fp[c].data[i] = s[3 * i + c];
            }
            Borrowed2D<uchar> l(L);
            F2DTModel<uchar> r, g, b;
            {
                py::gil_scoped_release nogil;
                lumen::NVGRGBConvert(l.rec(), fp[0], fp[1], fp[2], r, g, b);
            }
            return IntoOut("grey_factors_to_rgb", InterleaveRgb(r, g, b), out);
        },
        py::arg("grey"), py::arg("factors"), py::arg("out") = py::none(),
        DocOut("Rebuilds an RGB image from rgb_to_grey_factors' parts (C++: lumen::NVGRGBConvert).",
               "grey : (H, W) uint8 ndarray\nfactors : (H, W, 3) float64 ndarray\n",
               "ndarray\n    (H, W, 3) uint8 in R, G, B order.\n")
            .c_str());
    const char* lip_params = R"(a, b : (H, W) ndarray
    Two images of the same shape and dtype.
max_tone : float
    The grey-tone range M of the model.
)";
    m.def(
        "lip_add",
        [](const py::array& a, const py::array& b, double M, const std::optional<py::array>& out) {
            // Only a is checked here; LipBinary<double> checks b's dtype and shape.
            RequireDtype<double>("lip_add", a);
            return IntoOut("lip_add", LipBinary<double>(true, a, b, M), out);
        },
        py::arg("a"), py::arg("b"), py::arg("max_tone") = 255.0, py::arg("out") = py::none(),
        DocOut("Logarithmic image addition of two float64 images (C++: lumen::LIPAdd).", lip_params,
               "ndarray\n    (H, W) float64: a + b - a * b / M.\n")
            .c_str());
    m.def(
        "lip_sub",
        [](const py::array& a, const py::array& b, double M, const std::optional<py::array>& out) {
            // Dispatch chooses T from a's dtype; LipBinary then requires b to have the same dtype,
            // so a mixed uint8 and float64 pair is refused.
            return IntoOut("lip_sub", Dispatch<true, false, false, true, false>("lip_sub", a, [&]<class T>() {
                               return LipBinary<T>(false, a, b, M);
                           }), out);
        },
        py::arg("a"), py::arg("b"), py::arg("max_tone") = 255.0, py::arg("out") = py::none(),
        DocOut("Logarithmic image subtraction of two float64 or two uint8 images (C++: lumen::LIPSub).", lip_params,
               "ndarray\n    (H, W), in the images' dtype: M * (a - b) / (M - b), 0 where b >= a.\n")
            .c_str());
    m.def(
        "shade",
        [](const py::array& h, bool cast_shadows, const std::optional<py::array>& out) {
            CheckShape("shade", h, 2);
            RequireDtype<double>("shade", h);
            // The lambda forwards cast_shadows to Ombrage and returns its result to Run2D, which
            // supplies the borrowed input and the result record.
            return IntoOut("shade", Run2D<double, double>("shade", h, [&](const auto& i, auto& r) {
                               return lumen::Ombrage(i, r, cast_shadows);
                           }), out);
        },
        py::arg("heights"), py::arg("cast_shadows") = false, py::arg("out") = py::none(),
        DocOut("Shaded relief of a height map (C++: lumen::Ombrage).",
               "heights : (H, W) float64 ndarray\ncast_shadows : bool\n    Darken the pixels in another's shadow.\n",
               "ndarray\n    (H, W) float64 shading.\n")
            .c_str());
    m.def(
        "shade_with_mask",
        [](const py::array& h, bool cast_shadows, double elevpond) {
            CheckShape("shade_with_mask", h, 2);
            RequireDtype<double>("shade_with_mask", h);
            Borrowed2D<double> in(h);
            F2DTModel<double> d;
            F2DTModel<uchar> mask;
            {
                py::gil_scoped_release nogil;
                lumen::OmbrageAndMask(in.rec(), d, mask, cast_shadows, elevpond);
            }
            return py::make_tuple(ToNumpy(std::move(d)), ToNumpy(std::move(mask)));
        },
        py::arg("heights"), py::arg("cast_shadows") = true, py::arg("elevation_divisor") = 2.0,
        Doc("Shaded relief of a height map and its shadow mask (C++: lumen::OmbrageAndMask).",
            R"(heights : (H, W) float64 ndarray
cast_shadows : bool
    Darken the pixels in another's shadow.
elevation_divisor : float
    Divides the heights before the shadows are cast.
)",
            "shading : ndarray\n    (H, W) float64.\nmask : ndarray\n    (H, W) uint8, 255 in shadow.\n")
            .c_str());
    // Only the ramp and the level range of the table are exposed here; Render fixes the table at
    // 256 entries.
    m.def("render", &Render, py::arg("image"), py::arg("shape"), py::arg("ramp") = "grey", py::arg("min") = 0,
          py::arg("max") = 255, py::arg("offset") = std::array<int, 2>{0, 0}, py::arg("zoom") = 1.0,
          py::arg("reduction") = 1,
          R"(Renders a uint8 image into a zoomed, panned display buffer (C++: lumen::F2UCPourAffichage).

Parameters
----------
image : (H, W) uint8 ndarray
shape : (int, int)
    The display area (height, width) in screen pixels.
ramp : str or int
    Colour table: grey, grey_inv, glow, glow_inv, jet, jet_inv, cyclic.
min, max : int
    Input levels mapped to the first and last colours.
offset : (int, int)
    Screen position (row, column) of the image's top-left corner.
zoom : float
    Screen pixels per image pixel.
reduction : int
    Subsampling of the buffer.

Returns
-------
(H / reduction, W / reduction, 3) uint8 ndarray
    The buffer in R, G, B order, with the grey background 64 where no image lies.)");
}
