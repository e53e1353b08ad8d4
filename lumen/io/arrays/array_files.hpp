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
/// @param I the array
/// @param fn file name; must not exist yet
/// @return true when the file was written; false otherwise
bool SaveFUC(const FDTModel<uchar>& I, const std::string& fn);

/// @{
/// Reads a 1-D byte file. The type code is not examined; missing header or
/// body bytes count as zero. A missing file, a negative count, a count that
/// cannot be allocated, or a count exceeding the file's body by more than
/// kLoadFUCMaxPadding bytes gives a one-element array.
/// @param fn file name
/// @return the array; one zero element on failure
FDTModel<uchar> LoadFUC(const std::string& fn);
inline constexpr std::int64_t kLoadFUCMaxPadding = std::int64_t(1) << 24;
/// @}

/// The first 32-bit integer of the file; 0 if it is missing, unreadable or
/// shorter than 4 bytes.
/// @param fn file name
/// @return the type code; 0 as above
std::int32_t GetTypeFastDAtA(const std::string& fn);

/// @{
/// 2-D images of uchar, int, float or double (codes 200..203). A colour file
/// (210) read as uchar gives its grey average image. A file of another code
/// is refused with R untouched.
/// @param fn file name
/// @param R the image, resized to the file's W x H
/// @return false, R untouched, for a missing or unreadable file, another code or a size the file cannot hold;
///         true otherwise
template <ImageFileElement T>
bool LoadF2DT_2(const std::string& fn, F2DTModel<T>& R);
template <ImageFileElement T>
bool LoadF2DT(const std::string& fn, F2DTModel<T>& R);
/// @}

/// @{
/// 3-D volumes of uchar, int, float, double or CompX (codes 300..304).
/// @param fn file name
/// @param R the volume, resized to the file's W x H x Z
/// @return false, R untouched, for a missing or unreadable file, another code or a size the file cannot hold;
///         true otherwise
template <VolumeFileElement T>
bool LoadF3DT_2(const std::string& fn, F3DTModel<T>& R);
template <VolumeFileElement T>
bool LoadF3DT(const std::string& fn, F3DTModel<T>& R);
/// @}

/// @{
/// 2-D complex images (code 204).
/// @param fn file name
/// @param R the image, resized to the file's W x H
/// @return false, R untouched, for a missing or unreadable file, another code or a size the file cannot hold;
///         true otherwise
bool LoadF2CX_1(const std::string& fn, F2DTModel<CompX>& R);
bool LoadF2CX_2(const std::string& fn, F2DTModel<CompX>& R);
bool LoadF2CX(const std::string& fn, F2DTModel<CompX>& R);
/// @}

/// @{
/// 2-D colour images (code 210): the three planes and their grey average
/// I = (IR + IG + IB) / 3, truncated.
/// @param fn file name
/// @param IR red plane, resized to the file's W x H
/// @param IG green plane, resized likewise
/// @param IB blue plane, resized likewise
/// @param I grey average, resized likewise
/// @return false, planes untouched, for a missing or unreadable file, another code or a size the file cannot
///         hold; true otherwise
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
/// @param IR red plane; its W and H are written
/// @param IG green plane
/// @param IB blue plane
/// @param fn file name
/// @return true when the file was written; false when refused as above or on any failure
bool SaveRGBF2UC_1(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
                   const std::string& fn);
bool SaveRGBF2UC_2(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
                   const std::string& fn);
bool SaveRGBF2UC(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
                 const std::string& fn);
/// @}

/// @{
/// 3-D colour volumes (code 310). The saver replaces an existing file.
///
/// LoadRGBF3UC reads the three planes and their grey average I = (IR + IG + IB) / 3, truncated.
/// @param fn file name
/// @param IR red volume, resized to the file's W x H x Z
/// @param IG green volume, resized likewise
/// @param IB blue volume, resized likewise
/// @param I grey average, resized likewise
/// @return false, volumes untouched, for a missing or unreadable file, another code or a size the file cannot
///         hold; true otherwise
bool LoadRGBF3UC(const std::string& fn, F3DTModel<uchar>& IR, F3DTModel<uchar>& IG, F3DTModel<uchar>& IB,
                 F3DTModel<uchar>& I);
/// Writes a colour volume (code 310) with IR's sizes, replacing an existing file.
/// @param IR red volume
/// @param IG green volume, of IR's size
/// @param IB blue volume, of IR's size
/// @param fn file name
/// @return true when the file was written; false when the sizes differ or exceed 32 bits, or on any failure
bool SaveRGBF3UC(const F3DTModel<uchar>& IR, const F3DTModel<uchar>& IG, const F3DTModel<uchar>& IB,
                 const std::string& fn);
/// @}

/// Writes a complex volume (code 304): every real part, then every imaginary
/// part. Replaces an existing file.
/// @param I the volume
/// @param fn file name
/// @return true when the file was written; false when a size exceeds 32 bits or on any failure
bool SaveF3CX(const F3DTModel<CompX>& I, const std::string& fn);

/// Reads a headerless W x H x Z byte volume. I is resized first in any case;
/// a missing file gives false; a short file fills what it holds and the rest
/// of I stays as Resize left it.
/// @param fn file name
/// @param W width
/// @param H height
/// @param Z depth
/// @param I the volume, resized to W x H x Z
/// @return false for a missing file; true otherwise
bool RawToF3UC(const std::string& fn, int W, int H, int Z, F3DTModel<uchar>& I);

/// Loads any typed-array file by its type code and maps it to 8 bits:
/// I2UC (2-D) or VolUC (3-D) receives the 8-bit form; for 2-D files other
/// than colour, I2UCR/G/B receive grey copies of I2UC. code receives the type
/// code (0 for a missing file). False for an unknown code or a failed load.
/// @param fn file name
/// @param I2UC 8-bit form of a 2-D file (the image itself for code 200, the grey average for 210)
/// @param I2I int image (code 201)
/// @param I2F float image (code 202)
/// @param I2D double image (code 203)
/// @param I2CX complex image (code 204; its real part is mapped)
/// @param I2UCR red plane (code 210), else a copy of I2UC
/// @param I2UCG green plane (code 210), else a copy of I2UC
/// @param I2UCB blue plane (code 210), else a copy of I2UC
/// @param VolUC 8-bit form of a 3-D file (the volume itself for code 300, the grey average for 310)
/// @param VolI int volume (code 301)
/// @param VolF float volume (code 302)
/// @param VolD double volume (code 303)
/// @param VolCX complex volume (code 304; its real part is mapped)
/// @param VolUCR red volume (code 310)
/// @param VolUCG green volume (code 310)
/// @param VolUCB blue volume (code 310)
/// @param code receives the type code; 0 for a missing file
/// @return true when the file was loaded; false for an unknown code or a failed load
bool UniversalLoad(const std::string& fn, F2DTModel<uchar>& I2UC, F2DTModel<int>& I2I, F2DTModel<float>& I2F,
                   F2DTModel<double>& I2D, F2DTModel<CompX>& I2CX, F2DTModel<uchar>& I2UCR,
                   F2DTModel<uchar>& I2UCG, F2DTModel<uchar>& I2UCB, F3DTModel<uchar>& VolUC,
                   F3DTModel<int>& VolI, F3DTModel<float>& VolF, F3DTModel<double>& VolD,
                   F3DTModel<CompX>& VolCX, F3DTModel<uchar>& VolUCR, F3DTModel<uchar>& VolUCG,
                   F3DTModel<uchar>& VolUCB, std::int32_t& code);

/// The older form: codes 200..204, 210 and 300..303 only; the mapping to 8 bits
/// runs whatever the load gave. Returns the type code read.
/// @param fn file name
/// @param I2UC 8-bit form of a 2-D file (the image itself for code 200, the grey average for 210)
/// @param I2I int image (code 201)
/// @param I2F float image (code 202)
/// @param I2D double image (code 203)
/// @param I2CX complex image (code 204; its real part is mapped)
/// @param I2UCR red plane (code 210), else a copy of I2UC
/// @param I2UCG green plane (code 210), else a copy of I2UC
/// @param I2UCB blue plane (code 210), else a copy of I2UC
/// @param VolUC 8-bit form of a 3-D file (the volume itself for code 300)
/// @param VolI int volume (code 301)
/// @param VolF float volume (code 302)
/// @param VolD double volume (code 303)
/// @return the type code; 0 for a missing file
std::int32_t UniversalLoad(const std::string& fn, F2DTModel<uchar>& I2UC, F2DTModel<int>& I2I,
                           F2DTModel<float>& I2F, F2DTModel<double>& I2D, F2DTModel<CompX>& I2CX,
                           F2DTModel<uchar>& I2UCR, F2DTModel<uchar>& I2UCG, F2DTModel<uchar>& I2UCB,
                           F3DTModel<uchar>& VolUC, F3DTModel<int>& VolI, F3DTModel<float>& VolF,
                           F3DTModel<double>& VolD);

} // namespace lumen
