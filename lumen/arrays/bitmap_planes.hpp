/// @file
/// @brief Bitmaps to and from 8-bit planes in memory: the colour and grey planes of a bitmap, bitmaps built from
/// planes, grey palettes and blends of planes into a bitmap.
///
/// Colour planes follow the bytes of a pixel in storage order: for the
/// blue-first colour layouts the first plane (IR) holds blue, the third (IB)
/// red. The grey plane of a colour pixel is (b0 + b1 + b2) / 3, truncated; for
/// 8-bit indexed bitmaps the index is the grey level (the palette is not read).
/// The file forms of these conversions are in lumen/io/images/bitmap_io.hpp.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lumen/arrays/bitmap.hpp"
#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// @{
/// Planes of a bitmap, each resized to W x H. Blue-first 24- and 32-bit colour
/// fill IR, IG, IB from b0, b1, b2; IM is their mean when some pixel has
/// unequal bytes (result true), else a copy of IR (result false). 8-bit
/// indexed copies the index into all four planes (true). Other layouts and
/// empty bitmaps give false with zeroed planes.
/// @param bmp the bitmap
/// @param IM grey plane
/// @param IR first plane (blue for blue-first layouts)
/// @param IG second plane
/// @param IB third plane (red for blue-first layouts)
/// @return true when some pixel has unequal bytes, or for 8-bit indexed; false for grey pixels only,
///         another layout or an empty bitmap
bool BmpToF2UC(const Bitmap& bmp, F2DTModel<uchar>& IM, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG,
               F2DTModel<uchar>& IB);
/// The grey plane alone.
/// @param bmp the bitmap
/// @param IM grey plane, resized to W x H
/// @return as for the four-plane form
bool BmpToF2UC(const Bitmap& bmp, F2DTModel<uchar>& IM);
/// @}

/// Nested-vector planes (resized keeping contents). Blue-first 24-bit, 32-bit
/// and 32-bit with straight alpha fill IR, IG, IB; 8-bit indexed the index in
/// all four; IM is the mean of the colour planes otherwise. Always true.
/// Other layouts leave IR, IG, IB as the resizing left them.
/// @param bmp the bitmap
/// @param IM grey plane
/// @param IR first plane
/// @param IG second plane
/// @param IB third plane
/// @return true
bool BmpToV2UC(const Bitmap& bmp, V2UC& IM, V2UC& IR, V2UC& IG, V2UC& IB);

/// Grey image as a new array of W * H values, row by row; W and H are set.
/// Pixels are 0 for layouts other than Bgr24, Bgr32, Bgra32 and 8-bit indexed.
/// @param bmp the bitmap
/// @param W receives the width
/// @param H receives the height
/// @return the grey values
std::unique_ptr<int[]> BmpToI(const Bitmap& bmp, int& W, int& H);
/// @brief Grey image as a new array of W * H bytes, row by row, as BmpToI.
/// @param bmp the bitmap
/// @param W receives the width
/// @param H receives the height
/// @return the bytes
std::unique_ptr<uchar[]> BmpToUC(const Bitmap& bmp, int& W, int& H);

/// Colour bitmap (32-bit, premultiplied, opaque) with b0 = TR, b1 = TG,
/// b2 = TB; a black 1 x 1 24-bit bitmap when the sizes differ or are empty.
/// @param TR first plane
/// @param TG second plane
/// @param TB third plane
/// @return the bitmap; 1 x 1 black as above
Bitmap F2UCToBmp(const F2DTModel<uchar>& TR, const F2DTModel<uchar>& TG, const F2DTModel<uchar>& TB);
/// 8-bit indexed bitmap with the grey palette; 1 x 1 when empty.
/// @param TR the grey plane
/// @return the bitmap; 1 x 1 black when TR is empty
Bitmap F2UCToBmp(const F2DTModel<uchar>& TR);
/// Sets pal to the 256 grey entries and returns it.
/// @param pal the palette, replaced
/// @return pal
std::vector<std::uint32_t>& GetBmpGrayScalePalette(std::vector<std::uint32_t>& pal);
/// The grey palette built from a palette the caller does not keep.
/// @param pal the palette, replaced
/// @return the grey palette
std::vector<std::uint32_t> GetBmpGrayScalePalette(std::vector<std::uint32_t>&& pal);

/// Blends the planes into a 24-bit bitmap with weight compose (0 .. 255):
/// b = (b * (255 - compose) + plane * compose) / 255. Returns the result as a
/// 32-bit premultiplied bitmap; a 1 x 1 24-bit bitmap, bmp unchanged, when the
/// sizes differ or bmp is not 24-bit.
/// @param bmp a 24-bit bitmap of the planes' size, blended in place
/// @param TR plane blended into the first byte of each pixel
/// @param TG plane blended into the second byte
/// @param TB plane blended into the third byte
/// @param compose weight of the planes, clamped to 0 … 255
/// @return the blended bitmap; 1 x 1 black as above
Bitmap F2UCToBmpWithCompose(Bitmap& bmp, const F2DTModel<uchar>& TR, const F2DTModel<uchar>& TG,
                            const F2DTModel<uchar>& TB, int compose);
/// The same over a bitmap the caller does not keep.
/// @param bmp a 24-bit bitmap of the planes' size
/// @param TR plane blended into the first byte of each pixel
/// @param TG plane blended into the second byte
/// @param TB plane blended into the third byte
/// @param compose weight of the planes, clamped to 0 … 255
/// @return the blended bitmap; 1 x 1 black as above
Bitmap F2UCToBmpWithCompose(Bitmap&& bmp, const F2DTModel<uchar>& TR, const F2DTModel<uchar>& TG,
                            const F2DTModel<uchar>& TB, int compose);

/// @{
/// 24-bit bitmap from nested planes (one-plane form: grey); 1 x 1 when the
/// sizes differ or are empty, or a row is shorter than row 0.
/// @param TR first plane
/// @param TG second plane
/// @param TB third plane
/// @return the bitmap; 1 x 1 black as above
Bitmap V2UCToBmp(const V2UC& TR, const V2UC& TG, const V2UC& TB);
/// The grey form.
/// @param TR the grey plane
/// @return the bitmap; 1 x 1 black as above
Bitmap V2UCToBmp(const V2UC& TR);
/// @}

} // namespace lumen
