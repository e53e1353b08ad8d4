/// @file
/// @brief The toolkit's own binary array files.
///
/// A file is a header of 32-bit little-endian signed integers (the type code,
/// then W, then H and Z as the array has them) followed at once by the
/// elements in block order, little-endian:
///   100 1-D uchar                   200..203 2-D uchar/int/float/double
///   204 2-D CompX (all real parts, then all imaginary parts)
///   210 2-D colour (red plane, green plane, blue plane of W*H bytes)
///   300..304 3-D in the 2-D order   310 3-D colour (three planes)
/// Raw volumes (RawToF3UC) have no header at all.
///
/// Every function reports failure through its result and closes whatever it
/// opened on every path. Sizes read from a file are checked before anything
/// is allocated: a negative size, an element count that overflows, or a
/// header promising more elements than the file holds is a failed load that
/// leaves the outputs untouched (LoadFUC alone pads a short body with zeros).
///
/// Functions ending in _1 go through the standard C++ file streams, those
/// ending in _2 through the toolkit's own little-endian reader and writer;
/// both read and write the same bytes. The plain names call the _2 form.
#pragma once

#include <cstdint>
#include <string>

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/element_sets.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// Element types of the 2-D array files.
template <class T>
concept ImageFileElement = OneOf<T, uchar, int, float, double>;

/// Element types of the 3-D array files.
template <class T>
concept VolumeFileElement = OneOf<T, uchar, int, float, double, CompX>;

/// Writes code 100, W and the W bytes of I. Never replaces an existing file:
/// false if fn exists (the file keeps its contents) or on any failure.
bool SaveFUC(const FDTModel<uchar>& I, const std::string& fn);

/// @{
/// Reads a 1-D byte file. The type code is not examined; missing header or
/// body bytes count as zero. A missing file, a negative count, a count that
/// cannot be allocated, or a count exceeding the file's body by more than
/// kLoadFUCMaxPadding bytes gives a one-element array.
FDTModel<uchar> LoadFUC(const std::string& fn);
inline constexpr std::int64_t kLoadFUCMaxPadding = std::int64_t(1) << 24;
/// @}

/// The first 32-bit integer of the file; 0 if it is missing, unreadable or
/// shorter than 4 bytes.
std::int32_t GetTypeFastDAtA(const std::string& fn);

/// @{
/// 2-D images of uchar, int, float or double (codes 200..203). A colour file
/// (210) read as uchar gives its grey average image. A file of another code
/// is refused with R untouched.
template <ImageFileElement T>
bool LoadF2DT_2(const std::string& fn, F2DTModel<T>& R);
template <ImageFileElement T>
bool LoadF2DT(const std::string& fn, F2DTModel<T>& R);
/// @}

/// @{
/// 3-D volumes of uchar, int, float, double or CompX (codes 300..304).
template <VolumeFileElement T>
bool LoadF3DT_2(const std::string& fn, F3DTModel<T>& R);
template <VolumeFileElement T>
bool LoadF3DT(const std::string& fn, F3DTModel<T>& R);
/// @}

/// @{
/// 2-D complex images (code 204).
bool LoadF2CX_1(const std::string& fn, F2DTModel<CompX>& R);
bool LoadF2CX_2(const std::string& fn, F2DTModel<CompX>& R);
bool LoadF2CX(const std::string& fn, F2DTModel<CompX>& R);
/// @}

/// @{
/// 2-D colour images (code 210): the three planes and their grey average
/// I = (IR + IG + IB) / 3, truncated.
bool LoadRGBF2UC_1(const std::string& fn, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG, F2DTModel<uchar>& IB,
                   F2DTModel<uchar>& I);
bool LoadRGBF2UC_2(const std::string& fn, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG, F2DTModel<uchar>& IB,
                   F2DTModel<uchar>& I);
bool LoadRGBF2UC(const std::string& fn, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG, F2DTModel<uchar>& IB,
                 F2DTModel<uchar>& I);
/// @}

/// @{
/// Writes a colour image (code 210) with IR's W and H. The _1 form never
/// replaces an existing file and refuses planes IG, IB holding fewer than
/// W*H elements; the _2 form (and the plain name) replaces an existing file
/// and refuses planes whose W or H differ from IR's.
bool SaveRGBF2UC_1(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
                   const std::string& fn);
bool SaveRGBF2UC_2(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
                   const std::string& fn);
bool SaveRGBF2UC(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
                 const std::string& fn);
/// @}

/// @{
/// 3-D colour volumes (code 310). The saver replaces an existing file.
bool LoadRGBF3UC(const std::string& fn, F3DTModel<uchar>& IR, F3DTModel<uchar>& IG, F3DTModel<uchar>& IB,
                 F3DTModel<uchar>& I);
bool SaveRGBF3UC(const F3DTModel<uchar>& IR, const F3DTModel<uchar>& IG, const F3DTModel<uchar>& IB,
                 const std::string& fn);
/// @}

/// Writes a complex volume (code 304): every real part, then every imaginary
/// part. Replaces an existing file.
bool SaveF3CX(const F3DTModel<CompX>& I, const std::string& fn);

/// Reads a headerless W x H x Z byte volume. I is resized first in any case;
/// a missing file gives false; a short file fills what it holds and the rest
/// of I stays as Resize left it.
bool RawToF3UC(const std::string& fn, int W, int H, int Z, F3DTModel<uchar>& I);

/// Loads any typed-array file by its type code and maps it to 8 bits:
/// I2UC (2-D) or VolUC (3-D) receives the 8-bit form; for 2-D files other
/// than colour, I2UCR/G/B receive grey copies of I2UC. code receives the type
/// code (0 for a missing file). False for an unknown code or a failed load.
bool UniversalLoad(const std::string& fn, F2DTModel<uchar>& I2UC, F2DTModel<int>& I2I, F2DTModel<float>& I2F,
                   F2DTModel<double>& I2D, F2DTModel<CompX>& I2CX, F2DTModel<uchar>& I2UCR,
                   F2DTModel<uchar>& I2UCG, F2DTModel<uchar>& I2UCB, F3DTModel<uchar>& VolUC,
                   F3DTModel<int>& VolI, F3DTModel<float>& VolF, F3DTModel<double>& VolD,
                   F3DTModel<CompX>& VolCX, F3DTModel<uchar>& VolUCR, F3DTModel<uchar>& VolUCG,
                   F3DTModel<uchar>& VolUCB, std::int32_t& code);

/// The older form: codes 200..204, 210 and 300..303 only; the mapping to 8 bits
/// runs whatever the load gave. Returns the type code read.
std::int32_t UniversalLoad(const std::string& fn, F2DTModel<uchar>& I2UC, F2DTModel<int>& I2I,
                           F2DTModel<float>& I2F, F2DTModel<double>& I2D, F2DTModel<CompX>& I2CX,
                           F2DTModel<uchar>& I2UCR, F2DTModel<uchar>& I2UCG, F2DTModel<uchar>& I2UCB,
                           F3DTModel<uchar>& VolUC, F3DTModel<int>& VolI, F3DTModel<float>& VolF,
                           F3DTModel<double>& VolD);

} // namespace lumen
