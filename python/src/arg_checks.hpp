// The checks every binding applies to its arguments, so that the same rules
// hold everywhere: file names without NUL characters, finite numbers,
// positive sizes, zooms, factors and radii, pages the file holds. A refusal
// is a ValueError naming the function and the argument.
#pragma once

#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace lumenpy {

namespace py = pybind11;

[[noreturn]] inline void Refuse(const char* what, const char* arg, const std::string& why)
{
    throw py::value_error(std::string(what) + ": " + arg + " " + why);
}

// A file name: a NUL character would end it early in the system's calls and
// name another file.
inline void CheckPath(const char* what, const std::string& path)
{
    if (path.find('\0') != std::string::npos) Refuse(what, "path", "contains a NUL character");
    if (path.empty()) Refuse(what, "path", "is empty");
}

inline void CheckFinite(const char* what, const char* arg, double v)
{
    if (!std::isfinite(v)) Refuse(what, arg, "must be a finite number, not " + py::str(py::float_(v)).cast<std::string>());
}

// Sizes, zooms, factors: finite and above 0.
inline void CheckPositive(const char* what, const char* arg, double v)
{
    CheckFinite(what, arg, v);
    if (!(v > 0)) Refuse(what, arg, "must be above 0");
}

inline void CheckNonNegative(const char* what, const char* arg, double v)
{
    CheckFinite(what, arg, v);
    if (!(v >= 0)) Refuse(what, arg, "must be 0 or more");
}

// Whole-number sizes and counts: 1 or more.
inline void CheckPositive(const char* what, const char* arg, std::int64_t v)
{
    if (v < 1) Refuse(what, arg, "must be 1 or more, not " + std::to_string(v));
}

// Half-sizes of boxes (the box spans 2 r + 1 pixels) and counts where 0 is
// "none": 0 or more.
inline void CheckNonNegative(const char* what, const char* arg, std::int64_t v)
{
    if (v < 0) Refuse(what, arg, "must be 0 or more, not " + std::to_string(v));
}

// A page of a file of `pages` pages. The error is both a ValueError and an
// IndexError (lumen.PageError), so that either kind of handler sees it.
[[noreturn]] void RefusePage(const std::string& message);
inline void CheckPage(const char* what, const char* arg, std::int64_t page, int pages)
{
    if (page < 0 || page >= pages)
        RefusePage(std::string(what) + ": " + arg + " " + std::to_string(page) + " out of range: the file holds " +
                   std::to_string(pages) + " page(s)");
}

// NumPy's conversion of `a` to a C-contiguous array (of dtype `dtype` when
// given, else its own): the error NumPy raised (MemoryError when the copy
// cannot be allocated) when it fails, never a null array.
py::array EnsureArray(const py::handle& a, const py::object& dtype = py::none(), bool forcecast = false);

} // namespace lumenpy
