// Reading and writing image files.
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
    const py::ssize_t Z = v[0].Z, H = v[0].H, W = v[0].W;
    if (v.size() == 1) {
        T* p = std::exchange(v[0].data, nullptr);
        if (drop_page_axis) return AdoptBlock<T>(p, {H, W});
        return AdoptBlock<T>(p, {Z, H, W});
    }
    const auto C = static_cast<py::ssize_t>(v.size());
    std::vector<py::ssize_t> shape = drop_page_axis ? std::vector<py::ssize_t>{H, W, C}
                                                    : std::vector<py::ssize_t>{Z, H, W, C};
    py::array out(DtypeOf<T>(), shape);
    T* o = static_cast<T*>(out.mutable_data());
    const std::int64_t n = static_cast<std::int64_t>(Z) * H * W;
    for (py::ssize_t c = 0; c < C; ++c)
        for (std::int64_t i = 0; i < n; ++i) o[i * C + c] = v[static_cast<std::size_t>(c)].data[i];
    return out;
}

py::array StackToNumpy(ImageStack& s, bool drop_page_axis)
{
    switch (s.type) {
    case SampleType::UInt8: return VolumesToNumpy(s.u8, drop_page_axis);
    case SampleType::Int32: return VolumesToNumpy(s.i32, drop_page_axis);
    case SampleType::Float32: return VolumesToNumpy(s.f32, drop_page_axis);
    case SampleType::Float64: return VolumesToNumpy(s.f64, drop_page_axis);
    case SampleType::Complex: return VolumesToNumpy(s.cx, drop_page_axis);
    }
    throw py::value_error("unknown sample type");
}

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
void CheckFirstPage(const ImageStack& s, int first)
{
    if (first < 0 || first >= s.info.file_pages)
        throw py::index_error("page " + std::to_string(first) + " out of range: the file holds " +
                              std::to_string(s.info.file_pages) + " page(s)");
}

py::tuple Read(const std::string& path, py::object page, bool grey)
{
    const int first = page.is_none() ? 0 : page.cast<int>();
    if (first < 0) throw py::index_error("page must not be negative");
    ImageStack s = ReadPages(path, first, 1, grey);
    CheckFirstPage(s, first);
    ImageInfo info = s.info;
    return py::make_tuple(StackToNumpy(s, true), info);
}

py::tuple ReadStack(const std::string& path, int first, int count, bool grey)
{
    if (first < 0) throw py::index_error("first page must not be negative");
    ImageStack s = ReadPages(path, first, count, grey);
    CheckFirstPage(s, first);
    ImageInfo info = s.info;
    return py::make_tuple(StackToNumpy(s, false), info);
}

// Hands the array's pages to WriteImage as one volume per channel: a grey
// array is viewed in place, colour channels are split into planes (one copy).
template <class T>
void WriteTyped(const std::string& path, const py::array& a0, bool colour, SampleType type,
                const lumen::WriteOptions& wo, double dpi)
{
    const py::array a = Contiguous(a0);
    const int nd = static_cast<int>(a.ndim());
    const bool stack = colour ? nd == 4 : nd == 3;
    const py::ssize_t Z = stack ? a.shape(0) : 1;
    const py::ssize_t H = a.shape(stack ? 1 : 0), W = a.shape(stack ? 2 : 1);
    const py::ssize_t C = colour ? a.shape(nd - 1) : 1;
    if (colour && C != 3 && C != 4) throw py::value_error("write: a colour array ends in 3 or 4 channels");
    ImageStack s;
    s.type = type;
    std::vector<F3DTModel<T>>* vols = nullptr;
    if constexpr (std::is_same_v<T, uchar>) vols = &s.u8;
    if constexpr (std::is_same_v<T, int>) vols = &s.i32;
    if constexpr (std::is_same_v<T, float>) vols = &s.f32;
    if constexpr (std::is_same_v<T, double>) vols = &s.f64;
    if constexpr (std::is_same_v<T, CompX>) vols = &s.cx;
    vols->resize(static_cast<std::size_t>(C));
    const T* src = static_cast<const T*>(a.data());
    bool borrowed = false;
    if (C == 1) {
        auto& v = (*vols)[0];
        delete[] v.data;
        v.data = const_cast<T*>(src);
        v.Z = Z; v.H = H; v.W = W; v.Wstride = W * 8;
        borrowed = true;
    } else {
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
        ~Unborrow() { if (on) (*v)[0].data = nullptr; }
    } guard{vols, borrowed};
    s.info.width = static_cast<int>(W);
    s.info.height = static_cast<int>(H);
    s.info.pages = s.info.file_pages = static_cast<int>(Z);
    s.info.channels = static_cast<int>(C);
    s.info.x_dpi = s.info.y_dpi = dpi;
    py::gil_scoped_release nogil;
    lumen::WriteImage(path, s, wo);
}

void Write(const std::string& path, const py::array& a, bool colour, int bits_per_sample, bool overwrite, double dpi)
{
    const int nd = static_cast<int>(a.ndim());
    const int lo = colour ? 3 : 2;
    if (nd < lo || nd > lo + 1)
        throw py::value_error(colour ? "write: a colour array is (H, W, C) or (pages, H, W, C)"
                                     : "write: a grey array is (H, W) or (pages, H, W)");
    for (int i = 0; i < nd; ++i)
        if (a.shape(i) < 1 || a.shape(i) > std::numeric_limits<std::int32_t>::max())
            throw py::value_error("write: empty array or dimension beyond 2^31 - 1");
    if (!(dpi >= 0.0)) throw py::value_error("write: dpi must be 0 (unset) or positive");
    lumen::WriteOptions wo;
    wo.bits_per_sample = bits_per_sample;
    wo.allow_overwrite = overwrite;
    Dispatch<true, true, true, true, true>("write", a, [&]<class T>() {
        constexpr SampleType t = std::is_same_v<T, uchar>  ? SampleType::UInt8
                                 : std::is_same_v<T, int>   ? SampleType::Int32
                                 : std::is_same_v<T, float> ? SampleType::Float32
                                 : std::is_same_v<T, double> ? SampleType::Float64
                                                             : SampleType::Complex;
        WriteTyped<T>(path, a, colour, t, wo, dpi);
    });
}

} // namespace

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
        .def("__repr__", [](const ImageInfo& i) {
            return "ImageInfo(format='" + i.format + "', width=" + std::to_string(i.width) +
                   ", height=" + std::to_string(i.height) + ", pages=" + std::to_string(i.pages) +
                   ", file_pages=" + std::to_string(i.file_pages) + ", channels=" + std::to_string(i.channels) +
                   ", bits_per_sample=" + std::to_string(i.bits_per_sample) + ")";
        });

    m.def("read", &Read, py::arg("path"), py::arg("page") = py::none(), py::arg("grey") = false,
          R"(Reads one page of an image file (C++: lumen::ReadImage).

Returns (array, ImageInfo). The array is (H, W) for grey pages and (H, W, C)
for colour ones (C = 3 or 4, R, G, B[, A]); 8-bit samples come back as uint8,
9 to 16-bit as int32, float as float32, the toolkit's own array files in their
own element type. page=None reads the first page. grey=True reduces colour to
(R + G + B) / 3. Raises OSError when the file cannot be read and IndexError
for a page the file does not hold.)");
    m.def(
        "read_info",
        [](const std::string& path) {
            py::gil_scoped_release nogil;
            return lumen::ReadImageInfo(path);
        },
        py::arg("path"),
        "The metadata of an image file, pages counted, without decoding pixels where the format allows (C++: "
        "lumen::ReadImageInfo). Raises OSError when the file cannot be read.");
    m.def("read_stack", &ReadStack, py::arg("path"), py::arg("first") = 0, py::arg("count") = -1,
          py::arg("grey") = false,
          R"(Reads pages of an image file (C++: lumen::ReadImage).

Returns (array, ImageInfo) with the array (pages, H, W) or (pages, H, W, C);
count < 1 reads to the last page. Raises OSError when the file cannot be read.)");
    m.def("write", &Write, py::arg("path"), py::arg("array"), py::arg("colour") = false,
          py::arg("bits_per_sample") = 0, py::arg("overwrite") = true, py::arg("dpi") = 0.0,
          R"(Writes an array to an image file in the format of its extension (C++: lumen::WriteImage).

Grey arrays are (H, W) or (pages, H, W); with colour=True, (H, W, C) or
(pages, H, W, C). .png and .bmp take one page, .tif/.tiff any number, .fda
(the toolkit's array file) any element type. bits_per_sample=0 chooses from
the dtype. The file is replaced only once complete. Raises OSError when the
file cannot be written or the data do not fit the format.)");
}
