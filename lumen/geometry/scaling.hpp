/// @file
/// @brief Scaling into a window of another image, volume resampling, aspect-ratio placement, cropping and quadrilateral extraction. Every resampling is nearest-neighbour on positions computed in double precision.
///
/// Placement of a W x H source in a destination Out (size set by the caller,
/// never changed here) is given by X, Y (destination position of the source's
/// top-left corner), Wn, Hn (the size in destination pixels the whole source is
/// scaled to) and the written window w0 <= x < w1, h0 <= y < h1 of Out. Before
/// anything is written the arguments are normalised in this order:
///   1. Wn == 0 means Out.W; Hn == 0 means Out.H;
///   2. Wn == -k means W / k (integer division), likewise Hn with H;
///   3. negative w0, h0 become 0;
///   4. w1 <= 0 or w1 > Out.W becomes Out.W; h1 <= 0 or h1 > Out.H becomes Out.H.
/// So (w0, w1, h0, h1) = (0, -1, 0, -1) is the whole destination. Destination
/// pixel (y, x) reads source position
///   sx = ((x - X) * W) / Wn,  sy = ((y - Y) * H) / Hn   (double, in that order)
/// and is covered when 0 <= sx < W and 0 <= sy < H (a NaN is outside); it then
/// takes In(trunc(sy), trunc(sx)). A scaled size of 0 makes every position
/// infinite or NaN, so nothing is covered; an empty window writes nothing.
/// Pixels outside the window are never touched. In and Out must be different
/// arrays.
#pragma once

#include <type_traits>

#include "lumen/arrays/element_sets.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// Element types of the scaling into a window.
template <class T>
concept ScalingElement = OneOf<T, uchar, int, float, double>;

/// Draws In into the window of Out (T = uchar, int, float, double). Window
/// pixels the source does not reach get the background val0; a copied value
/// equal to val0 is stored bumped by one (uchar modulo 256, so 255 -> 0; int
/// with two's-complement wrap, so 2147483647 -> -2147483648; float and double
/// plus 1.0), so that val0 marks exactly the uncovered pixels. val0 does not
/// take part in deducing T. Returns true.
/// @param In the source
/// @param Out the destination, sized by the caller; not In
/// @param X destination column of the source's left edge (may be negative)
/// @param Y destination row of the source's top edge (may be negative)
/// @param Wn width the source is scaled to, in destination pixels (0: Out.W; -k: W / k)
/// @param Hn height the source is scaled to, in destination pixels (0: Out.H; -k: H / k)
/// @param w0 first column of the written window (negative: 0)
/// @param w1 column after the window's last (<= 0 or past Out.W: Out.W)
/// @param h0 first row of the written window (negative: 0)
/// @param h1 row after the window's last (<= 0 or past Out.H: Out.H)
/// @param val0 background of the window pixels the source does not reach
/// @return true
template <ScalingElement T>
bool MiseAEchelle(const F2DTModel<T>& In, F2DTModel<T>& Out, int X, int Y, int Wn, int Hn, int w0, int w1, int h0,
                  int h1, std::type_identity_t<T> val0);

/// As MiseAEchelle, but a reduction first replaces every source pixel by its
/// block maximum or minimum, whichever lies farther from the local box mean
/// (the minimum on equal distances or when the comparison involves a NaN), so
/// that thin bright or dark details survive. With fx = W / Wn and fy = H / Hn
/// the half-sizes are rx = trunc(trunc(fx) * 0.5) and ry likewise, at least 1;
/// the box mean uses (2rx+1) x (2ry+1) boxes and the extremes 2rx x 2ry tiles.
/// Without any reduction (fx <= 1 and fy <= 1), or when a scaled size is 0 and
/// nothing is covered, the source is sampled as it is. The distances are
/// compared exactly (in 64-bit integers for int images, so extreme values
/// cannot overflow).
/// @param In the source
/// @param Out the destination, sized by the caller; not In
/// @param X destination column of the source's left edge (may be negative)
/// @param Y destination row of the source's top edge (may be negative)
/// @param Wn width the source is scaled to, in destination pixels (0: Out.W; -k: W / k)
/// @param Hn height the source is scaled to, in destination pixels (0: Out.H; -k: H / k)
/// @param w0 first column of the written window (negative: 0)
/// @param w1 column after the window's last (<= 0 or past Out.W: Out.W)
/// @param h0 first row of the written window (negative: 0)
/// @param h1 row after the window's last (<= 0 or past Out.H: Out.H)
/// @param val0 background of the window pixels the source does not reach
/// @return true
template <ScalingElement T>
bool MiseAEchelleSuperQualityReduction(const F2DTModel<T>& In, F2DTModel<T>& Out, int X, int Y, int Wn, int Hn,
                                       int w0, int w1, int h0, int h1, std::type_identity_t<T> val0);

/// The 8-bit reduction of the former generation: the block extremes are the
/// power-mean pseudo-dilatation and pseudo-erosion (power 6) instead of the
/// tile maximum and minimum.
/// @param In the source
/// @param Out the destination, sized by the caller; not In
/// @param X destination column of the source's left edge (may be negative)
/// @param Y destination row of the source's top edge (may be negative)
/// @param Wn width the source is scaled to, in destination pixels (0: Out.W; -k: W / k)
/// @param Hn height the source is scaled to, in destination pixels (0: Out.H; -k: H / k)
/// @param w0 first column of the written window (negative: 0)
/// @param w1 column after the window's last (<= 0 or past Out.W: Out.W)
/// @param h0 first row of the written window (negative: 0)
/// @param h1 row after the window's last (<= 0 or past Out.H: Out.H)
/// @param val0 background of the window pixels the source does not reach
/// @return true
bool oldMiseAEchelleSuperQualityReduction(const F2DTModel<uchar>& In, F2DTModel<uchar>& Out, int X, int Y, int Wn,
                                          int Hn, int w0, int w1, int h0, int h1, uchar val0);

/// Draws In over the existing picture in Out: the placement and sampling of
/// MiseAEchelle<uchar>, but uncovered pixels are left as they are, copied
/// values are never bumped, and rows of both images are stepped by Wstride
/// (which must describe the images' storage).
/// @param In the source
/// @param Out the picture drawn over, sized by the caller; not In
/// @param X destination column of the source's left edge (may be negative)
/// @param Y destination row of the source's top edge (may be negative)
/// @param Wn width the source is scaled to, in destination pixels (0: Out.W; -k: W / k)
/// @param Hn height the source is scaled to, in destination pixels (0: Out.H; -k: H / k)
/// @param w0 first column of the written window (negative: 0)
/// @param w1 column after the window's last (<= 0 or past Out.W: Out.W)
/// @param h0 first row of the written window (negative: 0)
/// @param h1 row after the window's last (<= 0 or past Out.H: Out.H)
/// @return true
bool MiseAEchelleWithoutInit(const F2DTModel<uchar>& In, F2DTModel<uchar>& Out, int X, int Y, int Wn, int Hn, int w0,
                             int w1, int h0, int h1);

/// Fits In into the whole of Out by the source's orientation: a landscape
/// source fills Out's width and is centred vertically, a portrait source fills
/// its height and is centred horizontally, a square source is stretched over
/// all of Out. Every pixel of Out is first set to 0; no bump. Returns true.
/// @param In the source
/// @param Out the destination, sized by the caller; not In
/// @return true
bool MiseAEchelleAspectRatio(const F2DTModel<uchar>& In, F2DTModel<uchar>& Out);

/// Resamples the volume In to Out's own size: Out(z, y, x) =
/// In(trunc(z*Z/Zo), trunc(y*H/Ho), trunc(x*W/Wo)) in double precision. A
/// source with a dimension of 0 has nothing to sample: Out is then set to 0.
/// Returns true.
/// @param In the source volume
/// @param Out the destination volume, sized by the caller
/// @return true
bool MiseAEchelle(const F3DTModel<uchar>& In, F3DTModel<uchar>& Out);

/// Placement (offset X, Y, ZZ and size Wn, Hn, Zn) that fits the volume In into
/// Out keeping its proportions, centred; a cube fills the whole of Out. Writes
/// no voxel. Quotients that are infinite or NaN (a dimension of 0) are taken
/// as 0 and values beyond the int range are saturated.
/// @param In the volume placed
/// @param Out the volume it is placed in (only its size is read)
/// @param Wn receives the placed width
/// @param Hn receives the placed height
/// @param Zn receives the placed depth
/// @param X receives the x offset
/// @param Y receives the y offset
/// @param ZZ receives the z offset
void FacteurAspectRatio(const F3DTModel<uchar>& In, const F3DTModel<uchar>& Out, int& Wn, int& Hn, int& Zn, int& X,
                        int& Y, int& ZZ);

/// Out (size set by the caller) shows the part of In whose top-left corner is
/// (posX, posY); everything else is 0. Rows of both images are stepped by
/// Wstride. Returns true.
/// @param In the source
/// @param Out the view, sized by the caller
/// @param posX column of In shown at Out's left edge (may be negative)
/// @param posY row of In shown at Out's top edge (may be negative)
/// @return true
bool Crop(const F2DTModel<uchar>& In, F2DTModel<uchar>& Out, int posX, int posY);

/// Resamples the quadrilateral P0 = (x0, y0) top-left, P1 = (x1, y1)
/// top-right, P2 = (x2, y2) bottom-left, P3 = (x3, y3) bottom-right of In onto
/// the whole of Out: row j at t = j / Ho runs from P0 + (P2 - P0) t to
/// P1 + (P3 - P1) t, column i at s = i / Wo along it (t and s never reach 1, so
/// P1, P2 and P3 themselves are not sampled). Positions outside In give 0.
/// Returns true.
/// @param In the source
/// @param Out the resampled quadrilateral, sized by the caller
/// @param x0 x of the top-left corner P0
/// @param y0 y of the top-left corner P0
/// @param x1 x of the top-right corner P1
/// @param y1 y of the top-right corner P1
/// @param x2 x of the bottom-left corner P2
/// @param y2 y of the bottom-left corner P2
/// @param x3 x of the bottom-right corner P3
/// @param y3 y of the bottom-right corner P3
/// @return true
bool Extract(const F2DTModel<uchar>& In, F2DTModel<uchar>& Out, int x0, int y0, int x1, int y1, int x2, int y2, int x3,
             int y3);

/// @cond
extern template bool MiseAEchelle<uchar>(const F2DTModel<uchar>&, F2DTModel<uchar>&, int, int, int, int, int, int, int,
                                         int, uchar);
extern template bool MiseAEchelle<int>(const F2DTModel<int>&, F2DTModel<int>&, int, int, int, int, int, int, int, int,
                                       int);
extern template bool MiseAEchelle<float>(const F2DTModel<float>&, F2DTModel<float>&, int, int, int, int, int, int, int,
                                         int, float);
extern template bool MiseAEchelle<double>(const F2DTModel<double>&, F2DTModel<double>&, int, int, int, int, int, int,
                                          int, int, double);
extern template bool MiseAEchelleSuperQualityReduction<uchar>(const F2DTModel<uchar>&, F2DTModel<uchar>&, int, int,
                                                              int, int, int, int, int, int, uchar);
extern template bool MiseAEchelleSuperQualityReduction<int>(const F2DTModel<int>&, F2DTModel<int>&, int, int, int, int,
                                                            int, int, int, int, int);
extern template bool MiseAEchelleSuperQualityReduction<float>(const F2DTModel<float>&, F2DTModel<float>&, int, int,
                                                              int, int, int, int, int, int, float);
extern template bool MiseAEchelleSuperQualityReduction<double>(const F2DTModel<double>&, F2DTModel<double>&, int, int,
                                                               int, int, int, int, int, int, double);
/// @endcond

} // namespace lumen
