// Element-type conversions of the array records, complex parts, and in-place
// normalisations.
//
// Every conversion resizes R to I's dimensions (discarding R's old contents;
// an R that already has those dimensions keeps its storage), writes every
// element in linear order from the element at the same index of I, and
// returns true. Sizes and element counts are taken in 64 bits. The kinds of conversion:
//   exact / nearest  8-bit to anything, int to floating point (int to float
//                    rounds to nearest, ties to even), float to double,
//                    real v to the complex (v, 0)
//   to float         from double through DoubletoFloat (overflow saturates at
//                    +-3.4028234663852886e+38, NaN stays NaN)
//   to int           truncation toward zero saturated at -2147483648 ...
//                    2147483647 (a float is widened first); NaN gives 0
//   stretch to 8 bits  one pass finds min and max (NaN never takes part),
//                    factor = 255 / (max - min) is computed once, and each
//                    element becomes the integer part of (v - min) * factor,
//                    so the maximum may land on 254 when the factor is
//                    inexact. For float sources the factor is rounded to
//                    single precision. A constant input (max = min) stores 0
//                    everywhere; a NaN element stores 0.
//   stretch to 16 bits  F2FtoF2I_2: ((v - min) / range) * 65535 with range
//                    rounded to single precision, clamped to 0 ... 65535 and
//                    truncated. A constant input stores 0; NaN stores 0.
//
// Blocked volumes (SuperF3DTModel) are converted block by block; their element
// at linear position p is addressed as the record defines.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

// ------------------------------------------------------------------ 2-D images

bool F2UCToF2I(const F2DTModel<uchar>& I, F2DTModel<int>& R);
bool F2UCtoF2F(const F2DTModel<uchar>& I, F2DTModel<float>& R);
bool F2UCToF2D(const F2DTModel<uchar>& I, F2DTModel<double>& R);
bool F2UCToF2CX(const F2DTModel<uchar>& I, F2DTModel<CompX>& R);
bool F2ItoF2F(const F2DTModel<int>& I, F2DTModel<float>& R);
bool F2ItoF2D(const F2DTModel<int>& I, F2DTModel<double>& R);
bool F2FtoF2D(const F2DTModel<float>& I, F2DTModel<double>& R);
bool F2DToF2CX(const F2DTModel<double>& I, F2DTModel<CompX>& R);
bool F2DtoF2F(const F2DTModel<double>& I, F2DTModel<float>& R);
bool F2DtoF2I(const F2DTModel<double>& I, F2DTModel<int>& R);
bool F2FtoF2I(const F2DTModel<float>& I, F2DTModel<int>& R);
// Stretch of min ... max onto 0 ... 65535 (a 16-bit grey image held in ints).
bool F2FtoF2I_2(const F2DTModel<float>& I, F2DTModel<int>& R);

// Real part, imaginary part and modulus sqrt(re*re + im*im) (not rescaled, so
// a modulus whose square overflows is infinite).
bool GetRe(const F2DTModel<CompX>& I, F2DTModel<double>& R);
bool GetIm(const F2DTModel<CompX>& I, F2DTModel<double>& R);
bool GetMod(const F2DTModel<CompX>& I, F2DTModel<double>& R);

// ------------------------------------------------------------------ 3-D volumes

bool F3UCToF3I(const F3DTModel<uchar>& I, F3DTModel<int>& R);
bool F3UCtoF3F(const F3DTModel<uchar>& I, F3DTModel<float>& R);
bool F3UCToF3D(const F3DTModel<uchar>& I, F3DTModel<double>& R);
bool F3UCToF3CX(const F3DTModel<uchar>& I, F3DTModel<CompX>& R);
bool F3ItoF3UC(const F3DTModel<int>& I, F3DTModel<uchar>& R);  // stretch
bool F3ItoF3F(const F3DTModel<int>& I, F3DTModel<float>& R);
bool F3ItoF3D(const F3DTModel<int>& I, F3DTModel<double>& R);
bool F3FtoF3UC(const F3DTModel<float>& I, F3DTModel<uchar>& R);  // stretch
bool F3FtoF3I(const F3DTModel<float>& I, F3DTModel<int>& R);
bool F3FtoF3D(const F3DTModel<float>& I, F3DTModel<double>& R);
bool F3DtoF3UC(const F3DTModel<double>& I, F3DTModel<uchar>& R);  // stretch
bool F3DtoF3I(const F3DTModel<double>& I, F3DTModel<int>& R);
bool F3DtoF3F(const F3DTModel<double>& I, F3DTModel<float>& R);

bool GetRe(const F3DTModel<CompX>& I, F3DTModel<double>& R);
bool GetIm(const F3DTModel<CompX>& I, F3DTModel<double>& R);
bool GetMod(const F3DTModel<CompX>& I, F3DTModel<double>& R);

// ------------------------------------------------------------------ blocked volumes

bool SF3UCtoSF3I(const SuperF3DTModel<uchar>& I, SuperF3DTModel<int>& R);
bool SF3UCtoSF3F(const SuperF3DTModel<uchar>& I, SuperF3DTModel<float>& R);
bool SF3UCtoSF3D(const SuperF3DTModel<uchar>& I, SuperF3DTModel<double>& R);
bool SF3UCtoSF3CX(const SuperF3DTModel<uchar>& I, SuperF3DTModel<CompX>& R);
bool SF3ItoSF3UC(const SuperF3DTModel<int>& I, SuperF3DTModel<uchar>& R);  // stretch
bool SF3ItoSF3F(const SuperF3DTModel<int>& I, SuperF3DTModel<float>& R);
bool SF3ItoSF3D(const SuperF3DTModel<int>& I, SuperF3DTModel<double>& R);
bool SF3FtoSF3UC(const SuperF3DTModel<float>& I, SuperF3DTModel<uchar>& R);  // stretch
bool SF3FtoSF3I(const SuperF3DTModel<float>& I, SuperF3DTModel<int>& R);
bool SF3FtoSF3D(const SuperF3DTModel<float>& I, SuperF3DTModel<double>& R);
bool SF3DtoSF3UC(const SuperF3DTModel<double>& I, SuperF3DTModel<uchar>& R);  // stretch
bool SF3DtoSF3I(const SuperF3DTModel<double>& I, SuperF3DTModel<int>& R);
bool SF3DtoSF3F(const SuperF3DTModel<double>& I, SuperF3DTModel<float>& R);

bool GetRe(const SuperF3DTModel<CompX>& I, SuperF3DTModel<double>& R);
bool GetIm(const SuperF3DTModel<CompX>& I, SuperF3DTModel<double>& R);
bool GetMod(const SuperF3DTModel<CompX>& I, SuperF3DTModel<double>& R);

// ------------------------------------------------------------------ 1-D

// Stretch of min ... max onto 0 ... 255; R takes I's width.
bool FDtoFUC(const FDTModel<double>& I, FDTModel<uchar>& R);

// ------------------------------------------------------------------ complex range

// Smallest and largest real part (imaginary parts are not looked at). VMAX
// starts at -1.7976931348623157e+308 and VMIN at 1.7976931348623157e+308, so
// an empty array leaves them there. Returns true.
bool GetMinMaxCompX(const F2DTModel<CompX>& I, double& VMIN, double& VMAX);
bool GetMinMaxCompX(const F3DTModel<CompX>& I, double& VMIN, double& VMAX);
bool GetMinMaxCompX(const SuperF3DTModel<CompX>& I, double& VMIN, double& VMAX);

// ------------------------------------------------------------------ in-place normalisations

// v becomes (v - min) / (max - min). Returns false, leaving I unchanged, when
// max = min.
bool NormEntre0et1(F2DTModel<double>& I);

// v becomes ((v - min) * 255) / (max - min), truncated, so the maximum maps to
// exactly 255. Returns false, leaving I unchanged, when max = min.
bool Norm(F2DTModel<uchar>& I);

// Stretches the range of the grey mean (IB + IG + IR) / 3 (integer division)
// onto 0 ... 255 and applies that stretch to each plane, clamped to 0 ... 255
// (a channel may lie outside the grey range). Returns false, leaving the
// planes unchanged, when the grey image is constant, or when IG or IB holds
// fewer elements than IR.
bool Norm(F2DTModel<uchar>& IR, F2DTModel<uchar>& IG, F2DTModel<uchar>& IB);

// Subtracts the mean (summed in linear order in double precision). Returns
// false when the element count is not positive.
bool CorrMoy(F2DTModel<double>& I);

} // namespace lumen
