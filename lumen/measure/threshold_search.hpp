/// @file
/// @brief Automatic thresholds: exhaustive search of the thresholds that maximise the between-class
/// variance of a grey-level histogram, for two to five classes.
///
/// The criterion is Otsu's (N. Otsu, "A threshold selection method from
/// gray-level histograms", IEEE Trans. Systems, Man and Cybernetics 9(1), 1979),
/// searched over every threshold tuple as in the multilevel form of P.-S. Liao,
/// T.-S. Chen and P.-C. Chung, "A fast algorithm for multilevel thresholding",
/// Journal of Information Science and Engineering 17, 2001.
///
/// Thresholds follow the convention of Thr: a threshold t is the first bin of
/// the class above it, so k thresholds t1 <= ... <= tk split the bins into the
/// half-open classes [0, t1), [t1, t2), ..., [tk, n). Among candidates with
/// equal criterion the first one met wins: the smallest t for one threshold,
/// the lexicographically first tuple for several.
#pragma once

#include "lumen/arrays/nested_vectors.hpp"

namespace lumen {

/// One threshold of a histogram of frequencies; 0 when the histogram is empty
/// or no split separates anything.
/// @param Histo the frequencies of bins 0 … n-1
/// @return the threshold, the first bin of the upper class
int MVI(const VD& Histo);
/// One threshold of a histogram of counts (normalised to frequencies first).
/// @param _Histo the counts of bins 0 … n-1
/// @return the threshold; 0 when the counts sum to 0
int MVI(const VI& _Histo);
/// One threshold of the 256-bin histogram of an 8-bit image.
/// @param IM the image
/// @return the threshold
int MVI(const V2UC& IM);

/// @{
/// Two, three and four thresholds (three, four and five classes) of a
/// histogram of counts; all zeros when the counts sum to 0.
/// @param _Histo the counts of bins 0 … n-1
/// @return the thresholds in increasing order
VI MVI3(const VI& _Histo);
VI MVI4(const VI& _Histo);
VI MVI5(const VI& _Histo);
/// @}

/// Thresholds by requested count: negative or 1 gives one threshold, 2 and 3
/// give two and three, 0 and anything from 4 up give four.
/// @param Histo the counts of bins 0 … n-1
/// @param nbseuil the number of thresholds wanted
/// @return the thresholds in increasing order
VI MVI(const VI& Histo, int nbseuil);
/// The same on the 256-bin histogram of an 8-bit image.
/// @param im the image
/// @param nbseuil the number of thresholds wanted, as for the histogram form
/// @return the thresholds in increasing order
VI MVI(const V2UC& im, int nbseuil);

/// Between-class criterion of given thresholds over a histogram of
/// frequencies: the sum over the classes of (mean - mu)^2 * weight, mu the
/// mean of the whole histogram. 0 when either list is empty. Thresholds are
/// taken in 0 ... n (values outside are brought to the nearer end).
/// @param Histo the frequencies of bins 0 … n-1
/// @param _ind the thresholds, in any order (sorted on a copy)
/// @return the criterion; 0 when either list is empty
double MVIObjFunc(const VD& Histo, const VI& _ind);

} // namespace lumen
