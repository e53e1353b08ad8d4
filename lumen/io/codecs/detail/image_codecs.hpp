// Image file codecs behind one small interface: each codec recognises its
// files by their leading bytes, decodes a memory buffer to a Bitmap and, when
// it can write, encodes a Bitmap to bytes. Decoders check every size and
// offset against the bytes they have; a damaged or hostile file gives no
// bitmap, never a crash or an allocation out of proportion to the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lumen/arrays/bitmap.hpp"

namespace lumen::detail {

struct ImageCodec {
    const char* Name;
    bool (*Matches)(const std::uint8_t* data, std::size_t size);
    std::optional<Bitmap> (*Decode)(const std::uint8_t* data, std::size_t size);
    // Appends the encoded file to `out`; false when the layout cannot be
    // written. Null for decode-only codecs.
    bool (*Encode)(const Bitmap& bmp, std::vector<std::uint8_t>& out);
};

const ImageCodec& BmpCodec();
const ImageCodec& PngCodec();
const ImageCodec& JpegCodec();
// First page of a TIFF file, presented in the layouts a PNG decode gives.
const ImageCodec& TiffCodec();

class RegularFile;
// A PNG file decoded as PngCodec().Decode would its bytes, read block by
// block from the open file instead of whole into memory first.
std::optional<Bitmap> PngDecodeFile(const RegularFile& file);

// The codec whose signature matches, or null.
const ImageCodec* FindImageCodec(const std::uint8_t* data, std::size_t size);

// Decodes with the codec that recognises the bytes; none when no codec does
// or the data are damaged.
std::optional<Bitmap> DecodeImage(const std::uint8_t* data, std::size_t size);

// A PNG file's samples as stored: 8- or 16-bit values, interleaved, in
// R, G, B(, A) order. Palette images give their colours (one channel when
// every palette entry is grey); 1-, 2- and 4-bit grey is scaled to 0..255;
// grey with alpha is widened to R, G, B, A. The layout facts of the file
// come along: its bit depth, whether it is indexed, its resolution.
struct PngSamples {
    int Width = 0, Height = 0;
    int Channels = 1;      // 1, 3 or 4
    int SampleBits = 8;    // 8 or 16: the range of the values in Samples
    int FileBits = 8;      // bits per sample (or per index) in the file
    bool Palette = false;
    double XDpi = 0, YDpi = 0;  // 0 without a pHYs chunk in metres
    std::vector<std::uint16_t> Samples;
};
// Fills `out`; false for a damaged file or a header claiming more than the
// data could hold. With headerOnly, the samples stay empty.
bool DecodePngSamples(const std::uint8_t* data, std::size_t size, PngSamples& out, bool headerOnly = false);
// Appends a PNG of W x H interleaved samples (channels 1, 3 or 4, R, G,
// B(, A) order), each stored with `bits` 8 or 16 bits (values already in
// range); dpi 0 writes 96. False when libpng refuses.
bool EncodePngSamples(int W, int H, int channels, int bits, const std::uint16_t* samples, double dpi,
                      std::vector<std::uint8_t>& out);

// Largest decoded buffer accepted for an input of `inputSize` bytes. Real
// compressors stay far below this ratio; a header claiming more is hostile.
std::size_t MaxDecodedBytes(std::size_t inputSize);

// Whole-file reading; false when the file cannot be opened or read, and for
// anything but a regular file (a FIFO or a device is never waited on).
bool ReadWholeFile(const std::string& fn, std::vector<std::uint8_t>& out);
// Creates or replaces fn with the bytes, through a temporary file; false on
// any error, the old file then untouched.
bool WriteWholeFile(const std::string& fn, const std::vector<std::uint8_t>& bytes);

// Encodes and writes; false when the codec cannot write the layout or on any
// file error.
bool EncodeImageFile(const Bitmap& bmp, const ImageCodec& codec, const std::string& fn);

// Converts a bitmap to the layout a PNG round trip gives it: grey 8-bit as
// Indexed8 with the grey palette, Rgb24 as Bgr24, Bgr32 as Bgr24, Pbgra32
// and Rgba64 as Bgra32, float grey as 8-bit grey (values clamped to 0..255
// and truncated). Indexed, Gray16, Bgr24 and Bgra32 are kept.
Bitmap ToPngLayout(const Bitmap& bmp);

} // namespace lumen::detail
