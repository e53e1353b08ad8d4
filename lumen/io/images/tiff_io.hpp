/// @file
/// @brief TIFF files of one or many pages to and from the toolkit's arrays.
///
/// Pages decode to the Bitmap layouts (see tiff_pages.hpp): palette and grey
/// 8-bit, 16-bit grey, float grey, RGB (red first), RGBA (blue first) and
/// 16-bit RGBA. Colour planes follow the sample order of the layout; the grey
/// plane is (b0 + b1 + b2) / 3. Page k of a file is plane z = k.
///
/// Type codes: 200 8-bit image, 201 integer image, 202 float image, 210 colour
/// image, 300 8-bit volume, 301 integer volume, 302 float volume, 310 colour
/// volume.
///
/// The writers build every page first and then write the file, LZW-compressed
/// (lossless and read by every TIFF reader), at 96 x 96 dots per inch. They
/// write into a temporary file beside the target that replaces it once
/// complete. They return false for empty or mismatched arrays and throw
/// std::system_error when the file cannot be created or put in place,
/// std::runtime_error when writing fails midway (disk full, file-size limit);
/// on every failure the old file is left as it was and no temporary remains.
/// F2UCToTif of three planes returns false instead of throwing.
#pragma once

#include <memory>
#include <string>

#include "lumen/arrays/bitmap.hpp"
#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

// ------------------------------------------------------------------ reading

/// One decoded page into the 2-D arrays: 8-bit indexed or grey -> IM, IR, IG,
/// IB (200); colour -> IR, IG, IB from the first three bytes, IM their mean
/// (210); 16-bit grey -> II, IR mapped to 8 bits over its own range, IG, IB,
/// IM copies (201); float grey -> IF truncated toward zero, IR mapped likewise
/// (202). Other layouts: false, Type unchanged.
/// @param bitmapSource the decoded page
/// @param IM grey plane
/// @param IR first plane, or the 8-bit mapping of a 16-bit or float page
/// @param IG second plane
/// @param IB third plane
/// @param II 16-bit samples (201 only)
/// @param IF float samples truncated toward zero (202 only)
/// @param Type receives the type code
/// @return true when the page was read; false for another layout or a bitmap shorter than its rows
bool BitmapSourceToFDA(const BitmapSource& bitmapSource, F2DTModel<uchar>& IM, F2DTModel<uchar>& IR,
                       F2DTModel<uchar>& IG, F2DTModel<uchar>& IB, F2DTModel<int>& II, F2DTModel<float>& IF,
                       int& Type);

/// A whole file: one page into the 2-D arrays (as BitmapSourceToFDA, plus
/// 16-bit RGBA whose II is the mean of red, green and blue), several pages into
/// the volumes, page 0 deciding layout and size. False on any error, and for
/// a later page whose size or layout differs from page 0.
/// @param fn file name
/// @param IM grey plane of a one-page file
/// @param IR first plane of a one-page file
/// @param IG second plane of a one-page file
/// @param IB third plane of a one-page file
/// @param II 16-bit samples of a one-page file (201; for 16-bit RGBA the mean of red, green and blue)
/// @param IF float samples of a one-page file (202)
/// @param VolUC 8-bit volume (300), grey average (310), or the 8-bit mapping of VolI (301) or VolF (302)
/// @param VolI 16-bit samples of a stack (301)
/// @param VolF float samples of a stack (302)
/// @param VolUCR first planes of a colour stack (310)
/// @param VolUCG second planes of a colour stack (310)
/// @param VolUCB third planes of a colour stack (310)
/// @param Type receives the type code
/// @return true when the file was read; false as above
bool TiffToFDA(const std::string& fn, F2DTModel<uchar>& IM, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG,
               F2DTModel<uchar>& IB, F2DTModel<int>& II, F2DTModel<float>& IF, F3DTModel<uchar>& VolUC,
               F3DTModel<int>& VolI, F3DTModel<float>& VolF, F3DTModel<uchar>& VolUCR, F3DTModel<uchar>& VolUCG,
               F3DTModel<uchar>& VolUCB, int& Type);

// The readers below answer a missing file with false, 0, null or an empty
// array; a file that exists but cannot be decoded throws std::runtime_error.

/// A float stack of at least two pages, samples unchanged.
/// @param fn file name
/// @param I the volume, W x H x page count
/// @return false for a missing file, fewer than two pages, pages that are not float grey or a failed read;
///         true otherwise
bool TiffMPToF3F(const std::string& fn, F3DTModel<float>& I);
/// Number of pages (0 for a missing file).
/// @param fn file name
/// @return the page count; 0 for a missing file
int TiffMPGetZ(const std::string& fn);
/// Size of page 0 and number of pages.
/// A file without pages throws std::runtime_error.
/// @param fn file name
/// @param W receives the width of page 0
/// @param H receives the height of page 0
/// @param Z receives the page count
/// @return false for a missing file; true otherwise
bool TiffMPGetWHZ(const std::string& fn, int& W, int& H, int& Z);
/// Page `number` (clamped in place to the pages there are) into planes as a
/// bitmap gives them; returns the page count, -10 for a 16-bit grey page, 0
/// for a missing file or a file without pages.
/// @param fn file name
/// @param number the page wanted, clamped in place to 0 … page count - 1
/// @param IM grey plane
/// @param IMR first plane
/// @param IMG second plane
/// @param IMB third plane
/// @return the page count; -10 for a 16-bit grey page; 0 as above
int TiffMPToV2UC(const std::string& fn, int& number, V2UC& IM, V2UC& IMR, V2UC& IMG, V2UC& IMB);
/// The same for a page number the caller does not keep.
/// @param fn file name
/// @param number the page wanted, clamped to the pages there are
/// @param IM grey plane
/// @param IMR first plane
/// @param IMG second plane
/// @param IMB third plane
/// @return the page count; -10 for a 16-bit grey page; 0 for a missing file or a file without pages
int TiffMPToV2UC(const std::string& fn, int&& number, V2UC& IM, V2UC& IMR, V2UC& IMG, V2UC& IMB);
/// Grey planes of every page of a multi-page file; empty for one page or
/// none, and when a page differs in size from page 0. A stack of 16-bit grey
/// pages is mapped to 8 bits over the range of the whole stack, as TiffToFDA
/// maps its volume (empty when a later page is not 16-bit grey).
/// @param fn file name
/// @return the volume, one plane per page; empty as above
V3UC TiffMPToV3UC(const std::string& fn);
/// Grey values of every page, page after page (W * H * Z values): the samples
/// of 16-bit grey pages, the grey level of a bitmap for the others; null for a
/// missing file, one page or none, or pages of different sizes.
/// @param fn file name
/// @param W receives the page width
/// @param H receives the page height
/// @param Z receives the page count
/// @return the W * H * Z values; null as above
std::unique_ptr<int[]> TiffMPToI(const std::string& fn, int& W, int& H, int& Z);
/// The same for nbim pages from nbimstart, the window fitted to the file. Z is
/// set to the page count of an existing file first, then to nbim on success.
/// @param fn file name
/// @param W receives the page width
/// @param H receives the page height
/// @param Z receives the page count, then nbim on success
/// @param nbimstart first page read; moved back so that the window ends at the last page (negative: 0, with every page)
/// @param nbim number of pages read; <= 0 reads nothing
/// @return the W * H * nbim values; null as for the whole-file form, or for an empty window
std::unique_ptr<int[]> TiffMPToI(const std::string& fn, int& W, int& H, int& Z, int nbimstart, int nbim);
/// Page 0 when it is 16-bit grey (empty otherwise).
/// @param fn file name
/// @return the 16-bit samples of page 0; empty as above or for a missing file
V2I TiffToV2I(const std::string& fn);
/// Page 0 when it is float grey, negative values as 0 and values above the
/// largest float as the largest float (empty otherwise).
/// @param fn file name
/// @return the float samples of page 0; empty as above or for a missing file
V2D TiffToV2D(const std::string& fn);

// ------------------------------------------------------------------ writing

/// @brief Writes an 8-bit grey image as a one-page TIFF.
/// @param I the image
/// @param fn file name, replaced if it exists
/// @return false for an empty image or a failed write
/// @throws std::system_error when the file cannot be created
bool F2UCToTif(const F2DTModel<uchar>& I, const std::string& fn);
/// The colour bitmap of F2UCToBmp(TR, TG, TB) as a TIFF page; false on any
/// error, file creation included.
/// @param TR first plane
/// @param TG second plane
/// @param TB third plane
/// @param fn file name, replaced if it exists
/// @return true when the file was written; false otherwise
bool F2UCToTif(const F2DTModel<uchar>& TR, const F2DTModel<uchar>& TG, const F2DTModel<uchar>& TB,
               const std::string& fn);
/// 16-bit grey: each int stored as its low 16 bits.
/// @param I the image
/// @param fn file name, replaced if it exists
/// @return false for an empty image; true when the file was written
bool F2IToTif(const F2DTModel<int>& I, const std::string& fn);
/// Stretched to 0 .. 65535 by F2FtoF2I_2, then as F2IToTif: false for an
/// empty image, std::system_error when the file cannot be created or put in
/// place, std::runtime_error when writing it fails (the old file is kept).
/// @param I the image
/// @param fn file name, replaced if it exists
/// @return false for an empty image; true when the file was written
bool F2FToTif(const F2DTModel<float>& I, const std::string& fn);
/// One 8-bit grey page per plane.
/// @param I the volume
/// @param fn file name, replaced if it exists
/// @return false for an empty volume; true when the file was written
bool F3UCToTif(const F3DTModel<uchar>& I, const std::string& fn);
/// One RGB page per plane: red = IR, green = IG, blue = IB.
/// @param IR red volume
/// @param IG green volume, of IR's size
/// @param IB blue volume, of IR's size
/// @param fn file name, replaced if it exists
/// @return false for an empty volume or volumes of different sizes; true when the file was written
bool F3UCToTif(const F3DTModel<uchar>& IR, const F3DTModel<uchar>& IG, const F3DTModel<uchar>& IB,
               const std::string& fn);
/// One 16-bit grey page per plane, each int stored as its low 16 bits.
/// @param I the volume
/// @param fn file name, replaced if it exists
/// @return false for an empty volume; true when the file was written
bool F3IToTif(const F3DTModel<int>& I, const std::string& fn);
/// Truncated to int by F3FtoF3I, then as F3IToTif.
/// @param I the volume
/// @param fn file name, replaced if it exists
/// @return false for an empty volume; true when the file was written
bool F3FToTif(const F3DTModel<float>& I, const std::string& fn);
/// One grey colour page (RGB with equal channels) per plane, each plane made
/// by V2UCToBmp (a plane it refuses becomes a 1 x 1 black page).
/// @param I the volume; its size comes from the first plane and its first row
/// @param fn file name, replaced if it exists
/// @return false for an empty volume; true when the file was written
bool V3UCToTiffMP(const V3UC& I, const std::string& fn);
/// One 16-bit grey page, each int stored as its low 16 bits.
/// @param I the image; its width comes from the first row
/// @param fn file name, replaced if it exists
/// @return false for an empty image or a row shorter than the first; true when the file was written
bool V2IToTiff16bits(const V2I& I, const std::string& fn);

} // namespace lumen
