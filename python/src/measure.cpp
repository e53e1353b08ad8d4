// Histograms, thresholds, the multi-class threshold search, coordinate lists
// and 1-D statistics.
#include <algorithm>
#include <vector>

#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/measure/coordinates.hpp"
#include "lumen/measure/histograms.hpp"
#include "lumen/measure/signals.hpp"
#include "lumen/measure/threshold_search.hpp"
#include "lumen/measure/thresholds.hpp"
#include "docs.hpp"
#include "ndarray_records.hpp"

using namespace lumenpy;

namespace {

// The rank chooses the 2-D or 3-D path; CheckShape then validates that rank. Counting runs without
// the GIL on a borrowed view of the array, so the image is not copied. The result always has 256
// bins.
FDTModel<int> Histogram256(const py::array& a)
{
    RequireDtype<uchar>("histogram", a);
    FDTModel<int> h(256);
    if (a.ndim() == 3) {
        CheckShape("histogram", a, 3);
        Borrowed3D<uchar> in(a);
        py::gil_scoped_release nogil;
        lumen::Histo(in.rec(), h);
    } else {
        CheckShape("histogram", a, 2);
        Borrowed2D<uchar> in(a);
        py::gil_scoped_release nogil;
        lumen::Histo(in.rec(), h);
    }
    return h;
}

// A 1-D array as a toolkit list (one copy into the record). A NumPy array
// must have the element type; a Python sequence is converted to it.
template <class T>
FDTModel<T> ToList(const char* what, const py::object& obj)
{
    py::array a;
    // A NumPy array must already have the element type; RequireDtype checks it and no conversion
    // is made. Any other object is force-cast to a C-order array of T.
    if (py::isinstance<py::array>(obj)) {
        a = obj.cast<py::array>();
        RequireDtype<T>(what, a);
    } else {
        a = py::array_t<typename NpType<T>::type, py::array::c_style | py::array::forcecast>::ensure(obj);
        // ensure returns a null array with a Python error set when conversion fails. The error is
        // cleared so only the ValueError below is raised.
        if (!a) {
            PyErr_Clear();
            throw py::value_error(std::string(what) + ": expected a 1-D sequence of numbers");
        }
    }
    // The length must fit in int because the record's size is an int. Empty input is rejected, so
    // r.W is always at least 1.
    if (a.ndim() != 1 || a.shape(0) < 1 || a.shape(0) > std::numeric_limits<std::int32_t>::max())
        throw py::value_error(std::string(what) + ": expected a non-empty 1-D array");
    const py::array c = Contiguous(a);
    FDTModel<T> r(static_cast<int>(c.shape(0)));
    std::copy_n(static_cast<const T*>(c.data()), r.W, r.data);
    return r;
}

// Builds a toolkit list first, so the same dtype and shape rules apply, then copies it into a
// std::vector.
template <class T>
std::vector<T> ToVector(const char* what, const py::object& a)
{
    FDTModel<T> l = ToList<T>(what, a);
    return std::vector<T>(l.data, l.data + l.W);
}

py::object Threshold(const py::array& a, const py::object& thresholds, int mode, const std::optional<py::array>& out)
{
    RequireDtype<uchar>("threshold", a);
    // ensure may fail and leave a Python error; it is cleared before the ValueError. Complex and
    // object dtypes are rejected, and other numeric kinds are force-cast to long long.
    const py::array t = py::array::ensure(thresholds);
    if (!t) PyErr_Clear();
    if (!t || t.ndim() != 1 || t.shape(0) < 1 || t.dtype().kind() == 'c' || t.dtype().kind() == 'O')
        throw py::value_error("threshold: thresholds must be a non-empty 1-D sequence of levels");
    FDTModel<uchar> s(static_cast<int>(t.shape(0)));
    {
        const py::array_t<long long> ti = py::array_t<long long, py::array::forcecast>::ensure(t);
        auto v = ti.unchecked<1>();
        // Each level is range-checked before it is narrowed to uchar, so 256 raises instead of
        // wrapping to 0.
        for (py::ssize_t i = 0; i < ti.shape(0); ++i) {
            if (v(i) < 0 || v(i) > 255) throw py::value_error("threshold: levels must lie in 0 ... 255");
            s.data[i] = static_cast<uchar>(v(i));
        }
    }
    // The input rank picks the 3-D or 2-D runner. Both apply the same level list s and mode, and
    // IntoOut places the result in out when one is given.
    if (a.ndim() == 3) {
        CheckShape("threshold", a, 3);
        return IntoOut("threshold", Run3D<uchar, uchar>("threshold", a, [&](const auto& i, auto& r) {
                           return lumen::Thr(i, r, s, mode);
                       }), out);
    }
    CheckShape("threshold", a, 2);
    return IntoOut("threshold", Run2D<uchar, uchar>("threshold", a, [&](const auto& i, auto& r) {
                       return lumen::Thr(i, r, s, mode);
                   }), out);
}

py::array MultiThreshold(const py::array& a, int classes)
{
    // For classes = 3, MVI is asked for 2 thresholds. The length of the returned array is whatever
    // MVI returns.
    if (classes < 2 || classes > 5) throw py::value_error("multi_threshold: classes must lie in 2 ... 5");
    FDTModel<int> h = Histogram256(a);
    // The histogram is copied into the vector type MVI takes. The search then runs without the
    // GIL.
    lumen::VI hv(h.data, h.data + h.W);
    lumen::VI t;
    {
        py::gil_scoped_release nogil;
        t = lumen::MVI(hv, classes - 1);
    }
    py::array_t<int> out(static_cast<py::ssize_t>(t.size()));
    std::copy(t.begin(), t.end(), out.mutable_data());
    return out;
}

// px, py_ and pz receive the columns, rows and planes. py_ is named so it does not clash with the
// py namespace.
py::tuple Coordinates(const py::array& a)
{
    RequireDtype<uchar>("coordinates", a);
    FDTModel<int> px, py_, pz;
    if (a.ndim() == 3) {
        CheckShape("coordinates", a, 3);
        Borrowed3D<uchar> in(a);
        F3DTModel<int> c;
        {
            py::gil_scoped_release nogil;
            lumen::TransformToCoord(in.rec(), c, px, py_, pz);
        }
        // Planes, rows and columns are returned in the reverse of the argument order, matching
        // np.nonzero.
        return py::make_tuple(ToNumpy(std::move(c)), ToNumpy(std::move(pz)), ToNumpy(std::move(py_)),
                              ToNumpy(std::move(px)));
    }
    CheckShape("coordinates", a, 2);
    Borrowed2D<uchar> in(a);
    F2DTModel<int> c;
    {
        py::gil_scoped_release nogil;
        lumen::TransformToCoord(in.rec(), c, px, py_);
    }
    // An empty mask gives lists of length 0. Rows before columns, as np.nonzero.
    return py::make_tuple(ToNumpy(std::move(c)), ToNumpy(std::move(py_)), ToNumpy(std::move(px)));
}

// Copies a uint8 vector into a new 1-D uint8 array of the same length.
py::array FromVector(const lumen::VUC& v)
{
    py::array_t<uchar> out(static_cast<py::ssize_t>(v.size()));
    std::copy(v.begin(), v.end(), out.mutable_data());
    return out;
}

} // namespace

// Binds histograms, thresholds, the threshold search, coordinates and the 1-D signal helpers. Each
// docstring is built by Doc or DocOut.
void BindMeasure(py::module_& m)
{
    m.def(
        "histogram", [](const py::array& a) { return ToNumpy(Histogram256(a)); }, py::arg("image"),
        Doc("256-bin histogram of a uint8 image or volume (C++: lumen::Histo).",
            "image : (H, W) or (Z, H, W) ndarray of uint8 or bool\n",
            "ndarray\n    (256,) int32: entry v counts the elements of level v, as np.bincount(image.ravel(), "
            "minlength=256).\n")
            .c_str());
    m.def(
        "histogram16",
        [](const py::array& a) {
            // The image must be 2-D int32. Histo16bits takes a vector of rows, so each row is
            // copied out of the borrowed buffer.
            CheckShape("histogram16", a, 2);
            RequireDtype<int>("histogram16", a);
            Borrowed2D<int> in(a);
            lumen::V2I rows(static_cast<std::size_t>(in.rec().H));
            // Row y spans data[y * W] to data[(y + 1) * W]. The offsets are computed in int64 so
            // they do not overflow int on large images.
            for (int y = 0; y < in.rec().H; ++y)
                rows[static_cast<std::size_t>(y)].assign(in.rec().data + static_cast<std::int64_t>(y) * in.rec().W,
                                                         in.rec().data + static_cast<std::int64_t>(y + 1) * in.rec().W);
            lumen::VI h;
            {
                py::gil_scoped_release nogil;
                h = lumen::Histo16bits(rows);
            }
            py::array_t<int> out(static_cast<py::ssize_t>(h.size()));
            std::copy(h.begin(), h.end(), out.mutable_data());
            return out;
        },
        py::arg("image"),
        Doc("65536-bin histogram of a 16-bit image (C++: lumen::Histo16bits).",
            "image : (H, W) ndarray of uint16, int16 or int32\n",
            "ndarray\n    (65536,) int32; values outside 0 ... 65535 are not counted.\n")
            .c_str());
    // A parameter section shared by the two histogram cut bindings below.
    const char* cut_params = R"(histogram : 1-D sequence of int
    Counts per level.
fraction : float
    Fraction of the total count.
)";
    // ToList<int> converts a Python list, but an existing NumPy histogram must already be int32.
    m.def(
        "histogram_upper_cut",
        [](const py::object& h, double s) { return lumen::HistoGetIndMaxSeuil(ToList<int>("histogram_upper_cut", h), s); },
        py::arg("histogram"), py::arg("fraction"),
        Doc("Level at or above which a fraction of the counts lies (C++: lumen::HistoGetIndMaxSeuil).", cut_params,
            "int\n    The level.\n")
            .c_str());
    m.def(
        "histogram_lower_cut",
        [](const py::object& h, double s) { return lumen::HistoGetIndMinSeuil(ToList<int>("histogram_lower_cut", h), s); },
        py::arg("histogram"), py::arg("fraction"),
        Doc("Level at or below which a fraction of the counts lies (C++: lumen::HistoGetIndMinSeuil).", cut_params,
            "int\n    The level.\n")
            .c_str());
    m.def("threshold", &Threshold, py::arg("image"), py::arg("thresholds"), py::arg("mode") = 0,
          py::arg("out") = py::none(),
          DocOut(R"(Multi-level thresholding of a uint8 image or volume (C++: lumen::Thr).

The sorted thresholds split the levels into classes; the class of v is the
number of thresholds <= v (np.digitize(image, thresholds)).)",
                 R"(image : (H, W) or (Z, H, W) ndarray of uint8 or bool
thresholds : 1-D sequence of int
    Levels in 0 ... 255, as multi_threshold gives them.
mode : int
    1 gives each class its mean, 2 its most frequent value, any other mode
    evenly spaced levels 0, 256/n, ..., 255.
)",
                 "ndarray\n    uint8, of the image's shape: each pixel's class level.\n",
                 "ValueError\n    For an empty list of thresholds or a level outside 0 ... 255.\n")
              .c_str());
    m.def("multi_threshold", &MultiThreshold, py::arg("image"), py::arg("classes") = 3,
          Doc(R"(Thresholds that maximise the between-class variance of a uint8 image's histogram (C++: lumen::MVI).

As skimage.filters.threshold_multiotsu; ties keep the lexicographically first
thresholds.)",
              R"(image : (H, W) or (Z, H, W) ndarray of uint8 or bool
classes : int
    Number of classes, 2 ... 5.
)",
              R"(ndarray
    (classes - 1,) int32, each the first level of the class above it (so
    np.digitize(image, t) gives the classes).
)",
              "ValueError\n    For classes outside 2 ... 5.\n")
              .c_str());
    m.def(
        "threshold_criterion",
        [](const py::object& freq, const py::object& thresholds) {
            // Frequencies are converted to double and thresholds to int. Each is checked
            // separately under the binding's name.
            return lumen::MVIObjFunc(ToVector<double>("threshold_criterion", freq),
                                     ToVector<int>("threshold_criterion", thresholds));
        },
        py::arg("frequencies"), py::arg("thresholds"),
        Doc("Between-class criterion of thresholds over a histogram (C++: lumen::MVIObjFunc).",
            "frequencies : 1-D sequence of float\n    Frequencies per level.\nthresholds : 1-D sequence of int\n",
            "float\n    The criterion multi_threshold maximises.\n")
            .c_str());
    m.def("coordinates", &Coordinates, py::arg("mask"),
          Doc("Coordinates of the non-zero pixels in storage order (C++: lumen::TransformToCoord).",
              "mask : (H, W) or (Z, H, W) ndarray of uint8 or bool\n",
              R"(index_map : ndarray
    int32 of the mask's shape: k at the k-th non-zero pixel, -1 elsewhere.
rows, cols : ndarray
    For a 2-D mask, the int32 rows and columns of the non-zero pixels, as
    np.nonzero gives them; a 3-D mask gives (index_map, planes, rows, cols).
)")
              .c_str());
    const char* values_param = "values : 1-D sequence of float\n";
    m.def(
        "sort_levels",
        [](const py::object& a, const std::optional<py::array>& out) {
            // The values are copied into a toolkit list, lumen::Sort fills r, and IntoOut copies r
            // into out when out is given.
            FDTModel<double> in = ToList<double>("sort_levels", a), r;
            lumen::Sort(in, r);
            return IntoOut("sort_levels", ToNumpy(std::move(r)), out);
        },
        py::arg("values"), py::arg("out") = py::none(),
        DocOut("Values as levels, sorted (C++: lumen::Sort).", values_param,
            "ndarray\n    float64: the values truncated, reduced modulo 256 and sorted ascending.\n")
            .c_str());
    m.def(
        "median_level", [](const py::object& a) { return lumen::Median(ToList<double>("median_level", a)); },
        py::arg("values"),
        Doc("Median level of the values (C++: lumen::Median).", values_param,
            "float\n    Entry n // 2 of sort_levels(values).\n")
            .c_str());
    m.def(
        "sliding_min",
        [](const py::object& a, int w, const std::optional<py::array>& out) {
            // The input is copied into a vector and the window computation runs without the GIL.
            // Its result is copied into a new float64 array before IntoOut.
            lumen::VD v = ToVector<double>("sliding_min", a), r;
            {
                py::gil_scoped_release nogil;
                r = lumen::StreamMax(v, w);
            }
            py::array_t<double> res(static_cast<py::ssize_t>(r.size()));
            std::copy(r.begin(), r.end(), res.mutable_data());
            return IntoOut("sliding_min", res, out);
        },
        py::arg("values"), py::arg("window"), py::arg("out") = py::none(),
        DocOut("Sliding-window minimum of a signal (C++: lumen::StreamMax).",
               std::string(values_param) + "window : int\n    Length of the window.\n",
               R"(ndarray
    float64 of the values' length: entry k is min(values[k : k + window]) for
    k <= n - window; later entries keep the input.
)")
            .c_str());
    m.def(
        "align_l1",
        [](const py::object& ref, const py::object& a) {
            lumen::VUC r = ToVector<uchar>("align_l1", ref), s = ToVector<uchar>("align_l1", a);
            // Lengths are compared before the call. score is an output filled by the call, and it
            // is returned alongside the aligned signal.
            if (r.size() != s.size()) throw py::value_error("align_l1: signals of different lengths");
            double score = 0.0;
            lumen::VUC out = lumen::MiseEnCorrespondanceL1(r, s, score);
            return py::make_tuple(FromVector(out), score);
        },
        py::arg("reference"), py::arg("signal"),
        Doc("Shifts a signal onto a reference by least mean absolute difference (C++: lumen::MiseEnCorrespondanceL1).",
            "reference, signal : 1-D sequences of uint8 of the same length\n",
            "aligned : ndarray\n    uint8, the shifted signal.\nscore : float\n    Its mean absolute difference.\n",
            "ValueError\n    For signals of different lengths.\n")
            .c_str());
}
