/// @file
/// @brief Conversions of the nested-vector arrays: element types, mappings to 8 bits, flat byte buffers and plain double containers.
///
/// Sizes come from the first row (and first plane). Rows (or planes) shorter
/// than that are read as if padded with zeros, and longer ones are cut, so a
/// ragged form never causes a read out of bounds; its result is otherwise
/// meaningless. A form without rows (or planes) gives an empty form.
///
/// The element-type conversions (ToVD, ToVCX, ToV2CX, ToV3CX, ToV2D, ToV3D,
/// ToV2I, ToV3I, GetRe, GetIm, GetMod) and ToV3UC from V3D give an empty form
/// when the input's width, height or depth is 0; the other 8-bit mappings keep
/// the input's shape (rows of length 0 stay rows of length 0).
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/nested_vectors.hpp"

namespace lumen {

// ------------------------------------------------------------------ element types

/// @{
/// @brief The same values in another element type (exact), or the complex (v, 0) for ToV2CX and
/// ToV3CX; the real part, imaginary part or modulus sqrt(re*re + im*im) for GetRe, GetIm, GetMod.
/// @param I the source
/// @return the converted form; empty when the source's width, height or depth is 0
VD ToVD(const VI& I);
VD ToVD(const VUC& I);
/// @}
/// @brief Complex list from real and imaginary parts.
/// @param Ir real parts
/// @param Ii imaginary parts
/// @return (Ir[i], Ii[i]); empty when Ir is empty or the lengths differ
VCX ToVCX(const VD& Ir, const VD& Ii);
/// @brief Complex list of the real values.
/// @param Ir real parts
/// @return (v, 0) for each value
VCX ToVCX(const VD& Ir);
/// @{
/// @brief Real part, imaginary part or modulus sqrt(re*re + im*im) of each element.
/// @param I the complex values
/// @return the parts; empty for an empty input
VD GetRe(const VCX& I);
VD GetIm(const VCX& I);
VD GetMod(const VCX& I);  // sqrt(re*re + im*im)
/// @}

/// @{
/// @brief The same values in another element type, as for ToVD.
/// @param I the source
/// @return the converted form; empty when the source's width, height or depth is 0
V2CX ToV2CX(const V2UC& I);
V2CX ToV2CX(const V2D& I);
/// @}
/// @{
/// @brief Complex image from real and imaginary parts.
/// @param Ir real parts
/// @param Ii imaginary parts
/// @return (Ir[y][x], Ii[y][x]); empty when the numbers of rows or the first rows' lengths differ
V2CX ToV2CX(const V2UC& Ir, const V2UC& Ii);
V2CX ToV2CX(const V2D& Ir, const V2D& Ii);
/// @}
/// @{
/// @brief The same values in another element type, as for ToVD; GetRe, GetIm and GetMod give the
/// parts of complex images.
/// @param I the source
/// @return the converted form; empty when the source's width, height or depth is 0
V3CX ToV3CX(const V3UC& I);
V3CX ToV3CX(const V3D& I);
V2D ToV2D(const V2UC& I);
V2D ToV2D(const V2I& I);
V3D ToV3D(const V3UC& I);
V2I ToV2I(const V2UC& I);
V3I ToV3I(const V3UC& I);
V2D GetRe(const V2CX& I);
V2D GetIm(const V2CX& I);
V2D GetMod(const V2CX& I);
/// @}

/// @brief Element-wise difference.
/// @param A first list
/// @param B second list
/// @return A[i] - B[i]; a copy of A when A or B is empty or their lengths differ.
/// VD is a standard container, so argument-dependent lookup never finds this
/// operator; it is also declared in the global namespace (below) so that
/// `A - B` works in any code, not only inside namespace lumen.
VD operator-(const VD& A, const VD& B);
/// @brief Negation.
/// @param I the values
/// @return -v for each value; a vector of fewer than two elements is returned unchanged.
VD Inv(const VD& I);

// ------------------------------------------------------------------ mappings to 8 bits

/// @{
/// @brief Stretches doubles onto 0 ... 255 over their own range.
///
/// Min and max over all elements (NaN takes no part); each element becomes
/// ((v - min) * 255) / (max - min), integer part, low 8 bits.
/// @param I the values
/// @return the levels; all 0 when max = min; a NaN element gives 0
VUC ToVUC(const VD& I);
V2UC ToV2UC(const V2D& I);
/// @}
/// @brief Stretches a double volume as ToV2UC does, but the integer part is clamped to 0 ... 255.
/// @param I the volume
/// @return the levels; an empty form for a constant input
V3UC ToV3UC(const V3D& I);

/// @{
/// @brief Stretches integers onto 0 ... 255: ((v - min) * 255) / (max - min) with integer
/// division, computed in 64 bits, so it stays exact for any range.
/// @param I the values
/// @return the levels; all 0 when max = min
V2UC ToV2UC(const V2I& I);
V3UC ToV3UC(const V3I& I);
/// @}

/// @brief Stretches an int image over the range of its masked elements.
///
/// Range taken over the elements whose Mask element is non-zero; every element
/// is then mapped and clamped to 0 ... 255. All 0 when no element is masked or
/// the masked range is constant. Mask elements missing from a smaller Mask
/// count as zero.
/// @param I the values
/// @param Mask non-zero where an element takes part in the range
/// @return the levels
V2UC ToV2UCwithMask(const V2I& I, const V2UC& Mask);

/// @brief Clamps doubles to 8 bits without stretching.
/// @param I the values
/// @return 255 above 255, 0 below 0 (and for NaN), otherwise the integer part
V2UC ToV2UC_no_normalization(const V2D& I);

/// @{
/// @brief Stretches 8-bit levels from min ... max onto 0 ... 255 in integer arithmetic.
/// @param I the levels
/// @return the stretched levels; all 0 when constant
V2UC Rescale(const V2UC& I);
V3UC Rescale(const V3UC& I);
/// @}

// ------------------------------------------------------------------ flat buffers and containers

/// Rows one after another, W*H bytes; null when TR has no rows or an empty first row.
/// @param TR the image; its width is its first row's length (shorter rows padded with 0, longer ones cut)
/// @return a new block of W*H bytes in row order; null when TR has no rows or an empty first row
std::unique_ptr<uchar[]> V2UCToUC(const V2UC& TR);
/// H rows of W bytes read from T row after row (T must hold W*H bytes); empty
/// when W or H is not positive or T is null.
/// @param T the bytes, row after row; at least W*H of them
/// @param W width (bytes per row)
/// @param H height (number of rows)
/// @return the H x W image; empty when W or H is not positive or T is null
V2UC UCToV2UC(const uchar* T, int W, int H);

/// The values of T in order, as a plain array of doubles (empty for an empty T).
/// @param T the values
/// @return a copy of the values
std::vector<double> ToCLIArray(const VD& T);
/// The values of T in order, as a list of doubles.
/// @param T the values
/// @return a copy of the values as a list
std::list<double> ToList(const VD& T);

} // namespace lumen

/// Makes `A - B` on two VD usable outside namespace lumen without a using
/// directive (ordinary lookup reaches the global namespace from everywhere).
using lumen::operator-;
