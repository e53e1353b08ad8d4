// Reading and writing image files.
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "lumen/io/images/image_files.hpp"
#include "ndarray_records.hpp"

using namespace lumenpy;
using lumen::ImageInfo;
using lumen::ImageStack;
using lumen::SampleType;

namespace {

const char* SampleFormatName(lumen::SampleFormat f)
{
    switch (f) {
    case lumen::SampleFormat::Unsigned: return "unsigned";
    case lumen::SampleFormat::Signed: return "signed";
    case lumen::SampleFormat::Float: return "float";
    case lumen::SampleFormat::Complex: return "complex";
    }
    return "unknown";
}

// The volumes of one element type as a NumPy array: pages first, channels
// last; a single page drops its page axis. One grey channel is handed over
// without a copy; colour channels are interleaved (one pass).
template <class T>
py::array VolumesToNumpy(std::vector<F3DTModel<T>>& v, bool drop_page_axis)
{
    // Dimensions come from the first volume only, so v must hold at least one volume and every
    // volume is taken to have the same Z, H and W as v[0].
    const py::ssize_t Z = v[0].Z, H = v[0].H, W = v[0].W;
    if (v.size() == 1) {
        // std::exchange leaves the record's pointer null, so the block passes to the returned
        // array without a copy and the record no longer refers to it.
        T* p = std::exchange(v[0].data, nullptr);
        if (drop_page_axis) return AdoptBlock<T>(p, {H, W});
        return AdoptBlock<T>(p, {Z, H, W});
    }
    // Each volume is one channel, so the channel count is the number of volumes: three volumes of
    // an RGB page give a trailing axis of length 3.
    const auto C = static_cast<py::ssize_t>(v.size());
    std::vector<py::ssize_t> shape = drop_page_axis ? std::vector<py::ssize_t>{H, W, C}
                                                    : std::vector<py::ssize_t>{Z, H, W, C};
    py::array out(DtypeOf<T>(), shape);
    T* o = static_cast<T*>(out.mutable_data());
    // Samples in one channel volume, formed in 64 bits: a (100, 2048, 2048) stack holds
    // 419,430,400 samples per channel.
    const std::int64_t n = static_cast<std::int64_t>(Z) * H * W;
    // Channel c's sample i goes to o[i * C + c]; with C = 3, sample 5 of the green channel (c = 1)
    // lands at o[16].
    for (py::ssize_t c = 0; c < C; ++c)
        for (std::int64_t i = 0; i < n; ++i) o[i * C + c] = v[static_cast<std::size_t>(c)].data[i];
    return out;
}

// The stack is taken by non-const reference because a single-channel stack gives up its buffer to
// the returned array, which leaves s.data pointers null afterwards.
py::array StackToNumpy(ImageStack& s, bool drop_page_axis)
{
    switch (s.type) {
    case SampleType::UInt8: return VolumesToNumpy(s.u8, drop_page_axis);
    // Samples of 9 to 16 bits are held in int32 volumes. They are cast back to uint16 unless the
    // file is the toolkit's own "array" format, which keeps its stored int32 type. A 12-bit
    // unsigned TIFF therefore comes back as uint16, and signed 16-bit samples stay int32.
    case SampleType::Int32: {
        py::array a = VolumesToNumpy(s.i32, drop_page_axis);
        // 9 to 16-bit unsigned samples come back as uint16, as stored.
        if (s.info.bits_per_sample <= 16 && s.info.sample_format == lumen::SampleFormat::Unsigned &&
            s.info.format != "array")
            return a.attr("astype")(Numpy().attr("uint16"));
        return a;
    }
    case SampleType::Float32: return VolumesToNumpy(s.f32, drop_page_axis);
    case SampleType::Float64: return VolumesToNumpy(s.f64, drop_page_axis);
    case SampleType::Complex: return VolumesToNumpy(s.cx, drop_page_axis);
    }
    // Reached only for a type value outside the five cases handled above.
    throw py::value_error("unknown sample type");
}

// Reads count pages starting at first, with grey asking the reader to reduce colour. The GIL is
// released for the whole read, and the stack it returns holds no Python objects.
ImageStack ReadPages(const std::string& path, int first, int count, bool grey)
{
    lumen::ReadOptions o;
    o.first_page = first;
    o.page_count = count;
    o.grey = grey;
    py::gil_scoped_release nogil;
    return lumen::ReadImage(path, o);
}

// Checks a page request against the file's pages (the reader itself clamps).
void CheckFirstPage(const char* what, const char* arg, const ImageStack& s, int first)
{
    // The check runs after the read because the file's page count is known only once
    // s.info.file_pages has been filled.
    CheckPage(what, arg, first, s.info.file_pages);
}

// A negative page is passed to CheckPage before any file access, against a page count of 1. A
// non-negative page can only be checked once the file has been read. None means page 0.
py::tuple Read(const std::string& path, py::object page, bool grey)
{
    CheckPath("read", path);
    const int first = page.is_none() ? 0 : page.cast<int>();
    if (first < 0) CheckPage("read", "page", first, 1);
    ImageStack s = ReadPages(path, first, 1, grey);
    CheckFirstPage("read", "page", s, first);
    // info is copied into a local first because make_tuple may evaluate its arguments in any
    // order, and StackToNumpy alters s by taking buffers from it.
    ImageInfo info = s.info;
    // drop_page_axis is true, so the single page comes back as (H, W) or (H, W, C).
    return py::make_tuple(StackToNumpy(s, true), info);
}

// Behaves like Read for a run of pages, but keeps the page axis, so even a one-page result is (1,
// H, W) or (1, H, W, C).
py::tuple ReadStack(const std::string& path, int first, int count, bool grey)
{
    CheckPath("read_stack", path);
    if (first < 0) CheckPage("read_stack", "first", first, 1);
    ImageStack s = ReadPages(path, first, count, grey);
    CheckFirstPage("read_stack", "first", s, first);
    ImageInfo info = s.info;
    return py::make_tuple(StackToNumpy(s, false), info);
}

// Hands the array's pages to WriteImage as one volume per channel: a grey
// array is viewed in place, colour channels are split into planes (one copy).
struct Calibration;
// Calibration is only declared at this point, so the calibration type is a template parameter; its
// members are looked up when the template is instantiated, by which time the struct is complete.
template <class T, class Cal>
void WriteTyped(const std::string& path, const py::array& a0, bool colour, SampleType type,
                const lumen::WriteOptions& wo, double dpi, const Cal& cal)
{
    // The index arithmetic below (src[i * C + c] and borrowing the data pointer) assumes a packed
    // C-order buffer, which Contiguous provides.
    const py::array a = Contiguous(a0);
    const int nd = static_cast<int>(a.ndim());
    // A stack has one axis more than a page. Colour (10, 64, 64, 3) gives Z = 10, H = 64, W = 64,
    // C = 3. Grey (64, 64) gives Z = 1, H = 64, W = 64, C = 1.
    const bool stack = colour ? nd == 4 : nd == 3;
    const py::ssize_t Z = stack ? a.shape(0) : 1;
    const py::ssize_t H = a.shape(stack ? 1 : 0), W = a.shape(stack ? 2 : 1);
    const py::ssize_t C = colour ? a.shape(nd - 1) : 1;
    // Write has already checked the rank; this checks the channel count. Four-dimensional input
    // was already required to be colour.
    if (colour && C != 3 && C != 4) throw py::value_error("write: a colour array ends in 3 or 4 channels");
    ImageStack s;
    s.type = type;
    // Each instantiation keeps exactly one of the if constexpr assignments, so vols points at the
    // vector of s that matches T.
    std::vector<F3DTModel<T>>* vols = nullptr;
    if constexpr (std::is_same_v<T, uchar>) vols = &s.u8;
    if constexpr (std::is_same_v<T, int>) vols = &s.i32;
    if constexpr (std::is_same_v<T, float>) vols = &s.f32;
    if constexpr (std::is_same_v<T, double>) vols = &s.f64;
    if constexpr (std::is_same_v<T, CompX>) vols = &s.cx;
    // One volume per channel, matching the layout StackToNumpy reads back.
    vols->resize(static_cast<std::size_t>(C));
    const T* src = static_cast<const T*>(a.data());
    bool borrowed = false;
    // A grey array is not copied. The record's own buffer is freed and its pointer is aimed at the
    // NumPy memory. The const_cast is needed because the record's data field is non-const.
    // borrowed arms the guard below.
    if (C == 1) {
        auto& v = (*vols)[0];
        delete[] v.data;
        v.data = const_cast<T*>(src);
        v.Z = Z; v.H = H; v.W = W; v.Wstride = W * 8;
        borrowed = true;
    } else {
        // Colour is de-interleaved, the inverse of VolumesToNumpy: channel c's sample i is read
        // from src[i * C + c].
        const std::int64_t n = static_cast<std::int64_t>(Z) * H * W;
        for (py::ssize_t c = 0; c < C; ++c) {
            auto& v = (*vols)[static_cast<std::size_t>(c)];
            lumen::Resize(v, W, H, Z);
            for (std::int64_t i = 0; i < n; ++i) v.data[i] = src[i * C + c];
        }
    }
    // Gives the caller's buffer back before the record could free it.
    struct Unborrow {
        std::vector<F3DTModel<T>>* v;
        bool on;
        // guard is declared after s, so it is destroyed before s, including when WriteImage
        // throws. The borrowed pointer is therefore nulled before s is destroyed.
        ~Unborrow() { if (on) (*v)[0].data = nullptr; }
    } guard{vols, borrowed};
    s.info.width = static_cast<int>(W);
    s.info.height = static_cast<int>(H);
    // A written stack reports every one of its pages as both read and held.
    s.info.pages = s.info.file_pages = static_cast<int>(Z);
    s.info.channels = static_cast<int>(C);
    // The single dpi value is used for both axes. The resolution, unit code, spacing and unit come
    // from the merged Calibration.
    s.info.x_dpi = s.info.y_dpi = dpi;
    s.info.resolution_unit = cal.unit_code;
    s.info.x_resolution = cal.xres;
    s.info.y_resolution = cal.yres;
    s.info.spacing = cal.spacing;
    s.info.unit = cal.unit;
    // The GIL is released only after every access to the NumPy array's attributes is done. The
    // caller's reference to a keeps the borrowed memory alive during the write.
    py::gil_scoped_release nogil;
    lumen::WriteImage(path, s, wo);
}

// Names must match exactly and are case-sensitive. An unknown name raises before WriteImage is
// reached.
lumen::Compression CompressionOf(const std::string& c)
{
    if (c == "none") return lumen::Compression::None;
    if (c == "deflate") return lumen::Compression::Deflate;
    if (c == "lzw") return lumen::Compression::Lzw;
    if (c == "zstd") return lumen::Compression::Zstd;
    throw py::value_error("write: compression is none, deflate, lzw or zstd");
}

// Calibration to write: that of `info` (as read), then the keywords given.
struct Calibration {
    // A value of 0 means no resolution is stated; the resolution_unit and resolution properties
    // then give None. 1, 2 and 3 are the codes ResolutionUnitCode returns.
    int unit_code = 0;
    double xres = 0, yres = 0, spacing = 0;
    std::string unit;
};

// "cm" is accepted as another spelling of "centimeter". Both map to code 3.
int ResolutionUnitCode(const std::string& u)
{
    if (u == "none") return 1;
    if (u == "inch") return 2;
    if (u == "centimeter" || u == "cm") return 3;
    throw py::value_error("write: resolution_unit is none, inch or centimeter");
}

// Validates the array's rank and sizes, builds the write options, and merges calibration with the
// keywords overriding info. It then widens integer and bool dtypes and dispatches on the element
// type to WriteTyped.
void Write(const std::string& path, const py::array& a, std::optional<bool> colour_opt, int bits_per_sample,
           bool overwrite, double dpi, const std::string& compression, const std::optional<ImageInfo>& info,
           std::optional<std::array<double, 2>> resolution, std::optional<std::string> resolution_unit,
           std::optional<double> spacing, std::optional<std::string> unit)
{
    CheckPath("write", path);
    const int nd = static_cast<int>(a.ndim());
    // (H, W, 3) and (H, W, 4) are one colour page, (Z, H, W, C) a colour stack.
    const bool colour = colour_opt ? *colour_opt
                                   : (nd == 4 || (nd == 3 && (a.shape(2) == 3 || a.shape(2) == 4)));
    // lo is the rank of one page: 2 for grey, 3 for colour. A stack adds one, so a colour array of
    // rank 5 or a grey one of rank 4 is rejected.
    const int lo = colour ? 3 : 2;
    if (nd < lo || nd > lo + 1)
        throw py::value_error(colour ? "write: a colour array is (H, W, C) or (pages, H, W, C)"
                                     : "write: a grey array is (H, W) or (pages, H, W)");
    // Every dimension must be at least 1 and must fit in int32, because WriteTyped casts W, H and
    // Z to int for ImageInfo.
    for (int i = 0; i < nd; ++i)
        if (a.shape(i) < 1 || a.shape(i) > std::numeric_limits<std::int32_t>::max())
            throw py::value_error("write: empty array or dimension beyond 2^31 - 1");
    CheckNonNegative("write", "dpi", dpi);
    lumen::WriteOptions wo;
    wo.bits_per_sample = bits_per_sample;
    wo.allow_overwrite = overwrite;
    // CompressionOf rejects unknown names first; the availability check then rejects names this
    // TIFF library was built without.
    wo.compression = CompressionOf(compression);
    if (!lumen::CompressionAvailable(wo.compression))
        throw py::value_error("write: this TIFF library cannot write " + compression);
    Calibration cal;
    // Calibration from info is taken first so the keywords below can override it. info's dpi is
    // used only when the caller left dpi at 0 and info states no resolution unit. For example, a
    // read file with x_dpi 300 and unit code 0 is written at 300 dpi.
    if (info) {
        cal.unit_code = info->resolution_unit;
        cal.xres = info->x_resolution;
        cal.yres = info->y_resolution;
        cal.spacing = info->spacing;
        cal.unit = info->unit;
        if (dpi == 0.0 && cal.unit_code == 0) dpi = info->x_dpi;
    }
    // The pair is (y, x). The negated comparisons also reject NaN. When no unit is known yet, the
    // code becomes 1 ("none") so the resolution is not reported as absent.
    if (resolution) {
        const double ry = (*resolution)[0], rx = (*resolution)[1];
        if (!(ry > 0) || !(rx > 0) || !std::isfinite(ry) || !std::isfinite(rx))
            throw py::value_error("write: resolution (y, x) must be positive");
        cal.xres = rx;
        cal.yres = ry;
        if (cal.unit_code == 0) cal.unit_code = 1;
    }
    // An explicit resolution_unit overrides both info's code and the default of 1 set just above.
    if (resolution_unit) cal.unit_code = ResolutionUnitCode(*resolution_unit);
    if (spacing) {
        if (!(*spacing > 0) || !std::isfinite(*spacing)) throw py::value_error("write: spacing must be positive");
        cal.spacing = *spacing;
    }
    if (unit) {
        // size() counts bytes, so a UTF-8 unit name may hold fewer than 63 characters.
        if (unit->find_first_of("\n\r=") != std::string::npos || unit->find('\0') != std::string::npos ||
            unit->size() > 63)
            throw py::value_error("write: unit must be a short name without line breaks or '='");
        cal.unit = *unit;
    }
    // int16 as int32, bool as 0 / 255; uint16 as int32, written 16-bit.
    const Elem from = ElemOf(a);
    // bits_per_sample defaults to 16 only when the caller passed 0, so an explicit depth wins.
    // Bool arrays keep the dtype-based choice.
    if (from == Elem::U16 || from == Elem::I16) {
        Widen(a, true, false);
        if (wo.bits_per_sample == 0) wo.bits_per_sample = 16;
    } else if (from == Elem::B) {
        Widen(a, false, true);
    }
    // T is mapped to its SampleType at compile time. Any T that is not uchar, int, float or double
    // is taken as complex.
    Dispatch<true, true, true, true, true>("write", a, [&]<class T>() {
        constexpr SampleType t = std::is_same_v<T, uchar>  ? SampleType::UInt8
                                 : std::is_same_v<T, int>   ? SampleType::Int32
                                 : std::is_same_v<T, float> ? SampleType::Float32
                                 : std::is_same_v<T, double> ? SampleType::Float64
                                                             : SampleType::Complex;
        WriteTyped<T>(path, a, colour, t, wo, dpi, cal);
    });
}

} // namespace

// Registers ImageInfo as a read-only class and binds read, read_info, read_stack and write to the
// module.
void BindImageFiles(py::module_& m)
{
    py::class_<ImageInfo>(m, "ImageInfo", "What an image file holds (C++: lumen::ImageInfo).")
        .def_readonly("format", &ImageInfo::format, "\"png\", \"bmp\", \"jpeg\", \"tiff\", \"array\" or \"raw\"")
        .def_readonly("width", &ImageInfo::width)
        .def_readonly("height", &ImageInfo::height)
        .def_readonly("pages", &ImageInfo::pages, "pages read")
        .def_readonly("file_pages", &ImageInfo::file_pages, "pages in the file")
        .def_readonly("channels", &ImageInfo::channels)
        .def_readonly("bits_per_sample", &ImageInfo::bits_per_sample)
        .def_property_readonly("sample_format",
                               [](const ImageInfo& i) { return std::string(SampleFormatName(i.sample_format)); })
        .def_readonly("x_dpi", &ImageInfo::x_dpi)
        .def_readonly("y_dpi", &ImageInfo::y_dpi)
        .def_readonly("palette", &ImageInfo::palette)
        .def_property_readonly("resolution_unit",
                               [](const ImageInfo& i) -> py::object {
                                   // Codes 1 to 3 are named. 0, and any other code, gives None.
                                   switch (i.resolution_unit) {
                                   case 1: return py::str("none");
                                   case 2: return py::str("inch");
                                   case 3: return py::str("centimeter");
                                   default: return py::none();
                                   }
                               },
                               "\"none\", \"inch\" or \"centimeter\" as stored, None when the file states no resolution")
        .def_property_readonly("resolution",
                               [](const ImageInfo& i) -> py::object {
                                   // Only code 0 hides the resolution. Code 1 ("none") still
                                   // returns the (y, x) tuple.
                                   if (i.resolution_unit == 0) return py::none();
                                   return py::make_tuple(i.y_resolution, i.x_resolution);
                               },
                               "(y, x) pixels per resolution unit, None when the file states none")
        .def_readonly("spacing", &ImageInfo::spacing, "distance between pages (ImageJ spacing), 0 when not stated")
        .def_readonly("unit", &ImageInfo::unit, "length unit of the calibration (ImageJ unit), empty when not stated")
        .def("__repr__", [](const ImageInfo& i) {
            // The repr lists format, size, page counts, channels and depth. Resolution and
            // calibration appear only through their properties.
            return "ImageInfo(format='" + i.format + "', width=" + std::to_string(i.width) +
                   ", height=" + std::to_string(i.height) + ", pages=" + std::to_string(i.pages) +
                   ", file_pages=" + std::to_string(i.file_pages) + ", channels=" + std::to_string(i.channels) +
                   ", bits_per_sample=" + std::to_string(i.bits_per_sample) + ")";
        });

    // page defaults to None, which Read treats as page 0.
    m.def("read", &Read, py::arg("path"), py::arg("page") = py::none(), py::arg("grey") = false,
          R"(Reads one page of an image file (C++: lumen::ReadImage).

Parameters
----------
path : str
    Must not hold a NUL character (ValueError).
page : int, optional
    The page to read; None reads the first.
grey : bool
    True reduces colour to (R + G + B) / 3.

Returns
-------
array : ndarray
    (H, W) for grey pages, (H, W, C) for colour ones (C = 3 or 4: R, G, B[, A]);
    8-bit samples as uint8, 9 to 16-bit as uint16, float as float32, the
    toolkit's own array files in their own element type.
info : ImageInfo
    The file's metadata, with its resolution and ImageJ calibration; pass it
    to `write` to carry them to the output.

Raises
------
OSError
    When the file cannot be read.
lumen.PageError
    For a page the file does not hold: both a ValueError and an IndexError.
ValueError
    For a path holding a NUL character.)");
    m.def(
        "read_info",
        [](const std::string& path) {
            // The path is checked while the GIL is held; the GIL is released only for reading the
            // metadata.
            CheckPath("read_info", path);
            py::gil_scoped_release nogil;
            return lumen::ReadImageInfo(path);
        },
        py::arg("path"),
        R"(The metadata of an image file, pages counted, without decoding pixels where the format allows (C++: lumen::ReadImageInfo).

Parameters
----------
path : str

Returns
-------
ImageInfo
    Format, (height, width), pages, channels, bits per sample, resolution and
    calibration.

Raises
------
OSError
    When the file cannot be read.)");
    // With first = 0 and count = -1 the defaults read every page of the file.
    m.def("read_stack", &ReadStack, py::arg("path"), py::arg("first") = 0, py::arg("count") = -1,
          py::arg("grey") = false,
          R"(Reads pages of an image file (C++: lumen::ReadImage).

Parameters
----------
path : str
first : int
    First page to read.
count : int
    Pages to read; below 1 reads to the last page.
grey : bool
    True reduces colour to (R + G + B) / 3.

Returns
-------
array : ndarray
    (Z, H, W) or (Z, H, W, C), dtypes as for `read`.
info : ImageInfo
    The file's metadata.

Raises
------
OSError
    When the file cannot be read.)");
    // The defaults leave colour to be inferred from the shape, bits_per_sample chosen from the
    // dtype, no resolution, no compression, and replacing of an existing file allowed.
    m.def("write", &Write, py::arg("path"), py::arg("array"), py::arg("colour") = py::none(),
          py::arg("bits_per_sample") = 0, py::arg("overwrite") = true, py::arg("dpi") = 0.0,
          py::arg("compression") = "none", py::arg("info") = py::none(), py::arg("resolution") = py::none(),
          py::arg("resolution_unit") = py::none(), py::arg("spacing") = py::none(), py::arg("unit") = py::none(),
          R"(Writes an array to an image file in the format of its extension (C++: lumen::WriteImage).

.png and .bmp take one page, .tif/.tiff any number of pages (one multi-page
file that tifffile, Pillow, ImageMagick and Fiji read as a stack), .fda (the
toolkit's array file) any element type. The file is written as every file of
the toolkit: into a temporary file beside it that replaces it once complete,
so that a failure leaves the old file (or none) and no temporary; an existing
file keeps its permissions, a symbolic link stays a link (the file it leads to
is replaced), and a FIFO or a device is never replaced.

Parameters
----------
path : str
array : ndarray of uint8, uint16, int16, int32, float32, float64, complex128 or bool
    (H, W) one grey page; (H, W, 3) or (H, W, 4) one colour page (R, G, B[, A]);
    (Z, H, W) a grey stack; (Z, H, W, 3) a colour stack.
colour : bool, optional
    None (default) tells colour from the shape as above; False forces an
    (H, W, 3) array to be three grey pages.
bits_per_sample : int
    0 chooses from the dtype: 8 for uint8 and bool (0 / 255), 16 for uint16,
    int16 and int32 (clipped to 0 .. 65535), 32-bit float for floats.
overwrite : bool
    False refuses to replace an existing file.
dpi : float
    Resolution in pixels per inch, 0 for none (unless `info` gives one).
compression : str
    TIFF compression: "none" (default), "deflate", "lzw" or "zstd".
info : ImageInfo, optional
    Metadata of a file read with `read`: its resolution, unit and ImageJ
    spacing are written again (metadata in, metadata out).
resolution : (float, float), optional
    (y, x) pixels per resolution unit.
resolution_unit : str, optional
    "none" (pixels per `unit`), "inch" or "centimeter".
spacing : float, optional
    Distance between pages, written as ImageJ's spacing.
unit : str, optional
    Length unit of the calibration, written as ImageJ's unit (e.g. "micron").

Returns
-------
None

Raises
------
OSError
    When the file cannot be written or the data do not fit the format.
ValueError
    For a path holding a NUL character, or a NaN or infinite dpi.)");
}
