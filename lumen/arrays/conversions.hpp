/// @file
/// @brief Element-type conversions of the array records, complex parts, and in-place normalisations.
///
/// Every conversion resizes R to I's dimensions (discarding R's old contents;
/// an R that already has those dimensions keeps its storage), writes every
/// element in linear order from the element at the same index of I, and
/// returns true. Sizes and element counts are taken in 64 bits. The kinds of conversion:
///   exact / nearest  8-bit to anything, int to floating point (int to float
///                    rounds to nearest, ties to even), float to double,
///                    real v to the complex (v, 0)
///   to float         from double through DoubletoFloat (overflow saturates at
///                    +-3.4028234663852886e+38, NaN stays NaN)
///   to int           truncation toward zero saturated at -2147483648 ...
///                    2147483647 (a float is widened first); NaN gives 0
///   stretch to 8 bits  one pass finds min and max (NaN never takes part),
///                    factor = 255 / (max - min) is computed once, and each
///                    element becomes the integer part of (v - min) * factor,
///                    so the maximum may land on 254 when the factor is
///                    inexact. For float sources the factor is rounded to
///                    single precision. A constant input (max = min) stores 0
///                    everywhere; a NaN element stores 0.
///   stretch to 16 bits  F2FtoF2I_2: ((v - min) / range) * 65535 with range
///                    rounded to single precision, clamped to 0 ... 65535 and
///                    truncated. A constant input stores 0; NaN stores 0.
///
/// Blocked volumes (SuperF3DTModel) are converted block by block; their element
/// at linear position p is addressed as the record defines.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

// ------------------------------------------------------------------ 2-D images

/// @brief Converts an 8-bit image into an int image, exactly.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F2UCToF2I(const F2DTModel<uchar>& I, F2DTModel<int>& R);
/// @brief Converts an 8-bit image into a float image, exactly.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F2UCtoF2F(const F2DTModel<uchar>& I, F2DTModel<float>& R);
/// @brief Converts an 8-bit image into a double image, exactly.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F2UCToF2D(const F2DTModel<uchar>& I, F2DTModel<double>& R);
/// @brief Converts an 8-bit image into a complex image, each value v becoming the complex (v, 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F2UCToF2CX(const F2DTModel<uchar>& I, F2DTModel<CompX>& R);
/// @brief Converts an int image into a float image, to the nearest float, ties to even.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F2ItoF2F(const F2DTModel<int>& I, F2DTModel<float>& R);
/// @brief Converts an int image into a double image, exactly.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F2ItoF2D(const F2DTModel<int>& I, F2DTModel<double>& R);
/// @brief Converts a float image into a double image, exactly.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F2FtoF2D(const F2DTModel<float>& I, F2DTModel<double>& R);
/// @brief Converts a double image into a complex image, each value v becoming the complex (v, 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F2DToF2CX(const F2DTModel<double>& I, F2DTModel<CompX>& R);
/// @brief Converts a double image into a float image, through DoubletoFloat (overflow saturates at the largest float, NaN stays NaN).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F2DtoF2F(const F2DTModel<double>& I, F2DTModel<float>& R);
/// @brief Converts a double image into an int image, truncated toward zero and saturated to the int range (NaN gives 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F2DtoF2I(const F2DTModel<double>& I, F2DTModel<int>& R);
/// @brief Converts a float image into an int image, truncated toward zero and saturated to the int range (NaN gives 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F2FtoF2I(const F2DTModel<float>& I, F2DTModel<int>& R);
/// @brief Stretches a float image from its own minimum ... maximum onto 0 ... 65535, a 16-bit
/// grey image held in ints: ((v - min) / range) * 65535 with the range rounded to single precision,
/// clamped and truncated; a constant input or a NaN element gives 0.
/// @param I the source
/// @param R the result, resized to I's dimensions
/// @return true
bool F2FtoF2I_2(const F2DTModel<float>& I, F2DTModel<int>& R);

/// @{
/// @brief Real part, imaginary part or modulus sqrt(re*re + im*im) of each element (the modulus is
/// not rescaled, so one whose square overflows is infinite).
/// @param I the complex array
/// @param R the result, resized to I's dimensions
/// @return true
bool GetRe(const F2DTModel<CompX>& I, F2DTModel<double>& R);
bool GetIm(const F2DTModel<CompX>& I, F2DTModel<double>& R);
bool GetMod(const F2DTModel<CompX>& I, F2DTModel<double>& R);
/// @}

// ------------------------------------------------------------------ 3-D volumes

/// @brief Converts an 8-bit volume into an int volume, exactly.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F3UCToF3I(const F3DTModel<uchar>& I, F3DTModel<int>& R);
/// @brief Converts an 8-bit volume into a float volume, exactly.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F3UCtoF3F(const F3DTModel<uchar>& I, F3DTModel<float>& R);
/// @brief Converts an 8-bit volume into a double volume, exactly.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F3UCToF3D(const F3DTModel<uchar>& I, F3DTModel<double>& R);
/// @brief Converts an 8-bit volume into a complex volume, each value v becoming the complex (v, 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F3UCToF3CX(const F3DTModel<uchar>& I, F3DTModel<CompX>& R);
/// @brief Converts an int volume into an 8-bit volume, stretched from its own minimum ... maximum onto 0 ... 255 (a constant input or a NaN element gives 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F3ItoF3UC(const F3DTModel<int>& I, F3DTModel<uchar>& R);  // stretch
/// @brief Converts an int volume into a float volume, to the nearest float, ties to even.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F3ItoF3F(const F3DTModel<int>& I, F3DTModel<float>& R);
/// @brief Converts an int volume into a double volume, exactly.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F3ItoF3D(const F3DTModel<int>& I, F3DTModel<double>& R);
/// @brief Converts a float volume into an 8-bit volume, stretched from its own minimum ... maximum onto 0 ... 255 (a constant input or a NaN element gives 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F3FtoF3UC(const F3DTModel<float>& I, F3DTModel<uchar>& R);  // stretch
/// @brief Converts a float volume into an int volume, truncated toward zero and saturated to the int range (NaN gives 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F3FtoF3I(const F3DTModel<float>& I, F3DTModel<int>& R);
/// @brief Converts a float volume into a double volume, exactly.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F3FtoF3D(const F3DTModel<float>& I, F3DTModel<double>& R);
/// @brief Converts a double volume into an 8-bit volume, stretched from its own minimum ... maximum onto 0 ... 255 (a constant input or a NaN element gives 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F3DtoF3UC(const F3DTModel<double>& I, F3DTModel<uchar>& R);  // stretch
/// @brief Converts a double volume into an int volume, truncated toward zero and saturated to the int range (NaN gives 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F3DtoF3I(const F3DTModel<double>& I, F3DTModel<int>& R);
/// @brief Converts a double volume into a float volume, through DoubletoFloat (overflow saturates at the largest float, NaN stays NaN).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool F3DtoF3F(const F3DTModel<double>& I, F3DTModel<float>& R);

/// @{
/// @brief Real part, imaginary part or modulus of each element of a complex volume, as for images.
/// @param I the complex volume
/// @param R the result, resized to I's dimensions
/// @return true
bool GetRe(const F3DTModel<CompX>& I, F3DTModel<double>& R);
bool GetIm(const F3DTModel<CompX>& I, F3DTModel<double>& R);
bool GetMod(const F3DTModel<CompX>& I, F3DTModel<double>& R);
/// @}

// ------------------------------------------------------------------ blocked volumes

/// @brief Converts an 8-bit blocked volume into an int blocked volume, exactly.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool SF3UCtoSF3I(const SuperF3DTModel<uchar>& I, SuperF3DTModel<int>& R);
/// @brief Converts an 8-bit blocked volume into a float blocked volume, exactly.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool SF3UCtoSF3F(const SuperF3DTModel<uchar>& I, SuperF3DTModel<float>& R);
/// @brief Converts an 8-bit blocked volume into a double blocked volume, exactly.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool SF3UCtoSF3D(const SuperF3DTModel<uchar>& I, SuperF3DTModel<double>& R);
/// @brief Converts an 8-bit blocked volume into a complex blocked volume, each value v becoming the complex (v, 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool SF3UCtoSF3CX(const SuperF3DTModel<uchar>& I, SuperF3DTModel<CompX>& R);
/// @brief Converts an int blocked volume into an 8-bit blocked volume, stretched from its own minimum ... maximum onto 0 ... 255 (a constant input or a NaN element gives 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool SF3ItoSF3UC(const SuperF3DTModel<int>& I, SuperF3DTModel<uchar>& R);  // stretch
/// @brief Converts an int blocked volume into a float blocked volume, to the nearest float, ties to even.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool SF3ItoSF3F(const SuperF3DTModel<int>& I, SuperF3DTModel<float>& R);
/// @brief Converts an int blocked volume into a double blocked volume, exactly.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool SF3ItoSF3D(const SuperF3DTModel<int>& I, SuperF3DTModel<double>& R);
/// @brief Converts a float blocked volume into an 8-bit blocked volume, stretched from its own minimum ... maximum onto 0 ... 255 (a constant input or a NaN element gives 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool SF3FtoSF3UC(const SuperF3DTModel<float>& I, SuperF3DTModel<uchar>& R);  // stretch
/// @brief Converts a float blocked volume into an int blocked volume, truncated toward zero and saturated to the int range (NaN gives 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool SF3FtoSF3I(const SuperF3DTModel<float>& I, SuperF3DTModel<int>& R);
/// @brief Converts a float blocked volume into a double blocked volume, exactly.
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool SF3FtoSF3D(const SuperF3DTModel<float>& I, SuperF3DTModel<double>& R);
/// @brief Converts a double blocked volume into an 8-bit blocked volume, stretched from its own minimum ... maximum onto 0 ... 255 (a constant input or a NaN element gives 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool SF3DtoSF3UC(const SuperF3DTModel<double>& I, SuperF3DTModel<uchar>& R);  // stretch
/// @brief Converts a double blocked volume into an int blocked volume, truncated toward zero and saturated to the int range (NaN gives 0).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool SF3DtoSF3I(const SuperF3DTModel<double>& I, SuperF3DTModel<int>& R);
/// @brief Converts a double blocked volume into a float blocked volume, through DoubletoFloat (overflow saturates at the largest float, NaN stays NaN).
/// @param I the source
/// @param R the result, resized to I's dimensions (storage kept when they already match)
/// @return true
bool SF3DtoSF3F(const SuperF3DTModel<double>& I, SuperF3DTModel<float>& R);

/// @{
/// @brief Real part, imaginary part or modulus of each element of a complex volume, as for images.
/// @param I the complex volume
/// @param R the result, resized to I's dimensions
/// @return true
bool GetRe(const SuperF3DTModel<CompX>& I, SuperF3DTModel<double>& R);
bool GetIm(const SuperF3DTModel<CompX>& I, SuperF3DTModel<double>& R);
bool GetMod(const SuperF3DTModel<CompX>& I, SuperF3DTModel<double>& R);
/// @}

// ------------------------------------------------------------------ 1-D

/// @brief Stretches a 1-D double array from its own minimum ... maximum onto 0 ... 255.
/// @param I the values
/// @param R the levels, resized to I's width
/// @return true
bool FDtoFUC(const FDTModel<double>& I, FDTModel<uchar>& R);

// ------------------------------------------------------------------ complex range

/// @{
/// @brief Smallest and largest real part (imaginary parts are not looked at).
///
/// VMAX starts at -1.7976931348623157e+308 and VMIN at 1.7976931348623157e+308,
/// so an empty array leaves them there.
/// @param I the complex array
/// @param VMIN receives the smallest real part
/// @param VMAX receives the largest real part
/// @return true
bool GetMinMaxCompX(const F2DTModel<CompX>& I, double& VMIN, double& VMAX);
bool GetMinMaxCompX(const F3DTModel<CompX>& I, double& VMIN, double& VMAX);
bool GetMinMaxCompX(const SuperF3DTModel<CompX>& I, double& VMIN, double& VMAX);
/// @}

// ------------------------------------------------------------------ in-place normalisations

/// @brief Normalises in place: v becomes (v - min) / (max - min).
/// @param I the image
/// @return false, I unchanged, when max = min; true otherwise
bool NormEntre0et1(F2DTModel<double>& I);

/// @brief Stretches in place: v becomes ((v - min) * 255) / (max - min), truncated, so the
/// maximum maps to exactly 255.
/// @param I the image
/// @return false, I unchanged, when max = min; true otherwise
bool Norm(F2DTModel<uchar>& I);

/// @brief Stretches a colour image in place by the range of its grey mean.
///
/// The range of (IB + IG + IR) / 3 (integer division) is stretched onto
/// 0 ... 255 and that stretch is applied to each plane, clamped to 0 ... 255
/// (a channel may lie outside the grey range).
/// @param IR first plane
/// @param IG second plane
/// @param IB third plane
/// @return false, planes unchanged, when the grey image is constant or when IG or IB holds
///         fewer elements than IR; true otherwise
bool Norm(F2DTModel<uchar>& IR, F2DTModel<uchar>& IG, F2DTModel<uchar>& IB);

/// @brief Subtracts the mean in place (summed in linear order in double precision).
/// @param I the image
/// @return false when the element count is not positive; true otherwise
bool CorrMoy(F2DTModel<double>& I);

} // namespace lumen
