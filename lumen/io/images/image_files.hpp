/// @file
/// @brief Image files by name: one entry that reads any file the toolkit knows into a
/// typed array with its metadata, and writes an array in the format its
/// file name's extension asks for. Samples come back as stored: 16-bit data
/// stay 16-bit (in int arrays), float pages are not truncated, nothing is
/// mapped to 8 bits unless the caller asks.
#pragma once

#include <complex>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// @brief Failure to read or write an image file: the message names the file and the reason.
class ImageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Element type of the arrays an image file is read into.
enum class SampleType { UInt8, Int32, Float32, Float64, Complex };

/// How the samples were stored in the file.
enum class SampleFormat { Unsigned, Signed, Float, Complex };

/// @brief What a file holds, as far as the reader could tell.
struct ImageInfo {
    std::string format;       ///< "png", "bmp", "jpeg", "tiff", "array" (own array file), "raw"
    int width = 0;            ///< pixels per row
    int height = 0;           ///< rows
    int pages = 1;            ///< pages held: the pages read (ReadImage) or the file's pages (ReadImageInfo)
    int file_pages = 1;       ///< pages in the file (TIFF stacks, 3-D array files, RAW volumes); 1 otherwise
    int channels = 1;         ///< 1 grey, 3 colour (R, G, B), 4 colour with alpha (R, G, B, A); as returned
    int bits_per_sample = 8;  ///< 1..8, 16, 32 or 64 as stored
    SampleFormat sample_format = SampleFormat::Unsigned;  ///< how the samples were stored
    double x_dpi = 0;         ///< horizontal resolution, 0 when the file states none
    double y_dpi = 0;         ///< vertical resolution, 0 when the file states none
    bool palette = false;     ///< indexed colour in the file (read as its colours, or grey when the palette is grey)
    /// Unit of x_resolution / y_resolution, as the TIFF code: 0 not stated,
    /// 1 none (pixels per `unit`, as ImageJ and tifffile write), 2 inch, 3 centimetre.
    int resolution_unit = 0;
    double x_resolution = 0;  ///< pixels per resolution unit as stored (PNG, BMP, JPEG: per inch); 0 when not stated
    double y_resolution = 0;  ///< pixels per resolution unit as stored; 0 when not stated
    double spacing = 0;       ///< distance between pages (ImageJ `spacing`), 0 when not stated
    std::string unit;         ///< length unit of the calibration (ImageJ `unit`, such as "micron"), empty when not stated
};

/// @brief An image or a stack of pages: one W x H x pages volume per channel,
/// all of the element type `type`. Only the vector of that type is filled.
struct ImageStack {
    ImageInfo info;                        ///< what the file holds
    SampleType type = SampleType::UInt8;   ///< which vector below is filled
    std::vector<F3DTModel<uchar>> u8;      ///< one volume per channel, 8-bit samples
    std::vector<F3DTModel<int>> i32;       ///< one volume per channel, 9 to 32-bit integer samples
    std::vector<F3DTModel<float>> f32;     ///< one volume per channel, float samples
    std::vector<F3DTModel<double>> f64;    ///< one volume per channel, double samples
    std::vector<F3DTModel<CompX>> cx;      ///< one volume per channel, complex samples
};

/// @brief Options of ReadImage.
struct ReadOptions {
    int first_page = 0;   ///< first page to read (clamped to the file's pages)
    int page_count = -1;  ///< pages to read from first_page; -1 (or any count below 1) reads to the last
    bool grey = false;    ///< colour images come back as one channel, (R + G + B) / 3 truncated in the sample type
};

/// @brief Reads an image file into typed volumes.
///
/// Recognised by content, not by name: PNG (1 to 16-bit grey, palette,
/// colour, alpha), BMP, JPEG, TIFF (8/16-bit unsigned, 32-bit float, colour,
/// one page or a stack), the toolkit's own 2-D and 3-D array files, and RAW
/// volumes named base-W-H-Z.raw (8-bit). 8-bit samples come back as UInt8,
/// 9 to 16-bit as Int32, float as Float32, own array files in their own
/// element type. Only regular files are read (a FIFO or a device is an
/// error, found without blocking). Palette images come back as their
/// colours (one channel when the palette is grey). Pages of a TIFF stack must
/// share their size and layout.
/// @param path file name
/// @param options pages to read and the grey reduction
/// @return the volumes and the file's metadata
/// @throws ImageFileError when the file cannot be opened, is not a known
///         format, is damaged, or holds a layout the reader cannot present.
ImageStack ReadImage(const std::string& path, const ReadOptions& options = {});

/// @brief Reads only the metadata of an image file (pages counted, no pixel decoded where the format allows).
/// @param path file name
/// @return the metadata of the file
/// @throws ImageFileError as ReadImage.
ImageInfo ReadImageInfo(const std::string& path);

/// Compression of the TIFF files WriteImage writes.
enum class Compression { None, Deflate, Lzw, Zstd };

/// @brief True when the TIFF library at hand can write the compression.
/// @param c the compression
/// @return whether WriteImage can write TIFF files with it
bool CompressionAvailable(Compression c);

/// @brief Options of WriteImage.
struct WriteOptions {
    /// Bits per sample in the file; 0 chooses from the data: 8 for UInt8,
    /// 16 for Int32 (values clamped to 0..65535), 32-bit float for Float32
    /// and Float64 where the format has float (TIFF, own array files),
    /// otherwise an error.
    int bits_per_sample = 0;
    bool allow_overwrite = true;  ///< false: an existing file is an error
    /// TIFF compression; uncompressed by default, which every reader opens.
    Compression compression = Compression::None;
};

/// @brief Writes volumes to a file in the format of its extension.
///
/// ".png": 8 or 16-bit grey, RGB or RGBA, one page. ".bmp": 8-bit grey or
/// colour, one page. ".tif"/".tiff": 8/16-bit unsigned or 32-bit float,
/// grey or colour, every page. ".fda" (own array file): one page as a 2-D
/// array file, several as a 3-D one, in the stack's element type.
/// The file is written to a temporary file in the same folder and renamed
/// over the target only once complete, so a failure never leaves a partial
/// file nor damages an existing one. The extension is matched without
/// regard to case.
///
/// TIFF files carry the calibration of `image.info`: the resolution and its
/// unit as read (info.x_resolution, info.resolution_unit), else info.x_dpi in
/// pixels per inch, else none; and for stacks, or when info.unit or
/// info.spacing is set, an ImageJ description (images, slices, unit, spacing),
/// so that ImageJ, Fiji and tifffile see one stack with its calibration. PNG
/// files carry info.x_dpi (96 when unset).
/// @param path file name; its extension chooses the format
/// @param image the volumes and their metadata
/// @param options sample depth and whether an existing file may be replaced
/// @throws ImageFileError when the extension is unknown, the data do not fit
///         the format (pages, channels, sample type) or the file cannot be written.
void WriteImage(const std::string& path, const ImageStack& image, const WriteOptions& options = {});

/// @brief A one-page, one-channel stack wrapping a copy of a 2-D image (helpers for callers with plain images).
/// @param image the image
/// @return the stack
ImageStack MakeImageStack(const F2DTModel<uchar>& image);
/// @brief A one-page, one-channel stack of int samples wrapping a copy of a 2-D image.
/// @param image the image
/// @param bits_per_sample the sample depth recorded in the stack's metadata
/// @return the stack
ImageStack MakeImageStack(const F2DTModel<int>& image, int bits_per_sample = 16);
/// @brief A one-page, one-channel stack of float samples wrapping a copy of a 2-D image.
/// @param image the image
/// @return the stack
ImageStack MakeImageStack(const F2DTModel<float>& image);

} // namespace lumen
