// Page-level TIFF access on libtiff: opening a file or a memory buffer,
// counting and choosing pages, decoding a page to a Bitmap, and writing
// pages. libtiff's warnings and errors are kept per handle and never printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lumen/arrays/bitmap.hpp"

namespace lumen::detail {

// A TIFF file that libtiff could open but not decode.
class TiffDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Page layouts as presented to readers:
//   palette (1 to 8 bits)          -> Indexed8 (the index, palette attached)
//   grey 1 to 8 bits               -> Gray8 (fewer bits scaled to 0..255)
//   grey 16-bit unsigned           -> Gray16
//   grey 32-bit float              -> Gray32Float
//   RGB 8-bit                      -> Rgb24
//   RGB 8-bit with extra samples   -> Bgra32 (Pbgra32 for associated alpha)
//   RGB 16-bit (with or without alpha) -> Rgba64 (alpha 65535 when absent)
//   anything else libtiff can render (YCbCr, CMYK, Lab, grey with alpha,
//   fewer than 8 bits of RGB...) -> Bgra32 through libtiff's RGBA interface.
// Min-is-white grey is inverted so that 0 is black.
class TiffReader {
public:
    ~TiffReader();
    TiffReader(const TiffReader&) = delete;
    TiffReader& operator=(const TiffReader&) = delete;

    // Null when the file cannot be opened or is not a TIFF. A TIFF header
    // whose first page offset is 0 opens as a file of no page.
    static std::unique_ptr<TiffReader> OpenFile(const std::string& fn);
    // Null when the bytes are not a TIFF. The bytes must outlive the reader.
    static std::unique_ptr<TiffReader> OpenMemory(const std::uint8_t* data, std::size_t size);

    // Throws TiffDecodeError when the chain of pages is damaged.
    int PageCount();
    // Makes page k current; throws TiffDecodeError when it cannot be read.
    void SetPage(int k);
    int CurrentPage() const { return current_; }
    // Size of the current page.
    void PageSize(int& W, int& H);
    // Layout the current page decodes to; none when it cannot be presented.
    std::optional<PixelFormat> PageLayout();
    // Decodes the current page; none for a layout that cannot be presented;
    // throws TiffDecodeError for damaged data.
    std::optional<Bitmap> ReadPage();

    // Decodes the current page straight into dst, row y at dst + y * stride,
    // when it is a one-sample page of whole bytes (8-bit grey or palette
    // indices, 16-bit grey, 32-bit float) whose layout is `expected`;
    // min-is-white grey comes out inverted as from ReadPage. Returns false,
    // with nothing written, for any other page; throws TiffDecodeError for
    // damaged data.
    bool ReadPageInto(std::uint8_t* dst, std::size_t stride, PixelFormat expected);

    // What the current page stores, beside the layout it decodes to.
    struct PageFacts {
        int BitsPerSample = 1;
        int SamplesPerPixel = 1;
        int SampleFormat = 1;  // 1 unsigned, 2 signed, 3 float (the TIFF codes)
        bool Palette = false;
        bool Alpha = false;    // extra samples beyond the colour ones
        double XDpi = 0, YDpi = 0;  // 0 without a resolution in inches or centimetres
        int ResolutionUnit = 0;     // the TIFF code (1 none, 2 inch, 3 centimetre); 0 when absent
        double XResolution = 0, YResolution = 0;  // pixels per ResolutionUnit as stored; 0 when absent
        std::string Description;    // the ImageDescription tag, empty when absent
    };
    PageFacts Facts();

    const std::string& LastError() const { return error_; }

    // Throws TiffDecodeError when `bytes` of decoded data are out of
    // proportion to the size of the file (see MaxDecodedBytes): volumes are
    // checked before they are allocated.
    void CheckDecodedSize(std::uint64_t bytes) const;

    struct Mem;   // memory source of OpenMemory
    struct File;  // buffered file source of OpenFile

private:
    TiffReader() = default;
    void* tif_ = nullptr;  // null for a file of no page
    std::unique_ptr<Mem> mem_;
    std::unique_ptr<File> file_;
    std::size_t inputSize_ = 0;
    int current_ = 0;
    std::string error_;
};

enum class TiffCompression { None, Lzw, Deflate, Zstd };

// True when this libtiff can write the compression.
bool TiffCompressionAvailable(TiffCompression c);

// Calibration and description written with a page of WriteSamples:
// resolution in pixels per unit (unit as the TIFF code: 1 none, 2 inch, 3
// centimetre), and an ImageDescription when not empty.
struct TiffPageMeta {
    int resolutionUnit = 1;
    double xResolution = 1, yResolution = 1;
    std::string description;
};

// Writes pages one after another into a new file. Create throws
// std::system_error when the file cannot be created.
class TiffWriter {
public:
    ~TiffWriter();
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;

    static std::unique_ptr<TiffWriter> Create(const std::string& fn, bool bigTiff = false);
    // Appends one page of 96 x 96 dots per inch: Gray8, Gray16, Gray32Float,
    // Indexed8 as written; Rgb24 and the blue-first colour layouts as RGB
    // (RGBA with the alpha byte of Bgra32 / Pbgra32), Rgba64 as 16-bit RGBA.
    // Throws std::runtime_error when libtiff fails to write.
    void WritePage(const Bitmap& page, int pageNumber, int pageCount, TiffCompression c = TiffCompression::Lzw);
    // Appends one page of interleaved samples in R, G, B(, A) order:
    // channels 1, 3 or 4, bits 8 or 16 (unsigned, native-endian for 16) or
    // 32 (float). dpi 0 writes 96. Throws std::runtime_error when libtiff
    // fails to write.
    void WriteSamples(int W, int H, int channels, int bits, const void* samples, int pageNumber, int pageCount,
                      double dpi = 0, TiffCompression c = TiffCompression::Lzw);
    // The same with the resolution, its unit and a description as given.
    void WriteSamples(int W, int H, int channels, int bits, const void* samples, int pageNumber, int pageCount,
                      const TiffPageMeta& meta, TiffCompression c);
    // Writes Z uncompressed pages whose samples lie one after another in the
    // file, each page one strip, as ImageJ lays out its stacks (readers of an
    // ImageJ description with images=Z take the pages as one block): every
    // directory first, then the samples of page 0, 1, ... from page(z), each
    // as for WriteSamples. Only on a new writer. Throws std::runtime_error
    // when libtiff fails to write.
    void WriteContiguousPages(int W, int H, int channels, int bits, int Z, const TiffPageMeta& meta,
                              const std::function<std::vector<std::uint8_t>(int z)>& page);
    // Flushes and closes; throws std::runtime_error on failure.
    void Close();

private:
    TiffWriter() = default;
    void WriteSamplesWith(int W, int H, int channels, int bits, const void* samples, int pageNumber, int pageCount,
                          double dpi, const TiffPageMeta* meta, TiffCompression c);
    void* tif_ = nullptr;
    std::string error_;
};

// The layout a page takes once re-encoded as PNG and decoded again (see
// ToPngLayout), or none.
std::optional<Bitmap> ReadPageThroughPng(TiffReader& r);

} // namespace lumen::detail
