/// @file
/// @brief Bitmaps and image files to and from 8-bit planes, folders of images to volumes, volumes to numbered BMP series, and the clipboard.
///
/// Colour planes follow the bytes of a pixel in storage order: for the
/// blue-first colour layouts the first plane (IR) holds blue, the third (IB)
/// red. The grey plane of a colour pixel is (b0 + b1 + b2) / 3, truncated; for
/// 8-bit indexed bitmaps the index is the grey level (the palette is not read).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/typed_arrays.hpp"
#include "lumen/io/images/bitmap.hpp"

namespace lumen {

// ------------------------------------------------------------------ reading

/// The image in fnIN (BMP, PNG, JPEG, or the first page of a TIFF file), or
/// none when the file is missing, cannot be decoded, or memory runs out.
/// @param fnIN file name
/// @return the decoded bitmap; none as above
std::optional<Bitmap> GetBitmap(const std::string& fnIN);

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
/// @{
/// As above on the decoded file; false when the file does not exist. A file
/// that cannot be decoded throws std::runtime_error.
/// @param fnIN file name
/// @param IM grey plane
/// @param IR first plane
/// @param IG second plane
/// @param IB third plane
/// @return false when the file does not exist; otherwise as for the bitmap form
bool BmpToF2UC(const std::string& fnIN, F2DTModel<uchar>& IM, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG,
               F2DTModel<uchar>& IB);
/// The grey plane alone of the decoded file; false when the file does not exist, and an
/// undecodable file throws std::runtime_error.
/// @param fnIN file name
/// @param IM grey plane, resized to W x H
/// @return false when the file does not exist; otherwise as for the bitmap form
bool BmpToF2UC(const std::string& fnIN, F2DTModel<uchar>& IM);
/// @}

/// Planes of an image file; isrgb tells whether it was a colour layout, whose
/// IM is then always the mean. 1-bit images give 0 and 255. False, planes
/// untouched, for a missing or undecodable file or another layout.
/// @param fn file name
/// @param IM grey plane, resized to W x H
/// @param IR first plane, resized to W x H
/// @param IG second plane, resized to W x H
/// @param IB third plane, resized to W x H
/// @param isrgb receives true for a colour layout, false otherwise (also on failure)
/// @return true when the planes were read; false as above
bool BitmapToF2UC(const std::string& fn, F2DTModel<uchar>& IM, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG,
                  F2DTModel<uchar>& IB, bool& isrgb);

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
/// false when the file is missing or cannot be decoded.
/// @param fnIN file name
/// @param IM grey plane
/// @param IR first plane
/// @param IG second plane
/// @param IB third plane
/// @return false when the file is missing or cannot be decoded; true otherwise
bool BmpToV2UC(const std::string& fnIN, V2UC& IM, V2UC& IR, V2UC& IG, V2UC& IB);
/// One channel by colour: 0 red (IB), 1 green (IG), 2 blue (IR), other grey
/// (IM). Empty when the file cannot be read.
/// @param fnIN file name
/// @param chan 0 red, 1 green, 2 blue, other values grey
/// @return the plane; empty when the file cannot be read
V2UC BmpToV2UC(const std::string& fnIN, int chan);

/// Grey image as a new array of W * H values, row by row; W and H are set.
/// Pixels are 0 for layouts other than Bgr24, Bgr32, Bgra32 and 8-bit indexed.
/// @param bmp the bitmap
/// @param W receives the width
/// @param H receives the height
/// @return the grey values
std::unique_ptr<int[]> BmpToI(const Bitmap& bmp, int& W, int& H);
/// Null when the file is missing or cannot be decoded.
/// @param fnIN file name
/// @param W receives the width (unchanged on failure)
/// @param H receives the height (unchanged on failure)
/// @return the grey values; null as above
std::unique_ptr<int[]> BmpToI(const std::string& fnIN, int& W, int& H);
/// @brief Grey image as a new array of W * H bytes, row by row, as BmpToI.
/// @param bmp the bitmap
/// @param W receives the width
/// @param H receives the height
/// @return the bytes
std::unique_ptr<uchar[]> BmpToUC(const Bitmap& bmp, int& W, int& H);

/// Grey volume of the images of the folder of __dir (the names ending exactly
/// ".TIF", ".bmp" or ".tif", taken in name order). Empty when there is none,
/// when one cannot be read or when the sizes differ.
/// @param __dir a path in the folder read (its last component is dropped)
/// @return the volume, one plane per image; empty as above
V3UC BmpListToV3UC(const std::string& __dir);

// ------------------------------------------------------------------ writing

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
/// @{
/// The bitmaps above saved as BMP (or PNG) files; false on any error, and
/// false without writing a file when the planes differ in size or are empty.
///
/// F2UCToBmp writes the colour bitmap as BMP.
/// @param TR first plane
/// @param TG second plane
/// @param TB third plane
/// @param fn file name
/// @return true when the file was written; false otherwise
bool F2UCToBmp(const F2DTModel<uchar>& TR, const F2DTModel<uchar>& TG, const F2DTModel<uchar>& TB,
               const std::string& fn);
/// The grey bitmap saved as BMP; false on any error, and false without writing
/// a file when the plane is empty.
/// @param TR the grey plane
/// @param fn file name
/// @return true when the file was written; false otherwise
bool F2UCToBmp(const F2DTModel<uchar>& TR, const std::string& fn);
/// The colour bitmap saved as PNG; false on any error, and false without
/// writing a file when the planes differ in size or are empty.
/// @param TR first plane
/// @param TG second plane
/// @param TB third plane
/// @param fn file name
/// @return true when the file was written; false otherwise
bool F2UCToPng(const F2DTModel<uchar>& TR, const F2DTModel<uchar>& TG, const F2DTModel<uchar>& TB,
               const std::string& fn);
/// @}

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
/// The bitmap saved as a BMP file; false, no file written, in the 1 x 1 cases.
/// @param TR first plane
/// @param TG second plane
/// @param TB third plane
/// @param fnOUT file name
/// @return true when the file was written; false otherwise
bool V2UCToBmp(const V2UC& TR, const V2UC& TG, const V2UC& TB, const std::string& fnOUT);
/// The grey bitmap saved as a BMP file.
/// @param TR the grey plane
/// @param fnOUT file name
/// @return true when the file was written; false otherwise
bool V2UCToBmp(const V2UC& TR, const std::string& fnOUT);
/// @}

/// One grey 24-bit BMP per plane, named BaseName followed by the plane number
/// in at least four digits, in the folder of _dir, each replacing its file
/// through a temporary. True for an empty volume and when every plane was
/// written; false when a plane was too small or could not be written (the
/// other planes are written all the same).
/// @param I the volume; its size comes from the first plane and its first row
/// @param _dir a path in the folder written (its last component is dropped)
/// @param BaseName start of every file name
/// @return true when every plane was written; false otherwise
bool V3UCToBmpList(const V3UC& I, const std::string& _dir, const std::string& BaseName);

/// Puts the image on the clipboard as an 8-bit grey picture through xclip
/// (X11) or wl-copy (Wayland), and writes the line
/// "SPECIAL CLIPBOARDLOAD CLIPBOARDIMAGE" to standard output. False, nothing
/// written, without a display, without the tool, or when the tool fails.
/// @param I the image
/// @return true when the tool took the image; false as above, or for an empty image
bool SendToClipboard(const F2DTModel<uchar>& I);

} // namespace lumen
