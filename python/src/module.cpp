// The compiled part of the `lumen` Python package.
#include <pybind11/pybind11.h>

#include "lumen/io/images/image_files.hpp"
#include "ndarray_records.hpp"

namespace py = pybind11;

namespace lumenpy {

namespace {
PyObject* g_page_error = nullptr;
}

void RefusePage(const std::string& message)
{
    PyErr_SetString(g_page_error ? g_page_error : PyExc_ValueError, message.c_str());
    throw py::error_already_set();
}

py::array EnsureArray(const py::handle& a, const py::object& dtype, bool forcecast)
{
    auto& api = py::detail::npy_api::get();
    PyObject* descr = nullptr;
    if (!dtype.is_none()) descr = py::dtype::from_args(dtype).release().ptr();  // stolen by the call
    int flags = py::detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_ | py::detail::npy_api::NPY_ARRAY_ALIGNED_ |
                py::detail::npy_api::NPY_ARRAY_ENSUREARRAY_;
    if (forcecast) flags |= py::detail::npy_api::NPY_ARRAY_FORCECAST_;
    PyObject* r = api.PyArray_FromAny_(a.ptr(), descr, 0, 0, flags, nullptr);
    if (!r) throw py::error_already_set();
    return py::reinterpret_steal<py::array>(r);
}

} // namespace lumenpy

PYBIND11_MODULE(_lumen, m)
{
    m.doc() = "NumPy bindings of the lumen image and signal toolkit.";
    // File failures become OSError; everything else the bindings check
    // themselves and raise as ValueError.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const lumen::ImageFileError& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        } catch (const std::bad_array_new_length& e) {
            PyErr_SetString(PyExc_ValueError, "array size out of range");
        }
    });
    // A page a file does not hold: a ValueError, and an IndexError as it was.
    lumenpy::g_page_error = PyErr_NewException("lumen.PageError",
                                               py::make_tuple(py::handle(PyExc_ValueError), py::handle(PyExc_IndexError)).ptr(),
                                               nullptr);
    if (lumenpy::g_page_error) m.add_object("PageError", py::handle(lumenpy::g_page_error));
    BindImageFiles(m);
    BindConversions(m);
    BindFilters(m);
    BindSmoothing(m);
    BindMeasure(m);
    BindGeometry(m);
    BindComposition(m);
    BindDisplay(m);
    BindDenoise(m);
}
