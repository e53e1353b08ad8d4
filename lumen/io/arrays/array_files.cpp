// The toolkit's own binary array files: loaders, savers and the universal loader.
#include "lumen/io/arrays/array_files.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "lumen/arrays/conversions.hpp"
#include "lumen/arrays/display_mapping.hpp"
#include "lumen/io/arrays/detail/array_encoding.hpp"
#include "lumen/io/arrays/detail/le_binary.hpp"

namespace lumen {

namespace {

using detail::LEFileReader;
using detail::LEFileWriter;
using detail::LEStreamReader;
using detail::LEStreamWriter;

// Type codes compared against or written into the first header integer by name here; the plain
// typed loaders compare against GetFormat(R) instead, and UniversalLoad switches on the numbers
// themselves.
constexpr std::int32_t kCodeF1UC = 100;
constexpr std::int32_t kCodeF2CX = 204;
constexpr std::int32_t kCodeRGBF2UC = 210;
constexpr std::int32_t kCodeF3CX = 304;
constexpr std::int32_t kCodeRGBF3UC = 310;

// Element count of a 2-D header: both sizes non-negative, the product below
// 2^31 (image elements are addressed with 32-bit indices) and a row of W
// elements no longer than an int can measure in bytes (the image's stride),
// which matters for images of zero height.
bool HeaderCount2D(std::int32_t W, std::int32_t H, std::int64_t elemBytes, std::int64_t& n)
{
    // Negative sizes are refused before any multiplication, so the 64-bit product below is never
    // negative.
    if (W < 0 || H < 0) return false;
    // Division rather than multiplication keeps the stride test free of overflow. With elemBytes
    // 8, W may be at most 268435455. With H = 0 the count is 0, but a huge W is still refused.
    if (W > std::numeric_limits<std::int32_t>::max() / elemBytes) return false;
    // Example: W = 70000 and H = 40000 give n = 2800000000, which is above 2147483647, so the
    // header is refused. n is still written, but callers stop on false.
    n = static_cast<std::int64_t>(W) * H;
    return n <= std::numeric_limits<std::int32_t>::max();
}

// Element count of a 3-D header; the product of three int32 sizes may
// overflow 64 bits only in theory, but is checked all the same.
bool HeaderCount3D(std::int32_t W, std::int32_t H, std::int32_t Z, std::int64_t& n)
{
    // Unlike the 2-D count, no 32-bit cap is placed on the element count, only on each size.
    if (W < 0 || H < 0 || Z < 0) return false;
    const std::int64_t wh = static_cast<std::int64_t>(W) * H;
    // The wh != 0 guard avoids dividing by zero. Any zero size gives n = 0, which is accepted as
    // an empty volume.
    if (wh != 0 && Z > std::numeric_limits<std::int64_t>::max() / wh) return false;
    n = wh * Z;
    return true;
}

// Whether the rest of the file can hold n elements of elemBytes bytes each.
// Checked before anything is allocated, so that a header alone cannot make
// the program take memory the file could never fill.
template <class Reader>
bool BodyFits(const Reader& r, std::int64_t n, std::int64_t elemBytes)
{
    // Dividing the remaining byte count avoids overflowing n * elemBytes. Example: 100 bytes left
    // with 16-byte elements allow at most 6 elements. A zero count always fits, even in an
    // exhausted file.
    return n >= 0 && n <= r.Remaining() / elemBytes;
}

// Reads n doubles into the real parts of dst, then n doubles into the
// imaginary parts, through a small staging buffer.
template <class Reader>
bool ReadComplexPlanes(Reader& r, CompX* dst, std::size_t n)
{
    // The stage never holds more than kLEStageElements doubles, whatever n is. For n = 0 it is
    // empty, both loops are skipped and the result is true.
    std::vector<double> stage(std::min(n, detail::kLEStageElements));
    // Two passes because the file stores every real part before any imaginary part. done restarts
    // at 0 for the second pass so that the imaginary parts land on the same elements.
    for (int part = 0; part < 2; ++part) {
        for (std::size_t done = 0; done < n;) {
            const std::size_t k = std::min(n - done, stage.size());
            // A short read stops at once. Elements not yet reached keep whatever Resize left in
            // them.
            if (!r.ReadArray(stage.data(), k)) return false;
            if (part == 0)
                for (std::size_t i = 0; i < k; ++i) dst[done + i].re = stage[i];
            else
                for (std::size_t i = 0; i < k; ++i) dst[done + i].im = stage[i];
            done += k;
        }
    }
    return true;
}

// Resize that leaves a valid empty array (all sizes 0) instead of a record
// without storage when the allocation fails; the failure is passed on.
template <class A, class... S>
void ResizeOrEmpty(A& R, S... sizes)
{
    // Any exception from Resize, such as a failed allocation, is rethrown after the empty resize.
    // Every caller's catch then turns it into false.
    try {
        Resize(R, sizes...);
    } catch (...) {
        // The zero is cast to each size's own type, so the same Resize overload is chosen as for
        // the real sizes.
        Resize(R, static_cast<S>(0)...);
        throw;
    }
}

// The base case reads the last header integer.
template <class Reader, class T>
bool ReadHeader(Reader& r, T& a)
{
    return r.ReadInt32(a);
}
// Header integers are read in argument order. The && stops at the first failed read, so later
// outputs keep their initial values.
template <class Reader, class T, class... Rest>
bool ReadHeader(Reader& r, T& a, Rest&... rest)
{
    return r.ReadInt32(a) && ReadHeader(r, rest...);
}

// Reader is LEStreamReader or LEFileReader; both must offer Open, ReadInt32, Remaining and
// ReadArray.
template <class Reader>
bool LoadF2CXWith(const std::string& fn, F2DTModel<CompX>& R)
{
    Reader r;
    if (!r.Open(fn)) return false;
    std::int32_t code = 0, W = 0, H = 0;
    if (!ReadHeader(r, code, W, H) || code != kCodeF2CX) return false;
    std::int64_t n = 0;
    // The stride check uses the in-memory element size, while the body check uses two doubles per
    // element, the way the file stores a complex value.
    if (!HeaderCount2D(W, H, sizeof(CompX), n) || !BodyFits(r, n, 2 * static_cast<std::int64_t>(sizeof(double))))
        return false;
    // Resizing happens only after every header check has passed, so a refused header leaves R as
    // it was.
    ResizeOrEmpty(R, W, H);
    return ReadComplexPlanes(r, R.data, static_cast<std::size_t>(n));
}

// Grey average of three planes, truncated. Plain pointers to distinct
// blocks, so that the loop can run on whole vectors.
void GreyAverageRun(const uchar* __restrict r, const uchar* __restrict g, const uchar* __restrict b,
                    uchar* __restrict out, std::int64_t n)
{
    // Each sum is taken in unsigned arithmetic, since three bytes can reach 765. Example: 200, 100
    // and 50 give 350 / 3 = 116, truncated.
    for (std::int64_t k = 0; k < n; ++k)
        out[k] = static_cast<uchar>((static_cast<unsigned>(r[k]) + g[k] + b[k]) / 3u);
}
template <class T>
void GreyAverage(const T& IR, const T& IG, const T& IB, T& I, std::int64_t n)
{
    // The caller must have sized all four arrays to at least n elements; only the data pointers
    // are passed on.
    GreyAverageRun(IR.data, IG.data, IB.data, I.data, n);
}

template <class Reader>
bool LoadRGBF2UCWith(const std::string& fn, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG, F2DTModel<uchar>& IB,
                     F2DTModel<uchar>& I)
{
    Reader r;
    if (!r.Open(fn)) return false;
    std::int32_t code = 0, W = 0, H = 0;
    if (!ReadHeader(r, code, W, H) || code != kCodeRGBF2UC) return false;
    std::int64_t n = 0;
    // Each element costs three bytes in the file, one per colour plane.
    if (!HeaderCount2D(W, H, 1, n) || !BodyFits(r, n, 3)) return false;
    // All four outputs are resized before any byte is read.
    ResizeOrEmpty(IR, W, H);
    ResizeOrEmpty(IG, W, H);
    ResizeOrEmpty(IB, W, H);
    ResizeOrEmpty(I, W, H);
    const auto count = static_cast<std::size_t>(n);
    // The planes are read in file order: red, green, blue. The grey image is computed only once
    // all three have been read.
    if (!r.ReadArray(IR.data, count) || !r.ReadArray(IG.data, count) || !r.ReadArray(IB.data, count))
        return false;
    GreyAverage(IR, IG, IB, I, n);
    return true;
}

// Header and three planes of a colour image or volume.
template <class Writer>
bool WriteColourPlanes(Writer& w, std::int32_t code, std::initializer_list<std::int32_t> sizes, const uchar* r,
                       const uchar* g, const uchar* b, std::size_t n)
{
    // The && chain stops at the first failed write, so later planes are not attempted.
    return detail::WriteArrayHeader(w, code, sizes) && detail::WriteArrayPlane(w, r, n) &&
           detail::WriteArrayPlane(w, g, n) && detail::WriteArrayPlane(w, b, n);
}

// True for 0 through 2147483647, the values a signed 32-bit header field can hold.
bool Fits32(std::int64_t v) { return v >= 0 && v <= std::numeric_limits<std::int32_t>::max(); }

} // namespace

// ------------------------------------------------------------------ 1-D

bool SaveFUC(const FDTModel<uchar>& I, const std::string& fn)
{
    try {
        // A negative width is refused before the file is created, so no empty file is left behind.
        if (I.W < 0) return false;
        LEFileWriter w;
        if (!w.CreateNew(fn)) return false;
        bool ok = detail::WriteArrayHeader(w, kCodeF1UC, {I.W}) &&
                  detail::WriteArrayPlane(w, I.data, static_cast<std::size_t>(I.W));
        // Close takes part in the result, so a failure while closing also reports false. Close is
        // not called here once a write has failed.
        ok = ok && w.Close();
        return ok;
    } catch (...) {
        return false;
    }
}

FDTModel<uchar> LoadFUC(const std::string& fn)
{
    // The failure result: a fresh array whose first element is set to zero.
    auto oneElement = [] {
        FDTModel<uchar> A;
        A.data[0] = 0;
        return A;
    };
    try {
        LEFileReader r;
        if (!r.Open(fn)) return oneElement();
        // Zero-filled beforehand, so missing header bytes read as zero. This is why the result of
        // ReadBytes is not checked.
        unsigned char head[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        r.ReadBytes(head, sizeof head);
        // Bytes 4 to 7 hold W. The type code in bytes 0 to 3 is skipped without being examined.
        const std::int32_t W = detail::LEInt32FromBytes(head + 4);
        // A short body is padded with zeros, but a header may not promise
        // more than a bounded number of bytes the file does not hold.
        if (W < 0 || W > r.Remaining() + kLoadFUCMaxPadding) return oneElement();
        FDTModel<uchar> A;
        Resize(A, W);
        // got may be smaller than W; the memset below then zeroes the unread tail. When got equals
        // W, it clears nothing.
        const std::size_t got = r.ReadBytes(A.data, static_cast<std::size_t>(W));
        std::memset(A.data + got, 0, static_cast<std::size_t>(W) - got);
        return A;
    } catch (...) {
        return oneElement();
    }
}

// An open or read failure gives 0, as does any exception. 0 is not one of the recognised codes.
std::int32_t GetTypeFastDAtA(const std::string& fn)
{
    try {
        LEFileReader r;
        std::int32_t code = 0;
        if (!r.Open(fn) || !r.ReadInt32(code)) return 0;
        return code;
    } catch (...) {
        return 0;
    }
}

// ------------------------------------------------------------------ 2-D

template <ImageFileElement T>
bool LoadF2DT_2(const std::string& fn, F2DTModel<T>& R)
{
    try {
        LEFileReader r;
        if (!r.Open(fn)) return false;
        std::int32_t code = 0, W = 0, H = 0;
        if (!ReadHeader(r, code, W, H)) return false;
        // Only the uchar instantiation compiles this branch, so a colour file read as int, float
        // or double falls through and is refused by the code check.
        if constexpr (std::is_same_v<T, uchar>) {
            if (code == kCodeRGBF2UC) {
                // The reader is closed before the file is opened again by name through
                // LoadRGBF2UC_2.
                r.Close();
                F2DTModel<uchar> IR, IG, IB, I;
                if (!LoadRGBF2UC_2(fn, IR, IG, IB, I)) return false;
                // R is replaced only after the colour load has succeeded. The three planes are
                // discarded.
                R = std::move(I);
                return true;
            }
        }
        if (code != GetFormat(R)) return false;
        std::int64_t n = 0;
        if (!HeaderCount2D(W, H, sizeof(T), n) || !BodyFits(r, n, sizeof(T))) return false;
        ResizeOrEmpty(R, W, H);
        // True only when all n elements were read.
        return r.ReadArray(R.data, static_cast<std::size_t>(n));
    } catch (...) {
        return false;
    }
}

template <ImageFileElement T>
bool LoadF2DT(const std::string& fn, F2DTModel<T>& R)
{
    try {
        // The inner function already catches everything; this wrapper adds a second catch around
        // the call.
        return LoadF2DT_2(fn, R);
    } catch (...) {
        return false;
    }
}

// The templates are defined only in this file, so these explicit instantiations are the element
// types other files can link against.
template bool LoadF2DT_2<uchar>(const std::string&, F2DTModel<uchar>&);
template bool LoadF2DT_2<int>(const std::string&, F2DTModel<int>&);
template bool LoadF2DT_2<float>(const std::string&, F2DTModel<float>&);
template bool LoadF2DT_2<double>(const std::string&, F2DTModel<double>&);
template bool LoadF2DT<uchar>(const std::string&, F2DTModel<uchar>&);
template bool LoadF2DT<int>(const std::string&, F2DTModel<int>&);
template bool LoadF2DT<float>(const std::string&, F2DTModel<float>&);
template bool LoadF2DT<double>(const std::string&, F2DTModel<double>&);

bool LoadF2CX_1(const std::string& fn, F2DTModel<CompX>& R)
{
    try {
        // The stream-based reader; apart from the reader, the steps are the same as in LoadF2CX_2.
        return LoadF2CXWith<LEStreamReader>(fn, R);
    } catch (...) {
        return false;
    }
}

bool LoadF2CX_2(const std::string& fn, F2DTModel<CompX>& R)
{
    try {
        return LoadF2CXWith<LEFileReader>(fn, R);
    } catch (...) {
        return false;
    }
}

// The plain name goes through the _2 form, that is, the toolkit's own file reader.
bool LoadF2CX(const std::string& fn, F2DTModel<CompX>& R)
{
    try {
        return LoadF2CX_2(fn, R);
    } catch (...) {
        return false;
    }
}

// Stream-reader form of the colour loader; the grey average is produced exactly as in the _2 form.
bool LoadRGBF2UC_1(const std::string& fn, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG, F2DTModel<uchar>& IB,
                   F2DTModel<uchar>& I)
{
    try {
        return LoadRGBF2UCWith<LEStreamReader>(fn, IR, IG, IB, I);
    } catch (...) {
        return false;
    }
}

bool LoadRGBF2UC_2(const std::string& fn, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG, F2DTModel<uchar>& IB,
                   F2DTModel<uchar>& I)
{
    try {
        return LoadRGBF2UCWith<LEFileReader>(fn, IR, IG, IB, I);
    } catch (...) {
        return false;
    }
}

bool LoadRGBF2UC(const std::string& fn, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG, F2DTModel<uchar>& IB,
                 F2DTModel<uchar>& I)
{
    try {
        return LoadRGBF2UC_2(fn, IR, IG, IB, I);
    } catch (...) {
        return false;
    }
}

bool SaveRGBF2UC_1(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
                   const std::string& fn)
{
    try {
        // Only IR's sizes go into the header, so only they must be non-negative.
        if (IR.W < 0 || IR.H < 0) return false;
        const std::int64_t n = static_cast<std::int64_t>(IR.W) * IR.H;
        // The green and blue planes are written with the red plane's size;
        // planes too small for it are refused rather than read past their end.
        auto holds = [n](const F2DTModel<uchar>& P) {
            // The comparison is on element counts, not shapes. Example: for a 4 x 3 red plane (n =
            // 12), a 2 x 5 plane (10) is refused, while a 6 x 2 plane (12) is accepted.
            return P.W >= 0 && P.H >= 0 && static_cast<std::int64_t>(P.W) * P.H >= n;
        };
        if (!holds(IG) || !holds(IB)) return false;
        LEStreamWriter w;
        // CreateNew, so an existing file is never overwritten by this form.
        if (!w.CreateNew(fn)) return false;
        bool ok = WriteColourPlanes(w, kCodeRGBF2UC, {IR.W, IR.H}, IR.data, IG.data, IB.data,
                                    static_cast<std::size_t>(n));
        ok = ok && w.Close();
        return ok;
    } catch (...) {
        return false;
    }
}

bool SaveRGBF2UC_2(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
                   const std::string& fn)
{
    try {
        // Unlike the _1 form, shapes must match exactly, not merely hold enough elements.
        if (IG.W != IR.W || IG.H != IR.H || IB.W != IR.W || IB.H != IR.H) return false;
        if (IR.W < 0 || IR.H < 0) return false;
        LEFileWriter w;
        // CreateReplacing overwrites an existing file.
        if (!w.CreateReplacing(fn)) return false;
        bool ok = WriteColourPlanes(w, kCodeRGBF2UC, {IR.W, IR.H}, IR.data, IG.data, IB.data,
                                    static_cast<std::size_t>(static_cast<std::int64_t>(IR.W) * IR.H));
        ok = ok && w.Close();
        return ok;
    } catch (...) {
        return false;
    }
}

bool SaveRGBF2UC(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
                 const std::string& fn)
{
    try {
        return SaveRGBF2UC_2(IR, IG, IB, fn);
    } catch (...) {
        return false;
    }
}

// ------------------------------------------------------------------ 3-D

template <VolumeFileElement T>
bool LoadF3DT_2(const std::string& fn, F3DTModel<T>& R)
{
    try {
        LEFileReader r;
        if (!r.Open(fn)) return false;
        std::int32_t code = 0, W = 0, H = 0, Z = 0;
        // GetFormat(R) selects the expected code from R's element type, so a file of another
        // element type is refused before any size is examined.
        if (!ReadHeader(r, code, W, H, Z) || code != GetFormat(R)) return false;
        std::int64_t n = 0;
        // A complex element is counted as the two doubles the file stores for it, whatever CompX's
        // size in memory.
        constexpr std::int64_t elemBytes = std::is_same_v<T, CompX> ? 2 * sizeof(double) : sizeof(T);
        if (!HeaderCount3D(W, H, Z, n) || !BodyFits(r, n, elemBytes)) return false;
        // Sizes are widened to 64 bits, which matches the integer type ResizeOrEmpty's zeroes will
        // have.
        ResizeOrEmpty(R, static_cast<std::int64_t>(W), static_cast<std::int64_t>(H), static_cast<std::int64_t>(Z));
        // Complex volumes are split into real and imaginary planes; every other element type is
        // read as a single block.
        if constexpr (std::is_same_v<T, CompX>)
            return ReadComplexPlanes(r, R.data, static_cast<std::size_t>(n));
        else
            return r.ReadArray(R.data, static_cast<std::size_t>(n));
    } catch (...) {
        return false;
    }
}

template <VolumeFileElement T>
bool LoadF3DT(const std::string& fn, F3DTModel<T>& R)
{
    try {
        return LoadF3DT_2(fn, R);
    } catch (...) {
        return false;
    }
}

template bool LoadF3DT_2<uchar>(const std::string&, F3DTModel<uchar>&);
template bool LoadF3DT_2<int>(const std::string&, F3DTModel<int>&);
template bool LoadF3DT_2<float>(const std::string&, F3DTModel<float>&);
template bool LoadF3DT_2<double>(const std::string&, F3DTModel<double>&);
template bool LoadF3DT_2<CompX>(const std::string&, F3DTModel<CompX>&);
template bool LoadF3DT<uchar>(const std::string&, F3DTModel<uchar>&);
template bool LoadF3DT<int>(const std::string&, F3DTModel<int>&);
template bool LoadF3DT<float>(const std::string&, F3DTModel<float>&);
template bool LoadF3DT<double>(const std::string&, F3DTModel<double>&);
template bool LoadF3DT<CompX>(const std::string&, F3DTModel<CompX>&);

bool LoadRGBF3UC(const std::string& fn, F3DTModel<uchar>& IR, F3DTModel<uchar>& IG, F3DTModel<uchar>& IB,
                 F3DTModel<uchar>& I)
{
    try {
        LEFileReader r;
        if (!r.Open(fn)) return false;
        std::int32_t code = 0, W = 0, H = 0, Z = 0;
        if (!ReadHeader(r, code, W, H, Z) || code != kCodeRGBF3UC) return false;
        std::int64_t n = 0;
        // Three bytes per element, one per colour plane, as in the 2-D colour loader.
        if (!HeaderCount3D(W, H, Z, n) || !BodyFits(r, n, 3)) return false;
        const std::int64_t w = W, h = H, z = Z;
        ResizeOrEmpty(IR, w, h, z);
        ResizeOrEmpty(IG, w, h, z);
        ResizeOrEmpty(IB, w, h, z);
        ResizeOrEmpty(I, w, h, z);
        const auto count = static_cast<std::size_t>(n);
        if (!r.ReadArray(IR.data, count) || !r.ReadArray(IG.data, count) || !r.ReadArray(IB.data, count))
            return false;
        // Computed after all three planes have been read, as in the 2-D loader.
        GreyAverage(IR, IG, IB, I, n);
        return true;
    } catch (...) {
        return false;
    }
}

bool SaveRGBF3UC(const F3DTModel<uchar>& IR, const F3DTModel<uchar>& IG, const F3DTModel<uchar>& IB,
                 const std::string& fn)
{
    try {
        // Every dimension of both other volumes must equal IR's. Any mismatch writes nothing.
        if (IG.W != IR.W || IG.H != IR.H || IG.Z != IR.Z || IB.W != IR.W || IB.H != IR.H || IB.Z != IR.Z)
            return false;
        // Sizes that a 32-bit header field cannot hold would give a file
        // that does not describe its own body.
        if (!Fits32(IR.W) || !Fits32(IR.H) || !Fits32(IR.Z)) return false;
        const std::int64_t n = IR.W * IR.H * IR.Z;
        LEFileWriter w;
        if (!w.CreateReplacing(fn)) return false;
        // The casts cannot change values, since Fits32 has already accepted each size.
        bool ok = WriteColourPlanes(w, kCodeRGBF3UC,
                                    {static_cast<std::int32_t>(IR.W), static_cast<std::int32_t>(IR.H),
                                     static_cast<std::int32_t>(IR.Z)},
                                    IR.data, IG.data, IB.data, static_cast<std::size_t>(n));
        ok = ok && w.Close();
        return ok;
    } catch (...) {
        return false;
    }
}

bool SaveF3CX(const F3DTModel<CompX>& I, const std::string& fn)
{
    try {
        // The same 32-bit limits as the colour saver, checked before the file is replaced.
        if (!Fits32(I.W) || !Fits32(I.H) || !Fits32(I.Z)) return false;
        const std::int64_t n = I.W * I.H * I.Z;
        LEFileWriter w;
        if (!w.CreateReplacing(fn)) return false;
        bool ok = detail::WriteArrayHeader(w, kCodeF3CX,
                                           {static_cast<std::int32_t>(I.W), static_cast<std::int32_t>(I.H),
                                            static_cast<std::int32_t>(I.Z)}) &&
                  detail::WriteArrayPlane(w, I.data, static_cast<std::size_t>(n));
        ok = ok && w.Close();
        return ok;
    } catch (...) {
        return false;
    }
}

bool RawToF3UC(const std::string& fn, int W, int H, int Z, F3DTModel<uchar>& I)
{
    try {
        ResizeOrEmpty(I, static_cast<std::int64_t>(W), static_cast<std::int64_t>(H), static_cast<std::int64_t>(Z));
        LEFileReader r;
        if (!r.Open(fn)) return false;
        // The byte count comes from the resized sizes. How many bytes ReadBytes actually read is
        // not checked, so a short file still gives true.
        r.ReadBytes(I.data, static_cast<std::size_t>(I.W * I.H * I.Z));
        return true;
    } catch (...) {
        return false;
    }
}

// ------------------------------------------------------------------ universal loader

namespace {

// Marker pairs asking the 8-bit mappings for the data's own window, and the
// (unused) excluded values passed with them.
constexpr double kAutoVMinD = 1.7976931348623157e+308;
constexpr double kAutoVMaxD = 2.2250738585072014e-308;
constexpr double kAutoVMinF = 3.4028234663852886e+38;
constexpr double kAutoVMaxF = 1.1754943508222875e-38;
constexpr double kAutoVMinI = 2147483647.0;
constexpr double kAutoVMaxI = -2147483648.0;
constexpr double kUnusedExcD = 2.2250738585072014e-308;
constexpr double kUnusedExcI = -2147483648.0;

// Each colour output receives its own copy of the grey image, so non-colour 2-D files still fill
// all three colour slots.
void GreyCopies(const F2DTModel<uchar>& I2UC, F2DTModel<uchar>& I2UCR, F2DTModel<uchar>& I2UCG,
                F2DTModel<uchar>& I2UCB)
{
    I2UCR = I2UC;
    I2UCB = I2UC;
    I2UCG = I2UC;
}

void MapTo8Bits(const F2DTModel<int>& I, F2DTModel<uchar>& R)
{
    // The marker pair passed as the window asks the mapping to derive it from the data. The
    // trailing false and value go with the marker pair, as the comment above describes.
    F2ItoF2UC(I, R, kAutoVMinI, kAutoVMaxI, false, kUnusedExcI);
}
void MapTo8Bits(const F2DTModel<float>& I, F2DTModel<uchar>& R)
{
    F2FtoF2UC(I, R, kAutoVMinF, kAutoVMaxF, false, kUnusedExcD);
}
void MapTo8Bits(const F2DTModel<double>& I, F2DTModel<uchar>& R)
{
    F2DtoF2UC(I, R, kAutoVMinD, kAutoVMaxD, false, kUnusedExcD);
}
// Only the real part is mapped. It is first copied into a double image, then mapped as a double
// image would be.
void MapTo8Bits(const F2DTModel<CompX>& I, F2DTModel<uchar>& R)
{
    F2DTModel<double> re;
    GetRe(I, re);
    MapTo8Bits(re, R);
}
void MapTo8Bits(const F3DTModel<CompX>& I, F3DTModel<uchar>& R)
{
    F3DTModel<double> re;
    GetRe(I, re);
    // The 3-D double mapping is called without any window arguments.
    F3DtoF3UC(re, R);
}

} // namespace

bool UniversalLoad(const std::string& fn, F2DTModel<uchar>& I2UC, F2DTModel<int>& I2I, F2DTModel<float>& I2F,
                   F2DTModel<double>& I2D, F2DTModel<CompX>& I2CX, F2DTModel<uchar>& I2UCR,
                   F2DTModel<uchar>& I2UCG, F2DTModel<uchar>& I2UCB, F3DTModel<uchar>& VolUC,
                   F3DTModel<int>& VolI, F3DTModel<float>& VolF, F3DTModel<double>& VolD,
                   F3DTModel<CompX>& VolCX, F3DTModel<uchar>& VolUCR, F3DTModel<uchar>& VolUCG,
                   F3DTModel<uchar>& VolUCB, std::int32_t& code)
{
    // Read outside the try, but GetTypeFastDAtA catches its own exceptions. code is therefore set
    // even when the file is missing (0) or the load fails.
    code = GetTypeFastDAtA(fn);
    try {
        // A 2-D load, its mapping to 8 bits and the grey copies.
        auto image = [&](auto& I, bool (*load)(const std::string&, std::remove_reference_t<decltype(I)>&)) {
            if (!load(fn, I)) return false;
            MapTo8Bits(I, I2UC);
            GreyCopies(I2UC, I2UCR, I2UCG, I2UCB);
            return true;
        };
        switch (code) {
        // An 8-bit image needs no mapping; only the grey copies are made.
        case 200:
            if (!LoadF2DT<uchar>(fn, I2UC)) return false;
            GreyCopies(I2UC, I2UCR, I2UCG, I2UCB);
            return true;
        case 201: return image(I2I, &LoadF2DT<int>);
        case 202: return image(I2F, &LoadF2DT<float>);
        case 203: return image(I2D, &LoadF2DT<double>);
        case 204: return image(I2CX, &LoadF2CX);
        // For a colour file the planes go straight into the colour outputs, and I2UC receives
        // their grey average. No grey copies are made.
        case 210: return LoadRGBF2UC(fn, I2UCR, I2UCG, I2UCB, I2UC);
        // An 8-bit volume is loaded into VolUC directly, with no mapping.
        case 300: return LoadF3DT<uchar>(fn, VolUC);
        case 301:
            if (!LoadF3DT<int>(fn, VolI)) return false;
            F3ItoF3UC(VolI, VolUC);
            return true;
        case 302:
            if (!LoadF3DT<float>(fn, VolF)) return false;
            F3FtoF3UC(VolF, VolUC);
            return true;
        case 303:
            if (!LoadF3DT<double>(fn, VolD)) return false;
            F3DtoF3UC(VolD, VolUC);
            return true;
        case 304:
            if (!LoadF3DT<CompX>(fn, VolCX)) return false;
            MapTo8Bits(VolCX, VolUC);
            return true;
        case 310: return LoadRGBF3UC(fn, VolUCR, VolUCG, VolUCB, VolUC);
        // Codes 0 (missing or short file) and 100 (1-D) land here as well.
        default: return false;
        }
    } catch (...) {
        return false;
    }
}

std::int32_t UniversalLoad(const std::string& fn, F2DTModel<uchar>& I2UC, F2DTModel<int>& I2I,
                           F2DTModel<float>& I2F, F2DTModel<double>& I2D, F2DTModel<CompX>& I2CX,
                           F2DTModel<uchar>& I2UCR, F2DTModel<uchar>& I2UCG, F2DTModel<uchar>& I2UCB,
                           F3DTModel<uchar>& VolUC, F3DTModel<int>& VolI, F3DTModel<float>& VolF,
                           F3DTModel<double>& VolD)
{
    // Unlike the newer form, this one returns the code read, whether or not the load succeeded.
    const std::int32_t code = GetTypeFastDAtA(fn);
    try {
        // The mapping runs whatever the load gave; a refused load leaves its
        // array as it was, and that is what gets mapped.
        switch (code) {
        // No load result is checked in this form. Each case goes on to its mapping whatever the
        // load returned.
        case 200:
            LoadF2DT<uchar>(fn, I2UC);
            GreyCopies(I2UC, I2UCR, I2UCG, I2UCB);
            break;
        case 201:
            LoadF2DT<int>(fn, I2I);
            MapTo8Bits(I2I, I2UC);
            GreyCopies(I2UC, I2UCR, I2UCG, I2UCB);
            break;
        case 202:
            LoadF2DT<float>(fn, I2F);
            MapTo8Bits(I2F, I2UC);
            GreyCopies(I2UC, I2UCR, I2UCG, I2UCB);
            break;
        case 203:
            LoadF2DT<double>(fn, I2D);
            MapTo8Bits(I2D, I2UC);
            GreyCopies(I2UC, I2UCR, I2UCG, I2UCB);
            break;
        case 204:
            LoadF2CX(fn, I2CX);
            MapTo8Bits(I2CX, I2UC);
            GreyCopies(I2UC, I2UCR, I2UCG, I2UCB);
            break;
        case 210: LoadRGBF2UC(fn, I2UCR, I2UCG, I2UCB, I2UC); break;
        case 300: LoadF3DT<uchar>(fn, VolUC); break;
        case 301:
            LoadF3DT<int>(fn, VolI);
            F3ItoF3UC(VolI, VolUC);
            break;
        case 302:
            LoadF3DT<float>(fn, VolF);
            F3FtoF3UC(VolF, VolUC);
            break;
        case 303:
            LoadF3DT<double>(fn, VolD);
            F3DtoF3UC(VolD, VolUC);
            break;
        // Codes 304 and 310 are not handled here and leave every output as it was.
        default: break;
        }
    } catch (...) {
    }
    // Reached even after an exception, since the empty catch above lets control fall through.
    return code;
}

} // namespace lumen
