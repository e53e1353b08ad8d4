/// @file
/// @brief Arrays as nested std::vectors: one level for a list, [y][x] for an image,
/// [z][y][x] for a volume.
///
/// Sizes come from the first row and the first plane; ragged forms are outside
/// the model. Resize keeps contents (unlike the array records) and pads with zeros.
#pragma once

#include <algorithm>
#include <new>
#include <vector>

#include "lumen/arrays/element_types.hpp"

namespace lumen {

using VUC = std::vector<uchar>;          ///< list of bytes
using VI = std::vector<int>;             ///< list of ints
using VUI = std::vector<unsigned int>;   ///< list of unsigned ints
using VD = std::vector<double>;          ///< list of doubles
using VCX = std::vector<CompX>;          ///< list of complex numbers
using V2UC = std::vector<VUC>;           ///< 8-bit image, [y][x]
using V2I = std::vector<VI>;             ///< int image, [y][x]
using V2UI = std::vector<VUI>;           ///< unsigned image, [y][x]
using V2D = std::vector<VD>;             ///< double image, [y][x]
using V2CX = std::vector<VCX>;           ///< complex image, [y][x]
using V3UC = std::vector<V2UC>;          ///< 8-bit volume, [z][y][x]
using V3I = std::vector<V2I>;            ///< int volume, [z][y][x]
using V3UI = std::vector<V2UI>;          ///< unsigned volume, [z][y][x]
using V3D = std::vector<V2D>;            ///< double volume, [z][y][x]
using V3CX = std::vector<V2CX>;          ///< complex volume, [z][y][x]

/// @brief Number of elements of a list.
/// @param I the list
/// @return its size
template <class T>
int GetW(const std::vector<T>& I) { return static_cast<int>(I.size()); }
/// @brief Width of an image: the length of its first row.
/// @param I the image
/// @return the first row's length; 0 without rows
template <class T>
int GetW(const std::vector<std::vector<T>>& I) { return I.empty() ? 0 : static_cast<int>(I[0].size()); }
/// @brief Height of an image.
/// @param I the image
/// @return the number of rows
template <class T>
int GetH(const std::vector<std::vector<T>>& I) { return static_cast<int>(I.size()); }
/// @brief Width of a volume, from its first plane's first row.
/// @param I the volume
/// @return that row's length; 0 without planes or rows
template <class T>
int GetW(const std::vector<std::vector<std::vector<T>>>& I)
{
    return (I.empty() || I[0].empty()) ? 0 : static_cast<int>(I[0][0].size());
}
/// @brief Height of a volume, from its first plane.
/// @param I the volume
/// @return the first plane's number of rows; 0 without planes
template <class T>
int GetH(const std::vector<std::vector<std::vector<T>>>& I) { return I.empty() ? 0 : static_cast<int>(I[0].size()); }
/// @brief Depth of a volume.
/// @param I the volume
/// @return the number of planes
template <class T>
int GetZ(const std::vector<std::vector<std::vector<T>>>& I) { return static_cast<int>(I.size()); }

namespace detail {
template <class T>
void CheckSize(int n)
{
    if (n < 0) throw std::bad_array_new_length();
}
} // namespace detail

/// @brief Resizes a list keeping its contents; new elements are zero.
/// @param A the list
/// @param W new length
/// @throws std::bad_alloc (std::bad_array_new_length) for a negative size
template <class T>
void Resize(std::vector<T>& A, int W)
{
    detail::CheckSize<T>(W);
    A.resize(static_cast<std::size_t>(W));
}
/// @brief Resizes an image to H rows of W elements, keeping contents; new elements are zero.
/// @param A the image
/// @param W new width (every row)
/// @param H new height
/// @throws std::bad_alloc (std::bad_array_new_length) for a negative size
template <class T>
void Resize(std::vector<std::vector<T>>& A, int W, int H)
{
    detail::CheckSize<T>(W);
    detail::CheckSize<T>(H);
    A.resize(static_cast<std::size_t>(H));
    for (auto& row : A) row.resize(static_cast<std::size_t>(W));
}
/// @brief Resizes a volume to Z planes of H x W, keeping contents; new elements are zero.
/// @param A the volume
/// @param W new width
/// @param H new height
/// @param Z new depth
/// @throws std::bad_alloc (std::bad_array_new_length) for a negative size
template <class T>
void Resize(std::vector<std::vector<std::vector<T>>>& A, int W, int H, int Z)
{
    detail::CheckSize<T>(Z);
    A.resize(static_cast<std::size_t>(Z));
    for (auto& plane : A) Resize(plane, W, H);
}

/// @brief A list of W zeros.
/// @param W width (length of a list)
/// @return the list
/// @throws std::bad_alloc for a negative size
inline VUC CreateVUC(int W) { VUC r; Resize(r, W); return r; }
/// @brief A list of W copies of the value.
/// @param W width (length of a list)
/// @param val the value of every element
/// @return the list
/// @throws std::bad_alloc for a negative size
inline VUC CreateVUC(int W, uchar val) { VUC r = CreateVUC(W); std::fill(r.begin(), r.end(), val); return r; }
/// @brief A list of W zeros.
/// @param W width (length of a list)
/// @return the list
/// @throws std::bad_alloc for a negative size
inline VI CreateVI(int W) { VI r; Resize(r, W); return r; }
/// @brief A list of W zeros.
/// @param W width (length of a list)
/// @return the list
/// @throws std::bad_alloc for a negative size
inline VD CreateVD(int W) { VD r; Resize(r, W); return r; }
/// @brief A list of W copies of the value.
/// @param W width (length of a list)
/// @param val the value of every element
/// @return the list
/// @throws std::bad_alloc for a negative size
inline VD CreateVD(int W, double val) { VD r = CreateVD(W); std::fill(r.begin(), r.end(), val); return r; }
/// @brief A list of W zeros.
/// @param W width (length of a list)
/// @return the list
/// @throws std::bad_alloc for a negative size
inline VCX CreateVCX(int W) { VCX r; Resize(r, W); return r; }
/// @brief A list of W copies of (re, im).
/// @param W width (length of a list)
/// @param re real part of every element
/// @param im imaginary part of every element
/// @return the list
/// @throws std::bad_alloc for a negative size
inline VCX CreateVCX(int W, double re, double im)
{
    VCX r = CreateVCX(W);
    std::fill(r.begin(), r.end(), CompX(re, im));
    return r;
}

/// @brief An image of W x H zeros.
/// @param W width (length of a list)
/// @param H height
/// @return the image
/// @throws std::bad_alloc for a negative size
inline V2UC CreateV2UC(int W, int H) { V2UC r; Resize(r, W, H); return r; }
/// @brief An image of W x H zeros.
/// @param W width (length of a list)
/// @param H height
/// @return the image
/// @throws std::bad_alloc for a negative size
inline V2I CreateV2I(int W, int H) { V2I r; Resize(r, W, H); return r; }
/// @brief An image of W x H zeros.
/// @param W width (length of a list)
/// @param H height
/// @return the image
/// @throws std::bad_alloc for a negative size
inline V2UI CreateV2UI(int W, int H) { V2UI r; Resize(r, W, H); return r; }
/// @brief An image of W x H zeros.
/// @param W width (length of a list)
/// @param H height
/// @return the image
/// @throws std::bad_alloc for a negative size
inline V2D CreateV2D(int W, int H) { V2D r; Resize(r, W, H); return r; }
/// @brief An image of W x H copies of the value.
/// @param W width (length of a list)
/// @param H height
/// @param val the value of every element
/// @return the image
/// @throws std::bad_alloc for a negative size
inline V2D CreateV2D(int W, int H, double val)
{
    V2D r = CreateV2D(W, H);
    for (auto& row : r) std::fill(row.begin(), row.end(), val);
    return r;
}
/// @brief An image of W x H zeros.
/// @param W width (length of a list)
/// @param H height
/// @return the image
/// @throws std::bad_alloc for a negative size
inline V2CX CreateV2CX(int W, int H) { V2CX r; Resize(r, W, H); return r; }

/// @brief A volume of W x H x Z zeros.
/// @param W width (length of a list)
/// @param H height
/// @param Z depth
/// @return the volume
/// @throws std::bad_alloc for a negative size
inline V3UC CreateV3UC(int W, int H, int Z) { V3UC r; Resize(r, W, H, Z); return r; }
/// @brief A volume of W x H x Z zeros.
/// @param W width (length of a list)
/// @param H height
/// @param Z depth
/// @return the volume
/// @throws std::bad_alloc for a negative size
inline V3I CreateV3I(int W, int H, int Z) { V3I r; Resize(r, W, H, Z); return r; }
/// @brief A volume of W x H x Z zeros.
/// @param W width (length of a list)
/// @param H height
/// @param Z depth
/// @return the volume
/// @throws std::bad_alloc for a negative size
inline V3UI CreateV3UI(int W, int H, int Z) { V3UI r; Resize(r, W, H, Z); return r; }
/// @brief A volume of W x H x Z zeros.
/// @param W width (length of a list)
/// @param H height
/// @param Z depth
/// @return the volume
/// @throws std::bad_alloc for a negative size
inline V3D CreateV3D(int W, int H, int Z) { V3D r; Resize(r, W, H, Z); return r; }
/// @brief A volume of W x H x Z copies of the value.
/// @param W width (length of a list)
/// @param H height
/// @param Z depth
/// @param val the value of every element
/// @return the volume
/// @throws std::bad_alloc for a negative size
inline V3D CreateV3D(int W, int H, int Z, double val)
{
    V3D r = CreateV3D(W, H, Z);
    for (auto& plane : r)
        for (auto& row : plane) std::fill(row.begin(), row.end(), val);
    return r;
}
/// @brief A volume of W x H x Z zeros.
/// @param W width (length of a list)
/// @param H height
/// @param Z depth
/// @return the volume
/// @throws std::bad_alloc for a negative size
inline V3CX CreateV3CX(int W, int H, int Z) { V3CX r; Resize(r, W, H, Z); return r; }

} // namespace lumen
