// Conversions between one-dimensional array records and std::vector.
#pragma once

#include <algorithm>
#include <vector>

#include "lumen/arrays/typed_arrays.hpp"

namespace lumen_test {

// The elements of a one-dimensional record.
template <class T>
std::vector<T> List(const lumen::FDTModel<T>& a)
{
    return std::vector<T>(a.data, a.data + a.W);
}

// A one-dimensional record holding v.
template <class T>
lumen::FDTModel<T> Make(const std::vector<T>& v)
{
    lumen::FDTModel<T> a;
    Resize(a, static_cast<int>(v.size()));
    std::copy(v.begin(), v.end(), a.data);
    return a;
}

} // namespace lumen_test
