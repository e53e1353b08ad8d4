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
#include "ndarray_records.hpp"

using namespace lumenpy;

namespace {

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
    if (py::isinstance<py::array>(obj)) {
        a = obj.cast<py::array>();
        RequireDtype<T>(what, a);
    } else {
        a = py::array_t<typename NpType<T>::type, py::array::c_style | py::array::forcecast>::ensure(obj);
        if (!a) {
            PyErr_Clear();
            throw py::value_error(std::string(what) + ": expected a 1-D sequence of numbers");
        }
    }
    if (a.ndim() != 1 || a.shape(0) < 1 || a.shape(0) > std::numeric_limits<std::int32_t>::max())
        throw py::value_error(std::string(what) + ": expected a non-empty 1-D array");
    const py::array c = Contiguous(a);
    FDTModel<T> r(static_cast<int>(c.shape(0)));
    std::copy_n(static_cast<const T*>(c.data()), r.W, r.data);
    return r;
}

template <class T>
std::vector<T> ToVector(const char* what, const py::object& a)
{
    FDTModel<T> l = ToList<T>(what, a);
    return std::vector<T>(l.data, l.data + l.W);
}

py::array Threshold(const py::array& a, const py::object& thresholds, int mode)
{
    RequireDtype<uchar>("threshold", a);
    const py::array t = py::array::ensure(thresholds);
    if (!t) PyErr_Clear();
    if (!t || t.ndim() != 1 || t.shape(0) < 1 || t.dtype().kind() == 'c' || t.dtype().kind() == 'O')
        throw py::value_error("threshold: thresholds must be a non-empty 1-D sequence of levels");
    FDTModel<uchar> s(static_cast<int>(t.shape(0)));
    {
        const py::array_t<long long> ti = py::array_t<long long, py::array::forcecast>::ensure(t);
        auto v = ti.unchecked<1>();
        for (py::ssize_t i = 0; i < ti.shape(0); ++i) {
            if (v(i) < 0 || v(i) > 255) throw py::value_error("threshold: levels must lie in 0 ... 255");
            s.data[i] = static_cast<uchar>(v(i));
        }
    }
    if (a.ndim() == 3) {
        CheckShape("threshold", a, 3);
        return Run3D<uchar, uchar>("threshold", a, [&](const auto& i, auto& r) { return lumen::Thr(i, r, s, mode); });
    }
    CheckShape("threshold", a, 2);
    return Run2D<uchar, uchar>("threshold", a, [&](const auto& i, auto& r) { return lumen::Thr(i, r, s, mode); });
}

py::array MultiThreshold(const py::array& a, int classes)
{
    if (classes < 2 || classes > 5) throw py::value_error("multi_threshold: classes must lie in 2 ... 5");
    FDTModel<int> h = Histogram256(a);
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
        return py::make_tuple(ToNumpy(std::move(c)), ToNumpy(std::move(px)), ToNumpy(std::move(py_)),
                              ToNumpy(std::move(pz)));
    }
    CheckShape("coordinates", a, 2);
    Borrowed2D<uchar> in(a);
    F2DTModel<int> c;
    {
        py::gil_scoped_release nogil;
        lumen::TransformToCoord(in.rec(), c, px, py_);
    }
    // An empty mask gives lists of length 0.
    return py::make_tuple(ToNumpy(std::move(c)), ToNumpy(std::move(px)), ToNumpy(std::move(py_)));
}

py::array FromVector(const lumen::VUC& v)
{
    py::array_t<uchar> out(static_cast<py::ssize_t>(v.size()));
    std::copy(v.begin(), v.end(), out.mutable_data());
    return out;
}

} // namespace

void BindMeasure(py::module_& m)
{
    m.def(
        "histogram", [](const py::array& a) { return ToNumpy(Histogram256(a)); }, py::arg("image"),
        "256-bin histogram (int32) of a 2-D or 3-D uint8 array (C++: lumen::Histo).");
    m.def(
        "histogram16",
        [](const py::array& a) {
            CheckShape("histogram16", a, 2);
            RequireDtype<int>("histogram16", a);
            Borrowed2D<int> in(a);
            lumen::V2I rows(static_cast<std::size_t>(in.rec().H));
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
        "65536-bin histogram of a 2-D int32 image; values outside 0 ... 65535 are not counted (C++: "
        "lumen::Histo16bits).");
    m.def(
        "histogram_upper_cut",
        [](const py::object& h, double s) { return lumen::HistoGetIndMaxSeuil(ToList<int>("histogram_upper_cut", h), s); },
        py::arg("histogram"), py::arg("fraction"),
        "Level at or above which `fraction` of the counts lies (C++: lumen::HistoGetIndMaxSeuil).");
    m.def(
        "histogram_lower_cut",
        [](const py::object& h, double s) { return lumen::HistoGetIndMinSeuil(ToList<int>("histogram_lower_cut", h), s); },
        py::arg("histogram"), py::arg("fraction"),
        "Level at or below which `fraction` of the counts lies (C++: lumen::HistoGetIndMinSeuil).");
    m.def("threshold", &Threshold, py::arg("image"), py::arg("thresholds"), py::arg("mode") = 0,
          R"(Multi-level thresholding of a 2-D or 3-D uint8 array (C++: lumen::Thr).

The sorted thresholds split the levels into classes; the class of v is the
number of thresholds <= v. mode 1 gives each class its mean, mode 2 its most
frequent value, any other mode evenly spaced levels 0, 256/n, ..., 255.)");
    m.def("multi_threshold", &MultiThreshold, py::arg("image"), py::arg("classes") = 3,
          R"(Thresholds that maximise the between-class variance of a uint8 image's histogram (C++: lumen::MVI).

classes (2 ... 5) classes give classes - 1 thresholds, each the first level
of the class above it (so np.digitize(image, t) gives the classes). Ties keep
the lexicographically first thresholds.)");
    m.def(
        "threshold_criterion",
        [](const py::object& freq, const py::object& thresholds) {
            return lumen::MVIObjFunc(ToVector<double>("threshold_criterion", freq),
                                     ToVector<int>("threshold_criterion", thresholds));
        },
        py::arg("frequencies"), py::arg("thresholds"),
        "Between-class criterion of thresholds over a float64 histogram of frequencies (C++: lumen::MVIObjFunc).");
    m.def("coordinates", &Coordinates, py::arg("mask"),
          R"(Coordinates of the non-zero pixels in storage order (C++: lumen::TransformToCoord).

Returns (index_map, xs, ys) for 2-D masks and (index_map, xs, ys, zs) for
3-D ones: index_map holds k at the k-th non-zero pixel and -1 elsewhere.)");
    m.def(
        "sort_levels",
        [](const py::object& a) {
            FDTModel<double> in = ToList<double>("sort_levels", a), r;
            lumen::Sort(in, r);
            return ToNumpy(std::move(r));
        },
        py::arg("values"),
        "Values truncated, reduced modulo 256 and sorted ascending (C++: lumen::Sort).");
    m.def(
        "median_level", [](const py::object& a) { return lumen::Median(ToList<double>("median_level", a)); },
        py::arg("values"), "Entry n/2 of the values as sort_levels gives them (C++: lumen::Median).");
    m.def(
        "sliding_min",
        [](const py::object& a, int w) {
            lumen::VD v = ToVector<double>("sliding_min", a), r;
            {
                py::gil_scoped_release nogil;
                r = lumen::StreamMax(v, w);
            }
            py::array_t<double> out(static_cast<py::ssize_t>(r.size()));
            std::copy(r.begin(), r.end(), out.mutable_data());
            return out;
        },
        py::arg("values"), py::arg("window"),
        "Sliding-window minimum: entry k is min(values[k : k + window]) for k <= n - window; later entries keep "
        "the input (C++: lumen::StreamMax).");
    m.def(
        "align_l1",
        [](const py::object& ref, const py::object& a) {
            lumen::VUC r = ToVector<uchar>("align_l1", ref), s = ToVector<uchar>("align_l1", a);
            if (r.size() != s.size()) throw py::value_error("align_l1: signals of different lengths");
            double score = 0.0;
            lumen::VUC out = lumen::MiseEnCorrespondanceL1(r, s, score);
            return py::make_tuple(FromVector(out), score);
        },
        py::arg("reference"), py::arg("signal"),
        "Shifts a uint8 signal onto a reference by least mean absolute difference; returns (aligned, score) "
        "(C++: lumen::MiseEnCorrespondanceL1).");
}
