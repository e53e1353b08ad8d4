/*
 * Picks an image codec by the file's leading bytes and decodes with it. It also writes encoded
 * bytes to disk. FindImageCodec tries a fixed list of codecs in turn, and DecodeImage passes the
 * buffer to the first one that matches. The TIFF entry decodes only page 0 and sends it through a
 * PNG round trip, so its layouts match a PNG decode. ReadWholeFile and WriteWholeFile are the disk
 * side, and EncodeImageFile joins encoding to that write. MaxDecodedBytes is the size cap that
 * decoders check before they allocate.
 */
#include "lumen/io/codecs/detail/image_codecs.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <new>

#include "lumen/io/codecs/detail/tiff_pages.hpp"
#include "lumen/io/detail/regular_file.hpp"
#include "lumen/io/detail/safe_save.hpp"

namespace lumen::detail {

std::size_t MaxDecodedBytes(std::size_t inputSize)
{
    // 16 MiB for any input, plus 2048 bytes per input byte (deflate peaks
    // near 1032:1, LZW near 1400:1); capped so the products cannot overflow.
    const std::size_t base = std::size_t(16) << 20;
    // For 1000 input bytes the cap is 16777216 + 2048000 = 18825216 bytes. Above 2^40 bytes it is
    // fixed at 2^51, the value the product reaches at that size.
    if (inputSize > (std::size_t(1) << 40)) return std::size_t(1) << 51;
    return base + inputSize * 2048;
}

namespace {

bool TiffMatches(const std::uint8_t* d, std::size_t n)
{
    // Four bytes are needed for the byte-order mark and the version number.
    if (n < 4) return false;
    // "II" is little-endian, with 42 (classic) or 43 (BigTIFF) in the low byte. "MM" is
    // big-endian, with the version in the second byte.
    return (d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0) ||
           (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43));
}

std::optional<Bitmap> TiffDecodeFirstPage(const std::uint8_t* data, std::size_t size)
{
    // TiffDecodeError derives from runtime_error, so a damaged page gives no bitmap. Other
    // exceptions, such as bad_alloc, still propagate.
    try {
        auto r = TiffReader::OpenMemory(data, size);
        if (!r || r->PageCount() < 1) return std::nullopt;
        r->SetPage(0);
        return ReadPageThroughPng(*r);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

} // namespace

const ImageCodec& TiffCodec()
{
    // A null Encode makes EncodeImageFile return false for TIFF.
    static const ImageCodec codec{"TIFF", TiffMatches, TiffDecodeFirstPage, nullptr};
    return codec;
}

const ImageCodec* FindImageCodec(const std::uint8_t* data, std::size_t size)
{
    // Codecs are tried in this order, and the first whose Matches accepts the bytes wins.
    for (const ImageCodec* c : {&BmpCodec(), &PngCodec(), &JpegCodec(), &TiffCodec()})
        if (c->Matches(data, size)) return c;
    return nullptr;
}

std::optional<Bitmap> DecodeImage(const std::uint8_t* data, std::size_t size)
{
    const ImageCodec* c = FindImageCodec(data, size);
    if (!c) return std::nullopt;
    return c->Decode(data, size);
}

bool ReadWholeFile(const std::string& fn, std::vector<std::uint8_t>& out)
{
    RegularFile file;
    if (file.Open(fn) != FileOpen::Ok) {
        // Carries the open failure's cause to the caller through errno. `out` is cleared only
        // after a successful open.
        errno = file.Error();
        return false;
    }
    out.clear();
    return file.ReadAll(out);
}

bool WriteWholeFile(const std::string& fn, const std::vector<std::uint8_t>& bytes)
{
    SafeSave save;
    // Short-circuit order: Commit runs only after Begin and Write succeed, otherwise the old file
    // stays.
    return save.Begin(fn, SaveMode::Replace) && save.Write(bytes.data(), bytes.size()) && save.Commit();
}

bool EncodeImageFile(const Bitmap& bmp, const ImageCodec& codec, const std::string& fn)
{
    if (!codec.Encode) return false;
    std::vector<std::uint8_t> bytes;
    try {
        if (!codec.Encode(bmp, bytes)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return WriteWholeFile(fn, bytes);
}

Bitmap ToPngLayout(const Bitmap& bmp)
{
    std::vector<std::uint8_t> png;
    if (!PngCodec().Encode(bmp, png)) throw std::runtime_error("page cannot be re-encoded as PNG");
    // Runs a real encode and decode, so the result has exactly the layout PngCodec's decoder
    // produces. Either failure throws.
    std::optional<Bitmap> back = PngCodec().Decode(png.data(), png.size());
    if (!back) throw std::runtime_error("page cannot be re-encoded as PNG");
    return std::move(*back);
}

} // namespace lumen::detail
