/// @file
/// @brief 1-D signals: order and median of an array of byte values, a streaming
/// sliding-window minimum, and the alignment of two 8-bit signals by shift.
#pragma once

#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

// ---------------------------------------------------------------- 1-D statistics

/// Every value truncated toward zero and reduced modulo 256 (3.7 -> 3,
/// 300 -> 44, -1 -> 255; infinities and NaN -> 0), sorted ascending into R
/// as doubles.
/// @param I the values
/// @param R the sorted values, resized to I's width (may be I itself)
/// @return true
bool Sort(const FDTModel<double>& I, FDTModel<double>& R);

/// Entry W / 2 of the values reduced and sorted as by Sort: the upper middle
/// entry for an even count.
/// @param I the values
/// @return the median, 0 for an empty array
double Median(const FDTModel<double>& I);

/// Sliding-window minimum, streaming (two double-ended queues, linear in n):
/// result[k] = min(a[k .. k + w - 1]) for k = 0 .. n - w; later entries keep
/// the input values.
/// @param a the signal
/// @param w window length
/// @return the minima; a copy of the input when w is outside 1 .. n
VD StreamMax(const VD& a, int w);

/// Aligns A on ref by the shift t in -(n/2) .. n/2 - 1 of least mean absolute
/// difference over the positions i with 0 < i + t < n (index 0 of A never
/// takes part; ties keep the most negative shift). result[i] = A[i + t] where
/// 0 < i + t < n, else 0. Signals of different lengths give a copy of A and
/// leave score untouched; score is 0 when no shift was tried (n <= 1).
/// @param ref the reference signal
/// @param A the signal to align
/// @param score the least mean absolute difference found
/// @return A shifted onto ref, or a copy of A for signals of different lengths
VUC MiseEnCorrespondanceL1(const VUC& ref, const VUC& A, double& score);
/// The same alignment without the score.
/// @param ref the reference signal
/// @param A the signal to align
/// @return A shifted onto ref, or a copy of A for signals of different lengths
VUC MiseEnCorrespondanceL1(const VUC& ref, const VUC& A);

} // namespace lumen
