// JPEG files through libjpeg-turbo, decode only. Grey files become Indexed8
// with the grey palette (the index is the grey level), colour files Bgr24.
// A file whose data end early is refused rather than returned half grey.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdint>
#include <optional>
#include <vector>

#include "lumen/io/codecs/detail/image_codecs.hpp"

namespace lumen::detail {
namespace {

// The start-of-image marker FF D8 must be followed by the FF that opens the next marker.
bool JpegMatches(const std::uint8_t* data, std::size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// `mgr` must stay first: libjpeg keeps a pointer to it, and the callbacks cast that pointer back
// to JpegErrors.
struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool truncated;
};

// Replaces libjpeg's exit on fatal errors with a jump back to the setjmp in ReadJpeg, which then
// returns false.
void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

// Every message is dropped; only the premature-end warning is recorded.
void JpegMessage(j_common_ptr cinfo, int level)
{
    auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    // Level -1 is a warning about corrupt data; premature end is fatal here.
    if (level == -1 && e->mgr.msg_code == JWRN_JPEG_EOF) e->truncated = true;
}

// Progressive files may hold many scans; a sane file has a few dozen.
struct ScanLimit {
    // Must stay first, so that cinfo->progress casts back to ScanLimit.
    jpeg_progress_mgr mgr;
    JpegErrors* errors;
};
// Called by libjpeg while decoding. Past 1000 scans it jumps to the same point as a fatal error.
void CheckScans(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > 1000)
        std::longjmp(reinterpret_cast<ScanLimit*>(cinfo->progress)->errors->jump, 1);
}

bool ReadJpeg(jpeg_decompress_struct* cinfo, JpegErrors* err, const std::uint8_t* data, std::size_t size, Bitmap& bmp,
              std::vector<JSAMPROW>& rows)
{
    // A nonzero return means an error or the scan limit jumped here. `bmp` and `rows` live in the
    // caller, so the jump skips no destructor.
    if (setjmp(err->jump)) return false;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    const bool grey = cinfo->jpeg_color_space == JCS_GRAYSCALE;
    // Only grey, YCbCr and RGB sources are accepted; CMYK and others are refused.
    if (!grey && cinfo->jpeg_color_space != JCS_YCbCr && cinfo->jpeg_color_space != JCS_RGB) return false;
    // JCS_EXT_BGR writes blue-first bytes, the byte order of Bgr24.
    cinfo->out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_calc_output_dimensions(cinfo);
    const std::uint64_t W = cinfo->output_width, H = cinfo->output_height;
    if (W == 0 || H == 0 || W > (1u << 24) || H > (1u << 24)) return false;
    // A 4000 x 3000 colour picture needs 36000000 bytes. That passes only when 16777216 + 2048 x
    // size reaches it, i.e. when the input has at least 9387 bytes.
    if (W * H * (grey ? 1 : 3) > MaxDecodedBytes(size)) return false;
    bmp = Bitmap(static_cast<int>(W), static_cast<int>(H), grey ? PixelFormat::Indexed8 : PixelFormat::Bgr24);
    if (grey) bmp.Palette = GrayPalette256();
    rows.resize(H);
    // libjpeg writes each scanline straight into its bitmap row.
    for (std::uint64_t y = 0; y < H; ++y) rows[y] = bmp.Row(static_cast<int>(y));
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        // Zero rows means libjpeg made no progress. Treating it as failure avoids looping forever.
        if (jpeg_read_scanlines(cinfo, rows.data() + cinfo->output_scanline, cinfo->output_height - cinfo->output_scanline) == 0)
            return false;
        // After the end-of-data warning libjpeg keeps filling rows, so stop at once.
        if (err->truncated) return false;
    }
    jpeg_finish_decompress(cinfo);
    return !err->truncated;
}

std::optional<Bitmap> JpegDecode(const std::uint8_t* data, std::size_t size)
{
    if (!JpegMatches(data, size)) return std::nullopt;
    jpeg_decompress_struct cinfo;
    JpegErrors err;
    err.truncated = false;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegMessage;
    jpeg_create_decompress(&cinfo);
    ScanLimit limit;
    limit.mgr.progress_monitor = CheckScans;
    limit.errors = &err;
    cinfo.progress = &limit.mgr;
    Bitmap bmp;
    std::vector<JSAMPROW> rows;
    bool ok = false;
    // Any exception, such as bad_alloc from the Bitmap, first frees libjpeg's state and is then
    // rethrown.
    try {
        ok = ReadJpeg(&cinfo, &err, data, size, bmp, rows);
    } catch (...) {
        jpeg_destroy_decompress(&cinfo);
        throw;
    }
    jpeg_destroy_decompress(&cinfo);
    if (!ok) return std::nullopt;
    return bmp;
}

} // namespace

const ImageCodec& JpegCodec()
{
    static const ImageCodec codec{"JPEG", JpegMatches, JpegDecode, nullptr};
    return codec;
}

} // namespace lumen::detail
