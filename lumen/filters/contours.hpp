/// @file
/// @brief Outlines of object masks and label images, in 2-D and 3-D, and the grey inversion of an 8-bit image.
///
/// Every operation writes an 8-bit mask of the input's size (fresh storage) in
/// which marked pixels are 255 and all others 0, and returns true. An object
/// pixel is a non-zero pixel; the image edge never counts as background.
///
/// Two neighbourhoods are used:
///  - coordinate: the 8 (2-D) or 26 (3-D) pixels around (z, y, x) that lie
///    inside the array;
///  - linear index: the indices i + o for a fixed offset list, kept when
///    0 <= i + o < N. Rows (and planes) are not respected: from the first
///    column, offset -1 reaches the last pixel of the row above, and from the
///    last column, offset +1 the first pixel of the next row. This trades the
///    per-coordinate bounds tests for a wrap across rows; nothing outside the
///    array is ever read.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// R(i) = 255 - I(i).
/// @param I the image
/// @param R the inverted image, of I's size (may be I itself)
/// @return true
bool Inv(const F2DTModel<uchar>& I, F2DTModel<uchar>& R);

/// Object pixels with a background neighbour, linear-index 8-neighbourhood
/// (-W-1, -W, -W+1, -1, +1, W-1, W, W+1).
/// @param I the object mask (non-zero: object)
/// @param R the outline mask, of I's size (may be I itself)
/// @return true
bool Contour(const F2DTModel<uchar>& I, F2DTModel<uchar>& R);

/// Object voxels with a background neighbour, coordinate 26-neighbourhood.
/// @param I the object volume (non-zero: object)
/// @param R the outline mask, of I's size (may be I itself)
/// @return true
bool Contour(const F3DTModel<uchar>& I, F3DTModel<uchar>& R);

/// Object voxels with a background neighbour, linear-index 26-neighbourhood
/// (dz*W*H + dy*W + dx): the neighbourhood continues across the ends of rows
/// and planes and stops only before the first and after the last plane.
/// @param I the object volume (non-zero: object)
/// @param R the outline mask, of I's size (may be I itself)
/// @return true
bool ContourPerioXY(const F3DTModel<uchar>& I, F3DTModel<uchar>& R);

/// Borders of a 2-D label image over the linear-index 8-neighbourhood; every
/// pixel is tested, label 0 included. fat: marked when a neighbour has a
/// different label; thin: marked when a neighbour has a greater label (only
/// the smaller-label side of a border, a line one pixel thick).
/// @param I the label image
/// @param R the border mask, of I's size
/// @param fat true: both sides of a border; false: the smaller-label side only
/// @return true
bool Contour(const F2DTModel<int>& I, F2DTModel<uchar>& R, bool fat);

/// Borders of a 3-D label image over the coordinate 26-neighbourhood; voxels
/// of label 0 are skipped and stay 0. Same fat / thin rule as in 2-D.
/// @param I the label volume
/// @param R the border mask, of I's size
/// @param fat true: both sides of a border; false: the smaller-label side only
/// @return true
bool Contour(const F3DTModel<int>& I, F3DTModel<uchar>& R, bool fat);

/// Object pixels with a background pixel among the linear-index
/// 4-neighbourhood (-W, -1, +1, W), for rows 1 .. H-2 only; the first and the
/// last row of the output are 0.
/// @param I the object mask (non-zero: object)
/// @param R the outline mask, of I's size (may be I itself)
/// @return true
bool GetContour(const F2DTModel<uchar>& I, F2DTModel<uchar>& R);

/// @{
/// Inner frontier: pixels of value 255 with a coordinate neighbour of value 0.
/// Other values are neither object nor background.
/// @param I the mask: 255 object, 0 background
/// @param R the frontier mask, of I's size (may be I itself)
/// @return true
bool GetFrontier(const F2DTModel<uchar>& I, F2DTModel<uchar>& R);
bool GetFrontier(const F3DTModel<uchar>& I, F3DTModel<uchar>& R);
/// @}

/// @{
/// Outer frontier: pixels of value 0 with a coordinate neighbour of value 255.
/// @param I the mask: 255 object, 0 background
/// @param R the frontier mask, of I's size (may be I itself)
/// @return true
bool GetFrontierOut(const F2DTModel<uchar>& I, F2DTModel<uchar>& R);
bool GetFrontierOut(const F3DTModel<uchar>& I, F3DTModel<uchar>& R);
/// @}

} // namespace lumen
