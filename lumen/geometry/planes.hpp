/// @file
/// @brief Planes of volumes, diagonal mirrors and parallax warps.
///
/// Placed plane extraction draws one plane of a volume (W x H x D) into an
/// image whose size the caller has set, with its top-left corner at (X, Y) and
/// scaled to Wn x Hn, in 32-bit integer arithmetic with division truncating
/// toward zero:
///   sy = (Ev * (j - Y)) / Hn once per output row j,
///   sx = (Eh * (i - X)) / Wn per output column i,
/// where Eh, Ev are the plane's horizontal and vertical extents; a pixel is
/// covered when 0 <= sx < Eh and 0 <= sy < Ev and is zero otherwise (every
/// pixel of the output is written). Because the division truncates toward
/// zero, an enlarged plane placed at Y > 0 also fills the rows just above Y
/// whose product lies strictly between -Hn and 0 with source row 0, and
/// likewise for columns left of X.
///
///   operation     plane index Z selects    horizontal     vertical
///   GetZPlane<T>  z, clamped to 0..D-1      x (Eh = W)     y (Ev = H)
///   GetYPlane<T>  y, clamped to 0..H-1      z (Eh = D)     x (Ev = W)
///   GetXPlane<T>  x, clamped to 0..W-1      y (Eh = H)     z (Ev = D)
///
/// Wn < 0 means the output's width, Hn < 0 its height; so does a Wn or Hn of
/// exactly 0, so that no division by zero can occur (an output of width or
/// height 0 has no pixel to compute). A volume with a dimension of 0 has no
/// voxel to show: the output is then all zero. Products are formed in 64-bit
/// integers, which gives the 32-bit results wherever those do not overflow.
#pragma once

#include "lumen/arrays/element_sets.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// Element types of the placed plane extractors.
template <class T>
concept PlaneElement = OneOf<T, uchar, int, float, double, CompX>;

/// @{
/// Placed extractors for T = uchar, int, float, double, CompX. Return true.
/// @param In the volume
/// @param Out the image, sized by the caller; every pixel is written
/// @param Z index of the plane along the operation's axis, clamped into the volume
/// @param Wn width the plane is scaled to (<= 0: Out's width)
/// @param Hn height the plane is scaled to (<= 0: Out's height)
/// @param X column of Out where the plane's left edge lies
/// @param Y row of Out where the plane's top edge lies
/// @return true
template <PlaneElement T>
bool GetZPlane(const F3DTModel<T>& In, F2DTModel<T>& Out, int Z, int Wn, int Hn, int X, int Y);
template <PlaneElement T>
bool GetYPlane(const F3DTModel<T>& In, F2DTModel<T>& Out, int Z, int Wn, int Hn, int X, int Y);
template <PlaneElement T>
bool GetXPlane(const F3DTModel<T>& In, F2DTModel<T>& Out, int Z, int Wn, int Hn, int X, int Y);
/// @}

/// Natural-size extraction from 8-bit volumes, into a new image. Plane indices
/// are clamped into the volume; a volume with a dimension of 0 gives an image
/// of the stated size filled with 0.
/// Z plane: W x H, element (y, x) = V(Zpos, y, x).
/// @param V the volume
/// @param Zpos z of the plane, clamped into the volume
/// @return the plane, W x H
F2DTModel<uchar> GetZPlane(const F3DTModel<uchar>& V, int Zpos);
/// Z plane reduced: fact < 1 becomes 1; the result is max(1, W / fact) x
/// max(1, H / fact), element (j, i) = V(Zpos, j * fact, i * fact).
/// @param V the volume
/// @param Zpos z of the plane, clamped into the volume
/// @param fact reduction factor: every fact-th row and column is kept
/// @return the reduced plane
F2DTModel<uchar> GetZPlane(const F3DTModel<uchar>& V, int Zpos, int fact);
/// Y plane: W wide and D high, element (z, x) = V(z, Ypos, x).
/// @param V the volume
/// @param Ypos y of the plane, clamped into the volume
/// @return the plane, W x D
F2DTModel<uchar> GetYPlane(const F3DTModel<uchar>& V, int Ypos);
/// X plane: D wide and H high, element (y, z) = V(z, y, Xpos).
/// @param V the volume
/// @param Xpos x of the plane, clamped into the volume
/// @return the plane, D x H
F2DTModel<uchar> GetXPlane(const F3DTModel<uchar>& V, int Xpos);

/// Mirrors; R becomes H x W (Wstride = H). R may be I.
/// Flip90: R(r, c) = I(c, r), the mirror about the main diagonal.
/// @param I the image
/// @param R the mirrored image, H x W; may be I
void Flip90(const F2DTModel<uchar>& I, F2DTModel<uchar>& R);
/// Flipm90: R(r, c) = I(H-1-c, W-1-r), the mirror about the other diagonal.
/// @param I the image
/// @param R the mirrored image, H x W; may be I
void Flipm90(const F2DTModel<uchar>& I, F2DTModel<uchar>& R);

/// Parallax warps; Out becomes W x H, integer arithmetic truncating toward
/// zero. Out may be I. Return true.
/// ParalaxeX: row j shows source row j stretched over the band [a, b) with
///   a = (j * (x2 - x0)) / H + x0, b = (j * (x3 - x1)) / H + x1,
///   sx = (W * (i - a)) / (b - a), or a when b == a; 0 outside the source.
/// @param I the image
/// @param Out the warped image, W x H; may be I
/// @param x0 left end of the band in the top row
/// @param x1 right end (excluded) of the band in the top row
/// @param x2 left end of the band at row H
/// @param x3 right end (excluded) of the band at row H
/// @return true
bool ParalaxeX(const F2DTModel<uchar>& I, F2DTModel<uchar>& Out, int x0, int x1, int x2, int x3);
/// ParalaxeY: the same with rows and columns exchanged.
/// @param I the image
/// @param Out the warped image, W x H; may be I
/// @param y0 top end of the band in the left column
/// @param y1 bottom end (excluded) of the band in the left column
/// @param y2 top end of the band at column W
/// @param y3 bottom end (excluded) of the band at column W
/// @return true
bool ParalaxeY(const F2DTModel<uchar>& I, F2DTModel<uchar>& Out, int y0, int y1, int y2, int y3);
/// ParalaxeXY: both at once; sy = ((j - ay) * H) / (by - ay), or ay.
/// @param I the image
/// @param Out the warped image, W x H; may be I
/// @param x0 left end of the row band in the top row
/// @param x1 right end (excluded) of the row band in the top row
/// @param x2 left end of the row band at row H
/// @param x3 right end (excluded) of the row band at row H
/// @param y0 top end of the column band in the left column
/// @param y1 bottom end (excluded) of the column band in the left column
/// @param y2 top end of the column band at column W
/// @param y3 bottom end (excluded) of the column band at column W
/// @return true
bool ParalaxeXY(const F2DTModel<uchar>& I, F2DTModel<uchar>& Out, int x0, int x1, int x2, int x3, int y0, int y1,
                int y2, int y3);
/// The source point (xf, yf) that ParalaxeXY samples for output point (x, y)
/// of a W x H image; no range check. A W or H of 0 leaves the corresponding
/// band at its first position (ay = y0, by = y1, or ax = x0, bx = x1) instead
/// of dividing by zero. Returns true.
/// @param x output column
/// @param y output row
/// @param xf receives the source column
/// @param yf receives the source row
/// @param W image width
/// @param H image height
/// @param x0 as for the image form
/// @param x1 as for the image form
/// @param x2 as for the image form
/// @param x3 as for the image form
/// @param y0 as for the image form
/// @param y1 as for the image form
/// @param y2 as for the image form
/// @param y3 as for the image form
/// @return true
bool ParalaxeXY(int x, int y, int& xf, int& yf, int W, int H, int x0, int x1, int x2, int x3, int y0, int y1, int y2,
                int y3);

/// @cond
extern template bool GetZPlane<uchar>(const F3DTModel<uchar>&, F2DTModel<uchar>&, int, int, int, int, int);
extern template bool GetZPlane<int>(const F3DTModel<int>&, F2DTModel<int>&, int, int, int, int, int);
extern template bool GetZPlane<float>(const F3DTModel<float>&, F2DTModel<float>&, int, int, int, int, int);
extern template bool GetZPlane<double>(const F3DTModel<double>&, F2DTModel<double>&, int, int, int, int, int);
extern template bool GetZPlane<CompX>(const F3DTModel<CompX>&, F2DTModel<CompX>&, int, int, int, int, int);
extern template bool GetYPlane<uchar>(const F3DTModel<uchar>&, F2DTModel<uchar>&, int, int, int, int, int);
extern template bool GetYPlane<int>(const F3DTModel<int>&, F2DTModel<int>&, int, int, int, int, int);
extern template bool GetYPlane<float>(const F3DTModel<float>&, F2DTModel<float>&, int, int, int, int, int);
extern template bool GetYPlane<double>(const F3DTModel<double>&, F2DTModel<double>&, int, int, int, int, int);
extern template bool GetYPlane<CompX>(const F3DTModel<CompX>&, F2DTModel<CompX>&, int, int, int, int, int);
extern template bool GetXPlane<uchar>(const F3DTModel<uchar>&, F2DTModel<uchar>&, int, int, int, int, int);
extern template bool GetXPlane<int>(const F3DTModel<int>&, F2DTModel<int>&, int, int, int, int, int);
extern template bool GetXPlane<float>(const F3DTModel<float>&, F2DTModel<float>&, int, int, int, int, int);
extern template bool GetXPlane<double>(const F3DTModel<double>&, F2DTModel<double>&, int, int, int, int, int);
extern template bool GetXPlane<CompX>(const F3DTModel<CompX>&, F2DTModel<CompX>&, int, int, int, int, int);
/// @endcond

} // namespace lumen
