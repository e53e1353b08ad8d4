/// @file
/// @brief Colour descriptions of 8-bit colour images (opponent colours, hue / saturation / value,
/// grey level with colour factors) and the arithmetic of logarithmic image processing (LIP).
///
/// In LIP, tones combine like light through absorbing layers: M. Jourlin and
/// J.-C. Pinoli, "Logarithmic image processing", Acta Stereologica 6, 1987, and
/// "Logarithmic image processing: the mathematical and physical framework for
/// the representation and processing of transmitted images", Advances in
/// Imaging and Electron Physics 115, 2001. Image forms refuse planes of
/// different sizes and return false without touching any output.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// @{
/// Lightness (plain channel mean, 0 … 255) and the CIE a*, b* opponent formulas.
bool RGBtoLab(double AR, double AG, double AB, double& AL, double& Aa, double& Ab);
bool RGBtoLab(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
              F2DTModel<double>& RL, F2DTModel<double>& Ra, F2DTModel<double>& Rb);
/// @}

/// @{
/// Hue in degrees [0, 360), saturation and value in [0, 1]. Ties for the
/// maximum go to red, then green, then blue.
bool RGBtoTSV(int R, int G, int B, double& T, double& S, double& V);
bool RGBtoTSV(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
              F2DTModel<double>& RT, F2DTModel<double>& RS, F2DTModel<double>& RV);
/// @}

/// @{
/// Grey level L (channel mean, truncated) and one relative factor per channel;
/// NVGRGBConvert rebuilds the channels from them.
bool RGBNVGConvert(uchar IR, uchar IG, uchar IB, uchar& L, double& FR, double& FG, double& FB);
bool RGBNVGConvert(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
                   F2DTModel<uchar>& L, F2DTModel<double>& FR, F2DTModel<double>& FG, F2DTModel<double>& FB);
void NVGRGBConvert(uchar L, double FR, double FG, double FB, uchar& IR, uchar& IG, uchar& IB);
bool NVGRGBConvert(const F2DTModel<uchar>& L, const F2DTModel<double>& FR, const F2DTModel<double>& FG,
                   const F2DTModel<double>& FB, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG, F2DTModel<uchar>& IB);
/// @}

/// @{
/// LIP arithmetic on single tones, maximum tone 255.
double LIPScale(double val, double L);
double LIPAdd(double val, double val2);
double LIPSub(double val, double val2);
/// @}

/// @{
/// LIP arithmetic on images with maximum tone M.
bool LIPAdd(const F2DTModel<double>& I, const F2DTModel<double>& I2, F2DTModel<double>& R, double M);
bool LIPSub(const F2DTModel<double>& I, const F2DTModel<double>& I2, F2DTModel<double>& R, double M);
bool LIPSub(const F2DTModel<uchar>& I, const F2DTModel<uchar>& I2, F2DTModel<uchar>& R, double M);
/// @}

} // namespace lumen
