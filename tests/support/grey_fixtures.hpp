// Builders of small 8-bit images, threshold lists and histograms for the
// measurement tests.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen_test {

using lumen::F2DTModel;
using lumen::FDTModel;
using lumen::uchar;
using lumen::V2UC;

// A W x H 8-bit image of the values v, row after row.
inline F2DTModel<uchar> GreyImage(int W, int H, const std::vector<int>& v)
{
    F2DTModel<uchar> I(W, H);
    for (int i = 0; i < W * H; ++i) I.data[i] = static_cast<uchar>(v[static_cast<std::size_t>(i)]);
    return I;
}

// The elements of an 8-bit image as ints, row after row.
inline std::vector<int> Pixels(const F2DTModel<uchar>& I)
{
    return std::vector<int>(I.data, I.data + static_cast<std::ptrdiff_t>(I.W) * I.H);
}

// A nested-vector image of the given rows.
inline V2UC Rows(const std::vector<std::vector<int>>& rows)
{
    V2UC r;
    for (const auto& row : rows) r.emplace_back(row.begin(), row.end());
    return r;
}

// A threshold list of the given levels.
inline FDTModel<uchar> Levels(const std::vector<int>& v)
{
    FDTModel<uchar> s(static_cast<int>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) s[static_cast<int>(i)] = static_cast<uchar>(v[i]);
    if (v.empty()) Resize(s, 0);
    return s;
}

// A histogram of W bins, zero except the (bin, count) entries.
inline FDTModel<int> Hist(int W, const std::vector<std::pair<int, int>>& entries)
{
    FDTModel<int> h(W);
    for (int i = 0; i < W; ++i) h[i] = 0;
    for (auto [i, c] : entries) h[i] = c;
    return h;
}

// Every grey level once, as a 16 x 16 image.
inline F2DTModel<uchar> AllLevels()
{
    std::vector<int> v(256);
    for (int i = 0; i < 256; ++i) v[static_cast<std::size_t>(i)] = i;
    return GreyImage(16, 16, v);
}

} // namespace lumen_test
