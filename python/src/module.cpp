// The compiled part of the `lumen` Python package.
#include <pybind11/pybind11.h>

#include "lumen/io/images/image_files.hpp"
#include "ndarray_records.hpp"

namespace py = pybind11;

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
