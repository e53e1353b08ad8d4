// Arrays as nested std::vectors: one level for a list, [y][x] for an image,
// [z][y][x] for a volume. Sizes come from the first row and the first plane;
// ragged forms are outside the model. Resize keeps contents (unlike the array
// records) and pads with zeros.
#pragma once

#include <algorithm>
#include <new>
#include <vector>

#include "lumen/arrays/element_types.hpp"

namespace lumen {

using VUC = std::vector<uchar>;
using VI = std::vector<int>;
using VUI = std::vector<unsigned int>;
using VD = std::vector<double>;
using VCX = std::vector<CompX>;
using V2UC = std::vector<VUC>;
using V2I = std::vector<VI>;
using V2UI = std::vector<VUI>;
using V2D = std::vector<VD>;
using V2CX = std::vector<VCX>;
using V3UC = std::vector<V2UC>;
using V3I = std::vector<V2I>;
using V3UI = std::vector<V2UI>;
using V3D = std::vector<V2D>;
using V3CX = std::vector<V2CX>;

// Number of elements of a list.
template <class T>
int GetW(const std::vector<T>& I) { return static_cast<int>(I.size()); }
// Width of an image: length of its first row (0 without rows).
template <class T>
int GetW(const std::vector<std::vector<T>>& I) { return I.empty() ? 0 : static_cast<int>(I[0].size()); }
template <class T>
int GetH(const std::vector<std::vector<T>>& I) { return static_cast<int>(I.size()); }
// Width and height of a volume from its first plane and first row.
template <class T>
int GetW(const std::vector<std::vector<std::vector<T>>>& I)
{
    return (I.empty() || I[0].empty()) ? 0 : static_cast<int>(I[0][0].size());
}
template <class T>
int GetH(const std::vector<std::vector<std::vector<T>>>& I) { return I.empty() ? 0 : static_cast<int>(I[0].size()); }
template <class T>
int GetZ(const std::vector<std::vector<std::vector<T>>>& I) { return static_cast<int>(I.size()); }

namespace detail {
template <class T>
void CheckSize(int n)
{
    if (n < 0) throw std::bad_array_new_length();
}
} // namespace detail

// Content-keeping resizes; new elements are zero. Negative sizes throw std::bad_alloc.
template <class T>
void Resize(std::vector<T>& A, int W)
{
    detail::CheckSize<T>(W);
    A.resize(static_cast<std::size_t>(W));
}
template <class T>
void Resize(std::vector<std::vector<T>>& A, int W, int H)
{
    detail::CheckSize<T>(W);
    detail::CheckSize<T>(H);
    A.resize(static_cast<std::size_t>(H));
    for (auto& row : A) row.resize(static_cast<std::size_t>(W));
}
template <class T>
void Resize(std::vector<std::vector<std::vector<T>>>& A, int W, int H, int Z)
{
    detail::CheckSize<T>(Z);
    A.resize(static_cast<std::size_t>(Z));
    for (auto& plane : A) Resize(plane, W, H);
}

inline VUC CreateVUC(int W) { VUC r; Resize(r, W); return r; }
inline VUC CreateVUC(int W, uchar val) { VUC r = CreateVUC(W); std::fill(r.begin(), r.end(), val); return r; }
inline VI CreateVI(int W) { VI r; Resize(r, W); return r; }
inline VD CreateVD(int W) { VD r; Resize(r, W); return r; }
inline VD CreateVD(int W, double val) { VD r = CreateVD(W); std::fill(r.begin(), r.end(), val); return r; }
inline VCX CreateVCX(int W) { VCX r; Resize(r, W); return r; }
inline VCX CreateVCX(int W, double re, double im)
{
    VCX r = CreateVCX(W);
    std::fill(r.begin(), r.end(), CompX(re, im));
    return r;
}

inline V2UC CreateV2UC(int W, int H) { V2UC r; Resize(r, W, H); return r; }
inline V2I CreateV2I(int W, int H) { V2I r; Resize(r, W, H); return r; }
inline V2UI CreateV2UI(int W, int H) { V2UI r; Resize(r, W, H); return r; }
inline V2D CreateV2D(int W, int H) { V2D r; Resize(r, W, H); return r; }
inline V2D CreateV2D(int W, int H, double val)
{
    V2D r = CreateV2D(W, H);
    for (auto& row : r) std::fill(row.begin(), row.end(), val);
    return r;
}
inline V2CX CreateV2CX(int W, int H) { V2CX r; Resize(r, W, H); return r; }

inline V3UC CreateV3UC(int W, int H, int Z) { V3UC r; Resize(r, W, H, Z); return r; }
inline V3I CreateV3I(int W, int H, int Z) { V3I r; Resize(r, W, H, Z); return r; }
inline V3UI CreateV3UI(int W, int H, int Z) { V3UI r; Resize(r, W, H, Z); return r; }
inline V3D CreateV3D(int W, int H, int Z) { V3D r; Resize(r, W, H, Z); return r; }
inline V3D CreateV3D(int W, int H, int Z, double val)
{
    V3D r = CreateV3D(W, H, Z);
    for (auto& plane : r)
        for (auto& row : plane) std::fill(row.begin(), row.end(), val);
    return r;
}
inline V3CX CreateV3CX(int W, int H, int Z) { V3CX r; Resize(r, W, H, Z); return r; }

} // namespace lumen
