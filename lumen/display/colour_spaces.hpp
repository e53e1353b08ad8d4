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
/// @param AR red, 0 … 255
/// @param AG green, 0 … 255
/// @param AB blue, 0 … 255
/// @param AL lightness (output)
/// @param Aa a* (output)
/// @param Ab b* (output)
/// @return true
bool RGBtoLab(double AR, double AG, double AB, double& AL, double& Aa, double& Ab);
/// The same for every pixel of three planes.
/// @param IR red plane
/// @param IG green plane
/// @param IB blue plane
/// @param RL lightness, resized to the planes' size
/// @param Ra a*, resized to the planes' size
/// @param Rb b*, resized to the planes' size
/// @return false, outputs untouched, when the planes differ in size; true otherwise
bool RGBtoLab(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
              F2DTModel<double>& RL, F2DTModel<double>& Ra, F2DTModel<double>& Rb);
/// @}

/// @{
/// Hue in degrees [0, 360), saturation and value in [0, 1]. Ties for the
/// maximum go to red, then green, then blue.
/// @param R red, 0 … 255
/// @param G green, 0 … 255
/// @param B blue, 0 … 255
/// @param T hue in degrees (output); 0 for a grey
/// @param S saturation, 1 - min / max (output); 0 for black
/// @param V value, the largest channel / 255 (output)
/// @return true
bool RGBtoTSV(int R, int G, int B, double& T, double& S, double& V);
/// The same for every pixel of three planes.
/// @param IR red plane
/// @param IG green plane
/// @param IB blue plane
/// @param RT hue, resized to the planes' size
/// @param RS saturation, resized to the planes' size
/// @param RV value, resized to the planes' size
/// @return false, outputs untouched, when the planes differ in size; true otherwise
bool RGBtoTSV(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
              F2DTModel<double>& RT, F2DTModel<double>& RS, F2DTModel<double>& RV);
/// @}

/// @{
/// Grey level L (channel mean, truncated) and one relative factor per channel;
/// NVGRGBConvert rebuilds the channels from them.
/// With m the channel mean, the factor of channel c is (256 c - m^2) / (256 m - m^2),
/// held at 0 from below; all three are 1 for black and white.
/// @param IR red
/// @param IG green
/// @param IB blue
/// @param L grey level (output)
/// @param FR red factor (output)
/// @param FG green factor (output)
/// @param FB blue factor (output)
/// @return true
bool RGBNVGConvert(uchar IR, uchar IG, uchar IB, uchar& L, double& FR, double& FG, double& FB);
/// The same for every pixel of three planes.
/// @param IR red plane
/// @param IG green plane
/// @param IB blue plane
/// @param L grey levels, resized to the planes' size
/// @param FR red factors, resized to the planes' size
/// @param FG green factors, resized to the planes' size
/// @param FB blue factors, resized to the planes' size
/// @return false, outputs untouched, when the planes differ in size; true otherwise
bool RGBNVGConvert(const F2DTModel<uchar>& IR, const F2DTModel<uchar>& IG, const F2DTModel<uchar>& IB,
                   F2DTModel<uchar>& L, F2DTModel<double>& FR, F2DTModel<double>& FG, F2DTModel<double>& FB);
/// Channels rebuilt from a grey level and its factors: L F - (F - 1) L^2 / 256,
/// truncated and held in 0 … 255.
/// @param L grey level
/// @param FR red factor
/// @param FG green factor
/// @param FB blue factor
/// @param IR red (output)
/// @param IG green (output)
/// @param IB blue (output)
void NVGRGBConvert(uchar L, double FR, double FG, double FB, uchar& IR, uchar& IG, uchar& IB);
/// The same for every pixel of a grey plane and its factor planes.
/// @param L grey levels
/// @param FR red factors
/// @param FG green factors
/// @param FB blue factors
/// @param IR red plane, resized to L's size
/// @param IG green plane, resized to L's size
/// @param IB blue plane, resized to L's size
/// @return false, outputs untouched, when a factor plane differs in size from L; true otherwise
bool NVGRGBConvert(const F2DTModel<uchar>& L, const F2DTModel<double>& FR, const F2DTModel<double>& FG,
                   const F2DTModel<double>& FB, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG, F2DTModel<uchar>& IB);
/// @}

/// LIP multiplication of a tone by a scalar (maximum tone 255).
/// @param val the tone, 0 … 255; 0 is taken as 0.1 and 255 as 254.9
/// @param L the factor
/// @return 255 - 255 (1 - val / 255)^L
double LIPScale(double val, double L);
/// LIP sum of two tones (maximum tone 255).
/// @param val first tone
/// @param val2 second tone
/// @return val + val2 - val val2 / 255
double LIPAdd(double val, double val2);
/// LIP difference of two tones (maximum tone 255).
/// @param val the tone subtracted from
/// @param val2 the tone subtracted
/// @return (val - val2) 255 / (255 - val2); 0 when val2 >= val
double LIPSub(double val, double val2);

/// LIP sum of two images, pixel by pixel, with maximum tone M.
/// @param I first image
/// @param I2 second image
/// @param R the sums I + I2 - I I2 / M, resized to I's size
/// @param M maximum tone
/// @return false, R untouched, when I and I2 differ in size; true otherwise
bool LIPAdd(const F2DTModel<double>& I, const F2DTModel<double>& I2, F2DTModel<double>& R, double M);
/// @{
/// LIP difference of two images, pixel by pixel, with maximum tone M. A zero
/// M - I2 is taken as 1. The 8-bit form truncates and keeps the low 8 bits of
/// each result.
/// @param I the image subtracted from
/// @param I2 the image subtracted
/// @param R the differences (I - I2) M / (M - I2), 0 where I2 >= I; resized to I's size
/// @param M maximum tone
/// @return false, R untouched, when I and I2 differ in size; true otherwise
bool LIPSub(const F2DTModel<double>& I, const F2DTModel<double>& I2, F2DTModel<double>& R, double M);
bool LIPSub(const F2DTModel<uchar>& I, const F2DTModel<uchar>& I2, F2DTModel<uchar>& R, double M);
/// @}

} // namespace lumen
