/// @file
/// @brief Image files to and from 8-bit planes, folders of images to volumes, volumes to numbered BMP series, and the clipboard.
///
/// The files are read into bitmaps and written from them; the planes of a
/// bitmap and the bitmaps built from planes follow lumen/arrays/bitmap_planes.hpp,
/// which this header includes, so the in-memory and the file forms of each
/// conversion are at hand together.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumen/arrays/bitmap_planes.hpp"
#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

// ------------------------------------------------------------------ reading

/// The image in fnIN (BMP, PNG, JPEG, or the first page of a TIFF file), or
/// none when the file is missing, cannot be decoded, or memory runs out.
/// @param fnIN file name
/// @return the decoded bitmap; none as above
std::optional<Bitmap> GetBitmap(const std::string& fnIN);

/// @{
/// BmpToF2UC(bmp, …) on the decoded file; false when the file does not exist. A file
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

/// BmpToV2UC(bmp, …) on the decoded file; false when the file is missing or cannot be decoded.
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

/// BmpToI(bmp, …) on the decoded file; null when the file is missing or cannot be decoded.
/// @param fnIN file name
/// @param W receives the width (unchanged on failure)
/// @param H receives the height (unchanged on failure)
/// @return the grey values; null as above
std::unique_ptr<int[]> BmpToI(const std::string& fnIN, int& W, int& H);

/// Grey volume of the images of the folder of __dir (the names ending exactly
/// ".TIF", ".bmp" or ".tif", taken in name order). Empty when there is none,
/// when one cannot be read or when the sizes differ.
/// @param __dir a path in the folder read (its last component is dropped)
/// @return the volume, one plane per image; empty as above
V3UC BmpListToV3UC(const std::string& __dir);

// ------------------------------------------------------------------ writing

/// @{
/// The bitmaps of F2UCToBmp(TR, TG, TB) and F2UCToBmp(TR) saved as BMP (or PNG) files; false on any error, and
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

/// @{
/// The bitmap of V2UCToBmp(TR, TG, TB) saved as a BMP file; false, no file written, in the cases where
/// that gives the 1 x 1 stand-in.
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
